// Link-layer loading and parameter records; the trace units.
#include <gtest/gtest.h>

#include <functional>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cem_results.h"
#include "cem_test_support.h"
#include "ethercat_master/ethercat_master.h"
#include "ecatlink/link_contract.h"
#include "features/data_holders/instance_data.h"
#include "features/instance_mgmt/instance_mgmt_man_new.h"
#include "features/trace_mgmt/trace_mgmt_man.h"
#include "features/link_layer/link_layer_man.h"
#include "features/trace_mgmt/cem_trace.h"
#include "platform/logsvc/log_services.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

class CemLinkLayer : public ::testing::Test {
 protected:
  CemLinkLayer() : m_data(new ManagerData(&m_bundle)), m_links(&m_data) {
    char cwd[1024];
    if (getcwd(cwd, sizeof cwd) != nullptr) m_cwd = cwd;
  }
  ~CemLinkLayer() override {
    m_links.u32UnloadLinkLayerLibs();
    if (!m_cwd.empty() && chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    delete m_data;
  }
  std::vector<std::string> loaded() {
    rCEM_HANDLE_INFO infos[5];
    uint32_t count = 0;
    EXPECT_EQ(m_data->u32GetLinkLayerHandleInfos(infos, 5, &count), CEM_S_OK);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) out.emplace_back(infos[i].acIdent);
    return out;
  }
  rCEM_BUNDLE_DATA m_bundle{};
  ManagerData* m_data;
  LinkLayerMan m_links;
  std::string m_cwd;
  TempDir m_dir;
};

// A library laid into the host's working folder is not loaded: whoever can
// write there would have his code run in the host. This program's search
// path holds no link layer, so nothing is found at all.
TEST_F(CemLinkLayer, LibrariesInTheWorkingDirectoryAreNotLoaded) {
  ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
  fs::copy_file(testing_support::buildPath(SOCKET_LAYER), m_dir.path() / "liblink_socketapi.so");
  ASSERT_EQ(m_links.u32LoadLinkLayerLibs(), CEM_S_OK);
  EXPECT_TRUE(loaded().empty());
  rCEM_CAPABLE_INTERFACE_INFO list[4];
  uint32_t count = 9;
  EXPECT_EQ(m_links.u32GetCapableEcmIpCoreInterfaces(list, 4, &count), CEM_S_OK);
  EXPECT_EQ(count, 0u);
  void* handle = nullptr;
  EXPECT_EQ(m_links.u32GetLinkLayerHandle("SocketApi", &handle), CEM_E_FAILED);
}

// The bare file name of an ident finds a library the process holds under
// that name (as the bundle's run path finds the one in its lib folder).
TEST_F(CemLinkLayer, TheLibraryFileOfAnIdentIsLoaded) {
  void* held = dlopen(testing_support::buildPath(SOCKET_LAYER), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(held, nullptr) << dlerror();
  ASSERT_EQ(m_links.u32LoadLinkLayerLibs(), CEM_S_OK);
  EXPECT_EQ(loaded(), std::vector<std::string>{"SocketApi"});
  void* handle = nullptr;
  EXPECT_EQ(m_links.u32GetLinkLayerHandle("SocketApi", &handle), CEM_S_OK);
  EXPECT_EQ(handle, held);
  EXPECT_EQ(m_links.u32GetLinkLayerHandle("IpCoreUio", &handle), CEM_E_FAILED);
  ASSERT_EQ(m_links.u32UnloadLinkLayerLibs(), CEM_S_OK);
  dlclose(held);
}

// A library of the right name without "LinkRegister<ident>" is left out,
// even when it has the stack's registration name.
TEST_F(CemLinkLayer, ALibraryWithoutTheRegistrationFunctionIsLeftOut) {
  void* held = dlopen(testing_support::buildPath(NOT_A_LINK_LAYER), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(held, nullptr) << dlerror();
  ASSERT_NE(dlsym(held, "emllRegisterSocketApi"), nullptr);
  ASSERT_EQ(m_links.u32LoadLinkLayerLibs(), CEM_S_OK);
  EXPECT_TRUE(loaded().empty());
  void* handle = nullptr;
  EXPECT_EQ(m_links.u32GetLinkLayerHandle("SocketApi", &handle), CEM_E_FAILED);
  dlclose(held);
}

// Loading and unloading trace each ident in group order, written by the
// loading and the unloading operation themselves.
TEST_F(CemLinkLayer, LoadAndUnloadTraceEachIdentInTheirOwnOperation) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  rtTrace().attachTrace(&service);
  struct Detach {
    platform::logsvc::TraceService* service;
    ~Detach() { rtTrace().detachTrace(service); }
  } detach{&service};
  void* held = dlopen(testing_support::buildPath(SOCKET_LAYER), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(held, nullptr) << dlerror();
  const struct {
    std::function<uint32_t()> call;
    std::string operation;
    std::vector<std::string> loads;
  } cases[] = {
      {[&] { return m_links.u32LoadLinkLayerLibs(); }, "u32LoadLinkLayerLibs",
       {"Load: IpCoreUio", "Load: IpCoreXdpVirtual", "Load: IpCoreXdp", "Load: LinkDown", "Load: SocketApi"}},
      {[&] { return m_links.u32UnloadLinkLayerLibs(); }, "u32UnloadLinkLayerLibs", {"Unload: SocketApi"}},
  };
  for (const auto& c : cases) {
    record.clear();
    ASSERT_EQ(c.call(), CEM_S_OK) << c.operation;
    service.flush();
    std::vector<std::string> loads;
    int results = 0;
    for (const auto& e : record.entries()) {
      const bool load = e.text.rfind("Load: ", 0) == 0 || e.text.rfind("Unload: ", 0) == 0;
      const bool result = e.text.rfind("Result: 0x", 0) == 0;
      if (!load && !result) continue;
      if (load) loads.push_back(e.text);
      results += result ? 1 : 0;
      EXPECT_EQ(e.functionName, c.operation) << e.text;
    }
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(results, static_cast<int>(c.loads.size()));
  }
  dlclose(held);
}

TEST_F(CemLinkLayer, ParameterRecords) {
  void* params = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(m_links.u32CreateSocketApiParams("lo", &params, &size), CEM_S_OK);
  EXPECT_EQ(size, 464u);
  uint32_t word = 0;
  std::memcpy(&word, params, 4);
  EXPECT_EQ(word, 0xBA112421u);
  std::memcpy(&word, static_cast<uint8_t*>(params) + 76, 4);
  EXPECT_EQ(word, 2u);
  EXPECT_STREQ(static_cast<char*>(params) + 32, "SocketApi");
  EXPECT_STREQ(static_cast<char*>(params) + 392, "lo");
  EXPECT_EQ(m_links.u32DeleteParams(params), CEM_S_OK);
  EXPECT_EQ(m_links.u32CreateSocketApiParams("nosuchif0", &params, &size), CEM_E_FAILED);
  EXPECT_EQ(m_links.u32CreateLinkDownParams("eth0", &params, &size), CEM_E_FAILED);
  ASSERT_EQ(m_links.u32CreateLinkDownParams("lnkdwn", &params, &size), CEM_S_OK);
  EXPECT_EQ(size, 392u);
  const uint32_t bad = 0x12345678u, good = 0xBA112431u;
  std::memcpy(params, &bad, 4);
  EXPECT_EQ(m_links.u32DeleteParams(params), CEM_E_INVALID_ARG);
  std::memcpy(params, &good, 4);
  EXPECT_EQ(m_links.u32DeleteParams(params), CEM_S_OK);
  EXPECT_EQ(m_links.u32CreateEcmIpCoreParams("eth0", &params, &size), CEM_E_NOT_AVAILABLE);
  rCEM_CAPABLE_INTERFACE_INFO list[64];
  uint32_t count = 0;
  ASSERT_EQ(m_links.u32GetCapableSocketApiInterfaces(list, 64, &count), CEM_S_OK);
  bool lo = false;
  for (uint32_t i = 0; i < count; ++i) lo |= std::strcmp(list[i].acInterfaceName, "lo") == 0;
  EXPECT_TRUE(lo);
  EXPECT_EQ(m_links.u32GetCapableLinkDownInterfaces(list, 0, &count), CEM_E_INVALID_ARG);
  EXPECT_EQ(m_links.u32GetCapableLinkDownInterfaces(list, 1, &count), CEM_S_OK);
  EXPECT_STREQ(list[0].acInterfaceName, "lnkdwn");
}

// The force-link-down state goes through entries 36 and 37 of the link
// layer's function table; without a handle or an entry it is refused.
namespace forcelink {
EC_T_DWORD g_state = 0;
EC_T_DWORD get(void*, EC_T_BOOL* out) {
  *out = static_cast<EC_T_BOOL>(g_state);
  return 0;
}
EC_T_DWORD set(void*, EC_T_BOOL value) {
  g_state = static_cast<EC_T_DWORD>(value);
  return 0;
}
}  // namespace forcelink

TEST(CemLinkLayerInst, ForceLinkDownStateThroughTheFunctionTable) {
  InstanceData data;
  InstanceData* pointer = &data;
  LinkLayerInst links(nullptr, &pointer);
  bool state = true;
  EXPECT_EQ(links.u32GetForceLinkDownState(eCEM_LinkLayerType_MAIN, &state), CEM_E_FAILED);  // no handle
  EXPECT_EQ(links.u32SetForceLinkDownState(eCEM_LinkLayerType_MAIN, true), CEM_E_FAILED);
  int device = 0;
  ASSERT_EQ(data.u32SetLinkLayerHandle(eCEM_LinkLayerType_MAIN, &device), CEM_S_OK);
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  ASSERT_EQ(data.u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table), CEM_S_OK);
  EXPECT_EQ(links.u32GetForceLinkDownState(eCEM_LinkLayerType_MAIN, &state), CEM_E_FAILED);  // no entries
  table.GetForceLinkDownState = &forcelink::get;
  table.SetForceLinkDownState = &forcelink::set;
  ASSERT_EQ(data.u32SetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table), CEM_S_OK);
  EXPECT_EQ(links.u32GetForceLinkDownState(eCEM_LinkLayerType_MAIN, nullptr), CEM_E_INVALID_ARG);
  EXPECT_EQ(links.u32SetForceLinkDownState(eCEM_LinkLayerType_MAIN, true), 0u);
  EXPECT_EQ(forcelink::g_state, 1u);
  forcelink::g_state = 7;
  EXPECT_EQ(links.u32GetForceLinkDownState(eCEM_LinkLayerType_MAIN, &state), 0u);
  EXPECT_TRUE(state);
  EXPECT_EQ(links.u32SetForceLinkDownState(eCEM_LinkLayerType_MAIN, false), 0u);
  EXPECT_EQ(links.u32GetForceLinkDownState(eCEM_LinkLayerType_MAIN, &state), 0u);
  EXPECT_FALSE(state);
}

// The forwarding functions hand the formatted trace to the hook set last;
// an instance trace is prefixed with the unit name of its index.
namespace hook {
std::string g_text;
TraceLevel g_level = TraceLevel::message;
void capture(TraceLevel level, const char*, const char*, int, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  g_text = text;
  g_level = level;
}
}  // namespace hook

TEST(CemTrace, ForwardingFunctionsPassToTheHook) {
  vCemBundleTrace(TraceLevel::error, "f", "g", 1, "before %d", 1);  // no hook: nothing happens
  vCemSetTraceHook(&hook::capture, nullptr);
  vCemBundleTrace(TraceLevel::warning, "f", "g", 1, "value %d", 7);
  EXPECT_EQ(hook::g_text, "value 7");
  EXPECT_EQ(hook::g_level, TraceLevel::warning);
  vCemInstanceTrace(0, TraceLevel::message, "f", "g", 1, "x=%s", "y");
  EXPECT_EQ(hook::g_text, ": x=y");
  vCemInstanceTrace(4, TraceLevel::error, "f", "g", 1, "n=%u", 5u);
  EXPECT_EQ(hook::g_text, traceUnitIdxMaster().unit(4)->name() + ": n=5");
  vCemSetTraceHook(nullptr, nullptr);
  hook::g_text.clear();
  vCemBundleTrace(TraceLevel::error, "f", "g", 1, "after");
  EXPECT_EQ(hook::g_text, "");
  const auto state = getInstanceEnablingState(4);
  EXPECT_EQ(state.error.load(), boCemInstanceTraceEnabled(4, TraceLevel::error));
}

// An instance name is the client's text: in the unit name it stays text
// and never becomes part of the format.
TEST(CemTrace, AnInstanceNameWithConversionsIsWrittenAsText) {
  auto& units = traceUnitIdxMaster();
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, false, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  vCemSetTraceHook(&hook::capture, nullptr);
  const char* const names[] = {"a%d%x%s", "m%s%n", "100%", "%%", "%p%p%p%p%p%p%p%p%s%s%s%s"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string unitName = std::string("comm.ethercat.master-instances.") + name;
    ASSERT_GE(units.registerTraceUnitIndexed(9, unitName.c_str()), 0);
    hook::g_text.clear();
    vCemInstanceTrace(9, TraceLevel::error, "f", "g", 1, "n=%u s=%s", 5u, "t");
    EXPECT_EQ(hook::g_text, unitName + ": n=5 s=t");
    ASSERT_GE(units.unregisterTraceUnitIndexed(9), 0);
  }
  vCemSetTraceHook(nullptr, nullptr);
  EXPECT_GE(traceConnect().detachTrace(), 0);
}

// The longest unit name a master registers (63 characters) and another
// module's long format: a cut of "<name>: <format>" at 256 characters would
// end inside the format's conversion, and the whole text would fail to
// format. The format is handed on whole.
TEST(CemTrace, ALongInstanceNameKeepsTheFormatWhole) {
  auto& units = traceUnitIdxMaster();
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, false, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  vCemSetTraceHook(&hook::capture, nullptr);
  const std::string prefix = "comm.ethercat.master-instances.";
  struct Case {
    std::string name;  // 32 characters: a unit name of 63
    size_t text;       // characters of the format before its "%u": its '%' lands on the 255th
  };
  const Case cases[] = {{std::string(32, 'x'), 189}, {std::string(32, '%'), 157}};  // the '%' of a name doubled
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unitName = prefix + c.name;
    ASSERT_EQ(unitName.size(), 63u);
    ASSERT_GE(units.registerTraceUnitIndexed(9, unitName.c_str()), 0);
    const std::string format = std::string(c.text, 'a') + "%u";
    hook::g_text.clear();
    vCemInstanceTrace(9, TraceLevel::error, "f", "g", 1, format.c_str(), 5u);
    EXPECT_EQ(hook::g_text, unitName + ": " + std::string(c.text, 'a') + "5");
    ASSERT_GE(units.unregisterTraceUnitIndexed(9), 0);
  }
  vCemSetTraceHook(nullptr, nullptr);
  EXPECT_GE(traceConnect().detachTrace(), 0);
}

TEST(CemTrace, IndexedUnitsWithAndWithoutTheService) {
  auto& units = traceUnitIdxMaster();
  EXPECT_EQ(units.registerTraceUnitIndexed(11, "x"), static_cast<int32_t>(0xF0000003u));
  EXPECT_EQ(units.registerTraceUnitIndexed(0, "x"), static_cast<int32_t>(0xF0000003u));
  // Without a service the unit stays unnamed and writes through its buffered writer.
  EXPECT_EQ(units.registerTraceUnitIndexed(3, "comm.ethercat.master-instances.m1"), static_cast<int32_t>(0xF0000004u));
  EXPECT_EQ(units.unit(3)->name(), "unknown trace");
  EXPECT_TRUE(boCemInstanceTraceEnabled(3, TraceLevel::message));
  EXPECT_FALSE(boCemInstanceTraceEnabled(0, TraceLevel::error));
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, false, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  ASSERT_GE(units.registerTraceUnitIndexed(3, "comm.ethercat.master-instances.m1"), 0);
  EXPECT_EQ(units.unit(3)->state(), 2);
  EXPECT_FALSE(boCemInstanceTraceEnabled(3, TraceLevel::message));  // only errors once registered
  EXPECT_TRUE(boCemInstanceTraceEnabled(3, TraceLevel::error));
  ASSERT_GE(units.unregisterTraceUnitIndexed(3), 0);
  EXPECT_EQ(units.unit(3)->name(), "unknown trace");
  EXPECT_GE(traceConnect().detachTrace(), 0);
  EXPECT_EQ(traceConnect().detachTrace(), static_cast<int32_t>(0xF0000004u));
}

// Switching the buffered output off takes messages and warnings of every
// unit not registered; its error flag stays as it was.
TEST(CemTrace, DisablingBufferedOutputLeavesTheErrorFlags) {
  auto& units = traceUnitIdxMaster();
  units.enableBuffered(7, true);
  units.enableBuffered(8, false);
  units.disableAllBufferedTraceUnitsIndexed();
  EXPECT_FALSE(boCemInstanceTraceEnabled(7, TraceLevel::message));
  EXPECT_FALSE(boCemInstanceTraceEnabled(7, TraceLevel::warning));
  EXPECT_TRUE(boCemInstanceTraceEnabled(7, TraceLevel::error));
  EXPECT_FALSE(boCemInstanceTraceEnabled(8, TraceLevel::error));
  traceInstanceEthercat().disableAllBufferedTraceUnits();
  EXPECT_FALSE(boCemInstanceTraceEnabled(8, TraceLevel::error));
  EXPECT_TRUE(boCemInstanceTraceEnabled(7, TraceLevel::error));
  units.enableBuffered(7, true);
  units.enableBuffered(8, true);
}

// The service reaches a registered unit's flags through the unit's own
// enabling-state callback.
TEST(CemTrace, TheServiceChangesARegisteredUnitsFlagsThroughItsCallback) {
  auto& units = traceUnitIdxMaster();
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(false, false, true));
  ASSERT_GE(traceConnect().attachTrace(&service), 0);
  ASSERT_GE(units.registerTraceUnitIndexed(6, "comm.ethercat.master-instances.m6"), 0);
  EXPECT_FALSE(boCemInstanceTraceEnabled(6, TraceLevel::message));
  service.setEnabling("comm.ethercat.master-instances.m6", common::log::trace::EnablingState(true, true, true));
  service.flush();
  EXPECT_TRUE(boCemInstanceTraceEnabled(6, TraceLevel::message));
  EXPECT_TRUE(boCemInstanceTraceEnabled(6, TraceLevel::warning));
  units.unit(6)->enablingStateCallback(common::log::trace::EnablingState(false, true, false));
  EXPECT_FALSE(boCemInstanceTraceEnabled(6, TraceLevel::message));
  EXPECT_TRUE(boCemInstanceTraceEnabled(6, TraceLevel::warning));
  EXPECT_FALSE(boCemInstanceTraceEnabled(6, TraceLevel::error));
  ASSERT_GE(units.unregisterTraceUnitIndexed(6), 0);
  EXPECT_GE(traceConnect().detachTrace(), 0);
}

// A service that answers success but hands out no writer of its own.
class NoWriterService : public common::log::trace::IRegistrationRealTime3 {
 public:
  int32_t registerUnit(common::log::trace::ILogRealTime3**, const char*,
                       common::log::trace::EnablingStateCallback) override {
    return 1;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3**, const char*, common::log::trace::EnablingState*,
                                common::log::trace::EnablingStateCallback) override {
    return 1;
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3**) override { return 1; }
};

// Without a writer from the service the unit is not registered: it keeps its
// buffered writer and the registration is answered as failed.
TEST(CemTrace, ARegistrationThatGivesNoWriterIsAFailure) {
  auto& units = traceUnitIdxMaster();
  NoWriterService service;
  traceConnect().attachTrace(&service);
  EXPECT_LT(units.registerTraceUnitIndexed(5, "comm.ethercat.master-instances.m5"), 0);
  EXPECT_EQ(units.unit(5)->state(), 0);
  EXPECT_EQ(units.unit(5)->name(), "unknown trace");
  EXPECT_TRUE(units.unit(5)->bufferedInForce());
  EXPECT_GE(traceConnect().detachTrace(), 0);
}

// Only the constructor falls back on the snap's name; setOrigin takes the
// text as given, an empty one too.
TEST(CemTrace, AnInstanceOriginIsReplacedAsGiven) {
  using common::log::trace::TraceInstance;
  const char* snap = std::getenv("SNAP_NAME");
  const std::string fallback = snap != nullptr ? snap : "unknownOrigin";
  TraceInstance instance(1, 2, 3, "fieldbuses/ethercat/master", "", traceConnect());
  EXPECT_EQ(std::string(instance.origin()), fallback);
  TraceInstance named(1, 2, 3, "fieldbuses/ethercat/master", "given", traceConnect());
  EXPECT_EQ(std::string(named.origin()), "given");
  instance.setOrigin("other");
  EXPECT_EQ(std::string(instance.origin()), "other");
  instance.setOrigin("");
  EXPECT_EQ(std::string(instance.origin()), "");
}

void stackTrace(void* context, eECM_TraceType type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TraceMgmtMan::vStackTraceHook(context, type, format, args);
  va_end(args);
}

// Each stack trace counts; a message of the stack is written through the
// bundle unit as "ECM <count>  <text>" under the function libmasterstack.
TEST(CemTrace, StackTracesAreCountedAndWrittenWithTheirLevel) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  rtTrace().attachTrace(&service);
  ManagerData* none = nullptr;
  TraceMgmtMan trace(&none);
  stackTrace(&trace, eECM_Trace_MESSAGE, "%s", "first");
  stackTrace(&trace, eECM_Trace_MESSAGE, "%s", "abc");
  stackTrace(&trace, eECM_Trace_WARNING, "w%d", 1);
  rtTrace().detachTrace(&service);
  service.flush();
  std::vector<platform::logsvc::Entry> mine;
  for (const auto& e : record.entries())
    if (e.functionName == "libmasterstack") mine.push_back(e);
  ASSERT_EQ(mine.size(), 3u);
  unsigned first = 0;
  ASSERT_EQ(std::sscanf(mine[0].text.c_str(), "ECM %u  first", &first), 1) << mine[0].text;
  EXPECT_EQ(mine[1].text, "ECM " + std::to_string(first + 1) + "  abc");
  EXPECT_EQ(mine[2].text, "ECM " + std::to_string(first + 2) + "  w1");
  EXPECT_EQ(mine[1].fileName, "trace_mgmt_man.cpp");
  EXPECT_EQ(platform::logsvc::levelOf(mine[1].mainCode), 0);  // message
  EXPECT_EQ(platform::logsvc::levelOf(mine[2].mainCode), 1);  // warning
}

// An instance writes its construction and its destruction, each with its
// entry and its exit, on the bundle unit.
TEST(CemTrace, AnInstanceTracesItsConstructionAndDestructionOnTheBundleUnit) {
  platform::logsvc::Record record;
  platform::logsvc::TraceService service(record, common::log::trace::EnablingState(true, true, true));
  rtTrace().attachTrace(&service);
  rCEM_BUNDLE_DATA bundle{};
  {
    ManagerData data(&bundle);
    auto* master = new EthercatMaster(&data, 3);
    delete master;
  }
  rtTrace().detachTrace(&service);
  service.flush();
  // Each carries the operation's full signature, as every entry and exit trace of the master does.
  const std::string constructor =
      "comm::ethercat::master::EthercatMaster::EthercatMaster(comm::ethercat::master::ManagerData*, uint32_t)";
  const std::string destructor = "virtual comm::ethercat::master::EthercatMaster::~EthercatMaster()";
  const std::vector<std::string> expected = {"InterfaceNumber: 3, " + constructor,
                                             "InterfaceNumber: 3, " + constructor + ": exit", destructor,
                                             destructor + ": exit"};
  std::vector<std::string> seen;
  for (const auto& e : record.entries())
    for (const std::string& text : expected)
      if (e.text == text) seen.push_back(e.text);
  EXPECT_EQ(seen, expected);
}

TEST(CemTrace, StackTracesGoToTheBundleUnit) {
  // A null context is dropped; others are formatted without reading the text as a format twice.
  TraceMgmtMan::vStackTraceHook(nullptr, eECM_Trace_MESSAGE, "%s", nullptr);
  ManagerData* none = nullptr;
  TraceMgmtMan trace(&none);
  EXPECT_EQ(trace.u32RegisterTraceHooks(), ECM_S_OK);
  EXPECT_EQ(trace.u32UnregisterTraceHooks(), ECM_S_OK);
}

}  // namespace
}  // namespace cem_test
