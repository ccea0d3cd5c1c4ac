#pragma once

// Test access to the broker's subscription bookkeeping: made on a provider
// of the test's own (nothing kept), with its garbage-collection period and
// its time-out handler attached later; the settings node's values.

#include <cstdint>
#include <memory>
#include <string>

#include "sub_node_sub_settings.h"
#include "subscription_reflection.h"
#include "subscriptions_client.h"

namespace comm::datalayer {

struct SubscriptionTestAccess {
  // The records of a client's subscription manager.
  static const SubscriptionsClient::Set& records(const SubscriptionsClient& manager) {
    return manager.m_subscriptions;
  }
  // A settings node without system: no node, nothing kept.
  struct SettingsNode : SubNodeSubscriptionSettings {
    explicit SettingsNode(SubscriptionDatabase* database)
        : SubNodeSubscriptionSettings(static_cast<DatalayerSystem*>(nullptr), database) {}
  };

  static std::unique_ptr<SubscriptionReflection> makeReflection(
      IProvider* provider, TimeoutHandler* handler = nullptr,
      uint32_t garbageCollectionMs = SubscriptionReflection::kGarbageCollectionMs) {
    // Made as the routing makes it without a system, then served on the
    // provider.
    auto reflection = std::make_unique<SubscriptionReflection>(nullptr, handler);
    serveOn(*reflection, provider, garbageCollectionMs);
    return reflection;
  }
  static SubNodeSubscriptionSettings& settings(SubscriptionReflection& reflection) { return *reflection.m_settings; }
  // Through the node's write, as a client's write takes them.
  static bool takeSettings(SubNodeSubscriptionSettings& node, const Variant& table) {
    DlResult result = DL_FAILED;
    node.onWrite("datalayer/subscriptions/settings", &table, [&result](DlResult r, const Variant*) { result = r; });
    return result == DL_OK;
  }
  static uint32_t minimumPublishInterval(const SubNodeSubscriptionSettings& node) {
    return node.m_minimumPublishInterval.load();
  }
  static uint32_t maximumBufferSize(const SubNodeSubscriptionSettings& node) { return node.m_maximumBufferSize.load(); }
  static void setTimeoutHandler(SubscriptionReflection& reflection, TimeoutHandler* handler) {
    reflection.setTimeoutHandler(handler);
  }
  // Serves the bookkeeping's nodes on this provider (nothing kept), collected
  // every `garbageCollectionMs`; before the broker thread starts.
  static void serveOn(SubscriptionReflection& reflection, IProvider* provider,
                      uint32_t garbageCollectionMs = SubscriptionReflection::kGarbageCollectionMs) {
    reflection.m_provider = provider;
    reflection.build(nullptr, reflection.m_handler, garbageCollectionMs);
  }
};

}  // namespace comm::datalayer
