// The data-layer component and the I/O driver in one process: each imports
// the runtime's functions by name into pointers of its own, so what one
// imports never changes what the other calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "testing/build_path.h"

namespace {

enum Component : int { kNodes = 0, kIoDrv = 1 };
const char* const kComponentNames[] = {"plc_nodes", "plc_iodrv_nodes"};
const char* const kLibraries[] = {testing_support::buildPath(PLC_NODES_LIBRARY), testing_support::buildPath(PLC_IODRV_LIBRARY)};

// Calls that reached the functions handed to one component.
struct Calls {
  std::atomic<int> logAdd{0};
  std::atomic<int> memCpy{0};
  std::atomic<int> eventOpen{0};
  std::atomic<int> eventClose{0};
  std::atomic<int> eventRegister{0};
  std::atomic<int> eventUnregister{0};
  void clear() {
    for (auto* c : {&logAdd, &memCpy, &eventOpen, &eventClose, &eventRegister, &eventUnregister}) c->store(0);
  }
};
std::array<Calls, 2> g_calls;
std::atomic<int> g_otherCalls{0};
int g_eventObject = 0;

template <int C>
RTS_RESULT logAdd(RTS_HANDLE, RTS_UI32, RTS_I32, RTS_RESULT, RTS_I32, const char*, ...) {
  ++g_calls[C].logAdd;
  return ERR_OK;
}
template <int C>
RTS_RESULT memCpy(void* destination, RTS_SIZE destinationSize, const void* source, RTS_SIZE count) {
  ++g_calls[C].memCpy;
  if (count > destinationSize) return ERR_PARAMETER;
  std::memmove(destination, source, count);
  return ERR_OK;
}
template <int C>
RTS_HANDLE eventOpen(RTS_UI32, RTS_UI32, RTS_RESULT* result) {
  ++g_calls[C].eventOpen;
  if (result != nullptr) *result = ERR_OK;
  return &g_eventObject;
}
template <int C>
RTS_RESULT eventClose(RTS_HANDLE) {
  ++g_calls[C].eventClose;
  return ERR_OK;
}
template <int C>
RTS_RESULT eventRegister(RTS_HANDLE, PF_EVENT_CALLBACK_FUNCTION, int) {
  ++g_calls[C].eventRegister;
  return ERR_OK;
}
template <int C>
RTS_RESULT eventUnregister(RTS_HANDLE, PF_EVENT_CALLBACK_FUNCTION) {
  ++g_calls[C].eventUnregister;
  return ERR_OK;
}
// Every other import resolves to this; the test calls none of them.
void otherFunction() { ++g_otherCalls; }

template <typename F>
RTS_VOID_FCTPTR asApi(F* function) {
  return reinterpret_cast<RTS_VOID_FCTPTR>(function);
}

// The runtime's get-API2 as one component sees it: the six functions both
// import are that component's own recorders.
template <int C>
RTS_RESULT getApi(const char* name, RTS_VOID_FCTPTR* function, int, RTS_UI32, RTS_UI32) {
  if (function == nullptr || name == nullptr) return ERR_PARAMETER;
  const std::string n = name;
  if (n == "LogAdd") *function = asApi(&logAdd<C>);
  else if (n == "CMUtlMemCpy") *function = asApi(&memCpy<C>);
  else if (n == "EventOpen") *function = asApi(&eventOpen<C>);
  else if (n == "EventClose") *function = asApi(&eventClose<C>);
  else if (n == "EventRegisterCallbackFunction") *function = asApi(&eventRegister<C>);
  else if (n == "EventUnregisterCallbackFunction") *function = asApi(&eventUnregister<C>);
  else *function = asApi(&otherFunction);
  return ERR_OK;
}

// Enters a component through its own library's "ComponentEntry".
PlcComponentEntry enter(Component c, PF_CM_GET_API2 getApi2) {
  PlcComponentEntry e{};
  e.pfCMGetAPI2 = getApi2;
  void* library = dlopen(kLibraries[c], RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr) << kLibraries[c] << " is not loaded with the program";
  if (library == nullptr) return e;
  auto* entry = reinterpret_cast<PF_COMPONENT_ENTRY>(dlsym(library, "ComponentEntry"));
  EXPECT_NE(entry, nullptr) << kComponentNames[c];
  if (entry != nullptr) {
    EXPECT_EQ(entry(&e), ERR_OK);
  }
  dlclose(library);
  return e;
}

TEST(PlcComponentsInOneProcess, EachComponentCallsTheFunctionsItImported) {
  PlcComponentEntry entries[2] = {enter(kNodes, &getApi<kNodes>), enter(kIoDrv, &getApi<kIoDrv>)};
  ASSERT_NE(entries[kNodes].pfImportFunctions, nullptr);
  ASSERT_NE(entries[kIoDrv].pfImportFunctions, nullptr);
  ASSERT_NE(entries[kIoDrv].pfHookFunction, nullptr);
  ASSERT_NE(entries[kNodes].pfImportFunctions, entries[kIoDrv].pfImportFunctions);

  // Whichever imports last, the other keeps its own functions.
  const Component orders[2][2] = {{kNodes, kIoDrv}, {kIoDrv, kNodes}};
  for (const auto& order : orders) {
    SCOPED_TRACE(std::string(kComponentNames[order[0]]) + " imports first");
    for (Component c : order) ASSERT_EQ(entries[c].pfImportFunctions(), ERR_OK) << kComponentNames[c];
    for (auto& calls : g_calls) calls.clear();

    // The data-layer component opens, registers, unregisters and closes its
    // runtime events.
    plc::cmp::datalayer::CmpDataLayer::instance().registerEvents();
    EXPECT_EQ(plc::cmp::datalayer::CmpDataLayer::instance().unregisterEvents(), 0u);
    EXPECT_GT(g_calls[kNodes].eventOpen.load(), 0);
    EXPECT_EQ(g_calls[kNodes].eventRegister.load(), g_calls[kNodes].eventOpen.load());
    EXPECT_EQ(g_calls[kNodes].eventUnregister.load(), g_calls[kNodes].eventOpen.load());
    EXPECT_EQ(g_calls[kNodes].eventClose.load(), g_calls[kNodes].eventOpen.load());

    // The driver logs that it got no instance to register (the entry record
    // has no create-instance service).
    EXPECT_EQ(entries[kIoDrv].pfHookFunction(CH_INIT2, 0, 0), ERR_OK);
    EXPECT_GT(g_calls[kIoDrv].logAdd.load(), 0);

    // Nothing reached the other component's functions.
    EXPECT_EQ(g_calls[kIoDrv].eventOpen.load(), 0);
    EXPECT_EQ(g_calls[kIoDrv].eventRegister.load(), 0);
    EXPECT_EQ(g_calls[kIoDrv].eventUnregister.load(), 0);
    EXPECT_EQ(g_calls[kIoDrv].eventClose.load(), 0);
    EXPECT_EQ(g_calls[kNodes].logAdd.load(), 0);
    EXPECT_EQ(g_calls[kNodes].memCpy.load() + g_calls[kIoDrv].memCpy.load(), 0);
  }
  EXPECT_EQ(g_otherCalls.load(), 0);
}

}  // namespace
