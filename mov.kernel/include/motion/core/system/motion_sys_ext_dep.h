#pragma once
// The system object's entries in the motion common library's record of
// kernel functions. Kept apart from motion_sys.h: the record's header
// brings the common library's namespace, which the kernel's users do not
// expect beside their own.

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/system/motion_sys.h"

extern "C" {
// Two data functions the record also carries.
std::uint8_t MOV_KERNEL_AllMotionObjectsStopped(void* h);
std::uint8_t MOV_KERNEL_AllAxesHaveNoPower(void* h);
}

namespace motion::core {

inline bool MotionSys::motionObjectExists(void* handle, const char* name) {
  return handle != nullptr && MOV_KERNEL_GetMotionObject(handle, name) != nullptr;
}

inline void MotionSys::fillExtDepRecord() {
  using motion::common::ExtDepMotionSysIF;
  auto* record = motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
  record->set(ExtDepMotionSysIF::TRIGGER_EXECUTION, &MOV_KERNEL_TriggerExecution);
  record->set(ExtDepMotionSysIF::SET_CYCLE_TIME, &MOV_KERNEL_SetCycleTime);
  record->set(ExtDepMotionSysIF::GET_MOTION_STATE, &MOV_KERNEL_GetMotionState);
  record->set(ExtDepMotionSysIF::REQUEST_MOTION_STATE, &MOV_KERNEL_RequestMotionState);
  record->set(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL, &MOV_KERNEL_SetObjErrorLevel);
  record->set(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL_BY_NAME, &MOV_KERNEL_SetObjErrorLevelByName);
  record->set(ExtDepMotionSysIF::RESET_ALL_OBJ_WITH_ERROR, &MOV_KERNEL_ResetAllObjWithError);
  record->set(ExtDepMotionSysIF::GET_DIAG_OBJ, &MOV_KERNEL_GetDiagObj);
  record->set(ExtDepMotionSysIF::MOTION_OBJECT_EXISTS, &MotionSys::motionObjectExists);
  record->set(ExtDepMotionSysIF::RESET_OBJ_WITH_ERROR, &MOV_KERNEL_ResetObjWithError);
  record->set(ExtDepMotionSysIF::ALL_MOTION_OBJECTS_STOPPED, &MOV_KERNEL_AllMotionObjectsStopped);
  record->set(ExtDepMotionSysIF::ALL_AXES_HAVE_NO_POWER, &MOV_KERNEL_AllAxesHaveNoPower);
  record->set(ExtDepMotionSysIF::TRIGGER_HIGH_PRIO_PREPARATION, &MOV_KERNEL_TriggerHighPrioPreparation);
  record->set(ExtDepMotionSysIF::SET_MOTION_COMPONENT_STATE, &MOV_KERNEL_SetMotionComponentState);
  record->set(ExtDepMotionSysIF::TRIGGER_DETERMINE_STATE, &MOV_KERNEL_TriggerDetermineState);
  record->set(ExtDepMotionSysIF::TRIGGER_VALUE_GENERATION, &MOV_KERNEL_TriggerValueGeneration);
  // The handle last: a reader that sees it sees the functions.
  record->setHandle(static_cast<IMotionSys*>(this));
}

inline void MotionSys::clearExtDepRecord() {
  auto* record = motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
  if (record->getHandle() == static_cast<IMotionSys*>(this)) {
    record->clear();
  }
}

}  // namespace motion::core
