/*
 * Drives DataProviderMgr the way its clients do: a function is registered under a path-like name,
 * a handle is fetched for that name, and reads through the handle call the function. The tests
 * then withdraw, replace or rename the entry and check by result code and value whether the handle
 * still reaches a function or gets the last value. Registrations return distinct constants, so a
 * value shows which one served a read. Where a call has to overlap a withdrawal, a Gate holds the
 * provider inside its function on a second thread until the test opens it. The last test compares
 * the traced error lines for such failures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "motion/core/data_mgr/data_provider_mgr.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::data_mgr;

namespace {

// The value is captured by copy, so the function stays valid after this call returns, for as long
// as the manager keeps it.
ProviderFctDouble constant(double v) {
  return [v](double& out) {
    out = v;
    return DPM_OK;
  };
}

class DataProviderMgrTest : public ::testing::Test {
 protected:
  DataProviderMgr mgr;
  // A failed lookup is recorded but does not end the test; the caller then gets whatever the
  // manager left in h, which starts as null.
  const void* handle(const std::string& name) {
    const void* h = nullptr;
    EXPECT_EQ(mgr.getReadHandle(name, h), DPM_OK) << name;
    return h;
  }
};

TEST_F(DataProviderMgrTest, ReadsConvertOnlyWhenAskedAndWithAUnit) {
  // Three entries deliver the same 1.0: with a unit and the conversion flag it reads as 1000.0
  // (mm), without the flag or with UNIT_NONE it stays 1.0.
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(1.0), UNIT_MM, true), DPM_OK);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/raw", constant(1.0), UNIT_MM, false), DPM_OK);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/none", constant(1.0), UNIT_NONE, true), DPM_OK);
  struct Case {
    const char* name;
    double expected;
  } cases[] = {{"motion/axs/a/pos", 1000.0}, {"motion/axs/a/raw", 1.0}, {"motion/axs/a/none", 1.0}};
  for (const Case& c : cases) {
    double v = 0.0;
    Unit u = UNIT_KM;
    EXPECT_EQ(mgr.read(handle(c.name), v, &u), DPM_OK);
    EXPECT_DOUBLE_EQ(v, c.expected) << c.name;
  }
  // The unit a provider reports replaces the entry's unit.
  ASSERT_EQ(mgr.registerProviderFct(
                "motion/kin/k/vel",
                [](double& v, Unit& u) {
                  v = 2.0;
                  u = UNIT_M_PER_S;
                  return DPM_OK;
                },
                false),
            DPM_OK);
  double v = 0;
  // Starts as UNIT_NONE, so UNIT_M_PER_S after the read can only have come out of the call.
  Unit u = UNIT_NONE;
  EXPECT_EQ(mgr.read(handle("motion/kin/k/vel"), v, &u), DPM_OK);
  EXPECT_EQ(u, UNIT_M_PER_S);
}

TEST_F(DataProviderMgrTest, HandlesCodesAndKinds) {
  const void* h = nullptr;
  EXPECT_EQ(mgr.getReadHandle("unknown", h), DPM_INVALID);
  // An empty function is refused and leaves no entry behind: the lookup that follows answers
  // DPM_INVALID as for an unknown name, not DPM_DISABLED as for a withdrawn one.
  EXPECT_EQ(mgr.registerProviderFct("motion/axs/a/empty", ProviderFctDouble(), UNIT_NONE, true), DPM_INVALID);
  EXPECT_EQ(mgr.getReadHandle("motion/axs/a/empty", h), DPM_INVALID);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/count",
                                    ProviderFctUint64([](std::uint64_t& v) {
                                      v = 7;
                                      return DPM_OK;
                                    })),
            DPM_OK);
  h = handle("motion/axs/a/count");
  EXPECT_EQ(mgr.getType(h), DATA_TYPE_UINT64);
  // The -1.0 is a marker: a read of the wrong kind must leave the caller's variable as it was.
  double d = -1.0;
  EXPECT_EQ(mgr.read(h, d, nullptr), DPM_WRONG_KIND);
  EXPECT_EQ(d, -1.0);
  std::uint64_t n = 0;
  EXPECT_EQ(mgr.readNRT(h, n), DPM_OK);
  EXPECT_EQ(n, 7u);

  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(0.25), UNIT_NONE, true), DPM_OK);
  const void* p = handle("motion/axs/a/pos");
  // The mismatch is refused in the other direction too, a double entry read as an unsigned
  // integer. The good read after it leaves 0.25 as the last value the withdrawn entry will answer
  // with.
  EXPECT_EQ(mgr.read(p, n), DPM_WRONG_KIND);
  ASSERT_EQ(mgr.read(p, d, nullptr), DPM_OK);
  // Withdrawn: the last value, no call, and no new handle.
  ASSERT_EQ(mgr.unregisterProviderFct("motion/axs/a/pos"), DPM_OK);
  // Cleared first, so the 0.25 below has to be the value kept by the manager and not a leftover of
  // the earlier read.
  d = 0.0;
  EXPECT_EQ(mgr.read(p, d, nullptr), DPM_LAST_VALUE);
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(mgr.getReadHandle("motion/axs/a/pos", h), DPM_DISABLED);
  // The old handle reads a later registration of the name.
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(0.5), UNIT_NONE, true), DPM_OK);
  EXPECT_EQ(mgr.read(p, d, nullptr), DPM_OK);
  EXPECT_EQ(d, 0.5);
}

TEST_F(DataProviderMgrTest, StaleTokenLeavesANewerRegistration) {
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/x", constant(1.0), UNIT_NONE, true), DPM_OK);
  const void* h = handle("motion/axs/a/x");
  // Tokens count the registrations of a name from 1, so the second registration below carries
  // token 2.
  const std::uint64_t first = mgr.getProviderFctToken(h);
  EXPECT_EQ(first, 1u);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/x", constant(2.0), UNIT_NONE, true), DPM_OK);
  // A token that no longer matches answers DPM_OK as well, so this code alone does not tell that
  // anything was withdrawn. The read shows that the second function still serves.
  EXPECT_EQ(mgr.unregisterProviderFctWithToken("motion/axs/a/x", first), DPM_OK);
  double v = 0;
  EXPECT_EQ(mgr.read(h, v, nullptr), DPM_OK);
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(mgr.unregisterProviderFctWithToken("motion/axs/a/x", first + 1), DPM_OK);
  EXPECT_EQ(mgr.read(h, v, nullptr), DPM_LAST_VALUE);
}

TEST_F(DataProviderMgrTest, BrowseAndRegexUnregister) {
  // The names are picked to tell the patterns apart: x10 begins like x1, and the kinematic's name
  // contains axs/x1/ further down its path.
  for (const char* n : {"motion/axs/x1/pos", "motion/axs/x1/vel", "motion/axs/x10/pos", "motion/kin/k/axs/x1/pos"}) {
    ASSERT_EQ(mgr.registerProviderFct(n, constant(0.0), UNIT_NONE, true), DPM_OK);
  }
  // The anchor drops the kinematic's entry and the closing slash drops x10, leaving two names.
  // Without the anchor the kinematic's entry matches as well, which makes three.
  EXPECT_EQ(mgr.browse("^motion/axs/x1/"), (std::vector<std::string>{"motion/axs/x1/pos", "motion/axs/x1/vel"}));
  EXPECT_EQ(mgr.browse("axs/x1/").size(), 3u);
  // Withdraws the three entries ending in /pos. Browsing lists only names with an active provider,
  // so the vel entry alone remains.
  ASSERT_EQ(mgr.unregisterProviderFctRegEx("/pos$"), DPM_OK);
  EXPECT_EQ(mgr.browse(".*"), (std::vector<std::string>{"motion/axs/x1/vel"}));
  // A malformed pattern neither throws nor changes anything.
  EXPECT_EQ(mgr.unregisterProviderFctRegEx("(["), DPM_INVALID);
  // browse has no result code to report a malformed pattern with; it answers with an empty list.
  EXPECT_TRUE(mgr.browse("(unclosed").empty());
  EXPECT_EQ(mgr.browse(".*").size(), 1u);
}

// A client's pattern beyond 255 bytes is refused like a malformed one
// instead of overflowing the stack in the regular expression.
TEST_F(DataProviderMgrTest, LongPatternIsRefusedAndChangesNothing) {
  for (const char* n : {"motion/axs/x1/pos", "motion/axs/x1/vel"}) {
    ASSERT_EQ(mgr.registerProviderFct(n, constant(0.0), UNIT_NONE, true), DPM_OK);
  }
  // 18 characters, 118 times the two of \"x?\" and the closing $ make 18 + 236 + 1 = 255. As each
  // x is optional, the pattern still matches the plain pos name.
  std::string atBound = "^motion/axs/x1/pos";
  for (int i = 0; i < 118; ++i) atBound += "x?";
  atBound += "$";
  ASSERT_EQ(atBound.size(), 255u);
  EXPECT_EQ(mgr.browse(atBound), std::vector<std::string>{"motion/axs/x1/pos"});
  // Lengths of 256, 200000 and 200002 bytes: the first is one byte past the bound, the others far
  // beyond it.
  for (const std::string& pattern :
       {atBound + "x", std::string(200000, 'a'), "(" + std::string(200000, '.') + ")"}) {
    EXPECT_TRUE(mgr.browse(pattern).empty());
    EXPECT_EQ(mgr.unregisterProviderFctRegEx(pattern), DPM_INVALID);
  }
  EXPECT_EQ(mgr.browse(".*").size(), 2u);
}

TEST_F(DataProviderMgrTest, RenameMovesEntriesWithTheirToken) {
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(3.0), UNIT_MM, true), DPM_OK);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(3.0), UNIT_MM, true), DPM_OK);  // token 2
  // The object ab shares its first letter with a; the rename has to compare whole path segments to
  // leave it alone.
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/ab/pos", constant(9.0), UNIT_NONE, true), DPM_OK);
  ASSERT_EQ(mgr.renameMotionObject("a", "b"), DPM_OK);
  const void* h = nullptr;
  // The old name stays known as a withdrawn entry, hence DPM_DISABLED and not DPM_INVALID.
  EXPECT_EQ(mgr.getReadHandle("motion/axs/a/pos", h), DPM_DISABLED);
  const void* moved = handle("motion/axs/b/pos");
  // The token moves along instead of starting again at 1, so a holder of token 2 still matches the
  // entry under its new name.
  EXPECT_EQ(mgr.getProviderFctToken(moved), 2u);
  double v = 0;
  Unit u = UNIT_NONE;
  EXPECT_EQ(mgr.read(moved, v, &u), DPM_OK);
  // Unit and conversion flag have moved too: 3.0 is still read as 3000.0.
  EXPECT_DOUBLE_EQ(v, 3000.0);
  EXPECT_EQ(u, UNIT_MM);
  handle("motion/axs/ab/pos");  // not below the prefix of a

  ASSERT_EQ(mgr.registerProviderFct("motion/axs/c/pos", constant(1.0), UNIT_NONE, true), DPM_OK);
  // b has held an active provider since the first rename, and a rename does not replace one.
  EXPECT_EQ(mgr.renameMotionObject("c", "b"), DPM_NAME_TAKEN);
}

// Without any wait granted, an entry no reader is inside is still free: a
// re-registration and an unregistration succeed instead of reporting a
// call that is not running.
TEST_F(DataProviderMgrTest, AnIdleEntryIsFreeWithoutAnyWait) {
  // A timeout of 0 leaves no time to wait, so the calls below succeed only if an idle entry is
  // recognised at once.
  mgr.setUnregisterTimeout(0);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/x", constant(1.0), UNIT_NONE, true), DPM_OK);
  EXPECT_EQ(mgr.registerProviderFct("motion/axs/a/x", constant(2.0), UNIT_NONE, true), DPM_OK);
  double v = 0;
  EXPECT_EQ(mgr.read(handle("motion/axs/a/x"), v, nullptr), DPM_OK);
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(mgr.unregisterProviderFct("motion/axs/a/x"), DPM_OK);
}

// A new name below the old prefix is not moved a second time: the rename
// ends and moves each entry once.
TEST_F(DataProviderMgrTest, RenameBelowTheOldNameMovesEachEntryOnce) {
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(3.0), UNIT_NONE, true), DPM_OK);
  // The new name motion/axs/a/x/pos again lies below motion/axs/a/. Were it picked up a second
  // time, it would become motion/axs/a/x/x/pos, and so on.
  ASSERT_EQ(mgr.renameMotionObject("a", "a/x"), DPM_OK);
  EXPECT_EQ(mgr.browse(".*"), std::vector<std::string>{"motion/axs/a/x/pos"});
}

// A provider function a test can hold inside its call.
struct Gate {
  // m guards both flags. The provider sets inside and then waits for release; the test waits for
  // inside, does its work and calls open.
  std::mutex m;
  std::condition_variable cv;
  bool inside = false;
  bool release = false;
  // The predicate is checked before sleeping, so this returns at once if the provider got inside
  // first.
  void waitInside() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return inside; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m);
    // Set under the mutex, so a provider about to wait cannot miss it. It is not reset, so later
    // calls pass straight through.
    release = true;
    cv.notify_all();
  }
};

TEST_F(DataProviderMgrTest, CallThatDoesNotEndInTimeKeepsTheOldFunctionDisabled) {
  // Shortens the wait, since the two attempts below are meant to run into the timeout.
  mgr.setUnregisterTimeout(5);
  Gate gate;
  std::atomic<int> oldCalls{0};
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/slow",
                                    ProviderFctDouble([&](double& v) {
                                      oldCalls.fetch_add(1);
                                      std::unique_lock<std::mutex> lock(gate.m);
                                      gate.inside = true;
                                      gate.cv.notify_all();
                                      gate.cv.wait(lock, [&] { return gate.release; });
                                      v = 1.0;
                                      return DPM_OK;
                                    }),
                                    UNIT_NONE, true),
            DPM_OK);
  const void* h = handle("motion/axs/a/slow");
  std::thread reader([&] {
    double v = 0;
    mgr.read(h, v, nullptr);
  });
  // From here on the reader is certainly inside the function; without this wait the
  // re-registration could find the entry idle and succeed.
  gate.waitInside();
  // After a timeout the new function is not installed and the old one is left disabled, so the
  // entry serves neither until a later registration succeeds.
  EXPECT_EQ(mgr.registerProviderFct("motion/axs/a/slow", constant(2.0), UNIT_NONE, true), DPM_STILL_ACTIVE);
  EXPECT_EQ(mgr.unregisterProviderFct("motion/axs/a/slow"), DPM_STILL_ACTIVE);
  gate.open();
  reader.join();
  double v = 0;
  EXPECT_EQ(mgr.read(h, v, nullptr), DPM_LAST_VALUE);  // the old function, disabled
  // The held call delivered 1.0 after both attempts had given up, and it still became the entry's
  // last value.
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(oldCalls.load(), 1);
  // No call is inside any more, so the same registration now goes through, and the handle fetched
  // at the start reads the new function.
  EXPECT_EQ(mgr.registerProviderFct("motion/axs/a/slow", constant(2.0), UNIT_NONE, true), DPM_OK);
  EXPECT_EQ(mgr.read(h, v, nullptr), DPM_OK);
  EXPECT_EQ(v, 2.0);
}

// Two readers of one entry at once, say the cycle's and a client's: the second
// is served by the function as well and is not told that the provider was
// withdrawn (a drive-command probe takes that answer for a dead pipeline and
// fails). A withdrawal still waits for every call inside.
TEST_F(DataProviderMgrTest, ASecondReaderWhileTheFirstIsInsideIsServedByTheFunction) {
  Gate gate;
  std::atomic<int> calls{0};
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/shared",
                                    ProviderFctDouble([&](double& v) {
                                      // Numbers the calls from 1. Only the first is held at the
                                      // gate, and each returns its own number, so the value read
                                      // tells which call served it.
                                      const int n = calls.fetch_add(1) + 1;
                                      if (n == 1) {
                                        std::unique_lock<std::mutex> lock(gate.m);
                                        gate.inside = true;
                                        gate.cv.notify_all();
                                        gate.cv.wait(lock, [&] { return gate.release; });
                                      }
                                      v = n;
                                      return DPM_OK;
                                    }),
                                    UNIT_NONE, true),
            DPM_OK);
  const void* h = handle("motion/axs/a/shared");
  MotionResult firstResult = 0;
  double firstValue = 0;
  // The two results are written on this thread and may be looked at only after join.
  std::thread first([&] { firstResult = mgr.read(h, firstValue, nullptr); });
  gate.waitInside();
  double v = 0;
  EXPECT_EQ(mgr.read(h, v, nullptr), DPM_OK);
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(mgr.readNRT(h, v, nullptr), DPM_OK);
  EXPECT_EQ(v, 3.0);
  mgr.setUnregisterTimeout(5);
  // The second and third reads have returned, but the first call is still inside, and that is
  // enough to make the withdrawal time out.
  EXPECT_EQ(mgr.unregisterProviderFct("motion/axs/a/shared"), DPM_STILL_ACTIVE);
  gate.open();
  first.join();
  // The withdrawal attempted during the call does not spoil it: the first reader still gets DPM_OK
  // and its own value.
  EXPECT_EQ(firstResult, DPM_OK);
  EXPECT_EQ(firstValue, 1.0);
  EXPECT_EQ(mgr.unregisterProviderFct("motion/axs/a/shared"), DPM_OK);
  EXPECT_EQ(mgr.read(h, v, nullptr), DPM_LAST_VALUE);
  // The read after the withdrawal was answered from the last value and adds no fourth call.
  EXPECT_EQ(calls.load(), 3);
}

// A rename onto a name whose withdrawal timed out while a reader is still
// inside its function: that function is not replaced under the call, the
// rename stops, and the old name keeps serving its provider.
TEST_F(DataProviderMgrTest, RenameOntoANameWithACallStillRunningLeavesBothFunctions) {
  Gate gate;
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/b/pos",
                                    ProviderFctDouble([&gate](double& v) {
                                      std::unique_lock<std::mutex> lock(gate.m);
                                      gate.inside = true;
                                      gate.cv.notify_all();
                                      gate.cv.wait(lock, [&] { return gate.release; });
                                      v = 5.0;
                                      return DPM_OK;
                                    }),
                                    UNIT_NONE, true),
            DPM_OK);
  const void* hb = handle("motion/axs/b/pos");
  MotionResult readerResult = 0;
  double readerValue = 0;
  std::thread reader([&] { readerResult = mgr.read(hb, readerValue, nullptr); });
  gate.waitInside();
  mgr.setUnregisterTimeout(5);
  // The timed-out withdrawal leaves b disabled with a call still running in it. The name is
  // therefore not taken, and the rename below answers DPM_STILL_ACTIVE instead of DPM_NAME_TAKEN.
  ASSERT_EQ(mgr.unregisterProviderFct("motion/axs/b/pos"), DPM_STILL_ACTIVE);
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", constant(3.0), UNIT_NONE, true), DPM_OK);
  const void* ha = handle("motion/axs/a/pos");
  EXPECT_EQ(mgr.renameMotionObject("a", "b"), DPM_STILL_ACTIVE);
  double v = 0;
  EXPECT_EQ(mgr.read(ha, v, nullptr), DPM_OK);
  EXPECT_EQ(v, 3.0);
  gate.open();
  reader.join();
  EXPECT_EQ(readerResult, DPM_OK);
  EXPECT_EQ(readerValue, 5.0);
  // Once the call has ended the rename goes through.
  ASSERT_EQ(mgr.renameMotionObject("a", "b"), DPM_OK);
  // The handle of b now reaches the function that came from a, while the handle of a falls back to
  // its last value.
  EXPECT_EQ(mgr.read(hb, v, nullptr), DPM_OK);
  EXPECT_EQ(v, 3.0);
  EXPECT_EQ(mgr.read(ha, v, nullptr), DPM_LAST_VALUE);
}

TEST_F(DataProviderMgrTest, RealTimeReaderNeverCallsAWithdrawnFunction) {
  // Each registration gets a generation; a function reports a violation
  // when it is called after the manager withdrew its generation.
  std::atomic<int> current{0};
  std::atomic<int> violations{0};
  // generation is captured by copy, so each function remembers its own number, while both counters
  // are shared by reference.
  auto fctOf = [&](int generation) {
    return ProviderFctDouble([&, generation](double& v) {
      if (current.load() != generation) {
        violations.fetch_add(1);
      }
      v = generation;
      return DPM_OK;
    });
  };
  current = 1;
  ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", fctOf(1), UNIT_NONE, true), DPM_OK);
  const void* h = handle("motion/axs/a/pos");
  std::atomic<bool> stop{false};
  std::atomic<long> lastValueReads{0};
  std::thread reader([&] {
    double v = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      if (mgr.read(h, v, nullptr) == DPM_LAST_VALUE) {
        lastValueReads.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  // The remainder picks what happens before the re-registration: g = 2 replaces directly, g = 3
  // withdraws first, g = 4 renames to b and withdraws there. The reader keeps using the one handle
  // of a throughout.
  for (int g = 2; g < 300; ++g) {
    switch (g % 3) {
      case 0:
        ASSERT_EQ(mgr.unregisterProviderFct("motion/axs/a/pos"), DPM_OK);
        // Set only after the withdrawal has returned: from then on no call may be running, and one
        // that starts anyway finds 0 and is counted.
        current = 0;  // withdrawn
        break;
      case 1:
        ASSERT_EQ(mgr.renameMotionObject("a", "b"), DPM_OK);
        ASSERT_EQ(mgr.unregisterProviderFct("motion/axs/b/pos"), DPM_OK);
        current = 0;
        break;
      default:
        break;
    }
    // Disable first, then publish the new generation, then register it.
    ASSERT_EQ(mgr.unregisterProviderFct("motion/axs/a/pos"), DPM_OK);
    // Set before the withdrawal, this would make a running call of the old function count as a
    // violation; set after the registration, it would do so for an early call of the new one.
    current = g;
    ASSERT_EQ(mgr.registerProviderFct("motion/axs/a/pos", fctOf(g), UNIT_NONE, true), DPM_OK);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(violations.load(), 0);
}

// What a log reader sees when a call does not end in time, and when a
// rename meets a name in use: the manager's error texts, in this order and
// nothing else.
class DataProviderMgrTraceTest : public movtest::TracedTest<DataProviderMgrTest> {};

TEST_F(DataProviderMgrTraceTest, FailuresAreTracedAsErrorsWithTheName) {
  const std::string still = "..read function is still active after 1 second!";
  // call performs one operation on the manager it is given; texts holds the complete trace
  // expected from it, line by line.
  struct Case {
    const char* what;
    std::function<MotionResult(DataProviderMgr&)> call;
    MotionResult result;
    std::vector<std::string> texts;
  };
  // The first four meet the call held in a/slow and trace two lines, what failed and then the
  // timeout. The last one meets an active target name and traces a single line, without a timeout.
  // The pattern a/sl does not match b/slow.
  const std::vector<Case> cases = {
      {"re-registration",
       [](DataProviderMgr& m) { return m.registerProviderFct("motion/axs/a/slow", constant(2.0), UNIT_NONE, true); },
       DPM_STILL_ACTIVE,
       {"Could not re-use provider function (motion/axs/a/slow)!", still}},
      {"unregistration", [](DataProviderMgr& m) { return m.unregisterProviderFct("motion/axs/a/slow"); },
       DPM_STILL_ACTIVE,
       {"Could not unregister provider function (motion/axs/a/slow)!", still}},
      {"pattern", [](DataProviderMgr& m) { return m.unregisterProviderFctRegEx("a/sl"); }, DPM_STILL_ACTIVE,
       {"Could not unregister provider function (motion/axs/a/slow)!", still}},
      {"rename", [](DataProviderMgr& m) { return m.renameMotionObject("a", "c"); }, DPM_STILL_ACTIVE,
       {"Could not unregister provider function (motion/axs/a/slow)!", still}},
      {"rename onto a name in use", [](DataProviderMgr& m) { return m.renameMotionObject("b", "a"); },
       DPM_NAME_TAKEN, {"Provider function exists (motion/axs/a/slow)!"}},
  };
  for (const Case& c : cases) {
    // Every case gets its own manager and gate, so an entry disabled by one case does not affect
    // the next.
    DataProviderMgr m;
    m.setUnregisterTimeout(2);
    Gate gate;
    ASSERT_EQ(m.registerProviderFct("motion/axs/a/slow",
                                    ProviderFctDouble([&gate](double& v) {
                                      std::unique_lock<std::mutex> lock(gate.m);
                                      gate.inside = true;
                                      gate.cv.notify_all();
                                      gate.cv.wait(lock, [&] { return gate.release; });
                                      v = 1.0;
                                      return DPM_OK;
                                    }),
                                    UNIT_NONE, true),
              DPM_OK);
    ASSERT_EQ(m.registerProviderFct("motion/axs/b/slow", constant(3.0), UNIT_NONE, true), DPM_OK);
    const void* h = nullptr;
    ASSERT_EQ(m.getReadHandle("motion/axs/a/slow", h), DPM_OK);
    std::thread reader([&] {
      double v = 0;
      m.read(h, v, nullptr);
    });
    gate.waitInside();
    // Drops what the set-up may have traced, so only lines from the operation under test are
    // compared.
    m_trace.clear();
    EXPECT_EQ(c.call(m), c.result) << c.what;
    gate.open();
    reader.join();
    const auto lines = m_trace.lines();
    // Stops the test on a different number of lines, because the loop below indexes both lists
    // with the same i.
    ASSERT_EQ(lines.size(), c.texts.size()) << c.what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.texts[i]) << c.what;
      EXPECT_EQ(lines[i].code, movtest::ERR) << c.what;
    }
  }
}

}  // namespace
