/*
 * Runs commands end to end on one axis: setup builds the axis, hands it to an object manager and
 * creates a sequence manager that tests step by hand. A command comes from the library's factory,
 * gets its values and is added to the axis; cycle() then executes and prepares, and the run
 * helpers repeat that up to a limit. FactoryBridge joins two command factories behind the axis,
 * and ErrorAxis lets a test force the reset answer. Raw pointers link these parts, so setup and
 * member order matter.
 */
#pragma once
// The kernel's real axis for end-to-end command tests: the library's
// factory (the kernel's test factory for the internal commands the library
// does not build yet), the axis' command buffer, the object manager and the
// sequence manager's cycle over the simulated drive. The axis answers the
// library's error view by forwarding to the kernel's axis, as the kernel's
// own axis will once it offers that view.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "job_doubles.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_drive_view.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_error_view.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/opmode/job_obj_op_mode.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "testing/axis_with_factory.h"

namespace kernel_e2e {

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;

inline constexpr MotionResult OK = 0x140000;

// The axis and the object manager get the address of one instance, so a write to s is the system
// state both read. It stays in configuration until the axis is added, then turns to running.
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
    add(std::make_unique<ipo::JobObjIpoAxs>());
    add(std::make_unique<ipo::JobObjIpoAxsVel>());
    add(std::make_unique<ipo::JobObjIpoAxsTrq>());
    add(std::make_unique<opmode::JobObjOpMode>());
  }

 private:
  template <typename T>
  void add(std::unique_ptr<T> job) {
    std::unique_ptr<IAmCreatable> c = std::move(job);
    factory()->registerObj(c, ObjFactoryType::JOB_OBJECT);
  }
};

// Asks the library's factory first and falls back to the test factory when it returns null. A
// command has to go back to the factory it came from, so created commands are told apart by their
// class and non-buffered ones by a recorded pair of axis and type.
class FactoryBridge : public IAxsCmdFactory {
 public:
  explicit FactoryBridge(AxsCmdFactory* factory) : m_factory(factory) {}
  IAxsCmd* createCommand(std::uint32_t type, const IObjAxs* axis, bool buffered) override {
    IAxsCmd* c = m_factory->createCommand(static_cast<AxsCmdType>(type), axis, buffered);
    return c != nullptr ? c : m_stand.createCommand(type, axis, buffered);
  }
  void deleteCommand(IAxsCmd* cmd) override {
    // The cast yields null for a library command and for a null pointer, so both go to the
    // library's factory.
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
    // erase returns how many entries it removed, so one call both looks up and forgets the pair: 1
    // sends the release to the library, 0 to m_stand.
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

// The kernel's axis with the error views; answers can be forced per step.
class ErrorAxis : public ObjAxs,
                  public IAxsErrorView,
                  public IAxsProfileView,
                  public IAxsAdditionalSlotsView {
 public:
  using ObjAxs::ObjAxs;
  ICmdFrame* getAdditionalSlotFrame(std::uint32_t slot) const override {
    return getActiveAdditionalExecCmdFromSlot(slot);
  }
  // The reset command reaches the object's own reset and preparation wake-up.
  MotionResult reset() override { return resetAnswer ? *resetAnswer : ObjAxs::reset(); }
  void triggerCmdGarbargeCollection() override {
    ++wakeUps;
    ObjAxs::triggerCmdGarbargeCollection();
  }
  // Goes through the virtual reset(), so a forced resetAnswer reaches callers of this view too.
  MotionResult resetAxisObject() override { return reset(); }
  std::uint64_t getPreparationTick() const override { return getPrepTick(); }
  void wakePreparation() override { triggerCmdGarbargeCollection(); }
  MotionResult clearDriveError() override { return getAxisProfileAdapter()->clearDeviceError(); }
  MotionResult removeAdditionalCmd(ICmdFrame* frame) override { return pushAdditionalCmdToGarbageList(frame, this); }

  const comm::axisprofile::IAxisProfileC* getAxisProfileTable() const override {
    return const_cast<ErrorAxis*>(this)->getAxisProfileAdapter()->getProfile();
  }

  // Empty means the real reset runs; any contained value, even zero, is returned instead and the
  // axis is not reset.
  std::optional<MotionResult> resetAnswer;
  int wakeUps = 0;
};

class KernelAxisFixture : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setGTrace(&recorder);
    if (withObjectManager) {
      motion::commands::ExtDepMgr::getInstance().setObjectManager(&mgr);
    }
    factory = CmdFactories::getInstance().getAxsCmdFactory();
    ASSERT_NE(factory, nullptr);
    bridge = std::make_unique<FactoryBridge>(factory);
    axis = new testing_support::AxisWithFactory<ErrorAxis>("ax1", &global, bridge.get(), nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK) << axis->getDiagnosis()->getDescription();
    // The hook runs on an initialised axis but before the drive table, the consistency check and
    // prepareForRunning, so what it sets is in place for all three.
    configure();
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
    // recorder is a member and dies with the fixture, so the global trace must stop pointing at it
    // here.
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    global.s = state::STATE_CONFIGURATION;
    seq.reset();
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
  }
  // Axis configuration before the system runs.
  virtual void configure() {}

  // One cycle; the preparation thread's round runs after it unless frozen.
  void cycle() {
    seq->determineState();
    seq->execute();
    // Freezing stops this round for axis and others alike while execution goes on.
    if (!freezePreparation) {
      (void)axis->prepare();
      for (ObjAxs* other : others) (void)other->prepare();
    }
  }
  int runUntil(std::uint64_t id, CmdState state, int n) {
    // The state is checked before each cycle, so a command already there costs none and one that
    // gets there in the third cycle returns 3. With n at 50, a result of 50 means either the last
    // cycle succeeded or the limit ran out, so check the state afterwards, as powerOn does.
    int i = 0;
    for (; i < n && axis->getCmdState(id) != state; ++i) cycle();
    return i;
  }
  int runUntilDone(std::uint64_t id, int n) { return runUntil(id, CmdState::DONE, n); }
  // Sets a non-buffered request's values and adds it; 0 when refused.
  std::uint64_t nonBuffered(AxsCmdType type, const IContainer* values, MotionResult expectAdd = OK) {
    IAxsCmd* c = factory->getAllocatedNonBuffCmd(type, axis);
    EXPECT_NE(c, nullptr) << getAxsCmdTypeName(type);
    if (c == nullptr) return 0;
    if (values != nullptr) {
      EXPECT_EQ(c->toICmd()->setCmdValues(values, src, axis, false), STS_OK);
    }
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c->toICmd(), id), expectAdd) << axis->getDiagnosis()->getDescription();
    return id;
  }
  void powerOn() {
    const std::uint64_t power = nonBuffered(AxsCmdType::AXS_CMD_POWER, &powerOnValues);
    runUntilDone(power, 50);
    // A failing ASSERT leaves only this helper; the calling test carries on unless it checks for a
    // fatal failure itself.
    ASSERT_EQ(axis->getCmdState(power), CmdState::DONE) << axis->getDiagnosis()->getDescription();
    ASSERT_EQ(drive.powerMode, APR_POWER_ON);
  }
  // A buffered absolute move, prepared at once.
  std::uint64_t moveAbs(ObjAxs* on, double target, double vel = 0.1) {
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_POS_ABS, on, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    AxsCmdPosDataT r;
    r.target = target;
    r.limits = DynamicLimitsT{vel, 1.0, 1.0, 0, 0, 0, 0};
    AxsCmdPosDatum datum(r);
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, on, true), STS_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(on->addCommand(src, c->toICmd(), id), OK) << on->getDiagnosis()->getDescription();
    // Repeats for as long as the axis reports more pending work, so the move is prepared without a
    // cycle() and even when freezePreparation is set.
    while (on->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  template <typename Fn>
  void cycleWhile(Fn&& moving, int n) {
    // moving is asked before each cycle, so if it is false at the start none runs, and n bounds
    // the run if it never turns false.
    for (int i = 0; i < n && moving(); ++i) cycle();
  }

  // Members are destroyed in reverse order: seq goes before mgr and its axes, and those before
  // bridge, drive, global and env, whose addresses or prototypes were handed out during setup.
  KernelJobEnv env;
  movtest::TraceRecorder recorder;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 3, "e2e"};
  GlobalState global;
  sim::SimDrive drive;
  AxsCmdFactory* factory = nullptr;
  std::unique_ptr<FactoryBridge> bridge;  // outlives the axes of the manager
  ErrorAxis* axis = nullptr;              // owned by the object manager
  obj_manager::ObjectManager mgr{&global};
  std::unique_ptr<seq_manager::SequenceMgr> seq;
  bool freezePreparation = false;
  bool withObjectManager = false;  // the membership commands find masters through it
  std::vector<ObjAxs*> others;  // further axes of the manager, prepared each cycle
  AxsCmdPowerDatum powerOnValues{AxsCmdPowerDataT{true}};
};

}  // namespace kernel_e2e
