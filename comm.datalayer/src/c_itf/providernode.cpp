// C provider nodes and their process-wide table of pending requests.

#include "providernode.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "inherit_recursive_mutex.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

namespace {

// A request handed to C and not yet answered finally.
struct CReqData {
  IProviderNode::ResponseCallback answer;
  uint64_t startMs = 0;
  uint64_t timeoutMs = 0;
  const CProviderNode* node = nullptr;
};

// Grace beyond a node's time-out before an entry is dropped: the provider
// has answered DL_TIMEOUT by then and ignores the late answer anyway.
constexpr uint64_t kGraceMs = 1000;
constexpr uint64_t kDefaultTimeoutMs = 10000;
constexpr uint64_t kMaxTimeoutMs = 24ull * 3600ull * 1000ull;

std::atomic<int32_t> g_cReqID{0};
std::map<uint32_t, CReqData> g_cReqMap;  // under g_cReqMtx
InheritRecursiveMutex g_cReqMtx;
uint64_t g_lastCollectionMs = 0;  // under g_cReqMtx

// Per node: its time-out, read when a request is recorded.
std::map<const CProviderNode*, uint64_t> g_nodeTimeouts;  // under g_cReqMtx

uint64_t nowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Under g_cReqMtx.
void collectLocked(uint64_t now) {
  for (auto it = g_cReqMap.begin(); it != g_cReqMap.end();) {
    if (now - it->second.startMs >= it->second.timeoutMs + kGraceMs) {
      it = g_cReqMap.erase(it);
    } else {
      ++it;
    }
  }
  g_lastCollectionMs = now;
}

uint32_t idOf(DLR_PROVIDER_NODE_CALLBACKDATA callbackData) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callbackData) & 0xFFFFFFFFu);
}

DLR_PROVIDER_NODE_CALLBACKDATA dataOf(uint32_t id) {
  return reinterpret_cast<DLR_PROVIDER_NODE_CALLBACKDATA>(static_cast<uintptr_t>(id));
}

}  // namespace

CProviderNode::CProviderNode(const DLR_PROVIDER_NODE_CALLBACKS& callbacks) : m_callbacks(callbacks) {}

CProviderNode::~CProviderNode() {
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  g_nodeTimeouts.erase(this);
  for (auto it = g_cReqMap.begin(); it != g_cReqMap.end();) {
    it = it->second.node == this ? g_cReqMap.erase(it) : std::next(it);
  }
}

void CProviderNode::setTimeoutMs(uint32_t timeoutMs) {
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  g_nodeTimeouts[this] = timeoutMs;
}

uint32_t CProviderNode::pend(const ResponseCallback& callback) {
  uint32_t id = static_cast<uint32_t>(g_cReqID.fetch_add(1) + 1);
  if (id == 0) id = static_cast<uint32_t>(g_cReqID.fetch_add(1) + 1);
  const uint64_t now = nowMs();
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  auto timeout = g_nodeTimeouts.find(this);
  CReqData& entry = g_cReqMap[id];
  entry.answer = callback;
  entry.startMs = now;
  entry.timeoutMs = timeout != g_nodeTimeouts.end() ? timeout->second : kDefaultTimeoutMs;
  entry.node = this;
  if (now - g_lastCollectionMs >= kGraceMs) collectLocked(now);
  return id;
}

#define CPROVIDER_DATA_REQUEST(member)                                                                    \
  if (m_callbacks.member == nullptr) {                                                                    \
    callback(DL_UNSUPPORTED, nullptr);                                                                    \
    return;                                                                                               \
  }                                                                                                       \
  const uint32_t id = pend(callback);                                                                     \
  m_callbacks.member(m_callbacks.userData, address.c_str(), const_cast<Variant*>(data), &responseCallbackFunction, \
                     dataOf(id));

#define CPROVIDER_REQUEST(member)                                                                         \
  if (m_callbacks.member == nullptr) {                                                                    \
    callback(DL_UNSUPPORTED, nullptr);                                                                    \
    return;                                                                                               \
  }                                                                                                       \
  const uint32_t id = pend(callback);                                                                     \
  m_callbacks.member(m_callbacks.userData, address.c_str(), &responseCallbackFunction, dataOf(id));

void CProviderNode::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  CPROVIDER_DATA_REQUEST(onCreate)
}
void CProviderNode::onRemove(const std::string& address, const ResponseCallback& callback) {
  CPROVIDER_REQUEST(onRemove)
}
void CProviderNode::onBrowse(const std::string& address, const ResponseCallback& callback) {
  CPROVIDER_REQUEST(onBrowse)
}
void CProviderNode::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  CPROVIDER_DATA_REQUEST(onRead)
}
void CProviderNode::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  CPROVIDER_DATA_REQUEST(onWrite)
}
void CProviderNode::onMetadata(const std::string& address, const ResponseCallback& callback) {
  CPROVIDER_REQUEST(onMetadata)
}

#undef CPROVIDER_DATA_REQUEST
#undef CPROVIDER_REQUEST

DlResult CProviderNode::onSubscription(ISubscription* subscription, const std::string& address) {
  if (m_callbacks.onSubscription == nullptr) return DL_PROVIDER_SUB_HANDLING;
  return m_callbacks.onSubscription(m_callbacks.userData, subscription, address.c_str());
}

DlResult CProviderNode::onUnsubscription(ISubscription* subscription, const std::string& address) {
  if (m_callbacks.onUnsubscription == nullptr) return DL_PROVIDER_SUB_HANDLING;
  return m_callbacks.onUnsubscription(m_callbacks.userData, subscription, address.c_str());
}

void CProviderNode::responseCallbackFunction(DLR_PROVIDER_NODE_CALLBACKDATA callbackData, DLR_RESULT status,
                                             const DLR_VARIANT data) {
  const uint32_t id = idOf(callbackData);
  const DlResult result(status);
  const auto* value = static_cast<const Variant*>(data);
  IProviderNode::ResponseCallback answer;
  {
    std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
    auto entry = g_cReqMap.find(id);
    if (entry == g_cReqMap.end()) return;
    if (result == DL_PROVIDER_RESET_TIMEOUT || result == DL_PROVIDER_UPDATE_TIMEOUT) {
      // Not final: the request stays pending, for as long as asked.
      entry->second.startMs = nowMs();
      if (result == DL_PROVIDER_UPDATE_TIMEOUT && value != nullptr) {
        Variant copy(*value);
        uint64_t timeout = 0;
        if (copy.convertTo(VariantType::UINT64).isSuccess()) {
          timeout = copy.getUint64();
          if (timeout <= kMaxTimeoutMs) entry->second.timeoutMs = timeout;
        }
      }
      answer = entry->second.answer;
    } else {
      // Taken out under the lock, so exactly one answer is delivered; the
      // delivery itself runs without it.
      answer = std::move(entry->second.answer);
      g_cReqMap.erase(entry);
    }
  }
  if (answer) answer(result, value);
}

void CProviderNode::garbageCollection() {
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  collectLocked(nowMs());
}

size_t CProviderNode::pendingCount() {
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  return g_cReqMap.size();
}

}  // namespace comm::datalayer

extern "C" {

DLR_PROVIDER_NODE DLR_providerNodeCreate(DLR_PROVIDER_NODE_CALLBACKS callbacks) {
  return new (std::nothrow) comm::datalayer::CProviderNode(callbacks);
}

void DLR_providerNodeDelete(DLR_PROVIDER_NODE node) {
  delete static_cast<comm::datalayer::CProviderNode*>(node);
}

}  // extern "C"
