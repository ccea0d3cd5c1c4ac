// Position, abort and power commands end to end on the kernel's axis over
// the simulated drive: moves one behind the other, a modulo axis, the
// position limits, a non-buffered move replacing a buffered one, the
// abort's braking limits and power off.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kernel_axis_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"

namespace {

using namespace kernel_e2e;
using statemachine::PlcOpenStateAxis;

constexpr double kVel = 0.1;

class AxisPositionE2E : public KernelAxisFixture {
 protected:
  // A buffered move of the type, prepared at once; the kernel's answer in added.
  std::uint64_t move(AxsCmdType type, double target, MotionResult* added = nullptr) {
    IAxsCmd* c = factory->createCommand(type, axis, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    AxsCmdPosDataT r;
    r.target = target;
    r.limits = DynamicLimitsT{kVel, 1.0, 1.0, 0, 0, 0, 0};
    AxsCmdPosDatum datum(r);
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), STS_OK);
    std::uint64_t id = 0;
    const MotionResult result = axis->addCommand(src, c->toICmd(), id);
    // A refused buffered command stays the caller's to delete, as the
    // kernel's command interface does.
    if (result != OK && c->toICmd()->mayBeDeleted() == STS_OK) factory->deleteCommand(c);
    if (added != nullptr) {
      *added = result;
    } else {
      EXPECT_EQ(result, OK) << axis->getDiagnosis()->getDescription();
    }
    while (axis->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  // Cycles until done, checking the velocity bound; the cycles run.
  int runWithinVel(std::uint64_t id, int n) {
    int i = 0;
    for (; i < n && axis->getCmdState(id) != CmdState::DONE; ++i) {
      cycle();
      EXPECT_TRUE(std::isfinite(axis->getData()->getIpoPos()));
      EXPECT_LE(std::fabs(axis->getData()->getIpoVel()), kVel + 1e-9) << "cycle " << i;
    }
    return i;
  }
};

TEST_F(AxisPositionE2E, RelativeAndAdditiveMovesBehindAnAbsoluteOne) {
  powerOn();
  const std::uint64_t abs = move(AxsCmdType::AXS_CMD_POS_ABS, 0.02);
  const std::uint64_t rel = move(AxsCmdType::AXS_CMD_POS_REL, 0.01);
  const std::uint64_t add = move(AxsCmdType::AXS_CMD_POS_ADD, -0.005);
  runWithinVel(abs, 2000);
  ASSERT_EQ(axis->getCmdState(abs), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.02, 1e-9);
  runWithinVel(rel, 2000);
  ASSERT_EQ(axis->getCmdState(rel), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.03, 1e-9) << "relative to the previous target";
  runWithinVel(add, 2000);
  ASSERT_EQ(axis->getCmdState(add), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.025, 1e-9) << "added to the previous target";
  cycle();
  cycle();
  EXPECT_NEAR(axis->getData()->getActualPos(), 0.025, 1e-9) << "read back from the drive";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

TEST_F(AxisPositionE2E, NonBufferedMoveReplacesTheRunningOne) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, static_cast<std::uint32_t>(AxsCmdType::AXS_CMD_POS_ABS)));
  powerOn();
  const std::uint64_t far = move(AxsCmdType::AXS_CMD_POS_ABS, 1.0);
  for (int i = 0; i < 150; ++i) cycle();
  const double reached = axis->getData()->getIpoPos();
  ASSERT_GT(reached, 0.0);
  AxsCmdPosDataT r;
  r.target = 0.01;
  r.limits = DynamicLimitsT{kVel, 1.0, 1.0, 0, 0, 0, 0};
  AxsCmdPosDatum datum(r);
  const std::uint64_t back = nonBuffered(AxsCmdType::AXS_CMD_POS_ABS, &datum);
  ASSERT_NE(back, 0u);
  runWithinVel(back, 3000);
  ASSERT_EQ(axis->getCmdState(back), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.01, 1e-9);
  EXPECT_NE(axis->getCmdState(far), CmdState::DONE) << "the buffered move never reached its target";
  for (int i = 0; i < 50; ++i) cycle();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.01, 1e-9) << "nothing of the replaced move runs on";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

TEST_F(AxisPositionE2E, AbortBrakesWithReasonableLimitsAndPowerOffDisables) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, static_cast<std::uint32_t>(AxsCmdType::AXS_CMD_ABORT)));
  powerOn();
  const std::uint64_t far = move(AxsCmdType::AXS_CMD_POS_ABS, 1.0);
  for (int i = 0; i < 200; ++i) cycle();
  ASSERT_GT(axis->getData()->getIpoVel(), 0.0);

  // Far above what the axis' velocity can use in one cycle: made reasonable
  // before the braking is planned, so the abort takes cycles, not a jump.
  AxsCmdAbortDatum abortValues(DynamicBreakLimitsT{5e8, 0.0, 0.0});
  const std::uint64_t abort = nonBuffered(AxsCmdType::AXS_CMD_ABORT, &abortValues);
  ASSERT_NE(abort, 0u);
  const double dt = axis->getCycleTime();
  double lastVel = axis->getData()->getIpoVel();
  int cycles = 0;
  for (; cycles < 2000 && axis->getCmdState(abort) != CmdState::DONE; ++cycles) {
    cycle();
    const double v = axis->getData()->getIpoVel();
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v - lastVel), 2.0 * kVel + 1e-9) << "cycle " << cycles;  // within 2 vmax / T
    lastVel = v;
  }
  ASSERT_EQ(axis->getCmdState(abort), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_GE(cycles, 1);
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_LT(axis->getData()->getIpoPos(), 1.0);
  EXPECT_NE(axis->getCmdState(far), CmdState::DONE);
  EXPECT_FALSE(drive.halted) << "an abort does not halt the drive";
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL) << "free for the next command";
  (void)dt;

  // Power off: the drive is switched off and the axis refuses motion.
  AxsCmdPowerDatum off{AxsCmdPowerDataT{false}};
  const std::uint64_t power = nonBuffered(AxsCmdType::AXS_CMD_POWER, &off);
  runUntilDone(power, 50);
  ASSERT_EQ(axis->getCmdState(power), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(drive.powerMode, APR_POWER_OFF);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::DISABLED);
  axis->getDiagnosis()->clear();
  MotionResult added = 0;
  const std::uint64_t refused = move(AxsCmdType::AXS_CMD_POS_ABS, 0.0, &added);
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_TRUE(added != OK || axis->getCmdState(refused) != CmdState::DONE);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C570100u) << axis->getDiagnosis()->getDescription();
}

// Position limits of the axis: a target beyond them is refused before it is
// queued; nothing moves. The kernel reports the refused initialisation with
// its own diagnosis over the command's and takes the axis to its error stop.
class AxisLimitsE2E : public AxisPositionE2E {
 protected:
  void configure() override {
    ASSERT_TRUE(axis->getAxsCfg()->setLimPosMin(-0.05));
    ASSERT_TRUE(axis->getAxsCfg()->setLimPosMax(0.05));
  }
};

TEST_F(AxisLimitsE2E, TargetInsideTheLimitsMoves) {
  powerOn();
  const std::uint64_t ok = move(AxsCmdType::AXS_CMD_POS_ABS, 0.04);
  runWithinVel(ok, 2000);
  ASSERT_EQ(axis->getCmdState(ok), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.04, 1e-9);
}

class AxisLimitRefusal : public AxisLimitsE2E, public ::testing::WithParamInterface<double> {};

TEST_P(AxisLimitRefusal, TargetBeyondThePositionLimitsIsRefused) {
  const double target = GetParam();
  powerOn();
  recorder.clear();
  MotionResult added = 0;
  const std::uint64_t id = move(AxsCmdType::AXS_CMD_POS_ABS, target, &added);
  // Taken; the limit check of its preparation refuses it.
  EXPECT_EQ(added, OK);
  EXPECT_NE(axis->getCmdState(id), CmdState::ACTIVE);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), target > 0 ? 0x0C560107u : 0x0C560106u);
  EXPECT_EQ(axis->getDiagnosis()->getDescription(), target > 0 ? "Commanded 60 mm, upper position limit 50 mm"
                                                               : "Commanded -70 mm, lower position limit -50 mm");
  for (int i = 0; i < 20; ++i) cycle();
  EXPECT_EQ(axis->getData()->getIpoPos(), 0.0) << "nothing moves";
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Targets, AxisLimitRefusal, ::testing::Values(0.06, -0.07),
                         [](const auto& info) { return info.param > 0 ? "above" : "below"; });

// A modulo axis takes the shortest way, across the modulo value.
class AxisModuloE2E : public AxisPositionE2E {
 protected:
  void configure() override {
    ASSERT_TRUE(axis->getAxsCfg()->setAxisModulo(true));
    ASSERT_TRUE(axis->getAxsCfg()->setAxisModuloValue(1.0));
  }
};

TEST_F(AxisModuloE2E, TakesTheShortestWayAcrossTheModuloValue) {
  powerOn();
  const std::uint64_t id = move(AxsCmdType::AXS_CMD_POS_ABS, 0.95);
  double minVel = 0.0, maxVel = 0.0;
  int cycles = 0;
  for (; cycles < 6000 && axis->getCmdState(id) != CmdState::DONE; ++cycles) {
    cycle();
    minVel = std::min(minVel, axis->getData()->getIpoVel());
    maxVel = std::max(maxVel, axis->getData()->getIpoVel());
  }
  ASSERT_EQ(axis->getCmdState(id), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_LT(minVel, 0.0) << "backwards through 0";
  EXPECT_EQ(maxVel, 0.0);
  // 0.05 m at 0.1 m/s and 1 m/s^2 takes well under a second; 0.95 m ten.
  EXPECT_LT(cycles * axis->getCycleTime(), 1.5);
  const double pos = axis->getData()->getIpoPos();
  EXPECT_NEAR(pos - std::floor(pos), 0.95, 1e-9);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// The axis reports command id 0 as done (the id the caller gets for no
// command). No command of the process may get it: the first move of this
// process, still waiting for the power, would read done before it ran.
TEST_F(AxisPositionE2E, NoCommandIsGivenTheIdThatReadsDone) {
  EXPECT_EQ(axis->getCmdState(0), CmdState::DONE);
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(move(AxsCmdType::AXS_CMD_POS_ABS, 0.01 * (i + 1)));
  for (std::uint64_t id : ids) {
    EXPECT_NE(id, 0u);
    EXPECT_NE(axis->getCmdState(id), CmdState::DONE) << id;
  }
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
}

// A reader of another thread (a data-layer node) copies the executing
// command's source while the cycle takes over new requests in ring frames
// and the collection frees the old ones: it always reads a whole name of
// one of the requests, never a frame handed to another command meanwhile.
TEST_F(AxisPositionE2E, ExecutingSourceReadWhileFramesAreCollected) {
  powerOn();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_acquire)) {
      const std::string name = axis->getExecCmdSrcName();
      if (name != "e2e" && name != "first" && name != "second" && name != "NO_CMD") bad.fetch_add(1);
    }
  });
  for (int i = 0; i < 300; ++i) {
    src.name = (i % 2 == 0) ? "first" : "second";
    const std::uint64_t id = nonBuffered(AxsCmdType::AXS_CMD_POWER, &powerOnValues);
    EXPECT_NE(id, 0u);
    cycle();
  }
  stop.store(true, std::memory_order_release);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_STREQ(axis->getExecCmdSrcName(), "second");
}

}  // namespace
