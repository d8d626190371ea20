// Text encodings of binary data ("string formats") and their registry.
//
// A format is a stateless object with an id, a name, a character table and
// the two conversions; the registry maps ids to formats. Formats built in:
//
//   id    | class                 | name                    | encoding
//   1     | TStringFormat         | "copy Input to Output"  | the bytes unchanged
//   16    | TStringFormat_HEX     | "Hexadecimal"           | 2 upper-case digits a byte, high nibble first
//   1016  | TStringFormat_HEXL    | "Hexadecimal lowercase" | the same in lower case
//   4196  | TStringFormat_MIME64  | "MIME Base 64"          | Base64 with "=" padding, no line breaks
//
// The ids are stored with texts the system writes: DO NOT CHANGE THEM.
//
// Ownership: the built-in formats are static objects; RegisterFormats keeps
// plain pointers, so a format registered from outside must outlive every use.
// Thread use: the registry is guarded by a mutex; formats are immutable.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace vl {

class EStringFormat : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr int fmtDefault = -1;  // stands for DefaultFormatId in every call
inline constexpr int fmtNone = 0;      // encodes to an empty text
inline constexpr int fmtCopy = 1;
inline constexpr int fmtHEX = 16;
inline constexpr int fmtHEXL = 1016;
inline constexpr int fmtMIME64 = 4196;
inline constexpr int DefaultFormatId = fmtMIME64;

// The copy format; the base of the others.
class TStringFormat {
 public:
  TStringFormat() = default;
  virtual ~TStringFormat() = default;
  TStringFormat(const TStringFormat&) = delete;
  TStringFormat& operator=(const TStringFormat&) = delete;

  // Encodes `size` bytes into text. Raises EStringFormat "Input can not be
  // convert to %s Format." when the format cannot represent them.
  virtual std::string ToStr(const void* data, size_t size) const;
  // Decodes text into bytes. Raises EStringFormat "Input is not an valid %s
  // Format." when the text is not valid in the format.
  virtual std::string StrTo(const void* data, size_t size) const;
  virtual std::string_view Name() const;
  virtual int FormatId() const;
  // True when `size` bytes are valid input for ToStr (to_str) or StrTo.
  virtual bool IsValid(const void* data, size_t size, bool to_str) const;
  // The characters of the encoded form; empty when every byte may occur.
  virtual std::string_view CharTable() const;
};

class TStringFormat_HEX : public TStringFormat {
 public:
  std::string ToStr(const void* data, size_t size) const override;
  // Accepts digits of either case; any other character, or an odd number
  // of digits, is invalid.
  std::string StrTo(const void* data, size_t size) const override;
  std::string_view Name() const override;
  int FormatId() const override;
  bool IsValid(const void* data, size_t size, bool to_str) const override;
  std::string_view CharTable() const override;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  std::string ToStr(const void* data, size_t size) const override;
  std::string_view Name() const override;
  int FormatId() const override;
  std::string_view CharTable() const override;
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  std::string ToStr(const void* data, size_t size) const override;
  // Never fails: characters outside the alphabet (padding included) are
  // skipped and the output length follows from the number of alphabet
  // characters, so missing padding does no harm. A single character left
  // over after the last group of 4 carries no whole byte and is dropped.
  std::string StrTo(const void* data, size_t size) const override;
  std::string_view Name() const override;
  int FormatId() const override;
  bool IsValid(const void* data, size_t size, bool to_str) const override;
  std::string_view CharTable() const override;
};

// Adds each format, replacing a registered one with the same id.
void RegisterFormats(std::initializer_list<const TStringFormat*> formats);
// The registered format with `id` (fmtDefault = DefaultFormatId), or null.
const TStringFormat* FindFormat(int id);
// Like FindFormat, but raises EStringFormat "String Format "%d" not exists."
const TStringFormat& GetFormat(int id);

// Encodes `size` bytes; a negative size means up to the first zero byte.
// Empty data or fmtNone give an empty text; an unregistered id raises.
std::string EncodeToFormat(const void* data, ptrdiff_t size, int format_id);
std::string EncodeToFormat(std::string_view data, int format_id = fmtDefault);
// Decodes `size` bytes of text; a negative size means up to the first zero
// byte. Empty text or fmtNone give no bytes; an unregistered id raises.
std::string DecodeFromFormat(const void* text, ptrdiff_t size, int format_id);
std::string DecodeFromFormat(std::string_view text, int format_id = fmtDefault);

}  // namespace vl
