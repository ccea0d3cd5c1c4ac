#pragma once

#include <cstdint>

namespace comm::datalayer {

// Waits of a client. The defaults are those of a product client; tests
// shorten them.
struct ClientOptions {
  uint32_t idlePingMs = 30000;       // silence before the broker is pinged
  uint32_t responseMs = 3000;        // age at which an open request expires
  uint32_t reconnectMs = 1000;       // pause before a new connection attempt
  uint32_t readyWaitMs = 5000;       // longest wait of the constructor for the first connection result
  uint32_t disconnectPauseMs = 100;  // pause after closing the monitor socket
  // Requests that wait for the broker to take them; past it a request is
  // answered DL_RESOURCE_UNAVAILABLE at once.
  uint32_t outgoingBound = 100000;
};

}  // namespace comm::datalayer
