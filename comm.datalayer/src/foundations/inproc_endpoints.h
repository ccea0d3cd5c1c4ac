#pragma once
// The broker's in-process endpoints, the default control ports of the
// connections a factory creates and the file names of the broker's IPC
// endpoints (the same numbers).

#include <cstdint>

namespace comm::datalayer::endpoints {

constexpr uint32_t kClientPort = 2069;
constexpr uint32_t kProviderPort = 2070;
constexpr const char* kInprocFrontend = "inproc:///tmp/datalayer/frontend";
constexpr const char* kInprocBackend = "inproc:///tmp/datalayer/backend";

}  // namespace comm::datalayer::endpoints
