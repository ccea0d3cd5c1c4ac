#pragma once

// One client subscription inside a provider: its nodes with their last
// values and queues, its sample, publish and keep-alive timers and the
// change detection. Made and driven by SubscriptionsProvider on the
// provider thread; nodes that publish by themselves see it as an
// ISubscription (publish may be called from any thread).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider_node.h"
#include "provider_subscriptions.h"
#include "subscription_msg.h"
#include "timeout.h"

namespace comm::datalayer {

class SubscriptionMsgProvider : public SubscriptionMsg, public ISubscription {
 public:
  using Send = std::function<void(ZmqMessage& message, ZmqMessage::MessageTypes kind)>;

  struct NodeValue {
    Variant value;
    uint64_t timestamp = 0;
    Variant info;  // empty for sampled values, the NotifyInfo of an event
  };
  struct NodeValues {
    std::deque<NodeValue> queue;  // oldest first
    Variant last;                 // last captured value
  };
  struct AllNodeValue {
    NodeValues data;
    NodeValues events;
    Variant lastBrowse;
    Variant lastMetadata;
    ISubscriptionNode* node = nullptr;  // null: the provider samples the address
    DlResult status = DL_OK;
  };

  SubscriptionMsgProvider(ZmqMessage& message, Send send);
  ~SubscriptionMsgProvider() override;

  void setTimeoutHander(TimeoutHandler* handler) { m_handler = handler; }
  TimeoutHandler* getTimeoutHandler() const { return m_handler; }

  void setupChangeEvents();
  void setupSample(std::function<void()> function);
  void setupPublish(std::function<void()> function);
  void setupKeepalive(std::function<void()> function);
  void setupThreshold();
  void setupQueue();

  void keepalive();
  void scheduleRemove();

  bool isBrowse() const { return m_watchBrowse; }
  bool isMetadata() const { return m_watchMetadata; }
  bool isEvent() const { return m_trigger == kEvent || m_trigger == kStatusValueEvent; }
  bool isData() const { return m_trigger <= kStatusValueTimestamp || m_trigger == kStatusValueEvent; }

  bool dataChanged(const Variant& last, const Variant& now) const;
  bool updateSingleData(Variant& last, const Variant& now) const;
  void updateData(NodeValues& values, const Variant& value, uint64_t timestamp, const Variant& info) const;

  // Copy of the subscribe message as a kind-15 notification of the address.
  ZmqMessage* createNotifyMessage(const std::string& address) const;

  // ISubscription
  DlResult publish(DlResult status, const std::vector<NotifyItem>& items) override;
  const Variant* getProps() const override { return getProperiesVariant(); }
  Variant getNodes() const override;
  uint64_t getTimestamp() const override;

  using NodeMap = std::map<std::string, AllNodeValue, std::less<>>;
  NodeMap nodes;  // the manager changes it directly

 private:
  // The tests' view of the derived settings and the timers.
  friend struct SubscriptionMsgProviderTestAccess;

  // Trigger values (DataChangeTrigger) and queue behaviours.
  static constexpr uint32_t kStatus = 0;
  static constexpr uint32_t kStatusValue = 1;
  static constexpr uint32_t kStatusValueTimestamp = 2;
  static constexpr uint32_t kEvent = 3;
  static constexpr uint32_t kStatusValueEvent = 4;
  static constexpr uint32_t kDiscardOldest = 0;
  static constexpr uint32_t kDiscardNewest = 1;

  [[gnu::visibility("hidden")]] void sendMessage(ZmqMessage& message) const;
  [[gnu::visibility("hidden")]] void dropTimer(std::unique_ptr<TimeoutCyclic>& timer);

  TimeoutHandler* m_handler = nullptr;
  std::unique_ptr<TimeoutCyclic> m_sampleTimer;
  std::unique_ptr<TimeoutCyclic> m_publishTimer;
  std::unique_ptr<TimeoutCallback> m_keepaliveTimer;
  double m_deadBand = 0;
  uint64_t m_queueSize = 1;
  uint32_t m_trigger = kStatusValue;
  bool m_watchBrowse = false;
  bool m_watchMetadata = false;
  uint32_t m_behaviour = kDiscardNewest;
  Send m_send;
};

}  // namespace comm::datalayer
