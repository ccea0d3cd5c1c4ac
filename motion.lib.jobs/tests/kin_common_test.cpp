/*
 * Drives the common kinematics job by direct method calls and through job lists, and compares its
 * poses, result codes and diagnoses with values worked out beforehand. Inputs are wired through
 * TestAccess as addresses of containers, so a test changes what the job sees by writing to a
 * container, without wiring again. The command double closes the loop in execution: the
 * interpolated length goes to its geometry list, and the pose that list publishes becomes the
 * job's output. Tests that resolve axes by name first register an object double in the ExtDepMgr
 * singleton and set it back to null in their last line.
 */
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/job/misc/job_obj_kin_axs_dyn_lim.h"
#include "kin_cmd_defaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "cmd_stub.h"

#include "axis_fixture.h"
#include "geo_base_bench.h"
#include "kin_fixture.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/job_result.h"
#include "testing/fp_guard.h"
#include "test_access.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;

// A kinematics command in axis coordinates: no joint transformation; its
// geometry list evaluates the geometry base at the interpolated length.
class AxisKinCmd : public jobs_test::CmdStub, public kin_test::KinCmdDefaults {
 public:
  cmd::CmdResult setCmdValues(const cmd::IContainer*, const dia::CmdSourceInfo&, IObj*, bool) override { return 0; }
  cmd::CmdResult mayBeDeleted() const override { return 0; }
  void setFrame(cmd::ICmdFrame*) override {}
  // Level 0 and the neighbouring fixed answers are placeholders that satisfy the interfaces; the
  // answers with an effect here are the trafo and geometry runs and the interface conversions.
  std::uint32_t getPrepLevel() const override { return 0; }
  std::string getCmdOptString() const override { return {}; }
  bool isBuffered() const override { return true; }
  const char* getCmdName() const override { return "AxisKinCmd"; }
  cmd::axs::IAxsCmd* toIAxsCmd() override { return nullptr; }
  // Returning this converts to the kinematics interface base, so callers get a usable pointer
  // without a cast; the axis conversion above answers null because this is no axis command.
  cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  cmd::ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(12); }  // MoveDirectAbs
  // The identity stands in for a transformation: the pose comes back unchanged whatever coordinate
  // systems are asked for.
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    out = in;
    return 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    // Counted so that a test can prove the job took a pose in axis coordinates directly; the
    // identity result alone would not show whether the transformation ran.
    ++bwd;
    out = in;
    return 0;
  }
  // The length must be written before the list runs, because the geometry jobs read it from that
  // container. The reset lets the same list run again in the next cycle. The list's own result is
  // handed back, so a failing geometry job reaches the caller.
  std::uint32_t runGeometryJobList(double length) override {
    if (input == nullptr) return JOB_E_NULL;
    input->set(length);
    geometry.resetJobListExecution();
    return geometry.runAllJobs();
  }
  JobList geometry;
  // Borrowed, not owned: it points at the length container the geometry was wired to, which has to
  // outlive the runs. While it is null, a geometry run ends with JOB_E_NULL.
  GeometryInputLengthJD* input{nullptr};
  int bwd{0};
};

class KinCommonTest : public testing_support::FpCleanTest {};

// Reports the running state at every call, so that a configuration built on it can be written to
// under that condition.
class RunningState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_RUNNING; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "running"; }
};

// The path is a straight line from the origin to (3, 4), so its length is 5 and each unit of
// length moves the axes by 0.6 and 0.8.
TEST_F(KinCommonTest, IpoKinPosEachCycleFromAnAxisGeometry) {
  AxisKinCmd cmd;
  JobObjGeoBaseACS base;
  JobObjGeoLinearAddAxes axes;
  jobs_test::GeoBaseBench b(12);
  b.cmdPtr.set(&cmd);
  b.cos.set(cmd::kin::CmdTargetCOS::ACS);
  b.kin.names[0] = "a1";
  b.kin.names[1] = "a2";
  b.pair(3.0, 3);
  b.pair(4.0, 4);
  ASSERT_EQ(b.wire(base, {&axes}), 0u);
  ASSERT_EQ(b.prepare(base), 0u);
  ASSERT_EQ(base.addJobsToJoblist(&cmd.geometry, JOBLIST_GEOMETRY), 0u);
  // Has to be the bench's own container, the one the base job reads; a separate double would leave
  // the geometry at its old length.
  cmd.input = &b.length;
  // A pointer to the published container rather than a copy, so each geometry run's new pose is
  // visible to the job under test.
  const KinematicsPosJD* pose = nullptr;
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_geometryPathACS, SECTION_MATCH_EXACT, "test", pose), 0u);
  const JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* geometry = nullptr;
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "test", geometry), 0u);

  JobObjKinCommon common;
  NamedType<double, InterpolatedLength___t> length(0.0);
  NamedType<cmd::KinPose, KinStartPos___t> start;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(nullptr);
  GeometryReadJD geoPtr(nullptr);
  job::TestAccess::setInputs(common, &cmdPtr, &geoPtr, &length, pose, &start);
  // The inputs are the publishers' containers: what they hold when a job runs counts.
  EXPECT_EQ(common.setCmdEndPosACS(), 0xF0000008u);
  // The refusal above came from the null pointers inside the containers. Filling them is enough,
  // since the job kept the containers' addresses.
  cmdPtr.set(&cmd);
  geoPtr.set(geometry->get());
  ASSERT_EQ(common.setCmdEndPosACS(), 0u);
  EXPECT_EQ(cmd.bwd, 0);  // in axis coordinates: no backward transformation
  EXPECT_EQ(job::TestAccess::getCmdKinPosition(common).addAxes[0], 3.0);
  EXPECT_EQ(job::TestAccess::getCmdKinPosition(common).addAxes[1], 4.0);

  JobList exec;
  ASSERT_EQ(common.addJobsToJoblist(&exec, JOBLIST_EXECUTION), 0u);
  for (int cycle = 0; cycle <= 10; ++cycle) {
    // Steps of 0.5 cover the whole path: cycle 4 gives length 2 and the pose (1.2, 1.6), cycle 10
    // gives length 5 and the end pose (3, 4).
    length.set(0.5 * cycle);
    exec.resetJobListExecution();
    ASSERT_EQ(exec.runAllJobs(), 0u) << cycle;
    EXPECT_NEAR(job::TestAccess::getIpoKinPos(common).addAxes[0], 0.3 * cycle, 1e-12);
    EXPECT_NEAR(job::TestAccess::getIpoKinPos(common).addAxes[1], 0.4 * cycle, 1e-12);
  }
}

// An end outside the range is refused when the move leads out of it or further out. From 15 to 12
// with a maximum of 10 passes because it comes closer, and 12 to 12 because it gets no worse. An
// excess of 5e-7 is within the tolerance, an excess of 0.1 is not.
TEST_F(KinCommonTest, EndPositionAgainstTheSoftwareLimits) {
  jobs_test::AxisDouble axis;
  ASSERT_TRUE(axis.cfg.setLimPosMin(-10.0));
  ASSERT_TRUE(axis.cfg.setLimPosMax(10.0));
  // Reported in the axis' own position unit.
  ASSERT_TRUE(axis.cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
  // A detail of 0 stands for a case without a diagnosis; main code and text are then expected
  // empty too.
  struct Case {
    double start, end;
    JobResult result;
    std::uint32_t detail;
    const char* text;
  };
  const Case cases[] = {
      {5.0, 10.1, 0xF0000004u, 0x0C560107u, "axis number: 2, limMax: 10000.000 mm, posACS: 10100.000 mm"},
      {0.0, -11.0, 0xF0000004u, 0x0C560106u, "axis number: 2, limMin: -10000.000 mm, posACS: -11000.000 mm"},
      {15.0, 12.0, 0u, 0u, ""},  // coming back towards the range
      {0.0, 10.0 + 5e-7, 0u, 0u, ""},
      {12.0, 12.0, 0u, 0u, ""},
  };
  for (const auto& c : cases) {
    AxisKinCmd cmd;
    // A new kinematics for each case, so a diagnosis left by an earlier refusal cannot show up in
    // a case that should pass.
    jobs_test::KinDouble kin;
    NamedType<IObj*, IObjPtr___t> obj(&kin);
    // A geometry in axis coordinates that ends at the case's end.
    JobObjGeoLinearAddAxes axes;
    GeometryHandler geo;
    geo.setGeoAddAxesItf(&axes);
    cmd::KinPoseInfo info;
    // The same slot 2 carries the axis type, both coordinates and the axis configuration; it
    // appears in the message as axis number 2, counted from zero.
    info.axisInfo[2] = cmd::AxisInfo::LIN_AXIS;
    info.coordSys = cmd::CoordSys::ACS;
    geo.setKinPoseInfo(info);
    cmd::KinPose s;
    cmd::KinPose e;
    s.addAxes[2] = c.start;
    e.addAxes[2] = c.end;
    geo.setGeoKinPoseStart(s);
    geo.setGeoKinPoseEnd(e);
    JobObjKinCommon common;
    NamedType<cmd::KinPose, KinStartPos___t> start(s);
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
    GeometryReadJD geoPtr(&geo);
    // Length and geometry pose stay null, as the end position check works from the start pose and
    // the geometry's end pose alone.
    job::TestAccess::setInputs(common, &cmdPtr, &geoPtr, nullptr, nullptr, &start);
    job::TestAccess::setObjInputs(common, &obj, &kin.cfg);
    job::TestAccess::setKinAxsCfg(common, 2, &axis.cfg);
    // Both steps must succeed before the check, so that a refusal below can be put down to the
    // limits and not to a missing end position.
    ASSERT_EQ(common.setCmdEndPosACS(), 0u);
    ASSERT_EQ(common.calcPosACS(), 0u);
    EXPECT_EQ(common.checkPosACS(), c.result) << c.end;
    // The diagnosis is the kinematics'.
    EXPECT_EQ(kin.diag.getDetailedDiagCode(), c.detail) << c.end;
    EXPECT_EQ(kin.diag.getMainDiagCode(), c.detail != 0 ? 0x090F2012u : 0u) << c.end;
    EXPECT_EQ(kin.diag.getDescription(), c.text) << c.end;
  }
}

TEST_F(KinCommonTest, CheckWithoutTheMotionObjectRefused) {
  AxisKinCmd cmd;
  JobObjKinCommon common;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
  // The command alone is wired and setObjInputs is left out, so both methods meet a missing motion
  // object and report the same code.
  job::TestAccess::setInputs(common, &cmdPtr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(common.checkPosACS(), 0xF0000008u);
  EXPECT_EQ(common.initKinAxsCfg(), 0xF0000008u);
}

// Outputs are copied only into another kinematics common job: any other
// object (or none) is refused instead of written through a wrong type.
TEST_F(KinCommonTest, CopyOutputsIntoAnotherKindIsRefused) {
  JobObjKinCommon common;
  JobObjKinAxsDynLim other;
  EXPECT_EQ(common.copyOutputs(&other), 0xF0000016u);
  EXPECT_EQ(common.copyOutputs(nullptr), 0xF0000016u);
  JobObjKinCommon same;
  EXPECT_EQ(common.copyOutputs(&same), 0u);
}

TEST_F(KinCommonTest, AxisSlotsFromTheAssignmentAndTheDriveSpeedLimit) {
  jobs_test::AxisDouble ax1;
  jobs_test::AxisDouble ax2;
  jobs_test::ObjectsDouble objects;
  objects.objects = {{"ax1", &ax1}, {"ax2", &ax2}};
  // The singleton outlives this test but receives the address of a local, hence the null in the
  // last line.
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
  jobs_test::KinDouble kin;
  ASSERT_TRUE(kin.cfg.setPathLimVelForDriveSLS(0.25));
  // Slots 0 and 3 with a gap between them show that an axis keeps the slot of its name and is not
  // moved up to the next free one.
  kin.names[0] = "ax1";
  kin.names[3] = "ax2";
  NamedType<IObj*, IObjPtr___t> obj(&kin);
  JobObjKinCommon common;
  job::TestAccess::setObjInputs(common, &obj, nullptr);
  // Without the kinematics configuration read with the inputs the job fails.
  EXPECT_EQ(common.initKinAxsCfg(), 0xF0000008u);
  EXPECT_EQ(job::TestAccess::getVelDriveSLS(common), 0.0);
  job::TestAccess::setObjInputs(common, &obj, &kin.cfg);
  JobList prep;
  ASSERT_EQ(common.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  ASSERT_EQ(common.initKinAxsCfg(), 0u);
  for (std::size_t i = 0; i < 16; ++i) {
    const cfg::IAxsCfg* expected = i == 0 ? &ax1.cfg : i == 3 ? &ax2.cfg : nullptr;
    EXPECT_EQ(job::TestAccess::getKinAxsCfg(common).cfg[i], expected) << i;
  }
  EXPECT_EQ(job::TestAccess::getVelDriveSLS(common), 0.25);
  JobObjKinCommon copy;
  ASSERT_EQ(common.copyOutputs(&copy), 0u);
  EXPECT_EQ(job::TestAccess::getKinAxsCfg(copy).cfg[3], &ax2.cfg);
  EXPECT_EQ(job::TestAccess::getVelDriveSLS(copy), 0.0);  // not copied

  // An assigned slot whose axis the manager does not know: refused.
  kin.names[5] = "ghost";
  JobObjKinCommon other;
  job::TestAccess::setObjInputs(other, &obj, &kin.cfg);
  // Preset behind the unknown slot 5, so that an untouched slot can be told from one that is null
  // by default. A refused preparation thus leaves a table of mixed age: slot 0 new, slot 7 old.
  job::TestAccess::setKinAxsCfg(other, 7, &ax1.cfg);
  EXPECT_EQ(other.initKinAxsCfg(), 0xF0000004u);
  EXPECT_EQ(job::TestAccess::getKinAxsCfg(other).cfg[0], &ax1.cfg);  // slots before the unknown axis are set
  EXPECT_EQ(job::TestAccess::getKinAxsCfg(other).cfg[7], &ax1.cfg);  // later slots keep their values
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

TEST_F(KinCommonTest, ModuloReductionInBothChains) {
  jobs_test::AxisDouble rot;
  ASSERT_TRUE(rot.cfg.setAxisModulo(true));
  ASSERT_TRUE(rot.cfg.setAxisModuloValue(360.0));
  jobs_test::AxisDouble lin;
  JobObjKinCommon common;
  // Slots set directly are enough for the modulo step; no preparation has to run first.
  job::TestAccess::setKinAxsCfg(common, 0, &rot.cfg);
  job::TestAccess::setKinAxsCfg(common, 1, &lin.cfg);
  // The transformation chains run their lists with a context.
  JobListReentrant bwd;
  JobListReentrant fwd;
  ASSERT_EQ(common.addJobsToJoblist(&bwd, JOBLIST_BWD_TRAFO), 0u);
  ASSERT_EQ(common.addJobsToJoblist(&fwd, JOBLIST_FWD_TRAFO), 0u);
  for (JobListReentrant* list : {&bwd, &fwd}) {
    // A new pose for each chain, because the list reduces it in place: 370 - 360 = 10 for the
    // modulo axis, and -170 + 180 = 10 in slot 3.
    KinematicsPosJD pose;
    pose.getRef().addAxes[0] = 370.0;
    pose.getRef().addAxes[1] = 370.0;
    pose.getRef().addAxes[3] = -170.0;  // no axis: reduced into [0, 180)
    pose.getRef().addAxes[6] = -5.0;    // no axis: left alone
    JobListContext ctx{nullptr, &pose};
    list->resetJobListExecution();
    ASSERT_EQ(list->runAllJobs(ctx), 0u);
    EXPECT_NEAR(pose.get().addAxes[0], 10.0, 1e-12);
    EXPECT_EQ(pose.get().addAxes[1], 370.0);
    EXPECT_NEAR(pose.get().addAxes[3], 10.0, 1e-12);
    EXPECT_EQ(pose.get().addAxes[6], -5.0);
  }
  // The context carries its data untyped as far as the caller can see, so the job checks the
  // container's type when it runs: a double in place of a pose is refused.
  NamedType<double, InterpolatedLength___t> wrong(1.0);
  JobListContext bad{nullptr, &wrong};
  EXPECT_EQ(common.moduloCalculation(bad), 0xF0000016u);
}

// The axes' configuration stays writable while the system runs and a
// command exists: each run of a chain applies the modulo settings of that
// moment, including those of a command's copy.
TEST_F(KinCommonTest, ModuloSettingsChangedAfterThePreparationApplyInTheNextRun) {
  // Replaces the configuration of the base double by one tied to the running state. The setters'
  // success further down therefore shows that they accept changes in that state.
  class RunningAxis : public jobs_test::AxisDouble {
   public:
    cfg::IAxsCfg* getAxsCfg() override { return &live; }
    // Declared before the configuration that takes its address, so it is built first and destroyed
    // last.
    RunningState running;
    cfg::AxsCfg live{&diag, &running};
  };
  RunningAxis axis;
  cfg::AxsCfg& live = axis.live;
  ASSERT_TRUE(live.setAxisModulo(true));
  ASSERT_TRUE(live.setAxisModuloValue(360.0));
  jobs_test::ObjectsDouble objects;
  objects.objects = {{"ax", &axis}};
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
  jobs_test::KinDouble kin;
  kin.names[0] = "ax";
  NamedType<IObj*, IObjPtr___t> obj(&kin);
  JobObjKinCommon common;
  job::TestAccess::setObjInputs(common, &obj, &kin.cfg);
  // Preparation and copy happen once, before any setting changes. The cases below can pass only if
  // both jobs look at the axis configuration again in each run instead of keeping the modulo
  // values.
  ASSERT_EQ(common.initKinAxsCfg(), 0u);
  JobObjKinCommon copy;
  ASSERT_EQ(common.copyOutputs(&copy), 0u);
  struct Case {
    const char* name;
    bool modulo;
    double value;
    double reduced;  // 370 after a run of either chain
  };
  // Worked from 370: less 360 leaves 10, less three times 100 leaves 70, less 300 leaves 70 again.
  // The row without modulo lies between the two results of 70, so a stale value would be noticed.
  const Case cases[] = {
      {"as prepared", true, 360.0, 10.0},
      {"modulo value changed", true, 100.0, 70.0},
      {"no longer a modulo axis", false, 100.0, 370.0},
      {"a modulo axis again", true, 300.0, 70.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(live.setAxisModuloValue(c.value));
    ASSERT_TRUE(live.setAxisModulo(c.modulo));
    for (JobObjKinCommon* job : {&common, &copy}) {
      for (const JobListTypes type : {JOBLIST_BWD_TRAFO, JOBLIST_FWD_TRAFO}) {
        // A new list for each run, which is why no reset precedes it.
        JobListReentrant list;
        ASSERT_EQ(job->addJobsToJoblist(&list, type), 0u);
        KinematicsPosJD pose;
        pose.getRef().addAxes[0] = 370.0;
        JobListContext ctx{nullptr, &pose};
        ASSERT_EQ(list.runAllJobs(ctx), 0u);
        EXPECT_NEAR(pose.get().addAxes[0], c.reduced, 1e-9);
      }
    }
  }
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

// Compares representations instead of values: == takes -0.0 and 0.0 as equal, which would hide a
// lost sign. memcpy reads the bits without breaking the aliasing rules.
std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Seeded slot layouts (modulo axes of several modulo values, linear axes,
// slots without an axis, the orientation slots among them): the modulo step
// of the slots the preparation resolved, and of their copy, gives every
// coordinate bit for bit as the step of slots set one by one, in both
// chains' lists.
TEST_F(KinCommonTest, ModuloStepOfTheResolvedSlotsEqualsTheStepPerSlot) {
  // The fixed seed repeats the same layouts and poses in every run of a build, so the indices
  // printed on a failure lead back to the same case.
  std::mt19937_64 rng(0x6d0d);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  jobs_test::AxisDouble axes[16];
  jobs_test::ObjectsDouble objects;
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
  const double values[] = {360.0, 6.283185307179586, 1.0, 0.75};
  for (int layout = 0; layout < 80; ++layout) {
    jobs_test::KinDouble kin;
    // The manager holds the map owner's address, so emptying and refilling the map is enough for
    // each layout.
    objects.objects.clear();
    JobObjKinCommon perSlot;
    for (std::size_t i = 0; i < 16; ++i) {
      // About 35 % of the slots stay without an axis, 35 % become modulo axes and 30 % linear
      // ones.
      const double kind = unit(rng);
      if (kind < 0.35) continue;  // no axis
      auto& c = axes[i].cfg;
      const bool modulo = kind < 0.7;
      // Written for linear axes too, because the axis doubles are shared by all layouts and would
      // keep the modulo flag of an earlier one.
      ASSERT_TRUE(c.setAxisModulo(modulo));
      if (modulo) {
        // The product selects index 0 to 3; the remainder keeps it in range even if rounding
        // yields 4.0.
        ASSERT_TRUE(c.setAxisModuloValue(values[static_cast<std::size_t>(unit(rng) * 4.0) % 4]));
      }
      kin.names[i] = "a" + std::to_string(i);
      objects.objects[kin.names[i]] = &axes[i];
      // The same configuration reaches the reference job directly and the resolved job by name, so
      // a difference can come only from how the slots were filled.
      job::TestAccess::setKinAxsCfg(perSlot, i, &c);
    }
    NamedType<IObj*, IObjPtr___t> obj(&kin);
    JobObjKinCommon resolved;
    job::TestAccess::setObjInputs(resolved, &obj, &kin.cfg);
    ASSERT_EQ(resolved.initKinAxsCfg(), 0u) << layout;
    JobObjKinCommon copied;
    ASSERT_EQ(resolved.copyOutputs(&copied), 0u);
    JobListReentrant lists[3][2];
    JobObjKinCommon* jobs[3] = {&perSlot, &resolved, &copied};
    for (int j = 0; j < 3; ++j) {
      ASSERT_EQ(jobs[j]->addJobsToJoblist(&lists[j][0], JOBLIST_FWD_TRAFO), 0u);
      ASSERT_EQ(jobs[j]->addJobsToJoblist(&lists[j][1], JOBLIST_BWD_TRAFO), 0u);
    }
    for (int n = 0; n < 40; ++n) {
      cmd::KinPose in;
      for (double& v : in.addAxes) {
        const double kind = unit(rng);
        // Favours the edges of the reduction: negative zero, whole multiples of 360 from -1080 to
        // 1080, and -180. The remaining 70 % spread between -1000 and 1000.
        v = kind < 0.1 ? -0.0 : kind < 0.2 ? 360.0 * static_cast<double>(static_cast<int>(unit(rng) * 7.0) - 3)
            : kind < 0.3 ? -180.0 : (unit(rng) - 0.5) * 2000.0;
      }
      for (int chain = 0; chain < 2; ++chain) {
        KinematicsPosJD out[3];
        for (int j = 0; j < 3; ++j) {
          // Each job gets its own copy of the input, since the step overwrites the pose it is
          // given.
          out[j].getRef() = in;
          JobListContext ctx{nullptr, &out[j]};
          lists[j][chain].resetJobListExecution();
          ASSERT_EQ(lists[j][chain].runAllJobs(ctx), 0u);
        }
        // Job 0, set slot by slot, is the reference for both the resolved job and its copy. All 16
        // slots are compared, including those without an axis.
        for (std::size_t i = 0; i < 16; ++i) {
          ASSERT_EQ(bitsOf(out[1].get().addAxes[i]), bitsOf(out[0].get().addAxes[i])) << layout << " " << n << " " << i;
          ASSERT_EQ(bitsOf(out[2].get().addAxes[i]), bitsOf(out[0].get().addAxes[i])) << layout << " " << n << " " << i;
        }
      }
    }
  }
  motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
}

}  // namespace

