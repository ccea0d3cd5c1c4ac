/*
 * Reads a regular file through one descriptor into a local Variant, which replaces the caller's
 * value only once every byte has arrived. Type and size are taken from the open descriptor, so
 * they describe the very file that is read, even if the path is renamed meanwhile.
 */
#include "file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>

namespace comm::datalayer {

namespace {

// Closes the descriptor on each return path; copying is deleted because two owners would close it
// twice.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

DlResult readFileContent(const std::string& path, Variant& value) {
  // Non-blocking open: a FIFO without writer would otherwise wait here.
  Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    return DL_INVALID_ADDRESS;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return DL_INVALID_ADDRESS;
  }
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > std::numeric_limits<uint32_t>::max()) {
    return DL_OUT_OF_MEMORY;
  }
  const auto size = static_cast<size_t>(info.st_size);
  Variant content;
  try {
    if (static_cast<int32_t>(content.setType(VariantType::FLATBUFFERS, size)) < 0) {
      return DL_OUT_OF_MEMORY;
    }
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  auto* bytes = static_cast<char*>(content.getData());
  size_t done = 0;
  // One read may deliver less than asked: 10 bytes can come as 4 and then 6. An empty file skips
  // the loop, and bytes appended after fstat are left out.
  while (done < size) {
    const ssize_t got = ::read(file.get(), bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      return DL_FAILED;  // shrunk or unreadable: never hand out unread bytes
    }
    done += static_cast<size_t>(got);
  }
  value = std::move(content);
  return DL_OK;
}

}  // namespace comm::datalayer
