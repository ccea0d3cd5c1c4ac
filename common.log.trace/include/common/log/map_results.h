#pragma once

#include "common/log/trace/common_result.h"

namespace common::log {

// 1 and 0xF0000001..0xF0000006 pass unchanged; anything else is reported on
// standard error and gives COMMON_RESULT_UNMAPPED.
CommonResult mapCommonResultToTraceResult(CommonResult result);

}  // namespace common::log
