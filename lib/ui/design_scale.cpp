/*
 * Converts between design pixels and font pixels using the font's height relative to
 * kDesignFontHeight.
 */
#include "lib/ui/design_scale.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>

namespace vl {

double DesignScale(const QFont& font) {
  // A height of 19.5 gives 1.5, so 100 design pixels become 150; a height of 10 is held at 1.0.
  return std::max(1.0, QFontMetricsF(font).height() / kDesignFontHeight);
}

int Scaled(int design_pixels, const QFont& font) {
  return static_cast<int>(std::lround(design_pixels * DesignScale(font)));
}

int Unscaled(int pixels, const QFont& font) {
  return static_cast<int>(std::lround(pixels / DesignScale(font)));
}

}  // namespace vl
