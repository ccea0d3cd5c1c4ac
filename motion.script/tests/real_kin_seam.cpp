#include "real_kin_seam.h"

#include <gtest/gtest.h>

#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/obj_kin.h"

namespace realkin {

using namespace motion::core;

IObj* make(ISystem* system, const char* name) {
  auto* kin = new ObjKin(name, system->getStateMachine(), CmdFactories::getInstance().getKinCmdFactory(),
                         system->getDataProviderMgr());
  if (isMotionFailure(kin->getConstructionResult()) || isMotionFailure(kin->init({}, nullptr))) {
    ADD_FAILURE() << "kinematics construction: " << kin->getDiagnosis()->getDescription();
    delete kin;
    return nullptr;
  }
  kin->setLookups(system->getObjFactory(), system->getObjectManager());
  return kin;
}

}  // namespace realkin
