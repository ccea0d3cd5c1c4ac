#include "provider/nodes/cfg/node_cfg_helper.h"

#include <vector>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/system/cycle_timing.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/timing.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

bool NodeCfgHelper::resetAllTimers(const std::string&, bool value, const NodeBase::ResponseCallback&) {
  if (!value) return true;
  auto* deps = ExtDepMgr::getInstance();
  if (auto* manager = deps->getObjectManager(); manager != nullptr) {
    std::vector<std::string> names;
    manager->getMotionObjectNames(names, ObjectType::Undefined);
    for (const auto& name : names) {
      // An object deleted since the listing is passed over.
      IObj* object = manager->findObject(name.c_str(), ObjectType::Undefined);
      if (ITiming* timing = object != nullptr ? object->getTiming() : nullptr; timing != nullptr) timing->clear();
    }
  }
  ISystem* core = deps->getMotionSystem();
  // The statistics of the cyclic execution; they clear from any thread.
  IExecute* execute = core != nullptr ? core->getExecute() : nullptr;
  if (ITiming* timing = execute != nullptr ? execute->getTiming() : nullptr; timing != nullptr) timing->clear();
  return true;
}

bool NodeCfgHelper::resetAxsMaxValues(const std::string& address, bool value,
                                      const NodeBase::ResponseCallback& callback) {
  auto* manager = ExtDepMgr::getInstance()->getObjectManager();
  if (manager == nullptr || !value) return true;
  std::string name;
  IObj* object = nullptr;
  IObjAxs* axs = nullptr;
  if (ProviderHelper::getObjectName(address, name)) object = manager->findObject(name.c_str(), ObjectType::Axis);
  if (object != nullptr) axs = object->toIObjAxs();
  data::IAxsData* data = axs != nullptr ? axs->getData() : nullptr;
  if (data == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT,
                                        "Object not found");
    return false;
  }
  data->resetMaxLimitValues();
  return true;
}

namespace {
std::string kinName(IObjKin& kinematics) {
  IObj* object = kinematics.toIObj();
  dia::IDia* diagnosis = object != nullptr ? object->getDiagnosis() : nullptr;
  return diagnosis != nullptr ? diagnosis->getObjNameRef() : std::string();
}
}  // namespace

namespace {
// The kernel's check of the kinematics, run afresh; null where the
// kinematics has no joint-transformation data (not the kernel's own).
data::KinJointTrafoData* runKernelCheck(IObjKin& kinematics, const std::string& name) {
  const cfg::IKinCfg* config = kinematics.getKinCfg();
  data::IKinData* kinData = kinematics.getData();
  data::KinJointTrafoData* trafoData = kinData != nullptr ? kinData->getJointTrafoData() : nullptr;
  if (config == nullptr || trafoData == nullptr) return nullptr;
  trafoData->checkForUnambiguousCfg(*config, name);
  return trafoData;
}
}  // namespace

namespace {
// A kinematics without the kernel's joint-transformation data cannot be
// confirmed, so it is not reported valid.
std::unique_ptr<IDiagCollector> notConfirmed(const std::string& name) {
  std::unique_ptr<IDiagCollector> findings(createDiagCollectorObject());
  findings->addDiagnosis(MAIN_DIAG_KIN_CFG, DETAIL_DIAG_VALIDATION_FAILED, "",
                         "Kinematics %s: the joint transformation check is not available", name.c_str());
  return findings;
}
}  // namespace

std::unique_ptr<IDiagCollector> NodeCfgHelper::validateKinAxsCfg(IObjKin& kinematics) {
  const std::string name = kinName(kinematics);
  if (auto* trafoData = runKernelCheck(kinematics, name); trafoData != nullptr) {
    std::unique_ptr<IDiagCollector> findings(trafoData->getCheckErrorsAxes());
    if (findings) return findings;
  }
  return notConfirmed(name);
}

std::unique_ptr<IDiagCollector> NodeCfgHelper::validateKinJointTrafoCfg(IObjKin& kinematics) {
  const std::string name = kinName(kinematics);
  if (auto* trafoData = runKernelCheck(kinematics, name); trafoData != nullptr) {
    std::unique_ptr<IDiagCollector> findings(trafoData->getCheckErrorsJointTrafo());
    if (findings) return findings;
  }
  return notConfirmed(name);
}

}  // namespace motion::core::provider_new
