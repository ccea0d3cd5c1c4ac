#pragma once

#include <cstdint>
#include <string>

namespace comm::datalayer {

// One debug channel: in the configured list bitoffset and bitsize are 0, in
// a buffer's list they place the channel's variable in the area.
struct TDebugValue {
  std::string address;
  std::string name;
  uint32_t bitoffset = 0;
  uint32_t bitsize = 0;
  bool isTrigger = false;
};

}  // namespace comm::datalayer
