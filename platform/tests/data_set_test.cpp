/*
 * Drives a dataset held in memory through opening, moving, editing, bookmarks, filters and
 * calculated fields, and compares what happens with expected logs. The dataset logs its internal
 * steps, and its events too once LogEvents is called. Where consumers matter, a RecordingLink is
 * attached through a TDataSource, and the link logs what it is told. The dataset keeps a window of
 * records as large as its links ask for, so several tests separate the active record, which the
 * user sees, from the cursor, which may stand on the last record fetched.
 */
#include "platform/data_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data_link.h"
#include "platform/data_source.h"
#include "platform/database_error.h"
#include "platform/field_factory.h"
#include "platform/numeric_fields.h"
#include "platform/tests/memory_data_set.h"

namespace vl {
namespace {

using testing::FieldShape;
using testing::RecordingLink;
using testing::TMemoryDataSet;
using Log = std::vector<std::string>;

// Each test gets a dataset of its own, still closed, with a Name of ten bytes and an integer Age.
// A test opens it itself or through Fill.
class DataSetTest : public ::testing::Test {
 protected:
  DataSetTest() : ds({{"Name", ftString, 10}, {"Age", ftInteger}}) {}

  // Opens the dataset with the records named, then clears the log.
  void Fill(const std::vector<std::string>& names) {
    ds.Open();
    for (const std::string& name : names) {
      ds.Append();
      ds.FieldByName("Name").SetAsString(name);
      ds.Post();
    }
    // The last Post leaves the newest record current, so First goes back to the start before the
    // test begins.
    ds.First();
    ds.log.clear();
  }
  std::string Name() { return ds.FieldByName("Name").AsString(); }
  // The names shown in the link's rows, read the way a grid reads them.
  std::vector<std::string> Rows(TDataLink& link) {
    std::vector<std::string> names;
    // Field reads follow the active record, so stepping it through the rows lets Name read each of
    // them. The old row is put back at the end, which leaves the dataset as the test had it.
    const int saved = link.ActiveRecord();
    for (int row = 0; row < link.RecordCount(); ++row) {
      link.SetActiveRecord(row);
      names.push_back(Name());
    }
    link.SetActiveRecord(saved);
    return names;
  }

  TMemoryDataSet ds;
};

TEST_F(DataSetTest, OpenAndCloseRunTheirEventsInOrder) {
  ds.LogEvents();
  ds.Open();
  EXPECT_EQ(ds.log, (Log{"BeforeOpen", "InternalOpen", "AfterOpen"}));  // empty: no scroll
  EXPECT_TRUE(ds.Active());
  EXPECT_TRUE(ds.IsEmpty() && ds.Bof() && ds.Eof());
  EXPECT_TRUE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 2);
  // With one record stored, the second Open has a record to stand on, which is why AfterScroll is
  // expected then and not the first time. The record outlives Close.
  ds.Append();
  ds.FieldByName("Name").SetAsString("a");
  ds.Post();
  ds.log.clear();
  ds.Close();
  EXPECT_EQ(ds.log, (Log{"BeforeClose", "InternalClose", "AfterClose"}));
  EXPECT_EQ(ds.State(), dsInactive);
  EXPECT_EQ(ds.FieldCount(), 0);  // default fields go with the cursor
  ds.log.clear();
  ds.Open();
  EXPECT_EQ(ds.log, (Log{"BeforeOpen", "InternalOpen", "AfterOpen", "AfterScroll"}));
  EXPECT_EQ(Name(), "a");
}

TEST_F(DataSetTest, AnExceptionInsideOpenClosesWhatWasOpened) {
  ds.LogEvents();
  // The failure comes after InternalOpen has been logged. The dataset must then undo the
  // half-finished opening with InternalClose, skip AfterOpen and drop its default fields, so that
  // a later Open can start afresh.
  ds.fail_open = true;
  try {
    ds.Open();
    FAIL() << "open should fail";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Test: cannot open");
  }
  EXPECT_EQ(ds.log, (Log{"BeforeOpen", "InternalOpen", "InternalClose"}));
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.fail_open = false;
  ds.Open();
  EXPECT_TRUE(ds.Active());
}

TEST_F(DataSetTest, NavigationWalksTheRecordsAndSetsBofAndEof) {
  Fill({"a", "b", "c"});
  EXPECT_EQ(Name(), "a");
  EXPECT_TRUE(ds.Bof());
  ds.Next();
  EXPECT_EQ(Name(), "b");
  EXPECT_FALSE(ds.Bof() || ds.Eof());
  ds.Last();
  EXPECT_EQ(Name(), "c");
  EXPECT_TRUE(ds.Eof());
  // Moving on from the last record stays there and raises nothing.
  ds.Next();
  EXPECT_EQ(Name(), "c");
  EXPECT_TRUE(ds.Eof());
  // MoveBy returns the distance really covered: from "c" there are two records before the start,
  // so a request for -5 gives -2.
  EXPECT_EQ(ds.MoveBy(-5), -2);
  EXPECT_EQ(Name(), "a");
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.MoveBy(2), 2);
  EXPECT_EQ(Name(), "c");
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSetTest, ALinkOfSeveralRowsSeesAScrollingWindow) {
  Fill({"a", "b", "c", "d", "e"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  // The dataset widens its window to suit the link: three rows asked for here become a BufferCount
  // of 3 once the source connects them.
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(ds.BufferCount(), 3);
  EXPECT_EQ(Rows(link), (Log{"a", "b", "c"}));
  EXPECT_EQ(link.ActiveRecord(), 0);
  link.log.clear();

  ds.Next();
  ds.Next();
  EXPECT_EQ(link.ActiveRecord(), 2);
  // Both moves stay inside the window, so the rows keep their places and the scroll distance is 0.
  // The "check" before each one comes from leaving any edit before moving.
  EXPECT_EQ(link.log, (Log{"check", "scrolled 0", "check", "scrolled 0"}));
  link.log.clear();
  ds.Next();  // past the window: the rows move up by one
  EXPECT_EQ(link.log, (Log{"check", "scrolled 1"}));
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(Rows(link), (Log{"b", "c", "d"}));
  EXPECT_EQ(Name(), "d");

  ds.Last();
  EXPECT_EQ(Rows(link), (Log{"c", "d", "e"}));
  EXPECT_EQ(link.ActiveRecord(), 2);
  // From "e" to "a" is four records, so -4 comes back. The window is refilled from the top, and
  // the active row becomes 0.
  EXPECT_EQ(ds.MoveBy(-5), -4);
  EXPECT_EQ(Rows(link), (Log{"a", "b", "c"}));
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_TRUE(ds.Bof());

  link.SetBufferCount(1);
  EXPECT_EQ(ds.BufferCount(), 1);
  EXPECT_EQ(Name(), "a");
  link.SetDataSource(nullptr);
  EXPECT_FALSE(link.Active());
}

TEST_F(DataSetTest, ShrinkingTheWindowKeepsTheActiveRecord) {
  Fill({"a", "b", "c", "d", "e"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetBufferCount(4);
  link.SetDataSource(&source);
  // Puts "d" in row 3 of a window of four. A window of two has no such row, so shrinking must
  // shift the rows to "c", "d" and keep "d" active instead of cutting off the end.
  ds.MoveBy(3);
  ASSERT_EQ(Name(), "d");
  link.SetBufferCount(2);
  EXPECT_EQ(Name(), "d");
  EXPECT_EQ(ds.BufferedRecordCount(), 2);
  EXPECT_EQ(Rows(link), (Log{"c", "d"}));
  // The step to "e" shows that the cursor still agrees with the shifted rows.
  ds.Next();
  EXPECT_EQ(Name(), "e");
}

TEST_F(DataSetTest, EditCyclePathsRunTheirEventsInOrder) {
  struct Case {
    const char* name;
    std::function<void(TMemoryDataSet&)> action;
    Log expected;
  };
  const auto set_name = [](TMemoryDataSet& d) { d.FieldByName("Name").SetAsString("x"); };
  // Cancelling an insert leaves the new record for another one, so scroll events surround it;
  // cancelling an edit stays on the same record and has none. Where a move ends an edit, the post
  // or cancel must finish before BeforeScroll.
  const std::vector<Case> cases = {
      {"edit and post",
       [&](TMemoryDataSet& d) { d.Edit(); set_name(d); d.Post(); },
       {"BeforeEdit", "InternalEdit", "AfterEdit", "BeforePost", "InternalPost", "AfterPost"}},
      {"edit and cancel",
       [&](TMemoryDataSet& d) { d.Edit(); set_name(d); d.Cancel(); },
       {"BeforeEdit", "InternalEdit", "AfterEdit", "BeforeCancel", "InternalCancel",
        "AfterCancel"}},
      {"insert and post",
       [&](TMemoryDataSet& d) { d.Insert(); set_name(d); d.Post(); },
       {"BeforeInsert", "InternalInsert", "OnNewRecord", "AfterInsert", "BeforePost",
        "InternalPost", "AfterPost"}},
      {"append and cancel",
       [&](TMemoryDataSet& d) { d.Append(); set_name(d); d.Cancel(); },
       {"BeforeInsert", "InternalInsert", "OnNewRecord", "AfterInsert", "BeforeCancel",
        "BeforeScroll", "InternalCancel", "AfterCancel", "AfterScroll"}},
      {"delete",
       [&](TMemoryDataSet& d) { d.Delete(); },
       {"BeforeDelete", "BeforeScroll", "InternalDelete", "AfterDelete", "AfterScroll"}},
      {"delete while inserting cancels",
       [&](TMemoryDataSet& d) { d.Insert(); d.log.clear(); d.Delete(); },
       {"BeforeCancel", "BeforeScroll", "InternalCancel", "AfterCancel", "AfterScroll"}},
      {"scrolling while editing posts first",
       [&](TMemoryDataSet& d) { d.Edit(); set_name(d); d.log.clear(); d.Next(); },
       {"BeforePost", "InternalPost", "AfterPost", "BeforeScroll", "AfterScroll"}},
      {"an unmodified edit is cancelled by a scroll",
       [&](TMemoryDataSet& d) { d.Edit(); d.log.clear(); d.Next(); },
       {"BeforeCancel", "InternalCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
      {"refresh",
       [&](TMemoryDataSet& d) { d.Refresh(); },
       {"BeforeRefresh", "InternalRefresh", "AfterRefresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate dataset for each case keeps one action's changes out of the next. Two records are
    // needed so that Next has somewhere to go and Delete leaves a record to scroll to.
    TMemoryDataSet d({{"Name", ftString, 10}, {"Age", ftInteger}});
    d.Open();
    for (const char* name : {"a", "b"}) {
      d.Append();
      d.FieldByName("Name").SetAsString(name);
      d.Post();
    }
    d.First();
    // Events are logged from here on, after the records are in place, so the log holds just the
    // action.
    d.LogEvents();
    d.log.clear();
    c.action(d);
    EXPECT_EQ(d.log, c.expected);
    EXPECT_EQ(d.State(), dsBrowse);
  }
}

TEST_F(DataSetTest, LinksHearTheEditCycle) {
  Fill({"a"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetDataSource(&source);
  std::vector<TDataSetState> states;
  source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  // Drops whatever attaching the link has logged, leaving the edit cycle alone to be compared.
  link.log.clear();
  ds.Edit();
  ds.FieldByName("Age").SetAsInteger(3);
  ds.Post();
  // Edit checks the browse mode first, Post asks for pending values.
  EXPECT_EQ(link.log, (Log{"check", "record", "field Age", "update", "check", "changed"}));
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsEdit, dsBrowse}));
}

TEST_F(DataSetTest, PostedRecordsStayCurrentWhereTheyWerePut) {
  Fill({"a", "c"});
  ds.Next();
  ds.Insert();  // before "c"
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  ds.FieldByName("Name").SetAsString("b");
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(Name(), "b");
  // "b" went in before "c", so it is the second of three records.
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Append();
  ds.FieldByName("Name").SetAsString("d");
  ds.Post();
  EXPECT_EQ(Name(), "d");
  // Standing on the last record is not enough for Eof: after Append and Post it is still false.
  EXPECT_TRUE(ds.Eof() == false);
  std::vector<std::string> names;
  for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(Name());
  EXPECT_EQ(names, (Log{"a", "b", "c", "d"}));
}

TEST_F(DataSetTest, InsertInAFullWindowGoesBeforeTheActiveRecord) {
  Fill({"a", "b", "c", "d"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  ds.Next();  // the cursor stands on "c", the last fetched record
  // The window holds "a", "b", "c" with "b" active. Inserting at the cursor instead of the active
  // record would put "x" before "c", giving a, b, x, c, d.
  ds.Insert();
  ds.FieldByName("Name").SetAsString("x");
  ds.Post();
  std::vector<std::string> names;
  for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(Name());
  EXPECT_EQ(names, (Log{"a", "x", "b", "c", "d"}));
}

TEST_F(DataSetTest, EditingInAWindowWorksOnTheActiveRecordNotTheLastFetched) {
  Fill({"a", "b", "c", "d"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetBufferCount(4);
  link.SetDataSource(&source);
  ds.Next();
  ASSERT_EQ(ds.Position(), 3);  // the cursor stands on the last record fetched
  ds.Edit();
  ds.FieldByName("Name").SetAsString("B");
  ds.Post();
  EXPECT_EQ(Name(), "B");
  ds.Next();
  // The active record is now "c", and that is the one to go, though the cursor may be further on.
  // Three records remain, so the window of four is left with three rows.
  ds.Delete();
  EXPECT_EQ(Name(), "d");
  EXPECT_EQ(Rows(link), (Log{"a", "B", "d"}));
}

TEST_F(DataSetTest, DeleteMovesToTheNextRecordOrBackAtTheEnd) {
  Fill({"a", "b", "c"});
  ds.Next();
  // Deleting "b" brings up "c", the record after it. Deleting "c", now the last, falls back to
  // "a", and deleting "a" leaves nothing; one more Delete raises an error.
  ds.Delete();
  EXPECT_EQ(Name(), "c");
  ds.Delete();
  EXPECT_EQ(Name(), "a");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  try {
    ds.Delete();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Test: Cannot perform this operation on an empty dataset");
  }
}

TEST_F(DataSetTest, EditErrorsLeaveTheStateAlone) {
  Fill({"a"});
  EXPECT_THROW(ds.Post(), EDatabaseError);  // not editing
  ds.Edit();
  ds.FieldByName("Name").Clear();
  ds.FieldDefs()[0].SetRequired(true);
  // The dataset is open, so its field objects already exist; the flag is set on the live field as
  // well as on its definition.
  ds.FieldByName("Name").SetRequired(true);
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Test: Field 'Name' must have a value");
  }
  // A refused Post leaves the record in editing, so the caller can supply the value or cancel.
  // Cancel here brings back "a" in place of the cleared name.
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  EXPECT_EQ(Name(), "a");

  ds.read_only = true;
  // The refusal must come before the state changes, or the dataset would be left editing a record
  // it cannot store.
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_THROW(ds.Append(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_THROW(ds.FieldByName("Name").SetAsString("x"), EDatabaseError);  // browse state
}

TEST_F(DataSetTest, EditOfAnEmptyDatasetInserts) {
  Fill({});
  // With no record to edit, Edit starts a new one, and cancelling it leaves the dataset empty
  // again.
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(DataSetTest, CheckBrowseModePostsOnlyModifiedRecords) {
  Fill({"a"});
  ds.Edit();
  ds.CheckBrowseMode();
  EXPECT_EQ(ds.State(), dsBrowse);
  ds.Insert();
  ds.CheckBrowseMode();  // nothing written: the new record is dropped
  EXPECT_EQ(ds.RecordCount(), 1);
  ds.Edit();
  ds.FieldByName("Name").SetAsString("b");
  ds.CheckBrowseMode();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Name(), "b");
  ds.Close();
  // A closed dataset has no browse mode to return to, so this raises an error instead of passing
  // silently.
  EXPECT_THROW(ds.CheckBrowseMode(), EDatabaseError);
}

TEST_F(DataSetTest, OnNewRecordValuesDoNotCountAsModified) {
  ds.OnNewRecord = [](TDataSet& d) { d.FieldByName("Age").SetAsInteger(18); };
  Fill({});
  ds.Append();
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 18);
  // The handler wrote Age, yet the record counts as untouched. CheckBrowseMode and scrolling can
  // therefore drop a new record that holds nothing but its initial values.
  EXPECT_FALSE(ds.Modified());
  ds.Cancel();
  ds.OnNewRecord = [](TDataSet&) { throw EDatabaseError("no"); };
  // An exception from the handler abandons the insert and leaves the dataset browsing.
  EXPECT_THROW(ds.Append(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecords) {
  Fill({"a", "b", "c", "d", "e", "f", "g"});
  ds.MoveBy(2);
  const TBookmark mark = ds.GetBookmark();
  ASSERT_EQ(mark.size(), 4u);
  EXPECT_TRUE(ds.BookmarkValid(mark.data()));
  ds.Last();
  const TBookmark last = ds.GetBookmark();
  // -1 means the first mark lies before the second: "c" comes before "g".
  EXPECT_EQ(ds.CompareBookmarks(mark.data(), last.data()), -1);
  ds.GotoBookmark(mark);
  EXPECT_EQ(Name(), "c");
  ds.GotoBookmark({});  // none: nothing happens
  EXPECT_EQ(Name(), "c");

  ds.Append();
  ds.FieldByName("Name").SetAsString("h");
  EXPECT_TRUE(ds.GetBookmark().empty());  // a new record has none yet
  ds.Post();
  // Once posted, the record has a bookmark, and it leads back to "h" from elsewhere.
  const TBookmark fresh = ds.GetBookmark();
  ds.First();
  ds.GotoBookmark(fresh);
  EXPECT_EQ(Name(), "h");
}

TEST_F(DataSetTest, ResyncCentresTheCurrentRecordAndRequiresItWhenExact) {
  Fill({"a", "b", "c", "d", "e", "f", "g"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetBufferCount(5);
  link.SetDataSource(&source);
  // Takes the mark of "d", the fourth record, then the test returns to the start so that
  // GotoBookmark has to move.
  const TBookmark mark = [&] {
    ds.MoveBy(3);
    return ds.GetBookmark();
  }();
  ds.First();
  ds.GotoBookmark(mark);  // resync with rmExact and rmCenter
  EXPECT_EQ(Name(), "d");
  // Five rows centred on "d" leave two on each side, which puts it in row 2.
  EXPECT_EQ(Rows(link), (Log{"b", "c", "d", "e", "f"}));
  EXPECT_EQ(link.ActiveRecord(), 2);

  // The cursor may stand on the last record fetched, so it is brought to the active one before
  // Resync reads the rows around it.
  ds.UpdateCursorPos();
  ds.Resync({});  // keeps the record in its row
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(Name(), "d");

  ds.CursorPosChanged();
  // -1 says that no row is known to match the cursor any more.
  EXPECT_EQ(ds.CurrentRecord(), -1);
  TBookmark gone = mark;
  // The altered mark belongs to none of the seven records, and an exact resync must fail instead
  // of settling on a neighbour.
  gone[0] = 99;
  EXPECT_THROW(ds.GotoBookmark(gone), EDatabaseError);  // "Record not found"
}

TEST_F(DataSetTest, DisabledControlsHearOneChangeAtTheEnd) {
  Fill({"a", "b", "c"});
  TDataSource source;
  source.SetDataSet(&ds);
  RecordingLink link;
  link.SetDataSource(&source);
  link.log.clear();
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Edit();
  ds.FieldByName("Name").SetAsString("x");
  ds.Post();
  // The calls nest: two DisableControls need two EnableControls, so the link still hears nothing
  // after the first.
  ds.EnableControls();
  EXPECT_TRUE(link.log.empty());
  ds.EnableControls();
  // The move, the edit, the field change and the post are not replayed one by one; a single
  // "changed" stands for them.
  EXPECT_EQ(link.log, (Log{"changed"}));
  EXPECT_FALSE(ds.ControlsDisabled());
}

TEST_F(DataSetTest, LinksFollowOpenCloseAndTheDestructionOfEitherSide) {
  // Declared outside the block so that it outlives the source. The source must detach the link as
  // it is destroyed, or the link would keep a dangling pointer.
  RecordingLink link;
  {
    TDataSource source;
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    EXPECT_FALSE(link.Active());
    ds.Open();
    EXPECT_TRUE(link.Active());
    // A disabled source makes its links inactive although the dataset stays open. With the two
    // opens and the close, that gives the five entries compared below.
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    source.SetEnabled(true);
    ds.Close();
    EXPECT_FALSE(link.Active());
    ds.Open();
    EXPECT_EQ(link.log, (Log{"active", "inactive", "active", "inactive", "active"}));
  }
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  {
    TDataSource source;
    source.SetDataSet(&ds);
    {
      RecordingLink short_lived;
      short_lived.SetBufferCount(4);
      short_lived.SetDataSource(&source);
      EXPECT_EQ(ds.BufferCount(), 4);
    }
    // The destroyed link no longer counts, so the window shrinks from 4 rows back to 1.
    EXPECT_EQ(ds.BufferCount(), 1);
    auto other = std::make_unique<TMemoryDataSet>(std::vector<FieldShape>{{"A", ftInteger}});
    source.SetDataSet(other.get());
    // The dataset goes first this time, and the source must forget it.
    other.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
  }
}

TEST_F(DataSetTest, CircularDataLinksAreRefused) {
  TDataSource source;
  source.SetDataSet(&ds);
  TMemoryDataSet detail({{"A", ftInteger}});
  detail.master_source = &source;
  // The question is whether following the source leads back to this dataset. The source serves ds,
  // so the answer is yes for ds; ds has no master yet, so the trail ends before detail.
  EXPECT_TRUE(ds.IsLinkedTo(&source));
  EXPECT_FALSE(detail.IsLinkedTo(&source));
  TDataSource detail_source;
  detail_source.SetDataSet(&detail);
  EXPECT_TRUE(ds.IsLinkedTo(&detail_source));  // detail_source -> detail -> source -> ds
  ds.master_source = &detail_source;  // ds -> detail -> ds
  try {
    // Following source now leads to ds, detail_source and then detail, so letting source serve
    // detail would close a loop. It is refused before the source changes hands.
    source.SetDataSet(&detail);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Circular datalinks are not allowed");
  }
  // detail_source is destroyed at the end of this test, before the fixture's dataset, so the
  // pointer to it is cleared first.
  ds.master_source = nullptr;
}

TEST_F(DataSetTest, CalculatedFieldsAreComputedForEveryRecord) {
  auto calc = CreateField(ftInteger, "Double");
  calc->SetFieldKind(fkCalculated);
  ds.AddField(CreateField(ftString, "Name", 10));
  ds.AddField(CreateField(ftInteger, "Age"));
  // The dataset takes ownership of the field; the returned reference is what the test can still
  // use.
  TField& twice = ds.AddField(std::move(calc));
  std::vector<TDataSetState> seen;
  ds.OnCalcFields = [&](TDataSet& d) {
    seen.push_back(d.State());
    d.FieldByName("Double").SetAsInteger(d.FieldByName("Age").AsInteger() * 2);
  };
  ds.Open();
  EXPECT_FALSE(ds.DefaultFields());
  // A calculated field has no stored column, hence -1 for its number.
  EXPECT_EQ(twice.FieldNo(), -1);
  EXPECT_EQ(ds.CalcFieldsSize(), 5);
  ds.Append();
  ds.FieldByName("Age").SetAsInteger(21);  // recalculated on change
  EXPECT_EQ(twice.AsInteger(), 42);
  ds.Post();
  EXPECT_EQ(twice.AsInteger(), 42);
  EXPECT_FALSE(seen.empty());
  // The handler runs in a state of its own, which lets it write the calculated field even while
  // the dataset is browsing. The former state is restored afterwards.
  for (TDataSetState state : seen) EXPECT_EQ(state, dsCalcFields);
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, FilteredRecordsAreSkippedInTheFilterState) {
  Fill({"a", "bb", "c", "dd"});
  TDataSetState state = dsInactive;
  ds.OnFilterRecord = [&](TDataSet& d, bool& accept) {
    state = d.State();
    // Accepts names of two letters, so "a" and "c" are passed over in both First and Next.
    accept = d.FieldByName("Name").AsString().size() == 2;
  };
  ds.SetFiltered(true);
  ds.First();
  std::vector<std::string> names;
  for (; !ds.Eof(); ds.Next()) names.push_back(Name());
  EXPECT_EQ(names, (Log{"bb", "dd"}));
  // During the handler the dataset is in dsFilter, so field reads refer to the record under test.
  EXPECT_EQ(state, dsFilter);
}

TEST_F(DataSetTest, PersistentFieldsMustMatchTheStoredTypes) {
  ds.AddField(CreateField(ftString, "Name", 4));  // takes the stored size
  ds.AddField(CreateField(ftString, "Age", 10));
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Test: Type mismatch for field 'Age', expecting: String actual: Integer");
  }
  EXPECT_FALSE(ds.Active());
  // The failed Open leaves the added fields in place, so the wrong one is taken out before an
  // integer field replaces it.
  ds.Fields().Remove(ds.FindField("Age"));
  ds.AddField(std::make_unique<TIntegerField>()).SetFieldName("Age");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("Name").Size(), 10);
  // Fields can be added while the dataset is closed; once open, it refuses them.
  EXPECT_THROW(ds.AddField(CreateField(ftInteger, "More")), EDatabaseError);
  try {
    ds.FieldByName("Missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Test: Field 'Missing' not found");
  }
  EXPECT_EQ(ds.FindField("age"), &ds.FieldByName("AGE"));
  // The list is split at the semicolon and the space after it is ignored. The result follows the
  // order of the list, not of the fields, so "Age" comes first.
  const std::vector<TField*> list = ds.GetFieldList("Age; Name");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->FieldName(), "Age");
  // One unknown name fails the whole call, even though "Age" exists.
  EXPECT_THROW(ds.GetFieldList("Age;Nope"), EDatabaseError);
}

TEST_F(DataSetTest, FieldDefsCanBeReadWithoutOpening) {
  ds.FieldDefs().Update();
  EXPECT_FALSE(ds.Active());
  ASSERT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_EQ(ds.FieldDefs()[1].Name(), "Age");
  EXPECT_EQ(ds.FieldDefs()[1].FieldNo(), 2);
  // Events are not being logged here, but internal steps are: InternalClose appears without
  // InternalOpen, so the definitions are read without a full opening.
  EXPECT_EQ(ds.log, (Log{"InternalClose"}));
}

}  // namespace
}  // namespace vl
