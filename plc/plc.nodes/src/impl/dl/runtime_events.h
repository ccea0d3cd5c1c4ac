#pragma once
// The runtime's application events that keep the provider tree and the
// application's data-layer types in step with downloads, online changes,
// resets and exits.

#include <atomic>
#include <cstdint>

#include "plc/runtime/plc_event.h"

namespace plc::cmp::datalayer {

struct CmpDataLayerEvent {
  virtual ~CmpDataLayerEvent() = default;
  std::atomic<RTS_HANDLE> handle{RTS_INVALID_HANDLE};
  RTS_UI32 eventId = 0;
  RTS_UI32 provider = 0;

  static void callbackEvent(EventParam* parameter);
};

// What the component object does at the runtime hooks CH_INIT3 and CH_EXIT3.
uint32_t registerRuntimeEvents();
uint32_t unregisterRuntimeEvents();

// Returns once no event callback is using the concentrator.
void waitForRuntimeEvents();

}  // namespace plc::cmp::datalayer
