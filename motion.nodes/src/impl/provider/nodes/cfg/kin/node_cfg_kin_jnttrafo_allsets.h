#pragma once
// motion/kin/*/cfg/coord-systems/mcs: every joint-transformation set of a
// kinematics with the two switches of the automatic choices (items 4 and 5
// of the kinematics' flat items). Also the sets part of the whole
// kinematics configuration, through buildFB and extractFB.

#include "kinCfgJntTrafoAllSets_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_set.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoAllSets : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoAllSets;

  explicit NodeCfgKinJntTrafoAllSets(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoAllSets() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // A non-zero result has been answered.
  DlResult buildFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, cfg::IMcs* mcs,
                   const Table* request, const ResponseCallback& callback, flatbuffers::Offset<Table>& out);
  // Replaces the sets by those of the table, set by set; a refused step puts
  // the previous sets back. A non-zero result has been answered.
  DlResult extractFB(const std::string& address, const Table* table, cfg::IMcs* mcs,
                     const ResponseCallback& callback);

 private:
  NodeCfgKinJntTrafoSet m_setNode;
};

}  // namespace motion::core::provider_new
