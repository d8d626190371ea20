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
struct TFieldHeader;

// The size a field definition declares for a stored field: the inverse of
// the stored width that creating a table gives it.
int32_t DeclaredSize(const TFieldHeader& header);

// A table created from the definitions gets the same field widths: each
// declared size is the inverse of the stored width that creating a table
// gives it (a wide string declares its stored width - 2, and the dataset's
// native buffer of Size + 1 UTF-16 units then holds the whole stored value).
void ReadFieldDefs(const TQuorDataManager& manager, TFieldDefs& defs);
void ReadIndexDefs(TQuorDataManager& manager, TIndexDefs& defs);

}  // namespace vl
