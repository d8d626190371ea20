// TQTGauge: the engine's gradient progress bar. A frame, a bar filled with a
// vertical gradient from Color1 (top) to Color2 (bottom) up to the progress,
// the rest in Backcolor, and a caption centred over it ("50/100" once a
// progress is set; "QTGauge" before).
//
// The gradient bitmap is made once at the gauge's default size (200 x 35)
// and again when a colour changes, and is stretched to the bar.
//
// Ownership: a QWidget owned by its Qt parent.
// Thread use: the GUI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace vl {

class TQTGauge : public QWidget {
 public:
  explicit TQTGauge(QWidget* parent = nullptr);

  QColor Backcolor() const { return backcolor_; }
  QColor Color1() const { return color1_; }
  QColor Color2() const { return color2_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Progress() const { return progress_; }
  QString Caption() const { return caption_; }
  bool Autocaption() const { return autocaption_; }
  const QImage& Gradient() const { return gradient_; }

  void SetBackcolor(QColor value);
  void SetColor1(QColor value);
  void SetColor2(QColor value);
  // Ignored when equal to Min or not below Max; raises Progress to it.
  void SetMin(int32_t value);
  // Ignored when equal to Max or not above Min; lowers Progress to it.
  void SetMax(int32_t value);
  // Ignored (unless forced) when equal to Progress or outside Min..Max;
  // sets the caption to "<progress>/<max>" and paints at once.
  void SetProgress(int32_t value, bool force = false);
  void SetCaption(const QString& value);
  void SetAutocaption(bool value);

  // The filled width of the bar for the current progress.
  int32_t FillWidth() const;

  // Fills image with 256 bands from c1 at the top to c2 at the bottom.
  static void MakeGradient(QColor c1, QColor c2, QImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintNow();

  QImage gradient_;
  QColor backcolor_ = Qt::white;
  QColor color1_ = Qt::white;
  QColor color2_ = Qt::yellow;
  int32_t progress_ = 1;
  int32_t max_ = 100;
  int32_t min_ = 1;
  bool autocaption_ = false;
  QString caption_ = QStringLiteral("QTGauge");
};

}  // namespace vl
