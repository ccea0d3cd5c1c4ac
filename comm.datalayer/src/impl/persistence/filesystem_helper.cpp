#include "comm/datalayer/filesystem_helper.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <ios>
#include <mutex>
#include <set>
#include <system_error>

#include "comm/datalayer/persistence_diag.h"
#include "folder_access.h"
#include "persistence_trace.h"

namespace comm::datalayer {

namespace {

constexpr const char* kSeparators = "/\\";
// Modes handed to open and mkdir: nobody but the owner may write, whatever
// the umask (which may take more away). Nothing widens a mode afterwards.
constexpr mode_t kSharedFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
constexpr mode_t kPrivateFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
constexpr size_t kCopyChunk = 64 * 1024;

void recordError(PersistenceErrorCodes code, DlResult result, int errNbr, const char* context) {
  PersistenceDiag::instance()->setLastError(code, result, static_cast<uint32_t>(errNbr),
                                            FileSystemHelper::getErrorAsString(errNbr, context));
}

// A file copy describes a failure as a stream does: the stream's error
// text, the system's error number beside it.
void recordStreamError(int errNbr) {
  PersistenceDiag::instance()->setLastError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, static_cast<uint32_t>(errNbr),
                                            std::make_error_code(std::io_errc::stream).message());
}

std::string folderPart(const std::string& path) {
  const size_t pos = path.find_last_of(kSeparators);
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

// Folder that holds `path`, for opening: "." without a separator, "/" for
// a file right below the root.
std::string containingFolder(const std::string& path) {
  const size_t pos = path.find_last_of(kSeparators);
  if (pos == std::string::npos) {
    return ".";
  }
  if (pos == 0) {
    return "/";
  }
  return path.substr(0, pos);
}

bool syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    PST_TRACE_ERR("Failed to open folder %s for sync", folder.c_str());
    return false;
  }
  const bool synced = FileSystemHelper::syncToFileSystem(fd);
  ::close(fd);
  return synced;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::atomic<uint64_t> g_tempCounter{0};

// Counters of this process's temporary files that exist right now: a file
// with our pid but a counter not in here is a leftover of an earlier run
// that had the same pid.
std::mutex g_inFlightMutex;
std::set<uint64_t> g_inFlight;

void markInFlight(uint64_t counter) {
  const std::lock_guard<std::mutex> lock(g_inFlightMutex);
  g_inFlight.insert(counter);
}

void unmarkInFlight(uint64_t counter) {
  const std::lock_guard<std::mutex> lock(g_inFlightMutex);
  g_inFlight.erase(counter);
}

bool isInFlight(uint64_t counter) {
  const std::lock_guard<std::mutex> lock(g_inFlightMutex);
  return g_inFlight.count(counter) != 0;
}

// A decimal number as the writer prints it: digits only, no leading zero
// (but "0" itself), no overflow.
bool parseDecimal(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) {
    return false;
  }
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// Recognises exactly the names replaceAt gives its temporary
// files: "." + name + ".tmp-" + pid + "-" + counter.
bool parseTemporaryName(const char* entryName, pid_t& pid, uint64_t& counter) {
  static constexpr char kMarker[] = ".tmp-";
  static constexpr size_t kMarkerLength = sizeof(kMarker) - 1;
  const std::string text(entryName);
  if (text.empty() || text[0] != '.') {
    return false;
  }
  // Neither number holds a '-', so the last two dashes end the marker and
  // the pid.
  const size_t counterDash = text.find_last_of('-');
  if (counterDash == std::string::npos || counterDash == 0) {
    return false;
  }
  const size_t pidDash = text.find_last_of('-', counterDash - 1);
  // The leading '.' and at least one character of the name come first.
  if (pidDash == std::string::npos || pidDash < 1 + 1 + kMarkerLength - 1) {
    return false;
  }
  const size_t marker = pidDash + 1 - kMarkerLength;
  if (text.compare(marker, kMarkerLength, kMarker) != 0) {
    return false;
  }
  uint64_t pidValue = 0;
  if (!parseDecimal(text.substr(pidDash + 1, counterDash - pidDash - 1), static_cast<uint64_t>(INT_MAX), pidValue) ||
      pidValue == 0 || !parseDecimal(text.substr(counterDash + 1), UINT64_MAX, counter)) {
    return false;
  }
  pid = static_cast<pid_t>(pidValue);
  return true;
}

bool isTemporaryName(const char* entryName) {
  pid_t pid = 0;
  uint64_t counter = 0;
  return parseTemporaryName(entryName, pid, counter);
}

// A temporary file whose writer can no longer finish it: its process is
// gone, or it carries our pid without being one of our writes in flight.
// A process we may not signal still lives.
bool isStaleTemporary(const char* entryName) {
  pid_t pid = 0;
  uint64_t counter = 0;
  if (!parseTemporaryName(entryName, pid, counter)) {
    return false;
  }
  if (pid == ::getpid()) {
    return !isInFlight(counter);
  }
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the leftovers of interrupted writes from the open folder. Best
// effort: a failure here does not fail the write that follows, and records
// nothing.
void removeStaleTemporaries(int folderFd, const std::string& folder) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) {
    return;
  }
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  for (;;) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      break;
    }
    if (!isStaleTemporary(entry->d_name)) {
      continue;
    }
    struct stat st {};
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (::unlinkat(folderFd, entry->d_name, 0) == 0) {
      PST_TRACE_MSG("Removed leftover temporary file %s/%s", folder.c_str(), entry->d_name);
    } else if (errno != ENOENT) {
      PST_TRACE_WARN("Failed to remove leftover temporary file %s/%s", folder.c_str(), entry->d_name);
    }
  }
  ::closedir(dir);
}

bool listMatches(const std::string& pattern, std::vector<std::string>& out, bool includeFolders,
                 bool skipTemporaries);

bool isSymlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

namespace folder {

Fd::~Fd() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool isLinkAt(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool openChild(int parent, const std::string& name, bool create, Fd& out, int& errNbr) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd >= 0) {
      out = Fd(fd);
      return true;
    }
    errNbr = errno;
    // A link may be refused as "not a folder" when it points at a file.
    if (errNbr != ELOOP && isLinkAt(parent, name)) {
      errNbr = ELOOP;
    }
    if (errNbr != ENOENT || !create) {
      return false;
    }
    if (::mkdirat(parent, name.c_str(), kCreatedFolderMode) != 0) {
      errNbr = errno;
      // A folder made meanwhile by another saver is opened as any other.
      if (errNbr != EEXIST) {
        return false;
      }
    } else {
      (void)FileSystemHelper::syncToFileSystem(parent);
    }
  }
  return false;
}

int openForReadingAt(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    recordError(PST_ERR_OPEN_FILE, DL_INVALID_VALUE, errno, "Open file failed");
  }
  return fd;
}

bool readAt(int dirFd, const std::string& name, std::string& out) {
  const Fd file(openForReadingAt(dirFd, name));
  if (!file.valid()) {
    return false;
  }
  std::string content;
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      recordError(PST_ERR_OPEN_FILE, DL_INVALID_VALUE, errno, "Read file failed");
      return false;
    }
    if (n == 0) {
      break;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  out = std::move(content);
  return true;
}

bool replaceAt(int dirFd, const std::string& folderText, const std::string& name, FileAccess access,
               const std::function<bool(int fd)>& fill, bool streamText) {
  const auto recordError = [streamText](PersistenceErrorCodes code, DlResult result, int errNbr, const char* context) {
    if (streamText) {
      recordStreamError(errNbr);
    } else {
      ::comm::datalayer::recordError(code, result, errNbr, context);
    }
  };
  const mode_t mode = access == FileAccess::Private ? kPrivateFileMode : kSharedFileMode;
  removeStaleTemporaries(dirFd, folderText);
  std::string temp;
  uint64_t counter = 0;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    counter = g_tempCounter.fetch_add(1, std::memory_order_relaxed);
    temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter);
    // Marked before the file exists, so no cleanup in this process takes it.
    markInFlight(counter);
    fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      const int err = errno;
      unmarkInFlight(counter);
      errno = err;
      if (err != EEXIST) {
        break;
      }
    }
  }
  if (fd < 0) {
    recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, errno, "Create file failed");
    return false;
  }
  bool ok = fill(fd);
  int err = ok ? 0 : errno;
  if (ok && !FileSystemHelper::syncToFileSystem(fd)) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // A rename replaces a link by the file; it never writes through one.
  if (ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    unmarkInFlight(counter);
    recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, err, "Write file failed");
    return false;
  }
  unmarkInFlight(counter);
  // The rename is durable only once the folder entry is on the medium.
  if (!FileSystemHelper::syncToFileSystem(dirFd)) {
    recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, errno, "Sync folder failed");
    return false;
  }
  return true;
}

bool replaceByPath(const std::string& path, FileAccess access, const std::function<bool(int fd)>& fill,
                   bool streamText) {
  // The system's own separator decides the folder the rename happens in.
  const size_t sep = path.find_last_of('/');
  const std::string folderText =
      sep == std::string::npos ? std::string(".") : (sep == 0 ? std::string("/") : path.substr(0, sep));
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const Fd dir(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    if (streamText) {
      recordStreamError(errno);
    } else {
      recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, errno, "Create file failed");
    }
    return false;
  }
  return replaceAt(dir.get(), folderText, name, access, fill, streamText);
}

bool writeBytes(int fd, const void* data, size_t size) { return writeAll(fd, static_cast<const char*>(data), size); }

bool copyInto(int in, int out) {
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      return true;
    }
    if (!writeAll(out, buffer, static_cast<size_t>(n))) {
      return false;
    }
  }
}

bool listAt(int dirFd, bool includeFolders, bool skipTemporaries, std::vector<std::string>& names) {
  names.clear();
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (dir == nullptr) {
    const int err = errno;
    if (listFd >= 0) {
      ::close(listFd);
    }
    recordError(PST_ERR_GLOB, DL_SUBMODULE_FAILURE, err, "Glob failed");
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        recordError(PST_ERR_GLOB, DL_SUBMODULE_FAILURE, err, "Glob failed");
        return false;
      }
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      continue;
    }
    struct stat st {};
    const bool isDir = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    if ((skipTemporaries && isTemporaryName(name) && !isDir) || (!includeFolders && isDir)) {
      continue;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

namespace {

bool deleteContents(int dirFd) {
  std::vector<std::string> names;
  // Temporary files go with the folder too.
  if (!listAt(dirFd, true, false, names)) {
    return false;
  }
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone meanwhile
    }
    if (S_ISDIR(st.st_mode)) {
      Fd child;
      int err = 0;
      if (openChild(dirFd, name, false, child, err)) {
        if (!deleteContents(child.get())) {
          return false;
        }
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
          recordError(PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, errno, "Rmdir failed");
          return false;
        }
        continue;
      }
      if (err != ELOOP) {
        recordError(PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, err, "Rmdir failed");
        return false;
      }
      // Swapped for a link meanwhile: only the link goes.
    }
    // Of a link only the link goes; what it points to is not ours to delete.
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
      recordError(PST_ERR_REMOVE_FILE, DL_SUBMODULE_FAILURE, errno, "Remove file failed");
      return false;
    }
  }
  return true;
}

}  // namespace

bool deleteTreeAt(int parent, const std::string& name) {
  Fd dir;
  int err = 0;
  if (!openChild(parent, name, false, dir, err)) {
    if (err == ENOENT || err == ENOTDIR) {
      return true;
    }
    recordError(err == ELOOP ? PST_ERR_REALPATH : PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, err, "Rmdir failed");
    return false;
  }
  if (!deleteContents(dir.get())) {
    return false;
  }
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) {
    recordError(PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, errno, "Rmdir failed");
    return false;
  }
  (void)FileSystemHelper::syncToFileSystem(parent);
  return true;
}

bool copyTreeInto(int destination, const std::string& destinationText, const std::string& source) {
  std::vector<std::string> entries;
  (void)FileSystemHelper::findFiles(source + "/*", entries, true);
  for (const auto& entry : entries) {
    const size_t pos = entry.find_last_of(kSeparators);
    const std::string leaf = pos == std::string::npos ? entry : entry.substr(pos + 1);
    const std::string targetText = destinationText + "/" + leaf;
    if (FileSystemHelper::isFolder(entry)) {
      // A linked folder may lead back up the tree; it is not descended.
      if (isSymlink(entry)) {
        PST_TRACE_WARN("Linked folder %s not copied", entry.c_str());
        continue;
      }
      Fd child;
      int err = 0;
      if (!openChild(destination, leaf, true, child, err)) {
        recordError(err == ELOOP ? PST_ERR_REALPATH : PST_ERR_MKDIR, DL_CREATION_FAILED, err, "Mkdir failed");
        return false;
      }
      if (!copyTreeInto(child.get(), targetText, entry)) {
        return false;
      }
      continue;
    }
    const Fd in(::open(entry.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
      recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, errno, "Open source failed");
      return false;
    }
    if (isLinkAt(destination, leaf)) {
      recordError(PST_ERR_REALPATH, DL_CREATION_FAILED, ELOOP, "Create file failed");
      return false;
    }
    if (!replaceAt(destination, destinationText, leaf, FileAccess::Shared,
                   [&in](int out) { return copyInto(in.get(), out); })) {
      return false;
    }
  }
  return true;
}

bool copyTreeOut(int source, const std::string& sourceText, const std::string& destination) {
  if (!FileSystemHelper::createDir(destination)) {
    return false;
  }
  std::vector<std::string> names;
  if (!listAt(source, true, true, names)) {
    return false;
  }
  for (const auto& name : names) {
    const std::string entryText = sourceText + "/" + name;
    const std::string target = destination + "/" + name;
    struct stat st {};
    if (::fstatat(source, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone meanwhile
    }
    if (S_ISLNK(st.st_mode)) {
      PST_TRACE_WARN("Link %s not copied", entryText.c_str());
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd child;
      int err = 0;
      if (!openChild(source, name, false, child, err)) {
        if (err == ELOOP) {
          PST_TRACE_WARN("Link %s not copied", entryText.c_str());
          continue;
        }
        recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, err, "Open source failed");
        return false;
      }
      if (!copyTreeOut(child.get(), entryText, target)) {
        return false;
      }
      continue;
    }
    const Fd in(::openat(source, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) {
      if (errno == ELOOP) {
        PST_TRACE_WARN("Link %s not copied", entryText.c_str());
        continue;
      }
      recordError(PST_ERR_OPEN_FILE, DL_CREATION_FAILED, errno, "Open source failed");
      return false;
    }
    if (!replaceByPath(target, FileAccess::Shared, [&in](int out) { return copyInto(in.get(), out); })) {
      return false;
    }
  }
  return true;
}

}  // namespace folder

bool FileSystemHelper::fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFDIR) == 0;
}

bool FileSystemHelper::dirExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFDIR) != 0;
}

bool FileSystemHelper::isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystemHelper::readFileAsString(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    recordError(PST_ERR_OPEN_FILE, DL_INVALID_VALUE, errno, "Open file failed");
    return false;
  }
  std::string content;
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int err = errno;
      ::close(fd);
      recordError(PST_ERR_OPEN_FILE, DL_INVALID_VALUE, err, "Read file failed");
      return false;
    }
    if (n == 0) {
      break;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  out = std::move(content);
  return true;
}

bool FileSystemHelper::createDir(const std::string& path) {
  // Walk up to the deepest folder that exists; the root always does.
  std::string existing = path;
  while (!existing.empty() && !dirExists(existing)) {
    const size_t pos = existing.find_last_of(kSeparators);
    if (pos == std::string::npos) {
      PersistenceDiag::instance()->setLastError(PST_ERR_NO_VALID_FOLDER, DL_INVALID_VALUE,
                                                "No valid folder found in '" + path + "'");
      return false;
    }
    existing.resize(pos);
  }
  size_t pos = existing.size();
  if (pos == path.size()) {
    return true;
  }
  // Walk down, creating one component after the other.
  while (pos < path.size()) {
    const size_t next = path.find_first_of(kSeparators, pos + 1);
    const size_t end = next == std::string::npos ? path.size() : next;
    if (end > pos + 1) {
      const std::string folder = path.substr(0, end);
      if (::mkdir(folder.c_str(), kFolderMode) != 0) {
        const int err = errno;
        // A folder that appeared meanwhile (another saver) is as good.
        if (!(err == EEXIST && dirExists(folder))) {
          recordError(PST_ERR_MKDIR, DL_CREATION_FAILED, err == EEXIST ? ENOTDIR : err, "Mkdir failed");
          return false;
        }
      } else {
        syncFolder(containingFolder(folder));
      }
    }
    pos = end;
  }
  return true;
}

bool FileSystemHelper::createAndWriteFile(const std::string& path, const std::string& content, FileAccess access) {
  PST_TRACE_MSG("Create file %s", path.c_str());
  const std::string folder = folderPart(path);
  if (!folder.empty() && !createDir(folder)) {
    PST_TRACE_ERR("Create folder %s failed", folder.c_str());
    return false;
  }
  return folder::replaceByPath(path, access, [&content](int fd) { return writeAll(fd, content.data(), content.size()); });
}

bool FileSystemHelper::createAndWriteFileBinary(const std::string& path, const void* data, size_t size,
                                                FileAccess access) {
  if (data == nullptr || size == 0) {
    return false;
  }
  const std::string folder = folderPart(path);
  if (!folder.empty() && !createDir(folder)) {
    return false;
  }
  return folder::replaceByPath(path, access,
                               [data, size](int fd) { return writeAll(fd, static_cast<const char*>(data), size); });
}

bool FileSystemHelper::fileCopy(const char* destination, const char* source) {
  const std::string dest(destination);
  const std::string folder = folderPart(dest);
  if (!folder.empty() && !createDir(folder)) {
    return false;
  }
  const int in = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    recordStreamError(errno);
    return false;
  }
  const bool ok =
      folder::replaceByPath(dest, FileAccess::Shared, [in](int out) { return folder::copyInto(in, out); }, true);
  ::close(in);
  return ok;
}

bool FileSystemHelper::folderCopy(const char* destination, const char* source) {
  const std::string dest(destination);
  if (!createDir(dest)) {
    return false;
  }
  std::vector<std::string> entries;
  (void)findFiles(std::string(source) + "/*", entries, true);
  for (const auto& entry : entries) {
    const size_t pos = entry.find_last_of(kSeparators);
    const std::string target = dest + (pos == std::string::npos ? "/" + entry : entry.substr(pos));
    if (isFolder(entry)) {
      // A linked folder may lead back up the tree; it is not descended.
      if (isSymlink(entry)) {
        PST_TRACE_WARN("Linked folder %s not copied", entry.c_str());
        continue;
      }
      if (!folderCopy(target.c_str(), entry.c_str())) {
        return false;
      }
    } else if (!fileCopy(target.c_str(), entry.c_str())) {
      return false;
    }
  }
  return true;
}

bool FileSystemHelper::fileDelete(const char* path) {
  if (!fileExists(path)) {
    return true;
  }
  if (::remove(path) != 0) {
    recordError(PST_ERR_REMOVE_FILE, DL_SUBMODULE_FAILURE, errno, "Remove file failed");
    return false;
  }
  return true;
}

bool FileSystemHelper::folderDelete(const char* folder, bool keepFolder) {
  if (!dirExists(folder)) {
    return true;
  }
  std::vector<std::string> entries;
  // Temporary files go with the folder too.
  (void)listMatches(std::string(folder) + "/*", entries, true, false);
  for (const auto& entry : entries) {
    if (isSymlink(entry)) {
      // Only the link goes; what it points to is not ours to delete.
      if (::unlink(entry.c_str()) != 0) {
        recordError(PST_ERR_REMOVE_FILE, DL_SUBMODULE_FAILURE, errno, "Remove file failed");
        return false;
      }
    } else if (isFolder(entry)) {
      if (!folderDelete(entry.c_str(), false)) {
        return false;
      }
    } else if (!fileDelete(entry.c_str())) {
      return false;
    }
  }
  if (keepFolder) {
    return true;
  }
  if (::rmdir(folder) != 0) {
    recordError(PST_ERR_RMDIR, DL_SUBMODULE_FAILURE, errno, "Rmdir failed");
    return false;
  }
  syncFolder(containingFolder(folder));
  return true;
}

namespace {

// Lists the pattern's matches. The library's own temporary files are left
// out when `skipTemporaries`: to callers they are no configuration files.
bool listMatches(const std::string& pattern, std::vector<std::string>& out, bool includeFolders,
                 bool skipTemporaries) {
  out.clear();
  const size_t sep = pattern.find_last_of(kSeparators);
  const std::string folderText = sep == std::string::npos ? std::string() : pattern.substr(0, sep);
  const std::string folder = sep == std::string::npos ? std::string(".") : (sep == 0 ? std::string("/") : folderText);
  const std::string name = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  const std::string prefix = sep == std::string::npos ? std::string() : pattern.substr(0, sep + 1);
  if (!FileSystemHelper::dirExists(folder)) {
    PST_TRACE_MSG("folder does not exists, folder= %s", folder.c_str());
    return true;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    const int err = errno;
    PST_TRACE_MSG("glob error, errno= %d", err);
    PST_TRACE_MSG("Search pattern= %s", pattern.c_str());
    recordError(PST_ERR_GLOB, DL_SUBMODULE_FAILURE, err, "Glob failed");
    return false;
  }
  std::vector<std::string> matches;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        PST_TRACE_MSG("glob error, errno= %d", err);
        PST_TRACE_MSG("Search pattern= %s", pattern.c_str());
        recordError(PST_ERR_GLOB, DL_SUBMODULE_FAILURE, err, "Glob failed");
        return false;
      }
      break;
    }
    const char* entryName = entry->d_name;
    if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) {
      continue;
    }
    // Only the name part is a pattern; hidden names match too.
    if (::fnmatch(name.c_str(), entryName, 0) != 0) {
      continue;
    }
    std::string path = prefix + entryName;
    if (skipTemporaries && isTemporaryName(entryName) && !FileSystemHelper::isFolder(path)) {
      continue;
    }
    matches.push_back(std::move(path));
  }
  ::closedir(dir);
  if (matches.empty()) {
    return false;
  }
  std::sort(matches.begin(), matches.end());
  for (auto& match : matches) {
    if (!includeFolders && FileSystemHelper::isFolder(match)) {
      continue;
    }
    out.push_back(std::move(match));
  }
  return true;
}

}  // namespace

bool FileSystemHelper::findFiles(const std::string& pattern, std::vector<std::string>& out, bool includeFolders) {
  return listMatches(pattern, out, includeFolders, true);
}

bool FileSystemHelper::syncToFileSystem(int fd) {
  PST_TRACE_MSG("Sync file system");
  if (fd < 0) {
    PST_TRACE_ERR("Failed to get file descriptor from file");
    return false;
  }
  const int result = ::fsync(fd);
  if (result != 0) {
    PST_TRACE_ERR("fsymc failed with: %d", result);
    return false;
  }
  return true;
}

std::string FileSystemHelper::getErrorAsString(int errNbr, const std::string& context) {
  (void)context;  // the step is known from the error code; the detail is the system's text
  char buffer[256];
  const char* text = ::strerror_r(errNbr, buffer, sizeof(buffer));
  std::string result(text != nullptr ? text : "");
  if (result.size() > 127) {
    result.resize(127);
  }
  return result;
}

}  // namespace comm::datalayer
