#pragma once

// The library's client. One thread "dl_client" per client owns the DEALER
// socket towards the broker, its monitor socket and one end of an
// in-process PAIR pair; every other thread reaches it through the other end
// of the pair, under the socket lock. Every callback runs on that thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "comm/datalayer/client_options.h"
#include "subscriptions_client.h"
#include "comm/datalayer/iclient.h"
#include "inherit_recursive_mutex.h"
#include "timeout.h"
#include "comm/datalayer/variant.h"
#include "outgoing_queue.h"
#include "zmq_message.h"

namespace comm::datalayer {

class ClientBulk;
class ControlComm;

class Client : public IClient {
 public:
  enum StringID : uint32_t { INPROC_ADDRESS = 0, MONITOR_ADDRESS = 1, CONNECTION_STRING = 2 };

  // control may be null: a ControlComm of the connection string is used.
  // The client owns control.
  Client(void* context, const std::string& connectionString, std::function<void(Client*)> onDestroyed,
         ControlComm* control, ClientOptions options = {});
  ~Client() override;
  // A client deleted on its own thread (inside one of its callbacks) cannot
  // join that thread: the delete answers the open requests, unlists the
  // client and silences its callbacks; the thread then closes the sockets
  // and frees the object itself.
  static void operator delete(Client* client, std::destroying_delete_t);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // IClient
  DlResult pingAsync(const ResponseCallback& callback) override;
  DlResult createAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                       const std::string& token) override;
  DlResult removeAsync(const std::string& address, const ResponseCallback& callback,
                       const std::string& token) override;
  DlResult browseAsync(const std::string& address, const ResponseCallback& callback,
                       const std::string& token) override;
  DlResult readAsync(const std::string& address, const Variant& args, const ResponseCallback& callback,
                     const std::string& token) override;
  DlResult writeAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                      const std::string& token) override;
  DlResult metadataAsync(const std::string& address, const ResponseCallback& callback,
                         const std::string& token) override;
  DlResult pingSync() override;
  DlResult createSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult removeSync(const std::string& address, const std::string& token) override;
  DlResult browseSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult readSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult writeSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult metadataSync(const std::string& address, Variant* data, const std::string& token) override;
  DlResult setTimeout(TimeoutSetting setting, uint32_t value) override;
  bool isConnected() const override { return m_connected.load(); }
  DlResult getConnectStatus() const override { return DlResult(m_connectStatus.load()); }
  void setAuthToken(const std::string& token) override;
  std::string getAuthToken() const override;
  DlResult createSubscriptionSync(const Variant& properties, const NotifyCallback& callback,
                                  const std::string& token) override;
  DlResult subscribeSync(const std::string& id, const std::string& address) override;
  DlResult subscribeSync(const std::string& id, const std::set<std::string>& addresses) override;
  DlResult unsubscribeSync(const std::string& id, const std::string& address) override;
  DlResult unsubscribeSync(const std::string& id, const std::set<std::string>& addresses) override;
  DlResult unsubscribeSync(const std::string& id) override;
  DlResult createSubscriptionAsync(const Variant& properties, const NotifyCallback& notify,
                                   const ResponseCallback& callback, const std::string& token) override;
  DlResult subscribeAsync(const std::string& id, const std::string& address,
                          const ResponseCallback& callback) override;
  DlResult subscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                          const ResponseCallback& callback) override;
  DlResult unsubscribeAsync(const std::string& id, const std::string& address,
                            const ResponseCallback& callback) override;
  DlResult unsubscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                            const ResponseCallback& callback) override;
  DlResult unsubscribeAsync(const std::string& id, const ResponseCallback& callback) override;
  DlResult readBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                        const std::string& token) override;
  DlResult readBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                         const std::string& token) override;
  DlResult writeBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                         const std::string& token) override;
  DlResult writeBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                          const std::string& token) override;
  DlResult createBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                          const std::string& token) override;
  DlResult createBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                           const std::string& token) override;
  DlResult deleteBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                          const std::string& token) override;
  DlResult deleteBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                           const std::string& token) override;
  DlResult browseBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                          const std::string& token) override;
  DlResult browseBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                           const std::string& token) override;
  DlResult metadataBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                            const std::string& token) override;
  DlResult metadataBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                             const std::string& token) override;
  const char* getAuthToken2() override;
  DlResult readSync(const std::string& address, Variant* data, Variant* detail,
                    const std::string& token) override;
  DlResult readAsync(const std::string& address, const Variant& args, const ResponseDetailCallback& callback,
                     const std::string& token) override;

  // Further operations.
  bool getConnected() const { return m_connected.load(); }
  // Requests not answered yet, counting those whose callback still runs.
  uint32_t getOpenRequests() const { return m_openCount.load(); }
  // Lets other components run their timers on the client thread.
  DlResult addTimeoutHandler(Timeout* timeout);
  DlResult removeTimeoutHandler(Timeout* timeout);
  // The connection string is given masked.
  std::string getAddress(StringID id) const;
  // Fixed broker public key for the next connection of a tcp client.
  void setZmqTestPublicKey(const std::string& key);

 private:
  friend class ClientBulk;
  // Tests look inside through it; it is no part of the library.
  friend class ClientTestAccess;

  bool isClientThread() const { return std::this_thread::get_id() == m_threadId.load(); }

  struct Request {
    uint32_t type = 0;
    ResponseDetailCallback callback;
    NotifyCallback notify;
    uint32_t start = 0;
  };

  // Thread and requests.
  void client();
  DlResult sendRequest(uint32_t type, const std::string& address, const ResponseDetailCallback& callback,
                       const NotifyCallback& notify, const std::string& token, const Variant* value);
  DlResult sendToClient(ZmqMessage& message);
  void sendToBroker(ZmqMessage& message);
  SubscriptionsClient::Send sendToBrokerCallback();
  void handleResponse(ZmqMessage& message);
  void answerNotConnected(ZmqMessage& message);
  [[gnu::visibility("hidden")]] void answerLocally(ZmqMessage& message, DlResult status);
  void handleRequestTimeouts();
  void clearRequests();
  // Under the request lock: the next id that is neither 0 nor open.
  uint32_t getNextRequstID();
  [[gnu::visibility("hidden")]] void storeRequest(uint32_t id, Request request);
  [[gnu::visibility("hidden")]] void updateRequestTimers();
  [[gnu::visibility("hidden")]] void handOverSubscription(ZmqMessage& message);
  [[gnu::visibility("hidden")]] void destroyFromOwnThread();
  [[gnu::visibility("hidden")]] void answerOpenRequests();
  [[gnu::visibility("hidden")]] NotifyCallback gatedNotify(const NotifyCallback& notify);
  [[gnu::visibility("hidden")]] void wakeUp();
  [[gnu::visibility("hidden")]] void applySettings();
  [[gnu::visibility("hidden")]] void applySocketOptions();

  // Connection.
  void connectToBroker();
  void disconnectFromBroker();
  void setConnected(bool connected);
  void handleEvents();
  void closesocket(void*& socket) const;
  void pingBroker();
  void pingResponse(DlResult result);
  void noResponse();
  void reconnectWait();
  ResponseDetailCallback capabilitiesResponseCallback();
  [[gnu::visibility("hidden")]] bool isTcp() const;
  [[gnu::visibility("hidden")]] bool isInproc() const;

  // Token.
  void handleToken();
  void setOwnToken(ZmqMessage& message);
  Variant getMessageAuthToken(const std::string& token) const;

  // Synchronous calls.
  DlResult invokeSync(const std::function<DlResult(const ResponseCallback&)>& operation, Variant* value);
  DlResult invokeSync(const std::function<DlResult(const ResponseDetailCallback&)>& operation, Variant* value,
                      Variant* detail);
  DlResult invokeBulkSync(const std::function<DlResult(const BulkCallback&)>& operation,
                          std::vector<BulkResponse>* responses);
  static ResponseDetailCallback detailCallback(const ResponseCallback& callback);
  DlResult doBulkAsync(uint32_t type, const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                       const std::string& token);
  [[gnu::visibility("hidden")]] DlResult subscriptionRequest(uint32_t type, const std::string& address, const Variant* data,
                               const NotifyCallback& notify, const ResponseCallback& callback,
                               const std::string& token);

  std::function<void(Client*)> m_onDestroyed;
  void* m_context;
  void* m_dealer = nullptr;
  OutgoingQueue m_dealerQueue;  // client thread only: what the dealer could not take yet
  void* m_monitor = nullptr;
  void* m_threadSocket = nullptr;
  std::atomic<bool> m_connected{false};
  bool m_waitingForReady = false;  // client thread only, after start
  std::unique_ptr<std::thread> m_thread;
  std::string m_connectionString;
  char m_inprocAddress[64] = {};
  char m_monitorAddress[64] = {};
  std::string m_keyPublic;
  std::string m_keyPrivate;
  std::unique_ptr<ControlComm> m_control;
  std::atomic<uint32_t> m_connectStatus;
  ClientOptions m_options;

  TimeoutHandler m_timeoutHandler;
  TimeoutCallback m_idlePingTimeout;
  TimeoutCallback m_responseTimeout;
  TimeoutCallback m_reconnectTimeout;
  TimeoutCallback m_tokenTimeout;

  // Own token and decoded token: set by the user until the next connection
  // attempt replaces them with the connection's own token.
  mutable std::mutex m_tokenLock;
  Variant m_ownToken;
  Variant m_decodedToken;
  std::string m_tokenText;

  NotifyCallback m_noNotify;
  std::unique_ptr<SubscriptionsClient> m_subscriptions;
  std::unique_ptr<ClientBulk> m_bulk;

  // Settings written by setTimeout on any thread, applied on the client thread.
  std::atomic<uint32_t> m_idlePingPeriod;
  std::atomic<uint32_t> m_responseTime;
  std::atomic<uint32_t> m_reconnectPeriod;
  std::atomic<int> m_sendHwm{-1};
  std::atomic<int> m_receiveHwm{-1};
  std::atomic<uint32_t> m_settingsChanged{0};  // one bit per TimeoutSetting

  std::atomic<uint32_t> m_bulkMax{0};
  std::atomic<bool> m_multiRegister{false};
  std::atomic<uint32_t> m_maxMessageSize{0};

  void* m_callerSocket = nullptr;
  InheritRecursiveMutex m_socketLock;
  std::atomic<std::thread::id> m_threadId{};
  uint32_t m_lastRequestId = 1;  // under m_requestLock
  std::map<uint32_t, Request> m_openRequests;
  void storeOpenCount() { m_openCount.store(static_cast<uint32_t>(m_openRequests.size()) + m_answering); }
  // Open requests plus those whose callback still runs: a caller that sees
  // none open sees what their callbacks did.
  std::atomic<uint32_t> m_openCount{0};
  uint32_t m_answering = 0;  // under m_requestLock
  InheritRecursiveMutex m_requestLock;
  // Deleted on the client thread: the thread ends and frees the client.
  std::atomic<bool> m_deleted{false};

  static std::atomic<uint32_t> idCounter;
};

}  // namespace comm::datalayer
