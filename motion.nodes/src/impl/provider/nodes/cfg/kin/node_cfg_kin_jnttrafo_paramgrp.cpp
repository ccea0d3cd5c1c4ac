/*
 * Reads, writes and lists the parameter groups of a joint transformation set, with the single
 * parameters handled by singleParamNode. Addresses and flatbuffers carry a group name, while the
 * set and the descriptions are searched by a group key; groupKeyOf and groupNameOf convert between
 * the two. Reads are built from the groups stored in the set, whereas writes are checked against
 * the parameter descriptions. A write goes through the table's elements in order and fetches the
 * set again for each one.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_paramgrp.h"

#include "motion/core/motion_constants.h"
#include <algorithm>

#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_axs_assign.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

NodeCfgKinJntTrafoParamGrp::NodeCfgKinJntTrafoParamGrp(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr), singleParamNode(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoParamGroup.bfbs";
  m_metaDataInfo.description = "configuration of a parameter group of an joint transformation set";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 3;
}

TypeInformation NodeCfgKinJntTrafoParamGrp::getTypeInformation() const {
  return {{"motion/kin/cfg/coord-systems/mcs/param/groups/pargroup", m_metaDataInfo.bfbsPath.c_str()}};
}

// Expects a group key, not a group name. An unknown key returns false without an answer, which
// leaves the reply to the caller.
bool NodeCfgKinJntTrafoParamGrp::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                          const std::string& groupKey, const cfg::MCSSet& set,
                                          flatbuffers::Offset<Table>& out, const Table* filter,
                                          const ResponseCallback& callback) {
  const auto group = set.paramGroups.find(groupKey);
  if (group == set.paramGroups.end()) return false;
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleParam>> params;
  for (const auto& [name, value] : group->second) {
    const fbt::KinCfgJntTrafoSingleParam* element = nullptr;
    // The filter does not shorten the result; it only supplies the element passed along with a
    // matching parameter. If the group holds A and B and the filter names B, A is built with a
    // null element and B with its own, and both end up in the vector. Filter names that the group
    // lacks are ignored, and of two equal names the first is used.
    if (filter != nullptr && filter->param() != nullptr) {
      for (const auto* candidate : *filter->param()) {
        if (candidate->name() != nullptr && candidate->name()->str() == name) {
          element = candidate;
          break;
        }
      }
    }
    flatbuffers::Offset<fbt::KinCfgJntTrafoSingleParam> offset;
    if (!singleParamNode.createFB(address, builder, groupKey, name, set, offset, element, callback)) return false;
    // Each parameter table is complete before its offset is stored, as the vector below can only
    // refer to finished tables.
    params.push_back(offset);
  }
  // The key is turned back into a name here, so a client can return the table unchanged and pass
  // the name check in writeFBToCfg.
  const auto nameOffset = builder.CreateString(groupNameOf(groupKey));
  out = fbt::CreateKinCfgJntTrafoParamGroup(builder, nameOffset, builder.CreateVector(params));
  return true;
}

NodeBase::DlResult NodeCfgKinJntTrafoParamGrp::writeFBToCfg(const std::string& address, cfg::IMcs* mcs,
                                                            const std::string& setName, const std::string& groupName,
                                                            const Descriptions& descriptions,
                                                            const ResponseCallback& callback, const Table* value) {
  // The name inside the table is mandatory and must equal the addressed group; otherwise a table
  // meant for one group could be written to another.
  if (value->name() == nullptr || value->name()->str() != groupName) {
    answer(callback, dl::DL_INVALID_VALUE, "Invalid group name in flatbuffer, expected: %s", groupName.c_str());
    return dl::DL_INVALID_VALUE;
  }
  const std::string key = groupKeyOf(groupName);
  if (findParamGrpFailed(descriptions, key)) {
    answer(callback, dl::DL_INVALID_VALUE, "Unknown parameter group: %s", groupName.c_str());
    return dl::DL_INVALID_VALUE;
  }
  // A table with a name but no parameter vector is a valid write that changes nothing.
  if (value->param() == nullptr) return dl::DL_OK;
  for (const auto* element : *value->param()) {
    if (element->name() == nullptr) {
      answer(callback, dl::DL_INVALID_VALUE, "Parameter name missing in group '%s'", groupName.c_str());
      return dl::DL_INVALID_VALUE;
    }
    const std::string name = element->name()->str();
    // The name must be described under this very key. If "x" is described for group G1 only,
    // writing "x" to G2 is refused even though the name exists in the set.
    const bool described = std::any_of(descriptions.begin(), descriptions.end(), [&](const auto& d) {
      return d.group == key && d.name == name;
    });
    if (!described) {
      answer(callback, dl::DL_INVALID_VALUE, "Parameter '%s' does not exist in group '%s'", name.c_str(),
             groupName.c_str());
      return dl::DL_INVALID_VALUE;
    }
    // Fetched inside the loop so that whatever the previous element stored is part of the copy
    // passed on. A copy taken once before the loop would hand old values to the second element.
    cfg::MCSSet set;
    if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
      answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
      return dl::DL_INVALID_ADDRESS;
    }
    const DlResult written = singleParamNode.writeFBToCfg(address, key, name, setName, set, element, callback);
    // Elements written before a failing one are not undone here.
    if (written != dl::DL_OK) return written;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoParamGrp::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string setName;
  if (!splitAddress(address, false, &setName, nullptr, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  std::vector<std::string> groups;
  Descriptions descriptions;
  if (!getAllGroups(factory, mcs, setName, callback, groups)) return;
  if (!getAllParameter(factory, mcs, setName, callback, descriptions)) return;
  // findParamGrpFailed is true when the key is not found, so this entry is added only if the
  // descriptions contain that key. It comes last, after the names from getAllGroups.
  if (!findParamGrpFailed(descriptions, "")) groups.emplace_back(node_tree::mcs_config_data::GENERAL_STR);
  Variant value;
  value.setValue(groups);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoParamGrp::onRead(const std::string& address, const Variant* data,
                                        const ResponseCallback& callback) {
  std::string setName;
  std::string group;
  if (!splitAddress(address, false, &setName, &group, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  const Table* filter = nullptr;
  if (!optionalFilter(data, filter)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  AnswerTracker once(callback);
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Table> table;
  // The address carries the name, hence the conversion to a key. An unknown group makes createFB
  // return false unanswered, which is why the fallback below reports an invalid address.
  if (!createFB(address, builder, groupKeyOf(group), set, table, filter, once.callback())) {
    answer(once.callback(), dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoParamGrp::onWrite(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  const Table* table = verifiedTable<Table>(data);
  if (table == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  std::string setName;
  std::string group;
  if (!splitAddress(address, false, &setName, &group, nullptr)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  Descriptions descriptions;
  // This overload also takes the group key, so the descriptions are requested for the addressed
  // group instead of the whole set.
  if (!getAllParameter(factory, mcs, setName, groupKeyOf(group), callback, descriptions)) return;
  // writeFBToCfg answers its own failures on the same callback, so a further answer here would be
  // a second reply to one request.
  if (writeFBToCfg(address, mcs, setName, group, descriptions, callback, table) == dl::DL_OK) {
    callback(dl::DL_OK, nullptr);
  }
}

void NodeCfgKinJntTrafoParamGrp::onMetadata(const std::string& address, const ResponseCallback& callback) {
  answerJntTrafoMetadata(*this, m_metaDataInfo, address, callback);
}

}  // namespace motion::core::provider_new
