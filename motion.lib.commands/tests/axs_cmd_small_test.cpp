// Interrupt, continue and dummy on a scripted axis: when the interrupt
// finishes, and how continue leaves its slot.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "axis_fixture.h"
#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "motion/core/cmd/axs/axs_cmd_small.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;

namespace {

// Records what is handed to it for removal from the additional slot.
class SlotAxis : public cmdtest::AxisDouble {
 public:
  // Called by a command that wants to leave its slot. The call is only noted: the frame is neither
  // changed nor freed, and the test stays its owner.
  MotionResult pushAdditionalCmdToGarbageList(ICmdFrame* frame, IObj* object) override {
    removed.push_back(frame);
    removedBy.push_back(object);
    return 0x140000;
  }
  // Both vectors grow in the same call, so equal indexes belong to one removal. The pointers do
  // not own what they point to.
  std::vector<ICmdFrame*> removed;
  std::vector<IObj*> removedBy;
};

// Keeps every command and frame made during a test until its end, so one test can create several
// commands on the same axis. The factory that made a command must also delete it, which is why raw
// pointers are collected here.
class SmallCmds : public testing_support::FpCleanTest {
 protected:
  // Creates a command and takes it through the order the tests rely on: outputs registered on the
  // axis, source set by init, frame attached. T must be the class the factory builds for the given
  // type, because the final static_cast is not checked at run time.
  template <typename T>
  T* make(AxsCmdType type) {
    IAxsCmd* c = m_factory.createCommand(type, &m_axis, true);
    // A fatal ASSERT needs a function returning void, so the null case is reported here and then
    // handed to the caller, who asserts on the pointer.
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return nullptr;
    // Stored before the remaining steps, so TearDown deletes the command even if one of their
    // expectations fails.
    m_cmds.push_back(c);
    EXPECT_EQ(m_axis.registerInterfaceOutputs(c->toICmd()), STS_OK);
    EXPECT_EQ(c->toICmd()->init(m_src), STS_OK);
    // The number is taken from the size before the push: the first frame gets 0x100, the second
    // 0x101, so frames within a test differ.
    m_frames.push_back(std::make_unique<FrameDouble>(0x100 + m_frames.size(), c->toICmd()));
    c->toICmd()->setFrame(m_frames.back().get());
    return static_cast<T*>(c->toICmd());
  }
  // Commands are deleted while the axis, the factory and the frames, all members of the fixture,
  // still exist.
  void TearDown() override {
    for (IAxsCmd* c : m_cmds) m_factory.deleteCommand(c);
    testing_support::FpCleanTest::TearDown();
  }

  // Declared first, so it is constructed before the axis and the factory and destroyed after them.
  cmdtest::AxisJobEnv m_env;
  SlotAxis m_axis;
  AxsCmdFactory m_factory;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::PLC, 7, "plc"};
  std::vector<IAxsCmd*> m_cmds;
  std::vector<std::unique_ptr<FrameDouble>> m_frames;
};

TEST_F(SmallCmds, InterruptFinishesOnTheVelocityItsModeWatches) {
  // opMode chooses which of the two velocities decides; ipoVelAfter shows whether finishing also
  // wrote the interpolated velocity.
  struct Case {
    const char* name;
    std::uint32_t opMode;
    double ipoVel;
    double actVel;
    ErrLevel err;
    bool done;
    double ipoVelAfter;
  };
  // The first two rows bracket the limit: 1e-10 goes on while 0.5e-10 finishes, so the comparison
  // is strict at 1e-10 or the limit lies between them. No absolute value is taken, hence -3.0
  // finishes at once and is set to 0.0. In mode 3 the actual velocity decides, between 0.5e-6 and
  // 2e-6, and an interpolated 4.0 survives. Where a row finishes, the other velocity is mostly set
  // well above the limit, so watching the wrong one would show.
  const Case cases[] = {
      {"ipo at 1e-10 goes on", 1, 1e-10, 0.0, ErrLevel::UNDEFINED, false, 1e-10},
      {"ipo at 0.5e-10 is at rest", 1, 0.5e-10, 5.0, ErrLevel::UNDEFINED, true, 0.0},
      {"signed: braking backwards is below", 1, -3.0, 5.0, ErrLevel::UNDEFINED, true, 0.0},
      {"torque watches the actual velocity", 3, 0.0, 2e-6, ErrLevel::UNDEFINED, false, 0.0},
      {"torque at rest, ipo untouched", 3, 4.0, 0.5e-6, ErrLevel::UNDEFINED, true, 4.0},
      {"an error holds it", 1, 0.0, 0.0, ErrLevel::LIGHT, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_axis.opMode = c.opMode;
    // The axis is shared by all rows, so the error left by the previous row has to go before the
    // next command is activated.
    m_axis.errLevel = ErrLevel::UNDEFINED;
    auto* interrupt = make<AxsCmdInterrupt>(AxsCmdType::AXS_CMD_INTERRUPT);
    ASSERT_NE(interrupt, nullptr);
    EXPECT_EQ(interrupt->getCmdSlotID(), 0u);
    EXPECT_EQ(interrupt->onCmdActivate(), STS_OK);
    EXPECT_EQ(interrupt->getState(), CmdState::ACTIVE);
    EXPECT_TRUE(m_axis.m_data.getInterruptActive());
    // Error and velocities are set only after activation, so it is the cycle below that has to
    // evaluate them.
    m_axis.errLevel = c.err;
    m_axis.m_data.setIpoVel(c.ipoVel);
    m_axis.m_data.setActualVel(c.actVel);
    EXPECT_EQ(interrupt->additionalExecute(), STS_OK);
    EXPECT_EQ(interrupt->getState() == CmdState::DONE, c.done);
    // An exact comparison of doubles is fine here: the value is either left as it was set or
    // replaced by zero, never calculated.
    EXPECT_EQ(m_axis.m_data.getIpoVel(), c.ipoVelAfter);
    EXPECT_TRUE(m_axis.m_data.getInterruptActive()) << "held until the command leaves its slot";
    // The flag belongs to the slot and not to the state: DONE alone does not clear it, and a
    // command still ACTIVE clears it on exit as well.
    EXPECT_EQ(interrupt->onCmdExit(), STS_OK);
    EXPECT_FALSE(m_axis.m_data.getInterruptActive());
  }
}

// An axis without a drive adapter has no torque mode to ask for: the
// interrupt watches the interpolated velocity, as in any other mode.
TEST_F(SmallCmds, InterruptOnAnAxisWithoutDriveAdapterWatchesTheInterpolatedVelocity) {
  m_axis.withDrive = false;
  // The actual velocity is zero in both passes. Were it the one watched, the pass with 1.0 would
  // finish too and the state check would fail.
  for (double ipoVel : {1.0, 0.0}) {
    SCOPED_TRACE(ipoVel);
    auto* interrupt = make<AxsCmdInterrupt>(AxsCmdType::AXS_CMD_INTERRUPT);
    ASSERT_NE(interrupt, nullptr);
    EXPECT_EQ(interrupt->onCmdActivate(), STS_OK);
    m_axis.m_data.setIpoVel(ipoVel);
    m_axis.m_data.setActualVel(0.0);
    EXPECT_EQ(interrupt->additionalExecute(), STS_OK);
    EXPECT_EQ(interrupt->getState() == CmdState::DONE, ipoVel == 0.0);
    EXPECT_EQ(interrupt->onCmdExit(), STS_OK);
  }
  m_axis.withDrive = true;
}

TEST_F(SmallCmds, ContinueClearsTheFlagAndLeavesItsSlotOnceNoErrorIsPending) {
  // Set by hand in place of an earlier interrupt, so that the check after activation sees a real
  // change from true to false.
  m_axis.m_data.setInterruptActive(true);
  m_axis.errLevel = ErrLevel::LIGHT;
  auto* cont = make<AxsCmdContinue>(AxsCmdType::AXS_CMD_CONTINUE);
  ASSERT_NE(cont, nullptr);
  EXPECT_EQ(cont->getCmdSlotID(), 0u);
  // Clearing the flag does not wait for the error; only leaving the slot does.
  EXPECT_EQ(cont->onCmdActivate(), STS_OK);
  EXPECT_FALSE(m_axis.m_data.getInterruptActive());
  // The result is STS_OK whether the command waits or finishes, so only the state and the removal
  // list tell the two apart.
  EXPECT_EQ(cont->additionalExecute(), STS_OK);
  EXPECT_EQ(cont->getState(), CmdState::ACTIVE) << "stays while the error is pending";
  EXPECT_TRUE(m_axis.removed.empty());

  m_axis.errLevel = ErrLevel::UNDEFINED;
  EXPECT_EQ(cont->additionalExecute(), STS_OK);
  EXPECT_EQ(cont->getState(), CmdState::DONE);
  // Fatal on purpose: the next lines index element 0, which would be undefined behaviour on an
  // empty vector.
  ASSERT_EQ(m_axis.removed.size(), 1u);
  EXPECT_EQ(m_axis.removed[0], cont->getFrame());
  EXPECT_EQ(m_axis.removedBy[0], static_cast<IObj*>(&m_axis));
}

TEST_F(SmallCmds, DummyIsAlwaysAllowedAndDoneInItsFirstCycle) {
  // The axis object makes its own dummy; the factory makes none.
  AxsCmdDummy made;
  // The calls below go through the interface, as they would for a command held only as ICmd.
  ICmd* dummy = &made;
  FrameDouble frame(0x200, dummy);
  dummy->setFrame(&frame);
  EXPECT_FALSE(made.deviceHasToFollow());
  // Preparing is refused with an error code, yet the command can still run: the following calls
  // succeed without it.
  EXPECT_EQ(dummy->prepare(0), 0xF0110004u);
  EXPECT_EQ(dummy->isAllowed(), STS_OK);
  EXPECT_EQ(dummy->preExecute(), STS_OK);
  EXPECT_EQ(dummy->execute(), STS_OK);
  EXPECT_EQ(dummy->getState(), CmdState::DONE);
}

}  // namespace

namespace {

// The probe abort on a scripted axis: what the kernel's axes cannot show
// (each of them owns a drive adapter), and the wait while the axis is in
// error.
int g_disables = 0;
// Counts requests to switch a probe off and ignores those to switch one on. The answer 0 confirms
// at once, so the abort can finish in the same cycle. The counter is global because the table
// takes plain function pointers, which cannot carry a captured object.
comm::axisprofile::AxisProfileResultC countDisable(void*, int32_t, bool enable) {
  if (!enable) ++g_disables;
  return 0;
}
// Shared by all tests below. Tests replace its callback, so fpSetUp puts countDisable back before
// each one.
comm::axisprofile::IAxisProfileProbeC g_probeTable{};
const comm::axisprofile::IAxisProfileProbeC* probeTableOf(void*) { return &g_probeTable; }

class ProbeAbortAxis : public cmdtest::DriveAxis {
 public:
  MotionResult pushAdditionalCmdToGarbageList(ICmdFrame* frame, IObj*) override {
    removed.push_back(frame);
    return 0x140000;
  }
  std::vector<ICmdFrame*> removed;
};

class ProbeAbortCmd : public testing_support::FpCleanTest {
 protected:
  // The probe table and the profile are filled before the command is registered and initialised,
  // and the counter restarts because globals outlive the single test.
  void fpSetUp() override {
    g_disables = 0;
    g_probeTable.probeStatusCtrl = countDisable;
    m_profile.getProbeInterfaceC = probeTableOf;
    m_axis.profileTable = &m_profile;
    ASSERT_EQ(m_axis.registerInterfaceOutputs(&m_cmd), STS_OK);
    ASSERT_EQ(m_cmd.init(m_src), STS_OK);
    m_cmd.setFrame(&m_frame);
  }
  // Leaves the trigger source as the default construction has it, so these requests name no
  // trigger axis.
  static AxsCmdProbeDatum request(probe::ProbeIndex index) {
    AxsCmdProbeDataT r;
    r.probeIndex = index;
    r.probeData.measuringType = probe::singleShot;
    return AxsCmdProbeDatum(r);
  }
  std::int32_t status(probe::ProbeIndex index) { return status(m_axis, index); }
  // Element 4 of info holds the probe's status. It is converted to a signed value to compare with
  // the status constants; the axis is a parameter so that a test can ask about one other than the
  // fixture's.
  static std::int32_t status(ProbeAbortAxis& axis, probe::ProbeIndex index) {
    data::ActualProbeValueT v;
    EXPECT_TRUE(axis.getData()->getProbeValue(index)->getValue(v));
    return static_cast<std::int32_t>(v.info[4]);
  }

  cmdtest::AxisJobEnv m_env;
  ProbeAbortAxis m_axis;
  comm::axisprofile::IAxisProfileC m_profile{};
  // Built without an object manager, which suffices as long as no request names a trigger axis to
  // look up.
  AxsCmdProbeAbort m_cmd{nullptr};
  FrameDouble m_frame{0x200, &m_cmd};
  dia::CmdSourceInfo m_src{dia::CmdSourceType::PLC, 7, "plc"};
};

// A virtual axis has no drive of its own; without a trigger axis there is
// none whose probe could be switched off.
TEST_F(ProbeAbortCmd, AVirtualAxisWithoutTriggerAxisIsRefusedAsAWrongAxisType) {
  m_axis.withAdapter = false;
  const AxsCmdProbeDatum datum = request(probe::probe1);
  EXPECT_EQ(m_cmd.setCmdValues(&datum, m_src, &m_axis, true), ERR_INVALID_AXS_TYPE);
  EXPECT_EQ(m_axis.getDiagnosis()->getMainDiagCode(), 0x090F2064u);
  EXPECT_EQ(m_axis.getDiagnosis()->getDetailedDiagCode(), 0x0C560481u);
  EXPECT_EQ(m_axis.getDiagnosis()->getDescription(),
            "Invalid axis type, main axis: VIRTUAL_AXIS, trigger axis: UNDEFINE .");
  EXPECT_EQ(g_disables, 0);
}

// While the axis is in error the abort waits, each cycle answering done
// without asking the drive; once the error is gone it switches the probe off.
TEST_F(ProbeAbortCmd, AnAxisInErrorLeavesTheDriveAloneUntilTheErrorIsGone) {
  // Starts the probe as active; otherwise the idle status expected at the end could not be told
  // from one that was never touched.
  data::ActualProbeValueT running;
  running.info[4] = static_cast<std::uint32_t>(probe::active);
  m_axis.getData()->getProbeValue(probe::probe2)->setValue(running);
  const AxsCmdProbeDatum datum = request(probe::probe2);
  ASSERT_EQ(m_cmd.setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
  EXPECT_EQ(m_cmd.getCmdSlotID(), 2u);
  // Raised after the request has been accepted, so the error meets an abort already waiting in its
  // slot.
  m_axis.errLevel = ErrLevel::LIGHT;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m_cmd.additionalExecute(), STS_OK) << i;
  }
  EXPECT_EQ(g_disables, 0);
  EXPECT_TRUE(m_axis.removed.empty()) << "the abort stays";
  EXPECT_EQ(status(probe::probe2), probe::active);
  m_axis.errLevel = ErrLevel::UNDEFINED;
  // One cycle without error does everything: it asks the drive, sets the status to idle and hands
  // over the frame for removal.
  EXPECT_EQ(m_cmd.additionalExecute(), STS_OK);
  EXPECT_EQ(g_disables, 1);
  EXPECT_EQ(status(probe::probe2), probe::idle);
  ASSERT_EQ(m_axis.removed.size(), 1u);
  EXPECT_EQ(m_axis.removed[0], &m_frame);
}

// A drive that answers busy keeps the abort active, with the status
// "config", for as long as it answers so; no time limit ends it. Once the
// drive confirms, the status is idle and the abort leaves its slot.
int g_busyLeft = 0;
// The request is counted before the busy check, so busy answers count too. With g_busyLeft at 50,
// calls 1 to 50 return 1 and call 51 returns 0, which gives the 51 disables expected below.
comm::axisprofile::AxisProfileResultC busyThenDone(void*, int32_t, bool enable) {
  if (!enable) ++g_disables;
  if (g_busyLeft > 0) {
    --g_busyLeft;
    return 1;
  }
  return 0;
}

TEST_F(ProbeAbortCmd, ADriveAnsweringBusyKeepsTheAbortActiveUntilItConfirms) {
  data::ActualProbeValueT running;
  running.info[4] = static_cast<std::uint32_t>(probe::active);
  m_axis.getData()->getProbeValue(probe::probe1)->setValue(running);
  g_probeTable.probeStatusCtrl = busyThenDone;
  g_busyLeft = 50;
  const AxsCmdProbeDatum datum = request(probe::probe1);
  ASSERT_EQ(m_cmd.setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
  EXPECT_EQ(m_cmd.getCmdSlotID(), 1u);
  // The abort repeats its request to the drive in every cycle; each pass uses up one busy answer.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(m_cmd.additionalExecute(), STS_PENDING) << i;
    EXPECT_EQ(status(probe::probe1), probe::config) << i;
  }
  EXPECT_TRUE(m_axis.removed.empty()) << "the abort stays while the drive is busy";
  EXPECT_EQ(m_cmd.additionalExecute(), STS_OK);
  EXPECT_EQ(g_disables, 51);
  EXPECT_EQ(status(probe::probe1), probe::idle);
  ASSERT_EQ(m_axis.removed.size(), 1u);
  EXPECT_EQ(m_axis.removed[0], &m_frame);
}

// A trigger axis named in the request lends its drive's probe unit: the
// probe is switched off there, and a virtual axis says so in a trace. A
// trigger that names no axis, or one without a drive under a drive axis, is
// refused before any drive is asked.
std::vector<void*> g_disabledOn;
// Notes the handle of the table it was called through, which tells whose drive was asked, since
// both tables use this same callback.
comm::axisprofile::AxisProfileResultC recordDisable(void* handle, int32_t, bool enable) {
  if (!enable) g_disabledOn.push_back(handle);
  return 0;
}
comm::axisprofile::IAxisProfileProbeC g_triggerProbeTable{};
const comm::axisprofile::IAxisProfileProbeC* triggerProbeTableOf(void*) { return &g_triggerProbeTable; }

TEST_F(ProbeAbortCmd, ATriggerAxisLendsItsDriveProbeUnit) {
  struct Case {
    const char* what;
    bool mainDrive;     // the probed axis has a drive
    const char* trigger;
    bool triggerKnown;  // the object manager holds the trigger axis
    bool triggerDrive;
    CmdResult result;
    std::uint32_t detailed;  // of the refusal
    const char* text;        // the refusal's diagnosis, or the trace of an accepted request (null: none)
  };
  // Only an accepted request from a virtual axis leaves a trace, so the first row expects none. A
  // drive axis with a virtual trigger is refused although it has a probe unit of its own: a named
  // trigger is not silently replaced by the main drive.
  const Case cases[] = {
      {"drive axis, drive trigger", true, "trg", true, true, STS_OK, 0, nullptr},
      {"virtual axis, drive trigger", false, "trg", true, true, STS_OK, 0,
       "Probing at ax_probed, trigger source from trg"},
      {"unknown trigger", true, "nobody", false, true, ERR_INVALID_PARAMS, 0x0C560481u,
       "Can't find probe signal source nobody"},
      {"drive axis, virtual trigger", true, "trg", true, false, ERR_INVALID_AXS_TYPE, 0x0C560481u,
       "Invalid axis type, main axis: REAL_AXIS, trigger axis: VIRTUAL_AXIS ."},
      {"virtual axis, virtual trigger", false, "trg", true, false, ERR_INVALID_AXS_TYPE, 0x0C560481u,
       "Invalid axis type, main axis: VIRTUAL_AXIS, trigger axis: VIRTUAL_AXIS ."},
  };
  movtest::TraceRecorder recorder;
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&recorder);
  int triggerMarker = 0;
  // Only the address matters. The main table's handle stays null, so a disable sent to the wrong
  // drive is recorded as a different pointer.
  g_triggerProbeTable.handle = &triggerMarker;
  g_triggerProbeTable.probeStatusCtrl = recordDisable;
  g_probeTable.probeStatusCtrl = recordDisable;
  comm::axisprofile::IAxisProfileC triggerProfile{};
  triggerProfile.getProbeInterfaceC = triggerProbeTableOf;
  for (const Case& c : cases) {
    g_disabledOn.clear();
    recorder.clear();
    // Axes, object manager and command are new for each row, so no diagnosis or probe status
    // carries over. The command is declared after them and is therefore destroyed first.
    ProbeAbortAxis probed;
    probed.m_dia.setObjName("ax_probed");
    probed.withAdapter = c.mainDrive;
    probed.profileTable = &m_profile;
    ProbeAbortAxis trigger;
    trigger.m_dia.setObjName("trg");
    trigger.withAdapter = c.triggerDrive;
    trigger.profileTable = &triggerProfile;
    cmdtest::ObjectManagerDouble objects;
    // For the unknown trigger the map stays empty, so the lookup by name has nothing to find.
    if (c.triggerKnown) objects.objects["trg"] = &trigger;
    AxsCmdProbeAbort cmd(&objects);
    ASSERT_EQ(probed.registerInterfaceOutputs(&cmd), STS_OK) << c.what;
    ASSERT_EQ(cmd.init(m_src), STS_OK) << c.what;
    FrameDouble frame{0x300, &cmd};
    cmd.setFrame(&frame);
    AxsCmdProbeDataT r;
    r.probeIndex = probe::probe1;
    // Bounded by the size of the array in the request, and always terminated.
    std::snprintf(r.triggerSrc, sizeof r.triggerSrc, "%s", c.trigger);
    const AxsCmdProbeDatum datum(r);
    ASSERT_EQ(cmd.setCmdValues(&datum, m_src, &probed, true), c.result) << c.what;
    if (c.result != STS_OK) {
      EXPECT_EQ(probed.getDiagnosis()->getMainDiagCode(), 0x090F2064u) << c.what;
      EXPECT_EQ(probed.getDiagnosis()->getDetailedDiagCode(), c.detailed) << c.what;
      EXPECT_EQ(probed.getDiagnosis()->getDescription(), c.text) << c.what;
    } else {
      EXPECT_EQ(recorder.count("Probing at"), c.text != nullptr ? 1u : 0u) << c.what;
      if (c.text != nullptr) {
        EXPECT_TRUE(recorder.contains(c.text, movtest::MSG)) << c.what;
      }
      data::ActualProbeValueT running;
      running.info[4] = static_cast<std::uint32_t>(probe::active);
      probed.getData()->getProbeValue(probe::probe1)->setValue(running);
      EXPECT_EQ(cmd.additionalExecute(), STS_OK) << c.what;
      // Exactly one entry is expected, with the trigger's handle. In the first row the probed axis
      // has a drive too, and this shows that it was not asked.
      EXPECT_EQ(g_disabledOn, std::vector<void*>{&triggerMarker}) << c.what << ": switched off at the trigger's drive";
      EXPECT_EQ(status(probed, probe::probe1), probe::idle) << c.what << ": the probed axis' status";
    }
    EXPECT_TRUE(c.result == STS_OK || g_disabledOn.empty()) << c.what;
    // The frame is destroyed before the command, so it is detached first and the command keeps no
    // pointer to it.
    cmd.setFrame(nullptr);
  }
  // The recorder is a local object; the global trace must stop pointing to it before the test
  // returns.
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

}  // namespace
