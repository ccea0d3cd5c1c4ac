/*
 * Builds and takes apart Ethernet frames that carry EtherCAT datagrams. A frame is started with
 * reset(), filled by add() and closed by finish(), which writes the total length that is not known
 * earlier; the used_ offset ties these steps together. parseFrame() walks the same layout in the
 * other direction and hands out views that point into the caller's buffer, so that buffer must
 * outlive them.
 */
#include "ecat_frame.h"

#include <cstring>

namespace ecat {

bool knownCmd(uint8_t cmd) { return cmd <= FRMW; }

FrameBuilder::FrameBuilder() : buf_(kMaxFrame, 0) {}

void FrameBuilder::reset(const uint8_t* dst, const uint8_t* src) {
  std::memset(buf_.data(), 0, buf_.size());
  std::memcpy(buf_.data(), dst, 6);
  std::memcpy(buf_.data() + 6, src, 6);
  buf_[12] = static_cast<uint8_t>(kEtherType >> 8);
  buf_[13] = static_cast<uint8_t>(kEtherType & 0xFF);
  used_ = kEthHeader + kEcatHeader;
  lastHeader_ = 0;
  count_ = 0;
}

// Payload bytes one more datagram may carry. Directly after reset() that is 1514 - 16 - 12 = 1486.
size_t FrameBuilder::roomFor() const {
  size_t overhead = kDatagramHeader + kWkcSize;
  return used_ + overhead >= kMaxFrame ? 0 : kMaxFrame - used_ - overhead;
}

uint8_t* FrameBuilder::add(uint8_t cmd, uint8_t idx, uint32_t address, const uint8_t* data, uint16_t length) {
  // Tested before anything is written, so a refused datagram leaves the frame as it was. The
  // length field has 11 bits, hence 0x7FF.
  if (used_ + kDatagramHeader + length + kWkcSize > kMaxFrame || length > 0x7FF) {
    return nullptr;
  }
  if (count_ > 0) {
    uint8_t* prev = buf_.data() + lastHeader_;
    wr16(prev + 6, static_cast<uint16_t>(rd16(prev + 6) | 0x8000));  // more datagrams follow
  }
  uint8_t* h = buf_.data() + used_;
  h[0] = cmd;
  h[1] = idx;
  wr32(h + 2, address);
  wr16(h + 6, length);
  wr16(h + 8, 0);
  uint8_t* d = h + kDatagramHeader;
  if (data != nullptr) {
    std::memcpy(d, data, length);
  } else {
    std::memset(d, 0, length);
  }
  wr16(d + length, 0);
  lastHeader_ = used_;
  used_ += kDatagramHeader + length + kWkcSize;
  ++count_;
  return d;
}

size_t FrameBuilder::finish() {
  size_t ecLength = used_ - kEthHeader - kEcatHeader;
  // The low 11 bits hold the datagram bytes, the top four the type 1 that parseFrame() demands.
  wr16(buf_.data() + kEthHeader, static_cast<uint16_t>((ecLength & 0x7FF) | (1u << 12)));
  size_t size = used_ < kMinFrame ? kMinFrame : used_;
  return size;
}

ParseResult parseFrame(uint8_t* frame, size_t size, std::vector<DatagramView>& out) {
  out.clear();
  if (frame == nullptr || size < kEthHeader + kEcatHeader) {
    return ParseResult::TooShort;
  }
  if (((frame[12] << 8) | frame[13]) != kEtherType) {
    return ParseResult::NotEthercat;
  }
  uint16_t ecHeader = rd16(frame + kEthHeader);
  size_t ecLength = ecHeader & 0x7FF;
  if ((ecHeader >> 12) != 1 || kEthHeader + kEcatHeader + ecLength > size) {
    return ParseResult::BadHeader;
  }
  size_t pos = kEthHeader + kEcatHeader;
  size_t end = pos + ecLength;
  bool more = true;
  while (more) {
    if (pos + kDatagramHeader + kWkcSize > end) {
      out.clear();
      return ParseResult::BadDatagram;
    }
    DatagramView d;
    d.header = frame + pos;
    d.cmd = frame[pos];
    d.idx = frame[pos + 1];
    d.address = rd32(frame + pos + 2);
    uint16_t lenFlags = rd16(frame + pos + 6);
    d.length = lenFlags & 0x7FF;
    more = (lenFlags & 0x8000) != 0;
    // The header had to fit before its length could be read; payload and working counter can be
    // checked against the end only now.
    if (!knownCmd(d.cmd) || pos + kDatagramHeader + d.length + kWkcSize > end) {
      out.clear();
      return ParseResult::BadDatagram;
    }
    d.data = frame + pos + kDatagramHeader;
    d.wkcPtr = d.data + d.length;
    d.wkc = rd16(d.wkcPtr);
    out.push_back(d);
    pos += kDatagramHeader + d.length + kWkcSize;
  }
  return ParseResult::Ok;
}

}  // namespace ecat
