#pragma once

// A node handler made of a record of C functions. Requests go to the C
// functions with an answer function and an opaque request id; pending
// requests are kept process-wide until the C side answers or the node's
// time-out has passed.

#include <cstdint>
#include <string>

#include "comm/datalayer/c/datalayer_provider_c.h"
#include "comm/datalayer/iprovider_node.h"

namespace comm::datalayer {

class CProviderNode : public ISubscriptionNode {
 public:
  explicit CProviderNode(const DLR_PROVIDER_NODE_CALLBACKS& callbacks);
  // Pending requests of this node are dropped unanswered.
  ~CProviderNode() override;
  CProviderNode(const CProviderNode&) = delete;
  CProviderNode& operator=(const CProviderNode&) = delete;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  DlResult onSubscription(ISubscription* subscription, const std::string& address) override;
  DlResult onUnsubscription(ISubscription* subscription, const std::string& address) override;

  bool isSubscriptionNode() const {
    return m_callbacks.onSubscription != nullptr && m_callbacks.onUnsubscription != nullptr;
  }
  // The time-out the provider applies to this node's requests; pending
  // entries are kept at least this long.
  void setTimeoutMs(uint32_t timeoutMs);

  // The answer function handed to C.
  static void responseCallbackFunction(DLR_PROVIDER_NODE_CALLBACKDATA callbackData, DLR_RESULT status,
                                       const DLR_VARIANT data);
  // Drops pending entries whose node time-out has passed; the provider has
  // answered them with DL_TIMEOUT already.
  static void garbageCollection();
  // Number of pending entries (tests).
  static size_t pendingCount();

 private:
  uint32_t pend(const ResponseCallback& callback);

  DLR_PROVIDER_NODE_CALLBACKS m_callbacks;
};

}  // namespace comm::datalayer
