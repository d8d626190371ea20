// TAccountsModel: the grid's model over a table. One column per field of
// the table, in field order; one row per visible record, read by position
// when the view paints it (never the whole table), without moving the
// table's cursor.
//
// The model holds no copies of records beyond the texts of the row read
// last: a view paints a row cell by cell, so a row's record is read once
// for all its cells (the memo fields of hidden columns only when a cell of
// theirs is asked for). Reset() tells the view that the table opened or closed,
// RowsChanged() that its rows or their texts changed (sort, filter, post,
// delete, masks); either forgets the row read last, and so does any change
// of the table's data. A row that cannot be read (a damaged page) shows
// empty cells, and the first such failure is handed to OnReadError once,
// after the paint.
//
// Ownership: the table outlives the model.
// Thread use: the GUI thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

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
  // While held, cells read nothing and show empty: the table is in the
  // middle of a change that a read of a memo would write out early.
  void HoldReads(bool hold) { reads_held_ = hold; }
  // The field name shown in a column (empty when none).
  std::string FieldNameAt(int column) const;
  // Reads of records since the last Reset (for the benchmarks and tests).
  long Reads() const { return reads_; }

  std::function<void(const std::string&)> OnReadError;
  // Whether the view hides a column (none when not set): a row's first
  // read leaves out the memos of hidden columns.
  std::function<bool(int column)> IsColumnHidden;
  // The base widths of hidden columns by logical column (a hidden section
  // has no size of its own in the view).
  std::map<int, int> HiddenWidths;

 private:
  // The row read last: its position, the record and the table's change
  // counter it was read at, and by column its first line (null until read).
  struct CachedRow {
    int row = -1;
    uint32_t record_id = 0;
    int64_t change_counter = 0;
    const void* manager = nullptr;
    bool failed = false;
    std::vector<QString> texts;
  };
  // Reads the fields of row into the cache: every field but the memos of
  // hidden columns, or only the field of column (>= 0). False when the row cannot be read.
  bool ReadIntoCache(int row, int column) const;
  bool IsCached(int row) const;
  void Forget() const { cached_.row = -1; }
  void ReportReadError(const std::string& message) const;

  TAppTable& table_;
  int columns_ = 0;
  int rows_ = 0;  // the row count the view was told
  mutable long reads_ = 0;
  bool reads_held_ = false;
  mutable bool error_reported_ = false;
  mutable CachedRow cached_;
};

}  // namespace vl
