/*
 * Declares the node that joins the three part nodes, with createFB and writeFBToCfg public so that
 * the set node can embed the same block in its larger table.
 */
#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*/param: a set's axis assignment,
// parameter groups and axis offsets as one table, composed by the three
// member nodes.

#include "kinCfgJntTrafoAllParam_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_allparamgrps.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_assign.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_offset.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoParam : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoAllParam;

  explicit NodeCfgKinJntTrafoParam(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoParam() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // The caller loads groupNames, descriptions and set for the same set name beforehand. The value
  // of out counts only when true is returned.
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                const std::vector<std::string>& groupNames, const Descriptions& descriptions, const cfg::MCSSet& set,
                flatbuffers::Offset<Table>& out, const Table* request, const ResponseCallback& callback);
  // table must not be null, since its fields are read without a check; onWrite and the set node
  // both test it first.
  DlResult writeFBToCfg(const std::string& address, cfg::IMcs* mcs, const std::string& setName,
                        const Descriptions& descriptions, const ResponseCallback& callback, const Table* table);

 private:
  // Held by value, so the part nodes live exactly as long as this one.
  NodeCfgKinJntTrafoAllParamGrps m_allParamGrpsNode;
  NodeCfgKinJntTrafoAxsAssign m_axsAssignNode;
  NodeCfgKinJntTrafoAxsOffset m_axsOffsetNode;
};

}  // namespace motion::core::provider_new
