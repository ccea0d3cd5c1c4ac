#pragma once
// The check every job object makes of a container handed to setJobData or
// checkParameter (command options, extensions): null gives 0xF0000008,
// another type 0xF0000016 with the error trace; the value is read only
// after the id matched.

#include <cstdint>

#include "motion/core/debug_trace.h"
#include "motion/core/job/job_result.h"
#include "motion/core/job/named_type.h"

namespace motion::core::job {

template <typename C>
MotionResult checkJobData(const IContainer* data, const char* traceFile, const C*& out) {
  out = nullptr;
  if (data == nullptr) {
    return JOB_E_NULL;
  }
  if (data->getID() != C::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, traceFile, __func__, __LINE__,
                        "Invalid parameter type! Found %u, expected %u.", static_cast<std::uint32_t>(data->getID()),
                        static_cast<std::uint32_t>(C::getMyID()));
    return JOB_E_WRONG_TYPE;
  }
  out = static_cast<const C*>(data);
  return 0;
}

}  // namespace motion::core::job
