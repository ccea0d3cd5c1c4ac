// The kernel's kinematics under the command library's reset and insertion:
// a kernel kinematics with three kernel axes on the simulated drive, the
// library's own commands and the job library's jobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kin_kernel_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin/kin_cmd_reset.h"
#include "motion/core/job/job_data_tags.h"

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;

class KinViewsE2E : public KinKernelFixture {
 protected:
  static KinCmdMoveDatum line(double x, double y, double z) {
    KinCmdMoveDataT r;
    for (double& v : r.pose.addAxes) v = 0.0;
    r.pose.addAxes[0] = x;
    r.pose.addAxes[1] = y;
    r.pose.addAxes[2] = z;
    r.cos = static_cast<std::int32_t>(CmdTargetCOS::ACS);
    r.lim = DynamicLimitsT{0.1, 1.0, 1.0, 10.0, 10.0, 0, 0};
    return KinCmdMoveDatum(r);
  }
  // The axes leave the kinematics and join it again through the library's
  // add-to-kinematics command, as a user's axes do.
  void joinThroughTheLibrarysCommand() {
    for (ObjAxs* a : axes()) ASSERT_EQ(a->removeFromKinMaster(), OK) << a->getDiagnosis()->getObjName();
    kinCycle();
    MotionObjNameT name;
    std::snprintf(name.name, sizeof name.name, "%s", "kin1");
    const AxsCmdAddToKinDatum datum(name);
    for (ObjAxs* a : axes()) {
      IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_ADD_TO_KIN, a);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->toICmd()->setCmdValues(&datum, src, a, false), STS_OK);
      std::uint64_t id = 0;
      ASSERT_EQ(a->addCommand(src, c->toICmd(), id), OK) << a->getDiagnosis()->getDescription();
      for (int i = 0; i < 50 && a->getCmdState(id) != CmdState::DONE; ++i) kinCycle();
      ASSERT_EQ(a->getCmdState(id), CmdState::DONE) << a->getDiagnosis()->getDescription();
    }
  }
  bool allAxesCoupled() {
    for (std::uint32_t i = 0; i < 3; ++i) {
      if (!kin->isSlaveAssigned(i)) return false;
    }
    return true;
  }
};

TEST_F(KinViewsE2E, TheKernelKinematicsAnswersItsMasterPartAndTheInsertedCommandRemoval) {
  IObj* obj = kin;
  EXPECT_NE(obj->getMaster(), nullptr);
  EXPECT_NE(dynamic_cast<IObjInsertedCmdRemoval*>(obj), nullptr);
}

// Where the light error arose: in the kinematics itself, or in one of its
// axes, which then stops in its own error stop and has to be reset and
// coupled again.
struct ResetCase {
  const char* name;
  bool onAxis;
};

class KinResetE2E : public KinViewsE2E, public testing::WithParamInterface<ResetCase> {};

// The library's reset takes the kinematics out of its error stop: it waits
// for the preparation, resets the object, resets the axes in their error
// stop, couples them again and enables the group as it was.
TEST_P(KinResetE2E, ResetBringsTheKinematicsOutOfItsErrorStop) {
  powerAndEnable();
  ASSERT_TRUE(allAxesCoupled());
  joinThroughTheLibrarysCommand();
  if (GetParam().onAxis) {
    axis->setErrLevel(ErrLevel::LIGHT, false);
  } else {
    kin->setErrLevel(ErrLevel::LIGHT, false);
  }
  for (int i = 0; i < 200 && !(kin->getErrLevel()->load() != ErrLevel::UNDEFINED && kin->errorReactionFinished()); ++i) {
    kinCycle();
  }
  kinCycle();
  ASSERT_TRUE(kin->errorReactionFinished());
  ASSERT_EQ(kin->getErrLevel()->load(), ErrLevel::LIGHT) << kin->getDiagnosis()->getDescription();
  if (GetParam().onAxis) {
    EXPECT_EQ(static_cast<int>(axis->getStm()->getState()), 10) << "the axis is in its error stop";
  }
  EXPECT_EQ(kin->getGroupState(), 4) << "the group is in its error stop";

  // Nothing but a reset is taken in this state.
  const KinCmdMoveDatum target = line(0.01, 0.0, 0.0);
  IKinCmd* refused = kinFactory->createCommand(KinCmdType::MOVE_ABS, true);
  ASSERT_NE(refused, nullptr);
  ASSERT_EQ(refused->toICmd()->setCmdValues(&target, src, kin, true), STS_OK);
  std::uint64_t refusedId = 0;
  EXPECT_EQ(kin->addCommand(src, refused->toICmd(), refusedId), OBJ_ERR_ERROR_STATE);
  kinFactory->deleteCommand(refused);

  kin->getData()->setIpoAdditionalData(data::IpoKinAdditionalDataT{1.0, 2.0, 3.0, 4.0});
  const std::uint64_t id = addKin(KinCmdType::RESET, nullptr);
  ASSERT_NE(id, 0u);
  kinCycle();
  EXPECT_EQ(kin->getData()->getIpoAdditionalData().distToTarget, 0.0) << "the reset started from nothing";
  EXPECT_EQ(kin->getData()->getIpoAdditionalData().timeFromStart, 0.0);
  const int cycles = runKinUntilDone(id, 300);
  ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription() << " after " << cycles;
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED) << kin->getDiagnosis()->getDescription();
  EXPECT_TRUE(allAxesCoupled()) << "the saved axes joined again";
  EXPECT_TRUE(kin->isEnabled()) << "enabled as before the error";
  for (ObjAxs* a : axes()) {
    EXPECT_EQ(a->getErrLevel()->load(), ErrLevel::UNDEFINED) << a->getDiagnosis()->getObjName();
    EXPECT_EQ(static_cast<int>(a->getStm()->getState()), 6) << a->getDiagnosis()->getObjName() << " moves with the group";
  }

  // And it moves again, once the dummy took the axes' positions over in the
  // cycle after the reset.
  kinCycle();
  const std::uint64_t move = addKin(KinCmdType::MOVE_ABS, &target);
  runKinUntilDone(move, 2000);
  ASSERT_EQ(kin->getCmdState(move), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_NEAR(kin->getData()->getIpoPos()[0], 0.01, 1e-9);
}

// A move given as soon as the reset reports done, with no cycle between
// and prepared before the next one: the axes are taken up by then, so the
// move is neither refused nor dropped, starts where the kinematics rests
// and ends on its target.
TEST_P(KinResetE2E, AMoveGivenAsSoonAsTheResetIsDoneIsTakenAndRuns) {
  powerAndEnable();
  joinThroughTheLibrarysCommand();
  if (HasFatalFailure()) return;
  if (GetParam().onAxis) {
    axis->setErrLevel(ErrLevel::LIGHT, false);
  } else {
    kin->setErrLevel(ErrLevel::LIGHT, false);
  }
  for (int i = 0; i < 200 && !(kin->getErrLevel()->load() != ErrLevel::UNDEFINED && kin->errorReactionFinished()); ++i) {
    kinCycle();
  }
  kinCycle();
  ASSERT_TRUE(kin->errorReactionFinished());
  const std::uint64_t reset = addKin(KinCmdType::RESET, nullptr);
  ASSERT_NE(reset, 0u);
  runKinUntilDone(reset, 300);
  ASSERT_EQ(kin->getCmdState(reset), CmdState::DONE) << kin->getDiagnosis()->getDescription();

  EXPECT_FALSE(static_cast<ObjMaster*>(kin->getMaster())->newSlavesPending()) << "the axes are taken up before the reset reports done";
  const double rest = kin->getData()->getIpoPos()[0];
  const KinCmdMoveDatum target = line(rest + 0.01, 0.0, 0.0);
  const std::uint64_t move = addKin(KinCmdType::MOVE_ABS, &target);
  ASSERT_NE(move, 0u) << kin->getDiagnosis()->getDescription();
  // The preparation thread may take the move up before the next cycle.
  (void)kin->prepare();
  double largestStep = 0.0;
  double last = rest;
  for (int i = 0; i < 2000 && kin->getCmdState(move) != CmdState::DONE; ++i) {
    kinCycle();
    const double now = kin->getData()->getIpoPos()[0];
    largestStep = std::max(largestStep, std::fabs(now - last));
    last = now;
  }
  ASSERT_EQ(kin->getCmdState(move), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_NEAR(kin->getData()->getIpoPos()[0], rest + 0.01, 1e-9);
  // At 0.1 m/s a cycle moves the pose by far less than a millimetre.
  EXPECT_LT(largestStep, 1e-3) << "the move started off the resting pose";
}

INSTANTIATE_TEST_SUITE_P(Where, KinResetE2E,
                         testing::Values(ResetCase{"kinematics", false}, ResetCase{"axis", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An insertion links a command in behind the line whose job asks for it
// (same id, a sub id above the parent's) and a failure after the link-in
// takes it out again; the line still runs alone.
TEST_F(KinViewsE2E, AnInsertedCommandIsLinkedInBehindItsParentAndTakenOutAgain) {
  powerAndEnable();
  const KinCmdMoveDatum first = line(0.01, 0.0, 0.0);
  const std::uint64_t id = addKin(KinCmdType::MOVE_ABS, &first);
  ASSERT_EQ(kin->getNumberOfPrepBufferCmds(), 1u);
  ICmdFrame* parentFrame = kin->getNewestCmdInPrepBuffer();
  ASSERT_NE(parentFrame, nullptr);
  ICmd* parent = parentFrame->getCommand();
  ASSERT_NE(parent, nullptr);
  InsertCmdHelper helper;
  const KinCmdMoveDatum values = line(0.01, 0.0, 0.0);

  // Before its preparation the parent's geometry has no start for the new
  // command: the library fails after the link-in and takes it out again.
  const IKinCmd* inserted = nullptr;
  const GeometryRWDatum* geometry = nullptr;
  EXPECT_TRUE(isCmdFailure(helper.insertNewKinCmd(parent, KinCmdType::MOVE_ABS, values, &inserted, &geometry,
                                                  job::SectionNameList::g_cmdData.id, false)));
  EXPECT_EQ(inserted, nullptr);
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 1u) << "nothing left in the buffer";
  EXPECT_EQ(kin->getNewestCmdInPrepBuffer(), parentFrame);
  EXPECT_EQ(parentFrame->getPrev(), nullptr);

  // Prepared, the parent takes one behind it.
  ASSERT_EQ(kin->prepare(), OBJ_OK) << kin->getDiagnosis()->getDescription();
  ASSERT_EQ(helper.insertNewKinCmd(parent, KinCmdType::MOVE_ABS, values, &inserted, &geometry,
                                   job::SectionNameList::g_cmdData.id, false),
            STS_OK)
      << kin->getDiagnosis()->getDescription();
  ASSERT_NE(inserted, nullptr);
  EXPECT_NE(geometry, nullptr);
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 2u);
  ICmdFrame* frame = kin->getNewestCmdInPrepBuffer();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getCommand()->toIKinCmd(), inserted) << "the new command follows its parent";
  EXPECT_EQ(frame->getId(), parentFrame->getId());
  EXPECT_GT(frame->getSubId(), parentFrame->getSubId());
  EXPECT_EQ(frame->getCmdState(), CmdState::INBUFFER);
  EXPECT_EQ(parentFrame->getPrev(), frame);

  // Taken out again: the list is as before; a second removal finds nothing
  // and a command that was not inserted stays.
  ICmd* insertedCmd = frame->getCommand();
  EXPECT_EQ(kin->removeInsertedCmd(insertedCmd), STS_OK);
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 1u);
  EXPECT_EQ(kin->getNewestCmdInPrepBuffer(), parentFrame);
  EXPECT_EQ(parentFrame->getPrev(), nullptr);
  EXPECT_EQ(kin->removeInsertedCmd(insertedCmd), ERR_NOK) << "a command not in the list";
  EXPECT_EQ(kin->removeInsertedCmd(parent), ERR_NOK) << "a command that was not inserted stays";
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 1u);

  runKinUntilDone(id, 2000);
  ASSERT_EQ(kin->getCmdState(id), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_NEAR(kin->getData()->getIpoPos()[0], 0.01, 1e-9);
}

}  // namespace
