/*
 * Keeps a client's subscriptions and turns its requests into messages, one per node, for the send
 * function. handleSubscription takes the requests: an empty address opens a subscription, and
 * later requests carry its ID as the address to add or remove nodes. m_subscriptions owns the
 * records through plain pointers, and m_requestIds maps each ID to the request ID it was opened
 * with, so both must change together. Incoming messages go through handleNotification, which finds
 * the record, updates the error marks of its nodes and passes the items to the record's notify.
 */
#include "subscriptions_client.h"
#include "message_readers.h"
#include "shared_records.h"

#include <cstring>
#include <vector>

#include "sub_frame_value.h"
#include "sub_util.h"

namespace comm::datalayer {

namespace {

// The node addresses of a subscribe or unsubscribe request's data: a
// string or an array of strings. A frame that is absent, shorter than its
// type code or of an unknown type is no data; a string or string array that
// does not hold together is not read either.
DlResult nodeAddresses(const zmq_msg_t* frame, std::vector<std::string>& out) {
  if (frame == nullptr || ZmqMessage::getSizeFrom(frame) < 4) return DL_RT_NOVALIDDATA;
  uint32_t type = 0;
  std::memcpy(&type, ZmqMessage::getDataFrom(frame), sizeof type);
  if (type > wire::kMaxVariantType) return DL_RT_NOVALIDDATA;
  if (type != static_cast<uint32_t>(VariantType::STRING) && type != static_cast<uint32_t>(VariantType::ARRAY_STRING)) {
    return DL_TYPE_MISMATCH;
  }
  // view serves only as a check: readValueFrame has to accept the frame before frameValue reads
  // strings out of it.
  ValueView view;
  if (static_cast<int32_t>(readValueFrame(frame, view)) < 0) return DL_RT_NOVALIDDATA;
  const Variant value = subutil::frameValue(frame);
  if (value.getType() == VariantType::STRING) {
    out.emplace_back(value.getString() != nullptr ? value.getString() : "");
    return DL_OK;
  }
  // Without a table the list stays empty and the result is DL_OK; subscribing then does nothing,
  // while unsubscribing answers DL_TYPE_MISMATCH.
  const char* const* table = value.getStringTable();
  for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) {
    out.emplace_back(table[i] != nullptr ? table[i] : "");
  }
  return DL_OK;
}

}  // namespace

SubscriptionsClient::SubscriptionsClient(Send send) : m_send(std::move(send)) {}

// Sends an unsubscription for each node still listed, so whatever m_send and the time-out handler
// rely on must still exist here.
SubscriptionsClient::~SubscriptionsClient() { removeAllSubscriptions(); }

// A new handler serves only subscriptions opened afterwards, as existing records are not set up
// again. Null ends the subscriptions, because their timers belong to the old handler; pass it
// before that handler goes away.
DlResult SubscriptionsClient::setTimeoutHandler(TimeoutHandler* handler) {
  m_timeoutHandler = handler;
  if (handler == nullptr) return removeAllSubscriptions();
  return DL_OK;
}

SubscriptionMsgClient* SubscriptionsClient::findRecord(ZmqMessage& message) {
  SubscriptionMsg key(message);
  const auto it = m_subscriptions.find(static_cast<const SubscriptionMsg*>(&key));
  return it != m_subscriptions.end() ? *it : nullptr;
}

DlResult SubscriptionsClient::handleSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify) {
  const uint32_t kind = message.getMessageType(0).type;
  const char* address = message.getAddressString(0);
  if (kind == ZmqMessage::SUBSCRIPTION) {
    if (address == nullptr) return DL_RT_NOVALIDDATA;
    if (*address == '\0') return addNewSubscription(message, notify);
    return addExistingSubscription(message);
  }
  if (kind == ZmqMessage::UNSUBSCRIPTION) {
    if (address == nullptr) return DL_RT_NOVALIDDATA;
    return removeSubscription(message);
  }
  return DL_OK;
}

DlResult SubscriptionsClient::addNewSubscription(ZmqMessage& message, const IClient::NotifyCallback& notify) {
  auto record = std::make_unique<SubscriptionMsgClient>(message);
  const DlResult result = record->copyMessage();
  if (static_cast<int32_t>(result) < 0) return result;
  const std::string id = record->getID();
  if (m_requestIds.count(id) != 0) return DL_ALREADY_EXISTS;
  record->setupTimeouts(m_timeoutHandler, m_send);
  SubscriptionMsgClient* raw = record.get();
  if (!m_subscriptions.insert(raw).second) return result;
  // From here the set owns the record, and removeSubscription deletes it.
  record.release();
  m_requestIds[id] = message.getRequestID(0);
  raw->setNotification(notify);
  return DL_OK;
}

DlResult SubscriptionsClient::addExistingSubscription(ZmqMessage& message) {
  const char* address = message.getAddressString(0);
  const auto id = m_requestIds.find(address != nullptr ? address : "");
  if (id == m_requestIds.end()) return DL_INVALID_ADDRESS;
  // Suppose the ID s1 was opened with request ID 7: a request addressed to s1 gets 7 here,
  // whatever it came with, so that findRecord looks for the opening request.
  message.setRequestID(id->second, 0);
  SubscriptionMsgClient* record = findRecord(message);
  if (record == nullptr) return DL_INVALID_ADDRESS;

  std::vector<std::string> addresses;
  if (const DlResult r = nodeAddresses(message.getData(0), addresses); static_cast<int32_t>(r) < 0) return r;
  for (const std::string& node : addresses) {
    // A new node starts with useCount 1 and is sent. A known one is counted and sent again only
    // when counting is set: subscribing to a node twice then gives useCount 2 and takes two
    // removals, while without counting one removal is enough and the second request sends nothing.
    auto [entry, inserted] = record->nodeList.try_emplace(node);
    if (inserted) {
      sendSubscription(*record, node);
    } else if (record->counting) {
      ++entry->second.useCount;
      sendSubscription(*record, node);
    }
  }
  return DL_OK;
}

DlResult SubscriptionsClient::removeSubscription(ZmqMessage& message) {
  const char* address = message.getAddressString(0);
  const auto id = m_requestIds.find(address != nullptr ? address : "");
  if (id == m_requestIds.end()) return DL_INVALID_ADDRESS;
  message.setRequestID(id->second, 0);
  SubscriptionMsgClient* record = findRecord(message);
  if (record == nullptr) return DL_INVALID_ADDRESS;

  const zmq_msg_t* frame = message.getData(0);
  if (frame == nullptr || ZmqMessage::getSizeFrom(frame) == 0) {
    return removeSubscription(m_subscriptions.find(static_cast<const SubscriptionMsg*>(record)));
  }
  std::vector<std::string> addresses;
  if (const DlResult r = nodeAddresses(frame, addresses); static_cast<int32_t>(r) < 0) return r;
  if (addresses.empty()) return DL_TYPE_MISMATCH;  // an array without strings
  for (const std::string& node : addresses) {
    auto entry = record->nodeList.find(node);
    if (entry == record->nodeList.end()) continue;
    // useCount is at least 1 for a listed node, so it reaches 0 without wrapping. Removing the
    // last node leaves the record itself in place, ready for new nodes.
    if (--entry->second.useCount == 0) {
      sendUnsubscription(*record, node);
      record->nodeList.erase(entry);
    }
  }
  return DL_OK;
}

// The order matters: the unsubscriptions and getID need the live record, and the set must drop its
// pointer before the record is deleted.
DlResult SubscriptionsClient::removeSubscription(Set::iterator position) {
  if (position == m_subscriptions.end()) return DL_OK;
  SubscriptionMsgClient* record = *position;
  for (const auto& [address, item] : record->nodeList) sendUnsubscription(*record, address);
  m_requestIds.erase(record->getID());
  m_subscriptions.erase(position);
  delete record;
  return DL_OK;
}

// Starts again from begin each round because the removal erases that position. The result is that
// of the last removal, or DL_OK when there was none.
DlResult SubscriptionsClient::removeAllSubscriptions() {
  DlResult result = DL_OK;
  while (!m_subscriptions.empty()) result = removeSubscription(m_subscriptions.begin());
  return result;
}

// Returns DL_OK also when there is no message or no send function; the callers do not look at the
// result.
DlResult SubscriptionsClient::sendSubscription(SubscriptionMsgClient& record, const std::string& address) {
  std::unique_ptr<ZmqMessage> message(record.createMessage(ZmqMessage::SUBSCRIPTION, address));
  if (message && m_send) m_send(*message);
  return DL_OK;
}

DlResult SubscriptionsClient::sendUnsubscription(SubscriptionMsgClient& record, const std::string& address) {
  std::unique_ptr<ZmqMessage> message(record.createMessage(ZmqMessage::UNSUBSCRIPTION, address));
  if (message && m_send) m_send(*message);
  return DL_OK;
}

// The set and the request IDs are left as they are, so the IDs still lead to their records
// afterwards.
void SubscriptionsClient::disconnect() {
  for (SubscriptionMsgClient* record : m_subscriptions) record->disconnect();
}

void SubscriptionsClient::handleNotification(ZmqMessage& message) {
  SubscriptionMsgClient* record = findRecord(message);
  if (record == nullptr) return;
  const DlResult status = message.getStatusCode(0);
  const ZmqMessage::MessageType kind = message.getMessageType(0);

  switch (kind.type) {
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA:
    case ZmqMessage::NOTIFICATION_EVENT: {
      const NotifyType type = kind.type == ZmqMessage::NOTIFICATION_METADATA ? NotifyType_Metadata
                              : kind.type == ZmqMessage::NOTIFICATION_BROWSE ? NotifyType_Browse
                                                                             : NotifyType_Data;
      std::vector<NotifyItem> items;
      items.reserve(message.getDataCount());
      for (uint64_t n = 0; n < message.getDataCount(); ++n) {
        const char* text = message.getAddressString(n);
        if (text == nullptr) continue;  // no node to match
        const std::string address = text;
        if (auto entry = record->nodeList.find(address); entry != record->nodeList.end()) {
          // The status of entry 0 counts for each node in the message: a negative one marks it in
          // error, any other clears the mark. A node missing from nodeList still gets its item.
          entry->second.inError = static_cast<int32_t>(status) < 0;
        }
        NotifyItem item;
        const Variant view = subutil::frameValue(message.getData(n));
        item.data = view;  // a copy: the item owns its value
        if (kind.type == ZmqMessage::NOTIFICATION_EVENT) {
          const Variant received = subutil::frameValue(message.getNotifyInfo(n));
          // If the info cannot be read, the item is still passed on, with its info left empty.
          if (const NotifyInfo* info = readNotifyInfo(received); info != nullptr) {
            // The received texts are taken over as they came, an empty one too.
            const std::string eventType = info->eventType() != nullptr ? info->eventType()->str() : std::string();
            const std::string sourceName = info->sourceName() != nullptr ? info->sourceName()->str() : std::string();
            item.info = subutil::buildNotifyInfo(&address, info->timestamp(), NotifyType_Event,
                                                 info->eventType() != nullptr ? &eventType : nullptr,
                                                 info->sequenceNumber(),
                                                 info->sourceName() != nullptr ? &sourceName : nullptr);
          }
        } else {
          item.info = subutil::buildNotifyInfo(&address, message.getTimestamp(n), type);
        }
        items.push_back(std::move(item));
      }
      record->notify(status, items);
      break;
    }
    case ZmqMessage::KEEPALIVE: {
      // Only a failed response matters here. It marks the node and goes to the record's notify as
      // a single item; a good response ends here and does not clear inError, as a notification
      // with a good status does above.
      if (!kind.response || static_cast<int32_t>(status) >= 0) break;
      const char* text = message.getAddressString(0);
      const std::string address = text != nullptr ? text : "";
      if (auto entry = record->nodeList.find(address); entry != record->nodeList.end()) entry->second.inError = true;
      std::vector<NotifyItem> items(1);
      const Variant view = subutil::frameValue(message.getData(0));
      items[0].data = view;
      items[0].info = subutil::buildNotifyInfo(&address, message.getTimestamp(0), NotifyType_Data);
      record->notify(status, items);
      break;
    }
    default:
      break;
  }
}

}  // namespace comm::datalayer
