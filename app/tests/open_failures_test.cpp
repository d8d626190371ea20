// Opening a user file that cannot be opened: each cause has its own
// message, nothing is written to the file, and the database stays closed.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/tests/damaged_file.h"
#include "app/tests/file_size_limit.h"
#include "app/tests/program_fixture.h"

namespace vl {
namespace {

class OpenFailuresTest : public ProgramTest {
 protected:
  // A user file with one record, closed; its bytes.
  std::string MakeFile() {
    Start();
    const std::string file = NewFile("Good", "pw");
    AnswerRecord("Acct", "secret");
    Main().actnAddRecord->trigger();
    Main().actnCloseFile->trigger();
    good_ = Bytes(file);
    return file;
  }
  void Write(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string good_;
};

TEST_F(OpenFailuresTest, EachCauseHasItsMessageAndTheFileStaysAsItWas) {
  const std::string good = MakeFile();
  const std::string work = home_.File("work.vltlgr");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* password;
    OpenDatabaseResult result;
    const char* message_part;
  };
  auto flipped = [&](size_t offset) {
    return [&, offset] {
      std::string bytes = good_;
      bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
      Write(work, bytes);
    };
  };
  const Case cases[] = {
      {"wrong password", [&] { Write(work, good_); }, "PW", odrWrongPassword, "Incorrect password."},
      {"truncated", [&] { Write(work, good_.substr(0, 5000)); }, "pw", odrDamaged, "Repair File"},
      // The file's first 280 bytes are its part header; the store's own
      // header follows.
      {"store header byte", flipped(280 + 60), "pw", odrDamaged, "Repair File"},
      {"not a user file", [&] { Write(work, "Just some text that is not a store at all.\n"); }, "pw",
       odrNotUserFile, "is not a Vaultledger file"},
      {"empty file", [&] { Write(work, ""); }, "pw", odrNotUserFile, "is not a Vaultledger file"},
      {"missing", [&] { std::filesystem::remove(work); }, "pw", odrMissing, "does not exist"},
      {"folder", [&] { std::filesystem::create_directory(work); }, "pw", odrNotUserFile,
       "is not a Vaultledger file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);

    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    c.prepare();
    const std::string before = std::filesystem::is_regular_file(work) ? Bytes(work) : "";
    const size_t messages = messages_.Requests().size();
    EXPECT_FALSE(Dm().OpenUserFile(work, c.password, false, nullptr));
    EXPECT_EQ(Dm().LastOpenResult(), c.result);
    EXPECT_FALSE(Dm().Connected());
    EXPECT_FALSE(Dm().Accounts.Active());
    ASSERT_EQ(messages_.Requests().size(), messages + 1);
    EXPECT_NE(messages_.Requests().back().text.find(c.message_part), std::string::npos)
        << messages_.Requests().back().text;
    if (std::filesystem::is_regular_file(work)) {
      EXPECT_EQ(Bytes(work), before);
    }
  }
  // The good file still opens.
  EXPECT_TRUE(Dm().OpenUserFile(good, "pw", false, nullptr));
}

TEST_F(OpenFailuresTest, DamagedPagesAreReportedAsDamage) {
  MakeFile();
  const std::string work = home_.File("work.vltlgr");
  // Every page of the file, one at a time: a flipped byte is either a
  // damaged file or (a free page) no harm; never a wrong password, never a
  // crash.
  int damaged = 0;
  for (size_t offset = 280 + 256 + 100; offset < good_.size(); offset += 4096) {
    std::string bytes = good_;
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
    Write(work, bytes);
    const bool opened = Dm().OpenUserFile(work, "pw", false, nullptr);
    if (opened) {
      Dm().CloseDatabase();
    } else {
      EXPECT_EQ(Dm().LastOpenResult(), odrDamaged) << offset;
      ++damaged;
      // The engine's own upkeep when a table fails to open may still
      // write to the store (a map page); the program itself writes nothing.
    }
  }
  EXPECT_GT(damaged, 0);
}

// A table opens before its BLOB directory is read, but the program shows the
// current record's notes at once: a damaged directory is a damaged file, said
// once at the open, not an error for every row and panel after it.
TEST_F(OpenFailuresTest, ADamagedBLOBDirectoryIsADamagedFile) {
  MakeFile();
  const std::string work = home_.File("work.vltlgr");
  Write(work, good_);
  FlipByte(work, DamageOffset(work, Damage::BLOBDirectory));
  const std::string damaged = Bytes(work);
  const size_t messages = messages_.Requests().size();
  EXPECT_FALSE(Dm().OpenUserFile(work, "pw", false, nullptr));
  // A failed open writes nothing: the damage stays as it was, and is said
  // again at the next open.
  EXPECT_EQ(Bytes(work), damaged);
  EXPECT_EQ(Dm().LastOpenResult(), odrDamaged);
  EXPECT_FALSE(Dm().Connected());
  ASSERT_EQ(messages_.Requests().size(), messages + 1);
  EXPECT_NE(messages_.Requests().back().text.find("Repair File"), std::string::npos)
      << messages_.Requests().back().text;
  EXPECT_FALSE(Dm().OpenUserFile(work, "pw", false, nullptr));
  EXPECT_EQ(Dm().LastOpenResult(), odrDamaged);
}

TEST_F(OpenFailuresTest, AFileLockedByAnotherProgramIsInUse) {
  const std::string good = MakeFile();
  const int fd = ::open(good.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(Dm().OpenUserFile(good, "pw", false, nullptr));
  EXPECT_EQ(Dm().LastOpenResult(), odrFileInUse);
  EXPECT_EQ(messages_.Requests().back().text, "File is in use by another process.");
  // New File over it is refused before anything is renamed.
  AnswerNewFile("Good", "pw", "pw");
  messages_.Add(mrYes);
  Main().actnNewFile->trigger();
  EXPECT_EQ(messages_.Requests().back().text, "Cannot overwrite file: In use by another process.");
  EXPECT_EQ(Bytes(good), good_);
  ::close(fd);
}

// New File where the file cannot be written (here: a file size limit, as a
// full disk): one message, the creation error with its cause, never damage;
// no file, journal or backup is left, an old file of that name comes back
// as it was, and with room again New File works.
TEST_F(OpenFailuresTest, ANewFileThatCannotBeWrittenIsSaidOnceAndLeavesNothing) {
  Start();
  const std::string probe = NewFile("Probe", "pw");
  Main().CloseUserFile();
  const std::string probe_bytes = Bytes(probe);
  const size_t full_size = probe_bytes.size();
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Documents()))
      names.push_back(entry.path().filename().string());
    return names;
  };
  struct Case {
    std::string name;
    size_t limit;
  };
  std::vector<Case> cases;
  // From the first byte to the last commit of a new file.
  for (size_t limit = 1; limit < full_size; limit += full_size / 9) cases.push_back({"Full", limit});
  cases.push_back({"Probe", full_size / 2});  // over the old file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.limit));
    const size_t messages = messages_.Requests().size();
    {
      FileSizeLimit full(c.limit);
      AnswerNewFile(c.name, "pw2", "pw2");
      if (c.name == "Probe") messages_.Add(mrYes);  // overwrite
      Main().NewFile();
    }
    EXPECT_FALSE(Dm().Connected());
    EXPECT_TRUE(CurrentFile.empty());
    const size_t asked = c.name == "Probe" ? 1 : 0;
    ASSERT_EQ(messages_.Requests().size(), messages + asked + 1);
    const std::string text = messages_.Requests().back().text;
    EXPECT_EQ(text.rfind("There was an error when attempting to create the file.", 0), 0u) << text;
    EXPECT_NE(text.find("larger than the system allows"), std::string::npos) << text;
    EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
    EXPECT_EQ(entries(), std::vector<std::string>{"Probe.vltlgr"});
    EXPECT_TRUE(Bytes(probe) == probe_bytes);
    if (c.name == "Probe") {
      EXPECT_NE(text.find("The old file was kept as it was."), std::string::npos) << text;
    }
  }
  const std::string file = NewFile("Full", "pw");
  EXPECT_TRUE(Dm().Connected());
  EXPECT_EQ(CurrentFile, file);
}

TEST_F(OpenFailuresTest, NoPermissionIsSaid) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
  const std::string good = MakeFile();
  std::filesystem::permissions(good, std::filesystem::perms::owner_read);
  EXPECT_FALSE(Dm().OpenUserFile(good, "pw", false, nullptr));
  EXPECT_EQ(Dm().LastOpenResult(), odrNoPermission);
  std::filesystem::permissions(good, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A file of an older release whose "Accounts" has only some of the old
// fields lacks fields of that release's: it is refused as damaged before it
// is converted, and what its table read of its structure does not shape the
// next new file.
TEST_F(OpenFailuresTest, AFileOfAnOlderReleaseDoesNotShapeTheNextNewFile) {
  Start();
  const std::string file = home_.File("old.vltlgr");
  std::string detail;
  ASSERT_EQ(Dm().OpenDatabaseFile(file, "pw", true, detail), odrCreated);
  {
    // "Accounts" with some of the old fields and no RecNo.
    TAppTable old;
    old.SetDatabaseName("QDB");
    old.SetTableName("Accounts");
    old.TableFieldDefs().Add("Category", ftString, 20, false);
    old.TableFieldDefs().Add("Account Type", ftString, 30, false);
    old.TableFieldDefs().Add("Account Name", ftString, 30, false);
    old.TableFieldDefs().Add("Location", ftMemo, 0, false);
    old.CreateDefinedTable();
  }
  Dm().CloseDatabase();
  ShutDownTableEngine();
  EXPECT_FALSE(Dm().OpenUserFile(file, "pw", false, nullptr));
  EXPECT_EQ(Dm().LastOpenResult(), odrDamaged);
  const std::string text = messages_.Requests().back().text;
  // Said in that release's names; only the fields it never had are said
  // (RecNo is the conversion's to add).
  EXPECT_NE(text.find("\"Login ID\" is missing"), std::string::npos) << text;
  for (const char* name : {"\"Account Name\"", "\"Location\"", "\"RecNo\"", "\"Login_ID\""})
    EXPECT_EQ(text.find(name), std::string::npos) << name << "\n" << text;
  ASSERT_TRUE(Dm().OpenUserFile(home_.File("new.vltlgr"), "pw", true, nullptr))
      << messages_.Requests().back().text;
  EXPECT_GE(Dm().Accounts.FieldDefs().IndexOf("RecNo"), 0);
  EXPECT_EQ(Dm().Accounts.FieldDefs().Count(), 10);
}

}  // namespace
}  // namespace vl
