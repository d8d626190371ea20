// Colours as the layout files store them: a colour name ("clWindow",
// "clRed", ...) or "$" followed by eight hexadecimal digits.
//
// A TColor is 32 bits: 0x00BBGGRR for an RGB colour; 0xFF0000nn for the
// system colour with index nn (clWindow is the window background), which the
// window code maps to its palette; clNone and clDefault (clColorNone and
// clColorDefault here: the engine names its compression levels so) are
// special values.
// The values are part of the files' format: DO NOT CHANGE THEM.
//
// Thread use: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

using TColor = int32_t;

inline constexpr TColor kSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clColorNone = 0x1FFFFFFF;
inline constexpr TColor clColorDefault = 0x20000000;
inline constexpr TColor clWindow = kSystemColor | 5;
inline constexpr TColor clBtnFace = kSystemColor | 15;

// The colour's name when it has one, else "$" and eight upper-case
// hexadecimal digits.
std::string ColorToString(TColor color);

// A colour name (any case) or an integer (decimal, or hexadecimal after "$"
// or "0x" up to eight digits), blanks around it ignored; nullopt for
// anything else.
std::optional<TColor> StringToColor(std::string_view text);

}  // namespace vl
