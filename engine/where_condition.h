// TQuorWhereCondition: an SQL WHERE condition as the dataset sees it: a
// Boolean expression evaluated for one record at a time. The SQL engine
// hands its parsed expression over through this interface, so that the
// table engine does not depend on the SQL engine's classes; the dataset
// answers the expression's field reads (GetFieldValue) from the record under
// test.
//
// Ownership: the caller keeps the condition; it must outlive its use by the
// dataset (until SetWhereExpression(nullptr) or the dataset closes).
#pragma once

#include <cstdint>
#include <vector>

#include "base/tbl_value.h"

namespace vl {

class TQuorDataset;

class TQuorWhereCondition {
 public:
  virtual ~TQuorWhereCondition() = default;
  // The condition's value for the dataset's record under test, into result
  // (ftBoolean expected; null counts as False).
  virtual void Evaluate(TQuorDataset& dataset, TQTblValue& result) = 0;
  // The records that can pass, when the condition can tell them without
  // testing every record (through an index): physical record numbers,
  // each once; unless tested, the dataset evaluates the condition on each.
  // index_no: the table index whose order the records are in, or -1 for
  // any order. tested: the condition already holds for every record given,
  // which the dataset then takes untested. False: every record must be
  // tested.
  virtual bool CandidateRecords(TQuorDataset& /*dataset*/, std::vector<int32_t>& /*records*/,
                                int32_t& /*index_no*/, bool& tested) {
    tested = false;
    return false;
  }
};

}  // namespace vl
