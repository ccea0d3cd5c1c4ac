// The axis data readers and settings the sync extension fills (cam-in and
// flex-profile readers, flex-profile configuration, calculation pipeline),
// the kernel's sync-state, probe-value, transformation, product-frame and
// data-provider readers, and the collision guard state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "../src/impl/motion/ml_functions.h"
#include "externals_table.h"
#include "fake_kernel.h"
#include "motion/core/cfg/coord_sets.h"
#include "motion/core/collision_avoidance/collision_guard.h"
#include "motion/core/data/axs_data_types.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "trace_sink.h"
#include "plc/cmp/motion/plc_motion.h"

namespace plc::cmp::motion::test {
namespace {

// A data record big enough for the largest of these functions.
struct Big {
  // 2048 words are 16384 bytes. The largest use is the browse record, whose names end at 272 + 151
  // * 100 = 15372. Storage in uint64_t units keeps 8-byte fields aligned.
  std::vector<uint64_t> words = std::vector<uint64_t>(2048, 0);
  alignas(8) uint8_t call[16] = {};
  Big() {
    // The call block points into this object's own vector. A copied Big would have its own words
    // but still hand out the old address, so records are built and used in place.
    uint8_t* p = bytes();
    std::memcpy(call, &p, sizeof p);
    // Neither TRUE nor FALSE, so an unwritten result is noticed in both directions.
    call[8] = 0xEE;
    // The axis name at offset 0 is the default for these records; functions with another layout
    // have it overwritten by the test.
    std::strcpy(reinterpret_cast<char*>(p), "X1");
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  template <typename T>
  void put(size_t at, T v) {
    std::memcpy(bytes() + at, &v, sizeof v);
  }
  template <typename T>
  T get(size_t at) {
    T v;
    std::memcpy(&v, bytes() + at, sizeof v);
    return v;
  }
  std::string text(size_t at) { return reinterpret_cast<const char*>(bytes() + at); }
  void putText(size_t at, const char* t) { std::strcpy(reinterpret_cast<char*>(bytes() + at), t); }
  uint8_t result() const { return call[8]; }
};

struct Lines : ITraceSink {
  // Keeps the text and drops code and file, since the tests look for parts of messages. The lock
  // pairs with the one in has, as lines may be traced from another thread.
  void logRealTime(uint32_t, const char*, const char*, const char*, int, const char* text) override {
    std::lock_guard lock(mutex);
    lines.push_back(text);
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

// What the last slot call saw; each fake answers g_answer.
struct Seen {
  int calls = 0;
  std::string axis, text, text2;
  int selector = 0;
  int length = 0;
  uint64_t word = 0;
  int32_t from = 0, to = 0;
  double values[16] = {};
  uint32_t count = 0;
  uint32_t mode = 0;
} g_seen;
uint32_t g_answer = 0x00100000u;
// A fresh record of the call being made, counting on.
void begin(const char* axis, const char* text = "", const char* text2 = "") {
  Seen s;
  // Starting from an empty Seen drops values of an earlier call, so a field that a fake does not
  // set reads as 0 or empty; the call count alone is carried over.
  s.calls = g_seen.calls + 1;
  s.axis = axis;
  s.text = text;
  s.text2 = text2;
  g_seen = s;
}

// Slots of the sync extension are stored as void* and called through a type known to the function
// under test. The compiler cannot compare the two, so parameter order and widths here have to
// match by hand.
uint32_t textOut(void*, const char* axis, int length, char* buffer) {
  begin(axis);
  g_seen.length = length;
  // No terminator is left in the buffer. Given a length of 31, the text is P and 30 z, and the
  // function has to end it in the byte after that.
  std::memset(buffer, 'z', static_cast<size_t>(length));  // fills its whole capacity
  buffer[0] = 'P';
  return g_answer;
}
uint32_t selectorOut(void*, const char* axis, int selector, int32_t* out) {
  begin(axis);
  g_seen.selector = selector;
  *out = 1234;
  return g_answer;
}
uint32_t accessOut(void*, const char* axis, const char* group, uint32_t* out) {
  begin(axis, group);
  *out = 3;
  return g_answer;
}
uint32_t segmentOut(void*, const char* axis, uint32_t* out) {
  begin(axis);
  *out = 6;
  return g_answer;
}
uint32_t wordOut(void*, const char* axis, uint64_t* out) {
  begin(axis);
  *out = 0x1122334455667788ull;
  return g_answer;
}
uint32_t wordIn(void*, const char* axis, uint64_t control) {
  begin(axis);
  g_seen.word = control;
  return g_answer;
}

class DataFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    // Both tables start out empty, so a test begins with their functions missing and adds those it
    // needs. They are members because the kernel's data table points to them for as long as the
    // test runs.
    kernel->data.sys = &sys;
    kernel->data.calc = &calc;
    kernel->install();
    auto& on = DebugTrace::getEnableStates();
    // Tracing is switched on because several tests look for a message, and one expects none, which
    // would mean nothing with tracing off.
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&trace);
    g_seen = Seen{};
    g_answer = 0x00100000u;
  }
  void TearDown() override {
    // Comes first, while the Lines object still exists; after this the trace no longer refers to
    // it.
    detachTraceSink();
    kernel.reset();
    // The guard test installs a table that is a local array, so the pointer must not survive into
    // the next test.
    Frame::getInstance()->setMotionColAvoidIF(nullptr);
  }
  std::unique_ptr<FakeKernel> kernel;
  MotionDataIfSysT sys{};
  MotionDataIfCalcT calc{};
  Lines trace;
};

using Fn = void (*)(void*);

TEST_F(DataFunctionsTest, SyncExtensionReadersWriteTheirOutputOrTheAxisLastDiagnosis) {
  struct Case {
    const char* what;
    Fn fn;
    // A pointer to member names the slot, so one loop can empty, fill and empty it again in the
    // kernel's table for whichever function the row tests.
    MovExtSlot MotionDataIfAxsT::*slot;
    void* fake;
    // Offset of the error flag; the diagnosis code lies 8 bytes after it and the output, where
    // there is one, 16 bytes after it.
    size_t error;
    // Writes the inputs; checks the output after success.
    void (*prepare)(Big&);
    void (*check)(Big&);
  };
  auto none = [](Big&) {};
  // The flag's place follows from the inputs: 16 right after the axis name, 24 after a selector or
  // control word at 16, 48 after a 32-byte group name. The outputs are therefore at 32, 40 and 64.
  const Case cases[] = {
      {"cam-in point table", &ml_axsgetcaminactivepointtable, &MotionDataIfAxsT::getCamInActivePointTable,
       reinterpret_cast<void*>(&textOut), 16, none,
       [](Big& r) {
         EXPECT_EQ(g_seen.length, 31);
         EXPECT_EQ(r.text(32), "P" + std::string(30, 'z')) << "the STRING(31) stays ended";
       }},
      {"cam-in state", &ml_axsgetcaminstate, &MotionDataIfAxsT::getCamInState, reinterpret_cast<void*>(&selectorOut),
       24, [](Big& r) { r.put<int16_t>(16, -3); },
       [](Big& r) {
         EXPECT_EQ(g_seen.selector, -3) << "the selector widened with its sign";
         EXPECT_EQ(r.get<int32_t>(40), 1234);
       }},
      {"flex state", &ml_axsgetflexprofilestate, &MotionDataIfAxsT::getFlexProfileState,
       reinterpret_cast<void*>(&selectorOut), 24, [](Big& r) { r.put<int16_t>(16, 2); },
       [](Big& r) {
         EXPECT_EQ(g_seen.selector, 2);
         EXPECT_EQ(r.get<int32_t>(40), 1234);
       }},
      {"flex access state", &ml_axsgetflexprofileaccessstate, &MotionDataIfAxsT::getFlexProfileAccessState,
       reinterpret_cast<void*>(&accessOut), 48, [](Big& r) { r.putText(16, "GroupA"); },
       [](Big& r) {
         EXPECT_EQ(g_seen.text, "GroupA");
         EXPECT_EQ(r.get<int16_t>(64), 3);
       }},
      {"flex profile name", &ml_axsgetflexprofileactiveprofilename, &MotionDataIfAxsT::getFlexProfileActiveProfileName,
       reinterpret_cast<void*>(&textOut), 16, none, [](Big& r) { EXPECT_EQ(r.text(32).size(), 31u); }},
      {"flex segment", &ml_axsgetflexprofileactivesegment, &MotionDataIfAxsT::getFlexProfileActiveSegment,
       reinterpret_cast<void*>(&segmentOut), 16, none, [](Big& r) { EXPECT_EQ(r.get<uint32_t>(32), 6u); }},
      {"event condition control", &ml_axsgetflexprofileeventconditioncontrol,
       &MotionDataIfAxsT::getFlexProfileEventConditionControl, reinterpret_cast<void*>(&wordOut), 16, none,
       [](Big& r) { EXPECT_EQ(r.get<uint64_t>(32), 0x1122334455667788ull); }},
      {"event condition status", &ml_axsgetflexprofileeventconditionstatus,
       &MotionDataIfAxsT::getFlexProfileEventConditionStatus, reinterpret_cast<void*>(&wordOut), 16, none,
       [](Big& r) { EXPECT_EQ(r.get<uint64_t>(32), 0x1122334455667788ull); }},
      {"set event condition control", &ml_axssetflexprofileeventconditioncontrol,
       &MotionDataIfAxsT::setFlexProfileEventConditionControl, reinterpret_cast<void*>(&wordIn), 24,
       [](Big& r) { r.put<uint64_t>(16, 0x8000000000000001ull); },
       [](Big&) { EXPECT_EQ(g_seen.word, 0x8000000000000001ull); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the extension: the null-pointer reaction, no call.
    kernel->dataAxs.*c.slot = nullptr;
    Big absent;
    c.prepare(absent);
    c.fn(absent.call);
    EXPECT_EQ(absent.result(), 0);
    EXPECT_EQ(absent.get<uint8_t>(c.error), 1);
    EXPECT_EQ(absent.get<uint64_t>(c.error + 8), DIAG_NULLPTR);
    EXPECT_EQ(g_seen.calls, 0);

    kernel->dataAxs.*c.slot = c.fake;
    g_answer = 0x00100000u;
    Big ok;
    // The flag starts as set, so the 0 expected after a success shows that the function clears an
    // old error.
    ok.put<uint8_t>(c.error, 1);
    c.prepare(ok);
    c.fn(ok.call);
    EXPECT_EQ(ok.result(), 1);
    EXPECT_EQ(ok.get<uint8_t>(c.error), 0);
    EXPECT_EQ(ok.get<uint64_t>(c.error + 8), 0u);
    EXPECT_EQ(g_seen.axis, "X1");
    c.check(ok);

    g_answer = 0xF010000Du;
    Big refused;
    c.prepare(refused);
    c.fn(refused.call);
    EXPECT_EQ(refused.result(), 0);
    EXPECT_EQ(refused.get<uint8_t>(c.error), 1);
    EXPECT_EQ(refused.get<uint64_t>(c.error + 8), DIAG_NO_DIAG_AXIS) << "the axis' last diagnosis";
    EXPECT_TRUE(trace.has("  --> failed! error is 0xF010000D"));
    kernel->dataAxs.*c.slot = nullptr;
    // The next row again expects no calls while its slot is missing, so the counter has to return
    // to 0.
    g_seen = Seen{};
  }
}

TEST_F(DataFunctionsTest, AccessStateIsTwoWhileAskedAndFiveWhenItCouldNotBeRead) {
  // Without the extension's slot nothing is asked and the state stays.
  Big absent;
  // A value the function would not write by itself, so finding it again shows that the state was
  // left alone.
  absent.put<int16_t>(64, 77);
  ml_axsgetflexprofileaccessstate(absent.call);
  EXPECT_EQ(absent.get<uint64_t>(56), DIAG_NULLPTR);
  EXPECT_EQ(absent.get<int16_t>(64), 77);
  kernel->dataAxs.getFlexProfileAccessState = reinterpret_cast<void*>(&accessOut);
  Big unended;
  // 32 letters fill the group name from 16 to 47 with no terminator. The slot is present this
  // time, so the refusal comes from the text, and the state is set to 5 although nothing was
  // asked.
  std::memset(unended.bytes() + 16, 'g', 32);
  ml_axsgetflexprofileaccessstate(unended.call);
  EXPECT_EQ(unended.get<uint64_t>(56), DIAG_BAD_RECORD);
  EXPECT_EQ(unended.get<int16_t>(64), 5);
  EXPECT_EQ(g_seen.calls, 0) << "an unended group name never reaches the extension";
}

struct FlexSeen {
  int configs = 0, validates = 0;
  // Texts are kept as strings because the configuration hands over pointers that are not
  // guaranteed to outlive the call.
  std::string name, validated, profileText, unit0, unit5;
  bool checkUnits = false;
  double refVel = 0;
  size_t segments = 0, events = 0;
  double firstValue = 0, lastValue = 0;
  uint32_t stepMode = 0, law = 0, master = 0;
  std::string pointTable, segmentText;
  uint32_t evSegment = 0, evType = 0, evFlag = 0, evTag = 0;
  uint64_t evFurther = 0;
  double evValue = 0;
} g_flex;
// Separate from g_answer, so that configuring can succeed while validating is refused.
uint32_t g_validateAnswer = 0x00100000u;

// The configuration as the sync extension declares it.
struct SegmentIn {
  // These structs are read through a pointer that another unit filled. Order, types and padding
  // have to equal its declaration; a changed field here shifts the ones behind it without a
  // compile error.
  double values[14];
  uint32_t stepMode, law;
  const char* pointTableName;
  uint32_t master;
  const char* segmentText;
};
struct EventIn {
  uint32_t segment, type;
  double value;
  uint32_t flag;
  uint64_t further;
  uint32_t eventTag;
  const char* eventText;
};
struct CfgIn {
  const char* name;
  // Vectors cross the interface as objects, so both sides have to be built with the same standard
  // library layout.
  std::vector<SegmentIn> segments;
  std::vector<EventIn> events;
  double masterAxisRefVel;
  const char* curveSmithProfileData;
  const char* units[6];
  bool checkUnits;
};
uint32_t flexConfig(void*, const char* axis, const CfgIn* cfg) {
  ++g_flex.configs;
  g_flex.name = cfg->name;
  g_flex.profileText = cfg->curveSmithProfileData;
  g_flex.unit0 = cfg->units[0];
  g_flex.unit5 = cfg->units[5];
  g_flex.checkUnits = cfg->checkUnits;
  g_flex.refVel = cfg->masterAxisRefVel;
  g_flex.segments = cfg->segments.size();
  g_flex.events = cfg->events.size();
  if (!cfg->segments.empty()) {
    // The last segment is inspected, not the first: its values carry its index, so they show that
    // the conversion got to the end and kept the order.
    const SegmentIn& s = cfg->segments.back();
    g_flex.firstValue = s.values[0];
    g_flex.lastValue = s.values[13];
    g_flex.stepMode = s.stepMode;
    g_flex.law = s.law;
    g_flex.master = s.master;
    g_flex.pointTable = s.pointTableName;
    g_flex.segmentText = s.segmentText;
  }
  if (!cfg->events.empty()) {
    const EventIn& e = cfg->events.front();
    g_flex.evSegment = e.segment;
    g_flex.evType = e.type;
    g_flex.evValue = e.value;
    g_flex.evFlag = e.flag;
    g_flex.evFurther = e.further;
    g_flex.evTag = e.eventTag;
  }
  (void)axis;
  return g_answer;
}
uint32_t flexValidate(void*, const char*, const char* group) {
  ++g_flex.validates;
  g_flex.validated = group;
  return g_validateAnswer;
}

void fillFlex(Big& r, uint16_t segments, uint16_t events) {
  r.putText(16, "Prof1");
  r.put<uint16_t>(32, segments);
  r.put<uint16_t>(34, events);
  // Fills the 64 segments whatever count the record states, so a test can state a wrong count.
  // With 176 bytes a segment they run from 40 to 40 + 176 * 64 = 11304, where the first event
  // begins.
  for (size_t i = 0; i < 64; ++i) {
    const size_t at = 40 + 176 * i;
    // Value v of segment i is i + 0.01 * v, so the last value of segment 63 is 63.13 and a mix-up
    // of index or offset shows in the number.
    for (size_t v = 0; v < 14; ++v) r.put<double>(at + 8 * v, static_cast<double>(i) + 0.01 * static_cast<double>(v));
    r.put<int16_t>(at + 112, -1);
    r.put<int16_t>(at + 114, 7);
    r.putText(at + 116, "Table");
    // The largest UINT: widened with a sign it would become 0xFFFFFFFF instead of 65535. The step
    // mode -1 above covers the opposite mistake.
    r.put<uint16_t>(at + 168, 65535);
  }
  r.put<uint16_t>(11304, 3);
  r.put<int16_t>(11306, -2);
  r.put<double>(11312, 90.5);
  // 40000 does not fit a signed 16-bit value, so the flag shows that it is read without a sign,
  // while the -5 after it has to keep its sign up to 64 bits.
  r.put<uint16_t>(11320, 40000);
  r.put<int16_t>(11322, -5);
  r.put<uint16_t>(11324, 9);
  r.put<double>(12840, 2.5);
  const char* units[6] = {"deg", "deg/s", "mm", "mm/s", "mm/s^2", "mm/s^3"};
  // Six units of 16 bytes run from 12848 to 12943, directly before the flag that asks for the unit
  // check.
  for (size_t i = 0; i < 6; ++i) r.putText(12848 + 16 * i, units[i]);
  r.put<uint8_t>(12944, 1);
}

TEST_F(DataFunctionsTest, FlexProfileConfigurationBuildsTheExtensionsRecordAndValidatesIt) {
  g_flex = FlexSeen{};
  Big absent;
  fillFlex(absent, 1, 1);
  // One of the two slots is set. The function must find out that validation is missing before it
  // configures anything, which the count of 0 below confirms.
  kernel->dataAxs.axsFlexprofileConfig = reinterpret_cast<void*>(&flexConfig);
  ml_axssetflexprofileconfiguration(absent.call);
  EXPECT_EQ(absent.get<uint64_t>(12960), DIAG_NULLPTR) << "the validation slot is missing";
  EXPECT_EQ(g_flex.configs, 0);

  kernel->dataAxs.axsFlexprofileValidate = reinterpret_cast<void*>(&flexValidate);
  Big rec;
  // 100 is beyond the 64 segments the record holds. Taken literally, the copy would run on into
  // the event data from 11304.
  fillFlex(rec, 100, 1);
  ml_axssetflexprofileconfiguration(rec.call);
  EXPECT_EQ(rec.result(), 1);
  EXPECT_EQ(rec.get<uint8_t>(12952), 0);
  EXPECT_EQ(g_flex.segments, 64u) << "a segment count of 100 passes 64";
  EXPECT_EQ(g_flex.events, 1u);
  EXPECT_EQ(g_flex.name, "Prof1");
  EXPECT_EQ(g_flex.validated, "Prof1");
  EXPECT_EQ(g_flex.refVel, 2.5);
  EXPECT_EQ(g_flex.unit0, "deg");
  EXPECT_EQ(g_flex.unit5, "mm/s^3");
  EXPECT_TRUE(g_flex.checkUnits);
  EXPECT_NE(g_flex.profileText.find("profile specific data"), std::string::npos);
  EXPECT_EQ(g_flex.firstValue, 63.0);
  // 63 + 0.01 * 13 is rounded in floating point, so this comparison allows a few units in the last
  // place; 63.0 above is exact.
  EXPECT_DOUBLE_EQ(g_flex.lastValue, 63.13);
  EXPECT_EQ(g_flex.stepMode, 0xFFFFFFFFu) << "INT widened with its sign";
  EXPECT_EQ(g_flex.law, 7u);
  EXPECT_EQ(g_flex.master, 65535u) << "UINT widened without sign";
  EXPECT_EQ(g_flex.pointTable, "Table");
  EXPECT_NE(g_flex.segmentText.find("segment specific data"), std::string::npos);
  EXPECT_EQ(g_flex.evSegment, 3u);
  EXPECT_EQ(g_flex.evType, static_cast<uint32_t>(-2));
  EXPECT_EQ(g_flex.evValue, 90.5);
  EXPECT_EQ(g_flex.evFlag, 40000u);
  EXPECT_EQ(g_flex.evFurther, static_cast<uint64_t>(-5));
  EXPECT_EQ(g_flex.evTag, 9u);

  struct Case {
    const char* what;
    uint32_t config, validate;
    int validates;
  };
  // A refused configuration is not followed by a validation, hence 0 validations in the first row
  // and 1 in the second. Both end with the axis' last diagnosis.
  const Case failures[] = {{"configuration refused", 0xF010000Cu, 0x00100000u, 0},
                           {"validation refused", 0x00100000u, 0xF010000Cu, 1}};
  for (const Case& c : failures) {
    g_flex = FlexSeen{};
    g_answer = c.config;
    g_validateAnswer = c.validate;
    Big r;
    fillFlex(r, 2, 0);
    ml_axssetflexprofileconfiguration(r.call);
    EXPECT_EQ(r.result(), 0) << c.what;
    EXPECT_EQ(r.get<uint64_t>(12960), DIAG_NO_DIAG_AXIS) << c.what;
    EXPECT_EQ(g_flex.validates, c.validates) << c.what;
    EXPECT_TRUE(trace.has("  --> failed! error is 0xF010000C")) << c.what;
  }
  // Both answers are globals; back to success, or the next part would fail for the wrong reason.
  g_validateAnswer = 0x00100000u;

  g_flex = FlexSeen{};
  g_answer = 0x00100000u;
  Big nan;
  fillFlex(nan, 3, 0);
  // The second value of the third segment: 40 + 176 * 2 + 8 = 400. The function passes it on
  // without a check of its own.
  nan.put<double>(40 + 176 * 2 + 8, std::numeric_limits<double>::quiet_NaN());
  ml_axssetflexprofileconfiguration(nan.call);
  EXPECT_EQ(nan.get<uint64_t>(12960), 0u);
  EXPECT_EQ(g_flex.configs, 1) << "a value that is no number is the extension's to judge";
}

MotionResult pipeline(void*, const char* axis, const char* name, uint32_t mode, const char* further,
                      const double* inputs, uint32_t count, double* result) {
  begin(axis, name, further);
  g_seen.mode = mode;
  g_seen.count = count;
  // values has room for 16 numbers and the count is not checked here. The function under test has
  // to turn away 17 before it calls this slot.
  for (uint32_t i = 0; i < count; ++i) g_seen.values[i] = inputs[i];
  *result = 42.25;
  return g_answer;
}

TEST_F(DataFunctionsTest, CalculationPipelineRefusesMoreThanSixteenInputsAndJudgesBySign) {
  struct Case {
    const char* what;
    bool slot;
    uint32_t count;
    uint32_t answer;
    uint64_t diag;
    double value;
  };
  // Success is decided by the sign of the 32-bit answer: 0x00000001 counts as success, while
  // 0xF010000C has its top bit set and is negative. The 17 inputs are refused before the slot is
  // called.
  const Case cases[] = {
      {"success", true, 3, 0x00100000u, 0, 42.25},
      {"any positive result", true, 16, 0x00000001u, 0, 42.25},
      {"17 inputs", true, 17, 0x00100000u, diagCode(0x090F2040u, 0x0C560270u), 0},
      {"negative result", true, 2, 0xF010000Cu, DIAG_NO_DIAG_AXIS, 0},
      {"no extension", false, 2, 0x00100000u, DIAG_NULLPTR, 0},
  };
  for (const Case& c : cases) {
    kernel->dataAxs.axsRunCalculationPipeline = c.slot ? reinterpret_cast<void*>(&pipeline) : nullptr;
    g_seen = Seen{};
    g_answer = c.answer;
    Big r;
    r.putText(16, "Pipe");
    // The INT -1 must arrive as 0xFFFFFFFF. The second axis name follows directly at 50, so a mode
    // read with four bytes would take in its first letters.
    r.put<int16_t>(48, -1);
    r.putText(50, "Master");
    for (int i = 0; i < 16; ++i) r.put<double>(72 + 8 * i, i + 0.5);
    r.put<uint32_t>(200, c.count);
    // The fake writes 42.25 even when it refuses, and 99.0 is there before the call. A 0 after a
    // failure therefore shows that the function cleared the result itself.
    r.put<double>(224, 99.0);
    ml_axsruncalculationpipeline(r.call);
    EXPECT_EQ(r.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(r.get<uint64_t>(216), c.diag) << c.what;
    EXPECT_EQ(r.get<double>(224), c.value) << c.what << ": the result is 0 unless the pipeline gave one";
    const bool called = c.slot && c.count <= 16;
    EXPECT_EQ(g_seen.calls, called ? 1 : 0) << c.what;
    if (called) {
      EXPECT_EQ(g_seen.text, "Pipe") << c.what;
      EXPECT_EQ(g_seen.text2, "Master") << c.what;
      EXPECT_EQ(g_seen.mode, 0xFFFFFFFFu) << c.what;
      EXPECT_EQ(g_seen.count, c.count) << c.what;
      // Input i is i + 0.5, so the last of count inputs is count - 0.5: with 3 inputs, values[2]
      // is 2.5.
      EXPECT_EQ(g_seen.values[c.count - 1], c.count - 0.5) << c.what;
    }
  }
  EXPECT_TRUE(trace.has("InputsSize = 17, Maximum size = 16"));
}

uint32_t g_syncState = 0;
MotionResult syncState(void*, const char* axis, uint32_t* state) {
  begin(axis);
  *state = g_syncState;
  return g_answer;
}

TEST_F(DataFunctionsTest, SyncMotionStateAcceptsZeroToFourAndIsFourOtherwise) {
  struct Case {
    const char* what;
    bool slot;
    uint32_t answer, state;
    uint64_t diag;
    int16_t written;
  };
  // A failure writes 4 over the 77 put there, even if the slot is missing. State 5 is refused
  // although the kernel reported success, and an answer of plain 0 counts as success too.
  const Case cases[] = {
      {"in sync", true, 0x00100000u, 2, 0, 2},
      {"zero", true, 0x00000000u, 0, 0, 0},
      {"state 5", true, 0x00100000u, 5, diagCode(0x090F2040u, 0x0C560270u), 4},
      {"refused", true, 0xF010000Du, 1, DIAG_NO_DIAG_AXIS, 4},
      {"no slot", false, 0x00100000u, 1, DIAG_NULLPTR, 4},
  };
  for (const Case& c : cases) {
    kernel->dataAxs.getAxisSyncMotionState = c.slot ? reinterpret_cast<void*>(&syncState) : nullptr;
    g_answer = c.answer;
    g_syncState = c.state;
    Big r;
    // Not a value the function should leave in place; in each row the expected state differs from
    // it.
    r.put<int16_t>(32, 77);
    ml_axsgetsyncmotionstate(r.call);
    EXPECT_EQ(r.result(), c.diag == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(r.get<uint64_t>(24), c.diag) << c.what;
    EXPECT_EQ(r.get<int16_t>(32), c.written) << c.what;
  }
  EXPECT_TRUE(trace.has("invalid sync motion state returned ( Axis= X1, SynMotionState= 5 )"));
}

uint32_t g_probeStatus = 0;
int32_t g_probeIndex = -9;
uint32_t g_probeLeading = 0;
MotionResult probeValues(void*, const char*, int32_t index, ::motion::core::data::ActualProbeValueT* v) {
  g_probeIndex = index;
  // Read before the fake changes the structure: the caller has to set leading, to 100 as checked
  // below, before it asks.
  g_probeLeading = v->leading;
  v->valid = true;
  v->values[0] = 1.25;
  v->values[1] = 2.5;
  v->values[2] = -3.75;
  for (uint32_t i = 0; i < 4; ++i) v->info[i] = 10 + i;
  // The fifth info word is the one the function turns into the status at 88; the first four are
  // copied as they are to 72 through 84.
  v->info[4] = g_probeStatus;
  return g_answer;
}

TEST_F(DataFunctionsTest, ProbeValuesAreCopiedAndTheStatusMapped) {
  Big absent;
  ml_getaxisprobevalues(absent.call);
  EXPECT_EQ(absent.get<uint64_t>(32), DIAG_NULLPTR);
  kernel->dataAxs.getAxisProbeValues = reinterpret_cast<void*>(&probeValues);
  struct Case {
    uint32_t answer, status;
    int16_t mapped;
  };
  // Status 3 is passed on and 4 becomes -1 while the read still succeeds. In the third row the
  // fake fills the structure but refuses, so the copied fields must stay 0.
  for (const Case c : {Case{0x00100000u, 3, 3}, Case{0x00100000u, 4, -1}, Case{0xF010000Du, 0, 0}}) {
    g_answer = c.answer;
    g_probeStatus = c.status;
    Big r;
    r.put<int16_t>(16, 1);
    ml_getaxisprobevalues(r.call);
    EXPECT_EQ(g_probeIndex, 1);
    EXPECT_EQ(g_probeLeading, 100u);
    if (c.answer != 0x00100000u) {
      EXPECT_EQ(r.result(), 0);
      // A refusal gives this fixed code here, not the axis' last diagnosis that the sync extension
      // readers report.
      EXPECT_EQ(r.get<uint64_t>(32), diagCode(0x090F2001u, 0x0C570002u));
      EXPECT_EQ(r.get<uint8_t>(40), 0) << "nothing copied from a refused read";
      continue;
    }
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.get<uint8_t>(40), 1);
    EXPECT_EQ(r.get<double>(48), 1.25);
    EXPECT_EQ(r.get<double>(64), -3.75);
    EXPECT_EQ(r.get<uint32_t>(72), 10u);
    EXPECT_EQ(r.get<uint32_t>(84), 13u);
    EXPECT_EQ(r.get<int16_t>(88), c.mapped) << c.status;
  }
}

MotionResult coordTransform(void*, const char* kin, double* values, int32_t from, int32_t to) {
  begin(kin);
  g_seen.from = from;
  g_seen.to = to;
  // Works in place on the array it is given. The function must pass a copy, or the input values in
  // the record would be doubled as well.
  for (int i = 0; i < 16; ++i) values[i] *= 2;
  return g_answer;
}

TEST_F(DataFunctionsTest, CoordTransformTransformsACopyOfTheInputInTheOutput) {
  kernel->dataKin.kinCoordTransform = reinterpret_cast<void*>(&coordTransform);
  Big r;
  // MCS is passed as 3, and the lower-case pcs matches no name and is passed as 0. The call is
  // made all the same and its answer decides the result.
  r.putText(16, "MCS");
  r.putText(32, "pcs");
  for (int i = 0; i < 16; ++i) r.put<double>(48 + 8 * i, i);
  ml_kincoordtransform(r.call);
  EXPECT_EQ(r.result(), 1);
  EXPECT_EQ(g_seen.from, 3);
  EXPECT_EQ(g_seen.to, 0) << "lower case is no coordinate system";
  // Input value 15 at 48 + 120 = 168 is unchanged and its doubled copy, 30, stands at 192 + 120 =
  // 312.
  EXPECT_EQ(r.get<double>(48 + 8 * 15), 15.0) << "the input stays";
  EXPECT_EQ(r.get<double>(192 + 8 * 15), 30.0);

  Big inf;
  inf.putText(16, "MCS");
  inf.putText(32, "PCS");
  inf.put<double>(48, std::numeric_limits<double>::infinity());
  ml_kincoordtransform(inf.call);
  // The count of 2 includes the first call of this test, since begin carries it on. Infinity
  // doubled is still infinity, so the output shows that it went through.
  EXPECT_EQ(g_seen.calls, 2) << "a value that is no number is the kernel's to judge";
  EXPECT_EQ(inf.get<double>(192), std::numeric_limits<double>::infinity());
}

namespace ca = ::motion::core::collision_avoidance;
struct GuardSeen {
  int calls = 0;
  double first = 0, last = 0;
  uint32_t mode = 0;
} g_guard;
ca::CollisionGuardState g_guardState = ca::UNKNOWN;
uint32_t guardState(void*, const ca::CollisionGuardParams* p, ca::CollisionGuardState* state) {
  // Keeps the first and last distance and the mode, enough to show that the eleven numbers arrive
  // in order, and counts the call on.
  g_guard = GuardSeen{g_guard.calls + 1, p->emergencyStopDist, p->hysteresis, p->prevState};
  *state = g_guardState;
  return g_answer;
}

TEST_F(DataFunctionsTest, GuardStateAsksTheExtensionOnlyWithAKnownMode) {
  Big absent;
  ml_getcollisionguardstate(absent.call);
  EXPECT_EQ(absent.get<uint64_t>(104), DIAG_NULLPTR) << "no extension";
  // The array takes the place of the interface type through a cast, so the position of guardState
  // in it has to match that type. It is a local; TearDown clears the pointer to it.
  void* table[3] = {this, reinterpret_cast<void*>(&guardState), nullptr};
  Frame::getInstance()->setMotionColAvoidIF(reinterpret_cast<MotionCollisionAvoidanceIfT*>(table));
  struct Case {
    const char* what;
    int16_t mode;
    uint32_t answer;
    uint32_t state;
    bool ok;
  };
  // Mode 7 is refused before the extension is asked; a refusal and the unknown state 9 come after
  // the call. The three failures share one code and leave the program's state at 77.
  const Case cases[] = {{"found", 2, 0x00100000u, 4, true},
                        {"mode 7", 7, 0x00100000u, 4, false},
                        {"refused", 1, 0xF0100001u, 4, false},
                        {"state 9", 1, 0x00100000u, 9, false}};
  for (const Case& c : cases) {
    g_guard = GuardSeen{};
    g_answer = c.answer;
    g_guardState = static_cast<ca::CollisionGuardState>(c.state);
    Big r;
    // This record has no axis name: eleven doubles fill bytes 0 to 87, over the default X1, and
    // the mode follows at 88. Value i is 0.5 + i, so the last one is 10.5.
    for (int i = 0; i < 11; ++i) r.put<double>(8 * i, 0.5 + i);
    r.put<int16_t>(88, c.mode);
    r.put<int16_t>(112, 77);
    ml_getcollisionguardstate(r.call);
    EXPECT_EQ(r.result(), c.ok ? 1 : 0) << c.what;
    EXPECT_EQ(r.get<uint64_t>(104), c.ok ? 0u : diagCode(0x090F2001u, 0x0C570002u)) << c.what;
    EXPECT_EQ(r.get<int16_t>(112), c.ok ? 4 : 77) << c.what;
    EXPECT_EQ(g_guard.calls, c.mode == 7 ? 0 : 1) << c.what;
    if (g_guard.calls == 1) {
      EXPECT_EQ(g_guard.first, 0.5) << c.what;
      EXPECT_EQ(g_guard.last, 10.5) << c.what;
      EXPECT_EQ(g_guard.mode, static_cast<uint32_t>(c.mode)) << c.what;
    }
  }
}

std::string g_inUnit, g_outUnit;
double g_points[3][3] = {};
MotionResult pcs(void*, const double* a, const double* b, const double* c, ::motion::core::cfg::PCSSet* set,
                 const char* in, const char* out) {
  for (int i = 0; i < 3; ++i) {
    g_points[0][i] = a[i];
    g_points[1][i] = b[i];
    g_points[2][i] = c[i];
    // The set is filled before the answer is given, so a refusal comes with values that the
    // function must not copy into the record.
    set->offsetXyz[i].value = 1.0 + i;
    set->rotationZyz[i].value = 10.0 + i;
  }
  g_inUnit = in;
  g_outUnit = out;
  return g_answer;
}

TEST_F(DataFunctionsTest, ProductFrameFromThreePointsGivesOffsetsThenRotations) {
  Big absent;
  ml_getpcsfromthreepoints(absent.call);
  EXPECT_EQ(absent.get<uint64_t>(424), DIAG_NULLPTR);
  calc.getPCSFromThreePoints = reinterpret_cast<void*>(&pcs);
  for (uint32_t answer : {0x00100000u, 0xF010000Cu}) {
    g_answer = answer;
    Big r;
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < 3; ++i) r.put<double>(128 * p + 8 * i, 100.0 * p + i);
    r.putText(384, "mm");
    r.putText(400, "m");
    ml_getpcsfromthreepoints(r.call);
    EXPECT_EQ(g_points[2][1], 201.0);
    EXPECT_EQ(g_inUnit, "mm");
    EXPECT_EQ(g_outUnit, "m");
    if (answer == 0x00100000u) {
      EXPECT_EQ(r.result(), 1);
      // Offsets take 432 to 455 and rotations 456 to 479. The fake's values 1, 2, 3 and 10, 11, 12
      // show a swap of the two groups as well as one within a group.
      EXPECT_EQ(r.get<double>(432), 1.0);
      EXPECT_EQ(r.get<double>(448), 3.0);
      EXPECT_EQ(r.get<double>(456), 10.0);
      EXPECT_EQ(r.get<double>(472), 12.0);
      EXPECT_TRUE(trace.has(" --> success!"));
    } else {
      EXPECT_EQ(r.result(), 0);
      EXPECT_EQ(r.get<uint8_t>(416), 1);
      EXPECT_NE(r.get<uint64_t>(424), 0u);
      EXPECT_EQ(r.get<double>(432), 0.0) << "nothing copied from a refusal";
    }
  }
}

std::vector<std::string> g_names;
std::string g_path;
MotionResult browse(void*, const std::string& path, std::vector<std::string>& names) {
  g_path = path;
  // Delivers the full list whatever page the program wants; choosing the page is left to the
  // function under test.
  names = g_names;
  return g_answer;
}

TEST_F(DataFunctionsTest, BrowseCopiesOnePageOfAHundredNamesEachCutToItsString) {
  sys.browseDataProvider = reinterpret_cast<void*>(&browse);
  g_names.clear();
  for (int i = 0; i < 150; ++i) g_names.push_back("n" + std::to_string(i));
  // Index 120 is on page 1 at place 20, so its field starts at 272 + 151 * 20 = 3292. Of its 200
  // letters 150 fit beside the terminator.
  g_names[120] = std::string(200, 'L');
  struct Case {
    const char* what;
    int32_t page;
    uint32_t answer;
    size_t filled;
  };
  // 150 names make a full page 0 and a half page 1. A page beyond the end or below 0 is a success
  // with no names, while a refusal also leaves the names empty but sets an error.
  const Case cases[] = {{"page 0", 0, 0x00100000u, 100},
                        {"page 1", 1, 0x00100000u, 50},
                        {"beyond", 2, 0x00100000u, 0},
                        {"negative", -1, 0x00100000u, 0},
                        {"refused", 0, 0xF010000Du, 0}};
  for (const Case& c : cases) {
    g_answer = c.answer;
    Big r;
    r.putText(0, "axes/X1");
    r.put<int32_t>(252, c.page);
    // The 100 fields are full of old text, so an empty name afterwards means that the function
    // cleared it. Otherwise page 1 would show leftovers in its last 50 fields.
    std::memset(r.bytes() + 272, 'x', 151 * 100);  // stale names
    ml_browsedataprovider(r.call);
    EXPECT_EQ(g_path, "axes/X1") << c.what;
    EXPECT_EQ(r.result(), c.answer == 0x00100000u ? 1 : 0) << c.what;
    EXPECT_EQ(r.get<uint64_t>(264), c.answer == 0x00100000u ? 0u : diagCode(0x090F0071u, 0x0C560290u)) << c.what;
    size_t filled = 0;
    for (size_t i = 0; i < 100; ++i) filled += r.text(272 + 151 * i).empty() ? 0 : 1;
    EXPECT_EQ(filled, c.filled) << c.what;
    if (c.page == 1 && filled > 0) {
      EXPECT_EQ(r.text(272), "n100") << c.what;
      EXPECT_EQ(r.text(272 + 151 * 20), std::string(150, 'L')) << c.what << ": cut to 150";
    }
  }
}

MotionResult readHandle(void*, const std::string& path, const void*& handle) {
  g_path = path;
  // Set even when the answer is a refusal, so the 0 expected in those rows must come from the
  // function and not from an untouched handle.
  handle = reinterpret_cast<const void*>(0x1234);
  return g_answer;
}

TEST_F(DataFunctionsTest, ReadHandleIsStoredOrZeroWithTheCodeOfTheRefusal) {
  // Without the kernel's slot nothing is asked: the handle is the program's.
  Big absent;
  absent.putText(0, "axes/X1/pos");
  absent.put<uint64_t>(168, 5);
  ml_getdataproviderreadhandle(absent.call);
  EXPECT_EQ(absent.result(), 0);
  EXPECT_EQ(absent.get<uint8_t>(152), 1);
  EXPECT_EQ(absent.get<uint64_t>(160), DIAG_NULLPTR);
  EXPECT_EQ(absent.get<uint64_t>(168), 5u);
  sys.getDataProviderReadHandle = reinterpret_cast<void*>(&readHandle);
  struct Case {
    uint32_t answer;
    uint64_t diag, handle;
  };
  // The two refusals lead to different detailed codes, so the function looks at which refusal it
  // got and not just at success or failure.
  const Case cases[] = {{0x00100000u, 0, 0x1234},
                        {0xF010000Bu, diagCode(0x090F0071u, 0x0C560292u), 0},
                        {0xF010000Du, diagCode(0x090F0071u, 0x0C560291u), 0}};
  for (const Case& c : cases) {
    g_answer = c.answer;
    Big r;
    r.putText(0, "axes/X1/pos");
    // An old handle; after a refusal it has to be replaced by 0, unlike in the case without a
    // slot, where it stays.
    r.put<uint64_t>(168, 5);
    ml_getdataproviderreadhandle(r.call);
    EXPECT_EQ(g_path, "axes/X1/pos");
    EXPECT_EQ(r.result(), c.diag == 0 ? 1 : 0);
    EXPECT_EQ(r.get<uint64_t>(160), c.diag);
    EXPECT_EQ(r.get<uint64_t>(168), c.handle);
  }
}


// A STRING without its terminator would let the kernel read past the
// record: every text of these settings and readers is checked first, and
// such a record reaches no kernel function.
TEST_F(DataFunctionsTest, TextsWithoutTheirEndNeverReachTheKernel) {
  // The slots used below are filled first. With one missing, a record could be refused for that
  // reason and the test would say nothing about its texts.
  kernel->dataAxs.axsRunCalculationPipeline = reinterpret_cast<void*>(&pipeline);
  kernel->dataAxs.axsFlexprofileConfig = reinterpret_cast<void*>(&flexConfig);
  kernel->dataAxs.axsFlexprofileValidate = reinterpret_cast<void*>(&flexValidate);
  sys.browseDataProvider = reinterpret_cast<void*>(&browse);
  sys.getDataProviderReadHandle = reinterpret_cast<void*>(&readHandle);
  calc.getPCSFromThreePoints = reinterpret_cast<void*>(&pcs);
  struct Case {
    const char* what;
    Fn fn;
    size_t error, diag;
    // A std::function and not a plain pointer, because the pipeline rows capture pipe.
    std::function<void(Big&)> fill;
  };
  const auto pipe = [](Big& r) {
    r.putText(16, "Pipe");
    r.putText(50, "Master");
    r.put<uint32_t>(200, 1);
  };
  // A row starts from valid inputs and fills one text to its full length, so the terminator is
  // missing in that field alone. The point table name takes 51 letters and the browse path 252,
  // right up to the next field.
  const Case cases[] = {
      {"pipeline axis", &ml_axsruncalculationpipeline, 208, 216,
       [&](Big& r) { pipe(r); std::memset(r.bytes(), 'A', 16); }},
      {"pipeline name", &ml_axsruncalculationpipeline, 208, 216,
       [&](Big& r) { pipe(r); std::memset(r.bytes() + 16, 'P', 32); }},
      {"pipeline further axis", &ml_axsruncalculationpipeline, 208, 216,
       [&](Big& r) { pipe(r); std::memset(r.bytes() + 50, 'M', 16); }},
      {"flex profile name", &ml_axssetflexprofileconfiguration, 12952, 12960,
       [](Big& r) { fillFlex(r, 1, 0); std::memset(r.bytes() + 16, 'F', 16); }},
      {"flex unit", &ml_axssetflexprofileconfiguration, 12952, 12960,
       [](Big& r) { fillFlex(r, 1, 0); std::memset(r.bytes() + 12928, 'U', 16); }},
      {"flex point table", &ml_axssetflexprofileconfiguration, 12952, 12960,
       [](Big& r) { fillFlex(r, 1, 0); std::memset(r.bytes() + 40 + 116, 'T', 51); }},
      {"browse path", &ml_browsedataprovider, 256, 264, [](Big& r) { std::memset(r.bytes(), 'p', 252); }},
      {"read handle path", &ml_getdataproviderreadhandle, 152, 160, [](Big& r) { std::memset(r.bytes(), 'p', 152); }},
      {"input unit", &ml_getpcsfromthreepoints, 416, 424,
       [](Big& r) { std::memset(r.bytes() + 384, 'm', 16); r.putText(400, "m"); }},
      {"output unit", &ml_getpcsfromthreepoints, 416, 424,
       [](Big& r) { r.putText(384, "mm"); std::memset(r.bytes() + 400, 'm', 16); }},
  };
  for (const Case& c : cases) {
    // The records of the fakes are emptied before the call; what they hold afterwards can only
    // come from this row, and it has to be nothing.
    g_seen = Seen{};
    g_flex = FlexSeen{};
    g_path.clear();
    g_inUnit.clear();
    Big r;
    c.fill(r);
    c.fn(r.call);
    EXPECT_EQ(r.result(), 0) << c.what;
    EXPECT_EQ(r.get<uint8_t>(c.error), 1) << c.what;
    EXPECT_EQ(r.get<uint64_t>(c.diag), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(g_seen.calls, 0) << c.what;
    EXPECT_EQ(g_flex.configs, 0) << c.what;
    EXPECT_TRUE(g_path.empty()) << c.what;
    EXPECT_TRUE(g_inUnit.empty()) << c.what;
  }
  // The diagnosis in the record is the whole answer.
  std::lock_guard lock(trace.mutex);
  // front is evaluated only when the check fails, and the list then has a first line to show. The
  // lock is held because the list is read directly, not through has.
  EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
}

// Every external with no table at all: FALSE, error TRUE somewhere in the
// record, and nothing written past a generous record (the sweep runs
// under the sanitizers too).
TEST_F(DataFunctionsTest, EveryFunctionWithoutTablesAnswersFalse) {
  kernel->uninstall();
  // These are left out because they do not share the answer checked below: ml_createkinematic and
  // ml_cfgkinaxs, for example, take their parameters without a call block and answer 0 or -1.
  const std::string older[] = {"motiongiveapptoruntime", "ml_createaxis", "ml_createkinematic", "ml_cfgkinaxs",
                               "ml_readstate",           "ml_reqstate",   "ml_axisactpos",      "ml_axisactposrt"};
  size_t swept = 0;
  for (const PlcApiEntry* e = externalsTable(); e->pfFunction != nullptr; ++e) {
    const std::string name = e->pszName;
    if (std::find(std::begin(older), std::end(older), name) != std::end(older)) continue;
    Big rec;
    // Offset 16 holds different things in different records; the text gives those that expect a
    // name there a valid, ended one.
    rec.putText(16, "Src");
    // The table stores functions under one general pointer type; they are called here through the
    // signature they share, a single pointer to the call block.
    reinterpret_cast<void (*)(void*)>(e->pfFunction)(rec.call);
    EXPECT_EQ(rec.result(), 0) << name;
    ++swept;
  }
  // Guards against a sweep that passes because it ran over nothing. The table of 164 entries
  // without the 8 named above leaves 156, a little over the limit.
  EXPECT_GE(swept, 150u);
}

}  // namespace
}  // namespace plc::cmp::motion::test
