// Pre-wait job: waits while the command ahead is pending, wakes the
// preparation once when the wait ends, and never calls an empty trigger.

#include <gtest/gtest.h>

#include "axis_fixture.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/job/job_obj_pre_wait.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "trace_capture.h"

using namespace motion::core;
using motion::core::job::JobObjPreWait;
using jobs_test::AxisDouble;
using jobs_test::FrameDouble;
using jobs_test::TestCmd;

namespace {

// The trigger lives in a singleton that outlasts each test, and the lambda holds this fixture's
// address. TearDown therefore swaps it for an empty function; without that, a later trigger would
// write to the counter of a destroyed fixture.
class PreWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    motion::jobs::ExtDepMgr::getInstance().setPreparationTrigger([this] { ++triggers; });
    // Puts sut into the command's job list, so that command.prepare() runs it. A failure here
    // stops the test before its body.
    ASSERT_EQ(command.init({&sut}), 0u);
  }
  void TearDown() override { motion::jobs::ExtDepMgr::getInstance().setPreparationTrigger(std::function<void()>()); }
  jobs_test::TraceCapture traces;
  AxisDouble axis;
  TestCmd command{axis};
  JobObjPreWait sut;
  int triggers = 0;
};

TEST_F(PreWaitTest, WaitsForTheCommandAhead) {
  FrameDouble ahead;
  command.frame.next = &ahead;
  // The steps run in order on the same two frames, so triggers is a running total: it stays 0
  // through the three pending states and becomes 1 once the frame ahead is DONE.
  struct Step {
    cmd::CmdState ahead;
    job::JobResult result;
    bool flag;
    int triggers;
  } steps[] = {
      {cmd::CmdState::INBUFFER, job::JOB_PRE_WAIT_ACTIVE, true, 0},
      {cmd::CmdState::PREPARED, job::JOB_PRE_WAIT_ACTIVE, true, 0},
      {cmd::CmdState::ACTIVE, job::JOB_PRE_WAIT_ACTIVE, true, 0},
      {cmd::CmdState::DONE, job::JOB_OK, false, 1},
  };
  for (const Step& s : steps) {
    ahead.state = s.ahead;
    EXPECT_EQ(command.prepare(), s.result) << static_cast<int>(s.ahead);
    EXPECT_EQ(command.frame.preWait, s.flag);
    EXPECT_EQ(triggers, s.triggers);
  }
  EXPECT_TRUE(command.prepList.finishedAllJobs());
  EXPECT_EQ(traces.count("Command PreWait trigger the preparation"), 1u);
}

// The kernel's own frame carries the mark the look-ahead, the buffer's
// clean-up and the contour's end read.
TEST_F(PreWaitTest, MarksTheKernelFrame) {
  constexpr auto kPreWait = cmd::CmdFrameFlags::PRE_WAIT_ACTIVE;
  cmd::CmdFrame ahead;
  cmd::CmdFrame own(&command);
  // Constructing own with &command has made it the command's frame, so the job now marks own and
  // not the double in command.frame.
  ASSERT_EQ(command.getFrame(), &own);
  own.setNext(&ahead);
  const struct {
    cmd::CmdState ahead;
    job::JobResult result;
    bool flag;
  } steps[] = {
      {cmd::CmdState::INBUFFER, job::JOB_PRE_WAIT_ACTIVE, true},
      {cmd::CmdState::ACTIVE, job::JOB_PRE_WAIT_ACTIVE, true},
      {cmd::CmdState::DONE, job::JOB_OK, false},
  };
  for (const auto& s : steps) {
    ahead.setCmdState(s.ahead);
    EXPECT_EQ(sut.clearAndCheckWaitActive(), s.result) << static_cast<int>(s.ahead);
    EXPECT_EQ(own.getCmdFrameFlag(kPreWait), s.flag) << static_cast<int>(s.ahead);
    EXPECT_FALSE(own.getCmdFrameFlag(cmd::CmdFrameFlags::CONTOUR_END));
    EXPECT_FALSE(ahead.getCmdFrameFlag(kPreWait));
  }
  // own ends with this scope while command belongs to the fixture, so the pointer is cleared
  // first.
  command.placed = nullptr;
}

TEST_F(PreWaitTest, EndedStatesOfTheCommandAhead) {
  const cmd::CmdState ended[] = {cmd::CmdState::DONE, cmd::CmdState::ABORTED, cmd::CmdState::OUTDATED};
  for (cmd::CmdState state : ended) {
    FrameDouble ahead;
    ahead.state = state;
    command.frame.next = &ahead;
    // Each round starts as a wait already under way, with the counter back at 0, so the single
    // trigger counted belongs to this state alone.
    command.frame.preWait = true;
    triggers = 0;
    EXPECT_EQ(sut.clearAndCheckWaitActive(), job::JOB_OK) << static_cast<int>(state);
    EXPECT_FALSE(command.frame.preWait);
    EXPECT_EQ(triggers, 1);
  }
}

TEST_F(PreWaitTest, WithoutFrameAheadTheActiveCommandCounts) {
  // command.frame.next is not set here, so the job falls back to the axis's active frame. In the
  // last case the ACTIVE state has no effect, because its frame is not attached to the axis.
  struct Case {
    bool active;
    cmd::CmdState state;
    job::JobResult result;
  } cases[] = {
      {true, cmd::CmdState::ACTIVE, job::JOB_PRE_WAIT_ACTIVE},
      {true, cmd::CmdState::DONE, job::JOB_OK},
      {false, cmd::CmdState::ACTIVE, job::JOB_OK},  // no active command counts as ended
  };
  for (const Case& c : cases) {
    FrameDouble active;
    active.state = c.state;
    // The frame is local to the round; the last case sets null, so no pointer to it remains after
    // the loop.
    axis.activeFrame = c.active ? &active : nullptr;
    EXPECT_EQ(sut.clearAndCheckWaitActive(), c.result) << static_cast<int>(c.state) << c.active;
  }
}

TEST_F(PreWaitTest, EmptyTriggerIsNotCalled) {
  // Replaces the counting lambda from SetUp. Calling an empty std::function throws
  // std::bad_function_call, so the job has to test it first.
  motion::jobs::ExtDepMgr::getInstance().setPreparationTrigger(std::function<void()>());
  EXPECT_EQ(command.prepare(), job::JOB_OK);
  EXPECT_EQ(traces.count("Command PreWait trigger the preparation"), 0u);
  EXPECT_EQ(triggers, 0);
}

TEST_F(PreWaitTest, ListsAndInputs) {
  JobObjPreWait other;
  // Plain integers are cast so that values outside the list types are covered too: 10 and 11 must
  // give JOB_E_LIST_TYPE, while the types below 10 other than preparation give
  // JOB_E_NO_JOBS_FOR_LIST.
  for (std::uint32_t type = 0; type < 12; ++type) {
    job::JobList list;
    const MotionResult expected = type == job::JOBLIST_PREPARATION ? 0u
                                  : type < 10                      ? job::JOB_E_NO_JOBS_FOR_LIST
                                                                   : job::JOB_E_LIST_TYPE;
    EXPECT_EQ(other.addJobsToJoblist(&list, static_cast<job::JobListTypes>(type)), expected) << type;
  }
  EXPECT_EQ(other.addJobsToJoblist(nullptr, job::JOBLIST_PREPARATION), job::JOB_E_NULL);
  EXPECT_EQ(other.registerInputs(nullptr), job::JOB_E_NULL);
  job::JobDataHandler empty;
  EXPECT_EQ(other.registerInputs(&empty), job::JOB_E_DATUM_NOT_PUBLISHED);
  EXPECT_FALSE(other.copyToInsertCmd());
  // Without inputs the job has no frame: nothing ahead, nothing active.
  EXPECT_EQ(other.clearAndCheckWaitActive(), job::JOB_OK);
}

}  // namespace
