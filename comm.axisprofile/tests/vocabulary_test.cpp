/*
 * Pins the texts, codes, addresses and mapping tables of the axis profile, and then the behaviour
 * of its traces and diagnoses. The table tests compare exact strings and counts, so a change in
 * wording or order shows up here. The trace and diagnosis tests install a capture or a diagnosis
 * scope, call the library and compare the collected records with what was written. Trace target
 * and level switches are reached through static functions of DebugTrace and are shared between
 * tests, so a test that depends on them sets them itself.
 */
#include <gtest/gtest.h>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/datalayer/variant.h"
#include "diagnosis_generated.h"
#include "motion/core/debug_trace.h"
#include "trace_capture.h"
#include "motion/common/testing/cycle_trace_seam.h"

using namespace comm::axisprofile;

// With the first entry at -1, value 3 is read from index 4. Values on both sides of the range, -2
// and 6, give null instead of a neighbouring entry.
TEST(Vocabulary, TablesStartingAtMinusOneAreIndexedByValuePlusOne) {
  EXPECT_EQ(*AprDevErrTypeStrings.find(-1), "NoErrorInfo");
  EXPECT_EQ(*AprDevErrTypeStrings.find(3), "CritalError");
  EXPECT_EQ(*AprTypeDataScalingTypeStrings.find(-1), "UNDEFINED");
  EXPECT_EQ(*AprMappingGroupStrings.find(6), "USER_PDO");
  EXPECT_EQ(AprDevErrTypeStrings.find(6), nullptr);
  EXPECT_EQ(AprDevErrTypeStrings.find(-2), nullptr);
}

// The two tables differ in wording and in upper and lower case for the same value, so neither can
// stand in for the other.
TEST(Vocabulary, ProfileTypeTablesSpellTheirNamesDifferently) {
  EXPECT_EQ(*AprTypeStrings.find(1), "Servodrive_over_Ethercat");
  EXPECT_EQ(*DriveProfileTypeStrings.find(1), "Sercos_over_EtherCAT");
  EXPECT_EQ(*AprTypeStrings.find(2), "CANopen_over_Ethercat");
  EXPECT_EQ(*DriveProfileTypeStrings.find(2), "CANopen_over_EtherCAT");
  EXPECT_EQ(AprUserPDOIDStrings.at(12), "user-pdo-output6");
}

TEST(Vocabulary, CommandTypeTextsAndUnknownValues) {
  EXPECT_STREQ(axisProfileCommandTypeToString(0), "ClearDeviceError");
  EXPECT_STREQ(axisProfileCommandTypeToString(15), "CheckDeviceHalted");
  // 15 is the last command with a name here and 16 already gives the fallback text. Operation
  // modes have a fallback of their own, "Unknown".
  EXPECT_STREQ(axisProfileCommandTypeToString(16), "AxisprofileCmdNotDefined");
  EXPECT_STREQ(axisProfileOperationModeToString(7), "Unknown");
}

TEST(Vocabulary, EveryFailureCodeIsNegativeAndSuccessIsNot) {
  EXPECT_LT(APR_NULL_POINTER, 0);
  EXPECT_LT(APR_FIELDBUS_READ, 0);
  EXPECT_FALSE(aprFailed(APR_OK));
  // Busy and memory not opened do not count as failures, so a caller that tests only aprFailed()
  // carries on after them.
  EXPECT_FALSE(aprFailed(APR_BUSY));
  EXPECT_FALSE(aprFailed(APR_MEMORY_NOT_OPENED));
}

TEST(MappingValueIds, EveryTextConvertsToItsIdAndBack) {
  // Starts at 1 because 0 is the answer for an unknown text. Two ids sharing one text would fail
  // here, since the text can lead back to only one of them.
  for (uint32_t id = 1; id <= 32; ++id) {
    const std::string text = inputMappingValueIdToString(id);
    EXPECT_EQ(stringToInputMappingValueID(text.c_str()), id) << text;
  }
  for (uint32_t id = 1; id <= 13; ++id) {
    const std::string text = outputMappingValueIdToString(id);
    EXPECT_EQ(stringToOutputMappingValueID(text.c_str()), id) << text;
  }
}

TEST(MappingValueIds, UnknownTextsAndIdsOutsideTheTables) {
  EXPECT_EQ(stringToInputMappingValueID("statusword"), 1u);
  // The lookup is case sensitive: the capital S alone turns id 1 into 0. Empty and null texts give
  // 0 as well.
  EXPECT_EQ(stringToInputMappingValueID("Statusword"), 0u);
  EXPECT_EQ(stringToInputMappingValueID(""), 0u);
  EXPECT_EQ(stringToInputMappingValueID(nullptr), 0u);
  EXPECT_EQ(stringToInputMappingValueID("unknown"), 0u);
  EXPECT_EQ(stringToOutputMappingValueID("torque-low-velocity-limit"), 6u);
  EXPECT_EQ(stringToOutputMappingValueID("user-pdo-input1"), 0u);
  EXPECT_EQ(inputMappingValueIdToString(0), "unknown");
  // 33 and 14 lie one past the last input id, 32, and the last output id, 13.
  EXPECT_EQ(inputMappingValueIdToString(33), "unknown");
  EXPECT_EQ(outputMappingValueIdToString(14), "unknown");
  EXPECT_EQ(inputMappingValueIdToDescription(31), "Optional, the user PDO for receive 5");
  EXPECT_EQ(inputMappingValueIdToDescription(4000), "Optional, unknown profile variable.");
  // The spacing inside these descriptions is part of the expected text, so reformatting them in
  // the table breaks the two checks.
  EXPECT_NE(AprOutputMappingValueIDDescriptions.at(3).find("function of  Velocity"), std::string::npos);
  EXPECT_NE(AprOutputMappingValueIDDescriptions.at(7).find("Optional,the modes"), std::string::npos);
}

TEST(Constants, NodeTreeAddressesAreComposedFromTheirSegments) {
  using provider::NodeTree;
  EXPECT_EQ(NodeTree.profileCfgResolution, "axisprofile/profiles/*/cfg/scaling-information/resolution");
  EXPECT_EQ(NodeTree.systemConfigSave, "axisprofile/system/config/save");
  EXPECT_EQ(NodeTree.profileCfgSave, "axisprofile/profiles/*/cfg/save");
  EXPECT_EQ(NodeTree.adminCfgMakePersistent, "axisprofile/admin/cfg/make-persistent");
  EXPECT_EQ(NodeTree.profileStateDevicePosOffset, "axisprofile/profiles/*/state/device-pos-offset");
  EXPECT_EQ(NodeTree.profileCfgOutputMappingAny, "axisprofile/profiles/*/cfg/output-mapping/*");
  EXPECT_EQ(AXISPROFILE_CALLABLE_DESCRIPTION.size(), 5u);
}

// The record is 92 strings: 55 segments, then the 37 composed addresses.
TEST(Constants, NodeTreeIsNinetyTwoStringsInOrder) {
  // The index checks below read the record as an array of strings. A member added, removed or of
  // another type that changes the size stops the build here, before an index can point at the
  // wrong string.
  static_assert(sizeof(provider::AxisProfileNodeTree) == 92 * sizeof(std::string));
  // all[i] is the i-th member in declaration order, so swapping two members fails the test even
  // when their names and values stay the same.
  const auto* all = reinterpret_cast<const std::string*>(&provider::NodeTree);
  const std::vector<std::string> segments = {
      "/*", "axisprofile", "/system", "/opstate", "/cmd", "/actual", "/profiles", "/config", "/cfg", "/input-buffer",
      "/output-buffer", "/input-mapping", "/output-mapping", "/statusword", "/controlword", "/position", "/velocity",
      "/torque-force", "/diagcode", "/switch-ref", "/switch-poslim", "/switch-neglim", "/probe1-posedg",
      "/probe1-negedg", "/probe1-posdif", "/probe1-active", "/probe1-poslat", "/probe1-neglat", "/probe1-makfal",
      "/probe2-posedg", "/probe2-negedg", "/probe2-posdif", "/probe2-active", "/probe2-poslat", "/probe2-neglat",
      "/probe2-makfal", "/save", "/load", "/device-address", "/device-name", "/profileBasicData",
      "/profile-category", "/scaling-information", "/scaling-strategy", "/device-scaling-type",
      "/scaling-numerator", "/scaling-denominator", "/resolution", "/boot-state", "/admin", "/boot-timeout",
      "/drive-number", "/state", "/device-pos-offset", "/make-persistent"};
  ASSERT_EQ(segments.size(), 55u);
  for (size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(all[i], segments[i]) << i;
  // Index 55 is the first address after the segments 0 to 54, and 91 is the last one: 55 + 37 =
  // 92.
  EXPECT_EQ(all[55], "axisprofile/admin");
  EXPECT_EQ(all[67], "axisprofile/system/boot-state");
  EXPECT_EQ(all[68], "axisprofile/profiles");
  EXPECT_EQ(all[91], "axisprofile/profiles/*/state/device-pos-offset");
}

TEST(Constants, MappingTablesPerTypeAndCategory) {
  EXPECT_EQ(sercos::INPUT_ALL_MAPPING.count(IN_OPMODE_DISPLAY), 0u);
  EXPECT_EQ(sercos::OUTPUT_ALL_MAPPING.count(OUT_OPMODE), 0u);
  // These six ids have no CANopen input mapping, which fits the size below: 32 input ids less 6
  // leave 26.
  for (uint32_t id : {10u, 13u, 14u, 17u, 20u, 21u})
    EXPECT_EQ(canopen::INPUT_ALL_MAPPING.count(static_cast<InputMappingValueID>(id)), 0u) << id;
  EXPECT_EQ(canopen::INPUT_ALL_MAPPING.size(), 26u);
  EXPECT_TRUE(canopen::INPUT_ALL_MAPPING.at(IN_STATUSWORD).required);
  EXPECT_FALSE(canopen::INPUT_ALL_MAPPING.at(IN_POSITION).required);
  EXPECT_EQ(canopen::INPUT_ALL_MAPPING.at(IN_OPMODE_DISPLAY).group, GROUP_BASE);
  // An encoder has no outputs, and position is its one mandatory input, whereas the CANopen table
  // above marks position as not required.
  EXPECT_TRUE(category_encoder::OUTPUT_ALL_MAPPING.empty());
  EXPECT_EQ(category_encoder::MANDATORY_INPUT_MAPPING, std::vector<InputMappingValueID>{IN_POSITION});
}

TEST(DebugTraceTest, NothingIsWrittenBeforeTheLevelsAreSwitchedOn) {
  axprof_test::TraceCapture capture;
  // The switches outlive a single test, so the three levels are cleared here instead of relying on
  // the state an earlier test left behind.
  for (int i = 0; i < 3; ++i) DebugTrace::getEnableStates()[i].store(false);
  APR_TRACE_ERR("hidden %d", 1);
  EXPECT_TRUE(capture.records().empty());
  DebugTrace::getEnableStates()[TRACE_ERROR].store(true);
  APR_TRACE_ERR("shown %d", 2);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].code, TRACE_MAIN_ERROR);
  EXPECT_EQ(capture.records()[0].file, "vocabulary_test.cpp");
  EXPECT_EQ(capture.records()[0].text, "shown 2");
}

// In the cycle the library's traces go into the motion cycle's queue and
// reach its current trace when the queue's thread writes them, with the
// text formatted there; outside the cycle they are written at once.
TEST(DebugTraceTest, TracesOfTheCycleGoThroughTheMotionCycleQueue) {
  axprof_test::TraceCapture capture;
  ASSERT_TRUE(motion::core::DebugTrace::startCycleTrace());
  {
    // The scope object marks the cycle for as long as it lives. The inner block ends it, so the
    // later trace counts as written outside the cycle.
    const motion::core::DebugTrace::CycleScope cycle;
    APR_TRACE_WARN("in the cycle %d %s", 1, "x");
  }
  // Waits for the queued trace to be written before the direct one follows. Without this the order
  // and number of records would depend on the timing of the queue's thread.
  motion::common::testing::flushCycleTrace();
  APR_TRACE_WARN("outside %d", 2);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "in the cycle 1 x");
  EXPECT_EQ(records[0].format, "%s") << "formatted on the queue's side";
  EXPECT_EQ(records[0].code, TRACE_MAIN_WARNING);
  EXPECT_EQ(records[0].file, "vocabulary_test.cpp");
  EXPECT_EQ(records[1].text, "outside 2");
  EXPECT_EQ(records[1].format, "outside %d") << "written at once";
}

TEST(DebugTraceTest, SourceBaseName) {
  EXPECT_STREQ(sourceBaseName("a/b/c.cpp"), "c.cpp");
  EXPECT_STREQ(sourceBaseName("a\\b\\c.cpp"), "c.cpp");
  EXPECT_STREQ(sourceBaseName("c.cpp"), "c.cpp");
  // A separator in the very first position is not cut off, so "/c.cpp" stays whole, while later
  // ones of either kind, slash or backslash, are.
  EXPECT_STREQ(sourceBaseName("/c.cpp"), "/c.cpp");
}

namespace {
class FailingRegistration : public common::log::trace::IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                       common::log::trace::EnablingStateCallback callback) override {
    // A refusal leaves the log pointer alone and never calls back, so addTrace() gets neither a
    // target nor levels from it.
    if (fail) return -1;
    *log = target;
    // The callback runs before registration returns. The test finds the first two states again as
    // switch 0 on and switch 1 off.
    common::log::trace::EnablingState state(true, false, true);
    callback(state);
    return 0;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3**, const char*, common::log::trace::EnablingState*,
                                common::log::trace::EnablingStateCallback) override {
    // Always refuses, so the successful switch in the test has to come through registerUnit().
    return -1;
  }
  // Leaves the log pointer as it is; going back to the buffered trace is therefore the work of
  // removeTrace() itself.
  int32_t unregisterUnit(common::log::trace::ILogRealTime3**) override { return 0; }
  bool fail = false;
  common::log::trace::ILogRealTime3* target = nullptr;
};
}  // namespace

TEST(DebugTraceTest, RegistrationSwitchesTargetAndLevelsAndFailureKeepsBufferedTrace) {
  axprof_test::TraceCapture capture;
  FailingRegistration registration;
  registration.fail = true;
  // Makes the buffered trace current first, so the check after the refused registration has a
  // known target to compare with.
  DebugTrace::setTrace(DebugTrace::getBufferedTrace());
  DebugTrace::addTrace(&registration);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());

  registration.fail = false;
  registration.target = &capture;
  DebugTrace::addTrace(&registration);
  EXPECT_EQ(DebugTrace::getTrace(), &capture);
  EXPECT_TRUE(DebugTrace::getEnableStates()[0].load());
  EXPECT_FALSE(DebugTrace::getEnableStates()[1].load());
  // The message is found in the new target, so addTrace() has to switch over before it writes it.
  EXPECT_TRUE(capture.contains("Registered trace from bundle"));
  DebugTrace::removeTrace(&registration);
  EXPECT_EQ(DebugTrace::getTrace(), DebugTrace::getBufferedTrace());
}

// The traces of a diagnosis that is not sent name the place they are
// written at, like every trace; the diagnosis itself names its sender.
TEST(DiaTest, WithoutServiceTheDiagnosisIsTracedAndReportedAsSuccess) {
  axprof_test::TraceCapture capture;
  // Precondition of the whole test: with a log present, the calls below would send instead of
  // tracing.
  ASSERT_EQ(Dia::getDiagnosisLog(), nullptr);
  EXPECT_EQ(APR_DIAGNOSIS(0x090F0001, 0x0C580704, "x", "text %s", "a"), APR_OK);
  comm::datalayer::Variant none;
  // The empty Variant still gives APR_OK, because the missing service is noticed before the record
  // is looked at. The result does not tell a caller that nothing was sent; only the trace does.
  EXPECT_EQ(Dia::sendDiagnosis(&none, "dir/caller.cpp", "caller", 9u), APR_OK);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Diagnosis bundle is not loaded");
  EXPECT_EQ(records[0].code, TRACE_MAIN_ERROR);
  // The overload taking a format writes its trace in the header, the one taking a Variant in
  // dia.cpp. The caller's own "dir/caller.cpp" appears in neither.
  EXPECT_EQ(records[0].file, "debug_trace.h");
  EXPECT_EQ(records[0].function, "sendDiagnosis");
  EXPECT_EQ(records[1].text, "Diagnosis bundle is not loaded");
  EXPECT_EQ(records[1].file, "dia.cpp");
  EXPECT_EQ(records[1].function, "sendDiagnosis");
}

TEST(DiaTest, SendFillsTheParametersAndRefusalGivesFailureCode) {
  axprof_test::DiagnosisScope scope;
  // The path mixes both separators and is still cut down to "file.cpp"; "v=%d" with 5 arrives as
  // "v=5".
  EXPECT_EQ(Dia::sendDiagnosis(0x090F0001u, 0x0C580704u, "axis", "dir/sub\\file.cpp", "fn", 7u, "v=%d", 5), APR_OK);
  ASSERT_EQ(scope.log->records().size(), 1u);
  EXPECT_EQ(scope.log->records()[0].file, "file.cpp");
  EXPECT_EQ(scope.log->records()[0].text, "v=5");
  EXPECT_EQ(scope.log->records()[0].entity, "axis");
  EXPECT_EQ(scope.log->records()[0].function, "fn");
  axprof_test::TraceCapture capture;
  // The refusal is traced as an unsigned 32-bit hex number, so -1 reads 0xFFFFFFFF.
  scope.log->answer = -1;
  // The entity is null here, and the call still gets as far as the log, as the traced answer
  // shows.
  EXPECT_EQ(Dia::sendDiagnosis(1u, 2u, nullptr, "f", "fn", 1u, "x"), APR_DIAGNOSIS_FAILED);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "Failed to send diagnosis! logExtended() returned 0xFFFFFFFF");
  EXPECT_EQ(records[0].file, "debug_trace.h");
  EXPECT_EQ(records[0].function, "sendDiagnosis");
}

// A diagnosis record from outside: refused with its trace when it is no
// table of both codes; its description is sent as text, never as a format.
TEST(DiaTest, RecordIsCheckedAndItsDescriptionSentLiterally) {
  axprof_test::TraceCapture capture;
  axprof_test::DiagnosisScope scope;
  // Builds a record in which either code or the description can be left out; a field that is not
  // added is absent from the table.
  const auto record = [](bool main, bool detailed, const char* description) {
    flatbuffers::FlatBufferBuilder b;
    // The string has to be created before the table is begun, because FlatBuffers does not allow
    // other objects to be built while a table is open.
    const auto text = description != nullptr ? b.CreateString(description) : flatbuffers::Offset<flatbuffers::String>();
    comm::datalayer::DiagnosisBuilder d(b);
    if (main) d.add_mainDiagnosisCode(0x090F0001u);
    if (detailed) d.add_detailedDiagnosisCode(0x0C580704u);
    if (description != nullptr) d.add_dynamicDescription(text);
    b.Finish(d.Finish());
    comm::datalayer::Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  comm::datalayer::Variant number;
  number.setValue(int32_t(5));
  comm::datalayer::Variant garbage;
  // A FlatBuffer starts with the offset of its root table. This one points far beyond the 16
  // bytes, so verification must fail.
  const uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  const comm::datalayer::Variant noMain = record(false, true, "x");
  const comm::datalayer::Variant noDetailed = record(true, false, "x");
  // The cases follow the stages of the check: null pointer, variant type, buffer verification,
  // then the two codes. The last two are well-formed buffers that fail on the missing code alone.
  const struct {
    const comm::datalayer::Variant* value;
    AxisProfileResult result;
    const char* trace;
  } cases[] = {
      {nullptr, APR_NULL_POINTER, "sendDiagnosis() has been called without datalayer diagnosis flatbuffer!"},
      {&number, APR_DL_WRONG_TYPE, "sendDiagnosis() has been called with wrong variant type!"},
      {&garbage, APR_DL_WRONG_TYPE, "sendDiagnosis() has been called with wrong flatbuffer (verify failed)!"},
      {&noMain, APR_DL_WRONG_TYPE, "sendDiagnosis() has been called without main- or detailed diagnosis code!"},
      {&noDetailed, APR_DL_WRONG_TYPE, "sendDiagnosis() has been called without main- or detailed diagnosis code!"},
  };
  for (const auto& c : cases) {
    // Each case expects exactly one trace, so those of the case before have to go.
    capture.clear();
    EXPECT_EQ(Dia::sendDiagnosis(c.value, "e", "a/b.cpp", "fn", 3u), c.result) << c.trace;
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u) << c.trace;
    EXPECT_EQ(records[0].text, c.trace);
    EXPECT_EQ(records[0].file, "dia.cpp");
    EXPECT_EQ(records[0].function, "sendDiagnosis");
  }
  // None of the refused records reached the log, so the two counted below come from the good and
  // the bare one.
  EXPECT_TRUE(scope.log->records().empty());
  // Used as a format, this text would ask for an argument nobody passes; it has to arrive
  // unchanged.
  const comm::datalayer::Variant good = record(true, true, "100% %s");
  EXPECT_EQ(Dia::sendDiagnosis(&good, "axis", "dir/file.cpp", "fn", 3u), APR_OK);
  const comm::datalayer::Variant bare = record(true, true, nullptr);
  // Only the codes are required. Without a description the text is sent empty, and this overload,
  // which takes no entity, leaves the entity empty.
  EXPECT_EQ(Dia::sendDiagnosis(&bare, "dir/file.cpp", "fn", 4u), APR_OK);
  const auto sent = scope.log->records();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].mainCode, 0x090F0001u);
  EXPECT_EQ(sent[0].detailedCode, 0x0C580704u);
  EXPECT_EQ(sent[0].text, "100% %s");
  EXPECT_EQ(sent[0].entity, "axis");
  EXPECT_EQ(sent[0].file, "file.cpp");
  EXPECT_EQ(sent[1].text, "");
  EXPECT_EQ(sent[1].entity, "");
}
