/*
 * Exercises the parts of an axis profile one by one, without building a whole profile. Fakes and
 * small subclasses stand in for the collaborators, and AxisProfileSharingHandler is the registry
 * through which parts find each other. That is why the torque limit test registers a booting part
 * first: the category adapter reads the firmware through the handler passed to each call. The
 * remaining tests cover the job list, the assigned flags and the base classes for status control
 * and diagnosis messages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "comm/axisprofile/async_handler.h"
#include "comm/axisprofile/axis_profile.h"
#include "comm/axisprofile/canopen_profile.h"
#include "comm/axisprofile/category_adapter.h"
#include "comm/axisprofile/profile_records.h"
#include "comm/axisprofile/sharing_handler.h"
#include "comm/axisprofile/status_control.h"
#include "fake_profile.h"
#include "trace_capture.h"

using namespace comm::axisprofile;

TEST(SharingHandlerTest, FirstRegistrationStaysAndEveryPartGetsTheHandler) {
  ProfileTrace trace;
  AxisProfileSharingHandler sut(&trace);
  EXPECT_EQ(sut.getCommandIF(), nullptr);
  axprof_test::FakeMapping first, second;
  EXPECT_EQ(sut.registSharingITF(SHARING_MAPPING_HANDLER, &first), APR_OK);
  // A second part for an occupied type is no error: the call returns APR_OK, yet the getter keeps
  // returning the first.
  EXPECT_EQ(sut.registSharingITF(SHARING_MAPPING_HANDLER, &second), APR_OK);
  EXPECT_EQ(sut.getMappingHandlerIF(), &first);
  // The handler is handed over even to a part that did not get the slot, so second can still reach
  // the other parts.
  EXPECT_EQ(second.handler, &sut);
  EXPECT_EQ(sut.registSharingITF(SHARING_MAPPING_HANDLER, nullptr), APR_NULL_POINTER);
  axprof_test::FakeBooting booting;
  sut.registSharingITF(SHARING_BOOTING_CONFIG, &booting);
  EXPECT_EQ(sut.getBootingConfigIF(), &booting);
  // Removal empties the slot, and the getter then returns null just as it does for a type that was
  // never registered.
  sut.removeSharingITF(SHARING_BOOTING_CONFIG);
  EXPECT_EQ(sut.getBootingConfigIF(), nullptr);
  EXPECT_EQ(sut.getAsyncHandlerIF(), nullptr);
}

// Every getter hands back the part registered under its type as that part's
// own interface: calls through it reach the registered object.
TEST(SharingHandlerTest, EveryGetterGivesThePartRegisteredUnderItsType) {
  ProfileTrace trace;
  AxisProfileSharingHandler sut(&trace);
  ProfileBasicInfo info;
  axprof_test::FakeScaling scaling;
  IScaling* scalingPtr = &scaling;
  AcknowledgeTelegram at{};
  MasterDataTelegram mdt{};
  // A null adapter is enough here, because the test only registers the cyclic data part and
  // compares its address.
  ICategoryAdapter* adapter = nullptr;
  axprof_test::FakeMapping mapping;
  axprof_test::FakeBooting booting;
  canopen::CanopenCommand command(info, scalingPtr, &at, &mdt);
  AxisProfileCyclicData cyclic(info, adapter);
  AuxJobHandler aux;
  AxisProfileAsyncHandler async(info);
  ASSERT_EQ(sut.registSharingITF(SHARING_MAPPING_HANDLER, &mapping), APR_OK);
  ASSERT_EQ(sut.registSharingITF(SHARING_BOOTING_CONFIG, &booting), APR_OK);
  ASSERT_EQ(sut.registSharingITF(SHARING_COMMAND, &command), APR_OK);
  ASSERT_EQ(sut.registSharingITF(SHARING_SCALING, &scaling), APR_OK);
  ASSERT_EQ(sut.registSharingITF(SHARING_CYCLIC_DATA, &cyclic), APR_OK);
  ASSERT_EQ(sut.registSharingITF(SHARING_AUX_JOB, &aux), APR_OK);
  ASSERT_EQ(sut.registSharingITF(SHARING_ASYNC_HANDLER, &async), APR_OK);

  EXPECT_EQ(sut.getMappingHandlerIF(), &mapping);
  // Comparing the address of the fake's own member shows that the virtual call lands in this very
  // object, which pointer equality alone would not prove.
  EXPECT_EQ(&sut.getMappingHandlerIF()->getProfileAssignedInfo(), &mapping.assigned);
  EXPECT_EQ(mapping.handler, &sut);
  EXPECT_EQ(sut.getBootingConfigIF(), &booting);
  EXPECT_EQ(sut.getBootingConfigIF()->getOpModeAvailInfo(), &booting.modes);
  EXPECT_EQ(sut.getCommandIF(), &command);
  EXPECT_EQ(sut.getCommandIF()->getCInterface(), command.getCInterface());
  EXPECT_EQ(sut.getCyclicDataIF(), &cyclic);
  EXPECT_EQ(sut.getAsyncHandlerIF(), &async);
  // ASSERT rather than EXPECT, since the next statement dereferences the pointer.
  ASSERT_EQ(sut.getAuxJobHandlerIF(), &aux);
  int runs = 0;
  // The job is added through the interface but run on aux itself, so runs reaching 1 ties both to
  // one job list.
  ASSERT_EQ(sut.getAuxJobHandlerIF()->addAuxJob([&] { ++runs; return APR_OK; }), APR_OK);
  EXPECT_EQ(aux.runAllAuxJobs(), APR_OK);
  EXPECT_EQ(runs, 1);
}

// The torque limit status word's layout follows the firmware the booting
// configuration holds at the time of each call.
TEST(AuxJobHandlerTest, JobsRunInRegistrationOrderEveryCycleWhateverTheirResults) {
  AuxJobHandler sut;
  std::vector<int> calls;
  EXPECT_EQ(sut.runAllAuxJobs(), APR_OK);  // no jobs: nothing to call
  // The failing job comes first on purpose: job 2 must still run, and runAllAuxJobs must still
  // report APR_OK.
  EXPECT_EQ(sut.addAuxJob([&] { calls.push_back(1); return APR_FAILED; }), APR_OK);
  EXPECT_EQ(sut.addAuxJob(AuxJobHandler::auxJobs()), APR_OK);  // an empty job never stops the cycle
  EXPECT_EQ(sut.addAuxJob([&] { calls.push_back(2); return APR_OK; }), APR_OK);
  EXPECT_EQ(sut.runAllAuxJobs(), APR_OK);
  // The second run shows that jobs stay registered after they have run, hence the sequence 1, 2,
  // 1, 2.
  EXPECT_EQ(sut.runAllAuxJobs(), APR_OK);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
}

// One adapter instance serves all cases while firmware and status word change beneath it, so a
// layout cached from an earlier call would fail.
TEST(DriveCategoryAdapterTest, TorqueLimitStatusFollowsTheFirmwareOfEachCall) {
  ProfileBasicInfo info;
  IScaling* scaling = nullptr;
  AcknowledgeTelegram at{};
  MasterDataTelegram mdt{};
  DriveCategoryAdapterCoE sut(info, scaling, &at, &mdt);
  ProfileTrace trace;
  AxisProfileSharingHandler sharing(&trace);
  axprof_test::FakeBooting booting;
  ASSERT_EQ(sharing.registSharingITF(SHARING_BOOTING_CONFIG, &booting), APR_OK);
  // For series 2, versions from 0606 on report limit 1 in 0x2 and limit 2 in 0x4; 0605 uses 0x1
  // and 0x2. Word 0x2 therefore tells the layouts apart: "1000" gives TORQUE_LIMIT_1, while a
  // version that is malformed, empty or too large for the number falls back to the older layout
  // and gives TORQUE_LIMIT_2. Series 0 and 1 give TORQUE_LIMIT_NONE.
  const struct {
    uint16_t series;
    const char* version;
    uint16_t word;
    TorqueVelocityLimitStatus status;
  } cases[] = {
      {2, "0606", 0x2, TORQUE_LIMIT_1},  {2, "0606", 0x4, TORQUE_LIMIT_2}, {2, "0606", 0x1, TORQUE_LIMIT_NONE},
      {2, "0605", 0x1, TORQUE_LIMIT_1},  {2, "0605", 0x2, TORQUE_LIMIT_2}, {2, "0605", 0x4, TORQUE_LIMIT_NONE},
      {2, "06x6", 0x2, TORQUE_LIMIT_2},  {2, "", 0x2, TORQUE_LIMIT_2},     {2, "99999999999", 0x2, TORQUE_LIMIT_2},
      {2, "1000", 0x2, TORQUE_LIMIT_1},  {1, "0606", 0x2, TORQUE_LIMIT_NONE}, {0, "0606", 0x1, TORQUE_LIMIT_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " series " + std::to_string(c.series) + " word " + std::to_string(c.word));
    booting.firmware.deviceSeries = c.series;
    booting.firmware.firmwareVersion = c.version;
    // The adapter was given the address of at, so this write is what it decodes in the next call.
    at.torqueLimitStatus = c.word;
    EXPECT_EQ(sut.getAnalyzedTorqueVelLimitStatus(&sharing), c.status);
  }
  // A null handler is allowed and yields no limit, as there is no firmware to choose a layout by.
  EXPECT_EQ(sut.getAnalyzedTorqueVelLimitStatus(nullptr), TORQUE_LIMIT_NONE);
}

// Positions are checked as literal numbers, so reordering the inputs or shifting the outputs fails
// here. Both kinds share the one flags array, with the output tested here landing at 44.
TEST(ProfileRecordsTest, AssignedFlagsSwapVelocityAndDiagcode) {
  ProfileAssignedInfo flags;
  flags.setInput(IN_VELOCITY, true);
  EXPECT_TRUE(flags.flags[2]);
  flags.setInput(IN_DIAGCODE, true);
  EXPECT_TRUE(flags.flags[3]);
  flags.setInput(IN_SWITCH_REF, true);
  EXPECT_TRUE(flags.flags[4]);
  flags.setOutput(OUT_USER_PDO_OUTPUT6, true);
  EXPECT_TRUE(flags.flags[44]);
  // Neither of these was set above, so setting one flag must not spill into others.
  EXPECT_FALSE(flags.input(0));
  EXPECT_FALSE(flags.output(14));
}

namespace {
// Supplies fixed answers for the device-specific overrides so that the base class can be
// instantiated and its own logic tested. The one answer a test relies on is OPMODE_VELOCITY, which
// checkOperationMode is compared against.
class TestStatusControl : public AxisProfileStatusControl {
 public:
  using AxisProfileStatusControl::AxisProfileStatusControl;
  uint32_t getStatusWord() const override { return 0; }
  bool checkOperationModeSupported(AxisProfileOperationMode, OpModeErrorInfo&) override { return false; }
  AxisProfileOperationMode getOperationMode() const override { return OPMODE_VELOCITY; }
  bool checkError() const override { return false; }
  bool cyclicStandStillCheck() const override { return false; }
  bool isDeviceFollowsControl() const override { return false; }
  bool deviceHasWarning() const override { return false; }
  uint32_t checkReadyToOperate() override { return 0; }
  AxisProfileResult setControlWord(unsigned short) override { return 0; }
  AxisProfileResult setOperationMode(AxisProfileOperationMode) override { return 0; }
  AxisProfileResult setPowerMode(AxisProfilePowerMode) override { return 0; }
  AxisProfileResult setDriveHaltMode(bool) override { return 0; }
  AxisProfileResult getDriveHaltMode(bool&) const override { return 0; }
  AxisProfileResult analyzeStatusWord() override { return 0; }
  // Returns a reference, so steps pushed by a test are the ones initAxisprofileStatusControl runs.
  std::vector<std::function<AxisProfileResult()>>& methods() { return m_initMethods; }
};
class TestDiagMsg : public AxisProfileDiagMsg {
 public:
  using AxisProfileDiagMsg::AxisProfileDiagMsg;
  AxisProfileDeviceErrorType getErrorType() override { return static_cast<AxisProfileDeviceErrorType>(m_errorType.load()); }
  // Stores a fixed type and code, giving resetErrCode something to clear and something to leave
  // alone.
  AxisProfileResult analyzeDiagMsg() override {
    m_errorType = DEV_ERR_LIGHT;
    m_errorCode = 0x1234;
    return 0;
  }
};
}  // namespace

TEST(StatusControlBase, PowerModeStartsUnsetAndInitStopsAtTheFirstNonZero) {
  // Created before the status control so that the failure message logged later is captured.
  axprof_test::TraceCapture capture;
  ProfileBasicInfo info;
  info.trace.setConstantProfileData("p", APR_TYPE_COE);
  TestStatusControl sut(info);
  EXPECT_TRUE(sut.checkPowerMode(POWER_NOT_SET));
  EXPECT_EQ(sut.getPowerMode(), POWER_NOT_SET);
  EXPECT_TRUE(sut.checkOperationMode(OPMODE_VELOCITY));
  // With no steps added by the test yet, initialisation succeeds.
  EXPECT_EQ(sut.initAxisprofileStatusControl(), APR_OK);
  int calls = 0;
  sut.methods().push_back([&] { ++calls; return APR_OK; });
  // Any result other than APR_OK ends the sequence, even APR_BUSY. It becomes the return value,
  // and the third step is not reached, so calls stays at 2.
  sut.methods().push_back([&] { ++calls; return APR_BUSY; });
  sut.methods().push_back([&] { ++calls; return APR_OK; });
  EXPECT_EQ(sut.initAxisprofileStatusControl(), APR_BUSY);
  EXPECT_EQ(calls, 2);
  // Must hold before records().back() is read, because back() on an empty container is undefined.
  ASSERT_EQ(capture.count("Init status control failed."), 1u);
  EXPECT_EQ(capture.records().back().file, "axisprofile_status_control");
}

TEST(DiagMsgBase, ErrorCodeStartsAtMinusOneAndResetKeepsTheType) {
  ProfileTrace trace;
  TestDiagMsg sut(&trace);
  // The code starts at -1, not 0, and a reset returns it to that same value.
  EXPECT_EQ(sut.getErrorCode(), -1);
  EXPECT_EQ(sut.getErrorType(), DEV_ERR_NO_INFO);
  // Moves the code to 0x1234 and the type to DEV_ERR_LIGHT first; otherwise the checks after the
  // reset would only see the starting values.
  sut.analyzeDiagMsg();
  sut.resetErrCode();
  EXPECT_EQ(sut.getErrorCode(), -1);
  EXPECT_EQ(sut.getErrorType(), DEV_ERR_LIGHT);
}
