// Writes beyond a file size limit fail (EFBIG) while the limit is set, as on
// a disk that has no room left: a test's way to make the program's writes
// fail without a full disk. SIGXFSZ is ignored meanwhile, so that the write
// fails instead of ending the process.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vl {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  void Lift() {
    if (lifted_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
    lifted_ = true;
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
  bool lifted_ = false;
};

}  // namespace vl
