/*
 * Turns text into ICU sort keys, and a prefix into a lower and an upper key, so that a search by
 * prefix can run as a range over keys compared byte by byte. Both work with collators cached per
 * locale, using the secondary one when case is ignored and the tertiary one otherwise. Text is
 * converted to UTF-16 and then to a key, and a prefix key goes on to ucol_getBound. When a prefix
 * could merge with the characters after it, or the collators are incomplete, no bounds are given.
 */
#include "sql/collation_prefix.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/collation.h"
#include "crypto/secure_wipe.h"

namespace vl {

namespace {

// Owns its ICU collators and closes them. A null pointer marks one that could not be opened;
// secondary is set only when tertiary is.
struct Collators {
  Collators() = default;
  Collators(const Collators&) = delete;
  Collators& operator=(const Collators&) = delete;
  ~Collators() {
    if (secondary != nullptr) ucol_close(secondary);
    if (tertiary != nullptr) ucol_close(tertiary);
  }

  UCollator* tertiary = nullptr;
  UCollator* secondary = nullptr;
  // Every proper prefix (whole code points) of a contraction: a text ending
  // in one of them may be joined with what follows.
  std::set<std::u16string> contraction_starts;
  // True only once every contraction has been read. While it is false no prefix bounds are given,
  // but sort keys still work.
  bool contractions_known = false;
};

// Opened as the engine's collation opens its collators; kept until the
// program ends, like the engine's own.
const Collators& CollatorsOfEngine() {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Collators>> cache;
  const std::string& locale = Collation().LocaleId();
  // Held through the whole setup, so a second thread waits for the finished entry. Entries are not
  // changed afterwards, and the unique_ptr keeps their address, so the reference stays usable
  // after the lock is released.
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<Collators>& slot = cache[locale];
  // An entry whose opening failed is kept too, so the attempt is not repeated for that locale.
  if (slot) return *slot;
  slot = std::make_unique<Collators>();
  UErrorCode status = U_ZERO_ERROR;
  slot->tertiary = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status) || slot->tertiary == nullptr) {
    // ICU functions return at once when status already holds a failure, so it is reset before the
    // second attempt.
    status = U_ZERO_ERROR;
    slot->tertiary = ucol_open("", &status);
  }
  if (U_FAILURE(status) || slot->tertiary == nullptr) return *slot;
  slot->secondary = ucol_clone(slot->tertiary, &status);
  if (U_FAILURE(status) || slot->secondary == nullptr) {
    if (slot->secondary != nullptr) ucol_close(slot->secondary);
    slot->secondary = nullptr;
    return *slot;
  }
  // At secondary strength, differences of case alone do not count. A clone is changed so that the
  // tertiary collator keeps its own strength.
  ucol_setStrength(slot->secondary, UCOL_SECONDARY);

  USet* contractions = uset_openEmpty();
  status = U_ZERO_ERROR;
  ucol_getContractionsAndExpansions(slot->tertiary, contractions, nullptr, false, &status);
  if (U_SUCCESS(status)) {
    std::vector<UChar> text(64);
    const int32_t items = uset_getItemCount(contractions);
    bool complete = true;
    for (int32_t i = 0; i < items && complete; ++i) {
      UChar32 start = 0, end = 0;
      UErrorCode item_status = U_ZERO_ERROR;
      int32_t length = uset_getItem(contractions, i, &start, &end, text.data(),
                                    static_cast<int32_t>(text.size()), &item_status);
      if (item_status == U_BUFFER_OVERFLOW_ERROR) {
        // The overflowing call returned the length it needs, so a single retry with that room is
        // enough.
        text.resize(static_cast<size_t>(length) + 1);
        item_status = U_ZERO_ERROR;
        length = uset_getItem(contractions, i, &start, &end, text.data(),
                              static_cast<int32_t>(text.size()), &item_status);
      }
      if (U_FAILURE(item_status)) {
        // One unread contraction could hide a prefix that joins with later text, so the whole set
        // counts as unknown.
        complete = false;
        break;
      }
      // A code point range (length 0) is no contraction: single characters
      // join nothing.
      for (int32_t k = 0; k < length;) {
        // Steps by code point, so no surrogate pair is split. A contraction "abc" adds "a" and
        // "ab"; the full text is left out because k has then reached length.
        U16_FWD_1(text.data(), k, length);
        if (k < length) slot->contraction_starts.emplace(text.data(), static_cast<size_t>(k));
      }
    }
    slot->contractions_known = complete;
  }
  uset_close(contractions);
  return *slot;
}

// Into out, whose room is kept between calls: the searches that bound a
// prefix convert a record's text at every step.
void ToUtf16(std::string_view text, std::u16string& out) {
  // A UTF-8 byte never gives more than one UTF-16 unit.
  out.resize(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) {
    // Empty output tells the caller that the conversion failed.
    out.clear();
    return;
  }
  out.resize(static_cast<size_t>(length));
}

void SortKeyOf(const UCollator* collator, std::u16string_view text, std::string& key) {
  // The key's old size serves as the buffer for the first try. If ICU needs 70 bytes and 64 are
  // there, the key grows to 70, the second pass fits, and 69 remain without the final zero.
  if (key.size() < 64) key.resize(64);
  for (;;) {
    const int32_t needed = ucol_getSortKey(
        collator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
        reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (needed <= 0) {
      key.clear();
      return;
    }
    if (static_cast<size_t>(needed) <= key.size()) {
      key.resize(static_cast<size_t>(needed) - 1);  // without the terminating zero
      return;
    }
    key.resize(static_cast<size_t>(needed));
  }
}

bool BoundOf(const std::string& key, UColBoundMode mode, std::string& bound) {
  // A bound can be longer than the key it comes from, hence the spare bytes.
  bound.assign(key.size() + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucol_getBound(reinterpret_cast<const uint8_t*>(key.c_str()), -1, mode, 1,
                    reinterpret_cast<uint8_t*>(bound.data()), static_cast<int32_t>(bound.size()),
                    &status);
  if (U_FAILURE(status) || length <= 0 || static_cast<size_t>(length) > bound.size()) return false;
  bound.resize(static_cast<size_t>(length) - 1);
  return true;
}

}  // namespace

// Returns false when no range can be given. The bounds are then not to be used, as lower may
// already be filled when upper fails.
bool CollationPrefixBounds(std::string_view prefix, bool case_insensitive, TPrefixBounds& bounds) {
  if (prefix.empty()) return false;
  const Collators& collators = CollatorsOfEngine();
  if (collators.secondary == nullptr || !collators.contractions_known) return false;
  std::u16string text;
  ToUtf16(prefix, text);
  if (text.empty()) return false;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t start = 0; start < length;) {
    // Looks up each ending of the prefix. Where "ch" is a contraction, "c" is in the set and the
    // prefix "ac" is refused: "ach" sorts with "ch" as one unit, so its key need not fall within
    // the bounds of "ac".
    if (collators.contraction_starts.count(text.substr(static_cast<size_t>(start))) > 0) {
      return false;
    }
    U16_FWD_1(text.data(), start, length);
  }
  std::string key;
  SortKeyOf(case_insensitive ? collators.secondary : collators.tertiary, text, key);
  if (key.empty()) return false;
  return BoundOf(key, UCOL_BOUND_LOWER, bounds.lower) &&
         BoundOf(key, UCOL_BOUND_UPPER_LONG, bounds.upper);
}

void CollationSortKey(std::string_view text, bool case_insensitive, std::string& key) {
  const Collators& collators = CollatorsOfEngine();
  const UCollator* collator = case_insensitive ? collators.secondary : collators.tertiary;
  if (collator == nullptr) {
    // An empty key means that no key could be made, so a reused buffer does not keep the previous
    // text's key.
    key.clear();
    return;
  }
  // Kept per thread so that repeated calls reuse its room without a lock.
  thread_local std::u16string utf16;
  ToUtf16(text, utf16);
  SortKeyOf(collator, utf16, key);
  // The buffer outlives the call, so the converted text is overwritten once the key has been made.
  SecureWipe(utf16.data(), utf16.size() * sizeof(char16_t));
}

int CompareSortKeys(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  // memcmp compares bytes as unsigned, the order sort keys are made for. It is skipped at length
  // 0, where an empty view may hold a null pointer.
  const int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (r != 0) return r < 0 ? -1 : 1;
  // When one key begins with the other, the shorter sorts first.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace vl
