/*
 * Declares the node that joins the groups of a set by delegating each one to a single-group node.
 * Reading and writing are split into handlers for the address and the answer, and two methods that
 * work on data already fetched.
 */
#pragma once
// motion/kin/*/cfg/coord-systems/mcs/*/param/groups: every parameter group
// of a set as one table; the general group comes last.

#include "kinCfgJntTrafoAllParamGrps_generated.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_paramgrp.h"

namespace motion::core::provider_new {

class NodeCfgKinJntTrafoAllParamGrps : public NodeCfgKinJntTrafoBase {
 public:
  using Table = motion::core::fbtypes::KinCfgJntTrafoAllParamGrps;
  using Group = motion::core::fbtypes::KinCfgJntTrafoParamGroup;
  using Groups = flatbuffers::Vector<flatbuffers::Offset<Group>>;

  explicit NodeCfgKinJntTrafoAllParamGrps(IProviderMgr* providerMgr);
  ~NodeCfgKinJntTrafoAllParamGrps() override = default;

  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // groupNames, descriptions and set must belong to the same transformation set. request may be
  // null; false means that out was not filled.
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                const std::vector<std::string>& groupNames, const Descriptions& descriptions, const cfg::MCSSet& set,
                flatbuffers::Offset<Groups>& out, const Groups* request, const ResponseCallback& callback);
  // groups may be null. A result other than DL_OK tells the caller not to report success.
  DlResult writeFBToCfg(const std::string& address, cfg::IMcs* mcs, const std::string& setName,
                        const Descriptions& descriptions, const ResponseCallback& callback, const Groups* groups);

 private:
  NodeCfgKinJntTrafoParamGrp m_paramGrpNode;
};

}  // namespace motion::core::provider_new
