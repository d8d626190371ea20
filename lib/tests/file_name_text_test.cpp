#include "lib/file_name_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(FileNameText, NameWithoutExtension) {
  struct Case {
    std::string path, name;
  };
  const Case cases[] = {
      {"C:\\Files\\My.Accounts.vltlgr", "My.Accounts"},
      {"/home/me/Documents/My.Accounts.vltlgr", "My.Accounts"},
      {"/home/me.d/Accounts", "Accounts"},  // a dot in a folder is not an extension
      {"Accounts", "Accounts"},             // no extension: the name itself
      {"Accounts.", "Accounts"},
      {"/home/me/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractFileNameNoExt(c.path), c.name) << c.path;
  EXPECT_EQ(RemoveFileExtStr("a.b.c"), "a.b");
  EXPECT_EQ(RemoveFileExtStr("abc"), "abc");
}

TEST(FileNameText, TrailingDelimiterAddedOnce) {
  struct Case {
    std::string s, result;
  };
  const Case cases[] = {{"/home/me", "/home/me/"}, {"/home/me/", "/home/me/"}, {"", ""}};
  for (const Case& c : cases) {
    std::string s = c.s;
    IncludeTrailingBackslashStr(s);
    EXPECT_EQ(s, c.result);
  }
}

}  // namespace
}  // namespace vl
