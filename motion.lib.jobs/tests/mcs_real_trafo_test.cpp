// The machine coordinate-system job over the real SCARA and Cartesian-robot
// transformations of the kinematics library, registered in a real object
// factory: backward then forward gives the pose back, the arm keeps its
// configuration, and the axis checks refuse what the transformation cannot
// take.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "kin_fixture.h"
#include "motion/core/job/geometry/job_obj_mcs.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/kinematics/obj_register.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using PoseJD = JobNamedType<cmd::KinPose, KinematicsPos___t>;

constexpr double kL1 = 0.3;
constexpr double kL2 = 0.25;

// A kinematics double of up to four axes with the MCS job of one command.
struct RealMcs {
  explicit RealMcs(const char* trafo) : kinData(kin.errLevel) {
    EXPECT_FALSE(isMotionFailure(motion::kinematics::ObjRegister::registerAllObj(factory.get())));
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(factory.get());
    obj.set(&kin);
    kinDataPtr.set(&kinData);
    cmdPtr.set(&cmd);
    publishJobData(h, SectionNameList::g_objData, "test", obj);
    publishJobData(h, SectionNameList::g_objData, "test", kinDataPtr);
    publishJobData(h, SectionNameList::g_cmdData, "test", cmdPtr);
    option.getRef().jntTrafoName = trafo;
    params.params["geometry"]["l1"] = kL1;
    params.params["geometry"]["l2"] = kL2;
  }
  ~RealMcs() { motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr); }
  void axes(std::initializer_list<std::pair<const char*, std::uint32_t>> named) {
    std::uint32_t i = 0;
    for (const auto& [name, type] : named) {
      kin.names[i] = std::string("ax_") + name;
      kin.types[i] = type;
      params.axisAssignment[name] = i;
      ++i;
    }
  }
  JobResult prepare(const double (&start)[16]) {
    kinData.setIpoPos(start);
    if (option.get().paramValues == nullptr) option.getRef().paramValues = &params;
    if (job.setJobData(&option) != 0u) return 0xFFFFFFFFu;
    const MotionResult r = job.registerInputs(&h);
    if (r != 0u) return r;
    return job.initTrafo();
  }
  JobResult fwd(const cmd::KinPose& joints, cmd::KinPose& pose) {
    PoseJD datum;
    datum.set(joints);
    JobListContext ctx{};
    ctx.inOut = &datum;
    const JobResult r = job.fwdTrafo(ctx);
    pose = datum.get();
    return r;
  }

  std::unique_ptr<IObjFactory> factory{getObjFactory()};
  jobs_test::KinDouble kin;
  data::KinData kinData;
  jobs_test::KinCmdDouble cmd{1};
  JobDataHandler h;
  NamedType<IObj*, IObjPtr___t> obj;
  NamedType<data::IKinData*, ObjKinData___t> kinDataPtr;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr;
  OptMCSJD option;
  joint_trafo::ParamValues params;
  JobObjMCS job;
};

class McsRealTrafoTest : public testing_support::FpCleanTest {};

// Random reachable poses: backward, then forward, gives the pose back; the
// SCARA keeps the arm configuration of its start, the Cartesian robot its
// axis directions.
TEST_F(McsRealTrafoTest, BackwardThenForwardGivesThePoseBack) {
  struct Case {
    const char* name;
    const char* trafo;
    bool scara;
    double elbow;  // start angle of the elbow joint (degrees)
    std::int32_t dirY;
  };
  const Case cases[] = {
      {"SCARA, elbow positive", "Scara_LinearAxisFlange", true, 45.0, 1},
      {"SCARA, elbow negative", "Scara_LinearAxisFlange", true, -45.0, 1},
      {"Cartesian robot", "Cartesian_XYZ", false, 0.0, 1},
      {"Cartesian robot, Y axis reversed", "Cartesian_XYZ", false, 0.0, -1},
  };
  std::mt19937 rng(20261220);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealMcs m(c.trafo);
    if (c.scara) {
      m.axes({{"Rot1", 1}, {"Rot2", 1}, {"Rot3", 1}, {"Lin1", 0}});
    } else {
      m.axes({{"LinX", 0}, {"LinY", 0}, {"LinZ", 0}});
      m.kin.dirs[1] = c.dirY;
    }
    const double start[16] = {10.0, c.elbow, 0.0, 0.0};
    ASSERT_EQ(m.prepare(start), 0u) << m.kin.diag.getDescription();
    for (int n = 0; n < 200; ++n) {
      cmd::KinPose pose;
      if (c.scara) {
        // Within the annulus the arm reaches, away from its edges.
        const double r = std::fabs(kL1 - kL2) + 0.02 + unit(rng) * (kL1 + kL2 - std::fabs(kL1 - kL2) - 0.04);
        const double a = (unit(rng) - 0.5) * 2.0 * M_PI;
        pose.pos = Eigen::Vector3d(r * std::cos(a), r * std::sin(a), unit(rng) * 0.2);
        pose.ori = Eigen::Quaterniond(Eigen::AngleAxisd((unit(rng) - 0.5) * M_PI, Eigen::Vector3d::UnitZ()));
      } else {
        pose.pos = Eigen::Vector3d(unit(rng) - 0.5, unit(rng) - 0.5, unit(rng) - 0.5);
      }
      cmd::KinPose joints;
      ASSERT_EQ(m.job.bwdTrafo(pose, joints), 0u) << n;
      for (int k = 0; k < (c.scara ? 4 : 3); ++k) ASSERT_TRUE(std::isfinite(joints.addAxes[k])) << n;
      if (c.scara) {
        EXPECT_GT(joints.addAxes[1] * c.elbow, 0.0) << "the arm keeps its configuration, pose " << n;
      } else {
        EXPECT_NEAR(joints.addAxes[1], c.dirY * pose.pos.y(), 1e-12) << n;
      }
      cmd::KinPose back;
      ASSERT_EQ(m.fwd(joints, back), 0u) << n;
      EXPECT_LT((back.pos - pose.pos).norm(), 1e-9) << n;
      if (c.scara) {
        EXPECT_LT(back.ori.angularDistance(pose.ori), 1e-9) << n;
      }
    }
  }
}

// A pose the SCARA cannot reach, an axis of the wrong type and a missing
// mandatory axis are refused.
TEST_F(McsRealTrafoTest, RefusalsOfTheRealTransformations) {
  const double start[16] = {10.0, 45.0, 0.0, 0.0};
  {
    RealMcs m("Scara_LinearAxisFlange");
    m.axes({{"Rot1", 1}, {"Rot2", 1}, {"Rot3", 1}, {"Lin1", 0}});
    ASSERT_EQ(m.prepare(start), 0u) << m.kin.diag.getDescription();
    cmd::KinPose far;
    far.pos = Eigen::Vector3d(kL1 + kL2 + 0.01, 0.0, 0.0);
    cmd::KinPose joints;
    EXPECT_EQ(m.job.bwdTrafo(far, joints), 0xF000001Du);
  }
  struct Case {
    const char* name;
    std::uint32_t rot1Type;
    bool withRot2;
    JobResult expected;
  };
  const Case cases[] = {
      {"shoulder on a linear axis", 0, true, 0xF0000004u},
      {"elbow axis missing", 1, false, 0xF0000016u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealMcs m("Scara_LinearAxisFlange");
    m.axes({{"Rot1", c.rot1Type}, {"Rot2", 1}, {"Rot3", 1}, {"Lin1", 0}});
    if (!c.withRot2) m.params.axisAssignment.erase("Rot2");
    m.option.getRef().paramValues = &m.params;
    ASSERT_EQ(m.job.setJobData(&m.option), 0u);
    ASSERT_EQ(m.job.registerInputs(&m.h), 0u);
    m.kinData.setIpoPos(start);
    (void)m.job.generalInitTrafo();
    EXPECT_EQ(m.job.checkAxisTypes(), c.expected);
  }
}

// A programmed option carries its own parameter set: the option's geometry
// decides the reach, not the kinematics' configured one.
TEST_F(McsRealTrafoTest, AProgrammedOptionsParameterSetReachesTheJob) {
  const double start[16] = {10.0, 45.0, 0.0, 0.0};
  RealMcs m("Scara_LinearAxisFlange");
  m.axes({{"Rot1", 1}, {"Rot2", 1}, {"Rot3", 1}, {"Lin1", 0}});
  joint_trafo::ParamValues longer = m.params;
  longer.params["geometry"]["l1"] = 2.0 * kL1;
  m.option.getRef().paramValues = &longer;
  ASSERT_EQ(m.prepare(start), 0u) << m.kin.diag.getDescription();
  cmd::KinPose reach;
  reach.pos = Eigen::Vector3d(kL1 + kL2 + 0.01, 0.0, 0.0);
  cmd::KinPose joints;
  EXPECT_EQ(m.job.bwdTrafo(reach, joints), 0u) << "out of reach with the configured set";
}

}  // namespace
