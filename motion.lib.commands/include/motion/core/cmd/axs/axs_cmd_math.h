#pragma once
// Target and distance of axis position commands, with modulo axes and the
// direction rule of absolute moves, and the position-limit test.

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/cmd_result.h"

namespace motion::core::cmd::axs {

class AxsCmdMath {
 public:
  // start s, pending distance e, commanded value v, base b; modulo value M.
  static CmdResult calcIpoDistance(AxsCmdType type, bool buffered, double start, double pending, double value,
                                   double base, bool modulo, double moduloValue, double& target, double& distance);

  struct ModuloInput {
    bool buffered = true;
    double start = 0.0;     // s
    double value = 0.0;     // the record's target
    double vel = 0.0;       // of the interpolator, non-buffered only
    double acc = 0.0;
    double dec = 0.0;       // the record's deceleration and jerk
    double jerkDec = 0.0;
    double moduloValue = 0.0;
    double window = 0.0;    // W
    CmdPosAbsDir direction = CmdPosAbsDir::SHORTEST_WAY;
  };
  // "PosAbs" on a modulo axis; ERR_PARAM_ERR_ID for a modulo value that is
  // not positive and finite or a braking distance that is no number.
  [[gnu::visibility("hidden")]] static CmdResult calcIpoDistanceForPosAbsModuloAxis(const ModuloInput& in, double& target,
                                                                                double& distance);

  // -1 below min, +1 above max, 0 within (with the rounding tolerance);
  // pos is then limited to [min, max].
  [[gnu::visibility("hidden")]] static int checkAbsPosLimit(double& pos, double min, double max);
};

}  // namespace motion::core::cmd::axs
