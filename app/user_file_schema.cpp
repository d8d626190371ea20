/*
 * Compares the fields a table's file holds with the defined ones and throws one message listing
 * the differences. CheckUserFileFields first checks the accounts table, which is already open,
 * then has LookAtTable open the lists table through a separate object just long enough to compare
 * it. FieldDifferences does the comparing, and RaiseTableFieldsDamaged builds the text.
 */
#include "app/user_file_schema.h"

#include "app/app_table.h"
#include "base/scope_exit.h"
#include "platform/field_def.h"
#include "platform/field_type.h"

namespace vl {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "String(30)", "Memo": the type, and the declared size where it has one.
std::string Described(const TFieldDef& def) {
  std::string text = FieldTypeName(def.DataType());
  if (def.Size() != 0) text += "(" + std::to_string(def.Size()) + ")";
  return text;
}

}  // namespace

std::vector<std::string> FieldDifferences(const TFieldDefs& stored, const TFieldDefs& defined,
                                          std::string_view writer) {
  const std::string by(writer);
  std::vector<std::string> differences;
  // The first pass goes through the definitions. A field stored as String(20) but defined as
  // String(30) gives one sentence naming both; a field that is absent is reported without
  // comparing further.
  for (int i = 0; i < defined.Count(); ++i) {
    const TFieldDef& want = defined[i];
    const TFieldDef* have = stored.FindDef(want.Name());
    if (have == nullptr) {
      differences.push_back("The field " + Quoted(want.Name()) + " is missing.");
    } else if (have->DataType() != want.DataType() || have->Size() != want.Size()) {
      differences.push_back("The field " + Quoted(want.Name()) + " is " + Described(*have) +
                            ", where " + by + " " + Described(want) + ".");
    }
  }
  // The second pass finds stored fields that have no definition. A field whose name changed is
  // therefore reported twice, once as missing and once as extra.
  for (int i = 0; i < stored.Count(); ++i) {
    if (defined.FindDef(stored[i].Name()) == nullptr)
      differences.push_back("The field " + Quoted(stored[i].Name()) + " is not one " + by + ".");
  }
  return differences;
}

void RaiseTableFieldsDamaged(const std::string& table_name,
                             const std::vector<std::string>& differences,
                             std::string_view writer) {
  std::string text =
      "The fields of its table " + Quoted(table_name) + " are not the ones " + std::string(writer) + ":";
  for (const std::string& difference : differences) text += "\r\n" + difference;
  throw ETableFieldsDamaged(text +
                            "\r\n\r\nRepair File cannot mend this: it keeps the fields a table "
                            "holds. Open a backup copy of the file instead.");
}

void CheckTableFields(const std::string& table_name, const TFieldDefs& stored,
                      const TFieldDefs& defined) {
  const std::vector<std::string> differences =
      FieldDifferences(stored, defined, kThisProgramWrites);
  if (!differences.empty()) RaiseTableFieldsDamaged(table_name, differences, kThisProgramWrites);
}

void LookAtTable(TAppTable& look, const std::string& table_name,
                 const std::function<void(TAppTable&)>& examine) {
  look.Close();
  look.SetTableName(table_name);
  // Set up before the flag is raised, so that look is writable again on each way out, exceptions
  // included. On the normal path it runs after Close.
  TScopeExit writable_again([&look] { look.SetReadOnly(false); });
  look.SetReadOnly(true);
  try {
    look.Open();
  } catch (const std::exception&) {
    look.SetReadOnly(false);
    // If this attempt fails too, its exception goes to the caller and examine is not run.
    look.Open();
  }
  try {
    examine(look);
  } catch (...) {
    try {
      look.Close();
    } catch (...) {
      // The failure of examine is the one to report.
    }
    // Rethrows the exception of examine with its type kept, such as ETableFieldsDamaged.
    throw;
  }
  look.Close();
}

void CheckUserFileFields(TAppTable& accounts, TAppTable& lists, TAppTable& look) {
  CheckTableFields(accounts.TableName(), accounts.FieldDefs(), accounts.TableFieldDefs());
  // A file without this table is accepted.
  if (!lists.Exists()) return;
  // The definitions come from lists, which is not opened here; the stored fields come from table,
  // which is look.
  LookAtTable(look, lists.TableName(), [&lists](TAppTable& table) {
    CheckTableFields(lists.TableName(), table.FieldDefs(), lists.TableFieldDefs());
  });
}

}  // namespace vl
