// Client object, client thread, request path and connection supervision.

#include "client.h"
#include "message_readers.h"

#include <flatbuffers/flatbuffers.h>
#include <zmq.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "capabilities_codec.h"
#include "client_bulk.h"
#include "client_control.h"
#include "client_trace.h"
#include "client_util.h"
#include "control_comm.h"
#include "monitor_event.h"
#include "subscriptions_client.h"
#include "token_verifier.h"
#include "util.h"
#include "zmq_key.h"

namespace comm::datalayer {

// Runs a client whose sockets to the broker are used by one thread of its own. Callers store a
// request under a fresh id and pass the message over an in-process socket pair; the client thread
// sends it, matches the answer by id and runs the callback. That thread also drives the timers for
// idle pings, request expiry, reconnect and token renewal, and a lost connection leads to
// disconnectFromBroker and a delayed connectToBroker. m_requestLock guards the requests,
// m_socketLock the caller's socket and m_tokenLock the tokens. A client deleted from its own
// callback is freed by the thread as it ends.
std::atomic<uint32_t> Client::idCounter{0};

namespace {

constexpr uint32_t kSubscription = ZmqMessage::SUBSCRIPTION;
constexpr uint32_t kUnsubscription = ZmqMessage::UNSUBSCRIPTION;

ZmqMessage::MessageTypes asType(uint32_t type) { return static_cast<ZmqMessage::MessageTypes>(type & 0xffffu); }

bool isSubscriptionTraffic(uint32_t type) {
  switch (type) {
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::KEEPALIVE:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA:
    case ZmqMessage::NOTIFICATION_EVENT:
      return true;
    default:
      return false;
  }
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A send towards the broker never blocks the client thread: a DEALER
// without a peer (an in-process broker that went away) would block for
// good. A message that cannot go out at once waits in the outgoing queue.
constexpr int kSendTimeoutMs = 0;
constexpr int kConnectedLingerMs = 100;

}  // namespace

// ------------------------------------------------------------ construction

Client::Client(void* context, const std::string& connectionString, std::function<void(Client*)> onDestroyed,
               ControlComm* control, ClientOptions options)
    : m_onDestroyed(std::move(onDestroyed)),
      m_context(context),
      m_connectionString(connectionString),
      m_control(control != nullptr ? control : new ControlComm(connectionString, 2069)),
      m_connectStatus(static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED))),
      m_options(std::move(options)),
      m_idlePingTimeout([this] { pingBroker(); }),
      m_responseTimeout([this] { noResponse(); }),
      m_reconnectTimeout([this] { reconnectWait(); }),
      m_tokenTimeout([this] { handleToken(); }) {
  {
    const ZmqKey key(nullptr);  // a fresh pair of this client
    m_keyPublic = key.getKeyPublic();
    m_keyPrivate = key.getKeyPrivate();
  }

  m_idlePingPeriod.store(m_options.idlePingMs);
  m_responseTime.store(m_options.responseMs);
  m_reconnectPeriod.store(m_options.reconnectMs);

  m_subscriptions = std::make_unique<SubscriptionsClient>(sendToBrokerCallback());
  m_bulk = std::make_unique<ClientBulk>();

  const uint32_t number = ++idCounter;
  std::snprintf(m_inprocAddress, sizeof m_inprocAddress, "inproc://toclient-%u", number);
  std::snprintf(m_monitorAddress, sizeof m_monitorAddress, "%.59s-mon", m_inprocAddress);

  m_callerSocket = zmq_socket(m_context, ZMQ_PAIR);
  if (m_callerSocket == nullptr) {
    CLIENT_TRACE_ERROR("client::zmq_socket failed: %d, %s", zmq_errno(), zmq_strerror(zmq_errno()));
  } else if (zmq_bind(m_callerSocket, m_inprocAddress) != 0) {
    CLIENT_TRACE_ERROR("client::zmq_bind failed: %d, %s", zmq_errno(), zmq_strerror(zmq_errno()));
  }

  // Set before the thread starts, since the thread reads it in setConnected to decide whether the
  // constructor still has to be told.
  m_waitingForReady = true;
  m_thread = std::make_unique<std::thread>(&Client::client, this);
  ThreadHelper::setName(m_thread.get(), "dl_client");

  if (m_callerSocket != nullptr) {
    zmq_pollitem_t item{m_callerSocket, 0, ZMQ_POLLIN, 0};
    int rc;
    do {
      // Waits until the first connection attempt has been decided, up to readyWaitMs. The
      // constructor goes on either way: without a connection, requests are answered with the
      // connect status. A signal that interrupts the poll starts the wait anew.
      rc = zmq_poll(&item, 1, static_cast<long>(m_options.readyWaitMs));
    } while (rc == -1 && zmq_errno() == EINTR);
    if (rc == 1) {
      std::lock_guard<InheritRecursiveMutex> lock(m_socketLock);
      ZmqMessage ready(ZmqMessage::UNKNOWN, "", 0, Variant());
      ready.recv(m_callerSocket);
    }
  }
}

Client::~Client() {
  if (m_thread) {
    if (m_callerSocket != nullptr) {
      ZmqMessage stop(ZmqMessage::STOP, "", 0, Variant());
      std::lock_guard<InheritRecursiveMutex> lock(m_socketLock);
      stop.send(m_callerSocket, uint64_t{0});
    }
    // Joined before anything is torn down: the thread uses the subscription manager, the control
    // and its end of the socket pair until it returns.
    if (m_thread->joinable()) m_thread->join();
    m_thread.reset();
  }
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_socketLock);
    if (m_callerSocket != nullptr) {
      zmq_unbind(m_callerSocket, m_inprocAddress);
      closesocket(m_callerSocket);
    }
  }
  // Requests that never reached the client thread (subscription requests
  // on their way) are answered too, so that no synchronous caller waits
  // for ever.
  answerOpenRequests();
  // Already called when the client was deleted on its own thread.
  const std::function<void(Client*)> onDestroyed = std::move(m_onDestroyed);
  m_onDestroyed = nullptr;
  if (onDestroyed) onDestroyed(this);
  m_control.reset();
  m_subscriptions.reset();
  m_bulk.reset();
  std::fill(m_keyPrivate.begin(), m_keyPrivate.end(), '\0');
}

// As a destroying delete it is called before the destructor, which leaves the choice of when to
// run it here. On the client thread a normal destructor would join the very thread it runs on, so
// the work is postponed to the end of client().
void Client::operator delete(Client* client, std::destroying_delete_t) {
  if (client->isClientThread()) {
    client->destroyFromOwnThread();
    return;
  }
  client->~Client();
  ::operator delete(client);
}

void Client::destroyFromOwnThread() {
  // A callback of the teardown that deletes the client again changes nothing.
  if (m_deleted.exchange(true)) return;
  CLIENT_TRACE_WARN("Client deleted on its own thread: the thread ends the client");
  // What the destructor does for the caller, done before the delete
  // returns: the caller may free what its callbacks use right after.
  answerOpenRequests();
  const std::function<void(Client*)> onDestroyed = std::move(m_onDestroyed);
  m_onDestroyed = nullptr;
  if (onDestroyed) onDestroyed(this);
}

void Client::answerOpenRequests() {
  std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
  while (!m_openRequests.empty()) {
    // The entry is moved out and erased before its callback runs, and the loop starts again from
    // begin(), because a callback may change the map. The mutex is recursive, so a request sent by
    // the callback on this thread does not block.
    Request request = std::move(m_openRequests.begin()->second);
    m_openRequests.erase(m_openRequests.begin());
    if (request.callback) request.callback(DL_CLIENT_NOT_CONNECTED, nullptr, nullptr);
    storeOpenCount();
  }
}

IClient::NotifyCallback Client::gatedNotify(const NotifyCallback& notify) {
  if (!notify) return notify;
  // The subscription manager dies with the client, so this wrapper never
  // outlives it; it keeps notifications from a deleted client's user.
  return [this, notify](DlResult result, const std::vector<NotifyItem>& items) {
    if (!m_deleted.load()) notify(result, items);
  };
}

// ------------------------------------------------------------- client thread

void Client::client() {
  // Stored first, since isClientThread() depends on it and decides whether sendRequest and wakeUp
  // go through the socket pair or act directly.
  m_threadId.store(std::this_thread::get_id());
  m_threadSocket = zmq_socket(m_context, ZMQ_PAIR);
  if (m_threadSocket != nullptr) zmq_connect(m_threadSocket, m_inprocAddress);

  m_idlePingTimeout.setTimeout(m_idlePingPeriod.load());
  m_responseTimeout.setTimeout(m_responseTime.load());
  m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
  m_timeoutHandler.setTrigger([this] { wakeUp(); });
  m_timeoutHandler.addTimeout(&m_idlePingTimeout);
  m_timeoutHandler.addTimeout(&m_responseTimeout);
  m_timeoutHandler.addTimeout(&m_reconnectTimeout);
  m_timeoutHandler.addTimeout(&m_tokenTimeout);

  m_subscriptions->setTimeoutHandler(&m_timeoutHandler);
  connectToBroker();

  while (m_threadSocket != nullptr) {
    applySettings();
    // 0xFFFFFFFF means that no timer is active and becomes -1, zmq_poll's endless wait; any other
    // value is the time in milliseconds until the next timer is due.
    const uint32_t next = m_timeoutHandler.getNextTimeout();
    const long pollTimeout = next == 0xFFFFFFFFu ? -1L : static_cast<long>(next);

    zmq_pollitem_t items[3];
    int count = 0;
    items[count++] = {m_threadSocket, 0, ZMQ_POLLIN, 0};
    // The handlers below can close these sockets and open new ones, so the values polled are kept
    // for the comparison before each use.
    void* const dealer = m_dealer;
    void* const monitor = m_monitor;
    int dealerIndex = -1;
    int monitorIndex = -1;
    if (dealer != nullptr) {
      dealerIndex = count;
      // Requests the dealer could not take wait for it to be writable.
      const short events = static_cast<short>(ZMQ_POLLIN | (m_dealerQueue.empty() ? 0 : ZMQ_POLLOUT));
      items[count++] = {dealer, 0, events, 0};
    }
    if (monitor != nullptr) {
      monitorIndex = count;
      items[count++] = {monitor, 0, ZMQ_POLLIN, 0};
    }
    const int rc = zmq_poll(items, count, pollTimeout);
    // The context was terminated and the thread has to close its sockets, or zmq_ctx_term would
    // wait for them. Another error, such as an interrupted poll, leaves rc at -1, skips the socket
    // steps and still lets the timers run.
    if (rc == -1 && zmq_errno() == ETERM) break;

    if (rc > 0 && (items[0].revents & ZMQ_POLLIN) != 0) {
      ZmqMessage message(ZmqMessage::UNKNOWN, "", 0, Variant());
      if (static_cast<int32_t>(message.recv(m_threadSocket)) >= 0) {
        const uint32_t type = message.getMessageType(0).type;
        if (type == ZmqMessage::STOP) break;
        // Subscriptions are handled by the subscription manager, which sends its own messages to
        // the broker; other requests go out as they are. UNKNOWN is the type used by wakeUp and
        // has done its work by ending the poll.
        if (type == kSubscription || type == kUnsubscription) {
          handOverSubscription(message);
        } else if (type != ZmqMessage::UNKNOWN) {
          sendToBroker(message);
        }
      }
    }
    // A callback deleted the client: nothing more is handed to its user.
    if (m_deleted.load()) break;
    // A socket closed while handling the steps before is not read again.
    if (rc > 0 && dealerIndex >= 0 && m_dealer == dealer && (items[dealerIndex].revents & ZMQ_POLLOUT) != 0) {
      m_dealerQueue.flush(dealer);
    }
    if (rc > 0 && dealerIndex >= 0 && m_dealer == dealer && (items[dealerIndex].revents & ZMQ_POLLIN) != 0) {
      ZmqMessage message(ZmqMessage::UNKNOWN, "", 0, Variant());
      // A receive that took no frame leaves nothing to handle.
      message.recv(dealer);
      if (partCount(message) != 0) handleResponse(message);
    }
    if (m_deleted.load()) break;
    if (rc > 0 && monitorIndex >= 0 && m_monitor == monitor && (items[monitorIndex].revents & ZMQ_POLLIN) != 0) {
      handleEvents();
    }
    if (m_deleted.load()) break;
    m_timeoutHandler.handleTimeouts();
    if (m_deleted.load()) break;
  }

  // Stored before disconnectFromBroker, because clearRequests answers the open requests with this
  // status.
  m_connectStatus.store(static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED)));
  m_subscriptions->setTimeoutHandler(nullptr);
  m_timeoutHandler.setTrigger(std::function<void()>());
  disconnectFromBroker();
  closesocket(m_threadSocket);
  m_timeoutHandler.removeTimeout(&m_idlePingTimeout);
  m_timeoutHandler.removeTimeout(&m_responseTimeout);
  m_timeoutHandler.removeTimeout(&m_reconnectTimeout);
  m_timeoutHandler.removeTimeout(&m_tokenTimeout);

  if (m_deleted.load()) {
    // Deleted on this thread: nobody joins it; the rest of the destructor
    // runs here and frees the client. Nothing touches this object after.
    m_threadId.store(std::thread::id());
    if (m_thread) {
      m_thread->detach();
      m_thread.reset();
    }
    this->~Client();
    ::operator delete(this);
  }
}

void Client::handOverSubscription(ZmqMessage& message) {
  const uint32_t id = message.getRequestID(0);
  Request request;
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
    auto it = m_openRequests.find(id);
    // The id is gone when the request has been answered meanwhile, for instance by its time-out
    // while the message waited in the socket; a second answer must not follow.
    if (it == m_openRequests.end()) return;
    request = std::move(it->second);
    m_openRequests.erase(it);
    // Counted as open until its callback is done.
    ++m_answering;
    storeOpenCount();
  }
  // Without the request lock: the subscription arms its timers in the
  // time-out handler, whose actions send requests while holding its lock.
  const DlResult result = m_subscriptions->handleSubscription(message, gatedNotify(request.notify));
  request.callback(result, nullptr, nullptr);
  std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
  --m_answering;
  storeOpenCount();
}

void Client::wakeUp() {
  if (isClientThread()) return;
  ZmqMessage wake(ZmqMessage::UNKNOWN, "", 0, Variant());
  sendToClient(wake);
}

void Client::applySettings() {
  // exchange reads and clears the bits in one step, so a setting changed right after it keeps its
  // bit for the next round.
  const uint32_t changed = m_settingsChanged.exchange(0);
  if (changed == 0) return;
  // Each setting changes its own period only.
  if ((changed & (1u << IDLE)) != 0) m_idlePingTimeout.setTimeout(m_idlePingPeriod.load());
  if ((changed & (1u << RESPONSE)) != 0) m_responseTimeout.setTimeout(m_responseTime.load());
  if ((changed & (1u << RECONNECT)) != 0) m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
  if ((changed & ((1u << SEND_HWM) | (1u << RECEIVE_HWM))) != 0) applySocketOptions();
}

void Client::applySocketOptions() {
  // A high-water mark goes to the socket of the moment only; a socket made
  // by a later connection keeps ZeroMQ's default.
  const int sendHwm = m_sendHwm.exchange(-1);
  const int receiveHwm = m_receiveHwm.exchange(-1);
  if (m_dealer == nullptr) return;
  if (sendHwm >= 0) zmq_setsockopt(m_dealer, ZMQ_SNDHWM, &sendHwm, sizeof sendHwm);
  if (receiveHwm >= 0) zmq_setsockopt(m_dealer, ZMQ_RCVHWM, &receiveHwm, sizeof receiveHwm);
}

// ------------------------------------------------------------------ requests

DlResult Client::sendRequest(uint32_t type, const std::string& address, const ResponseDetailCallback& callback,
                             const NotifyCallback& notify, const std::string& token, const Variant* value) {
  // A request without a callback could not report its result. Errors found before the request is
  // stored are returned and do not reach the callback.
  if (!callback) return DL_INVALID_VALUE;
  const Variant tokenVariant = getMessageAuthToken(token);
  ZmqMessage message(asType(type), std::string(address.c_str()), 0, tokenVariant);
  if (value != nullptr) {
    const DlResult stored = message.setData(value, 0);
    if (static_cast<int32_t>(stored) < 0) return stored;
  }
  Request request;
  request.type = message.getMessageType(0).type;
  request.callback = callback;
  request.notify = notify;
  request.start = TimeUtil::getTimeMS();
  uint32_t id;
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
    // Id and entry are made under one lock, so two callers cannot draw the same id, and the entry
    // exists before the message is sent, so a quick answer finds it.
    id = getNextRequstID();
    message.setRequestID(id, 0);
    storeRequest(id, std::move(request));
  }
  // The thread must not wait on its own queue, so the message is handled in place. Its callback
  // may therefore have run already when DL_OK is returned, for instance when there is no
  // connection.
  if (isClientThread()) {
    // A subscription request of the client thread itself takes the same
    // road as one that came through the queue.
    if (type == kSubscription || type == kUnsubscription) {
      handOverSubscription(message);
    } else {
      sendToBroker(message);
    }
    return DL_OK;
  }
  if (static_cast<int32_t>(sendToClient(message)) < 0) {
    std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
    m_openRequests.erase(id);
    storeOpenCount();
    return DL_FAILED;
  }
  return DL_OK;
}

uint32_t Client::getNextRequstID() {
  // Skips 0 and every id still open, so a wrapped counter never takes the
  // place of a waiting request.
  do {
    ++m_lastRequestId;
    if (m_lastRequestId == 0) m_lastRequestId = 1;
  } while (m_openRequests.find(m_lastRequestId) != m_openRequests.end());
  return m_lastRequestId;
}

void Client::storeRequest(uint32_t id, Request request) {
  m_openRequests[id] = std::move(request);
  storeOpenCount();
}

DlResult Client::sendToClient(ZmqMessage& message) {
  // A ZeroMQ socket may not be used by two threads at once; the lock lets callers share this end,
  // while the other end belongs to the client thread.
  std::lock_guard<InheritRecursiveMutex> lock(m_socketLock);
  if (m_callerSocket == nullptr) return DL_FAILED;
  // A refused hand-over (context shut down, thread gone) is the caller's
  // error: nobody would ever answer the request.
  return message.send(m_callerSocket, uint64_t{0});
}

SubscriptionsClient::Send Client::sendToBrokerCallback() {
  return [this](ZmqMessage& message) { sendToBroker(message); };
}

void Client::sendToBroker(ZmqMessage& message) {
  ValueView token;
  // A token given with the request has precedence; the client's own is put in when there is none
  // or it cannot be read.
  if (static_cast<int32_t>(tokenValue(message, token)) < 0 || token.type == 0) setOwnToken(message);
  if (m_connected.load() && m_dealer != nullptr) {
    // The limit comes from the broker's capabilities, and 0 stands for no limit. With a limit of
    // 1000, a message of size 1001 is answered here and not sent, one of 1000 goes out.
    const uint32_t maximum = m_maxMessageSize.load();
    if (maximum != 0 && message.getSize() > maximum) {
      answerLocally(message, DL_TOO_MANY_OPERATIONS);
      return;
    }
    if (m_dealerQueue.send(m_dealer, message) == DlResult(DL_RESOURCE_UNAVAILABLE)) {
      CLIENT_TRACE_WARN("Client: %zu requests wait for the broker, one more is refused", m_dealerQueue.size());
      answerLocally(message, DL_RESOURCE_UNAVAILABLE);
      return;
    }
    // Started by the first outstanding request and left running for later ones, so a steady flow
    // of requests cannot put off the expiry of an old one.
    if (!m_responseTimeout.getActive()) {
      m_responseTimeout.setTimeout(m_responseTime.load());
      m_responseTimeout.setActive(true);
    }
    m_idlePingTimeout.setActive(false);
    return;
  }
  answerNotConnected(message);
}

void Client::answerNotConnected(ZmqMessage& message) { answerLocally(message, getConnectStatus()); }

void Client::answerLocally(ZmqMessage& message, DlResult status) {
  // Every entry of a bulk message gets the answer at once.
  const uint64_t count = std::max<uint64_t>(message.getDataCount(), 1);
  for (uint64_t n = 0; n < count; ++n) {
    // The message itself is turned into the answer: request data is cleared so that it is not
    // handed back as a result, and an empty message still gets one status because of the minimum
    // of 1.
    clearEntryData(message, n);
    message.setStatusCode(status, n);
  }
  handleResponse(message);
}

void Client::updateRequestTimers() {
  if (m_openRequests.empty()) {
    m_responseTimeout.setActive(false);
    m_idlePingTimeout.setTimeout(m_idlePingPeriod.load());
    m_idlePingTimeout.setActive(true);
  } else {
    // Only a request's own messages restart its age; other traffic does
    // not put its expiry off.
    if (!m_responseTimeout.getActive()) {
      m_responseTimeout.setTimeout(m_responseTime.load());
      m_responseTimeout.setActive(true);
    }
    m_idlePingTimeout.setActive(false);
  }
}

void Client::handleResponse(ZmqMessage& message) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  const bool versionOk = static_cast<int32_t>(message.checkProtocolVersion()) >= 0;
  const uint64_t count = message.getDataCount();
  for (uint64_t n = 0; n < count; ++n) {
    // A callback deleted the client: the rest of the answer is dropped.
    if (m_deleted.load()) return;
    const uint32_t id = message.getRequestID(n);
    Request request;
    bool taken = false;
    {
      std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
      auto it = id == 0 ? m_openRequests.end() : m_openRequests.find(id);
      if (it != m_openRequests.end()) {
        // Any message for the id shows that the request is still being worked on and restarts its
        // age. Only a response other than KEEPALIVE takes the request out; a keepalive leaves it
        // waiting for the real answer.
        it->second.start = TimeUtil::getTimeMS();
        if (kind.response && kind.type != ZmqMessage::KEEPALIVE) {
          request = std::move(it->second);
          m_openRequests.erase(it);
          // Counted as open until its callback is done.
          ++m_answering;
          storeOpenCount();
          taken = true;
        }
      }
      updateRequestTimers();
    }
    // The callback runs after the request lock has been released, so it may block or wait for
    // another thread that sends requests.
    if (taken) {
      if (!versionOk) {
        request.callback(message.getStatusCode(0), nullptr, nullptr);
      } else {
        const Variant detail = clientutil::makeDetail(message.getTimestamp(n));
        DlResult status = message.getStatusCode(n);
        if (message.getData(n) != nullptr) {
          Variant value;
          // A value whose bytes do not hold what its type code says is not
          // read past its end, and the caller is not told it succeeded.
          if (static_cast<int32_t>(clientutil::decodeValue(message, n, value)) < 0 && static_cast<int32_t>(status) >= 0) {
            status = DL_COMM_PROTOCOL_ERROR;
          }
          request.callback(status, &value, &detail);
        } else {
          request.callback(status, nullptr, &detail);
        }
      }
      std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
      --m_answering;
      storeOpenCount();
    }
    if (isSubscriptionTraffic(kind.type)) {
      if (m_subscriptions && !m_deleted.load()) m_subscriptions->handleNotification(message);
      return;
    }
  }
}

void Client::handleRequestTimeouts() {
  const uint32_t now = TimeUtil::getTimeMS();
  std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
  const uint32_t limit = m_responseTime.load();
  bool restart = true;
  uint32_t next = limit;
  while (restart) {
    restart = false;
    next = limit;
    for (auto it = m_openRequests.begin(); it != m_openRequests.end(); ++it) {
      // Unsigned subtraction stays correct when the millisecond counter wraps: start 0xFFFFFFF0
      // and now 0x10 give 32.
      const uint32_t age = now - it->second.start;
      if (age >= limit) {
        // Moved out and erased first, because the callback may send or clear requests; the
        // iterator is then worthless, hence the break and a new search from the beginning.
        Request request = std::move(it->second);
        m_openRequests.erase(it);
        request.callback(DL_TIMEOUT, nullptr, nullptr);
        storeOpenCount();
        restart = true;
        break;
      }
      next = std::min(next, limit - age);
    }
  }
  // next is the time left to the oldest request: with a limit of 5000 and an age of 1200 the timer
  // fires in 3800. The callbacks may have changed the map, so the timer is switched on or off by
  // its present state.
  m_responseTimeout.setTimeout(next);
  m_responseTimeout.setActive(!m_openRequests.empty());
}

void Client::clearRequests() {
  {
    std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
    for (;;) {
      // Subscription requests stay in the map: their messages may still be on the way to
      // handOverSubscription, which answers them and needs the entry. The search begins anew after
      // each callback, since a callback may change the map.
      auto it = std::find_if(m_openRequests.begin(), m_openRequests.end(), [](const auto& entry) {
        return entry.second.type != kSubscription && entry.second.type != kUnsubscription;
      });
      if (it == m_openRequests.end()) break;
      Request request = std::move(it->second);
      m_openRequests.erase(it);
      request.callback(getConnectStatus(), nullptr, nullptr);
      storeOpenCount();
    }
  }
  m_responseTimeout.setActive(false);
}

DlResult Client::addTimeoutHandler(Timeout* timeout) { return m_timeoutHandler.addTimeout(timeout); }

DlResult Client::removeTimeoutHandler(Timeout* timeout) { return m_timeoutHandler.removeTimeout(timeout); }

std::string Client::getAddress(StringID id) const {
  switch (id) {
    case INPROC_ADDRESS:
      return m_inprocAddress;
    case MONITOR_ADDRESS:
      return m_monitorAddress;
    case CONNECTION_STRING:
      return maskConnectString(m_connectionString);
    default:
      return "";
  }
}

// ---------------------------------------------------------------- connection

bool Client::isTcp() const { return m_connectionString.size() >= 6 && startsWith(m_connectionString, "tcp://"); }

bool Client::isInproc() const {
  return m_connectionString.size() > 8 && startsWith(m_connectionString, "inproc://");
}

// Runs on the client thread, at its start and whenever the reconnect timer fires. A step that
// fails here releases what was made so far and arms that timer, so the attempt is repeated later.
void Client::connectToBroker() {
  CLIENT_TRACE_MSG("Client::connectToBroker, connect to %s", m_control->getConnectString().c_str());
  m_dealer = zmq_socket(m_context, ZMQ_DEALER);
  if (m_dealer == nullptr) {
    // No socket (the context is ending): tried again later like a refused login.
    m_connectStatus.store(static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED)));
    disconnectFromBroker();
    m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
    m_reconnectTimeout.setActive(true);
    return;
  }
  const DlResult login = m_control->login();
  if (static_cast<int32_t>(login) < 0) {
    // Told by the connect status; the attempt itself was traced above.
    m_connectStatus.store(static_cast<uint32_t>(login));
    disconnectFromBroker();
    m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
    m_reconnectTimeout.setActive(true);
    return;
  }
  // Done after the login, so that the token stored for later messages is the one the control holds
  // now. The capabilities request sent by setConnected already needs it.
  handleToken();
  m_dealerQueue.clear();
  m_dealerQueue.setBound(m_options.outgoingBound);
  const int sendTimeout = kSendTimeoutMs;
  zmq_setsockopt(m_dealer, ZMQ_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

  // An in-process connect succeeds or fails at once and needs no monitor. With other transports
  // zmq_connect returns before there is a connection, and handleEvents learns of it later.
  if (isInproc()) {
    if (zmq_connect(m_dealer, m_connectionString.c_str()) == 0) {
      setConnected(true);
    } else {
      const int error = zmq_errno();
      setConnected(false);
      CLIENT_TRACE_MSG("Client::connectToBroker failed with %u", static_cast<unsigned>(error));
      // Closes the socket before the next attempt makes a new one.
      disconnectFromBroker();
      m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
      m_reconnectTimeout.setActive(true);
      return;
    }
  } else {
    // Transports other than TCP go on without keys. The keys must be set before zmq_connect, as
    // they take effect for connections made afterwards.
    if (isTcp()) {
      const std::string serverKey = m_control->getPublicKey();
      // Each key goes to the socket as its 40 characters: a broker key of
      // another length is refused here, not read past its end. Told by the
      // connect status, like a refused login.
      if (serverKey.size() != 40 || m_keyPublic.size() != 40) {
        m_connectStatus.store(static_cast<uint32_t>(DlResult(DL_INVALID_CONFIGURATION)));
        disconnectFromBroker();
        m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
        m_reconnectTimeout.setActive(true);
        return;
      }
      zmq_setsockopt(m_dealer, ZMQ_CURVE_SECRETKEY, m_keyPrivate.data(), 40);
      zmq_setsockopt(m_dealer, ZMQ_CURVE_PUBLICKEY, m_keyPublic.data(), 40);
      zmq_setsockopt(m_dealer, ZMQ_CURVE_SERVERKEY, serverKey.data(), 40);
    }
    if (zmq_socket_monitor(m_dealer, m_monitorAddress, 0xFFFF) == 0) {
      m_monitor = zmq_socket(m_context, ZMQ_PAIR);
      if (m_monitor != nullptr && zmq_connect(m_monitor, m_monitorAddress) != 0) closesocket(m_monitor);
    }
    // The monitor reports the connection; an address that reaches no
    // broker leaves the client connecting.
    zmq_connect(m_dealer, m_control->getConnectString().c_str());
  }
  if (m_dealer != nullptr) {
    const int linger = kConnectedLingerMs;
    zmq_setsockopt(m_dealer, ZMQ_LINGER, &linger, sizeof linger);
  }
}

void Client::setConnected(bool connected) {
  // Stored before the capabilities request, because sendToBroker looks at it and would otherwise
  // answer that request locally.
  m_connected.store(connected);
  if (connected) {
    m_connectStatus.store(static_cast<uint32_t>(DlResult(DL_OK)));
    sendRequest(ZmqMessage::CAPABILITIES, "", capabilitiesResponseCallback(), m_noNotify, "", nullptr);
  }
  if (m_waitingForReady) {
    m_waitingForReady = false;
    if (m_threadSocket != nullptr) {
      ZmqMessage ready(ZmqMessage::PING, "", 0, Variant());
      ready.send(m_threadSocket, uint64_t{0});
    }
  }
}

IClient::ResponseDetailCallback Client::capabilitiesResponseCallback() {
  return [this](DlResult result, const Variant* value, const Variant*) {
    // Anything but a verified record: no bulk, no limits announced.
    CapabilitiesRecord record;
    if (static_cast<int32_t>(result) >= 0 && value != nullptr) {
      if (static_cast<int32_t>(decodeCapabilities(*value, record)) < 0) record = CapabilitiesRecord{};
    }
    m_bulkMax.store(record.bulkMax);
    m_multiRegister.store(record.multiRegister);
    m_maxMessageSize.store(record.maximumMessageSize);
  };
}

void Client::disconnectFromBroker() {
  // Comes first, so that requests sent by the callbacks in clearRequests are answered at once and
  // do not go to a socket about to close. The connect status is not set here: a caller with a new
  // one stores it before, as clearRequests passes it on.
  setConnected(false);
  m_control->logout();
  clearRequests();
  // An open ping answered by clearRequests calls pingResponse and so this method again; the inner
  // call has then closed the sockets, which is why they are tested for null from here on.
  if (m_monitor != nullptr) {
    // Monitoring has to end while the dealer is still open, since the call needs that socket.
    if (m_dealer != nullptr) zmq_socket_monitor(m_dealer, nullptr, 0);
    closesocket(m_monitor);
    if (m_options.disconnectPauseMs != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(m_options.disconnectPauseMs));
    }
  }
  if (m_dealer != nullptr) closesocket(m_dealer);
  m_dealerQueue.clear();
}

void Client::closesocket(void*& socket) const {
  if (socket == nullptr) return;
  const int linger = 0;
  // Without linger, unsent messages are dropped, and a later termination of the context does not
  // wait for them. Through the reference parameter the caller's member becomes null below.
  const int rc = zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
  if (rc != 0) CLIENT_TRACE_WARN("Linger 0: %d %d", rc, zmq_errno());
  zmq_close(socket);
  socket = nullptr;
}

void Client::handleEvents() {
  const MonitorEvent monitorEvent(m_monitor);
  const uint16_t event = monitorEvent.getEvent();
  switch (event) {
    case ZMQ_EVENT_CONNECTED:
      CLIENT_TRACE_MSG("Client: connected to \"%s\"", m_control->getConnectString().c_str());
      setConnected(true);
      break;
    case ZMQ_EVENT_CLOSED:
    case ZMQ_EVENT_DISCONNECTED:
      CLIENT_TRACE_MSG("Client: disconnected from \"%s\" - wait some time for reconnect",
                       m_control->getConnectString().c_str());
      // Set before the disconnect, so open requests are answered with it. The new attempt waits
      // for the reconnect period instead of following at once, which would loop quickly while the
      // broker is down.
      m_connectStatus.store(static_cast<uint32_t>(DlResult(DL_CLIENT_NOT_CONNECTED)));
      disconnectFromBroker();
      m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
      m_reconnectTimeout.setActive(true);
      break;
    default:
      break;
  }
}

void Client::pingBroker() {
  // Off until the ping is settled; updateRequestTimers turns it on again once no request is open.
  m_idlePingTimeout.setActive(false);
  sendRequest(ZmqMessage::PING, "", detailCallback([this](DlResult result, const Variant*) { pingResponse(result); }),
              m_noNotify, "", nullptr);
}

void Client::pingResponse(DlResult result) {
  // A successful answer needs no action here, as handleResponse has already updated the timers. A
  // failed or expired ping is taken as a lost connection, even if the socket has reported nothing.
  if (static_cast<int32_t>(result) >= 0) return;
  m_connectStatus.store(static_cast<uint32_t>(DlResult(DL_TIMEOUT)));
  disconnectFromBroker();
  m_reconnectTimeout.setTimeout(m_reconnectPeriod.load());
  m_reconnectTimeout.setActive(true);
}

void Client::noResponse() {
  // Expired requests are answered first. The ping then tests whether the broker is there at all:
  // if it expires too, pingResponse disconnects during this call, and m_connected is already false
  // on the next line, so no further ping is sent.
  handleRequestTimeouts();
  if (m_connected.load()) pingBroker();
}

void Client::reconnectWait() {
  m_reconnectTimeout.setActive(false);
  connectToBroker();
}

void Client::setZmqTestPublicKey(const std::string& key) { m_control->setTestKey(key); }

// ------------------------------------------------------------------- token

void Client::handleToken() {
  m_control->renewToken();
  const std::string text = m_control->getToken();
  {
    std::lock_guard<std::mutex> lock(m_tokenLock);
    m_ownToken.setValue(text);
    m_decodedToken = TokenVerfier::convertTokenVariant(text);
  }
  const uint32_t period = m_control->getTimeout();
  // A period of 0 turns the renewal off; otherwise the timer calls this method again and so keeps
  // itself going.
  m_tokenTimeout.setTimeout(period);
  m_tokenTimeout.setActive(period != 0);
}

void Client::setOwnToken(ZmqMessage& message) {
  std::lock_guard<std::mutex> lock(m_tokenLock);
  // Over TCP the token goes out as text, otherwise already decoded. getMessageAuthToken makes the
  // same choice for a caller's token.
  message.setToken(isTcp() ? &m_ownToken : &m_decodedToken);
}

Variant Client::getMessageAuthToken(const std::string& token) const {
  Variant result;
  if (token.empty()) return result;
  if (isTcp()) {
    result.setValue(token);
    return result;
  }
  return TokenVerfier::convertTokenVariant(token);
}

void Client::setAuthToken(const std::string& token) {
  Variant own;
  if (isTcp()) {
    own.setValue(token);
  } else {
    own = TokenVerfier::convertTokenVariant(token);
  }
  // Conversion is done before the lock is taken, so it is held for the two moves only. The values
  // stand until handleToken next stores the control's token.
  Variant decoded = TokenVerfier::convertTokenVariant(token);
  std::lock_guard<std::mutex> lock(m_tokenLock);
  m_ownToken = std::move(own);
  m_decodedToken = std::move(decoded);
}

std::string Client::getAuthToken() const {
  Variant own;
  {
    std::lock_guard<std::mutex> lock(m_tokenLock);
    own = m_ownToken;
  }
  if (own.getType() == VariantType::STRING) return own.getString() == nullptr ? "" : own.getString();
  return clientutil::tokenToJson(own);
}

const char* Client::getAuthToken2() {
  std::string text = getAuthToken();
  std::lock_guard<std::mutex> lock(m_tokenLock);
  // The member keeps the text alive for the returned pointer, which holds until the next call of
  // this method or the end of the client.
  m_tokenText = std::move(text);
  return m_tokenText.c_str();
}

}  // namespace comm::datalayer
