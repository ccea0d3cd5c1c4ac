#include "real_kin_seam.h"

#include <gtest/gtest.h>

#include "motion/core/obj_kin.h"

namespace realkin {

using namespace motion::core;

namespace {
// The tests' kinematics have no axes: the boot takes them as consistent,
// and they are at rest for the system's state switches.
class ScriptKin : public ObjKin {
 public:
  using ObjKin::ObjKin;
  bool checkConsistency() override { return false; }
  bool kinStopped() override { return true; }
};
}  // namespace

IObj* make(ISystem* system, const char* name) {
  auto* kin = new ScriptKin(name, system->getStateMachine(), nullptr, nullptr, nullptr, nullptr,
                            system->getDataProviderMgr());
  if (isMotionFailure(kin->init({}, nullptr, nullptr, nullptr))) {
    ADD_FAILURE() << "kinematics construction: " << kin->getDiagnosis()->getDescription();
    delete kin;
    return nullptr;
  }
  return kin;
}

}  // namespace realkin
