#include "state_kin_seam.h"

#include "motion/core/i_system.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/system/obj_seams.h"
#include "test_axs_cmd.h"

namespace nodes_test {

using namespace motion::core;

namespace {
kernel_test::TestKinFactory& factory() {
  static kernel_test::TestKinFactory instance;
  return instance;
}
}  // namespace

void installRealKinSeam() {
  system::MotionObjSeams seams = system::getMotionObjSeams();
  seams.createKinematic = [](ISystem* sys, const char* name) -> IObj* {
    auto* kin = new ObjKin(name, sys->getStateMachine(), &factory(), nullptr);
    kin->init({}, nullptr);
    return kin;
  };
  system::setMotionObjSeams(seams);
}

bool assignKinAxes(IObj* kin, const std::vector<IObj*>& axes) {
  auto* k = dynamic_cast<ObjKin*>(kin);
  if (k == nullptr) return false;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    auto* a = dynamic_cast<ObjAxs*>(axes[i]);
    if (a == nullptr || !k->getKinCfg()->addKinAxs(a->getName(), static_cast<cfg::KinAxsMeaning>(i), 0)) return false;
    if ((a->addToKinMaster(*k, true) & 0x80000000u) != 0) return false;
  }
  return true;
}

}  // namespace nodes_test
