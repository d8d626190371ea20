// The seam through which the application asks the desktop to open URLs,
// files and folders. The default goes to QDesktopServices; RecordedShell,
// installed by a test, records the requests and answers as told.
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

// Asks the desktop to show folder in its file manager. False when the
// folder is empty or the desktop refused.
bool ExploreFolder(std::string_view folder);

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
