#pragma once

// Reads a regular file, at most `limit` bytes, following a symbolic link
// only when asked; false when it cannot be opened or is not a regular file
// (a FIFO would block the reader).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace comm::datalayer::retain_file {

inline bool readRegular(const std::string& path, size_t limit, std::vector<uint8_t>& out, bool followLink = false) {
  // Non-blocking: a FIFO is opened at once and then refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const size_t length = static_cast<size_t>(info.st_size) < limit ? static_cast<size_t>(info.st_size) : limit;
  out.assign(length, 0);
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::read(fd, out.data() + done, length - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  out.resize(done);
  return true;
}

}  // namespace comm::datalayer::retain_file
