// A fixture for data-manager tests: a memory database, tables created from
// field definitions, datasets connected as test clients, and records built
// from the table's layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/stored_bytes.h"
#include "engine/tests/memory_table_host.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace vl::testing {

// The start of what the first use of a damaged BLOB directory raises: the
// routine that met it and the table, before the cause.
inline std::string FirstUseMessage(const std::string& table) {
  std::string message = BLOBsUnreadableMessage(table, "?");
  message.pop_back();
  return message;
}

struct TableOptions {
  std::string password;
  uint8_t compression = 0;
  int32_t block_size = 512;
  bool auto_indexes = false;

  TableOptions& Password(std::string value) { password = std::move(value); return *this; }
  TableOptions& Compression(uint8_t value) { compression = value; return *this; }
  TableOptions& AutoIndexes(bool value) { auto_indexes = value; return *this; }
};

class TableFixture : public ::testing::Test {
 protected:
  void SetUp() override { InitCollation("en_US"); }
  void TearDown() override { FreeAllDataManagers(); }

  // Creates table `name` with the given fields (and indexes).
  void Create(const std::string& name, const std::function<void(TFieldDefs&)>& fields,
              const TableOptions& options = {},
              const std::function<void(TIndexDefs&)>& indexes = {}) {
    TFieldDefs field_defs;
    fields(field_defs);
    TIndexDefs index_defs;
    if (indexes) indexes(index_defs);
    TQuorDataManager maker(name, host_);
    maker.SetEncrypted(!options.password.empty());
    maker.SetPassword(options.password);
    maker.SetBLOBCompression(options.compression);
    maker.SetBLOBBlockSize(options.block_size);
    maker.CreateTable(field_defs, index_defs, 1000, options.auto_indexes);
  }

  // Connects a new client; the manager, or nullptr when the status is not
  // 0 (kept in status_).
  TQuorDataManager* Open(const std::string& name, const std::string& password = {},
                         bool read_only = false, bool cache = true) {
    clients_.push_back(std::make_unique<TTestClient>(password, read_only));
    clients_.back()->cache_enabled = cache;
    TQuorDataManager* manager = tvGetDataManager(name, &host_);
    status_ = manager->ConnectDataset(*clients_.back());
    if (status_ != kTableOpened) {
      if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
      return nullptr;
    }
    return manager;
  }
  // Closes the table (the manager is freed).
  void Close(TQuorDataManager* manager) { tvFreeDataManager(manager); }
  // Table `name`, whose BLOB directory is damaged, opens without reading
  // it; the directory's first use (reading BLOB field `blob_field` of record
  // 0) raises the unreadable-directory message, and the close writes
  // nothing to the .bif file.
  void ExpectBLOBsRefusedAtFirstUse(const std::string& name, int32_t blob_field,
                                    const std::string& what) {
    const std::vector<uint8_t> bif = host_.Bytes(name + ".bif");
    TQuorDataManager* m = Open(name);
    ASSERT_NE(m, nullptr) << what << ": status " << status_;
    EXPECT_FALSE(m->BLOBsLoaded()) << what;
    TMemoryStream stream;
    try {
      m->ReadBLOBValue(&stream, blob_field, 0);
      ADD_FAILURE() << what << ": no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(FirstUseMessage(name))) << what << e.what();
    }
    EXPECT_FALSE(m->BLOBsLoaded()) << what;
    Close(m);
    EXPECT_EQ(host_.Bytes(name + ".bif"), bif) << what;
  }

  // A record of the manager's layout with every field null.
  std::vector<uint8_t> NewRecord(TQuorDataManager& m, uint32_t id) const {
    const TRecordLayout& layout = m.Layout();
    std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
    layout.SetRecordId(record.data(), id);
    for (int32_t i = 0; i < layout.FieldCount(); ++i) layout.SetNull(record.data(), i, true);
    return record;
  }
  void SetString(TQuorDataManager& m, std::vector<uint8_t>& record, int32_t field,
                 const std::string& text) const {
    const TRecordLayout& layout = m.Layout();
    uint8_t* slot = record.data() + layout.FieldOffset(field);
    std::memset(slot, 0, static_cast<size_t>(layout.FieldSize(field)));
    std::memcpy(slot, text.data(), std::min<size_t>(text.size(), layout.FieldSize(field) - 1));
    layout.SetNull(record.data(), field, false);
  }
  template <class T>
  void Set(TQuorDataManager& m, std::vector<uint8_t>& record, int32_t field, T value) const {
    stored::Put<T>(record.data(), static_cast<size_t>(m.Layout().FieldOffset(field)), value);
    m.Layout().SetNull(record.data(), field, false);
  }
  // The part of a record that the table keeps as given: data, id, nulls.
  static std::vector<uint8_t> Kept(const TRecordLayout& layout, const uint8_t* record) {
    return {record, record + layout.CrcOffset()};
  }
  // The ids of every record, checking that none repeats.
  static std::set<uint32_t> Ids(TQuorDataManager& m) {
    std::set<uint32_t> ids;
    for (int32_t r = 0; r < m.RecordCount(); ++r) {
      const uint32_t id = m.Layout().RecordId(m.GetRecord(r));
      EXPECT_TRUE(ids.insert(id).second) << "record id " << id << " twice";
    }
    return ids;
  }
  // Every index sorted, holding every record once, in key order.
  static void ExpectIndexesSound(TQuorDataManager& m) {
    TTableIndexes& indexes = m.Indexes();
    for (int32_t i = 0; i < indexes.Count(); ++i) {
      indexes.SortIndex(i, 1);
      const std::vector<int32_t> order = indexes.Array(i).ToVector();
      ASSERT_EQ(static_cast<int32_t>(order.size()), m.RecordCount()) << indexes.Header(i).Name;
      std::vector<bool> seen(order.size());
      for (int32_t r : order) {
        ASSERT_TRUE(r >= 0 && r < m.RecordCount() && !seen[r]) << indexes.Header(i).Name;
        seen[r] = true;
      }
      EXPECT_TRUE(indexes.Array(i).IsInKeyOrder(indexes.Order(i))) << indexes.Header(i).Name;
    }
  }

  TMemoryTableHost host_;
  std::vector<std::unique_ptr<TTestClient>> clients_;
  int32_t status_ = 0;
};

}  // namespace vl::testing
