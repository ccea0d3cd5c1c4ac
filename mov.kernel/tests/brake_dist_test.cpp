// Braking distances by table: e-stop and soft stop of a single axis, an
// axis in a gantry and in a kinematics, standstill, and the unit of the
// asking axis; single-value unit conversions. No floating-point flag.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "job_section_order.h"
#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "motion/core/debug_trace.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/dia/dia.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/system/system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "recording_dia.h"
#include "test_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace {

using namespace motion::core;
using LimitsDatum = NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>;

// A frame that only carries its command.
class Frame : public cmd::ICmdFrame {
 public:
  explicit Frame(cmd::ICmd* c) : m_cmd(c) {}
  cmd::ICmd* getCommand() override { return m_cmd; }
  std::uint64_t getId() const override { return 1; }
  cmd::ICmdFrame* getNext() override { return nullptr; }
  cmd::ICmdFrame* getPrev() override { return nullptr; }
  dia::CmdSourceInfoInternal getSourceInfo() const override { return {}; }
  cmd::CmdState getCmdState() const override { return cmd::CmdState::ACTIVE; }
  bool getCmdFrameFlag(motion::core::cmd::CmdFrameFlags) const override { return false; }
  void setSourceInfo(dia::CmdSourceType, const char*, std::uint32_t) override {}
  void setCmdState(cmd::CmdState) override {}
  void setCmdFrameFlag(motion::core::cmd::CmdFrameFlags, bool) override {}
  std::uint64_t getSubId() const override { return 0; }
  std::uint64_t getOtherParentCmdId() const override { return 0; }
  void setSubId(std::uint64_t) override {}
  void setOtherParentCmdId(std::uint64_t) override {}

 private:
  cmd::ICmd* m_cmd;
};

// An active command of a type, with job data holding its dynamic limits.
class ActiveCmd : public kernel_test::TestCmd, public cmd::axs::IAxsCmd {
 public:
  ActiveCmd(std::uint32_t type, bool kin) : TestCmd(true), m_type(type), m_kin(kin) { jdh = &handler; }
  void publish(const job::IJobSection& section, double dec, double jerk) {
    cmd::DynamicLimitsT l;
    l.dec = dec;
    l.jerkDec = jerk;
    datum = std::make_unique<LimitsDatum>(l);
    ASSERT_EQ(handler.registerPublish(LimitsDatum::getMyID(), &section, "test", datum.get()), 0u);
  }
  cmd::ICmd* toICmd() override { return this; }
  const cmd::ICmd* toICmd() const override { return this; }
  std::uint32_t getCmdType() const override { return m_type; }
  bool deviceHasToFollow() const override { return false; }
  cmd::axs::IAxsCmd* toIAxsCmd() override { return m_kin ? nullptr : this; }
  const cmd::axs::IAxsCmd* toIAxsCmd() const override { return m_kin ? nullptr : this; }
  cmd::CmdResult resetCmdState() override { return 0xF0110005; }
  job::JobDataHandler handler;
  std::unique_ptr<LimitsDatum> datum;

 private:
  std::uint32_t m_type;
  bool m_kin;
};

class Axis : public IObj, public IObjAxs {
 public:
  Axis(const std::string& name, state::IStateMachine* stm) : m_dia(name), m_cfg(&m_dia, stm), m_data(m_err) {}
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  bool setErrLevel(ErrLevel l, bool) override { m_err.store(l); return true; }
  IObjSlave* getSlave() override {
    m_slave = std::make_unique<KinFlagSlave>();
    m_slave->inKin = inKin;
    if (!master.empty()) (void)m_slave->attachToSyncMaster(&m_value, &m_value, &m_value, &m_slaveLevel, master, true);
    return m_slave.get();
  }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return &m_data; }
  cfg::IAxsCfg* getAxsCfg() override { return &m_cfg; }
  cmd::ICmdFrame* getActiveCommand() const override { return frame.get(); }
  double getCycleTime() const override { return 0.001; }
  void activate(ActiveCmd* c) { frame = std::make_unique<Frame>(c); }
  std::string master;
  // A slave side that a test puts into a kinematics by a flag.
  struct KinFlagSlave : ObjSlave {
    bool inKin = false;
    bool hasKinMaster() override { return inKin; }
  };
  std::unique_ptr<KinFlagSlave> m_slave;
  double m_value = 0.0;
  ErrLevel m_slaveLevel = ErrLevel::UNDEFINED;
  bool inKin = false;
  std::unique_ptr<Frame> frame;
  cfg::AxsCfg& cfg() { return m_cfg; }

 private:
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  kernel_test::RecordingDia m_dia;
  cfg::AxsCfg m_cfg;
  data::AxsData m_data;
};

class Kin : public IObj, public IObjKin {
 public:
  explicit Kin(const std::string& name) : m_data(m_err) { m_dia.init(name, ObjectType::Kinematics); }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  bool setErrLevel(ErrLevel l, bool) override { m_err.store(l); return true; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return &m_data; }
  cfg::IKinCfg* getKinCfg() override { return nullptr; }
  cmd::ICmdFrame* getActiveCommand() const override { return frame.get(); }
  double getCycleTime() const override { return 0.001; }
  std::unique_ptr<Frame> frame;

 private:
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  dia::Dia m_dia;
  data::KinData m_data;
};

class BrakeDist : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    for (const char* n : {"A", "Slave", "Master", "KinAxis"}) {
      auto* a = new Axis(n, &stm);
      cfg::AxsLimT lim = a->cfg().getLim();
      lim.dec = 2.0;
      lim.jerkDec = 0.0;
      ASSERT_TRUE(a->cfg().setLim(lim));
      ASSERT_EQ(mgr.addObject(n, a, false), obj_manager::OBJMGR_OK);
      axes[n] = a;
    }
    kin = new Kin("K");
    ASSERT_EQ(mgr.addObject("K", kin, true), obj_manager::OBJMGR_OK);
    axes["Slave"]->master = "Master";
    axes["KinAxis"]->master = "K";
    axes["KinAxis"]->inKin = true;
  }
  void move(const char* n, double v, double a) {
    axes[n]->getData()->setIpoVel(v);
    axes[n]->getData()->setIpoAcc(a);
  }
  MotionResult get(const char* n, std::initializer_list<BrakingDistanceType> types, double& d,
                   BrakingDistanceType& used, bool si = true) {
    std::vector<BrakingDistanceType> list(types);
    return MotionSysBrakeDist::getBrakingDistance(mgr, n, list.data(), static_cast<std::uint32_t>(list.size()), d,
                                                  used, si);
  }
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager mgr{&stm};
  std::map<std::string, Axis*> axes;  // owned by the manager
  Kin* kin = nullptr;
};

constexpr BrakingDistanceType ES = BRAKING_DISTANCE_ESTOP;
constexpr BrakingDistanceType SS = BRAKING_DISTANCE_SOFT_STOP;

TEST_F(BrakeDist, EStopAndSoftStopOfASingleAxis) {
  double d = -1;
  BrakingDistanceType used{};
  // Standstill: 0 and the most lenient type asked for.
  EXPECT_EQ(get("A", {ES, SS}, d, used), 0x100000u);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(used, SS);
  EXPECT_EQ(get("A", {ES}, d, used), 0x100000u);
  EXPECT_EQ(used, ES);

  // Moving at 1 m/s: e-stop with the configured 2 m/s^2, no jerk: v^2 / 2d.
  move("A", 1.0, 0.0);
  ASSERT_EQ(get("A", {ES}, d, used), 0x100000u);
  EXPECT_NEAR(d, 0.25, 1e-12);
  EXPECT_EQ(used, ES);

  // Soft stop with the limits prepared for the active command.
  ActiveCmd move1(1, false);
  move1.publish(job::SectionNameList::g_cmdData, 0.5, 0.0);
  axes["A"]->activate(&move1);
  ASSERT_EQ(get("A", {SS}, d, used), 0x100000u);
  EXPECT_NEAR(d, 1.0, 1e-12);
  EXPECT_EQ(used, SS);
  ASSERT_EQ(get("A", {ES, SS}, d, used), 0x100000u) << "soft stop preferred when asked";
  EXPECT_EQ(used, SS);

  // An e-stop command in execution gives no soft-stop distance.
  ActiveCmd estop(31, false);
  axes["A"]->activate(&estop);
  EXPECT_EQ(get("A", {SS}, d, used), 0xF0100011u);
  ASSERT_EQ(get("A", {SS, ES}, d, used), 0x100000u);
  EXPECT_NEAR(d, 0.25, 1e-12);

  // Moving the other way: the same distance, signed in the direction of
  // motion.
  move("A", -1.0, 0.0);
  ASSERT_EQ(get("A", {SS, ES}, d, used), 0x100000u);
  EXPECT_NEAR(d, -0.25, 1e-12);
  move("A", 1.0, 0.0);

  // Prepared limits without deceleration: 0 and 0xF010000B.
  ActiveCmd flat(1, false);
  flat.publish(job::SectionNameList::g_cmdData, 0.0, 0.0);
  axes["A"]->activate(&flat);
  d = -1;
  EXPECT_EQ(get("A", {SS}, d, used), 0xF010000Bu);
  EXPECT_EQ(d, 0.0);
  axes["A"]->frame.reset();
}

// With the sections numbered, the soft stop takes the limits published
// before the section that reads them, not in it nor after it.
TEST_F(BrakeDist, SoftStopLimitsArePublishedBeforeTheReadingSection) {
  job::SectionManager* sections = ::getSectionMgr();
  ASSERT_NE(sections, nullptr);
  ASSERT_FALSE(isMotionFailure(sections->readSectionSequence(movtest::jobSectionOrderText().c_str())));
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  struct Case {
    const char* label;
    const job::IJobSection* axisSection;  // read at PREP_DYNAMICS
    const job::IJobSection* pathSection;  // read at EXEC_GEOMETRY
    bool found;
  };
  const Case cases[] = {
      {"earlier", &job::SectionNameList::g_cmdData, &job::SectionNameList::g_prepDynLimits, true},
      {"in the section", &job::SectionNameList::g_prepDynamics, &job::SectionNameList::g_execGeometry, false},
      {"later", &job::SectionNameList::g_execFinal, &job::SectionNameList::g_execFinal, false},
  };
  move("A", 1.0, 0.0);
  move("KinAxis", 0.5, 0.0);
  kin->getData()->setIpoVel(1.0);
  kin->getData()->setIpoAcc(0.0);
  for (const Case& c : cases) {
    trace.clear();
    ActiveCmd axisCmd(1, false);
    axisCmd.publish(*c.axisSection, 0.5, 0.0);
    axes["A"]->activate(&axisCmd);
    ActiveCmd pathCmd(2, true);
    pathCmd.publish(*c.pathSection, 1.0, 0.0);
    kin->frame = std::make_unique<Frame>(&pathCmd);
    double d = -1;
    BrakingDistanceType used{};
    EXPECT_EQ(get("A", {SS}, d, used), c.found ? 0x100000u : 0xF0100004u) << c.label;
    if (c.found) {
      EXPECT_NEAR(d, 1.0, 1e-12) << c.label;
    }
    EXPECT_EQ(get("KinAxis", {SS}, d, used), c.found ? 0x100000u : 0xF0100004u) << c.label;
    if (c.found) {
      EXPECT_NEAR(d, 0.25, 1e-12) << c.label;
    }
    EXPECT_EQ(trace.contains("Failed to get active dynamic limits"), !c.found) << c.label;
    axes["A"]->frame.reset();
    kin->frame.reset();
  }
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  (void)sections->readSectionSequence(static_cast<const char*>(nullptr));
}

TEST_F(BrakeDist, TypeListsAndNamesAreChecked) {
  double d = 0;
  BrakingDistanceType used{};
  EXPECT_EQ(get("A", {}, d, used), 0xF010000Cu);
  EXPECT_EQ(get("A", {static_cast<BrakingDistanceType>(0)}, d, used), 0xF010000Cu);
  EXPECT_EQ(get("A", {ES, static_cast<BrakingDistanceType>(3)}, d, used), 0xF010000Cu);
  EXPECT_EQ(MotionSysBrakeDist::getBrakingDistance(mgr, "A", nullptr, 1, d, used, true), 0xF010000Cu);
  EXPECT_EQ(get("nobody", {ES}, d, used), 0xF0100004u);
  EXPECT_EQ(get("K", {ES}, d, used), 0xF0100004u) << "a kinematics is no axis";
  axes["Slave"]->master = "Gone";
  EXPECT_EQ(get("Slave", {ES}, d, used), 0xF0100004u);
}

// Which object is missing is told by the axis' own coupling: a kinematics
// axis names its kinematics, a gantry slave its master.
TEST_F(BrakeDist, AMissingBrakingObjectIsNamedByTheAxisCoupling) {
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  struct Case {
    const char* axis;
    const char* master;
    bool inKin;
    const char* text;
  };
  const Case cases[] = {
      {"KinAxis", "Gone", true, "Can't find kinematics"},
      {"KinAxis", "A", true, "Can't find kinematics"},
      {"Slave", "Gone", false, "Can't find gantry master axis"},
      {"Slave", "K", false, "Can't find gantry master axis"},
  };
  for (const Case& c : cases) {
    trace.clear();
    axes[c.axis]->master = c.master;
    axes[c.axis]->inKin = c.inKin;
    double d = 0;
    BrakingDistanceType used{};
    EXPECT_EQ(get(c.axis, {ES}, d, used), 0xF0100004u) << c.axis << " " << c.master;
    EXPECT_TRUE(trace.contains(c.text)) << c.axis << " " << c.master;
  }
  // A gantry master inside a kinematics brakes with that kinematics.
  axes["Slave"]->master = "Master";
  axes["Slave"]->inKin = false;
  axes["Master"]->master = "Gone";
  axes["Master"]->inKin = true;
  trace.clear();
  double d = 0;
  BrakingDistanceType used{};
  EXPECT_EQ(get("Slave", {ES}, d, used), 0xF0100004u);
  EXPECT_TRUE(trace.contains("Can't find kinematics"));
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

TEST_F(BrakeDist, AGantrySlaveReportsItsMastersDistanceInItsOwnUnit) {
  move("Master", 1.0, 0.0);
  ObjUnitConfig units = axes["Slave"]->cfg().getUnitCfg()->getCfg();
  units[0] = UNIT_MM;
  ASSERT_TRUE(axes["Slave"]->cfg().getUnitCfg()->setCfg(units));
  double d = 0;
  BrakingDistanceType used{};
  ASSERT_EQ(get("Slave", {ES}, d, used, false), 0x100000u);
  EXPECT_NEAR(d, 250.0, 1e-9) << "0.25 m of the master in the slave's mm";
}

TEST_F(BrakeDist, AKinematicsAxisBrakesAlongThePath) {
  ActiveCmd path(2, true);
  path.publish(job::SectionNameList::g_prepDynLimits, 1.0, 0.0);
  kin->frame = std::make_unique<Frame>(&path);
  move("KinAxis", 0.5, 0.0);
  kin->getData()->setIpoVel(1.0);
  kin->getData()->setIpoAcc(0.0);
  double d = 0;
  BrakingDistanceType used{};
  ASSERT_EQ(get("KinAxis", {SS}, d, used), 0x100000u);
  EXPECT_NEAR(d, 0.5 * 0.5, 1e-12) << "the axis' share of the path's 0.5 m";
  EXPECT_EQ(used, SS);
  move("KinAxis", -0.5, 0.0);
  ASSERT_EQ(get("KinAxis", {SS}, d, used), 0x100000u);
  EXPECT_NEAR(d, -0.5 * 0.5, 1e-12) << "an axis moving against the path brakes the other way";
  move("KinAxis", 0.5, 0.0);

  // The path starts from standstill while the axis moves: no division by the
  // path's velocity, the axis brakes with the path's deceleration.
  kin->getData()->setIpoVel(0.0);
  kin->getData()->setIpoAcc(2.0);
  ASSERT_EQ(get("KinAxis", {SS}, d, used), 0x100000u);
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_NEAR(d, 0.125, 1e-12);

  // Without an active command only the e-stop distance is given.
  kin->frame.reset();
  EXPECT_EQ(get("KinAxis", {SS}, d, used), 0xF0100011u);
  ASSERT_EQ(get("KinAxis", {ES}, d, used), 0x100000u);
  EXPECT_EQ(used, ES);
}

TEST_F(BrakeDist, SingleValuesConvertBetweenSIAndTheConfiguredUnit) {
  cfg::AxsCfg& c = axes["A"]->cfg();
  ObjUnitConfig units = c.getUnitCfg()->getCfg();
  units[0] = UNIT_MM;
  units[1] = UNIT_MM_PER_MIN;
  ASSERT_TRUE(c.getUnitCfg()->setCfg(units));
  double out = 0;
  ASSERT_EQ(MotionSysUnits::convertFromSIToDefault(&c, UnitValueType::POSITION, 0.5, out), 0x100000u);
  EXPECT_NEAR(out, 500.0, 1e-9);
  ASSERT_EQ(MotionSysUnits::convertFromSIToDefault(&c, UnitValueType::VELOCITY, 1.0, out), 0x100000u);
  EXPECT_NEAR(out, 60000.0, 1e-6);
  ASSERT_EQ(MotionSysUnits::convertFromDefaultToSI(&c, UnitValueType::POSITION, 250.0, out), 0x100000u);
  EXPECT_NEAR(out, 0.25, 1e-12);
  // No position unit configured (a unit object type without units): refused,
  // the value left as it was.
  ASSERT_TRUE(c.getUnitCfg()->init(static_cast<UnitObjType>(9)));
  ASSERT_EQ(c.getUnitCfg()->getUnit(UnitValueType::POSITION), UNIT_NONE);
  out = -1.0;
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(&c, UnitValueType::POSITION, 0.5, out), 0xF010000Cu);
  EXPECT_EQ(MotionSysUnits::convertFromDefaultToSI(&c, UnitValueType::POSITION, 0.5, out), 0xF010000Cu);
  EXPECT_EQ(out, -1.0);
  double d = 0.0;
  BrakingDistanceType used{};
  EXPECT_EQ(get("A", {ES}, d, used, false), 0xF010000Cu) << "the distance in user units needs a position unit";
  ASSERT_TRUE(c.getUnitCfg()->init(UNIT_OBJ_LINEAR));
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(static_cast<cfg::IAxsCfg*>(nullptr),
                                                   UnitValueType::POSITION, 1.0, out),
            0xF010000Cu);
}

}  // namespace
