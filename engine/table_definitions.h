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

// With creation_sizes, a table created from the definitions gets the same
// field widths (wide strings count bytes); otherwise wide strings count
// characters, as the dataset's fields take them.
void ReadFieldDefs(const TQuorDataManager& manager, TFieldDefs& defs, bool creation_sizes = false);
void ReadIndexDefs(TQuorDataManager& manager, TIndexDefs& defs);

}  // namespace vl
