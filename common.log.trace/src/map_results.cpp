/*
 * Passes success and the codes 0xF0000001 to 0xF0000006 through unchanged; any other becomes
 * COMMON_RESULT_UNMAPPED after a report on standard error.
 */
#include "common/log/map_results.h"

#include "common/log/outputs_lib.h"

namespace common::log {

CommonResult mapCommonResultToTraceResult(CommonResult result) {
  if (result == COMMON_RESULT_OK || (result >= 0xF0000001u && result <= 0xF0000006u)) {
    return result;
  }
  outputFunction("ERR", 55, "mapCommonResultToTraceResult", "Invalid Argument: commonResult");
  return COMMON_RESULT_UNMAPPED;
}

}  // namespace common::log
