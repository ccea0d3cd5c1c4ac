/*
 * Builds the world a plc_nodes test runs in and takes it down again. A process-wide recorder holds
 * the answers of a static runtime component, whose functions the library under test imports, and
 * counts calls to them. The fixture creates a temporary directory, starts the simulated runtime
 * with that component registered, then loads the library; a data layer and a trace service join
 * when a test asks. Teardown runs roughly the other way round: shared pointers are cleared first,
 * then runtime, provider and system end, and last the library's imports and the recorder are
 * reset, since both outlive a single test.
 */
#include "test_support.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc_nodes_imports.h"
#include "tarn_datalayer.h"
#include "testing/build_path.h"
#include "testing/persistence_folder.h"
#include "testing/temp_folder.h"

namespace plc::cmp::datalayer {

struct TarnDataLayerClientManagerTestAccess {
  static size_t requestsToDelete(TarnDataLayerClientManager& manager) {
    std::lock_guard<InheritMutex> lock(manager.m_deleteMutex);
    return manager.m_toDelete.size();
  }
  // The manager reads the steady clock; the last clean-up is moved instead.
  static void setLastCleanupAgo(TarnDataLayerClientManager& manager, uint64_t ms) {
    const auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
    // The stored time is in nanoseconds, so a distance of 5 ms is subtracted as 5,000,000. The
    // arithmetic is unsigned: a distance longer than the steady clock has run wraps to a huge
    // value.
    manager.m_lastCleanup.store(now - ms * 1000000u);
  }
};

}  // namespace plc::cmp::datalayer

namespace plc::cmp::datalayer::test {

// Created at the first call and kept until the process ends, so values carry over between tests
// unless resetRecorder runs.
Recorder& recorder() {
  static Recorder r;
  return r;
}

namespace {

RTS_RESULT nvramGet(RTS_UI32* size) {
  *size = recorder().nvram.load();
  return ERR_OK;
}
RTS_RESULT nvramSet(RTS_UI32 size) {
  // A size of 1023 is refused and the stored one stays; 1024 is the smallest that is taken.
  if (size < 1024) return ERR_OUT_OF_LIMITS_MIN;
  recorder().nvram.store(size);
  return ERR_OK;
}
RTS_RESULT appsForReboot(const char** names, RTS_UI32 count) {
  std::lock_guard<std::mutex> lock(recorder().mutex);
  recorder().rebootNames.clear();
  for (RTS_UI32 i = 0; i < count; ++i) recorder().rebootNames.emplace_back(names[i]);
  // Counted after the list is complete and still under the lock: a reader that sees the new count
  // and then locks the mutex finds the names of this call or a later one.
  ++recorder().rebootCalls;
  return ERR_OK;
}
RTS_RESULT memorySave() { return ERR_OK; }
RTS_RESULT memoryRestore() { return ERR_OK; }
RTS_RESULT loadRights() {
  ++recorder().rightsLoads;
  return ERR_OK;
}
RTS_RESULT notifyDb() {
  ++recorder().dbNotifications;
  return recorder().notifyResult.load();
}
RTS_UI32 checkSched(RTS_UI32* mainCode, RTS_UI32* detailedCode, char* text, RTS_I32 length) {
  if (recorder().schedReady.load()) return ERR_OK;
  *mainCode = 0x0A0F0123u;
  *detailedCode = 0x42u;
  std::snprintf(text, static_cast<size_t>(length), "%s", "scheduler not in RUN");
  return ERR_INVALID_STATE;
}
// M_MOVE: target LREAL at 0, speedM REAL at 8 (in-out), done BOOL at 12.
void moveImpl(void* buffer) {
  auto* p = static_cast<uint8_t*>(buffer);
  double target = 0;
  float speed = 0;
  std::memcpy(&target, p, 8);
  std::memcpy(&speed, p + 8, 4);
  speed *= 2;
  std::memcpy(p + 8, &speed, 4);
  // With target 5.0 and speed 1.5 the caller finds speed 3.0 and done 1; a target of 0 or below
  // gives done 0 while the speed is still doubled.
  p[12] = target > 0 ? 1 : 0;
  ++recorder().moveCalls;
}
void stopImpl(void*) {}

RTS_RESULT recorderExport() {
  struct Row {
    const char* name;
    RTS_VOID_FCTPTR function;
    int flag;
  };
  const Row rows[] = {
      {"SysOdRetainNvramSizeConfiguredGet", reinterpret_cast<RTS_VOID_FCTPTR>(&nvramGet), 0},
      {"SysOdRetainNvramSizeConfiguredSet", reinterpret_cast<RTS_VOID_FCTPTR>(&nvramSet), 0},
      {"SysOdRetainAppsForRebootRegister", reinterpret_cast<RTS_VOID_FCTPTR>(&appsForReboot), 0},
      {"SysOdRetainMemorySave", reinterpret_cast<RTS_VOID_FCTPTR>(&memorySave), 0},
      {"SysOdRetainMemoryRestore", reinterpret_cast<RTS_VOID_FCTPTR>(&memoryRestore), 0},
      {"SysIdmLoadUserMgrRights", reinterpret_cast<RTS_VOID_FCTPTR>(&loadRights), 0},
      {"SysIdmNotifyDbChanged", reinterpret_cast<RTS_VOID_FCTPTR>(&notifyDb), 0},
      {"CmpCxSchedStateCheckSchedState", reinterpret_cast<RTS_VOID_FCTPTR>(&checkSched), 0},
      {"move_impl", reinterpret_cast<RTS_VOID_FCTPTR>(&moveImpl), 1},
      {"stop_impl", reinterpret_cast<RTS_VOID_FCTPTR>(&stopImpl), 1},
  };
  for (const Row& row : rows) {
    // A skipped name stays unregistered, which lets a test see how the library copes with the
    // missing import. The string is read without a lock, so it must be set before the export runs.
    if (recorder().skip == row.name) continue;
    const RTS_UI32 sig = row.flag == 1 ? 1 : 0;
    if (RTS_RESULT r = CMRegisterAPI2(row.name, row.function, row.flag, sig, sig); r != ERR_OK) return r;
  }
  return ERR_OK;
}

RTS_RESULT recorderEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x7001;
  entry->pfExportFunctions = &recorderExport;
  return ERR_OK;
}

// A user database: admin/secret and guest/guest.
RTS_RESULT authenticate(RTS_HANDLE, const char* user, PlcUserCredentials* c, RTS_UI32* word) {
  // Credentials of another type or without a password are a parameter error, distinct from the
  // ERR_FAILED that a wrong pair of name and password gets.
  if (c == nullptr || c->ulType != 1 || c->pszPassword == nullptr) return ERR_PARAMETER;
  const bool ok = (std::strcmp(user, "admin") == 0 && std::strcmp(c->pszPassword, "secret") == 0) ||
                  (std::strcmp(user, "guest") == 0 && std::strcmp(c->pszPassword, "guest") == 0);
  if (!ok) return ERR_FAILED;
  *word = 0;
  return ERR_OK;
}
PlcUserDbItf g_userDb{nullptr, authenticate, nullptr, nullptr};

RTS_RESULT refuseEveryImport(const char*, RTS_VOID_FCTPTR* function, int, RTS_UI32, RTS_UI32) {
  if (function != nullptr) *function = nullptr;
  return ERR_NO_OBJECT;
}

// The component's frame as before its first entry in this process: no
// runtime services, no imports. The library stays loaded for
// the whole test program, so a case would otherwise find what the previous
// one left.
void forgetComponentEntry() {
  PlcComponentEntry refusing{};
  refusing.pfCMGetAPI2 = &refuseEveryImport;
  // This call fills in pfImportFunctions, which is used right after, and gives the library a
  // lookup that refuses everything.
  ComponentEntry(&refusing);
  refusing.pfImportFunctions();  // fails at the first mandatory import: not complete
  PlcComponentEntry none{};
  ComponentEntry(&none);
// The refused import run stops early, so each pointer in the import list is cleared here one by
// one.
#define PLC_NODES_FORGET_IMPORT(name, type, optional) imports::pf##name.store(nullptr, std::memory_order_release);
  PLC_NODES_IMPORTS(PLC_NODES_FORGET_IMPORT)
#undef PLC_NODES_FORGET_IMPORT
}

}  // namespace

namespace {

// What a case finds of the recording component: its first answers and no
// calls yet.
void resetRecorder() {
  Recorder& r = recorder();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.rebootNames.clear();
  }
  r.rebootCalls = 0;
  r.nvram = 4096;
  r.rightsLoads = 0;
  r.dbNotifications = 0;
  r.notifyResult = 0;
  r.schedReady = true;
  r.moveCalls = 0;
  r.skip.clear();
}

}  // namespace

void NodesTest::SetUp() {
  std::string tmpl = testing_support::tempPattern("plc_nodes_test_XXXXXX");
  // mkdtemp replaces the XXXXXX in the buffer itself, so the real directory name can be copied to
  // base only afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  base = tmpl;
  plcrt::Sim::reset();
  resetRecorder();
  BundleRootAccess::set(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT));
}

void NodesTest::TearDown() {
  auto* handler = PlcSymbolHandler::instance();
  // The handler is a singleton that outlives the test; its pointers go first so that nothing
  // reaches the provider and the system through it while they are taken down.
  handler->m_provider.store(nullptr);
  handler->m_datalayerCItf.store(nullptr);
  if (CMGetCurrentHook() != 0) PlcExitAsync();
  plcrt::Sim::reset();
  if (traceService) g_rtTrace.detachTrace(traceService.get());
  delete client;
  client = nullptr;
  if (provider != nullptr) {
    provider->stop();
    delete provider;
    provider = nullptr;
  }
  if (system) system->stop(false);
  system.reset();
  forgetComponentEntry();
  resetRecorder();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

void NodesTest::startRuntime(bool load, plcrt::Mode mode) {
  // Registered before the start, so that the exports exist when the library resolves its imports.
  // The ASSERT macros here leave this method only: a test body runs on after a failure unless it
  // checks for it.
  ASSERT_EQ(PlcRegisterStaticComponent("plc_nodes_recorder", &recorderEntry), ERR_OK);
  plcrt::Sim::setMode(mode);
  plcrt::Sim::setFileRoot(base);
  ASSERT_EQ(plcrt::Sim::start(writeFile("plc.cfg", "")), ERR_OK);
  ASSERT_EQ(UserMgrRegisterUserDB(&g_userDb, 0), ERR_OK);
  if (load) {
    ASSERT_EQ(loadComponent(), ERR_OK);
  }
}

RTS_RESULT NodesTest::loadComponent() {
  RTS_RESULT result = ERR_OK;
  component = CMLoadComponent3("plc_nodes", testing_support::buildPath(PLC_NODES_LIBRARY), 0, &result);
  if (result != ERR_OK) return result;
  return CMInitComponent(component);
}

std::string NodesTest::writeFile(const std::string& name, const std::string& text) {
  const std::string path = base + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string NodesTest::readFile(const std::string& path) const {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string NodesTest::fixture(const std::string& name) const { return std::string(testing_support::buildPath(PLC_NODES_FIXTURES)) + "/" + name; }

std::string NodesTest::fixtureText(const std::string& name) const { return readFile(fixture(name)); }

RTS_RESULT NodesTest::download(const std::string& json) {
  std::string why;
  const RTS_RESULT r = plcrt::Sim::downloadText(json, "test", &why);
  // ASSERT needs a void function; EXPECT records the failure and lets the result go back to the
  // caller.
  EXPECT_EQ(r, ERR_OK) << why;
  return r;
}

std::string NodesTest::appJson(const std::string& name, const std::string& parent) const {
  std::string text = fixtureText("line.app");
  const std::string from = R"("name": "Line", "parent": "")";
  const size_t at = text.find(from);
  // The fixture must contain the searched text character for character: without it, at is npos and
  // replace throws std::out_of_range. appJson("Sub", "Line") turns the text into "name": "Sub",
  // "parent": "Line".
  text.replace(at, from.size(), "\"name\": \"" + name + "\", \"parent\": \"" + parent + "\"");
  return text;
}

void NodesTest::startDatalayer() {
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.brokerStartDelayMs = 20;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  testing_support::setPersistenceFolder(base + "/dl", base + "/shared");
  // Called after the defaults are set and before the system is built, so an override has the last
  // word on the options.
  adjustDatalayer(options);
  system = std::make_unique<comm::datalayer::DatalayerSystem>(base + "/dl", options);
  system->start(true);
  provider = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->start(), comm::datalayer::DL_OK);
  client = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  auto* handler = PlcSymbolHandler::instance();
  handler->m_provider.store(provider);
  handler->m_datalayerCItf.store(system->datalayerCInterface());
}

void NodesTest::attachTrace() {
  traceService = std::make_unique<platform::logsvc::TraceService>(
      record, common::log::trace::EnablingState(true, true, true));
  g_rtTrace.attachTrace(traceService.get());
}

std::vector<std::string> NodesTest::traceTexts() const {
  // Records may still be on their way; the flush brings them in before they are copied. Without a
  // trace service the list is simply what record holds.
  if (traceService) traceService->flush();
  std::vector<std::string> out;
  for (const auto& e : record.entries()) out.push_back(e.text);
  return out;
}

bool NodesTest::traced(const std::string& part) const {
  for (const std::string& text : traceTexts())
    if (text.find(part) != std::string::npos) return true;
  return false;
}

size_t requestsToDelete() {
  return TarnDataLayerClientManagerTestAccess::requestsToDelete(TarnDataLayerClientManager::instance());
}

void setLastCleanupAgo(uint64_t ms) {
  TarnDataLayerClientManagerTestAccess::setLastCleanupAgo(TarnDataLayerClientManager::instance(), ms);
}


}  // namespace plc::cmp::datalayer::test

