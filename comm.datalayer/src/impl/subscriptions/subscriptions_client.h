#pragma once

// The subscription manager of a data-layer client: the user's
// subscriptions by id, their nodes, and the hand-over of every
// notification to the user's callback. Runs on the client thread.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "client_subscriptions.h"
#include "subscription_msg_client.h"

namespace comm::datalayer {

class SubscriptionsClient : public IClientSubscriptions {
 public:
  using Set = std::set<SubscriptionMsgClient*, SubscriptionMsgCompare>;

  explicit SubscriptionsClient(Send send);
  ~SubscriptionsClient() override;

  static ClientSubscriptionsFactory factory();

  DlResult handleSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify) override;
  void handleNotification(ZmqMessage& message) override;
  DlResult setTimeoutHandler(TimeoutHandler* handler) override;

  DlResult addNewSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify);
  DlResult addExistingSubscription(ZmqMessage& message);
  DlResult removeSubscription(ZmqMessage& message);
  DlResult removeSubscription(Set::iterator position);
  DlResult removeAllSubscriptions();
  DlResult sendSubscription(SubscriptionMsgClient& record, const std::string& address);
  DlResult sendUnsubscription(SubscriptionMsgClient& record, const std::string& address);
  void disconnect();

 private:
  friend struct SubscriptionTestAccess;

  SubscriptionMsgClient* findRecord(ZmqMessage& message);

  TimeoutHandler* m_timeoutHandler = nullptr;
  Set m_subscriptions;
  std::map<std::string, uint32_t> m_requestIds;
  Send m_send;
};

}  // namespace comm::datalayer
