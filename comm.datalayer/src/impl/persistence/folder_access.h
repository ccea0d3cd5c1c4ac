#pragma once

// File operations relative to an open folder. The persistence walks from
// its base folder's descriptor down to a file's folder and works there
// only: no name is resolved from the top again, so a folder swapped for a
// link while a save runs cannot redirect it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "comm/datalayer/filesystem_helper.h"

namespace comm::datalayer::folder {

// Mode of folders the walk creates; not widened by any umask.
inline constexpr unsigned kCreatedFolderMode = 0750;

// An open descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  [[gnu::visibility("hidden")]] ~Fd();
  Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Opens the folder `name` inside the open folder `parent`, never through a
// link. A missing folder is created at kCreatedFolderMode when `create`.
// On failure `errNbr` holds the reason: ELOOP for a link.
[[gnu::visibility("hidden")]] bool openChild(int parent, const std::string& name, bool create, Fd& out, int& errNbr);

// True when `name` in the folder is a symbolic link.
[[gnu::visibility("hidden")]] bool isLinkAt(int dirFd, const std::string& name);

// The whole file `name` of the folder, opened without following a link;
// records the failure.
[[gnu::visibility("hidden")]] bool readAt(int dirFd, const std::string& name, std::string& out);
// Opens `name` of the folder for reading without following a link; -1 and
// the failure recorded otherwise.
[[gnu::visibility("hidden")]] int openForReadingAt(int dirFd, const std::string& name);

// Replaces `name` in the open folder atomically: a temporary file beside
// it is filled, synced and renamed over it, then the folder is synced.
// `folderText` names the folder in traces only. `streamText`: a failure's
// detail is the stream library's error text, not the system's.
[[gnu::visibility("hidden")]] bool replaceAt(int dirFd, const std::string& folderText, const std::string& name, FileAccess access,
               const std::function<bool(int fd)>& fill, bool streamText = false);
// The same by path, the folder opened by its name.
[[gnu::visibility("hidden")]] bool replaceByPath(const std::string& path, FileAccess access, const std::function<bool(int fd)>& fill,
                                                 bool streamText = false);

// Writes all bytes, resuming after interruptions.
[[gnu::visibility("hidden")]] bool writeBytes(int fd, const void* data, size_t size);
// Copies everything the open descriptor `in` still has to read.
[[gnu::visibility("hidden")]] bool copyInto(int in, int out);

// Names in the open folder, sorted by bytes, never "." or ".."; the
// temporary files of the writes above left out when `skipTemporaries`,
// folders (by their target) left out unless `includeFolders`.
[[gnu::visibility("hidden")]] bool listAt(int dirFd, bool includeFolders, bool skipTemporaries, std::vector<std::string>& names);
// Deletes the folder `name` of the open folder with all it holds. Links in
// it are removed, never followed; `name` itself a link is refused (ELOOP
// recorded). A missing folder counts as deleted.
[[gnu::visibility("hidden")]] bool deleteTreeAt(int parent, const std::string& name);
// Copies the tree of the folder `source` (by its name) into the open
// folder; linked folders of the source are not descended.
[[gnu::visibility("hidden")]] bool copyTreeInto(int destination, const std::string& destinationText, const std::string& source);
// Copies the tree of the open folder into the folder `destination` (by its
// name); links in the tree are skipped, never followed.
[[gnu::visibility("hidden")]] bool copyTreeOut(int source, const std::string& sourceText, const std::string& destination);

}  // namespace comm::datalayer::folder
