// Restructure and repair stopped at every write: after the stop, recovery
// (what opening the table runs) must leave exactly the old or exactly the
// new table under the name, no copy or marker, and after a finished
// restructure no backup.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/table_rebuild.h"
#include "engine/table_swap.h"
#include "engine/tests/memory_table_host.h"
#include "engine/tests/stored_table.h"

namespace vl::testing {
namespace {

// Renames and deletes count as writes too: a stop can fall between any two
// steps of a swap.
class TCrashHost : public TMemoryTableHost {
 public:
  bool RenameTableFile(std::string_view old_name, std::string_view new_name,
                       uint8_t mode) override {
    budget.Spend();
    return TMemoryTableHost::RenameTableFile(old_name, new_name, mode);
  }
  bool DeleteTableFile(std::string_view name, uint8_t mode) override {
    budget.Spend();
    return TMemoryTableHost::DeleteTableFile(name, mode);
  }
};

class TableRebuildCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { InitCollation("en_US"); }
  void TearDown() override { FreeAllDataManagers(); }

  // Table "T": Name string 12 (index ByName), Body memo; `count` records,
  // the first two sharing id 3.
  static void MakeTable(TTableFileHost& host, int count) {
    TFieldDefs fields;
    fields.Add("Name", ftString, 12);
    fields.Add("Body", ftMemo);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    CreateTableFiles(host, "T", fields, indexes, {});
    TOpenedTable opened(host, "T", {});
    ASSERT_EQ(opened.Status(), 0);
    TQuorDataManager& m = opened.Manager();
    const TRecordLayout& layout = m.Layout();
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> image(static_cast<size_t>(layout.RecordSize()), 0);
      const std::string name = "n" + std::to_string(count - i);
      std::memcpy(image.data() + layout.FieldOffset(0), name.data(), name.size());
      layout.SetNull(image.data(), 1, false);
      layout.SetRecordId(image.data(), i < 2 ? 3 : static_cast<uint32_t>(i + 10));
      m.tvAddBLOBRecord();
      m.AddRecord(image.data(), -1);
      TMemoryStream body;
      const std::string text = "body of " + name + std::string(static_cast<size_t>(i * 50), '.');
      body.WriteBuffer(text.data(), text.size());
      m.WriteBLOBValue(&body, 1, m.RecordCount() - 1);
    }
    opened.Close();
  }

  // Runs `operation` on a fresh table with the write budget `stop_after`
  // (-1: unlimited), then "restarts": every data manager is dropped, the
  // budget lifted, and the swap recovered. Returns whether the operation
  // finished; `after` gets the table as recovery left it.
  bool RunOnce(int64_t stop_after, const std::function<void(TTableFileHost&)>& operation,
               StoredTable& before, StoredTable& after, TCrashHost& host) {
    MakeTable(host, 8);
    FreeAllDataManagers();
    before = ReadStoredTable(host, "T");
    FreeAllDataManagers();
    host.budget.left = stop_after;
    bool finished = true;
    try {
      operation(host);
    } catch (const std::exception&) {
      finished = false;
    }
    // The process ends: whatever it held open goes without writing more.
    FreeAllDataManagers();
    host.budget.left = -1;
    RecoverTableSwap(host, kFileStoreDisk, "T");
    after = ReadStoredTable(host, "T");
    FreeAllDataManagers();
    EXPECT_FALSE(host.Has(SwapMarkerName("T")));
    EXPECT_FALSE(AnyTableFileExists(host, kFileStoreDisk, TemporaryTableName("T")));
    return finished;
  }

  // Every stop point from the first write until the operation finishes.
  void RunMatrix(const std::function<void(TTableFileHost&)>& operation, bool backup_after) {
    StoredTable complete_before, complete;
    {
      TCrashHost host;
      ASSERT_TRUE(RunOnce(-1, operation, complete_before, complete, host));
      EXPECT_EQ(AnyTableFileExists(host, kFileStoreDisk, "T_backup"), backup_after);
    }
    ASSERT_NE(complete, complete_before) << "the operation changes nothing visible";
    int64_t stops = 0;
    for (int64_t n = 0;; ++n) {
      ASSERT_LT(n, 5000) << "the operation does not finish";
      TCrashHost host;
      StoredTable before, after;
      const bool finished = RunOnce(n, operation, before, after, host);
      ASSERT_EQ(before, complete_before);
      if (after == complete) {
        if (!backup_after) {
          EXPECT_FALSE(AnyTableFileExists(host, kFileStoreDisk, "T_backup")) << n;
        }
      } else {
        EXPECT_EQ(after, before) << "stopped after write " << n;
      }
      if (finished) break;
      ++stops;
    }
    EXPECT_GT(stops, 10);
  }
};

TEST_F(TableRebuildCrashTest, RestructureLeavesTheOldOrTheNewTable) {
  RunMatrix(
      [](TTableFileHost& host) {
        TFieldDefs fields;
        fields.Add("Title", ftString, 12);  // "Name" renamed: same place and type
        fields.Add("Body", ftMemo);
        fields.Add("Extra", ftInteger);
        TIndexDefs indexes;
        indexes.Add("ByTitle", "Title", {});
        RestructureTableFiles(host, kFileStoreDisk, "T", "", fields, indexes, {}, {});
      },
      false);
}

TEST_F(TableRebuildCrashTest, RepairLeavesTheOldOrTheNewTable) {
  RunMatrix(
      [](TTableFileHost& host) {
        std::string log;
        TRepairedStructure structure;
        RepairTableFiles(host, kFileStoreDisk, "T", "", log, structure, {});
      },
      false);
}

}  // namespace
}  // namespace vl::testing
