/*
 * Checks that no other user can swap a folder on the way to a path, and looks for symbolic links
 * below a folder.
 */
#include "comm/datalayer/safe_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace comm::datalayer {

// Root and the process's own user are accepted as owners. The sticky bit excuses shared write
// access, since it keeps others from renaming foreign entries: 01777 passes, 0777 does not.
bool othersCanReplace(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}

// Returns the last folder's descriptor, which the caller closes, or -1 with `unsafe` naming the
// folder where the walk ended.
int openSafeFolderChain(const std::string& path, UnsafeFolder& unsafe) {
  unsafe = UnsafeFolder{};
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    unsafe.path = path;
    unsafe.error = errno;
    return -1;
  }
  const std::string resolved = real;
  std::free(real);
  int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string reached = "/";
  size_t pos = 1;
  for (;;) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      unsafe.path = reached;
      unsafe.error = errno != 0 ? errno : EIO;
      if (fd >= 0) close(fd);
      return -1;
    }
    if (othersCanReplace(st)) {
      unsafe.path = reached;
      unsafe.mode = st.st_mode;
      unsafe.owner = st.st_uid;
      close(fd);
      return -1;
    }
    if (pos >= resolved.size()) return fd;
    // For "/run/app" this takes "run" and moves pos from 1 to 5, then takes "app" and moves it to
    // 8, the end.
    const size_t slash = resolved.find('/', pos);
    const std::string name = resolved.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? resolved.size() : slash + 1;
    // Opened relative to the folder just checked; the resolved path holds no links, so one found
    // now was put there since and is refused.
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
    reached = reached == "/" ? "/" + name : reached + "/" + name;
  }
}

std::string firstLinkBelow(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return folder;
  if (!S_ISDIR(st.st_mode)) return {};
  // Links to directories are reported but not entered, as the iterator does not follow them by
  // default.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_symlink(error)) return it->path().string();
  }
  return {};
}

}  // namespace comm::datalayer
