// The seam through which the application asks the user for a file name. A
// request is plain data; the current FileDialogs shows it and answers with
// the chosen name, or nothing when the user cancelled. The default shows a
// QFileDialog; NextFileAnswers, installed by a test, answers without a
// screen.
//
// Ownership: an installed NextFileAnswers must outlive every call made while
// it is installed, and restores the previous one when destroyed (install and
// destroy them in nested order).
//
// Thread use: the GUI thread only.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vl {

enum class TFileDialogKind { Open, Save };

struct TFileRequest {
  QWidget* owner = nullptr;
  TFileDialogKind kind = TFileDialogKind::Open;
  std::string title;        // empty: the toolkit's own
  std::string initial_dir;  // the folder shown first
  std::string file_name;    // the name offered first (may be empty)
  // The filter in the program's form: pairs of "caption|patterns" joined by
  // "|", such as "Vaultledger (*.vltlgr)|*.vltlgr|All files (*.*)|*.*".
  std::string filter;
  std::string default_ext;  // without the dot; added to a name typed without one
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen file's full name, or nullopt when cancelled.
  virtual std::optional<std::string> Choose(const TFileRequest& request) = 0;
};

FileDialogs& CurrentFileDialogs();
std::optional<std::string> ChooseFile(const TFileRequest& request);

// The program's filter as Qt's name filters ("Vaultledger (*.vltlgr)", ...).
std::vector<std::string> FilterToNameFilters(const std::string& filter);

class NextFileAnswers : public FileDialogs {
 public:
  NextFileAnswers();
  ~NextFileAnswers() override;
  NextFileAnswers(const NextFileAnswers&) = delete;
  NextFileAnswers& operator=(const NextFileAnswers&) = delete;

  // The next answer: a file name, or nullopt for Cancel.
  void Add(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
  const std::vector<TFileRequest>& Requests() const { return requests_; }

  // Takes the next answer (Cancel when none is left).
  std::optional<std::string> Choose(const TFileRequest& request) override;

 private:
  FileDialogs* previous_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<TFileRequest> requests_;
};

}  // namespace vl
