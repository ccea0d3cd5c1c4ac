#include "impl/subscriptions/sub_nodes.h"

#include <vector>

#include "sub_stats_generated.h"
#include "subscription_generated.h"

namespace comm::datalayer {

namespace {

std::vector<std::string> segments(const std::string& address) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= address.size()) {
    const size_t end = address.find('/', start);
    const size_t stop = end == std::string::npos ? address.size() : end;
    if (stop > start) out.push_back(address.substr(start, stop - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The n-th segment from the end (1: the last); empty when there is none.
std::string fromEnd(const std::vector<std::string>& parts, size_t n) {
  return parts.size() >= n ? parts[parts.size() - n] : std::string();
}

void answerStrings(const std::vector<std::string>& names, const IProviderNode::ResponseCallback& callback) {
  Variant value;
  value.setValue(names);
  callback(DL_OK, &value);
}

SubscriptionPropertiesT defaultProperties() {
  SubscriptionPropertiesT properties;
  properties.keepaliveInterval = 60000;
  properties.publishInterval = 1000;
  properties.errorInterval = 10000;
  return properties;
}

}  // namespace

void SubNodeClients::onBrowse(const std::string&, const ResponseCallback& callback) {
  const auto clients = m_database->getClients();
  answerStrings({clients.begin(), clients.end()}, callback);
}

void SubNodeSubscriptions::onBrowse(const std::string& address, const ResponseCallback& callback) {
  const auto ids = m_database->getSubscriptionIDs(fromEnd(segments(address), 2));
  answerStrings({ids.begin(), ids.end()}, callback);
}

void SubNodeSubscriptions::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  const auto parts = segments(address);
  const std::string client = fromEnd(parts, 3);
  const std::string id = fromEnd(parts, 1);
  const auto nodes = m_database->getSubscriptionNodes(client, id);
  SubscriptionPropertiesT properties = defaultProperties();
  const DlResult result = m_database->getSubscriptionProperty(client, id, properties);
  if (result.isFailed()) {
    callback(result, nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder builder(256);
  std::vector<flatbuffers::Offset<flatbuffers::String>> names;
  for (const auto& [node, item] : nodes) names.push_back(builder.CreateString(node));
  const auto nodeVector = builder.CreateVector(names);
  const auto table = SubscriptionProperties::Pack(builder, &properties);
  builder.Finish(CreateSubscription(builder, table, nodeVector));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void SubNodeSubscriptionNodes::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  const auto parts = segments(address);
  const auto nodes = m_database->getSubscriptionNodes(fromEnd(parts, 4), fromEnd(parts, 2));
  if (nodes.empty()) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  std::vector<std::string> names;
  for (const auto& [node, item] : nodes) names.push_back(node);
  answerStrings(names, callback);
}

void SubNodeSubscriptionProperties::onRead(const std::string& address, const Variant*,
                                           const ResponseCallback& callback) {
  const auto parts = segments(address);
  SubscriptionPropertiesT properties = defaultProperties();
  const DlResult result = m_database->getSubscriptionProperty(fromEnd(parts, 4), fromEnd(parts, 2), properties);
  if (result.isFailed()) {
    callback(result, nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(SubscriptionProperties::Pack(builder, &properties));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

void SubNodeSubscriptionStatistics::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  const SubscriptionCounters counters = m_database->getStats();
  flatbuffers::FlatBufferBuilder builder(64);
  builder.Finish(CreateSubscriptionStatistics(builder, counters.numberClients, counters.numberSubscriptions,
                                              counters.numberSubscribedNodes, counters.numberRTSubscribedNodes));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

}  // namespace comm::datalayer
