#pragma once

// The endpoints of a broker, as DatalayerSystem::getBrokerBindNode names
// them.

#include <cstdint>

namespace comm::datalayer {

enum class BindNode : uint32_t {
  TCP_FRONTEND = 0,
  TCP_BACKEND = 1,
  IPC_FRONTEND = 2,
  IPC_BACKEND = 3,
  INPROC_FRONTEND = 4,
  INPROC_BACKEND = 5,
  BASE_PATH = 6,
  INTERNAL = 7,
};

}  // namespace comm::datalayer
