// Axis commands end to end on the kernel's real axis: the library's factory,
// the axis' command buffer and the sequence manager's cycle, over the
// simulated drive. The axis is a real one to the commands (it gives out its
// drive adapter), so power waits for the drive and stop halts it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "job_doubles.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_stop_abort.h"
#include "motion/core/cmd/axs/axs_drive_view.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/opmode/job_obj_op_mode.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

namespace {

constexpr MotionResult OK = 0x140000;

class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  state::StateIDType s = state::STATE_CONFIGURATION;
};

// The job library's own interpolation and operation-mode jobs.
class KernelJobEnv : public cmdtest::JobEnv {
 public:
  KernelJobEnv() {
    std::unique_ptr<IAmCreatable> ipo = std::make_unique<ipo::JobObjIpoAxs>();
    factory()->registerObj(ipo, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> opMode = std::make_unique<opmode::JobObjOpMode>();
    factory()->registerObj(opMode, ObjFactoryType::JOB_OBJECT);
    // The axis' velocity and torque commands are built with it.
    std::unique_ptr<IAmCreatable> vel = std::make_unique<ipo::JobObjIpoAxsVel>();
    factory()->registerObj(vel, ObjFactoryType::JOB_OBJECT);
    std::unique_ptr<IAmCreatable> trq = std::make_unique<ipo::JobObjIpoAxsTrq>();
    factory()->registerObj(trq, ObjFactoryType::JOB_OBJECT);
  }
};

// The kernel's axis asks for commands by type number; the library's
// factory takes the type itself. The axis' internal commands the library
// does not build yet (dummy, emergency stop, couplings ...) come from the
// kernel's test factory; every command this test issues is the library's.
class FactoryBridge : public IAxsCmdFactory {
 public:
  explicit FactoryBridge(AxsCmdFactory* factory) : m_factory(factory) {}
  IAxsCmd* createCommand(std::uint32_t type, const IObjAxs* axis, bool buffered) override {
    IAxsCmd* c = m_factory->createCommand(static_cast<AxsCmdType>(type), axis, buffered);
    return c != nullptr ? c : m_stand.createCommand(type, axis, buffered);
  }
  void deleteCommand(IAxsCmd* cmd) override {
    if (dynamic_cast<kernel_test::TestAxsCmd*>(cmd) != nullptr) {
      m_stand.deleteCommand(cmd);
    } else {
      m_factory->deleteCommand(cmd);
    }
  }
  IAxsCmd* allocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    if (IAxsCmd* c = m_factory->allocateNonBuffCmd(static_cast<AxsCmdType>(type), axis)) {
      m_fromLibrary.insert({&axis, type});
      return c;
    }
    return m_stand.allocateNonBuffCmd(type, axis);
  }
  void deAllocateNonBuffCmd(std::uint32_t type, const IObjAxs& axis) override {
    if (m_fromLibrary.erase({&axis, type}) != 0) {
      m_factory->deAllocateNonBuffCmd(static_cast<AxsCmdType>(type), axis);
    } else {
      m_stand.deAllocateNonBuffCmd(type, axis);
    }
  }
  bool fromLibrary(const IObjAxs& axis, std::uint32_t type) const { return m_fromLibrary.count({&axis, type}) != 0; }

 private:
  AxsCmdFactory* m_factory;
  kernel_test::TestAxsFactory m_stand;
  std::set<std::pair<const IObjAxs*, std::uint32_t>> m_fromLibrary;
};

class KernelAxisE2E : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setGTrace(&recorder);
    factory = CmdFactories::getInstance().getAxsCmdFactory();
    ASSERT_NE(factory, nullptr);
    bridge = std::make_unique<FactoryBridge>(factory);
    axis = new testing_support::AxisWithFactory<ObjAxs>("ax1", &global, bridge.get(), nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK) << axis->getDiagnosis()->getDescription();
    axis->getAxisProfileAdapter()->registerAxisProfile(drive.table());
    // As the boot: the consistency check evaluates the axis' capabilities.
    ASSERT_FALSE(axis->checkConsistency()) << axis->getDiagnosis()->getDescription();
    ASSERT_EQ(axis->prepareForRunning(), OK) << axis->getDiagnosis()->getDescription();
    ASSERT_EQ(mgr.addObject("ax1", axis, false), obj_manager::OBJMGR_OK);
    global.s = state::STATE_RUNNING;
    seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
  }
  void fpTearDown() override {
    if (HasFailure()) {
      for (const auto& l : recorder.lines()) {
        if (l.code != movtest::MSG) ADD_FAILURE() << l.text;
      }
    }
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    global.s = state::STATE_CONFIGURATION;
    seq.reset();
  }
  void cycle() {
    seq->determineState();
    seq->execute();
    axis->getCmdBuffer()->garbageCollection();
  }
  // Cycles until the command is done, at most n; the number of cycles run.
  int runUntilDone(std::uint64_t id, int n) {
    int i = 0;
    for (; i < n && axis->getCmdState(id) != CmdState::DONE; ++i) {
      cycle();
    }
    return i;
  }
  std::uint64_t nonBuffered(AxsCmdType type, const IContainer& values) {
    IAxsCmd* c = factory->getAllocatedNonBuffCmd(type, axis);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    EXPECT_EQ(c->toICmd()->setCmdValues(&values, src, axis, false), STS_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), id), OK) << axis->getDiagnosis()->getDescription();
    return id;
  }
  std::uint64_t moveAbs(double target, const DynamicLimitsT& limits) {
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_POS_ABS, axis, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    AxsCmdPosDataT r;
    r.target = target;
    r.limits = limits;
    AxsCmdPosDatum datum(r);
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, true), STS_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), id), OK) << axis->getDiagnosis()->getDescription();
    while (axis->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }

  KernelJobEnv env;
  movtest::TraceRecorder recorder;  // what went wrong, printed on a failure
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 3, "e2e"};
  GlobalState global;
  sim::SimDrive drive;
  AxsCmdFactory* factory = nullptr;
  std::unique_ptr<FactoryBridge> bridge;  // outlives the axes of the manager
  ObjAxs* axis = nullptr;  // owned by the object manager
  obj_manager::ObjectManager mgr{&global};
  std::unique_ptr<seq_manager::SequenceMgr> seq;
};

TEST_F(KernelAxisE2E, PowerOnMoveAndStopOverTheSimulatedDrive) {
  ASSERT_NE(static_cast<IObj*>(axis)->toIObjAxs()->getAxisProfileAdapter(), nullptr);
  for (AxsCmdType t : {AxsCmdType::AXS_CMD_POWER, AxsCmdType::AXS_CMD_STOP}) {
    ASSERT_TRUE(bridge->fromLibrary(*axis, static_cast<std::uint32_t>(t))) << static_cast<int>(t);
  }
  drive.homed = true;

  // Power on: the drive takes its cycles, the homed flag is read from it.
  const std::uint64_t power = nonBuffered(AxsCmdType::AXS_CMD_POWER, AxsCmdPowerDatum(AxsCmdPowerDataT{true}));
  const int powerCycles = runUntilDone(power, 50);
  ASSERT_EQ(axis->getCmdState(power), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_GE(powerCycles, drive.powerCycles) << "a real axis waits for its drive";
  EXPECT_EQ(drive.powerMode, APR_POWER_ON);
  EXPECT_GE(drive.homedQueries, 1);
  EXPECT_TRUE(axis->getData()->isHomed());

  // An absolute move within its limits, every cycle (the axis' default
  // limits are 0.1 m/s and 2 m/s^2).
  const DynamicLimitsT limits{0.1, 1.0, 1.0, 0, 0, 0, 0};
  const std::uint64_t move = moveAbs(0.05, limits);
  double last = axis->getData()->getIpoPos();
  int cycles = 0;
  for (; cycles < 2000 && axis->getCmdState(move) != CmdState::DONE; ++cycles) {
    cycle();
    const double pos = axis->getData()->getIpoPos();
    ASSERT_TRUE(std::isfinite(pos));
    EXPECT_LE(std::fabs(axis->getData()->getIpoVel()), limits.vel + 1e-9) << cycles;
    last = pos;
  }
  ASSERT_EQ(axis->getCmdState(move), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_GT(cycles, static_cast<int>(0.05 / 0.1 / 0.001) / 2) << "interpolated, not jumped";
  EXPECT_NEAR(last, 0.05, 1e-9);
  cycle();
  cycle();
  EXPECT_NEAR(axis->getData()->getActualPos(), 0.05, 1e-9) << "read back from the drive";

  // A second move, stopped on its way: the axis brakes to standstill short
  // of the target.
  const std::uint64_t far = moveAbs(1.0, limits);
  for (int i = 0; i < 200; ++i) cycle();
  ASSERT_GT(std::fabs(axis->getData()->getIpoVel()), 0.0) << "moving before the stop";
  AxsCmdStopDataT stop;
  stop.stop = true;
  stop.limits = DynamicBreakLimitsT{1.0, 0, 0};
  const std::uint64_t halt = nonBuffered(AxsCmdType::AXS_CMD_STOP, AxsCmdStopDatum(stop));
  for (int i = 0; i < 2000 && std::fabs(axis->getData()->getIpoVel()) > 0.0; ++i) cycle();
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  const double held = axis->getData()->getIpoPos();
  EXPECT_LT(held, 1.0);
  for (int i = 0; i < 20; ++i) cycle();
  EXPECT_EQ(axis->getData()->getIpoPos(), held) << "held until released";
  EXPECT_NE(axis->getCmdState(far), CmdState::DONE);
  EXPECT_TRUE(drive.halted) << "the drive was told to halt";
  EXPECT_EQ(axis->getStm()->getState(), statemachine::PlcOpenStateAxis::STOPPED);
  EXPECT_EQ(axis->getCmdState(halt), CmdState::DONE);

  // The release is a second request on the same reused stop command: it must
  // run afresh, not repeat the finished stop.
  AxsCmdStopDataT release;
  release.stop = false;
  const std::uint64_t unhalt = nonBuffered(AxsCmdType::AXS_CMD_STOP, AxsCmdStopDatum(release));
  ASSERT_NE(unhalt, halt);
  runUntilDone(unhalt, 50);
  ASSERT_EQ(axis->getCmdState(unhalt), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_FALSE(drive.halted) << "the drive's halt was cleared";
  EXPECT_EQ(axis->getStm()->getState(), statemachine::PlcOpenStateAxis::STANDSTILL);
  EXPECT_EQ(axis->getData()->getIpoPos(), held) << "a release does not move";

  // A move after the release runs to its target.
  const std::uint64_t after = moveAbs(held - 0.02, limits);
  runUntilDone(after, 2000);
  ASSERT_EQ(axis->getCmdState(after), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_NEAR(axis->getData()->getIpoPos(), held - 0.02, 1e-9);
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);

  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

}  // namespace
