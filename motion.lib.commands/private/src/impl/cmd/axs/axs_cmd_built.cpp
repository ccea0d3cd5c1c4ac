#include "impl/cmd/axs/axs_cmd_built.h"

#include <new>

#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"

namespace motion::core::cmd::axs {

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
    default:
      // The other axis commands come with their issues.
      return nullptr;
  }
}

}  // namespace motion::core::cmd::axs
