// Subscriptions of PLC programs and the dl_clientsub externals.
#include "tarn_subscription.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/iprovider.h"
#include "event_info_generated.h"
#include "metadata_generated.h"
#include "notify_info_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "tarn_externals.h"

namespace plc::cmp::datalayer {

using comm::datalayer::IClient;
using comm::datalayer::NotifyItem;
using comm::datalayer::Variant;

namespace {

IClient* clientOf(RTS_UINTPTR handle) {
  auto client = TarnDataLayerClientManager::instance().getClient(handle);
  return client ? client->dataLayerClient() : nullptr;
}

// The answer's value and result first, the done flag last: a task that
// sees the flag reads a complete answer.
void writeAnswer(uint8_t* done, uint32_t* result, tagdl_nodevalue_struct* answer, bool ok, DlResult r,
                 const Variant* value) {
  if (answer != nullptr && answer->pVariant != nullptr && value != nullptr && value != answer->pVariant)
    *answer->pVariant = *value;
  if (result != nullptr) std::atomic_ref<uint32_t>(*result).store(static_cast<uint32_t>(r), std::memory_order_release);
  if (done != nullptr) std::atomic_ref<uint8_t>(*done).store(ok ? 1 : 0, std::memory_order_release);
}

SubscribedNode newNode(std::string address, tagdl_nodevalue_struct* user) {
  SubscribedNode node;
  node.users = {user};
  node.changed = {false};
  node.deliveredTimestamps = {0};
  node.address = address;
  return node;
}

}  // namespace

std::atomic<SubscriptionManager*> SubscriptionManager::m_instance{nullptr};

SubscriptionManagerGuard::~SubscriptionManagerGuard() { delete SubscriptionManager::m_instance.exchange(nullptr); }

SubscriptionManager& SubscriptionManager::instance() {
  static SubscriptionManagerGuard guard;
  SubscriptionManager* manager = m_instance.load();
  if (manager == nullptr) {
    auto* created = new SubscriptionManager();
    if (m_instance.compare_exchange_strong(manager, created))
      manager = created;
    else
      delete created;
  }
  return *manager;
}

void createSubscriptionResult(std::string id, uint8_t* done, uint32_t* result, tagdl_nodevalue_struct* answer,
                              RTS_UINTPTR, DlResult r, const Variant* value) {
  PLC_NODES_TRACE_MESSAGE("Creating Subscription with ID: %s with status: %d", id.c_str(),
                          static_cast<int>(static_cast<uint32_t>(r)));
  const bool ok = r == DL_OK || r == static_cast<uint32_t>(DL_ALREADY_EXISTS);
  if (!ok)
    PLC_NODES_TRACE_ERROR("Creating Subscription with ID: %s failed with status: %d", id.c_str(),
                          static_cast<int>(static_cast<uint32_t>(r)));
  writeAnswer(done, result, answer, ok, r, value);
}

void subscribedResult(std::string id, uint8_t* done, uint32_t* result, tagdl_nodevalue_struct* answer,
                      DlResult r, const Variant* value) {
  PLC_NODES_TRACE_MESSAGE("Un/subscribing node to Subscription with ID: %s with status: %d", id.c_str(),
                          static_cast<int>(static_cast<uint32_t>(r)));
  const bool ok = r == DL_OK || r == static_cast<uint32_t>(DL_ALREADY_EXISTS);
  if (!ok) PLC_NODES_TRACE_ERROR("Subscribing to ID: %s failed with status: %d", id.c_str(), static_cast<int>(static_cast<uint32_t>(r)));
  writeAnswer(done, result, answer, ok, r, value);
}

DlResult SubscriptionManager::createSubscription(std::string id, tagdl_nodevalue_struct* properties,
                                                 uint8_t* done, uint32_t* result, tagdl_nodevalue_struct* answer,
                                                 RTS_UINTPTR handle) {
  IClient* client = clientOf(handle);
  if (client == nullptr) {
    PLC_NODES_TRACE_ERROR("Client currently not available");
    return DL_RESOURCE_UNAVAILABLE;
  }
  if (properties == nullptr || properties->pVariant == nullptr) return DL_INVALID_VALUE;
  IClient::NotifyCallback notify = [id](DlResult r, const std::vector<NotifyItem>& items) {
    processSubscriptionResponse(id, r, items);
  };
  IClient::ResponseCallback answered = [id, done, result, answer, handle](DlResult r, const Variant* value) {
    createSubscriptionResult(id, done, result, answer, handle, r, value);
  };
  const DlResult r = client->createSubscriptionAsync(*properties->pVariant, notify, answered, "");
  if (static_cast<int32_t>(r) < 0) PLC_NODES_TRACE_ERROR("Failed to create subscription with ID: %s", id.c_str());
  return r;
}

DlResult SubscriptionManager::subscribe(std::string id, uint8_t* done, const std::vector<std::string>& addresses,
                                        const std::vector<tagdl_nodevalue_struct*>& users, uint32_t* result,
                                        tagdl_nodevalue_struct* answer, RTS_UINTPTR handle) {
  IClient* client = clientOf(handle);
  if (client == nullptr) {
    PLC_NODES_TRACE_ERROR("Client currently not available");
    return DL_RESOURCE_UNAVAILABLE;
  }
  const std::set<std::string> set(addresses.begin(), addresses.end());
  IClient::ResponseCallback answered = [id, done, result, answer](DlResult r, const Variant* value) {
    subscribedResult(id, done, result, answer, r, value);
  };
  DlResult r = client->subscribeAsync(id, set, answered);
  if (static_cast<int32_t>(r) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to subscribe nodes for subscription name: %s", id.c_str());
    return r;
  }
  for (size_t i = 0; i < addresses.size(); ++i) {
    const DlResult added = addSubscriptionID(id, addresses[i], i < users.size() ? users[i] : nullptr);
    if (static_cast<int32_t>(added) < 0) r = added;
  }
  return r;
}

DlResult SubscriptionManager::unsubscribe(std::string id, uint8_t* done,
                                          const std::vector<std::string>& addresses, uint32_t* result,
                                          tagdl_nodevalue_struct* answer, RTS_UINTPTR handle, bool removeLocal) {
  IClient* client = clientOf(handle);
  if (client == nullptr) {
    PLC_NODES_TRACE_ERROR("Client currently not available");
    return DL_RESOURCE_UNAVAILABLE;
  }
  IClient::ResponseCallback answered = [id, done, result, answer](DlResult r, const Variant* value) {
    subscribedResult(id, done, result, answer, r, value);
  };
  const DlResult r = addresses.empty()
                         ? client->unsubscribeAsync(id, answered)
                         : client->unsubscribeAsync(id, std::set<std::string>(addresses.begin(), addresses.end()),
                                                    answered);
  if (static_cast<int32_t>(r) < 0) PLC_NODES_TRACE_ERROR("Failed to unsubscribe for subscription ID: %s", id.c_str());
  if (removeLocal)
    for (const auto& address : addresses) (void)removeSubscriptionID(id, address);
  return r;
}

DlResult SubscriptionManager::addSubscriptionID(std::string id, std::string address,
                                                tagdl_nodevalue_struct* user) {
  if (address.empty() || user == nullptr) {
    PLC_NODES_TRACE_ERROR("Adding subscription (%s) failed because missing parameter for %s!", id.c_str(),
                          address.c_str());
    return DL_MISSING_ARGUMENT;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  auto& nodes = m_table[id];
  auto it = nodes.find(address);
  if (it == nodes.end()) {
    nodes.emplace(address, newNode(address, user));
  } else {
    it->second.users.push_back(user);
    it->second.deliveredTimestamps.push_back(0);
    it->second.changed.push_back(false);
  }
  return DL_OK;
}

DlResult SubscriptionManager::removeSubscriptionID(std::string id, std::string address) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  auto it = m_table.find(id);
  if (it == m_table.end()) return DL_OK;
  if (!address.empty())
    it->second.erase(address);
  else
    m_table.erase(it);
  return DL_OK;
}

void processSubscriptionResponse(std::string id, DlResult r, const std::vector<NotifyItem>& items) {
  SubscriptionManager& manager = SubscriptionManager::instance();
  for (const NotifyItem& item : items) {
    std::lock_guard<InheritMutex> lock(manager.m_mutex);
    auto& nodes = manager.m_table[id];
    // The info comes from the data layer: verified before it is read.
    if (item.info.getType() != comm::datalayer::VariantType::FLATBUFFERS || item.info.getData() == nullptr) continue;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(item.info.getData()), item.info.getSize());
    if (!verifier.VerifyBuffer<comm::datalayer::NotifyInfo>(nullptr)) continue;
    const auto* info = flatbuffers::GetRoot<comm::datalayer::NotifyInfo>(item.info.getData());
    const std::string address = info->node() != nullptr ? info->node()->str() : std::string();
    const uint64_t timestamp = info->timestamp();
    const auto type = info->notifyType();
    if (type != comm::datalayer::NotifyType_Data && type != comm::datalayer::NotifyType_Event) continue;
    if (address.empty() || nodes.empty()) continue;
    auto it = nodes.find(address);
    if (it == nodes.end()) continue;
    SubscribedNode& node = it->second;
    node.errorState = r;
    if (static_cast<int32_t>(r) < 0) return;
    if (r == DL_OK && !node.deliveredTimestamps.empty() && node.deliveredTimestamps[0] < timestamp &&
        !node.address.empty()) {
      node.value = item.data;
      node.info = item.info;
      node.timestamp = timestamp;
    }
  }
}

DlResult SubscriptionManager::updateSubscriptionValues(std::string id) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  auto& nodes = m_table[id];
  for (auto& [address, node] : nodes) {
    for (size_t i = 0; i < node.users.size(); ++i) {
      if (node.timestamp == node.deliveredTimestamps[i]) continue;
      node.deliveredTimestamps[i] = node.timestamp;
      node.changed[i] = true;
      Variant* target = node.users[i] != nullptr ? node.users[i]->pVariant : nullptr;
      if (target != nullptr && target != &node.value) *target = node.value;
    }
  }
  return DL_OK;
}

bool SubscriptionManager::getValueState(std::string id, std::string address,
                                        tagdl_nodevalue_struct* user) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  auto& nodes = m_table[id];
  auto it = nodes.find(address);
  if (it == nodes.end()) return false;
  SubscribedNode& node = it->second;
  for (size_t i = 0; i < node.users.size(); ++i) {
    if (node.users[i] == user && node.changed[i]) {
      node.changed[i] = false;
      return true;
    }
  }
  return false;
}

DlResult SubscriptionManager::GetErrorStateByNodeName(std::string id, std::string address,
                                                      tagdl_nodevalue_struct* user) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  auto& nodes = m_table[id];
  auto it = nodes.find(address);
  if (it == nodes.end()) return DL_INVALID_VALUE;
  const auto& users = it->second.users;
  if (std::find(users.begin(), users.end(), user) == users.end()) return DL_INVALID_VALUE;
  return it->second.errorState;
}

std::vector<std::string> SubscriptionManager::ids() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  std::vector<std::string> out;
  for (const auto& [id, nodes] : m_table) out.push_back(id);
  return out;
}

void SubscriptionManager::clear() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_table.clear();
}

namespace {

struct SubCreateParams {
  void* instance;
  const char* id;
  tagdl_nodevalue_struct* properties;
  uint8_t* done;
  RTS_UINTPTR client;
  uint32_t* result;
  tagdl_nodevalue_struct* answer;
  uint32_t ret;
};
static_assert(offsetof(SubCreateParams, ret) == 56);
struct SubSubscribeParams {
  void* instance;
  RTS_UINTPTR client;
  const char* id;
  const char* const* addresses;
  tagdl_nodevalue_struct* const* users;
  uint8_t* done;
  uint32_t* result;
  tagdl_nodevalue_struct* answer;
  int32_t addressLower, addressUpper, userLower, userUpper;
  uint32_t ret;
};
static_assert(offsetof(SubSubscribeParams, addressLower) == 64 && offsetof(SubSubscribeParams, ret) == 80);
struct SubUnsubscribeParams {
  void* instance;
  RTS_UINTPTR client;
  const char* id;
  const char* const* addresses;
  uint8_t* done;
  uint32_t* result;
  tagdl_nodevalue_struct* answer;
  int32_t addressLower, addressUpper;
};
static_assert(offsetof(SubUnsubscribeParams, addressLower) == 56);
struct SubUpdateParams {
  void* instance;
  const char* id;
  uint32_t ret;
};
struct SubStateParams {
  void* instance;
  const char* id;
  const char* address;
  tagdl_nodevalue_struct* user;
  uint32_t ret;  // BOOL in its first byte for getvaluestate
};
static_assert(offsetof(SubStateParams, ret) == 32);
struct SubPublishParams {
  void* instance;
  const char* path;
  const char* source;
  uint32_t ret;
};
static_assert(offsetof(SubPublishParams, ret) == 24);

uint64_t elements(int32_t lower, int32_t upper) {
  const int64_t span = static_cast<int64_t>(upper) - static_cast<int64_t>(lower);
  return static_cast<uint64_t>(span < 0 ? -span : span) + 1;
}

}  // namespace
}  // namespace plc::cmp::datalayer

using namespace plc::cmp::datalayer;

extern "C" {

void dl_clientsub__main(void*) {}
void dl_clientsub__fb_init(void*) {}

void dl_clientsub__fb_exit(void*) {
  auto& manager = SubscriptionManager::instance();
  if (IClient* client = clientOf(0)) {
    for (const auto& id : manager.ids()) (void)client->unsubscribeSync(id);
  }
  manager.clear();
}

void dl_clientsub__create_subscription(void* pParams) {
  auto* p = static_cast<SubCreateParams*>(pParams);
  if (p == nullptr || p->id == nullptr || p->properties == nullptr || p->result == nullptr || p->answer == nullptr)
    return;
  p->ret = static_cast<uint32_t>(SubscriptionManager::instance()
               .createSubscription(p->id, p->properties, p->done, p->result, p->answer, p->client));
}

void dl_clientsub__subscribe_node(void* pParams) {
  auto* p = static_cast<SubSubscribeParams*>(pParams);
  if (p == nullptr || p->id == nullptr || p->users == nullptr || p->result == nullptr || p->answer == nullptr ||
      p->addresses == nullptr)
    return;
  const uint64_t addressCount = elements(p->addressLower, p->addressUpper);
  uint64_t count = 0;
  while (count < addressCount && p->addresses[count] != nullptr) ++count;
  if (elements(p->userLower, p->userUpper) < count) {
    PLC_NODES_TRACE_ERROR("Array size of nodes does not match to array size of nodevalues");
    p->ret = DL_INVALID_CONFIGURATION;
    return;
  }
  std::vector<std::string> addresses;
  std::vector<tagdl_nodevalue_struct*> users;
  for (uint64_t i = 0; i < count; ++i) {
    if (p->users[i] == nullptr) {
      p->ret = DL_MISSING_ARGUMENT;
      return;
    }
    addresses.emplace_back(p->addresses[i]);
    users.push_back(p->users[i]);
  }
  auto& manager = SubscriptionManager::instance();
  const DlResult r = manager.subscribe(p->id, p->done, addresses, users, p->result, p->answer, p->client);
  if (static_cast<int32_t>(r) < 0) (void)manager.unsubscribe(p->id, p->done, addresses, p->result, p->answer, p->client, true);
  p->ret = static_cast<uint32_t>(r);
}

void dl_clientsub__unsubscribe_node(void* pParams) {
  auto* p = static_cast<SubUnsubscribeParams*>(pParams);
  if (p == nullptr || p->id == nullptr || p->result == nullptr || p->answer == nullptr || p->addresses == nullptr)
    return;
  std::vector<std::string> addresses;
  const uint64_t n = elements(p->addressLower, p->addressUpper);
  for (uint64_t i = 0; i < n; ++i)
    if (p->addresses[i] != nullptr) addresses.emplace_back(p->addresses[i]);
  (void)SubscriptionManager::instance().unsubscribe(p->id, p->done, addresses, p->result, p->answer, p->client, true);
}

void dl_clientsub__subscription_update(void* pParams) {
  auto* p = static_cast<SubUpdateParams*>(pParams);
  if (p == nullptr || p->id == nullptr) return;
  p->ret = static_cast<uint32_t>(SubscriptionManager::instance().updateSubscriptionValues(p->id));
}

void dl_clientsub__subscription_getvaluestate(void* pParams) {
  auto* p = static_cast<SubStateParams*>(pParams);
  if (p == nullptr || p->id == nullptr || p->address == nullptr || p->user == nullptr) return;
  *reinterpret_cast<uint8_t*>(&p->ret) = SubscriptionManager::instance().getValueState(p->id, p->address, p->user);
}

void dl_clientsub__subscribe_geterrorstate(void* pParams) {
  auto* p = static_cast<SubStateParams*>(pParams);
  if (p == nullptr || p->id == nullptr || p->address == nullptr || p->user == nullptr) return;
  p->ret = static_cast<uint32_t>(SubscriptionManager::instance().GetErrorStateByNodeName(p->id, p->address, p->user));
}

void dl_clientsub__publish_event(void* pParams) {
  auto* p = static_cast<SubPublishParams*>(pParams);
  if (p == nullptr) return;
  p->ret = DL_OK;
  if (p->path == nullptr) {
    p->ret = DL_MISSING_ARGUMENT;
    return;
  }
  std::string path(p->path);
  std::replace(path.begin(), path.end(), '.', '/');
  if (const size_t slash = path.find('/'); slash != std::string::npos) path = path.substr(slash + 1);
  std::string app = path, symbol = path;
  if (const size_t slash = path.find('/'); slash != std::string::npos) {
    app = path.substr(0, slash);
    symbol = path.substr(slash + 1);
  }
  const std::string address = "plc/app/" + app + "/sym/" + symbol;
  const std::string source = p->source != nullptr ? std::string(p->source) : std::string(p->path);

  IClient* client = clientOf(0);
  if (client == nullptr) {
    PLC_NODES_TRACE_ERROR("Client currently not available");
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  Variant metadata;
  DlResult r = client->metadataSync(address, &metadata, "");
  if (static_cast<int32_t>(r) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to read event metadata (fbs)!");
    p->ret = static_cast<uint32_t>(r);
    return;
  }
  std::string eventType;
  if (metadata.getType() == comm::datalayer::VariantType::FLATBUFFERS && metadata.getData() != nullptr) {
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(metadata.getData()), metadata.getSize());
    if (verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr)) {
      const auto* table = flatbuffers::GetRoot<comm::datalayer::Metadata>(metadata.getData());
      if (const auto* extensions = table->extensions())
        for (const auto* extension : *extensions)
          if (extension != nullptr && extension->key() != nullptr && extension->key()->str() == "eventType")
            eventType = extension->value() != nullptr ? extension->value()->str() : std::string();
    }
  }
  flatbuffers::FlatBufferBuilder builder;
  const auto typeOffset = eventType.empty() ? 0 : builder.CreateString(eventType);
  const auto nodeOffset = builder.CreateString(address);
  const auto sourceOffset = source.empty() ? 0 : builder.CreateString(source);
  comm::datalayer::EventInfoBuilder info(builder);
  if (!eventType.empty()) info.add_eventType(typeOffset);
  info.add_node(nodeOffset);
  if (!source.empty()) info.add_sourceName(sourceOffset);
  builder.Finish(info.Finish());
  Variant eventInfo;
  eventInfo.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());

  Variant value;
  r = client->readSync(address, &value, "");
  if (static_cast<int32_t>(r) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to read event for publishing");
    p->ret = static_cast<uint32_t>(r);
    return;
  }
  auto* provider = CmpDataLayer::instance().m_provider.load(std::memory_order_acquire);
  if (provider == nullptr) {
    PLC_NODES_TRACE_ERROR("Failed to publish event");
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  r = provider->publishEvent(value, eventInfo);
  if (static_cast<int32_t>(r) < 0) {
    PLC_NODES_TRACE_ERROR("Failed to publish event");
    p->ret = static_cast<uint32_t>(r);
  }
}

}  // extern "C"
