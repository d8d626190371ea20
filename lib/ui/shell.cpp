#include "lib/ui/shell.h"

#include <string>

#include <QDesktopServices>

namespace vl {
namespace {

class DesktopShell : public Shell {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

DesktopShell desktop_shell;
Shell* current = &desktop_shell;

}  // namespace

Shell& CurrentShell() { return *current; }

bool ExploreFolder(std::string_view folder) {
  if (folder.empty()) return false;
  return current->OpenUrl(QUrl::fromLocalFile(QString::fromStdString(std::string(folder))));
}

RecordedShell::RecordedShell() : previous_(current) { current = this; }

RecordedShell::~RecordedShell() { current = previous_; }

}  // namespace vl
