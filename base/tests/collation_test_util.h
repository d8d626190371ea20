// Shared by the collation and LIKE suites: UTF-8 test text as UTF-16, and a
// fixture that puts the process-wide collation back after each test.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include "base/collation.h"

namespace vl {

inline std::u16string Utf16(std::string_view utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << utf8;
  out.resize(static_cast<size_t>(length));
  return out;
}

// Sets the process-wide collation for one test and puts the previous one back.
class CollationRestoringTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Collation().LocaleId(); }
  void TearDown() override { InitCollation(saved_); }

 private:
  std::string saved_;
};

}  // namespace vl
