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
#include "motion/core/cfg/kin_cfg.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/dia/dia.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/system/system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "recording_dia.h"
#include "test_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace {

using namespace motion::core;
using LimitsDatum = NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>;
using FactorsDatum = NamedType<cmd::DynamicLimitsT, cmd::DynamicLimitsFact___t>;

// A frame that only carries its command.
class Frame : public cmd::ICmdFrame {
 public:
  // The frame borrows the command and does not own it. The tests pass commands that are locals, so
  // a frame has to be dropped before its command goes out of scope.
  explicit Frame(cmd::ICmd* c) : m_cmd(c) {}
  cmd::ICmd* getCommand() override { return m_cmd; }
  std::uint64_t getId() const override { return 1; }
  cmd::ICmdFrame* getNext() override { return nullptr; }
  cmd::ICmdFrame* getPrev() override { return nullptr; }
  dia::CmdSourceInfoInternal getSourceInfo() const override { return {}; }
  // The state is fixed, so holding a frame at all is what stands for a command in execution; an
  // axis or kinematics with a null frame has none.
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
  // The true handed to TestCmd is the flag that ActiveKinCmd calls buffered. The jdh pointer is
  // set to this object's own handler, so what publish() registers there is what a reader of the
  // command's job data finds.
  ActiveCmd(std::uint32_t type, bool kin) : TestCmd(true), m_type(type), m_kin(kin) { jdh = &handler; }
  // Registers the limits under the given section; the fields other than dec and jerkDec keep their
  // defaults. The datum stays owned here while the handler is given its address, so call this once
  // per command: a second call would free the first datum. A failed ASSERT leaves this helper but
  // not the calling test.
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
  // With kin set, the command denies being an axis command, which lets the same class stand for a
  // path command on a kinematics.
  cmd::axs::IAxsCmd* toIAxsCmd() override { return m_kin ? nullptr : this; }
  const cmd::axs::IAxsCmd* toIAxsCmd() const override { return m_kin ? nullptr : this; }
  cmd::CmdResult resetCmdState() override { return 0xF0110005; }
  job::JobDataHandler handler;
  std::unique_ptr<LimitsDatum> datum;

 private:
  std::uint32_t m_type;
  bool m_kin;
};

// An active kinematics command of a type (15 and 16 move direct async).
class ActiveKinCmd : public kernel_test::TestCmd, public cmd::kin::IKinCmd {
 public:
  // Unlike ActiveCmd, the buffered flag is open to the test, because a command that is not
  // buffered has to be refused as a source of a soft-stop distance.
  ActiveKinCmd(std::uint32_t type, bool buffered) : TestCmd(buffered), m_type(type) { jdh = &handler; }
  cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  const cmd::kin::IKinCmd* toIKinCmd() const override { return this; }
  cmd::ICmd* toICmd() override { return this; }
  const cmd::ICmd* toICmd() const override { return this; }
  // The cast lets tests pass plain type numbers such as 14, 15 and 16.
  cmd::kin::KinCmdType getCmdType() const override { return static_cast<cmd::kin::KinCmdType>(m_type); }
  std::uint32_t runGeometryJobList(double) override { return 0; }
  std::uint32_t runBwdTrafoJobList(const cmd::KinPose&, cmd::KinPose&, cmd::CoordSys, cmd::CoordSys) override {
    return 0;
  }
  std::uint32_t runFwdTrafoJobList(const cmd::KinPose&, cmd::KinPose&, cmd::CoordSys, cmd::CoordSys) override {
    return 0;
  }
  unsigned int getGeometryJobListStart() const override { return 0; }
  std::uint32_t runGeometryJobListReentrant(double, cmd::KinPose&, cmd::CoordSys) override { return 0; }
  cmd::kin::COSChangeCounter getCOSChangeCounter() const override { return {}; }
  void setCOSChangeCounter(const cmd::kin::COSChangeCounter&) override {}
  std::uint32_t runInsertCmdInitJobList() override { return 0; }
  // Refuses the copy and clears the output, so a caller is not left with an old pointer.
  cmd::CmdResult createCopyWithCmdData(cmd::kin::IKinCmd*& copy) override {
    copy = nullptr;
    return 0xF0110005;
  }
  void setCmdFlag(cmd::kin::CmdFlag, bool) override {}
  bool getCmdFlag(cmd::kin::CmdFlag) const override { return false; }
  // The factors have the same value type as the limits of ActiveCmd but another tag, so they are
  // registered under the ID of FactorsDatum and are looked up apart from LimitsDatum.
  void publishFactors(const job::IJobSection& section, const cmd::DynamicLimitsT& f) {
    factors = std::make_unique<FactorsDatum>(f);
    ASSERT_EQ(handler.registerPublish(FactorsDatum::getMyID(), &section, "test", factors.get()), 0u);
  }
  // The meaning is the index into the record's configuration array, and just that entry is
  // written. A null configuration is allowed: the record is then published, but has nothing to
  // offer at that meaning.
  void publishAxes(const job::IJobSection& section, const cfg::IAxsCfg* c, std::size_t meaning) {
    axes.getRef().cfg[meaning] = c;
    ASSERT_EQ(handler.registerPublish(job::KinAxsCfgJD::getMyID(), &section, "test", &axes), 0u);
  }
  job::JobDataHandler handler;
  std::unique_ptr<FactorsDatum> factors;
  job::KinAxsCfgJD axes;

 private:
  std::uint32_t m_type;
};

// A configuration whose deceleration may be set below what the setters take.
class DecCfg : public cfg::AxsCfg {
 public:
  using AxsCfg::AxsCfg;
  // Zero counts as set, so a test can reach the case of no deceleration at all; a negative value
  // falls back to the configured limit.
  double getLimDec() const override { return dec >= 0.0 ? dec : AxsCfg::getLimDec(); }
  using AxsCfg::getUnitCfg;
  // The using declaration above keeps any other overload of the base visible, which this override
  // would otherwise hide.
  cfg::IObjUnitCfg* getUnitCfg() override { return noUnits ? nullptr : AxsCfg::getUnitCfg(); }
  double dec = -1.0;  // below 0: the configured one
  bool noUnits = false;
};

// A real configuration and real data behind a thin axis object. Public fields switch parts of it
// off or couple it to a master by name, and they are read at the time of each call, so a test can
// change them between two queries on the same axis.
class Axis : public IObj, public IObjAxs {
 public:
  Axis(const std::string& name, state::IStateMachine* stm) : m_dia(name), m_cfg(&m_dia, stm), m_data(m_err) {}
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &m_err; }
  bool setErrLevel(ErrLevel l, bool) override { m_err.store(l); return true; }
  // Builds a new slave side on each call from the present values of master, unnamedMaster and
  // inKin. The pointer returned earlier is dead after the next call, so it must not be kept.
  // Without a master the slave is still returned, just not attached.
  IObjSlave* getSlave() override {
    m_slave = std::make_unique<KinFlagSlave>();
    m_slave->inKin = inKin;
    // An empty name normally means no coupling. The flag forces the attachment all the same, which
    // gives a slave that has a master but cannot name it.
    if (!master.empty() || unnamedMaster) {
      (void)m_slave->attachToSyncMaster(&m_value, &m_value, &m_value, &m_slaveLevel, master, true);
    }
    return m_slave.get();
  }
  IObj* toIObj() override { return this; }
  // While noData is set this is null, and the fixture's move() would dereference it, so set the
  // motion first and the flag afterwards.
  data::IAxsData* getData() override { return noData ? nullptr : &m_data; }
  cfg::IAxsCfg* getAxsCfg() override { return noCfg ? nullptr : &m_cfg; }
  bool noData = false;
  bool noCfg = false;
  cmd::ICmdFrame* getActiveCommand() const override { return frame.get(); }
  double getCycleTime() const override { return 0.001; }
  // Replaces the frame of the former command, if there was one. The command itself remains the
  // caller's and must live until the frame is reset or replaced.
  void activate(ActiveCmd* c) { frame = std::make_unique<Frame>(c); }
  std::string master;
  bool unnamedMaster = false;  // coupled to a master whose name is empty
  // A slave side that a test puts into a kinematics by a flag.
  struct KinFlagSlave : ObjSlave {
    bool inKin = false;
    // Answers from the flag, so an axis can count as part of a kinematics even when its master's
    // name leads to another axis or to nothing.
    bool hasKinMaster() override { return inKin; }
  };
  std::unique_ptr<KinFlagSlave> m_slave;
  double m_value = 0.0;
  ErrLevel m_slaveLevel = ErrLevel::UNDEFINED;
  bool inKin = false;
  std::unique_ptr<Frame> frame;
  // Gives the concrete type, so tests reach dec and noUnits; it ignores noCfg, which affects
  // getAxsCfg() alone.
  DecCfg& cfg() { return m_cfg; }

 private:
  // The order of these members matters: they are initialised as declared, m_data is built on
  // m_err, and m_cfg takes the address of m_dia.
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  kernel_test::RecordingDia m_dia;
  DecCfg m_cfg;
  data::AxsData m_data;
};

// The kinematics counterpart of Axis, holding the path's velocity and acceleration in its data and
// the path command in its frame. It has no configuration until a test lends it one.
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
  data::IKinData* getData() override { return noData ? nullptr : &m_data; }
  bool noData = false;
  cfg::IKinCfg* getKinCfg() override { return kinCfg; }
  cmd::ICmdFrame* getActiveCommand() const override { return frame.get(); }
  double getCycleTime() const override { return 0.001; }
  std::unique_ptr<Frame> frame;
  // Borrowed from the test, where it is a local object, so it is set back to null before that test
  // ends.
  cfg::IKinCfg* kinCfg = nullptr;

 private:
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  dia::Dia m_dia;
  data::KinData m_data;
};

// Builds one scene for all the tests: a free axis A, a gantry pair Slave and Master, and KinAxis,
// which belongs to the kinematics K. Tests set velocities with move(), activate commands and query
// by name through get(), which resolves the coupling in the object manager.
class BrakeDist : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    for (const char* n : {"A", "Slave", "Master", "KinAxis"}) {
      // Plain new, because the manager takes the object over in addObject(); the map keeps a
      // second, non-owning pointer for access to the test switches.
      auto* a = new Axis(n, &stm);
      cfg::AxsLimT lim = a->cfg().getLim();
      // With jerk 0 the e-stop distance is v^2 / (2 * 2.0), so an axis at 1 m/s needs 0.25 m. Many
      // of the expected values below rest on this.
      lim.dec = 2.0;
      lim.jerkDec = 0.0;
      ASSERT_TRUE(a->cfg().setLim(lim));
      ASSERT_EQ(mgr.addObject(n, a, false), obj_manager::OBJMGR_OK);
      axes[n] = a;
    }
    kin = new Kin("K");
    ASSERT_EQ(mgr.addObject("K", kin, true), obj_manager::OBJMGR_OK);
    // Couplings are held as names and looked up at query time, so a test can break one by writing
    // another name. A and Master have no master of their own.
    axes["Slave"]->master = "Master";
    axes["KinAxis"]->master = "K";
    axes["KinAxis"]->inKin = true;
  }
  // Sets the velocity and acceleration from which the distance is computed. The values are in SI
  // units and stay until changed, also across several queries in one test.
  void move(const char* n, double v, double a) {
    axes[n]->getData()->setIpoVel(v);
    axes[n]->getData()->setIpoAcc(a);
  }
  // With si set to false the distance comes in the position unit configured for the axis asked
  // for. An empty list is passed on with count 0, so the check of the list itself can be reached
  // from here.
  MotionResult get(const char* n, std::initializer_list<BrakingDistanceType> types, double& d,
                   BrakingDistanceType& used, bool si = true) {
    std::vector<BrakingDistanceType> list(types);
    return MotionSysBrakeDist::getBrakingDistance(mgr, n, list.data(), static_cast<std::uint32_t>(list.size()), d,
                                                  used, si);
  }
  // Declared before the manager, which takes its address, and therefore also destroyed after it.
  kernel_test::FixedStateMachine stm;
  obj_manager::ObjectManager mgr{&stm};
  std::map<std::string, Axis*> axes;  // owned by the manager
  Kin* kin = nullptr;
};

constexpr BrakingDistanceType ES = BRAKING_DISTANCE_ESTOP;
constexpr BrakingDistanceType SS = BRAKING_DISTANCE_SOFT_STOP;

// The steps build on each other: the velocity set by one move() holds until the next, and each
// activate() replaces the command before it.
TEST_F(BrakeDist, EStopAndSoftStopOfASingleAxis) {
  // A start value of -1 tells a distance of 0 that was written from an output that was left alone.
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
  // The command's deceleration differs from the configured one, so the two distances can be told
  // apart: 1^2 / (2 * 0.5) = 1.0 m for the soft stop against 0.25 m for the e-stop.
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
  // With both types allowed the query falls back to the e-stop instead of failing, and uses the
  // configured 2 m/s^2 again.
  ASSERT_EQ(get("A", {SS, ES}, d, used), 0x100000u);
  EXPECT_NEAR(d, 0.25, 1e-12);
  // Nor does an extension command of the axis.
  ActiveCmd extension(35, false);
  axes["A"]->activate(&extension);
  EXPECT_EQ(get("A", {SS}, d, used), 0xF0100011u);
  // The query before left ES in this variable. Setting SS first makes the check below prove that
  // the type was written anew.
  used = SS;
  ASSERT_EQ(get("A", {SS, ES}, d, used), 0x100000u);
  EXPECT_NEAR(d, 0.25, 1e-12);
  EXPECT_EQ(used, ES);

  // Moving the other way: the same distance, signed in the direction of
  // motion.
  move("A", -1.0, 0.0);
  // The extension command is still active, so the result is again the e-stop distance, 1^2 / (2 *
  // 2) = 0.25 m, now with the sign of the velocity.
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
  // The commands are locals of this test while the axis lives on in the fixture, so the frame
  // pointing at one of them is dropped here.
  axes["A"]->frame.reset();
}

// With the sections numbered, the soft stop takes the limits published
// before the section that reads them, not in it nor after it.
TEST_F(BrakeDist, SoftStopLimitsArePublishedBeforeTheReadingSection) {
  job::SectionManager* sections = ::getSectionMgr();
  ASSERT_NE(sections, nullptr);
  // The test with the sections numbered by a text: from here on the place where the limits were
  // published decides whether they are found.
  ASSERT_FALSE(isMotionFailure(sections->readSectionSequence(movtest::jobSectionOrderText().c_str())));
  movtest::TraceRecorder trace;
  // The recorder is a local object behind a global pointer, so the buffered trace has to be put
  // back before this test returns.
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
  // KinAxis runs at half the speed of the path, so its share of the path's braking distance is one
  // half.
  move("A", 1.0, 0.0);
  move("KinAxis", 0.5, 0.0);
  kin->getData()->setIpoVel(1.0);
  kin->getData()->setIpoAcc(0.0);
  for (const Case& c : cases) {
    trace.clear();
    ActiveCmd axisCmd(1, false);
    // When found, this gives 1^2 / (2 * 0.5) = 1.0 m for the axis.
    axisCmd.publish(*c.axisSection, 0.5, 0.0);
    axes["A"]->activate(&axisCmd);
    ActiveCmd pathCmd(2, true);
    // When found, the path needs 1^2 / (2 * 1.0) = 0.5 m, of which the axis covers 0.5 / 1.0, that
    // is 0.25 m.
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
    // Compared with the negated flag, so the check works both ways: the message must appear when
    // the limits are missed and must be absent when they are found. This needs the recorder
    // cleared at the start of each case.
    EXPECT_EQ(trace.contains("Failed to get active dynamic limits"), !c.found) << c.label;
    // Both commands end with this loop pass, so both frames go first.
    axes["A"]->frame.reset();
    kin->frame.reset();
  }
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
  (void)sections->readSectionSequence(static_cast<const char*>(nullptr));
}

// Faults of the list give 0xF010000C, while names that lead to no usable object give 0xF0100004.
TEST_F(BrakeDist, TypeListsAndNamesAreChecked) {
  double d = 0;
  BrakingDistanceType used{};
  EXPECT_EQ(get("A", {}, d, used), 0xF010000Cu);
  EXPECT_EQ(get("A", {static_cast<BrakingDistanceType>(0)}, d, used), 0xF010000Cu);
  // One valid entry does not save the list: a single unknown value refuses it as a whole.
  EXPECT_EQ(get("A", {ES, static_cast<BrakingDistanceType>(3)}, d, used), 0xF010000Cu);
  // Called directly because get() derives pointer and count from one vector and cannot pair a null
  // array with a count of 1.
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
  // The second and fourth rows name an object that does exist but is of the wrong kind: axis A
  // where a kinematics is needed, and kinematics K where an axis is needed. They must be reported
  // like a missing one.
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
    // The axes stand still here, yet the answer is the error and not a distance of 0, so the
    // coupling counts before standstill does.
    EXPECT_EQ(get(c.axis, {ES}, d, used), 0xF0100004u) << c.axis << " " << c.master;
    EXPECT_TRUE(trace.contains(c.text)) << c.axis << " " << c.master;
  }
  // A master the slave holds without a name is not found either: the axis
  // does not brake alone.
  axes["Slave"]->master.clear();
  axes["Slave"]->unnamedMaster = true;
  // Braking alone, the moving slave would give 0.25 m. The -1 that is still in the output below
  // shows that no distance was written.
  move("Slave", 1.0, 0.0);
  trace.clear();
  {
    double d = -1;
    BrakingDistanceType used{};
    EXPECT_EQ(get("Slave", {ES}, d, used), 0xF0100004u);
    EXPECT_EQ(d, -1.0);
    EXPECT_TRUE(trace.contains("Can't find gantry master axis"));
  }
  axes["Slave"]->unnamedMaster = false;
  move("Slave", 0.0, 0.0);
  // A gantry master inside a kinematics brakes with that kinematics.
  axes["Slave"]->master = "Master";
  axes["Slave"]->inKin = false;
  // Two steps are followed here: Slave finds Master, and Master in turn names a kinematics that
  // does not exist. The message is therefore about the kinematics, although the slave itself is in
  // none.
  axes["Master"]->master = "Gone";
  axes["Master"]->inKin = true;
  trace.clear();
  double d = 0;
  BrakingDistanceType used{};
  EXPECT_EQ(get("Slave", {ES}, d, used), 0xF0100004u);
  EXPECT_TRUE(trace.contains("Can't find kinematics"));
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// The slave itself is not moving, so the distance can come from the master alone. The master's
// units are left untouched, which shows whose unit is applied.
TEST_F(BrakeDist, AGantrySlaveReportsItsMastersDistanceInItsOwnUnit) {
  move("Master", 1.0, 0.0);
  // A changed copy is written back as a whole; index 0 holds the position unit and index 1, used
  // further below, the velocity unit.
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
  // At a path velocity of 1 m/s this deceleration gives a path distance of 1^2 / (2 * 1.0) = 0.5
  // m, which is then scaled by axis velocity over path velocity.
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
  // 0.5^2 / (2 * 1.0) = 0.125 m. The axis' own configured 2 m/s^2 would give 0.0625 m, so the
  // value shows that the path's deceleration was used.
  EXPECT_NEAR(d, 0.125, 1e-12);

  // Without an active command only the e-stop distance is given.
  kin->frame.reset();
  // No command means no prepared limits, so the soft stop is refused, while the e-stop needs
  // nothing but the axis' own configuration.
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
  // 1 m/s is 1000 mm/s, and times 60 that is 60000 mm/min.
  EXPECT_NEAR(out, 60000.0, 1e-6);
  ASSERT_EQ(MotionSysUnits::convertFromDefaultToSI(&c, UnitValueType::POSITION, 250.0, out), 0x100000u);
  EXPECT_NEAR(out, 0.25, 1e-12);
  // No position unit configured (a unit object type without units): refused,
  // the value left as it was.
  ASSERT_TRUE(c.getUnitCfg()->init(static_cast<UnitObjType>(9)));
  // Makes sure that the odd object type really leaves the position without a unit, since the
  // refusals below depend on it.
  ASSERT_EQ(c.getUnitCfg()->getUnit(UnitValueType::POSITION), UNIT_NONE);
  out = -1.0;
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(&c, UnitValueType::POSITION, 0.5, out), 0xF010000Cu);
  EXPECT_EQ(MotionSysUnits::convertFromDefaultToSI(&c, UnitValueType::POSITION, 0.5, out), 0xF010000Cu);
  EXPECT_EQ(out, -1.0);
  double d = 0.0;
  BrakingDistanceType used{};
  // The axis stands still, so even a distance of 0 is refused when it cannot be expressed in a
  // unit.
  EXPECT_EQ(get("A", {ES}, d, used, false), 0xF010000Cu) << "the distance in user units needs a position unit";
  ASSERT_TRUE(c.getUnitCfg()->init(UNIT_OBJ_LINEAR));
  // The cast selects the overload for axes; a bare null pointer would fit the one for kinematics
  // as well.
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(static_cast<cfg::IAxsCfg*>(nullptr),
                                                   UnitValueType::POSITION, 1.0, out),
            0xF010000Cu);
}

// The type used is reported with a distance only: at standstill the most
// lenient type asked for (none asked, none reported); an e-stop distance
// that the configured deceleration cannot give reports none, whichever path
// computes it.
TEST_F(BrakeDist, TheTypeUsedIsReportedOnlyWithADistance) {
  // A value outside the types in use, so an output that was not written can be recognised.
  constexpr auto UNSET = static_cast<BrakingDistanceType>(7);
  struct Still {
    std::uint32_t bits;
    BrakingDistanceType used;
  };
  // In the bit field 0x2 stands for the e-stop and 0x4 for the soft stop. With both set, 0x6, the
  // soft stop is reported as the more lenient one; with none set the distance is still 0 and the
  // call succeeds.
  const Still still[] = {{0x0, UNSET}, {0x2, ES}, {0x4, SS}, {0x6, SS}};
  for (const Still& c : still) {
    double d = -1;
    BrakingDistanceType used = UNSET;
    EXPECT_EQ(MotionSysBrakeDist::getAxsBrakingDistance(axes["A"], c.bits, d, used), 0x100000u) << c.bits;
    EXPECT_EQ(d, 0.0) << c.bits;
    EXPECT_EQ(used, c.used) << c.bits;
    d = -1;
    used = UNSET;
    EXPECT_EQ(MotionSysBrakeDist::getKinAxsBrakingDistance(kin, axes["KinAxis"], c.bits, d, used), 0x100000u)
        << c.bits;
    EXPECT_EQ(d, 0.0) << c.bits;
    EXPECT_EQ(used, c.used) << c.bits;
  }

  // A configured deceleration of 0: distance 0 and 0xF010000B on every
  // e-stop path: an e-stop command executing, e-stop asked alone, a
  // kinematics axis without a soft-stop candidate.
  move("A", 1.0, 0.0);
  move("KinAxis", 1.0, 0.0);
  // Written to the test switch, which getLimDec() prefers over the configured limit of 2.0.
  axes["A"]->cfg().dec = 0.0;
  axes["KinAxis"]->cfg().dec = 0.0;
  ActiveCmd estop(31, false);
  struct Case {
    const char* label;
    const char* axis;
    ActiveCmd* active;
  };
  const Case cases[] = {{"e-stop command", "A", &estop}, {"e-stop asked", "A", nullptr},
                        {"kinematics axis", "KinAxis", nullptr}};
  for (const Case& c : cases) {
    if (c.active != nullptr) {
      axes[c.axis]->activate(c.active);
    }
    double d = -1;
    BrakingDistanceType used = UNSET;
    EXPECT_EQ(get(c.axis, {ES}, d, used), 0xF010000Bu) << c.label;
    EXPECT_EQ(d, 0.0) << c.label;
    EXPECT_EQ(used, UNSET) << c.label;
    d = -1;
    // The function below the query by name must agree: it also writes 0 and returns the same code.
    EXPECT_EQ(MotionSysBrakeDist::getAxsEStopDistance(*axes[c.axis], d), 0xF010000Bu) << c.label;
    EXPECT_EQ(d, 0.0) << c.label;
    axes[c.axis]->frame.reset();
  }
}

// Move direct async: the axis brakes with its own limits as the kinematics
// axes' configuration gives them for its meaning, scaled by the command's
// factors (deceleration, else acceleration, else velocity; deceleration
// jerk, else acceleration jerk, else the deceleration factor).
TEST_F(BrakeDist, AMoveDirectAsyncMotionBrakesWithTheFactoredAxisLimits) {
  cfg::KinCfg kinCfg(kin->getDiagnosis(), &stm);
  ASSERT_TRUE(kinCfg.addKinAxs("KinAxis", 4, 1));
  kin->kinCfg = &kinCfg;
  // The limits come from the configuration of Master, not of KinAxis, whose own jerk limit is 0. A
  // result that matches 2.0 and 10.0 times the factors therefore proves that the record's entry at
  // the meaning was read.
  cfg::AxsLimT lim = axes["Master"]->cfg().getLim();
  lim.dec = 2.0;
  lim.jerkDec = 10.0;
  ASSERT_TRUE(axes["Master"]->cfg().setLim(lim));
  const cfg::IAxsCfg* meaningCfg = axes["Master"]->getAxsCfg();  // the configuration at meaning 4
  ASSERT_DOUBLE_EQ(meaningCfg->getLimJerkDec(), 10.0);
  move("KinAxis", 1.0, 0.5);
  kin->getData()->setIpoVel(1.0);
  struct Case {
    std::uint32_t type;
    cmd::DynamicLimitsT factors;  // vel, acc, dec, jerkAcc, jerkDec
    double g;
    double h;
  };
  // Row by row, the limits are 2.0 * g and 10.0 * h. The first takes both deceleration factors:
  // 1.0 and 5.0. The second falls back to the acceleration factors: 0.5 and 2.0. The third has
  // just a velocity factor, which also serves the jerk: 0.2 and 1.0. In the fourth, 5e-7 counts as
  // no factor, so the acceleration factors of 1.0 apply: 2.0 and 10.0.
  const Case cases[] = {
      {15, {1.0, 1.0, 0.5, 1.0, 0.5, 0, 0}, 0.5, 0.5},
      {16, {1.0, 0.25, 0.0, 0.2, 0.0, 0, 0}, 0.25, 0.2},
      {15, {0.1, 0.0, 0.0, 0.0, 0.0, 0, 0}, 0.1, 0.1},
      {16, {1.0, 1.0, 5e-7, 1.0, 5e-7, 0, 0}, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    ActiveKinCmd cmd(c.type, true);
    cmd.publishFactors(job::SectionNameList::g_cmdData, c.factors);
    cmd.publishAxes(job::SectionNameList::g_cmdData, meaningCfg, 4);
    kin->frame = std::make_unique<Frame>(&cmd);
    double d = -1;
    BrakingDistanceType used{};
    ASSERT_EQ(get("KinAxis", {SS}, d, used), 0x100000u) << c.type << " g " << c.g;
    // The arguments are velocity, acceleration, deceleration and jerk. The expected value uses the
    // shared formula, so this test checks which limits are chosen and not the formula itself.
    EXPECT_DOUBLE_EQ(d, CollisionAvoidance::getBrakingDistance(1.0, 0.5, c.g * 2.0, c.h * 10.0)) << c.g;
    EXPECT_EQ(used, SS);
    // Only e-stop asked: the axis' own configured limits.
    ASSERT_EQ(get("KinAxis", {ES}, d, used), 0x100000u);
    // 1^2 / (2 * 2.0) from the configuration of KinAxis; neither the factors nor Master's jerk
    // limit enter.
    EXPECT_NEAR(d, 0.25, 1e-12);
    EXPECT_EQ(used, ES);
    kin->frame.reset();
  }

  // All factors 0: no deceleration, distance 0 and 0xF010000B.
  {
    ActiveKinCmd cmd(15, true);
    cmd.publishFactors(job::SectionNameList::g_cmdData, {});
    cmd.publishAxes(job::SectionNameList::g_cmdData, meaningCfg, 4);
    kin->frame = std::make_unique<Frame>(&cmd);
    double d = -1;
    BrakingDistanceType used{};
    // Differs from the case of missing factors further below: here they are published but lead to
    // no deceleration, so the code is 0xF010000B and not 0xF0100004.
    EXPECT_EQ(get("KinAxis", {SS}, d, used), 0xF010000Bu);
    EXPECT_EQ(d, 0.0);
    kin->frame.reset();
  }

  // Extension (14) or not buffered: no soft-stop candidate.
  for (const auto& [type, buffered] : {std::pair{14u, true}, std::pair{15u, false}}) {
    // Nothing is published for this command, yet the answer is 0xF0100011 and not the code for
    // missing data, so the kind of command decides first.
    ActiveKinCmd cmd(type, buffered);
    kin->frame = std::make_unique<Frame>(&cmd);
    double d = -1;
    BrakingDistanceType used{};
    EXPECT_EQ(get("KinAxis", {SS}, d, used), 0xF0100011u) << type << " " << buffered;
    ASSERT_EQ(get("KinAxis", {ES, SS}, d, used), 0x100000u) << type << " " << buffered;
    EXPECT_EQ(used, ES);
    kin->frame.reset();
  }
  kin->kinCfg = nullptr;
}

// What the move-direct-async distance reads and cannot find: each missing
// item its own trace and 0xF0100004. The factors are read in the command
// data section only; an axis meaning whose configuration the record lacks
// is refused as a missing meaning instead of being read through.
TEST_F(BrakeDist, AMoveDirectAsyncDistanceTellsWhatIsMissing) {
  cfg::KinCfg kinCfg(kin->getDiagnosis(), &stm);
  ASSERT_TRUE(kinCfg.addKinAxs("KinAxis", 4, 1));
  move("KinAxis", 1.0, 0.0);
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  const cfg::IAxsCfg* c4 = axes["Master"]->getAxsCfg();
  // Each value takes away or misplaces one thing while the rest of the scene stays complete, so a
  // trace can be tied to its cause.
  enum Missing { FACTORS, FACTORS_ELSEWHERE, AXES, MEANING, MEANING_CFG, KIN_CFG };
  struct Case {
    Missing missing;
    const char* text;
  };
  const Case cases[] = {
      {FACTORS, "Failed to get dynamic limits factors"},
      {FACTORS_ELSEWHERE, "Failed to get dynamic limits factors"},
      {AXES, "Failed to get the configuration of all kinematics axes"},
      {MEANING, "Failed to get the axis meaning in kinematics configuration"},
      {MEANING_CFG, "Failed to get the axis meaning in kinematics configuration"},
      {KIN_CFG, "Failed to get the axis meaning in kinematics configuration"},
  };
  for (const Case& c : cases) {
    trace.clear();
    ActiveKinCmd cmd(15, true);
    if (c.missing != FACTORS) {
      // For FACTORS_ELSEWHERE the factors go to a section in which the path limits of other tests
      // are found; for factors that place does not count.
      cmd.publishFactors(c.missing == FACTORS_ELSEWHERE ? job::SectionNameList::g_prepDynLimits
                                                         : job::SectionNameList::g_cmdData,
                         {1.0, 1.0, 1.0, 1.0, 1.0, 0, 0});
    }
    if (c.missing != AXES) {
      // For MEANING_CFG the record is published with a null entry at 5. The axis is configured at
      // meaning 4, for which the record then holds nothing.
      cmd.publishAxes(job::SectionNameList::g_cmdData, c.missing == MEANING_CFG ? nullptr : c4,
                      c.missing == MEANING_CFG ? 5 : 4);
    }
    if (c.missing == MEANING) {
      // Empties the kinematics configuration itself. The axis is added again at the end of this
      // pass, because the later cases need the meaning to be there.
      kinCfg.remAllKinAxs();
    }
    kin->kinCfg = c.missing == KIN_CFG ? nullptr : &kinCfg;
    kin->frame = std::make_unique<Frame>(&cmd);
    double d = -1;
    BrakingDistanceType used{};
    EXPECT_EQ(get("KinAxis", {SS}, d, used), 0xF0100004u) << c.text << " " << c.missing;
    EXPECT_TRUE(trace.contains(c.text)) << c.text << " " << c.missing;
    kin->frame.reset();
    if (c.missing == MEANING) {
      ASSERT_TRUE(kinCfg.addKinAxs("KinAxis", 4, 1));
    }
  }
  kin->kinCfg = nullptr;
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// Each fault of the type list has its own error trace.
TEST_F(BrakeDist, EachFaultOfTheTypeListIsTraced) {
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  const BrakingDistanceType valid[] = {ES, SS};
  const BrakingDistanceType zero[] = {static_cast<BrakingDistanceType>(0)};
  // The first entry is valid, so the check has to go on to the second one to find the fault.
  const BrakingDistanceType three[] = {SS, static_cast<BrakingDistanceType>(3)};
  struct Case {
    const BrakingDistanceType* list;
    std::uint32_t count;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, 1, "Invalid array of selected braking distance types"},
      {valid, 0, "Invalid number of selected braking distance types"},
      {zero, 1, "Invalid braking distance type is selected"},
      {three, 2, "Invalid braking distance type is selected"},
  };
  for (const Case& c : cases) {
    trace.clear();
    std::uint32_t bits = 0xFF;
    EXPECT_EQ(MotionSysBrakeDist::convertArrayToBitField(c.list, c.count, bits), 0xF010000Cu) << c.text;
    EXPECT_TRUE(trace.contains(c.text)) << c.text;
    double d = 0;
    BrakingDistanceType used{};
    // The same list goes through the full query too, which must pass the code on unchanged.
    EXPECT_EQ(MotionSysBrakeDist::getBrakingDistance(mgr, "A", c.list, c.count, d, used, true), 0xF010000Cu)
        << c.text;
  }
  std::uint32_t bits = 0;
  ASSERT_EQ(MotionSysBrakeDist::convertArrayToBitField(valid, 2, bits), 0x100000u);
  EXPECT_EQ(bits, 0x6u);
  // The same array with count 1: the second entry is not read, so just the e-stop bit 0x2 is set.
  ASSERT_EQ(MotionSysBrakeDist::convertArrayToBitField(valid, 1, bits), 0x100000u);
  EXPECT_EQ(bits, 0x2u);
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// The object type of the conversion is the axis' type (rotational for a
// rotational axis, whatever its units), and always linear for a
// kinematics; a unit the object type has not gives 0xF0100001.
TEST_F(BrakeDist, ConversionTakesTheObjectTypeOfTheAxisOrLinearForAKinematics) {
  cfg::AxsCfg& rot = axes["Master"]->cfg();
  // The type of the axis decides the conversion, so it is set along with the unit. The base value
  // of a rotational position is in degrees here, not in radians.
  ASSERT_TRUE(rot.setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  ObjUnitConfig units = rot.getUnitCfg()->getCfg();
  units[0] = UNIT_RAD;
  ASSERT_TRUE(rot.getUnitCfg()->setCfg(units));
  double out = 0;
  ASSERT_EQ(MotionSysUnits::convertFromSIToDefault(&rot, UnitValueType::POSITION, 180.0, out), 0x100000u);
  EXPECT_NEAR(out, M_PI, 1e-12) << "180 degrees in rad";
  ASSERT_EQ(MotionSysUnits::convertFromDefaultToSI(&rot, UnitValueType::POSITION, M_PI / 2, out), 0x100000u);
  EXPECT_NEAR(out, 90.0, 1e-9);

  // A linear axis holding rotational units: converted as linear, refused.
  cfg::AxsCfg& lin = axes["A"]->cfg();
  ASSERT_TRUE(lin.getUnitCfg()->init(UNIT_OBJ_ROTATIONAL));
  out = -1;
  // The axis type is still linear while its units are rotational. This mismatch has a code of its
  // own, unlike 0xF010000C for a position without any unit.
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(&lin, UnitValueType::POSITION, 1.0, out), 0xF0100001u);
  EXPECT_EQ(MotionSysUnits::convertFromDefaultToSI(&lin, UnitValueType::POSITION, 1.0, out), 0xF0100001u);
  ASSERT_TRUE(lin.getUnitCfg()->init(UNIT_OBJ_LINEAR));

  cfg::KinCfg kc(kin->getDiagnosis(), &stm);
  units = kc.getUnitCfg()->getCfg();
  units[0] = UNIT_MM;
  ASSERT_TRUE(kc.getUnitCfg()->setCfg(units));
  ASSERT_EQ(MotionSysUnits::convertFromSIToDefault(&kc, UnitValueType::POSITION, 0.5, out), 0x100000u);
  EXPECT_NEAR(out, 500.0, 1e-9);
  ASSERT_TRUE(kc.getUnitCfg()->init(UNIT_OBJ_ROTATIONAL));
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(&kc, UnitValueType::POSITION, 1.0, out), 0xF0100001u)
      << "a kinematics converts as linear";
  ASSERT_TRUE(kc.getUnitCfg()->init(static_cast<UnitObjType>(9)));
  // The same object type without units as in the axis test: the missing position unit is reported,
  // not a mismatch of types.
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(&kc, UnitValueType::POSITION, 1.0, out), 0xF010000Cu);
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(static_cast<cfg::IKinCfg*>(nullptr), UnitValueType::POSITION,
                                                   1.0, out),
            0xF010000Cu);
}

// An object without its data or configuration, or a configuration without
// its units, is refused instead of being read through.
TEST_F(BrakeDist, ObjectsWithoutTheirDataOrConfigurationAreRefused) {
  Axis& a = *axes["A"];
  move("A", 1.0, 0.0);
  // This command is put into no frame. Its handler is passed directly to the path function below,
  // so that function is tested without the lookup by name.
  ActiveCmd path(2, true);
  path.publish(job::SectionNameList::g_prepDynLimits, 1.0, 0.0);
  kin->getData()->setIpoVel(1.0);
  double d = -1;
  BrakingDistanceType used{};

  // The motion was set before this flag, since move() needs the data. Each entry point is then
  // tried on its own and must refuse with the same code.
  a.noData = true;
  EXPECT_EQ(MotionSysBrakeDist::getAxsBrakingDistance(&a, 0x2, d, used), 0xF0100004u);
  EXPECT_EQ(MotionSysBrakeDist::getKinAxsBrakingDistance(kin, &a, 0x2, d, used), 0xF0100004u);
  EXPECT_EQ(MotionSysBrakeDist::getAxsEStopDistance(a, d), 0xF0100004u);
  EXPECT_EQ(get("A", {ES}, d, used), 0xF0100004u);
  a.noData = false;

  a.noCfg = true;
  EXPECT_EQ(MotionSysBrakeDist::getAxsEStopDistance(a, d), 0xF0100004u);
  a.noCfg = false;

  kin->noData = true;
  EXPECT_EQ(MotionSysBrakeDist::getKinLinearMotionAxsBrakingDistance(path.handler, *kin, a, d), 0xF0100004u);
  kin->noData = false;
  // The same call with the data back succeeds, so the refusal above was due to the missing data
  // alone. The axis moves as fast as the path and covers its full 1^2 / (2 * 1.0) = 0.5 m.
  ASSERT_EQ(MotionSysBrakeDist::getKinLinearMotionAxsBrakingDistance(path.handler, *kin, a, d), 0x100000u);
  EXPECT_NEAR(d, 0.5, 1e-12);

  a.cfg().noUnits = true;
  double out = -1;
  EXPECT_EQ(MotionSysUnits::convertFromSIToDefault(&a.cfg(), UnitValueType::POSITION, 1.0, out), 0xF010000Cu);
  EXPECT_EQ(MotionSysUnits::convertFromDefaultToSI(&a.cfg(), UnitValueType::POSITION, 1.0, out), 0xF010000Cu);
  // A refused conversion leaves the output as it was, in both directions.
  EXPECT_EQ(out, -1.0);
  a.cfg().noUnits = false;
}

}  // namespace
