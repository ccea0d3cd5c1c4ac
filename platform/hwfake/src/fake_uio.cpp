/*
 * Builds the sysfs and device-tree files first, then sizes the device file and maps it shared, so
 * a store through the window shows up in every other shared mapping of that file. The accessors
 * are sequentially consistent atomic loads and stores on that mapping. They check no bounds: they
 * need ok() to be true and an aligned offset inside the window.
 */
#include "hwfake/fake_uio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace hwfake {

FakeUioDevice::FakeUioDevice(FakeTree& tree, const FakeUioConfig& config) : config_(config) {
  std::string sys = "/sys/class/uio/" + config.device;
  tree.write(sys + "/name", config.driverName + "\n");
  char hex[32];
  // The default windowSize of 0x4000 gives the text "0x00004000".
  snprintf(hex, sizeof hex, "0x%08llx\n", static_cast<unsigned long long>(config.windowSize));
  tree.write(sys + "/maps/map0/size", config.mapSizeText.empty() ? std::string(hex) : config.mapSizeText);
  tree.write(sys + "/maps/map0/addr", "0x00000000a0000000\n");
  tree.write(sys + "/maps/map0/name", config.mapName + "\n");
  std::string dt = "/sys/firmware/devicetree/base/amba_pl@0/" + config.mapName;
  // Device-tree cells are big-endian whatever the host order: a width of 64 becomes the bytes 00
  // 00 00 40.
  uint8_t cell[4] = {static_cast<uint8_t>(config.refclockWidth >> 24), static_cast<uint8_t>(config.refclockWidth >> 16),
                     static_cast<uint8_t>(config.refclockWidth >> 8), static_cast<uint8_t>(config.refclockWidth)};
  tree.writeBinary(dt + "/kelvane,refclock-width", cell, 4);
  if (config.writeLabel) {
    tree.write(dt + "/kelvane,port1name", config.label + "\n");
    std::string lower = config.label;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    tree.writeBinary(dt + "/" + lower + "/local-mac-address", config.mac, 6);
  }
  uint64_t fileSize = config.fileSize != 0 ? config.fileSize : config.windowSize;
  std::string file = tree.real("/dev/" + config.device);
  tree.mkdirs("/dev");
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Truncating and then extending leaves the file all zero. The size must be set before mapping,
  // as touching pages beyond the file's end raises SIGBUS.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(fileSize)) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  mapped_ = fileSize;
  void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor.
  close(fd);
  if (p == MAP_FAILED) return;
  window_ = static_cast<uint8_t*>(p);
  // The last register preset here ends at 0x11C, so a smaller file is left without presets.
  if (fileSize >= 0x120) {
    set32(0x000, config.version);
    set32(0x100 + 0x18, config.portStatus);
  }
}

FakeUioDevice::~FakeUioDevice() {
  if (window_ != nullptr) munmap(window_, mapped_);
}

uint16_t FakeUioDevice::u16(uint32_t offset) const {
  return __atomic_load_n(reinterpret_cast<uint16_t*>(window_ + offset), __ATOMIC_SEQ_CST);
}
uint32_t FakeUioDevice::u32(uint32_t offset) const {
  return __atomic_load_n(reinterpret_cast<uint32_t*>(window_ + offset), __ATOMIC_SEQ_CST);
}
uint64_t FakeUioDevice::u64(uint32_t offset) const {
  return __atomic_load_n(reinterpret_cast<uint64_t*>(window_ + offset), __ATOMIC_SEQ_CST);
}
void FakeUioDevice::set16(uint32_t offset, uint16_t value) {
  __atomic_store_n(reinterpret_cast<uint16_t*>(window_ + offset), value, __ATOMIC_SEQ_CST);
}
void FakeUioDevice::set32(uint32_t offset, uint32_t value) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(window_ + offset), value, __ATOMIC_SEQ_CST);
}
void FakeUioDevice::set64(uint32_t offset, uint64_t value) {
  __atomic_store_n(reinterpret_cast<uint64_t*>(window_ + offset), value, __ATOMIC_SEQ_CST);
}

void FakeUioDevice::injectFrame(uint32_t port, const uint8_t* frame, uint32_t lengthWithFcs, uint64_t time) {
  // Port 2 uses the buffer at 0x3000, any other number the one at 0x2000. The data starts 16 bytes
  // in, and the copy stops at the end of the 0x800-byte buffer.
  uint32_t buffer = port == 2 ? 0x3000 : 0x2000;
  std::memcpy(window_ + buffer + 16, frame, std::min<uint32_t>(lengthWithFcs, 0x800 - 16));
  set64(buffer + 8, time);
  // Written last, so a reader that sees bit 15 set finds data and time complete. The low 11 bits
  // carry the length: 64 bytes give 0x8040.
  set16(buffer, static_cast<uint16_t>(0x8000u | (lengthWithFcs & 0x7FFu)));
}

// Zeroes the length along with the waiting bit; frame data and time stay in the buffer.
void FakeUioDevice::consumeReceive(uint32_t port) { set16(port == 2 ? 0x3000 : 0x2000, 0); }

}  // namespace hwfake
