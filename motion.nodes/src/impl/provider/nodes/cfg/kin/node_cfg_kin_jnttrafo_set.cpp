/*
 * Creates, removes and lists joint transformation sets, and reads or writes one set as a
 * flatbuffer holding its name, trafo name, parameter block and UI data. The request handlers
 * answer through the callback, while the get and set methods for trafo and UI data return a result
 * code and leave the answer to their caller. The parameter block is left to paramNode. A trafo
 * change reads the whole MCSSet, replaces one field and stores it again. m_metaDataInfo is shared
 * state that onMetadata adjusts to the address before using it.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_set.h"

#include "motion/core/motion_constants.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_paramgrp.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
namespace nt = node_tree;

NodeCfgKinJntTrafoSet::NodeCfgKinJntTrafoSet(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr), paramNode(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoSet.bfbs";
  m_metaDataInfo.description = "configuration of a single joint transformation set";
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
}

TypeInformation NodeCfgKinJntTrafoSet::getTypeInformation() const {
  return {{"motion/kin/cfg/coord-systems/mcs/setname", m_metaDataInfo.bfbsPath.c_str()}};
}

// Returns the segment that follows the key, or an empty string if the key is absent. With
// "S1/param" after the key and begin at 20, the next slash is at 22, so two characters are taken:
// "S1".
std::string NodeCfgKinJntTrafoSet::getJntTrafoSetNameFromAddress(const std::string& address) {
  const std::string key = std::string(nt::COORD_SYSTEMS) + nt::MCS + "/";
  const auto at = address.find(key);
  if (at == std::string::npos) return std::string();
  const auto begin = at + key.size();
  // If no slash follows, find returns npos and the count becomes very large; substr then cuts it
  // to the rest of the address.
  return address.substr(begin, address.find('/', begin) - begin);
}

// A missing MCS interface and an unknown set give the same result, and out is left unchanged in
// both cases.
NodeBase::DlResult NodeCfgKinJntTrafoSet::getJntTrafo(const cfg::IKinCfg& kinCfg, const std::string& address,
                                                      std::string& out) {
  cfg::MCSSet set;
  const cfg::IMcs* mcs = kinCfg.getMcsInterface();
  if (mcs == nullptr || isMotionFailure(mcs->getJntTrafoSet(getJntTrafoSetNameFromAddress(address), set))) {
    return dl::DL_INVALID_ADDRESS;
  }
  out = set.jntTrafo;
  return dl::DL_OK;
}

NodeBase::DlResult NodeCfgKinJntTrafoSet::setJntTrafo(cfg::IKinCfg& kinCfg, const std::string& address,
                                                      const std::string& value) {
  const std::string setName = getJntTrafoSetNameFromAddress(address);
  cfg::MCSSet set;
  cfg::IMcs* mcs = kinCfg.getMcsInterface();
  if (mcs == nullptr || isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    return dl::DL_INVALID_ADDRESS;
  }
  // Checked before the set is modified, so a refused name leaves the configuration as it was. An
  // empty value is checked too, unlike in writeFBToCfg, which lets it through.
  if (findTrafoFailed(value)) return dl::DL_INVALID_VALUE;
  set.jntTrafo = value;
  // The set goes back as a whole, so it has to be the copy read above; storing a fresh MCSSet
  // would drop the parameters and the other fields.
  if (isMotionFailure(mcs->setJntTrafoSet(setName, set))) return dl::DL_SUBMODULE_FAILURE;
  return dl::DL_OK;
}

NodeBase::DlResult NodeCfgKinJntTrafoSet::getUIData(const cfg::IKinCfg& kinCfg, const std::string& address,
                                                    std::string& out) {
  const cfg::IMcs* mcs = kinCfg.getMcsInterface();
  if (mcs == nullptr || isMotionFailure(mcs->getJntTrafoUIData(getJntTrafoSetNameFromAddress(address), out))) {
    return dl::DL_INVALID_ADDRESS;
  }
  return dl::DL_OK;
}

// Unlike setJntTrafo, this works without a copy of the set, and a failed store is reported as an
// invalid address.
NodeBase::DlResult NodeCfgKinJntTrafoSet::setUIData(cfg::IKinCfg& kinCfg, const std::string& address,
                                                    const std::string& value) {
  cfg::IMcs* mcs = kinCfg.getMcsInterface();
  if (mcs == nullptr || isMotionFailure(mcs->setJntTrafoUIData(getJntTrafoSetNameFromAddress(address), value))) {
    return dl::DL_INVALID_ADDRESS;
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoSet::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  // The type is tested first because the text is taken from the Variant right after. The name of
  // the new set comes from this data, not from the address.
  if (data == nullptr || data->getType() != dl::VariantType::STRING) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Wrong type of data");
    return;
  }
  const std::string name = variantText(*data);
  if (!ProviderHelper::checkName(name)) {
    answer(callback, dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: %s", name.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  // This second check must also pass before the configuration is touched; read and browse requests
  // do without it.
  if (!fillPointers(callback, true)) return;
  // The set starts out default-constructed; trafo, parameters and UI data are filled in by later
  // writes.
  const MotionResult added = mcs->addJntTrafoSet(name, cfg::MCSSet{});
  if (added == cfg::MCS_NO_SUCH_SET) {
    answer(callback, dl::DL_INVALID_VALUE, "Set '%s' already exists", name.c_str());
  } else if (isMotionFailure(added)) {
    answerState(callback, dl::DL_SUBMODULE_FAILURE, "Parameter can be changed only in state CONFIG");
  } else {
    callback(dl::DL_OK, nullptr);
  }
}

void NodeCfgKinJntTrafoSet::onRemove(const std::string& address, const ResponseCallback& callback) {
  const auto slash = address.rfind('/');
  // The last segment is the name: "a/b/S1" gives "S1", and "a/b/" gives an empty name, which is
  // refused below.
  const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
  // A wildcard address names no single set, so it must not reach removeJntTrafoSet.
  if (name.empty() || name.find('*') != std::string::npos) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Can not remove set: %s", name.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  if (!fillPointers(callback, true)) return;
  const MotionResult removed = mcs->removeJntTrafoSet(name);
  // Compared before the general failure test so that a missing set gets its own answer instead of
  // the message about the CONFIG state.
  if (removed == cfg::MCS_NO_SUCH_SET) {
    answer(callback, dl::DL_INVALID_HANDLE, "Set '%s' does not exist", name.c_str());
  } else if (isMotionFailure(removed)) {
    answerState(callback, dl::DL_SUBMODULE_FAILURE, "Parameter can be changed only in state CONFIG");
  } else {
    callback(dl::DL_OK, nullptr);
  }
}

void NodeCfgKinJntTrafoSet::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string kin;
  // The kinematic name is extracted just to validate the address; kin is not used afterwards.
  if (!ProviderHelper::getKinName(address, kin)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  Variant value;
  value.setValue(mcs->getJntTrafoSetNames());
  callback(dl::DL_OK, &value);
}

bool NodeCfgKinJntTrafoSet::createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                                     const std::string& setName, const std::vector<std::string>& groupNames,
                                     const Descriptions& descriptions, const cfg::MCSSet& set,
                                     flatbuffers::Offset<Table>& out, const Table* request,
                                     const ResponseCallback& callback) {
  // Strings and the parameter table are created first, because CreateKinCfgJntTrafoSet opens the
  // outer table and nothing else may be built inside it.
  const auto name = builder.CreateString(setName);
  const auto trafo = builder.CreateString(set.jntTrafo);
  flatbuffers::Offset<NodeCfgKinJntTrafoParam::Table> param;
  if (!paramNode.createFB(address, builder, groupNames, descriptions, set, param,
                            request != nullptr ? request->param() : nullptr, callback)) {
    return false;
  }
  const auto uiData = builder.CreateString(set.uiData);
  out = fbt::CreateKinCfgJntTrafoSet(builder, name, trafo, param, uiData);
  return true;
}

// Works in a fixed order: name check, trafo, parameters, UI data. A failure stops the sequence, so
// a refused parameter leaves the UI data untouched, while a trafo stored before it stays.
NodeBase::DlResult NodeCfgKinJntTrafoSet::writeFBToCfg(const std::string& address, cfg::IMcs* mcs,
                                                       const std::string& setName, const ResponseCallback& callback,
                                                       const Table* value) {
  // The name is optional here, but if present it must match; a write cannot rename a set.
  if (value->name() != nullptr && value->name()->str() != setName) {
    answer(callback, dl::DL_INVALID_VALUE, "Invalid set name: %s", setName.c_str());
    return dl::DL_INVALID_VALUE;
  }
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return dl::DL_INVALID_ADDRESS;
  }
  if (value->jnt_trafo() != nullptr) {
    set.jntTrafo = value->jnt_trafo()->str();
    // An empty name skips the lookup and is stored, which lets a client clear the trafo of a set.
    if (!set.jntTrafo.empty() && findTrafoFailed(set.jntTrafo)) {
      answer(callback, dl::DL_INVALID_VALUE, "Unknown joint transformation name: %s", set.jntTrafo.c_str());
      return dl::DL_INVALID_VALUE;
    }
    if (isMotionFailure(mcs->setJntTrafoSet(setName, set))) {
      answerState(callback, dl::DL_SUBMODULE_FAILURE,
                  "Parameter joint trafo name can be changed only in state CONFIG");
      return dl::DL_SUBMODULE_FAILURE;
    }
  }
  // Loaded after the trafo has been stored, so the lookup by set name already meets the new trafo
  // when one table changes both trafo and parameters. Moving it up would check the parameters
  // against the earlier state.
  Descriptions descriptions;
  if (!getAllParameter(ExtDepMgr::getInstance()->getObjFactory(), mcs, setName, callback, descriptions)) {
    return dl::DL_INVALID_HANDLE;
  }
  if (value->param() != nullptr) {
    const DlResult r = paramNode.writeFBToCfg(address, mcs, setName, descriptions, callback, value->param());
    if (r != dl::DL_OK) return r;
  }
  if (value->ui_data() != nullptr) mcs->setJntTrafoUIData(setName, value->ui_data()->str());
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoSet::onRead(const std::string& address, const Variant* data,
                                   const ResponseCallback& callback) {
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  std::string setName;
  // The set is the last segment of this node's address, so splitAddress is not needed as it is in
  // the nodes below it.
  ProviderHelper::getLastSubNodeOfAddress(address, setName);
  cfg::MCSSet set;
  if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
    return;
  }
  std::vector<std::string> groups;
  Descriptions descriptions;
  if (!getAllGroups(factory, mcs, setName, callback, groups)) return;
  if (!getAllParameter(factory, mcs, setName, callback, descriptions)) return;
  const Table* filter = nullptr;
  if (!optionalFilter(data, filter)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  // paramNode may answer a failure through the callback or just return false; the fallback answer
  // uses the same tracker to cover both.
  AnswerTracker once(callback);
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  flatbuffers::Offset<Table> table;
  if (!createFB(address, builder, setName, groups, descriptions, set, table, filter, once.callback())) {
    answer(once.callback(), dl::DL_INVALID_HANDLE, "Unknown parameters in data");
    return;
  }
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoSet::onWrite(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  const Table* table = verifiedTable<Table>(data);
  if (table == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  std::string setName;
  ProviderHelper::getLastSubNodeOfAddress(address, setName);
  // writeFBToCfg often has answered by the time it returns a failure. With a wrong set name it
  // sends "Invalid set name" and returns DL_INVALID_VALUE, and the else branch then sends the
  // general message through the same tracker.
  AnswerTracker once(callback);
  const DlResult written = writeFBToCfg(address, mcs, setName, once.callback(), table);
  if (written == dl::DL_OK) {
    callback(dl::DL_OK, nullptr);
  } else {
    ProviderHelper::sendDlErrorResponse(once.callback(), written, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, "%s",
                                        "Can not write configuration");
  }
}

void NodeCfgKinJntTrafoSet::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string pattern = address;
  std::string kin;
  if (ProviderHelper::getKinName(address, kin) && kin != "*") {
    // Replaces the kinematic name by "*" so that one comparison serves all kinematics. The offset
    // skips the nt::KIN text and the slash after it; for a name like "Robot", five characters are
    // replaced by one.
    const std::string key = std::string(nt::KIN) + "/" + kin;
    const auto at = pattern.find(key);
    if (at != std::string::npos) pattern.replace(at + std::string(nt::KIN).size() + 1, kin.size(), "*");
  }
  std::string type;
  // This is the address of the collection, without a set name. It gets the STRING type, matching
  // the name that onCreate expects as data.
  if (pattern == nt::KIN_MCS) {
    m_metaDataInfo.nodeClass = 4;
    m_metaDataInfo.flags = 4;
    if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, true)) return;
    ProviderHelper::createMetaData3(address, "", type, m_metaDataInfo, callback, "", true, "");
    return;
  }
  // Has to be set again although the constructor uses the same values, since an earlier request
  // for the collection leaves 4 and 4 in the shared member.
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
  if (!createTypeString(address, type, callback, true)) return;
  const auto slash = type.rfind('/');
  // Swaps the last segment for the fixed one registered in getTypeInformation, so "x/mcs/S1"
  // becomes "x/mcs/setname" and sets with different names share one type.
  if (slash != std::string::npos) type = type.substr(0, slash) + "/setname";
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
