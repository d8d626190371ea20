/*
 * Draws the laid-out list on a printer. The printable area is measured in report pixels and handed
 * to TPrintLayout, and each resulting box is multiplied by the printer's resolution over 96 as it
 * is drawn. Page set-up is separate from painting, so painting follows whatever paper the printer
 * has at that moment.
 */
#include "app/print_painter.h"

#include <array>
#include <cmath>

#include <QFont>
#include <QFontDatabase>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace vl {
namespace {

constexpr double kReportDpi = 96;
constexpr double kMarginInches = 0.25;

QFont MakeFont(TPrintFont kind, double scale) {
  QFont font = kind == TPrintFont::Fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                         : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(kind == TPrintFont::Fixed ? QFont::Monospace : QFont::SansSerif);
  // Rounds to whole device pixels: 9 at 600 dpi is 9 * 6.25 = 56.25, so 56. The minimum of 1 is
  // needed because QFont does not accept a pixel size of zero or less.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(PrintFontPixels(kind) * scale))));
  font.setBold(kind == TPrintFont::Header);
  return font;
}

}  // namespace

void SetUpReportPrinter(QPrinter& printer) {
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageMargins(QMarginsF(kMarginInches, kMarginInches, kMarginInches, kMarginInches),
                         QPageLayout::Inch);
  // Puts the painter's origin at the corner of the printable area, where the layout's coordinates
  // start.
  printer.setFullPage(false);
}

QSizeF PrintableReportSize(const QPrinter& printer) {
  const QRectF inches = printer.pageLayout().paintRect(QPageLayout::Inch);
  return {inches.width() * kReportDpi, inches.height() * kReportDpi};
}

int PaintPasswordList(QPrinter& printer, const std::string& title,
                      const std::vector<TPrintRow>& rows) {
  const QSizeF area = PrintableReportSize(printer);
  const TPrintLayout layout(title, rows, area.width(), area.height());
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  // Device pixels per report pixel.
  const double scale = printer.resolution() / kReportDpi;
  // Kept in the order of the TPrintFont enumerators, because fonts is indexed by the enumerator's
  // value. A new kind must take the same place in both.
  constexpr TPrintFont kKinds[] = {TPrintFont::Title, TPrintFont::Header, TPrintFont::Text,
                                   TPrintFont::Fixed, TPrintFont::Footer};
  std::array<QFont, std::size(kKinds)> fonts;
  for (size_t i = 0; i < std::size(kKinds); ++i) fonts[i] = MakeFont(kKinds[i], scale);
  painter.setPen(Qt::black);
  for (int p = 0; p < layout.PageCount(); ++p) {
    if (p > 0) printer.newPage();
    TPrintFont current = TPrintFont::Text;
    painter.setFont(fonts[static_cast<size_t>(current)]);
    // The range is a direct member of the returned page, which keeps that temporary alive until
    // the loop ends.
    for (const TPrintItem& item : layout.Page(p).Items) {
      if (item.Text.empty()) continue;
      if (item.Font != current) {
        current = item.Font;
        painter.setFont(fonts[static_cast<size_t>(current)]);
      }
      // The layout has already narrowed X and Width for small paper, so this scale only converts
      // units.
      const QRectF box(item.X * scale, item.Y * scale, item.Width * scale, item.Height * scale);
      const int align = (item.Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
      painter.drawText(box, align | Qt::TextSingleLine, QString::fromStdString(item.Text));
    }
  }
  painter.end();
  return layout.PageCount();
}

}  // namespace vl
