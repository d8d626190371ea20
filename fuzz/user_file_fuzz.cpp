// A whole user file from untrusted bytes, with the rollback journal a crash
// may leave beside it, opened and read as the program opens it: the data
// module checks the file and connects with the password "fuzz" (which the
// seeds use), opens "Accounts" and "Lists" (rolling the journal back first
// when it is hot), and then everything the windows would read is read:
// every record and field of "Accounts" in the grid's order, the memos of
// every record in the order their blocks are stored (as Find reads them),
// every lookup list; then one record is added and one deleted, and the file
// is closed. No window is made: messages are answered without a screen.
//
// Input: 4 bytes, little-endian, give the length n of the user file; the
// next n bytes (fewer when the input ends first) are "input.vltlgr", and
// whatever follows is "input.vltlgr-journal" (none when nothing follows).
// An input shorter than 4 bytes is the user file alone.
//
// The engine's own exceptions are expected; anything else (or a sanitizer
// report) is a failure.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_table.h"
#include "app/data_module.h"
#include "app/field_text_reader.h"
#include "fuzz/engine_errors.h"
#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "fuzz/temp_folder.h"
#include "lib/string_list.h"
#include "lib/ui/message_dialogs.h"
#include "platform/exception.h"
#include "platform/field.h"

namespace {

constexpr char kPassword[] = "fuzz";
constexpr int kRecordCap = 2000;  // records read

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The program's folders (settings, documents) in a folder of their own,
// kept for the whole run; the user file and its journal go to the
// process's folder, emptied after each input.
void UseOwnHome() {
  static const vl::fuzz::TempFolder home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.File(".config").c_str(), 1);
  setenv("XDG_DATA_HOME", home.File(".local/share").c_str(), 1);
  const std::string runtime = home.File("run");
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Each memo's text, or its failure, which must be one of the engine's own.
class MemoVisitor : public vl::TFieldTextReader::TVisitor {
 public:
  bool Wanted(size_t) override { return true; }
  bool Text(size_t, std::string_view) override { return true; }
  bool Failed(size_t, std::exception_ptr error) override {
    try {
      std::rethrow_exception(error);
    } catch (const vl::EInternalError&) {
      throw;
    } catch (const vl::Exception&) {
    }
    return true;
  }
};

void ReadAccounts(vl::TAppTable& accounts) {
  int read = 0;
  for (accounts.First(); !accounts.Eof() && read < kRecordCap; accounts.Next(), ++read) {
    for (int i = 0; i < accounts.FieldCount(); ++i) accounts.Fields()[i].DisplayText();
  }
  const int32_t count = accounts.DataManager()->RecordCount();
  std::vector<int32_t> rec_nos(static_cast<size_t>(count < kRecordCap ? count : kRecordCap));
  std::iota(rec_nos.begin(), rec_nos.end(), 0);
  for (const char* memo : {"URL", "Notes"}) {
    if (accounts.FindField(memo) == nullptr) continue;
    vl::TFieldTextReader reader(accounts, memo);
    MemoVisitor visitor;
    reader.Texts(rec_nos, visitor);
  }
}

void ReadLookupLists(vl::TDM& dm) {
  if (!dm.LookupLists.Active()) return;
  std::vector<std::string> names;
  dm.LookupLists.GetListNames(names, true);
  for (const std::string& name : names) {
    vl::TBrxStringList lines;
    dm.LookupLists.LoadList(lines, name);
  }
}

void AddAndDelete(vl::TAppTable& accounts) {
  accounts.Append();
  accounts.FieldByName("Category").SetAsString("Fuzz");
  accounts.FieldByName("Account_Name").SetAsString("added");
  accounts.FieldByName("Notes").SetAsString("a note of the added record");
  accounts.Post();
  accounts.First();
  if (!accounts.Eof()) accounts.Delete();
}

void Exercise(const std::string& path) {
  vl::NextMessageAnswers answers;  // every message box: closed unanswered
  vl::TDM dm;
  if (!dm.OpenUserFile(path, kPassword, false, nullptr)) return;
  try {
    ReadAccounts(dm.Accounts);
    ReadLookupLists(dm);
    AddAndDelete(dm.Accounts);
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
    // The engine's own error: the file is damaged.
  }
  dm.CloseDatabase();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (UseOwnHome(), vl::InitCollation("en_US"), true);
  (void)once;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view file = input;
  std::string_view journal;
  if (size >= 4) {
    const size_t length = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8 |
                          static_cast<size_t>(data[2]) << 16 | static_cast<size_t>(data[3]) << 24;
    file = input.substr(4, length);
    journal = input.substr(4 + file.size());
  }
  const std::string path = vl::fuzz::Folder().File("input.vltlgr");
  Write(path, file);
  if (!journal.empty()) Write(path + "-journal", journal);
  vl::fuzz::ExpectingEngineErrors([&] { Exercise(path); });
  vl::ShutDownTableEngine();
  vl::fuzz::Folder().Empty();
  return 0;
}
