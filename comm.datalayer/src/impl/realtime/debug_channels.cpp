#include "rt_debug.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace comm::datalayer {

std::vector<TDebugValue> channelsInside(std::vector<TDebugValue> channels, uint64_t memorySize) {
  const uint64_t memoryBits = memorySize > UINT64_MAX / 8 ? UINT64_MAX : memorySize * 8;
  channels.erase(std::remove_if(channels.begin(), channels.end(),
                                [memoryBits](const TDebugValue& c) {
                                  // A channel of no bits reads nothing.
                                  return c.bitsize != 0 && uint64_t{c.bitoffset} + c.bitsize > memoryBits;
                                }),
                 channels.end());
  return channels;
}

}  // namespace comm::datalayer
