// The component's trace and diagnosis objects: records before and after a
// trace service, levels switched by the service, and the diagnosis file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/log/testing/journal_sink_seam.h"
#include "platform/logsvc/log_services.h"
#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {
// Whether the trace is attached and which log the diagnosis holds.
struct RtTraceTestAccess {
  static bool attached(const RtTrace& trace) { return trace.attached(); }
};
struct DiagnosisTestAccess {
  static std::shared_ptr<common::log::diagnosis::ILog4> log(const Diagnosis& d) { return d.log(); }
};
}  // namespace plc::cmp::datalayer

namespace plc::cmp::datalayer::test {
namespace {

using common::log::trace::EnablingState;
using platform::logsvc::Record;
using platform::logsvc::TraceService;

// Takes the place of the process's journal sink for its own lifetime and puts the previous one
// back, so nested objects must end in reverse order of creation.
class Journal : public common::log::IJournalSink {
 public:
  // m_previous is declared last, so the mutex and the list are already constructed when the sink
  // becomes reachable by other threads.
  Journal() : m_previous(common::log::setJournalSink(this)) {}
  ~Journal() override { common::log::setJournalSink(m_previous); }
  int send(const common::log::JournalRecord& record) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(common::log::formatJournalFields(record)[0]);
    return 0;
  }
  bool contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& m : m_messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_messages;
  common::log::IJournalSink* m_previous;
};

// Counts records whose text contains the given part and, as a side check, expects each match to
// name the component's entity and origin.
size_t count(const Record& record, const std::string& text) {
  size_t n = 0;
  for (const auto& e : record.entries())
    if (e.text.find(text) != std::string::npos) {
      ++n;
      EXPECT_EQ(e.entity, "plc.nodes");
      EXPECT_EQ(e.origin, "Tessarine");
    }
  return n;
}

TEST(NodesTrace, DetachedEveryLevelGoesToTheJournal) {
  Journal journal;
  // Needs a trace that nothing is attached to, which is why the other trace tests here detach
  // before they end.
  PLC_NODES_TRACE_MESSAGE("early message %d", 1);
  PLC_NODES_TRACE_ERROR("early error");
  EXPECT_TRUE(journal.contains("early message 1"));
  EXPECT_TRUE(journal.contains("early error"));
}

TEST(NodesTrace, AttachedOnlyEnabledLevelsAreWrittenAndTheServiceSwitchesThem) {
  Journal journal;
  Record record;
  // The flags stand for message, warning and error in this order, so at first only errors pass.
  TraceService service(record, EnablingState(false, false, true));
  g_rtTrace.attachTrace(&service);
  ASSERT_TRUE(RtTraceTestAccess::attached(g_rtTrace));
  PLC_NODES_TRACE_MESSAGE("quiet message");
  PLC_NODES_TRACE_ERROR("loud error");
  // The service may write records with a delay; without the flush a count of 0 would prove
  // nothing.
  service.flush();
  EXPECT_EQ(count(record, "quiet message"), 0u);
  EXPECT_EQ(count(record, "loud error"), 1u);
  for (const auto& e : record.entries())
    if (e.text == "loud error") {
      EXPECT_EQ(e.mainCode, TRACE_MAIN_ERROR);
    }
  service.setEnabling(RtTrace::UNIT_NAME, EnablingState(true, false, true));
  // Waits until the new levels have reached the trace, otherwise the next message could still be
  // dropped.
  service.flush();
  PLC_NODES_TRACE_MESSAGE("now heard");
  service.flush();
  EXPECT_EQ(count(record, "now heard"), 1u);
  g_rtTrace.detachTrace(&service);
  EXPECT_FALSE(RtTraceTestAccess::attached(g_rtTrace));
  // With the service gone, messages go back to the journal, whatever levels the service had set.
  PLC_NODES_TRACE_MESSAGE("after detach");
  EXPECT_TRUE(journal.contains("after detach"));
  // Detaching a detached object does nothing.
  g_rtTrace.detachTrace(&service);
  EXPECT_FALSE(RtTraceTestAccess::attached(g_rtTrace));
}

// A service that takes no request to change a unit's levels.
class RefusingTraceService : public TraceService {
 public:
  using TraceService::TraceService;
  int32_t setEnablingState(common::log::trace::ILogRealTime3* log, const EnablingState& state) override {
    // Bypasses TraceService's own handling and answers with the interface's default, which the
    // test below expects to be a refusal.
    return IRegistrationRealTime3::setEnablingState(log, state);
  }
};

// While attached, the level operations ask the service, whose writer then
// writes the level too; the flag follows the service's report. A refused
// request changes nothing.
TEST(NodesTrace, LevelOperationsWhileAttachedAreAskedOfTheService) {
  struct Case {
    const char* name;
    void (RtTrace::*operation)();
    TraceLevel level;
    bool on;
  };
  // The order matters: starting from error alone, each operation flips a level that is in the
  // opposite state, so a call without effect is noticed. After the sixth, the levels are back at
  // message off, warning off, error on.
  const Case cases[] = {
      {"enable message", &RtTrace::enableTraceStateMessage, TraceLevel::message, true},
      {"enable warning", &RtTrace::enableTraceStateWarning, TraceLevel::warning, true},
      {"disable error", &RtTrace::disableTraceStateError, TraceLevel::error, false},
      {"enable error", &RtTrace::enableTraceStateError, TraceLevel::error, true},
      {"disable warning", &RtTrace::disableTraceStateWarning, TraceLevel::warning, false},
      {"disable message", &RtTrace::disableTraceStateMessage, TraceLevel::message, false},
  };
  Record record;
  TraceService taking(record, EnablingState(false, false, true));
  RefusingTraceService refusing(record, EnablingState(false, false, true));
  for (TraceService* service : {&taking, static_cast<TraceService*>(&refusing)}) {
    const bool takes = service == &taking;
    g_rtTrace.attachTrace(service);
    ASSERT_TRUE(RtTraceTestAccess::attached(g_rtTrace));
    for (const Case& c : cases) {
      (g_rtTrace.*c.operation)();
      // The level changes when the service reports back, so the report has to be through before
      // the flag is read.
      service->flush();
      // Refused, every level keeps the service's first state.
      const bool on = takes ? c.on : c.level == TraceLevel::error;
      EXPECT_EQ(g_rtTrace.isEnabled(c.level), on) << c.name << (takes ? "" : ", refused");
      // Both services write into the same record, so the prefix keeps the second round from
      // counting the first round's texts.
      const std::string text = std::string(takes ? "after " : "refused ") + c.name;
      if (c.level == TraceLevel::message) PLC_NODES_TRACE_MESSAGE("%s", text.c_str());
      if (c.level == TraceLevel::warning) PLC_NODES_TRACE_WARNING("%s", text.c_str());
      if (c.level == TraceLevel::error) PLC_NODES_TRACE_ERROR("%s", text.c_str());
      EXPECT_EQ(count(record, text), on ? 1u : 0u) << text;
    }
    g_rtTrace.detachTrace(service);
  }
}

// A service's writer that holds the record it is given until released.
class HoldingWriter : public common::log::trace::ILogRealTime3 {
 public:
  common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
    return 0;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters* parameters,
                                                     va_list) override {
    const auto* record = static_cast<const common::log::trace::LogParametersExtended*>(parameters);
    // Other records return at once, so that only the record of the test can block. The comparison
    // is with the format string, before arguments are filled in.
    if (record->format == nullptr || std::string(record->format) != "held record") return 0;
    std::unique_lock<std::mutex> lock(mutex);
    writing = true;
    wake.notify_all();
    // The wait gives up the mutex, which lets the test see writing and set released; the predicate
    // covers a wake-up without a release.
    wake.wait(lock, [this] { return released; });
    // Reset under the mutex before the return, so unregisterUnit sees true exactly while the
    // record is unfinished.
    writing = false;
    return 0;
  }
  std::mutex mutex;
  std::condition_variable wake;
  bool writing = false;
  bool released = false;
};

class HoldingService : public common::log::trace::IRegistrationRealTime3 {
 public:
  explicit HoldingService(HoldingWriter& writer) : m_writer(writer) {}
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                       common::log::trace::EnablingStateCallback) override {
    *log = &m_writer;
    return 0;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* name, EnablingState*,
                                common::log::trace::EnablingStateCallback callback) override {
    return registerUnit(log, name, std::move(callback));
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override {
    // The wait in logRealTimeVaList does not hold this mutex, so a detach that comes too early
    // gets in here, sees writing as true and fails the test instead of blocking.
    std::lock_guard<std::mutex> lock(m_writer.mutex);
    writingAtUnregister = m_writer.writing;
    unregistered = true;
    *log = nullptr;
    return 0;
  }
  bool writingAtUnregister = false;
  bool unregistered = false;

 private:
  HoldingWriter& m_writer;
};

// The service takes its writer back when it is unregistered: a record that
// a thread is still writing through it must end first, or that thread
// would write through a writer that is gone.
TEST(NodesTrace, DetachWaitsForARecordStillWrittenThroughTheServicesWriter) {
  HoldingWriter writer;
  HoldingService service(writer);
  g_rtTrace.attachTrace(&service);
  ASSERT_TRUE(RtTraceTestAccess::attached(g_rtTrace));
  std::thread tracing([] { PLC_NODES_TRACE_ERROR("held record"); });
  {
    std::unique_lock<std::mutex> lock(writer.mutex);
    // The detach starts only when the record is inside the writer; sooner, it might find nothing
    // to wait for.
    writer.wake.wait(lock, [&] { return writer.writing; });
  }
  std::thread detaching([&] { g_rtTrace.detachTrace(&service); });
  // Messages are off while attached: once they pass, the detach has begun.
  while (!g_rtTrace.isEnabled(TraceLevel::message)) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(writer.mutex);
    // Releasing before the detach has begun could let the record end first, and the wait would go
    // untested.
    writer.released = true;
    writer.wake.notify_all();
  }
  tracing.join();
  detaching.join();
  EXPECT_TRUE(service.unregistered);
  EXPECT_FALSE(service.writingAtUnregister);
  EXPECT_FALSE(RtTraceTestAccess::attached(g_rtTrace));
}

class FakeDiagnosis : public common::log::diagnosis::IRegistration4 {
 public:
  // Leaves the log pointer untouched, so even a result of 0 hands out no log.
  int32_t registerDefaultDiagnoses(const std::string& path, std::shared_ptr<common::log::diagnosis::ILog4>&) override {
    registered = path;
    return result;
  }
  int32_t unregisterDefaultDiagnoses(const std::string& path) override {
    unregistered = path;
    return 0;
  }
  int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return 0; }
  std::string registered;
  std::string unregistered;
  int32_t result = 0;
};

TEST(NodesDiagnosis, TheFileBelowTheBundlesResourcesIsRegisteredAndReleased) {
  Journal journal;
  FakeDiagnosis service;
  g_diagnosis.setBundleRootPath("");
  g_diagnosis.attachDiagnosis(&service);
  EXPECT_EQ(service.registered, "/resources/plc_nodes_diagnostics_en-US.json");
  g_diagnosis.setBundleRootPath("/snap/plc");
  service.result = -1;
  // Attached again without a detach in between: the new root is used for the path, and the refused
  // registration leaves no log behind.
  g_diagnosis.attachDiagnosis(&service);
  EXPECT_EQ(service.registered, "/snap/plc/resources/plc_nodes_diagnostics_en-US.json");
  EXPECT_EQ(DiagnosisTestAccess::log(g_diagnosis), nullptr);
  EXPECT_TRUE(journal.contains("Registration of diagnostics via JSON file failed"));
  EXPECT_EQ(g_diagnosis.logDiagnosis(0x0A0F0001u, 1, "f.cpp", "fn", 1, "%s", "lost"), DIAGNOSIS_NOT_AVAILABLE);
  g_diagnosis.detachDiagnosis(&service);
  EXPECT_EQ(service.unregistered, "/snap/plc/resources/plc_nodes_diagnostics_en-US.json");
  g_diagnosis.attachDiagnosis(nullptr);
}

// Hands out a fresh log at every registration; every log counts into one sum.
class LogHandingDiagnosis : public FakeDiagnosis {
 public:
  class Log : public common::log::diagnosis::ILog4 {
   public:
    // Refers to the service's counter, so a log must not outlive the service that made it.
    explicit Log(std::atomic<int>& sent) : m_sent(sent) {}
    int32_t logParameters(const common::log::diagnosis::LogType&, uint32_t,
                          const common::log::diagnosis::LogParametersExtended*, ...) override {
      return sendOne();
    }
    int32_t logVaList(const common::log::diagnosis::LogType&, uint32_t,
                      const common::log::diagnosis::LogParametersExtended&, va_list) override {
      return sendOne();
    }

   private:
    int32_t sendOne() {
      m_sent.fetch_add(1);
      // A fixed mark by which the test tells a diagnosis that reached a log from
      // DIAGNOSIS_NOT_AVAILABLE.
      return 7;
    }
    std::atomic<int>& m_sent;
  };
  int32_t registerDefaultDiagnoses(const std::string& path,
                                   std::shared_ptr<common::log::diagnosis::ILog4>& log) override {
    FakeDiagnosis::registerDefaultDiagnoses(path, log);
    log = std::make_shared<Log>(sent);
    return 0;
  }
  std::atomic<int> sent{0};
};

// The persistence logs while the bundle's callbacks attach and detach the
// service: each diagnosis reaches a log that stays alive for the call, or
// none at all.
TEST(NodesDiagnosis, DiagnosesSentWhileTheServiceComesAndGoesReachALiveLog) {
  Journal journal;
  LogHandingDiagnosis service;
  std::atomic<bool> done{false};
  std::thread bundle([&] {
    // Repeats often enough that attach and detach are likely to overlap with calls on the test's
    // thread.
    for (int i = 0; i < 2000; ++i) {
      g_diagnosis.attachDiagnosis(&service);
      g_diagnosis.detachDiagnosis(&service);
    }
    // Ends attached, so the diagnosis sent after the join must be answered with 7.
    g_diagnosis.attachDiagnosis(&service);
    done = true;
  });
  int answered = 0;
  int other = 0;
  // Each answer is sorted into 7, not available or something else; one of the last kind fails the
  // test below.
  while (!done) {
    const int32_t r = g_diagnosis.logDiagnosis(0x0A0F0001u, 1, "f.cpp", "fn", 1, "%s", "text");
    if (r == 7)
      ++answered;
    else if (r != DIAGNOSIS_NOT_AVAILABLE)
      ++other;
  }
  bundle.join();
  EXPECT_EQ(g_diagnosis.logDiagnosis(0x0A0F0001u, 1, "f.cpp", "fn", 1, "%s", "last"), 7);
  EXPECT_EQ(other, 0);
  // The extra one is the diagnosis sent after the join: 350 answered in the loop means 351 sent. A
  // lost or doubled diagnosis breaks the equation.
  EXPECT_EQ(service.sent.load(), answered + 1);
  g_diagnosis.detachDiagnosis(&service);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
