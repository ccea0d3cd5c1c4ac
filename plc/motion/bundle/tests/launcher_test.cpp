// The bundle's component without the framework: registration of
// "TARN_Motion" through the PLC system's table, the kernel's tables into the
// frame and out again, and the refusals of a table without handle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "../../src/impl/motion/ml_functions.h"
#include "launcher.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "../../tests/trace_sink.h"

namespace plc::cmp::motion::test {
namespace {

// A fake PLC system: its table notes each call as text and answers with the results a test has set
// beforehand.
struct PlcSystem {
  PlcSystemCm table{};
  std::vector<std::string> calls;
  int32_t result = 0;
  int32_t status = 0;
  int32_t removeResult = 0;
  int32_t removeStatus = 0;
  PlcSystem() {
    // The lambdas capture nothing and find their object through the handle. A copied PlcSystem
    // would therefore still record into the first one.
    table.handle = this;
    table.registerCmp = [](void* h, const std::string& component, const std::string& path,
                           const std::string& library, int32_t policy, int32_t* status) -> int32_t {
      auto* self = static_cast<PlcSystem*>(h);
      // All arguments end up in one string, so a single comparison checks them together with their
      // order, as in "register TARN_Motion /opt/bundles/plc.mov libplc_motion.so 2".
      self->calls.push_back("register " + component + " " + path + " " + library + " " + std::to_string(policy));
      *status = self->status;
      return self->result;
    };
    table.unregisterCmp = [](void* h, const std::string& component, int32_t* status) -> int32_t {
      auto* self = static_cast<PlcSystem*>(h);
      self->calls.push_back("unregister " + component);
      *status = self->removeStatus;
      return self->removeResult;
    };
  }
};

// Keeps just the text of each trace call, in order of arrival; the other arguments are dropped.
struct Recorder : ITraceSink {
  void logRealTime(uint32_t, const char*, const char*, const char*, int, const char* text) override {
    lines.push_back(text);
  }
  // A part of a line is enough, so the tests need not know what else the trace puts around it.
  bool has(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

class MotionLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& on = DebugTrace::getEnableStates();
    // The tests look for plain messages as well as errors, so these kinds must be switched on
    // before the launcher is called.
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&trace);
    launcher.setBundleName("plc.mov");
    launcher.setBundleRootPath("/opt/bundles/plc.mov");
  }
  void TearDown() override {
    // The recorder dies with the fixture, so it is detached first; otherwise the trace would keep
    // a pointer to a destroyed object.
    detachTraceSink();
    Frame* f = Frame::getInstance();
    // The Frame is shared and outlives the test, while the tables are locals of a test body that
    // has already ended. Clearing the pointers keeps them from the next test.
    f->setCmdIF(nullptr);
    f->setSysIF(nullptr);
    f->setDataIF(nullptr);
    f->setMotionColAvoidIF(nullptr);
  }
  Launcher launcher;
  PlcSystem plc;
  Recorder trace;
};

TEST_F(MotionLauncherTest, RegistersTheRuntimeComponentWithLoadPolicyTwo) {
  struct Case {
    const char* what;
    std::string root;
    int32_t result;
    int32_t status;
    // Expected number of calls to registerCmp: 0 where the launcher must give up before asking.
    size_t calls;
    const char* traced;
  };
  const Case cases[] = {
      {"registered", "/opt/bundles/plc.mov", 0, 0, 1, "plc.mov:  --> register in tovrilogic was successful."},
      {"call refused", "/opt/bundles/plc.mov", 0x12, 0, 1,
       "Error 0x00000012 while init component interface of TARN_Motion  (add component)."},
      {"loading failed", "/opt/bundles/plc.mov", 0, 1, 1,
       "Error 0x00000001 while loading and initialize component TARN_Motion."},
      {"no bundle root", "", 0, 0, 0, "Bundlename: plc.mov"},
  };
  for (const Case& c : cases) {
    // One launcher and one fake serve all cases, so what the case before has recorded must go
    // first.
    plc.calls.clear();
    trace.lines.clear();
    plc.result = c.result;
    plc.status = c.status;
    launcher.setBundleRootPath(c.root);
    launcher.cIlServiceAdded(&plc.table);
    ASSERT_EQ(plc.calls.size(), c.calls) << c.what;
    // The case without a root path records no call, so there is no first element to look at.
    if (c.calls == 1) {
      EXPECT_EQ(plc.calls[0], "register TARN_Motion /opt/bundles/plc.mov libplc_motion.so 2") << c.what;
    }
    EXPECT_TRUE(trace.has(c.traced)) << c.what;
    // The call returned 0 here and only the status failed, which must not be traced as a success.
    if (c.status != 0) {
      EXPECT_FALSE(trace.has("was successful")) << c.what;
    }
  }
  // The last case left the root path empty; the removal does not depend on it and still reaches
  // unregisterCmp.
  launcher.cIlServiceRemoved(&plc.table);
  EXPECT_EQ(plc.calls.back(), "unregister TARN_Motion");

  // The copy keeps the working functions and loses only its handle. The launcher has to stop
  // before the call, as the lambda would go through a null `self`.
  PlcSystemCm noHandle = plc.table;
  noHandle.handle = nullptr;
  plc.calls.clear();
  launcher.cIlServiceAdded(&noHandle);
  launcher.cIlServiceAdded(nullptr);
  EXPECT_TRUE(plc.calls.empty());
  EXPECT_TRUE(trace.has(" --> service->handle is nullptr! aborting!"));
  EXPECT_TRUE(trace.has(" --> service is nullptr! aborting!"));
  EXPECT_EQ(launcher.start(), 0) << "the component starts whatever became of the registration";
}

TEST_F(MotionLauncherTest, UnregistrationTracesItsFailuresAndTakesATableWithoutFunctions) {
  struct Case {
    int32_t result;
    int32_t status;
    const char* traced;  // null: no error
  };
  // Either outcome can fail by itself: 0x21 from the call appears as 00000021, and status 3 counts
  // only because the call returned 0. The blanks in the texts differ from those of the
  // registration and are part of the comparison.
  const Case cases[] = {
      {0, 0, nullptr},
      {0x21, 0, "Error 0x00000021 while init component interface of  TARN_Motion (remove component)."},
      {0, 3, "Error 0x00000003  while stop and unload component TARN_Motion."},
  };
  for (const Case& c : cases) {
    trace.lines.clear();
    plc.calls.clear();
    plc.removeResult = c.result;
    plc.removeStatus = c.status;
    launcher.cIlServiceRemoved(&plc.table);
    ASSERT_EQ(plc.calls, std::vector<std::string>{"unregister TARN_Motion"});
    EXPECT_TRUE(trace.has("Bundlename: plc.mov"));
    if (c.traced != nullptr) {
      EXPECT_TRUE(trace.has(c.traced)) << c.traced;
    } else {
      EXPECT_FALSE(trace.has("Error")) << trace.lines.back();
    }
  }
  // The framework hands a null table only when none is left; asking it
  // would crash the host.
  launcher.cIlServiceRemoved(nullptr);
  // Here the table exists but its function pointers are null. The launcher must return before the
  // call; getting past this line without a crash is the check.
  PlcSystemCm empty{};
  launcher.cIlServiceRemoved(&empty);
}

// The host's standard output is byte-oriented by the time the table
// arrives (this test's own output made it so); a wide-character print
// there would be dropped, so the line goes out as bytes.
TEST_F(MotionLauncherTest, TheRegistrationAnnouncesItselfOnStandardOutput) {
  std::printf("%s", "");
  // Mode 0 only asks for the orientation and does not change it; a negative answer means bytes.
  ASSERT_LT(fwide(stdout, 0), 0);
  testing::internal::CaptureStdout();
  launcher.cIlServiceAdded(&plc.table);
  // The second call has no root path and must print nothing, which is why the captured output is
  // compared as a whole with a single line.
  launcher.setBundleRootPath("");
  launcher.cIlServiceAdded(&plc.table);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "plc.mov: Launcher::cIlServiceAdded --> try to register me in tovrilogic\n");
}

TEST_F(MotionLauncherTest, TheKernelsTablesReachTheFrameAndARemovedOneTakesTheNullReaction) {
  MotionCmdIf2T cmd{};
  MotionSysIf2T sys{};
  MotionDataIfT data{};
  // Plain storage is enough for this table: the test only compares its address and never calls
  // through it.
  alignas(8) uint8_t colAvoid[64] = {};
  auto* col = reinterpret_cast<MotionCollisionAvoidanceIfT*>(colAvoid);
  // The pointer's type selects the overload, so these three calls with the same name fill three
  // different places in the Frame.
  launcher.cMotionServiceAdded(&cmd);
  launcher.cMotionServiceAdded(&sys);
  launcher.cMotionServiceAdded(&data);
  launcher.cMotionColAvoidServiceAdded(col);
  Frame* f = Frame::getInstance();
  EXPECT_EQ(f->getCmdIF(), &cmd);
  EXPECT_EQ(f->getSysIF(), &sys);
  EXPECT_EQ(f->getDataIF(), &data);
  EXPECT_EQ(f->getMotionColAvoidIF(), col);
  launcher.cMotionColAvoidServiceRemoved(col);
  EXPECT_EQ(f->getMotionColAvoidIF(), nullptr);
  EXPECT_EQ(f->getCmdIF(), &cmd) << "the others stay";

  // Only the command table goes, so that ml_axspower below meets a missing one.
  launcher.cMotionServiceRemoved(&cmd);
  alignas(8) uint8_t rec[160] = {};
  alignas(8) uint8_t call[16] = {};
  std::strcpy(reinterpret_cast<char*>(rec), "X1");
  uint8_t* p = rec;
  // Copies the address of the record, not its content: the call block holds an 8-byte pointer,
  // followed by the byte checked below as call[8].
  std::memcpy(call, &p, 8);
  ml_axspower(call);
  uint64_t diag = 0;
  std::memcpy(&diag, rec + 104, 8);
  // The code is one 64-bit value with the main code in the upper half: 0x090F8011 and 0x0C570400
  // make 0x090F80110C570400.
  EXPECT_EQ(diag, DIAG_NULLPTR);
  EXPECT_EQ(call[8], 0);
  launcher.cMotionServiceRemoved(&sys);
  launcher.cMotionServiceRemoved(&data);
  EXPECT_EQ(f->getSysIF(), nullptr);
  EXPECT_EQ(f->getDataIF(), nullptr);
}

}  // namespace
}  // namespace plc::cmp::motion::test
