// The program's windows were drawn in pixels for an 8-point font whose
// text is 13 pixels high. Geometry given in those design pixels (window
// sizes, panel widths, grid column widths) is scaled by the ratio of the
// font's height to that, as scaled forms are, so that text drawn in a
// larger desktop font still fits. The ratio is never below 1.
//
// Thread use: the GUI thread only.
#pragma once

class QFont;

namespace vl {

inline constexpr int kDesignFontHeight = 13;

double DesignScale(const QFont& font);
// Design pixels to the font's pixels, and back (rounded; Unscaled undoes
// Scaled exactly).
int Scaled(int design_pixels, const QFont& font);
int Unscaled(int pixels, const QFont& font);

}  // namespace vl
