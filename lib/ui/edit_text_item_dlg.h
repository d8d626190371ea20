// TEditTextItemDlg: the small dialog that asks for one line of text, and
// EditTextItem, which runs it.
//
// Thread use: the GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

// Caption "Edit Item"; the prompt PromptLabel ("Item Text"), the edit
// edText, the buttons "OK" (default, accepts) and "Cancel" (rejects). Its
// first showing focuses edText and selects all of its text.
class TEditTextItemDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TEditTextItemDlg(QWidget* owner = nullptr);

  QLabel* PromptLabel;
  QLineEdit* edText;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shown_ = false;
};

// Runs TEditTextItemDlg with caption, prompt, the edit's maximum length
// max_length when it is above 0 (no limit otherwise), and text, centred over owner and modal; on
// OK text := the edit's text trimmed and the result is true.
bool EditTextItem(QWidget* owner, std::string& text, int max_length, std::string_view prompt,
                  std::string_view caption);

}  // namespace vl
