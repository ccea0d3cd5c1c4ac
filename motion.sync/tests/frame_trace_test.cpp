// The sync frame's start, stop and helper creation, and the sync trace
// before, with and after the trace service.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/log/testing/journal_sink_seam.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "platform/logsvc/log_services.h"
#include "impl/provider/provider_mgr.h"
#include "provider_mgr_access.h"
#include "journal_double.h"
#include "sync_fixture.h"

using motion::sync::DebugTrace;
using motion::sync::Frame;
using motion::sync::TraceType;
using common::log::trace::EnablingState;
using motion::sync::test::JournalDouble;

namespace {

// Drives the static trace front end with both outputs watched: m_journal for the buffered trace
// and m_record for the service. m_record has to be declared before m_service, which is built on
// it.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current trace and the enabling state are static and outlast a test, so each test sets
    // its own starting point.
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
  }
  void TearDown() override {
    // Detaches the service before it is destroyed with the fixture. Tests that never added it, or
    // removed it already, come through here too.
    DebugTrace::removeTraceBundle(&m_service);
    DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
  }
  // The result points into m_entries, which the next call replaces, so use it before calling find
  // again. Null means that no entry contains the text.
  const platform::logsvc::Entry* find(const std::string& text) {
    m_entries = m_record.entries();
    for (const auto& e : m_entries)
      if (e.text.find(text) != std::string::npos) return &e;
    return nullptr;
  }
  JournalDouble m_journal;
  platform::logsvc::Record m_record;
  platform::logsvc::TraceService m_service{m_record, EnablingState(true, true, true)};
  std::vector<platform::logsvc::Entry> m_entries;
};

TEST_F(TraceTest, BufferedBeforeAndAfterTheService) {
  // The path mixes both separators. The file name is what follows the last of either kind, so
  // "a/b\\c.cpp" is journaled as "c.cpp".
  DebugTrace::doTrace(TraceType::TRACE_WARNING, "a/b\\c.cpp", "fn", 3, "before %d", 1);
  EXPECT_EQ(m_journal.count("before 1"), 1u);
  EXPECT_EQ(m_journal.field("before 1", "CODE_FILE"), "c.cpp");
  DebugTrace::addTraceBundle(&m_service);
  // The unit list is compared only after the flush.
  m_service.flush();
  EXPECT_EQ(m_service.units(), std::vector<std::string>{"motion.sync"});
  struct Case {
    TraceType type;
    std::uint32_t code;
  };
  // The last case is a value outside the named kinds; it has to be reported with the same code as
  // an error instead of being lost.
  for (const Case& c : {Case{TraceType::TRACE_MESSAGE, 0x090A0FFCu}, Case{TraceType::TRACE_WARNING, 0x090E0FFCu},
                        Case{TraceType::TRACE_ERROR, 0x090F0FFCu}, Case{static_cast<TraceType>(7), 0x090F0FFCu}}) {
    // The number makes each text unique, so find cannot return the entry of an earlier round.
    const std::string text = "kind " + std::to_string(static_cast<unsigned>(c.type));
    DebugTrace::doTrace(c.type, "/x/y.cpp", "fn", 9, "%s", text.c_str());
    const auto* e = find(text);
    // Has to be fatal, because the next lines dereference the pointer.
    ASSERT_NE(e, nullptr) << text;
    EXPECT_EQ(e->mainCode, c.code);
    EXPECT_EQ(e->fileName, "y.cpp");
  }
  // From here on lines go to the journal again. The text traced below must show up there once and
  // not at all in the service's record.
  DebugTrace::removeTraceBundle(&m_service);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "after removal");
  EXPECT_EQ(find("after removal"), nullptr);
  EXPECT_EQ(m_journal.count("after removal"), 1u);
}

TEST_F(TraceTest, DisabledKindsAreDropped) {
  // The third flag belongs to errors: with it off the error is dropped, while the message traced
  // next still arrives. TearDown turns all kinds on again.
  DebugTrace::setTraceEnablingState(EnablingState(true, true, false));
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "error while off");
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, "f.cpp", "fn", 1, "message while on");
  EXPECT_EQ(m_journal.count("error while off"), 0u);
  EXPECT_EQ(m_journal.count("message while on"), 1u);
  EXPECT_FALSE(DebugTrace::isErrorEnabled());
}

// Answers every registration with `result`; one that succeeds hands back
// no sink.
class RefusingRegistration : public common::log::trace::IRegistrationRealTime3 {
 public:
  // The cast turns codes with the top bit set, such as the default 0xF0000004, into negative
  // numbers, which count as failure. A result of 0 counts as success.
  explicit RefusingRegistration(std::uint32_t result = 0xF0000004u) : m_result(static_cast<int32_t>(result)) {}
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                       common::log::trace::EnablingStateCallback) override {
    // Only a success touches the output pointer, and sets it to null; after a failure it keeps the
    // caller's value.
    if (m_result >= 0 && log != nullptr) *log = nullptr;
    return m_result;
  }
  // Answers exactly like registerUnit, so the outcome does not depend on which of the two the
  // front end calls.
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char*, EnablingState*,
                                common::log::trace::EnablingStateCallback) override {
    if (m_result >= 0 && log != nullptr) *log = nullptr;
    return m_result;
  }
  const int32_t m_result;
  int32_t unregisterUnit(common::log::trace::ILogRealTime3**) override { return 0; }
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
};

TEST_F(TraceTest, RefusedRegistrationKeepsTheBufferedTrace) {
  RefusingRegistration reg;
  // Removing a bundle that was never added must not log a removal.
  DebugTrace::removeTraceBundle(&reg);  // nothing to do
  EXPECT_EQ(m_journal.count("Removed trace from bundle."), 0u);
  DebugTrace::addTraceBundle(&reg);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  // The code is printed as unsigned hex although the interface returns a signed number.
  EXPECT_EQ(m_journal.count("Calling 'registerUnit' failed with error code 0xF0000004, so continue using buffered trace."), 1u);
}

// A service that says yes but hands back no sink would leave the unit
// without any: the buffered writer stays and later lines still arrive.
TEST_F(TraceTest, ARegistrationWithoutSinkKeepsTheBufferedTrace) {
  // Zero selects the success path, on which the sink comes back as null.
  RefusingRegistration reg(0);
  DebugTrace::addTraceBundle(&reg);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "after an empty registration");
  EXPECT_EQ(m_journal.count("after an empty registration"), 1u);
}

// The threads' lines are not counted, since where each one lands depends on timing. What is
// asserted is that the run gets through and ends on the buffered trace.
TEST_F(TraceTest, ServiceComesAndGoesWhileThreadsTrace) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // stop is captured by reference and so must outlive the threads, which the join below ensures.
    // t is copied, because the loop goes on changing it.
    threads.emplace_back([&stop, t] {
      while (!stop.load()) DebugTrace::doTrace(TraceType::TRACE_ERROR, "f.cpp", "fn", 1, "thread %d", t);
    });
  }
  for (int round = 0; round < 10; ++round) {
    DebugTrace::addTraceBundle(&m_service);
    // Leaves the threads a moment to trace through the service before it is taken away again.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    DebugTrace::removeTraceBundle(&m_service);
  }
  // Has to come before the joins, as the threads loop until they see it.
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
}

class FrameTest : public ::testing::Test {
 protected:
  // The frame is a singleton, so what a test started is stopped here and the shared kernel is put
  // back for the next one.
  void TearDown() override {
    Frame::getInstance().stop();
    // A test may have pointed this at sections that are local to it, so the pointer must not be
    // carried into the next test.
    sync_test::Kernel::get().ext.sectionMgr = nullptr;
    sync_test::Kernel::get().install();
  }
  JournalDouble m_journal;
};

TEST_F(FrameTest, InitSetsTheCommandIdentifiers) {
  Frame& f = Frame::getInstance();
  EXPECT_EQ(&f, &Frame::getInstance());
  // Before the first init every identifier is empty (no test calls init earlier).
  EXPECT_EQ(f.getCmdTypeId(3).kind, motion::core::ObjectType::Undefined);
  EXPECT_EQ(f.getCmdTypeId(3).name, "");
  // Fills the identifiers and also creates the provider manager, which takes the given path as its
  // root.
  f.init("/bundle/path");
  EXPECT_EQ(f.getCmdTypeId(0).name, "GearInPosEx");
  EXPECT_EQ(f.getCmdTypeId(9).name, "CamInEx");
  EXPECT_EQ(f.getCmdTypeId(5).kind, motion::core::ObjectType::Axis);
  EXPECT_EQ(motion::sync::provider::ProviderMgrAccess::rootPath(*f.getProviderMgr()), "/bundle/path");
}

TEST_F(FrameTest, StartWithoutExtensionInterfaceLeavesEverythingNull) {
  Frame& f = Frame::getInstance();
  f.setMotionExtIF(nullptr);
  // Clears what an earlier test may have started, so the nulls below are the result of this start.
  f.stop();
  // Runs both steps even though the first fails: the helpers and the sections each log their own
  // line.
  f.start();
  EXPECT_EQ(m_journal.count("creation of helper classes failed, because motion extension interface is not set"), 1u);
  EXPECT_EQ(m_journal.count("get of required sections failed, because motion extension interface is not set"), 1u);
  EXPECT_EQ(f.getUnitHelper(), nullptr);
  EXPECT_EQ(f.getSection(motion::sync::OBJ_DATA), nullptr);
  EXPECT_EQ(f.createLinearizeInstance(), nullptr);
  // Stop passes on whether a provider manager was there to stop; init
  // creates a fresh one, deinit destroys it.
  const std::string bundle = f.getProviderMgr() != nullptr
                                 ? motion::sync::provider::ProviderMgrAccess::rootPath(*f.getProviderMgr())
                                 : std::string();
  f.deinit();
  EXPECT_EQ(f.getProviderMgr(), nullptr);
  // False, because deinit has just destroyed the provider manager; after the next init the same
  // call returns true.
  EXPECT_FALSE(f.stop());
  f.init("/b");
  EXPECT_NE(f.getProviderMgr(), nullptr);
  EXPECT_TRUE(f.stop());
  f.deinit();
  EXPECT_EQ(f.getProviderMgr(), nullptr);
  // Gives later tests a provider manager with the root path found at the start, or an empty path
  // if there was none.
  f.init(bundle);
}

// Configuration builds replace the cam table manager while nodes and
// commands take copies of it: each copy is a whole, live manager.
TEST_F(FrameTest, TheCamTableManagerIsReplacedWhileOthersTakeIt) {
  Frame& f = Frame::getInstance();
  // Set before the writer starts, so that the very first take already finds a manager.
  f.setCamTableMgr(std::make_shared<motion::sync::CamTableMgr>());
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) f.setCamTableMgr(std::make_shared<motion::sync::CamTableMgr>());
    stop.store(true);
  });
  long taken = 0;
  // At least one take, also when the writer is done before the first.
  do {
    // The copy shares ownership: the manager stays alive while it is used here, even if the writer
    // replaces it in the frame meanwhile.
    const std::shared_ptr<motion::sync::ICamTableMgr> mgr = f.getCamTableMgr();
    EXPECT_NE(mgr, nullptr);
    // EXPECT_NE does not end the test, so the pointer needs its own guard before the call.
    if (mgr != nullptr) {
      EXPECT_TRUE(mgr->getCamTableNames().empty());
    }
    ++taken;
  } while (!stop.load());
  // The thread uses f and stop by reference and has to end before they go out of scope.
  writer.join();
  EXPECT_GT(taken, 0);
  // Leaves the singleton without a manager for the tests that follow.
  f.setCamTableMgr(nullptr);
}

TEST_F(FrameTest, MissingSectionEndsTheWalkAndMissingHelpersStayNull) {
  // PREEXEC_OPMODE is left out while PREEXEC, which is looked up after it, is there. PREEXEC still
  // comes back null below, because the walk ends at the first missing section.
  sync_test::OwnSections sections({"OBJ_DATA", "CMD_DATA", "PREEXEC", "EXEC_DYNAMICS"});
  // The section manager and the interface both have to be in place before start, which looks the
  // sections up.
  sync_test::Kernel::get().ext.sectionMgr = sections.mgr();
  Frame& f = Frame::getInstance();
  f.setMotionExtIF(&sync_test::Kernel::get().ext);
  f.start();
  EXPECT_NE(f.getSection(motion::sync::OBJ_DATA), nullptr);
  EXPECT_NE(f.getSection(motion::sync::CMD_DATA), nullptr);
  EXPECT_EQ(f.getSection(motion::sync::PREEXEC_OPMODE), nullptr);
  EXPECT_EQ(f.getSection(motion::sync::PREEXEC), nullptr);
  EXPECT_EQ(f.getSection(static_cast<motion::sync::SectionID>(5)), nullptr);
  // One line only: the sections after the missing one are not searched and so not reported.
  EXPECT_EQ(m_journal.count("section PREEXEC_OPMODE could not be found!"), 1u);
  // Unit and modulo tables are registered, the other two helpers are not.
  EXPECT_NE(f.getUnitHelper(), nullptr);
  EXPECT_NE(f.getModulo(), nullptr);
  EXPECT_EQ(f.getIpoFactory(), nullptr);
  EXPECT_EQ(m_journal.count("creation of helper motion::core::ipo::IpoFactoryT failed with error code 0xF0150004."), 1u);
  EXPECT_EQ(f.createDiagCollectorInstance(), nullptr);
  EXPECT_EQ(m_journal.count("creation of helper motion::core::DiagCollector failed with error code 0xF0150004."), 1u);
  // Stopping drops the sections that were found and the helpers that were created, not only the
  // failed ones.
  f.stop();
  EXPECT_EQ(f.getSection(motion::sync::OBJ_DATA), nullptr);
  EXPECT_EQ(f.getUnitHelper(), nullptr);
}

}  // namespace
