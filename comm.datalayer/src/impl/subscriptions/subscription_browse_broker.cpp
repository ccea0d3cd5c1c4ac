#include <mutex>

#include "subscription_reflection.h"
#include "message_readers.h"
#include "sub_frame_value.h"
#include "sub_util.h"

namespace comm::datalayer {

bool SubscriptionBrowseBroker::handleMessage(ZmqMessage& message) {
  std::lock_guard<InheritRecursiveMutex> lock(m_database->m_lock);
  auto* record = static_cast<SubscriptionMsgClient*>(m_database->getSubscription(message));
  if (record == nullptr) return true;
  const char* address = message.getAddressString(0);
  if (address == nullptr) return true;
  const auto entry = record->nodeList.find(address);
  if (entry == record->nodeList.end()) return true;
  const Variant value = subutil::frameValue(message.getData(0));
  if (subutil::sameValue(value, entry->second.value)) return false;
  entry->second.value = value;
  return true;
}

}  // namespace comm::datalayer
