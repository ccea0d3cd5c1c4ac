#include "motion/core/provider_new/nodes/state/node_state_base.h"

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/rt/rt_data.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/probe_value.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/motion_constants.h"
#include "motion/core/obj.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/execute.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/timing.h"

namespace motion::core {

const char* driveSafetyOperationModeToString(data::DriveSafetyOperationMode mode) {
  switch (static_cast<std::uint32_t>(mode)) {
    case 0:
      return "SOM_NORMAL_MODE";
    case 1:
      return "SOM_SAFE_LIMITED_SPEED";
    case 2:
      return "SOM_SAFE_HOLD";
    default:
      return "UNDEFINED SAFETY OPERATION MODE";
  }
}

namespace dia {
const char* cmdSourceToString(CmdSourceType type) {
  static const char* const texts[] = {"NOT_INIT", "key.bundle", "key.plc", "key.datalayer",
                                      "key.script", "key.file", "mov.kernel"};
  const auto index = static_cast<std::uint32_t>(type);
  return index < sizeof texts / sizeof texts[0] ? texts[index] : "ERROR";
}
}  // namespace dia

namespace cmd::kin {
const char* cmdTargetCOStoString(CmdTargetCOS cos) {
  static const char* const texts[] = {"UNDEF", "PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  const auto index = static_cast<std::int32_t>(cos);
  return index >= 0 && index < static_cast<std::int32_t>(sizeof texts / sizeof texts[0]) ? texts[index] : "UNDEF";
}
}  // namespace cmd::kin

namespace data {
const char* syncMotionStateToString(SyncMotionState state) {
  static const char* const texts[] = {"NO_SYNC_MOTION", "SYNCHRONIZED", "INITIAL_DYN_SYNCHRONIZING",
                                      "DYN_SYNCHRONIZING", "SYNC_ERROR"};
  return state < sizeof texts / sizeof texts[0] ? texts[state] : "UNKNOWN";
}
}  // namespace data

}  // namespace motion::core

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

// Below motion/state the cycle's two halves; below an object's address that
// object's own execution.
NodeStateBase::DlResult NodeStateBase::findSource(const std::string& address, const ITiming*& out) {
  out = nullptr;
  static const std::string global = "motion/state/";
  if (address.compare(0, global.size(), global) == 0) {
    auto* deps = ExtDepMgr::getInstance();
    ISystem* core = deps->getMotionSystem();
    IExecute* exec = core != nullptr ? core->getExecute() : nullptr;
    if (exec == nullptr) return dl::DL_INVALID_HANDLE;
    const bool determine = address.find("/determine-state-time/") != std::string::npos;
    out = determine ? exec->getTimingDetermineState() : exec->getTiming();
    return out != nullptr ? DlResult(dl::DL_OK) : DlResult(dl::DL_INVALID_HANDLE);
  }
  if (address.rfind("motion/axs/", 0) != 0 && address.rfind("motion/kin/", 0) != 0) return dl::DL_INVALID_ADDRESS;
  IObj* object = nullptr;
  const DlResult result = checkObjectKind(address, &object);
  if (static_cast<int32_t>(result) < 0) return result;
  out = object->getTiming();
  return out != nullptr ? DlResult(dl::DL_OK) : DlResult(dl::DL_INVALID_HANDLE);
}

NodeStateBase::DlResult NodeStateBase::checkObjectKind(const std::string& address, IObj** found) {
  const bool axisAddress = address.rfind("motion/axs/", 0) == 0;
  const bool kinAddress = address.rfind("motion/kin/", 0) == 0;
  if (!axisAddress && !kinAddress) return dl::DL_OK;
  IObj* object = nullptr;
  const DlResult result = getObject(address, object);
  if (static_cast<int32_t>(result) < 0) return result;
  // The address names the kind: an axis under motion/kin/ is no kinematics.
  const ObjectType kind = object != nullptr ? object->getObjectType() : ObjectType::Undefined;
  if ((axisAddress && kind != ObjectType::Axis) || (kinAddress && kind != ObjectType::Kinematics)) {
    return dl::DL_INVALID_ADDRESS;
  }
  if (found != nullptr) *found = object;
  return dl::DL_OK;
}

NodeStateBase::DlResult NodeStateBase::findSource(const std::string& address, IObj*& out) {
  out = nullptr;
  IObj* object = nullptr;
  const DlResult kind = checkObjectKind(address, &object);
  if (static_cast<int32_t>(kind) < 0) return kind;
  if (object == nullptr) return getObjectData(address, out);
  out = object;
  return dl::DL_OK;
}

NodeStateBase::DlResult NodeStateBase::findSource(const std::string& address, const dia::IDia*& out) {
  out = nullptr;
  if (address.find(node_tree::MOTION_STATE_DIAG_INFO) == std::string::npos) {
    const DlResult kind = checkObjectKind(address);
    if (static_cast<int32_t>(kind) < 0) return kind;
  }
  return getObjectData(address, out);
}

NodeStateBase::DlResult NodeStateBase::findSource(const std::string& address, const data::IAxsEncoderData*& out) {
  out = nullptr;
  data::IAxsData* axis = nullptr;
  const DlResult result = getObjectData(address, axis);
  if (static_cast<int32_t>(result) < 0) return result;
  out = axis != nullptr ? static_cast<const data::IAxsData*>(axis)->getAxsEncoderData() : nullptr;
  return out != nullptr ? DlResult(dl::DL_OK) : DlResult(dl::DL_INVALID_HANDLE);
}

void NodeStateBase::answerNoSource(const ResponseCallback& callback, DlResult result, const std::string& address) {
  if (static_cast<int32_t>(result) >= 0) result = dl::DL_INVALID_HANDLE;
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                      "Object with address %s does not exist", address.c_str());
}

void NodeStateBase::answerInterfaceMissing(const ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE, 0x0C560270u, "%s", "");
}

void NodeStateBase::plcOpenAxsStateToString(statemachine::PlcOpenStateAxis value, std::string& text) {
  const auto state = static_cast<std::int32_t>(value);
  static const char* const texts[] = {"DISABLED",          "STANDSTILL_PENDING",  "STANDSTILL", "HOMING",
                                      "DISCRETE_MOTION",   "CONTINUOUS_MOTION",   "COORDINATED_MOTION",
                                      "SYNCHRONIZED_MOTION", "STOPPING",          "ABORTING",   "ERRORSTOP",
                                      "OUTDATED",          "GANTRY_SLAVE",        "STOPPED"};
  if (state >= 0 && state < static_cast<std::int32_t>(sizeof texts / sizeof texts[0])) {
    text = texts[state];
  } else {
    text = "Invalid (" + std::to_string(state) + ")";
  }
}

void NodeStateBase::plcOpenKinStateToString(statemachine::PlcOpenStateGroup value, std::string& text) {
  const auto state = static_cast<std::int32_t>(value);
  static const char* const texts[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  if (state >= 0 && state < static_cast<std::int32_t>(sizeof texts / sizeof texts[0])) {
    text = texts[state];
  } else {
    text = "Invalid (" + std::to_string(state) + ")";
  }
}

void NodeStateBase::addNodes(IProviderMgr* manager) {
  addGlobalNodes(manager);
  addAxisNodes(manager);
  addKinematicsNodes(manager);
  addBrowseNodes(manager);
}

void NodeStateBase::addExtDependendNodes(IProviderMgr* manager) {
  addGenericSystemCapabilityNodes(manager);
  addGenericAxisCapabilityNodes(manager);
  addGenericKinCapabilityNodes(manager);
}


bool rtAvailableData(ISystem& system, std::vector<std::string>& names) {
  cfg::rt::IRTData* record = system.getRTData();
  if (record == nullptr) return false;
  names = record->getAllowedRTData();
  return true;
}

bool rtAvailableData(cfg::IAxsCfg& axs, std::vector<std::string>& names) {
  names = axs.getRTData().getAllowedRTData();
  return true;
}

bool rtAvailableData(cfg::IKinCfg& kin, std::vector<std::string>& names) {
  names = kin.getRTData().getAllowedRTData();
  return true;
}

}  // namespace motion::core::provider_new
