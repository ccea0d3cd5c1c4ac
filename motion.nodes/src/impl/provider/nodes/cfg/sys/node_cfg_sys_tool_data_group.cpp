/*
 * Binds the generic group node to tool data: every operation is passed to GroupNode, instantiated
 * with ToolDataGroupTraits, which holds the paths, texts and configuration calls. Behaviour shared
 * with other kinds of groups belongs in that template, and what is special to tool data belongs in
 * the traits.
 */
#include "provider/nodes/cfg/sys/node_cfg_sys_tool_data_group.h"

namespace motion::core::provider_new {

using Group = sys_cfg::GroupNode<ToolDataGroupTraits>;

NodeCfgSysToolDataGroup::NodeCfgSysToolDataGroup(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr) {
  m_metaDataInfo = Group::info();
}

// Static, so that the table of the whole tool data folder can build its groups through this class
// without a node.
flatbuffers::Offset<NodeCfgSysToolDataGroup::Table> NodeCfgSysToolDataGroup::generateFlatbufferData(
    flatbuffers::FlatBufferBuilder& builder, const std::string& name, const std::vector<std::string>& sets) {
  return Group::generate(builder, name, sets);
}

// Fills name and sets from the table; the result tells whether they may be used.
NodeBase::DlResult NodeCfgSysToolDataGroup::extractFlatbufferData(const Table* table, std::string& name,
                                                                  std::vector<std::string>& sets,
                                                                  const ResponseCallback& callback) {
  return Group::extract(table, name, sets, callback);
}

void NodeCfgSysToolDataGroup::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  Group::create(*this, data, callback);
}

void NodeCfgSysToolDataGroup::onRemove(const std::string& address, const ResponseCallback& callback) {
  Group::remove(*this, address, callback);
}

void NodeCfgSysToolDataGroup::onBrowse(const std::string&, const ResponseCallback& callback) {
  Group::browse(*this, callback);
}

void NodeCfgSysToolDataGroup::onMetadata(const std::string& address, const ResponseCallback& callback) {
  Group::metadata(*this, m_metaDataInfo, address, callback);
}

NodeBase::DlResult NodeCfgSysToolDataGroup::readCfg(const std::string& address, Variant& out, const Variant*,
                                                    cfg::ISysCfg* config, const ResponseCallback& callback) {
  return Group::read(address, out, config, callback);
}

// The address is not passed on, so the group to write is named by the data itself.
NodeBase::DlResult NodeCfgSysToolDataGroup::writeCfg(const std::string&, const Variant* data, cfg::ISysCfg* config,
                                                     const ResponseCallback& callback) {
  return Group::write(data, config, callback);
}

}  // namespace motion::core::provider_new
