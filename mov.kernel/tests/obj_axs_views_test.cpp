// The kernel's own axes and kinematics under the command library's
// error-handling, coupling, slave and probe commands: every command comes
// from the library's factory (no test commands), runs on the simulated
// drive and finds the views it needs on the kernel's objects.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "job_doubles.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_power.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/ipo/job_obj_ipo_axs.h"
#include "motion/core/job/job_list.h"
#include "motion/core/ipo/job_obj_ipo_axs_trq.h"
#include "motion/core/ipo/job_obj_ipo_axs_vel.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/opmode/job_obj_op_mode.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/cycle_timing.h"
#include "sim_drive.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using statemachine::PlcOpenStateAxis;

// Success value the object calls here are compared with; read as a signed 32-bit number it is
// 1310720, so positive, whereas refusals come back negative.
constexpr MotionResult OK = 0x140000;

// Global state machine whose state the test sets by hand. The fixture hands its address to every
// object and to the manager, so one write to s is seen by all of them without further notice.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  // Starts in configuration because objects are added and configured in that state; run() moves it
  // to running.
  state::StateIDType s = state::STATE_CONFIGURATION;
};

// The job library's job list, interpolation and operation-mode jobs.
class Jobs : public cmdtest::JobEnv {
 public:
  Jobs() {
    // Held in a named variable of the base type because registerObj is handed an lvalue, not a
    // temporary.
    std::unique_ptr<IAmCreatable> list = std::make_unique<job::JobListReentrant>();
    factory()->registerObj(list, ObjFactoryType::JOB_LIST);
    add(std::make_unique<ipo::JobObjIpoAxs>());
    add(std::make_unique<ipo::JobObjIpoAxsVel>());
    add(std::make_unique<ipo::JobObjIpoAxsTrq>());
    add(std::make_unique<opmode::JobObjOpMode>());
    // The kinematics' standstill command carries the machine coordinate-system job.
    add(std::make_unique<job::JobObjMCS>());
  }

 private:
  // Moves any job into a base-class pointer before registering it under JOB_OBJECT. T must derive
  // publicly from IAmCreatable, otherwise the conversion does not compile. The argument is empty
  // afterwards.
  template <typename T>
  void add(std::unique_ptr<T> job) {
    std::unique_ptr<IAmCreatable> c = std::move(job);
    factory()->registerObj(c, ObjFactoryType::JOB_OBJECT);
  }
};

// The drive's probe unit: accepts every configuration call at once and
// latches what the test sets.
struct ProbeUnit {
  // Log of the configuration calls in the order they arrive, each as action plus channel index,
  // such as "disable0" or "base0". Reading the latched values is not logged.
  std::vector<std::string> calls;
  // One slot per probe channel, so the index passed to actual() must be 0 or 1.
  comm::axisprofile::ProbeActualValues values[2]{};
  comm::axisprofile::IAxisProfileProbeC table{};
};
// The callbacks below are plain functions that ignore their context pointer, so they find the unit
// here. It must be set before a drive that offers the probe table is run; fpSetUp points it at the
// fixture's unit and fpTearDown clears it.
ProbeUnit* g_unit = nullptr;

// Answers success in the same call and leaves the latch values alone, so enabling a channel never
// produces a measurement by itself.
comm::axisprofile::AxisProfileResultC statusCtrl(void*, int32_t index, bool enable) {
  g_unit->calls.push_back(std::string(enable ? "enable" : "disable") + std::to_string(index));
  return 0;
}
comm::axisprofile::AxisProfileResultC baseConfig(void*, int32_t index, comm::axisprofile::ProbeBaseConfig, bool) {
  g_unit->calls.push_back("base" + std::to_string(index));
  return 0;
}
comm::axisprofile::AxisProfileResultC extConfig(void*, int32_t index, comm::axisprofile::ProbeExtConfig, bool) {
  g_unit->calls.push_back("ext" + std::to_string(index));
  return 0;
}
// Hands out a copy of the whole slot and logs nothing. Cyclic polling therefore cannot disturb the
// exact list of four calls the probe test compares.
comm::axisprofile::AxisProfileResultC actual(void*, int32_t index, comm::axisprofile::ProbeActualValues* v) {
  *v = g_unit->values[index];
  return 0;
}
const comm::axisprofile::IAxisProfileProbeC* probeTable(void*) { return &g_unit->table; }

// Builds kernel axes and kinematics on simulated drives and plays the cycle by hand in the test's
// own thread. The order is fixed: add the objects in configuration state, call run(), then cycle.
// Helpers that use ASSERT leave only themselves on failure, not the calling test.
class KernelViews : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    // The library's commands look up other objects, such as a gantry master by name, through this
    // singleton, so it must know the manager before any command is created.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(&mgr);
    motion::commands::ExtDepMgr::getInstance().setSysCfg(&sysCfg);
    factory = CmdFactories::getInstance().getAxsCmdFactory();
    ASSERT_NE(factory, nullptr);
    // The table is filled for every test, but a drive offers it only if the test hooks probeTable
    // into its profile.
    unit.table.probeStatusCtrl = statusCtrl;
    unit.table.probeBaseConfig = baseConfig;
    unit.table.probeExtConfig = extConfig;
    unit.table.getProbeActualValuesRT = actual;
    g_unit = &unit;
  }
  void fpTearDown() override {
    global.s = state::STATE_CONFIGURATION;
    // The sequence works on the manager's objects, so it goes before the singleton is emptied. The
    // singleton outlives the fixture and must not keep pointers to members that are about to be
    // destroyed.
    seq.reset();
    motion::commands::ExtDepMgr::getInstance().setSysCfg(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    g_unit = nullptr;
  }

  // A kernel axis on its own simulated drive, added to the object manager.
  ObjAxs* addAxis(const char* name, sim::SimDrive& drive, bool gantryMember = false,
                     cfg::SysCfgFlatItems* items = nullptr) {
    // Created with a plain new because addObject passes ownership to the manager. The pointer
    // returned to the test, and the one in axes, only borrow it.
    auto* a = new ObjAxs(name, &global, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
    // The first callback is the axis' request to wake the preparation; here it just counts. With
    // items left null the axis gets no system configuration.
    EXPECT_EQ(a->init([this] { ++gcWakeUps; }, nullptr, items, nullptr), OK) << a->getDiagnosis()->getDescription();
    EXPECT_TRUE(a->getAxsCfg()->setGantryMember(gantryMember));
    // The drive table has to be registered before the consistency check, which evaluates
    // capabilities from it.
    a->getAxisProfileAdapter()->registerAxisProfile(drive.table());
    // As the boot: the consistency check evaluates the axis' capabilities.
    EXPECT_FALSE(a->checkConsistency()) << a->getDiagnosis()->getDescription();
    EXPECT_EQ(a->prepareForRunning(), OK) << a->getDiagnosis()->getDescription();
    EXPECT_EQ(mgr.addObject(name, a, false), obj_manager::OBJMGR_OK);
    axes.push_back(a);
    return a;
  }
  // Unlike addAxis, this runs neither the consistency check nor prepareForRunning, and the
  // kinematics is not put into axes, so cycle() never calls prepare on it.
  ObjKin* addKin(const char* name, const std::vector<ObjAxs*>& members, cfg::SysCfgFlatItems* items = nullptr) {
    auto* k = new ObjKin(name, &global, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(k->init({}, nullptr, items, nullptr), OK) << k->getDiagnosis()->getDescription();
    for (std::size_t i = 0; i < members.size(); ++i) {
      // The member's position becomes its meaning: members[0] is entered with meaning 0,
      // members[1] with meaning 1. Axes are linked by name, not by pointer.
      EXPECT_TRUE(k->getKinCfg()->addKinAxs(members[i]->getDiagnosis()->getObjName(), static_cast<cfg::KinAxsMeaning>(i), 0));
    }
    EXPECT_EQ(mgr.addObject(name, k, true), obj_manager::OBJMGR_OK);
    return k;
  }
  void run() {
    global.s = state::STATE_RUNNING;
    // Built only now so that it starts from the objects already in the manager. The explicit
    // resort puts them in order before the first cycle.
    seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
  }
  // One real-time cycle followed by one preparation step per axis. All states are determined
  // before anything executes, and the prepare result is dropped because unfinished work simply
  // continues in the next cycle.
  void cycle() {
    seq->determineState();
    seq->execute();
    for (ObjAxs* a : axes) (void)a->prepare();
  }
  void cycles(int n) {
    for (int i = 0; i < n; ++i) cycle();
  }
  // Looks at the state before each cycle, so a command that is already there costs none, and one
  // that gets there in the third cycle stops after three. It waits for exactly this state: a
  // command that ends in another one uses up all n cycles and gives false.
  bool runUntil(ObjAxs* a, std::uint64_t id, CmdState state, int n) {
    for (int i = 0; i < n && a->getCmdState(id) != state; ++i) cycle();
    return a->getCmdState(id) == state;
  }
  // Takes a command from the factory, fills it if values are given, and queues it on the axis.
  // Null values suit commands without parameters, such as reset. It returns 0 when no command
  // could be had, so callers can test the id against 0.
  std::uint64_t nonBuffered(ObjAxs* a, AxsCmdType type, const IContainer* values, MotionResult expectAdd = OK) {
    IAxsCmd* c = factory->getAllocatedNonBuffCmd(type, a);
    EXPECT_NE(c, nullptr) << getAxsCmdTypeName(type);
    if (c == nullptr) return 0;
    if (values != nullptr) {
      EXPECT_EQ(c->toICmd()->setCmdValues(values, src, a, false), STS_OK);
    }
    std::uint64_t id = 0;
    EXPECT_EQ(a->addCommand(src, c->toICmd(), id), expectAdd) << a->getDiagnosis()->getDescription();
    return id;
  }
  // Needs run() first, since the command only progresses with the cycles.
  void powerOn(ObjAxs* a) {
    const std::uint64_t id = nonBuffered(a, AxsCmdType::AXS_CMD_POWER, &powerOnValues);
    ASSERT_TRUE(runUntil(a, id, CmdState::DONE, 50)) << a->getDiagnosis()->getDescription();
  }
  // Queues a buffered absolute move and returns while it is still pending; the caller runs the
  // cycles.
  std::uint64_t moveAbs(ObjAxs* a, double target) {
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_POS_ABS, a, true);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return 0;
    AxsCmdPosDataT r;
    r.target = target;
    r.limits = DynamicLimitsT{0.1, 1.0, 1.0, 0, 0, 0, 0};
    AxsCmdPosDatum datum(r);
    EXPECT_EQ(c->toICmd()->setCmdValues(&datum, src, a, true), STS_OK);
    std::uint64_t id = 0;
    EXPECT_EQ(a->addCommand(src, c->toICmd(), id), OK) << a->getDiagnosis()->getDescription();
    // Prepares until nothing more is pending, so the move is fully prepared before the first cycle
    // and does not depend on the single step each cycle() gives.
    while (a->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  static MotionObjNameT nameRecord(const char* name) {
    // snprintf always terminates the text and cuts a name that does not fit the fixed array.
    MotionObjNameT n;
    std::snprintf(n.name, sizeof n.name, "%s", name);
    return n;
  }

  Jobs jobs;
  GlobalState global;
  // Declared after global, and so destroyed before it, because it keeps that object's address.
  obj_manager::ObjectManager mgr{&global};
  std::unique_ptr<seq_manager::SequenceMgr> seq;
  cfg::SysCfgFlatItems sysCfg;  // with its defaults, as the kernel's
  AxsCmdFactory* factory = nullptr;
  std::vector<ObjAxs*> axes;  // owned by the object manager
  // Atomic so that the wake-up callback may count from whichever thread it is called in.
  std::atomic<int> gcWakeUps{0};
  ProbeUnit unit;
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 3, "views"};
  AxsCmdPowerDatum powerOnValues{AxsCmdPowerDataT{true}};
};

TEST_F(KernelViews, EveryKernelAxisOffersWhatTheCommandsReachItThrough) {
  sim::SimDrive d1;
  sim::SimDrive d2{1002};
  sim::SimDrive d3{1003};
  std::vector<IObj*> objects = {addAxis("ax1", d1)};
  // Encoder and mover skip addAxis: they get no init and no drive. The views checked below must
  // therefore exist from construction on.
  auto* encoder = new ObjAxsEncoder("enc", &global, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
  auto* mover = new ObjAxsMover("mov", &global, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
  ASSERT_EQ(mgr.addObject("enc", encoder, false), obj_manager::OBJMGR_OK);
  ASSERT_EQ(mgr.addObject("mov", mover, false), obj_manager::OBJMGR_OK);
  objects.push_back(encoder);
  objects.push_back(mover);
  for (IObj* o : objects) {
    SCOPED_TRACE(o->getDiagnosis()->getObjNameRef());
    EXPECT_NE(o->getSlave(), nullptr) << "every axis has its slave part";
    EXPECT_NE(o->toIObjAxs()->getStm(), nullptr);
    EXPECT_NE(o->toIObjAxs()->getAxisProfileAdapter(), nullptr) << "every axis has its drive adapter";
  }
  EXPECT_NE(objects[0]->toIObjAxs()->getAxisProfileAdapter()->getProfile(), nullptr);
  EXPECT_EQ(objects[2]->toIObjAxs()->getAxisProfileAdapter()->getProfile(), nullptr)
      << "a mover has no axis profile of its own";
  // An encoder only measures: it is never coupled to a master.
  IObjAxs* asAxis = encoder;
  // Failures have the top bit set, so the result is negative when read as signed; a success such
  // as 0x140000 stays positive.
  EXPECT_LT(static_cast<std::int32_t>(asAxis->addToGantryMaster(objects[0]->toIObjAxs(), "ax1", nullptr, false)), 0);
  IObj* kin = addKin("kin", {});
  ASSERT_NE(kin->toIObjKin()->getStm(), nullptr);
  EXPECT_EQ(static_cast<std::int32_t>(kin->toIObjKin()->getStm()->getState()), 0) << "a new kinematics is disabled";
  EXPECT_NE(kin->getMaster(), nullptr);
}

// Error view: the library's reset takes the axis out of its error through
// the axis object, the preparation tick and the drive's clear.
TEST_F(KernelViews, ResetBringsTheAxisOutOfItsErrorStop) {
  sim::SimDrive drive;
  ObjAxs* axis = addAxis("ax1", drive);
  run();
  powerOn(axis);
  drive.error = true;
  drive.errorType = 1;
  // The error takes some cycles to reach the state machine, so the loop ends as soon as the stop
  // is reached and gives up after 400.
  for (int i = 0; i < 400 && axis->getStm()->getState() != PlcOpenStateAxis::ERRORSTOP; ++i) cycle();
  // Further cycles show that the axis stays in the error stop on its own until it is reset.
  cycles(50);
  ASSERT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP) << axis->getDiagnosis()->getDescription();
  ASSERT_NE(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);

  // Earlier commands may already have woken the preparation, so only the increase from here on
  // counts.
  const int wakeUpsBefore = gcWakeUps.load();
  const std::uint64_t id = nonBuffered(axis, AxsCmdType::AXS_CMD_RESET, nullptr);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(runUntil(axis, id, CmdState::DONE, 100)) << axis->getDiagnosis()->getDescription();
  EXPECT_FALSE(drive.error) << "the drive's error was cleared through the axis profile";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  // Reset ends in DISABLED, not STANDSTILL, which is why the axis is powered on again below.
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::DISABLED);
  EXPECT_GT(gcWakeUps.load(), wakeUpsBefore) << "the preparation was woken";
  powerOn(axis);
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
}

// Profile view: the probe reaches the drive's probe unit through the axis'
// own profile table; a drive without one is refused in the caller's thread.
TEST_F(KernelViews, ProbeMeasuresThroughTheAxisProfileOrIsRefusedWithoutOne) {
  // Expected outcome per drive; detailed is compared only in the refused case.
  struct Row {
    bool driveHasProbe;
    CmdResult result;
    std::uint32_t detailed;
  };
  for (const Row& row : {Row{true, STS_OK, 0}, Row{false, ERR_DEVICE_PROFILE, 0x0C560487u}}) {
    SCOPED_TRACE(row.driveHasProbe);
    sim::SimDrive drive;
    // Must come before addAxis, which registers the drive's table and evaluates the axis'
    // capabilities.
    if (row.driveHasProbe) drive.profile.getProbeInterfaceC = probeTable;
    // Both passes share one fixture, and run() left the state at running in the first pass. The
    // log and the latch slot are emptied for the same reason.
    global.s = state::STATE_CONFIGURATION;
    unit.calls.clear();
    unit.values[0] = {};
    const std::string name = row.driveHasProbe ? "withProbe" : "noProbe";
    ObjAxs* axis = addAxis(name.c_str(), drive);
    run();
    powerOn(axis);
    IAxsCmd* c = factory->createCommand(AxsCmdType::AXS_CMD_PROBE, axis, true);
    ASSERT_NE(c, nullptr);
    AxsCmdProbeDataT r;
    r.probeIndex = probe::probe1;
    r.probeData.measuringSignal = probe::encoder1;
    r.probeData.measuringType = probe::singleShot;
    r.probeData.evaluateEdge = probe::posEdge;
    AxsCmdProbeDatum datum(r);
    // The missing probe unit is already noticed while the values are set, before addCommand is
    // reached.
    const CmdResult set = c->toICmd()->setCmdValues(&datum, src, axis, true);
    if (!row.driveHasProbe) {
      EXPECT_EQ(set, row.result) << std::hex << set;
      EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), row.detailed) << axis->getDiagnosis()->getDescription();
      // The command was never queued, so no axis has taken it over and the test hands it back to
      // the factory itself.
      factory->deleteCommand(c);
      EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << "nothing queued";
    } else {
      ASSERT_EQ(set, row.result);
      std::uint64_t id = 0;
      ASSERT_EQ(axis->addCommand(src, c->toICmd(), id), OK) << axis->getDiagnosis()->getDescription();
      for (int i = 0; i < 20 && unit.calls.size() < 4; ++i) cycle();
      // The order matters: the channel is disabled before it is configured and enabled only once
      // both configurations are in.
      ASSERT_EQ(unit.calls, (std::vector<std::string>{"disable0", "base0", "ext0", "enable0"}));
      // Lets the enabled probe run one cycle with the latch count still at 0, so that the step to
      // 1 below shows up as a new measurement.
      cycle();
      unit.values[0].positiveLatchCount = 1;
      unit.values[0].positiveEdgeValue = 0.25;
      cycle();
      data::ActualProbeValueT v;
      ASSERT_TRUE(axis->getData()->getProbeValue(probe::probe1)->getValue(v));
      EXPECT_EQ(v.values[0], 0.25);
      EXPECT_EQ(v.info[1], 1u);
      EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
    }
    // Drops the sequence before its axis disappears from the manager. axes must be emptied too, or
    // cycle() would call prepare on the removed axis in the next pass.
    seq.reset();
    mgr.removeObject(name.c_str());
    axes.clear();
  }
}

// Gantry coupling: an axis joins a gantry through the library's
// membership command, its gantry slave follows the master from the slave
// part, and it leaves again.
TEST_F(KernelViews, GantryMembershipAndTheGantrySlaveRunOnKernelAxes) {
  sim::SimDrive masterDrive{1002};
  sim::SimDrive slaveDrive;
  sim::SimDrive outsiderDrive{1003};
  ObjAxs* master = addAxis("ax0", masterDrive, true);
  ObjAxs* slave = addAxis("ax1", slaveDrive, true);
  ObjAxs* outsider = addAxis("ax2", outsiderDrive, false);
  run();
  powerOn(master);
  powerOn(slave);
  powerOn(outsider);

  // A master that is not a gantry member is refused before anything is queued.
  {
    // Driven by hand instead of through nonBuffered, because only isAllowed is of interest and
    // nothing may be queued.
    IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, slave);
    AxsCmdAddToGantryDatum datum(nameRecord("ax2"));
    // Setting the values succeeds even for an unsuitable master; membership is judged only in
    // isAllowed.
    ASSERT_EQ(c->toICmd()->setCmdValues(&datum, src, slave, false), STS_OK);
    EXPECT_TRUE(isCmdFailure(c->toICmd()->isAllowed()));
    EXPECT_EQ(slave->getDiagnosis()->getDetailedDiagCode(), 0x0C550150u) << slave->getDiagnosis()->getDescription();
    EXPECT_FALSE(slave->getSlave()->hasMaster());
  }

  AxsCmdAddToGantryDatum datum(nameRecord("ax0"));
  const std::uint64_t add = nonBuffered(slave, AxsCmdType::AXS_CMD_ADD_TO_GANTRY, &datum);
  ASSERT_TRUE(runUntil(slave, add, CmdState::DONE, 50)) << slave->getDiagnosis()->getDescription();
  EXPECT_TRUE(slave->getSlave()->hasMaster());
  EXPECT_EQ(slave->getStm()->getState(), PlcOpenStateAxis::GANTRY_SLAVE);
  cycle();
  const std::uint64_t move = moveAbs(master, 0.05);
  ASSERT_TRUE(runUntil(master, move, CmdState::DONE, 3000));
  // One more cycle after the master's move is done, so the slave has taken over the final position
  // before it is compared.
  cycle();
  EXPECT_NEAR(slave->getData()->getIpoPos(), 0.05, 1e-9) << "the gantry slave follows its master";
  EXPECT_EQ(slave->getErrLevel()->load(), ErrLevel::UNDEFINED) << slave->getDiagnosis()->getDescription();

  const std::uint64_t remove = nonBuffered(slave, AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, nullptr);
  ASSERT_TRUE(runUntil(slave, remove, CmdState::DONE, 50)) << slave->getDiagnosis()->getDescription();
  EXPECT_FALSE(slave->getSlave()->hasMaster());
  // Leaving the gantry keeps the axis powered: it returns to STANDSTILL, not to DISABLED.
  EXPECT_EQ(slave->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
}

// Kinematics coupling: the library's add-to-kinematics command checks
// the kernel kinematics' state and active command, then couples the axis.
TEST_F(KernelViews, AnAxisJoinsAKernelKinematicsThroughTheLibrarysCommand) {
  sim::SimDrive drive;
  ObjAxs* axis = addAxis("ax1", drive);
  // The axis is already a configured member here, but configuration alone does not couple it; the
  // command below does that. As the only member it has index 0, which isSlaveAssigned(0) asks for.
  ObjKin* kin = addKin("kin1", {axis});
  run();
  powerOn(axis);
  AxsCmdAddToKinDatum datum(nameRecord("kin1"));
  const std::uint64_t add = nonBuffered(axis, AxsCmdType::AXS_CMD_ADD_TO_KIN, &datum);
  ASSERT_TRUE(runUntil(axis, add, CmdState::DONE, 50)) << axis->getDiagnosis()->getDescription();
  EXPECT_TRUE(axis->getSlave()->hasKinMaster());
  // Asks again through the base interface, which must lead to the same slave part as the axis type
  // does.
  EXPECT_TRUE(static_cast<IObj*>(axis)->getSlave()->hasKinMaster());
  EXPECT_TRUE(kin->getMaster()->isSlaveAssigned(0));
  cycles(5);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// E-stop type 2 on a kernel axis: the library's E-stop asks the axis for
// power mode 3 and a drive that has it switches torque-free, with no
// fall-back to a plain power off during the ramp.
TEST_F(KernelViews, EStopTypeTwoSwitchesTheDriveTorqueFree) {
  sim::SimDrive drive;
  // Must be set before the axis is added, as its capabilities are evaluated there.
  drive.torqueFreeSupported = true;
  ObjAxs* axis = addAxis("ax1", drive);
  // The 4 is the same number the drive later reports as errorType, which ties the configured
  // reaction to that error; the 2 is the E-stop type.
  ASSERT_TRUE(axis->getAxsCfg()->getErrHandleCfg()->setEstopType(static_cast<cfg::DeviceErrType>(4), 2));
  run();
  powerOn(axis);
  moveAbs(axis, 0.5);
  cycles(100);
  // Without real motion there would be no ramp, and the check for a fall-back while braking would
  // pass without proving anything.
  ASSERT_GT(std::fabs(axis->getData()->getIpoVel()), 0.01);
  drive.error = true;
  drive.errorType = 4;
  bool requested = false;
  bool fellBack = false;
  for (int i = 0; i < 400 && axis->getStm()->getState() != PlcOpenStateAxis::ERRORSTOP; ++i) {
    cycle();
    // Collected over all cycles, because the request may be replaced by another one before the
    // loop ends.
    requested = requested || drive.requestedPower == APR_POWER_OFF_TORQUE_FREE;
    // Plain power off counts only while the axis still has speed. A request at velocity 0.03 sets
    // the flag for good, whereas one at exactly 0 is the normal end of the stop and does not.
    fellBack = fellBack || (drive.requestedPower == APR_POWER_OFF && std::fabs(axis->getData()->getIpoVel()) > 0.0);
  }
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::ERRORSTOP) << axis->getDiagnosis()->getDescription();
  EXPECT_TRUE(requested) << "power mode 3 reached the drive";
  EXPECT_FALSE(fellBack) << "no plain power off while braking";
  cycles(10);  // the drive's power change takes its cycles
  EXPECT_EQ(drive.powerMode, APR_POWER_OFF);
}

// Each object's execution time as the cycle's sequence measures it when
// asked to; a reset empties it for the readers at once.
// Each object runs its own stop watch around its execute while the system
// configuration switches the measurement on; the sequence only calls them.
TEST_F(KernelViews, EachObjectTimesItsOwnExecution) {
  sim::SimDrive d1;
  sim::SimDrive d2{1002};
  // The objects read the switch from the configuration given to init.
  ObjAxs* a = addAxis("ax1", d1, false, &sysCfg);
  ObjAxs* b = addAxis("ax2", d2, false, &sysCfg);
  ObjKin* k = addKin("kin1", {}, &sysCfg);
  run();
  powerOn(a);
  // getTiming gives the interface, while the count and the times are read from the concrete stop
  // watch. The pointers must differ, or the separate counts below would mean nothing.
  auto* ta = dynamic_cast<CycleTiming*>(static_cast<IObj*>(a)->getTiming());
  auto* tb = dynamic_cast<CycleTiming*>(static_cast<IObj*>(b)->getTiming());
  auto* tk = dynamic_cast<CycleTiming*>(static_cast<IObj*>(k)->getTiming());
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  ASSERT_NE(tk, nullptr);
  ASSERT_NE(ta, tb);
  // The cycles of powerOn have already run at this point, so a count of 0 shows that the switch is
  // off by default.
  EXPECT_EQ(ta->getCount(), 0u) << "an untimed cycle measures nothing";
  EXPECT_EQ(tb->getCount(), 0u);
  EXPECT_EQ(tk->getCount(), 0u);
  ASSERT_TRUE(sysCfg.setItem(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT, true));
  // Leaves out the preparation step of cycle(), so every count below comes from execute alone.
  auto timedCycle = [&] {
    seq->determineState();
    seq->execute();
  };
  for (int i = 0; i < 7; ++i) timedCycle();
  EXPECT_EQ(ta->getCount(), 7u) << "one measurement per cycle, not two";
  EXPECT_EQ(tb->getCount(), 7u);
  EXPECT_EQ(tk->getCount(), 7u);
  EXPECT_GE(static_cast<double>(ta->getMaxTimeUs()), ta->getAverageTimeUs());
  // Clears only the first axis. After one more timed cycle it stands at 0 + 1 = 1, while the other
  // two go from 7 to 8.
  ta->clear();
  EXPECT_EQ(ta->getCount(), 0u);
  EXPECT_EQ(ta->getMaxTimeUs(), 0u);
  timedCycle();
  EXPECT_EQ(ta->getCount(), 1u);
  EXPECT_EQ(tb->getCount(), 8u) << "the other object's statistic is its own";
  // Switched off again: execute does not touch the stop watch.
  ASSERT_TRUE(sysCfg.setItem(cfg::SysCfgFlatItemsEnum::TIME_MEASUREMENT, false));
  // With the switch off this cycle must leave the counts at 1 and 8, and the change takes effect
  // without a new init.
  timedCycle();
  EXPECT_EQ(ta->getCount(), 1u);
  EXPECT_EQ(tk->getCount(), 8u);
}

}  // namespace
