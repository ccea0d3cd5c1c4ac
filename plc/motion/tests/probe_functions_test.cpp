// Controller-based homing and the probe commands: the kernel's homing
// record and slave list, the probe settings, the index words, and records
// that must not reach the kernel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "../src/impl/motion/ml_probe.h"
#include "fake_kernel.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "trace_sink.h"

namespace plc::cmp::motion::test {
namespace {

// Runs the homing and probe command functions on hand-built byte records and checks both ends:
// what a fake kernel received and what came back in the record. PRec holds the parameter bytes and
// a call block with their address. A case fills the bytes, the function under test reads them and
// calls a FakeKernel slot, and the fakes copy their arguments into the global g_p for the checks.
// The outputs sit at an offset that differs per command. The call block points into its own
// object, so a copied PRec would still address the original's bytes.
struct PRec {
  alignas(8) uint8_t bytes[512];
  alignas(8) uint8_t call[16];
  PRec() {
    std::memset(bytes, 0, sizeof bytes);
    uint8_t* p = bytes;
    std::memcpy(call, &p, sizeof p);
    // The return byte follows the 8-byte pointer. Starting at 0xEE, neither true nor false, it
    // shows that the function really wrote the 0 or 1 a test expects.
    call[8] = 0xEE;
    text(0, "X1");
    text(16, "PlcSrc");
  }
  // Copies the terminating zero too and checks no length, so the text must fit its field. The
  // trigger name at 80, for one, has 16 bytes before the index at 96.
  void text(size_t at, const char* s) { std::strcpy(reinterpret_cast<char*>(bytes + at), s); }
  template <typename T>
  void put(size_t at, T v) {
    // Goes through memcpy because the fields are raw bytes at arbitrary offsets. T sets the width
    // written, so callers name it: a plain 1 would be stored as a 4-byte int and spill into the
    // next field.
    std::memcpy(bytes + at, &v, sizeof v);
  }
  template <typename T>
  T get(size_t at) const {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  // Fills the part that the plain and the gantry homing records share, bytes 80 to 187. The two
  // sets of five doubles take 40 bytes each, at 104 and 144, and hold 1 to 10 so that a swapped or
  // shifted field shows up in checkHoming.
  void homing() {
    put<double>(80, 12.0);
    put<double>(88, 300.0);
    put<int16_t>(96, -1);
    put<int16_t>(98, 1);
    const double l1[5] = {1, 2, 3, 4, 5}, l2[5] = {6, 7, 8, 9, 10};
    std::memcpy(bytes + 104, l1, sizeof l1);
    std::memcpy(bytes + 144, l2, sizeof l2);
    put<int16_t>(184, 1);
    put<uint16_t>(186, 0x0101);
  }
  uint8_t result() const { return call[8]; }
};

struct PLines : ITraceSink {
  void logRealTime(uint32_t, const char*, const char* file, const char*, int, const char* text) override {
    std::lock_guard lock(mutex);
    // File and text are joined as "file: text", so one substring such as "axs_probe: create plc
    // cmd" checks both at once.
    lines.push_back(std::string(file) + ": " + text);
  }
  bool has(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Last arguments seen by the fakes. They are plain function pointers and cannot capture a test's
// locals, hence the global. The index starts at 99, which no case uses, so a case expecting 0
// cannot pass on an untouched default.
struct PSeen {
  std::string slot, axis, trigger;
  int32_t index = 99;
  HomingParam homing{};
  std::vector<HomingSlaveParam> slaves;
  MovProbeData probe{};
} g_p;

// Common end of the fakes. The id is written only for 0x00100000, so after a refusal the NO_CMD_ID
// in the record has to come from the function under test. Refused calls are recorded as well,
// which the call counts below rely on.
MotionResult reply(void* h, const char* slot, const char* axis, uint64_t* id) {
  auto& k = *static_cast<FakeKernel*>(h);
  g_p.slot = slot;
  g_p.axis = axis;
  Call c;
  c.slot = slot;
  const MotionResult r = k.result.load();
  if (r == 0x00100000u) *id = k.nextId.fetch_add(1);
  k.record(c);
  return r;
}
MotionResult homing(void* h, const MovCmdSourceInfo*, const char* axis, const HomingParam* p, uint64_t* id) {
  g_p.homing = *p;
  return reply(h, "axsCtrlBasedHomingCmd", axis, id);
}
MotionResult gantry(void* h, const MovCmdSourceInfo*, const char* axis, const HomingParam* p,
                    const std::vector<HomingSlaveParam>* s, uint64_t* id) {
  g_p.homing = *p;
  // Copies the whole vector, since the checks run after the command function has returned and its
  // own list may be gone.
  g_p.slaves = *s;
  return reply(h, "axsCtrlBasedHomingGantryCmd", axis, id);
}
MotionResult probe(void* h, const MovCmdSourceInfo*, const char* axis, const char* src, uint32_t index,
                   const MovProbeData* d, uint64_t* id) {
  g_p.trigger = src;
  g_p.index = static_cast<int32_t>(index);
  g_p.probe = *d;
  return reply(h, "axsProbeCmd", axis, id);
}
MotionResult probeAbort(void* h, const MovCmdSourceInfo*, const char* axis, const char* src, uint32_t index,
                        uint64_t* id) {
  g_p.trigger = src;
  g_p.index = static_cast<int32_t>(index);
  return reply(h, "axsProbeAbortCmd", axis, id);
}
// One body serves both index-only commands; N merely picks the slot name, 0 for the probe and 1
// for the abort.
template <int N>
MotionResult probeEx(void* h, const MovCmdSourceInfo*, const char* axis, int32_t index, uint64_t* id) {
  g_p.index = index;
  return reply(h, N == 0 ? "axsProbeCmdEx" : "axsProbeAbortCmdEx", axis, id);
}

using Fn = void (*)(void*);
struct PCase {
  const char* what;
  Fn fn;
  // Offset of the output block: the 8-byte command id at r, the error byte at r + 8 and the 8-byte
  // diagnosis at r + 16.
  size_t r;
  // May be empty when the zeroed record already is the wanted input; callers test it before the
  // call. The check has no such test and must be set.
  std::function<void(PRec&)> fill;
  std::function<void()> check;
  const char* trace;
};

void checkHoming() {
  EXPECT_EQ(g_p.homing.newRefPos, 12.0);
  EXPECT_EQ(g_p.homing.travelDisLim, 300.0);
  EXPECT_EQ(g_p.homing.direction, -1);
  EXPECT_EQ(static_cast<int32_t>(g_p.homing.refType), 1);
  EXPECT_EQ(g_p.homing.forwardLimits.jerkDec, 5.0);
  EXPECT_EQ(g_p.homing.backwardLimits.vel, 6.0) << "second set from 144";
  EXPECT_EQ(g_p.homing.backwardLimits.jerkDec, 10.0);
  // The record carries five limits per set, so this one has no source and stays 0. A sixth double
  // read on from 184 would not be zero, because the mode words lie there.
  EXPECT_EQ(g_p.homing.backwardLimits.jerkAcc2, 0.0);
  EXPECT_EQ(static_cast<int32_t>(g_p.homing.refMode), 1);
  EXPECT_EQ(static_cast<int>(g_p.homing.homingBehavior), 1) << "low byte only";
}

// Three gantry slaves in the PLC program's array.
alignas(8) uint8_t g_slaves[72];

// Table shared by the success and the refusal tests. It is built once, on first use, and its
// entries must not depend on the fixture or on the order in which they run.
const std::vector<PCase>& probeCases() {
  static const std::vector<PCase> cases = {
      {"ml_axsctrlbasedhoming", &ml_axsctrlbasedhoming, 192, [](PRec& r) { r.homing(); }, checkHoming,
       "axs_ctrl_based_homing: create plc axis cmd ctrlBasedHoming( Axis= X1; NewPos= 12.000000, TravelDistLimit= "
       "300.000000 )"},
      {"ml_axsctrlbasedgantryhoming three slaves", &ml_axsctrlbasedgantryhoming, 208,
       [](PRec& r) {
         r.homing();
         // A slave takes 24 bytes: id at 0, position at 8, mode at 16. The third (i = 2) gets id
         // 9, position 0.5 * 2 = 1.0 and mode -1 - 2 = -3. Checking that one proves the 24-byte
         // stride.
         for (int i = 0; i < 3; ++i) {
           const uint16_t id = static_cast<uint16_t>(7 + i);
           const double v = 0.5 * i;
           const int16_t mode = static_cast<int16_t>(-1 - i);
           std::memcpy(g_slaves + 24 * i, &id, 2);
           std::memcpy(g_slaves + 24 * i + 8, &v, 8);
           std::memcpy(g_slaves + 24 * i + 16, &mode, 2);
         }
         r.put<uint16_t>(192, 3);
         // The record stores just the address, so the array has to outlive this lambda; that is
         // why it is a global.
         r.put<const uint8_t*>(200, g_slaves);
       },
       [] {
         checkHoming();
         ASSERT_EQ(g_p.slaves.size(), 3u);
         EXPECT_EQ(g_p.slaves[0].slaveId, 7);
         EXPECT_EQ(g_p.slaves[2].newRefPos, 1.0);
         EXPECT_EQ(g_p.slaves[2].refSwitchMode, -3) << "widened with its sign";
       },
       "ctrlBasedGantryHoming( Axis= X1"},
      {"ml_axsctrlbasedgantryhoming no slaves, null address", &ml_axsctrlbasedgantryhoming, 208,
       [](PRec& r) { r.homing(); }, [] { EXPECT_TRUE(g_p.slaves.empty()); }, "ctrlBasedGantryHoming"},
      {"ml_axsprobe", &ml_axsprobe, 176,
       [](PRec& r) {
         r.text(80, "Trigger1");
         // The index counts from 0 while the trace word counts from 1, so 1 is expected as
         // "probe2".
         r.put<int16_t>(96, 1);
         // The settings start at 104 and the offsets added to it are those within the settings
         // block. Values differ between neighbouring fields of the same type so that a mix-up is
         // noticed.
         r.put<int16_t>(104, 2);
         r.put<int16_t>(106, 0);
         r.put<int16_t>(104 + 4, 3);
         r.put<int16_t>(104 + 6, -1);
         r.put<uint8_t>(104 + 8, 1);
         r.put<double>(104 + 16, -2.5);
         r.put<double>(104 + 24, 7.75);
         r.put<uint8_t>(104 + 32, 1);
         r.put<uint32_t>(104 + 36, 9);
         r.put<uint8_t>(104 + 40, 1);
         r.put<double>(104 + 48, 0.003);
         r.put<double>(104 + 56, 0.0045);
         r.put<uint8_t>(104 + 64, 1);
         r.put<uint8_t>(104 + 65, 0x10);
       },
       [] {
         EXPECT_EQ(g_p.trigger, "Trigger1");
         EXPECT_EQ(g_p.index, 1);
         // Every member of the settings reaches the kernel's record.
         const MovProbeData& p = g_p.probe;
         EXPECT_EQ(p.measuringSignal, 2);
         EXPECT_EQ(p.measuringType, 0);
         EXPECT_EQ(p.evaluateEdge, 3);
         EXPECT_EQ(p.edgeDiffMode, -1) << "widened with its sign";
         EXPECT_EQ(p.expectWindowActive, 1);
         EXPECT_EQ(p.expectWindowStart, -2.5);
         EXPECT_EQ(p.expectWindowEnd, 7.75);
         EXPECT_EQ(p.markerFailureActive, 1);
         EXPECT_EQ(p.markerFailureMaxCount, 9u);
         EXPECT_EQ(p.deadTimeActive, 1);
         EXPECT_EQ(p.deadTimePositive, 0.003);
         EXPECT_EQ(p.deadTimeNegative, 0.0045);
         EXPECT_EQ(p.levelMonitoring, 1);
         EXPECT_EQ(p.baseConfigFlag, 1) << "any bit set is true";
       },
       "axs_probe: create plc cmd AxsProbe( Axis= X1, TriggerSrcName= Trigger1, ProbeIndex= probe2 )"},
      {"ml_axsprobeabort undefined index", &ml_axsprobeabort, 104,
       [](PRec& r) {
         r.text(80, "T");
         r.put<int16_t>(96, -1);
       },
       [] {
         EXPECT_EQ(g_p.slot, "axsProbeAbortCmd");
         EXPECT_EQ(g_p.index, -1);
       },
       "AxsProbeAbort( Axis= X1, TriggerSrcName= T, ProbeIndex= undefine )"},
      {"ml_axsprobeex index 5", &ml_axsprobeex, 88, [](PRec& r) { r.put<int16_t>(80, 5); },
       [] {
         EXPECT_EQ(g_p.slot, "axsProbeCmdEx");
         EXPECT_EQ(g_p.index, 5);
       },
       "axs_probe_ex: create plc cmd AxsProbeEx( Axis= X1, ProbeIndex=  )"},
      {"ml_axsprobeabortex", &ml_axsprobeabortex, 88, nullptr,
       [] {
         EXPECT_EQ(g_p.slot, "axsProbeAbortCmdEx");
         EXPECT_EQ(g_p.index, 0);
       },
       "AxsProbeAbortEx( Axis= X1, ProbeIndex= probe1 )"},
  };
  return cases;
}

class ProbeFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    fill(*kernel);
    kernel->install();
    // The table's trace texts are compared with what the sink collects, so the messages are
    // switched on before a command runs.
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&lines);
  }
  void TearDown() override {
    // Detached first, because the sink is a member of the fixture and is destroyed after this
    // method.
    detachTraceSink();
    kernel.reset();
  }
  static void fill(FakeKernel& k) {
    // Slots that take a void* give up the compiler's signature check, so these fakes must match by
    // hand what the command functions call. The two slots assigned without a cast are still
    // checked.
    k.axs.axsCtrlBasedHomingCmd = reinterpret_cast<void*>(&homing);
    k.axs.axsCtrlBasedHomingGantryCmd = reinterpret_cast<void*>(&gantry);
    k.axs.axsProbeCmd = &probe;
    k.axs.axsProbeAbortCmd = &probeAbort;
    k.axs.axsProbeCmdEx = reinterpret_cast<void*>(&probeEx<0>);
    k.axs.axsProbeAbortCmdEx = reinterpret_cast<void*>(&probeEx<1>);
  }
  std::unique_ptr<FakeKernel> kernel;
  PLines lines;
};

TEST_F(ProbeFunctionsTest, CommandsPassTheirRecordsAndWriteTheCommandId) {
  for (const PCase& c : probeCases()) {
    PRec rec;
    if (c.fill) c.fill(rec);
    // Stale values, id 3 and error byte 1, show that a success overwrites both instead of leaving
    // what an earlier call wrote.
    rec.put<uint64_t>(c.r, 3);
    rec.put<uint8_t>(c.r + 8, 1);
    g_p = PSeen{};
    // Read before the call: the fake hands out the counter's old value and then raises it.
    const uint64_t expected = kernel->nextId.load();
    c.fn(rec.call);
    EXPECT_EQ(g_p.axis, "X1") << c.what;
    c.check();
    EXPECT_EQ(rec.get<uint64_t>(c.r), expected) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), 0u) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
    EXPECT_TRUE(lines.has(c.trace)) << c.what << ": " << c.trace;
  }
}

TEST_F(ProbeFunctionsTest, RefusalsAndMissingSlotsWriteTheirDiagnosis) {
  kernel->result = 0x00100001u;  // here only 0x00100000 counts as success
  for (const PCase& c : probeCases()) {
    PRec rec;
    if (c.fill) c.fill(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_NO_DIAG_AXIS) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  // Empties the slots after install, so the expected DIAG_NULLPTR needs the functions to see the
  // current table and test the slot before calling it. This comes last because the refusals above
  // need the fakes.
  kernel->axs = MotionCmdIf2AxsT{};
  const size_t before = kernel->callCount();
  for (const PCase& c : probeCases()) {
    PRec rec;
    if (c.fill) c.fill(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_NULLPTR) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  EXPECT_EQ(kernel->callCount(), before);
}

TEST_F(ProbeFunctionsTest, RecordsThatCannotBePassedOnNeverReachTheKernel) {
  const struct {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(PRec&)> fill;
  } cases[] = {
      {"slaves counted without an address", &ml_axsctrlbasedgantryhoming, 208,
       [](PRec& r) {
         r.homing();
         // A count of 2 with the address left at zero is refused, whereas a count of 0 with the
         // same null address is a valid case in the table above.
         r.put<uint16_t>(192, 2);
       }},
      {"trigger name unterminated", &ml_axsprobe, 176, [](PRec& r) { std::memset(r.bytes + 80, 'T', 16); }},
      {"abort trigger unterminated", &ml_axsprobeabort, 104, [](PRec& r) { std::memset(r.bytes + 80, 'T', 16); }},
  };
  for (const auto& c : cases) {
    PRec rec;
    c.fill(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  EXPECT_EQ(kernel->callCount(), 0u);
}

// Values that are no number or infinite are the kernel's to judge.
TEST_F(ProbeFunctionsTest, ValuesThatAreNoNumbersReachTheKernel) {
  // Usable in the lambdas below without a capture because it is constexpr and put takes its
  // argument by value; a reference parameter would require capturing it.
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(PRec&)> fill;
  } cases[] = {
      {"new position NaN", &ml_axsctrlbasedhoming, 192,
       [](PRec& r) {
         r.homing();
         r.put<double>(80, NaN);
       }},
      {"second limits infinite", &ml_axsctrlbasedhoming, 192,
       [](PRec& r) {
         r.homing();
         // 176 is 144 + 4 * 8, the last of the five values in the second set.
         r.put<double>(176, std::numeric_limits<double>::infinity());
       }},
      {"expectation window NaN", &ml_axsprobe, 176,
       [](PRec& r) {
         r.text(80, "T");
         r.put<double>(104 + 16, NaN);
       }},
  };
  // The fake refuses, so the outputs look like those of a rejected record. The raised call count
  // and a diagnosis other than DIAG_BAD_RECORD tell the two apart.
  kernel->result = 0xF0100004u;
  size_t calls = kernel->callCount();
  for (const auto& c : cases) {
    PRec rec;
    c.fill(rec);
    c.fn(rec.call);
    EXPECT_EQ(kernel->callCount(), ++calls) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    EXPECT_NE(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
}

// Converts there and back, so a field lost or narrowed on either way shows. The selector 0x12345
// comes back as 0x2345, its low sixteen bits, while the count 70000 survives whole; cut to sixteen
// bits it would be 4464.
TEST(ProbeHelperTest, ProbeDataGoesBackToTheIecRecordWithTheLowSixteenBits) {
  tagML_ProbeDataT iec{};
  ::motion::core::cmd::ProbeDataT d;
  d.measuringSignal = static_cast<::motion::core::cmd::probe::MeasuringSignalSel>(0x12345);
  d.measuringType = ::motion::core::cmd::probe::mt_undefine;
  d.evaluateEdge = ::motion::core::cmd::probe::posNeg;
  d.edgeDiffMode = 5;
  d.expectWindowActive = true;
  d.expectWindowStart = -1.5;
  d.expectWindowEnd = 2.5;
  d.markerFailureMaxCount = 70000;
  d.deadTimeNegative = 0.25;
  d.baseConfigFlag = true;
  probe::ProbeHelper::probeDataMotionToIec(d, iec);
  ::motion::core::cmd::ProbeDataT back;
  probe::ProbeHelper::probeDataIecToMotion(iec, back);
  EXPECT_EQ(back.measuringSignal, 0x2345);
  EXPECT_EQ(back.measuringType, -1);
  EXPECT_EQ(back.edgeDiffMode, 5);
  EXPECT_TRUE(back.expectWindowActive);
  EXPECT_EQ(back.expectWindowStart, -1.5);
  EXPECT_EQ(back.expectWindowEnd, 2.5);
  EXPECT_EQ(back.markerFailureMaxCount, 70000u);
  EXPECT_EQ(back.deadTimeNegative, 0.25);
  EXPECT_FALSE(back.levelMonitoring);
  EXPECT_TRUE(back.baseConfigFlag);
  // Any nonzero byte is true.
  iec.levelMonitoring = 7;
  probe::ProbeHelper::probeDataIecToMotion(iec, back);
  EXPECT_TRUE(back.levelMonitoring);
}

// Checks both sides of the boundary: 0 and 3 pass through as they are, 4 is the first value to
// become -1, and 99 stands for those further out.
TEST(ProbeHelperTest, StatusesFromFourOnReadAsMinusOne) {
  using ::motion::core::cmd::probe::ProbeStatus;
  EXPECT_EQ(probe::ProbeHelper::probeStatusMotionToIec(ProbeStatus::error), 3);
  EXPECT_EQ(probe::ProbeHelper::probeStatusMotionToIec(ProbeStatus::idle), 0);
  EXPECT_EQ(probe::ProbeHelper::probeStatusMotionToIec(static_cast<ProbeStatus>(4)), -1);
  EXPECT_EQ(probe::ProbeHelper::probeStatusMotionToIec(static_cast<ProbeStatus>(99)), -1);
}

}  // namespace
}  // namespace plc::cmp::motion::test
