/*
 * Checks how application settings pass between typed values in memory and a text file of
 * name=value lines. The fixture registers the definitions and points the settings object at a file
 * in a temporary folder; its tests then write raw text or change values, call Load or Save, and
 * compare the result. The last test needs no file: it checks how a single definition normalises
 * text by its type.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/application_settings.h"
#include "lib/tests/temp_folder.h"
#include "lib/text_file.h"

namespace vl {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    DefineApplicationSettings(settings_.AppSettingDefs());
    // The name is given with spaces around it while WriteFile and FileText use the plain path, so
    // SetFileName must trim it for both sides to meet at one file.
    settings_.SetFileName("  " + folder_.File("Settings.ini") + " ");
  }

  void WriteFile(const std::string& text) { ReplaceFileContents(folder_.File("Settings.ini"), text); }
  std::string FileText() const { return ReadSmallFile(folder_.File("Settings.ini"), 1 << 20).value(); }
  std::string Value(const char* name) const {
    std::string value;
    settings_.GetString(name, value);
    return value;
  }

  TempFolder folder_;
  TBrxAppSettings settings_;
};

// Compared byte for byte with what Save writes, so the order of the lines, the spelling of the
// values, the CRLF ends and the empty LastOpenFile line all count.
constexpr const char* kDefaultFile =
    "LastOpenFile=\r\n"
    "OpenFileAtStartup=False\r\n"
    "SaveWinPlacement=False\r\n"
    "MaskLoginID=False\r\n"
    "MaskPassword=False\r\n"
    "PasswordLength=8\r\n"
    "PasswordDigits=3\r\n"
    "UseTrayIcon=False\r\n"
    "CloseToTray=False\r\n"
    "DetailsPosition=Right\r\n"
    "DetailsVisible=True\r\n"
    "SidebarVisible=True\r\n"
    "PasswordOnRestoreFromTray=False\r\n"
    "SortOrder=Account Name\r\n"
    "AccountType=Show All\r\n"
    "Category=Show All\r\n";

TEST_F(SettingsTest, MissingFileGivesDefaultsAndSaveWritesEveryLine) {
  settings_.Load();
  EXPECT_EQ(Value("DetailsPosition"), "Right");
  // FindDef ignores case: the lower-case name finds PasswordLength.
  EXPECT_EQ(settings_.FindDef("passwordlength")->AsInteger(), 8);
  settings_.Save();
  EXPECT_EQ(FileText(), kDefaultFile);
}

TEST_F(SettingsTest, LoadConvertsEachLineByType) {
  // Lines may end in LF or CRLF, and names match in any case. SortOrder has a line with nothing
  // after the equals sign, so it becomes empty and does not keep its default, Account Name.
  WriteFile(
      "openfileatstartup=TRUE\n"
      "MaskLoginID=yes\n"
      "MaskPassword=1\n"
      "PasswordLength= 12 \r\n"
      "PasswordDigits=x\r\n"
      "LastOpenFile= /home/me/My Accounts.vltlgr \r\n"
      "LastOpenFile=/second/line/is/ignored\r\n"
      "Unknown=whatever\r\n"
      "no equals sign\r\n"
      "SortOrder=\r\n");
  settings_.Load();
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"OpenFileAtStartup", "True"},
      {"MaskLoginID", "False"},      // not convertible: false, not the default
      {"MaskPassword", "True"},
      {"PasswordLength", "12"},
      {"PasswordDigits", "0"},       // not convertible: 0, not the default 3
      {"LastOpenFile", " /home/me/My Accounts.vltlgr "},  // a string as written
      {"SortOrder", ""},
      {"DetailsVisible", "True"},    // no line: the default
      {"Category", "Show All"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.name), c.value) << c.name;
  EXPECT_TRUE(settings_.FindDef("OpenFileAtStartup")->AsBoolean());
  EXPECT_EQ(settings_.FindDef("PasswordLength")->AsInteger(), 12);
}

TEST_F(SettingsTest, LoadStartsFromTheDefaults) {
  // Load resets each value before it applies the file. PasswordLength has no line there, so 20
  // goes back to 8.
  settings_.FindDef("PasswordLength")->SetAsInteger(20);
  settings_.FindDef("UseTrayIcon")->SetAsBoolean(true);
  WriteFile("UseTrayIcon=False\r\n");
  settings_.Load();
  EXPECT_EQ(Value("PasswordLength"), "8");
  EXPECT_EQ(Value("UseTrayIcon"), "False");
}

TEST_F(SettingsTest, ChangesRoundTripThroughTheFile) {
  settings_.Load();
  // SetString trims the text, unlike Load, which keeps the spaces of a string line.
  settings_.SetString("lastopenfile", "  /home/me/a.vltlgr\n");
  settings_.SetString("UseTrayIcon", "true");
  settings_.SetString("PasswordLength", " 16");
  settings_.FindDef("Category")->SetValue("Web\r\nOpenFileAtStartup=True");
  settings_.Save();

  // A second object reads the file, so the values checked below can come only from what Save
  // wrote.
  TBrxAppSettings reread;
  DefineApplicationSettings(reread.AppSettingDefs());
  reread.SetFileName(settings_.FileName());
  reread.Load();
  std::string value;
  reread.GetString("LastOpenFile", value);
  EXPECT_EQ(value, "/home/me/a.vltlgr");
  reread.GetString("UseTrayIcon", value);
  EXPECT_EQ(value, "True");
  reread.GetString("PasswordLength", value);
  EXPECT_EQ(value, "16");
  // A line break in a value cannot smuggle a line into the file.
  reread.GetString("Category", value);
  // CR and LF each become one space, hence the two spaces after Web.
  EXPECT_EQ(value, "Web  OpenFileAtStartup=True");
  reread.GetString("OpenFileAtStartup", value);
  EXPECT_EQ(value, "False");
}

TEST_F(SettingsTest, UndefinedNameRaises) {
  std::string value = "kept";
  try {
    settings_.GetString("NoSuchSetting", value);
    FAIL() << "no exception";
  } catch (const EAppSettingError& e) {
    EXPECT_EQ(e.Message(), "TBrxAppSettingDef item: \"NoSuchSetting\" not found.");
  }
  // The output argument keeps its old content when the name is not found.
  EXPECT_EQ(value, "kept");
  EXPECT_THROW(settings_.SetString("", "x"), EAppSettingError);
  // FindDef reports an unknown name with a null pointer where GetString and SetString throw, so
  // its callers must check.
  EXPECT_EQ(settings_.FindDef("NoSuchSetting"), nullptr);
}

TEST_F(SettingsTest, OversizedFileIsRefusedAndLeavesDefaults) {
  settings_.FindDef("PasswordLength")->SetAsInteger(20);
  // The padding alone fills the limit, and the 18 bytes of the first line take the file over it. A
  // result of 9 would mean that a refused file was partly applied, and 20 that the defaults were
  // not restored before the read failed.
  WriteFile("PasswordLength=9\r\n" + std::string(TBrxAppSettings::kMaxFileSize, ' '));
  EXPECT_THROW(settings_.Load(), EFileError);
  EXPECT_EQ(Value("PasswordLength"), "8");
}

TEST(SettingDef, NormalisesByType) {
  struct Case {
    const char* text;
    TBrxAppSettingDataType type;
    const char* value;
  };
  using T = TBrxAppSettingDataType;
  // An integer must convert as a whole: "4x" gives 0, not 4. A leading $ marks hexadecimal, so
  // "$10" gives 16.
  const Case cases[] = {
      {" a b ", T::asdtString, "a b"},   {"a\rb\nc", T::asdtString, "a b c"},
      {"TRUE", T::asdtBoolean, "True"},  {"0", T::asdtBoolean, "False"},
      {"yes", T::asdtBoolean, "False"},  {" 42 ", T::asdtInteger, "42"},
      {"-0", T::asdtInteger, "0"},       {"4x", T::asdtInteger, "0"},
      {"$10", T::asdtInteger, "16"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseSettingValue(c.text, c.type), c.value) << "[" << c.text << "]";
  }
  // The default is normalised too, " 7 " to "7". Changing the type converts the current value
  // again, so "x" becomes "0" as an integer, while Reset goes back to the default and gives 7.
  TBrxAppSettingDef def("Length", "Length", false, T::asdtString, " 7 ");
  EXPECT_EQ(def.DefaultValue(), "7");
  def.SetValue("x");
  def.SetDataType(T::asdtInteger);
  EXPECT_EQ(def.AsString(), "0");
  def.Reset();
  EXPECT_EQ(def.AsInteger(), 7);
}

}  // namespace
}  // namespace vl
