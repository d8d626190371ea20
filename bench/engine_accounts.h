// The Accounts workload's table in this engine: the table with its three
// case-insensitive indexes, filled through the data manager (the bulk path,
// without a dataset), shared by the programs that compare the engine.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/account_record.h"
#include "bench/accounts_workload.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/stored_bytes.h"
#include "platform/stream.h"

namespace vl::bench {

// A table client without a table password: the database file is encrypted.
class AccountsClient : public TTableClient {
 public:
  explicit AccountsClient(int32_t records = kAccounts) : records_(records) {}
  const std::string& TablePassword() const override { return password_; }
  bool TableReadOnly() const override { return false; }
  void SetTableReadOnly(bool) override {}
  bool InMemory() const override { return false; }
  bool Temporary() const override { return false; }
  bool CacheEnabled() const override { return true; }
  int32_t RecordCountHint() const override { return records_; }

 private:
  std::string password_;
  int32_t records_;
};

enum AccountField { kCategory, kType, kName, kLogin, kPassword, kUrl, kNotes, kJoined, kEdited };

// The password of the encrypted database files the benchmarks keep their
// tables in.
inline constexpr const char* kAccountsFilePassword = "correct horse battery";

// Opens the encrypted database file (made when missing) under the name
// given; closing forgets the password, so a reopen goes through here too.
inline void OpenBenchDatabase(TQuorDatabase& database, const std::filesystem::path& file,
                              const std::string& name = "Accounts") {
  database.SetDatabaseName(name);
  database.SetDatabaseFileName(file.string());
  database.SetPassword(kAccountsFilePassword);
  database.Open();
}

inline void FillEngineAccounts(TTableFileHost& host, const std::vector<Account>& accounts) {
  TFieldDefs fields;
  fields.Add("Category", ftString, 20);
  fields.Add("Account_Type", ftString, 30);
  fields.Add("Account_Name", ftString, 30);
  fields.Add("Login_ID", ftString, 30);
  fields.Add("Password", ftString, 30);
  fields.Add("URL", ftMemo);
  fields.Add("Notes", ftMemo);
  fields.Add("Date_Joined", ftDateTime);
  fields.Add("Last_Edit_Date", ftDateTime);
  fields.Add("RecNo", ftAutoInc);
  TIndexDefs indexes;
  indexes.Add("Account Name", "Account_Name", {ixCaseInsensitive});
  indexes.Add("Category", "Category;Account_Name", {ixCaseInsensitive});
  indexes.Add("Account Type", "Account_Type;Account_Name", {ixCaseInsensitive});
  {
    TQuorDataManager maker("Accounts", host);
    maker.SetBLOBCompression(1);
    maker.CreateTable(fields, indexes, static_cast<int32_t>(accounts.size()), false);
  }
  AccountsClient client(static_cast<int32_t>(accounts.size()));
  TQuorDataManager* m = tvGetDataManager("Accounts", &host);
  if (m->ConnectDataset(client) != kTableOpened) std::exit(1);
  const TRecordLayout& layout = m->Layout();
  std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()));
  for (size_t i = 0; i < accounts.size(); ++i) {
    const Account& a = accounts[i];
    PutAccountTexts(layout, record, a, static_cast<uint32_t>(i + 1));
    // Date-times are stored as milliseconds.
    stored::Put<double>(record.data(), layout.FieldOffset(kJoined), a.joined * 86400000.0);
    stored::Put<double>(record.data(), layout.FieldOffset(kEdited), a.edited * 86400000.0);
    for (int field = 0; field < layout.FieldCount(); ++field)
      layout.SetNull(record.data(), field, field == kUrl || (field == kNotes && a.notes.empty()));
    m->AddRecord(record.data(), 0);
    m->tvAddBLOBRecord();
    TMemoryStream url;
    url.WriteText(a.url);
    m->WriteBLOBValue(&url, kUrl, m->RecordCount() - 1);
    if (!a.notes.empty()) {
      TMemoryStream notes;
      notes.WriteText(a.notes);
      m->WriteBLOBValue(&notes, kNotes, m->RecordCount() - 1);
    }
  }
  m->DisconnectDataset(client);
}

}  // namespace vl::bench
