/*
 * Drives the geometry base in its PCS, ACS and asynchronous forms through registration,
 * preparation and path evaluation, checking poses, return codes and the diagnosis left in the
 * kinematics double. Most tests fill a bench with command type, start pose and target pairs, wire
 * base and elements to its job data, and then run the preparation list, which has to come before
 * any pose is asked for. Published data are shared and not snapshots: a test changes the path
 * length after wiring and reads the resulting pose through the same datum. Probe forms open the
 * base's inner poses and its pose calculation to the checks.
 */
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "kin_cmd_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cmd_stub.h"
#include "geo_base_bench.h"
#include "kin_fixture.h"

#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/job_result.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using jobs_test::AcsProbe;
using jobs_test::GeoBaseBench;
using jobs_test::PcsProbe;

// Holds no state of its own, so each test builds the objects it needs as locals and nothing
// carries over between tests.
class GeoBaseTest : public testing_support::FpCleanTest {};

// Meanings 3 and 4 address axis slots 0 and 1, so the move runs from (1, 2) to (4, 6). The
// differences 3 and 4 give a path length of 5, the square root of 9 + 16.
TEST_F(GeoBaseTest, DirectMoveInAxisCoordinatesEvaluatedOnTheGeometryList) {
  AcsProbe base;
  JobObjGeoLinearAddAxes axes;
  GeoBaseBench b(12);  // MoveDirectAbs
  b.cos.set(cmd::kin::CmdTargetCOS::ACS);
  b.kin.names[0] = "a1";
  b.kin.names[1] = "a2";
  b.start.getRef().addAxes[0] = 1.0;
  b.start.getRef().addAxes[1] = 2.0;
  b.pair(4.0, 3);
  b.pair(6.0, 4);
  ASSERT_EQ(b.wire(base, {&axes}), 0u);
  ASSERT_EQ(b.prepare(base), 0u) << b.failedJob << " " << b.kin.diag.getDescription();
  EXPECT_EQ(base.geoCOS(), cmd::CoordSys::ACS);
  EXPECT_EQ(b.cmd.bwd, 0);  // an axis target needs no backward transformation
  EXPECT_EQ(base.kinPoseEndOrig().addAxes[0], 4.0);
  EXPECT_EQ(base.kinPoseEndOrig().addAxes[1], 6.0);
  double ipo = 0.0;
  ASSERT_EQ(base.geometry().getGeoIpoLength(ipo), 0u);
  EXPECT_NEAR(ipo, 5.0, 1e-12);

  // Half of the length 5 must give the midpoint (2.5, 4). The length is set after wiring, which
  // works because the base reads the registered datum when the job runs.
  b.length.set(2.5);
  JobList list;
  ASSERT_EQ(base.addJobsToJoblist(&list, JOBLIST_GEOMETRY), 0u);
  ASSERT_EQ(list.runAllJobs(), 0u);
  EXPECT_NEAR(base.kinematicsPos().addAxes[0], 2.5, 1e-12);
  EXPECT_NEAR(base.kinematicsPos().addAxes[1], 4.0, 1e-12);

  KinematicsPosJD out;
  // The context carries the input length first and the output pose second. This form writes into
  // the caller's datum, here with the length still at 2.5, so axis 1 is 4 again.
  JobListContext ctx{&b.length, &out};
  ASSERT_EQ(base.calcCurrentKinPose(ctx), 0u);
  EXPECT_NEAR(out.get().addAxes[1], 4.0, 1e-12);
  // A pose in the place of the length has the wrong datum type and must be answered with an error.
  JobListContext wrong{&out, &out};
  EXPECT_EQ(base.calcCurrentKinPose(wrong), 0xF0000008u);
}

// The command type sets how a value is read and the attribute of the pair can override it. From x
// = 1 a programmed 5 ends at 5 when absolute (type 2, or attribute 2 in type 3) and at 6 when
// relative (type 3, or attribute 1 in type 2).
TEST_F(GeoBaseTest, CartesianMovesByCommandType) {
  struct Case {
    std::uint32_t type;
    std::uint16_t attribute;
    double endX;
  };
  for (const Case c : {Case{2, 0, 5.0}, Case{2, 1, 6.0}, Case{3, 0, 6.0}, Case{3, 2, 5.0}}) {
    PcsProbe base;
    JobObjGeoLinearPos line;
    GeoBaseBench b(c.type);
    b.start.getRef().pos = Eigen::Vector3d(1, 2, 3);
    b.pair(5.0, 0, c.attribute);
    ASSERT_EQ(b.wire(base, {&line}), 0u);
    ASSERT_EQ(b.prepare(base), 0u);
    // Only x is programmed, so y and z must keep the start values 2 and 3 exactly; the path length
    // is then just the difference in x.
    EXPECT_EQ(base.kinPoseEnd().pos, Eigen::Vector3d(c.endX, 2, 3)) << c.type;
    cmd::KinPose p;
    double ipo = 0.0;
    base.geometry().getGeoIpoLength(ipo);
    EXPECT_NEAR(ipo, c.endX - 1.0, 1e-12);
    base.geometry().getGeoKinPoseFromIpoParam(ipo, p, PATH_REF_START);
    EXPECT_NEAR((p.pos - Eigen::Vector3d(c.endX, 2, 3)).norm(), 0.0, 1e-12);
  }
}

// Each row changes one cause of refusal and fixes the job result together with the main code,
// detail code and text in the kinematics' diagnosis. The accepted rows matter as much: the target
// system refused for a move passes when jogging, and an XY position passes with an orientation
// about Z but not about X or in 3D.
TEST_F(GeoBaseTest, RefusalsOfTheBase) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::uint32_t cos;
    cmd::PosCap pos;
    cmd::OriCap ori;
    // Goes into the command double as its failure answer and comes back unchanged as the job
    // result. Both failing rows share a main code; the detail code tells an unreachable pose from
    // other errors. With 0 the other columns decide the outcome.
    cmd::CmdResult trafo;
    JobResult result;
    std::uint32_t mainCode;
    std::uint32_t detail;
    const char* text;
  };
  const Case cases[] = {
      {"TCS target", 2, 6, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0, 0xF0000016u, 0x090F2019u, 0x0C550211u, "TCS"},
      {"TCS when jogging", 9, 6, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0, 0u, 0u, 0u, ""},
      {"XY with 1D Z", 2, 1, cmd::PosCap::POS_XY, cmd::OriCap::ORI_1D_Z, 0, 0u, 0u, 0u, ""},
      {"XY with 1D X", 2, 1, cmd::PosCap::POS_XY, cmd::OriCap::ORI_1D_X, 0, 0xF000001Cu, 0x090F2033u, 0x0C550317u,
       ""},
      {"XY with 3D", 2, 1, cmd::PosCap::POS_XY, cmd::OriCap::ORI_3D, 0, 0xF000001Cu, 0x090F2033u, 0x0C550317u, ""},
      {"pose not reachable", 2, 1, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0xF000001Du, 0xF000001Du, 0x090F201Eu,
       0x0C5604A1u, ""},
      {"other transformation error", 2, 1, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0xF0000016u, 0xF0000016u,
       0x090F201Eu, 0x0C57010Eu, ""},
  };
  for (const auto& c : cases) {
    PcsProbe base;
    JobObjGeoLinearPos line;
    GeoBaseBench b(c.type);
    b.cmd.fail = c.trafo;
    b.cos.set(static_cast<cmd::kin::CmdTargetCOS>(c.cos));
    b.pair(1.0, 0);
    ASSERT_EQ(b.wire(base, {&line}, c.pos, c.ori), 0u);
    EXPECT_EQ(b.prepare(base), c.result) << c.name;
    EXPECT_EQ(b.kin.diag.getMainDiagCode(), c.mainCode) << c.name;
    EXPECT_EQ(b.kin.diag.getDetailedDiagCode(), c.detail) << c.name;
    EXPECT_EQ(b.kin.diag.getDescription(), c.text) << c.name;
  }
}

// Two refusals are kept apart: 0xF000000F for a list type the form has no jobs for, such as
// geometry in the asynchronous form, and 0xF0000007 for pre-execution and for the value 10.
TEST_F(GeoBaseTest, ListsOfTheThreeForms) {
  JobObjGeoBasePCS pcs;
  JobObjGeoBaseACS acs;
  JobObjGeoBaseAsync async;
  JobList list;
  struct Case {
    JobListTypes type;
    JobResult pcs, acs, async;
  };
  const Case cases[] = {
      {JOBLIST_PREPARATION, 0u, 0u, 0u},
      {JOBLIST_INIT_TRAFO, 0u, 0u, 0u},
      {JOBLIST_GEOMETRY, 0u, 0u, 0xF000000Fu},
      {JOBLIST_GEOMETRY_REENTRANT, 0u, 0u, 0xF000000Fu},
      {JOBLIST_EXECUTION, 0xF000000Fu, 0xF000000Fu, 0xF000000Fu},
      {JOBLIST_PRE_EXECUTION, 0xF0000007u, 0xF0000007u, 0xF0000007u},
      {static_cast<JobListTypes>(10), 0xF0000007u, 0xF0000007u, 0xF0000007u},
  };
  for (const auto& c : cases) {
    // All forms add to one list that is never run. Only the answers count here, and none of the
    // bases has registered any inputs its jobs could work on.
    EXPECT_EQ(pcs.addJobsToJoblist(&list, c.type), c.pcs) << c.type;
    EXPECT_EQ(acs.addJobsToJoblist(&list, c.type), c.acs) << c.type;
    EXPECT_EQ(async.addJobsToJoblist(&list, c.type), c.async) << c.type;
  }
  EXPECT_EQ(pcs.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
  EXPECT_EQ(pcs.getJobString(), "geoBase()");
  EXPECT_STREQ(async.getID(), "motion::core::job::JobObjGeoBaseAsync");
}

// Uses the plain PCS form instead of a probe, so the results are seen only through the job data,
// as another job would read them.
TEST_F(GeoBaseTest, PreparationListOfALinearMoveThroughTheJobData) {
  GeoBaseBench b(2);  // MoveAbs
  b.start.getRef().pos = Eigen::Vector3d(1, 1, 1);
  b.pair(4.0, 0);
  b.pair(5.0, 1);
  JobObjGeoBasePCS base;
  JobObjGeoLinearPos line;
  ASSERT_EQ(b.wire(base, {&line}), 0u);
  JobList prep;
  ASSERT_EQ(base.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  ASSERT_EQ(prep.runAllJobs(), 0u) << prep.getErrJobName() << " " << b.kin.diag.getDescription();
  // The end as the later jobs read it.
  const KinPoseEndOrigJD* end = nullptr;
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_checkGeo, SECTION_MATCH_EARLIER, "test", end), 0u);
  // x and y come from the target, z stays at the start value 1. The way from (1, 1, 1) is again 5
  // long, so the length 5 set below lands on this end.
  EXPECT_EQ(end->get().pos, Eigen::Vector3d(4, 5, 1));
  const KinematicsPosJD* pose = nullptr;
  // The pointer is fetched before the geometry list runs. That the end pose appears behind it
  // afterwards shows that the list writes into the published datum itself.
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_geometryPathPCS, SECTION_MATCH_EXACT, "test", pose), 0u);
  JobList geo;
  ASSERT_EQ(base.addJobsToJoblist(&geo, JOBLIST_GEOMETRY), 0u);
  b.length.set(5.0);
  ASSERT_EQ(geo.runAllJobs(), 0u);
  EXPECT_NEAR((pose->get().pos - Eigen::Vector3d(4, 5, 1)).norm(), 0.0, 1e-12);
  // A second geometry base of the command is refused by the job data.
  JobObjGeoBaseACS second;
  EXPECT_TRUE(isMotionFailure(second.registerOutputs(&b.h)));
}

// The placeholder pose of the axis forms is published after the base's data:
// a datum of the base that the job data refuses stays the answer even when
// the placeholder itself is taken.
TEST_F(GeoBaseTest, AxisFormsAnswerARefusedDatumOfTheBase) {
  for (const bool async : {false, true}) {
    JobDataHandler h;
    OriDir1DJD other;
    // Occupies the section with a datum of a type the base publishes too, so that the base's own
    // one is refused.
    ASSERT_EQ(publishJobData(h, SectionNameList::g_getAbsEndPos, "test", other), 0u);
    JobObjGeoBaseACS acs;
    JobObjGeoBaseAsync asyncForm;
    // The two forms are different types, so one operand is cast to the common base to let the
    // conditional yield a reference to either.
    JobObjGeoBase& base = async ? static_cast<JobObjGeoBase&>(asyncForm) : acs;
    EXPECT_EQ(base.registerOutputs(&h), 0xF0000009u) << async;
    const KinematicsPosJD* placeholder = nullptr;
    EXPECT_EQ(readJobData(h, SectionNameList::g_geometryPathPCS, SECTION_MATCH_EXACT, "test", placeholder), 0u);
    // Only the ACS form publishes the pose on its path.
    const KinematicsPosJD* pose = nullptr;
    EXPECT_EQ(readJobData(h, SectionNameList::g_geometryPathACS, SECTION_MATCH_EXACT, "test", pose) == 0u, !async);
  }
  EXPECT_EQ(JobObjGeoBaseACS().registerOutputs(nullptr), 0xF0000008u);
}

// The transformation initialisation of an inserted command ends well when
// its capabilities do not fit, yet reports them like the preparation does.
TEST_F(GeoBaseTest, InsertInitialisationReportsCapabilitiesThatDoNotFit) {
  struct Case {
    cmd::PosCap pos;
    cmd::OriCap ori;
    std::uint32_t mainCode;
  };
  const Case cases[] = {{cmd::PosCap::POS_XY, cmd::OriCap::ORI_1D_X, 0x090F2033u},
                        {cmd::PosCap::POS_XY, cmd::OriCap::ORI_1D_Z, 0u}};
  for (const Case& c : cases) {
    GeoBaseBench b(2);
    JobObjGeoBasePCS base;
    // No elements are wired: the initialisation list is run without any path to evaluate.
    ASSERT_EQ(b.wire(base, {}, c.pos, c.ori), 0u);
    JobList init;
    ASSERT_EQ(base.addJobsToJoblist(&init, JOBLIST_INIT_TRAFO), 0u);
    // The list answers 0 in both cases, so the diagnosis is the only sign that the capabilities
    // did not fit.
    EXPECT_EQ(init.runAllJobs(), 0u) << init.getErrJobName();
    EXPECT_EQ(b.kin.diag.getMainDiagCode(), c.mainCode);
    if (c.mainCode != 0) {
      EXPECT_EQ(b.kin.diag.getDetailedDiagCode(), 0x0C550317u);
    }
  }
}

// The geometry list fills the published pose in place each cycle: whatever
// a reader left in it, every member no element produces (the orientation
// without an orientation element, the axes no element moves) is that of a
// fresh pose again, bit for bit as the pose the reentrant list builds anew.
TEST_F(GeoBaseTest, PoseFilledInPlaceEqualsAFreshPoseWhateverItHeld) {
  struct Case {
    const char* name;
    bool pos;
    bool axes;
  };
  for (const Case c : {Case{"line", true, false}, Case{"line and axes", true, true}, Case{"axes", false, true}}) {
    SCOPED_TRACE(c.name);
    PcsProbe pcs;
    AcsProbe acs;
    JobObjGeoBase& base = c.pos ? static_cast<JobObjGeoBase&>(pcs) : acs;
    JobObjGeoLinearPos line;
    JobObjGeoLinearAddAxes axes;
    GeoBaseBench b(c.pos ? 2 : 12);  // MoveAbs or MoveDirectAbs
    b.cos.set(c.pos ? cmd::kin::CmdTargetCOS::PCS : cmd::kin::CmdTargetCOS::ACS);
    b.start.getRef().pos = Eigen::Vector3d(1, 2, 3);
    // Slot 4 starts at 0.5 and is addressed by meaning 7. With the target 3.0 the axis runs 2.5,
    // so in the case with axes alone the lengths below are start, middle and end.
    b.start.getRef().addAxes[4] = 0.5;
    if (c.pos) b.pair(5.0, 0);
    if (c.axes) {
      b.kin.names[4] = "a5";
      b.pair(3.0, 7);
    }
    std::vector<IJobObject*> elements;
    if (c.pos) elements.push_back(&line);
    if (c.axes) elements.push_back(&axes);
    ASSERT_EQ(b.wire(base, elements), 0u);
    ASSERT_EQ(b.prepare(base), 0u) << b.kin.diag.getDescription();
    GeometryInputLengthJD& length = b.length;
    KinematicsPosJD& datum = c.pos ? pcs.kinematicsPosDatum() : acs.kinematicsPosDatum();
    // The job of the geometry list, or of the reentrant one into ctx.
    auto calc = [&](const JobListContext* ctx) {
      // The calculation is called on the probe itself, since the probes are what expose it; a null
      // context selects the in-place form.
      if (c.pos) return ctx != nullptr ? pcs.calcCurrentKinPose(*ctx) : pcs.calcCurrentKinPose();
      return ctx != nullptr ? acs.calcCurrentKinPose(*ctx) : acs.calcCurrentKinPose();
    };
    // A reference to the datum's own storage, so the values written below are really what the next
    // calculation finds.
    auto& published = datum.getRef();
    for (const double s : {0.0, 1.25, 2.5}) {
      // What a reader could leave behind: NaN, signed zeros, large values.
      published.pos = Eigen::Vector3d(std::nan(""), -0.0, 1e300);
      published.ori = Eigen::Quaterniond(-0.0, std::nan(""), 2.0, -3.0);
      for (std::size_t i = 0; i < published.addAxes.size(); ++i) published.addAxes[i] = i % 2 == 0 ? -0.0 : 1e300;
      // Both calculations read this one length datum, the in-place one through its registered
      // input and the other through the context.
      length.set(s);
      ASSERT_EQ(calc(nullptr), 0u);
      KinematicsPosJD fresh;
      JobListContext ctx{&length, &fresh};
      ASSERT_EQ(calc(&ctx), 0u);
      // Bytes are compared because -0.0 equals 0.0 as a number; a signed zero left behind would
      // pass a comparison by value.
      EXPECT_EQ(std::memcmp(&published, &fresh.get(), sizeof(cmd::KinPose)), 0) << "length " << s;
    }
    if (c.pos) {
      // Guards against two poses that agree only because nothing moved: for the line alone, x is 1
      // + 2.5 = 3.5 after the last length.
      EXPECT_NE(datum.get().pos.x(), 1.0);
    }
    if (c.axes) {
      EXPECT_NE(datum.get().addAxes[4], 0.5);
    }
  }
}

}  // namespace
