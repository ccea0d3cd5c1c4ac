// The kinematics commands and options on kernel tables the tests fill:
// what each passes to its slot, the results it writes, the extensions'
// slots empty and filled, and records that must not reach the kernel.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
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

// Runs tables of cases through the kinematics functions: a case fills a byte record, calls one
// function and checks the call the fake kernel recorded, the result in the record and, where
// given, the trace text. The same two tables, commands() and options(), serve both the successful
// runs and the runs with tables or slots taken away, so a new row is covered by both. Further
// tests set a refusal in the fake, spoil texts that must stop a record early, or pass odd numbers
// that must go through. The last test calls the conversion helpers directly, without a kernel.
struct Rec {
  alignas(8) uint8_t bytes[1024];
  alignas(8) uint8_t call[16];
  Rec() {
    std::memset(bytes, 0, sizeof bytes);
    // The result byte call[8] starts as 0xEE, neither 0 nor 1, so a function that does not write
    // it fails the check.
    std::memset(call, 0xEE, sizeof call);
    uint8_t* p = bytes;
    // The block points into this same object, so a Rec has to be used in place and not copied.
    std::memcpy(call, &p, sizeof p);
    text(0, "Robot");
    text(16, "PlcSrc");
  }
  void text(size_t at, const char* s) { std::strcpy(reinterpret_cast<char*>(bytes + at), s); }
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
  // Five different values in the order vel, acc, dec, jerkAcc, jerkDec, so two swapped members
  // would show; they take 40 bytes.
  void limits(size_t at) {
    const double l[5] = {1, 2, 3, 4, 5};
    std::memcpy(bytes + at, l, sizeof l);
  }
  // One 16-byte pose or circle entry.
  void entry(size_t at, double value, int16_t meaning, int16_t attribute = 0) {
    // The value takes 8 bytes, meaning and attribute 2 each; the last 4 bytes of the entry stay as
    // they are.
    put<double>(at, value);
    put<int16_t>(at + 8, meaning);
    put<int16_t>(at + 10, attribute);
  }
  uint8_t result() const { return call[8]; }
};

// Collects the traces under one mutex that guards both lists. The lines stay for the whole test,
// so has() also finds text from earlier calls, whereas takeFunctions() empties its list.
struct Lines : ITraceSink {
  void logRealTime(uint32_t, const char*, const char* file, const char* function, int, const char* text) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(file) + ": " + text);
    functions.push_back(function);
  }
  bool has(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string dump() {
    std::lock_guard lock(mutex);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  std::vector<std::string> takeFunctions() {
    std::lock_guard lock(mutex);
    std::vector<std::string> taken;
    // Swapping with an empty vector returns the names and clears the list in one locked step, so
    // the next call sees just newer traces.
    taken.swap(functions);
    return taken;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> functions;
};

using Fn = void (*)(void*);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of a table. For a command, r is the offset of the id, with the error flag at r + 8 and
// the diagnosis at r + 16; for an option the flag is at r and the diagnosis at r + 8. An empty
// fill leaves the parameters zero, and trace is a part of a line, not the whole.
struct Case {
  const char* what;
  Fn fn;
  size_t r;  // the command result, or the option result
  std::function<void(Rec&)> fill;
  std::function<void(const Call&)> check;
  const char* trace = nullptr;
};

class KinFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    // The switches are changed through a reference to the library's own state, so they stay on
    // after the test; the trace checks need them on.
    auto& on = DebugTrace::getEnableStates();
    on.messages = on.warnings = on.errors = true;
    attachTraceSink(&lines);
  }
  void TearDown() override {
    // The sink is a member of the fixture, so it is detached before the fixture and its lines are
    // destroyed.
    detachTraceSink();
    kernel.reset();
  }
  std::unique_ptr<FakeKernel> kernel;
  Lines lines;
};

// The 16 values differ and are exact in binary, so they can be compared with EXPECT_EQ; the last,
// 15.25, lies at at + 120, and the next member of the record starts at at + 128.
void fillTargets(Rec& r, size_t at) {
  for (int i = 0; i < 16; ++i) r.put<double>(at + 8 * i, i + 0.25);
}

// The table is built on the first call and then shared. Its checks run inside lambdas, where a
// failed ASSERT leaves the lambda but not the test, so the remaining rows still run.
const std::vector<Case>& commands() {
  static const std::vector<Case> cases = {
      {"ml_kinabort", &ml_kinabort, 80, nullptr,
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinAbortCmdEx");
         EXPECT_EQ(c.number, 1u) << "commanded limits";
       },
       "kin_abort: create plc kinematic cmd AbortKinematic( Kin= Robot )"},
      {"ml_kinabort2 brake 2", &ml_kinabort2, 88, [](Rec& r) { r.put<int16_t>(80, 2); },
       [](const Call& c) { EXPECT_EQ(c.number, 3u); },
       "kin_abort2: create plc kinematic cmd AbortKinematic( Kin= Robot, BrakeLim= BRAKE_WITH_AXS_CFG_LIMITS )"},
      {"ml_kinabort2 brake 3", &ml_kinabort2, 88, [](Rec& r) { r.put<int16_t>(80, 3); },
       [](const Call& c) { EXPECT_EQ(c.number, 4u); }, "BrakeLim= UNKNOWN"},
      {"ml_kininterrupt", &ml_kininterrupt, 80, nullptr,
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinInterruptCmdEx");
         EXPECT_EQ(c.number, 1u);
       }},
      {"ml_kininterrupt2 negative brake", &ml_kininterrupt2, 88, [](Rec& r) { r.put<int16_t>(80, -1); },
       [](const Call& c) {
         // Brakes 0 and 2 arrive as 1 and 3, while 3 arrives as 4, the unknown one. Read as
         // unsigned, -1 is 65535, so it too ends at 4 instead of passing as a small number.
         EXPECT_EQ(c.slot, "kinInterruptCmdEx");
         EXPECT_EQ(c.number, 4u) << "taken as unsigned";
       }},
      {"ml_kininterrupt2 brake 0", &ml_kininterrupt2, 88, nullptr, [](const Call& c) { EXPECT_EQ(c.number, 1u); },
       "BrakeLim= BRAKE_WITH_COMMANDED_LIMITS"},
      {"ml_kincontinue", &ml_kincontinue, 80, nullptr, [](const Call& c) { EXPECT_EQ(c.slot, "kinContinueCmd"); }},
      {"ml_kincontour", &ml_kincontour, 88,
       [](Rec& r) {
         // A nonzero byte other than 1 still has to arrive as flag 1.
         r.put<uint8_t>(80, 0x40);
         // More than 65535, so a count cut to 16 bits would arrive as 4464.
         r.put<uint32_t>(84, 70000);
       },
       [](const Call& c) {
         EXPECT_EQ(c.flag, 1);
         EXPECT_EQ(c.number, 70000u);
       },
       "kin_contour: create plc kinematic cmd Contour( Kin= Robot; isStart=true; prepCmds=70000 )"},
      {"ml_kinpathsmooth", &ml_kinpathsmooth, 104,
       [](Rec& r) {
         r.put<uint8_t>(80, 1);
         r.put<double>(88, 0.125);
         // The largest 16-bit value must arrive as 65535; a signed reading would turn it into -1.
         r.put<uint16_t>(96, 65535);
         r.put<int16_t>(98, 0);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinPathSmoothCmd");
         EXPECT_EQ(c.value, 0.125);
         EXPECT_EQ(c.number, 65535u);
         EXPECT_EQ(c.kind, 0u);
       },
       "roundingType= POLY_TRANS)"},
      {"ml_kinjogcont", &ml_kinjogcont, 264,
       [](Rec& r) {
         // The directions fill 80 to 207, so the coordinate system name starts at 208 and the
         // limits at 224.
         fillTargets(r, 80);
         r.text(208, "MCS");
         r.limits(224);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 8u);
         EXPECT_EQ(c.value, 0.0) << "no increment";
         EXPECT_EQ(c.targets[15], 15.25);
         EXPECT_EQ(c.cos, 3);
         EXPECT_EQ(c.limits.jerkDec, 5.0);
       },
       "direction = [0.25; 1.25; 2.25; 3.25; 4.25; 5.25]; Cos= MCS )"},
      {"ml_kinjogincr", &ml_kinjogincr, 272,
       [](Rec& r) {
         // The increment comes first in this record and moves the directions, the name and the
         // limits 8 bytes further than in the continuous jog.
         r.put<double>(80, 0.5);
         fillTargets(r, 88);
         r.text(216, "TCS");
         r.limits(232);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 9u);
         EXPECT_EQ(c.value, 0.5);
         EXPECT_EQ(c.targets[0], 0.25);
         EXPECT_EQ(c.cos, 6);
         EXPECT_EQ(c.limits.vel, 1.0);
       },
       "Cos= TCS; Incr = 0.500 )"},
      {"ml_kinmovedirectabs", &ml_kinmovedirectabs, 232,
       [](Rec& r) {
         // This record has no limits: the buffered flag at 224 is followed by the result at 232.
         fillTargets(r, 80);
         r.text(208, "ACS");
         r.put<uint8_t>(224, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveDirectCmd");
         EXPECT_EQ(c.kind, 12u);
         EXPECT_EQ(c.cos, 4);
         EXPECT_EQ(c.flag, 1);
         EXPECT_EQ(c.targets[15], 15.25);
       },
       "kinMoveDirectAbs( Kin= Robot; Pos= 0.250000, 1.250000, 2.250000; Cos= ACS; buffered )"},
      {"ml_kinmovedirectrel trailing text in cos", &ml_kinmovedirectrel, 232, [](Rec& r) { r.text(208, "ACS "); },
       [](const Call& c) {
         // "ACS " with its trailing blank does not match ACS, which would give 4. The coordinate
         // system becomes 0 and the command still goes to the kernel.
         EXPECT_EQ(c.kind, 13u);
         EXPECT_EQ(c.cos, 0);
       },
       "non-buffered"},
      {"ml_kinmovelinrel non-buffered", &ml_kinmovelinrel, 272,
       [](Rec& r) {
         fillTargets(r, 80);
         r.text(208, "WCS");
         r.limits(232);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 3u);
         // The byte at 224 was left zero by the fill, which the trace shows as non-buffered.
         EXPECT_EQ(c.flag, 0);
       },
       "MoveRel( Kin= Robot; Pos= 0.250000, 1.250000, 2.250000; Cos= WCS; non-buffered )"},
      {"ml_kinmovedirectasyncabs", &ml_kinmovedirectasyncabs, 272,
       [](Rec& r) {
         r.text(208, "CCS");
         r.limits(232);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveDirectAsyncCmd");
         EXPECT_EQ(c.kind, 15u);
         EXPECT_EQ(c.cos, 5);
         EXPECT_EQ(c.limits.dec, 3.0);
       }},
      {"ml_kinmovedirectasyncrel", &ml_kinmovedirectasyncrel, 272, [](Rec& r) { r.limits(232); },
       [](const Call& c) { EXPECT_EQ(c.kind, 16u); }},
      {"ml_kinmovelinex", &ml_kinmovelinex, 552,
       [](Rec& r) {
         // The record has room for 25 entries of 16 bytes from 80 on, which puts the count at 480.
         // Name, buffered flag and limits follow at 488, 504 and 512.
         r.entry(80, 1.5, 0);
         r.entry(96, -2.0, 5, 2);
         r.put<uint16_t>(480, 2);
         r.text(488, "PCS");
         r.put<uint8_t>(504, 1);
         r.limits(512);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveCmdEx");
         // The size is asserted first because the lines after it index into the vector.
         ASSERT_EQ(c.poses.size(), 2u);
         EXPECT_EQ(c.poses[1].value, -2.0);
         EXPECT_EQ(c.poses[1].meaning, 5u);
         EXPECT_EQ(c.poses[1].attribute, 2u) << "the attribute reaches the kernel with its pair";
         EXPECT_EQ(c.poses[0].attribute, 0u);
         EXPECT_EQ(c.cos, 1);
         EXPECT_EQ(c.flag, 1);
         EXPECT_EQ(c.limits.jerkAcc, 4.0);
       },
       "MoveAbsEx( Kin= Robot; Pos X=1.500000, AX3[ABS_VALUE]=-2.000000; Cos= PCS; buffered )"},
      {"ml_kinmovedirectex 30 poses", &ml_kinmovedirectex, 552,
       [](Rec& r) {
         for (int i = 0; i < 25; ++i) r.entry(80 + 16 * i, i, 1);
         // The count says 30 but only 25 entries fit before 480; reading a 26th would take the
         // count itself for a pose.
         r.put<uint16_t>(480, 30);
         r.limits(512);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveDirectCmdEx");
         ASSERT_EQ(c.poses.size(), 25u) << "capped at the record's entries";
         EXPECT_EQ(c.poses[24].value, 24.0);
       }},
      {"ml_kinmovedirectasyncex no poses", &ml_kinmovedirectasyncex, 552, [](Rec& r) { r.limits(512); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveDirectAsyncCmdEx");
         // A count of 0 is not refused: the command reaches the kernel with an empty pose list.
         EXPECT_TRUE(c.poses.empty());
       }},
      {"ml_kinmovecirclecw2d", &ml_kinmovecirclecw2d, 664,
       [](Rec& r) {
         r.entry(80, 10.0, 0);
         r.put<uint16_t>(480, 1);
         // The circle entries are a second list from 488 on, with its own count at 616, behind 8
         // entries of 16 bytes.
         r.entry(488, 5.0, 0);
         r.entry(504, 1.0, 1, 2);
         r.put<uint16_t>(616, 2);
         r.limits(624);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMove2DCircleCmd");
         EXPECT_EQ(c.kind, 21u);
         ASSERT_EQ(c.circle.size(), 2u);
         // Meaning and attribute have to stay with their entry, here CP_X with ABS_VALUE as the
         // trace names them.
         EXPECT_EQ(c.circle[1].meaning, 1);
         EXPECT_EQ(c.circle[1].attribute, 2);
         EXPECT_EQ(c.poses.size(), 1u);
       },
       "kin_move_2D_circle: create plc kinematic cmd Move2DCircleCw( Kin= Robot, Pos X=10.000000 , Circle "
       "RADIUS=5.000000, CP_X[ABS_VALUE]=1.000000)"},
      {"ml_kinmovecircleccw2d 9 circle entries", &ml_kinmovecircleccw2d, 664,
       [](Rec& r) {
         for (int i = 0; i < 8; ++i) r.entry(488 + 16 * i, i, 8);
         // One more than the 8 entries that fit before 616, so the list must end at 8.
         r.put<uint16_t>(616, 9);
         r.limits(624);
       },
       [](const Call& c) {
         EXPECT_EQ(c.kind, 22u);
         EXPECT_EQ(c.circle.size(), 8u);
       }},
      {"ml_kinmovecircle3d", &ml_kinmovecircle3d, 672,
       [](Rec& r) {
         r.limits(624);
         // In this record the coordinate system is a number and not a text; 2 reaches the kernel
         // unchanged and is traced as WCS. The two extra members move the result from 664 to 672.
         r.put<int16_t>(664, 2);
         // The flag is a byte where 9 counts as set, and it arrives as 1.
         r.put<uint8_t>(666, 9);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMove3DCircleCmd");
         EXPECT_EQ(c.cos, 2);
         EXPECT_EQ(c.flag, 1);
       },
       "Move3DCircle( Kin= Robot, Pos  , Circle , Cos= WCS)"},
      {"ml_kinmovetopointlin", &ml_kinmovetopointlin, 184,
       [](Rec& r) {
         // A name of 55 characters and its terminator fill the 56 bytes from 80 to 135 exactly, up
         // to the limits at 136.
         r.text(80, "P_55_characters_long_name_xxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
         r.limits(136);
         r.put<uint8_t>(176, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveToPointLin");
         EXPECT_EQ(c.text.size(), 55u);
         EXPECT_EQ(c.flag, 1);
         EXPECT_EQ(c.limits.acc, 2.0);
       },
       "kin_move_to_point: create plc kinematic cmd MoveToPointLin( Kin= Robot; TargetPoint= P_55"},
      {"ml_kinmovetopointdirect", &ml_kinmovetopointdirect, 184,
       [](Rec& r) {
         r.text(80, "Home");
         r.limits(136);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMoveToPointDirect");
         EXPECT_EQ(c.text, "Home");
       },
       "MoveToPointDirect( Kin= Robot; TargetPoint= Home; non-buffered )"},
  };
  return cases;
}

TEST_F(KinFunctionsTest, CommandsPassTheirRecordToTheirSlotAndWriteTheCommandId) {
  for (const Case& c : commands()) {
    Rec rec;
    if (c.fill) c.fill(rec);
    // Stale values in all three result members make sure that the zeros expected below were
    // written by the function and were not simply there.
    rec.put<uint64_t>(c.r, 0x1111);
    rec.put<uint8_t>(c.r + 8, 1);
    rec.put<uint64_t>(c.r + 16, 0x2222);
    const size_t before = kernel->callCount();
    const uint64_t expected = kernel->nextId.load();
    c.fn(rec.call);
    // Exactly one slot call per command; last() would otherwise return the call of an earlier row.
    ASSERT_EQ(kernel->callCount(), before + 1) << c.what;
    const Call call = kernel->last();
    EXPECT_EQ(call.name, "Robot") << c.what;
    EXPECT_EQ(call.source, "PlcSrc") << c.what;
    EXPECT_EQ(call.sourceType, 2u) << c.what;
    c.check(call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), expected) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), 0u) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
    if (c.trace != nullptr) {
      EXPECT_TRUE(lines.has(c.trace)) << c.what << ": " << c.trace;
    }
  }
}

// The pose text grows while it is at most 69 characters: the entry that
// passes that length is shown whole, however wide its value, the next not.
TEST_F(KinFunctionsTest, APoseTextShowsTheWholeEntryThatPassesItsLength) {
  Rec rec;
  // Printed with %f, 1e300 has 301 digits before the point and 6 after it, 308 characters in all.
  // It passes the 69 characters at once, so the second pose is absent from the text but still
  // among the two poses the kernel gets.
  rec.entry(80, 1e300, 0);
  rec.entry(96, 2.0, 1);
  rec.put<uint16_t>(480, 2);
  rec.text(488, "PCS");
  rec.limits(512);
  ml_kinmovelinex(rec.call);
  // Large enough for the 308 characters and the terminator.
  char number[400];
  std::snprintf(number, sizeof number, "%f", 1e300);
  const std::string expected = std::string("MoveAbsEx( Kin= Robot; Pos X=") + number + "; Cos= PCS; non-buffered )";
  EXPECT_TRUE(lines.has(expected)) << lines.dump();
  EXPECT_EQ(kernel->last().poses.size(), 2u);
}

// The creation and outcome traces name the block, the shared 2D-circle and
// move-to-point bodies their own names.
TEST_F(KinFunctionsTest, TracesNameTheBlockAsTheirFunction) {
  struct Row {
    Fn fn;
    const char* function;
  };
  for (const Row& row : {Row{&ml_kinenable, "ml_kinenable"}, Row{&ml_kinmovelinabs, "ml_kinmovelinabs"},
                         Row{&ml_kinmovecirclecw2d, "move2DCircle"}, Row{&ml_kinmovetopointlin, "kinMoveToPoint"}}) {
    Rec rec;
    // Offset 136 is where the move-to-point record has its limits; in the other records it falls
    // on other members, which does not matter to the function names checked here.
    rec.limits(136);
    // Drops the names left by the previous row.
    lines.takeFunctions();
    row.fn(rec.call);
    const auto functions = lines.takeFunctions();
    // Without this check, a function that writes no trace would pass, because the loop below would
    // have nothing to compare.
    ASSERT_FALSE(functions.empty()) << row.function;
    for (const auto& function : functions) EXPECT_EQ(function, row.function);
  }
}

TEST_F(KinFunctionsTest, ClosingAContourSucceedsWithCommandIdZero) {
  // Two records: started with 0 prepared commands, and not started with 5. Both must succeed with
  // id 0, although other commands take their id from nextId.
  for (uint32_t prepared : {0u, 5u}) {
    Rec rec;
    rec.put<uint8_t>(80, prepared == 0 ? 1 : 0);
    rec.put<uint32_t>(84, prepared);
    ml_kincontour(rec.call);
    EXPECT_EQ(rec.result(), 1) << prepared;
    EXPECT_EQ(rec.get<uint64_t>(88), 0u) << prepared;
  }
}

// Takes one part away at a time and expects the same answer from the commands that need it: no id,
// the error flag, the null-pointer diagnosis, result 0 and no call in the fake.
TEST_F(KinFunctionsTest, MissingTablesPartsOrExtensionSlotsGiveTheNullPointerReaction) {
  struct Absence {
    const char* what;
    std::function<void(FakeKernel&)> apply;
    // Limits the row to the two move-to-point functions. Both must refuse even when just one of
    // their two slots is empty, so the lin function also fails without the direct slot.
    bool onlyToPoint;
  };
  const Absence absences[] = {
      {"no table", [](FakeKernel&) { Frame::getInstance()->setCmdIF(nullptr); }, false},
      {"no handle", [](FakeKernel& k) { k.cmd.handle = nullptr; }, false},
      {"no kinematics part", [](FakeKernel& k) { k.cmd.kin = nullptr; }, false},
      {"empty slots", [](FakeKernel& k) { k.kin = MotionCmdIf2KinT{}; }, false},
      {"no robotics", [](FakeKernel& k) { k.setExtensions(false, true); }, true},
      {"robotics with only its lin slot", [](FakeKernel& k) { k.kin.kinMoveToPointDirect = nullptr; }, true},
      {"robotics with only its direct slot", [](FakeKernel& k) { k.kin.kinMoveToPointLin = nullptr; }, true},
  };
  for (const Absence& a : absences) {
    // Each row spoils its kernel, so the next gets a new one. The assignment destroys the previous
    // fake, and install() runs after that so the frame ends up with the tables of the new one.
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    a.apply(*kernel);
    for (const Case& c : commands()) {
      if (a.onlyToPoint && c.fn != &ml_kinmovetopointlin && c.fn != &ml_kinmovetopointdirect) continue;
      Rec rec;
      if (c.fill) c.fill(rec);
      c.fn(rec.call);
      EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << a.what << " " << c.what;
      EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << a.what << " " << c.what;
      EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_NULLPTR) << a.what << " " << c.what;
      EXPECT_EQ(rec.result(), 0) << a.what << " " << c.what;
    }
    EXPECT_EQ(kernel->callCount(), 0u) << a.what;
  }
}

// With no diagnosis object for the name, the fallback depends on the function: abort and the moves
// report the one for a kinematics, interrupt and continue the one for an axis.
TEST_F(KinFunctionsTest, RefusalsAskTheFallbackOfTheirObjectKind) {
  kernel->result = 0xF0100004u;
  const struct {
    Fn fn;
    size_t r;
    uint64_t diag;
  } cases[] = {
      {&ml_kinabort, 80, DIAG_NO_DIAG_KIN},       {&ml_kinabort2, 88, DIAG_NO_DIAG_KIN},
      {&ml_kininterrupt, 80, DIAG_NO_DIAG_AXIS},  {&ml_kininterrupt2, 88, DIAG_NO_DIAG_AXIS},
      {&ml_kincontinue, 80, DIAG_NO_DIAG_AXIS},   {&ml_kinmovedirectabs, 232, DIAG_NO_DIAG_KIN},
      {&ml_kinmovetopointlin, 184, DIAG_NO_DIAG_KIN},
  };
  for (const auto& c : cases) {
    Rec rec;
    // Gives the move-to-point row a name. In the other rows these bytes are a brake, a target
    // value or the id itself, and the kernel refuses the call either way.
    rec.text(80, "P");
    rec.put<uint64_t>(c.r, 5);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.r;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.r;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), c.diag) << c.r;
    EXPECT_EQ(rec.result(), 0) << c.r;
  }
  EXPECT_TRUE(lines.has("--> failed! error is 0xF0100004"));
}

// As the kernel answers it: no diagnosis object without a handle.
std::atomic<int> g_diagAsks{0};
::motion::core::dia::IDia* diagObjWithoutHandle(void* handle, const char*) {
  // Counts the question and checks that the null handle is passed through as it is, then answers
  // that there is no diagnosis object.
  ++g_diagAsks;
  EXPECT_EQ(handle, nullptr);
  return nullptr;
}

TEST_F(KinFunctionsTest, ASystemTableWithoutItsHandleStillAsksTheKernelForTheLastDiagnosis) {
  kernel->result = 0xF0100001u;
  // Clears the handle but leaves the table in place, so the library has a slot to call and nothing
  // to pass as its handle.
  kernel->sys.head[0] = nullptr;
  // The table holds untyped pointers, so the signature of the function has to match what the
  // library calls; the compiler does not check it.
  kernel->sysDiag[3] = reinterpret_cast<void*>(&diagObjWithoutHandle);
  const struct {
    Fn fn;
    size_t r;
    uint64_t diag;
  } cases[] = {{&ml_kinabort, 80, DIAG_NO_DIAG_KIN}, {&ml_kininterrupt, 80, DIAG_NO_DIAG_AXIS}};
  for (const auto& c : cases) {
    // Reset per row, so the count of 1 below belongs to this call alone.
    g_diagAsks = 0;
    Rec rec;
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.r;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), c.diag) << c.r;
    EXPECT_EQ(g_diagAsks.load(), 1) << c.r;
  }
  // The trace of the null-pointer reaction must be absent, since the ordinary fallback diagnosis
  // was taken instead.
  EXPECT_FALSE(lines.has("Nullptr occurred!"));
}

TEST_F(KinFunctionsTest, RecordsThatCannotBePassedOnNeverReachTheKernel) {
  struct Bad {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(Rec&)> spoil;
  };
  // A fill of the full field leaves no terminator inside it. In the jog row 16 letters cover 216
  // to 231; reading on to the next zero byte would run into the limits at 232.
  const Bad cases[] = {
      {"jog cos unterminated", &ml_kinjogincr, 272, [](Rec& r) { std::memset(r.bytes + 216, 'A', 16); }},
      {"direct move cos unterminated", &ml_kinmovedirectabs, 232,
       [](Rec& r) { std::memset(r.bytes + 208, 'A', 16); }},
      {"point name unterminated", &ml_kinmovetopointdirect, 184, [](Rec& r) { std::memset(r.bytes + 80, 'P', 56); }},
      {"kinematics name unterminated", &ml_kinabort2, 88, [](Rec& r) { std::memset(r.bytes, 'K', 16); }},
  };
  for (const Bad& c : cases) {
    Rec rec;
    c.spoil(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  // Checked once at the end: a single slot call from any row would make the count nonzero.
  EXPECT_EQ(kernel->callCount(), 0u);
}

// Values that are no number or infinite are the kernel's to judge.
TEST_F(KinFunctionsTest, ValuesThatAreNoNumbersReachTheKernel) {
  struct Odd {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(Rec&)> spoil;
  };
  // One odd value per row, in the last or first place of its list where a loop limit could go
  // wrong. The 25th pose lies at 80 + 16 * 24 = 464, the last entry before the count, and has to
  // be passed on although the count says 40.
  const Odd cases[] = {
      {"jog direction NaN", &ml_kinjogcont, 264, [](Rec& r) { r.put<double>(80 + 8 * 15, NaN); }},
      {"jog increment infinite", &ml_kinjogincr, 272,
       [](Rec& r) { r.put<double>(80, std::numeric_limits<double>::infinity()); }},
      {"async move limit NaN", &ml_kinmovedirectasyncabs, 272, [](Rec& r) { r.put<double>(232 + 32, NaN); }},
      {"pose value NaN", &ml_kinmovelinex, 552,
       [](Rec& r) {
         r.entry(80, NaN, 0);
         r.put<uint16_t>(480, 1);
       }},
      {"pose NaN in the 25th entry of a count above 25", &ml_kinmovedirectex, 552,
       [](Rec& r) {
         r.entry(80 + 16 * 24, NaN, 0);
         r.put<uint16_t>(480, 40);
       }},
      {"circle value infinite", &ml_kinmovecirclecw2d, 664,
       [](Rec& r) {
         r.entry(488, -std::numeric_limits<double>::infinity(), 0);
         r.put<uint16_t>(616, 1);
       }},
      {"3D circle limit NaN", &ml_kinmovecircle3d, 672, [](Rec& r) { r.put<double>(624, NaN); }},
      {"path smooth eps NaN", &ml_kinpathsmooth, 104, [](Rec& r) { r.put<double>(88, NaN); }},
  };
  // The fake refuses every row, so the error in the record stems from the kernel's answer, and the
  // raised call count proves that the kernel was asked.
  kernel->result = 0xF0100004u;
  size_t calls = kernel->callCount();
  for (const Odd& c : cases) {
    Rec rec;
    c.spoil(rec);
    c.fn(rec.call);
    EXPECT_EQ(kernel->callCount(), ++calls) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r), NO_CMD_ID) << c.what;
    EXPECT_EQ(rec.get<uint8_t>(c.r + 8), 1) << c.what;
    // Any diagnosis but the one for a bad record will do, as that one would mean the library had
    // stopped the call itself.
    EXPECT_NE(rec.get<uint64_t>(c.r + 16), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
}

// Rows for the options, where r points at the error flag because an option has no command id. The
// recorded perm tells the duration: 0 for once, 1 for permanent, 2 for removal.
const std::vector<Case>& options() {
  static const std::vector<Case> cases = {
      {"ml_kinpcsp", &ml_kinpcsp, 136, [](Rec& r) { r.text(80, "Set1"); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinPCS");
         EXPECT_EQ(c.perm, 1);
         EXPECT_EQ(c.text, "Set1");
       },
       "kin_pcs_p: create permanent plc command option PCS( Kin= Robot; Set=Set1 )"},
      {"ml_kinpcstoolp removed", &ml_kinpcstoolp, 136,
       [](Rec& r) {
         r.text(80, "T");
         // The set name takes 51 bytes from 80 to 130, and the remove flag follows directly at
         // 131.
         r.put<uint8_t>(131, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinPCSTool");
         EXPECT_EQ(c.perm, 2);
         EXPECT_EQ(c.text, "T") << "passed also when removing";
       },
       "kin_pcstool_p: remove plc command option PCStool( Kin= Robot )"},
      {"ml_kinmcsp 50 characters", &ml_kinmcsp, 136,
       [](Rec& r) {
         // The longest name that fits: 50 characters and the terminator end at 130 and leave the
         // remove flag untouched.
         r.text(80, std::string(50, 'M').c_str());
         r.put<uint8_t>(131, 0);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinMCS");
         EXPECT_EQ(c.text.size(), 50u);
         EXPECT_EQ(c.perm, 1);
       }},
      {"ml_kinsafeareap removed", &ml_kinsafeareap, 136,
       [](Rec& r) {
         r.text(80, "Zone");
         r.put<uint8_t>(131, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinSafeArea");
         EXPECT_EQ(c.perm, 2);
       },
       "kin_safe_zone_p: remove plc command option SafeArea( Kin= Robot; SafeArea= Zone )"},
      {"ml_kintoollengthsp", &ml_kintoollengthsp, 136, [](Rec& r) { r.text(80, "Tool"); },
       [](const Call& c) { EXPECT_EQ(c.slot, "kinToolLengths"); }},
      {"ml_kincontmotionp removed", &ml_kincontmotionp, 88, [](Rec& r) { r.put<uint8_t>(80, 1); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinContMotion");
         EXPECT_EQ(c.perm, 2);
       }},
      {"ml_kinaxsdynlimp", &ml_kinaxsdynlimp, 144,
       [](Rec& r) {
         r.text(80, "X1");
         r.limits(96);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinAxsDynLim");
         EXPECT_EQ(c.text, "X1");
         EXPECT_EQ(c.limits.jerkDec, 5.0);
         // The record carries five limits; this further one has no source there and must stay 0.
         EXPECT_EQ(c.limits.jerkDec2, 0.0);
         EXPECT_EQ(c.perm, 1);
       },
       "KinAxsDynLim( Kin= Robot; Axs=X1; vel=1.000000; acc=2.000000; dec=3.000000; jrkAcc=4.000000; "
       "jrkDec=5.000000 )"},
      {"ml_kinpolytransp", &ml_kinpolytransp, 112,
       [](Rec& r) {
         // Three different values, so a mix-up of the members would show; the third arrives as
         // value3 and the remove flag sits behind them at 104.
         r.put<double>(80, 1.0);
         r.put<double>(88, 2.0);
         r.put<double>(96, 0.5);
         r.put<uint8_t>(104, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.perm, 2);
         EXPECT_EQ(c.value3, 0.5);
         EXPECT_EQ(c.number, 0u) << "mode is always 0";
       }},
      {"ml_kinfeedgroupp", &ml_kinfeedgroupp, 88, [](Rec& r) { r.put<int16_t>(80, 3); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinFeedGroup");
         EXPECT_EQ(c.number, 3u);
         EXPECT_EQ(c.perm, 1);
       },
       "feedGroup=FeedGroup XYZ_O_A )"},
      {"ml_kinfeedgroupp removed", &ml_kinfeedgroupp, 88,
       [](Rec& r) {
         // Group 2 is set together with the remove flag at 82, and the kernel must get 0 instead
         // of 2.
         r.put<int16_t>(80, 2);
         r.put<uint8_t>(82, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.number, 0u) << "group 0 when removing";
         EXPECT_EQ(c.perm, 2);
       }},
      {"ml_kinactiveplanep 5", &ml_kinactiveplanep, 88, [](Rec& r) { r.put<int16_t>(80, 5); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinActivePlane");
         // A plane the trace can only call UNDEF is still passed on with its number.
         EXPECT_EQ(c.number, 5u);
         EXPECT_EQ(c.perm, 1) << "it cannot be removed";
       },
       "activePlane=UNDEF)"},
      {"ml_kinswitchonpath", &ml_kinswitchonpath, 136,
       [](Rec& r) {
         r.put<int16_t>(80, 1);
         // Above 2147483647, so a signed reading would turn the id negative both in the call and
         // in the trace.
         r.put<uint32_t>(84, 4000000000u);
         r.put<int16_t>(88, 2);
         r.put<double>(96, 1.0);
         r.put<double>(104, 2.0);
         r.put<double>(112, 3.0);
         r.put<double>(120, 0.5);
         r.put<double>(128, 0.01);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinSwitchOnPathCmdOpt");
         // The name without a trailing p is the form that lasts once, hence 0 rather than 1.
         EXPECT_EQ(c.perm, 0);
         EXPECT_EQ(c.kind, 1u);
         EXPECT_EQ(c.number, 4000000000u);
         EXPECT_EQ(c.cos, 2);
         EXPECT_EQ(c.targets[2], 3.0);
         EXPECT_EQ(c.value, 0.5);
         EXPECT_EQ(c.value2, 0.01);
       },
       "signalId = 4000000000, SignalAction =2, TargetPosition = 1.000, 2.000, 3.000, Radius = 0.500"},
      {"ml_kinswitchonpathp removed", &ml_kinswitchonpathp, 144,
       [](Rec& r) {
         r.put<double>(120, 0.75);
         // This form has a remove flag at 136, which moves its result to 144 while the members
         // before it keep their offsets.
         r.put<uint8_t>(136, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.perm, 2);
         EXPECT_EQ(c.value, 0.75) << "the other members also when removing";
       },
       "remove plc command option switch_on_path( Kin= Robot )"},
      {"ml_kinbeltsyncp", &ml_kinbeltsyncp, 112,
       [](Rec& r) {
         r.text(80, "Belt1");
         r.put<double>(96, 12.5);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinBeltSync");
         EXPECT_EQ(c.text, "Belt1");
         EXPECT_EQ(c.value, 12.5);
         EXPECT_EQ(c.perm, 1);
       }},
      {"ml_kinsafeareainexecutionp", &ml_kinsafeareainexecutionp, 136, [](Rec& r) { r.text(80, "Cell"); },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinSafeAreaExecCmdOpt");
         EXPECT_EQ(c.text, "Cell");
       }},
  };
  return cases;
}

// Picks the options whose slots setExtensions(false, false) empties. An extension option added to
// options() has to be added here too, or the row without extensions skips it.
bool isExtensionOption(Fn fn) {
  return fn == &ml_kinswitchonpath || fn == &ml_kinswitchonpathp || fn == &ml_kinbeltsyncp ||
         fn == &ml_kinsafeareainexecutionp;
}

TEST_F(KinFunctionsTest, OptionsPassTheirDurationAndValuesAndWriteTheOptionResult) {
  for (const Case& c : options()) {
    Rec rec;
    if (c.fill) c.fill(rec);
    // An option result is just the flag and the diagnosis; both start nonzero so that clearing
    // them can be seen.
    rec.put<uint8_t>(c.r, 1);
    rec.put<uint64_t>(c.r + 8, 0x2222);
    const size_t before = kernel->callCount();
    c.fn(rec.call);
    ASSERT_EQ(kernel->callCount(), before + 1) << c.what;
    const Call call = kernel->last();
    EXPECT_EQ(call.name, "Robot") << c.what;
    EXPECT_EQ(call.source, "PlcSrc") << c.what;
    c.check(call);
    EXPECT_EQ(rec.get<uint8_t>(c.r), 0) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 8), 0u) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
    if (c.trace != nullptr) {
      EXPECT_TRUE(lines.has(c.trace)) << c.what << ": " << c.trace;
    }
  }
  // A set name of 50 characters leaves the remove member apart.
  Rec full;
  // Fifty characters end with their terminator at 130, so the flag written next at 131 does not
  // touch the text and the call still counts as a removal.
  full.text(80, std::string(50, 'S').c_str());
  full.put<uint8_t>(131, 1);
  ml_kinpcsp(full.call);
  EXPECT_EQ(kernel->last().perm, 2);
}

TEST_F(KinFunctionsTest, OptionsWithoutTheirPartOrExtensionGiveTheNullPointerReaction) {
  struct Absence {
    const char* what;
    std::function<void(FakeKernel&)> apply;
    bool onlyExtensions;
  };
  const Absence absences[] = {
      {"no table", [](FakeKernel&) { Frame::getInstance()->setCmdIF(nullptr); }, false},
      {"no option part", [](FakeKernel& k) { k.cmd.kinOpt = nullptr; }, false},
      {"empty slots", [](FakeKernel& k) { k.kinOpt = MotionCmdIf2KinOptT{}; }, false},
      {"no extensions", [](FakeKernel& k) { k.setExtensions(false, false); }, true},
  };
  for (const Absence& a : absences) {
    kernel = std::make_unique<FakeKernel>();
    kernel->install();
    a.apply(*kernel);
    for (const Case& c : options()) {
      // The other options keep their slots without the extensions and would succeed here.
      if (a.onlyExtensions && !isExtensionOption(c.fn)) continue;
      Rec rec;
      if (c.fill) c.fill(rec);
      c.fn(rec.call);
      EXPECT_EQ(rec.get<uint8_t>(c.r), 1) << a.what << " " << c.what;
      EXPECT_EQ(rec.get<uint64_t>(c.r + 8), DIAG_NULLPTR) << a.what << " " << c.what;
      EXPECT_EQ(rec.result(), 0) << a.what << " " << c.what;
    }
    EXPECT_EQ(kernel->callCount(), 0u) << a.what;
  }
}

TEST_F(KinFunctionsTest, RefusedOptionsReportTheirDiagnosis) {
  // The diagnosis reported for Known joins both numbers, the first in the upper 32 bits:
  // 0x090F3333 and 0x0C554444 give 0x090F33330C554444.
  kernel->dia("Known").setNewDiag(0x090F3333u, 0x0C554444u, "f", "fn", 1, "%s", "");
  struct Refusal {
    const char* what;
    Fn fn;
    size_t r;
    const char* kin;
    uint32_t result;
    uint64_t diag;
  };
  // Switch on path maps two results to diagnoses of its own, even for Known, which has a diagnosis
  // object. Its other refusals use the axis fallback, where the plain options use the object's
  // diagnosis or the kinematics fallback.
  const Refusal cases[] = {
      {"option, unknown kinematics", &ml_kinpcsp, 136, "Robot", 0xF0100004u, DIAG_NO_DIAG_KIN},
      {"option, kinematics with its diagnosis", &ml_kinmcsp, 136, "Known", 0xF0100001u, 0x090F33330C554444ull},
      {"switch on path, no such object", &ml_kinswitchonpath, 136, "Known", 0xF0100004u, 0x090F20010C560201ull},
      {"switch on path, extension without handle", &ml_kinswitchonpathp, 144, "Robot", 0xF010000Eu,
       0x090F20010C560270ull},
      {"switch on path, other refusal asks as an axis", &ml_kinswitchonpath, 136, "Robot", 0xF0100001u,
       DIAG_NO_DIAG_AXIS},
  };
  for (const Refusal& c : cases) {
    kernel->result = c.result;
    Rec rec;
    // Replaces the default name; Robot has no diagnosis object in the fake and therefore leads to
    // a fallback.
    rec.text(0, c.kin);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint8_t>(c.r), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 8), c.diag) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
}

TEST_F(KinFunctionsTest, OptionRecordsThatCannotBePassedOnNeverReachTheKernel) {
  struct Bad {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(Rec&)> spoil;
  };
  // The fills match the field sizes: 51 bytes for a set name, 16 for an axis or belt name, and 64
  // for the source text from 16 to 79.
  const Bad cases[] = {
      {"set name of 51 characters", &ml_kinpcsp, 136, [](Rec& r) { std::memset(r.bytes + 80, 'S', 51); }},
      {"axis name unterminated", &ml_kinaxsdynlimp, 144, [](Rec& r) { std::memset(r.bytes + 80, 'A', 16); }},
      {"belt name unterminated", &ml_kinbeltsyncp, 112, [](Rec& r) { std::memset(r.bytes + 80, 'B', 16); }},
      {"source text unterminated", &ml_kincontmotionp, 88, [](Rec& r) { std::memset(r.bytes + 16, 's', 64); }},
  };
  for (const Bad& c : cases) {
    Rec rec;
    c.spoil(rec);
    c.fn(rec.call);
    EXPECT_EQ(rec.get<uint8_t>(c.r), 1) << c.what;
    EXPECT_EQ(rec.get<uint64_t>(c.r + 8), DIAG_BAD_RECORD) << c.what;
    EXPECT_EQ(rec.result(), 0) << c.what;
  }
  EXPECT_EQ(kernel->callCount(), 0u);
  // The diagnosis is the answer; no trace is written for it.
  EXPECT_FALSE(lines.has("refused"));
  EXPECT_FALSE(lines.has("-->"));
}

// The option values are the kernel's to check: a value that is no number
// reaches it unchanged, and a removal, which the kernel does not check,
// removes.
TEST_F(KinFunctionsTest, OptionValuesThatAreNoNumberReachTheKernelUnchanged) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  struct Passed {
    const char* what;
    Fn fn;
    size_t r;
    std::function<void(Rec&)> fill;
    std::function<void(const Call&)> check;
  };
  // Rows for removal, once and permanent use, with the odd value in a different member each time;
  // the fake accepts them, so the value itself can be checked on arrival.
  const Passed cases[] = {
      {"blend removed with D1 NaN", &ml_kinblendp, 104,
       [](Rec& r) {
         r.put<double>(80, NaN);
         r.put<uint8_t>(96, 1);
       },
       [](const Call& c) {
         EXPECT_EQ(c.slot, "kinBlend");
         EXPECT_EQ(c.perm, 2);
         // NaN is not equal to itself, so EXPECT_EQ could not confirm it.
         EXPECT_TRUE(std::isnan(c.value));
       }},
      {"blend once with D2 infinite", &ml_kinblend, 96, [INF](Rec& r) { r.put<double>(88, INF); },
       [INF](const Call& c) {
         EXPECT_EQ(c.perm, 0);
         EXPECT_EQ(c.value2, INF);
       }},
      {"poly Eps NaN", &ml_kinpolytransp, 112, [](Rec& r) { r.put<double>(96, NaN); },
       [](const Call& c) { EXPECT_TRUE(std::isnan(c.value3)); }},
      {"axis limit infinite", &ml_kinaxsdynlimp, 144,
       [INF](Rec& r) {
         r.text(80, "X");
         r.put<double>(96, INF);
       },
       [INF](const Call& c) { EXPECT_EQ(c.limits.vel, INF); }},
      {"belt value NaN", &ml_kinbeltsyncp, 112,
       [](Rec& r) {
         r.text(80, "Belt1");
         r.put<double>(96, NaN);
       },
       [](const Call& c) { EXPECT_TRUE(std::isnan(c.value)); }},
      {"switch target NaN", &ml_kinswitchonpath, 136, [](Rec& r) { r.put<double>(112, NaN); },
       [](const Call& c) { EXPECT_TRUE(std::isnan(c.targets[2])); }},
      {"switch pre-trigger infinite, removed", &ml_kinswitchonpathp, 144,
       [INF](Rec& r) {
         r.put<double>(128, -INF);
         r.put<uint8_t>(136, 1);
       },
       [INF](const Call& c) {
         EXPECT_EQ(c.perm, 2);
         EXPECT_EQ(c.value2, -INF);
       }},
  };
  for (const Passed& c : cases) {
    Rec rec;
    rec.text(0, "Robot");
    c.fill(rec);
    const size_t before = kernel->callCount();
    c.fn(rec.call);
    ASSERT_EQ(kernel->callCount(), before + 1) << c.what;
    c.check(kernel->last());
    EXPECT_EQ(rec.get<uint8_t>(c.r), 0) << c.what;
    EXPECT_EQ(rec.result(), 1) << c.what;
  }
}

// The circle record counts at most eight entries; the pose record 25; the
// texts name each meaning and attribute.
TEST(CmdHelperConvert, CountsAreCappedAndTheTextNamesTheEntries) {
  tagML_KinMotionCmdCircle circle{};
  // Sets all eight entries to a radius of 1.5, so entries that are not replaced below are still
  // valid pairs.
  for (auto& e : circle.entries) e = {1.5, 0, 0, {}};
  circle.entries[1] = {2.0, 1, 3, {}};
  // Neither 42 nor 9 has a name, so the text must say unknown for both while the value is still
  // shown.
  circle.entries[2] = {3.0, 42, 9, {}};
  // Four more than the record can hold, so 8 pairs are expected.
  circle.count = 12;
  std::vector<MovCmdCircleDataPair> pairs;
  std::string text;
  CmdHelper::circleDataConvert(circle, pairs, text);
  ASSERT_EQ(pairs.size(), 8u);
  EXPECT_EQ(pairs[1].meaning, 1);
  EXPECT_EQ(pairs[1].attribute, 3);
  // Searching backwards from position 0 can match only there, so this tests the beginning of the
  // text and leaves the remaining entries open.
  EXPECT_EQ(text.rfind("RADIUS=1.500000, CP_X[SHORT_WAY]=2.000000, Unknown meaning[Unknown additional attribute]=3.000000", 0),
            0u)
      << text;

  tagML_KinMotionCmdTarget target{};
  target.entries[0] = {10.0, 0, 2, {}};
  target.entries[1] = {20.0, 20, 0, {}};
  target.count = 2;
  std::vector<MovCmdKinPosePair> poses;
  CmdHelper::kinPoseConvert(target, poses, text);
  ASSERT_EQ(poses.size(), 2u);
  // An attribute of 0 adds no brackets to the text, while 2 adds [ABS_VALUE].
  EXPECT_EQ(text, "X[ABS_VALUE]=10.000000, EUL2_ZYZ_I=20.000000");
  // The text grows while it is at most 69 characters long; the pairs are
  // all there.
  for (auto& e : target.entries) e = {1.0, 3, 0, {}};
  target.count = 25;
  CmdHelper::kinPoseConvert(target, poses, text);
  // The same vector and text are used again, so 25 and not 27 shows that the conversion replaces
  // the earlier content.
  ASSERT_EQ(poses.size(), 25u);
  // An entry has 12 characters and each further one adds 14 with its separator: 12, 26, 40, 54,
  // 68, 82. At 68 one more is still added, so the text holds six of the 25 entries.
  std::string expected;
  while (expected.size() <= 69) expected += (expected.empty() ? "" : ", ") + std::string("AX1=1.000000");
  EXPECT_EQ(text, expected);
  EXPECT_GT(text.size(), 69u);
  target.entries[1] = {20.0, 20, 0, {}};
  target.count = 2;
  // A value that is no number is the kernel's to judge.
  target.entries[1].value = std::numeric_limits<double>::infinity();
  CmdHelper::kinPoseConvert(target, poses, text);
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[1].value, std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace plc::cmp::motion::test
