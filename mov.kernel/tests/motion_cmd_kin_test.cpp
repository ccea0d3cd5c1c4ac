// Kinematics commands and options through the tables: targets, meaning
// pairs, circle data and option durations are checked before the command
// library is asked; it builds no kinematics command yet, so a command that
// passes every check gets 0xF0100006 with the kinematics' diagnosis.

#include <functional>
#include <limits>
#include <utility>

#include "motion/core/data/kin_data.h"
#include "motion_cmd_fixture.h"
#include "null_system.h"

namespace cmdtest {
namespace {

// Success as the tables answer it, not to be mixed with the objects' 0x140000 or the commands'
// 0x110000.
constexpr MotionResult OK = 0x100000;
// No double hands out this id (axes count from 101, kinematics from 301), so finding it after a
// call proves that the output was not written.
constexpr std::uint64_t UNTOUCHED = 0xABCDEF;
// The first three are velocity, acceleration and deceleration, as the traces below print them:
// vel=1, acc=2, dec=2.
const MovDynamicLimits LIM{1.0, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0};

// The expected code also tells how far a call came. 0xF0100006 means that all checks passed and
// the factory, with recordKin off, gave no command; 0xF010000C means a check refused the call
// before the factory was asked.
TEST_F(CmdKernelTest, KinematicsMovesCheckTargetsBeforeTheFactoryIsAsked) {
  runWith({}, {"K"});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double targets[16] = {};
  struct Case {
    const char* what;
    std::uint32_t type;
    // An index of -1 leaves all sixteen targets at zero; otherwise badValue replaces that one.
    // Index 15 shows that the last element is checked as well.
    int badIndex;
    double badValue;
    std::int32_t cos;
    MotionResult expected;
  };
  const Case cases[] = {
      {"valid MoveAbs", 2, -1, 0.0, 1, 0xF0100006},
      {"valid MoveRel in ACS", 3, -1, 0.0, 4, 0xF0100006},
      {"NaN target", 2, 5, nan, 1, 0xF010000C},
      {"beyond 1e15", 2, 15, 1e16, 1, 0xF010000C},
      {"cos 0", 2, -1, 0.0, 0, 0xF010000C},
      {"cos 7", 2, -1, 0.0, 7, 0xF010000C},
      {"wrong type", 12, -1, 0.0, 1, 0xF010000C},
      {"type beyond every kind", 0xFFFFFFFFu, -1, 0.0, 1, 0xF010000C},
      {"negative cos", 2, -1, 0.0, -1, 0xF010000C},
  };
  for (const Case& c : cases) {
    // A refusal raises the level to LIGHT and nothing lowers it by itself, so without this reset a
    // later case would pass on the level of an earlier one.
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    // Clears the bad value of the previous case, which would otherwise spoil this one.
    for (double& t : targets) t = 0.0;
    if (c.badIndex >= 0) targets[c.badIndex] = c.badValue;
    const std::size_t asked = factories.created.size();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(table()->kinMoveCmd(h(), &src, "K", c.type, targets, c.cos, &LIM, 1, &id), c.expected) << c.what;
    EXPECT_EQ(id, UNTOUCHED) << c.what;
    // One more request for a call that passes its checks, none for a refused one. The recorder
    // notes the request before it answers null, so the failed creation is counted.
    EXPECT_EQ(factories.created.size(), asked + (c.expected == 0xF0100006 ? 1 : 0)) << c.what;
    if (c.expected == 0xF010000C) {
      EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
    }
  }
  // The trace is not cleared in the loop, so the diagnoses of all cases can be looked up here
  // together.
  EXPECT_TRUE(sentDiag(0x090F2019, 0x0C550211, "target coord system UNDEF"));
  EXPECT_TRUE(sentDiag(0x090F2012, 0x0C560105, "error: is not a number "));
  EXPECT_TRUE(sentDiag(0x090F2012, 0x0C560105, "error: greater than default numerical limit "));
  EXPECT_TRUE(sentDiag(0x090F2011, 0x0C560001, "cmd: MoveAbs"));
  std::uint64_t id = UNTOUCHED;
  // A null target array is refused with the same code as a bad value in it.
  EXPECT_EQ(table()->kinMoveCmd(h(), &src, "K", 2, nullptr, 1, &LIM, 1, &id), 0xF010000Cu) << "no targets";
}

// A pair is a value followed by a meaning number: {2.0, 1} asks for 2.0 on meaning 1. The same two
// result codes as for plain moves tell a refused pair from one that reached the factory.
TEST_F(CmdKernelTest, MeaningPairsAndCircleDataAreChecked) {
  runWith({}, {"K"});
  using Pair = MovCmdKinPosePair;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<Pair> pairs;
    MotionResult expected;
  };
  // Meaning 55 is UNDEF, the last one with a name, so 56 is the first number out of range. The
  // list of 26 is one more than a pose holds and carries valid values, so only its length can be
  // the reason for the refusal.
  const std::vector<Case> cases = {
      {"X and Y", {{1.0, 0}, {2.0, 1}}, 0xF0100006},
      // The library judges the meanings; one beyond UNDEF has no unit to convert from.
      {"duplicate meaning", {{1.0, 0}, {2.0, 0}}, 0xF0100006},
      {"meaning beyond UNDEF", {{1.0, 56}}, 0xF010000C},
      {"infinite value", {{inf, 2}}, 0xF010000C},
      {"26 pairs", std::vector<Pair>(26, Pair{0.0, 55}), 0xF010000C},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    // Taken per case, because the oversized list must leave the count as it is while the other
    // refusals raise it.
    const std::size_t sent = diagCount();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(table2()->kin->kinMoveCmdEx(h(), &src, "K", c.pairs.data(), c.pairs.size(), 1, &LIM, 1, &id),
              c.expected)
        << c.what;
    EXPECT_EQ(id, UNTOUCHED);
    // The length is checked apart from the values: this refusal sends nothing and does not touch
    // the error level.
    if (c.pairs.size() > 25) {
      EXPECT_EQ(diagCount(), sent) << "more pairs than a pose holds are refused without a diagnosis";
      EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::UNDEFINED);
    }
  }
  EXPECT_TRUE(sentDiag(0x090F2012, 0x0C560105, "error: is infinite "));
  std::uint64_t id = UNTOUCHED;
  const Pair target[] = {{1.0, 0}, {1.0, 1}};
  // No pairs pass the pair check; a null pointer is refused all the same.
  EXPECT_EQ(table2()->kin->kinMoveCmdEx(h(), &src, "K", target, 0, 1, &LIM, 1, &id), 0xF0100006u);
  // The count of 0 is the same as in the call before, so the pointer alone makes the difference.
  EXPECT_EQ(table2()->kin->kinMoveCmdEx(h(), &src, "K", nullptr, 0, 1, &LIM, 1, &id), 0xF010000Cu);
  // Each entry holds a value and a type number, then a third field left at 0. The three arrays
  // differ from the good one in a single field: bad has a NaN value, unknown has type 8.
  const MovCmdCircleDataPair radius[] = {{0.5, 0, 0}};
  const MovCmdCircleDataPair bad[] = {{std::nan(""), 0, 0}};
  const MovCmdCircleDataPair unknown[] = {{0.5, 8, 0}};
  EXPECT_EQ(table2()->kin->kinMove3DCircleCmd(h(), &src, "K", target, 2, radius, 1, 1, &LIM, 1, &id), 0xF0100006u);
  EXPECT_EQ(table2()->kin->kinMove3DCircleCmd(h(), &src, "K", target, 2, bad, 1, 1, &LIM, 1, &id), 0xF010000Cu);
  EXPECT_TRUE(sentDiag(0x090F201F, 0x0C5604B4, "error: is not a number "));
  // Type 8 is refused by the check itself, before the factory is asked, just as the NaN value is.
  EXPECT_EQ(table2()->kin->kinMove3DCircleCmd(h(), &src, "K", target, 2, unknown, 1, 1, &LIM, 1, &id),
            0xF010000Cu);
  // The length still says 1 here, so the null pointer has to be caught before the first entry is
  // read.
  EXPECT_EQ(table2()->kin->kinMove3DCircleCmd(h(), &src, "K", target, 2, nullptr, 1, 1, &LIM, 1, &id), 0xF010000Cu);
  // The plane circle takes its command type from the caller: 21 passes and 2, a MoveAbs, is
  // refused although the data is the same.
  EXPECT_EQ(table2()->kin->kinMove2DCircleCmd(h(), &src, "K", 21, target, 2, radius, 1, &LIM, &id), 0xF0100006u);
  EXPECT_EQ(table2()->kin->kinMove2DCircleCmd(h(), &src, "K", 2, target, 2, radius, 1, &LIM, &id), 0xF010000Cu)
      << "not a circle type";
  // One check covers all calls since the id was last set: neither a refusal nor a failed creation
  // wrote it.
  EXPECT_EQ(id, UNTOUCHED);
}

// All cases give the same result code, so the diagnosis codes and text are what show which check
// refused the call.
TEST_F(CmdKernelTest, JogsCheckTheirTypeIncrementAndDirection) {
  runWith({}, {"K"});
  double dirs[16] = {};
  // One direction is set so that the call is a plausible jog and only the field named by the case
  // is wrong.
  dirs[0] = 1.0;
  struct Case {
    const char* what;
    std::uint32_t type;
    double incr;
    std::int32_t cos;
    std::uint32_t main;
    std::uint32_t detail;
    const char* text;
  };
  // Type 9 takes an increment and type 8 runs continuously. The same 0.5 is therefore fine in the
  // cos case, which fails on its coordinate system, and wrong in the last one.
  const Case cases[] = {
      {"move type", 2, 0.0, 1, 0x090F2011, 0x0C570101, "command type MoveAbs"},
      {"cos 0", 9, 0.5, 0, 0x090F2019, 0x0C550211, "target coord system UNDEF"},
      {"negative increment", 9, -0.5, 1, 0x090F2012, 0x0C560105, "error: value less than 0 "},
      {"increment on a continuous jog", 8, 0.5, 1, 0x090F2013, 0x0C550141, "jogIncr:0.50000"},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(table()->kinJogCmd(h(), &src, "K", c.type, dirs, c.cos, c.incr, &LIM, &id), 0xF010000Cu) << c.what;
    // The trace keeps the earlier cases, but the code and text pairs all differ, so each hit
    // belongs to its own case.
    EXPECT_TRUE(sentDiag(c.main, c.detail, c.text)) << c.what;
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
  }
  // Besides the diagnosis this refusal leaves a trace of its own; the value is printed with five
  // decimals.
  EXPECT_TRUE(trace.count("Expected no jog increment for continuous jog, buf got 0.50000") > 0);
}

// A kinematics without a configuration has no units for the limits: a move
// or jog with limits is refused rather than taken in linear units, and the
// refusal leaves command streaming as it was.
TEST_F(CmdKernelTest, LimitsOnAKinematicsWithoutConfigurationAreRefused) {
  runWith({}, {"K"});
  auto* k = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(k, nullptr);
  // giveData also makes getData answer non-null; until then the kinematics has no streaming flag
  // to watch.
  k->giveData().setCmdStreaming(true);
  // Taken away only after the boot, so the kernel came up with a complete kinematics.
  k->withoutCfg.store(true);
  double values[16] = {};
  values[0] = 1.0;
  const MovCmdKinPosePair pairs[] = {{1.0, 0}, {2.0, 1}};
  struct Case {
    const char* what;
    std::function<MotionResult(std::uint64_t&)> call;
  };
  // The two moves are non-buffered, the kind that switches streaming off when it gets through.
  // Only with those does the streaming check below prove that the refusal comes first.
  const Case cases[] = {
      {"move", [&](std::uint64_t& id) { return table()->kinMoveCmd(h(), &src, "K", 2, values, 1, &LIM, 0, &id); }},
      {"move Ex",
       [&](std::uint64_t& id) { return table2()->kin->kinMoveCmdEx(h(), &src, "K", pairs, 2, 1, &LIM, 0, &id); }},
      {"jog", [&](std::uint64_t& id) { return table()->kinJogCmd(h(), &src, "K", 9, values, 1, 0.5, &LIM, &id); }},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    trace.clear();
    const std::size_t asked = factories.created.size();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(c.call(id), 0xF010000Cu) << c.what;
    EXPECT_EQ(id, UNTOUCHED) << c.what;
    // No request at the factory: the limits are judged before a command is asked for.
    EXPECT_EQ(factories.created.size(), asked) << c.what;
    EXPECT_TRUE(sentDiag(0x090F2012, 0x0C570164, "the kinematics has no configuration")) << c.what;
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
    // Still on, as set before the loop. Had one case switched it off, the later ones would fail
    // here too.
    EXPECT_TRUE(k->giveData().getCmdStreaming()) << c.what;
  }
  // With its configuration back the same move reaches the library.
  k->withoutCfg.store(false);
  std::uint64_t id = UNTOUCHED;
  // 0xF0100006 is the factory's null answer, so this call passed the conversion of its limits.
  EXPECT_EQ(table()->kinMoveCmd(h(), &src, "K", 2, values, 1, &LIM, 1, &id), 0xF0100006u);
}

// Command streaming is switched off by the abort and by every non-buffered
// move, right before the command is asked for; buffered moves, the jog and
// the interrupt leave it on.
TEST_F(CmdKernelTest, OnlyTheAbortAndNonBufferedMovesSwitchCommandStreamingOff) {
  // No command is built here, as recordKin stays off. The request at the factory is enough,
  // because streaming is switched off just before it.
  runWith({}, {"K"});
  auto* k = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(k, nullptr);
  double values[16] = {};
  values[0] = 1.0;
  const MovCmdKinPosePair pairs[] = {{1.0, 0}, {2.0, 1}};
  // The asynchronous moves take factors in the same structure that carries limits elsewhere.
  const MovDynamicLimits factors{0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0};
  struct Case {
    const char* what;
    std::function<MotionResult(std::uint64_t&)> call;
    // The expected flag after a call that started with streaming on.
    bool streamingAfter;
  };
  auto* kin2 = table2()->kin;
  const Case cases[] = {
      {"buffered move", [&](std::uint64_t& id) { return table()->kinMoveCmd(h(), &src, "K", 2, values, 1, &LIM, 1, &id); },
       true},
      {"non-buffered move",
       [&](std::uint64_t& id) { return table()->kinMoveCmd(h(), &src, "K", 2, values, 1, &LIM, 0, &id); }, false},
      {"non-buffered direct move",
       [&](std::uint64_t& id) { return table()->kinMoveDirectCmd(h(), &src, "K", 12, values, 1, 0, &id); }, false},
      {"non-buffered direct async move",
       [&](std::uint64_t& id) { return table()->kinMoveDirectAsyncCmd(h(), &src, "K", 15, values, 1, &factors, 0, &id); },
       false},
      {"buffered move Ex",
       [&](std::uint64_t& id) { return kin2->kinMoveCmdEx(h(), &src, "K", pairs, 2, 1, &LIM, 1, &id); }, true},
      {"non-buffered move Ex",
       [&](std::uint64_t& id) { return kin2->kinMoveCmdEx(h(), &src, "K", pairs, 2, 1, &LIM, 0, &id); }, false},
      {"non-buffered direct move Ex",
       [&](std::uint64_t& id) { return kin2->kinMoveDirectCmdEx(h(), &src, "K", pairs, 2, 1, &LIM, 0, &id); }, false},
      {"non-buffered direct async move Ex",
       [&](std::uint64_t& id) { return kin2->kinMoveDirectAsyncCmdEx(h(), &src, "K", pairs, 2, 1, &factors, 0, &id); },
       false},
      {"jog", [&](std::uint64_t& id) { return table()->kinJogCmd(h(), &src, "K", 9, values, 1, 0.5, &LIM, &id); }, true},
      {"abort", [&](std::uint64_t& id) { return table()->kinAbortCmd(h(), &src, "K", &id); }, false},
      {"abort Ex", [&](std::uint64_t& id) { return kin2->kinAbortCmdEx(h(), &src, "K", 3, &id); }, false},
      {"interrupt", [&](std::uint64_t& id) { return table()->kinInterruptCmd(h(), &src, "K", &id); }, true},
      {"interrupt Ex", [&](std::uint64_t& id) { return kin2->kinInterruptCmdEx(h(), &src, "K", 2, &id); }, true},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    // Set again for each case, since the case before may have switched it off.
    k->giveData().setCmdStreaming(true);
    const std::size_t asked = factories.created.size();
    std::uint64_t id = UNTOUCHED;
    (void)c.call(id);
    // If a check refused the call early, the streaming flag would prove nothing, so the test stops
    // here and shows the diagnosis.
    ASSERT_EQ(factories.created.size(), asked + 1) << c.what << ": " << object("K")->getDiagnosis()->getDescription();
    // Derived from the label: one without the word non-buffered counts as buffered, jog, abort and
    // interrupt among them. A new or renamed case has to keep to that wording.
    const bool buffered = std::string(c.what).find("non-buffered") == std::string::npos;
    EXPECT_EQ(factories.created.back().buffered, buffered) << c.what;
    EXPECT_EQ(k->giveData().getCmdStreaming(), c.streamingAfter) << c.what;
    // A factory that gives no command leaves the error level alone, unlike a refused argument,
    // which raises it to LIGHT.
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::UNDEFINED) << c.what;
  }
}

// The plain abort and interrupt brake with the commanded limits; their Ex
// forms carry the brake limit they are given into the command's record.
TEST_F(CmdKernelTest, AbortAndInterruptCarryTheirBrakeLimitIntoTheRecord) {
  // Works through RecKinCmd: it copies the brake limit from the abort or interrupt record into the
  // factory and then refuses, so no command stays behind in the kinematics.
  runWith({}, {"K"});
  // Without this the factory answers null and no record is ever filled.
  factories.recordKin = true;
  auto* kin2 = table2()->kin;
  struct Case {
    const char* what;
    std::function<MotionResult(std::uint64_t&)> call;
    std::uint32_t type;
    std::uint32_t brakeLimit;
  };
  // The plain forms carry limit 1. For example, kinAbortCmdEx with 2 must arrive as type 7 with
  // brake limit 2, and the plain interrupt as type 10 with limit 1.
  const Case cases[] = {
      {"abort", [&](std::uint64_t& id) { return table()->kinAbortCmd(h(), &src, "K", &id); }, 7, 1},
      {"interrupt", [&](std::uint64_t& id) { return table()->kinInterruptCmd(h(), &src, "K", &id); }, 10, 1},
      {"abort Ex with reduced limits", [&](std::uint64_t& id) { return kin2->kinAbortCmdEx(h(), &src, "K", 2, &id); },
       7, 2},
      {"abort Ex with configured limits",
       [&](std::uint64_t& id) { return kin2->kinAbortCmdEx(h(), &src, "K", 3, &id); }, 7, 3},
      {"interrupt Ex with configured limits",
       [&](std::uint64_t& id) { return kin2->kinInterruptCmdEx(h(), &src, "K", 3, &id); }, 10, 3},
  };
  for (const Case& c : cases) {
    // Back to a value that no case expects, so a limit left by the previous case can't pass for
    // this one's.
    factories.kinBrakeLimit = 0;
    const std::size_t asked = factories.created.size();
    std::uint64_t id = UNTOUCHED;
    (void)c.call(id);
    ASSERT_EQ(factories.created.size(), asked + 1) << c.what << ": " << object("K")->getDiagnosis()->getDescription();
    EXPECT_EQ(factories.created.back().type, c.type) << c.what;
    // Aborts and interrupts are asked for as buffered commands, in the plain and in the Ex form.
    EXPECT_TRUE(factories.created.back().buffered) << c.what;
    EXPECT_EQ(factories.kinBrakeLimit, c.brakeLimit) << c.what;
  }
}

// Targets without limits go the same way: a kinematics without a
// configuration has no units for them either, whoever implements it.
TEST_F(CmdKernelTest, TargetsOnAKinematicsWithoutConfigurationAreRefused) {
  runWith({}, {"K"});
  auto* k = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(k, nullptr);
  k->withoutCfg.store(true);
  double values[16] = {};
  values[0] = 1.0;
  const MovCmdKinPosePair pairs[] = {{1.0, 0}, {2.0, 1}};
  struct Case {
    const char* what;
    std::function<MotionResult(std::uint64_t&)> call;
    // The text differs by form: the array form and the pair form report the same two codes in
    // different words.
    const char* text;
  };
  // Both moves are buffered and otherwise valid, which leaves the missing configuration as the
  // only reason for the refusal. The direct move takes no limits at all.
  const Case cases[] = {
      {"direct move", [&](std::uint64_t& id) { return table()->kinMoveDirectCmd(h(), &src, "K", 12, values, 1, 1, &id); },
       "No kinematics position or configuration given"},
      {"direct move Ex",
       [&](std::uint64_t& id) { return table2()->kin->kinMoveDirectCmdEx(h(), &src, "K", pairs, 2, 1, &LIM, 1, &id); },
       "the kinematics has no configuration"},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    const std::size_t asked = factories.created.size();
    std::uint64_t id = UNTOUCHED;
    EXPECT_EQ(c.call(id), 0xF010000Cu) << c.what;
    EXPECT_EQ(id, UNTOUCHED) << c.what;
    // Refused while the target is converted, before a command is requested.
    EXPECT_EQ(factories.created.size(), asked) << c.what;
    EXPECT_TRUE(sentDiag(0x090F2019, 0x0C570164, c.text)) << c.what;
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
  }
}

// Compares whole trace lines, spacing included: a plain direct move has two blanks before
// received, and a buffered move ends its list with a comma and a blank where a non-buffered one
// names itself.
TEST_F(CmdKernelTest, KinematicsCommandsTraceTheirArgumentsAndAStoppingKinematicsNeedsNoContinue) {
  runWith({}, {"K"});
  // The remaining fourteen values are zero. The trace prints only the first six of the sixteen.
  double targets[16] = {1.0, 2.0};
  std::uint64_t id = UNTOUCHED;
  table()->kinMoveCmd(h(), &src, "K", 2, targets, 1, &LIM, 0, &id);
  EXPECT_GT(trace.count("new kin cmd MoveAbs for K (target=[1.000000,2.000000,0.000000,0.000000,0.000000,0.000000], "
                        "vel=1.000000, acc=2.000000, dec=2.000000, jrkAcc=0.000000, jrkDec=0.000000, non-buffered) "
                        "received"),
            0u);
  table()->kinMoveDirectCmd(h(), &src, "K", 12, targets, 1, 1, &id);
  EXPECT_GT(trace.count("new kin cmd MoveDirectAbs for K (target=[1.000000,2.000000,0.000000,0.000000,0.000000,"
                        "0.000000])  received"),
            0u);
  // Printed by name: meaning 0 as X and the third field, 2, as ABS_VALUE, giving
  // X=1.500000:ABS_VALUE.
  const MovCmdKinPosePair pairs[] = {{1.5, 0, 2}};
  table2()->kin->kinMoveCmdEx(h(), &src, "K", pairs, 1, 1, &LIM, 1, &id);
  EXPECT_GT(trace.count("new kin cmd MoveCmdEx for K (target=[X=1.500000:ABS_VALUE], vel=1.000000, acc=2.000000, "
                        "dec=2.000000, jrkAcc=0.000000, jrkDec=0.000000, ) received"),
            0u);

  // The concrete type is needed for its state machine and data, which the test sets against each
  // other below.
  auto* kin = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(kin, nullptr);
  // The state machine decides, not the state the cycle last copied into
  // the data.
  kin->giveData().setPLCOpenState(statemachine::GROUP_STOPPING);
  std::size_t asked = factories.created.size();
  id = UNTOUCHED;
  (void)table()->kinContinueCmd(h(), &src, "K", &id);
  // The data says stopping and the state machine says standby. The request at the factory shows
  // that the data was not what counted.
  EXPECT_EQ(factories.created.size(), asked + 1) << "the state machine is not stopping: a Continue is asked for";
  kin->giveData().setPLCOpenState(statemachine::PlcOpenStateGroup::MOVING);
  // Now the reverse: the data says moving, the state machine stopping.
  kin->stm.state.store(statemachine::GROUP_STOPPING);
  asked = factories.created.size();
  id = UNTOUCHED;
  // Success without a command. The id is written here, as 0, so a caller can tell that there is
  // nothing to wait for.
  EXPECT_EQ(table()->kinContinueCmd(h(), &src, "K", &id), OK);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(factories.created.size(), asked) << "no Continue command is built";
  // The trace comes before the decision, so the call is visible although nothing was built.
  EXPECT_GT(trace.count("new kin cmd Continue for K received"), 0u);
}

// Operations that share their steps still trace under their own name.
TEST_F(CmdKernelTest, KinematicsCommandTracesNameTheOperation) {
  runWith({}, {"K"});
  double targets[16] = {1.0, 2.0};
  const MovCmdKinPosePair pairs[] = {{1.5, 0, 2}};
  struct Case {
    // Compared with the function name the trace line carries, not with its text.
    const char* function;
    const char* text;
    std::function<void(std::uint64_t&)> call;
  };
  const Case cases[] = {
      {"kinResetCmd", "new kin cmd Reset for K received",
       [&](std::uint64_t& id) { table()->kinResetCmd(h(), &src, "K", &id); }},
      {"kinContinueCmd", "new kin cmd Continue for K received",
       [&](std::uint64_t& id) { table()->kinContinueCmd(h(), &src, "K", &id); }},
      {"kinAbortCmdEx", "new kin cmd Abort for K received",
       [&](std::uint64_t& id) { table()->kinAbortCmdEx(h(), &src, "K", 1, &id); }},
      {"kinInterruptCmdEx", "new kin cmd Interrupt for K received",
       [&](std::uint64_t& id) { table()->kinInterruptCmdEx(h(), &src, "K", 1, &id); }},
      {"kinMoveCmd", "new kin cmd MoveAbs for K (target=",
       [&](std::uint64_t& id) { table()->kinMoveCmd(h(), &src, "K", 2, targets, 1, &LIM, 1, &id); }},
      {"kinMoveDirectCmd", "new kin cmd MoveDirectAbs for K (target=",
       [&](std::uint64_t& id) { table()->kinMoveDirectCmd(h(), &src, "K", 12, targets, 1, 1, &id); }},
      {"kinMoveCmdEx", "new kin cmd MoveCmdEx for K (target=",
       [&](std::uint64_t& id) { table2()->kin->kinMoveCmdEx(h(), &src, "K", pairs, 1, 1, &LIM, 1, &id); }},
  };
  // What the calls return does not matter here; the factory gives no command, and the trace line
  // is written before that.
  for (const Case& c : cases) {
    trace.clear();
    std::uint64_t id = UNTOUCHED;
    c.call(id);
    bool received = false;
    for (const auto& l : trace.lines()) {
      // A search from the back limited to position 0 works as a starts-with test; other lines of
      // the call are skipped.
      if (l.text.rfind("new kin cmd ", 0) != 0) continue;
      // Checked for each command line of the call, so a line written under a shared helper's name
      // fails even if the right one follows.
      EXPECT_EQ(l.function, c.function) << l.text;
      // Remembers a hit on any line. Without it a call that traced nothing would pass, as the loop
      // would have nothing to compare.
      received = received || l.text.find(c.text) != std::string::npos;
    }
    EXPECT_TRUE(received) << c.function;
  }
}

// Each move traces in the form of its operation, also for a type it then
// refuses: a move names its limits, an asynchronous move its factors.
TEST_F(CmdKernelTest, EveryMoveTracesInTheFormOfItsOperationWhateverItsType) {
  // Four of the five cases pass a type that belongs to another operation. The line must name the
  // given type but list the arguments of the called operation.
  runWith({}, {"K"});
  double targets[16] = {1.0, 2.0};
  const MovDynamicLimits factors{0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0};
  // The common part of the expected lines. The bracket is closed but the parenthesis is not, as
  // some forms go on with limits or factors.
  const std::string target = "(target=[1.000000,2.000000,0.000000,0.000000,0.000000,0.000000]";
  struct Case {
    const char* what;
    std::function<MotionResult(std::uint64_t&)> call;
    std::string text;
  };
  // Example: kinMoveCmd with type 12 prints MoveDirectAbs, the name of the type, and still lists
  // vel and acc, while kinMoveDirectAsyncCmd with type 3 prints MoveRel with velFact and accFact.
  const Case cases[] = {
      {"move given a direct type",
       [&](std::uint64_t& id) { return table()->kinMoveCmd(h(), &src, "K", 12, targets, 1, &LIM, 1, &id); },
       "new kin cmd MoveDirectAbs for K " + target +
           ", vel=1.000000, acc=2.000000, dec=2.000000, jrkAcc=0.000000, jrkDec=0.000000, ) received"},
      {"move given an asynchronous type",
       [&](std::uint64_t& id) { return table()->kinMoveCmd(h(), &src, "K", 15, targets, 1, &LIM, 0, &id); },
       "new kin cmd MoveDirectAsyncAbs for K " + target +
           ", vel=1.000000, acc=2.000000, dec=2.000000, jrkAcc=0.000000, jrkDec=0.000000, non-buffered) received"},
      {"direct move given a move type",
       [&](std::uint64_t& id) { return table()->kinMoveDirectCmd(h(), &src, "K", 2, targets, 1, 1, &id); },
       "new kin cmd MoveAbs for K " + target + ")  received"},
      {"asynchronous move given a move type",
       [&](std::uint64_t& id) {
         return table()->kinMoveDirectAsyncCmd(h(), &src, "K", 3, targets, 1, &factors, 1, &id);
       },
       "new kin cmd MoveRel for K " + target +
           ", velFact=0.500000, accFact=0.500000, decFact=0.500000, jrkAccFact=0.000000, jrkDecFact=0.000000, ) "
           "received"},
      {"asynchronous move",
       [&](std::uint64_t& id) {
         return table()->kinMoveDirectAsyncCmd(h(), &src, "K", 15, targets, 1, &factors, 1, &id);
       },
       "new kin cmd MoveDirectAsyncAbs for K " + target +
           ", velFact=0.500000, accFact=0.500000, decFact=0.500000, jrkAccFact=0.000000, jrkDecFact=0.000000, ) "
           "received"},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    // Needed because the texts are counted: a line from an earlier case must not satisfy this one.
    trace.clear();
    std::uint64_t id = UNTOUCHED;
    const MotionResult r = c.call(id);
    EXPECT_GT(trace.count(c.text), 0u) << c.what;
    // Picked out by its label, as this is the only case whose type fits its operation. The label
    // is compared in full, so renaming the case would change the check.
    if (std::string(c.what) != "asynchronous move") {
      EXPECT_EQ(r, 0xF010000Cu) << c.what << ": the type is refused after the trace";
      EXPECT_TRUE(sentDiag(0x090F2011, 0x0C570101, "command type ")) << c.what;
    }
  }
}

// The brake limits accepted are 1 to 3; both neighbours, 0 and 4, are tried and refused, each with
// the name it has in the diagnosis.
TEST_F(CmdKernelTest, KinematicsAbortAndGroupRefuseWhatTheyDoNotKnow) {
  runWith({}, {"K"});
  std::uint64_t id = UNTOUCHED;
  EXPECT_EQ(table()->kinAbortCmdEx(h(), &src, "K", 0, &id), 0xF010000Cu);
  EXPECT_TRUE(sentDiag(0x090F2011, 0x0C570101, "invalid brake limit DONT_BRAKE"));
  EXPECT_EQ(table()->kinAbortCmdEx(h(), &src, "K", 4, &id), 0xF010000Cu);
  EXPECT_TRUE(sentDiag(0x090F2011, 0x0C570101, "invalid brake limit UNKNOWN"));
  // Would pass if the number were narrowed or made signed before an upper bound check.
  EXPECT_EQ(table()->kinInterruptCmdEx(h(), &src, "K", 0xFFFFFFFFu, &id), 0xF010000Cu) << "no wrap into the range";
  // The plain abort takes no limit from the caller, so it has nothing to refuse and gets as far as
  // the factory.
  EXPECT_EQ(table()->kinAbortCmd(h(), &src, "K", &id), 0xF0100006u) << "commanded limits, then the factory";
  // The group command takes its type from the caller: 2 is a move and refused, 4 goes on to the
  // factory.
  EXPECT_EQ(table()->kinGroupCmd(h(), &src, "K", 2, &id), 0xF010000Cu);
  EXPECT_TRUE(sentDiag(0x090F2011, 0x0C570101, "command type MoveAbs"));
  EXPECT_EQ(table()->kinGroupCmd(h(), &src, "K", 4, &id), 0xF0100006u);
  // An unknown name has a code of its own, different from that of a bad argument.
  EXPECT_EQ(table()->kinResetCmd(h(), &src, "nobody", &id), 0xF0100004u);
  // One check at the end is enough, as none of the calls above may write the id.
  EXPECT_EQ(id, UNTOUCHED);
}

// Option distances come in the kinematics' position unit: without a
// configuration they are refused as the moves' limits are, not taken as
// linear values.
TEST_F(CmdKernelTest, OptionDistancesOnAKinematicsWithoutConfigurationAreRefused) {
  runWith({}, {"K"});
  auto* k = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(k, nullptr);
  k->withoutCfg.store(true);
  struct Case {
    const char* what;
    std::function<MotionResult()> call;
    std::uint32_t main;
  };
  // The two options share the detail code and text, and each reports under its own main code.
  const Case cases[] = {
      {"blend", [&] { return table()->kinBlend(h(), &src, 1, "K", 1.0, 2.0); }, 0x090F2031},
      {"poly trans", [&] { return table()->kinPolyTrans(h(), &src, 1, "K", 0.0, 0.0, 0.5, 1); }, 0x090F2035},
  };
  for (const Case& c : cases) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    const std::size_t sent = diagCount();
    EXPECT_EQ(c.call(), 0xF010000Cu) << c.what;
    // Exactly one: the refusal must not be reported a second time further along the path.
    EXPECT_EQ(diagCount(), sent + 1) << c.what;
    EXPECT_TRUE(sentDiag(c.main, 0x0C570164, "the kinematics has no configuration")) << c.what;
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT) << c.what;
  }
  // With its configuration back the request reaches the option handling,
  // which the double does not have.
  k->withoutCfg.store(false);
  // A different code from the refusals above, which shows that the distances were converted and
  // the call failed later.
  EXPECT_EQ(table()->kinBlend(h(), &src, 1, "K", 1.0, 2.0), 0xF0100001u);
}

// Reduced axis limits come in the axis' own units: an axis of the
// kinematics without a configuration has none, and the limits are refused
// rather than taken as linear values.
TEST_F(CmdKernelTest, AxisLimitsOfAnAxisWithoutConfigurationAreRefused) {
  // The axis has to be a known slave of the kinematics first; otherwise the call would be refused
  // before its units matter.
  runWith({"X"}, {"K"});
  auto* k = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(k, nullptr);
  // Filled by the registration. The test needs only the registration itself and does not read
  // them.
  IObjMaster::SlaveWriteData* wd = nullptr;
  IObjMaster::SlaveReadData* rd = nullptr;
  ASSERT_EQ(k->master.registerSlave2(wd, rd, "X", 0, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  // Published after the slave is registered, so a kinematics with a master side already knows X.
  k->withMaster.store(true);
  // Only the axis loses its configuration. The kinematics keeps its own, so the refusal can't come
  // from there.
  axis("X")->withoutCfg.store(true);
  const MovDynamicLimits lim{1, 1, 1, 0, 0, 0, 0};
  const std::size_t sent = diagCount();
  EXPECT_EQ(table()->kinAxsDynLim(h(), &src, 1, "K", "X", &lim), 0xF010000Cu);
  EXPECT_EQ(diagCount(), sent + 1);
  EXPECT_TRUE(sentDiag(0x090F2006, 0x0C570164, "the axis has no configuration"));
  // The level is raised on the kinematics, the target of the option, although it is the axis that
  // lacks the units.
  EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT);
  // A removal converts nothing: it reaches the option handling, which the
  // double does not have.
  EXPECT_EQ(table()->kinAxsDynLim(h(), &src, 2, "K", "X", &lim), 0xF010000Cu);
  // Other codes than the unit refusal: this one comes from the attempt to remove an option that is
  // not active.
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C570101, "is not active and can't be deactivated"));
  // With its configuration back the limits pass on to the option.
  axis("X")->withoutCfg.store(false);
  object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
  EXPECT_EQ(table()->kinAxsDynLim(h(), &src, 1, "K", "X", &lim), 0xF0100001u);
  // Back to the state in which the kernel booted, before TearDown takes it apart.
  k->withMaster.store(false);
}

TEST_F(CmdKernelTest, OptionDurationsAndValuesAreChecked) {
  runWith({"A"}, {"K"});
  // The value is judged before the missing option handler is noticed, which would answer
  // 0xF0100001.
  EXPECT_EQ(table()->kinBlend(h(), &src, 0, "K", std::nan(""), 1.0), 0xF010000Cu);
  EXPECT_EQ(table()->kinBlend(h(), &src, 0, "A", 1.0, 1.0), 0xF0100004u) << "an axis has no kinematics options";
  // Group number 4 and plane number 3 are refused as arguments, with the code a NaN distance gets.
  EXPECT_EQ(table2()->kinOpt->kinFeedGroup(h(), &src, 0, "K", 4), 0xF010000Cu);
  EXPECT_EQ(table2()->kinOpt->kinActivePlane(h(), &src, 1, "K", 3), 0xF010000Cu);
  const MovDynamicLimits lim{1, 1, 1, 0, 0, 0, 0};
  // The kinematics exists and only the axis name is wrong; the answer is the same not-found code.
  EXPECT_EQ(table()->kinAxsDynLim(h(), &src, 0, "K", "nobody", &lim), 0xF0100004u);
  // The double has no option handler: no option is created or removed,
  // whatever the duration.
  for (const std::int32_t perm : {0, 2, 3, -1}) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    const std::size_t sent = diagCount();
    // Even -1 and 3 give this answer: with no handler the call ends before the duration could
    // matter.
    EXPECT_EQ(table()->kinBlend(h(), &src, perm, "K", 1.0, 1.0), 0xF0100001u) << perm;
    // One diagnosis per call, counted from before it, since the trace keeps those of earlier
    // rounds.
    EXPECT_EQ(diagCount(), sent + 1) << perm;
    EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B0, "cmd option: Blend")) << perm;
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT) << perm;
  }
  // Options bound to configured sets check the set first.
  EXPECT_EQ(table()->kinPCS(h(), &src, 1, "K", "pcs1"), 0xF010000Cu);
  // The diagnosis names the set, so the refusal came from looking it up and not from the missing
  // option handler.
  EXPECT_TRUE(sentDiag(0x090F2032, 0x0C5502E0, "Set or group not configured: pcs1"));
  EXPECT_EQ(table()->kinPCS(h(), &src, 1, "K", ""), 0xF010000Cu);
}

// The table hands the limits on by reference: without limits the request is
// refused there, whatever its permanence (a removal reads none either, but
// the reference would be made from null), and nothing is traced or changed.
TEST_F(CmdKernelTest, AxisLimitsGivenAsNullAreRefusedAtTheTable) {
  runWith({"X"}, {"K"});
  // The axis is made a proper slave as in the test before, so the null limits are the only thing
  // wrong with the calls below.
  auto* k = dynamic_cast<CmdKin*>(object("K"));
  ASSERT_NE(k, nullptr);
  IObjMaster::SlaveWriteData* wd = nullptr;
  IObjMaster::SlaveReadData* rd = nullptr;
  ASSERT_EQ(k->master.registerSlave2(wd, rd, "X", 0, 1, cfg::AXS_TYPE_LINEAR, true), CPL_OK);
  k->withMaster.store(true);
  for (const std::int32_t perm : {0, 1, 2}) {
    object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
    // With an empty trace the two counts below can be compared with zero directly.
    trace.clear();
    EXPECT_EQ(table()->kinAxsDynLim(h(), &src, perm, "K", "X", nullptr), 0xF010000Cu) << perm;
    // The operation traces its name when it is entered. No such line means that the table refused
    // the call on its own.
    EXPECT_EQ(trace.count("KinAxsDynLim"), 0u) << perm;
    EXPECT_EQ(diagCount(), 0u) << perm;
    EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::UNDEFINED) << perm;
  }
  // With limits the same request reaches the option handling, which the
  // double does not have.
  const MovDynamicLimits lim{1, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(table()->kinAxsDynLim(h(), &src, 1, "K", "X", &lim), 0xF0100001u);
  // Proves that the count of zero above looked for a text the operation really writes.
  EXPECT_GT(trace.count("new kin cmdOpt KinAxsDynLim for K (PermOn, axis=X"), 0u);
  k->withMaster.store(false);
}

// A system without its generic option factory: the kernel's own options are
// refused with the diagnosis of a failed creation and the generic path with
// its trace, instead of a call through null.
TEST(CmdOptionsWithoutFactory, AreRefusedWithoutACallThroughNull) {
  // There is no fixture here, so the test installs its own recorder and has to take it out again
  // at the end.
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  kernel_test::NullSystem system;
  MotionCmd motionCmd;
  ASSERT_EQ(motionCmd.init(&system), CMD_OK);
  // Built without a kernel: the calls below get the object directly and need no lookup by name.
  CmdKin kin("K");
  const dia::CmdSourceInfo source{dia::CmdSourceType::DATALAYER, 7, "test"};
  // The kernel's own option path turns the missing factory into an invalid-argument answer with a
  // diagnosis and a raised level.
  EXPECT_EQ(motionCmd.createCommandOpt(source, &kin, "Blend", KinCmdOptType::BLEND, nullptr, CmdOptPermType::PermOn),
            0xF010000Cu);
  EXPECT_EQ(kin.getDiagnosis()->getMainDiagCode(), 0x090F2030u);
  EXPECT_EQ(kin.getDiagnosis()->getDetailedDiagCode(), 0x0C570101u);
  EXPECT_EQ(kin.getErrLevel()->load(), ErrLevel::LIGHT);
  // Lowered so that the last check can show that the generic path leaves the level alone.
  kin.setErrLevel(ErrLevel::UNDEFINED, true);
  const CmdTypeID type{ObjectType::Kinematics, "Blend"};
  // The same missing factory gives another code here and only a trace line.
  EXPECT_EQ(motionCmd.handleCmdOptionInternal(source, &kin, type, CmdOptPermType::PermOn, nullptr, "Blend"),
            0xF0100001u);
  EXPECT_TRUE(trace.contains("generic command option factory is null"));
  EXPECT_EQ(kin.getErrLevel()->load(), ErrLevel::UNDEFINED) << "the generic path sets no level there";
  // The recorder is a local object, so the global pointer must let go of it before it is
  // destroyed.
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// A system whose state machine is gone allows no command, a Reset neither:
// its state reads as "Booting".
TEST_F(CmdKernelTest, WithoutAStateMachineNoCommandIsAllowed) {
  runWith({"A"});
  // Passes on the real kernel's object manager, so that axis A is found; the rest, the state
  // machine included, comes from NullSystem.
  struct NoStateMachine : kernel_test::NullSystem {
    explicit NoStateMachine(ISystem& real) : objects(real.getObjectManager()) {}
    motion::core::obj_manager::IObjectManager* getObjectManager() override { return objects; }
    motion::core::obj_manager::IObjectManager* objects;
  } system(kernel->system);
  MotionCmd cmd;
  ASSERT_EQ(cmd.init(&system), CMD_OK);
  // A Reset is let through in state Error, so it is tried beside an ordinary move to show that it
  // gains nothing here.
  for (const auto type : {AxsCmdType::AXS_CMD_RESET, AxsCmdType::AXS_CMD_POS_ABS}) {
    IObjAxs* found = nullptr;
    EXPECT_EQ(cmd.doInit(src, "A", type, found), CMD_ERR_STATE);
    // The axis is looked up before the state is checked, so the output is set although the call
    // fails.
    EXPECT_NE(found, nullptr);
  }
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570100, "cmd: Reset, state: Booting"));
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570100, "cmd: PosAbs, state: Booting"));
  object("A")->setErrLevel(ErrLevel::UNDEFINED, true);
}

// The creation path's checks by system state, its not-found texts, and which
// preparation a new command wakes.
TEST_F(CmdKernelTest, TheStateNamesAndWakeupsOfTheSharedPath) {
  // Runs the shared path on a small system whose state the test can set at will. Objects are the
  // real kernel's, so their error levels have to be put back after each refusal.
  runWith({"A"}, {"K"});
  // The state is a plain field: the test writes it between calls and the next check reads it.
  struct FixedState : motion::core::state::IStateMachine {
    motion::core::state::StateIDType getState() const override { return state; }
    const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
    motion::core::state::StateIDType state = motion::core::state::STATE_ERROR;
  };
  // Its only effect is the counter, so a wakeup can be observed without any preparation running.
  struct CountingPrepare : motion::core::IPrepare {
    MotionResult init(ISystem*) override { return 0; }
    MotionResult run() override { return 0; }
    MotionResult stop() override { return 0; }
    void wakeup() override { ++wakeups; }
    int wakeups = 0;
  };
  struct CountingHighPrio : motion::core::IHighPrioPrepare {
    MotionResult init(ISystem*, bool) override { return 0; }
    MotionResult run() override { return 0; }
    MotionResult singleCycle() override { return 0; }
    MotionResult stop() override { return 0; }
    void wakeup() override { ++wakeups; }
    std::uint64_t getSysExecTick() const override { return 0; }
    void triggerGC() override {}
    int wakeups = 0;
  };
  // Combines the real objects with the state and the two counters. The members live in the system
  // itself, so one object keeps them all alive for the interface.
  struct Sys : kernel_test::NullSystem {
    explicit Sys(ISystem& real) : objects(real.getObjectManager()) {}
    motion::core::obj_manager::IObjectManager* getObjectManager() override { return objects; }
    motion::core::state::IStateMachine* getStateMachine() override { return &machine; }
    motion::core::IPrepare* getPreparation() override { return &prepare; }
    motion::core::IHighPrioPrepare* getHighPrioPreparation() override { return &highPrio; }
    motion::core::obj_manager::IObjectManager* objects;
    FixedState machine;
    CountingPrepare prepare;
    CountingHighPrio highPrio;
  } system(kernel->system);
  // A second interface object beside the fixture's. Both get their commands from the fixture's
  // factories, which is why recordKin has an effect further down.
  MotionCmd cmd;
  ASSERT_EQ(cmd.init(&system), CMD_OK);
  IObjAxs* ax = nullptr;
  IObjKin* kin = nullptr;

  // "Error": a Reset only.
  system.machine.state = motion::core::state::STATE_ERROR;
  EXPECT_EQ(cmd.doInit(src, "A", AxsCmdType::AXS_CMD_RESET, ax), CMD_OK);
  EXPECT_EQ(cmd.doInit(src, "K", KinCmdType::RESET, kin), CMD_OK);
  EXPECT_EQ(object("A")->getErrLevel()->load(), ErrLevel::UNDEFINED);
  // The same state that let the two Resets pass refuses a move.
  EXPECT_EQ(cmd.doInit(src, "A", AxsCmdType::AXS_CMD_POS_ABS, ax), CMD_ERR_STATE);
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570100, "cmd: PosAbs, state: Error"));
  EXPECT_EQ(object("A")->getErrLevel()->load(), ErrLevel::LIGHT);
  object("A")->setErrLevel(ErrLevel::UNDEFINED, true);
  // "Booting" and "Configuration": no Reset either.
  for (const auto& [state, text] : {std::pair{motion::core::state::STATE_BOOTING, "cmd: Reset, state: Booting"},
                                    std::pair{motion::core::state::STATE_CONFIGURATION,
                                              "cmd: Reset, state: Configuration"}}) {
    system.machine.state = state;
    EXPECT_EQ(cmd.doInit(src, "A", AxsCmdType::AXS_CMD_RESET, ax), CMD_ERR_STATE) << text;
    EXPECT_TRUE(sentDiag(0x090F2002, 0x0C570100, text)) << text;
    // The kinematics gives the same detail code and text as the axis, but under its own main code.
    EXPECT_EQ(cmd.doInit(src, "K", KinCmdType::RESET, kin), CMD_ERR_STATE) << text;
    EXPECT_TRUE(sentDiag(0x090F2011, 0x0C570100, text)) << text;
  }
  object("A")->setErrLevel(ErrLevel::UNDEFINED, true);
  object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
  // The generic form has no Reset exception.
  IObj* obj = nullptr;
  system.machine.state = motion::core::state::STATE_ERROR;
  // The first flag selects the option wording of the diagnosis, the last one asks for the state
  // check.
  EXPECT_EQ(cmd.doInitGeneric(src, "Foo", true, ObjectType::Kinematics, "K", obj, true), CMD_ERR_STATE);
  // Unlike doInit, the generic form leaves the output null when the state refuses the call.
  EXPECT_EQ(obj, nullptr);
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C570100, "cmd option Foo: system state: Error"));
  EXPECT_EQ(object("K")->getErrLevel()->load(), ErrLevel::LIGHT);
  object("K")->setErrLevel(ErrLevel::UNDEFINED, true);
  // Still in state Error: with the last flag off the state is not looked at, and the object is
  // handed out.
  EXPECT_EQ(cmd.doInitGeneric(src, "Foo", false, ObjectType::Kinematics, "K", obj, false), CMD_OK);
  EXPECT_EQ(obj, object("K"));

  // Names nobody has: on a fresh diagnosis, no error level changed.
  EXPECT_EQ(cmd.doInit(src, "nobody", AxsCmdType::AXS_CMD_POS_ABS, ax), CMD_ERR_NOT_FOUND);
  EXPECT_TRUE(sentDiag(0x090F2002, 0x0C560000, "cmd: PosAbs, axsName: nobody"));
  EXPECT_EQ(cmd.doInit(src, "nobody", KinCmdType::MOVE_ABS, kin), CMD_ERR_NOT_FOUND);
  EXPECT_TRUE(sentDiag(0x090F2011, 0x0C560050, "cmd: MoveAbs, kinName: nobody"));
  // The kind matters for the text only: without one the message gives just the name, with Axis it
  // reads Axis nobody. The option flag changes the main code too.
  EXPECT_EQ(cmd.doInitGeneric(src, "Foo", false, ObjectType::Undefined, "nobody", obj, true), CMD_ERR_NOT_FOUND);
  EXPECT_TRUE(sentDiag(0x090F2001, 0x0C560201, "cmd Foo: nobody not found"));
  EXPECT_EQ(cmd.doInitGeneric(src, "Foo", true, ObjectType::Axis, "nobody", obj, true), CMD_ERR_NOT_FOUND);
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C560000, "cmd option Foo: Axis nobody not found"));
  // With no object found there is nothing to raise a level on; the axis that does exist must not
  // be touched in its place.
  EXPECT_EQ(object("A")->getErrLevel()->load(), ErrLevel::UNDEFINED);

  // A kinematics' buffered command wakes the preparation, its non-buffered
  // one the high-priority preparation; a non-buffered axis command neither.
  system.machine.state = motion::core::state::STATE_RUNNING;
  factories.recordKin = true;
  // By default the kinematics refuses commands, and a refused command could not show whether an
  // accepted one wakes anything.
  dynamic_cast<CmdKin*>(object("K"))->takesCommands = true;
  ASSERT_EQ(cmd.doInit(src, "K", KinCmdType::MOVE_ABS, kin), CMD_OK);
  ASSERT_EQ(cmd.doInit(src, "A", AxsCmdType::AXS_CMD_RESET, ax), CMD_OK);
  std::uint64_t id = 0;
  // No record is passed. RecKinCmd refuses any values it is given, so success shows that a command
  // without a record is not asked to take any.
  ASSERT_EQ(cmd.createCommand(src, kin, KinCmdType::ABORT, nullptr, id, true), CMD_OK);
  EXPECT_EQ(system.prepare.wakeups, 1);
  EXPECT_EQ(system.highPrio.wakeups, 0);
  // The counters add up over the calls: prepare stays at 1 and highPrio goes from 0 to 1.
  ASSERT_EQ(cmd.createCommand(src, kin, KinCmdType::ABORT, nullptr, id, false), CMD_OK);
  EXPECT_EQ(system.prepare.wakeups, 1);
  EXPECT_EQ(system.highPrio.wakeups, 1);
  // In the axis form the buffered flag comes before the id, in the kinematics form after it.
  ASSERT_EQ(cmd.createCommand(src, ax, AxsCmdType::AXS_CMD_RESET, nullptr, false, id), CMD_OK);
  EXPECT_EQ(system.prepare.wakeups, 1);
  EXPECT_EQ(system.highPrio.wakeups, 1);
}

namespace {
// An option that counts the parameters it is given.
struct CountedOption : cmd::ICmdOption {
  // Counts through a reference into the factory, so the number is still there after the option has
  // been destroyed.
  CountedOption(int& calls, cmd::CmdResult result) : params(calls), paramResult(result) {}
  cmd::CmdResult setDuration(CmdOptPermType) override { return 0x110000; }
  cmd::CmdOptDuration getDuration() const override { return cmd::CmdOptDuration::NO_CMD; }
  bool isRelevant(cmd::CmdUniqueTypeId) const override { return false; }
  cmd::CmdResult addToCommand(cmd::ICmd*, job::OptMetaInfo) const override { return 0x110000; }
  cmd::CmdResult setParameter(const IContainer*, const IObj*, dia::IDia*) override {
    // Counted before answering, so a refused parameter counts as well.
    ++params;
    return paramResult;
  }
  cmd::CmdResult getParameter(const IContainer*&) override { return 0x110000; }
  void createActivationString() override {}
  const std::string& getActivationString() const override { return text; }
  const CmdTypeID& getTypeId() const override { return id; }
  IContainer* getEternalContainer(IObj*) override { return nullptr; }
  cmd::CmdResult prepareStackableCmdOption(IObj*, const cmd::ICmdOptHandler*, IContainer*&, CmdOptPermType&,
                                           const dia::CmdSourceInfo&) const override {
    return 0x110000;
  }
  std::uint32_t getCmdOptExitStrategy() override { return 0; }
  int& params;
  cmd::CmdResult paramResult;
  std::string text;
  CmdTypeID id{ObjectType::Kinematics, "Counted"};
};

struct CountedOptionFactory : cmd::IGenericCmdOptionFactory {
  // Only creation is used here; the rest answers as not implemented.
  cmd::CmdResult registerCmdOption(const CmdTypeID&, cmd::CreateCmdOptionFn, cmd::CmdOptionMarshallingFn,
                                   const std::vector<std::string>&, const std::string&, const std::string&,
                                   const std::string&) override {
    return 0xF0110005u;
  }
  cmd::CmdResult unregisterCmdOption(const CmdTypeID&) override { return 0xF0110005u; }
  cmd::CmdResult getMarshalling(const CmdTypeID&, cmd::CmdOptionMarshallingFn&) const override { return 0xF0110005u; }
  cmd::CmdResult getBfbs(const CmdTypeID&, std::string&) const override { return 0xF0110005u; }
  cmd::CmdResult getDescription(const CmdTypeID&, std::string&) const override { return 0xF0110005u; }
  cmd::CmdResult getDescriptionUrl(const CmdTypeID&, std::string&) const override { return 0xF0110005u; }
  cmd::CmdResult registerCoreCmdOpt() override { return 0xF0110005u; }
  cmd::CmdResult registerCmdOption2(const CmdTypeID&, cmd::CreateCmdOptionFn, cmd::CmdOptionMarshallingFn,
                                    const std::vector<std::string>&, const std::string&, const std::string&,
                                    const std::string&, const std::vector<CmdOptPermType>&) override {
    return 0xF0110005u;
  }
  std::vector<std::string> getAllCmdOptionNames(ObjectType, CmdOptPermType) const override { return {}; }
  // Each call makes a new option, which the caller then owns. The factory passes its current
  // paramResult on, so a later change affects only options made after it.
  cmd::CmdResult createCmdOption(const CmdTypeID&, cmd::ICmdOption*& option, std::string&) const override {
    option = new CountedOption(params, paramResult);
    return 0x110000;
  }
  std::vector<std::string> getAllCmdOptionNames(ObjectType) const override { return {}; }
  // Mutable because creation is const, yet the options need a counter they can write.
  mutable int params = 0;
  cmd::CmdResult paramResult = 0x110000;
};

struct RecordingOptHandler : cmd::ICmdOptHandler {
  using ICmdOptHandler::getDataOfOption;
  // Keeps the name and destroys the option at once, leaving the caller's pointer empty as a real
  // takeover would.
  cmd::CmdResult insertOption(const std::string& name, std::unique_ptr<cmd::ICmdOption>& option) override {
    inserted.push_back(name);
    option.reset();
    return 0x110000;
  }
  cmd::CmdResult removeOption(const std::string& name) override {
    // Noted whatever the answer is, so the list shows attempts and not successes.
    removed.push_back(name);
    return removeResult;
  }
  cmd::CmdResult addToCommand(cmd::ICmd*) override { return 0x110000; }
  cmd::CmdResult resetAllCmdOptions() override { return 0x110000; }
  cmd::CmdResult getDataOfOption(const std::string&, const IContainer*&) override { return 0xF0110006; }
  cmd::CmdResult getDataOfOption(const std::string&, const IContainer*&, CmdOptPermType) override { return 0xF0110006; }
  std::string getCmdOptString() const override { return {}; }
  void increaseCOSVersion(cmd::kin::CmdTargetCOS) override {}
  cmd::CmdResult init(cmd::IGenericCmdOptionFactory*, IObj*) override { return 0x110000; }
  cmd::CmdResult gcTrigger() override { return 0x110000; }
  cmd::CmdResult prepareAllEternalCmdOptBeforeRunning() override { return 0x110000; }
  cmd::CmdResult removeOptionWithoutExit(const std::string&) override { return 0x110000; }
  std::vector<std::string> inserted;
  std::vector<std::string> removed;
  cmd::CmdResult removeResult = 0x110000;
};

// An option target that claims to be a kinematics but gives neither interface. The option tests
// don't need one, and the last fixture test relies on their absence.
struct OptObject : IObj {
  OptObject() { dia.init("O", ObjectType::Kinematics); }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &err; }
  bool setErrLevel(ErrLevel level, bool) override {
    err = level;
    return true;
  }
  dia::IDia* getDiagnosis() override { return &dia; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  cmd::ICmdOptHandler* getCmdOptHandler() override { return withHandler ? &handler : nullptr; }
  dia::Dia dia;
  // Starts at NONE, unlike the other doubles, so the tests here go back to NONE and not to
  // UNDEFINED.
  std::atomic<ErrLevel> err{ErrLevel::NONE};
  RecordingOptHandler handler;
  bool withHandler = true;
};
}  // namespace

// The two option paths: removal by "PermOff" on the generic one only, and
// how each answers an option that refuses its data.
TEST_F(CmdKernelTest, OptionRemovalsAndRefusedParametersOnBothPaths) {
  // Offers the option factory; the option calls are given their target directly, so no object
  // manager is needed.
  struct Sys : kernel_test::NullSystem {
    cmd::IGenericCmdOptionFactory* getGenericCmdOptionFactory() override { return &factory; }
    CountedOptionFactory factory;
  } system;
  MotionCmd cmd;
  ASSERT_EQ(cmd.init(&system), CMD_OK);
  OptObject obj;
  const CmdTypeID type{ObjectType::Kinematics, "Counted"};

  // "PermOff" removes the option and never sets its parameters; one the
  // handler does not hold is removed all the same.
  for (const cmd::CmdResult removal : {0x110000u, 0xF0110006u}) {
    obj.handler.removeResult = removal;
    // Removal results 0x110000 and 0xF0110006 both count as success: after the call the option is
    // not there, which is what was asked for.
    EXPECT_EQ(cmd.handleCmdOptionInternal(src, &obj, type, CmdOptPermType::PermOff, nullptr, "opt"), CMD_OK);
  }
  EXPECT_EQ(obj.handler.removed, (std::vector<std::string>{"opt", "opt"}));
  // Neither removal gave parameters to an option, so this counter is still at its start.
  EXPECT_EQ(system.factory.params, 0);
  EXPECT_TRUE(obj.handler.inserted.empty());
  obj.handler.removeResult = 0xF0110002;
  // Any other failure of the handler is passed on, as an invalid request with a diagnosis and a
  // raised level.
  EXPECT_EQ(cmd.handleCmdOptionInternal(src, &obj, type, CmdOptPermType::PermOff, nullptr, "opt"), CMD_ERR_INVALID);
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B0, "cmd option: opt, failed to remove"));
  EXPECT_EQ(obj.err.load(), ErrLevel::LIGHT);
  obj.err = ErrLevel::NONE;

  // Refused data: the generic path sends only for invalid parameters and
  // answers 0xF0100001; the kernel's own options send and answer 0xF010000C.
  for (const cmd::CmdResult refusal : {0xF011001Du, 0xF0110002u}) {
    system.factory.paramResult = refusal;
    const std::size_t before = diagCount();
    EXPECT_EQ(cmd.handleCmdOptionInternal(src, &obj, type, CmdOptPermType::PermOn, nullptr, "opt"), CMD_ERR_FAILED);
    // Of the two refusals only 0xF011001D sends a diagnosis on this path; 0xF0110002 raises the
    // level silently.
    EXPECT_EQ(diagCount(), before + (refusal == 0xF011001Du ? 1 : 0)) << std::hex << refusal;
    EXPECT_EQ(obj.err.load(), ErrLevel::LIGHT);
    obj.err = ErrLevel::NONE;
    // Counted afresh, as the generic call just before may have sent one.
    const std::size_t beforeOwn = diagCount();
    EXPECT_EQ(cmd.createCommandOpt(src, &obj, "opt", KinCmdOptType::BLEND, nullptr, CmdOptPermType::PermOn),
              CMD_ERR_INVALID);
    // The kernel's own path reports both refusals, so the count rises by one in each round.
    EXPECT_EQ(diagCount(), beforeOwn + 1) << std::hex << refusal;
    EXPECT_EQ(obj.err.load(), ErrLevel::LIGHT);
    obj.err = ErrLevel::NONE;
  }
  // An option that refused its parameters must not get as far as the handler.
  EXPECT_TRUE(obj.handler.inserted.empty());
  system.factory.paramResult = 0x110000;
  EXPECT_EQ(cmd.handleCmdOptionInternal(src, &obj, type, CmdOptPermType::Once, nullptr, "opt"), CMD_OK);
  EXPECT_EQ(cmd.createCommandOpt(src, &obj, "blend", KinCmdOptType::BLEND, nullptr, CmdOptPermType::PermOn), CMD_OK);
  // The order is that of the calls: the generic path first, then the kernel's own. Both hand a new
  // option to the same handler.
  EXPECT_EQ(obj.handler.inserted, (std::vector<std::string>{"opt", "blend"}));

  // The kernel's removal: an option not held is removed all the same.
  obj.handler.removeResult = 0xF0110006;
  EXPECT_EQ(cmd.removeCommandOpt(src, &obj, "blend"), CMD_OK);
  obj.handler.removeResult = 0xF0110002;
  EXPECT_EQ(cmd.removeCommandOpt(src, &obj, "blend"), CMD_ERR_INVALID);
  // This detail code ends in B1, while the generic removal above and the missing handler below
  // report B0.
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B1, "cmd option: blend"));
  obj.err = ErrLevel::NONE;
  obj.withHandler = false;
  // Without a handler the answer is a plain failure, even for a removal that would otherwise count
  // as done when the option is absent.
  EXPECT_EQ(cmd.removeCommandOpt(src, &obj, "blend"), CMD_ERR_FAILED);
  EXPECT_TRUE(sentDiag(0x090F2030, 0x0C5701B0, "cmd option: blend"));
  EXPECT_EQ(obj.err.load(), ErrLevel::LIGHT);
}

// An object found under a kind whose interface it does not give is no
// command target: the shared path answers 0xF0100001 rather than hand on a
// null axis or kinematics for the command to be built on.
TEST_F(CmdKernelTest, AnObjectWithoutTheInterfaceOfItsKindIsNoCommandTarget) {
  // Always running, so the state check passes and can't be the cause of a refusal.
  struct Running : motion::core::state::IStateMachine {
    motion::core::state::StateIDType getState() const override { return motion::core::state::STATE_RUNNING; }
    const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
  };
  // Inherits the two null interfaces of OptObject and reports whatever kind it is given, which
  // makes the claim and the interface disagree.
  struct OfKind : OptObject {
    explicit OfKind(ObjectType k) : kind(k) {}
    ObjectType getObjectType() const override { return kind; }
    ObjectType kind;
  };
  // Holds exactly one object, which it does not own, and refuses changes to its contents.
  struct OneObject : motion::core::obj_manager::IObjectManager {
    explicit OneObject(IObj* o) : object(o) {}
    MotionResult addObject(const char*, IObj*, bool) override { return 0xF0100001; }
    MotionResult removeObject(const char*) override { return 0xF0100001; }
    IObj* findObject(const char* name, ObjectType type) const override {
      // Undefined acts as a wildcard. Any other kind must be the object's own, so asking for a
      // kinematics named X finds nothing while the object is an axis.
      const bool kindMatches = type == ObjectType::Undefined || type == object->getObjectType();
      return name != nullptr && std::string(name) == "X" && kindMatches ? object : nullptr;
    }
    const char* getObjectName(const IObj*) const override { return "X"; }
    MotionResult renameObject(const char*, const char*) override { return 0xF0100001; }
    const motion::core::obj_manager::ObjectMap& getMotionObjectMap() const override { return map; }
    void getMotionObjectNames(std::vector<std::string>&, ObjectType) const override {}
    const motion::core::obj_manager::KinematicsVector& getKinematicsVector() const override { return kins; }
    void clearRTMemoryForAllObjects() const override {}
    MotionResult replaceObject(IObj*, IObj*) override { return 0xF0100001; }
    void clearAllObjects() override {}
    IObj* object;
    motion::core::obj_manager::ObjectMap map;
    motion::core::obj_manager::KinematicsVector kins;
  };
  struct Sys : kernel_test::NullSystem {
    explicit Sys(IObj* o) : objects(o) {}
    motion::core::obj_manager::IObjectManager* getObjectManager() override { return &objects; }
    motion::core::state::IStateMachine* getStateMachine() override { return &machine; }
    OneObject objects;
    Running machine;
  };
  for (const ObjectType kind : {ObjectType::Axis, ObjectType::Kinematics}) {
    OfKind x(kind);
    Sys system(&x);
    MotionCmd cmd;
    ASSERT_EQ(cmd.init(&system), CMD_OK);
    const std::size_t diags = diagCount();
    IObjAxs* ax = nullptr;
    IObjKin* kin = nullptr;
    if (kind == ObjectType::Axis) {
      // Found by name and kind, yet without an axis interface: a failure, not a not-found answer.
      EXPECT_EQ(cmd.doInit(src, "X", AxsCmdType::AXS_CMD_POS_ABS, ax), CMD_ERR_FAILED);
      EXPECT_EQ(cmd.doInit(src, "X", KinCmdType::MOVE_ABS, kin), CMD_ERR_NOT_FOUND) << "an axis is no kinematics";
    } else {
      EXPECT_EQ(cmd.doInit(src, "X", KinCmdType::MOVE_ABS, kin), CMD_ERR_FAILED);
    }
    // Neither output may point anywhere, as a caller would go on to build a command on it.
    EXPECT_EQ(ax, nullptr);
    EXPECT_EQ(kin, nullptr);
    // In the axis round the lookup as a kinematics sends one. The missing interface itself is
    // answered by the return code alone.
    EXPECT_EQ(diagCount(), diags + (kind == ObjectType::Axis ? 1 : 0)) << "only the not-found one sends";
    // The object is no valid target, so its error level is left as it was.
    EXPECT_EQ(x.err.load(), ErrLevel::NONE);
  }
}

// Picks mostly the first and last numbers of each group, where a shifted table would show. AX1 to
// AX16, for example, have to fill 3 to 18 exactly, and 56 must already be unknown.
TEST(PoseMeanings, AreNamedAsTracesPrintThem) {
  const struct {
    std::uint32_t meaning;
    const char* name;
  } cases[] = {{0, "X"},           {2, "Z"},           {3, "AX1"},        {18, "AX16"},
               {19, "EUL1_ZYZ_I"}, {24, "EUL3_XYZ_E"}, {27, "EUL3_ZYX_E"}, {28, "OX"},
               {31, "QX"},         {34, "QW"},         {35, "AAX"},       {38, "AAA"},
               {39, "JT_HINT1"},   {54, "JT_HINT16"},  {55, "UNDEF"},     {56, "Unknown meaning"},
               {0xFFFF, "Unknown meaning"}};
  for (const auto& c : cases) {
    // The cast lets numbers without a name through, so the fallback text is tested with 56 and
    // 0xFFFF as well.
    EXPECT_STREQ(motion::core::cmd::meaningToString(static_cast<motion::core::cmd::Meaning>(c.meaning)), c.name)
        << c.meaning;
  }
}

}  // namespace
}  // namespace cmdtest
