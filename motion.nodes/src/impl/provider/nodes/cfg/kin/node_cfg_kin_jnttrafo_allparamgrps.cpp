/*
 * Reads and writes the parameter groups of one joint transformation set as a single table. Both
 * directions take the set name from the address, fetch the parameter descriptions of that set and
 * then hand the groups one by one to the single-group node. A read also needs the list of group
 * names and a copy of the set, and may carry a request whose entries are matched by group name.
 * The first group that fails ends the operation.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_allparamgrps.h"

#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_assign.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

NodeCfgKinJntTrafoAllParamGrps::NodeCfgKinJntTrafoAllParamGrps(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr), m_paramGrpNode(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoAllParamGrps.bfbs";
  m_metaDataInfo.description = "configuration of all parameter groups of an joint transformation set";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 3;
}

TypeInformation NodeCfgKinJntTrafoAllParamGrps::getTypeInformation() const {
  // The type is tied to the schema path set in the constructor, so the type information and the
  // metadata name the same schema.
  return {{"motion/kin/cfg/coord-systems/mcs/param/groups", m_metaDataInfo.bfbsPath.c_str()}};
}

bool NodeCfgKinJntTrafoAllParamGrps::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                              const std::vector<std::string>& groupNames,
                                              const Descriptions& descriptions, const cfg::MCSSet& set,
                                              flatbuffers::Offset<Groups>& out, const Groups* request,
                                              const ResponseCallback& callback) {
  std::vector<flatbuffers::Offset<Group>> groups;
  for (const std::string& name : groupNames) {
    // The first request entry with the name of the group is used and later duplicates are ignored;
    // an entry without a name matches nothing. Without a match the group is still built, with null
    // as its request, so a request cannot filter groups out.
    const Group* requested = nullptr;
    if (request != nullptr) {
      for (const auto* candidate : *request) {
        if (candidate->name() != nullptr && candidate->name()->str() == name) {
          requested = candidate;
          break;
        }
      }
    }
    flatbuffers::Offset<Group> offset;
    if (!m_paramGrpNode.createFB(address, builder, name, set, offset, requested, callback)) return false;
    groups.push_back(offset);
  }
  // The general group is not taken from groupNames. It is added after the listed groups, unless
  // the lookup in the descriptions fails, and gets no request entry.
  if (!findParamGrpFailed(descriptions, "")) {
    flatbuffers::Offset<Group> offset;
    if (!m_paramGrpNode.createFB(address, builder, "", set, offset, nullptr, callback)) return false;
    groups.push_back(offset);
  }
  // The group tables have to be finished before their vector is created. A set without groups
  // gives an empty vector, not a missing one.
  out = builder.CreateVector(groups);
  return true;
}

NodeBase::DlResult NodeCfgKinJntTrafoAllParamGrps::writeFBToCfg(const std::string& address, cfg::IMcs* mcs,
                                                                const std::string& setName,
                                                                const Descriptions& descriptions,
                                                                const ResponseCallback& callback,
                                                                const Groups* groups) {
  // A table without groups is valid and changes nothing.
  if (groups == nullptr) return dl::DL_OK;
  for (const auto* group : *groups) {
    // Without a name there is no telling which group is meant, so the write stops here. Groups
    // ahead of this one have already been written.
    if (group->name() == nullptr) {
      answer(callback, dl::DL_INVALID_VALUE, "Parameter for group name missing in set '%s'", setName.c_str());
      return dl::DL_INVALID_VALUE;
    }
    const DlResult written =
        m_paramGrpNode.writeFBToCfg(address, mcs, setName, group->name()->str(), descriptions, callback, group);
    // The first refusal ends the walk, and its code goes back to the caller unchanged. Nothing
    // here takes back the groups written before it.
    if (written != dl::DL_OK) return written;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoAllParamGrps::onRead(const std::string& address, const Variant* data,
                                            const ResponseCallback& callback) {
  std::string setName;
  if (!splitAddress(address, false, &setName, nullptr, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  cfg::MCSSet set;
  // The set is copied before the groups are collected, so an unknown name is answered as a bad
  // address. createFB later reads from this copy.
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  std::vector<std::string> groups;
  Descriptions descriptions;
  if (!getAllGroups(factory, mcs, setName, callback, groups)) return;
  if (!getAllParameter(factory, mcs, setName, callback, descriptions)) return;
  // A request that does not verify is never read.
  const Table* request = nullptr;
  if (!optionalRequest(data, request)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  AnswerTracker once(callback);
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Groups> vector;
  // The fallback answer goes through the same tracker that createFB was given, not through the raw
  // callback, so that a more exact refusal from a group is not followed by a second answer.
  if (!createFB(address, builder, groups, descriptions, set, vector, request != nullptr ? request->groups() : nullptr,
                once.callback())) {
    answer(once.callback(), dl::DL_INVALID_HANDLE, "Unknown parameters in data");
    return;
  }
  builder.Finish(fbt::CreateKinCfgJntTrafoAllParamGrps(builder, vector));
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoAllParamGrps::onWrite(const std::string& address, const Variant* data,
                                             const ResponseCallback& callback) {
  // The table is verified before the address or the configuration is touched; nothing reads from
  // data that fails this check.
  const Table* table = verifiedTable<Table>(data);
  if (table == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  std::string setName;
  if (!splitAddress(address, false, &setName, nullptr, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  Descriptions descriptions;
  if (!getAllParameter(factory, mcs, setName, callback, descriptions)) return;
  // Success alone is answered here. For other results the answer belongs to the place that
  // refused, as with the missing group name in writeFBToCfg.
  if (writeFBToCfg(address, mcs, setName, descriptions, callback, table->groups()) == dl::DL_OK) {
    callback(dl::DL_OK, nullptr);
  }
}

void NodeCfgKinJntTrafoAllParamGrps::onMetadata(const std::string& address, const ResponseCallback& callback) {
  answerJntTrafoMetadata(*this, m_metaDataInfo, address, callback);
}

}  // namespace motion::core::provider_new
