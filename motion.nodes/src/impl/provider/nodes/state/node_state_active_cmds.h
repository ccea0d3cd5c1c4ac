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

// The job objects of the command an object executes and of its active
// additional commands: motion/{axs,kin}/*/state/values/act-cmd/functions.
class NodeStateActiveJobs : public NodeBase {
 public:
  explicit NodeStateActiveJobs(IProviderMgr* mgr);
  // By the owner's kind: axis or kinematics command type names, else
  // "Unknown".
  static const char* getCmdName(const IObj* object, const cmd::ICmd* command);
  static DlResult createFB(Variant& out, const Variant* input, const Obj* object, const ResponseCallback& callback);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// What the path geometry of a kinematics' active command moves:
// motion/kin/*/state/diag/pose-info-active.
class NodeStateKinPoseInfo : public NodeStateFb<const Obj> {
 public:
  explicit NodeStateKinPoseInfo(IProviderMgr* mgr);
  // The texts of the geometry's codes; a code without one gives the
  // column's "Unknown ..." text.
  static const char* axisInfoText(std::uint8_t code);
  static const char* posCapabilityText(std::uint8_t code);
  static const char* oriCapabilityText(std::uint8_t code);
  static const char* coordSystemText(std::uint8_t code);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, const Obj* source,
                    const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new
