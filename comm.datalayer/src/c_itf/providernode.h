#pragma once

// A node handler made of a record of C functions. Requests go to the C
// functions with an answer function and an opaque request id; pending
// requests are kept process-wide until the C side answers, or until an
// answer to a later request finds them 10 s old or older.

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

  // One pending request: the registry's answer function and the start of
  // the request in whole seconds of the wall clock. The node is kept so
  // that deleting it drops its entries, whose answer functions may point
  // into a provider that is already gone.
  struct CReqData {
    ResponseCallback answer;
    int64_t startSeconds = 0;
    const CProviderNode* node = nullptr;
  };

  // The answer function handed to C.
  static void responseCallbackFunction(DLR_PROVIDER_NODE_CALLBACKDATA callbackData, DLR_RESULT status,
                                       const DLR_VARIANT data);
  // Drops, unanswered, the entries up to `id` that are 10 s old or older.
  static void garbageCollection(uint32_t id);

 private:
  [[gnu::visibility("hidden")]] uint32_t pend(const ResponseCallback& callback);

  DLR_PROVIDER_NODE_CALLBACKS m_callbacks;
};

}  // namespace comm::datalayer
