// The grid's delegate paints the pixels the styled item delegate paints:
// two views over the same rows, one with each, rendered and compared.
#include "app/grid_delegate.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace vl {
namespace {

// The rows cover cases in which text painting can differ: short text, empty cells, letters outside
// ASCII, and a text wider than its column. The model takes ownership of each item passed to
// setItem.
void Fill(QStandardItemModel& model) {
  const char* texts[][3] = {
      {"Web Site", "Bank", "a short one"},
      {"", "Ünïcødé ılık İstanbul Straße", "σοφος"},
      {"A text far too long to fit in its column, so it ends in an ellipsis", "x", ""},
      {"FTP Server", "mail", "********"},
  };
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      model.setItem(row, column, new QStandardItem(QString::fromUtf8(texts[row][column])));
}

// Both instances get the same rows, sizes and modes, so the delegate is the only difference
// between the two pictures. The model is declared before the view and so outlives it on
// destruction.
struct View {
  QStandardItemModel model;
  QTableView view;
  explicit View(bool ours) {
    Fill(model);
    view.setModel(&model);
    // setItemDelegate does not take ownership; the view given as parent deletes the delegate.
    if (ours) view.setItemDelegate(new TGridDelegate(&view));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setAlternatingRowColors(true);
    view.setWordWrap(false);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.resize(420, 160);
    view.setColumnWidth(0, 150);
    view.setColumnWidth(1, 120);
    view.setColumnWidth(2, 4);  // narrower than its margins
  }
};

TEST(GridDelegateTest, PaintsWhatTheStyledDelegatePaints) {
  View theirs(false), ours(true);
  const struct {
    const char* what;
    int current_row;
    bool enabled;
  } cases[] = {{"no selection", -1, true},
               {"a row selected and current", 1, true},
               {"the long row selected", 2, true},
               {"disabled", 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (View* v : {&theirs, &ours}) {
      v->view.setEnabled(c.enabled);
      // A row of -1 asks for no selection. The views are kept from case to case, so each case must
      // set both the enabled state and the selection itself.
      if (c.current_row >= 0)
        v->view.selectRow(c.current_row);
      else
        v->view.clearSelection();
    }
    // Twice: the second paint comes from the kept layouts.
    for (int pass = 0; pass < 2; ++pass) {
      // grab() renders the widget into a pixmap, so the views need not be shown on a screen.
      const QImage a = theirs.view.grab().toImage();
      const QImage b = ours.view.grab().toImage();
      // Different sizes end the test here, since a pixel comparison would then say nothing about
      // the delegate.
      ASSERT_EQ(a.size(), b.size());
      EXPECT_TRUE(a == b) << "pass " << pass;
    }
  }
}

}  // namespace
}  // namespace vl
