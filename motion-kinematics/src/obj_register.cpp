/*
 * Registers prototypes of the supported robot kinematics, four CartesianRobot and two Scara
 * variants, with the object factory the caller passes in. All prototypes are built first, then
 * offered in turn; one failure does not stop the others, and the last failure seen becomes the
 * return value.
 */
#include "motion/kinematics/obj_register.h"

#include <memory>
#include <new>

#include "motion/core/joint_trafo/cartesian_robot.h"
#include "motion/core/joint_trafo/scara.h"

namespace motion::kinematics {

using core::joint_trafo::CartesianRobot;
using core::joint_trafo::Scara;

core::MotionResult ObjRegister::registerAllObj(core::IObjFactory* factory) {
  if (factory == nullptr) {
    return core::result::OBJ_FACTORY_E_FAILED;
  }
  std::unique_ptr<core::IAmCreatable> prototypes[] = {
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) CartesianRobot(CartesianRobot::XY)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) CartesianRobot(CartesianRobot::XZ)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) CartesianRobot(CartesianRobot::YZ)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) CartesianRobot(CartesianRobot::XYZ)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) Scara(Scara::LINEAR_AXIS_FLANGE)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) Scara(Scara::LINEAR_AXIS_BASE)),
  };
  core::MotionResult result = core::result::OBJ_FACTORY_OK;
  for (auto& p : prototypes) {
    // new (std::nothrow) gives null when memory runs out, so this is checked before the factory
    // sees it.
    if (p == nullptr) {
      result = core::result::OBJ_FACTORY_E_CREATE_FAILED;
      continue;
    }
    core::MotionResult const r = factory->registerObj(p, core::ObjFactoryType::JOINT_TRANSFORMATION);
    // An already registered type counts as success, so repeating the registration is no error.
    if (core::isMotionFailure(r) && r != core::result::OBJ_FACTORY_E_ALREADY_REGISTERED) {
      result = r;
    }
    // A prototype the factory did not take is destroyed with `p`.
  }
  return result;
}

}  // namespace motion::kinematics
