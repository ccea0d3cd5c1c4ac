#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "axs_cmd_test_access.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

// Requests of one non-buffered command from two threads while the cycle
// runs it and takes each new request over: no request is torn, every value
// the cycle takes was requested whole (ThreadSanitizer checks the rest).
TEST(NonBufferedStaging, RequestsFromTwoThreadsWhileTheCycleRuns) {
  cmdtest::AxisJobEnv env;
  cmdtest::DriveAxis axis;
  AxsCmdFactory factory;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "dl"};
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, axis);
  ASSERT_EQ(axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(src), STS_OK);
  auto* cmd = static_cast<AxsCmdPosition*>(nb->toICmd());

  // Target and velocity travel together: a torn request would pair them wrong.
  auto request = [](int k) {
    AxsCmdPosDataT r;
    r.target = 0.001 * k;
    r.limits = DynamicLimitsT{1.0 + k, 100, 100, 0, 0, 0, 0};
    return r;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 2; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        AxsCmdPosDatum datum(request(1 + (i % 40) + 40 * t));
        if (cmd->setCmdValues(&datum, src, &axis, false) != STS_OK) ++refused;
      }
    });
  }
  std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
  bool paired = true;
  for (int activation = 0; activation < 300; ++activation) {
    frames.push_back(std::make_unique<cmdtest::FrameDouble>(activation + 1, cmd));
    cmd->setFrame(frames.back().get());
    cmd->resetCmdState();
    for (int cycle = 0; cycle < 3; ++cycle) cmd->execute();
    const AxsCmdPosDataT& p = AxsCmdTestAccess::params(*cmd);
    const int k = static_cast<int>(p.target * 1000.0 + 0.5);
    if (k != 0 && (p.limits.vel != 1.0 + k || AxsCmdTestAccess::limits(*cmd).vel != 1.0 + k)) paired = false;
  }
  stop = true;
  for (auto& th : callers) th.join();
  EXPECT_TRUE(paired);
  EXPECT_EQ(refused.load(), 0);
}

// A command whose request is being copied while the cycle takes it over:
// the caller copies the current request again and again, so the cycle
// often finds the request's lock held; it waits for the copy and runs with
// that request, never with the values of the request before. Returns how
// many of 300 cycles ran with another request.
template <typename Command, typename Datum, typename Env = cmdtest::AxisJobEnv, typename Make, typename Read>
int takenOtherThanRequested(AxsCmdType type, Make make, Read read) {
  Env env;
  cmdtest::DriveAxis axis;
  AxsCmdFactory factory;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 1, "dl"};
  IAxsCmd* nb = factory.allocateNonBuffCmd(type, axis);
  EXPECT_EQ(axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  EXPECT_EQ(nb->toICmd()->init(src), STS_OK);
  auto* command = static_cast<Command*>(nb->toICmd());
  std::atomic<int> current{1};
  std::atomic<int> copied{0};
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::thread caller([&] {
    while (!stop.load()) {
      const int k = current.load();
      Datum datum(make(k));
      if (command->setCmdValues(&datum, src, &axis, false) != STS_OK) ++refused;
      copied.store(k);
    }
  });
  std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
  int wrong = 0;
  for (int k = 1; k <= 300; ++k) {
    current.store(k);
    while (copied.load() != k) std::this_thread::yield();
    frames.push_back(std::make_unique<cmdtest::FrameDouble>(k, command));
    command->setFrame(frames.back().get());
    command->resetCmdState();
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (command->getState() == CmdState::CREATED && std::chrono::steady_clock::now() < cap) command->execute();
    if (read(*command) != k) ++wrong;
  }
  stop = true;
  caller.join();
  EXPECT_EQ(refused.load(), 0);
  return wrong;
}

TEST(NonBufferedStaging, AJogTakesTheRequestBeingCopiedNotThePreviousOne) {
  EXPECT_EQ((takenOtherThanRequested<AxsCmdJog, AxsCmdJogDatum>(
                AxsCmdType::AXS_CMD_JOG_REL,
                [](int k) {
                  AxsCmdJogDataT r;
                  r.increment = 0.001 * k;
                  r.direction = 1.0;
                  r.limits = DynamicLimitsT{1.0, 100, 100, 0, 0, 0, 0};
                  return r;
                },
                [](const AxsCmdJog& c) { return static_cast<int>(AxsCmdTestAccess::params(c).increment * 1000.0 + 0.5); })),
            0);
}

// The same for the position command (velocity and torque take their
// requests the same way).
TEST(NonBufferedStaging, APositionTakesTheRequestBeingCopiedNotThePreviousOne) {
  const DynamicLimitsT limits{1.0, 100, 100, 0, 0, 0, 0};
  const auto milli = [](double v) { return static_cast<int>(v * 1000.0 + 0.5); };
  EXPECT_EQ((takenOtherThanRequested<AxsCmdPosition, AxsCmdPosDatum>(
                AxsCmdType::AXS_CMD_POS_ABS,
                [&](int k) {
                  AxsCmdPosDataT r;
                  r.target = 0.001 * k;
                  r.limits = limits;
                  return r;
                },
                [&](const AxsCmdPosition& c) { return milli(AxsCmdTestAccess::params(c).target); })),
            0)
      << "pos-abs";
}

// The library's velocity and torque interpolation jobs; the operation-mode
// switch stays a double.
class ContinuousJobEnv : public cmdtest::JobEnv {
 public:
  ContinuousJobEnv() {
    std::unique_ptr<IAmCreatable> vel = std::make_unique<ipo::JobObjIpoAxsVel>();
    factory()->registerObj(vel, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> trq = std::make_unique<ipo::JobObjIpoAxsTrq>();
    factory()->registerObj(trq, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> opMode = std::make_unique<cmdtest::OpModeJobObjectDouble>();
    factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
  }
};

// A velocity and a torque request reach the reused non-buffered command
// from the caller's thread while the cycle runs it: each activation runs
// with the whole request being copied.
TEST(NonBufferedStaging, VelocityAndTorqueTakeTheRequestBeingCopied) {
  const DynamicLimitsT limits{1.0, 100, 100, 0, 0, 0, 0};
  const auto milli = [](double v) { return static_cast<int>(v * 1000.0 + 0.5); };
  EXPECT_EQ((takenOtherThanRequested<AxsCmdVelocity, AxsCmdVelDatum, ContinuousJobEnv>(
                AxsCmdType::AXS_CMD_VELOCITY,
                [&](int k) {
                  AxsCmdVelDataT r;
                  r.targetVel = 0.001 * k;
                  r.limits = limits;
                  return r;
                },
                [&](const AxsCmdVelocity& c) { return milli(AxsCmdTestAccess::params(c).targetVel); })),
            0)
      << "velocity";
  EXPECT_EQ((takenOtherThanRequested<AxsCmdTorque, AxsCmdTorqueDatum, ContinuousJobEnv>(
                AxsCmdType::AXS_CMD_TORQUE,
                [&](int k) {
                  AxsCmdTorqueDataT r;
                  r.targetTorque = 0.001 * k;
                  r.torqueRamp = 1.0;
                  r.limits = limits;
                  return r;
                },
                [&](const AxsCmdTorque& c) { return milli(AxsCmdTestAccess::params(c).targetTorque); })),
            0)
      << "torque";
}

// A power request written while the cycle runs the non-buffered command is
// taken whole at an activation: its power flag together with its own source.
TEST(NonBufferedStaging, APowerTakesTheRequestWithItsOwnSource) {
  cmdtest::AxisJobEnv env;
  cmdtest::DriveAxis axis;
  AxsCmdFactory factory;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 0, "dl"};
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POWER, axis);
  ASSERT_NE(nb, nullptr);
  ASSERT_EQ(axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(src), STS_OK);
  auto* cmd = static_cast<AxsCmdPower*>(nb->toICmd());
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread caller([&] {
    for (std::uint32_t k = 1; !stop.load(); ++k) {
      const std::string name = "src" + std::to_string(k);
      AxsCmdPowerDatum datum(AxsCmdPowerDataT{k % 2 == 1});
      (void)cmd->setCmdValues(&datum, dia::CmdSourceInfo{dia::CmdSourceType::DATALAYER, k, name.c_str()}, &axis,
                              false);
      ++written;
    }
  });
  while (written.load() == 0) std::this_thread::yield();
  std::vector<std::unique_ptr<cmdtest::FrameDouble>> frames;
  int taken = 0;
  int mismatched = 0;
  for (int activation = 0; activation < 300; ++activation) {
    frames.push_back(std::make_unique<cmdtest::FrameDouble>(activation + 1, cmd));
    cmd->setFrame(frames.back().get());
    (void)cmd->resetCmdState();
    (void)cmd->execute();
    const dia::CmdSourceInfo& s = cmd->getCmdSourceInfo();
    const std::string name = s.name != nullptr ? s.name : "";
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    if (s.number == 0) continue;  // no request taken yet
    ++taken;
    if (AxsCmdTestAccess::power(*cmd) != (s.number % 2 == 1) || name != "src" + std::to_string(s.number)) ++mismatched;
  }
  stop = true;
  caller.join();
  EXPECT_GT(taken, 0);
  EXPECT_EQ(mismatched, 0);
}

// The frame's state word is read by other threads while the cycle writes it.
TEST(NonBufferedStaging, StopRequestWhileTheCycleBrakes) {
  cmdtest::AxisJobEnv env;
  cmdtest::DriveAxis axis;
  AxsCmdFactory factory;
  dia::CmdSourceInfo src{};
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_STOP, axis);
  ASSERT_EQ(axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(src), STS_OK);
  auto* stopCmd = static_cast<AxsCmdStop*>(nb->toICmd());
  AxsCmdStopDatum first(AxsCmdStopDataT{true, {10.0, 0.0, 0.0}});
  ASSERT_EQ(stopCmd->setCmdValues(&first, src, &axis, false), STS_OK);
  axis.m_data.setIpoVel(5.0);
  cmdtest::FrameDouble frame(1, stopCmd);
  stopCmd->setFrame(&frame);
  stopCmd->resetCmdState();
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread caller([&] {
    while (!done.load()) {
      AxsCmdStopDatum again(AxsCmdStopDataT{true, {20.0, 0.0, 0.0}});
      stopCmd->setCmdValues(&again, src, &axis, false);
      if (stopCmd->getState() == CmdState::ACTIVE) ++seen;
      (void)stopCmd->getPlcOpenCmdType();
    }
  });
  // Until the stop is done: a cycle that finds a request being written takes
  // it in a later one, and on a loaded machine the caller can hold the
  // request for many cycles in a row. The cap only ends a hanging run.
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (stopCmd->getState() != CmdState::DONE && std::chrono::steady_clock::now() < cap) stopCmd->execute();
  done = true;
  caller.join();
  EXPECT_EQ(stopCmd->getState(), CmdState::DONE);
  EXPECT_NEAR(axis.m_data.getIpoVel(), 0.0, 1e-12);
}

// Command constructors run in every thread that issues commands; each
// enters its type in the shared relations table and takes its id from it.
TEST(NonBufferedStaging, CommandConstructorsOnSeveralThreads) {
  cmdtest::AxisJobEnv env;
  const std::uint64_t posAbs = UniqueIdMap::getIdForCommand(CmdTypeID{ObjectType::Axis, "PosAbs"});
  const std::uint64_t stop = UniqueIdMap::getIdForCommand(CmdTypeID{ObjectType::Axis, "Stop"});
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        if (t % 2 == 0) {
          AxsCmdPosition cmd(AxsCmdType::AXS_CMD_POS_ABS, true);
          if (cmd.getUniqueTypeId() != posAbs || cmd.getJobDataHandler() == nullptr) ++wrong;
        } else {
          AxsCmdStop cmd;
          if (cmd.getUniqueTypeId() != stop) ++wrong;
        }
        if (!CmdOptRelations::getInstance().isGroupAdded("AxsMotionCommandsGroup")) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

// One axis is built and removed (its non-buffered commands allocated and
// de-allocated) while requests for another axis look its commands up: every
// lookup finds the other axis' command (ThreadSanitizer checks the map).
TEST(NonBufferedStaging, AxesBuiltAndRemovedWhileAnotherIsCommanded) {
  cmdtest::JobEnv env;
  AxsCmdFactory factory;
  cmdtest::AxisDouble commanded;
  cmdtest::AxisDouble built;
  IAxsCmd* mine = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, commanded);
  ASSERT_NE(mine, nullptr);
  std::atomic<bool> stop{false};
  std::thread builder([&] {
    while (!stop.load()) {
      for (AxsCmdType t : {AxsCmdType::AXS_CMD_POS_ABS, AxsCmdType::AXS_CMD_POS_REL, AxsCmdType::AXS_CMD_STOP}) {
        (void)factory.allocateNonBuffCmd(t, built);
      }
      for (AxsCmdType t : {AxsCmdType::AXS_CMD_POS_ABS, AxsCmdType::AXS_CMD_POS_REL, AxsCmdType::AXS_CMD_STOP}) {
        factory.deAllocateNonBuffCmd(t, built);
      }
    }
  });
  int missed = 0;
  for (int i = 0; i < 2000; ++i) {
    if (factory.createCommand(AxsCmdType::AXS_CMD_POS_ABS, &commanded, false) != mine) {
      ++missed;
    }
  }
  stop.store(true);
  builder.join();
  EXPECT_EQ(missed, 0);
}

}  // namespace
