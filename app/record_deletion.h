// The deletion of records chosen in the main window's grid, as one command:
// the records go through the table's batch delete (O(log n) each, the
// dataset's events once), then one commit of the user file. When the run
// takes longer than a moment the progress window (app/progress_cancel_dlg.h)
// shows it, with Cancel.
//
// All or nothing: a Cancel, or a failure on the way, keeps nothing of the
// deletion: the changes are discarded and the file is opened again as its
// last commit left it (TDM::ReloadUserFile). A failure to write goes
// through RunUserFileChange, which says it in the user's words; either
// failure is raised once, for the caller to show.
//
// While the progress window is up it is application-modal and processes
// events between records: no input reaches the other windows, and the idle
// flush of the tables waits (the table's flush is held for the run). Nothing
// may read a memo of the table meanwhile (a memo read writes the table's
// pending changes into the store, beyond a Cancel's reach): the data
// module's scroll handler is held for the run, and the caller keeps its
// views from reading (TAccountsModel::HoldReads).
//
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace vl {

class TAppTable;
class TDM;
class TProgressCancelDlg;

// When and how the progress window shows; tests shorten the waits.
struct TDeletionProgress {
  // The run shows the window once it has lasted this long.
  int delay_ms = 500;
  // The gauge moves and events are processed at most this often.
  int step_ms = 50;
  // A look at the window after each step, before events are processed.
  std::function<void(TProgressCancelDlg& dialog, double percent_done)> on_step;
  // The window's closing wait (empty: the real one).
  std::function<void(int milliseconds)> linger;
};

// Deletes the visible records of ids from dm's Accounts table. True when
// they are deleted and committed; false when the user cancelled (the file
// then stands as at its last commit, reopened). Raises after a failure,
// with the file reopened at its last commit.
bool DeleteAccounts(TDM& dm, const std::vector<uint32_t>& ids, QWidget* owner,
                    const TDeletionProgress& settings);

}  // namespace vl
