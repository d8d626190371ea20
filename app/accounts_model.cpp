/*
 * Feeds a Qt view from a table one cell at a time, keeping only the texts of the row read last.
 * data() asks IsCached whether that row still holds and otherwise has ReadIntoCache fill it, a
 * whole row first and a skipped memo later. The row and column counts are those the view was last
 * told, so they change only in Reset, Clear and RowsChanged, between Qt's begin and end calls.
 * Those three also forget the cached row.
 */
#include "app/accounts_model.h"

#include <QTimer>

#include "app/app_table.h"
#include "engine/data_manager.h"
#include "platform/field.h"
#include "platform/field_type.h"

namespace vl {

TAccountsModel::TAccountsModel(TAppTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int TAccountsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children: Qt expects 0 there for a flat table.
  return parent.isValid() ? 0 : rows_;
}

int TAccountsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

namespace {

// One line per cell: a memo shows its first line.
QString FirstLine(std::string text) {
  const size_t line_end = text.find_first_of("\r\n");
  if (line_end != std::string::npos) text.resize(line_end);
  return QString::fromStdString(text);
}

}  // namespace

QVariant TAccountsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !table_.Active() || reads_held_) return {};
  // The table can shrink before RowsChanged tells the view, so a row is checked against both the
  // told count and the live one.
  if (index.row() >= rows_ || index.row() >= table_.VisibleCount() ||
      index.column() >= table_.FieldCount())
    return {};
  const int row = index.row(), column = index.column();
  if (!IsCached(row) && !ReadIntoCache(row, -1)) return {};
  if (cached_.failed) return {};
  QString& text = cached_.texts[static_cast<size_t>(column)];
  // A null text marks a field not read yet, such as the memo of a column that was hidden at the
  // row's first read. It is fetched alone here.
  if (text.isNull() && !ReadIntoCache(row, column)) return {};
  return text;
}

bool TAccountsModel::IsCached(int row) const {
  if (cached_.row != row) return false;
  const TQuorDataManager* manager = table_.DataManager();
  // A change of the data, another manager or another field count makes the texts stale.
  if (cached_.manager != manager || cached_.change_counter != manager->ViewStamp() ||
      cached_.texts.size() != static_cast<size_t>(table_.FieldCount()))
    return false;
  // A row whose record could not be read stays failed until the data
  // changes; its record id may be unreadable too.
  if (cached_.failed) return true;
  try {
    // The same position can show another record, so the record id is compared too.
    return cached_.record_id == table_.RecordIdAt(row);
  } catch (const std::exception&) {
    return false;
  }
}

bool TAccountsModel::ReadIntoCache(int row, int column) const {
  const int fields = table_.FieldCount();
  try {
    if (column < 0) {
      TQuorDataManager* manager = table_.DataManager();
      cached_.row = row;
      cached_.manager = manager;
      cached_.change_counter = manager->ViewStamp();
      // Set before RecordIdAt, which may throw: the row then counts as cached and failed, and its
      // other cells come out empty without another read.
      cached_.failed = true;  // until read
      cached_.texts.assign(static_cast<size_t>(fields), QString());
      cached_.record_id = table_.RecordIdAt(row);
      cached_.failed = false;
    }
    ++reads_;
    table_.ReadRow(row, [&] {
      // A column of -1 covers 0 to fields - 1; a column of 5 runs the loop for 5 alone.
      for (int c = column < 0 ? 0 : column; c < (column < 0 ? fields : column + 1); ++c) {
        // Columns count from 0, field numbers from 1.
        TField* field = table_.FieldByNumber(c + 1);
        if (field == nullptr ||
            (column < 0 && field->IsBlob() && IsColumnHidden && IsColumnHidden(c)))
          continue;
        QString text = FirstLine(field->DisplayText());
        // An empty text is read too: not null, so it is not read again.
        cached_.texts[static_cast<size_t>(c)] = text.isNull() ? QString("") : std::move(text);
      }
    });
  } catch (const std::exception& e) {
    // A memo that cannot be read empties its own cell; a record that
    // cannot be read, its whole row.
    if (column < 0)
      cached_.failed = true;
    else
      cached_.texts[static_cast<size_t>(column)] = QString("");
    ReportReadError(e.what());
    return false;
  }
  return true;
}

void TAccountsModel::ReportReadError(const std::string& message) const {
  if (error_reported_) return;
  error_reported_ = true;
  // Reported after the paint: a message box inside a paint would paint
  // again beneath it.
  QTimer::singleShot(0, const_cast<TAccountsModel*>(this), [this, message] {
    // OnReadError is looked up when the timer fires, not when the read failed. The model is the
    // timer's context object, so destroying it first drops the call.
    if (OnReadError) OnReadError(message);
  });
}

QVariant TAccountsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !table_.Active()) return {};
  TField* field = table_.FieldByNumber(section + 1);
  return field == nullptr ? QVariant() : QString::fromStdString(field->DisplayLabel());
}

void TAccountsModel::Reset() {
  beginResetModel();
  columns_ = table_.Active() ? table_.FieldCount() : 0;
  rows_ = table_.Active() ? table_.VisibleCount() : 0;
  HiddenWidths.clear();
  reads_ = 0;
  Forget();
  error_reported_ = false;
  endResetModel();
}

void TAccountsModel::Clear() {
  beginResetModel();
  columns_ = 0;
  rows_ = 0;
  Forget();
  endResetModel();
}

// Only the counts are compared, so rows are added or removed at the end and then every cell is
// declared changed. The view is not told which record came or went.
void TAccountsModel::RowsChanged() {
  const int rows = table_.Active() ? table_.VisibleCount() : 0;
  if (rows > rows_) {
    // Qt's ranges include both ends: growing from 3 rows to 5 inserts 3 to 4.
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  error_reported_ = false;
  Forget();
  if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

std::string TAccountsModel::FieldNameAt(int column) const {
  if (!table_.Active()) return {};
  TField* field = table_.FieldByNumber(column + 1);
  return field == nullptr ? std::string() : field->FieldName();
}

}  // namespace vl
