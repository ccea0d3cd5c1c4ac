/*
 * Answers subscribe, unsubscribe and keepalive requests of clients and turns node values and
 * events into notifications. A request enters at handleClientMessage, which finds or creates the
 * subscription's record and has the node read; the answer returns through handleProviderMessage,
 * which stores or queues the value in the record. The record's sample timer asks for new reads,
 * and its publish timer empties the queues into messages. A node entry with an ISubscriptionNode
 * delivers its own values and is left out of sampling. The set owns its records through raw
 * pointers and has no lock, so it belongs to one thread; m_eventLock guards just the event infos.
 */
#include "subscriptions_provider.h"
#include "message_readers.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "util.h"
#include "event_info_generated.h"
#include "sub_frame_value.h"
#include "sub_util.h"
#include "notify_info_generated.h"

namespace comm::datalayer {

namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;


// A missing address becomes an empty string, so callers can use the result as a map key without a
// null check.
std::string addressOf(ZmqMessage& message, uint64_t n) {
  const char* address = message.getAddressString(n);
  return address != nullptr ? std::string(address) : std::string();
}

}  // namespace

SubscriptionsProvider::SubscriptionsProvider(Send send, Node node, Lookup lookup)
    : m_send(std::move(send)), m_node(std::move(node)), m_lookup(std::move(lookup)) {}

// Removal still sends messages and calls the nodes, so the send function and the registered nodes
// must be usable until this has run.
SubscriptionsProvider::~SubscriptionsProvider() { removeAllSubscriptions(); }

std::unique_ptr<IProviderSubscriptions> detail::makeProviderSubscriptions(IProviderSubscriptions::Send send,
                                                                          IProviderSubscriptions::Node node,
                                                                          IProviderSubscriptions::Lookup lookup) {
  return std::make_unique<SubscriptionsProvider>(std::move(send), std::move(node), std::move(lookup));
}

// The type of the first entry stands for the whole message. The message stays with the caller,
// also when there is no send function.
void SubscriptionsProvider::send(ZmqMessage& message) {
  if (m_send) m_send(message, message.getMessageType(0).type);
}

// Reuses the request as its own answer. With a negative status the data of each entry is cleared
// first, so that an error does not carry the request's data back.
void SubscriptionsProvider::sendBack(ZmqMessage& message, DlResult status) {
  if (static_cast<int32_t>(status) < 0) {
    for (uint64_t n = 0; n < message.getDataCount(); ++n) clearEntryData(message, n);
  }
  message.setStatusCode(status, 0);
  send(message);
}

// Takes the message over in every case: the node function gets it, or it is deleted here. Callers
// must not touch it afterwards.
void SubscriptionsProvider::readNode(ZmqMessage* message, uint32_t kind) {
  if (message == nullptr) return;
  if (m_node) {
    m_node(message, kind);
  } else {
    delete message;
  }
}

// Builds a temporary key from the message and lets the set's comparison find the record; null
// means that there is none.
SubscriptionMsgProvider* SubscriptionsProvider::lookup(ZmqMessage& message) {
  SubscriptionMsg key(message);
  const auto it = m_subscriptions.find(static_cast<const SubscriptionMsg*>(&key));
  return it != m_subscriptions.end() ? *it : nullptr;
}

// Gives the record for a message. Just a SUBSCRIPTION may create one; a keepalive or unsubscribe
// for an unknown subscription gets DL_TIMEOUT, which tells the client that its subscription is
// gone.
DlResult SubscriptionsProvider::findSubscription(ZmqMessage& message, SubscriptionMsgProvider*& out) {
  out = lookup(message);
  if (out != nullptr) return DL_OK;
  if (message.getMessageType(0).type != ZmqMessage::SUBSCRIPTION) return DL_TIMEOUT;
  auto sub = std::make_unique<SubscriptionMsgProvider>(message, m_send);
  const DlResult result = sub->copyMessage();
  // The record is not in the set yet, so a failed copy frees it here and leaves nothing behind.
  if (static_cast<int32_t>(result) < 0) return result;
  out = sub.get();
  // From here on the set owns the record; removeSubscription and unregisterSubscriptionNode delete
  // it by hand.
  m_subscriptions.insert(sub.release());
  setupSubscriptionProperties(out);
  return DL_OK;
}

// The functions given to the record capture this manager and the record as raw pointers, so they
// must not run after either is gone. The keepalive function ends in removeSubscription, which
// deletes the record it was set up for.
void SubscriptionsProvider::setupSubscriptionProperties(SubscriptionMsgProvider* sub) {
  sub->setTimeoutHander(m_handler);
  sub->setupChangeEvents();
  sub->setupSample(sample(sub));
  sub->setupPublish(publish(sub));
  sub->setupKeepalive([this, sub] { removeSubscription(sub); });
  sub->setupThreshold();
  sub->setupQueue();
}

// Takes the message over. Each path either answers with it, hands it on or lets it be freed at the
// end; kinds other than the three below are dropped without an answer.
void SubscriptionsProvider::handleClientMessage(ZmqMessage* message, uint32_t kind) {
  std::unique_ptr<ZmqMessage> owned(message);
  if (!owned) return;
  if (owned->getAddressString(0) == nullptr) {
    sendBack(*owned, DL_COMM_PROTOCOL_ERROR);
    return;
  }
  SubscriptionMsgProvider* sub = nullptr;
  const DlResult found = findSubscription(*owned, sub);
  if (static_cast<int32_t>(found) < 0) {
    sendBack(*owned, found);
    return;
  }
  switch (kind) {
    case ZmqMessage::UNSUBSCRIPTION:
      // The handler becomes the owner, so owned is empty afterwards and must not be used in this
      // branch.
      handleUnsubscribe(sub, owned.release());
      break;
    case ZmqMessage::KEEPALIVE:
      sub->keepalive();
      sendBack(*owned, DL_OK);
      break;
    case ZmqMessage::SUBSCRIPTION:
      handleSubscribe(sub, owned.release());
      break;
    default:
      break;
  }
}

// Takes the message over.
void SubscriptionsProvider::handleSubscribe(SubscriptionMsgProvider* sub, ZmqMessage* taken) {
  std::unique_ptr<ZmqMessage> message(taken);
  const std::string address = addressOf(*message, 0);
  // A repeated subscribe to the same address keeps its entry, and the node is looked up just for a
  // new one. An entry whose node was set to null below therefore stays with this manager's own
  // sampling.
  auto [entry, inserted] = sub->nodes.try_emplace(address);
  if (inserted && m_lookup) entry->second.node = m_lookup(address);

  if (ISubscriptionNode* node = entry->second.node; node != nullptr) {
    const DlResult result = node->onSubscription(sub, address);
    // The node leaves the work to the provider: with a null node the entry is sampled and
    // published here like one without a subscription node.
    if (result == static_cast<uint32_t>(DL_PROVIDER_SUB_HANDLING)) {
      entry->second.node = nullptr;
    } else if (static_cast<int32_t>(result) < 0) {
      sub->nodes.erase(entry);
      sendBack(*message, result);
      return;
    } else {
      return;  // the node publishes from now on
    }
  }

  // Only entries without a node of their own get this far, and a real-time subscription is not
  // served by reads and timers. The entry is taken back before the refusal.
  if (sub->isRTSubscription()) {
    sub->nodes.erase(entry);
    sendBack(*message, DL_INVALID_CONFIGURATION);
    return;
  }
  // Browse and metadata use separate messages with their own notification types, so that their
  // answers are told apart from the value read in updateData.
  if (sub->isBrowse()) {
    ZmqMessage* browse = sub->createNotifyMessage(address);
    browse->setMessageType(ZmqMessage::NOTIFICATION_BROWSE, false, false, 0);
    readNode(browse, ZmqMessage::BROWSE);
  }
  if (sub->isMetadata()) {
    ZmqMessage* metadata = sub->createNotifyMessage(address);
    metadata->setMessageType(ZmqMessage::NOTIFICATION_METADATA, false, false, 0);
    readNode(metadata, ZmqMessage::METADATA);
  }
  // The request itself goes out as the read and keeps its type. Its answer comes back as a
  // SUBSCRIPTION in handleProviderMessage, which sends it on as the reply to the subscribe, with
  // the first value in it.
  if (sub->isData()) {
    clearEntryData(*message, 0);
    readNode(message.release(), ZmqMessage::READ);
  } else {
    // Without data there is no read to wait for, so the request is confirmed at once, as a
    // KEEPALIVE with no value.
    message->setMessageType(ZmqMessage::KEEPALIVE, false, false, 0);
    clearEntryData(*message, 0);
    sendBack(*message, DL_OK);
  }
}

// Takes the message over.
void SubscriptionsProvider::handleUnsubscribe(SubscriptionMsgProvider* sub, ZmqMessage* taken) {
  std::unique_ptr<ZmqMessage> message(taken);
  const std::string address = addressOf(*message, 0);
  // The entry is erased before the node is told; the node pointer and the address are copies and
  // stay valid. An address that was not subscribed is still confirmed with DL_OK.
  if (const auto entry = sub->nodes.find(address); entry != sub->nodes.end()) {
    ISubscriptionNode* node = entry->second.node;
    sub->nodes.erase(entry);
    if (node != nullptr) node->onUnsubscription(sub, address);
  }
  // With no nodes left, removeSubscription sends no message of its own and just deletes the
  // record. The pointer is dead afterwards; the answer below needs the message alone.
  if (sub->nodes.empty()) removeSubscription(sub);
  sendBack(*message, DL_OK);
}

// The caller keeps the message and frees it afterwards.
void SubscriptionsProvider::handleProviderMessage(ZmqMessage* message, uint32_t kind) {
  if (message == nullptr) return;
  // An event published from another thread arrives here with its info already completed, so it
  // goes straight to the queues and its sequence number is not counted a second time.
  if (kind == ZmqMessage::NOTIFICATION_EVENT) {
    const Variant value = subutil::frameValue(message->getData(0));
    const Variant info = subutil::frameValue(message->getNotifyInfo(0));
    updateEventData(value, info, addressOf(*message, 0));
    return;
  }
  SubscriptionMsgProvider* sub = lookup(*message);
  // The subscription may have been removed while the read was under way; its late answer is
  // dropped.
  if (sub == nullptr) return;
  const bool forward = updateData(*message, sub);
  switch (kind) {
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
      // A failed value read is not reported when the subscription also wants browse or metadata.
      // publishPass follows the same rule and keeps such an entry.
      if (static_cast<int32_t>(message->getStatusCode(0)) < 0 && (sub->isBrowse() || sub->isMetadata())) return;
      send(*message);
      break;
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA:
      // True only for an entry whose node publishes itself. Other values were queued or sent by
      // updateData already, and forwarding them too would deliver them twice.
      if (forward) send(*message);
      break;
    default:
      break;
  }
}

// Stores the values of an answer in the matching entries. The result tells the caller to forward
// the message unchanged, which is the case as soon as one entry belongs to a node that publishes
// itself.
bool SubscriptionsProvider::updateData(ZmqMessage& message, SubscriptionMsgProvider* sub) {
  const uint32_t kind = message.getMessageType(0).type;
  for (uint64_t a = 0; a < message.getDataCount(); ++a) {
    const char* address = message.getAddressString(a);
    const auto entry = sub->nodes.find(std::string_view(address != nullptr ? address : ""));
    if (entry == sub->nodes.end()) continue;
    SubscriptionMsgProvider::AllNodeValue& node = entry->second;
    if (node.node != nullptr) return true;
    const DlResult status = message.getStatusCode(0);
    // The stored status is that of the value read alone. A failed browse or metadata read must not
    // set it, as publishPass drops entries with a negative status.
    if (kind != ZmqMessage::NOTIFICATION_BROWSE && kind != ZmqMessage::NOTIFICATION_METADATA) {
      node.status = status;
      if (static_cast<int32_t>(status) < 0) continue;
    }
    Variant value = subutil::frameValue(message.getData(a));
    switch (kind) {
      case ZmqMessage::NOTIFICATION_BROWSE:
        // A failed browse is passed on as an empty list with DL_OK, so the subscriber sees a node
        // without children instead of an error.
        if (static_cast<int32_t>(status) < 0) {
          Variant empty;
          empty.setValue(std::vector<std::string>{});
          message.setData(&empty, a);
          message.setStatusCode(DL_OK, 0);
          value = subutil::frameValue(message.getData(a));
        }
        // Browse and metadata changes go out at once and do not wait for the publish timer;
        // updateSingleData decides whether there is anything to send.
        if (sub->updateSingleData(node.lastBrowse, value)) send(message);
        break;
      case ZmqMessage::NOTIFICATION_METADATA:
        if (sub->updateSingleData(node.lastMetadata, value)) send(message);
        break;
      case ZmqMessage::NOTIFICATION:
        sub->updateData(node.data, value, message.getTimestamp(a), Variant());
        break;
      default:
        // The first value travels in the subscribe answer itself, so it is remembered as the last
        // one but not queued.
        node.data.last = value;
        break;
    }
  }
  return false;
}

std::function<void()> SubscriptionsProvider::sample(SubscriptionMsgProvider* sub) {
  return [this, sub] { samplePass(sub); };
}

std::function<void()> SubscriptionsProvider::publish(SubscriptionMsgProvider* sub) {
  return [this, sub] { publishPass(sub); };
}

// Asks for fresh values of the entries without a node of their own. Nothing is published here: the
// answers come back through handleProviderMessage.
void SubscriptionsProvider::samplePass(SubscriptionMsgProvider* sub) {
  for (auto& [address, node] : sub->nodes) {
    if (node.node != nullptr) continue;
    readNode(sub->createNotifyMessage(address), ZmqMessage::READ);
    if (sub->isBrowse()) {
      ZmqMessage* browse = sub->createNotifyMessage(address);
      browse->setMessageType(ZmqMessage::NOTIFICATION_BROWSE, false, false, 0);
      readNode(browse, ZmqMessage::BROWSE);
    }
    if (sub->isMetadata()) {
      ZmqMessage* metadata = sub->createNotifyMessage(address);
      metadata->setMessageType(ZmqMessage::NOTIFICATION_METADATA, false, false, 0);
      readNode(metadata, ZmqMessage::METADATA);
    }
  }
}

// Collects the queued values of all entries into one data message and the queued events into a
// second one. Two entries with two and one queued values give a single message with three entries.
void SubscriptionsProvider::publishPass(SubscriptionMsgProvider* sub) {
  std::unique_ptr<ZmqMessage> data;
  for (auto entry = sub->nodes.begin(); entry != sub->nodes.end();) {
    const std::string& address = entry->first;
    SubscriptionMsgProvider::AllNodeValue& node = entry->second;
    if (static_cast<int32_t>(node.status) < 0) {
      if (sub->isBrowse() || sub->isMetadata()) {
        ++entry;
        continue;
      }
      // A failed entry is reported in a message of its own and then erased, so the error is sent
      // once and the address is no longer sampled.
      std::unique_ptr<ZmqMessage> error(sub->createNotifyMessage(address));
      error->setStatusCode(node.status, 0);
      send(*error);
      entry = sub->nodes.erase(entry);
      continue;
    }
    for (const auto& value : node.data.queue) {
      // A value of unknown type is passed as null, which stands for an entry without data.
      const Variant* v = value.value.getType() == VariantType::UNKNOWN ? nullptr : &value.value;
      if (!data) {
        data.reset(sub->createNotifyMessage(address));
        data->setStatusCode(DL_OK, 0);
        data->setData(v, 0);
        data->setTimestamp(value.timestamp, 0);
      } else {
        data->addData(address, v, value.timestamp);
      }
    }
    node.data.queue.clear();
    ++entry;
  }
  if (data) send(*data);

  if (sub->isEvent()) {
    std::unique_ptr<ZmqMessage> events;
    for (auto& [address, node] : sub->nodes) {
      for (const auto& event : node.events.queue) {
        const Variant* v = event.value.getType() == VariantType::UNKNOWN ? nullptr : &event.value;
        uint64_t n = 0;
        if (!events) {
          events.reset(sub->createNotifyMessage(address));
          events->setMessageType(ZmqMessage::NOTIFICATION_EVENT, false, false, 0);
          events->setStatusCode(DL_OK, 0);
          events->setData(v, 0);
        } else {
          // The index of the entry about to be added, taken before addData: with one event in the
          // message it is 1. The notify info must go to the same index as its event.
          n = events->getDataCount();
          events->addData(address, v, 0);
        }
        if (event.info.getType() != VariantType::UNKNOWN) events->setNotifyInfo(&event.info, n);
      }
      node.events.queue.clear();
    }
    if (events) send(*events);
  }
  // The removal is only scheduled, because this pass runs from the record's own publish timer.
  if (sub->nodes.empty()) sub->scheduleRemove();
}

// After a successful write, reads the node anew for each data subscription holding the address, so
// a change need not wait for the next sample. The write message is only looked at and stays with
// the caller.
void SubscriptionsProvider::triggerRead(ZmqMessage* message, uint32_t kind) {
  if (message == nullptr || kind != ZmqMessage::WRITE || static_cast<int32_t>(message->getStatusCode(0)) < 0) return;
  const std::string address = addressOf(*message, 0);
  for (SubscriptionMsgProvider* sub : m_subscriptions) {
    if (!sub->isData()) continue;
    const auto entry = sub->nodes.find(address);
    if (entry == sub->nodes.end() || entry->second.node != nullptr) continue;
    readNode(sub->createNotifyMessage(address), ZmqMessage::READ);
  }
}

// Ends a subscription from the provider's side. If entries are left, the subscriber gets one
// UNSUBSCRIPTION with DL_TIMEOUT that lists their addresses, and nodes that publish themselves are
// told to stop.
void SubscriptionsProvider::removeSubscription(SubscriptionMsgProvider* sub) {
  if (!sub->nodes.empty()) {
    // A message of its own: the subscription's request id, but neither the
    // subscriber's envelope nor its token.
    ZmqMessage message(ZmqMessage::UNSUBSCRIPTION, "", sub->getRequestID(), Variant());
    message.setStatusCode(DL_TIMEOUT, 0);
    bool first = true;
    for (const auto& [address, node] : sub->nodes) {
      // The new message already has entry 0, with an empty address. The first address replaces it
      // and the others are added, so three nodes give exactly three entries.
      if (first) {
        std::string text = address;
        message.setAddress(text, 0);
      } else {
        message.addData(address, nullptr, 0);
      }
      first = false;
      if (node.node != nullptr) node.node->onUnsubscription(sub, address);
    }
    send(message);
  }
  // The search compares the contents of the record, so it has to run before the delete. The
  // pointer check keeps a different record with an equal key in the set.
  const auto it = m_subscriptions.find(static_cast<const SubscriptionMsg*>(sub));
  if (it != m_subscriptions.end() && *it == sub) m_subscriptions.erase(it);
  delete sub;
}

void SubscriptionsProvider::removeAllSubscriptions() {
  while (!m_subscriptions.empty()) removeSubscription(*m_subscriptions.begin());
}

void SubscriptionsProvider::setTimeoutHandler(TimeoutHandler* handler) {
  // The records were set up with the old handler, so they go before it is cleared. A new handler
  // reaches only subscriptions created later; existing ones are not changed.
  if (handler == nullptr) {
    removeAllSubscriptions();
    m_handler = nullptr;
    return;
  }
  m_handler = handler;
}

// Must run before the node is destroyed, as entries point to it. A subscription that loses its
// last entry is deleted without a message to the subscriber.
void SubscriptionsProvider::unregisterSubscriptionNode(ISubscriptionNode* node) {
  if (node == nullptr) return;
  for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
    SubscriptionMsgProvider* sub = *it;
    for (auto entry = sub->nodes.begin(); entry != sub->nodes.end();) {
      if (entry->second.node == node) {
        node->onUnsubscription(sub, entry->first);
        entry = sub->nodes.erase(entry);
      } else {
        ++entry;
      }
    }
    if (sub->nodes.empty()) {
      it = m_subscriptions.erase(it);
      delete sub;
    } else {
      ++it;
    }
  }
}

// ---- events ----------------------------------------------------------------

DlResult SubscriptionsProvider::modifyEventInfo(const Variant& info, Variant& out, std::string& address) {
  if (!subutil::verifyVariant<EventInfo>(info)) return DL_TYPE_MISMATCH;
  const auto* event = flatbuffers::GetRoot<EventInfo>(info.getData());
  if (event->node() == nullptr || event->node()->size() == 0) return DL_INVALID_ADDRESS;
  address = event->node()->str();

  // Events may come from several threads; the lock keeps reading and raising an address's sequence
  // number in one step.
  Lock lock(m_eventLock);
  NotifyInfoT& entry = m_eventInfos[address];
  entry.timestamp = event->timestamp() != 0 ? event->timestamp() : Util::getTimestamp();
  if (entry.node.empty()) entry.node = address;
  // A given number is taken over and counting goes on from it: after an event with 41, one with 0
  // gets 42.
  entry.sequenceNumber = event->sequenceNumber() != 0 ? event->sequenceNumber() : entry.sequenceNumber + 1;
  entry.eventType = event->eventType() != nullptr ? event->eventType()->str() : std::string();
  entry.sourceName = event->sourceName() != nullptr ? event->sourceName()->str() : std::string();
  out = subutil::buildNotifyInfo(entry.node.empty() ? nullptr : &entry.node, entry.timestamp, entry.notifyType,
                                 entry.eventType.empty() ? nullptr : &entry.eventType, entry.sequenceNumber,
                                 entry.sourceName.empty() ? nullptr : &entry.sourceName);
  return DL_OK;
}

DlResult SubscriptionsProvider::publishEvent(const Variant& data, const Variant& info, bool fromOtherThread) {
  Variant completed;
  std::string address;
  const DlResult result = modifyEventInfo(info, completed, address);
  if (static_cast<int32_t>(result) < 0) return result;
  // The records may be touched on the provider thread alone, so another thread sends the event as
  // a message, which handleProviderMessage takes up.
  if (fromOtherThread) {
    ZmqMessage message(ZmqMessage::NOTIFICATION_EVENT, address, 0, Variant());
    message.setData(data.getType() == VariantType::UNKNOWN ? nullptr : &data, 0);
    message.setNotifyInfo(&completed, 0);
    send(message);
    return DL_OK;
  }
  return updateEventData(data, completed, address);
}

// Queues the event for each event subscription holding the address; publishPass sends it later.
// Having no subscriber is not an error.
DlResult SubscriptionsProvider::updateEventData(const Variant& value, const Variant& info, const std::string& address) {
  for (SubscriptionMsgProvider* sub : m_subscriptions) {
    if (!sub->isEvent()) continue;
    const auto entry = sub->nodes.find(address);
    if (entry == sub->nodes.end()) continue;
    sub->updateData(entry->second.events, value, 0, info);
  }
  return DL_OK;
}

}  // namespace comm::datalayer
