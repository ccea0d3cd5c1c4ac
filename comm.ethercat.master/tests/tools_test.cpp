// Result-code and enumeration conversions, bounded texts, paths, the
// shared records and the mailbox job tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cem_results.h"
#include "cem_test_access.h"
#include "cem_test_support.h"
#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/data_holders/instance_data.h"
#include "features/data_holders/manager_data.h"
#include "features/data_holders/master_settings.h"
#include "features/feature_base.h"
#include "features/paths/path_service.h"
#include "features/slave_statistics/slave_statistics_inst.h"
#include "filesystem_helper/filesystem_helper.h"
#include "misc/cem_tools.h"

namespace cem_test {
namespace {

// The two neighbouring values fix the border: 0x0FFFFFFF is the largest code whose top four bits
// are clear, 0x10000000 the smallest with one of them set. The lower 28 bits may hold anything
// without turning a success into a failure.
TEST(CemResultCodes, SuccessIsDecidedByTheTopFourBits) {
  EXPECT_TRUE(cemSucceeded(0x0FFFFFFFu));
  EXPECT_TRUE(cemFailed(0x10000000u));
  EXPECT_TRUE(cemSucceeded(CEM_S_OK));
}

// Listed codes keep their low 16 bits and change the module part from 0x020 to 0x0EC, so
// 0xF0200005 becomes 0xF0EC0005. A code outside the table becomes the general failure 0xF0EC0001.
// That holds for 0x00200001 too, although its top four bits are clear, and for plain 0, which is
// not a success code of this source.
TEST(CemResultCodes, UtilityCodesConvertByTheirTable) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x00200000u, 0x00EC0000u}, {0xF0200005u, 0xF0EC0005u}, {0xF0200006u, 0xF0EC0006u},
      {0xF0200007u, 0xF0EC0007u}, {0xF0200008u, 0xF0EC0008u}, {0xF020FFFDu, 0xF0ECFFFDu},
      {0xF020FFFEu, 0xF0ECFFFEu}, {0xF020FFFFu, 0xF0ECFFFFu}, {0xF0200001u, 0xF0EC0001u},
      {0x00200001u, 0xF0EC0001u}, {0u, 0xF0EC0001u}};
  for (const auto& [in, out] : cases) EXPECT_EQ(QormTools::u32QormErrorsToCem(in), out) << std::hex << in;
}

// The two converters treat their input differently. The stack code comes back unchanged, while the
// link layer code 0x9811000C is reduced to CEM_E_FAILED and loses its detail. Here 0 does mean
// success, unlike in the utility conversion above.
TEST(CemResultCodes, StackAndLinkLayerCodes) {
  EXPECT_EQ(EcmTools::u32EcmErrorsToCem(0xF0ED000Eu), 0xF0ED000Eu);
  EXPECT_EQ(EmllTools::u32EmllErrorsToCem(0), CEM_S_OK);
  EXPECT_EQ(EmllTools::u32EmllErrorsToCem(0x9811000Cu), CEM_E_FAILED);
}

// The valid states are 1, 2, 3, 4 and 8, so a plain range check would not do: 5 and 7 lie inside
// the range but in its gap. They end as UNKNOWN just like the negative values and 9.
TEST(CemConversions, BundleStatesToStackStates) {
  const std::pair<int32_t, eECM_State> cases[] = {{1, eECM_State_INIT}, {2, eECM_State_PREOP},
                                                  {3, eECM_State_BOOTSTRAP}, {4, eECM_State_SAFEOP},
                                                  {8, eECM_State_OP}, {5, eECM_State_UNKNOWN},
                                                  {7, eECM_State_UNKNOWN}, {-1, eECM_State_UNKNOWN},
                                                  {-2, eECM_State_UNKNOWN}, {9, eECM_State_UNKNOWN}};
  for (const auto& [in, out] : cases) EXPECT_EQ(EcmTools::eCemStateToEcm(static_cast<eCEM_State>(in)), out) << in;
}

// Values without a name give the text "unknown" instead of a null pointer, so the result can go
// straight into a trace line. The value 1 is a gap among the sync modes, as 5 is among the stack
// states.
TEST(CemConversions, NamesOfSyncModesAndStates) {
  EXPECT_STREQ(CemTools::pcGetSyncModeName(static_cast<eCEM_SyncMode>(1)), "unknown");
  EXPECT_STREQ(CemTools::pcGetSyncModeName(eCEM_SyncMode_DCM_AUTO), "DCM_AUTO");
  EXPECT_STREQ(CemTools::pcGetSyncModeName(eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK), "DCM_LINK_LAYER_REF_CLOCK");
  EXPECT_STREQ(EcmTools::pcGetStateName(eECM_State_SAFEOP), "SAFEOP");
  EXPECT_STREQ(EcmTools::pcGetStateName(static_cast<eECM_State>(5)), "unknown");
}

// Types 1 and 48 share one address, so the mapping cannot be reversed from the address alone. Type
// 9 stands for the numbers without an entry, which fall back to the raw type instead of failing.
TEST(CemConversions, EthercatTypesToDataLayerTypes) {
  const std::pair<uint16_t, const char*> cases[] = {
      {1, "types/plc/bit"},    {48, "types/plc/bit"},   {2, "types/plc/sint"},  {3, "types/plc/int"},
      {4, "types/plc/dint"},   {5, "types/plc/usint"},  {6, "types/plc/uint"},  {7, "types/plc/udint"},
      {8, "types/plc/real"},   {17, "types/plc/lreal"}, {21, "types/plc/lint"}, {27, "types/plc/ulint"},
      {30, "types/plc/byte"},  {31, "types/plc/word"},  {32, "types/plc/dword"}, {9, "types/datalayer/raw"}};
  for (const auto& [type, address] : cases) EXPECT_EQ(CemTools::strEthercatToDataLayerType(type), address) << type;
}

// Each converter checks its input before it writes, because a C++ enumeration can carry any number
// after a cast or a read from a file. The first value behind each range is tried: 4 for the
// configuration mode, 3 for the working counter mode and 2 for the two-valued ones.
TEST(CemConversions, EnumerationRangesAreChecked) {
  // The variable starts at a value other than the expected one, so a converter that reports
  // success without writing would be noticed.
  eECM_ConfigMode configMode = eECM_ConfigMode_RESET;
  EXPECT_EQ(EcmTools::u32CemConfigModeToEcm(eCEM_ConfigMode_GEN_OP_CONFIG, &configMode), CEM_S_OK);
  EXPECT_EQ(configMode, eECM_ConfigMode_GEN_OP_CONFIG);
  // The refused call must leave GEN_OP_CONFIG from the call before in place. A caller may
  // therefore pass a variable that already holds its fallback.
  EXPECT_EQ(EcmTools::u32CemConfigModeToEcm(static_cast<eCEM_ConfigMode>(4), &configMode), CEM_E_INVALID_ARG);
  EXPECT_EQ(configMode, eECM_ConfigMode_GEN_OP_CONFIG) << "left untouched";
  eECM_WkcErrorMode wkc = eECM_WkcErrorMode_IGNORE_INPUTS;
  EXPECT_EQ(EcmTools::u32CemWkcErrorModeToEcm(eCEM_WkcErrorMode_CLEAR_INPUTS, &wkc), CEM_S_OK);
  EXPECT_EQ(wkc, eECM_WkcErrorMode_CLEAR_INPUTS);
  EXPECT_EQ(EcmTools::u32CemWkcErrorModeToEcm(static_cast<eCEM_WkcErrorMode>(3), &wkc), CEM_E_INVALID_ARG);
  EXPECT_EQ(EcmTools::u32CemWkcErrorModeToEcm(eCEM_WkcErrorMode_CLEAR_INPUTS, nullptr), CEM_E_INVALID_ARG);
  eECM_ProcessDataType out = eECM_ProcessDataType_INPUT;
  EXPECT_EQ(EcmTools::u32CemProcessDataTypeToEcm(eCEM_ProcessDataType_OUTPUT, &out), CEM_S_OK);
  EXPECT_EQ(out, eECM_ProcessDataType_OUTPUT);
  EXPECT_EQ(EcmTools::u32CemProcessDataTypeToEcm(static_cast<eCEM_ProcessDataType>(2), &out), CEM_E_INVALID_ARG);
  eECM_AddressType type;
  EXPECT_EQ(EcmTools::u32CemAddressTypeToEcm(eCEM_AddressType_STATION, &type), CEM_S_OK);
  EXPECT_EQ(EcmTools::u32CemAddressTypeToEcm(static_cast<eCEM_AddressType>(2), &type), CEM_E_INVALID_ARG);
  EXPECT_EQ(EcmTools::u32CemAddressTypeToEcm(eCEM_AddressType_STATION, nullptr), CEM_E_INVALID_ARG);
  // The way back from the stack's enumerations is checked with the same strictness. A new
  // enumerator on one side has to be added in both directions, or one of them refuses it.
  eCEM_AddressType back = eCEM_AddressType_POSITION;
  EXPECT_EQ(EcmTools::u32EcmAddressTypeToCem(eECM_AddressType_STATION, &back), CEM_S_OK);
  EXPECT_EQ(back, eCEM_AddressType_STATION);
  EXPECT_EQ(EcmTools::u32EcmAddressTypeToCem(static_cast<eECM_AddressType>(2), &back), CEM_E_INVALID_ARG);
  eCEM_ProcessDataType direction = eCEM_ProcessDataType_INPUT;
  EXPECT_EQ(EcmTools::u32EcmProcessDataTypeToCem(eECM_ProcessDataType_OUTPUT, &direction), CEM_S_OK);
  EXPECT_EQ(direction, eCEM_ProcessDataType_OUTPUT);
  EXPECT_EQ(EcmTools::u32EcmProcessDataTypeToCem(static_cast<eECM_ProcessDataType>(2), &direction), CEM_E_INVALID_ARG);
}

// The stack's 64-byte record: zeroed, then the four time-outs and the two
// values behind the reserved word; the reserved word stays zero.
TEST(CemConversions, MasterTimeoutsFillTheStacksRecord) {
  // The values are given by position. 0xDEAD lands in the reserved word, and its absence from the
  // output shows that this word is not carried over.
  rCEM_MASTER_TIMEOUTS in{1000, 2000, 3000, 4000, 0xDEAD, 7, 0x12345678};
  rECM_MASTER_TIMEOUTS out;
  // Filling the target with 0xAA makes every byte that the conversion forgets visible. With a
  // zeroed target the checks for 0 below would pass by themselves.
  std::memset(&out, 0xAA, sizeof out);
  // The record crosses into the stack, so its size is part of the interface. A member added or a
  // packing changed by mistake stops the build here.
  static_assert(sizeof out == 64);
  ASSERT_EQ(EcmTools::u32CemMasterTimeoutsToEcm(&in, &out), CEM_S_OK);
  EXPECT_EQ(out.u32MasterStateChangeTimeoutMs, 1000u);
  EXPECT_EQ(out.u32InitCommandRetryTimeoutMs, 2000u);
  EXPECT_EQ(out.u32MailboxCommandTimeoutMs, 3000u);
  EXPECT_EQ(out.u32MailboxPollingCycleMs, 4000u);
  EXPECT_EQ(out.u32Reserved, 0u);
  // The record is packed: the last two values are copied out before the
  // comparison takes them by reference (u32Value sits at an odd offset).
  const uint16_t value16 = out.u16Value;
  const uint32_t value32 = out.u32Value;
  EXPECT_EQ(value16, 7u);
  EXPECT_EQ(value32, 0x12345678u);
  // The remaining bytes must have been cleared by the conversion, since they held 0xAA before the
  // call.
  for (uint8_t b : out.abyReserved) EXPECT_EQ(b, 0u);
  EXPECT_EQ(EcmTools::u32CemMasterTimeoutsToEcm(nullptr, &out), CEM_E_INVALID_ARG);
  EXPECT_EQ(EcmTools::u32CemMasterTimeoutsToEcm(&in, nullptr), CEM_E_INVALID_ARG);
}

TEST(CemConversions, VariableInfoCutsTheNameAndFillsTheTypeAddress) {
  rECM_VARIABLE_INFO in{};
  // Every byte of the name is used, so a plain string copy would run on into the members behind
  // it. The conversion has to bound its read by the size of the array.
  std::memset(in.szName, 'n', sizeof in.szName);  // not terminated by the stack
  in.u16DataType = 7;
  in.u16StationAddress = 1001;
  in.u32BitOffset = 40;
  in.u32BitSize = 32;
  in.u8Direction = 1;
  in.u16Index = 0x6041;
  in.u8SubIndex = 3;
  in.u16PdoIndex = 0x1A00;
  // Only some of the values are set. Index 1 of the 32-bit values stays 0 between 21 and 23, so a
  // conversion that skips or shifts an element gives a different picture at the other end.
  in.au16Values[0] = 11;
  in.au16Values[1] = 12;
  in.au32Values[0] = 21;
  in.au32Values[2] = 23;
  rCEM_VARIABLE_INFO out;
  // All bytes start as 0xFF, so the zeros expected below, such as the empty description and the
  // rest of the mapping, must have been written by the conversion.
  std::memset(&out, 0xFF, sizeof out);
  EXPECT_EQ(EcmTools::u32EcmVariableInfoToCem(&in, &out), CEM_S_OK);
  EXPECT_EQ(out.u16Index, 0x6041);
  EXPECT_EQ(out.u8SubIndex, 3);
  EXPECT_EQ(out.u16PdoIndex, 0x1A00);
  EXPECT_EQ(out.au16Values[0], 11);
  EXPECT_EQ(out.au16Values[1], 12);
  EXPECT_EQ(out.au32Values[0], 21u);
  EXPECT_EQ(out.au32Values[1], 0u);
  EXPECT_EQ(out.au32Values[2], 23u);
  EXPECT_EQ(out.abyMappingRest[0], 0);
  // The name is cut to 127 characters, followed by its terminator. The 'n' bytes beyond that are
  // dropped and the call still reports success.
  EXPECT_EQ(std::strlen(out.acName), 127u);
  // The address comes from data type 7 through the same mapping that the type test above checks.
  EXPECT_STREQ(out.acTypeAddress, "types/plc/udint");
  EXPECT_EQ(out.u16StationAddress, 1001);
  EXPECT_EQ(out.eDirection, 1u);
  EXPECT_EQ(out.acDescription[0], '\0');
  // A direction outside the enumeration makes the whole conversion fail, instead of passing on a
  // number that no reader of the record knows.
  in.u8Direction = 5;
  EXPECT_EQ(EcmTools::u32EcmVariableInfoToCem(&in, &out), CEM_E_INVALID_ARG);
}

// The mapping part travels as its eight bytes, whichever protocol filled it.
TEST(CemConversions, VariableProtocolInfoCopiesItsEightBytes) {
  uECM_VARIABLE_PROTOCOL_INFO in{};
  in.rCoe.u16Index = 0x6041;
  in.rCoe.u8SubIndex = 2;
  in.rCoe.u16PdoIndex = 0x1A00;
  // This is the last of the eight bytes. It shows that the copy covers the full length and does
  // not stop behind the named members.
  in.rCoe.abyRest[1] = 0x5A;
  uCEM_VARIABLE_PROTOCOL_INFO out;
  std::memset(&out, 0xFF, sizeof out);
  EXPECT_EQ(EcmTools::u32EcmVariableProtocolInfoToCem(&in, &out), CEM_S_OK);
  EXPECT_EQ(out.rCoe.u16Index, 0x6041);
  EXPECT_EQ(out.rCoe.u8SubIndex, 2);
  EXPECT_EQ(out.rCoe.u16PdoIndex, 0x1A00);
  // The SoE view lies over the same bytes as the CoE view, so its telegram number reads what was
  // stored as the PDO index, 0x1A00. A reader must know from elsewhere which view applies, since
  // the bytes do not tell.
  EXPECT_EQ(out.rSoe.u16TelegramIdn, 0x1A00);
  EXPECT_EQ(out.abyData[7], 0x5A);
  EXPECT_EQ(EcmTools::u32EcmVariableProtocolInfoToCem(nullptr, &out), CEM_E_INVALID_ARG);
  EXPECT_EQ(EcmTools::u32EcmVariableProtocolInfoToCem(&in, nullptr), CEM_E_INVALID_ARG);
  // The two refused calls have not disturbed the earlier result.
  EXPECT_EQ(out.rCoe.u16Index, 0x6041);
}

TEST(CemConversions, ExtremaWidenToTheActualValue) {
  // The order is minimum, actual, maximum. The actual value 5 is below the minimum 10, which drops
  // to 5, and above the maximum 4, which rises to 5. Both ends may move in one call, as they must
  // when the record starts with a minimum above its maximum.
  rCEM_MIN_ACT_MAX_UNSIGNED v{10, 5, 4};
  EXPECT_EQ(CemTools::u32CheckAndAdjustExtrema(&v), CEM_S_OK);
  EXPECT_EQ(v.u32Min, 5u);
  EXPECT_EQ(v.u32Max, 5u);
  EXPECT_EQ(CemTools::u32CheckAndAdjustExtrema(nullptr), CEM_E_INVALID_ARG);
}

// Every setter of a 512-byte text: 511 characters stored, 512 refused with the old kept.
TEST(CemTexts, SettersRefuse512CharactersAndKeepTheOldText) {
  // The manager works on a bundle record that it is given, so the record is declared first and
  // outlives it. The lambdas below hold references to both objects and must not be used after this
  // test ends.
  rCEM_BUNDLE_DATA bundle{};
  ManagerData manager(&bundle);
  InstanceData instance;
  using Set = std::function<uint32_t(const char*)>;
  using Get = std::function<uint32_t(char*, size_t)>;
  const std::vector<std::pair<Set, Get>> pairs = {
      {[&](const char* t) { return manager.u32SetWorkingDir(t); }, [&](char* b, size_t s) { return manager.u32GetWorkingDir(b, s); }},
      {[&](const char* t) { return manager.u32SetBundlePath(t); }, [&](char* b, size_t s) { return manager.u32GetBundlePath(b, s); }},
      {[&](const char* t) { return manager.u32SetSnapInternalRootDir(t); }, [&](char* b, size_t s) { return manager.u32GetSnapInternalRootDir(b, s); }},
      {[&](const char* t) { return instance.u32SetInstanceName(t); }, [&](char* b, size_t s) { return instance.u32GetInstanceName(b, s); }},
      {[&](const char* t) { return instance.u32SetFolderName(t); }, [&](char* b, size_t s) { return instance.u32GetFolderName(b, s); }},
      {[&](const char* t) { return instance.u32SetDataLayerRtInputUri(t); }, [&](char* b, size_t s) { return instance.u32GetDataLayerRtInputUri(b, s); }},
  };
  // With its terminator, the first text takes exactly 512 bytes. The second has the same length
  // without a terminator and so is the shortest one that cannot fit.
  const std::string ok(511, 'a'), tooLong(512, 'b');
  for (const auto& [set, get] : pairs) {
    // The valid text goes in first. After the two refused calls the getter must still return it,
    // which shows that a setter checks the length before it touches the stored text.
    ASSERT_EQ(set(ok.c_str()), CEM_S_OK);
    EXPECT_EQ(set(tooLong.c_str()), CEM_E_INVALID_ARG);
    EXPECT_EQ(set(nullptr), CEM_E_INVALID_ARG);
    char buffer[600];
    // The getter refuses a buffer one byte short instead of cutting the text, so a caller never
    // takes part of a path for the whole.
    EXPECT_EQ(get(buffer, 511), CEM_E_INVALID_ARG);  // no room for the terminator
    ASSERT_EQ(get(buffer, 512), CEM_S_OK);
    EXPECT_EQ(std::string(buffer), ok);
  }
}

// The link-layer table is copied in and out whole; a feature without
// instance data traces through index 0; the debug settings load reads nothing.
TEST(CemManagerData, LinkLayerTableFeatureTraceIndexAndDebugLoad) {
  rCEM_BUNDLE_DATA bundle{};
  ManagerData manager(&bundle);
  rCEM_HANDLE_INFO stored[6] = {};
  for (int i = 0; i < 6; ++i) std::snprintf(stored[i].acIdent, sizeof stored[i].acIdent, "layer%d", i);
  // A null table is an error only together with a count above 0. With count 0, as further down,
  // the same null pointer empties the table.
  EXPECT_EQ(manager.u32SetLinkLayerHandles(nullptr, 1), CEM_E_INVALID_ARG);
  ASSERT_EQ(manager.u32SetLinkLayerHandles(stored, 6), CEM_S_OK);
  rCEM_HANDLE_INFO out[6] = {};
  // The start value 99 shows that a refused read leaves the count alone. A caller cannot learn the
  // needed size from the failed call.
  uint32_t count = 99;
  // Room for 5 entries is not enough for the 6 stored, and the call fails as a whole instead of
  // returning the first five.
  EXPECT_EQ(manager.u32GetLinkLayerHandleInfos(out, 5, &count), CEM_E_INVALID_ARG);
  EXPECT_EQ(count, 99u);
  ASSERT_EQ(manager.u32GetLinkLayerHandleInfos(out, 6, &count), CEM_S_OK);
  EXPECT_EQ(count, 6u);
  EXPECT_STREQ(out[5].acIdent, "layer5");
  ASSERT_EQ(manager.u32SetLinkLayerHandles(nullptr, 0), CEM_S_OK);
  // An empty table fits a capacity of 0, so this is a success and the count is now written.
  ASSERT_EQ(manager.u32GetLinkLayerHandleInfos(out, 0, &count), CEM_S_OK);
  EXPECT_EQ(count, 0u);
  // A service reference lives in the bundle data record.
  int context = 0;
  ASSERT_EQ(manager.u32SetBundleContext(&context), CEM_S_OK);
  EXPECT_EQ(bundle.pvBundleContext, &context);

  // The trace index is not reachable from outside the feature base, so a small derived type hands
  // it out. It adds no state and takes over the base's constructors.
  struct Feature : FeatureInstBase {
    using FeatureInstBase::FeatureInstBase;
    uint32_t index() const { return m_u32TraceIndex; }
  };
  // Features receive the address of the owner's pointer, not the pointer itself. Either level can
  // therefore be null: the first check passes a slot that holds null, the second no slot at all,
  // and both must end at index 0.
  ManagerData* managerSlot = &manager;
  InstanceData* noInstance = nullptr;
  EXPECT_EQ(Feature(&managerSlot, &noInstance).index(), 0u);
  EXPECT_EQ(Feature(&managerSlot, nullptr).index(), 0u);
  EXPECT_EQ(xFeatureManager::poGetInstance(), xFeatureManager::poGetInstance());
  // A settings file that does not exist is no error, so a start without debug settings goes on
  // normally.
  EXPECT_EQ(xFeatureManager::poGetInstance()->u32LoadFile("/no/such/debug.ini"), CEM_S_OK);
}

TEST(CemTexts, EntryPointsWithoutManagerCutTheBundlePathTo511) {
  // The bundle record is global to the process, so text left by another test would show up here.
  // It is cleared before the entry points are called.
  std::memset(&rCEM_BundleData, 0, sizeof rCEM_BundleData);
  const std::string path(600, 'p');
  // With no manager present the path goes straight into the global record and is cut from 600 to
  // 511 characters, yet the call reports success. The manager's own setter behaves differently and
  // refuses a text that is too long.
  EXPECT_EQ(u32CEM_SetBundlePath(path.c_str()), CEM_S_OK);
  EXPECT_EQ(std::strlen(rCEM_BundleData.acBundlePath), 511u);
  // A null name is stored as an empty text, so readers of the record find a terminated string.
  EXPECT_EQ(u32CEM_SetBundleName(nullptr), CEM_S_OK);
  EXPECT_STREQ(rCEM_BundleData.acBundleName, "");
  // These calls need the manager and report that it is not available. Even the de-initialisation
  // does so, so a caller must not take its failure code for a failed clean-up.
  EXPECT_EQ(u32CEM_Start(), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(u32CEM_DeInit(), CEM_E_NOT_AVAILABLE);
  unsigned count = 0;
  EXPECT_EQ(u32CEM_GetCapableInterfaces(nullptr, 0, &count), CEM_E_NOT_AVAILABLE);
}

TEST(CemPaths, JoinsAndTheirBufferBoundary) {
  // The size counts the terminator, so the longest result that fits has 7 characters.
  char buffer[8];
  // The separator is added only if the first part lacks one; "a/" and "a" give the same path.
  EXPECT_EQ(PathServiceMan::u32CombinePath(buffer, sizeof buffer, "a/", "b"), CEM_S_OK);
  EXPECT_STREQ(buffer, "a/b");
  EXPECT_EQ(PathServiceMan::u32CombinePath(buffer, sizeof buffer, "a", "b"), CEM_S_OK);
  EXPECT_STREQ(buffer, "a/b");
  // An empty first part is refused, because the join would otherwise turn a relative name into a
  // path below the root.
  EXPECT_EQ(PathServiceMan::u32CombinePath(buffer, sizeof buffer, "", "b"), CEM_E_INVALID_ARG);
  EXPECT_EQ(PathServiceMan::u32CombinePath(buffer, 8, "abc", "defg"), CEM_E_INVALID_ARG);  // 8 characters
  EXPECT_EQ(PathServiceMan::u32CombinePath(buffer, 8, "abc", "def"), CEM_S_OK);            // 7 characters
  std::string base = "x";
  // The string form works in place and refuses a second part that starts with a separator. The
  // base is still "x" afterwards, as the next join gives "x/y".
  EXPECT_EQ(PathServiceMan::u32CombinePath(base, std::string("/y")), CEM_E_INVALID_ARG);
  EXPECT_EQ(PathServiceMan::u32CombinePath(base, std::string("y")), CEM_S_OK);
  EXPECT_EQ(base, "x/y");
  // The whole buffer is cleared before the join: nothing of an earlier
  // text stays behind its end.
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(PathServiceMan::u32CombinePath(buffer, sizeof buffer, "a", "b"), CEM_S_OK);
  // The comparison covers all 8 bytes, not just the text: three characters and five zeros. The
  // length is passed explicitly because a string built from the literal alone would end at the
  // first zero.
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("a/b\0\0\0\0\0", sizeof buffer));
}

// A bare temporary name in the shared folder could be taken by another
// user's link before the configuration bytes are written to it: the name
// comes with its own empty file, which only this process may write.
TEST(CemPaths, TemporaryNamesComeWithTheirOwnFile) {
  char name[512] = {};
  ASSERT_EQ(PathServiceMan::u32GetTmpNam(name, sizeof name), CEM_S_OK);
  struct stat st {};
  // lstat looks at the name itself. With stat a link to a regular file would pass the check that
  // follows.
  ASSERT_EQ(::lstat(name, &st), 0) << name;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_size, 0);
  char other[512] = {};
  // The first file still exists at this point, so the second call has to find a different name.
  ASSERT_EQ(PathServiceMan::u32GetTmpNam(other, sizeof other), CEM_S_OK);
  EXPECT_STRNE(name, other);
  // The file belongs to the caller from the moment the name is returned, so the caller has to
  // remove it as well.
  std::remove(name);
  std::remove(other);
  char tiny[4] = {};
  EXPECT_EQ(PathServiceMan::u32GetTmpNam(tiny, sizeof tiny), CEM_E_INVALID_ARG);
  EXPECT_EQ(PathServiceMan::u32GetTmpNam(nullptr, 512), CEM_E_INVALID_ARG);
}

TEST(CemPaths, FolderNamesFromOutsideAreOneSegment) {
  // Both kinds of slash are refused, and so are the empty name and the two names with a meaning of
  // their own. Dots inside a name are fine: "..x" and "a.b" are ordinary segments, so the check
  // must compare the whole name and not search for dots.
  for (const char* bad : {"../../x", "/etc", "a/b", ".", "..", "", "a\\b"})
    EXPECT_FALSE(boCemIsSafeFolderName(bad)) << bad;
  for (const char* good : {"ecm", "ecm_000", "..x", "a.b"}) EXPECT_TRUE(boCemIsSafeFolderName(good)) << good;
}

// Every missing level is made, in order, with mode 0775 under the process's umask;
// a relative path whose first level does not exist is not made at all.
TEST(CemPaths, CreateDirMakesEachMissingLevelInOrder) {
  TempDir dir;
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  // The mode is what the umask leaves of 0775: with 022 the write bit of the group goes and 0755
  // remains. The case with umask 0 shows that the requested mode really is 0775 and not a smaller
  // one.
  for (const Case c : {Case{0, 0775}, Case{022, 0755}}) {
    // The umask is written in decimal here, so the folders are called u0 and u18. Each case gets
    // its own tree and really has all three levels to make.
    const fs::path top = dir.path() / ("u" + std::to_string(c.umask));
    const fs::path deep = top / "b" / "c";
    // The umask belongs to the whole process. It is put back right after the call and before the
    // first ASSERT, which could leave the test and let the changed value act on later tests.
    const mode_t previous = ::umask(c.umask);
    const bool made = FileSystemHelper::createDir(deep.string());
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const fs::path& level : {top, top / "b", deep}) {
      struct stat st {};
      ASSERT_EQ(::stat(level.c_str(), &st), 0) << level;
      EXPECT_EQ(st.st_mode & 0777, c.mode) << level;
    }
  }
  EXPECT_FALSE(FileSystemHelper::createDir("cem-no-such-relative-level/x"));
  EXPECT_FALSE(fs::exists("cem-no-such-relative-level"));
  // Cutting an absolute path down to its first level leaves no separator
  // and no existing folder: nothing is made directly below the root.
  const std::string top = "/cem-no-such-top-level-" + std::to_string(::getpid());
  // The outcome is noted first, then the folder is removed, then the expectations run. Checking
  // for existence after the removal would prove nothing. The removal takes an error code, so a
  // missing permission does not throw.
  const bool madeTop = FileSystemHelper::createDir(top + "/x");
  const bool topExists = fs::exists(top);
  std::error_code ignored;
  fs::remove_all(top, ignored);
  EXPECT_FALSE(madeTop);
  EXPECT_FALSE(topExists);
}

// Deleting a folder removes a link inside it, never what the link points to.
TEST(CemPaths, FolderDeleteRemovesLinksAndKeepsTheirTargets) {
  TempDir dir;
  // The target lies next to the doomed folder and not in it, so it can disappear only if the
  // deletion follows the link.
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "deep");
  std::ofstream(outside / "deep" / "keep.txt") << "keep";
  const fs::path doomed = dir.path() / "doomed";
  fs::create_directories(doomed / "sub");
  std::ofstream(doomed / "sub" / "file.txt") << "x";
  fs::create_directory_symlink(outside, doomed / "link");
  EXPECT_TRUE(FileSystemHelper::folderDelete(doomed.c_str()));
  EXPECT_FALSE(fs::exists(doomed));
  EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));
  // A folder that does not exist counts as deleted, so the call can be repeated without a check
  // beforehand.
  EXPECT_TRUE(FileSystemHelper::folderDelete((dir.path() / "missing").c_str()));
}

TEST(CemPaths, UniqueFolderTakesTheNextFreeSuffix) {
  TempDir dir;
  const std::string root = dir.path().string() + "/";
  PersistenceStub persistence(root);
  rCEM_BUNDLE_DATA bundle{};
  bundle.prPersistenceHelper = persistence.table();
  // The path service keeps the address of this pointer and reads the manager through it, so the
  // manager must exist for every call on paths below.
  ManagerData* data = new ManagerData(&bundle);
  PathServiceMan paths(&data);
  const fs::path config = dir.path() / "comm.ethercat.master" / "config";
  // The plain name and suffix 000 are taken, which leaves 001 as the first free one.
  fs::create_directories(config / "m");
  fs::create_directories(config / "m_000");
  char out[64];
  // "m_001" has 5 characters and needs 6 bytes. The refused call must not leave a folder behind
  // either, or the next call would find 001 taken and answer "m_002".
  EXPECT_EQ(paths.u32CreateUniqueFolder("m", out, 5), CEM_E_INVALID_ARG);
  ASSERT_EQ(paths.u32CreateUniqueFolder("m", out, 6), CEM_S_OK);
  EXPECT_STREQ(out, "m_001");
  EXPECT_TRUE(fs::is_directory(config / "m_001"));
  // With every suffix taken the whole out buffer is cleared.
  fs::create_directories(config / "n");
  // Suffixes have three digits, so 000 to 999 gives 1000 names. Together with the plain name they
  // use up everything the service can offer.
  for (int n = 0; n <= 999; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "n_%03d", n);
    fs::create_directories(config / suffix);
  }
  // The buffer is filled first to show that the failed call clears all 64 bytes. A caller that
  // ignores the result then finds an empty name and not an old one.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(paths.u32CreateUniqueFolder("n", out, sizeof out), CEM_E_NOT_AVAILABLE);
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0'));
  char ini[512];
  // The list of instances lies directly in the config folder, beside the folders of the instances.
  ASSERT_EQ(paths.u32GetInstancesIniPathFileName(ini, sizeof ini), CEM_S_OK);
  EXPECT_EQ(std::string(ini), (config / "instances.ini").string());
  delete data;
}

TEST(CemPaths, TaskSchemaPathIsJoinedToTheBundlePath) {
  rCEM_BUNDLE_DATA bundle{};
  ManagerData* data = new ManagerData(&bundle);
  PathServiceMan paths(&data);
  const struct {
    const char* bundlePath;
    uint32_t result;
    const char* path;
  } cases[] = {{"/opt/b", CEM_S_OK, "x/opt/b/bfbs/task_default_config.bfbs"},
               {"/opt/b/", CEM_S_OK, "x/opt/b/bfbs/task_default_config.bfbs"},
               {"", CEM_E_INVALID_ARG, "x"}};
  for (const auto& c : cases) {
    ASSERT_EQ(data->u32SetBundlePath(c.bundlePath), CEM_S_OK);
    // The path is appended to what the string already holds, so the "x" stays in front. A caller
    // who wants only the path has to pass an empty string. When the bundle path is empty, the call
    // fails and the string stays as it was.
    std::string out = "x";
    EXPECT_EQ(paths.u32GetEthercatTaskDefaultConfigBfbsPathFileName(out), c.result) << c.bundlePath;
    EXPECT_EQ(out, c.path) << c.bundlePath;
  }
  delete data;
}

TEST(CemInstanceData, LinkLayerTypesAndIrqLists) {
  InstanceData data;
  // The value 1 is only a marker and is never dereferenced. It shows that the refused call did not
  // overwrite the caller's handle.
  void* handle = reinterpret_cast<void*>(1);
  // The redundancy line is a known type that has no support here, and so gets a different code
  // from the number 2, which is no type at all.
  EXPECT_EQ(data.u32GetLinkLayerHandle(eCEM_LinkLayerType_REDUNDANCY, &handle), CEM_E_NOT_SUPPORTED);
  EXPECT_EQ(handle, reinterpret_cast<void*>(1));
  EXPECT_EQ(data.u32GetLinkLayerHandle(static_cast<eCEM_LinkLayerType>(2), &handle), CEM_E_INVALID_ARG);
  // The vector really holds 17 entries, so the refusal of 17 below is about the room in the
  // instance and not about the memory passed in.
  std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO> infos(17);
  EXPECT_EQ(data.u32SetThreadedIrqInfos(eCEM_LinkLayerType_MAIN, infos.data(), 4), CEM_S_OK);
  EXPECT_EQ(data.u32SetThreadedIrqInfos(eCEM_LinkLayerType_MAIN, infos.data(), 17), CEM_E_NO_MEMORY);
  unsigned count = 0;
  EXPECT_EQ(data.u32GetThreadedIrqInfos(eCEM_LinkLayerType_MAIN, infos.data(), 3, &count), CEM_E_NO_MEMORY);
  // The count is still 4: the refused set with 17 entries has not replaced or shortened the stored
  // list, and the read with room for 3 has not consumed it.
  EXPECT_EQ(data.u32GetNumThreadedIrqInfos(eCEM_LinkLayerType_MAIN, &count), CEM_S_OK);
  EXPECT_EQ(count, 4u);
  // A null list with count 0 is the way to clear the entries.
  EXPECT_EQ(data.u32SetThreadedIrqInfos(eCEM_LinkLayerType_MAIN, nullptr, 0), CEM_S_OK);
  EXPECT_EQ(data.u32GetNumThreadedIrqInfos(eCEM_LinkLayerType_MAIN, &count), CEM_S_OK);
  EXPECT_EQ(count, 0u);
}

// The link-layer texts are read as C strings (port names, arguments): a
// record whose texts fill their arrays is stored with each text ended
// inside its array, never read past it.
TEST(CemInstanceData, LinkLayerConfigTextsStayTerminated) {
  InstanceData data;
  rCEM_LINK_LAYER_CONFIG_INFO in;
  // Every byte is 'x', so none of the texts has a terminator and neighbouring arrays run into each
  // other. Reading one as a string without a bound would cross into the next.
  std::memset(&in, 'x', sizeof in);
  ASSERT_EQ(data.u32SetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &in), CEM_S_OK);
  rCEM_LINK_LAYER_CONFIG_INFO out{};
  ASSERT_EQ(data.u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &out), CEM_S_OK);
  // A length of exactly one less than the array means that only the last byte was given up for the
  // terminator. strnlen keeps the check itself inside the array if the terminator should be
  // missing.
  EXPECT_EQ(strnlen(out.acPort, sizeof out.acPort), sizeof out.acPort - 1);
  EXPECT_EQ(strnlen(out.acLinkLayerType, sizeof out.acLinkLayerType), sizeof out.acLinkLayerType - 1);
  EXPECT_EQ(strnlen(out.acLinkLayerArgs, sizeof out.acLinkLayerArgs), sizeof out.acLinkLayerArgs - 1);
  EXPECT_EQ(std::string(out.acPort), std::string(sizeof out.acPort - 1, 'x'));
  EXPECT_EQ(data.u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_REDUNDANCY, &out), CEM_E_NOT_SUPPORTED);
}

TEST(CemInstanceData, MasterRecordPartsAndActiveSettings) {
  InstanceData data;
  uint32_t value = 0;
  // Without a master record attached the parts kept in it cannot be read, and the start time
  // cannot be advanced. The two calls report this with different codes.
  EXPECT_EQ(data.u32GetBaseCycleTimeNs(&value), CEM_E_NO_MEMORY);
  EXPECT_EQ(data.u32ExtrapolateBaseCycleStartTimeCalculatedNs(), CEM_E_FAILED);
  MasterStaticRecord record;
  // The instance keeps a reference to this record instead of a copy, which is why the later reads
  // from the record see what the settings wrote.
  ASSERT_EQ(data.u32SetDataLayerRtInputMasterStatic(&record), CEM_S_OK);
  MasterActSettings act;
  // The setting is in microseconds and the record in nanoseconds: 1000 becomes 1000000.
  act.u32SetMasterCycleTimeUs(1000);
  act.u32SetOutputShiftTimeNs(300000);
  act.u32SetSendOffsetNs(7);
  act.u32SetMasterSyncMode(eCEM_SyncMode_DCM_BUS_SHIFT);
  ASSERT_EQ(data.u32SetMasterActSettings(&act), CEM_S_OK);
  rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC copy;
  record.read(&copy);
  EXPECT_EQ(copy.u32BaseCycleTimeNs, 1000000u);
  // The record's DC sync shift is filled from the output shift time of the settings, already in
  // nanoseconds, so it is not scaled.
  EXPECT_EQ(copy.u32DcSyncShiftTimeNs, 300000u);
  EXPECT_EQ(copy.u32SendOffsetNs, 7u);
  EXPECT_EQ(copy.u32SyncMode, 3u);
  ASSERT_EQ(data.u32SetBaseCycleStartTimeCalculatedNs(5000000), CEM_S_OK);
  // One call moves the start time on by one base cycle: 5000000 + 1000000 = 6000000. It depends on
  // the cycle time that the settings wrote above, so the order of these calls matters.
  ASSERT_EQ(data.u32ExtrapolateBaseCycleStartTimeCalculatedNs(), CEM_S_OK);
  uint64_t start = 0;
  data.u32GetBaseCycleStartTimeCalculatedNs(&start);
  EXPECT_EQ(start, 6000000u);
  eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
  ASSERT_EQ(data.u32GetMasterActSyncMode(&mode), CEM_S_OK);
  EXPECT_EQ(mode, 3);
  // Without settings the record's parts read 0, but the active settings
  // stay and so does the mode they hold.
  EXPECT_EQ(data.u32SetMasterActSettings(nullptr), CEM_E_INVALID_ARG);
  record.read(&copy);
  EXPECT_EQ(copy.u32SyncMode, 0u);
  EXPECT_EQ(copy.u32BaseCycleTimeNs, 0u);
  ASSERT_EQ(data.u32GetMasterActSyncMode(&mode), CEM_S_OK);
  EXPECT_EQ(mode, 3);
  MasterActSettings active;
  ASSERT_EQ(data.u32GetMasterActSettings(&active), CEM_S_OK);
  active.u32GetMasterSyncMode(&mode);
  EXPECT_EQ(mode, 3);
}

namespace {
// Reads the defaults the settings record must hold when new or reset.
void vExpectSettingsDefaults(MasterIniSettings& s) {
  // Each local starts at a value other than the first default read into it, so a getter that
  // succeeds without writing does not pass unnoticed.
  eCEM_State state = eCEM_State_INIT;
  s.u32GetStartupTargetState(&state);
  EXPECT_EQ(state, eCEM_State_OP);
  s.u32GetServiceTargetState(&state);
  EXPECT_EQ(state, eCEM_State_INIT);
  s.u32GetSetupTargetState(&state);
  EXPECT_EQ(state, eCEM_State_INIT);
  s.u32GetOperatingTargetState(&state);
  EXPECT_EQ(state, eCEM_State_OP);
  uint32_t type = 0;
  s.u32GetMasterConfigType(&type);
  EXPECT_EQ(type, 3u);
  eECM_ConfigMode mode = eECM_ConfigMode_RESET;
  s.u32GetMasterConfigMode(&mode);
  EXPECT_EQ(mode, eECM_ConfigMode_ENI_FILE);
  eECM_WkcErrorMode wkc = eECM_WkcErrorMode_IGNORE_INPUTS;
  s.u32GetMasterWkcErrorMode(&wkc);
  EXPECT_EQ(wkc, eECM_WkcErrorMode_CLEAR_INPUTS);
  eCEM_SyncMode sync = eCEM_SyncMode_DC_ENABLE;
  s.u32GetMasterSyncMode(&sync);
  EXPECT_EQ(sync, eCEM_SyncMode_FREERUN);
  uint32_t units = 1;
  s.u32GetNumMasterSyncUnits(&units);
  EXPECT_EQ(units, 0u);
}

// Builds cleared units with consecutive ids: vUnits(5, 100) gives 100 to 104. Different first ids
// let a test tell copied entries from those that were in the buffer before. The cast is needed
// because the sum of two 16-bit values is an int.
std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> vUnits(uint16_t count, uint16_t firstId) {
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> units(count);
  for (uint16_t i = 0; i < count; ++i) {
    units[i] = {};
    units[i].u16Id = static_cast<uint16_t>(firstId + i);
  }
  return units;
}
}  // namespace

TEST(CemSettingsRecord, DefaultsUnitListAndAssignment) {
  MasterIniSettings ini;
  vExpectSettingsDefaults(ini);
  // These changes give the reset something to undo. Without them the second look at the defaults
  // would only repeat the first.
  ini.u32SetMasterCycleTimeUs(1000);
  ini.u32SetMasterConfigMode(eECM_ConfigMode_GEN_OP_CONFIG);
  const auto five = vUnits(5, 1);
  ASSERT_EQ(ini.u32SetMsuConfigInfos(five.data(), 5), CEM_S_OK);
  ASSERT_EQ(ini.u32Reset(), CEM_S_OK);
  vExpectSettingsDefaults(ini);

  // The unit list: a capacity one short copies nothing, exact copies all.
  ASSERT_EQ(ini.u32SetMsuConfigInfos(five.data(), 5), CEM_S_OK);
  // The ids 100 to 104 mark the buffer as untouched. The read with room for 4 must leave 100 in
  // the first entry, so no partial list is handed out.
  auto out = vUnits(5, 100);
  uint32_t count = 0;
  EXPECT_EQ(ini.u32GetMsuConfigInfos(out.data(), 4, &count), CEM_E_NO_MEMORY);
  EXPECT_EQ(out[0].u16Id, 100u);
  EXPECT_EQ(ini.u32GetMsuConfigInfos(out.data(), 5, &count), CEM_S_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(out[4].u16Id, 5u);
  EXPECT_EQ(ini.u32GetMsuConfigInfos(nullptr, 5, &count), CEM_E_INVALID_ARG);
  // A null list with a count above 0 is refused and the stored five units stay, as the count read
  // next confirms.
  EXPECT_EQ(ini.u32SetMsuConfigInfos(nullptr, 2), CEM_E_INVALID_ARG);
  ini.u32GetNumMasterSyncUnits(&count);
  EXPECT_EQ(count, 5u);

  // Assigning a record with three units to one with five leaves three; the
  // active record resets first, so nothing of its own survives.
  MasterIniSettings three;
  const auto units3 = vUnits(3, 7);
  three.u32SetMsuConfigInfos(units3.data(), 3);
  three.u32SetSyncWindowDevLimitNs(500);
  MasterActSettings act;
  // The target gets more units than the source and an exponent that the source does not set.
  // Either would survive an assignment that only copies over the old content.
  act.u32SetMsuConfigInfos(five.data(), 5);
  act.u32SetSyncWindowDevLimitExponent(9);
  act = three;
  act.u32GetNumMasterSyncUnits(&count);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(act.u32GetMsuConfigInfos(out.data(), 5, &count), CEM_S_OK);
  EXPECT_EQ(out[0].u16Id, 7u);
  EXPECT_EQ(out[2].u16Id, 9u);
  // The exponent starts at 1 so that the expected 0 must come from the getter. It replaces the 9
  // set before the assignment.
  uint32_t limit = 0, exponent = 1;
  act.u32GetSyncWindowDevLimitNs(&limit);
  act.u32GetSyncWindowDevLimitExponent(&exponent);
  EXPECT_EQ(limit, 500u);
  EXPECT_EQ(exponent, 0u);
  ASSERT_EQ(act.u32SetMsuConfigInfos(nullptr, 0), CEM_S_OK);
  act.u32GetNumMasterSyncUnits(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(act.u32GetMasterConfigMode(nullptr), CEM_E_INVALID_ARG);
}

// What the instance keeps for its peers without using it itself: the first
// callable factory, the output master record and the slave statistics
// settings, all empty in a new instance.
TEST(CemInstanceData, SlotsKeptForPeers) {
  InstanceData data;
  std::shared_ptr<EthercatCallableFactory> factory;
  ASSERT_EQ(data.u32GetCallableFactory(factory), CEM_S_OK);
  EXPECT_EQ(factory, nullptr);
  // The held factory is shared and let go by the next set.
  auto held = std::shared_ptr<EthercatCallableFactory>(reinterpret_cast<EthercatCallableFactory*>(&data), [](auto*) {});
  // The pointer behind held is really the instance and is only ever compared. Its deleter does
  // nothing, as the object lives on the stack. After the set there are two owners, the test and
  // the instance.
  ASSERT_EQ(data.u32SetCallableFactory(held), CEM_S_OK);
  EXPECT_EQ(held.use_count(), 2);
  ASSERT_EQ(data.u32GetCallableFactory(factory), CEM_S_OK);
  EXPECT_EQ(factory.get(), held.get());
  // The getter handed out a third share. It is dropped first, so that setting null takes the count
  // from 2 to 1 and the last line shows the instance's own share being released.
  factory.reset();
  ASSERT_EQ(data.u32SetCallableFactory(nullptr), CEM_S_OK);
  EXPECT_EQ(held.use_count(), 1);

  rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC* out = nullptr;
  ASSERT_EQ(data.u32GetDataLayerRtOutputMasterStatic(&out), CEM_S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(data.u32GetDataLayerRtOutputMasterStatic(nullptr), CEM_E_INVALID_ARG);
  rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC output{};
  ASSERT_EQ(data.u32SetDataLayerRtOutputMasterStatic(&output), CEM_S_OK);
  // Null is refused here and the address set before stays, so this slot cannot be emptied again
  // through its setter, unlike the factory.
  EXPECT_EQ(data.u32SetDataLayerRtOutputMasterStatic(nullptr), CEM_E_INVALID_ARG);
  ASSERT_EQ(data.u32GetDataLayerRtOutputMasterStatic(&out), CEM_S_OK);
  EXPECT_EQ(out, &output);

  // All four start away from the expected zeros, so each getter has to write its result.
  uint64_t last = 1;
  uint32_t inhibit = 1, idle = 1;
  bool automatic = true;
  ASSERT_EQ(data.u32GetSlaveStatisticsSingleShotLastTriggerEpochMs(&last), CEM_S_OK);
  ASSERT_EQ(data.u32GetSlaveStatisticsSingleShotInhibitTimeRawMs(&inhibit), CEM_S_OK);
  ASSERT_EQ(data.u32GetSlaveStatisticsAutoEnable(&automatic), CEM_S_OK);
  ASSERT_EQ(data.u32GetSlaveStatisticsAutoIdleTimeRawMs(&idle), CEM_S_OK);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(inhibit, 0u);
  EXPECT_FALSE(automatic);
  EXPECT_EQ(idle, 0u);
  EXPECT_EQ(data.u32GetSlaveStatisticsAutoIdleTimeRawMs(nullptr), CEM_E_INVALID_ARG);
  // What the slave statistics feature stores is found in the instance data.
  InstanceData* holder = &data;
  // The feature gets no manager, only the holder of the instance pointer. It keeps no copy of the
  // settings used here: what it sets is read from the instance, and the raw 1200 written to the
  // instance further down is seen through the feature.
  SlaveStatisticsInst statistics(nullptr, &holder);
  ASSERT_EQ(statistics.u32SetSlaveStatisticsSingleShotInhibitTimeMs(250), CEM_S_OK);
  ASSERT_EQ(statistics.u32SetSlaveStatisticsAutoIdleTimeMs(0), CEM_S_OK);
  ASSERT_EQ(data.u32GetSlaveStatisticsSingleShotInhibitTimeRawMs(&inhibit), CEM_S_OK);
  EXPECT_EQ(inhibit, 250u);
  ASSERT_EQ(statistics.u32GetSlaveStatisticsAutoIdleTimeMs(&idle), CEM_S_OK);
  EXPECT_EQ(idle, 5000u);  // a raw 0 reads as the default
  ASSERT_EQ(data.u32SetSlaveStatisticsAutoIdleTimeRawMs(1200), CEM_S_OK);
  ASSERT_EQ(statistics.u32GetSlaveStatisticsAutoIdleTimeMs(&idle), CEM_S_OK);
  EXPECT_EQ(idle, 1200u);
}

// The validity and the consistency checks flip their own bits from
// different threads; neither loses the other's.
TEST(CemInstanceData, InvalidOrInconsistentBitsChangeAtomically) {
  InstanceData data;
  // Even rounds set the bit and odd rounds clear it, so after 20000 rounds it is clear. The last
  // call then sets it once more, which gives both threads a known end state.
  auto flip = [&data](uint32_t bit) {
    for (int i = 0; i < 20000; ++i) {
      uint32_t before = 0, after = 0;
      CemTestAccess::changeInvalidOrInconsistentBits(data, bit, i % 2 == 0, &before, &after);
    }
    uint32_t before = 0, after = 0;
    CemTestAccess::changeInvalidOrInconsistentBits(data, bit, true, &before, &after);
    // The check looks at its own bit only, because the other thread may be changing the other one
    // at this moment.
    EXPECT_NE(after & bit, 0u);
  };
  // Both bits live in one field. If a change read the field, altered it and stored it in separate
  // steps, one thread could write back an old state of the other's bit, and the final value could
  // be 1 or 2 instead of 3.
  std::thread a(flip, 1u), b(flip, 2u);
  a.join();
  b.join();
  uint32_t field = 0;
  ASSERT_EQ(data.u32GetInvalidOrInconsistentField(&field), CEM_S_OK);
  EXPECT_EQ(field, 3u);
  uint32_t before = 0, after = 0;
  // Clearing bit 2 reports the field before and after the change, 3 and 1, with the other bit
  // untouched in both.
  ASSERT_EQ(CemTestAccess::changeInvalidOrInconsistentBits(data, 2u, false, &before, &after), CEM_S_OK);
  EXPECT_EQ(before, 3u);
  EXPECT_EQ(after, 1u);
  EXPECT_EQ(CemTestAccess::changeInvalidOrInconsistentBits(data, 1u, true, nullptr, &after), CEM_E_INVALID_ARG);
}

TEST(CemInstanceData, CountersWrapAndMailboxEventsWakeOnce) {
  InstanceData data;
  // The largest 32-bit value plus one wraps to 0. Readers should compare two readings for their
  // difference and not expect the counter to grow for ever.
  data.u32SetSendAllCyclicFramesCnt(4294967295u);
  data.u32IncSendAllCyclicFramesCnt();
  uint32_t value = 1;
  data.u32GetSendAllCyclicFramesCnt(&value);
  EXPECT_EQ(value, 0u);
  // Three responses before the next check leave one mark, not three. The first check turns it into
  // a signal for the job thread and takes it away, so the second check finds nothing to pass on.
  data.u32SetAsyncJobMgmtMailboxRspEvent();
  data.u32SetAsyncJobMgmtMailboxRspEvent();
  data.u32SetAsyncJobMgmtMailboxRspEvent();
  data.u32CheckAsyncJobMgmtMailboxRspEvent();
  data.u32CheckAsyncJobMgmtMailboxRspEvent();
  EXPECT_EQ(data.u32WaitAsyncJobMgmtThreadEvent(), CEM_S_OK);  // signalled once: returns at once
  std::atomic<bool> woke{false};
  // The second wait must block. It runs in its own thread so that the test can look at it from
  // outside and then release it.
  std::thread waiter([&] {
    data.u32WaitAsyncJobMgmtThreadEvent();
    woke = true;
  });
  // A slow machine cannot make this check fail wrongly: a waiter that has not started yet has not
  // woken either. The pause only gives a wrong second signal time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load());  // no second signal was pending
  // The signal has to come before the join, or the waiter would never return and the test would
  // hang.
  data.u32SetAsyncJobMgmtThreadEvent();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

// A job that ends at its n-th poll and notes every poll and its deletion.
class CountingJob : public AsyncJobBase {
 public:
  CountingJob(int polls, uint32_t addResult, std::vector<uint32_t>* polled, int* deleted)
      : AsyncJobBase(nullptr), m_polls(polls), m_addResult(addResult), m_polled(polled), m_deleted(deleted) {}
  // Counting in the destructor shows who deleted the job and when. The counter and the list of
  // polls belong to the test and must outlive every job.
  ~CountingJob() override { ++*m_deleted; }
  // The manager runs this when the job is added, and its result decides whether the job is taken.
  uint32_t u32ExecuteJobOnAdd() override { return m_addResult; }
  uint32_t u32ExecuteJobOnBackGroundWorker() override {
    m_polled->push_back(m_u32JobId);
    // The count is lowered before the comparison, so 1 ends at the first poll and 2 at the second.
    // Starting from -1 it moves away from 0 and the job stays pending in these tests.
    if (--m_polls == 0) u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::DONE);
    return CEM_S_OK;
  }

 private:
  int m_polls;
  uint32_t m_addResult;
  std::vector<uint32_t>* m_polled;
  int* m_deleted;
};

TEST(CemAsyncJobs, JobsCountTheirIdsAndNameTheirStates) {
  AsyncJobBase first(nullptr);
  AsyncJobBase second(nullptr);
  // The counter is shared by all jobs of the process and goes on from earlier tests, so only the
  // distance between two jobs can be checked, not a fixed id.
  EXPECT_EQ(CemTestAccess::jobId(second), CemTestAccess::jobId(first) + 1);
  EXPECT_EQ(AsyncJobBase::m_u32NumberOfJobIds.load(), CemTestAccess::jobId(second));
  EXPECT_EQ(first.eGetJobStatus(), eCEM_ASYNC_JOB_STATUS::NOT_INIT);
  // The base job's two steps succeed without doing anything and do not move the status. A derived
  // job has to report DONE itself, or it is polled in every pass.
  EXPECT_EQ(first.u32ExecuteJobOnAdd(), CEM_S_OK);
  EXPECT_EQ(first.u32ExecuteJobOnBackGroundWorker(), CEM_S_OK);
  EXPECT_EQ(first.eGetJobStatus(), eCEM_ASYNC_JOB_STATUS::NOT_INIT);
  EXPECT_EQ(first.u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP), CEM_S_OK);
  EXPECT_EQ(first.eGetJobStatus(), eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP);
  const std::pair<uint32_t, const char*> names[] = {{0, "NOT_INIT"}, {1, "STATUS_INIT"}, {2, "WAIT_FOR_RSP"},
                                                    {3, "DONE"}, {7, ""}};
  for (const auto& [value, name] : names)
    EXPECT_EQ(CemTestAccess::jobStatus(static_cast<eCEM_ASYNC_JOB_STATUS>(value)), name) << value;
}

TEST(CemAsyncJobs, APassPollsEveryJobInTheOrderAddedAndDeletesTheFinished) {
  // Both are declared outside the inner block because the manager deletes its last job at the end
  // of that block, and the job's destructor still writes to the counter.
  std::vector<uint32_t> polled;
  int deleted = 0;
  {
    AsyncJobManager manager(nullptr, 0);
    EXPECT_EQ(manager.u32AddJob(nullptr), CEM_E_FAILED);
    // A job whose send fails is not taken: the caller still owns it.
    auto* refused = new CountingJob(1, CEM_E_INVALID_ARG, &polled, &deleted);
    EXPECT_EQ(manager.u32AddJob(refused), CEM_E_INVALID_ARG);
    EXPECT_EQ(CemTestAccess::pending(manager), 0u);
    // The refused job was not deleted by the manager, so the test has to do it. For jobs that were
    // taken, the same delete would free them twice.
    delete refused;
    EXPECT_EQ(deleted, 1);
    auto* a = new CountingJob(1, CEM_S_OK, &polled, &deleted);
    auto* b = new CountingJob(2, CEM_S_OK, &polled, &deleted);
    auto* c = new CountingJob(1, CEM_S_OK, &polled, &deleted);
    auto* never = new CountingJob(-1, CEM_S_OK, &polled, &deleted);
    for (AsyncJobBase* job : {static_cast<AsyncJobBase*>(a), static_cast<AsyncJobBase*>(b),
                              static_cast<AsyncJobBase*>(c), static_cast<AsyncJobBase*>(never)})
      EXPECT_EQ(manager.u32AddJob(job), CEM_S_OK);
    // The ids are noted before the first pass, because that pass deletes a and c and their objects
    // cannot be read afterwards.
    const uint32_t ids[] = {CemTestAccess::jobId(*a), CemTestAccess::jobId(*b), CemTestAccess::jobId(*c),
                            CemTestAccess::jobId(*never)};
    // All four are polled in the order added, even though a finishes first. Then a and c are gone:
    // with the refused job that makes 3 deletions, and b and the endless job remain.
    manager.vExecuteJobsBackgroundWorker();
    EXPECT_EQ(polled, (std::vector<uint32_t>{ids[0], ids[1], ids[2], ids[3]}));
    EXPECT_EQ(CemTestAccess::pending(manager), 2u);
    EXPECT_EQ(deleted, 3);
    polled.clear();
    // Now b reaches its second poll and ends, which makes 4 deletions. Removing jobs in the first
    // pass has not changed the order of the rest.
    manager.vExecuteJobsBackgroundWorker();
    EXPECT_EQ(polled, (std::vector<uint32_t>{ids[1], ids[3]}));
    EXPECT_EQ(CemTestAccess::pending(manager), 1u);
    EXPECT_EQ(deleted, 4);
    manager.vPrintJobs();
  }
  // The manager's end deletes what is still pending.
  EXPECT_EQ(deleted, 5);
}

// The id of the thread of this process that carries the name; 0 for none.
pid_t threadNamed(const std::string& name) {
  // Linux lists each thread of the process as a folder named by its id, with the thread's name in
  // the file comm. A name is cut to 15 characters there, so only shorter names can be found by a
  // full comparison; the one used below has 13.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    if (std::getline(comm, text) && text == name) return static_cast<pid_t>(std::stol(task.path().filename()));
  }
  return 0;
}

// The job thread carries the interface number in its name and ends with its
// owner, also when no response ever came.
TEST(CemAsyncJobs, TheJobThreadIsNamedAfterTheInterfaceAndEndsWithItsOwner) {
  InstanceData data;
  // The number is set before the job management is created, since the thread takes it into its
  // name when it starts.
  ASSERT_EQ(data.u32SetInterfaceNumber(3), CEM_S_OK);
  InstanceData* instance = &data;
  // The id is kept outside the block because the check for the ended thread comes after its owner
  // is gone.
  pid_t tid = 0;
  {
    AsyncJobMgmt mgmt(nullptr, &instance);
    EXPECT_EQ(mgmt.u32GetObjectStatus(), CEM_S_OK);
    // The thread may need a moment after its creation until its name can be seen. The loop asks
    // every 5 ms and gives up after about 10 seconds, so a missing thread fails the test instead
    // of hanging it.
    for (int i = 0; i < 2000 && (tid = threadNamed("ecmAsyncMgmt3")) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(tid, 0);
    data.u32SetAsyncJobMgmtThreadEvent();  // an empty pass
  }
  // The owner has joined the thread. The kernel wakes the joiner before it
  // takes the ended thread's task out of /proc, so the entry may linger for
  // a moment; it goes without anything else happening. A thread still
  // running would stay.
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(tid);
  bool gone = false;
  // The same limit of about 10 seconds applies to the end of the thread, and the loop stops at the
  // first look that finds the entry gone.
  for (int i = 0; i < 2000 && !(gone = !std::filesystem::exists(task)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(gone);
}

// The link layer's function table is read by the cycle while a load may
// replace it: a reader always gets one whole table.
TEST(CemInstanceData, LinkLayerFunctionTableIsReadWhole) {
  InstanceData data;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> torn{0};
  std::thread writer([&] {
    // Every slot of one written table carries the same number.
    constexpr size_t kSlots = sizeof(rEMLL_ECM_IP_CORE_FUNCTION_ITF) / sizeof(uintptr_t);
    // The writer has no count of its own and runs until the reader is done, so every read can meet
    // a write in progress.
    for (uintptr_t i = 1; !stop.load(); ++i) {
      uintptr_t slots[kSlots];
      std::fill(std::begin(slots), std::end(slots), i);
      rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
      // The number goes in byte by byte through memcpy, because function pointers may not be
      // accessed as integers directly. These tables are only stored and compared; calling an entry
      // would jump to a meaningless address.
      std::memcpy(&table, slots, sizeof table);
      data.u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table);
    }
  });
  std::thread reader([&] {
    constexpr size_t kSlots = sizeof(rEMLL_ECM_IP_CORE_FUNCTION_ITF) / sizeof(uintptr_t);
    for (int n = 0; n < 100000; ++n) {
      rEMLL_ECM_IP_CORE_FUNCTION_ITF table;
      data.u32GetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table);
      uintptr_t slots[kSlots];
      std::memcpy(slots, &table, sizeof table);
      // In a whole table all slots are equal to the first. A table mixed from two writes has at
      // least one slot with another number, and each of those is counted.
      for (const uintptr_t slot : slots)
        if (slot != slots[0]) ++torn;
    }
    stop = true;
  });
  reader.join();
  writer.join();
  EXPECT_EQ(torn.load(), 0u);
}

// The master record is written by hooks and read whole by the cycle and the
// nodes: a reader never sees a half-written update.
TEST(CemInstanceData, MasterRecordReadersNeverSeeTornUpdates) {
  MasterStaticRecord record;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> torn{0};
  std::thread writer([&] {
    // One number is spread over several members of different size, so each read can be checked
    // against itself without knowing which write it came from.
    for (uint32_t i = 1; !stop.load(); ++i) {
      rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC r{};
      r.u32MasterStateCurrent = i;
      r.u32SendOffsetNs = i;
      // Both halves carry the number: 2 gives 0x0000000200000002. A 64-bit value written in two
      // steps would show different halves.
      r.u64BaseCycleStartTimeCalcNs = (static_cast<uint64_t>(i) << 32) | i;
      // The block takes the low byte of the number, so 0x1FF fills it with 0xFF. It repeats every
      // 256 writes and is therefore checked together with the full numbers.
      std::memset(r.abyDcmOnlineInfo, static_cast<int>(i & 0xFF), sizeof r.abyDcmOnlineInfo);
      record.writeAll(&r);
    }
  });
  std::thread reader([&] {
    for (int n = 0; n < 200000; ++n) {
      rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC r;
      record.read(&r);
      // The first member read serves as the reference for the others. A record that is still all
      // zero passes as well, with 0 as its number.
      const uint32_t i = r.u32MasterStateCurrent;
      if (r.u32SendOffsetNs != i || r.u64BaseCycleStartTimeCalcNs != ((static_cast<uint64_t>(i) << 32) | i) ||
          r.abyDcmOnlineInfo[47] != static_cast<uint8_t>(i & 0xFF))
        ++torn;
    }
    stop = true;
  });
  reader.join();
  writer.join();
  EXPECT_EQ(torn.load(), 0u);
}

// The instance's texts are written on the configuration path while the
// nodes' threads read them: a reader gets the one text or the other whole,
// never the head of a long one behind a short one.
TEST(CemInstanceData, TextsAreReadWhileTheyAreReplaced) {
  using Get = uint32_t (InstanceData::*)(char*, size_t) const;
  using Set = uint32_t (InstanceData::*)(const char*);
  const struct {
    const char* what;
    Get get;
    Set set;
  } texts[] = {
      {"instance name", &InstanceData::u32GetInstanceName, &InstanceData::u32SetInstanceName},
      {"folder name", &InstanceData::u32GetFolderName, &InstanceData::u32SetFolderName},
      {"input address", &InstanceData::u32GetDataLayerRtInputUri, &InstanceData::u32SetDataLayerRtInputUri},
  };
  const std::string shortText = "m1";
  // 511 characters is the longest text that is accepted, which makes the copy as long as possible
  // and the difference to the two-character text as large as possible.
  const std::string longText(511, 'x');
  for (const auto& t : texts) {
    InstanceData data;
    // The short text is stored before the writer starts. Otherwise an early read could return the
    // empty text of a new instance, which would be counted as mixed.
    ASSERT_EQ((data.*t.set)(shortText.c_str()), CEM_S_OK) << t.what;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> mixed{0};
    std::thread writer([&] {
      for (uint64_t i = 0; !stop.load(); ++i) (data.*t.set)((i % 2 != 0 ? longText : shortText).c_str());
    });
    for (int n = 0; n < 50000; ++n) {
      char buffer[CEM_TEXT_SIZE];
      // A mismatch is counted and not asserted, because leaving the test here would destroy the
      // running writer thread and end the whole program. A failed read counts as well: the buffer
      // is large enough for both texts.
      if (cemFailed((data.*t.get)(buffer, sizeof buffer)) || (buffer != shortText && buffer != longText)) ++mixed;
    }
    stop = true;
    // The writer uses data and stop by reference, so it has to end before this round of the loop
    // does and both are destroyed.
    writer.join();
    EXPECT_EQ(mixed.load(), 0u) << t.what;
  }
}

}  // namespace

}  // namespace cem_test
