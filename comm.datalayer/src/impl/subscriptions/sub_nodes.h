#pragma once

// The read-only diagnostic nodes of the broker's subscription database.

#include <string>
#include <vector>

#include "comm/datalayer/address.h"
#include "comm/datalayer/node_base.h"
#include "sub_database.h"
#include "sub_properties_generated.h"

namespace comm::datalayer {

namespace subnodes {

// The segments of an address, split by the data layer's address splitter.
inline std::vector<std::string> segments(const std::string& address) { return Address(address).m_segments; }

// The n-th segment from the end (1: the last); empty when there is none.
inline std::string fromEnd(const std::vector<std::string>& parts, size_t n) {
  return parts.size() >= n ? parts[parts.size() - n] : std::string();
}

inline void answerStrings(const std::vector<std::string>& names, const IProviderNode::ResponseCallback& callback) {
  Variant value;
  value.setValue(names);
  callback(DL_OK, &value);
}

inline SubscriptionPropertiesT defaultProperties() {
  SubscriptionPropertiesT properties;
  properties.keepaliveInterval = 60000;
  properties.publishInterval = 1000;
  properties.errorInterval = 10000;
  return properties;
}

}  // namespace subnodes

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
