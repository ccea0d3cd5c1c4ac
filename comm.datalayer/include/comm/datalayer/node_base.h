#pragma once

// Bases of the library's own node handlers: NodeBase refuses every request
// with DL_UNSUPPORTED; ProviderNodeBase is registered at one address of one
// provider for as long as it lives.

#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"

namespace comm::datalayer {

class NodeBase : public IProviderNode {
 public:
  ~NodeBase() override = default;
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class ProviderNodeBase : public NodeBase {
 public:
  // Registers this handler for the address (provider may be null: nothing).
  ProviderNodeBase(IProvider* provider, const std::string& address);
  ~ProviderNodeBase() override;
  ProviderNodeBase(const ProviderNodeBase&) = delete;
  ProviderNodeBase& operator=(const ProviderNodeBase&) = delete;

 protected:
  IProvider* m_provider;
  std::string m_address;
};

}  // namespace comm::datalayer
