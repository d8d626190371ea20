/*
 * Checks how TIniFile parses, looks up and writes settings, and how TIniPlus stores colours on top
 * of it. The constructor reads the file, writes then change only the object in memory, and
 * UpdateFile brings them to disk. Tests therefore open a second object on the same path to see
 * what was really stored. Each test has a temporary folder of its own.
 */
#include "app/ini_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ini_plus.h"
#include "lib/tests/temp_folder.h"
#include "lib/text_file.h"

namespace vl {
namespace {

TEST(IniFile, ReadsWhatItFindsAndSkipsTheRest) {
  TempFolder folder;
  const std::string path = folder.File("Grid Settings.ini");
  // The text mixes CRLF, LF and a lone CR as line ends. The lone CR must end its line too, or
  // Column1 would be swallowed by the line without an equals sign.
  ReplaceFileContents(path,
                      "orphan=before any section\r\n"
                      "; a comment\n"
                      "  [ Main.Grid.Columns ]  \n"
                      "Columns = 3 \r\n"
                      "no equals sign\r"
                      "Column1=Category,100,1,0\n"
                      "\n"
                      "column1=second,ignored\n"
                      "[Other\n"
                      "Key=value=with=equals\n"
                      "[main.grid.columns]\n"
                      "Extra=merged\n"
                      "Bad=12x\n");
  const TIniFile ini(path);
  // The section appears twice, in different case and with spaces inside the brackets; both parts
  // must be reached under one name.
  EXPECT_TRUE(ini.SectionExists("MAIN.GRID.COLUMNS"));
  EXPECT_FALSE(ini.SectionExists("orphan"));
  EXPECT_EQ(ini.ReadInteger("Main.Grid.Columns", "columns", -1), 3);
  // Column1 and column1 are the same key to a lookup, and the first one wins. ReadSection below
  // still lists both, in file order.
  EXPECT_EQ(ini.ReadString("Main.Grid.Columns", "Column1", ""), "Category,100,1,0");
  EXPECT_EQ(ini.ReadString("Main.Grid.Columns", "Extra", ""), "merged");
  // "12x" is not taken as 12: a value that is not wholly a number gives the default.
  EXPECT_EQ(ini.ReadInteger("Main.Grid.Columns", "Bad", -1), -1);
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), "value=with=equals");  // "[Other" without "]"
  EXPECT_EQ(ini.ReadString("Other", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadSection("Main.Grid.Columns"),
            (std::vector<std::string>{"Columns", "Column1", "column1", "Extra", "Bad"}));
}

TEST(IniFile, WritesAreKeptUntilUpdateFile) {
  TempFolder folder;
  const std::string path = folder.File("Form Settings.ini");
  TIniFile ini(path);
  EXPECT_FALSE(ini.SectionExists("Main"));
  ini.WriteInteger("Main", "ShowCmd", 1);
  ini.WriteString("Main", "NormPos", "10,20,810,620");
  ini.WriteString("General", "Key", "one");
  ini.WriteString("general", "KEY", "two");  // names in any case reach the same entry
  // Nothing is on disk yet, not even an empty file.
  EXPECT_EQ(ReadSmallFile(path, 1000), std::nullopt);
  ini.UpdateFile();
  // The second write replaced the value but kept the first spelling of the section and key. A
  // blank line separates sections, with none after the last.
  EXPECT_EQ(ReadSmallFile(path, 1000),
            "[Main]\r\nShowCmd=1\r\nNormPos=10,20,810,620\r\n\r\n[General]\r\nKey=two\r\n");

  ini.EraseSection("MAIN");
  ini.UpdateFile();
  // A fresh object reads the disk, which shows that the erased section is gone from the file and
  // not just from memory.
  EXPECT_EQ(TIniFile(path).ReadSection("Main"), std::vector<std::string>{});
  EXPECT_EQ(TIniFile(path).ReadString("General", "Key", ""), "two");
}

TEST(IniFile, ValuesCannotBreakTheLineStructure) {
  TempFolder folder;
  const std::string path = folder.File("x.ini");
  TIniFile ini(path);
  ini.WriteString("S", "Name", "a\r\n[Evil]\nKey=1");
  ini.WriteString("S\n[T]", "K\r\nX", "v");
  ini.UpdateFile();
  const TIniFile reread(path);
  // Each CR and each LF becomes one space, so "\r\n" leaves two. The bracketed text stays within
  // the value and cannot start a section.
  EXPECT_EQ(reread.ReadString("S", "Name", ""), "a  [Evil] Key=1");
  EXPECT_FALSE(reread.SectionExists("Evil"));
  EXPECT_FALSE(reread.SectionExists("T"));
  // Section and key names are cleaned the same way, so the entry is found under the names with
  // spaces.
  EXPECT_EQ(reread.ReadString("S [T]", "K  X", ""), "v");
}

TEST(IniFile, UnreadableFileRaises) {
  TempFolder folder;
  // One byte over the limit is enough for the constructor to throw; such a file is neither cut
  // short nor treated as missing.
  ReplaceFileContents(folder.File("big.ini"), std::string(TIniFile::kMaxFileSize + 1, 'x'));
  EXPECT_THROW(TIniFile ini(folder.File("big.ini")), EFileError);
}

// A layout file whose name holds a pipe or a folder is no file of ours: it
// reads as missing (at once: nothing waits for a writer to the pipe).
TEST(IniFile, APipeOrAFolderReadsAsMissing) {
  TempFolder folder;
  const std::string pipe = folder.File("Grid Settings.ini");
  // Without the pipe the loop would only test a missing file, so a failed mkfifo ends the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, folder.Path()}) {
    SCOPED_TRACE(path);
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("Main.Grid.Columns"));
  }
}

TEST(IniPlus, ColoursAsNamesOrHexadecimal) {
  struct Case {
    TColor color;
    const char* text;
  };
  // A colour with a known name is written by that name, others as a dollar sign and eight
  // hexadecimal digits. The cast is needed because 0xFF000063 does not fit a positive TColor.
  const Case cases[] = {
      {clWindow, "clWindow"},        {0x0000FF, "clRed"},
      {0x00123456, "$00123456"},     {static_cast<TColor>(0xFF000063), "$FF000063"},
      {clColorNone, "clNone"},            {clBtnFace, "clBtnFace"},
  };
  TempFolder folder;
  TIniPlus ini(folder.File("Grid Settings.ini"));
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    ini.WriteColor("Main.Grid.Options", "Color", c.color);
    EXPECT_EQ(ini.ReadString("Main.Grid.Options", "Color", ""), c.text);
    // The default, clBlack, is none of the cases, so a read that fell back to it would show.
    EXPECT_EQ(ini.ReadColor("Main.Grid.Options", "Color", clBlack), c.color);
  }
  EXPECT_EQ(StringToColor("CLWINDOW"), clWindow);
  EXPECT_EQ(StringToColor(" 255 "), 255);
  // Eight digits are taken as the 32-bit pattern, so all ones give -1. The nine digits in the list
  // below are refused.
  EXPECT_EQ(StringToColor("$ffffffff"), -1);
  for (const char* bad : {"", "clNoSuchColour", "$", "$123456789", "$-1", "12x", "99999999999"}) {
    EXPECT_EQ(StringToColor(bad), std::nullopt) << bad;
  }
  ini.WriteString("Main.Grid.Options", "StripeColor", "not a colour");
  // Text that is no colour and a missing key both give the caller's default.
  EXPECT_EQ(ini.ReadColor("Main.Grid.Options", "StripeColor", 0xF0FBFF), 0xF0FBFF);
  EXPECT_EQ(ini.ReadColor("Main.Grid.Options", "Missing", 0x123), 0x123);
}

}  // namespace
}  // namespace vl
