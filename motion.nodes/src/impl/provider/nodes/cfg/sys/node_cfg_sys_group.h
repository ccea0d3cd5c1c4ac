#pragma once
// The set group nodes (PCS groups, tool data groups): a group is a named,
// ordered list of set names; one node serves every group of its kind. A
// kind comes as traits: its table, store operations and texts.

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"

namespace motion::core::provider_new {

template <typename Traits>
class NodeCfgSysGroup : public NodeCfgFb<cfg::ISysCfg> {
 public:
  using Table = typename Traits::Table;
  using Part = typename Traits::Part;

  explicit NodeCfgSysGroup(IProviderMgr* providerMgr) : NodeCfgFb<cfg::ISysCfg>(providerMgr) {
    m_metaDataInfo = variableInfo(info());
    m_metaDataInfo.nodeClass = 5;
    m_metaDataInfo.flags = 11;
  }

  static flatbuffers::Offset<Table> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                           const std::string& name,
                                                           const std::vector<std::string>& sets) {
    const auto nameOffset = builder.CreateString(name);
    const auto members = sys_cfg::stringVector(builder, sets);
    typename Traits::Builder table(builder);
    table.add_sets(members);
    table.add_name(nameOffset);
    return table.Finish();
  }

  static DlResult extractFlatbufferData(const Table* table, std::string& name, std::vector<std::string>& sets,
                                        const ResponseCallback& callback) {
    if (table->name() == nullptr || table->sets() == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_VALUE, Traits::REQUIRED);
      return comm::datalayer::DL_FAILED;
    }
    name = table->name()->str();
    for (const auto* member : *table->sets()) sets.emplace_back(member->str());
    return comm::datalayer::DL_OK;
  }

  void onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) override {
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_TYPE_MISMATCH, "Wrong type of data");
      return;
    }
    std::string name;
    std::vector<std::string> sets;
    if (static_cast<int32_t>(extractFlatbufferData(table, name, sets, callback)) < 0) return;
    if (!ProviderHelper::checkName(name)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid group name: '%s'.", name.c_str());
      return;
    }
    if (!Traits::add(*Traits::part(*config), name, sets)) {
      sys_cfg::answer(callback, comm::datalayer::DL_ALREADY_EXISTS, "Group '%s' already exists or is not unique.",
                      name.c_str());
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    const std::string name = sys_cfg::lastSegment(address);
    if (!Traits::remove(*Traits::part(*config), name)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, Traits::NO_SUCH_GROUP, name.c_str());
      return;
    }
    callback(comm::datalayer::DL_OK, nullptr);
  }

  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
    if (config == nullptr) return;
    Variant names;
    names.setValue(Traits::names(*Traits::part(*config)));
    callback(comm::datalayer::DL_OK, &names);
  }

  DlResult readCfg(const std::string& address, Variant& out, const Variant*, cfg::ISysCfg* config,
                   const ResponseCallback& callback) override {
    const std::string name = sys_cfg::lastSegment(address);
    std::vector<std::string> sets;
    if (!Traits::get(*Traits::part(*config), name, sets)) {
      sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, Traits::NOT_FOUND);
      return comm::datalayer::DL_FAILED;
    }
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.Finish(generateFlatbufferData(builder, name, sets));
    setFlatbuffersValue(out, builder);
    return comm::datalayer::DL_OK;
  }

  DlResult writeCfg(const std::string&, const Variant* data, cfg::ISysCfg* config,
                    const ResponseCallback& callback) override {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      sys_cfg::answer(callback, comm::datalayer::DL_TYPE_MISMATCH, Traits::USELESS);
      return comm::datalayer::DL_FAILED;
    }
    std::string name;
    std::vector<std::string> sets;
    if (static_cast<int32_t>(extractFlatbufferData(table, name, sets, callback)) < 0) return comm::datalayer::DL_FAILED;
    if (!Traits::set(*Traits::part(*config), name, sets)) return comm::datalayer::DL_INVALID_CONFIGURATION;
    return comm::datalayer::DL_OK;
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    static const sys_cfg::CollectionMeta meta{Traits::COLLECTION, Traits::PREFIX, "groups"};
    const bool collection = address == Traits::COLLECTION;
    m_metaDataInfo.nodeClass = collection ? 4 : 5;
    m_metaDataInfo.flags = collection ? 4 : 11;
    const std::string name = sys_cfg::elementName(address, meta);
    std::string source = address;
    if (!name.empty() && name != "*") {
      cfg::ISysCfg* config = sys_cfg::systemCfg(*this, callback);
      if (config == nullptr) return;
      std::vector<std::string> sets;
      if (!Traits::get(*Traits::part(*config), name, sets)) {
        sys_cfg::answer(callback, comm::datalayer::DL_INVALID_ADDRESS, "Invalid address: '%s'", address.c_str());
        return;
      }
      source = sys_cfg::typeSource(address, name, meta);
    }
    std::string type;
    if (!createTypeString(source, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }

 private:
  static MetaDataInfo info() {
    MetaDataInfo i;
    i.description = Traits::DESCRIPTION;
    i.bfbsPath = Traits::BFBS;
    return i;
  }
};

}  // namespace motion::core::provider_new
