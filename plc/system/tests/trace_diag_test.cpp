// The PLC system trace and diagnosis objects against the log-service
// stand-ins: buffered records before attach, levels after it, detaching
// while other threads trace, the diagnosis file and the pending table.

#include <atomic>
#include <filesystem>
#include <thread>

#include "comm/datalayer/flatbufferjson.h"
#include "platform/logsvc/log_services.h"
#include "plc/system/diagnosis.h"
#include "plc/system/rt_trace.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::system::test {
namespace {

using common::log::trace::EnablingState;
using platform::logsvc::Record;
using platform::logsvc::TraceService;

// Counts entries, not occurrences: an entry that holds the text twice adds one.
size_t countIn(const Record& record, const std::string& text) {
  size_t n = 0;
  for (const auto& entry : record.entries())
    if (entry.text.find(text) != std::string::npos) ++n;
  return n;
}

TEST(RtTrace, RecordsBeforeAttachReachTheJournalWhateverTheFlags) {
  JournalCapture journal;
  // Switching the error flag off first shows that flags do not filter while no service is
  // attached: the error below must still reach the journal.
  g_rtTrace.disableTraceStateError();
  PLC_TRACE_MESSAGE("early message %d", 1);
  PLC_TRACE_WARNING("early warning");
  PLC_TRACE_ERROR("early error");
  EXPECT_TRUE(journal.contains("early message 1"));
  EXPECT_TRUE(journal.contains("early warning"));
  EXPECT_TRUE(journal.contains("early error"));
  // g_rtTrace is shared by the tests in this file, so the flag is put back.
  g_rtTrace.enableTraceStateError();
}

TEST(RtTrace, AfterAttachOnlyEnabledLevelsAreWrittenThroughTheService) {
  JournalCapture journal;
  Record record;
  // The three flags stand for message, warning and error in that order, so this service starts
  // with errors alone enabled.
  TraceService service(record, EnablingState(false, false, true));
  g_rtTrace.attachTrace(&service);
  // The attach registers exactly one unit, under the trace's own name; setEnabling below addresses
  // it by that name.
  ASSERT_EQ(service.units(), std::vector<std::string>{RtTrace::UNIT_NAME});
  PLC_TRACE_MESSAGE("message after attach");
  PLC_TRACE_WARNING("warning after attach");
  PLC_TRACE_ERROR("error after attach");
  EXPECT_EQ(countIn(record, "message after attach"), 0u);
  EXPECT_EQ(countIn(record, "warning after attach"), 0u);
  EXPECT_EQ(countIn(record, "error after attach"), 1u);

  // The service turns warnings on through its callback.
  service.setEnabling(RtTrace::UNIT_NAME, EnablingState(false, true, true));
  // The new state comes back through a callback, so each change is flushed before the test looks
  // at its effect.
  service.flush();
  PLC_TRACE_WARNING("warning enabled");
  EXPECT_EQ(countIn(record, "warning enabled"), 1u);
  // Asked of the service, a level reaches its writer and comes back
  // through the callback.
  EXPECT_FALSE(g_rtTrace.isEnabled(TraceLevel::message));
  // While attached this is a request to the service, not a direct write to the flag. The sequence
  // is request, service, callback, flag, and only then does isEnabled answer true.
  g_rtTrace.enableTraceStateMessage();
  service.flush();
  EXPECT_TRUE(g_rtTrace.isEnabled(TraceLevel::message));
  PLC_TRACE_MESSAGE("message enabled");
  EXPECT_EQ(countIn(record, "message enabled"), 1u);
  g_rtTrace.disableTraceStateMessage();
  service.flush();
  EXPECT_FALSE(g_rtTrace.isEnabled(TraceLevel::message));
  PLC_TRACE_MESSAGE("message disabled");
  EXPECT_EQ(countIn(record, "message disabled"), 0u);

  // Attach twice: the first writer is unregistered before the second.
  g_rtTrace.attachTrace(&service);
  EXPECT_EQ(service.units().size(), 1u);

  g_rtTrace.detachTrace(&service);
  EXPECT_TRUE(service.units().empty());
  // The message level was switched off just above, yet this record must appear: once detached,
  // records go to the journal without a look at the flags.
  PLC_TRACE_MESSAGE("after detach");
  EXPECT_TRUE(journal.contains("after detach"));
}

// A service that takes no level request keeps the flags it reported; a
// detached trace sets its own flags at once.
TEST(RtTrace, ARefusedLevelRequestChangesNothingAndDetachedFlagsChangeAtOnce) {
  JournalCapture journal;
  struct Refusing : TraceService {
    using TraceService::TraceService;
    // Calls the interface's own implementation and so bypasses the one in TraceService. The
    // request therefore never reaches the unit's state, and no callback reports a change.
    int32_t setEnablingState(common::log::trace::ILogRealTime3* log, const EnablingState& state) override {
      return IRegistrationRealTime3::setEnablingState(log, state);
    }
  };
  Record record;
  Refusing service(record, EnablingState(false, true, true));
  g_rtTrace.attachTrace(&service);
  ASSERT_EQ(service.units().size(), 1u);
  // Both requests ask for the opposite of what the service reported at attach, message off and
  // warning on. If the trace changed its flags itself instead of waiting for the callback, both
  // expectations below would fail.
  g_rtTrace.enableTraceStateMessage();
  g_rtTrace.disableTraceStateWarning();
  service.flush();
  EXPECT_FALSE(g_rtTrace.isEnabled(TraceLevel::message));
  EXPECT_TRUE(g_rtTrace.isEnabled(TraceLevel::warning));
  g_rtTrace.detachTrace(&service);
  // Detached, the flags change at once; a service that leaves the enabling
  // state as it was shows them after its attach.
  struct Keeping : TraceService {
    using TraceService::TraceService;
    // Drops the state pointer and the callback before passing the call on, so the service can
    // neither fill in the trace's flags nor change them later. What isEnabled shows after the
    // attach is then what the trace held before.
    int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* unit, EnablingState*,
                                  common::log::trace::EnablingStateCallback) override {
      return TraceService::registerUnitWithState(log, unit, nullptr, nullptr);
    }
  };
  Keeping keeping(record, EnablingState(true, true, true));
  // These values differ from the all-enabled state given to the service: message on and warning
  // off must survive the attach. The error flag is still on from the earlier service.
  g_rtTrace.enableTraceStateMessage();
  g_rtTrace.disableTraceStateWarning();
  g_rtTrace.attachTrace(&keeping);
  ASSERT_EQ(keeping.units().size(), 1u);
  EXPECT_TRUE(g_rtTrace.isEnabled(TraceLevel::message));
  EXPECT_FALSE(g_rtTrace.isEnabled(TraceLevel::warning));
  EXPECT_TRUE(g_rtTrace.isEnabled(TraceLevel::error));
  g_rtTrace.detachTrace(&keeping);
  // The second round turns the message flag the other way. The service is still constructed with
  // messages enabled, so a false result can come only from the flag set while detached.
  g_rtTrace.disableTraceStateMessage();
  g_rtTrace.attachTrace(&keeping);
  EXPECT_FALSE(g_rtTrace.isEnabled(TraceLevel::message));
  g_rtTrace.detachTrace(&keeping);
  g_rtTrace.enableTraceStateWarning();
}

TEST(RtTrace, DetachWithoutAttachDoesNothingAndAFailedAttachKeepsTheJournal) {
  JournalCapture journal;
  Record record;
  TraceService service(record);
  // Checked through the journal: a detach with nothing attached must not even log a
  // deregistration.
  g_rtTrace.detachTrace(&service);
  EXPECT_TRUE(journal.messages().empty());
  // A unit of that name exists already: the service refuses.
  common::log::trace::ILogRealTime3* other = nullptr;
  // Takes the unit name first, so that the trace's own registration collides with it. The result
  // is asserted because without this unit the attach below would succeed and the test would prove
  // nothing.
  ASSERT_GE(service.registerUnit(&other, RtTrace::UNIT_NAME, nullptr), 0);
  g_rtTrace.attachTrace(&service);
  EXPECT_TRUE(journal.contains("Register rt trace unit 'plc.sysint.rt' failed"));
  // The journal still takes every level.
  g_rtTrace.disableTraceStateWarning();
  PLC_TRACE_WARNING("still to the journal");
  EXPECT_TRUE(journal.contains("still to the journal"));
  g_rtTrace.enableTraceStateWarning();
  // A null service has to be accepted; no expectation follows, the call only has to return.
  g_rtTrace.attachTrace(nullptr);
  service.unregisterUnit(&other);
}

// A service that reports success but hands out no writer: taken at its word,
// every later record would go nowhere. The journal stays the writer.
TEST(RtTrace, ASuccessWithoutAWriterKeepsTheJournal) {
  struct NoWriter : common::log::trace::IRegistrationRealTime3 {
    int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                         common::log::trace::EnablingStateCallback) override {
      *log = nullptr;
      return 0;
    }
    int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char*, EnablingState*,
                                  common::log::trace::EnablingStateCallback) override {
      *log = nullptr;
      return 0;
    }
    int32_t unregisterUnit(common::log::trace::ILogRealTime3**) override {
      ++unregistered;
      return 0;
    }
    int unregistered = 0;
  } service;
  JournalCapture journal;
  g_rtTrace.attachTrace(&service);
  // The code in the text is the 0 that the service returned. The attach must therefore judge by
  // the missing writer as well as by the status, since 0 alone counts as success.
  EXPECT_TRUE(journal.contains("Register rt trace unit 'plc.sysint.rt' failed ('0x00000000')"));
  PLC_TRACE_MESSAGE("a message after the attach");
  EXPECT_TRUE(journal.contains("a message after the attach"));
  g_rtTrace.detachTrace(&service);
  // No writer was taken over, so the detach has nothing to give back and must not call
  // unregisterUnit.
  EXPECT_EQ(service.unregistered, 0);
}

// Four threads trace without pause while the service is attached and detached 50 times. Where a
// single record lands depends on timing, so the test checks only that it ends without a crash or
// hang and that no unit is left registered.
TEST(RtTrace, AttachAndDetachWhileRuntimeTasksTrace) {
  JournalCapture journal;
  Record record(1000);
  TraceService service(record, EnablingState(true, true, true));
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  // The index is captured by value because the loop changes it while the threads run; the stop
  // flag is shared by reference.
  for (int i = 0; i < 4; ++i)
    writers.emplace_back([&stop, i] {
      while (!stop.load()) PLC_TRACE_MESSAGE("task %d traces", i);
    });
  for (int round = 0; round < 50; ++round) {
    g_rtTrace.attachTrace(&service);
    g_rtTrace.detachTrace(&service);
  }
  stop = true;
  // The threads use the stop flag and may trace through the service, so they must end before these
  // locals go out of scope.
  for (auto& writer : writers) writer.join();
  EXPECT_TRUE(service.units().empty());
}

TEST(Diagnosis, FilePathRegistrationAndPendingTableWithAndWithoutServices) {
  JournalCapture journal;
  // A fresh object without any service: each call up to the first attach must return
  // DIAGNOSIS_NOT_AVAILABLE instead of using a null pointer.
  Diagnosis diagnosis;
  EXPECT_EQ(diagnosis.registerDiagnosis("/x.json"), DIAGNOSIS_NOT_AVAILABLE);
  EXPECT_TRUE(journal.contains("nullptr m_IRegistration4 diagnosis."));
  std::string text;
  EXPECT_EQ(diagnosis.getDetailedDiagnosisText(1, 2, text), DIAGNOSIS_NOT_AVAILABLE);
  EXPECT_EQ(diagnosis.resetAllPending(), DIAGNOSIS_NOT_AVAILABLE);
  EXPECT_TRUE(journal.contains("nullptr cItfResetAllPending diagnosis."));
  EXPECT_EQ(diagnosis.clearAllPending(), DIAGNOSIS_NOT_AVAILABLE);
  EXPECT_TRUE(journal.contains("nullptr cItfClearAllPending diagnosis."));
  std::list<common::log::diagnosis::DiagnosticIdentification> list;
  EXPECT_EQ(diagnosis.getPendingList(list), DIAGNOSIS_NOT_AVAILABLE);
  EXPECT_TRUE(journal.contains("nullptr getPendingList diagnosis."));

  // The file the service is asked to register: the root path as it
  // stands, "/resources/" and the file name.
  struct Asked : common::log::diagnosis::IRegistration4 {
    int32_t registerDefaultDiagnoses(const std::string& path, std::shared_ptr<common::log::diagnosis::ILog4>&) override {
      registered = path;
      // Refuses after noting the path, so one attach shows both the path that was built and how a
      // refusal is handled.
      return -1;
    }
    int32_t unregisterDefaultDiagnoses(const std::string& path) override {
      unregistered = path;
      return 0;
    }
    int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return -1; }
    std::string registered;
    std::string unregistered;
  } asked;
  // The trailing slash is deliberate input: the root is not normalised, so "/opt/bundle/" followed
  // by "/resources/" gives the double slash expected below.
  diagnosis.setBundleRootPath("/opt/bundle/");
  diagnosis.attachDiagnosis(&asked);
  EXPECT_EQ(asked.registered, "/opt/bundle//resources/plc_sysint_diagnostics_en-US.json");
  EXPECT_EQ(diagnosis.log(), nullptr);
  diagnosis.detachDiagnosis(&asked);
  // The detach unregisters the same path although its registration was refused.
  EXPECT_EQ(asked.unregistered, asked.registered);

  TempDir dir;
  const std::string root = dir.path() + "/root";
  std::filesystem::create_directories(root + "/resources");
  std::filesystem::copy_file(std::string(testing_support::buildPath(PLC_SYSINT_RESOURCES)) + "/plc_sysint_diagnostics_en-US.json",
                             root + "/resources/plc_sysint_diagnostics_en-US.json");
  diagnosis.setBundleRootPath(root);
  Record record;
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::PendingService pending;
  platform::logsvc::DiagnosisService service(record, converter, &pending);
  diagnosis.attachDiagnosis(&service);
  EXPECT_TRUE(journal.contains("Registration of diagnostics via JSON file succeeded"));
  ASSERT_NE(diagnosis.log(), nullptr);
  // The first argument is the detailed code and the second the main code, the same pair that is
  // set by name in the identification below.
  EXPECT_GE(diagnosis.getDetailedDiagnosisText(0x0C280130u, 0x0A0F0030u, text), 0);
  EXPECT_FALSE(text.empty());
  // A further file: the log the registration hands back replaces the one
  // held, also the empty one of a refusal.
  EXPECT_LT(diagnosis.registerDiagnosis(root + "/resources/missing.json"), 0);
  EXPECT_EQ(diagnosis.log(), nullptr);
  // The attach already registered this file. Registering it again succeeds and restores the log
  // that the refusal emptied.
  EXPECT_GE(diagnosis.registerDiagnosis(root + "/resources/plc_sysint_diagnostics_en-US.json"), 0);
  EXPECT_NE(diagnosis.log(), nullptr);

  // The pending table is handed over separately from the registration service. After it is
  // withdrawn below, clearAllPending is unavailable again although the service is still attached.
  diagnosis.setPendingDiagnostics(pending.table());
  common::log::diagnosis::DiagnosticIdentification id;
  id.mainDiagnosisCode = 0x0A0F0030u;
  id.detailedDiagnosisCode = 0x0C280130u;
  pending.set(id);
  EXPECT_GE(diagnosis.getPendingList(list), 0);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_GE(diagnosis.clearSpecificError(id), 0);
  // Asks the service itself instead of the diagnosis object, to show that the clear reached the
  // table behind it.
  EXPECT_TRUE(pending.pending().empty());
  diagnosis.setPendingDiagnostics(nullptr);
  EXPECT_EQ(diagnosis.clearAllPending(), DIAGNOSIS_NOT_AVAILABLE);

  diagnosis.detachDiagnosis(&service);
  EXPECT_EQ(diagnosis.log(), nullptr);
  EXPECT_TRUE(journal.contains("Deregistration of diagnostics via JSON file succeeded"));
  EXPECT_EQ(diagnosis.registerDiagnosis("/x.json"), DIAGNOSIS_NOT_AVAILABLE);

  // A file the service cannot read: refused, no log.
  diagnosis.setBundleRootPath(dir.path() + "/missing");
  diagnosis.attachDiagnosis(&service);
  EXPECT_EQ(diagnosis.log(), nullptr);
  EXPECT_TRUE(journal.contains("Registration of diagnostics via JSON file failed"));
}

// IEC tasks send diagnoses and register their own files while the bundle
// attaches and detaches the registration service: every call sees a whole
// service and log, or none.
TEST(Diagnosis, AttachAndDetachWhileTasksSendAndRegister) {
  JournalCapture journal;
  TempDir dir;
  const std::string root = dir.path() + "/root";
  std::filesystem::create_directories(root + "/resources");
  const std::string file = root + "/resources/plc_sysint_diagnostics_en-US.json";
  std::filesystem::copy_file(std::string(testing_support::buildPath(PLC_SYSINT_RESOURCES)) + "/plc_sysint_diagnostics_en-US.json",
                             file);
  Diagnosis diagnosis;
  diagnosis.setBundleRootPath(root);
  Record record(1000);
  comm::datalayer::FlatbufferJson converter;
  platform::logsvc::PendingService pending;
  platform::logsvc::DiagnosisService service(record, converter, &pending);
  std::atomic<bool> stop{false};
  std::vector<std::thread> tasks;
  // The index is copied and the rest is shared by reference, so the threads must be joined before
  // those locals are destroyed.
  for (int i = 0; i < 3; ++i)
    tasks.emplace_back([&, i] {
      std::string text;
      while (!stop.load()) {
        // The copied shared pointer keeps the log alive for the whole send, even if a detach drops
        // the diagnosis object's own reference in between.
        if (std::shared_ptr<common::log::diagnosis::ILog4> log = diagnosis.log()) {
          common::log::diagnosis::LogParametersExtended parameters;
          parameters.entity = "plc";
          parameters.format = "%s";
          log->logParameters(2, 0x0A0F0030u, &parameters, "task");
        }
        // Only the first task registers, so registrations from a task compete with those of the
        // attach while the other two just read. Results are ignored, as a call that falls into a
        // detached phase may fail.
        if (i == 0) diagnosis.registerDiagnosis(file);
        diagnosis.getDetailedDiagnosisText(0x0C280130u, 0x0A0F0030u, text);
      }
    });
  for (int round = 0; round < 100; ++round) {
    diagnosis.attachDiagnosis(&service);
    diagnosis.detachDiagnosis(&service);
  }
  // One last attach while the tasks still run gives a known end state. A late registration by the
  // first task names the same readable file, so the log must still be there after the join.
  diagnosis.attachDiagnosis(&service);
  stop = true;
  for (auto& task : tasks) task.join();
  EXPECT_NE(diagnosis.log(), nullptr);
  diagnosis.detachDiagnosis(&service);
  EXPECT_EQ(diagnosis.log(), nullptr);
}

// There is no expectation: the test passes by ending. A withdrawal that returned while the caller
// was still inside the old table could crash, and a lock cycle between both sides would hang.
TEST(Diagnosis, WithdrawingThePendingTableWaitsForCallsThroughIt) {
  Diagnosis diagnosis;
  platform::logsvc::PendingService pending;
  diagnosis.setPendingDiagnostics(pending.table());
  std::atomic<bool> stop{false};
  std::thread caller([&] {
    while (!stop.load()) diagnosis.resetAllPending();
  });
  // Each round withdraws the table and sets it again, so the caller meets both states and the
  // moments of change between them.
  for (int i = 0; i < 200; ++i) {
    diagnosis.setPendingDiagnostics(nullptr);
    diagnosis.setPendingDiagnostics(pending.table());
  }
  stop = true;
  caller.join();
  // pending is declared after diagnosis and so is destroyed first; the withdrawal keeps diagnosis
  // from holding a table that is gone.
  diagnosis.setPendingDiagnostics(nullptr);
}

}  // namespace
}  // namespace plc::system::test
