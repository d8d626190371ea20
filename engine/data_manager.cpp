#include "engine/data_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>

#include "base/records_page.h"
#include "crypto/secure_wipe.h"
#include "engine/blob_value.h"
#include "engine/command_scope.h"
#include "engine/engine_dialogs.h"
#include "engine/table_corruption.h"
#include "platform/clock.h"
#include "platform/database_error.h"
#include "platform/exception.h"
#include "store/commit_group.h"
#include "store/page_file.h"
#include "store/plain_file_system.h"

namespace vl {

namespace {

// SetExtraHeadersCostForTesting.
uint64_t extra_headers_cost_ms = 0;

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr double kConvertedVersion = 2.199;
// Tables older than this with BLOB fields cannot be converted.
constexpr double kOldestConvertibleBLOBVersion = 1.249;
// Tables older than this get the case-insensitive text indexes, and their
// date and time indexes sorted again, when converted.
constexpr double kTextIndexesVersion = 2.099;
// The converted .dat file before it takes the table's name, and the old one
// while it gives it up.
constexpr const char* kConvertCopy = ".dat.$cv";
constexpr const char* kConvertBackup = ".dat.$bk";

std::string FixedTwoDecimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The registry of data managers; the lock is the registry lock of the
// lock order (session, registry, table).
struct Registry {
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<TQuorDataManager>> managers;
};

// Never destroyed: managers may still be let go while the process ends
// (ShutDownTableEngine frees them first).
Registry& DataManagers() {
  static auto* registry = new Registry;
  return *registry;
}

void CheckNameLength(std::string_view name, const char* kind) {
  if (name.size() > kMaxNameLength) {
    throw Exception(std::string(kind) + " name must have <= " + std::to_string(kMaxNameLength) +
                    " chars. Please shorten " + (kind[0] == 'F' ? "field" : "index") + " name " +
                    Quoted(name));
  }
}

[[noreturn]] void RaiseInvalidName(std::string_view name, const char* kind) {
  throw Exception(std::string("Invalid ") + kind + " name " + Quoted(name) + ". " +
                  "Make sure that the name doen't contain a period (.)," +
                  "bracket ([]) leading or trailing space, or non-printable " +
                  "character such as a carriage return");
}

}  // namespace

TQuorDataManager::TQuorDataManager(std::string_view table_name, TTableFileHost& host)
    : table_name_(table_name), host_(host) {}

TQuorDataManager::~TQuorDataManager() {
  try {
    if (active_) CloseTable();
  } catch (const std::exception&) {
    // A destructor cannot report; CloseTable has freed everything already.
  }
  try {
    CloseFiles();
  } catch (const std::exception&) {
  }
  SecureWipe(password_);
}

void TQuorDataManager::SetPassword(std::string_view password) {
  SecureWipe(password_);
  size_t n = std::min(password.size(), kMaxTablePasswordLength);
  // Cut at a character boundary.
  while (n < password.size() && n > 0 && (static_cast<uint8_t>(password[n]) & 0xC0) == 0x80) --n;
  password_.assign(password.data(), n);
}

// ---------------------------------------------------------------- datasets

int32_t TQuorDataManager::ConnectDataset(TTableClient& dataset) {
  Guard guard(lock_);
  CheckNotRefused();
  if (!datasets_.empty()) {
    if (dataset.InMemory() != (file_store_mode_ == kFileStoreMemory)) {
      throw Exception(
          "TQuorDataManager.ConnectDataset - Cannot open dataset in both InMemory and other "
          "modes.");
    }
    if (dataset.Temporary() && file_store_mode_ != kFileStoreTemporary) {
      throw Exception(
          "TQuorDataManager.ConnectDataset - Cannot open dataset in both Temporary and other "
          "modes.");
    }
  }
  datasets_.push_back(&dataset);
  if (datasets_.size() > 1) {
    if (table_.Header.Encrypted != 0 && dataset.TablePassword() != password_) {
      datasets_.pop_back();
      throw Exception("TQuorDataManager.ConnectDataset - Inavlid password for table " +
                      Quoted(table_name_));
    }
    if (read_only_ && !dataset.TableReadOnly() && !forced_read_only_) {
      // The table was opened read-only: its files are reopened for writing,
      // so that this dataset's posts reach them.
      try {
        ReopenFilesForWriting();
      } catch (const std::exception&) {
        datasets_.pop_back();
        throw;
      }
    }
    if (forced_read_only_) dataset.SetTableReadOnly(true);
    return kTableOpened;
  }
  record_count_hint_ = dataset.RecordCountHint();
  SetPassword(dataset.TablePassword());
  small_cache_ = !dataset.CacheEnabled();
  read_only_ = dataset.TableReadOnly();
  int32_t status;
  try {
    file_store_mode_ = DetectFileStoreMode();
    status = ActivateTable();
  } catch (...) {
    datasets_.pop_back();
    throw;
  }
  if (status != kTableOpened) {
    datasets_.pop_back();
    return status;
  }
  if (forced_read_only_) {
    dataset.SetTableReadOnly(true);
    read_only_ = true;
  }
  return status;
}

void TQuorDataManager::DisconnectDataset(TTableClient& dataset) {
  {
    Guard guard(lock_);
    const auto it = std::find(datasets_.begin(), datasets_.end(), &dataset);
    if (it == datasets_.end()) return;
    if (datasets_.size() > 1) {
      datasets_.erase(it);
      file_store_mode_ = DetectFileStoreMode();
      return;
    }
    datasets_.clear();
  }
  // The table closes here, where a failure to write what it holds can still
  // be raised; the destructor that frees it could only swallow it.
  std::exception_ptr failure;
  try {
    CloseTable();
  } catch (...) {
    failure = std::current_exception();
  }
  tvFreeDataManager(this);
  if (failure) std::rethrow_exception(failure);
}

uint8_t TQuorDataManager::DetectFileStoreMode() const {
  if (datasets_.empty()) {
    throw Exception(
        "TQuorDataManager.DetectFileStoreMode - there is no datasets, datasetList.count = 0");
  }
  bool temporary = false, memory = false, disk = false;
  for (const TTableClient* dataset : datasets_) {
    if (dataset->Temporary()) {
      temporary = true;
    } else if (temporary) {
      throw Exception(
          "TQuorDataManager.DetectFileStoreMode - more then one dataset was opened in temporary "
          "mode!");
    }
    (dataset->InMemory() ? memory : disk) = true;
  }
  if (temporary) return kFileStoreTemporary;
  if (memory && disk) {
    throw Exception(
        "TQuorDataManager.DetectFileStoreMode - Cannot open table in both InMemory and not "
        "InMemory modes.");
  }
  return memory ? kFileStoreMemory : kFileStoreDisk;
}

// ---------------------------------------------------------------- files

TAbstractFile* TQuorDataManager::OpenFile(const char* extension, bool create) {
  const std::string name = FileName(extension);
  TAbstractFile* file;
  try {
    file = host_.OpenTableFile(name, file_store_mode_, create, false, read_only_);
  } catch (const std::exception&) {
    file = nullptr;
  }
  if (file == nullptr) {
    throw Exception("TQuorDataManager.OpenFiles - can not open file " + Quoted(name) +
                    ", bCreated = " + (create ? "1" : "0") + ", ReadOnly = " +
                    (read_only_ ? "1" : "0"));
  }
  if (!read_only_ && file->ReadOnly()) forced_read_only_ = true;
  return file;
}

bool TQuorDataManager::OpenFiles(bool create) {
  if (!create && !read_only_ && !host_.TableFileExists(FileName(".dat"), file_store_mode_) &&
      host_.TableFileExists(FileName(kConvertBackup), file_store_mode_)) {
    // A conversion stopped between its two renames: the old table goes back.
    host_.RenameTableFile(FileName(kConvertBackup), FileName(".dat"), file_store_mode_);
  }
  if (!create && file_store_mode_ != kFileStoreMemory &&
      !host_.TableFileExists(FileName(".dat"), file_store_mode_)) {
    return false;
  }
  dat_ = OpenFile(".dat", create);
  try {
    idx_ = OpenFile(".idx", create);
  } catch (const std::exception&) {
    if (read_only_) throw;
    idx_ = OpenFile(".idx", true);
  }
  if (!create && !active_) {
    // A file that only opened read-only is left as it is, like a read-only
    // table's.
    table_ = OpenTable(*dat_, table_name_, !read_only_ && !dat_->ReadOnly());
    encrypted_ = table_.Header.Encrypted != 0;
    blob_compression_ = table_.Header.BLOBCompression;
  }
  if (table_.Layout.HasBLOBs()) {
    bif_ = OpenFile(".bif", create);
    bdf_ = OpenFile(".bdf", create);
  }
  if (log_) log_->SetFiles(dat_, bdf_);
  return true;
}

void TQuorDataManager::ReopenFilesForWriting() {
  try {
    CloseFiles();
    read_only_ = false;
    OpenFiles(false);
  } catch (const std::exception&) {
    read_only_ = true;
    CloseFiles();
    OpenFiles(false);
    throw;
  }
  if (forced_read_only_) read_only_ = true;
}

void TQuorDataManager::CloseFiles() {
  if (log_) log_->SetFiles(nullptr, nullptr);
  for (TAbstractFile** file : {&dat_, &idx_, &bif_, &bdf_}) {
    if (*file == nullptr) continue;
    TAbstractFile* closing = *file;
    *file = nullptr;
    host_.CloseTableFile(closing);
  }
}

void TQuorDataManager::InitTableHeaders() {
  table_ = TTableFile{};
  table_.Header.Encrypted = encrypted_ ? 1 : 0;
  table_.Header.BLOBCompression = blob_compression_;
  index_file_header_ = TIndexFileHeader{0, 0, internalCurrentVersion};
  if (blob_block_size_ <= 0) blob_block_size_ = 512;
  blob_directory_.Reset(blob_block_size_, 0, internalCurrentVersion);
  blobs_loaded_ = false;
  blobs_dirty_ = false;
}

void TQuorDataManager::FreeTableState() {
  log_.reset();
  indexes_.reset();
  cache_.reset();
  cipher_.reset();
  deflater_.reset();
  blob_directory_.Reset(blob_block_size_, 0, table_.Header.Version);
  blobs_loaded_ = false;
  blobs_dirty_ = false;
  for (auto& copy : index_copies_) {
    SecureWipe(copy.data(), copy.size());
    copy.clear();
  }
  SecureWipe(scratch_.data(), scratch_.size());
  scratch_.clear();
}

// ---------------------------------------------------------------- table life

int32_t TQuorDataManager::ActivateTable() {
  Guard guard(lock_);
  if (active_) return kTableOpened;
  opened_ = false;
  writable_on_change_ = false;
  forced_read_only_ = false;
  open_damage_.clear();
  InitTableHeaders();
  try {
    if (!OpenFiles(false)) {
      CloseFiles();
      return kTableMissing;
    }
  } catch (const ETableCorrupted& e) {
    open_damage_ = e.Detail();
    CloseFiles();
    return kTableFileFailed;
  } catch (const std::exception&) {
    CloseFiles();
    return kTableFileFailed;
  }
  if (forced_read_only_) read_only_ = true;
  const double stored_version = table_.Header.Version;
  if (stored_version < kConvertedVersion) {
    try {
      ConvertToCurrentTable();
    } catch (...) {
      CloseFiles();
      throw;
    }
  }
  // The BLOB directory waits for its first use (LoadBLOBs), but for a
  // repair, which resets a damaged one and reads every value, and a table
  // to be converted, whose directory of an unreadable age must stop the
  // open before anything is changed.
  if (table_.Layout.HasBLOBs() && (repair_mode_ || stored_version < kConvertedVersion)) {
    try {
      ReadBLOBDirectory();
    } catch (const std::exception&) {
      CloseFiles();
      return kTableBLOBsUnreadable;
    }
  }
  if (encrypted_) {
    if (!CheckPassword()) {
      CloseFiles();
      return kTableWrongPassword;
    }
    cipher_ = std::make_unique<TRecordCipher>(password_);
  }
  active_ = true;
  try {
    cache_ = std::make_unique<TtvRecordsArray>(*this, small_cache_);
    log_ = std::make_unique<TtvBufferLogArray>(dat_, bdf_, blob_block_size_, table_.HeaderSize);
    indexes_ = std::make_unique<TTableIndexes>(table_, *this);
    idx_marked_stale_ = false;
    // A table opened read-only for its repair is read record by record:
    // its indexes are not checked against records that may not read.
    indexes_->SetHeadersOnly(repair_mode_ && read_only_);
    // The .idx file is still in the layout of the version the table had.
    TTableFile as_stored = table_;
    as_stored.Header.Version = stored_version;
    index_file_header_ =
        LoadIndexes(*idx_, as_stored, *indexes_, read_only_, &index_load_report_);
    if (stored_version < internalCurrentVersion) {
      // Old tables may come from another writer of the format: headers that
      // carry an index's case and order in its options alone, and arrays in
      // that writer's order. A binary search into an array out of this
      // compare's order puts edited records in wrong places. (Dates and
      // times of the oldest tables compared differently, too.)
      indexes_->TakeFlagsFromOptions();
      indexes_->SortOutOfOrderIndexes();
    }
    if (stored_version < kConvertedVersion) ConvertIndexes(stored_version);
    if (table_.Header.RecordIdMode != kRecordIdShown &&
        table_.Header.RecordIdMode != kRecordIdHidden) {
      table_.Header.RecordIdMode = kRecordIdShown;
    }
    if (blobs_loaded_ && table_.Header.RecordCount != blob_directory_.RecordCount()) {
      FixBLOBRecordCount(true);
    }
    // Only a crash leaves duplicates, and a crash leaves the index file
    // stale: current arrays spare reading every record.
    if (!read_only_ && !index_load_report_.ArraysCurrent) RemoveDuplicateRecords();
  } catch (const std::exception& e) {
    if (const auto* damage = dynamic_cast<const ETableCorrupted*>(&e)) open_damage_ = damage->Detail();
    FreeTableState();
    CloseFiles();
    active_ = false;
    return kTableFileFailed;
  }
  opened_ = true;
  return kTableOpened;
}

void TQuorDataManager::ConvertToCurrentTable() {
  if (read_only_) {
    throw Exception("Error in TQuorDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
  }
  if (table_.Layout.HasBLOBs()) {
    if (table_.Header.Version < kOldestConvertibleBLOBVersion) {
      throw Exception(
          "Error in TQuorDataManager.ConvertToCurrentTable - this table format is not "
          "supported, version = " +
          FixedTwoDecimals(table_.Header.Version) +
          "\nTables of this age with BLOB fields cannot be converted by this program.");
    }
    // Their BLOB directory is refused as an unsupported format when it
    // loads, before anything is changed.
    return;
  }
  // The converted table is written beside the old one and takes its name
  // by renaming: a failure at any point leaves the old table, and a stop
  // between the two renames is undone by the next open (OpenFiles).
  const std::string copy_name = FileName(kConvertCopy);
  const std::string backup_name = FileName(kConvertBackup);
  for (const std::string& name : {copy_name, backup_name}) {
    if (host_.TableFileExists(name, file_store_mode_) &&
        !host_.DeleteTableFile(name, file_store_mode_)) {
      throw Exception("Error in TQuorDataManager.ConvertToCurrentTable - " + name +
                      " file cannot be deleted.");
    }
  }
  TAbstractFile* copy = OpenFile(kConvertCopy, true);
  TTableFile converted;
  try {
    converted = WriteConvertedTable(*dat_, table_, *copy);
    copy->Flush();
  } catch (...) {
    host_.CloseTableFile(copy);
    host_.DeleteTableFile(copy_name, file_store_mode_);
    throw;
  }
  host_.CloseTableFile(copy);
  TAbstractFile* old_dat = dat_;
  dat_ = nullptr;
  host_.CloseTableFile(old_dat);
  const std::string dat_name = FileName(".dat");
  if (!host_.RenameTableFile(dat_name, backup_name, file_store_mode_)) {
    host_.DeleteTableFile(copy_name, file_store_mode_);
    throw Exception("Error in TQuorDataManager.ConvertToCurrentTable - " + dat_name +
                    " file cannot be renamed.");
  }
  if (!host_.RenameTableFile(copy_name, dat_name, file_store_mode_)) {
    host_.RenameTableFile(backup_name, dat_name, file_store_mode_);
    host_.DeleteTableFile(copy_name, file_store_mode_);
    throw Exception("Error in TQuorDataManager.ConvertToCurrentTable - " + copy_name +
                    " file cannot be renamed.");
  }
  host_.DeleteTableFile(backup_name, file_store_mode_);
  dat_ = OpenFile(".dat", false);
  table_ = OpenTable(*dat_, table_name_, true);
}

void TQuorDataManager::ConvertIndexes(double stored_version) {
  if (stored_version < kTextIndexesVersion) {
    for (const TFieldHeader& field : std::vector<TFieldHeader>(table_.Fields)) {
      if ((field.DataType == ftString || field.DataType == ftWideString) &&
          !indexes_->IndexExists("@@" + field.Name)) {
        indexes_->AddIndex("@@" + field.Name, field.Name, {ixCaseInsensitive}, "", "");
      }
    }
  }
  index_file_header_.Version = internalCurrentVersion;
  vl::SaveIndexes(*idx_, table_, *indexes_, index_file_header_);
}

void TQuorDataManager::CloseTable() {
  Guard guard(lock_);
  if (!active_) {
    CloseFiles();
    return;
  }
  std::string failure;
  // A write the store refused: raised as the store raised it (the disk's
  // cause is in LastDiskError), as a commit raises it.
  std::exception_ptr store_failure;
  // A store that refused a write before this close leaves a table without
  // uncommitted changes nothing to lose, and nothing to raise: its index
  // file, marked stale or never saved, is rebuilt at the next open.
  const bool nothing_to_lose =
      !uncommitted_ && StoreOfFiles() != nullptr && StoreOfFiles()->NeedsReopen();
  // The last flush, the index file and the closing of the four files are
  // one commit of the store.
  TCommitGroup group(!read_only_ && !nothing_to_lose && dat_ != nullptr ? dat_->FileSystem()
                                                                         : nullptr);
  if (!read_only_ && opened_ && !nothing_to_lose) {
    try {
      if (blobs_loaded_ && table_.Header.RecordCount != blob_directory_.RecordCount()) {
        // Repaired as at its load, so that the flush below keeps every change.
        FixBLOBRecordCount(false);
        if (!repair_mode_) {
          failure = "TQuorDataManager.CloseTable - tableHeader.RecordCount <> "
                    "blobFileHeader.RecordCount";
        }
      }
      FlushBuffers();
      SaveIndexesIfChanged(*idx_, table_, *indexes_, index_file_header_);
      idx_marked_stale_ = false;
      // Cut bytes past the records; a file cut short stays short, so that a
      // record lost with the cut still fails its read rather than read as
      // zeros.
      const int64_t size = TableFileSize(table_, table_.Header.RecordCount);
      if (dat_->GetSize() > size) dat_->SetSize(size);
    } catch (const std::exception& e) {
      if (StoreOfFiles() != nullptr && StoreOfFiles()->NeedsReopen()) {
        store_failure = std::current_exception();
      } else {
        failure = std::string(
                      "TQuorDataManager.CloseTable - Cannot flush changes. Probably the table is "
                      "opened by other application. ") +
                  e.what();
      }
    }
  }
  FreeTableState();
  CloseFiles();
  active_ = false;
  opened_ = false;
  if (store_failure) std::rethrow_exception(store_failure);
  if (!failure.empty()) throw Exception(failure);
  group.Commit();
}

void TQuorDataManager::CreateTable(const TFieldDefs& field_defs, const TIndexDefs& index_defs,
                                   int32_t record_count_hint, bool auto_indexes) {
  Guard guard(lock_);
  for (int i = 0; i < field_defs.Count(); ++i) CheckNameLength(field_defs[i].Name(), "Field");
  for (int i = 0; i < index_defs.Count(); ++i) CheckNameLength(index_defs[i].Name(), "Index");
  for (int i = 0; i < index_defs.Count(); ++i) {
    if (index_defs[i].Name().empty()) {
      throw Exception("Index name cannot be not blank. Please set non-blank index name.");
    }
  }
  for (int i = 0; i < field_defs.Count(); ++i) {
    if (!IsValidName(field_defs[i].Name())) RaiseInvalidName(field_defs[i].Name(), "field");
  }
  for (int i = 0; i < index_defs.Count(); ++i) {
    if (!IsValidName(index_defs[i].Name())) RaiseInvalidName(index_defs[i].Name(), "index");
  }
  if (active_) throw Exception("TQuorDataManager.CreateTable - the table is open");
  record_count_hint_ = record_count_hint;
  InitTableHeaders();
  TTableHeader& header = table_.Header;
  int id_def = -1;
  for (int i = 0; i < field_defs.Count() && id_def < 0; ++i) {
    if (field_defs[i].DataType() == ftAutoInc) id_def = i;
  }
  if (id_def >= 0) {
    header.RecordIdMode = kRecordIdShown;
    header.RecordIdFieldName = field_defs[id_def].Name();
  } else {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int32_t> draw(0, 2147483646);
    do {
      header.RecordIdFieldName = "id" + std::to_string(draw(random));
    } while (field_defs.FindDef(header.RecordIdFieldName) != nullptr);
  }
  std::vector<TFieldHeader> fields;
  for (int i = 0; i < field_defs.Count(); ++i) {
    if (i == id_def) continue;
    const TFieldDef& def = field_defs[i];
    fields.push_back(MakeFieldHeader(def.Name(), def.DataType(), def.Size(), def.Required()));
  }
  auto layout = TRecordLayout::Compute(fields, internalCurrentVersion);
  if (!layout) throw Exception("Error in TQuorDataManager.CreateTable - record too large!");
  header.FieldCount = static_cast<int32_t>(fields.size());
  table_.Fields = std::move(fields);
  table_.Layout = std::move(*layout);
  table_.HeaderSize = TableHeaderSize(internalCurrentVersion) +
                      static_cast<int64_t>(header.FieldCount) * FieldHeaderSize(internalCurrentVersion);

  // The new table's files appear together, with their content, or not at
  // all: the group begins before the first of them is made.
  TCommitGroup group(host_.GetFileSystem(file_store_mode_));
  std::unique_ptr<TCommitGroup> files_group;
  try {
    OpenFiles(true);
    files_group = std::make_unique<TCommitGroup>(dat_->FileSystem());
    vl::SaveTableHeaders(*dat_, header, table_.Fields);
    dat_->SetSize(table_.HeaderSize);
    if (table_.Layout.HasBLOBs()) {
      blob_directory_.Reset(blob_block_size_, table_.Layout.BlobFieldCount(),
                            internalCurrentVersion);
      SaveBLOBHeaders(true);
    } else {
      for (const char* extension : {".bdf", ".bif"}) {
        if (host_.TableFileExists(FileName(extension), file_store_mode_)) {
          host_.DeleteTableFile(FileName(extension), file_store_mode_);
        }
      }
    }
    indexes_ = std::make_unique<TTableIndexes>(table_, *this);
    indexes_->CreateAutoIndexes(auto_indexes);
    for (int i = 0; i < index_defs.Count(); ++i) {
      const TIndexDef& def = index_defs[i];
      if (def.Name().starts_with('@')) continue;
      indexes_->AddIndex(def.Name(), def.Fields(), def.Options(), def.DescFields(),
                         def.CaseInsFields());
    }
    vl::SaveIndexes(*idx_, table_, *indexes_, index_file_header_);
    dat_->Flush();
    if (bif_ != nullptr) bif_->Flush();
  } catch (...) {
    FreeTableState();
    CloseFiles();
    throw;
  }
  FreeTableState();
  CloseFiles();
  files_group->Commit();
  group.Commit();
}

void TQuorDataManager::DeleteTable() {
  Guard guard(lock_);
  for (const char* extension : {".bdf", ".bif", ".idx", ".dat"}) {
    const std::string name = FileName(extension);
    if (host_.TableFileExists(name, file_store_mode_) &&
        !host_.DeleteTableFile(name, file_store_mode_)) {
      throw Exception("Error in TQuorDataManager.DeleteTable - " + name +
                      " file cannot be deleted.");
    }
  }
}

void TQuorDataManager::RenameTable(std::string_view new_name) {
  Guard guard(lock_);
  for (const char* extension : {".bdf", ".bif", ".idx", ".dat"}) {
    const std::string old_file = FileName(extension);
    const std::string new_file = std::string(new_name) + extension;
    if (!host_.TableFileExists(old_file, file_store_mode_)) continue;
    if (!SameName(old_file, new_file) && host_.TableFileExists(new_file, file_store_mode_) &&
        !host_.DeleteTableFile(new_file, file_store_mode_)) {
      throw Exception("Error in TQuorDataManager.RenameTable - " + old_file +
                      " file cannot be overwritten");
    }
    if (!host_.RenameTableFile(old_file, new_file, file_store_mode_)) {
      throw Exception("Error in TQuorDataManager.RenameTable - " + old_file +
                      " file cannot be renamed.");
    }
  }
  table_name_ = new_name;
}

void TQuorDataManager::SaveTableToDisk() {
  Guard guard(lock_);
  FlushBuffers();
  if (active_ && !read_only_) {
    SaveIndexesIfChanged(*idx_, table_, *indexes_, index_file_header_);
    idx_marked_stale_ = false;
  }
  if (table_.Layout.HasBLOBs()) {
    host_.CopyTableFileToDisk(FileName(".bdf"));
    host_.CopyTableFileToDisk(FileName(".bif"));
  }
  host_.CopyTableFileToDisk(FileName(".idx"));
  host_.CopyTableFileToDisk(FileName(".dat"));
}

bool TQuorDataManager::GetEncrypted() {
  Guard guard(lock_);
  if (active_) return encrypted_;
  InitTableHeaders();
  try {
    if (!OpenFiles(false)) {
      CloseFiles();
      return false;
    }
  } catch (...) {
    CloseFiles();
    throw;
  }
  const bool result = encrypted_;
  CloseFiles();
  return result;
}

void TQuorDataManager::SetLastAutoInc(int32_t value) {
  Guard guard(lock_);
  table_.Header.LastAutoInc = value;
  BumpChangeCounter();
}

bool TQuorDataManager::CheckPassword() {
  Guard guard(lock_);
  if (password_.empty()) return false;
  bool opened_here = false;
  if (dat_ == nullptr) {
    try {
      if (!OpenFiles(false)) {
        CloseFiles();
        return false;
      }
      opened_here = true;
    } catch (const std::exception&) {
      CloseFiles();
      return false;
    }
  }
  bool result = true;
  if (encrypted_ && table_.Header.RecordCount > 0) {
    const auto size = static_cast<size_t>(table_.Layout.RecordSize());
    std::vector<uint8_t> record(size);
    try {
      const uint8_t* logged = log_ ? log_->FindRecordBuffer(0) : nullptr;
      if (logged != nullptr) {
        std::memcpy(record.data(), logged, size);
      } else {
        dat_->SetPosition(table_.HeaderSize);
        dat_->ReadBuffer(record.data(), static_cast<int64_t>(size));
      }
      TRecordCipher cipher(password_);
      ChangeBufferEncryption(&cipher, record.data(), table_.Layout, false);
    } catch (const std::exception&) {
      result = false;
    }
    SecureWipe(record.data(), record.size());
  }
  if (opened_here) CloseFiles();
  return result;
}

bool TQuorDataManager::SameStoredRecord(int32_t a, int32_t b) {
  const auto kept = static_cast<size_t>(table_.Layout.CrcOffset());
  const uint8_t* record_a = IndexRecord(a);
  std::vector<uint8_t> first(record_a, record_a + kept);
  const bool same = std::memcmp(first.data(), IndexRecord(b), kept) == 0;
  SecureWipe(first.data(), first.size());
  return same;
}

void TQuorDataManager::RemoveDuplicateRecords() {
  const int32_t id_index = indexes_->IndexNo("@" + table_.Header.RecordIdFieldName);
  if (id_index < 0 || table_.Header.RecordCount < 2) return;
  const TIndexArray& array = indexes_->Array(id_index);
  std::vector<int32_t> copies;
  uint32_t previous_id = table_.Layout.RecordId(IndexRecord(array.At(0)));
  int32_t previous_slot = array.At(0);
  for (int32_t position = 1; position < array.Count(); ++position) {
    const int32_t slot = array.At(position);
    const uint32_t id = table_.Layout.RecordId(IndexRecord(slot));
    if (id == previous_id && SameStoredRecord(slot, previous_slot)) {
      copies.push_back(std::max(slot, previous_slot));
      previous_slot = std::min(slot, previous_slot);
    } else {
      previous_slot = slot;
    }
    previous_id = id;
  }
  if (copies.empty()) return;
  // A flush cut short after a delete had moved the last record into the
  // hole but before the header counted one record fewer leaves the moved
  // record twice, byte for byte: its old slot, always the higher one, goes.
  // Records that only share an id are left alone.
  std::sort(copies.rbegin(), copies.rend());
  for (const int32_t slot : copies) {
    tvDeleteRecord(-1, slot);
    DeleteBLOBRecord(slot);
  }
  FlushBuffers();
}

// ---------------------------------------------------------------- flushing

void TQuorDataManager::WriteHeaders() {
  const uint64_t started = MonotonicMilliseconds();
  // The directory is rebuilt and packed only when a header changed since
  // its last save: the stored image is then still the one in memory.
  if (table_.Layout.HasBLOBs() && blobs_dirty_) SaveBLOBHeaders(false);
  vl::SaveTableHeaders(*dat_, table_.Header, table_.Fields);
  const int64_t size = TableFileSize(table_, table_.Header.RecordCount);
  if (dat_->GetSize() != size) dat_->SetSize(size);
  headers_due_ = false;
  last_headers_ms_ = MonotonicMilliseconds();
  headers_cost_ms_ = last_headers_ms_ - started + extra_headers_cost_ms;
}

void TQuorDataManager::SaveBLOBHeaders(bool force) {
  if (!force && (read_only_ || !table_.Layout.HasBLOBs())) return;
  blob_directory_.Save(*bif_, bdf_);
  blobs_dirty_ = false;
}

void TQuorDataManager::FlushIfDue() {
  Guard guard(lock_);
  if (!flush_permitted_ || read_only_ || !active_) return;
  CheckStoreUsable();
  if (log_->FlushIfDue()) headers_due_ = true;
  // During a burst of changes the log flushes often; the directory and
  // header that make its records count are rewritten at most once per
  // interval, and by the next call after it (the idle flush).
  const uint64_t interval = std::max(kHeadersIntervalMs, kHeadersCostFactor * headers_cost_ms_);
  if (headers_due_ && MonotonicMilliseconds() - last_headers_ms_ >= interval) {
    // The header makes the records written so far count: a commit of the
    // store, so that a crash keeps them (at most once per interval).
    TCommitGroup group(dat_->FileSystem());
    WriteHeaders();
    group.Commit();
  }
}

bool TQuorDataManager::DiscardChanges() {
  Guard guard(lock_);
  const bool changed = uncommitted_;
  read_only_ = true;
  uncommitted_ = false;
  if (changed && log_) log_->SetCount(0);
  return changed;
}

void TQuorDataManager::ReloadLastCommit() {
  Guard guard(lock_);
  if (!active_) return;
  TAbstractPlainFileSystem* fs = dat_ != nullptr ? dat_->FileSystem() : nullptr;
  if (fs != nullptr && fs->NeedsReopen()) {
    // The last commit cannot be read before the store is opened again; the
    // state in memory stays (the datasets still point into it) but is not
    // shown.
    refused_by_ = fs->Name();
    return;
  }
  // What the open datasets hold on to: their index numbers.
  const std::vector<IndexHeaderType> numbering =
      indexes_ ? indexes_->Headers() : std::vector<IndexHeaderType>{};
  FreeTableState();
  try {
    CloseFiles();
  } catch (const std::exception&) {
    // Read-only since the discard: nothing was left to flush.
  }
  active_ = false;
  opened_ = false;
  headers_due_ = false;
  // The counter read back is the last commit's, which the discarded change
  // had moved past: the next change would bring it to a value a dataset
  // saw inside the discarded command, and that dataset would take its
  // stale list for current. The stamp the datasets compare takes a new
  // generation instead; the stored counter stays as committed, so that a
  // discard writes nothing.
  ++reload_generation_;
  try {
    // A table that no longer opens stays closed: its uses raise.
    ActivateTable();
  } catch (const std::exception&) {
  }
  if (!active_ || !indexes_) return;
  // The table stays read-only, so that closing it writes nothing; a dataset
  // open through the discard that changes it opens its files for writing
  // first (BumpChangeCounter), so that the change reaches them.
  writable_on_change_ = true;
  // The temporary indexes of open queries are never stored; they come
  // back, over the records read again, at the numbers the queries use.
  indexes_->KeepNumbersOf(numbering);
}

void TQuorDataManager::AllowFlush(bool flush_now) {
  flush_permitted_ = true;
  if (flush_now) FlushIfDue();
}

void TQuorDataManager::FlushBuffers() {
  Guard guard(lock_);
  if (read_only_ || !active_) return;
  CheckStoreUsable();
  const TTableHeader stored = LoadTableHeader(*dat_, table_.Header.Version);
  if (stored.ChangeCounter == table_.Header.ChangeCounter && log_->Count() == 0 &&
      !blobs_dirty_) {
    return;
  }
  // Records and blocks first: the header that counts them comes last; the
  // four files become durable in one commit of the store.
  TCommitGroup group(dat_->FileSystem());
  log_->FlushBuffers();
  if (bdf_ != nullptr) bdf_->Flush();
  WriteHeaders();
  if (bif_ != nullptr) bif_->Flush();
  dat_->Flush();
  group.Commit();
}

namespace {

// Flushes the given managers in full inside one commit group per store, so
// that each store commits once; marks them committed when that succeeded.
void CommitManagers(const std::vector<TQuorDataManager*>& managers) {
  std::vector<TAbstractPlainFileSystem*> stores;
  for (TQuorDataManager* manager : managers) {
    TAbstractPlainFileSystem* fs = manager->StoreOfFiles();
    if (fs != nullptr && std::find(stores.begin(), stores.end(), fs) == stores.end())
      stores.push_back(fs);
  }
  std::vector<std::unique_ptr<TCommitGroup>> groups;
  for (TAbstractPlainFileSystem* fs : stores) groups.push_back(std::make_unique<TCommitGroup>(fs));
  for (TQuorDataManager* manager : managers) manager->FlushBuffers();
  for (const auto& group : groups) group->Commit();
  for (TQuorDataManager* manager : managers) manager->MarkCommitted();
}

}  // namespace

TAbstractPlainFileSystem* TQuorDataManager::StoreOfFiles() const {
  return active_ && !read_only_ && dat_ != nullptr ? dat_->FileSystem() : nullptr;
}

void CommitDataManagers(TTableFileHost& host) {
  // A database inside a command commits at the command's end.
  if (HostInCommand(host)) return;
  Registry& registry = DataManagers();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  std::vector<TQuorDataManager*> changed;
  for (const auto& manager : registry.managers) {
    if (&manager->Host() == &host && manager->Uncommitted()) changed.push_back(manager.get());
  }
  if (!changed.empty()) CommitManagers(changed);
}

void DiscardDataManagerChanges(TTableFileHost& host) {
  Registry& registry = DataManagers();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  // What the tables wrote since the last commit (a burst's log flushes and
  // headers, the part of a command done) is dropped with the store's
  // changes: the store commits nothing more, and its journal puts the file
  // back to its last commit when it is opened again.
  std::vector<TAbstractPlainFileSystem*> stores;
  const auto add = [&stores](TAbstractPlainFileSystem* fs) {
    if (fs != nullptr && std::find(stores.begin(), stores.end(), fs) == stores.end())
      stores.push_back(fs);
  };
  add(host.GetFileSystem(kFileStoreDisk));
  std::vector<TQuorDataManager*> changed;
  for (const auto& manager : registry.managers) {
    if (&manager->Host() != &host) continue;
    add(manager->StoreOfFiles());
    if (manager->DiscardChanges()) changed.push_back(manager.get());
  }
  LeaveCommand(host);
  // What the tables wrote since the last commit stays out of the file too:
  // closing them must not commit it.
  for (TAbstractPlainFileSystem* fs : stores) fs->DiscardUncommitted();
  // Nor may what they hold in memory come back: a table opened again
  // before the database is would be made writable and write it, and the
  // readers it has would show it.
  for (TQuorDataManager* manager : changed) manager->ReloadLastCommit();
}

void FlushDueDataManagers() {
  Registry& registry = DataManagers();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  std::vector<TTableFileHost*> hosts;
  for (const auto& manager : registry.managers) {
    TTableFileHost* host = &manager->Host();
    if (manager->Uncommitted() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
      hosts.push_back(host);
  }
  // A post under way (its flush held) keeps its whole database waiting: a
  // commit must not catch a record half-changed; nor one of a command.
  for (const auto& manager : registry.managers) {
    if (!manager->FlushPermitted() || HostInCommand(manager->Host()))
      hosts.erase(std::remove(hosts.begin(), hosts.end(), &manager->Host()), hosts.end());
  }
  std::exception_ptr first;
  for (TTableFileHost* host : hosts) {
    try {
      CommitDataManagers(*host);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void SetExtraHeadersCostForTesting(uint64_t ms) { extra_headers_cost_ms = ms; }

// ---------------------------------------------------------------- records

void TQuorDataManager::RaiseInactive(const char* method) const {
  throw Exception(std::string(method) + " - table is not active");
}

void TQuorDataManager::CheckStoreUsable() const {
  TAbstractPlainFileSystem* fs = dat_ != nullptr ? dat_->FileSystem() : nullptr;
  if (fs != nullptr && fs->NeedsReopen()) RaiseStoreNeedsReopen(fs->Name());
}

void TQuorDataManager::CheckNotRefused() const {
  if (!refused_by_.empty()) RaiseStoreNeedsReopen(refused_by_);
}

void TQuorDataManager::CheckRecordNo(const char* method, int32_t rec_no) const {
  if (!active_) RaiseInactive(method);
  if (rec_no < 0 || rec_no >= table_.Header.RecordCount) {
    throw Exception(std::string(method) + " - invalid record Number, recPos = " +
                    std::to_string(rec_no));
  }
}

void TQuorDataManager::BumpChangeCounter() {
  if (writable_on_change_ && read_only_) {
    ReopenFilesForWriting();
    if (read_only_) {
      throw Exception("TQuorDataManager - table " + Quoted(table_name_) +
                      " cannot be written: its files can only be read");
    }
  }
  writable_on_change_ = false;
  // Inside a command the store is held until the command's commit: no
  // commit of the burst below may keep part of it.
  if (!read_only_ && dat_ != nullptr) JoinCommand(host_, dat_->FileSystem());
  if (!idx_marked_stale_ && !read_only_ && idx_ != nullptr) {
    // Before any changed record can reach the .dat file. In a store whose
    // commits are atomic the mark needs no commit of its own: no record
    // change reaches the disk but in a commit that carries the mark too (it
    // is written first), so its sync waits for that commit.
    TAbstractPlainFileSystem* fs = idx_->FileSystem();
    const bool atomic = fs != nullptr && dat_ != nullptr && fs == dat_->FileSystem() &&
                        fs->CommitsAtomically();
    TCommitGroup group(atomic ? fs : nullptr);
    MarkIndexesStale(*idx_, table_);
    idx_marked_stale_ = true;
    // Left without Commit: the group's end only keeps the commit due.
  }
  table_.Header.ChangeCounter =
      static_cast<int32_t>(static_cast<uint32_t>(table_.Header.ChangeCounter) + 1u);
  // Temporary and in-memory tables have nothing to make durable.
  uncommitted_ = !read_only_ && file_store_mode_ == kFileStoreDisk;
}

void TQuorDataManager::LogRecord(int32_t rec_no, const uint8_t* buffer) {
  // Every record reaches the file with its CRC text (enciphered for an
  // encrypted table), whoever wrote the buffer and whatever its slot held.
  const int32_t size = table_.Layout.RecordSize();
  scratch_.assign(buffer, buffer + size);
  ChangeBufferEncryption(cipher_.get(), scratch_.data(), table_.Layout, true);
  log_->AddEntry(scratch_.data(), size, rec_no);
}

void TQuorDataManager::RaiseLastAutoInc(const uint8_t* buffer) {
  // Ids are signed: a negative id written on purpose is below every counter
  // value and must not pull the counter down to hand out used ids again.
  const auto id = static_cast<int32_t>(table_.Layout.RecordId(buffer));
  if (id >= table_.Header.LastAutoInc) table_.Header.LastAutoInc = id;
}

int32_t TQuorDataManager::AddRecord(const uint8_t* buffer, int32_t current) {
  Guard guard(lock_);
  if (!active_) throw Exception("TQuorDataManager.AddRecord - table is not active");
  CheckStoreUsable();
  LoadBLOBs();  // before the record count changes
  if (table_.Header.RecordCount == INT32_MAX) {
    throw Exception("TQuorDataManager.AddRecord - table is full");
  }
  indexes_->PrepareForChange(current);
  RaiseLastAutoInc(buffer);
  BumpChangeCounter();
  const int32_t rec_no = table_.Header.RecordCount;
  cache_->AppendRecord(buffer);
  table_.Header.RecordCount = rec_no + 1;
  const int32_t position = indexes_->RecordAdded(current, rec_no, buffer);
  LogRecord(rec_no, buffer);
  FlushIfDue();
  return position;
}

int32_t TQuorDataManager::UpdateRecord(const uint8_t* buffer, int32_t current, int32_t rec_no) {
  Guard guard(lock_);
  CheckRecordNo("TQuorDataManager.UpdateRecord", rec_no);
  CheckStoreUsable();
  indexes_->PrepareForChange(current);
  RaiseLastAutoInc(buffer);
  BumpChangeCounter();
  cache_->LockRecordPage(rec_no);
  int32_t position;
  try {
    uint8_t* cached = cache_->GetRecordPtr(rec_no);
    position = indexes_->RecordUpdated(current, rec_no, buffer, cached);
    std::memmove(cached, buffer, static_cast<size_t>(table_.Layout.RecordSize()));
    LogRecord(rec_no, cached);
  } catch (...) {
    cache_->UnlockRecordPage(rec_no);
    throw;
  }
  cache_->UnlockRecordPage(rec_no);
  FlushIfDue();
  return position;
}

int32_t TQuorDataManager::tvDeleteRecord(int32_t current, int32_t rec_no) {
  Guard guard(lock_);
  CheckRecordNo("TQuorDataManager.tvDeleteRecord", rec_no);
  CheckStoreUsable();
  LoadBLOBs();  // before the record count changes
  const int32_t last = table_.Header.RecordCount - 1;
  // The last record moves into the hole: it is read before anything
  // changes, so that a last record that cannot be read stops the delete
  // with its own error instead of half-way.
  std::vector<uint8_t> copy;
  if (rec_no < last) {
    const uint8_t* moved = cache_->GetRecordPtr(last);
    copy.assign(moved, moved + table_.Layout.RecordSize());
  }
  indexes_->PrepareForChange(current);
  BumpChangeCounter();
  const int32_t position = indexes_->RecordDeleted(current, rec_no);
  if (rec_no < last) {
    LogRecord(rec_no, copy.data());
    SecureWipe(copy.data(), copy.size());
  }
  table_.Header.RecordCount = last;
  cache_->DeleteRecord(rec_no);
  FlushIfDue();
  return position;
}

const uint8_t* TQuorDataManager::GetRecord(int32_t rec_no) {
  Guard guard(lock_);
  CheckRecordNo("TQuorDataManager.GetRecord", rec_no);
  CheckNotRefused();
  return cache_->GetRecordPtr(rec_no);
}

void TQuorDataManager::DecodeRecord(uint8_t* record) {
  if (encrypted_ && !cipher_) {
    throw Exception("Error in TQuorDataManager.ChangeBufferEncryption - no password specified.");
  }
  ChangeBufferEncryption(cipher_.get(), record, table_.Layout, false);
}

const uint8_t* TQuorDataManager::IndexRecord(int32_t rec_no) {
  CheckNotRefused();
  uint8_t* record = cache_->GetRecordPtr(rec_no);
  if (cache_->WholeTable()) return record;
  // The cache may reuse a page between two reads: the last two records an
  // index compares are kept in copies.
  auto& copy = index_copies_[index_copy_];
  index_copy_ ^= 1;
  copy.assign(record, record + table_.Layout.RecordSize());
  return copy.data();
}

const uint8_t* TQuorDataManager::PeekIndexRecord(int32_t rec_no) const {
  const TRecordsPage* page = cache_->CachedPage(rec_no);
  return page != nullptr ? page->RecordAt(rec_no) : nullptr;
}

void TQuorDataManager::CopyIndexRecords(int32_t first, int32_t count, uint8_t* out,
                                        size_t record_size) {
  if (count <= 0) return;
  Guard guard(lock_);
  CheckNotRefused();
  // A cache that holds the whole table serves the copies from memory.
  if (cache_->WholeTable() || record_size != static_cast<size_t>(table_.Layout.RecordSize())) {
    TIndexRecords::CopyIndexRecords(first, count, out, record_size);
    return;
  }
  CheckRecordNo("TQuorDataManager.CopyIndexRecords", first);
  CheckRecordNo("TQuorDataManager.CopyIndexRecords", first + count - 1);
  // A cache smaller than the table would load (and decipher) its pages one
  // by one and drop them again: the run is read from the file at once, the
  // log's newer images over it, as the cache itself reads a page.
  ReadTableRecords(*this, first, count, out);
}

// ---------------------------------------------------------------- indexes

void TQuorDataManager::AddIndex(std::string_view name, std::string_view fields,
                                TIndexOptions options, std::string_view desc_fields,
                                std::string_view case_ins_fields) {
  Guard guard(lock_);
  if (!active_) throw Exception("TQuorDataManager.AddIndex - table is not active");
  indexes_->AddIndex(name, fields, options, desc_fields, case_ins_fields);
  // A unique index over records of equal keys is refused, leaving the
  // table as it was.
  const int32_t added = indexes_->Count() - 1;
  if (indexes_->HoldsDuplicateKeys(added)) {
    const std::string index_name = indexes_->Header(added).Name;
    indexes_->DeleteIndex(index_name);
    DatabaseError(KeyViolationText("TQuorDataManager.InternalAddIndex", table_name_, index_name));
  }
  if (!read_only_ && !name.starts_with('$')) {
    vl::SaveIndexes(*idx_, table_, *indexes_, index_file_header_);
    idx_marked_stale_ = false;
  }
}

void TQuorDataManager::DeleteIndex(std::string_view name) {
  Guard guard(lock_);
  if (!active_) throw Exception("TQuorDataManager.DeleteIndex - table is not active");
  indexes_->DeleteIndex(name);
  if (!read_only_ && !name.starts_with('$')) {
    vl::SaveIndexes(*idx_, table_, *indexes_, index_file_header_);
    idx_marked_stale_ = false;
  }
}

// ---------------------------------------------------------------- BLOBs

int32_t TQuorDataManager::BLOBFieldIndex(int32_t field_no) const {
  if (field_no < 0 || field_no >= table_.Layout.FieldCount() ||
      !IsBlobFieldType(table_.Layout.FieldType(field_no))) {
    throw Exception("Error in TQuorDataManager - field " + std::to_string(field_no) +
                    " is not a BLOB field");
  }
  int32_t j = 0;
  for (int32_t i = 0; i < field_no; ++i) j += IsBlobFieldType(table_.Layout.FieldType(i)) ? 1 : 0;
  return j;
}

void TQuorDataManager::ReadBLOBValue(TStream* stream, int32_t field_no, int32_t rec_no) {
  Guard guard(lock_);
  if (stream == nullptr) {
    throw Exception("Error in TQuorDataManager.tvReadBLOBValue - stream is not opened.");
  }
  stream->SetSize(0);
  stream->SetPosition(0);
  if (!active_ || !table_.Layout.HasBLOBs()) return;
  CheckNotRefused();
  LoadBLOBs();
  if (blob_directory_.RecordCount() == 0) return;
  const int32_t j = BLOBFieldIndex(field_no);
  int32_t row = blob_directory_.RowOf(rec_no, j);
  if (blob_directory_.Row(row).PartCount == 0) return;
  if (log_->Count() > 0) {
    // The value's blocks may still be in the log. Writing the directory
    // puts its rows in record order, which renumbers them after a delete:
    // the record's row is looked up again.
    log_->FlushBuffers();
    WriteHeaders();
    row = blob_directory_.RowOf(rec_no, j);
  }
  const TBLOBHeader header = blob_directory_.Row(row);
  const int64_t block = blob_directory_.Header().BlockSize;
  int64_t total = 0;
  for (const TBLOBPart& part : blob_directory_.Parts(row)) total += part.BlockCount * block;
  // Only the stored bytes are read, not the padding of the last block
  // (most memos fill a small part of their one block).
  const int64_t wanted = std::clamp<int64_t>(header.StoredSize, 0, total);
  std::vector<uint8_t>& stored = blob_read_.Stored(static_cast<size_t>(wanted));
  int64_t at = 0;
  for (const TBLOBPart& part : blob_directory_.Parts(row)) {
    if (at >= wanted) break;
    const int64_t count = std::min(part.BlockCount * block, wanted - at);
    ReadBLOBBytes(part.FirstBlock * block, count, stored.data() + at);
    at += count;
  }
  std::vector<uint8_t>& plain = blob_read_.plain;
  try {
    DecodeStoredBLOB(stored, header);
  } catch (...) {
    if (!plain.empty()) {
      stream->WriteBuffer(plain.data(), plain.size());
      stream->SetPosition(0);
    }
    blob_read_.Wipe();
    throw;
  }
  stream->WriteBuffer(plain.data(), plain.size());
  stream->SetPosition(0);
  blob_read_.Wipe();
}

void TQuorDataManager::ReadBLOBBytes(int64_t offset, int64_t count, uint8_t* into) {
  bdf_->SetPosition(offset);
  if (bdf_->Read(into, count) != count) {
    RaiseShortRead(*bdf_, offset, "BLOB blocks beyond the end of the file",
                   "TQuorDataManager.tvReadBLOBValue");
  }
}

void TQuorDataManager::DecodeStoredBLOB(std::vector<uint8_t>& stored, const TBLOBHeader& header) {
  if (encrypted_ && !cipher_) {
    throw Exception("Error in TQuorDataManager.tvReadBLOBValue - no password specified.");
  }
  DecodeBLOBValue(stored, header, table_.Header.BLOBCompression, table_.Header.Version,
                  cipher_.get(), blob_read_.plain, &blob_read_.inflater);
}

void TQuorDataManager::WriteBLOBValue(TStream* stream, int32_t field_no, int32_t rec_no) {
  Guard guard(lock_);
  if (!active_ || !table_.Layout.HasBLOBs()) return;
  CheckStoreUsable();
  LoadBLOBs();
  if (blob_directory_.RecordCount() == 0) return;
  if (stream == nullptr) {
    throw Exception("Error in TQuorDataManager.tvWriteBLOBValue - stream is not opened.");
  }
  const int32_t row = blob_directory_.RowOf(rec_no, BLOBFieldIndex(field_no));
  const int64_t size = stream->Size();
  if (size == 0) {
    blob_directory_.DeleteValue(row);
    blobs_dirty_ = true;
    return;
  }
  if (encrypted_ && !cipher_) {
    throw Exception("Error in TQuorDataManager.tvWriteBLOBValue - no password specified.");
  }
  std::vector<uint8_t> plain(static_cast<size_t>(size));
  stream->SetPosition(0);
  stream->ReadBuffer(plain.data(), plain.size());
  TBLOBHeader coded = blob_directory_.Row(row);
  std::vector<uint8_t> stored;
  try {
    stored = EncodeBLOBValue(plain, table_.Layout.FieldType(field_no) == ftGraphic,
                             table_.Header.BLOBCompression, cipher_.get(),
                             blob_directory_.Header().BlockSize, coded, Deflater());
  } catch (...) {
    SecureWipe(plain.data(), plain.size());
    throw;
  }
  SecureWipe(plain.data(), plain.size());
  const auto blocks = static_cast<int32_t>(stored.size() / blob_directory_.Header().BlockSize);
  blob_directory_.Allocate(row, blocks);
  TBLOBHeader& target = blob_directory_.Row(row);
  target.StoredSize = coded.StoredSize;
  target.PlainSize = coded.PlainSize;
  target.CrcText = coded.CrcText;
  blobs_dirty_ = true;
  log_->AddEntry(std::move(stored), blob_directory_.Parts(row));
  FlushIfDue();
}

TBLOBDeflater* TQuorDataManager::Deflater() {
  if (table_.Header.BLOBCompression != 1) return nullptr;
  if (!deflater_) deflater_ = std::make_unique<TBLOBDeflater>();
  return deflater_.get();
}

void TQuorDataManager::DeleteBLOBValue(int32_t field_no, int32_t rec_no) {
  Guard guard(lock_);
  if (!active_ || !table_.Layout.HasBLOBs()) return;
  LoadBLOBs();
  if (blob_directory_.RecordCount() == 0) return;
  blob_directory_.DeleteValue(blob_directory_.RowOf(rec_no, BLOBFieldIndex(field_no)));
  blobs_dirty_ = true;
}

void TQuorDataManager::tvAddBLOBRecord() {
  Guard guard(lock_);
  if (!table_.Layout.HasBLOBs()) return;
  LoadBLOBs();
  blob_directory_.AddRecord();
  blobs_dirty_ = true;
}

void TQuorDataManager::DeleteBLOBRecord(int32_t rec_no) {
  Guard guard(lock_);
  if (!table_.Layout.HasBLOBs()) return;
  LoadBLOBs();
  if (rec_no < 0 || rec_no >= blob_directory_.RecordCount()) return;
  blob_directory_.DeleteRecord(rec_no);
  blobs_dirty_ = true;
}

void TQuorDataManager::ReadBLOBDirectory() {
  try {
    blob_directory_.Load(*bif_, table_.Header.Version, table_.Layout.BlobFieldCount(),
                         bdf_->GetSize(), table_name_);
  } catch (const std::exception&) {
    if (!repair_mode_) throw;
    blob_directory_.Reset(blob_block_size_, table_.Layout.BlobFieldCount(), table_.Header.Version);
    blob_directory_.SetBlockTotal(static_cast<int32_t>(
        std::min<int64_t>(bdf_->GetSize() / blob_block_size_, INT32_MAX)));
    blobs_dirty_ = true;  // the stored image is the damaged one
  }
  blob_block_size_ = blob_directory_.Header().BlockSize;
  if (log_) log_->SetBlockSize(blob_block_size_);
  blobs_loaded_ = true;
}

void TQuorDataManager::LoadBLOBs() {
  Guard guard(lock_);
  if (blobs_loaded_ || !active_ || !table_.Layout.HasBLOBs()) return;
  try {
    ReadBLOBDirectory();
  } catch (const ETableCorrupted& e) {
    throw Exception(BLOBsUnreadableMessage(table_name_, e.Detail()));
  } catch (const std::exception& e) {
    throw Exception(BLOBsUnreadableMessage(table_name_, e.what()));
  }
  // As the open did before the directory waited for its first use; the
  // record count has not changed since the open.
  if (table_.Header.RecordCount != blob_directory_.RecordCount()) FixBLOBRecordCount(true);
}

void TQuorDataManager::FixBLOBRecordCount(bool flush) {
  while (blob_directory_.RecordCount() > table_.Header.RecordCount) {
    blob_directory_.DeleteRecord(blob_directory_.RecordCount() - 1);
  }
  while (blob_directory_.RecordCount() < table_.Header.RecordCount) blob_directory_.AddRecord();
  blobs_dirty_ = true;
  BumpChangeCounter();
  if (flush) FlushBuffers();
}

// ---------------------------------------------------------------- registry

std::string BLOBsUnreadableMessage(std::string_view table_name, std::string_view cause) {
  if (cause.empty())
    return "TQuorDataset.OpenTable - table " + Quoted(table_name) + " has a corrupted blob headers.";
  return "TQuorDataManager.LoadBLOBs - table " + Quoted(table_name) +
         " has a corrupted blob headers: " + std::string(cause);
}

TQuorDataManager* tvGetDataManager(std::string_view table_name, TTableFileHost* host) {
  Registry& registry = DataManagers();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  if (host == nullptr) throw Exception("tvGetDataManager - nil pointer to DatabaseManager.");
  for (auto it = registry.managers.rbegin(); it != registry.managers.rend(); ++it) {
    if (SameName((*it)->TableName(), table_name) && (*it)->Host().Key() == host->Key()) {
      return it->get();
    }
  }
  registry.managers.push_back(std::make_unique<TQuorDataManager>(table_name, *host));
  return registry.managers.back().get();
}

void tvFreeDataManager(TQuorDataManager* manager) {
  Registry& registry = DataManagers();
  std::unique_ptr<TQuorDataManager> freed;
  {
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    auto& list = registry.managers;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [manager](const auto& m) { return m.get() == manager; });
    if (it == list.end()) return;
    freed = std::move(*it);
    list.erase(it);
    freed.reset();
  }
}

void FreeAllDataManagers() {
  Registry& registry = DataManagers();
  std::lock_guard<std::recursive_mutex> guard(registry.lock);
  while (!registry.managers.empty()) {
    std::unique_ptr<TQuorDataManager> freed = std::move(registry.managers.back());
    registry.managers.pop_back();
  }
}

}  // namespace vl
