#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame_double.h"
#include "kin_cmd_steer_test_access.h"
#include "kin_fixture.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/data/i_kin_data.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;
using cmdtest::FrameDouble;

namespace {

// The kinematics with the additional-execution operations the steering
// commands use, recording what they ask of it.
class SteerKin : public cmdtest::KinDouble {
 public:
  using IObjKin::putAdditionalExecCmdIntoPrimaryExecution;
  MotionResult putAdditionalExecCmdIntoPrimaryExecution(std::uint32_t slot) override {
    movedToPrimary.push_back(slot);
    // As the kernel's kinematics: the moved frame is the active one at once.
    if (takeOver != nullptr) active = takeOver;
    return 0x140000;
  }
  MotionResult pushAdditionalCmdToGarbageList(ICmdFrame* frame, IObj* object) override {
    garbage.push_back(frame);
    objects.push_back(object);
    return 0x140000;
  }
  ICmdFrame* getNextPrepared() const override { return nextPrepared; }
  std::vector<IObj*> objects;
  std::vector<std::uint32_t> movedToPrimary;
  std::vector<ICmdFrame*> garbage;
  ICmdFrame* nextPrepared = nullptr;
  ICmdFrame* takeOver = nullptr;
};

// A kinematics that does not implement those operations.
class PlainKin : public cmdtest::KinDouble {};

class Steer : public testing_support::FpCleanTest {
 protected:
  template <typename C>
  void add(C& cmd, cmdtest::KinDouble& kin, const IContainer* record) {
    if (record != nullptr) {
      ASSERT_EQ(cmd.setCmdValues(record, dia::CmdSourceInfo{}, &kin, true), STS_OK);
    }
    ASSERT_EQ(kin.registerInterfaceOutputs(&cmd), STS_OK);
    ASSERT_EQ(cmd.init(dia::CmdSourceInfo{}), STS_OK);
  }
  cmdtest::KinJobEnv m_env;
  SteerKin m_kin;
};

// Each brake limit is handed to the interpolator; the abort waits in its
// slot while the kinematics moves, then finishes as primary command: the
// path values and flags are cleared and older active commands aborted.
TEST_F(Steer, AbortWithEachBrakeLimitEndsTheAbortedCommands) {
  for (std::uint32_t limit : {1u, 2u, 3u}) {
    m_kin.setKinState(2);  // moving
    m_kin.movedToPrimary.clear();
    KinCmdAbort abort;
    const KinCmdAbortDatum record(KinCmdBrakeDataT{static_cast<ipo::IVAJBrakeLimit>(limit)});
    add(abort, m_kin, &record);
    FrameDouble older2(1), older1(2), own(3, &abort);
    older1.forceState(CmdState::ACTIVE);
    older2.forceState(CmdState::DONE);
    own.setNext(&older1);
    older1.setNext(&older2);
    abort.setFrame(&own);
    m_kin.getData()->setIpoVel(0.4);
    ASSERT_EQ(abort.onCmdActivate(), STS_OK) << limit;
    EXPECT_EQ(abort.getState(), CmdState::ACTIVE);
    EXPECT_EQ(m_kin.getData()->getIVAJBrakeLimit(ipo::BRAKE_LIMIT_ABORT), static_cast<ipo::IVAJBrakeLimit>(limit));
    EXPECT_TRUE(m_kin.getData()->getAbortActive());
    EXPECT_TRUE(m_kin.getData()->getVelOverrideData().getInternalStopCondition(data::KIN_ABORT));
    // Braking: still moving at 1e-9.
    m_kin.getData()->setIpoVel(1e-9);
    EXPECT_EQ(abort.additionalExecute(), STS_OK);
    EXPECT_TRUE(m_kin.movedToPrimary.empty());
    // Standing: into primary execution, then done in its first cycle there.
    m_kin.getData()->setIpoVel(0.0);
    EXPECT_EQ(abort.additionalExecute(), STS_OK);
    EXPECT_EQ(m_kin.movedToPrimary, std::vector<std::uint32_t>{0});
    EXPECT_EQ(abort.execute(), STS_OK);
    EXPECT_EQ(abort.getState(), CmdState::DONE);
    EXPECT_EQ(older1.getCmdState(), CmdState::ABORTED);
    EXPECT_EQ(older2.getCmdState(), CmdState::DONE);
    EXPECT_EQ(m_kin.getData()->getIVAJBrakeLimit(ipo::BRAKE_LIMIT_ABORT), ipo::DONT_BRAKE);
    EXPECT_FALSE(m_kin.getData()->getAbortActive());
    EXPECT_FALSE(m_kin.getData()->getVelOverrideData().getInternalStopCondition(data::KIN_ABORT));
    abort.setFrame(nullptr);
  }
}

TEST_F(Steer, BrakeRecordsAreChecked) {
  KinCmdAbort abort;
  KinCmdInterrupt interrupt;
  const KinCmdInterruptDatum interruptRecord(KinCmdBrakeDataT{ipo::BRAKE_WITH_COMMANDED_LIMITS});
  const KinCmdAbortDatum abortRecord(KinCmdBrakeDataT{ipo::BRAKE_WITH_COMMANDED_LIMITS});
  EXPECT_EQ(abort.setCmdValues(&interruptRecord, dia::CmdSourceInfo{}, nullptr, true), ERR_WRONG_DATA_ID);
  EXPECT_EQ(interrupt.setCmdValues(&abortRecord, dia::CmdSourceInfo{}, nullptr, true), ERR_WRONG_DATA_ID);
  EXPECT_EQ(KinCmdSteerTestAccess::brakeLimit(abort), 1u);
  EXPECT_EQ(KinCmdSteerTestAccess::brakeLimit(interrupt), 1u);
  // The record's value is taken as it is: the kernel checked the range
  // before it built the record.
  for (std::uint32_t limit : {0u, 3u, 4u}) {
    const KinCmdAbortDatum a(KinCmdBrakeDataT{static_cast<ipo::IVAJBrakeLimit>(limit)});
    const KinCmdInterruptDatum i(KinCmdBrakeDataT{static_cast<ipo::IVAJBrakeLimit>(limit)});
    EXPECT_EQ(abort.setCmdValues(&a, dia::CmdSourceInfo{}, nullptr, true), STS_OK) << limit;
    EXPECT_EQ(interrupt.setCmdValues(&i, dia::CmdSourceInfo{}, nullptr, true), STS_OK) << limit;
    EXPECT_EQ(KinCmdSteerTestAccess::brakeLimit(abort), limit);
    EXPECT_EQ(KinCmdSteerTestAccess::brakeLimit(interrupt), limit);
  }
  EXPECT_EQ(abort.getCmdSlotID(), 0u);
  EXPECT_TRUE(abort.isAbortCmd());
  KinCmdContour contour;
  const KinCmdContourDatum none(KinCmdContourDataT{0});
  EXPECT_EQ(contour.setCmdValues(&none, dia::CmdSourceInfo{}, nullptr, true), STS_OK) << "waits for the first";
}

// The abort copies the options of the active command after its move into
// primary execution: once the kinematics took it over that is the abort
// itself, so the options of the stopped command do not show on it.
TEST_F(Steer, AbortCopiesTheOptionsOfTheActiveCommandAfterItsMove) {
  m_kin.setKinState(2);
  KinCmdContour stopped;
  stopped.setCmdOptString("PCS(set1),Blending");
  FrameDouble stoppedFrame(4, &stopped);
  struct Case {
    const char* what;
    bool takenOver;
    const char* options;
  } cases[] = {
      {"taken over: its own", true, "Once(Tool)"},
      {"not taken over: the command still active", false, "PCS(set1),Blending"},
  };
  for (const Case& c : cases) {
    m_kin.movedToPrimary.clear();
    KinCmdAbort abort;
    add(abort, m_kin, nullptr);
    abort.setCmdOptString("Once(Tool)");
    FrameDouble own(5, &abort);
    abort.setFrame(&own);
    m_kin.active = &stoppedFrame;
    m_kin.takeOver = c.takenOver ? &own : nullptr;
    ASSERT_EQ(abort.onCmdActivate(), STS_OK) << c.what;
    m_kin.getData()->setIpoVel(0.0);
    EXPECT_EQ(abort.additionalExecute(), STS_OK) << c.what;
    EXPECT_EQ(m_kin.movedToPrimary, std::vector<std::uint32_t>{0u}) << c.what;
    EXPECT_EQ(abort.getCmdOptString(), c.options) << c.what;
    m_kin.active = nullptr;
    m_kin.takeOver = nullptr;
    abort.setFrame(nullptr);
  }
}

// A kinematics with an error keeps the abort in its slot even standing;
// once the error is gone the standing kinematics takes it over.
TEST_F(Steer, AbortWaitsInItsSlotWhileTheKinematicsHasAnError) {
  for (ErrLevel level : {ErrLevel::LIGHT, ErrLevel::SEVERE, ErrLevel::CRITICAL}) {
    m_kin.setKinState(2);
    m_kin.movedToPrimary.clear();
    KinCmdAbort abort;
    add(abort, m_kin, nullptr);
    FrameDouble own(3, &abort);
    abort.setFrame(&own);
    ASSERT_EQ(abort.onCmdActivate(), STS_OK);
    m_kin.getData()->setIpoVel(0.0);
    m_kin.errLevel = level;
    EXPECT_EQ(abort.additionalExecute(), STS_OK);
    EXPECT_TRUE(m_kin.movedToPrimary.empty()) << static_cast<int>(level);
    m_kin.errLevel = ErrLevel::UNDEFINED;
    EXPECT_EQ(abort.additionalExecute(), STS_OK);
    EXPECT_EQ(m_kin.movedToPrimary, std::vector<std::uint32_t>{0u}) << static_cast<int>(level);
    abort.setFrame(nullptr);
  }
}

// Only primary execution ends an abort: a kinematics that cannot take it
// there keeps it active in its slot.
TEST_F(Steer, AbortStaysInItsSlotWhereTheObjectCannotTakeItOver) {
  PlainKin kin;
  kin.setKinState(2);
  KinCmdAbort abort;
  add(abort, kin, nullptr);
  FrameDouble own(3, &abort);
  abort.setFrame(&own);
  ASSERT_EQ(abort.onCmdActivate(), STS_OK);
  kin.getData()->setIpoVel(0.0);
  EXPECT_EQ(abort.additionalExecute(), STS_OK);
  EXPECT_EQ(abort.getState(), CmdState::ACTIVE);
  EXPECT_TRUE(kin.getData()->getAbortActive());
  abort.setFrame(nullptr);
}

// Interrupt brakes without ending the interrupted command; continue lets it
// go on and leaves its slot in its first cycle.
TEST_F(Steer, InterruptThenContinueResumesTheSameCommand) {
  m_kin.setKinState(2);
  FrameDouble moving(1);
  moving.forceState(CmdState::ACTIVE);
  m_kin.active = &moving;
  KinCmdInterrupt interrupt;
  const KinCmdInterruptDatum record(KinCmdBrakeDataT{ipo::BRAKE_WITH_AXS_REDUCED_LIMITS});
  add(interrupt, m_kin, &record);
  FrameDouble iframe(2, &interrupt);
  interrupt.setFrame(&iframe);
  m_kin.getData()->setIpoVel(0.3);
  ASSERT_EQ(interrupt.onCmdActivate(), STS_OK);
  EXPECT_TRUE(m_kin.getData()->getInterruptActive());
  EXPECT_EQ(m_kin.getData()->getIVAJBrakeLimit(ipo::BRAKE_LIMIT_INTERRUPT), ipo::BRAKE_WITH_AXS_REDUCED_LIMITS);
  EXPECT_EQ(interrupt.additionalExecute(), STS_OK);
  EXPECT_EQ(interrupt.getState(), CmdState::ACTIVE);
  // A light error keeps it from finishing, even standing.
  m_kin.getData()->setIpoVel(0.0);
  m_kin.errLevel = ErrLevel::LIGHT;
  EXPECT_EQ(interrupt.additionalExecute(), STS_OK);
  EXPECT_EQ(interrupt.getState(), CmdState::ACTIVE);
  m_kin.errLevel = ErrLevel::UNDEFINED;
  EXPECT_EQ(interrupt.additionalExecute(), STS_OK);
  EXPECT_EQ(interrupt.getState(), CmdState::DONE);
  EXPECT_TRUE(m_kin.getData()->getInterruptActive());  // stays until it leaves the slot
  EXPECT_EQ(moving.getCmdState(), CmdState::ACTIVE);   // the interrupted command is not ended

  KinCmdContinue cont;
  add(cont, m_kin, nullptr);
  FrameDouble cframe(3, &cont);
  cont.setFrame(&cframe);
  // The continue replaces the interrupt in the slot.
  EXPECT_EQ(interrupt.onCmdExit(), STS_OK);
  EXPECT_EQ(m_kin.getData()->getIVAJBrakeLimit(ipo::BRAKE_LIMIT_INTERRUPT), ipo::DONT_BRAKE);
  ASSERT_EQ(cont.onCmdActivate(), STS_OK);
  EXPECT_FALSE(m_kin.getData()->getInterruptActive());
  EXPECT_EQ(cont.additionalExecute(), STS_OK);
  EXPECT_EQ(cont.getState(), CmdState::DONE);
  EXPECT_EQ(m_kin.garbage, std::vector<ICmdFrame*>{&cframe});
  EXPECT_EQ(m_kin.objects, std::vector<IObj*>{&m_kin}) << "the kinematics names itself in a failed exit";
  EXPECT_EQ(moving.getCmdState(), CmdState::ACTIVE);
  m_kin.active = nullptr;
  interrupt.setFrame(nullptr);
  cont.setFrame(nullptr);
}

// The failures the steering commands answer themselves: a missing
// kinematics data handle without trace, and each refusal of the state
// machine with its error trace naming the kinematics' state. A refused
// command does not take the state the step would have set.
TEST_F(Steer, RefusalsAnswerTheirCodeAndTraceTheState) {
  struct Case {
    const char* what;
    std::function<CmdResult(std::vector<std::unique_ptr<FrameDouble>>&, CmdState&)> run;
    CmdResult result;
    const char* trace;  // null: nothing traced
  };
  const Case cases[] = {
      {"abort activated without kinematics data",
       [](std::vector<std::unique_ptr<FrameDouble>>&, CmdState& state) {
         KinCmdAbort abort;
         const CmdResult r = abort.onCmdActivate();
         state = abort.getState();
         return r;
       },
       ERR_INVALID_POINTER, nullptr},
      {"abort activated on a disabled kinematics",
       [this](std::vector<std::unique_ptr<FrameDouble>>& frames, CmdState& state) {
         m_kin.setKinState(0);
         KinCmdAbort abort;
         add(abort, m_kin, nullptr);
         frames.push_back(std::make_unique<FrameDouble>(3, &abort));
         abort.setFrame(frames.back().get());
         const CmdResult r = abort.onCmdActivate();
         state = abort.getState();
         EXPECT_FALSE(m_kin.getData()->getAbortActive());
         abort.setFrame(nullptr);
         return r;
       },
       ERR_INVALID_KIN_STATE, "Invalid KinState: DISABLED"},
      {"abort ended where the state machine saw no abort start",
       [this](std::vector<std::unique_ptr<FrameDouble>>& frames, CmdState& state) {
         m_kin.setKinState(1);
         KinCmdAbort abort;
         add(abort, m_kin, nullptr);
         frames.push_back(std::make_unique<FrameDouble>(1));
         frames.push_back(std::make_unique<FrameDouble>(2, &abort));
         frames[0]->forceState(CmdState::ACTIVE);
         frames[1]->setNext(frames[0].get());
         abort.setFrame(frames[1].get());
         frames[1]->forceState(CmdState::ACTIVE);
         const CmdResult r = abort.execute();
         state = abort.getState();
         // The steps before the state machine's answer are done.
         EXPECT_EQ(frames[0]->getCmdState(), CmdState::ABORTED);
         abort.setFrame(nullptr);
         return r;
       },
       ERR_INVALID_KIN_STATE, "Invalid KinState: STANDBY"},
      {"contour ended on a kinematics disabled meanwhile",
       [this](std::vector<std::unique_ptr<FrameDouble>>& frames, CmdState& state) {
         KinCmdContour contour;
         const KinCmdContourDatum record(KinCmdContourDataT{1});
         add(contour, m_kin, &record);
         m_kin.setKinState(1);
         frames.push_back(std::make_unique<FrameDouble>(7, &contour));
         frames.push_back(std::make_unique<FrameDouble>(8));
         frames[0]->forceState(CmdState::PREPARED);
         frames[1]->forceState(CmdState::PREPARED);
         contour.setFrame(frames[0].get());
         EXPECT_EQ(contour.preExecute(), STS_OK);
         m_kin.setKinState(0);
         m_kin.nextPrepared = frames[1].get();
         const CmdResult r = contour.execute();
         state = contour.getState();
         m_kin.nextPrepared = nullptr;
         contour.setFrame(nullptr);
         return r;
       },
       ERR_INVALID_KIN_STATE, "Invalid KinState: DISABLED"},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<FrameDouble>> frames;
    CmdState state = CmdState::CREATED;
    testing::internal::CaptureStderr();
    const CmdResult r = c.run(frames, state);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_NE(state, CmdState::DONE) << c.what;
    if (c.trace == nullptr) {
      EXPECT_EQ(out.find("ERR"), std::string::npos) << c.what << ": " << out;
    } else {
      // On an error line of its own.
      const std::size_t at = out.find(c.trace);
      if (at == std::string::npos) {
        ADD_FAILURE() << c.what << ": " << out;
        continue;
      }
      const std::size_t newline = out.rfind('\n', at);
      const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
      const std::string head = out.substr(lineStart, at - lineStart);
      EXPECT_NE(head.find(" ERR "), std::string::npos) << c.what << ": " << head;
    }
  }
}

// ---------------------------------------------------------------- contour

class Contour : public Steer {
 protected:
  // Frames behind the contour, oldest first, linked newer by getPrev.
  void chain(std::size_t count, std::size_t prepared) {
    m_frames.clear();
    for (std::size_t i = 0; i < count; ++i) m_frames.push_back(std::make_unique<FrameDouble>(100 + i));
    for (std::size_t i = 0; i < count; ++i) {
      m_frames[i]->forceState(i < prepared ? CmdState::PREPARED : CmdState::INBUFFER);
      if (i + 1 < count) {
        m_frames[i]->setPrev(m_frames[i + 1].get());
        m_frames[i + 1]->setNext(m_frames[i].get());
      }
    }
    m_kin.nextPrepared = count > 0 ? m_frames[0].get() : nullptr;
  }
  std::unique_ptr<KinCmdContour> start(std::uint32_t waitFor) {
    auto c = std::make_unique<KinCmdContour>();
    const KinCmdContourDatum record(KinCmdContourDataT{waitFor});
    add(*c, m_kin, &record);
    m_kin.setKinState(1);
    m_own = std::make_unique<FrameDouble>(99, c.get());
    c->setFrame(m_own.get());
    m_own->forceState(CmdState::PREPARED);
    return c;
  }
  void stop(KinCmdContour& c) { c.setFrame(nullptr); }
  std::vector<std::unique_ptr<FrameDouble>> m_frames;
  std::unique_ptr<FrameDouble> m_own;
};

TEST_F(Contour, WaitsUntilItsCommandsArePrepared) {
  chain(5, 1);
  auto c = start(3);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  m_frames[1]->forceState(CmdState::PREPARED);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  m_frames[2]->forceState(CmdState::PREPARED);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::DONE);
  EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 2u);
  stop(*c);
}

// Waiting for none: done at the first prepared command behind it.
TEST_F(Contour, WaitingForNoneEndsAtTheFirstPreparedCommand) {
  chain(3, 0);
  auto c = start(0);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  m_frames[0]->forceState(CmdState::PREPARED);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::DONE);
  stop(*c);
}

TEST_F(Contour, EndsAtAContourEndOrAPreWaitMark) {
  struct Case {
    const char* name;
    std::size_t flaggedFrame;
    CmdFrameFlags flag;
  } cases[] = {{"contour_end", 1, CmdFrameFlags::CONTOUR_END},
               {"pre_wait_next", 2, CmdFrameFlags::PRE_WAIT_ACTIVE}};
  for (const Case& k : cases) {
    chain(6, 6);
    m_frames[k.flaggedFrame]->setFlag(k.flag);
    auto c = start(100);
    EXPECT_EQ(c->execute(), STS_OK) << k.name;
    EXPECT_EQ(c->getState(), CmdState::DONE) << k.name;
    EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 1u) << k.name;
    stop(*c);
  }
}

// At most 200 frames per cycle; the next cycle goes on from the frame the
// cursor stands at, not from the object's next prepared frame again.
TEST_F(Contour, MoreThan200FramesTakeSeveralCycles) {
  struct Case {
    const char* what;
    bool objectStillReportsTheFirst;
  } cases[] = {{"object unchanged", true}, {"object reports none", false}};
  for (const Case& k : cases) {
    chain(250, 250);
    auto c = start(240);
    EXPECT_EQ(c->execute(), STS_OK) << k.what;
    EXPECT_EQ(c->getState(), CmdState::ACTIVE) << k.what;
    EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 200u) << k.what;
    if (!k.objectStillReportsTheFirst) m_kin.nextPrepared = nullptr;
    EXPECT_EQ(c->execute(), STS_OK) << k.what;
    EXPECT_EQ(c->getState(), CmdState::DONE) << k.what;
    EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 239u) << k.what;
    stop(*c);
  }
}

// The walk rests on the first frame not yet prepared and goes on from it
// once it is: the frames passed before are not counted again.
TEST_F(Contour, GoesOnFromTheFrameItWaitedAt) {
  chain(8, 3);
  auto c = start(6);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 3u);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 3u) << "a cycle without news counts nothing";
  for (std::size_t i = 3; i < 5; ++i) m_frames[i]->forceState(CmdState::PREPARED);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 5u);
  m_frames[5]->forceState(CmdState::PREPARED);
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::DONE);
  EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 5u);
  stop(*c);
}

// The check called on its own before any frame was found has no frame to
// look at: it answers as a walk that found nothing yet, and the contour
// waits (reading the missing frame's state would crash the cycle).
TEST_F(Contour, ACheckWithoutAFrameWaits) {
  chain(2, 2);
  auto c = start(1);
  ASSERT_EQ(c->preExecute(), STS_OK);
  EXPECT_EQ(c->checkForPreparedCmds(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::ACTIVE);
  EXPECT_EQ(KinCmdSteerTestAccess::framesPassed(*c), 0u);
  // The cycle then finds the frame and ends the contour.
  EXPECT_EQ(c->execute(), STS_OK);
  EXPECT_EQ(c->getState(), CmdState::DONE);
  stop(*c);
}

// An object that reports no prepared frame: nothing behind the contour is seen prepared; it waits,
// as for a kinematics with no prepared frame.
TEST_F(Contour, WaitsOnAKinematicsWithoutPreparedFrames) {
  PlainKin kin;
  KinCmdContour c;
  const KinCmdContourDatum record(KinCmdContourDataT{2});
  add(c, kin, &record);
  kin.setKinState(1);
  FrameDouble own(5, &c);
  c.setFrame(&own);
  own.forceState(CmdState::PREPARED);
  for (int cycle = 0; cycle < 3; ++cycle) {
    EXPECT_EQ(c.execute(), STS_OK) << cycle;
    EXPECT_EQ(own.getCmdState(), CmdState::ACTIVE) << cycle;
  }
  c.setFrame(nullptr);
}

// The abort writes the standing position as the start of the command
// behind it while that command's preparation may copy it: without the
// command's guard the copy can mix the values of two cycles (a start pose
// the kinematics never had). Every copy holds the 16 values of one cycle.
TEST_F(Steer, TheStartAfterAnAbortIsCopiedWholeWhileTheAbortWritesIt) {
  m_kin.setKinState(2);
  KinCmdAbort abort;
  add(abort, m_kin, nullptr);
  FrameDouble own(3, &abort);
  abort.setFrame(&own);
  KinCmdContour next;
  add(next, m_kin, nullptr);
  FrameDouble nextFrame(4, &next);
  nextFrame.setNext(&own);
  next.setFrame(&nextFrame);

  constexpr int kCopies = 200000;
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> cycles{0};
  std::thread cycle([&] {
    std::array<double, 16> ipo{};
    std::uint64_t k = 0;
    while (!done.load(std::memory_order_acquire)) {
      ++k;
      ipo.fill(static_cast<double>(k));
      m_kin.setIpoPos(ipo);
      own.forceState(CmdState::ACTIVE);  // an abort in primary execution, each cycle anew
      (void)abort.execute();
    }
    cycles.store(k, std::memory_order_release);
  });
  int mixed = 0;
  for (int i = 0; i < kCopies; ++i) {
    const KinPose start = CmdHelper::copyStartPoint(m_kin, next);
    for (double v : start.addAxes) {
      if (v != start.addAxes[0]) {
        ++mixed;
        break;
      }
    }
  }
  done.store(true, std::memory_order_release);
  cycle.join();
  EXPECT_EQ(mixed, 0) << "of " << kCopies << " copies in " << cycles.load() << " cycles";
  // An abort that met the copy takes the position in its next cycle.
  own.forceState(CmdState::ACTIVE);
  (void)abort.execute();
  const KinPose last = CmdHelper::copyStartPoint(m_kin, next);
  EXPECT_EQ(last.addAxes[0], static_cast<double>(cycles.load()));
  EXPECT_EQ(last.addAxes[15], static_cast<double>(cycles.load()));
  next.setFrame(nullptr);
  abort.setFrame(nullptr);
}

}  // namespace
