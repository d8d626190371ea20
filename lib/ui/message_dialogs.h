// The seam through which the application shows message boxes and task
// dialogs. A request is plain data; the current MessageDialogs shows it and
// answers with the id of the chosen button. The default shows a QMessageBox;
// NextMessageAnswers, installed by a test, answers without a screen.
//
// Task dialogs are message boxes with an instruction (text), a content
// (content) and custom buttons (ids and captions of the caller's choosing).
//
// Ownership: the current MessageDialogs is not owned by the seam; an
// installed NextMessageAnswers must outlive every call made while it is
// installed, and restores the previous one when destroyed (install and
// destroy them in nested order).
//
// Thread use: the GUI thread only.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "lib/ui/modal_result.h"

class QWidget;

namespace vl {

enum class TMessageIcon { None, Information, Question, Warning, Error };

struct TMessageButton {
  int id = mrNone;
  // Empty for a standard button (mrOk "OK", mrCancel "Cancel", mrYes "Yes",
  // mrNo "No"), whose caption comes from the toolkit.
  std::string caption;
};

struct TMessageRequest {
  QWidget* owner = nullptr;  // may be null: the box has no owner window
  TMessageIcon icon = TMessageIcon::Information;
  std::string caption;  // the window title
  std::string text;     // the message, or a task dialog's instruction
  std::string content;  // a task dialog's content; empty for a message box
  std::vector<TMessageButton> buttons;
  int default_button = mrNone;  // the id of the default button; mrNone: the first
  bool topmost = false;         // kept above every other window and brought forward
  int min_width = 0;            // at least this many pixels wide; 0: the toolkit's choice
};

class MessageDialogs {
 public:
  virtual ~MessageDialogs() = default;
  // Shows request modally: the id of the chosen button, mrNone when the box
  // was closed without one.
  virtual int Show(const TMessageRequest& request) = 0;
};

// The installed seam (a QMessageBox one unless a test installed another).
MessageDialogs& CurrentMessageDialogs();

// CurrentMessageDialogs().Show(request).
int ShowMessageRequest(const TMessageRequest& request);

// A test's answers: each Show records the request and takes the next answer
// (mrNone when none is left). Installed while it exists.
class NextMessageAnswers : public MessageDialogs {
 public:
  NextMessageAnswers();
  ~NextMessageAnswers() override;
  NextMessageAnswers(const NextMessageAnswers&) = delete;
  NextMessageAnswers& operator=(const NextMessageAnswers&) = delete;

  void Add(int answer) { answers_.push_back(answer); }
  const std::vector<TMessageRequest>& Requests() const { return requests_; }

  int Show(const TMessageRequest& request) override;

 private:
  MessageDialogs* previous_;
  std::deque<int> answers_;
  std::vector<TMessageRequest> requests_;
};

}  // namespace vl
