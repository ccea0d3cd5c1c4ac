#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "frame_double.h"
#include "kin_cmd_dummy_test_access.h"
#include "kin_fixture.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/kin/kin_cmd_reset.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/state/obj_stm_kin.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;
using cmdtest::FrameDouble;

namespace {

// The job library's MCS job as the dummy meets it: its data and the
// re-initialisations it is asked for.
class McsJobDouble : public job::JobObjectBase, public job::IJobObjMCS {
 public:
  McsJobDouble* createNew() const override { return new McsJobDouble(*this); }
  const char* getID() const override { return JOB_OBJ_MCS; }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return job::JOB_E_NO_JOBS_FOR_LIST; }
  MotionResult setJobData(const IContainer* data) override {
    if (refuse) return 0xF0000001u;
    const auto* mcs = containerCast<OptMCSDatum>(data);
    if (mcs == nullptr) return 0xF0000002u;
    set = mcs->get().mcsSetName;
    type = mcs->get().jntTrafoType;
    return 0;
  }
  std::uint32_t getPointOfWorkIndex() const override { return 0; }
  MotionResult reinitTrafoForUnbufferedCmd() override {
    ++reinits;
    return 0;
  }
  std::string set;
  std::uint32_t type = 99;
  int reinits = 0;
  bool refuse = false;
};

// A job object that counts its own destruction.
class CountedJob : public job::JobObjectBase {
 public:
  explicit CountedJob(int* deleted) : m_deleted(deleted) {}
  ~CountedJob() override { ++*m_deleted; }
  CountedJob* createNew() const override { return new CountedJob(m_deleted); }
  const char* getID() const override { return "test::CountedJob"; }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return job::JOB_E_NO_JOBS_FOR_LIST; }

 private:
  int* m_deleted;
};

class KinGroup : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void fpSetUp() override {
    TracedTest::SetUp();
    m_manager.objects = {{"ax1", &m_ax1}, {"ax2", &m_ax2}};
    m_kin.slaves[0] = {"ax1", true};
    m_kin.slaves[1] = {"ax2", true};
    m_kin.slaves[2] = {"", true};      // a place without name is skipped
    m_kin.slaves[3] = {"ghost", false};  // not assigned
  }
  void fpTearDown() override { TracedTest::TearDown(); }
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  std::unique_ptr<KinCmdGroup> makeGroup(KinCmdType type) {
    auto cmd = std::make_unique<KinCmdGroup>(type, &m_manager);
    EXPECT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK);
    EXPECT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
    return cmd;
  }
  void registerMcs(bool refuse = false) {
    auto job = std::make_unique<McsJobDouble>();
    job->refuse = refuse;
    std::unique_ptr<IAmCreatable> proto = std::move(job);
    m_env.factory()->registerObj(proto, ObjFactoryType::JOB_OBJECT);
  }

  cmdtest::KinJobEnv m_env;
  cmdtest::KinDouble m_kin;
  cmdtest::PoweredAxis m_ax1{2};
  cmdtest::PoweredAxis m_ax2{2};
  cmdtest::ObjectManagerDouble m_manager;
};

// The kinematics as an object without its axis places.
class PlacelessKin : public IObj {
 public:
  explicit PlacelessKin(cmdtest::KinDouble& kin) : m_kin(kin) {}
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return &m_kin; }
  dia::IDia* getDiagnosis() override { return &m_kin.m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return m_kin.getErrLevel(); }
  bool setErrLevel(ErrLevel level, bool force) override { return m_kin.setErrLevel(level, force); }

 private:
  cmdtest::KinDouble& m_kin;
};

// Without the axis places or the object manager the axes' power cannot be
// known: refused as for an axis without power, never enabled on a guess.
TEST_F(KinGroup, EnableRefusedWhileAnAssignedAxisHasNoPower) {
  struct Case {
    const char* name;
    std::uint32_t ax2Power;
    bool ax2Known;
    const char* refusedAxis;  // null: accepted
    bool withManager = true;
    bool withPlaces = true;
  };
  const Case cases[] = {
      {"all powered", 2, true, nullptr},
      {"second axis off", 1, true, "ax2"},
      {"second axis unknown to the manager", 2, false, "ax2"},
      {"no object manager", 2, true, "(axes unknown)", false, true},
      {"no axis places", 2, true, "(axes unknown)", true, false},
  };
  PlacelessKin placeless(m_kin);
  for (const Case& c : cases) {
    m_ax2.powerMode = c.ax2Power;
    if (c.ax2Known) {
      m_manager.objects["ax2"] = &m_ax2;
    } else {
      m_manager.objects.erase("ax2");
    }
    m_kin.setKinState(0);  // DISABLED
    m_kin.errLevel = ErrLevel::UNDEFINED;
    m_kin.enabled = false;
    m_kin.m_dia.clear();
    m_kin.publishObjAs(c.withPlaces ? nullptr : &placeless);
    auto cmd = std::make_unique<KinCmdGroup>(KinCmdType::GROUP_ENA, c.withManager ? &m_manager : nullptr);
    ASSERT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK);
    ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
    EXPECT_EQ(cmd->getPlcOpenCmdType(), statemachine::PlcOpenCmdGroup::ENABLE);
    FrameDouble frame(3, cmd.get());
    cmd->setFrame(&frame);
    frame.forceState(CmdState::PREPARED);
    const CmdResult r = cmd->execute();
    if (c.refusedAxis == nullptr) {
      EXPECT_EQ(r, STS_OK) << c.name;
      EXPECT_EQ(frame.getCmdState(), CmdState::DONE) << c.name;
      EXPECT_TRUE(m_kin.enabled) << c.name;
      EXPECT_EQ(m_kin.getKinState(), 1) << c.name;  // STANDBY
    } else {
      EXPECT_EQ(r, ERR_OBJECT) << c.name;
      EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2018u) << c.name;
      EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C550200u) << c.name;
      EXPECT_NE(m_kin.m_dia.getDescription().find(std::string("axis with no power: ") + c.refusedAxis),
                std::string::npos)
          << m_kin.m_dia.getDescription();
      EXPECT_NE(m_kin.m_dia.getDescription().find("kin name: kin1"), std::string::npos);
      EXPECT_EQ(m_kin.errLevel, ErrLevel::SEVERE) << c.name;
      EXPECT_FALSE(m_kin.enabled) << c.name;
    }
    cmd->setFrame(nullptr);
    // The command reaches its object through the published datum.
    m_kin.publishObjAs(nullptr);
  }
}

TEST_F(KinGroup, DisableIgnoresPowerAndDisables) {
  m_ax1.powerMode = 1;
  m_kin.setKinState(1);  // STANDBY
  m_kin.enabled = true;
  auto cmd = makeGroup(KinCmdType::GROUP_DIS);
  FrameDouble frame(4, cmd.get());
  cmd->setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(frame.getCmdState(), CmdState::DONE);
  EXPECT_FALSE(m_kin.enabled);
  EXPECT_EQ(m_kin.getKinState(), 0);
  // Done stays done.
  EXPECT_EQ(cmd->execute(), STS_OK);
  cmd->setFrame(nullptr);
}

TEST_F(KinGroup, EnableRefusedByTheStateMachineNeverTouchesTheAxes) {
  m_ax2.powerMode = 1;
  m_kin.setKinState(2);  // MOVING: no enable
  auto cmd = makeGroup(KinCmdType::GROUP_ENA);
  FrameDouble frame(5, cmd.get());
  cmd->setFrame(&frame);
  frame.forceState(CmdState::PREPARED);
  EXPECT_EQ(cmd->execute(), ERR_INVALID_KIN_STATE);
  EXPECT_EQ(m_kin.errLevel, ErrLevel::UNDEFINED);
  EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C570100u);
  cmd->setFrame(nullptr);
}

TEST_F(KinGroup, GroupPublishesAStandingGeometry) {
  auto cmd = makeGroup(KinCmdType::GROUP_ENA);
  const IContainer* found = nullptr;
  ASSERT_EQ(cmd->getJobDataHandler()->registerRead(job::GeometryReadDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                                   job::SECTION_MATCH_EXACT, "test", found),
            0u);
  auto* geo = containerCast<job::GeometryReadDatum>(found);
  ASSERT_NE(geo, nullptr);
  double length = -1.0;
  EXPECT_EQ(geo->get()->getGeoPathLength(length), 0u);
  EXPECT_EQ(length, 0.0);
  // It stands at position zero with the identity orientation, start and end.
  for (bool start : {true, false}) {
    KinPose pose;
    pose.pos = Eigen::Vector3d(1, 2, 3);
    pose.ori = Eigen::Quaterniond(0.0, 1.0, 0.0, 0.0);
    pose.addAxes[3] = 7.0;
    EXPECT_EQ(start ? geo->get()->getGeoKinPoseStart(pose) : geo->get()->getGeoKinPoseEnd(pose), 0u);
    EXPECT_EQ(pose.pos, Eigen::Vector3d::Zero()) << start;
    EXPECT_EQ(pose.ori.coeffs(), Eigen::Quaterniond::Identity().coeffs()) << start;
    for (double v : pose.addAxes) EXPECT_EQ(v, 0.0) << start;
  }
}

TEST_F(KinGroup, DummyCarriesOneMcsJobPerConfiguredSet) {
  registerMcs();
  struct Case {
    const char* base;
    const char* ori;
    std::size_t jobs;
    std::uint8_t expectedOri;  // orientation capability taken over
  };
  // Without a base set the base job still comes: the MCS job's Cartesian fall-back.
  const Case cases[] = {{"", "", 1, 5}, {"robot", "", 1, 5}, {"robot", "wrist", 2, 7}};
  for (const Case& c : cases) {
    m_kin.setTrafoSets(c.base, c.ori);
    KinCmdDummy dummy;
    ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
    ASSERT_EQ(dummy.init(m_kin), STS_OK);
    ASSERT_EQ(KinCmdDummyTestAccess::mcsJobs(dummy).size(), c.jobs);
    ASSERT_EQ(dummy.getJobObjectVec().size(), c.jobs);
    if (c.jobs >= 1) {
      auto* first = dynamic_cast<McsJobDouble*>(dummy.getJobObjectVec()[0]);
      EXPECT_EQ(first->set, c.base);
      EXPECT_EQ(first->type, 0u);
    }
    if (c.jobs == 2) {
      auto* second = dynamic_cast<McsJobDouble*>(dummy.getJobObjectVec()[1]);
      EXPECT_EQ(second->set, "wrist");
      EXPECT_EQ(second->type, 1u);
    }
    // The capabilities the joint transformations published reach the kinematics' record.
    auto& caps = KinCmdDummyTestAccess::jointTrafoCapabilities(dummy).getRef();
    caps.work[0].fwdPos = static_cast<PosCap>(7);
    caps.work[0].fwdOri = static_cast<OriCap>(5);
    caps.work[1].fwdPos = static_cast<PosCap>(3);
    caps.work[1].fwdOri = static_cast<OriCap>(7);
    FrameDouble frame(9, &dummy);
    dummy.setFrame(&frame);
    frame.forceState(CmdState::INBUFFER);
    EXPECT_EQ(dummy.prepare(CMD_PREP_LEVEL_LAST_SECTION), STS_OK) << c.base << "/" << c.ori;
    EXPECT_EQ(static_cast<int>(KinCmdDummyTestAccess::kinCapabilities(dummy).posCap), 7);
    EXPECT_EQ(static_cast<int>(KinCmdDummyTestAccess::kinCapabilities(dummy).oriCap), c.expectedOri);
    dummy.setFrame(nullptr);
    // The next start of running: the kinematics publishes its interfaces
    // anew into the emptied job data, and the jobs are rebuilt, not doubled.
    dummy.getJobDataHandler()->clear();
    ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
    ASSERT_EQ(dummy.init(m_kin), STS_OK);
    EXPECT_EQ(KinCmdDummyTestAccess::mcsJobs(dummy).size(), c.jobs);
  }
}

TEST_F(KinGroup, DummyInitFailures) {
  m_kin.setTrafoSets("robot", "");
  {
    KinCmdDummy dummy;  // no MCS job in the factory
    ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
    EXPECT_EQ(dummy.init(m_kin), ERR_OBJ_FACTORY);
  }
  registerMcs(true);
  KinCmdDummy dummy;
  ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
  EXPECT_EQ(dummy.init(m_kin), ERR_INVALID_PARAMS);
  EXPECT_TRUE(m_trace.contains("Failed to set job data for job object (MCS Base)"));
}

TEST_F(KinGroup, DummyHoldsThePoseAndReinitialisesAfterAGap) {
  registerMcs();
  m_kin.setTrafoSets("robot", "");
  KinCmdDummy dummy;
  ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
  ASSERT_EQ(dummy.init(m_kin), STS_OK);
  EXPECT_EQ(dummy.mayBeDeleted(), ERR_NOK);
  EXPECT_EQ(IKinDummyCmd::from(nullptr), nullptr);
  EXPECT_EQ(IKinDummyCmd::from(&dummy), static_cast<IKinDummyCmd*>(&dummy));
  auto* mcs = dynamic_cast<McsJobDouble*>(dummy.getJobObjectVec()[0]);
  FrameDouble frame(10, &dummy);
  dummy.setFrame(&frame);
  std::array<double, 16> ipo{};
  ipo[0] = 0.25;
  ipo[15] = -4.0;
  m_kin.setIpoPos(ipo);
  const std::uint64_t ticks[] = {5, 6, 7, 9, 10};
  const int expectedReinits[] = {1, 1, 1, 2, 2};
  for (int i = 0; i < 5; ++i) {
    m_kin.tick = ticks[i];
    frame.forceState(CmdState::ACTIVE);
    EXPECT_EQ(dummy.preExecute(), STS_OK);
    EXPECT_EQ(dummy.execute(), STS_OK);
    EXPECT_EQ(frame.getCmdState(), CmdState::DONE);
    EXPECT_EQ(mcs->reinits, expectedReinits[i]) << "tick " << ticks[i];
  }
  {
    const IContainer* found = nullptr;
    ASSERT_FALSE(isMotionFailure(dummy.getJobDataHandler()->readWhenAvailable(
        job::CmdKinPositionDatum::getMyID(), &job::SectionNameList::g_prepDynLimits, job::SECTION_MATCH_EARLIER,
        found)));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<const job::CmdKinPositionDatum*>(found)->get().addAxes[0], 0.25);
    EXPECT_EQ(static_cast<const job::CmdKinPositionDatum*>(found)->get().addAxes[15], -4.0);
  }

  // The held pose is the start point of the next command.
  auto next = std::make_unique<KinCmdGroup>(KinCmdType::GROUP_DIS, &m_manager);
  ASSERT_EQ(m_kin.registerInterfaceOutputs(next.get()), STS_OK);
  ASSERT_EQ(next->init(dia::CmdSourceInfo{}), STS_OK);
  ipo[0] = 99.0;
  m_kin.setIpoPos(ipo);
  m_kin.active = &frame;
  FrameDouble nextFrame(11, next.get());
  next->setFrame(&nextFrame);
  nextFrame.forceState(CmdState::INBUFFER);
  // The dummy published its position in its own handler; the start pose is read from there.
  (void)next->prepare(CMD_PREP_LEVEL_LAST_SECTION);
  struct StartOf : KinCmdGroup {
    static const KinPose& of(const KinCmdGroup& c) { return c.*(&StartOf::m_startPose); }
  };
  EXPECT_EQ(StartOf::of(*next).addAxes[15], -4.0);
  next->setFrame(nullptr);
  m_kin.active = nullptr;
  dummy.setFrame(nullptr);
}

}  // namespace

namespace {

// An option hands its jobs to the command, which owns them from then on.
// The group, reset and steering commands create no job objects and free
// none of their own: the kinematics base frees what the command holds, or
// every such command given with an active option would leave its jobs
// behind for good.
TEST_F(KinGroup, JobsHandedToAnyKinematicsCommandAreFreedWithIt) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KinCmd>()> make;
  };
  const Case cases[] = {
      {"GroupEna", [this] { return std::make_unique<KinCmdGroup>(KinCmdType::GROUP_ENA, &m_manager); }},
      {"Reset", [this] { return std::make_unique<KinCmdReset>(&m_manager); }},
      {"Abort", [] { return std::make_unique<KinCmdAbort>(); }},
      {"Interrupt", [] { return std::make_unique<KinCmdInterrupt>(); }},
      {"Contour", [] { return std::make_unique<KinCmdContour>(); }},
  };
  for (const Case& c : cases) {
    int deleted = 0;
    {
      std::unique_ptr<KinCmd> cmd = c.make();
      ASSERT_EQ(m_kin.registerInterfaceOutputs(cmd.get()), STS_OK) << c.name;
      EXPECT_EQ(cmd->addJob(new CountedJob(&deleted)), STS_OK) << c.name;
      EXPECT_EQ(cmd->addJob(new CountedJob(&deleted)), STS_OK) << c.name;
      EXPECT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK) << c.name;
      EXPECT_EQ(cmd->getJobObjectVec().size(), 2u) << c.name;
    }
    EXPECT_EQ(deleted, 2) << c.name;
  }
}

// The resting command rewrites its position every cycle while the next
// command's preparation copies it as its start: without the command's
// guard the copy can mix the values of two cycles (a start pose the
// kinematics never had). Every copy holds the 16 values of one cycle.
TEST_F(KinGroup, TheNextStartIsCopiedWholeWhileTheCycleRewritesThePosition) {
  registerMcs();
  m_kin.setTrafoSets("robot", "");
  KinCmdDummy dummy;
  ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
  ASSERT_EQ(dummy.init(m_kin), STS_OK);
  FrameDouble frame(10, &dummy);
  dummy.setFrame(&frame);
  frame.forceState(CmdState::ACTIVE);
  ASSERT_EQ(dummy.preExecute(), STS_OK);
  auto next = std::make_unique<KinCmdGroup>(KinCmdType::GROUP_DIS, &m_manager);
  ASSERT_EQ(m_kin.registerInterfaceOutputs(next.get()), STS_OK);
  ASSERT_EQ(next->init(dia::CmdSourceInfo{}), STS_OK);
  FrameDouble nextFrame(11, next.get());
  next->setFrame(&nextFrame);
  m_kin.active = &frame;

  // The cycle runs until the preparation has made its copies.
  constexpr int kCopies = 200000;
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> cycles{0};
  std::thread cycle([&] {
    std::array<double, 16> ipo{};
    std::uint64_t k = 0;
    while (!done.load(std::memory_order_acquire)) {
      ++k;
      ipo.fill(static_cast<double>(k));
      m_kin.setIpoPos(ipo);
      m_kin.tick = k;
      (void)dummy.execute();
    }
    cycles.store(k, std::memory_order_release);
  });
  int mixed = 0;
  for (int i = 0; i < kCopies; ++i) {
    const KinPose start = CmdHelper::copyStartPoint(m_kin, *next);
    for (double v : start.addAxes) {
      if (v != start.addAxes[0]) {
        ++mixed;
        break;
      }
    }
  }
  done.store(true, std::memory_order_release);
  cycle.join();
  EXPECT_EQ(mixed, 0) << "of " << kCopies << " copies in " << cycles.load() << " cycles";
  const double lastCycle = static_cast<double>(cycles.load());
  // A cycle that met the copy left the position for the next one.
  m_kin.tick = cycles.load() + 1;
  (void)dummy.execute();
  const KinPose last = CmdHelper::copyStartPoint(m_kin, *next);
  EXPECT_EQ(last.addAxes[0], lastCycle);
  EXPECT_EQ(last.addAxes[15], lastCycle);
  m_kin.active = nullptr;
  next->setFrame(nullptr);
  dummy.setFrame(nullptr);
}

// Holds a mutex on a thread of its own, as the preparation does while it
// copies the position, until released. A release that never comes ends the
// hold after a long while, so a cycle that waited for it cannot hang the
// test; release() then answers false.
class GuardHolder {
 public:
  explicit GuardHolder(std::mutex& guard)
      : m_lockedSeen(m_locked.get_future()),
        m_releaseSeen(m_release.get_future()),
        m_thread([this, &guard] {
          const std::lock_guard<std::mutex> lock(guard);
          m_locked.set_value();
          m_releasedInTime = m_releaseSeen.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        }) {
    m_lockedSeen.wait();
  }
  GuardHolder(const GuardHolder&) = delete;
  GuardHolder& operator=(const GuardHolder&) = delete;
  ~GuardHolder() {
    if (m_thread.joinable()) (void)release();
  }
  bool release() {
    m_release.set_value();
    m_thread.join();
    return m_releasedInTime;
  }

 private:
  std::promise<void> m_locked;
  std::promise<void> m_release;
  std::future<void> m_lockedSeen;
  std::future<void> m_releaseSeen;
  bool m_releasedInTime = false;
  std::thread m_thread;
};

// 16 values of one cycle, each of its own, so a pose put together from two
// cycles shows.
std::array<double, 16> cycleValues(double cycle) {
  std::array<double, 16> v{};
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = cycle * 100.0 + static_cast<double>(i);
  return v;
}

// While the preparation holds the position's guard the cycle neither waits
// for it nor writes part of a pose: the whole previous pose stays, and the
// first cycle with the guard free takes the interpolated values again.
TEST_F(KinGroup, DummyLeavesThePoseAsItWasWhileThePreparationHoldsItsGuard) {
  registerMcs();
  m_kin.setTrafoSets("robot", "");
  KinCmdDummy dummy;
  ASSERT_EQ(m_kin.registerInterfaceOutputs(&dummy), STS_OK);
  ASSERT_EQ(dummy.init(m_kin), STS_OK);
  FrameDouble frame(10, &dummy);
  dummy.setFrame(&frame);
  struct Cycle {
    double ipo;
    bool held;
    double expected;
  };
  const Cycle cycles[] = {
      {1.0, false, 1.0},  //
      {2.0, true, 1.0},   // skipped
      {3.0, true, 1.0},   // skipped again: still the pose of cycle 1
      {3.0, false, 3.0},  // at rest: the values the held cycle left out
      {4.0, false, 4.0},  //
      {5.0, true, 4.0},   //
      {6.0, false, 6.0},  // moving on: the current values, not the skipped ones
  };
  std::uint64_t tick = 5;
  for (const Cycle& c : cycles) {
    const std::string row = "ipo " + std::to_string(c.ipo) + (c.held ? " held" : " free");
    m_kin.setIpoPos(cycleValues(c.ipo));
    m_kin.tick = tick++;
    frame.forceState(CmdState::ACTIVE);
    ASSERT_EQ(dummy.preExecute(), STS_OK) << row;
    std::optional<GuardHolder> holder;
    if (c.held) holder.emplace(KinCmdDummyTestAccess::positionGuard(dummy));
    EXPECT_EQ(dummy.execute(), STS_OK) << row;
    EXPECT_EQ(frame.getCmdState(), CmdState::DONE) << row << ": the cycle still ends the command";
    // No cycle runs now; where the guard is held, the holder keeps every other writer out.
    const KinPose pose = KinCmdDummyTestAccess::position(dummy);
    if (holder) {
      EXPECT_TRUE(holder->release()) << row << ": the cycle waited for the guard";
    }
    EXPECT_EQ(pose.addAxes, cycleValues(c.expected)) << row;
  }
  // A held cycle leaves no tick gap: the MCS job was set up once, at the first cycle.
  auto* mcs = dynamic_cast<McsJobDouble*>(dummy.getJobObjectVec()[0]);
  ASSERT_NE(mcs, nullptr);
  EXPECT_EQ(mcs->reinits, 1);
  dummy.setFrame(nullptr);
}

}  // namespace
