// The cycle of the sequence manager over real axis objects: virtual axes,
// axes on the simulated drive, couplings that decide the order, and a
// circular coupling.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "motion/core/obj_axs.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "obj_test_access.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "testing/axis_with_factory.h"

using namespace motion::core;
using kernel_test::IpoMoveCmd;
using kernel_test::TestAxsFactory;


namespace {

// Runs real axes and kinematics through the two halves of the sequence manager's cycle,
// determineState() and then execute(), and checks order, positions, command states and error
// levels. The fixtures build on each other: CycleTest owns the object manager and its axes,
// KinCycleTest adds kinematics, and KinFollowTest joins axes to a kinematics and starts the cycle.
// Tests that use the cycle create and couple their objects first, switch the global state to
// running, and then build the sequence manager and let it sort. Others call a single object
// directly, without any cycle.
constexpr MotionResult OK = 0x140000;

// Unlike a fixed state, s can be changed by the test; each object gets the address of the one
// instance and so sees the switch to running at once.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return s; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  state::StateIDType s = state::STATE_CONFIGURATION;
};

// The members are declared in the order of their dependence: state and factory before the object
// manager, the sequence manager last, since it is built on the object manager's address.
struct CycleTest : testing_support::FpCleanTest {
  // Takes an axis through its start in a fixed order: init, the profile if there is a drive,
  // prepareForRunning, and only then the entry in the object manager. Without a drive the axis is
  // a virtual one.
  ObjAxs* addAxis(const std::string& name, sim::SimDrive* drive = nullptr) {
    auto* a = new testing_support::AxisWithFactory<ObjAxs>(name, &global, &factory, nullptr);
    EXPECT_EQ(a->init({}, nullptr, nullptr, nullptr), OK);
    if (drive != nullptr) a->getAxisProfileAdapter()->registerAxisProfile(drive->table());
    EXPECT_EQ(a->prepareForRunning(), OK);
    EXPECT_EQ(mgr.addObject(name.c_str(), a, false), obj_manager::OBJMGR_OK);
    return a;
  }
  // Queues the command and prepares until nothing more is pending, so the next cycle can already
  // execute it. The returned id is how a test asks for the command's state later.
  std::uint64_t move(ObjAxs* a, double target) {
    std::uint64_t id = 0;
    EXPECT_EQ(a->addCommand(src, new IpoMoveCmd(*a, target, 0.002), id), OK);
    while (a->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  void powerOn(ObjAxs* a) {
    auto* power = factory.get(*a, 4);
    // Asks for power again on each call and stays ACTIVE until the drive agrees. The caller
    // therefore has to run some cycles before it gives a move.
    power->onExecute = [a](kernel_test::TestCmd& self) {
      const MotionResult r = a->getAxisProfileAdapter()->checkAndSetPowerMode(APR_POWER_ON);
      self.setState(r == OK ? cmd::CmdState::DONE : cmd::CmdState::ACTIVE);
      return cmd::CmdResult{0x110000};
    };
    std::uint64_t id = 0;
    EXPECT_EQ(a->addCommand(src, power, id), OK);
  }
  // A name that is not in the order gives the size of the list, one past the last index, and so
  // reads as later than each axis that is listed.
  std::size_t indexOf(const std::string& name) const {
    const auto& order = seq->getCalculationOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i].first == name) return i;
    }
    return order.size();
  }
  // One cycle reads first and calculates afterwards: what execute() produces in one round is seen
  // by determineState() in the next.
  void run(int cycles) {
    for (int i = 0; i < cycles; ++i) {
      seq->determineState();
      seq->execute();
    }
  }
  // Ends the running state and drops the sequence manager while the object manager and its objects
  // still exist.
  void fpTearDown() override {
    global.s = state::STATE_CONFIGURATION;
    seq.reset();
  }
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 0, "test"};
  GlobalState global;
  TestAxsFactory factory;  // outlives every axis of the manager
  obj_manager::ObjectManager mgr{&global};
  std::unique_ptr<seq_manager::SequenceMgr> seq;
};

}  // namespace

TEST_F(CycleTest, MastersRunBeforeTheirSlavesAndAxesReachTheirTargets) {
  sim::SimDrive drive;
  ObjAxs* virt = addAxis("virt");
  ObjAxs* real = addAxis("real", &drive);
  ObjAxs* slave = addAxis("slave");
  // A sync slave of two masters.
  static const double zero[3] = {};
  // Static, like the zeros, because the coupling is given addresses and not values; a local
  // variable would be gone before the axes are.
  static const ErrLevel none = ErrLevel::UNDEFINED;
  std::uint32_t index = 0;
  ASSERT_EQ(slave->getSlave()->attachToSyncMaster(&zero[0], &zero[1], &zero[2], &none, "virt", index, true), OK);
  ASSERT_EQ(slave->getSlave()->attachToSyncMaster(&zero[0], &zero[1], &zero[2], &none, "real", index, true), OK);
  // Masters are numbered from 0 in the order of attaching, so the second one stands at index 1.
  ASSERT_STREQ(slave->getSlave()->getMasterName(1), "real");

  global.s = state::STATE_RUNNING;
  // Built after the axes and couplings exist and after the switch to running, so that the sorting
  // below has all three axes and both masters to work with.
  seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
  ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
  ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
  // The count is checked first because indexOf() gives a name that is not listed the size of the
  // list, and the comparisons below would take that for a late position.
  ASSERT_EQ(seq->getCalculationOrder().size(), 3u);
  EXPECT_LT(indexOf("virt"), indexOf("slave"));
  EXPECT_LT(indexOf("real"), indexOf("slave"));

  powerOn(real);
  // Gives the power command time to get the drive's consent. The moves follow only after the drive
  // really reports power.
  run(6);
  ASSERT_EQ(drive.powerMode, APR_POWER_ON);
  const std::uint64_t idV = move(virt, 0.05);
  const std::uint64_t idR = move(real, -0.02);
  // Taken before the first cycle of the loop, as the set-point that the first determineState() has
  // to copy.
  double lastVirtIpo = virt->getData()->getIpoPos();
  // The cycle is written out instead of calling run(), because the comparison belongs between its
  // halves: the actual position must equal the set-point of the previous cycle, before execute()
  // makes a new one.
  for (int i = 0; i < 300; ++i) {
    seq->determineState();
    EXPECT_EQ(virt->getData()->getActualPos(), lastVirtIpo) << "the virtual axis copies its set-point";
    seq->execute();
    lastVirtIpo = virt->getData()->getIpoPos();
  }
  EXPECT_EQ(virt->getCmdState(idV), cmd::CmdState::DONE);
  EXPECT_EQ(real->getCmdState(idR), cmd::CmdState::DONE);
  EXPECT_NEAR(virt->getData()->getIpoPos(), 0.05, 1e-9);
  // Actual position, not set-point: the value has gone out to the simulated drive and come back,
  // which a virtual axis cannot show.
  EXPECT_NEAR(real->getData()->getActualPos(), -0.02, 1e-9) << "read back from the drive";
  for (ObjAxs* a : {virt, real, slave}) EXPECT_EQ(a->getErrLevel()->load(), ErrLevel::UNDEFINED) << a->getDiagnosis()->getObjName();
}

TEST_F(CycleTest, AFailingAxisLeavesTheOthersRunning) {
  sim::SimDrive good, bad;
  ObjAxs* a = addAxis("a", &good);
  ObjAxs* b = addAxis("b", &bad);
  ObjAxs* c = addAxis("c");
  global.s = state::STATE_RUNNING;
  seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
  ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
  // Set only after the axis was prepared, so that its start succeeds. With 100 invalid telegrams
  // for 100 cycles, the drive does not recover within the run.
  bad.invalidTelegrams = 100;
  const std::uint64_t id = move(c, 0.01);
  run(100);
  EXPECT_EQ(b->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(a->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(c->getCmdState(id), cmd::CmdState::DONE);
  // 1 + 100 = 101: the failing neighbour has neither stopped nor doubled the reading of this
  // drive.
  EXPECT_EQ(good.reads, 101);  // the filter's start value, then one per cycle
}

TEST_F(CycleTest, ACircularCouplingIsReportedAndStopsEveryAxis) {
  ObjAxs* a = addAxis("a");
  ObjAxs* b = addAxis("b");
  static const double zero[3] = {};
  static const ErrLevel none = ErrLevel::UNDEFINED;
  // Each axis names the other as its gantry master. Both attachments are accepted, and so is
  // init() below; only the sorting, which needs an order, discovers that there is none.
  ASSERT_EQ(a->getSlave()->attachToGantryMaster(&zero[0], &zero[1], &zero[2], &none, "b", true), OK);
  ASSERT_EQ(b->getSlave()->attachToGantryMaster(&zero[0], &zero[1], &zero[2], &none, "a", true), OK);
  global.s = state::STATE_RUNNING;
  seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
  ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
  EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_ERR_CIRCULAR);
  bool reported = false;
  // Both axes must be in a severe error, but the main code is required of at least one of them
  // only, so the test does not fix which axis carries the report.
  for (ObjAxs* o : {a, b}) {
    EXPECT_EQ(o->getErrLevel()->load(), ErrLevel::SEVERE);
    reported = reported || o->getDiagnosis()->getFirstErrorMainDiagCode() == 0x090F6000u;
  }
  EXPECT_TRUE(reported);
}

// An axis taken as its own gantry or sync master is a coupling circle of
// one: the coupling is accepted, the next ordering reports the circle as it
// does for two axes, and the axis leaves the coupling again.
TEST_F(CycleTest, AnAxisCoupledToItselfIsACircleThatTheOrderingReports) {
  // The same steps for both kinds of coupling; each row brings its own way in and its own way out.
  const struct {
    const char* name;
    std::function<MotionResult(ObjAxs&)> couple;
    std::function<MotionResult(ObjAxs&)> leave;
  } cases[] = {
      {"gantry", [](ObjAxs& a) { return a.addToGantryMaster(&a, a.getDiagnosis()->getObjName(), nullptr, true); },
       [](ObjAxs& a) { return a.removeFromGantryMaster(); }},
      {"sync", [](ObjAxs& a) { return a.addToSyncMaster(&a, a.getDiagnosis()->getObjName(), true); },
       [](ObjAxs& a) { return a.removeFromAllSyncMasters(); }},
  };
  // The axis finds its master again in the object manager when it leaves.
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(&mgr);
  // Takes the pointer out of the shared instance at the end of the scope, also when an ASSERT
  // leaves the test early. Otherwise the next test would find the address of a destroyed manager
  // there.
  struct Clear {
    ~Clear() { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  } clear;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A name of its own for each round, such as gantry-self, because the axis of the first round
    // is still in the object manager when the second begins.
    ObjAxs* self = addAxis(std::string(c.name) + "-self");
    ASSERT_EQ(c.couple(*self), OK);
    EXPECT_TRUE(self->getSlave()->hasMaster());
    // The axis is master and slave in one, so it counts itself as its one slave. The count is the
    // same for the gantry coupling as for the sync coupling.
    EXPECT_EQ(self->getData()->getSyncSlavesCnt(), 1u);
    global.s = state::STATE_RUNNING;
    seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_ERR_CIRCULAR);
    EXPECT_EQ(self->getErrLevel()->load(), ErrLevel::SEVERE);
    // The cycle is run on after the circle was reported, and the axis must still be able to leave
    // the coupling afterwards.
    run(3);
    // Back to configuration and without a sequence manager before the axis leaves, the same state
    // in which it was coupled.
    global.s = state::STATE_CONFIGURATION;
    seq.reset();
    EXPECT_EQ(c.leave(*self), OK);
    EXPECT_FALSE(self->getSlave()->hasMaster());
    EXPECT_EQ(self->getData()->getSyncSlavesCnt(), 0u);
  }
}

// ---- kinematics ----------------------------------------------------------------------

#include "motion/core/data/kin_data.h"
#include "motion/core/obj_kin.h"
#include "motion/core/testing/obj_kin_test_access.h"

namespace {
// The object manager belongs to the base, so it exists before this constructor passes on its
// address and still exists when the destructor takes the address back.
struct KinCycleTest : CycleTest {
  // A kinematics finds its axes in the object manager the kernel hands the
  // job library.
  KinCycleTest() { motion::jobs::ExtDepMgr::getInstance().setObjectManager(&mgr); }
  ~KinCycleTest() override { motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr); }
  // The place of a name in the list becomes its slot: the first axis gets meaning 0, the second 1,
  // and so on. The names must be entered before init() and before an axis tries to join. The axes
  // themselves are not joined here.
  ObjKin* addKin(const std::string& name, const std::vector<std::string>& axes) {
    auto* k = new ObjKin(name, &global, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < axes.size(); ++i) {
      EXPECT_TRUE(k->getKinCfg()->addKinAxs(axes[i], static_cast<cfg::KinAxsMeaning>(i), 0)) << axes[i];
    }
    EXPECT_EQ(k->init({}, nullptr, nullptr, nullptr), OK);
    EXPECT_EQ(mgr.addObject(name.c_str(), k, true), obj_manager::OBJMGR_OK);
    return k;
  }
};
}  // namespace

// Looks at both directions of the cycle: set-points flow from the kinematics to its axes, so it
// calculates first; actual values flow back, so it reads last.
TEST_F(KinCycleTest, AKinematicsRunsBeforeItsAxesAndReadsThemAfterThem) {
  ObjAxs* a0 = addAxis("a0");
  ObjAxs* a1 = addAxis("a1");
  ObjAxs* a2 = addAxis("a2");
  ObjKin* kin = addKin("robot", {"a0", "a1", "a2"});
  // Being listed in the configuration is not enough, each axis has to join the kinematics itself,
  // and it does so before the order is sorted.
  for (ObjAxs* a : {a0, a1, a2}) ASSERT_EQ(a->addToKinMaster(kin, a->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK) << a->getDiagnosis()->getObjName();
  global.s = state::STATE_RUNNING;
  seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
  ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
  ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
  for (const char* a : {"a0", "a1", "a2"}) EXPECT_LT(indexOf("robot"), indexOf(a)) << a;
  // The slave commands take over first; commands queued before would be dropped with them.
  run(1);
  move(a0, 0.01);
  move(a1, -0.02);
  move(a2, 0.03);
  run(200);
  EXPECT_NEAR(a0->getData()->getActualPos(), 0.01, 1e-9) << "the axis itself";
  // Slot i holds the axis that was listed at place i, so the three targets have to appear in the
  // order a0, a1, a2.
  const std::array<double, 16> actual = kin->getData()->getActualPos();
  EXPECT_NEAR(actual[0], 0.01, 1e-9);
  EXPECT_NEAR(actual[1], -0.02, 1e-9);
  EXPECT_NEAR(actual[2], 0.03, 1e-9) << "the axes determined their state before the kinematics read them";
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED);

  // An axis error reaches the kinematics in the next cycle.
  a1->Obj::setErrLevel(ErrLevel::SEVERE, false);
  // A single cycle is enough: the kinematics picks up the level of its axis, names that axis in
  // its own diagnosis and is disabled.
  run(1);
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C560253u);
  EXPECT_EQ(kin->getDiagnosis()->getFirstErrorDescription(), "Kinematics axis a1 got an error (SEVERE)");
  EXPECT_FALSE(kin->isEnabled());
}

// Four reasons for a refusal: the name is not in the kinematics' list, the axis already has a
// master, it is an encoder, or it is a mover. The last two are refused although the kinematics
// lists them.
TEST_F(KinCycleTest, AxesThatCannotJoinAreRefused) {
  ObjAxs* free = addAxis("free");
  ObjAxs* joined = addAxis("joined");
  auto* encoder = new testing_support::AxisWithFactory<ObjAxsEncoder>("enc", &global, &factory, nullptr);
  ASSERT_EQ(mgr.addObject("enc", encoder, false), obj_manager::OBJMGR_OK);
  auto* mover = new testing_support::AxisWithFactory<ObjAxsMover>("mov", &global, &factory, nullptr);
  ASSERT_EQ(mgr.addObject("mov", mover, false), obj_manager::OBJMGR_OK);
  ObjKin* kin = addKin("robot", {"joined", "enc", "mov"});
  // Lists the joined axis too, so that its refusal can come only from the master it already has
  // and not from the list.
  ObjKin* other = addKin("other", {"joined"});
  ASSERT_EQ(joined->addToKinMaster(kin, joined->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK);
  struct Case {
    ObjAxs* axis;
    ObjKin* kin;
    MotionResult result;
    std::uint32_t detail;
  };
  const Case cases[] = {{free, kin, 0xF0140009, 0x0C550112},
                        {joined, other, 0xF0140004, 0x0C550130},
                        {encoder, kin, 0xF0140009, 0x0C550271},
                        {mover, kin, 0xF0140002, 0}};
  for (const Case& k : cases) {
    // Cleared before each attempt, so that the code read afterwards belongs to it. The mover's row
    // needs this most, since it expects a refusal that leaves no detailed code.
    k.axis->getDiagnosis()->clear();
    EXPECT_EQ(k.axis->addToKinMaster(k.kin, k.axis->getDiagnosis()->getObjName(), k.kin->getDiagnosis()->getObjName(), true), k.result) << k.axis->getDiagnosis()->getObjName();
    EXPECT_EQ(k.axis->getDiagnosis()->getDetailedDiagCode(), k.detail) << k.axis->getDiagnosis()->getObjName();
    // A refusal must not leave half a coupling: only the axis that joined before the table has a
    // master, and it keeps the one it had.
    EXPECT_EQ(k.axis->getSlave()->hasMaster(), k.axis == joined) << k.axis->getDiagnosis()->getObjName();
  }
  EXPECT_EQ(kin->getMaster()->getNumberOfSlaves(), 1u);
  EXPECT_STREQ(joined->getSlave()->getMasterName(0), "robot");
}

// The kinematics lists its axes under the names the caller gives, and the
// texts name the axis and the kinematics as given: a renamed axis joins
// under its new name.
TEST_F(KinCycleTest, AnAxisJoinsUnderTheNamesItIsGiven) {
  ObjAxs* axis = addAxis("a0");
  // Renamed before the kinematics are configured, so that both can list the new name from the
  // start.
  ASSERT_EQ(mgr.renameObject("a0", "b0"), obj_manager::OBJMGR_OK);
  ObjKin* kin = addKin("robot", {"b0"});
  ObjKin* other = addKin("other", {"b0"});
  // The rows build on each other: the one for the test only must leave the axis free for the add,
  // and the row after that needs the master which the add has set.
  struct Case {
    const char* what;
    // Pointer to the interface, because the first row passes no kinematics at all and expects an
    // error result without a diagnosis.
    IObjKin* kin;
    const char* axisName;
    const char* kinName;
    bool add;
    MotionResult result;
    std::uint32_t detail;
    const char* text;
  };
  const Case cases[] = {
      {"no kinematics", nullptr, "b0", "robot", false, 0xF0140006, 0, ""},
      {"a name the kinematics does not list", kin, "ghost", "robot", false, 0xF0140009, 0x0C550112,
       "axis: ghost, master: robot"},
      {"the test only", kin, "b0", "robot", false, OK, 0, ""},
      {"the add", kin, "b0", "robot", true, OK, 0, ""},
      {"a second master", other, "b0", "other", false, 0xF0140004, 0x0C550130,
       "Cannot assign axis b0 to master other because it has already another master"},
  };
  for (const Case& c : cases) {
    axis->getDiagnosis()->clear();
    EXPECT_EQ(axis->addToKinMaster(c.kin, c.axisName, c.kinName, c.add), c.result) << c.what;
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), c.detail) << c.what;
    // Rows without a detailed code have no text to compare.
    if (c.detail != 0) {
      EXPECT_EQ(axis->getDiagnosis()->getDescription(), c.text) << c.what;
    }
  }
  ASSERT_TRUE(axis->getSlave()->hasMaster());
  EXPECT_STREQ(axis->getSlave()->getMasterName(0), "robot");
  // One entry only, so neither the trial without add nor the refused attempts have left a name
  // behind.
  EXPECT_EQ(kin->getMaster()->getSlaveNames(), std::vector<std::string>{"b0"});
  EXPECT_EQ(other->getMaster()->getNumberOfSlaves(), 0u);
}

// Two commands are given before a preparation runs. The newer one replaces the older, is prepared
// once and goes into execution; the object is called directly, without a sequence manager.
TEST_F(KinCycleTest, NonBufferedKinematicsCommandsGoThroughTheHighPriorityPreparation) {
  ObjKin* kin = addKin("robot", {});
  auto* first = new kernel_test::TestKinCmd(4, false);
  auto* second = new kernel_test::TestKinCmd(4, false);
  // Five cycles for one execute(), so the command is still ACTIVE when its state is read.
  first->cycles = second->cycles = 5;
  first->deletable = second->deletable = true;  // made per request, unlike pooled axis commands
  std::uint64_t id1 = 0, id2 = 0;
  ASSERT_EQ(kin->addCommandNonBuffered(src, first, id1), OK);
  ASSERT_EQ(kin->addCommandNonBuffered(src, second, id2), OK);
  EXPECT_EQ(kin->highPrioPrepare(), OK);
  EXPECT_EQ(second->prepared, 1);
  kin->execute();
  EXPECT_EQ(kin->getExecCmdID(), id2) << "only the newer command was taken";
  EXPECT_EQ(kin->getCmdState(id2), cmd::CmdState::ACTIVE);
}

TEST_F(KinCycleTest, AHandedOverNonBufferedCommandReadsPreparedAndAFailedOneStopsThePreparation) {
  ObjKin* kin = addKin("robot", {});
  auto* command = new kernel_test::TestKinCmd(4, false);
  command->deletable = true;
  std::uint64_t id = 0;
  ASSERT_EQ(kin->addCommandNonBuffered(src, command, id), OK);
  EXPECT_EQ(kin->highPrioPrepare(), OK);
  // Nothing has called execute() yet, so the command must not read as active although the
  // preparation has already passed it on.
  EXPECT_EQ(kin->getCmdState(id), cmd::CmdState::PREPARED) << "waiting in the execution hand-over";

  auto* failing = new kernel_test::TestKinCmd(4, false);
  failing->deletable = true;
  failing->onPrepare = [](kernel_test::TestCmd&, std::uint32_t) { return cmd::CmdResult{0xF0110009}; };
  ASSERT_EQ(kin->addCommandNonBuffered(src, failing, id), OK);
  // The call itself still answers OK. That the preparation failed shows in the light error level
  // and in the object's preparation error.
  EXPECT_EQ(kin->highPrioPrepare(), OK);
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_TRUE(ObjTestAccess::prepError(*kin));

  // A command without kinematics interface: its result only.
  kin->getDiagnosis()->clear();
  // Held by a unique_ptr because a refused command stays with the caller; the test frees it
  // itself.
  auto plain = std::make_unique<kernel_test::TestCmd>();
  EXPECT_EQ(kin->addCommand(src, plain.get(), id), 0xF0140003u);
  EXPECT_EQ(kin->getDiagnosis()->getMainDiagCode(), 0u);
}

// Without a kinematics interface a non-buffered command has no type to
// admit by; the STOPPING admission would read it. Refused in every state.
TEST_F(KinCycleTest, ANonBufferedCommandWithoutKinematicsInterfaceIsRefused) {
  ObjKin* kin = addKin("robot", {});
  auto plain = std::make_unique<kernel_test::TestCmd>(false);
  std::uint64_t id = 0;
  // Brings the group out of its disabled state first, so that the refusal is tried in STANDBY and
  // then, after the stop below, in STOPPING.
  ASSERT_EQ(kin->getStm()->iNewCmd(statemachine::PlcOpenCmdGroup::ENABLE), statemachine::STM_OK);
  EXPECT_EQ(kin->addCommandNonBuffered(src, plain.get(), id), 0xF0140003u) << "STANDBY";
  ASSERT_EQ(kin->getStm()->iNewCmd(statemachine::PlcOpenCmdGroup::STOP), statemachine::STM_OK);
  ASSERT_EQ(static_cast<int>(kin->getStm()->getState()), 3) << "STOPPING";
  EXPECT_EQ(kin->addCommandNonBuffered(src, plain.get(), id), 0xF0140003u) << "STOPPING";
  EXPECT_EQ(kin->highPrioPrepare(), OK) << "nothing was handed over";
  // A refused command gets no id, so the caller's variable keeps its 0.
  EXPECT_EQ(id, 0u);
}

// Compares two ways of clearing an error: reset() leaves the group in state 4, ERRORSTOP, while
// resetAndDisable() takes it to 0, DISABLED, and clears the error level too.
TEST_F(KinCycleTest, TheBootsResetLeavesTheKinematicsDisabled) {
  ObjKin* kin = addKin("robot", {});
  kin->setErrLevel(ErrLevel::SEVERE, false);
  ASSERT_EQ(static_cast<int>(kin->getStm()->getState()), 4) << "ERRORSTOP after the error reaction";
  EXPECT_EQ(kin->reset(), OK);
  EXPECT_EQ(static_cast<int>(kin->getStm()->getState()), 4) << "a plain reset leaves the group state";
  // The error is raised again so that the second way starts from the same point as the first.
  kin->setErrLevel(ErrLevel::SEVERE, false);
  EXPECT_EQ(kin->resetAndDisable(), OK);
  EXPECT_EQ(static_cast<int>(kin->getStm()->getState()), 0) << "DISABLED";
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// Each system's positions follow from the one before it: a failed ACS to
// MCS step takes the axis pose as MCS pose and goes on; a later failure
// leaves the rest at the last system reached.
TEST_F(KinCycleTest, TheIpoPositionsOfTheCoordinateSystemsFollowEachOther) {
  ObjKin* kin = addKin("robot", {});
  // The positions are transformed by the active command, so one has to be executing. Its 1000
  // cycles keep it from finishing during the test.
  auto* running = new kernel_test::TestKinCmd(4, false);
  running->cycles = 1000;
  running->deletable = true;
  std::uint64_t id = 0;
  ASSERT_EQ(kin->addCommandNonBuffered(src, running, id), OK);
  ASSERT_EQ(kin->highPrioPrepare(), OK);
  kin->execute();
  ASSERT_EQ(kin->getActiveCommand()->getCommand(), running);
  struct Case {
    const char* name;
    cmd::CoordSys failing;  // ACS: none fails (ACS is never a target)
    double mcs, wcs, pcs;   // element 6 of each array; the axes give 5
  };
  // Each step adds its own amount to the 5 of the axes: 100 for MCS, 1 for WCS, 2 for PCS. So 5 +
  // 100 + 1 + 2 = 108, and every sum shows which steps took part. If the first step fails, the
  // later ones still add: 5, 6, 8. If the second fails, the third adds nothing: 105, 105, 105.
  const Case cases[] = {
      {"all steps succeed", cmd::CoordSys::ACS, 105.0, 106.0, 108.0},
      {"ACS to MCS fails", cmd::CoordSys::MCS, 5.0, 6.0, 8.0},
      {"MCS to WCS fails", cmd::CoordSys::WCS, 105.0, 105.0, 105.0},
      {"WCS to PCS fails", cmd::CoordSys::PCS, 105.0, 106.0, 106.0},
  };
  for (const Case& c : cases) {
    running->onFwdTrafo = [&c](const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys to) {
      // Returns before it writes to out, so a failed step offers no pose that could be taken over
      // by mistake.
      if (to == c.failing) return cmd::CmdResult{0xF0110005};
      out = in;
      out.addAxes[6] += to == cmd::CoordSys::MCS ? 100.0 : (to == cmd::CoordSys::WCS ? 1.0 : 2.0);
      return cmd::CmdResult{0x110000};
    };
    std::array<double, 16> acs{};
    // A joint value that must not turn up in the MCS position. Element 6 is an additional axis and
    // is carried through the steps; element 0 is not.
    acs[0] = 7.0;
    acs[6] = 5.0;
    kin->updateIpoPosInAllCoordSys(acs);
    const data::IKinData* d = kin->getData();
    EXPECT_EQ(d->getIpoPos()[6], 5.0) << c.name;
    EXPECT_EQ(d->getIpoMcsPos()[6], c.mcs) << c.name;
    EXPECT_EQ(d->getIpoWcsPos()[6], c.wcs) << c.name;
    EXPECT_EQ(d->getIpoPcsPos()[6], c.pcs) << c.name;
    // Without geometry the pose has no position: its coordinates read 0.
    EXPECT_EQ(d->getIpoMcsPos()[0], 0.0) << c.name;
  }
}

// What the system and the commands reach through the kinematics
// interface alone is the object itself: its data, configuration, state
// machine and capability table, the enable flag, and the additional slots.
TEST_F(KinCycleTest, TheKinematicsInterfaceReachesTheObject) {
  ObjKin* kin = addKin("robot", {});
  IObjKin* itf = kin;
  const IObjKin* constItf = kin;
  EXPECT_EQ(itf->toIObj(), static_cast<IObj*>(kin));
  EXPECT_EQ(constItf->toIObj(), static_cast<const IObj*>(kin));
  EXPECT_EQ(constItf->getData(), itf->getData());
  EXPECT_EQ(constItf->getKinCfg(), itf->getKinCfg());
  EXPECT_EQ(constItf->getCapabilityMgr(), kin->getCapabilityMgr());
  ASSERT_NE(constItf->getCapabilityMgr(), nullptr);
  EXPECT_EQ(itf->getStm(), kin->getStm());
  ASSERT_NE(itf->getStm(), nullptr);
  EXPECT_FALSE(itf->isEnabled());
  itf->setEnable(true);
  EXPECT_TRUE(itf->isEnabled());
  itf->setEnable(false);
  EXPECT_FALSE(itf->isEnabled());
  EXPECT_TRUE(itf->kinStopped()) << "at rest with nothing pending after init";

  // The additional slots: nothing is cleared through the list, and an empty
  // slot 0 has nothing to hand over, whichever form is asked.
  std::list<cmd::ICmdFrame*> frames;
  EXPECT_EQ(itf->clearAdditionalExecCmds(frames), 0xF0140002u);
  EXPECT_TRUE(frames.empty());
  // Without an argument the call answers as for slot 0. Slot 5 gives another code, since it does
  // not exist, while slot 0 exists and is merely empty.
  EXPECT_EQ(itf->putAdditionalExecCmdIntoPrimaryExecution(), 0xF0140008u);
  EXPECT_EQ(itf->putAdditionalExecCmdIntoPrimaryExecution(0u), 0xF0140008u);
  EXPECT_EQ(itf->putAdditionalExecCmdIntoPrimaryExecution(5u), 0xF014000Bu);
  EXPECT_EQ(itf->resetFirstStep(), OK);
}

namespace {
// Gives null for an unknown name, and also for an object that is found but is no ObjAxs, so the
// caller has one case to test.
ObjAxs* lookupAxis(obj_manager::IObjectManager& mgr, const std::string& name) {
  IObj* o = mgr.findObject(name.c_str(), ObjectType::Axis);
  return o != nullptr ? dynamic_cast<ObjAxs*>(o) : nullptr;
}
}  // namespace

TEST_F(KinCycleTest, AKinematicsIsCheckedForAxesLimitsAndEncoders) {
  addAxis("k0");
  auto* encoder = new testing_support::AxisWithFactory<ObjAxsEncoder>("kenc", &global, &factory, nullptr);
  ASSERT_EQ(encoder->init({}, nullptr, nullptr, nullptr), OK);
  ASSERT_EQ(mgr.addObject("kenc", encoder, false), obj_manager::OBJMGR_OK);
  struct Case {
    const char* name;
    std::vector<std::string> axes;
    double jerkAcc;
    bool inconsistent;
    std::uint32_t detail;
  };
  // Each row adds another kinematics to the same object manager, hence the different names.
  // Several can list k0 because none of them is joined by it. The row with one jerk limit stays
  // consistent and still leaves a code.
  const Case cases[] = {
      {"good", {"k0"}, 0.0, false, 0},
      {"empty", {}, 0.0, true, 0x0C560250},
      {"withenc", {"k0", "kenc"}, 0.0, true, 0x0C550272},
      {"onejerk", {"k0"}, 50.0, false, 0x0C560262},  // a message only
  };
  for (const Case& c : cases) {
    ObjKin* kin = addKin(c.name, c.axes);
    // 0.0 stands for a limit that is not set: the setter is not called at all and the kinematics
    // keeps its default.
    if (c.jerkAcc > 0.0) {
      ASSERT_TRUE(kin->getKinCfg()->setPathLimJerkAcc(c.jerkAcc));
    }
    EXPECT_EQ(kin->checkConsistency(), c.inconsistent) << c.name;
    if (c.detail != 0) {
      EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), c.detail) << c.name;
    }
  }
}

// Separates two questions: kinStopped() looks at the path of the kinematics,
// errorReactionFinished() at the path and at the joined axes.
TEST_F(KinCycleTest, AKinematicsTellsWhyItIsNotAtRest) {
  ObjAxs* a0 = addAxis("s0");
  ObjKin* kin = addKin("robot", {"s0"});
  ASSERT_EQ(a0->addToKinMaster(kin, a0->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK);
  EXPECT_TRUE(kin->kinStopped());

  kin->getData()->setIpoVel(0.5);
  EXPECT_FALSE(kin->kinStopped());
  EXPECT_EQ(kin->getDiagnosis()->getMainDiagCode(), 0x090F2040u);
  EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), 0x0C560272u);

  // In an error reaction it counts as stopped once the path is at rest, and
  // the reaction ends only when the axes are at rest too.
  kin->setErrLevel(ErrLevel::LIGHT, false);
  EXPECT_FALSE(kin->kinStopped());
  // The same path velocity as before, but during an error reaction it is reported under a code of
  // its own, 0x0C560271 instead of 0x0C560272.
  EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), 0x0C560271u);
  kin->getData()->setIpoVel(0.0);
  EXPECT_TRUE(kin->kinStopped());
  // The path is at rest now and only the axis moves, which is enough to keep the reaction going.
  a0->getData()->setIpoVel(0.01);
  EXPECT_FALSE(kin->errorReactionFinished());
  a0->getData()->setIpoVel(0.0);
  EXPECT_TRUE(kin->errorReactionFinished());
}

TEST_F(CycleTest, AnAxisTellsWhyItIsNotAtRest) {
  ObjAxs* a = addAxis("a");
  global.s = state::STATE_RUNNING;
  EXPECT_TRUE(a->axisStopped());

  // A command still waiting for its preparation: not at rest.
  std::uint64_t id = 0;
  // Added without calling prepare(), unlike in move(), so that the command stays in the
  // preparation buffer and is counted there.
  ASSERT_EQ(a->addCommand(src, new IpoMoveCmd(*a, 1.0, 0.002), id), OK);
  EXPECT_FALSE(a->axisStopped());
  EXPECT_EQ(a->getDiagnosis()->getMainDiagCode(), 0x090F2040u);
  EXPECT_EQ(a->getDiagnosis()->getDetailedDiagCode(), 0x0C560277u);
  EXPECT_EQ(a->getDiagnosis()->getDescription(), "Cmds in prepBuffer: 1");

  a->getData()->setIpoVel(0.5);
  EXPECT_FALSE(a->axisStopped());
  // The command is still waiting, yet the velocity is what gets reported: of two reasons, the
  // movement comes first.
  EXPECT_EQ(a->getDiagnosis()->getDetailedDiagCode(), 0x0C560272u);
  // In the axis' velocity unit (by default mm/min).
  EXPECT_EQ(a->getDiagnosis()->getDescription(), "vel: 30000.000 mm/min");
  // In an error reaction only the velocity counts, with the error's code.
  a->setErrLevel(ErrLevel::LIGHT, false);
  EXPECT_FALSE(a->axisStopped());
  EXPECT_EQ(a->getDiagnosis()->getDetailedDiagCode(), 0x0C560271u);
  // Small but not zero: rest is a threshold, not a comparison with 0. The waiting command no
  // longer counts, as the axis is in an error reaction.
  a->getData()->setIpoVel(5e-7);
  EXPECT_TRUE(a->axisStopped());
}

// A velocity that is not a number is never rest, in an error reaction or
// not, and the description prints it.
TEST_F(CycleTest, AnAxisWithAnUnknownVelocityIsNotAtRest) {
  // Any comparison with NaN is false, so a test of the form "velocity above the limit" would take
  // it for rest. The check has to be written so that an unknown value falls on the side of
  // movement.
  ObjAxs* a = addAxis("a");
  global.s = state::STATE_RUNNING;
  a->getData()->setIpoVel(std::numeric_limits<double>::quiet_NaN());
  const struct {
    ErrLevel level;
    std::uint32_t detail;
  } cases[] = {{ErrLevel::UNDEFINED, 0x0C560272u}, {ErrLevel::LIGHT, 0x0C560271u}};
  for (const auto& c : cases) {
    a->setErrLevel(c.level, false);
    // Cleared after the level is set, so that a diagnosis of the error reaction cannot pass for
    // the one of axisStopped().
    a->getDiagnosis()->clear();
    EXPECT_FALSE(a->axisStopped()) << static_cast<int>(c.level);
    EXPECT_EQ(a->getDiagnosis()->getMainDiagCode(), 0x090F2040u);
    EXPECT_EQ(a->getDiagnosis()->getDetailedDiagCode(), c.detail);
    EXPECT_NE(a->getDiagnosis()->getDescription().find("nan"), std::string::npos) << a->getDiagnosis()->getDescription();
  }
}

// A velocity that is not a finite number is no rest: the error reaction of
// a kinematics whose path or axis velocity is unknown goes on, and the
// kinematics does not count as stopped while its path velocity is unknown.
TEST_F(KinCycleTest, AnUnknownVelocityKeepsTheErrorReactionRunning) {
  ObjAxs* a0 = addAxis("s0");
  ObjKin* kin = addKin("robot", {"s0"});
  ASSERT_EQ(a0->addToKinMaster(kin, a0->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK);
  kin->setErrLevel(ErrLevel::LIGHT, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double path;
    double axis;
    bool finished;
    bool stopped;
  };
  // The velocity of an axis decides only about finished, that of the path about both answers.
  // Hence the rows with an unknown axis velocity read stopped but not finished. The last row has
  // 5e-7 and -5e-7, since the size counts and not the sign.
  const Case cases[] = {{"at rest", 0.0, 0.0, true, true},       {"path NaN", nan, 0.0, false, false},
                        {"axis NaN", 0.0, nan, false, true},     {"path -inf", -inf, 0.0, false, false},
                        {"axis inf", 0.0, inf, false, true},     {"below the threshold", 5e-7, -5e-7, true, true}};
  for (const Case& c : cases) {
    kin->getData()->setIpoVel(c.path);
    a0->getData()->setIpoVel(c.axis);
    EXPECT_EQ(kin->errorReactionFinished(), c.finished) << c.name;
    EXPECT_EQ(kin->kinStopped(), c.stopped) << c.name;
    if (!c.stopped) {
      EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), 0x0C560271u) << c.name;
    }
  }
}

// ---- the kinematics' positions reach its axes ----------------------------------------

namespace {
// Brings kinematics, axes and cycle together: robot() ends with a sorted sequence manager in the
// running state, so a test can call run() right away.
struct KinFollowTest : KinCycleTest {
  // A kinematics "robot" over axes joined at the given slots, running.
  ObjKin* robot(const std::vector<std::string>& names) {
    std::vector<ObjAxs*> axes;
    for (const std::string& n : names) {
      // An axis that the test has created before is taken as it is, with its position; only the
      // others are made here.
      ObjAxs* a = lookupAxis(mgr, n);
      axes.push_back(a != nullptr ? a : addAxis(n));
    }
    ObjKin* kin = addKin("robot", names);
    for (ObjAxs* a : axes) EXPECT_EQ(a->addToKinMaster(kin, a->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK) << a->getDiagnosis()->getObjName();
    global.s = state::STATE_RUNNING;
    seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
    EXPECT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
    return kin;
  }
  // The counterpart of move() for a kinematics: queued and prepared, but not yet executed.
  std::uint64_t queue(ObjKin* kin, kernel_test::TestKinCmd* c) {
    std::uint64_t id = 0;
    EXPECT_EQ(kin->addCommand(src, c, id), OK);
    while (kin->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  static double slavePos(ObjAxs* a) {
    // Starts as NaN, which equals no number, so a read that reports OK without writing a value
    // still fails the comparison in the test.
    double p = std::nan("");
    EXPECT_EQ(a->getSlave()->readMasterData(&p, nullptr, nullptr, 0), OK) << a->getDiagnosis()->getObjName();
    return p;
  }
};
}  // namespace

TEST_F(KinFollowTest, EachAxisReadsTheKinematicsPositionOfItsSlotEveryCycle) {
  ObjKin* kin = robot({"j0", "j1", "j2"});
  std::vector<ObjAxs*> axes;
  for (const char* n : {"j0", "j1", "j2"}) axes.push_back(lookupAxis(mgr, n));
  // One cycle for the kinematics to take up its axes before the move is queued; commands that wait
  // at that moment are aborted.
  run(1);
  for (ObjAxs* a : axes) EXPECT_EQ(slavePos(a), 0.0) << "joined at rest: the slaves' own positions";

  // A move that writes a different joint position to each slot per cycle.
  auto* move = new kernel_test::TestKinCmd(3);
  move->cycles = 4;
  move->onExecute = [kin](kernel_test::TestCmd& self) {
    std::array<double, 16> p{};
    const int step = std::min(self.executed, self.cycles);  // a done command may be called again
    // All 16 slots get their own value, 0.001 times slot number plus one times step. In the third
    // cycle slot 2 gets 0.001 * 3 * 3 = 0.009, so neither a swapped slot nor a late cycle can go
    // unnoticed.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = 0.001 * static_cast<double>((i + 1) * step);
    kin->getData()->setIpoPos(p.data());
    self.setState(self.executed >= self.cycles ? cmd::CmdState::DONE : cmd::CmdState::ACTIVE);
    return cmd::CmdResult{0x110000};
  };
  queue(kin, move);
  // Five cycles for a command of four: in the last one the axes must still read the position of
  // step 4.
  for (int cycle = 1; cycle <= 5; ++cycle) {
    run(1);
    const int step = std::min(cycle, 4);  // done after four: the last position stays
    for (std::size_t i = 0; i < axes.size(); ++i) {
      EXPECT_DOUBLE_EQ(slavePos(axes[i]), 0.001 * static_cast<double>((i + 1) * step))
          << axes[i]->getDiagnosis()->getObjName() << " cycle " << cycle;
      // What the axis reads must also be exactly the value the kinematics keeps for that slot, not
      // merely a close one.
      EXPECT_EQ(slavePos(axes[i]), ObjKinTestAccess::slaveCmdPos(*kin)[i]);
    }
  }
}

TEST_F(KinFollowTest, AJoiningAxisStartsFromItsOwnPosition) {
  ObjAxs* a = addAxis("n0");
  // Set before the axis joins. From 0 the test could not tell a position that was taken over from
  // one that was simply never written.
  a->getData()->setIpoPos(0.25);
  ObjKin* kin = robot({"n0"});
  run(2);
  EXPECT_DOUBLE_EQ(kin->getData()->getIpoPos()[0], 0.25) << "the kinematics takes the axis' position";
  EXPECT_DOUBLE_EQ(slavePos(a), 0.25) << "and hands it back: the axis is not pulled to 0";
}

// Follows a command from an additional slot into primary execution, where it replaces the running
// move, keeps its id and leaves the slot empty.
TEST_F(KinFollowTest, SlotZeroTakesOverThePrimaryExecution) {
  ObjKin* kin = robot({"s0"});
  run(1);
  struct Case {
    std::uint32_t slot;
    MotionResult result;
    std::uint32_t detail;
  };
  // Nothing in the slot, or no such slot: refused, nothing changes.
  const Case refused[] = {{5, 0xF014000B, 0}, {0, 0xF0140008, 0x0C570151}, {4, 0xF0140008, 0x0C570151}};
  const std::uint64_t before = kin->getExecCmdID();
  for (const Case& c : refused) {
    kin->getDiagnosis()->clear();
    EXPECT_EQ(kin->putAdditionalExecCmdIntoPrimaryExecution(c.slot), c.result) << c.slot;
    EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), c.detail) << c.slot;
    EXPECT_EQ(kin->getExecCmdID(), before);
  }

  auto* move = new kernel_test::TestKinCmd(3);
  // Long enough to be still running when the abort takes its place, so that it ends by the abort
  // and not by itself.
  move->cycles = 1000;
  const std::uint64_t moveId = queue(kin, move);
  auto* next = new kernel_test::TestKinCmd(3);
  queue(kin, next);
  run(2);
  ASSERT_EQ(kin->getExecCmdID(), moveId);
  const IObj* object = kin;
  // Asked through the const base interface. The running move is not counted; the command behind it
  // is the next one.
  ASSERT_NE(object->getNextPrepared(), nullptr);
  EXPECT_EQ(object->getNextPrepared()->getCommand(), next) << "the oldest prepared behind the active one";

  // An abort in slot 0 that, once at rest, becomes the primary command.
  auto* abort = new kernel_test::TestKinCmd(7);
  abort->slot = 0;
  abort->cycles = 2;
  int handOvers = 0;
  // The command asks for the hand-over from within its own call in the slot, so the object has to
  // cope with a slot that is emptied while it is being worked on.
  abort->onAdditional = [kin, &handOvers](kernel_test::TestCmd&) {
    ++handOvers;
    EXPECT_EQ(kin->putAdditionalExecCmdIntoPrimaryExecution(0), OK);
    return cmd::CmdResult{0x110000};
  };
  std::uint64_t abortId = 0;
  ASSERT_EQ(kin->addCommand(src, abort, abortId), OK);
  run(1);
  EXPECT_EQ(handOvers, 1);
  run(1);  // the primary command runs from the next cycle on
  EXPECT_EQ(kin->getExecCmdID(), abortId) << "same id in primary execution";
  EXPECT_EQ(kin->getCmdState(moveId), cmd::CmdState::ABORTED);
  EXPECT_EQ(kin->putAdditionalExecCmdIntoPrimaryExecution(0), 0xF0140008u) << "the slot was left";
  // Remembered after the hand-over, so that a single further call of the aborted move would show.
  const int ranBefore = move->executed;
  run(3);
  EXPECT_EQ(handOvers, 1) << "not run a second time from the slot";
  EXPECT_EQ(move->executed, ranBefore) << "the aborted move stays still";
  EXPECT_GE(abort->executed, 2);
  EXPECT_EQ(kin->getCmdState(abortId), cmd::CmdState::DONE);
}

TEST_F(KinFollowTest, ACommandLeavesItsSlotThroughTheObject) {
  ObjKin* kin = robot({"c0"});
  run(1);
  auto* cont = new kernel_test::TestKinCmd(11);
  cont->slot = 0;
  std::uint64_t id = 0;
  // Added without prepare(): a command for a slot needs only the one cycle below to get its frame
  // and its place.
  ASSERT_EQ(kin->addCommand(src, cont, id), OK);
  run(1);
  ASSERT_NE(cont->getFrame(), nullptr);
  IObj& object = *kin;
  // The caller takes the command out of its slot by its frame. The command is left exactly once,
  // and the slot then reads as empty.
  EXPECT_EQ(object.pushAdditionalCmdToGarbageList(cont->getFrame(), &object), OK);
  EXPECT_EQ(cont->exited, 1);
  EXPECT_EQ(kin->putAdditionalExecCmdIntoPrimaryExecution(0), 0xF0140008u) << "slot empty";
  run(2);
  // Has a frame as well, but went through the normal queue. The object must look into its slots
  // and refuse it instead of discarding any frame it is given.
  auto* stranger = new kernel_test::TestKinCmd(3);
  std::uint64_t sid = queue(kin, stranger);
  (void)sid;
  EXPECT_NE(object.pushAdditionalCmdToGarbageList(stranger->getFrame(), &object), OK) << "not in a slot";
}

// Commands given before an axis joins are waiting when the kinematics takes
// the axis up with its resting command; a client that asks for them reads
// them aborted; the take-up itself sends no diagnosis.
TEST_F(KinFollowTest, CommandsWaitingWhenAnAxisIsTakenUpReadAborted) {
  ObjAxs* a = addAxis("w0");
  ObjKin* kin = addKin("robot", {"w0"});
  auto* first = new kernel_test::TestKinCmd(3);
  auto* second = new kernel_test::TestKinCmd(3);
  const std::uint64_t id1 = queue(kin, first);
  const std::uint64_t id2 = queue(kin, second);
  // Makes sure that the commands are fully prepared before the axis joins; otherwise the test
  // would show only that unprepared ones are dropped.
  ASSERT_EQ(kin->getCmdState(id2), cmd::CmdState::PREPARED);
  ASSERT_EQ(a->addToKinMaster(kin, a->getDiagnosis()->getObjName(), kin->getDiagnosis()->getObjName(), true), OK);
  global.s = state::STATE_RUNNING;
  seq = std::make_unique<seq_manager::SequenceMgr>(&mgr);
  ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
  ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
  // Cleared just before the cycles, so that a code found afterwards can come only from the
  // take-up.
  kin->getDiagnosis()->clear();
  run(3);
  // Both ids must still be known and read aborted, the one at the front of the queue as well as
  // the one behind it.
  for (const std::uint64_t id : {id1, id2}) EXPECT_EQ(kin->getCmdState(id), cmd::CmdState::ABORTED) << id;
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 0u);
  EXPECT_EQ(kin->getDiagnosis()->getMainDiagCode(), 0u) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED);
}
