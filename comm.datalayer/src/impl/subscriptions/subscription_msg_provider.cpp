/*
 * Decides which value changes of one subscription are kept and turns notify items into messages.
 * The setup methods read the rules of the subscription's properties into members and start the
 * timers; setupChangeEvents has to run before setupSample, and that before setupPublish, because
 * the later ones look at the trigger and at the sample timer. updateData and updateSingleData
 * judge new values through dataChanged, using these settings. publish groups items into messages
 * and hands them to the send function given at construction.
 */
#include "subscription_msg_provider.h"
#include "message_readers.h"
#include "shared_records.h"

#include <cmath>

#include "util.h"
#include "sub_util.h"

namespace comm::datalayer {

namespace {

bool isNumeric(VariantType type) {
  const auto code = static_cast<int32_t>(type);
  return (code >= 1 && code <= 11) || type == VariantType::TIMESTAMP;
}

double toDouble(const Variant& value) {
  switch (value.getType()) {
    case VariantType::BOOL8: return value.getBool8() ? 1.0 : 0.0;
    case VariantType::INT8: return value.getInt8();
    case VariantType::UINT8: return value.getUint8();
    case VariantType::INT16: return value.getInt16();
    case VariantType::UINT16: return value.getUint16();
    case VariantType::INT32: return value.getInt32();
    case VariantType::UINT32: return value.getUint32();
    case VariantType::INT64: return static_cast<double>(value.getInt64());
    case VariantType::UINT64:
    case VariantType::TIMESTAMP: return static_cast<double>(value.getValueWord());
    case VariantType::FLOAT32: return value.getFloat32();
    case VariantType::FLOAT64: return value.getFloat64();
    default: return 0.0;
  }
}

}  // namespace


SubscriptionMsgProvider::SubscriptionMsgProvider(ZmqMessage& message, Send send)
    : SubscriptionMsg(message), m_send(std::move(send)) {}

// The handler was given raw pointers to the timers, so they must leave it before the unique_ptr
// members free them.
SubscriptionMsgProvider::~SubscriptionMsgProvider() {
  if (m_handler != nullptr) {
    if (m_publishTimer) m_handler->removeTimeout(m_publishTimer.get());
    if (m_sampleTimer) m_handler->removeTimeout(m_sampleTimer.get());
    if (m_keepaliveTimer) m_handler->removeTimeout(m_keepaliveTimer.get());
  }
}

void SubscriptionMsgProvider::dropTimer(std::unique_ptr<TimeoutCyclic>& timer) {
  if (timer && m_handler != nullptr) m_handler->removeTimeout(timer.get());
  timer.reset();
}

void SubscriptionMsgProvider::setupChangeEvents() {
  if (const auto* rule = subutil::lastRule<ChangeEvents>(getProperties(), Properties_ChangeEvents)) {
    m_trigger = static_cast<uint32_t>(rule->valueChange());
    m_watchBrowse = rule->browselistChange();
    m_watchMetadata = rule->metadataChange();
  }
}

void SubscriptionMsgProvider::setupSample(std::function<void()> function) {
  dropTimer(m_sampleTimer);
  const SubscriptionProperties* properties = getProperties();
  const uint32_t publish = properties != nullptr ? properties->publishInterval() : 1000;
  uint32_t interval = publish;
  // The rule's interval is divided by 1000 and capped by the publish interval: with publish 1000,
  // a value of 250000 samples at 250 and 5000000 at 1000. Below 1000 the division gives 0, and
  // then no sample timer is made.
  if (const auto* rule = subutil::lastRule<Sampling>(properties, Properties_Sampling)) {
    const uint64_t ms = rule->samplingInterval() / 1000;
    interval = std::min<uint32_t>(publish, static_cast<uint32_t>(ms));
  }
  if (m_handler == nullptr || !isData() || interval == 0) return;
  m_sampleTimer = std::make_unique<TimeoutCyclic>(std::move(function));
  m_sampleTimer->setTimeout(interval);
  m_handler->addTimeout(m_sampleTimer.get());
  m_sampleTimer->setActive(true);
}

void SubscriptionMsgProvider::setupPublish(std::function<void()> function) {
  dropTimer(m_publishTimer);
  const SubscriptionProperties* properties = getProperties();
  const uint32_t interval = properties != nullptr ? properties->publishInterval() : 1000;
  if (m_handler == nullptr || (!m_sampleTimer && !isEvent())) return;
  m_publishTimer = std::make_unique<TimeoutCyclic>(std::move(function));
  m_publishTimer->setTimeout(interval);
  m_handler->addTimeout(m_publishTimer.get());
  m_publishTimer->setActive(true);
}

void SubscriptionMsgProvider::setupKeepalive(std::function<void()> function) {
  if (m_keepaliveTimer && m_handler != nullptr) m_handler->removeTimeout(m_keepaliveTimer.get());
  m_keepaliveTimer.reset();
  const SubscriptionProperties* properties = getProperties();
  const uint32_t interval = properties != nullptr ? properties->keepaliveInterval() : 60000;
  // One and a half intervals pass before the function runs: 60000 gives 90000.
  const uint32_t timeout = static_cast<uint32_t>(interval * 3u) / 2u;
  if (m_handler == nullptr) return;
  m_keepaliveTimer = std::make_unique<TimeoutCallback>(std::move(function));
  m_keepaliveTimer->setTimeout(timeout);
  m_handler->addTimeout(m_keepaliveTimer.get());
  m_keepaliveTimer->setActive(true);
}

void SubscriptionMsgProvider::setupThreshold() {
  if (const auto* rule = subutil::lastRule<DataChangeFilter>(getProperties(), Properties_DataChangeFilter)) {
    m_deadBand = static_cast<double>(rule->deadBandValue());
  }
}

void SubscriptionMsgProvider::setupQueue() {
  if (const auto* rule = subutil::lastRule<Queueing>(getProperties(), Properties_Queueing)) {
    m_queueSize = rule->queueSize();
    m_behaviour = static_cast<uint32_t>(rule->behaviour());
  }
}

void SubscriptionMsgProvider::keepalive() {
  if (m_keepaliveTimer) m_keepaliveTimer->setActive(true);
}

// Lets the handler run the function given to setupKeepalive, by a time-out of 0, rather than
// calling it from here. Without that timer nothing happens.
void SubscriptionMsgProvider::scheduleRemove() {
  if (!m_keepaliveTimer) return;
  m_keepaliveTimer->setTimeout(0);
  m_keepaliveTimer->setActive(true);
}

// With a dead band, two finite numbers differ when they are at least that far apart, even if their
// types are not the same: for 0.5, 10.0 to 10.4 is no change and 10.0 to 10.5 is one. Other
// values, NaN and infinity included, are compared by sameValue.
bool SubscriptionMsgProvider::dataChanged(const Variant& last, const Variant& now) const {
  if (m_deadBand != 0.0 && isNumeric(last.getType()) && isNumeric(now.getType())) {
    double a = toDouble(last);
    double b = toDouble(now);
    if (std::isfinite(a) && std::isfinite(b)) {
      if (std::fpclassify(a) == FP_SUBNORMAL) a = 0.0;
      if (std::fpclassify(b) == FP_SUBNORMAL) b = 0.0;
      return std::fabs(b - a) >= m_deadBand;
    }
  }
  if (&last == &now) return false;
  return !subutil::sameValue(last, now);
}

// last moves only on a change, so slow drift adds up: with a dead band of 1, after 10.0 a 10.6 is
// ignored and 11.2 is reported, being 1.2 away from 10.0.
bool SubscriptionMsgProvider::updateSingleData(Variant& last, const Variant& now) const {
  const bool changed = dataChanged(last, now);
  if (changed && &last != &now) last = now;
  return changed;
}

void SubscriptionMsgProvider::updateData(NodeValues& values, const Variant& value, uint64_t timestamp,
                                         const Variant& info) const {
  // An unchanged value is dropped under these three triggers; kStatusValueTimestamp and kEvent
  // queue it all the same.
  if (!dataChanged(values.last, value) &&
      (m_trigger == kStatus || m_trigger == kStatusValue || m_trigger == kStatusValueEvent)) {
    return;
  }
  // For a full queue of size 2 holding 1 and 2, a new 3 gives 2 and 3 under kDiscardOldest.
  // Otherwise 3 is dropped and last stays as it was, so that the next value is still compared with
  // the last one queued.
  if (values.queue.size() == m_queueSize) {
    if (m_behaviour != kDiscardOldest) return;
    // A queue of size 0 has nothing to discard and keeps nothing.
    if (values.queue.empty()) return;
    values.queue.pop_front();
  }
  // Catches a queue longer than the limit, which the test for equality above lets through.
  if (values.queue.size() >= m_queueSize) return;
  values.last = value;
  values.queue.emplace_back(value, timestamp, info);
}

ZmqMessage* SubscriptionMsgProvider::createNotifyMessage(const std::string& address) const {
  ZmqMessage* message = createMessage(ZmqMessage::NOTIFICATION, address);
  if (message != nullptr) clearEntryData(*message, 0);
  return message;
}

void SubscriptionMsgProvider::sendMessage(ZmqMessage& message) const {
  if (m_send) m_send(message, message.getMessageType(0).type);
}

// Neighbouring items of the same notify type share a message: Data, Data, Browse, Data goes out as
// three messages with 2, 1 and 1 entries, in the order given. Items without a readable info or a
// node are skipped and turn the result into DL_TYPE_MISMATCH, while the rest is still sent.
DlResult SubscriptionMsgProvider::publish(DlResult status, const std::vector<NotifyItem>& items) {
  DlResult result = DL_OK;
  std::unique_ptr<ZmqMessage> open;
  int32_t openType = -1;
  uint64_t entry = 0;
  for (const NotifyItem& item : items) {
    const NotifyInfo* info = readNotifyInfo(item.info);
    if (info == nullptr) {
      result = DL_TYPE_MISMATCH;
      continue;
    }
    if (info->node() == nullptr) {
      result = DL_TYPE_MISMATCH;
      continue;
    }
    const std::string node = info->node()->str();
    const int32_t type = static_cast<int32_t>(info->notifyType());
    if (!open || type != openType) {
      if (open) sendMessage(*open);
      open.reset(createNotifyMessage(node));
      if (!open) return DL_FAILED;
      const auto kind = type == NotifyType_Browse     ? ZmqMessage::NOTIFICATION_BROWSE
                        : type == NotifyType_Metadata ? ZmqMessage::NOTIFICATION_METADATA
                                                      : ZmqMessage::NOTIFICATION;
      open->setMessageType(kind, false, false, 0);
      open->setStatusCode(status, 0);
      openType = type;
      entry = 0;
    }
    const Variant* data = item.data.getType() == VariantType::UNKNOWN ? nullptr : &item.data;
    // A created message already has its entry 0, so the first item fills that one and later items
    // are appended.
    if (entry == 0) {
      std::string text = node;
      open->setAddress(text, 0);
      open->setData(data, 0);
      open->setTimestamp(info->timestamp(), 0);
    } else {
      open->addData(node, data, info->timestamp());
    }
    ++entry;
  }
  // The loop sends a message only when the type changes, so the last one is still open here.
  if (open) sendMessage(*open);
  return result;
}

// Lists just the addresses served by a node of their own, leaving out those the provider samples.
Variant SubscriptionMsgProvider::getNodes() const {
  std::vector<std::string> addresses;
  for (const auto& [address, value] : nodes) {
    if (value.node != nullptr) addresses.push_back(address);
  }
  Variant out;
  out.setValue(addresses);
  return out;
}

uint64_t SubscriptionMsgProvider::getTimestamp() const { return Util::getTimestamp(); }

}  // namespace comm::datalayer
