// Identity of the motion library component.
#pragma once

#include "plc/runtime/plc_component.h"

namespace plc::cmp::motion {
inline constexpr RTS_UI32 CMPID_TARN_MOTION = 0x10012020u;
}  // namespace plc::cmp::motion
