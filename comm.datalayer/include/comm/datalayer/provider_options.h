#pragma once

#include <cstdint>

namespace comm::datalayer {

struct ProviderHolderOptions {
  // Period of the keep-alive and time-out pass over pending requests.
  uint32_t keepAlivePeriodMs = 1500;
  // Time-out of a request to a handler without a time-out of its own.
  uint32_t defaultNodeTimeoutMs = 10000;
};

// Waits of a provider, in ms. The defaults are those of a product provider;
// tests shorten them.
struct ProviderOptions {
  uint32_t ackWaitMs = 5000;         // longest wait of start and stop for the thread's answer
  uint32_t idleMs = 40000;           // silence of the broker that counts as a lost connection
  uint32_t responseMs = 3000;        // wait for the answer to an own request
  uint32_t reconnectMs = 500;        // pause before a new connection attempt
  uint32_t rejectedMs = 10000;       // pause before refused addresses are offered again
  uint32_t disconnectPauseMs = 100;  // pauses while a connection is torn down
  uint32_t endPauseMs = 100;         // pause of the thread after its loop
  // Messages that wait for the broker to take them; past it a registration
  // counts as refused (and is offered again), an answer is given up.
  uint32_t outgoingBound = 100000;
  ProviderHolderOptions holder;      // keep-alive period, node time-out
};

}  // namespace comm::datalayer
