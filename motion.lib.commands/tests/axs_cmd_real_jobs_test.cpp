// A position command over the job library's own interpolation job: the
// command's publications must be what the job reads, and the job's
// set-points what the command writes into the axis data.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "axis_fixture.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/core/job/job_env.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;

namespace {

// The axis with the cycle share the interpolation job advances by.
class CycleAxis : public cmdtest::AxisDouble {
 public:
  // At 1 ms a cycle, a velocity limit of 10.0 allows a step of 0.01 per cycle; the tests derive
  // their step, time and cycle-count bounds from this value.
  double getCycleTime() const override { return 0.001; }
  double getRemainingCycleTime() const override { return remaining; }
  void setRemainingCycleTime(double seconds) override { remaining = seconds; }
  // This override would hide the base class's other overloads of the same name, so the
  // using-declaration below brings them back. The pointer is not owned: a test sets it to a local
  // frame and must null it before that frame goes out of scope, because the axis lives longer.
  ICmdFrame* getActiveCommand() const override { return active; }
  using cmdtest::AxisDouble::getActiveCommand;
  // Overwritten through the setter, so the tests refill it with a full cycle before each
  // execute().
  double remaining = 0.0;
};

// The library's interpolation job; the operation-mode switch stays a double.
class RealIpoEnv : public cmdtest::JobEnv {
 public:
  RealIpoEnv() {
    std::unique_ptr<IAmCreatable> ipo = std::make_unique<ipo::JobObjIpoAxs>();
    factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> vel = std::make_unique<ipo::JobObjIpoAxsVel>();
    factory()->registerObj(vel, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> opMode = std::make_unique<cmdtest::OpModeJobObjectDouble>();
    factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
  }
};

class RealIpoJob : public testing_support::FpCleanTest {
 protected:
  // Declared first so that the job objects are registered before the axis is built, and the
  // environment is destroyed after it.
  RealIpoEnv m_env;
  CycleAxis m_axis;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::DATALAYER, 1, "test"};
};

TEST_F(RealIpoJob, PositionCommandsReachTheirTargetsWithinTheirLimits) {
  struct Case {
    double start;
    double target;
    double vel;
    double acc;
  } cases[] = {
      {0.0, 0.05, 10.0, 100.0},   // never reaches its velocity
      {1.0, -2.0, 5.0, 200.0},    // backwards, with a constant-velocity phase
      {0.0, 0.0, 10.0, 100.0},    // already there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    m_axis.m_data.setIpoPos(c.start);
    // Declared before the command, so it is destroyed after it; the two hold raw pointers to each
    // other from setCommand() and setFrame() on.
    FrameDouble frame(1);
    auto cmd = std::make_unique<AxsCmdPosition>(AxsCmdType::AXS_CMD_POS_ABS, true);
    AxsCmdPosDataT r;
    r.target = c.target;
    r.limits = DynamicLimitsT{c.vel, c.acc, c.acc, 0, 0, 0, 0};
    AxsCmdPosDatum datum(r);
    ASSERT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
    ASSERT_EQ(m_axis.registerInterfaceOutputs(cmd.get()), STS_OK);
    ASSERT_EQ(cmd->init(m_src), STS_OK);
    frame.setCommand(cmd.get());
    cmd->setFrame(&frame);
    ASSERT_EQ(cmd->setCmdStateInBuffer(), STS_OK);
    ASSERT_EQ(cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
    ASSERT_NE(cmd->getJobObject(ipo::JobObjIpoAxs::ID), nullptr);

    m_axis.active = &frame;
    int cycles = 0;
    double lastPos = c.start;
    // The bound of 10000 cycles, 10 s of axis time, turns a command that never finishes into a
    // failed DONE check instead of a hang. The longest case, 3.0 at velocity 5.0 and acceleration
    // 200.0, needs about 0.625 s, or 625 cycles.
    while (cmd->getState() != CmdState::DONE && cycles < 10000) {
      m_axis.remaining = m_axis.getCycleTime();
      const CmdResult result = cmd->execute();
      ASSERT_FALSE(isCmdFailure(result)) << std::hex << result;
      const double pos = m_axis.m_data.getIpoPos();
      // The position may not jump: for the backwards case a step is at most 5.0 * 0.001 = 0.005.
      // The small margin absorbs rounding.
      EXPECT_LE(std::fabs(pos - lastPos), c.vel * m_axis.getCycleTime() + 1e-9);
      EXPECT_LE(std::fabs(m_axis.m_data.getIpoVel()), c.vel + 1e-9);
      lastPos = pos;
      ++cycles;
    }
    EXPECT_EQ(cmd->getState(), CmdState::DONE);
    // From 1.0 to -2.0 the bound is 3.0 / 0.005, about 600 cycles, and the cast can only loosen
    // it. It catches a command that jumps to its target.
    if (c.target != c.start) {
      // Interpolated: at least the time the velocity limit allows.
      EXPECT_GE(cycles, static_cast<int>(std::fabs(c.target - c.start) / (c.vel * m_axis.getCycleTime())));
    }
    EXPECT_NEAR(m_axis.m_data.getIpoPos(), c.target, 1e-9);
    m_axis.active = nullptr;
  }
}

// A command run from inside another one leaves the axis' distance and time
// to the one that runs it: the jobs ask the command itself.
TEST_F(RealIpoJob, RecursiveCommandWritesNoAdditionalData) {
  const DynamicLimitsT limits{10.0, 100.0, 100.0, 0, 0, 0, 0};
  for (const bool velocity : {false, true}) {
    for (const bool recursive : {false, true}) {
      SCOPED_TRACE(testing::Message() << "velocity " << velocity << " recursive " << recursive);
      m_axis.m_data.setIpoPos(0.0);
      // The axis is shared by all four combinations, so values left by a non-recursive run would
      // break the zero checks of the recursive run after it.
      m_axis.m_data.setIpoAdditionalData({});
      m_axis.m_data.setIpoDistToTarget(0.0);
      FrameDouble frame(1);
      std::unique_ptr<ICmd> cmd;
      if (velocity) {
        cmd = std::make_unique<AxsCmdVelocity>(true);
        AxsCmdVelDatum datum(AxsCmdVelDataT{5.0, false, limits});
        ASSERT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
      } else {
        cmd = std::make_unique<AxsCmdPosition>(AxsCmdType::AXS_CMD_POS_ABS, true);
        AxsCmdPosDataT r;
        r.target = 1.0;
        r.limits = limits;
        AxsCmdPosDatum datum(r);
        ASSERT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
      }
      ASSERT_EQ(m_axis.registerInterfaceOutputs(cmd.get()), STS_OK);
      ASSERT_EQ(cmd->init(m_src), STS_OK);
      if (velocity) {
        // The command's job-object list holds what it created, in order.
        const std::vector<job::IJobObject*>& jobs = cmd->getJobObjectVec();
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_STREQ(jobs[0]->getID(), ipo::JobObjIpoAxsVel::ID);
        EXPECT_EQ(cmd->getJobObject(ipo::JobObjIpoAxsVel::ID), jobs[0]);
      }
      frame.setCommand(cmd.get());
      cmd->setFrame(&frame);
      // Set before prepare() and the first execute(), so that the flag already holds for every
      // cycle that is checked.
      if (recursive) {
        cmd->setRecursiveCall();
      }
      ASSERT_EQ(cmd->setCmdStateInBuffer(), STS_OK);
      ASSERT_EQ(cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
      m_axis.active = &frame;
      // Ten cycles keep both commands in their acceleration phase: after 0.01 s at 100.0 the
      // velocity is about 1.0 and the distance about 0.005, far from the limits and from the
      // target 1.0.
      for (int i = 0; i < 10; ++i) {
        m_axis.remaining = m_axis.getCycleTime();
        ASSERT_FALSE(isCmdFailure(cmd->execute()));
      }
      EXPECT_GT(m_axis.m_data.getIpoPos(), 0.0);  // the positions are written either way
      const data::IpoAxsAdditionalDataT add = m_axis.m_data.getIpoAdditionalData();
      // Exact comparison is right here, since the values must still be the zeros written before
      // the run.
      if (recursive) {
        EXPECT_EQ(add.timeFromStart, 0.0);
        EXPECT_EQ(add.distFromStart, 0.0);
        EXPECT_EQ(m_axis.m_data.getIpoDistToTarget(), 0.0);
      } else {
        // Ten cycles of 0.001 s give 0.01 s. The distance equals the position only because the run
        // starts at 0.0.
        EXPECT_NEAR(add.timeFromStart, 10 * m_axis.getCycleTime(), 1e-12);
        EXPECT_NEAR(add.distFromStart, m_axis.m_data.getIpoPos(), 1e-12);
        // A velocity command has no target, so the remaining distance is checked for the position
        // command alone.
        if (!velocity) {
          EXPECT_NEAR(m_axis.m_data.getIpoDistToTarget(), 1.0 - m_axis.m_data.getIpoPos(), 1e-12);
        }
      }
      m_axis.active = nullptr;
    }
  }
}

}  // namespace
