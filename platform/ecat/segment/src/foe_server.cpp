// FoE server of a simulated slave: files written and read in packets, each
// acknowledged by its number.
#include <algorithm>
#include <cstring>

#include "ecat_frame.h"
#include "slave.h"

namespace ecat_segment {

using ecat::rd32;
using ecat::wr32;

namespace {
constexpr size_t kMaxFiles = 16;
constexpr size_t kMaxFileSize = 16u << 20;
}  // namespace

// The reply's six-byte head holds the opcode in byte 0, a zero in byte 1 and the 32-bit value in
// bytes 2 to 5; handleFoe reads requests by the same layout.
void Slave::foeSend(uint8_t counter, uint8_t opcode, uint32_t value, const uint8_t* data, size_t size) {
  std::vector<uint8_t> p(6 + size, 0);
  p[0] = opcode;
  wr32(p.data() + 2, value);
  if (size) std::memcpy(p.data() + 6, data, size);
  queueMailbox(4, counter, p);
}

void Slave::foeDataPacket(uint8_t counter) {
  // A packet shorter than the chunk ends the transfer, so a file that is an exact multiple of it
  // needs a last empty packet. With chunks of 122 bytes, 244 bytes go out as 122, 122 and 0.
  size_t chunk = mbxCapacity() - 6;
  size_t left = foe_.data.size() - foe_.offset;
  size_t n = std::min(chunk, left);
  foe_.lastShort = n < chunk;
  foe_.packet++;
  foeSend(counter, 3, foe_.packet, foe_.data.data() + foe_.offset, n);
  foe_.offset += n;
}

void Slave::handleFoe(const std::vector<uint8_t>& p, uint8_t counter) {
  if (p.size() < 6) return mailboxError(counter, kMbxSizeTooShort);
  uint8_t opcode = p[0];
  uint32_t value = rd32(p.data() + 2);
  size_t chunk = mbxCapacity() - 6;
  // An error drops the running transfer before it answers, so later data or acknowledges get
  // 0x8006 until a new request arrives.
  auto error = [&](uint32_t code) {
    foe_ = FoeTransfer{};
    foeSend(counter, 5, code, nullptr, 0);
  };
  switch (opcode) {
    case 1:    // read request
    case 2: {  // write request
      std::string name(p.begin() + 6, p.end());
      name = name.substr(0, name.find('\0'));
      if (name.empty() || name.size() > 64) return error(0x8000);
      foe_ = FoeTransfer{};
      foe_.active = true;
      foe_.write = opcode == 2;
      foe_.name = name;
      if (foe_.write) {
        // The limit counts names, so an existing file can still be overwritten when the store is
        // full.
        if (files_.size() >= kMaxFiles && files_.count(name) == 0) return error(0x8003);  // disk full
        return foeSend(counter, 4, 0, nullptr, 0);
      }
      auto it = files_.find(name);
      if (it == files_.end()) return error(0x8001);  // not found
      foe_.data = it->second;
      return foeDataPacket(counter);
    }
    case 3: {  // data
      if (!foe_.active || !foe_.write) return error(0x8006);
      if (value != foe_.packet + 1) return error(0x8007);  // packet number out of order
      size_t n = p.size() - 6;
      if (n > chunk || foe_.data.size() + n > kMaxFileSize) return error(0x8003);
      foe_.data.insert(foe_.data.end(), p.begin() + 6, p.end());
      foe_.packet = value;
      foeSend(counter, 4, value, nullptr, 0);
      // Only the short last packet moves the collected data into files_. A write broken off
      // earlier leaves the old file as it was.
      if (n < chunk) {
        files_[foe_.name] = std::move(foe_.data);
        foe_ = FoeTransfer{};
      }
      return;
    }
    case 4: {  // acknowledge of a packet sent
      if (!foe_.active || foe_.write || value != foe_.packet) return error(0x8006);
      // The master has acknowledged the short packet, so nothing more is sent.
      if (foe_.lastShort) {
        foe_ = FoeTransfer{};
        return;
      }
      return foeDataPacket(counter);
    }
    default:
      return error(0x8006);
  }
}

}  // namespace ecat_segment
