#pragma once
// The counters and the start of the PLC programs' data-layer client,
// reached without the client library's headers.

#include <cstdint>

namespace plc::cmp::datalayer {

struct ClientCounters {
  int32_t started = 0;
  int32_t startedThread = 0;
  int32_t startedDatalayer = 0;
  int32_t restarted = 0;
};

[[gnu::visibility("hidden")]] ClientCounters readClientCounters();
// Makes the client manager's in-process client (on a factory's arrival).
void initClientManager();

}  // namespace plc::cmp::datalayer
