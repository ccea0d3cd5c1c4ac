// Operation-mode switch: one call per cycle until the drive reports the
// mode, refusals by mode and capability, an ongoing switch, the timeout,
// and the job object that runs it in the pre-execution list.

#include <gtest/gtest.h>

#include <string>

#include "axis_fixture.h"
#include "motion/core/opmode/job_obj_op_mode.h"
#include "motion/core/opmode/op_mode_switch_helper.h"
#include "motion/core/testing/capability_test_access.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

using namespace motion::core;
using motion::core::opmode::JobObjOpMode;
using motion::core::opmode::OpModeSwitchHelper;
using jobs_test::AxisDouble;
using jobs_test::TestCmd;

namespace {

class OpModeTest : public testing_support::FpCleanTest {
 protected:
  MotionResult step(MotionAxsOperationMode mode) {
    return OpModeSwitchHelper::opModeSwitchWithCheck(&axis, mode, context, 0x090F2000u, dia::CmdSourceInfoInternal{});
  }
  jobs_test::TraceCapture traces;
  AxisDouble axis;
  OpModeSwitchHelper::Context context;
};

TEST_F(OpModeTest, SwitchTakesCyclesUntilTheDriveReportsTheMode) {
  axis.requestsUntilSwitched = 3;
  axis.data.setExtrapolatedOpModeActualPos(12.5);
  axis.data.setExtrapolatedOpModeActualVel(0.25);
  axis.data.setExtrapolatedOpModeActualAcc(-1.0);
  axis.data.setActualTrq(3.0);
  axis.data.setIpoVel(2.0);  // moving: the actual velocity is taken over
  EXPECT_EQ(step(MOTION_AXS_OPMODE_VELOCITY), job::JOB_IN_WORK);
  EXPECT_TRUE(axis.data.getOpModeSwitchOngoing());
  EXPECT_TRUE(context.inProgress);
  EXPECT_EQ(axis.data.getIpoPos(), 12.5);
  EXPECT_EQ(axis.data.getIpoPosOrig(), 12.5);
  EXPECT_EQ(axis.data.getIpoVel(), 0.25);
  EXPECT_EQ(axis.data.getIpoAcc(), -1.0);
  EXPECT_EQ(axis.data.getIpoTrq(), 3.0);
  EXPECT_EQ(step(MOTION_AXS_OPMODE_VELOCITY), job::JOB_IN_WORK);
  EXPECT_EQ(step(MOTION_AXS_OPMODE_VELOCITY), job::JOB_IN_WORK);  // third request switches the drive
  EXPECT_EQ(step(MOTION_AXS_OPMODE_VELOCITY), 0u);
  EXPECT_EQ(axis.modeRequests, 3);
  EXPECT_EQ(axis.extrapolations, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(axis.data.getOpModeSwitchOngoing());
  EXPECT_FALSE(context.inProgress);
  EXPECT_EQ(traces.count("Start switching to OpMode VELOCITY"), 1u);
  EXPECT_EQ(traces.count("Switching to OpMode VELOCITY --> done."), 1u);
  EXPECT_EQ(traces.count("use actual values pos 12.5000, vel 0.2500, acc -1.0000, trq 3.0000 as new ipo position"), 3u);  // every step takes over
}

TEST_F(OpModeTest, ModeAlreadyActiveIsDoneAtOnce) {
  axis.data.setOpModeSwitchOngoing(false);
  EXPECT_EQ(step(MOTION_AXS_OPMODE_POSITIONING), 0u);
  EXPECT_EQ(axis.modeRequests, 0);
  EXPECT_EQ(traces.count("Start switching"), 0u);
  EXPECT_FALSE(axis.data.getOpModeSwitchOngoing());
}

TEST_F(OpModeTest, DriveThatNeverReportsTimesOut) {
  axis.requestsUntilSwitched = -1;
  for (int i = 0; i < 501; ++i) ASSERT_EQ(step(MOTION_AXS_OPMODE_TORQUE), job::JOB_IN_WORK) << i;
  EXPECT_EQ(step(MOTION_AXS_OPMODE_TORQUE), job::JOB_E_OPMODE_TIMEOUT);
  EXPECT_EQ(traces.count("Switching to OpMode TORQUE not possible. Got timeout."), 1u);
  EXPECT_EQ(axis.diag.getDetailedDiagCode(), 0x0C550180u);
  EXPECT_EQ(axis.diag.getMainDiagCode(), 0x090F2000u);
  EXPECT_EQ(axis.diag.getDescription(), "Requested opMode: TORQUE");
  EXPECT_FALSE(axis.data.getOpModeSwitchOngoing());
  EXPECT_FALSE(context.inProgress);
  EXPECT_TRUE(axis.diag.sent.empty()) << "set, not sent";
}

TEST_F(OpModeTest, RefusalsAndFailures) {
  struct Case {
    const char* what;
    std::uint32_t mode;
    std::function<void(AxisDouble&)> arrange;
    MotionResult result;
    std::uint32_t detail;     // 0: no diagnosis
    const char* description;  // of the diagnosis
    const char* trace;        // part of a trace, or null
  } cases[] = {
      {"undefined mode", 0, {}, job::JOB_E_STEP_FAILED, 0, "", "Switching to OpMode UNDEFINED not supported"},
      {"invalid mode", 4, {}, job::JOB_E_STEP_FAILED, 0, "", "Switching to OpMode INVALID not supported"},
      {"capability of the mode missing", MOTION_AXS_OPMODE_VELOCITY,
       [](AxisDouble& a) { a.missing.push_back({0, {0x0C550360u, "no velocity mode"}}); }, job::JOB_E_CAPABILITY,
       0x0C550360u, "Requested opMode: VELOCITY; AddInfo: no velocity mode", nullptr},
      {"moving, switching while moving not available", MOTION_AXS_OPMODE_TORQUE,
       [](AxisDouble& a) {
         a.data.setIpoVel(1.0);
         a.missing.push_back({15, {0x0C550361u, "not cyclic"}});
       },
       job::JOB_E_CAPABILITY, 0x0C550361u, "Requested opMode: TORQUE; AddInfo: not cyclic",
       "Switching to OpMode TORQUE not possible.Axis was moving and OpMode is not cyclic available."},
      {"at standstill the cyclic capability is not needed", MOTION_AXS_OPMODE_TORQUE,
       [](AxisDouble& a) { a.missing.push_back({15, {0x0C550361u, "not cyclic"}}); }, job::JOB_IN_WORK, 0, "",
       "Start switching to OpMode TORQUE"},
      {"another switch ongoing", MOTION_AXS_OPMODE_VELOCITY,
       [](AxisDouble& a) {
         a.data.setOpModeSwitchOngoing(true);
         a.lastCmdMode = MOTION_AXS_OPMODE_TORQUE;
       },
       job::JOB_E_OPMODE_SWITCH_ONGOING, 0x0C550186u, "Requested opMode: VELOCITY, Active switch to: TORQUE",
       "Switching to OpMode VELOCITY not possible. Switch ongoing LastCmdOpMode TORQUE."},
      {"drive refuses", MOTION_AXS_OPMODE_VELOCITY, [](AxisDouble& a) { a.refuseMode = true; }, job::JOB_E_STEP_FAILED,
       0x0C550182u, "Requested opMode: VELOCITY; Result f0000004",
       "Switching to OpMode VELOCITY failed with result: 0x0f0140010"},
      {"extrapolation fails", MOTION_AXS_OPMODE_VELOCITY,
       [](AxisDouble& a) {
         a.requestsUntilSwitched = -1;
         a.extrapolationResult = 0xF0140020u;
       },
       job::JOB_E_STEP_FAILED, 0x0C550182u, "Requested opMode: VELOCITY; Result f0000004",
       "Switching to OpMode VELOCITY extrapolation failed with result: 0x0f0140020"},
  };
  for (const Case& c : cases) {
    jobs_test::TraceCapture local;
    AxisDouble ax;
    if (c.arrange) c.arrange(ax);
    OpModeSwitchHelper::Context ctx;
    const MotionResult r = OpModeSwitchHelper::opModeSwitchWithCheck(
        &ax, static_cast<MotionAxsOperationMode>(c.mode), ctx, 0x090F2000u, dia::CmdSourceInfoInternal{});
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(ax.diag.getDetailedDiagCode(), c.detail) << c.what;
    if (c.detail != 0) {
      EXPECT_EQ(ax.diag.getDescription(), c.description) << c.what;
      EXPECT_EQ(ax.diag.getMainDiagCode(), 0x090F2000u) << c.what;
    }
    if (c.trace != nullptr) {
      EXPECT_EQ(local.count(c.trace), 1u) << c.what;
    }
  }
}

TEST_F(OpModeTest, RefusedConcurrentRequestEndsTheOngoingFlag) {
  axis.requestsUntilSwitched = -1;
  EXPECT_EQ(step(MOTION_AXS_OPMODE_TORQUE), job::JOB_IN_WORK);
  OpModeSwitchHelper::Context other;
  other.inProgress = true;
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitch(&axis, MOTION_AXS_OPMODE_VELOCITY, other), job::JOB_E_OPMODE_SWITCH_ONGOING);
  EXPECT_FALSE(axis.data.getOpModeSwitchOngoing());
  EXPECT_FALSE(other.inProgress);
  EXPECT_EQ(axis.getAxisProfileAdapter()->getLastCmdMotionOperationMode(), MOTION_AXS_OPMODE_TORQUE);  // the refused mode is never requested
  // The running switch goes on with its own context.
  EXPECT_EQ(step(MOTION_AXS_OPMODE_TORQUE), job::JOB_IN_WORK);
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitch(&axis, MOTION_AXS_OPMODE_TORQUE, other), job::JOB_IN_WORK);
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitch(nullptr, MOTION_AXS_OPMODE_TORQUE, other), job::JOB_E_NULL);
}

// The switch reaches the drive through the axis' adapter and the
// capabilities through its capability table; an axis without either cannot
// be switched, and nothing is written to it.
TEST_F(OpModeTest, AnAxisWithoutAdapterOrCapabilityTableIsRefused) {
  axis.withAdapter = false;
  OpModeSwitchHelper::Context context;
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitch(&axis, MOTION_AXS_OPMODE_VELOCITY, context), job::JOB_E_NULL);
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitchWithCheck(&axis, MOTION_AXS_OPMODE_VELOCITY, context, 0x090F2000u,
                                                      dia::CmdSourceInfoInternal{}),
            job::JOB_E_NULL);
  axis.withAdapter = true;
  axis.withCapabilities = false;
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitchWithCheck(&axis, MOTION_AXS_OPMODE_VELOCITY, context, 0x090F2000u,
                                                      dia::CmdSourceInfoInternal{}),
            job::JOB_E_NULL);
  EXPECT_EQ(axis.modeRequests, 0);
  EXPECT_FALSE(axis.data.getOpModeSwitchOngoing());
  EXPECT_EQ(axis.diag.getMainDiagCode(), 0u);
  // The unchecked step needs no capability table.
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitch(&axis, MOTION_AXS_OPMODE_VELOCITY, context), job::JOB_IN_WORK);
  EXPECT_EQ(axis.modeRequests, 1);
}

// An axis whose capabilities the kernel's own rules evaluated: the
// diagnosis carries the reason the drive gave, which the kernel writes as the
// record's description, not its further text.
class RuledAxis : public AxisDouble {
 public:
  const AxsCapabilityMgr* getCapabilityMgr() const override { return &capabilities; }
  AxsCapabilityMgr capabilities;
};

class DriveAnswers final : public IAxsCapabilitySource {
 public:
  std::string getName() const override { return "Ruled"; }
  std::string getCategory() const override { return "DRIVEAXS"; }
  IObjAxs* getAxs() override { return nullptr; }
  bool extrapolationEnabled() const override { return true; }
  bool velocityModeSelected() const override { return false; }
  bool hasProfileAdapter() const override { return true; }
  bool profileConnected() const override { return true; }
  std::int32_t deviceErrorCode() const override { return 0; }
  std::string modelNodeAddress() const override { return "motion/axs/Ruled/cfg/properties/modulo"; }
  bool opModeSupported(std::uint32_t mode, std::uint32_t& result, std::string& addInfo) override {
    if (mode != 1) return true;  // the profile's position mode
    result = 0;
    addInfo = "drive has no position mode";
    return false;
  }
  bool functionSupported(std::uint32_t, std::uint32_t& result, std::string& addInfo) override {
    result = 0;
    addInfo = "drive switches only at rest";
    return false;
  }
  bool getDevicePosFormat(std::int32_t& format, std::uint32_t&) override {
    format = 2;
    return true;
  }
  std::int32_t getScalingType(bool) override { return 2; }
  bool actualDataSupported(std::uint32_t, std::uint32_t&, std::string&) override { return true; }
  void sendDiagnosis(std::uint32_t, std::uint32_t, const std::string&, const std::string&) override {}
};

TEST_F(OpModeTest, TheKernelsReasonTextIsTheDiagnosisText) {
  RuledAxis ruled;
  DriveAnswers drive;
  (void)CapabilityTestAccess::init(ruled.capabilities, drive, false);
  ASSERT_FALSE(ruled.capabilities.readTableElement(AXS_CAP_OPMODE_POSITION).present());
  OpModeSwitchHelper::Context ctx;
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitchWithCheck(&ruled, MOTION_AXS_OPMODE_POSITIONING, ctx, 0x090F2000u,
                                                      dia::CmdSourceInfoInternal{}),
            job::JOB_E_CAPABILITY);
  EXPECT_EQ(ruled.diag.getDetailedDiagCode(), 0x0C550183u);
  EXPECT_EQ(ruled.diag.getDescription(), "Requested opMode: POSITIONING; AddInfo: drive has no position mode");
  // Moving, to a mode the drive has but cannot switch to on the fly.
  ruled.data.setIpoVel(1.0);
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitchWithCheck(&ruled, MOTION_AXS_OPMODE_VELOCITY, ctx, 0x090F2000u,
                                                      dia::CmdSourceInfoInternal{}),
            job::JOB_E_CAPABILITY);
  EXPECT_EQ(ruled.diag.getDetailedDiagCode(), 0x0C550177u);
  EXPECT_EQ(ruled.diag.getDescription(), "Requested opMode: VELOCITY; AddInfo: drive switches only at rest");
  EXPECT_EQ(ruled.modeRequests, 0);
}

// The mode's capability is asked before the drive: a missing one is reported
// even for an axis without adapter.
TEST_F(OpModeTest, AMissingModeIsReportedBeforeTheDriveIsAsked) {
  axis.withAdapter = false;
  axis.missing.push_back({1, {0x0C550183u, "no position mode"}});
  EXPECT_EQ(step(MOTION_AXS_OPMODE_POSITIONING), job::JOB_E_CAPABILITY);
  EXPECT_EQ(axis.diag.getDetailedDiagCode(), 0x0C550183u);
  EXPECT_EQ(axis.diag.getDescription(), "Requested opMode: POSITIONING; AddInfo: no position mode");
}

// A switch whose command went away mid-way leaves the flag set; one refusal
// ends it, so the axis can be switched to another mode again.
TEST_F(OpModeTest, SwitchLeftBehindBlocksOnlyOneRequest) {
  axis.requestsUntilSwitched = -1;
  EXPECT_EQ(step(MOTION_AXS_OPMODE_TORQUE), job::JOB_IN_WORK);
  axis.requestsUntilSwitched = 1;
  OpModeSwitchHelper::Context next;
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitchWithCheck(&axis, MOTION_AXS_OPMODE_VELOCITY, next, 0x090F2000u,
                                                      dia::CmdSourceInfoInternal{}),
            job::JOB_E_OPMODE_SWITCH_ONGOING);
  EXPECT_EQ(axis.diag.getDetailedDiagCode(), 0x0C550186u);
  OpModeSwitchHelper::Context retry;
  EXPECT_EQ(OpModeSwitchHelper::opModeSwitchWithCheck(&axis, MOTION_AXS_OPMODE_VELOCITY, retry, 0x090F2000u,
                                                      dia::CmdSourceInfoInternal{}),
            job::JOB_IN_WORK);
  EXPECT_EQ(axis.getAxisProfileAdapter()->getLastCmdMotionOperationMode(), MOTION_AXS_OPMODE_VELOCITY);
}

TEST_F(OpModeTest, JobObjectRunsTheSwitchInPreExecution) {
  struct Case {
    bool publishMainDiag;
    std::uint32_t expectedMain;
  } cases[] = {{true, 0x090F2011u}, {false, 0u}};
  for (const Case& c : cases) {
    AxisDouble ax;
    TestCmd command{ax};
    JobObjOpMode sut;
    command.publishMainDiag = c.publishMainDiag;
    command.mainDiag.set(0x090F2011u);
    command.targetMode.set(MOTION_AXS_OPMODE_VELOCITY);
    ax.requestsUntilSwitched = 2;
    ASSERT_EQ(command.init({&sut}), 0u);
    EXPECT_EQ(command.preExecute(), job::JOB_IN_WORK);
    EXPECT_EQ(command.preExecute(), job::JOB_IN_WORK);
    EXPECT_EQ(command.preExecute(), job::JOB_OK);
    EXPECT_EQ(ax.driveMode, MOTION_AXS_OPMODE_VELOCITY);
    // A refused switch carries the command's main code, or 0 without one.
    AxisDouble refusing;
    TestCmd second{refusing};
    JobObjOpMode job2;
    second.publishMainDiag = c.publishMainDiag;
    second.mainDiag.set(0x090F2011u);
    second.targetMode.set(MOTION_AXS_OPMODE_TORQUE);
    refusing.missing.push_back({2, {0x0C550362u, "no torque"}});
    ASSERT_EQ(second.init({&job2}), 0u);
    EXPECT_EQ(second.preExecute(), job::JOB_E_CAPABILITY);
    EXPECT_EQ(refusing.diag.getMainDiagCode(), c.expectedMain);
    EXPECT_EQ(second.preExecList.getErrJobName(), "JobObjOpMode::switchOperationMode()");
  }
  JobObjOpMode sut;
  struct ListCase {
    std::uint32_t type;
    MotionResult expected;
  } lists[] = {{job::JOBLIST_PRE_EXECUTION, 0}, {job::JOBLIST_EXECUTION, job::JOB_E_NO_JOBS_FOR_LIST},
               {job::JOBLIST_PREPARATION, job::JOB_E_NO_JOBS_FOR_LIST}, {job::JOBLIST_GEOMETRY, job::JOB_E_LIST_TYPE}};
  for (const ListCase& l : lists) {
    job::JobList list;
    EXPECT_EQ(sut.addJobsToJoblist(&list, static_cast<job::JobListTypes>(l.type)), l.expected);
  }
  EXPECT_EQ(sut.addJobsToJoblist(nullptr, job::JOBLIST_PRE_EXECUTION), job::JOB_E_NULL);
  EXPECT_EQ(sut.registerInputs(nullptr), job::JOB_E_NULL);
  job::JobDataHandler empty;
  EXPECT_EQ(sut.registerInputs(&empty), job::JOB_E_DATUM_NOT_PUBLISHED);
  EXPECT_EQ(sut.getJobString(), "operationModeSwitch");
  EXPECT_TRUE(sut.copyToInsertCmd());
}

}  // namespace
