/*
 * Shows open and save dialogs through the pointer current, which starts at the Qt dialogs.
 * ChooseFile passes the request to whatever is installed; QtFileDialogs builds a QFileDialog from
 * it, with FilterToNameFilters translating the filter, while NextFileAnswers replies from a queue
 * without showing anything. A result of nullopt means that no file was chosen.
 */
#include "lib/ui/file_dialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace vl {
namespace {

class QtFileDialogs : public FileDialogs {
 public:
  std::optional<std::string> Choose(const TFileRequest& request) override {
    QFileDialog dialog(request.owner, QString::fromStdString(request.title),
                       QString::fromStdString(request.initial_dir));
    QStringList filters;
    for (const std::string& f : FilterToNameFilters(request.filter))
      filters << QString::fromStdString(f);
    // An empty filter, or one without a complete pair, yields no name filters, and the dialog then
    // keeps its own default.
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.default_ext.empty())
      dialog.setDefaultSuffix(QString::fromStdString(request.default_ext));
    if (request.kind == TFileDialogKind::Open) {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // The caller asks before overwriting, with its own words.
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (!request.file_name.empty()) dialog.selectFile(QString::fromStdString(request.file_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
  }
};

QtFileDialogs qt_file_dialogs;
FileDialogs* current = &qt_file_dialogs;

}  // namespace

FileDialogs& CurrentFileDialogs() { return *current; }

std::optional<std::string> ChooseFile(const TFileRequest& request) {
  return current->Choose(request);
}

// Splits at each bar, then joins the parts in pairs of caption and patterns. "Text files
// (*.txt)|*.txt;*.log" gives two parts and becomes "Text files (*.txt *.log)".
std::vector<std::string> FilterToNameFilters(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> out;
  // Stops before a last part that has no partner, so the empty part after a trailing bar is
  // dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    // Qt reads the patterns from the parentheses of the caption: give it
    // the caption with the pattern list that the filter pairs with it.
    std::string caption = parts[i];
    const size_t paren = caption.find(" (");
    if (paren != std::string::npos) caption.resize(paren);
    std::string patterns = parts[i + 1];
    // Qt separates the patterns of a name filter by spaces, where the incoming filter uses
    // semicolons.
    for (char& c : patterns)
      if (c == ';') c = ' ';
    out.push_back(caption + " (" + patterns + ")");
  }
  return out;
}

// Installs itself on construction and keeps the one before, so instances can nest if they are
// destroyed in reverse order.
NextFileAnswers::NextFileAnswers() : previous_(current) { current = this; }

NextFileAnswers::~NextFileAnswers() { current = previous_; }

std::optional<std::string> NextFileAnswers::Choose(const TFileRequest& request) {
  // Recorded before the queue is checked, so a request that finds no answer left is kept too; it
  // gets nullopt, as a cancelled dialog would.
  requests_.push_back(request);
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

}  // namespace vl
