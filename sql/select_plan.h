// What the query component reads from the plan of the statement it opens
// on: the SQL WHERE filter of a single-table plan read in place, which the
// query applies itself.
#pragma once

#include <memory>

namespace vl {

class TQuorAO;
class TQuorWhereCondition;

// The plan's WHERE condition as a dataset filter when the plan is one table
// read in place (its rows are then the table's records that pass it); null
// otherwise.
std::unique_ptr<TQuorWhereCondition> MakeWhereCondition(TQuorAO& plan);

}  // namespace vl
