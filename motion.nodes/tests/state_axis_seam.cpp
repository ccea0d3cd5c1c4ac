#include "state_axis_seam.h"

#include "motion/core/i_system.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/system/obj_seams.h"
#include "test_axs_cmd.h"

namespace nodes_test {

using namespace motion::core;

namespace {
kernel_test::TestAxsFactory& factory() {
  static kernel_test::TestAxsFactory instance;
  return instance;
}
}  // namespace

void installRealAxisSeam() {
  system::MotionObjSeams seams = system::getMotionObjSeams();
  seams.createAxis = [](ISystem* sys, const char* name, std::uint32_t) -> IObj* {
    auto* axis = new ObjAxs(name, sys->getStateMachine(), &factory(), nullptr);
    axis->init({}, nullptr);
    return axis;
  };
  system::setMotionObjSeams(seams);
}

void setPlcOpenState(IObj* axis, std::int32_t state) {
  if (auto* a = dynamic_cast<ObjAxs*>(axis)) a->getStm()->setState(static_cast<statemachine::PlcOpenStateAxis>(state));
}

std::uint64_t addBufferedCommand(IObj* axis, const char* source) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  if (a == nullptr) return 0;
  // The axis keeps the command until it is done or the axis goes.
  auto* command = new kernel_test::TestAxsCmd(1, true);
  dia::CmdSourceInfo info{};
  info.type = dia::CmdSourceType::DATALAYER;
  info.name = source;
  info.number = 7;
  std::uint64_t id = 0;
  if (a->addCommand(info, static_cast<cmd::ICmd*>(command), id) != OBJ_OK) return 0;
  return id;
}

}  // namespace nodes_test
