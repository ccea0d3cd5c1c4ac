#pragma once

// What a provider's node registry needs of its subscription manager. The
// registry owns one; its calls come from the provider thread unless said
// otherwise.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iprovider_node.h"

namespace comm::datalayer {

class TimeoutHandler;
class ZmqMessage;

class IProviderSubscriptions {
 public:
  // Sends a message to the broker, from any thread; the caller keeps it.
  using Send = std::function<void(ZmqMessage& message, uint32_t kind)>;
  // Hands a request of the manager's own (read 6 in a message of kind 15,
  // browse 8 in 17, metadata 9 in 18) to the node dispatch, which takes it.
  using Node = std::function<void(ZmqMessage* message, uint32_t kind)>;
  // The subscription node that serves an address, or null.
  using Lookup = std::function<ISubscriptionNode*(const std::string& address)>;

  virtual ~IProviderSubscriptions() = default;
  // Subscribe (13), unsubscribe (14) and keepalive (16) from clients; takes
  // the message.
  virtual void handleClientMessage(ZmqMessage* message, uint32_t kind) = 0;
  // A fully answered message of the manager's own kinds; the caller keeps
  // the message and frees it afterwards.
  virtual void handleProviderMessage(ZmqMessage* message, uint32_t kind) = 0;
  // After a successful write (kind 7): re-read what samples the address.
  virtual void triggerRead(ZmqMessage* message, uint32_t kind) = 0;
  // Any thread; fromOtherThread routes the event through Send.
  virtual DlResult publishEvent(const Variant& data, const Variant& info, bool fromOtherThread) = 0;
  // The provider thread's handler; null drops every subscription.
  virtual void setTimeoutHandler(TimeoutHandler* handler) = 0;
  // The node leaves every subscription that uses it; null does nothing.
  virtual void unregisterSubscriptionNode(ISubscriptionNode* node) = 0;
};

namespace detail {
// The provider subscription manager of the library, made for each registry.
// Defined with the manager.
[[gnu::visibility("hidden")]] std::unique_ptr<IProviderSubscriptions> makeProviderSubscriptions(IProviderSubscriptions::Send send,
                                                                  IProviderSubscriptions::Node node,
                                                                  IProviderSubscriptions::Lookup lookup);
}  // namespace detail

}  // namespace comm::datalayer
