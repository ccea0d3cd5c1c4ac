// The externals the motion component hands the runtime at its export.
#pragma once

#include "plc/runtime/plc_component.h"

namespace plc::cmp::motion {
// Ended by an all-zero row: the component is entered with the runtime's own
// services, except that the registration of its externals is kept here.
const PlcApiEntry* externalsTable();
}  // namespace plc::cmp::motion
