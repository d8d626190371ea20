#include "lib/ui/dialog_width.h"

#include <algorithm>

#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

namespace vl {

int TitleWidth(const QWidget& window, const QString& title) {
  QFont font = window.font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  // The window's icon on the left and three buttons on the right, each
  // about a square of the title bar's height, and the bar's margins.
  const int bar = metrics.height() + 10;
  return metrics.horizontalAdvance(title) + 4 * bar + 24;
}

int LongestLineWidth(const QWidget& window, const QStringList& texts) {
  const QFontMetrics metrics(window.font());
  int widest = 0;
  for (const QString& text : texts) {
    QString plain = text;
    plain.replace("\r\n", "\n");
    for (const QString& line : plain.split('\n'))
      widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

void FitDialogWidth(QDialog& dialog) {
  if (dialog.windowTitle().isEmpty()) return;
  int need = TitleWidth(dialog, dialog.windowTitle());
  // A title longer than the screen is cut rather than push the dialog off it.
  if (const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen())
    need = std::min(need, screen->availableGeometry().width());
  if (dialog.minimumWidth() < need) dialog.setMinimumWidth(need);
}

void FitMessageBoxWidth(QMessageBox& box) {
  // The box's text column starts after its icon; margins on both sides.
  const QStyle* style = box.style();
  const int icon = box.iconPixmap().isNull() ? 0 : box.iconPixmap().deviceIndependentSize().width();
  const int margins = 2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin) +
                      style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + icon + 16;
  int text = LongestLineWidth(box, {box.text(), box.informativeText()}) + margins;
  if (const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen())
    text = std::min(text, screen->availableGeometry().width() * 3 / 4);
  const int need = std::max(TitleWidth(box, box.windowTitle()), text);
  if (box.minimumWidth() >= need) return;
  // A message box sizes itself to its text; a spacer across its grid holds
  // it open to the width asked for, and its labels then take the width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace vl
