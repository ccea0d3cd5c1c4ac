// Component manager, hooks and events as components see them.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "toy_components.h"
#include "testing/build_path.h"

namespace plcrt::testing {
namespace {

using Hooks = std::vector<RTS_UI32>;

Hooks hooksOf(const std::string& component) {
  Hooks out;
  for (auto& h : Sim::hookRecord())
    if (h.component == component) out.push_back(h.hook);
  return out;
}

const Hooks kStartHooks = {CH_INIT, CH_INIT2, CH_INIT3, CH_PRE_INIT3, CH_INIT_COMM, CH_INIT_TASKS, CH_INIT_FINISHED};
const Hooks kAllHooks = {CH_INIT,  CH_INIT2,     CH_INIT3, CH_PRE_INIT3, CH_INIT_COMM, CH_INIT_TASKS,
                         CH_INIT_FINISHED, CH_EXIT_COMM, CH_EXIT3, CH_EXIT2, CH_EXIT};

class ComponentManagerTest : public RuntimeTest {
 protected:
  void startStep() {
    Sim::setMode(Mode::Step);
    ASSERT_EQ(Sim::start(writeConfig("[CmpApp]\n")), ERR_OK);
  }
};

TEST_F(ComponentManagerTest, StaticComponentSeesEntryRecordImportsAndRecordsHooksInOrder) {
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  startStep();
  const PlcComponentEntry* seen = toy_static_seen();
  EXPECT_EQ(seen->pfCMRegisterAPI, &CMRegisterAPI);
  EXPECT_EQ(seen->pfCMGetAPI, &CMGetAPI);
  EXPECT_EQ(seen->pfCMCallHook, &CMCallHook);
  EXPECT_EQ(seen->pfCMRegisterClass, &CMRegisterClass);
  EXPECT_EQ(seen->pfCMCreateInstance, &CMCreateInstance);
  EXPECT_EQ(seen->pfCMRegisterAPI2, &CMRegisterAPI2);
  EXPECT_EQ(seen->pfCMGetAPI2, &CMGetAPI2);
  EXPECT_EQ(toy_static_import_result(), ERR_OK);
  EXPECT_TRUE(toy_static_optional_missing());
  EXPECT_EQ(CMGetCurrentHook(), static_cast<RTS_UI32>(CH_COMM_CYCLE));
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  const RTS_UI32* hooks = nullptr;
  int n = toy_static_hooks(&hooks);
  EXPECT_EQ(Hooks(hooks, hooks + n), kAllHooks);
  EXPECT_EQ(hooksOf("toy_static"), kAllHooks);
  EXPECT_EQ(CMGetCurrentHook(), 0u);
}

TEST_F(ComponentManagerTest, StaticComponentsAreEnteredInRegistrationOrderAndDuplicatesRefused) {
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  EXPECT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_DUPLICATE);
  EXPECT_EQ(PlcRegisterStaticComponent(nullptr, toy_static__Entry), ERR_PARAMETER);
  EXPECT_EQ(PlcRegisterStaticComponent("x", nullptr), ERR_PARAMETER);
  EXPECT_EQ(PlcRegisterStaticComponent(std::string(PLC_MAX_NAME + 1, 'n').c_str(), toy_static__Entry), ERR_PARAMETER);
  startStep();
  auto list = Sim::components();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "toy_static");
  EXPECT_EQ(list[0].cmpId, TOY_STATIC_ID);
  char name[32];
  EXPECT_EQ(CMGetCmpName(TOY_STATIC_ID, name, sizeof name), ERR_OK);
  EXPECT_STREQ(name, "toy_static");
  char tiny[4];
  EXPECT_EQ(CMGetCmpName(TOY_STATIC_ID, tiny, sizeof tiny), ERR_BUFFERSIZE);
  EXPECT_STREQ(tiny, "toy");
  EXPECT_EQ(CMGetCmpName(TOY_STATIC_ID, name, 0), ERR_PARAMETER);
  EXPECT_EQ(CMGetCmpName(0x12345, name, sizeof name), ERR_NO_OBJECT);
}

TEST_F(ComponentManagerTest, ExportedExternalsAreFoundByNameSignatureAndVersion) {
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  startStep();
  struct Case {
    const char* name;
    RTS_UI32 signature;
    RTS_UI32 version;
    RTS_RESULT expected;
  };
  const Case cases[] = {
      {"toy_add", 0, 0, ERR_OK},
      {"toy_add", TOY_ADD_SIGNATURE, TOY_ADD_VERSION, ERR_OK},
      {"toy_add", TOY_ADD_SIGNATURE + 1, TOY_ADD_VERSION, ERR_SIGNATURE_MISMATCH},
      {"toy_add", TOY_ADD_SIGNATURE, TOY_ADD_VERSION + 1, ERR_VERSION_MISMATCH},
      {"toy_nothing", 0, 0, ERR_NO_OBJECT},
      {"ToyStaticHello", 0, 0, ERR_OK},
      {"SysTimeGetMs", 0, 0, ERR_OK},
  };
  for (auto& c : cases) {
    RTS_VOID_FCTPTR fn = reinterpret_cast<RTS_VOID_FCTPTR>(1);
    EXPECT_EQ(CMGetAPI2(c.name, &fn, CM_IMPORT_REQUIRED, c.signature, c.version), c.expected) << c.name;
    EXPECT_EQ(fn == nullptr, c.expected != ERR_OK) << c.name;
  }
  ToyAddRecord r{2, 3, 0, 0};
  EXPECT_EQ(Sim::callExternal("toy_add", TOY_ADD_SIGNATURE, TOY_ADD_VERSION, &r), ERR_OK);
  EXPECT_EQ(r.sum, 5);
  EXPECT_EQ(Sim::callExternal("toy_add", 1, 1, &r), ERR_SIGNATURE_MISMATCH);
  RTS_VOID_FCTPTR fn;
  EXPECT_EQ(CMGetAPI2(nullptr, &fn, 0, 0, 0), ERR_PARAMETER);
  EXPECT_EQ(CMGetAPI2("toy_add", nullptr, 0, 0, 0), ERR_PARAMETER);
  EXPECT_EQ(CMGetAPI2("toy_add", &fn, 7, 0, 0), ERR_PARAMETER);
}

void apiA() {}
void apiB() {}

TEST_F(ComponentManagerTest, SecondRegistrationOfNameSignatureVersionIsRefusedAndKeepsTheFirst) {
  startStep();
  auto a = reinterpret_cast<RTS_VOID_FCTPTR>(&apiA);
  auto b = reinterpret_cast<RTS_VOID_FCTPTR>(&apiB);
  EXPECT_EQ(CMRegisterAPI2("dup_fn", a, 1, 0x11, 0x22), ERR_OK);
  EXPECT_EQ(CMRegisterAPI2("dup_fn", b, 1, 0x11, 0x22), ERR_DUPLICATE);
  EXPECT_EQ(CMRegisterAPI2("dup_fn", b, 1, 0x11, 0x23), ERR_OK);
  RTS_VOID_FCTPTR fn = nullptr;
  EXPECT_EQ(CMGetAPI2("dup_fn", &fn, 0, 0x11, 0x22), ERR_OK);
  EXPECT_EQ(fn, a);
  // A table with a duplicate registers none of its rows.
  const PlcApiEntry table[] = {{a, "tab_one", 1, 1}, {b, "dup_fn", 0x11, 0x22}, {nullptr, nullptr, 0, 0}};
  EXPECT_EQ(CMRegisterAPI(table, 0, CM_API_FLAG_EXTERNAL, 0x99), ERR_DUPLICATE);
  EXPECT_EQ(CMGetAPI2("tab_one", &fn, 0, 0, 0), ERR_NO_OBJECT);
  const PlcApiEntry unnamed[] = {{a, nullptr, 1, 1}, {nullptr, nullptr, 0, 0}};
  EXPECT_EQ(CMRegisterAPI(unnamed, 0, CM_API_FLAG_EXTERNAL, 0x99), ERR_PARAMETER);
  EXPECT_EQ(CMRegisterAPI(nullptr, 0, 0, 0x99), ERR_PARAMETER);
  EXPECT_EQ(CMRegisterAPI(table, 0, 5, 0x99), ERR_PARAMETER);
}

TEST_F(ComponentManagerTest, DynamicComponentLoadsInitialisesWithHooksAndUnloadsCleanly) {
  startStep();
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = CMLoadComponent3("toy_dynamic", testing_support::buildPath(PLCRT_TOY_DYNAMIC), 2, &r);
  ASSERT_EQ(r, ERR_OK) << Sim::lastLoadError();
  ASSERT_NE(h, RTS_INVALID_HANDLE);
  EXPECT_EQ(CMGetComponentByName("toy_dynamic", &r), h);
  ASSERT_EQ(CMInitComponent(h), ERR_OK);
  // Init hooks run at once because the runtime is up.
  EXPECT_EQ(hooksOf("toy_dynamic"), kStartHooks);
  using Calls = int (*)();
  RTS_VOID_FCTPTR fn = nullptr;
  ASSERT_EQ(CMGetAPI2("ToyDynamicCalls", &fn, 0, 0, 0), ERR_OK);
  auto calls = reinterpret_cast<Calls>(fn);
  ASSERT_EQ(CMGetAPI2("ToyDynamicOptionalMissing", &fn, 0, 0, 0), ERR_OK);
  EXPECT_EQ(reinterpret_cast<Calls>(fn)(), 1);
  RTS_I32 mul[3] = {6, 7, 0};
  EXPECT_EQ(Sim::callExternal("toy_dyn_mul", TOY_MUL_SIGNATURE, TOY_MUL_VERSION, mul), ERR_OK);
  EXPECT_EQ(mul[2], 42);
  Sim::raise(TOY_EVENT_ID, TOY_EVENT_PROVIDER, 1, 1, nullptr);
  EXPECT_EQ(calls(), 1);
  auto log = Sim::logRecord();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto& e) { return e.text == "toy dynamic at CH_INIT3"; }));

  using HooksFn = int (*)(const RTS_UI32**);
  ASSERT_EQ(CMGetAPI2("ToyDynamicHooks", &fn, 0, 0, 0), ERR_OK);
  auto ownHooks = reinterpret_cast<HooksFn>(fn);
  const RTS_UI32* seen = nullptr;
  int n = ownHooks(&seen);
  EXPECT_EQ(Hooks(seen, seen + n), kStartHooks);  // as the component itself recorded them

  ASSERT_EQ(CMUnloadComponent(h), ERR_OK);
  EXPECT_EQ(hooksOf("toy_dynamic"), kAllHooks);
  EXPECT_EQ(CMGetAPI2("ToyDynamicCalls", &fn, 0, 0, 0), ERR_NO_OBJECT);
  EXPECT_EQ(CMGetAPI2("toy_dyn_mul", &fn, 0, 0, 0), ERR_NO_OBJECT);
  EXPECT_EQ(Sim::callbackCount(TOY_EVENT_ID, TOY_EVENT_PROVIDER), 0u);
  Sim::raise(TOY_EVENT_ID, TOY_EVENT_PROVIDER, 1, 1, nullptr);  // nothing left to call
  EXPECT_EQ(CMUnloadComponent(h), ERR_INVALID_HANDLE);
}

// An application whose task calls an external of a component being
// unloaded is stopped first: no cycle calls into the library once it goes.
TEST_F(ComponentManagerTest, UnloadingAComponentStopsTheApplicationsThatCallIt) {
  startStep();
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = CMLoadComponent3("toy_dynamic", testing_support::buildPath(PLCRT_TOY_DYNAMIC), 2, &r);
  ASSERT_EQ(r, ERR_OK) << Sim::lastLoadError();
  ASSERT_EQ(CMInitComponent(h), ERR_OK);
  std::ifstream in(fixture("toy_app.app"));
  nlohmann::json app = nlohmann::json::parse(in);
  app["symbols"] = nlohmann::json::array();
  app["tasks"] = nlohmann::json::array({{{"name", "MainTask"},
                                         {"kind", "cyclic"},
                                         {"interval", 1000},
                                         {"priority", 1},
                                         {"body",
                                          {{{"name", "toy_dyn_mul"},
                                            {"signature", TOY_MUL_SIGNATURE},
                                            {"version", TOY_MUL_VERSION},
                                            {"offset", 16},
                                            {"size", 12}}}}}});
  std::string why;
  ASSERT_EQ(Sim::downloadText(app.dump(), "mul.app", &why), ERR_OK) << why;
  APPLICATION* running = AppFindApplicationByName("ToyApp", &r);
  ASSERT_NE(running, nullptr);
  ASSERT_EQ(AppStartApplication(running), ERR_OK);
  ASSERT_EQ(Sim::step(3), ERR_OK);
  const std::uint32_t before = Sim::taskCycles("ToyApp", "MainTask");
  EXPECT_GT(before, 0u);

  ASSERT_EQ(CMUnloadComponent(h), ERR_OK);
  ASSERT_EQ(Sim::step(3), ERR_OK);
  EXPECT_EQ(Sim::taskCycles("ToyApp", "MainTask"), before) << "the application no longer runs";
  auto log = Sim::logRecord();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto& e) {
    return e.text == "application 'ToyApp' stopped: a component it calls is removed";
  }));
}

TEST_F(ComponentManagerTest, UnloadWaitsForARunningCallbackOfTheComponentAndNoneRunsAfterwards) {
  startStep();
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = CMLoadComponent3("toy_dynamic", testing_support::buildPath(PLCRT_TOY_DYNAMIC), 2, &r);
  ASSERT_EQ(r, ERR_OK) << Sim::lastLoadError();
  ASSERT_EQ(CMInitComponent(h), ERR_OK);
  RTS_VOID_FCTPTR fn = nullptr;
  ASSERT_EQ(CMGetAPI2("ToyDynamicCalls", &fn, 0, 0, 0), ERR_OK);
  auto calls = reinterpret_cast<int (*)()>(fn);
  ASSERT_EQ(CMGetAPI2("ToyDynamicBlock", &fn, 0, 0, 0), ERR_OK);
  auto block = reinterpret_cast<void (*)(int)>(fn);
  // The library stays mapped while the test holds it, so its functions
  // may be called after the unload.
  void* keep = dlopen(testing_support::buildPath(PLCRT_TOY_DYNAMIC), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(keep, nullptr);
  block(1);
  std::thread raiser([] { Sim::raise(TOY_EVENT_ID, TOY_EVENT_PROVIDER, 1, 1, nullptr); });
  while (calls() == 0) std::this_thread::yield();
  std::atomic<bool> unloaded{false};
  std::thread unloader([&] {
    EXPECT_EQ(CMUnloadComponent(h), ERR_OK);
    unloaded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(unloaded.load());
  block(0);
  raiser.join();
  unloader.join();
  EXPECT_TRUE(unloaded.load());
  Sim::raise(TOY_EVENT_ID, TOY_EVENT_PROVIDER, 1, 1, nullptr);
  EXPECT_EQ(calls(), 1);
  dlclose(keep);
}

TEST_F(ComponentManagerTest, LibraryNamedWithoutFolderIsFoundInTheDynamicComponentsPath) {
  std::string path = testing_support::buildPath(PLCRT_TOY_DYNAMIC);
  auto slash = path.rfind('/');
  ASSERT_EQ(PlcSetPathOfDynamicComponents(path.substr(0, slash).c_str()), ERR_OK);
  EXPECT_EQ(Sim::dynamicComponentPath(), path.substr(0, slash));
  EXPECT_EQ(PlcSetPathOfDynamicComponents(nullptr), ERR_PARAMETER);
  startStep();
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = CMLoadComponent3("toy_dynamic", path.substr(slash + 1).c_str(), 2, &r);
  EXPECT_EQ(r, ERR_OK) << Sim::lastLoadError();
  EXPECT_EQ(CMLoadComponent3("toy_dynamic", path.substr(slash + 1).c_str(), 2, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_DUPLICATE);
  EXPECT_EQ(CMUnloadComponent(h), ERR_OK);
}

TEST_F(ComponentManagerTest, DynamicComponentInitialisedBeforeStartGetsTheStartHooksOnce) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = CMLoadComponent3("toy_dynamic", testing_support::buildPath(PLCRT_TOY_DYNAMIC), 2, &r);
  ASSERT_EQ(r, ERR_OK) << Sim::lastLoadError();
  ASSERT_EQ(CMInitComponent(h), ERR_OK);
  EXPECT_TRUE(hooksOf("toy_dynamic").empty());  // not up yet
  startStep();
  EXPECT_EQ(hooksOf("toy_dynamic"), kStartHooks);
  RTS_VOID_FCTPTR fn;
  EXPECT_EQ(CMGetAPI2("toy_dyn_mul", &fn, 0, TOY_MUL_SIGNATURE, TOY_MUL_VERSION), ERR_OK);
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  EXPECT_EQ(hooksOf("toy_dynamic"), kAllHooks);
}

// A component initialised while the start runs (here by another
// component at CH_INIT_TASKS, as a bundle's start may do from its own
// thread) gets each init hook once, not CH_INIT_FINISHED twice.
TEST_F(ComponentManagerTest, DynamicComponentInitialisedDuringTheStartGetsEachStartHookOnce) {
  static auto entry = [](PlcComponentEntry* e) -> RTS_RESULT {
    e->cmpId = 0x20000011;
    e->pfHookFunction = [](RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) -> RTS_RESULT {
      if (hook != CH_INIT_TASKS) return ERR_OK;
      RTS_RESULT r = ERR_FAILED;
      RTS_HANDLE dynamic = CMLoadComponent3("toy_dynamic", testing_support::buildPath(PLCRT_TOY_DYNAMIC), 2, &r);
      return r == ERR_OK ? CMInitComponent(dynamic) : r;
    };
    return ERR_OK;
  };
  ASSERT_EQ(PlcRegisterStaticComponent("initialiser", +entry), ERR_OK);
  startStep();
  EXPECT_EQ(hooksOf("toy_dynamic"), kStartHooks);
  ASSERT_EQ(PlcExitAsync(), ERR_OK);
  EXPECT_EQ(hooksOf("toy_dynamic"), kAllHooks);
}

TEST_F(ComponentManagerTest, LoadedButUninitialisedComponentGetsNoHooks) {
  startStep();
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = CMLoadComponent3("toy_dynamic", testing_support::buildPath(PLCRT_TOY_DYNAMIC), 2, &r);
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(CMCallHook(CH_INIT3, 0, 0, 0), ERR_OK);
  EXPECT_TRUE(hooksOf("toy_dynamic").empty());
  EXPECT_EQ(CMUnloadComponent(h), ERR_OK);
}

TEST_F(ComponentManagerTest, InterfaceFunctionsAreNotCallableAsExternals) {
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  startStep();
  int record = 0;
  EXPECT_EQ(Sim::callExternal("ToyStaticHello", 0, 0, &record), ERR_APP_UNRESOLVED_REFERENCE);
}

std::atomic<RTS_UI32> g_exceptionCode{0};
TEST_F(ComponentManagerTest, ExceptionEventCarriesThreadAndCode) {
  startStep();
  RTS_RESULT r;
  RTS_HANDLE h = EventOpen(EVT_Exception, PLC_CMPID_EXCEPT, &r);
  ASSERT_EQ(EventRegisterCallbackFunction(h, [](EventParam* p) {
    auto* e = static_cast<EVTPARAM_Exception*>(p->pParameter);
    if (p->usParamId == 1 && p->usVersion >= 2 && e->ulOSThreadHandle == 42) g_exceptionCode = e->ulException;
  }, 0), ERR_OK);
  Sim::raiseException(42, 0x0051);
  EXPECT_EQ(g_exceptionCode.load(), 0x51u);
  EventClose(h);
}

TEST_F(ComponentManagerTest, LoadOfMissingLibraryOrLibraryWithoutEntryAnswersDlerrorAndRegistersNothing) {
  startStep();
  struct Case {
    const char* library;
    const char* inError;
  };
  const Case cases[] = {{"/nonexistent/libnothing.so", "libnothing.so"}, {testing_support::buildPath(PLCRT_NO_ENTRY), "ComponentEntry"}};
  for (auto& c : cases) {
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(CMLoadComponent3("broken", c.library, 2, &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_NO_OBJECT);
    EXPECT_NE(Sim::lastLoadError().find(c.inError), std::string::npos) << Sim::lastLoadError();
    EXPECT_EQ(CMGetComponentByName("broken", &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_NO_OBJECT);
  }
  RTS_RESULT r;
  EXPECT_EQ(CMLoadComponent3(nullptr, "x", 2, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_PARAMETER);
  EXPECT_EQ(CMLoadComponent3("x", "", 2, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(ComponentManagerTest, ForeignInvalidAndNullHandlesAnswerInvalidHandle) {
  startStep();
  int notIssued = 0;
  for (RTS_HANDLE h : {RTS_INVALID_HANDLE, static_cast<RTS_HANDLE>(nullptr), static_cast<RTS_HANDLE>(&notIssued)}) {
    EXPECT_EQ(CMInitComponent(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(CMExitComponent(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(CMUnloadComponent(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(EventClose(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(EventRegisterCallbackFunction(h, [](EventParam*) {}, 0), ERR_INVALID_HANDLE);
    EXPECT_EQ(EventUnregisterCallbackFunction(h, [](EventParam*) {}), ERR_INVALID_HANDLE);
    EXPECT_EQ(EventPost(h, nullptr), ERR_INVALID_HANDLE);
    EXPECT_EQ(SchedPostExternalEvent(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(SchedUnregisterExternalEvent(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(SysSemEnter(h), ERR_INVALID_HANDLE);
    EXPECT_EQ(SysFileClose(h), ERR_INVALID_HANDLE);
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(AppGetState(static_cast<APPLICATION*>(h), &r), AS_UNKNOWN);
    EXPECT_EQ(r, ERR_INVALID_HANDLE);
    EXPECT_EQ(AppStartApplication(static_cast<APPLICATION*>(h)), ERR_INVALID_HANDLE);
    EXPECT_EQ(IecTaskGetDesc(h), nullptr);
  }
}

TEST_F(ComponentManagerTest, SecondStartWhileRunningIsRefusedAndExitFromNothingAnswersNotInitialised) {
  EXPECT_EQ(PlcExitAsync(), ERR_NOTINITIALIZED);
  startStep();
  EXPECT_EQ(PlcStartAsync(writeConfig("").c_str()), ERR_INVALID_STATE);
  EXPECT_EQ(PlcExitAsync(), ERR_OK);
  EXPECT_EQ(PlcStartAsync(nullptr), ERR_PARAMETER);
}

TEST_F(ComponentManagerTest, UnreadableOrMalformedConfigurationFailsStartAndEntersNoComponent) {
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  const std::string cases[] = {base + "/missing.cfg", writeFile("bad.cfg", "[Section\nkey=value\n")};
  for (auto& cfg : cases) {
    EXPECT_EQ(PlcStartAsync(cfg.c_str()), ERR_FILE_ERROR) << cfg;
    EXPECT_EQ(CMGetCurrentHook(), 0u);
    EXPECT_EQ(toy_static_seen()->cmpId, 0u);
    EXPECT_TRUE(Sim::components().empty());
  }
  auto log = Sim::logRecord();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().text.find("bad.cfg"), std::string::npos) << log.back().text;
}

// The callback blocks until told to go on; the unregistering thread must wait
// for it.
std::atomic<int> g_inCallback{0};
std::atomic<bool> g_release{false};
std::atomic<int> g_calls{0};
void blockingCallback(EventParam*) {
  g_calls.fetch_add(1);
  g_inCallback.store(1);
  while (!g_release.load()) std::this_thread::yield();
  g_inCallback.store(0);
}

TEST_F(ComponentManagerTest, UnregisterWaitsForARunningCallbackAndNoCallStartsAfterwards) {
  startStep();
  g_inCallback = 0;
  g_release = false;
  g_calls = 0;
  RTS_RESULT r;
  RTS_HANDLE h = EventOpen(0x7FFE0001, 0x7FFE, &r);
  ASSERT_EQ(r, ERR_OK);
  ASSERT_EQ(EventRegisterCallbackFunction(h, blockingCallback, 0), ERR_OK);
  EXPECT_EQ(EventRegisterCallbackFunction(h, blockingCallback, 0), ERR_DUPLICATE);
  std::thread raiser([] { Sim::raise(0x7FFE0001, 0x7FFE, 1, 1, nullptr); });
  while (g_inCallback.load() == 0) std::this_thread::yield();
  std::atomic<bool> unregistered{false};
  std::thread remover([&] {
    EXPECT_EQ(EventUnregisterCallbackFunction(h, blockingCallback), ERR_OK);
    unregistered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(unregistered.load());
  g_release = true;
  remover.join();
  raiser.join();
  EXPECT_TRUE(unregistered.load());
  EXPECT_EQ(g_inCallback.load(), 0);
  Sim::raise(0x7FFE0001, 0x7FFE, 1, 1, nullptr);
  EXPECT_EQ(g_calls.load(), 1);
  EXPECT_EQ(EventUnregisterCallbackFunction(h, blockingCallback), ERR_NO_OBJECT);
  EXPECT_EQ(EventClose(h), ERR_OK);
  EXPECT_EQ(EventClose(h), ERR_INVALID_HANDLE);
}

RTS_HANDLE g_selfHandle;
void unregistersItself(EventParam*) { EventUnregisterCallbackFunction(g_selfHandle, unregistersItself); }

TEST_F(ComponentManagerTest, CallbackMayUnregisterItselfWithoutDeadlock) {
  startStep();
  RTS_RESULT r;
  g_selfHandle = EventOpen(0x7FFE0002, 0x7FFE, &r);
  ASSERT_EQ(EventRegisterCallbackFunction(g_selfHandle, unregistersItself, 0), ERR_OK);
  Sim::raise(0x7FFE0002, 0x7FFE, 1, 1, nullptr);
  EXPECT_EQ(Sim::callbackCount(0x7FFE0002, 0x7FFE), 0u);
  EXPECT_EQ(EventClose(g_selfHandle), ERR_OK);
}

TEST_F(ComponentManagerTest, RealTimeModeRunsCommCycleAndStopsRepeatedly) {
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  Sim::setCommCyclePeriod(std::chrono::microseconds(500));
  std::string cfg = writeConfig("[CmpApp]\n");
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Sim::start(cfg), ERR_OK);
    EXPECT_EQ(CMGetCurrentHook(), static_cast<RTS_UI32>(CH_COMM_CYCLE));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(PlcExitAsync(), ERR_OK);
  }
}

int g_instance;
RTS_HANDLE createInstance(RTS_UI32 classId, RTS_RESULT* r) {
  if (r != nullptr) *r = classId == 0x20000020 ? ERR_OK : ERR_FAILED;
  return classId == 0x20000020 ? &g_instance : nullptr;
}

TEST_F(ComponentManagerTest, RegisteredClassesCreateTheirInstancesThroughTheirComponent) {
  static auto entry = [](PlcComponentEntry* e) -> RTS_RESULT {
    e->cmpId = 0x20000020;
    e->pfCreateInstance = createInstance;
    return e->pfCMRegisterClass != nullptr ? ERR_OK : ERR_FAILED;
  };
  ASSERT_EQ(PlcRegisterStaticComponent("toy_class", +entry), ERR_OK);
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  startStep();
  EXPECT_EQ(CMRegisterClass(0x20000020, 0x20000020), ERR_OK);
  EXPECT_EQ(CMRegisterClass(0x20000020, 0x20000020), ERR_DUPLICATE);
  EXPECT_EQ(CMRegisterClass(TOY_STATIC_ID, 0x30), ERR_NOT_SUPPORTED);  // no create-instance function
  EXPECT_EQ(CMRegisterClass(0x12345678, 0x31), ERR_NO_OBJECT);
  RTS_RESULT r = ERR_FAILED;
  EXPECT_EQ(CMCreateInstance(0x20000020, &r), &g_instance);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(CMCreateInstance(0x20000020, nullptr), &g_instance);
  EXPECT_EQ(CMCreateInstance(0x777, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NO_OBJECT);
}

TEST_F(ComponentManagerTest, ComponentWhoseEntryFailsIsNotEntered) {
  toy_static_fail_entry(1);
  ASSERT_EQ(PlcRegisterStaticComponent("toy_static", toy_static__Entry), ERR_OK);
  startStep();
  auto list = Sim::components();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].entered);
  EXPECT_TRUE(hooksOf("toy_static").empty());
  RTS_VOID_FCTPTR fn;
  EXPECT_EQ(CMGetAPI2("toy_add", &fn, 0, 0, 0), ERR_NO_OBJECT);
}

}  // namespace
}  // namespace plcrt::testing
