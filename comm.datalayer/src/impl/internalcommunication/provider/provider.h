#pragma once

// The library's provider. One thread per provider ("prov_" and the first
// top-level segment of its nodes, or "provider") owns the DEALER socket to
// the broker, its monitor socket and one end of an in-process PAIR pair;
// other threads reach it through the other end, under the socket lock.
//
// A Provider is a handle on a ProviderImpl shared with its thread, so that
// deleting a provider from inside one of its own handlers does not wait for
// the thread it runs on: the thread then finishes the stop and frees the
// rest itself, without calling any of its handlers again. The
// implementation is the library's own: nothing of it is exported.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "inherit_recursive_mutex.h"
#include "comm/datalayer/iprovider.h"
#include "provider_holder.h"
#include "comm/datalayer/provider_options.h"
#include "timeout.h"
#include "comm/datalayer/variant.h"
#include "outgoing_queue.h"
#include "zmq_message.h"

namespace comm::datalayer {

class ControlComm;
class StatsProvider;
class ProviderStatProvider;

class [[gnu::visibility("hidden")]] ProviderImpl : public IProvider {
 public:
  // Kept first: code that holds only an IProvider pointer checks it.
  uint32_t marker = kProviderMarker;

  ProviderImpl(void* context, ControlComm* control, ProviderOptions options);
  ~ProviderImpl() override;
  ProviderImpl(const ProviderImpl&) = delete;
  ProviderImpl& operator=(const ProviderImpl&) = delete;

  // IProvider
  DlResult registerType(const std::string& address, const std::string& bfbsPath) override;
  DlResult registerType(const std::string& address, const Variant& value) override;
  DlResult getRegisteredType(const std::string& address, Variant& out) override;
  DlResult unregisterType(const std::string& address) override;
  DlResult registerNode(const std::string& address, IProviderNode* node) override;
  DlResult registerNode(const char* address, IProviderNode* node) override;
  DlResult unregisterNode(const std::string& address) override;
  DlResult unregisterNode(const char* address) override;
  DlResult setTimeoutNode(IProviderNode* node, uint32_t timeoutMs) override;
  DlResult start() override;
  DlResult stop() override;
  bool isConnected() const override { return m_connected.load(); }
  const Variant* getToken() override { return m_holder.getToken(); }
  DlResult registerSubscriptionNode(const std::string& address, ISubscriptionNode* node) override;
  DlResult unregisterSubscriptionNode(const std::string& address) override;
  DlResult getRegisteredNodePaths(Variant& out) override;
  DlResult publishEvent(const Variant& data, const Variant& eventInfo) override;
  DlResult registerNodeRT(const std::string& address) override;
  DlResult unregisterNodeRT(const std::string& address) override;
  DlResult getRejectedNodePaths(Variant& out) override;

  std::string getThreadName() const;
  uint32_t getOpenRequests() const { return m_openCount.load(); }
  // Answers to the broker given up at the bound of the outgoing queue.
  uint64_t getDroppedAnswers() const { return m_droppedAnswers.load(); }
  ProviderHolder::NodeList getNodes();
  DlResult findMDDB(const std::string& address, Variant& out) { return m_holder.findMDDB(address, out); }
  std::string getInprocAddress() const { return m_inprocAddress; }
  std::string getIdentityString() const;
  bool isProviderThread() const { return std::this_thread::get_id() == m_threadId.load(); }
  ProviderHolder& getHolder() { return m_holder; }

  // Teardown by the handle: the ordered stop from another thread, or from
  // the provider thread a stop that the thread completes, keeping `self`
  // alive until it has ended.
  void destroy();
  [[gnu::visibility("hidden")]] void destroyFromOwnThread(std::shared_ptr<ProviderImpl> self);

  // Messages to the provider thread; from any thread.
  DlResult sendToProvider(ZmqMessage& message);

  // For a provider about to be closed whose remote never took it: start
  // and stop no longer wait for the thread's answer, now or later.
  void giveUpAcknowledge() { m_ackGivenUp.store(true); }

 private:
  struct Request {
    uint32_t kind = 0;
    std::function<void(ZmqMessage*)> onAnswer;
  };

  // Thread, dispatch.
  void providerThread();
  bool dispatchCommand();
  void dispatchMessage();
  DlResult sendToBroker(ZmqMessage& message, const std::function<void(ZmqMessage*)>& onAnswer);
  ProviderHolder::SendFunction sendToBrokerCallback();
  // DL_OK when sent or queued for the dealer; DL_RESOURCE_UNAVAILABLE at
  // the bound of the queue.
  [[gnu::visibility("hidden")]] DlResult sendOnDealer(ZmqMessage& message);
  [[gnu::visibility("hidden")]] void flushDealer();
  void count(uint32_t socketKind, uint32_t kind, uint64_t bytes);
  DlResult waitForAcknowledge();
  void informStartStop(bool ok);
  void initIdentity();
  void destroyProvider();
  [[gnu::visibility("hidden")]] void wakeUp();
  [[gnu::visibility("hidden")]] void clearOpenRequests();
  [[gnu::visibility("hidden")]] void setTimers(bool idle, bool response, bool reconnect, bool rejected);
  [[gnu::visibility("hidden")]] void updateOpenCount();

  // Registration.
  void registerToBroker(uint32_t kind, const std::string& address, const Variant* data);
  void unregisterToBroker(uint32_t kind, const std::string& address);
  // The request of registerToBroker and unregisterToBroker, without trace.
  [[gnu::visibility("hidden")]] void sendRegistration(uint32_t kind, const std::string& address, const Variant* data);
  void registerAllProvider();
  void unregisterAllProvider();
  void sendCapabilities();
  void registerResponse(ZmqMessage* answer);
  void registerRejected();
  bool isUnregistration(uint32_t kind) const {
    return kind == ZmqMessage::UNREGISTER || kind == ZmqMessage::UNREGISTER_RT;
  }
  // Counts one pending request as answered; returns the count before.
  [[gnu::visibility("hidden")]] int32_t releasePending();
  Variant capabilities() const;

  // Connection.
  DlResult onReconnect();
  void disconnectFromBroker();
  void handleEvents();
  void onIdleTimeout();
  void onResponseTimeout();
  [[gnu::visibility("hidden")]] void failOpenRequests();
  void sendKillCommand(uint32_t step);
  void shutdown();
  static DlResult closesocket(void*& socket);
  [[gnu::visibility("hidden")]] void pause(uint32_t ms) const;

  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_ackGivenUp{false};
  ProviderOptions m_options;
  TimeoutCallback m_idleTimeout;
  TimeoutCallback m_responseTimeout;
  TimeoutCallback m_reconnectTimeout;
  TimeoutCallback m_rejectedTimeout;
  std::function<void(ZmqMessage*)> m_registrationAnswer;
  std::mutex m_lifecycleLock;  // serialises start, stop and teardown
  std::unique_ptr<std::thread> m_thread;
  std::atomic<std::thread::id> m_threadId{};
  InheritRecursiveMutex m_socketLock;
  void* m_callerSocket = nullptr;  // under m_socketLock
  std::string m_keyPublic;
  std::string m_keySecret;
  std::unique_ptr<ControlComm> m_control;
  uint32_t m_bulkMax = 1000;
  bool m_multiRegister = false;
  uint32_t m_maximumMessageSize = 0;
  mutable std::mutex m_nameLock;
  std::string m_threadName;  // under m_nameLock
  void* m_context;
  void* m_dealer = nullptr;        // provider thread only
  OutgoingQueue m_dealerQueue;     // provider thread only: what the dealer could not take yet
  std::atomic<uint64_t> m_droppedAnswers{0};
  void* m_monitor = nullptr;       // provider thread only
  void* m_threadSocket = nullptr;  // provider thread only
  std::string m_inprocAddress;
  std::string m_monitorAddress;
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_waitingForAck{false};
  mutable std::mutex m_tokenLock;
  Variant m_token;  // under m_tokenLock
  std::unordered_map<uint32_t, Request> m_openRequests;  // provider thread only
  std::atomic<uint32_t> m_openCount{0};
  std::atomic<bool> m_endLoop{false};
  std::atomic<int32_t> m_pending{0};
  InheritRecursiveMutex m_rejectedLock;
  std::set<std::string> m_rejected;  // under m_rejectedLock
  // Unregistrations that did not reach the broker: (address, UNREGISTER or
  // UNREGISTER_RT), offered again with the refused registrations.
  std::set<std::pair<std::string, uint32_t>> m_unregisterRejected;  // under m_rejectedLock
  mutable std::mutex m_identityLock;
  uint8_t m_identity[5] = {};
  std::string m_identityString;  // under m_identityLock
  bool m_identityFresh = true;   // provider thread (and constructor)
  std::unique_ptr<StatsProvider> m_packetStats;
  std::unique_ptr<ProviderStatProvider> m_providerStats;
  // Teardown from the own thread: the loop ends when the withdrawals are
  // answered or at the deadline (provider thread only, but the flag).
  std::atomic<bool> m_deferredStop{false};
  bool m_deferredArmed = false;
  std::chrono::steady_clock::time_point m_deferredEnd{};
  std::mutex m_selfLock;
  std::shared_ptr<ProviderImpl> m_selfKeep;  // set only for a teardown from the own thread
  // Last, so that it goes first: its timing statistics unregister their
  // nodes through this provider, whose other members still stand then.
  ProviderHolder m_holder;

  [[gnu::visibility("hidden")]] static std::atomic<uint32_t> s_counter;
};

class Provider : public IProvider {
 public:
  uint32_t marker = kProviderMarker;

  // control may be null: a ControlComm of the connection string (default
  // port 2070) is used. The provider owns control. onDestroyed is called
  // once by the destructor.
  Provider(void* context, const std::string& connectionString, std::function<void(Provider*)> onDestroyed,
           ControlComm* control);
  ~Provider() override;
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  DlResult registerType(const std::string& address, const std::string& bfbsPath) override;
  DlResult registerType(const std::string& address, const Variant& value) override;
  DlResult getRegisteredType(const std::string& address, Variant& out) override;
  DlResult unregisterType(const std::string& address) override;
  DlResult registerNode(const std::string& address, IProviderNode* node) override;
  DlResult registerNode(const char* address, IProviderNode* node) override;
  DlResult unregisterNode(const std::string& address) override;
  DlResult unregisterNode(const char* address) override;
  DlResult setTimeoutNode(IProviderNode* node, uint32_t timeoutMs) override;
  DlResult start() override;
  DlResult stop() override;
  bool isConnected() const override;
  const Variant* getToken() override;
  DlResult registerSubscriptionNode(const std::string& address, ISubscriptionNode* node) override;
  DlResult unregisterSubscriptionNode(const std::string& address) override;
  DlResult getRegisteredNodePaths(Variant& out) override;
  DlResult publishEvent(const Variant& data, const Variant& eventInfo) override;
  DlResult registerNodeRT(const std::string& address) override;
  DlResult unregisterNodeRT(const std::string& address) override;
  DlResult getRejectedNodePaths(Variant& out) override;

  std::string getThreadName() const;
  uint32_t getOpenRequests() const;
  ProviderHolder::NodeList getNodes();
  DlResult findMDDB(const std::string& address, Variant& out);

 private:
  friend ProviderImpl& providerImplOf(Provider& provider);
  friend struct ProviderTestAccess;

  // A ProviderImpl, held by its interface: the implementation is not
  // exported, its handle is.
  std::shared_ptr<IProvider> m_impl;
  std::function<void(Provider*)> m_onDestroyed;
};

// The library's own way to its providers' implementation, and to make a
// provider with other waits than the product's (the factory's system
// options).
[[gnu::visibility("hidden")]] ProviderImpl& providerImplOf(Provider& provider);
[[gnu::visibility("hidden")]] Provider* makeProvider(void* context, const std::string& connectionString,
                                                     std::function<void(Provider*)> onDestroyed, ControlComm* control,
                                                     const ProviderOptions& options);

// Whether an IProvider pointer is a provider of this library with its
// marker intact.
[[gnu::visibility("hidden")]] bool isLibraryProvider(const IProvider* provider);

}  // namespace comm::datalayer
