#include "host_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::host {

namespace {

constexpr mode_t kFolderMode = 0750;

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string trimmed(const std::string& path) {
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Makes the missing folders of path, each 0750 exactly.
bool createMissing(const std::string& dir, std::string& error) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) == 0 || errno != ENOENT) return true;
  const size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash != 0 && !createMissing(dir.substr(0, slash), error)) return false;
  if (mkdir(dir.c_str(), kFolderMode) != 0) {
    if (errno == EEXIST) return true;
    error = dir + " cannot be created: " + std::strerror(errno);
    return false;
  }
  // mkdir takes the umask off the mode; the mode is set on the folder
  // made, through a descriptor.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool set = fd >= 0 && fchmod(fd, kFolderMode) == 0;
  if (fd >= 0) close(fd);
  if (!set) error = dir + ": its mode cannot be set";
  return set;
}

}  // namespace

bool prepareOwnFolder(const std::string& path, const std::string& what, std::string& error) {
  const std::string dir = trimmed(path);
  if (dir.empty()) {
    error = what + " is empty";
    return false;
  }
  if (std::string failure; !createMissing(dir, failure)) {
    error = what + " " + failure;
    return false;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    error = what + " " + dir + " cannot be read: " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    error = what + " " + dir + " is a link: give the folder it stands for itself, if that is the host's own";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = what + " " + dir + " is not a folder";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = what + " " + dir + " belongs to user " + std::to_string(st.st_uid) + ", not to user " +
            std::to_string(geteuid()) + " who runs the host: give the host a folder of its own, or chown " +
            std::to_string(geteuid()) + " " + dir;
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    error = what + " " + dir + " can be written by others (mode " + octal(st.st_mode) + "): chmod go-w " + dir +
            ", or give the host a folder of its own";
    return false;
  }
  return true;
}

bool brokerLockHeld(const std::string& baseDir) {
  const std::string lock = trimmed(baseDir) + "/.datalayer/broker.lock";
  const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace platform::host
