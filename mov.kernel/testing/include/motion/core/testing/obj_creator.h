#pragma once
// For test and benchmark programs: the axes and kinematics a system's
// functions build, in place of the kernel's own. The kernel asks the hook
// below, which only a program linking this seam defines; without it the
// kernel always builds its own objects.

#include <cstdint>
#include <memory>

#include "motion/core/motion_result.h"

namespace motion::core {
class IObj;
class ISystem;
class IMotionSys;
}  // namespace motion::core

namespace motion::core::testing {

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

// The kernel's own objects and their set-up, for a test's creator to fall
// back on.
std::shared_ptr<IMotionObjCreator> kernelObjects();
// What builds the objects of that system from now on; null gives back the
// kernel's own. An object already built stays as it is.
void setObjCreator(const IMotionSys& sys, std::shared_ptr<IMotionObjCreator> creator);
// The creator set for that system, else the kernel's own.
std::shared_ptr<IMotionObjCreator> getObjCreator(const IMotionSys& sys);

}  // namespace motion::core::testing

// The kernel's hook: the creator for that system (null: the kernel's own),
// `own` being the kernel's own creator. A null `own` tells that the system
// goes, so that a later one at the same address starts with the kernel's
// own objects.
extern "C" motion::core::testing::IMotionObjCreator* mov_kernel_obj_creator_seam(
    const motion::core::IMotionSys* sys, motion::core::testing::IMotionObjCreator* own)
    __attribute__((weak, visibility("default")));
