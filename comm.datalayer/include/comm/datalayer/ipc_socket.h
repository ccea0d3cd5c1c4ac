#pragma once

// A Unix socket bound the way the broker binds its ipc endpoints: under a
// private name in a folder only this process can write, given its group
// and mode there, then renamed to its public name. Its rights are set on
// the file that was bound, whatever the umask and whoever moves folders
// around it meanwhile; nobody can connect before they are set.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace comm::datalayer {

struct IpcSocketBind {
  // Binds the socket at `path`; false with the reason in `error`.
  std::function<bool(const std::string& path, std::string& error)> bind;
  // Undoes `bind` at `path`.
  std::function<void(const std::string& path)> unbind;
  // A step that does not stop the bind failed: the group (`mode` false)
  // or the mode could not be set, with the errno.
  std::function<void(bool mode, int error)> warn;
  uint32_t mode = 0660;
  // (gid_t)-1 keeps the process's group.
  gid_t group = static_cast<gid_t>(-1);
  // A file already at the public name is replaced (in a folder of the
  // process's own) or, when false, the bind fails on it.
  bool replace = true;
};

// Binds in the folder `dir` (ending in '/'), open as `folder`, under the
// file name `name`. Returns an empty text on success, else why it failed;
// `boundPath` is the private path the socket was bound to (what `unbind`
// takes later).
[[gnu::visibility("hidden")]] std::string bindIpcSocket(int folder, const std::string& dir, const std::string& name, const IpcSocketBind& how,
                          std::string& boundPath);

// The same for a plain Unix datagram socket at `path` (its folder opened
// here): returns the bound descriptor, or -1 with the reason in `error`.
int bindIpcDatagramSocket(const std::string& path, uint32_t mode, gid_t group, std::string& error);

}  // namespace comm::datalayer
