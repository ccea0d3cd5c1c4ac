#pragma once

// Test access to the broker's subscription bookkeeping: a client's records,
// a settings node without system, and the settings node's values.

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
};

}  // namespace comm::datalayer
