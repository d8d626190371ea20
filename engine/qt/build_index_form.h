// TFormBuildIndex: the non-modal "Building indexes..." window: the table's
// name over a gauge. Shown while a table's indexes are built (see
// TQtEngineDialogs::ShowBuildIndexProgress).
//
// Ownership: a top-level QDialog; whoever creates it deletes it. It owns its
// label and gauge through Qt parenting.
// Thread use: the GUI thread.
#pragma once

#include <QDialog>
#include <QLabel>

#include "engine/qt/gauge.h"

namespace vl {

class TFormBuildIndex : public QDialog {
 public:
  explicit TFormBuildIndex(QWidget* parent = nullptr);

  QLabel* lbTable() const { return lb_table_; }
  TQTGauge* Gauge() const { return gauge_; }

 private:
  QLabel* lb_table_;
  TQTGauge* gauge_;
};

}  // namespace vl
