// The common checks of the sync commands: ranges of the enumerations,
// capabilities of slave and master, the master lookup and the transfer of
// parameter maps; each refused value writes exactly one diagnosis.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "motion/core/capability/capability_mgr.h"
#include "motion/core/testing/capability_test_access.h"
#include "cmd/sync_cmd_generic.h"
#include "cmd/sync_cmd_helper.h"
#include "motion/core/job/job_env.h"
#include "motion/sync/steps/calc_steps.h"
#include "sync_fixture.h"

namespace sync_test {
namespace {

using namespace motion::sync;
using motion::core::cmd::ERR_INVALID_PARAMS;
using motion::core::cmd::ERR_INVALID_POINTER;
using motion::core::cmd::STS_OK;

// An axis whose capability table refuses what the test names.
class CapAxis : public TestAxis {
 public:
  using TestAxis::TestAxis;
  // Returns the member table, so the sync checks reach readTableElement below. A plain TestAxis
  // does not override this method, and AnAxisWithoutCapabilityTableGivesNoReason uses it as the
  // axis without a table.
  const motion::core::AxsCapabilityMgr* getCapabilityMgr() const override { return &m_capabilities; }
  struct Missing {
    std::uint32_t detailedCode = 0;
    // Not owned. The text must outlive the entry; the tests use string literals.
    const char* description = "";
  };
  // Keyed by the numeric value of the capability. A capability without an entry counts as present,
  // so an empty map refuses nothing. Entries may be added at any time after construction, because
  // the map is searched anew on every read.
  std::map<std::uint32_t, Missing> missing;

 private:
  class Capabilities final : public motion::core::AxsCapabilityMgr {
   public:
    explicit Capabilities(const CapAxis& axis) : m_axis(axis) {}
    using motion::core::AxsCapabilityMgr::readTableElement;
    // Answers from the axis' map: without an entry the read comes back with no error set, with one
    // it carries the entry's code and text. The using-declaration above keeps the base's other
    // overloads visible, which this override would otherwise hide.
    motion::core::CapabilityRead readTableElement(motion::core::AxsCapability c) const override {
      motion::core::CapabilityRead read;
      const auto it = m_axis.missing.find(static_cast<std::uint32_t>(c));
      if (it != m_axis.missing.end()) {
        motion::core::CapabilityError error;
        error.detailedCode = it->second.detailedCode;
        error.description = it->second.description;
        // The node the reason concerns; never the diagnosis text.
        error.addInfo = "motion/axs/Slave/cfg/properties/modulo";
        // The record is moved into a shared constant object, so it lives as long as the returned
        // read and is not tied to the local variable.
        read.error = std::make_shared<const motion::core::CapabilityError>(std::move(error));
      }
      return read;
    }

   private:
    const CapAxis& m_axis;
  };
  // The constructor only stores the reference, so passing *this while the axis is still being
  // constructed reads nothing from it.
  Capabilities m_capabilities{*this};
};

const motion::core::dia::CmdSourceInfo SRC{motion::core::dia::CmdSourceType::PLC, 1, "plc"};

// Runs a table of edge values through the three range checks. The accepted rows hold the last
// valid number, the refused ones its neighbour or -1: source 2 passes, while 3 and -1 are refused.
TEST(SyncChecks, EnumerationRanges) {
  TestAxis axis("A");
  struct Case {
    int which;  // 0 source, 1 mode, 2 direction
    std::int32_t value;
    CmdResult result;
    // Null marks an accepted value, for which no diagnosis may be written. Otherwise it is a part
    // of the message, not necessarily the whole.
    const char* text;
  };
  const Case cases[] = {
      {0, 2, STS_OK, nullptr},
      {0, 3, ERR_INVALID_PARAMS, "Invalid SyncSource: 3. Only SYNC_SETPOINT, SYNC_ACTUAL and SYNC_ACTUAL_EXTRAPOLATED are supported"},
      {0, -1, ERR_INVALID_PARAMS, "Invalid SyncSource: -1."},
      {1, 3, STS_OK, nullptr},
      {1, 4, ERR_INVALID_PARAMS, "Invalid SyncMode: 4"},
      {2, 3, STS_OK, nullptr},
      {2, 4, ERR_INVALID_PARAMS, "Invalid DynSyncDirection: 4."},
      {2, -1, ERR_INVALID_PARAMS, "Invalid DynSyncDirection: -1."},
  };
  for (const Case& c : cases) {
    // All rows share one axis, so the recorder is emptied first. Otherwise the count of one below
    // would include the messages of earlier rows.
    axis.dia.sent.clear();
    CmdResult r = 0;
    if (c.which == 0) r = SyncCmdHelper::checkSyncSource(&axis.dia, SRC, static_cast<cmd::SyncSource>(c.value), 0x090F2500u, 7u);
    if (c.which == 1) r = SyncCmdHelper::checkSyncMode(&axis.dia, SRC, static_cast<cmd::SyncMode>(c.value), 0x090F2500u, 7u);
    if (c.which == 2)
      r = SyncCmdHelper::checkDynSyncDirection(&axis.dia, SRC, static_cast<cmd::DynSyncDirection>(c.value), 0x090F2500u, 7u);
    EXPECT_EQ(r, c.result) << c.which << " " << c.value;
    if (c.text == nullptr) {
      EXPECT_TRUE(axis.dia.sent.empty());
      continue;
    }
    // Fatal on purpose, because the next lines index the first element.
    ASSERT_EQ(axis.dia.sent.size(), 1u);
    EXPECT_EQ(axis.dia.sent[0].main, 0x090F2500u);
    EXPECT_EQ(axis.dia.sent[0].detail, 7u);
    EXPECT_NE(axis.dia.sent[0].text.find(c.text), std::string::npos) << axis.dia.sent[0].text;
  }
  // Without a diagnosis object the range check answers with the pointer error, although the mode
  // is a named one. The capability checks in the next test behave differently: they keep their
  // ordinary refusal.
  EXPECT_EQ(SyncCmdHelper::checkSyncMode(nullptr, SRC, cmd::SYNC_RELATIVE, 1, 2), ERR_INVALID_POINTER);
}

// The capability's text is the argument of the message, never its format.
TEST(SyncChecks, MissingCapabilitiesAreReportedWithTheirText) {
  CapAxis axis("Slave");
  // The per cent signs are the point of this entry. If the text were used as a format, %s and %n
  // would take arguments that do not exist; the equality below shows that it arrives character for
  // character.
  axis.missing[1] = {0x0C550111u, "no %s position %n mode"};
  axis.missing[12] = {0x0C550112u, "no set-point"};
  // Velocity mode has no entry in the map and passes silently, so the single message counted
  // afterwards belongs to the positioning call.
  EXPECT_EQ(SyncCmdHelper::checkOpModeCapability(&axis.dia, SRC, &axis, 0x090F2500u,
                                                 motion::core::MOTION_AXS_OPMODE_VELOCITY),
            STS_OK);
  EXPECT_EQ(SyncCmdHelper::checkOpModeCapability(&axis.dia, SRC, &axis, 0x090F2500u,
                                                 motion::core::MOTION_AXS_OPMODE_POSITIONING),
            ERR_INVALID_PARAMS);
  ASSERT_EQ(axis.dia.sent.size(), 1u);
  // The call passes no detail code. The one in the message comes from the capability record.
  EXPECT_EQ(axis.dia.sent[0].detail, 0x0C550111u);
  EXPECT_EQ(axis.dia.sent[0].text, "no %s position %n mode");
  EXPECT_EQ(SyncCmdHelper::checkOpModeCapability(&axis.dia, SRC, &axis, 0x090F2500u,
                                                 static_cast<motion::core::MotionAxsOperationMode>(3)),
            ERR_INVALID_PARAMS);
  EXPECT_EQ(axis.dia.sent.size(), 1u) << "an unknown mode writes no diagnosis";
  // Without a diagnosis object a missing capability is still refused, not
  // written through a null pointer.
  EXPECT_EQ(SyncCmdHelper::checkOpModeCapability(nullptr, SRC, &axis, 0x090F2500u,
                                                 motion::core::MOTION_AXS_OPMODE_POSITIONING),
            ERR_INVALID_PARAMS);
  EXPECT_EQ(SyncCmdHelper::checkSyncSourceCapability(nullptr, SRC, &axis, 0x090F2500u, cmd::SYNC_SETPOINT, REF_POS),
            ERR_INVALID_PARAMS);
  EXPECT_EQ(axis.dia.sent.size(), 1u);

  struct Case {
    cmd::SyncSource source;
    DataID kind;
    CmdResult result;
    bool diagnosis;
  };
  // The first row is refused through entry 12 and is the one row with a message. An actual-value
  // source with a jerk and the unknown source 5 are refused silently, while the extrapolated
  // source accepts the jerk.
  const Case cases[] = {
      {cmd::SYNC_SETPOINT, REF_POS, ERR_INVALID_PARAMS, true},
      {cmd::SYNC_ACTUAL, REF_POS, STS_OK, false},
      {cmd::SYNC_ACTUAL, REF_JRK, ERR_INVALID_PARAMS, false},
      {cmd::SYNC_ACTUAL_EXTRAPOLATED, REF_JRK, STS_OK, false},
      {static_cast<cmd::SyncSource>(5), REF_POS, ERR_INVALID_PARAMS, false},
  };
  for (const Case& c : cases) {
    axis.dia.sent.clear();
    EXPECT_EQ(SyncCmdHelper::checkSyncSourceCapability(&axis.dia, SRC, &axis, 0x090F2500u, c.source, c.kind), c.result);
    EXPECT_EQ(axis.dia.sent.size(), c.diagnosis ? 1u : 0u);
    if (c.diagnosis) {
      // Unlike the operation mode check, this one extends the record's description: "no set-point"
      // becomes "no set-point for the axis Slave".
      EXPECT_EQ(axis.dia.sent[0].text, "no set-point for the axis Slave");
    }
  }
}

// What the kernel's own capability rules write: the reason's description is
// the diagnosis text, whatever the record names as its node.
class RuledAxis : public TestAxis {
 public:
  using TestAxis::TestAxis;
  const motion::core::AxsCapabilityMgr* getCapabilityMgr() const override { return &capabilities; }
  // The kernel's real manager, public because the test fills it through CapabilityTestAccess
  // before any check reads it.
  motion::core::AxsCapabilityMgr capabilities;
};

// Answers the questions the manager asks about an axis. Two answers matter to the test:
// extrapolation is not enabled, and operation mode 1 is not supported. Both come back later as
// refusals with the manager's own detail codes.
class DriveAnswers final : public motion::core::IAxsCapabilitySource {
 public:
  std::string getName() const override { return "Master"; }
  std::string getCategory() const override { return "DRIVEAXS"; }
  motion::core::IObjAxs* getAxs() override { return nullptr; }
  bool extrapolationEnabled() const override { return false; }
  bool velocityModeSelected() const override { return false; }
  bool hasProfileAdapter() const override { return true; }
  bool profileConnected() const override { return true; }
  std::int32_t deviceErrorCode() const override { return 0; }
  std::string modelNodeAddress() const override { return "motion/axs/Master/cfg/properties/modulo"; }
  // For mode 1 the result stays 0 and the reason is given as text. The test then finds that text
  // as the diagnosis and 0x0C550183 as the detail, so the detail is not this result.
  bool opModeSupported(std::uint32_t mode, std::uint32_t& result, std::string& addInfo) override {
    if (mode != 1) return true;
    result = 0;
    addInfo = "drive has no position mode";
    return false;
  }
  bool functionSupported(std::uint32_t, std::uint32_t&, std::string&) override { return true; }
  bool getDevicePosFormat(std::int32_t& format, std::uint32_t&) override {
    format = 2;
    return true;
  }
  std::int32_t getScalingType(bool) override { return 2; }
  bool actualDataSupported(std::uint32_t, std::uint32_t&, std::string&) override { return true; }
  void sendDiagnosis(std::uint32_t, std::uint32_t, const std::string&, const std::string&) override {}
};

TEST(SyncChecks, TheKernelsReasonTextIsTheDiagnosisText) {
  RuledAxis axis("Master");
  DriveAnswers drive;
  (void)motion::core::CapabilityTestAccess::init(axis.capabilities, drive, false);
  // Confirms that the table holds the refusal before the check is tried, so a later failure points
  // at the sync check and not at the set-up.
  ASSERT_FALSE(axis.capabilities.readTableElement(motion::core::AXS_CAP_OPMODE_POSITION).present());
  EXPECT_EQ(SyncCmdHelper::checkOpModeCapability(&axis.dia, SRC, &axis, 0x090F2500u,
                                                 motion::core::MOTION_AXS_OPMODE_POSITIONING),
            ERR_INVALID_PARAMS);
  ASSERT_EQ(axis.dia.sent.size(), 1u);
  EXPECT_EQ(axis.dia.sent[0].main, 0x090F2500u);
  EXPECT_EQ(axis.dia.sent[0].detail, 0x0C550183u);
  EXPECT_EQ(axis.dia.sent[0].text, "drive has no position mode");
  axis.dia.sent.clear();
  EXPECT_EQ(SyncCmdHelper::checkSyncSourceCapability(&axis.dia, SRC, &axis, 0x090F2500u,
                                                     cmd::SYNC_ACTUAL_EXTRAPOLATED, REF_POS),
            ERR_INVALID_PARAMS);
  ASSERT_EQ(axis.dia.sent.size(), 1u);
  EXPECT_EQ(axis.dia.sent[0].detail, 0x0C550249u);
  EXPECT_EQ(axis.dia.sent[0].text, "Extrapolation disabled in configuration for the axis Master");
  axis.dia.sent.clear();
  // Velocity from the actual values is not refused by this table, which shows that the refusal
  // above belongs to the extrapolated source and not to the axis as a whole.
  EXPECT_EQ(SyncCmdHelper::checkSyncSourceCapability(&axis.dia, SRC, &axis, 0x090F2500u, cmd::SYNC_ACTUAL, REF_VEL),
            STS_OK);
  EXPECT_TRUE(axis.dia.sent.empty());
}

// An object without a capability table has no reason to give: nothing is
// read through a null table, and no diagnosis is written.
TEST(SyncChecks, AnAxisWithoutCapabilityTableGivesNoReason) {
  TestAxis axis("Plain");
  EXPECT_EQ(SyncCmdHelper::checkOpModeCapability(&axis.dia, SRC, &axis, 0x090F2500u,
                                                 motion::core::MOTION_AXS_OPMODE_POSITIONING),
            STS_OK);
  EXPECT_EQ(SyncCmdHelper::checkSyncSourceCapability(&axis.dia, SRC, &axis, 0x090F2500u, cmd::SYNC_ACTUAL, REF_POS),
            STS_OK);
  // A null object is accepted as well: without an axis there is no table to ask, and the result is
  // the same STS_OK.
  EXPECT_EQ(SyncCmdHelper::checkSyncSourceCapability(&axis.dia, SRC, nullptr, 0x090F2500u, cmd::SYNC_SETPOINT, REF_POS),
            STS_OK);
  EXPECT_TRUE(axis.dia.sent.empty());
}

TEST(SyncChecks, ParameterTransfer) {
  CalcStepSOIpoOffset step(REF_POS);
  std::unique_ptr<CalcStepParam> h = step.getParameterHandler();
  // An entry in the second map holds the command's value, its default and a unit. The value -1
  // selects the default, so -1 with default 5 gives 5, whereas 0 is a real index and wins over its
  // default 9. The unknown name does not keep the others from being set.
  SyncCmdHelper::setDlParameters(*h, {{"ArithmeticOperator", ParamVariant(1)}},
                                 {{"OffsetDLIdx", {-1, 5, NO_UNIT}}, {"OffsetVelDLIdx", {0, 9, NO_UNIT}},
                                  {"NoSuchParameter", {3, 3, NO_UNIT}}});
  ASSERT_NE(getSetInt(*h, "OffsetDLIdx"), nullptr);
  EXPECT_EQ(*getSetInt(*h, "OffsetDLIdx"), 5) << "-1 takes the command's default";
  EXPECT_EQ(*getSetInt(*h, "OffsetVelDLIdx"), 0);
  EXPECT_EQ(*getSetInt(*h, "ArithmeticOperator"), 1);
  EXPECT_EQ(getSetInt(*h, "OffsetAccDLIdx"), nullptr) << "cleared first, left unset";
}


// A container of another command's record is refused before anything of it
// is read as this command's record.
TEST(SyncChecks, ACommandReadsOnlyAContainerOfItsOwnRecord) {
  Kernel::get();
  motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>* made = nullptr;
  // Starts non-empty, so the check for an empty text shows that create cleared it.
  std::string error = "x";
  ASSERT_EQ(SyncCmdGenericPosCmd::create(*Kernel::get().factory, true, made, error), STS_OK);
  // The created command arrives as a raw pointer, and the test takes ownership of it here.
  std::unique_ptr<motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>> command(made);
  EXPECT_TRUE(error.empty());
  TestAxis axis("Slave");
  GearInVelParam other;
  EXPECT_EQ(command->onSetCmdValues(&other, SRC, &axis, true), motion::core::cmd::ERR_WRONG_DATA_ID);
  EXPECT_TRUE(axis.dia.sent.empty());
  GenericGearInPosParamT record;
  // An out-of-range source makes the reading visible. The own container gets as far as the range
  // check and fails there with one message, while the foreign container above stopped earlier with
  // ERR_WRONG_DATA_ID and no message.
  record.syncSource = static_cast<cmd::SyncSource>(5);
  GenericGearInPosParam own;
  own.set(record);
  EXPECT_EQ(command->onSetCmdValues(&own, SRC, &axis, true), ERR_INVALID_PARAMS);
  ASSERT_EQ(axis.dia.sent.size(), 1u);
  EXPECT_EQ(axis.dia.sent[0].main, 0x090F2501u);
  EXPECT_NE(axis.dia.sent[0].text.find("Invalid SyncSource: 5"), std::string::npos) << axis.dia.sent[0].text;
}

}  // namespace
}  // namespace sync_test
