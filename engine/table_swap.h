// The crash-safe replacement of a table by a rebuilt copy (restructure and
// repair). The copy is built and closed under TemporaryTableName(table)
// while the old table keeps its name; then CommitTableSwap puts it in place:
//
//   1. the swap marker "<table>.swap" is written and flushed, naming the
//      backup name and whether the backup stays;
//   2. the old table's files move to the backup name (.dat last);
//   3. the copy's files move to the table name (.dat last);
//   4. a backup that does not stay is deleted;
//   5. the marker is deleted.
//
// A cut anywhere leaves a state that RecoverTableSwap, run before the table
// (or its database) is used, turns into the old table whole (no marker: the
// copy was not finished, and its leftovers go) or the new table whole (a
// marker: the swap is finished forward). Which step was cut shows from the
// files alone: the copy's .dat is there until step 3 ends, and the table's
// own .dat is there until step 2 ends.
//
// Marker layout (little-endian):
//   0  4  signature "VLSW"
//   4  1  1 when the backup stays, else 0
//   5  2  length n of the backup name
//   7  n  the backup name (UTF-8)
//
// Thread use: under the session lock; the host is the table's database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/table_file_host.h"

namespace vl {

// The name a rebuilt copy of table is built under.
std::string TemporaryTableName(std::string_view table);
// The name of the swap marker of table.
std::string SwapMarkerName(std::string_view table);

// Whether any file of the table exists (.dat, .idx, .bif, .bdf).
bool AnyTableFileExists(TTableFileHost& host, uint8_t mode, std::string_view table);
// Deletes every file of the table that exists; raises when one stays.
void DeleteTableFiles(TTableFileHost& host, uint8_t mode, std::string_view table);

// Puts the finished copy (TemporaryTableName(table)) in the table's place,
// the old table moving to backup; the backup is deleted unless
// keep_backup. Raises when a step fails; what was done then is finished or
// undone by the next RecoverTableSwap.
void CommitTableSwap(TTableFileHost& host, uint8_t mode, std::string_view table,
                     std::string_view backup, bool keep_backup);

// Finishes a swap cut after its marker was written, or removes the
// leftovers of a copy that was never swapped in. Nothing to do: nothing
// happens.
void RecoverTableSwap(TTableFileHost& host, uint8_t mode, std::string_view table);

}  // namespace vl
