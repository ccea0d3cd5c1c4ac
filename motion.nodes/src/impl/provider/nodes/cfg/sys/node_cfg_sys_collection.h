#pragma once
// Whole collections of named sets (and groups) as one table: the build
// from the store and the replacement of the store by a table. A
// replacement empties the store and refills it element by element; should
// an element be refused, the elements held before the write are put back.

#include <utility>

#include "provider/nodes/cfg/sys/node_cfg_sys_common.h"

namespace motion::core::provider_new {

namespace sys_cfg {

// A collection's folder: its metadata record and its metadata answer.
inline void setFolderInfo(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.bfbsPath = bfbs;
  info.nodeClass = 7;
  info.flags = 0;
}

inline void answerFolderMetadata(NodeBase& node, const MetaDataInfo& info, const std::string& address,
                                 const NodeBase::ResponseCallback& callback) {
  std::string type;
  if (!node.createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, info, callback, "", true);
}

}  // namespace sys_cfg

// The folder node of a collection: metadata only.
class NodeCfgSysCollection : public NodeCfgBase {
 public:
  NodeCfgSysCollection(IProviderMgr* providerMgr, const char* description, const char* bfbs)
      : NodeCfgBase(providerMgr) {
    sys_cfg::setFolderInfo(m_metaDataInfo, description, bfbs);
  }

  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    sys_cfg::answerFolderMetadata(*this, m_metaDataInfo, address, callback);
  }
};

namespace sys_cfg {

struct CollectionTexts {
  const char* setsMissing;   // the value has no sets
  const char* setRefused;    // DL_ALREADY_EXISTS with the set's name
  const char* groupRefused;  // DL_ALREADY_EXISTS with the group's name
};

// Ops: names, get, removeAll, add and, with groups, groupNames, getGroup,
// addGroup of one store.
template <typename SetNode, typename Ops>
auto buildSets(flatbuffers::FlatBufferBuilder& builder, Ops& ops) {
  std::vector<flatbuffers::Offset<typename SetNode::Table>> offsets;
  for (const auto& name : ops.names()) {
    auto record = defaultRecord<typename SetNode::Record>();
    ops.get(name, record);  // a set removed meanwhile is written with the defaults
    offsets.push_back(SetNode::generateFlatbufferData(builder, name, record));
  }
  return builder.CreateVector(offsets);  // the store's names are in ascending byte order
}

template <typename GroupNode, typename Ops>
auto buildGroups(flatbuffers::FlatBufferBuilder& builder, Ops& ops) {
  std::vector<flatbuffers::Offset<typename GroupNode::Table>> offsets;
  for (const auto& name : ops.groupNames()) {
    std::vector<std::string> members;
    ops.getGroup(name, members);
    offsets.push_back(GroupNode::generateFlatbufferData(builder, name, members));
  }
  return builder.CreateVector(offsets);
}

template <typename SetNode, typename GroupNode, typename Ops, typename SetVector, typename GroupVector>
DlResult replaceCollection(const SetVector* sets, const GroupVector* groups, Ops& ops, const CollectionTexts& texts,
                           const ResponseCallback& callback) {
  using Record = typename SetNode::Record;
  if (sets == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "%s", texts.setsMissing);
    return dl::DL_FAILED;
  }
  // What the store held, to be put back should an element be refused.
  std::vector<std::pair<std::string, Record>> oldSets;
  for (const auto& name : ops.names()) {
    Record record = defaultRecord<Record>();
    if (ops.get(name, record)) oldSets.emplace_back(name, record);
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> oldGroups;
  if constexpr (!std::is_void_v<GroupNode>) {
    for (const auto& name : ops.groupNames()) {
      std::vector<std::string> members;
      if (ops.getGroup(name, members)) oldGroups.emplace_back(name, std::move(members));
    }
  }
  const auto restore = [&] {
    ops.removeAll();
    for (const auto& [name, record] : oldSets) {
      ops.add(name, record);  // taken before, so taken again
    }
    if constexpr (!std::is_void_v<GroupNode>) {
      for (const auto& [name, members] : oldGroups) {
        ops.addGroup(name, members);
      }
    }
  };

  // Element by element, as the store takes them; the store refuses a name
  // given twice and a group named like a set.
  HeldAnswer held(callback);
  ops.removeAll();
  for (const auto* element : *sets) {
    std::string name;
    Record record = defaultRecord<Record>();
    const DlResult result = SetNode::extractFlatbufferData(element, name, record, held.callback());
    if (static_cast<int32_t>(result) < 0) {
      restore();
      held.forward();
      return result;
    }
    if (!ops.add(name, record)) {
      restore();
      answer(callback, dl::DL_ALREADY_EXISTS, texts.setRefused, name.c_str());
      return dl::DL_FAILED;
    }
  }
  if constexpr (!std::is_void_v<GroupNode>) {
    if (groups != nullptr) {
      for (const auto* element : *groups) {
        std::string name;
        std::vector<std::string> members;
        const DlResult result = GroupNode::extractFlatbufferData(element, name, members, held.callback());
        if (static_cast<int32_t>(result) < 0) {
          restore();
          held.forward();
          return result;
        }
        if (!ops.addGroup(name, members)) {
          restore();
          answer(callback, dl::DL_ALREADY_EXISTS, texts.groupRefused, name.c_str());
          return dl::DL_FAILED;
        }
      }
    }
  }
  return dl::DL_OK;
}

}  // namespace sys_cfg
}  // namespace motion::core::provider_new
