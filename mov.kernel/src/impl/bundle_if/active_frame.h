#pragma once
// The frame an object executes; null without an object.

#include "motion/core/i_obj.h"

namespace motion::core::bundle_if {

inline cmd::ICmdFrame* activeFrameOf(IObj* obj) { return obj != nullptr ? obj->getActiveCommand() : nullptr; }

}  // namespace motion::core::bundle_if
