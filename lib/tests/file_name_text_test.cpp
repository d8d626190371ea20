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

TEST(FileNameText, ExtensionAddedWhereTheNameHasNone) {
  struct Case {
    std::string path, result;
  };
  const Case cases[] = {
      {"/home/me/Accounts", "/home/me/Accounts.vltlgr"},
      {"/home/me/Accounts.", "/home/me/Accounts.vltlgr"},  // the dot not doubled
      {"/home/me/Accounts..", "/home/me/Accounts.vltlgr"},
      {"/home/me.d/Accounts", "/home/me.d/Accounts.vltlgr"},  // a folder's dot is no extension
      {"/home/me/My.Accounts", "/home/me/My.Accounts"},       // an extension typed stays
      {"/home/me/Accounts.vltlgr", "/home/me/Accounts.vltlgr"},
      {"Accounts", "Accounts.vltlgr"},
      {"/home/me/", "/home/me/"},  // no file name: nothing to add to
      {"/home/me/..", "/home/me/.."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AddMissingFileExt(c.path, "vltlgr"), c.result) << c.path;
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
