/*
 * Answers node requests with DL_UNSUPPORTED by default and ties a node's registration to its
 * lifetime. The default handlers call the callback before they return, without a value, so a
 * requester gets a reply even where a node implements nothing.
 */
#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

void NodeBase::onCreate(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void NodeBase::onRemove(const std::string&, const ResponseCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }

void NodeBase::onBrowse(const std::string&, const ResponseCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }

void NodeBase::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void NodeBase::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

void NodeBase::onMetadata(const std::string&, const ResponseCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }

ProviderNodeBase::ProviderNodeBase(IProvider* provider, const std::string& address)
    : m_provider(provider), m_address(address) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_address, this);
  }
}

// Uses the same address as the registration. The provider must outlive the node, since its pointer
// is used here; a null provider skips both steps.
ProviderNodeBase::~ProviderNodeBase() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_address);
  }
}

}  // namespace comm::datalayer
