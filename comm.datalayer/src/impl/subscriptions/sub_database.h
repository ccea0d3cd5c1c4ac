#pragma once

// The broker's picture of the subscriptions that pass it: one record per
// subscription (subscriber identity and request id), one client record per
// subscriber, and four counters. Changed only by the broker thread; the
// diagnostic nodes read it through the queries, each of which takes the
// lock and hands back a copy.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "inherit_recursive_mutex.h"
#include "subscription_msg_client.h"

namespace comm::datalayer {

struct SubscriptionPropertiesT;

// What one subscriber and all together may hold at the broker; a subscribe
// request beyond is refused with DL_TOO_MANY_OPERATIONS. Far above what a
// machine's clients hold in use; each subscribed node costs the provider a
// sample per period.
struct SubscriptionLimits {
  uint32_t maxSubscriptionsPerClient = 1000;
  uint32_t maxNodesPerClient = 10000;
  uint32_t maxNodes = 20000;
};

struct SubscriptionCounters {
  uint32_t numberClients = 0;
  uint32_t numberSubscriptions = 0;
  uint32_t numberSubscribedNodes = 0;
  uint32_t numberRTSubscribedNodes = 0;
};

class SubscriptionDatabase {
 public:
  using Records = std::set<SubscriptionMsgClient*, SubscriptionMsgCompare>;
  using Position = Records::iterator;
  using NodeList = std::map<std::string, SubscriptionMsgClient::NodeListItem>;

  struct ClientInfo {
    // A copy of the identity frame (an empty one for none).
    explicit ClientInfo(const zmq_msg_t* identity);
    ~ClientInfo();
    ClientInfo(const ClientInfo&) = delete;
    ClientInfo& operator=(const ClientInfo&) = delete;
    std::string clientName;  // "client-" and the identity in lowercase hex
    zmq_msg_t identityPart;  // the client table's key views its bytes
    std::set<SubscriptionMsgClient*> clientRecords;
  };

  SubscriptionDatabase();
  virtual ~SubscriptionDatabase();
  SubscriptionDatabase(const SubscriptionDatabase&) = delete;
  SubscriptionDatabase& operator=(const SubscriptionDatabase&) = delete;

  const std::string rootAddress = "datalayer/subscriptions";
  const std::string clientsPattern = rootAddress + "/clients/*";
  const std::string subscriptionPattern = clientsPattern + "/subscriptions/*";
  const std::string nodesPattern = subscriptionPattern + "/nodes";
  const std::string propertiesPattern = subscriptionPattern + "/properties";
  const std::string settingsAddress = rootAddress + "/settings";
  const std::string statisticsAddress = rootAddress + "/statistics";

  void handleMessage(ZmqMessage& message);
  void insertNode(Position position, ZmqMessage& message);
  void removeNode(Position position, ZmqMessage& message);
  Position removeSubscription(Position position);
  void garbageCollection();
  SubscriptionMsg* getSubscription(ZmqMessage& message);
  // The caller holds the lock.
  ClientInfo* findClientInfo(const std::string& name);

  std::set<std::string> getClients();
  std::set<std::string> getSubscriptionIDs(const std::string& name);
  NodeList getSubscriptionNodes(const std::string& name, const std::string& id);
  DlResult getSubscriptionProperty(const std::string& name, const std::string& id,
                                   SubscriptionPropertiesT& properties);
  SubscriptionCounters getStats();

 private:
  friend class SubscriptionReflection;
  friend class SubscriptionBrowseBroker;
  friend struct SubscriptionTestAccess;

  // DL_TOO_MANY_OPERATIONS when a subscriber's subscribe request would add
  // a subscription or node beyond the limits; DL_OK for everything else.
  [[gnu::visibility("hidden")]] DlResult checkLimits(ZmqMessage& message);
  [[gnu::visibility("hidden")]] void setLimits(const SubscriptionLimits& limits);
  // Removes every record whose subscriber has the envelope `envelope` (the
  // frames before the delimiter); for each node first calls `ended` with
  // the record and the node's address. Broker thread.
  using Ended = std::function<void(SubscriptionMsgClient& record, const std::string& address)>;
  [[gnu::visibility("hidden")]] void removeClient(const std::vector<std::string>& envelope, const Ended& ended);
  [[gnu::visibility("hidden")]] static std::string clientName(const ServerAddress& identity);

  [[gnu::visibility("hidden")]] Position find(ZmqMessage& message);
  [[gnu::visibility("hidden")]] void dropFromClient(SubscriptionMsgClient* record);

  InheritRecursiveMutex m_lock;
  Records m_records;
  std::map<ServerAddress, std::unique_ptr<ClientInfo>> m_clientTable;
  SubscriptionCounters m_counters;
  SubscriptionLimits m_limits;  // under m_lock
};

}  // namespace comm::datalayer
