// The cam-in job: a slave's job object runs the cam-in step over a point
// table each cycle; the kernel cannot yet add a non-buffered extension
// command to an axis, so the job is driven here with the command's record
// as the command would publish it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "job/job_obj_generic.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/job_env.h"
#include "motion/core/modulo/modulo.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"
#include "sync_fixture.h"
#include "testing/fp_guard.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::sync {
namespace {

constexpr double T = 0.001;

// As a master it publishes its set-point to its sync slaves, which read it
// through their slave part as the kernel's axes do.
class CycledAxis : public sync_test::TestAxis {
 public:
  using TestAxis::TestAxis;
  double getCycleTime() const override { return T; }
  motion::core::IObjSlave* getSlave() override { return &m_slavePart; }
  // The job couples its slave to the command's master as with a kernel axis.
  motion::core::MotionResult addToSyncMaster(motion::core::IObjAxs* master, const std::string&, bool) override {
    auto* axis = dynamic_cast<CycledAxis*>(master);
    if (axis == nullptr) return 0xF0100006u;
    followAsSyncSlave(*axis);
    return 0;
  }
  void followAsSyncSlave(CycledAxis& master) {
    const double* v = master.m_published.data();
    std::uint32_t index = 0;
    (void)m_slavePart.attachToSyncMaster3(&v[0], &v[1], &v[2], &v[0], &v[1], &v[2], &v[0], &v[1], &v[2],
                                          &master.m_level, "M", index, true);
  }
  void setIpoData(const motion::core::data::IpoAxsDataT& d) {
    data.setIpoData(d);
    m_published = {d.pos, d.vel, d.acc};
  }

 private:
  motion::core::ObjSlave m_slavePart;
  std::array<double, 3> m_published{};
  motion::core::ErrLevel m_level = motion::core::ErrLevel::UNDEFINED;
};

// The job bound by hand to axes outside the kernel.
class CamJob : public JobObjGenericPosition {
 public:
  void bind(CycledAxis& slave, ISyncAxsCfg& cfg, const SyncCmdContainer& data) {
    m_obj = &slave;
    m_axsData = &slave.data;
    m_axsCfg = &slave.cfg;
    m_syncAxsCfg = &cfg;
    m_jobData = &data;
    m_stateMachine.init(&cfg, &slave);
  }
};

struct CamCase {
  double gain;        // normalised gain factor before the switch
  double switchGain;  // after it
  double switchPos;   // profile master position of the switch; < 0: none
};

// One slave with its flex configuration and data, its cam-in pipeline and
// its job, on a master of its own.
struct Rig {
  explicit Rig(std::shared_ptr<CamTableMgr> tables) : m_tables(std::move(tables)) {
    std::vector<motion::core::cfg::ExtCfg::Part> parts(1);
    parts[0].part = std::make_unique<SyncFlexCfg>(&m_slave);
    std::unique_ptr<motion::core::cfg::IExtCfg> ext = std::make_unique<motion::core::cfg::ExtCfg>(std::move(parts));
    m_slave.cfg.setExtCfg(ext);
    std::vector<std::unique_ptr<motion::core::data::IExtDataPart>> dataParts;
    dataParts.push_back(std::make_unique<data::AxsFlexData>());
    m_flexData = static_cast<data::AxsFlexData*>(dataParts[0].get());
    std::unique_ptr<motion::core::data::IExtData> extData =
        std::make_unique<motion::core::data::ExtData>(std::move(dataParts));
    m_slave.data.setExtData(extData);
    motion::core::cfg::AxsLimT lim = m_slave.cfg.getLim();
    lim.velPos = lim.velNeg = 1e4;
    lim.acc = lim.dec = 1e7;
    lim.posMin = -900.0;
    lim.posMax = 900.0;
    m_slave.cfg.setLim(lim);
    m_slave.setRTInputs(std::vector<double>(16, 0.0));
  }

  // The cam-in step behind a constant angle offset, as the command sets it;
  // the record the command publishes, with the gain before any switch.
  bool start(const CamCase& c) {
    auto p = std::make_shared<CalculationPipeline>(true);
    p->setCommonInterfaces(&m_slave, &m_slave.cfg, &m_slave.data, nullptr);
    p->lockForEdit();
    std::uint32_t constId = 0, camId = 0;
    if (p->addCalcStep(std::make_unique<CalcStepConst>(REF_POS), &constId, {}) != 0x00720000u) return false;
    auto cam = std::make_unique<CalcStepCamIn>(REF_POS);
    m_ci = CommonInterfaces{&m_slave, &m_slave.cfg, &m_slave.data, nullptr, nullptr};
    cam->setCommonInterfaces(m_ci);
    std::vector<std::pair<std::string, ParamVariant>> values = {
        {"PointTableName", "cam"},
        {"PointTableID", std::int64_t{1}},
        {"GainFactor", c.switchPos < 0 ? c.gain : c.switchGain},
        {"ProfileEntry", std::int64_t{0}}};
    if (c.switchPos >= 0) {
      values.push_back({"SwitchPositionGainFactor", c.switchPos});
      values.push_back({"SwitchGainFactorOnPosition", std::int64_t{1}});
    }
    if (sync_test::setParams(*cam, values) != 0x00720000u) return false;
    if (p->addCalcStep(std::move(cam), &camId, {INPUT_MASTER_BASE, constId}) != 0x00720000u) return false;
    p->releaseAfterEdit("motion/axs/S/cfg/functions/coupling/sync-motion/calculation-pipeline/cam_in");
    p->lockForRun();
    m_flexData->setCamInNormalizedGainFactor(c.gain);
    SyncCmdParameterT r;
    r.masters[0].obj = &m_master;
    r.masters[0].name = "M";
    r.pipelineName = "cam_in";
    r.pipeline = p;
    r.contextValues = m_context.data();
    r.syncMode = cmd::SYNC_ABSOLUTE;
    r.dynSyncDirection = cmd::DIRECT;
    r.mainDiagCode = 0x090F2506u;
    m_data.set(r);
    m_job.bind(m_slave, m_cfg, m_data);
    moveMaster(0.0);
    return m_job.preExecute() == 0;
  }
  void moveMaster(double pos) {
    motion::core::data::IpoAxsDataT d{};
    d.pos = pos;
    d.vel = 5.0;
    m_master.setIpoData(d);
  }
  double profileMaster() const {
    const auto* flex = dynamic_cast<const SyncFlexCfg*>(m_slave.cfg.getExtCfg()->get(0));
    double pm = 0.0;
    flex->getFlexprofileMgr()->findProfile(FLEXPROFILE_CAM_IN)->getCurrentProfileMasterPos(pm);
    return pm;
  }
  struct Sample {
    double slave, profileMaster, gain;
    bool waiting;
  };
  // n cycles, the master 5 mm further each; empty when a cycle failed.
  std::vector<Sample> run(int n) {
    std::vector<Sample> out;
    double m = 0.0;
    for (int i = 0; i < n; ++i) {
      m += 0.005;
      moveMaster(m);
      if (m_job.execute() != 0u) return {};
      out.push_back({m_slave.data.getIpoPos(), profileMaster(), m_flexData->getCamInNormalizedGainFactor(),
                     m_flexData->getWaitForSwitchPosGain()});
    }
    return out;
  }

  std::shared_ptr<CamTableMgr> m_tables;
  CycledAxis m_master{"M"};
  CycledAxis m_slave{"S"};
  data::AxsFlexData* m_flexData = nullptr;
  SyncAxsCfg m_cfg{&m_slave};
  std::array<Context::Entry, 128> m_context{};
  SyncCmdContainer m_data;
  CamJob m_job;
  CommonInterfaces m_ci;
};

class CamInJob : public testing_support::FpGuarded<::testing::TestWithParam<CamCase>> {
 protected:
  void fpSetUp() override {
    static bool helpers = [] {
      std::unique_ptr<motion::core::IAmCreatable> lin(new motion::core::modulo::Linearize());
      sync_test::Kernel::get().factory->registerObj(lin, motion::core::ObjFactoryType::HELPER);
      std::unique_ptr<motion::core::IAmCreatable> ipo(new motion::core::ipo::IpoFactoryT());
      sync_test::Kernel::get().factory->registerObj(ipo, motion::core::ObjFactoryType::HELPER);
      return true;
    }();
    (void)helpers;
    sync_test::Kernel::get().install();
    Frame::getInstance().setCamTableMgr(m_tables);
    Frame::getInstance().setExtCfgHandleFlex(0);
    Frame::getInstance().setExtDataHandleFlex(0);
    // Nine points of a bump, 0..0.9 of the stroke.
    for (int i = 0; i < 9; ++i) m_raw.push_back(static_cast<std::int32_t>(1e8 * (0.45 - 0.45 * std::cos(i * 0.7))));
    ASSERT_EQ(m_tables->addCamTable("cam"), CAM_TABLE_OK);
    ASSERT_EQ(m_tables->setCamTable("cam", CamTableUserData{m_raw, 0, ""}), CAM_TABLE_OK);
  }
  void fpTearDown() override { Frame::getInstance().setCamTableMgr(nullptr); }
  std::shared_ptr<CamTableMgr> m_tables = std::make_shared<CamTableMgr>();
  std::vector<std::int32_t> m_raw;
};

// The same table run with and without a gain switch: up to the switch the
// two slaves are the same; from the cycle after it each step of the
// switching slave is the other's times the gain ratio, and the cycle that
// crosses the switch mixes both gains by the shares of master before and
// after it. The normalised gain and the waiting flag change exactly there.
TEST_P(CamInJob, GainSwitchesAtItsMasterPosition) {
  const CamCase c = GetParam();
  Rig plain(m_tables), switching(m_tables);
  ASSERT_TRUE(plain.start(CamCase{c.gain, c.gain, -1.0}));
  ASSERT_TRUE(switching.start(c));
  const std::vector<Rig::Sample> a = plain.run(60);
  const std::vector<Rig::Sample> b = switching.run(60);
  ASSERT_EQ(a.size(), 60u) << "every cycle of the plain run succeeds";
  ASSERT_EQ(b.size(), 60u) << "every cycle of the switching run succeeds";
  const double ratio = c.switchGain / c.gain;
  bool crossed = false;
  for (std::size_t i = 1; i < b.size(); ++i) {
    ASSERT_NEAR(a[i].profileMaster, b[i].profileMaster, 1e-12) << i;
    const double before = b[i - 1].profileMaster, now = b[i].profileMaster;
    const double da = a[i].slave - a[i - 1].slave, db = b[i].slave - b[i - 1].slave;
    ASSERT_TRUE(std::isfinite(b[i].slave));
    if (now < c.switchPos) {
      EXPECT_EQ(b[i].gain, c.gain) << i;
      EXPECT_TRUE(b[i].waiting) << i;
      EXPECT_NEAR(b[i].slave, a[i].slave, 1e-12) << i;
    } else if (!crossed) {
      crossed = true;
      EXPECT_EQ(b[i].gain, c.switchGain) << i;
      EXPECT_FALSE(b[i].waiting) << i;
      const double share = (c.switchPos - before) / (now - before);
      EXPECT_NEAR(db, da * (share + ratio * (1.0 - share)), 1e-9) << i;
    } else {
      EXPECT_EQ(b[i].gain, c.switchGain) << i;
      EXPECT_NEAR(db, da * ratio, 1e-9) << i;
    }
  }
  EXPECT_TRUE(crossed) << "the master passed the switch position";
}

INSTANTIATE_TEST_SUITE_P(Table, CamInJob,
                         ::testing::Values(CamCase{1.0, 2.0, 100.5}, CamCase{2.0, 0.5, 150.0},
                                           CamCase{1.0, 3.0, 27.5}, CamCase{1.5, 1.0, 202.25}));

// Without a switch the slave is, every cycle, the table's cubic scaled to
// its stroke (last point minus first) times the gain's 360 mm, in SI; at
// the table's points the cubic passes through them.
class CamInCubic : public CamInJob {};

TEST_P(CamInCubic, SlaveIsTheTablesCubicTimesTheGain) {
  const CamCase c = GetParam();
  Rig rig(m_tables);
  ASSERT_TRUE(rig.start(c));
  const std::vector<Rig::Sample> s = rig.run(70);
  ASSERT_EQ(s.size(), 70u);
  flexprofile::rFML_CAM_KOEFFI* rec = nullptr;
  ASSERT_EQ(m_tables->ulGetCoefficient(0, &rec), 1u);
  const unsigned intervals = rec->pointCount - 1u;
  const double first = m_raw.front() / 1e8, stroke = m_raw.back() / 1e8 - first;
  int knots = 0;
  for (const Rig::Sample& x : s) {
    const double u = x.profileMaster / 360.0 * intervals;
    const unsigned k = std::min(intervals - 1u, static_cast<unsigned>(u));
    const double t = u - k;
    const double cubic = rec->a[k] + rec->b[k] * t + rec->c[k] * t * t + rec->d[k] * t * t * t;
    EXPECT_NEAR(x.slave, c.gain * 0.360 * (cubic - first) / stroke, 1e-9) << x.profileMaster;
    if (std::fabs(t) < 1e-9) {
      ++knots;
      EXPECT_NEAR(cubic, m_raw[k] / 1e8, 1e-9) << "the cubic passes through point " << k;
    }
  }
  EXPECT_GE(knots, 7) << "the run crossed the table's points";
}

INSTANTIATE_TEST_SUITE_P(Table, CamInCubic,
                         ::testing::Values(CamCase{1.0, 1.0, -1.0}, CamCase{2.0, 2.0, -1.0},
                                           CamCase{0.25, 0.25, -1.0}));

// A velocity slave: the position set-point is the last ipo position plus the
// way of the velocity transition within the rest of the axis object's cycle
// (its remaining cycle time, which another job of the axis may have used in
// part), not within the whole cycle.
class CycleShareAxis : public sync_test::TestAxis {
 public:
  using TestAxis::TestAxis;
  motion::core::cmd::ICmdFrame* getActiveCommand() const override { return nullptr; }
  double getCycleTime() const override { return T; }
  double getRemainingCycleTime() const override { return remaining; }
  void setRemainingCycleTime(double seconds) override { remaining = seconds; }
  double remaining = T;
};

class VelJob : public JobObjGenericVelocity {
 public:
  void bind(CycleShareAxis& slave, ISyncAxsCfg& cfg, const SyncCmdContainer& data) {
    m_obj = &slave;
    m_axsData = &slave.data;
    m_axsCfg = &slave.cfg;
    m_syncAxsCfg = &cfg;
    m_jobData = &data;
  }
};

class VelocitySlave : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    static bool helpers = [] {
      std::unique_ptr<motion::core::IAmCreatable> ipo(new motion::core::ipo::IpoFactoryT());
      sync_test::Kernel::get().factory->registerObj(ipo, motion::core::ObjFactoryType::HELPER);
      return true;
    }();
    (void)helpers;
    sync_test::Kernel::get().install();
  }
};

TEST_F(VelocitySlave, PositionSetPointTakesTheRemainingCycleTime) {
  CycleShareAxis axis("V");
  motion::core::cfg::AxsLimT lim = axis.cfg.getLim();
  lim.velPos = lim.velNeg = 100.0;
  lim.acc = lim.dec = 1e6;
  lim.jerkAcc = lim.jerkDec = 1e12;
  lim.posMin = -900.0;
  lim.posMax = 900.0;
  axis.cfg.setLim(lim);
  SyncAxsCfg cfg(&axis);
  SyncCmdContainer data;
  VelJob job;
  ASSERT_TRUE(job.checkDynamicObjects());
  job.bind(axis, cfg, data);
  ASSERT_EQ(job.init(), 0u);
  // From standstill at 2.0 to 10 per second: about 10 times the time taken.
  const auto setPoint = [&](double remaining) {
    motion::core::data::IpoAxsDataT start{};
    start.pos = 2.0;
    axis.data.setIpoData(start);
    axis.remaining = remaining;
    job.updateAxisIpoData(0.0, 10.0, 0.0, 0.0, std::nullopt);
    return axis.data.getIpoData().pos;
  };
  EXPECT_NEAR(setPoint(T), 2.0 + 10.0 * T, 1e-4);
  EXPECT_NEAR(setPoint(T / 2), 2.0 + 10.0 * T / 2, 1e-4);
  EXPECT_LT(setPoint(T / 2), setPoint(T) - 10.0 * T / 4);
  EXPECT_NEAR(setPoint(0.0), 2.0, 1e-9) << "nothing of the cycle left: the slave stays";
}

// The past that a position slave's history starts with is the Taylor
// expansion of its ipo values backwards, written oldest first as it comes:
// on a modulo axis just past 0 the older samples lie below 0, and the
// history's own linearizer makes them continuous.
class PastJob : public JobObjGenericPosition {
 public:
  void bind(CycleShareAxis& slave, double modulo, bool keep) {
    m_obj = &slave;
    m_axsData = &slave.data;
    m_isModulo = modulo > 0.0;
    m_moduloValue = modulo;
    m_keepHistory = keep;
  }
  double sample(int k) const { return m_slaveHistory->read(k); }
};

class PositionSlave : public VelocitySlave {};

TEST_F(PositionSlave, GeneratedPastIsTheExpansionOldestFirst) {
  CycleShareAxis axis("P");
  motion::core::data::IpoAxsDataT start{};
  start.pos = 0.05;
  start.vel = 100.0;
  axis.data.setIpoData(start);
  const struct {
    const char* what;
    double modulo;
  } cases[] = {{"linear axis", 0.0}, {"modulo axis just past 0", 360.0}};
  for (const auto& c : cases) {
    PastJob job;
    job.bind(axis, c.modulo, false);
    ASSERT_EQ(job.generateOldSlaveHistory(), 0u) << c.what;
    EXPECT_DOUBLE_EQ(job.sample(0), 0.05) << c.what;
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(job.sample(-k), 0.05 - 100.0 * T * k, 1e-12) << c.what << " " << k;
  }
  PastJob kept;
  kept.bind(axis, 360.0, true);
  ASSERT_EQ(kept.generateOldSlaveHistory(), 0u);
  EXPECT_EQ(kept.sample(0), 0.0) << "a kept history gets no generated past";
}

}  // namespace
}  // namespace motion::sync
