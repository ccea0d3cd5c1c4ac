// The kinematics jog on a straight path whose joints are its Cartesian
// coordinates: the end at the first position limit or the increment,
// from outside the limits as far as no axis gets worse, short of a safe
// zone, pulled back before a singular stretch; refused directions and
// increments with their diagnoses.

#include "motion/core/job/geometry/job_obj_kin_jog.h"
#include "kin_cmd_defaults.h"

#include <gtest/gtest.h>

#include "test_access.h"

#include <cmath>
#include <limits>

#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/job/job_list.h"
#include "line_geometry.h"
#include "path_dyn_fixture.h"
#include "testing/fp_guard.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;

class JogCmd : public jobs_test::CmdStub, public kin_test::KinCmdDefaults {
 public:
  explicit JogCmd(std::uint32_t type) : m_type(type) { frame.command = this; }
  cmd::ICmdFrame* getFrame() const override { return &frame; }
  cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  const cmd::kin::IKinCmd* toIKinCmd() const override { return this; }
  cmd::ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(m_type); }
  cmd::CmdResult runFwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    return out = in, 0;
  }
  cmd::CmdResult runBwdTrafoJobList(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys, cmd::CoordSys) override {
    if (refuseBwd) return 0xF0110004u;
    out = in;
    for (int i = 0; i < 3; ++i) out.addAxes[static_cast<std::size_t>(i)] = in.pos[i];
    return 0;
  }
  bool refuseBwd{false};
  // Poses with x beyond failBeyondX: the geometry job list answers failure.
  double failBeyondX{HUGE_VAL};
  std::uint32_t failure{0xF000001Du};
  std::uint32_t runGeometryJobList(double s) override {
    const cmd::KinPose p = geo->at(s);
    if (p.pos.x() > failBeyondX) return failure;
    for (int i = 0; i < 3; ++i) kinPos.getRef().addAxes[static_cast<std::size_t>(i)] = p.pos[i];
    return 0;
  }
  mutable jobs_test::LinkedFrame frame;
  jobs_test::LineGeo* geo{nullptr};
  JobNamedType<cmd::KinPose, KinematicsPos___t> kinPos;

 private:
  std::uint32_t m_type;
};

// A wall: every point with x above it violates the zone "wall".
class Wall : public ISafeZones {
 public:
  explicit Wall(double x) : m_x(x) {}
  std::int32_t checkLinePCS(const Eigen::Vector3d& a, const Eigen::Vector3d& b, std::uint32_t& detail,
                            std::string& zone, safe_zones::Uncovered&) override {
    if (std::max(a.x(), b.x()) <= m_x) return 0;
    detail = 0x0C550332u;
    zone = "wall";
    return 1;
  }

 private:
  double m_x;
};

struct Jog {
  Jog(std::uint32_t type, Eigen::Vector3d start, double lo, double hi) : cmd(type) {
    for (std::size_t i = 0; i < 3; ++i) {
      cfgs.push_back(std::make_unique<cfg::AxsCfg>(&diag, &stateMachine));
      cfgs.back()->setLimPosMin(lo);
      cfgs.back()->setLimPosMax(hi);
      axsCfg.getRef().cfg[i] = cfgs.back().get();
    }
    geo.info.posCap = cmd::PosCap::POS_3D;
    geo.start.pos = start;
    geo.end.pos = start;
    cmd.geo = &geo;
    cmdPtr.set(&cmd);
    objPtr.set(&kin);
    geoPtr.set(&geo);
    kinCfg.set(&kin.cfg);
    inPos.getRef().pos = Eigen::Vector3d(7, 7, 7);
    publishJobData(h, SectionNameList::g_objData, "t", objPtr);
    publishJobData(h, SectionNameList::g_objData, "t", kinCfg);
    publishJobData(h, SectionNameList::g_cmdData, "t", axsCfg);
    publishJobData(h, SectionNameList::g_cmdData, "t", cmdPtr);
    publishJobData(h, SectionNameList::g_cmdData, "t", jogData);
    publishJobData(h, SectionNameList::g_cmdData, "t", geoPtr);
    publishJobData(h, SectionNameList::g_geometryPathACS, "t", cmd.kinPos);
    h.registerPublishMutable(sing.getMyID(), &SectionNameList::g_singularityDetect, "t", sing);
    publishJobData(h, SectionNameList::g_setCmdEndPosACS, "t", inPos);
  }
  void withWall(double x) {
    wall = std::make_unique<Wall>(x);
    zones.set(wall.get());
    publishJobData(h, SectionNameList::g_cmdData, "t", zones);
  }
  JobResult run(const std::array<double, 16>& dir, double incr = 0.0) {
    for (std::size_t i = 0; i < 16; ++i) jogData.getRef().jogDir[i] = dir[i];
    jogData.getRef().jogIncr = incr;
    const MotionResult r = job.registerInputs(&h);
    if (r != 0u) return r;
    if (job.registerOutputs(&h) != 0u) return 0xFFFFFFFFu;
    return job.calculateJogTargetPos();
  }
  jobs_test::RecordingDia diag;
  jobs_test::ConfigState stateMachine;
  std::vector<std::unique_ptr<cfg::AxsCfg>> cfgs;
  jobs_test::KinDouble kin;
  JogCmd cmd;
  jobs_test::LineGeo geo;
  JobDataHandler h;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t> geoPtr{nullptr};
  NamedType<const cfg::IKinCfg*, ObjKinCfg___t> kinCfg{nullptr};
  KinAxsCfgJD axsCfg;
  JobNamedType<bundle_if::KinCmdJogDataT, cmd::kin::KinCmdJogData___t> jogData;
  FirstKinSingularityJD sing;
  JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t> inPos;
  std::unique_ptr<Wall> wall;
  NamedType<ISafeZones*, ISafeZonesPtr___t> zones{nullptr};
  JobObjKinJog job;
};

class KinJogTest : public testing_support::FpCleanTest {};

constexpr std::array<double, 16> X{1.0};
constexpr std::array<double, 16> MINUS_X{-1.0};

TEST_F(KinJogTest, EndAtTheLimitsOrTheIncrement) {
  const struct {
    const char* what;
    std::uint32_t type;
    double startX;
    std::array<double, 16> dir;
    double incr;
    double endX;
    std::uint32_t sentDetail;  // diagnosis sent, 0: none
  } cases[] = {
      {"absolute: first limit reached", 2, 0.0, X, 0.0, 0.5, 0},
      {"absolute backwards", 2, 0.1, MINUS_X, 0.0, -0.5, 0},
      {"relative within the limits", 9, 0.0, X, 0.2, 0.2, 0},
      {"relative beyond the limit", 9, 0.0, X, 3.0, 0.5, 0},
      {"from outside towards the inside, up to the far limit", 2, 0.8, MINUS_X, 0.0, -0.5, 0},
      {"from outside further out: no motion", 2, 0.8, X, 0.0, 0.8, 0x0C550145u},
  };
  for (const auto& c : cases) {
    Jog j(c.type, Eigen::Vector3d(c.startX, 0.1, 0.0), -0.5, 0.5);
    ASSERT_EQ(j.run(c.dir, c.incr), 0u) << c.what;
    EXPECT_NEAR(j.geo.end.pos.x(), c.endX, 1e-9) << c.what;
    EXPECT_EQ(j.geo.end.pos.y(), 0.1) << c.what;
    EXPECT_EQ(j.kin.diag.sent.empty(), c.sentDetail == 0) << c.what;
    if (c.sentDetail != 0 && !j.kin.diag.sent.empty()) {
      EXPECT_EQ(j.kin.diag.sent.back().detail, c.sentDetail);
      // The text goes to the trace; the diagnosis carries the codes alone.
      EXPECT_EQ(j.kin.diag.sent.back().text, "") << c.what;
    }
  }
}

// A pose the kinematics cannot reach (0xF000001D) ends the jog in front of
// it without error, inside the limits and from outside them alike: the
// outside search takes it as worse, as the positions of such a pose are
// those of the last reachable one. Any other failure of the geometry job
// list is traced and refused.
TEST_F(KinJogTest, APoseTheGeometryCannotCalculate) {
  const struct {
    const char* what;
    double startX;
    double failBeyondX;
    std::uint32_t failure;
    std::uint32_t result;
    double endX;
    const char* trace;  // nullptr: none
  } cases[] = {
      {"inside: unreachable is outside", 0.0, 0.2, 0xF000001Du, 0u, 0.2, nullptr},
      {"outside: unreachable is worse", -0.8, -0.6, 0xF000001Du, 0u, -0.6, nullptr},
      {"inside: another failure", 0.0, 0.205, 0xF0000004u, 0xF000000Du, 0.0,
       "Can't calculate geometry job list for length 0.210!"},
      {"outside: another failure", -0.8, -0.705, 0xF0000004u, 0xF000000Du, 0.0,
       "Can't calculate geometry job list for length 0.100!"},
  };
  for (const auto& c : cases) {
    jobs_test::TraceCapture traces;
    Jog j(2, Eigen::Vector3d(c.startX, 0.1, 0.0), -0.5, 0.5);
    j.cmd.failBeyondX = c.failBeyondX;
    j.cmd.failure = c.failure;
    EXPECT_EQ(j.run(X), c.result) << c.what;
    EXPECT_TRUE(j.kin.diag.sent.empty()) << c.what;
    if (c.trace == nullptr) {
      EXPECT_NEAR(j.geo.end.pos.x(), c.endX, 1e-9) << c.what;
      EXPECT_EQ(j.kin.diag.getDetailedDiagCode(), 0u) << c.what;
      EXPECT_EQ(traces.count("Can't calculate"), 0u) << c.what;
    } else {
      EXPECT_EQ(j.kin.diag.getDetailedDiagCode(), 0x0C5701A0u) << c.what;
      EXPECT_EQ(j.kin.diag.getMainDiagCode(), 0x090F2013u) << c.what;
      EXPECT_EQ(traces.count(c.trace), 1u) << c.what;
    }
  }
}

TEST_F(KinJogTest, RefusedDirectionsAndIncrements) {
  std::array<double, 16> onlyZ{};
  onlyZ[2] = 1.0;
  std::array<double, 16> nan{};
  nan[0] = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::uint32_t type;
    std::array<double, 16> dir;
    double incr;
    bool xyOnly;
    std::uint32_t detail;
  } cases[] = {
      {"zero direction", 2, {}, 0.0, false, 0x0C550142u},
      {"direction not finite", 2, nan, 0.0, false, 0x0C550142u},
      {"only a coordinate the kinematics cannot move", 2, onlyZ, 0.0, true, 0x0C550148u},
      {"relative increment 0", 9, X, 0.0, false, 0x0C550143u},
      {"relative increment above 100", 9, X, 150.0, false, 0x0C550144u},
      {"relative increment not a number", 9, X, std::nan(""), false, 0x0C550143u},
      {"relative increment minus infinite", 9, X, -HUGE_VAL, false, 0x0C550143u},
      {"relative increment infinite", 9, X, HUGE_VAL, false, 0x0C550144u},
  };
  for (const auto& c : cases) {
    Jog j(c.type, Eigen::Vector3d::Zero(), -0.5, 0.5);
    if (c.xyOnly) j.geo.info.posCap = cmd::PosCap::POS_XY;
    EXPECT_EQ(j.run(c.dir, c.incr), 0xF0000004u) << c.what;
    EXPECT_EQ(j.kin.diag.getDetailedDiagCode(), c.detail) << c.what;
    EXPECT_EQ(j.geo.end.pos, Eigen::Vector3d::Zero()) << c.what;
  }
  // The limit and the commanded increment are given in the kinematics' unit.
  const struct {
    double incr;
    const char* text;
  } texts[] = {
      {150.0, "limit: 100000.000m mm, commanded: 150000.000 mm"},
      {HUGE_VAL, "limit: 100000.000m mm, commanded: inf mm"},
  };
  for (const auto& t : texts) {
    Jog j(9, Eigen::Vector3d::Zero(), -0.5, 0.5);
    ASSERT_TRUE(j.kin.cfg.getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
    EXPECT_EQ(j.run(X, t.incr), 0xF0000004u) << t.text;
    EXPECT_EQ(j.kin.diag.getDescription(), t.text);
  }
}

// A direction with a component that is no number or infinite, in any of the
// 16 coordinates (also one the kinematics cannot move, and one that the
// tool coordinates rotate into the others), is refused as a direction
// without length. Normalised as it is, it gave a direction holding NaN
// (NaN has no length below the minimum; infinity / infinity, or infinity
// times a zero of the rotation, raises the invalid flag), and the jog's end
// became a pose of NaN. No flag may be raised (fixture).
TEST_F(KinJogTest, DirectionNotFiniteInAnyComponentIsRefused) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::size_t index;
    double value;
    std::int32_t cos;
  } cases[] = {
      {"y no number", 1, nan, 1},
      {"y infinite", 1, inf, 1},
      {"z minus infinite", 2, -inf, 1},
      {"orientation the kinematics cannot move", 4, nan, 1},
      {"additional axis the kinematics lacks", 9, inf, 1},
      {"tool coordinates: orientation infinite", 3, inf, 6},
      {"tool coordinates: y no number", 1, nan, 6},
      {"tool coordinates: z infinite", 2, -inf, 6},
  };
  for (const auto& c : cases) {
    Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
    j.geo.start.ori = Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ()));
    j.jogData.getRef().cos = static_cast<::motion::core::cmd::kin::CmdTargetCOS>(c.cos);
    std::array<double, 16> dir = X;
    dir[c.index] = c.value;
    EXPECT_EQ(j.run(dir), 0xF0000004u) << c.what;
    EXPECT_EQ(j.kin.diag.getMainDiagCode(), 0x090F2013u) << c.what;
    EXPECT_EQ(j.kin.diag.getDetailedDiagCode(), 0x0C550142u) << c.what;
    EXPECT_EQ(j.geo.end.pos, Eigen::Vector3d::Zero()) << c.what;
  }
}

// A direction whose length is exactly the minimum is one: only a shorter
// one is refused.
TEST_F(KinJogTest, ADirectionOfTheMinimumLengthIsTaken) {
  const struct {
    double x;
    JobResult result;
    double endX;
  } cases[] = {
      {1e-10, 0u, 0.5},
      {-1e-10, 0u, -0.5},
      {std::nextafter(1e-10, 0.0), 0xF0000004u, 0.0},
  };
  for (const auto& c : cases) {
    Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
    std::array<double, 16> dir{};
    dir[0] = c.x;
    EXPECT_EQ(j.run(dir), c.result) << c.x;
    EXPECT_NEAR(j.geo.end.pos.x(), c.endX, 1e-9) << c.x;
  }
}

// The orientation turns about the direction's orientation part by its
// share of the way, in degrees over the rotation-to-length factor, at most
// 180 degrees; an axis whose squared length is below 1e-10 gives no
// rotation, however far the position moves.
TEST_F(KinJogTest, OrientationTurnsAboutTheDirectionsOrientationPart) {
  const Eigen::Quaterniond start(Eigen::AngleAxisd(0.25, Eigen::Vector3d::UnitY()));
  const struct {
    const char* what;
    double x, ox;
    bool turns;
  } cases[] = {
      {"orientation only", 0.0, 1.0, true},
      {"with the position", 0.8, 0.6, true},
      {"axis too short to turn", 1.0, 9e-6, false},
  };
  for (const auto& c : cases) {
    Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
    j.geo.info.oriCap = cmd::OriCap::ORI_3D;
    j.geo.start.ori = start;
    std::array<double, 16> dir{};
    dir[0] = c.x;
    dir[3] = c.ox;
    ASSERT_EQ(j.run(dir), 0u) << c.what;
    // The way d: the increment, limited to 180 degrees, or up to the limit 0.5 in x.
    const double f = j.kin.cfg.getRot2LinConversionFactor();
    const double len = std::hypot(c.x, c.ox);
    const double share = c.ox / len;
    const double incr = std::fmin(100.0, f * 180.0 / share);
    const double d = c.x == 0.0 ? incr : std::fmin(incr, 0.5 / (c.x / len));
    const double angleDeg = c.turns ? d * share / f : 0.0;
    const Eigen::Quaterniond want =
        Eigen::Quaterniond(Eigen::AngleAxisd(angleDeg * M_PI / 180.0, Eigen::Vector3d::UnitX())) * start;
    EXPECT_NEAR(std::fabs(j.geo.end.ori.dot(want)), 1.0, 1e-12) << c.what << " " << angleDeg;
    if (!c.turns) {
      EXPECT_EQ(j.geo.end.ori.coeffs(), start.coeffs()) << c.what;
      EXPECT_NEAR(j.geo.end.pos.x(), 0.5, 1e-9) << c.what;
    }
  }
}

TEST_F(KinJogTest, StopsBeforeASafeZone) {
  {
    Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
    j.withWall(0.3);
    ASSERT_EQ(j.run(X), 0u);
    EXPECT_NEAR(j.geo.end.pos.x(), 0.3, 1e-8);
    EXPECT_LE(j.geo.end.pos.x(), 0.3);
  }
  {
    // Starting inside the zone: no motion, message-level diagnosis.
    Jog j(2, Eigen::Vector3d(0.4, 0, 0), -0.5, 0.5);
    j.withWall(0.3);
    ASSERT_EQ(j.run(MINUS_X), 0u);
    EXPECT_EQ(j.geo.end.pos.x(), 0.4);
    ASSERT_FALSE(j.kin.diag.sent.empty());
    EXPECT_EQ(j.kin.diag.sent.back().main, 0x090A0011u);
  }
}

TEST_F(KinJogTest, PulledBackBeforeASingularStretch) {
  const struct {
    const char* what;
    bool found;
    double centre;
    double outX;  // x of the output position
    double endX;  // x of the geometry's end
  } cases[] = {
      {"no stretch: the input position", false, 0.0, 7.0, 0.5},
      {"stretch ahead: end eps before it", true, 0.3, 0.29, 0.29},
      // Within eps of the start the jog stays where it is.
      {"stretch at the start", true, 0.005, 0.0, 0.5},
  };
  for (const auto& c : cases) {
    Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
    ASSERT_EQ(j.run(X), 0u) << c.what;
    j.sing.getRef() = {c.found, c.centre, 1e-4};
    EXPECT_EQ(j.job.handleSingularity(), 0u) << c.what;
    EXPECT_NEAR(TestAccess::getOutput(j.job).addAxes[0] + (c.found ? 0.0 : TestAccess::getOutput(j.job).pos.x()), c.outX,
                1e-9)
        << c.what;
    EXPECT_NEAR(j.geo.end.pos.x(), c.endX, 1e-9) << c.what;
  }
  // The stretch ahead is left behind even when the end pose has no joint
  // position: the end is pulled back and the mark cleared all the same.
  Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
  ASSERT_EQ(j.run(X), 0u);
  j.cmd.refuseBwd = true;
  j.sing.getRef() = {true, 0.3, 1e-4};
  EXPECT_EQ(j.job.handleSingularity(), 0u);
  EXPECT_NEAR(j.geo.end.pos.x(), 0.29, 1e-9);
  EXPECT_FALSE(j.sing.get().found);
}


// A pose in front of the stretch that the geometry refuses moves nothing:
// the end, the mark and the output stay, and no new end is traced.
TEST_F(KinJogTest, ARefusedPoseInFrontOfTheStretchLeavesTheJogAsItIs) {
  jobs_test::TraceCapture traces;
  Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
  ASSERT_EQ(j.run(X), 0u);
  j.geo.poseFromIpoResult = 0xF0000004u;
  j.sing.getRef() = {true, 0.3, 1e-4};
  const cmd::KinPose before = TestAccess::getOutput(j.job);
  EXPECT_EQ(j.job.handleSingularity(), 0u);
  EXPECT_NEAR(j.geo.end.pos.x(), 0.5, 1e-9);
  EXPECT_TRUE(j.sing.get().found);
  EXPECT_EQ(TestAccess::getOutput(j.job).pos, before.pos);
  EXPECT_EQ(TestAccess::getOutput(j.job).addAxes, before.addAxes);
  EXPECT_EQ(traces.count("Found singularity at ipo 0.3 (+/- 0.0001) eps 0.01"), 1u);
  EXPECT_EQ(traces.count("Updated jog position end"), 0u);
}
}  // namespace

// The job string gives the end pose with its angles about the fixed x, y
// and z axes in degrees, then the additional axes.
TEST_F(KinJogTest, JobStringShowsTheEndPose) {
  Jog j(9, Eigen::Vector3d::Zero(), -0.5, 0.5);
  ASSERT_EQ(j.run(X, 0.25), 0u);
  j.geo.end.ori = Eigen::Quaterniond(Eigen::AngleAxisd(0.5235987755982988, Eigen::Vector3d::UnitZ()));
  j.geo.end.addAxes[6] = 1.5;
  EXPECT_EQ(j.job.getJobString(),
            "kinJog(0.250000,0.000000,0.000000,0.000000,0.000000,30.000000,1.500000,0.000000,0.000000,0.000000,"
            "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000)");
}

// Registers the readers through a real handler, counting each call; the
// call with the number failAt is refused.
class RefusingHandler : public IJobDataHandler {
 public:
  RefusingHandler(IJobDataHandler& inner, int failAt) : m_inner(inner), m_failAt(failAt) {}
  IJobDataHandler* createNew() const override { return nullptr; }
  const char* getID() const override { return "RefusingHandler"; }
  MotionResult registerPublish(unsigned long id, const IJobSection* s, const char* p, const IContainer* c) override {
    return m_inner.registerPublish(id, s, p, c);
  }
  MotionResult registerRead(unsigned long id, const IJobSection* s, SectionMatchMode m, const char* r,
                            const IContainer*& c) override {
    return next() ? m_inner.registerRead(id, s, m, r, c) : REFUSED;
  }
  MotionResult readWhenAvailable(unsigned long id, const IJobSection* s, SectionMatchMode m,
                                 const IContainer*& c) override {
    return next() ? m_inner.readWhenAvailable(id, s, m, c) : REFUSED;
  }
  MotionResult registerPublishMutable(unsigned long id, const IJobSection* s, const char* p,
                                      IContainer& c) override {
    return m_inner.registerPublishMutable(id, s, p, c);
  }
  MotionResult registerReadMutable(unsigned long id, const IJobSection* s, SectionMatchMode m, const char* r,
                                   IContainer*& c) override {
    return next() ? m_inner.registerReadMutable(id, s, m, r, c) : REFUSED;
  }
  void clear() override { m_inner.clear(); }
  static constexpr MotionResult REFUSED = 0xF0000005u;
  int calls{0};

 private:
  bool next() { return ++calls != m_failAt; }
  IJobDataHandler& m_inner;
  int m_failAt;
};

// The inputs are read in their order and the first refused read ends the
// registration: no later reader is registered.
TEST_F(KinJogTest, TheFirstRefusedInputEndsTheRegistration) {
  {
    Jog j(2, Eigen::Vector3d::Zero(), -10.0, 10.0);
    RefusingHandler all(j.h, 0);
    EXPECT_EQ(j.job.registerInputs(&all), 0u);
    EXPECT_EQ(all.calls, 10) << "nine inputs and the optional safe zones";
  }
  for (int failAt = 1; failAt <= 9; ++failAt) {
    Jog j(2, Eigen::Vector3d::Zero(), -10.0, 10.0);
    RefusingHandler h(j.h, failAt);
    EXPECT_EQ(j.job.registerInputs(&h), RefusingHandler::REFUSED) << failAt;
    EXPECT_EQ(h.calls, failAt) << failAt;
  }
  // The safe zones are optional: their refusal is no failure.
  Jog j(2, Eigen::Vector3d::Zero(), -10.0, 10.0);
  RefusingHandler h(j.h, 10);
  EXPECT_EQ(j.job.registerInputs(&h), 0u);
}

// Records every registration and every job added, then forwards them.
class RecordingHandler : public IJobDataHandler {
 public:
  struct Call {
    char kind;  // p publish, r read, m mutable read, w read without registering
    unsigned long id;
    const IJobSection* section;
    int mode;  // -1: none
    std::string name;
    bool operator==(const Call&) const = default;
  };
  explicit RecordingHandler(IJobDataHandler& inner) : m_inner(inner) {}
  IJobDataHandler* createNew() const override { return nullptr; }
  const char* getID() const override { return "RecordingHandler"; }
  MotionResult registerPublish(unsigned long id, const IJobSection* s, const char* p, const IContainer* c) override {
    calls.push_back({'p', id, s, -1, p});
    return m_inner.registerPublish(id, s, p, c);
  }
  MotionResult registerRead(unsigned long id, const IJobSection* s, SectionMatchMode m, const char* r,
                            const IContainer*& c) override {
    calls.push_back({'r', id, s, static_cast<int>(m), r});
    return m_inner.registerRead(id, s, m, r, c);
  }
  MotionResult readWhenAvailable(unsigned long id, const IJobSection* s, SectionMatchMode m,
                                 const IContainer*& c) override {
    calls.push_back({'w', id, s, static_cast<int>(m), ""});
    return m_inner.readWhenAvailable(id, s, m, c);
  }
  MotionResult registerPublishMutable(unsigned long id, const IJobSection* s, const char* p,
                                      IContainer& c) override {
    return m_inner.registerPublishMutable(id, s, p, c);
  }
  MotionResult registerReadMutable(unsigned long id, const IJobSection* s, SectionMatchMode m, const char* r,
                                   IContainer*& c) override {
    calls.push_back({'m', id, s, static_cast<int>(m), r});
    return m_inner.registerReadMutable(id, s, m, r, c);
  }
  void clear() override { m_inner.clear(); }
  std::vector<Call> calls;

 private:
  IJobDataHandler& m_inner;
};

class RecordingList : public JobList {
 public:
  using JobList::addJob;
  MotionResult addJob(std::function<JobResult()> job, const char* name, unsigned int sectId) override {
    jobs.emplace_back(name, sectId);
    return JobList::addJob(std::move(job), name, sectId);
  }
  std::vector<std::pair<std::string, unsigned int>> jobs;
};

// The jobs go to the preparation list in their sections, the output is
// published and every input read where and under the name the jobs use.
TEST_F(KinJogTest, JobsInputsAndOutputAreRegisteredInTheirSections) {
  const std::string target = "JobObjKinJog::calculateJogTargetPos()";
  const std::string singular = "JobObjKinJog::handleSingularity()";
  Jog j(2, Eigen::Vector3d::Zero(), -0.5, 0.5);
  j.withWall(10.0);
  RecordingList list;
  EXPECT_EQ(j.job.addJobsToJoblist(&list, JOBLIST_PREPARATION), 0u);
  const std::vector<std::pair<std::string, unsigned int>> jobs = {
      {target, SectionNameList::g_modifyEndPos.id}, {singular, SectionNameList::g_singularityModify.id}};
  EXPECT_EQ(list.jobs, jobs);

  RecordingHandler h(j.h);
  EXPECT_EQ(j.job.registerOutputs(&h), 0u);
  EXPECT_EQ(j.job.registerInputs(&h), 0u);
  const int exact = SECTION_MATCH_EXACT;
  const int earlier = SECTION_MATCH_EARLIER;
  using Call = RecordingHandler::Call;
  const std::vector<Call> want = {
      {'p', NamedType<cmd::KinPose, cmd::CmdKinPosition___t>::getMyID(), &SectionNameList::g_singularityModify, -1,
       singular},
      {'r', NamedType<IObj*, IObjPtr___t>::getMyID(), &SectionNameList::g_objData, exact, target},
      {'r', KinAxsCfgJD::getMyID(), &SectionNameList::g_calcTargetPos, earlier, target},
      {'r', NamedType<cmd::ICmd*, ICmdPtr___t>::getMyID(), &SectionNameList::g_calcTargetPos, earlier, target},
      {'r', KinCmdJogDataJD::getMyID(), &SectionNameList::g_calcTargetPos, earlier, target},
      {'r', NamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t>::getMyID(), &SectionNameList::g_cmdData, exact,
       target},
      {'r', NamedType<cmd::KinPose, KinematicsPos___t>::getMyID(), &SectionNameList::g_geometryOutput, earlier,
       target},
      {'m', FirstKinSingularityJD::getMyID(), &SectionNameList::g_singularityModify, earlier, singular},
      {'w', NamedType<const cfg::IKinCfg*, ObjKinCfg___t>::getMyID(), &SectionNameList::g_objData, exact, ""},
      {'r', NamedType<cmd::KinPose, cmd::CmdKinPosition___t>::getMyID(), &SectionNameList::g_posPCSReady, earlier,
       singular},
      {'r', NamedType<ISafeZones*, ISafeZonesPtr___t>::getMyID(), &SectionNameList::g_cmdData, exact, target},
  };
  ASSERT_EQ(h.calls.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(h.calls[i], want[i]) << i << ": " << h.calls[i].name;
  }
  // Other lists: none of the jobs, told apart from list types that do not exist.
  const struct {
    int type;
    MotionResult result;
  } types[] = {{1, 0xF000000Fu}, {9, 0xF000000Fu}, {10, 0xF0000007u}, {200, 0xF0000007u}};
  for (const auto& t : types) {
    EXPECT_EQ(j.job.addJobsToJoblist(&list, static_cast<JobListTypes>(t.type)), t.result) << t.type;
  }
  EXPECT_EQ(j.job.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
  EXPECT_EQ(list.jobs.size(), 2u);
}
