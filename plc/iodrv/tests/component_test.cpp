// The component as the runtime sees it: entry record, instance record,
// driver interface and its registration with the I/O manager.
#include <dlfcn.h>

#include <cstring>

#include "plc/runtime/plc_component.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::cmp::datalayer::test {
namespace {

// The entry record the component fills, read again through its library.
PlcComponentEntry entryRecord(PF_CM_CREATE_INSTANCE createInstance = &CMCreateInstance,
                              PF_CM_GET_API2 getApi2 = &CMGetAPI2) {
  PlcComponentEntry e{};
  void* lib = dlopen(testing_support::buildPath(PLC_IODRV_LIBRARY), RTLD_NOW | RTLD_NOLOAD);
  auto* entry = lib != nullptr ? reinterpret_cast<PF_COMPONENT_ENTRY>(dlsym(lib, "ComponentEntry")) : nullptr;
  e.pfCMRegisterAPI = &CMRegisterAPI;
  e.pfCMGetAPI = &CMGetAPI;
  e.pfCMCallHook = &CMCallHook;
  e.pfCMRegisterClass = &CMRegisterClass;
  e.pfCMCreateInstance = createInstance;
  e.pfCMRegisterAPI2 = &CMRegisterAPI2;
  e.pfCMGetAPI2 = getApi2;
  if (entry != nullptr) entry(&e);
  if (lib != nullptr) dlclose(lib);
  return e;
}

using IoDrvComponentTest = IoDrvTest;

TEST_F(IoDrvComponentTest, EntryRecordAndInstanceRecordFollowTheRuntimeConvention) {
  const PlcComponentEntry e = entryRecord();
  ASSERT_NE(e.pfCreateInstance, nullptr);
  EXPECT_EQ(e.cmpId, CMPID_PLC_IODRV_NODES);
  EXPECT_EQ(e.pfGetVersion(), 0x100u);

  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(e.pfCreateInstance(0x10012008, &r), nullptr);
  EXPECT_EQ(r, ERR_FAILED);
  auto* base = static_cast<PlcIoDrvBase*>(e.pfCreateInstance(CMPID_PLC_IODRV_NODES, nullptr));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->dwId, 0u);
  auto* bytes = reinterpret_cast<uint8_t*>(base);
  void* own = nullptr;
  std::memcpy(&own, bytes + 152, sizeof own);
  EXPECT_EQ(own, base) << "own-address handle at 152";

  const RTS_I32 before = base->iRefCount;
  r = ERR_OK;
  EXPECT_EQ(base->QueryInterface(base, 7, &r), nullptr);
  EXPECT_EQ(r, ERR_FAILED);
  EXPECT_EQ(base->iRefCount, before);
  auto* itf = static_cast<PlcIoDrvItf*>(base->QueryInterface(base, PLC_ITFID_IODRV, &r));
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(static_cast<void*>(itf), bytes + 48);
  EXPECT_EQ(base->iRefCount, before + 1);
  void* itfAddress = nullptr;
  std::memcpy(&itfAddress, bytes + 160, sizeof itfAddress);
  EXPECT_EQ(itfAddress, itf);
  EXPECT_EQ(itf->reserved0, nullptr);
  EXPECT_EQ(itf->reserved1, nullptr);
  // Identifier 0 answers the base, asked through the record or its interface.
  EXPECT_EQ(base->QueryInterface(itf, 0, &r), base);
  EXPECT_EQ(base->AddRef(base), before + 3);
  EXPECT_EQ(base->Release(base), before + 2);
  EXPECT_EQ(base->AddRef(nullptr), 0);
  EXPECT_EQ(base->Release(nullptr), 0);
  EXPECT_EQ(e.pfDeleteInstance(base), ERR_OK);
  EXPECT_EQ(base->iRefCount, before + 1);

  // Driver creation and information.
  r = ERR_OK;
  EXPECT_EQ(itf->IoDrvCreate(base, CMPID_PLC_IODRV_NODES, 1, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NOMEMORY);
  EXPECT_EQ(itf->IoDrvCreate(base, CMPID_PLC_IODRV_NODES, 1, nullptr), RTS_INVALID_HANDLE);
  EXPECT_EQ(itf->IoDrvCreate(base, CMPID_PLC_IODRV_NODES, 0, &r), base);
  EXPECT_EQ(r, ERR_OK);
  IoDrvInfo* info = nullptr;
  EXPECT_EQ(itf->IoDrvGetInfo(base, nullptr), ERR_PARAMETER);
  EXPECT_EQ(itf->IoDrvGetInfo(RTS_INVALID_HANDLE, &info), ERR_PARAMETER);
  // Only the driver's own record has an information record behind it.
  EXPECT_EQ(itf->IoDrvGetInfo(static_cast<RTS_HANDLE>(itf), &info), ERR_PARAMETER);
  EXPECT_EQ(info, nullptr);
  ASSERT_EQ(itf->IoDrvGetInfo(base, &info), ERR_OK);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(info), bytes + 168);
  EXPECT_EQ(info->wId, 0);
  EXPECT_EQ(info->wModuleType, 0xA5BE);
  EXPECT_EQ(info->hSpecific, RTS_INVALID_HANDLE);
  EXPECT_STREQ(info->szDriverName, "plc_iodrv_nodes");
  EXPECT_STREQ(info->szVendorName, "Velor Kelvane");
  EXPECT_STREQ(info->szDeviceName, "data layer");
  EXPECT_STREQ(info->szFirmwareVersion, "0.0.1.0");
  EXPECT_EQ(info->dwVersion, 0x100u);

  IoConfigConnector connector{};
  IoConfigConnector* list = nullptr;
  int count = 0;
  EXPECT_EQ(itf->IoDrvScanModules(base, &connector, &list, &count), ERR_NOT_SUPPORTED);
  EXPECT_EQ(itf->IoDrvStartBusCycle(base, &connector), ERR_NOT_SUPPORTED);
  EXPECT_EQ(itf->IoDrvGetModuleDiagnosis(base, &connector), ERR_NOT_SUPPORTED);
  EXPECT_EQ(connector.dwFlags, 0u);
  EXPECT_EQ(itf->IoDrvDelete(base, itf), ERR_OK);
}

// The runtime finds the component by its entry alone; every other function
// is reached through the records. Exported, a second driver's functions of
// the same names could stand in for these.
TEST(IoDrvLibrary, OnlyTheEntryIsFoundByName) {
  void* lib = dlopen(testing_support::buildPath(PLC_IODRV_LIBRARY), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(dlsym(lib, "ComponentEntry"), nullptr);
  for (const char* name :
       {"IoDrvCreate", "IoDrvDelete", "IoDrvGetInfo", "IoDrvGetModuleDiagnosis", "IoDrvReadInputs",
        "IoDrvScanModules", "IoDrvStartBusCycle", "IoDrvUpdateConfiguration", "IoDrvUpdateMapping",
        "IoDrvWriteOutputs", "ExportFunctions", "ImportFunctions", "CmpGetVersion", "CreateInstance",
        "DeleteInstance", "HookFunction", "AddRef", "Release", "QueryInterface"})
    EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

TEST_F(IoDrvComponentTest, HookThreeRegistersTheDriverAndHookThirteenWithdrawsIt) {
  // The fixture's CMInitComponent ran the init hooks: the driver is
  // registered and answers for the connectors it takes.
  RTS_RESULT r = ERR_OK;
  auto* base = static_cast<PlcIoDrvBase*>(CMCreateInstance(CMPID_PLC_IODRV_NODES, &r));
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(IoMgrRegisterInstance(base, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_DUPLICATE) << "registered at hook 3";
  EXPECT_EQ(base->hIoDrv, base);
  ASSERT_EQ(CMExitComponent(component), ERR_OK);
  EXPECT_EQ(IoMgrUnregisterInstance(base), ERR_INVALID_HANDLE) << "unregistered at hook 13";
  EXPECT_TRUE(logTexts().empty());
  // The registered base stays: a second hook 13 asks the I/O manager again,
  // logs its refusal, and queries and releases the base once more.
  const RTS_I32 count = base->iRefCount;
  EXPECT_EQ(entryRecord().pfHookFunction(CH_EXIT2, 0, 0), ERR_OK);
  EXPECT_EQ(base->iRefCount, count);
  const auto texts = logTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Could not unregister an instance of io driver, result = ERR_INVALID_HANDLE");
}

// Every creation and every query of the driver interface fills the record
// anew: what was written into it since does not stay.
TEST_F(IoDrvComponentTest, CreationAndQueryFillTheRecordEachTime) {
  const PlcComponentEntry e = entryRecord();
  auto* base = static_cast<PlcIoDrvBase*>(e.pfCreateInstance(CMPID_PLC_IODRV_NODES, nullptr));
  ASSERT_NE(base, nullptr);
  base->dwId = 5;
  ASSERT_EQ(e.pfCreateInstance(CMPID_PLC_IODRV_NODES, nullptr), base);
  EXPECT_EQ(base->dwId, 0u);
  auto* itf = static_cast<PlcIoDrvItf*>(base->QueryInterface(base, PLC_ITFID_IODRV, nullptr));
  ASSERT_NE(itf, nullptr);
  int other = 0;
  EXPECT_EQ(itf->IoDrvCreate(&other, CMPID_PLC_IODRV_NODES, 0, nullptr), static_cast<RTS_HANDLE>(&other));
  EXPECT_EQ(itf->pBase, static_cast<void*>(&other));
  EXPECT_EQ(base->QueryInterface(base, PLC_ITFID_IODRV, nullptr), itf);
  EXPECT_EQ(itf->pBase, static_cast<void*>(base));
  e.pfDeleteInstance(base);
  e.pfDeleteInstance(base);
  base->Release(base);
  base->Release(base);
}

std::string g_refused;
RTS_RESULT refusingGetApi2(const char* name, RTS_VOID_FCTPTR* fn, int option, RTS_UI32 sig, RTS_UI32 version) {
  if (g_refused == name) return ERR_NO_OBJECT;
  return CMGetAPI2(name, fn, option, sig, version);
}

TEST_F(IoDrvComponentTest, ImportsFailOnAMissingMandatoryFunctionEvenOneNeverCalled) {
  struct Case {
    const char* missing;
    RTS_RESULT expected;
  };
  const Case cases[] = {{"EventOpen", ERR_NO_OBJECT},
                        {"IoMgrConfigGetConnectorList", ERR_NO_OBJECT},
                        {"LogAdd", ERR_OK},
                        {"CMUtlMemCpy", ERR_OK}};
  for (const Case& c : cases) {
    g_refused = c.missing;
    PlcComponentEntry e = entryRecord();
    e.pfCMGetAPI2 = &refusingGetApi2;
    void* lib = dlopen(testing_support::buildPath(PLC_IODRV_LIBRARY), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto* entry = reinterpret_cast<PF_COMPONENT_ENTRY>(dlsym(lib, "ComponentEntry"));
    entry(&e);
    EXPECT_EQ(e.pfImportFunctions(), c.expected) << c.missing;
    dlclose(lib);
  }
  // A runtime that hands over no import function gets a refusal, not a call
  // through a null pointer; without a registration function the same.
  {
    PlcComponentEntry e = entryRecord();
    e.pfCMGetAPI2 = nullptr;
    e.pfCMRegisterAPI = nullptr;
    void* lib = dlopen(testing_support::buildPath(PLC_IODRV_LIBRARY), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    reinterpret_cast<PF_COMPONENT_ENTRY>(dlsym(lib, "ComponentEntry"))(&e);
    EXPECT_EQ(e.pfImportFunctions(), ERR_NOTINITIALIZED);
    EXPECT_EQ(e.pfExportFunctions(), ERR_NOTINITIALIZED);
    dlclose(lib);
  }
  // Back to the runtime's own services.
  g_refused.clear();
  EXPECT_EQ(entryRecord().pfImportFunctions(), ERR_OK);
  bool exportsSomething = false;
  for (const auto& api : plcrt::Sim::apis())
    if (api.cmpId == CMPID_PLC_IODRV_NODES) exportsSomething = true;
  EXPECT_FALSE(exportsSomething) << "no externals, no interface functions";
}

RTS_HANDLE noInstance(RTS_UI32, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_FAILED;
  return nullptr;
}

// A runtime without an instance for the class, and records that are not
// the driver's: logged or refused, never written through.
TEST_F(IoDrvComponentTest, HookThreeWithoutAnInstanceLogsAndForeignBasesAreLeftAlone) {
  PlcComponentEntry e = entryRecord(&noInstance);
  plcrt::Sim::clearLogRecord();
  EXPECT_EQ(e.pfHookFunction(CH_INIT2, 0, 0), ERR_OK);
  const auto texts = logTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Could not create an instance of io driver");
  e = entryRecord();

  auto* base = static_cast<PlcIoDrvBase*>(e.pfCreateInstance(CMPID_PLC_IODRV_NODES, nullptr));
  ASSERT_NE(base, nullptr);
  alignas(8) uint8_t foreign[352] = {};
  for (void* other : {static_cast<void*>(nullptr), static_cast<void*>(foreign)}) {
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(base->QueryInterface(other, PLC_ITFID_IODRV, &r), nullptr);
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(base->AddRef(other), 0);
    EXPECT_EQ(base->Release(other), 0);
  }
  for (uint8_t b : foreign) EXPECT_EQ(b, 0);
  e.pfDeleteInstance(base);
}

RTS_UI32 g_intSize = 2;
RTS_UI32 sizedType(int) { return g_intSize; }
RTS_RESULT sizingGetApi2(const char* name, RTS_VOID_FCTPTR* fn, int option, RTS_UI32 sig, RTS_UI32 version) {
  if (std::strcmp(name, "SysGetTypeSize") == 0) {
    *fn = reinterpret_cast<RTS_VOID_FCTPTR>(&sizedType);
    return ERR_OK;
  }
  return CMGetAPI2(name, fn, option, sig, version);
}

// The channel count is an INT of the size the runtime gives: a wider one
// counts, one narrower than the 16 bits read from it is refused.
TEST_F(IoDrvComponentTest, AChannelCountIsAnIntOfTheRuntimesSize) {
  struct Case {
    RTS_UI32 intSize;
    size_t descriptors;
    bool refused;
  };
  for (const Case c : {Case{4, 1, false}, Case{2, 1, false}, Case{1, 0, true}}) {
    g_intSize = c.intSize;
    ASSERT_EQ(entryRecord(&CMCreateInstance, &sizingGetApi2).pfImportFunctions(), ERR_OK);
    Param count = Param::count(0xA0010001, 1);
    count.bits = static_cast<RTS_UI16>(8 * c.intSize);
    HandConfig config({{0xA5B4, -1, {}},
                       {0xA5C8, 0, {Param::str(0x90000100, "plc/io", 0x32)}},
                       {0xA5D2, 1,
                        {Param::str(0xA0000000, "m"), Param::str(0xA0010000, "in"), count,
                         Param::str(0xA0010010, "a"), Param::channel(0xB0010010, 2, 8)}}});
    plcrt::Sim::clearLogRecord();
    EXPECT_EQ(itf()->IoDrvUpdateConfiguration(handle(), config.list(), config.count()), ERR_OK) << c.intSize;
    EXPECT_EQ(driver().descriptorCount(), c.descriptors) << c.intSize;
    EXPECT_EQ(logged("getIoParChannelNumber(): parameter ChannelNumber has wrong format"), c.refused) << c.intSize;
    EXPECT_EQ(itf()->IoDrvUpdateConfiguration(handle(), nullptr, 0), ERR_OK);
  }
  g_intSize = 2;
  EXPECT_EQ(entryRecord().pfImportFunctions(), ERR_OK);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
