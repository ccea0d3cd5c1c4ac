/*
 * Runs the singularity job through registration, detection and handling on a simulated two-link
 * arm, and checks the stretch it finds, the split and joint move it asks for, and the codes and
 * diagnoses it gives. SingCmd publishes the job's inputs into the command's job data handler, from
 * which the job picks them up at registration. Detection leaves its result in a record that the
 * tests read through TestAccess, and handling follows on the same job object. Helpers notes the
 * requests without carrying them out, and Geometry notes the poses set on it, so both can be
 * compared with the joint path.
 */
#include "motion/core/job/geometry/job_obj_kin_singularity.h"

#include <gtest/gtest.h>

#include <optional>

#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "path_dyn_fixture.h"
#include "test_access.h"
#include "trace_capture.h"
#include "testing/fp_guard.h"

namespace {

using namespace motion::core;
using job::JobObjKinSingularity;
using job::SectionNameList;

class KinSingularityTest : public testing_support::FpCleanTest {};

// A two-link arm of equal links on a straight line at distance y0 from its
// base: where the line passes the base the first joint turns by half a
// revolution over a very short way.
jobs_test::AxisPath lineByTheBase(double y0, double from, double to) {
  jobs_test::AxisPath p;
  // The way s starts at 0 while x starts at from, so the base is passed at s = -from. With from =
  // -0.2 and to = 0.25 the path is 0.45 long and passes the base at 0.2, the centre the tests
  // expect.
  p.length = to - from;
  p.axes = 2;
  // The parameters are captured by value, because the path outlives this call.
  p.joints = [=](double s, double* q) {
    const double l = 0.3;
    const double x = from + s, y = y0;
    // Law of cosines for the elbow angle. At the base with y = 1e-7 the quotient is (1e-14 - 0.18)
    // / 0.18, a hair above -1; rounding could push it below, and acos would then return NaN. The
    // clamp prevents that.
    const double c2 = std::clamp((x * x + y * y - 2 * l * l) / (2 * l * l), -1.0, 1.0);
    // acos gives 0 to pi, so the same one of the two elbow positions is used along the whole line
    // and the joint values do not switch between them.
    const double q2 = std::acos(c2);
    // With equal links the subtracted angle is half of q2. The fast turn comes from the first
    // term: at y = 1e-7 it falls from 135 to 45 degrees between x = -1e-7 and x = 1e-7.
    q[0] = std::atan2(y, x) - std::atan2(l * std::sin(q2), l + l * c2);
    q[1] = q2;
  };
  return p;
}

// The arm's forward transformation: joint values to the tip.
Eigen::Vector3d tip(const double* q) {
  // Must be the link length used in lineByTheBase, otherwise the tip no longer lies on the line
  // its joint values were made for.
  const double l = 0.3;
  return {l * std::cos(q[0]) + l * std::cos(q[0] + q[1]), l * std::sin(q[0]) + l * std::sin(q[0] + q[1]), 0.0};
}

// A path command whose transformation and geometry answers a test can bend, to make the job meet
// an error or a disagreement at a chosen point.
class ArmCmd : public jobs_test::PathCmd {
 public:
  using PathCmd::PathCmd;
  // The joint values arrive in addAxes and only the position is filled in; the coordinate systems
  // are ignored. With fwdScale = 3.0 a tip 0.01 beside the base is reported at 0.03.
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    out = cmd::KinPose{};
    out.pos = tip(in.addAxes.data()) * fwdScale;
    return 0;
  }
  std::uint32_t runGeometryJobList(double s) override {
    // The run is counted here because the base class is not called on this branch. It also takes
    // precedence over geometryResult.
    if (anyWay) return ++geometryRuns, 0u;
    // A forced code is returned before the base class runs, so no joint values are computed for
    // that way.
    return geometryResult != 0 ? geometryResult : PathCmd::runGeometryJobList(s);
  }
  // A geometry that answers at any way, the axes standing still.
  bool anyWay = false;
  // Other than 1: a transformation that disagrees with the path.
  double fwdScale = 1.0;
  std::uint32_t geometryResult = 0;
};

// Split and insertion as the singularity job sees them.
class Helpers : public cmd::IInsertCmdHelper, public cmd::ISplitCmdHelper {
 public:
  cmd::CmdResult insertNewKinCmd(const cmd::ICmd* parent, cmd::kin::KinCmdType t, const IContainer& values,
                                 const cmd::kin::IKinCmd** newCmd, const cmd::GeometryRWDatum** newGeometry,
                                 unsigned start, bool other) override {
    // The arguments are noted before the forced result is looked at, so a refused insertion still
    // counts as one attempt.
    ++inserts;
    insertParent = parent;
    type = t;
    insertStart = start;
    insertOther = other;
    // A container of another type leaves record empty, which the pass test would report as a
    // missing joint move.
    if (const auto* rec = containerCast<bundle_if::KinCmdMoveDirectDatum>(&values)) record = rec->get();
    // On refusal both output pointers stay as the caller had them.
    if (insertResult != 0u) return insertResult;
    // newCommand is null unless a test sets it, so the job can get success together with a null
    // command and still has to complete the insertion.
    if (newCmd != nullptr) *newCmd = newCommand;
    if (newGeometry != nullptr) *newGeometry = &geoDatum;
    return 0u;
  }
  // Answers with an error and leaves the outputs untouched, so no following command can be taken
  // from this double.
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
  cmd::CmdResult splitKinCmd(cmd::kin::IKinCmd& c, double at, cmd::kin::IKinCmd** newCmd,
                             const cmd::GeometryRWDatum** newGeometry, unsigned start, bool other) override {
    // Only notes the request: the path keeps its length, and the outputs are not filled even on
    // success. Whether the caller passed any output is kept in splitOutputs.
    ++splits;
    splitCmd = &c;
    splitAt = at;
    splitStart = start;
    splitOther = other;
    splitOutputs = newCmd != nullptr || newGeometry != nullptr;
    return splitResult;
  }
  int inserts = 0;
  int splits = 0;
  const cmd::ICmd* insertParent = nullptr;
  cmd::kin::KinCmdType type{};
  unsigned insertStart = 0;
  // Starts as the opposite of what the tests expect, like splitAt, splitOther and splitOutputs
  // below, so a call that was not made cannot pass for a correct one.
  bool insertOther = true;
  std::optional<cmd::kin::KinCmdMoveDirectDataT> record;
  cmd::kin::IKinCmd* splitCmd = nullptr;
  double splitAt = -1.0;
  unsigned splitStart = 0;
  bool splitOther = true;
  bool splitOutputs = true;
  cmd::CmdResult insertResult = 0u;
  cmd::CmdResult splitResult = 0u;
  const cmd::kin::IKinCmd* newCommand = nullptr;
  // Holds null until withHelpers points it at the inserted geometry.
  cmd::GeometryRWDatum geoDatum{nullptr};
};

// One command with everything the job reads, and the job itself. The member order matters: rw is
// bound to cmd while it is built, so cmd comes first, and job comes last so that it is destroyed
// before the data it was registered with.
struct SingCmd {
  // leaveOut: the data id of one datum of the command left unpublished.
  SingCmd(jobs_test::AxisPath p, double eps, std::uint64_t leaveOut = 0) : cmd(std::move(p)) {
    // The tolerance for the detection: 0 switches it off, and it also sets how far before and
    // after the centre the joint move reaches.
    kin.cfg.getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::SINGULARITY_EPSILON, eps);
    cmdPtr.set(&cmd);
    objPtr.set(&kin);
    geo.set(nullptr);
    job::IJobDataHandler& h = cmd.handler;
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_initPrep, "t", axsCfg);
    publishJobData(h, SectionNameList::g_geometryPathACS, "t", cmd.kinPos);
    geoRW.set(&rw);
    publishJobData(h, SectionNameList::g_cmdData, "t", geoRW);
    kinCfg.set(&kin.cfg);
    // Every command publishes its helpers; the tests without them leave
    // them null.
    auto publish = [&h, leaveOut](const job::IJobSection& s, auto& datum) {
      // Only the three data published through this lambda can be left out; those above are present
      // in every test. With the default of 0 all three are published.
      if (datum.getMyID() != leaveOut) publishJobData(h, s, "t", datum);
    };
    publish(SectionNameList::g_objData, kinCfg);
    publish(SectionNameList::g_cmdData, insertPtr);
    publish(SectionNameList::g_cmdData, splitPtr);
  }
  // The interpolation length through the read-write geometry view.
  // Its poses are the tip of the arm on the path.
  class Geometry : public jobs_test::LengthGeometry, public job::IGeometryReadWrite {
   public:
    // Reads the path length while it is being built, so a test that wants another length has to
    // change the path before it constructs SingCmd.
    explicit Geometry(jobs_test::PathCmd& c) : LengthGeometry(c.path.length), cmd(c) {}
    using LengthGeometry::getFlagAddAxesMove;
    job::JobResult getGeoKinPoseFromIpoParam(double a, cmd::KinPose& p, job::PathReference) override {
      // Room for sixteen axes, of which the arm's path sets two; the others stay 0.
      double q[16] = {};
      cmd.path.joints(a, q);
      p = cmd::KinPose{};
      p.pos = tip(q);
      return 0;
    }
    // Like the other forwards here, this gives the read-write view the same answer as
    // LengthGeometry gives.
    job::JobResult getGeoKinPoseStart(cmd::KinPose& p) const override { return LengthGeometry::getGeoKinPoseStart(p); }
    job::JobResult getGeoKinPoseEnd(cmd::KinPose& p) const override { return LengthGeometry::getGeoKinPoseEnd(p); }
    job::JobResult getGeoDerivFromIpoParam(double a, cmd::KinPose& p, job::DerivOrder o, job::PathReference r) override {
      return LengthGeometry::getGeoDerivFromIpoParam(a, p, o, r);
    }
    job::JobResult getGeoKinPoseDerivsAllFromIpoParam(double a, job::KinPoseAndDerivs& p, job::DerivOrder o,
                                                      job::PathReference r) override {
      return LengthGeometry::getGeoKinPoseDerivsAllFromIpoParam(a, p, o, r);
    }
    job::JobResult getGeoPathLength(double& l) override { return LengthGeometry::getGeoPathLength(l); }
    job::JobResult getGeoIpoLength(double& l) override { return LengthGeometry::getGeoIpoLength(l); }
    job::JobResult getGeoPosPathLength(double& l) override { return LengthGeometry::getGeoPosPathLength(l); }
    job::JobResult getGeoOriPathLength(double& l) override { return LengthGeometry::getGeoOriPathLength(l); }
    job::JobResult getGeoAddAxesPathLength(double& l) override { return LengthGeometry::getGeoAddAxesPathLength(l); }
    std::uint32_t getGeoPosPathType() const override { return 0; }
    std::uint32_t getGeoOriPathType() const override { return 0; }
    std::uint32_t getGeoAddAxesPathType() const override { return 0; }
    cmd::KinPoseInfo getKinPoseInfo() const override {
      cmd::KinPoseInfo info;
      // Only the position capability is set; the rest of the info keeps its defaults.
      info.posCap = cmd::PosCap::POS_3D;
      return info;
    }
    double getRotToLinFactor() const override { return 1.0; }
    job::JobResult getFlagPosMove(bool& m) override { return LengthGeometry::getFlagPosMove(m); }
    job::JobResult getFlagOriMove(bool& m) override { return LengthGeometry::getFlagOriMove(m); }
    job::JobResult getFlagAddAxesMove(bool& m) override { return LengthGeometry::getFlagAddAxesMove(m); }
    // The pose is noted but not fed back: getGeoKinPoseStart keeps answering from LengthGeometry.
    // The same holds for the end pose, so a cut does not shorten the path a test goes on to
    // evaluate.
    job::JobResult setGeoKinPoseStart(const cmd::KinPose& p) override { return start = p, 0; }
    job::JobResult setGeoKinPoseEnd(const cmd::KinPose& p) override { return end = p, 0; }
    job::IGeoPos* getGeoPosItf() const override { return nullptr; }
    job::IGeoOri* getGeoOriItf() const override { return nullptr; }
    job::IGeoAddAxes* getGeoAddAxesItf() const override { return nullptr; }
    double getParSubPosByPar(double p) override { return p; }
    double getParSubOriByPar(double p) override { return p; }
    double getParSubAddAxesByPar(double p) override { return p; }
    jobs_test::PathCmd& cmd;
    // An empty value means that the job has not set the pose, which is how the tests see that
    // nothing was cut.
    std::optional<cmd::KinPose> start;
    std::optional<cmd::KinPose> end;
  };
  // The command library's helpers behind the published data.
  void withHelpers() {
    // Called after construction, when both pointers are already published as null, and before the
    // job registers its inputs.
    insertPtr.set(&helpers);
    splitPtr.set(&helpers);
    // The start pose the job sets on the new command's geometry ends up in inserted.start.
    helpers.geoDatum.set(&inserted);
  }
  ArmCmd cmd;
  jobs_test::KinDouble kin;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo{nullptr};
  job::KinAxsCfgJD axsCfg;
  Geometry rw{cmd};
  Helpers helpers;
  // Stands for the command made by the insertion. It has a default path; the tests use its address
  // and its job data handler.
  jobs_test::PathCmd insertedCmd{jobs_test::AxisPath{}};
  Geometry inserted{insertedCmd};
  NamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr___t> insertPtr{nullptr};
  NamedType<cmd::ISplitCmdHelper*, ISplitCmdHelperPtr___t> splitPtr{nullptr};
  NamedType<job::IGeometryReadWrite*, IGeometryReadWritePtr___t> geoRW{nullptr};
  NamedType<const cfg::IKinCfg*, ObjKinCfg___t> kinCfg{nullptr};
  JobObjKinSingularity job;
};

// The command, the object, the kinematics configuration and both helpers
// are read without registering; a missing one fails the registration with
// the read's code.
TEST_F(KinSingularityTest, EveryInputOfTheCommandIsRequired) {
  const struct {
    const char* what;
    std::uint64_t missing;
  } cases[] = {
      {"kinematics configuration", NamedType<const cfg::IKinCfg*, ObjKinCfg___t>::getMyID()},
      {"insertion helper", NamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr___t>::getMyID()},
      {"split helper", NamedType<cmd::ISplitCmdHelper*, ISplitCmdHelperPtr___t>::getMyID()},
  };
  for (const auto& c : cases) {
    // The helper pointers are null here, but that is not what fails: a datum published with a null
    // pointer registers without error, as the next test shows. Only an absent datum gives
    // 0xF000000A.
    SingCmd k(lineByTheBase(1e-7, -0.2, 0.25), 0.01, c.missing);
    EXPECT_EQ(k.job.registerInputs(&k.cmd.handler), 0xF000000Au) << c.what;
  }
}

TEST_F(KinSingularityTest, StretchAtTheBaseIsFoundWithCentreAndHalfWidth) {
  const struct {
    const char* what;
    double y0, from, to, eps;
    bool found;
    double centre;
    // Detection answers 1 when it found a stretch and 0 when it did not. Handling runs after
    // either answer and has to return 0 when there is nothing to pass.
    job::JobResult detect, handle;
  } cases[] = {
      // Without the command library's helpers the stretch cannot be passed.
      {"line by the base", 1e-7, -0.2, 0.25, 0.01, true, 0.2, 1, 0xF0000004u},
      {"detection off", 1e-7, -0.2, 0.25, 0.0, false, 0, 0, 0},
      {"far from the base", 0.1, -0.2, 0.25, 0.01, false, 0, 0, 0},
      {"stretch wider than the tolerance", 1e-7, -0.2, 0.25, 1e-8, true, 0.2, 1, 0xF000001Bu},
      {"path shorter than 1e-6", 1e-7, -1e-7, 3e-7, 0.01, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SingCmd k(lineByTheBase(c.y0, c.from, c.to), c.eps);
    ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u) << c.what;
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u) << c.what;
    EXPECT_EQ(k.job.detectSingularityJob(), c.detect) << c.what;
    const job::FirstKinSingularityT& f = job::TestAccess::getSingularity(k.job);
    EXPECT_EQ(f.found, c.found) << c.what;
    if (c.found) {
      // The search stops at segments shorter than 1e-6, so the centre is only known to about that
      // length.
      EXPECT_NEAR(f.centre, c.centre, 2e-6) << c.what;
      EXPECT_GT(f.halfWidth, 0.0) << c.what;
      // The fast turn takes some 1e-7 of way at y0 = 1e-7. That is far below a tolerance of 0.01
      // but wider than 1e-8, which is why the fourth case finds the stretch and then refuses to
      // pass it.
      EXPECT_LT(f.halfWidth, 1e-5) << c.what;
    }
    EXPECT_EQ(k.job.handleSingularityJob(), c.handle) << c.what;
    if (c.handle == 0xF000001Bu) {
      EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), 0x0C550340u);
    }
  }
}

TEST_F(KinSingularityTest, StretchIsPassedByAnInsertedJointMove) {
  const double eps = 0.01;
  const struct {
    const char* what;
    double to;
    bool split;
  } cases[] = {
      {"stretch inside the path: cut, split, joint move", 0.25, true},
      // centre + eps beyond the end: the move ends at the path end, no split.
      {"stretch near the path end", 0.005, false},
  };
  for (const auto& c : cases) {
    SingCmd k(lineByTheBase(1e-7, -0.2, c.to), eps);
    k.withHelpers();
    ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u) << c.what;
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u) << c.what;
    k.job.detectSingularityJob();
    const job::FirstKinSingularityT f = job::TestAccess::getSingularity(k.job);
    ASSERT_TRUE(f.found) << c.what;
    EXPECT_NEAR(f.centre, 0.2, 2e-6) << c.what;
    EXPECT_GT(f.halfWidth, 0.0) << c.what;
    EXPECT_LE(f.halfWidth, eps) << c.what;
    ASSERT_EQ(k.job.handleSingularityJob(), job::JOB_INSERT_CMD) << c.what;
    // With the centre at 0.2 and eps = 0.01 the move spans 0.19 to 0.21. The first path is 0.45
    // long and is split at 0.21; the second is only 0.205 long, so the move ends there and no rest
    // remains to split off.
    const double b = f.centre - eps;
    const double e = std::fmin(f.centre + eps, k.cmd.path.length);
    EXPECT_EQ(k.helpers.splits, c.split ? 1 : 0) << c.what;
    if (c.split) {
      EXPECT_EQ(k.helpers.splitCmd, &k.cmd) << c.what;
      EXPECT_DOUBLE_EQ(k.helpers.splitAt, e) << c.what;
      // The rest of the path is given the detection section as its start, whereas the joint move
      // below takes its start from the parent.
      EXPECT_EQ(k.helpers.splitStart, SectionNameList::g_singularityDetect.id) << c.what;
      EXPECT_FALSE(k.helpers.splitOther) << c.what;
      EXPECT_FALSE(k.helpers.splitOutputs) << c.what;
    }
    ASSERT_EQ(k.helpers.inserts, 1) << c.what;
    EXPECT_EQ(k.helpers.insertParent, &k.cmd) << c.what;
    EXPECT_EQ(k.helpers.type, cmd::kin::KinCmdType::MOVE_DIRECT_ABS) << c.what;
    EXPECT_EQ(k.helpers.insertStart, cmd::INSERT_START_FROM_PARENT) << c.what;
    EXPECT_FALSE(k.helpers.insertOther) << c.what;
    ASSERT_TRUE(k.helpers.record.has_value()) << c.what;
    EXPECT_EQ(k.helpers.record->cos, cmd::kin::CmdTargetCOS::ACS) << c.what;
    // Joint values continuous: the move ends exactly where the rest of the
    // path starts, and it starts where the cut path ends.
    double qe[16] = {};
    k.cmd.path.joints(e, qe);
    // Compared without a tolerance: the target must be the very values the path gives at e, since
    // any difference would be a step in the joints.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(k.helpers.record->targetPos[i], qe[i]) << c.what << " axis " << i;
    double qb[16] = {};
    k.cmd.path.joints(b, qb);
    // The cut path's end is set on the command's own geometry and the move's start on the inserted
    // one; both have to be the path's pose at b.
    ASSERT_TRUE(k.rw.end.has_value()) << c.what;
    ASSERT_TRUE(k.inserted.start.has_value()) << c.what;
    EXPECT_LT((k.rw.end->pos - tip(qb)).norm(), 1e-12) << c.what;
    EXPECT_LT((k.inserted.start->pos - k.rw.end->pos).norm(), 1e-12) << c.what;
    // The joint move passes the corner region within the tolerance.
    for (int i = 0; i <= 100; ++i) {
      // Both joints are interpolated linearly, and the tip is compared with the path at the same
      // fraction of the way.
      double q[2];
      for (int a = 0; a < 2; ++a) q[a] = qb[a] + (qe[a] - qb[a]) * i / 100.0;
      double ql[16] = {};
      k.cmd.path.joints(b + (e - b) * i / 100.0, ql);
      // In the first case both ends lie 0.01 from the base and the joint move swings the tip round
      // it on a half circle. At i = 50 the tip is therefore 0.01 off the line, within the limit of
      // 0.011.
      EXPECT_LE((tip(q) - tip(ql)).norm(), 1.1 * eps + 1e-9) << c.what << " at " << i;
    }
  }
}

TEST_F(KinSingularityTest, NothingIsCutWhenThePassCannotBeBuilt) {
  const struct {
    const char* what;
    double fwdScale;
    cmd::CmdResult split, insert;
    job::JobResult expected;
    std::uint32_t detail;
    bool helpers;
    // Shows the order of the requests: a refused split ends the handling before any insertion, so
    // the insertion error is traced only when the split went through.
    std::size_t insertTraces;
  } cases[] = {
      {"split refused", 1.0, 0xF0000016u, 0u, 0xF0000004u, 0, true, 0},
      {"insertion refused", 1.0, 0u, 0xF0000016u, 0xF0000004u, 0, true, 1},
      // The joint move, seen through the transformation, leaves the line by
      // more than the tolerance.
      {"joint move strays too far", 3.0, 0u, 0u, 0xF000001Bu, 0x0C550341u, true, 0},
      // Published but null helpers: refused silently, nothing split.
      {"helpers null", 1.0, 0u, 0u, 0xF0000004u, 0, false, 0},
  };
  for (const auto& c : cases) {
    SingCmd k(lineByTheBase(1e-7, -0.2, 0.25), 0.01);
    k.cmd.fwdScale = c.fwdScale;
    if (c.helpers) k.withHelpers();
    jobs_test::TraceCapture traces;
    k.helpers.splitResult = c.split;
    k.helpers.insertResult = c.insert;
    ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u) << c.what;
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u) << c.what;
    k.job.detectSingularityJob();
    ASSERT_TRUE(job::TestAccess::getSingularity(k.job).found) << c.what;
    EXPECT_EQ(k.job.handleSingularityJob(), c.expected) << c.what;
    // The poses may be written only once both split and insertion have succeeded. In the second
    // case the split was accepted, and the command still keeps its end.
    EXPECT_FALSE(k.rw.end.has_value()) << c.what;
    EXPECT_FALSE(k.inserted.start.has_value()) << c.what;
    EXPECT_EQ(traces.count("Error inserting the moveDirect command"), c.insertTraces) << c.what;
    if (!c.helpers) {
      EXPECT_EQ(k.helpers.splits + k.helpers.inserts, 0) << c.what;
    }
    if (c.detail != 0) {
      EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), c.detail) << c.what;
      // The deviation is checked before the first request, so a move that strays too far leaves
      // the helpers uncalled.
      EXPECT_EQ(k.helpers.splits + k.helpers.inserts, 0) << c.what;
    }
  }
}

// The inserted joint move never blends: a blending switch its command
// publishes for writing is set; one it does not publish, or publishes
// read-only, leaves the insertion as it is.
TEST_F(KinSingularityTest, TheInsertedMoveIsKeptFromBlending) {
  enum Publication { NONE, WRITABLE, READ_ONLY };
  const struct {
    const char* what;
    Publication publication;
    bool suppressed;
  } cases[] = {
      {"switch published for writing", WRITABLE, true},
      {"no switch published", NONE, false},
      {"switch published read-only", READ_ONLY, false},
  };
  for (const auto& c : cases) {
    SingCmd k(lineByTheBase(1e-7, -0.2, 0.25), 0.01);
    k.withHelpers();
    // Without this the insertion hands back a null command and the job has no handler in which to
    // look for the switch.
    k.helpers.newCommand = &k.insertedCmd;
    job::JobNamedType<bool, SuppressBlending___t> suppress{false};
    // The switch belongs to the inserted command, so it is published in that command's handler and
    // not in the one the job is registered with.
    job::IJobDataHandler& ih = k.insertedCmd.handler;
    if (c.publication == WRITABLE) {
      ASSERT_EQ(ih.registerPublishMutable(suppress.getMyID(), &SectionNameList::g_cmdData, "t", suppress), 0u);
    } else if (c.publication == READ_ONLY) {
      ASSERT_EQ(publishJobData(ih, SectionNameList::g_cmdData, "t", suppress), 0u);
    }
    ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u) << c.what;
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u) << c.what;
    ASSERT_EQ(k.job.detectSingularityJob(), 1u) << c.what;
    EXPECT_EQ(k.job.handleSingularityJob(), job::JOB_INSERT_CMD) << c.what;
    // Reads the local datum itself, so true means that the job wrote through the publication.
    EXPECT_EQ(suppress.get(), c.suppressed) << c.what;
    // The insertion is completed in all three cases, with or without a switch to set.
    ASSERT_TRUE(k.inserted.start.has_value()) << c.what;
  }
}

// A new detection clears the found flag only: the stretch's centre and half
// width of the run before stay in the published record.
TEST_F(KinSingularityTest, ANewDetectionClearsTheFoundFlagOnly) {
  SingCmd k(lineByTheBase(1e-7, -0.2, 0.25), 0.01);
  ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u);
  ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u);
  ASSERT_EQ(k.job.detectSingularityJob(), 1u);
  // A copy, because the second detection works on the same record and a reference would show the
  // new state.
  const job::FirstKinSingularityT first = job::TestAccess::getSingularity(k.job);
  ASSERT_TRUE(first.found);
  // The second run fails in the geometry, so it finds no stretch that could overwrite the old
  // centre and half width.
  k.cmd.geometryResult = 0xF0000004u;
  EXPECT_EQ(k.job.detectSingularityJob(), 0xF0000004u);
  const job::FirstKinSingularityT& again = job::TestAccess::getSingularity(k.job);
  EXPECT_FALSE(again.found);
  EXPECT_EQ(again.centre, first.centre);
  EXPECT_EQ(again.halfWidth, first.halfWidth);
}

// A geometry that cannot be computed stops the detection with the
// kinematics diagnosis of its kind; the diagnosis has no text of its own.
TEST_F(KinSingularityTest, FailingGeometryStopsTheDetection) {
  const struct {
    std::uint32_t geometry;
    std::uint32_t detail;
  } cases[] = {{0xF000001Du, 0x0C5604A2u}, {0xF0000004u, 0x0C57010Eu}};
  for (const auto& c : cases) {
    SingCmd k(lineByTheBase(1e-7, -0.2, 0.25), 0.01);
    k.cmd.geometryResult = c.geometry;
    ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u);
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u);
    // The geometry's code is passed on unchanged. The main diagnosis is the same for both kinds
    // and only the detail differs: 0xF000001D gives 0x0C5604A2, 0xF0000004 gives 0x0C57010E.
    EXPECT_EQ(k.job.detectSingularityJob(), c.geometry);
    EXPECT_EQ(k.kin.diag.getMainDiagCode(), 0x090F201Du);
    EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), c.detail);
    EXPECT_EQ(k.kin.diag.getDescription(), "");
  }
}

// A length that is infinite or no number gives no segment shorter than
// 1e-6: the search in thirds would never end. The length is refused as one
// that could not be had, before the geometry runs at all.
TEST_F(KinSingularityTest, LengthNotFiniteIsRefusedBeforeTheSearch) {
  // Minus infinity is below 1e-6 as well, yet it must be refused with an error and not answered
  // with 0 like a path that is merely short. NaN makes every less-than comparison false, so a
  // plain length check would let it through.
  const double lengths[] = {HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (const double l : lengths) {
    SCOPED_TRACE(l);
    jobs_test::AxisPath p = lineByTheBase(0.1, -0.2, 0.25);
    p.length = l;
    SingCmd k(p, 0.01);
    // The geometry would now accept any way, so the refusal can only come from the check of the
    // length.
    k.cmd.anyWay = true;
    ASSERT_EQ(k.job.registerOutputs(&k.cmd.handler), 0u);
    ASSERT_EQ(k.job.registerInputs(&k.cmd.handler), 0u);
    EXPECT_EQ(k.job.detectSingularityJob(), 0xF0000004u);
    EXPECT_EQ(k.cmd.geometryRuns, 0);
    EXPECT_FALSE(job::TestAccess::getSingularity(k.job).found);
    // Unlike a failing geometry, a refused length sets no diagnosis.
    EXPECT_EQ(k.kin.diag.getMainDiagCode(), 0u);
  }
}

}  // namespace
