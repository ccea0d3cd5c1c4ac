#pragma once

// The subscription manager of a provider: one SubscriptionMsgProvider per
// client subscription, answered, sampled, published and expired on the
// provider thread; events may be published from any thread.
//
// Every provider's node registry has one (detail::makeProviderSubscriptions).

#include <map>
#include <memory>
#include <set>
#include <string>

#include "inherit_recursive_mutex.h"
#include "notify_info_generated.h"
#include "provider_subscriptions.h"
#include "subscription_msg_provider.h"

namespace comm::datalayer {

class SubscriptionsProvider : public IProviderSubscriptions {
 public:
  using Set = std::set<SubscriptionMsgProvider*, SubscriptionMsgCompare>;

  SubscriptionsProvider(Send send, Node node, Lookup lookup);
  ~SubscriptionsProvider() override;

  void handleClientMessage(ZmqMessage* message, uint32_t kind) override;
  void handleProviderMessage(ZmqMessage* message, uint32_t kind) override;
  void triggerRead(ZmqMessage* message, uint32_t kind) override;
  DlResult publishEvent(const Variant& data, const Variant& info, bool fromOtherThread) override;
  void setTimeoutHandler(TimeoutHandler* handler) override;
  void unregisterSubscriptionNode(ISubscriptionNode* node) override;

  DlResult modifyEventInfo(const Variant& info, Variant& out, std::string& address);
  DlResult updateEventData(const Variant& value, const Variant& info, const std::string& address);


 private:
  // The tests' view of the subscriptions.
  friend struct SubscriptionsProviderTestAccess;

  DlResult findSubscription(ZmqMessage& message, SubscriptionMsgProvider*& out);
  [[gnu::visibility("hidden")]] SubscriptionMsgProvider* lookup(ZmqMessage& message);
  void setupSubscriptionProperties(SubscriptionMsgProvider* sub);
  void handleSubscribe(SubscriptionMsgProvider* sub, ZmqMessage* message);
  void handleUnsubscribe(SubscriptionMsgProvider* sub, ZmqMessage* message);
  bool updateData(ZmqMessage& message, SubscriptionMsgProvider* sub);
  // The functions the subscription's sample and publish timers run.
  std::function<void()> sample(SubscriptionMsgProvider* sub);
  std::function<void()> publish(SubscriptionMsgProvider* sub);
  [[gnu::visibility("hidden")]] void samplePass(SubscriptionMsgProvider* sub);
  [[gnu::visibility("hidden")]] void publishPass(SubscriptionMsgProvider* sub);
  void removeSubscription(SubscriptionMsgProvider* sub);
  void removeAllSubscriptions();
  [[gnu::visibility("hidden")]] void sendBack(ZmqMessage& message, DlResult status);
  [[gnu::visibility("hidden")]] void send(ZmqMessage& message);
  [[gnu::visibility("hidden")]] void readNode(ZmqMessage* message, uint32_t kind);

  Set m_subscriptions;
  Send m_send;
  Node m_node;
  Lookup m_lookup;
  TimeoutHandler* m_handler = nullptr;
  InheritRecursiveMutex m_eventLock;
  std::map<std::string, NotifyInfoT> m_eventInfos;
};

}  // namespace comm::datalayer
