/*
 * Gives node handlers their default answers and the lookups that lead from a request to an
 * oscilloscope instance. An operation that a handler doesn't override is answered with an error,
 * so the requester still gets a reply. The lookups go from the provider manager to the instance
 * manager, the instance and its configuration, and a failure at one step comes back as a null
 * pointer.
 */
#include "provider/nodes/node_base.h"

#include "comm/osci/osci_node_tree.h"
#include "comm/osci/provider_mgr.h"

namespace comm::osci {

namespace dl = comm::datalayer;

void NodeBase::notImplemented(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, DIAG_MAIN_REQUEST, DIAG_NOT_IMPLEMENTED,
                                      "not implemented");
}

void NodeBase::onCreate(const std::string&, const dl::Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onRemove(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onBrowse(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }
void NodeBase::onRead(const std::string&, const dl::Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onWrite(const std::string&, const dl::Variant*, const ResponseCallback& callback) {
  notImplemented(callback);
}
void NodeBase::onMetadata(const std::string&, const ResponseCallback& callback) { notImplemented(callback); }

// Cuts the instance name out of a node address, so that all instances share one type. With "a/b"
// as instancesAddr and "c" as instance, "a/b/c/d" becomes "types/a/b/d". The result is always true
// and the callback is not used.
bool NodeBase::createTypeString(const std::string& address, const std::string& instance, std::string& type,
                                const ResponseCallback&) {
  type = address;
  if (!instance.empty()) {
    const std::string key = NodeTree.instancesAddr + "/" + instance;
    const size_t prefixLength = NodeTree.instancesAddr.size() + 1;
    for (size_t at = type.find(key); at != std::string::npos; at = type.find(key)) {
      const size_t from = at + prefixLength;
      // The slash after the name is erased too, unless the name ends the address: "a/b/c" leaves
      // "a/b/", whose last slash is removed below. Each pass erases at least one character, so the
      // loop ends.
      const size_t count = std::min(instance.size() + 1, type.size() - from);
      type.erase(from, count);
    }
  }
  type = "types/" + type;
  if (type.back() == '/') type.pop_back();
  return true;
}

void NodeScopesBase::onMetadata(const std::string&, const ResponseCallback& callback) { callback(dl::DL_OK, nullptr); }

std::shared_ptr<IOsciInstancesMng> NodeScopesBase::getOsciInstMngIf() {
  if (m_providerMgr == nullptr) return nullptr;
  return m_providerMgr->getInstMngIf();
}

std::shared_ptr<IOsciInstance> NodeScopesBase::getOsciInstanceIf(std::string name) {
  auto manager = getOsciInstMngIf();
  if (!manager) return nullptr;
  std::shared_ptr<IOsciInstance> instance;
  if (manager->getInstanceIf(name, instance) != OSCI_OK) return nullptr;
  return instance;
}

std::shared_ptr<IOsciConfig> NodeScopesBase::getOsciInstCfgIf(std::string name) {
  auto instance = getOsciInstanceIf(std::move(name));
  if (!instance) return nullptr;
  std::shared_ptr<IOsciConfig> cfg;
  if (instance->getInstCfgIf(cfg) != OSCI_OK) return nullptr;
  return cfg;
}

int32_t NodeScopesBase::onMetadataBase(const std::string& address, const ResponseCallback& callback,
                                       const MetaDataInfo& info) {
  std::string name;
  ProviderHelper::getScopeNameFromAddress(address, name);
  std::string type;
  createTypeString(address, name, type, callback);
  ProviderHelper::createMetaData(type, info, callback, "");
  return 0;
}

// Does nothing when the instance or its entity is absent, so a caller can pass the result of
// getOsciInstanceIf untested.
void NodeScopesBase::setEntity(const std::shared_ptr<IOsciInstance>& instance, const std::string& address) {
  std::shared_ptr<IOsciEntityInfo> entity;
  if (instance && instance->getEntityInfoIf(entity) == OSCI_OK && entity) entity->setEntityInfo(address);
}

}  // namespace comm::osci
