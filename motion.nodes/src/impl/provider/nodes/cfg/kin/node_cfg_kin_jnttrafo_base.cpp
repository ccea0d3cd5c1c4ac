#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_base.h"

#include "motion/core/motion_constants.h"
#include <algorithm>
#include <cstdarg>
#include <sstream>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/provider_new/ext_dep_mgr.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace nt = node_tree;
namespace mcd = node_tree::mcs_config_data;

void jnt_trafo_cfg::answer(const ResponseCallback& callback, DlResult result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProviderHelper::sendDlErrorResponseV(callback, result, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, format, args);
  va_end(args);
}

void jnt_trafo_cfg::answerState(const ResponseCallback& callback, DlResult result, const char* text) {
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_CONFIG_STATE, "%s", text);
}

std::string jnt_trafo_cfg::groupKeyOf(const std::string& groupName) {
  return "/" + groupName == mcd::GENERAL ? std::string() : groupName;
}

std::string jnt_trafo_cfg::groupNameOf(const std::string& groupKey) {
  return groupKey.empty() ? std::string(mcd::GENERAL_STR) : groupKey;
}

bool NodeCfgKinJntTrafoBase::fillLocalPointers(const std::string& address, const ResponseCallback& callback,
                                               IObjFactory*& factory, cfg::IMcs*& mcs) {
  factory = ExtDepMgr::getInstance()->getObjFactory();
  mcs = nullptr;
  if (factory == nullptr) {
    MOV_TRACE_ERR("Req-Interface missing: objFactory=nullptr");
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE, DETAIL_DIAG_MISSING_IF,
                                        "%s", "");
    return false;
  }
  cfg::IKinCfg* kinCfg = nullptr;
  const DlResult found = getObjectCfg(address, kinCfg);
  if (static_cast<int32_t>(found) < 0 || kinCfg == nullptr) {
    answer(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
           "Can't find kinematics with address %s", address.c_str());
    return false;
  }
  mcs = kinCfg->getMcsInterface();
  if (mcs == nullptr) {
    answer(callback, dl::DL_INVALID_HANDLE, "Can't find kinematics with address %s", address.c_str());
    return false;
  }
  return true;
}

const joint_trafo::IJointTrafo* jnt_trafo_cfg::findTrafo(IObjFactory* factory, const std::string& name) {
  if (factory == nullptr) return nullptr;
  const IAmCreatable* proto = nullptr;
  if (isMotionFailure(factory->getConstObj(name.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, proto))) {
    return nullptr;
  }
  return dynamic_cast<const joint_trafo::IJointTrafo*>(proto);
}

bool NodeCfgKinJntTrafoBase::findTrafoFailed(const std::string& trafoName) {
  return findTrafo(ExtDepMgr::getInstance()->getObjFactory(), trafoName) == nullptr;
}

bool NodeCfgKinJntTrafoBase::findAssignAxisFailed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) == names.end();
}

bool NodeCfgKinJntTrafoBase::findParamGrpFailed(const Descriptions& descriptions, const std::string& groupKey) {
  return std::none_of(descriptions.begin(), descriptions.end(),
                      [&](const joint_trafo::CfgParamDescription& d) { return d.group == groupKey; });
}

bool NodeCfgKinJntTrafoBase::getAllGroups(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                                          const ResponseCallback& callback, std::vector<std::string>& groups) {
  groups.clear();
  cfg::MCSSet set;
  if (mcs == nullptr || isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Can't find joint transformation set: %s", setName.c_str());
    return false;
  }
  const joint_trafo::IJointTrafo* trafo = findTrafo(factory, set.jntTrafo);
  if (trafo == nullptr) return true;
  for (const auto& d : trafo->getParameterDescription().parameters) {
    if (!d.group.empty() && std::find(groups.begin(), groups.end(), d.group) == groups.end()) {
      groups.push_back(d.group);
    }
  }
  return true;
}

std::vector<std::string> NodeCfgKinJntTrafoBase::splitString(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, separator)) {
    pieces.push_back(piece);
  }
  return pieces;
}

bool NodeCfgKinJntTrafoBase::splitAddress(const std::string& address, bool stripWildcard, std::string* setName,
                                          std::string* groupName, std::string* paramName) {
  for (std::string* out : {setName, groupName, paramName}) {
    if (out != nullptr) out->clear();
  }
  std::string kin;
  if (!ProviderHelper::getKinName(address, kin)) return false;
  std::string prefix = nt::KIN_MCS;
  prefix.replace(prefix.find('*'), 1, kin);
  if (address.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = address.substr(prefix.size());
  if (stripWildcard && rest.size() > 1 && stringEndsWith(rest, nt::WILDCARD)) {
    rest.resize(rest.size() - 2);
  }
  if (rest.empty() || rest[0] != '/') return false;
  const std::vector<std::string> pieces = splitString(rest.substr(1), '/');
  if (pieces.empty() || pieces.size() > 5) return false;
  if (setName != nullptr) *setName = pieces[0];
  if (pieces.size() <= 3) return true;
  if ("/" + pieces[1] != mcd::PARAM || "/" + pieces[2] != nt::GROUPS) return false;
  if (groupName != nullptr) *groupName = pieces[3];
  if (pieces.size() == 5 && paramName != nullptr) *paramName = pieces[4];
  return true;
}

namespace {

void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

bool NodeCfgKinJntTrafoBase::prepareTypeString(const std::string& address, const ResponseCallback& callback,
                                               std::string& typeAddress) {
  std::string setName;
  std::string group;
  std::string param;
  std::string kin;
  if (!splitAddress(address, false, &setName, &group, &param) || !ProviderHelper::getKinName(address, kin)) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address.c_str());
    return false;
  }
  if (kin != "*" && setName != "*") {
    IObjFactory* factory = nullptr;
    cfg::IMcs* mcs = nullptr;
    if (!fillLocalPointers(address, callback, factory, mcs)) return false;
    cfg::MCSSet set;
    if (isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
      answer(callback, dl::DL_INVALID_ADDRESS, "Unknown set: %s", setName.c_str());
      return false;
    }
    if (!group.empty() && group != "*") {
      const auto found = set.paramGroups.find(groupKeyOf(group));
      if (found == set.paramGroups.end()) {
        answer(callback, dl::DL_INVALID_HANDLE, "Unknown parameter group: %s", group.c_str());
        return false;
      }
      if (!param.empty() && param != "*" && found->second.count(param) == 0) {
        answer(callback, dl::DL_INVALID_HANDLE, "Unknown parameter: %s", param.c_str());
        return false;
      }
    }
  }
  typeAddress = address;
  const std::string groups = std::string(mcd::PARAM) + nt::GROUPS;
  if (setName != "*") {
    replaceFirst(typeAddress, std::string(nt::MCS) + "/" + setName, std::string(nt::MCS) + nt::WILDCARD);
  }
  if (!group.empty()) {
    replaceFirst(typeAddress, groups + "/" + group, groups + "/pargroup");
  }
  if (!param.empty()) {
    replaceFirst(typeAddress, groups + "/pargroup/" + param, groups + "/pargroup/parname");
  }
  return true;
}

bool NodeCfgKinJntTrafoBase::getAssignAxesNames(const std::string& trafoName, std::vector<std::string>& names) {
  names.clear();
  const joint_trafo::IJointTrafo* trafo = findTrafo(ExtDepMgr::getInstance()->getObjFactory(), trafoName);
  if (trafo == nullptr) return false;
  for (const auto& axis : trafo->getParameterDescription().requiredAxes) {
    names.push_back(axis.name);
  }
  return true;
}

namespace {

// The set's transformation, or null; false when the set is unknown.
bool setTrafo(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
              const NodeBase::ResponseCallback& callback, const joint_trafo::IJointTrafo*& trafo) {
  trafo = nullptr;
  cfg::MCSSet set;
  if (mcs == nullptr || isMotionFailure(mcs->getJntTrafoSet(setName, set))) {
    answer(callback, dl::DL_INVALID_ADDRESS, "Can't find joint transformation set: %s",
                                   setName.c_str());
    return false;
  }
  trafo = findTrafo(factory, set.jntTrafo);
  return true;
}

}  // namespace

bool NodeCfgKinJntTrafoBase::getAllParameter(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                                             const std::string& groupKey, const ResponseCallback& callback,
                                             std::vector<std::string>& names) {
  names.clear();
  const joint_trafo::IJointTrafo* trafo = nullptr;
  if (!setTrafo(factory, mcs, setName, callback, trafo)) return false;
  if (trafo == nullptr) return true;
  for (const auto& d : trafo->getParameterDescription().parameters) {
    if (d.group == groupKey) names.push_back(d.name);
  }
  if (names.empty()) {
    answer(callback, dl::DL_INVALID_HANDLE, "Unknown parameter group: %s", groupNameOf(groupKey).c_str());
    return false;
  }
  return true;
}

bool NodeCfgKinJntTrafoBase::getAllParameter(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                                             const std::string& groupKey, const ResponseCallback& callback,
                                             Descriptions& descriptions) {
  descriptions.clear();
  const joint_trafo::IJointTrafo* trafo = nullptr;
  if (!setTrafo(factory, mcs, setName, callback, trafo)) return false;
  if (trafo == nullptr) return true;
  for (const auto& d : trafo->getParameterDescription().parameters) {
    if (d.group == groupKey) descriptions.push_back(d);
  }
  if (descriptions.empty()) {
    answer(callback, dl::DL_INVALID_HANDLE, "Unknown parameter group: %s", groupNameOf(groupKey).c_str());
    return false;
  }
  return true;
}

bool NodeCfgKinJntTrafoBase::getAllParameter(IObjFactory* factory, cfg::IMcs* mcs, const std::string& setName,
                                             const ResponseCallback& callback, Descriptions& descriptions) {
  descriptions.clear();
  const joint_trafo::IJointTrafo* trafo = nullptr;
  if (!setTrafo(factory, mcs, setName, callback, trafo)) return false;
  if (trafo != nullptr) descriptions = trafo->getParameterDescription().parameters;
  return true;
}

}  // namespace motion::core::provider_new
