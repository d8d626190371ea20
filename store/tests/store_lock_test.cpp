// Two processes on one store: the holder of the write lock keeps every other
// writer out, readers open beside it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "store/single_file_system.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::GetFile;
using faults::MakeStore;
using faults::OpenStore;
using faults::Pattern;
using faults::PutFile;

// Runs body in a child process; its exit code (0 success).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StoreLockTest, SecondProcessWriterRefusedReaderOpens) {
  faults::TTempDir dir;
  const std::string path = dir / "shared.vltlgr";
  auto writer = MakeStore(path, "pw");
  ASSERT_EQ(PutFile(*writer, "a", Pattern(700, 1)), 700);
  writer->FileFlush(0);
  const int writer_refused = InChild([&] {
    try {
      OpenStore(path, "pw", 0x22);
    } catch (const EStoreInUse& e) {
      return e.Message() == "File is in use by another process." ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(writer_refused, 0);
  const int reader_reads = InChild([&] {
    auto reader = OpenStore(path, "pw", 0x40);
    std::vector<uint8_t> back;
    return GetFile(*reader, "a", back) && back == Pattern(700, 1) ? 0 : 1;
  });
  EXPECT_EQ(reader_reads, 0);
  writer.reset();
  EXPECT_EQ(InChild([&] { return OpenStore(path, "pw", 0x22)->ReadOnly() ? 1 : 0; }), 0);
}

}  // namespace
}  // namespace vl
