/*
 * Tests the registry that hands out file systems by name and mode and opens a single-file store on
 * the first request for it. The first fixture uses a fake store factory that logs its calls, so a
 * test can tell a registry lookup from an attempt to open. The second makes real stores in a
 * temporary folder, puts table files into them, releases them and opens them again. The registry
 * owns the stores, so a pointer from Get is good only until its store is released or replaced. The
 * read_only argument carries the request in and the actual state out.
 */
#include "store/pfs_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/disk_plain_file_system.h"
#include "store/memory_plain_file_system.h"
#include "store/single_file_system.h"
#include "store/temporary_plain_file_system.h"
#include "store/tests/plain_file_util.h"
#include "store/tests/refusing_part.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::Pattern;
using faults::PutTableFile;
using faults::TakeTableFile;
using faults::WriteWholeFile;

// What the fake single-file factory was asked, and what it answers.
struct TFactoryLog {
  // One request as it reached the factory. The flags show what the registry decided, which can
  // differ from what the test asked for.
  struct Call {
    std::string name;
    std::string password;
    TDatabaseFileMode file_mode;
    bool read_only;
    bool in_memory;
    bool create_new;
  };
  std::vector<Call> calls;
  // The same as the default password of Get, so a test has to pass another one to be refused.
  std::string right_password = "secret";
  // Makes the factory throw even for the right password. The call is still logged.
  bool fail = false;
  // Goes up when a store is destroyed, which shows whether the registry kept a store or let it go.
  int stores_freed = 0;
  TPFSManager* manager = nullptr;  // when set, the factory looks into the registry
};

// Stands in for a single-file store: a memory store of mode 2 that counts
// its own end.
class TFakeStore : public TMemoryPlainFileSystem {
 public:
  TFakeStore(std::string name, TFactoryLog& log)
      : TMemoryPlainFileSystem(std::move(name), fsmSingleFile), log_(log) {}
  ~TFakeStore() override { ++log_.stores_freed; }

 private:
  // Used by the destructor, so the log must outlive the registry that owns the stores.
  TFactoryLog& log_;
};

class TFakeFactory : public TSingleFileStoreFactory {
 public:
  explicit TFakeFactory(TFactoryLog& log) : log_(log) {}

  std::unique_ptr<TAbstractPlainFileSystem> MakeStore(const std::string& name,
                                                      const std::string& password,
                                                      TDatabaseFileMode file_mode, bool read_only,
                                                      bool in_memory, bool create_new) override {
    // Logged before anything can throw, so refused attempts count as well.
    log_.calls.push_back({name, password, file_mode, read_only, in_memory, create_new});
    // The answer is not used. The call only enters the registry again while it is still waiting
    // for this factory.
    if (log_.manager != nullptr) log_.manager->FindPFSHandle(name, fsmSingleFile);
    if (log_.fail || password != log_.right_password) throw Exception("cannot open the store");
    // The registry does not try a file that is missing, so a new disk store has to leave one
    // behind for the next Get. The single byte is enough because this factory reads nothing from
    // it.
    if (create_new && !in_memory) WriteWholeFile(name, {1});
    return std::make_unique<TFakeStore>(name, log_);
  }

 private:
  TFactoryLog& log_;
};

// Gives the registry the fake store factory and a part factory that refuses opens when rules_ says
// so. Both stay under the test's control through log_ and rules_ after the registry has been
// built.
class PFSManagerTest : public ::testing::Test {
 protected:
  PFSManagerTest()
      : rules_(std::make_shared<faults::TOpenRules>()),
        manager_(std::make_unique<TFakeFactory>(log_), faults::RefusingFactory(rules_)),
        store_file_(dir_ / "user.vltlgr") {
    // The file has to exist before a single-file store is asked for; its content plays no part
    // with the fake factory.
    WriteWholeFile(store_file_, {0});
  }

  // On entry read_only says what is wanted, and on return how the store is open. dfmLarge is
  // passed each time so that a test can find it again in the log.
  TAbstractPlainFileSystem* Get(const std::string& name, uint8_t mode, bool& read_only,
                                const std::string& password = "secret", bool in_memory = false) {
    return manager_.GetPFSHandle(name, password, mode, read_only, in_memory, dfmLarge);
  }
  TAbstractPlainFileSystem* Get(const std::string& name, uint8_t mode) {
    // Asks for write access and drops the answer, for tests that care only about the store.
    bool read_only = false;
    return Get(name, mode, read_only);
  }

  // The order matters: members are destroyed from the last to the first, so the registry frees its
  // stores while the log they count in and the folder are still there. store_file_ is built from
  // dir_ and must come after it.
  faults::TTempDir dir_;
  TFactoryLog log_;
  std::shared_ptr<faults::TOpenRules> rules_;
  TPFSManager manager_;
  std::string store_file_;
};

TEST_F(PFSManagerTest, FolderMemoryAndTemporaryStoresAreSharedByNameAndMode) {
  // The same path is asked for in two modes and must give two stores, because the mode is part of
  // the key.
  TAbstractPlainFileSystem* folder = Get(dir_.Path(), fsmFolder);
  TAbstractPlainFileSystem* temporary = Get(dir_.Path(), fsmTemporary);
  TAbstractPlainFileSystem* memory = Get("Mem", fsmMemory);
  ASSERT_NE(dynamic_cast<TDiskPlainFileSystem*>(folder), nullptr);
  ASSERT_NE(dynamic_cast<TTemporaryPlainFileSystem*>(temporary), nullptr);
  ASSERT_NE(dynamic_cast<TMemoryPlainFileSystem*>(memory), nullptr);
  EXPECT_NE(folder, temporary);
  EXPECT_EQ(temporary->FileStoreMode(), fsmTemporary);

  EXPECT_EQ(Get(dir_.Path(), fsmFolder), folder);
  EXPECT_EQ(Get(dir_.Path(), fsmTemporary), temporary);
  EXPECT_EQ(Get("MEM", fsmMemory), memory) << "memory stores are found ignoring case";
  EXPECT_EQ(manager_.FindPFSHandle("mem", fsmMemory), memory);
  EXPECT_EQ(manager_.FindPFSHandle(dir_.Path(), fsmMemory), nullptr);
  // Three stores after seven calls to Get or more would mean nothing if names were mixed up, so
  // the pointers are compared above as well.
  EXPECT_EQ(manager_.RegisteredCount(), 3u);

  // Both names are registered, but in other modes than single-file, so these calls must leave the
  // stores where they are.
  manager_.ReleasePFSHandle(dir_.Path());
  manager_.ReleasePFSHandle("Mem");
  EXPECT_EQ(manager_.RegisteredCount(), 3u) << "only single-file stores are released";
}

TEST_F(PFSManagerTest, UnknownModesGiveNothing) {
  // Values on both sides of the known modes. They give null instead of throwing, and no entry is
  // left in the registry.
  for (uint8_t mode : {0, 5, 255}) {
    EXPECT_EQ(Get(dir_.Path(), mode), nullptr);
  }
  EXPECT_EQ(manager_.RegisteredCount(), 0u);
}

TEST_F(PFSManagerTest, AStoreFileIsOpenedOnceAndSharedWhateverThePassword) {
  bool read_only = false;
  // Asks for an in-memory store only to see the flag arrive at the factory.
  TAbstractPlainFileSystem* store = Get(store_file_, fsmSingleFile, read_only, "secret", true);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(read_only);
  ASSERT_EQ(log_.calls.size(), 1u);
  const TFactoryLog::Call& call = log_.calls[0];
  EXPECT_EQ(call.name, store_file_);
  EXPECT_EQ(call.password, "secret");
  EXPECT_EQ(call.file_mode, dfmLarge);
  EXPECT_FALSE(call.read_only);
  EXPECT_TRUE(call.in_memory);
  EXPECT_FALSE(call.create_new);

  // The registry is searched before the factory is asked, so the wrong password is not tested
  // while the store is open. Code that needs the password checked has to release the store first.
  EXPECT_EQ(Get(store_file_, fsmSingleFile, read_only, "wrong"), store)
      << "the password is no part of the key";
  EXPECT_EQ(log_.calls.size(), 1u);
  EXPECT_EQ(manager_.FindPFSHandle(store_file_, fsmSingleFile), store);
  EXPECT_NE(Get(store_file_, fsmFolder), store);
}

TEST_F(PFSManagerTest, StoreFilesWhoseNamesDifferInCaseAreDifferentFiles) {
  const std::string upper = dir_ / "USER.vltlgr";
  WriteWholeFile(upper, {0});
  bool read_only = false;
  TAbstractPlainFileSystem* lower_store = Get(store_file_, fsmSingleFile);
  // If names were compared ignoring case, this would return the store opened above in spite of the
  // wrong password. The null and the second factory call show a separate file. Memory stores, by
  // contrast, are matched ignoring case.
  TAbstractPlainFileSystem* upper_store = Get(upper, fsmSingleFile, read_only, "wrong");
  EXPECT_NE(lower_store, nullptr);
  EXPECT_EQ(upper_store, nullptr) << "another file: its own password check";
  EXPECT_EQ(log_.calls.size(), 2u);
}

TEST_F(PFSManagerTest, AStoreThatCannotBeMadeGivesNothingAndRegistersNothing) {
  bool read_only = false;
  EXPECT_EQ(Get(dir_ / "missing.vltlgr", fsmSingleFile, read_only), nullptr);
  EXPECT_TRUE(log_.calls.empty()) << "a missing file is not even tried";
  // The path exists here, so this is a different case from the missing file: existence alone does
  // not make it a store.
  EXPECT_EQ(Get(dir_.Path(), fsmSingleFile, read_only), nullptr) << "a folder is no store file";
  EXPECT_EQ(Get(store_file_, fsmSingleFile, read_only, "wrong"), nullptr);
  log_.fail = true;
  EXPECT_EQ(Get(store_file_, fsmSingleFile, read_only), nullptr);
  EXPECT_EQ(manager_.RegisteredCount(), 0u);
  // The factory threw inside the registry's call, so a depth of 0 shows that the lock is given
  // back on that way out too.
  EXPECT_EQ(manager_.LockDepth(), 0);
}

TEST_F(PFSManagerTest, AStoreFileThatCannotBeWrittenIsOpenedReadOnly) {
  // The registry tries the file for writing before it asks the factory. When that open is refused,
  // it goes on with a read-only request instead of giving up.
  rules_->refuse_writable = true;
  bool read_only = false;
  TAbstractPlainFileSystem* store = Get(store_file_, fsmSingleFile, read_only);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(read_only);
  EXPECT_TRUE(log_.calls.at(0).read_only);

  rules_->refuse_writable = false;
  // The file could be written by now and write access is asked for, but the store found in the
  // registry was opened read-only, so the flag comes back true.
  bool again = false;
  EXPECT_EQ(Get(store_file_, fsmSingleFile, again), store);
  EXPECT_TRUE(again) << "a registered store reports how it was opened";
}

TEST_F(PFSManagerTest, AReadOnlyRequestIsNotProbed) {
  bool read_only = true;
  ASSERT_NE(Get(store_file_, fsmSingleFile, read_only), nullptr);
  // The trial open exists only to learn whether writing is possible, and a read-only request does
  // not need to know.
  EXPECT_EQ(rules_->opens, 0);
  EXPECT_TRUE(log_.calls.at(0).read_only);

  // Without the release the next Get would return the registered store, and neither the trial open
  // nor the factory would run.
  manager_.ReleasePFSHandle(store_file_);
  bool writable = false;
  ASSERT_NE(Get(store_file_, fsmSingleFile, writable), nullptr);
  EXPECT_EQ(rules_->opens, 1);
  EXPECT_FALSE(writable);
}

TEST_F(PFSManagerTest, ReleasingFreesTheStoreAndTheNextGetOpensItAgain) {
  // A folder store under the very same name shows that the release picks its target by mode as
  // well as by name.
  TAbstractPlainFileSystem* folder = Get(store_file_, fsmFolder);
  ASSERT_NE(Get(store_file_, fsmSingleFile), nullptr);
  manager_.ReleasePFSHandle(store_file_);
  EXPECT_EQ(log_.stores_freed, 1);
  EXPECT_EQ(manager_.FindPFSHandle(store_file_, fsmSingleFile), nullptr);
  EXPECT_EQ(manager_.FindPFSHandle(store_file_, fsmFolder), folder);
  manager_.ReleasePFSHandle(store_file_);  // nothing left to release
  EXPECT_NE(Get(store_file_, fsmSingleFile), nullptr);
  EXPECT_EQ(log_.calls.size(), 2u);
}

TEST_F(PFSManagerTest, ANewDiskStoreIsLeftUnregisteredForTheNextGetToOpen) {
  const std::string name = dir_ / "new.vltlgr";
  ASSERT_TRUE(manager_.CreatePFSFile(name, "secret", false, dfmCompact));
  ASSERT_EQ(log_.calls.size(), 1u);
  EXPECT_TRUE(log_.calls[0].create_new);
  EXPECT_FALSE(log_.calls[0].read_only);
  EXPECT_EQ(log_.calls[0].file_mode, dfmCompact);
  // The new store is freed before CreatePFSFile returns, so a caller gets true but no open store
  // and has to call GetPFSHandle.
  EXPECT_EQ(manager_.RegisteredCount(), 0u);
  EXPECT_EQ(log_.stores_freed, 1);

  ASSERT_NE(Get(name, fsmSingleFile), nullptr);
  EXPECT_FALSE(log_.calls[1].create_new);
}

TEST_F(PFSManagerTest, ANewInMemoryStoreStaysRegisteredAndReplacesAnOpenOne) {
  TAbstractPlainFileSystem* old_store = Get(store_file_, fsmSingleFile);
  ASSERT_NE(old_store, nullptr);
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", true, dfmNormal));
  // Two stores have been made and one freed. Pointers to the old store, such as old_store here,
  // must not be used from now on.
  EXPECT_EQ(log_.stores_freed, 1) << "the store open under that name went first";
  TAbstractPlainFileSystem* created = manager_.FindPFSHandle(store_file_, fsmSingleFile);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(manager_.RegisteredCount(), 1u);
  // Starts as true so that the false below can only come from the registry, which reports the
  // store as writable.
  bool read_only = true;
  EXPECT_EQ(Get(store_file_, fsmSingleFile, read_only), created);
  EXPECT_FALSE(read_only);
}

TEST_F(PFSManagerTest, AStoreThatCannotBeCreatedAnswersFalse) {
  log_.fail = true;
  // Tried on disk and in memory, since only the in-memory kind is meant to stay registered: after
  // a failure neither may leave an entry.
  EXPECT_FALSE(manager_.CreatePFSFile(dir_ / "new.vltlgr", "secret", false, dfmNormal));
  EXPECT_FALSE(manager_.CreatePFSFile(dir_ / "new.vltlgr", "secret", true, dfmNormal));
  EXPECT_EQ(manager_.RegisteredCount(), 0u);
  EXPECT_EQ(manager_.LockDepth(), 0);
}

TEST_F(PFSManagerTest, TheLockIsReentrantForItsHolder) {
  log_.manager = &manager_;  // the factory calls back into the registry
  // The lock is taken twice, then two calls run that enter the registry again through the factory.
  // A lock that did not admit its own holder would hang here.
  manager_.Lock();
  manager_.Lock();
  EXPECT_EQ(manager_.LockDepth(), 2);
  EXPECT_NE(Get(store_file_, fsmSingleFile), nullptr);
  EXPECT_TRUE(manager_.CreatePFSFile(dir_ / "new.vltlgr", "secret", false, dfmNormal));
  // Each call gave back exactly what it took, so the two levels held by the test are still there.
  EXPECT_EQ(manager_.LockDepth(), 2);
  manager_.Unlock();
  manager_.Unlock();
  EXPECT_EQ(manager_.LockDepth(), 0);
}

// The registry with its own single-file factory: stores made for real, in
// the compact layout.
class PFSManagerStoreTest : public ::testing::Test {
 protected:
  // Uses the fixture's registry unless another is given. A second registry knows nothing of the
  // first one's stores, so the two meet only at the file itself.
  TAbstractPlainFileSystem* Get(const std::string& password, bool& read_only,
                                TPFSManager* manager = nullptr) {
    return (manager ? *manager : manager_)
        .GetPFSHandle(store_file_, password, fsmSingleFile, read_only, false, dfmCompact);
  }
  TAbstractPlainFileSystem* Get(const std::string& password = "secret") {
    bool read_only = false;
    return Get(password, read_only);
  }

  // dir_ comes first because store_file_ is built from it, and because it is then destroyed last,
  // after the registry has closed its stores.
  faults::TTempDir dir_;
  TPFSManager manager_;
  std::string store_file_ = dir_ / "user.vltlgr";
};

TEST_F(PFSManagerStoreTest, TableFilesOfAnEncryptedStoreComeBackOnlyWithItsPassword) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", false, dfmCompact));
  EXPECT_EQ(manager_.RegisteredCount(), 0u) << "a new disk store is released at once";
  EXPECT_TRUE(IsSingleFileEncrypted(store_file_));

  bool read_only = false;
  TAbstractPlainFileSystem* store = Get("secret", read_only);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(read_only);
  EXPECT_EQ(store->FileStoreMode(), fsmSingleFile);
  PutTableFile(*store, "customers.dat", Pattern(1500, 1));  // several pages, the last one part full
  PutTableFile(*store, "customers.idx", Pattern(700, 9));
  // The release is needed before the wrong passwords are tried: a store that is still registered
  // is returned whatever the password.
  manager_.ReleasePFSHandle(store_file_);
  EXPECT_EQ(manager_.RegisteredCount(), 0u);

  EXPECT_EQ(Get("wrong"), nullptr);
  EXPECT_EQ(Get(""), nullptr);
  EXPECT_EQ(manager_.RegisteredCount(), 0u);

  store = Get("secret");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(TakeTableFile(*store, "customers.dat"), Pattern(1500, 1));
  EXPECT_EQ(TakeTableFile(*store, "customers.idx"), Pattern(700, 9));
  std::vector<std::string> names;
  // An empty extension asks for all files, and names come back without theirs, so customers.dat
  // and customers.idx make a single entry.
  store->GetFileNames("", names);
  EXPECT_EQ(names, std::vector<std::string>{"customers"}) << "each name once";
  // The extension is matched ignoring case: .IDX finds customers.idx. The vector already held a
  // name, yet only one is in it afterwards.
  store->GetFileNames(".IDX", names);
  EXPECT_EQ(names, std::vector<std::string>{"customers"});
}

TEST_F(PFSManagerStoreTest, StoresThatCannotBeOpenedGiveNothing) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", false, dfmCompact));
  const std::string damaged = dir_ / "damaged.vltlgr";
  WriteWholeFile(damaged, std::vector<uint8_t>(4096, 0x5A));
  const std::string empty = dir_ / "empty.vltlgr";
  WriteWholeFile(empty, {});
  // In turn: no file, a file that is no store, a file of zero length, a folder, and a sound store
  // whose password differs only in the case of one letter.
  struct Case {
    std::string name;
    std::string password;
  } cases[] = {{dir_ / "missing.vltlgr", "secret"}, {damaged, "secret"}, {empty, ""},
               {dir_.Path(), ""}, {store_file_, "Secret"}};
  for (const Case& c : cases) {
    bool read_only = false;
    EXPECT_EQ(manager_.GetPFSHandle(c.name, c.password, fsmSingleFile, read_only, false,
                                    dfmCompact),
              nullptr)
        << c.name;
  }
  EXPECT_EQ(manager_.RegisteredCount(), 0u);
  EXPECT_EQ(faults::ReadWholeFile(damaged), std::vector<uint8_t>(4096, 0x5A))
      << "a store that does not open is never written";
}

TEST_F(PFSManagerStoreTest, AStoreAnotherWriterHoldsOpensReadOnly) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", false, dfmCompact));
  PutTableFile(*Get(), "t.dat", Pattern(600, 3));
  // Lets go of this registry's own hold on the file, so that the other one can open it for
  // writing.
  manager_.ReleasePFSHandle(store_file_);
  TPFSManager other;  // another database session, holding the store for writing
  bool writer_read_only = false;
  ASSERT_NE(Get("secret", writer_read_only, &other), nullptr);
  ASSERT_FALSE(writer_read_only);

  // Write access is asked for, but the other registry holds the file as its writer, so the store
  // is opened read-only and the flag says so.
  bool read_only = false;
  TAbstractPlainFileSystem* store = Get("secret", read_only);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(read_only);
  EXPECT_EQ(TakeTableFile(*store, "t.dat"), Pattern(600, 3));

  TAbstractFile* file = store->OpenFile("t.dat", false, false, false);
  EXPECT_TRUE(file->ReadOnly()) << "a file of a read-only store opens read-only";
  // Writing to a read-only file does not throw. It reports 0 bytes written, so a caller has to
  // look at the result.
  EXPECT_EQ(file->Write("x", 1), 0);
  store->CloseFile(file);
  try {
    store->OpenFile("new.dat", true, false, false);
    FAIL() << "a read-only store creates nothing";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"new.dat\"");
  }
  // Deleting and renaming answer false, unlike creating a file, which throws.
  EXPECT_FALSE(store->DeleteFile("t.dat"));
  EXPECT_FALSE(store->RenameFile("t.dat", "u.dat"));
  // Kept to the end because creating a store may free the one open under that name, so store is
  // not used after this.
  EXPECT_FALSE(manager_.CreatePFSFile(store_file_, "secret", false, dfmCompact))
      << "a store held by a writer is never replaced";
}

TEST_F(PFSManagerStoreTest, AReadOnlyRequestOpensTheStoreForReadingOnly) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "", false, dfmCompact));
  bool read_only = true;
  TAbstractPlainFileSystem* store = Get("", read_only);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(read_only);
  EXPECT_THROW(store->OpenFile("t.dat", true, false, false), Exception);
  // The first registry still has its read-only store open when this second one asks for write
  // access and gets it.
  TPFSManager other;
  bool writer_read_only = false;
  EXPECT_NE(Get("", writer_read_only, &other), nullptr) << "a reader does not lock the store";
  EXPECT_FALSE(writer_read_only);
}

TEST_F(PFSManagerStoreTest, AnOpenTableFileCannotBeOpenedTwice) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", false, dfmCompact));
  TAbstractPlainFileSystem* store = Get();
  ASSERT_NE(store, nullptr);
  TAbstractFile* file = store->OpenFile("Orders.dat", true, false, false);
  try {
    // The spelling differs from the open file only in case, so it counts as the same name. The
    // message repeats the spelling of the refused request, not that of the open file.
    store->OpenFile("orders.DAT", false, false, true);
    FAIL() << "the name is open";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "TQSFSPlainFileSystem.OpenFile - File \"orders.DAT\" is already open.");
  }
  // The refused open must not leave an entry of its own in the list.
  EXPECT_EQ(store->OpenFiles().size(), 1u);
  store->CloseFile(file);
  EXPECT_NO_THROW(store->CloseFile(store->OpenFile("orders.DAT", false, false, true)));
}

TEST_F(PFSManagerStoreTest, RenameAndDeleteGoThroughTheStore) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", false, dfmCompact));
  TAbstractPlainFileSystem* store = Get();
  ASSERT_NE(store, nullptr);
  PutTableFile(*store, "a.dat", Pattern(520, 1));
  PutTableFile(*store, "b.dat", Pattern(10, 2));
  // With b.dat held open, the next three calls try it as the source of a rename, as the target of
  // one, and as the file to delete.
  TAbstractFile* open = store->OpenFile("b.dat", false, false, false);
  EXPECT_FALSE(store->RenameFile("b.dat", "c.dat")) << "an open file keeps its name";
  EXPECT_FALSE(store->RenameFile("a.dat", "b.dat")) << "nor is it renamed over";
  EXPECT_FALSE(store->DeleteFile("b.dat")) << "nor deleted";
  store->CloseFile(open);
  ASSERT_TRUE(store->RenameFile("a.dat", "c.dat"));
  ASSERT_TRUE(store->DeleteFile("b.dat"));
  // Opening the store again makes the checks below read what reached the file, not what the old
  // store object remembered.
  manager_.ReleasePFSHandle(store_file_);

  store = Get();
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->FileExists("a.dat"));
  EXPECT_FALSE(store->FileExists("b.dat"));
  EXPECT_EQ(TakeTableFile(*store, "c.dat"), Pattern(520, 1));
  std::vector<std::string> names;
  store->GetFileNames(".dat", names);
  EXPECT_EQ(names, std::vector<std::string>{"c"});
}

TEST_F(PFSManagerStoreTest, ANewInMemoryStoreStaysRegisteredAndLeavesNoFile) {
  ASSERT_TRUE(manager_.CreatePFSFile(store_file_, "secret", true, dfmCompact));
  TAbstractPlainFileSystem* store = manager_.FindPFSHandle(store_file_, fsmSingleFile);
  ASSERT_NE(store, nullptr);
  PutTableFile(*store, "t.dat", Pattern(900, 4));
  // Set to true, and with an empty password below, to show that a registered store is returned as
  // it is: the password is not tested and the flag comes back false.
  bool read_only = true;
  EXPECT_EQ(manager_.GetPFSHandle(store_file_, "", fsmSingleFile, read_only, true, dfmCompact),
            store);
  EXPECT_FALSE(read_only);
  EXPECT_EQ(TakeTableFile(*store, "t.dat"), Pattern(900, 4));
  manager_.ReleasePFSHandle(store_file_);
  // Checked after the release, so that a store written out only when it is freed would be noticed
  // too.
  EXPECT_FALSE(faults::Exists(store_file_));
}

}  // namespace
}  // namespace vl
