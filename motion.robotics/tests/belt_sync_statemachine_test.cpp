// The belt-sync state machines: the transition tables, the error reactions
// by state, and the kinematics' record kept matching the object.

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <type_traits>

#include "common/log/trace/log_parameters.h"
#include "motion/robotics/belt_sync/belt_sync_statemachine.h"
#include "motion/robotics/debug_trace.h"

namespace {

using namespace motion::robotics;
using motion::core::data::BeltSyncData;

// Puts a state machine into `state` through its record.
BeltSyncStatemachine in(BeltSyncExecStateMachine state, BeltSyncData& data) {
  // The state goes into the record first because initStatemachine takes its starting state from
  // there. The meta information passed here fires no transition, so the machine stays in the
  // requested state. The machine keeps writing to the record after the return, so data has to
  // outlive it.
  data.state = state;
  BeltSyncStatemachine sm;
  sm.initStatemachine(&data, motion::core::job::OPT_META_PERM_FIRST_CMD);
  return sm;
}

// The states are the kinematics data's own types, as its record and the
// state node read them.
TEST(RoboticsBeltSyncStatemachine, TheStatesAreTheKinematicsDataTypes) {
  // These checks fail at compile time, so a state type that differs from the record's type or
  // changes its size never gets as far as running.
  static_assert(std::is_same_v<decltype(BeltSyncStatemachine().getState()),
                               motion::core::data::BeltSyncExecStateMachine>);
  static_assert(std::is_same_v<decltype(BeltSyncStatemachine().getBeltSyncErrState()),
                               motion::core::data::BeltSyncErrStateMachine>);
  static_assert(sizeof(motion::core::data::BeltSyncExecStateMachine) == 4);
  static_assert(sizeof(motion::core::data::BeltSyncErrStateMachine) == 4);
  // The numbers themselves are fixed, since a reader of the record may see only the value;
  // inserting a state before one of these would shift them.
  EXPECT_EQ(motion::core::data::RESYNC_FROM_DECOUPLING, 8);
  EXPECT_EQ(motion::core::data::ERR_DESYNCHRONIZED, 4);
}

TEST(RoboticsBeltSyncStatemachine, EveryStateAndEventFollowsTheTable) {
  // Lists the accepted pairs only. The loops below try each state with each event, and a pair
  // missing here must be refused. DECOUPLING with TRANS_SYNC, for example, leads to
  // RESYNC_FROM_DECOUPLING, while SYNCHRONIZED with the same event stays SYNCHRONIZED. A new
  // transition needs a row here.
  const struct {
    BeltSyncExecStateMachine from;
    BeltSyncStateTrans event;
    BeltSyncExecStateMachine to;
  } valid[] = {
      {DESYNCHRONIZED, TRANS_WAIT_FOR_START_PLANE, WAIT_FOR_START_PLANE_PASSED},
      {WAIT_FOR_START_PLANE_PASSED, TRANS_SYNC, SYNCHRONIZING},
      {SYNCHRONIZING, TRANS_SYNC_DONE, SYNCHRONIZED},
      {RESYNC_FROM_DECOUPLED, TRANS_SYNC_DONE, SYNCHRONIZED},
      {RESYNC_FROM_DECOUPLING, TRANS_SYNC_DONE, SYNCHRONIZED},
      {SYNCHRONIZED, TRANS_DECOUPLE, DECOUPLING},
      {SYNCHRONIZED, TRANS_DESYNC, DESYNCHRONIZING},
      {DESYNCHRONIZING, TRANS_DESYNC_DONE, DESYNCHRONIZED},
      {DECOUPLING, TRANS_SYNC, RESYNC_FROM_DECOUPLING},
      {DECOUPLING, TRANS_DECOUPLING_DONE, DECOUPLED},
      {DECOUPLED, TRANS_SYNC, RESYNC_FROM_DECOUPLED},
  };
  // Both loops count through the enumerators as numbers, so they cover the whole table only while
  // the named first and last values remain the ends of their enums. A state added behind
  // RESYNC_FROM_DECOUPLING would not be tried.
  for (int s = DESYNCHRONIZED; s <= RESYNC_FROM_DECOUPLING; ++s) {
    for (std::uint32_t e = TRANS_WAIT_FOR_START_PLANE; e <= TRANS_DESYNC_DONE; ++e) {
      // Each pair gets a fresh record and machine, so no earlier transition influences the next
      // one. The error state is preset to ERR_RETRACT so that a change to it would show.
      BeltSyncData data;
      data.errorState = ERR_RETRACT;
      BeltSyncStatemachine sm = in(static_cast<BeltSyncExecStateMachine>(s), data);
      // -1 marks a pair without a row, which then expects the old state and the invalid-transition
      // result.
      int expected = -1;
      for (const auto& v : valid) {
        if (v.from == s && v.event == e) expected = v.to;
      }
      const BeltSyncResult r = sm.doTransition(static_cast<BeltSyncStateTrans>(e));
      const int now = expected >= 0 ? expected : s;
      EXPECT_EQ(r, expected >= 0 ? BELT_SYNC_TRANSITION_DONE : BELT_SYNC_ERR_INVALID_TRANSITION) << s << "/" << e;
      EXPECT_EQ(sm.getState(), now) << s << "/" << e;
      EXPECT_EQ(data.state, now) << s << "/" << e << ": the record matches the object";
      EXPECT_EQ(data.errorState, ERR_RETRACT) << "the error state is not touched";
    }
  }
}

// A refused event is traced with the code position its readers know.
TEST(RoboticsBeltSyncStatemachine, ARefusedEventIsTracedFromItsKnownPosition) {
  // Records the last message that arrives through the va_list call. The variadic call is only
  // there to complete the interface and stores nothing.
  struct Sink : common::log::trace::ILogRealTime3 {
    common::log::trace::CommonResult logRealTime(uint32_t, const common::log::trace::LogParameters*, ...) override {
      return 0;
    }
    common::log::trace::CommonResult logRealTimeVaList(uint32_t c, const common::log::trace::LogParameters* p,
                                                       va_list) override {
      // The downcast is unchecked: it holds only as long as the sender passes
      // LogParametersExtended, which carries the file, function and line.
      const auto* e = static_cast<const common::log::trace::LogParametersExtended*>(p);
      code = c;
      // The null checks are needed because building a std::string from a null pointer is
      // undefined.
      file = e->fileName != nullptr ? e->fileName : "";
      function = e->functionName != nullptr ? e->functionName : "";
      line = e->line;
      format = e->format != nullptr ? e->format : "";
      return 0;
    }
    uint32_t code = 0;
    std::string file, function, format;
    int32_t line = 0;
  } sink;
  // The trace target is global while sink lives only in this test. The former target is therefore
  // put back before the results are compared, so no later message can reach a sink that is gone.
  common::log::trace::ILogRealTime3* before = DebugTrace::getTrace();
  DebugTrace::setTrace(&sink);
  BeltSyncData data{};
  BeltSyncStatemachine sm = in(DESYNCHRONIZED, data);
  EXPECT_EQ(sm.doTransition(TRANS_SYNC_DONE), BELT_SYNC_ERR_INVALID_TRANSITION);
  DebugTrace::setTrace(before);
  EXPECT_EQ(sink.code, ROBOTICS_TRACE_ERROR_CODE);
  EXPECT_EQ(sink.file, "belt_sync_statemachine");
  EXPECT_EQ(sink.function, "doTransition");
  // The expected position is a fixed number, so the traced value has to stay 148 even when the
  // code around the call moves.
  EXPECT_EQ(sink.line, 148);
}

TEST(RoboticsBeltSyncStatemachine, TheOptionsMetaInformationFiresOnStart) {
  // Starting with a stored state may fire an event at once, as chosen by the meta information. The
  // values 0 and 1 fire nothing, yet still report BELT_SYNC_TRANSITION_DONE. In the last row
  // decoupling is not possible from DESYNCHRONIZED, so the start reports the invalid transition
  // and keeps the stored state.
  const struct {
    BeltSyncExecStateMachine stored;
    std::uint32_t meta;
    BeltSyncResult result;
    BeltSyncExecStateMachine state;
  } cases[] = {
      {SYNCHRONIZED, OPT_META_DECOUPLE, BELT_SYNC_TRANSITION_DONE, DECOUPLING},
      {SYNCHRONIZED, OPT_META_DESYNC, BELT_SYNC_TRANSITION_DONE, DESYNCHRONIZING},
      {SYNCHRONIZED, 0, BELT_SYNC_TRANSITION_DONE, SYNCHRONIZED},
      {SYNCHRONIZED, 1, BELT_SYNC_TRANSITION_DONE, SYNCHRONIZED},
      {DESYNCHRONIZED, OPT_META_DECOUPLE, BELT_SYNC_ERR_INVALID_TRANSITION, DESYNCHRONIZED},
  };
  for (const auto& c : cases) {
    BeltSyncData data;
    data.state = c.stored;
    BeltSyncStatemachine sm;
    EXPECT_EQ(sm.initStatemachine(&data, motion::core::job::OptMetaInfo{c.meta}), c.result)
        << c.stored << "/" << c.meta;
    EXPECT_EQ(sm.getState(), c.state);
    EXPECT_EQ(data.state, c.state);
  }
}

TEST(RoboticsBeltSyncStatemachine, ErrorReactionsByState) {
  // The requested reaction matters only in SYNCHRONIZED, where the unknown value 7 falls back to
  // ERR_DESYNC like 0. The rows in a transition state get ERR_DESYNC even when a retract is
  // requested, and DECOUPLED and DESYNCHRONIZED go straight to ERR_DESYNCHRONIZED.
  const struct {
    BeltSyncExecStateMachine state;
    std::uint32_t reaction;
    BeltSyncErrStateMachine err;
  } cases[] = {
      {SYNCHRONIZED, 0, ERR_DESYNC},          {SYNCHRONIZED, 1, ERR_RETRACT_AND_DESYNC_SIM},
      {SYNCHRONIZED, 2, ERR_RETRACT},         {SYNCHRONIZED, 7, ERR_DESYNC},
      {SYNCHRONIZING, 2, ERR_DESYNC},         {DECOUPLING, 1, ERR_DESYNC},
      {RESYNC_FROM_DECOUPLED, 2, ERR_DESYNC}, {DECOUPLED, 2, ERR_DESYNCHRONIZED},
      {DESYNCHRONIZED, 0, ERR_DESYNCHRONIZED},
  };
  for (const auto& c : cases) {
    BeltSyncData data;
    BeltSyncStatemachine sm = in(c.state, data);
    EXPECT_EQ(sm.startErrStateMachine(c.reaction), BELT_SYNC_OK);
    EXPECT_EQ(sm.getBeltSyncErrState(), c.err) << c.state << "/" << c.reaction;
    EXPECT_EQ(data.errorState, c.err);
  }
  BeltSyncData data;
  BeltSyncStatemachine sm = in(SYNCHRONIZED, data);
  sm.startErrStateMachine(1);
  // The end of a retract is accepted only in ERR_RETRACT. Reaction 1 leads to
  // ERR_RETRACT_AND_DESYNC_SIM, where the event is refused and the error state stays.
  EXPECT_EQ(sm.doErrTransition(TRANS_RETRACT_DONE), BELT_SYNC_ERR_INVALID_TRANSITION);
  EXPECT_EQ(sm.getBeltSyncErrState(), ERR_RETRACT_AND_DESYNC_SIM);
  // Starting again on the same machine replaces the running error reaction, so no reset is needed
  // in between.
  sm.startErrStateMachine(2);
  EXPECT_EQ(sm.doErrTransition(TRANS_RETRACT_DONE), BELT_SYNC_TRANSITION_DONE);
  EXPECT_EQ(data.errorState, ERR_DESYNC) << "retract done: leave along the belt";
}

}  // namespace
