#pragma once

// The subscription manager of a data-layer client: the user's
// subscriptions by id, their nodes, and the hand-over of every
// notification to the user's callback. Runs on the client thread.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"
#include "subscription_msg_client.h"

namespace comm::datalayer {

class SubscriptionsClient {
 public:
  using Set = std::set<SubscriptionMsgClient*, SubscriptionMsgCompare>;
  // Hands a message to the broker (the client's sendToBroker); the caller
  // keeps the message.
  using Send = std::function<void(ZmqMessage&)>;

  explicit SubscriptionsClient(Send send);
  virtual ~SubscriptionsClient();
  SubscriptionsClient(const SubscriptionsClient&) = delete;
  SubscriptionsClient& operator=(const SubscriptionsClient&) = delete;

  // The thread's handler; null removes every subscription.
  DlResult setTimeoutHandler(TimeoutHandler* handler);
  // A user's subscribe or unsubscribe request (kinds 13 and 14); its
  // result answers the request.
  DlResult handleSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify);

  DlResult addNewSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify);
  DlResult addExistingSubscription(ZmqMessage& message);
  DlResult removeSubscription(ZmqMessage& message);
  DlResult removeSubscription(Set::iterator position);
  DlResult removeAllSubscriptions();
  DlResult sendSubscription(SubscriptionMsgClient& record, const std::string& address);
  DlResult sendUnsubscription(SubscriptionMsgClient& record, const std::string& address);
  // Subscription traffic from the broker (kinds 13 to 18 and 23).
  void handleNotification(ZmqMessage& message);
  void disconnect();

 private:
  friend struct SubscriptionTestAccess;

  [[gnu::visibility("hidden")]] SubscriptionMsgClient* findRecord(ZmqMessage& message);

  TimeoutHandler* m_timeoutHandler = nullptr;
  Set m_subscriptions;
  std::map<std::string, uint32_t> m_requestIds;
  Send m_send;
};

}  // namespace comm::datalayer
