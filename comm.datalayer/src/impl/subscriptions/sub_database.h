#pragma once

// The broker's picture of the subscriptions that pass it: one record per
// subscription (subscriber identity and request id), one client record per
// subscriber, and four counters. Changed only by the broker thread; the
// diagnostic nodes read it through the queries, each of which takes the
// lock and hands back a copy.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "inherit_recursive_mutex.h"
#include "subscription_msg_client.h"

namespace comm::datalayer {

struct SubscriptionPropertiesT;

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
    std::string clientName;  // "client-" and the identity in lowercase hex
    std::string identity;    // the identity bytes; the client table's key views them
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
  void removeNode(Position position, ZmqMessage& message, uint64_t entry = 0);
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

  InheritRecursiveMutex& getLock() { return m_lock; }

  static std::string clientName(const ServerAddress& identity);

 private:
  Position find(ZmqMessage& message);
  void dropFromClient(SubscriptionMsgClient* record);

  InheritRecursiveMutex m_lock;
  Records m_records;
  std::map<ServerAddress, std::unique_ptr<ClientInfo>> m_clientTable;
  SubscriptionCounters m_counters;
};

}  // namespace comm::datalayer
