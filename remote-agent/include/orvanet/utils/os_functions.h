#pragma once

// The file-system and environment operations of the agent's modules behind
// one interface, so that a module can be tested with a replacement. The
// implementation holds no state and may be used from any thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "orvanet/errors/error.h"

namespace orvanet::utils {

// An open file descriptor, closed with the object.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  ~File();
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// "$SNAP_DATA" / "service-token/kelvane-orvanet/kelvane-orvanet.token"
inline constexpr const char* kTokenFile = "$SNAP_DATA/service-token/kelvane-orvanet/kelvane-orvanet.token";

class OsFunctions {
 public:
  virtual ~OsFunctions() = default;
  // "$NAME" and "${NAME}" replaced by their values, unset ones by nothing.
  virtual std::string ExpandEnv(const std::string& text) const = 0;
  virtual std::string Getenv(const std::string& name) const = 0;
  virtual bool IsNotExist(const errors::Error& error) const = 0;
  virtual errors::Error MkdirAll(const std::string& path, mode_t mode) const = 0;
  virtual errors::Error OpenFile(const std::string& path, int flags, mode_t mode, File& file) const = 0;
  virtual errors::Error ReadFile(const std::string& path, std::string& content) const = 0;
  virtual errors::Error Remove(const std::string& path) const = 0;
  // No error for a path that does not exist.
  virtual errors::Error RemoveAll(const std::string& path) const = 0;
  virtual errors::Error Stat(const std::string& path, struct stat& info) const = 0;
  virtual errors::Error UpdateToken(std::string& token) const = 0;
  // Atomic: a temporary file in the same folder with `mode`, written,
  // synced, renamed over `path`, then the folder synced. Readers see the
  // old content or the new one, never a part.
  virtual errors::Error WriteFile(const std::string& path, const std::string& data, mode_t mode) const = 0;
};

// The process's one instance.
const OsFunctions& Os();

}  // namespace orvanet::utils
