#include "impl/cmd/axs/axs_cmd_built.h"

#include <new>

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
obj_manager::IObjectManager* objects() { return motion::commands::ExtDepMgr::getInstance().getObjectManager(); }
}  // namespace

IAxsCmd* buildAxsCmd(AxsCmdType type, bool buffered) {
  switch (type) {
    case AxsCmdType::AXS_CMD_POS_ABS:
    case AxsCmdType::AXS_CMD_POS_ADD:
    case AxsCmdType::AXS_CMD_POS_REL:
      return new (std::nothrow) AxsCmdPosition(type, buffered);
    case AxsCmdType::AXS_CMD_POWER:
      return new (std::nothrow) AxsCmdPower(buffered);
    case AxsCmdType::AXS_CMD_STOP:
      return new (std::nothrow) AxsCmdStop();
    case AxsCmdType::AXS_CMD_ABORT:
      return new (std::nothrow) AxsCmdAbort();
    case AxsCmdType::AXS_CMD_JOG_ABS:
    case AxsCmdType::AXS_CMD_JOG_REL:
      return new (std::nothrow) AxsCmdJog(type);
    case AxsCmdType::AXS_CMD_VELOCITY:
      return new (std::nothrow) AxsCmdVelocity(buffered);
    case AxsCmdType::AXS_CMD_TORQUE:
      return new (std::nothrow) AxsCmdTorque();
    case AxsCmdType::AXS_CMD_SLAVE:
      return new (std::nothrow) AxsCmdSlave();
    case AxsCmdType::AXS_CMD_GANTRY_SLAVE:
      return new (std::nothrow) AxsCmdGantrySlave();
    case AxsCmdType::AXS_CMD_ADD_TO_KIN:
      return new (std::nothrow) AxsCmdAddToKin(buffered, objects());
    case AxsCmdType::AXS_CMD_REMOVE_FROM_KIN:
      return new (std::nothrow) AxsCmdRemoveFromKin(objects());
    case AxsCmdType::AXS_CMD_ADD_TO_GANTRY:
      return new (std::nothrow) AxsCmdAddToGantry(buffered, objects());
    case AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY:
      return new (std::nothrow) AxsCmdRemoveFromGantry(objects());
    case AxsCmdType::AXS_CMD_PROBE:
      return new (std::nothrow) AxsCmdProbe(objects());
    case AxsCmdType::AXS_CMD_PROBE_ABORT:
      return new (std::nothrow) AxsCmdProbeAbort(objects());
    case AxsCmdType::AXS_CMD_RESET:
      return new (std::nothrow) AxsCmdReset();
    case AxsCmdType::AXS_CMD_DUMMY:
      return new (std::nothrow) AxsCmdDummy();
    case AxsCmdType::AXS_CMD_E_STOP:
      return new (std::nothrow) AxsCmdEmergencyStop();
    case AxsCmdType::AXS_CMD_INTERRUPT:
      return new (std::nothrow) AxsCmdInterrupt();
    case AxsCmdType::AXS_CMD_CONTINUE:
      return new (std::nothrow) AxsCmdContinue();
    default:
      // This library has no class of the other types.
      return nullptr;
  }
}

}  // namespace motion::core::cmd::axs
