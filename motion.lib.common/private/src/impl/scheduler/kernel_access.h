#pragma once
// One step's view of the motion-system record: every entry the step calls
// is loaded once, so a record the kernel clears meanwhile shows up as
// missing functions and never as a handle of one fill with a function of
// another.

#include <cstring>

#include "motion/common/ext_dep_mgr.h"

namespace motion::core::detail {

using motion::common::ExtDepMotionSysIF;

struct KernelView {
  void* handle = nullptr;
  motion::common::SetCycleTimeFn setCycleTime = nullptr;
  motion::common::GetMotionStateFn getMotionState = nullptr;
  motion::common::RequestMotionStateFn requestMotionState = nullptr;
  motion::common::SetObjErrorLevelFn setObjErrorLevel = nullptr;
  motion::common::GetDiagObjFn getDiagObj = nullptr;
  motion::common::AllMotionObjectsStoppedFn allMotionObjectsStopped = nullptr;
  motion::common::AllAxesHaveNoPowerFn allAxesHaveNoPower = nullptr;
  motion::common::SetMotionComponentStateFn setMotionComponentState = nullptr;

  static KernelView load() {
    const ExtDepMotionSysIF& sys = *motion::common::ExtDepMgr::getInstance().getExtDepMotionSysIF();
    KernelView view;
    view.handle = sys.getHandle();
    view.setCycleTime = sys.get<motion::common::SetCycleTimeFn>(ExtDepMotionSysIF::SET_CYCLE_TIME);
    view.getMotionState = sys.get<motion::common::GetMotionStateFn>(ExtDepMotionSysIF::GET_MOTION_STATE);
    view.requestMotionState =
        sys.get<motion::common::RequestMotionStateFn>(ExtDepMotionSysIF::REQUEST_MOTION_STATE);
    view.setObjErrorLevel = sys.get<motion::common::SetObjErrorLevelFn>(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL);
    view.getDiagObj = sys.get<motion::common::GetDiagObjFn>(ExtDepMotionSysIF::GET_DIAG_OBJ);
    view.allMotionObjectsStopped =
        sys.get<motion::common::AllMotionObjectsStoppedFn>(ExtDepMotionSysIF::ALL_MOTION_OBJECTS_STOPPED);
    view.allAxesHaveNoPower =
        sys.get<motion::common::AllAxesHaveNoPowerFn>(ExtDepMotionSysIF::ALL_AXES_HAVE_NO_POWER);
    view.setMotionComponentState =
        sys.get<motion::common::SetMotionComponentStateFn>(ExtDepMotionSysIF::SET_MOTION_COMPONENT_STATE);
    return view;
  }

  // Handle and motion state functions.
  bool hasStateFunctions() const { return handle != nullptr && getMotionState != nullptr && requestMotionState != nullptr; }
  // Steps that only read the motion state need nothing else.
  bool hasReadFunctions() const { return handle != nullptr && getMotionState != nullptr; }
  bool hasPreconditionFunctions() const {
    return handle != nullptr && allMotionObjectsStopped != nullptr && allAxesHaveNoPower != nullptr &&
           getDiagObj != nullptr;
  }
  // The axis checks alone, as the preparation callable's begin steps name them.
  bool hasAxisFunctions() const {
    return handle != nullptr && allMotionObjectsStopped != nullptr && allAxesHaveNoPower != nullptr;
  }
  // The system diagnosis, or none when the record lacks the function.
  dia::IDia* systemDiaIfAny() const { return getDiagObj != nullptr ? getDiagObj(handle, nullptr) : nullptr; }
  bool preconditionsMet() const { return allMotionObjectsStopped(handle) && allAxesHaveNoPower(handle); }
  dia::IDia* systemDia() const { return getDiagObj(handle, nullptr); }
  bool motionStateIs(const char* name) const {
    const char* state = getMotionState(handle);
    return state != nullptr && std::strcmp(state, name) == 0;
  }
};

inline constexpr const char* MOTION_STATE_ERROR = "Error";
inline constexpr const char* MOTION_STATE_BOOTING = "Booting";
inline constexpr const char* MOTION_STATE_RUNNING = "Running";
inline constexpr const char* MOTION_STATE_CONFIGURATION = "Configuration";

}  // namespace motion::core::detail

namespace motion::core::detail {
inline bool stateIs(const char* state, const char* name) { return state != nullptr && std::strcmp(state, name) == 0; }
}  // namespace motion::core::detail
