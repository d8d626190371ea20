// A memory database for dataset tests: tables made from field and index
// definitions, datasets opened on them, and small readers of what a dataset
// shows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/tbl_value.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_dataset.h"

namespace vl {

class DatasetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    db_.SetDatabaseName("MEMORY");
    db_.SetInMemory(true);
    db_.Open();
  }
  void TearDown() override {
    for (auto& ds : datasets_) ds->Close();
    datasets_.clear();
    db_.Close();
    ShutDownTableEngine();
  }

  void MakeTable(const std::string& name, const TFieldDefs& fields, const TIndexDefs& indexes) {
    TQuorDataManager maker(name, *db_.Manager());
    maker.CreateTable(fields, indexes, 10, false);
  }
  TQuorDataset& OpenDataset(const std::string& table, const std::string& index = "") {
    datasets_.push_back(std::make_unique<TQuorDataset>());
    TQuorDataset& ds = *datasets_.back();
    ds.SetDatabaseName("MEMORY");
    ds.SetTableName(table);
    ds.SetInMemory(true);
    if (!index.empty()) ds.SetIndexName(index);
    ds.Open();
    return ds;
  }
  static uint32_t CurrentId(TQuorDataset& ds) {
    TQTblValue value;
    ds.GetFieldValue(value, -1, true);
    uint32_t id = 0;
    std::memcpy(&id, value.Data(), 4);
    return id;
  }
  // The record ids in visible order, walked with First/Next.
  static std::vector<uint32_t> Ids(TQuorDataset& ds) {
    std::vector<uint32_t> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(CurrentId(ds));
    return ids;
  }
  // One field's texts in visible order.
  static std::vector<std::string> Texts(TQuorDataset& ds, const std::string& field) {
    std::vector<std::string> texts;
    for (ds.First(); !ds.Eof(); ds.Next()) texts.push_back(ds.FieldByName(field).AsString());
    return texts;
  }

  TQuorDatabase db_;
  std::vector<std::unique_ptr<TQuorDataset>> datasets_;
};

}  // namespace vl
