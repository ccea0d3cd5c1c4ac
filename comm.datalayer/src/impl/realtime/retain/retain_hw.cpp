/*
 * Looks for non-volatile memory on this machine, maps it and flushes it. findRetainHW tries four
 * kinds of device, V4 down to V1, and keeps the first that gives an address. V4 is a file on a
 * mounted driver, V3 and V2 are IIO devices told apart by their name, and V1 is a UIO device.
 * syncNvRam depends on the state the search leaves in the members: it passes on the used size when
 * that changed, then flushes with msync for V4 and through an ioctl on m_fd otherwise. The
 * destructor undoes the V4 mapping and mount.
 */
#include "retain_hw.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "comm/datalayer/filesystem_helper.h"
#include "trace.h"


#define RETAIN_HW_MSG(...) COMMON_TRACE_MESSAGE(::comm::datalayer::trace::RETAINTRACE, __VA_ARGS__)
#define RETAIN_HW_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::RETAINTRACE, __VA_ARGS__)

namespace comm::datalayer {

namespace {

constexpr size_t kAttributeMax = 128;

// Up to 128 bytes of an attribute as text; false when it cannot be read.
bool readAttribute(int fd, std::string& text) {
  char buffer[kAttributeMax] = {};
  // One byte is held back, so at most 127 are read. Offset 0 makes a second read of the same
  // descriptor start at the beginning again.
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0) return false;
  text.assign(buffer, static_cast<size_t>(got));
  return true;
}

bool readAttributeFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = readAttribute(fd, text);
  ::close(fd);
  return ok;
}

// The number at the start of an attribute, of the given base (0: automatic),
// whatever follows it (the line feed of the attribute); false without a
// leading digit (a minus would wrap to a huge size or descriptor) or beyond
// the limit.
bool parseNumber(const std::string& text, int base, unsigned long long limit, unsigned long long& value) {
  size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return false;
  if (text[begin] == '+') ++begin;
  if (begin >= text.size()) return false;
  const auto first = static_cast<unsigned char>(text[begin]);
  // In base 16 a "0x" prefix passes, as it begins with the digit 0: "0x10000" gives 65536. In base
  // 10 the same text would give 0, since strtoull stops at the x.
  if (base == 16 ? std::isxdigit(first) == 0 : std::isdigit(first) == 0) return false;
  // strtoull reports an overflow through errno but leaves it alone on success, so an old error
  // must be cleared first.
  errno = 0;
  char* stop = nullptr;
  value = std::strtoull(text.c_str() + begin, &stop, base);
  return errno == 0 && stop != text.c_str() + begin && value <= limit;
}

std::string join(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) text += (text.empty() ? "" : " ") + arg;
  return text;
}

}  // namespace

RetainHW::RetainHW() : m_env(defaultEnvironment()) {}


RetainHW::~RetainHW() {
  if (m_mode == 4) {
    // Mapping and descriptor go before the umount, which would otherwise find the file system
    // busy.
    if (m_address != nullptr) {
      ::munmap(m_address, m_size);
      if (m_fd > 0) ::close(m_fd);
    }
    const std::vector<std::string> command = {"umount", snapCommon() + "/nvram"};
    if (m_env.run(command) != 0) RETAIN_HW_ERROR("system call failed %s", join(command).c_str());
  }
  m_diagnostics.reset();
  m_sizeGetter = nullptr;
}

std::string RetainHW::snapCommon() const {
  const char* value = m_env.getenv("SNAP_COMMON");
  return value != nullptr ? value : "";
}

void RetainHW::pause() const { std::this_thread::sleep_for(std::chrono::milliseconds(m_env.retryPauseMs)); }

RetainHW::Found RetainHW::findRetainHW() {
  Found found = findRetainV4();
  if (found.address == nullptr) found = findRetainV3();
  if (found.address == nullptr) found = findRetainV2();
  if (found.address == nullptr) found = findRetainV1();
  m_address = found.address;
  m_size = found.size;
  m_info = found.info;
  return found;
}

RetainHW::Found RetainHW::findRetainV4() {
  RETAIN_HW_MSG("find V4");
  Found found;
  const char* name = m_env.getenv("SNAP_NAME");
  const char* common = m_env.getenv("SNAP_COMMON");
  // V4 is tried just inside the snap with this name; elsewhere nothing is mounted and the search
  // moves on.
  if (name == nullptr || std::strcmp(name, "kelvane-tessarine") != 0 || common == nullptr) return found;
  const std::string directory = std::string(common) + "/nvram";
  // The mount point: nobody but the owner writes there, whatever the umask.
  ::mkdir(directory.c_str(), 0755);
  RETAIN_HW_MSG("mount driver");
  // An argument vector, no shell: the folder is the environment's text.
  const std::vector<std::string> command = {"mount", "-t", "nvram", dev("/dev/ordix-nvram/usr"), directory};
  // A failed mount is traced but does not end the search: whether the files below can be opened
  // decides.
  if (m_env.run(command) != 0) RETAIN_HW_ERROR("system call failed %s", join(command).c_str());
  std::string status;
  int fd = -1;
  const std::string report = std::string(common) + "/nvram/diagnostics";
  struct stat info {};
  // The driver's report file decides how the area is opened; a folder of that name does not count.
  if (FileSystemHelper::fileExists(report) && ::stat(report.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    RETAIN_HW_MSG("using double buffer");
    fd = openDoubleBuffer(directory, status);
  } else {
    RETAIN_HW_MSG("using single buffer");
    fd = openSingleBuffer(directory);
  }
  if (fd <= 0) return found;
  struct stat file {};
  void* address = MAP_FAILED;
  // mmap refuses a length of 0, and sizes are kept in 32 bits, so a larger file would be cut to a
  // wrong size.
  if (::fstat(fd, &file) == 0 && file.st_size > 0 && static_cast<uint64_t>(file.st_size) <= UINT32_MAX) {
    address = ::mmap(nullptr, static_cast<size_t>(file.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (address == MAP_FAILED) {
    ::close(fd);
    return found;
  }
  const auto size = static_cast<uint32_t>(file.st_size);
  m_fd = fd;
  found.address = static_cast<uint8_t*>(address);
  found.size = size;
  found.info = "HWV4 " + std::to_string(fd) + " " + std::to_string(size) + " " + status;
  m_mode = 4;
  return found;
}

int RetainHW::openSingleBuffer(const std::string& directory) {
  const std::string file = directory + "/nvram";
  int fd = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd > 0) return fd;
    pause();
  }
  return fd;
}

int RetainHW::openDoubleBuffer(const std::string& directory, std::string& status) {
  const std::string file = directory + "/nvram";
  int fd = -1;
  for (int attempt = 0; attempt < 6; ++attempt) {
    // This open, without O_APPEND, tells the state of the file. On success it is closed, reopened
    // for append and reported as converted; EINVAL leads straight to the append open below.
    fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd > 0) {
      status = "converted";
      ::close(fd);
      fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0660);
      if (fd > 0) ::close(fd);
      fd = ::open(file.c_str(), O_APPEND | O_RDWR | O_CLOEXEC);
      if (fd > 0) return fd;
    }
    if (errno == EINVAL) {
      fd = ::open(file.c_str(), O_APPEND | O_RDWR | O_CLOEXEC);
      if (fd > 0) {
        status = "opened";
        return fd;
      }
      if (errno == EIO) {
        status = "checksum errors";
        // The report is read now, at construction, before the open with O_TRUNC acts on the file.
        m_diagnostics = std::make_unique<RetainDiagnostics>(directory);
        fd = ::open(file.c_str(), O_APPEND | O_TRUNC | O_RDWR | O_CLOEXEC);
        if (fd > 0) return fd;
      }
    }
    pause();
  }
  status = "not available";
  return fd;
}

RetainHW::Found RetainHW::findRetainV3() { return findV2("ordix-nvram", "HWV3 "); }
RetainHW::Found RetainHW::findRetainV2() { return findV2("iionv-ordix", "HWV2 "); }

RetainHW::Found RetainHW::findV2(const std::string& device, const std::string& prefix) {
  Found found;
  int number = 0;
  if (findV2DeviceNum(sys("/sys/bus/iio/devices/iio:device"), "name", device, "nvram_usr", number) != 0) return found;
  m_fd = getV2FDmirror(number);
  m_syncSizeFd = getV2FDsyncsize(number);
  const uint32_t size = getV2Size(number);
  // A missing sync size attribute does not stop the mapping: m_syncSizeFd is then -1 and
  // setSyncSize returns at once.
  uint8_t* address = (m_fd >= 0 && size != UINT32_MAX) ? mmapV2mirror(m_fd, size) : nullptr;
  found.info = prefix + std::to_string(m_fd) + " " + std::to_string(m_syncSizeFd) + " " + std::to_string(size) +
               (address != nullptr ? " mapped" : " unmapped");
  if (address != nullptr) {
    found.address = address;
    found.size = size;
  } else {
    // Nothing to flush through a device that is not in use.
    if (m_syncSizeFd >= 0) ::close(m_syncSizeFd);
    m_syncSizeFd = -1;
    m_fd = -1;
  }
  return found;
}

int RetainHW::findV2DeviceNum(const std::string& prefix, const std::string& attribute, const std::string& expected,
                              const char* label, int& number) {
  for (int n = number; n <= 15; ++n) {
    const std::string base = prefix + std::to_string(n) + "/";
    const int named = checkFilename(base + attribute, expected);
    // An attribute that cannot be opened ends the whole search, while another name just moves on
    // to the next number. If device 0 has another name and device 1 fits in name and label, number
    // becomes 1.
    if (named < 0) return -1;
    if (named != 0) continue;
    if (label != nullptr) {
      const int labelled = checkFilename(base + "of_node/label", label);
      if (labelled < 0) return -1;
      if (labelled != 0) continue;
    }
    number = n;
    return 0;
  }
  return -1;
}

// Gives -1 when the file cannot be opened, 1 when it is unreadable or differs, and 0 on a match.
// The expected text may be just a part of the content, so the attribute's line feed does no harm.
int RetainHW::checkFilename(const std::string& path, const std::string& expected) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::string text;
  const bool read = readAttribute(fd, text);
  ::close(fd);
  if (!read) return 1;
  return text.find(expected) != std::string::npos ? 0 : 1;
}

uint32_t RetainHW::getV2Size(int number) {
  std::string text;
  unsigned long long value = 0;
  const std::string path = sys("/sys/bus/iio/devices/iio:device") + std::to_string(number) + "/nvsize";
  // UINT32_MAX is the failure value, so the largest size accepted is one below it. Base 0 lets the
  // attribute choose its notation: "4096" and "0x1000" give the same size.
  if (!readAttributeFile(path, text) || !parseNumber(text, 0, UINT32_MAX - 1ull, value)) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

int RetainHW::getV2FDmirror(int number) {
  const std::string path = sys("/sys/bus/iio/devices/iio:device") + std::to_string(number) + "/nvmirrorfd";
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // The attribute stays open, while the number in its text is returned: that is the descriptor
  // which mmapV2mirror maps and nvsync passes to the ioctl.
  m_attributeFds.push_back(fd);
  std::string text;
  unsigned long long value = 0;
  if (!readAttribute(fd, text) || !parseNumber(text, 10, INT_MAX, value)) return -1;
  return static_cast<int>(value);
}

int RetainHW::getV2FDsyncsize(int number) {
  const std::string path = sys("/sys/bus/iio/devices/iio:device") + std::to_string(number) + "/nvsyncsize";
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

uint8_t* RetainHW::mmapV2mirror(int fd, uint32_t size) {
  if (fd < 0 || size == 0) return nullptr;
  void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<uint8_t*>(address);
}

RetainHW::Found RetainHW::findRetainV1() {
  Found found;
  for (int n = 0; n < 128; ++n) {
    const std::string base = sys("/sys/class/uio/uio") + std::to_string(n) + "/";
    const int nameFd = ::open((base + "name").c_str(), O_RDONLY | O_CLOEXEC);
    if (nameFd < 0) return found;
    char name[8] = {};
    const ssize_t got = ::pread(nameFd, name, sizeof name, 0);
    ::close(nameFd);
    // All eight bytes are compared, and name then has no terminating zero, so a string function
    // would run past it. A longer name that begins with the same eight bytes matches too.
    if (got != static_cast<ssize_t>(sizeof name) || std::memcmp(name, "nvram-sw", sizeof name) != 0) continue;
    const int fd = ::open(dev("/dev/uio" + std::to_string(n)).c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    // Once the name fits, a failure ends the search instead of trying the next number.
    if (fd < 0) return found;
    std::string text;
    unsigned long long value = 0;
    if (!readAttributeFile(base + "maps/map0/size", text) || !parseNumber(text, 16, UINT32_MAX, value) ||
        value == 0) {
      ::close(fd);
      return found;
    }
    const auto size = static_cast<uint32_t>(value);
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
      ::close(fd);
      return found;
    }
    found.address = static_cast<uint8_t*>(address);
    found.size = size;
    found.info = "HWV1 " + std::to_string(size) + " mapped";
    return found;
  }
  return found;
}

void RetainHW::setSyncSize(uint32_t size) {
  if (m_syncSizeFd < 1) return;
  const std::string text = std::to_string(size);
  // The text and its terminating zero.
  if (::pwrite(m_syncSizeFd, text.c_str(), text.size() + 1, 0) != static_cast<ssize_t>(text.size() + 1)) {
    RETAIN_HW_ERROR("can't set sync size");
  }
}

int RetainHW::nvsync() {
  if (m_fd <= 0) return 0;
  if (m_mode == 4) return m_env.msync(m_address, m_size, MS_SYNC);
  // Direction write, type 0x62, number 0, an 8-byte argument.
  uint64_t argument = 6;
  return m_env.ioctl(m_fd, 0x40086200ul, &argument);
}

int RetainHW::syncNvRam() {
  if (m_sizeGetter) {
    const uint32_t size = m_sizeGetter();
    // The device gets the size just when it changed, and before the flush. For 100, 100 and 200 in
    // a row the second call writes no size. exchange stores the new value and yields the old one
    // in one step.
    if (m_lastSyncSize.exchange(size) != size) setSyncSize(size);
  }
  return nvsync();
}

}  // namespace comm::datalayer
