#pragma once
// The two real-time input arrays of an object at "<uri>/cmd-input/double"
// and "/int64", empty until the boot sizes them. Without a manager (no
// real-time data access) the object goes without; a refused array is traced
// and the object goes on without that one.

#include <memory>
#include <string>

#include "motion/core/data/rt_inputs.h"
#include "motion/core/debug_trace.h"
#include "motion/core/motion_result.h"

namespace motion::core::data {

template <typename Data>
[[gnu::visibility("hidden")]] void attachRTInputs(IRTInputsMgr* manager, const std::string& uri, Data* data) {
  if (manager == nullptr || data == nullptr) return;
  const std::string base = uri + "/cmd" + "-input";
  std::unique_ptr<IRTInputs> doubles;
  MotionResult r = manager->createInstanceDouble(doubles, base + "/double");
  if (isMotionFailure(r)) {
    MOV_TRACE_ERR("Can't create real-time input for double! Error 0x%x", r);
  } else {
    data->setRTInputsDouble(doubles);
  }
  std::unique_ptr<IRTInputs> ints;
  r = manager->createInstanceInt64(ints, base + "/int64");
  if (isMotionFailure(r)) {
    MOV_TRACE_ERR("Can't create real-time input for int64! Error 0x%x", r);
  } else {
    data->setRTInputsInt64(ints);
  }
}

}  // namespace motion::core::data
