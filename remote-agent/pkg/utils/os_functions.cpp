#include "orvanet/utils/os_functions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "orvanet/openapi/http_client.h"

namespace orvanet::utils {

namespace {

namespace fs = std::filesystem;
using errors::Code;
using errors::Error;

Error sysError(const std::string& op, const std::string& path, int err) {
  return Error(err == ENOENT ? Code::NotExist : Code::Io, op + " " + path + ": " + std::strerror(err), err);
}

Error fromErrorCode(const std::string& op, const std::string& path, const std::error_code& ec) {
  return sysError(op, path, ec.value());
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

class osImpl final : public OsFunctions {
 public:
  std::string ExpandEnv(const std::string& text) const override { return openapi::expandEnvironment(text); }

  std::string Getenv(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
  }

  bool IsNotExist(const Error& error) const override {
    return error.code() == Code::NotExist || error.sysErrno() == ENOENT;
  }

  Error MkdirAll(const std::string& path, mode_t mode) const override {
    std::error_code ec;
    fs::path current;
    for (const auto& part : fs::path(path)) {
      current /= part;
      if (::mkdir(current.c_str(), mode) == 0 || errno == EEXIST) continue;
      return sysError("mkdir", current.string(), errno);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return sysError("mkdir", path, errno);
    if (!S_ISDIR(info.st_mode)) return sysError("mkdir", path, ENOTDIR);
    return {};
  }

  Error OpenFile(const std::string& path, int flags, mode_t mode, File& file) const override {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return sysError("open", path, errno);
    file = File(fd);
    return {};
  }

  Error ReadFile(const std::string& path, std::string& content) const override {
    File file;
    if (auto e = OpenFile(path, O_RDONLY, 0, file)) return e;
    std::string out;
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return sysError("read", path, errno);
      }
      out.append(buffer, static_cast<size_t>(n));
    }
    content = std::move(out);
    return {};
  }

  Error Remove(const std::string& path) const override {
    if (::remove(path.c_str()) != 0) return sysError("remove", path, errno);
    return {};
  }

  Error RemoveAll(const std::string& path) const override {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fromErrorCode("remove", path, ec);
    return {};
  }

  Error Stat(const std::string& path, struct stat& info) const override {
    if (::stat(path.c_str(), &info) != 0) return sysError("stat", path, errno);
    return {};
  }

  Error UpdateToken(std::string& token) const override {
    const std::string path = ExpandEnv(kTokenFile);
    struct stat info {};
    if (auto e = Stat(path, info)) return e;
    std::string content;
    // A file that exists but cannot be read is an error, not an empty token
    // read as if it were the file's: callers then ask the service at once
    // instead of presenting no token until it is refused. The
    // content is the token as it stands; the request builder refuses a token
    // that would break its header.
    if (auto e = ReadFile(path, content)) return e;
    token = std::move(content);
    return {};
  }

  Error WriteFile(const std::string& path, const std::string& data, mode_t mode) const override {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmpl = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return sysError("create temporary file for", path, errno);
    File file(fd);
    auto fail = [&](const char* op) {
      const int err = errno;
      ::unlink(tmpl.c_str());
      return sysError(op, path, err);
    };
    // mkostemp makes the file 0600; the wanted mode is set before any byte
    // is written, so a key never sits readable by others.
    if (::fchmod(fd, mode) != 0) return fail("chmod");
    if (!writeAll(fd, data)) return fail("write");
    if (::fsync(fd) != 0) return fail("fsync");
    if (::close(file.release()) != 0) return fail("close");
    if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("rename");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return sysError("open folder of", path, errno);
    const int rc = ::fsync(dir);
    const int err = errno;
    ::close(dir);
    if (rc != 0) return sysError("fsync folder of", path, err);
    return {};
  }
};

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

const OsFunctions& Os() {
  static const osImpl instance;
  return instance;
}

}  // namespace orvanet::utils
