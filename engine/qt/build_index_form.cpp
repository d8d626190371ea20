/*
 * Lays out a fixed-size, non-modal window with a centred label above a gauge; the text and
 * progress are set later through its accessors.
 */
#include "engine/qt/build_index_form.h"

namespace vl {

TFormBuildIndex::TFormBuildIndex(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      lb_table_(new QLabel(this)),
      gauge_(new TQTGauge(this)) {
  setWindowTitle(QStringLiteral("Building indexes..."));
  setFixedSize(242, 76);
  QFont form_font(QStringLiteral("MS Sans Serif"));
  form_font.setPixelSize(10);
  setFont(form_font);
  setModal(false);

  lb_table_->setGeometry(46, 13, 163, 13);
  lb_table_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  gauge_->SetColor1(Qt::white);
  // Differs from the gauge's default yellow, so this call rebuilds the gradient.
  gauge_->SetColor2(Qt::blue);
  gauge_->setGeometry(46, 49, 162, 27);
}

}  // namespace vl
