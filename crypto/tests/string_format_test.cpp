/*
 * Checks the conversion of byte strings to and from text formats chosen by numeric id. Encoding
 * and decoding are exercised with known answers, malformed text and round trips, and errors are
 * compared by their message. Formats are looked up in a registry shared by all the tests, so one
 * registered by a test stays visible to those that run after it.
 */
#include "crypto/string_format.h"

#include <string>

#include <gtest/gtest.h>

namespace vl {
namespace {

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Returns the text of the expected exception. Without one it returns a marker that matches no
// expected message, so the comparison fails readably; other exception types pass through to
// GoogleTest.
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const EStringFormat& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(StringFormatTest, RegisteredFormatsAndNames) {
  struct Row {
    int id;
    const char* name;
  };
  const Row rows[] = {{fmtCopy, "copy Input to Output"},
                      {fmtHEX, "Hexadecimal"},
                      {fmtHEXL, "Hexadecimal lowercase"},
                      {fmtMIME64, "MIME Base 64"}};
  for (const Row& row : rows) {
    const TStringFormat* format = FindFormat(row.id);
    ASSERT_NE(format, nullptr) << row.id;
    EXPECT_EQ(format->FormatId(), row.id);
    EXPECT_EQ(format->Name(), row.name);
  }
  EXPECT_EQ(FindFormat(fmtDefault), FindFormat(fmtMIME64));
  // FindFormat reports an unknown id with null, GetFormat with an exception.
  EXPECT_EQ(FindFormat(12345), nullptr);
}

// RFC 4648, section 10.
TEST(StringFormatTest, Base64KnownAnswers) {
  const std::pair<const char*, const char*> vectors[] = {
      {"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(EncodeToFormat(plain, fmtMIME64), text);
    EXPECT_EQ(EncodeToFormat(plain), text) << "default format";
    EXPECT_EQ(DecodeFromFormat(text, fmtMIME64), plain);
  }
  // The bits 11111011 11111111 split into 62, 63 and, filled up with zeros, 60, which are +, / and
  // 8. This covers the last two characters of the alphabet.
  EXPECT_EQ(EncodeToFormat(std::string("\xFB\xFF", 2)), "+/8=");
}

TEST(StringFormatTest, Base64DecodeSkipsForeignCharactersAndAddsPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},   // line breaks
      {" Zm 9v-Ym*Fy!", "foobar"},  // anything outside the alphabet
      {"Zm9vYg", "foob"},           // padding missing
      {"Zm9vYmE", "fooba"},
      {"Zm9vYg=", "foob"},          // padding short
      {"Zm9v=YmFy", "foobar"},      // stray padding inside
      {"Zm9vY", "foo"},             // a lone character carries no byte
      {"====", ""},
  };
  for (const auto& [text, plain] : cases) {
    EXPECT_EQ(DecodeFromFormat(text, fmtMIME64), plain) << text;
  }
}

TEST(StringFormatTest, Hex) {
  const std::string bytes("\x01\xAB\x00\xFF", 4);
  EXPECT_EQ(EncodeToFormat(bytes, fmtHEX), "01AB00FF");
  EXPECT_EQ(EncodeToFormat(bytes, fmtHEXL), "01ab00ff");
  // Either case decodes in both formats.
  EXPECT_EQ(DecodeFromFormat("01ab00FF", fmtHEX), bytes);
  EXPECT_EQ(DecodeFromFormat("01AB00ff", fmtHEXL), bytes);
}

TEST(StringFormatTest, InvalidHexIsRefused) {
  // Unlike Base64, hex skips nothing: a foreign character or an odd number of digits refuses the
  // whole input.
  for (const char* text : {"0G", "ABC", " 01", "0x01"}) {
    EXPECT_EQ(MessageOf([&] { DecodeFromFormat(text, fmtHEX); }),
              "Input is not an valid Hexadecimal Format.")
        << text;
  }
  EXPECT_EQ(MessageOf([] { DecodeFromFormat("zz", fmtHEXL); }),
            "Input is not an valid Hexadecimal lowercase Format.");
}

TEST(StringFormatTest, EveryFormatRoundTripsEveryByte) {
  const std::string bytes = AllBytes();
  for (int id : {fmtCopy, fmtHEX, fmtHEXL, fmtMIME64}) {
    for (size_t length : {1u, 2u, 3u, 4u, 255u, 256u}) {
      // Takes the end of the table, so length 1 tests FF and length 3 tests FD FE FF. The lengths
      // leave 0, 1 and 2 bytes after whole Base64 groups of three.
      const std::string part = bytes.substr(256 - length);
      EXPECT_EQ(DecodeFromFormat(EncodeToFormat(part, id), id), part) << id << "/" << length;
    }
  }
}

TEST(StringFormatTest, EmptyInputAndFormatNone) {
  // Empty input gives an empty result whatever the id: 12345 is not registered, yet nothing
  // throws. Null counts as empty even with size 10.
  for (int id : {fmtDefault, fmtCopy, fmtHEX, fmtHEXL, fmtMIME64, 12345}) {
    EXPECT_EQ(EncodeToFormat("", id), "") << id;
    EXPECT_EQ(EncodeToFormat(nullptr, 10, id), "") << id;
    EXPECT_EQ(DecodeFromFormat("", id), "") << id;
  }
  // fmtNone yields nothing for real input too, where an unknown id throws.
  EXPECT_EQ(EncodeToFormat("abc", fmtNone), "");
  EXPECT_EQ(DecodeFromFormat("YWJj", fmtNone), "");
}

TEST(StringFormatTest, NegativeSizeStopsAtFirstZeroByte) {
  const char data[] = "ab\0cd";
  EXPECT_EQ(EncodeToFormat(data, -1, fmtHEX), "6162");
  // An explicit size is taken literally, so the zero byte is encoded as 00.
  EXPECT_EQ(EncodeToFormat(data, 5, fmtHEX), "6162006364");
  EXPECT_EQ(DecodeFromFormat("YWJj\0ZGVm", -1, fmtMIME64), "abc");
}

TEST(StringFormatTest, UnknownFormatIdIsRefused) {
  EXPECT_EQ(MessageOf([] { EncodeToFormat("abc", 999); }), "String Format \"999\" not exists.");
  EXPECT_EQ(MessageOf([] { DecodeFromFormat("abc", -7); }), "String Format \"-7\" not exists.");
  EXPECT_EQ(MessageOf([] { GetFormat(2); }), "String Format \"2\" not exists.");
}

// A format registered under an id replaces the one registered before it.
class ReversedCopy : public TStringFormat {
 public:
  // Keeps only a view, so the name's characters must outlive the object, as string literals do.
  explicit ReversedCopy(std::string_view name) : name_(name) {}
  std::string ToStr(const void* data, size_t size) const override {
    std::string s(static_cast<const char*>(data), size);
    return std::string(s.rbegin(), s.rend());
  }
  std::string StrTo(const void* data, size_t size) const override { return ToStr(data, size); }
  std::string_view Name() const override { return name_; }
  int FormatId() const override { return 7777; }

 private:
  std::string_view name_;
};

TEST(StringFormatTest, RegisterReplacesSameId) {
  // FindFormat returns the registered object itself and nothing here unregisters it, so these are
  // static to outlive the test.
  static const ReversedCopy first("first");
  static const ReversedCopy second("second");
  RegisterFormats({&first});
  EXPECT_EQ(FindFormat(7777), &first);
  EXPECT_EQ(EncodeToFormat("abc", 7777), "cba");
  RegisterFormats({&second});
  EXPECT_EQ(FindFormat(7777), &second);
  // Replacing one id must leave the others in place.
  EXPECT_EQ(FindFormat(fmtHEX)->Name(), "Hexadecimal");
}

}  // namespace
}  // namespace vl
