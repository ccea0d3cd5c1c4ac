#include "provider/nodes/cfg/node_cfg_helper.h"

#include <map>
#include <vector>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

bool NodeCfgHelper::resetAllTimers(const std::string&, bool value, const NodeBase::ResponseCallback&) {
  if (!value) return true;
  // The kernel's objects and its cyclic execution publish no timing
  // statistics yet; there is nothing to clear until they do.
  return true;
}

bool NodeCfgHelper::resetAxsMaxValues(const std::string& address, bool value,
                                      const NodeBase::ResponseCallback& callback) {
  auto* manager = ExtDepMgr::getInstance()->getObjectManager();
  if (manager == nullptr || !value) return true;
  std::string name;
  IObj* object = nullptr;
  IObjAxs* axs = nullptr;
  if (ProviderHelper::getObjectName(address, name)) object = manager->findObject(name, ObjectType::Axis);
  if (object != nullptr) axs = object->toIObjAxs();
  if (axs == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                        "Object not found");
    return false;
  }
  if (auto* data = axs->getData(); data != nullptr) data->resetMaxLimitValues();
  return true;
}

namespace {
std::string kinName(IObjKin& kinematics) {
  IObj* object = kinematics.toIObj();
  dia::IDia* diagnosis = object != nullptr ? object->getDiagnosis() : nullptr;
  return diagnosis != nullptr ? diagnosis->getObjNameRef() : std::string();
}
}  // namespace

std::unique_ptr<IDiagCollector> NodeCfgHelper::validateKinAxsCfg(IObjKin& kinematics) {
  std::unique_ptr<IDiagCollector> findings(createDiagCollectorObject());
  const cfg::IKinCfg* config = kinematics.getKinCfg();
  const std::string name = kinName(kinematics);
  if (config == nullptr) {
    findings->addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_VALIDATION_FAILED, "", "Kinematics %s has no configuration",
                           name.c_str());
    return findings;
  }
  std::map<cfg::KinAxsMeaning, std::vector<std::string>> byIndex;
  for (const auto& axis : config->getKinAxsNames()) {
    cfg::KinAxsMeaning meaning = 0;
    cfg::KinAxsDir dir = 0;
    if (config->getKinAxsProperties(axis, meaning, dir)) byIndex[meaning].push_back(axis);
  }
  for (const auto& [index, axes] : byIndex) {
    if (axes.size() < 2) continue;
    std::string list;
    for (const auto& a : axes) list += (list.empty() ? "" : ", ") + a;
    findings->addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_VALIDATION_FAILED, "",
                           "Kinematics %s: axes %s share the ACS index %u", name.c_str(), list.c_str(),
                           static_cast<unsigned>(index));
  }
  return findings;
}

std::unique_ptr<IDiagCollector> NodeCfgHelper::validateKinJointTrafoCfg(IObjKin& kinematics) {
  std::unique_ptr<IDiagCollector> findings(createDiagCollectorObject());
  // The kernel's joint-transformation data carry no check yet: the
  // configuration cannot be confirmed, so it is not reported valid.
  findings->addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_VALIDATION_FAILED, "",
                         "Kinematics %s: the joint transformation check is not available",
                         kinName(kinematics).c_str());
  return findings;
}

}  // namespace motion::core::provider_new
