#pragma once

// The broker's subscription bookkeeping: limits (settings node), the
// subscription database with its garbage collection, the browse filter
// and the diagnostic nodes under "datalayer/subscriptions".
//
// The routing state makes it with the system (its internal provider, its
// persistence and its limits; null: no nodes, nothing kept) and the
// routing's time-out handler, on which the garbage collection runs, and
// destroys it with itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/variant.h"
#include "sub_database.h"
#include "sub_node_sub_settings.h"
#include "sub_nodes.h"
#include "timeout.h"

namespace comm::datalayer {

class DatalayerSystem;

class SubscriptionBrowseBroker {
 public:
  explicit SubscriptionBrowseBroker(SubscriptionDatabase* database) : m_database(database) {}
  virtual ~SubscriptionBrowseBroker() = default;
  // A notification-browse: false drops a repetition of the last result.
  bool handleMessage(ZmqMessage& message);

 private:
  SubscriptionDatabase* m_database;
};

class SubscriptionReflection {
 public:
  // Neither is owned; the handler may be null (no garbage collection).
  SubscriptionReflection(DatalayerSystem* system, TimeoutHandler* handler);
  virtual ~SubscriptionReflection();
  SubscriptionReflection(const SubscriptionReflection&) = delete;
  SubscriptionReflection& operator=(const SubscriptionReflection&) = delete;

  // false refuses a subscriber's subscribe request.
  bool handleMessage(ZmqMessage& message);
  // A notification-browse from a provider: true when it goes on.
  bool handleBrowse(ZmqMessage& message);
  // A subscribe message that asks for browse-list changes.
  bool isBrowse(ZmqMessage& message);

  void loadConfig(const Variant& config) { m_settings->loadConfig(config); }
  // The settings file's save, so that a configuration save reports a
  // failure.
  DlResult saveConfig() { return m_settings->saveConfig(); }

 private:
  friend class BrokerCommunication;
  friend struct SubscriptionTestAccess;

  static constexpr uint32_t kGarbageCollectionMs = 10000;

  // A subscriber's message on its way to a provider: DL_OK lets it pass;
  // else the refusal the subscriber is answered with (the limits'
  // DL_INVALID_CONFIGURATION, or DL_TOO_MANY_OPERATIONS beyond what one
  // subscriber and all together may hold).
  [[gnu::visibility("hidden")]] DlResult handleRequest(ZmqMessage& message);
  // The subscriber with this envelope (its identity frames, outermost
  // first) is gone: each of its subscriptions ends, `unsubscribe` gets the
  // unsubscription of each of their nodes to send to the providers.
  using Unsubscribe = std::function<void(ZmqMessage& message)>;
  [[gnu::visibility("hidden")]] void clientGone(const std::vector<std::string>& envelope, const Unsubscribe& unsubscribe);

  IProvider* m_provider;
  std::unique_ptr<SubscriptionDatabase> m_database;
  std::unique_ptr<SubNodeClients> m_clients;
  std::unique_ptr<SubNodeSubscriptions> m_subscriptions;
  std::unique_ptr<SubNodeSubscriptionNodes> m_nodes;
  std::unique_ptr<SubNodeSubscriptionProperties> m_properties;
  std::unique_ptr<SubNodeSubscriptionSettings> m_settings;
  std::unique_ptr<SubNodeSubscriptionStatistics> m_statistics;
  std::unique_ptr<SubscriptionBrowseBroker> m_browse;
  TimeoutHandler* m_handler = nullptr;
  TimeoutCyclic m_garbageTimer;
};

}  // namespace comm::datalayer
