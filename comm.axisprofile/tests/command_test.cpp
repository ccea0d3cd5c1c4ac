/*
 * Tests the handling of asynchronous commands that the command base class provides: raising a
 * command for one owning thread, counting its busy steps up to a time-out, releasing it, aborting
 * it and asking for its state. Raising hands out a state machine, and the caller passes the result
 * of its steps to resultHandlingCycle, which decides whether the command stays raised. Diagnoses
 * and traces are captured so that texts and codes can be compared. The home offset and the list of
 * init functions are covered at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "comm/axisprofile/axisprofile_command.h"
#include "comm/axisprofile/profile_records.h"
#include "fake_profile.h"
#include "trace_capture.h"

using namespace comm::axisprofile;

namespace {

// Overrides the device operations with stubs that answer APR_OK, so the tests reach the command
// handling of the base class without a device behind it.
class TestCommand : public AxisProfileCommand {
 public:
  using AxisProfileCommand::AxisProfileCommand;
  AxisProfileResult clearDeviceError() override { return APR_OK; }
  AxisProfileResult setAndCheckPositiveStop(AxisProfilePositiveStop) override { return APR_OK; }
  AxisProfileResult setAndCheckClampingTorque(double) override { return APR_OK; }
  AxisProfileResult getClampingTorque(double*) override { return APR_OK; }
  AxisProfileResult checkStandStill(bool*) override { return APR_OK; }
  AxisProfileResult setAndCheckStandStillWindow(double) override { return APR_OK; }
  AxisProfileResult getStandStillWindow(double*) override { return APR_OK; }
  AxisProfileResult activateCyclicStandStillCheck() override { return APR_OK; }
  AxisProfileResult deactivateCyclicStandStillCheck() override { return APR_OK; }
  AxisProfileResult setAbsolutePosition(double, AxisProfileEncoder, bool) override { return APR_OK; }
  AxisProfileResult resetAbsolutePosition() override { return APR_OK; }
  AxisProfileResult referencingAxis(double, AxisProfileEncoder) override { return APR_OK; }
  AxisProfileResult resetReferencingAxis() override { return APR_OK; }
  AxisProfileResult checkAxisHomed(bool&) override { return APR_OK; }
  AxisProfileResult setReferencingPosition(double, AxisProfileEncoder, RefMode) override { return APR_OK; }
  AxisProfileResult addAuxCyclicJobs() override { return APR_OK; }
  AxisProfileResult checkIfDeviceHalt(bool&) override { return APR_OK; }
  // Gives the tests a way to add to the list that initAxisprofileCommands runs through.
  void addInit(std::function<AxisProfileResult()> fn) { m_initFunctions.push_back(std::move(fn)); }
};

class CommandTest : public ::testing::Test {
 protected:
  // Fills info after sut has been built from it. This works because sut looks at the fixture's
  // record and not at a snapshot, as the test that sets the device address to 0 afterwards relies
  // on.
  void SetUp() override {
    info.profileName = "ax1";
    info.deviceAddress = 1001;
    info.trace.setConstantProfileData("ax1", APR_TYPE_COE);
  }
  axprof_test::DiagnosisScope diagnoses;
  ProfileBasicInfo info;
  axprof_test::FakeScaling scaling;
  // Must be declared before sut, like info and scaling: members are initialised in the order of
  // declaration, and sut takes them in its initialiser.
  IScaling* scalingPtr = &scaling;
  TestCommand sut{info, scalingPtr};
};

}  // namespace

TEST_F(CommandTest, RaiseOwnAndReRaiseFromTheSameThread) {
  axprof_test::TraceCapture capture;
  AsyncCommandStatemachine* sm = nullptr;
  ASSERT_EQ(sut.raiseAndGetStatemachine(CMD_REFERENCING_AXIS, &sm), APR_OK);
  ASSERT_NE(sm, nullptr);
  EXPECT_EQ(sm->commandState.load(), AsyncCommandStatemachine::STATE_RAISED);
  EXPECT_EQ(capture.count("command ReferencingAxis raised."), 1u);
  for (const auto& record : capture.records()) {
    if (record.text.find("command ReferencingAxis raised.") != std::string::npos) {
      EXPECT_EQ(record.file, "axisprofile_command");  // the source unit, as the traces name it
    }
  }
  AsyncCommandStatemachine* again = nullptr;
  // Raising again from the owning thread is no error. It returns the same state machine and writes
  // no second trace, so a caller may raise at the start of each step of a running command.
  ASSERT_EQ(sut.raiseAndGetStatemachine(CMD_REFERENCING_AXIS, &again), APR_OK);
  EXPECT_EQ(again, sm);
  EXPECT_EQ(capture.count("command ReferencingAxis raised."), 1u);
  EXPECT_EQ(sut.getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_WORKING);

  // Starts with a valid pointer so that the null check below proves something: a refused raise
  // clears the caller's pointer and does not just leave it alone.
  AsyncCommandStatemachine* other = sm;
  AxisProfileResult otherResult = 0;
  std::thread([&] { otherResult = sut.raiseAndGetStatemachine(CMD_REFERENCING_AXIS, &other); }).join();
  EXPECT_EQ(otherResult, APR_CMD_LOCKED);
  EXPECT_EQ(other, nullptr);
}

TEST_F(CommandTest, BusyStepsTimeOutOnThe4002ndAndDoneOrFailureReleases) {
  AsyncCommandStatemachine* sm = nullptr;
  ASSERT_EQ(sut.raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &sm), APR_OK);
  // The passes 0 to 4000 are 4001 busy steps that stay busy; the next one, number 4002, reports
  // the time-out. That call also overwrites r, which is passed by reference, and writes one
  // diagnosis.
  for (int i = 0; i < 4001; ++i) {
    AxisProfileResult r = APR_BUSY;
    ASSERT_EQ(sut.resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *sm, r), APR_BUSY) << i;
  }
  AxisProfileResult r = APR_BUSY;
  EXPECT_EQ(sut.resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *sm, r), APR_TIMEOUT);
  EXPECT_EQ(r, APR_TIMEOUT);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 1u);
  for (const auto& record : diagnoses.log->records()) {
    if (record.detailedCode == 0x0C580101) {
      EXPECT_EQ(record.file, "axisprofile_command");
    }
  }
  EXPECT_TRUE(sm->raised.load());  // a time-out leaves the command raised

  // A finished step with APR_OK is what releases the command after the time-out, and its state
  // goes back to idle.
  r = APR_OK;
  EXPECT_EQ(sut.resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *sm, r), APR_OK);
  EXPECT_FALSE(sm->raised.load());
  EXPECT_EQ(sut.getAxisProfileCommandState(CMD_CLEAR_DEVICE_ERROR), CMD_STATE_IDLE);

  AxisProfileResult fromOther = 1;
  // Raises from a new thread to show that the release cleared the former owner. The same thread
  // then reports a failure, which must release the command as success does.
  std::thread([&] {
    AsyncCommandStatemachine* mine = nullptr;
    fromOther = sut.raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &mine);
    AxisProfileResult failed = APR_FAILED;
    sut.resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *mine, failed);
  }).join();
  EXPECT_EQ(fromOther, APR_OK);  // any thread may raise a released command
  EXPECT_FALSE(sm->raised.load());  // and a failure releases it again
  // With the command no longer raised there is no step to judge, so a result is handed back as it
  // came.
  r = 7;
  EXPECT_EQ(sut.resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *sm, r), 7);
}

TEST_F(CommandTest, TwoThreadsRaisingOneCommandAtOnceExactlyOneOwnsIt) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    AxisProfileResult results[2] = {1, 1};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      threads[t] = std::thread([&, t] {
        ++ready;
        // Both threads spin until the main thread has seen them ready, so that the two raise calls
        // fall as close together as possible. The 200 rounds raise the chance of hitting a real
        // overlap.
        while (!go.load()) {
        }
        AsyncCommandStatemachine* sm = nullptr;
        results[t] = sut.raiseAndGetStatemachine(CMD_CHECK_STANDSTILL, &sm);
      });
    }
    while (ready.load() < 2) {
    }
    go.store(true);
    for (auto& t : threads) t.join();
    const int owners = (results[0] == APR_OK) + (results[1] == APR_OK);
    const int locked = (results[0] == APR_CMD_LOCKED) + (results[1] == APR_CMD_LOCKED);
    ASSERT_EQ(owners, 1) << round;
    ASSERT_EQ(locked, 1) << round;
    // Frees the command for the next round, as the thread that owned it has ended without
    // releasing it. The reset comes from the main thread, which shows that it does not depend on
    // the owner.
    sut.resetAxisProfileCommandState(CMD_CHECK_STANDSTILL);
  }
}

TEST_F(CommandTest, AbortStatesAndQueries) {
  // Aborting a command that is not raised succeeds and leaves it idle; the aborted state below is
  // reached from a raised command.
  EXPECT_EQ(sut.abortAxisProfileCommand(CMD_SET_ABSOLUT_POSITION), APR_OK);
  EXPECT_EQ(sut.getAxisProfileCommandState(CMD_SET_ABSOLUT_POSITION), CMD_STATE_IDLE);
  AsyncCommandStatemachine* sm = nullptr;
  sut.raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &sm);
  sut.raiseAndGetStatemachine(CMD_REFERENCING_AXIS, &sm);
  EXPECT_EQ(sut.abortAxisProfileCommand(CMD_REFERENCING_AXIS), APR_OK);
  EXPECT_EQ(sut.getAxisProfileCommandState(CMD_REFERENCING_AXIS), CMD_STATE_ABORTED);
  // The vector starts with an entry of its own to show that the query appends to it and does not
  // clear it. The aborted command is not among those working.
  std::vector<AxisProfileCommandType> working = {CMD_CHECK_DEVICE_HALTED};
  sut.getCommandsAtDeterminedState(CMD_STATE_WORKING, working);
  EXPECT_EQ(working, (std::vector<AxisProfileCommandType>{CMD_CHECK_DEVICE_HALTED, CMD_CLEAR_DEVICE_ERROR}));
  // A value with no command registered for it. The state query, abort, reset and raise answer with
  // a code of their own, and the state machine lookup gives null.
  const auto unknown = static_cast<AxisProfileCommandType>(16);
  EXPECT_EQ(sut.getAxisProfileCommandState(unknown), CMD_STATE_NOT_REGISTERED);
  EXPECT_EQ(sut.abortAxisProfileCommand(unknown), APR_CMD_NOT_FOUND);
  EXPECT_EQ(sut.resetAxisProfileCommandState(unknown), APR_CMD_NOT_FOUND);
  EXPECT_EQ(sut.raiseAndGetStatemachine(unknown, &sm), APR_CMD_NOT_FOUND);
  EXPECT_EQ(sut.getAsyncStatemachine(unknown), nullptr);
  sut.resetAllAxisprofileCommands();
  std::vector<AxisProfileCommandType> none;
  sut.getCommandsAtDeterminedState(CMD_STATE_WORKING, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(CommandTest, WithoutDeviceAddressEveryCommandIsRefused) {
  // Address 0 counts as no device, so raising is refused before a command is started.
  info.deviceAddress = 0;
  AsyncCommandStatemachine* sm = nullptr;
  EXPECT_EQ(sut.raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &sm), APR_NULL_POINTER);
}

TEST_F(CommandTest, HomeOffsetAndInitFunctions) {
  axprof_test::TraceCapture capture;
  sut.resetHomeOffset();
  // With no offset set before, the reset writes its trace but does not touch the scaling.
  EXPECT_EQ(scaling.homeOffsetSets, 0);
  EXPECT_TRUE(capture.contains("Reset the offset of ax1 to 0.000000"));
  // The stored offset is the difference of the two arguments: 10.0 - 2.5 = 7.5.
  sut.setHomeOffset(10.0, 2.5);
  EXPECT_DOUBLE_EQ(scaling.homeOffset, 7.5);
  sut.resetHomeOffset();
  EXPECT_EQ(scaling.homeOffset, 0.0);
  int calls = 0;
  sut.addInit([&] { ++calls; return APR_OK; });
  sut.addInit([&] { ++calls; return APR_BUSY; });
  sut.addInit([&] { ++calls; return APR_OK; });
  // The functions run in the order they were added, and the first result other than APR_OK ends
  // the run and is returned. Here the second answers busy, so the third is not called and the
  // count stays at 2.
  EXPECT_EQ(sut.initAxisprofileCommands(), APR_BUSY);
  EXPECT_EQ(calls, 2);
  sut.setMethod(REF_MODE_KEEP);
  EXPECT_EQ(sut.getRefMode(), REF_MODE_KEEP);
  EXPECT_EQ(sut.getCInterface()->handle, &sut);
}
