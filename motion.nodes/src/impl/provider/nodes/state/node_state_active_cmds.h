#pragma once
// The commands an axis or kinematics executes or prepares, for diagnosis:
// motion/{axs,kin}/*/state/diag/exec-cmds and .../prep-cmds.

#include <flatbuffers/flatbuffers.h>

#include "motion/core/provider_new/nodes/state/node_state_base.h"

namespace motion::core {
class Obj;
namespace cmd {
class ICmd;
}
}  // namespace motion::core

namespace motion::core::provider_new {

class NodeStateActiveCmdInfo : public NodeStateFb<const Obj> {
 public:
  NodeStateActiveCmdInfo(IProviderMgr* mgr, bool prepCmds);

  // Fixed texts of this node, never asked of the command.
  static const char* getCmdTypeName(const cmd::ICmd* command);
  static const char* cmdStateName(std::uint32_t state);

  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const Obj* source,
                    const ResponseCallback& callback) override;

 private:
  bool m_prepCmds;
};

}  // namespace motion::core::provider_new
