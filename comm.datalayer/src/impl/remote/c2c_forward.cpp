/*
 * Forwards the datalayer requests below one connection's base path to another datalayer and brings
 * its answers back under local addresses. A handler takes the client, lets refusal decide,
 * translates the address and passes the request on with the caller's callback. Subscriptions are
 * mirrored: m_subscriptions ties a local subscription to one remote subscription and the addresses
 * it covers, and notify publishes the remote's items locally. A watch thread answers an accepted
 * subscribe that gets no notification in time. m_lock guards the subscription map, m_awaitLock the
 * waiting subscribes, and a gate per entry stops publishing once the entry is closed.
 */
#include "c2c_forward.h"
#include "shared_records.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "configuration_helper.h"
#include "metadata_generated.h"
#include "notify_info_generated.h"
#include "provider.h"
#include "remote_util.h"
#include "sub_properties_generated.h"
#include "trace.h"
#include "util.h"


namespace comm::datalayer {

namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;

constexpr const char* kInprocFrontend = "inproc:///tmp/datalayer/frontend";
constexpr const char* kNested = "_nested";

// The remote's metadata with every reference target behind the prefix and
// without the localised texts; false when the answer is no Metadata.
bool rewriteMetadata(const Variant* value, const std::string& prefix, flatbuffers::FlatBufferBuilder& builder) {
  // A failed request may come without a value, so null is tested first. The type check has to pass
  // before GetRoot, whose accessors do not check what they read.
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS || value->getData() == nullptr ||
      value->getSize() < 12 || !remote::isTable<Metadata>(value)) {
    return false;
  }
  const Metadata* in = flatbuffers::GetRoot<Metadata>(value->getData());
  const AllowedOperations* ops = in->operations();
  const auto operations =
      CreateAllowedOperations(builder, ops->read(), ops->write(), ops->create(), ops->delete_(), ops->browse());
  // Strings, vectors and nested tables are all built before the MetadataBuilder below starts its
  // table, since a FlatBufferBuilder does not allow nesting.
  const auto description = builder.CreateString(in->description());
  const auto descriptionUrl = builder.CreateString(in->descriptionUrl());
  const auto displayName = in->displayName() != nullptr ? builder.CreateString(in->displayName()) : 0;
  const auto unit = in->unit() != nullptr ? builder.CreateString(in->unit()) : 0;
  std::vector<flatbuffers::Offset<Extension>> extensions;
  if (in->extensions() != nullptr) {
    for (const Extension* e : *in->extensions()) {
      extensions.push_back(CreateExtension(builder, builder.CreateString(e->key()), builder.CreateString(e->value())));
    }
  }
  std::vector<flatbuffers::Offset<Reference>> references;
  if (in->references() != nullptr) {
    for (const Reference* r : *in->references()) {
      references.push_back(CreateReference(builder, builder.CreateString(r->type()),
                                           builder.CreateString(prefix + r->targetAddress()->str())));
    }
  }
  const auto extensionVector = builder.CreateVector(extensions);
  const auto referenceVector = builder.CreateVector(references);
  MetadataBuilder out(builder);
  out.add_nodeClass(in->nodeClass());
  out.add_operations(operations);
  out.add_description(description);
  out.add_descriptionUrl(descriptionUrl);
  // A null offset stands for a text the remote did not send; it stays absent instead of becoming
  // an empty string.
  if (!displayName.IsNull()) out.add_displayName(displayName);
  out.add_displayFormat(in->displayFormat());
  if (!unit.IsNull()) out.add_unit(unit);
  out.add_extensions(extensionVector);
  out.add_references(referenceVector);
  builder.Finish(out.Finish());
  return true;
}

}  // namespace

// Only stores the settings; createClient makes the connection.
C2CForward::C2CForward(const std::string& name, const std::string& address, const std::string& basePath,
                       bool reverse)
    : m_name(name), m_address(address), m_basePath(basePath), m_reverse(reverse) {}

// The watch thread stops first, because it publishes through entries of m_subscriptions. The
// client goes next, and the entries are cleared only after that.
C2CForward::~C2CForward() {
  stopWatch();
  removeClient();
  {
    Lock lock(m_lock);
    m_subscriptions.clear();
  }
  waitConnectTask();
}

// Forward mode needs just a client to the remote address. In reverse mode a provider at that
// address takes the requests, and a client to the in-process frontend carries them out. A null
// factory or a failed creation is not reported here; the handlers then answer
// DL_CLIENT_NOT_CONNECTED when there is no client.
DlResult C2CForward::createClient(IDataLayerFactory2* factory) {
  if (factory == nullptr) return DL_OK;
  if (!m_reverse) {
    m_client.store(factory->createClient2(m_address));
    return DL_OK;
  }
  // The client is stored before the provider starts, since a request can arrive as soon as the
  // provider is running.
  m_client.store(factory->createClient2(kInprocFrontend));
  IProvider* provider = factory->createProvider2(m_address);
  m_provider.store(provider);
  if (provider != nullptr) {
    // Two registrations: one for the connection's own node and one for everything below it.
    // removeClient has to undo both for a shared provider.
    provider->registerSubscriptionNode(m_basePath + "/" + m_name, this);
    provider->registerSubscriptionNode(m_basePath + "/" + m_name + "/**", this);
    // start waits for the remote's first answer, seconds when it cannot be
    // reached: it runs on a thread of its own, so that a load does not hold
    // the connections' lock for it.
    std::lock_guard<std::mutex> lock(m_startLock);
    try {
      // The task uses the bare provider pointer, so removeClient waits for m_startTask before it
      // deletes the provider.
      m_startTask = std::async(std::launch::async, [provider] { provider->start(); });
    } catch (const std::system_error&) {
      // When no thread can be created, the start runs here and the caller waits for it.
      provider->start();
    }
  }
  return DL_OK;
}

// Can be called again: both pointers are exchanged for null, so a second call finds nothing to
// release.
void C2CForward::removeClient() {
  // A remote that never took the connection answers neither the start nor
  // the stop: closing it does not wait for them.
  auto* own = m_reverse && m_address != "intern" ? dynamic_cast<Provider*>(m_provider.load()) : nullptr;
  if (own != nullptr && !own->isConnected()) providerImplOf(*own).giveUpAcknowledge();
  {
    std::lock_guard<std::mutex> lock(m_startLock);
    if (m_startTask.valid()) m_startTask.wait();
    m_startTask = std::future<void>();
  }
  // "intern" is the factory's shared client or provider: lent, so only
  // this forward's registrations go with it.
  const bool lent = m_address == "intern";
  // The provider first: it calls into the client.
  if (IProvider* provider = m_provider.exchange(nullptr)) {
    if (lent) {
      provider->unregisterSubscriptionNode(m_basePath + "/" + m_name);
      provider->unregisterSubscriptionNode(m_basePath + "/" + m_name + "/**");
    } else {
      delete provider;
    }
  }
  IClient* client = m_client.exchange(nullptr);
  // A client is left alone only when it is the shared one, which is the case for "intern" in
  // forward mode. In reverse mode the client was created for the in-process frontend and is
  // deleted even if the provider is lent.
  if (client != nullptr && !(lent && !m_reverse)) delete client;
}

// Decides whether a request may go on; DL_OK lets it pass. Only reverse mode is checked, because
// there the request is carried out on this host.
DlResult C2CForward::refusal(const std::string& address, remote::Operation operation) const {
  if (!m_reverse) return DL_OK;
  const std::string local = remoteAddress(address);
  // Below the base path the request would go on without token: what serves
  // there would take it for one of the host's own.
  const bool below = remote::inBase(m_basePath, local);
  // Without a token, without m_rights or for an address below the base path the answer is no, so a
  // missing setting refuses and does not permit.
  const auto grants = [&](const remote::Requester& who) {
    const Token* token = who.token();
    return !below && token != nullptr && m_rights && remote::allows(m_rights(local, *token), operation);
  };
  // The creator's token is not asked again: once it has run out, the
  // connection carries nothing any more.
  if (m_creator.limited() && (m_creator.expired() || !grants(m_creator))) return DL_SEC_UNAUTHORIZED;
  // The remote is this host: its own peers ask through it.
  if (m_reachesHost.load()) {
    // Looks up who is asking at this moment through the provider, so it belongs in the thread that
    // handles the request.
    const remote::Requester requester = remote::Requester::current(m_provider.load());
    if (requester.limited() && !grants(requester)) return DL_SEC_UNAUTHORIZED;
  }
  return DL_OK;
}

// A wait of zero seconds only polls the task and does not block. An invalid future means that no
// task was started.
bool C2CForward::connectTaskRunning() const {
  return m_connectTask.valid() && m_connectTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void C2CForward::waitConnectTask() {
  if (m_connectTask.valid()) m_connectTask.wait();
}

// Ends with a slash, so that prefix and remote address join directly. notify relies on it when it
// cuts the prefix off again to get the remote address.
std::string C2CForward::prefix() const { return m_basePath + "/" + m_name + "/"; }

std::string C2CForward::remoteAddress(const std::string& address) const {
  return remote::ConfigurationHelper::getForwardAddress(m_basePath, address);
}

// Requests go out with an empty token: the requester's own credential stays
// on this controller; the remote sees this forward's client.

void C2CForward::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  // The pointer is loaded once, so the null test and the call below see the same client even if
  // removeClient exchanges it in between.
  IClient* client = m_client.load();
  if (client == nullptr) return callback(DL_CLIENT_NOT_CONNECTED, nullptr);
  if (const DlResult refused = refusal(address, remote::Operation::Create); static_cast<int32_t>(refused) < 0) {
    return callback(refused, nullptr);
  }
  // createAsync takes a reference, so missing data is passed on as an empty Variant.
  const Variant empty;
  client->createAsync(remoteAddress(address), data != nullptr ? *data : empty, callback, "");
}

void C2CForward::onRemove(const std::string& address, const ResponseCallback& callback) {
  IClient* client = m_client.load();
  if (client == nullptr) return callback(DL_CLIENT_NOT_CONNECTED, nullptr);
  if (const DlResult refused = refusal(address, remote::Operation::Remove); static_cast<int32_t>(refused) < 0) {
    return callback(refused, nullptr);
  }
  client->removeAsync(remoteAddress(address), callback, "");
}

void C2CForward::onBrowse(const std::string& address, const ResponseCallback& callback) {
  IClient* client = m_client.load();
  if (client == nullptr) return callback(DL_CLIENT_NOT_CONNECTED, nullptr);
  // A refused request is answered here and never reaches the client.
  if (const DlResult refused = refusal(address, remote::Operation::Browse); static_cast<int32_t>(refused) < 0) {
    return callback(refused, nullptr);
  }
  client->browseAsync(remoteAddress(address), callback, "");
}

void C2CForward::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IClient* client = m_client.load();
  if (client == nullptr) return callback(DL_CLIENT_NOT_CONNECTED, nullptr);
  if (const DlResult refused = refusal(address, remote::Operation::Read); static_cast<int32_t>(refused) < 0) {
    return callback(refused, nullptr);
  }
  const Variant empty;
  client->readAsync(remoteAddress(address), data != nullptr ? *data : empty, callback, "");
}

void C2CForward::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  IClient* client = m_client.load();
  if (client == nullptr) return callback(DL_CLIENT_NOT_CONNECTED, nullptr);
  if (const DlResult refused = refusal(address, remote::Operation::Write); static_cast<int32_t>(refused) < 0) {
    return callback(refused, nullptr);
  }
  const Variant empty;
  client->writeAsync(remoteAddress(address), data != nullptr ? *data : empty, callback, "");
}

void C2CForward::onMetadata(const std::string& address, const ResponseCallback& callback) {
  IClient* client = m_client.load();
  if (client == nullptr) return callback(DL_CLIENT_NOT_CONNECTED, nullptr);
  if (const DlResult refused = refusal(address, remote::Operation::Metadata); static_cast<int32_t>(refused) < 0) {
    return callback(refused, nullptr);
  }
  // The answer comes later, so the callback and the prefix are captured by value, and this object
  // is not needed to rewrite it.
  ResponseCallback wrapped = [callback, prefix = prefix()](DlResult result, const Variant* value) {
    flatbuffers::FlatBufferBuilder builder(1024);
    if (!rewriteMetadata(value, prefix, builder)) {
      // An answer without usable metadata is reported as DL_INVALID_VALUE whatever the remote's
      // result was; the received value is passed along unchanged.
      callback(DL_INVALID_VALUE, value);
      return;
    }
    Variant out;
    // Refers to the builder's buffer without copying. The builder lives until this lambda returns,
    // so the value is valid only during the callback.
    out.setNotOwned(VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
    callback(result, &out);
  };
  client->metadataAsync(remoteAddress(address), wrapped, "");
}

// The first address of a local subscription creates the remote subscription; further addresses
// only join it. The remote calls are made without m_lock, because notify needs that lock and would
// otherwise be held up for the whole round trip.
DlResult C2CForward::onSubscription(ISubscription* subscription, const std::string& address) {
  IClient* client = m_client.load();
  if (client == nullptr || subscription == nullptr) return DL_CLIENT_NOT_CONNECTED;
  if (const DlResult refused = refusal(address, remote::Operation::Subscribe); static_cast<int32_t>(refused) < 0) return refused;
  const std::string remote = remoteAddress(address);
  std::string remoteId;
  {
    Lock lock(m_lock);
    const auto found = m_subscriptions.find(subscription);
    if (found != m_subscriptions.end()) {
      // The address is recorded before the remote subscribe. An unsubscription of another node in
      // the meantime then does not find the set empty and drop the entry.
      found->second.remoteAddresses.insert(remote);
      remoteId = found->second.remoteId;
    }
  }
  if (remoteId.empty()) {
    const Variant* received = subscription->getProps();
    const SubscriptionProperties* props = received != nullptr ? readSubscriptionProperties(*received) : nullptr;
    if (props == nullptr || props->id() == nullptr) return DL_TYPE_MISMATCH;
    SubscriptionPropertiesT copy;
    props->UnPackTo(&copy);
    // The remote subscription gets an id of its own derived from the local one: "sub1" becomes
    // "sub1_nested".
    copy.id += kNested;
    flatbuffers::FlatBufferBuilder builder(512);
    builder.Finish(SubscriptionProperties::Pack(builder, &copy));
    Variant properties;
    properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    // A failed creation shows in the subscribe that follows.
    client->createSubscriptionSync(properties, publishCallback(subscription), "");
    Lock lock(m_lock);
    TSubData& entry = m_subscriptions[subscription];
    // publishCallback has already made the entry, still without an id. If another call has set the
    // id since, that one is kept and used.
    if (entry.remoteId.empty()) entry.remoteId = copy.id;
    entry.remoteAddresses.insert(remote);
    remoteId = entry.remoteId;
  }
  const DlResult result = client->subscribeSync(remoteId, remote);
  if (static_cast<int32_t>(result) >= 0) {
    // Accepted: the provider leaves the subscribe open until this forward
    // publishes for the node. A remote that takes the connection but does
    // not answer (a hung controller) must not leave it open for good.
    uint64_t generation = 0;
    {
      Lock lock(m_lock);
      const auto found = m_subscriptions.find(subscription);
      // The entry can be gone by now through an unsubscription. The generation then stays 0 and
      // nothing is awaited.
      if (found != m_subscriptions.end()) generation = found->second.generation;
    }
    if (generation != 0) await(subscription, generation, remote);
  }
  if (static_cast<int32_t>(result) < 0) {
    // The provider forgets a refused address without an unsubscription; so
    // does the client's record, which would otherwise subscribe it again.
    client->unsubscribeSync(remoteId, remote);
    bool last = false;
    {
      Lock lock(m_lock);
      const auto found = m_subscriptions.find(subscription);
      if (found != m_subscriptions.end()) {
        found->second.remoteAddresses.erase(remote);
        // If the refused address was the only one, the entry goes too, and the next subscribe
        // creates the remote subscription afresh.
        last = found->second.remoteAddresses.empty();
        if (last) m_subscriptions.erase(found);
      }
    }
    if (last) client->unsubscribeSync(remoteId);
  }
  return result;
}

// Undoes one address, and with the last one the entry and the remote subscription. An unknown
// subscription counts as done, so a repeated call does no harm.
DlResult C2CForward::onUnsubscription(ISubscription* subscription, const std::string& address) {
  IClient* client = m_client.load();
  const std::string remote = remoteAddress(address);
  std::string remoteId;
  bool last = false;
  std::shared_ptr<PublishGate> gate;
  {
    Lock lock(m_lock);
    const auto found = m_subscriptions.find(subscription);
    if (found == m_subscriptions.end()) return DL_OK;
    remoteId = found->second.remoteId;
    found->second.remoteAddresses.erase(remote);
    last = found->second.remoteAddresses.empty();
    if (last) {
      // The shared pointer keeps the gate alive after the entry is erased, so that it can be
      // closed once m_lock is free.
      gate = found->second.gate;
      m_subscriptions.erase(found);
    }
  }
  // Waits for a notification in flight; none follows.
  if (gate) close(gate);
  // Also without a connection: the client would otherwise keep subscribing
  // the node again.
  if (client == nullptr) return DL_OK;
  // With an address the call drops one node; the call without an address below is for the whole
  // remote subscription.
  client->unsubscribeSync(remoteId, remote);
  if (last) client->unsubscribeSync(remoteId);
  return DL_OK;
}

IClient::NotifyCallback C2CForward::publishCallback(ISubscription* subscription) {
  // The entry's generation tells its notifications from those of an earlier
  // entry of a subscription object at the same place.
  uint64_t generation = 0;
  {
    Lock lock(m_lock);
    TSubData& entry = m_subscriptions[subscription];
    // A generation of 0 marks a fresh entry. An entry that already has one keeps it, so callbacks
    // made for the same entry carry the same number.
    if (entry.generation == 0) entry.generation = m_nextGeneration++;
    generation = entry.generation;
  }
  return [this, subscription, generation](DlResult status, const std::vector<NotifyItem>& items) {
    notify(subscription, generation, status, items);
  };
}

// Taking the gate's lock waits for a running publish, because notify and publishTimeout hold it
// while they publish. Once this returns, both find closed set and leave the subscription alone.
void C2CForward::close(const std::shared_ptr<PublishGate>& gate) {
  std::lock_guard<std::mutex> lock(gate->lock);
  gate->closed = true;
}

// Runs for notifications of the remote subscription. It rewrites their node addresses, settles the
// waiting subscribes and publishes, with m_lock held only for the lookup at the start.
void C2CForward::notify(ISubscription* subscription, uint64_t generation, DlResult status,
                        const std::vector<NotifyItem>& items) {
  std::shared_ptr<PublishGate> gate;
  {
    Lock lock(m_lock);
    const auto entry = m_subscriptions.find(subscription);
    // A late notification for an entry that was removed, or replaced by a newer one at the same
    // pointer, is dropped here before the subscription is touched.
    if (entry == m_subscriptions.end() || entry->second.generation != generation) return;
    gate = entry->second.gate;
  }
  const std::string pre = prefix();
  std::vector<NotifyItem> out;
  out.reserve(items.size());
  for (const NotifyItem& item : items) {
    const NotifyInfo* info = readNotifyInfo(item.info);
    // An item whose info cannot be read has no node to publish for and is left out; the other
    // items still go through.
    if (info == nullptr) continue;
    const std::string node = info->node() != nullptr ? info->node()->str() : std::string();
    flatbuffers::FlatBufferBuilder builder(256);
    // The info is rebuilt and not patched, since the longer node name does not fit into the
    // received flatbuffer. Data, timestamp, type and sequence number are taken over as they came.
    const auto nodeOffset = builder.CreateString(pre + node);
    const auto eventType = info->eventType() != nullptr ? builder.CreateString(info->eventType()) : 0;
    const auto sourceName = info->sourceName() != nullptr ? builder.CreateString(info->sourceName()) : 0;
    NotifyInfoBuilder rebuilt(builder);
    rebuilt.add_node(nodeOffset);
    rebuilt.add_timestamp(info->timestamp());
    rebuilt.add_notifyType(info->notifyType());
    if (!eventType.IsNull()) rebuilt.add_eventType(eventType);
    rebuilt.add_sequenceNumber(info->sequenceNumber());
    if (!sourceName.IsNull()) rebuilt.add_sourceName(sourceName);
    builder.Finish(rebuilt.Finish());
    NotifyItem copy;
    copy.data = item.data;
    copy.info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    out.push_back(std::move(copy));
  }
  // An error (the remote lost, the node refused) is published and the node
  // stays subscribed: the client subscribes it again every error interval
  // until the remote serves it again.
  // Only this entry's gate is held while publishing: the forward's lock
  // stays free for the provider thread.
  // Each accepted subscribe of a node waits for one notification of it.
  std::vector<NotifyItem> extra;
  for (size_t i = 0; i < out.size(); ++i) {
    const NotifyInfo* info = readNotifyInfo(out[i].info);
    const std::string node = info != nullptr && info->node() != nullptr ? info->node()->str() : std::string();
    // Keeps substr within the string when the info cannot be read back and the node is empty.
    if (node.size() < pre.size()) continue;
    // The normal publish below answers one waiting subscribe, so answered returns the number
    // beyond that. With three subscribes waiting for a node, two extra copies are queued and the
    // node is published three times.
    for (size_t n = answered(subscription, generation, node.substr(pre.size())); n > 0; --n) extra.push_back(out[i]);
  }
  std::lock_guard<std::mutex> open(gate->lock);
  // Tested under the gate's lock, because onUnsubscription may have closed the gate since the
  // lookup above.
  if (gate->closed) return;
  subscription->publish(status, out);
  // The copies go out one per publish, so that each counts as a notification of its own.
  for (const NotifyItem& item : extra) subscription->publish(status, {item});
}

// Notes an accepted subscribe with its deadline. The entry is settled either by a notification,
// through answered, or by the watch thread once the deadline has passed.
void C2CForward::await(ISubscription* subscription, uint64_t generation, const std::string& remote) {
  std::lock_guard<std::mutex> lock(m_awaitLock);
  if (m_watchStop) return;
  m_awaiting.push_back({subscription, generation, remote,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_firstNotifyMs.load())});
  // The thread starts with the first waiting subscribe. Test and start happen under m_awaitLock,
  // so two subscribes cannot start two threads.
  if (!m_watch.joinable()) {
    try {
      m_watch = std::thread([this] { watchAwaiting(); });
    } catch (const std::system_error&) {
      // No thread: the subscribe is answered by the remote only.
      m_awaiting.pop_back();
      return;
    }
  }
  // Wakes the thread so that it works out the nearest deadline again with the new entry.
  m_awaitWake.notify_one();
}

// Removes all waiting entries of this node and returns how many more notifications they need than
// the one about to be published. One entry or none gives 0, three give 2.
size_t C2CForward::answered(ISubscription* subscription, uint64_t generation, const std::string& remote) {
  std::lock_guard<std::mutex> lock(m_awaitLock);
  size_t count = 0;
  for (auto it = m_awaiting.begin(); it != m_awaiting.end();) {
    if (it->subscription == subscription && it->generation == generation && it->remote == remote) {
      it = m_awaiting.erase(it);
      ++count;
    } else {
      ++it;
    }
  }
  return count > 1 ? count - 1 : 0;
}

// Sleeps until the nearest deadline and publishes a timeout for what is due. With deadlines at 300
// and 500 ms it wakes at 300, takes that entry and then waits for the other.
void C2CForward::watchAwaiting() {
  std::unique_lock<std::mutex> lock(m_awaitLock);
  while (!m_watchStop) {
    auto next = std::chrono::steady_clock::time_point::max();
    for (const Awaiting& a : m_awaiting) next = std::min(next, a.due);
    if (next == std::chrono::steady_clock::time_point::max()) {
      // Nothing is waiting, so there is no deadline; await or stopWatch wakes the thread.
      m_awaitWake.wait(lock);
      continue;
    }
    // Woken before the deadline: the list or the stop flag may have changed, so both are looked at
    // again.
    if (m_awaitWake.wait_until(lock, next) != std::cv_status::timeout) continue;
    const auto now = std::chrono::steady_clock::now();
    std::vector<Awaiting> due;
    for (auto it = m_awaiting.begin(); it != m_awaiting.end();) {
      if (it->due <= now) {
        due.push_back(std::move(*it));
        it = m_awaiting.erase(it);
      } else {
        ++it;
      }
    }
    // The due entries have been moved out, so the lock can be released while publishing. A slow
    // publish then does not hold up await and answered.
    lock.unlock();
    for (const Awaiting& a : due) publishTimeout(a);
    lock.lock();
  }
}

// The stop flag is set together with clearing the list, and await adds nothing once it is set. Due
// entries that the thread has already taken out are still published before the join returns.
void C2CForward::stopWatch() {
  {
    std::lock_guard<std::mutex> lock(m_awaitLock);
    m_watchStop = true;
    m_awaiting.clear();
  }
  m_awaitWake.notify_all();
  // Joining also has to wait for a timeout being published, since that uses this object. A thread
  // cannot join itself, hence the comparison of the ids.
  if (m_watch.joinable() && m_watch.get_id() != std::this_thread::get_id()) m_watch.join();
}

// Stands in for the missing first notification, so that the local subscribe gets an answer. The
// entry and the gate are checked as in notify, because the subscription may have ended since the
// deadline was set.
void C2CForward::publishTimeout(const Awaiting& awaiting) {
  std::shared_ptr<PublishGate> gate;
  {
    Lock lock(m_lock);
    const auto entry = m_subscriptions.find(awaiting.subscription);
    if (entry == m_subscriptions.end() || entry->second.generation != awaiting.generation) return;
    gate = entry->second.gate;
  }
  flatbuffers::FlatBufferBuilder builder(256);
  // The awaited address is the remote's, so the prefix turns it into the local node that was
  // subscribed.
  const auto node = builder.CreateString(prefix() + awaiting.remote);
  NotifyInfoBuilder info(builder);
  info.add_node(node);
  info.add_timestamp(Util::getTimestamp());
  info.add_notifyType(NotifyType_Data);
  builder.Finish(info.Finish());
  // One item with the node's info but no data; the status DL_TIMEOUT carries the message.
  std::vector<NotifyItem> items(1);
  items[0].info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  std::lock_guard<std::mutex> open(gate->lock);
  if (gate->closed) return;
  awaiting.subscription->publish(DL_TIMEOUT, items);
}

}  // namespace comm::datalayer
