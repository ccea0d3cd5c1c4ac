/*
 * Answers a read with the properties of one subscription: client and subscription are taken from
 * the address, the database unpacks the record into an object, and that is packed into a new
 * buffer. A failed lookup passes its result on.
 */
#include "sub_nodes.h"

namespace comm::datalayer {

using namespace subnodes;

void SubNodeSubscriptionProperties::onRead(const std::string& address, const Variant*,
                                           const ResponseCallback& callback) {
  const auto parts = segments(address);
  SubscriptionPropertiesT properties = defaultProperties();
  const DlResult result = m_database->getSubscriptionProperty(fromEnd(parts, 4), fromEnd(parts, 2), properties);
  if (static_cast<int32_t>(result) < 0) {
    callback(result, nullptr);
    return;
  }
  flatbuffers::FlatBufferBuilder builder(256);
  builder.Finish(SubscriptionProperties::Pack(builder, &properties));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

}  // namespace comm::datalayer
