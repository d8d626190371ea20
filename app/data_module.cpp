#include "app/data_module.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <optional>

#include <QStandardPaths>

#include "app/app_globals.h"
#include "app/application_settings.h"
#include "app/program.h"
#include "app/repair_copy.h"
#include "app/user_file_schema.h"
#include "base/collation.h"
#include "base/scope_exit.h"
#include "crypto/secure_wipe.h"
#include "engine/command_scope.h"
#include "engine/data_manager.h"
#include "lib/file_name_text.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/file_routines.h"
#include "engine/database_manager.h"
#include "store/commit_group.h"
#include "store/disk_file.h"
#include "store/single_file_system.h"

namespace vl {

TDM* DM = nullptr;

namespace {

constexpr char kDatabaseAlias[] = "QDB";

// The fields of "Accounts" as the program shows them, in table order.
struct AccountField {
  const char* name;
  TFieldType type;
  int32_t size;
  const char* label;
  int width;  // 0: the field's own
  bool visible;
};
constexpr AccountField kAccountFields[] = {
    {"Category", ftString, 20, "Category", 100, true},
    {"Account_Type", ftString, 30, "Account Type", 100, true},
    {"Account_Name", ftString, 30, "Account Name", 150, true},
    {"Login_ID", ftString, 30, "Login ID", 150, true},
    {"Password", ftString, 30, "Password", 100, true},
    {"URL", ftMemo, 0, "URL", 150, true},
    {"Notes", ftMemo, 0, "Notes", 80, false},
    {"Date_Joined", ftDateTime, 0, "Date Joined", 80, true},
    {"Last_Edit_Date", ftDateTime, 0, "Last Edit Date", 80, true},
    {"RecNo", ftAutoInc, 0, "RecNo", 0, false},
};

struct AccountIndex {
  const char* name;
  const char* fields;
};
constexpr AccountIndex kAccountIndexes[] = {
    {"Account Name", "Account_Name"},
    {"Category", "Category;Account_Name"},
    {"Account Type", "Account_Type;Account_Name"},
};

// The filters compare whole values: "Web" must not also show "Web Site".
const TFilterOptions kAccountFilterOptions{foCaseInsensitive, foNoPartialCompare};

std::string Masked(const std::string& value) { return std::string(CharCount(value), '*'); }

std::string StandardFolder(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location).toStdString();
}

// What the file's first bytes say: a store ("TVSFSSGN") or the first part
// of a multi-part store ("TVMVHFSS").
bool HasStoreSignature(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  char signature[8] = {};
  if (!in.read(signature, sizeof signature)) return false;
  return std::memcmp(signature, "TVSFSSGN", 8) == 0 || std::memcmp(signature, "TVMVHFSS", 8) == 0;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The names that files of older releases carry, and what they became.
struct RenamedName {
  const char* old_name;
  const char* name;
};
constexpr RenamedName kOldAccountFields[] = {
    {"Account Name", "Account_Name"}, {"Login ID", "Login_ID"},
    {"Date Joined", "Date_Joined"},   {"Last Edit Date", "Last_Edit_Date"},
    {"Account Type", "Account_Type"}, {"Location", "URL"},
};
// The list records named after the fields they fill.
constexpr RenamedName kOldListNames[] = {{"Account Type", "Account_Type"}, {"Login ID", "Login_ID"}};

struct RenamedIndex {
  const char* old_name;
  const char* name;
  const char* fields;  // also its case-insensitive fields
};
constexpr RenamedIndex kOldAccountIndexes[] = {
    {"By Account Name", "Account Name", "Account_Name"},
    {"By Account Type", "Account Type", "Account_Type;Account_Name"},
    {"By Category", "Category", "Category;Account_Name"},
};

void RenameFieldDef(TFieldDefs& fields, const RenamedName& rename) {
  if (TFieldDef* def = fields.FindDef(rename.old_name)) def->SetName(rename.name);
}

void RenameIndexDef(TIndexDefs& indexes, const RenamedIndex& rename) {
  TIndexDef* def = indexes.FindDef(rename.old_name);
  if (def == nullptr) return;
  def->SetName(rename.name);
  def->SetFields(rename.fields);
  def->SetCaseInsFields(rename.fields);
  def->SetOptions({ixCaseInsensitive});
}

constexpr RenamedIndex kOldListIndex = {"By List Name", "List_Name", "List_Name"};

// "Accounts" as an older release wrote it: the program's fields (defined)
// under their old names, with the record id "RecNo" when with_rec_no (the
// conversion adds it where it is missing).
void OlderReleaseAccountFields(const TFieldDefs& defined, bool with_rec_no, TFieldDefs& older) {
  older.Clear();
  for (int i = 0; i < defined.Count(); ++i) {
    const TFieldDef& def = defined[i];
    std::string name = def.Name();
    if (name == "RecNo" && !with_rec_no) continue;
    for (const RenamedName& rename : kOldAccountFields)
      if (name == rename.name) name = rename.old_name;
    older.Add(name, def.DataType(), def.Size(), def.Required());
  }
}

// Before a conversion writes anything, stored ("Accounts" as the file holds
// it, to be converted) must be an older release's: a damaged header of a
// current file can look old (the record id's name or mode, a field's name),
// and converting it would write the file before the field check refused it.
// The refusal says how the fields differ from the definitions they are
// closer to, the older release's or the program's own.
void CheckOlderReleaseAccounts(const TFieldDefs& stored, const TFieldDefs& defined) {
  TFieldDefs older;
  OlderReleaseAccountFields(defined, stored.IndexOf("RecNo") >= 0, older);
  const std::vector<std::string> as_older = FieldDifferences(stored, older, kAnOlderReleaseWrote);
  if (as_older.empty()) return;
  const std::vector<std::string> as_current =
      FieldDifferences(stored, defined, kThisProgramWrites);
  if (!as_current.empty() && as_current.size() < as_older.size())
    RaiseTableFieldsDamaged("Accounts", as_current, kThisProgramWrites);
  RaiseTableFieldsDamaged("Accounts", as_older, kAnOlderReleaseWrote);
}

}  // namespace

TDM::TDM() {
  DM = this;
  QuorDatabase1.OnProgress = nullptr;
  QuorDatabase1.Close();
  QuorDatabase1.SetDatabaseName(kDatabaseAlias);
  QuorDatabase1.SetDatabaseFileName("");
  DefineAccounts();
  DefineLookupLists();
  shFieldLookupListNames.Add("Login_ID=Login_ID");
  shFieldLookupListNames.Add("Account_Type=Account_Type");
  shFieldLookupListNames.Add("Category=Category");
  StoreFieldDisplayWidths();

  DefineApplicationSettings(AppSettings.AppSettingDefs());
  vl::SettingsFolder = ForceAppFolderPath(
      StandardFolder(QStandardPaths::GenericConfigLocation), kCompanyFolder, kProductFolder);
  if (vl::SettingsFolder.empty()) {
    SettingsFileName.clear();
    GridSettingsFileName.clear();
    FormSettingsFileName.clear();
    StartupWarning =
        "The settings folder could not be created. The program runs on its default settings "
        "and will not remember them.";
  } else {
    SettingsFileName = vl::SettingsFolder + kSettingsFileName;
    GridSettingsFileName = vl::SettingsFolder + kGridSettingsFileName;
    FormSettingsFileName = vl::SettingsFolder + kFormSettingsFileName;
    AppSettings.SetFileName(SettingsFileName);
    try {
      AppSettings.Load();
    } catch (const Exception& e) {
      StartupWarning = e.Message();
    }
    try {
      GridIni = std::make_unique<TIniPlus>(GridSettingsFileName);
    } catch (const Exception& e) {
      StartupWarning = e.Message();
    }
  }
  UserFilesFolder = ForceAppFolderPath(StandardFolder(QStandardPaths::DocumentsLocation),
                                       kCompanyFolder, kProductFolder);
  if (UserFilesFolder.empty() && StartupWarning.empty())
    StartupWarning = "The folder of the user files could not be created. New File will ask "
                     "for a folder.";
  LastFolder = UserFilesFolder;
  CurrentFile.clear();
}

TDM::~TDM() {
  try {
    CloseDatabase();
  } catch (...) {
    // Closing flushes; a failure here has no one left to tell.
  }
  if (DM == this) DM = nullptr;
}

void TDM::DefineAccounts() {
  for (TAppTable* table : {&Accounts, &SearchTable}) {
    table->SetName(table == &Accounts ? "Accounts" : "SearchTable");
    table->SetDatabaseName(kDatabaseAlias);
    table->SetTableName("Accounts");
    table->SetFilterOptions(kAccountFilterOptions);
    for (const AccountField& f : kAccountFields)
      table->TableFieldDefs().Add(f.name, f.type, f.size, false);
    for (const AccountIndex& index : kAccountIndexes) {
      TIndexDef& def = table->TableIndexDefs().Add(index.name, index.fields, {ixCaseInsensitive});
      def.SetCaseInsFields(index.fields);
    }
  }
  RestructTable.SetName("RestructTable");
  RestructTable.SetDatabaseName(kDatabaseAlias);
  Accounts.AfterOpen = [this](TDataSet&) { AccountsAfterOpen(); };
  Accounts.AfterScroll = [this](TDataSet&) {
    if (OnAccountsScroll) OnAccountsScroll();
  };
}

void TDM::AccountsAfterOpen() {
  for (const AccountField& f : kAccountFields) {
    TField* field = Accounts.FindField(f.name);
    if (field == nullptr) continue;
    field->SetDisplayLabel(f.label);
    if (f.width > 0) field->SetDisplayWidth(f.width);
    field->SetVisible(f.visible);
  }
  if (TField* login = Accounts.FindField("Login_ID")) {
    login->OnGetText = [this](TField& field, std::string& text, bool display) {
      text = field.AsString();
      if (display && MaskLoginIDOn) text = Masked(text);
    };
  }
  if (TField* password = Accounts.FindField("Password")) {
    password->OnGetText = [this](TField& field, std::string& text, bool display) {
      text = field.AsString();
      if (display && MaskPasswordOn) text = Masked(text);
    };
  }
}

void TDM::DefineLookupLists() {
  LookupLists.SetName("LookupLists");
  LookupLists.SetDatabaseName(kDatabaseAlias);
  LookupLists.SetTableName("Lists");
  LookupLists.TableFieldDefs().Add("List_Name", ftString, 25, false);
  LookupLists.TableFieldDefs().Add("List", ftMemo, 0, false);
  TIndexDef& def = LookupLists.TableIndexDefs().Add("List_Name", "List_Name", {ixCaseInsensitive});
  def.SetCaseInsFields("List_Name");
  LookupLists.SetFilterOptions(kAccountFilterOptions);
  TBrxLookupListDefs& defs = LookupLists.LookupListDefs();
  TBrxLookupListDef type;
  type.ListName = "Account_Type";
  type.ListDisplayName = "Account Type";
  type.DefaultList = {"FTP Server", "Message Server", "Online Store", "Web Site"};
  type.HasDefaultList = true;
  type.MaxLength = 30;
  defs.Add(type);
  TBrxLookupListDef category;
  category.ListName = "Category";
  category.ListDisplayName = "Category";
  category.DefaultList = {"Default", "Games", "News"};
  category.HasDefaultList = true;
  category.MaxLength = 30;
  defs.Add(category);
  TBrxLookupListDef login;
  login.ListName = "Login_ID";
  login.ListDisplayName = "Login I.D.";
  defs.Add(login);
  TBrxLookupListDef defaults;
  defaults.ListName = "New_Record_Defaults";
  defaults.ListDisplayName = "New_Record_Defaults";
  defaults.IsNameValueList = true;
  defaults.Hidden = true;
  defs.Add(defaults);
}

void TDM::StoreFieldDisplayWidths() {
  shFieldDisplayWidths.Clear();
  for (const AccountField& f : kAccountFields)
    shFieldDisplayWidths.Add(std::string(f.name) + "=" + std::to_string(f.width > 0 ? f.width : 10));
}

std::string TDM::GetFileFilter() {
  return std::string(kAppTitle) + " (*." + kUserFileExt + ")|*." + kUserFileExt +
         "|All files (*.*)|*.*";
}

void TDM::SyncCursor(TAppTable& source, TAppTable& target) {
  target.GotoRecordId(source.GetCurrentRecordId());
}

bool TDM::CanSaveSettings() const { return !vl::SettingsFolder.empty(); }

void TDM::SaveSettings() {
  if (CanSaveSettings()) AppSettings.Save();
}

std::string TDM::Setting(std::string_view name) const {
  const TBrxAppSettingDef* def = AppSettings.FindDef(name);
  return def == nullptr ? std::string() : def->AsString();
}

bool TDM::BoolSetting(std::string_view name) const {
  const TBrxAppSettingDef* def = AppSettings.FindDef(name);
  return def != nullptr && def->AsBoolean();
}

void TDM::SetSetting(std::string_view name, std::string_view value) {
  AppSettings.SetString(name, value);
}

void TDM::CloseDatabase() {
  // Everything closes, also after a close whose final write failed; the
  // first failure is raised at the end.
  std::exception_ptr failure;
  for (TDataSet* dataset : std::initializer_list<TDataSet*>{&RestructTable, &LookupLists,
                                                            &SearchTable, &Accounts}) {
    try {
      dataset->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  try {
    QuorDatabase1.Close();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

OpenDatabaseResult TDM::OpenDatabaseFile(const std::string& file_name, const std::string& password,
                                         bool create, std::string& detail) {
  CloseDatabase();
  QuorDatabase1.SetReadOnly(false);
  QuorDatabase1.SetDatabaseFileName(file_name);
  QuorDatabase1.SetPassword(password);
  struct stat st;
  bool created = false;
  if (::stat(file_name.c_str(), &st) != 0) {
    if (!create) return odrMissing;
    try {
      QuorDatabase1.CreateDatabase();
    } catch (const Exception& e) {
      detail = e.Message();
      return odrNotCreated;
    }
    created = true;
  } else {
    if (!S_ISREG(st.st_mode)) return odrNotUserFile;
    // A disk that can only be read is no lack of permission: the file is
    // still looked at, so that its message can say what it needs.
    const int access_error = ::access(file_name.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
    if (access_error != 0 && access_error != EROFS) return odrNoPermission;
    if (access_error == 0 && IsFileInUse(file_name)) return odrFileInUse;
    if (!HasStoreSignature(file_name)) return odrNotUserFile;
    try {
      if (!CheckSingleFilePassword(file_name, password)) return odrWrongPassword;
    } catch (const std::exception& e) {
      detail = e.what();
      return odrDamaged;
    }
    if (access_error == EROFS) return odrReadOnlyDisk;
  }
  try {
    QuorDatabase1.Open();
  } catch (const std::exception& e) {
    detail = e.what();
    QuorDatabase1.Close();
    return created ? odrNotCreated : odrDamaged;
  }
  return created ? odrCreated : odrOpened;
}

void TDM::OpenOrCreateTable(TAppTable& table) {
  if (!table.Exists()) table.CreateDefinedTable();
  table.Open();
}

bool TDM::AccountsNeedUpgrade(const TFieldDefs& fields) {
  return fields.IndexOf("Account Name") >= 0 || fields.IndexOf("RecNo") < 0;
}

bool TDM::ListsNeedUpgrade(const TFieldDefs& fields, const TIndexDefs& indexes) {
  return fields.IndexOf("List Name") >= 0 || fields.IndexOf("GridCols") >= 0 ||
         indexes.IndexOf(kOldListIndex.old_name) >= 0;
}

bool TDM::UpgradeNeeded() {
  if (Accounts.Active() && AccountsNeedUpgrade(Accounts.FieldDefs())) return true;
  // An upgrade cut short after "Accounts" was done leaves "Lists" with its
  // old names, and the lookup lists would not open: such a file gets the
  // rest of the upgrade at its next open.
  if (!LookupLists.Exists()) return false;
  // Only a look at its definitions: closing it writes nothing (after a
  // failed save the disk may still be full).
  bool old = false;
  LookAtTable(RestructTable, "Lists", [&old](TAppTable& lists) {
    old = ListsNeedUpgrade(lists.FieldDefs(), lists.RestructureIndexDefs());
  });
  return old;
}

void TDM::UpgradeFileStructure() {
  struct CloseRestructTable {
    TAppTable& table;
    ~CloseRestructTable() {
      try {
        table.Close();
      } catch (...) {
        // The failure that brought us here is the one to report.
      }
    }
  } close_at_end{RestructTable};

  RestructTable.Close();
  RestructTable.SetTableName("Accounts");
  RestructTable.Open();
  const bool accounts_old = AccountsNeedUpgrade(RestructTable.FieldDefs());
  if (accounts_old) CheckOlderReleaseAccounts(RestructTable.FieldDefs(), Accounts.TableFieldDefs());
  bool lists_old = false;
  if (!accounts_old) {
    RestructTable.Close();
    if (LookupLists.Exists()) {
      RestructTable.SetTableName("Lists");
      RestructTable.Open();
      lists_old = ListsNeedUpgrade(RestructTable.FieldDefs(), RestructTable.RestructureIndexDefs());
    }
    RestructTable.Close();
    if (!lists_old) return;
  } else {
    TFieldDefs& fields = RestructTable.RestructureFieldDefs();
    for (const RenamedName& rename : kOldAccountFields) RenameFieldDef(fields, rename);
    if (fields.IndexOf("RecNo") < 0) fields.Add("RecNo", ftAutoInc, 0, false);
    for (const RenamedIndex& rename : kOldAccountIndexes)
      RenameIndexDef(RestructTable.RestructureIndexDefs(), rename);
    RestructTable.Close();
    RestructTable.RestructureAsIs();
    RestructTable.Open();
    RestructTable.Close();
    if (!LookupLists.Exists()) return;
  }

  RestructTable.SetTableName("Lists");
  RestructTable.Open();
  RenameFieldDef(RestructTable.RestructureFieldDefs(), {"List Name", "List_Name"});
  if (const int grid_cols = RestructTable.RestructureFieldDefs().IndexOf("GridCols");
      grid_cols >= 0)
    RestructTable.RestructureFieldDefs().Delete(grid_cols);
  RenameIndexDef(RestructTable.RestructureIndexDefs(), kOldListIndex);
  RestructTable.Close();
  RestructTable.RestructureAsIs();
  RestructTable.Open();

  for (const RenamedName& rename : kOldListNames) {
    if (!RestructTable.Locate("List_Name", Variant(std::string(rename.old_name)),
                              TLocateOptions{loCaseInsensitive}))
      continue;
    RestructTable.Edit();
    RestructTable.FieldByName("List_Name").SetAsString(rename.name);
    RestructTable.Post();
  }
}

std::string FileFailureMessage(const std::string& heading, const std::string& file_name,
                               const std::string& cause, const std::string& outcome) {
  std::string text = heading.empty()
                         ? "The last change could not be saved to the file " + Quoted(file_name) + "."
                         : heading + "\r\n\r\nFile: " + Quoted(file_name);
  if (!cause.empty()) text += "\r\n\r\n" + cause;
  if (!outcome.empty()) text += "\r\n\r\n" + outcome;
  return text;
}

std::string FailureCause(const std::string& detail) {
  const int error = LastDiskError();
  return error != 0 ? WriteFailureCause(error, detail) : detail;
}

namespace {

// The engine's text of a failed write as the detail of its message: none
// for a store that refuses every call after an earlier failure (its text
// says nothing of the cause, and is no words for a user).
std::string WriteFailureDetail(const std::exception& e) {
  return dynamic_cast<const EStoreNeedsReopen*>(&e) != nullptr ? std::string() : e.what();
}

}  // namespace

std::string NotSavedMessage(const std::string& file_name, int error, const std::string& detail,
                            const std::string& retry, bool reopened) {
  std::string outcome = "Everything saved before it is kept. ";
  if (reopened) {
    outcome += retry.empty() ? "The change was lost; make it again once the cause is mended."
                             : "Free some space (or mend the cause) and " + retry + ".";
  } else if (retry.empty()) {
    // Undoing the half-written change needs the disk too: the next open does it.
    outcome += std::string("The change was lost. ") + kClosedAfterFailure;
  } else {
    outcome += kClosedAfterFailure;
    // A dialog that kept the change is still open to save it again.
    if (retry != kSaveAgain) outcome += " Then " + retry + ".";
  }
  return FileFailureMessage({}, file_name, WriteFailureCause(error, detail), outcome);
}

std::string TDM::CloseUserFile() {
  const std::string file_name = QuorDatabase1.DatabaseFileName();
  ClearLastDiskError();
  try {
    CloseDatabase();
  } catch (const std::exception& e) {
    // Closed all the same; what the close could not write (the index file,
    // rebuilt at the next open) is not in the file, whose last commit,
    // every command's, stays.
    return FileFailureMessage("The file could not be written as it was closed.", file_name,
                              WriteFailureCause(LastDiskError(), WriteFailureDetail(e)),
                              std::string("Everything saved before is kept. ") +
                                  kClosedAfterFailure);
  }
  return {};
}

void RunUserFileChange(TQuorDatabase& database, const std::function<void()>& change,
                       const std::string& retry) {
  ClearLastDiskError();
  bool committing = false;
  try {
    // The change is one command: nothing of it is committed before its end.
    TCommandScope command;
    if (change) change();
    committing = true;
    command.Commit();
    database.CommitChanges();
  } catch (const EUserFileNotSaved&) {
    throw;  // said by a change inside this one, the file already put back
  } catch (const std::exception& e) {
    const int error = LastDiskError();
    if (!committing && error == 0 && dynamic_cast<const EStoreNeedsReopen*>(&e) == nullptr) throw;
    const std::string file_name = database.DatabaseFileName();
    const bool reopened =
        DM == nullptr || &DM->QuorDatabase1 != &database || DM->ReloadUserFile();
    throw EUserFileNotSaved(
        NotSavedMessage(file_name, error, WriteFailureDetail(e), retry, reopened));
  }
  if (DM != nullptr && &DM->QuorDatabase1 == &database) {
    // A user change written: the idle flush may try again.
    DM->idle_flush_failed_ = false;
    DM->ReopenIfCommitUnsynced();
  }
}

void TDM::ReopenIfCommitUnsynced() {
  if (!Connected() || QuorDatabase1.Manager() == nullptr) return;
  TAbstractPlainFileSystem* store = QuorDatabase1.Manager()->GetFileSystem(kFileStoreDisk);
  if (store != nullptr && store->NeedsReopen()) ReloadUserFile();
}

bool RunUserFileCommand(QWidget* owner, TQuorDatabase& database,
                        const std::function<void()>& change, const std::string& retry) {
  try {
    RunUserFileChange(database, change, retry);
    return true;
  } catch (const EUserFileNotSaved& e) {
    ShowAppMessage(owner, e.what(), aikError);
    return false;
  }
}

std::string UnhandledFailureText(const std::exception& e) {
  if (dynamic_cast<const EUserFileNotSaved*>(&e) != nullptr || DM == nullptr || !DM->Connected())
    return e.what();
  const int error = LastDiskError();
  ClearLastDiskError();
  if (error == 0 && dynamic_cast<const EStoreNeedsReopen*>(&e) == nullptr) return e.what();
  const std::string file_name = DM->QuorDatabase1.DatabaseFileName();
  const bool reopened = DM->ReloadUserFile();
  return NotSavedMessage(file_name, error, WriteFailureDetail(e), {}, reopened);
}

void TDM::FlushWhenIdle() {
  if (idle_flush_failed_) return;
  // The timer also fires inside a command that pumps events (a progress
  // dialog): a flush that writes nothing keeps that command's cause.
  const int earlier_error = LastDiskError();
  ClearLastDiskError();
  try {
    FlushDueTables();
    if (LastDiskError() == 0) NoteDiskError(earlier_error);
  } catch (const std::exception& e) {
    idle_flush_failed_ = true;
    const int error = LastDiskError();
    const std::string file_name = QuorDatabase1.DatabaseFileName();
    const bool reopened = !Connected() || ReloadUserFile();
    ShowAppMessage(nullptr, NotSavedMessage(file_name, error, WriteFailureDetail(e), {}, reopened),
                   aikError);
  }
}

bool TDM::ReloadUserFile() {
  if (!Connected()) return false;
  const std::string file_name = QuorDatabase1.DatabaseFileName();
  std::string password = QuorDatabase1.Password();
  DiscardDataManagerChanges(*QuorDatabase1.Manager());
  try {
    CloseDatabase();
  } catch (...) {
  }
  const bool reopened = ReopenAfterFailure(file_name, password);
  SecureWipe(password);
  if (!reopened && OnFileClosed) OnFileClosed();
  return reopened;
}

bool TDM::ReopenAfterFailure(const std::string& file_name, const std::string& password) {
  // A file that cannot be opened now (its half-written change cannot be
  // undone while the disk refuses writes) is said by the caller's one
  // message; the next open undoes the change.
  say_open_failures_ = false;
  TScopeExit say_again([this] { say_open_failures_ = true; });
  return OpenUserFile(file_name, password, false, nullptr);
}

bool TDM::OpenUserFile(const std::string& file_name, const std::string& password, bool create,
                       QWidget* owner) {
  std::string detail;
  create_failure_.clear();
  ClearLastDiskError();
  // What a Repair File cut short left of its copy of this file.
  RemoveUnfinishedRepairCopy(file_name);
  last_result_ = OpenDatabaseFile(file_name, password, create, detail);
  if (last_result_ == odrNotCreated) {
    AbandonCreatedFile(file_name, detail);
    return false;
  }
  if (last_result_ == odrReadOnlyDisk && OlderReleaseOnReadOnlyDisk()) {
    last_result_ = odrOldFormat;
    detail = "The file " + Quoted(file_name) +
             " was written by an older release of the program and must be converted before it "
             "opens, but it is on a disk that can only be read, not written.\r\n\r\n"
             "Copy the file to a disk that can be written, and open it there to convert it.";
  }
  if (last_result_ != odrOpened && last_result_ != odrCreated) {
    ShowOpenFailure(last_result_, file_name, detail, owner);
    return false;
  }
  // A new file is whole or not there: nothing of it is damaged, and a
  // failure to write it is said once, by the caller.
  const bool created = last_result_ == odrCreated;
  LookupListsError.clear();
  // A new file's tables, indexes and default lists reach the disk in one
  // commit: a crash on the way leaves the empty store, which the next open
  // completes, never a file with half a table.
  std::optional<TCommitGroup> creation;
  if (last_result_ == odrCreated && QuorDatabase1.Manager() != nullptr) {
    creation.emplace(QuorDatabase1.Manager()->GetFileSystem(0));
  }
  bool lists_existed = false;
  // Opened at once on the saved sort order, so the visible list is built
  // once; a table that lacks that index (a damaged index file keeps only
  // the record-id index) opens on its first one and gets its sort orders
  // back.
  auto open_accounts = [this, created] {
    Accounts.SetIndexName(Setting("SortOrder"));
    try {
      OpenOrCreateTable(Accounts);
    } catch (const std::exception&) {
      if (created) throw;
      Accounts.SetIndexName("");
      OpenOrCreateTable(Accounts);
    }
  };
  try {
    open_accounts();
    // The test reads the open table: a current file is not opened twice.
    if (last_result_ == odrOpened && UpgradeNeeded()) {
      Accounts.Close();
      ClearLastDiskError();
      try {
        UpgradeFileStructure();
      } catch (const ETableFieldsDamaged&) {
        throw;  // refused before anything was written: a damaged file
      } catch (const std::exception& e) {
        // The conversion writes the file: a refused write is said by its
        // cause, in the words a failed save uses.
        throw EOldFileFormat(std::string("This file was written by an older release of the "
                                         "program and could not be converted.\r\n\r\n") +
                             WriteFailureCause(LastDiskError(), e.what()));
      }
      open_accounts();
    }
    // Before anything is written to it: a damaged field header reads as
    // data, with no error of the engine's.
    CheckUserFileFields(Accounts, LookupLists, RestructTable);
    lists_existed = LookupLists.Exists();
    Accounts.AddMissingIndexes();
  } catch (const EOldFileFormat& e) {
    creation.reset();
    CloseUnopenedFile();
    last_result_ = odrOldFormat;
    ShowOpenFailure(last_result_, file_name, e.Message(), owner);
    return false;
  } catch (const std::exception& e) {
    creation.reset();
    if (created) {
      AbandonCreatedFile(file_name, e.what());
      return false;
    }
    CloseUnopenedFile();
    last_result_ = odrDamaged;
    ShowOpenFailure(last_result_, file_name, e.what(), owner,
                    dynamic_cast<const ETableFieldsDamaged*>(&e) == nullptr);
    return false;
  }
  try {
    OpenOrCreateTable(LookupLists);
    if (!lists_existed) LookupLists.RestoreAllDefaultLists();
    LookupLists.EnsureAllLists();
    // Written now, so that a disk that cannot take a new file says so here
    // and not at the first idle flush.
    if (created) {
      for (TAppTable* table : {&Accounts, static_cast<TAppTable*>(&LookupLists)})
        table->DataManager()->FlushBuffers();
    }
  } catch (const std::exception& e) {
    if (created) {
      creation.reset();
      AbandonCreatedFile(file_name, e.what());
      return false;
    }
    LookupListsError = e.what();
    LookupLists.Close();
    ShowAppMessage(owner,
                   "The lookup lists of this file could not be opened; the filters offer only "
                   "\"Show All\".\r\n\r\n" + LookupListsError,
                   aikWarning);
  }
  if (creation) {
    try {
      creation->Commit();
    } catch (const std::exception& e) {
      creation.reset();
      AbandonCreatedFile(file_name, e.what());
      return false;
    }
    creation.reset();
    ReopenIfCommitUnsynced();
  }
  return true;
}

bool TDM::OlderReleaseOnReadOnlyDisk() {
  bool old = false;
  QuorDatabase1.SetReadOnly(true);
  try {
    QuorDatabase1.Open();
    LookAtTable(RestructTable, "Accounts",
                [&old](TAppTable& accounts) { old = AccountsNeedUpgrade(accounts.FieldDefs()); });
    // The lists, for a conversion cut short after "Accounts".
    old = old || UpgradeNeeded();
  } catch (const std::exception&) {
    // Not to be told without writing: said as any file on such a disk.
  }
  try {
    CloseDatabase();
  } catch (const std::exception&) {
  }
  QuorDatabase1.SetReadOnly(false);
  return old;
}

void TDM::AbandonCreatedFile(const std::string& file_name, const std::string& detail) {
  // The cause is read before closing, whose own flushes may fail again.
  const int error = LastDiskError();
  last_result_ = odrNotCreated;
  CloseUnopenedFile();  // what could not be written is being thrown away
  DeleteSingleFileStore(file_name);
  create_failure_ = WriteFailureCause(error, detail);
}

void TDM::CloseUnopenedFile() {
  try {
    CloseDatabase();
  } catch (const std::exception&) {
    // The failure being reported is the one that counts.
  }
  // The window showed the first record while the file was opening.
  if (OnUnopenedFileClosed) OnUnopenedFileClosed();
}

void TDM::ShowOpenFailure(OpenDatabaseResult result, const std::string& file_name,
                          const std::string& detail, QWidget* owner, bool repairable) {
  if (!say_open_failures_) return;
  const std::string name = Quoted(file_name);
  switch (result) {
    case odrWrongPassword:
      MessageDlg(owner, "Incorrect password.", TMessageIcon::Warning, {mrOk});
      return;
    case odrFileInUse:
      MessageDlg(owner, "File is in use by another process.", TMessageIcon::Warning, {mrOk});
      return;
    case odrMissing:
      MessageDlg(owner, "The file " + name + " does not exist.", TMessageIcon::Warning, {mrOk});
      return;
    case odrNotUserFile:
      MessageDlg(owner, "The file " + name + " is not a " + kAppTitle + " file.",
                 TMessageIcon::Warning, {mrOk});
      return;
    case odrNoPermission:
      MessageDlg(owner, "You do not have permission to read and write the file " + name + ".",
                 TMessageIcon::Warning, {mrOk});
      return;
    case odrReadOnlyDisk:
      // The program writes its files as they are used: it opens none read-only.
      MessageDlg(owner,
                 "The file " + name + " is on a disk that can only be read, not written, and "
                 "the program opens its files for reading and writing.\r\n\r\nCopy the file "
                 "to a disk that can be written, and open it there.",
                 TMessageIcon::Warning, {mrOk});
      return;
    case odrNotCreated:
      MessageDlg(owner, "The file " + name + " could not be created.\r\n\r\n" + detail,
                 TMessageIcon::Error, {mrOk});
      return;
    case odrDamaged:
      MessageDlg(owner,
                 "The file " + name + " is damaged and cannot be opened.\r\n\r\n" + detail +
                     (repairable ? "\r\n\r\nUse Repair File on it to recover what can still be read."
                                 : ""),
                 TMessageIcon::Error, {mrOk});
      return;
    case odrOldFormat:
      MessageDlg(owner, detail, TMessageIcon::Warning, {mrOk});
      return;
    case odrOpened:
    case odrCreated:
      return;
  }
}

}  // namespace vl
