/*
 * Checks that a derived exception, caught as its base, gives the same text through Message and
 * what.
 */
#include "platform/exception.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Exception, CarriesItsMessageThroughWhat) {
  try {
    throw EInternalError("TPageFileManager.ReadPage - pData is nil.");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TPageFileManager.ReadPage - pData is nil.");
    EXPECT_STREQ(e.what(), "TPageFileManager.ReadPage - pData is nil.");
  }
}

}  // namespace
}  // namespace vl
