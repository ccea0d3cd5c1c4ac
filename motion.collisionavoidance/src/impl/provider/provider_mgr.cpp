#include "motion/collision_avoidance/provider_mgr.h"

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"

namespace motion::collision_avoidance {

bool ProviderMgr::init(const std::string& rootPath) {
  m_rootPath = rootPath;
  return true;
}

bool ProviderMgr::run() {
  if (ExtDepMgr::getInstance().getDatalayerFactory() == nullptr) return true;
  // The two method nodes are not served by this build; refusing keeps a
  // client from waiting on nodes that never answer.
  CA_TRACE_ERR("DlFactory does not provide a provider");
  return false;
}

bool ProviderMgr::stop() { return true; }

}  // namespace motion::collision_avoidance
