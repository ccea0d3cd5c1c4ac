#pragma once

// Readers of the other records that more than one area reads: the
// subscription properties a client sends (broker and provider read them),
// the notify info of a notification (provider, client and forwarding) and
// the scopes a provider registers (provider, broker's scope check and the
// scope node). Every read goes through the FlatBuffers verifier; each
// returns null for bytes that are no verified record of its kind. The
// verifier checks alignment only against data itself: bytes straight from a
// frame are copied into an aligned buffer before their fields are read.
// None is exported: the tests that read records build this source in.

#include <cstddef>
#include <cstdint>

#include "comm/datalayer/variant.h"
#include "notify_info_generated.h"
#include "scopes_generated.h"
#include "sub_properties_generated.h"

namespace comm::datalayer {

[[gnu::visibility("hidden")]] const SubscriptionProperties* readSubscriptionProperties(const uint8_t* data, size_t size);
[[gnu::visibility("hidden")]] const SubscriptionProperties* readSubscriptionProperties(const Variant& value);

[[gnu::visibility("hidden")]] const NotifyInfo* readNotifyInfo(const uint8_t* data, size_t size);
[[gnu::visibility("hidden")]] const NotifyInfo* readNotifyInfo(const Variant& value);

[[gnu::visibility("hidden")]] const Scopes* readScopes(const uint8_t* data, size_t size);
[[gnu::visibility("hidden")]] const Scopes* readScopes(const Variant& value);

}  // namespace comm::datalayer
