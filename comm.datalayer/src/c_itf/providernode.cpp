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

constexpr double kStaleSeconds = 10.0;

std::atomic<int32_t> g_cReqID{0};
std::map<uint32_t, CProviderNode::CReqData> g_cReqMap;  // under g_cReqMtx
InheritRecursiveMutex g_cReqMtx;

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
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
  for (auto it = g_cReqMap.begin(); it != g_cReqMap.end();) {
    it = it->second.node == this ? g_cReqMap.erase(it) : std::next(it);
  }
}

uint32_t CProviderNode::pend(const ResponseCallback& callback) {
  const uint32_t id = static_cast<uint32_t>(g_cReqID.fetch_add(1) + 1);
  CReqData entry{callback, nowSeconds(), this};
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  g_cReqMap[id] = std::move(entry);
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
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  auto entry = g_cReqMap.find(id);
  if (entry == g_cReqMap.end()) return;
  entry->second.answer(result, value);
  if (result == static_cast<uint32_t>(DL_PROVIDER_RESET_TIMEOUT) || result == static_cast<uint32_t>(DL_PROVIDER_UPDATE_TIMEOUT)) {
    // Not final: the dispatch keeps the request pending, so its final
    // answer must still find it.
    entry->second.startSeconds = nowSeconds();
    return;
  }
  g_cReqMap.erase(entry);
  garbageCollection(id);
}

void CProviderNode::garbageCollection(uint32_t id) {
  std::lock_guard<InheritRecursiveMutex> lock(g_cReqMtx);
  const int64_t now = nowSeconds();
  for (auto it = g_cReqMap.begin(); it != g_cReqMap.end() && it->first <= id;) {
    if (static_cast<double>(now - it->second.startSeconds) >= kStaleSeconds) {
      it = g_cReqMap.erase(it);
    } else {
      ++it;
    }
  }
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
