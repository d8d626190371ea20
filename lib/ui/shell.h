// The seam through which the application asks the desktop to open URLs,
// files and folders. The default goes to QDesktopServices; RecordedShell,
// installed by a test, records the requests and answers as told.
//
// A request the desktop refuses (it finds no web browser or launcher) would
// otherwise leave nothing but a line on the standard error: OpenOnDesktop
// and ExploreFolder say so in a message box (lib/ui/app_message_box.h).
//
// Ownership: an installed RecordedShell must outlive every call made while
// it is installed, and restores the previous shell when destroyed (install
// and destroy them in nested order).
//
// Thread use: the GUI thread only.
#pragma once

#include <string_view>
#include <vector>

#include <QUrl>

class QWidget;

namespace vl {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens url with the desktop's default handler: a web page in the
  // browser, a file in its program, a folder in the file manager. True when
  // the desktop took the request.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The installed seam.
Shell& CurrentShell();

// Asks the desktop to open url. When it refuses, says so in a warning box
// owned by owner (may be null) that names what is opened ("URL", "help
// file", ...) and where it is, and gives false.
bool OpenOnDesktop(QWidget* owner, const QUrl& url, std::string_view what);

// OpenOnDesktop of folder, shown in the desktop's file manager. False, and
// nothing asked or said, when folder is empty.
bool ExploreFolder(QWidget* owner, std::string_view folder);

class RecordedShell : public Shell {
 public:
  RecordedShell();
  ~RecordedShell() override;
  RecordedShell(const RecordedShell&) = delete;
  RecordedShell& operator=(const RecordedShell&) = delete;

  bool OpenUrl(const QUrl& url) override {
    urls_.push_back(url);
    return answer_;
  }
  const std::vector<QUrl>& Urls() const { return urls_; }
  void SetAnswer(bool answer) { answer_ = answer; }

 private:
  Shell* previous_;
  std::vector<QUrl> urls_;
  bool answer_ = true;
};

}  // namespace vl
