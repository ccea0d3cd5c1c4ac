#pragma once
// The node list and the wait for the broker's node list, which the tests
// read and shorten; the product keeps its defaults.

#include <cstdint>
#include <vector>

#include "comm/axisprofile/provider_mgr.h"

namespace comm::axisprofile::provider {

struct ProviderMgrTestAccess {
  static const std::vector<NodeEntry>& nodes(const ProviderMgr& m) { return m.m_nodes; }
  static void setNodeWait(ProviderMgr& m, uint32_t rounds, uint32_t pauseMs) {
    m.m_waitRounds = rounds;
    m.m_waitPauseMs = pauseMs;
  }
};

}  // namespace comm::axisprofile::provider
