#pragma once
// How the system functions build the axes and kinematics they register, and
// how an axis takes the table of its axis profile. The system functions
// hold one of each: the kernel's own (kernel_objects.h) unless whoever builds
// the system hands it others, as a test or a benchmark does for its objects.

#include <cstdint>
#include <string>

#include "motion/core/motion_result.h"

namespace motion::core {
class IObj;
class ISystem;
}  // namespace motion::core

namespace motion::core::system {

class IMotionObjCreator {
 public:
  virtual ~IMotionObjCreator() = default;
  // A new axis of the category (1 drive, 2 encoder, 4 mover) for the system,
  // not yet registered; null when none was built.
  virtual IObj* createAxis(ISystem* system, const char* name, std::uint32_t category) = 0;
  virtual IObj* createKinematic(ISystem* system, const char* name) = 0;
  // Set-up of a new object once the system has given it its cycle time;
  // negative when the object cannot run. Objects built set up need nothing.
  virtual MotionResult initObject(ISystem* system, IObj* object) {
    (void)system;
    (void)object;
    return 0x100000;
  }
};

class IAxisProfileConnector {
 public:
  virtual ~IAxisProfileConnector() = default;
  // The axis takes the table of the profile of that name; negative when the
  // axis cannot take one or the profile is not there.
  virtual MotionResult connect(IObj* axis, const std::string& profile) = 0;
  virtual MotionResult disconnect(IObj* axis) = 0;
};

}  // namespace motion::core::system
