/*
 * Maps named lists of set names between flatbuffer tables and the group store of the
 * configuration. create and write verify the table, unpack it with extract and pass name and list
 * to the store, while read fetches both and packs them with generate. The functions are static and
 * keep no mutable state. A DL_FAILED result means that the callback has been answered already.
 */
#pragma once
// The set group nodes (PCS groups, tool data groups): a group is a named,
// ordered list of set names; one node serves every group of its kind. What
// the two node classes share, with a kind's table, store operations and
// texts as traits.

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"

namespace motion::core::provider_new {

namespace sys_cfg {

// What the two group node classes share; a kind comes as traits.
template <typename Traits>
struct [[gnu::visibility("hidden")]] GroupNode {
  using Table = typename Traits::Table;

  static MetaDataInfo info() {
    MetaDataInfo i;
    i.description = Traits::DESCRIPTION;
    i.bfbsPath = Traits::BFBS;
    // variableInfo takes the description and path set above, and the class and flags follow it so
    // that they stand whatever it fills in.
    i = variableInfo(i);
    i.nodeClass = 5;
    i.flags = 11;
    return i;
  }

  static flatbuffers::Offset<Table> generate(flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                                             const std::vector<std::string>& sets) {
    // The string and the vector must be complete before the table builder opens, because
    // FlatBuffers does not allow nested construction.
    const auto nameOffset = builder.CreateString(name);
    const auto members = stringVector(builder, sets);
    typename Traits::Builder table(builder);
    table.add_sets(members);
    table.add_name(nameOffset);
    return table.Finish();
  }

  static DlResult extract(const Table* table, std::string& name, std::vector<std::string>& sets,
                          const ResponseCallback& callback) {
    // Both fields must be present, but an empty list passes: a group without members is left for
    // the store to judge.
    if (table->name() == nullptr || table->sets() == nullptr) {
      answer(callback, dl::DL_INVALID_VALUE, Traits::REQUIRED);
      return dl::DL_FAILED;
    }
    name = table->name()->str();
    // Appends in table order and keeps duplicates, so the caller must pass an empty vector.
    // Members "b", "a", "b" arrive as exactly these three.
    for (const auto* member : *table->sets()) sets.emplace_back(member->str());
    return dl::DL_OK;
  }

  static void create(NodeBase& node, const Variant* data, const ResponseCallback& callback) {
    cfg::ISysCfg* config = systemCfg(node, callback);
    if (config == nullptr) return;
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      answer(callback, dl::DL_TYPE_MISMATCH, "Wrong type of data");
      return;
    }
    std::string name;
    std::vector<std::string> sets;
    // The one failure of extract has been answered inside it, so a plain return is enough.
    if (static_cast<int32_t>(extract(table, name, sets, callback)) < 0) return;
    if (!ProviderHelper::checkName(name)) {
      answer(callback, dl::DL_INVALID_ADDRESS, "Invalid group name: '%s'.", name.c_str());
      return;
    }
    // Whether the members name existing sets is not checked here; the store's single false covers
    // each reason for refusing the group.
    if (!Traits::add(*Traits::part(*config), name, sets)) {
      answer(callback, dl::DL_ALREADY_EXISTS, "Group '%s' already exists or is not unique.", name.c_str());
      return;
    }
    callback(dl::DL_OK, nullptr);
  }

  static void remove(NodeBase& node, const std::string& address, const ResponseCallback& callback) {
    cfg::ISysCfg* config = systemCfg(node, callback);
    if (config == nullptr) return;
    const std::string name = lastSegment(address);
    // The store reports a missing group by returning false, so no separate lookup comes first.
    if (!Traits::remove(*Traits::part(*config), name)) {
      answer(callback, dl::DL_INVALID_ADDRESS, Traits::NO_SUCH_GROUP, name.c_str());
      return;
    }
    callback(dl::DL_OK, nullptr);
  }

  static void browse(NodeBase& node, const ResponseCallback& callback) {
    cfg::ISysCfg* config = systemCfg(node, callback);
    if (config == nullptr) return;
    Variant names;
    names.setValue(Traits::names(*Traits::part(*config)));
    callback(dl::DL_OK, &names);
  }

  static DlResult read(const std::string& address, Variant& out, cfg::ISysCfg* config,
                       const ResponseCallback& callback) {
    const std::string name = lastSegment(address);
    std::vector<std::string> sets;
    if (!Traits::get(*Traits::part(*config), name, sets)) {
      answer(callback, dl::DL_INVALID_ADDRESS, Traits::NOT_FOUND);
      return dl::DL_FAILED;
    }
    // The size is only the initial capacity; the builder grows when a long list needs more.
    flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
    builder.Finish(generate(builder, name, sets));
    setFlatbuffersValue(out, builder);
    return dl::DL_OK;
  }

  static DlResult write(const Variant* data, cfg::ISysCfg* config, const ResponseCallback& callback) {
    const Table* table = verifiedCfgTable<Table>(data);
    if (table == nullptr) {
      answer(callback, dl::DL_TYPE_MISMATCH, Traits::USELESS);
      return dl::DL_FAILED;
    }
    std::string name;
    std::vector<std::string> sets;
    // Returned as DL_FAILED because extract has answered. The refusal by the store on the next
    // line is unanswered, so it carries its own code for the caller.
    if (static_cast<int32_t>(extract(table, name, sets, callback)) < 0) return dl::DL_FAILED;
    // The group is found by the name in the table, and its whole list is replaced.
    if (!Traits::set(*Traits::part(*config), name, sets)) return dl::DL_INVALID_CONFIGURATION;
    return dl::DL_OK;
  }

  static void metadata(NodeBase& node, MetaDataInfo& info, const std::string& address,
                       const ResponseCallback& callback) {
    static const CollectionMeta meta{Traits::COLLECTION, Traits::PREFIX, "groups"};
    const bool collection = address == Traits::COLLECTION;
    info.nodeClass = collection ? 4 : 5;
    info.flags = collection ? 4 : 11;
    const std::string name = elementName(address, meta);
    std::string source = address;
    // Only a concrete name is looked up. The collection or a wildcard keeps its own address as the
    // type source.
    if (!name.empty() && name != "*") {
      cfg::ISysCfg* config = systemCfg(node, callback);
      if (config == nullptr) return;
      std::vector<std::string> sets;
      // The list is fetched just to prove that the group exists and is then discarded.
      if (!Traits::get(*Traits::part(*config), name, sets)) {
        answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: '%s'", address.c_str());
        return;
      }
      source = typeSource(address, name, meta);
    }
    std::string type;
    // The callback is passed in, so a failure returns without another answer.
    if (!node.createTypeString(source, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, type, info, callback, "", true);
  }
};

}  // namespace sys_cfg

}  // namespace motion::core::provider_new
