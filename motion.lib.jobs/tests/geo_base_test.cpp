#include "motion/core/job/geometry/job_obj_geo_base.h"
#include "kin_cmd_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cmd_stub.h"
#include "kin_fixture.h"

#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/job_result.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;

// A command whose transformation chain is the identity between every pair
// of coordinate systems (no joint transformation); counts its calls.
class IdentityKinCmd : public kin_test::KinCmdDefaults {
 public:
  explicit IdentityKinCmd(std::uint32_t type) : m_type(type) {}
  cmd::ICmd* toICmd() override { return nullptr; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(m_type); }
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    ++fwd;
    if (fail != 0) return fail;
    out = in;
    return 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    ++bwd;
    if (fail != 0) return fail;
    out = in;
    return 0;
  }
  int fwd{0};
  int bwd{0};
  cmd::CmdResult fail{0};

 private:
  std::uint32_t m_type;
};

TargetKinPose target(std::initializer_list<TargetPair> l) {
  TargetKinPose t;
  for (const auto& p : l) t.pairs[t.count++] = p;
  return t;
}

class GeoBaseTest : public testing_support::FpCleanTest {};

TEST_F(GeoBaseTest, DirectMoveInAxisCoordinatesEvaluatedOnTheGeometryList) {
  JobObjGeoBaseACS base;
  JobObjGeoLinearAddAxes axes;
  base.setElements(nullptr, nullptr, &axes, nullptr);
  ASSERT_EQ(base.initGeometryHandler(), 0u);
  IdentityKinCmd cmd(12);  // MoveDirectAbs
  JobObjGeoBase::Inputs in;
  in.kinCmd = &cmd;
  in.cmdTargetCos = 4;  // ACS
  in.axisInfo[0] = in.axisInfo[1] = cmd::AxisInfo::LIN_AXIS;
  in.kinStartPos.addAxes[0] = 1.0;
  in.kinStartPos.addAxes[1] = 2.0;
  in.target = target({{4.0, 3, 0}, {6.0, 4, 0}});
  GeoDiag diag;
  ASSERT_EQ(base.initKinPoses(in, diag), 0u) << diag.text;
  EXPECT_EQ(base.getGeoCOS(), cmd::CoordSys::ACS);
  EXPECT_EQ(cmd.bwd, 0);  // an axis target needs no backward transformation
  EXPECT_EQ(base.getKinPoseEndOrig().addAxes[0], 4.0);
  EXPECT_EQ(base.getKinPoseEndOrig().addAxes[1], 6.0);
  double ipo = 0.0;
  ASSERT_EQ(base.geometry().getGeoIpoLength(ipo), 0u);
  EXPECT_NEAR(ipo, 5.0, 1e-12);

  GeometryInputLengthJD length(2.5);
  base.setGeometryInputLength(&length);
  JobList list;
  ASSERT_EQ(base.addJobsToJoblist(&list, JOBLIST_GEOMETRY), 0u);
  ASSERT_EQ(base.calcCurrentKinPose(), 0u);
  EXPECT_NEAR(base.getKinematicsPos().addAxes[0], 2.5, 1e-12);
  EXPECT_NEAR(base.getKinematicsPos().addAxes[1], 4.0, 1e-12);

  KinematicsPosJD out;
  JobListContext ctx{&length, &out};
  ASSERT_EQ(base.calcCurrentKinPose(ctx), 0u);
  EXPECT_NEAR(out.get().addAxes[1], 4.0, 1e-12);
  JobListContext wrong{&out, &out};
  EXPECT_EQ(base.calcCurrentKinPose(wrong), 0xF0000008u);
}

TEST_F(GeoBaseTest, CartesianMovesByCommandType) {
  struct Case {
    std::uint32_t type;
    std::uint16_t attribute;
    double endX;
  };
  for (const Case c : {Case{2, 0, 5.0}, Case{2, 1, 6.0}, Case{3, 0, 6.0}, Case{3, 2, 5.0}}) {
    JobObjGeoBasePCS base;
    JobObjGeoLinearPos line;
    base.setElements(&line, nullptr, nullptr, nullptr);
    base.initGeometryHandler();
    IdentityKinCmd cmd(c.type);
    JobObjGeoBase::Inputs in;
    in.kinCmd = &cmd;
    in.kinStartPos.pos = Eigen::Vector3d(1, 2, 3);
    in.target = target({{5.0, 0, c.attribute}});
    GeoDiag diag;
    ASSERT_EQ(base.initKinPoses(in, diag), 0u);
    EXPECT_EQ(base.getKinPoseEnd().pos, Eigen::Vector3d(c.endX, 2, 3)) << c.type;
    cmd::KinPose p;
    double ipo = 0.0;
    base.geometry().getGeoIpoLength(ipo);
    EXPECT_NEAR(ipo, c.endX - 1.0, 1e-12);
    base.geometry().getGeoKinPoseFromIpoParam(ipo, p, PATH_REF_START);
    EXPECT_NEAR((p.pos - Eigen::Vector3d(c.endX, 2, 3)).norm(), 0.0, 1e-12);
  }
}

TEST_F(GeoBaseTest, RefusalsOfTheBase) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::uint32_t cos;
    cmd::PosCap pos;
    cmd::OriCap ori;
    cmd::CmdResult trafo;
    JobResult result;
    std::uint32_t mainCode;
    std::uint32_t detail;
  };
  const Case cases[] = {
      {"TCS target", 2, 6, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0, 0xF0000016u, 0x090F2019u, 0x0C550211u},
      {"TCS when jogging", 9, 6, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0, 0u, 0u, 0u},
      {"XY with 1D Z", 2, 1, cmd::PosCap::POS_XY, cmd::OriCap::ORI_1D_Z, 0, 0u, 0u, 0u},
      {"XY with 1D X", 2, 1, cmd::PosCap::POS_XY, cmd::OriCap::ORI_1D_X, 0, 0xF000001Cu, 0x090F2033u, 0x0C550317u},
      {"XY with 3D", 2, 1, cmd::PosCap::POS_XY, cmd::OriCap::ORI_3D, 0, 0xF000001Cu, 0x090F2033u, 0x0C550317u},
      {"pose not reachable", 2, 1, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0xF000001Du, 0xF000001Du, 0x090F201Eu,
       0x0C5604A1u},
      {"other transformation error", 2, 1, cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D, 0xF0000016u, 0xF0000016u,
       0x090F201Eu, 0x0C57010Eu},
  };
  for (const auto& c : cases) {
    JobObjGeoBasePCS base;
    JobObjGeoLinearPos line;
    base.setElements(&line, nullptr, nullptr, nullptr);
    base.initGeometryHandler();
    IdentityKinCmd cmd(c.type);
    cmd.fail = c.trafo;
    JobObjGeoBase::Inputs in;
    in.kinCmd = &cmd;
    in.cmdTargetCos = c.cos;
    in.caps = {c.pos, c.ori};
    in.target = target({{1.0, 0, 0}});
    GeoDiag diag;
    EXPECT_EQ(base.initKinPoses(in, diag), c.result) << c.name;
    EXPECT_EQ(diag.mainCode, c.mainCode) << c.name;
    EXPECT_EQ(diag.detailCode, c.detail) << c.name;
  }
}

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
    EXPECT_EQ(pcs.addJobsToJoblist(&list, c.type), c.pcs) << c.type;
    EXPECT_EQ(acs.addJobsToJoblist(&list, c.type), c.acs) << c.type;
    EXPECT_EQ(async.addJobsToJoblist(&list, c.type), c.async) << c.type;
  }
  EXPECT_EQ(pcs.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
  EXPECT_EQ(pcs.getJobString(), "geoBase()");
  EXPECT_STREQ(async.getID(), "motion::core::job::JobObjGeoBaseAsync");
}

// A kinematics command as the job objects see it through the job data.
class KinTestCmd : public jobs_test::CmdStub, public IdentityKinCmd {
 public:
  explicit KinTestCmd(std::uint32_t type) : IdentityKinCmd(type) {}
  cmd::CmdResult setCmdValues(const cmd::IContainer*, const dia::CmdSourceInfo&, IObj*, bool) override { return 0; }
  cmd::CmdResult mayBeDeleted() const override { return 0; }
  void setFrame(cmd::ICmdFrame*) override {}
  std::uint32_t getPrepLevel() const override { return 0; }
  IJobDataHandler* getJobDataHandler() const override { return &handler; }
  std::string getCmdOptString() const override { return {}; }
  bool isBuffered() const override { return true; }
  const char* getCmdName() const override { return "KinTestCmd"; }
  cmd::axs::IAxsCmd* toIAxsCmd() override { return nullptr; }
  cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  cmd::ICmd* toICmd() override { return this; }
  mutable JobDataHandler handler;
};

TEST_F(GeoBaseTest, PreparationListOfALinearMoveThroughTheJobData) {
  KinTestCmd cmd(2);  // MoveAbs
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
  NamedType<cmd::KinPose, KinStartPos___t> start;
  start.getRef().pos = Eigen::Vector3d(1, 1, 1);
  NamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t> tgt;
  tgt.getRef().pairs[0] = {4.0, 0};
  tgt.getRef().pairs[1] = {5.0, 1};
  tgt.getRef().count = 2;
  NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t> cos(cmd::kin::CmdTargetCOS::PCS);
  GeometryInputLengthJD length(0.0);
  jobs_test::KinDouble kin;
  NamedType<IObj*, IObjPtr___t> obj(&kin);
  KinAxsCfgJD axsCfg;
  auto& h = cmd.handler;
  ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_initPrep, "test", axsCfg), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_getCmdStartPos, "test", start), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", tgt), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cos), 0u);
  ASSERT_EQ(publishJobData(h, SectionNameList::g_geometryInput, "test", length), 0u);

  JobObjGeoBasePCS base;
  JobObjGeoLinearPos line;
  // The position capability as a joint transformation would state it.
  base.jointTrafoCapabilities().getRef().work[0].fwdPos = cmd::PosCap::POS_3D;
  ASSERT_EQ(base.registerOutputs(&h), 0u);
  ASSERT_EQ(line.registerOutputs(&h), 0u);
  ASSERT_EQ(base.registerInputs(&h), 0u);
  ASSERT_EQ(line.registerInputs(&h), 0u);
  JobList prep;
  ASSERT_EQ(base.addJobsToJoblist(&prep, JOBLIST_PREPARATION), 0u);
  ASSERT_EQ(prep.runAllJobs(), 0u) << prep.getErrJobName() << " " << base.getLastDiag().text;
  EXPECT_EQ(base.getKinPoseEnd().pos, Eigen::Vector3d(4, 5, 1));
  JobList geo;
  ASSERT_EQ(base.addJobsToJoblist(&geo, JOBLIST_GEOMETRY), 0u);
  length.set(5.0);
  ASSERT_EQ(geo.runAllJobs(), 0u);
  EXPECT_NEAR((base.getKinematicsPos().pos - Eigen::Vector3d(4, 5, 1)).norm(), 0.0, 1e-12);
  // A second geometry base of the command is refused by the job data.
  JobObjGeoBaseACS second;
  EXPECT_TRUE(isMotionFailure(second.registerOutputs(&h)));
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
    KinTestCmd cmd(2);
    NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr(&cmd);
    NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t> cos(cmd::kin::CmdTargetCOS::PCS);
    jobs_test::KinDouble kin;
    NamedType<IObj*, IObjPtr___t> obj(&kin);
    auto& h = cmd.handler;
    ASSERT_EQ(publishJobData(h, SectionNameList::g_objData, "test", obj), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr), 0u);
    ASSERT_EQ(publishJobData(h, SectionNameList::g_cmdData, "test", cos), 0u);
    JobObjGeoBasePCS base;
    base.jointTrafoCapabilities().getRef().work[0].fwdPos = c.pos;
    base.jointTrafoCapabilities().getRef().work[0].fwdOri = c.ori;
    ASSERT_EQ(base.registerOutputs(&h), 0u);
    (void)base.registerInputs(&h);
    JobList init;
    ASSERT_EQ(base.addJobsToJoblist(&init, JOBLIST_INIT_TRAFO), 0u);
    EXPECT_EQ(init.runAllJobs(), 0u) << init.getErrJobName();
    EXPECT_EQ(kin.diag.getMainDiagCode(), c.mainCode);
    if (c.mainCode != 0) {
      EXPECT_EQ(kin.diag.getDetailedDiagCode(), 0x0C550317u);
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
    JobObjGeoBasePCS pcs;
    JobObjGeoBaseACS acs;
    JobObjGeoBase& base = c.pos ? static_cast<JobObjGeoBase&>(pcs) : acs;
    JobObjGeoLinearPos line;
    JobObjGeoLinearAddAxes axes;
    base.setElements(c.pos ? &line : nullptr, nullptr, c.axes ? &axes : nullptr, nullptr);
    ASSERT_EQ(base.initGeometryHandler(), 0u);
    IdentityKinCmd cmd(c.pos ? 2 : 12);  // MoveAbs or MoveDirectAbs
    JobObjGeoBase::Inputs in;
    in.kinCmd = &cmd;
    in.cmdTargetCos = c.pos ? 1 : 4;  // PCS or ACS
    in.kinStartPos.pos = Eigen::Vector3d(1, 2, 3);
    in.kinStartPos.addAxes[4] = 0.5;
    if (c.pos) in.target.pairs[in.target.count++] = {5.0, 0, 0};
    if (c.axes) {
      in.axisInfo[4] = cmd::AxisInfo::LIN_AXIS;
      in.target.pairs[in.target.count++] = {3.0, 7, 0};
    }
    GeoDiag diag;
    ASSERT_EQ(base.initKinPoses(in, diag), 0u) << diag.text;
    GeometryInputLengthJD length(0.0);
    base.setGeometryInputLength(&length);
    auto& published = const_cast<KinematicsPosJD&>(base.getKinematicsPosDatum()).getRef();
    for (const double s : {0.0, 1.25, 2.5}) {
      // What a reader could leave behind: NaN, signed zeros, large values.
      published.pos = Eigen::Vector3d(std::nan(""), -0.0, 1e300);
      published.ori = Eigen::Quaterniond(-0.0, std::nan(""), 2.0, -3.0);
      for (std::size_t i = 0; i < published.addAxes.size(); ++i) published.addAxes[i] = i % 2 == 0 ? -0.0 : 1e300;
      length.set(s);
      ASSERT_EQ(base.calcCurrentKinPose(), 0u);
      KinematicsPosJD fresh;
      JobListContext ctx{&length, &fresh};
      ASSERT_EQ(base.calcCurrentKinPose(ctx), 0u);
      EXPECT_EQ(std::memcmp(&published, &fresh.get(), sizeof(cmd::KinPose)), 0) << "length " << s;
    }
    if (c.pos) {
      EXPECT_NE(base.getKinematicsPos().pos.x(), 1.0);
    }
    if (c.axes) {
      EXPECT_NE(base.getKinematicsPos().addAxes[4], 0.5);
    }
  }
}

}  // namespace
