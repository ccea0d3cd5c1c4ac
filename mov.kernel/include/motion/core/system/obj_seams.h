#pragma once
// Where the axis and kinematics objects plug into the system core: their
// creation and the questions the global state machine asks of them. Until
// an object library sets a seam, creation answers an error and an object is
// never reported stopped or without power on a guess.

#include "motion/core/i_obj.h"

namespace motion::core {
class ISystem;

namespace system {

struct MotionObjSeams {
  IObj* (*createAxis)(ISystem* system, const char* name) = nullptr;
  IObj* (*createKinematic)(ISystem* system, const char* name) = nullptr;
  bool (*isStopped)(IObj* object) = nullptr;
  bool (*hasPower)(IObj* object) = nullptr;
};

void setMotionObjSeams(const MotionObjSeams& seams);
MotionObjSeams getMotionObjSeams();

}  // namespace system
}  // namespace motion::core

namespace motion::core::system {
// The preparation passes of an object; 0x140001 asks for another pass.
// Unset, the preparation walks have nothing to call.
struct MotionObjPrepSeams {
  MotionResult (*prepare)(IObj* object) = nullptr;
  MotionResult (*highPrioPrepare)(IObj* object) = nullptr;
};
void setMotionObjPrepSeams(const MotionObjPrepSeams& seams);
MotionObjPrepSeams getMotionObjPrepSeams();
inline constexpr MotionResult OBJ_PREPARE_AGAIN = 0x140001;
}  // namespace motion::core::system
