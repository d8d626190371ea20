// The field and index definitions of an open table, as a table of the same
// structure is created from them: the fields with their declared sizes (and
// the record id as an ftAutoInc field when the table shows it), the indexes
// with their options, descending and case-insensitive fields.
// Thread use: under the table's data manager lock (the caller's session lock).
#pragma once

#include "platform/field_def.h"
#include "platform/index_def.h"

namespace vl {

class TQuorDataManager;

void ReadFieldDefs(const TQuorDataManager& manager, TFieldDefs& defs);
void ReadIndexDefs(TQuorDataManager& manager, TIndexDefs& defs);

}  // namespace vl
