// TQuorDatabase::RepairDatabase: the store, then every table.
#include <cmath>
#include <memory>

#include "crypto/secure_wipe.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_dialogs.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "engine/table_swap.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "store/qsfs_plain_file_system.h"
#include "store/single_file_system.h"

namespace vl {

namespace {

bool IsRebuildCopy(const std::string& name) {
  const std::string suffix = TemporaryTableName("");
  return name.size() > suffix.size() && name.ends_with(suffix);
}

}  // namespace

bool TQuorDatabase::RepairDatabase(std::string& log, bool check_data) {
  const std::string prefix = "TQuorDatabase.RepairDatabase - ";
  log.clear();
  cancel_ = false;
  if (Connected()) throw Exception(prefix + " Database is connected.");
  DoProgress(tvppRepairDB, 0);
  bool result = true;
  bool store_cancelled = false;
  if (!file_name_.empty()) {
    if (AttachForMaintenance(prefix) == nullptr) {
      DoProgress(tvppRepairDB, 100);
      return true;
    }
    struct Detach {
      TQuorDatabase& db;
      ~Detach() { db.DetachManager(); }
    } detach{*this};
    bool read_only = false;
    auto* registered = dynamic_cast<TQSFSPlainFileSystem*>(PFSManager().GetPFSHandle(
        file_name_, password_, fsmSingleFile, read_only, in_memory_, dfmNormal));
    if (registered != nullptr) {
      store_cancelled = RunStoreOperation(registered->Store(), tvppRepairDB, 0.5,
                                          [&] { return registered->Store().Repair(log, check_data); },
                                          result);
    } else {
      // A store whose directory or maps a normal open refuses is opened
      // tolerantly, for its repair only.
      std::unique_ptr<TQSingleFileSystem> damaged;
      try {
        if (!in_memory_) damaged = TQSingleFileSystem::OpenForRepair(file_name_, password_);
      } catch (const std::exception&) {
        damaged.reset();
      }
      if (!damaged) throw Exception(prefix + (Encrypted() ? "Invalid password." : " PFSHandle = nil."));
      store_cancelled = RunStoreOperation(*damaged, tvppRepairDB, 0.5,
                                          [&] { return damaged->Repair(log, check_data); }, result);
      damaged.reset();
      // The repaired store is opened as any other.
      DetachManager();
      AttachManager();
    }
    DoProgress(tvppRepairDB, 50);
    std::vector<std::string> left;
    if (!store_cancelled && !cancel_) {
      if (!RepairTables(log, check_data, left)) result = false;
      // Each table was rebuilt into new pages of the store while its old
      // pages stayed, free now but still in the file: without a second
      // compaction a repaired file came out twice the size of a compacted
      // one. This pass only drops free pages, too late to be cancelled.
      if (!cancel_ && !CompactAfterTables(prefix, log)) result = false;
    }
    DoProgress(tvppRepairDB, 100);
    if (store_cancelled) {
      log += "\r\nRepairDatabase cancelled. Original database file restored.";
      return false;
    }
    if (cancel_) {
      // The store was repaired already: say so, and which tables were not.
      log += "\r\nRepairDatabase cancelled. The database file was repaired; tables not repaired:";
      for (const std::string& name : left) log += " \"" + name + "\"";
      log += ".";
      return false;
    }
    return result;
  }
  // A folder or memory database: its tables only.
  AttachManager();
  struct Detach {
    TQuorDatabase& db;
    ~Detach() { db.DetachManager(); }
  } detach{*this};
  DoProgress(tvppRepairDB, 50);
  std::vector<std::string> left;
  result = RepairTables(log, check_data, left);
  DoProgress(tvppRepairDB, 100);
  if (cancel_) {
    log += "\r\nRepairDatabase cancelled. Tables not repaired:";
    for (const std::string& name : left) log += " \"" + name + "\"";
    log += ".";
    return false;
  }
  return result;
}

bool TQuorDatabase::CompactAfterTables(const std::string& prefix, std::string& log) {
  TQSingleFileSystem& store = MaintenanceStore(prefix, " PFSHandle = nil.");
  // The tables' old pages, free now, give their disk space back first: the
  // file then holds no more than the compaction's copy will, and the
  // repair needs room for the kept copy and one new store at a time.
  store.DiscardFreePages();
  std::string compaction_log;
  if (store.Repair(compaction_log, false)) return true;
  log += compaction_log + "\r\n";
  return false;
}

bool TQuorDatabase::RepairTables(std::string& log, bool check_data,
                                 std::vector<std::string>& left) {
  TQuorDatabaseManager& host = *manager_;
  // A rebuild cut short is finished or undone first; its copies are not
  // tables of their own.
  for (const std::string& name : host.GetTableNames())
    if (!IsRebuildCopy(name)) RecoverTableSwap(host, kFileStoreDisk, name);
  std::vector<std::string> names;
  for (const std::string& name : host.GetTableNames())
    if (!IsRebuildCopy(name)) names.push_back(name);

  TQuorTable work;
  work.SetSessionName(session_->SessionName());
  if (!name_.empty())
    work.SetDatabaseName(name_);
  else
    work.SetDatabaseName(directory_);
  bool result = true;
  const auto count = static_cast<double>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (cancel_) {
      left.assign(names.begin() + static_cast<std::ptrdiff_t>(i), names.end());
      return false;
    }
    const std::string& name = names[i];
    work.SetTableName(name);
    work.SetPassword("");
    if (work.Exists()) {
      if (work.IsTableEncrypted()) {
        std::string password;
        for (;;) {
          if (!ShowTablePasswordDialog(password, QuotedString(name, '"'))) {
            cancel_ = true;
            break;
          }
          TQuorDataManager probe(name, host);
          probe.SetPassword(password);
          if (probe.CheckPassword()) break;
        }
        if (cancel_) {
          SecureWipe(password);
          left.assign(names.begin() + static_cast<std::ptrdiff_t>(i), names.end());
          return false;
        }
        work.SetPassword(password);
        SecureWipe(password);
      }
      std::string table_log;
      bool repaired;
      try {
        repaired = work.RepairTable(table_log);
      } catch (const std::exception& e) {
        // One table's failure does not stop the others.
        repaired = false;
        table_log += e.what();
      }
      if (!repaired) {
        result = false;
        log += "Table \"" + name + "\" repaired with errors. Error log:\r\n" + table_log + "\r\n";
        if (check_data) {
          try {
            work.DeleteTable();
            log += "Table deleted.\r\n";
          } catch (const std::exception& e) {
            log += std::string("Table could not be deleted: ") + e.what() + "\r\n";
          }
        }
      }
    }
    DoProgress(tvppRepairDB, (static_cast<double>(i) + 1) / count * 50 + 50);
  }
  work.SetPassword("");
  return result;
}

}  // namespace vl
