// The OK and Cancel buttons of the program's dialogs: OK is the default and
// ends the dialog with mrOk, Cancel with mrCancel (lib/ui/modal_result.h),
// so that a dialog's done() sees which one was pressed.
//
// Thread use: the GUI thread.
#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace vl {

// A button box owned by dialog with the two buttons; ok and cancel receive
// them.
QDialogButtonBox* AddOkCancel(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel,
                              const char* ok_caption = "OK", const char* cancel_caption = "Cancel");

}  // namespace vl
