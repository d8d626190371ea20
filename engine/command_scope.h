// TCommandScope: a command that changes tables (an SQL statement, an
// import, a program command such as Update Field) is one commit of every
// store it changes: a crash or kill before the command's commit leaves the
// store as it was before the command, one after it keeps the whole change.
//
// How: while a scope is open on the calling thread, the first time a
// database touches a store for the command (a table change, or a table file
// opened, created, deleted or renamed through the database) that store
// joins the command: it is held in a commit group (store/commit_group.h)
// until the command ends, so that every commit point inside only marks a
// commit due. A burst of changes may still write pages and spill the write
// log (the store's rollback journal takes the old bytes of pages written
// before the commit), but the periodic commit of a burst (a data manager's
// FlushIfDue), table closes and CommitChanges of the databases it joined
// wait for the command's end. Commit of the outermost scope flushes every
// table of the joined databases in full and commits each joined store
// once, synced; a scope left without Commit (an exception on the way)
// lets the stores go without committing (their changes wait for the next
// commit point, or for DiscardDataManagerChanges). Scopes nest: only the
// outermost one commits.
//
// Changes made outside any scope keep their own commits (the periodic one
// of a burst, the idle flush, a table's close).
//
// Ownership: the joined databases and stores are not owned; a database
// that lets its store go leaves the command first (LeaveCommand).
// Thread use: a command belongs to the thread that opened it; the engine's
// session lock serialises the rest.
#pragma once

namespace vl {

class TAbstractPlainFileSystem;
class TTableFileHost;

class TCommandScope {
 public:
  TCommandScope();
  // Without Commit: the joined stores are let go without committing.
  ~TCommandScope();
  TCommandScope(const TCommandScope&) = delete;
  TCommandScope& operator=(const TCommandScope&) = delete;

  // Ends the scope; the outermost one commits what the command changed
  // (raises the first failure; the stores then keep their last commit).
  void Commit();

 private:
  bool open_ = true;
};

// True while a scope is open on the calling thread.
bool CommandInProgress();
// The store (may be null) of host's files joins the open command; nothing
// outside a command or for a store already joined.
void JoinCommand(TTableFileHost& host, TAbstractPlainFileSystem* store);
// True when host's database has joined the open command (its commits then
// wait for the command's end).
bool HostInCommand(const TTableFileHost& host);
// host lets its stores go (closed, or freed): they leave the command
// without committing.
void LeaveCommand(const TTableFileHost& host);

}  // namespace vl
