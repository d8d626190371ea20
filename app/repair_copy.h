// The copy of a user file that Repair File keeps beside it: the file as it
// was before the repair, which the user can go back to, and from which a
// cancelled repair puts the file back.
//
// Invariants:
//   1. A file under a copy's name ("<name> (before repair).<ext>") is a
//      complete copy: the bytes are written and synced under the temporary
//      name (file name + kRepairCopyTemporarySuffix) and get the copy's name
//      only then, in one rename that replaces nothing, and the folder is
//      synced after it.
//   2. The copy is of a store at rest: never of pages that a commit was
//      changing in place.
//   3. A temporary copy is what a cut left of one being made: the next
//      Repair File or open of that user file removes it.
//
// Names change through store/folder_sync.h, where tests watch them.
// Thread use: free functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace vl {

inline constexpr const char* kRepairCopyTemporarySuffix = ".repair-copy.tmp";

// A name for a copy of file_name beside it that no file has yet:
// "<name> (before repair).<ext>", then "... (before repair 2)" and on;
// empty when thousands are taken.
std::string RepairCopyName(const std::string& file_name);

// Free bytes that repairing a user file of file_size bytes takes beside it
// at its peak: the kept copy, and what the store's rebuild writes while
// the file itself is still there.
int64_t RepairRoomNeeded(int64_t file_size);

// Copies file_name to copy (a name no file has) as invariant 1 says. The
// copy is the file's last commit: a commit cut short (its journal valid
// beside the file) is rolled back in the file first, and when that cannot
// be done the store's error is raised (EStoreInUse, EStoreNeedsRecovery)
// with nothing copied. progress, when given, hears the percent copied and
// stops the copy with false (std::errc::operation_canceled). On failure
// nothing is left under either name, and the error says why.
std::error_code KeepRepairCopy(const std::string& file_name, const std::string& copy,
                               const std::function<bool(double percent)>& progress = {});

// Removes the temporary copy that a cut Repair File may have left beside
// file_name (invariant 3). Nothing when there is none or it cannot go.
void RemoveUnfinishedRepairCopy(const std::string& file_name);

// Puts copy back in place of file_name, with file_name's permission bits,
// in one rename (the copy's name is gone afterwards), and syncs the folder.
std::error_code RestoreRepairCopy(const std::string& copy, const std::string& file_name);

}  // namespace vl
