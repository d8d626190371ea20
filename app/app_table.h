// TAppTable: the engine's table component with what the data module adds:
// the definitions its tables are created with, kept apart from the ones the
// open table reads from its file (a file of an older release must not shape
// the next new one), and reading a row without moving the cursor. Memo
// fields are read and written through the dataset's own BLOB streams.
//
// Reading a visible record by its position (ReadRow) does not move the
// cursor: the fields read the record in a temporary state, so the grid can
// paint any row while the details keep following the current record.
//
// Ownership: owns its table definitions; the database component named by
// DatabaseName must outlive the open table.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/quor_table.h"
#include "platform/field_def.h"
#include "platform/index_def.h"

namespace vl {

class TAppTable : public TQuorTable {
 public:
  explicit TAppTable(TComponent* owner = nullptr);
  ~TAppTable() override;

  // The definitions the table is created with.
  TFieldDefs& TableFieldDefs() { return table_field_defs_; }
  TIndexDefs& TableIndexDefs() { return index_defs_; }
  // Creates the table from TableFieldDefs and TableIndexDefs (closed
  // table).
  void CreateDefinedTable();
  // The names of the table's indexes in their order, the record-id index
  // first (the table must be open).
  std::vector<std::string> IndexNames();
  // Adds every index of TableIndexDefs that the open table lacks (an index file
  // lost to damage keeps only the record-id index); the names added.
  std::vector<std::string> AddMissingIndexes();

  // Runs read with the fields showing the visible record at position
  // (0-based), leaving the cursor and the current record alone.
  void ReadRow(int32_t position, const std::function<void()>& read);
  // The same for a physical record number (0 .. the table's record count
  // - 1), visible or not.
  void ReadRecord(int32_t rec_no, const std::function<void()>& read);
  // The record id of the record at a visible position (0 when none).
  uint32_t RecordIdAt(int32_t position);
  // Moves the cursor to the record id; false when it is not visible.
  bool GotoRecordId(uint32_t record_id);
  // The same for a record id read from physical record rec_no: found from
  // rec_no without a search of the ids while the record there still has
  // that id (records move only when one is deleted).
  bool GotoRecordId(uint32_t record_id, int32_t rec_no);
  // The stored image of the current record as the cursor holds it (no
  // search of the list), or nullptr when not browsing a record.
  const uint8_t* CurrentRecordImage() const;

 protected:
  // Opens the table and reads its BLOB directory at once (see the .cpp).
  void InternalOpen() override;

 private:
  TFieldDefs table_field_defs_;
  TIndexDefs index_defs_;
  std::vector<uint8_t> row_buffer_;
};

}  // namespace vl
