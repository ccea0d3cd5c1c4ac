/*
 * Accepts or makes a folder that must be the host's own, and probes the broker's lock.
 * prepareOwnFolder trims the path and hands it to openOrCreate, which climbs to the deepest entry
 * there is, has the chain above checked, and comes back down making what is missing. Owner and
 * mode are then read from the descriptor this returns, so the verdict concerns the folder that was
 * opened, not whatever the path names later. A refusal leaves its reason in error.
 */
#include "host_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comm/datalayer/safe_folders.h"

namespace platform::host {

namespace {

constexpr mode_t kFolderMode = 0750;

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Keeps a lone "/" but cuts "/a/b//" to "/a/b": openOrCreate splits at the last slash, and a
// trailing one would leave it an empty name.
std::string trimmed(const std::string& path) {
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Checks `existing` and every folder above it; the descriptor of
// `existing` (read-only) or -1 with the error.
int openSafeChain(const std::string& existing, const std::string& what, std::string& error) {
  comm::datalayer::UnsafeFolder unsafe;
  const int fd = comm::datalayer::openSafeFolderChain(existing, unsafe);
  if (fd >= 0) return fd;
  // A nonzero error is the errno of a failed call; zero means the folder could be read but others
  // can write to it, so the mode and owner are reported instead.
  if (unsafe.error != 0) {
    error = what + " " + unsafe.path + " cannot be read: " + std::strerror(unsafe.error);
  } else {
    error = what + " lies below " + unsafe.path + ", which others can write (mode " + octal(unsafe.mode) +
            ", user " + std::to_string(unsafe.owner) + "): they could put a folder of their own in its place; " +
            "give the host a folder whose parents only root and user " + std::to_string(geteuid()) + " can change";
  }
  return -1;
}

// Opens `dir`, making its missing folders (each 0750 exactly) below the
// deepest one there is, once that one and all above it are safe; -1 with
// the error.
int openOrCreate(const std::string& dir, const std::string& what, std::string& error) {
  std::vector<std::string> missing;
  std::string existing = dir;
  struct stat st {};
  // With only /a there, /a/b/c leaves missing as {c, b} and existing as /a. lstat makes a dangling
  // link count as an entry, so nothing is created through it.
  while (lstat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = what + " " + existing + " cannot be read: " + std::strerror(errno);
      return -1;
    }
    const size_t slash = existing.rfind('/');
    if (slash == std::string::npos) {
      missing.push_back(existing);
      existing = ".";
      break;
    }
    missing.push_back(existing.substr(slash + 1));
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
  std::string parent = existing;
  if (missing.empty()) {
    // The folder itself is there: its own checks follow; its parents here.
    if (S_ISLNK(st.st_mode)) {
      error = what + " " + dir + " is a link: give the folder it stands for itself, if that is the host's own";
      return -1;
    }
    const size_t slash = dir.rfind('/');
    // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a".
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  }
  int fd = openSafeChain(parent, what, error);
  if (fd < 0) return -1;
  if (missing.empty()) {
    const size_t slash = dir.rfind('/');
    const std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // O_NOFOLLOW refuses a link again here, as the entry may have been swapped since lstat.
    const int own = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    if (own < 0) error = what + " " + dir + " is not a folder";
    return own;
  }
  // Names were collected deepest first, so the reverse order makes parents before children. fd
  // moves down one folder at a time, and the old one is closed once the next is opened.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const bool made = mkdirat(fd, it->c_str(), kFolderMode) == 0;
    // EEXIST means another process made it in between; it is entered with its mode left alone.
    if (!made && errno != EEXIST) {
      error = what + " " + dir + " cannot be created: " + std::strerror(errno);
      close(fd);
      return -1;
    }
    const int next = openat(fd, it->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    // mkdir takes the umask off the mode: it is set on the folder made,
    // through its descriptor.
    if (next < 0 || (made && fchmod(next, kFolderMode) != 0)) {
      error = what + " " + dir + ": " + *it + (next < 0 ? " is not a folder" : ": its mode cannot be set");
      if (next >= 0) close(next);
      return -1;
    }
    fd = next;
  }
  return fd;
}

}  // namespace

bool prepareOwnFolder(const std::string& path, const std::string& what, std::string& error) {
  const std::string dir = trimmed(path);
  if (dir.empty()) {
    error = what + " is empty";
    return false;
  }
  const int fd = openOrCreate(dir, what, error);
  if (fd < 0) return false;
  struct stat st {};
  const bool read = fstat(fd, &st) == 0;
  close(fd);
  if (!read) {
    error = what + " " + dir + " cannot be read: " + std::strerror(errno);
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = what + " " + dir + " belongs to user " + std::to_string(st.st_uid) + ", not to user " +
            std::to_string(geteuid()) + " who runs the host: give the host a folder of its own, or chown " +
            std::to_string(geteuid()) + " " + dir;
    return false;
  }
  // Mode 0775 is refused, 1777 passes because of the sticky bit.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    error = what + " " + dir + " can be written by others (mode " + octal(st.st_mode) + "): chmod go-w " + dir +
            ", or give the host a folder of its own";
    return false;
  }
  return true;
}

// A shared, non-blocking attempt fails with EWOULDBLOCK while another process holds the lock
// exclusively. If it succeeds, close releases it at once. A lock file that cannot be opened counts
// as not held.
bool brokerLockHeld(const std::string& baseDir) {
  const std::string lock = trimmed(baseDir) + "/.datalayer/broker.lock";
  const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace platform::host
