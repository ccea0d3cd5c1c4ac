#pragma once
// The tests' view into the provider manager: its collected nodes, provider
// and root path, and shorter waits for the broker's node list.
#include <cstdint>
#include <string>
#include <vector>

#include "impl/provider/provider_mgr.h"

namespace motion::sync::provider {

struct ProviderMgrAccess {
  static const std::vector<ProviderMgr::NodeEntry>& nodes(const ProviderMgr& m) { return m.m_nodes; }
  static comm::datalayer::IProvider* provider(const ProviderMgr& m) { return m.m_provider; }
  static const std::string& rootPath(const ProviderMgr& m) { return m.m_rootPath; }
  static void setWaitTimes(ProviderMgr& m, std::uint32_t timeoutMs, std::uint32_t intervalMs) {
    m.m_waitTimeoutMs.store(timeoutMs, std::memory_order_relaxed);
    m.m_waitIntervalMs.store(intervalMs == 0 ? 1 : intervalMs, std::memory_order_relaxed);
  }
};

}  // namespace motion::sync::provider
