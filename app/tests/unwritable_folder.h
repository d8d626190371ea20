// A folder this process cannot write in while the object lives: its mode
// loses every write bit, and a process running as root (which writes
// anywhere) gives up the right to pass over file modes on this thread, so
// that root meets the folder's mode as any user would.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vl {

class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string folder) : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (::geteuid() == 0 && Capabilities(saved_)) {
      __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
      lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
      dropped_ = SetCapabilities(lowered);
    }
  }
  ~UnwritableFolder() {
    if (dropped_) SetCapabilities(saved_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

 private:
  static bool Capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool SetCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  std::string folder_;
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace vl
