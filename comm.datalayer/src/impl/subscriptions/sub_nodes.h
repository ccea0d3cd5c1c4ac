#pragma once

// The read-only diagnostic nodes of the broker's subscription database.

#include "comm/datalayer/node_base.h"
#include "comm/datalayer/sub_database.h"

namespace comm::datalayer {

class SubNodeClients : public ProviderNodeBase {
 public:
  SubNodeClients(IProvider* provider, SubscriptionDatabase* database)
      : ProviderNodeBase(provider, database->clientsPattern), m_database(database) {}
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;

 private:
  SubscriptionDatabase* m_database;
};

class SubNodeSubscriptions : public ProviderNodeBase {
 public:
  SubNodeSubscriptions(IProvider* provider, SubscriptionDatabase* database)
      : ProviderNodeBase(provider, database->subscriptionPattern), m_database(database) {}
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  SubscriptionDatabase* m_database;
};

class SubNodeSubscriptionNodes : public ProviderNodeBase {
 public:
  SubNodeSubscriptionNodes(IProvider* provider, SubscriptionDatabase* database)
      : ProviderNodeBase(provider, database->nodesPattern), m_database(database) {}
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  SubscriptionDatabase* m_database;
};

class SubNodeSubscriptionProperties : public ProviderNodeBase {
 public:
  SubNodeSubscriptionProperties(IProvider* provider, SubscriptionDatabase* database)
      : ProviderNodeBase(provider, database->propertiesPattern), m_database(database) {}
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  SubscriptionDatabase* m_database;
};

class SubNodeSubscriptionStatistics : public ProviderNodeBase {
 public:
  SubNodeSubscriptionStatistics(IProvider* provider, SubscriptionDatabase* database)
      : ProviderNodeBase(provider, database->statisticsAddress), m_database(database) {}
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  SubscriptionDatabase* m_database;
};

}  // namespace comm::datalayer
