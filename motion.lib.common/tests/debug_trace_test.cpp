// The motion trace front end: buffered journal writer until the trace
// service takes the unit, the service's enabling callback, removal back to
// the buffered writer, and removal while other threads trace.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/testing/journal_sink_seam.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/debug_trace.h"
#include "platform/logsvc/log_services.h"
#include "motion/common/testing/cycle_trace_seam.h"

using motion::core::DebugTrace;
using motion::core::TraceType;
using common::log::trace::EnablingState;

namespace {

// Drives the static DebugTrace front end against a recording journal sink and a trace service, and
// checks where traces end up. The current logger, the enabling flags, the journal sink and the
// cycle queue outlive a single test, so the fixture resets the first two, the sink doubles put
// their predecessor back, and tests that stop the queue start it again. Traces reach the journal
// through the buffered writer until addTraceBundle swaps in the service's logger;
// removeTraceBundle swaps back. Inside a CycleScope a running queue defers the write, so those
// tests flush or wait before looking.
class JournalDouble : public common::log::IJournalSink {
 public:
  JournalDouble() { m_previous = common::log::setJournalSink(this); }
  // Puts back the sink found at construction, so doubles nest: StalledJournal can sit on top of
  // this one for a while and uncover it again when destroyed.
  ~JournalDouble() override { common::log::setJournalSink(m_previous); }
  // Traces arrive from the queue's thread and from worker threads as well as from the test, hence
  // the mutex around the entries. The fields are formatted before the lock is taken, which keeps
  // the locked part short.
  int send(const common::log::JournalRecord& record) override {
    const auto fields = common::log::formatJournalFields(record);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.emplace_back(fields.begin(), fields.end());
    return 0;
  }
  // Entries whose MESSAGE field holds the text.
  size_t count(const std::string& text) const {
    // The search looks at the first field of an entry, so it relies on formatJournalFields putting
    // MESSAGE first. It is a substring match: "tick " finds all of "tick 0" to "tick 99".
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& e : m_entries)
      if (e[0].find(text) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
  }
  // Place of the first entry holding the text, or -1.
  int position(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i][0].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  // Finds an entry by its message text, then a field by its "name=" prefix and returns what
  // follows the equals sign: R_UNIT with "R_UNIT=mov.kernel" gives "mov.kernel". An absent field
  // gives "<missing>", which keeps it distinct from a field that is present but empty, as
  // CODE_FILE is for the path "/x/".
  std::string field(const std::string& text, const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_entries)
      if (e[0].find(text) != std::string::npos)
        for (const auto& f : e)
          if (f.rfind(name + "=", 0) == 0) return f.substr(name.size() + 1);
    return "<missing>";
  }

 private:
  common::log::IJournalSink* m_previous = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::vector<std::string>> m_entries;
};

class DebugTraceTest : public ::testing::Test {
 protected:
  // The logger and flags are static, so whatever the previous test left, such as a null logger or
  // warnings switched off, is replaced before the test body runs.
  void SetUp() override {
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
  }
  void TearDown() override {
    // Must happen while m_service still exists, since the front end may still hold the logger it
    // handed out. After a test that already went back to the buffered writer this calls nothing on
    // the service.
    DebugTrace::removeTraceBundle(&m_service);
    DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
  }
  // Takes a fresh copy of the record into m_entries and returns a pointer into that copy. The
  // pointer is valid until the next find, which overwrites the vector; a caller that needs an
  // entry for longer has to copy it.
  const platform::logsvc::Entry* find(const std::string& text) {
    m_entries = m_record.entries();
    for (const auto& e : m_entries)
      if (e.text.find(text) != std::string::npos) return &e;
    return nullptr;
  }

  // Members are destroyed in reverse order, so the service goes before the record it was given,
  // and the journal double stays installed until both are gone.
  JournalDouble m_journal;
  platform::logsvc::Record m_record;
  // The flags are message, warning, error in that order, so this service starts with warnings off.
  // That differs from the all-on state of SetUp and makes it visible when the service's state has
  // taken effect.
  platform::logsvc::TraceService m_service{m_record, EnablingState(true, false, true)};
  std::vector<platform::logsvc::Entry> m_entries;
};

TEST_F(DebugTraceTest, BufferedJournalUntilTheServiceTakesTheUnit) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "/a/b/before.cpp", "fn", 12, "before %d", 1);
  EXPECT_EQ(m_journal.count("before 1"), 1u);
  EXPECT_EQ(m_journal.field("before 1", "R_UNIT"), "mov.kernel");
  EXPECT_EQ(m_journal.field("before 1", "CODE_FILE"), "before.cpp");

  // Goes through the dependency manager instead of calling addTraceBundle, so the test also covers
  // that registering a trace handler there reaches DebugTrace.
  motion::common::ExtDepMgr::getInstance().registerTraceHandler(&m_service);
  m_service.flush();
  EXPECT_NE(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_EQ(m_service.units(), std::vector<std::string>{"mov.kernel"});
  // Backslashes separate path components just as slashes do: "x\y\after.cpp" has to arrive as
  // "after.cpp".
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "x\\y\\after.cpp", "fn", 13, "after %s", "one");
  const auto* entry = find("after one");
  ASSERT_NE(entry, nullptr);
  // The code varies with the trace type: 0x090F0FFF for errors, 0x090E0FFF for warnings and
  // 0x090A0FFF for messages. The journal's R_DIAG_MAIN field shows the same values as hex text
  // without the prefix.
  EXPECT_EQ(entry->mainCode, 0x090F0FFFu);
  EXPECT_EQ(entry->origin, "Motion");
  EXPECT_EQ(entry->fileName, "after.cpp");
  EXPECT_EQ(entry->functionName, "fn");
  EXPECT_EQ(entry->line, 13);
  EXPECT_EQ(m_journal.count("after one"), 1u);  // the service's own journal line

  motion::common::ExtDepMgr::getInstance().removeTraceHandler(&m_service);
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_TRUE(m_service.units().empty());
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 14, "removed again");
  EXPECT_EQ(find("removed again"), nullptr);
  EXPECT_EQ(m_journal.count("removed again"), 1u);
  EXPECT_EQ(m_journal.count("Removed trace from bundle."), 1u);  // already through the buffered writer
  EXPECT_EQ(find("Removed trace from bundle."), nullptr);
}

TEST_F(DebugTraceTest, EnablingStateComesFromTheServicesThread) {
  DebugTrace::addTraceBundle(&m_service);
  // The service reports its enabling state from its own thread. Without the flush the flags could
  // still be the all-on state from SetUp when they are read below.
  m_service.flush();
  EXPECT_FALSE(DebugTrace::isWarningEnabled());
  EXPECT_TRUE(DebugTrace::isErrorEnabled());
  DebugTrace::doTrace(TraceType::TRACE_WARNING, "f.cpp", "fn", 1, "warning while off");
  EXPECT_EQ(find("warning while off"), nullptr);
  // Inverts all three flags of the unit, so a callback that mixed up two of them with different
  // values would show in the checks after the flush.
  m_service.setEnabling("mov.kernel", EnablingState(false, true, false));
  m_service.flush();
  EXPECT_TRUE(DebugTrace::isWarningEnabled());
  EXPECT_FALSE(DebugTrace::isErrorEnabled());
  DebugTrace::doTrace(TraceType::TRACE_WARNING, "f.cpp", "fn", 1, "warning while on");
  const auto* entry = find("warning while on");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mainCode, 0x090E0FFFu);
  // Other type values write nothing.
  DebugTrace::doTrace(static_cast<TraceType>(3), "f.cpp", "fn", 1, "no such kind");
  EXPECT_EQ(find("no such kind"), nullptr);
  // The state stays after removal.
  DebugTrace::removeTraceBundle(&m_service);
  EXPECT_TRUE(DebugTrace::isWarningEnabled());
  EXPECT_FALSE(DebugTrace::isErrorEnabled());
}

// Counts the calls of a registration.
class CountingRegistration : public common::log::trace::IRegistrationRealTime3 {
 public:
  // Both ways of registering are counted alike, so the test does not depend on which of them the
  // front end uses. The logger pointer is left untouched.
  int32_t registerUnit(common::log::trace::ILogRealTime3**, const char*,
                       common::log::trace::EnablingStateCallback) override {
    ++calls;
    return registerResult;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3**, const char*, EnablingState*,
                                common::log::trace::EnablingStateCallback) override {
    ++calls;
    return registerResult;
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3**) override {
    ++calls;
    return 0;
  }
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  int calls = 0;
  // Zero or more means accepted, a negative value means refused.
  int32_t registerResult = 0;
};

TEST_F(DebugTraceTest, RemovalWhileBufferedCallsNothingAndARefusalKeepsTheBufferedTrace) {
  CountingRegistration registration;
  // The current logger is the buffered writer here, so there is nothing to give back: no call to
  // the registration and no removal message.
  DebugTrace::removeTraceBundle(&registration);
  EXPECT_EQ(registration.calls, 0);
  EXPECT_EQ(m_journal.count("Removed trace from bundle."), 0u);
  // As a signed 32-bit value this is -268435452, hence a refusal. The message prints the same bits
  // unsigned, as 0xF0000004.
  registration.registerResult = static_cast<int32_t>(0xF0000004u);
  DebugTrace::addTraceBundle(&registration);
  // One call in total: a refused registration is neither tried again through the other overload
  // nor followed by an unregistration.
  EXPECT_EQ(registration.calls, 1);
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_EQ(m_journal.count(
                "Calling 'registerUnit' failed with error code 0xF0000004, so continue using buffered trace."),
            1u);
}

// Hands out a given logger (null too) and records what it is asked to
// unregister.
class HandingOutRegistration : public common::log::trace::IRegistrationRealTime3 {
 public:
  explicit HandingOutRegistration(common::log::trace::ILogRealTime3* handedOut) : m_handedOut(handedOut) {}
  // Reports success even when the logger is null, so the front end ends up with a null logger that
  // still counts as registered.
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                       common::log::trace::EnablingStateCallback) override {
    *log = m_handedOut;
    return 0;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char*, EnablingState*,
                                common::log::trace::EnablingStateCallback) override {
    *log = m_handedOut;
    return 0;
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override {
    // Stores the pointer's value at the time of the call, so the test sees which logger was given
    // back even if the caller's variable changes afterwards.
    unregistered.push_back(*log);
    return unregisterResult;
  }
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  std::vector<common::log::trace::ILogRealTime3*> unregistered;
  int32_t unregisterResult = 0;

 private:
  common::log::trace::ILogRealTime3* m_handedOut;
};

// Whatever logger the service handed out, null included, the removal goes
// back to the buffered writer, gives that logger back, traces a refusal as
// an error and then says it removed the trace.
TEST_F(DebugTraceTest, RemovalGivesBackTheHandedOutLoggerEvenANullOne) {
  platform::logsvc::Record otherRecord;
  platform::logsvc::TraceService other{otherRecord, EnablingState(true, true, true)};
  common::log::trace::ILogRealTime3* otherLog = nullptr;
  // A real logger from a separate service and unit. It is owned by that service, so it outlives
  // the registration doubles that hand it out in the loop.
  ASSERT_GE(other.registerUnit(&otherLog, "other.unit", nullptr), 0);
  ASSERT_NE(otherLog, nullptr);
  struct Case {
    const char* what;
    common::log::trace::ILogRealTime3* handedOut;
    int32_t result;
  };
  int n = 0;
  // Crosses null and real logger with accepted and refused removal. The result -4 appears in the
  // trace as its unsigned 32-bit form, 0xFFFFFFFC.
  for (const Case& c : {Case{"null logger", nullptr, 0}, Case{"null logger, refused", nullptr, -4},
                        Case{"service logger", otherLog, 0}, Case{"service logger, refused", otherLog, -4}}) {
    HandingOutRegistration registration(c.handedOut);
    registration.unregisterResult = c.result;
    DebugTrace::addTraceBundle(&registration);
    ASSERT_EQ(DebugTrace::getGTrace(), c.handedOut) << c.what;
    const std::string marker = "removal " + std::to_string(++n);
    // Writes a marker straight through the buffered writer and then puts the handed-out logger
    // back. The marker's place in the journal separates what registration wrote from what removal
    // writes; with a null logger in place the marker itself would be lost.
    DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "f.cpp", "fn", 1, "%s", marker.c_str());
    DebugTrace::setGTrace(c.handedOut);

    DebugTrace::removeTraceBundle(&registration);
    EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace()) << c.what;
    EXPECT_EQ(registration.unregistered, std::vector<common::log::trace::ILogRealTime3*>{c.handedOut}) << c.what;
    const int start = m_journal.position(marker);
    const int removed = m_journal.position("Removed trace from bundle.");
    ASSERT_GE(start, 0) << c.what;
    EXPECT_GT(removed, start) << c.what;
    // The order to prove is marker, refusal, removal message. The refusal can be found in the
    // journal because the buffered writer is already current when unregisterUnit is called.
    const int refused = m_journal.position("Calling 'unregisterUnit' failed with error code 0xFFFFFFFC.");
    if (c.result < 0) {
      EXPECT_GT(refused, start) << c.what;
      EXPECT_LT(refused, removed) << c.what;
      EXPECT_EQ(m_journal.field("Calling 'unregisterUnit' failed", "R_DIAG_MAIN"), "090F0FFF") << c.what;
    } else {
      EXPECT_EQ(refused, -1) << c.what;
    }
    EXPECT_EQ(m_journal.field("Removed trace from bundle.", "R_DIAG_MAIN"), "090A0FFF") << c.what;
    // position returns the first match. Without clearing, the second round would find the removal
    // message of the first one, which lies before the new marker, and fail.
    m_journal.clear();
  }
  (void)other.unregisterUnit(&otherLog);
}

// Without a registration there is no service to ask: the buffered writer
// stays, and a removal without one still falls back to it and says so.
TEST_F(DebugTraceTest, AMissingRegistrationLeavesTheBufferedTrace) {
  DebugTrace::addTraceBundle(nullptr);
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_EQ(m_journal.count("Registered trace from bundle"), 0u);
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "still buffered");
  EXPECT_EQ(m_journal.count("still buffered"), 1u);

  DebugTrace::addTraceBundle(&m_service);
  // No flush is needed here: the logger is swapped within addTraceBundle, while the enabling state
  // follows from the service's thread.
  ASSERT_NE(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  // Null can't be asked to unregister anything, yet the swap back to the buffered writer must
  // still happen, or later traces would keep going to the service.
  DebugTrace::removeTraceBundle(nullptr);
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_EQ(m_journal.count("Removed trace from bundle."), 1u);
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 2, "buffered again");
  EXPECT_EQ(find("buffered again"), nullptr);
  EXPECT_EQ(m_journal.count("buffered again"), 1u);
}

TEST_F(DebugTraceTest, FileNamesAreReducedToTheirLastComponent) {
  struct Case {
    const char* file;
    const char* reduced;
  };
  int n = 0;
  // The last separator of either kind decides: "a/b\c.txt" gives "c.txt". No separator leaves the
  // name whole, a trailing one leaves an empty name, and a null file is treated as empty instead
  // of being read.
  for (const Case& c : {Case{"a/b\\c.txt", "c.txt"}, Case{"d.txt", "d.txt"}, Case{"/x/", ""}, Case{"\\\\h\\s.c", "s.c"},
                        Case{nullptr, ""}}) {
    // A number per case makes the text unique, so the field lookup can't pick up the entry of an
    // earlier case.
    const std::string text = "reduced file " + std::to_string(++n);
    DebugTrace::doTrace(TraceType::TRACE_ERROR, c.file, "fn", 1, "%s", text.c_str());
    EXPECT_EQ(m_journal.field(text, "CODE_FILE"), c.reduced) << (c.file != nullptr ? c.file : "null");
  }
  // With no logger at all a trace is dropped without a crash. SetUp of the next test installs the
  // buffered writer again.
  DebugTrace::setGTrace(nullptr);
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "into nothing");
  EXPECT_EQ(m_journal.count("into nothing"), 0u);
}

TEST_F(DebugTraceTest, RemovalWhileOtherThreadsTrace) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The stop flag is shared by reference, but t is captured by value because the loop changes it
    // while the threads are already running.
    threads.emplace_back([&stop, t] {
      while (!stop.load()) DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "thread %d", t);
    });
  }
  for (int round = 0; round < 20; ++round) {
    DebugTrace::addTraceBundle(&m_service);
    // Gives the threads time to trace through the service's logger before it is taken away, so
    // that removal meets calls in progress and the record is not empty at the end.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    DebugTrace::removeTraceBundle(&m_service);
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_GT(m_record.entries().size(), 0u);
}

// The cycle's records wait in the queue until its thread (here: a flush)
// hands them to the logger current then, with what a direct call writes.
TEST_F(DebugTraceTest, CycleRecordsAreQueuedAndWrittenAsOutsideTheCycle) {
  // Starting succeeds as well when the queue is already running, so a test can call this without
  // knowing what ran before it.
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  motion::common::testing::flushCycleTrace();
  DebugTrace::addTraceBundle(&m_service);
  m_service.flush();
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "/d/direct.cpp", "fnA", 21, "direct %d %.3f %s", 7, 2.5, "x");
  {
    const DebugTrace::CycleScope cycle;
    EXPECT_TRUE(motion::common::testing::inCycle());
    {
      // Leaving an inner scope must not end the cycle: the thread stays in it until the outermost
      // scope closes, otherwise the traces below would be written directly.
      const DebugTrace::CycleScope nested;
    }
    EXPECT_TRUE(motion::common::testing::inCycle());
    DebugTrace::doTrace(TraceType::TRACE_ERROR, "/d/cycle.cpp", "fnB", 22, "cycle %d %.3f %s", 7, 2.5, "x");
    DebugTrace::doTrace(TraceType::TRACE_WARNING, "/d/cycle.cpp", "fnB", 23, "warning while off");
  }
  EXPECT_FALSE(motion::common::testing::inCycle());
  const auto* direct = find("direct 7 2.500 x");
  ASSERT_NE(direct, nullptr);
  // A copy, because the next find replaces the vector that direct points into.
  const platform::logsvc::Entry before = *direct;
  motion::common::testing::flushCycleTrace();
  const auto* queued = find("cycle 7 2.500 x");
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->mainCode, before.mainCode);
  EXPECT_EQ(queued->origin, before.origin);
  EXPECT_EQ(queued->fileName, "cycle.cpp");
  EXPECT_EQ(queued->functionName, "fnB");
  EXPECT_EQ(queued->line, 22);
  EXPECT_EQ(find("warning while off"), nullptr);  // off at the service: not even queued
  // Comes after the flush, so the cycle's record has already gone to the service. A record still
  // queued at this point would go to the buffered writer instead, since the logger is chosen on
  // delivery.
  DebugTrace::removeTraceBundle(&m_service);

  // Through the buffered writer the queued entry has the fields of a direct one.
  {
    const DebugTrace::CycleScope cycle;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "/d/cycle.cpp", "fnC", 24, "buffered %u", 5u);
  }
  EXPECT_EQ(m_journal.count("buffered 5"), 0u);
  motion::common::testing::flushCycleTrace();
  EXPECT_EQ(m_journal.count("buffered 5"), 1u);
  EXPECT_EQ(m_journal.field("buffered 5", "CODE_FILE"), "cycle.cpp");
  EXPECT_EQ(m_journal.field("buffered 5", "CODE_FUNC"), "fnC");
  EXPECT_EQ(m_journal.field("buffered 5", "CODE_LINE"), "24");
  EXPECT_EQ(m_journal.field("buffered 5", "R_DIAG_MAIN"), "090A0FFF");
  EXPECT_EQ(motion::common::testing::cycleTraceDropped(), 0u);

  // Stopped, the cycle writes itself again.
  motion::common::testing::stopCycleTrace();
  {
    const DebugTrace::CycleScope cycle;
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "f.cpp", "fn", 1, "after the stop");
  }
  // No flush before this check: with the queue stopped the trace is in the journal as soon as
  // doTrace returns, even inside a cycle.
  EXPECT_EQ(m_journal.count("after the stop"), 1u);
  // The queue is shared by the whole process, so it is left running for the tests that follow.
  ASSERT_TRUE(DebugTrace::startCycleTrace());
}

// A journal that cannot take an entry now, as a full pipe on standard
// error, a stalled journal or a full disk: each send waits until released.
class StalledJournal : public common::log::IJournalSink {
 public:
  StalledJournal() { m_previous = common::log::setJournalSink(this); }
  ~StalledJournal() override { common::log::setJournalSink(m_previous); }
  int send(const common::log::JournalRecord&) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Keeps the first sender and ignores later ones, so the test learns which thread was held up
    // first.
    if (!m_sender) m_sender = std::this_thread::get_id();
    m_changed.notify_all();
    // Waiting gives up the mutex, so waitForSender and release can get in while a sender is stuck.
    // Once released, the flag stays set and further sends pass straight through.
    m_changed.wait(lock, [&] { return m_released; });
    return 0;
  }
  // The first thread that got stuck in it.
  std::optional<std::thread::id> waitForSender() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Bounded, so a trace that never arrives gives an empty result and a failed check instead of a
    // hanging test.
    m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_sender.has_value(); });
    return m_sender;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    // Senders and the waiting test share one condition variable, so all are woken and each checks
    // its own predicate.
    m_changed.notify_all();
  }

 private:
  common::log::IJournalSink* m_previous = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<std::thread::id> m_sender;
  bool m_released = false;
};

// A cycle's trace with a journal that cannot take it: through the queue the
// cycle's call returns at once and only the queue's thread waits; written
// by the cycle itself (the queue stopped) the cycle waits as long as the
// journal does, which would stop the set-points of every moving axis.
TEST_F(DebugTraceTest, AStalledJournalHoldsTheQueuesThreadNotTheCycle) {
  const struct {
    const char* what;
    bool queued;
  } cases[] = {{"queued", true}, {"written by the cycle", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.queued) {
      ASSERT_TRUE(DebugTrace::startCycleTrace());
    } else {
      motion::common::testing::stopCycleTrace();
    }
    // Empties the queue before the stalled sink goes in. A leftover record would otherwise be the
    // first to get stuck and pass for one of this cycle's.
    motion::common::testing::flushCycleTrace();
    StalledJournal journal;
    std::atomic<bool> returned{false};
    std::promise<std::thread::id> cycleThread;
    std::promise<void> done;
    std::thread cycle([&] {
      const DebugTrace::CycleScope scope;
      // Published before the first trace, because in the unqueued case the thread gets stuck in
      // that trace and could not report its id afterwards.
      cycleThread.set_value(std::this_thread::get_id());
      DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "cycle %d", 1);
      DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 2, "cycle %d", 2);
      returned = true;
      done.set_value();
    });
    const std::thread::id cycleId = cycleThread.get_future().get();
    std::future<void> cycleDone = done.get_future();
    // Waited for in the queued case alone: when the cycle writes itself, done is not set until the
    // journal is released further down.
    if (c.queued) {
      EXPECT_EQ(cycleDone.wait_for(std::chrono::seconds(30)), std::future_status::ready)
          << "the cycle waited for the journal";
    }
    const std::optional<std::thread::id> sender = journal.waitForSender();
    ASSERT_TRUE(sender.has_value()) << "nothing reached the journal";
    if (c.queued) {
      EXPECT_NE(*sender, cycleId);
      EXPECT_TRUE(returned.load());
    } else {
      EXPECT_EQ(*sender, cycleId);
      // Not a matter of timing: the thread is known to be inside send, and it can't get past the
      // first doTrace before release is called.
      EXPECT_FALSE(returned.load()) << "the cycle's call returned while the journal held it";
    }
    // Has to come before the join, which would otherwise wait forever for a cycle thread held in
    // send.
    journal.release();
    cycle.join();
    // Runs while the released StalledJournal is still installed, so both queued records leave
    // through it and none turns up later in the fixture's journal.
    motion::common::testing::flushCycleTrace();
  }
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  EXPECT_EQ(motion::common::testing::cycleTraceDropped(), 0u);
}

// The queue's own thread delivers without a flush.
TEST_F(DebugTraceTest, TheQueuesThreadWritesTheCycleRecords) {
  ASSERT_TRUE(DebugTrace::startCycleTrace());
  {
    const DebugTrace::CycleScope cycle;
    for (int i = 0; i < 100; ++i) DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "tick %d", i);
  }
  // Polls for the last record, up to 5000 waits of 1 ms, so about five seconds at least before
  // giving up. The count afterwards must be exactly 100, which rules out both lost and repeated
  // records.
  for (int wait = 0; wait < 5000 && m_journal.count("tick 99") == 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(m_journal.count("tick "), 100u);
}

// The process ends while the cycle's queue still holds a record and the
// sink behind the buffered writer was first used by the queue's thread (so
// built after the queue): the record is written at exit all the same.
TEST(DebugTraceAtExit, RecordsStillQueuedWhenTheProcessEndsAreWritten) {
  // The expected text is matched against the child's standard error, where the records appear when
  // no journal can be reached.
  if (common::log::journalReachable()) GTEST_SKIP() << "a journal listens here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts with fresh statics
  // The child uses std::exit because that runs the destructors of static objects, where the last
  // record has to be written. Exit code 3 marks a queue that did not start, apart from a missing
  // record. The pattern wants both lines in order, the first being "first 1 (f.cpp:1 fn)".
  EXPECT_EXIT(
      {
        common::log::setJournalSink(nullptr);
        DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
        DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
        if (!DebugTrace::startCycleTrace()) std::exit(3);
        {
          const DebugTrace::CycleScope cycle;
          DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "f.cpp", "fn", 1, "first %d", 1);
        }
        // The queue's thread writes the first one and so builds the sink.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
          const DebugTrace::CycleScope cycle;
          DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "f.cpp", "fn", 2, "left in the queue %d", 2);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "first 1 \\(f\\.cpp:1 fn\\)\n.*left in the queue 2 \\(f\\.cpp:2 fn\\)\n");
}

// The flag test of the trace macros is a helper beside the class: the class
// itself offers the three flag readers and nothing that combines them.
template <typename T>
concept CombinedFlagReader = requires { T::isEnabled(TraceType::TRACE_ERROR); };
// Checked at compile time. Because the call depends on the template parameter, a missing member
// makes the concept false instead of breaking the build; adding such a member to the class would
// stop it from compiling.
static_assert(!CombinedFlagReader<DebugTrace>);

TEST_F(DebugTraceTest, TheMacrosFlagTestFollowsEachFlagAndRefusesOtherKinds) {
  struct Case {
    EnablingState state;
    bool message, warning, error;
  };
  // One flag at a time, then none, so a reader wired to the wrong flag fails in at least one row:
  // with only the warning flag set, message and error must both read false.
  for (const Case& c : {Case{EnablingState(true, false, false), true, false, false},
                        Case{EnablingState(false, true, false), false, true, false},
                        Case{EnablingState(false, false, true), false, false, true},
                        Case{EnablingState(false, false, false), false, false, false}}) {
    DebugTrace::setTraceEnablingState(c.state);
    EXPECT_EQ(motion::core::traceEnabled(TraceType::TRACE_MESSAGE), c.message);
    EXPECT_EQ(motion::core::traceEnabled(TraceType::TRACE_WARNING), c.warning);
    EXPECT_EQ(motion::core::traceEnabled(TraceType::TRACE_ERROR), c.error);
  }
  DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
  // All flags are on here, so the refusal comes from the unknown kind and not from a flag.
  EXPECT_FALSE(motion::core::traceEnabled(static_cast<TraceType>(3)));
  // A disabled kind evaluates no argument of the macro.
  DebugTrace::setTraceEnablingState(EnablingState(true, false, true));
  int evaluated = 0;
  MOV_TRACE_WARN("%d", ++evaluated);
  EXPECT_EQ(evaluated, 0);
  // The count goes from 0 to exactly 1, so an enabled macro evaluates its argument once and not a
  // second time for the flag test.
  MOV_TRACE_ERR("%d", ++evaluated);
  EXPECT_EQ(evaluated, 1);
}

}  // namespace
