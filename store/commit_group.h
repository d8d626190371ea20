// TCommitGroup: a scope whose store changes become durable together. Made
// on a plain file system (null: nothing to group), it begins a commit
// group; Commit ends it, and the outermost group commits what changed
// inside it (and may raise);
// a group left without Commit (an exception on the way) ends without
// committing, and its changes wait for the next commit point.
//
// Ownership: the file system must outlive the group. Thread use: the
// engine's session lock.
#pragma once

#include "store/plain_file_system.h"

namespace vl {

class TCommitGroup {
 public:
  explicit TCommitGroup(TAbstractPlainFileSystem* file_system) : fs_(file_system) {
    if (fs_ != nullptr) fs_->BeginCommitGroup();
  }
  ~TCommitGroup() {
    if (fs_ == nullptr) return;
    try {
      fs_->EndCommitGroup(false);
    } catch (...) {
    }
  }
  TCommitGroup(const TCommitGroup&) = delete;
  TCommitGroup& operator=(const TCommitGroup&) = delete;

  void Commit() {
    TAbstractPlainFileSystem* fs = fs_;
    fs_ = nullptr;
    if (fs != nullptr) fs->EndCommitGroup(true);
  }

 private:
  TAbstractPlainFileSystem* fs_;
};

}  // namespace vl
