/*
 * Checks that a window placement survives a trip through an ini file, and how damaged values are
 * treated on loading. Each test writes the file's text in its own temporary folder, then loads it
 * through a new TIniFile. A bad normal position costs the whole placement, while other bad values
 * only fall back to defaults.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/tests/temp_folder.h"
#include "lib/text_file.h"

namespace vl {
namespace {

TEST(WindowPlacement, SavedPlacementReadsBackAndKeepsOtherSections) {
  TempFolder folder;
  const std::string path = folder.File("Form Settings.ini");
  ReplaceFileContents(path, "[General]\r\nKept=yes\r\n");
  TWindowPlacement placement;
  placement.show_cmd = kShowMaximized;
  placement.flags = 2;
  placement.pixels_per_inch = 120;
  placement.min_x = -32000;
  placement.min_y = -32000;
  placement.max_x = -8;
  placement.max_y = -8;
  placement.left = 10;
  placement.top = 20;
  placement.right = 810;
  placement.bottom = 620;
  {
    TIniFile ini(path);
    SaveWindowPlacement(ini, "Main", placement);
  }
  EXPECT_EQ(ReadSmallFile(path, 1000),
            "[General]\r\nKept=yes\r\n\r\n[Main]\r\nShowCmd=3\r\nFlags=2\r\nPixelsPerInch=120\r\n"
            "MinMaxPos=-32000,-32000,-8,-8\r\nNormPos=10,20,810,620\r\n");
  // Saved as "Main" and loaded as "main": the section is found without regard to case.
  EXPECT_EQ(LoadWindowPlacement(TIniFile(path), "main"), placement);
}

TEST(WindowPlacement, UnusableNormalPositionGivesNoPlacement) {
  TempFolder folder;
  const std::string path = folder.File("Form Settings.ini");
  // Besides wrong counts and text, 10,10,10,20 has no width, 10,30,20,20 has its bottom above its
  // top, 2000000 is out of range and 1x has a trailing letter.
  for (const char* norm_pos : {"", "1,2,3", "1,2,3,4,5", "10,10,10,20", "10,30,20,20",
                               "a,b,c,d", "0,0,2000000,10", "0,0,1,1x"}) {
    ReplaceFileContents(path, std::string("[Main]\r\nShowCmd=1\r\nNormPos=") + norm_pos + "\r\n");
    EXPECT_EQ(LoadWindowPlacement(TIniFile(path), "Main"), std::nullopt) << norm_pos;
  }
  ReplaceFileContents(path, "[Other]\r\nNormPos=0,0,10,10\r\n");
  EXPECT_EQ(LoadWindowPlacement(TIniFile(path), "Main"), std::nullopt);
}

TEST(WindowPlacement, BadSecondaryValuesFallBack) {
  TempFolder folder;
  const std::string path = folder.File("Form Settings.ini");
  ReplaceFileContents(path,
                      "[Main]\r\nShowCmd=99\r\nFlags=x\r\nPixelsPerInch=0\r\n"
                      "MinMaxPos=1,2\r\nNormPos= 5 , 6 , 105 , 206 \r\n");
  const std::optional<TWindowPlacement> placement = LoadWindowPlacement(TIniFile(path), "Main");
  ASSERT_TRUE(placement);
  // Default members are expected for ShowCmd, Flags, PixelsPerInch and the two-number MinMaxPos;
  // spaces around the NormPos numbers are accepted.
  TWindowPlacement expected;
  expected.left = 5;
  expected.top = 6;
  expected.right = 105;
  expected.bottom = 206;
  EXPECT_EQ(*placement, expected);
}

}  // namespace
}  // namespace vl
