// The slave commands end to end on the kernel's axis: the kinematics slave
// deriving velocity, acceleration and jerk from the master's last positions,
// the gantry slave following its master axis with its offset, and the error
// levels passed between master and slave.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "motion/core/testing/sequence_mgr_test_access.h"
#include "test_cmd.h"
#include "kernel_axis_fixture.h"
#include "motion/core/cmd/axs/axs_cmd_coupling.h"
#include "motion/core/cmd/axs/axs_cmd_estop.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "axs_cmd_test_access.h"
#include "testing/axis_with_factory.h"

namespace {

using namespace kernel_e2e;
using statemachine::PlcOpenStateAxis;

// The kinematics' side of the coupling: one slot whose position and error
// level the test writes.
class StubKinMaster : public ObjMaster {
 public:
  MotionResult registerSlave2(SlaveWriteData*& wd, SlaveReadData*& rd, const std::string&, std::uint32_t,
                              std::int32_t, cfg::AxsType, bool) override {
    m_rd.masterState = &level;
    m_rd.values[0] = &pos;
    wd = &m_wd;
    rd = &m_rd;
    return CPL_OK;
  }
  MotionResult registerSlaveFallback(SlaveWriteData*&, const std::string&, std::uint32_t, std::int32_t,
                                     cfg::AxsType) override {
    return CPL_ERR_NO_SLOT;
  }
  MotionResult removeSlave(const SlaveWriteData*) override {
    removed = true;
    return CPL_OK;
  }
  ErrLevel level = ErrLevel::UNDEFINED;
  double pos = 0.0;
  bool removed = false;

 private:
  SlaveWriteData m_wd;
  SlaveReadData m_rd;
};

class KinSlaveE2E : public KernelAxisFixture {
 protected:
  // Accelerations are not what these tests look at.
  void configure() override {
    ASSERT_TRUE(axis->getAxsCfg()->setLimAcc(1e3));
    ASSERT_TRUE(axis->getAxsCfg()->setLimDec(1e3));
  }
  void couple() {
    ASSERT_EQ(axis->getSlave()->attachToKinMaster(&kin, "ax1", "kin1", 0, 0, motion::core::cfg::AXS_TYPE_LINEAR, true), CPL_OK);
    ASSERT_EQ(axis->addKinSlaveCommand(), OK) << axis->getDiagnosis()->getDescription();
  }
  // The kinematics moving the axis from 0 at 0.05 m/s, for cycles 0 to n.
  void follow(int n) {
    const double dt = axis->getCycleTime();
    for (int i = 0; i <= n; ++i) {
      kin.pos = 0.05 * dt * i;
      cycle();
    }
  }
  AxsCmdSlave* slaveCmd() {
    return dynamic_cast<AxsCmdSlave*>(factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_SLAVE, axis));
  }
  StubKinMaster kin;
};

class ModuloKinSlaveE2E : public KinSlaveE2E {
 public:
 protected:
  void configure() override {
    cfg::IAxsCfg* c = axis->getAxsCfg();
    ASSERT_TRUE(c->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
    ASSERT_TRUE(c->setAxisModulo(true));
    ASSERT_TRUE(c->setAxisModuloValue(360.0));
    EXPECT_TRUE(c->setLimVelPos(1e4));
    EXPECT_TRUE(c->setLimVelNeg(1e4));
    EXPECT_TRUE(c->setLimAcc(1e7));
    EXPECT_TRUE(c->setLimDec(1e7));
  }
};

TEST_F(ModuloKinSlaveE2E, DerivativesFromTheLastFourPositionsAcrossTheWrap) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, 32));
  powerOn();
  kin.pos = 350.0;
  couple();
  cycle();  // primes the list: velocity 0
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_NEAR(axis->getData()->getIpoPos(), 350.0, 1e-9);
  for (double p : {355.0, 0.0, 5.0}) {
    kin.pos = p;
    cycle();
  }
  const double dt = axis->getCycleTime();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 5.0, 1e-9) << "the newest position";
  EXPECT_NEAR(axis->getData()->getIpoVel(), 5.0 / dt, 1e-6) << "5 per cycle, not a jump";
  EXPECT_NEAR(axis->getData()->getIpoAcc(), 0.0, 1e-3);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(slaveCmd()->getState(), CmdState::ACTIVE);
}

TEST_F(KinSlaveE2E, FollowsTheKinematicsAndEndsWhenUncoupled) {
  powerOn();
  couple();
  const double dt = axis->getCycleTime();
  for (int i = 0; i <= 10; ++i) {
    kin.pos = 0.05 * dt * i;  // 0.05 m/s
    cycle();
  }
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.05 * dt * 10, 1e-12);
  EXPECT_NEAR(axis->getData()->getIpoVel(), 0.05, 1e-9);
  // The derivatives are numerical ones, and say so (a gantry slave reads it).
  EXPECT_TRUE(axis->getData()->getFlagIpoDerivIsNumerical());
  ASSERT_EQ(axis->removeFromKinMaster(), CPL_OK);
  cycle();
  EXPECT_EQ(slaveCmd()->getState(), CmdState::DONE);
}

// The axis initialises its slave command once and adds it again at each
// coupling: the command keeps the slave part it took at its start, or the
// second coupling would end at once and the axis stand still.
TEST_F(KinSlaveE2E, FollowsAgainWhenCoupledAgain) {
  powerOn();
  couple();
  follow(10);
  ASSERT_EQ(axis->removeFromKinMaster(), CPL_OK);
  cycle();
  ASSERT_EQ(slaveCmd()->getState(), CmdState::DONE);
  couple();
  const double dt = axis->getCycleTime();
  for (int i = 0; i <= 10; ++i) {
    kin.pos = 0.05 * dt * (10 + i);
    cycle();
  }
  EXPECT_EQ(slaveCmd()->getState(), CmdState::ACTIVE);
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.05 * dt * 20, 1e-12) << "the second coupling is followed too";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

TEST_F(KinSlaveE2E, MasterInSevereErrorStopsTheSlaveWithItsEmergencyStop) {
  powerOn();
  couple();
  follow(20);
  ASSERT_GT(axis->getData()->getIpoVel(), 0.04);
  kin.level = ErrLevel::SEVERE;
  cycle();
  EXPECT_TRUE(kin.removed) << "detached from the kinematics";
  EXPECT_FALSE(axis->getSlave()->hasMaster());
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE) << "level copied";
  auto* eStop = dynamic_cast<AxsCmdEmergencyStop*>(factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_E_STOP, axis));
  ASSERT_NE(eStop, nullptr);
  EXPECT_EQ(eStop->getState(), CmdState::ACTIVE) << "started in the same cycle";
  for (int i = 0; i < 400 && eStop->getState() != CmdState::DONE; ++i) cycle();
  EXPECT_EQ(axis->getData()->getIpoVel(), 0.0);
  EXPECT_EQ(eStop->getState(), CmdState::DONE);
}

TEST_F(KinSlaveE2E, ALightMasterErrorIsNotCopied) {
  powerOn();
  couple();
  kin.level = ErrLevel::LIGHT;
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_TRUE(axis->getSlave()->hasMaster());
}

TEST_F(KinSlaveE2E, AGapIsBridgedOnceThenReported) {
  powerOn();
  couple();
  follow(5);
  const double dt = axis->getCycleTime();
  // A step: the derived velocity is 2.5 times the limit of 0.1, below the
  // severe threshold of 3 times.
  kin.pos += 0.45 * dt;
  cycle();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << "the first gap cycle is bridged";
  EXPECT_NEAR(axis->getData()->getIpoVel(), 0.05, 1e-6) << "extrapolated";
  kin.pos += 0.05 * dt;
  cycle();
  // Reported once as light; the failing cycle makes the axis itself raise it.
  EXPECT_NE(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090F2011u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C56010Eu);
}

TEST_F(KinSlaveE2E, AGapThatEndsAfterOneCycleResetsTheTolerance) {
  powerOn();
  couple();
  const double dt = axis->getCycleTime();
  double p = 0.0;
  for (int i = 0; i < 6; ++i) {
    p += 0.05 * dt;
    kin.pos = p;
    cycle();
  }
  for (int round = 0; round < 2; ++round) {
    // One position off by a step and back: each a single bridged gap.
    kin.pos = p + 0.45 * dt;
    cycle();
    for (int i = 0; i < 6; ++i) {
      p += 0.05 * dt;
      kin.pos = p;
      cycle();
    }
  }
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

// A master position that is no number never reaches the axis: the cycle
// fails as for an unreadable master, and the last set-point stays.
class KinSlaveBadPosition : public KinSlaveE2E, public ::testing::WithParamInterface<double> {};

TEST_P(KinSlaveBadPosition, IsRefusedAndNothingIsWritten) {
  powerOn();
  couple();
  follow(5);
  const double held = axis->getData()->getIpoPos();
  recorder.clear();
  kin.pos = GetParam();
  cycle();
  EXPECT_TRUE(recorder.contains("ObjSlave::readMasterData()", movtest::ERR));
  EXPECT_EQ(axis->getData()->getIpoPos(), held);
  EXPECT_TRUE(std::isfinite(axis->getData()->getIpoVel()));
  EXPECT_TRUE(std::isfinite(axis->getData()->getIpoPosAtDerivatives()));
  // The axis reports the failed cycle, not a raised flag (its own check of
  // the cycle would report that).
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560270u) << axis->getDiagnosis()->getDescription();
}

INSTANTIATE_TEST_SUITE_P(NoNumber, KinSlaveBadPosition,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity()),
                         [](const auto& info) {
                           return std::isnan(info.param) ? "nan" : info.param > 0 ? "inf" : "minusInf";
                         });

// Without a cycle time to divide by there are no derivatives: the axis takes
// the master's positions with velocity, acceleration and jerk 0.
class KinSlaveNoCycleTime : public KinSlaveE2E, public ::testing::WithParamInterface<double> {};

TEST_P(KinSlaveNoCycleTime, FollowsThePositionsWithoutDerivatives) {
  powerOn();
  couple();
  axis->setCycleTime(GetParam());
  for (int i = 0; i <= 5; ++i) {
    kin.pos = 0.0001 * i;
    cycle();
    EXPECT_EQ(axis->getData()->getIpoPos(), kin.pos) << i;
    EXPECT_EQ(axis->getData()->getIpoVel(), 0.0) << i;
    EXPECT_EQ(axis->getData()->getIpoAcc(), 0.0) << i;
    EXPECT_EQ(axis->getData()->getIpoJrk(), 0.0) << i;
  }
  EXPECT_EQ(slaveCmd()->getState(), CmdState::ACTIVE);
  // No flag either: the axis' own check of each cycle would have raised its level.
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

INSTANTIATE_TEST_SUITE_P(Unusable, KinSlaveNoCycleTime,
                         ::testing::Values(0.0, -0.002, std::numeric_limits<double>::quiet_NaN()),
                         [](const auto& info) {
                           return std::isnan(info.param) ? "nan" : info.param == 0.0 ? "zero" : "negative";
                         });

// A derivative that is no number is a severe gap. With finite positions it
// only arises where the maths has already failed: here a standing master
// over a cycle time whose square is 0 gives 0/0 for the acceleration and
// jerk, and the axis' own check of the cycle reports the raised flag. The
// numbers never reach the axis: the set-point is the gap's extrapolation.
TEST_F(KinSlaveE2E, ADerivativeThatIsNoNumberIsASevereGap) {
  powerOn();
  kin.pos = 0.001;
  couple();
  for (int i = 0; i < 3; ++i) cycle();
  ASSERT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
  axis->setCycleTime(1e-200);
  recorder.clear();
  cycle();
  EXPECT_TRUE(recorder.contains("Gap?:1; SEVERE?:1", movtest::ERR));
  const data::IpoAxsDataT ipo = axis->getData()->getIpoData();
  EXPECT_EQ(ipo.pos, 0.001);
  EXPECT_EQ(ipo.vel, 0.0);
  EXPECT_EQ(ipo.acc, 0.0);
  EXPECT_EQ(ipo.jrk, 0.0);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE) << "the raised flag";
}

// ---- gantry

class GantryE2E : public KernelAxisFixture {
 protected:
  void fpSetUp() override {
    KernelAxisFixture::fpSetUp();
    master = new testing_support::AxisWithFactory<ErrorAxis>("ax0", &global, bridge.get(), nullptr);
    ASSERT_EQ(master->init({}, nullptr, nullptr, nullptr), OK);
    master->getAxisProfileAdapter()->registerAxisProfile(masterDrive.table());
    global.s = state::STATE_CONFIGURATION;
    configureMaster();
    ASSERT_FALSE(master->checkConsistency()) << master->getDiagnosis()->getDescription();
    ASSERT_EQ(master->prepareForRunning(), OK);
    ASSERT_EQ(mgr.addObject("ax0", master, false), obj_manager::OBJMGR_OK);
    global.s = state::STATE_RUNNING;
    ASSERT_EQ(seq->init(), seq_manager::SEQMGR_OK);
    ASSERT_EQ(::motion::core::seq_manager::SequenceMgrTestAccess::resortIfRequired(*seq), seq_manager::SEQMGR_OK);
    others.push_back(master);
  }
  void powerOnMaster() {
    const std::uint64_t id = [&] {
      IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_POWER, master);
      EXPECT_EQ(c->toICmd()->setCmdValues(&powerOnValues, src, master, false), STS_OK);
      std::uint64_t i = 0;
      EXPECT_EQ(master->addCommand(src, c->toICmd(), i), OK);
      return i;
    }();
    for (int i = 0; i < 50 && master->getCmdState(id) != CmdState::DONE; ++i) cycle();
    ASSERT_EQ(master->getCmdState(id), CmdState::DONE);
  }
  void couple() {
    AxsCmdSyncSlaveDatum datum(AxsCmdSyncSlaveDataT{master});
    ASSERT_EQ(axis->addToGantryMaster(master, "ax0", &datum, true), OK) << axis->getDiagnosis()->getDescription();
  }
  virtual void configureMaster() {}
  sim::SimDrive masterDrive{1002};
  ErrorAxis* master = nullptr;  // owned by the object manager
};

TEST_F(GantryE2E, SlaveFollowsItsMasterPlusTheOffset) {
  ASSERT_TRUE(bridge->fromLibrary(*axis, 33));
  powerOn();
  powerOnMaster();
  // The slave stands 0.02 m beside the master.
  const std::uint64_t m = moveAbs(axis, 0.02);
  for (int i = 0; i < 2000 && axis->getCmdState(m) != CmdState::DONE; ++i) cycle();
  for (int i = 0; i < 3; ++i) cycle();
  couple();
  cycle();
  auto* g = dynamic_cast<AxsCmdGantrySlave*>(factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_GANTRY_SLAVE, axis));
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(AxsCmdTestAccess::offset(*g), 0.02, 1e-9);
  const std::uint64_t move = moveAbs(master, 0.1);
  for (int i = 0; i < 3000 && master->getCmdState(move) != CmdState::DONE; ++i) {
    cycle();
    EXPECT_NEAR(axis->getData()->getIpoVel(), master->getData()->getIpoVel(), 1e-9) << i;
  }
  cycle();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.12, 1e-9);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED) << axis->getDiagnosis()->getDescription();
}

TEST_F(GantryE2E, ErrorLevelsPassBothWays) {
  powerOn();
  powerOnMaster();
  couple();
  cycle();
  // The slave's error reaches its master.
  drive.error = true;
  drive.errorType = 1;
  cycle();
  cycle();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(master->getErrLevel()->load(), ErrLevel::SEVERE) << "copied to the master";
}

TEST_F(GantryE2E, MasterInSevereErrorDecouplesAndStopsTheSlave) {
  powerOn();
  powerOnMaster();
  couple();
  cycle();
  masterDrive.error = true;
  masterDrive.errorType = 3;
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_EQ(master->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE) << "copied to the slave";
  EXPECT_FALSE(axis->getSlave()->hasMaster());
  EXPECT_EQ(axis->getData()->getDevErrType(), cfg::DeviceErrType::DEVICE_CRITICAL_ERR) << "master's type copied";
}

TEST_F(GantryE2E, WrongRecordIsRefused) {
  IAxsCmd* g = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_GANTRY_SLAVE, axis);
  AxsCmdPowerDatum wrong(AxsCmdPowerDataT{true});
  EXPECT_EQ(g->toICmd()->setCmdValues(&wrong, src, axis, false), ERR_WRONG_DATA_ID);
  EXPECT_EQ(g->toICmd()->setCmdValues(nullptr, src, axis, false), ERR_WRONG_DATA_ID);
  // The record is taken as it is; without a master the command copies no
  // error level to one and ends when the axis has no master.
  AxsCmdSyncSlaveDatum none(AxsCmdSyncSlaveDataT{nullptr});
  EXPECT_EQ(g->toICmd()->setCmdValues(&none, src, axis, false), STS_OK);
  EXPECT_EQ(g->toICmd()->checkObjectState(), STS_OK);
}

// ---- membership

class GantryMembershipE2E : public GantryE2E {
 protected:
  GantryMembershipE2E() { withObjectManager = true; }
  void configure() override { ASSERT_TRUE(axis->getAxsCfg()->setGantryMember(true)); }
  void configureMaster() override {
    ASSERT_TRUE(master->getAxsCfg()->setGantryMember(masterIsMember));
    ASSERT_TRUE(master->getAxsCfg()->setIndepMoveAllowed(masterMovesAlone));
  }
  std::uint64_t addToGantry(const char* name, MotionResult expectAdd = OK) {
    MotionObjNameT n;
    std::snprintf(n.name, sizeof n.name, "%s", name);
    AxsCmdAddToGantryDatum datum(n);
    return nonBuffered(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, &datum, expectAdd);
  }
  bool masterIsMember = true;
  bool masterMovesAlone = false;
};

TEST_F(GantryMembershipE2E, AddFollowAndRemove) {
  for (std::uint32_t t : {6u, 7u, 8u, 9u}) ASSERT_TRUE(bridge->fromLibrary(*axis, t)) << t;
  powerOn();
  powerOnMaster();
  const std::uint64_t add = addToGantry("ax0");
  runUntilDone(add, 50);
  ASSERT_EQ(axis->getCmdState(add), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_TRUE(axis->getSlave()->hasMaster());
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::GANTRY_SLAVE);
  cycle();
  const std::uint64_t move = moveAbs(master, 0.05);
  for (int i = 0; i < 3000 && master->getCmdState(move) != CmdState::DONE; ++i) cycle();
  cycle();
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.05, 1e-9) << "follows its master";

  const std::uint64_t remove = nonBuffered(AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, nullptr);
  runUntilDone(remove, 50);
  ASSERT_EQ(axis->getCmdState(remove), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  // Once active, the commands' traces name the axis and its master.
  for (AxsCmdType t : {AxsCmdType::AXS_CMD_ADD_TO_GANTRY, AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY}) {
    const std::string text = cmdtest::traceOf(*dynamic_cast<Cmd*>(factory->getAllocatedNonBuffCmd(t, axis)->toICmd()))->createTraceMsg(
        ERR_INVALID_MASTER);
    EXPECT_NE(text.find("Kin=ax0; Axs=ax1"), std::string::npos) << text;
  }
  EXPECT_FALSE(axis->getSlave()->hasMaster());
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

struct AddRefusal {
  const char* name;
  std::uint32_t detailed;
};

class GantryAddRefused : public GantryMembershipE2E, public ::testing::WithParamInterface<AddRefusal> {
 protected:
  GantryAddRefused() {
    masterIsMember = std::string(GetParam().name) != "not a gantry member";
    masterMovesAlone = std::string(GetParam().name) == "master moving";
  }
};

TEST_P(GantryAddRefused, WithItsDiagnosisBeforeAnythingIsQueued) {
  const std::string what = GetParam().name;
  powerOn();
  const char* master = "ax0";
  if (what == "unknown master") master = "nobody";
  if (what != "master disabled") powerOnMaster();
  if (what == "master moving") {
    moveAbs(this->master, 0.5);
    for (int i = 0; i < 50; ++i) cycle();
  }
  IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, axis);
  MotionObjNameT n;
  std::snprintf(n.name, sizeof n.name, "%s", master);
  AxsCmdAddToGantryDatum datum(n);
  ASSERT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, false), STS_OK);
  EXPECT_TRUE(isCmdFailure(c->toICmd()->isAllowed()));
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), GetParam().detailed) << axis->getDiagnosis()->getDescription();
  EXPECT_FALSE(axis->getSlave()->hasMaster());
  EXPECT_EQ(axis->getStm()->getState(), PlcOpenStateAxis::STANDSTILL) << "the axis' state unchanged";
}

INSTANTIATE_TEST_SUITE_P(Cases, GantryAddRefused,
                         ::testing::Values(AddRefusal{"not a gantry member", 0x0C550150u},
                                           AddRefusal{"unknown master", 0x0C550155u},
                                           AddRefusal{"master disabled", 0x0C570100u},
                                           AddRefusal{"master moving", 0x0C550158u}),
                         [](const auto& info) { return std::to_string(info.index); });

// The axis' pre-allocated add command is reused: a run that ended while its
// switch to position mode was half-way must not hand that switch to the
// next request, which would then count on from the old calls and time out.
TEST_F(GantryMembershipE2E, ANewRequestStartsItsModeSwitchAfresh) {
  powerOn();
  powerOnMaster();
  drive.opMode = 2;  // velocity: the add has to switch the drive
  cycle();
  auto* add = dynamic_cast<AxsCmdAddToGantry*>(
      factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, axis)->toICmd());
  ASSERT_NE(add, nullptr);
  AxsCmdTestAccess::opModeContext(*add) = opmode::OpModeSwitchHelper::Context{true, 1000};
  const std::uint64_t id = addToGantry("ax0");
  runUntilDone(id, 50);
  ASSERT_EQ(axis->getCmdState(id), CmdState::DONE) << axis->getDiagnosis()->getDescription();
  EXPECT_EQ(drive.opMode, 1);
  EXPECT_TRUE(axis->getSlave()->hasMaster());
}

TEST_F(GantryMembershipE2E, ANameRecordWithoutItsEndIsReadWithinItsBounds) {
  powerOn();
  powerOnMaster();
  IAxsCmd* c = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_ADD_TO_GANTRY, axis);
  MotionObjNameT n;
  std::memset(n.name, 'x', sizeof n.name);  // no terminating NUL
  AxsCmdAddToGantryDatum datum(n);
  ASSERT_EQ(c->toICmd()->setCmdValues(&datum, src, axis, false), STS_OK);
  EXPECT_EQ(c->toICmd()->isAllowed(), ERR_PARAM_ERR_ID);
  EXPECT_NE(axis->getDiagnosis()->getDescription().find("xxxxxxxxxxxxxxxx"), std::string::npos);
  IAxsCmd* remove = factory->getAllocatedNonBuffCmd(AxsCmdType::AXS_CMD_REMOVE_FROM_GANTRY, axis);
  EXPECT_EQ(remove->toICmd()->setCmdValues(&datum, src, axis, false), ERR_WRONG_DATA_ID);
}

}  // namespace
