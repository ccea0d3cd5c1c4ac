// Where the library's traces go: the buffered trace of "plc.mov" (journal
// entries) until the trace service takes the unit over, the service's
// logger while it holds it, and the buffered trace again once it is gone.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/testing/journal_sink_seam.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_parameters.h"
#include "common/log/diagnosis/i_log4.h"
#include "common/log/diagnosis/i_registration4.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/dia.h"
#include "trace_sink.h"
#include "common/log/trace/log_buffered3.h"

namespace plc::cmp::motion::test {
namespace {

namespace tr = ::common::log::trace;

// Lines written, from any thread.
class Lines {
 public:
  void add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  bool has(const std::string& part) const {
    std::lock_guard lock(m_mutex);
    for (const auto& l : m_lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class JournalLines : public ::common::log::IJournalSink, public Lines {
 public:
  JournalLines() { m_previous = ::common::log::setJournalSink(this); }
  ~JournalLines() override { ::common::log::setJournalSink(m_previous); }
  int send(const ::common::log::JournalRecord& record) override {
    // Unit and description of the entry.
    add(std::string(record.texts[7]) + ": " + record.texts[11]);
    return 0;
  }

 private:
  ::common::log::IJournalSink* m_previous = nullptr;
};

class ServiceLogger : public tr::ILogRealTime3, public Lines {
 public:
  tr::CommonResult logRealTime(uint32_t code, const tr::LogParameters* parameters, ...) override {
    va_list args;
    va_start(args, parameters);
    const tr::CommonResult r = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return r;
  }
  tr::CommonResult logRealTimeVaList(uint32_t, const tr::LogParameters* parameters, va_list args) override {
    char text[512];
    const char* format = static_cast<const tr::LogParametersExtended*>(parameters)->format;
    std::vsnprintf(text, sizeof text, format, args);
    add(text);
    std::lock_guard lock(m_formatsMutex);
    m_formats.emplace_back(format);
    return 0;
  }
  bool hasFormat(const std::string& format) const {
    std::lock_guard lock(m_formatsMutex);
    for (const auto& f : m_formats)
      if (f == format) return true;
    return false;
  }

 private:
  mutable std::mutex m_formatsMutex;
  std::vector<std::string> m_formats;
};

class Registration : public tr::IRegistrationRealTime3 {
 public:
  using tr::IRegistrationRealTime3::registerUnit;
  using tr::IRegistrationRealTime3::unregisterUnit;
  int32_t registerUnit(tr::ILogRealTime3** log, const char*, tr::EnablingStateCallback callback) override {
    if (answer < 0) return answer;
    *log = &logger;
    callback(tr::EnablingState(true, true, true));
    return answer;
  }
  int32_t registerUnitWithState(tr::ILogRealTime3** log, const char* unit, tr::EnablingState*,
                                tr::EnablingStateCallback callback) override {
    return registerUnit(log, unit, std::move(callback));
  }
  int32_t unregisterUnit(tr::ILogRealTime3**) override { return 0; }
  int32_t answer = 0;
  ServiceLogger logger;
};

class MotionTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other fixtures of this program attach their own service; start as at load.
    detachTraceSink();
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = true;
  }
  void TearDown() override {
    detachTraceSink();
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = false;
  }
};

TEST_F(MotionTraceTest, TracesGoToTheBufferedTraceWithoutTheServiceAndAfterIt) {
  JournalLines journal;
  PLC_MOV_ERR("trace_test", "before %d", 1);
  EXPECT_TRUE(journal.has("plc.mov: before 1"));

  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  Registration service;
  DebugTrace::addTraceBundle(&service);
  EXPECT_EQ(DebugTrace::getGTrace(), &service.logger);
  PLC_MOV_ERR("trace_test", "while %d", 2);
  EXPECT_TRUE(service.logger.has("while 2"));
  // The record carries the caller's format, not a text made beforehand.
  EXPECT_TRUE(service.logger.hasFormat("while %d"));
  EXPECT_FALSE(journal.has("while 2"));

  DebugTrace::removeTraceBundle(&service);
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
  EXPECT_TRUE(journal.has("plc.mov: Removed trace from bundle."));
  PLC_MOV_ERR("trace_test", "after %d", 3);
  EXPECT_TRUE(journal.has("plc.mov: after 3"));
  EXPECT_FALSE(service.logger.has("after 3"));
}

TEST_F(MotionTraceTest, ARefusedRegistrationKeepsTheBufferedTraceAndSaysSo) {
  JournalLines journal;
  Registration service;
  service.answer = -5;
  DebugTrace::addTraceBundle(&service);
  EXPECT_TRUE(journal.has(
      "plc.mov: Calling 'registerUnit' failed with error code 0xFFFFFFFB, so continue using buffered trace."));
  PLC_MOV_WARN("trace_test", "still %d", 4);
  EXPECT_TRUE(journal.has("plc.mov: still 4"));
}

// A trace service may call back into the library while it registers the
// unit: no lock of the library is held around the registration.
TEST_F(MotionTraceTest, AServiceMayCallBackIntoTheTraceWhileItRegisters) {
  class Reentering : public Registration {
   public:
    int32_t registerUnit(tr::ILogRealTime3** log, const char* unit, tr::EnablingStateCallback callback) override {
      DebugTrace::removeTraceBundle(this);
      reentered = true;
      return Registration::registerUnit(log, unit, std::move(callback));
    }
    bool reentered = false;
  };
  Reentering service;
  DebugTrace::addTraceBundle(&service);
  EXPECT_TRUE(service.reentered);
  EXPECT_EQ(DebugTrace::getGTrace(), &service.logger);
  DebugTrace::removeTraceBundle(&service);
  EXPECT_EQ(DebugTrace::getGTrace(), DebugTrace::getBufferedTrace());
}

// The diagnosis texts are the bundle's file; the log the service hands out
// is given back when the service leaves, also without its registration.
TEST(MotionDiagnosis, TheLogIsTheServicesUntilItLeaves) {
  namespace dg = ::common::log::diagnosis;
  struct Log : dg::ILog4 {
    int32_t logParameters(const dg::LogType&, uint32_t, const dg::LogParametersExtended*, ...) override { return 0; }
    int32_t logVaList(const dg::LogType&, uint32_t, const dg::LogParametersExtended&, va_list) override { return 0; }
  };
  struct Service : dg::IRegistration4 {
    int32_t registerDefaultDiagnoses(const std::string& file, std::shared_ptr<dg::ILog4>& log) override {
      registered = file;
      log = std::make_shared<Log>();
      return 0;
    }
    int32_t unregisterDefaultDiagnoses(const std::string& file) override {
      unregistered = file;
      return 0;
    }
    int32_t getDetailedDiagnosisText(uint32_t, uint32_t, std::string&) override { return 0; }
    std::string registered;
    std::string unregistered;
  };
  Service service;
  Dia::setBundleRootPath("/opt/plc.mov");
  Dia::setDiagnosisHandler(&service);
  EXPECT_EQ(service.registered, "/opt/plc.mov/resources/diagnostics/plc_mov_diagnostics_en-us.json");
  EXPECT_NE(Dia::getDiagnosisLog(), nullptr);
  Dia::removeDiagnosisHandler(&service);
  EXPECT_EQ(service.unregistered, service.registered);
  EXPECT_EQ(Dia::getDiagnosisLog(), nullptr);

  Dia::setDiagnosisHandler(&service);
  ASSERT_NE(Dia::getDiagnosisLog(), nullptr);
  Dia::removeDiagnosisHandler(nullptr);
  EXPECT_EQ(Dia::getDiagnosisLog(), nullptr);
}

}  // namespace
// What the library shows other modules of its trace: the trace object and
// its flags, and the trace service's registration. Its writer of lines is
// its own; a module beside it writes to the trace object in use.
TEST(MotionTraceExports, TheLineWriterStaysInsideTheLibrary) {
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN3plc3cmp6motion10DebugTrace9getGTraceEv"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3plc3cmp6motion10DebugTrace5writeEjPKcS4_iS4_z"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN3plc3cmp6motion10writeTraceEjPKcS3_iS3_z"), nullptr);
}

}  // namespace plc::cmp::motion::test
