#pragma once
// What the axis command tests read of a command beyond its interface: the
// target and flags of a stop or abort, the deceleration the abort's interpolator brakes with, the
// power command's hold position, the jog's, the position, velocity and
// torque commands' request and what the position command computed, the master a coupling
// command took over, the gantry slave's offset and the operation-mode switch
// state the commands keep.

#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/ipo/i_ipo.h"

namespace motion::core::cmd::axs {

struct AxsCmdTestAccess {
  static const CmdAxisPositionT& targetPos(const AxsCmdStopAbortBase& c) { return c.m_target.get(); }
  static double totalTime(const AxsCmdStopAbortBase& c) { return c.m_totalTime; }
  static bool torqueMode(const AxsCmdStopAbortBase& c) { return c.m_torqueMode; }
  static bool driveCmdsWereAborting(const AxsCmdStopAbortBase& c) { return c.m_driveCmdsAborting; }
  static bool stopActive(const AxsCmdStop& c) { return c.m_stopActive; }
  static double brakingDec(const AxsCmdAbort& c) { return c.m_ipo ? c.m_ipo->getCmdMaxDeceleration() : 0.0; }
  static double brakingJerk(const AxsCmdStopAbortBase& c) { return c.m_ipo ? c.m_ipo->getCmdMaxJerkDec() : -1.0; }
  static double holdPosition(const AxsCmdPower& c) { return c.m_holdPos; }
  static bool power(const AxsCmdPower& c) { return c.m_params.get().power; }
  static const AxsCmdJogDataT& params(const AxsCmdJog& c) { return c.m_params.get(); }
  static const AxsCmdPosDataT& params(const AxsCmdPosition& c) { return c.m_params.get(); }
  static const DynamicLimitsT& limits(const AxsCmdPosition& c) { return c.m_limits.get(); }
  static const AxsCmdVelDataT& params(const AxsCmdVelocity& c) { return c.m_params.get(); }
  static const AxsCmdTorqueDataT& params(const AxsCmdTorque& c) { return c.m_params.get(); }
  static double distance(const AxsCmdPosition& c) { return c.m_distance.get(); }
  static const CmdAxisPositionT& absTarget(const AxsCmdPosition& c) { return c.m_absTarget.get(); }
  static IObj* master(const AxsCmdAddToGantry& c) {
    IObjAxs* m = c.m_masterObj.load();
    return m != nullptr ? m->toIObj() : nullptr;
  }
  static double offset(const AxsCmdGantrySlave& c) { return c.m_offset; }
  static opmode::OpModeSwitchHelper::Context& opModeContext(AxsCmdAddToGantry& c) { return c.m_opModeContext; }
  static const opmode::OpModeSwitchHelper::Context& opModeContext(const AxsCmdPower& c) { return c.m_opModeContext; }
  static const opmode::OpModeSwitchHelper::Context& opModeContext(const AxsCmdStopAbortBase& c) {
    return c.m_opModeContext;
  }
};

}  // namespace motion::core::cmd::axs
