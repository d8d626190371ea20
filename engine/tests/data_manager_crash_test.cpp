// The machine stops at the N-th write of a session's changes, for every N
// until the session completes: reopening never fails, shows no record
// twice, counts only records that were written, keeps each record in one of
// the states it was posted in, and keeps its indexes in order; a session
// that completes keeps every post.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/tests/table_fixture.h"
#include "platform/clock.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TableFixture;
using testing::TableOptions;

class DataManagerCrashTest : public TableFixture {
 protected:
  using Image = std::vector<uint8_t>;

  Image Record(TQuorDataManager& m, uint32_t id, int version) {
    auto record = NewRecord(m, id);
    SetString(m, record, 0, "n" + std::to_string(id % 4) + "v" + std::to_string(version));
    Set<int32_t>(m, record, 1, version);
    return record;
  }
  void Post(TQuorDataManager& m, const Image& record) {
    m.AddRecord(record.data(), 0);
    m.tvAddBLOBRecord();
    TMemoryStream memo;
    memo.WriteText("memo of " + std::to_string(m.Layout().RecordId(record.data())));
    m.WriteBLOBValue(&memo, 2, m.RecordCount() - 1);
    history_[m.Layout().RecordId(record.data())].insert(Kept(m.Layout(), record.data()));
  }

  // The session whose writes are cut short: adds, updates and deletes,
  // then the close that writes them.
  void Session(TQuorDataManager& m) {
    Delete(m, 5);  // moves a record the stored header still counts
    for (uint32_t id = 21; id <= 25; ++id) Post(m, Record(m, id, 0));
    for (int32_t r : {2, 7, 22}) {
      const uint32_t id = m.Layout().RecordId(m.GetRecord(r));
      const Image record = Record(m, id, 1);
      m.UpdateRecord(record.data(), 0, r);
      history_[id].insert(Kept(m.Layout(), record.data()));
    }
    for (int32_t r : {3, 0, 10, -1}) {
      Delete(m, r < 0 ? m.RecordCount() - 1 : r);
    }
    m.CloseTable();
  }

  void Delete(TQuorDataManager& m, int32_t r) {
    deleted_.insert(m.Layout().RecordId(m.GetRecord(r)));
    m.tvDeleteRecord(0, r);
    m.DeleteBLOBRecord(r);
  }

  // The session's writes come at its close: a change made late (a loaded
  // machine) would let the log's age rule write what it holds in between.
  // The clock stands still.
  ManualClock clock_;
  std::map<uint32_t, std::set<Image>> history_;
  std::set<uint32_t> deleted_;
};

TEST_F(DataManagerCrashTest, EveryStopPointReopensSound) {
  Create("T",
         [](TFieldDefs& d) {
           d.Add("Name", ftString, 8);
           d.Add("Version", ftInteger);
           d.Add("Memo", ftMemo);
         },
         TableOptions{}.AutoIndexes(true));
  TQuorDataManager* m = Open("T");
  ASSERT_NE(m, nullptr);
  for (uint32_t id = 1; id <= 20; ++id) Post(*m, Record(*m, id, 0));
  Close(m);
  const auto before = host_.Snapshot();
  const auto base_history = history_;

  bool completed = false;
  for (int64_t n = 0; !completed && n < 200; ++n) {
    host_.Restore(before);
    history_ = base_history;
    deleted_.clear();
    m = Open("T");
    ASSERT_NE(m, nullptr);
    host_.budget = {n, 0, nullptr};
    try {
      Session(*m);
      completed = true;
    } catch (const Exception& e) {
      if (n == 199) ADD_FAILURE() << e.what();
    }
    Close(m);  // a close after the stop writes nothing more
    host_.budget = {};

    SCOPED_TRACE("stopped at write " + std::to_string(n));
    const auto& dat = host_.Bytes("T.dat");
    const int32_t stored_count = stored::Get<int32_t>(dat.data(), 264);
    m = Open("T");
    ASSERT_NE(m, nullptr) << "status " << status_;
    EXPECT_LE(m->RecordCount(), stored_count);
    EXPECT_GE(static_cast<int64_t>(host_.Bytes("T.dat").size()),
              m->HeaderSize() + int64_t{m->RecordCount()} * m->RecordSize());
    const std::set<uint32_t> ids = Ids(*m);
    for (int32_t r = 0; r < m->RecordCount(); ++r) {
      const uint32_t id = m->Layout().RecordId(m->GetRecord(r));
      ASSERT_TRUE(history_.contains(id)) << "id " << id;
      EXPECT_TRUE(history_[id].contains(Kept(m->Layout(), m->GetRecord(r)))) << "id " << id;
    }
    ExpectIndexesSound(*m);
    if (completed) {
      std::set<uint32_t> expected;
      for (const auto& [id, versions] : history_) {
        if (!deleted_.contains(id)) expected.insert(id);
      }
      EXPECT_EQ(ids, expected);
      for (int32_t r = 0; r < m->RecordCount(); ++r) {
        const uint32_t id = m->Layout().RecordId(m->GetRecord(r));
        TMemoryStream memo;
        m->ReadBLOBValue(&memo, 2, r);
        EXPECT_EQ(memo.ReadRest(), "memo of " + std::to_string(id));
      }
    }
    Close(m);
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace vl
