// The kernel's kinematics under the command library's reset and insertion:
// a kernel kinematics with three kernel axes on the simulated drive, the
// library's own commands and the job library's jobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kin_kernel_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin/kin_cmd_reset.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/section_manager.h"

namespace motion::core {
// Whether the master still has slaves to take up, read without taking the
// flag away from the cycle.
struct MasterTestAccess {
  static bool newSlavesPending(const ObjMaster& master) { return master.m_newSlaves.load(std::memory_order_acquire); }
};
}  // namespace motion::core

namespace {

using namespace kernel_e2e;
using namespace motion::core::cmd::kin;

class KinViewsE2E : public KinKernelFixture {
 protected:
  static KinCmdMoveDatum line(double x, double y, double z) {
    KinCmdMoveDataT r;
    for (double& v : r.targetPos) v = 0.0;
    r.targetPos[0] = x;
    r.targetPos[1] = y;
    r.targetPos[2] = z;
    r.cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(static_cast<std::int32_t>(CmdTargetCOS::ACS));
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
      if (!kin->getMaster()->isSlaveAssigned(i)) return false;
    }
    return true;
  }
};

TEST_F(KinViewsE2E, TheKernelKinematicsAnswersItsMasterPart) {
  IObj* obj = kin;
  EXPECT_NE(obj->getMaster(), nullptr);
}

// An axis that leaves its kinematics stands in its set-points and takes its
// interpolated position again as the position for derivatives.
TEST_F(KinViewsE2E, AnAxisLeavingItsKinematicsStandsAndClearsThePositionForDerivatives) {
  ObjAxs* a = axes().front();
  ASSERT_TRUE(a->getSlave()->hasMaster());
  data::IAxsData* d = a->getData();
  d->setIpoVel(0.5);
  d->setIpoAcc(2.0);
  d->setIpoJrk(8.0);
  d->setIpoPosAtDerivatives(d->getIpoPos() + 0.5);
  ASSERT_TRUE(d->getFlagIpoDerivIsNumerical());
  ASSERT_EQ(a->removeFromKinMaster(), OK);
  EXPECT_FALSE(a->getSlave()->hasMaster());
  EXPECT_FALSE(d->getFlagIpoDerivIsNumerical());
  EXPECT_EQ(d->getIpoPosAtDerivatives(), d->getIpoPos());
  EXPECT_EQ(d->getIpoVel(), 0.0);
  EXPECT_EQ(d->getIpoAcc(), 0.0);
  EXPECT_EQ(d->getIpoJrk(), 0.0);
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
  EXPECT_EQ(static_cast<int>(kin->getStm()->getState()), 4) << "the group is in its error stop";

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

  EXPECT_FALSE(motion::core::MasterTestAccess::newSlavesPending(*static_cast<ObjMaster*>(kin->getMaster()))) << "the axes are taken up before the reset reports done";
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

// A job of a line's preparation that inserts a line behind it, as the
// transition jobs do, and hands a failure of the insertion back to the
// preparation. Its copy in the inserted command fails that command's
// insert-initialisation list: a failure after the link-in.
class InsertingJob : public job::JobObjectBase {
 public:
  explicit InsertingJob(bool copy = false) : m_copy(copy) {}
  InsertingJob* createNew() const override { return new InsertingJob(true); }
  const char* getID() const override { return "test::InsertingJob"; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (!m_copy && type == job::JOBLIST_PREPARATION) {
      return list->addJob([this]() { return insert(); }, "InsertingJob::insert",
                          job::SectionNameList::g_prepPolyTrans.id);
    }
    if (m_copy && type == job::JOBLIST_INIT_TRAFO) {
      return list->addJob([]() -> job::JobResult { return 0xF0000004u; }, "InsertingJob::initInserted",
                          job::SectionNameList::g_prepPolyTrans.id);
    }
    return job::JOB_E_NO_JOBS_FOR_LIST;
  }
  job::JobResult insert() {
    InsertCmdHelper helper;
    const GeometryRWDatum* geometry = nullptr;
    result = helper.insertNewKinCmd(owner, KinCmdType::MOVE_ABS, *values, nullptr, &geometry,
                                    INSERT_START_FROM_PARENT, true);
    return isCmdFailure(result) ? 0xF0000004u : job::JOB_OK;
  }
  const bool m_copy;
  ICmd* owner = nullptr;
  const IContainer* values = nullptr;
  CmdResult result = STS_OK;
};

// An insertion that fails after the link-in leaves the new command in the
// buffer behind its parent. The failure fails the parent's preparation, so
// neither of them is prepared or runs and nothing moves; the error reaction
// drops both as aborted, and after the reset the next line runs to its end.
TEST_F(KinViewsE2E, ACommandLeftInTheBufferByALateInsertionFailureNeverRuns) {
  powerAndEnable();
  joinThroughTheLibrarysCommand();
  if (HasFatalFailure()) return;
  const KinCmdMoveDatum first = line(0.01, 0.0, 0.0);
  const KinCmdMoveDatum behind = line(0.02, 0.0, 0.0);
  IKinCmd* kinCmd = kinFactory->createCommand(KinCmdType::MOVE_ABS, true);
  ASSERT_NE(kinCmd, nullptr);
  ICmd* parent = kinCmd->toICmd();
  auto* job = new InsertingJob();  // owned by the command
  job->owner = parent;
  job->values = &behind;
  ASSERT_EQ(parent->addJob(job), STS_OK);
  ASSERT_EQ(parent->setCmdValues(&first, src, kin, true), STS_OK);
  std::uint64_t id = 0;
  ASSERT_EQ(kin->addCommand(src, parent, id), OK) << kin->getDiagnosis()->getDescription();
  ICmdFrame* parentFrame = parent->getFrame();
  ASSERT_NE(parentFrame, nullptr);

  (void)kin->prepare();
  EXPECT_EQ(job->result, ERR_NOK) << "the insert-initialisation failed";
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::LIGHT) << kin->getDiagnosis()->getDescription();
  ASSERT_EQ(kin->getNumberOfPrepBufferCmds(), 2u) << "the new command stays in the buffer";
  ICmdFrame* insertedFrame = parentFrame->getPrev();
  ASSERT_NE(insertedFrame, nullptr);
  EXPECT_EQ(kin->getNewestCmdInPrepBuffer(), insertedFrame);
  EXPECT_EQ(insertedFrame->getId(), parentFrame->getId());
  EXPECT_EQ(insertedFrame->getSubId(), 0x60000000u);
  EXPECT_EQ(insertedFrame->getOtherParentCmdId(), 0u) << "no newer neighbour to relate to";
  ICmd* inserted = insertedFrame->getCommand();
  ASSERT_NE(inserted, nullptr);
  EXPECT_NE(inserted->getJobObject("test::InsertingJob"), nullptr) << "the job was copied into it";

  // The error reaction drops the queue: both end aborted, never prepared.
  const auto waitingOrDropped = [](CmdState s) { return s == CmdState::INBUFFER || s == CmdState::ABORTED; };
  for (int i = 0; i < 300; ++i) {
    kinCycle();
    ASSERT_TRUE(waitingOrDropped(insertedFrame->getCmdState())) << "cycle " << i;
    ASSERT_TRUE(waitingOrDropped(parentFrame->getCmdState())) << "cycle " << i;
    ASSERT_EQ(kin->getData()->getIpoPos()[0], 0.0) << "cycle " << i;
  }
  ASSERT_TRUE(kin->errorReactionFinished());
  EXPECT_EQ(insertedFrame->getCmdState(), CmdState::ABORTED);
  EXPECT_EQ(parentFrame->getCmdState(), CmdState::ABORTED);
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 0u);

  const std::uint64_t reset = addKin(KinCmdType::RESET, nullptr);
  ASSERT_NE(reset, 0u);
  runKinUntilDone(reset, 300);
  ASSERT_EQ(kin->getCmdState(reset), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(kin->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 0u);
  EXPECT_EQ(kin->getCmdState(id), CmdState::ABORTED);

  kinCycle();
  const KinCmdMoveDatum next = line(0.01, 0.0, 0.0);
  const std::uint64_t move = addKin(KinCmdType::MOVE_ABS, &next);
  runKinUntilDone(move, 2000);
  ASSERT_EQ(kin->getCmdState(move), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_NEAR(kin->getData()->getIpoPos()[0], 0.01, 1e-9);
}

// An insertion links a command in behind the line whose job asks for it
// (same id, a sub id above the parent's); it runs right after the line. One
// that fails before the link-in leaves nothing.
TEST_F(KinViewsE2E, AnInsertedCommandIsLinkedInBehindItsParentAndRunsAfterIt) {
  powerAndEnable();
  const KinCmdMoveDatum first = line(0.01, 0.0, 0.0);
  const std::uint64_t id = addKin(KinCmdType::MOVE_ABS, &first);
  ASSERT_EQ(kin->getNumberOfPrepBufferCmds(), 1u);
  ICmdFrame* parentFrame = kin->getNewestCmdInPrepBuffer();
  ASSERT_NE(parentFrame, nullptr);
  ICmd* parent = parentFrame->getCommand();
  ASSERT_NE(parent, nullptr);
  InsertCmdHelper helper;
  const KinCmdMoveDatum values = line(0.02, 0.0, 0.0);

  // A start section the section manager does not know fails the insertion
  // before the link-in: the new command is deleted, the buffer unchanged.
  const IKinCmd* inserted = nullptr;
  const GeometryRWDatum* geometry = nullptr;
  // The kernel puts a sequence in force at its start; this one keeps every
  // section's number equal to its id.
  job::SectionManager* sections = job::SectionManager::getMgr();
  std::vector<std::string> byId;
  for (unsigned int i = 0; const job::IJobSection* section = sections->findBySeq(i); ++i) byId.emplace_back(section->name);
  ASSERT_EQ(sections->readSectionSequence(byId), 0u);
  unsigned int seq = 0;
  ASSERT_EQ(sections->getSeqNr(job::SectionNameList::g_cmdData.id, seq), 0u);
  ASSERT_EQ(seq, job::SectionNameList::g_cmdData.id);
  ASSERT_TRUE(isMotionFailure(sections->getSeqNr(0xDEAD, seq)));
  EXPECT_EQ(helper.insertNewKinCmd(parent, KinCmdType::MOVE_ABS, values, &inserted, &geometry, 0xDEAD, false),
            ERR_NOK);
  EXPECT_EQ(inserted, nullptr);
  EXPECT_EQ(kin->getNumberOfPrepBufferCmds(), 1u);
  EXPECT_EQ(parentFrame->getPrev(), nullptr);
  EXPECT_EQ(parentFrame->getSubId(), 0u);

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

  int cycles = 0;
  for (; cycles < 4000 && frame->getCmdState() != CmdState::DONE; ++cycles) kinCycle();
  ASSERT_EQ(frame->getCmdState(), CmdState::DONE) << kin->getDiagnosis()->getDescription();
  EXPECT_EQ(parentFrame->getCmdState(), CmdState::DONE);
  EXPECT_EQ(kin->getCmdState(id), CmdState::DONE);
  EXPECT_NEAR(kin->getData()->getIpoPos()[0], 0.02, 1e-9);
}

}  // namespace
