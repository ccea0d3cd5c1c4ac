/*
 * Makes one prototype of each joint transformation and offers them to the object factory under the
 * joint transformation type. A failure does not stop the loop, so the remaining transformations
 * still become available, and the result tells whether something went wrong.
 */
#include "motion/robotics/joint_trafo/register_joint_trafos.h"

#include <memory>
#include <new>

#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"
#include "motion/robotics/joint_trafo/mounted_orientation_2d.h"
#include "motion/robotics/joint_trafo/six_axis_robot_spherical_wrist.h"
#include "motion/robotics/joint_trafo/three_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"
#include "motion/robotics/joint_trafo/two_axis_delta_revolute_joints.h"
#include "motion/robotics/joint_trafo/two_axis_delta_slide.h"
#include "motion/robotics/joint_trafo/two_axis_parallelogram.h"

namespace motion::robotics::joint_trafo {

namespace core = motion::core;

core::MotionResult registerJointTrafos(core::IObjFactory* factory) {
  if (factory == nullptr) {
    return core::result::OBJ_FACTORY_E_FAILED;
  }
  // The mounted orientations need an entry per variant, because name, id and axes are fixed in the
  // constructor and createNew repeats the prototype's own variant. The array owns the prototypes;
  // those still in it on return are destroyed.
  std::unique_ptr<core::IAmCreatable> prototypes[] = {
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) SixAxisRobotSphericalWrist()),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) ThreeAxisDeltaRevoluteJoints()),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) TwoAxisDeltaRevoluteJoints()),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) TwoAxisDeltaSlide()),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) TwoAxisParallelogram()),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) ThreeAxisFlexStamper()),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation1D(MountedOrientation1D::X)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation1D(MountedOrientation1D::Y)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation1D(MountedOrientation1D::Z)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation2D(MountedOrientation2D::XY)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation2D(MountedOrientation2D::YX)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation2D(MountedOrientation2D::ZX)),
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) MountedOrientation2D(MountedOrientation2D::ZY)),
  };
  core::MotionResult result = core::result::OBJ_FACTORY_OK;
  for (auto& p : prototypes) {
    // With nothrow, a failed allocation of the object yields null. It is noted and skipped, since
    // there is nothing to register.
    if (p == nullptr) {
      result = core::result::OBJ_FACTORY_E_CREATE_FAILED;
      continue;
    }
    core::MotionResult const r = factory->registerObj(p, core::ObjFactoryType::JOINT_TRANSFORMATION);
    // Already registered counts as success, so calling this function again is not an error. With
    // several failures the last one is returned: a later registration error replaces an earlier
    // creation failure.
    if (core::isMotionFailure(r) && r != core::result::OBJ_FACTORY_E_ALREADY_REGISTERED) {
      result = r;
    }
  }
  return result;
}

}  // namespace motion::robotics::joint_trafo
