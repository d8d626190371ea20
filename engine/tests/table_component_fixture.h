// A fixture for the table component: a folder database in a fresh temporary
// folder, tables made through TQuorTable, and records read back through the
// shared data manager.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/table_rebuild.h"

namespace vl::testing {

class TableComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    folder_ = std::filesystem::temp_directory_path() /
              ("vl_tbl_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    tables_.clear();
    ShutDownTableEngine();
    std::filesystem::remove_all(folder_);
  }

  std::string Folder() const { return folder_.string(); }

  // A table component on the folder database.
  TQuorTable& NewTable(const std::string& name) {
    tables_.push_back(std::make_unique<TQuorTable>());
    TQuorTable& table = *tables_.back();
    table.SetDatabaseName(Folder());
    table.SetTableName(name);
    return table;
  }

  // Table "People": Name string 20 (index ByName), Category string 10
  // (index ByCategory), Age integer; the record id shown as "Id".
  TQuorTable& CreatePeople(const std::string& name = "People") {
    TQuorTable& table = NewTable(name);
    table.FieldDefs().Add("Id", ftAutoInc);
    table.FieldDefs().Add("Name", ftString, 20);
    table.FieldDefs().Add("Category", ftString, 10);
    table.FieldDefs().Add("Age", ftInteger);
    table.IndexDefs().Add("ByName", "Name", {});
    table.IndexDefs().Add("ByCategory", "Category;Name", {});
    table.CreateTable();
    return table;
  }

  static void Add(TQuorTable& table, const std::string& name, const std::string& category,
                  int age) {
    table.Append();
    table.FieldByName("Name").SetAsString(name);
    if (!category.empty()) table.FieldByName("Category").SetAsString(category);
    table.FieldByName("Age").SetAsInteger(age);
    table.Post();
  }

  // The values of a field in visible order.
  static std::vector<std::string> Column(TQuorTable& table, const std::string& field) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
      values.push_back(table.FieldByName(field).AsString());
    return values;
  }

  std::filesystem::path folder_;
  std::vector<std::unique_ptr<TQuorTable>> tables_;
};

// The same, with a database component open on the folder, for tests that
// reach its manager or maintenance calls.
class FolderDatabaseTest : public TableComponentTest {
 protected:
  void SetUp() override {
    TableComponentTest::SetUp();
    database_.SetDatabaseName(Folder());
    database_.Open();
  }
  void TearDown() override {
    database_.Close();
    TableComponentTest::TearDown();
  }

  TQuorDatabase database_;
};

}  // namespace vl::testing
