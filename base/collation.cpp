/*
 * Compares text, matches single characters and builds sort keys by handing the text to one of two
 * ICU collators, chosen by whether case counts. Prefix compares cut each text at a code point
 * boundary and then take the whole-text path, and UTF-8 sort keys are built through the UTF-16
 * form. The free compare functions fetch the shared collation on each call. That collation is
 * built under a mutex and published through an atomic pointer, so once it exists readers take no
 * lock.
 */
#include "base/collation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <unicode/ucol.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/exception.h"

namespace vl {
namespace {

// ICU takes 32-bit lengths; longer texts are refused rather than cut.
int32_t IcuLength(size_t length) {
  // A plain cast of a larger size could turn negative, and ICU reads a length of -1 as
  // zero-terminated text.
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw Exception("TCollation.Compare - text too long to compare.");
  }
  return static_cast<int32_t>(length);
}

int Sign(UCollationResult result) {
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

// Byte length of the first max_chars code points of s (all of s when it has
// fewer). An ill-formed sequence counts as one character, as ICU reads it.
size_t PrefixUnits(std::string_view s, size_t max_chars) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t length = IcuLength(s.size());
  int32_t i = 0;
  for (size_t n = 0; n < max_chars && i < length; ++n) {
    UChar32 c;
    // Moves i past one whole sequence, so the cut never splits a character. For a, U+00E9, b and
    // max_chars 2, i goes 0, 1, 3 and the prefix is 3 bytes.
    U8_NEXT(p, i, length, c);
    (void)c;
  }
  return static_cast<size_t>(i);
}

size_t PrefixUnits(std::u16string_view s, size_t max_chars) {
  const UChar* p = s.data();
  const int32_t length = IcuLength(s.size());
  int32_t i = 0;
  for (size_t n = 0; n < max_chars && i < length; ++n) {
    // Steps over a surrogate pair as two units and over an unpaired surrogate as one.
    U16_FWD_1(p, i, length);
  }
  return static_cast<size_t>(i);
}

bool IsAsciiAlnum(UChar32 c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

UChar32 AsciiLower(UChar32 c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Two different ASCII letters or digits are never equal in any locale's
// order, and ignoring case only joins a letter with its own other case
// (Turkish even keeps i and I apart, so that pair still goes to the
// collator). Saves the collator call on most mismatches of a LIKE scan.
bool AsciiSurelyDifferent(UChar32 c1, UChar32 c2, bool case_insensitive) {
  if (!IsAsciiAlnum(c1) || !IsAsciiAlnum(c2)) return false;
  // False means undecided, not equal: 'a' and 'A' with case ignored fold to the same letter and
  // are left to the collator, while 'a' and 'b' are settled here.
  return !case_insensitive || AsciiLower(c1) != AsciiLower(c2);
}

std::mutex& InitMutex() {
  static std::mutex mutex;
  return mutex;
}

// Every collation ever made current, kept until the program ends so that a
// reference handed out by Collation() never dangles.
std::vector<std::unique_ptr<const TCollation>>& KeptCollations() {
  static std::vector<std::unique_ptr<const TCollation>> kept;
  return kept;
}

std::atomic<const TCollation*> g_current{nullptr};

// The caller must hold InitMutex, since the list of kept collations has no lock of its own. If the
// constructor throws, the former collation stays current.
void MakeCurrentLocked(std::string_view locale_id) {
  auto collation = std::make_unique<const TCollation>(locale_id);
  const TCollation* raw = collation.get();
  KeptCollations().push_back(std::move(collation));
  // Published only once the list owns the object. The release store pairs with the acquire load in
  // Collation(), so a thread that sees the pointer also sees finished collators.
  g_current.store(raw, std::memory_order_release);
}

std::string LocaleFromEnvironment() {
  return CollationLocaleFromEnvironment(std::getenv("LC_COLLATE"), std::getenv("LANG"));
}

}  // namespace

void TCollation::CollatorCloser::operator()(UCollator* collator) const { ucol_close(collator); }

TCollation::TCollation(std::string_view locale_id) : locale_id_(locale_id) {
  UErrorCode status = U_ZERO_ERROR;
  tertiary_.reset(ucol_open(locale_id_.c_str(), &status));
  if (U_FAILURE(status) || tertiary_ == nullptr) {
    // ICU calls return at once when the status already holds a failure, so it must be cleared
    // before the second attempt.
    status = U_ZERO_ERROR;
    tertiary_.reset(ucol_open("", &status));
  }
  if (U_FAILURE(status) || tertiary_ == nullptr) {
    throw Exception("TCollation.Create - cannot open a collator for locale '" + locale_id_ +
                    "': " + u_errorName(status));
  }
  status = U_ZERO_ERROR;
  // Cloning, rather than opening the locale again, gives both collators the same rules even after
  // the fallback above.
  secondary_.reset(ucol_clone(tertiary_.get(), &status));
  if (U_SUCCESS(status) && secondary_ != nullptr) {
    ucol_setStrength(secondary_.get(), UCOL_SECONDARY);
  }
  if (U_FAILURE(status) || secondary_ == nullptr) {
    throw Exception("TCollation.Create - cannot clone the collator for locale '" + locale_id_ +
                    "': " + u_errorName(status));
  }
}

TCollation::~TCollation() = default;

int TCollation::Compare(std::string_view s1, std::string_view s2, bool case_insensitive) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = ucol_strcollUTF8(
      Pick(case_insensitive), s1.data(), IcuLength(s1.size()), s2.data(), IcuLength(s2.size()),
      &status);
  if (U_FAILURE(status)) {
    throw Exception(std::string("TCollation.Compare - ") + u_errorName(status));
  }
  return Sign(result);
}

int TCollation::Compare(std::u16string_view s1, std::u16string_view s2,
                        bool case_insensitive) const {
  // Unlike the UTF-8 call, ucol_strcoll reports no status, so there is nothing to check
  // afterwards.
  return Sign(ucol_strcoll(Pick(case_insensitive), s1.data(), IcuLength(s1.size()), s2.data(),
                           IcuLength(s2.size())));
}

int TCollation::CompareL(std::string_view s1, std::string_view s2, size_t max_chars,
                         bool case_insensitive) const {
  if (max_chars == 0) return 0;
  // Each text is cut on its own, because equal character counts can take different byte counts:
  // with max_chars 1, U+00E9 keeps 2 bytes and a plain e keeps 1.
  return Compare(s1.substr(0, PrefixUnits(s1, max_chars)),
                 s2.substr(0, PrefixUnits(s2, max_chars)), case_insensitive);
}

int TCollation::CompareL(std::u16string_view s1, std::u16string_view s2, size_t max_chars,
                         bool case_insensitive) const {
  if (max_chars == 0) return 0;
  return Compare(s1.substr(0, PrefixUnits(s1, max_chars)),
                 s2.substr(0, PrefixUnits(s2, max_chars)), case_insensitive);
}

void TCollation::AppendSortKey(std::u16string_view text, bool case_insensitive,
                               std::string& out) const {
  const UCollator* collator = Pick(case_insensitive);
  const int32_t length = IcuLength(text.size());
  // The key goes after whatever out already holds, and a second pass rewrites only the part from
  // here on.
  const size_t start = out.size();
  // Most keys take at most about three bytes a character; a longer one is
  // asked for again with the room ICU names.
  size_t room = 3 * text.size() + 16;
  for (;;) {
    out.resize(start + room);
    // Returns the full key length, final zero included, even when the room was too small. Ten
    // units start with 46 bytes of room; if ICU asks for 60, the next pass has exactly 60 and
    // succeeds.
    const int32_t needed = ucol_getSortKey(collator, text.data(), length,
                                           reinterpret_cast<uint8_t*>(out.data() + start),
                                           IcuLength(room));
    if (needed <= 0) throw Exception("TCollation.AppendSortKey - no sort key for the text.");
    if (static_cast<size_t>(needed) <= room) {
      out.resize(start + static_cast<size_t>(needed));
      return;
    }
    room = static_cast<size_t>(needed);
  }
}

void TCollation::AppendSortKey(std::string_view text, bool case_insensitive,
                               std::string& out) const {
  // UTF-16 as ucol_strcollUTF8 reads the text: each ill-formed sequence is
  // one U+FFFD.
  thread_local std::u16string wide;
  // The buffer still holds this thread's previous text. Clearing drops that but in practice keeps
  // the memory for reuse.
  wide.clear();
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = IcuLength(text.size());
  for (int32_t i = 0; i < length;) {
    // ASCII bytes have the same value in UTF-16 and need no decoding.
    if (p[i] < 0x80) {
      wide.push_back(static_cast<char16_t>(p[i++]));
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, length, c);
    // U8_NEXT gives a negative value for an ill-formed sequence.
    if (c < 0) c = 0xFFFD;
    if (c <= 0xFFFF) {
      wide.push_back(static_cast<char16_t>(c));
    } else {
      // Code points above 0xFFFF need a surrogate pair: U+1F600 becomes 0xD83D, 0xDE00.
      wide.push_back(static_cast<char16_t>(U16_LEAD(c)));
      wide.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  AppendSortKey(std::u16string_view(wide), case_insensitive, out);
}

bool TCollation::CharsEqual(std::string_view c1, std::string_view c2,
                            bool case_insensitive) const {
  // Has to come before the decoding: a stray byte compared with itself is equal here but would be
  // refused below.
  if (c1 == c2) return true;
  const auto* p1 = reinterpret_cast<const uint8_t*>(c1.data());
  const auto* p2 = reinterpret_cast<const uint8_t*>(c2.data());
  const int32_t n1 = IcuLength(c1.size());
  const int32_t n2 = IcuLength(c2.size());
  int32_t i1 = 0;
  int32_t i2 = 0;
  UChar32 u1 = 0;
  UChar32 u2 = 0;
  // An empty view leaves its code point at 0, which is no ASCII letter or digit, so the collator
  // decides.
  if (n1 > 0) U8_NEXT(p1, i1, n1, u1);
  if (n2 > 0) U8_NEXT(p2, i2, n2, u2);
  // An ill-formed byte sequence equals only itself (checked above).
  if (u1 < 0 || u2 < 0) return false;
  if (AsciiSurelyDifferent(u1, u2, case_insensitive)) return false;
  return Compare(c1, c2, case_insensitive) == 0;
}

bool TCollation::CharsEqual(std::u16string_view c1, std::u16string_view c2,
                            bool case_insensitive) const {
  if (c1 == c2) return true;
  // The shortcut needs exactly one unit on each side; a surrogate pair goes to the collator.
  if (c1.size() == 1 && c2.size() == 1 &&
      AsciiSurelyDifferent(c1[0], c2[0], case_insensitive)) {
    return false;
  }
  return Compare(c1, c2, case_insensitive) == 0;
}

size_t CharCount(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t length = IcuLength(s.size());
  size_t n = 0;
  for (int32_t i = 0; i < length; ++n) {
    UChar32 c;
    U8_NEXT(p, i, length, c);  // as PrefixUnits reads, so counts and prefixes agree
    (void)c;
  }
  return n;
}

size_t CharCount(std::u16string_view s) {
  const UChar* p = s.data();
  const int32_t length = IcuLength(s.size());
  size_t n = 0;
  // The macro advances i and the loop header counts, so a surrogate pair adds 1 to n.
  for (int32_t i = 0; i < length; ++n) U16_FWD_1(p, i, length);
  return n;
}

std::string CollationLocaleFromEnvironment(const char* lc_collate, const char* lang) {
  std::string_view value;
  if (lc_collate != nullptr && *lc_collate != '\0') {
    value = lc_collate;
  } else if (lang != nullptr && *lang != '\0') {
    value = lang;
  }
  // Cut before the test below, so that "C.UTF-8" is recognised as "C". Without a dot or at sign
  // the search gives npos and the whole value stays; "de_DE.UTF-8" becomes "de_DE".
  value = value.substr(0, value.find_first_of(".@"));
  if (value == "C" || value == "POSIX") return std::string();
  return std::string(value);
}

void InitCollation() {
  std::lock_guard<std::mutex> lock(InitMutex());
  MakeCurrentLocked(LocaleFromEnvironment());
}

void InitCollation(std::string_view locale_id) {
  std::lock_guard<std::mutex> lock(InitMutex());
  // Each call adds another kept collation, even for a locale used before.
  MakeCurrentLocked(locale_id);
}

const TCollation& Collation() {
  const TCollation* current = g_current.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  std::lock_guard<std::mutex> lock(InitMutex());
  // Another thread may have built the collation while this one waited for the lock; without this
  // second look it would be built twice.
  current = g_current.load(std::memory_order_acquire);
  if (current == nullptr) {
    MakeCurrentLocked(LocaleFromEnvironment());
    current = g_current.load(std::memory_order_acquire);
  }
  return *current;
}

int CollateStrComp(std::string_view s1, std::string_view s2) {
  // Looked up on every call, so a later InitCollation takes effect from the next compare.
  return Collation().Compare(s1, s2, false);
}

int CollateStrLComp(std::string_view s1, std::string_view s2, size_t max_len) {
  return Collation().CompareL(s1, s2, max_len, false);
}

int CollateStrIComp(std::string_view s1, std::string_view s2) {
  return Collation().Compare(s1, s2, true);
}

int CollateStrLIComp(std::string_view s1, std::string_view s2, size_t max_len) {
  return Collation().CompareL(s1, s2, max_len, true);
}

}  // namespace vl
