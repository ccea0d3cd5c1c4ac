#include "motion/collision_avoidance/provider_mgr.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/collision_avoidance/nodes.h"

namespace motion::collision_avoidance {

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
}

bool ProviderMgr::init(const std::string& rootPath) {
  m_rootPath = rootPath;
  if (m_owned.empty()) {
    auto avoidance = std::make_unique<NodeCollisionAvoidance>();
    auto guardState = std::make_unique<NodeCollisionGuardState>();
    addNode(NODE_COLLISION_AVOIDANCE, avoidance.get(), avoidance->getBfbsPath());
    addNode(NODE_COLLISION_GUARD_STATE, guardState.get(), guardState->getBfbsPath());
    m_owned.push_back(std::move(avoidance));
    m_owned.push_back(std::move(guardState));
  }
  return true;
}

void ProviderMgr::addNode(const std::string& address, comm::datalayer::IProviderNode* node, const std::string& bfbs) {
  m_nodes.push_back({address, node, bfbs});
}

bool ProviderMgr::registerTypes(const std::string& bfbsFile, const std::string& address) {
  std::string typeAddress = address;
  for (auto at = typeAddress.find("/*"); at != std::string::npos; at = typeAddress.find("/*")) {
    typeAddress.erase(at, 2);
  }
  typeAddress = "types/" + typeAddress;
  std::string path;
  if (bfbsFile.size() > 1 && bfbsFile[0] == '/') {
    path = bfbsFile;
  } else if (m_rootPath.empty()) {
    const std::string relative = "bfbs/motion/collision_avoidance/" + bfbsFile;
    char resolved[PATH_MAX];
    if (::realpath(relative.c_str(), resolved) == nullptr) {
      CA_TRACE_ERR("The path '%s' cannot be resolved to an absolute path. errno: %s", bfbsFile.c_str(),
                   std::strerror(errno));
      return false;
    }
    path = resolved;
  } else {
    path = m_rootPath + "/bfbs/" + bfbsFile;
  }
  CA_TRACE_MSG("path to bfbs file: %s", path.c_str());
  if (m_provider->registerType(typeAddress, path).isFailed()) {
    CA_TRACE_ERR("Could not register type for file %s!", path.c_str());
    return false;
  }
  return true;
}

bool ProviderMgr::run() {
  for (const auto& e : m_nodes) {
    if (e.node == nullptr) {
      CA_TRACE_ERR("Nullptr for node with address %s", e.address.c_str());
      return false;
    }
  }
  comm::datalayer::IDataLayerFactory* factory = ExtDepMgr::getInstance().getDatalayerFactory();
  if (factory == nullptr) return true;
  delete m_provider;
  m_provider = factory->createProvider(PROVIDER_CONNECTION);
  if (m_provider == nullptr) {
    CA_TRACE_ERR("DlFactory does not provide a provider");
    return false;
  }
  for (const auto& e : m_nodes) {
    const comm::datalayer::DlResult r = m_provider->registerNode(e.address, e.node);
    if (r.isFailed()) {
      CA_TRACE_ERR("Failed to register the node address %s with error %s", e.address.c_str(), r.toString());
      return false;
    }
    if (!e.bfbs.empty() && !registerTypes(e.bfbs, e.address)) {
      CA_TRACE_ERR("Can't register type of node %s (%s)", e.address.c_str(), e.bfbs.c_str());
      return false;
    }
  }
  m_provider->start();
  return true;
}

bool ProviderMgr::stop() {
  if (ExtDepMgr::getInstance().getDatalayerFactory() != nullptr && m_provider != nullptr) {
    delete m_provider;  // its deletion ends its registrations
  }
  m_provider = nullptr;
  return true;
}

}  // namespace motion::collision_avoidance
