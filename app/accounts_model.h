// TAccountsModel: the grid's model over a table. One column per field of
// the table, in field order; one row per visible record, read by position
// when the view paints it (never the whole table), without moving the
// table's cursor.
//
// The model holds no copies of records: Reset() tells the view that the
// table opened or closed, RowsChanged() that its rows changed (sort,
// filter, post, delete). A row that cannot
// be read (a damaged page) shows empty cells, and the first such failure
// is handed to OnReadError once, after the paint.
//
// Ownership: the table outlives the model.
// Thread use: the GUI thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <QAbstractTableModel>

namespace vl {

class TAppTable;

class TAccountsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TAccountsModel(TAppTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The columns changed (a table opened or closed).
  void Reset();
  // The rows changed (sort, filter, post, delete): the columns and their
  // layout stay.
  void RowsChanged();
  // No rows and no columns, whatever the table: the view lets go of the
  // table before it closes (the next Reset shows it again).
  void Clear();
  // The field name shown in a column (empty when none).
  std::string FieldNameAt(int column) const;
  // Reads of records since the last Reset (for the benchmarks and tests).
  long Reads() const { return reads_; }

  std::function<void(const std::string&)> OnReadError;
  // The base widths of hidden columns by logical column (a hidden section
  // has no size of its own in the view).
  std::map<int, int> HiddenWidths;

 private:
  TAppTable& table_;
  int columns_ = 0;
  int rows_ = 0;  // the row count the view was told
  mutable long reads_ = 0;
  mutable bool error_reported_ = false;
};

}  // namespace vl
