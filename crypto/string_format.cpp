/*
 * Converts raw bytes to text and back through format objects looked up by number. The encode and
 * decode functions at the end settle the length, return early for empty input, fetch the format
 * from a shared registry and call its virtual methods. A mutex guards the registry's map only;
 * conversions run outside it on const objects. The registry stores bare pointers, so a registered
 * format must outlive its last use.
 */
#include "crypto/string_format.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace vl {
namespace {

constexpr std::string_view kHexUpper = "0123456789ABCDEF";
constexpr std::string_view kHexLower = "0123456789abcdef";
// Lists both cases, because HexValue accepts either when decoding.
constexpr std::string_view kHexTable = "0123456789ABCDEFabcdef";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A size of 0 yields an empty view without looking at data, so null is fine there; otherwise data
// must point to size readable bytes.
std::string_view Bytes(const void* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
}

std::string HexEncode(const void* data, size_t size, std::string_view digits) {
  std::string out;
  out.reserve(size * 2);
  // Taking each char as unsigned keeps c >> 4 within 0 to 15; a negative char would index outside
  // digits. Byte 0x2f becomes "2F" or "2f".
  for (unsigned char c : Bytes(data, size)) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// -1 for characters outside the alphabet.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

[[noreturn]] void RaiseInvalid(const TStringFormat& format) {
  throw EStringFormat("Input is not an valid " + std::string(format.Name()) + " Format.");
}

// A negative size means zero-terminated input, measured with strlen, and null then counts as
// empty. Data that may contain zero bytes needs its real size passed.
size_t LengthToZero(const void* data, ptrdiff_t size) {
  if (size >= 0) return static_cast<size_t>(size);
  return data == nullptr ? 0 : std::strlen(static_cast<const char*>(data));
}

// Built when first used, so that callers from other translation units
// static initialisers find it complete.
struct Registry {
  Registry() {
    // These objects finish construction before the registry does, so at exit they are destroyed
    // after it and its pointers do not dangle.
    static const TStringFormat copy;
    static const TStringFormat_HEX hex;
    static const TStringFormat_HEXL hexl;
    static const TStringFormat_MIME64 mime64;
    formats[fmtCopy] = &copy;
    formats[fmtHEX] = &hex;
    formats[fmtHEXL] = &hexl;
    formats[fmtMIME64] = &mime64;
  }
  std::mutex mutex;
  std::map<int, const TStringFormat*> formats;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

// --- copy ---------------------------------------------------------------

std::string TStringFormat::ToStr(const void* data, size_t size) const {
  return std::string(Bytes(data, size));
}

std::string TStringFormat::StrTo(const void* data, size_t size) const {
  return std::string(Bytes(data, size));
}

std::string_view TStringFormat::Name() const { return "copy Input to Output"; }
int TStringFormat::FormatId() const { return fmtCopy; }
bool TStringFormat::IsValid(const void*, size_t, bool) const { return true; }
std::string_view TStringFormat::CharTable() const { return {}; }

// --- hexadecimal --------------------------------------------------------

std::string TStringFormat_HEX::ToStr(const void* data, size_t size) const {
  return HexEncode(data, size, kHexUpper);
}

std::string TStringFormat_HEX::StrTo(const void* data, size_t size) const {
  // The loop below depends on this check: an even length keeps text[i + 1] in range, and valid
  // digits keep HexValue from returning -1. "4a4B" decodes to the bytes 0x4a 0x4b.
  if (!IsValid(data, size, false)) RaiseInvalid(*this);
  const std::string_view text = Bytes(data, size);
  std::string out;
  out.reserve(size / 2);
  for (size_t i = 0; i < size; i += 2) {
    const int hi = HexValue(static_cast<unsigned char>(text[i]));
    const int lo = HexValue(static_cast<unsigned char>(text[i + 1]));
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

std::string_view TStringFormat_HEX::Name() const { return "Hexadecimal"; }
int TStringFormat_HEX::FormatId() const { return fmtHEX; }

bool TStringFormat_HEX::IsValid(const void* data, size_t size, bool to_str) const {
  // Any bytes can be written as hex, so the checks apply to decoding alone. There, spaces and line
  // breaks are refused, while empty text passes.
  if (to_str) return true;
  if (size % 2 != 0) return false;
  for (unsigned char c : Bytes(data, size)) {
    if (HexValue(c) < 0) return false;
  }
  return true;
}

std::string_view TStringFormat_HEX::CharTable() const { return kHexTable; }

std::string TStringFormat_HEXL::ToStr(const void* data, size_t size) const {
  return HexEncode(data, size, kHexLower);
}

std::string_view TStringFormat_HEXL::Name() const { return "Hexadecimal lowercase"; }
int TStringFormat_HEXL::FormatId() const { return fmtHEXL; }
std::string_view TStringFormat_HEXL::CharTable() const { return kHexTable; }

// --- Base64 -------------------------------------------------------------

std::string TStringFormat_MIME64::ToStr(const void* data, size_t size) const {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes need 8.
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes form one 24-bit number, cut into four 6-bit indexes from the top. Bytes 4D 61 6E
    // give 19, 22, 5 and 46, hence "TWFu".
    const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    out.push_back(kBase64[v >> 18 & 63]);
    out.push_back(kBase64[v >> 12 & 63]);
    out.push_back(kBase64[v >> 6 & 63]);
    out.push_back(kBase64[v & 63]);
  }
  const size_t rest = size - i;
  // One or two bytes are left over; the missing low bits count as zero and '=' fills the group to
  // four characters. 4D 61 becomes "TWE=", and 4D alone "TQ==".
  if (rest > 0) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (rest == 2) v |= uint32_t{p[i + 1]} << 8;
    out.push_back(kBase64[v >> 18 & 63]);
    out.push_back(kBase64[v >> 12 & 63]);
    out.push_back(rest == 2 ? kBase64[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string TStringFormat_MIME64::StrTo(const void* data, size_t size) const {
  std::string out;
  // The extra 2 covers an incomplete last group: 7 characters give 3 + 2 bytes.
  out.reserve(size / 4 * 3 + 2);
  uint32_t group = 0;
  int count = 0;
  for (unsigned char c : Bytes(data, size)) {
    const int v = Base64Value(c);
    // Characters outside the alphabet are skipped without an error, which covers line breaks and
    // the '=' padding alike. The tail is therefore judged by count, not by padding.
    if (v < 0) continue;
    group = group << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
      count = 0;
    }
  }
  // The padding a complete text would carry: 2 characters give 1 byte,
  // 3 give 2, a lone one gives none.
  if (count == 2) {
    // Two characters carry 12 bits, the lowest 4 being filler: "TQ" gives 0x4D0, and the shift
    // leaves 0x4D.
    out.push_back(static_cast<char>(group >> 4));
  } else if (count == 3) {
    // Three characters carry 18 bits with 2 of filler: "TWE" gives 0x13584, from which the shifts
    // and casts take 0x4D and 0x61.
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2));
  }
  return out;
}

std::string_view TStringFormat_MIME64::Name() const { return "MIME Base 64"; }
int TStringFormat_MIME64::FormatId() const { return fmtMIME64; }
// Nothing is refused in either direction, in keeping with StrTo, which skips foreign characters.
bool TStringFormat_MIME64::IsValid(const void*, size_t, bool) const { return true; }
std::string_view TStringFormat_MIME64::CharTable() const { return kBase64; }

// --- registry -----------------------------------------------------------

void RegisterFormats(std::initializer_list<const TStringFormat*> formats) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const TStringFormat* f : formats) {
    // Null entries are ignored, and a format with an id already present replaces the earlier one,
    // built-in formats included.
    if (f != nullptr) r.formats[f->FormatId()] = f;
  }
}

const TStringFormat* FindFormat(int id) {
  // The default id is translated before the lookup, so callers get whatever DefaultFormatId names
  // at the time of the call.
  if (id == fmtDefault) id = DefaultFormatId;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.formats.find(id);
  return it == r.formats.end() ? nullptr : it->second;
}

// Throwing counterpart of FindFormat, for callers that cannot go on without a format.
const TStringFormat& GetFormat(int id) {
  const TStringFormat* format = FindFormat(id);
  if (format == nullptr) {
    throw EStringFormat("String Format \"" + std::to_string(id) + "\" not exists.");
  }
  return *format;
}

std::string EncodeToFormat(const void* data, ptrdiff_t size, int format_id) {
  const size_t n = LengthToZero(data, size);
  // Empty input returns before the lookup, so an unknown format id raises no error in that case.
  // fmtNone yields an empty string, not a copy of the data.
  if (data == nullptr || n == 0 || format_id == fmtNone) return {};
  const TStringFormat& format = GetFormat(format_id);
  if (!format.IsValid(data, n, true)) {
    throw EStringFormat("Input can not be convert to " + std::string(format.Name()) + " Format.");
  }
  return format.ToStr(data, n);
}

std::string EncodeToFormat(std::string_view data, int format_id) {
  // A view's size is not negative, so this overload does not scan for a terminator, and embedded
  // zero bytes are kept.
  return EncodeToFormat(data.data(), static_cast<ptrdiff_t>(data.size()), format_id);
}

std::string DecodeFromFormat(const void* text, ptrdiff_t size, int format_id) {
  const size_t n = LengthToZero(text, size);
  if (text == nullptr || n == 0 || format_id == fmtNone) return {};
  // Unlike encoding, no IsValid call is made here; each StrTo applies its own rule, so bad hex
  // throws while Base64 skips what it does not know.
  return GetFormat(format_id).StrTo(text, n);
}

std::string DecodeFromFormat(std::string_view text, int format_id) {
  return DecodeFromFormat(text.data(), static_cast<ptrdiff_t>(text.size()), format_id);
}

}  // namespace vl
