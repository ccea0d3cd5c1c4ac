#pragma once
// The commands an axis or kinematics executes or prepares, for diagnosis:
// motion/{axs,kin}/*/state/diag/exec-cmds and .../prep-cmds.

#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/provider_new/nodes/state/node_state_base.h"

namespace motion::sdk::containers {
struct sdk_jobdata;
}  // namespace motion::sdk::containers

namespace motion::core {
class Obj;
template <typename BASETYPE, typename SEMANTIC>
class NamedType;
namespace cmd {
class ICmd;
}
namespace job {
class IGeometryRead;
}
namespace fbtypes {
struct debugCmdInfo;
struct actCmdJobObjects;
}  // namespace fbtypes
}  // namespace motion::core

namespace motion::core::provider_new {

// The name of a command state; empty for a value without one.
[[gnu::visibility("hidden")]] const char* debugCmdStateName(std::uint32_t state);

class NodeStateActiveCmdInfo : public NodeStateFb<IObj> {
 public:
  using CmdInfoList = flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::debugCmdInfo>>>;
  NodeStateActiveCmdInfo(IProviderMgr* mgr, bool prepCmds);

  // Fixed texts of this node, never asked of the command.
  static const char* getCmdTypeName(cmd::ICmd* command);
  flatbuffers::Offset<fbtypes::debugCmdInfo> singleCmdData(flatbuffers::FlatBufferBuilder& builder,
                                                           cmd::ICmd* command);
  CmdInfoList getMainExecCmdsFB(flatbuffers::FlatBufferBuilder& builder, IObj* object);
  CmdInfoList getMainPrepCmdsFB(flatbuffers::FlatBufferBuilder& builder, IObj* object);
  CmdInfoList getAddCmdsFB(flatbuffers::FlatBufferBuilder& builder, IObj* object);
  void buildFB(flatbuffers::FlatBufferBuilder& builder, IObj* object);

  DlResult createFB(const std::string& address, Variant& out, const Variant* input, IObj* source,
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
  static const char* getCmdName(IObj* object, cmd::ICmd* command);
  static flatbuffers::Offset<fbtypes::actCmdJobObjects> buildSingleFB(flatbuffers::FlatBufferBuilder& builder,
                                                                      const char* cmdName,
                                                                      const std::vector<std::string>& jobObjects);
  static DlResult createFB(Variant& out, const Variant* input, IObj* object, const ResponseCallback& callback);
  void onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// What the path geometry of a kinematics' active command moves:
// motion/kin/*/state/diag/pose-info-active.
class NodeStateKinPoseInfo : public NodeStateFb<IObjKin> {
 public:
  explicit NodeStateKinPoseInfo(IProviderMgr* mgr);
  // The geometry datum the active command or one of the four frames behind
  // it published; none without one. A frame looked at without command or
  // job data is answered.
  DlResult getGeoBaseReadPtr(const NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>*& datum,
                             IObjKin* kin, const ResponseCallback& callback);
  DlResult createFB(const std::string& address, Variant& out, const Variant* input, IObjKin* source,
                    const ResponseCallback& callback) override;
};

}  // namespace motion::core::provider_new
