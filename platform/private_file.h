// Files and folders that only their owner may reach. The user file holds
// the vault, and everything made from it (its journal, copies, the sibling
// of a compaction) holds the same secrets; settings and layouts say which
// files the user keeps. A copy of any of them lets another local user
// attack the password at leisure, so the program creates them 0600 and its
// folders 0700, whatever the process's umask says (the umask can only take
// bits away, and a narrower mode than 0600 would lock the owner out).
//
// Thread use: free functions; any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace vl {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

// open(2) of path with flags | O_CREAT and the mode 0600, then the open
// file's mode set to exactly 0600 (also when the file existed before with
// another mode). The descriptor, or -1 with errno set; nothing stays open
// on failure.
int OpenPrivateFile(const std::string& path, int flags);

// Sets the permission bits of an open file to exactly mode. False with
// errno set when the system refuses (the file is not ours).
bool SetOpenFileMode(int fd, mode_t mode);

// Gives the file at path the permission bits of the file at model, without
// following a symbolic link at path. False when either cannot be reached.
bool CopyFileMode(const std::string& model, const std::string& path);

// Creates every missing folder of path with the mode 0700; folders that
// exist keep theirs. True when path then names a folder.
bool MakePrivateFolders(const std::string& path);

// Copies the regular file from into a new file to (which must not exist),
// made 0600 and synced. On failure nothing is left at to and the error
// says why. progress, when given, is called before the first byte and
// after each piece with the bytes copied and the file's size; its false
// stops the copy (std::errc::operation_canceled).
std::error_code CopyToPrivateFile(
    const std::string& from, const std::string& to,
    const std::function<bool(int64_t copied, int64_t size)>& progress = {});

}  // namespace vl
