// CoE SDO server of a simulated slave: expedited, normal and segmented
// transfers in both directions, complete access, abort codes.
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
// sdoRead and sdoWrite return one of these codes on refusal and 0 on success, so no abort code may
// be 0. sdoAbort sends the code to the master.
constexpr uint32_t kAbortToggle = 0x05030000;
constexpr uint32_t kAbortCommand = 0x05040001;
constexpr uint32_t kAbortReadOnly = 0x06010002;
constexpr uint32_t kAbortNoObject = 0x06020000;
constexpr uint32_t kAbortLength = 0x06070010;
constexpr uint32_t kAbortTooLong = 0x06070012;
constexpr uint32_t kAbortNoSub = 0x06090011;

// Orders the dictionary by index first and subindex second: 0x6041 with subindex 2 gives 0x604102.
// The range walks over one object rely on this order, because all its entries lie side by side
// from key(index, 0) on.
uint32_t key(uint16_t index, uint8_t sub) { return (static_cast<uint32_t>(index) << 8) | sub; }

// Builds the fixed 10 bytes that begin an initiate or abort answer: service word, command, index,
// subindex, and four zeroed bytes at offset 6. Callers fill those four with expedited data, the
// total size or an abort code.
std::vector<uint8_t> sdoHeader(uint8_t cmd, uint16_t index, uint8_t sub) {
  std::vector<uint8_t> p(10, 0);
  wr16(p.data(), 3u << 12);  // SDO response
  p[2] = cmd;
  wr16(p.data() + 3, index);
  p[5] = sub;
  return p;
}
}  // namespace

// Ends any running transfer before it answers, so later segments are refused until a new initiate
// arrives. Index and subindex come in by value, which lets callers pass the fields of sdo_
// although it is reset here.
void Slave::sdoAbort(uint8_t counter, uint16_t index, uint8_t sub, uint32_t code) {
  sdo_ = SdoTransfer{};
  auto p = sdoHeader(0x80, index, sub);
  wr32(p.data() + 6, code);
  queueMailbox(3, counter, p);
}

// Leaves the value in out and returns 0, or returns an abort code with out empty.
uint32_t Slave::sdoRead(uint16_t index, uint8_t sub, bool completeAccess, std::vector<uint8_t>& out) const {
  out.clear();
  if (!completeAccess) {
    auto it = od_.find(key(index, sub));
    // A missing entry has two causes. If the first key at or after subindex 0 still belongs to
    // this index, the object exists and only the subindex is wrong; otherwise the object itself is
    // unknown.
    if (it == od_.end()) return od_.lower_bound(key(index, 0)) != od_.end() &&
                                       (od_.lower_bound(key(index, 0))->first >> 8) == index
                                   ? kAbortNoSub
                                   : kAbortNoObject;
    out = it->second.value;
    return 0;
  }
  // Complete access starts at subindex 0 or 1 and runs to the end of the object; no other start is
  // accepted.
  if (sub > 1) return kAbortNoSub;
  bool any = false;
  // Concatenates the entries in subindex order. With a one-byte subindex 0 and two 16-bit entries,
  // a start at 0 gives 1 + 1 + 2 + 2 = 6 bytes and a start at 1 gives 4.
  for (auto it = od_.lower_bound(key(index, sub)); it != od_.end() && (it->first >> 8) == index; ++it) {
    any = true;
    out.insert(out.end(), it->second.value.begin(), it->second.value.end());
    if ((it->first & 0xFF) == 0) out.push_back(0);  // subindex 0 takes 16 bits in a complete access
  }
  return any ? 0 : kAbortNoObject;
}

uint32_t Slave::sdoWrite(uint16_t index, uint8_t sub, bool completeAccess, const std::vector<uint8_t>& data) {
  // Shared rule for a single entry: a variable-size entry takes any length up to maxSize and is
  // resized to it, while a fixed entry needs exactly its present size.
  auto writeOne = [&](ObjectEntry& e, const uint8_t* p, size_t n) -> uint32_t {
    if (!e.writable) return kAbortReadOnly;
    if (e.variableSize) {
      if (n > e.maxSize) return kAbortTooLong;
      e.value.assign(p, p + n);
      return 0;
    }
    if (n != e.value.size()) return kAbortLength;
    std::memcpy(e.value.data(), p, n);
    return 0;
  };
  if (!completeAccess) {
    auto it = od_.find(key(index, sub));
    if (it == od_.end()) return kAbortNoObject;
    return writeOne(it->second, data.data(), data.size());
  }
  if (sub > 1) return kAbortNoSub;
  // check the whole record first so that nothing is half written
  size_t need = 0;
  bool any = false;
  for (auto it = od_.lower_bound(key(index, sub)); it != od_.end() && (it->first >> 8) == index; ++it) {
    any = true;
    // The data carries no lengths per entry, so the boundaries come from the stored sizes. An
    // entry of variable size would make them ambiguous, so such an object can't be written as a
    // whole.
    if (it->second.variableSize) return kAbortLength;
    // Counts the same layout that sdoRead produces, including the extra byte after subindex 0, so
    // data read by complete access has the length expected here.
    need += it->second.value.size() + ((it->first & 0xFF) == 0 ? 1 : 0);
  }
  if (!any) return kAbortNoObject;
  if (need != data.size()) return kAbortLength;
  size_t pos = 0;
  for (auto it = od_.lower_bound(key(index, sub)); it != od_.end() && (it->first >> 8) == index; ++it) {
    size_t n = it->second.value.size();
    if ((it->first & 0xFF) != 0 && !it->second.writable) return kAbortReadOnly;
    std::memcpy(it->second.value.data(), data.data() + pos, n);
    // The extra byte after subindex 0 is stepped over and not stored.
    pos += n + ((it->first & 0xFF) == 0 ? 1 : 0);
  }
  return 0;
}

// Requests too short for a command byte or with an unknown service get a mailbox error; faults
// inside an SDO request get an SDO abort instead. The top three bits of the command byte select
// the transfer step.
void Slave::handleCoe(const std::vector<uint8_t>& p, uint8_t counter) {
  if (p.size() < 3) return mailboxError(counter, kMbxSizeTooShort);
  uint8_t service = static_cast<uint8_t>(rd16(p.data()) >> 12);
  if (service == 8) return handleSdoInfo(p, counter);
  if (service != 2) return mailboxError(counter, kMbxServiceNotSupported);
  uint8_t cmd = p[2];
  uint8_t ccs = cmd >> 5;
  uint16_t index = p.size() >= 5 ? rd16(p.data() + 3) : 0;
  uint8_t sub = p.size() >= 6 ? p[5] : 0;
  bool ca = (cmd & 0x10) != 0;
  // Both initiate requests need the full 10 bytes, since the code below reads offsets 6 to 9
  // without another check. Segments may be shorter and are bounded in their own case.
  if ((ccs == 1 || ccs == 2) && p.size() < 10) return sdoAbort(counter, index, sub, kAbortCommand);
  switch (ccs) {
    case 1: {  // download initiate
      // A new initiate silently drops a transfer that was still unfinished.
      sdo_ = SdoTransfer{};
      std::vector<uint8_t> data;
      if (cmd & 0x02) {  // expedited
        // Bit 0 says that the size is given, and bits 2 and 3 then count the unused bytes of the
        // four. Command 0x2B has 2 unused, so 2 bytes are taken; without bit 0 all four count as
        // data.
        size_t n = (cmd & 0x01) ? 4u - ((cmd >> 2) & 3u) : 4u;
        data.assign(p.begin() + 6, p.begin() + 6 + n);
      } else {
        uint32_t total = rd32(p.data() + 6);
        // Checked before anything is buffered, so the announced size can't make the server collect
        // more than kMaxObjectSize bytes.
        if (total > kMaxObjectSize) return sdoAbort(counter, index, sub, kAbortTooLong);
        size_t chunk = p.size() - 10;
        // Only the announced bytes are taken; anything behind them in the request is ignored.
        if (chunk >= total) {
          data.assign(p.begin() + 10, p.begin() + 10 + total);
        } else {
          // The first part stays in sdo_ until the segments complete it. With total 20 and a
          // 16-byte request, 6 bytes are kept and 14 are still to come. The object is not looked
          // up yet, so an unknown index or a read-only entry is reported only after the last
          // segment.
          sdo_.active = true;
          sdo_.upload = false;
          sdo_.index = index;
          sdo_.sub = sub;
          sdo_.completeAccess = ca;
          sdo_.total = total;
          sdo_.data.assign(p.begin() + 10, p.end());
          queueMailbox(3, counter, sdoHeader(0x60, index, sub));
          return;
        }
      }
      uint32_t abort = sdoWrite(index, sub, ca, data);
      if (abort) return sdoAbort(counter, index, sub, abort);
      queueMailbox(3, counter, sdoHeader(0x60, index, sub));
      return;
    }
    case 0: {  // download segment
      if (!sdo_.active || sdo_.upload) return sdoAbort(counter, index, sub, kAbortCommand);
      // In a segment this bit is the toggle, while in an initiate request the same bit asks for
      // complete access.
      bool toggle = (cmd & 0x10) != 0;
      if (toggle != sdo_.toggle) return sdoAbort(counter, sdo_.index, sdo_.sub, kAbortToggle);
      // A segment of up to 10 bytes states in bits 1 to 3 how many of its 7 data bytes are unused:
      // command 0x09 has 4 unused, so 3 are taken. In a longer segment everything after the
      // command byte is data.
      size_t n = p.size() <= 10 ? 7u - ((cmd >> 1) & 7u) : p.size() - 3;
      // The stated count may exceed what really arrived, so the actual length limits the copy.
      n = std::min(n, p.size() - 3);
      // Keeps the buffer from growing past the announced total, however many segments follow.
      if (sdo_.data.size() + n > sdo_.total) return sdoAbort(counter, sdo_.index, sdo_.sub, kAbortLength);
      sdo_.data.insert(sdo_.data.end(), p.begin() + 3, p.begin() + 3 + n);
      std::vector<uint8_t> rsp(3, 0);
      wr16(rsp.data(), 3u << 12);
      rsp[2] = static_cast<uint8_t>(0x20 | (toggle ? 0x10 : 0));
      rsp.resize(10, 0);
      if (cmd & 0x01) {  // last segment
        // The transfer is moved out and sdo_ reset before the write, so no transfer stays active
        // whether the write succeeds or fails.
        SdoTransfer t = std::move(sdo_);
        sdo_ = SdoTransfer{};
        if (t.data.size() != t.total) return sdoAbort(counter, t.index, t.sub, kAbortLength);
        uint32_t abort = sdoWrite(t.index, t.sub, t.completeAccess, t.data);
        if (abort) return sdoAbort(counter, t.index, t.sub, abort);
      } else {
        // The next segment must carry the opposite toggle. A segment sent twice therefore
        // mismatches and aborts the transfer instead of adding its data again.
        sdo_.toggle = !sdo_.toggle;
      }
      queueMailbox(3, counter, rsp);
      return;
    }
    case 2: {  // upload initiate
      sdo_ = SdoTransfer{};
      std::vector<uint8_t> data;
      uint32_t abort = sdoRead(index, sub, ca, data);
      if (abort) return sdoAbort(counter, index, sub, abort);
      // An expedited answer holds 1 to 4 bytes and codes the unused ones in two bits: 2 bytes give
      // 0x43 | (2 << 2) = 0x4B. For an empty value the count of 4 would spill into bit 4, so it
      // takes the normal form with size 0.
      if (data.size() <= 4 && !data.empty()) {
        auto rsp = sdoHeader(static_cast<uint8_t>(0x43 | ((4 - data.size()) << 2) | (ca ? 0x10 : 0)), index, sub);
        std::copy(data.begin(), data.end(), rsp.begin() + 6);
        queueMailbox(3, counter, rsp);
        return;
      }
      auto rsp = sdoHeader(static_cast<uint8_t>(0x41 | (ca ? 0x10 : 0)), index, sub);
      wr32(rsp.data() + 6, static_cast<uint32_t>(data.size()));
      // The answer's first 10 bytes are header and total size; the rest of the mailbox takes data.
      // With a capacity of 128, a 300-byte value sends 118 bytes here and then segments of 125 and
      // 57.
      size_t room = mbxCapacity() > 10 ? mbxCapacity() - 10 : 0;
      size_t n = std::min(room, data.size());
      rsp.insert(rsp.end(), data.begin(), data.begin() + n);
      // State is kept only if data remains, so a value that fits leaves no transfer active and a
      // stray segment request is aborted.
      if (n < data.size()) {
        sdo_.active = true;
        sdo_.upload = true;
        sdo_.index = index;
        sdo_.sub = sub;
        sdo_.offset = n;
        sdo_.data = std::move(data);
      }
      queueMailbox(3, counter, rsp);
      return;
    }
    case 3: {  // upload segment
      if (!sdo_.active || !sdo_.upload) return sdoAbort(counter, index, sub, kAbortCommand);
      bool toggle = (cmd & 0x10) != 0;
      if (toggle != sdo_.toggle) return sdoAbort(counter, sdo_.index, sdo_.sub, kAbortToggle);
      sdoUploadSegment(counter, toggle);
      return;
    }
    // An abort gets no answer; it only clears the transfer.
    case 4:  // abort from the master
      sdo_ = SdoTransfer{};
      return;
    default:
      return sdoAbort(counter, index, sub, kAbortCommand);
  }
}

// SDO information: object list, object and entry descriptions.
void Slave::handleSdoInfo(const std::vector<uint8_t>& p, uint8_t counter) {
  // Puts the 6-byte information header before the data. Bytes 4 and 5, the number of fragments
  // left, stay 0 because each answer is complete in one message. One that doesn't fit the mailbox
  // is replaced by an error answer.
  auto answer = [&](uint8_t opcode, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> r(6, 0);
    wr16(r.data(), 8u << 12);
    r[2] = opcode;
    r.insert(r.end(), data.begin(), data.end());
    if (r.size() > mbxCapacity()) {  // this server sends no fragments
      r.assign(6, 0);
      wr16(r.data(), 8u << 12);
      r[2] = 7;
      r.resize(10, 0);
      wr32(r.data() + 6, 0x08000000);
    }
    queueMailbox(3, counter, r);
  };
  auto error = [&](uint32_t code) {
    std::vector<uint8_t> d(4);
    wr32(d.data(), code);
    answer(7, d);
  };
  if (p.size() < 6) return error(kAbortCommand);
  // The top bit of this byte is the flag for incomplete fragments and not part of the opcode.
  uint8_t opcode = p[2] & 0x7F;
  const uint8_t* d = p.data() + 6;
  size_t n = p.size() - 6;
  auto put16 = [](std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
  };
  if (opcode == 1) {  // object list
    if (n < 2) return error(kAbortCommand);
    uint16_t listType = rd16(d);
    std::vector<uint8_t> out;
    put16(out, listType);
    std::vector<uint16_t> indices;
    // The dictionary is sorted by index, so comparing with the last collected index is enough to
    // list each object once.
    for (const auto& e : od_)
      if (indices.empty() || indices.back() != (e.first >> 8)) indices.push_back(static_cast<uint16_t>(e.first >> 8));
    // Type 0 asks for the lengths of the five lists, and only the first, all objects, is counted.
    // Type 1 returns those indices. Types 2 to 5 get an empty list, just the echoed type.
    if (listType == 0) {
      put16(out, static_cast<uint16_t>(indices.size()));
      for (int i = 0; i < 4; ++i) put16(out, 0);
    } else if (listType == 1) {
      for (uint16_t i : indices) put16(out, i);
    } else if (listType > 5) {
      return error(kAbortCommand);
    }
    return answer(2, out);
  }
  if (opcode == 3) {  // object description
    if (n < 2) return error(kAbortCommand);
    uint16_t index = rd16(d);
    auto first = od_.lower_bound(key(index, 0));
    if (first == od_.end() || (first->first >> 8) != index) return error(kAbortNoObject);
    uint8_t maxSub = 0;
    // Keys ascend, so the last entry visited has the highest subindex.
    for (auto it = first; it != od_.end() && (it->first >> 8) == index; ++it) maxSub = static_cast<uint8_t>(it->first & 0xFF);
    std::vector<uint8_t> out;
    put16(out, index);
    put16(out, first->second.dataType);
    out.push_back(maxSub);
    out.push_back(maxSub > 0 ? 9 : 7);  // record or variable
    out.insert(out.end(), first->second.name.begin(), first->second.name.end());
    return answer(4, out);
  }
  if (opcode == 5) {  // entry description
    if (n < 4) return error(kAbortCommand);
    uint16_t index = rd16(d);
    uint8_t sub = d[2];
    auto it = od_.find(key(index, sub));
    if (it == od_.end()) return error(kAbortNoSub);
    std::vector<uint8_t> out;
    put16(out, index);
    out.push_back(sub);
    out.push_back(d[3]);
    put16(out, it->second.dataType);
    put16(out, static_cast<uint16_t>(it->second.value.size() * 8));
    // The low three bits grant reading in PREOP, SAFEOP and OP, and the next three grant writing
    // in the same states.
    put16(out, it->second.writable ? 0x003F : 0x0007);
    out.insert(out.end(), it->second.name.begin(), it->second.name.end());
    return answer(6, out);
  }
  error(kAbortCommand);
}

// Sends the next part of the upload held in sdo_. The caller must have checked that an upload is
// active and that the toggle matches.
void Slave::sdoUploadSegment(uint8_t counter, bool toggle) {
  size_t room = mbxCapacity() > 3 ? mbxCapacity() - 3 : 0;
  size_t left = sdo_.data.size() - sdo_.offset;
  size_t n = std::min(room, left);
  bool last = n == left;
  std::vector<uint8_t> rsp(3, 0);
  wr16(rsp.data(), 3u << 12);
  uint8_t cmd = static_cast<uint8_t>((toggle ? 0x10 : 0) | (last ? 1 : 0));
  // Fewer than 7 data bytes are padded to a 10-byte message below, so the command must say how
  // many are filler: n = 5 sets (7 - 5) << 1 = 4.
  if (n < 7) cmd |= static_cast<uint8_t>((7 - n) << 1);
  rsp[2] = cmd;
  rsp.insert(rsp.end(), sdo_.data.begin() + static_cast<long>(sdo_.offset),
             sdo_.data.begin() + static_cast<long>(sdo_.offset + n));
  if (rsp.size() < 10) rsp.resize(10, 0);
  sdo_.offset += n;
  sdo_.toggle = !sdo_.toggle;
  // Reset only after the data has been copied into the answer, since this frees the buffer.
  if (last) sdo_ = SdoTransfer{};
  queueMailbox(3, counter, rsp);
}

}  // namespace ecat_segment
