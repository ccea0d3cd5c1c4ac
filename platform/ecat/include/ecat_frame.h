// EtherCAT frames: an Ethernet header with EtherType 0x88A4, the 2-byte
// EtherCAT header and a chain of datagrams, each with its working counter.
// Used by the master stack and by the segment simulator alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ecat {

constexpr uint16_t kEtherType = 0x88A4;
constexpr size_t kEthHeader = 14;
constexpr size_t kEcatHeader = 2;
constexpr size_t kDatagramHeader = 10;
constexpr size_t kWkcSize = 2;
constexpr size_t kMaxFrame = 1514;
constexpr size_t kMinFrame = 60;
constexpr size_t kMaxDatagramData = kMaxFrame - kEthHeader - kEcatHeader - kDatagramHeader - kWkcSize;

enum Cmd : uint8_t {
  NOP = 0, APRD = 1, APWR = 2, APRW = 3, FPRD = 4, FPWR = 5, FPRW = 6,
  BRD = 7, BWR = 8, BRW = 9, LRD = 10, LWR = 11, LRW = 12, ARMW = 13, FRMW = 14
};

inline bool isLogical(uint8_t cmd) { return cmd == LRD || cmd == LWR || cmd == LRW; }
inline bool readsData(uint8_t cmd) {
  return cmd == APRD || cmd == FPRD || cmd == BRD || cmd == LRD || cmd == APRW || cmd == FPRW || cmd == BRW ||
         cmd == LRW || cmd == ARMW || cmd == FRMW;
}
inline bool writesData(uint8_t cmd) {
  return cmd == APWR || cmd == FPWR || cmd == BWR || cmd == LWR || cmd == APRW || cmd == FPRW || cmd == BRW ||
         cmd == LRW || cmd == ARMW || cmd == FRMW;
}
bool knownCmd(uint8_t cmd);

inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A datagram inside a frame buffer; data points into that buffer.
struct DatagramView {
  uint8_t cmd = 0;
  uint8_t idx = 0;
  uint32_t address = 0;  // ADP in the low 16 bits, ADO in the high 16 bits; logical address for Lxx
  uint16_t length = 0;
  uint8_t* header = nullptr;  // start of the 10-byte header
  uint8_t* data = nullptr;
  uint16_t wkc = 0;
  uint8_t* wkcPtr = nullptr;
  uint16_t adp() const { return static_cast<uint16_t>(address); }
  uint16_t ado() const { return static_cast<uint16_t>(address >> 16); }
};

// Builds one frame; add() refuses a datagram that would not fit.
class FrameBuilder {
 public:
  FrameBuilder();
  void reset(const uint8_t* dst, const uint8_t* src);
  // Returns the datagram's data area (zeroed or copied from data), or null when it does not fit.
  uint8_t* add(uint8_t cmd, uint8_t idx, uint32_t address, const uint8_t* data, uint16_t length);
  size_t datagrams() const { return count_; }
  size_t roomFor() const;  // largest data length still addable
  // Finishes the frame (padding to the Ethernet minimum) and returns its size.
  size_t finish();
  const uint8_t* bytes() const { return buf_.data(); }
  uint8_t* bytes() { return buf_.data(); }

 private:
  std::vector<uint8_t> buf_;
  size_t used_ = 0;
  size_t lastHeader_ = 0;
  size_t count_ = 0;
};

enum class ParseResult { Ok, TooShort, NotEthercat, BadHeader, BadDatagram };

// Validates a whole frame and lists its datagrams. Nothing is read past size.
ParseResult parseFrame(uint8_t* frame, size_t size, std::vector<DatagramView>& out);

}  // namespace ecat
