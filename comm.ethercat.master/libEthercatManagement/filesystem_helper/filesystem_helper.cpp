#include "filesystem_helper/filesystem_helper.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "features/trace_mgmt/cem_trace.h"

namespace comm::ethercat::master {

namespace {
size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string directoryOf(const std::string& path) {
  const size_t pos = lastSeparator(path);
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

bool syncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}
}  // namespace

bool FileSystemHelper::fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileSystemHelper::dirExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0x4000) != 0;
}

bool FileSystemHelper::isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystemHelper::createDir(const std::string& path) {
  if (path.empty()) return false;
  std::string existing = path;
  while (!dirExists(existing)) {
    const size_t pos = lastSeparator(existing);
    if (pos == std::string::npos) return false;
    existing = existing.substr(0, pos);
  }
  size_t next = existing.size();
  while (next < path.size()) {
    size_t end = path.find_first_of("/\\", next + 1);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(0, end);
    if (!part.empty() && !dirExists(part) && ::mkdir(part.c_str(), 0775) != 0 && errno != EEXIST) return false;
    next = end;
  }
  return dirExists(path);
}

bool FileSystemHelper::fileCopy(const char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return false;
  const std::string dir = directoryOf(destination);
  if (!dir.empty() && !createDir(dir)) return false;
  FILE* in = std::fopen(source, "rb");
  if (in == nullptr) return false;
  const int outFd = ::open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  FILE* out = outFd >= 0 ? ::fdopen(outFd, "wb") : nullptr;
  if (out == nullptr && outFd >= 0) ::close(outFd);
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char buffer[16384];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n > 0 && std::fwrite(buffer, 1, n, out) != n) {
      ok = false;
      break;
    }
    if (n < sizeof buffer) {
      ok = std::ferror(in) == 0;
      break;
    }
  }
  std::fclose(in);
  if (std::fflush(out) != 0 || ::fsync(fileno(out)) != 0) ok = false;
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

bool FileSystemHelper::fileDelete(const char* path) { return path != nullptr && std::remove(path) == 0; }

bool FileSystemHelper::folderDelete(const char* path) {
  if (path == nullptr) return false;
  if (!isFolder(path)) return true;
  std::vector<std::string> entries;
  if (!findFiles(std::string(path) + "/*", entries, true)) return false;
  for (const auto& e : entries) {
    struct stat st {};
    const bool isDir = ::lstat(e.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!(isDir ? folderDelete(e.c_str()) : fileDelete(e.c_str()))) return false;
  }
  return ::rmdir(path) == 0;
}

std::string FileSystemHelper::getWorkFolder() {
  char buffer[1024];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool FileSystemHelper::createAndWriteFileFromVector(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string dir = directoryOf(path);
  if (!dir.empty() && !createDir(dir)) return false;
  return boCemWriteFileAtomic(path, bytes.data(), bytes.size());
}

bool FileSystemHelper::readFileAsBinary(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::vector<uint8_t> data;
  uint8_t buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.insert(data.end(), buffer, buffer + n);
  const bool ok = std::ferror(in) == 0;
  std::fclose(in);
  if (ok) bytes = std::move(data);
  return ok;
}

bool FileSystemHelper::findFiles(const std::string& pattern, std::vector<std::string>& out, bool withFolders) {
  const std::string dir = directoryOf(pattern);
  if (!dir.empty() && !dirExists(dir)) {
    CEM_BUNDLE_MSG("folder does not exists, folder= %s", dir.c_str());
    return true;
  }
  glob_t g{};
  const int r = ::glob(pattern.c_str(), GLOB_TILDE_CHECK | GLOB_ERR, nullptr, &g);
  if (r == GLOB_NOMATCH) {
    ::globfree(&g);
    return true;
  }
  if (r != 0) {
    CEM_BUNDLE_ERR("glob error, errno= %d", errno);
    CEM_BUNDLE_ERR("Search pattern= %s", pattern.c_str());
    ::globfree(&g);
    return false;
  }
  for (size_t i = 0; i < g.gl_pathc; ++i) {
    const std::string p = g.gl_pathv[i];
    if (!withFolders && isFolder(p)) continue;
    out.push_back(p);
  }
  ::globfree(&g);
  return true;
}

bool FileSystemHelper::syncToFileSystem(std::string path) {
  if (path.empty()) return false;
  std::vector<std::string> entries;
  if (!findFiles(path + "/*", entries, true)) return false;
  for (const auto& e : entries) {
    const std::string component = e.substr(lastSeparator(e));
    const std::string full = path + component;
    if (isFolder(full)) {
      if (!syncToFileSystem(full)) return false;
    } else {
      const int fd = ::open(full.c_str(), O_RDONLY);
      if (fd < 0) return false;
      ::fsync(fd);
      ::close(fd);
    }
  }
  return true;
}

std::string strCemTempNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

bool boCemRenameAtomic(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  return syncFolder(directoryOf(to));
}

bool boCemWriteFileAtomic(const std::string& path, const void* data, size_t size) {
  const std::string tmp = strCemTempNameBeside(path);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = boCemRenameAtomic(tmp, path);
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace comm::ethercat::master
