#include "impl/cmd/axs/axs_cmd_built.h"

#include <new>

#include "motion/core/cmd/axs/axs_cmd_position.h"

namespace motion::core::cmd::axs {

IAxsCmd* buildAxsCmd(AxsCmdType type, bool buffered) {
  switch (type) {
    case AxsCmdType::AXS_CMD_POS_ABS:
    case AxsCmdType::AXS_CMD_POS_ADD:
    case AxsCmdType::AXS_CMD_POS_REL:
      return new (std::nothrow) AxsCmdPosition(type, buffered);
    default:
      // Power, stop, abort and the other axis commands come with their issues.
      return nullptr;
  }
}

}  // namespace motion::core::cmd::axs
