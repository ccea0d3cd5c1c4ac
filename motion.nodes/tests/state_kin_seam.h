#pragma once
// The kernel's real kinematics object for the state value tests, built by
// the system functions (the kernel header of the kinematics cannot share a
// translation unit with the shared address header).

#include <memory>
#include <string>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/i_obj.h"
#include "motion/core/testing/obj_creator.h"

namespace nodes_test {

// Kinematics that are the kernel's ObjKin, axes those of `rest`.
std::shared_ptr<motion::core::testing::IMotionObjCreator> realKinematics(std::shared_ptr<motion::core::testing::IMotionObjCreator> rest);
// The system functions build such kinematics from now on, axes as before.
inline void useRealKinematics(const motion::core::IMotionSys& sys) {
  motion::core::testing::setObjCreator(sys, realKinematics(motion::core::testing::getObjCreator(sys)));
}
// Puts the axes into the kinematics' slots 0, 1, 2, ... as its slaves.
bool assignKinAxes(motion::core::IObj* kin, const std::vector<motion::core::IObj*>& axes);
// A kernel test command queued on the kinematics, with job data; with
// `geometryCoordSys` >= 0 its geometry publishes a pose information whose
// coordinate system is that code (axis info: 1, 2, 9, then 0; position
// capability 7, orientation capability 1). It runs for `cycles` cycles.
// Its id or 0.
std::uint64_t addKinCommand(motion::core::IObj* kin, int geometryCoordSys, int cycles = 1000);
// The same with a geometry that publishes `info` as it stands.
std::uint64_t addKinCommand(motion::core::IObj* kin, const motion::core::cmd::KinPoseInfo& info);
// The same whose job data hold the geometry datum without a geometry in it.
std::uint64_t addKinCommandWithEmptyGeometryDatum(motion::core::IObj* kin, int cycles = 1000);

}  // namespace nodes_test
