// The kernel component in step mode with its own objects: kernel axes on
// simulated drives and a kernel kinematics, booted by the scheduler's
// operating switch and moved only through the command C table, as a PLC
// task or a data-layer node does. Each scheduler step is checked: the axes'
// set-points follow the kinematics' pose.

#include <gtest/gtest.h>

#include "kernel_cmp_options.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boot_watch.h"
#include "profile_manager_double.h"
#include "rt_memory_doubles.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/obj.h"
#include "motion/core/obj_kin.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/scheduler/determine_state_callable.h"
#include "motion/core/scheduler/motion_callable_base.h"
#include "motion/core/scheduler/motion_callable_factory.h"
#include "motion/core/system/kernel_objects.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "motion_core_bundle.h"
#include "motion/core/system/system.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/job/named_type.h"
#include "motion/core/unit_helper.h"
#include "platform/sched/scheduler.h"
#include "sim_drive.h"
#include "system_fixture.h"
#include "worker_access.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "motion/common/testing/wait_seams.h"

namespace {

using namespace motion::core;
using namespace std::chrono_literals;
namespace cs = common::scheduler;
namespace ps = platform::sched;
namespace fw = comm::datalayer::framework;
using Vec = std::array<double, 3>;

constexpr MotionResult CMD_DONE_OK = 0x100000;
constexpr std::int32_t COS_PCS = 1;
constexpr std::int32_t COS_MCS = 3;
constexpr std::int32_t PERM_ONCE = 0;
constexpr std::int32_t PERM_ON = 1;
constexpr std::int32_t PERM_OFF = 2;

double dist(const Vec& a, const Vec& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Distance of p from the segment a-b.
double offLine(const Vec& p, const Vec& a, const Vec& b) {
  const Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = l2 > 0 ? ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return dist(p, Vec{a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]});
}

class SystemStateDouble : public ::common::systemhandler::ISystemState2 {
 public:
  std::shared_ptr<::common::systemhandler::IComponent> registerComponent(const comm::datalayer::Variant&) override {
    return component;
  }
  std::shared_ptr<systest::RecordingComponent> component = std::make_shared<systest::RecordingComponent>();
};

// The axis-profile system service: its profiles run.
class AxisProfileSystemDouble : public comm::axisprofile::IAxisProfileSystem {
 public:
  const char* getAxisProfileState() override { return "Running"; }
  comm::axisprofile::AxisProfileResult requestAxisProfileState(const char*) override {
    return comm::axisprofile::APR_NOT_SUPPORTED;
  }
  comm::axisprofile::AxisProfileResult getAxisProfileStateNames(std::vector<std::string>& names) override {
    names = {"Running"};
    return comm::axisprofile::APR_OK;
  }
  double getMaxBootingTimeout() override { return 0.0; }
};

class FrameworkDouble {
 public:
  FrameworkDouble() {
    table.handle = this;
    table.registerEventCallback = [](void* h, fw::FrameworkEvent, const fw::FrameworkEventFunction* f) -> int32_t {
      static_cast<FrameworkDouble*>(h)->callback.store(f);
      return 0;
    };
    table.unregisterEventCallback = [](void* h, const fw::FrameworkEventFunction*) -> int32_t {
      static_cast<FrameworkDouble*>(h)->callback.store(nullptr);
      return 0;
    };
  }
  void fire() {
    if (const auto* f = callback.load()) (*f)(fw::FRAMEWORK_EVENT_STARTED, 1);
  }
  fw::IFramework table{};
  std::atomic<const fw::FrameworkEventFunction*> callback{nullptr};
};

void resetCallableStatics() {
  MotionCallableBase::s_switchingState.store(0);
  MotionCallableBase::s_firstOperatingTriggered.store(0);
  MotionCallableFactory::s_determineStateCallableCount.store(0);
  MotionCallableFactory::s_valueGenerationCallableCount.store(0);
  MotionPrepCallableFactory::s_motionPrepCallableCount.store(0);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(200us);
  }
  return done();
}

// A kinematics "Robot" of three linear axes X, Y and Z without a
// transformation set (the Cartesian fall-back), each axis on its own
// simulated drive, in a running kernel component.
class KinCmdTableE2E : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setGTrace(&recorder);
    resetCallableStatics();
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::microseconds(200));
    ps::Options so;
    so.mode = ps::Mode::step;
    so.baseCycleUs = 1000;
    so.defaultSwitchTimeout = std::chrono::milliseconds(600000);
    so.trace = [](ps::TraceKind, const std::string&) {};
    scheduler = std::make_unique<ps::Scheduler>(so);

    // The component the bundle makes, handed the axis-profile system as the
    // bundle's service dependency does.
    cmp = std::make_unique<MotionCoreBundle>();
    systest::setCmpOptions(cmp.get(), systest::fastOptions());
    cmp->setAxisProfileSystem(&profileSystem);
    cmp->setBundleName("mov.kernel");
    cmp->setScheduler(scheduler.get());
    cmp->setDataLayerFramework(&framework.table);
    cmp->addSystemState(&systemState);
    ASSERT_EQ(cmp->init(), 0);
    // The profile service and the data layer are there, as in a running
    // controller; the drives stand for the service's profiles.
    profiles.setLookup([this](const std::string& name, std::shared_ptr<const comm::axisprofile::IAxisProfileC>& out) {
      for (std::size_t i = 0; i < axisNames.size(); ++i) {
        if (name == "drive_" + axisNames[i]) {
          out = drives[i]->table();
          return true;
        }
      }
      return false;
    });
    cmp->setDataLayer(&factory);
    cmp->setAxisProfileManager(&profiles);
    ASSERT_EQ(cmp->start(), 0);
    framework.fire();
    // The state reads "Configuration" before the boot thread has finished
    // (the callables come last): wait for the finished boot.
    auto* sys = dynamic_cast<System*>(cmp->getMotionSystem());
    ASSERT_NE(sys, nullptr);
    ASSERT_TRUE(waitFor([&] { return sys->getBootMgr() != nullptr && boottest::bootEnded(*sys->getBootMgr()); }));
    ASSERT_TRUE(waitFor([&] { return std::string(cmp->getMotionState()) == "Configuration"; }));
    table = cmp->getCmdIF();
    ASSERT_NE(table, nullptr);
  }
  void fpTearDown() override {
    if (HasFailure()) {
      for (const auto& l : recorder.lines()) {
        if (l.code != movtest::MSG || std::getenv("E2E_ALL_TRACES") != nullptr) ADD_FAILURE() << l.text;
      }
    }
    if (cmp) {
      // Powered axes keep the scheduler in operating; the component's stop
      // takes the system down regardless.
      cmp->stop();
      cmp->deinit();
      cmp.reset();
    }
    motion::common::ExtDepMgr::getInstance().setSchedulerIF(nullptr);
    scheduler.reset();
    motion::common::testing::setStateSwitchPollPeriod(std::chrono::milliseconds(10));
    resetCallableStatics();
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  }

  std::optional<ps::SwitchOutcome> switchTo(cs::SchedState target) {
    EXPECT_EQ(scheduler->requestState(target), cs::SCHED_S_OK);
    for (int i = 0; i < 20000 && scheduler->switchPending(); ++i) {
      scheduler->step(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    EXPECT_FALSE(scheduler->switchPending());
    return scheduler->lastSwitch();
  }

  // The kinematics and its axes in "Configuration", then the boot to "Running".
  // configure runs on the created objects before the boot.
  void boot(const std::vector<const char*>& axes = {"X", "Y", "Z"}, const std::function<void()>& configure = {}) {
    for (const char* a : axes) {
      axisNames.emplace_back(a);
      drives.push_back(std::make_unique<sim::SimDrive>());
      drives.back()->homed = true;
    }
    ASSERT_EQ(cmp->createKinematic("Robot", axes), SYS_OK);
    for (const char* a : axes) {
      cfg::IAxsCfg* c = axis(a)->toIObjAxs()->getAxsCfg();
      ASSERT_TRUE(c->setAxisProfileName(std::string("drive_") + a)) << a;
      ASSERT_TRUE(c->setLimPosMin(-10.0) && c->setLimPosMax(10.0)) << a;
      ASSERT_TRUE(c->setLimVelPos(1.0) && c->setLimVelNeg(1.0) && c->setLimAcc(10.0) && c->setLimDec(10.0)) << a;
      ASSERT_TRUE(c->setLimJerkAcc(100.0) && c->setLimJerkDec(100.0)) << a;
    }
    if (configure) configure();
    if (HasFatalFailure()) return;
    scheduler->step(4);
    ASSERT_EQ(switchTo(cs::SCHED_STATE_SERVICE)->result, cs::SCHED_S_OK);
    const auto outcome = switchTo(cs::SCHED_STATE_OPERATING);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->result, cs::SCHED_S_OK) << outcome->refusedBy;
    // The boot finishes in its own thread once the switch is through.
    ASSERT_TRUE(waitFor([&] { return std::string(cmp->getMotionState()) == "Running"; })) << cmp->getMotionState();
  }

  IObj* axis(const char* name) { return cmp->getMotionObject(name); }
  IObj* kinObj() { return cmp->getMotionObject("Robot"); }
  Obj* kin() { return dynamic_cast<Obj*>(kinObj()); }
  std::string kinDiag() { return kinObj()->getDiagnosis()->getDescription(); }
  cmd::CmdState state(std::uint64_t id) { return kin()->getCmdState(id); }
  std::uint64_t tick() { return cmp->getMotionSystem()->getExecute()->getSysExecTick(); }

  // One motion cycle: scheduler steps until the execution tick moves on.
  void cycle() {
    const std::uint64_t before = tick();
    for (int i = 0; i < 20 && tick() == before; ++i) scheduler->step(1);
    ASSERT_NE(tick(), before) << "the motion task did not run";
  }
  // The commands handed in are prepared in the preparation thread; a
  // running system prepares ahead of the cycle, so the test waits for it.
  static bool waitPreparedOn(Obj* obj, std::uint64_t id) {
    return waitFor([&] {
      const cmd::CmdState s = obj->getCmdState(id);
      return s != cmd::CmdState::INBUFFER && s != cmd::CmdState::CREATED;
    });
  }
  void waitPrepared(std::uint64_t id) { EXPECT_TRUE(waitPreparedOn(kin(), id)) << kinDiag(); }
  Vec kinPos() {
    const std::array<double, 16> p = kinObj()->toIObjKin()->getData()->getIpoPos();
    return {p[0], p[1], p[2]};
  }
  Vec axesPos() {
    Vec p{};
    for (int k = 0; k < 3; ++k) p[k] = axis(axisNames[k].c_str())->toIObjAxs()->getData()->getIpoPos();
    return p;
  }
  // One cycle; the axes' set-points and the kinematics' pose agree.
  Vec step() {
    cycle();
    const Vec p = kinPos();
    const Vec a = axesPos();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], p[k], 1e-12) << "axis " << axisNames[k];
    return p;
  }

  // Power on, the axes join the kinematics and the group is enabled, each
  // through the table.
  void powerJoinEnable() {
    powerJoin();
    if (HasFatalFailure()) return;
    // The kinematics takes up a joined axis in its next cycle, with its
    // standstill command in place of whatever was queued (see the test of
    // it), so the group waits for that cycle.
    cycle();
    enable();
  }
  void powerJoin() {
    for (const std::string& a : axisNames) {
      std::uint64_t id = 0;
      ASSERT_EQ(table->axsPowerCmd(table->handle, &src, a.c_str(), 1, &id), CMD_DONE_OK)
          << axis(a.c_str())->getDiagnosis()->getDescription();
    }
    for (int i = 0; i < 30; ++i) cycle();
    for (const std::string& a : axisNames) {
      std::uint64_t id = 0;
      ASSERT_EQ(table->axsAddToKinCmd(table->handle, &src, a.c_str(), "Robot", 1, &id), CMD_DONE_OK)
          << axis(a.c_str())->getDiagnosis()->getDescription();
      auto* obj = dynamic_cast<Obj*>(axis(a.c_str()));
      ASSERT_TRUE(waitPreparedOn(obj, id)) << a;
      for (int i = 0; i < 200 && obj->getCmdState(id) != cmd::CmdState::DONE; ++i) cycle();
      ASSERT_EQ(obj->getCmdState(id), cmd::CmdState::DONE) << a << ": " << axis(a.c_str())->getDiagnosis()->getDescription();
    }
  }
  void enable() {
    std::uint64_t ena = 0;
    ASSERT_EQ(table->kinGroupCmd(table->handle, &src, "Robot", 4, &ena), CMD_DONE_OK) << kinDiag();
    waitPrepared(ena);
    for (int i = 0; i < 200 && state(ena) != cmd::CmdState::DONE; ++i) cycle();
    ASSERT_EQ(state(ena), cmd::CmdState::DONE) << "enable " << static_cast<int>(state(ena)) << ": " << kinDiag();
  }

  // The table takes values in the kinematics' units (its defaults); the
  // kinematics and its axes hold SI.
  double user(UnitValueType type, double si) {
    const char* text = nullptr;
    double v = si;
    EXPECT_TRUE(UnitHelper::convertFromSI(type, kinObj()->toIObjKin()->getKinCfg()->getUnitCfg()->getCfg(), text, v));
    return v;
  }
  std::array<double, 16> targets(const Vec& xyz) {
    std::array<double, 16> t{};
    for (int k = 0; k < 3; ++k) t[static_cast<std::size_t>(k)] = user(UnitValueType::POSITION, xyz[k]);
    return t;
  }
  std::uint64_t moveLine(const Vec& end, std::int32_t cos, double vel, std::uint32_t type = 2) {
    const std::array<double, 16> t = targets(end);
    const double acc = user(UnitValueType::ACCELERATION, 1.0);
    const double jerk = user(UnitValueType::JERK, 10.0);
    const MovDynamicLimits lim{user(UnitValueType::VELOCITY, vel), acc, acc, jerk, jerk, 0.0, 0.0};
    std::uint64_t id = 0;
    EXPECT_EQ(table->kinMoveCmd(table->handle, &src, "Robot", type, t.data(), cos, &lim, 1, &id), CMD_DONE_OK)
        << kinDiag();
    return id;
  }

  movtest::TraceRecorder recorder;
  // Blended (true) or continuous (false) pairs of lines in a contour; the
  // second one given some time after the first, or at once.
  void cooperatingLines(const std::vector<bool>& blendCases, bool lateFollower);

  std::unique_ptr<ps::Scheduler> scheduler;
  AxisProfileSystemDouble profileSystem;
  rtdouble::FactoryDouble factory;
  systest::ProfileManagerDouble profiles;
  std::unique_ptr<MotionCoreBundle> cmp;
  SystemStateDouble systemState;
  FrameworkDouble framework;
  MotionCmdIfT* table = nullptr;
  std::vector<std::string> axisNames;
  std::vector<std::unique_ptr<sim::SimDrive>> drives;
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 2, "e2e"};
};

// A line and a direct move with their targets in machine coordinates,
// through the table's kinMoveCmd and kinMoveDirectCmd: every cycle the pose
// stays on the straight from the start (the fall-back maps MCS one to one),
// the axes follow, and the target is reached and held.
TEST_F(KinCmdTableE2E, MovesInMachineCoordinatesReachTheirTargetThroughTheTable) {
  boot();
  if (HasFatalFailure()) return;
  powerJoinEnable();
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    bool direct;
    Vec end;
  };
  const Case cases[] = {
      {"line in MCS", false, {0.012, -0.004, 0.006}},
      {"direct move in MCS", true, {-0.005, 0.01, -0.002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec start = kinPos();
    std::uint64_t id = 0;
    if (c.direct) {
      const std::array<double, 16> t = targets(c.end);
      ASSERT_EQ(table->kinMoveDirectCmd(table->handle, &src, "Robot", 12, t.data(), COS_MCS, 1, &id), CMD_DONE_OK)
          << kinDiag();
    } else {
      id = moveLine(c.end, COS_MCS, 0.1);
    }
    ASSERT_NE(id, 0u);
    waitPrepared(id);
    int cycles = 0;
    for (; cycles < 5000 && state(id) != cmd::CmdState::DONE; ++cycles) {
      const Vec p = step();
      if (offLine(p, start, c.end) > 1e-9) {
        ADD_FAILURE() << "off the straight in cycle " << cycles << ": " << p[0] << " " << p[1] << " " << p[2];
        break;
      }
    }
    ASSERT_EQ(state(id), cmd::CmdState::DONE) << kinDiag();
    EXPECT_GT(cycles, 10) << "some mm take time";
    EXPECT_LT(dist(kinPos(), c.end), 1e-9);
    for (int i = 0; i < 5; ++i) EXPECT_LT(dist(step(), c.end), 1e-9) << "held after the end";
    EXPECT_LT(dist(axesPos(), c.end), 1e-9);
  }
}

// The braking distance of a kinematics axis while a line of the command
// library moves the kinematics: the soft stop brakes along the path with the
// line's own limits and takes the axis' share of it, an axis at rest has
// none, and the e-stop brakes the axis with its own configured limits.
TEST_F(KinCmdTableE2E, AnAxisOfAMovingLineBrakesAlongThePathOrWithItsOwnLimits) {
  boot();
  if (HasFatalFailure()) return;
  powerJoinEnable();
  if (HasFatalFailure()) return;
  Vec end = kinPos();
  end[0] += 0.05;
  const std::uint64_t id = moveLine(end, COS_MCS, 0.1);
  ASSERT_NE(id, 0u);
  waitPrepared(id);
  data::IKinData* path = kinObj()->toIObjKin()->getData();
  for (int i = 0; i < 1000 && path->getIpoVel() < 0.1 - 1e-9; ++i) step();
  ASSERT_NEAR(path->getIpoVel(), 0.1, 1e-9) << "at the line's velocity";
  ASSERT_EQ(state(id), cmd::CmdState::ACTIVE);
  obj_manager::IObjectManager& objects = *cmp->getMotionSystem()->getObjectManager();
  const BrakingDistanceType soft = BRAKING_DISTANCE_SOFT_STOP;
  const BrakingDistanceType estop = BRAKING_DISTANCE_ESTOP;
  data::IAxsData* x = axis("X")->toIObjAxs()->getData();
  double d = -1;
  BrakingDistanceType used{};
  ASSERT_EQ(MotionSysBrakeDist::getBrakingDistance(objects, "X", &soft, 1, d, used, true), 0x100000u);
  EXPECT_EQ(used, BRAKING_DISTANCE_SOFT_STOP);
  const double alongPath = CollisionAvoidance::getBrakingDistance(path->getIpoVel(), path->getIpoAcc(), 1.0, 10.0);
  EXPECT_GT(alongPath, 0.0);
  EXPECT_NEAR(d, x->getIpoVel() / path->getIpoVel() * alongPath, 1e-9) << "the line's deceleration and jerk";
  used = BRAKING_DISTANCE_ESTOP;
  ASSERT_EQ(MotionSysBrakeDist::getBrakingDistance(objects, "Y", &soft, 1, d, used, true), 0x100000u);
  EXPECT_EQ(d, 0.0) << "Y does not move on this line";
  EXPECT_EQ(used, BRAKING_DISTANCE_SOFT_STOP);
  ASSERT_EQ(MotionSysBrakeDist::getBrakingDistance(objects, "X", &estop, 1, d, used, true), 0x100000u);
  EXPECT_EQ(used, BRAKING_DISTANCE_ESTOP);
  EXPECT_NEAR(d, CollisionAvoidance::getBrakingDistance(x->getIpoVel(), x->getIpoAcc(), 10.0, 100.0), 1e-12)
      << "the axis' configured deceleration and jerk";
  for (int i = 0; i < 5000 && state(id) != cmd::CmdState::DONE; ++i) step();
  ASSERT_EQ(state(id), cmd::CmdState::DONE) << kinDiag();
}

// A single axis under a position command of the library: the soft stop
// brakes with the limits the command brought, the e-stop with the axis'
// configured ones; in the axis' own unit unless SI is asked for.
TEST_F(KinCmdTableE2E, AnAxisOfAPositionCommandBrakesWithTheCommandsLimitsOrItsOwn) {
  boot();
  if (HasFatalFailure()) return;
  cfg::IAxsCfg* c = axis("X")->toIObjAxs()->getAxsCfg();
  auto user = [&](UnitValueType type, double si) {
    double v = 0.0;
    EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(c, type, si, v), 0x100000u);
    return v;
  };
  std::uint64_t id = 0;
  ASSERT_EQ(table->axsPowerCmd(table->handle, &src, "X", 1, &id), CMD_DONE_OK) << kinDiag();
  for (int i = 0; i < 30; ++i) cycle();
  const MovDynamicLimits lim{user(UnitValueType::VELOCITY, 0.1),    user(UnitValueType::ACCELERATION, 1.0),
                             user(UnitValueType::ACCELERATION, 0.5), user(UnitValueType::JERK, 10.0),
                             user(UnitValueType::JERK, 5.0),         0.0,
                             0.0};
  const double start = axis("X")->toIObjAxs()->getData()->getIpoPos();
  ASSERT_EQ(table->axsPosCmd(table->handle, &src, "X", 1, user(UnitValueType::POSITION, start + 0.05), &lim, 1, &id),
            CMD_DONE_OK)
      << axis("X")->getDiagnosis()->getDescription();
  auto* obj = dynamic_cast<Obj*>(axis("X"));
  ASSERT_TRUE(waitPreparedOn(obj, id));
  data::IAxsData* x = axis("X")->toIObjAxs()->getData();
  for (int i = 0; i < 1000 && x->getIpoVel() < 0.1 - 1e-9; ++i) cycle();
  ASSERT_NEAR(x->getIpoVel(), 0.1, 1e-9) << axis("X")->getDiagnosis()->getDescription();
  obj_manager::IObjectManager& objects = *cmp->getMotionSystem()->getObjectManager();
  const BrakingDistanceType soft = BRAKING_DISTANCE_SOFT_STOP;
  const BrakingDistanceType estop = BRAKING_DISTANCE_ESTOP;
  double d = -1;
  BrakingDistanceType used{};
  ASSERT_EQ(MotionSysBrakeDist::getBrakingDistance(objects, "X", &soft, 1, d, used, true), 0x100000u);
  EXPECT_EQ(used, BRAKING_DISTANCE_SOFT_STOP);
  const double softSI = CollisionAvoidance::getBrakingDistance(x->getIpoVel(), x->getIpoAcc(), 0.5, 5.0);
  EXPECT_GT(softSI, 0.0);
  EXPECT_NEAR(d, softSI, 1e-12) << "the command's deceleration and deceleration jerk";
  ASSERT_EQ(MotionSysBrakeDist::getBrakingDistance(objects, "X", &soft, 1, d, used, false), 0x100000u);
  EXPECT_NEAR(d, user(UnitValueType::POSITION, softSI), 1e-9) << "in the axis' unit";
  ASSERT_EQ(MotionSysBrakeDist::getBrakingDistance(objects, "X", &estop, 1, d, used, true), 0x100000u);
  EXPECT_EQ(used, BRAKING_DISTANCE_ESTOP);
  EXPECT_NEAR(d, CollisionAvoidance::getBrakingDistance(x->getIpoVel(), x->getIpoAcc(), 10.0, 100.0), 1e-12)
      << "the axis' configured deceleration and jerk";
  for (int i = 0; i < 5000 && obj->getCmdState(id) != cmd::CmdState::DONE; ++i) cycle();
  ASSERT_EQ(obj->getCmdState(id), cmd::CmdState::DONE) << axis("X")->getDiagnosis()->getDescription();
}

// Path commands that cooperate, set up through the table's options as a
// running system does (its configuration's default plans lines over the
// zone interpolator): two lines at a right angle with blending cut the
// corner within the blending distance without stopping, and two lines on
// one straight with continuous motion pass their joint without stopping.
// Checked every cycle; the kinematics' pose and the axes' set-points agree.
void KinCmdTableE2E::cooperatingLines(const std::vector<bool>& blendCases, bool lateFollower) {
  boot();
  if (HasFatalFailure()) return;
  powerJoinEnable();
  if (HasFatalFailure()) return;
  const double vel = 0.05;
  const double blend = 0.002;
  for (const bool blended : blendCases) {
    SCOPED_TRACE(blended ? "Blend" : "ContMotion");
    if (blended) {
      ASSERT_EQ(table->kinBlend(table->handle, &src, PERM_ON, "Robot", user(UnitValueType::POSITION, blend),
                               user(UnitValueType::POSITION, blend)), CMD_DONE_OK)
          << kinDiag();
    } else {
      ASSERT_EQ(table->kinContMotion(table->handle, &src, PERM_ON, "Robot"), CMD_DONE_OK) << kinDiag();
    }
    const Vec start = kinPos();
    const Vec joint = blended ? Vec{start[0] + 0.02, start[1], start[2]}
                              : Vec{start[0] + 0.01, start[1] + 0.01, start[2]};
    const Vec end = blended ? Vec{joint[0], joint[1] + 0.02, joint[2]}
                            : Vec{start[0] + 0.02, start[1] + 0.02, start[2]};
    // The lines arrive one by one while the preparation runs: a command
    // prepared before its successor is there plans to stop at its end. A
    // contour tells the kinematics that more commands follow, so it waits.
    std::uint64_t contour = 1;
    ASSERT_EQ(table->kinContourCmd(table->handle, &src, "Robot", 1, 0, &contour), CMD_DONE_OK) << kinDiag();
    EXPECT_EQ(contour, 0u) << "without commands to wait for, the contour is done at once";
    const std::uint64_t a = moveLine(joint, COS_PCS, vel);
    if (lateFollower) {
      // Time for the preparation to take up the first line alone.
      std::this_thread::sleep_for(20ms);
    }
    const std::uint64_t b = moveLine(end, COS_PCS, vel);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(table->kinContourCmd(table->handle, &src, "Robot", 0, 0, &contour), CMD_DONE_OK) << kinDiag();
    waitPrepared(a);
    waitPrepared(b);
    const double cycleTime = kin()->getCycleTime();
    Vec last = start;
    double nearestJoint = 1.0;
    double slowestNearJoint = vel;
    double travelled = 0.0;
    int offBothLines = 0;
    int zoneCycles = 0;
    int cycles = 0;
    for (; cycles < 5000 && state(b) != cmd::CmdState::DONE; ++cycles) {
      const Vec p = step();
      const double v = std::fabs(kinObj()->toIObjKin()->getData()->getIpoVel());
      const double way = dist(p, last);
      const double toJoint = dist(p, joint);
      const bool onFirst = offLine(p, start, joint) < 1e-9;
      const bool onSecond = offLine(p, joint, end) < 1e-9;
      const bool onPath = onFirst || onSecond || (blended && toJoint <= blend + 1e-9);
      const bool forward = blended || dist(p, start) >= travelled - 1e-12;
      if (v > vel * (1 + 1e-9) || way > vel * cycleTime * (1 + 1e-6) + 1e-12 || !onPath || !forward) {
        ADD_FAILURE() << "cycle " << cycles << ": velocity " << v << ", way " << way << ", at " << p[0] << " "
                      << p[1] << " " << p[2];
        break;
      }
      cmd::ICmdFrame* f = kin()->getActiveCommand();
      cmd::ICmd* active = f != nullptr ? f->getCommand() : nullptr;
      if (active != nullptr && (f->getId() == a || f->getId() == b) &&
          active->getJobObject("motion::core::ipo::JobObjKinIVAJ") != nullptr) {
        ++zoneCycles;
      }
      travelled = dist(p, start);
      nearestJoint = std::min(nearestJoint, toJoint);
      if (offLine(p, start, joint) > 1e-6 && offLine(p, joint, end) > 1e-6) ++offBothLines;
      if (toJoint <= (blended ? blend : 5e-4)) slowestNearJoint = std::min(slowestNearJoint, v);
      last = p;
    }
    ASSERT_EQ(state(b), cmd::CmdState::DONE) << "after " << cycles << " cycles: " << kinDiag();
    EXPECT_EQ(state(a), cmd::CmdState::DONE) << kinDiag();
    EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::NONE) << kinDiag();
    EXPECT_EQ(zoneCycles, cycles) << "both lines over the zone interpolator";
    EXPECT_LT(dist(kinPos(), end), 1e-9);
    if (blended) {
      EXPECT_GT(nearestJoint, 1e-4) << "the corner is cut";
      EXPECT_GT(offBothLines, 5) << "on the blend between the lines for some cycles";
      EXPECT_GT(slowestNearJoint, 0.0) << "no stop at the corner";
      ASSERT_EQ(table->kinBlend(table->handle, &src, PERM_OFF, "Robot", 0.0, 0.0), CMD_DONE_OK) << kinDiag();
    } else {
      EXPECT_EQ(offBothLines, 0);
      EXPECT_GT(slowestNearJoint, 0.5 * vel) << "no stop at the joint";
      ASSERT_EQ(table->kinContMotion(table->handle, &src, PERM_OFF, "Robot"), CMD_DONE_OK) << kinDiag();
    }
  }
}

TEST_F(KinCmdTableE2E, BlendedAndContinuousLinesThroughTheTableNeverStopBetweenThem) {
  cooperatingLines({true, false}, false);
}

// The second line comes well after the first, inside a contour that tells
// the kinematics more commands follow: the first line waits for it in its
// preparation (it would plan to stop at its end without the contour), so
// the path passes the joint or the blend without stopping.
TEST_F(KinCmdTableE2E, ASecondLineGivenLaterInAContourIsTakenIn) {
  cooperatingLines({true, false}, true);
}

// Polynomial transitions are given either by two distances or by eps: the
// mode follows from eps whatever the caller says, and both together are
// refused with a diagnosis naming the values. The option holds SI.
TEST_F(KinCmdTableE2E, PolyTransModeFollowsFromEps) {
  boot();
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    double d1, d2, eps;  // m
    std::int32_t modeArg;
    bool accepted;
    std::uint32_t mode;
    // Of a refusal: the diagnosis' codes and text.
    std::uint32_t main = 0x090F2035, detail = 0x0C5701B3;
    const char* text = "EPS=";
    std::int32_t perm = PERM_ON;
  };
  const Case cases[] = {
      {"eps only, caller says distances", 0.0, 0.0, 0.0005, 0, true, 1},
      {"distances only, caller says eps", 0.002, 0.001, 0.0, 1, true, 0},
      {"eps below its threshold counts as none", 0.002, 0.002, 1e-10, 1, true, 0},
      {"distances and eps", 0.002, 0.0, 0.0005, 1, false, 0},
      {"once", 0.0, 0.0, 0.0005, 1, false, 0, 0x090F2030, 0x0C570101,
       "PolyTrans: Unexpected perm type Once (PermOn/PermOff allowed).", PERM_ONCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kinObj()->setErrLevel(ErrLevel::UNDEFINED, true);
    const MotionResult r = table->kinPolyTrans(table->handle, &src, c.perm, "Robot", user(UnitValueType::POSITION, c.d1),
                                               user(UnitValueType::POSITION, c.d2),
                                               user(UnitValueType::POSITION, c.eps), c.modeArg);
    const cmd::IContainer* data = nullptr;
    cmd::ICmdOptHandler* options = kin()->getCmdOptHandler();
    ASSERT_NE(options, nullptr);
    const bool present = !cmd::isCmdFailure(options->getDataOfOption("PolyTrans", data));
    if (!c.accepted) {
      EXPECT_EQ(r, 0xF010000Cu);
      EXPECT_NE(kinDiag().find(c.text), std::string::npos) << kinDiag();
      EXPECT_EQ(kinObj()->getDiagnosis()->getMainDiagCode(), c.main);
      EXPECT_EQ(kinObj()->getDiagnosis()->getDetailedDiagCode(), c.detail);
      EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::LIGHT);
      EXPECT_FALSE(present) << "nothing set";
      continue;
    }
    ASSERT_EQ(r, CMD_DONE_OK) << kinDiag();
    ASSERT_TRUE(present);
    const auto* d = containerCast<cmd::OptPolyTransDatum>(data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get().mode, c.mode);
    EXPECT_NEAR(d->get().dist1, c.d1, 1e-12);
    EXPECT_NEAR(d->get().dist2, c.d2, 1e-12);
    EXPECT_NEAR(d->get().eps, c.eps, 1e-12);
    ASSERT_EQ(table->kinPolyTrans(table->handle, &src, PERM_OFF, "Robot", 0.0, 0.0, 0.0, 0), CMD_DONE_OK) << kinDiag();
  }
}

// The axis dynamic limits option holds one entry per axis of the
// kinematics: each request changes the active map and hands it back whole;
// the last entry switched off takes the option away. Every refusal leaves
// the map as it was.
TEST_F(KinCmdTableE2E, AxisDynamicLimitsMergeIntoTheActiveOptionPerAxis) {
  boot();
  if (HasFatalFailure()) return;
  cmd::ICmdOptHandler* options = kin()->getCmdOptHandler();
  ASSERT_NE(options, nullptr);
  // From SI to the axis' own units, which the requests take.
  auto own = [&](const std::string& name, UnitValueType type, double v) {
    const auto units = axis(name.c_str())->toIObjAxs()->getAxsCfg()->getUnitCfg()->getCfg();
    const char* text = nullptr;
    EXPECT_TRUE(UnitHelper::convertFromSI(type, units, text, v));
    return v;
  };
  // The active map, axis name to velocity in the axis' units; empty without
  // the option.
  auto active = [&] {
    std::map<std::string, double> out;
    const cmd::IContainer* data = nullptr;
    if (cmd::isCmdFailure(options->getDataOfOption("KinAxsDynLim", data))) return out;
    const auto* d = containerCast<cmd::OptKinAxsDynLimDatum>(data);
    EXPECT_NE(d, nullptr) << "option data of another type";
    if (d != nullptr) {
      for (const auto& [name, lim] : d->get().axisLimits) out[name] = own(name, UnitValueType::VELOCITY, lim.vel);
    }
    return out;
  };
  // The velocity in the axis' own units.
  auto request = [&](std::int32_t perm, const char* name, double vel) {
    const double acc = own(name, UnitValueType::ACCELERATION, 1.0);
    const MovDynamicLimits lim{vel, acc, acc, 0.0, 0.0, 0.0, 0.0};
    return table->kinAxsDynLim(table->handle, &src, perm, "Robot", name, &lim);
  };
  using Map = std::map<std::string, double>;
  struct Step {
    const char* name;
    std::int32_t perm;
    const char* axis;
    double vel;
    MotionResult result;
    Map after;
    // Of a refusal: the diagnosis' detail code and text.
    std::uint32_t main = 0, detail = 0;
    const char* text = "";
  };
  const Step afterJoin[] = {
      {"X on", PERM_ON, "X", 0.5, CMD_DONE_OK, {{"X", 0.5}}},
      {"Y on keeps X", PERM_ON, "Y", 0.25, CMD_DONE_OK, {{"X", 0.5}, {"Y", 0.25}}},
      {"X again replaces its entry", PERM_ON, "X", 0.125, CMD_DONE_OK, {{"X", 0.125}, {"Y", 0.25}}},
      {"once", PERM_ONCE, "Z", 0.5, 0xF010000C, {{"X", 0.125}, {"Y", 0.25}}, 0x090F2030, 0x0C570101,
       "Invalid command option perm type Once (only PermOn and PermOff are allowed)."},
      {"velocity below its range", PERM_ON, "Z", 5e-7, 0xF010000C, {{"X", 0.125}, {"Y", 0.25}}, 0x090F2006,
       0x0C560100, "commanded: "},
      {"velocity 0 is not reduced", PERM_ON, "Z", 0.0, CMD_DONE_OK, {{"X", 0.125}, {"Y", 0.25}, {"Z", 0.0}}},
      {"X off leaves the others", PERM_OFF, "X", 0.0, CMD_DONE_OK, {{"Y", 0.25}, {"Z", 0.0}}},
      {"X off again", PERM_OFF, "X", 0.0, 0xF010000C, {{"Y", 0.25}, {"Z", 0.0}}, 0x090F2030, 0x0C570101,
       "Command option to reduce axis X dynamic limits in kinematics Robot is not active and can't be deactivated."},
      {"Z off", PERM_OFF, "Z", 0.0, CMD_DONE_OK, {{"Y", 0.25}}},
      {"the last entry off takes the option away", PERM_OFF, "Y", 0.0, CMD_DONE_OK, {}},
  };
  auto run = [&](const Step& c) {
    SCOPED_TRACE(c.name);
    kinObj()->setErrLevel(ErrLevel::UNDEFINED, true);
    EXPECT_EQ(request(c.perm, c.axis, c.vel), c.result) << kinDiag();
    const Map now = active();
    ASSERT_EQ(now.size(), c.after.size());
    for (const auto& [name, vel] : c.after) {
      ASSERT_EQ(now.count(name), 1u) << name;
      EXPECT_NEAR(now.at(name), vel, 1e-12) << name;
    }
    if (c.result == CMD_DONE_OK) return;
    EXPECT_NE(kinDiag().find(c.text), std::string::npos) << kinDiag();
    EXPECT_EQ(kinObj()->getDiagnosis()->getMainDiagCode(), c.main);
    EXPECT_EQ(kinObj()->getDiagnosis()->getDetailedDiagCode(), c.detail);
    EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::LIGHT);
  };
  powerJoin();
  if (HasFatalFailure()) return;
  for (const Step& c : afterJoin) run(c);
}

// Only the kinematics' own axes get reduced limits: before an axis joins,
// its request is refused and no option is set.
TEST_F(KinCmdTableE2E, AxisDynamicLimitsOfAnAxisNotInTheKinematicsAreRefused) {
  boot();
  if (HasFatalFailure()) return;
  kinObj()->setErrLevel(ErrLevel::UNDEFINED, true);
  const MovDynamicLimits lim{0.5, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(table->kinAxsDynLim(table->handle, &src, PERM_ON, "Robot", "X", &lim), 0xF010000Cu);
  EXPECT_NE(kinDiag().find("Axis X is not assigned to the kinematics Robot"), std::string::npos) << kinDiag();
  EXPECT_EQ(kinObj()->getDiagnosis()->getMainDiagCode(), 0x090F2030u);
  EXPECT_EQ(kinObj()->getDiagnosis()->getDetailedDiagCode(), 0x0C570101u);
  EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::LIGHT);
  const cmd::IContainer* data = nullptr;
  EXPECT_TRUE(cmd::isCmdFailure(kin()->getCmdOptHandler()->getDataOfOption("KinAxsDynLim", data)));
}

// The group enable given as soon as the last axis' join reports done is
// accepted; the kinematics takes the new axis up in its next cycle through
// its standstill command, which discards what waits: the enable then reads
// aborted, no diagnosis is sent, and given again after that cycle it runs.
TEST_F(KinCmdTableE2E, AnEnableGivenRightAfterTheLastJoinReadsAbortedOnceTheAxesAreTakenUp) {
  boot();
  if (HasFatalFailure()) return;
  powerJoin();
  if (HasFatalFailure()) return;
  kinObj()->getDiagnosis()->clear();
  std::uint64_t ena = 0;
  ASSERT_EQ(table->kinGroupCmd(table->handle, &src, "Robot", 4, &ena), CMD_DONE_OK) << kinDiag();
  EXPECT_NE(state(ena), cmd::CmdState::ABORTED) << "not before the take-up";
  cycle();
  EXPECT_EQ(state(ena), cmd::CmdState::ABORTED);
  EXPECT_EQ(kinObj()->getDiagnosis()->getMainDiagCode(), 0u) << kinDiag();
  EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::UNDEFINED);
  enable();
}

// The enable and the line after it copy their start from the command
// before them while the cycle keeps running it, as it does in a controller:
// here the cycles run on their own thread the whole time. The enable's
// start is the resting command's position, which that command rewrites
// every cycle; both commands finish, and the pose never leaves the axes.
TEST_F(KinCmdTableE2E, CommandsGivenWhileTheCycleRunsStartWhereTheKinematicsIs) {
  boot();
  if (HasFatalFailure()) return;
  powerJoin();
  if (HasFatalFailure()) return;
  cycle();
  std::atomic<bool> stop{false};
  std::atomic<int> apart{0};
  std::thread cycler([&] {
    while (!stop.load()) {
      scheduler->step(1);
      const Vec p = kinPos();
      const Vec a = axesPos();
      if (dist(p, a) > 1e-12) apart.fetch_add(1);
      std::this_thread::yield();
    }
  });
  std::uint64_t ena = 0;
  EXPECT_EQ(table->kinGroupCmd(table->handle, &src, "Robot", 4, &ena), CMD_DONE_OK) << kinDiag();
  const bool enabled = waitFor([&] { return state(ena) == cmd::CmdState::DONE; }, 10000ms);
  const Vec end{0.02, -0.01, 0.0};
  const std::uint64_t line = enabled ? moveLine(end, COS_PCS, 0.5) : 0;
  const bool moved = enabled && waitFor([&] { return state(line) == cmd::CmdState::DONE; }, 10000ms);
  stop = true;
  cycler.join();
  ASSERT_TRUE(enabled) << static_cast<int>(state(ena)) << ": " << kinDiag();
  ASSERT_TRUE(moved) << static_cast<int>(state(line)) << ": " << kinDiag();
  EXPECT_LT(dist(kinPos(), end), 1e-9);
  EXPECT_EQ(apart.load(), 0) << "cycles where the pose left the axes";
}

// The abort takes the interpolated position as its own in the cycle, and
// the line given after it copies that position as its start while the
// cycle keeps running: the line runs from where the abort stopped the
// kinematics to its end.
TEST_F(KinCmdTableE2E, ALineGivenAfterAnAbortStartsWhereTheAbortStopped) {
  boot();
  if (HasFatalFailure()) return;
  powerJoin();
  if (HasFatalFailure()) return;
  cycle();
  std::uint64_t ena = 0;
  ASSERT_EQ(table->kinGroupCmd(table->handle, &src, "Robot", 4, &ena), CMD_DONE_OK) << kinDiag();
  std::atomic<bool> stop{false};
  std::atomic<int> apart{0};
  std::thread cycler([&] {
    while (!stop.load()) {
      scheduler->step(1);
      const Vec p = kinPos();
      const Vec a = axesPos();
      if (dist(p, a) > 1e-12) apart.fetch_add(1);
      std::this_thread::yield();
    }
  });
  const bool enabled = waitFor([&] { return state(ena) == cmd::CmdState::DONE; }, 10000ms);
  const std::uint64_t far = enabled ? moveLine({0.5, 0.0, 0.0}, COS_PCS, 0.05) : 0;
  const bool running = enabled && waitFor([&] { return state(far) == cmd::CmdState::ACTIVE; }, 10000ms);
  std::uint64_t abort = 0;
  const MovResult aborted = running ? table->kinAbortCmd(table->handle, &src, "Robot", &abort) : 0;
  // The abort also ends the commands queued behind it: the line follows it.
  const bool done = running && waitFor([&] { return state(abort) == cmd::CmdState::DONE; }, 10000ms);
  const Vec end{0.01, 0.01, 0.0};
  const std::uint64_t line = done ? moveLine(end, COS_PCS, 0.05) : 0;
  const bool moved = done && waitFor([&] { return state(line) == cmd::CmdState::DONE; }, 10000ms);
  stop = true;
  cycler.join();
  ASSERT_TRUE(running) << static_cast<int>(state(far)) << ": " << kinDiag();
  EXPECT_EQ(aborted, CMD_DONE_OK) << kinDiag();
  EXPECT_EQ(state(abort), cmd::CmdState::DONE);
  EXPECT_EQ(state(far), cmd::CmdState::ABORTED);
  ASSERT_TRUE(moved) << static_cast<int>(state(line)) << ": " << kinDiag();
  EXPECT_LT(dist(kinPos(), end), 1e-9);
  EXPECT_EQ(apart.load(), 0) << "cycles where the pose left the axes";
}

// Four axes S1 to S3 rotational, S4 linear, with the set "scara" of the
// SCARA transformation (arms 0.3 m and 0.25 m) in the kinematics.
class KinCmdTableScaraE2E : public KinCmdTableE2E, public ::testing::WithParamInterface<bool> {
 protected:
  void bootScara() {
    params.params["geometry"]["l1"] = 0.3;
    params.params["geometry"]["l2"] = 0.25;
    params.axisAssignment = {{"Rot1", 0}, {"Rot2", 1}, {"Rot3", 2}, {"Lin1", 3}};
    boot({"S1", "S2", "S3", "S4"}, [&] {
      for (std::size_t i = 0; i < 3; ++i) {
        const char* a = axisNames[i].c_str();
        drives[i]->scalingType = 0;  // a rotary drive
        cfg::IAxsCfg* c = axis(a)->toIObjAxs()->getAxsCfg();
        ASSERT_TRUE(c->setAxisType(cfg::AXS_TYPE_ROTATIONAL)) << a;
        ASSERT_TRUE(c->setLimPosMin(-360.0) && c->setLimPosMax(360.0)) << a;
        ASSERT_TRUE(c->setLimVelPos(720.0) && c->setLimVelNeg(720.0) && c->setLimAcc(7200.0) && c->setLimDec(7200.0));
        ASSERT_TRUE(c->setLimJerkAcc(72000.0) && c->setLimJerkDec(72000.0)) << a;
      }
      cfg::MCSSet set;
      set.jntTrafo = "Scara_LinearAxisFlange";
      set.paramGroups["geometry"]["l1"] = 0.3;
      set.paramGroups["geometry"]["l2"] = 0.25;
      set.axisAssignment = params.axisAssignment;
      ASSERT_EQ(kinObj()->toIObjKin()->getKinCfg()->getMcsInterface()->addJntTrafoSet("scara", set), cfg::MCS_OK);
    });
  }
  motion::core::joint_trafo::ParamValues params;
};

// A SCARA of four axes (S1 to S3 rotational, S4 the vertical linear axis)
// with its transformation set in the kinematics' configuration, booted as
// the running system does: the set becomes the base one. A line in machine
// coordinates through the table: every cycle the axes' set-points, taken
// forward through the same transformation, give the interpolated MCS pose,
// which stays on the straight to the target. The target's orientation
// differs from the start's, so the line also turns: the orientation limit
// must take the kinematics' rotation-to-linear factor on both sides, or the
// line crawls a thousand times too slow.
// The line runs once under the kinematics' own base set and once under the
// MCS option programmed on the same set, whose job initialises the
// transformation from the parameters the option hands it.
TEST_P(KinCmdTableScaraE2E, ScaraLineInMachineCoordinatesThroughTheTable) {
  namespace jt = motion::core::joint_trafo;
  bootScara();
  if (HasFatalFailure()) return;
  // The boot's configuration check marks the set valid.
  cfg::MCSSet stored;
  ASSERT_EQ(kinObj()->toIObjKin()->getKinCfg()->getMcsInterface()->getJntTrafoSet("scara", stored), cfg::MCS_OK);
  EXPECT_TRUE(stored.valid) << kinDiag();
  IAmCreatable* made = nullptr;
  ASSERT_EQ(cmp->getMotionSystem()->getObjFactory()->createObj("Scara_LinearAxisFlange",
                                                              ObjFactoryType::JOINT_TRANSFORMATION, made),
            0x150000u);
  std::unique_ptr<jt::IJointTrafo> trafo(dynamic_cast<jt::IJointTrafo*>(made));
  ASSERT_NE(trafo, nullptr);
  ASSERT_FALSE(jt::isFailure(trafo->init(params)));
  powerJoinEnable();
  if (HasFatalFailure()) return;
  // Out of the stretched arm: a direct move in axis coordinates (degrees
  // and the linear axis' millimetres).
  const std::array<double, 16> start{20.0, 70.0, -10.0, 50.0};
  std::uint64_t id = 0;
  ASSERT_EQ(table->kinMoveDirectCmd(table->handle, &src, "Robot", 12, start.data(), 4, 1, &id), CMD_DONE_OK)
      << kinDiag();
  waitPrepared(id);
  for (int i = 0; i < 5000 && state(id) != cmd::CmdState::DONE; ++i) cycle();
  ASSERT_EQ(state(id), cmd::CmdState::DONE) << kinDiag();
  auto mcs = [&] {
    const std::array<double, 16> p = kinObj()->toIObjKin()->getData()->getIpoMcsPos();
    return Vec{p[0], p[1], p[2]};
  };
  auto jointsForward = [&] {
    cmd::KinPose in;
    for (int k = 0; k < 4; ++k) in.addAxes[static_cast<std::size_t>(k)] = axis(axisNames[k].c_str())->toIObjAxs()->getData()->getIpoPos();
    cmd::KinPose out;
    jt::CmdLocalData local;
    EXPECT_FALSE(jt::isFailure(trafo->fwdTrafo(in, out, local)));
    return Vec{out.pos.x(), out.pos.y(), out.pos.z()};
  };
  if (GetParam()) {
    ASSERT_EQ(table->kinMCS(table->handle, &src, PERM_ON, "Robot", "scara"), CMD_DONE_OK) << kinDiag();
  }
  const Vec from = jointsForward();
  const Vec end{from[0] + 0.02, from[1] - 0.03, from[2] + 0.01};
  const std::uint64_t line = moveLine(end, COS_MCS, 0.1);
  ASSERT_NE(line, 0u);
  waitPrepared(line);
  int cycles = 0;
  for (; cycles < 5000 && state(line) != cmd::CmdState::DONE; ++cycles) {
    cycle();
    const Vec p = mcs();
    const Vec f = jointsForward();
    if (dist(f, p) > 1e-9 || offLine(p, from, end) > 1e-9) {
      ADD_FAILURE() << "cycle " << cycles << ": MCS " << p[0] << " " << p[1] << " " << p[2] << ", joints forward " << f[0]
                    << " " << f[1] << " " << f[2];
      break;
    }
  }
  ASSERT_EQ(state(line), cmd::CmdState::DONE) << kinDiag() << " after " << cycles << " cycles, " << dist(mcs(), end)
                                              << " m before the end";
  EXPECT_GT(cycles, 10);
  EXPECT_LT(dist(jointsForward(), end), 1e-9);
  EXPECT_LT(dist(mcs(), end), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sets, KinCmdTableScaraE2E, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ProgrammedMcsOption" : "KinematicsBaseSet"; });

// Axes that join a kinematics while the system runs must be computed after
// it in each cycle. The cycle's order is sorted at the boot only, by
// name where no coupling is known yet: axes whose names sort before the
// kinematics' get its joint values one cycle late.
TEST_F(KinCmdTableE2E, AxesNamedBeforeTheKinematicsFollowInTheSameCycle) {
  boot({"A", "B", "C"});
  if (HasFatalFailure()) return;
  powerJoinEnable();
  if (HasFatalFailure()) return;
  const std::uint64_t id = moveLine({0.01, 0.005, -0.002}, COS_MCS, 0.1);
  ASSERT_NE(id, 0u);
  waitPrepared(id);
  for (int i = 0; i < 5000 && state(id) != cmd::CmdState::DONE && !HasFailure(); ++i) step();
  EXPECT_EQ(state(id), cmd::CmdState::DONE);
}


// An object's garbage trigger is what a reset calls inside the motion cycle
// while it waits for the preparation. It only raises the high-priority
// pass's request: the preparation wakes in the next scheduler step, never
// from the cycle's own call, so the cycle touches none of its locks.
TEST_F(KinCmdTableE2E, TheGarbageTriggerWakesThePreparationThroughTheNextHighPriorityPass) {
  boot();
  if (HasFatalFailure()) return;
  auto* prep = dynamic_cast<Prepare*>(cmp->getMotionSystem()->getPreparation());
  ASSERT_NE(prep, nullptr);
  // The passes, counted by a callback of the preparation's own list; the
  // count outlives the test body, as the list does.
  auto passes = std::make_shared<std::atomic<std::uint64_t>>(0);
  prep->addCallback([passes](IPrepare*) { passes->fetch_add(1); });
  prep->wakeup();
  ASSERT_TRUE(waitFor([&] { return passes->load() > 0; })) << "the preparation runs no pass";
  for (Obj* obj : {kin(), dynamic_cast<Obj*>(axis("X"))}) {
    ASSERT_NE(obj, nullptr);
    // Settled: nothing else wakes the preparation while no step runs.
    std::uint64_t before = passes->load();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(2ms);
      const std::uint64_t now = passes->load();
      if (now == before) break;
      before = now;
    }
    obj->triggerCmdGarbargeCollection();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passes->load(), before) << "woken by the trigger itself";
    cycle();
    EXPECT_TRUE(waitFor([&] { return passes->load() > before; })) << "the request was lost";
  }
}

// Path smoothing and the kinematics' reset through the tables, on the
// command library's real options and contour.
class KinPathSmoothE2E : public KinCmdTableE2E {
 protected:
  void fpSetUp() override {
    KinCmdTableE2E::fpSetUp();
    if (HasFatalFailure()) return;
    table2 = cmp->getCmdIF2();
    ASSERT_NE(table2, nullptr);
    boot();
    if (HasFatalFailure()) return;
    powerJoinEnable();
  }
  MotionResult smooth(bool on, double eps, std::uint32_t prepCmds, std::uint32_t rounding, std::uint64_t& id) {
    return table2->kin->kinPathSmoothCmd(table2->handle, &src, "Robot", on ? 1 : 0,
                                         user(UnitValueType::POSITION, eps), prepCmds, rounding, &id);
  }
  MotionResult smooth(bool on, double eps = 0.001, std::uint32_t prepCmds = 0) {
    std::uint64_t id = 0;
    return smooth(on, eps, prepCmds, 0, id);
  }
  bool holds(const char* option) {
    IObj* view = kinObj();
    const IContainer* data = nullptr;
    return view != nullptr && view->getCmdOptHandler()->getDataOfOption(option, data) != 0xF011001Fu;
  }
  data::IKinData* kinData() { return kinObj()->toIObjKin()->getData(); }
  // A reset through the table, asked again while the error reaction runs,
  // the motion cycle going on meanwhile; the number of cycles it waited.
  int resetKin() {
    std::uint64_t id = 0;
    int waited = 0;
    for (; waited < 50; ++waited) {
      if (table->kinResetCmd(table->handle, &src, "Robot", &id) == CMD_DONE_OK) break;
      cycle();
    }
    EXPECT_NE(id, 0u) << kinDiag();
    if (id == 0) return waited;
    // A reset goes to the execution directly, with no preparation; it waits
    // there for two passes of the preparation thread, which the cycle wakes.
    for (int i = 0; i < 5000 && state(id) != cmd::CmdState::DONE; ++i) {
      cycle();
      std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(state(id), cmd::CmdState::DONE) << kinDiag();
    EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::NONE) << kinDiag();
    return waited;
  }
  // After a reset the kinematics takes its axes up again in the next cycle;
  // the group is enabled again where the reset did not do it.
  void reenable() {
    cycle();
    auto* k = dynamic_cast<ObjKin*>(kinObj());
    ASSERT_NE(k, nullptr);
    if (!k->isEnabled()) enable();
  }

  MotionCmdIf2T* table2 = nullptr;
};

// On: the ContMotion and PolyTrans options are held and commands stream; a
// second request while on only changes the tolerance; two lines meeting at
// a right angle run round the corner without a stop; off takes all three
// back.
TEST_F(KinPathSmoothE2E, OnAndOffIssueTheOptionsAndStreamingAndTheCornerIsRoundedWithoutAStop) {
  std::uint64_t id = 77;
  ASSERT_EQ(smooth(true, 0.001, 0, 0, id), CMD_DONE_OK) << kinDiag();
  EXPECT_EQ(id, 0u) << "no commands to prepare: streaming is on at once";
  EXPECT_TRUE(kinData()->getPathSmoothFcnActive());
  EXPECT_TRUE(kinData()->getCmdStreaming());
  EXPECT_TRUE(holds("ContMotion"));
  EXPECT_TRUE(holds("PolyTrans"));
  id = 77;
  ASSERT_EQ(smooth(true, 0.002, 0, 0, id), CMD_DONE_OK) << kinDiag();
  EXPECT_EQ(id, 77u) << "a running path smoothing creates no contour and leaves the id as it was";
  EXPECT_TRUE(kinData()->getPathSmoothFcnActive());

  const Vec start = kinPos();
  const Vec corner{start[0] + 0.02, start[1], start[2]};
  const Vec end{corner[0], corner[1] + 0.02, corner[2]};
  const double vel = 0.05;
  const std::uint64_t a = moveLine(corner, COS_PCS, vel);
  const std::uint64_t b = moveLine(end, COS_PCS, vel);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_EQ(smooth(false), CMD_DONE_OK) << kinDiag();
  EXPECT_FALSE(kinData()->getPathSmoothFcnActive());
  EXPECT_EQ(kinData()->getPathSmoothFcnPrepCmds(), 0u);
  EXPECT_FALSE(kinData()->getCmdStreaming());
  EXPECT_FALSE(holds("ContMotion"));
  EXPECT_FALSE(holds("PolyTrans"));
  waitPrepared(a);
  waitPrepared(b);
  double slowestNearCorner = vel;
  double offPath = 0.0;
  double nearest = 1.0;
  int cycles = 0;
  for (; cycles < 5000 && state(b) != cmd::CmdState::DONE; ++cycles) {
    const Vec p = step();
    if (dist(p, corner) <= 5e-4) {
      slowestNearCorner = std::min(slowestNearCorner, std::fabs(kinData()->getIpoVel()));
    }
    offPath = std::max(offPath, std::min(offLine(p, start, corner), offLine(p, corner, end)));
    nearest = std::min(nearest, dist(p, corner));
  }
  ASSERT_EQ(state(b), cmd::CmdState::DONE) << "after " << cycles << " cycles: " << kinDiag();
  EXPECT_EQ(state(a), cmd::CmdState::DONE) << kinDiag();
  EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::NONE) << kinDiag();
  EXPECT_LT(dist(kinPos(), end), 1e-9);
  EXPECT_GT(slowestNearCorner, 0.0) << "no stop at the corner";
  // The transition rounds the corner by the tolerance in force, the second
  // request's 2 mm.
  EXPECT_GT(offPath, 1e-4) << "off both lines near the corner";
  EXPECT_NEAR(nearest, 0.002, 2e-4);
}

// Refusals leave the flags as they were; each but the unknown rounding type
// puts the kinematics in its error state, which a reset clears.
TEST_F(KinPathSmoothE2E, RefusalsNameWhatIsInTheWay) {
  struct Case {
    const char* name;
    std::function<MotionResult()> before;  // CMD_DONE_OK expected
    std::function<MotionResult()> request;
    MotionResult result;
    std::uint32_t detail;
    const char* text;
    bool activeAfter;
    ErrLevel level;
  };
  const auto none = [] { return CMD_DONE_OK; };
  const auto on = [this] { return this->smooth(true); };
  const Case cases[] = {
      {"end while off", none, [this] { return this->smooth(false); }, 0xF010000B, 0x0C570231, "", false, ErrLevel::LIGHT},
      {"start while ContMotion is held", [this] { return this->table->kinContMotion(this->table->handle, &this->src, PERM_ON, "Robot"); },
       on, 0xF010000B, 0x0C570232, "PathSmooth start not allowed when ContMotion active", false, ErrLevel::LIGHT},
      {"start while PolyTrans is held",
       [this] {
         return this->table->kinPolyTrans(this->table->handle, &this->src, PERM_ON, "Robot", 0.0, 0.0,
                                       this->user(UnitValueType::POSITION, 0.001), 1);
       },
       on, 0xF010000B, 0x0C570232, "PathSmooth start not allowed when PolyTrans active", false, ErrLevel::LIGHT},
      {"start while streaming",
       [this] {
         std::uint64_t id = 0;
         return this->table->kinContourCmd(this->table->handle, &this->src, "Robot", 1, 0, &id);
       },
       on, 0xF010000B, 0x0C570232, "PathSmooth start not allowed when Contour active", false, ErrLevel::LIGHT},
      {"start with other prepared commands", on, [this] { return this->smooth(true, 0.001, 3); }, 0xF010000B, 0x0C570235,
       "Command value:3, current value: 0", true, ErrLevel::LIGHT},
      {"unknown rounding type", none,
       [this] {
         std::uint64_t id = 0;
         return this->smooth(true, 0.001, 0, 1, id);
       },
       0xF010000C, 0x0C570230, "", false, ErrLevel::NONE},
      {"ContMotion off while on", on,
       [this] { return this->table->kinContMotion(this->table->handle, &this->src, PERM_OFF, "Robot"); }, 0xF010000B, 0x0C570237,
       "", true, ErrLevel::LIGHT},
      {"PolyTrans off while on", on,
       [this] { return this->table->kinPolyTrans(this->table->handle, &this->src, PERM_OFF, "Robot", 0.0, 0.0, 0.0, 0); },
       0xF010000B, 0x0C570238, "", true, ErrLevel::LIGHT},
      {"contour while on", on,
       [this] {
         std::uint64_t id = 0;
         return this->table->kinContourCmd(this->table->handle, &this->src, "Robot", 0, 0, &id);
       },
       0xF010000B, 0x0C570236, "", true, ErrLevel::LIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.before(), CMD_DONE_OK) << kinDiag();
    const bool streaming = kinData()->getCmdStreaming();
    EXPECT_EQ(c.request(), c.result);
    EXPECT_EQ(kinObj()->getDiagnosis()->getMainDiagCode(), 0x090F2024u);
    EXPECT_EQ(kinObj()->getDiagnosis()->getDetailedDiagCode(), c.detail);
    EXPECT_NE(kinDiag().find(c.text), std::string::npos) << kinDiag();
    EXPECT_EQ(kinData()->getPathSmoothFcnActive(), c.activeAfter);
    EXPECT_EQ(kinData()->getCmdStreaming(), streaming);
    EXPECT_EQ(kinObj()->getErrLevel()->load(), c.level);
    if (c.level != ErrLevel::NONE) {
      resetKin();
      EXPECT_FALSE(kinData()->getPathSmoothFcnActive()) << "the reset ends path smoothing";
      EXPECT_FALSE(holds("ContMotion"));
      EXPECT_FALSE(holds("PolyTrans"));
      if (HasFailure()) return;
      reenable();
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(kinObj()->getErrLevel()->load(), ErrLevel::NONE) << kinDiag();
    if (kinData()->getPathSmoothFcnActive()) {
      ASSERT_EQ(smooth(false), CMD_DONE_OK) << kinDiag();
    }
    if (kinData()->getCmdStreaming()) {
      std::uint64_t id = 0;
      ASSERT_EQ(table->kinContourCmd(table->handle, &src, "Robot", 0, 0, &id), CMD_DONE_OK) << kinDiag();
    }
    ASSERT_EQ(table->kinContMotion(table->handle, &src, PERM_OFF, "Robot"), CMD_DONE_OK) << kinDiag();
    ASSERT_EQ(table->kinPolyTrans(table->handle, &src, PERM_OFF, "Robot", 0.0, 0.0, 0.0, 0), CMD_DONE_OK)
        << kinDiag();
  }
}

// An option the kinematics cannot take (an MCS set that does not exist) puts
// it in its error state right after a move has ended. The axes' velocities,
// taken from their last set-points, settle a couple of cycles after the
// end; the error reaction lasts until then, and a reset asked again while
// the cycle runs is accepted within a few cycles, every time.
TEST_F(KinPathSmoothE2E, AResetAfterARefusedOptionIsAcceptedRightAfterAMove) {
  for (int run = 0; run < 20 && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Vec start = kinPos();
    const double sign = run % 2 == 0 ? 1.0 : -1.0;
    const std::uint64_t line = moveLine({start[0] + sign * 0.002, start[1], start[2]}, COS_PCS, 0.05);
    ASSERT_NE(line, 0u);
    waitPrepared(line);
    for (int i = 0; i < 2000 && state(line) != cmd::CmdState::DONE; ++i) cycle();
    ASSERT_EQ(state(line), cmd::CmdState::DONE) << kinDiag();
    // The refusal comes a varying number of cycles after the end.
    for (int i = 0; i < run % 5; ++i) cycle();
    EXPECT_NE(table->kinMCS(table->handle, &src, PERM_ON, "Robot", "nobody"), CMD_DONE_OK);
    EXPECT_NE(kinDiag().find("MCS transformation set nobody not found"), std::string::npos) << kinDiag();
    ASSERT_NE(kinObj()->getErrLevel()->load(), ErrLevel::NONE);
    EXPECT_LE(resetKin(), 5) << "cycles waited for the error reaction";
    if (HasFailure()) return;
    reenable();
    if (HasFatalFailure()) return;
  }
}

// Every kinematics entry of the C table that hands its command or option a
// record, on the real kinematics: the record the table writes is the one the
// library reads, so none is refused for its data id (values, states and the
// queue may still refuse).
TEST_F(KinCmdTableE2E, EveryKinematicsRecordOfTheTableIsTheOneItsReaderTakes) {
  boot();
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(powerJoinEnable());
  MotionCmdIf2T* t2 = cmp->getCmdIF2();
  ASSERT_NE(t2, nullptr);
  const std::array<double, 16> target = targets({0.01, 0.0, 0.0});
  const std::array<double, 16> dirs = targets({1.0, 0.0, 0.0});
  const MovDynamicLimits lim{user(UnitValueType::VELOCITY, 0.1), user(UnitValueType::ACCELERATION, 1.0),
                             user(UnitValueType::ACCELERATION, 1.0), 0.0, 0.0, 0.0, 0.0};
  const MovCmdKinPosePair pairs[] = {{user(UnitValueType::POSITION, 0.01), 0}, {0.0, 1}};
  const double d = user(UnitValueType::POSITION, 0.001);
  struct Entry {
    const char* name;
    std::function<MotionResult()> call;
  };
  std::uint64_t id = 0;
  void* h = table->handle;
  const MovDynamicLimits factors{0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0};
  // Named options need configured sets: their names are checked before any
  // record is built, so they are not part of this table.
  const std::vector<Entry> entries = {
      {"poly trans", [&] { return table->kinPolyTrans(h, &src, PERM_ON, "Robot", 2 * d, d, 0.0, 1); }},
      {"poly trans off", [&] { return table->kinPolyTrans(h, &src, PERM_OFF, "Robot", 0.0, 0.0, 0.0, 0); }},
      {"blend", [&] { return table->kinBlend(h, &src, PERM_ONCE, "Robot", d, d); }},
      {"feed group", [&] { return table->kinFeedGroup(h, &src, PERM_ON, "Robot", 0); }},
      {"active plane", [&] { return t2->kinOpt->kinActivePlane(t2->handle, &src, PERM_ON, "Robot", 0); }},
      {"axis limits", [&] { return table->kinAxsDynLim(h, &src, PERM_ON, "Robot", "X", &lim); }},
      {"move", [&] { return table->kinMoveCmd(h, &src, "Robot", 2, target.data(), COS_MCS, &lim, 1, &id); }},
      {"move direct", [&] { return table->kinMoveDirectCmd(h, &src, "Robot", 12, target.data(), COS_MCS, 1, &id); }},
      {"move direct async",
       [&] { return table->kinMoveDirectAsyncCmd(h, &src, "Robot", 15, target.data(), COS_MCS, &factors, 1, &id); }},
      {"move ex", [&] { return t2->kin->kinMoveCmdEx(t2->handle, &src, "Robot", pairs, 2, COS_MCS, &lim, 1, &id); }},
      {"move direct ex",
       [&] { return t2->kin->kinMoveDirectCmdEx(t2->handle, &src, "Robot", pairs, 2, COS_MCS, &lim, 1, &id); }},
      {"move direct async ex",
       [&] { return t2->kin->kinMoveDirectAsyncCmdEx(t2->handle, &src, "Robot", pairs, 2, COS_MCS, &factors, 1, &id); }},
      {"contour start", [&] { return table->kinContourCmd(h, &src, "Robot", 1, 1, &id); }},
      {"contour end", [&] { return table->kinContourCmd(h, &src, "Robot", 0, 0, &id); }},
      {"interrupt", [&] { return table->kinInterruptCmdEx(h, &src, "Robot", 1, &id); }},
      {"abort", [&] { return table->kinAbortCmdEx(h, &src, "Robot", 1, &id); }},
      {"jog increment", [&] { return table->kinJogCmd(h, &src, "Robot", 9, dirs.data(), COS_MCS, d, &lim, &id); }},
      {"jog continuous", [&] { return table->kinJogCmd(h, &src, "Robot", 8, dirs.data(), COS_MCS, 0.0, &lim, &id); }},
      {"axis limits off", [&] { return table->kinAxsDynLim(h, &src, PERM_OFF, "Robot", "X", &lim); }},
  };
  for (const Entry& e : entries) {
    recorder.clear();
    const MotionResult r = e.call();
    EXPECT_FALSE(recorder.contains("IContainer) ID")) << e.name << ": answered 0x" << std::hex << r;
    EXPECT_EQ(r, CMD_DONE_OK) << e.name << ": " << kinDiag();
    for (int i = 0; i < 400 && std::string(e.name) == "abort" && state(id) != cmd::CmdState::DONE; ++i) cycle();
    cycle();
  }
}


}  // namespace

// A booted kinematics offers its eternal options as preselected; an option
// switched on through the table joins them in name order and leaves with its
// switch-off, the eternal ones staying.
TEST_F(KinCmdTableE2E, PreselectedOptionsAreTheEternalOnesAndWhatIsSwitchedOn) {
  boot();
  if (HasFatalFailure()) return;
  auto preselected = [&] {
    std::string text = "stale";
    EXPECT_EQ(cmp->getSysIFClass()->getPreselectedCmdOptString("Robot", text), 0x100000u);
    return text;
  };
  const std::string eternal = "activePlane(XY);feedGroup(XYZ);setMCS()";
  EXPECT_EQ(preselected(), eternal);
  ASSERT_EQ(table->kinPolyTrans(table->handle, &src, PERM_ON, "Robot", user(UnitValueType::POSITION, 0.002),
                                user(UnitValueType::POSITION, 0.001), 0.0, 1),
            CMD_DONE_OK)
      << kinDiag();
  EXPECT_EQ(preselected(), eternal + ";polyTrans(D1=0.002000,D2=0.001000)");
  ASSERT_EQ(table->kinPolyTrans(table->handle, &src, PERM_OFF, "Robot", 0.0, 0.0, 0.0, 0), CMD_DONE_OK) << kinDiag();
  EXPECT_EQ(preselected(), eternal);
}
