#pragma once
// The frame an object executes. Axes answer through the command library's
// view; the kernel's kinematics offers its frame only to the jobs' cycle
// view, so both are asked.

#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"

namespace motion::core::bundle_if {

inline cmd::ICmdFrame* activeFrameOf(IObj* obj) {
  if (auto* view = dynamic_cast<cmd::IObjActiveCmd*>(obj)) return view->getActiveCommand();
  return obj != nullptr ? obj->getActiveCommand() : nullptr;
}

}  // namespace motion::core::bundle_if
