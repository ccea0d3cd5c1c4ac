#pragma once
// The system functions as a test that stands in for the kernel component
// uses them: with the services the component hands them, and the
// component's step that fills the motion common library's record of kernel
// functions, and its undoing.

#include "motion/core/system/motion_sys.h"

namespace systest {

class TestMotionSys : public motion::core::MotionSys {
 public:
  using motion::core::MotionSys::clearExtDepRecord;
  using motion::core::MotionSys::storeAxisProfileManager;
  using motion::core::MotionSys::storeDataLayer;
  using motion::core::MotionSys::fillExtDepRecord;
  using motion::core::MotionSys::setSystemStateComponent;
};

}  // namespace systest
