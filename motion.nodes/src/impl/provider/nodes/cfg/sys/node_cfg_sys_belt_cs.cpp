/*
 * Converts all belt coordinate-system sets to and from one table and answers metadata for their
 * folder. The work on the sets is done by the collection templates, which reach the store through
 * TrafoOps and convert single sets through NodeCfgSysBeltCsSet.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_belt_cs.h"

#include "provider/nodes/cfg/sys/node_cfg_sys_belt_cs_set.h"

namespace motion::core::provider_new {

namespace fbt = motion::core::fbtypes;

namespace {

// Gives the store the method names that buildSets and replaceCollection call. It does not own
// part. Group methods can be left out because the group branches are discarded at compile time
// when the group node is void.
struct TrafoOps {
  cfg::IAffCrdTrafoSets* part;
  std::vector<std::string> names() const { return part->getTrafoSetNames(); }
  bool get(const std::string& n, cfg::AffCrdTrafoSet& s) const { return part->getTrafoSet(n, s); }
  void removeAll() const { part->remAllTrafoData(); }
  bool add(const std::string& n, const cfg::AffCrdTrafoSet& s) const { return part->addTrafoSet(n, s); }
};

}  // namespace

NodeCfgSysBeltCs::NodeCfgSysBeltCs(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  sys_cfg::setFolderInfo(m_metaDataInfo, "complete configuration of belt sets", "sysCfgBeltCsAll.bfbs");
}

void NodeCfgSysBeltCs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  sys_cfg::answerFolderMetadata(*this, m_metaDataInfo, address, callback);
}

// The builder is not finished here, so the caller can place the returned offset inside a larger
// table of the same builder.
flatbuffers::Offset<fbt::SysCfgBeltCsAll> NodeCfgSysBeltCs::buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                              cfg::ISysCfg* config) {
  TrafoOps ops{config->getBeltCsInterface()};
  const auto sets = sys_cfg::buildSets<NodeCfgSysBeltCsSet>(builder, ops);
  return fbt::CreateSysCfgBeltCsAll(builder, sets);
}

NodeCfgSysBeltCs::DlResult NodeCfgSysBeltCs::extractFB(const fbt::SysCfgBeltCsAll* value, cfg::ISysCfg* config,
                                                 const ResponseCallback& callback) {
  TrafoOps ops{config->getBeltCsInterface()};
  static const sys_cfg::CollectionTexts texts{"BeltCs set name missing.", "BeltCs set '%s' already exists.", ""};
  using NoGroups = flatbuffers::Vector<flatbuffers::Offset<fbt::SysCfgBeltCsSet>>;
  // The null pointer needs its type, since GroupVector cannot be deduced from a bare nullptr.
  return sys_cfg::replaceCollection<NodeCfgSysBeltCsSet, void>(value->sets(), static_cast<const NoGroups*>(nullptr),
                                                             ops, texts, callback);
}

}  // namespace motion::core::provider_new
