#include "shared_memory_ledger.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "shared_memory.h"
#include "trace.h"

#define LEDGER_TRACE_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::SMTRACE, __VA_ARGS__)

namespace comm::datalayer {

namespace {

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder of this user that nobody else can write into.
bool ownFolder(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// The folder `name` in `parent`, opened without following a link; -1 when it
// is not a folder of this user closed to others.
int openOwnFolder(int parent, const char* name) {
  const int fd = openat(parent, name, kOpenDirectory);
  if (fd < 0) return -1;
  if (!ownFolder(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether `name` in `parent` is still the folder open as fd.
bool stillThere(int parent, const char* name, int fd) {
  struct stat named {};
  struct stat opened {};
  return fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

std::vector<std::string> entriesOf(int fd) {
  std::vector<std::string> names;
  const int copy = dup(fd);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The folder of the ledgers, made when missing; -1 when it is not this
// user's own.
int openLedgerFolder(const std::string& folder, bool create) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return -1;
  const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const int parent = open(parentPath.c_str(), kOpenDirectory);
  if (parent < 0) return -1;
  struct stat st {};
  if (fstat(parent, &st) != 0 || st.st_uid != geteuid()) {
    close(parent);
    return -1;
  }
  if (create && mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    close(parent);
    return -1;
  }
  const int fd = openOwnFolder(parent, name.c_str());
  close(parent);
  return fd;
}

std::atomic<uint32_t> g_ledgerCount{0};

}  // namespace

std::string SharedMemoryLedger::folderOf(const std::string& basePath) {
  std::string dir = basePath;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/.datalayer/shm";
}

SharedMemoryLedger::SharedMemoryLedger(int folder, int ledger, std::string entry)
    : m_folder(folder), m_ledger(ledger), m_entry(std::move(entry)) {}

std::shared_ptr<SharedMemoryLedger> SharedMemoryLedger::open(const std::string& folder) {
  const int parent = openLedgerFolder(folder, true);
  if (parent < 0) return nullptr;
  for (int attempt = 0; attempt < 10; ++attempt) {
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random = 0;
    char name[64];
    std::snprintf(name, sizeof name, "%ld-%" PRIu32 "-%08" PRIx32, static_cast<long>(getpid()),
                  g_ledgerCount.fetch_add(1), random);
    if (mkdirat(parent, name, 0700) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const int fd = openOwnFolder(parent, name);
    if (fd < 0) continue;
    // A process cleaning up may have taken the empty folder for a dead
    // one's between its creation and the lock: then it is gone, try again.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillThere(parent, name, fd)) {
      close(fd);
      continue;
    }
    return std::shared_ptr<SharedMemoryLedger>(new SharedMemoryLedger(parent, fd, name));
  }
  close(parent);
  return nullptr;
}

SharedMemoryLedger::~SharedMemoryLedger() {
  // Empty by now unless objects outlive it; then it stays for the next
  // start to clean up.
  unlinkat(m_folder, m_entry.c_str(), AT_REMOVEDIR);
  close(m_ledger);
  close(m_folder);
}

void SharedMemoryLedger::record(const std::string& name) {
  if (name.size() < 2 || name.front() != '/') return;
  std::lock_guard<std::mutex> lock(m_lock);
  const int fd = openat(m_ledger, name.c_str() + 1, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

void SharedMemoryLedger::forget(const std::string& name) {
  if (name.size() < 2 || name.front() != '/') return;
  std::lock_guard<std::mutex> lock(m_lock);
  unlinkat(m_ledger, name.c_str() + 1, 0);
}

size_t SharedMemoryLedger::removeLeftovers(const std::string& folder) {
  const int parent = openLedgerFolder(folder, false);
  if (parent < 0) return 0;
  size_t removed = 0;
  for (const std::string& entry : entriesOf(parent)) {
    const int fd = openat(parent, entry.c_str(), kOpenDirectory);
    if (fd < 0) continue;
    // A ledger whose lock is held belongs to a living process.
    if (!ownFolder(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillThere(parent, entry.c_str(), fd)) {
      close(fd);
      continue;
    }
    for (const std::string& object : entriesOf(fd)) {
      const std::string name = "/" + object;
      if (shm::isValidName(name) && shm_unlink(name.c_str()) == 0) {
        LEDGER_TRACE_MSG("SM: unlink \"%s\" of a process that ended", name.c_str());
        ++removed;
      }
      unlinkat(fd, object.c_str(), 0);
    }
    unlinkat(parent, entry.c_str(), AT_REMOVEDIR);
    close(fd);
  }
  close(parent);
  return removed;
}

}  // namespace comm::datalayer
