#pragma once
// The runtime's application events that keep the provider tree and the
// application's data-layer types in step with downloads, online changes,
// resets and exits.

#include <atomic>
#include <cstdint>

#include "plc/runtime/plc_event.h"

namespace plc::cmp::datalayer {

// Returns once no event callback is using the concentrator.
[[gnu::visibility("hidden")]] void waitForRuntimeEvents();

}  // namespace plc::cmp::datalayer
