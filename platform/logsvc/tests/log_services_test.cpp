// The log services with a replaced journal sink: traces by level and unit,
// diagnoses from registered files, the pending order, the distributor's
// thread and the unregistrations that wait for running calls.

#include "platform/logsvc/log_services.h"
#include "platform/logsvc/trace_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/log/testing/journal_sink_seam.h"
#include "testing/build_path.h"

namespace {

namespace trace = common::log::trace;
namespace diag = common::log::diagnosis;
namespace dist = common::log::diagnosis::distributor;
using namespace platform::logsvc;

// Journal sink that keeps the formatted fields of each record in memory instead of passing them
// on. Both methods take the mutex because UnregisterUnitWaitsForRunningCalls logs from a second
// thread.
class Sink : public common::log::IJournalSink {
 public:
  int send(const common::log::JournalRecord& record) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    entries.push_back(common::log::formatJournalFields(record));
    return 0;
  }
  // Answers a copy made under the lock, so a test can index it while other threads still log.
  std::vector<std::array<std::string, common::log::JOURNAL_FIELD_COUNT>> all() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return entries;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::array<std::string, common::log::JOURNAL_FIELD_COUNT>> entries;
};

// Puts the sink above in place for one test and gives that test a folder of its own. The services
// are locals of the test bodies, so they are destroyed before the record and the sink they write
// to.
class LogServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink that was set before is kept for TearDown. Without putting it back, the journal
    // would go on pointing at a member of a destroyed fixture.
    previous = common::log::setJournalSink(&sink);
    // The process id and the test's name keep the folders of parallel runs and of different tests
    // apart.
    dir = std::filesystem::temp_directory_path() /
          ("logsvc_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    common::log::setJournalSink(previous);
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& content) {
    const auto path = dir / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a service opens it. An existing file of that name is overwritten, which the test of
    // bad diagnostics files uses to spoil good.json.
    std::ofstream(path) << content;
    return path.string();
  }
  Sink sink;
  common::log::IJournalSink* previous = nullptr;
  std::filesystem::path dir;
  Record record;
};

// ---- trace ----

TEST_F(LogServicesTest, TraceLevelsFollowTheUnitsState) {
  // No levels are given here. As the checks below show, a new unit then starts with messages off
  // and errors on.
  TraceService service(record);
  std::atomic<int> reports{0};
  // Starts as true, so the later false can only come from the callback.
  std::atomic<bool> messageOn{true};
  std::thread::id reporter;
  std::mutex m;
  trace::ILogRealTime3* log = nullptr;
  ASSERT_EQ(service.registerUnit(log, "motion.trace", [&](const trace::EnablingState& state) {
    std::lock_guard<std::mutex> lock(m);
    reporter = std::this_thread::get_id();
    messageOn = state.message.load();
    reports.fetch_add(1);
  }), 0);
  ASSERT_NE(log, nullptr);
  // The report is delivered on another thread, so the counters mean something only after this
  // flush.
  service.flush();
  EXPECT_EQ(reports.load(), 1);
  EXPECT_FALSE(messageOn.load());
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_NE(reporter, std::this_thread::get_id());
  }
  trace::LogParametersExtended p("axis", "origin", "file.cpp", "fn", 12, "value %d");
  // The upper half of the code selects the level: 0x000A is a message and is held back while
  // messages are off, 0x000F is an error and passes, and 0x0001 names no level and is an invalid
  // argument.
  EXPECT_EQ(log->logRealTime(0x000A0001u, p, 1), common::log::COMMON_RESULT_SWITCHED_OFF);
  EXPECT_EQ(log->logRealTime(0x000F0001u, p, 2), common::log::COMMON_RESULT_OK);
  EXPECT_EQ(log->logRealTime(0x00010001u, p, 3), common::log::COMMON_RESULT_INVALID_ARGUMENT);
  service.setEnabling("motion.trace", trace::EnablingState(true, true, true));
  service.flush();
  EXPECT_TRUE(messageOn.load());
  EXPECT_EQ(log->logRealTime(0x000A0001u, p, 4), common::log::COMMON_RESULT_OK);
  auto entries = record.entries();
  // Of the four calls only the second and the last leave an entry. A call that is switched off or
  // invalid reaches neither the record nor the journal.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "value 2");
  EXPECT_EQ(entries[0].unit, "motion.trace");
  EXPECT_EQ(entries[1].text, "value 4");
  auto journal = sink.all();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0][1], "R_ENTRY_TYPE=kelvane_trace");
  EXPECT_EQ(journal[0][2], "PRIORITY=3");  // error
  // Syslog priority 6 is informational, here for the message let through after the change of
  // levels.
  EXPECT_EQ(journal[1][2], "PRIORITY=6");
  // The same unit twice is refused.
  trace::ILogRealTime3* second = nullptr;
  EXPECT_LT(service.registerUnit(second, "motion.trace", nullptr), 0);
  EXPECT_EQ(service.unregisterUnit(log), 0);
  // Unregistering also sets the caller's pointer to null.
  EXPECT_EQ(log, nullptr);
}

TEST_F(LogServicesTest, ConfiguredEnablingStatesApplyToUnitsRegisteredLater) {
  TraceEnablings units;
  std::string error;
  ASSERT_TRUE(parseTraceConfig(R"({"units":{"motion.trace":{"message":true,"warning":false,"error":true},
                                            "ecat":{}}})",
                               units, error))
      << error;
  ASSERT_EQ(units.size(), 2u);
  EXPECT_FALSE(units.at("ecat").error.load());  // left out: off
  TraceService service(record);
  // No unit is registered yet, so the service has to remember these levels by name until
  // registerUnit asks for them.
  for (const auto& [unit, state] : units) service.setEnabling(unit, state);
  // Both flags start as the opposite of the configured levels, so each check passes only if the
  // callback has written the flag.
  std::atomic<bool> message{false};
  std::atomic<bool> warning{true};
  trace::ILogRealTime3* log = nullptr;
  ASSERT_EQ(service.registerUnit(log, "motion.trace", [&](const trace::EnablingState& state) {
    message = state.message.load();
    warning = state.warning.load();
  }), 0);
  service.flush();
  EXPECT_TRUE(message.load());
  EXPECT_FALSE(warning.load());
  EXPECT_EQ(service.unregisterUnit(log), 0);
}

// A unit asks for its own levels through the logger it was handed; the
// service takes them and reports them back like any other change. A logger
// it did not hand out, or none, is refused.
TEST_F(LogServicesTest, AUnitSetsItsOwnLevelsThroughItsLogger) {
  TraceService service(record, trace::EnablingState(false, false, true));
  std::atomic<int> reports{0};
  std::atomic<bool> message{false};
  trace::ILogRealTime3* log = nullptr;
  ASSERT_EQ(service.registerUnit(log, "plc.trace", [&](const trace::EnablingState& state) {
    message = state.message.load();
    reports.fetch_add(1);
  }), 0);
  service.flush();
  // Registering already causes a report. Counting from here makes the check below see exactly one
  // more for the one change.
  const int before = reports.load();
  EXPECT_EQ(service.setEnablingState(log, trace::EnablingState(true, false, true)), 0);
  service.flush();
  EXPECT_EQ(reports.load(), before + 1);
  EXPECT_TRUE(message.load());
  trace::LogParametersExtended p("plc", "origin", "file.cpp", "fn", 1, "message %d");
  EXPECT_EQ(log->logRealTime(0x000A0001u, p, 1), common::log::COMMON_RESULT_OK);
  // Refused: no logger, and one whose unit has gone.
  trace::ILogRealTime3* gone = nullptr;
  ASSERT_EQ(service.registerUnit(gone, "gone.trace", nullptr), 0);
  // unregisterUnit sets gone to null, so the old address is copied first. It is only handed back
  // to the service below, and no call is made through it.
  trace::ILogRealTime3* const goneLogger = gone;
  ASSERT_EQ(service.unregisterUnit(gone), 0);
  for (trace::ILogRealTime3* refused : {static_cast<trace::ILogRealTime3*>(nullptr), goneLogger})
    EXPECT_LT(service.setEnablingState(refused, trace::EnablingState(true, true, true)), 0);
  EXPECT_EQ(service.unregisterUnit(log), 0);
}

// A unit's callback may live in a library that is unloaded right after it
// unregisters, so the service must not keep the callback until it goes.
TEST_F(LogServicesTest, UnregisteringReleasesTheCallbackAtOnce) {
  TraceService service(record);
  auto token = std::make_shared<int>(1);
  trace::ILogRealTime3* log = nullptr;
  ASSERT_EQ(service.registerUnit(log, "motion.trace", [token](const trace::EnablingState&) {}), 0);
  // Waits for the first report, so that no delivery still under way can hold a copy of the
  // callback when the owners are counted.
  service.flush();
  // One owner is the local token, the other the capture inside the callback the service holds.
  // After unregistering only the local one may be left.
  EXPECT_EQ(token.use_count(), 2);
  ASSERT_EQ(service.unregisterUnit(log), 0);
  EXPECT_EQ(token.use_count(), 1);
}

TEST_F(LogServicesTest, BadTraceConfigurationsChangeNothing) {
  // Each text fails at a different point: broken JSON, a root that is no object, units that is no
  // object, levels that are no object, an unknown level, a level that is not boolean, and an empty
  // unit name.
  const char* bad[] = {
      "{",
      "[]",
      R"({"units":[]})",
      R"({"units":{"a":true}})",
      R"({"units":{"a":{"verbose":true}}})",
      R"({"units":{"a":{"error":"yes"}}})",
      R"({"units":{"":{}}})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    TraceEnablings units;
    // An entry set beforehand shows that a refused text leaves the caller's map alone.
    units.emplace("kept", trace::EnablingState(true, true, true));
    std::string error;
    EXPECT_FALSE(parseTraceConfig(text, units, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(units.count("kept"), 1u);
  }
  TraceEnablings units;
  std::string error;
  EXPECT_FALSE(readTraceConfig((dir / "missing.json").string(), units, error));
  EXPECT_TRUE(readTraceConfig(write("trace.json", R"({"units":{"x":{"warning":true}}})"), units, error)) << error;
  EXPECT_TRUE(units.at("x").warning.load());
}

TEST_F(LogServicesTest, TraceFormatIsBoundedAndNullSafe) {
  TraceService service(record, trace::EnablingState(true, true, true));
  trace::ILogRealTime3* log = nullptr;
  ASSERT_EQ(service.registerUnit(log, "u", nullptr), 0);
  // With each text null, the format included, the call still succeeds and the entry holds empty
  // strings.
  trace::LogParametersExtended nulls(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(log->logRealTime(0x000F0001u, nulls), common::log::COMMON_RESULT_OK);
  const std::string huge(5000, 'x');
  trace::LogParametersExtended big("e", "o", "f", "g", 1, "%s");
  EXPECT_EQ(log->logRealTime(0x000F0001u, big, huge.c_str()), common::log::COMMON_RESULT_OK);
  auto entries = record.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "");
  EXPECT_EQ(entries[0].entity, "");
  // Of the 5000 characters 1023 are kept, which together with the terminating zero makes 1024.
  EXPECT_EQ(entries[1].text.size(), 1023u);
  // Null texts inside the parameters are accepted, but a null pointer to the parameters is
  // refused. The cast gives the null the pointer type of the overload meant here.
  EXPECT_EQ(log->logRealTime(0x000F0001u, static_cast<const trace::LogParameters*>(nullptr)),
            common::log::COMMON_RESULT_INVALID_ARGUMENT);
}

// Unregistration returns when no call into the logger or the callback runs;
// nothing reaches the unit afterwards.
TEST_F(LogServicesTest, UnregisterUnitWaitsForRunningCalls) {
  TraceService service(record, trace::EnablingState(true, true, true));
  std::atomic<bool> inCallback{false};
  std::atomic<bool> unregistered{false};
  std::atomic<int> lateCallbacks{0};
  trace::ILogRealTime3* log = nullptr;
  ASSERT_EQ(service.registerUnit(log, "u", [&](const trace::EnablingState&) {
    inCallback = true;
    // Keeps the callback running long enough for unregisterUnit to be called in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Counts a callback that is still running, or has only started, after unregisterUnit returned.
    if (unregistered.load()) lateCallbacks.fetch_add(1);
    inCallback = false;
  }), 0);
  // The message level alternates between on and off, which gives the service more to report while
  // the first callback sleeps.
  for (int i = 0; i < 5; ++i) service.setEnabling("u", trace::EnablingState(i % 2 == 0, true, true));
  std::atomic<bool> stop{false};
  // unregisterUnit sets log to null, so the logging thread works with its own copy of the pointer.
  trace::ILogRealTime3* shared = log;
  std::thread logger([&] {
    trace::LogParametersExtended p("e", "o", "f", "g", 1, "x");
    while (!stop.load()) shared->logRealTime(0x000F0001u, p);
  });
  while (!inCallback.load()) std::this_thread::yield();
  ASSERT_EQ(service.unregisterUnit(log), 0);
  unregistered = true;
  EXPECT_FALSE(inCallback.load());
  // Taken after unregisterUnit has returned. The thread goes on logging for another 30 ms, and
  // none of those calls may add an entry, so the count must be the same after the join.
  const size_t count = record.entries().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  logger.join();
  EXPECT_EQ(record.entries().size(), count);
  EXPECT_EQ(lateCallbacks.load(), 0);
}

// ---- diagnosis ----

const char* const GOOD_FILE = R"({
  "language": "en-US", "product": "toy", "component": "toy",
  "mainDiagnostics": [
    {"number": "0x080F0001", "version": 1, "text": "Axis error",
     "detailedDiagnostics": [{"number": "0x00000002", "version": 1, "text": "Position limit exceeded"}]},
    {"number": "080E0003", "version": 1, "text": "Axis warning"}
  ]
})";

TEST_F(LogServicesTest, DiagnosesFromARegisteredFile) {
  comm::datalayer::FlatbufferJson converter;
  PendingService pending;
  // The pending service is optional. When it is given, a diagnosis that is set also shows up
  // there, which is checked further down.
  DiagnosisService service(record, converter, &pending);
  const std::string path = write("mov_kernel_diagnostics_en-US.json", GOOD_FILE);
  std::shared_ptr<diag::ILog4> log;
  // Success is 1 here, unlike the 0 of most calls in these tests; failures are negative.
  ASSERT_EQ(service.registerDefaultDiagnoses(path, log), 1);
  ASSERT_NE(log, nullptr);
  std::string text;
  EXPECT_EQ(service.getDetailedDiagnosisText(0x080F0001u, 2, text), 0);
  EXPECT_EQ(text, "Position limit exceeded");
  // Detail 3 is not in the file. The call fails and also clears the text that the lookup before it
  // had left in the string.
  EXPECT_LT(service.getDetailedDiagnosisText(0x080F0001u, 3, text), 0);
  EXPECT_EQ(text, "");

  diag::LogParametersExtended p;
  p.detailedDiagnosisCode = 2;
  p.entity = "motion/axes/x";
  p.format = "at %.1f mm";
  p.unitName = "motion";
  // Log type 2 is recorded as a set diagnosis. The entry's text comes from the format, so 12.5
  // through "%.1f" gives "at 12.5 mm", while the journal line also carries the main text from the
  // registered file.
  EXPECT_EQ(log->log(2, 0x080F0001u, p, 12.5), 0);
  auto entries = record.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, Entry::diagnosisSet);
  EXPECT_EQ(entries[0].text, "at 12.5 mm");
  auto journal = sink.all();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0][1], "R_ENTRY_TYPE=kelvane_diag");
  EXPECT_NE(journal[0][0].find("Axis error"), std::string::npos) << journal[0][0];
  ASSERT_EQ(pending.pending().size(), 1u);
  // Null texts are logged as empty.
  diag::LogParametersExtended nulls;
  EXPECT_EQ(log->logExtended(DiagnosisService::LOG_TYPE_RESET, 0x080F0001u, nulls), 0);
  EXPECT_EQ(record.entries().back().kind, Entry::diagnosisReset);
  // The path is the key of a registration, so unregistering the same path a second time is
  // refused.
  EXPECT_EQ(service.unregisterDefaultDiagnoses(path), 0);
  EXPECT_LT(service.unregisterDefaultDiagnoses(path), 0);
  EXPECT_LT(log->log(2, 0x080F0001u, p, 1.0), 0);  // the handle is dead after unregistration
}

// Every diagnostics file a bundle ships is one this service takes.
TEST_F(LogServicesTest, ShippedDiagnosticsFilesRegister) {
  comm::datalayer::FlatbufferJson converter;
  DiagnosisService service(record, converter);
  const std::filesystem::path root = testing_support::buildPath(LOGSVC_SOURCE_ROOT);
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    // rfind with position 0 matches only at the start, so this holds for any folder whose name
    // begins with "build". Disabling the recursion keeps the walk out of the folder; a mere
    // continue would still descend into it.
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name == ".git")) {
      it.disable_recursion_pending();
      continue;
    }
    // Takes JSON files whose name contains "_diagnostics_en-", such as
    // mov_kernel_diagnostics_en-US.json, unless a tests folder lies on their path.
    if (it->is_regular_file() && it->path().extension() == ".json" && name.find("_diagnostics_en-") != std::string::npos &&
        it->path().string().find("/tests/") == std::string::npos)
      files.push_back(it->path());
  }
  // Without a lower bound, a wrong root would give an empty list and the loop below would pass
  // without checking a file.
  ASSERT_GE(files.size(), 8u);
  for (const auto& file : files) {
    std::shared_ptr<diag::ILog4> log;
    EXPECT_EQ(service.registerDefaultDiagnoses(file.string(), log), 1) << file;
    EXPECT_NE(log, nullptr) << file;
  }
}

TEST_F(LogServicesTest, BadDiagnosticsFilesAreRefusedAndTextsKept) {
  comm::datalayer::FlatbufferJson converter;
  DiagnosisService service(record, converter);
  const std::string good = write("good.json", GOOD_FILE);
  std::shared_ptr<diag::ILog4> log;
  ASSERT_EQ(service.registerDefaultDiagnoses(good, log), 1);
  const std::string huge = (dir / "huge.json").string();
  {
    // The inner block closes the empty file before it is resized.
    std::ofstream out(huge);
  }
  // One byte above the limit, the smallest size that must be refused. Resizing sets the length
  // without writing that much content from the test.
  std::filesystem::resize_file(huge, DiagnosisService::MAX_FILE_SIZE + 1);
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (dir / "none.json").string()},
      {"folder", dir.string()},
      {"huge", huge},
      {"not JSON", write("bad1.json", "{ this is not json")},
      {"no main list", write("bad2.json", R"({"language": "en-US"})")},
      {"bad code", write("bad3.json", R"({"mainDiagnostics": [{"number": "0xZZ", "text": "t"}]})")},
      {"missing text", write("bad4.json", R"({"mainDiagnostics": [{"number": "0x1"}]})")},
  };
  for (auto& c : cases) {
    std::shared_ptr<diag::ILog4> other;
    EXPECT_LT(service.registerDefaultDiagnoses(c.path, other), 0) << c.what;
    // A refused file must not hand out a logger, so the handle stays null as well as the result
    // being negative.
    EXPECT_EQ(other, nullptr) << c.what;
  }
  // Registering the good path again with broken content keeps its texts.
  write("good.json", "garbage");
  std::shared_ptr<diag::ILog4> again;
  EXPECT_LT(service.registerDefaultDiagnoses(good, again), 0);
  std::string text;
  // The texts of the first registration are still found, so a file must be read and accepted in
  // full before it replaces what is stored for its path.
  EXPECT_EQ(service.getDetailedDiagnosisText(0x080F0001u, 2, text), 0);
  EXPECT_EQ(text, "Position limit exceeded");
}

// ---- pending ----

TEST_F(LogServicesTest, HighestPendingByClassThenBits12To15) {
  PendingService pending;
  // The functions are reached through a table and take its handle as first argument. A null handle
  // is refused, as is a null output.
  const PendingDiagnosticsItf* table = pending.table();
  // This local hides the fixture's member of the same name.
  diag::DiagnosticIdentification record;
  // Having nothing pending is no error: the call answers 0 and the main code 0 tells that there is
  // none.
  ASSERT_EQ(table->getHighestPending(table->handle, &record), 0);
  EXPECT_EQ(record.mainDiagnosisCode, 0u);
  // Bits 16 to 19 decide first, F before E before A, and bits 12 to 15 only break ties. So
  // 0x000F3001 beats 0x000F1001 because 3 is more than 1, while 0x000A9001 loses to both in spite
  // of its 9.
  for (uint32_t code : {0x000A9001u, 0x000E2001u, 0x000F1001u, 0x000F3001u, 0x000E7001u}) {
    diag::DiagnosticIdentification id;
    id.mainDiagnosisCode = code;
    pending.set(id);
  }
  ASSERT_EQ(table->getHighestPending(table->handle, &record), 0);
  EXPECT_EQ(record.mainDiagnosisCode, 0x000F3001u);
  diag::DiagnosticIdentification top;
  top.mainDiagnosisCode = 0x000F3001u;
  ASSERT_EQ(table->clearSpecificPending(table->handle, &top), 0);
  ASSERT_EQ(table->getHighestPending(table->handle, &record), 0);
  // 0x000F1001 is next although 0x000E7001 has the larger bits 12 to 15, since the class counts
  // first.
  EXPECT_EQ(record.mainDiagnosisCode, 0x000F1001u);
  std::list<diag::DiagnosticIdentification> list;
  ASSERT_EQ(table->listPending(table->handle, &list), 0);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_LT(table->getHighestPending(table->handle, nullptr), 0);
  EXPECT_LT(table->getHighestPending(nullptr, &record), 0);
  // The reserved slot holds a function that can be called and answers an error.
  EXPECT_LT(table->reserved4(table->handle), 0);
  ASSERT_EQ(table->clearAllPending(table->handle), 0);
  // Starts at a value other than 0, so the check shows that the call has written the count.
  uint32_t count = 9;
  ASSERT_EQ(table->countPending(table->handle, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(LogServicesTest, PendingDiagnosesOfAnEntityPatternAreReset) {
  PendingService pending;
  const PendingDiagnosticsItf* table = pending.table();
  // All four share one code, so only the entity can decide which of them are reset.
  for (const char* entity : {"motion/axs/ax1", "motion/axs/ax1/cfg", "motion/axs/ax10", "motion/kin/k1"}) {
    diag::DiagnosticIdentification id;
    id.mainDiagnosisCode = 0x090F2002u;
    // The entity is a fixed array inside the identification; snprintf cuts a longer name to fit
    // and always ends it with a zero.
    std::snprintf(id.entity, sizeof(id.entity), "%s", entity);
    pending.set(id);
  }
  // The star is not bound to a path segment: it takes ax1 itself, ax1/cfg and also ax10.
  ASSERT_EQ(table->resetPendingOfEntity(table->handle, "motion/axs/ax1*"), 0);
  std::vector<std::string> left;
  for (const auto& d : pending.pending()) left.emplace_back(d.entity);
  EXPECT_EQ(left, std::vector<std::string>{"motion/kin/k1"}) << "the pattern's star matches any rest, also none";
  // This is only the beginning of motion/kin/k1, so nothing is reset, yet a pattern without a
  // match still answers 0.
  ASSERT_EQ(table->resetPendingOfEntity(table->handle, "motion/kin/k"), 0);
  EXPECT_EQ(pending.pending().size(), 1u) << "without a star the whole entity must match";
  EXPECT_LT(table->resetPendingOfEntity(table->handle, nullptr), 0);
}

// ---- distributor ----

TEST_F(LogServicesTest, DistributorRunsCallbacksOnItsThreadByKind) {
  DistributorService distributor;
  std::mutex m;
  std::vector<std::string> seen;
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> otherThread{true};
  // Runs on the distributor's thread, hence the lock around the list. otherThread turns false as
  // soon as one callback runs on the test's own thread.
  auto note = [&](const std::string& s) {
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(s);
    if (std::this_thread::get_id() == caller) otherThread = false;
  };
  std::vector<dist::RegistrationInfo> list(3);
  // The first value is the event number that raise is called with. The third goes with the type of
  // the parameters the callback receives: 0 for the plain base, 2 for a common entity, 3 for a
  // list of entities.
  list[0] = {4, 1, 0, [&](const dist::CallbackParameters& p) { note("plain " + std::to_string(p.eventNumber)); }};
  list[1] = {11, 99, 2, [&](const dist::CallbackParameters& p) {
               // The downcast is valid only because this entry was registered with kind 2; the
               // kind and the type must be changed together.
               auto& e = static_cast<const dist::CallbackParametersCommonEntity&>(p);
               // Building a std::string from a null pointer is undefined, and one event below is
               // raised with a null entity.
               note("entity " + std::to_string(e.mainDiagnosisCode) + " " + (e.entity ? e.entity : "(null)"));
             }};
  list[2] = {12, 1, 3, [&](const dist::CallbackParameters& p) {
               auto& e = static_cast<const dist::CallbackParametersEntities&>(p);
               note("entities " + std::to_string(e.entries.size()) + " " + e.entries[1].entity);
             }};
  ASSERT_EQ(distributor.registerCallbacks(list), 0);
  distributor.raise(4);
  distributor.raise(11, 7, 0, "motion/axes/x");
  distributor.raise(11, 8, 0, nullptr);
  distributor.raise(12, 0, 0, nullptr, {"a", "b"});
  // Nobody is registered for 99, so this event adds nothing to the list.
  distributor.raise(99);
  // The callbacks run later on the other thread. The list is complete, and can be read without the
  // lock, only after this flush.
  distributor.flush();
  // The callbacks must run in the order in which the events were raised.
  EXPECT_EQ(seen, (std::vector<std::string>{"plain 4", "entity 7 motion/axes/x", "entity 8 (null)", "entities 2 b"}));
  EXPECT_TRUE(otherThread.load());
  std::vector<dist::RegistrationInfo> bad(1);
  // The callback is set, so it is the unknown kind that makes the registration fail.
  bad[0].parameterKind = 5;
  bad[0].callback = [](const dist::CallbackParameters&) {};
  EXPECT_LT(distributor.registerCallbacks(bad), 0);
  EXPECT_EQ(distributor.unregisterCallbacks(list), 0);
  EXPECT_LT(distributor.unregisterCallbacks(list), 0);
}

TEST_F(LogServicesTest, UnregisterCallbacksWaitsForTheRunningOne) {
  DistributorService distributor;
  std::atomic<bool> running{false};
  std::atomic<bool> unregistered{false};
  std::atomic<int> late{0};
  std::vector<dist::RegistrationInfo> list(1);
  list[0] = {5, 1, 0, [&](const dist::CallbackParameters&) {
               running = true;
               // Leaves time for unregisterCallbacks to be called while this callback still runs.
               std::this_thread::sleep_for(std::chrono::milliseconds(20));
               if (unregistered.load()) late.fetch_add(1);
               running = false;
             }};
  ASSERT_EQ(distributor.registerCallbacks(list), 0);
  // With five events raised, others can still be waiting when the list is unregistered during the
  // first one. Those must not start a callback any more.
  for (int i = 0; i < 5; ++i) distributor.raise(5);
  while (!running.load()) std::this_thread::yield();
  ASSERT_EQ(distributor.unregisterCallbacks(list), 0);
  unregistered = true;
  EXPECT_FALSE(running.load());
  // Lets the distributor work off whatever is still queued, so a late callback would have been
  // counted before the check.
  distributor.flush();
  EXPECT_EQ(late.load(), 0);
}

}  // namespace
