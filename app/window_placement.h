// The main window's placement in "Form Settings.ini".
//
// Layout, in the section named after the window ("Main"):
//   ShowCmd=<n>        1 normal, 2 minimised, 3 maximised (the show states)
//   Flags=<n>
//   PixelsPerInch=<n>  the screen resolution the positions were taken at
//   MinMaxPos=<x>,<y>,<x>,<y>        the minimised and the maximised position
//   NormPos=<l>,<t>,<r>,<b>          the normal position's rectangle
//
// Thread use: none; the GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ini_file.h"

namespace vl {

inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMinimized = 2;
inline constexpr int32_t kShowMaximized = 3;

// Coordinates read from the file beyond this magnitude make it unusable.
inline constexpr int32_t kMaxPlacementCoordinate = 1000000;

struct TWindowPlacement {
  int32_t show_cmd = kShowNormal;
  int32_t flags = 0;
  int32_t pixels_per_inch = 96;
  int32_t min_x = -1, min_y = -1;  // the minimised position
  int32_t max_x = -1, max_y = -1;  // the maximised position
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the normal position

  bool operator==(const TWindowPlacement&) const = default;
};

// Writes the placement into the window's section and writes the file.
// Raises EFileError when the file cannot be written.
void SaveWindowPlacement(TIniFile& ini, std::string_view window_name,
                         const TWindowPlacement& placement);

// The stored placement, or nullopt when there is none or its normal position
// is not a non-empty rectangle within kMaxPlacementCoordinate. Within a
// usable placement, a ShowCmd outside 0..11 reads as kShowNormal, a
// PixelsPerInch outside 1..10000 as 96, and a bad MinMaxPos as -1s.
std::optional<TWindowPlacement> LoadWindowPlacement(const TIniFile& ini,
                                                    std::string_view window_name);

// The usable area of one screen; right and bottom are exclusive.
struct TScreenArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Puts the placement's normal position on the screens present: onto the
// screen it overlaps most, shrunk to fit that screen and moved inside it
// (a placement saved with another screen layout stays reachable). False,
// and the placement unchanged, when it overlaps no screen: the window is
// then centred.
bool FitPlacementToScreens(TWindowPlacement& placement, const std::vector<TScreenArea>& screens);

}  // namespace vl
