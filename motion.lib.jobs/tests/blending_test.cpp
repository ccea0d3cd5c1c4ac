/*
 * Drives the interpolation and blending jobs of hand-built line commands and checks how two
 * successive commands overlap. Both commands refer to one kinematics double, and the newer one
 * finds its predecessor through the linked frames. Inputs are published first, then outputs and
 * inputs are registered, then the preparation jobs run, the older command ahead of the newer.
 * Execution steps one command at a time until it reports a switch; from then on the newer command
 * also executes the older one within its own cycle. Diagnoses land on the shared kinematics
 * double, so failures are checked there.
 */
#include "motion/core/job/geometry/job_obj_blending.h"

#include <gtest/gtest.h>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/job/misc/job_obj_kin_start.h"
#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"
#include "test_access.h"

namespace {

using namespace motion::core;
using job::JobObjBlending;
using job::SectionNameList;
using jobs_test::AxisCfgs;
using jobs_test::AxisPath;

class BlendingTest : public testing_support::FpCleanTest {};

// A line command with path dynamics and blending; one execution step runs
// its interpolation, its geometry and its blending as its job list would.
class BlendCmd : public jobs_test::PathCmd {
 public:
  // Publishes everything the two job objects read, with the command's own address and those of its
  // members among it. A BlendCmd must therefore stay where it was built; a copy would still point
  // into the original.
  BlendCmd(AxisPath p, jobs_test::KinDouble& k, const job::KinAxsCfgRecord& axes, double d1, double d2,
           bool withTarget = true)
      : PathCmd(std::move(p)), kin(k) {
    cmdPtr.set(this);
    objPtr.set(&kin);
    kinData.set(&kin.data);
    cfg.set(axes);
    // The target is the path evaluated at its full length, so for a line from (0, 0, 0) to (0.5,
    // 0, 0) it holds 0.5, 0, 0.
    path.joints(path.length, target.getRef().addAxes.data());
    cmd::OptBlendingDatum opt;
    opt.getRef() = cmd::OptionBlendingT{d1, d2};
    blending.setJobData(&opt);
    job::IJobDataHandler& h = handler;
    publishJobData(h, SectionNameList::g_cmdData, "t", geoPtr);
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_objData, "t", kinData);
    publishJobData(h, SectionNameList::g_initPrep, "t", cfg);
    publishJobData(h, SectionNameList::g_cmdData, "t", limits);
    publishJobData(h, SectionNameList::g_cmdData, "t", sls);
    publishJobData(h, SectionNameList::g_geometryPathACS, "t", kinPos);
    // Leaving this out builds a command that prepares well on its own but makes a following
    // command's switch-time job fail, because that job reads the older target.
    if (withTarget) publishJobData(h, SectionNameList::g_setCmdEndPosACS, "t", target);
    publishJobData(h, SectionNameList::g_execGeometry, "t", posIn);
    jobObjects = {&ivaj, &blending};
  }
  // Both objects register their outputs before either registers inputs, so what one publishes is
  // there when the other looks for it. The chain stops at the first failing registration.
  bool setUp() {
    return ivaj.registerOutputs(&handler) == 0u && blending.registerOutputs(&handler) == 0u &&
           ivaj.registerInputs(&handler) == 0u && blending.registerInputs(&handler) == 0u;
  }
  // Runs the preparation jobs in their required order: the interpolation is prepared before the
  // blending jobs use it, and the switch time comes last. The first nonzero result ends the chain,
  // so a caller that needs the exact code has to call the jobs singly.
  bool prepare() {
    return ivaj.rawIpoJob() == 0u && ivaj.ivajPrepareJob() == 0u && ivaj.ivajPhaseEndCondJob() == 0u &&
           blending.calcAdditionalSafeZoneLineJob() == 0u && blending.calcSwitchTimeJob() == 0u;
  }
  // One cycle of the command: its result as the command library reports it.
  cmd::CmdResult step() {
    // Gives the command a full cycle of time again. When the newer command executes the older one
    // inside its own step, the older step refills it too, so both advance by a whole cycle.
    kin.remaining = kin.cycleTime;
    const job::JobResult r = ivaj.ivajExecutionJob();
    if (isMotionFailure(r)) return r;
    // The geometry has to be evaluated between interpolation and blending, since blending takes
    // this cycle's position from posIn. The length is capped at the path's end, so an interpolated
    // length slightly above 0.5 still gives the end point of a 0.5 line.
    path.joints(std::min(job::TestAccess::getInterpolatedLength(ivaj), path.length), posIn.getRef().addAxes.data());
    const job::JobResult b = blending.execBlendingJob();
    if (isMotionFailure(b)) return b;
    // A finished interpolation is not enough: the command is done once its blending no longer
    // reports unfinished work either. A plain switch request does not hold DONE back, the
    // unfinished variant does.
    if (r == job::JOB_FINISHED && b != job::JOB_NOT_FINISHED && b != job::JOB_SWITCH_CMD_NOT_FINISHED) {
      frame.setCmdState(cmd::CmdState::DONE);
    }
    // Both switch results become the same status for the caller. Completion is not visible in the
    // return value; it has to be read from the frame's state.
    return b == job::JOB_SWITCH_CMD || b == job::JOB_SWITCH_CMD_NOT_FINISHED ? cmd::STS_SWITCH_CMD : 0u;
  }
  // Entry point for running this command from inside another command's cycle. It takes the same
  // path as a normal step, so state, position and result are kept up in the same way.
  cmd::CmdResult executeRecursive() override { return step(); }

  // Held by reference: the tests hand the same kinematics to both commands, and it must outlive
  // them.
  jobs_test::KinDouble& kin;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<data::IKinData*, ObjKinData___t> kinData{nullptr};
  job::KinAxsCfgJD cfg;
  job::DynamicLimitsJD limits{cmd::DynamicLimitsT{1.0, 4.0, 4.0, 40.0, 40.0}};
  job::VelDriveSLSKinJD sls{1e9};
  job::JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t> target;
  // Rewritten in place by each step that gets past the interpolation, after having been published
  // once in the constructor.
  job::JobNamedType<cmd::KinPose, IpoKinPos___t> posIn;
  ipo::JobObjKinIVAJ ivaj;
  JobObjBlending blending;
};

// One row per axis. The velocity-jump bound in TwoLinesBlendWithoutStop repeats the 4.0 from these
// rows as a literal, so the two have to change together.
const std::vector<jobs_test::AxisLimits> kAxes = {
    {1.0, 4.0, 4.0, 40.0, 40.0}, {1.0, 4.0, 4.0, 40.0, 40.0}, {1.0, 4.0, 4.0, 40.0, 40.0}};

TEST_F(BlendingTest, TwoLinesBlendWithoutStop) {
  // Equal and unequal distances in both directions, then the first pair again with blending to the
  // previous command turned off.
  const struct {
    double d1, d2;
    bool nonBuffered;
  } cases[] = {{0.1, 0.1, false}, {0.05, 0.2, false}, {0.3, 0.02, false}, {0.1, 0.1, true}};
  for (const auto& c : cases) {
    jobs_test::TraceCapture traces;
    jobs_test::KinDouble kin;
    AxisCfgs axes(kAxes);
    // The two lines meet at a right angle in b, first along x and then along y, so any stop or
    // velocity jump at the corner shows up in the sampled positions.
    const Eigen::Vector3d a(0, 0, 0), b(0.5, 0, 0), e(0.5, 0.5, 0);
    BlendCmd older(jobs_test::cartesianLine(a, b), kin, axes.record, c.d1, c.d2);
    BlendCmd newer(jobs_test::cartesianLine(b, e), kin, axes.record, c.d1, c.d2);
    newer.frame.older = &older.frame;
    older.frame.newer = &newer.frame;
    job::NoBlendingToPrevCmdJD nb{true};
    // Published before setUp(), because the blending looks up its inputs while registering. The
    // datum lives in the loop body and so outlasts the run of its case.
    if (c.nonBuffered) publishJobData(newer.handler, SectionNameList::g_modStartPos, "t", nb);
    ASSERT_TRUE(older.setUp());
    ASSERT_TRUE(newer.setUp());
    ASSERT_TRUE(older.prepare());
    ASSERT_TRUE(newer.prepare()) << c.d1;
    // Read after both commands are prepared, since whether the older command switches early
    // depends on the newer one's data.
    const double sw = job::TestAccess::switchLength(older.blending);
    if (c.nonBuffered) {
      EXPECT_EQ(sw, JobObjBlending::NO_SWITCH) << "a non-buffered command does not blend";
      EXPECT_FALSE(job::TestAccess::isRecursive(newer.blending));
      continue;
    }
    ASSERT_TRUE(job::TestAccess::isRecursive(newer.blending));
    // The blend begins within D1 before the older command's end.
    EXPECT_GE(sw, 0.5 - c.d1 - 1e-9) << c.d1;
    // For D1 = 0.3 the switch must fall in [0.2, 0.5), for D1 = 0.05 in [0.45, 0.5). Reaching 0.5
    // would mean the older line had run to its end with nothing left to blend.
    EXPECT_LT(sw, 0.5) << c.d1;

    // Run as the kernel does: the older until it asks to switch, then the
    // newer, which executes the older within its cycle.
    std::vector<Eigen::Vector3d> q;
    BlendCmd* active = &older;
    double newerLengthAtOlderDone = -1.0;
    // The bound turns a blend that does not finish into a failed state check below instead of an
    // endless loop.
    for (int k = 0; k < 20000; ++k) {
      const cmd::CmdResult r = active->step();
      ASSERT_FALSE(isMotionFailure(r)) << std::hex << r;
      // The position comes from the active command's blending: the older one's before the switch,
      // the combined motion afterwards.
      const cmd::KinPose& p = active->blending.getBlendedPos();
      q.emplace_back(p.addAxes[0], p.addAxes[1], p.addAxes[2]);
      // Keeps the first sample at which the older command is done; -1 means not seen yet. It is
      // taken after the step because the older command advances inside the newer one's step.
      if (active == &newer && newerLengthAtOlderDone < 0.0 && older.frame.getCmdState() == cmd::CmdState::DONE) {
        newerLengthAtOlderDone = job::TestAccess::getInterpolatedLength(newer.ivaj);
      }
      // The older command has already delivered this cycle's position, so the newer one takes its
      // first step in the next cycle.
      if (active == &older && r == cmd::STS_SWITCH_CMD) active = &newer;
      if (active == &newer && newer.frame.getCmdState() == cmd::CmdState::DONE) break;
    }
    ASSERT_EQ(newer.frame.getCmdState(), cmd::CmdState::DONE);
    // The blend ends within D2 after the newer command's start.
    ASSERT_GE(newerLengthAtOlderDone, 0.0);
    // The length is sampled at the end of a cycle and may lie a little past the point where the
    // older command finished, which the 1e-3 allows for.
    EXPECT_LE(newerLengthAtOlderDone, c.d2 + 1e-3) << c.d2;
    EXPECT_NEAR((q.back() - e).norm(), 0.0, 1e-9) << "ends at the newer target";
    // The blend's trace lines: once active, with all four poses; at the older command's end.
    EXPECT_EQ(traces.count("Blending is active; own pos"), 1u);
    const auto* activeLine = traces.find("Blending is active;");
    ASSERT_NE(activeLine, nullptr);
    // The older target is the corner point b, printed with four decimals.
    EXPECT_NE(activeLine->text.find("; oldTargetPos 0.5000, 0.0000, 0.0000; finalBlendedPos "), std::string::npos)
        << activeLine->text;
    EXPECT_EQ(traces.count("finished with DONE"), 1u);
    EXPECT_EQ(traces.count("own pos "), 2u);
    // Continuous in position and velocity, and moving all the way.
    const double dt = kin.cycleTime;
    double maxDv = 0.0, minSpeed = 1e9;
    for (std::size_t k = 2; k + 1 < q.size(); ++k) {
      const Eigen::Vector3d v1 = (q[k] - q[k - 1]) / dt;
      const Eigen::Vector3d v0 = (q[k - 1] - q[k - 2]) / dt;
      // Compares the velocities of neighbouring cycles. With the limit of 4.0 on two axes and two
      // overlapping profiles the bound is 2 * 4 * sqrt(2) * 1.01, about 11.43 times the cycle
      // time.
      maxDv = std::max(maxDv, (v1 - v0).norm());
      // The first and last 50 samples are left out, because the motion starts and ends at rest and
      // would hide a stop at the corner.
      if (k > 50 && k + 50 < q.size()) minSpeed = std::min(minSpeed, v1.norm());
    }
    // Two superposed profiles: at most twice one axis's acceleration per cycle.
    EXPECT_LE(maxDv, 2.0 * 4.0 * std::sqrt(2.0) * dt * 1.01) << c.d1;
    EXPECT_GT(minSpeed, 1e-3) << c.d1 << ": the kinematics never stops between the commands";
    std::printf("D1 %.2f D2 %.2f: switch at %.4f of 0.5, older done at %.4f of the newer, %zu cycles, dv %.5f, "
                "slowest %.4f\n",
                c.d1, c.d2, sw, newerLengthAtOlderDone, q.size(), maxDv, minSpeed);
  }
}

TEST_F(BlendingTest, ParametersAndPassiveJob) {
  jobs_test::RecordingDia dia;
  JobObjBlending j;
  // Zero is a valid distance, but nothing below it is tolerated, not even -1e-9. NaN and infinity
  // are refused with the same codes as negative values.
  const struct {
    double d1, d2;
    MotionResult result;
    std::uint32_t detail;
  } cases[] = {{0.1, 0.2, 0, 0},
               {0.0, 0.0, 0, 0},
               {-0.1, 0.2, 0xF0000004u, 0x0C550300u},
               {0.1, -1e-9, 0xF0000004u, 0x0C550300u},
               {std::nan(""), 0.1, 0xF0000004u, 0x0C550300u},
               {0.1, INFINITY, 0xF0000004u, 0x0C550300u}};
  for (const auto& c : cases) {
    cmd::OptBlendingDatum opt;
    opt.getRef() = cmd::OptionBlendingT{c.d1, c.d2};
    dia.clear();
    EXPECT_EQ(j.checkParameter(&opt, &dia), c.result) << c.d1 << " " << c.d2;
    if (c.result != 0) {
      EXPECT_EQ(dia.getMainDiagCode(), 0x090F2031u);
      EXPECT_EQ(dia.getDetailedDiagCode(), c.detail);
    }
  }
  // A datum of another type is refused by the check and by the setter. The detail code differs
  // from that of the last bad distance, so it cannot be a leftover in the uncleared recorder.
  job::FactPathDynJD other{1.0};
  EXPECT_EQ(j.checkParameter(&other, &dia), 0xF0000016u);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C5701B1u);
  EXPECT_EQ(j.setJobData(&other), 0xF0000016u);
  cmd::OptBlendingDatum opt;
  opt.getRef() = cmd::OptionBlendingT{0.25, 0.5};
  ASSERT_EQ(j.setJobData(&opt), 0u);
  EXPECT_EQ(j.getJobString(), "blending(D1=0.250000,D2=0.500000)");
  // Without a kinematic interpolation job the blending stays passive.
  job::JobDataHandler h;
  // Registering against an empty handler succeeds; the absent interpolation is no error, and the
  // jobs then return 0 without setting a switch length.
  EXPECT_EQ(j.registerInputs(&h), 0u);
  EXPECT_EQ(j.enforceFullStopJob(), 0u);
  EXPECT_EQ(j.calcSwitchTimeJob(), 0u);
  EXPECT_EQ(j.execBlendingJob(), 0u);
  EXPECT_EQ(job::TestAccess::switchLength(j), JobObjBlending::NO_SWITCH);
}

// The older command is looked for once, by the first blending job of the
// preparation; the switch-time job uses what it found. An older command
// without its target position fails the switch time with the read's own
// code and the blending diagnosis.
TEST_F(BlendingTest, OlderCommandLookedUpOnceAndItsMissingTargetReported) {
  {
    jobs_test::TraceCapture traces;
    jobs_test::KinDouble kin;
    AxisCfgs axes(kAxes);
    BlendCmd alone(jobs_test::cartesianLine({0, 0, 0}, {0.5, 0, 0}), kin, axes.record, 0.1, 0.1);
    ASSERT_TRUE(alone.setUp());
    ASSERT_TRUE(alone.prepare());
    // prepare() runs two blending jobs that both need the older command. A single trace shows that
    // the second reuses the result, even when nothing was found.
    EXPECT_EQ(traces.count("No older frame found"), 1u);
    EXPECT_FALSE(job::TestAccess::isRecursive(alone.blending));
  }
  jobs_test::KinDouble kin;
  AxisCfgs axes(kAxes);
  const Eigen::Vector3d a(0, 0, 0), b(0.5, 0, 0), e(0.5, 0.5, 0);
  BlendCmd older(jobs_test::cartesianLine(a, b), kin, axes.record, 0.1, 0.1, false);
  BlendCmd newer(jobs_test::cartesianLine(b, e), kin, axes.record, 0.1, 0.1);
  newer.frame.older = &older.frame;
  older.frame.newer = &newer.frame;
  ASSERT_TRUE(older.setUp());
  ASSERT_TRUE(newer.setUp());
  ASSERT_TRUE(older.prepare());
  // The steps of prepare() are written out here because the code of the last one matters. The
  // safe-zone job before it still succeeds although the older target is absent.
  ASSERT_EQ(newer.ivaj.rawIpoJob(), 0u);
  ASSERT_EQ(newer.ivaj.ivajPrepareJob(), 0u);
  ASSERT_EQ(newer.ivaj.ivajPhaseEndCondJob(), 0u);
  ASSERT_EQ(newer.blending.calcAdditionalSafeZoneLineJob(), 0u);
  EXPECT_EQ(newer.blending.calcSwitchTimeJob(), 0xF000000Au);
  EXPECT_EQ(kin.diag.getMainDiagCode(), 0x090F2031u);
  EXPECT_EQ(kin.diag.getDetailedDiagCode(), 0x0C550301u);
}

// The safe-zone line of a blend runs from the older command's switch point
// (D1 before its end) to the newer one's (D2 after its start), both taken
// from the commands' geometry without disturbing their runs. A geometry that
// cannot be evaluated leaves the blend without its line; a failed forward
// transformation stops the preparation with the kinematics' diagnosis.
TEST_F(BlendingTest, SafeZoneLineBetweenTheSwitchPoints) {
  // The older geometry's failure is absorbed: result 0, no line and no detail code to check.
  // Failures of the newer command's forward transformation are passed on unchanged, each with its
  // own detail code.
  const struct {
    const char* what;
    std::uint32_t olderGeometry;
    cmd::CmdResult newerFwd;
    job::JobResult expected;
    bool line;
    std::uint32_t detail;
  } cases[] = {
      {"both switch points", 0, 0, 0, true, 0},
      {"older geometry not available", 0xF0000017u, 0, 0, false, 0},
      {"newer switch point not transformable", 0, 0xF000001Du, 0xF000001Du, false, 0x0C5604A1u},
      {"forward transformation failing", 0, 0xF0000004u, 0xF0000004u, false, 0x0C57010Eu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    jobs_test::KinDouble kin;
    AxisCfgs axes(kAxes);
    const Eigen::Vector3d a(0, 0, 0), b(0.5, 0, 0), e(0.5, 0.5, 0);
    const double d1 = 0.1, d2 = 0.05;
    BlendCmd older(jobs_test::cartesianLine(a, b), kin, axes.record, d1, d2);
    BlendCmd newer(jobs_test::cartesianLine(b, e), kin, axes.record, d1, d2);
    newer.frame.older = &older.frame;
    older.frame.newer = &newer.frame;
    older.reentrantResult = c.olderGeometry;
    newer.fwdResult = c.newerFwd;
    job::SafeZoneLinesJD lines;
    // BlendCmd does not publish these lines itself. They are registered as mutable so the job can
    // append to them, and before setUp() so that registering the inputs finds them.
    ASSERT_EQ(newer.handler.registerPublishMutable(job::SafeZoneLinesJD::getMyID(), &SectionNameList::g_cmdData, "t",
                                                   lines),
              0u);
    ASSERT_TRUE(older.setUp());
    ASSERT_TRUE(newer.setUp());
    // Succeeds in the failing-geometry case as well: the injected result affects the evaluation on
    // behalf of the newer command, not the older one's own preparation.
    ASSERT_TRUE(older.prepare());
    ASSERT_EQ(newer.ivaj.rawIpoJob(), 0u);
    EXPECT_EQ(newer.blending.calcAdditionalSafeZoneLineJob(), c.expected);
    ASSERT_EQ(lines.get().lines.size(), c.line ? 1u : 0u);
    if (c.line) {
      const cmd::SafeZoneLineT& l = lines.get().lines[0];
      // With D1 = 0.1 and D2 = 0.05 the line runs from (0.4, 0, 0) to (0.5, 0.05, 0), cutting the
      // corner.
      EXPECT_NEAR((Eigen::Vector3d(l.start.addAxes[0], l.start.addAxes[1], l.start.addAxes[2]) -
                   Eigen::Vector3d(0.5 - d1, 0, 0)).norm(), 0.0, 1e-12);
      EXPECT_NEAR((Eigen::Vector3d(l.end.addAxes[0], l.end.addAxes[1], l.end.addAxes[2]) -
                   Eigen::Vector3d(0.5, d2, 0)).norm(), 0.0, 1e-12);
    }
    if (c.detail != 0) {
      EXPECT_EQ(kin.diag.getMainDiagCode(), 0x090F201Eu);
      EXPECT_EQ(kin.diag.getDetailedDiagCode(), c.detail);
    }
  }
}

}  // namespace
