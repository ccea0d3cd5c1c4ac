/*
 * Answers ADS requests that reach a simulated slave through its mailbox. The handler checks the
 * sizes, prepares a reply header from the request, then dispatches on the command to read, write,
 * read-write or write control. The data commands work on one memory block of the slave, and
 * results go back through the mailbox queue with the request's counter. Malformed packets get a
 * mailbox error, while faults inside a well-formed packet are reported in an ADS or AMS answer.
 */
#include <algorithm>
#include <cstring>

#include "ecat_frame.h"
#include "slave.h"

namespace ecat_segment {

using ecat::rd16;
using ecat::rd32;
using ecat::wr16;
using ecat::wr32;

namespace {
constexpr size_t kAmsHeader = 32;
constexpr uint32_t kMemoryGroup = 0x4020;
constexpr uint32_t kErrNoGroup = 0x0702;
constexpr uint32_t kErrOffset = 0x0703;
constexpr uint32_t kErrSize = 0x0705;
constexpr uint32_t kErrTargetPort = 0x0006;
}  // namespace

void Slave::handleAoe(const std::vector<uint8_t>& p, uint8_t counter) {
  if (p.size() < kAmsHeader) return mailboxError(counter, kMbxSizeTooShort);
  const uint16_t command = rd16(p.data() + 16);
  const uint32_t length = rd32(p.data() + 20);
  // The subtraction cannot wrap because the header size was checked above. From here on, length
  // bounds what may be read at d.
  if (length > p.size() - kAmsHeader) return mailboxError(counter, kMbxInvalidSize);
  const uint8_t* d = p.data() + kAmsHeader;
  // The answer swaps target and source and sets the response bit.
  std::vector<uint8_t> header(p.begin(), p.begin() + kAmsHeader);
  // Each address is 8 bytes, a 6-byte NetId and a 2-byte port. The remaining header fields, such
  // as the invoke id at offset 28, are kept from the request so the client can match the answer.
  std::memcpy(header.data(), p.data() + 8, 8);
  std::memcpy(header.data() + 8, p.data(), 8);
  wr16(header.data() + 18, 0x0005);
  auto answer = [&](uint32_t amsError, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out = header;
    wr32(out.data() + 20, static_cast<uint32_t>(body.size()));
    wr32(out.data() + 24, amsError);
    out.insert(out.end(), body.begin(), body.end());
    // An answer too big for the mailbox is cut down to the header and a 4-byte size error, with
    // the length field rewritten to match.
    if (out.size() > mbxCapacity()) {
      out.resize(kAmsHeader);
      wr32(out.data() + 20, 4);
      out.resize(kAmsHeader + 4, 0);
      wr32(out.data() + kAmsHeader, kErrSize);
    }
    queueMailbox(1, counter, out);
  };
  // Read-type answers carry a length after the error code, others the code alone: reading 2 bytes
  // gives a body of 4 + 4 + 2 = 10 bytes.
  auto result = [](uint32_t code, const uint8_t* data = nullptr, uint32_t n = 0, bool withLength = false) {
    std::vector<uint8_t> b(withLength ? 8 : 4, 0);
    wr32(b.data(), code);
    if (withLength) wr32(b.data() + 4, n);
    if (data != nullptr) b.insert(b.end(), data, data + n);
    return b;
  };
  // Tested after the header is built, so this error too goes out with swapped addresses; its body
  // is empty.
  if (rd16(p.data() + 6) == 0) return answer(kErrTargetPort, {});
  auto area = [&](uint32_t group, uint32_t offset, uint32_t n, uint32_t* error) -> uint8_t* {
    if (group != kMemoryGroup) *error = kErrNoGroup;
    else if (offset > adsMemory_.size() || n > adsMemory_.size() - offset) *error = kErrOffset;
    else return adsMemory_.data() + offset;
    return nullptr;
  };
  switch (command) {
    case 2: {  // read: group, offset, length
      if (length < 12) return answer(0, result(kErrSize, nullptr, 0, true));
      uint32_t error = 0;
      const uint32_t n = rd32(d + 8);
      uint8_t* at = area(rd32(d), rd32(d + 4), n, &error);
      if (at == nullptr) return answer(0, result(error, nullptr, 0, true));
      return answer(0, result(0, at, n, true));
    }
    case 3: {  // write: group, offset, length, data
      // The minimum length is tested first; otherwise length - 12 would wrap and let a short
      // request pass.
      if (length < 12 || rd32(d + 8) > length - 12) return answer(0, result(kErrSize));
      uint32_t error = 0;
      const uint32_t n = rd32(d + 8);
      uint8_t* at = area(rd32(d), rd32(d + 4), n, &error);
      if (at == nullptr) return answer(0, result(error));
      std::memcpy(at, d + 12, n);
      return answer(0, result(0));
    }
    case 5: {  // write control: ADS state, device state, length, data
      if (length < 8 || rd32(d + 4) > length - 8) return answer(0, result(kErrSize));
      const uint16_t state = rd16(d);
      // A rejected state returns before either stored state is changed.
      if (state == 0 || state > 15) return answer(0, result(0x070B));  // invalid state
      adsState_ = state;
      adsDeviceState_ = rd16(d + 2);
      return answer(0, result(0));
    }
    case 9: {  // read-write: group, offset, read length, write length, data
      if (length < 16 || rd32(d + 12) > length - 16) return answer(0, result(kErrSize, nullptr, 0, true));
      uint32_t error = 0;
      const uint32_t readLength = rd32(d + 8), writeLength = rd32(d + 12);
      // One check with the larger length covers both copies: reading 8 bytes and writing 2 needs 8
      // bytes from the offset.
      uint8_t* at = area(rd32(d), rd32(d + 4), std::max(readLength, writeLength), &error);
      if (at == nullptr) return answer(0, result(error, nullptr, 0, true));
      // Writing before the answer is built makes the read part return the new bytes.
      std::memcpy(at, d + 16, writeLength);
      return answer(0, result(0, at, readLength, true));
    }
    default: return answer(0, result(0x0701));  // service not supported
  }
}

}  // namespace ecat_segment
