#pragma once

// A counter of a message statistics as its node answers it: the address
// below the statistics' base, for example "frontend-out/read".

#include <cstdint>
#include <string>

#include "stats_provider.h"

namespace comm::datalayer::test {

inline uint64_t countAt(const StatsProvider& stats, const std::string& base, const std::string& below) {
  uint64_t count = UINT64_MAX;
  // A read changes no counter.
  const_cast<StatsProvider&>(stats).onRead(base + "/" + below, nullptr, [&count](DlResult result, const Variant* value) {
    if (static_cast<int32_t>(result) < 0 || value == nullptr) return;
    count = value->getType() == VariantType::UINT64 ? value->getUint64() : value->getUint32();
  });
  return count;
}

inline uint64_t brokerCount(const StatsProvider& stats, const std::string& below) {
  return countAt(stats, "datalayer/statistics/broker", below);
}

}  // namespace comm::datalayer::test
