/*
 * Supplies the bit copying and the memory map loading that the realtime readers build on.
 * getMemoryMap fetches the map, retries while it is not yet valid, verifies it, stores its
 * revision in the record and then calls back so the caller can look up its variables. copyBits
 * later moves those variables from arbitrary bit positions, trusting the offsets it is given, so
 * they must be range-checked first.
 */
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>

#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/fieldbus_master.h"
#include "memory_map_generated.h"

namespace comm::axisprofile {

namespace {
// Splits the time as timespec requires: 1500 ms is 1 s and 500000000 ns. When a signal interrupts
// the sleep, nanosleep stores the remaining time in wait, so the loop sleeps only for the rest.
void sleepMs(uint32_t ms) {
  timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// n (1..8) bits of src starting at bit `offset`, in the low bits.
inline uint8_t takeBits(const uint8_t* src, uint32_t offset, uint32_t n) {
  const uint32_t byte = offset / 8;
  const uint32_t shift = offset % 8;
  // For offset 6 and n 4, bits 6 and 7 of the first byte land in positions 0 and 1, and the next
  // byte is shifted left by 2 to supply positions 2 and 3.
  uint32_t bits = static_cast<uint32_t>(src[byte]) >> shift;
  if (shift + n > 8) bits |= static_cast<uint32_t>(src[byte + 1]) << (8 - shift);  // only when the field runs on
  return static_cast<uint8_t>(bits & ((1u << n) - 1u));
}
}  // namespace

// Copies bitCount bits, counted from the least significant bit of each byte, and preserves
// neighbouring destination bits. The ranges must not overlap, since memcpy is used.
void DatalayerHelper::copyBits(uint8_t* dst, uint32_t dstBitOffset, const uint8_t* src, uint32_t srcBitOffset,
                               uint32_t bitCount) {
  if (bitCount == 0 || dst == nullptr || src == nullptr) return;
  uint32_t remaining = bitCount;
  uint32_t srcBit = srcBitOffset;
  uint32_t dstByte = dstBitOffset / 8;
  const uint32_t shift = dstBitOffset % 8;
  if (shift != 0) {
    // Fills up the first partial byte so that the destination is byte-aligned from here on. Offset
    // 5 with 10 bits writes 3 bits under mask 0xE0 and leaves 7.
    const uint32_t n = std::min(8 - shift, remaining);
    const uint8_t mask = static_cast<uint8_t>(((1u << n) - 1u) << shift);
    dst[dstByte] = static_cast<uint8_t>((dst[dstByte] & ~mask) | ((takeBits(src, srcBit, n) << shift) & mask));
    srcBit += n;
    remaining -= n;
    ++dstByte;
  }
  if (srcBit % 8 == 0) {
    // Byte-aligned source: whole bytes move at once.
    const uint32_t whole = remaining / 8;
    if (whole > 0) {
      std::memcpy(dst + dstByte, src + srcBit / 8, whole);
      dstByte += whole;
      srcBit += whole * 8;
      remaining -= whole * 8;
    }
  }
  // Handles an unaligned source byte by byte, or just the last 1 to 7 bits after the block copy.
  while (remaining > 0) {
    const uint32_t m = std::min<uint32_t>(8, remaining);
    const uint8_t bits = takeBits(src, srcBit, m);
    if (m == 8) {
      dst[dstByte] = bits;
    } else {
      const uint8_t mask = static_cast<uint8_t>((1u << m) - 1u);
      dst[dstByte] = static_cast<uint8_t>((dst[dstByte] & ~mask) | bits);
    }
    srcBit += m;
    remaining -= m;
    ++dstByte;
  }
}

AxisProfileResult DatalayerHelper::getMemoryMap(RtMemInfoBase& record, const MemoryMapCallback& callback,
                                                const std::atomic<bool>& abort, uint32_t waitMs) {
  const auto start = std::chrono::system_clock::now();
  if (!record.memory) {
    APR_DIAGNOSIS(0x090F0001, 0x0C580704, nullptr, "Not able to read memory-map of memory: %s, error: %s",
                  record.address.c_str(), "DL_RT_NOTOPEN");
    return APR_RT_MEMMAP;
  }
  comm::datalayer::Variant map;
  comm::datalayer::DlResult rc = record.memory->getMemoryMap(map);
  while (!(rc == comm::datalayer::DlResult(DL_OK))) {
    if (abort.load()) {
      APR_DIAGNOSIS(0x090E0201, 0x0C580500, nullptr, "Getting memory is aborted by UI or datalayer!");
      return APR_ABORTED;
    }
    // Only this code is retried, with no limit on attempts; abort is the way out while it
    // persists. A waitMs of 0 retries without pausing.
    if (rc == comm::datalayer::DlResult(DL_RT_INVALIDMEMORYMAP)) {
      if (waitMs != 0) sleepMs(waitMs);
      rc = record.memory->getMemoryMap(map);
      continue;
    }
    APR_DIAGNOSIS(0x090F0001, 0x0C580704, nullptr, "Not able to read memory-map of memory: %s, error: %s",
                  record.address.c_str(), rc.toString());
    return APR_RT_MEMMAP;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start);
  APR_TRACE_MSG("Received memory maps of datalayer RT, url: %s! Elapsed time: %lld ms", record.address.c_str(),
                static_cast<long long>(elapsed.count() / 1000000));
  const auto* data = static_cast<const uint8_t*>(map.getData());
  bool valid = map.getType() == comm::datalayer::VariantType::FLATBUFFERS && data != nullptr && map.getSize() > 0;
  if (valid) {
    // The map is verified before any field is read, because the accessors follow offsets stored in
    // the buffer.
    flatbuffers::Verifier verifier(data, map.getSize(), 64, 1000000, true);
    valid = comm::datalayer::VerifyMemoryMapBuffer(verifier);
  }
  if (!valid) {
    APR_DIAGNOSIS(0x090F0001, 0x0C580200, nullptr, "Validation of memory-map failed for memory: %s, error: %s",
                  record.address.c_str(), "DL_TYPE_MISMATCH");
    return APR_RT_MEMMAP;
  }
  const auto* memoryMap = comm::datalayer::GetMemoryMap(data);
  // Set before the callback so that record is complete when it runs. The map is backed by a local
  // variant, so the callback must copy what it needs and keep no pointers into it.
  record.revision = memoryMap->revision();
  return callback ? callback(&record, memoryMap) : APR_OK;
}

}  // namespace comm::axisprofile
