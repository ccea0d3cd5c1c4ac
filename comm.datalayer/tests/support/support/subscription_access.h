#pragma once

// Test access to the broker's subscription bookkeeping: made on a provider
// and a settings store of the test's own, its garbage-collection period,
// its time-out handler and counters attached later.

#include <cstdint>
#include <memory>
#include <utility>

#include "sub_node_sub_settings.h"
#include "subscription_reflection.h"

namespace comm::datalayer {

struct SubscriptionTestAccess {
  // A settings node on this provider (null: no node) with this store
  // (null: nothing kept).
  struct SettingsNode : SubNodeSubscriptionSettings {
    SettingsNode(IProvider* provider, SubscriptionDatabase* database, ISubscriptionSettingsStore* store)
        : SubNodeSubscriptionSettings(provider, database, store) {}
  };

  static std::unique_ptr<SubscriptionReflection> makeReflection(
      IProvider* provider, std::unique_ptr<ISubscriptionSettingsStore> store, TimeoutHandler* handler = nullptr,
      uint32_t garbageCollectionMs = SubscriptionReflection::kGarbageCollectionMs) {
    return std::unique_ptr<SubscriptionReflection>(
        new SubscriptionReflection(provider, std::move(store), handler, garbageCollectionMs, nullptr));
  }
  static SubNodeSubscriptionSettings& settings(SubscriptionReflection& reflection) { return *reflection.m_settings; }
  static void setTimeoutHandler(SubscriptionReflection& reflection, TimeoutHandler* handler) {
    reflection.setTimeoutHandler(handler);
  }
  static void setBrokerStatistics(SubscriptionReflection& reflection, const BrokerStatistics* stats) {
    reflection.setBrokerStatistics(stats);
  }
};

}  // namespace comm::datalayer
