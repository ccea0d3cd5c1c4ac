// The component frame against the runtime stand-in: entry record,
// imports by name, exports, version, hooks and the central object.
#include <cstring>
#include <thread>

#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc_nodes_imports.h"
#include "tarn_datalayer.h"
#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

using plcrt::Sim;
using namespace ::plc::cmp::datalayer::imports;

// The component's functions as the runtime sees them: through the record
// that ComponentEntry fills, with the runtime's own services in it.
PlcComponentEntry enteredFrame() {
  PlcComponentEntry entry{};
  entry.pfCMRegisterAPI = &::CMRegisterAPI;
  entry.pfCMGetAPI = &::CMGetAPI;
  entry.pfCMCallHook = &::CMCallHook;
  entry.pfCMRegisterClass = &::CMRegisterClass;
  entry.pfCMCreateInstance = &::CMCreateInstance;
  entry.pfCMRegisterAPI2 = &::CMRegisterAPI2;
  entry.pfCMGetAPI2 = &::CMGetAPI2;
  EXPECT_EQ(ComponentEntry(&entry), ERR_OK);
  return entry;
}

RTS_RESULT hook(RTS_UI32 number) { return enteredFrame().pfHookFunction(number, 0, 0); }

TEST_F(NodesTest, LoadedComponentIsEnteredImportsEverythingAndFollowsTheHooks) {
  startRuntime();
  bool found = false;
  for (const auto& c : Sim::components())
    if (c.name == "plc_nodes") {
      found = true;
      EXPECT_EQ(c.cmpId, CMPID_PLC_NODES);
      EXPECT_TRUE(c.initialised);
    }
  EXPECT_TRUE(found);
  // With every import the object serves.
  uint32_t count = 0;
  EXPECT_EQ(CmpDataLayer::instance().getNumberOfApplications(count), ERR_OK);
  const PlcComponentEntry frame = enteredFrame();
  EXPECT_EQ(frame.cmpId, CMPID_PLC_NODES);
  EXPECT_EQ(frame.pfGetVersion(), 0x03050E00u);
  EXPECT_EQ(frame.pfCreateInstance, nullptr);
  EXPECT_EQ(frame.pfDeleteInstance, nullptr);
  // Every pointer of the table, including the PLC system library's
  // scheduler check under the name its component exports.
  EXPECT_NE(pfCmpCxSchedStateCheckSchedState.load(), nullptr);
  EXPECT_NE(pfAppDeleteApplications.load(), nullptr);
  EXPECT_NE(pfLogAdd.load(), nullptr);
  // The init hooks reached the component; the externals it registers are
  // those of the IEC client library, every one as an external: the blocks
  // and the two method-argument functions.
  bool init3 = false;
  for (const auto& h : Sim::hookRecord()) init3 = init3 || (h.component == "plc_nodes" && h.hook == CH_INIT3);
  EXPECT_TRUE(init3);
  for (const auto& api : Sim::apis())
    if (api.cmpId == CMPID_PLC_NODES) {
      EXPECT_EQ(api.flag, 1) << api.name;
      EXPECT_TRUE(api.name.rfind("dl_", 0) == 0 || api.name == "encodeinputstoflatbuffer" ||
                  api.name == "decodeflatbuffertooutputs")
          << api.name;
    }
}

TEST_F(NodesTest, MissingMandatoryImportFailsTheLoadAndKeepsEarlierPointers) {
  recorder().skip = "CmpCxSchedStateCheckSchedState";
  startRuntime(false);
  attachTrace();
  EXPECT_EQ(loadComponent(), ERR_NO_OBJECT);
  // The runtime's result is the report: the component adds no error of
  // its own.
  for (const std::string& text : traceTexts()) EXPECT_EQ(text.find("import"), std::string::npos) << text;
  EXPECT_NE(pfCMUtlCWToStr.load(), nullptr);  // resolved before the failure
  EXPECT_EQ(pfAsyncAdd3.load(), nullptr);     // after it: untouched
  // The object refuses instead of calling a missing function.
  uint32_t count = 0;
  EXPECT_EQ(CmpDataLayer::instance().getNumberOfApplications(count), ERR_NOTINITIALIZED);
  // So do the retain, settings and system services.
  EXPECT_EQ(CmpDataLayer::instance().saveRetainMemory(), ERR_NOTINITIALIZED);
  EXPECT_EQ(CmpDataLayer::instance().restoreRetainMemory(), ERR_NOTINITIALIZED);
  EXPECT_EQ(CmpDataLayer::instance().registerAppsForReboot({"Line"}), ERR_NOTINITIALIZED);
  std::string directory = "kept";
  EXPECT_EQ(CmpDataLayer::instance().getPlcWorkingDirectory(directory), ERR_NOTINITIALIZED);
  EXPECT_EQ(directory, "kept");
  comm::datalayer::DiagnosisT diagnosis;
  EXPECT_EQ(CmpDataLayer::instance().checkSchedState(diagnosis), ERR_NOTINITIALIZED);
  EXPECT_EQ(diagnosis.mainDiagnosisCode, 0u);
  // Arguments are still judged first: they need no runtime function.
  AppState state = 0;
  EXPECT_EQ(CmpDataLayer::instance().getStateOfApplication("", state), ERR_PARAMETER);
  EXPECT_EQ(CmpDataLayer::instance().resetApplication("App", AppReset{4}), ERR_PARAMETER);
  AppTaskInfo info;
  EXPECT_EQ(CmpDataLayer::instance().getTaskInformation("App", "", info), ERR_PARAMETER);
  EXPECT_EQ(CmpDataLayer::instance().loadApplications("", {"a.app"}), ERR_PARAMETER);
  EXPECT_EQ(CmpDataLayer::instance().loadApplications("/src", {}), ERR_PARAMETER);
  bool logged = false;
  for (const auto& entry : Sim::logRecord()) logged = logged || entry.text.find("ImportFunctions") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(NodesTest, SymbolAccessWithoutItsRuntimeFunctionsRefusesInsteadOfCalling) {
  // No runtime imported anything yet: the login and symbol functions are
  // missing, and calling one would jump through a null pointer.
  ASSERT_EQ(pfUserMgrLogin.load(), nullptr);
  ASSERT_EQ(pfIecVarAccInitVarInfo2.load(), nullptr);
  ASSERT_EQ(pfIecVarAccGetApplicationName.load(), nullptr);
  PlcSymbolHandler* handler = PlcSymbolHandler::instance();
  uint64_t handle = 7;
  EXPECT_EQ(handler->loginSymbolAccess("user", "secret", handle), ERR_NOTINITIALIZED);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(handler->logoutSymbolAccess(7), ERR_NOTINITIALIZED);
  RTS_HANDLE itf = nullptr;
  RTS_HANDLE node = nullptr;
  tagVariableInformationStruct3 info{};
  EXPECT_EQ(handler->getVarNodeInterfaceAndInfo("App.GVL.x", 0, itf, node, info), ERR_NOTINITIALIZED);
  EXPECT_EQ(handler->getIecSymItfHandleOfApp("App"), RTS_INVALID_HANDLE);
  std::string name = "stale";
  EXPECT_EQ(handler->getAppName(RTS_INVALID_HANDLE, name), ERR_NOTINITIALIZED);
  EXPECT_TRUE(name.empty());
}

// A runtime that answers success for a mandatory import but hands out no
// function: the import ends there as for a refusal, rather than leaving a
// null pointer the object would later call.
RTS_RESULT answersAsyncAdd3WithoutAFunction(const char* name, RTS_VOID_FCTPTR* function, int option,
                                            RTS_UI32 signature, RTS_UI32 version) {
  if (std::strcmp(name, "AsyncAdd3") == 0) {
    *function = nullptr;
    return ERR_OK;
  }
  return ::CMGetAPI2(name, function, option, signature, version);
}

TEST_F(NodesTest, AnImportAnsweredWithoutItsFunctionEndsTheImport) {
  startRuntime(false);
  PlcComponentEntry entry = enteredFrame();
  entry.pfCMGetAPI2 = &answersAsyncAdd3WithoutAFunction;
  ASSERT_EQ(ComponentEntry(&entry), ERR_OK);
  EXPECT_EQ(entry.pfImportFunctions(), ERR_NO_OBJECT);
  EXPECT_NE(pfCmpCxSchedStateCheckSchedState.load(), nullptr);  // resolved before it
  EXPECT_EQ(pfAsyncAdd3.load(), nullptr);
  EXPECT_EQ(pfAppStoreRetainsInFile.load(), nullptr);  // after it: untouched
  uint32_t count = 0;
  EXPECT_EQ(CmpDataLayer::instance().getNumberOfApplications(count), ERR_NOTINITIALIZED);
}

TEST_F(NodesTest, ExportBeforeTheRuntimeServicesAnswersNotInitialised) {
  // No record at all: nothing is filled, and the entry still succeeds.
  EXPECT_EQ(ComponentEntry(nullptr), ERR_OK);
  // An entry record without the runtime's services.
  PlcComponentEntry none{};
  ASSERT_EQ(ComponentEntry(&none), ERR_OK);
  EXPECT_EQ(none.pfExportFunctions(), ERR_NOTINITIALIZED);
  EXPECT_EQ(none.pfImportFunctions(), ERR_NOTINITIALIZED);
}

TEST_F(NodesTest, EveryHookAnswersZeroAndUnknownHooksAreTracedByNumber) {
  startRuntime();
  attachTrace();
  for (RTS_UI32 number : {1u, 2u, 9u, 18u, 20u, 3000u, 1000u, 2200u}) EXPECT_EQ(hook(number), ERR_OK) << number;
  EXPECT_TRUE(traced("HookFunction (9)"));
  EXPECT_TRUE(traced("HookFunction (3000)"));
  EXPECT_TRUE(traced("CH_EXIT_SYSTEM_TASKS"));
  // CH_INIT3 answers 0 and registers the runtime events again.
  EXPECT_EQ(hook(CH_INIT3), ERR_OK);
  EXPECT_GE(Sim::callbackCount(0x00010002, 2), 1u);
}

// CH_INIT3 registers the runtime events and starts the IEC client manager
// with its own client, CH_EXIT3 undoes both, and hook 20 lets the manager
// free the requests whose blocks went.
TEST_F(NodesTest, TheHooksRunTheEventsAndTheClientManager) {
  startRuntime();
  auto& manager = TarnDataLayerClientManager::instance();
  ASSERT_EQ(hook(CH_EXIT3), ERR_OK);
  EXPECT_EQ(manager.getClient(0), nullptr) << "the manager's own client went at CH_EXIT3";
  EXPECT_EQ(Sim::callbackCount(0x00010002, 2), 0u);
  EXPECT_EQ(Sim::callbackCount(0x00010001, 0x11), 0u);
  ASSERT_EQ(hook(CH_INIT3), ERR_OK);
  EXPECT_EQ(Sim::callbackCount(0x00010002, 2), 1u);
  EXPECT_EQ(Sim::callbackCount(0x00010001, 0x11), 1u);
  EXPECT_NE(manager.getClient(0), nullptr) << "the manager's own client was made at CH_INIT3";

  manager.init();  // last clean-up: now
  TarnRequest* request = TarnDataLayerClientManager::createClientRequest();
  request->state.store(DL_ASYNCSTATE_ACTIVE);
  manager.deleteClientRequest(request);  // still active: deferred
  ASSERT_EQ(requestsToDelete(), 1u);
  request->state.store(DL_ASYNCSTATE_DONE);
  setLastCleanupAgo(1001);
  EXPECT_EQ(hook(20), ERR_OK);
  EXPECT_EQ(requestsToDelete(), 0u) << "the communication cycle freed it";
}

// An event whose callback the runtime refuses is traced and closed again;
// the other events are registered all the same, and CH_EXIT3 leaves the
// refused one alone.
TEST_F(NodesTest, ARefusedEventRegistrationClosesThatEventAndKeepsTheOthers) {
  startRuntime();
  ASSERT_EQ(hook(CH_EXIT3), ERR_OK);
  // Someone else's registration of the same callback makes the runtime
  // refuse the component's own for "prepare download".
  RTS_RESULT result = ERR_FAILED;
  RTS_HANDLE taken = ::EventOpen(0x00010009, 2, &result);
  ASSERT_EQ(result, ERR_OK);
  ASSERT_EQ(::EventRegisterCallbackFunction(taken, &CmpDataLayer::CmpDataLayerEvent::callbackEvent, 0), ERR_OK);
  attachTrace();
  ASSERT_EQ(hook(CH_INIT3), ERR_OK);
  EXPECT_TRUE(traced("Could not register event '65545' of provider '2' ('"));
  EXPECT_FALSE(traced("Could not register event '65546'"));
  EXPECT_EQ(Sim::callbackCount(0x00010009, 2), 1u);
  EXPECT_EQ(Sim::callbackCount(0x0001000A, 2), 1u);
  EXPECT_EQ(Sim::callbackCount(0x00010002, 0x11), 1u);
  ASSERT_EQ(hook(CH_EXIT3), ERR_OK);
  EXPECT_EQ(Sim::callbackCount(0x0001000A, 2), 0u);
  EXPECT_EQ(Sim::callbackCount(0x00010009, 2), 1u) << "the refused event is not the component's to unregister";
  EXPECT_FALSE(traced("Could not unregister event"));
  EXPECT_FALSE(traced("Could not close event"));
  EXPECT_EQ(::EventUnregisterCallbackFunction(taken, &CmpDataLayer::CmpDataLayerEvent::callbackEvent), ERR_OK);
  EXPECT_EQ(::EventClose(taken), ERR_OK);
  ASSERT_EQ(hook(CH_INIT3), ERR_OK);
  EXPECT_EQ(Sim::callbackCount(0x00010009, 2), 1u);
}

TEST(CmpDataLayerInstance, ConcurrentFirstCallsMakeOneObject) {
  std::vector<CmpDataLayer*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &CmpDataLayer::instance(); });
  for (auto& t : threads) t.join();
  for (CmpDataLayer* p : seen) EXPECT_EQ(p, seen.front());
  uint32_t maximum = 0;
  EXPECT_EQ(seen.front()->getMaximumNumberOfApplications(maximum), ERR_OK);
  EXPECT_EQ(maximum, 10u);
}

TEST(PlcStatusDlResult, TableAndUnknownValues) {
  using namespace plc::system;
  const std::pair<int32_t, comm::datalayer::DlResult> cases[] = {
      {PLC_S_OK, DL_OK},
      {PLC_E_SUBSYSTEM, DL_SUBMODULE_FAILURE},
      {PLC_E_INVALID_ADDRESS, DL_INVALID_ADDRESS},
      {PLC_E_INVALID_ARGUMENTS, DL_INVALID_VALUE},
      {PLC_E_ALREADY_EXISTS, DL_ALREADY_EXISTS},
      {PLC_E_INVALID_OP_MODE, DL_INVALID_OPERATION_MODE},
      {PLC_E_TYPE_MISMATCH, DL_TYPE_MISMATCH},
      {PLC_E_LOCK_TIMEOUT, DL_TIMEOUT},
      {PLC_E_CREATE_INSTANCE, DL_CREATION_FAILED},
      {PLC_E_NOT_INITIALIZED, DL_NOT_INITIALIZED},
      {PLC_E_NAME_TOO_LONG, DL_FAILED},
      {15, DL_FAILED},
      {-1, DL_FAILED},
  };
  for (const auto& [status, expected] : cases)
    EXPECT_EQ(convertPlcStatusDlResult(static_cast<PlcStatus>(status)), expected) << status;
}

TEST(DateAndTimeOf, EpochAndALeapDay) {
  const DateAndTime epoch = toDateAndTime(0);
  EXPECT_EQ(epoch.year, 1970u);
  EXPECT_EQ(epoch.month, 1u);
  EXPECT_EQ(epoch.day, 1u);
  EXPECT_EQ(epoch.hour, 0u);
  EXPECT_EQ(epoch.dayOfWeek, 4u);
  EXPECT_EQ(epoch.dayOfYear, 1u);
  const DateAndTime leap = toDateAndTime(1709208000);  // 2024-02-29 12:00:00, a Thursday
  EXPECT_EQ(leap.year, 2024u);
  EXPECT_EQ(leap.month, 2u);
  EXPECT_EQ(leap.day, 29u);
  EXPECT_EQ(leap.hour, 12u);
  EXPECT_EQ(leap.dayOfWeek, 4u);
  EXPECT_EQ(leap.dayOfYear, 60u);
  EXPECT_EQ(toDateAndTime(1710028800).dayOfWeek, 7u);  // 2024-03-10, a Sunday
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
