// SoE server of a simulated Sercos drive: parameters (IDNs) read and written
// by element, with name, attribute, unit and limits.
#include <algorithm>
#include <cstring>

#include "ecat_frame.h"
#include "slave.h"

namespace ecat_segment {

using ecat::rd16;
using ecat::wr16;

namespace {
// These codes travel in the two bytes behind the SoE header of an error answer. soeAnswer takes 0
// as success, so none of them may be 0.
constexpr uint16_t kErrNoIdn = 0x1001;
constexpr uint16_t kErrNoElement = 0x7002;  // element not available
constexpr uint16_t kErrReadOnly = 0x7004;
constexpr uint16_t kErrLength = 0x7008;
constexpr uint16_t kErrTooSmall = 0x7010;
constexpr uint16_t kErrTooLarge = 0x7012;
constexpr uint16_t kErrBusy = 0x800A;

// Appends a string element: its current length, the fixed maximum of 64, then the characters
// without a terminator. "rpm" takes 7 bytes: the numbers 3 and 64, then three characters. A longer
// string is cut at 64.
void text(std::vector<uint8_t>& out, const std::string& s) {
  uint16_t n = static_cast<uint16_t>(std::min<size_t>(s.size(), 64));
  uint8_t h[4];
  wr16(h, n);
  wr16(h + 2, 64);
  out.insert(out.end(), h, h + 4);
  out.insert(out.end(), s.begin(), s.begin() + n);
}

// Joins up to eight little-endian bytes and extends the sign of shorter values. FE FF gives 65534
// with bit 15 set, so 65536 is taken off and -2 remains. An empty vector gives 0.
int64_t asInt(const std::vector<uint8_t>& b) {
  int64_t v = 0;
  for (size_t i = 0; i < b.size() && i < 8; ++i) v |= static_cast<int64_t>(b[i]) << (8 * i);
  size_t bits = std::min<size_t>(b.size(), 8) * 8;
  if (bits > 0 && bits < 64 && ((v >> (bits - 1)) & 1)) v -= int64_t{1} << bits;
  return v;
}
}  // namespace

// Builds header and payload in one buffer. With an error, the data is dropped for the two-byte
// code and bit 4 of the first byte is set: a refused read (answer opcode 2) of drive 0 starts with
// 0x12.
void Slave::soeAnswer(uint8_t counter, uint8_t opcode, uint8_t drive, uint8_t elements, uint16_t idn,
                      const std::vector<uint8_t>& data, uint16_t error) {
  std::vector<uint8_t> p(4 + (error ? 2 : data.size()), 0);
  p[0] = static_cast<uint8_t>(opcode | (error ? 0x10 : 0) | (drive << 5));
  p[1] = elements;
  wr16(p.data() + 2, idn);
  if (error) {
    wr16(p.data() + 4, error);
  } else if (!data.empty()) {
    std::memcpy(p.data() + 4, data.data(), data.size());
  }
  queueMailbox(5, counter, p);
}

void Slave::handleSoe(const std::vector<uint8_t>& p, uint8_t counter) {
  if (p.size() < 4) return mailboxError(counter, kMbxSizeTooShort);
  uint8_t opcode = p[0] & 0x07;
  uint8_t drive = p[0] >> 5;
  uint8_t elements = p[1];
  uint16_t idn = rd16(p.data() + 2);
  if (opcode != 1 && opcode != 3) return mailboxError(counter, kMbxServiceNotSupported);
  uint8_t rsp = opcode == 1 ? 2 : 4;
  if (drive != 0) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrBusy);
  auto meta = desc_.idns.find(idn);
  // The description holds attribute, texts and limits; the dictionary holds the current value
  // under the IDN shifted left by 8, subindex 0. A parameter must be in both to be served.
  auto value = od_.find((static_cast<uint32_t>(idn) << 8));
  if (meta == desc_.idns.end() || value == od_.end()) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrNoIdn);
  const SoeParameter& m = meta->second;
  if (opcode == 1) {
    std::vector<uint8_t> out;
    // Elements are joined in ascending bit order without separators. Shifting 0x80 as a byte gives
    // 0 and ends the loop; bit 0x80 itself lands in the default branch, which discards what was
    // gathered.
    for (uint8_t bit = 0x01; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
      if (!(elements & bit)) continue;
      switch (bit) {
        case 0x01: {  // data status: the procedure command's acknowledgement, 0 for other parameters
          auto proc = procedures_.find(idn);
          uint16_t status = isProcedure(idn) && proc != procedures_.end() ? proc->second.status : 0;
          out.push_back(static_cast<uint8_t>(status));
          out.push_back(static_cast<uint8_t>(status >> 8));
          break;
        }
        case 0x02: text(out, m.name); break;
        case 0x04: {
          uint8_t a[4];
          ecat::wr32(a, m.attribute);
          out.insert(out.end(), a, a + 4);
          break;
        }
        case 0x08: text(out, m.unit); break;
        case 0x10:
        case 0x20: {
          int64_t lim = bit == 0x10 ? m.min : m.max;
          for (size_t i = 0; i < value->second.value.size(); ++i) out.push_back(static_cast<uint8_t>(lim >> (8 * i)));
          break;
        }
        case 0x40: out.insert(out.end(), value->second.value.begin(), value->second.value.end()); break;
        default: return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrNoElement);
      }
    }
    // The four header bytes share the mailbox with the data, and an answer is not split into
    // fragments here.
    if (out.size() + 4 > mbxCapacity()) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrTooLarge);
    return soeAnswer(counter, rsp, drive, elements, idn, out, 0);
  }
  if (elements != 0x40) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrReadOnly);
  if (!m.writable) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrReadOnly);
  std::vector<uint8_t> data(p.begin() + 4, p.end());
  if (data.size() != value->second.value.size()) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrLength);
  int64_t v = asInt(data);
  if (v < m.min) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrTooSmall);
  if (v > m.max) return soeAnswer(counter, rsp, drive, elements, idn, {}, kErrTooLarge);
  value->second.value = data;
  if (isProcedure(idn)) procedureWritten(idn, v);
  soeAnswer(counter, rsp, drive, elements, idn, {}, 0);
}

}  // namespace ecat_segment
