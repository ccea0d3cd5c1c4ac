#pragma once
// Drive operation-mode switch, one step per cycle: requests the mode
// through the axis profile and takes the drive's actual values over as
// interpolated values until the drive reports the mode. The command library
// calls both entry points directly.

#include <cstdint>

#include "motion/core/dia/i_dia.h"
#include "motion/core/job/job_env.h"
#include "motion/core/motion_result.h"

namespace motion::core {
class IObjAxs;
namespace data {
class IAxsData;
}
}  // namespace motion::core

namespace motion::core::opmode {

class OpModeSwitchHelper {
 public:
  // Owned by the caller, zero at the start of a switch.
  struct Context {
    bool inProgress = false;
    std::uint32_t count = 0;
  };

  static bool isStandstill(MotionAxsOperationMode mode, data::IAxsData* data);
  // 0 done, 0x103 call again next cycle, or an error code.
  static MotionResult opModeSwitch(IObjAxs* axis, MotionAxsOperationMode mode, Context& context);
  // Checks mode and capabilities first; refusals and failures set the
  // axis' diagnosis (not sent).
  static MotionResult opModeSwitchWithCheck(IObjAxs* axis, MotionAxsOperationMode mode, Context& context,
                                            std::uint32_t mainDiag, const dia::CmdSourceInfoInternal& source);
};

}  // namespace motion::core::opmode
