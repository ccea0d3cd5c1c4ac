// The geometry base on the kinematics' data: capabilities of the joint
// transformations, axis infos from the axis assignment, the positioning
// of modulo axes, the 2D orientation and the diagnosis of the kinematics.

#include <gtest/gtest.h>

#include "geo_base_bench.h"
#include "kin_fixture.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/job_result.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using cmd::AxisInfo;
using cmd::OriCap;
using cmd::PosCap;

using jobs_test::AcsProbe;
using jobs_test::GeoBaseBench;
using jobs_test::PcsProbe;

class GeoBaseKinTest : public testing_support::FpCleanTest {};

TEST_F(GeoBaseKinTest, AxisInfosFromTheAssignmentAndTheJointTransformation) {
  jobs_test::KinDouble kin;
  kin.names[0] = "j1";  // member of the joint transformation
  kin.names[1] = "rot";
  kin.types[1] = 1;     // rotary, no joint transformation
  kin.names[2] = "";    // not assigned
  kin.names[3] = "j4";  // joint capability 1
  kin.names[4] = "lin";
  struct Case {
    const char* name;
    std::uint32_t cmdType;
    OriCap jointOri;
    AxisInfo expected[5];
  };
  const Case cases[] = {
      {"PCS", 2, OriCap::ORI_1D_Z,
       {AxisInfo::TRAFO_MEMBER, AxisInfo::ROT_AXIS, AxisInfo::NOT_ASSIGNED, AxisInfo::TRAFO_MEMBER,
        AxisInfo::LIN_AXIS}},
      // An angle-only orientation leaves the axis of capability 1 as it was.
      {"PCS angle only", 2, OriCap::ORI_1A_Z,
       {AxisInfo::TRAFO_MEMBER, AxisInfo::ROT_AXIS, AxisInfo::NOT_ASSIGNED, AxisInfo::NOT_ASSIGNED,
        AxisInfo::LIN_AXIS}},
      // Planned in axis coordinates every assigned axis is an axis of its own.
      {"ACS", 12, OriCap::ORI_1D_Z,
       {AxisInfo::LIN_AXIS, AxisInfo::ROT_AXIS, AxisInfo::NOT_ASSIGNED, AxisInfo::LIN_AXIS, AxisInfo::LIN_AXIS}},
  };
  for (const auto& c : cases) {
    PcsProbe base;
    GeoBaseBench b(c.cmdType);
    for (std::size_t i = 0; i < 16; ++i) {
      b.kin.names[i] = kin.names[i];
      b.kin.types[i] = kin.types[i];
    }
    ASSERT_EQ(b.wire(base, {}), 0u);
    CapabilitiesAll& caps = *b.jointCaps;
    caps.jntTrafo.fill(kNoJointTrafo);
    caps.jntTrafo[0] = 0;
    caps.jntTrafo[3] = 1;
    caps.work[0].fwdPos = PosCap::POS_XY;
    caps.work[0].fwdOri = OriCap::NO_ORI;
    caps.work[1].fwdOri = c.jointOri;  // a later point of work overrides with what it has
    ASSERT_EQ(base.initBaseData(), 0u) << c.name;
    ASSERT_EQ(base.generateKinPoseInfo(), 0u) << c.name;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(base.poseInfo().axisInfo[i], c.expected[i]) << c.name << " slot " << i;
    }
    EXPECT_EQ(base.kinCapabilities().posCap, PosCap::POS_XY) << c.name;
    EXPECT_EQ(base.kinCapabilities().oriCap, c.jointOri) << c.name;
  }
}

TEST_F(GeoBaseKinTest, ModuloAxesTakeTheShortestWayOnAbsoluteTargets) {
  jobs_test::AxisDouble modAxis;
  ASSERT_TRUE(modAxis.cfg.setAxisModulo(true));
  ASSERT_TRUE(modAxis.cfg.setAxisModuloValue(360.0));
  jobs_test::AxisDouble linAxis;
  struct Case {
    const char* name;
    std::uint32_t cmdType;  // 12 direct absolute, 13 direct relative
    bool modulo;
    std::uint16_t attribute;
    double value;
    double end;
  };
  const Case cases[] = {
      {"absolute on a modulo axis", 12, true, 0, 10.0, 370.0},
      {"absolute on a linear axis", 12, false, 0, 10.0, 10.0},
      {"relative on a modulo axis", 13, true, 0, 20.0, 370.0},
      {"programmed absolute in a relative move", 13, true, 2, 10.0, 370.0},
      {"programmed incremental in an absolute move", 12, true, 1, 20.0, 370.0},
      {"absolute back over zero", 12, true, 0, 340.0, 340.0},
  };
  for (const auto& c : cases) {
    AcsProbe base;
    JobObjGeoLinearAddAxes axes;
    GeoBaseBench b(c.cmdType);
    b.cos.set(cmd::kin::CmdTargetCOS::ACS);
    b.kin.names[0] = "m";
    b.kin.types[0] = 1;  // rotary
    b.axsCfg.getRef().cfg[0] = c.modulo ? &modAxis.cfg : &linAxis.cfg;
    b.start.getRef().addAxes[0] = 350.0;
    b.pair(c.value, 3, c.attribute);
    ASSERT_EQ(b.wire(base, {&axes}), 0u);
    ASSERT_EQ(b.prepare(base), 0u) << c.name;
    EXPECT_EQ(base.poseInfo().axisInfo[0], AxisInfo::ROT_AXIS) << c.name;
    EXPECT_NEAR(base.kinPoseEnd().addAxes[0], c.end, 1e-9) << c.name;
    EXPECT_NEAR(base.kinPoseEndOrig().addAxes[0], c.end, 1e-9) << c.name;
  }
}

TEST_F(GeoBaseKinTest, TwoDimensionalOrientationKeepsOnlyTheToolDirection) {
  const Eigen::Vector3d t(0.0, 0.0, -1.0);
  struct Case {
    const char* name;
    double tiltX, twistZ;
  };
  for (const Case c : {Case{"tilt and twist", 40.0, 30.0}, Case{"twist only", 0.0, 30.0},
                       Case{"no change", 0.0, 0.0}}) {
    PcsProbe base;
    JobObjGeoLinearPos line;
    JobObjGeoSlerpOri slerp;
    GeoBaseBench b(2);  // MoveAbs
    b.pair(1.0, 0);
    b.pair(c.tiltX, 22);
    b.pair(0.0, 23);
    b.pair(c.twistZ, 24);
    ASSERT_EQ(b.wire(base, {&line, &slerp}, PosCap::POS_3D, OriCap::ORI_2D), 0u);
    ASSERT_EQ(b.prepare(base), 0u) << c.name << " " << b.kin.diag.getDescription();
    const Eigen::Quaterniond programmed = base.kinPoseEndOrig().ori;
    const Eigen::Quaterniond end = base.kinPoseEnd().ori;
    EXPECT_NEAR(end.norm(), 1.0, 1e-12) << c.name;
    // Same tool direction as programmed ...
    EXPECT_NEAR(((end * t) - (programmed * t)).norm(), 0.0, 1e-9) << c.name;
    if (c.tiltX == 0.0) {
      // ... and with the same tool direction the programmed end stays.
      EXPECT_NEAR(std::fabs(end.dot(programmed)), 1.0, 1e-12) << c.name;
    } else {
      // ... reached without any turn about the tool axis.
      const Eigen::AngleAxisd turn(base.kinPoseStart().ori.conjugate() * end);
      EXPECT_NEAR(turn.axis().dot(t), 0.0, 1e-9) << c.name;
    }
    cmd::KinPose atEnd;
    double ipo = 0.0;
    base.geometry().getGeoIpoLength(ipo);
    base.geometry().getGeoKinPoseFromIpoParam(ipo, atEnd, PATH_REF_START);
    EXPECT_NEAR(std::fabs(atEnd.ori.dot(end)), 1.0, 1e-9) << c.name;
  }
}

TEST_F(GeoBaseKinTest, PublishedDataAndTheKinematicsDiagnosis) {
  GeoBaseBench b(2);  // MoveAbs
  b.kin.names[0] = "j1";
  b.withMainDiag = true;
  b.mainDiag.set(0x090F2099u);
  b.pair(4.0, 0);
  PcsProbe base;
  JobObjGeoLinearPos line;
  ASSERT_EQ(b.wire(base, {&line}), 0u);
  // Until a joint transformation fills them no axis belongs to one.
  for (std::int32_t j : b.jointCaps->jntTrafo) EXPECT_EQ(j, kNoJointTrafo);
  // What a joint transformation job of the command writes into the mutable record.
  b.jointCaps->work[0] = {PosCap::POS_3D, PosCap::POS_3D, OriCap::ORI_3D, OriCap::ORI_3D};
  b.jointCaps->jntTrafo[0] = 0;
  const KinCapabilitiesJD* caps = nullptr;
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_checkGeo, SECTION_MATCH_EARLIER, "test", caps), 0u);
  const KinProgAttributesJD* attrs = nullptr;
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_checkGeo, SECTION_MATCH_EARLIER, "test", attrs), 0u);
  ASSERT_EQ(b.prepare(base), 0u) << b.failedJob;
  EXPECT_EQ(base.kinPoseEnd().pos.x(), 4.0);
  EXPECT_EQ(caps->get().posCap, PosCap::POS_3D);
  EXPECT_EQ(attrs->get().poseInfo.axisInfo[0], AxisInfo::TRAFO_MEMBER);
  EXPECT_EQ(attrs->get().attributes[0].value, 2u);  // absolute

  // A target in the tool system outside jogging: the kinematics' diagnosis
  // with the system's name.
  GeoBaseBench b2(2);
  b2.withMainDiag = true;
  b2.mainDiag.set(0x090F2099u);
  b2.cos.set(cmd::kin::CmdTargetCOS::TCS);
  PcsProbe base2;
  JobObjGeoLinearPos line2;
  ASSERT_EQ(b2.wire(base2, {&line2}), 0u);
  EXPECT_EQ(b2.prepare(base2), 0xF0000016u);
  EXPECT_EQ(b2.kin.diag.getMainDiagCode(), 0x090F2019u);
  EXPECT_EQ(b2.kin.diag.getDetailedDiagCode(), 0x0C550211u);
  EXPECT_EQ(b2.kin.diag.getDescription(), "TCS");

  // A refused target reports with the command's main code.
  GeoBaseBench b3(2);
  b3.withMainDiag = true;
  b3.mainDiag.set(0x090F2099u);
  b3.pair(1.0, 0);
  b3.pair(2.0, 0);
  PcsProbe base3;
  JobObjGeoLinearPos line3;
  ASSERT_EQ(b3.wire(base3, {&line3}), 0u);
  EXPECT_EQ(b3.prepare(base3), 0xF0000004u);
  EXPECT_EQ(b3.kin.diag.getMainDiagCode(), 0x090F2099u);
  EXPECT_EQ(b3.kin.diag.getDetailedDiagCode(), 0x0C550230u);
  EXPECT_EQ(b3.kin.diag.getDescription(), "Invalid meaning: X");
}

TEST_F(GeoBaseKinTest, OrientationMetaDataOfTheProgrammedEulerAngles) {
  PcsProbe base;
  JobObjGeoLinearPos line;
  JobObjGeoSlerpOri slerp;
  GeoBaseBench b(2);
  b.pair(10.0, 19);  // ZYZ intrinsic
  b.pair(20.0, 20);
  b.pair(30.0, 21);
  ASSERT_EQ(b.wire(base, {&line, &slerp}), 0u);
  const OriMetaDataJD* meta = nullptr;
  ASSERT_EQ(readJobData(b.h, SectionNameList::g_calcPosACS, SECTION_MATCH_EARLIER, "test", meta), 0u);
  ASSERT_EQ(b.prepare(base), 0u) << b.kin.diag.getDescription();
  EXPECT_EQ(meta->get().repr, 1u);
  EXPECT_EQ(meta->get().ref1, 10.0);
  EXPECT_EQ(meta->get().ref2, 20.0);
  EXPECT_EQ(meta->get().ref3, 30.0);
}

}  // namespace

namespace {

// What the orientation element reads: the kinematics, the command and the
// one-dimensional direction the geometry base takes from the target.
struct SlerpInputs {
  explicit SlerpInputs(std::uint16_t dir = 0) : cmd(2) { oriDir.set(AddAttributesValue{dir}); }
  MotionResult publish(IJobDataHandler& h, IObj& kin) {
    obj.set(&kin);
    cmdPtr.set(&cmd);
    MotionResult r = publishJobData(h, SectionNameList::g_objData, "test", obj);
    r |= publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr);
    r |= publishJobData(h, SectionNameList::g_getAbsEndPos, "test", oriDir);
    return r;
  }
  jobs_test::KinCmdDouble cmd;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  NamedType<AddAttributesValue, OriDir1D___t> oriDir;
};

// The orientation element measures its turn with the kinematics' own
// rotation-to-linear factor, the one the path length and the orientation
// limit of the zone interpolator are computed with: with another factor a
// line that also turns runs a thousand times too slow or too fast.
TEST_F(GeoBaseKinTest, SlerpOrientationTakesTheKinematicsFactor) {
  const Eigen::Quaterniond q0 = Eigen::Quaterniond::Identity();
  const Eigen::Quaterniond q1(Eigen::AngleAxisd(M_PI / 2.0, Eigen::Vector3d::UnitZ()));
  for (const double f : {0.001, 0.5}) {
    SCOPED_TRACE(f);
    jobs_test::KinDouble kin;
    ASSERT_TRUE(kin.cfg.setRot2LinConversionFactor(f));
    JobDataHandler handler;
    SlerpInputs inputs;
    ASSERT_EQ(inputs.publish(handler, kin), 0u);
    JobObjGeoSlerpOri ori;
    ASSERT_EQ(ori.registerOutputs(&handler), 0u);
    ASSERT_EQ(ori.registerInputs(&handler), 0u);
    ori.setGeoOriStart(q0);
    ori.setGeoOriEnd(q1);
    double len = 0.0;
    ASSERT_EQ(ori.getGeoOriPathLength(len), 0u);
    EXPECT_NEAR(len, f * 90.0, 1e-9) << "the turn in degrees times the factor";
    Eigen::Quaterniond half;
    ASSERT_EQ(ori.getGeoOri(len / 2.0, half, PATH_REF_START), 0u);
    EXPECT_NEAR(half.angularDistance(q0), M_PI / 4.0, 1e-9);
  }
  JobObjGeoSlerpOri ori;
  EXPECT_EQ(ori.registerInputs(nullptr), 0xF0000008u);
  JobDataHandler empty;
  EXPECT_NE(ori.registerInputs(&empty) & 0x80000000u, 0u) << "no object in the job data";
}

}  // namespace

namespace {

// The direction programmed with the target forces the sense of a turn about
// the one axis a one-dimensional orientation has (4 positive, 5 negative);
// an orientation that has more than one axis cannot take it: the kinematics
// says so and the command goes on with the shorter way.
TEST_F(GeoBaseKinTest, SlerpTakesTheProgrammedOneDimensionalDirection) {
  struct Case {
    const char* name;
    OriCap cap;
    std::uint16_t dir;
    double endTurnDeg;  // about Z
    double turnDeg;     // the turn the element then runs
    bool diagnosed;
  };
  const Case cases[] = {
      {"negative sense on a positive turn", OriCap::ORI_1D_Z, 5, 90.0, 270.0, false},
      {"positive sense on a positive turn", OriCap::ORI_1D_Z, 4, 90.0, 90.0, false},
      {"positive sense on a negative turn", OriCap::ORI_1D_Z, 4, -90.0, 270.0, false},
      {"no direction", OriCap::ORI_1D_Z, 0, -90.0, 90.0, false},
      {"other attribute", OriCap::ORI_1D_Z, 3, -90.0, 90.0, false},
      {"direction on a 3D orientation", OriCap::ORI_3D, 5, 90.0, 90.0, true},
      {"direction on a 2D orientation", OriCap::ORI_2D, 4, -90.0, 90.0, true},
      {"no direction on a 3D orientation", OriCap::ORI_3D, 0, 90.0, 90.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobs_test::KinDouble kin;
    ASSERT_TRUE(kin.cfg.setRot2LinConversionFactor(1.0));
    JobDataHandler handler;
    SlerpInputs inputs(c.dir);
    ASSERT_EQ(inputs.publish(handler, kin), 0u);
    JobObjGeoSlerpOri ori;
    ASSERT_EQ(ori.registerOutputs(&handler), 0u);
    ASSERT_EQ(ori.registerInputs(&handler), 0u);
    ori.setOriCapInfo(c.cap);
    ori.setGeoOriStart(Eigen::Quaterniond::Identity());
    const Eigen::Quaterniond end(Eigen::AngleAxisd(c.endTurnDeg * M_PI / 180.0, Eigen::Vector3d::UnitZ()));
    ori.setGeoOriEnd(end);
    JobList prep;
    ASSERT_EQ(ori.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
    EXPECT_EQ(prep.runAllJobs(), 0u);
    double len = 0.0;
    ASSERT_EQ(ori.getGeoOriPathLength(len), 0u);
    EXPECT_NEAR(len, c.turnDeg, 1e-9);
    Eigen::Quaterniond atEnd;
    ASSERT_EQ(ori.getGeoOri(len, atEnd, PATH_REF_START), 0u);
    EXPECT_NEAR(atEnd.angularDistance(end), 0.0, 1e-9) << "the end stays the programmed one";
    Eigen::Quaterniond mid;
    ASSERT_EQ(ori.getGeoOri(len / 2.0, mid, PATH_REF_START), 0u);
    EXPECT_NEAR(mid.angularDistance(Eigen::Quaterniond::Identity()), c.turnDeg / 2.0 * M_PI / 180.0, 1e-9);
    EXPECT_EQ(kin.diag.getMainDiagCode(), c.diagnosed ? 0x090F201Bu : 0u);
    EXPECT_EQ(kin.diag.getDetailedDiagCode(), c.diagnosed ? 0x0C55023Cu : 0u);
  }
}

TEST_F(GeoBaseKinTest, SlerpJobListsAndMissingInputs) {
  JobObjGeoSlerpOri ori;
  EXPECT_EQ(ori.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
  for (std::uint32_t type = 0; type <= 11; ++type) {
    SCOPED_TRACE(type);
    JobList list;
    const MotionResult r = ori.addJobsToJoblist(&list, static_cast<JobListTypes>(type));
    if (type == JOBLIST_PREPARATION) {
      EXPECT_EQ(r, 0u);
    } else if (type == JOBLIST_PRE_EXECUTION || type > 9) {
      EXPECT_EQ(r, 0xF0000007u);
    } else {
      EXPECT_EQ(r, 0xF000000Fu);
    }
  }
  // Each of the three inputs is needed: the element diagnoses through the
  // kinematics for the command and takes the direction from the target.
  jobs_test::KinDouble kin;
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    JobDataHandler handler;
    SlerpInputs in;
    in.obj.set(&kin);
    in.cmdPtr.set(&in.cmd);
    if (missing != 0) {
      ASSERT_EQ(publishJobData(handler, SectionNameList::g_objData, "test", in.obj), 0u);
    }
    if (missing != 1) {
      ASSERT_EQ(publishJobData(handler, SectionNameList::g_cmdData, "test", in.cmdPtr), 0u);
    }
    if (missing != 2) {
      ASSERT_EQ(publishJobData(handler, SectionNameList::g_getAbsEndPos, "test", in.oriDir), 0u);
    }
    JobObjGeoSlerpOri o;
    EXPECT_NE(o.registerInputs(&handler) & 0x80000000u, 0u);
  }
}

}  // namespace
