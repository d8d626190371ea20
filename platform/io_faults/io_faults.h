// Test support: makes the process's own file system calls fail on demand,
// the way a full disk, a quota, a file-size limit or a failing disk makes
// them fail, so that a test can fail every write of an operation in turn.
//
// Linking this library into a test program puts thin wrappers in front of
// the C library's write, pwrite, writev, ftruncate, fallocate, fsync,
// fdatasync, open/openat, mkdir, rename, renameat, renameat2, unlink,
// unlinkat, access and faccessat. While no plan is armed they only forward. While a
// plan is armed, each call of a counted kind on a path inside the plan's
// folder is one step; the step numbered `fail_at` (1-based) fails with the
// plan's errno, and with `persistent` so does every later counted step of
// `persistent_kinds`, until the plan is disarmed. A failing write may first write part of its
// bytes (`partial`), as a write that meets a full disk does: it returns the
// short count, and the call that would write the rest fails.
//
// Usage (an I/O-error loop over the real files of a test's folder):
//
//   for (int64_t k = 1;; ++k) {
//     TIoFaultScope faults({folder, k, ENOSPC});
//     bool ok = RunOperation();
//     faults.Disarm();
//     ... the caller's failure path, reopen, check before/after state ...
//     if (!faults.Injected()) break;     // the operation ran to its end
//   }
//
// Thread use: the counters are guarded; a plan is meant to be armed by one
// test at a time. The wrappers are only in programs that link this
// library and refer to it, never in the program itself.
#pragma once

#include <cstdint>
#include <string>

namespace vl::io_faults {

// The kinds of calls a plan counts (a bit set).
enum TIoKind : unsigned {
  kWrite = 1u << 0,   // write, pwrite, writev
  kGrow = 1u << 1,    // ftruncate to a larger size, fallocate
  kSync = 1u << 2,    // fsync, fdatasync (files and folders)
  kRename = 1u << 3,  // rename, renameat, renameat2
  kDelete = 1u << 4,  // unlink, unlinkat
  kCreate = 1u << 5,  // open/openat with O_CREAT of a missing file, mkdir
  kAll = 0x3f,        // what a full or failing disk refuses
  // Not in kAll: what a disk mounted read-only refuses besides (with
  // EROFS): open/openat of an existing file for writing, and
  // access/faccessat asking for W_OK.
  kOpenWritable = 1u << 6,
};

struct TIoFaultPlan {
  std::string folder;        // only paths under it (or it) count
  int64_t fail_at = 0;       // 1-based step that fails; 0: none, count only
  int error = 0;             // the errno of a failed step (ENOSPC, EIO, EFBIG...)
  bool persistent = true;    // counted steps after it fail too (of the kinds below)
  bool partial = false;      // a failing write writes half its bytes first
  unsigned kinds = kAll;
  // The kinds that go on failing after a persistent fault. As on a full
  // disk, deleting and renaming still work, so that a failure path can
  // clean up after itself.
  unsigned persistent_kinds = kWrite | kGrow | kSync | kCreate;
};

// Arms `plan`, resetting the counters; replaces any plan armed before.
void Arm(const TIoFaultPlan& plan);
// Stops counting and failing; the counters keep their values.
void Disarm();
// Counted steps since Arm (the failed ones included).
int64_t Steps();
// Whether a step failed since Arm.
bool Injected();

// Arms a plan for its lifetime.
class TIoFaultScope {
 public:
  explicit TIoFaultScope(const TIoFaultPlan& plan) { Arm(plan); }
  ~TIoFaultScope() { io_faults::Disarm(); }
  TIoFaultScope(const TIoFaultScope&) = delete;
  TIoFaultScope& operator=(const TIoFaultScope&) = delete;

  void Disarm() { io_faults::Disarm(); }
  bool Injected() const { return io_faults::Injected(); }
  int64_t Steps() const { return io_faults::Steps(); }
};

}  // namespace vl::io_faults
