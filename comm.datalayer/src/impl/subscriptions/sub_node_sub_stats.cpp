#include "sub_nodes.h"

#include "sub_stats_generated.h"

namespace comm::datalayer {

using namespace subnodes;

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
