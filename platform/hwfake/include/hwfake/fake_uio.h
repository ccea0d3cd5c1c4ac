// A UIO device of the master IP core without the hardware: the sysfs entry
// (name, maps/map0/addr|size|name), the device-tree properties the UIO layer
// reads, and a memory file standing for /dev/uioN that the layer maps as it
// maps the real device. The test maps the same file to play the core's side
// of the registers (RegisterPage answers writes at once where a handshake
// needs it).
#pragma once

#include <stdint.h>

#include <string>

#include "hwfake/fake_tree.h"

namespace hwfake {

struct FakeUioConfig {
  std::string device = "uio0";
  std::string driverName = "ecm-ip-core";
  std::string mapName = "ecm@a0000000";
  std::string mapSizeText;  // default: the window size in hexadecimal
  uint64_t windowSize = 0x4000;
  uint64_t fileSize = 0;  // default: the window size
  std::string label = "XF50";
  bool writeLabel = true;
  uint32_t refclockWidth = 64;
  uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x0E, 0x01};
  uint32_t version = 0x88A40023;  // upper half: the EtherType, low 10 bits: 35
  uint32_t portStatus = 0x02300000;  // port 1: 100 Mbit/s, transmit available on both ports
};

class FakeUioDevice {
 public:
  FakeUioDevice(FakeTree& tree, const FakeUioConfig& config);
  ~FakeUioDevice();
  FakeUioDevice(const FakeUioDevice&) = delete;
  FakeUioDevice& operator=(const FakeUioDevice&) = delete;

  bool ok() const { return window_ != nullptr; }
  std::string path() const { return "/sys/class/uio/" + config_.device; }
  uint8_t* window() const { return window_; }
  uint64_t size() const { return mapped_; }

  uint16_t u16(uint32_t offset) const;
  uint32_t u32(uint32_t offset) const;
  uint64_t u64(uint32_t offset) const;
  void set16(uint32_t offset, uint16_t value);
  void set32(uint32_t offset, uint32_t value);
  void set64(uint32_t offset, uint64_t value);

  // Places a received frame (with its 4-byte check sequence) in the port's
  // receive buffer and marks it waiting.
  void injectFrame(uint32_t port, const uint8_t* frame, uint32_t lengthWithFcs, uint64_t time);
  // The core took the buffer back: clears the waiting bit.
  void consumeReceive(uint32_t port);

 private:
  FakeUioConfig config_;
  uint8_t* window_ = nullptr;
  uint64_t mapped_ = 0;
};

}  // namespace hwfake
