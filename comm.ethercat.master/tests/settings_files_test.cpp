// ethercat.ini and instances.ini: reading, defaults, refusals and writing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cem_results.h"
#include "cem_test_support.h"
#include "features/instance_mgmt/instances_ini.h"
#include "features/master_config/master_config_inst.h"
#include "features/settings_files/ethercat_ini.h"

namespace cem_test {
namespace {

// Checks how ethercat.ini and instances.ini are read and written, and how the loaded settings
// become the records handed to the stack. The fixtures write an INI text into a temporary
// directory, parse that file with the object under test and read the outcome back through getters.
// The master configuration fixture goes one step further: loading stores settings in an
// InstanceData object, and the stack's records are then built from there. Within one test the
// parsing object is usually kept across several parses, so later checks also depend on a new parse
// replacing the values of the one before.
class CemEthercatIni : public ::testing::Test {
 protected:
  // The path and m_ini are the same for each call, so a second parse in one test also shows
  // whether a value from the first text survives. The result code is returned unchecked because
  // several tests expect a failure.
  uint32_t parse(const std::string& text) {
    const fs::path p = m_dir.path() / "ethercat.ini";
    writeText(p, text);
    return m_ini.u32ParseFile(p.c_str());
  }
  TempDir m_dir;
  EthercatIni m_ini;
};

// Pins the values a user gets from the built-in file. The resource is copied out to disk first, so
// it passes through the same parser as a file edited by hand.
TEST_F(CemEthercatIni, BuiltInDefaultFileReadsWithoutError) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(xResourceManager::poGetInstance()->u32GetResourcePointerByName("DEFAULT_ETHERCAT_INI", &data, &size), 0u);
  // The exact sizes are part of the check: any edit to a built-in text, even to its blank space,
  // changes the number expected here.
  EXPECT_EQ(size, 537u);
  ASSERT_EQ(xResourceManager::poGetInstance()->u32GetResourcePointerByName("DEFAULT_ETHERCAT_XML", &data, &size), 0u);
  EXPECT_EQ(size, 5408u);
  // An unknown resource name is answered with all bits set.
  EXPECT_EQ(xResourceManager::poGetInstance()->u32GetResourcePointerByName("NONE", &data, &size), 0xFFFFFFFFu);
  const fs::path p = m_dir.path() / "default.ini";
  ASSERT_EQ(xResourceManager::poGetInstance()->u32GetResourceFileByName("DEFAULT_ETHERCAT_INI", p.c_str(), true), 0u);
  ASSERT_EQ(m_ini.u32ParseFile(p.c_str()), CEM_S_OK);
  // These start at values that differ from the expected ones, such as mode 9 against 1 and cycle 0
  // against 2000, so a getter that writes nothing is noticed.
  uint32_t mode = 9, cycle = 0, wkc = 9;
  int32_t sync = 9, startup = 0;
  rCEM_TARGET_MODES targets{};
  rCEM_MASTER_TIMEOUTS timeouts{};
  rCEM_EOE_ENDPOINT_CONFIG_INFO eoe{};
  m_ini.u32GetConfigMode(&mode);
  m_ini.u32GetSyncMode(&sync);
  m_ini.u32GetCycleTimeUs(&cycle);
  m_ini.u32GetWkcErrorMode(&wkc);
  m_ini.u32GetStartupTargetMode(&startup);
  m_ini.u32GetTargetModes(&targets);
  m_ini.u32GetTimeouts(&timeouts);
  m_ini.u32GetEoeEndpointConfig(&eoe);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(sync, 0);
  EXPECT_EQ(cycle, 2000u);
  EXPECT_EQ(wkc, 0u);
  EXPECT_EQ(startup, 8);
  EXPECT_EQ(targets.eService, -1);
  EXPECT_EQ(targets.eSetup, -1);
  EXPECT_EQ(targets.eOperating, -1);
  EXPECT_EQ(timeouts.u32MasterStateChangeTimeoutMs, 60000u);
  EXPECT_EQ(timeouts.u32InitCommandRetryTimeoutMs, 10u);
  EXPECT_EQ(timeouts.u32MailboxCommandTimeoutMs, 10000u);
  EXPECT_EQ(timeouts.u32MailboxPollingCycleMs, 10u);
  EXPECT_EQ(eoe.u8Enabled, 0);
}

// A failed parse still leaves the getters usable: the cycle time and working-counter mode that the
// text does not give read as 0, and the startup target falls back to 8. Both 9s must be
// overwritten for this to pass.
TEST_F(CemEthercatIni, MissingConfigModeFailsButKeepsTheOtherValues) {
  EXPECT_EQ(parse("[EtherCAT.Master]\nSyncMode=FREERUN\n"), CEM_E_FAILED);
  uint32_t cycle = 9, wkc = 9;
  int32_t startup = 0;
  m_ini.u32GetCycleTimeUs(&cycle);
  m_ini.u32GetWkcErrorMode(&wkc);
  m_ini.u32GetStartupTargetMode(&startup);
  EXPECT_EQ(cycle, 0u);
  EXPECT_EQ(wkc, 0u);
  EXPECT_EQ(startup, 8);
}

// An existing file with no content gets the same failure code as a path that does not exist.
TEST_F(CemEthercatIni, MissingOrEmptyFileIsRefusedUnchanged) {
  const fs::path p = m_dir.path() / "none.ini";
  EXPECT_EQ(m_ini.u32ParseFile(p.c_str()), CEM_E_FAILED);
  EXPECT_EQ(parse(""), CEM_E_FAILED);
}

// One row of the table below. The mode is compared for refused texts too, where it has to read 0.
struct SyncCase {
  const char* text;
  int32_t mode;
  uint32_t result;
};

// The lower-case dc_enable row shows that case does not matter for that text. DCM_MASTER_SHIFT is
// refused just like bogus, although it looks like its accepted neighbours. DCM_AUTO is accepted
// with the negative value -1, so a negative mode must not be taken for an error.
TEST_F(CemEthercatIni, SyncModeTextsAsTable) {
  const SyncCase cases[] = {{"dc_enable", 2, CEM_S_OK},
                            {"DCM_MASTER_SHIFT", 0, CEM_E_FAILED},
                            {"DCM_LINK_LAYER_REF_CLOCK_DEV", 5, CEM_S_OK},
                            {"DCM_AUTO", -1, CEM_S_OK},
                            {"bogus", 0, CEM_E_FAILED}};
  for (const auto& c : cases) {
    // A fresh object for each row keeps the mode of an earlier row from passing as the result of a
    // refused one.
    EthercatIni ini;
    const fs::path p = m_dir.path() / "s.ini";
    writeText(p, std::string("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=") + c.text + "\nCycleTimeUs=1000\n");
    EXPECT_EQ(ini.u32ParseFile(p.c_str()), c.result) << c.text;
    // 99 is no row's expected mode, so the getter has to write its answer after a refusal as well.
    int32_t mode = 99;
    ini.u32GetSyncMode(&mode);
    EXPECT_EQ(mode, c.mode) << c.text;
  }
}

// Follows the two shift times through three steps: no key, the older key alone, then the older key
// next to the newer ones. With no key and a 1000 us cycle both read 300000 ns, while the send
// offset and input shift read 0.
TEST_F(CemEthercatIni, DcDefaultsAndTheOlderShiftKey) {
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=DC_ENABLE\nCycleTimeUs=1000\n"), CEM_S_OK);
  uint32_t out = 0, sync = 0, send = 9;
  int32_t in = 9;
  m_ini.u32GetOutputShiftTimeNs(&out);
  m_ini.u32GetSyncOffsetNs(&sync);
  m_ini.u32GetSendOffsetNs(&send);
  m_ini.u32GetInputShiftTimeNs(&in);
  EXPECT_EQ(out, 300000u);
  EXPECT_EQ(sync, 300000u);
  EXPECT_EQ(send, 0u);
  EXPECT_EQ(in, 0);
  // SyncShiftTimeNs alone fills both the output shift and the sync offset with 5000.
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=DC_ENABLE\nCycleTimeUs=1000\n"
                  "[EtherCAT.Master.DC]\nSyncShiftTimeNs=5000\n"),
            CEM_S_OK);
  m_ini.u32GetOutputShiftTimeNs(&out);
  m_ini.u32GetSyncOffsetNs(&sync);
  EXPECT_EQ(out, 5000u);
  EXPECT_EQ(sync, 5000u);
  // The specific keys win over the older one wherever they are given: 7000 and 1 are read, and
  // 5000 appears in neither.
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=DC_ENABLE\nCycleTimeUs=1000\n"
                  "[EtherCAT.Master.DC]\nSyncShiftTimeNs=5000\nOutputShiftTimeNs=7000\nSyncOffsetNs=1\n"),
            CEM_S_OK);
  m_ini.u32GetOutputShiftTimeNs(&out);
  m_ini.u32GetSyncOffsetNs(&sync);
  EXPECT_EQ(out, 7000u);
  EXPECT_EQ(sync, 1u);
}

// The keys are well formed and the parse succeeds, yet the getters answer 0. Switching a file to
// FREERUN therefore needs no removal of its DC section.
TEST_F(CemEthercatIni, FreerunIgnoresEveryDcKey) {
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=1000\n"
                  "[EtherCAT.Master.DC]\nOutputShiftTimeNs=7000\nSendOffsetNs=3\nInputShiftTimeNs=-5\n"),
            CEM_S_OK);
  uint32_t out = 9, send = 9;
  int32_t in = 9;
  m_ini.u32GetOutputShiftTimeNs(&out);
  m_ini.u32GetSendOffsetNs(&send);
  m_ini.u32GetInputShiftTimeNs(&in);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(send, 0u);
  EXPECT_EQ(in, 0);
}

// Contrasts input that is tolerated with input that is refused. 12ab gives cycle time 0 rather
// than 12, so leading digits are not taken on their own; the unlisted WkcErrorMode falls back to
// 0, and the unknown key, the line without an equals sign and the extra section do not fail the
// parse.
TEST_F(CemEthercatIni, BadValuesGiveDefaultsOrRefusals) {
  // Not a number, unknown key and section, unlisted working-counter mode.
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=12ab\n"
                  "WkcErrorMode=SOMETHING\nUnknown=1\nno equals sign here\n[Other]\nx=y\n"),
            CEM_S_OK);
  uint32_t cycle = 9, wkc = 9;
  m_ini.u32GetCycleTimeUs(&cycle);
  m_ini.u32GetWkcErrorMode(&wkc);
  EXPECT_EQ(cycle, 0u);
  EXPECT_EQ(wkc, 0u);
  EXPECT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nStartupTargetMode=BOOTSTRAP\n"),
            CEM_E_FAILED);
  int32_t startup = 0;
  m_ini.u32GetStartupTargetMode(&startup);
  // After this refused parse the getter answers 1, not the 8 that is read when the key is absent.
  EXPECT_EQ(startup, 1);
}

// A unit name of 128 characters is not taken (the unit stays, nameless); a
// name of 127 is; the endpoint's texts are cut to 63 characters.
TEST_F(CemEthercatIni, LongUnitNamesStayEmptyAndEndpointTextsAreCut) {
  // The two names lie on either side of the length limit. The address is 80 digits without a dot,
  // so the test also shows that the endpoint's address text is stored without being checked as an
  // address.
  const std::string fits(127, 'n'), over(128, 'o'), address(80, '1');
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nMasterSyncUnits=" + fits + " " + over +
                  "\n[EtherCAT.Master.EoE.Endpoint]\nEnabled=yes\nIpAddress=" + address + "\n"),
            CEM_S_OK);
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO units[2];
  uint32_t count = 0;
  ASSERT_EQ(m_ini.u32GetMasterSyncUnits(units, 2, &count), CEM_S_OK);
  // The overlong name still counts, so the units after it would keep their index.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::string(units[0].acName), fits);
  EXPECT_STREQ(units[1].acName, "");
  rCEM_EOE_ENDPOINT_CONFIG_INFO eoe{};
  ASSERT_EQ(m_ini.u32GetEoeEndpointConfig(&eoe), CEM_S_OK);
  EXPECT_EQ(eoe.u8Enabled, 1);
  EXPECT_EQ(std::string(eoe.acIpAddress), address.substr(0, 63));
  // No subnet mask is given in the text; this is the default filled in for it.
  EXPECT_STREQ(eoe.acSubnetMask, "255.255.0.0");
}

// Parts missing at the end of a NetId become 0, so 1.2.3 is accepted as 1.2.3.0.0.0. The long run
// of digits without a dot is refused, and the record then holds six zeros.
TEST_F(CemEthercatIni, NetIdTexts) {
  struct Case {
    const char* text;
    uint8_t bytes[6];
    uint32_t result;
  };
  const Case cases[] = {{"192.168.0.10.1.1", {192, 168, 0, 10, 1, 1}, CEM_S_OK},
                        {"1.2.3", {1, 2, 3, 0, 0, 0}, CEM_S_OK},
                        {"123456789012345678901234", {0, 0, 0, 0, 0, 0}, CEM_E_FAILED}};
  for (const auto& c : cases) {
    rCEM_AOE_NET_ID id;
    // The 0x55 filling proves that the zero bytes are really written, in the refused case too.
    std::memset(&id, 0x55, sizeof id);
    EXPECT_EQ(EthercatIniTools::u32GetAoeNetId(c.text, &id), c.result) << c.text;
    EXPECT_EQ(std::memcmp(id.au8NetId, c.bytes, 6), 0) << c.text;
  }
}

// A limit is accepted when it has the form 2^n - 1, and n is the exponent: 3 gives 2 and 1023
// gives 10. 1000 lies between 511 and 1023 and is refused instead of being rounded. 4294967295 is
// 2^32 - 1 but is refused as well, which leaves 31 as the largest exponent.
TEST_F(CemEthercatIni, DeviationLimitExponents) {
  const std::pair<uint32_t, uint32_t> good[] = {{1, 1}, {3, 2}, {1023, 10}, {2147483647u, 31}};
  for (const auto& [limit, exponent] : good) {
    uint32_t e = 0;
    EXPECT_EQ(EthercatIniTools::u32ConvertDeviationLimitNsToExponent(limit, &e), CEM_S_OK) << limit;
    EXPECT_EQ(e, exponent);
  }
  for (uint32_t bad : {2u, 1000u, 4294967295u}) {
    uint32_t e = 7;
    EXPECT_EQ(EthercatIniTools::u32ConvertDeviationLimitNsToExponent(bad, &e), CEM_E_INVALID_ARG) << bad;
    // A refusal overwrites the caller's 7 with 0.
    EXPECT_EQ(e, 0u);
  }
  // Limit 0 is a case of its own: the call succeeds but leaves the output as it was, so a caller
  // must set the exponent beforehand.
  uint32_t e = 7;
  EXPECT_EQ(EthercatIniTools::u32ConvertDeviationLimitNsToExponent(0, &e), CEM_S_OK);
  EXPECT_EQ(e, 7u);
}

// A unit exists because it is listed in MasterSyncUnits; its section only adds details. B has no
// section and keeps id 0.
TEST_F(CemEthercatIni, MasterSyncUnitsWithAndWithoutSection) {
  ASSERT_EQ(parse("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nMasterSyncUnits=A B\n"
                  "[EtherCAT.Master.MasterSyncUnits.A]\nMsuId=1\n"),
            CEM_S_OK);
  rCEM_MASTER_SYNC_UNIT_CONFIG_INFO units[2];
  uint32_t count = 0;
  ASSERT_EQ(m_ini.u32GetMasterSyncUnits(units, 2, &count), CEM_S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(units[0].acName, "A");
  EXPECT_EQ(units[0].u16Id, 1);
  EXPECT_STREQ(units[1].acName, "B");
  EXPECT_EQ(units[1].u16Id, 0);
  // An array with room for fewer units than were parsed is refused rather than filled in part.
  EXPECT_EQ(m_ini.u32GetMasterSyncUnits(units, 1, &count), CEM_E_INVALID_ARG);
}

// Takes a set of values through a write and a read, then checks both answers of the overwrite flag
// on the file that now exists.
TEST_F(CemEthercatIni, WrittenFileReadsBackAndRefusesToOverwrite) {
  m_ini.u32SetConfigMode(1);
  m_ini.u32SetSyncMode(-1);
  m_ini.u32SetCycleTimeUs(500);
  rCEM_TARGET_MODES targets{eCEM_State_OP, eCEM_State_INIT, eCEM_State_DISCARD};
  m_ini.u32SetTargetModes(&targets);
  m_ini.u32SetStartupTargetMode(8);
  rCEM_AOE_NET_ID id{{5, 1, 2, 3, 1, 1}};
  m_ini.u32SetAoeNetId(&id);
  const fs::path p = m_dir.path() / "written.ini";
  ASSERT_EQ(m_ini.u32GenerateFile(p.c_str(), false), CEM_S_OK);
  const std::string text = readText(p);
  EXPECT_NE(text.find("SyncMode = DCM_AUTO"), std::string::npos) << text;
  EXPECT_NE(text.find("Enabled = FALSE"), std::string::npos);
  // A second object does the reading, so the values can only come from the file and not from what
  // m_ini still holds.
  EthercatIni back;
  ASSERT_EQ(back.u32ParseFile(p.c_str()), CEM_S_OK);
  int32_t sync = 0;
  back.u32GetSyncMode(&sync);
  EXPECT_EQ(sync, -1);
  rCEM_TARGET_MODES t{};
  back.u32GetTargetModes(&t);
  // The DISCARD state set above comes back as -2, so the third target mode must survive as a
  // negative number.
  EXPECT_EQ(t.eOperating, -2);
  rCEM_AOE_NET_ID readId{};
  back.u32GetAoeNetId(&readId);
  EXPECT_EQ(std::memcmp(readId.au8NetId, id.au8NetId, 6), 0);
  // Changes a value before the refused write, so that a file overwritten by mistake would differ
  // from the saved text.
  m_ini.u32SetCycleTimeUs(999);
  EXPECT_EQ(m_ini.u32GenerateFile(p.c_str(), false), CEM_E_FAILED);
  EXPECT_EQ(readText(p), text);
  ASSERT_EQ(m_ini.u32GenerateFile(p.c_str(), true), CEM_S_OK);
  EXPECT_NE(readText(p).find("CycleTimeUs = 999"), std::string::npos);
  // Neither the refused write nor the completed ones may leave a temporary file next to the
  // target.
  for (const auto& e : fs::directory_iterator(m_dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A value without a text fails the write, which still writes every other key.
TEST_F(CemEthercatIni, AValueWithoutATextFailsTheWriteButTheFileHoldsTheRest) {
  m_ini.u32SetConfigMode(1);
  // Mode 1 is the value that has no text here. The write then returns a failure although a file
  // was made, so a caller cannot conclude from the code that nothing is on disk.
  m_ini.u32SetSyncMode(1);
  m_ini.u32SetCycleTimeUs(750);
  const fs::path p = m_dir.path() / "partial.ini";
  EXPECT_EQ(m_ini.u32GenerateFile(p.c_str(), false), CEM_E_FAILED);
  const std::string text = readText(p);
  EXPECT_NE(text.find("CycleTimeUs = 750"), std::string::npos) << text;
  EXPECT_NE(text.find("ConfigMode = ENI_FILE"), std::string::npos) << text;
  // The key is left out altogether, not written with an empty value.
  EXPECT_EQ(text.find("SyncMode"), std::string::npos) << text;
}

// The master configuration: automatic choices and the stack's records.
class CemMasterConfig : public ::testing::Test {
 protected:
  // m_config receives the addresses of the two pointers, not the pointers themselves. Members are
  // initialised in the order of their declaration, so m_data must stay declared before m_config to
  // point at the instance by the time that constructor runs.
  CemMasterConfig() : m_data(new InstanceData()), m_config(&m_manager, &m_data) {}
  ~CemMasterConfig() override { delete m_data; }
  // Unlike the parse helper above, this goes through the configuration object, which stores its
  // result in m_data; the tests look there for the outcome.
  uint32_t load(const std::string& text) {
    const fs::path p = m_dir.path() / "ethercat.ini";
    writeText(p, text);
    return m_config.u32LoadIniFile(p.c_str());
  }
  TempDir m_dir;
  // Stays null throughout: the tests of this fixture run without a manager.
  ManagerData* m_manager = nullptr;
  InstanceData* m_data;
  MasterConfigInst m_config;
};

// The same text is loaded twice and only the link layer's support for a reference clock differs.
// With support the DCM mode is 4 and both offsets are taken as written; without it the mode is 1
// and the offsets are rearranged.
TEST_F(CemMasterConfig, AutoSyncModeFollowsTheReferenceClock) {
  const std::string ini = "[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=DCM_AUTO\nCycleTimeUs=1000\n"
                          "[EtherCAT.Master.DC]\nSendOffsetNs=100\nSyncOffsetNs=200\n";
  m_data->u32SetLinkLayerRefClockSupported(true);
  ASSERT_EQ(load(ini), CEM_S_OK);
  uECM_DCM_CONFIG_PARAMS dcm{};
  ASSERT_EQ(m_config.u32GetMasterDcmConfigParams(&dcm), CEM_S_OK);
  EXPECT_EQ(dcm.rCommon.eDcmMode, 4u);
  MasterActSettings act;
  m_data->u32GetMasterActSettings(&act);
  uint32_t send = 0, sync = 0;
  act.u32GetSendOffsetNs(&send);
  act.u32GetSyncOffsetNs(&sync);
  EXPECT_EQ(send, 100u);
  EXPECT_EQ(sync, 200u);

  m_data->u32SetLinkLayerRefClockSupported(false);
  ASSERT_EQ(load(ini), CEM_S_OK);
  ASSERT_EQ(m_config.u32GetMasterDcmConfigParams(&dcm), CEM_S_OK);
  EXPECT_EQ(dcm.rCommon.eDcmMode, 1u);
  // A fifth of the cycle: 1000 us are 1000000 ns, which gives 200000. The record test further down
  // sees 400000 for a cycle of 2000 us.
  EXPECT_EQ(dcm.rBusShift.u32InSyncLimtNs, 200000u);
  m_data->u32GetMasterActSettings(&act);
  act.u32GetSendOffsetNs(&send);
  act.u32GetSyncOffsetNs(&sync);
  EXPECT_EQ(send, 0u);
  // The send offset moves into the sync offset: 100 + 200 gives 300, and the send offset itself
  // becomes 0.
  EXPECT_EQ(sync, 300u);
}

// Service is AUTO and resolves to INIT, Operating has no key and resolves to OP, and Setup is
// DISCARD and resolves to UNKNOWN. UNKNOWN is thus an ordinary answer that comes with a success
// code.
TEST_F(CemMasterConfig, TargetStatesResolveAutoAndUnknown) {
  ASSERT_EQ(load("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=1000\n"
                 "[EtherCAT.Master.Ordix.ComponentState.Mapping.TargetModes]\nService=AUTO\nSetup=DISCARD\n"),
            CEM_S_OK);
  const std::pair<eCEM_SystemComponentState, eECM_State> cases[] = {
      {eCEM_SystemComponentState_SERVICE, eECM_State_INIT},
      {eCEM_SystemComponentState_SETUP, eECM_State_UNKNOWN},
      {eCEM_SystemComponentState_OPERATING, eECM_State_OP},
      {eCEM_SystemComponentState_NONE, eECM_State_UNKNOWN}};
  for (const auto& [state, bus] : cases) {
    // SAFEOP is not expected by any case, so an output left unwritten fails the comparison.
    eECM_State out = eECM_State_SAFEOP;
    EXPECT_EQ(m_config.u32GetTargetState(state, &out), CEM_S_OK);
    EXPECT_EQ(out, bus) << state;
  }
  eECM_State out;
  // A number outside the handled component states is an error, unlike NONE, which succeeds with
  // UNKNOWN.
  EXPECT_EQ(m_config.u32GetTargetState(static_cast<eCEM_SystemComponentState>(4), &out), CEM_E_INVALID_ARG);
}

// 1000 is not of the form 2^n - 1, so the load fails on the window limit. The rest of the text is
// valid, and a cycle of 1000 in the stored settings would mean that they were saved before the
// limit was checked.
TEST_F(CemMasterConfig, WrongDeviationLimitStoresNothing) {
  EXPECT_EQ(load("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=DC_ENABLE\nCycleTimeUs=1000\n"
                 "[EtherCAT.Master.DC.SyncWindowMonitoring]\nEnabled=TRUE\nDeviationLimitNs=1000\n"),
            CEM_E_FAILED);
  MasterIniSettings stored;
  m_data->u32GetMasterIniSettings(&stored);
  uint32_t cycle = 1;
  stored.u32GetMasterCycleTimeUs(&cycle);
  EXPECT_EQ(cycle, 0u);
}

// The NetId is stored already as the stack's record, and the master's own
// NetId is answered from it.
TEST_F(CemMasterConfig, AoeNetIdIsStoredInTheStacksRecord) {
  ASSERT_EQ(load("[EtherCAT.Master]\nConfigMode=ENI_FILE\nSyncMode=FREERUN\nCycleTimeUs=1000\n"
                 "[EtherCAT.Master.AoE]\nNetId=192.168.7.20.1.1\n"),
            CEM_S_OK);
  MasterIniSettings stored;
  m_data->u32GetMasterIniSettings(&stored);
  rECM_AOE_NET_ID netId{};
  ASSERT_EQ(stored.u32GetAoeNetId(&netId), CEM_S_OK);
  const uint8_t expected[6] = {192, 168, 7, 20, 1, 1};
  EXPECT_EQ(std::memcmp(netId.abyNetId, expected, 6), 0);
  MasterActSettings act;
  m_data->u32GetMasterActSettings(&act);
  // Cleared so that the second comparison cannot pass on bytes left from the first.
  netId = {};
  ASSERT_EQ(act.u32GetAoeNetId(&netId), CEM_S_OK);
  EXPECT_EQ(std::memcmp(netId.abyNetId, expected, 6), 0);
}

// No file is loaded beforehand, so these values must not depend on any settings. The record is
// filled with 0xFF first; a field that is skipped would keep those bits and fail the comparison.
TEST_F(CemMasterConfig, InitRecordIsTheStackConstants) {
  rECM_MASTER_INIT_PARAMS_TYPE02 init;
  std::memset(&init, 0xFF, sizeof init);
  ASSERT_EQ(m_config.u32GetMasterInitParams(&init), CEM_S_OK);
  const uint32_t expected[10] = {2, 2000, 2048, 32, 2, 2, 4096, 4, 1, 4};
  EXPECT_EQ(std::memcmp(&init, expected, sizeof expected), 0);
  EXPECT_EQ(init.u32Value52, 5u);
  EXPECT_EQ(init.abyReserved56[10], 0);
}

// The records handed to the stack carry the listed fields and zeros elsewhere,
// whatever the caller's record held and whatever else the settings keep.
TEST_F(CemMasterConfig, StackRecordsHoldOnlyTheirListedFields) {
  // The settings are put into m_data directly, without an INI file, so that they can hold values
  // such as the two extra timeout fields.
  MasterActSettings act;
  act.u32SetMasterConfigType(3);
  act.u32SetMasterSyncMode(eCEM_SyncMode_DCM_BUS_SHIFT);
  act.u32SetMasterCycleTimeUs(2000);
  act.u32SetOutputShiftTimeNs(12345);
  rECM_MASTER_TIMEOUTS timeouts{};
  timeouts.u32MasterStateChangeTimeoutMs = 11;
  timeouts.u32InitCommandRetryTimeoutMs = 12;
  timeouts.u32MailboxCommandTimeoutMs = 13;
  timeouts.u32MailboxPollingCycleMs = 14;
  timeouts.u16Value = 0x5A5A;  // kept by the settings, not part of the stack's record
  timeouts.u32Value = 0xA5A5A5A5u;
  act.u32SetMasterTimeouts(timeouts);
  ASSERT_EQ(m_data->u32SetMasterActSettings(&act), CEM_S_OK);

  uECM_MASTER_CONFIG_PARAMS config;
  std::memset(&config, 0xEE, sizeof config);
  ASSERT_EQ(m_config.u32GetMasterConfigParams(&config), CEM_S_OK);
  // The record is viewed as ten 32-bit words, its first 40 bytes. The four timeouts fill words 6
  // to 9, that is bytes 24 to 39, and everything from byte 40 on must be zero.
  uint32_t words[10];
  std::memcpy(words, config.abyRaw, sizeof words);
  EXPECT_EQ(words[0], 3u);
  EXPECT_EQ(words[2], 3u);  // DCM_BUS_SHIFT passed on
  EXPECT_EQ(words[3], 2000u);
  const uint32_t expectedTimeouts[4] = {11, 12, 13, 14};
  EXPECT_EQ(std::memcmp(words + 6, expectedTimeouts, sizeof expectedTimeouts), 0);
  // ASSERT stops at the first wrong byte, so a record with an unwritten tail gives one message
  // instead of one for each byte.
  for (size_t i = 40; i < sizeof config.abyRaw; ++i) ASSERT_EQ(config.abyRaw[i], 0) << "byte " << i;

  uECM_DCM_CONFIG_PARAMS dcm;
  std::memset(&dcm, 0xEE, sizeof dcm);
  ASSERT_EQ(m_config.u32GetMasterDcmConfigParams(&dcm), CEM_S_OK);
  // Of these words, 12345 is the output shift set above and 400000 is a fifth of the 2000 us cycle
  // in nanoseconds. The order is the layout the stack reads, so moving a field breaks this even
  // when its value is right.
  const uint32_t expectedDcm[10] = {1, 12345, 2, 3, 0, 1, 400000, 1500, 0, 0xFFFFFFFFu};
  EXPECT_EQ(std::memcmp(dcm.abyRaw, expectedDcm, sizeof expectedDcm), 0);
  EXPECT_EQ(dcm.rBusShift.u32InSyncSettleTimeMs, 1500u);
  EXPECT_EQ(dcm.rBusShift.u32DcmInSyncTimeoutMs, 0xFFFFFFFFu);
  for (size_t i = sizeof expectedDcm; i < sizeof dcm.abyRaw; ++i) ASSERT_EQ(dcm.abyRaw[i], 0) << "byte " << i;
}

// instances.ini
class CemInstancesIni : public ::testing::Test {
 protected:
  uint32_t parse(const std::string& text) {
    const fs::path p = m_dir.path() / "instances.ini";
    writeText(p, text);
    return m_ini.u32ParseFile(p.c_str());
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
  // after a failure the test goes on with the record it got. The record is returned by value, so
  // its texts must be used within the same expression, as the calls below do. A pointer kept for
  // later would dangle.
  rCEM_INSTANCES_INI_INSTANCE_PARAMS entry(uint32_t i) {
    rCEM_INSTANCES_INI_INSTANCE_PARAMS e{};
    EXPECT_EQ(m_ini.u32GetInstanceParams(i, &e), CEM_S_OK);
    return e;
  }
  TempDir m_dir;
  InstancesIni m_ini;
};

// Two blanks in a row and a tab separate names without creating empty ones, so three entries
// result. The entry for c has no section and still exists, with an empty folder name.
TEST_F(CemInstancesIni, NamesAreWordsAndSectionsAreOptional) {
  ASSERT_EQ(parse("[EtherCAT.Master]\nInstances=a  b\tc\n[EtherCAT.Master.Instances.a]\nFolderName=fa\nPort=lo\n"
                  "LinkLayer.Type=SocketApi\n"),
            CEM_S_OK);
  uint32_t n = 0;
  m_ini.u32GetNumInstances(&n);
  ASSERT_EQ(n, 3u);
  EXPECT_STREQ(entry(0).acName, "a");
  EXPECT_STREQ(entry(0).acFolderName, "fa");
  EXPECT_STREQ(entry(0).acPort, "lo");
  EXPECT_STREQ(entry(0).acLinkLayerType, "SocketApi");
  EXPECT_STREQ(entry(2).acName, "c");
  EXPECT_STREQ(entry(2).acFolderName, "");
}

// Both a path that climbs with .. and an absolute path are dropped. Only the folder name is
// emptied: the parse succeeds and the instance keeps its place, so a caller has to expect an entry
// without a folder.
TEST_F(CemInstancesIni, FolderNamesLeavingTheBundleFolderAreRefused) {
  ASSERT_EQ(parse("[EtherCAT.Master]\nInstances=a b c\n[EtherCAT.Master.Instances.a]\nFolderName=../../x\n"
                  "[EtherCAT.Master.Instances.b]\nFolderName=/etc\n[EtherCAT.Master.Instances.c]\nFolderName=ok\n"),
            CEM_S_OK);
  EXPECT_STREQ(entry(0).acFolderName, "");
  EXPECT_STREQ(entry(1).acFolderName, "");
  EXPECT_STREQ(entry(2).acFolderName, "ok");
}

// The name of 300 characters leaves an empty entry at index 0 instead of being cut or skipped, so
// b remains at index 1.
TEST_F(CemInstancesIni, LongNameGivesAnEmptyEntryAndMissingFileFails) {
  ASSERT_EQ(parse("[EtherCAT.Master]\nInstances=" + std::string(300, 'n') + " b\n"), CEM_S_OK);
  uint32_t n = 0;
  m_ini.u32GetNumInstances(&n);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(entry(0).acName, "");
  EXPECT_STREQ(entry(1).acName, "b");
  InstancesIni other;
  EXPECT_EQ(other.u32ParseFile((m_dir.path() / "missing.ini").c_str()), CEM_E_FAILED);
  // A file without the Instances key is valid and means no instances. It also replaces the two
  // entries that m_ini held from the first parse.
  EXPECT_EQ(parse("[EtherCAT.Master]\n"), CEM_S_OK);
  m_ini.u32GetNumInstances(&n);
  EXPECT_EQ(n, 0u);
}

// An entry with a port is written with the Port key alone, even though its link layer type is set;
// an entry without one gets the type and its arguments.
TEST_F(CemInstancesIni, WrittenFileHasPortOrLinkLayerKeys) {
  // The zero filling leaves the port of the second entry empty, which is what selects the link
  // layer keys for it.
  rCEM_INSTANCES_INI_INSTANCE_PARAMS e[2]{};
  std::strcpy(e[0].acName, "a");
  std::strcpy(e[0].acFolderName, "a");
  std::strcpy(e[0].acPort, "lo");
  std::strcpy(e[0].acLinkLayerType, "SocketApi");
  std::strcpy(e[1].acName, "b");
  std::strcpy(e[1].acFolderName, "b_000");
  std::strcpy(e[1].acLinkLayerType, "LinkDown");
  std::strcpy(e[1].acLinkLayerArgs, "--x");
  ASSERT_EQ(m_ini.u32SetInstanceParams(e, 2), CEM_S_OK);
  const fs::path p = m_dir.path() / "out.ini";
  // Without the overwrite flag the call is refused even though the file does not exist yet. This
  // differs from ethercat.ini, where the same flag allows a new file to be written.
  EXPECT_EQ(m_ini.u32GenerateFile(p.c_str(), false), CEM_E_INVALID_ARG);
  ASSERT_EQ(m_ini.u32GenerateFile(p.c_str(), true), CEM_S_OK);
  const std::string text = readText(p);
  // Compares the layout exactly, including the blank line between sections and the missing spaces
  // around the equals sign, which ethercat.ini does have.
  EXPECT_NE(text.find("[EtherCAT.Master]\nInstances=a b\n\n[EtherCAT.Master.Instances.a]\nFolderName=a\nPort=lo\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("LinkLayer.Type=SocketApi"), std::string::npos);
  EXPECT_NE(text.find("[EtherCAT.Master.Instances.b]\nFolderName=b_000\nLinkLayer.Type=LinkDown\nLinkLayer.Args=--x\n"),
            std::string::npos);
  InstancesIni back;
  ASSERT_EQ(back.u32ParseFile(p.c_str()), CEM_S_OK);
  uint32_t n = 0;
  back.u32GetNumInstances(&n);
  EXPECT_EQ(n, 2u);
}

}  // namespace
}  // namespace cem_test
