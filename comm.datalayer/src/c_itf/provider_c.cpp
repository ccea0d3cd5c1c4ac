// Exported C functions of providers and of the subscriptions handed to C
// provider nodes.

#include <new>
#include <string>
#include <vector>

#include "comm/datalayer/c/datalayer_provider_c.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"
#include "providernode.h"

using comm::datalayer::CProviderNode;
using comm::datalayer::DlResult;
using comm::datalayer::IProvider;
using comm::datalayer::ISubscription;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

namespace {

IProvider* asProvider(DLR_PROVIDER provider) { return static_cast<IProvider*>(provider); }
ISubscription* asSubscription(DLR_SUBSCRIPTION subscription) { return static_cast<ISubscription*>(subscription); }

}  // namespace

#define DLR_PROVIDER_CHECK(provider) \
  if ((provider) == nullptr) return DL_INVALID_HANDLE

extern "C" {

void DLR_providerDelete(DLR_PROVIDER provider) { delete asProvider(provider); }

DLR_RESULT DLR_providerRegisterType(DLR_PROVIDER provider, const char* address, const char* pathname) {
  DLR_PROVIDER_CHECK(provider);
  if (address == nullptr || pathname == nullptr) return DL_INVALID_ADDRESS;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->registerType(std::string(address), std::string(pathname))));
}

DLR_RESULT DLR_providerRegisterTypeVariant(DLR_PROVIDER provider, const char* address, const DLR_VARIANT data) {
  DLR_PROVIDER_CHECK(provider);
  if (address == nullptr) return DL_INVALID_ADDRESS;
  if (data == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->registerType(std::string(address), *static_cast<const Variant*>(data))));
}

DLR_RESULT DLR_providerUnregisterType(DLR_PROVIDER provider, const char* address) {
  DLR_PROVIDER_CHECK(provider);
  if (address == nullptr) return DL_INVALID_ADDRESS;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->unregisterType(std::string(address))));
}

DLR_RESULT DLR_providerRegisterNode(DLR_PROVIDER provider, const char* address, DLR_PROVIDER_NODE node) {
  DLR_PROVIDER_CHECK(provider);
  if (address == nullptr) return DL_INVALID_ADDRESS;
  if (node == nullptr) return DL_INVALID_HANDLE;
  auto* cNode = static_cast<CProviderNode*>(node);
  if (cNode->isSubscriptionNode()) {
    return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->registerSubscriptionNode(std::string(address), cNode)));
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->registerNode(std::string(address), cNode)));
}

DLR_RESULT DLR_providerUnregisterNode(DLR_PROVIDER provider, const char* address) {
  DLR_PROVIDER_CHECK(provider);
  if (address == nullptr) return DL_INVALID_ADDRESS;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->unregisterSubscriptionNode(std::string(address))));
}

DLR_RESULT DLR_providerSetTimeoutNode(DLR_PROVIDER provider, DLR_PROVIDER_NODE node, uint32_t timeoutMS) {
  DLR_PROVIDER_CHECK(provider);
  if (node == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->setTimeoutNode(static_cast<CProviderNode*>(node), timeoutMS)));
}

DLR_RESULT DLR_providerStart(DLR_PROVIDER provider) {
  DLR_PROVIDER_CHECK(provider);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->start()));
}

DLR_RESULT DLR_providerStop(DLR_PROVIDER provider) {
  DLR_PROVIDER_CHECK(provider);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->stop()));
}

bool DLR_providerIsConnected(DLR_PROVIDER provider) {
  return provider != nullptr && asProvider(provider)->isConnected();
}

const char** DLR_providerGetToken(DLR_PROVIDER provider) {
  if (provider == nullptr) return nullptr;
  const Variant* token = asProvider(provider)->getToken();
  if (token == nullptr) return nullptr;
  if (token->getType() == VariantType::STRING) return const_cast<const char**>(token->getStringAsTable());
  if (token->getType() == VariantType::ARRAY_STRING) return const_cast<const char**>(token->getStringTable());
  return nullptr;
}

DLR_RESULT DLR_providerGetRegisteredNodePaths(DLR_PROVIDER provider, DLR_VARIANT paths) {
  DLR_PROVIDER_CHECK(provider);
  if (paths == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->getRegisteredNodePaths(*static_cast<Variant*>(paths))));
}

DLR_RESULT DLR_providerGetRejectedNodePaths(DLR_PROVIDER provider, DLR_VARIANT paths) {
  DLR_PROVIDER_CHECK(provider);
  if (paths == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)->getRejectedNodePaths(*static_cast<Variant*>(paths))));
}

DLR_RESULT DLR_providerPublishEvent(DLR_PROVIDER provider, const DLR_VARIANT data, const DLR_VARIANT eventInfo) {
  DLR_PROVIDER_CHECK(provider);
  if (data == nullptr || eventInfo == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asProvider(provider)
      ->publishEvent(*static_cast<const Variant*>(data), *static_cast<const Variant*>(eventInfo))));
}

DLR_VARIANT DLR_SubscriptionGetProps(DLR_SUBSCRIPTION subscription) {
  if (subscription == nullptr) return nullptr;
  return const_cast<Variant*>(asSubscription(subscription)->getProps());
}

void DLR_SubscriptionGetNodes(DLR_SUBSCRIPTION subscription, DLR_VARIANT data) {
  if (subscription == nullptr || data == nullptr) return;
  *static_cast<Variant*>(data) = asSubscription(subscription)->getNodes();
}

uint64_t DLR_SubscriptionGetTimestamp(DLR_SUBSCRIPTION subscription) {
  return subscription != nullptr ? asSubscription(subscription)->getTimestamp() : 0;
}

DLR_RESULT DLR_SubscriptionPublish(DLR_SUBSCRIPTION subscription, DLR_RESULT status, const NotifyItem* items,
                                   uint64_t count) {
  if (subscription == nullptr) return DL_INVALID_HANDLE;
  if (count > 0 && items == nullptr) return DL_INVALID_HANDLE;
  std::vector<comm::datalayer::NotifyItem> list;
  try {
    list.resize(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      if (items[i].data != nullptr) list[i].data = *static_cast<const Variant*>(items[i].data);
      if (items[i].info != nullptr) list[i].info = *static_cast<const Variant*>(items[i].info);
    }
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asSubscription(subscription)->publish(DlResult(status), list)));
}

}  // extern "C"
