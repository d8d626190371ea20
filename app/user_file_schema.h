// The fields of a user file's tables checked against the program's own
// definitions of them (the ones a new file's tables are created from).
//
// A table's field headers carry no check of their own in the stored format,
// and a damaged one can still be a valid header: a text field whose type
// byte turned into raw bytes of the same width reads every value as its
// bytes and zero padding, with no error. So once a user file is open (and
// converted, when an older release wrote it) its tables' fields must be the
// program's, or the file is refused as damaged.
//
// What must agree, and what need not:
//   1. Every field the program defines is there, with its type and size,
//      and there is no other field: the program reads its fields by name
//      and takes their values by type.
//   2. Names compare without case, as the engine finds a field by name.
//   3. Order does not count: the program finds fields by name; their order
//      only orders the grid's columns.
//   4. Required flags do not count: a wrong one reads nothing wrong (a save
//      that leaves such a field empty is refused with the engine's message).
//   5. Indexes are not looked at here: the program adds the ones a table
//      lacks, and a damaged index file fails on its own.
//
// A file of an older release is checked before it is converted, against
// that release's definitions (app/data_module.cpp): a damaged header can
// look old, and the conversion would write the file before this check
// refused it.
//
// Repair File cannot mend such a table: it rebuilds each table from the
// field headers the file holds. The refusal says so.
//
// Thread use: the GUI thread (the tables are the data module's).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace vl {

class TAppTable;
class TFieldDefs;

// A table of the user file whose fields are not the program's. Its text
// names the table and each field that differs, and says what to do.
class ETableFieldsDamaged : public Exception {
 public:
  using Exception::Exception;
};

// Whose definitions a check compares with, as its message says it.
inline constexpr std::string_view kThisProgramWrites = "this program writes";
inline constexpr std::string_view kAnOlderReleaseWrote = "an older release of this program wrote";

// How stored (the fields the open table reads from its file) differs from
// defined (writer's definitions of them) as the header comment says: one
// sentence a difference, none when they agree.
std::vector<std::string> FieldDifferences(const TFieldDefs& stored, const TFieldDefs& defined,
                                          std::string_view writer);

// Raises ETableFieldsDamaged for the table table_name, saying differences
// (not empty) from writer's definitions.
[[noreturn]] void RaiseTableFieldsDamaged(const std::string& table_name,
                                          const std::vector<std::string>& differences,
                                          std::string_view writer);

// Raises ETableFieldsDamaged when stored differs from defined (the
// program's definitions); nothing otherwise.
void CheckTableFields(const std::string& table_name, const TFieldDefs& stored,
                      const TFieldDefs& defined);

// Opens look (a closed table of the user file's database) on the table
// named table_name read-only, so that closing it writes nothing, runs
// examine on it and closes it again. A table that cannot be opened read-only
// (an old table format) is looked at writable.
void LookAtTable(TAppTable& look, const std::string& table_name,
                 const std::function<void(TAppTable&)>& examine);

// CheckTableFields for the open user file: accounts (open) and lists
// (closed; looked at through look when it exists), each against its
// TableFieldDefs.
void CheckUserFileFields(TAppTable& accounts, TAppTable& lists, TAppTable& look);

}  // namespace vl
