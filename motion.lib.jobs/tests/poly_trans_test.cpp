// The polynomial transition job: option checks, list types, and the corner
// decision against the next command through the look-ahead.

#include "motion/core/transition/job_obj_poly_trans.h"

#include <gtest/gtest.h>

#include <limits>

#include "geo_test_support.h"
#include "line_geometry.h"
#include "motion/core/look_ahead.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;
using motion::core::transition::JobObjPolyTrans;
using motion::core::transition::OptPolyTransJD;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class NextLookAhead : public LookAhead {
 public:
  NextLookAhead() : LookAhead(nullptr) {}
  void init(cmd::ICmd*) override {}
  std::uint32_t requireAndGetNextData(IJobDataHandler*& out, cmd::ICmd*) override {
    out = next != nullptr ? next->getJobDataHandler() : nullptr;
    return result;
  }
  std::uint32_t requireAndGetData(std::vector<IJobDataHandler*>&, std::uint64_t, cmd::ICmd*) override {
    return result;
  }
  cmd::ICmd* getNewestCmd() const override { return next; }
  cmd::ICmd* next = nullptr;
  std::uint32_t result = 0;
};

class LookKin : public jobs_test::KinDouble, public IJobObjLookAhead {
 public:
  LookAhead* getJobLookAhead() override { return &lookAhead; }
  NextLookAhead lookAhead;
};

// A command on a straight segment with its feed group and, optionally, a
// transition job of its own.
struct Segment {
  Segment(Eigen::Vector3d a, Eigen::Vector3d b) : cmd(jobs_test::AxisPath{}), fg(geo_test::FG_XYZ) {
    line.start.pos = a;
    line.end.pos = b;
    line.info.posCap = cmd::PosCap::POS_3D;
    geoPtr.set(&line);
    fgPtr.set(&fg);
    publishJobData(cmd.handler, SectionNameList::g_cmdData, "t", geoPtr);
    publishJobData(cmd.handler, SectionNameList::g_cmdData, "t", fgPtr);
  }
  jobs_test::PathCmd cmd;
  jobs_test::LineGeo line;
  geo_test::FeedGroupDouble fg;
  NamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t> geoPtr{nullptr};
  NamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t> fgPtr{nullptr};
  JobObjPolyTrans job;
};

struct Corner {
  Corner(Eigen::Vector3d a, Eigen::Vector3d b, Eigen::Vector3d c) : pre(a, b), post(b, c) {
    objPtr.set(&kin);
    cmdPtr.set(&pre.cmd);
    IJobDataHandler& h = pre.cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_setCmdEndPosACS, "t", target);
    publishJobData(h, SectionNameList::g_cmdData, "t", limits);
    publishJobData(h, SectionNameList::g_cmdData, "t", cos);
    kin.lookAhead.next = &post.cmd;
    post.cmd.jobObjects.push_back(&post.job);
    post.job.setCmdOptMetaInfo(1);
    opt.getRef().dist1 = 0.1;
    opt.getRef().dist2 = 0.1;
  }
  JobResult run() {
    if (pre.job.setJobData(&opt) != 0u) return 0xFFFFFFFFu;
    const MotionResult r = pre.job.registerInputs(&pre.cmd.handler);
    if (r != 0u) return r;
    return pre.job.calcAndInsertPolyAtCorner();
  }
  LookKin kin;
  Segment pre;
  Segment post;
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<cmd::KinPose, cmd::CmdKinPosition___t> target;
  NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t> limits;
  NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t> cos;
  OptPolyTransJD opt;
};

class PolyTransTest : public testing_support::FpCleanTest {};

TEST_F(PolyTransTest, OptionsListsAndText) {
  const struct {
    const char* what;
    double d1, d2, eps;
    std::uint32_t mode;
    MotionResult check;
    const char* text;
  } cases[] = {
      {"lengths", 0.1, 0.2, 0.0, 0, 0u, "polyTrans(D1=0.100000,D2=0.200000)"},
      {"tolerance", 0.0, 0.0, 0.05, 1, 0u, "polyTrans(EPS=0.050000)"},
      {"length not finite", NaN, 0.2, 0.0, 0, 0xF0000016u, nullptr},
      {"tolerance infinite", 0.0, 0.0, std::numeric_limits<double>::infinity(), 1, 0xF0000016u, nullptr},
      {"unknown mode", 0.1, 0.1, 0.1, 2, 0xF0000016u, nullptr},
  };
  for (const auto& c : cases) {
    JobObjPolyTrans job;
    OptPolyTransJD opt;
    opt.getRef() = {c.d1, c.d2, c.eps, c.mode, 0};
    jobs_test::RecordingDia dia;
    EXPECT_EQ(job.checkParameter(&opt, &dia), c.check) << c.what;
    if (c.check != 0u) {
      EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C550300u) << c.what;
    }
    ASSERT_EQ(job.setJobData(&opt), 0u) << c.what;
    if (c.text != nullptr) {
      EXPECT_EQ(job.getJobString(), c.text) << c.what;
    }
    if (c.check != 0u) {
      EXPECT_EQ(job.calcAndInsertPolyAtCorner(), 0xF0000016u) << c.what;
    }
  }
  JobObjPolyTrans job;
  NamedType<cmd::KinPose, cmd::CmdKinPosition___t> wrong;
  EXPECT_EQ(job.setJobData(&wrong), 0xF0000016u);
  EXPECT_EQ(job.setJobData(nullptr), 0xF0000016u);
  JobList list;
  const std::pair<JobListTypes, MotionResult> table[] = {
      {JOBLIST_PREPARATION, 0u},          {JOBLIST_EXECUTION, 0xF000000Fu},
      {JOBLIST_PRE_EXECUTION, 0xF0000007u}, {JOBLIST_GEOMETRY, 0xF000000Fu},
      {JOBLIST_FWD_TRAFO2, 0xF000000Fu},  {static_cast<JobListTypes>(10), 0xF0000007u},
  };
  for (const auto& [type, expected] : table) EXPECT_EQ(job.addJobsToJoblist(&list, type), expected) << type;
  EXPECT_EQ(job.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
}

TEST_F(PolyTransTest, CornerDecisionAgainstTheNextCommand) {
  const Eigen::Vector3d o(0, 0, 0), x(1, 0, 0), y(1, 1, 0), x2(2, 0, 0), back(0.2, 0, 0);
  const struct {
    const char* what;
    Eigen::Vector3d c;
    double d1;
    bool postHasJob;
    std::uint32_t postMeta;
    std::uint32_t lookAhead;
    JobResult expected;
  } cases[] = {
      // A transition is wanted; its insertion is refused until commands can be inserted.
      {"right angle", y, 0.1, true, 1, 0, 0xF0000017u},
      {"straight on: no corner", x2, 0.1, true, 1, 0, 0u},
      {"reversal beyond 179 degrees", back, 0.1, true, 1, 0, 0u},
      {"next command without a transition", y, 0.1, false, 1, 0, 0u},
      {"next command's option of meta 3", y, 0.1, true, 3, 0, 0u},
      {"faulty length: no transition", y, -0.1, true, 1, 0, 0u},
      {"next command not there yet", y, 0.1, true, 1, JOB_LOOKAHEAD_REQUIRED, JOB_LOOKAHEAD_REQUIRED},
      {"more commands required", y, 0.1, true, 1, JOB_MORE_CMDS_REQUIRED, JOB_MORE_CMDS_REQUIRED},
      {"no command follows", y, 0.1, true, 1, 0xF000000Cu, 0u},
  };
  for (const auto& c : cases) {
    Corner k(o, x, c.c);
    if (!c.postHasJob) k.post.cmd.jobObjects.clear();
    k.post.job.setCmdOptMetaInfo(c.postMeta);
    k.kin.lookAhead.result = c.lookAhead;
    k.opt.getRef().dist1 = c.d1;
    EXPECT_EQ(k.run(), c.expected) << c.what;
    // Nothing is cut when nothing is inserted.
    EXPECT_EQ(k.pre.line.end.pos, x) << c.what;
    EXPECT_EQ(k.post.line.start.pos, x) << c.what;
    if (c.expected == 0xF0000017u) {
      EXPECT_TRUE(k.pre.job.getTransitionFlag()) << c.what;
      EXPECT_DOUBLE_EQ(k.post.job.getUncutLength(), std::sqrt(1.0)) << c.what;
    }
  }
}

}  // namespace
