#include "motion/core/job/geometry/job_obj_kin_singularity.h"

#include <gtest/gtest.h>

#include "motion/core/cfg/flat_items.h"
#include "path_dyn_fixture.h"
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
  p.length = to - from;
  p.axes = 2;
  p.joints = [=](double s, double* q) {
    const double l = 0.3;
    const double x = from + s, y = y0;
    const double c2 = std::clamp((x * x + y * y - 2 * l * l) / (2 * l * l), -1.0, 1.0);
    const double q2 = std::acos(c2);
    q[0] = std::atan2(y, x) - std::atan2(l * std::sin(q2), l + l * c2);
    q[1] = q2;
  };
  return p;
}

struct SingCmd {
  explicit SingCmd(jobs_test::AxisPath p, double eps) : cmd(std::move(p)) {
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
  }
  // The interpolation length through the read-write geometry view.
  class Geometry : public jobs_test::LengthGeometry, public job::IGeometryReadWrite {
   public:
    explicit Geometry(double l) : LengthGeometry(l) {}
    using LengthGeometry::getFlagAddAxesMove;
    job::JobResult getGeoKinPoseFromIpoParam(double a, cmd::KinPose& p, job::PathReference r) override {
      return LengthGeometry::getGeoKinPoseFromIpoParam(a, p, r);
    }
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
    cmd::KinPoseInfo getKinPoseInfo() const override { return {}; }
    double getRotToLinFactor() const override { return 1.0; }
    job::JobResult getFlagPosMove(bool& m) override { return LengthGeometry::getFlagPosMove(m); }
    job::JobResult getFlagOriMove(bool& m) override { return LengthGeometry::getFlagOriMove(m); }
    job::JobResult getFlagAddAxesMove(bool& m) override { return LengthGeometry::getFlagAddAxesMove(m); }
    job::JobResult setGeoKinPoseStart(const cmd::KinPose&) override { return 0; }
    job::JobResult setGeoKinPoseEnd(const cmd::KinPose&) override { return 0; }
    job::IGeoPos* getGeoPosItf() const override { return nullptr; }
    job::IGeoOri* getGeoOriItf() const override { return nullptr; }
    job::IGeoAddAxes* getGeoAddAxesItf() const override { return nullptr; }
    double getParSubPosByPar(double p) override { return p; }
    double getParSubOriByPar(double p) override { return p; }
    double getParSubAddAxesByPar(double p) override { return p; }
  };
  jobs_test::PathCmd cmd;
  jobs_test::KinDouble kin;
  NamedType<cmd::ICmd*, ICmdPtr___t> cmdPtr{nullptr};
  NamedType<IObj*, IObjPtr___t> objPtr{nullptr};
  NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata> geo{nullptr};
  job::KinAxsCfgJD axsCfg;
  Geometry rw{cmd.path.length};
  NamedType<job::IGeometryReadWrite*, IGeometryReadWritePtr___t> geoRW{nullptr};
  JobObjKinSingularity job;
};

TEST_F(KinSingularityTest, StretchAtTheBaseIsFoundWithCentreAndHalfWidth) {
  const struct {
    const char* what;
    double y0, from, to, eps;
    bool found;
    double centre;
    job::JobResult detect, handle;
  } cases[] = {
      {"line by the base", 1e-7, -0.2, 0.25, 0.01, true, 0.2, 1, job::JOB_E_STEP_FAILED},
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
    const job::FirstKinSingularityT& f = k.job.getSingularity();
    EXPECT_EQ(f.found, c.found) << c.what;
    if (c.found) {
      EXPECT_NEAR(f.centre, c.centre, 2e-6) << c.what;
      EXPECT_GT(f.halfWidth, 0.0) << c.what;
      EXPECT_LT(f.halfWidth, 1e-5) << c.what;
    }
    EXPECT_EQ(k.job.handleSingularityJob(), c.handle) << c.what;
    if (c.handle == 0xF000001Bu) {
      EXPECT_EQ(k.kin.diag.getDetailedDiagCode(), 0x0C550340u);
    }
  }
}

}  // namespace
