/*
 * Describes the tool data folder and converts its sets and groups together to and from one
 * FlatBuffers table. ToolOps wraps the configuration's tool data interface so that the shared
 * collection templates can work on it, while the set and group node classes supply the conversion
 * of single elements. buildFB and extractFB are static and take the configuration as an argument,
 * so they need no node object.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data.h"

#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_group.h"
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_set.h"

namespace motion::core::provider_new {

namespace fbt = motion::core::fbtypes;

namespace {

// Gives the tool data calls the neutral names that the sys_cfg templates use. The pointer is
// borrowed and used without a check, so it must be non-null and outlive the wrapper. The const
// methods can still change the configuration, since const covers just the pointer.
struct ToolOps {
  cfg::IToolData* part;
  std::vector<std::string> names() const { return part->getToolDataSetNames(); }
  bool get(const std::string& n, cfg::ToolDataSet& s) const { return part->getToolDataSet(n, s); }
  void removeAll() const { part->removeAllToolData(); }
  bool add(const std::string& n, const cfg::ToolDataSet& s) const { return part->addToolDataSet(n, s); }
  std::vector<std::string> groupNames() const { return part->getToolDataGroupNames(); }
  bool getGroup(const std::string& n, std::vector<std::string>& m) const { return part->getToolDataGroup(n, m); }
  bool addGroup(const std::string& n, const std::vector<std::string>& m) const {
    return part->addToolDataGroup(n, m);
  }
};

}  // namespace

NodeCfgSysToolData::NodeCfgSysToolData(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  m_metaDataInfo.description = "complete configuration of kinematics product tool data sets and group";
  m_metaDataInfo.descriptionUrl.clear();
  m_metaDataInfo.bfbsPath = "sysCfgToolDataAll.bfbs";
  m_metaDataInfo.nodeClass = 7;
  m_metaDataInfo.flags = 0;
}

void NodeCfgSysToolData::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

// Both vectors must be complete before the outer table is created, as FlatBuffers does not allow
// nesting. The buffer is not finished here: the offset is valid only inside this builder, and the
// caller may embed it in a larger table.
flatbuffers::Offset<fbt::SysCfgToolDataAll> NodeCfgSysToolData::buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                                        cfg::ISysCfg* config) {
  ToolOps ops{config->getToolDataInterface()};
  const auto sets = sys_cfg::buildSets<NodeCfgSysToolDataSet>(builder, ops);
  const auto groups = sys_cfg::buildGroups<NodeCfgSysToolDataGroup>(builder, ops);
  return fbt::CreateSysCfgToolDataAll(builder, sets, groups);
}

NodeCfgSysToolData::DlResult NodeCfgSysToolData::extractFB(const fbt::SysCfgToolDataAll* value,
                                                           cfg::ISysCfg* config, const ResponseCallback& callback) {
  ToolOps ops{config->getToolDataInterface()};
  // The last two texts need one name each for their %s; sets and groups must not share a name.
  static const sys_cfg::CollectionTexts texts{"Tool data set name missing.",
                                              "Tool data set '%s' already exists as group.",
                                              "Tool data group '%s' already exists as set."};
  return sys_cfg::replaceCollection<NodeCfgSysToolDataSet, NodeCfgSysToolDataGroup>(value->sets(), value->groups(),
                                                                                    ops, texts, callback);
}

}  // namespace motion::core::provider_new
