/*
 * Prints selected variables of a memory area into the kernel trace and can stop tracing when one
 * of them becomes non-zero. channelsInside first drops the channels that reach past the area,
 * because writeChannels reads the bytes without a check of its own. Label, names and values then
 * go out as separate pieces through writeTracePiece.
 */
#include "rt_debug.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace comm::datalayer {

std::vector<TDebugValue> channelsInside(std::vector<TDebugValue> channels, uint64_t memorySize) {
  // Saturates instead of wrapping. With 4 bytes there are 32 bits: offset 24 with size 8 ends at
  // 32 and stays, size 16 ends at 40 and goes.
  const uint64_t memoryBits = memorySize > UINT64_MAX / 8 ? UINT64_MAX : memorySize * 8;
  channels.erase(std::remove_if(channels.begin(), channels.end(),
                                [memoryBits](const TDebugValue& c) {
                                  // A channel of no bits reads nothing.
                                  return c.bitsize != 0 && uint64_t{c.bitoffset} + c.bitsize > memoryBits;
                                }),
                 channels.end());
  return channels;
}

void writeTracePiece(int fd, const char* text, size_t length) {
  if (fd < 0) return;
  // One write per piece: each becomes one entry of the kernel trace. A
  // failed write is ignored, debugging never changes an access.
  const ssize_t written = ::write(fd, text, length);
  (void)written;
}

void RTDebug::writeChannels(const uint8_t* data, const std::vector<TDebugValue>& channels, const char* label) {
  const int marker = m_traceMarker.load(std::memory_order_acquire);
  if (marker >= 0 && label != nullptr) writeTracePiece(marker, label, std::strlen(label));
  for (const auto& channel : channels) {
    if (marker >= 0) writeTracePiece(marker, channel.name.data(), channel.name.size());
    uint64_t value = 0;
    const uint32_t first = channel.bitoffset / 8;
    if (channel.bitsize == 1) {
      value = (data[first] >> (channel.bitoffset % 8)) & 1U;
    } else if (channel.bitsize > 1) {
      const uint32_t last = (channel.bitoffset + channel.bitsize - 1) / 8;
      // Goes from the last byte down, so the lowest address is least significant: bytes 0x34, 0x12
      // give 0x1234, or 0x234 with a 12-bit mask.
      for (uint32_t i = last + 1; i-- > first;) value = (value << 8) | data[i];
      value &= (uint64_t{1} << channel.bitsize) - 1;
    }
    if (marker >= 0) {
      char digits[24];
      size_t n = sizeof(digits);
      uint64_t rest = value;
      // Fills from the end; do-while makes zero print as "0".
      do {
        digits[--n] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      writeTracePiece(marker, digits + n, sizeof(digits) - n);
    }
    const int on = m_tracingOn.load(std::memory_order_acquire);
    // Works without a marker too. "triggered" goes first, since no entry is recorded after tracing
    // stops.
    if (channel.isTrigger && value != 0 && on >= 0) {
      if (marker >= 0) writeTracePiece(marker, "triggered", 9);
      writeTracePiece(on, "0", 1);
    }
  }
}

}  // namespace comm::datalayer
