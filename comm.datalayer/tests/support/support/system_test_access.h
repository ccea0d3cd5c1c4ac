#pragma once
// What tests look at inside a data-layer system and the library does not
// offer: its broker, and the folder a system made without a base path
// looks for the host's endpoints in.

#include <string>

#include "comm/datalayer/datalayer_system.h"

namespace comm::datalayer {

struct SystemTestAccess {
  static Broker* broker(const DatalayerSystem& system) { return system.getBroker(); }
  static std::string hostBasePath() { return DatalayerSystem::getHostBasePath(); }
};

}  // namespace comm::datalayer
