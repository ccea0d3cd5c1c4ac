#include "remote_provider_node.h"

#include <memory>
#include <utility>

#include "configuration_helper.h"
#include "forward_manager.h"

namespace comm::datalayer::remote {

RemoteProviderNode::RemoteProviderNode(std::string basePath, ForwardManager* manager) {
  manager->setBasePath(basePath);
  m_basePath = std::move(basePath);
  m_manager = manager;
}

void RemoteProviderNode::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address == m_basePath) return m_manager->addForward(data, callback);
  m_manager->onCreate(address, data, callback);
}

void RemoteProviderNode::onRemove(const std::string& address, const ResponseCallback& callback) {
  if (!ConfigurationHelper::getForwardAddress(m_basePath, address).empty()) {
    return m_manager->onRemove(address, callback);
  }
  callback(m_manager->removeForward(ConfigurationHelper::getForwardName(m_basePath, address)), nullptr);
}

void RemoteProviderNode::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (address != m_basePath) return m_manager->onBrowse(address, callback);
  const std::unique_ptr<std::vector<std::string>> names(m_manager->getForwardNames());
  Variant value;
  value.setValue(*names);
  callback(DL_OK, &value);
}

void RemoteProviderNode::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!ConfigurationHelper::getForwardAddress(m_basePath, address).empty()) {
    return m_manager->onRead(address, data, callback);
  }
  m_manager->getForward(ConfigurationHelper::getForwardName(m_basePath, address), true, callback);
}

void RemoteProviderNode::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!ConfigurationHelper::getForwardAddress(m_basePath, address).empty()) {
    return m_manager->onWrite(address, data, callback);
  }
  m_manager->changeForward(ConfigurationHelper::getForwardName(m_basePath, address), data, callback);
}

void RemoteProviderNode::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (!ConfigurationHelper::getForwardAddress(m_basePath, address).empty()) {
    return m_manager->onMetadata(address, callback);
  }
  callback(DL_INVALID_ADDRESS, nullptr);
}

DlResult RemoteProviderNode::onSubscription(ISubscription* subscription, const std::string& address) {
  return m_manager->onSubscription(subscription, address);
}

DlResult RemoteProviderNode::onUnsubscription(ISubscription* subscription, const std::string& address) {
  return m_manager->onUnsubscription(subscription, address);
}

}  // namespace comm::datalayer::remote
