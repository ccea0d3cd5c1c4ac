#include <gtest/gtest.h>

#include "comm/axisprofile/canopen_status_control.h"
#include "fake_profile.h"
#include "trace_capture.h"

using namespace comm::axisprofile;
using axprof_test::Fault;

namespace {

constexpr uint16_t DEVICE = 1003;

class CanopenStatusControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info.profileType = APR_TYPE_COE;
    info.profileName = "ax3";
    info.deviceAddress = DEVICE;
    info.driveNumber = 1;
    info.trace.setConstantProfileData("ax3", APR_TYPE_COE);
    adapter = new axprof_test::FakeFieldbusAdapter();
    info.fieldbusAdapter.reset(adapter);
    booting.modes.positioning.available = true;
    booting.modes.velocity.available = true;
    mapping.assigned.setInput(IN_POSITION, true);
    mapping.assigned.setOutput(OUT_POSITION, true);
    mapping.assigned.setInput(IN_VELOCITY, true);
    mapping.assigned.setOutput(OUT_VELOCITY, true);
    sharing.registSharingITF(SHARING_MAPPING_HANDLER, &mapping);
    sharing.registSharingITF(SHARING_BOOTING_CONFIG, &booting);
    sharing.registSharingITF(SHARING_STATUS_CONTROL, &sut);
    sharing.registSharingITF(SHARING_ASYNC_HANDLER, &async);
  }
  void status(uint16_t word) {
    at.statusWord = word;
    ASSERT_EQ(sut.analyzeStatusWord(), APR_OK);
  }
  // Calls until the procedure ends; the fieldbus moves on after each call.
  AxisProfileResult run(const std::function<AxisProfileResult()>& step, int& calls, int limit = 100) {
    AxisProfileResult r = APR_BUSY;
    calls = 0;
    while (r == APR_BUSY && calls < limit) {
      r = step();
      adapter->tick();
      ++calls;
    }
    return r;
  }

  axprof_test::DiagnosisScope diagnoses;
  ProfileBasicInfo info;
  axprof_test::FakeFieldbusAdapter* adapter = nullptr;
  AcknowledgeTelegram at;
  MasterDataTelegram mdt;
  axprof_test::FakeScaling scaling;
  IScaling* scalingPtr = &scaling;
  axprof_test::FakeMapping mapping;
  axprof_test::FakeBooting booting;
  AxisProfileSharingHandler sharing{&info.trace};
  canopen::CanopenAsyncHandler async{info};
  canopen::CanopenStatusControl sut{info, &at, &mdt, scalingPtr};
};

}  // namespace

TEST_F(CanopenStatusControlTest, StatuswordDecoding) {
  status(0x0627);
  EXPECT_EQ(sut.checkReadyToOperate(), 3u);
  EXPECT_EQ(sut.getPowerMode(), POWER_ON);
  bool halt = true;
  EXPECT_EQ(sut.getDriveHaltMode(halt), APR_OK);
  EXPECT_FALSE(halt);
  EXPECT_FALSE(sut.checkError());
  status(0x0608);
  EXPECT_EQ(sut.checkReadyToOperate(), 0xFFFFFFFFu);
  EXPECT_TRUE(sut.checkError());
  EXPECT_EQ(sut.getPowerMode(), POWER_OFF);
  status(0x0000);
  EXPECT_EQ(sut.checkReadyToOperate(), 0u);
  EXPECT_TRUE(sut.getDriveHaltMode(halt) == APR_OK && halt);
  status(0x0080);
  EXPECT_TRUE(sut.deviceHasWarning());
  canopen::CanopenStatusControl noImage(info, nullptr, &mdt, scalingPtr);
  EXPECT_EQ(noImage.analyzeStatusWord(), APR_NULL_POINTER);
}

TEST_F(CanopenStatusControlTest, PowerOnWrites6Then7Then15AndEndsWhenEnabled) {
  status(0x0023);  // switched on
  at.position = 1234;
  std::vector<uint16_t> written;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
    written.push_back(uint16_t(mdt.controlWord));
  }
  EXPECT_EQ(written, (std::vector<uint16_t>{6, 7, 15}));
  at.statusWord = 0x0027;
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_OK);
  EXPECT_EQ(scaling.moduloInits, (std::vector<int32_t>{1234, 1234, 1234, 1234}));
  EXPECT_EQ(sut.setPowerMode(static_cast<AxisProfilePowerMode>(3)), APR_FAILED);
}

TEST_F(CanopenStatusControlTest, PowerOnAndOffTimeOutAfterTheirChecksWithTheDiagnosis) {
  status(0x0023);
  int calls = 0;
  // 3 writes, then check and rewrite of 15 in turns; the 2501st failed check ends it.
  EXPECT_EQ(run([&] { return sut.setPowerMode(POWER_ON); }, calls, 10000), APR_TIMEOUT);
  EXPECT_EQ(calls, 2 + 2 * 2501);
  EXPECT_EQ(diagnoses.log->count(0x0C580101), 1u);

  status(0x0027);
  EXPECT_EQ(run([&] { return sut.setPowerMode(POWER_OFF); }, calls, 10000), APR_TIMEOUT);
  EXPECT_EQ(calls, 2 * 2501);
  at.statusWord = 0x0023;
  EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_BUSY);
  EXPECT_EQ(+mdt.controlWord, 6);
  EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_OK);
  EXPECT_EQ(sut.getPowerMode(), POWER_OFF);
}

// Power on ends only in the device state Operation Enabled: Quick Stop
// Active also sets status bit 2.
TEST_F(CanopenStatusControlTest, PowerOnFromQuickStopActiveEndsInOperationEnabled) {
  status(0x0607);  // quick stop active
  mdt.controlWord = 11;
  std::vector<uint16_t> written;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
    written.push_back(uint16_t(mdt.controlWord));
  }
  EXPECT_EQ(written, (std::vector<uint16_t>{6, 7, 15}));
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY) << "still quick stop active";
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
  EXPECT_EQ(+mdt.controlWord, 15);
  at.statusWord = 0x1637;
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_OK);
}

// A drive already enabled and told to stay so is powered at once; a
// shutdown would disable it while its status still shows it enabled.
TEST_F(CanopenStatusControlTest, PowerOnOfAnEnabledDriveKeepsItEnabled) {
  status(0x1637);
  mdt.controlWord = 15;
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_OK);
  EXPECT_EQ(+mdt.controlWord, 15);
  // Enabled but told otherwise (a power off not yet seen, a halt): the
  // whole sequence.
  for (uint16_t cw : {6, 11}) {
    mdt.controlWord = cw;
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY) << cw;
    EXPECT_EQ(+mdt.controlWord, 6) << cw;
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_OK);
  }
}

// Power off from every state in which the drive is enabled: Shutdown, and
// Disable Voltage from Quick Stop Active, which has no shutdown transition.
TEST_F(CanopenStatusControlTest, PowerOffSwitchesOffFromEveryEnabledState) {
  struct Case {
    uint16_t from;
    uint16_t command;
    uint16_t off;
  };
  for (const Case& c : {Case{0x1637, 6, 0x0621}, Case{0x0607, 0, 0x0650}}) {
    status(c.from);
    mdt.controlWord = 11;
    EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_BUSY);
    EXPECT_EQ(+mdt.controlWord, c.command) << std::hex << c.from;
    EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_BUSY) << "not yet off";
    at.statusWord = c.off;
    EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_BUSY);
    EXPECT_EQ(+mdt.controlWord, c.command) << std::hex << c.from;
    EXPECT_EQ(sut.setPowerMode(POWER_OFF), APR_OK) << std::hex << c.from;
    EXPECT_EQ(sut.getPowerMode(), POWER_OFF);
  }
}

// A drive still switch on disabled 50 checks after the sequence has missed
// the shutdown (outputs of a cycle the bus did not carry, a sequence taken
// up at a later step): the sequence starts again with 6, as 15 alone never
// leaves that state; the checks keep one budget.
TEST_F(CanopenStatusControlTest, ADriveThatStaysSwitchOnDisabledGetsTheWholeSequenceAgain) {
  status(0x0250);
  std::vector<uint16_t> written;
  for (int i = 0; i < 3 + 2 * 50 + 2; ++i) {
    EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
    if (written.empty() || written.back() != mdt.controlWord) written.push_back(uint16_t(mdt.controlWord));
  }
  EXPECT_EQ(written, (std::vector<uint16_t>{6, 7, 15, 6, 7, 15}));
  at.statusWord = 0x0637;
  EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_OK);

  // Left after its enable operation, then switched off by the bus: taken
  // up again, it gets back to the shutdown.
  status(0x0023);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sut.setPowerMode(POWER_ON), APR_BUSY);
  status(0x0250);
  int calls = 0;
  EXPECT_EQ(run([&] { return mdt.controlWord == 6 ? APR_OK : sut.setPowerMode(POWER_ON); }, calls, 1000), APR_OK);
  EXPECT_LE(calls, 2 * 50 + 1);

  // A drive that stays switch on disabled still times out after its 2500 checks.
  canopen::CanopenStatusControl fresh{info, &at, &mdt, scalingPtr};
  EXPECT_EQ(run([&] { return fresh.setPowerMode(POWER_ON); }, calls, 20000), APR_TIMEOUT);
  EXPECT_EQ(calls, 2 + 2 * 2501 + 2 * (2500 / 50));
}

TEST_F(CanopenStatusControlTest, DriveHaltOnlyWhilePowered) {
  status(0x0023);
  mdt.controlWord = 15;
  EXPECT_EQ(sut.setDriveHaltMode(true), APR_WRONG_DEVICE_STATE);
  EXPECT_EQ(diagnoses.log->count(0x0C580102), 1u);
  EXPECT_EQ(+mdt.controlWord, 15);
  status(0x0627);
  EXPECT_EQ(sut.setDriveHaltMode(true), APR_OK);
  EXPECT_EQ(+mdt.controlWord, 11);
  EXPECT_EQ(sut.setDriveHaltMode(false), APR_OK);
  EXPECT_EQ(+mdt.controlWord, 15);
}

TEST_F(CanopenStatusControlTest, OperationModeMappedWithDisplayIsDoneInOneCall) {
  mapping.assigned.setOutput(OUT_OPMODE, true);
  mapping.assigned.setInput(IN_OPMODE_DISPLAY, true);
  EXPECT_EQ(sut.setOperationMode(OPMODE_VELOCITY), APR_OK);
  EXPECT_EQ(+mdt.opMode, 9);
  at.opModeDisplay = 9;
  EXPECT_EQ(sut.getOperationMode(), OPMODE_VELOCITY);
  at.opModeDisplay = 6;  // homing
  EXPECT_EQ(sut.getOperationMode(), OPMODE_NONE);
  EXPECT_TRUE(adapter->log.empty());
}

TEST_F(CanopenStatusControlTest, OperationModeBySdoThenAnotherModeWritesTheNewOne) {
  adapter->delayTicks = 2;
  adapter->coe[DEVICE][{0x6061 + 0x800, 0}] = {8};
  int calls = 0;
  EXPECT_EQ(run([&] { return sut.setOperationMode(OPMODE_POSITIONING); }, calls), APR_OK);
  EXPECT_EQ(sut.getOperationMode(), OPMODE_POSITIONING);
  adapter->coe[DEVICE][{0x6061 + 0x800, 0}] = {9};
  EXPECT_EQ(run([&] { return sut.setOperationMode(OPMODE_VELOCITY); }, calls), APR_OK);
  EXPECT_EQ(sut.getOperationMode(), OPMODE_VELOCITY);
  // Each switch wrote its own mode to the drive's axis object, then read the display.
  const std::vector<std::string> expected = {"W6860:8", "R6861", "W6860:9", "R6861"};
  EXPECT_EQ(adapter->log, expected);
}

TEST_F(CanopenStatusControlTest, OperationModeMappedWithoutDisplayReadsTheDisplayBySdo) {
  axprof_test::TraceCapture traces;
  mapping.assigned.setOutput(OUT_OPMODE, true);
  adapter->coe[DEVICE][{0x6861, 0}] = {9};
  adapter->delayTicks = 2;
  EXPECT_EQ(sut.setOperationMode(OPMODE_VELOCITY), APR_BUSY);  // the display is still to be read
  EXPECT_EQ(+mdt.opMode, 9);
  int calls = 0;
  EXPECT_EQ(run([&] { return sut.setOperationMode(OPMODE_VELOCITY); }, calls), APR_OK);
  EXPECT_EQ(adapter->log, std::vector<std::string>{"R6861"});
  // Every read step tells the mode it knows, the last one the mode read.
  EXPECT_EQ(traces.count("The current operation mode is ("), static_cast<size_t>(calls));
  ASSERT_FALSE(traces.records().empty());
  EXPECT_NE(traces.records().back().text.find("The current operation mode is (Velocity)."), std::string::npos);
}

TEST_F(CanopenStatusControlTest, SdoFailureStartsOver) {
  adapter->faults = {Fault::SdoAbort};
  adapter->coe[DEVICE][{0x6861, 0}] = {8};
  int calls = 0;
  EXPECT_EQ(run([&] { return sut.setOperationMode(OPMODE_POSITIONING); }, calls), APR_DL_ERROR);
  EXPECT_EQ(run([&] { return sut.setOperationMode(OPMODE_POSITIONING); }, calls), APR_OK);
  const std::vector<std::string> expected = {"W6860:8", "W6860:8", "R6861"};
  EXPECT_EQ(adapter->log, expected);
}

TEST_F(CanopenStatusControlTest, UnsupportedModesGiveTheirDiagnoses) {
  EXPECT_EQ(sut.setOperationMode(OPMODE_NONE), APR_NOT_AVAILABLE);
  ASSERT_EQ(diagnoses.log->count(0x0C580035), 1u);
  EXPECT_EQ(diagnoses.log->records().back().text, "Converting 'Unknown' to CANopen operation mode is not supported.");
  booting.modes.torqueForce.hint = "Please set PDO 0x60CA to 1 or 4";
  EXPECT_EQ(sut.setOperationMode(OPMODE_TORQUE_FORCE), APR_FAILED);
  ASSERT_EQ(diagnoses.log->count(0x0C580300), 1u);
  EXPECT_EQ(diagnoses.log->records().back().text,
            "TorqueForce with velocity limitation mode Please set PDO 0x60CA to 1 or 4");
  booting.modes.torqueForce.available = true;
  EXPECT_EQ(sut.setOperationMode(OPMODE_TORQUE_FORCE), APR_FAILED);
  ASSERT_EQ(diagnoses.log->count(0x0C580097), 1u);
  EXPECT_EQ(diagnoses.log->records().back().text,
            "TorqueForce with velocity limitation mode input not assigned corresponding cyclic data in Axis Profiles");
  OpModeErrorInfo error;
  mapping.assigned.setOutput(OUT_VELOCITY, false);
  EXPECT_FALSE(sut.checkOperationModeSupported(OPMODE_VELOCITY, error));
  EXPECT_EQ(error.type, OPMODE_NOT_ASSIGNED);
  EXPECT_EQ(error.text, "output not assigned corresponding cyclic data in Axis Profiles");
  EXPECT_FALSE(sut.checkOperationModeSupported(static_cast<AxisProfileOperationMode>(5), error));
  EXPECT_EQ(error.type, OPMODE_NOT_SUPPORTED);
  EXPECT_TRUE(sut.checkOperationModeSupported(OPMODE_POSITIONING, error));
  EXPECT_TRUE(adapter->log.empty());
}

TEST_F(CanopenStatusControlTest, FollowsControlOnlyInTheCyclicModes) {
  mapping.assigned.setInput(IN_OPMODE_DISPLAY, true);
  at.opModeDisplay = 8;
  status(0x1627);
  EXPECT_TRUE(sut.isDeviceFollowsControl());
  at.opModeDisplay = 6;
  EXPECT_FALSE(sut.isDeviceFollowsControl());
  EXPECT_EQ(sut.setControlWord(0x1234), APR_OK);
  EXPECT_EQ(+mdt.controlWord, 0x1234);
  EXPECT_FALSE(sut.cyclicStandStillCheck());
}
