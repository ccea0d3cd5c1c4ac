#include "motion/collision_avoidance/provider_mgr.h"

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"

namespace motion::collision_avoidance {

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
}

bool ProviderMgr::init(const std::string& rootPath) {
  m_rootPath = rootPath;
  return true;
}

void ProviderMgr::addNode(const std::string& address, comm::datalayer::IProviderNode* node) {
  m_nodes.emplace_back(address, node);
}

bool ProviderMgr::run() {
  for (const auto& [address, node] : m_nodes) {
    if (node == nullptr) {
      CA_TRACE_ERR("Nullptr for node with address %s", address.c_str());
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
  for (const auto& [address, node] : m_nodes) {
    const comm::datalayer::DlResult r = m_provider->registerNode(address, node);
    if (r.isFailed()) {
      CA_TRACE_ERR("Failed to register the node address %s with error %s", address.c_str(), r.toString());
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
