// The ml_* functions on the kernel's tables: the command and reader
// patterns, absent tables, refusals, records that cannot be passed on, and
// a withdrawal while calls are inside a table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "../src/impl/motion/ml_functions.h"
#include "externals_table.h"
#include "fake_kernel.h"
#include "motion/core/collision_avoidance/collision_guard.h"
#include "plc/cmp/motion/cmd_helper.h"
#include "plc/cmp/motion/debug_trace.h"
#include "trace_sink.h"
#include "plc/cmp/motion/plc_motion.h"
#include "motion/core/debug_trace.h"
#include "motion/common/testing/cycle_trace_seam.h"

namespace plc::cmp::motion::test {
namespace {

// A data record with its call record, as the runtime hands them over.
struct Record {
  // Offsets used by the tests count from the start of this buffer. The furthest field they touch
  // is the diagnosis of the linear moves, at 272 + 16 = 288 up to 295, so the buffer leaves ample
  // room.
  alignas(8) uint8_t bytes[1024];
  alignas(8) uint8_t call[16];
  Record() {
    std::memset(bytes, 0, sizeof bytes);
    // The fill leaves 0xEE in the result byte, which is neither 0 nor 1. A function that returns
    // without writing its result therefore fails either expectation.
    std::memset(call, 0xEE, sizeof call);
    uint8_t* p = bytes;
    // The call record starts with the address of this object's own bytes. A copied Record would
    // still point at the bytes of the one it was copied from, so the tests build each one in place
    // and hand it on by reference.
    std::memcpy(call, &p, sizeof p);
    text(0, "X1");
    text(16, "PlcSrc");
  }
  // There is no bounds check, and the terminating zero is written too. Bytes behind that zero keep
  // their old content: "X1" at 0 occupies bytes 0 to 2 only.
  void text(size_t at, const char* s) { std::strcpy(reinterpret_cast<char*>(bytes + at), s); }
  template <typename T>
  void put(size_t at, T v) {
    // The template argument fixes how many bytes are written, so callers name it explicitly:
    // put<int16_t> changes two bytes, while a plain literal would be stored as a four-byte int.
    // Copying bytes also avoids reading the buffer through a foreign type.
    std::memcpy(bytes + at, &v, sizeof v);
  }
  template <typename T>
  T get(size_t at) const {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  // Five consecutive doubles take 40 bytes. Placed at 96 they end at 135, which is why the outputs
  // of those functions begin at 136; placed at 88 they end at 127, and at 232 they end at 271. The
  // defaults all differ, so two swapped values show up in a check.
  void limits(size_t at, double v0 = 1, double v1 = 2, double v2 = 3, double v3 = 4, double v4 = 5) {
    const double l[5] = {v0, v1, v2, v3, v4};
    std::memcpy(bytes + at, l, sizeof l);
  }
  // The result byte lies directly behind the eight-byte data pointer.
  uint8_t result() const { return call[8]; }
  std::string str(size_t at) const { return reinterpret_cast<const char*>(bytes + at); }
};

// Keeps every trace line for later substring searches. Lines can arrive from the cycle queue's
// thread while the test thread searches, so both methods take the mutex.
struct TraceRecorder : ITraceSink {
  void logRealTime(uint32_t code, const char*, const char* file, const char*, int, const char* text) override {
    std::lock_guard lock(mutex);
    // The function name, the line number and the second string are dropped; a stored line has the
    // form "code file: text", and this is what searches have to match.
    lines.push_back(std::to_string(code) + " " + file + ": " + text);
  }
  // Looks through everything recorded since the fixture was built, not just the latest call. Tests
  // that need to tell two calls apart give them different values.
  bool has(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

using Fn = void (*)(void*);

// One command function with its input and the expected kernel call. r is the offset of the command
// id output; the error flag follows at r + 8 and the diagnosis at r + 16. fill may be empty for
// commands without inputs, so it has to be tested before it is called, whereas check is set in
// every case.
struct CmdCase {
  const char* what;
  Fn fn;
  size_t r;
  std::function<void(Record&)> fill;
  std::function<void(const Call&)> check;
};

// Each test gets a fresh fake kernel and an empty recorder. Tests that need several kernels
// replace the member, and TearDown then destroys whichever one is current.
class MotionFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    // This is a reference to the shared switches, not a copy, so the assignment below turns the
    // traces on for the code under test.
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&trace);
  }
  void TearDown() override {
    // The sink is a member of this fixture, so it has to be detached here, before the fixture and
    // its recorder are destroyed.
    detachTraceSink();
    kernel.reset();
  }
  std::unique_ptr<FakeKernel> kernel;
  TraceRecorder trace;
};

const std::vector<CmdCase>& commandCases() {
  // Built once on first use and shared by the success test and the absent-table test. The lambdas
  // capture nothing, so no state passes from one test to the other.
  static const std::vector<CmdCase> cases = {
      {"ml_axsposabs", &ml_axsposabs, 136,
       [](Record& r) {
         // The input layout is the position at 80, a flag byte at 88 and, after padding, the five
         // limits from 96 to 135.
         r.put<double>(80, 12.5);
         r.put<uint8_t>(88, 1);
         r.limits(96);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "axsPosCmd");
         EXPECT_EQ(c.kind, 1u);
         EXPECT_EQ(c.value, 12.5);
         EXPECT_EQ(c.flag, 1);
         EXPECT_EQ(c.limits.jerkDec, 5.0);
         EXPECT_EQ(c.limits.jerkAcc2, 0.0) << "whatever follows the five values";
         EXPECT_EQ(c.limits.jerkDec2, 0.0);
       }},
      {"ml_axsposadd", &ml_axsposadd, 136, [](Record& r) { r.limits(96); },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 2u);
         // Byte 88 was left at zero by the record's constructor, so this is the counterpart of the
         // flag set in the case before.
         EXPECT_EQ(c.flag, 0);
       }},
      {"ml_axsposrel", &ml_axsposrel, 136, [](Record& r) { r.limits(96); },
       [](const Call& c) { EXPECT_EQ(c.kind, 3u); }},
      {"ml_axsposabsex negative direction", &ml_axsposabsex, 144,
       [](Record& r) {
         r.limits(96);
         // The field is two bytes wide, 0xFFFF. Extending the sign gives 0xFFFFFFFF; extending
         // with zeros would give 0x0000FFFF, or 65535, and a different direction for the kernel.
         r.put<int16_t>(136, -1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "axsPosCmdEx");
         EXPECT_EQ(c.number, 0xFFFFFFFFu) << "widened with its sign";
       }},
      {"ml_axsvelocity", &ml_axsvelocity, 136,
       [](Record& r) {
         r.put<double>(80, -3.0);
         r.put<uint8_t>(88, 0);
         // 0x80 has its lowest bit clear, so a conversion that merely masks bit 0 would yield 0,
         // and one that passes the byte through would yield 128. The check for exactly 1 catches
         // both.
         r.put<uint8_t>(89, 0x80);
         r.limits(96);
       },
       [](const Call& c) {
         EXPECT_EQ(c.value, -3.0);
         EXPECT_EQ(c.number, 0u);
         EXPECT_EQ(c.flag, 1) << "any nonzero byte is TRUE, passed as 1";
       }},
      {"ml_axstorque", &ml_axstorque, 136,
       [](Record& r) {
         r.put<double>(80, 1.25);
         r.put<double>(88, 0.5);
         r.limits(96);
       },
       [](const Call& c) {
         EXPECT_EQ(c.value, 1.25);
         EXPECT_EQ(c.value2, 0.5);
       }},
      {"ml_axsjogcont positive", &ml_axsjogcont, 128,
       [](Record& r) {
         // The direction is inverted on its way to the kernel: a nonzero byte becomes number 0,
         // and the zero byte of the next case becomes number 1. The incremental jog maps its byte
         // at 88 the same way.
         r.put<uint8_t>(80, 1);
         r.limits(88);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 11u);
         EXPECT_EQ(c.number, 0u);
         EXPECT_EQ(c.value, 0.0);
       }},
      {"ml_axsjogcont negative", &ml_axsjogcont, 128, [](Record& r) { r.limits(88); },
       [](const Call& c) { EXPECT_EQ(c.number, 1u); }},
      {"ml_axsjogincr", &ml_axsjogincr, 136,
       [](Record& r) {
         r.put<double>(80, 0.25);
         r.put<uint8_t>(88, 1);
         r.limits(96);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 12u);
         EXPECT_EQ(c.value, 0.25);
         EXPECT_EQ(c.number, 0u);
       }},
      {"ml_axspower", &ml_axspower, 88, [](Record& r) { r.put<uint8_t>(80, 0x7F); },
       [](const Call& c) { EXPECT_EQ(c.flag, 1); }},
      {"ml_axsabort", &ml_axsabort, 96,
       [](Record& r) {
         r.put<double>(80, 7.0);
         r.put<double>(88, 8.0);
       },
       [](const Call& c) {
         EXPECT_EQ(c.brake.dec, 7.0);
         EXPECT_EQ(c.brake.jerkDec, 8.0);
         // The record supplies just two brake values; the check makes sure that the remaining one
         // arrives as zero and not as leftover stack content.
         EXPECT_EQ(c.brake.jerkDec2, 0.0);
       }},
      {"ml_axsstop", &ml_axsstop, 104,
       [](Record& r) {
         r.put<uint8_t>(80, 1);
         // The flag at 80 takes one byte, and the doubles start at the next multiple of eight,
         // hence 88 and not 81.
         r.put<double>(88, 7.0);
         r.put<double>(96, 8.0);
       },
       [](const Call& c) {
         EXPECT_EQ(c.flag, 1);
         EXPECT_EQ(c.brake.jerkDec, 8.0);
       }},
      {"ml_axsreset", &ml_axsreset, 80, nullptr, [](const Call& c) { EXPECT_EQ(c.slot, "axsResetCmd"); }},
      {"ml_axsinterrupt", &ml_axsinterrupt, 80, nullptr, [](const Call& c) { EXPECT_EQ(c.slot, "axsInterruptCmd"); }},
      {"ml_axscontinue", &ml_axscontinue, 80, nullptr, [](const Call& c) { EXPECT_EQ(c.slot, "axsContinueCmd"); }},
      {"ml_axsremovefromkin", &ml_axsremovefromkin, 80, nullptr,
       [](const Call& c) { EXPECT_EQ(c.slot, "axsRemoveFromKinCmd"); }},
      {"ml_axsremovefromgantry", &ml_axsremovefromgantry, 80, nullptr,
       [](const Call& c) { EXPECT_EQ(c.slot, "axsRemoveFromGantryCmd"); }},
      {"ml_axsaddtokin", &ml_axsaddtokin, 104,
       [](Record& r) {
         // Names take a fixed 16 bytes, 80 to 95, so the flag follows at 96 whatever the length of
         // the text.
         r.text(80, "Robot");
         r.put<uint8_t>(96, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.text, "Robot");
         EXPECT_EQ(c.flag, 1);
       }},
      {"ml_axsaddtogantry", &ml_axsaddtogantry, 104, [](Record& r) { r.text(80, "Master"); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "axsAddToGantryCmd");
         EXPECT_EQ(c.text, "Master");
       }},
      {"ml_kinenable", &ml_kinenable, 80, nullptr,
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinGroupCmd");
         EXPECT_EQ(c.kind, 4u);
       }},
      {"ml_kindisable", &ml_kindisable, 80, nullptr, [](const Call& c) { EXPECT_EQ(c.kind, 5u); }},
      {"ml_kinreset", &ml_kinreset, 80, nullptr, [](const Call& c) { EXPECT_EQ(c.slot, "kinResetCmd"); }},
      {"ml_kinmovelinabs", &ml_kinmovelinabs, 272,
       [](Record& r) {
         // The sixteen targets fill 80 to 207. The last one, i = 15, lies at 200 and holds 7.5,
         // which the check reads back to prove that the whole array was passed.
         for (int i = 0; i < 16; ++i) r.put<double>(80 + 8 * i, i * 0.5);
         r.text(208, "WCS");
         r.put<uint8_t>(224, 1);
         r.limits(232);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveCmd");
         EXPECT_EQ(c.kind, 2u);
         EXPECT_EQ(c.targets[15], 7.5) << "all sixteen values";
         EXPECT_EQ(c.cos, 2);
         EXPECT_EQ(c.flag, 1);
       }},
      {"ml_kinmovelinrel lower-case cos", &ml_kinmovelinrel, 272,
       [](Record& r) {
         r.text(208, "pcs");
         r.limits(232);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 3u);
         // An unknown name does not stop the command: "pcs" is passed as 0 and the kernel is still
         // called, as the loop using this table asserts.
         EXPECT_EQ(c.cos, 0) << "names are case-sensitive";
       }},
      {"ml_setoverride", &ml_setoverride, 88, [](Record& r) { r.put<double>(80, 0.75); },
       [](const Call& c) { EXPECT_EQ(c.value, 0.75); }},
      {"ml_seterrorlevel LIGHT", &ml_seterrorlevel, 96, [](Record& r) { r.text(80, "LIGHT"); },
       [](const Call& c) { EXPECT_EQ(c.number, 1u); }},
      {"ml_seterrorlevel light", &ml_seterrorlevel, 96, [](Record& r) { r.text(80, "light"); },
       [](const Call& c) { EXPECT_EQ(c.number, 4u) << "left to the kernel to refuse"; }},
  };
  return cases;
}

// Runs every command against a working kernel and checks both directions: what reached the kernel
// and what came back in the record.
TEST_F(MotionFunctionsTest, CommandsPassTheirRecordToTheirSlotAndWriteTheCommandId) {
  for (const CmdCase& c : commandCases()) {
    Record rec;
    if (c.fill) c.fill(rec);
    // The three outputs are filled with wrong values first. A success has to replace the id and
    // also clear the error flag and the diagnosis, so a function that leaves old outputs standing
    // is caught.
    rec.put<uint64_t>(c.r, 0x1111);
    rec.put<uint8_t>(c.r + 8, 1);
    rec.put<uint64_t>(c.r + 16, 0x2222);
    const size_t before = kernel->callCount();
    // Read before the call, because the kernel hands out the id that nextId holds at that moment.
    const uint64_t expected = kernel->nextId.load();
    c.fn(rec.call);
    // Fatal on purpose: without a new call, last() would return the call of the previous case and
    // the checks below would judge the wrong one.
    ASSERT_EQ(kernel->callCount(), before + 1) << c.what;
    const Call call = kernel->last();
    EXPECT_EQ(call.name, "X1") << c.what;
    EXPECT_EQ(call.source, "PlcSrc") << c.what;
    EXPECT_EQ(call.sourceType, 2u) << c.what;
    // Failures inside the lambda do not carry c.what; the source line of the failed check tells
    // which case it was.
    c.check(call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), expected) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), 0u) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
  }
  EXPECT_TRUE(trace.has("axs_pos_abs: create plc axis cmd PosAbs( Axis= X1; Pos= 12.500000 )"));
  // 41 is the id handed out to ml_axsposabs, the first case run on the fresh kernel.
  EXPECT_TRUE(trace.has("axs_pos_abs:   --> success! cmdID is 41"));
}

// A PLC task calls a function block through the externals table: that call
// is the cycle (the kernel is called inside it), so its traces go into the
// motion cycle's queue and are written by the queue's thread; called
// outside a task, it is not the cycle.
TEST_F(MotionFunctionsTest, ACallThroughTheExternalsTableIsTheCycleAndQueuesItsTraces) {
  // The leading colons are needed: inside this namespace a plain motion:: would be looked up as
  // plc::cmp::motion. For the same reason the unqualified DebugTrace in SetUp is a different class
  // from this one.
  ASSERT_TRUE(::motion::core::DebugTrace::startCycleTrace());
  Fn tableEntry = nullptr;
  // The table has no length; an entry with a null function pointer ends it.
  for (const PlcApiEntry* e = externalsTable(); e->pfFunction != nullptr; ++e) {
    if (std::strcmp(e->pszName, "ml_axsposabs") == 0) tableEntry = reinterpret_cast<Fn>(e->pfFunction);
  }
  // Stops here if the name is missing, since the call below would otherwise go through a null
  // pointer.
  ASSERT_NE(tableEntry, nullptr);
  // Starts at -1 so that a hook which never ran can be told from both real answers, 0 and 1.
  std::atomic<int> inCycle{-1};
  // The hook runs while the kernel is being called, so it samples the cycle state at the very
  // point where it matters; after the return the state would no longer tell anything.
  kernel->during = [&inCycle] { inCycle = ::motion::common::testing::inCycle() ? 1 : 0; };
  Record rec;
  rec.put<double>(80, 7.25);
  rec.limits(96);
  tableEntry(rec.call);
  EXPECT_EQ(rec.result(), 1);
  EXPECT_EQ(inCycle.load(), 1);
  ::motion::common::testing::flushCycleTrace();
  // The flush above has to come first. The line is written by the queue's thread, and a search
  // without it could run before the line is there.
  EXPECT_TRUE(trace.has("axs_pos_abs: create plc axis cmd PosAbs( Axis= X1; Pos= 7.250000 )"));

  Record direct;
  direct.put<double>(80, 8.5);
  direct.limits(96);
  ml_axsposabs(direct.call);
  EXPECT_EQ(inCycle.load(), 0);
  // No flush is needed here, because a call outside the cycle writes its trace directly. The value
  // 8.5 keeps this line apart from the 7.25 of the first call.
  EXPECT_TRUE(trace.has("axs_pos_abs: create plc axis cmd PosAbs( Axis= X1; Pos= 8.500000 )"));
  // The hook holds a reference to the local inCycle and must not outlive it.
  kernel->during = nullptr;
}

TEST_F(MotionFunctionsTest, AbsentTablesGiveTheNullPointerReactionWithoutAKernelCall) {
  struct Absence {
    const char* what;
    std::function<void(FakeKernel&)> apply;
  };
  // Each entry removes the path to the kernel one level deeper: the table itself, the handle in
  // it, its group pointers, and finally the slots inside groups that are still present. The
  // functions have to check every level before they call.
  const Absence absences[] = {
      {"no table", [](FakeKernel&) { Frame::getInstance()->setCmdIF(nullptr); }},
      {"no handle", [](FakeKernel& k) { k.cmd.handle = nullptr; }},
      {"no groups", [](FakeKernel& k) {
         k.cmd.general = nullptr;
         k.cmd.axs = nullptr;
         k.cmd.kin = nullptr;
       }},
      {"no slots", [](FakeKernel& k) {
         k.general = MotionCmdIf2GeneralT{};
         k.axs = MotionCmdIf2AxsT{};
         k.kin = MotionCmdIf2KinT{};
       }},
  };
  for (const Absence& a : absences) {
    // The new kernel is constructed before the assignment destroys the old one, and installed only
    // after that. It also undoes what the previous absence removed.
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    a.apply(*kernel);
    for (const CmdCase& c : commandCases()) {
      Record rec;
      if (c.fill) c.fill(rec);
      c.fn(rec.call);
      EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << a.what << " " << c.what;
      EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << a.what << " " << c.what;
      // One and the same diagnosis is expected for axis and kinematics functions, whichever level
      // is missing.
      EXPECT_EQ(rec.get<uint64_t>(c.r + 16), 0x090F80110C570400ull) << a.what << " " << c.what;
      EXPECT_EQ(rec.result(), 0) << a.what << " " << c.what;
    }
    // Counted once after all commands, so a single call that slipped through in any of them fails
    // the check.
    EXPECT_EQ(kernel->callCount(), 0u) << a.what;
  }
  EXPECT_TRUE(trace.has("Nullptr occurred!"));
}

TEST_F(MotionFunctionsTest, KernelRefusalsGiveTheLastDiagnosisOrTheObjectKindsFallback) {
  // withDia gives the object X1 a stored diagnosis, withSys decides whether the table used to
  // fetch it is present, and diag is what must end up in the record.
  struct Case {
    const char* what;
    Fn fn;
    size_t r;
    uint32_t result;
    bool withDia;
    bool withSys;
    uint64_t diag;
  };
  // Without a stored diagnosis the fallback depends on the function: the kinematics command gives
  // another code than the axis commands, and override and error level share the axis code. A
  // result of 0x00100001 counts as a refusal although it differs from the success code 0x00100000
  // in one bit only. With the system table gone, the stored diagnosis is out of reach and the null
  // pointer diagnosis takes its place.
  const Case cases[] = {
      {"axis with its diagnosis", &ml_axsposabs, 136, 0xF0100001u, true, true, 0x090F22220C551234ull},
      {"axis unknown to the kernel", &ml_axsposabs, 136, 0xF0100004u, false, true, 0x090F20020C560000ull},
      {"kinematics unknown", &ml_kinenable, 80, 0xF0100004u, false, true, 0x090F20110C560050ull},
      {"override of an object unknown to the kernel", &ml_setoverride, 88, 0xF0100004u, false, true, 0x090F20020C560000ull},
      {"error level of an object unknown to the kernel", &ml_seterrorlevel, 96, 0xF0100004u, false, true, 0x090F20020C560000ull},
      {"success code other than the exact one", &ml_axspower, 88, 0x00100001u, false, true, 0x090F20020C560000ull},
      {"no system table for the diagnosis", &ml_axsreset, 80, 0xF0100001u, true, false, 0x090F80110C570400ull},
  };
  for (const Case& c : cases) {
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    if (!c.withSys) Frame::getInstance()->setSysIF(nullptr);
    // The two 32-bit halves are joined with the first one on top: 0x090F2222 and 0x0C551234 become
    // 0x090F22220C551234, the value the first case expects.
    if (c.withDia) kernel->dia("X1").setNewDiag(0x090F2222u, 0x0C551234u, "f", "fn", 1, "%s", "");
    kernel->result = c.result;
    Record rec;
    // Only the positioning command reads limits here. For the functions with outputs from 80 on,
    // offset 96 is the diagnosis, so it starts out nonzero and has to be overwritten.
    rec.limits(96);
    c.fn(rec.call);
    EXPECT_EQ(kernel->callCount(), 1u) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), c.diag) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  EXPECT_TRUE(trace.has("  --> failed! error is 0xF0100004"));
}

TEST_F(MotionFunctionsTest, RecordsThatCannotBePassedOnNeverReachTheKernel) {
  struct Case {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(Record&)> spoil;
  };
  // Each case fills one text field to its last byte, 16 for names and 64 for the source, so no
  // zero is left within it. After the axis name the source text follows at 16, and an unbounded
  // read would run straight on into it.
  const Case cases[] = {
      {"axis name without its end", &ml_axsposabs, 136, [](Record& r) { std::memset(r.bytes, 'A', 16); }},
      {"source text without its end", &ml_axspower, 88, [](Record& r) { std::memset(r.bytes + 16, 'S', 64); }},
      {"kinematics name without its end", &ml_axsaddtokin, 104,
       [](Record& r) { std::memset(r.bytes + 80, 'K', 16); }},
      {"coordinate system without its end", &ml_kinmovelinabs, 272,
       [](Record& r) { std::memset(r.bytes + 208, 'C', 16); }},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.limits(96);
    // This overlaps the limits written at 96: afterwards the five values there read 2, 3, 4, 5, 5.
    // They are still ordinary numbers, so nothing but the spoiled text can be the reason for the
    // refusal.
    rec.limits(88);
    rec.limits(232);
    rec.text(208, "WCS");
    // Has to come last, because the limits at 88 and the text at 208 would otherwise overwrite
    // part of what it spoils.
    c.spoil(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  EXPECT_EQ(kernel->callCount(), 0u);
  // Without a data record only the result can tell.
  alignas(8) uint8_t call[16] = {};
  // The zeroed call record holds a null data pointer. Its result byte is set to 1 beforehand, so
  // reading 0 afterwards proves that it was written.
  call[8] = 1;
  ml_axsposabs(call);
  EXPECT_EQ(call[8], 0);
  // With no call record there is nowhere to write a result; what counts is that the function
  // returns and the kernel is not called.
  ml_axsposabs(nullptr);
  EXPECT_EQ(kernel->callCount(), 0u);
}

// Values that are no number or infinite are the kernel's to judge: they
// reach it as they stand and its answer is the record's.
TEST_F(MotionFunctionsTest, ValuesThatAreNoNumbersReachTheKernel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(Record&)> spoil;
  };
  const Case cases[] = {
      {"position NaN", &ml_axsposabs, 136, [nan](Record& r) { r.put<double>(80, nan); }},
      {"infinite velocity limit", &ml_axsposrel, 136, [inf](Record& r) { r.limits(96, inf); }},
      {"infinite jerk limit", &ml_axsjogcont, 128, [inf](Record& r) { r.limits(88, 1, 2, 3, 4, -inf); }},
      {"NaN deceleration", &ml_axsabort, 96, [nan](Record& r) { r.put<double>(80, nan); }},
      {"NaN in the last target", &ml_kinmovelinabs, 272, [nan](Record& r) { r.put<double>(80 + 15 * 8, nan); }},
      {"override NaN", &ml_setoverride, 88, [nan](Record& r) { r.put<double>(80, nan); }},
  };
  // The fake refuses every call, which makes the kernel's answer distinguishable from a success
  // and lets the diagnosis show who refused.
  kernel->result = 0xF0100004u;
  size_t calls = kernel->callCount();
  for (const Case& c : cases) {
    Record rec;
    rec.limits(96);
    rec.limits(88);
    rec.limits(232);
    rec.text(208, "WCS");
    c.spoil(rec);
    c.fn(rec.call);
    // The counter is advanced inside the check, so each case must add exactly one kernel call.
    EXPECT_EQ(kernel->callCount(), ++calls) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    // The bad-record diagnosis would mean that the function itself had rejected the value instead
    // of leaving it to the kernel.
    EXPECT_NE(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
}

// Covers the functions that read data. Their layout differs from the commands: the error flag is
// at 16, the diagnosis at 24 and the outputs from 32 on. The command-state readers take an id at
// 16 first, which moves all of these up by eight bytes.
TEST_F(MotionFunctionsTest, ReadersWriteTheirOutputsAndTheirStateTexts) {
  Record act;
  ml_axsgetactvalues(act.call);
  EXPECT_EQ(act.result(), 1);
  // The constructor put the source text at 16, so this byte started as 'P' and reading 0 shows
  // that the function cleared it.
  EXPECT_EQ(act.get<uint8_t>(16), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(act.get<double>(32 + 8 * i), kernel->values[i]);

  struct StateCase {
    const char* what;
    Fn fn;
    int32_t state;
    size_t textAt;
    const char* text;
  };
  // The same number means different things per table: 2 is STANDSTILL for an axis and MOVING for
  // kinematics. A number beyond a table is still a success and is put into the text, as in
  // "Invalid (14)".
  const StateCase states[] = {
      {"axis standstill", &ml_axsgetplcopenstate, 2, 32, "STANDSTILL"},
      {"axis state beyond the table", &ml_axsgetplcopenstatert, 14, 32, "Invalid (14)"},
      {"kinematics moving", &ml_kingetplcopenstate, 2, 32, "MOVING"},
      {"command active", &ml_getcmdstate, 3, 40, "ACTIVE"},
      {"command state beyond the table", &ml_getcmdstatert, 7, 40, "Invalid (7)"},
  };
  for (const StateCase& s : states) {
    kernel->state = s.state;
    Record rec;
    rec.put<uint64_t>(16, 77);  // the command id input of the command-state readers
    s.fn(rec.call);
    EXPECT_EQ(rec.result(), 1) << s.what;
    EXPECT_EQ(rec.str(s.textAt), s.text) << s.what;
  }
  // Relies on the last entry of the list being a command-state reader, as last() shows just the
  // final call.
  EXPECT_EQ(kernel->last().id, 77u) << "the command id passed before the state";

  // Refused: the rt reader outside "Running", the texts emptied.
  kernel->result = 0xF010000Bu;
  Record rt;
  rt.put<double>(32, 9.0);
  ml_axsgetactvaluesrt(rt.call);
  EXPECT_EQ(rt.result(), 0);
  EXPECT_EQ(rt.get<uint8_t>(16), 1);
  EXPECT_EQ(rt.get<uint64_t>(24), 0x090F20010C570100ull);
  Record st;
  // The old text has to be emptied on a refusal, so that a program cannot take the previous state
  // for the current one.
  st.text(32, "STALE");
  ml_axsgetplcopenstatert(st.call);
  EXPECT_EQ(st.str(32), "");
  EXPECT_EQ(st.get<uint64_t>(24), 0x090F20010C570100ull);
  kernel->result = 0xF0100001u;
  Record ov;
  ml_getoverride(ov.call);
  EXPECT_EQ(ov.get<uint64_t>(24), 0x090F20010C560201ull) << "object kind 0 without a diagnosis object";

  // The readers depend on the data table, separate from the command table that the other tests
  // take away.
  Frame::getInstance()->setDataIF(nullptr);
  Record none;
  ml_getcmdstate(none.call);
  EXPECT_EQ(none.result(), 0);
  EXPECT_EQ(none.get<uint8_t>(24), 1);
  EXPECT_EQ(none.get<uint64_t>(32), DIAG_NULLPTR);
}

// The drive-command extension's slots: empty until the extension is there.
Call g_ext;
// Stands in for a slot that is stored as a plain void*. The compiler cannot compare the
// signatures, so the parameters here have to match by hand what the calling function passes.
MovResult homing(void*, const MovCmdSourceInfo* info, const char* axis, uint8_t buffered, uint64_t* id, double pos) {
  g_ext = Call{};
  g_ext.slot = "axsHomingCmd";
  g_ext.name = axis;
  g_ext.source = info->name;
  g_ext.flag = buffered;
  g_ext.value = pos;
  *id = 99;
  return 0x00100000u;
}
MovResult resetFixedStop(void*, const MovCmdSourceInfo*, const char* axis, uint8_t buffered, uint64_t* id) {
  g_ext = Call{};
  g_ext.slot = "axsResetFixedStopCmd";
  g_ext.name = axis;
  g_ext.flag = buffered;
  *id = 98;
  return 0x00100000u;
}

TEST_F(MotionFunctionsTest, ExtensionSlotsAnswerTheNullReactionUntilTheExtensionFillsThem) {
  struct Case {
    const char* what;
    Fn fn;
    size_t r;
    // A pointer to member lets one loop empty and fill a different slot per case.
    void* MotionCmdIf2AxsT::*slot;
    void* function;
    uint64_t id;
  };
  // Setting the absolute position reuses the homing function because both take one extra double.
  // g_ext.slot would name homing in either case, so the loop does not check it.
  const Case cases[] = {
      {"homing", &ml_axshoming, 88, &MotionCmdIf2AxsT::axsHomingCmd, reinterpret_cast<void*>(&homing), 99},
      {"set absolute position", &ml_axssetabspos, 88, &MotionCmdIf2AxsT::axsSetAbsPosCmd,
       reinterpret_cast<void*>(&homing), 99},
      {"reset fixed stop", &ml_axsresetfixedstop, 80, &MotionCmdIf2AxsT::axsResetFixedStopCmd,
       reinterpret_cast<void*>(&resetFixedStop), 98},
  };
  for (const Case& c : cases) {
    Record empty;
    empty.put<double>(80, 0.5);
    c.fn(empty.call);
    EXPECT_EQ(empty.get<uint64_t>(c.r + 16), DIAG_NULLPTR) << c.what;
    EXPECT_EQ(empty.result(), 0) << c.what;
    // The installed table points at this group, so the slot takes effect at once. The same
    // function that just answered with the null pointer diagnosis must now find it, which shows
    // that slots are looked up per call.
    kernel->axs.*c.slot = c.function;
    Record filled;
    filled.put<double>(80, 0.5);
    g_ext = Call{};
    c.fn(filled.call);
    EXPECT_EQ(filled.result(), 1) << c.what;
    EXPECT_EQ(filled.get<uint64_t>(c.r), c.id) << c.what;
    EXPECT_EQ(g_ext.name, "X1") << c.what;
    EXPECT_EQ(g_ext.flag, 1) << c.what << ": buffered is always 1";
    // The functions with their outputs from 88 on have a position at 80; the fixed-stop reset has
    // none, and its outputs start at 80.
    if (c.r == 88) {
      EXPECT_EQ(g_ext.value, 0.5) << c.what;
    }
    kernel->axs.*c.slot = nullptr;
  }
}

// Kinematics command options: the duration they pass and the option result.
struct BlendCall {
  // -1 is none of the expected values 0, 1 and 2, so a call that never arrives cannot pass for a
  // valid one.
  int32_t perm = -1;
  std::string kin;
  double d1 = 0, d2 = 0;
} g_blend;
MovResult blend(void*, const MovCmdSourceInfo*, int32_t perm, const char* kin, double d1, double d2) {
  g_blend = BlendCall{perm, kin, d1, d2};
  // The name steers the answer, so a case can ask for a refusal through its record alone.
  return kin == std::string("Refuse") ? 0xF0100001u : 0x00100000u;
}

TEST_F(MotionFunctionsTest, KinematicsOptionsPassTheirDurationAndWriteTheOptionResult) {
  kernel->kinOpt.kinBlend = &blend;
  struct Case {
    const char* what;
    Fn fn;
    const char* kin;
    // Options return no command id. Here r is the offset of the error flag, and the diagnosis
    // follows at r + 8.
    size_t r;
    uint8_t remove;
    int32_t perm;
    bool ok;
  };
  // perm tells three uses apart: ml_kinblend passes 0, ml_kinblendp passes 1, and a nonzero remove
  // byte turns that into 2. The byte 0x10 checks again that any nonzero value counts. The
  // permanent form has this extra input at 96, which moves its outputs from 96 to 104.
  const Case cases[] = {
      {"once", &ml_kinblend, "Robot", 96, 0, 0, true},
      {"permanent", &ml_kinblendp, "Robot", 104, 0, 1, true},
      {"removed", &ml_kinblendp, "Robot", 104, 0x10, 2, true},
      {"refused", &ml_kinblend, "Refuse", 96, 0, 0, false},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.text(0, c.kin);
    rec.put<double>(80, 1.5);
    rec.put<double>(88, 2.5);
    rec.put<uint8_t>(96, c.remove);
    g_blend = BlendCall{};
    c.fn(rec.call);
    EXPECT_EQ(g_blend.perm, c.perm) << c.what;
    EXPECT_EQ(g_blend.d2, 2.5) << c.what;
    EXPECT_EQ(rec.result(), c.ok ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r), c.ok ? 0 : 1) << c.what;
    // No diagnosis was stored for the name "Refuse", so the fixed kinematics fallback is expected.
    EXPECT_EQ(rec.get<uint64_t>(c.r + 8), c.ok ? 0u : DIAG_NO_DIAG_KIN) << c.what;
  }
  kernel->cmd.kinOpt = nullptr;
  Record none;
  ml_kinblend(none.call);
  EXPECT_EQ(none.get<uint64_t>(104), DIAG_NULLPTR);
}

// The collision-avoidance extension's table: handle, guard, avoidance.
struct GuardCall {
  std::string name;
  bool react = false;
  double first = 0, last = 0;
  uint32_t mode = 0;
  int calls = 0;
} g_guard;
// These two are set before each call and decide what the fake extension reports, as a state and as
// a return code.
uint32_t g_guardState = 3;
uint32_t g_guardResult = 0x00100000u;
uint32_t avoidance(void*, const char* name, bool react, const ::motion::core::collision_avoidance::CollisionGuardParams* p,
                   ::motion::core::collision_avoidance::CollisionGuardState* state) {
  g_guard.name = name;
  g_guard.react = react;
  // Taking the first and the last of the eleven distances is enough to notice a shifted or
  // shortened block: they must be 0.5 and 10.5.
  g_guard.first = p->emergencyStopDist;
  g_guard.last = p->hysteresis;
  g_guard.mode = p->prevState;
  ++g_guard.calls;
  *state = static_cast<::motion::core::collision_avoidance::CollisionGuardState>(g_guardState);
  return g_guardResult;
}

TEST_F(MotionFunctionsTest, CollisionAvoidanceAsksTheExtensionOnlyWithAKnownGuardMode) {
  auto fill = [](Record& rec, int16_t mode) {
    rec.put<uint8_t>(16, 1);
    // Eleven doubles from 24 to 111, with the values 0.5, 1.5 and so on up to 10.5; the guard mode
    // follows directly at 112.
    for (int i = 0; i < 11; ++i) rec.put<double>(24 + 8 * i, 0.5 + i);
    rec.put<int16_t>(112, mode);
    // 136 is the output for the state found. The 77 is a marker that has to survive every refusal.
    rec.put<int16_t>(136, 77);
  };
  Record absent;
  fill(absent, 2);
  ml_collisionavoidance(absent.call);
  EXPECT_EQ(absent.get<uint64_t>(128), DIAG_NULLPTR) << "no extension";

  // The array is reinterpreted as the extension's table, so the order of the three pointers has to
  // follow that table's layout. The guard entry stays null because this function does not use it.
  void* table[3] = {this, nullptr, reinterpret_cast<void*>(&avoidance)};
  Frame::getInstance()->setMotionColAvoidIF(reinterpret_cast<MotionCollisionAvoidanceIfT*>(table));
  struct Case {
    const char* what;
    int16_t mode;
    uint32_t state;
    uint32_t result;
    bool ok;
    int16_t written;
  };
  // Modes 0 to 6 are passed on; 7 and -1 are stopped before the call. A state of 9 is found out
  // only after the extension has answered, yet it leads to the same diagnosis and leaves the
  // output at 77 too.
  const Case cases[] = {
      {"state found", 2, 3, 0x00100000u, true, 3},
      {"monitoring", 6, 0, 0x00100000u, true, 0},
      {"mode 7", 7, 3, 0x00100000u, false, 77},
      {"mode -1", -1, 3, 0x00100000u, false, 77},
      {"extension refuses", 1, 3, 0xF0100001u, false, 77},
      {"state beyond the table", 1, 9, 0x00100000u, false, 77},
  };
  for (const Case& c : cases) {
    g_guard = GuardCall{};
    g_guardState = c.state;
    g_guardResult = c.result;
    Record rec;
    fill(rec, c.mode);
    ml_collisionavoidance(rec.call);
    EXPECT_EQ(rec.result(), c.ok ? 1 : 0) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(120), c.ok ? 0 : 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(128), c.ok ? 0u : 0x090F20010C570002ull) << c.what;
    EXPECT_EQ(rec.get<int16_t>(136), c.written) << c.what;
    if (c.mode >= 0 && c.mode <= 6) {
      EXPECT_EQ(g_guard.calls, 1) << c.what;
      EXPECT_EQ(g_guard.name, "X1") << c.what;
      EXPECT_TRUE(g_guard.react) << c.what;
      EXPECT_EQ(g_guard.first, 0.5) << c.what;
      EXPECT_EQ(g_guard.last, 10.5) << c.what << ": all eleven values";
      EXPECT_EQ(g_guard.mode, static_cast<uint32_t>(c.mode)) << c.what;
    } else {
      EXPECT_EQ(g_guard.calls, 0) << c.what << ": nothing called";
    }
  }
  EXPECT_FALSE(trace.has("failed! error is")) << "the function writes no trace of its own";
  // An object name that fills its 16 bytes without an end is not read past
  // the record: refused as every record that cannot be passed on, and
  // nothing is called.
  g_guard = GuardCall{};
  Record unterminated;
  fill(unterminated, 2);
  // Done after fill, which sets byte 16 to 1. No zero ends the name there either, so an unbounded
  // read would carry on into the flag.
  std::memset(unterminated.bytes, 'X', 16);
  ml_collisionavoidance(unterminated.call);
  EXPECT_EQ(unterminated.result(), 0);
  EXPECT_EQ(unterminated.get<uint8_t>(120), 1);
  EXPECT_EQ(unterminated.get<uint64_t>(128), DIAG_BAD_RECORD);
  EXPECT_EQ(unterminated.get<int16_t>(136), 77);
  EXPECT_EQ(g_guard.calls, 0);
  // Without its data record only the result tells, and nothing is called.
  alignas(8) uint8_t call[16] = {};
  call[8] = 1;
  ml_collisionavoidance(call);
  EXPECT_EQ(call[8], 0);
  ml_collisionavoidance(nullptr);
  EXPECT_EQ(g_guard.calls, 0);
  // The table is a local array, so it has to be withdrawn before the test returns.
  Frame::getInstance()->setMotionColAvoidIF(nullptr);
}

// Uses three threads of control: one call held inside the kernel, one withdrawal that must wait
// for it, and the test itself, which makes a further call in between.
TEST_F(MotionFunctionsTest, AWithdrawnTableIsNeverCalledAgainAndTheWithdrawalWaitsForCallsInside) {
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  // Holds the first call inside the kernel until release is set. The wait loop after the thread
  // start makes sure that the withdrawal begins while that call is really inside.
  kernel->during = [&] {
    inside = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  Record first;
  first.limits(96);
  std::thread task([&] { ml_axsposabs(first.call); });
  while (!inside.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> withdrawn{false};
  std::thread bundle([&] {
    Frame::getInstance()->setCmdIF(nullptr);
    withdrawn = true;
  });
  // Gives the second thread time to enter setCmdIF, so that the check below and the late call meet
  // a withdrawal already in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Not fatal, since leaving the test here would destroy threads that are still joinable, and that
  // ends the whole program.
  EXPECT_FALSE(withdrawn.load()) << "a call is still inside the table";
  // A call that starts now finds the table gone.
  Record late;
  late.limits(96);
  ml_axsposabs(late.call);
  // The late call returns while the first is still held, so the table is closed to new calls
  // before the withdrawal starts waiting. The diagnosis is at 136 + 16 = 152.
  EXPECT_EQ(late.get<uint64_t>(136 + 16), DIAG_NULLPTR);
  // Has to precede the joins: the first call ends only after this, and the withdrawal ends only
  // after that call.
  release = true;
  task.join();
  bundle.join();
  EXPECT_TRUE(withdrawn.load());
  EXPECT_EQ(first.result(), 1);
  // Just the first call reached the kernel; it also completed normally although its table was
  // being withdrawn.
  EXPECT_EQ(kernel->callCount(), 1u);
}

}  // namespace
}  // namespace plc::cmp::motion::test
