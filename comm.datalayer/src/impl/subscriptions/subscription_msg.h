#pragma once

// The common part of a subscription on the client side, at the broker and
// in a provider: the subscribe message it was made from (an own copy after
// copyMessage), its decoded properties and the user's notification.
//
// A subscription is identified by the subscriber's routing identity and the
// request id of its first subscribe message; SubscriptionMsgCompare orders
// by exactly these two.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"

namespace comm::datalayer {

struct SubscriptionProperties;

class SubscriptionMsg {
 public:
  using Notification = std::function<void(DlResult result, const std::vector<NotifyItem>& items)>;

  // Refers to the message without copying it.
  explicit SubscriptionMsg(ZmqMessage& message);
  virtual ~SubscriptionMsg();
  SubscriptionMsg(const SubscriptionMsg&) = delete;
  SubscriptionMsg& operator=(const SubscriptionMsg&) = delete;

  virtual void notify(DlResult result, const std::vector<NotifyItem>& items);

  // Takes an own copy of the message and decodes its properties;
  // DL_RT_NOVALIDDATA when they are missing or do not verify.
  DlResult copyMessage();

  uint32_t getRequestID() const;
  // The properties' id once decoded, else the address of entry 0.
  std::string getID() const;
  // The subscriber's routing identity; empty without one.
  ServerAddress getClientIdentity() const;
  const Variant* getProperiesVariant() const { return &m_propertiesVariant; }
  const SubscriptionProperties* getProperties() const { return m_properties; }
  bool isRTSubscription() const { return m_realtime; }

  void setNotification(const Notification& notification) { m_notification = notification; }

  // Strict weak order on (identity bytes, request id); a record without
  // message (or none) sorts as an empty identity with request id 0: were it
  // less than everything, itself included, the sets keyed by this order
  // would break.
  static bool less(const SubscriptionMsg* a, const SubscriptionMsg* b);

  // Deep copy of the message with the kind and entry 0's address replaced.
  ZmqMessage* createMessage(ZmqMessage::MessageTypes type, const std::string& address) const;

 protected:
  // The broker's database matches records to a client's envelope.
  friend class SubscriptionDatabase;
  ZmqMessage* getMessage() const { return m_message; }

  ZmqMessage* m_message;
  std::unique_ptr<ZmqMessage> m_copy;
  bool m_realtime = false;
  Variant m_propertiesVariant;
  const SubscriptionProperties* m_properties = nullptr;
  Notification m_notification;
};

struct SubscriptionMsgCompare {
  using is_transparent = void;
  bool operator()(const SubscriptionMsg* a, const SubscriptionMsg* b) const { return SubscriptionMsg::less(a, b); }
};

}  // namespace comm::datalayer
