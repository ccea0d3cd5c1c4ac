#pragma once

// The node handler of devices/remotes, devices/remotes/* and
// devices/remotes/*/**: the base path and devices/remotes/<name> are the
// forwarding configuration, anything deeper belongs to a remote.

#include <string>

#include "comm/datalayer/iprovider_node.h"

namespace comm::datalayer::remote {

class ForwardManager;

class RemoteProviderNode : public ISubscriptionNode {
 public:
  // Gives the base path to the manager first.
  RemoteProviderNode(std::string basePath, ForwardManager* manager);
  ~RemoteProviderNode() override = default;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult onSubscription(ISubscription* subscription, const std::string& address) override;
  DlResult onUnsubscription(ISubscription* subscription, const std::string& address) override;

 private:
  std::string m_basePath;
  ForwardManager* m_manager;
};

}  // namespace comm::datalayer::remote
