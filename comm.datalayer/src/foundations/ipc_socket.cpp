/*
 * Binds Unix sockets so that they appear under their public name only after group and mode have
 * been applied. The socket is bound inside a fresh private folder, checked there, given its rights
 * and then renamed into the target folder. bindIpcSocket does this for any kind of socket through
 * the callbacks in IpcSocketBind; bindIpcDatagramSocket supplies them for a plain datagram socket.
 * Work goes through open folder descriptors where possible, since a path may lead elsewhere from
 * one call to the next.
 */
#include "comm/datalayer/ipc_socket.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace comm::datalayer {

namespace {

// A folder name of its own inside `folder`, made 0700; empty when none.
std::string makePrivateFolder(int folder) {
  // mkdirat fails on an existing name, so a success proves the folder is new. Only such a
  // collision is worth another random name; other errors end the loop.
  for (int attempt = 0; attempt < 20; ++attempt) {
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    char name[16];
    std::snprintf(name, sizeof name, ".%06x", random & 0xFFFFFFU);
    if (mkdirat(folder, name, 0700) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

// Returns an empty string on success, else the reason. The caller keeps ownership of `folder`,
// which must be the open directory that `dir` names; `dir` ends in a slash because `name` is
// appended directly.
std::string bindIpcSocket(int folder, const std::string& dir, const std::string& name, const IpcSocketBind& how,
                          std::string& boundPath) {
  const std::string file = dir + name;
  // The private folder goes beside the socket's folder where that is this
  // process's own, so that its path is no longer than the public one (a
  // socket path has a length limit); else into it.
  std::string parentPath = dir;
  while (parentPath.size() > 1 && parentPath.back() == '/') parentPath.pop_back();
  // Cuts the last component: "/run/app/" became "/run/app" and now gives "/run/". For "./" no
  // slash is left, the result is empty and `folder` itself is used.
  parentPath = parentPath.substr(0, parentPath.rfind('/') + 1);
  int parent = parentPath.empty() ? -1 : open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // Group or world write access would let others rename entries there: mode 0775 & 022 gives 020,
  // so this parent is passed over.
  if (parent >= 0 && (fstat(parent, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0)) {
    close(parent);
    parent = -1;
  }
  const int place = parent >= 0 ? parent : folder;
  const std::string placePath = parent >= 0 ? parentPath : dir;
  const std::string hidden = makePrivateFolder(place);
  if (hidden.empty()) {
    if (parent >= 0) close(parent);
    return "no private folder";
  }
  const int own = openat(place, hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Between mkdirat and openat the name could have come to mean another folder, so owner and mode
  // are checked on the opened one.
  if (own < 0 || fstat(own, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    if (own >= 0) close(own);
    unlinkat(place, hidden.c_str(), AT_REMOVEDIR);
    if (parent >= 0) close(parent);
    return "private folder taken";
  }
  const std::string temporary = placePath + hidden + "/" + name;
  const std::string failure = [&]() -> std::string {
    std::string error;
    if (!how.bind(temporary, error)) return error.empty() ? "bind failed" : error;
    // Only this process writes into its private folder: what is there is
    // the socket just bound, or the bind went elsewhere.
    struct stat socketStat {};
    if (fstatat(own, name.c_str(), &socketStat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(socketStat.st_mode) ||
        socketStat.st_uid != geteuid()) {
      how.unbind(temporary);
      unlinkat(own, name.c_str(), 0);
      return "the bound socket is not in the private folder";
    }
    const gid_t group = how.group == static_cast<gid_t>(-1) ? getegid() : how.group;
    // A failed change of group or mode does not stop the binding; it is reported through warn,
    // with false for the group and true for the mode.
    if (fchownat(own, name.c_str(), static_cast<uid_t>(-1), group, AT_SYMLINK_NOFOLLOW) != 0 && how.warn) {
      how.warn(false, errno);
    }
    if (fchmodat(own, name.c_str(), static_cast<mode_t>(how.mode & 0777), 0) != 0 && how.warn) how.warn(true, errno);
    // The rename publishes the socket in one step, rights included. With RENAME_NOREPLACE an
    // existing entry makes it fail instead of being overwritten.
    const int moved = how.replace ? renameat(own, name.c_str(), folder, name.c_str())
                                  : renameat2(own, name.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
    if (moved != 0) {
      // Saved first, because the cleanup calls may overwrite errno.
      const int error = errno;
      how.unbind(temporary);
      unlinkat(own, name.c_str(), 0);
      return std::strerror(error);
    }
    // The public name must lead to this socket.
    struct stat named {};
    if (stat(file.c_str(), &named) != 0 || named.st_dev != socketStat.st_dev || named.st_ino != socketStat.st_ino) {
      how.unbind(temporary);
      struct stat placed {};
      // Removes the entry only if device and inode show it is the socket placed above, not one
      // that has since taken its name.
      if (fstatat(folder, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0 && placed.st_dev == socketStat.st_dev &&
          placed.st_ino == socketStat.st_ino) {
        unlinkat(folder, name.c_str(), 0);
      }
      return "its folder was moved while binding";
    }
    return {};
  }();
  close(own);
  // The rename or the cleanup has emptied the folder by now, which AT_REMOVEDIR requires.
  unlinkat(place, hidden.c_str(), AT_REMOVEDIR);
  if (parent >= 0) close(parent);
  // This is the name the socket was bound under and the one how.unbind is given above; no file
  // remains there after the rename.
  if (failure.empty()) boundPath = temporary;
  return failure;
}

// Returns a descriptor the caller must close, or -1 with `error` set. "/run/app/s" splits into
// "/run/app/" and "s"; a bare "s" is bound in the current folder.
int bindIpcDatagramSocket(const std::string& path, uint32_t mode, gid_t group, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error = "no file name";
    return -1;
  }
  const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = dir + ": " + std::strerror(errno);
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    close(folder);
    return -1;
  }
  IpcSocketBind how;
  how.bind = [fd](const std::string& at, std::string& why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero, which the zeroed address already holds.
    if (at.size() >= sizeof address.sun_path) {
      why = "path too long";
      return false;
    }
    std::memcpy(address.sun_path, at.c_str(), at.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
    why = std::strerror(errno);
    return false;
  };
  // A bound datagram socket cannot be unbound; the descriptor closes.
  how.unbind = [](const std::string&) {};
  std::string refused;
  // Only notes the failure, as the binding is still under way; a later failure replaces an earlier
  // one.
  how.warn = [&refused, group](bool mode, int failed) {
    refused = (mode ? std::string("its mode cannot be set: ") : "group " + std::to_string(group) + " cannot be set: ") +
              std::strerror(failed);
  };
  how.mode = mode;
  how.group = group;
  // An existing file is not ours to replace.
  how.replace = false;
  std::string bound;
  error = bindIpcSocket(folder, dir, name, how, bound);
  close(folder);
  // Rights that could not be set leave a socket others might use.
  if (error.empty() && !refused.empty()) {
    unlink(path.c_str());
    error = refused;
  }
  if (!error.empty()) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace comm::datalayer
