// The per-axis C tables from C: one profile's tables walked by a plain-C
// caller, and the null-handle answers that need C++ records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comm/axisprofile/canopen_profile.h"
#include "profile_fixture.h"
#include "trace_capture.h"

// Checks the C function tables of an axis profile from two sides: through the slots of a live
// profile's tables, and through the free AXISPROFILE_ functions called with a null handle. The
// fixture builds a CANopen profile and obtains its root table. Sub-tables are fetched from that
// root, and every slot is called with the handle of the table it belongs to. The walk declared
// here has C linkage and reports through its result, zero for success or the number of the check
// that failed. The null-handle tests need no profile and so form a suite without the fixture.
extern "C" int axprof_walk_c_tables(const comm::axisprofile::IAxisProfileC* profile, unsigned int address);

namespace axprof_test {
namespace {

using namespace comm::axisprofile;

// One CANopen profile in "Running" with its C table.
class CTablesTest : public ::testing::Test {
 protected:
  // A null table ends the set-up with a fatal failure, and GoogleTest then skips the test body.
  // The tests can therefore dereference table without checking it again.
  void SetUp() override {
    profile.setStateMachineStatus(&state);
    table = profile.createCInterface();
    ASSERT_NE(table, nullptr);
  }
  // The caller of createCInterface owns the table and gives it back with free, not delete.
  // TearDown also runs after a failed SetUp, where free does nothing with the null pointer. It
  // runs before the members are destroyed, so the profile still exists at this point.
  void TearDown() override { std::free(table); }

  // GoogleTest builds a new fixture object for each test, so an address or command value set
  // through one test's tables is not seen by the next.
  TestCanopenProfile profile{"c"};
  StateMachineState state = SM_RUNNING;
  IAxisProfileC* table = nullptr;
};

// The walk sets the address to 4711 and sends a command position of 2.5 through the slots. The two
// checks after it read the profile from its C++ side, which shows that the handles led to this
// very object.
TEST_F(CTablesTest, PlainCCallerWalksOneProfile) {
  EXPECT_EQ(axprof_walk_c_tables(table, 4711), 0);
  EXPECT_EQ(profile.getDeviceAddress(), 4711u);
  // 2.5 times weight 1 stays 2.5 and lands in the integer field as 2; rounding half up would have
  // given 3. The unary plus yields a temporary value, so EXPECT_EQ binds its reference to that and
  // not to the telegram field.
  EXPECT_EQ(+profile.mdt().position, 2) << "the command value went through, truncated";
}

// Runs the same calls twice, with error traces on and then off. Returned values and the filled
// info must be equal in both passes; only the captured trace may differ.
TEST(CTablesNullHandle, AnswersWithTracesOnOrOff) {
  for (bool traced : {true, false}) {
    TraceCapture traces;
    // The flag sits behind a static accessor and outlives each pass, so every pass sets it
    // explicitly instead of relying on what an earlier test left.
    DebugTrace::getEnableStates()[TRACE_ERROR].store(traced);
    FunctionSupportErrorInfo info;
    // The info record is filled although there is no object to ask, so a caller gets a code and a
    // text along with the false answer.
    EXPECT_FALSE(AXISPROFILE_checkFunctionSupported(nullptr, 0, &info));
    EXPECT_EQ(info.code, -1);
    EXPECT_EQ(info.text, "Invalid Interface-Handle");
    EXPECT_EQ(AXISPROFILE_getDeviceState(nullptr), APR_NULL_POINTER);
    EXPECT_EQ(AXISPROFILE_getProfileCategory(nullptr), 0);
    // Comparing with traced covers both directions: the text must be there in the first pass and
    // must be absent in the second.
    EXPECT_EQ(traces.contains("Could not get device state. Interface-Handle is missing or cast failed!"), traced);
    // With traces off there is no record to find, so the search below would fail for the wrong
    // reason.
    if (traced) {
      // The message is the record's format, from the table's own source file.
      bool found = false;
      // The capture holds the traces of all calls in this pass, so the loop picks records by
      // function name. The found flag keeps the test from passing when no record matches and the
      // checks inside never run.
      for (const auto& record : traces.records()) {
        if (record.function != "AXISPROFILE_getDeviceState") continue;
        found = true;
        EXPECT_EQ(record.code, 0x090F02FFu);
        EXPECT_EQ(record.file, "axisprofile_c");
        EXPECT_EQ(record.format, "Could not get device state. Interface-Handle is missing or cast failed!");
      }
      EXPECT_TRUE(found);
    }
    // The last pass left error traces off. They are switched on again for tests that run later in
    // the same process; a failed EXPECT does not leave the function, so this line is still
    // reached.
    DebugTrace::getEnableStates()[TRACE_ERROR].store(true);
  }
}

// A slot whose answer goes to a caller's pointer refuses a null pointer
// with the null-pointer result instead of writing through it.
TEST_F(CTablesTest, NullOutPointersAreRefusedWithAHandle) {
  // Each sub-table carries its own handle. The calls below pass command->handle to command slots,
  // status->handle to status slots and so on, never the root handle.
  const IAxisProfileCommandC* command = table->getCommandInterfaceC(table->handle);
  const IAxisProfileStatusControlC* status = table->getStatusControlInterfaceC(table->handle);
  const IAxisProfileCyclicDataC* cyclic = table->getCyclicDataInterfaceC(table->handle);
  const IAxisProfileBootingConfigC* booting = table->getBootingConfigInterfaceC(table->handle);
  // This must come before the rows: their initializer calls the slots at once and would
  // dereference a missing table.
  ASSERT_TRUE(command && status && cyclic && booting);
  // Valid targets for the functions with two outputs. Each row for them passes one null pointer
  // and one good one, so the refusal can only come from the pointer named in the row.
  double number = 0.0;
  bool flag = false;
  // The slots are called while this list is being built, so each pair already holds a result. The
  // name is there only to tell in a failure message which row was wrong.
  const std::vector<std::pair<const char*, AxisProfileResultC>> rows = {
      {"checkAxisHomed", command->checkAxisHomed(command->handle, nullptr)},
      {"getCommandsAtDeterminedState", command->getCommandsAtDeterminedState(command->handle, 0, nullptr)},
      {"getDriveHaltMode", status->getDriveHaltMode(status->handle, nullptr)},
      {"getDigitalInputValueBit", cyclic->getDigitalInputValueBit(cyclic->handle, 0, nullptr)},
      {"getSafetyOperationMode", cyclic->getSafetyOperationMode(cyclic->handle, nullptr)},
      {"getSingleUserPDODataFromDevice", cyclic->getSingleUserPDODataFromDevice(cyclic->handle, 1, nullptr)},
      {"getErrorBrakeDelayInfo without flag", booting->getErrorBrakeDelayInfo(booting->handle, 0, nullptr, &number)},
      {"getErrorBrakeDelayInfo without delay", booting->getErrorBrakeDelayInfo(booting->handle, 0, &flag, nullptr)},
      {"getErrorBrakeDynLimit", booting->getErrorBrakeDynLimit(booting->handle, 0, nullptr, &number)},
      {"getPositionDataFormat", booting->getPositionDataFormat(booting->handle, nullptr)},
  };
  for (const auto& [name, result] : rows) EXPECT_EQ(result, APR_NULL_POINTER) << name;
}

// Every function with a null handle answers the value of its row and never
// reaches an object.
TEST(CTablesNullHandle, EveryFunctionAnswersItsFixedValue) {
  // The plain-C walk compares the same result with the number 0xF0000001. Being constexpr, the
  // constant can be read inside the lambdas that capture nothing.
  constexpr AxisProfileResultC F1 = APR_NULL_POINTER;
  // Usable output targets, so that the handle is the only bad argument in a row. Otherwise a
  // null-pointer result could come from the check of an output pointer instead.
  double number = 7.0;
  bool flag = true;
  int32_t integer = 7;
  std::vector<AxisProfileCommandType> commands;
  OpModeErrorInfo opMode;
  DataAccessErrorInfo access;
  UserPDODataInfo pdo{};
  ActualValuesDevice actual{};
  ProbeActualValues probe{};
  ProbeBaseConfig base{};
  ProbeExtConfig ext{};
  std::string reason;
  // Each row holds a function that runs only in the loop below; those with a reference capture use
  // the locals above, so the list must not outlive them. Names do not tell the kind of answer:
  // checkPowerMode gives false, while checkStandStill and isProbeSupported return a result code
  // and so give F1. Pointer getters give null, and the numeric queries give 0 or -1, which a
  // caller has to tell apart function by function.
  const std::vector<std::pair<const char*, std::function<bool()>>> rows = {
      {"getCommandInterfaceC", [] { return AXISPROFILE_getCommandInterfaceC(nullptr) == nullptr; }},
      {"getStatusControlInterfaceC", [] { return AXISPROFILE_getStatusControlInterfaceC(nullptr) == nullptr; }},
      {"getCyclicDataInterfaceC", [] { return AXISPROFILE_getCyclicDataInterfaceC(nullptr) == nullptr; }},
      {"setDeviceAddress", [] { return AXISPROFILE_setDeviceAddress(nullptr, 1001) == F1; }},
      {"getDeviceAddress", [] { return AXISPROFILE_getDeviceAddress(nullptr) == 0u; }},
      {"getProfileType", [] { return AXISPROFILE_getProfileType(nullptr) == 0; }},
      {"getDeviceScalingType", [] { return AXISPROFILE_getDeviceScalingType(nullptr, 0) == -1; }},
      {"getBootingConfigInterfaceC", [] { return AXISPROFILE_getBootingConfigInterfaceC(nullptr) == nullptr; }},
      {"getDiagMsgInterfaceC", [] { return AXISPROFILE_getDiagMsgInterfaceC(nullptr) == nullptr; }},
      {"getProbeInterfaceC", [] { return AXISPROFILE_getProbeInterfaceC(nullptr) == nullptr; }},
      {"clearDeviceError", [] { return AXISPROFILE_clearDeviceError(nullptr) == F1; }},
      {"setAndCheckPositiveStop", [] { return AXISPROFILE_setAndCheckPositiveStop(nullptr, 0) == F1; }},
      {"setAndCheckClampingTorque", [] { return AXISPROFILE_setAndCheckClampingTorque(nullptr, 1.0) == F1; }},
      {"getClampingTorque", [&] { return AXISPROFILE_getClampingTorque(nullptr, &number) == F1; }},
      {"checkStandStill", [&] { return AXISPROFILE_checkStandStill(nullptr, &flag) == F1; }},
      {"setAndCheckstandStillWindow", [] { return AXISPROFILE_setAndCheckstandStillWindow(nullptr, 1.0) == F1; }},
      {"getStandStillWindow", [&] { return AXISPROFILE_getStandStillWindow(nullptr, &number) == F1; }},
      {"activateCyclicStandStillCheck", [] { return AXISPROFILE_activateCyclicStandStillCheck(nullptr) == F1; }},
      {"deactivateCyclicStandStillCheck", [] { return AXISPROFILE_deactivateCyclicStandStillCheck(nullptr) == F1; }},
      {"setAbsolutePosition", [] { return AXISPROFILE_setAbsolutePosition(nullptr, 1.0, 0, false) == F1; }},
      {"referencingAxis", [] { return AXISPROFILE_referencingAxis(nullptr, 1.0, 0) == F1; }},
      {"resetReferencingAxis", [] { return AXISPROFILE_resetReferencingAxis(nullptr) == F1; }},
      {"setReferencingPosition", [] { return AXISPROFILE_setReferencingPosition(nullptr, 1.0, 0, 0) == F1; }},
      {"checkAxisHomed", [&] { return AXISPROFILE_checkAxisHomed(nullptr, &flag) == F1; }},
      {"resetAxisProfileCommandState", [] { return AXISPROFILE_resetAxisProfileCommandState(nullptr, 0) == F1; }},
      {"abortAxisProfileCommand", [] { return AXISPROFILE_abortAxisProfileCommand(nullptr, 0) == F1; }},
      {"getAxisProfileCommandState", [] { return AXISPROFILE_getAxisProfileCommandState(nullptr, 0) == -1; }},
      {"getCommandsAtDeterminedState", [&] {
         // The list is passed by address like the other outputs; the refusal comes back as a
         // result code and not as an empty list.
         return AXISPROFILE_getCommandsAtDeterminedState(nullptr, 0, &commands) == F1;
       }},
      {"resetAbsolutePosition", [] { return AXISPROFILE_resetAbsolutePosition(nullptr) == F1; }},
      {"getStatusWord", [] { return AXISPROFILE_getStatusWord(nullptr) == 0u; }},
      {"checkOperationMode", [] { return !AXISPROFILE_checkOperationMode(nullptr, 1); }},
      {"getOperationMode", [] { return AXISPROFILE_getOperationMode(nullptr) == 0; }},
      {"checkPowerMode", [] { return !AXISPROFILE_checkPowerMode(nullptr, 2); }},
      {"getPowerMode", [] { return AXISPROFILE_getPowerMode(nullptr) == 0; }},
      {"checkError", [] { return !AXISPROFILE_checkError(nullptr); }},
      {"setControlWord", [] { return AXISPROFILE_setControlWord(nullptr, 6) == F1; }},
      {"setOperationMode", [] { return AXISPROFILE_setOperationMode(nullptr, 1) == F1; }},
      {"setPowerMode", [] { return AXISPROFILE_setPowerMode(nullptr, 2) == F1; }},
      {"cyclicStandStillCheck", [] { return !AXISPROFILE_cyclicStandStillCheck(nullptr); }},
      {"checkOperationModeSupported", [&] { return !AXISPROFILE_checkOperationModeSupported(nullptr, 1, &opMode); }},
      {"isDeviceFollowsControl", [] { return !AXISPROFILE_isDeviceFollowsControl(nullptr); }},
      {"setDriveHaltMode", [] { return AXISPROFILE_setDriveHaltMode(nullptr, true) == F1; }},
      {"getDriveHaltMode", [&] { return AXISPROFILE_getDriveHaltMode(nullptr, &flag) == F1; }},
      {"deviceHasWarning", [] { return !AXISPROFILE_deviceHasWarning(nullptr); }},
      {"checkReadyToOperate", [] { return !AXISPROFILE_checkReadyToOperate(nullptr); }},
      {"getActualValuesDevice", [&] { return AXISPROFILE_getActualValuesDevice(nullptr, &actual) == F1; }},
      {"setCommandValuesDevice", [] {
         // The command values go in by value, so the handle is the only pointer that can be
         // missing here.
         return AXISPROFILE_setCommandValuesDevice(nullptr, CommandValuesDevice{}) == F1;
       }},
      {"getDigitalInputValueBit", [&] { return AXISPROFILE_getDigitalInputValueBit(nullptr, 0, &flag) == F1; }},
      {"checkActualValueAvailabilityNRT", [&] {
         // This one is a yes-or-no query with an extra error record, so a null handle gives false
         // and not F1.
         return !AXISPROFILE_checkActualValueAvailabilityNRT(nullptr, 0, &access);
       }},
      {"getSafetyOperationMode", [&] { return AXISPROFILE_getSafetyOperationMode(nullptr, &integer) == F1; }},
      {"getSingleUserPDODataFromDevice", [&] {
         // The read takes a target pointer, while the matching write below takes its record by
         // value.
         return AXISPROFILE_getSingleUserPDODataFromDevice(nullptr, 1, &pdo) == F1;
       }},
      {"setSingleUserPDODataToDevice", [] {
         return AXISPROFILE_setSingleUserPDODataToDevice(nullptr, 7, UserPDODataInfo{}) == F1;
       }},
      {"checkSingleUserPDOActiveFromDevice", [] {
         // The two active queries answer false, the same value a caller would get for a channel
         // that is not active.
         return !AXISPROFILE_checkSingleUserPDOActiveFromDevice(nullptr, 1);
       }},
      {"checkSingleUserPDOActiveToDevice", [] { return !AXISPROFILE_checkSingleUserPDOActiveToDevice(nullptr, 1); }},
      {"getEffectiveTimeOfActOutput", [] { return AXISPROFILE_getEffectiveTimeOfActOutput(nullptr) == 0.0; }},
      {"getLatchTimeOfActInput", [] { return AXISPROFILE_getLatchTimeOfActInput(nullptr) == 0.0; }},
      {"getErrorType", [] { return AXISPROFILE_getErrorType(nullptr) == -1; }},
      {"getErrorCode", [] { return AXISPROFILE_getErrorCode(nullptr) == -1; }},
      {"checkBrakeDelaySupport", [] { return !AXISPROFILE_checkBrakeDelaySupport(nullptr); }},
      {"getErrorBrakeDelayInfo", [&] { return AXISPROFILE_getErrorBrakeDelayInfo(nullptr, 0, &flag, &number) == F1; }},
      {"getErrorBrakeDynLimit", [&] { return AXISPROFILE_getErrorBrakeDynLimit(nullptr, 0, &number, &number) == F1; }},
      {"getPositionDataFormat", [&] { return AXISPROFILE_getPositionDataFormat(nullptr, &integer) == F1; }},
      {"checkAndSetModulo", [&] { return AXISPROFILE_checkAndSetModulo(nullptr, 360.0, &reason) == F1; }},
      {"probeBaseConfig", [] { return AXISPROFILE_probeBaseConfig(nullptr, 0, ProbeBaseConfig{}, true) == F1; }},
      {"probeExtConfig", [] { return AXISPROFILE_probeExtConfig(nullptr, 0, ProbeExtConfig{}, true) == F1; }},
      {"probeStatusCtrl", [] { return AXISPROFILE_probeStatusCtrl(nullptr, 0, true) == F1; }},
      {"getProbeActualValuesRT", [&] { return AXISPROFILE_getProbeActualValuesRT(nullptr, 0, &probe) == F1; }},
      {"onlineChangeParams", [] { return AXISPROFILE_onlineChangeParams(nullptr, 0, ProbeUpdateMeasurement{}) == F1; }},
      {"getProbeValues", [&] { return AXISPROFILE_getProbeValues(nullptr, 0, &base, &ext) == F1; }},
      {"isProbeSupported", [] { return AXISPROFILE_isProbeSupported(nullptr) == F1; }},
      {"abortAndResetProbe", [] { return AXISPROFILE_abortAndResetProbe(nullptr) == F1; }},
  };
  // Each function compares inside and returns only true or false, so a failure names the row but
  // does not show the value that came back.
  for (const auto& [name, answersItsValue] : rows) EXPECT_TRUE(answersItsValue()) << name;
}

}  // namespace
}  // namespace axprof_test
