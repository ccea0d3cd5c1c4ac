#include "subscription_msg.h"
#include "message_readers.h"
#include "shared_records.h"

#include <algorithm>
#include <cstring>

#include "sub_util.h"

namespace comm::datalayer {

SubscriptionMsg::SubscriptionMsg(ZmqMessage& message) : m_message(&message) {}

SubscriptionMsg::~SubscriptionMsg() = default;

void SubscriptionMsg::notify(DlResult result, const std::vector<NotifyItem>& items) {
  if (m_notification) m_notification(result, items);
}

DlResult SubscriptionMsg::copyMessage() {
  if (m_copy) return DL_OK;
  if (m_message == nullptr) return DL_RT_NOVALIDDATA;
  m_copy = std::make_unique<ZmqMessage>(*m_message, false);
  m_message = m_copy.get();

  const zmq_msg_t* frame = m_message->getData(0);
  if (frame == nullptr) return DL_RT_NOVALIDDATA;
  ValueView view;
  if (static_cast<int32_t>(readValueFrame(frame, view)) < 0 || view.type > wire::kMaxVariantType ||
      view.type != static_cast<uint32_t>(VariantType::FLATBUFFERS)) {
    return DL_RT_NOVALIDDATA;
  }
  if (static_cast<int32_t>(m_propertiesVariant.setFlatbuffers(view.data, view.size)) < 0) return DL_RT_NOVALIDDATA;
  m_properties = readSubscriptionProperties(m_propertiesVariant);
  if (m_properties == nullptr) return DL_RT_NOVALIDDATA;

  // The last Sampling rule with a table decides whether it is real time.
  m_realtime = false;
  if (m_properties->rules() != nullptr) {
    for (const Property* rule : *m_properties->rules()) {
      if (rule == nullptr || rule->rule_type() != Properties_Sampling || rule->rule() == nullptr) continue;
      const auto* sampling = rule->rule_as_Sampling();
      m_realtime = subutil::hasField(sampling, Sampling::VT_SAMPLINGINTERVAL) && sampling->samplingInterval() == 0;
    }
  }
  return DL_OK;
}

uint32_t SubscriptionMsg::getRequestID() const { return m_message != nullptr ? m_message->getRequestID(0) : 0; }

std::string SubscriptionMsg::getID() const {
  if (m_properties != nullptr && m_properties->id() != nullptr) return m_properties->id()->str();
  if (m_message != nullptr) {
    if (const char* address = addressText(*m_message, 0)) return address;
  }
  return {};
}

ServerAddress SubscriptionMsg::getClientIdentity() const {
  if (m_message == nullptr) return {};
  zmq_msg_t* identity = m_message->getClientIdentity();
  if (identity == nullptr) return {};
  return ServerAddress(identity);
}

bool SubscriptionMsg::less(const SubscriptionMsg* a, const SubscriptionMsg* b) {
  const ServerAddress ia = a != nullptr ? a->getClientIdentity() : ServerAddress();
  const ServerAddress ib = b != nullptr ? b->getClientIdentity() : ServerAddress();
  // Plain lexicographic order of the bytes: a proper prefix sorts first, so
  // identities sharing a prefix never compare equal.
  const size_t common = std::min(ia.size(), ib.size());
  const int order = common == 0 ? 0 : std::memcmp(ia.data(), ib.data(), common);
  if (order != 0) return order < 0;
  if (ia.size() != ib.size()) return ia.size() < ib.size();
  const uint32_t ra = a != nullptr ? a->getRequestID() : 0;
  const uint32_t rb = b != nullptr ? b->getRequestID() : 0;
  return ra < rb;
}

ZmqMessage* SubscriptionMsg::createMessage(ZmqMessage::MessageTypes type, const std::string& address) const {
  if (m_message == nullptr) return nullptr;
  auto* message = new ZmqMessage(*m_message, false);
  message->setMessageType(type, false, false, 0);
  std::string text = address;
  message->setAddress(text, 0);
  return message;
}

}  // namespace comm::datalayer
