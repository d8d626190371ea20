// The results of a modal run: the value a dialog ends with (QDialog::done),
// and the ids of the standard buttons of a message box.
//
// QDialog::accept() ends with mrOk and QDialog::reject() with mrNone, so a
// dialog closed from its title bar or with Escape answers mrNone.
#pragma once

namespace vl {

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrYes = 6,
  mrNo = 7,
};

}  // namespace vl
