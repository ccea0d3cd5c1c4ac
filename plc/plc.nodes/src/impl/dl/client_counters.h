#pragma once
// The counters of the PLC programs' data-layer client, read without the
// client library's headers.

#include <cstdint>

namespace plc::cmp::datalayer {

struct ClientCounters {
  int32_t started = 0;
  int32_t startedThread = 0;
  int32_t startedDatalayer = 0;
  int32_t restarted = 0;
};

ClientCounters readClientCounters();

}  // namespace plc::cmp::datalayer
