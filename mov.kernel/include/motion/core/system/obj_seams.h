#pragma once
// Where the system core creates the axis and kinematics objects, adds axes
// to a kinematics and connects axis profiles. The kernel's bundle fills
// every entry with its own objects (installKernelObjSeams); a test or
// benchmark may put objects of its own in. An unset entry makes creation
// answer an error.

#include <cstdint>
#include <string>

#include "motion/core/i_obj.h"

namespace motion::core {
class ISystem;

namespace system {

struct MotionObjSeams {
  // Category 1 drive axis, 2 encoder axis, 4 mover axis.
  IObj* (*createAxis)(ISystem* system, const char* name, std::uint32_t category) = nullptr;
  IObj* (*createKinematic)(ISystem* system, const char* name) = nullptr;
  // Object set-up after construction: cycle time and init; negative fails.
  MotionResult (*initObject)(IObj* object, double cycleTime) = nullptr;
  // Kinematics configuration: add an axis with meaning and direction.
  bool (*addKinAxs)(IObj* kin, const char* axis, std::uint32_t meaning, std::uint32_t direction) = nullptr;
  // The axis profile adapter of an axis: connect to the named profile, release it.
  MotionResult (*connectAxisProfile)(IObj* axis, const std::string& profile) = nullptr;
  MotionResult (*disconnectAxisProfile)(IObj* axis) = nullptr;
};

void setMotionObjSeams(const MotionObjSeams& seams);
MotionObjSeams getMotionObjSeams();

}  // namespace system
}  // namespace motion::core
