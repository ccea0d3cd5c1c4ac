#include <gtest/gtest.h>

#include "job_doubles.h"
#include "kin_fixture.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/testing/obj_kin_test_access.h"
#include "motion/core/state/i_state_machine.h"
#include "testing/fp_guard.h"

using namespace motion::core;

namespace {

class Running : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_RUNNING; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "running"; }
};

class KernelKin : public testing_support::FpCleanTest {};

// The kernel's kinematics object with the library's factory: it builds its
// dummy, makes it active on init, publishes its data to it and initialises
// it before running, runs it in the cycle (never collected) and deletes it
// with itself.
TEST_F(KernelKin, RunsAndOwnsTheDummyOfTheRealFactory) {
  cmdtest::KinJobEnv env;
  // The dummy carries the machine coordinate-system job of the job library
  // (without a configured set, its Cartesian fall-back).
  std::unique_ptr<IAmCreatable> mcs = std::make_unique<job::JobObjMCS>();
  env.factory()->registerObj(mcs, ObjFactoryType::JOB_OBJECT);
  Running global;
  auto* factory = CmdFactories::getInstance().getKinCmdFactory();
  ASSERT_NE(factory, nullptr);
  auto kin = std::make_unique<ObjKin>("robot", &global, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(kin->init({}, nullptr, nullptr, nullptr), 0x140000u) << kin->getDiagnosis()->getDescription();
  // Initialised again on the way to running (a new configuration): its job
  // data start empty, so the object's data are published once more without
  // a second publication.
  ASSERT_EQ(kin->prepareForRunning(), 0x140000u) << kin->getDiagnosis()->getDescription();
  for (int i = 0; i < 5; ++i) {
    kin->execute();
    kin->getCmdBuffer()->garbageCollection();
  }
  cmd::ICmdFrame* active = kin->getActiveCommand();
  ASSERT_NE(active, nullptr);
  ASSERT_NE(active->getCommand(), nullptr);
  ASSERT_NE(active->getCommand()->toIKinCmd(), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(active->getCommand()->toIKinCmd()->getCmdType()), 1u);
  EXPECT_STREQ(active->getCommand()->getCmdName(), "Dummy");
  EXPECT_EQ(active->getCmdState(), cmd::CmdState::DONE);
  kin.reset();  // the dummy goes with its kinematics (ASan watches)
}

}  // namespace
