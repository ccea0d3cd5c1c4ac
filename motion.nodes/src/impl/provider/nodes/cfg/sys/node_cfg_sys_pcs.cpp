#include "provider/nodes/cfg/sys/node_cfg_sys_pcs.h"

#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_group.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_pcs_set.h"

namespace motion::core::provider_new {

namespace fbt = motion::core::fbtypes;

namespace {

struct PcsOps {
  cfg::IPcs* part;
  std::vector<std::string> names() const { return part->getPCSSetNames(); }
  bool get(const std::string& n, cfg::PCSSet& s) const { return part->getPCSSet(n, s); }
  void removeAll() const { part->remAllPCSData(); }
  bool add(const std::string& n, const cfg::PCSSet& s) const { return part->addPCSSet(n, s); }
  std::vector<std::string> groupNames() const { return part->getPCSGroupNames(); }
  bool getGroup(const std::string& n, std::vector<std::string>& m) const { return part->getPCSGroup(n, m); }
  bool addGroup(const std::string& n, const std::vector<std::string>& m) const { return part->addPCSGroup(n, m); }
};

}  // namespace

NodeCfgSysPcs::NodeCfgSysPcs(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  sys_cfg::setFolderInfo(m_metaDataInfo, "complete configuration of kinematics product coordinate system (PCS) sets and group",
                           "sysCfgPcsAll.bfbs");
}

void NodeCfgSysPcs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  sys_cfg::answerFolderMetadata(*this, m_metaDataInfo, address, callback);
}

flatbuffers::Offset<fbt::SysCfgPcsAll> NodeCfgSysPcs::buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                              cfg::ISysCfg* config) {
  PcsOps ops{config->getPcsInterface()};
  const auto sets = sys_cfg::buildSets<NodeCfgSysPcsSet>(builder, ops);
  const auto groups = sys_cfg::buildGroups<NodeCfgSysPcsGroup>(builder, ops);
  return fbt::CreateSysCfgPcsAll(builder, sets, groups);
}

NodeCfgSysPcs::DlResult NodeCfgSysPcs::extractFB(const fbt::SysCfgPcsAll* value, cfg::ISysCfg* config,
                                                 const ResponseCallback& callback) {
  PcsOps ops{config->getPcsInterface()};
  static const sys_cfg::CollectionTexts texts{"Pcs set name missing.", "Pcs set '%s' already exists as group.",
                                              "Pcs group '%s' already exists as set."};
  return sys_cfg::replaceCollection<NodeCfgSysPcsSet, NodeCfgSysPcsGroup>(value->sets(), value->groups(), ops, texts,
                                                                          callback);
}

}  // namespace motion::core::provider_new
