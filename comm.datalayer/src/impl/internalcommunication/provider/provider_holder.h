#pragma once

// The node registry of one provider and the dispatch of the broker's
// requests to its node handlers.
//
// Locks: the provider thread holds the registry lock for each whole pass of
// its loop, so handlers run under it (it is recursive); a removal takes it
// too, so that no handler of a removed node runs once the removal has
// returned (not for the holder's own type registry, which stays, nor once
// the provider's thread has ended). The tree lock guards the two pattern trees, the real-time set
// and the node time-outs; it is held only around their own use and nothing
// is taken under it. An addition takes only the tree lock: a thread that
// registers nodes while holding a lock of its own, which a handler may
// also want, does not wait for the pass of that handler. The message-map
// lock guards the pending requests. Order: registry lock, then the
// time-out handler's lock, then the message-map lock, then the tree lock.
// Answers from other threads take only the message-map lock and, to hand
// the answer over, the provider's socket lock.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "inherit_recursive_mutex.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "metadata_database.h"
#include "comm/datalayer/provider_options.h"
#include "provider_subscriptions.h"
#include "timeout.h"
#include "tree_pattern_map.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"

namespace comm::datalayer {

class ScopesHolder;
class TypeProviderNode;
class TimingStatistics;

class ProviderHolder {
 public:
  using SendFunction = std::function<void(ZmqMessage&)>;
  using NodeList = std::vector<std::pair<std::string, IProviderNode*>>;

  // One request handed to a handler and not yet answered.
  struct Invoke {
    ZmqMessage* message = nullptr;  // shared by the requests of one message
    uint64_t index = 0;
    std::unique_ptr<Variant> value;  // views bytes of the message
    uint64_t elapsed = 0;
    uint64_t timeout = 0;
    uint64_t timingStart = 0;
    uint64_t category = 0;
  };

  ProviderHolder(SendFunction send, IProvider* provider) : ProviderHolder(std::move(send), provider, {}) {}
  virtual ~ProviderHolder();
  ProviderHolder(const ProviderHolder&) = delete;
  ProviderHolder& operator=(const ProviderHolder&) = delete;

  // Registry.
  DlResult registerNode(const std::string& address, IProviderNode* node);
  DlResult unregisterNode(const std::string& address);
  DlResult registerNodeRT(const std::string& address);
  DlResult unregisterNodeRT(const std::string& address);
  DlResult registerSubscriptionNode(const std::string& address, ISubscriptionNode* node);
  DlResult unregisterSubscriptionNode(const std::string& address);
  ISubscriptionNode* findSubscriptionNode(const std::string& address);
  void getNRTItems(NodeList& out);
  void getRTItems(NodeList& out);

  DlResult registerType(const std::string& address, const std::string& path);
  DlResult registerType(const std::string& address, const Variant& value);
  DlResult unregisterType(const std::string& address);
  DlResult getRegisteredType(const std::string& address, Variant& out);
  Variant getScopes();
  void registerScopes();
  DlResult findMDDB(const std::string& address, Variant& out);

  void newIdentity(const std::string& identity);
  std::string setThreadName(std::thread* thread);
  const Variant* getToken();
  DlResult setTimeoutNode(IProviderNode* node, uint32_t timeoutMs);
  DlResult publishEvent(const Variant& data, const Variant& info);
  void triggerSubRead(ZmqMessage* message, uint32_t kind);
  void handleSubProviderMessage(ZmqMessage* message, uint32_t kind);
  void handleSubClientMsg(ZmqMessage* message, uint32_t kind);

  void lock() { m_registryLock.lock(); }
  void unlock() { m_registryLock.unlock(); }

  // Request ids: never 0; shared with the provider's own requests.
  [[gnu::visibility("hidden")]] uint32_t nextRequestId() {
    uint32_t id = m_requestId.fetch_add(1) + 1;
    while (id == 0) {
      id = m_requestId.fetch_add(1) + 1;
    }
    return id;
  }

  // Dispatch. invokeNode takes the message: it is answered through the
  // send function and freed once every request of it has its answer.
  void invokeNode(ZmqMessage* message, uint32_t kind, uint64_t index);
  IProviderNode::ResponseCallback handleNodeResponse(uint32_t id);
  // The handler of request index of the message and its address text. No
  // address part: DL_COMM_PROTOCOL_ERROR; no handler: DL_INVALID_ADDRESS;
  // either as the request's status, its data part removed.
  DlResult findNode(ZmqMessage* message, IProviderNode*& handler, std::string& address, uint32_t kind,
                    uint64_t index);
  IProviderNode* findProvider(const std::string& address, uint32_t kind);
  void setTimeoutHandler(TimeoutHandler* handler);
  void messageMapClear();
  // The three callables given to the subscription manager: its own requests
  // to the dispatch, its messages to the broker, the lookup of subscription
  // nodes.
  IProviderSubscriptions::Node nodeCallback();
  IProviderSubscriptions::Send sendToBrokerCallback();
  IProviderSubscriptions::Lookup getSubscriptionNode();

 private:
  // The tests' view of the request-id counter and of the pending requests.
  friend struct ProviderHolderTestAccess;
  // The provider gives its waits and its subscription manager, and, when
  // it is deleted from its own thread, withdraws the handlers.
  friend class ProviderImpl;

  // The waits of the keep-alive pass (the provider's options; tests shorten
  // the waits).
  ProviderHolder(SendFunction send, IProvider* provider, ProviderHolderOptions options);
  // No handler is called any more; the addresses stay listed so that their
  // withdrawal can still reach the broker. Once this has returned, the
  // handlers may be freed (a provider deleted by one of its handlers).
  [[gnu::visibility("hidden")]] void withdrawHandlers() {
    std::lock_guard<InheritRecursiveMutex> lock(m_registryLock);
    // The subscription manager lets go of the handlers it has looked up.
    std::vector<std::pair<std::string, ISubscriptionNode*>> subscriptionNodes;
    {
      std::lock_guard<InheritRecursiveMutex> tree(m_treeLock);
      m_withdrawn = true;
      std::string path;
      m_subscriptionNodes.retrieveIds(subscriptionNodes, &m_subscriptionNodes.root, path);
    }
    for (const auto& entry : subscriptionNodes) {
      m_subscriptions->unregisterSubscriptionNode(entry.second);
    }
  }

  [[gnu::visibility("hidden")]] void keepAlivePass();
  // The time-out in ms that a DL_PROVIDER_UPDATE_TIMEOUT value stands for.
  // The library's own: not exported.
  [[gnu::visibility("hidden")]] static uint64_t timeoutFromValue(const Variant& value) {
    constexpr uint64_t kLimit = uint64_t{1} << 32;
    switch (value.getType()) {
      case VariantType::BOOL8:
      case VariantType::UINT8:
      case VariantType::UINT16:
      case VariantType::UINT32:
        return value.getValueWord();
      case VariantType::INT8:
      case VariantType::INT16:
      case VariantType::INT32: {
        const int64_t signedValue = value.getInt64();
        return signedValue < 0 ? 0 : static_cast<uint64_t>(signedValue);
      }
      case VariantType::INT64: {
        const int64_t signedValue = value.getInt64();
        return signedValue >= 0 && static_cast<uint64_t>(signedValue) < kLimit ? static_cast<uint64_t>(signedValue)
                                                                                : 0;
      }
      case VariantType::UINT64:
      case VariantType::TIMESTAMP: {
        const uint64_t word = value.getValueWord();
        return word < kLimit ? word : 0;
      }
      case VariantType::FLOAT32:
      case VariantType::FLOAT64: {
        // Truncated toward zero and taken modulo 2^32; a value with no 64-bit
        // integer (NaN, infinite, out of range) counts as 0.
        const double d = value.getFloat64();
        constexpr double kInt64Range = 9223372036854775808.0;
        if (!std::isfinite(d) || d >= kInt64Range || d < -kInt64Range) return 0;
        return static_cast<uint64_t>(static_cast<int64_t>(d)) & (kLimit - 1);
      }
      default:
        return 0;
    }
  }
  bool isProviderThread() const { return std::this_thread::get_id() == m_providerThread.load(); }
  // findProvider under the registry and tree locks the caller holds.
  [[gnu::visibility("hidden")]] IProviderNode* findProviderLocked(const std::string& address, uint32_t kind);
  void initEmptyToken();
  // Under the message-map lock: writes the final answer of one request and
  // sends the message when it is complete. Erases the entry.
  [[gnu::visibility("hidden")]] void finishRequest(std::unordered_map<uint32_t, Invoke>::iterator entry,
                                                   DlResult result, const Variant* value);

  ProviderHolderOptions m_options;
  std::unordered_map<uint32_t, Invoke> m_pending;  // under m_messageLock
  InheritRecursiveMutex m_registryLock;
  InheritRecursiveMutex m_treeLock;
  TreePatternMap<IProviderNode*> m_nodes;                 // under m_treeLock
  TreePatternMap<ISubscriptionNode*> m_subscriptionNodes;  // under m_treeLock
  std::set<std::string> m_rtAddresses;                     // under m_treeLock
  bool m_withdrawn = false;  // written under both locks, read under either
  std::unique_ptr<IProviderSubscriptions> m_subscriptions;
  std::unique_ptr<ScopesHolder> m_scopes;
  IProvider* m_provider;
  std::unique_ptr<TypeProviderNode> m_types;
  std::map<IProviderNode*, uint32_t> m_nodeTimeouts;  // under m_treeLock
  TimeoutCyclic m_keepAlive;
  std::unique_ptr<TimingStatistics> m_timing;  // under m_messageLock
  InheritRecursiveMutex m_messageLock;
  SendFunction m_send;
  std::atomic<uint32_t> m_requestId{0};
  MetadataDatabase m_databases;
  // Token part of the request whose handler runs (provider thread only).
  bool m_hasCurrentToken = false;
  std::string m_currentToken;
  Variant m_emptyToken;
  Variant m_token;
  TimeoutHandler* m_timeoutHandler = nullptr;  // under m_registryLock
  std::atomic<std::thread::id> m_providerThread{};
};

}  // namespace comm::datalayer
