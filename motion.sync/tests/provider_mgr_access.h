#pragma once
// The tests' view into the provider manager: its collected nodes, provider
// and root path.
#include <cstdint>
#include <string>
#include <vector>

#include "impl/provider/provider_mgr.h"

namespace motion::sync::provider {

struct ProviderMgrAccess {
  static const std::vector<ProviderMgr::NodeEntry>& nodes(const ProviderMgr& m) { return m.m_nodes; }
  static comm::datalayer::IProvider* provider(const ProviderMgr& m) { return m.m_provider; }
  static const std::string& rootPath(const ProviderMgr& m) { return m.m_rootPath; }
};

}  // namespace motion::sync::provider
