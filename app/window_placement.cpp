/*
 * Turns a window placement into entries of an ini section and back, and moves a rectangle onto the
 * screens present. The two four-number entries pass through FourText and ParseFour, so saving and
 * loading must agree on the order of the numbers. Loading gives up only when the normal rectangle
 * is unusable; other bad values fall back to defaults. Loading does not look at the screens:
 * fitting is a separate call.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/safe_convert.h"
#include "lib/split_text.h"
#include "platform/number_text.h"

namespace vl {
namespace {

using TFour = std::array<int32_t, 4>;

std::string FourText(const TFour& values) {
  return IntToStr(values[0]) + "," + IntToStr(values[1]) + "," + IntToStr(values[2]) + "," +
         IntToStr(values[3]);
}

// Four comma-separated integers, each within kMaxPlacementCoordinate.
std::optional<TFour> ParseFour(std::string_view text) {
  const std::vector<std::string_view> items = SplitText(text, ',');
  TFour values{};
  // Too few or too many items refuse the whole text: "10,20,30" gives nullopt.
  if (items.size() != values.size()) return std::nullopt;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::optional<int32_t> value = TryStrToInt32(items[i]);
    // Widened to 64 bits first, since the smallest int32_t has no positive counterpart in 32 bits.
    // A value of 1000000 passes and 1000001 does not. The limit also keeps a later right - left
    // within 2000000, far from overflow.
    if (!value || std::abs(static_cast<int64_t>(*value)) > kMaxPlacementCoordinate) {
      return std::nullopt;
    }
    values[i] = *value;
  }
  return values;
}

}  // namespace

void SaveWindowPlacement(TIniFile& ini, std::string_view window_name,
                         const TWindowPlacement& placement) {
  ini.WriteInteger(window_name, "ShowCmd", placement.show_cmd);
  ini.WriteInteger(window_name, "Flags", placement.flags);
  ini.WriteInteger(window_name, "PixelsPerInch", placement.pixels_per_inch);
  ini.WriteString(window_name, "MinMaxPos",
                  FourText({placement.min_x, placement.min_y, placement.max_x, placement.max_y}));
  ini.WriteString(window_name, "NormPos",
                  FourText({placement.left, placement.top, placement.right, placement.bottom}));
  ini.UpdateFile();
}

std::optional<TWindowPlacement> LoadWindowPlacement(const TIniFile& ini,
                                                    std::string_view window_name) {
  const std::optional<TFour> normal = ParseFour(ini.ReadString(window_name, "NormPos", ""));
  // Items 0 to 3 are left, top, right and bottom, so a rectangle of zero or negative width or
  // height is refused.
  if (!normal || (*normal)[2] <= (*normal)[0] || (*normal)[3] <= (*normal)[1]) {
    return std::nullopt;
  }
  TWindowPlacement placement;
  placement.left = (*normal)[0];
  placement.top = (*normal)[1];
  placement.right = (*normal)[2];
  placement.bottom = (*normal)[3];
  const int32_t show_cmd = ini.ReadInteger(window_name, "ShowCmd", kShowNormal);
  placement.show_cmd = show_cmd >= 0 && show_cmd <= 11 ? show_cmd : kShowNormal;
  placement.flags = ini.ReadInteger(window_name, "Flags", 0);
  const int32_t ppi = ini.ReadInteger(window_name, "PixelsPerInch", 96);
  placement.pixels_per_inch = ppi >= 1 && ppi <= 10000 ? ppi : 96;
  if (const std::optional<TFour> min_max = ParseFour(ini.ReadString(window_name, "MinMaxPos", ""))) {
    placement.min_x = (*min_max)[0];
    placement.min_y = (*min_max)[1];
    placement.max_x = (*min_max)[2];
    placement.max_y = (*min_max)[3];
  }
  return placement;
}

bool FitPlacementToScreens(TWindowPlacement& placement, const std::vector<TScreenArea>& screens) {
  const TScreenArea* best = nullptr;
  int64_t best_overlap = 0;
  for (const TScreenArea& screen : screens) {
    const int64_t width = std::min(placement.right, screen.right) - std::max(placement.left, screen.left);
    const int64_t height =
        std::min(placement.bottom, screen.bottom) - std::max(placement.top, screen.top);
    // The signs are tested before multiplying, because two negative extents would give a positive
    // area. With equal areas the screen listed first stays chosen.
    if (width <= 0 || height <= 0 || width * height <= best_overlap) continue;
    best = &screen;
    best_overlap = width * height;
  }
  if (best == nullptr) return false;
  // The size is limited before the position, because std::clamp needs a lower bound not above its
  // upper one. Example: on a screen from 0 to 1920, a window from 1800 to 2600 keeps its width of
  // 800, left becomes 1120 and right 1920.
  const int32_t width = std::min(placement.right - placement.left, best->right - best->left);
  const int32_t height = std::min(placement.bottom - placement.top, best->bottom - best->top);
  placement.left = std::clamp(placement.left, best->left, best->right - width);
  placement.top = std::clamp(placement.top, best->top, best->bottom - height);
  placement.right = placement.left + width;
  placement.bottom = placement.top + height;
  return true;
}

}  // namespace vl
