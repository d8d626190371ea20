#include "sql/reserved_word_lookup.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/engine_messages.h"
#include "platform/exception.h"

namespace vl {
namespace {

// The reserved words sorted by text, each with its keyword number, so that a
// word is found by binary search instead of a walk through all of them.
struct KeywordIndex {
  std::array<std::pair<std::string_view, int>, kReservedWordCount> sorted{};
  size_t longest = 0;
};

KeywordIndex BuildIndex() {
  KeywordIndex index;
  const auto words = ReservedWords();
  for (int i = 0; i < kReservedWordCount; ++i) {
    const std::string_view word = words[static_cast<size_t>(i)];
    index.sorted[static_cast<size_t>(i)] = {word, i};
    index.longest = std::max(index.longest, word.size());
  }
  // Stable, so that of two equal words the lower number is found first.
  std::stable_sort(index.sorted.begin(), index.sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return index;
}

const KeywordIndex& Index() {
  static const KeywordIndex index = BuildIndex();
  return index;
}

}  // namespace

int FindReservedWord(std::string_view word) {
  const KeywordIndex& index = Index();
  if (word.empty() || word.size() > index.longest) return -1;
  std::array<char, 64> buffer{};
  if (word.size() > buffer.size()) return -1;
  for (size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x80) return -1;
    buffer[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  }
  const std::string_view upper(buffer.data(), word.size());
  const auto it = std::lower_bound(index.sorted.begin(), index.sorted.end(), upper,
                                   [](const std::pair<std::string_view, int>& entry,
                                      std::string_view key) { return entry.first < key; });
  if (it == index.sorted.end() || it->first != upper) return -1;
  return it->second;
}

uint16_t ReservedWordNumber(std::string_view word) {
  const int index = FindReservedWord(word);
  if (index < 0) throw EInternalError("not a reserved word: " + std::string(word));
  return static_cast<uint16_t>(index);
}

}  // namespace vl
