#pragma once

// The broker's subscription bookkeeping behind ISubscriptionReflection:
// limits (settings node), the subscription database with its garbage
// collection, the browse filter and the diagnostic nodes under
// "datalayer/subscriptions".
//
// The routing state makes it with the system (its internal provider, its
// persistence and its limits; null: no nodes, nothing kept) and the
// routing's time-out handler, on which the garbage collection runs, and
// destroys it with itself.

#include <cstdint>
#include <memory>

#include "broker_communication.h"
#include "comm/datalayer/iprovider.h"
#include "sub_database.h"
#include "sub_node_sub_settings.h"
#include "timeout.h"

namespace comm::datalayer {

class SubNodeClients;
class SubNodeSubscriptions;
class SubNodeSubscriptionNodes;
class SubNodeSubscriptionProperties;
class SubNodeSubscriptionStatistics;

class SubscriptionBrowseBroker {
 public:
  explicit SubscriptionBrowseBroker(SubscriptionDatabase* database) : m_database(database) {}
  virtual ~SubscriptionBrowseBroker() = default;
  // A notification-browse: false drops a repetition of the last result.
  bool handleMessage(ZmqMessage& message);

 private:
  SubscriptionDatabase* m_database;
};

class SubscriptionReflection : public ISubscriptionReflection {
 public:
  static constexpr uint32_t kGarbageCollectionMs = 10000;

  // Neither is owned; the handler may be null (no garbage collection).
  SubscriptionReflection(DatalayerSystem* system, TimeoutHandler* handler);
  ~SubscriptionReflection() override;

  bool handleMessage(ZmqMessage& message) override;
  bool handleBrowse(ZmqMessage& message) override;
  bool isBrowse(ZmqMessage& message) override;

  void loadConfig(const Variant& config) override { m_settings->loadConfig(config); }
  DlResult saveConfig() override { return m_settings->saveConfig(); }

 private:
  // The routing reaches these through its bookkeeping interface only.
  DlResult handleRequest(ZmqMessage& message) override;
  void clientGone(const std::vector<std::string>& envelope, const Unsubscribe& unsubscribe) override;

  friend struct SubscriptionTestAccess;
  friend std::unique_ptr<ISubscriptionReflection> detail::createSubscriptionReflection(DatalayerSystem* system,
                                                                                       TimeoutHandler* handler,
                                                                                       const BrokerStatistics* stats);

  // provider may be null (no nodes); store may be null (nothing kept);
  // with a system, the settings node is the system's.
  SubscriptionReflection(IProvider* provider, std::unique_ptr<ISubscriptionSettingsStore> store,
                         TimeoutHandler* handler, uint32_t garbageCollectionMs, DatalayerSystem* system);
  // The broker's handler (the garbage collection runs on it); null detaches.
  void setTimeoutHandler(TimeoutHandler* handler);
  // The broker's counters, for the dropped notifications in the statistics
  // node (not owned; null detaches).
  void setBrokerStatistics(const BrokerStatistics* stats);

  IProvider* m_provider;
  std::unique_ptr<ISubscriptionSettingsStore> m_store;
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
