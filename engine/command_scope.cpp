#include "engine/command_scope.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/data_manager.h"
#include "engine/table_file_host.h"
#include "store/commit_group.h"
#include "store/plain_file_system.h"

namespace vl {

namespace {

struct TJoinedStore {
  TTableFileHost* host;
  TAbstractPlainFileSystem* store;
};

struct TCommandState {
  int depth = 0;
  std::vector<TJoinedStore> joined;
};

thread_local TCommandState command_state;

// Lets the joined stores go, without committing, and forgets them.
std::vector<TJoinedStore> ReleaseJoined() {
  std::vector<TJoinedStore> joined = std::move(command_state.joined);
  command_state.joined.clear();
  for (const TJoinedStore& entry : joined) {
    try {
      entry.store->EndCommitGroup(false);
    } catch (...) {
    }
  }
  return joined;
}

}  // namespace

TCommandScope::TCommandScope() { ++command_state.depth; }

TCommandScope::~TCommandScope() {
  if (!open_) return;
  open_ = false;
  if (--command_state.depth == 0) ReleaseJoined();
}

void TCommandScope::Commit() {
  if (!open_) return;
  open_ = false;
  if (--command_state.depth > 0) return;
  // The held groups go first, so that the commits below are the outermost
  // ones: each database's tables are flushed in full and its stores commit
  // once; a store whose tables all closed inside the command (their last
  // flush made a commit due) commits by its own group.
  const std::vector<TJoinedStore> joined = ReleaseJoined();
  std::vector<TTableFileHost*> hosts;
  for (const TJoinedStore& entry : joined) {
    if (std::find(hosts.begin(), hosts.end(), entry.host) == hosts.end())
      hosts.push_back(entry.host);
  }
  for (TTableFileHost* host : hosts) CommitDataManagers(*host);
  for (const TJoinedStore& entry : joined) TCommitGroup(entry.store).Commit();
}

bool CommandInProgress() { return command_state.depth > 0; }

void JoinCommand(TTableFileHost& host, TAbstractPlainFileSystem* store) {
  if (command_state.depth == 0 || store == nullptr) return;
  for (const TJoinedStore& entry : command_state.joined) {
    if (entry.store == store) return;
  }
  store->BeginCommitGroup();
  command_state.joined.push_back({&host, store});
}

bool HostInCommand(const TTableFileHost& host) {
  return std::any_of(command_state.joined.begin(), command_state.joined.end(),
                     [&](const TJoinedStore& entry) { return entry.host == &host; });
}

void LeaveCommand(const TTableFileHost& host) {
  auto& joined = command_state.joined;
  for (auto it = joined.begin(); it != joined.end();) {
    if (it->host != &host) {
      ++it;
      continue;
    }
    try {
      it->store->EndCommitGroup(false);
    } catch (...) {
    }
    it = joined.erase(it);
  }
}

}  // namespace vl
