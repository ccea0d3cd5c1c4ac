/*
 * Turns an axis command type into a newly built command object, handed back through the IAxsCmd
 * interface. One switch picks the class and forwards just the arguments that class takes. The
 * coupling and probe commands also receive the object manager, which is taken from ExtDepMgr at
 * the moment of building. Callers have to cope with null, since types without a case end in the
 * default branch.
 */
#include "impl/cmd/axs/axs_cmd_built.h"

#include <new>

#include "impl/cmd/new_or_null.h"
#include "motion/commands/ext_dep_mgr.h"

#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_cmd_reset.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/cmd/axs/axs_cmd_small.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"

namespace motion::core::cmd::axs {

namespace {
// Asked for anew on each build and not cached here, so a command gets the manager that ExtDepMgr
// returns at that time.
obj_manager::IObjectManager* objects() { return motion::commands::ExtDepMgr::getInstance().getObjectManager(); }
}  // namespace

// The buffered flag is dropped without notice for classes that do not take it: AXS_CMD_STOP with
// true builds the same object as with false.
IAxsCmd* buildAxsCmd(AxsCmdType type, bool buffered) {
  switch (type) {
    // These types share one class, so the type itself goes to the constructor. Jog does the same,
    // while a class with a single type needs no such argument.
    case AxsCmdType::AXS_CMD_POS_ABS:
    case AxsCmdType::AXS_CMD_POS_ADD:
    case AxsCmdType::AXS_CMD_POS_REL:
      return newOrNull<AxsCmdPosition>(type, buffered);
    case AxsCmdType::AXS_CMD_POWER:
      return newOrNull<AxsCmdPower>(buffered);
    case AxsCmdType::AXS_CMD_STOP:
      return newOrNull<AxsCmdStop>();
    case AxsCmdType::AXS_CMD_ABORT:
      return newOrNull<AxsCmdAbort>();
    case AxsCmdType::AXS_CMD_JOG_ABS:
    case AxsCmdType::AXS_CMD_JOG_REL:
      return newOrNull<AxsCmdJog>(type);
    case AxsCmdType::AXS_CMD_VELOCITY:
      return newOrNull<AxsCmdVelocity>(buffered);
    case AxsCmdType::AXS_CMD_TORQUE:
      return newOrNull<AxsCmdTorque>();
    case AxsCmdType::AXS_CMD_SLAVE:
      return newOrNull<AxsCmdSlave>();
    case AxsCmdType::AXS_CMD_GANTRY_SLAVE:
      return newOrNull<AxsCmdGantrySlave>();
    case AxsCmdType::AXS_CMD_ADD_TO_KIN:
      return newOrNull<AxsCmdAddToKin>(buffered, objects());
    case AxsCmdType::AXS_CMD_REMOVE_FROM_KIN:
      // No buffered flag here: the constructor of the remove commands passes false to its base.
      return newOrNull<AxsCmdRemoveFromKin>(objects());
    case AxsCmdType::AXS_CMD_ADD_TO_GANTRY:
      return newOrNull<AxsCmdAddToGantry>(buffered, objects());
    case AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY:
      return newOrNull<AxsCmdRemoveFromGantry>(objects());
    case AxsCmdType::AXS_CMD_PROBE:
      return newOrNull<AxsCmdProbe>(objects());
    case AxsCmdType::AXS_CMD_PROBE_ABORT:
      return newOrNull<AxsCmdProbeAbort>(objects());
    case AxsCmdType::AXS_CMD_RESET:
      return newOrNull<AxsCmdReset>();
    case AxsCmdType::AXS_CMD_DUMMY:
      return newOrNull<AxsCmdDummy>();
    case AxsCmdType::AXS_CMD_E_STOP:
      return newOrNull<AxsCmdEmergencyStop>();
    case AxsCmdType::AXS_CMD_INTERRUPT:
      return newOrNull<AxsCmdInterrupt>();
    case AxsCmdType::AXS_CMD_CONTINUE:
      return newOrNull<AxsCmdContinue>();
    default:
      // This library has no class of the other types.
      return nullptr;
  }
}

}  // namespace motion::core::cmd::axs
