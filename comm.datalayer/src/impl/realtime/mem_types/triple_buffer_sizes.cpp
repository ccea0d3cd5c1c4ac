/*
 * Computes slot and area sizes with overflow checks; a failed call leaves its output parameter as
 * it was.
 */
#include "triple_buffer.h"

#include <cstdint>

namespace comm::datalayer::triple_buffer {

bool slotSize(uint64_t sizeBytes, uint64_t& slot) {
  if (sizeBytes > UINT64_MAX - 75) return false;
  // 75 is the 12 header bytes plus 63: 52 bytes give 64, 53 give 128.
  slot = (sizeBytes + 75) & ~uint64_t{63};
  return true;
}

bool areaSize(uint64_t sizeBytes, uint64_t& area) {
  uint64_t slot = 0;
  if (!slotSize(sizeBytes, slot) || slot > (UINT64_MAX - kAreaHeaderBytes) / 4) return false;
  area = 4 * slot + kAreaHeaderBytes;
  return true;
}

}  // namespace comm::datalayer::triple_buffer
