// System services: log, files below the file root, target, time,
// semaphores, CPU helpers, CRC32, text helpers, asynchronous jobs and
// exception frames.
#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "internal.h"
#include "plcrt/sim.h"

namespace plcrt::detail {
namespace {

struct LogStore {
  std::mutex mutex;
  std::deque<LogRecord> entries;  // bounded: the oldest go first
};
LogStore& logs() {
  static LogStore s;
  return s;
}
constexpr size_t kMaxLogEntries = 10000;

// Registry of the streams SysFileOpen has handed out. A handle is looked up here by its pointer
// value before it is used, so a stale or foreign pointer is answered with ERR_INVALID_HANDLE
// instead of being dereferenced.
struct Files {
  std::mutex mutex;
  std::unordered_set<FILE*> open;
};
Files& files() {
  static Files f;
  return f;
}

struct Target {
  std::mutex mutex;
  std::string nodeName = "plcrt";
};
Target& target() {
  static Target t;
  return t;
}

// Same idea as Files: only pointers in this set count as semaphores. The registry's mutex guards
// the set, not the semaphores themselves.
struct Semaphores {
  std::mutex mutex;
  std::unordered_set<std::mutex*> all;
};
Semaphores& sems() {
  static Semaphores s;
  return s;
}

struct Job {
  PlcAsyncJob job;
};
// The mutex guards queue, running and nextHandle. nextHandle is not reset when the worker stops,
// so handles go on counting across restarts.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  bool running = false;
  std::thread thread;
  std::uint64_t nextHandle = 1;
};
Worker& worker() {
  static Worker w;
  return w;
}
constexpr size_t kMaxJobs = 64;

// The release store makes what a job wrote visible to a thread that reads the new state with
// acquire order. The values used here are 0 queued, 1 running, 2 finished and 4 dropped at
// shut-down.
void setState(RTS_I32* state, RTS_I32 value) { __atomic_store_n(state, value, __ATOMIC_RELEASE); }

void workerLoop() {
  // Marks the thread so that a job calling PlcExitAsync or Sim::step gets ERR_INVALID_STATE. An
  // exit from here would end up joining its own thread.
  markRuntimeThread(true);
  pthread_setname_np(pthread_self(), "AsyncWorker");
  auto& w = worker();
  for (;;) {
    Job j;
    {
      std::unique_lock lock(w.mutex);
      w.wake.wait(lock, [&] { return !w.queue.empty() || !w.running; });
      // The wait ends with an empty queue only when running is false, so this is the one way out
      // of the loop. The job is taken under the lock but run without it, so a job may itself call
      // AsyncAdd3.
      if (w.queue.empty()) return;
      j = w.queue.front();
      w.queue.pop_front();
    }
    setState(j.job.pState, 1);
    try {
      j.job.pfJob(j.job.pJobParam);
    } catch (...) {
      logText(0, LOG_EXCEPTION, ERR_EXCEPTION, "AsyncAdd3: exception in job");
      if (j.job.pfException != nullptr) j.job.pfException(j.job.pfJob, j.job.pExceptionParam);
    }
    // A job that threw also ends in state 2; the exception shows only in the log and through
    // pfException. This is the last use of pState, which the caller has to keep valid until then.
    setState(j.job.pState, 2);
  }
}

thread_local RTS_UI32 t_pendingException = 0;

// Builds the table for the reflected CRC-32 once, even when several threads ask first at the same
// time. Each entry is the effect of shifting one byte out: for i = 128, seven shifts leave 1, and
// the eighth gives 0xEDB88320 ^ 0, so table[128] is 0xEDB88320.
const RTS_UI32* crcTable() {
  static RTS_UI32 table[256] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    for (RTS_UI32 i = 0; i < 256; ++i) {
      RTS_UI32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  });
  return table;
}

}  // namespace

void logText(RTS_UI32 cmpId, RTS_I32 classId, RTS_RESULT errorId, const std::string& text) {
  std::lock_guard lock(logs().mutex);
  if (logs().entries.size() >= kMaxLogEntries) logs().entries.pop_front();
  logs().entries.push_back(LogRecord{cmpId, classId, errorId, text});
}

// Turns a program's file name into a full path, or an empty string when it is refused; the file
// functions treat empty as ERR_PARAMETER. The check works on the text of the path alone, so the
// file need not exist. An empty name yields the file root itself, which SysFileGetPath relies on.
std::string resolvePath(const char* name) {
  namespace fs = std::filesystem;
  long n = checkedLength(name, 4095);
  if (n < 0) return {};
  std::string root = fileRoot();
  if (root.empty()) return {};
  const auto below = [](const fs::path& p, const std::string& folder) {
    if (folder.empty()) return false;
    // With folder /data, /data/a/b becomes a/b and passes, while /etc/x becomes ../etc/x and fails
    // on its first element. Comparing whole elements also keeps /database from passing as part of
    // /data.
    const auto rel = p.lexically_relative(fs::path(folder).lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
  };
  const bool absolute = n > 0 && name[0] == '/';
  fs::path p = absolute ? fs::path(name) : fs::path(root).lexically_normal() / name;
  // Resolves . and .. before the check, so that a name such as a/../../x is judged by where it
  // leads.
  p = p.lexically_normal();
  // The device folder is open to absolute names only. With file root /dev1/data and device root
  // /dev1, the name /dev1/x passes but ../x is refused, although both lead to the same place.
  if (!below(p, root) && !(absolute && below(p, deviceRoot()))) return {};
  std::string out = p.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Temporary file, fsync, rename, fsync of the folder.
bool writeFileAtomically(const std::string& path, const std::string& data) {
  // The temporary file sits in the target's own folder because rename replaces a file atomically
  // only within one file system. Readers see either the old content or the new, not a part.
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round again from the new offset. A result of 0 counts as failure, since
    // retrying it could loop for ever.
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the final
  // name on an incomplete file.
  ok = ok && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  auto slash = path.rfind('/');
  int dfd = open(slash == std::string::npos ? "." : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    // Makes the rename itself durable. The new file is already in place, so a failure here does
    // not change the result.
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// Called first thing in start-up and near the end of shut-down. Starting twice or stopping twice
// does nothing. On stop, the job in hand runs to its end and the queued ones are dropped.
void runAsyncWorker(bool start) {
  auto& w = worker();
  if (start) {
    std::lock_guard lock(w.mutex);
    if (w.running) return;
    w.running = true;
    w.thread = std::thread(workerLoop);
    return;
  }
  {
    std::lock_guard lock(w.mutex);
    if (!w.running) return;
    w.running = false;
    // Jobs still queued end as timed out, so their waiters return.
    for (auto& j : w.queue) setState(j.job.pState, 4);
    w.queue.clear();
    w.wake.notify_all();
  }
  // Joined after the lock is released: the worker needs the mutex to leave its wait, so joining
  // under it would deadlock.
  if (w.thread.joinable()) w.thread.join();
}

void raiseTargetEvents() {
  EVTPARAM_TargetIdent ident{};
  ident.ulTargetId = 0x1006;
  ident.ulTargetVersion = 0x03050E00;
  {
    // Held only while the name is copied, so that an event handler may call SysTargetSetNodeName
    // without blocking on itself.
    std::lock_guard lock(target().mutex);
    snprintf(ident.szDeviceName, sizeof ident.szDeviceName, "%s", target().nodeName.c_str());
  }
  snprintf(ident.szSerialNumber, sizeof ident.szSerialNumber, "%s", plcrt::Sim::serialNumber().c_str());
  raiseEvent(EVT_SysTarget_OverloadTargetIdent, PLC_CMPID_SYSTARGET, 2, 1, &ident);
  for (int i = 0; i < 32; ++i) {
    std::string name;
    // Adapters must be numbered from 0 without gaps: with names for 0, 1 and 3, the loop ends at 2
    // and adapter 3 is not announced.
    if (!settingString("SysSocket", "Adapter." + std::to_string(i) + ".Name", name)) break;
    EVTPARAM_AdapterInfo info{};
    std::string ip = "127.0.0.1";
    settingString("SysSocket", "Adapter." + std::to_string(i) + ".Address", ip);
    if (inet_pton(AF_INET, ip.c_str(), &info.ulIpAddress) != 1) continue;
    snprintf(info.szName, sizeof info.szName, "%s", name.c_str());
    raiseEvent(EVT_SysSocket_GetAdditionalAdapterInfo, PLC_CMPID_SYSSOCKET, 3, 1, &info);
  }
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

namespace plcrt {

std::vector<LogRecord> Sim::logRecord() {
  std::lock_guard lock(logs().mutex);
  return {logs().entries.begin(), logs().entries.end()};
}

void Sim::clearLogRecord() {
  std::lock_guard lock(logs().mutex);
  logs().entries.clear();
}

// Nothing is thrown: the class is noted for the calling thread and found by that thread's next
// matching SysExceptCatchException. Since 0 means nothing pending, class 0 is stored as 1, which
// matches whatever class is asked for.
void Sim::raiseExceptionInFrame(RTS_UI32 exceptionClass) { t_pendingException = exceptionClass == 0 ? 1 : exceptionClass; }

}  // namespace plcrt

extern "C" {

RTS_RESULT LogAdd(RTS_HANDLE hLogger, RTS_UI32 cmpId, RTS_I32 classId, RTS_RESULT errorId, RTS_I32 infoId, const char* format, ...) {
  if (hLogger != PLC_STD_LOGGER && hLogger != RTS_INVALID_HANDLE) return ERR_INVALID_HANDLE;
  if (checkedLength(format, 4095) < 0) return ERR_PARAMETER;
  char text[1024];
  va_list args;
  va_start(args, format);
  va_list copy;
  // vsnprintf uses up args, so the event handlers get a copy of their own to format from. Both
  // lists must be ended before returning, and the copy is valid only during the event.
  va_copy(copy, args);
  // Longer text is cut to 1023 characters plus the terminator in the log record; the event carries
  // the uncut format and arguments.
  vsnprintf(text, sizeof text, format, args);
  logText(cmpId, classId, errorId, text);
  EVTPARAM_LogAdd p{hLogger, cmpId, classId, errorId, infoId, format, &copy};
  raiseEvent(EVT_LogAdd, PLC_CMPID_LOG, 1, 2, &p);
  va_end(copy);
  va_end(args);
  return ERR_OK;
}

RTS_HANDLE SysFileOpen(const char* name, RTS_UI32 mode, RTS_RESULT* pResult) {
  std::string path = resolvePath(name);
  const char* m = mode == PLC_FILE_MODE_READ ? "rb" : mode == PLC_FILE_MODE_WRITE ? "wb" : mode == PLC_FILE_MODE_APPEND ? "ab" : nullptr;
  if (path.empty() || m == nullptr) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  // A file a program makes gets a mode of its own, not the umask's.
  FILE* f = nullptr;
  if (mode == PLC_FILE_MODE_READ) {
    f = fopen(path.c_str(), m);
  } else {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == PLC_FILE_MODE_APPEND ? O_APPEND : O_TRUNC);
    const int fd = open(path.c_str(), flags, 0644);
    f = fd >= 0 ? fdopen(fd, m) : nullptr;
    if (f == nullptr && fd >= 0) {
      // close may overwrite errno, which the result below is chosen from.
      const int error = errno;
      close(fd);
      errno = error;
    }
  }
  if (f == nullptr) {
    setResult(pResult, errno == ENOENT ? ERR_NO_OBJECT : ERR_FILE_ERROR);
    return RTS_INVALID_HANDLE;
  }
  std::lock_guard lock(files().mutex);
  // From here on the other file functions accept the handle.
  files().open.insert(f);
  setResult(pResult, ERR_OK);
  return f;
}

RTS_RESULT SysFileClose(RTS_HANDLE hFile) {
  FILE* f = static_cast<FILE*>(hFile);
  {
    std::lock_guard lock(files().mutex);
    // Erasing under the lock lets only one of two simultaneous closes succeed. The handle is gone
    // even if fclose then reports an error.
    if (isInvalidHandle(hFile) || files().open.erase(f) == 0) return ERR_INVALID_HANDLE;
  }
  return fclose(f) == 0 ? ERR_OK : ERR_FILE_ERROR;
}

RTS_RESULT SysFileFlush(RTS_HANDLE hFile) {
  FILE* f = static_cast<FILE*>(hFile);
  {
    std::lock_guard lock(files().mutex);
    if (isInvalidHandle(hFile) || files().open.count(f) == 0) return ERR_INVALID_HANDLE;
  }
  // The order matters: fflush hands the stream's buffer to the system, and only then can fsync
  // bring it to the disk.
  if (fflush(f) != 0 || fsync(fileno(f)) != 0) return ERR_FILE_ERROR;
  return ERR_OK;
}

RTS_RESULT SysFileRename(const char* oldName, const char* newName) {
  std::string from = resolvePath(oldName), to = resolvePath(newName);
  if (from.empty() || to.empty()) return ERR_PARAMETER;
  if (rename(from.c_str(), to.c_str()) != 0) return errno == ENOENT ? ERR_NO_OBJECT : ERR_FILE_ERROR;
  std::string folder = std::filesystem::path(to).parent_path().string();
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return ERR_OK;
}

RTS_SIZE SysFileRead(RTS_HANDLE hFile, void* buffer, RTS_SIZE size, RTS_RESULT* pResult) {
  FILE* f = static_cast<FILE*>(hFile);
  {
    std::lock_guard lock(files().mutex);
    if (isInvalidHandle(hFile) || files().open.count(f) == 0) {
      setResult(pResult, ERR_INVALID_HANDLE);
      return 0;
    }
  }
  if (buffer == nullptr || size == 0) {
    setResult(pResult, ERR_PARAMETER);
    return 0;
  }
  size_t n = fread(buffer, 1, size, f);
  // Reaching the end of the file is no error. Reading 16 bytes from a 10-byte file returns 10 with
  // ERR_OK, and the next read returns 0 with ERR_OK.
  setResult(pResult, ferror(f) ? ERR_FILE_ERROR : ERR_OK);
  return n;
}

RTS_SIZE SysFileWrite(RTS_HANDLE hFile, const void* buffer, RTS_SIZE size, RTS_RESULT* pResult) {
  FILE* f = static_cast<FILE*>(hFile);
  {
    std::lock_guard lock(files().mutex);
    if (isInvalidHandle(hFile) || files().open.count(f) == 0) {
      setResult(pResult, ERR_INVALID_HANDLE);
      return 0;
    }
  }
  if (buffer == nullptr || size == 0) {
    setResult(pResult, ERR_PARAMETER);
    return 0;
  }
  size_t n = fwrite(buffer, 1, size, f);
  // ERR_OK may mean only that the stream has buffered the data; a disk error can still come up in
  // SysFileFlush or SysFileClose.
  setResult(pResult, n == size ? ERR_OK : ERR_FILE_ERROR);
  return n;
}

// An empty file and a failure both return 0, so the caller needs pResult to tell them apart. Data
// still buffered in an open stream is not counted.
RTS_SIZE SysFileGetSize(const char* name, RTS_RESULT* pResult) {
  std::string path = resolvePath(name);
  if (path.empty()) {
    setResult(pResult, ERR_PARAMETER);
    return 0;
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    setResult(pResult, ERR_NO_OBJECT);
    return 0;
  }
  setResult(pResult, ERR_OK);
  return size;
}

RTS_RESULT SysFileDelete(const char* name) {
  std::string path = resolvePath(name);
  if (path.empty()) return ERR_PARAMETER;
  if (unlink(path.c_str()) != 0) return errno == ENOENT ? ERR_NO_OBJECT : ERR_FILE_ERROR;
  return ERR_OK;
}

RTS_RESULT SysFileCopy(const char* destination, const char* source, RTS_SIZE* pCopied) {
  if (pCopied != nullptr) *pCopied = 0;
  std::string to = resolvePath(destination), from = resolvePath(source);
  if (to.empty() || from.empty()) return ERR_PARAMETER;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) return ERR_NO_OBJECT;
  // Source and destination may be one file under two names, such as a link. Copying it over itself
  // is skipped and reported as done, with *pCopied left at 0.
  if (std::filesystem::equivalent(from, to, ec)) return ERR_OK;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return ERR_FILE_ERROR;
  if (pCopied != nullptr) *pCopied = std::filesystem::file_size(to, ec);
  return ERR_OK;
}

RTS_RESULT SysFileGetPath(const char* name, char* path, RTS_SIZE size) {
  if (name == nullptr || path == nullptr || size == 0) return ERR_PARAMETER;
  std::string root = resolvePath("");
  if (root.empty()) return ERR_NOTINITIALIZED;
  // The terminator must fit as well: the root /data needs size 6. With less, the caller gets an
  // empty string rather than a cut path.
  if (root.size() + 1 > size) {
    path[0] = '\0';
    return ERR_BUFFERSIZE;
  }
  std::memcpy(path, root.c_str(), root.size() + 1);
  return ERR_OK;
}

RTS_RESULT SysTargetGetConfiguredNodeName(RTS_WCHAR* name, RTS_SIZE* pLength) {
  if (name == nullptr || pLength == nullptr || *pLength == 0) return ERR_PARAMETER;
  std::string n;
  {
    std::lock_guard lock(target().mutex);
    n = target().nodeName;
  }
  if (n.size() + 1 > *pLength) return ERR_BUFFERSIZE;
  return CMUtlStrToCW(n.c_str(), name, *pLength);
}

RTS_RESULT SysTargetSetNodeName(const char* name) {
  if (!validName(name, 63)) return ERR_PARAMETER;
  std::lock_guard lock(target().mutex);
  target().nodeName = name;
  return ERR_OK;
}

// On entry *pLength is the buffer size including the terminator, on success the length without it.
// For a serial number of 6 characters, 7 goes in and 6 comes back, so it must be set again before
// another call.
RTS_RESULT SysTargetGetSerialNumber(char* serial, RTS_SIZE* pLength) {
  if (serial == nullptr || pLength == nullptr || *pLength == 0) return ERR_PARAMETER;
  std::string s = plcrt::Sim::serialNumber();
  if (s.size() + 1 > *pLength) return ERR_BUFFERSIZE;
  std::memcpy(serial, s.c_str(), s.size() + 1);
  *pLength = s.size();
  return ERR_OK;
}

RTS_UI32 SysTimeGetMs(void) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The value wraps after about 49.7 days. Unsigned subtraction still gives the right interval:
  // from 0xFFFFFFF0 to 0x10 is 32 ms. It follows the real monotonic clock in step mode too, not
  // the virtual time.
  return static_cast<RTS_UI32>(static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u);
}

RTS_HANDLE SysSemCreate(RTS_RESULT* pResult) {
  auto* m = new std::mutex;
  std::lock_guard lock(sems().mutex);
  sems().all.insert(m);
  setResult(pResult, ERR_OK);
  return m;
}

RTS_RESULT SysSemDelete(RTS_HANDLE hSem) {
  auto* m = static_cast<std::mutex*>(hSem);
  {
    std::lock_guard lock(sems().mutex);
    if (isInvalidHandle(hSem) || sems().all.erase(m) == 0) return ERR_INVALID_HANDLE;
  }
  // No thread may hold the semaphore or wait for it at this point, as destroying a std::mutex in
  // use is undefined.
  delete m;
  return ERR_OK;
}

RTS_RESULT SysSemEnter(RTS_HANDLE hSem) {
  auto* m = static_cast<std::mutex*>(hSem);
  {
    std::lock_guard lock(sems().mutex);
    if (isInvalidHandle(hSem) || sems().all.count(m) == 0) return ERR_INVALID_HANDLE;
  }
  // Waits with the registry unlocked. Otherwise the holder could not get through SysSemLeave to
  // free the semaphore. A std::mutex is not recursive, so a thread must not enter twice.
  m->lock();
  return ERR_OK;
}

RTS_RESULT SysSemLeave(RTS_HANDLE hSem) {
  auto* m = static_cast<std::mutex*>(hSem);
  {
    std::lock_guard lock(sems().mutex);
    if (isInvalidHandle(hSem) || sems().all.count(m) == 0) return ERR_INVALID_HANDLE;
  }
  // Must run on the thread that entered, as std::mutex requires.
  m->unlock();
  return ERR_OK;
}

// Returns the size in bytes, or 0 for a class without a fixed size here, such as 16 and 17 or
// anything outside the two ranges.
RTS_UI32 SysGetTypeSize(int typeClass) {
  // IEC type classes: 0 BOOL ... 15 LREAL, 18 TIME ... 23 REFERENCE, 37 LTIME.
  static const RTS_UI32 sizes[] = {1, 1, 1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 0, 0, 4, 4, 4, 4, 8, 8};
  if (typeClass >= 0 && typeClass < static_cast<int>(sizeof sizes / sizeof sizes[0])) return sizes[typeClass];
  if (typeClass >= 37 && typeClass <= 40) return 8;  // LTIME, LDATE, LDATEANDTIME, LTIMEOFDAY
  return 0;
}

// Changes one bit atomically, so that changes other threads make atomically to neighbouring bits
// are not lost. For size 2 and bit 9 the mask is 0x0200; setting ORs it in, clearing ANDs with
// 0xFDFF. Sizes 2 and 4 need an address aligned to the size.
RTS_RESULT SysCpuTestAndSetBit(void* address, RTS_UI32 size, int bit, int set) {
  if (address == nullptr || bit < 0 || !(size == 1 || size == 2 || size == 4) || bit >= static_cast<int>(size * 8))
    return ERR_PARAMETER;
  switch (size) {
    case 1: {
      auto* p = static_cast<RTS_UI8*>(address);
      RTS_UI8 mask = static_cast<RTS_UI8>(1u << bit);
      if (set) __atomic_fetch_or(p, mask, __ATOMIC_SEQ_CST);
      else __atomic_fetch_and(p, static_cast<RTS_UI8>(~mask), __ATOMIC_SEQ_CST);
      break;
    }
    case 2: {
      if (reinterpret_cast<uintptr_t>(address) % 2 != 0) return ERR_PARAMETER;
      auto* p = static_cast<RTS_UI16*>(address);
      RTS_UI16 mask = static_cast<RTS_UI16>(1u << bit);
      if (set) __atomic_fetch_or(p, mask, __ATOMIC_SEQ_CST);
      else __atomic_fetch_and(p, static_cast<RTS_UI16>(~mask), __ATOMIC_SEQ_CST);
      break;
    }
    default: {
      if (reinterpret_cast<uintptr_t>(address) % 4 != 0) return ERR_PARAMETER;
      auto* p = static_cast<RTS_UI32*>(address);
      RTS_UI32 mask = 1u << bit;
      if (set) __atomic_fetch_or(p, mask, __ATOMIC_SEQ_CST);
      else __atomic_fetch_and(p, ~mask, __ATOMIC_SEQ_CST);
      break;
    }
  }
  return ERR_OK;
}

RTS_UI32 CRC32Init(void) { return 0xFFFFFFFFu; }

// Can be called repeatedly on successive pieces: start with CRC32Init, feed each result into the
// next call, and end with CRC32Finish2. With no data at all the final result is ~0xFFFFFFFF, that
// is 0.
RTS_UI32 CRC32Update2(RTS_UI32 crc, const void* data, RTS_SIZE length) {
  if (data == nullptr) return crc;
  const RTS_UI32* t = crcTable();
  auto* p = static_cast<const RTS_UI8*>(data);
  for (RTS_SIZE i = 0; i < length; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

RTS_UI32 CRC32Finish2(RTS_UI32 crc) { return ~crc; }

RTS_RESULT CMUtlCWToStr(const RTS_WCHAR* source, char* destination, RTS_SIZE size) {
  if (source == nullptr || destination == nullptr || size == 0) return ERR_PARAMETER;
  RTS_SIZE i = 0;
  // Stops one short of size to leave room for the terminator. Characters above 0xFF do not fit a
  // byte and become a question mark.
  for (; i + 1 < size && source[i] != 0; ++i) destination[i] = source[i] <= 0xFF ? static_cast<char>(source[i]) : '?';
  destination[i] = '\0';
  // The first character not copied tells whether the text was cut. With size 4, ABC gives ERR_OK,
  // while ABCD leaves ABC and gives ERR_BUFFERSIZE.
  return source[i] == 0 ? ERR_OK : ERR_BUFFERSIZE;
}

RTS_RESULT CMUtlStrToCW(const char* source, RTS_WCHAR* destination, RTS_SIZE size) {
  if (source == nullptr || destination == nullptr || size == 0) return ERR_PARAMETER;
  RTS_SIZE i = 0;
  // Without the cast, bytes from 0x80 up would be sign-extended where char is signed. The size
  // counts wide characters, not bytes.
  for (; i + 1 < size && source[i] != '\0'; ++i) destination[i] = static_cast<unsigned char>(source[i]);
  destination[i] = 0;
  return source[i] == '\0' ? ERR_OK : ERR_BUFFERSIZE;
}

RTS_RESULT CMUtlMemCpy(void* destination, RTS_SIZE destinationSize, const void* source, RTS_SIZE count) {
  if (destination == nullptr || source == nullptr) return ERR_PARAMETER;
  if (count > destinationSize) return ERR_BUFFERSIZE;
  // memmove allows the two areas to overlap. When count is too large nothing is copied at all.
  std::memmove(destination, source, count);
  return ERR_OK;
}

int CMUtlvsnprintf(char* buffer, RTS_SIZE size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0 || format == nullptr) return -1;
  // The result is the length the full text would have, so a value of size or more means it was
  // cut.
  return vsnprintf(buffer, size, format, args);
}

RTS_RESULT SysSockInetNtoa(const RTS_UI32* pAddress, char* text, int size) {
  if (pAddress == nullptr || text == nullptr || size <= 0) return ERR_PARAMETER;
  char tmp[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, pAddress, tmp, sizeof tmp) == nullptr) return ERR_FAILED;
  if (static_cast<int>(strlen(tmp)) + 1 > size) return ERR_BUFFERSIZE;
  std::memcpy(text, tmp, strlen(tmp) + 1);
  return ERR_OK;
}

// Queues a copy of *pJob, so the structure itself may go after the call, but what pState and
// pJobParam point to must outlive the job. A parameter block has to begin with room for an
// RTS_HANDLE, as the job's handle is written there.
RTS_RESULT AsyncAdd3(PlcAsyncJob* pJob) {
  if (pJob == nullptr || pJob->pfJob == nullptr || pJob->pState == nullptr) return ERR_PARAMETER;
  auto& w = worker();
  std::lock_guard lock(w.mutex);
  if (!w.running) return ERR_NOTINITIALIZED;
  // Counts waiting jobs only; the one being run has already left the queue.
  if (w.queue.size() >= kMaxJobs) return ERR_NOBUFFER;
  if (pJob->pJobParam != nullptr)
    *static_cast<RTS_HANDLE*>(pJob->pJobParam) = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(w.nextHandle++));
  // Set before the job is queued and under the lock, so that it cannot overwrite the worker's
  // later state.
  setState(pJob->pState, 0);
  w.queue.push_back(Job{*pJob});
  w.wake.notify_one();
  return ERR_OK;
}

RTS_RESULT SysExceptTry(PlcExceptFrame* pFrame) {
  if (pFrame == nullptr) return ERR_PARAMETER;
  pFrame->ulOpen = 1;
  pFrame->ulCaught = 0;
  return ERR_OK;
}

RTS_RESULT SysExceptCatchException(PlcExceptFrame* pFrame, RTS_UI32 exceptionClass) {
  if (pFrame == nullptr) return ERR_PARAMETER;
  if (pFrame->ulOpen == 0) return ERR_INVALID_STATE;
  // The frame closes whether or not something is caught, so a second catch without a new
  // SysExceptTry gives ERR_INVALID_STATE.
  pFrame->ulOpen = 0;
  // With class 5 pending, asking for 7 returns ERR_OK and leaves it pending for another frame on
  // this thread; asking for 5 or 0 catches and clears it.
  if (t_pendingException != 0 && (exceptionClass == 0 || t_pendingException == 1 || t_pendingException == exceptionClass)) {
    t_pendingException = 0;
    pFrame->ulCaught = 1;
    return ERR_EXCEPTION;
  }
  return ERR_OK;
}

RTS_RESULT SysExceptCatch(PlcExceptFrame* pFrame) { return SysExceptCatchException(pFrame, 0); }

}  // extern "C"
