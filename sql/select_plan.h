// What the query component reads from the plan of the statement it opens
// on: the SQL WHERE filter of a single-table plan and the TOP range that is
// left for the query to apply.
#pragma once

#include <cstdint>
#include <memory>

namespace vl {

class TQuorAO;
class TQuorWhereCondition;

// The plan's WHERE condition as a dataset filter when the plan is one table
// read in place (its rows are then the table's records that pass it); null
// otherwise.
std::unique_ptr<TQuorWhereCondition> MakeWhereCondition(TQuorAO& plan);
// The TOP range the query applies to the result's rows; -1, -1 when the
// plan applied it already or has none.
void PlanTopRange(TQuorAO& plan, int32_t& top_start, int32_t& top_count);

}  // namespace vl
