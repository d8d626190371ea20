// The folder of a fuzz target's files: made once per process, emptied after
// each input, removed with everything in it at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vl::fuzz {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlfuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Removes every file of the folder (the next input starts afresh).
  void Empty() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::string path_;
};

// The process's folder.
inline const TempFolder& Folder() {
  static const TempFolder folder;
  return folder;
}

}  // namespace vl::fuzz
