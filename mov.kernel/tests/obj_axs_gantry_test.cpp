// Gantry rules of an axis (admission per gantry state, the brake-dynamic
// checks against the drive) and the axis' cyclic status record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cmd/axs/axs_cmd_slave.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/gantry/obj_axs_gantry.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/i_state_machine.h"
#include "motion/core/state/obj_stm_axs.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "trace_recorder.h"
#include "testing/fp_guard.h"
#include "testing/axis_with_factory.h"
#include "motion/jobs/ext_dep_mgr.h"

using namespace motion::core;
using kernel_test::TestAxsCmd;
using kernel_test::TestAxsFactory;
namespace G = motion::core::ObjAxsGantry;

namespace {

constexpr MotionResult OK = 0x140000;

class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

enum Setup { NOT_MEMBER, MASTER, SLAVE, UNCONNECTED, INDEP };

struct Rig {
  explicit Rig(Setup setup) {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("gx", &global, &factory, nullptr);
    EXPECT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
    cfg::AxsGantryT g;
    g.member = setup != NOT_MEMBER;
    g.indepMoveAllowed = setup == INDEP || setup == MASTER;
    axis->getAxsCfg()->setGantry(g);
    if (setup == MASTER) axis->getData()->addSyncSlave();
    if (setup == SLAVE) {
      EXPECT_EQ(axis->getSlave()->attachToGantryMaster(&zero[0], &zero[1], &zero[2], &none, "gm", true), OK);
    }
  }
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 7, "task"};
  GlobalState global;
  TestAxsFactory factory;
  double zero[3] = {};
  ErrLevel none = ErrLevel::UNDEFINED;
  std::unique_ptr<ObjAxs> axis;
};

struct AdmissionCase {
  Setup setup;
  std::int32_t state;  // reported by getGantryStateInteger
  std::uint32_t type;
  bool allowed;
  std::uint32_t detail;  // refusal code
};

class GantryAdmission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(GantryAdmission, CommandsFollowTheTableOfTheGantryState) {
  const AdmissionCase& c = GetParam();
  Rig r(c.setup);
  EXPECT_EQ(G::getGantryStateInteger(*r.axis), c.state);
  TestAxsCmd command(c.type, false);
  EXPECT_EQ(G::cmdAllowed(*r.axis, r.src, command), c.allowed);
  if (!c.allowed) {
    EXPECT_EQ(r.axis->getDiagnosis()->getMainDiagCode(), 0x090F2008u);
    EXPECT_EQ(r.axis->getDiagnosis()->getDetailedDiagCode(), c.detail);
    // Through the axis the refusal also raises a light error, nothing queued.
    Rig fresh(c.setup);
    TestAxsCmd again(c.type, false);
    std::uint64_t id = 0;
    const auto* activeBefore = fresh.axis->getActiveCommand();
    EXPECT_EQ(fresh.axis->addCommand(fresh.src, &again, id), 0xF014000Au);
    EXPECT_EQ(fresh.axis->getErrLevel()->load(), ErrLevel::LIGHT);
    EXPECT_EQ(fresh.axis->getActiveCommand(), activeBefore);
    EXPECT_EQ(id, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, GantryAdmission,
    ::testing::Values(
        // not a member: only the gantry commands are refused
        AdmissionCase{NOT_MEMBER, -1, 8, false, 0x0C550150}, AdmissionCase{NOT_MEMBER, -1, 9, false, 0x0C550150},
        AdmissionCase{NOT_MEMBER, -1, 1, true, 0}, AdmissionCase{NOT_MEMBER, -1, 33, true, 0},
        AdmissionCase{NOT_MEMBER, -1, 20, true, 0},
        // a master that allows independent movement is still a master
        AdmissionCase{MASTER, 0, 1, true, 0}, AdmissionCase{MASTER, 0, 20, true, 0},
        AdmissionCase{MASTER, 0, 8, false, 0x0C550151}, AdmissionCase{MASTER, 0, 33, false, 0x0C550151},
        // a slave takes only reset, removal and the internal commands
        AdmissionCase{SLAVE, 1, 5, true, 0}, AdmissionCase{SLAVE, 1, 9, true, 0}, AdmissionCase{SLAVE, 1, 33, true, 0},
        AdmissionCase{SLAVE, 1, 1, false, 0x0C550152}, AdmissionCase{SLAVE, 1, 4, false, 0x0C550152},
        // unconnected: no motion
        AdmissionCase{UNCONNECTED, 2, 4, true, 0}, AdmissionCase{UNCONNECTED, 2, 8, true, 0},
        AdmissionCase{UNCONNECTED, 2, 1, false, 0x0C550153}, AdmissionCase{UNCONNECTED, 2, 9, false, 0x0C550153},
        // independent movement: the master's set without torque, with add-to-gantry
        AdmissionCase{INDEP, 3, 1, true, 0}, AdmissionCase{INDEP, 3, 8, true, 0},
        AdmissionCase{INDEP, 3, 20, false, 0x0C550154}, AdmissionCase{INDEP, 3, 9, false, 0x0C550154}));

TEST(GantryState, NamesAndNumbers) {
  struct Case {
    ::Setup setup;
    const char* name;
    std::int32_t number;
  };
  for (const Case& c : {Case{MASTER, "CONNECTED_MASTER", 0}, Case{SLAVE, "CONNECTED_SLAVE", 1},
                        Case{UNCONNECTED, "UNCONNECTED", 2}, Case{INDEP, "UNCONNECTED_INDEP_MOVE_ALLOWED", 3},
                        Case{NOT_MEMBER, "NOT_GANTRY", -1}}) {
    Rig r(c.setup);
    EXPECT_STREQ(G::getGantryStateString(*r.axis), c.name) << c.name;
    EXPECT_EQ(G::getGantryStateInteger(*r.axis), c.number) << c.name;
  }
  // Independent movement takes the master's set without torque, with add-to-gantry.
  EXPECT_EQ(G::ALLOWED_GANTRY_CMDS[3], (G::ALLOWED_GANTRY_CMDS[0] & ~(std::uint64_t{1} << 20)) | (std::uint64_t{1} << 8));
}

// The diagnoses the axis sent, as the diagnosis object traces them while no
// diagnosis service is loaded.
struct SentDiagnoses {
  SentDiagnoses() {
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    motion::core::DebugTrace::setGTrace(&trace);
  }
  ~SentDiagnoses() { motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace()); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& l : trace.lines()) {
      if (l.text.rfind("Diagnosis sent: ", 0) == 0) out.push_back(l.text);
    }
    return out;
  }
  movtest::TraceRecorder trace;
};

std::string sentHead(std::uint32_t main, std::uint32_t detail, const std::string& uri, const std::string& text) {
  char head[96];
  std::snprintf(head, sizeof head, "Diagnosis sent: main=0x%X, detail=0x%X, uri=", main, detail);
  return head + uri + ", addInfo=" + text + ", ";
}

// A refused command only sets the diagnosis, with the command's name and
// source; the axis decides what to send.
TEST(GantryState, ARefusalIsSetNotSent) {
  for (::Setup setup : {NOT_MEMBER, SLAVE}) {
    Rig r(setup);
    SentDiagnoses sent;
    TestAxsCmd command(setup == NOT_MEMBER ? 8 : 1, false);
    EXPECT_FALSE(G::cmdAllowed(*r.axis, r.src, command));
    EXPECT_EQ(r.axis->getDiagnosis()->getMainDiagCode(), 0x090F2008u);
    EXPECT_EQ(r.axis->getDiagnosis()->getDetailedDiagCode(), setup == NOT_MEMBER ? 0x0C550150u : 0x0C550152u);
    EXPECT_EQ(r.axis->getDiagnosis()->getDescription(), std::string("cmd: ") + command.getCmdName());
    EXPECT_NE(r.axis->getDiagnosis()->getCmdSrcString().find("task"), std::string::npos)
        << r.axis->getDiagnosis()->getCmdSrcString();
    EXPECT_TRUE(sent.lines().empty());
  }
}

// ---- brake dynamics of a gantry member against its drive ------------------

struct BrakeRig : testing_support::FpCleanTest {
  void fpSetUp() override {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("gb", &global, &factory, nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
    cfg::AxsGantryT g;
    g.member = true;
    g.multiBrakeDynEnabled = true;
    axis->getAxsCfg()->setGantry(g);
    axis->getAxsCfg()->setAxisProfileName("drv1");
    axis->getAxisProfileAdapter()->registerAxisProfile(drive.table());
    // A drive that brakes as the axis is configured to.
    for (int t = 1; t <= 3; ++t) {
      cfg::EStopLimT lim;
      ASSERT_TRUE(axis->getAxsCfg()->getErrHandleCfg()->getEstopLim(static_cast<cfg::DeviceErrType>(t), lim));
      drive.brakeDec[t] = lim.dec;
      drive.brakeJerk[t] = lim.jerk;
      drive.brakeDelay[t] = 4.0 * axis->getCycleTime();
    }
    drive.brakeDelay[1] = 10.0;
  }
  void fpTearDown() override { axis.reset(); }
  GlobalState global;
  sim::SimDrive drive;
  TestAxsFactory factory;
  std::unique_ptr<ObjAxs> axis;
};

TEST_F(BrakeRig, AMatchingDrivePassesAndEachMismatchIsOneWarning) {
  EXPECT_TRUE(G::checkMultiBrakeDynCfg(*axis));
  const double cycle = axis->getCycleTime();
  struct Case {
    const char* what;
    std::function<void(sim::SimDrive&)> change;
    cfg::DeviceErrType type;
    bool ok;
    std::uint32_t detail;
  };
  const std::vector<Case> cases = {
      {"delay exactly 3 cycles", [&](sim::SimDrive& d) { d.brakeDelay[2] = 3.0 * cycle; }, cfg::DEVICE_FIELDBUS_ERR,
       true, 0},
      {"delay 3 cycles less 2e-6", [&](sim::SimDrive& d) { d.brakeDelay[2] = 3.0 * cycle - 2e-6; },
       cfg::DEVICE_FIELDBUS_ERR, false, 0x0C560248},
      {"delay past 10 cycles", [&](sim::SimDrive& d) { d.brakeDelay[3] = 10.0 * cycle + 2e-6; },
       cfg::DEVICE_CRITICAL_ERR, false, 0x0C560249},
      {"reaction disabled", [](sim::SimDrive& d) { d.brakeEnabled[3] = false; }, cfg::DEVICE_CRITICAL_ERR, false,
       0x0C560244},
      {"deceleration differs", [](sim::SimDrive& d) { d.brakeDec[1] += 0.5; }, cfg::DEVICE_LIGHT_ERR, false,
       0x0C560247},
      {"light error delay shorter than the stop", [](sim::SimDrive& d) { d.brakeDelay[1] = 0.0; },
       cfg::DEVICE_LIGHT_ERR, false, 0x0C560248},
      {"read fails", [](sim::SimDrive& d) { d.brakeReadResult = -1; }, cfg::DEVICE_FIELDBUS_ERR, false, 0x0C560245},
      // A delay that is no number would pass both delay checks unnoticed, and an infinite one the
      // light error's, which has no upper bound.
      {"delay not a number", [](sim::SimDrive& d) { d.brakeDelay[2] = std::nan(""); }, cfg::DEVICE_FIELDBUS_ERR,
       false, 0x0C560245},
      {"light error delay infinite", [](sim::SimDrive& d) { d.brakeDelay[1] = INFINITY; }, cfg::DEVICE_LIGHT_ERR,
       false, 0x0C560245},
      // Bounded above, an infinite delay is the delay that is too high.
      {"fieldbus error delay infinite", [](sim::SimDrive& d) { d.brakeDelay[2] = INFINITY; },
       cfg::DEVICE_FIELDBUS_ERR, false, 0x0C560249},
      {"critical error delay infinite", [](sim::SimDrive& d) { d.brakeDelay[3] = INFINITY; },
       cfg::DEVICE_CRITICAL_ERR, false, 0x0C560249},
      // Nor would a braking dynamic that is no number differ from the axis' by more than 1e-6; an
      // infinite one does, and is the mismatch it is.
      {"deceleration not a number", [](sim::SimDrive& d) { d.brakeDec[1] = std::nan(""); }, cfg::DEVICE_LIGHT_ERR,
       false, 0x0C560246},
      {"jerk not a number", [](sim::SimDrive& d) { d.brakeJerk[2] = std::nan(""); }, cfg::DEVICE_FIELDBUS_ERR,
       false, 0x0C560246},
      {"jerk infinite", [](sim::SimDrive& d) { d.brakeJerk[3] = INFINITY; }, cfg::DEVICE_CRITICAL_ERR, false,
       0x0C560247},
  };
  for (const Case& c : cases) {
    struct {
      bool brakeEnabled[6];
      double brakeDelay[6], brakeDec[6], brakeJerk[6];
    } saved;
    std::memcpy(saved.brakeEnabled, drive.brakeEnabled, sizeof drive.brakeEnabled);
    std::memcpy(saved.brakeDelay, drive.brakeDelay, sizeof drive.brakeDelay);
    std::memcpy(saved.brakeDec, drive.brakeDec, sizeof drive.brakeDec);
    std::memcpy(saved.brakeJerk, drive.brakeJerk, sizeof drive.brakeJerk);
    axis->getDiagnosis()->clear();
    c.change(drive);
    EXPECT_EQ(G::checkEstopDynLimitAndTimeDelay(*axis, c.type), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), c.detail) << c.what;
      // Every member is checked, none is skipped after a failure.
      EXPECT_FALSE(G::checkMultiBrakeDynCfg(*axis)) << c.what;
    }
    std::memcpy(drive.brakeEnabled, saved.brakeEnabled, sizeof drive.brakeEnabled);
    std::memcpy(drive.brakeDelay, saved.brakeDelay, sizeof drive.brakeDelay);
    std::memcpy(drive.brakeDec, saved.brakeDec, sizeof drive.brakeDec);
    std::memcpy(drive.brakeJerk, saved.brakeJerk, sizeof drive.brakeJerk);
    drive.brakeReadResult = 0;
  }
}

// A type past the critical error compares the braking dynamics only: its
// delay, whatever the drive reads, is no failure.
TEST_F(BrakeRig, AFatalErrorComparesNoDelay) {
  cfg::EStopLimT lim;
  (void)axis->getAxsCfg()->getErrHandleCfg()->getEstopLim(cfg::DEVICE_FATAL_ERR, lim);
  drive.brakeDec[4] = lim.dec;
  drive.brakeJerk[4] = lim.jerk;
  for (double delay : {0.0, std::nan(""), double(INFINITY)}) {
    drive.brakeDelay[4] = delay;
    axis->getDiagnosis()->clear();
    EXPECT_TRUE(G::checkEstopDynLimitAndTimeDelay(*axis, cfg::DEVICE_FATAL_ERR)) << delay;
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0u) << delay;
  }
  drive.brakeDec[4] += 0.5;
  EXPECT_FALSE(G::checkEstopDynLimitAndTimeDelay(*axis, cfg::DEVICE_FATAL_ERR));
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560247u);
}

// Each mismatch points at the configuration node a user changes to mend it.
TEST_F(BrakeRig, AMismatchNamesTheNodeOfTheValue) {
  struct Case {
    const char* what;
    std::function<void(sim::SimDrive&)> change;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"deceleration", [](sim::SimDrive& d) { d.brakeDec[1] += 0.5; },
       "motion/axs/gb/cfg/dev-err-reaction/user-estop-lim/dec"},
      {"jerk", [](sim::SimDrive& d) { d.brakeJerk[1] += 0.5; },
       "motion/axs/gb/cfg/dev-err-reaction/user-estop-lim/jrk-dec"},
  };
  for (const Case& c : cases) {
    const double dec = drive.brakeDec[1];
    const double jerk = drive.brakeJerk[1];
    axis->getDiagnosis()->clear();
    c.change(drive);
    EXPECT_FALSE(G::checkEstopDynLimitAndTimeDelay(*axis, cfg::DEVICE_LIGHT_ERR)) << c.what;
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560247u) << c.what;
    EXPECT_EQ(axis->getDiagnosis()->getObjUri(), c.address) << c.what;
    drive.brakeDec[1] = dec;
    drive.brakeJerk[1] = jerk;
  }
}

// Each finding is sent at once with its code pair, its text and the node
// it concerns; the delays are seconds, the dynamics in the axis' units.
TEST_F(BrakeRig, EachFindingIsSentWithItsTextAndNode) {
  const double cycle = axis->getCycleTime();
  const std::string multi = "motion/axs/gb/cfg/functions/coupling/gantry/multi-brake-dyn";
  const std::string react = "motion/axs/gb/cfg/dev-err-reaction";
  char low[160], high[160];
  std::snprintf(low, sizeof low,
                "reaction delay time too low to DEVICE_FIELDBUS_ERR on axis gb, device with profile drv1 set with "
                "%.3f s, should higher than %.3f s",
                2.0 * cycle, 3.0 * cycle);
  std::snprintf(high, sizeof high,
                "reaction delay time too high to DEVICE_CRITICAL_ERR on axis gb, device with profile drv1 set with "
                "%.3f, should lower than %.3f",
                11.0 * cycle, 10.0 * cycle);
  struct Case {
    const char* what;
    std::function<void(sim::SimDrive&)> change;
    cfg::DeviceErrType type;
    std::uint32_t main, detail;
    std::string uri, text;
  };
  const std::vector<Case> cases = {
      {"reaction disabled", [](sim::SimDrive& d) { d.brakeEnabled[3] = false; }, cfg::DEVICE_CRITICAL_ERR, 0x090E0002,
       0x0C560244, multi, "reaction to DEVICE_CRITICAL_ERR is disabled on device with profile: drv1"},
      {"delay too low", [&](sim::SimDrive& d) { d.brakeDelay[2] = 2.0 * cycle; }, cfg::DEVICE_FIELDBUS_ERR,
       0x090E0002, 0x0C560248, react, low},
      {"delay too high", [&](sim::SimDrive& d) { d.brakeDelay[3] = 11.0 * cycle; }, cfg::DEVICE_CRITICAL_ERR,
       0x090E0002, 0x0C560249, react, high},
      {"delay unreadable", [](sim::SimDrive& d) { d.brakeReadResult = -1; }, cfg::DEVICE_FIELDBUS_ERR, 0x090F2000,
       0x0C560245, multi, "read failed on device with profile: drv1"},
      {"dynamics unreadable", [](sim::SimDrive& d) { d.brakeJerk[2] = std::nan(""); }, cfg::DEVICE_FIELDBUS_ERR,
       0x090F2000, 0x0C560246, multi, "read failed on device with profile: drv1"},
  };
  for (const Case& c : cases) {
    bool enabled[6];
    double delay[6], dec[6], jerk[6];
    std::memcpy(enabled, drive.brakeEnabled, sizeof enabled);
    std::memcpy(delay, drive.brakeDelay, sizeof delay);
    std::memcpy(dec, drive.brakeDec, sizeof dec);
    std::memcpy(jerk, drive.brakeJerk, sizeof jerk);
    SentDiagnoses sent;
    c.change(drive);
    EXPECT_FALSE(G::checkEstopDynLimitAndTimeDelay(*axis, c.type)) << c.what;
    const std::vector<std::string> lines = sent.lines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].rfind(sentHead(c.main, c.detail, c.uri, c.text), 0), 0u) << c.what << ": " << lines[0];
    std::memcpy(drive.brakeEnabled, enabled, sizeof enabled);
    std::memcpy(drive.brakeDelay, delay, sizeof delay);
    std::memcpy(drive.brakeDec, dec, sizeof dec);
    std::memcpy(drive.brakeJerk, jerk, sizeof jerk);
    drive.brakeReadResult = 0;
  }
  // A mismatch of the dynamics names both values with the axis' unit.
  {
    SentDiagnoses sent;
    drive.brakeDec[1] += 0.5;
    EXPECT_FALSE(G::checkEstopDynLimitAndTimeDelay(*axis, cfg::DEVICE_LIGHT_ERR));
    const std::vector<std::string> lines = sent.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("addInfo=not equal of deceleration to DEVICE_LIGHT_ERR, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" on axis gb but "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" on device with profile drv1, "), std::string::npos) << lines[0];
    drive.brakeDec[1] -= 0.5;
  }
  // Without brake delays in the drive.
  {
    SentDiagnoses sent;
    drive.brakeDelaySupported = false;
    EXPECT_FALSE(G::checkMultiBrakeDynCfg(*axis));
    const std::vector<std::string> lines = sent.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(sentHead(0x090E0002, 0x0C560243, multi, "not support by axis: gb"), 0), 0u) << lines[0];
    drive.brakeDelaySupported = true;
  }
}

// A failed read names the multiple-brake-dynamic setting itself. Set without
// a node of its own, the diagnosis would keep the node of the warning sent
// before it (here the reaction delay of the light error), which has nothing
// to do with the drive that could not be read.
TEST_F(BrakeRig, AFailedReadAfterAWarningNamesTheBrakeDynamicSetting) {
  SentDiagnoses sent;
  drive.brakeDelay[1] = 0.0;           // light error: delay too low
  drive.brakeDelay[2] = std::nan("");  // fieldbus error: unreadable
  EXPECT_FALSE(G::checkMultiBrakeDynCfg(*axis));
  const std::vector<std::string> lines = sent.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("detail=0x" "C560248, uri=motion/axs/gb/cfg/dev-err-reaction, "), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1].rfind(sentHead(0x090F2000, 0x0C560245, "motion/axs/gb/cfg/functions/coupling/gantry/multi-brake-dyn",
                                    "read failed on device with profile: drv1"),
                           0),
            0u)
      << lines[1];
}

TEST_F(BrakeRig, WithoutBrakeDelaysTheDriveCannotBeAGantryMember) {
  drive.brakeDelaySupported = false;
  EXPECT_FALSE(G::checkMultiBrakeDynCfg(*axis));
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560243u);
  // Not asked for, or no profile: nothing to check.
  cfg::AxsGantryT g = axis->getAxsCfg()->getGantry();
  g.multiBrakeDynEnabled = false;
  axis->getAxsCfg()->setGantry(g);
  EXPECT_TRUE(G::checkMultiBrakeDynCfg(*axis));
  g.multiBrakeDynEnabled = true;
  axis->getAxsCfg()->setGantry(g);
  axis->getAxsCfg()->setAxisProfileName("");
  EXPECT_TRUE(G::checkMultiBrakeDynCfg(*axis));
}

TEST_F(BrakeRig, TheStopTimeShrinksWithAHarderDeceleration) {
  const cfg::AxsLimT lim = axis->getAxsCfg()->getLim();
  const double soft = G::getMaxEstopTotalTime(*axis, 1.0, 0.0);
  const double hard = G::getMaxEstopTotalTime(*axis, 10.0, 0.0);
  ASSERT_TRUE(std::isfinite(soft));
  ASSERT_TRUE(std::isfinite(hard));
  EXPECT_GT(hard, 0.0);
  EXPECT_LT(hard, soft);
  // At least the time to brake the fastest velocity at that deceleration.
  EXPECT_GE(soft + 1e-9, std::max(lim.velPos, lim.velNeg) / 1.0);
}

// ---- cyclic status record -------------------------------------------------

template <typename T>
T field(const data::CSDataAxisValue& rec, std::size_t offset) {
  T v;
  std::memcpy(&v, rec.bytes + offset, sizeof(T));
  return v;
}

struct StatusRig : testing_support::FpCleanTest {
  void fpSetUp() override {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("cs", &global, &factory, nullptr);
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
    axis->getData()->setRTStateProviderEnabled(true);
  }
  void fpTearDown() override { axis.reset(); }
  data::CSDataAxisValue collect() {
    axis->collectRTCSData();
    return axis->getData()->getRTCSDataValue();
  }
  GlobalState global;
  TestAxsFactory factory;
  std::unique_ptr<ObjAxs> axis;
};

TEST_F(StatusRig, TheRecordCarriesValuesAndFlagsAtTheirOffsets) {
  static_assert(sizeof(data::CSDataAxisValue) == 46);
  auto* d = axis->getData();
  d->setActualPos(0.25);
  d->setActualVel(0.0);
  d->setActualTrq(1.5);
  d->setAbsTargetPos(0.25);
  d->setHomed(true);
  d->setSyncMotionState(1);
  d->setTorqueVelocityLimitStatus(2);
  const data::CSDataAxisValue rec = collect();
  EXPECT_TRUE(axis->isRTStateCopyEnabled());
  EXPECT_TRUE(std::isfinite(field<double>(rec, 0)));
  EXPECT_NE(field<double>(rec, 0), 0.0);  // in the user unit, not lost
  EXPECT_EQ(field<std::uint32_t>(rec, 24), static_cast<std::uint32_t>(axis->getStm()->getState()));
  EXPECT_EQ(rec.bytes[30], 1);
  EXPECT_EQ(rec.bytes[31], 1);  // homed
  EXPECT_EQ(rec.bytes[32], 1);  // standstill
  EXPECT_EQ(rec.bytes[35], 0);  // no error
  EXPECT_EQ(rec.bytes[38], 1);  // in position
  EXPECT_EQ(rec.bytes[41], 1);  // in sync
  EXPECT_EQ(rec.bytes[44], 0);
  EXPECT_EQ(rec.bytes[45], 1);  // velocity limited

  axis->setErrLevel(ErrLevel::LIGHT, false);
  EXPECT_EQ(collect().bytes[35], 1);
}

// Without a window (-1) the difference of target and actual position must
// be 0 up to the rounding of its last bits: any difference is out.
TEST_F(StatusRig, WindowsCountTheirEdgeAsInsideAndMinusOneMeansEqual) {
  struct Case {
    double window, actual, target;
    std::uint8_t inPos;
  };
  const Case cases[] = {
      {0.5, 1.0, 1.5, 1},  {0.5, 1.0, 1.5000001, 0}, {-1.0, 1.0, 1.0, 1},
      {-1.0, 1.0, 1.0 + 1e-12, 0}, {-1.0, 1.0, 1.0 + 2.220446049250313e-16, 0}, {0.5, NAN, 1.0, 0},
  };
  for (const Case& c : cases) {
    cfg::WindowsCyclicStatusData w = axis->getAxsCfg()->getWindowsForCyclicStatusDataCfg();
    w.inPos = c.window;
    axis->getAxsCfg()->setWindowsForCyclicStatusDataCfg(w);
    axis->getData()->setActualPos(c.actual);
    axis->getData()->setAbsTargetPos(c.target);
    EXPECT_EQ(collect().bytes[38], c.inPos) << c.window << " " << c.target;
  }
}

TEST_F(StatusRig, StandstillTestsTheVelocityAgainstItsWindowOrZero) {
  struct Case {
    double window, vel;
    std::uint8_t standstill;
  };
  const double defaultWindow = axis->getAxsCfg()->getWindowStandStillForCSDCfg();
  // Without a window a velocity stands still only when it is exactly 0.
  const Case cases[] = {{-1.0, 0.0, 1},           {-1.0, 1e-300, 0},        {-1.0, 1e-310, 0},
                        {defaultWindow, 0.0001, 1}, {defaultWindow, 0.0002, 0}, {defaultWindow, -0.0001, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(axis->getAxsCfg()->setWindowStandStillForCSDCfg(c.window));
    axis->getData()->setActualVel(c.vel);
    EXPECT_EQ(collect().bytes[32], c.standstill) << c.window << " " << c.vel;
  }
}

TEST_F(StatusRig, OnAModuloAxisTheTargetIsReducedToTheRange) {
  cfg::AxsPropertiesT p = axis->getAxsCfg()->getProperties();
  p.modulo = true;
  p.moduloValue = 0.36;
  ASSERT_TRUE(axis->getAxsCfg()->setProperties(p));
  axis->getData()->setActualPos(0.1);
  axis->getData()->setAbsTargetPos(0.1 + 2 * 0.36);
  EXPECT_EQ(collect().bytes[38], 1);
  axis->getData()->setAbsTargetPos(0.1 - 0.36);
  EXPECT_EQ(collect().bytes[38], 1);
}

TEST_F(StatusRig, SwitchedOffTheRecordIsZeroedOnceThenLeftAlone) {
  axis->getData()->setActualPos(0.3);
  EXPECT_EQ(collect().bytes[30], 1);
  axis->getData()->setRTStateProviderEnabled(false);
  const data::CSDataAxisValue zeroed = collect();
  EXPECT_TRUE(axis->isRTStateCopyEnabled());
  for (std::uint8_t b : zeroed.bytes) EXPECT_EQ(b, 0);
  axis->collectRTCSData();
  EXPECT_FALSE(axis->isRTStateCopyEnabled());
  // The configuration's remanent switch provides the record as well.
  ASSERT_TRUE(axis->getAxsCfg()->setRTStateProviderEnabledRemanent(true));
  EXPECT_EQ(collect().bytes[30], 1);
  EXPECT_TRUE(axis->isRTStateCopyEnabled());
}

// ---- gantry and sync couplings between axes --------------------------------

struct CouplingRig : testing_support::FpCleanTest {
  void fpSetUp() override {
    for (const char* n : {"m1", "m2", "s1"}) {
      auto a = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>(n, &global, &factory, nullptr);
      ASSERT_EQ(a->init({}, nullptr, nullptr, nullptr), OK);
      cfg::AxsGantryT g;
      g.member = true;
      a->getAxsCfg()->setGantry(g);
      ASSERT_EQ(a->prepareForRunning(), OK);
      // A slave finds its master in the object manager by name.
      ASSERT_EQ(objects.addObject(n, a.get(), false), obj_manager::OBJMGR_OK);
      axes.push_back(a.release());
    }
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(&objects);
  }
  void fpTearDown() override {
    motion::jobs::ExtDepMgr::getInstance().setObjectManager(nullptr);
    axes.clear();
  }
  ObjAxs& m1() { return *axes[0]; }
  ObjAxs& m2() { return *axes[1]; }
  ObjAxs& s1() { return *axes[2]; }
  // Masters before slaves, as the sequence manager orders them.
  void cycle() {
    for (auto& a : axes) a->determineState();
    for (auto& a : axes) a->execute();
  }
  GlobalState global;
  TestAxsFactory factory;  // outlives the axes
  obj_manager::ObjectManager objects{&global};  // owns the axes
  sim::SimDrive drive;     // likewise, for the axis that takes it
  std::vector<ObjAxs*> axes;
};

TEST_F(CouplingRig, AGantrySlaveFollowsItsMasterAndLeavesItCleanly) {
  // Only testing changes nothing.
  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, false), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);

  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 1u);
  EXPECT_EQ(G::getGantryStateInteger(m1()), G::CONNECTED_MASTER);
  EXPECT_EQ(G::getGantryStateInteger(s1()), G::CONNECTED_SLAVE);
  EXPECT_EQ(m1().getData()->getRestoreGantrySlaveCallbacks().size(), 1u);
  EXPECT_NE(factory.get(s1(), 33), nullptr);

  m1().getData()->setIpoPos(0.125);
  cycle();
  double pos = 0.0;
  ASSERT_EQ(s1().getSlave()->readMasterData(&pos, nullptr, nullptr, 0), OK);
  EXPECT_EQ(pos, 0.125);

  // A second master is refused; the first stays.
  EXPECT_NE(s1().addToGantryMaster(&m2(), "m2", nullptr, true), OK);
  EXPECT_EQ(m2().getData()->getSyncSlavesCnt(), 0u);

  ASSERT_EQ(s1().removeFromGantryMaster(), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
  EXPECT_TRUE(m1().getData()->getRestoreGantrySlaveCallbacks().empty());
  EXPECT_EQ(G::getGantryStateInteger(m1()), G::UNCONNECTED);
}

// Nothing refuses an axis as its own master: it counts itself as a slave
// and keeps its own restore; the ordering of the cycle reports the circle.
TEST_F(CouplingRig, AnAxisTakenAsItsOwnGantryMasterCountsItselfUntilItLeaves) {
  ASSERT_EQ(m1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  EXPECT_TRUE(m1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 1u);
  EXPECT_EQ(m1().getData()->getRestoreGantrySlaveCallbacks().size(), 1u);
  EXPECT_EQ(m1().removeFromGantryMaster(), OK);
  EXPECT_FALSE(m1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
  EXPECT_TRUE(m1().getData()->getRestoreGantrySlaveCallbacks().empty());
}

// Leaving a gantry or sync master clears the slave's numerical position for
// derivatives; the set-point motion it had stays for the command after it.
TEST_F(CouplingRig, LeavingAMasterClearsThePositionForDerivativesAndKeepsTheMotion) {
  const struct {
    const char* name;
    std::function<MotionResult(ObjAxs&)> couple;
    std::function<MotionResult(ObjAxs&)> leave;
  } cases[] = {
      {"gantry", [this](ObjAxs& a) { return a.addToGantryMaster(&m1(), "m1", nullptr, true); },
       [](ObjAxs& a) { return a.removeFromGantryMaster(); }},
      {"sync", [this](ObjAxs& a) { return a.addToSyncMaster(&m1(), "m1", true); },
       [](ObjAxs& a) { return a.removeFromAllSyncMasters(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.couple(s1()), OK);
    data::IAxsData* d = s1().getData();
    d->setIpoPos(0.25);
    d->setIpoVel(0.5);
    d->setIpoAcc(2.0);
    d->setIpoJrk(8.0);
    d->setIpoPosAtDerivatives(0.75);
    ASSERT_TRUE(d->getFlagIpoDerivIsNumerical());
    ASSERT_EQ(c.leave(s1()), OK);
    EXPECT_FALSE(s1().getSlave()->hasMaster());
    EXPECT_FALSE(d->getFlagIpoDerivIsNumerical());
    EXPECT_EQ(d->getIpoPosAtDerivatives(), 0.25);
    EXPECT_EQ(d->getIpoVel(), 0.5);
    EXPECT_EQ(d->getIpoAcc(), 2.0);
    EXPECT_EQ(d->getIpoJrk(), 8.0);
  }
}

TEST_F(CouplingRig, ASyncSlaveReadsBothOfItsMasters) {
  ASSERT_EQ(s1().addToSyncMaster(&m1(), "m1", true), OK);
  ASSERT_EQ(s1().addToSyncMaster(&m2(), "m2", true), OK);
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 1u);
  EXPECT_EQ(m2().getData()->getSyncSlavesCnt(), 1u);
  m1().getData()->setIpoPos(0.5);
  m2().getData()->setIpoPos(-0.25);
  cycle();
  double p0 = 0.0, p1 = 0.0, a1 = 1.0;
  ASSERT_EQ(s1().getSlave()->readMasterData(&p0, nullptr, nullptr, 0), OK);
  ASSERT_EQ(s1().getSlave()->readMasterData3(IObjMaster::ACTUAL, &p1, nullptr, &a1, 1), OK);
  EXPECT_EQ(p0, 0.5);
  EXPECT_EQ(p1, -0.25);  // a virtual axis' actual values are its set-points
  EXPECT_EQ(a1, 0.0);
  EXPECT_STREQ(s1().getSlave()->getMasterName(1), "m2");

  ASSERT_EQ(s1().removeFromAllSyncMasters(), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
}

// Without a master axis there is nothing to couple to: both couplings
// refuse with "no master" and leave the slave and its commands alone.
TEST_F(CouplingRig, ACouplingWithoutAMasterIsRefused) {
  IObjAxs& slave = s1();
  const std::pair<const char*, std::function<MotionResult()>> cases[] = {
      {"gantry", [&] { return slave.addToGantryMaster(nullptr, "none", nullptr, true); }},
      {"sync", [&] { return slave.addToSyncMaster(nullptr, "none", true); }},
  };
  for (const auto& [what, couple] : cases) {
    EXPECT_EQ(couple(), 0xF0140006u) << what;
    EXPECT_FALSE(s1().getSlave()->hasMaster()) << what;
  }
  EXPECT_EQ(factory.get(s1(), 33)->executed, 0);
}

// The sync commands couple through the axis interface; only a kernel axis
// can be the master there, and a refusal leaves the slave uncoupled.
TEST_F(CouplingRig, TheAxisInterfaceCouplesToAKernelMasterOnly) {
  IObjAxs& slave = s1();
  EXPECT_NE(slave.addToSyncMaster(nullptr, "none", true), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  ASSERT_EQ(slave.addToSyncMaster(&m1(), "m1", true), OK);
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 1u);
  EXPECT_STREQ(s1().getSlave()->getMasterName(0), "m1");
  ASSERT_EQ(slave.removeFromAllSyncMasters(), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
}

TEST_F(CouplingRig, ARestoredGantrySlaveIsCoupledAgain) {
  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  cycle();
  const auto callbacks = m1().getData()->getRestoreGantrySlaveCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  ASSERT_EQ(s1().removeFromGantryMaster(), OK);
  // The master calls what the slave left with it, as its reset does.
  EXPECT_TRUE(callbacks[0].callback(&m1(), "m1"));
  EXPECT_TRUE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 1u);
  // The gantry-slave command is told its master again.
  EXPECT_EQ(factory.get(s1(), 33)->lastValuesId, cmd::axs::AxsCmdSyncSlaveDatum::getMyID());
}

// A restore whose coupling is refused (here the master is gone) leaves the
// powered slave at standstill, not in GANTRY_SLAVE.
TEST_F(CouplingRig, ARestoreThatCannotCoupleLeavesTheSlaveAtStandstill) {
  drive.powerMode = 2;
  drive.requestedPower = 2;
  s1().getAxisProfileAdapter()->registerAxisProfile(drive.table());
  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  const auto callbacks = m1().getData()->getRestoreGantrySlaveCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_FALSE(callbacks[0].callback(nullptr, "m1"));
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(s1().getStm()->getState(), statemachine::PlcOpenStateAxis::STANDSTILL);
}

TEST_F(CouplingRig, TheSlaveCommandsNeedAMaster) {
  EXPECT_EQ(s1().addGantrySlaveCommand(nullptr), 0xF0140006u);
  EXPECT_EQ(s1().addKinSlaveCommand(), 0xF0140006u);
  EXPECT_EQ(factory.get(s1(), 33)->executed, 0);
}

// A slave whose gantry-slave command is refused (here: it is in an error)
// does not stay coupled, counted or restorable, and the add says it failed.
TEST_F(CouplingRig, AGantryAddWhoseSlaveCommandIsRefusedLeavesNoCoupling) {
  ASSERT_TRUE(s1().Obj::setErrLevel(ErrLevel::LIGHT, false));
  EXPECT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), 0xF0140002u);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
  EXPECT_TRUE(m1().getData()->getRestoreGantrySlaveCallbacks().empty());
  EXPECT_EQ(s1().getDiagnosis()->getDetailedDiagCode(), 0x0C570105u) << s1().getDiagnosis()->getDescription();
}

TEST_F(CouplingRig, AResetSlaveLeavesItsGantryMaster) {
  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  ASSERT_EQ(s1().reset(), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
  EXPECT_TRUE(m1().getData()->getRestoreGantrySlaveCallbacks().empty());
}

// A slave renamed while coupled still takes its restore function away
// when it leaves, and one coupled after the rename registers its new name.
TEST_F(CouplingRig, ARenamedSlaveLeavesItsGantryMasterWhole) {
  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  ASSERT_EQ(s1().renameObject("s1b"), OK);
  ASSERT_EQ(s1().reset(), OK);
  EXPECT_FALSE(s1().getSlave()->hasMaster());
  EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 0u);
  EXPECT_TRUE(m1().getData()->getRestoreGantrySlaveCallbacks().empty());
  ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
  const auto callbacks = m1().getData()->getRestoreGantrySlaveCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].name, "s1b");
  ASSERT_EQ(s1().reset(), OK);
  EXPECT_TRUE(m1().getData()->getRestoreGantrySlaveCallbacks().empty());
}

TEST_F(CouplingRig, OnlyAMasterResetFromALightErrorRestoresItsGantrySlaves) {
  for (const ErrLevel level : {ErrLevel::LIGHT, ErrLevel::SEVERE}) {
    ASSERT_EQ(s1().addToGantryMaster(&m1(), "m1", nullptr, true), OK);
    s1().setErrLevel(ErrLevel::LIGHT, false);
    m1().setErrLevel(level, false);
    ASSERT_EQ(m1().reset(), OK);
    EXPECT_EQ(m1().getErrLevel()->load(), ErrLevel::UNDEFINED);
    if (level == ErrLevel::LIGHT) {
      // The slave was reset and coupled again.
      EXPECT_EQ(s1().getErrLevel()->load(), ErrLevel::UNDEFINED);
      EXPECT_TRUE(s1().getSlave()->hasMaster());
      EXPECT_EQ(m1().getData()->getSyncSlavesCnt(), 1u);
      EXPECT_EQ(m1().getData()->getRestoreGantrySlaveCallbacks().size(), 1u);
    } else {
      EXPECT_EQ(s1().getErrLevel()->load(), ErrLevel::LIGHT) << "not restored after a severe error";
    }
    ASSERT_EQ(s1().reset(), OK);
    ASSERT_FALSE(s1().getSlave()->hasMaster());
  }
}

// ---- data providers of an axis ----------------------------------------------

TEST(AxisProviders, StateGantryStateAndBeltValue) {
  data_mgr::DataProviderMgr mgr;
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxs> a("pa", &g, &f, &mgr);
  ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
  const auto readInt = [&](const std::string& name) {
    const void* h = nullptr;
    EXPECT_EQ(mgr.getReadHandle(name, h), data_mgr::DPM_OK) << name;
    std::uint64_t v = 0;
    EXPECT_EQ(mgr.readNRT(h, v), data_mgr::DPM_OK) << name;
    return static_cast<std::int64_t>(v);
  };
  EXPECT_EQ(readInt("motion/axs/pa/state/opstate/plcopen"), static_cast<std::int64_t>(a.getStm()->getState()));
  EXPECT_EQ(readInt("motion/axs/pa/state/functions/coupling/gantry/state"), -1);
  cfg::AxsGantryT gantry;
  gantry.member = true;
  a.getAxsCfg()->setGantry(gantry);
  EXPECT_EQ(readInt("motion/axs/pa/state/functions/coupling/gantry/state"), G::UNCONNECTED);

  const void* belt = nullptr;
  ASSERT_EQ(mgr.getReadHandle("motion/axs/pa/state/values/belt-value", belt), data_mgr::DPM_OK);
  double v = 0.0;
  Unit unit = UNIT_M;
  EXPECT_EQ(mgr.readNRT(belt, v, &unit), data_mgr::DPM_WRONG_KIND);  // not a belt axis
  ASSERT_TRUE(a.getAxsCfg()->getAxsBeltCfg()->setIsBeltAxis(true));
  a.getData()->setAxisBeltValue(12.5);
  EXPECT_EQ(mgr.readNRT(belt, v, &unit), data_mgr::DPM_OK);
  EXPECT_EQ(v, 12.5);
  EXPECT_EQ(unit, a.getAxsCfg()->getAxsBeltCfg()->getLinUnitPartOfBeltConversionFactor());
  a.unregisterDataProviders();
  EXPECT_NE(mgr.getReadHandle("motion/axs/pa/state/opstate/plcopen", belt), data_mgr::DPM_OK);
}

TEST(AxisProviders, AnEncoderRegistersItsOwnStateNode) {
  data_mgr::DataProviderMgr mgr;
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxsEncoder> enc("pe", &g, &f, &mgr);
  static_cast<statemachine::axs::ObjStmAxsEncoder*>(enc.getStm())
      ->setState(statemachine::axs::StateEncoderAxis::ERROR);
  const auto readInt = [](data_mgr::DataProviderMgr& from, const std::string& name) {
    const void* h = nullptr;
    EXPECT_EQ(from.getReadHandle(name, h), data_mgr::DPM_OK) << name;
    std::uint64_t v = 0;
    EXPECT_EQ(from.readNRT(h, v), data_mgr::DPM_OK) << name;
    return static_cast<std::int64_t>(v);
  };
  const auto errorStop = static_cast<std::int64_t>(statemachine::PlcOpenStateAxis::ERRORSTOP);
  EXPECT_EQ(readInt(mgr, "motion/axs/pe/state/opstate/plcopen"), errorStop);
  // Its own registration is the state node alone, read from its own state machine.
  data_mgr::DataProviderMgr other;
  enc.initDataProviders(&other);
  EXPECT_EQ(readInt(other, "motion/axs/pe/state/opstate/plcopen"), errorStop);
  const void* h = nullptr;
  EXPECT_NE(other.getReadHandle("motion/axs/pe/state/err-level", h), data_mgr::DPM_OK);
  EXPECT_NE(other.getReadHandle("motion/axs/pe/state/values/belt-value", h), data_mgr::DPM_OK);
}

}  // namespace
