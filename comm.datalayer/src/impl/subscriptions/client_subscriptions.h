#pragma once

// What a client needs of its subscription manager. The client owns the
// library's one (SubscriptionsClient); everything runs on the client
// thread.

#include <functional>
#include <memory>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"

namespace comm::datalayer {

class TimeoutHandler;
class ZmqMessage;

class IClientSubscriptions {
 public:
  // Hands a message to the broker (the client's sendToBroker); the caller
  // keeps the message.
  using Send = std::function<void(ZmqMessage&)>;

  virtual ~IClientSubscriptions() = default;
  // A user's subscribe or unsubscribe request (kinds 13 and 14) taken from
  // the client's own queue; its result answers the request.
  virtual DlResult handleSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify) = 0;
  // Subscription traffic from the broker (kinds 13 to 18 and 23).
  virtual void handleNotification(ZmqMessage& message) = 0;
  // The client thread's handler; null removes every subscription.
  virtual DlResult setTimeoutHandler(TimeoutHandler* handler) = 0;
};

using ClientSubscriptionsFactory = std::function<std::unique_ptr<IClientSubscriptions>(IClientSubscriptions::Send)>;

}  // namespace comm::datalayer
