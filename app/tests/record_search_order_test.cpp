// Find reads the notes in the order they are stored, window by window, yet
// must find exactly the record that a record-by-record scan in the grid's
// order finds: compared here with such a scan over the field's own text,
// from every start, in every sort order, with and without a filter.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/field_text_reader.h"
#include "app/record_search.h"
#include "app/tests/damaged_file.h"
#include "app/tests/program_fixture.h"
#include "app/text_finder.h"
#include "lib/text_compare.h"
#include "platform/exception.h"

namespace vl {
namespace {

const char* const kNames[] = {"Émile", "emma", "Ecole", "ılık", "İstanbul", "chata", "Straße",
                              "zoe",   "ab",   "Ab",    "007",  "Cibule",   "hrad",  "æble"};
const char* const kTypes[] = {"Web Site", "Email", "Bank"};

// A note of one of several shapes: none, short with accents and case, long
// over several 512-byte blocks and past a store page, with the word placed
// across a block's or a page's end.
std::string Note(int i) {
  const std::string filler = "lorem ipsum " + std::to_string(i) + " ";
  auto long_note = [&](size_t at, const std::string& word) {
    std::string text;
    while (text.size() < at) text += filler;
    text.resize(at);
    text += word;
    while (text.size() < at + 600) text += filler;
    return text;
  };
  switch (i % 9) {
    case 0: return {};
    case 1: return "Straße und KEY";
    case 2: return "strasse";
    case 3: return long_note(510, "key");           // across the first block's end
    case 4: return long_note(4060 + static_cast<size_t>(i % 5), "KéY");  // near a page's end
    case 5: return "ılık İç key";
    case 6: return "café";
    case 7: return long_note(9000, "Key");
    default: return "nothing here";
  }
}

class RecordSearchOrderTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    ASSERT_TRUE(Dm().OpenUserFile(home_.Path() + "/notes.vltlgr", "pw", true, nullptr));
    TAppTable& accounts = Dm().Accounts;
    constexpr int kRecords = 150;  // past the first windows of the search
    for (int i = 0; i < kRecords; ++i) {
      accounts.Append();
      accounts.FieldByName("Account_Name")
          .SetAsString(std::string(kNames[(i * 5) % std::size(kNames)]) + " " +
                       std::to_string((i * 37) % kRecords));
      accounts.FieldByName("Account_Type").SetAsString(kTypes[i % 3]);
      const std::string note = Note(i);
      if (!note.empty()) accounts.FieldByName("Notes").SetAsString(note);
      accounts.Post();
    }
    // Notes written again later lie elsewhere in the file, some emptied.
    int i = 0;
    for (accounts.First(); !accounts.Eof(); accounts.Next(), ++i) {
      if (i % 11 != 4) continue;
      accounts.Edit();
      accounts.FieldByName("Notes").SetAsString(i % 2 == 0 ? std::string() : Note(i + 3));
      accounts.Post();
    }
  }
};

TEST_F(RecordSearchOrderTest, FindsWhatTheScanInTheGridsOrderFinds) {
  TAppTable& accounts = Dm().Accounts;
  const struct {
    const char* field;
    const char* text;
    TTextCompareMethod method;
  } searches[] = {
      {"Notes", "key", TTextCompareMethod::tcmContainsText},
      {"Notes", "KÉY", TTextCompareMethod::tcmContainsText},
      {"Notes", "ß", TTextCompareMethod::tcmContainsText},
      {"Notes", "qqzzx", TTextCompareMethod::tcmContainsText},
      {"Notes", "", TTextCompareMethod::tcmExactMatch},
      {"Notes", "CAFÉ", TTextCompareMethod::tcmExactMatch},
      {"Notes", "key", TTextCompareMethod::tcmEndsWith},
      {"Account_Name", "AB", TTextCompareMethod::tcmStartsWith},
  };
  std::vector<std::string> orders = accounts.IndexNames();
  for (const std::string& order : orders) {
    accounts.SetIndexName(order);
    for (const char* filter : {"", "(Account_Type = 'Web Site')"}) {
      accounts.SetFiltered(false);
      accounts.SetFilter(filter);
      accounts.SetFiltered(*filter != 0);
      const int32_t count = accounts.VisibleCount();
      ASSERT_GT(count, 0);
      // Each field's text at each position, read through the cursor.
      std::map<std::string, std::vector<std::string>> texts_of;
      for (accounts.First(); !accounts.Eof(); accounts.Next()) {
        for (const char* field : {"Notes", "Account_Name"})
          texts_of[field].push_back(accounts.FieldByName(field).AsString());
      }
      for (const auto& search : searches) {
        SCOPED_TRACE(order + " / " + filter + " / " + search.field + " / " + search.text);
        const std::vector<std::string>& texts = texts_of[search.field];
        ASSERT_EQ(static_cast<int32_t>(texts.size()), count);
        TFieldTextReader reader(accounts, search.field);
        TTextFinder finder(search.text, search.method);
        int32_t expected = -1;
        for (int32_t start = count; start >= 0; --start) {
          if (start < count &&
              CompareTextByMethod(search.text, texts[static_cast<size_t>(start)], search.method))
            expected = start;
          ASSERT_EQ(FindMatchingPosition(accounts, reader, finder, start), expected)
              << "from " << start;
        }
      }
    }
  }
}

// The offset of a byte in the data area of the second data page of the
// accounts table's BLOB file (the file is closed; its password is "pw").
int64_t BLOBPageOffset(const std::string& file_name) {
  TQSingleFileSystem store(file_name, 0x40, false, "pw", "", "", 4096, 2, -1);
  TPageFileManager& pages = store.PageFile();
  TDIRManager& dir = store.Directory();
  int32_t largest = -1;
  for (int32_t i = 0; i < dir.ItemCount(); ++i) {
    const TDIRItem& item = dir.ReadItem(i);
    if (item.Deleted || item.IsDirectory || !item.FileName.ends_with(".bdf")) continue;
    if (largest < 0 || item.Size > dir.ReadItem(largest).Size) largest = i;
  }
  EXPECT_GE(largest, 0);
  if (largest < 0) return 0;
  const TDIRItem& item = dir.ReadItem(largest);
  TPageBuffer map;
  pages.InitPageBuffer(map);
  EXPECT_TRUE(pages.ReadPage(map, item.FirstMapPageNo, -1, {}, false, kPageTypeFileMap));
  int32_t data_page;
  std::memcpy(&data_page, map.Data.data() + 4, 4);
  return pages.PageOffset(data_page) + 32 + 700;
}

// With a damaged page among the notes, Find raises the error of the first
// record whose note cannot be read when that record comes before the first
// match, as the scan record by record does, and finds the match otherwise.
TEST_F(RecordSearchOrderTest, ADamagedNoteFailsFindWhereTheScanFailsFirst) {
  const std::string file = home_.Path() + "/notes.vltlgr";
  Dm().CloseDatabase();
  FlipByte(file, BLOBPageOffset(file));
  ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
  TAppTable& accounts = Dm().Accounts;
  int failures = 0;
  for (const std::string& order : accounts.IndexNames()) {
    accounts.SetIndexName(order);
    const int32_t count = accounts.VisibleCount();
    TFieldTextReader reader(accounts, "Notes");
    for (const char* text : {"key", "qqzzx"}) {
      SCOPED_TRACE(order + " / " + text);
      TTextFinder finder(text, TTextCompareMethod::tcmContainsText);
      for (int32_t start = 0; start <= count; ++start) {
        // The scan: record by record in the grid's order.
        std::string expected = "none";
        for (int32_t pos = start; pos < count; ++pos) {
          try {
            if (finder.Matches(reader.Text(accounts.VisibleRecordAt(pos)))) {
              expected = std::to_string(pos);
              break;
            }
          } catch (const Exception& e) {
            expected = e.what();
            ++failures;
            break;
          }
        }
        std::string got;
        try {
          const int32_t found = FindMatchingPosition(accounts, reader, finder, start);
          got = found < 0 ? "none" : std::to_string(found);
        } catch (const Exception& e) {
          got = e.what();
        }
        ASSERT_EQ(got, expected) << "from " << start;
      }
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace vl
