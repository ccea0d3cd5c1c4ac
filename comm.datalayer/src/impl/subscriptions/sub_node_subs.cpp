#include "sub_nodes.h"

#include "subscription_generated.h"

namespace comm::datalayer {

using namespace subnodes;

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
  if (static_cast<int32_t>(result) < 0) {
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

}  // namespace comm::datalayer
