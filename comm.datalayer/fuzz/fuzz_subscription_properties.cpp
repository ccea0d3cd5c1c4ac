// Subscription properties as clients send them: the value of a subscribe
// message, taken by the broker and the providers. Whatever it holds, it
// is refused or decodes into properties whose every field can be read.

#include <zmq.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/datalayer/variant.h"
#include "sub_properties_generated.h"
#include "subscription_msg.h"
#include "message_readers.h"
#include "zmq_message.h"

using namespace comm::datalayer;

namespace {

// Reads the fields of one rule and folds them into a number whose value has no meaning; what
// counts is that the memory behind them is touched.
uint64_t readRule(const Property* rule) {
  if (rule == nullptr) return 0;
  switch (rule->rule_type()) {
    case Properties_Sampling:
      // The type tag and the table it refers to are separate fields, so a tag can be set while its
      // table is null. Each case therefore tests the pointer first.
      return rule->rule_as_Sampling() != nullptr ? rule->rule_as_Sampling()->samplingInterval() : 0;
    case Properties_Queueing:
      return rule->rule_as_Queueing() != nullptr
                 ? rule->rule_as_Queueing()->queueSize() + static_cast<uint64_t>(rule->rule_as_Queueing()->behaviour())
                 : 0;
    case Properties_DataChangeFilter:
      return rule->rule_as_DataChangeFilter() != nullptr ? rule->rule_as_DataChangeFilter()->deadBandValue() != 0 : 0;
    case Properties_ChangeEvents:
      return rule->rule_as_ChangeEvents() != nullptr
                 ? static_cast<uint64_t>(rule->rule_as_ChangeEvents()->valueChange()) +
                       rule->rule_as_ChangeEvents()->browselistChange() + rule->rule_as_ChangeEvents()->metadataChange()
                 : 0;
    case Properties_Counting:
      return rule->rule_as_Counting() != nullptr ? rule->rule_as_Counting()->countSubscriptions() : 0;
    case Properties_LosslessRateLimit:
      return rule->rule_as_LosslessRateLimit() != nullptr ? rule->rule_as_LosslessRateLimit()->rateLimit() : 0;
    // A peer can send a tag that matches none of the cases; such a rule has no table to read.
    default:
      return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZmqMessage message(ZmqMessage::SUBSCRIPTION, "fuzz/node", 1, Variant());
  // Puts the input bytes in place of the empty value and labels them as FlatBuffers, so that
  // copyMessage() has to judge them.
  setRawData(message, static_cast<uint32_t>(VariantType::FLATBUFFERS), data, size, 0);
  SubscriptionMsg subscription(message);
  if (static_cast<int32_t>(subscription.copyMessage()) < 0) return 0;
  const SubscriptionProperties* properties = subscription.getProperties();
  // Refusal is a valid outcome, but once accepted the properties and their id must exist.
  if (properties == nullptr || properties->id() == nullptr) std::abort();
  // Volatile keeps the compiler from dropping the reads as unused.
  volatile uint64_t sink = properties->keepaliveInterval() + properties->publishInterval() +
                           properties->errorInterval() + properties->id()->size();
  // The rules are optional; an absent vector is null.
  if (properties->rules() != nullptr) {
    for (const Property* rule : *properties->rules()) sink = sink + readRule(rule);
  }
  // The id handed out must be the one in the decoded properties.
  if (subscription.getID() != properties->id()->str()) std::abort();
  (void)subscription.isRTSubscription();
  (void)sink;
  return 0;
}
