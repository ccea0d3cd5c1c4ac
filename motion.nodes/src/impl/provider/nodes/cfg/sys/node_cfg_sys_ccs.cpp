/*
 * Converts all camera coordinate-system sets to and from one table and answers metadata for their
 * folder. Reading builds from the store's names, writing replaces the whole store, and both go
 * through TrafoOps and NodeCfgSysCcsSet.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_ccs.h"

#include "provider/nodes/cfg/sys/node_cfg_sys_ccs_set.h"

namespace motion::core::provider_new {

namespace fbt = motion::core::fbtypes;

namespace {

// The unnamed namespace keeps this adapter apart from the struct of the same name for the belt
// sets.
struct TrafoOps {
  cfg::IAffCrdTrafoSets* part;
  std::vector<std::string> names() const { return part->getTrafoSetNames(); }
  bool get(const std::string& n, cfg::AffCrdTrafoSet& s) const { return part->getTrafoSet(n, s); }
  void removeAll() const { part->remAllTrafoData(); }
  bool add(const std::string& n, const cfg::AffCrdTrafoSet& s) const { return part->addTrafoSet(n, s); }
};

}  // namespace

NodeCfgSysCcs::NodeCfgSysCcs(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  sys_cfg::setFolderInfo(m_metaDataInfo, "complete configuration of ccs sets", "sysCfgCcsAll.bfbs");
}

void NodeCfgSysCcs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  sys_cfg::answerFolderMetadata(*this, m_metaDataInfo, address, callback);
}

flatbuffers::Offset<fbt::SysCfgCcsAll> NodeCfgSysCcs::buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                              cfg::ISysCfg* config) {
  TrafoOps ops{config->getCcsInterface()};
  const auto sets = sys_cfg::buildSets<NodeCfgSysCcsSet>(builder, ops);
  return fbt::CreateSysCfgCcsAll(builder, sets);
}

// Success is only returned, not answered, so the caller has to send the final answer. Failures
// found by replaceCollection itself are answered through the callback.
NodeCfgSysCcs::DlResult NodeCfgSysCcs::extractFB(const fbt::SysCfgCcsAll* value, cfg::ISysCfg* config,
                                                 const ResponseCallback& callback) {
  TrafoOps ops{config->getCcsInterface()};
  static const sys_cfg::CollectionTexts texts{"Camera coordinate system(CCS) set name missing.", "Camera coordinate system(CCS) set '%s' already exists.", ""};
  using NoGroups = flatbuffers::Vector<flatbuffers::Offset<fbt::SysCfgCcsSet>>;
  // With A and B stored and a table naming C twice, the store's refusal of the second C brings A
  // and B back, answers DL_ALREADY_EXISTS with the name C and returns DL_FAILED.
  return sys_cfg::replaceCollection<NodeCfgSysCcsSet, void>(value->sets(), static_cast<const NoGroups*>(nullptr),
                                                             ops, texts, callback);
}

}  // namespace motion::core::provider_new
