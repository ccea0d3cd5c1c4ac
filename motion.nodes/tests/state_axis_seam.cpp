#include "state_axis_seam.h"

#include <atomic>

#include "motion/core/i_system.h"
#include "motion/core/obj_axs.h"
#include "motion/core/state/obj_stm_axs.h"
#include "../../mov.kernel/tests/obj_creator_fns.h"
#include "test_axs_cmd.h"
#include "testing/axis_with_factory.h"

namespace nodes_test {

using namespace motion::core;

namespace {
kernel_test::TestAxsFactory& factory() {
  static kernel_test::TestAxsFactory instance;
  return instance;
}

std::atomic<BootPreparation> g_preparation{nullptr};

// The kernel's axis as the boot meets it in these tests: consistent, free
// of device errors and reset at once, so that the state a test set stays; its preparation for
// running is the one the test chose, else done at once.
class StateAxis : public ObjAxs {
 public:
  using ObjAxs::ObjAxs;
  bool checkConsistency() override { return false; }
  // Without power for the system's state switches; at rest as the axis answers.
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override {
    const BootPreparation preparation = g_preparation.load();
    return preparation != nullptr ? preparation(this) : 0x140000;
  }
};
}  // namespace

void setAxisBootPreparation(BootPreparation preparation) { g_preparation.store(preparation); }

std::shared_ptr<motion::core::testing::IMotionObjCreator> realAxes(
    std::shared_ptr<motion::core::testing::IMotionObjCreator> rest) {
  g_preparation.store(nullptr);
  return std::make_shared<systest::FnObjCreator>(
      [](ISystem* sys, const char* name, std::uint32_t) -> IObj* {
        auto* axis = new testing_support::AxisWithFactory<StateAxis>(name, sys->getStateMachine(), &factory(), nullptr);
        axis->init({}, nullptr, nullptr, nullptr);
        return axis;
      },
      systest::KinFn{}, std::move(rest));
}

void setPlcOpenState(IObj* axis, std::int32_t state) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  auto* stm = a != nullptr ? dynamic_cast<statemachine::axs::ObjStmAxsPlcOpen*>(a->getStm()) : nullptr;
  if (stm != nullptr) stm->setState(static_cast<statemachine::PlcOpenStateAxis>(state));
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
  if (a->addCommand(info, static_cast<cmd::ICmd*>(command), id) != OBJ_OK) {
    delete command;  // a refused command stays the caller's
    return 0;
  }
  return id;
}

std::uint64_t addTypedCommand(IObj* axis, std::uint32_t type, int cycles) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  if (a == nullptr) return 0;
  auto* command = new kernel_test::TestAxsCmd(type, true);
  command->cycles = cycles;
  dia::CmdSourceInfo info{};
  info.type = dia::CmdSourceType::DATALAYER;
  info.name = "test";
  std::uint64_t id = 0;
  if (a->addCommand(info, static_cast<cmd::ICmd*>(command), id) != OBJ_OK) {
    delete command;  // a refused command stays the caller's
    return 0;
  }
  return id;
}

void prepareObject(IObj* object) {
  if (auto* o = dynamic_cast<Obj*>(object)) (void)o->prepare();
}

void executeObject(IObj* object) {
  if (auto* o = dynamic_cast<Obj*>(object)) (void)o->execute();
}

bool hasActiveCommand(IObj* object) {
  auto* o = dynamic_cast<Obj*>(object);
  return o != nullptr && o->getActiveCommand() != nullptr;
}

double axisCycleTime(IObj* axis) {
  auto* a = dynamic_cast<ObjAxs*>(axis);
  return a != nullptr ? a->getCycleTime() : 0.0;
}

std::uint32_t prepareAxisForRunning(IObj* object) {
  auto* a = dynamic_cast<ObjAxs*>(object);
  return a != nullptr ? a->ObjAxs::prepareForRunning() : 0x140000u;
}

bool setActiveCmdOptText(IObj* object, const std::string& text) {
  auto* o = dynamic_cast<Obj*>(object);
  cmd::ICmdFrame* frame = o != nullptr ? o->getActiveCommand() : nullptr;
  cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
  if (command == nullptr) return false;
  command->setCmdOptString(text);
  return true;
}

cmd::ICmd* newTestAxsCommand(std::uint32_t type) {
  return static_cast<cmd::ICmd*>(new kernel_test::TestAxsCmd(type, true));
}

}  // namespace nodes_test
