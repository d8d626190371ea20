// Collating compares of the engine: every comparison of text in index order,
// searches, filters, SQL and the names inside the single-file store goes
// through here, so that the whole engine sorts text the same way.
//
// Text is UTF-8 (single-byte strings of the engine) or UTF-16 (wide strings).
// Both are passed as views with an explicit length: the text ends where the
// view ends, never at a zero byte (a zero inside is a character like any
// other, which the locale's order ignores). Ill-formed UTF-8 is compared as
// U+FFFD for each ill-formed sequence. Results are three-way: negative, zero
// or positive; only the sign matters.
//
// Order: the ICU collator of the user's locale. Case-sensitive compares use
// the collator at its default (tertiary) strength; case-insensitive compares
// a clone at secondary strength, which ignores case but not accents. The
// locale's own case rules therefore decide what "ignoring case" means: in
// Turkish, dotless i equals I and dotted i equals dotted capital I, while i
// and I differ.
//
// Ownership: a TCollation owns its two ICU collators. The process-wide
// collation (Collation()) is built once by InitCollation and is never freed
// while the program runs, so references to it stay valid.
//
// Thread use: a TCollation is immutable after construction; its compares only
// call ICU's const compare functions, which may run on one collator from many
// threads at once. So one collation is shared read-only by all threads, with
// no per-thread clone. InitCollation itself must run before other threads
// compare (at start-up; tests call it between cases).
//
// Allocation: the compares allocate nothing of their own. UTF-8 goes to ICU
// directly (ucol_strcollUTF8), UTF-16 as it stands; a prefix compare only
// shortens the views.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace vl {

class TCollation {
 public:
  // Opens the collator of an ICU locale id ("tr_TR", "de", "" for the root
  // order). A locale that ICU does not know falls back as ICU does (to its
  // language, then to the root order). Raises vl::Exception only when ICU can
  // open no collator at all.
  explicit TCollation(std::string_view locale_id);
  ~TCollation();
  TCollation(const TCollation&) = delete;
  TCollation& operator=(const TCollation&) = delete;

  // The locale id the collation was asked for.
  const std::string& LocaleId() const { return locale_id_; }

  // Whole-text compares.
  int Compare(std::string_view s1, std::string_view s2, bool case_insensitive) const;
  int Compare(std::u16string_view s1, std::u16string_view s2, bool case_insensitive) const;

  // Compares at most the first max_chars characters (code points) of each
  // text. max_chars 0 gives 0.
  int CompareL(std::string_view s1, std::string_view s2, size_t max_chars,
               bool case_insensitive) const;
  int CompareL(std::u16string_view s1, std::u16string_view s2, size_t max_chars,
               bool case_insensitive) const;

  // Appends the collation's sort key of a text to out: byte strings that
  // compare (unsigned, byte by byte) as Compare compares the texts, each
  // ending in its only zero byte, so that no key is the start of another.
  // Ill-formed UTF-8 counts as U+FFFD for each ill-formed sequence, as in
  // Compare.
  void AppendSortKey(std::string_view text, bool case_insensitive, std::string& out) const;
  void AppendSortKey(std::u16string_view text, bool case_insensitive, std::string& out) const;

  // True when the two single characters (code points, each given as its
  // encoded units) are equal under the collation. Used by LIKE.
  bool CharsEqual(std::string_view c1, std::string_view c2, bool case_insensitive) const;
  bool CharsEqual(std::u16string_view c1, std::u16string_view c2, bool case_insensitive) const;

 private:
  struct CollatorCloser {
    void operator()(UCollator* collator) const;
  };
  using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

  const UCollator* Pick(bool case_insensitive) const {
    return case_insensitive ? secondary_.get() : tertiary_.get();
  }

  // Constant after construction.
  std::string locale_id_;
  CollatorPtr tertiary_;   // never null
  CollatorPtr secondary_;  // never null; a clone of tertiary_ at secondary strength
};

// The number of characters (code points) of a text, counted as the L
// compares count them: an ill-formed UTF-8 sequence or an unpaired surrogate
// is one character.
size_t CharCount(std::string_view s);
size_t CharCount(std::u16string_view s);

// The ICU locale id of the user's collation locale, from the values of the
// environment variables LC_COLLATE and LANG (either may be null). The first
// one that is set and not empty wins; its codeset (".UTF-8") and modifier
// ("@euro") are dropped; "C" and "POSIX" give "" (the root order).
std::string CollationLocaleFromEnvironment(const char* lc_collate, const char* lang);

// Builds the process-wide collation from the environment (LC_COLLATE, else
// LANG). Called once at start-up; the first compare calls it when nobody has.
void InitCollation();

// Builds the process-wide collation for an explicit locale id, replacing the
// current one. The previous collation stays alive (references to it remain
// valid), so this is meant for start-up and for tests, not for a loop.
void InitCollation(std::string_view locale_id);

// The process-wide collation.
const TCollation& Collation();

// The engine's four collating compares on the process-wide collation. The L
// forms compare at most max_len characters (code points) of each text; the I
// forms ignore case.
int CollateStrComp(std::string_view s1, std::string_view s2);
int CollateStrLComp(std::string_view s1, std::string_view s2, size_t max_len);
int CollateStrIComp(std::string_view s1, std::string_view s2);
int CollateStrLIComp(std::string_view s1, std::string_view s2, size_t max_len);

}  // namespace vl
