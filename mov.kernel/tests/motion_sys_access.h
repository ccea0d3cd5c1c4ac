#pragma once
// The system functions as a test that stands in for the kernel component
// uses them: with the services the component hands them, and the
// component's step that fills the motion common library's record of kernel
// functions, and its undoing.

#include "motion/core/system/motion_sys.h"
#include "motion/core/system/motion_sys_ext_dep.h"

namespace systest {

class TestMotionSys : public motion::core::MotionSys {
 public:
  using motion::core::MotionSys::clearExtDepRecord;
  using motion::core::MotionSys::storeAxisProfileManager;
  using motion::core::MotionSys::storeAxisProfileSystem;
  using motion::core::MotionSys::storeDataLayer;
  using motion::core::MotionSys::fillExtDepRecord;
  using motion::core::MotionSys::getMotionSysIf;
  using motion::core::MotionSys::getMotionSysIf2;
  using motion::core::MotionSys::setSystemStateComponent;
};

}  // namespace systest

namespace motion::core::test_access {

// The two tables of a system object that a test builds itself; in the
// product only the kernel component hands them out.
struct MotionSysTables : MotionSys {
  static MotionSysIfT* of(MotionSys& sys) { return (sys.*(&MotionSysTables::getMotionSysIf))(); }
  static MotionSysIf2T* of2(MotionSys& sys) { return (sys.*(&MotionSysTables::getMotionSysIf2))(); }
};

inline MotionSysIfT* motionSysIf(MotionSys& sys) { return MotionSysTables::of(sys); }
inline MotionSysIf2T* motionSysIf2(MotionSys& sys) { return MotionSysTables::of2(sys); }

}  // namespace motion::core::test_access
