/*
 * Exercises the object manager, which owns motion objects by name and frees removed ones later on
 * a garbage thread, and the sequence manager, which orders the same objects so that masters come
 * before their slaves. Fake objects log the cycle's calls, count their deletions and name their
 * masters, while a fake state machine switches between configuration and running. Shortened waits
 * are filed for a state machine before a manager is built over it. The tests then compare result
 * codes, call order, deletion counts and the trace lines captured from stderr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "motion/core/testing/object_timing.h"
#include "motion/core/testing/sequence_mgr_test_access.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/seq_manager/sequence_manager.h"
#include "recording_dia.h"
#include "motion/core/coupling/obj_master_slave.h"

using namespace motion::core;
using obj_manager::ObjectManager;
using obj_manager::ObjectManagerTiming;
using seq_manager::SequenceMgr;

namespace motion::core::obj_manager {
// The garbage queue and its delay as the garbage thread sees them.
struct ObjectManagerTestAccess {
  static std::size_t garbageCount(const ObjectManager& mgr) {
    // The garbage thread changes the queue concurrently, so the size is read under the queue's own
    // mutex. The number is a snapshot and may be outdated once the lock is gone.
    const std::lock_guard lock(mgr.m_garbageMutex);
    return mgr.m_garbage.size();
  }
  static std::chrono::milliseconds garbageDelay(const ObjectManager& mgr) {
    // Not a constant: clearAllObjects puts the clear delay in its place while it runs and restores
    // it afterwards, which several tests check through this value.
    return std::chrono::milliseconds(mgr.m_garbageDelayMs.load());
  }
};
}  // namespace motion::core::obj_manager
using obj_manager::ObjectManagerTestAccess;

namespace {

class FakeState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state.load(); }
  // Every state but running is named "Config". The word "Running" shows up again in the expected
  // trace of a refused clear.
  const char* getStateName(motion::core::state::StateIDType) const override { return state.load() == state::STATE_RUNNING ? "Running" : "Config"; }
  // Atomic, so that a test can switch the state while the manager's threads are alive.
  std::atomic<state::StateIDType> state{state::STATE_CONFIGURATION};
};

// Records the order in which the cycle reaches the objects.
struct CallLog {
  // No lock guards the vector, so only one thread at a time may drive the cycle over objects that
  // share a log.
  std::vector<std::string> calls;
};

// An object with just enough behaviour for both managers. The log and the deletion counter are
// borrowed: the destructor writes the counter, so tests declare it before the manager, whose own
// destructor may still free objects. The log is touched only by the two cycle calls.
class TestObj : public IObj {
 public:
  TestObj(std::string name, ObjectType type, CallLog* log = nullptr, std::atomic<int>* deleted = nullptr,
          bool withDia = true)
      : m_name(std::move(name)), m_type(type), m_log(log), m_deleted(deleted) {
    // Without a diagnosis object getDiagnosis returns null; the axis limit test uses this to keep
    // its thousand objects small.
    if (withDia) {
      m_dia = std::make_unique<kernel_test::RecordingDia>(m_name, type);
    }
  }
  ~TestObj() override {
    if (m_deleted != nullptr) {
      m_deleted->fetch_add(1);
    }
  }
  ObjectType getObjectType() const override { return m_type; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return m_dia.get(); }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  bool setErrLevel(ErrLevel level, bool) override { m_err = level; return true; }
  MotionResult determineState() override {
    if (m_log != nullptr) m_log->calls.push_back("ds:" + m_name);
    // The sequence manager takes this code as success and traces nothing, unlike the 0xF0140001
    // which the failing object further down returns.
    return 0x140000;
  }
  MotionResult execute() override {
    if (m_log != nullptr) m_log->calls.push_back("ex:" + m_name);
    return 0x140000;
  }
  // The masters as a sync slave names them, attached when asked.
  IObjSlave* getSlave() override {
    // Each call builds a new slave and destroys the previous one, so a pointer from an earlier
    // call must not be kept.
    m_slave = std::make_unique<ObjSlave>();
    // Each master with values of its own; the slave takes at most five.
    for (std::size_t i = 0; i < masters.size() && i < m_values.size(); ++i) {
      std::uint32_t index = 0;
      (void)m_slave->attachToSyncMaster(&m_values[i], &m_values[i], &m_values[i], &m_level, masters[i], index, true);
    }
    return m_slave.get();
  }
  MotionResult renameObject(const char* newName) override {
    // Changes the name used in the log only; the diagnosis object keeps the one it was constructed
    // with. That is why an object added as "a", renamed to "b" and removed is later traced as
    // freed under "a".
    m_name = newName;
    return 0x140000;
  }
  void unregisterDataProviders() override { ++unregistered; }

  kernel_test::RecordingDia* dia() { return m_dia.get(); }
  std::vector<std::string> masters;
  std::unique_ptr<ObjSlave> m_slave;
  std::array<double, 8> m_values{};
  ErrLevel m_level = ErrLevel::UNDEFINED;
  int unregistered = 0;

 private:
  std::string m_name;
  ObjectType m_type;
  CallLog* m_log;
  std::atomic<int>* m_deleted;
  std::unique_ptr<kernel_test::RecordingDia> m_dia;
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
};

// Waits short enough for a test yet in a fixed relation: the clear delay of 50 ms lies far below
// the clear time-out of 2000 ms, so a normal clear finishes by itself. The age unit of 1 ms makes
// the 150 ms garbage delay count finely instead of in whole seconds.
ObjectManagerTiming fastTiming() {
  ObjectManagerTiming t;
  t.garbageDelay = std::chrono::milliseconds(150);
  t.clearDelay = std::chrono::milliseconds(50);
  t.clearTimeout = std::chrono::milliseconds(2000);
  t.pollStep = std::chrono::milliseconds(5);
  t.ageUnit = std::chrono::milliseconds(1);
  return t;
}

// The state machine, after telling the seam the waits of the next manager
// built over it.
state::IStateMachine* timed(FakeState& st, ObjectManagerTiming timing = fastTiming()) {
  motion::core::testing::setObjectManagerTiming(st, timing);
  return &st;
}

// Polls every 2 ms and returns as soon as the condition holds, so the limit costs time only on
// failure. It suits events that must happen at some point; tests that something has not happened
// yet use fixed sleeps.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look, for a condition that came true during the final sleep.
  return cond();
}

}  // namespace

TEST(ObjectManagerTest, DefaultsAreTheSpecifiedOnes) {
  ObjectManagerTiming t;
  EXPECT_EQ(t.garbageDelay, std::chrono::seconds(20));
  EXPECT_EQ(t.clearDelay, std::chrono::seconds(2));
  EXPECT_EQ(t.ageUnit, std::chrono::seconds(1)) << "ages count in whole seconds";
  EXPECT_EQ(MotionLimits::get().getMaxNumberOfAxes(), 1000u);
}

// A missing name or object is refused before anything reads it: the map
// stays as it was, and the next addition still counts the axes in it.
TEST(ObjectManagerTest, AMissingNameOrObjectIsRefused) {
  FakeState st;
  ObjectManager mgr(timed(st));
  // The test keeps ownership through all refusals, because a refused addition does not take the
  // object. It is released only for the addition that must succeed; from then on the manager
  // deletes it.
  auto held = std::make_unique<TestObj>("x", ObjectType::Axis);
  const struct {
    const char* what;
    const char* name;
    IObj* object;
  } cases[] = {{"no name", nullptr, held.get()}, {"no object", "x", nullptr}, {"neither", nullptr, nullptr}};
  for (const auto& c : cases) {
    for (const bool kin : {false, true}) {
      EXPECT_EQ(mgr.addObject(c.name, c.object, kin), obj_manager::OBJMGR_ERR_NOT_FOUND) << c.what << " " << kin;
    }
  }
  std::vector<std::string> names;
  mgr.getMotionObjectNames(names, ObjectType::Undefined);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(mgr.getKinematicsVector().empty());
  EXPECT_EQ(mgr.addObject("x", held.release(), false), obj_manager::OBJMGR_OK);
  EXPECT_EQ(mgr.addObject("y", new TestObj("y", ObjectType::Axis), false), obj_manager::OBJMGR_OK);
  names.clear();
  mgr.getMotionObjectNames(names, ObjectType::Axis);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

TEST(ObjectManagerTest, AddFindRenameAndRefusals) {
  FakeState st;
  ObjectManager mgr(timed(st));
  auto* a = new TestObj("a", ObjectType::Axis);
  auto* k = new TestObj("k", ObjectType::Kinematics);
  EXPECT_EQ(mgr.addObject("a", a, false), obj_manager::OBJMGR_OK);
  EXPECT_EQ(mgr.addObject("k", k, true), obj_manager::OBJMGR_OK);
  auto* dup = new TestObj("a", ObjectType::Axis);
  EXPECT_EQ(mgr.addObject("a", dup, false), obj_manager::OBJMGR_ERR_NAME_USED);
  // The refused object still belongs to the caller, so the test deletes it. The same holds for the
  // refusals in running and at the axis limit.
  delete dup;
  EXPECT_EQ(mgr.findObject("a", ObjectType::Axis), a);
  EXPECT_EQ(mgr.findObject("a", ObjectType::Undefined), a);
  // The type acts as a filter: "a" is found as an axis or with Undefined, which matches any type,
  // but not as a kinematics.
  EXPECT_EQ(mgr.findObject("a", ObjectType::Kinematics), nullptr);
  EXPECT_EQ(mgr.findObject("zz", ObjectType::Undefined), nullptr);
  // Look-ups through the interface are const and take a missing name.
  const obj_manager::IObjectManager& objects = mgr;
  EXPECT_EQ(objects.findObject(nullptr, ObjectType::Undefined), nullptr);
  EXPECT_EQ(objects.findObject("k", ObjectType::Kinematics), k);
  ASSERT_EQ(mgr.getKinematicsVector().size(), 1u);
  EXPECT_STREQ(mgr.getObjectName(k), "k");

  st.state = state::STATE_RUNNING;
  auto* late = new TestObj("b", ObjectType::Axis);
  EXPECT_EQ(mgr.addObject("b", late, false), obj_manager::OBJMGR_ERR_RUNNING);
  delete late;
  EXPECT_EQ(mgr.removeObject("a"), obj_manager::OBJMGR_ERR_RUNNING);
  EXPECT_EQ(mgr.renameObject("k", "k2"), obj_manager::OBJMGR_ERR_RUNNING);
  EXPECT_EQ(mgr.findObject("a", ObjectType::Axis), a);
  st.state = state::STATE_CONFIGURATION;

  EXPECT_EQ(mgr.renameObject("k", "a"), obj_manager::OBJMGR_ERR_NAME_USED);
  EXPECT_EQ(mgr.renameObject("nope", "x"), obj_manager::OBJMGR_ERR_NOT_FOUND);
  EXPECT_EQ(mgr.renameObject("k", "k2"), obj_manager::OBJMGR_OK);
  // A rename has to reach the separate kinematics list as well as the map, or the list would go on
  // showing "k".
  EXPECT_EQ(mgr.getKinematicsVector().front().first, "k2");
  std::vector<std::string> names;
  mgr.getMotionObjectNames(names, ObjectType::Undefined);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "k2"}));
  names.clear();
  mgr.getMotionObjectNames(names, ObjectType::Kinematics);
  EXPECT_EQ(names, (std::vector<std::string>{"k2"}));
}

TEST(ObjectManagerTest, AxisLimitCountsOnlyAxes) {
  FakeState st;
  ObjectManager mgr(timed(st));
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "ax" + std::to_string(i);
    // These objects carry no diagnosis. Indexes 0 to 999 fill the limit of 1000 exactly, so the
    // next axis is refused, while a kinematics still gets in although the map already holds 1000
    // entries.
    ASSERT_EQ(mgr.addObject(name.c_str(), new TestObj(name, ObjectType::Axis, nullptr, nullptr, false), false),
              obj_manager::OBJMGR_OK);
  }
  auto* extra = new TestObj("extra", ObjectType::Axis, nullptr, nullptr, false);
  EXPECT_EQ(mgr.addObject("extra", extra, false), obj_manager::OBJMGR_ERR_MAX_AXES);
  delete extra;
  EXPECT_EQ(mgr.addObject("kin", new TestObj("kin", ObjectType::Kinematics, nullptr, nullptr, false), true),
            obj_manager::OBJMGR_OK);
}

TEST(ObjectManagerTest, RemovedObjectLivesForTheDelayAndWhileAWalkRuns) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManager mgr(timed(st));
  auto* a = new TestObj("a", ObjectType::Axis, nullptr, &deleted);
  auto* k = new TestObj("k", ObjectType::Kinematics, nullptr, &deleted);
  mgr.addObject("a", a, false);
  mgr.addObject("k", k, true);

  ASSERT_TRUE(mgr.enterWalk());  // a cycle walking the map
  // An unknown name is answered at once even with the walk open on this same thread; only a
  // removal that will change the map has to wait.
  EXPECT_EQ(mgr.removeObject("zz"), obj_manager::OBJMGR_ERR_NOT_FOUND);
  // The removal waits for the walk to end before it changes the map.
  std::atomic<bool> removed{false};
  // Needs its own thread: removeObject blocks until exitWalk, which this thread calls, so a direct
  // call here would never return.
  std::thread remover([&] {
    EXPECT_EQ(mgr.removeObject("k"), obj_manager::OBJMGR_OK);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(removed.load());
  EXPECT_EQ(mgr.getMotionObjectMap().size(), 2u);
  mgr.exitWalk();
  remover.join();
  EXPECT_TRUE(mgr.getKinematicsVector().empty());
  // The object can still be read after its removal because it waits in the garbage queue for the
  // 150 ms delay.
  EXPECT_EQ(k->unregistered, 1);

  // Garbage: not deleted before the delay, and not while a walk runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(deleted.load(), 0);
  ASSERT_TRUE(mgr.enterWalk());
  // By now at least 260 ms have passed since the removal, well over the delay of 150 ms. Only the
  // open walk keeps the object alive, which separates this check from the one after 60 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(deleted.load(), 0);
  mgr.exitWalk();
  // Just one deletion is expected, since "a" is still registered and shares the counter.
  EXPECT_TRUE(waitFor([&] { return deleted.load() == 1; }));
  EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u);
}

// The age of a removed object counts in whole units: with a delay of 1.2 s
// it is deleted once it is two whole seconds old, not at 1.2 s.
TEST(ObjectManagerTest, TheGarbageDelayCountsWholeSeconds) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManagerTiming timing = fastTiming();
  timing.ageUnit = std::chrono::seconds(1);
  timing.garbageDelay = std::chrono::milliseconds(1200);
  ObjectManager mgr(timed(st, timing));
  mgr.addObject("a", new TestObj("a", ObjectType::Axis, nullptr, &deleted), false);
  // Taken before the removal, so the object's real age is never more than the time measured from
  // here and the lower bound of two seconds holds.
  const auto removed = std::chrono::steady_clock::now();
  ASSERT_EQ(mgr.removeObject("a"), obj_manager::OBJMGR_OK);
  // At 1.7 s the age counts as 1, which is below 1.2; at 2 s it counts as 2 and the object is due.
  // An age counted in milliseconds would have freed it by now.
  std::this_thread::sleep_until(removed + std::chrono::milliseconds(1700));
  EXPECT_EQ(deleted.load(), 0) << "one whole second old";
  EXPECT_TRUE(waitFor([&] { return deleted.load() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - removed, std::chrono::seconds(2));
}

TEST(ObjectManagerTest, ClearAllObjectsEmptiesMapAndGarbage) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManager mgr(timed(st));
  for (const char* n : {"a", "b", "c"}) {
    mgr.addObject(n, new TestObj(n, ObjectType::Axis, nullptr, &deleted), false);
  }
  // Returns only after the garbage queue has emptied, so the counts below need no waiting. The
  // last check shows that the normal delay of 150 ms is back in force.
  mgr.clearAllObjects();
  EXPECT_TRUE(mgr.getMotionObjectMap().empty());
  EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u);
  EXPECT_EQ(deleted.load(), 3);
  EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(mgr), std::chrono::milliseconds(150));
}

// The cycle or the preparation may still hold a cleared object: the clear
// frees its objects only after the clear delay, not at once.
TEST(ObjectManagerTest, ClearAllObjectsFreesAfterTheClearDelay) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManagerTiming timing = fastTiming();
  timing.clearDelay = std::chrono::milliseconds(600);
  // Far longer than the test: were the clear to wait with the normal delay instead of the 600 ms
  // clear delay, the objects would not be freed by the garbage thread in time.
  timing.garbageDelay = std::chrono::seconds(60);
  ObjectManager mgr(timed(st, timing));
  for (const char* n : {"a", "b", "c"}) {
    mgr.addObject(n, new TestObj(n, ObjectType::Axis, nullptr, &deleted), false);
  }
  std::atomic<bool> cleared{false};
  const auto clearStart = std::chrono::steady_clock::now();
  // Runs in its own thread because the clear blocks, and the test has to look at the queue and the
  // delay in the middle of it.
  std::thread clearing([&] {
    mgr.clearAllObjects();
    cleared.store(true);
  });
  ASSERT_TRUE(waitFor([&] { return ObjectManagerTestAccess::garbageCount(mgr) == 3u; }));
  EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(mgr), timing.clearDelay);
  // Half of the clear delay: all three objects are queued, none is deleted yet and the clear has
  // not returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(deleted.load(), 0);
  EXPECT_FALSE(cleared.load());
  clearing.join();
  EXPECT_GE(std::chrono::steady_clock::now() - clearStart, timing.clearDelay);
  EXPECT_EQ(deleted.load(), 3);
  EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u);
  EXPECT_TRUE(mgr.getMotionObjectMap().empty());
  EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(mgr), timing.garbageDelay);
}

TEST(ObjectManagerTest, DestructorFreesEverything) {
  FakeState st;
  std::atomic<int> deleted{0};
  {
    ObjectManager mgr(timed(st));
    mgr.addObject("a", new TestObj("a", ObjectType::Axis, nullptr, &deleted), false);
    mgr.addObject("b", new TestObj("b", ObjectType::Axis, nullptr, &deleted), false);
    // Leaves one object in the map and one in the garbage queue, so that the destructor has both
    // places to empty. Capturing starts after this line to keep the removal's own traces out of
    // the text.
    mgr.removeObject("b");
    ::testing::internal::CaptureStderr();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(deleted.load(), 2);
  EXPECT_NE(err.find("ObjectManager::~ObjectManager() called"), std::string::npos) << err;
  // The destructor frees without the per-object trace that the garbage thread writes.
  EXPECT_EQ(err.find("Free memory of motion object"), std::string::npos) << err;
}

// Waits set through the seam hold for the next manager built over that state
// machine only; every other manager keeps the kernel's own.
TEST(ObjectManagerTest, TheSeamsWaitsHoldForTheNextManagerOnly) {
  FakeState st;
  FakeState other;
  ObjectManagerTiming timing = fastTiming();
  timing.garbageDelay = std::chrono::milliseconds(321);
  motion::core::testing::setObjectManagerTiming(st, timing);
  {
    // Built first and over the other state machine, to show that it neither takes the waits filed
    // for the first one nor uses them up.
    ObjectManager elsewhere(&other);
    EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(elsewhere), std::chrono::seconds(20));
    ObjectManager first(&st);
    EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(first), std::chrono::milliseconds(321));
  }
  // Same state machine as before, but the filed waits were used up by the earlier manager, so the
  // default of 20 seconds applies again.
  ObjectManager next(&st);
  EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(next), std::chrono::seconds(20));
}

namespace {
// Reduces captured output to "<level> <text>" for each trace line and drops lines of another
// shape. For example "12.5 INF mov.kernel: Add x (f.cpp:3 g)" has its first space at 4 and the
// marker at 8; the text runs from 21 to 26, giving "INF Add x".
std::vector<std::string> traceLines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    // A last line without a line break is taken up to the end of the text.
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    // "<time> <level> mov.kernel: <text> (<file:line> <function>)"
    const std::size_t sp = line.find(' ');
    const std::size_t from = line.find(" mov.kernel: ");
    // Searched from the end, because the text may hold brackets of its own, as in "(in garbage
    // collection)"; only the source position at the very end is cut off.
    const std::size_t to = line.rfind(" (");
    if (sp != std::string::npos && from != std::string::npos && to != std::string::npos && to > from) {
      // The marker " mov.kernel: " is 13 characters long, and the level is the three characters
      // after the first space.
      lines.push_back(line.substr(sp + 1, 3) + " " + line.substr(from + 13, to - from - 13));
    }
    start = end + 1;
  }
  return lines;
}
}  // namespace

// What a log reader sees of each change, in its order and at its level.
TEST(ObjectManagerTest, EachChangeIsTracedAsWritten) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManager mgr(timed(st));
  auto* x = new TestObj("x", ObjectType::Axis, nullptr, &deleted);
  ASSERT_EQ(mgr.addObject("x", x, false), obj_manager::OBJMGR_OK);
  struct Case {
    const char* what;
    std::function<MotionResult()> call;
    MotionResult result;
    std::vector<std::string> lines;
  };
  // The cases build on one another and must run in this order: "a" is added, renamed to "b" and
  // then removed, while "x" stays registered until the last case replaces it.
  const std::vector<Case> cases = {
      {"add", [&] { return mgr.addObject("a", new TestObj("a", ObjectType::Axis, nullptr, &deleted), false); }, obj_manager::OBJMGR_OK,
       {"INF Add motion object a to ObjectManager"}},
      {"add a used name",
       [&] {
         // Owned by the case itself, since the refused addition leaves the object with its caller.
         auto dup = std::make_unique<TestObj>("a", ObjectType::Axis);
         return mgr.addObject("a", dup.get(), false);
       },
       obj_manager::OBJMGR_ERR_NAME_USED, {}},
      {"rename", [&] { return mgr.renameObject("a", "b"); }, obj_manager::OBJMGR_OK,
       {"INF Rename motion object a to b in ObjectManager"}},
      {"rename onto a used name", [&] { return mgr.renameObject("b", "x"); }, obj_manager::OBJMGR_ERR_NAME_USED, {}},
      {"remove an unknown name", [&] { return mgr.removeObject("zz"); }, obj_manager::OBJMGR_ERR_NOT_FOUND,
       {"INF Try to remove motion object zz from ObjectManager"}},
      {"remove", [&] { return mgr.removeObject("b"); }, obj_manager::OBJMGR_OK,
       {"INF Try to remove motion object b from ObjectManager", "INF Remove motion object b from ObjectManager"}},
      {"replace", [&] { return mgr.replaceObject(x, new TestObj("x", ObjectType::Axis)); }, obj_manager::OBJMGR_OK,
       {"INF Replace motion object x with new object in ObjectManager"}},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const MotionResult r = c.call();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(traceLines(err), c.lines) << c.what << "\n" << err;
  }
  // The garbage thread frees both, each under its diagnosis name.
  ::testing::internal::CaptureStderr();
  // The two are the removed object and the replaced "x". The new "x" was given no counter, so it
  // cannot disturb the count.
  const bool bothFreed = waitFor([&] { return deleted.load() == 2; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> freed = traceLines(err);
  // Sorted so that the comparison does not depend on the order in which the two objects are freed.
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<std::string>{"INF Free memory of motion object a (in garbage collection) in ObjectManager",
                                             "INF Free memory of motion object x (in garbage collection) in ObjectManager"}))
      << err;
  // Checked after the trace comparison, so that a time-out also shows which line was absent.
  EXPECT_TRUE(bothFreed);

  st.state = state::STATE_RUNNING;
  ::testing::internal::CaptureStderr();
  // The clear gives no result code; the refusal shows only in the trace and in "x" still being
  // found.
  mgr.clearAllObjects();
  const std::string refused = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(traceLines(refused),
            (std::vector<std::string>{"ERR clearAllObjects() called, but not in edit state! State: Running"}))
      << refused;
  EXPECT_NE(mgr.findObject("x", ObjectType::Axis), nullptr) << "nothing cleared in \"Running\"";
  st.state = state::STATE_CONFIGURATION;
}

// Replacing swaps the object under its name and leaves the old one to the
// garbage thread; an object not registered, a missing new object (which
// every later walk would call) and "Running" change nothing.
TEST(ObjectManagerTest, ReplaceSwapsTheObjectUnderItsName) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManager mgr(timed(st));
  auto* old = new TestObj("x", ObjectType::Axis, nullptr, &deleted);
  auto* k = new TestObj("k", ObjectType::Kinematics);
  ASSERT_EQ(mgr.addObject("x", old, false), obj_manager::OBJMGR_OK);
  ASSERT_EQ(mgr.addObject("k", k, true), obj_manager::OBJMGR_OK);
  auto stranger = std::make_unique<TestObj>("s", ObjectType::Axis);
  // Offered in three of the refusals and still owned here afterwards, which a refused replacement
  // must respect. It is released just before the call that succeeds.
  auto spare = std::make_unique<TestObj>("x", ObjectType::Axis, nullptr, &deleted);
  const struct {
    const char* what;
    bool running;
    IObj* oldObject;
    IObj* newObject;
    MotionResult result;
  } refusals[] = {
      {"in Running", true, old, spare.get(), obj_manager::OBJMGR_ERR_RUNNING},
      {"an object not registered", false, stranger.get(), spare.get(), obj_manager::OBJMGR_ERR_NOT_FOUND},
      {"no old object", false, nullptr, spare.get(), obj_manager::OBJMGR_ERR_NOT_FOUND},
      {"no new object", false, old, nullptr, obj_manager::OBJMGR_ERR_NOT_FOUND},
  };
  for (const auto& c : refusals) {
    st.state = c.running ? state::STATE_RUNNING : state::STATE_CONFIGURATION;
    EXPECT_EQ(mgr.replaceObject(c.oldObject, c.newObject), c.result) << c.what;
    EXPECT_EQ(mgr.findObject("x", ObjectType::Undefined), old) << c.what;
    // A refusal must not send the old object to the garbage queue either, or it would be freed
    // while still registered.
    EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u) << c.what;
  }
  st.state = state::STATE_CONFIGURATION;
  IObj* fresh = spare.release();
  ASSERT_EQ(mgr.replaceObject(old, fresh), obj_manager::OBJMGR_OK);
  EXPECT_EQ(mgr.findObject("x", ObjectType::Axis), fresh);
  EXPECT_STREQ(mgr.getObjectName(fresh), "x");
  EXPECT_EQ(mgr.getObjectName(old), nullptr);
  ASSERT_EQ(mgr.getKinematicsVector().size(), 1u);
  EXPECT_EQ(mgr.getKinematicsVector().front().second, k) << "the kinematics list is not changed";
  EXPECT_EQ(deleted.load(), 0) << "the old object lives for the delay";
  // Old and new object share the counter, so exactly one deletion shows that only the old one was
  // freed.
  EXPECT_TRUE(waitFor([&] { return deleted.load() == 1; }));
  EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u);
}

// A missing name is refused before anything reads it (a lookup of a null
// name would crash): the map stays as it was.
TEST(ObjectManagerTest, RemoveAndRenameRefuseAMissingName) {
  FakeState st;
  ObjectManager mgr(timed(st));
  ASSERT_EQ(mgr.addObject("a", new TestObj("a", ObjectType::Axis), false), obj_manager::OBJMGR_OK);
  const struct {
    const char* what;
    std::function<MotionResult()> call;
  } cases[] = {
      {"remove", [&] { return mgr.removeObject(nullptr); }},
      {"rename from", [&] { return mgr.renameObject(nullptr, "b"); }},
      {"rename to", [&] { return mgr.renameObject("a", nullptr); }},
      {"rename neither", [&] { return mgr.renameObject(nullptr, nullptr); }},
  };
  // After each refusal the map must still hold just "a" and the queue must be empty. A known name
  // with a null new name is answered like an unknown object.
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), obj_manager::OBJMGR_ERR_NOT_FOUND) << c.what;
    std::vector<std::string> names;
    mgr.getMotionObjectNames(names, ObjectType::Undefined);
    EXPECT_EQ(names, (std::vector<std::string>{"a"})) << c.what;
    EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u) << c.what;
  }
}

// A kinematics missing from the kinematics list: removing and renaming still
// do the rest and answer "not found"; clearing all stops at that failure,
// traces it and leaves the objects after it.
TEST(ObjectManagerTest, AKinematicsMissingFromItsListIsAnsweredNotFound) {
  FakeState st;
  ObjectManager mgr(timed(st));
  auto* k = new TestObj("k", ObjectType::Kinematics);
  // Passing false for a kinematics puts it into the map but not into the kinematics list; this is
  // how the test creates the mismatch.
  ASSERT_EQ(mgr.addObject("k", k, false), obj_manager::OBJMGR_OK);  // not listed as a kinematics
  EXPECT_TRUE(mgr.getKinematicsVector().empty());
  EXPECT_EQ(mgr.renameObject("k", "k2"), obj_manager::OBJMGR_ERR_NOT_FOUND);
  EXPECT_EQ(mgr.findObject("k2", ObjectType::Kinematics), k) << "the map entry moved all the same";
  EXPECT_EQ(mgr.findObject("k", ObjectType::Undefined), nullptr);
  EXPECT_EQ(mgr.removeObject("k2"), obj_manager::OBJMGR_ERR_NOT_FOUND);
  EXPECT_EQ(mgr.findObject("k2", ObjectType::Undefined), nullptr) << "removed all the same";
  EXPECT_EQ(k->unregistered, 1);
  // The "not found" concerns the list only: the object has left the map, its data providers were
  // unregistered and it waits in the queue.
  EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 1u);

  ASSERT_EQ(mgr.addObject("a", new TestObj("a", ObjectType::Axis), false), obj_manager::OBJMGR_OK);
  ASSERT_EQ(mgr.addObject("m", new TestObj("m", ObjectType::Kinematics), false), obj_manager::OBJMGR_OK);
  ASSERT_EQ(mgr.addObject("z", new TestObj("z", ObjectType::Axis), false), obj_manager::OBJMGR_OK);
  ::testing::internal::CaptureStderr();
  // Objects go in name order: "a" is removed, "m" leaves the map but answers with an error because
  // it is not in the list, and the clear stops there, so "z" remains.
  mgr.clearAllObjects();
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> errors;
  for (const auto& line : traceLines(err)) {
    if (line.rfind("ERR ", 0) == 0) errors.push_back(line);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"ERR clearAllObjects() failed to remove object m; Return code 0x0f0500001"}))
      << err;
  std::vector<std::string> names;
  mgr.getMotionObjectNames(names, ObjectType::Undefined);
  EXPECT_EQ(names, (std::vector<std::string>{"z"}));
  // The normal delay is restored even when the clear stops early.
  EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(mgr), fastTiming().garbageDelay);
}

// The garbage thread has not freed the cleared objects in time: the clear
// frees what is left at once, each traced, after its time-out error.
TEST(ObjectManagerTest, AClearThatTimesOutFreesTheRestAtOnce) {
  FakeState st;
  std::atomic<int> deleted{0};
  ObjectManagerTiming timing = fastTiming();
  // A clear delay of 60 s against a time-out of 200 ms: the garbage thread cannot free anything
  // before the clear gives up, which forces the path under test.
  timing.clearDelay = std::chrono::seconds(60);
  timing.clearTimeout = std::chrono::milliseconds(200);
  ObjectManager mgr(timed(st, timing));
  for (const char* n : {"a", "b"}) {
    ASSERT_EQ(mgr.addObject(n, new TestObj(n, ObjectType::Axis, nullptr, &deleted), false), obj_manager::OBJMGR_OK);
  }
  ::testing::internal::CaptureStderr();
  mgr.clearAllObjects();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(deleted.load(), 2);
  EXPECT_EQ(ObjectManagerTestAccess::garbageCount(mgr), 0u);
  EXPECT_TRUE(mgr.getMotionObjectMap().empty());
  EXPECT_EQ(ObjectManagerTestAccess::garbageDelay(mgr), timing.garbageDelay);
  const std::vector<std::string> lines = traceLines(err);
  // Takes the last three lines, since the removals are traced before them. The minimum keeps the
  // start inside the vector when fewer lines were captured, so a failure prints a difference
  // instead of reading out of range.
  const std::vector<std::string> tail(lines.end() - std::min<std::size_t>(lines.size(), 3), lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"ERR clearAllObjects() failed to clear all objects; Timeout after 20s",
                                            "INF Free memory of motion object a (in garbage collection) in ObjectManager",
                                            "INF Free memory of motion object b (in garbage collection) in ObjectManager"}))
      << err;
}

namespace {
// The state machine is declared before the manager because members are initialised in that order
// and the manager is built over it. The log goes before the manager does, which is fine as long as
// object destructors do not write to it.
struct SeqFixture : ::testing::Test {
  FakeState st;
  ObjectManager mgr{timed(st)};
  CallLog log;
  TestObj* add(const std::string& name, ObjectType type, std::vector<std::string> masters = {}) {
    auto* o = new TestObj(name, type, &log);
    // Set before the object is registered, so that a sort can never see it without its masters.
    o->masters = std::move(masters);
    EXPECT_EQ(mgr.addObject(name.c_str(), o, type == ObjectType::Kinematics), obj_manager::OBJMGR_OK);
    return o;
  }
  std::vector<std::string> order(SequenceMgr& seq) {
    std::vector<std::string> r;
    for (auto& e : seq.getCalculationOrder()) r.push_back(e.first);
    return r;
  }
};
}  // namespace

TEST_F(SeqFixture, UncoupledObjectsRunInNameOrderAndDetermineStateBackwards) {
  add("c", ObjectType::Axis);
  add("a", ObjectType::Axis);
  add("b", ObjectType::Axis);
  SequenceMgr seq(&mgr);
  EXPECT_EQ(seq.init(), seq_manager::SEQMGR_OK);
  seq.determineState();
  seq.execute();
  // Execute follows the calculation order and determine-state walks it backwards. With no
  // couplings the order is by name, whatever the order of addition.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"ds:c", "ds:b", "ds:a", "ex:a", "ex:b", "ex:c"}));
}

// A removal frees the object's real-time memory with the walks shut out; a cycle that walked
// the order then would call the object mid-release. The cycle leaves the objects alone for that
// moment and walks again once the change has ended.
TEST_F(SeqFixture, ACycleDuringARemovalCallsNoObject) {
  // Halts the removal inside clearRTMemory until the test lets go. The first flag tells that the
  // removal has got there, the second lets it continue.
  struct ClearHeld : TestObj {
    using TestObj::TestObj;
    std::atomic<bool> clearing{false};
    std::atomic<bool> release{false};
    void clearRTMemory() override {
      clearing = true;
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  add("a", ObjectType::Axis);
  auto* c = new ClearHeld("c", ObjectType::Axis, &log);
  ASSERT_EQ(mgr.addObject("c", c, false), obj_manager::OBJMGR_OK);
  SequenceMgr seq(&mgr);
  ASSERT_EQ(seq.init(), seq_manager::SEQMGR_OK);
  seq.determineState();
  seq.execute();
  ASSERT_EQ(log.calls, (std::vector<std::string>{"ds:c", "ds:a", "ex:a", "ex:c"}));
  log.calls.clear();

  std::thread remover([&] { EXPECT_EQ(mgr.removeObject("c"), obj_manager::OBJMGR_OK); });
  ASSERT_TRUE(waitFor([&] { return c->clearing.load(); }));
  // Called while the removal is halted: both walks must return without touching any object, and
  // without waiting, since the release comes later on this same thread.
  seq.determineState();
  seq.execute();
  EXPECT_TRUE(log.calls.empty()) << "an object was called while its memory was being released";
  c->release = true;
  remover.join();

  seq.determineState();
  EXPECT_FALSE(log.calls.empty());
}

// Several names are chosen so that plain name order would be wrong: "a1" sorts before "kin" and
// "g_slave" before "z_gantry_master". Only a sort by coupling puts those masters first.
TEST_F(SeqFixture, MastersBeforeSlaves) {
  // Three axes of a kinematics, a gantry slave and a sync slave with two masters.
  add("a1", ObjectType::Axis, {"kin"});
  add("a2", ObjectType::Axis, {"kin"});
  add("a3", ObjectType::Axis, {"kin"});
  add("kin", ObjectType::Kinematics);
  add("g_slave", ObjectType::Axis, {"z_gantry_master"});
  add("z_gantry_master", ObjectType::Axis);
  add("sync", ObjectType::Axis, {"m2", "m1"});
  add("m1", ObjectType::Axis);
  add("m2", ObjectType::Axis);
  SequenceMgr seq(&mgr);
  seq.init();
  seq.determineState();
  const auto o = order(seq);
  // A name that is absent yields the size of the order, so a lost master fails the comparisons
  // below.
  auto pos = [&](const std::string& n) { return std::find(o.begin(), o.end(), n) - o.begin(); };
  ASSERT_EQ(o.size(), 9u);
  for (const char* a : {"a1", "a2", "a3"}) EXPECT_LT(pos("kin"), pos(a));
  EXPECT_LT(pos("z_gantry_master"), pos("g_slave"));
  EXPECT_LT(pos("m1"), pos("sync"));
  EXPECT_LT(pos("m2"), pos("sync"));
  // By name "a1" would come first, but its master has to precede it, so "kin" heads the order.
  EXPECT_EQ(o.front(), "kin");
  // determine-state ran in the reverse order.
  std::vector<std::string> ds(log.calls.begin(), log.calls.begin() + 9);
  // With nine objects, call 0 belongs to position 8 and call 8 to position 0.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(ds[i], "ds:" + o[8 - i]);
  for (auto& d : seq.getDependencyOrder()) EXPECT_EQ(d.mark, 2u);
}

TEST_F(SeqFixture, CircularCouplingIsReportedOnceAndAllObjectsGoSevere) {
  auto* a = add("a", ObjectType::Axis, {"b"});
  auto* b = add("b", ObjectType::Axis, {"a"});
  auto* c = add("c", ObjectType::Axis);
  SequenceMgr seq(&mgr);
  seq.init();
  seq.determineState();
  // The circle is reported on "a", the first of its objects by name, and on that one only once.
  ASSERT_EQ(a->dia()->sent.size(), 1u);
  EXPECT_EQ(a->dia()->sent[0].main, seq_manager::DIA_MAIN_CIRCULAR);
  EXPECT_EQ(a->dia()->sent[0].detail, seq_manager::DIA_DETAIL_CIRCULAR);
  // The uncoupled "c" goes severe too: a failed sort affects every registered object, not just
  // those in the circle.
  for (auto* o : {a, b, c}) EXPECT_EQ(o->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(seq.getCalculationOrder().size(), 3u);
  seq.determineState();
  EXPECT_EQ(a->dia()->sent.size(), 1u);
  // No sort is pending after the failed one, so this answers OK although the circle still exists.
  // Only markForResort makes the next call sort again and find it.
  EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(seq), seq_manager::SEQMGR_OK);
  seq.markForResort();
  EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(seq), seq_manager::SEQMGR_ERR_CIRCULAR);
}

TEST_F(SeqFixture, MissingFirstMasterAndSixthMasterAreIgnored) {
  add("s", ObjectType::Axis, {"ghost", "m"});
  add("m", ObjectType::Axis);
  add("t", ObjectType::Axis, {"u1", "u2", "u3", "u4", "u5", "u6"});
  for (int i = 1; i <= 6; ++i) add("u" + std::to_string(i), ObjectType::Axis);
  SequenceMgr seq(&mgr);
  seq.init();
  EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(seq), seq_manager::SEQMGR_OK);
  const auto& deps = seq.getDependencyOrder();
  for (auto& d : deps) {
    if (d.name == "s") {
      // The first master is not registered, and with it the second is left out too: "s" ends up
      // with no masters although "m" exists.
      EXPECT_TRUE(d.masters.empty());
    }
    if (d.name == "t") {
      EXPECT_EQ(d.masters.size(), 5u);
    }
  }
  const auto o = order(seq);
  auto pos = [&](const std::string& n) { return std::find(o.begin(), o.end(), n) - o.begin(); };
  EXPECT_LT(pos("u5"), pos("t"));
  EXPECT_LT(pos("t"), pos("u6"));  // name order, u6 not a master
}

// The sequence manager is a plain class: nothing derives from it and it
// has no virtual operation, not even its destructor.
TEST(SequenceMgrType, HasNoVirtualOperations) {
  EXPECT_FALSE(std::is_polymorphic_v<SequenceMgr>);
  EXPECT_FALSE(std::has_virtual_destructor_v<SequenceMgr>);
}

TEST_F(SeqFixture, LongChainDoesNotRecurse) {
  // a0000 <- a0001 <- ... : every object follows the next one by name.
  const int n = 1000;
  auto name = [](int i) {
    char buf[16];
    // Padded to four digits so that order by name equals order by number; without the padding
    // "a10" would sort before "a2".
    std::snprintf(buf, sizeof buf, "a%04d", i);
    return std::string(buf);
  };
  for (int i = 0; i < n; ++i) {
    add(name(i), ObjectType::Axis, i + 1 < n ? std::vector<std::string>{name(i + 1)} : std::vector<std::string>{});
  }
  SequenceMgr seq(&mgr);
  seq.init();
  EXPECT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(seq), seq_manager::SEQMGR_OK);
  const auto o = order(seq);
  ASSERT_EQ(o.size(), static_cast<std::size_t>(n));
  // Each object needs the next one first, so the order is the exact reverse of the names: a0999,
  // which has no master, comes first and a0000 last.
  EXPECT_EQ(o.front(), name(n - 1));
  EXPECT_EQ(o.back(), name(0));
}

// A failing object is traced and the walk goes on to the next one.
TEST_F(SeqFixture, FailuresAreTracedAndTheWalksGoOn) {
  struct Failing : TestObj {
    using TestObj::TestObj;
    MotionResult determineState() override {
      // The base call still writes to the log, so the log proves that the object was reached even
      // though it then reports a failure.
      TestObj::determineState();
      return 0xF0140001;
    }
    MotionResult execute() override {
      TestObj::execute();
      return 0xF0140001;
    }
  };
  add("a", ObjectType::Axis);
  ASSERT_EQ(mgr.addObject("b", new Failing("b", ObjectType::Axis, &log), false), obj_manager::OBJMGR_OK);
  add("c", ObjectType::Axis);
  SequenceMgr seq(&mgr);
  ASSERT_EQ(seq.init(), seq_manager::SEQMGR_OK);
  ::testing::internal::CaptureStderr();
  seq.determineState();
  seq.execute();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // "b" sits in the middle, so both directions have an object left to visit after the failure: "a"
  // for determine-state and "c" for execute.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"ds:c", "ds:b", "ds:a", "ex:a", "ex:b", "ex:c"}));
  EXPECT_EQ(traceLines(err), (std::vector<std::string>{"ERR The calculation of the determine state of the object failed",
                                                       "ERR The execution of the object failed"}))
      << err;
}

TEST_F(SeqFixture, ACircleIsTracedAndReportedUnderTheManagersName) {
  auto* x = add("x", ObjectType::Axis, {"y"});
  add("y", ObjectType::Axis, {"x"});
  SequenceMgr seq(&mgr);
  ASSERT_EQ(seq.init(), seq_manager::SEQMGR_OK);
  ::testing::internal::CaptureStderr();
  seq.determineState();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The diagnosis goes out first (the journal stand-in traces it), then the
  // failed re-sort is traced.
  const std::vector<std::string> lines = traceLines(err);
  ASSERT_FALSE(lines.empty()) << err;
  EXPECT_EQ(lines.back(), "ERR The calculation of the determine state of the object failed") << err;
  // Exactly once: the line stems from the failed sort, while the walk that follows finds no
  // failing object and adds no further one.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1) << err;
  EXPECT_NE(err.find("main=0x90F6000, detail=0xC560470, uri=motion/SequenceManager,"), std::string::npos)
      << "a diagnosis of type 0 under the manager's name\n" << err;
  ASSERT_EQ(x->dia()->sent.size(), 1u);
  // Sending the report through the object's own diagnosis leaves the manager's name in it.
  EXPECT_EQ(x->dia()->getObjName(), "SequenceManager");
  // Starting at "x", its master "y" is placed first and the way back to "x" is the circle, so the
  // order is y, x. Determine-state walks it backwards and calls x, then y.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"ds:x", "ds:y"})) << "the order found is walked";
}
