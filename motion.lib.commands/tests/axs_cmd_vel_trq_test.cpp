#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "axis_fixture.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;

namespace {

// The torque interpolation job: a constant torque and, each cycle, the
// velocity limit the test sets.
class TrqJobDouble : public job::JobObjectBase {
 public:
  TrqJobDouble* createNew() const override { return new TrqJobDouble(); }
  const char* getID() const override { return JOB_OBJ_IPO_AXS_TRQ; }
  MotionResult registerOutputs(job::IJobDataHandler* h) override {
    if (h->registerPublish(trq.getMyID(), &job::SectionNameList::g_execDynamics, "JobObjIpoAxsTrq", &trq) != 0 ||
        h->registerPublish(velLimit.getMyID(), &job::SectionNameList::g_execDynamics, "JobObjIpoAxsTrq",
                           &velLimit) != 0) {
      return 0xF0000004;
    }
    return 0;
  }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (type != job::JOBLIST_EXECUTION) return job::JOB_E_NO_JOBS_FOR_LIST;
    return list->addJob(
        [this] {
          trq.set(1.0);
          velLimit.set(limitNow);
          return job::JobResult{0};
        },
        "JobObjIpoAxsTrq::execute", job::SectionNameList::g_execDynamics.id);
  }
  IpoAxsTrqDatum trq;
  TorqueVelLimitDatum velLimit;
  static inline double limitNow = 0.0;
};

class Torque : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override {
    TracedTest::SetUp();
    std::unique_ptr<IAmCreatable> trq = std::make_unique<TrqJobDouble>();
    m_env.factory()->registerObj(trq, ObjFactoryType::JOB_OBJECT);
    ASSERT_TRUE(m_axis.m_cfg.setLimTrqPos(10.0));
    ASSERT_TRUE(m_axis.m_cfg.setLimTrqNeg(10.0));
  }
  void fpTearDown() override { TracedTest::TearDown(); }

  cmdtest::AxisJobEnv m_env;
  cmdtest::DriveAxis m_axis;
  AxsCmdFactory m_factory;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::PLC, 7, "plc"};
};

// The velocity limits in torque mode follow the job's limit each cycle,
// bounded by the axis' own; a limit that is no number is not written (its
// comparison with the axis limit would raise the invalid flag in the cycle).
TEST_F(Torque, VelocityLimitFollowsTheJobAndSkipsALimitThatIsNoNumber) {
  IAxsCmd* nb = m_factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_TORQUE, m_axis);
  ASSERT_NE(nb, nullptr);
  ICmd* cmd = nb->toICmd();
  ASSERT_EQ(m_axis.registerInterfaceOutputs(cmd), STS_OK);
  ASSERT_EQ(cmd->init(m_src), STS_OK);
  AxsCmdTorqueDatum request(AxsCmdTorqueDataT{1.0, 50.0, DynamicLimitsT{0.05, 1.0, 1.0, 0, 0, 0, 0}});
  ASSERT_EQ(cmd->setCmdValues(&request, m_src, &m_axis, false), STS_OK);
  FrameDouble frame(0x8000000000000001ull, cmd);
  cmd->setFrame(&frame);
  ASSERT_EQ(nb->resetCmdState(), STS_OK);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Cycle {
    double jobLimit;
    double pos, neg;  // the axis' torque-mode velocity limits afterwards
  };
  const Cycle cycles[] = {
      {0.05, 0.05, -0.05},
      {nan, 0.05, -0.05},  // kept from the cycle before
      {1e9, 100.0, -100.0},
      {nan, 100.0, -100.0},
      {inf, 100.0, -100.0},
      {0.02, 0.02, -0.02},
  };
  for (const Cycle& c : cycles) {
    SCOPED_TRACE(c.jobLimit);
    TrqJobDouble::limitNow = c.jobLimit;
    EXPECT_FALSE(isCmdFailure(cmd->execute()));
    EXPECT_EQ(cmd->getState(), CmdState::ACTIVE);
    EXPECT_EQ(m_axis.m_data.getTrqVelLimitPos(), c.pos);
    EXPECT_EQ(m_axis.m_data.getTrqVelLimitNeg(), c.neg);
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0);
  }
  cmd->setFrame(nullptr);
}

// A value that is no number passes every comparison of the limit checks
// (and would raise the invalid flag in the cycle): such a request is
// refused in the caller's thread, without a flag.
TEST_F(Torque, RequestsThatAreNoNumberAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DynamicLimitsT lim{0.05, 1.0, 1.0, 0, 0, 0, 0};
  DynamicLimitsT nanAcc = lim;
  nanAcc.acc = nan;
  IAxsCmd* vel = m_factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_VELOCITY, m_axis);
  IAxsCmd* trq = m_factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_TORQUE, m_axis);
  ASSERT_NE(vel, nullptr);
  ASSERT_NE(trq, nullptr);
  const struct {
    const char* what;
    bool velocity;
    double value, ramp;
    DynamicLimitsT limits;
    CmdResult expected;
  } cases[] = {
      {"velocity no number", true, nan, 0.0, lim, ERR_NOK},
      {"velocity limit no number", true, 0.01, 0.0, nanAcc, ERR_NOK},
      {"torque no number", false, nan, 50.0, lim, ERR_NOK},
      {"torque ramp no number", false, 1.0, nan, lim, ERR_NOK},
      {"torque limit no number", false, 1.0, 50.0, nanAcc, ERR_NOK},
      {"torque within its limits", false, 1.0, 50.0, lim, STS_OK},
  };
  for (const auto& c : cases) {
    m_trace.clear();
    CmdResult r = 0;
    if (c.velocity) {
      AxsCmdVelDatum request(AxsCmdVelDataT{c.value, false, c.limits});
      r = vel->toICmd()->setCmdValues(&request, m_src, &m_axis, false);
    } else {
      AxsCmdTorqueDatum request(AxsCmdTorqueDataT{c.value, c.ramp, c.limits});
      r = trq->toICmd()->setCmdValues(&request, m_src, &m_axis, false);
    }
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << c.what;
    // The refusal is the result code alone.
    EXPECT_TRUE(m_trace.lines().empty()) << c.what;
  }
}

}  // namespace
