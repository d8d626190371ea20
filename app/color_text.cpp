/*
 * Converts colours to text and back through one table of names, with hexadecimal as the way out
 * for values that have no name. ColorToString takes the first entry with the value, and
 * StringToColor tries the names before any number. What the first writes the second reads back to
 * the same value, which rests on both using the same table.
 */
#include "app/color_text.h"

#include <charconv>
#include <cstdio>

#include "lib/safe_convert.h"
#include "lib/string_manager.h"
#include "platform/text.h"

namespace vl {
namespace {

struct TColorName {
  TColor color;
  const char* name;
};

// Sets the index in the low bits under the system marker: System(5) is 0xFF000005, the value of
// clWindow.
constexpr TColor System(int index) { return kSystemColor | index; }

// Names and values of the named colours; a value that two names share is
// written with the first.
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {System(0), "clScrollBar"},
    {System(1), "clBackground"},
    {System(2), "clActiveCaption"},
    {System(3), "clInactiveCaption"},
    {System(4), "clMenu"},
    {clWindow, "clWindow"},
    {System(6), "clWindowFrame"},
    {System(7), "clMenuText"},
    {System(8), "clWindowText"},
    {System(9), "clCaptionText"},
    {System(10), "clActiveBorder"},
    {System(11), "clInactiveBorder"},
    {System(12), "clAppWorkSpace"},
    {System(13), "clHighlight"},
    {System(14), "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {System(16), "clBtnShadow"},
    {System(17), "clGrayText"},
    {System(18), "clBtnText"},
    {System(19), "clInactiveCaptionText"},
    {System(20), "clBtnHighlight"},
    {System(21), "cl3DDkShadow"},
    {System(22), "cl3DLight"},
    {System(23), "clInfoText"},
    {System(24), "clInfoBk"},
    {System(26), "clHotLight"},
    {System(27), "clGradientActiveCaption"},
    {System(28), "clGradientInactiveCaption"},
    {System(29), "clMenuHighlight"},
    {System(30), "clMenuBar"},
    {clColorNone, "clNone"},
    {clColorDefault, "clDefault"},
};

// Takes bare digits, without a prefix. Eight digits at most always fit 32 bits, and the check of
// the end refuses text with a tail, such as "12G".
std::optional<TColor> HexColor(std::string_view digits) {
  uint32_t value = 0;
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Values from 0x80000000 up become negative, as the system colours are: "FF000005" gives
  // clWindow.
  return static_cast<TColor>(value);
}

}  // namespace

std::string ColorToString(TColor color) {
  for (const TColorName& entry : kColorNames) {
    if (entry.color == color) return entry.name;
  }
  char text[16];
  // The cast to unsigned prints a negative colour as its 32 bits. System index 25 has no entry in
  // the table, so it is written "$FF000019".
  std::snprintf(text, sizeof text, "$%.8X", static_cast<unsigned>(static_cast<uint32_t>(color)));
  return text;
}

std::optional<TColor> StringToColor(std::string_view text) {
  text = Trim(text);
  for (const TColorName& entry : kColorNames) {
    if (StringManager.SameText(entry.name, text)) return entry.color;
  }
  if (!text.empty() && text.front() == '$') return HexColor(text.substr(1));
  // The length check leaves a lone "0x", which has no digits, to the integer conversion below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return HexColor(text.substr(2));
  }
  // Decimal text is the same 32-bit value: "255" is 0x0000FF, which is written back as "clRed".
  return TryStrToInt32(text);
}

}  // namespace vl
