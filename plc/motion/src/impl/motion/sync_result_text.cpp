// The texts of the kernel's results that the gear-in commands trace.
#include "ml_sync.h"

namespace plc::cmp::motion::sync {

// The returned text is static: it is never null, must not be freed and stays valid after the call.
const char* resultText(MotionResult result) {
  // The position is the meaning: entry 0 belongs to 0xF0100001 and the last, entry 24, to
  // 0xF0100019. The "unknown error" entries in between hold the place of their codes; removing one
  // would shift each text after it.
  static const char* const texts[25] = {"not okay",
                                        "error in execution",
                                        "error in preparation",
                                        "requested motion object does not exist",
                                        "unknown error",
                                        "out of memory",
                                        "division by zero",
                                        "invalid number",
                                        "overflow",
                                        "unknown FPU error",
                                        "action not possible in actual motion state",
                                        "invalid parameter for function call",
                                        "unknown error",
                                        "unknown error",
                                        "unknown error",
                                        "unknown error",
                                        "not supported by the requested motion object",
                                        "unknown error",
                                        "maximal commands exceeded",
                                        "function not possible with active command",
                                        "no active transformation available",
                                        "this transformation function is not implemented",
                                        "given position is unreachable",
                                        "memory size parameter is not correct",
                                        "incorrect kinematic configuration"};
  // 0xF010000C gives index 11, "invalid parameter for function call". A code below the base wraps
  // to a large number, 0x00100000 for one to 0x0FFFFFFF, so the single comparison covers both ends
  // of the range.
  const uint32_t index = static_cast<uint32_t>(result) - 0xF0100001u;
  return index < 25 ? texts[index] : "unknown error";
}

}  // namespace plc::cmp::motion::sync
