// TQuorExprDataset: the record an expression reads when it is evaluated
// against a dataset rather than against the plan operator it was bound to
// (the dataset's SQL WHERE filter evaluates its condition this way, once per
// record).
//
// The engine's dataset implements it; tests implement it over a row of their
// own.
//
// Ownership: borrowed for the length of one evaluation.
// Thread use: one evaluation at a time.
#pragma once

#include <cstdint>
#include <string>

#include "base/tbl_value.h"

namespace vl {

class TQuorExprDataset {
 public:
  virtual ~TQuorExprDataset() = default;

  // Reads field field_no (0-based) of the current record into value: a null
  // value of the field's type when the field is null; the data copied when
  // copy is set, else borrowed from the record buffer. A field number
  // outside the record raises the dataset's own error.
  virtual void GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) = 0;

  // Where the dataset's tables live, for expressions that open a table of
  // their own (LASTAUTOINC): its session, database, database file and
  // whether the database is in memory. A record that belongs to no
  // database gives false.
  struct TDatabaseInfo {
    std::string SessionName;
    std::string DatabaseName;
    std::string DatabaseFileName;
    bool InMemory = false;
  };
  virtual bool GetDatabaseInfo(TDatabaseInfo& /*info*/) const { return false; }
};

}  // namespace vl
