/*
 * Runs dialogs through a replaceable runner: exec() by default, or queued callbacks while a
 * NextModalAnswers exists.
 */
#include "lib/ui/modal_run.h"

#include <QDialog>

namespace vl {
namespace {

class ExecRunner : public ModalRunner {
 public:
  int Run(QDialog& dialog) override { return dialog.exec(); }
};

ExecRunner exec_runner;
ModalRunner* current = &exec_runner;

}  // namespace

int RunModal(QDialog& dialog) { return current->Run(dialog); }

NextModalAnswers::NextModalAnswers() : previous_(current) { current = this; }

NextModalAnswers::~NextModalAnswers() { current = previous_; }

int NextModalAnswers::Run(QDialog& dialog) {
  ++runs_;
  // Clears the result of an earlier run, which would otherwise be returned if the answer merely
  // hid the dialog.
  dialog.setResult(0);
  dialog.show();
  if (!answers_.empty()) {
    // Taken off the queue before it is called, so an answer that opens another dialog uses the
    // next entry.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answer(dialog);
  }
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
}

}  // namespace vl
