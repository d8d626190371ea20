#include "app/accounts_model.h"

#include <QTimer>

#include "app/app_table.h"

namespace vl {

TAccountsModel::TAccountsModel(TAppTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int TAccountsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TAccountsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant TAccountsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !table_.Active()) return {};
  if (index.row() >= rows_ || index.row() >= table_.VisibleCount() ||
      index.column() >= table_.FieldCount())
    return {};
  std::string text;
  try {
    ++reads_;
    TField* field = table_.FieldByNumber(index.column() + 1);
    table_.ReadRow(index.row(), [&] { text = field->DisplayText(); });
  } catch (const std::exception& e) {
    if (!error_reported_) {
      error_reported_ = true;
      const std::string message = e.what();
      // Reported after the paint: a message box inside a paint would paint
      // again beneath it.
      QTimer::singleShot(0, const_cast<TAccountsModel*>(this), [this, message] {
        if (OnReadError) OnReadError(message);
      });
    }
    return {};
  }
  // One line per cell: a memo shows its first line.
  const size_t line_end = text.find_first_of("\r\n");
  if (line_end != std::string::npos) text.resize(line_end);
  return QString::fromStdString(text);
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
  error_reported_ = false;
  endResetModel();
}

void TAccountsModel::Clear() {
  beginResetModel();
  columns_ = 0;
  rows_ = 0;
  endResetModel();
}

void TAccountsModel::RowsChanged() {
  const int rows = table_.Active() ? table_.VisibleCount() : 0;
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  error_reported_ = false;
  if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

std::string TAccountsModel::FieldNameAt(int column) const {
  if (!table_.Active()) return {};
  TField* field = table_.FieldByNumber(column + 1);
  return field == nullptr ? std::string() : field->FieldName();
}

}  // namespace vl
