/*
 * Runs a provider's side of the broker protocol on one thread and gives callers a thin handle to
 * it. Provider forwards to a shared ProviderImpl, whose thread works the broker's DEALER socket,
 * the connection monitor and one end of an inproc PAIR; other threads send into the other end
 * under m_socketLock. Requests from the broker go to m_holder, and answers are matched by request
 * id in m_openRequests. A new connection announces the holder's nodes again, and a timer retries
 * refused addresses. start and stop wait for an acknowledgement that is held back while m_pending
 * counts unanswered registrations.
 */
#include "provider.h"
#include "message_readers.h"

#include <flatbuffers/flatbuffers.h>
#include <pthread.h>
#include <zmq.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "capabilities_codec.h"
#include "control_comm.h"
#include "monitor_event.h"
#include "util.h"
#include "provider_sysnodes.h"
#include "provider_trace.h"

namespace comm::datalayer {
namespace {

using Lock = std::lock_guard<InheritRecursiveMutex>;

// count casts these values to StatsProvider::SocketType, so they have to stay in step with that
// enumeration.
constexpr uint32_t kBackendIn = 2;
constexpr uint32_t kBackendOut = 3;

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

Variant uint32Variant(uint32_t value) {
  Variant out;
  out.setValue(value);
  return out;
}

}  // namespace

// Shared by the providers of the process, so that two of them do not bind the same inproc address.
std::atomic<uint32_t> ProviderImpl::s_counter{0};

// Accepts both the handle and the implementation behind it. A null pointer fails both casts and
// gives false; a handle whose marker differs is turned down without trying the second cast.
bool isLibraryProvider(const IProvider* provider) {
  if (const auto* handle = dynamic_cast<const Provider*>(provider)) {
    return handle->marker == kProviderMarker;
  }
  if (const auto* impl = dynamic_cast<const ProviderImpl*>(provider)) {
    return impl->marker == kProviderMarker;
  }
  return false;
}

// ---- handle ----------------------------------------------------------------

// Where a program defines it (tests make providers with short waits), it
// may change the waits of providers being made. The library defines it
// nowhere.
extern "C" void nodebusProviderOptions(ProviderOptions* options) __attribute__((weak));

namespace {

// The waits makeProvider gives the provider being made on this thread.
thread_local const ProviderOptions* t_nextOptions = nullptr;

// Works on a copy, so the hook changes the waits of this one provider and not the caller's object.
// An undefined weak function has a null address, hence the test before the call. Without options
// from makeProvider the defaults are the starting point.
ProviderOptions optionsOfNextProvider() {
  ProviderOptions options = t_nextOptions != nullptr ? *t_nextOptions : ProviderOptions();
  if (nodebusProviderOptions != nullptr) nodebusProviderOptions(&options);
  return options;
}

}  // namespace

// The Provider constructor has no parameter for the options, so they travel through a thread-local
// pointer that optionsOfNextProvider reads during construction. Being thread-local, it keeps
// providers made at the same time on other threads apart.
Provider* makeProvider(void* context, const std::string& connectionString, std::function<void(Provider*)> onDestroyed,
                       ControlComm* control, const ProviderOptions& options) {
  t_nextOptions = &options;
  auto* provider = new Provider(context, connectionString, std::move(onDestroyed), control);
  // The pointer refers to the caller's object, which may be gone by the next construction on this
  // thread; a Provider built directly must find null here and take the defaults.
  t_nextOptions = nullptr;
  return provider;
}

// The unchecked cast relies on the constructor, which puts a ProviderImpl into m_impl.
ProviderImpl& providerImplOf(Provider& provider) { return static_cast<ProviderImpl&>(*provider.m_impl); }

Provider::Provider(void* context, const std::string& connectionString, std::function<void(Provider*)> onDestroyed,
                   ControlComm* control)
    : m_onDestroyed(std::move(onDestroyed)) {
  // The connection string is used just for this replacement; with a control passed in, the address
  // comes from that object.
  if (control == nullptr) {
    control = new ControlComm(connectionString, 2070);
  }
  m_impl = std::make_shared<ProviderImpl>(context, control, optionsOfNextProvider());
}

// Two ways to end: from another thread, destroy stops and joins the provider thread. On the
// provider thread itself stop refuses to wait, so the thread is told to wind down and is given its
// own reference to the implementation.
Provider::~Provider() {
  ProviderImpl& impl = providerImplOf(*this);
  if (impl.isProviderThread()) {
    impl.destroyFromOwnThread(std::static_pointer_cast<ProviderImpl>(m_impl));
  } else {
    impl.destroy();
  }
  // Runs while m_impl is still held, so the callback can still be given a handle with an
  // implementation behind it.
  if (m_onDestroyed) {
    m_onDestroyed(this);
  }
  m_impl.reset();
}

DlResult Provider::registerType(const std::string& address, const std::string& bfbsPath) {
  return m_impl->registerType(address, bfbsPath);
}
DlResult Provider::registerType(const std::string& address, const Variant& value) {
  return m_impl->registerType(address, value);
}
DlResult Provider::getRegisteredType(const std::string& address, Variant& out) {
  return m_impl->getRegisteredType(address, out);
}
DlResult Provider::unregisterType(const std::string& address) { return m_impl->unregisterType(address); }
DlResult Provider::registerNode(const std::string& address, IProviderNode* node) {
  return m_impl->registerNode(address, node);
}
DlResult Provider::registerNode(const char* address, IProviderNode* node) { return m_impl->registerNode(address, node); }
DlResult Provider::unregisterNode(const std::string& address) { return m_impl->unregisterNode(address); }
DlResult Provider::unregisterNode(const char* address) { return m_impl->unregisterNode(address); }
DlResult Provider::setTimeoutNode(IProviderNode* node, uint32_t timeoutMs) {
  return m_impl->setTimeoutNode(node, timeoutMs);
}
DlResult Provider::start() { return m_impl->start(); }
DlResult Provider::stop() { return m_impl->stop(); }
bool Provider::isConnected() const { return m_impl->isConnected(); }
const Variant* Provider::getToken() { return m_impl->getToken(); }
DlResult Provider::registerSubscriptionNode(const std::string& address, ISubscriptionNode* node) {
  return m_impl->registerSubscriptionNode(address, node);
}
DlResult Provider::unregisterSubscriptionNode(const std::string& address) {
  return m_impl->unregisterSubscriptionNode(address);
}
DlResult Provider::getRegisteredNodePaths(Variant& out) { return m_impl->getRegisteredNodePaths(out); }
DlResult Provider::publishEvent(const Variant& data, const Variant& eventInfo) {
  return m_impl->publishEvent(data, eventInfo);
}
DlResult Provider::registerNodeRT(const std::string& address) { return m_impl->registerNodeRT(address); }
DlResult Provider::unregisterNodeRT(const std::string& address) { return m_impl->unregisterNodeRT(address); }
DlResult Provider::getRejectedNodePaths(Variant& out) { return m_impl->getRejectedNodePaths(out); }
std::string Provider::getThreadName() const { return static_cast<const ProviderImpl&>(*m_impl).getThreadName(); }
uint32_t Provider::getOpenRequests() const { return static_cast<const ProviderImpl&>(*m_impl).getOpenRequests(); }
ProviderHolder::NodeList Provider::getNodes() { return providerImplOf(*this).getNodes(); }
DlResult Provider::findMDDB(const std::string& address, Variant& out) {
  return providerImplOf(*this).findMDDB(address, out);
}

// ---- construction ----------------------------------------------------------

ProviderImpl::ProviderImpl(void* context, ControlComm* control, ProviderOptions options)
    : m_options(std::move(options)),
      m_idleTimeout([this] { onIdleTimeout(); }),
      m_responseTimeout([this] { onResponseTimeout(); }),
      m_reconnectTimeout([this] { onReconnect(); }),
      m_rejectedTimeout([this] { registerRejected(); }),
      m_registrationAnswer([this](ZmqMessage* answer) { registerResponse(answer); }),
      m_control(control),
      m_context(context),
      m_holder(sendToBrokerCallback(), this, m_options.holder) {
  // A CURVE key in text form has 40 characters plus the terminating zero, which is why onReconnect
  // later passes a length of 40.
  char publicKey[41] = {};
  char secretKey[41] = {};
  if (zmq_curve_keypair(publicKey, secretKey) == 0) {
    m_keyPublic = publicKey;
    m_keySecret = secretKey;
  }
  const uint32_t number = s_counter.fetch_add(1) + 1;
  m_inprocAddress = "inproc://prov-" + std::to_string(number);
  m_monitorAddress = m_inprocAddress + "-mon";
  registerType("provider/database", providerStatisticsDatabase());
  // Also creates the statistics objects, so a provider has its identity text and its statistics
  // before start is called.
  initIdentity();
}

ProviderImpl::~ProviderImpl() {
  // The handle has stopped the thread, or this runs on the thread after its
  // loop; what is left are the nodes of the statistics, which unregister
  // through this object (the holder's own go with the holder).
  destroyProvider();
}

// Must not run on the provider thread: stop would return at once there and leave the thread
// running on an object about to go.
void ProviderImpl::destroy() {
  unregisterType("provider/database");
  stop();
}

// self is the handle's reference. Parked in m_selfKeep, it keeps this object alive after the
// handle has gone, until providerThread drops it as its last action.
void ProviderImpl::destroyFromOwnThread(std::shared_ptr<ProviderImpl> self) {
  PROVIDER_TRACE_WARN("Provider deleted on its own thread: the thread ends the provider");
  // The thread still serves the broker while it winds down, but the caller
  // may free its handlers as soon as the delete returns: from here on
  // requests are answered without them.
  m_holder.withdrawHandlers();
  unregisterType("provider/database");
  // Orders this teardown after the start and stop calls of other threads;
  // a stop running elsewhere right now is not waited for.
  if (m_lifecycleLock.try_lock()) {
    m_lifecycleLock.unlock();
  }
  std::lock_guard<std::mutex> keepLock(m_selfLock);
  m_selfKeep = std::move(self);
  // Keeps onReconnect from opening a new connection while the thread winds down.
  m_stopping.store(true);
  // Makes the handling of STOP step 0 arm a deadline, because in this case nobody follows up with
  // step 1.
  m_deferredStop.store(true);
  // The loop ends by itself once the withdrawals are answered or the wait
  // for them is over; ending it at once would drop them with the socket.
  sendKillCommand(0);
}

// ---- identity and statistics -----------------------------------------------

void ProviderImpl::initIdentity() {
  // Runs in the constructor and again for each connection attempt that gets a socket. While the
  // flag is set, new random bytes are drawn; dispatchMessage clears it on the first message
  // received, and from then on reconnects keep the same identity.
  if (m_identityFresh) {
    std::lock_guard<std::mutex> lock(m_identityLock);
    for (uint8_t& byte : m_identity) {
      byte = static_cast<uint8_t>(Util::getRandom());
    }
    // Sets the top bit, for example 0x05 becomes 0x85, so the first byte cannot be zero. ZeroMQ
    // reserves routing ids that begin with a zero byte.
    m_identity[0] |= 0x80;
  }
  std::string text;
  {
    std::lock_guard<std::mutex> lock(m_identityLock);
    char buffer[11];
    // Each round writes two hex digits and a zero that the next round overwrites; the last one
    // lands in buffer[10]. The bytes 85 0a ff 01 10 give "850aff0110".
    for (int i = 0; i < 5; ++i) {
      std::snprintf(buffer + 2 * i, 3, "%02x", m_identity[i]);
    }
    m_identityString.assign(buffer, 10);
    text = m_identityString;
  }
  // The old statistics go first, since the packet statistics carry the identity in their address.
  // The work uses the copy in text with m_identityLock released: that mutex is not recursive, so a
  // call to getIdentityString from here would otherwise block for ever.
  destroyProvider();
  m_packetStats = std::make_unique<StatsProvider>(this, "datalayer/statistics/provider/" + text + "/packets", true);
  m_providerStats = std::make_unique<ProviderStatProvider>(this);
  m_holder.newIdentity(text);
}

void ProviderImpl::destroyProvider() {
  m_packetStats.reset();
  m_providerStats.reset();
}

std::string ProviderImpl::getIdentityString() const {
  std::lock_guard<std::mutex> lock(m_identityLock);
  return m_identityString;
}

// Between destroyProvider and the next initIdentity there is no statistics object; packets of that
// time are not counted.
void ProviderImpl::count(uint32_t socketKind, uint32_t kind, uint64_t bytes) {
  if (m_packetStats) {
    m_packetStats->count(static_cast<StatsProvider::SocketType>(socketKind),
                         static_cast<ZmqMessage::MessageTypes>(kind), bytes);
  }
}

std::string ProviderImpl::getThreadName() const {
  std::lock_guard<std::mutex> lock(m_nameLock);
  return m_threadName;
}

ProviderHolder::NodeList ProviderImpl::getNodes() {
  ProviderHolder::NodeList out;
  m_holder.getNRTItems(out);
  return out;
}

// ---- types -----------------------------------------------------------------

DlResult ProviderImpl::registerType(const std::string& address, const std::string& bfbsPath) {
  return m_holder.registerType(address, bfbsPath);
}

DlResult ProviderImpl::registerType(const std::string& address, const Variant& value) {
  return m_holder.registerType(address, value);
}

DlResult ProviderImpl::unregisterType(const std::string& address) { return m_holder.unregisterType(address); }

// Serves both the local query in getRegisteredType and the announcement in sendCapabilities, so
// the two report the same values.
Variant ProviderImpl::capabilities() const {
  CapabilitiesRecord record;
  record.bulkMax = m_bulkMax;
  record.multiRegister = m_multiRegister;
  record.maximumMessageSize = m_maximumMessageSize;
  return encodeCapabilities(record);
}

DlResult ProviderImpl::getRegisteredType(const std::string& address, Variant& out) {
  // The three names tested here are answered by the provider itself and hide a type of the same
  // name in the holder.
  if (address == "identity") {
    std::lock_guard<std::mutex> lock(m_identityLock);
    return out.setArray(VariantType::ARRAY_UINT8, m_identity, sizeof m_identity);
  }
  if (address == "identityString") {
    // The lock is left to getIdentityString; taking it here as well would block on the same mutex.
    return out.setValue(getIdentityString());
  }
  if (address == "capabilities") {
    out = capabilities();
    return DL_OK;
  }
  return m_holder.getRegisteredType(address, out);
}

// ---- registration ------------------------------------------------------------

DlResult ProviderImpl::registerNode(const std::string& address, IProviderNode* node) {
  // The holder decides first, and an address it refuses is not announced. DL_OK means accepted
  // locally: the broker's verdict comes later in registerResponse, and without a connection the
  // announcement waits for registerAllProvider.
  const DlResult rc = m_holder.registerNode(address, node);
  if (static_cast<int32_t>(rc) < 0) {
    return rc;
  }
  registerToBroker(ZmqMessage::REGISTER, address, nullptr);
  return DL_OK;
}

DlResult ProviderImpl::registerNode(const char* address, IProviderNode* node) {
  // Building a std::string from a null pointer is undefined, so null is turned away before the
  // conversion.
  if (address == nullptr) {
    return DL_INVALID_ADDRESS;
  }
  return static_cast<IProvider*>(this)->registerNode(std::string(address), node);
}

DlResult ProviderImpl::unregisterNode(const std::string& address) {
  // The node leaves the holder before the broker is told, so a reconnect or a retry in between no
  // longer finds it and does not announce it again.
  m_holder.unregisterNode(address);
  unregisterToBroker(ZmqMessage::UNREGISTER, address);
  return DL_OK;
}

DlResult ProviderImpl::unregisterNode(const char* address) {
  if (address == nullptr) {
    return DL_INVALID_ADDRESS;
  }
  return static_cast<IProvider*>(this)->unregisterNode(std::string(address));
}

DlResult ProviderImpl::registerNodeRT(const std::string& address) {
  m_holder.registerNodeRT(address);
  registerToBroker(ZmqMessage::REGISTER_RT, address, nullptr);
  return DL_OK;
}

DlResult ProviderImpl::unregisterNodeRT(const std::string& address) {
  m_holder.unregisterNodeRT(address);
  unregisterToBroker(ZmqMessage::UNREGISTER_RT, address);
  return DL_OK;
}

// The node is entered twice: in the holder as a subscription node, and through registerNode as an
// ordinary node, which also announces the address to the broker.
DlResult ProviderImpl::registerSubscriptionNode(const std::string& address, ISubscriptionNode* node) {
  const DlResult rc = m_holder.registerSubscriptionNode(address, node);
  if (static_cast<int32_t>(rc) < 0) {
    return rc;
  }
  static_cast<IProvider*>(this)->registerNode(address, node);
  return DL_OK;
}

DlResult ProviderImpl::unregisterSubscriptionNode(const std::string& address) {
  m_holder.unregisterSubscriptionNode(address);
  static_cast<IProvider*>(this)->unregisterNode(address);
  return DL_OK;
}

DlResult ProviderImpl::setTimeoutNode(IProviderNode* node, uint32_t timeoutMs) {
  return m_holder.setTimeoutNode(node, timeoutMs);
}

DlResult ProviderImpl::publishEvent(const Variant& data, const Variant& eventInfo) {
  return m_holder.publishEvent(data, eventInfo);
}

DlResult ProviderImpl::getRegisteredNodePaths(Variant& out) {
  ProviderHolder::NodeList nodes;
  m_holder.getNRTItems(nodes);
  std::vector<std::string> paths;
  paths.reserve(nodes.size());
  for (const auto& entry : nodes) {
    paths.push_back(entry.first);
  }
  out.setValue(paths);
  return DL_OK;
}

DlResult ProviderImpl::getRejectedNodePaths(Variant& out) {
  std::vector<std::string> paths;
  {
    // Takes a snapshot and builds the Variant after the lock is released. The set holds addresses
    // the broker refused as well as those the provider thread did not take in time.
    Lock lock(m_rejectedLock);
    paths.assign(m_rejected.begin(), m_rejected.end());
  }
  out.setValue(paths);
  return DL_OK;
}

void ProviderImpl::registerToBroker(uint32_t kind, const std::string& address, const Variant* data) {
  PROVIDER_TRACE_MSG("Provider::registerToBroker");
  sendRegistration(kind, address, data);
}

void ProviderImpl::sendRegistration(uint32_t kind, const std::string& address, const Variant* data) {
  // Counted before sending: the provider thread may handle the answer before this method returns.
  // releasePending does not go below zero, so a later increment would leave the counter one too
  // high and hold back the acknowledgement.
  m_pending.fetch_add(1);
  const uint32_t id = m_holder.nextRequestId();
  Variant token;
  {
    // The provider thread replaces the token at login and logout, so other threads copy it under
    // the lock.
    std::lock_guard<std::mutex> lock(m_tokenLock);
    token = m_token;
  }
  ZmqMessage request(static_cast<ZmqMessage::MessageTypes>(kind), address, id, token);
  if (data != nullptr) {
    request.setData(data, 0);
  }
  if (isProviderThread()) {
    // With a full outgoing queue the handler runs inside this call, so registerResponse may
    // already be through when it returns. Callers must not hold a non-recursive lock that
    // registerResponse needs.
    sendToBroker(request, m_registrationAnswer);
  } else if (static_cast<int32_t>(sendToProvider(request)) < 0) {
    // The provider thread did not take it in time: (un)registrations are
    // offered again with the refused addresses (a refused registration is
    // listed with them); no answer will come. The other kinds are sent
    // anew with the announcement of the next connection.
    Lock lock(m_rejectedLock);
    if (kind == ZmqMessage::REGISTER || kind == ZmqMessage::REGISTER_RT) {
      m_rejected.insert(address);
    } else if (isUnregistration(kind)) {
      m_unregisterRejected.emplace(address, kind);
    }
    releasePending();
  }
}

// Returns the count before the decrement: 2 becomes 1 and returns 2, while 0 stays 0 and returns
// 0. A failed exchange reloads pending, so the loop tests the current value again. Stopping at
// zero lets an answer that arrives after registerAllProvider has reset the counter do no harm.
int32_t ProviderImpl::releasePending() {
  int32_t pending = m_pending.load();
  while (pending > 0 && !m_pending.compare_exchange_weak(pending, pending - 1)) {
  }
  return pending;
}

void ProviderImpl::unregisterToBroker(uint32_t kind, const std::string& address) {
  PROVIDER_TRACE_MSG("Provider::unregisterToBroker");
  if (isUnregistration(kind)) {
    // This unregistration supersedes a filed one of the same address. The
    // rejected set keeps its refusals: they are no longer retried once the
    // node is gone locally.
    Lock lock(m_rejectedLock);
    m_unregisterRejected.erase({address, kind});
  }
  sendRegistration(kind, address, nullptr);
}

void ProviderImpl::registerAllProvider() {
  // Registrations made without a connection were counted but get no answer. Starting from zero
  // makes the acknowledgement depend on this announcement alone: two plain nodes, no real-time
  // ones and no scopes bring the count to 3, the third being the capabilities.
  m_pending.store(0);
  ProviderHolder::NodeList nodes;
  m_holder.getNRTItems(nodes);
  for (const auto& entry : nodes) {
    registerToBroker(ZmqMessage::REGISTER, entry.first, nullptr);
  }
  m_holder.getRTItems(nodes);
  for (const auto& entry : nodes) {
    registerToBroker(ZmqMessage::REGISTER_RT, entry.first, nullptr);
  }
  const Variant scopes = m_holder.getScopes();
  // Another type means that the holder has no scopes to announce.
  if (scopes.getType() == VariantType::FLATBUFFERS) {
    registerToBroker(ZmqMessage::REGISTER_SCOPE, "", &scopes);
  }
  // Its answer runs through registerResponse like the others, so even a provider without nodes has
  // one answer to wait for.
  sendCapabilities();
}

// Withdraws the nodes at the broker but leaves them in the holder, so a later start can announce
// them again.
void ProviderImpl::unregisterAllProvider() {
  ProviderHolder::NodeList nodes;
  m_holder.getNRTItems(nodes);
  for (const auto& entry : nodes) {
    unregisterToBroker(ZmqMessage::UNREGISTER, entry.first);
  }
  m_holder.getRTItems(nodes);
  for (const auto& entry : nodes) {
    unregisterToBroker(ZmqMessage::UNREGISTER_RT, entry.first);
  }
  if (m_holder.getScopes().getType() == VariantType::FLATBUFFERS) {
    // The withdrawal uses the same message kind as the announcement, this time without data.
    unregisterToBroker(ZmqMessage::REGISTER_SCOPE, "");
  }
}

void ProviderImpl::sendCapabilities() {
  const Variant own = capabilities();
  registerToBroker(ZmqMessage::CAPABILITIES, "", &own);
}

// Takes the outcome of registrations, unregistrations, scopes and capabilities. It is reached from
// dispatchMessage with the broker's answer, from sendToBroker when the queue is full, and from
// failOpenRequests with a made-up time-out.
void ProviderImpl::registerResponse(ZmqMessage* answer) {
  const uint32_t kind = answer->getMessageType(0).type;
  if (kind == ZmqMessage::REGISTER || kind == ZmqMessage::REGISTER_RT) {
    Lock lock(m_rejectedLock);
    const char* address = answer->getAddressString(0);
    // Answers made up by a time-out carry no address: nothing to file.
    if (address != nullptr && address[0] != '\0') {
      // A refused address enters the set and keeps the retry timer on. Once a retry succeeds it is
      // erased, and with both sets empty the timer goes off.
      if (static_cast<int32_t>(answer->getStatusCode(0)) < 0) {
        m_rejected.insert(address);
      } else {
        m_rejected.erase(address);
      }
    }
    m_rejectedTimeout.setActive(!m_rejected.empty() || !m_unregisterRejected.empty());
  } else if (isUnregistration(kind)) {
    Lock lock(m_rejectedLock);
    const char* address = answer->getAddressString(0);
    // Only a refusal by our own full queue is worth offering again; the
    // broker's own answer (done, or unknown there) ends the unregistration.
    if (address != nullptr && address[0] != '\0' && answer->getStatusCode(0) == DlResult(DL_RESOURCE_UNAVAILABLE)) {
      m_unregisterRejected.emplace(address, kind);
    }
    m_rejectedTimeout.setActive(!m_rejected.empty() || !m_unregisterRejected.empty());
  }
  // A positive result means that this answer was still awaited. With three outstanding, the first
  // two answers leave 2 and 1, for which informStartStop does nothing; the third brings the count
  // to 0 and sends the acknowledgement.
  if (releasePending() > 0) {
    // Answers made up by a lost connection do not make a start succeed.
    informStartStop(m_connected.load());
  }
}

void ProviderImpl::registerRejected() {
  // Each run is a single shot: registerResponse switches the timer on again if an answer leaves
  // something refused.
  m_rejectedTimeout.setActive(false);
  if (!m_connected.load()) {
    return;
  }
  // The lock must be recursive: registerToBroker can come back through registerResponse on this
  // same thread, which takes it again.
  Lock lock(m_rejectedLock);
  ProviderHolder::NodeList nodes;
  m_holder.getNRTItems(nodes);
  for (const auto& entry : nodes) {
    // Goes through the holder's nodes and not through the set, so a refused address whose node has
    // been removed meanwhile is not offered again.
    if (m_rejected.count(entry.first) != 0) {
      registerToBroker(ZmqMessage::REGISTER, entry.first, nullptr);
    }
  }
  m_holder.getRTItems(nodes);
  for (const auto& entry : nodes) {
    if (m_rejected.count(entry.first) != 0) {
      registerToBroker(ZmqMessage::REGISTER_RT, entry.first, nullptr);
    }
  }
  if (m_unregisterRejected.empty()) {
    return;
  }
  // A refusal files the entry again while this runs: work on a copy.
  const std::set<std::pair<std::string, uint32_t>> unregistrations = std::move(m_unregisterRejected);
  // A moved-from set is valid but its content is unspecified; clearing it makes sure that new
  // refusals go into an empty set.
  m_unregisterRejected.clear();
  std::set<std::string> nrt;
  std::set<std::string> rt;
  for (const auto& entry : nodes) {  // still the real-time items read above
    rt.insert(entry.first);
  }
  m_holder.getNRTItems(nodes);
  for (const auto& entry : nodes) {
    nrt.insert(entry.first);
  }
  for (const auto& [address, kind] : unregistrations) {
    // Registered again meanwhile: that registration stands.
    const std::set<std::string>& registered = kind == ZmqMessage::UNREGISTER ? nrt : rt;
    // Plain and real-time registrations are compared separately: a filed real-time withdrawal of
    // "a/b" is still sent if "a/b" is by now just a plain node.
    if (registered.count(address) == 0) {
      unregisterToBroker(kind, address);
    }
  }
}

// ---- start and the thread ------------------------------------------------------

DlResult ProviderImpl::start() {
  PROVIDER_TRACE_MSG("Provider::start");
  std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
  // A second start finds the thread and returns DL_OK without waiting, whatever the state of the
  // connection.
  if (m_thread) {
    return DL_OK;
  }
  {
    Lock lock(m_socketLock);
    m_callerSocket = zmq_socket(m_context, ZMQ_PAIR);
    if (m_callerSocket == nullptr) {
      return DL_CREATION_FAILED;
    }
    // Senders hold the socket lock: a thread that has ended must not keep
    // them waiting for ever.
    int wait = 1000;
    zmq_setsockopt(m_callerSocket, ZMQ_SNDTIMEO, &wait, sizeof wait);
    // The other end is bound later by the thread; ZeroMQ lets an inproc socket connect first, so
    // commands sent at once are kept.
    zmq_connect(m_callerSocket, m_inprocAddress.c_str());
  }
  // The flags may still be set from an earlier stop and have to be reset before the thread reads
  // them. m_waitingForAck is set here too, because the thread may be ready to acknowledge before
  // this caller begins to wait.
  m_stopping.store(false);
  m_endLoop.store(false);
  m_waitingForAck.store(true);
  m_thread = std::make_unique<std::thread>([this] { providerThread(); });
  // An error here does not end the thread: it goes on trying to connect, and stop is still needed
  // to end it.
  return waitForAcknowledge();
}

// Waits at most about ackWaitMs, or less once m_ackGivenUp is set. Without a readable answer the
// result stays DL_CLIENT_NOT_CONNECTED.
DlResult ProviderImpl::waitForAcknowledge() {
  DlResult result = DL_CLIENT_NOT_CONNECTED;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.ackWaitMs);
  bool answered = false;
  while (!answered) {
    {
      // Short slices: senders on other threads share this socket.
      Lock lock(m_socketLock);
      if (m_callerSocket == nullptr) {
        break;
      }
      zmq_pollitem_t item{m_callerSocket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, 10) == 1 && (item.revents & ZMQ_POLLIN) != 0) {
        ZmqMessage ack(ZmqMessage::UNKNOWN, "", 0, Variant());
        if (static_cast<int32_t>(ack.recv(m_callerSocket)) >= 0) {
          result = ack.getStatusCode(0);
        }
        // Whatever arrives ends the wait, even a message that could not be read.
        answered = true;
      }
    }
    if (!answered && (m_ackGivenUp.load() || std::chrono::steady_clock::now() >= end)) {
      break;
    }
  }
  // After a wait that ran out, this keeps informStartStop from sending an acknowledgement that a
  // later wait would take for its own.
  m_waitingForAck.store(false);
  return result;
}

// May be called at any point of the connection's life: it sends just when nothing is outstanding,
// somebody waits and the command socket exists. Clearing the flag afterwards limits it to one
// acknowledgement per wait.
void ProviderImpl::informStartStop(bool ok) {
  if (m_pending.load() != 0 || !m_waitingForAck.load() || m_threadSocket == nullptr) {
    return;
  }
  ZmqMessage ack(ZmqMessage::PING, "", 0, Variant());
  ack.setStatusCode(ok ? DlResult(DL_OK) : DlResult(DL_CLIENT_NOT_CONNECTED), 0);
  ack.send(m_threadSocket, uint64_t{0});
  m_waitingForAck.store(false);
}

// The message has no effect of its own: dispatchCommand drops it. Its arrival ends zmq_poll, so
// the loop works out the next timeout anew.
void ProviderImpl::wakeUp() {
  ZmqMessage wake(ZmqMessage::UNKNOWN, "", 0, Variant());
  sendToProvider(wake);
}

// Before start and after stop there is no socket; the message is dropped and DL_OK returned. For a
// registration that is enough, since the node is in the holder and gets announced on connecting.
DlResult ProviderImpl::sendToProvider(ZmqMessage& message) {
  Lock lock(m_socketLock);
  if (m_callerSocket != nullptr) {
    return message.send(m_callerSocket, uint64_t{0});
  }
  return DL_OK;
}

// The order of the arguments matters at the call sites: (true, false, false, false) is the state
// just after connecting, (false, false, true, false) the wait for the next attempt.
void ProviderImpl::setTimers(bool idle, bool response, bool reconnect, bool rejected) {
  m_idleTimeout.setActive(idle);
  m_responseTimeout.setActive(response);
  m_reconnectTimeout.setActive(reconnect);
  m_rejectedTimeout.setActive(rejected);
}

// Publishes the size as a separate value, so other threads can read it without touching the map
// the provider thread works on. It has to follow each change of the map.
void ProviderImpl::updateOpenCount() { m_openCount.store(static_cast<uint32_t>(m_openRequests.size())); }

// Forgets the requests without calling their handlers; failOpenRequests is the one that answers
// them first.
void ProviderImpl::clearOpenRequests() {
  m_openRequests.clear();
  updateOpenCount();
}

// The thread builds its timers and command socket, makes the first connection attempt, then serves
// commands, broker traffic, monitor events and timers until m_endLoop is set. The holder is locked
// while a round is handled and free during the poll, so other threads can register nodes in
// between.
void ProviderImpl::providerThread() {
  {
    // m_thread may not be assigned yet: the thread names itself.
    const std::string name = m_holder.setThreadName(nullptr);
    // Linux takes at most 15 characters plus the terminating zero; with a longer name the call
    // fails and the thread keeps its old one.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_threadName = name;
  }
  // Set before the first onReconnect, so code asking isProviderThread during that connection takes
  // the direct way to the broker.
  m_threadId.store(std::this_thread::get_id());

  auto handler = std::make_unique<TimeoutHandler>();
  handler->setTrigger([this] { wakeUp(); });
  m_responseTimeout.setTimeout(m_options.responseMs);
  m_idleTimeout.setTimeout(m_options.idleMs);
  m_reconnectTimeout.setTimeout(m_options.reconnectMs);
  m_rejectedTimeout.setTimeout(m_options.rejectedMs);
  handler->addTimeout(&m_responseTimeout);
  handler->addTimeout(&m_idleTimeout);
  handler->addTimeout(&m_reconnectTimeout);
  handler->addTimeout(&m_rejectedTimeout);
  m_holder.setTimeoutHandler(handler.get());

  m_threadSocket = zmq_socket(m_context, ZMQ_PAIR);
  // Bounds the sending of an acknowledgement, so a caller that no longer reads cannot hold up the
  // loop for long.
  int wait = 100;
  zmq_setsockopt(m_threadSocket, ZMQ_SNDTIMEO, &wait, sizeof wait);
  zmq_bind(m_threadSocket, m_inprocAddress.c_str());

  m_holder.lock();
  onReconnect();
  m_holder.unlock();

  while (!m_endLoop.load()) {
    // Messages the dealer could not take wait for it to be writable.
    const short dealerEvents = static_cast<short>(ZMQ_POLLIN | (m_dealerQueue.empty() ? 0 : ZMQ_POLLOUT));
    zmq_pollitem_t items[3] = {
        {m_threadSocket, 0, ZMQ_POLLIN, 0},
        {m_dealer, 0, dealerEvents, 0},
        {m_monitor, 0, ZMQ_POLLIN, 0},
    };
    // The entries are ordered so that a shorter count leaves out the missing sockets: 1 is
    // commands alone, 2 adds the broker, 3 the monitor. zmq_poll would take an entry with a null
    // socket for a file descriptor.
    const int itemCount = m_monitor != nullptr ? 3 : (m_dealer != nullptr ? 2 : 1);
    const uint32_t next = handler->getNextTimeout();
    // The largest value means that no timer is running and becomes -1, an unlimited wait that a
    // message can still end.
    long wait = next == 0xFFFFFFFFu ? -1 : static_cast<long>(next);
    if (m_deferredArmed) {
      // The deadline and the count of open withdrawals are checked after the poll, so it has to
      // return often: no limit or 500 ms both become 10 ms, while 4 ms stays 4 ms.
      wait = wait < 0 ? 10 : std::min(wait, 10L);
    }
    // After a failed poll, for instance one interrupted by a signal, the events mean nothing. They
    // are cleared, and the round goes on with the timers.
    if (zmq_poll(items, itemCount, wait) < 0) {
      for (auto& item : items) {
        item.revents = 0;
      }
    }
    m_holder.lock();
    bool end = false;
    if ((items[0].revents & ZMQ_POLLIN) != 0) {
      end = dispatchCommand();
    }
    // Waiting messages are sent before new ones are read, which makes room in the queue for the
    // answers that reading brings about.
    if (!end && itemCount > 1 && (items[1].revents & ZMQ_POLLOUT) != 0 && m_dealer != nullptr) {
      flushDealer();
    }
    if (!end && itemCount > 1 && (items[1].revents & ZMQ_POLLIN) != 0 && m_dealer != nullptr) {
      dispatchMessage();
    }
    if (!end && itemCount > 2 && (items[2].revents & ZMQ_POLLIN) != 0 && m_monitor != nullptr) {
      handleEvents();
    }
    handler->handleTimeouts();
    m_holder.unlock();
    // The wind-down ends when the withdrawals are answered, when the connection is gone and no
    // answer can come, or when the deadline has passed.
    if (m_deferredArmed && (m_pending.load() <= 0 || !m_connected.load() ||
                            std::chrono::steady_clock::now() >= m_deferredEnd)) {
      end = true;
    }
    if (end) {
      m_endLoop.store(true);
    }
  }

  // The trigger goes first, so the teardown does not send wake-ups to a loop that no longer reads
  // them. The timeouts are members and the handler is a local: they are detached, and the holder's
  // pointer is cleared, before the handler is destroyed.
  handler->setTrigger(std::function<void()>());
  pause(m_options.endPauseMs);
  handler->removeTimeout(&m_responseTimeout);
  handler->removeTimeout(&m_idleTimeout);
  handler->removeTimeout(&m_reconnectTimeout);
  handler->removeTimeout(&m_rejectedTimeout);
  m_holder.setTimeoutHandler(nullptr);
  shutdown();
  handler.reset();

  std::shared_ptr<ProviderImpl> keep;
  {
    // Not the lifecycle lock: a stop from another thread holds it while it
    // joins this thread.
    std::lock_guard<std::mutex> keepLock(m_selfLock);
    keep = std::move(m_selfKeep);
    if (keep) {
      // Deleted from this thread: nobody joins it, and the caller-side
      // socket is closed here.
      m_thread->detach();
      // Destroying a std::thread that is still joinable terminates the program, so the detach has
      // to come before this.
      m_thread.reset();
      Lock lock(m_socketLock);
      closesocket(m_callerSocket);
    }
  }
  // Done while the object is certain to exist; nothing after the release of keep may touch a
  // member.
  m_threadId.store(std::thread::id());
  // Last reference of a provider deleted from its own thread: frees it.
  keep.reset();
}

// Handles one message from another thread and returns true just for the STOP step that ends the
// loop.
bool ProviderImpl::dispatchCommand() {
  ZmqMessage message(ZmqMessage::UNKNOWN, "", 0, Variant());
  if (static_cast<int32_t>(message.recv(m_threadSocket)) < 0) {
    return false;
  }
  const uint32_t kind = message.getMessageType(0).type;
  // Kinds beyond this range are dropped without an answer, as are those that reach the default
  // case.
  if (kind > ZmqMessage::NOTIFICATION_EVENT) {
    return false;
  }
  switch (kind) {
    // These are messages that the holder's send function handed over from other threads. The
    // holder looks at them first, then they leave on the broker's socket.
    case ZmqMessage::CREATE:
    case ZmqMessage::DELETE:
    case ZmqMessage::READ:
    case ZmqMessage::WRITE:
    case ZmqMessage::BROWSE:
    case ZmqMessage::METADATA:
    case ZmqMessage::KEEPALIVE:
      m_holder.triggerSubRead(&message, kind);
      sendOnDealer(message);
      return false;
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA:
    case ZmqMessage::NOTIFICATION_EVENT: {
      m_holder.handleSubProviderMessage(&message, kind);
      return false;
    }
    // CAPABILITIES is not among these kinds: registerAllProvider sends it on the provider thread,
    // which takes the direct path in sendRegistration.
    case ZmqMessage::REGISTER:
    case ZmqMessage::UNREGISTER:
    case ZmqMessage::REGISTER_RT:
    case ZmqMessage::UNREGISTER_RT:
    case ZmqMessage::REGISTER_SCOPE:
      sendToBroker(message, m_registrationAnswer);
      return false;
    // Stopping takes two steps: 0 withdraws the nodes while the loop keeps running to collect the
    // answers, 1 ends the loop. A missing or unusable value counts as 0, and other numbers are
    // ignored.
    case ZmqMessage::STOP: {
      Variant step;
      uint64_t value = 0;
      bool valid = false;
      if (static_cast<int32_t>(messageValue(message, step, 0)) >= 0 && step.getType() != VariantType::UNKNOWN) {
        valid = static_cast<int32_t>(step.convertInteger(value, UINT32_MAX, 0)) >= 0;
      }
      if (valid && value == 1) {
        return true;
      }
      if (!valid || value == 0) {
        unregisterAllProvider();
        // Acknowledges right away if nothing is outstanding; otherwise the last answer does so in
        // registerResponse.
        informStartStop(true);
        if (m_deferredStop.load()) {
          m_deferredEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.ackWaitMs);
          m_deferredArmed = true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

// Without a socket the message is dropped and DL_OK returned. DL_OK otherwise means sent or
// queued, so it is no proof that the message has left.
DlResult ProviderImpl::sendOnDealer(ZmqMessage& message) {
  if (m_dealer == nullptr) {
    return DL_OK;
  }
  const uint32_t kind = message.getMessageType(0).type;
  // Taken before the send: if messages were already waiting, this one may have been lined up
  // behind them. It is counted here just when the queue was empty both before and after.
  const bool waiting = !m_dealerQueue.empty();
  const DlResult sent = m_dealerQueue.send(m_dealer, message);
  if (static_cast<int32_t>(sent) < 0) {
    PROVIDER_TRACE_WARN("Provider: %s to the broker given up, %zu messages wait", messageTypeName(kind),
                        m_dealerQueue.size());
    if (message.getMessageType(0).response) {
      m_droppedAnswers.fetch_add(1);
    }
    return sent;
  }
  if (waiting || !m_dealerQueue.empty()) {
    return DL_OK;  // counted when it leaves the queue
  }
  count(kBackendOut, kind, message.getBytesSent());
  return DL_OK;
}

void ProviderImpl::flushDealer() {
  if (m_dealer == nullptr) {
    return;
  }
  // Counts the messages that really leave the queue, which sendOnDealer left uncounted; those
  // given up with an error are not counted.
  m_dealerQueue.flush(m_dealer, [this](uint32_t kind, uint64_t bytes, DlResult result) {
    if (static_cast<int32_t>(result) >= 0) {
      count(kBackendOut, kind, bytes);
    }
  });
}

void ProviderImpl::dispatchMessage() {
  auto message = std::make_unique<ZmqMessage>(ZmqMessage::UNKNOWN, "", 0, Variant());
  const DlResult received = message->recv(m_dealer);
  if (static_cast<int32_t>(received) < 0) {
    return;
  }
  // The broker has answered under this identity, so initIdentity keeps it for later connections.
  m_identityFresh = false;
  const ZmqMessage::MessageType type = message->getMessageType(0);
  count(kBackendIn, type.type, message->getBytesReceived());

  if (type.response) {
    // An unknown id belongs to a request already given up, for instance by a time-out or a new
    // connection; such a late answer is ignored.
    const auto it = m_openRequests.find(message->getRequestID(0));
    if (it != m_openRequests.end()) {
      // The handler is copied and the entry erased before the call, because the handler may send
      // requests itself and so change the map under the iterator.
      const std::function<void(ZmqMessage*)> onAnswer = it->second.onAnswer;
      m_openRequests.erase(it);
      updateOpenCount();
      if (onAnswer) {
        onAnswer(message.get());
      }
    }
    // The two timers take turns: the response timer watches while requests are open, the idle
    // timer while none are.
    m_responseTimeout.setActive(!m_openRequests.empty());
    m_idleTimeout.setActive(m_openRequests.empty());
    return;
  }

  // A request from the broker: every part has to be sound before a
  // handler sees it.
  if (static_cast<int32_t>(validateMessage(*message)) < 0) {
    // An answer reuses the envelope and header of the request. Without an envelope, a data part or
    // a first header of the right size there is nothing to send it with, so the message is
    // dropped.
    if (envelopeLength(*message) == 0 || message->getDataCount() == 0 || message->getHeader(0, false) == nullptr ||
        ZmqMessage::getSizeFrom(message->getHeader(0, false)) != wire::kHeaderSize) {
      return;  // nothing that could carry an answer
    }
    // One bad part rejects the whole message: a bulk of three with a faulty second entry gets
    // DL_COMM_PROTOCOL_ERROR in all three.
    for (uint64_t n = 0; n < message->getDataCount(); ++n) {
      clearEntryData(*message, n);
      message->setStatusCode(DL_COMM_PROTOCOL_ERROR, n);
    }
    sendOnDealer(*message);
    m_idleTimeout.setActive(true);
    return;
  }

  switch (type.type) {
    case ZmqMessage::PING:
      message->setStatusCode(DL_OK, 0);
      sendOnDealer(*message);
      break;
    case ZmqMessage::CREATE:
    case ZmqMessage::DELETE:
    case ZmqMessage::READ:
    case ZmqMessage::WRITE:
    case ZmqMessage::BROWSE:
    case ZmqMessage::METADATA:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA: {
      // The count is read first: the last request may answer and free the
      // message inside its call.
      const uint64_t entries = message->getDataCount();
      std::vector<uint32_t> kinds(entries);
      for (uint64_t i = 0; i < entries; ++i) {
        kinds[i] = message->getMessageType(i).type;
      }
      // Ownership passes to the holder with the calls that follow. A bulk of three leads to three
      // calls with the same pointer and the indices 0, 1 and 2, and after the last one the message
      // must not be touched.
      ZmqMessage* owned = message.release();
      for (uint64_t i = 0; i < entries; ++i) {
        m_holder.invokeNode(owned, kinds[i], i);
      }
      break;
    }
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::KEEPALIVE:
      m_holder.handleSubClientMsg(message.release(), type.type);
      break;
    default:
      // The request's data is removed, so the refusal goes back with the status and without
      // echoing the payload.
      clearEntryData(*message, 0);
      message->setStatusCode(DL_UNSUPPORTED, 0);
      sendOnDealer(*message);
      break;
  }
  m_idleTimeout.setActive(true);
}

// Without a connection the request is not filed and onAnswer is not called, although DL_OK is
// returned. Registrations can rely on registerAllProvider to repeat them on connecting.
DlResult ProviderImpl::sendToBroker(ZmqMessage& message, const std::function<void(ZmqMessage*)>& onAnswer) {
  if (!m_connected.load() || m_dealer == nullptr) {
    return DL_OK;
  }
  Request request;
  request.kind = message.getMessageType(0).type;
  request.onAnswer = onAnswer;
  const uint32_t id = message.getRequestID(0);
  m_openRequests[id] = std::move(request);
  updateOpenCount();
  if (static_cast<int32_t>(sendOnDealer(message)) < 0) {
    // The outgoing queue is full: the request is answered here as refused,
    // so a registration is filed for the retry of refused addresses.
    m_openRequests.erase(id);
    updateOpenCount();
    // The request itself is turned into its answer: same kind and address, marked as a response,
    // with the data removed. Keeping the address lets registerResponse file it.
    message.setMessageType(message.getMessageType(0).type, true, false, 0);
    clearEntryData(message, 0);
    message.setStatusCode(DL_RESOURCE_UNAVAILABLE, 0);
    if (onAnswer) {
      onAnswer(&message);
    }
    return DL_RESOURCE_UNAVAILABLE;
  }
  // Started with the first open request; further ones leave the running timer as it is.
  if (m_openRequests.size() == 1) {
    m_responseTimeout.setActive(true);
  }
  m_idleTimeout.setActive(false);
  return DL_OK;
}

// ZeroMQ sockets must not be used by several threads at once, so the holder's messages go out
// directly on the provider thread and take the command socket from other threads.
ProviderHolder::SendFunction ProviderImpl::sendToBrokerCallback() {
  return [this](ZmqMessage& message) {
    if (isProviderThread()) {
      sendOnDealer(message);
    } else {
      sendToProvider(message);
    }
  };
}

// ---- connection ------------------------------------------------------------

void ProviderImpl::pause(uint32_t ms) const {
  if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

DlResult ProviderImpl::closesocket(void*& socket) {
  if (socket == nullptr) {
    return DL_OK;
  }
  // Messages still unsent are discarded, so neither the close nor a later end of the context waits
  // for a peer that is gone. Setting the caller's pointer to null makes a second call do nothing.
  int linger = 0;
  if (zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger) != 0) {
    PROVIDER_TRACE_WARN("Linger 0: %d %d", -1, errno);
  }
  zmq_close(socket);
  socket = nullptr;
  return DL_OK;
}

DlResult ProviderImpl::onReconnect() {
  // Whatever is left of the previous connection is torn down first, even when a stop then keeps a
  // new one from being opened.
  disconnectFromBroker();
  if (m_stopping.load()) {
    return DL_OK;
  }
  PROVIDER_TRACE_MSG("Provider::reconnect to '%s'", m_control->getConnectString().c_str());
  m_dealer = zmq_socket(m_context, ZMQ_DEALER);
  if (m_dealer == nullptr) {
    // The same three steps follow each failed attempt below: forget the connection, let the
    // reconnect timer try again, and tell a waiting start that it failed.
    setTimers(false, false, true, false);
    informStartStop(false);
    return DL_CREATION_FAILED;
  }
  initIdentity();
  {
    std::lock_guard<std::mutex> lock(m_identityLock);
    // ZeroMQ applies the routing id to connections made afterwards, so it has to be set before
    // zmq_connect.
    zmq_setsockopt(m_dealer, ZMQ_ROUTING_ID, m_identity, sizeof m_identity);
  }
  // A DEALER without a peer blocks on send; the provider thread must not:
  // a message that cannot leave at once waits in the outgoing queue.
  m_dealerQueue.clear();
  m_dealerQueue.setBound(m_options.outgoingBound);
  int noWait = 0;
  zmq_setsockopt(m_dealer, ZMQ_SNDTIMEO, &noWait, sizeof noWait);
  // Comes before the connect because the server key and the token used below are read from the
  // control after it.
  const DlResult rc = m_control->login();
  if (static_cast<int32_t>(rc) < 0) {
    clearOpenRequests();
    m_connected.store(false);
    setTimers(false, false, true, false);
    informStartStop(false);
    return rc;
  }
  const std::string cs = m_control->getConnectString();
  // An inproc connection is complete when zmq_connect returns, so the nodes are announced at once.
  // Other transports connect in the background, and handleEvents announces the nodes when the
  // monitor reports the connection.
  if (cs.size() > 8 && startsWith(cs, "inproc://")) {
    const int r = zmq_connect(m_dealer, cs.c_str());
    clearOpenRequests();
    const bool connected = r == 0;
    m_connected.store(connected);
    setTimers(connected, false, !connected, false);
    if (connected) {
      registerAllProvider();
      informStartStop(true);
    } else {
      informStartStop(false);
    }
  } else {
    if (cs.size() > 5 && startsWith(cs, "tcp://")) {
      const std::string server = m_control->getPublicKey();
      zmq_setsockopt(m_dealer, ZMQ_CURVE_SECRETKEY, m_keySecret.c_str(), 40);
      zmq_setsockopt(m_dealer, ZMQ_CURVE_PUBLICKEY, m_keyPublic.c_str(), 40);
      // A key of another length is refused by the option itself; the
      // handshake then fails and the monitor never confirms the connection.
      zmq_setsockopt(m_dealer, ZMQ_CURVE_SERVERKEY, server.data(), server.size());
      Variant token;
      token.setValue(m_control->getToken());
      std::lock_guard<std::mutex> lock(m_tokenLock);
      m_token = std::move(token);
    }
    // The monitor is attached before zmq_connect, so the event for this connection cannot be
    // missed.
    int r = zmq_socket_monitor(m_dealer, m_monitorAddress.c_str(), ZMQ_EVENT_ALL);
    if (r != 0) {
      PROVIDER_TRACE_WARN("Connect Monitor: %d %d", r, errno);
    }
    m_monitor = zmq_socket(m_context, ZMQ_PAIR);
    if (m_monitor == nullptr) {
      PROVIDER_TRACE_WARN("Monitor: is 0");
    } else if ((r = zmq_connect(m_monitor, m_monitorAddress.c_str())) != 0) {
      PROVIDER_TRACE_WARN("Connect monitor: %d %d", r, errno);
    }
    if ((r = zmq_connect(m_dealer, cs.c_str())) != 0) {
      PROVIDER_TRACE_WARN("Connect broker: %d %d", r, errno);
    }
  }
  int linger = 100;
  if (zmq_setsockopt(m_dealer, ZMQ_LINGER, &linger, sizeof linger) != 0) {
    PROVIDER_TRACE_WARN("setopt broker: %d %d", -1, errno);
  }
  return rc;
}

// Without a socket this returns at once, so it may be called before the first connection and again
// after a loss.
void ProviderImpl::disconnectFromBroker() {
  if (m_dealer == nullptr) {
    return;
  }
  m_control->logout();
  {
    std::lock_guard<std::mutex> lock(m_tokenLock);
    // Messages created from here on must not carry the token of the session that has just ended.
    m_token = Variant();
  }
  if (m_monitor != nullptr) {
    // A null address switches the monitoring off; this happens while the monitored socket is still
    // open.
    const int r = zmq_socket_monitor(m_dealer, nullptr, 0);
    if (r != 0) {
      PROVIDER_TRACE_WARN("Disconnect monitor: %d %d", r, errno);
    }
    closesocket(m_monitor);
    pause(m_options.disconnectPauseMs);
  }
  closesocket(m_dealer);
  m_dealerQueue.clear();
  clearOpenRequests();
  m_connected.store(false);
  // Leaves the provider waiting for the next attempt, so a caller that wants no reconnect has to
  // switch that timer off afterwards.
  setTimers(false, false, true, false);
  informStartStop(false);
  pause(m_options.disconnectPauseMs);
}

void ProviderImpl::handleEvents() {
  const MonitorEvent monitorEvent(m_monitor);
  const uint16_t event = monitorEvent.getEvent();
  const uint32_t value = monitorEvent.getErrno();

  const std::string cs = m_control->getConnectString();
  if (event == ZMQ_EVENT_CONNECTED) {
    PROVIDER_TRACE_MSG("Provider: connected to \"%s\": %d,%d", cs.c_str(), event, value);
    // Answers to requests of an earlier connection will not come any more. registerAllProvider
    // counts from zero again, so these need no handler call.
    clearOpenRequests();
    m_connected.store(true);
    setTimers(true, false, false, false);
    registerAllProvider();
    informStartStop(true);
  } else if (event == ZMQ_EVENT_CLOSED || event == ZMQ_EVENT_DISCONNECTED) {
    PROVIDER_TRACE_MSG("Provider: disconnected from \"%s\": %d,%d - wait some time for reconnect", cs.c_str(), event,
                       value);
    // Closing the socket also ends ZeroMQ's own reconnecting. The next attempt is made by
    // onReconnect, with a new login and a new socket.
    disconnectFromBroker();
  } else {
    PROVIDER_TRACE_MSG("Provider: got other event \"%s\": %d,%d - wait some time for reconnect", cs.c_str(), event,
                       value);
  }
}

void ProviderImpl::failOpenRequests() {
  // The handlers may file new requests: work on a copy. The connection
  // counts as lost before they run.
  auto open = std::move(m_openRequests);
  // The map was moved from and its content is unspecified; this empties it and brings the
  // published count back in line.
  clearOpenRequests();
  m_connected.store(false);
  for (auto& entry : open) {
    // Kind and request id are kept, so registerResponse takes the right branch and releases the
    // pending count; the address is left empty.
    ZmqMessage answer(static_cast<ZmqMessage::MessageTypes>(entry.second.kind), "", entry.first, Variant());
    answer.setStatusCode(DL_TIMEOUT, 0);
    if (entry.second.onAnswer) {
      entry.second.onAnswer(&answer);
    }
  }
  // Drops whatever the handlers may have filed, so that the provider enters the wait for a
  // reconnect without open requests.
  clearOpenRequests();
  m_connected.store(false);
  // The socket stays open for now; onReconnect closes it when this timer runs out.
  setTimers(false, false, true, false);
  informStartStop(false);
}

// Silence counts as a lost connection: if the broker sends nothing for the idle time while no
// request is open, the provider connects anew.
void ProviderImpl::onIdleTimeout() {
  PROVIDER_TRACE_MSG("Provider::onIdleTimeout");
  failOpenRequests();
}

void ProviderImpl::onResponseTimeout() {
  PROVIDER_TRACE_MSG("Provider::onResponseTimeout()");
  failOpenRequests();
}

// ---- stop and shutdown -----------------------------------------------------

DlResult ProviderImpl::stop() {
  PROVIDER_TRACE_MSG("Provider::stop");
  if (isProviderThread()) {
    // Waiting here would wait for this very thread.
    PROVIDER_TRACE_WARN("Provider::stop refused on the provider thread");
    return DL_WOULD_BLOCK;
  }
  std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
  // Never started or already stopped: nothing to do, so stop may be repeated.
  if (!m_thread) {
    return DL_OK;
  }
  // Set before the command goes out, because the thread may acknowledge before this caller begins
  // to wait.
  m_waitingForAck.store(true);
  m_stopping.store(true);
  sendKillCommand(0);
  // The result is not looked at: step 1 follows whether or not the broker has answered the
  // withdrawals in time.
  waitForAcknowledge();
  sendKillCommand(1);
  m_thread->join();
  m_thread.reset();
  // Taken after the join, not before: the thread may need this lock itself, for instance in
  // wakeUp, and could then not end.
  Lock lock(m_socketLock);
  if (m_callerSocket != nullptr) {
    zmq_disconnect(m_callerSocket, m_inprocAddress.c_str());
    closesocket(m_callerSocket);
  }
  return DL_OK;
}

void ProviderImpl::sendKillCommand(uint32_t step) {
  ZmqMessage kill(ZmqMessage::STOP, "", 0, Variant());
  const Variant value = uint32Variant(step);
  kill.setData(&value, 0);
  sendToProvider(kill);
}

// Runs on the provider thread after its loop. The command socket goes first, so the
// informStartStop call inside disconnectFromBroker finds it null and sends nothing.
void ProviderImpl::shutdown() {
  PROVIDER_TRACE_MSG("Provider::shutdown");
  if (m_threadSocket != nullptr) {
    // Frees the inproc address, which a later start binds again.
    zmq_unbind(m_threadSocket, m_inprocAddress.c_str());
    closesocket(m_threadSocket);
  }
  disconnectFromBroker();
  // disconnectFromBroker has just switched this timer on, so it is switched off after that call.
  m_reconnectTimeout.setActive(false);
  m_holder.messageMapClear();
}

}  // namespace comm::datalayer
