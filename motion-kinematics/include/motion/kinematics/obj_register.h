#pragma once
// Registration of the kinematics library's joint transformations in the
// object factory (category JOINT_TRANSFORMATION).

#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::kinematics {

class ObjRegister {
 public:
  // Registers one prototype per variant: "Cartesian_XY", "Cartesian_XZ",
  // "Cartesian_YZ", "Cartesian_XYZ", "Scara_LinearAxisFlange",
  // "Scara_LinearAxisBase". An ID already registered keeps its first
  // prototype and is no failure. 0x150000, or the last other failure;
  // 0xF0150001 for a null factory.
  static core::MotionResult registerAllObj(core::IObjFactory* factory);
};

}  // namespace motion::kinematics
