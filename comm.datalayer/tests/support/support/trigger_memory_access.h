#pragma once

// The trigger area's creation, opening and invalidation, reached through
// the calls the library hands to the hook that only the test programs and
// benchmarks define.

#include "trigger_buffer.h"

namespace comm::datalayer::test {

// The calls the library handed over; ends the program when it handed none.
const trigger::TriggerMemoryCalls& triggerMemoryCalls();

}  // namespace comm::datalayer::test
