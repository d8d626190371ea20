/*
 * Opens addresses and folders through the current shell and tells the user when that fails.
 * ExploreFolder turns its path into a file URL and hands it to OpenOnDesktop, which shows the
 * warning. A RecordedShell takes the place of the desktop one for as long as it exists.
 */
#include "lib/ui/shell.h"

#include <string>

#include <QDesktopServices>

#include "lib/ui/app_message_box.h"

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

bool OpenOnDesktop(QWidget* owner, const QUrl& url, std::string_view what) {
  if (current->OpenUrl(url)) return true;
  // A local file is shown as a plain path rather than as a file: URL.
  const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
  MessageDlg(owner,
             "The " + std::string(what) +
                 " could not be opened: no program to open it was found on this desktop (a "
                 "web browser, or the desktop's launcher).\r\n\r\n" + where.toStdString(),
             TMessageIcon::Warning, {mrOk});
  return false;
}

bool ExploreFolder(QWidget* owner, std::string_view folder) {
  // An empty name gives false without a message, unlike a folder that fails to open.
  if (folder.empty()) return false;
  return OpenOnDesktop(owner, QUrl::fromLocalFile(QString::fromStdString(std::string(folder))),
                       "folder");
}

RecordedShell::RecordedShell() : previous_(current) { current = this; }

RecordedShell::~RecordedShell() { current = previous_; }

}  // namespace vl
