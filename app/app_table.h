// TAppTable: the data module's table component over the engine's dataset.
//
// Everything the data module asks of a table that the engine's own table
// component will take over (table exists, create table, index names,
// adding a lost index) is kept in the block marked "Table component
// operations" below, so that moving the data module onto that component
// touches this class only. Memo fields are read
// and written through the dataset's own BLOB streams.
//
// Reading a visible record by its position (ReadRow) does not move the
// cursor: the fields read the record in a temporary state, so the grid can
// paint any row while the details keep following the current record.
//
// Ownership: owns its table definitions; the
// database component named by DatabaseName must outlive the open table.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/quor_dataset.h"
#include "platform/field_def.h"
#include "platform/index_def.h"

namespace vl {

class TQuorDatabase;

class TAppTable : public TQuorDataset {
 public:
  explicit TAppTable(TComponent* owner = nullptr);
  ~TAppTable() override;

  // The definitions the table is created with (the component's own).
  TFieldDefs& TableFieldDefs() { return table_field_defs_; }
  TIndexDefs& IndexDefs() { return index_defs_; }
  // ---- Table component operations ----
  // The table's files exist in its database (which must be connected).
  bool Exists();
  // Creates the table from TableFieldDefs and IndexDefs (closed table).
  void CreateTable();
  // The names of the table's indexes in their order, the record-id index
  // first (the table must be open).
  std::vector<std::string> IndexNames();
  // Adds every index of IndexDefs that the open table lacks (an index file
  // lost to damage keeps only the record-id index); the names added.
  std::vector<std::string> AddMissingIndexes();
  // ---- end of table component operations ----

  // Runs read with the fields showing the visible record at position
  // (0-based), leaving the cursor and the current record alone.
  void ReadRow(int32_t position, const std::function<void()>& read);
  // The record id of the record at a visible position (0 when none).
  uint32_t RecordIdAt(int32_t position);
  // Moves the cursor to the record id; false when it is not visible.
  bool GotoRecordId(uint32_t record_id);


 private:
  TQuorDatabase& Database() const;

  TFieldDefs table_field_defs_;
  TIndexDefs index_defs_;
  std::vector<uint8_t> row_buffer_;
};

}  // namespace vl
