// Drive-command extension commands of one axis (fixed stop, interpolated
// position from the actual one, cyclic set-point mode) and the cyclic
// set-point feed with its trace limiter.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "trace_sink.h"

namespace plc::cmp::motion::test {
namespace {

// Stands in for one call from the controller: `bytes` is the parameter record, and `call` holds
// the address of that record with the result byte behind it at index 8. Since `call` points into
// the same object, a copied DRec would still refer to the bytes of its source, so the tests build
// one as a local for each call.
struct DRec {
  alignas(8) uint8_t bytes[256] = {};
  alignas(8) uint8_t call[16] = {};
  DRec() {
    uint8_t* p = bytes;
    std::memcpy(call, &p, sizeof p);
    // Neither 0 nor 1, so a function that never writes its result fails a check for either value.
    call[8] = 0xEE;
    std::strcpy(reinterpret_cast<char*>(bytes), "X1");
    // Tests whose record has another layout overwrite these bytes, for example with the probe
    // index or the area name.
    std::strcpy(reinterpret_cast<char*>(bytes + 16), "PlcSrc");
  }
  // Offsets are not checked: `at` plus the size of T must stay within 256. Callers spell out T
  // because it sets the width written; put<uint8_t>(80, 1) touches one byte where a plain int
  // would touch four.
  template <typename T>
  void put(size_t at, T v) {
    std::memcpy(bytes + at, &v, sizeof v);
  }
  template <typename T>
  T get(size_t at) const {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  uint8_t result() const { return call[8]; }
};

// Keeps the traced lines for searching. File and text are joined with ": ", so one search string
// such as "axs_fixed_stop: create" can span both.
struct Lines : ITraceSink {
  void logRealTime(uint32_t, const char*, const char* file, const char*, int, const char* text) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(file) + ": " + text);
  }
  // Counts lines, not occurrences: a line that contains the part twice adds one. It takes the lock
  // itself, so it must not be called with `mutex` held.
  size_t count(const std::string& part) {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// What the fakes below received last. It is global because the slots take plain functions, which
// cannot carry a pointer to the fixture. `buffered` stays -1 when a fake has no such argument,
// which keeps that apart from a passed 0.
struct Seen {
  int calls = 0;
  std::string axis;
  std::string source;
  int buffered = -1;
  double position = 0, torque = 0, value = 0;
  MovDynamicLimits limits{};
} g_seen;
// Returned by every fake. The tests expect success for 0x00100000 and failure for the other codes
// they set.
MotionResult g_answer = 0x00100000u;

// Writes its id even when g_answer is a refusal, so the refused case also proves that this 7 does
// not get into the record. The names are copied into strings and stay readable after the call.
MotionResult fixedStop(void*, const MovCmdSourceInfo* info, const char* axis, const MovDynamicLimits* l,
                       uint8_t buffered, uint64_t* id, double pos, double torque) {
  ++g_seen.calls;
  g_seen.axis = axis;
  g_seen.source = info->name;
  g_seen.limits = *l;
  g_seen.buffered = buffered;
  g_seen.position = pos;
  g_seen.torque = torque;
  *id = 7;
  return g_answer;
}
// The ids 7, 8 and 9 differ per fake, so the id found in the record tells which slot was reached.
MotionResult ipoPos(void*, const MovCmdSourceInfo*, const char* axis, uint8_t buffered, uint64_t* id) {
  ++g_seen.calls;
  g_seen.axis = axis;
  g_seen.buffered = buffered;
  *id = 8;
  return g_answer;
}
MotionResult cyclicMode(void*, const MovCmdSourceInfo*, const char* axis, uint64_t* id) {
  ++g_seen.calls;
  g_seen.axis = axis;
  *id = 9;
  return g_answer;
}
MotionResult setPoint(void*, const char* axis, double v) {
  ++g_seen.calls;
  g_seen.axis = axis;
  g_seen.value = v;
  return g_answer;
}

class DriveFunctionsTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so they are reset here; the kernel and the trace are new with each
  // fixture.
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&trace);
    g_seen = Seen{};
    g_answer = 0x00100000u;
  }
  void TearDown() override {
    // Detached while `trace` still exists, since the sink was attached by its address.
    detachTraceSink();
    kernel.reset();
    g_answer = 0x00100000u;
  }
  // The casts to void* switch off the compiler's signature check, so each fake's parameter list
  // has to be kept equal to the slot's by hand. The cyclic set-point feed sits in another table,
  // dataAxs, and is filled by the tests that need it.
  void fillSlots() {
    kernel->axs.axsFixedStopCmd = reinterpret_cast<void*>(&fixedStop);
    kernel->axs.axsSetIpoPosFromActPos = reinterpret_cast<void*>(&ipoPos);
    kernel->axs.cyclicSetPointCmd = reinterpret_cast<void*>(&cyclicMode);
  }
  std::unique_ptr<FakeKernel> kernel;
  Lines trace;
};

using Fn = void (*)(void*);

TEST_F(DriveFunctionsTest, CommandsPassTheirInputsOrFailWithoutTheExtension) {
  struct Case {
    const char* what;
    Fn fn;
    // Offset of the output block: command id at r, error flag at r + 8, diagnosis at r + 16. For
    // the fixed stop that is 136, 144 and 152.
    size_t r;
    bool filled;
    uint32_t answer;
    // Goes into the record only for the set-ipo function. The fixed stop has no such input here
    // and is expected to pass 1 although its row holds 0.
    uint8_t bufferedIn;
    int buffered;  // passed; -1: no such argument
    uint64_t id;   // written on success
    const char* traceText;
  };
  const Case cases[] = {
      {"fixed stop", &ml_axsfixedstop, 136, true, 0x00100000u, 0, 1, 7,
       "axs_fixed_stop: create plc axis cmd axsFixedStop( Axis= X1; maxTorque=3.25; Pos=-12.50 )."},
      {"ipo from act, buffered", &ml_axssetipoposfromactpos, 88, true, 0x00100000u, 0x20, 1, 8,
       "axs_set_ipopos_from_actpos: create plc SetIpoPosFromActPos command, Axis:X1)"},
      {"ipo from act, direct", &ml_axssetipoposfromactpos, 88, true, 0x00100000u, 0, 0, 8, nullptr},
      {"cyclic mode", &ml_axscyclicsetpoint, 80, true, 0x00100000u, 0, -1, 9,
       "axs_cyclic_setpoint: create plc axis cmd CyclicSetPoint( Axis= X1)"},
      {"fixed stop refused", &ml_axsfixedstop, 136, true, 0x00100001u, 0, 1, 0, nullptr},
      {"cyclic mode refused", &ml_axscyclicsetpoint, 80, true, 0xF0100001u, 0, -1, 0, nullptr},
      {"fixed stop, no extension", &ml_axsfixedstop, 136, false, 0x00100000u, 0, 1, 0, nullptr},
      {"ipo from act, no extension", &ml_axssetipoposfromactpos, 88, false, 0x00100000u, 0, 1, 0, nullptr},
      {"cyclic mode, no extension", &ml_axscyclicsetpoint, 80, false, 0x00100000u, 0, -1, 0, nullptr},
  };
  for (const Case& c : cases) {
    // An empty table first, so slots filled for an earlier row cannot leak into a "no extension"
    // row.
    kernel->axs = MotionCmdIf2AxsT{};
    if (c.filled) fillSlots();
    g_seen = Seen{};
    g_answer = c.answer;
    DRec rec;
    rec.put<double>(80, 3.25);
    rec.put<double>(88, -12.5);
    // Must follow the doubles: the set-ipo function reads byte 80 as its buffered flag, where the
    // fixed stop has its torque. The value 0x20 must arrive as 1, so any set bit counts, not just
    // the lowest.
    if (c.fn == &ml_axssetipoposfromactpos) rec.put<uint8_t>(80, c.bufferedIn);
    const double l[5] = {10, 20, 30, 40, 50};
    // Five doubles fill 96 to 135, right up to the fixed stop's outputs at 136. For the other two
    // functions they lie over the outputs, so a diagnosis of 0 has to be written and cannot be
    // left over.
    std::memcpy(rec.bytes + 96, l, sizeof l);
    c.fn(rec.call);
    const bool ok = c.filled && c.answer == 0x00100000u;
    EXPECT_EQ(rec.result(), ok ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), ok ? 0 : 1) << c.what;
    // A failed command leaves an id with all bits set, not 0 and not the one the fake supplied.
    EXPECT_EQ(rec.get<uint64_t>(c.r), ok ? c.id : ~0ull) << c.what;
    EXPECT_EQ(g_seen.calls, c.filled ? 1 : 0) << c.what;
    // No fake ran, so g_seen holds only defaults and the argument checks below would fail.
    if (!c.filled) {
      EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_NULLPTR) << c.what;
      continue;
    }
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), ok ? 0u : DIAG_NO_DIAG_AXIS) << c.what;
    EXPECT_EQ(g_seen.axis, "X1") << c.what;
    if (c.buffered >= 0) {
      EXPECT_EQ(g_seen.buffered, c.buffered) << c.what;
    }
    if (c.traceText != nullptr) {
      // The trace is not cleared between rows, so the count covers all rows so far. A row added
      // earlier that traces the same text would make it 2.
      EXPECT_EQ(trace.count(c.traceText), 1u) << c.what;
    }
    if (c.fn == &ml_axsfixedstop) {
      EXPECT_EQ(g_seen.torque, 3.25);
      EXPECT_EQ(g_seen.position, -12.5);
      EXPECT_EQ(g_seen.source, "PlcSrc");
      EXPECT_EQ(g_seen.limits.vel, 10);
      EXPECT_EQ(g_seen.limits.jerkDec, 50);
      EXPECT_EQ(g_seen.limits.jerkAcc2, 0) << "the two further values are 0";
    }
  }
}

TEST_F(DriveFunctionsTest, FixedStopPassesValuesThatAreNoNumbersToTheExtension) {
  fillSlots();
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  // Torque, position, and the first and last of the five limits (96 + 4 * 8 = 128).
  const size_t at[] = {80, 88, 96, 128};
  int calls = 0;
  for (double v : bad)
    for (size_t a : at) {
      DRec rec;
      rec.put<double>(a, v);
      ml_axsfixedstop(rec.call);
      // g_seen is not reset in this loop, so the count must grow by one per record, up to 8 for
      // two values at four offsets.
      EXPECT_EQ(g_seen.calls, ++calls) << a;
      EXPECT_NE(rec.get<uint64_t>(152), DIAG_BAD_RECORD) << a;
    }
}

TEST_F(DriveFunctionsTest, SetPointTraceIsLimitedAfterTheModeIsEnteredAndFailuresAlwaysTraced) {
  fillSlots();
  kernel->dataAxs.setAxisCyclicSetPoint = reinterpret_cast<void*>(&setPoint);
  // Some counts already used: entering the mode starts the limiter anew.
  for (int i = 0; i < 7; ++i) {
    DRec warm;
    ml_setcyclicsetpoint(warm.call);
  }
  // Drops the lines of the warm-up calls, so that only those after entering the mode are counted.
  trace.lines.clear();
  DRec mode;
  ml_axscyclicsetpoint(mode.call);
  ASSERT_EQ(mode.result(), 1);
  const std::string callText = "setAxisCyclicSetPoint( obj= X1, value=";
  std::vector<int> traced;
  for (int i = 1; i <= 120; ++i) {
    // Comparing the count before and after shows which call produced a line, not just how many
    // there were.
    const size_t before = trace.count(callText);
    DRec rec;
    rec.put<double>(80, 0.001 * i);
    ml_setcyclicsetpoint(rec.call);
    ASSERT_EQ(rec.result(), 1);
    if (trace.count(callText) > before) traced.push_back(i);
  }
  // The first call after entering the mode is traced, then one in every 50. Had the seven warm-up
  // calls still counted, the positions would be shifted.
  EXPECT_EQ(traced, (std::vector<int>{1, 51, 101}));
  EXPECT_EQ(trace.count("value= 0.051 )"), 1u);
  EXPECT_DOUBLE_EQ(g_seen.value, 0.12);

  g_answer = 0xF010000Bu;
  // These are calls 121 to 123, between the traced positions 101 and 151, so three lines can only
  // appear if failures bypass the limiter.
  for (int i = 0; i < 3; ++i) {
    DRec bad;
    ml_setcyclicsetpoint(bad.call);
    EXPECT_EQ(bad.result(), 0);
    // This record has no command id: the error flag is at 88 and the diagnosis at 96, right behind
    // the value at 80.
    EXPECT_EQ(bad.get<uint8_t>(88), 1);
    EXPECT_EQ(bad.get<uint64_t>(96), DIAG_NO_DIAG_AXIS) << "the axis' last diagnosis, not the result's code";
  }
  EXPECT_EQ(trace.count("axs_cyclic_setpoint:   --> failed! error is 0xF010000B"), 3u);
}

TEST_F(DriveFunctionsTest, SetPointRefusesMissingSlotAndBadRecordsWithoutCallingTheKernel) {
  kernel->dataAxs.setAxisCyclicSetPoint = reinterpret_cast<void*>(&setPoint);
  for (double odd : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    g_seen = Seen{};
    DRec rec;
    rec.put<double>(80, odd);
    ml_setcyclicsetpoint(rec.call);
    EXPECT_EQ(g_seen.calls, 1) << "a value that is no number is the kernel's to judge";
  }
  struct Case {
    const char* what;
    bool slot;
    double value;
    bool terminated;
    uint64_t diag;
  };
  const Case cases[] = {
      {"no slot", false, 1.0, true, DIAG_NULLPTR},
      {"unterminated name", true, 1.0, false, DIAG_BAD_RECORD},
  };
  for (const Case& c : cases) {
    kernel->dataAxs.setAxisCyclicSetPoint = c.slot ? reinterpret_cast<void*>(&setPoint) : nullptr;
    g_seen = Seen{};
    DRec rec;
    rec.put<double>(80, c.value);
    // Fills the whole 16-byte name field, leaving no terminator inside it; a plain string read
    // would run on into the text at offset 16.
    if (!c.terminated) std::memset(rec.bytes, 'A', 16);
    trace.lines.clear();
    ml_setcyclicsetpoint(rec.call);
    EXPECT_EQ(rec.result(), 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(88), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(96), c.diag) << c.what;
    EXPECT_EQ(g_seen.calls, 0) << c.what;
    // A record that cannot be read is answered by its diagnosis alone.
    if (!c.terminated) {
      EXPECT_EQ(trace.count("axs_cyclic_setpoint"), 0u) << c.what;
    }
  }
  // Takes away the pointer to the whole function group while the slot itself is filled, so the
  // missing group alone must lead to the diagnosis.
  kernel->data.axs = nullptr;
  kernel->dataAxs.setAxisCyclicSetPoint = reinterpret_cast<void*>(&setPoint);
  DRec noGroup;
  ml_setcyclicsetpoint(noGroup.call);
  EXPECT_EQ(noGroup.get<uint64_t>(96), DIAG_NULLPTR);
}

// Record of the last probe call. `slot` names the fake that ran, which is needed because the two
// dead-time fakes have the same signature and a mix-up would otherwise go unseen.
struct ProbeSeen {
  int calls = 0;
  std::string slot;
  int32_t probe = 0;
  int window = -1;
  double first = 0, second = 0;
} g_probe;
MotionResult deadTime(void*, const char*, int32_t probe, double a, double b) {
  // The right side is built before the assignment, so the old count is read and raised while every
  // other field is replaced.
  g_probe = ProbeSeen{g_probe.calls + 1, "dead", probe, -1, a, b};
  return g_answer;
}
MotionResult deadTimeEx(void*, const char*, int32_t probe, double a, double b) {
  g_probe = ProbeSeen{g_probe.calls + 1, "deadEx", probe, -1, a, b};
  return g_answer;
}
MotionResult window(void*, const char*, int32_t probe, uint8_t active, double a, double b) {
  g_probe = ProbeSeen{g_probe.calls + 1, "window", probe, active, a, b};
  return g_answer;
}

TEST_F(DriveFunctionsTest, ProbeSettingsPassIndexAndValuesOrAnswerLikeReaders) {
  struct Case {
    const char* what;
    Fn fn;
    const char* slot;  // nullptr: the slot stays empty
    uint32_t answer;
    double first;
    // 0 marks a row that must succeed; result byte and error flag are derived from it. Code
    // 0xF010000B is expected as DIAG_STATE here, whereas the set-point feed reports
    // DIAG_NO_DIAG_AXIS for it.
    uint64_t diag;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"dead time", &ml_axssetprobedeadtime, "dead", 0x00100000u, 0.25, 0},
      {"dead time ex", &ml_axssetprobedeadtimeex, "deadEx", 0x00100000u, 0.25, 0},
      {"window", &ml_axssetprobeexpwindow, "window", 0x00100000u, -1.5, 0},
      {"window, state refused", &ml_axssetprobeexpwindow, "window", 0xF010000Bu, 1.0, DIAG_STATE},
      {"dead time refused", &ml_axssetprobedeadtime, "dead", 0xF0100001u, 1.0, DIAG_NO_DIAG_AXIS},
      {"dead time, nan: the extension's to judge", &ml_axssetprobedeadtime, "dead", 0x00100000u, nan, 0},
      {"window, no extension", &ml_axssetprobeexpwindow, nullptr, 0x00100000u, 1.0, DIAG_NULLPTR},
      {"dead time ex, no extension", &ml_axssetprobedeadtimeex, nullptr, 0x00100000u, 1.0, DIAG_NULLPTR},
  };
  for (const Case& c : cases) {
    const bool filled = c.slot != nullptr;
    // All three slots are filled together, so a function that takes the wrong one still gets an
    // answer and is caught by its name.
    kernel->dataAxs.setProbeDeadTime = filled ? reinterpret_cast<void*>(&deadTime) : nullptr;
    kernel->dataAxs.setProbeDeadTimeEx = filled ? reinterpret_cast<void*>(&deadTimeEx) : nullptr;
    kernel->dataAxs.setProbeExptWindow = filled ? reinterpret_cast<void*>(&window) : nullptr;
    g_probe = ProbeSeen{};
    g_answer = c.answer;
    DRec rec;
    // As 16 bits, -2 is 0xFFFE; widened without its sign it would arrive as 65534.
    rec.put<int16_t>(16, -2);
    rec.put<uint8_t>(18, 0x08);
    rec.put<double>(24, c.first);
    rec.put<double>(32, 4.5);
    c.fn(rec.call);
    EXPECT_EQ(rec.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(40), c.diag == 0 ? 0 : 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(48), c.diag) << c.what;
    if (c.slot == nullptr) {
      EXPECT_EQ(g_probe.calls, 0) << c.what;
      continue;
    }
    EXPECT_EQ(g_probe.slot, c.slot) << c.what;
    EXPECT_EQ(g_probe.probe, -2) << c.what << ": the INT widened with its sign";
    // NaN is unequal to itself, so EXPECT_EQ would fail even when the value was passed on
    // correctly.
    if (std::isnan(c.first))
      EXPECT_TRUE(std::isnan(g_probe.first)) << c.what;
    else
      EXPECT_EQ(g_probe.first, c.first) << c.what;
    EXPECT_EQ(g_probe.second, 4.5) << c.what;
    EXPECT_EQ(g_probe.window, std::string(c.slot) == "window" ? 1 : -1) << c.what;
  }
}

// Copies both names, so they can be checked after the call; `enable` starts at -1, which differs
// from both switch directions.
struct AreaSeen {
  int calls = 0;
  std::string kin, area;
  int enable = -1;
} g_area;
MotionResult checkEnabled(void*, const char* kin, const char* area, uint8_t enable) {
  g_area = AreaSeen{g_area.calls + 1, kin, area, enable};
  return g_answer;
}

TEST_F(DriveFunctionsTest, SafeAreaCheckSwitchTracesItsDirectionAndRefusesAnUnendedAreaName) {
  kernel->dataKin.setSafeAreaInExecutionCheckEnabled = reinterpret_cast<void*>(&checkEnabled);
  struct Case {
    const char* what;
    uint8_t enable;
    bool areaEnded;
    uint32_t answer;
    uint64_t diag;
    const char* traceText;
  };
  const Case cases[] = {
      {"enable", 0x80, true, 0x00100000u, 0,
       "enable safe area ( SafeArea= Zone_1 ) for kinematics( Kin= Robot ) safe area execution check"},
      {"disable", 0, true, 0x00100000u, 0,
       "disable safe area ( SafeArea= Zone_1 ) for kinematics( Kin= Robot ) safe area execution check"},
      {"refused", 1, true, 0xF0100001u, DIAG_NO_DIAG_KIN, nullptr},
      {"area without end", 1, false, 0x00100000u, DIAG_BAD_RECORD, nullptr},
  };
  for (const Case& c : cases) {
    g_area = AreaSeen{};
    g_answer = c.answer;
    trace.lines.clear();
    DRec rec;
    std::strcpy(reinterpret_cast<char*>(rec.bytes), "Robot");
    // The area name takes 51 bytes from offset 16, and clearing them removes the "PlcSrc" written
    // by the constructor. The enable byte follows directly at 16 + 51 = 67, so a name without an
    // end would run into it.
    std::memset(rec.bytes + 16, 0, 51);
    if (c.areaEnded)
      std::strcpy(reinterpret_cast<char*>(rec.bytes + 16), "Zone_1");
    else
      std::memset(rec.bytes + 16, 'Z', 51);
    // 0x80 has to reach the kernel as 1 and be traced as "enable".
    rec.put<uint8_t>(67, c.enable);
    ml_kinsetsafeareainexecutioncheckenabled(rec.call);
    EXPECT_EQ(rec.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(72), c.diag == 0 ? 0 : 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(80), c.diag) << c.what;
    if (!c.areaEnded) {
      // The name is refused before the kernel is called, so g_area stays empty and the checks
      // below do not apply.
      EXPECT_EQ(g_area.calls, 0) << c.what;
      continue;
    }
    EXPECT_EQ(g_area.kin, "Robot") << c.what;
    EXPECT_EQ(g_area.area, "Zone_1") << c.what;
    EXPECT_EQ(g_area.enable, c.enable != 0 ? 1 : 0) << c.what;
    if (c.traceText != nullptr) {
      EXPECT_EQ(trace.count(std::string("kin_set_safe_area_in_execution_check_enabled: ") + c.traceText), 1u)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace plc::cmp::motion::test
