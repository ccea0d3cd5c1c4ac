// The component: its C entries, the kernel's guard slot, the published
// guard under concurrent calls, and the trace front end.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/collision_avoidance/motion_collision_avoidance_cmp.h"
#include "trace_recorder.h"

namespace {

using namespace motion::collision_avoidance;
using namespace motion::core::collision_avoidance;

// Fills the kernel's slot before the component takes it. The test compares its address and does
// not call it.
std::uint32_t kernelOwnGuard(void*, const CollisionGuardParams*, CollisionGuardState*) { return 0x100000; }

// Replaces the provider manager so that a component can be started without a Data Layer. The
// constructor argument decides whether run, and with it the start of the component, succeeds.
class ProviderStub : public IProviderMgr {
 public:
  explicit ProviderStub(bool runs) : m_runs(runs) {}
  void init(const std::string&) override {}
  void addNode(const std::string&, INodeBase*) override {}
  bool run() override { return m_runs; }
  bool stop() override { return true; }
  bool registerTypes(const std::string&, const std::string&) override { return true; }
  void registerScopes() override {}
  void unregisterScopes() override {}

 private:
  bool m_runs;
};

// Gives each test a trace recorder and afterwards resets what the process shares: the component,
// the creators, the tables and factory in ExtDepMgr, and the trace target. A new test that changes
// other shared state has to reset it as well.
class CmpTest : public ::testing::Test {
 protected:
  void SetUp() override { DebugTrace::setTrace(&trace); }
  void TearDown() override {
    // Comes first, so that a component left over by a test ends before the tables, the factory and
    // the recorder are taken away.
    shutdownAndDeleteMotionCollisionAvoidanceCmp();
    // An empty creator brings the default back, so a test that replaced it does not affect the
    // next one.
    MotionCollisionAvoidanceCmp::setNewMotionCollisionAvoidanceCmpCreator({});
    MotionCollisionAvoidanceCmp::setProviderMgrCreator({});
    ExtDepMgr::getInstance().setMotionSysIF(nullptr);
    ExtDepMgr::getInstance().setMotionCmdIF(nullptr);
    ExtDepMgr::getInstance().setDatalayerFactory(nullptr);
    // The recorder is a member of the fixture and is destroyed after this, so the trace must stop
    // pointing to it here.
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  }
  catest::TraceRecorder trace;
};

TEST_F(CmpTest, CreateAndRunGivesOneComponentUntilShutdown) {
  EXPECT_EQ(shutdownAndDeleteMotionCollisionAvoidanceCmp(), 0u) << "nothing to shut down";
  auto* first = createAndRunMotionCollisionAvoidanceCmp(nullptr);
  ASSERT_NE(first, nullptr);
  // No object lives at this address. The pointer may be passed because the second call has to
  // ignore it and hand back the existing component.
  auto* fakeFactory = reinterpret_cast<comm::datalayer::IDataLayerFactory*>(0x10);
  EXPECT_EQ(createAndRunMotionCollisionAvoidanceCmp(fakeFactory), first);
  EXPECT_EQ(ExtDepMgr::getInstance().getDatalayerFactory(), nullptr) << "the second factory is not applied";
  EXPECT_EQ(ExtDepMgr::getInstance().getIF(), first->getIF());
  EXPECT_TRUE(trace.has("Running Motion.CollisionAvoidance 2.2.14-unknown_branch-unknown_commit.0"));

  const MotionCollisionAvoidanceIfT* table = first->getIF();
  // The handle is the implementation object itself; callers pass it back as the first argument of
  // each table entry.
  EXPECT_EQ(table->handle, static_cast<void*>(first->getIFClass()));
  CollisionGuardParams p;  // all zero: the guarded object stands
  CollisionGuardState s = UNKNOWN;
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, &p, &s), 0u);
  EXPECT_EQ(s, MONITORING);
  // A null handle is refused with its own code even though the record and the state are valid.
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(nullptr, &p, &s), 0xF0000001u);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(nullptr, "A", true, &p, &s), 0xF0000001u);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(table->reserved[i], nullptr);

  EXPECT_EQ(shutdownAndDeleteMotionCollisionAvoidanceCmp(), 0u);
  // Shutdown must leave room for a new component. This second one is not shut down here but in
  // TearDown.
  auto* second = createAndRunMotionCollisionAvoidanceCmp(nullptr);
  ASSERT_NE(second, nullptr);
}

TEST_F(CmpTest, ACreatorOrAStartThatFailsLeavesNoComponent) {
  // The first way to fail: no component object comes into being at all.
  MotionCollisionAvoidanceCmp::setNewMotionCollisionAvoidanceCmpCreator([] { return nullptr; });
  EXPECT_EQ(createAndRunMotionCollisionAvoidanceCmp(nullptr), nullptr);
  MotionCollisionAvoidanceCmp::setNewMotionCollisionAvoidanceCmpCreator({});  // the default again

  // The second way: the component exists, but its provider manager refuses to run. The successful
  // call at the end shows that the failed one was not kept, since it would otherwise have blocked
  // or replaced the new start.
  MotionCollisionAvoidanceCmp::setProviderMgrCreator([] { return new ProviderStub(false); });
  EXPECT_EQ(createAndRunMotionCollisionAvoidanceCmp(nullptr), nullptr);
  MotionCollisionAvoidanceCmp::setProviderMgrCreator({});
  EXPECT_NE(createAndRunMotionCollisionAvoidanceCmp(nullptr), nullptr);
}

TEST_F(CmpTest, StartWithoutProviderManagerFails) {
  MotionCollisionAvoidanceCmp::setProviderMgrCreator([] { return nullptr; });
  MotionCollisionAvoidanceCmp cmp;
  // init does not notice the missing provider manager; it is start that reports it. deinit is then
  // called without a stop, because nothing was started.
  EXPECT_EQ(cmp.init(), 0u);
  EXPECT_EQ(cmp.start(), 71005u);
  cmp.deinit();
}

TEST_F(CmpTest, TheGuardSlotIsFilledWhileTheSystemTableIsHeldAndEmptyAfterStop) {
  MotionSysIfT sys{};
  // Each word gets a marker, so a write to any word but the guard slot shows up in the loop
  // further down.
  for (auto& w : sys.words) w = reinterpret_cast<void*>(0x1234);
  sys.words[46] = reinterpret_cast<void*>(&kernelOwnGuard);
  MotionCollisionAvoidanceCmp cmp;
  ASSERT_EQ(cmp.init(), 0u);
  // The slot is filled as soon as the table is set, before start; the check below relies on that.
  cmp.setMotionSysIf(&sys);
  using SlotFn = std::uint32_t (*)(void*, const CollisionGuardParams*, CollisionGuardState*);
  auto slot = reinterpret_cast<SlotFn>(sys.words[46]);
  ASSERT_NE(slot, &kernelOwnGuard);
  ASSERT_EQ(cmp.start(), 0u);

  CollisionGuardParams p;
  // With the remaining positions at zero, the other object is 1 away while 2 are needed for
  // braking. That leaves 1 - 2 = -1, below the emergency distance of 0.5.
  p.ownBrakingDist = 2;
  p.otherPos = 1;
  p.emergencyStopDist = 0.5;
  CollisionGuardState s = UNKNOWN;
  // The kernel entry reports success as 0x100000, whereas the component's own table reports 0. The
  // first argument is the marker from words[0], so this also shows that the entry does not follow
  // it.
  EXPECT_EQ(slot(sys.words[0], &p, &s), 0x100000u);
  EXPECT_EQ(s, EMERGENCY_STOP);

  // Removing the table first does not keep the slot filled past stop.
  cmp.removeMotionSysIf(&sys);
  // Removing the table leaves the slot alone; it is stop that empties it, so the component must
  // still remember the table until then.
  EXPECT_EQ(reinterpret_cast<SlotFn>(sys.words[46]), slot);
  cmp.stop();
  EXPECT_EQ(sys.words[46], nullptr) << "emptied, the kernel's own function is not put back";
  for (std::size_t i = 0; i < 161; ++i) {
    if (i != 46) {
      EXPECT_EQ(sys.words[i], reinterpret_cast<void*>(0x1234)) << "word " << i;
    }
  }
  // Started again without a fresh table the slot stays empty.
  EXPECT_EQ(cmp.start(), 0u);
  EXPECT_EQ(sys.words[46], nullptr);
  cmp.stop();
  cmp.deinit();
}

TEST_F(CmpTest, TheTableIsEmptyUntilTheFirstInitAndNullArgumentsAreRefused) {
  MotionCollisionAvoidanceCmp cmp;
  // The table belongs to the component and is filled in place: the pointer taken before init is
  // the one checked after it.
  const MotionCollisionAvoidanceIfT* table = cmp.getIF();
  EXPECT_EQ(table->handle, nullptr);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState, nullptr);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance, nullptr);
  ASSERT_EQ(cmp.init(), 0u);
  EXPECT_EQ(table->handle, static_cast<void*>(cmp.getIFClass()));
  ASSERT_NE(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState, nullptr);
  ASSERT_NE(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance, nullptr);
  ASSERT_EQ(cmp.init(), 0u);
  EXPECT_EQ(table->handle, static_cast<void*>(cmp.getIFClass())) << "a second init writes nothing new";

  // A missing record or state is refused, not read or written.
  CollisionGuardParams p;
  // A value that a refused call would not leave behind if it wrote a default such as MONITORING;
  // the check at the end shows that none of the calls touched it.
  CollisionGuardState s = TARGETS_CROSSING;
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, nullptr, &s), 0xF0000001u);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, &p, nullptr), 0xF0000001u);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(table->handle, "A", true, nullptr, &s), 0xF0000001u);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(table->handle, "A", true, &p, nullptr), 0xF0000001u);
  // The kernel entry has error codes of its own: 0xF010000C for a missing argument where the table
  // gives 0xF0000001.
  EXPECT_EQ(MotionCollisionAvoidance::getCollisionGuardState(nullptr, nullptr, &s), 0xF010000Cu);
  EXPECT_EQ(MotionCollisionAvoidance::getCollisionGuardState(nullptr, &p, nullptr), 0xF010000Cu);
  EXPECT_EQ(s, TARGETS_CROSSING);
  cmp.deinit();
}

TEST_F(CmpTest, WithoutAGuardTheCallsAnswerMissingInterface) {
  MotionCollisionAvoidanceCmp cmp;
  ASSERT_EQ(cmp.init(), 0u);
  const MotionCollisionAvoidanceIfT* table = cmp.getIF();
  // Takes away the guard while the table stays filled. Handle, record and state are valid, so the
  // answers below can come from nothing but the missing guard.
  MotionCollisionAvoidance::resetGuard();
  CollisionGuardParams p;
  CollisionGuardState s = TARGETS_CROSSING;
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, &p, &s), 0xF0000004u);
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(table->handle, "A", true, &p, &s), 0xF0000004u);
  // Again two code ranges for one condition: 0xF010000E from the kernel entry, 0xF0000004 from the
  // table.
  EXPECT_EQ(MotionCollisionAvoidance::getCollisionGuardState(nullptr, &p, &s), 0xF010000Eu);
  EXPECT_EQ(s, TARGETS_CROSSING) << "state untouched";
  EXPECT_TRUE(trace.has("g_collisionAvoidance is NULL"));
  cmp.deinit();
}

TEST_F(CmpTest, ReactFalseOnlyEvaluates) {
  MotionCollisionAvoidanceCmp cmp;
  ASSERT_EQ(cmp.init(), 0u);
  ASSERT_EQ(cmp.start(), 0u);  // no kernel tables: a reaction would fail
  const MotionCollisionAvoidanceIfT* table = cmp.getIF();
  CollisionGuardParams p;
  p.ownBrakingDist = 2;
  p.otherPos = 1;
  p.emergencyStopDist = 0.5;
  CollisionGuardState s = MONITORING;
  // Succeeds without the kernel tables, which shows that no reaction was tried although the state
  // calls for one.
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(table->handle, "A", false, &p, &s), 0u);
  EXPECT_EQ(s, EMERGENCY_STOP);
  // Reset so that the second check proves a new write and does not see the result of the first
  // call.
  s = MONITORING;
  // The emergency stop leads to setSevere, which finds no tables; its CA_NO_INTERFACE reaches the
  // caller as 0xF0000004.
  EXPECT_EQ(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(table->handle, "A", true, &p, &s), 0xF0000004u);
  EXPECT_EQ(s, EMERGENCY_STOP) << "the fresh state also when the reaction fails";
  cmp.stop();
  cmp.deinit();
}

// A second init replaces the guard while other threads evaluate through
// the table and the kernel slot; no call may see a guard being deleted.
TEST_F(CmpTest, ReplacingTheGuardWhileCallsAreInside) {
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  MotionCollisionAvoidanceCmp cmp;
  ASSERT_EQ(cmp.init(), 0u);
  const MotionCollisionAvoidanceIfT* table = cmp.getIF();
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    // Thread 0 goes through the component's table and the other two through the kernel entry, so
    // both ways in compete with the replacement. The thread number is captured by value because
    // the loop changes it.
    callers.emplace_back([&, t] {
      CollisionGuardParams p;
      p.ownBrakingDist = 2;
      p.otherPos = 1;
      p.emergencyStopDist = 0.5;
      while (!done.load()) {
        // Set back in each round, so a call that reports success without writing the state is
        // counted as wrong.
        CollisionGuardState s = MONITORING;
        const std::uint32_t r = t == 0 ? table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, &p, &s)
                                       : MotionCollisionAvoidance::getCollisionGuardState(nullptr, &p, &s);
        // Both success codes are accepted, 0 from the table and 0x100000 from the kernel entry. A
        // moment without a guard would give an error code and be counted too, so init has to swap
        // the guard without a gap.
        if ((r != 0 && r != 0x100000) || s != EMERGENCY_STOP) wrong.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 300; ++i) cmp.init();
  // The callers loop until this flag is set, so it must come before the joins. The count is read
  // after them, when no thread can add to it any more.
  done.store(true);
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
  cmp.deinit();
}

TEST(CollisionTrace, FileNamesAndKinds) {
  struct FileCase {
    const char* file;
    const char* expected;
  };
  // Both kinds of separator are covered, also mixed in one path, where the last one of either kind
  // decides.
  const FileCase files[] = {{"a/b/c.cpp", "c.cpp"}, {"a\\b\\c.cpp", "c.cpp"}, {"a/b\\c.cpp", "c.cpp"},
                            {"/c.cpp", "/c.cpp"},   {"c.cpp", "c.cpp"},       {"", ""}};
  for (const auto& f : files) EXPECT_STREQ(DebugTrace::reduceFileName(f.file), f.expected) << f.file;
  EXPECT_EQ(DebugTrace::reduceFileName(nullptr), nullptr);

  catest::TraceRecorder rec;
  DebugTrace::setTrace(&rec);
  DebugTrace::doTrace(3, "x/y.cpp", "f", 1, "kind %d", 3);
  DebugTrace::doTrace(TRACE_WARNING, "x/y.cpp", "f", 2, "kind %d", 1);
  // The second flag stands for warnings. The flags belong to the whole process, so they are
  // switched on again after this one call.
  DebugTrace::setTraceEnablingState({true, false, true});
  DebugTrace::doTrace(TRACE_WARNING, "x/y.cpp", "f", 3, "switched off");
  DebugTrace::setTraceEnablingState({true, true, true});
  DebugTrace::doTrace(TRACE_MESSAGE, "x\\z.cpp", "f", 4, "message");
  // This test has no fixture and must detach its local recorder itself before the recorder goes
  // out of scope.
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  const auto lines = rec.lines();
  // Four calls give two lines: the kind 3 is not a known one and is dropped, and the second
  // warning was switched off.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].code, 0x090E0FFEu);
  EXPECT_EQ(lines[0].text, "kind 1");
  EXPECT_EQ(lines[0].file, "y.cpp");
  EXPECT_EQ(lines[1].code, 0x090A0FFEu);
  EXPECT_EQ(lines[1].file, "z.cpp");
}

// Plays the trace service: it notes the unit and the callback and hands out its own recorder as
// the log. The two result fields let a test make registering or unregistering fail.
class FakeRegistration : public ::common::log::trace::IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  std::int32_t registerUnit(::common::log::trace::ILogRealTime3** log, const char* unit,
                            ::common::log::trace::EnablingStateCallback cb) override {
    registeredUnit = unit;
    callback = std::move(cb);
    // The log is handed out on success alone, so a refused registration leaves the caller's
    // pointer unchanged.
    if (result >= 0) *log = &service;
    return result;
  }
  std::int32_t registerUnitWithState(::common::log::trace::ILogRealTime3** log, const char* unit,
                                     ::common::log::trace::EnablingState*,
                                     ::common::log::trace::EnablingStateCallback cb) override {
    // Both ways to register end in the same record, so a test need not know which one the
    // component takes; the state pointer is ignored.
    return registerUnit(log, unit, std::move(cb));
  }
  std::int32_t unregisterUnit(::common::log::trace::ILogRealTime3** log) override {
    // Notes which log is given back, so a test can compare it with the one handed out.
    unregistered = *log;
    return unregisterResult;
  }
  catest::TraceRecorder service;
  std::string registeredUnit;
  ::common::log::trace::EnablingStateCallback callback;
  ::common::log::trace::ILogRealTime3* unregistered = nullptr;
  std::int32_t result = 0;
  std::int32_t unregisterResult = 0;
};

TEST(CollisionTrace, TheServiceTakesTheUnitAndGivesItBack) {
  FakeRegistration reg;
  DebugTrace::addTraceBundle(&reg);
  EXPECT_EQ(reg.registeredUnit, "motion.collision_avoidance");
  EXPECT_EQ(DebugTrace::getTrace(), &reg.service);
  CA_TRACE_ERR("to the service");
  EXPECT_TRUE(reg.service.has("to the service"));
  // The service changes the flags through the callback it was given; the third one stands for
  // errors.
  reg.callback({true, true, false});
  EXPECT_FALSE(DebugTrace::isErrorEnabled());
  // The flags outlast this test, so errors are switched on again for those that follow.
  DebugTrace::setTraceEnablingState({true, true, true});
  // Even if the service refuses to unregister, the trace must return to the buffered target,
  // because reg and its recorder end with this test.
  reg.unregisterResult = -5;
  DebugTrace::removeTraceBundle(&reg);
  EXPECT_EQ(reg.unregistered, &reg.service);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());

  FakeRegistration failing;
  // A refused registration must leave the buffered target in place.
  failing.result = -1;
  DebugTrace::addTraceBundle(&failing);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
}

}  // namespace
