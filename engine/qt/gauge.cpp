/*
 * Draws a progress bar from a range, a progress value and a caption. The colour setters rebuild a
 * stored gradient image, which paintEvent stretches over the filled part, so painting itself
 * computes no gradient. Changes of progress or caption repaint a visible gauge at once, while
 * changes of colour or range schedule an update for the event loop.
 */
#include "engine/qt/gauge.h"

#include <QPainter>

#include <cmath>

namespace vl {

namespace {

constexpr int kDefaultWidth = 200;
constexpr int kDefaultHeight = 40;
constexpr int kGradientMargin = 5;

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

}  // namespace

TQTGauge::TQTGauge(QWidget* parent)
    : QWidget(parent), gradient_(kDefaultWidth, kDefaultHeight - kGradientMargin, QImage::Format_RGB32) {
  resize(kDefaultWidth, kDefaultHeight);
  MakeGradient(color1_, color2_, gradient_);
}

void TQTGauge::MakeGradient(QColor c1, QColor c2, QImage& image) {
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  const int height = image.height();
  // Each band ends where the next begins and the last ends at height, so the rows are covered
  // without gaps. At height 35, bands 0 to 2 are empty and band 3 fills row 0, since 4 * 35 / 256
  // rounds to 1.
  for (int i = 0; i <= 255; ++i) {
    const QColor band(c1.red() + MulDiv(i, c2.red() - c1.red(), 255),
                      c1.green() + MulDiv(i, c2.green() - c1.green(), 255),
                      c1.blue() + MulDiv(i, c2.blue() - c1.blue(), 255));
    const int top = MulDiv(i, height, 256), bottom = MulDiv(i + 1, height, 256);
    painter.fillRect(0, top, image.width(), bottom - top, band);
  }
}

void TQTGauge::SetBackcolor(QColor value) {
  if (value == backcolor_) return;
  backcolor_ = value;
  update();
}

void TQTGauge::SetColor1(QColor value) {
  if (value == color1_) return;
  color1_ = value;
  MakeGradient(color1_, color2_, gradient_);
  update();
}

void TQTGauge::SetColor2(QColor value) {
  if (value == color2_) return;
  color2_ = value;
  MakeGradient(color1_, color2_, gradient_);
  update();
}

void TQTGauge::SetMin(int32_t value) {
  // Keeping min_ below max_ keeps the divisor in FillWidth and paintEvent from being zero.
  if (value == min_ || value >= max_) return;
  min_ = value;
  if (progress_ < min_) progress_ = min_;
  update();
}

void TQTGauge::SetMax(int32_t value) {
  if (value == max_ || value <= min_) return;
  max_ = value;
  if (progress_ > max_) progress_ = max_;
  // Forced because the progress itself may be unchanged here, and the caption must still take the
  // new maximum.
  if (autocaption_) SetProgress(progress_, true);
  update();
}

void TQTGauge::SetProgress(int32_t value, bool force) {
  if (!force && (value == progress_ || value > max_ || value < min_)) return;
  progress_ = value;
  caption_ = QString::number(value) + QLatin1Char('/') + QString::number(max_);
  PaintNow();
}

void TQTGauge::SetCaption(const QString& value) {
  if (value == caption_) return;
  caption_ = value;
  PaintNow();
}

void TQTGauge::SetAutocaption(bool value) {
  if (value == autocaption_) return;
  autocaption_ = value;
  if (autocaption_) SetProgress(progress_, true);
  update();
}

void TQTGauge::PaintNow() {
  if (isVisible()) repaint();
}

int32_t TQTGauge::FillWidth() const {
  const double share = static_cast<double>(progress_ - min_) / static_cast<double>(max_ - min_);
  // Rounded to a whole percent first, so the bar moves in steps: width 162 and progress 50 in
  // 1..100 give 49.49, then 49, then 159 * 49 / 100 = 77.
  const auto percent = static_cast<int32_t>(std::nearbyint(share * 100));
  return (width() - 3) * percent / 100;
}

void TQTGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const double share = static_cast<double>(progress_ - min_) / static_cast<double>(max_ - min_);
  const auto percent = static_cast<int32_t>(std::nearbyint(share * 100));
  const int fill = FillWidth();

  // Rectangles as (left, top, right, bottom) with right and bottom outside:
  // the frame around (1, 1, w, h), the bar in (2, 2, fill + 1, h - 2), the
  // rest in (fill + 2, 2, w - 2, h - 2).
  QPen frame(Qt::black);
  frame.setWidth(2);
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(1, 1, w - 2, h - 2));

  if (fill > 0) painter.drawImage(QRect(2, 2, fill - 1, h - 4), gradient_);
  // At 100 percent fill is w - 3, which would make this width -1.
  if (percent < 100) painter.fillRect(QRect(fill + 2, 2, w - 4 - fill, h - 4), backcolor_);

  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

}  // namespace vl
