// The seam through which the application runs a dialog modally. The default
// runs QDialog::exec(); NextModalAnswers, installed by a test, shows the
// dialog and hands it to the test's next answer, which fills it in and ends
// it (by clicking its buttons or calling done), without an event loop.
//
// Ownership: an installed NextModalAnswers must outlive every run made while
// it is installed, and restores the previous runner when destroyed (install
// and destroy them in nested order).
//
// Thread use: the GUI thread only.
#pragma once

#include <deque>
#include <functional>

class QDialog;

namespace vl {

class ModalRunner {
 public:
  virtual ~ModalRunner() = default;
  // Runs dialog modally; the value it ended with (lib/ui/modal_result.h).
  virtual int Run(QDialog& dialog) = 0;
};

// Runs dialog through the installed runner.
int RunModal(QDialog& dialog);

class NextModalAnswers : public ModalRunner {
 public:
  using Answer = std::function<void(QDialog&)>;

  NextModalAnswers();
  ~NextModalAnswers() override;
  NextModalAnswers(const NextModalAnswers&) = delete;
  NextModalAnswers& operator=(const NextModalAnswers&) = delete;

  void Add(Answer answer) { answers_.push_back(std::move(answer)); }
  int Runs() const { return runs_; }

  // Shows the dialog and applies the next answer; a dialog that the answer
  // left open (or that had no answer) is rejected (mrNone).
  int Run(QDialog& dialog) override;

 private:
  ModalRunner* previous_;
  std::deque<Answer> answers_;
  int runs_ = 0;
};

}  // namespace vl
