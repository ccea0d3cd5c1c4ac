/*
 * Keeps subscription records, client entries and counters in step with the messages that pass.
 * handleMessage looks up the record and hands its position to insertNode or removeNode: a record
 * is created for its first node and deleted with its last, and a client entry goes with its last
 * record. m_records owns the records through raw pointers, while client entries only borrow them.
 * Methods that hold m_lock call others that take it again, so the lock has to be recursive.
 */
#include "sub_database.h"
#include "message_readers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "sub_util.h"

namespace comm::datalayer {

namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;

// Stops at zero instead of wrapping: 2 less 5 gives 0.
void decrement(uint32_t& counter, uint32_t amount) { counter -= std::min(counter, amount); }

// Whether the message's envelope (frames before the delimiter) is `envelope`.
bool hasEnvelope(const ZmqMessage& message, const std::vector<std::string>& envelope) {
  const uint64_t length = envelopeLength(message);
  // The length includes the delimiter, so two identities make a length of 3. Zero is ruled out
  // first, as the unsigned subtraction would wrap.
  if (length < 1 || length - 1 != envelope.size()) return false;
  for (uint64_t i = 0; i < envelope.size(); ++i) {
    const zmq_msg_t* frame = message.getPart(i);
    const size_t size = ZmqMessage::getSizeFrom(frame);
    if (size != envelope[i].size() || std::memcmp(ZmqMessage::getDataFrom(frame), envelope[i].data(), size) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

SubscriptionDatabase::ClientInfo::ClientInfo(const zmq_msg_t* identity) {
  // Without an identity, or when the copy fails, an empty frame is set up so that the destructor
  // has one to close.
  if (identity == nullptr || ZmqMessage::copyPart(&identityPart, identity) != 0) zmq_msg_init(&identityPart);
}

SubscriptionDatabase::ClientInfo::~ClientInfo() { zmq_msg_close(&identityPart); }

SubscriptionDatabase::SubscriptionDatabase() = default;

SubscriptionDatabase::~SubscriptionDatabase() {
  Lock lock(m_lock);
  // The set and the client entries hold dangling pointers until they are cleared below; clearing
  // neither compares nor follows them.
  for (SubscriptionMsgClient* record : m_records) delete record;
  m_records.clear();
  m_clientTable.clear();
}

// High half of each byte first: the bytes 0x0a 0xf3 give "client-0af3".
std::string SubscriptionDatabase::clientName(const ServerAddress& identity) {
  static const char digits[] = "0123456789abcdef";
  std::string name = "client-";
  for (size_t i = 0; i < identity.size(); ++i) {
    name += digits[identity.data()[i] >> 4];
    name += digits[identity.data()[i] & 0x0f];
  }
  return name;
}

SubscriptionDatabase::Position SubscriptionDatabase::find(ZmqMessage& message) {
  SubscriptionMsg key(message);
  // The comparator also takes the base type, so a key on the stack is enough and no record is
  // built for a lookup.
  return m_records.find(static_cast<const SubscriptionMsg*>(&key));
}

void SubscriptionDatabase::handleMessage(ZmqMessage& message) {
  Lock lock(m_lock);
  Position position = find(message);
  // A message of any kind counts as use of a known subscription, including kinds the switch below
  // ignores.
  if (position != m_records.end()) (*position)->updateUsed();
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  // A response never opens a record, so a late one cannot bring back a subscription already
  // removed.
  if (position == m_records.end() && kind.response) return;
  if (addressText(message, 0) == nullptr) return;  // no node to book
  switch (kind.type) {
    case ZmqMessage::SUBSCRIPTION:
      // A failed subscribe takes back the node booked for it. A successful response books it
      // again, which changes nothing because insertNode ignores a node already listed.
      if (static_cast<int32_t>(message.getStatusCode(0)) < 0) {
        removeNode(position, message);
      } else {
        insertNode(position, message);
      }
      break;
    case ZmqMessage::UNSUBSCRIPTION:
      // Booked by entry 0 alone; further nodes go singly or with the record.
      removeNode(position, message);
      break;
    default:
      break;
  }
}

DlResult SubscriptionDatabase::checkLimits(ZmqMessage& message) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  if (kind.type != ZmqMessage::SUBSCRIPTION || kind.response) return DL_OK;
  const char* address = addressText(message, 0);
  if (address == nullptr) return DL_OK;
  Lock lock(m_lock);
  const Position position = find(message);
  // Subscribing again to a node already held adds nothing, so it passes even at a limit.
  if (position != m_records.end() && (*position)->nodeList.count(address) != 0) return DL_OK;
  // With a limit of 20000, the request passes at 19999 booked nodes and is refused at 20000.
  if (m_counters.numberSubscribedNodes >= m_limits.maxNodes) return DL_TOO_MANY_OPERATIONS;
  zmq_msg_t* identityFrame = message.getClientIdentity();
  if (identityFrame == nullptr) return DL_OK;
  const auto client = m_clientTable.find(ServerAddress(identityFrame));
  // A new client holds nothing yet, so only a limit of zero can refuse it here.
  if (client == m_clientTable.end()) return m_limits.maxNodesPerClient > 0 && m_limits.maxSubscriptionsPerClient > 0
                                                ? DlResult(DL_OK)
                                                : DlResult(DL_TOO_MANY_OPERATIONS);
  // Counted only when the request would open a new subscription; an existing one may still gain
  // nodes at this limit.
  if (position == m_records.end() && client->second->clientRecords.size() >= m_limits.maxSubscriptionsPerClient) {
    return DL_TOO_MANY_OPERATIONS;
  }
  size_t nodes = 0;
  // Summed over the client's subscriptions, so an address held in two of them counts twice.
  for (const SubscriptionMsgClient* record : client->second->clientRecords) nodes += record->nodeList.size();
  return nodes >= m_limits.maxNodesPerClient ? DlResult(DL_TOO_MANY_OPERATIONS) : DlResult(DL_OK);
}

void SubscriptionDatabase::setLimits(const SubscriptionLimits& limits) {
  Lock lock(m_lock);
  m_limits = limits;
}

void SubscriptionDatabase::removeClient(const std::vector<std::string>& envelope, const Ended& ended) {
  if (envelope.empty()) return;
  Lock lock(m_lock);
  const std::string& innermost = envelope.back();
  const auto client = m_clientTable.find(ServerAddress(innermost.data(), innermost.size()));
  if (client == m_clientTable.end()) return;
  // Only the records that came over this very envelope: the innermost
  // identity alone may be another route's peer's.
  std::vector<SubscriptionMsgClient*> gone;
  for (SubscriptionMsgClient* record : client->second->clientRecords) {
    if (record->getMessage() != nullptr && hasEnvelope(*record->getMessage(), envelope)) gone.push_back(record);
  }
  // Collected first and removed here, because removeSubscription erases from clientRecords and may
  // delete the client entry, which would break a walk over that set.
  for (SubscriptionMsgClient* record : gone) {
    if (ended) {
      // The callback runs under the lock while the record and its list still exist; it must not
      // change the list being walked.
      for (const auto& [address, item] : record->nodeList) ended(*record, address);
    }
    removeSubscription(m_records.find(record));
  }
}

void SubscriptionDatabase::insertNode(Position position, ZmqMessage& message) {
  Lock lock(m_lock);
  const char* address = message.getAddressString(0);
  if (address == nullptr) return;
  SubscriptionMsgClient* record = nullptr;
  if (position == m_records.end()) {
    // The pointer owns the new record until the set has accepted it, so a failed copy or a
    // duplicate frees it with no counter touched.
    auto created = std::make_unique<SubscriptionMsgClient>(message);
    created->updateUsed();
    if (static_cast<int32_t>(created->copyMessage()) < 0) return;
    auto [inserted, fresh] = m_records.insert(created.get());
    if (!fresh) return;
    record = created.release();
    ++m_counters.numberSubscriptions;
    const ServerAddress identity = record->getClientIdentity();
    auto client = m_clientTable.find(identity);
    if (client == m_clientTable.end()) {
      ++m_counters.numberClients;
      auto info = std::make_unique<ClientInfo>(record->getMessage()->getClientIdentity());
      info->clientName = clientName(identity);
      // The key views the identity copy in the client entry, not one in the record, since the
      // first record may go while the client stays. The entry lives on the heap, so moving its
      // pointer into the table leaves those bytes in place.
      const ServerAddress key(zmq_msg_data(&info->identityPart), zmq_msg_size(&info->identityPart));
      client = m_clientTable.emplace(key, std::move(info)).first;
    }
    client->second->clientRecords.insert(record);
  } else {
    record = *position;
  }
  // Only a node that is new to the record moves the counters; an existing item is kept as it is.
  if (record->nodeList.try_emplace(address).second) {
    ++m_counters.numberSubscribedNodes;
    if (record->isRTSubscription()) ++m_counters.numberRTSubscribedNodes;
  }
}

// Reads the identity from the record, so it must run before the record is deleted. Erasing the
// last record also removes the client entry.
void SubscriptionDatabase::dropFromClient(SubscriptionMsgClient* record) {
  const auto client = m_clientTable.find(record->getClientIdentity());
  if (client == m_clientTable.end()) return;
  client->second->clientRecords.erase(record);
  if (client->second->clientRecords.empty()) {
    m_clientTable.erase(client);
    decrement(m_counters.numberClients, 1);
  }
}

void SubscriptionDatabase::removeNode(Position position, ZmqMessage& message) {
  Lock lock(m_lock);
  if (position == m_records.end()) return;
  SubscriptionMsgClient* record = *position;
  const char* address = message.getAddressString(0);
  // Erasing yields 1 or 0, so an unsubscribe for an unlisted node leaves the counters alone.
  const uint32_t removed = address != nullptr ? static_cast<uint32_t>(record->nodeList.erase(address)) : 0;
  decrement(m_counters.numberSubscribedNodes, removed);
  if (record->isRTSubscription()) decrement(m_counters.numberRTSubscribedNodes, removed);
  if (record->nodeList.empty()) {
    // Unlinked from the client and the set first and deleted last, so neither keeps a pointer to
    // freed memory.
    dropFromClient(record);
    m_records.erase(position);
    decrement(m_counters.numberSubscriptions, 1);
    delete record;
  }
}

// Takes the record with all its nodes and returns the position after it, which lets
// garbageCollection go on walking. The end position comes back unchanged.
SubscriptionDatabase::Position SubscriptionDatabase::removeSubscription(Position position) {
  Lock lock(m_lock);
  if (position == m_records.end()) return position;
  SubscriptionMsgClient* record = *position;
  // Taken before the list is cleared, since both node counters drop by this amount.
  const auto n = static_cast<uint32_t>(std::min<size_t>(record->nodeList.size(), UINT32_MAX));
  if (record->isRTSubscription()) decrement(m_counters.numberRTSubscribedNodes, n);
  decrement(m_counters.numberSubscribedNodes, n);
  record->nodeList.clear();
  dropFromClient(record);
  Position next = m_records.erase(position);
  decrement(m_counters.numberSubscriptions, 1);
  delete record;
  return next;
}

// Only the broker thread changes the records, and each change takes the
// lock: the walk itself holds none.
void SubscriptionDatabase::garbageCollection() {
  for (Position it = m_records.begin(); it != m_records.end();) {
    if ((*it)->isOutdated()) {
      it = removeSubscription(it);
    } else {
      ++it;
    }
  }
}

// Returns the live record, not a copy; the pointer is valid only until that record is removed.
SubscriptionMsg* SubscriptionDatabase::getSubscription(ZmqMessage& message) {
  const Position position = find(message);
  return position != m_records.end() ? *position : nullptr;
}

// Walks the whole table, which is keyed by identity bytes and not by name.
SubscriptionDatabase::ClientInfo* SubscriptionDatabase::findClientInfo(const std::string& name) {
  for (auto& [key, info] : m_clientTable) {
    if (info->clientName == name) return info.get();
  }
  return nullptr;
}

std::set<std::string> SubscriptionDatabase::getClients() {
  Lock lock(m_lock);
  std::set<std::string> names;
  for (const auto& [key, info] : m_clientTable) names.insert(info->clientName);
  return names;
}

std::set<std::string> SubscriptionDatabase::getSubscriptionIDs(const std::string& name) {
  Lock lock(m_lock);
  std::set<std::string> ids;
  if (ClientInfo* info = findClientInfo(name)) {
    for (SubscriptionMsgClient* record : info->clientRecords) ids.insert(record->getID());
  }
  return ids;
}

SubscriptionDatabase::NodeList SubscriptionDatabase::getSubscriptionNodes(const std::string& name,
                                                                          const std::string& id) {
  Lock lock(m_lock);
  if (ClientInfo* info = findClientInfo(name)) {
    for (SubscriptionMsgClient* record : info->clientRecords) {
      // Copied while the lock is held, so the caller's list is unaffected by later changes.
      if (record->getID() == id) return record->nodeList;
    }
  }
  return {};
}

DlResult SubscriptionDatabase::getSubscriptionProperty(const std::string& name, const std::string& id,
                                                       SubscriptionPropertiesT& properties) {
  Lock lock(m_lock);
  if (ClientInfo* info = findClientInfo(name)) {
    for (SubscriptionMsgClient* record : info->clientRecords) {
      // A record without readable properties is passed over. If none matches, the result is
      // DL_INVALID_ADDRESS and the caller's object stays untouched.
      if (record->getID() != id || record->getProperties() == nullptr) continue;
      record->getProperties()->UnPackTo(&properties);
      return DL_OK;
    }
  }
  return DL_INVALID_ADDRESS;
}

SubscriptionCounters SubscriptionDatabase::getStats() {
  Lock lock(m_lock);
  return m_counters;
}

}  // namespace comm::datalayer
