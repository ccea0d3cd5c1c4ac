#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*/param/axis-assignment: the ACS index
// of the kinematics axis that plays each required axis of the set's
// transformation.

#include "kinCfgJntTrafoAxisAssignment_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_base.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoAxsAssign : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoAxisAssignment;

  explicit NodeCfgKinJntTrafoAxsAssign(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoAxsAssign() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const cfg::MCSSet& set, flatbuffers::Offset<Table>& out);
  DlResult writeFBToCfg(cfg::IMcs* mcs, const std::string& setName, const ResponseCallback& callback,
                        const Table* table);
};

// The metadata answer of the nodes below a set: the type address of the
// node's schema with set, group and parameter made patterns.
[[gnu::visibility("hidden")]] void answerJntTrafoMetadata(NodeCfgKinJntTrafoBase& node, const MetaDataInfo& info, const std::string& address,
                            const NodeBase::ResponseCallback& callback);

}  // namespace motion::core::provider_new
