// The polynomial transition job: option checks, list types, and the corner
// decision against the next command through the look-ahead.

#include "motion/core/transition/job_obj_poly_trans.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/geometry_handler.h"

#include "geo_test_support.h"
#include "line_geometry.h"
#include "motion/core/look_ahead.h"
#include "testing/fp_guard.h"
#include "test_access.h"
#include "trace_capture.h"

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

class LookKin : public jobs_test::KinDouble {
 public:
  LookAhead* getLookAhead() override { return &lookAhead; }
  NextLookAhead lookAhead;
};

// A straight segment that also hands out its pose and derivatives at a
// length measured from either end (unit tangent, no curvature).
class CutLine : public jobs_test::LineGeo {
 public:
  JobResult getGeoKinPoseDerivsAllFromIpoParam(double a, KinPoseAndDerivs& p, DerivOrder o,
                                               PathReference r) override {
    double l = 0.0;
    getGeoIpoLength(l);
    p.pose = at(r == PATH_REF_END ? l - a : a);
    cmd::KinPose d1;
    getGeoDerivFromIpoParam(a, d1, math::DERIV_1, r);
    cmd::KinPose d2;
    d2.ori = Eigen::Quaterniond(0, 0, 0, 0);
    p.derivs = {};
    if (o >= math::DERIV_1) p.derivs.d1 = d1;
    if (o >= math::DERIV_2) p.derivs.d2 = d2;
    return 0u;
  }
  // A cut the segment refuses leaves it as it was.
  JobResult setGeoKinPoseStart(const cmd::KinPose& p) override {
    return refuseStart != 0u ? refuseStart : LineGeo::setGeoKinPoseStart(p);
  }
  JobResult setGeoKinPoseEnd(const cmd::KinPose& p) override {
    return refuseEnd != 0u ? refuseEnd : LineGeo::setGeoKinPoseEnd(p);
  }
  JobResult refuseStart = 0u;
  JobResult refuseEnd = 0u;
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
  CutLine line;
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
    post.job.setCmdOptMetaInfo(OPT_META_PERM_APPLIED_BEFORE);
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
      {"length not finite", NaN, 0.2, 0.0, 0, 0u, "polyTrans(D1=nan,D2=0.200000)"},
      {"tolerance infinite", 0.0, 0.0, std::numeric_limits<double>::infinity(), 1, 0u, "polyTrans(EPS=inf)"},
      {"unknown mode", 0.1, 0.1, 0.1, 2, 0u, "polyTrans(EPS=0.100000)"},
  };
  for (const auto& c : cases) {
    JobObjPolyTrans job;
    OptPolyTransJD opt;
    opt.getRef() = {c.d1, c.d2, c.eps, c.mode, 0};
    jobs_test::RecordingDia dia;
    // The option's values are judged by the corner job, not refused here.
    EXPECT_EQ(job.checkParameter(&opt, &dia), c.check) << c.what;
    ASSERT_EQ(job.setJobData(&opt), 0u) << c.what;
    EXPECT_EQ(job.getJobString(), c.text) << c.what;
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
    bool cosChanged;
  } cases[] = {
      // A transition is wanted; without an insertion helper nothing is cut.
      {"right angle, no insertion helper", y, 0.1, true, 1, 0, 0xF000000Au, false},
      {"straight on: no corner", x2, 0.1, true, 1, 0, 0u, false},
      {"reversal beyond 179 degrees", back, 0.1, true, 1, 0, 0u, false},
      {"next command without a transition", y, 0.1, false, 1, 0, 0u, false},
      {"next command's option of meta 3", y, 0.1, true, 3, 0, 0u, false},
      {"faulty length: no transition", y, -0.1, true, 1, 0, 0u, false},
      {"next command not there yet", y, 0.1, true, 1, JOB_LOOKAHEAD_REQUIRED, JOB_LOOKAHEAD_REQUIRED, false},
      {"more commands required", y, 0.1, true, 1, JOB_MORE_CMDS_REQUIRED, JOB_MORE_CMDS_REQUIRED, false},
      {"no command follows", y, 0.1, true, 1, 0xF000000Cu, 0u, false},
      // The next command was added after a change of a coordinate system.
      {"coordinate system changed between the commands", y, 0.1, true, 1, 0, 0u, true},
  };
  for (const auto& c : cases) {
    Corner k(o, x, c.c);
    if (!c.postHasJob) k.post.cmd.jobObjects.clear();
    k.post.job.setCmdOptMetaInfo(OptMetaInfo{c.postMeta});
    k.kin.lookAhead.result = c.lookAhead;
    k.opt.getRef().dist1 = c.d1;
    if (c.cosChanged) k.post.cmd.cosCounter.pcs = 1;
    EXPECT_EQ(k.run(), c.expected) << c.what;
    // Nothing is cut when nothing is inserted.
    EXPECT_EQ(k.pre.line.end.pos, x) << c.what;
    EXPECT_EQ(k.post.line.start.pos, x) << c.what;
    if (c.expected == 0xF000000Au) {
      EXPECT_TRUE(job::TestAccess::getTransitionFlag(k.pre.job)) << c.what;
      EXPECT_DOUBLE_EQ(job::TestAccess::getUncutLength(k.post.job), std::sqrt(1.0)) << c.what;
    }
  }
}

// A segment that moves only along z while the pose info counts x and y: its
// tangent has no length in the measure of the corner angle. The cosine
// 0 / 0 raised the invalid flag (and gave the angle NaN); without an angle
// there is no transition, the paths keep their corner, and no flag is
// raised (fixture).
TEST_F(PolyTransTest, TangentWithoutLengthGivesNoTransition) {
  const Eigen::Vector3d o(0, 0, 0), x(1, 0, 0), z(0, 0, 1), xz(1, 0, 1), zz(0, 0, 2);
  const struct {
    const char* what;
    Eigen::Vector3d a, b, c;
  } cases[] = {
      {"before the corner", o, z, xz},
      {"after the corner", o, x, xz},
      {"on both sides", o, z, zz},
  };
  for (const auto& c : cases) {
    Corner k(c.a, c.b, c.c);
    k.pre.line.info.posCap = k.post.line.info.posCap = cmd::PosCap::POS_XY;
    EXPECT_EQ(k.run(), 0u) << c.what;
    EXPECT_TRUE(job::TestAccess::getTransitionFlag(k.pre.job)) << c.what;
    EXPECT_EQ(k.pre.line.end.pos, c.b) << c.what;
    EXPECT_EQ(k.post.line.start.pos, c.b) << c.what;
  }
}

// The command library's insertion as the transition sees it: a new command
// whose geometry is a degree-5 position, B-spline orientation and
// polynomial additional axes, all on the same curve parameter.
class InsertDouble : public cmd::IInsertCmdHelper {
 public:
  InsertDouble() {
    geo.setGeoPosItf(&pos);
    geo.setGeoOriItf(&ori);
    geo.setGeoAddAxesItf(&add);
    geo.setFeedgroupItf(&fg);
    geo.setGroupParGeometry(GROUP_PAR_POS_LEADS);
    datum.set(&geo);
  }
  cmd::CmdResult insertNewKinCmd(const cmd::ICmd* parent, cmd::kin::KinCmdType t, const IContainer& values,
                                 const cmd::kin::IKinCmd** newCmd, const cmd::GeometryRWDatum** newGeometry,
                                 unsigned start, bool other) override {
    ++calls;
    this->parent = parent;
    type = t;
    startSection = start;
    otherParent = other;
    wantedCmd = newCmd != nullptr;
    if (const auto* rec = containerCast<bundle_if::KinCmdMoveDatum>(&values)) record = rec->get();
    if (result != 0u) return result;
    *newGeometry = giveNull ? nullptr : &datum;
    return 0u;
  }
  cmd::CmdResult getNextKinCmd(const cmd::ICmd*, cmd::kin::KinCmdType&, const cmd::kin::IKinCmd*&,
                               const cmd::GeometryRWDatum**) override {
    return 0xF0000004u;
  }
  cmd::CmdResult insertNewAxsCmd(const cmd::ICmd*, cmd::axs::AxsCmdType, const IContainer&, const cmd::axs::IAxsCmd**,
                                 const cmd::GeometryRWDatum**, unsigned, bool) override {
    return 0xF0000004u;
  }
  cmd::CmdResult getNextAxsCmd(const cmd::ICmd*, cmd::axs::AxsCmdType&, const cmd::axs::IAxsCmd*&,
                               const cmd::GeometryRWDatum**) override {
    return 0xF0000004u;
  }
  cmd::CmdResult createInsertKinCmd(cmd::kin::IKinCmd*&, cmd::kin::KinCmdType) override { return 0xF0000004u; }

  JobObjGeoPoly5Pos pos;
  JobObjGeoBSplinePolytransOri ori;
  JobObjGeoPoly5AddAxes add;
  geo_test::FeedGroupDouble fg{geo_test::FG_XYZ};
  GeometryHandler geo;
  cmd::GeometryRWDatum datum{nullptr};
  int calls = 0;
  const cmd::ICmd* parent = nullptr;
  cmd::kin::KinCmdType type{};
  unsigned startSection = 0;
  bool otherParent = false;
  bool wantedCmd = false;
  std::optional<bundle_if::KinCmdMoveDataT> record;
  cmd::CmdResult result = 0u;
  bool giveNull = false;
};

struct InsertingCorner : Corner {
  InsertingCorner(Eigen::Vector3d a, Eigen::Vector3d b, Eigen::Vector3d c) : Corner(a, b, c) {
    helperPtr.set(&helper);
    publishJobData(pre.cmd.handler, SectionNameList::g_cmdData, "t", helperPtr);
    limits.getRef().vel = 2.5;
    target.getRef().pos = b;
    target.getRef().addAxes[3] = 0.25;
    target.getRef().addAxes[9] = -0.5;
  }
  InsertDouble helper;
  NamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr___t> helperPtr{nullptr};
};

double relDiff(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return (a - b).norm() / std::fmax(1.0, std::fmax(a.norm(), b.norm()));
}

TEST_F(PolyTransTest, InsertedTransitionJoinsBothPathsAndStaysNearTheCorner) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0);
  const struct {
    const char* what;
    Eigen::Vector3d c;
    std::uint32_t mode;
    double d1, d2, eps;
  } cases[] = {
      {"right angle, lengths", {1, 1, 0}, 0, 0.1, 0.2, 0.0},
      {"sharp corner, lengths", {0.2, 0.3, 0}, 0, 0.15, 0.15, 0.0},
      {"lengths beyond half the segments", {1, 0.8, 0.3}, 0, 5.0, 5.0, 0.0},
      {"right angle, tolerance fits at once", {1, 1, 0}, 1, 0.0, 0.0, 0.4},
      {"right angle, tight tolerance", {1, 1, 0}, 1, 0.0, 0.0, 0.01},
      {"obtuse corner in space, tolerance", {2, 0.5, 0.5}, 1, 0.0, 0.0, 0.003},
      {"unequal segments, tolerance", {1, 3, 0}, 1, 0.0, 0.0, 0.02},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, c.c);
    k.opt.getRef() = {c.d1, c.d2, c.eps, c.mode, 0};
    const double lPre = (b - o).norm();
    const double lPost = (c.c - b).norm();
    ASSERT_EQ(k.run(), JOB_INSERT_CMD) << c.what;
    ASSERT_EQ(k.helper.calls, 1) << c.what;
    EXPECT_EQ(k.helper.parent, &k.pre.cmd) << c.what;
    EXPECT_EQ(k.helper.type, cmd::kin::KinCmdType::INSERT_POLY) << c.what;
    EXPECT_EQ(k.helper.startSection, cmd::INSERT_START_FROM_PARENT) << c.what;
    EXPECT_TRUE(k.helper.otherParent) << c.what;
    EXPECT_FALSE(k.helper.wantedCmd) << c.what;
    ASSERT_TRUE(k.helper.record.has_value()) << c.what;
    EXPECT_EQ(k.helper.record->lim.vel, 2.5) << c.what;
    // The own target position, carried as it stands.
    EXPECT_EQ(k.helper.record->refPose.pos, k.target.get().pos) << c.what;
    EXPECT_EQ(k.helper.record->targetPos, k.target.get().addAxes) << c.what;
    // Lengths: halves of the segments at most, the option's in mode 0.
    const double e1 = job::TestAccess::getEffL1(k.pre.job);
    const double e2 = job::TestAccess::getEffL2(k.pre.job);
    EXPECT_GT(e1, 0.0) << c.what;
    EXPECT_LE(e1, lPre * 0.5 - 1e-6 + 1e-15) << c.what;
    EXPECT_LE(e2, lPost * 0.5 - 1e-6 + 1e-15) << c.what;
    if (c.mode == 0) {
      EXPECT_DOUBLE_EQ(e1, std::fmin(c.d1, lPre * 0.5 - 1e-6)) << c.what;
      EXPECT_DOUBLE_EQ(e2, std::fmin(c.d2, lPost * 0.5 - 1e-6)) << c.what;
    }
    // Both paths are cut to the transition's ends, which lie on them.
    const Eigen::Vector3d tPre = (b - o).normalized();
    const Eigen::Vector3d tPost = (c.c - b).normalized();
    EXPECT_LT(relDiff(k.pre.line.end.pos, b - tPre * e1), 1e-12) << c.what;
    EXPECT_LT(relDiff(k.post.line.start.pos, b + tPost * e2), 1e-12) << c.what;
    double m = 0.0;
    ASSERT_EQ(k.helper.pos.getGeoParamMax(m), 0u) << c.what;
    ASSERT_GT(m, 0.0) << c.what;
    Eigen::Vector3d p;
    Eigen::Vector3d d1;
    Eigen::Vector3d d2;
    // Start: position, tangent and curvature of the cut pre-corner path.
    ASSERT_EQ(k.helper.pos.getGeoPos(0.0, p, PATH_REF_START), 0u);
    EXPECT_LT(relDiff(p, k.pre.line.end.pos), 1e-9) << c.what;
    ASSERT_EQ(k.helper.pos.getGeoPosDeriv(0.0, d1, math::DERIV_1, PATH_REF_START), 0u);
    ASSERT_EQ(k.helper.pos.getGeoPosDeriv(0.0, d2, math::DERIV_2, PATH_REF_START), 0u);
    EXPECT_LT(relDiff(d1, tPre), 1e-9) << c.what;
    EXPECT_LT(d2.norm(), 1e-9) << c.what;
    // End: those of the cut post-corner path.
    ASSERT_EQ(k.helper.pos.getGeoPos(m, p, PATH_REF_START), 0u);
    EXPECT_LT(relDiff(p, k.post.line.start.pos), 1e-9) << c.what;
    ASSERT_EQ(k.helper.pos.getGeoPosDeriv(m, d1, math::DERIV_1, PATH_REF_START), 0u);
    ASSERT_EQ(k.helper.pos.getGeoPosDeriv(m, d2, math::DERIV_2, PATH_REF_START), 0u);
    EXPECT_LT(relDiff(d1, tPost), 1e-9) << c.what;
    EXPECT_LT(d2.norm(), 1e-9) << c.what;
    // The corner: within the tolerance in mode 1, dense sampling.
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= 4000; ++i) {
      ASSERT_EQ(k.helper.pos.getGeoPos(m * i / 4000.0, p, PATH_REF_START), 0u);
      nearest = std::fmin(nearest, (p - b).norm());
    }
    if (c.mode == 1) {
      EXPECT_LE(nearest, c.eps * (1.0 + 1e-6)) << c.what;
      // Not needlessly short: twice the lengths would no longer fit, unless at the bound.
      if (e1 < std::fmin(lPre, lPost) * 0.25) {
        EXPECT_GT(nearest, c.eps * 0.3) << c.what;
      }
    }
    EXPECT_GT(nearest, 0.0) << c.what;
  }
}

// Option values the corner job meets: faulty ones leave the corner (a
// tolerance that is not a number would keep the search going for ever),
// unusual but usable ones round it.
TEST_F(PolyTransTest, OptionValuesAtTheCorner) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  const struct {
    const char* what;
    double d1, d2, eps;
    std::uint32_t mode;
    JobResult expected;
  } cases[] = {
      {"length zero", 0.0, 0.2, 0.0, 0, 0u},
      {"length negative", 0.1, -0.2, 0.0, 0, 0u},
      {"tolerance zero", 0.0, 0.0, 0.0, 1, 0u},
      {"tolerance not a number", 0.0, 0.0, NaN, 1, 0u},
      {"tolerance infinite", 0.0, 0.0, std::numeric_limits<double>::infinity(), 1, JOB_INSERT_CMD},
      {"length infinite", std::numeric_limits<double>::infinity(), 0.2, 0.0, 0, JOB_INSERT_CMD},
      {"length not a number", NaN, 0.2, 0.0, 0, JOB_INSERT_CMD},
      {"unknown mode with lengths", 0.1, 0.2, 0.0, 2, JOB_INSERT_CMD},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, y);
    k.opt.getRef() = {c.d1, c.d2, c.eps, c.mode, 0};
    EXPECT_EQ(k.run(), c.expected) << c.what;
    EXPECT_EQ(k.helper.calls, c.expected == JOB_INSERT_CMD ? 1 : 0) << c.what;
    if (c.expected != JOB_INSERT_CMD) {
      EXPECT_EQ(k.pre.line.end.pos, b) << c.what;
      EXPECT_EQ(k.post.line.start.pos, b) << c.what;
    }
  }
}

TEST_F(PolyTransTest, FailedInsertionCutsNothing) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  const struct {
    const char* what;
    cmd::CmdResult helperResult;
    bool nullGeometry;
    bool linearPosition;
    JobResult expected;
  } cases[] = {
      {"insertion refused", 0xF0000016u, false, false, 0xF0000004u},
      {"no geometry handed back", 0u, true, false, 0xF0000004u},
      {"inserted path is not a polynomial", 0u, false, true, 0xF0000004u},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, y);
    k.helper.result = c.helperResult;
    k.helper.giveNull = c.nullGeometry;
    JobObjGeoLinearPos line;
    if (c.linearPosition) k.helper.geo.setGeoPosItf(&line);
    EXPECT_EQ(k.run(), c.expected) << c.what;
    EXPECT_EQ(k.pre.line.end.pos, b) << c.what;
    EXPECT_EQ(k.post.line.start.pos, b) << c.what;
  }
}

}  // namespace

namespace {

// A tolerance that no transition meets: the search narrows the lengths to
// nothing, the inserted path refuses a transition without length, and the
// corner stays as it was.
TEST_F(PolyTransTest, ToleranceThatIsNeverMetEndsTheSearch) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  InsertingCorner k(o, b, y);
  k.opt.getRef() = {0.0, 0.0, 1e-300, 1, 0};
  EXPECT_TRUE(isMotionFailure(k.run()));
  EXPECT_EQ(k.pre.line.end.pos, b);
  EXPECT_EQ(k.post.line.start.pos, b);
}


// A feed group that cannot reduce a pose to its coordinates.
class UnstrippableFeedGroup : public geo_test::FeedGroupDouble {
 public:
  UnstrippableFeedGroup() : FeedGroupDouble(geo_test::FG_XYZ) {}
  JobResult stripKinPose(cmd::KinPose&) override { return 0xF0000004u; }
};

// An error inside the distance test, wherever it arises, is the test's
// error: its own trace, then the test's, then the search's, in that order.
TEST_F(PolyTransTest, ErrorsOfTheDistanceTestAreTracedAsTheTestsErrors) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  const struct {
    const char* what;
    double eps;
    bool unstrippable;
    JobResult expected;
    std::vector<std::string> texts;
  } cases[] = {
      // The search narrows the lengths to nothing, which the inserted path
      // refuses to measure.
      {"length of the transition refused", 1e-300, false, 0xF0000016u,
       {"can't get length of spline path: 0xf0000016", "eps distance check failed: 0xf0000016",
        "pathFitsEpsParameter() failed with error code: 0xf0000016"}},
      {"corner not reduced to the feed group", 0.01, true, 0xF0000004u,
       {"eps distance check failed: 0xf0000004", "pathFitsEpsParameter() failed with error code: 0xf0000004"}},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, y);
    UnstrippableFeedGroup fg;
    if (c.unstrippable) k.pre.fgPtr.set(&fg);
    k.opt.getRef() = {0.0, 0.0, c.eps, 1, 0};
    jobs_test::TraceCapture traces;
    EXPECT_EQ(k.run(), c.expected) << c.what;
    std::vector<std::string> own;
    for (const auto& line : traces.lines()) {
      if (line.file.find("job_obj_poly_trans") != std::string::npos) own.push_back(line.text);
    }
    EXPECT_EQ(own, c.texts) << c.what;
    EXPECT_EQ(k.pre.line.end.pos, b) << c.what;
    EXPECT_EQ(k.post.line.start.pos, b) << c.what;
  }
}


// On a path so long that neighbouring numbers near the corner lie further
// apart than 1e-6, neither the search for the point nearest the corner nor
// the search for the lengths can narrow to 1e-6: the middle of two
// neighbours is one of them. The first stops where its ends are
// neighbours, the second after its bound of passes; the corner stays.
TEST_F(PolyTransTest, ASearchThatCannotNarrowEndsAfterItsBound) {
  const Eigen::Vector3d o(0, 0, 0), b(1e12, 0, 0), y(1e12, 1e12, 0);
  InsertingCorner k(o, b, y);
  k.opt.getRef() = {0.0, 0.0, 1e11, 1, 0};
  EXPECT_EQ(k.run(), 0xF0000004u);
  EXPECT_EQ(k.helper.calls, 1);
  EXPECT_EQ(k.pre.line.end.pos, b);
  EXPECT_EQ(k.post.line.start.pos, b);
}


// The geometries of both commands and their feed groups are needed for the
// corner; one that is not there is refused once the next command is known
// to take part, and nothing is cut. The own feed group is an input of the
// job; without it the corner could not be measured either.
TEST_F(PolyTransTest, MissingGeometryOrFeedGroupIsRefused) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  enum Missing { OWN_GEO, POST_GEO, POST_FG, OWN_FG, OBJECT };
  const struct {
    const char* what;
    Missing missing;
    bool postHasJob;
    JobResult expected;
  } cases[] = {
      {"own geometry", OWN_GEO, true, 0xF000000Cu},
      {"next command's geometry", POST_GEO, true, 0xF000000Cu},
      {"next command's feed group", POST_FG, true, 0xF000000Cu},
      {"own feed group", OWN_FG, true, 0xF000000Cu},
      // Without a transition job on the next command the corner stays, and
      // what it lacks is not asked for.
      {"next command's geometry, no transition job", POST_GEO, false, 0u},
      // Without the motion object there is no look-ahead to find the next
      // command: no transition.
      {"motion object", OBJECT, true, 0u},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, y);
    if (!c.postHasJob) k.post.cmd.jobObjects.clear();
    switch (c.missing) {
      case OWN_GEO: k.pre.geoPtr.set(nullptr); break;
      case POST_GEO: k.post.geoPtr.set(nullptr); break;
      case POST_FG: k.post.fgPtr.set(nullptr); break;
      case OWN_FG: k.pre.fgPtr.set(nullptr); break;
      case OBJECT: k.objPtr.set(nullptr); break;
    }
    jobs_test::TraceCapture traces;
    EXPECT_EQ(k.run(), c.expected) << c.what;
    EXPECT_EQ(traces.count("path geometry interface or FeedGroup is not set correct"), c.expected == 0u ? 0u : 1u)
        << c.what;
    EXPECT_EQ(k.helper.calls, 0) << c.what;
    EXPECT_EQ(k.pre.line.end.pos, b) << c.what;
    EXPECT_EQ(k.post.line.start.pos, b) << c.what;
  }
}

}  // namespace

namespace {

// Every refusal on the way to the inserted command writes its own error
// trace, and only that one; the corner stays as it was.
TEST_F(PolyTransTest, EachRefusalWritesItsErrorTrace) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  enum Setup { NONE, LOOK_AHEAD_FAILS, NO_HELPER, NULL_HELPER, INSERT_REFUSED, NO_GEOMETRY, LINEAR_POSITION };
  const struct {
    const char* what;
    Setup setup;
    double d1, d2, eps;
    std::uint32_t mode;
    JobResult expected;
    int insertions;
    const char* text;
  } cases[] = {
      {"faulty length", NONE, -0.1, 0.1, 0.0, 0, 0u, 0,
       "Faulty polynomial transition parameter! Mode_L1L2, l1:-0.100000, l2:0.100000"},
      {"faulty tolerance", NONE, 0.0, 0.0, 0.0, 1, 0u, 0,
       "Faulty polynomial transition parameter! Mode_EPS, eps:0.000000"},
      // Comparing a tolerance that is not a number would raise the invalid
      // flag; it is a faulty value like one not above 0.
      {"tolerance not a number", NONE, 0.0, 0.0, NaN, 1, 0u, 0,
       "Faulty polynomial transition parameter! Mode_EPS, eps:nan"},
      {"look-ahead fails", LOOK_AHEAD_FAILS, 0.1, 0.1, 0.0, 0, 0xF0000016u, 0, "Error 0xf0000016 from LookAhead"},
      {"no insertion helper published", NO_HELPER, 0.1, 0.1, 0.0, 0, 0xF000000Au, 0,
       "Could not read the insert command helper: 0xf000000a"},
      // Under the bare steps a null helper would be called.
      {"insertion helper is null", NULL_HELPER, 0.1, 0.1, 0.0, 0, 0xF000000Cu, 0,
       "Could not read the insert command helper: 0xf000000c"},
      {"insertion refused", INSERT_REFUSED, 0.1, 0.1, 0.0, 0, 0xF0000004u, 1,
       "insertNewKinCmd() failed with error code: 0xf0000016"},
      {"no geometry handed back", NO_GEOMETRY, 0.1, 0.1, 0.0, 0, 0xF0000004u, 1,
       "Something is wrong with the pathGeometry interface!"},
      {"inserted path is not a polynomial", LINEAR_POSITION, 0.1, 0.1, 0.0, 0, 0xF0000004u, 1,
       "Wrong path type from inserted command!"},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, y);
    k.opt.getRef() = {c.d1, c.d2, c.eps, c.mode, 0};
    JobObjGeoLinearPos line;
    switch (c.setup) {
      case NONE: break;
      case LOOK_AHEAD_FAILS: k.kin.lookAhead.result = 0xF0000016u; break;
      case NO_HELPER: break;
      case NULL_HELPER: k.helperPtr.set(nullptr); break;
      case INSERT_REFUSED: k.helper.result = 0xF0000016u; break;
      case NO_GEOMETRY: k.helper.giveNull = true; break;
      case LINEAR_POSITION: k.helper.geo.setGeoPosItf(&line); break;
    }
    // A corner whose command publishes no insertion helper at all.
    Corner bare(o, b, y);
    bare.opt.getRef() = k.opt.get();
    jobs_test::TraceCapture traces;
    EXPECT_EQ(c.setup == NO_HELPER ? bare.run() : k.run(), c.expected) << c.what;
    std::vector<std::string> own;
    for (const auto& l : traces.lines()) {
      if (l.file.find("job_obj_poly_trans") == std::string::npos) continue;
      own.push_back(l.text);
      EXPECT_EQ(l.mainCode, TRACE_ERROR_MAIN_CODE) << c.what;
    }
    EXPECT_EQ(own, std::vector<std::string>{c.text}) << c.what;
    EXPECT_EQ(k.helper.calls, c.insertions) << c.what;
    const Corner& used = c.setup == NO_HELPER ? bare : k;
    EXPECT_EQ(used.pre.line.end.pos, b) << c.what;
    EXPECT_EQ(used.post.line.start.pos, b) << c.what;
  }
}

}  // namespace

namespace {

// Both cuts are tried; each refusal is traced, and the answer is that of
// the cut of the post-corner path, the last one made.
TEST_F(PolyTransTest, RefusedCutsAreTracedAndTheLastCutAnswers) {
  const Eigen::Vector3d o(0, 0, 0), b(1, 0, 0), y(1, 1, 0);
  const struct {
    const char* what;
    JobResult preRefuses, postRefuses, expected;
    std::vector<std::string> texts;
  } cases[] = {
      {"pre-corner path refuses its end", 0xF0000016u, 0u, JOB_INSERT_CMD,
       {"setGeoPathEndPos of the pre corner command failed: 0xf0000016"}},
      {"post-corner path refuses its start", 0u, 0xF0000017u, 0xF0000017u,
       {"setGeoPathStartPos of the post corner command failed: 0xf0000017"}},
      {"both refuse", 0xF0000016u, 0xF0000017u, 0xF0000017u,
       {"setGeoPathEndPos of the pre corner command failed: 0xf0000016",
        "setGeoPathStartPos of the post corner command failed: 0xf0000017"}},
  };
  for (const auto& c : cases) {
    InsertingCorner k(o, b, y);
    k.pre.line.refuseEnd = c.preRefuses;
    k.post.line.refuseStart = c.postRefuses;
    jobs_test::TraceCapture traces;
    EXPECT_EQ(k.run(), c.expected) << c.what;
    std::vector<std::string> own;
    for (const auto& l : traces.lines()) {
      if (l.file.find("job_obj_poly_trans") == std::string::npos) continue;
      own.push_back(l.text);
      EXPECT_EQ(l.mainCode, TRACE_ERROR_MAIN_CODE) << c.what;
    }
    EXPECT_EQ(own, c.texts) << c.what;
    EXPECT_EQ(k.helper.calls, 1) << c.what;
    // The path that took its cut ends or starts at the transition.
    EXPECT_EQ(k.pre.line.end.pos == b, c.preRefuses != 0u) << c.what;
    EXPECT_EQ(k.post.line.start.pos == b, c.postRefuses != 0u) << c.what;
  }
}

}  // namespace
