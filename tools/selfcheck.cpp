// A small self-check of the engine's lower layers, standing in for the
// program until the application window exists. In a temporary folder it
// creates a password-protected, encrypted single-file store, writes a file
// into it, closes it, opens it again with the right password and reads the
// file back, and checks that a wrong password is refused. It prints each
// step and ends with "self-check passed", or says what failed and exits 1.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/database_file_mode.h"
#include "platform/exception.h"
#include "store/pfs_manager.h"
#include "store/plain_file_system.h"

namespace {

bool Check(bool ok, const char* what) {
  std::printf("%-58s %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

int Run(const std::string& folder) {
  using namespace vl;
  const std::string store_name = folder + "/selfcheck.vltlgr";
  const std::string password = "correct horse";
  const std::string text = "account: example; login: someone; notes: kept encrypted";

  TPFSManager manager;
  if (!Check(manager.CreatePFSFile(store_name, password, false, dfmCompact),
             "create an encrypted single-file store"))
    return 1;

  bool read_only = false;
  TAbstractPlainFileSystem* store =
      manager.GetPFSHandle(store_name, password, fsmSingleFile, read_only, false, dfmCompact);
  if (!Check(store != nullptr && !read_only, "open it for writing with its password")) return 1;
  TAbstractFile* file = store->OpenFile("Accounts.dat", true, true, false);
  file->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  store->CloseFile(file);
  manager.ReleasePFSHandle(store_name);
  Check(true, "write a file into it and close the store");

  std::ifstream raw(store_name, std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  if (!Check(stored.find("someone") == std::string::npos, "no plain text in the store's bytes"))
    return 1;

  read_only = false;
  store = manager.GetPFSHandle(store_name, "wrong password", fsmSingleFile, read_only, false,
                               dfmCompact);
  if (!Check(store == nullptr, "refuse a wrong password")) return 1;

  read_only = false;
  store = manager.GetPFSHandle(store_name, password, fsmSingleFile, read_only, false, dfmCompact);
  if (!Check(store != nullptr, "open it again with the right password")) return 1;
  file = store->OpenFile("Accounts.dat", false, true, true);
  std::string back(static_cast<size_t>(file->GetSize()), '\0');
  file->ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
  store->CloseFile(file);
  manager.ReleasePFSHandle(store_name);
  if (!Check(back == text, "read the file back unchanged")) return 1;

  std::error_code ec;
  const auto size = std::filesystem::file_size(store_name, ec);
  std::printf("store file: %s, %llu bytes\n", store_name.c_str(),
              static_cast<unsigned long long>(ec ? 0 : size));
  return 0;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/vl-selfcheck.XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) {
    std::printf("cannot make a temporary folder\n");
    return 1;
  }
  int result = 1;
  try {
    result = Run(folder);
  } catch (const vl::Exception& e) {
    std::printf("self-check failed: %s\n", e.what());
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (result == 0) std::printf("self-check passed\n");
  return result;
}
