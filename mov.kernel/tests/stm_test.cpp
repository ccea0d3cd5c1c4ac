/*
 * Checks the axis, encoder and group state machines against transition tables written out by hand,
 * so that a wrong entry in a machine shows as a mismatch with a second statement of the rules. The
 * tables hold just the allowed pairs of state and event, and a pair that is absent stands for a
 * refusal, written as -1. For the axis and the group, lookup is compared pair by pair, then
 * commands are driven through test, start and done, and last several threads share one machine.
 * The two differ on refused commands: the axis remembers them, the group does not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"

using namespace motion::core::statemachine;
using axs::AxsSTMEvent;
using axs::ObjStmAxsEncoder;
using axs::ObjStmAxsPlcOpen;
using kin::KinSTMEvent;
using kin::ObjStmKinPlcOpen;

// What the machines keep for themselves, read through their test seam.
namespace motion::core::statemachine::axs {
struct StmTestAccess {
  // The remembered command decides which end event iCmdDone raises, so the tests read it to see
  // what a later done call would act on.
  static PlcOpenCmdAxis remembered(const ObjStmAxsPlcOpen& stm) { return stm.m_lastCmd.load(); }
  // Takes plain integers, so values outside both enums, such as -1, can be handed in.
  static std::int32_t lookup(const ObjStmAxsPlcOpen& stm, std::int32_t s, std::int32_t e) { return stm.lookup(s, e); }
};
}  // namespace motion::core::statemachine::axs
namespace motion::core::statemachine::kin {
struct StmTestAccess {
  static PlcOpenCmdGroup remembered(const ObjStmKinPlcOpen& stm) { return stm.m_lastCmd.load(); }
  // While a stop runs, this differs from getState: the table state can still be MOVING when
  // getState reports STOPPING.
  static PlcOpenStateGroup tableState(const ObjStmKinPlcOpen& stm) { return stm.getTableState(); }
  static std::int32_t lookup(const ObjStmKinPlcOpen& stm, std::int32_t s, std::int32_t e) { return stm.lookup(s, e); }
};
}  // namespace motion::core::statemachine::kin

namespace {

using AS = PlcOpenStateAxis;
using AE = AxsSTMEvent;

// The allowed transitions, written out independently of the machine.
std::map<std::pair<int, int>, int> axisTable() {
  // The key is (state, event) and the value is the target state.
  std::map<std::pair<int, int>, int> t;
  // Entries are written with operator[], so a second line naming the same state and event would
  // silently replace the first. Keep each event on one line per state.
  auto add = [&](AS s, std::initializer_list<AE> es, AS to) {
    for (AE e : es) t[{int(s), int(e)}] = int(to);
  };
  // The error event is allowed in all 14 states, 0 to 13, ERRORSTOP itself included.
  for (int s = 0; s < 14; ++s) t[{s, int(AE::ERROR_EVENT)}] = int(AS::ERRORSTOP);
  // POWER_OFF_END has to be accepted here because POWER_OFF_START has already moved the axis to
  // DISABLED by the time the command is done.
  add(AS::DISABLED, {AE::POWER_OFF_START, AE::POWER_OFF_END, AE::RESET_CMD_START, AE::RESET_CMD_END}, AS::DISABLED);
  add(AS::DISABLED, {AE::POWER_ON_START}, AS::STANDSTILL_PENDING);
  // Power on takes two steps: its start leads to STANDSTILL_PENDING, and its end is what makes the
  // axis ready for motion.
  add(AS::STANDSTILL_PENDING, {AE::POWER_ON_END}, AS::STANDSTILL);
  add(AS::STANDSTILL_PENDING, {AE::POWER_OFF_START}, AS::DISABLED);
  add(AS::STANDSTILL, {AE::POWER_OFF_START}, AS::DISABLED);
  add(AS::STANDSTILL,
      {AE::POWER_ON_START, AE::POWER_ON_END, AE::STANDSTILL_CMD_START, AE::STANDSTILL_CMD_END, AE::UNGROUP_CMD_END,
       AE::GANTRY_UNSLAVE_CMD_END, AE::INTERRUPT_START, AE::CONTINUE_START, AE::RESET_CMD_START, AE::RESET_CMD_END,
       AE::ADDITIONAL_CMD_START, AE::ADDITIONAL_CMD_END},
      AS::STANDSTILL);
  add(AS::STANDSTILL, {AE::DISCRETE_MOT_CMD_START}, AS::DISCRETE_MOTION);
  add(AS::STANDSTILL, {AE::CONTINOUS_MOT_CMD_START}, AS::CONTINUOUS_MOTION);
  add(AS::STANDSTILL, {AE::SYNCHRONIZED_MOT_CMD_START}, AS::SYNCHRONIZED_MOTION);
  add(AS::STANDSTILL, {AE::GROUP_CMD_START}, AS::COORDINATED_MOTION);
  add(AS::STANDSTILL, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::STANDSTILL, {AE::ABORT_CMD_START}, AS::ABORTING);
  add(AS::STANDSTILL, {AE::HOMING_CMD_START}, AS::HOMING);
  add(AS::STANDSTILL, {AE::GANTRY_SLAVE_CMD_START}, AS::GANTRY_SLAVE);
  // While homing, motion and additional commands have no entry and are refused; its own end, a
  // stop, an abort or an error are the ways out.
  add(AS::HOMING, {AE::HOMING_CMD_END}, AS::STANDSTILL);
  add(AS::HOMING, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::HOMING, {AE::ABORT_CMD_START}, AS::ABORTING);
  add(AS::DISCRETE_MOTION,
      {AE::DISCRETE_MOT_CMD_START, AE::INTERRUPT_START, AE::CONTINUE_START, AE::ADDITIONAL_CMD_START,
       AE::ADDITIONAL_CMD_END},
      AS::DISCRETE_MOTION);
  // The end of a discrete move brings the axis back to STANDSTILL by itself, which the continuous
  // and synchronized states below do not have.
  add(AS::DISCRETE_MOTION, {AE::DISCRETE_MOT_CMD_END}, AS::STANDSTILL);
  add(AS::DISCRETE_MOTION, {AE::CONTINOUS_MOT_CMD_START}, AS::CONTINUOUS_MOTION);
  add(AS::DISCRETE_MOTION, {AE::SYNCHRONIZED_MOT_CMD_START}, AS::SYNCHRONIZED_MOTION);
  add(AS::DISCRETE_MOTION, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::DISCRETE_MOTION, {AE::ABORT_CMD_START}, AS::ABORTING);
  add(AS::CONTINUOUS_MOTION, {AE::DISCRETE_MOT_CMD_START}, AS::DISCRETE_MOTION);
  // CONTINOUS_MOT_CMD_END has no entry, so a done call after such a command is refused and the
  // axis stays in CONTINUOUS_MOTION until another command or an error moves it.
  add(AS::CONTINUOUS_MOTION,
      {AE::CONTINOUS_MOT_CMD_START, AE::INTERRUPT_START, AE::CONTINUE_START, AE::ADDITIONAL_CMD_START,
       AE::ADDITIONAL_CMD_END},
      AS::CONTINUOUS_MOTION);
  add(AS::CONTINUOUS_MOTION, {AE::SYNCHRONIZED_MOT_CMD_START}, AS::SYNCHRONIZED_MOTION);
  add(AS::CONTINUOUS_MOTION, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::CONTINUOUS_MOTION, {AE::ABORT_CMD_START}, AS::ABORTING);
  // The end of the group command keeps the axis in COORDINATED_MOTION. Stop and abort are refused
  // here; apart from an error, the start of an ungroup command is the one way out, and its end
  // event is then accepted in STANDSTILL.
  add(AS::COORDINATED_MOTION, {AE::GROUP_CMD_END, AE::ADDITIONAL_CMD_START, AE::ADDITIONAL_CMD_END},
      AS::COORDINATED_MOTION);
  add(AS::COORDINATED_MOTION, {AE::UNGROUP_CMD_START}, AS::STANDSTILL);
  add(AS::SYNCHRONIZED_MOTION, {AE::DISCRETE_MOT_CMD_START}, AS::DISCRETE_MOTION);
  add(AS::SYNCHRONIZED_MOTION, {AE::CONTINOUS_MOT_CMD_START}, AS::CONTINUOUS_MOTION);
  add(AS::SYNCHRONIZED_MOTION, {AE::SYNCHRONIZED_MOT_CMD_START, AE::ADDITIONAL_CMD_START, AE::ADDITIONAL_CMD_END},
      AS::SYNCHRONIZED_MOTION);
  add(AS::SYNCHRONIZED_MOTION, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::SYNCHRONIZED_MOTION, {AE::ABORT_CMD_START}, AS::ABORTING);
  add(AS::STOPPING, {AE::STOP_CMD_START}, AS::STOPPING);
  // A finished stop leads to STOPPED and not to STANDSTILL, whereas a finished abort goes straight
  // to STANDSTILL. An abort during STOPPING has no entry.
  add(AS::STOPPING, {AE::STOP_CMD_END}, AS::STOPPED);
  add(AS::ABORTING, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::ABORTING, {AE::ABORT_CMD_START}, AS::ABORTING);
  add(AS::ABORTING, {AE::ABORT_CMD_END}, AS::STANDSTILL);
  // No entry leads away from ERRORSTOP: the reset start and a further error both stay there. The
  // concurrency test below relies on this for its final state.
  add(AS::ERRORSTOP, {AE::RESET_CMD_START}, AS::ERRORSTOP);
  add(AS::GANTRY_SLAVE, {AE::GANTRY_SLAVE_CMD_END, AE::ADDITIONAL_CMD_START, AE::ADDITIONAL_CMD_END},
      AS::GANTRY_SLAVE);
  add(AS::GANTRY_SLAVE, {AE::GANTRY_UNSLAVE_CMD_START}, AS::STANDSTILL);
  add(AS::STOPPED, {AE::STOP_CMD_START}, AS::STOPPING);
  add(AS::STOPPED, {AE::RESET_CMD_END, AE::UNSTOP_CMD_START}, AS::STOPPED);
  // Leaving STOPPED for STANDSTILL takes the end of the unstop command; its start alone changes
  // nothing.
  add(AS::STOPPED, {AE::UNSTOP_CMD_END}, AS::STANDSTILL);
  return t;
}

// Every code with its start and end event.
const std::vector<std::tuple<int, AE, AE>>& axisCodes() {
  static const std::vector<std::tuple<int, AE, AE>> codes = {
      {0, AE::UNKNOWN, AE::UNKNOWN},
      {17, AE::DISCRETE_MOT_CMD_START, AE::DISCRETE_MOT_CMD_END},
      {18, AE::DISCRETE_MOT_CMD_START, AE::DISCRETE_MOT_CMD_END},
      {19, AE::DISCRETE_MOT_CMD_START, AE::DISCRETE_MOT_CMD_END},
      {20, AE::HOMING_CMD_START, AE::HOMING_CMD_END},
      {21, AE::POWER_ON_START, AE::POWER_ON_END},
      {22, AE::POWER_OFF_START, AE::POWER_OFF_END},
      {23, AE::RESET_CMD_START, AE::RESET_CMD_END},
      {24, AE::STOP_CMD_START, AE::STOP_CMD_END},
      {25, AE::ABORT_CMD_START, AE::ABORT_CMD_END},
      {26, AE::CONTINOUS_MOT_CMD_START, AE::CONTINOUS_MOT_CMD_END},
      {27, AE::UNKNOWN, AE::UNKNOWN},
      {32, AE::CONTINOUS_MOT_CMD_START, AE::CONTINOUS_MOT_CMD_END},
      {37, AE::INTERRUPT_START, AE::UNKNOWN},
      {38, AE::CONTINUE_START, AE::UNKNOWN},
      {39, AE::STANDSTILL_CMD_START, AE::STANDSTILL_CMD_END},
      {40, AE::ADDITIONAL_CMD_START, AE::ADDITIONAL_CMD_END},
      {41, AE::STANDSTILL_CMD_START, AE::STANDSTILL_CMD_END},
      {42, AE::UNSTOP_CMD_START, AE::UNSTOP_CMD_END},
      {43, AE::ADDITIONAL_CMD_START, AE::ADDITIONAL_CMD_END},
      {263, AE::GANTRY_SLAVE_CMD_START, AE::GANTRY_SLAVE_CMD_END},
      {264, AE::GANTRY_UNSLAVE_CMD_START, AE::GANTRY_UNSLAVE_CMD_END},
      {265, AE::SYNCHRONIZED_MOT_CMD_START, AE::SYNCHRONIZED_MOT_CMD_END},
      {4096, AE::GROUP_CMD_START, AE::GROUP_CMD_END},
      {4097, AE::UNGROUP_CMD_START, AE::UNGROUP_CMD_END},
      {0x7FFF, AE::UNKNOWN, AE::UNKNOWN},
      {1, AE::UNKNOWN, AE::UNKNOWN},  // unlisted
      {-5, AE::UNKNOWN, AE::UNKNOWN},
  };
  return codes;
}

// States count from 0, so -1 cannot be mistaken for a target. Serves the axis and the group table
// alike.
int expectedTarget(const std::map<std::pair<int, int>, int>& t, int s, int e) {
  auto it = t.find({s, e});
  return it == t.end() ? -1 : it->second;
}

}  // namespace

// Goes past each edge on purpose: states -1, 14 and 15 and events -1, 36 and 37 must be refused
// and not read outside a table of 14 states by 36 events.
TEST(AxisStm, EveryStateEventPairMatchesTheTable) {
  ObjStmAxsPlcOpen stm(nullptr);
  const auto t = axisTable();
  for (int s = -1; s <= 15; ++s) {
    for (int e = -1; e <= 37; ++e) {
      const int want = (s < 0 || s > 13 || e < 0 || e > 35) ? -1 : expectedTarget(t, s, e);
      EXPECT_EQ(axs::StmTestAccess::lookup(stm, s, e), want) << "state " << s << " event " << e;
    }
  }
}

// Runs start and done for each code from each state. Code 17 in STANDSTILL, for instance, goes to
// DISCRETE_MOTION when started and back to STANDSTILL when done; in DISABLED both steps are
// refused and the state stays.
TEST(AxisStm, EveryCodeFromEveryStateThroughTheOperations) {
  const auto t = axisTable();
  for (const auto& [code, start, end] : axisCodes()) {
    const auto c = static_cast<PlcOpenCmdAxis>(code);
    EXPECT_EQ(ObjStmAxsPlcOpen::getEventFromCmdStart(c), start) << code;
    EXPECT_EQ(ObjStmAxsPlcOpen::getEventFromCmdEnd(c), end) << code;
    for (int s = 0; s < 14; ++s) {
      // A new machine for each state, so no command remembered from the previous round can leak
      // into this one.
      ObjStmAxsPlcOpen stm(nullptr);
      stm.setState(static_cast<AS>(s));
      const int afterStart = expectedTarget(t, s, int(start));
      // The trial call must give the same answer as the real one below, yet leave the state alone.
      EXPECT_EQ(stm.iTestNewCmd(c), afterStart >= 0 ? STM_OK : STM_ERR_REFUSED) << code << " in " << s;
      EXPECT_EQ(int(stm.getState()), s);
      EXPECT_EQ(stm.iNewCmd(c), afterStart >= 0 ? STM_OK : STM_ERR_REFUSED) << code << " in " << s;
      const int now = afterStart >= 0 ? afterStart : s;
      // Fatal, because the expected result of the done call is worked out from this state.
      ASSERT_EQ(int(stm.getState()), now);
      // A refused command is remembered as well.
      EXPECT_EQ(int(axs::StmTestAccess::remembered(stm)), code);
      // The end event is applied even when the start was refused, since the command is remembered
      // either way. A homing command in HOMING is refused, but its done call still raises
      // HOMING_CMD_END and leads to STANDSTILL. Code 0 stands apart: its done call answers STM_OK
      // and changes nothing.
      const int afterEnd = code == 0 ? now : expectedTarget(t, now, int(end));
      EXPECT_EQ(stm.iCmdDone(), (code == 0 || afterEnd >= 0) ? STM_OK : STM_ERR_REFUSED) << code << " in " << s;
      EXPECT_EQ(int(stm.getState()), afterEnd >= 0 ? afterEnd : now);
      // Cleared whether the end event was accepted or refused, so a done call uses up the command.
      EXPECT_EQ(axs::StmTestAccess::remembered(stm), PlcOpenCmdAxis::DUMMY);
    }
  }
}

TEST(AxisStm, ErrorReactionFromEveryStateLeadsToErrorstop) {
  for (int s = 0; s < 14; ++s) {
    ObjStmAxsPlcOpen stm(nullptr);
    stm.setState(static_cast<AS>(s));
    // The answer is ignored because it depends on the state. Refused or not, the command is
    // remembered, which gives the error reaction something to clear.
    stm.iNewCmd(PlcOpenCmdAxis::POS_KIND1);
    EXPECT_EQ(stm.iErrorReaction(), STM_OK);
    EXPECT_EQ(stm.getState(), AS::ERRORSTOP);
    EXPECT_EQ(axs::StmTestAccess::remembered(stm), PlcOpenCmdAxis::DUMMY);
  }
}

TEST(AxisStm, TypicalSequences) {
  ObjStmAxsPlcOpen stm(nullptr);
  EXPECT_EQ(stm.getState(), AS::DISABLED);
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::POWER_ON), STM_OK);
  EXPECT_EQ(stm.getState(), AS::STANDSTILL_PENDING);
  EXPECT_EQ(stm.iCmdDone(), STM_OK);
  EXPECT_EQ(stm.getState(), AS::STANDSTILL);
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::POS_KIND1), STM_OK);
  // A second move while the first still runs is accepted, stays in DISCRETE_MOTION and takes the
  // first one's place as the remembered command.
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::POS_KIND2), STM_OK);
  EXPECT_EQ(stm.getState(), AS::DISCRETE_MOTION);
  // The interrupt is now the remembered command, so the next done call raises its end event and
  // not that of the move. That is why the axis does not return to STANDSTILL.
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::INTERRUPT), STM_OK);
  EXPECT_EQ(stm.iCmdDone(), STM_ERR_REFUSED);  // end event 0
  EXPECT_EQ(stm.getState(), AS::DISCRETE_MOTION);
  EXPECT_EQ(stm.iErrorReaction(), STM_OK);
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::RESET), STM_OK);
  EXPECT_EQ(stm.getState(), AS::ERRORSTOP);
  EXPECT_EQ(stm.iCmdDone(), STM_ERR_REFUSED);  // reset end is refused in ERRORSTOP
  EXPECT_EQ(stm.getState(), AS::ERRORSTOP);
}

// setState does no range check: 14, one past the last state, is kept as it is. Texts differ too:
// an unlisted state gives an empty string, an unlisted event gives UNKNOWN, even 28, which lies
// within the event range.
TEST(AxisStm, ForcedStateIsStoredAsGivenAndTextsOutsideTheTableAreEmpty) {
  ObjStmAxsPlcOpen stm(nullptr);
  stm.setState(AS::STANDSTILL);
  stm.setState(static_cast<AS>(14));
  EXPECT_EQ(int(stm.getState()), 14);
  // Outside the table every event is refused; forcing a state brings it back.
  EXPECT_EQ(stm.iTestNewCmd(PlcOpenCmdAxis::POS_KIND1), STM_ERR_REFUSED);
  stm.setState(AS::STANDSTILL);
  EXPECT_EQ(stm.getState(), AS::STANDSTILL);
  EXPECT_STREQ(toString(static_cast<AS>(14)), "");
  EXPECT_STREQ(axs::toString(static_cast<AE>(28)), "UNKNOWN");
  EXPECT_STREQ(axs::toString(static_cast<AE>(36)), "UNKNOWN");
  EXPECT_STREQ(axs::toString(AE::CONTINOUS_MOT_CMD_START), "CONTINOUS_MOT_CMD_START");
  EXPECT_STREQ(toString(AS::STOPPED), "STOPPED");
}

// All threads share one machine and so one remembered command, which means a done call in one
// thread may finish a command started in another. Single answers therefore can't be predicted and
// are ignored; the final state can.
TEST(AxisStm, ConcurrentCommandsAndErrorReactionsEndInAnAllowedState) {
  const auto t = axisTable();
  for (int round = 0; round < 20; ++round) {
    ObjStmAxsPlcOpen stm(nullptr);
    stm.setState(AS::STANDSTILL);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    const PlcOpenCmdAxis cmds[] = {PlcOpenCmdAxis::POS_KIND1, PlcOpenCmdAxis::VELOCITY, PlcOpenCmdAxis::STOP,
                                   PlcOpenCmdAxis::ABORT};
    for (PlcOpenCmdAxis c : cmds) {
      threads.emplace_back([&, c] {
        // Spins until all threads exist, so that their loops really overlap.
        while (!go.load()) {
        }
        for (int i = 0; i < 200; ++i) {
          stm.iNewCmd(c);
          stm.iCmdDone();
        }
      });
    }
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < 50; ++i) stm.iErrorReaction();
    });
    go.store(true);
    for (auto& th : threads) th.join();
    // The last error reaction leaves ERRORSTOP, from which none of these commands leads away.
    EXPECT_EQ(stm.getState(), AS::ERRORSTOP);
    const int s = int(stm.getState());
    EXPECT_TRUE(s >= 0 && s < 14);
  }
}

// The encoder has no table of its own to walk: RUNNING reads as CONTINUOUS_MOTION and accepts two
// commands. A wrong command and a command during an error are refused with different codes, so a
// caller can tell them apart.
TEST(EncoderStm, AcceptsOnlyProbeAndSetAbsPos) {
  ObjStmAxsEncoder stm(nullptr);
  EXPECT_EQ(stm.getState(), AS::CONTINUOUS_MOTION);
  EXPECT_EQ(stm.iTestNewCmd(PlcOpenCmdAxis::PROBE), STM_OK);
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::SET_ABS_POS), STM_OK);
  EXPECT_EQ(stm.iNewCmd(PlcOpenCmdAxis::POS_KIND1), STM_ERR_ENCODER_CMD);
  EXPECT_EQ(stm.getState(), AS::CONTINUOUS_MOTION);
  stm.setState(axs::StateEncoderAxis::ERROR);
  EXPECT_EQ(stm.getState(), AS::ERRORSTOP);
  EXPECT_EQ(stm.iTestNewCmd(PlcOpenCmdAxis::PROBE), STM_ERR_ENCODER_ERROR);
  EXPECT_EQ(stm.iErrorReaction(), STM_OK);
  // A value outside the enum must read as an error and never as running.
  stm.setState(static_cast<axs::StateEncoderAxis>(7));
  EXPECT_EQ(stm.getState(), AS::ERRORSTOP);
  stm.setState(axs::StateEncoderAxis::RUNNING);
  EXPECT_EQ(stm.iTestNewCmd(PlcOpenCmdAxis::PROBE), STM_OK);
}

namespace {
using KS = PlcOpenStateGroup;
using KE = KinSTMEvent;
using KC = PlcOpenCmdGroup;

// Stop and abort events have no entry here, because the group machine lays a stop over the table
// state and leaves that state as it is. The tests handle this case separately as the overlay.
std::map<std::pair<int, int>, int> kinTable() {
  std::map<std::pair<int, int>, int> t;
  auto add = [&](KS s, std::initializer_list<KE> es, KS to) {
    for (KE e : es) t[{int(s), int(e)}] = int(to);
  };
  for (int s = 0; s < 6; ++s) t[{s, int(KE::ERROR_EVENT)}] = int(KS::ERRORSTOP);
  add(KS::DISABLED, {KE::ENABLE_START}, KS::STANDBY);
  add(KS::DISABLED, {KE::DISABLE_END, KE::RESET_CMD_START, KE::RESET_CMD_END}, KS::DISABLED);
  add(KS::STANDBY,
      {KE::ENABLE_START, KE::ENABLE_END, KE::STANDBY_CMD_START, KE::STANDBY_CMD_END, KE::INTERRUPT_CMD_START,
       KE::INTERRUPT_CMD_END, KE::RESET_CMD_START, KE::RESET_CMD_END, KE::ADDITIONAL_CMD_START,
       KE::ADDITIONAL_CMD_END},
      KS::STANDBY);
  // STANDBY is the one state that accepts a disable, so a moving group has to come to STANDBY
  // first.
  add(KS::STANDBY, {KE::DISABLE_START}, KS::DISABLED);
  add(KS::STANDBY, {KE::MOTION_CMD_START}, KS::MOVING);
  add(KS::MOVING, {KE::MOTION_CMD_START, KE::INTERRUPT_CMD_START, KE::ADDITIONAL_CMD_START, KE::ADDITIONAL_CMD_END},
      KS::MOVING);
  // The start event of code 4107 is INTERRUPT_CMD_END, so issuing that command while MOVING leads
  // to STANDBY at once, without a done call.
  add(KS::MOVING, {KE::MOTION_CMD_END, KE::INTERRUPT_CMD_END}, KS::STANDBY);
  add(KS::ERRORSTOP, {KE::RESET_CMD_START}, KS::ERRORSTOP);
  // Unlike the axis, the group leaves ERRORSTOP when the reset is done, and it then has to be
  // enabled again.
  add(KS::ERRORSTOP, {KE::RESET_CMD_END}, KS::DISABLED);
  return t;
}
}  // namespace

// The group table has 6 states by 20 events; the loops step beyond it on both sides as in the axis
// test.
TEST(KinStm, EveryStateEventPairMatchesTheTable) {
  ObjStmKinPlcOpen stm(nullptr);
  const auto t = kinTable();
  for (int s = -1; s <= 7; ++s) {
    for (int e = -1; e <= 21; ++e) {
      const int want = (s < 0 || s > 5 || e < 0 || e > 19) ? -1 : expectedTarget(t, s, e);
      EXPECT_EQ(kin::StmTestAccess::lookup(stm, s, e), want) << "state " << s << " event " << e;
    }
  }
}

TEST(KinStm, CodesMapToTheirEvents) {
  const std::vector<std::tuple<int, KE, KE>> codes = {
      {1, KE::UNDEFINED, KE::UNDEFINED},
      {4096, KE::RESET_CMD_START, KE::RESET_CMD_END},
      {4097, KE::MOTION_CMD_START, KE::MOTION_CMD_END},
      {4098, KE::STOP_CMD_START, KE::STOP_CMD_END},
      {4103, KE::DISABLE_START, KE::DISABLE_END},
      {4104, KE::ENABLE_START, KE::ENABLE_END},
      {4105, KE::ABORT_CMD_START, KE::ABORT_CMD_END},
      {4106, KE::INTERRUPT_CMD_START, KE::UNDEFINED},
      {4107, KE::INTERRUPT_CMD_END, KE::UNDEFINED},
      {4108, KE::STANDBY_CMD_START, KE::STANDBY_CMD_END},
      {4109, KE::ADDITIONAL_CMD_START, KE::ADDITIONAL_CMD_END},
      {4110, KE::UNDEFINED, KE::UNDEFINED},
      {0, KE::UNDEFINED, KE::UNDEFINED},
  };
  const auto t = kinTable();
  for (const auto& [code, start, end] : codes) {
    const auto c = static_cast<KC>(code);
    EXPECT_EQ(ObjStmKinPlcOpen::getEventFromCmdStart(c), start) << code;
    EXPECT_EQ(ObjStmKinPlcOpen::getEventFromCmdEnd(c), end) << code;
    const bool stopLike = start == KE::STOP_CMD_START || start == KE::ABORT_CMD_START;
    for (int s = 0; s < 6; ++s) {
      ObjStmKinPlcOpen stm(nullptr);
      stm.setState(static_cast<KS>(s));
      // A stop or abort is accepted in states 1 to 3 although the table has no entry for it;
      // elsewhere the missing entry makes it refused.
      const bool overlay = stopLike && (s == 1 || s == 2 || s == 3);
      const int target = expectedTarget(t, s, int(start));
      const motion::core::MotionResult want = (overlay || target >= 0) ? STM_OK : STM_ERR_REFUSED;
      EXPECT_EQ(stm.iTestNewCmd(c), want) << code << " in " << s;
      EXPECT_EQ(stm.iNewCmd(c), want) << code << " in " << s;
      if (overlay) {
        EXPECT_EQ(stm.getState(), KS::STOPPING);
        // The state under the stop must be unchanged, yet finishing the stop leads to STANDBY from
        // each of the three, not back to that state.
        EXPECT_EQ(int(kin::StmTestAccess::tableState(stm)), s);
        EXPECT_EQ(stm.iCmdDoneCmd(c), STM_OK);
        EXPECT_EQ(stm.getState(), KS::STANDBY);
      } else {
        EXPECT_EQ(int(stm.getState()), target >= 0 ? target : s);
        // A refused group command is not remembered: the value stays 1, which is what a new
        // machine holds. The axis machine does the opposite.
        EXPECT_EQ(int(kin::StmTestAccess::remembered(stm)), target >= 0 ? code : 1);
      }
    }
  }
}

TEST(KinStm, StopOverlayAndErrorReaction) {
  ObjStmKinPlcOpen stm(nullptr);
  EXPECT_EQ(stm.iNewCmd(KC::STOP), STM_ERR_REFUSED);  // DISABLED
  EXPECT_EQ(kin::StmTestAccess::remembered(stm), KC::NONE);
  EXPECT_EQ(stm.iNewCmd(KC::ENABLE), STM_OK);
  EXPECT_EQ(stm.iCmdDone(), STM_OK);
  EXPECT_EQ(stm.iNewCmd(KC::MOTION), STM_OK);
  EXPECT_EQ(stm.getState(), KS::MOVING);
  EXPECT_EQ(stm.iNewCmd(KC::STOP), STM_OK);
  EXPECT_EQ(stm.getState(), KS::STOPPING);
  EXPECT_EQ(kin::StmTestAccess::tableState(stm), KS::MOVING);
  // The error reaction must also end the running stop, or getState would go on reporting STOPPING
  // and hide the error.
  EXPECT_EQ(stm.iErrorReaction(), STM_OK);
  EXPECT_EQ(stm.getState(), KS::ERRORSTOP);
  EXPECT_EQ(stm.iNewCmd(KC::RESET), STM_OK);
  EXPECT_EQ(stm.getState(), KS::ERRORSTOP);
  EXPECT_EQ(stm.iCmdDone(), STM_OK);
  EXPECT_EQ(stm.getState(), KS::DISABLED);
  stm.setState(KS::MOVING);
  EXPECT_EQ(stm.iNewCmd(KC::CONTINUE), STM_OK);
  EXPECT_EQ(stm.getState(), KS::STANDBY);
  // A forced state is stored as given, also one outside the table.
  stm.setState(static_cast<KS>(6));
  EXPECT_EQ(int(stm.getState()), 6);
  EXPECT_STREQ(kin::toString(static_cast<KE>(20)), "UNKNOWN");
}

// The error reaction comes after the join here, so the first check sees what the commands alone
// left behind. None of the four can lead to DISABLED or ERRORSTOP, which leaves states 1 to 3.
TEST(KinStm, ConcurrentCommandsAndErrorReactionsEndInAnAllowedState) {
  for (int round = 0; round < 20; ++round) {
    ObjStmKinPlcOpen stm(nullptr);
    stm.setState(KS::STANDBY);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (KC c : {KC::MOTION, KC::STOP, KC::INTERRUPT, KC::CONTINUE}) {
      threads.emplace_back([&, c] {
        while (!go.load()) {
        }
        for (int i = 0; i < 200; ++i) {
          stm.iNewCmd(c);
          stm.iCmdDoneCmd(c);
        }
      });
    }
    go.store(true);
    for (auto& th : threads) th.join();
    const int s = int(stm.getState());
    EXPECT_TRUE(s == 1 || s == 2 || s == 3) << s;
    // Has to win even if the threads left a stop unfinished.
    stm.iErrorReaction();
    EXPECT_EQ(stm.getState(), KS::ERRORSTOP);
  }
}
