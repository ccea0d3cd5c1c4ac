// The provider tree below "plc" against the runtime stand-in and a real
// data layer: the tree following downloads and resets, symbol addressing,
// browse, read, write and metadata, the memory-area node, the application
// list node with the worker, and a task writing while clients read.
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utime.h>

#include "admin.h"
#include "app.h"
#include "app_idm_user_infos_generated.h"
#include "application.h"
#include "app_idm_user_login_generated.h"
#include "app_load_applications_generated.h"
#include "app_operation_state_generated.h"
#include "app_project_info_generated.h"
#include "app_state_generated.h"
#include "app_task_info_generated.h"
#include "app_memory_area_access_generated.h"
#include "async_worker.h"
#include "concentrator.h"
#include "boot_applications_generated.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "metadata_generated.h"
#include "permission_manager.h"
#include "properties.h"
#include "scopes_generated.h"
#include "sym.h"
#include "sync_info_generated.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"
#include "sym.h"
#include "test_support.h"
#include "testing/build_path.h"

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <cerrno>
#include <pthread.h>

// Lets a test refuse the priority-inheritance form of a mutex on its own
// thread, as a system without that protocol would; every other call goes
// to the C library.
namespace {
thread_local bool t_refuseInheritingMutex = false;
}
extern "C" int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
  using Init = int (*)(pthread_mutex_t*, const pthread_mutexattr_t*);
  static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "pthread_mutex_init"));
  int protocol = PTHREAD_PRIO_NONE;
  if (t_refuseInheritingMutex && attr != nullptr && pthread_mutexattr_getprotocol(attr, &protocol) == 0 &&
      protocol == PTHREAD_PRIO_INHERIT)
    return ENOTSUP;
  return real(mutex, attr);
}
#define PLC_NODES_TEST_MUTEX_INIT 1
#endif

namespace plc::cmp::datalayer {

struct AsyncWorkerTestAccess {
  // The destructor has asked the thread to stop.
  static bool stopping(AsyncWorker& worker) {
    std::lock_guard<InheritMutex> lock(worker.m_queueMutex);
    return worker.m_stop;
  }
};

}  // namespace plc::cmp::datalayer

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using plcrt::Sim;
namespace fbs = plc::cmp::datalayer::fbs;

// Body of the fixture's task: a == b == counter after every cycle.
void invTick(void* record) {
  auto* p = static_cast<uint8_t*>(record);
  int64_t counter = 0;
  std::memcpy(&counter, p + 8, 8);
  ++counter;
  const auto v = static_cast<int32_t>(counter);
  std::memcpy(p, &v, 4);
  std::memcpy(p + 4, &v, 4);
  std::memcpy(p + 8, &counter, 8);
}

RTS_RESULT tickExport() {
  return CMRegisterAPI2("inv_tick", reinterpret_cast<RTS_VOID_FCTPTR>(&invTick), 1, 1, 1);
}

RTS_RESULT tickEntry(PlcComponentEntry* entry) {
  entry->cmpId = 0x7002;
  entry->pfExportFunctions = &tickExport;
  return ERR_OK;
}

class DlTreeTest : public NodesTest {
 protected:
  void start(plcrt::Mode mode = plcrt::Mode::Step) {
    ASSERT_EQ(PlcRegisterStaticComponent("dl_tree_tick", &tickEntry), ERR_OK);
    startRuntime(true, mode);
    startDatalayer();
    attachTrace();
    concentrator = std::make_unique<Concentrator>(system->factory(), provider);
    ASSERT_EQ(concentrator->m_status.load(), 0u);
    ASSERT_EQ(concentrator->createRootNodes(), comm::datalayer::DL_OK);
    for (int i = 0; i < 300; ++i) {
      Variant v;
      if (client->browseSync("plc/sym", &v, "") == comm::datalayer::DL_OK) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "root nodes never answered";
  }
  void TearDown() override {
    concentrator.reset();
    NodesTest::TearDown();
  }

  // Registrations and removals reach the broker after the download or reset
  // returns, one address at a time: a symbol's route is the base address's
  // "/**", registered after the base. Until a removal has arrived the broker
  // still routes the old addresses, and the provider answers them from the
  // new node set, so an answer alone does not say the new set is complete.
  bool routed(const std::string& nodeAddress) {
    const auto [symResult, scopes] = browse(nodeAddress + "/sym");
    if (symResult != comm::datalayer::DL_OK) return false;
    if (!scopes.empty() && browse(nodeAddress + "/sym/" + scopes.front()).first != comm::datalayer::DL_OK)
      return false;
    for (const char* child : {"/admin", "/mem", "/app"})
      if (browse(nodeAddress + child).first != comm::datalayer::DL_OK) return false;
    return true;
  }
  // Wait until the node set answers through the broker, symbols included.
  void settle(const std::string& nodeAddress) {
    for (int i = 0; i < 300; ++i) {
      if (routed(nodeAddress)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << nodeAddress << " never answered";
  }
  // Wait until the broker has taken in the removal of a node set. The
  // provider refuses the old addresses at once, whether or not the broker
  // still routes them; the broker's browse merges the children it still
  // knows, so the set is gone once its address lists none.
  void gone(const std::string& nodeAddress) {
    for (int i = 0; i < 300 && !browse(nodeAddress).second.empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(browse(nodeAddress).second, std::vector<std::string>{}) << nodeAddress;
  }
  void load(const std::string& text, const std::string& nodeAddress) {
    ASSERT_EQ(download(text), ERR_OK);
    settle(nodeAddress);
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  std::pair<DlResult, std::vector<std::string>> browse(const std::string& address) {
    Variant v;
    const DlResult r = client->browseSync(address, &v, "");
    return {r, strings(v)};
  }
  static std::vector<std::string> strings(const Variant& v) {
    std::vector<std::string> out;
    if (v.getType() != VariantType::ARRAY_STRING) return out;
    for (size_t i = 0; i < v.getCount(); ++i) out.emplace_back(v.getStringTable()[i]);
    return out;
  }
  // A read without request value.
  DlResult read(const std::string& address, Variant& out) {
    out = Variant();
    return client->readSync(address, &out, "");
  }
  DlResult write(const std::string& address, Variant value) { return client->writeSync(address, &value, ""); }
  template <typename T>
  T raw(const std::string& path, size_t offset = 0) {
    uint8_t image[256] = {};
    void* address = nullptr;
    size_t size = 0;
    EXPECT_EQ(Sim::variableAddress(path, &address, &size), ERR_OK) << path;
    EXPECT_EQ(Sim::readVariable(path, image, size), ERR_OK) << path;
    T v{};
    std::memcpy(&v, image + offset, sizeof v);
    return v;
  }
  template <typename T>
  void setRaw(const std::string& path, const T& value) {
    ASSERT_EQ(Sim::writeVariable(path, &value, sizeof value), ERR_OK) << path;
  }

  std::unique_ptr<Concentrator> concentrator;
};

TEST(AdminTextTest, ModificationTimesAreDayMonthYearAndTime) {
  EXPECT_EQ(Admin::dateAndTime2String(DateAndTime{}), "01.01.2000 00:00:00");
  EXPECT_EQ(Admin::dateAndTime2String(toDateAndTime(1709647629)), "05.03.2024 14:07:09");
}

TEST(AddressTest, ParseAndGenerate) {
  struct Case {
    const char* text;
    std::vector<std::string> segments;
    const char* normalized;
  };
  const Case cases[] = {
      {"plc/app/Line", {"plc", "app", "Line"}, "plc/app/Line/"},
      {"/plc/app/Line", {"plc", "app", "Line"}, "plc/app/Line/"},
      {"plc//app/Line/", {"plc", "app", "Line"}, "plc/app/Line/"},
      {"plc/app/Line//", {"plc", "app", "Line"}, "plc/app/Line/"},
      {"", {}, ""},
      {"///", {}, ""},
      {"/Line", {"Line"}, "Line/"},
  };
  for (const Case& c : cases) {
    const comm::datalayer::v2_9_11::Address a(c.text);
    EXPECT_EQ(a.m_segments, c.segments) << c.text;
    EXPECT_EQ(a.m_normalized, c.normalized) << c.text;
  }
  comm::datalayer::v2_9_11::Address g;
  g.generate({"a", "/b/c", "", "d"});
  EXPECT_EQ(g.m_segments, (std::vector<std::string>{"a", "b", "", "d"}));
  EXPECT_EQ(g.m_normalized, "a/b//d/");
}

// The array browse on a given symbol record: an element's indices are
// checked against the ranges and given together; an element answers its
// structure's members or no value.
TEST_F(DlTreeTest, ArrayBrowseOfARecordChecksTheIndicesOfAnElement) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  const Sym sym(nullptr, "plc/app/App", standalone);
  AppSymbolInfo grid;
  grid.type = APP_SYMBOL_TYPE_ARRAY;
  grid.elementType = APP_SYMBOL_TYPE_INT;
  grid.dimensionCount = 2;
  grid.ranges[0] = {1, 2};
  grid.ranges[1] = {-1, 0};
  AppSymbolInfo rows = grid;
  rows.elementType = APP_SYMBOL_TYPE_USERDEF;
  rows.children = {"x", "y"};
  struct Case {
    const char* what;
    const AppSymbolInfo* info;
    std::vector<int32_t> indices;
    DlResult result;
    std::vector<std::string> names;
    bool value;
  };
  const Case cases[] = {
      {"element", &grid, {2, -1}, comm::datalayer::DL_OK, {}, false},
      {"row out of range", &grid, {3, 0}, comm::datalayer::DL_INVALID_ADDRESS, {}, false},
      {"column out of range", &grid, {1, 1}, comm::datalayer::DL_INVALID_ADDRESS, {}, false},
      {"one index for two dimensions", &grid, {2}, comm::datalayer::DL_INVALID_ADDRESS, {}, false},
      {"three indices for two dimensions", &grid, {1, -1, 0}, comm::datalayer::DL_INVALID_ADDRESS, {}, false},
      {"structure element", &rows, {1, 0}, comm::datalayer::DL_OK, {"x", "y"}, true},
  };
  for (const Case& c : cases) {
    int calls = 0;
    DlResult result = comm::datalayer::DL_FAILED;
    bool value = false;
    std::vector<std::string> names;
    sym.browseArray("plc/app/App/sym/GVL/m", [&](DlResult r, const Variant* v) {
      ++calls;
      result = r;
      value = v != nullptr;
      if (v != nullptr && v->getType() == VariantType::ARRAY_STRING)
        for (size_t i = 0; i < v->getCount(); ++i) names.emplace_back(v->getStringTable()[i]);
    }, *c.info, static_cast<uint32_t>(c.indices.size()), c.indices);
    EXPECT_EQ(calls, 1) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST_F(DlTreeTest, AddressGrammarGivesPlcPaths) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  Sym sym(nullptr, "plc/app/App", standalone);
  struct Case {
    const char* address;
    const char* path;
  };
  const Case cases[] = {
      {"plc/app/App/sym", "App"},
      {"plc/app/App/sym/PLC_PRG/counter", "App.PLC_PRG.counter"},
      {"plc/app/App/sym/GVL/matrix/2,-1", "App.GVL.matrix[2,-1]"},
      {"plc/app/App/sym/PLC_PRG/rows/3/4/x", "App.PLC_PRG.rows[3][4].x"},
      {"plc/app/App/sym/PLC_PRG/rows/3/-4", "App.PLC_PRG.rows[3][-4]"},
      {"plc/app/App/sym/GVL/x1/2", "App.GVL.x1[2]"},
      {"plc/app/App/sym/GVL/m/-1", "App.GVL.m[-1]"},
      {"plc/app/App/sym/GVL/c/0,1,2/y", "App.GVL.c[0,1,2].y"},
  };
  for (const Case& c : cases) EXPECT_EQ(sym.convertToPlcAddressing(c.address), c.path) << c.address;
  // The display name follows the array display-name setting.
  const bool names = RuntimeSettingsProvider::instance().getArrayDisplayNameSetting();
  EXPECT_EQ(sym.getArrayDisplayname("App.GVL.matrix[2,-1]"), names ? "matrix[2,-1]" : "");
  EXPECT_EQ(sym.getArrayDisplayname("App.GVL.matrix"), "");
  IecSymbolDesc desc;
  desc.typeDesc.type = APP_SYMBOL_TYPE_ARRAY;
  desc.typeDesc.dimensionCount = 2;
  desc.typeDesc.ranges = {{0, 9}, {1, 3}};
  std::string dims;
  Sym::getArrayDimensionsString(dims, desc);
  EXPECT_EQ(dims, "10;3");

  struct Split {
    const char* path;
    bool ok;
    std::vector<int32_t> indices;
    const char* rest;
  };
  const Split splits[] = {
      {"App.GVL.m[2,-1]", true, {2, -1}, "App.GVL.m"},
      {"App.rows[3][4]", true, {4}, "App.rows[3]"},
      {"App.GVL.m[ 7]", true, {7}, "App.GVL.m"},
      {"App.GVL.x", true, {}, "App.GVL.x"},
      {"App.GVL.m[1,]", false, {}, ""},
      {"App.GVL.m[x]", false, {}, ""},
      {"App.GVL.m]", false, {}, ""},
      {"App.GVL.m[2147483648]", false, {}, ""},
      {"App.GVL.m[-2147483648]", true, {INT32_MIN}, "App.GVL.m"},
      {"App.GVL.m[1,2,3,4]", true, {1, 2, 3, 4}, "App.GVL.m"},
  };
  for (const Split& s : splits) {
    std::string path = s.path;
    std::vector<int32_t> indices;
    ASSERT_EQ(Sym::splitIndices(path, indices), s.ok) << s.path;
    if (!s.ok) continue;
    EXPECT_EQ(indices, s.indices) << s.path;
    EXPECT_EQ(path, s.rest) << s.path;
  }
}

TEST_F(DlTreeTest, TreeFollowsDownloadsResetsAndChildren) {
  start();
  EXPECT_EQ(browse("plc/app").second, std::vector<std::string>{});
  load(fixtureText("line.app"), "plc/app/Line");
  load(appJson("Cell", "Line"), "plc/app/Line/app/Cell");
  load(appJson("Drive", "Cell"), "plc/app/Line/app/Cell/app/Drive");

  EXPECT_EQ(browse("plc/app").second, std::vector<std::string>{"Line"});
  // The broker merges and sorts browse answers.
  EXPECT_EQ(sorted(browse("plc/app/Line").second), (std::vector<std::string>{"admin", "app", "mem", "sym"}));
  EXPECT_EQ(browse("plc/app/Line/app").second, std::vector<std::string>{"Cell"});
  EXPECT_EQ(browse("plc/app/Line/app/Cell/app").second, std::vector<std::string>{"Drive"});
  Variant v;
  EXPECT_EQ(read("plc/app/Nothing", v), comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_EQ(read("plc/app/Line", v), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(read("plc/app/Line/app/Cell/app/Drive/sym/GVL/count", v), comm::datalayer::DL_OK);
  // The application types came with the download.
  Variant schema;
  EXPECT_EQ(provider->getRegisteredType("types/plc/app/Line/ST_A", schema), comm::datalayer::DL_OK);

  // An online change refreshes the types and keeps the nodes.
  APPLICATION* lineApp = AppFindApplicationByName("Line", nullptr);
  EVTPARAM_CmpApp change{lineApp};
  Sim::raise(EVT_PrepareOnlineChange, PLC_CMPID_APP, 1, 1, &change);
  Variant none;
  EXPECT_NE(provider->getRegisteredType("types/plc/app/Line/ST_A", none), comm::datalayer::DL_OK);
  Sim::raise(EVT_OnlineChangeDone, PLC_CMPID_APP, 1, 1, &change);
  EXPECT_EQ(provider->getRegisteredType("types/plc/app/Line/ST_A", none), comm::datalayer::DL_OK);
  EXPECT_EQ(read("plc/app/Line/sym/GVL/count", v), comm::datalayer::DL_OK);
  // Events of other providers are not acted on.
  Sim::raise(EVT_PrepareDownload, PLC_CMPID_APPSYM, 1, 1, &change);
  EXPECT_EQ(read("plc/app/Line/sym/GVL/count", v), comm::datalayer::DL_OK);

  // A warm reset keeps the nodes; a reset to origin removes them.
  APPLICATION* drive = AppFindApplicationByName("Drive", nullptr);
  ASSERT_NE(drive, nullptr);
  ASSERT_EQ(::AppReset(drive, 0, 0), ERR_OK);
  EXPECT_EQ(read("plc/app/Line/app/Cell/app/Drive/sym/GVL/count", v), comm::datalayer::DL_OK);
  ASSERT_EQ(::AppReset(drive, 2, 0), ERR_OK);
  // The broker merges what it still knows until the unregistrations arrive.
  for (int i = 0; i < 300 && !browse("plc/app/Line/app/Cell/app").second.empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(browse("plc/app/Line/app/Cell/app").second, std::vector<std::string>{});
  EXPECT_NE(read("plc/app/Line/app/Cell/app/Drive/sym/GVL/count", v), comm::datalayer::DL_OK);

  // Reset of all to origin raises the flag only while it runs.
  std::atomic<bool> seen{false};
  EVTPARAM_CmpAppResetAll all{2};
  Sim::raise(EVT_ResetAllApplications_Prepare, PLC_CMPID_APP, 0x1C, 1, &all);
  seen = CmpDataLayer::instance().m_resetOrigin.load();
  Sim::raise(EVT_ResetAllApplications_Done, PLC_CMPID_APP, 0x1C, 1, &all);
  EXPECT_TRUE(seen.load());
  EXPECT_FALSE(CmpDataLayer::instance().m_resetOrigin.load());

  // Exit at shutdown removes; the rest of the runtime's list stays.
  APPLICATION* line = AppFindApplicationByName("Line", nullptr);
  ASSERT_NE(line, nullptr);
  EVTPARAM_CmpAppExit exitLine{line, 6};
  Sim::raise(EVT_PrepareExit, PLC_CMPID_APP, 1, 1, &exitLine);
  EXPECT_EQ(read("plc/app/Line", v), comm::datalayer::DL_INVALID_ADDRESS);
}

TEST_F(DlTreeTest, RedownloadGivesTheChangedType) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  Variant before;
  ASSERT_EQ(provider->getRegisteredType("types/plc/app/Line/ST_B", before), comm::datalayer::DL_OK);
  ASSERT_EQ(::AppReset(AppFindApplicationByName("Line", nullptr), 2, 0), ERR_OK);
  Variant removed;
  EXPECT_NE(provider->getRegisteredType("types/plc/app/Line/ST_B", removed), comm::datalayer::DL_OK);
  // The old set's removal reaches the broker first; after it only the new
  // registration can route the symbol read below.
  gone("plc/app/Line");
  std::string text = fixtureText("line.app");
  const std::string from = R"({"name": "b", "type": "REAL", "offset": 4, "flags": 1}]})";
  const std::string to = R"({"name": "b", "type": "DINT", "offset": 4, "flags": 1}]})";
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), to);
  load(text, "plc/app/Line");
  Variant after;
  ASSERT_EQ(provider->getRegisteredType("types/plc/app/Line/ST_B", after), comm::datalayer::DL_OK);
  EXPECT_NE(std::string(static_cast<const char*>(before.getData()), before.getSize()),
            std::string(static_cast<const char*>(after.getData()), after.getSize()));
  Variant v;
  ASSERT_EQ(read("plc/app/Line/sym/GVL/nest/inner/b", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::INT32);
}

// A trace writer that holds the tracing thread at one format text until
// it is released.
class HoldingLog : public common::log::trace::ILogRealTime3 {
 public:
  explicit HoldingLog(std::string format) : m_format(std::move(format)) {}
  common::log::trace::CommonResult logRealTime(uint32_t code, const common::log::trace::LogParameters* p,
                                               ...) override {
    va_list args;
    va_start(args, p);
    const auto r = logRealTimeVaList(code, p, args);
    va_end(args);
    return r;
  }
  common::log::trace::CommonResult logRealTimeVaList(uint32_t, const common::log::trace::LogParameters* p,
                                                     va_list) override {
    const auto* e = dynamic_cast<const common::log::trace::LogParametersExtended*>(p);
    if (e != nullptr && e->format != nullptr && m_format == e->format) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_released; });
    }
    return common::log::COMMON_RESULT_OK;
  }
  void waitHeld() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_held; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  const std::string m_format;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

class HoldingTraceService : public common::log::trace::IRegistrationRealTime3 {
 public:
  explicit HoldingTraceService(HoldingLog& log) : m_log(log) {}
  int32_t registerUnit(common::log::trace::ILogRealTime3** log, const char*,
                       common::log::trace::EnablingStateCallback) override {
    *log = &m_log;
    return 0;
  }
  int32_t registerUnitWithState(common::log::trace::ILogRealTime3** log, const char* name,
                                common::log::trace::EnablingState* state,
                                common::log::trace::EnablingStateCallback callback) override {
    if (state != nullptr) state->message.store(true);
    return registerUnit(log, name, std::move(callback));
  }
  int32_t unregisterUnit(common::log::trace::ILogRealTime3** log) override {
    *log = nullptr;
    return 0;
  }
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;

 private:
  HoldingLog& m_log;
};

// The runtime raises its events on threads of its own: the tree's end waits
// for a callback that is still working with it instead of going under it.
TEST_F(DlTreeTest, TheTreeEndsOnlyAfterTheRuntimeEventsInFlight) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  HoldingLog log("EVT_DownloadDone: register datalayer provider nodes of application '%s'");
  HoldingTraceService service(log);
  ::plc::cmp::datalayer::g_rtTrace.detachTrace(traceService.get());
  ::plc::cmp::datalayer::g_rtTrace.attachTrace(&service);
  APPLICATION* line = AppFindApplicationByName("Line", nullptr);
  ASSERT_NE(line, nullptr);
  EVTPARAM_CmpApp done{line};
  std::thread event([&] { Sim::raise(EVT_DownloadDone, PLC_CMPID_APP, 1, 1, &done); });
  log.waitHeld();
  std::atomic<bool> ended{false};
  std::atomic<bool> endedWhileHeld{false};
  std::thread end([&] {
    concentrator.reset();
    ended.store(true);
  });
  // The end has begun once the tree is no longer the component's.
  while (CmpDataLayer::instance().m_concentrator.load() != nullptr) std::this_thread::yield();
  // An end that does not wait gets through while the callback is held.
  for (int i = 0; i < 200000 && !ended.load(); ++i) std::this_thread::yield();
  endedWhileHeld.store(ended.load());
  log.release();
  event.join();
  end.join();
  ::plc::cmp::datalayer::g_rtTrace.detachTrace(&service);
  EXPECT_FALSE(endedWhileHeld.load());
  EXPECT_TRUE(ended.load());
  EXPECT_EQ(CmpDataLayer::instance().m_concentrator.load(), nullptr);
}

// An event whose parameter record is missing, or names no application,
// has nothing to act on: the tree and the types stay as they are.
TEST_F(DlTreeTest, AnApplicationEventWithoutItsRecordChangesNothing) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  EVTPARAM_CmpApp noApp{nullptr};
  EVTPARAM_CmpAppResetAll* noOption = nullptr;
  const struct {
    RTS_UI32 event;
    void* parameter;
  } rows[] = {
      {EVT_PrepareDownload, nullptr},      {EVT_PrepareDownload, &noApp},      {EVT_DownloadDone, nullptr},
      {EVT_PrepareReset, nullptr},         {EVT_PrepareExit, nullptr},         {EVT_PrepareOnlineChange, &noApp},
      {EVT_OnlineChangeDone, nullptr},     {EVT_ResetAllApplications_Prepare, noOption},
      {EVT_ResetAllApplications_Done, noOption},
  };
  for (const auto& row : rows) {
    Sim::raise(row.event, PLC_CMPID_APP, 1, 1, row.parameter);
    Variant v;
    EXPECT_EQ(read("plc/app/Line/sym/GVL/count", v), comm::datalayer::DL_OK) << row.event;
    Variant schema;
    EXPECT_EQ(provider->getRegisteredType("types/plc/app/Line/ST_A", schema), comm::datalayer::DL_OK) << row.event;
    EXPECT_FALSE(CmpDataLayer::instance().m_resetOrigin.load()) << row.event;
  }
}

TEST_F(DlTreeTest, RootNodesAnswerTheirFixedShape) {
  start();
  Variant v;
  EXPECT_EQ(client->browseSync("plc/sym", &v, ""), comm::datalayer::DL_OK);
  for (auto op : {0, 1, 2, 3}) {
    Variant data;
    data.setValue(int32_t{1});
    DlResult r;
    switch (op) {
      case 0: r = client->readSync("plc/sym", &data, ""); break;
      case 1: r = client->writeSync("plc/sym", &data, ""); break;
      case 2: r = client->createSync("plc/sym", &data, ""); break;
      default: r = client->removeSync("plc/sym", ""); break;
    }
    EXPECT_EQ(r, comm::datalayer::DL_UNSUPPORTED) << op;
  }
  Variant names;
  concentrator->onBrowse("plc/", [&](DlResult r, const Variant* value) {
    EXPECT_EQ(r, comm::datalayer::DL_OK);
    ASSERT_NE(value, nullptr);
    names = *value;
  });
  EXPECT_EQ(strings(names), (std::vector<std::string>{"admin", "sym", "mem", "app"}));
  concentrator->onBrowse("plc/x", [&](DlResult r, const Variant*) { EXPECT_EQ(r, comm::datalayer::DL_INVALID_ADDRESS); });
  // The published scopes.
  Variant scopes;
  EXPECT_EQ(provider->getRegisteredType("scopes/plc", scopes), comm::datalayer::DL_OK);

  // A second root symbol node cannot take the address: its status tells the
  // concentrator, and the node itself traces nothing.
  {
    root::Sym again(provider, PLC_ROOT_PATH, *concentrator);
    EXPECT_NE(again.creationStatus, comm::datalayer::DL_OK);
  }
  for (const std::string& text : traceTexts()) EXPECT_EQ(text.find("register"), std::string::npos) << text;
}

// An application's symbol node whose address is taken reports it by its
// status alone; neither its registration nor its removal is traced.
TEST_F(DlTreeTest, SymbolNodeOfATakenAddressTracesNothing) {
  start();
  const size_t before = traceTexts().size();
  {
    Sym first(provider, "plc/app/Twice", *concentrator);
    Sym again(provider, "plc/app/Twice", *concentrator);
    EXPECT_EQ(first.creationStatus, comm::datalayer::DL_OK);
    EXPECT_NE(again.creationStatus, comm::datalayer::DL_OK);
  }
  const auto texts = traceTexts();
  for (size_t i = before; i < texts.size(); ++i) EXPECT_EQ(texts[i].find("register"), std::string::npos) << texts[i];
}

// The types are registered in the order of the table, up to the first one
// the provider refuses; the rest stay unregistered.
TEST_F(DlTreeTest, TypeRegistrationStopsAtTheFirstRefusedRow) {
  startRuntime();
  startDatalayer();
  attachTrace();
  // A bundle whose fifth schema file is missing.
  const std::string bundle = base + "/bundle";
  std::filesystem::copy(std::string(testing_support::buildPath(PLC_NODES_BUNDLE_ROOT)), bundle,
                        std::filesystem::copy_options::recursive);
  const auto& rows = PLC_NODES_METADATA_DEFS;
  ASSERT_EQ(rows.size(), 18u);
  std::filesystem::remove(bundle + "/bfbs/plc/cmp/datalayer/" + rows[4].second);
  BundleRootAccess::set(bundle);
  Concentrator refused(system->factory(), provider);
  EXPECT_EQ(refused.m_status.load(), 9u);
  EXPECT_TRUE(traced("Register type '" + rows[4].first + "' failed with status '")) << rows[4].first;
  for (size_t i = 0; i < rows.size(); ++i) {
    Variant schema;
    EXPECT_EQ(provider->getRegisteredType(rows[i].first, schema) == comm::datalayer::DL_OK, i < 4) << rows[i].first;
  }
}

// A second createRootNodes makes no root node again and replaces the node
// set of every application that exists.
TEST_F(DlTreeTest, ASecondCreationReplacesTheNodeSetsOfExistingApplications) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  load(appJson("Cell", "Line"), "plc/app/Line/app/Cell");
  ASSERT_FALSE(traced("Application list contains already an application"));
  ASSERT_EQ(concentrator->createRootNodes(), comm::datalayer::DL_OK);
  EXPECT_TRUE(traced("Application list contains already an application with the name 'Line'"));
  EXPECT_TRUE(traced("Application list contains already an application with the name 'Line.Cell'"));
  std::vector<std::string> names;
  concentrator->getNamesOfApplications(names);
  EXPECT_EQ(sorted(names), (std::vector<std::string>{"Line", "Line.Cell"}));
  settle("plc/app/Line/app/Cell");
  Variant v;
  EXPECT_EQ(read("plc/app/Line/sym/GVL/count", v), comm::datalayer::DL_OK);
}

// The three scopes a token can name to be granted PLC rights, as the tree
// publishes them; the data layer takes them by identifier and pattern.
TEST_F(DlTreeTest, ThePlcScopesArePublishedInTheirOrderWithTheirPatterns) {
  start();
  Variant value;
  ASSERT_EQ(provider->getRegisteredType("scopes/plc", value), comm::datalayer::DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Scopes>(nullptr));
  comm::datalayer::ScopesT scopes;
  flatbuffers::GetRoot<comm::datalayer::Scopes>(value.getData())->UnPackTo(&scopes);
  using List = std::vector<std::string>;
  const List tail{"system/apps/installed", "system/state", "diagnosis/confirm/**", "datalayer/retain/stats/**"};
  auto reads = [&](const std::string& second) {
    List r{"types/**", second};
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
  };
  struct Row {
    const char* identifier;
    const char* name;
    const char* description;
    List r, rw, x, rwx;
  };
  const Row rows[] = {
      {"plc.all.rwx", "PLC rights to data layer", "PLC access rights to data layer to access plc nodes",
       reads("datalayer/curvemq/publickey"), {}, {}, {"plc/**"}},
      {"plc.view", "PLC rights to read data layer", "PLC access rights to data layer to read plc nodes",
       reads("plc/**"), {}, {}, {}},
      {"plc.operate", "PLC rights to read and write data layer",
       "PLC access rights to data layer to read and write plc nodes", reads("plc/**"), {"plc/app/**"}, {}, {}},
  };
  ASSERT_EQ(scopes.scopes.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const comm::datalayer::ScopeT& scope = *scopes.scopes[i];
    EXPECT_EQ(scope.identifier, rows[i].identifier) << i;
    EXPECT_EQ(scope.name, rows[i].name) << i;
    EXPECT_EQ(scope.description, rows[i].description) << i;
    EXPECT_EQ(scope.permissionsR, rows[i].r) << i;
    EXPECT_EQ(scope.permissionsRW, rows[i].rw) << i;
    EXPECT_EQ(scope.permissionsX, rows[i].x) << i;
    EXPECT_EQ(scope.permissionsRWX, rows[i].rwx) << i;
  }

  // Without a provider nothing is published and only the creation says so.
  PermissionManager alone(nullptr);
  alone.createDynamicScopeOfPLC();
  EXPECT_TRUE(traced("Provider not available"));
  const size_t before = traceTexts().size();
  alone.removeDynamicScopeOfPLC();
  EXPECT_EQ(traceTexts().size(), before);
}

// What the administration nodes' own browse handlers answer, in their
// order (the broker merges and sorts what a client sees).
TEST_F(DlTreeTest, AdministrationNodesListTheirChildrenInOrder) {
  start();
  using List = std::vector<std::string>;
  auto children = [](comm::datalayer::IProviderNode& node, const std::string& address) {
    List names;
    node.onBrowse(address, [&](DlResult r, const Variant* value) {
      EXPECT_EQ(r, comm::datalayer::DL_OK) << address;
      if (value != nullptr) names = strings(*value);
    });
    return names;
  };
  AdminApp app(nullptr, "plc/app/Line", *concentrator);
  const std::string a = "plc/app/Line/admin";
  EXPECT_EQ(children(app, a), (List{"cmd-all", "cmd", "state", "properties", "task"}));
  EXPECT_EQ(children(app, a + "/cmd"), (List{"start", "stop"}));
  EXPECT_EQ(children(app, a + "/cmd-all"), (List{"start", "stop", "reset-cold", "reset-warm", "reset-origin"}));
  EXPECT_EQ(children(app, a + "/state"), (List{"runtime", "operation"}));
  EXPECT_EQ(children(app, a + "/properties"),
            (List{"author", "description", "profile", "version", "modification-time", "name", "compiler"}));
  EXPECT_EQ(children(app, a + "/project-info"), (List{"author", "description", "name", "title", "version"}));
  const List flags = children(app, a + "/state/operation");
  ASSERT_EQ(flags.size(), 22u);
  EXPECT_EQ(flags.front(), "bootproject-valid");
  EXPECT_EQ(flags.back(), "store-bootproject-only-active");

  root::Admin admin(nullptr, "plc", *concentrator);
  EXPECT_EQ(children(admin, "plc/admin"),
            (List{"properties", "cmd-all", "identity-management", "cfg", "retain", "runtime-settings", "statistics"}));
  EXPECT_EQ(children(admin, "plc/admin/cmd-all"), (List{"start", "stop", "reset-cold", "reset-warm", "reset-origin"}));
  EXPECT_EQ(children(admin, "plc/admin/identity-management"), (List{"info", "userhandles", "database"}));
  EXPECT_EQ(children(admin, "plc/admin/cfg"), (List{"save", "load"}));
  EXPECT_EQ(children(admin, "plc/admin/runtime-settings"),
            (List{"sys-cpu-multicore", "symbol-settings", "async-timeout-settings"}));
  EXPECT_EQ(children(admin, "plc/admin/statistics/voz-datalayer"),
            (List{"restarted-requests", "open-requests-dl", "open-requests-wt", "open-requests-iec"}));
  EXPECT_EQ(children(admin, "plc/admin/properties"),
            (List{"boot-applications", "runtime-version", "name-apps", "num-apps", "max-apps", "last-loaded",
                  "synced-project", "installed-snap-name"}));
  EXPECT_EQ(children(admin, "plc/admin/properties/runtime-version"),
            (List{"string-value", "major", "sub", "service-pack", "patch"}));
}

// The vocabulary's paths: normalised, each ending in "/", but one.
TEST(ElementNamesTest, PathsAreTheNormalisedRelativeAddresses) {
  const Admin::ElementNames n;
  EXPECT_EQ(n.stateOperationPaths.front(), "state/operation/program-loaded/");
  EXPECT_EQ(n.stateOperationPaths.size(), 22u);
  EXPECT_EQ(n.statisticsVozDatalayer, "statistics/voz-datalayer");
  EXPECT_EQ(n.vozDatalayerRequests.paths.front(), "statistics/voz-datalayer/open-requests-iec/");
  EXPECT_EQ(n.cmd.paths[0], "cmd/start/");
  EXPECT_EQ(n.cmdAll.paths[0], "cmd-all/start/");
  EXPECT_EQ(n.cmdAll.paths[4], "cmd-all/reset-origin/");
  EXPECT_EQ(n.runtimeVersion.paths[0], "properties/runtime-version/string-value/");
  EXPECT_EQ(n.taskname.paths[0], "task/taskname/watchdog-time/");
  EXPECT_EQ(n.propertyPaths[1], "properties/boot-applications/");
  EXPECT_EQ(n.projectInfo.paths[2], "project-info/title/");
  EXPECT_EQ(n.identityManagement.paths[0], "identity-management/userhandles/");
}

TEST_F(DlTreeTest, ChildNamesFromHierarchicNames) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  standalone.notifyRegister("Line");
  standalone.notifyRegister("Line.Cell");
  standalone.notifyRegister("Line.Cell.Drive");
  standalone.notifyRegister("Line.Cell");  // replaces, keeps one
  struct Case {
    const char* parent;
    std::vector<std::string> names;
  };
  const Case cases[] = {{"", {"Line"}}, {"Line", {"Cell"}}, {"Cell", {"Drive"}}, {"Drive", {}}};
  for (const Case& c : cases) {
    std::vector<std::string> names;
    standalone.getNamesOfChildApplications(names, c.parent);
    EXPECT_EQ(names, c.names) << c.parent;
  }
  std::vector<std::string> all;
  standalone.getNamesOfApplications(all);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(Concentrator::nodeAddressOf("Line.Cell.Drive"), "plc/app/Line/app/Cell/app/Drive");
}

TEST_F(DlTreeTest, BrowseOfEveryKind) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  using V = std::vector<std::string>;
  struct Case {
    const char* address;
    DlResult result;
    V names;
  };
  const Case cases[] = {
      {"plc/app/Typ/sym/GVL/m2", comm::datalayer::DL_OK, {"1,-1", "1,0", "2,-1", "2,0"}},
      {"plc/app/Typ/sym/GVL/m2/2,-1", comm::datalayer::DL_OK, {}},
      {"plc/app/Typ/sym/GVL/m2/3,0", comm::datalayer::DL_INVALID_ADDRESS, {}},
      {"plc/app/Typ/sym/GVL/m2/2", comm::datalayer::DL_INVALID_ADDRESS, {}},
      {"plc/app/Typ/sym/GVL/m2/1,", comm::datalayer::DL_INVALID_ADDRESS, {}},
      {"plc/app/Typ/sym/GVL/m2/1,-1,0,0", comm::datalayer::DL_INVALID_ADDRESS, {}},
      {"plc/app/Line/sym/GVL/a/1,2,3,4", comm::datalayer::DL_OK, {"x", "e", "list", "t"}},
      {"plc/app/Typ/sym/GVL/aa", comm::datalayer::DL_OK, {"0", "1"}},
      // The element of an array of arrays names the inner array's elements.
      {"plc/app/Typ/sym/GVL/aa/0", comm::datalayer::DL_OK, {"5", "6"}},
      {"plc/app/Typ/sym/GVL/aa/0/6", comm::datalayer::DL_OK, {}},
      {"plc/app/Typ/sym/GVL/aa/2", comm::datalayer::DL_INVALID_ADDRESS, {}},
      {"plc/app/Typ/sym/GVL/aa/0/4", comm::datalayer::DL_INVALID_ADDRESS, {}},
      {"plc/app/Typ/sym/GVL/x1", comm::datalayer::DL_OK, {"0", "1", "2", "3"}},
      {"plc/app/Line/sym/GVL/i4", comm::datalayer::DL_OK, {"-2", "-1", "0", "1"}},
      {"plc/app/Line/sym/GVL/arrB/1", comm::datalayer::DL_OK, {"a", "b"}},
      {"plc/app/Line/sym/GVL/a", comm::datalayer::DL_OK, {"x", "e", "list", "t"}},
      {"plc/app/Line/sym/GVL/nothing", comm::datalayer::DL_INVALID_ADDRESS, {}},
  };
  for (const Case& c : cases) {
    const auto [r, names] = browse(c.address);
    EXPECT_EQ(r, c.result) << c.address;
    // The broker answers in name order.
    EXPECT_EQ(names, sorted(c.names)) << c.address;
  }
  // A method answers without value; the cube has 24 element names.
  Variant v;
  EXPECT_EQ(client->browseSync("plc/app/Line/sym/Prg/Move", &v, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getCount(), 0u);
  EXPECT_EQ(browse("plc/app/Line/sym/GVL/cube").second.size(), 24u);
  // Create and remove are refused by existence.
  Variant data;
  data.setValue(int32_t{1});
  EXPECT_EQ(client->createSync("plc/app/Line/sym/GVL/count", &data, ""), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(client->removeSync("plc/app/Line/sym/GVL/none", ""), comm::datalayer::DL_INVALID_ADDRESS);
}

// An array's browse lists every element, however many: 3.5 million names
// of two indices make an answer above the broker's 50 MiB message bound,
// which the in-process provider passes on whole, and the provider serves on.
TEST_F(DlTreeTest, AnArrayOfMillionsOfElementsIsBrowsedWhole) {
  start();
  constexpr int32_t lower = 1000000;
  constexpr int32_t rows = 1750;
  constexpr int32_t columns = 2000;
  const auto range = [](int32_t count) {
    return "[" + std::to_string(lower) + ", " + std::to_string(lower + count - 1) + "]";
  };
  const std::string app = R"({"name": "Big", "parent": "", "options": 0,
    "info": {"author": "a", "version": "1.0", "description": "d", "profile": "p", "compiler": "3.5", "lastChanged": 0},
    "project": {"name": "BigProject", "title": "t", "version": "1.0", "author": "a", "description": "d"},
    "areas": [{"name": "memory", "segment": 16, "size": 3500000}],
    "types": [{"name": "ARR_BIG", "class": "array", "element": "BOOL", "ranges": [)" +
                          range(rows) + ", " + range(columns) + R"(]}],
    "symbols": [{"path": "GVL.big", "type": "ARR_BIG", "offset": 0, "access": "rw"}],
    "tasks": []})";
  load(app, "plc/app/Big");
  // Naming 3.5 million elements takes seconds on a slow or instrumented build.
  ASSERT_EQ(client->setTimeout(comm::datalayer::RESPONSE, 120000), comm::datalayer::DL_OK);
  Variant v;
  ASSERT_EQ(client->browseSync("plc/app/Big/sym/GVL/big", &v, ""), comm::datalayer::DL_OK);
  EXPECT_GT(v.getSize(), 52428800u);
  ASSERT_EQ(v.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(v.getCount(), static_cast<size_t>(rows) * columns);
  // The broker sorts the names; every element is there once.
  std::vector<bool> seen(static_cast<size_t>(rows) * columns, false);
  for (size_t i = 0; i < v.getCount(); ++i) {
    char* comma = nullptr;
    const long row = std::strtol(v.getStringTable()[i], &comma, 10) - lower;
    const long column = std::strtol(comma + 1, nullptr, 10) - lower;
    ASSERT_TRUE(*comma == ',' && row >= 0 && row < rows && column >= 0 && column < columns) << v.getStringTable()[i];
    const size_t k = static_cast<size_t>(row) * columns + static_cast<size_t>(column);
    ASSERT_FALSE(seen[k]) << v.getStringTable()[i];
    seen[k] = true;
  }
  EXPECT_EQ(browse("plc/app/Big/sym/GVL/big/1001749,1001999").first, comm::datalayer::DL_OK);
  EXPECT_EQ(browse("plc/app/Big/sym").second, std::vector<std::string>{"GVL"});
}

TEST_F(DlTreeTest, ScalarValuesReadAndWrittenByTypeTable) {
  start();
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  load(fixtureText("line.app"), "plc/app/Line");
  Variant v;
  // TIME as milliseconds, LTIME as nanoseconds.
  setRaw<uint32_t>("Typ.GVL.t", 1500);
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/t", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::UINT32);
  EXPECT_EQ(v.getUint32(), 1500u);
  setRaw<uint64_t>("Typ.GVL.lt", 1234567890123ull);
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/lt", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getUint64(), 1234567890123ull);

  // DATE 0 is the epoch of 1970; the limits of each kind.
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/d", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::TIMESTAMP);
  EXPECT_EQ(v.getValueWord(), 116444736000000000ull);
  struct Stamp {
    const char* address;
    uint64_t ticks;
    DlResult result;
  };
  const Stamp stamps[] = {
      {"plc/app/Typ/sym/GVL/d", 159394176000000000ull, comm::datalayer::DL_OK},
      {"plc/app/Typ/sym/GVL/d", 159394176000000001ull, comm::datalayer::DL_LIMIT_MAX},
      {"plc/app/Typ/sym/GVL/d", 116444735999999999ull, comm::datalayer::DL_LIMIT_MIN},
      {"plc/app/Typ/sym/GVL/ld", 300911328000000000ull, comm::datalayer::DL_OK},
      {"plc/app/Typ/sym/GVL/ld", 300911328000000001ull, comm::datalayer::DL_LIMIT_MAX},
      {"plc/app/Typ/sym/GVL/ldt", 300912176737095516ull, comm::datalayer::DL_OK},
      {"plc/app/Typ/sym/GVL/ldt", 300912176737095517ull, comm::datalayer::DL_LIMIT_MAX},
      {"plc/app/Typ/sym/GVL/ldt", 0, comm::datalayer::DL_LIMIT_MIN},
  };
  for (const Stamp& s : stamps) {
    Variant t;
    t.setTimestamp(s.ticks);
    EXPECT_EQ(write(s.address, t), s.result) << s.address << " " << s.ticks;
    if (s.result != comm::datalayer::DL_OK) continue;
    ASSERT_EQ(read(s.address, v), comm::datalayer::DL_OK);
    EXPECT_EQ(v.getValueWord(), s.ticks - (s.ticks - 116444736000000000ull) % (strstr(s.address, "/ld") ? 1 : 10000000))
        << s.address;
  }
  // The largest LDT does not wrap: its nanoseconds are all ones.
  EXPECT_EQ(raw<uint64_t>("Typ.GVL.ldt"), UINT64_MAX - 15);
  // LDATE elements of an array have no date limit, only the 64-bit one.
  Variant lds;
  lds.setTimestamp(std::vector<uint64_t>{300911328000000001ull, 116444736000000100ull});
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/lds", lds), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<uint64_t>("Typ.GVL.lds", 8), 10000u);
  lds.setTimestamp(std::vector<uint64_t>{300912176737095517ull, 116444736000000000ull});
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/lds", lds), comm::datalayer::DL_LIMIT_MAX);

  // Strings: umlauts, length limits, characters beyond Latin-1.
  struct Text {
    const char* address;
    const char* text;
    DlResult result;
  };
  const Text texts[] = {
      {"plc/app/Line/sym/GVL/text", "Grüße", comm::datalayer::DL_OK},
      {"plc/app/Line/sym/GVL/text", "0123456789", comm::datalayer::DL_OK},
      {"plc/app/Line/sym/GVL/text", "01234567890", comm::datalayer::DL_SIZE_MISMATCH},
      {"plc/app/Line/sym/GVL/text", "\xe2\x82\xac", comm::datalayer::DL_SUBMODULE_FAILURE},
      {"plc/app/Line/sym/GVL/wtext", "a\xe2\x82\xac" "cd", comm::datalayer::DL_OK},
      {"plc/app/Line/sym/GVL/wtext", "abcde", comm::datalayer::DL_SIZE_MISMATCH},
      // A byte that leads no character leaves a single text no slot.
      {"plc/app/Line/sym/GVL/text", "a\xff", comm::datalayer::DL_SUBMODULE_FAILURE},
  };
  for (const Text& t : texts) {
    Variant s;
    s.setValue(t.text);
    EXPECT_EQ(write(t.address, s), t.result) << t.text;
    if (t.result != comm::datalayer::DL_OK) continue;
    ASSERT_EQ(read(t.address, v), comm::datalayer::DL_OK);
    ASSERT_EQ(v.getType(), VariantType::STRING);
    EXPECT_STREQ(static_cast<const char*>(v.getData()), t.text);
  }
  EXPECT_EQ(raw<uint8_t>("Line.GVL.text", 0), '0');

  // Type checks: wrong width, unknown, a pointer.
  Variant i16;
  i16.setValue(int16_t{5});
  EXPECT_EQ(write("plc/app/Line/sym/GVL/count", i16), comm::datalayer::DL_TYPE_MISMATCH);
  EXPECT_NE(write("plc/app/Line/sym/GVL/count", Variant()), comm::datalayer::DL_OK);
  EXPECT_EQ(read("plc/app/Typ/sym/GVL/p", v), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/p", i16), comm::datalayer::DL_TYPE_MISMATCH);
  // The client sends no value without type; the node's own checks of one.
  Sym typ(nullptr, "plc/app/Typ", *concentrator);
  const Variant none;
  for (const auto& [address, expected] : {std::pair{"plc/app/Typ/sym/GVL/p", comm::datalayer::DL_UNSUPPORTED},
                                          std::pair{"plc/app/Typ/sym/GVL/other", comm::datalayer::DL_TYPE_MISMATCH}})
    typ.onWrite(address, &none, [&, address = address, expected = expected](DlResult r, const Variant*) {
      EXPECT_EQ(r, expected) << address;
    });
  Variant i32;
  i32.setValue(int32_t{-7});
  ASSERT_EQ(write("plc/app/Line/sym/GVL/count", i32), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<int32_t>("Line.GVL.count"), -7);
  ASSERT_EQ(read("plc/app/Line/sym/GVL/count", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getInt32(), -7);
}

TEST_F(DlTreeTest, ArraysReadAndWrittenElementExact) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  Variant v;
  // Dates as an array: no limit check.
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/dates", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::ARRAY_TIMESTAMP);
  EXPECT_EQ(v.getCount(), 3u);

  const int32_t four[4] = {1, 2, 3, 4};
  Variant all;
  all.setArray(VariantType::ARRAY_INT32, four, 4);
  ASSERT_EQ(write("plc/app/Typ/sym/GVL/x1", all), comm::datalayer::DL_OK);
  // Two elements are written through their own elements, never from
  // bytes beyond the Variant: the rest of the array stays as it was.
  const int32_t two[2] = {10, 20};
  Variant part;
  part.setArray(VariantType::ARRAY_INT32, two, 2);
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/x1", part), comm::datalayer::DL_OK);
  const int32_t expected[4] = {10, 20, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(raw<int32_t>("Typ.GVL.x1", 4 * i), expected[i]) << i;
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/x1", v), comm::datalayer::DL_OK);
  ASSERT_EQ(v.getCount(), 4u);
  EXPECT_EQ(static_cast<const int32_t*>(v.getData())[2], 3);
  // The element of a nested array of a structure keeps the other elements.
  const int32_t one[1] = {-7};
  part.setArray(VariantType::ARRAY_INT32, one, 1);
  setRaw("Line.GVL.nest", std::array<uint8_t, 56>{});
  EXPECT_EQ(write("plc/app/Line/sym/GVL/nest/arrDI", part), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<int32_t>("Line.GVL.nest", 44), -7);
  EXPECT_EQ(raw<int32_t>("Line.GVL.nest", 48), 0);
  // Two dimensions: the first elements in row order, the last one kept.
  using Int4 = std::array<int16_t, 4>;
  setRaw("Typ.GVL.m2", Int4{1, 2, 3, 4});
  const int16_t three[3] = {7, 8, 9};
  part.setArray(VariantType::ARRAY_INT16, three, 3);
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/m2", part), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<Int4>("Typ.GVL.m2"), (Int4{7, 8, 9, 4}));
  const int32_t five[5] = {};
  Variant many;
  many.setArray(VariantType::ARRAY_INT32, five, 5);
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/x1", many), comm::datalayer::DL_SIZE_MISMATCH);

  // An array of strings: each text fits one element of 6 bytes.
  Variant texts;
  texts.setValue(std::vector<std::string>{"ab", "cdefg", ""});
  ASSERT_EQ(write("plc/app/Typ/sym/GVL/strs", texts), comm::datalayer::DL_OK);
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/strs", v), comm::datalayer::DL_OK);
  EXPECT_EQ(strings(v), (std::vector<std::string>{"ab", "cdefg", ""}));
  texts.setValue(std::vector<std::string>{"abcdef"});
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/strs", texts), comm::datalayer::DL_SIZE_MISMATCH);
  // In an element's slot a byte that leads no character is stored as it
  // is; a character beyond Latin-1 still fails.
  texts.setValue(std::vector<std::string>{"a\x80z", "\xc3\xbc", "x"});
  ASSERT_EQ(write("plc/app/Typ/sym/GVL/strs", texts), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<uint8_t>("Typ.GVL.strs", 1), 0x80u);
  EXPECT_EQ(raw<uint8_t>("Typ.GVL.strs", 2), 'z');
  EXPECT_EQ(raw<uint8_t>("Typ.GVL.strs", 6), 0xFCu);
  texts.setValue(std::vector<std::string>{"a", "\xe2\x82\xac"});
  EXPECT_EQ(write("plc/app/Typ/sym/GVL/strs", texts), comm::datalayer::DL_SUBMODULE_FAILURE);
}

// Elements of arrays, of arrays of arrays and of arrays of structures: read
// and written through their own addresses at their own bytes, described by
// their metadata; an index outside the range reaches nothing.
TEST_F(DlTreeTest, ArrayElementsAddressedThroughTheRuntime) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  struct Case {
    const char* address;
    const char* symbol;  // runtime path of the whole variable
    size_t offset;       // of the element in that variable
    VariantType type;
    int64_t value;
  };
  const Case cases[] = {
      {"plc/app/Typ/sym/GVL/x1/2", "Typ.GVL.x1", 8, VariantType::INT32, -123456},
      {"plc/app/Typ/sym/GVL/m2/2,-1", "Typ.GVL.m2", 4, VariantType::INT16, 321},
      {"plc/app/Typ/sym/GVL/m2/1,0", "Typ.GVL.m2", 2, VariantType::INT16, -2},
      {"plc/app/Typ/sym/GVL/aa/1/6", "Typ.GVL.aa", 3, VariantType::BOOL8, 1},
      {"plc/app/Line/sym/GVL/i4/-2", "Line.GVL.i4", 0, VariantType::INT16, 77},
      {"plc/app/Line/sym/GVL/cube/1,2,3", "Line.GVL.cube", 23, VariantType::INT8, -5},
      {"plc/app/Line/sym/GVL/arrB/2/a", "Line.GVL.arrB", 16, VariantType::INT16, 901},
      {"plc/app/Line/sym/GVL/a/list/3/a", "Line.GVL.a", 8 + 24, VariantType::INT16, 4242},
      {"plc/app/Line/sym/GVL/am/m/1,1", "Line.GVL.am", 44 + 6, VariantType::INT16, -9},
  };
  for (const Case& c : cases) {
    Variant value;
    switch (c.type) {
      case VariantType::INT32: value.setValue(static_cast<int32_t>(c.value)); break;
      case VariantType::INT16: value.setValue(static_cast<int16_t>(c.value)); break;
      case VariantType::INT8: value.setValue(static_cast<int8_t>(c.value)); break;
      default: value.setValue(c.value != 0); break;
    }
    uint8_t before[64] = {};
    void* where = nullptr;
    size_t size = 0;
    ASSERT_EQ(Sim::variableAddress(c.symbol, &where, &size), ERR_OK) << c.symbol;
    ASSERT_LE(size, sizeof before);
    ASSERT_EQ(Sim::readVariable(c.symbol, before, size), ERR_OK);
    ASSERT_EQ(write(c.address, value), comm::datalayer::DL_OK) << c.address;
    // Exactly the element's bytes changed.
    uint8_t after[64] = {};
    ASSERT_EQ(Sim::readVariable(c.symbol, after, size), ERR_OK);
    const size_t width = c.type == VariantType::INT32 ? 4 : c.type == VariantType::INT16 ? 2 : 1;
    for (size_t i = 0; i < size; ++i) {
      if (i < c.offset || i >= c.offset + width) {
        EXPECT_EQ(after[i], before[i]) << c.address << " byte " << i;
      }
    }
    int64_t stored = 0;
    std::memcpy(&stored, after + c.offset, width);
    if (width < 8 && c.type != VariantType::BOOL8) stored = (stored << (64 - 8 * width)) >> (64 - 8 * width);
    EXPECT_EQ(stored, c.value) << c.address;

    Variant back;
    ASSERT_EQ(read(c.address, back), comm::datalayer::DL_OK) << c.address;
    EXPECT_EQ(back.getType(), c.type) << c.address;
    EXPECT_EQ(c.type == VariantType::BOOL8 ? int64_t{back.getBool8()} : back.getInt64(), c.value) << c.address;

    Variant m;
    ASSERT_EQ(client->metadataSync(c.address, &m, ""), comm::datalayer::DL_OK) << c.address;
    ASSERT_EQ(m.getType(), VariantType::FLATBUFFERS) << c.address;
    const auto* md = comm::datalayer::GetMetadata(m.getData());
    EXPECT_EQ(md->nodeClass(), comm::datalayer::NodeClass_Variable) << c.address;
    EXPECT_TRUE(md->operations()->read()) << c.address;
    EXPECT_TRUE(md->operations()->write()) << c.address;
  }

  // An element that is a structure reads as its table; an element that is
  // an array as its array.
  Variant v;
  ASSERT_EQ(read("plc/app/Line/sym/GVL/arrB/2", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::FLATBUFFERS);
  ASSERT_EQ(read("plc/app/Typ/sym/GVL/aa/1", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::ARRAY_BOOL8);
  EXPECT_EQ(v.getCount(), 2u);

  // Outside the ranges, or not an index: nothing is read or written.
  using Bytes16 = std::array<uint8_t, 16>;
  const Bytes16 x1Before = raw<Bytes16>("Typ.GVL.x1");
  Variant number;
  number.setValue(int32_t{1});
  for (const char* address : {"plc/app/Typ/sym/GVL/x1/4", "plc/app/Typ/sym/GVL/x1/-1", "plc/app/Typ/sym/GVL/x1/1,1",
                              "plc/app/Typ/sym/GVL/x1/x", "plc/app/Typ/sym/GVL/m2/0,0"}) {
    EXPECT_NE(read(address, v), comm::datalayer::DL_OK) << address;
    EXPECT_NE(write(address, number), comm::datalayer::DL_OK) << address;
  }
  EXPECT_EQ(raw<Bytes16>("Typ.GVL.x1"), x1Before);

  // The runtime's rights hold for elements as for their array.
  load(R"({"name": "Sec", "parent": "", "options": 0,
    "areas": [{"name": "memory", "segment": 16, "size": 64}],
    "types": [{"name": "ARR_DI", "class": "array", "element": "DINT", "ranges": [[0, 3]]}],
    "symbols": [{"path": "GVL.ro", "type": "ARR_DI", "offset": 0, "access": "r"}],
    "tasks": []})",
       "plc/app/Sec");
  EXPECT_EQ(read("plc/app/Sec/sym/GVL/ro/1", v), comm::datalayer::DL_OK);
  EXPECT_NE(write("plc/app/Sec/sym/GVL/ro/1", number), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<int32_t>("Sec.GVL.ro", 4), 0);
}

TEST_F(DlTreeTest, RightsOfTheRuntimeDecide) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  Variant v;
  EXPECT_EQ(read("plc/app/Line/sym/GVL/flag", v), comm::datalayer::DL_OK);
  Variant b;
  b.setValue(true);
  EXPECT_NE(write("plc/app/Line/sym/GVL/flag", b), comm::datalayer::DL_OK);
  EXPECT_EQ(raw<uint8_t>("Line.GVL.flag"), 0);
  // Handle 0 has no rights on the secret.
  EXPECT_NE(read("plc/app/Line/sym/GVL/secret", v), comm::datalayer::DL_OK);
}

TEST_F(DlTreeTest, MethodCallAndMetadata) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  // A method without its input table; with it, the call's outputs.
  Variant out;
  EXPECT_EQ(read("plc/app/Line/sym/Prg/Move", out), comm::datalayer::DL_MISSING_ARGUMENT);
  {
    comm::datalayer::FlatbufferJson converter;
    Variant inSchema;
    Variant outSchema;
    ASSERT_EQ(provider->getRegisteredType("types/plc/app/Line/M_MOVE_In", inSchema), comm::datalayer::DL_OK);
    ASSERT_EQ(provider->getRegisteredType("types/plc/app/Line/M_MOVE_Out", outSchema), comm::datalayer::DL_OK);
    Variant in;
    std::string error;
    ASSERT_EQ(converter.parseJson(R"({"target": 2.0, "speedM": 1.5})", inSchema, &in, &error), comm::datalayer::DL_OK)
        << error;
    ASSERT_EQ(client->readSync("plc/app/Line/sym/Prg/Move", &in, ""), comm::datalayer::DL_OK);
    std::string text;
    ASSERT_EQ(converter.generateJson(in, outSchema, text, -1), comm::datalayer::DL_OK);
    EXPECT_NE(text.find("\"done\": true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"speedM\": 3"), std::string::npos) << text;
  }

  auto metadata = [&](const std::string& address) {
    Variant m;
    EXPECT_EQ(client->metadataSync(address, &m, ""), comm::datalayer::DL_OK) << address;
    return m;
  };
  struct Case {
    const char* address;
    comm::datalayer::NodeClass nodeClass;
    bool read;
    bool write;
    const char* unit;
  };
  const Case cases[] = {
      {"plc/app/Line/sym/GVL/count", comm::datalayer::NodeClass_Variable, true, true, ""},
      {"plc/app/Line/sym/GVL/flag", comm::datalayer::NodeClass_Variable, true, false, ""},
      {"plc/app/Typ/sym/GVL/t", comm::datalayer::NodeClass_Variable, true, true, "ms"},
      {"plc/app/Typ/sym/GVL/lt", comm::datalayer::NodeClass_Variable, true, true, "ns"},
  };
  for (const Case& c : cases) {
    const Variant m = metadata(c.address);
    ASSERT_EQ(m.getType(), VariantType::FLATBUFFERS) << c.address;
    const auto* md = comm::datalayer::GetMetadata(m.getData());
    EXPECT_EQ(md->nodeClass(), c.nodeClass) << c.address;
    EXPECT_EQ(md->operations()->read(), c.read) << c.address;
    EXPECT_EQ(md->operations()->write(), c.write) << c.address;
    EXPECT_EQ(md->unit() ? md->unit()->str() : "", c.unit) << c.address;
  }
  const Variant cube = metadata("plc/app/Line/sym/GVL/cube");
  const auto* md = comm::datalayer::GetMetadata(cube.getData());
  ASSERT_NE(md->extensions(), nullptr);
  ASSERT_EQ(md->extensions()->size(), 1u);
  EXPECT_EQ(md->extensions()->Get(0)->key()->str(), "arrayDimensions");
  EXPECT_EQ(md->extensions()->Get(0)->value()->str(), "2;3;4");
  const Variant comment = metadata("plc/app/Line/sym/GVL/count");
  EXPECT_EQ(comm::datalayer::GetMetadata(comment.getData())->description()->str(), "Set-point of the heater");
}

// What a client reads of a method by its rights, of an event instance, of
// a folder of symbols and of the application's symbol root.
TEST_F(DlTreeTest, MetadataOfMethodsEventsFoldersAndTheSymbolRoot) {
  start();
  std::string text = appJson("Meta", "");
  auto rights = [&](const std::string& path, const std::string& access) {
    const std::string from = "{\"path\": \"" + path + "\", \"type\": ";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << path;
    const size_t a = text.find("\"access\": \"rwx\"", at);
    ASSERT_NE(a, std::string::npos) << path;
    text.replace(a, std::string("\"access\": \"rwx\"").size(), "\"access\": \"" + access + "\"");
  };
  rights("Prg.Move", "x");
  rights("Prg.Stop", "rx");
  load(text, "plc/app/Meta");
  namespace dl = comm::datalayer;
  struct Case {
    const char* address;
    dl::NodeClass nodeClass;
    bool read, write;
    const char* description;
  };
  const Case cases[] = {
      // A method is readable (callable) with execute rights alone.
      {"plc/app/Meta/sym/Prg/Move", dl::NodeClass_Method, true, false, ""},
      {"plc/app/Meta/sym/Prg/Stop", dl::NodeClass_Method, false, false, ""},
      // An event instance is a collection and never written, whatever its rights.
      {"plc/app/Meta/sym/GVL/alarm", dl::NodeClass_Collection, true, false, ""},
      {"plc/app/Meta/sym/GVL", dl::NodeClass_Collection, true, false, "Collection"},
  };
  for (const Case& c : cases) {
    Variant m;
    ASSERT_EQ(client->metadataSync(c.address, &m, ""), dl::DL_OK) << c.address;
    const auto* md = dl::GetMetadata(m.getData());
    EXPECT_EQ(md->nodeClass(), c.nodeClass) << c.address;
    EXPECT_EQ(md->operations()->read(), c.read) << c.address;
    EXPECT_EQ(md->operations()->write(), c.write) << c.address;
    EXPECT_FALSE(md->operations()->create()) << c.address;
    EXPECT_FALSE(md->operations()->delete_()) << c.address;
    EXPECT_EQ(md->description() ? md->description()->str() : "", c.description) << c.address;
  }
  // The symbol root is refused by the node; the component's database answers.
  bool answered = false;
  Sym node(nullptr, "plc/app/Meta", *concentrator);
  node.onMetadata("plc/app/Meta/sym", [&](DlResult r, const Variant* v) {
    EXPECT_EQ(r, dl::DL_FAILED);
    EXPECT_EQ(v, nullptr);
    answered = true;
  });
  EXPECT_TRUE(answered);
  Variant root;
  EXPECT_EQ(client->metadataSync("plc/app/Meta/sym", &root, ""), dl::DL_OK);
  // An address that names no symbol.
  Variant none;
  EXPECT_EQ(client->metadataSync("plc/app/Meta/sym/GVL/nothing", &none, ""), dl::DL_SUBMODULE_FAILURE);
}

// ---- Memory-area node.

Variant memoryRequest(fbs::Area area, uint64_t offset, uint64_t size, fbs::Value type,
                      const std::vector<uint8_t>& bytes = {}, bool withArea = true) {
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<void> value;
  switch (type) {
    case fbs::Value_Bool_t: value = fbs::CreateBool_t(b, !bytes.empty() && bytes[0] != 0).Union(); break;
    case fbs::Value_ArrayBool_t: value = fbs::CreateArrayBool_t(b, b.CreateVector(bytes)).Union(); break;
    case fbs::Value_Uint16_t: {
      uint16_t v = 0;
      if (!bytes.empty()) std::memcpy(&v, bytes.data(), std::min<size_t>(2, bytes.size()));
      value = fbs::CreateUint16_t(b, v).Union();
      break;
    }
    case fbs::Value_ArrayUint8_t: value = fbs::CreateArrayUint8_t(b, b.CreateVector(bytes)).Union(); break;
    case fbs::Value_ArrayUint32_t: {
      std::vector<uint32_t> v(bytes.size() / 4);
      if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
      value = fbs::CreateArrayUint32_t(b, b.CreateVector(v)).Union();
      break;
    }
    case fbs::Value_Uint32_t: value = fbs::CreateUint32_t(b, uint32_t{0}).Union(); break;
    default: break;
  }
  flatbuffers::Offset<fbs::AppMemoryArea> a;
  if (withArea) a = fbs::CreateAppMemoryArea(b, area);
  fbs::AppMemoryAreaAccessBuilder r(b);
  if (withArea) r.add_area(a);
  r.add_offset(offset);
  r.add_size(size);
  if (type != fbs::Value_NONE) {
    r.add_data_type(type);
    r.add_data(value);
  }
  b.Finish(r.Finish());
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(DlTreeTest, MemoryAreaTransfersAtAreaEnds) {
  start();
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  const std::string mem = "plc/app/Typ/mem";
  // Memory area bytes 0..1 = 0x34 0x12 through the m2 array.
  setRaw<std::array<int16_t, 4>>("Typ.GVL.m2", {0x1234, 0, 0, 0});
  auto readReply = [&](Variant request, const fbs::AppMemoryAreaAccess*& reply, Variant& keep) {
    keep = Variant();
    const DlResult r = client->readSync(mem, &request, "");
    keep = request;
    reply = r == comm::datalayer::DL_OK ? flatbuffers::GetRoot<fbs::AppMemoryAreaAccess>(keep.getData()) : nullptr;
    return r;
  };
  Variant keep;
  const fbs::AppMemoryAreaAccess* reply = nullptr;
  // The area's node appears once the provider has taken the loaded program.
  for (int i = 0; i < 500; ++i) {
    Variant probe = memoryRequest(fbs::Area_Memory, 0, 1, fbs::Value_Uint16_t);
    if (client->readSync(mem, &probe, "") != static_cast<uint32_t>(comm::datalayer::DL_INVALID_ADDRESS)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(readReply(memoryRequest(fbs::Area_Memory, 0, 1, fbs::Value_Uint16_t), reply, keep), comm::datalayer::DL_OK);
  EXPECT_EQ(reply->data_as_Uint16_t()->value(), 0x34);
  ASSERT_EQ(readReply(memoryRequest(fbs::Area_Memory, 0, 2, fbs::Value_Uint16_t), reply, keep), comm::datalayer::DL_OK);
  EXPECT_EQ(reply->data_as_Uint16_t()->value(), 0x1234);
  // Bit 3 of byte 1 (0x12 has bit 4 and 1): bit 12 is 1, bit 11 is 0.
  ASSERT_EQ(readReply(memoryRequest(fbs::Area_Memory, 12, 1, fbs::Value_Bool_t), reply, keep), comm::datalayer::DL_OK);
  EXPECT_TRUE(reply->data_as_Bool_t()->value());
  ASSERT_EQ(readReply(memoryRequest(fbs::Area_Memory, 11, 1, fbs::Value_Bool_t), reply, keep), comm::datalayer::DL_OK);
  EXPECT_FALSE(reply->data_as_Bool_t()->value());
  // An array reply of a wider member carries exactly the elements read.
  ASSERT_EQ(readReply(memoryRequest(fbs::Area_Memory, 0, 8, fbs::Value_ArrayUint32_t), reply, keep),
            comm::datalayer::DL_OK);
  EXPECT_EQ(reply->data_as_ArrayUint32_t()->value()->size(), 2u);
  // No area table: the memory area, answered as 0.
  ASSERT_EQ(readReply(memoryRequest(fbs::Area_Memory, 0, 1, fbs::Value_ArrayUint8_t, {}, false), reply, keep),
            comm::datalayer::DL_OK);
  EXPECT_EQ(reply->area()->area(), fbs::Area_Memory);

  struct Case {
    const char* what;
    Variant request;
    bool write;
    DlResult result;
  };
  std::vector<Case> cases;
  cases.push_back({"input end", memoryRequest(fbs::Area_Input, 15, 1, fbs::Value_ArrayUint8_t, {1}), false,
                   comm::datalayer::DL_OK});
  cases.push_back({"input past end", memoryRequest(fbs::Area_Input, 15, 2, fbs::Value_ArrayUint8_t), false,
                   comm::datalayer::DL_FAILED});
  cases.push_back({"offset overflow", memoryRequest(fbs::Area_Memory, UINT64_MAX, 2, fbs::Value_ArrayUint8_t), false,
                   comm::datalayer::DL_FAILED});
  cases.push_back({"huge size", memoryRequest(fbs::Area_Memory, 0, UINT64_MAX - 1, fbs::Value_ArrayUint8_t), false,
                   comm::datalayer::DL_FAILED});
  cases.push_back({"output bits end", memoryRequest(fbs::Area_Output, 63, 1, fbs::Value_Bool_t, {1}), true,
                   comm::datalayer::DL_OK});
  cases.push_back({"output bits past", memoryRequest(fbs::Area_Output, 63, 2, fbs::Value_ArrayBool_t, {1, 1}), true,
                   comm::datalayer::DL_FAILED});
  cases.push_back({"size 0", memoryRequest(fbs::Area_Memory, 0, 0, fbs::Value_ArrayUint8_t), false,
                   comm::datalayer::DL_FAILED});
  cases.push_back({"bad area", memoryRequest(static_cast<fbs::Area>(7), 0, 1, fbs::Value_ArrayUint8_t), false,
                   comm::datalayer::DL_INVALID_VALUE});
  cases.push_back({"no data", memoryRequest(fbs::Area_Memory, 0, 1, fbs::Value_NONE), false,
                   comm::datalayer::DL_TYPE_MISMATCH});
  cases.push_back({"scalar wider than its width", memoryRequest(fbs::Area_Memory, 0, 4, fbs::Value_Uint16_t), false,
                   comm::datalayer::DL_SIZE_MISMATCH});
  cases.push_back({"not whole elements", memoryRequest(fbs::Area_Memory, 0, 6, fbs::Value_ArrayUint32_t), false,
                   comm::datalayer::DL_SIZE_MISMATCH});
  cases.push_back({"write beyond vector", memoryRequest(fbs::Area_Memory, 0, 3, fbs::Value_ArrayUint8_t, {1, 2}),
                   true, comm::datalayer::DL_SIZE_MISMATCH});
  Variant text;
  text.setValue("x");
  cases.push_back({"not a table", text, false, comm::datalayer::DL_TYPE_MISMATCH});
  for (Case& c : cases) {
    Variant request = c.request;
    const DlResult r = c.write ? client->writeSync(mem, &request, "") : client->readSync(mem, &request, "");
    EXPECT_EQ(r, c.result) << c.what;
  }
  uint8_t outputs[8] = {};
  void* at = nullptr;
  uint64_t length = 0;
  ASSERT_EQ(CmpDataLayer::instance().appGetMemorySegmentInfo("Typ", 1, reinterpret_cast<uint8_t**>(&at), length), 0u);
  auto bytes = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) outputs[i] = __atomic_load_n(static_cast<uint8_t*>(at) + i, __ATOMIC_ACQUIRE);
  };
  bytes(8);
  EXPECT_EQ(outputs[7], 0x80);

  // Bits 6, 7 and 8 from 1, 0, 1 leave the other bits.
  for (int i = 0; i < 2; ++i) __atomic_store_n(static_cast<uint8_t*>(at) + i, uint8_t{0x7F}, __ATOMIC_RELEASE);
  Variant bits = memoryRequest(fbs::Area_Output, 6, 3, fbs::Value_ArrayBool_t, {1, 0, 1});
  ASSERT_EQ(client->writeSync(mem, &bits, ""), comm::datalayer::DL_OK);
  bytes(2);
  EXPECT_EQ(outputs[0], 0x7F);
  EXPECT_EQ(outputs[1], 0x7F);

  // The root node serves the first application; browse and refusals.
  Variant request = memoryRequest(fbs::Area_Memory, 0, 1, fbs::Value_ArrayUint8_t);
  EXPECT_EQ(client->readSync("plc/mem", &request, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(client->browseSync(mem, &request, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(client->metadataSync(mem, &request, ""), comm::datalayer::DL_OK);  // from the metadata database
  Variant createData = memoryRequest(fbs::Area_Memory, 0, 1, fbs::Value_ArrayUint8_t);
  EXPECT_EQ(client->createSync(mem, &createData, ""), comm::datalayer::DL_UNSUPPORTED);
}

// ---- Application list node and worker.

Variant loadRequest(const std::string& path, const std::vector<std::string>& names) {
  flatbuffers::FlatBufferBuilder b;
  const auto list = b.CreateVectorOfStrings(names);
  b.Finish(fbs::CreateAppLoadApplications(b, b.CreateString(path), list));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(DlTreeTest, ApplicationsLoadedAndDeletedThroughTheListNode) {
  start();
  const std::string dir = base + "/boot";
  writeFile("boot/Line.app", fixtureText("line.app"));
  writeFile("boot/Line.crc", "0");
  Variant load = loadRequest(dir, {"Line"});
  ASSERT_EQ(client->createSync("plc/app", &load, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(browse("plc/app").second, std::vector<std::string>{"Line"});

  struct Case {
    const char* what;
    Variant value;
    DlResult result;
  };
  Variant text;
  text.setValue("Line");
  std::vector<Case> cases;
  cases.push_back({"already loaded", loadRequest(dir, {"Line"}), comm::datalayer::DL_SUBMODULE_FAILURE});
  cases.push_back({"not a load table", text, comm::datalayer::DL_TYPE_MISMATCH});
  // The loader refuses a name that leaves the boot directory.
  cases.push_back({"path in a name", loadRequest(dir, {"../x"}), comm::datalayer::DL_SUBMODULE_FAILURE});
  for (Case& c : cases) EXPECT_EQ(client->createSync("plc/app", &c.value, ""), c.result) << c.what;
  EXPECT_EQ(client->createSync("plc/app", nullptr, ""), comm::datalayer::DL_INVALID_HANDLE);
  Variant any;
  any.setValue(int32_t{0});
  EXPECT_EQ(client->createSync("plc/app/Line", &any, ""), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(client->writeSync("plc/app", &any, ""), comm::datalayer::DL_UNSUPPORTED);
  // A read of the list node is its browse; of an entry, the error response.
  Variant listed;
  ASSERT_EQ(client->readSync("plc/app", &listed, ""), comm::datalayer::DL_OK);
  ASSERT_EQ(listed.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(listed.getCount(), 1u);
  EXPECT_STREQ(listed.getStringTable()[0], "Line");
  Variant entry;
  EXPECT_EQ(client->readSync("plc/app/Line", &entry, ""), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(client->removeSync("plc/app", ""), comm::datalayer::DL_UNSUPPORTED);

  EXPECT_EQ(client->removeSync("plc/app/Nothing", ""), comm::datalayer::DL_INVALID_ADDRESS);
  ASSERT_EQ(client->removeSync("plc/app/Line", ""), comm::datalayer::DL_OK);
  EXPECT_EQ(browse("plc/app").second, std::vector<std::string>{});
}

// A node whose browse waits until released: it keeps the worker busy.
class BlockingNode : public comm::datalayer::IProviderNode {
 public:
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override {
    entered = true;
    while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cb(comm::datalayer::DL_OK, nullptr);
  }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
};

// Long requests wait in order behind a running one up to the bound; one
// beyond is answered DL_TOO_MANY_OPERATIONS at once and none of the kept
// ones is lost. Destroying the worker lets the running one finish and
// answer, and drops the ones still waiting unanswered.
TEST_F(DlTreeTest, WorkerQueueIsBoundedAndServesEveryKeptRequest) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  std::mutex mutex;
  std::vector<std::pair<int, DlResult>> answers;
  auto message = [&](AsyncWorkerMsgType type, int id, const comm::datalayer::IProviderNode* node) {
    AsyncWorkerMessage m;
    m.type = type;
    m.address.parse("plc/admin/x");
    m.callback = [&, id](DlResult r, const Variant*) {
      std::lock_guard<std::mutex> lock(mutex);
      answers.emplace_back(id, r);
    };
    m.node = node;
    return m;
  };
  auto answered = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return answers;
  };
  const int kWaiting = static_cast<int>(plcTreeLimits().maxQueuedRequests.load());
  ASSERT_EQ(kWaiting, 64) << "the default";
  {
    BlockingNode node;
    AsyncWorker worker(standalone);
    worker.setMessage(message(AsyncWorkerMsgType::Read, 0, &node));
    while (!node.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 1; i <= kWaiting; ++i)
      worker.setMessage(message(i % 2 ? AsyncWorkerMsgType::None : AsyncWorkerMsgType::Write, i, nullptr));
    EXPECT_TRUE(answered().empty());
    // Beyond the bound: answered at once, the waiting ones stay.
    worker.setMessage(message(AsyncWorkerMsgType::Write, -1, nullptr));
    worker.setMessage(message(AsyncWorkerMsgType::Write, -2, nullptr));
    ASSERT_EQ(answered(), (std::vector<std::pair<int, DlResult>>{{-1, comm::datalayer::DL_TOO_MANY_OPERATIONS},
                                                                  {-2, comm::datalayer::DL_TOO_MANY_OPERATIONS}}));
    answers.clear();
    node.released = true;
    for (int i = 0; i < 5000 && answered().size() < kWaiting + 1u; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto all = answered();
    ASSERT_EQ(all.size(), kWaiting + 1u);
    for (int i = 0; i <= kWaiting; ++i) {
      EXPECT_EQ(all[i].first, i);
      EXPECT_EQ(all[i].second, comm::datalayer::DL_UNSUPPORTED) << i;
    }
    // Room again once served.
    worker.setMessage(message(AsyncWorkerMsgType::Write, kWaiting + 1, nullptr));
    for (int i = 0; i < 5000 && answered().size() < kWaiting + 2u; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    all = answered();
    ASSERT_EQ(all.size(), kWaiting + 2u);
    EXPECT_EQ(all.back(), std::make_pair(kWaiting + 1, DlResult(comm::datalayer::DL_UNSUPPORTED)));
  }
  answers.clear();
  {
    BlockingNode node;
    auto* worker = new AsyncWorker(standalone);
    worker->setMessage(message(AsyncWorkerMsgType::Read, 0, &node));
    while (!node.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 1; i <= 3; ++i) worker->setMessage(message(AsyncWorkerMsgType::Write, i, nullptr));
    // The destructor waits for the running request, which waits for us.
    std::thread destroy([worker] { delete worker; });
    while (!AsyncWorkerTestAccess::stopping(*worker)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    node.released = true;
    destroy.join();
  }
  const auto all = answered();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].first, 0);
  EXPECT_EQ(all[0].second, comm::datalayer::DL_UNSUPPORTED);
}

// A waiting request is served from the worker's own copy of its value: the
// provider frees its value when the request times out in the queue.
TEST_F(DlTreeTest, WaitingRequestKeepsItsValue) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  BlockingNode node;
  std::mutex mutex;
  std::condition_variable done;
  std::vector<DlResult> answers;
  auto record = [&](DlResult r, const Variant*) {
    std::lock_guard<std::mutex> lock(mutex);
    answers.push_back(r);
    done.notify_all();
  };
  AsyncWorker worker(standalone);
  AsyncWorkerMessage first;
  first.type = AsyncWorkerMsgType::Read;
  first.address.parse("plc/admin/x");
  first.callback = record;
  first.node = &node;
  worker.setMessage(first);
  while (!node.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Variant value = loadRequest(base + "/boot", {"../x"});
  AsyncWorkerMessage load;
  load.type = AsyncWorkerMsgType::LoadApplication;
  load.address.parse("plc/app");
  load.data = &value;
  load.callback = record;
  worker.setMessage(load);
  // The requester's value goes before the request is served.
  value.setValue("x");
  node.released = true;
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], comm::datalayer::DL_UNSUPPORTED);
  // The load table as it was queued (a string now would be a type mismatch):
  // the loader refuses its name.
  EXPECT_EQ(answers[1], comm::datalayer::DL_SUBMODULE_FAILURE);
}

// A node whose address is taken stays in its application's set: the set
// keeps serving through the nodes that did register. The memory-area node
// does not trace its registration.
TEST_F(DlTreeTest, NodeSetStaysWhenOneAddressIsTaken) {
  start();
  attachTrace();
  BlockingNode other;
  other.released = true;
  ASSERT_EQ(provider->registerNode("plc/app/Dup/mem", &other), comm::datalayer::DL_OK);
  {
    ApplicationNode set(provider, "plc/app/Dup", *concentrator);
    EXPECT_EQ(set.m_status, 0u);
    EXPECT_FALSE(traced("Could not register node 'plc/app/Dup/mem'"));
    std::vector<std::string> children;
    for (int i = 0; i < 300 && children.empty(); ++i) {
      children = browse("plc/app/Dup/admin").second;
      if (children.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sorted(children), sorted({"cmd-all", "cmd", "state", "properties", "task"}));
  }
  EXPECT_EQ(provider->unregisterNode("plc/app/Dup/mem"), comm::datalayer::DL_OK);
}

// Neither the administration node nor the memory-area node traces a
// registration it could not make: a taken address of theirs is reported
// by no one.
TEST_F(DlTreeTest, TheAdministrationNodeDoesNotReportATakenAddress) {
  start();
  attachTrace();
  BlockingNode other;
  other.released = true;
  ASSERT_EQ(provider->registerNode("plc/app/Dup/admin/**", &other), comm::datalayer::DL_OK);
  ASSERT_EQ(provider->registerNode("plc/app/Dup/mem", &other), comm::datalayer::DL_OK);
  {
    ApplicationNode set(provider, "plc/app/Dup", *concentrator);
    EXPECT_EQ(set.m_status, 0u);
    EXPECT_FALSE(traced("Could not register node 'plc/app/Dup/mem'"));
    EXPECT_FALSE(traced("Could not register node 'plc/app/Dup/admin"));
  }
  EXPECT_FALSE(traced("Could not unregister node 'plc/app/Dup/admin"));
  EXPECT_FALSE(traced("Could not unregister node 'plc/app/Dup/mem"));
  (void)provider->unregisterNode("plc/app/Dup/admin/**");
  (void)provider->unregisterNode("plc/app/Dup/mem");
}

// The administration node of the whole PLC does not look at its
// registration: a taken address is not traced and the node is made all
// the same.
TEST_F(DlTreeTest, ThePlcAdministrationNodeDoesNotReportATakenAddress) {
  start();
  attachTrace();
  BlockingNode other;
  other.released = true;
  ASSERT_EQ(provider->registerNode("plcx/admin/**", &other), comm::datalayer::DL_OK);
  {
    root::Admin admin(provider, "plcx", *concentrator);
    EXPECT_EQ(admin.m_status, 0u);
    EXPECT_FALSE(traced("Could not register node 'plcx/admin"));
  }
  (void)provider->unregisterNode("plcx/admin/**");
}

// A list node that goes while its request waits for the worker: the
// request is answered without it, never through the node that is gone.
// A request waiting behind a long one keeps the value it was queued with:
// the requester may free its own meanwhile (the provider does at its
// time-out).
TEST_F(DlTreeTest, AQueuedRequestKeepsItsValueWhenTheRequesterFreesItsOwn) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  BlockingNode node;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> answer{0};
  {
    AsyncWorker worker(standalone);
    AsyncWorkerMessage block;
    block.type = AsyncWorkerMsgType::Read;
    block.address.parse("plc/admin/x");
    block.node = &node;
    block.callback = [](DlResult, const Variant*) {};
    worker.setMessage(block);
    while (!node.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      auto value = std::make_unique<Variant>(loadRequest(base + "/no-such-folder", {"Nope"}));
      AsyncWorkerMessage load;
      load.type = AsyncWorkerMsgType::LoadApplication;
      load.address.parse("plc/app");
      load.data = value.get();
      load.callback = [&](DlResult r, const Variant*) {
        answer = static_cast<uint32_t>(r);
        done = true;
      };
      worker.setMessage(load);
      // What the worker would meet in a freed and reused value.
      value->setValue(uint32_t{7});
    }
    node.released = true;
    for (int i = 0; i < 5000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done.load());
  EXPECT_EQ(answer.load(), static_cast<uint32_t>(comm::datalayer::DL_SUBMODULE_FAILURE));
}

TEST_F(DlTreeTest, AListNodeThatGoesIsNoLongerReachedByItsQueuedRequest) {
  start();
  BlockingNode blocking;
  concentrator->setMessage(AsyncWorkerMsgType::Read, comm::datalayer::v2_9_11::Address("plc/admin/x"), 0, nullptr,
                           [](DlResult, const Variant*) {}, &blocking);
  while (!blocking.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::mutex mutex;
  std::vector<DlResult> answers;
  auto list = std::make_unique<App>(nullptr, "plc/app/Gone", *concentrator);
  concentrator->setMessage(AsyncWorkerMsgType::Read, comm::datalayer::v2_9_11::Address("plc/admin/y"), 0, nullptr,
                           [&](DlResult r, const Variant*) {
                             std::lock_guard<std::mutex> lock(mutex);
                             answers.push_back(r);
                           },
                           list.get());
  list.reset();
  blocking.released = true;
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!answers.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(answers, std::vector<DlResult>{comm::datalayer::DL_UNSUPPORTED});
}

// ---- A task writing while clients read, in real time.

TEST_F(DlTreeTest, ReadsSeeTheTaskInvariantWhileApplicationsComeAndGo) {
  start(plcrt::Mode::RealTime);
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  load(fixtureText("line.app"), "plc/app/Line");
  ASSERT_EQ(AppStartApplication(AppFindApplicationByName("Typ", nullptr)), ERR_OK);
  auto* reader = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  auto* writer = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  auto* browser = system->factory()->createClient("inproc:///tmp/datalayer/frontend");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> broken{0};
  std::thread readThread([&] {
    while (!stop.load()) {
      Variant v;
      if (reader->readSync("plc/app/Typ/sym/GVL/inv", &v, "") != comm::datalayer::DL_OK) continue;
      // The table of ST_INV: fields a, b, counter.
      const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(v.getData());
      const int32_t a = table->GetField<int32_t>(4, 0);
      const int32_t b = table->GetField<int32_t>(6, 0);
      const int64_t counter = table->GetField<int64_t>(8, 0);
      if (a != b || a != static_cast<int32_t>(counter)) ++broken;
      ++reads;
    }
  });
  std::thread writeThread([&] {
    int32_t i = 0;
    while (!stop.load()) {
      Variant v;
      v.setValue(i++);
      (void)writer->writeSync("plc/app/Typ/sym/GVL/other", &v, "");
    }
  });
  std::thread browseThread([&] {
    while (!stop.load()) {
      Variant v;
      (void)browser->browseSync("plc/app/Line/sym/GVL", &v, "");
      (void)browser->readSync("plc/app/Line/sym/GVL/count", &v, "");
    }
  });
  // The invariant through the symbol handler's one-call copy.
  PlcSymbolHandler* handler = PlcSymbolHandler::instance();
  for (int i = 0; i < 200; ++i) {
    uint8_t image[16] = {};
    uint64_t size = 16;
    ASSERT_EQ(handler->getOrSetValueOfSymbol("Typ.GVL.inv", 0, image, size, false), 0u);
    int32_t a = 0, b = 0;
    int64_t counter = 0;
    std::memcpy(&a, image, 4);
    std::memcpy(&b, image + 4, 4);
    std::memcpy(&counter, image + 8, 8);
    if (a != b || a != static_cast<int32_t>(counter)) ++broken;
    if (i % 50 == 10) {
      // Re-download Line while clients browse and read it.
      ASSERT_EQ(::AppReset(AppFindApplicationByName("Line", nullptr), 2, 0), ERR_OK);
      load(fixtureText("line.app"), "plc/app/Line");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = true;
  readThread.join();
  writeThread.join();
  browseThread.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_GT(raw<int64_t>("Typ.GVL.inv", 8), 0);
  delete reader;
  delete writer;
  delete browser;
}


// ---- Administration nodes.

// A flag is found by its whole relative path, final "/" included; task
// kinds outside the table's become 255.
TEST(AdminReadersTest, FlagsByTheirWholePathAndTaskTypesOfTheTable) {
  const Admin admin;
  struct FlagCase {
    const char* path;
    uint32_t state;
    DlResult result;
    bool value;
  };
  const FlagCase flags[] = {
      {"state/operation/exception/", 0x20u, comm::datalayer::DL_OK, true},
      {"state/operation/program-loaded/", 0x20u, comm::datalayer::DL_OK, false},
      {"state/operation/reset-disabled/", 1u << 21, comm::datalayer::DL_OK, true},
      {"state/operation/exception", 0x20u, comm::datalayer::DL_INVALID_ADDRESS, true},
      {"state/operation/", 0xFFFFFFFFu, comm::datalayer::DL_INVALID_ADDRESS, true},
  };
  for (const FlagCase& c : flags) {
    bool value = !c.value;
    if (c.result != comm::datalayer::DL_OK) value = true;
    EXPECT_EQ(admin.getValueOfOperationStateFlag(c.path, c.state, value), c.result) << c.path;
    EXPECT_EQ(value, c.value) << c.path;
  }
  const std::pair<AppTaskType, fbs::TaskType> types[] = {{0, fbs::TaskType_Cyclic},
                                                         {3, fbs::TaskType_Freewheeling},
                                                         {4, fbs::TaskType_Unknown},
                                                         {APP_TASK_TYPE_UNKNOWN, fbs::TaskType_Unknown}};
  for (const auto& [type, expected] : types) {
    fbs::TaskType converted = fbs::TaskType_Event;
    Admin::convertTaskTypeToFbs(type, converted);
    EXPECT_EQ(converted, expected) << type;
  }
}

// The state and task readers as a client meets them: a selection writes
// only the fields it names, a value of another kind is refused, a single
// task field needs its leaf name.
TEST_F(DlTreeTest, StateAndTaskReadersAnswerTheirSelection) {
  start();
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  const std::string admin = "plc/app/Typ/admin/";
  auto table = [](auto build) {
    flatbuffers::FlatBufferBuilder b;
    b.ForceDefaults(true);
    build(b);
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  };
  // The whole operation state, then only the two flags asked for.
  Variant whole;
  ASSERT_EQ(read(admin + "state/operation", whole), comm::datalayer::DL_OK);
  ASSERT_TRUE(flatbuffers::GetRoot<fbs::AppOperationState>(whole.getData())->programLoaded());
  Variant two = table([](flatbuffers::FlatBufferBuilder& b) {
    fbs::AppOperationStateBuilder o(b);
    o.add_programLoaded(false);
    o.add_exception(false);
    b.Finish(o.Finish());
  });
  ASSERT_EQ(client->readSync(admin + "state/operation", &two, ""), comm::datalayer::DL_OK);
  const auto* selected = flatbuffers::GetRoot<flatbuffers::Table>(two.getData());
  EXPECT_NE(selected->GetOptionalFieldOffset(4), 0) << "programLoaded, true";
  EXPECT_EQ(selected->GetOptionalFieldOffset(4 + 2 * 5), 0) << "exception, false: not stored";
  EXPECT_EQ(selected->GetOptionalFieldOffset(4 + 2 * 12), 0) << "not asked for";
  // An empty selection answers an empty table.
  Variant none = table([](flatbuffers::FlatBufferBuilder& b) { b.Finish(fbs::AppOperationStateBuilder(b).Finish()); });
  ASSERT_EQ(client->readSync(admin + "state/operation", &none, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<flatbuffers::Table>(none.getData())->GetOptionalFieldOffset(4), 0);
  // A task selection (its key, the name, is required) names the name and
  // the priority; the request's own values are not taken.
  Variant priority = table([](flatbuffers::FlatBufferBuilder& b) {
    const auto name = b.CreateString("x");
    fbs::AppTaskInfoBuilder t(b);
    t.add_name(name);
    t.add_priority(0);
    b.Finish(t.Finish());
  });
  ASSERT_EQ(client->readSync(admin + "task/MainTask", &priority, ""), comm::datalayer::DL_OK);
  const auto* task = flatbuffers::GetRoot<flatbuffers::Table>(priority.getData());
  ASSERT_NE(task->GetPointer<const flatbuffers::String*>(4), nullptr);
  EXPECT_EQ(task->GetPointer<const flatbuffers::String*>(4)->str(), "MainTask");
  EXPECT_EQ(task->GetOptionalFieldOffset(4 + 2 * 8), 0) << "cycleCount not asked for";
  struct Case {
    std::string address;
    Variant value;
    DlResult result;
  };
  Variant text;
  text.setValue("programLoaded");
  std::vector<Case> cases;
  cases.push_back({admin + "state/operation", text, comm::datalayer::DL_TYPE_MISMATCH});
  cases.push_back({admin + "task/MainTask", text, comm::datalayer::DL_TYPE_MISMATCH});
  // A table of another type: the task table's key is a string.
  cases.push_back({admin + "task/MainTask", two, comm::datalayer::DL_TYPE_MISMATCH});
  cases.push_back({admin + "task/MainTask/task-type", Variant(), comm::datalayer::DL_OK});
  cases.push_back({admin + "state/operation/singel-cycle-active", Variant(), comm::datalayer::DL_OK});
  cases.push_back({admin + "state/operation/single-cycle-active", Variant(), comm::datalayer::DL_INVALID_ADDRESS});
  for (Case& c : cases) {
    Variant v = c.value;
    EXPECT_EQ(client->readSync(c.address, &v, ""), c.result) << c.address;
    if (c.address.ends_with("task-type") && c.result == comm::datalayer::DL_OK) {
      EXPECT_EQ(v.getType(), VariantType::UINT32);
    }
  }
}

TEST_F(DlTreeTest, ApplicationAdministrationReadsAndCommands) {
  start();
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  const std::string admin = "plc/app/Typ/admin/";
  EXPECT_EQ(sorted(browse("plc/app/Typ/admin").second),
            sorted({"cmd-all", "cmd", "state", "properties", "task"}));
  EXPECT_EQ(browse(admin + "project-info").second.size(), 5u);
  EXPECT_EQ(browse(admin + "task").second, std::vector<std::string>{"MainTask"});
  EXPECT_EQ(browse(admin + "task/MainTask").second.size(), 12u);
  EXPECT_EQ(browse(admin + "state/operation").second.size(), 22u);

  Variant v;
  ASSERT_EQ(read(admin + "state/runtime", v), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::AppState>(v.getData())->state(), APP_STATE_STOP);
  ASSERT_EQ(read(admin + "state/operation/program-loaded", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::BOOL8);
  ASSERT_EQ(read(admin + "project-info/name", v), comm::datalayer::DL_OK);
  EXPECT_STREQ(static_cast<const char*>(v.getData()), "TypProject");
  ASSERT_EQ(read(admin + "project-info", v), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::AppProjectInfo>(v.getData())->title()->str(), "t");
  ASSERT_EQ(read(admin + "properties/modification-time", v), comm::datalayer::DL_OK);
  EXPECT_STREQ(static_cast<const char*>(v.getData()), "01.01.1970 00:00:00");
  ASSERT_EQ(read(admin + "task/MainTask", v), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::AppTaskInfo>(v.getData())->name()->str(), "MainTask");
  ASSERT_EQ(read(admin + "task/MainTask/priority", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getUint32(), 3u);

  // A selection writes only the fields it names; a wrong table is refused.
  flatbuffers::FlatBufferBuilder sel;
  const auto empty = sel.CreateString("");
  fbs::AppProjectInfoBuilder only(sel);
  only.add_name(empty);
  sel.Finish(only.Finish());
  Variant selection;
  selection.setFlatbuffers(sel.GetBufferPointer(), sel.GetSize());
  ASSERT_EQ(client->readSync(admin + "project-info", &selection, ""), comm::datalayer::DL_OK);
  const auto* selected = flatbuffers::GetRoot<fbs::AppProjectInfo>(selection.getData());
  ASSERT_NE(selected->name(), nullptr);
  EXPECT_EQ(selected->name()->str(), "TypProject");
  EXPECT_EQ(selected->title(), nullptr);
  Variant text;
  text.setValue("x");
  EXPECT_EQ(client->readSync(admin + "project-info", &text, ""), comm::datalayer::DL_TYPE_MISMATCH);
  struct Case {
    std::string address;
    DlResult result;
  };
  const Case cases[] = {
      {admin + "cmd/start", comm::datalayer::DL_UNSUPPORTED},
      {admin + "nothing", comm::datalayer::DL_INVALID_ADDRESS},
      {"plc/app/Typ/admin", comm::datalayer::DL_UNSUPPORTED},
      {admin + "task/OtherTask/cycle-count", comm::datalayer::DL_INVALID_ADDRESS},
      {admin + "task/MainTask/speed", comm::datalayer::DL_INVALID_ADDRESS},
      {admin + "task/MainTask/cycle-count/x", comm::datalayer::DL_INVALID_ADDRESS},
      {admin + "/state///runtime/", comm::datalayer::DL_OK},
      {admin + "properties/nothing", comm::datalayer::DL_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    Variant r;
    EXPECT_EQ(read(c.address, r), c.result) << c.address;
  }

  // Commands: start answers at once; stop and the resets answer from
  // their thread after the time-out extension, which the provider takes.
  Variant none;
  none.setValue(true);
  ASSERT_EQ(write(admin + "cmd/start", none), comm::datalayer::DL_OK);
  ASSERT_EQ(read(admin + "state/runtime", v), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::AppState>(v.getData())->state(), 1u);
  ASSERT_EQ(write(admin + "cmd/stop", none), comm::datalayer::DL_OK);
  ASSERT_EQ(read(admin + "state/runtime", v), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::AppState>(v.getData())->state(), APP_STATE_STOP);
  ASSERT_EQ(write(admin + "cmd-all/reset-warm", none), comm::datalayer::DL_OK);

  // While an origin reset of all runs, reads are refused and browses served.
  CmpDataLayer::instance().m_resetOrigin.store(true);
  EXPECT_EQ(read(admin + "state/runtime", v), comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_EQ(browse(admin + "state").first, comm::datalayer::DL_OK);
  CmpDataLayer::instance().m_resetOrigin.store(false);

  // The origin reset removes the node that ran it; its answer still comes.
  ASSERT_EQ(write(admin + "cmd-all/reset-origin", none), comm::datalayer::DL_OK);
  EXPECT_EQ(AppFindApplicationByName("Typ", nullptr), nullptr);
}

// Clients that keep long commands running, as an attack: with the bound of
// running commands taken, a client's stop gets DL_TOO_MANY_OPERATIONS as
// its final answer and changes nothing; the host keeps serving, the running
// ones finish, and the stop is taken once one has.
TEST_F(DlTreeTest, AClientStopBeyondTheRunningCommandsIsRefusedAndChangesNothing) {
  start();
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  const std::string admin = "plc/app/Typ/admin/";
  Variant none;
  none.setValue(true);
  ASSERT_EQ(write(admin + "cmd/start", none), comm::datalayer::DL_OK);
  auto state = [&] {
    Variant v;
    EXPECT_EQ(read(admin + "state/runtime", v), comm::datalayer::DL_OK);
    return v.getData() != nullptr ? flatbuffers::GetRoot<fbs::AppState>(v.getData())->state() : ~0u;
  };
  ASSERT_EQ(state(), 1u);
  // Eight long commands that wait until released hold every place.
  std::atomic<bool> release{false};
  std::atomic<int> finished{0};
  const int kBound = static_cast<int>(plcTreeLimits().maxCommandThreads.load());
  for (int i = 0; i < kBound; ++i)
    ASSERT_EQ(concentrator->commandThreads().start([&] {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++finished;
    }),
              CommandThreads::Start::Started)
        << i;
  for (int i = 0; i < 3; ++i) {
    Variant stop;
    stop.setValue(true);
    EXPECT_EQ(client->writeSync(admin + "cmd/stop", &stop, ""), comm::datalayer::DL_TOO_MANY_OPERATIONS) << i;
  }
  EXPECT_EQ(state(), 1u) << "the refused stops changed nothing";
  EXPECT_EQ(browse("plc/app").second, std::vector<std::string>{"Typ"});
  release = true;
  for (int i = 0; i < 5000 && finished.load() < kBound; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(finished.load(), kBound) << "every running command finished";
  ASSERT_EQ(write(admin + "cmd/stop", none), comm::datalayer::DL_OK);
  EXPECT_EQ(state(), APP_STATE_STOP);
  // Once the tree has joined its commands, a stop is refused by its code
  // alone.
  concentrator->commandThreads().joinAll();
  Variant late;
  late.setValue(true);
  EXPECT_EQ(client->writeSync(admin + "cmd/stop", &late, ""), comm::datalayer::DL_RESOURCE_UNAVAILABLE);
  EXPECT_FALSE(traced("No thread for the command"));
}

// Stops and resets run side by side up to the bound; the runtime decides
// their outcome. One beyond is refused without running, and a finished one
// makes room. Joining waits for all and refuses later ones.
TEST_F(DlTreeTest, CommandThreadsAreBoundedAndJoined) {
  const int kCommands = static_cast<int>(plcTreeLimits().maxCommandThreads.load());
  ASSERT_EQ(kCommands, 8) << "the default";
  std::atomic<bool> release{false};
  std::atomic<int> running{0};
  std::atomic<int> ran{0};
  {
    CommandThreads threads;
    for (int i = 0; i < kCommands; ++i) {
      ASSERT_EQ(threads.start([&] {
        ++running;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
      }),
                CommandThreads::Start::Started)
          << i;
    }
    for (int i = 0; i < 5000 && running.load() < kCommands; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(running.load(), kCommands);
    EXPECT_EQ(threads.start([&] { ++ran; }), CommandThreads::Start::Full);
    release = true;
    for (int i = 0; i < 5000 && ran.load() < kCommands; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ran.load(), kCommands);
    // The finished ones are joined at the next start: room again.
    for (int i = 0; i < 5000; ++i) {
      const auto r = threads.start([&] { ++ran; });
      if (r == CommandThreads::Start::Started) break;
      ASSERT_EQ(r, CommandThreads::Start::Full);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    threads.joinAll();
    EXPECT_EQ(ran.load(), kCommands + 1);
    EXPECT_EQ(threads.start([&] { ++ran; }), CommandThreads::Start::Refused);
  }
  EXPECT_EQ(ran.load(), kCommands + 1);
}

Variant loginRequest(const char* user, const char* password) {
  flatbuffers::FlatBufferBuilder b;
  const auto u = b.CreateString(user);
  flatbuffers::Offset<flatbuffers::String> p;
  if (password != nullptr) p = b.CreateString(password);
  const auto start = b.StartTable();
  b.AddOffset(4, u);
  if (password != nullptr) b.AddOffset(6, p);
  b.Finish(flatbuffers::Offset<fbs::AppIdmUserLogin>(b.EndTable(start)));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(DlTreeTest, PlcAdministrationAndUserHandles) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  const std::string admin = "plc/admin/";
  EXPECT_EQ(sorted(browse("plc/admin").second),
            sorted({"properties", "cmd-all", "identity-management", "cfg", "retain", "runtime-settings", "statistics"}));
  Variant v;
  ASSERT_EQ(read(admin + "properties/max-apps", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getUint32(), 10u);
  ASSERT_EQ(read(admin + "properties/num-apps", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getUint32(), 1u);
  ASSERT_EQ(read(admin + "properties/name-apps", v), comm::datalayer::DL_OK);
  EXPECT_EQ(strings(v), std::vector<std::string>{"Line"});
  ASSERT_EQ(read(admin + "statistics/voz-datalayer/open-requests-iec", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::INT32);
  ASSERT_EQ(read(admin + "runtime-settings/symbol-settings", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::FLATBUFFERS);

  // Retain size: only unsigned 32-bit, the runtime's limits mapped.
  Variant size;
  size.setValue(uint32_t{8192});
  EXPECT_EQ(write(admin + "retain/configured-size", size), comm::datalayer::DL_OK);
  ASSERT_EQ(read(admin + "retain/configured-size", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getUint32(), 8192u);
  size.setValue(uint32_t{10});
  EXPECT_EQ(write(admin + "retain/configured-size", size), comm::datalayer::DL_LIMIT_MIN);
  size.setValue(int32_t{8192});
  EXPECT_EQ(write(admin + "retain/configured-size", size), comm::datalayer::DL_TYPE_MISMATCH);

  // Refusals by the tables.
  EXPECT_EQ(read(admin + "cfg/load", v), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(read(admin + "nothing", v), comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_EQ(client->createSync(admin + "cfg/save", nullptr, ""), comm::datalayer::DL_INVALID_HANDLE);
  EXPECT_EQ(browse(admin + "cfg/unknown").first, comm::datalayer::DL_INVALID_ADDRESS);
  Variant persistence;
  persistence.setValue(int32_t{0});
  EXPECT_EQ(client->createSync(admin + "cfg/save", &persistence, ""), comm::datalayer::DL_INVALID_VALUE)
      << "no persistence request";

  // User handles: created on the worker, listed, grouped, removed.
  Variant login = loginRequest("admin", "secret");
  ASSERT_EQ(client->createSync(admin + "identity-management/userhandles", &login, ""), comm::datalayer::DL_OK);
  ASSERT_EQ(login.getType(), VariantType::UINT64);
  const uint64_t first = login.getUint64();
  Variant again = loginRequest("admin", "secret");
  ASSERT_EQ(client->createSync(admin + "identity-management/userhandles", &again, ""), comm::datalayer::DL_OK);
  const uint64_t second = again.getUint64();
  EXPECT_NE(first, second);
  ASSERT_EQ(read(admin + "identity-management/userhandles", v), comm::datalayer::DL_OK);
  EXPECT_EQ(sorted(strings(v)), sorted({std::to_string(first), std::to_string(second)}));
  ASSERT_EQ(read(admin + "identity-management/info", v), comm::datalayer::DL_OK);
  const auto* infos = flatbuffers::GetRoot<fbs::AppIdmUserInfos>(v.getData());
  ASSERT_EQ(infos->users()->size(), 1u);
  EXPECT_EQ(infos->users()->Get(0)->handles()->size(), 2u);
  EXPECT_FALSE(traced("secret"));

  Variant wrong = loginRequest("admin", "nope");
  EXPECT_EQ(client->createSync(admin + "identity-management/userhandles", &wrong, ""),
            comm::datalayer::DL_PERMISSION_DENIED);
  Variant half = loginRequest("admin", nullptr);
  EXPECT_EQ(client->createSync(admin + "identity-management/userhandles", &half, ""), comm::datalayer::DL_TYPE_MISMATCH);

  // The handle carries the user's rights: the secret is readable with it.
  uint8_t image[4] = {};
  uint64_t bytes = 4;
  EXPECT_EQ(PlcSymbolHandler::instance()->getOrSetValueOfSymbol("Line.GVL.secret", first, image, bytes, false), 0u);

  // The handle travels in the request's token, whose PLC scope the broker
  // checks: the node reads as that user; without a handle as handle 0.
  Variant secret;
  EXPECT_NE(client->readSync("plc/app/Line/sym/GVL/secret", &secret, ""), comm::datalayer::DL_OK);
  secret = Variant();
  EXPECT_EQ(client->readSync("plc/app/Line/sym/GVL/secret", &secret,
                             "{\"name\": \"admin\", \"scope\": [\"plc.view\"], \"plchandle\": " + std::to_string(first) + "}"),
            comm::datalayer::DL_OK);
  secret = Variant();
  EXPECT_NE(client->readSync("plc/app/Line/sym/GVL/secret", &secret, "{\"name\": \"admin\", \"scope\": [\"plc.view\"]}"),
            comm::datalayer::DL_OK);

  // The published scopes: viewing reads only, operating writes below plc/app.
  Variant count;
  count.setValue(int32_t{5});
  EXPECT_EQ(client->writeSync("plc/app/Line/sym/GVL/count", &count, "{\"name\": \"u\", \"scope\": [\"plc.view\"]}"),
            comm::datalayer::DL_SEC_UNAUTHORIZED);
  count.setValue(int32_t{5});
  EXPECT_EQ(client->writeSync("plc/app/Line/sym/GVL/count", &count, "{\"name\": \"u\", \"scope\": [\"plc.operate\"]}"),
            comm::datalayer::DL_OK);

  EXPECT_EQ(client->removeSync(admin + "identity-management/userhandles/" + std::to_string(first) + "abc", ""),
            comm::datalayer::DL_OK);
  EXPECT_EQ(client->removeSync(admin + "identity-management/userhandles/" + std::to_string(first), ""),
            comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_EQ(client->removeSync(admin + "identity-management/userhandles/abc", ""), comm::datalayer::DL_INVALID_ADDRESS);
  Variant db;
  db.setValue(true);
  EXPECT_EQ(write(admin + "identity-management/database", db), comm::datalayer::DL_OK);

  // Taking the tree down leaves the runtime's logins alone: a client's
  // token may still carry the handle.
  concentrator.reset();
  bytes = 4;
  EXPECT_EQ(PlcSymbolHandler::instance()->getOrSetValueOfSymbol("Line.GVL.secret", second, image, bytes, false), 0u);
}


// The administration node's own answers: empty segments skipped on the way
// to an entry, the runtime version read and browsed, a refusal by the
// generic answer traced with its address, a create without value refused
// before any look-up, no metadata from the node itself.
TEST_F(DlTreeTest, PlcAdministrationAddressesRefusalsAndTraces) {
  start();
  attachTrace();
  root::Admin admin(nullptr, "plc", *concentrator);
  struct Answer {
    DlResult result = comm::datalayer::DL_NOT_INITIALIZED;
    Variant value;
    bool hasValue = false;
  };
  auto answer = [](Answer& a) {
    return [&a](DlResult r, const Variant* v) {
      a.result = r;
      a.hasValue = v != nullptr;
      if (v != nullptr) a.value = *v;
    };
  };
  Answer plain, gapped;
  admin.onRead("plc/admin/properties/runtime-version", nullptr, answer(plain));
  admin.onRead("plc/admin//properties///runtime-version/", nullptr, answer(gapped));
  ASSERT_EQ(plain.result, comm::datalayer::DL_OK);
  EXPECT_EQ(plain.value.getType(), VariantType::UINT32);
  ASSERT_EQ(gapped.result, comm::datalayer::DL_OK);
  EXPECT_EQ(gapped.value.getUint32(), plain.value.getUint32());
  Answer text;
  admin.onRead("plc/admin/properties/runtime-version/string-value", nullptr, answer(text));
  ASSERT_EQ(text.result, comm::datalayer::DL_OK);
  EXPECT_EQ(text.value.getType(), VariantType::STRING);
  Answer listed, leaf, unknown;
  admin.onBrowse("plc/admin/properties/runtime-version", answer(listed));
  EXPECT_EQ(listed.result, comm::datalayer::DL_OK);
  EXPECT_EQ(strings(listed.value), (std::vector<std::string>{"string-value", "major", "sub", "service-pack", "patch"}));
  admin.onBrowse("plc/admin//cfg///load", answer(leaf));
  EXPECT_EQ(leaf.result, comm::datalayer::DL_OK);
  EXPECT_FALSE(leaf.hasValue);
  admin.onBrowse("plc/admin/cfg/unknown", answer(unknown));
  EXPECT_EQ(unknown.result, comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_TRUE(traced("Invalid address 'plc/admin/cfg/unknown'"));

  Answer unsupported, invalid, shorter;
  admin.onRead("plc/admin/cfg/load", nullptr, answer(unsupported));
  EXPECT_EQ(unsupported.result, comm::datalayer::DL_UNSUPPORTED);
  EXPECT_FALSE(unsupported.hasValue);
  EXPECT_TRUE(traced("Unsupported operation for address 'plc/admin/cfg/load'"));
  admin.onWrite("plc/admin/nothing", nullptr, answer(invalid));
  EXPECT_EQ(invalid.result, comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_FALSE(invalid.hasValue);
  EXPECT_TRUE(traced("Invalid address 'plc/admin/nothing'"));
  admin.onRead("plc/adm", nullptr, answer(shorter));
  EXPECT_EQ(shorter.result, comm::datalayer::DL_INVALID_ADDRESS);
  EXPECT_TRUE(traced("Invalid address 'plc/adm'"));

  Answer empty;
  admin.onCreate("plc/admin//cfg///save", nullptr, answer(empty));
  EXPECT_EQ(empty.result, comm::datalayer::DL_INVALID_HANDLE);
  EXPECT_FALSE(empty.hasValue);
  EXPECT_TRUE(traced("Invalid data"));

  for (const char* address : {"plc/admin", "plc/admin/cfg/save", "plc/admin/nothing"}) {
    Answer metadata;
    admin.onMetadata(address, answer(metadata));
    EXPECT_EQ(metadata.result, comm::datalayer::DL_FAILED) << address;
    EXPECT_FALSE(metadata.hasValue) << address;
  }
}

// Before any login the table is empty; addresses below it that name no
// handle are refused, a deeper one by the node's generic answer.
// A login whose handle the table already holds: refused, logged out again,
// and the first entry keeps its user name.
TEST_F(DlTreeTest, ALoginUnderAHandleAlreadyListedIsLoggedOutAgain) {
  start();
  attachTrace();
  load(fixtureText("line.app"), "plc/app/Line");
  const std::string handles = "plc/admin/identity-management/userhandles";
  Variant login = loginRequest("admin", "secret");
  ASSERT_EQ(client->createSync(handles, &login, ""), comm::datalayer::DL_OK);
  const uint64_t first = login.getUint64();
  // The runtime hands out the next handle to the next login.
  ASSERT_EQ(concentrator->addIdmUserHandle("keeper", first + 1), 0u);
  EXPECT_EQ(concentrator->addIdmUserHandle("other", first + 1), 5u);
  Variant again = loginRequest("admin", "secret");
  EXPECT_EQ(client->createSync(handles, &again, ""), comm::datalayer::DL_ALREADY_EXISTS);
  EXPECT_TRUE(traced("Error inserting user handle '" + std::to_string(first + 1) + "' in map"));
  Variant v;
  ASSERT_EQ(read("plc/admin/identity-management/info", v), comm::datalayer::DL_OK);
  std::map<std::string, std::vector<uint64_t>> users;
  for (const auto* u : *flatbuffers::GetRoot<fbs::AppIdmUserInfos>(v.getData())->users())
    users[u->name()->str()] = std::vector<uint64_t>(u->handles()->begin(), u->handles()->end());
  EXPECT_EQ(users, (std::map<std::string, std::vector<uint64_t>>{{"admin", {first}}, {"keeper", {first + 1}}}));
  // That session is gone at the runtime: its removal erases the entry and
  // reports the refused logout.
  EXPECT_EQ(client->removeSync(handles + "/" + std::to_string(first + 1), ""), comm::datalayer::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(browse(handles + "/" + std::to_string(first + 1)).first, comm::datalayer::DL_INVALID_ADDRESS);
}

TEST_F(DlTreeTest, UserHandlesOfAnEmptyTableAndAddressesThatNameNone) {
  start();
  const std::string handles = "plc/admin/identity-management/userhandles";
  Variant v;
  ASSERT_EQ(read(handles, v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::ARRAY_STRING);
  EXPECT_TRUE(strings(v).empty());
  const auto listed = browse(handles);
  EXPECT_EQ(listed.first, comm::datalayer::DL_OK);
  EXPECT_TRUE(listed.second.empty());
  ASSERT_EQ(read("plc/admin/identity-management/info", v), comm::datalayer::DL_OK);
  ASSERT_EQ(v.getType(), VariantType::FLATBUFFERS);
  const auto* infos = flatbuffers::GetRoot<fbs::AppIdmUserInfos>(v.getData());
  EXPECT_TRUE(infos->users() == nullptr || infos->users()->size() == 0u);

  struct Case {
    const char* rest;
    DlResult browsed;
    DlResult removed;
  };
  const Case cases[] = {
      {"/12", comm::datalayer::DL_INVALID_ADDRESS, comm::datalayer::DL_INVALID_ADDRESS},
      {"/12abc", comm::datalayer::DL_INVALID_ADDRESS, comm::datalayer::DL_INVALID_ADDRESS},
      {"/abc", comm::datalayer::DL_INVALID_ADDRESS, comm::datalayer::DL_INVALID_ADDRESS},
      {"/99999999999999999999999", comm::datalayer::DL_INVALID_ADDRESS, comm::datalayer::DL_INVALID_ADDRESS},
      {"/7/x", comm::datalayer::DL_INVALID_ADDRESS, comm::datalayer::DL_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browse(handles + c.rest).first, c.browsed) << c.rest;
    EXPECT_EQ(client->removeSync(handles + c.rest, ""), c.removed) << c.rest;
  }
}

// A client that floods the worker's requests while a long one runs, as an
// attack: the tree keeps them up to the bound, answers the next one
// DL_TOO_MANY_OPERATIONS at once, keeps serving others, and every kept one
// gets the answer it would have got alone.
TEST_F(DlTreeTest, AClientFloodingTheWorkerIsRefusedAtTheBoundAndLosesNothing) {
  start();
  struct Restore {
    ~Restore() { plcTreeLimits().maxQueuedRequests = 64; }
  } restore;
  plcTreeLimits().maxQueuedRequests = 5;
  const std::string handles = "plc/admin/identity-management/userhandles";
  // A sync call takes the request value: each call gets its own.
  auto create = [&] {
    Variant login = loginRequest("nobody", "wrong");
    return client->createSync(handles, &login, "");
  };
  const DlResult alone = create();
  ASSERT_NE(alone, comm::datalayer::DL_TOO_MANY_OPERATIONS);

  BlockingNode blocking;
  std::mutex mutex;
  std::vector<DlResult> answers;
  concentrator->setMessage(AsyncWorkerMsgType::Read, comm::datalayer::v2_9_11::Address("plc/admin/x"), 0, nullptr,
                           [&](DlResult, const Variant*) {}, &blocking);
  while (!blocking.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  constexpr int kKept = 5;
  for (int i = 0; i < kKept; ++i)
    ASSERT_EQ(client->createAsync(handles, loginRequest("nobody", "wrong"),
                                  [&](DlResult r, const Variant*) {
                                    std::lock_guard<std::mutex> lock(mutex);
                                    answers.push_back(r);
                                  }, ""),
              comm::datalayer::DL_OK);
  // The provider answers in order: the sync create comes after the kept ones.
  EXPECT_EQ(create(), comm::datalayer::DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(create(), comm::datalayer::DL_TOO_MANY_OPERATIONS);
  // The host still serves what does not wait for the worker.
  EXPECT_EQ(browse("plc/admin").first, comm::datalayer::DL_OK);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(answers.empty());
  }
  blocking.released = true;
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (answers.size() == kKept) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(answers, std::vector<DlResult>(kKept, alone));
  }
  EXPECT_EQ(create(), alone);
}

// The nodes that answer no metadata themselves are described by the
// component's database: a class whose rules fit what the node does
// (commands are methods, saves programs, request reads resources).
TEST_F(DlTreeTest, AdministrationNodesAreDescribedByTheDatabase) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  namespace dl = comm::datalayer;
  struct Case {
    const char* address;
    dl::NodeClass nodeClass;
    bool read, write, create, remove;
    const char* readType;
  };
  const Case cases[] = {
      {"plc/app", dl::NodeClass_Collection, true, false, true, false, ""},
      {"plc/app/Line", dl::NodeClass_Resource, false, false, false, true, ""},
      {"plc/sym", dl::NodeClass_Folder, false, false, false, false, ""},
      {"plc/mem", dl::NodeClass_Resource, true, true, false, false, "types/plc/app-memory-area-access"},
      {"plc/admin/cmd-all/start", dl::NodeClass_Method, false, true, false, false, ""},
      {"plc/admin/cfg/save", dl::NodeClass_Program, false, false, true, false, ""},
      {"plc/admin/identity-management/userhandles", dl::NodeClass_Collection, true, false, true, false,
       "types/datalayer/array-of-string"},
      {"plc/admin/identity-management/userhandles/7", dl::NodeClass_Resource, false, false, false, true, ""},
      {"plc/admin/retain/configured-size", dl::NodeClass_Variable, true, true, false, false, "types/datalayer/uint32"},
      {"plc/admin/properties/runtime-version/major", dl::NodeClass_Variable, true, false, false, false,
       "types/datalayer/uint32"},
      {"plc/admin/statistics/voz-datalayer", dl::NodeClass_Folder, false, false, false, false, ""},
      {"plc/app/Line/admin/cmd/stop", dl::NodeClass_Method, false, true, false, false, ""},
      {"plc/app/Line/admin/state/operation/exception", dl::NodeClass_Variable, true, false, false, false, ""},
      {"plc/app/Line/admin/task/MainTask/cycle-count", dl::NodeClass_Variable, true, false, false, false, ""},
  };
  for (const Case& c : cases) {
    Variant m;
    ASSERT_EQ(client->metadataSync(c.address, &m, ""), dl::DL_OK) << c.address;
    const auto* md = dl::GetMetadata(m.getData());
    EXPECT_EQ(md->nodeClass(), c.nodeClass) << c.address;
    EXPECT_EQ(md->operations()->read(), c.read) << c.address;
    EXPECT_EQ(md->operations()->write(), c.write) << c.address;
    EXPECT_EQ(md->operations()->create(), c.create) << c.address;
    EXPECT_EQ(md->operations()->delete_(), c.remove) << c.address;
    std::string readType;
    if (md->references() != nullptr) {
      for (const auto* r : *md->references()) {
        if (r->type()->str() == "readType") readType = r->targetAddress()->str();
      }
    }
    EXPECT_EQ(readType, c.readType) << c.address;
  }
  // The application node refuses a write by its own browse.
  Variant data;
  data.setValue(int32_t{1});
  EXPECT_EQ(client->writeSync("plc/app/Line", &data, ""), dl::DL_UNSUPPORTED);
  // The node traces after it has answered: a bounded wait for the line.
  bool seen = false;
  for (int i = 0; i < 200 && !(seen = traced("Unsupported operation for address 'plc/app/Line'")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(seen);
}

// Rights, node flags and attribute texts the runtime reports outside the
// tables, as a client sees them.
TEST_F(DlTreeTest, SymbolsWithValuesOutsideTheTablesAsClientsSeeThem) {
  start();
  load(fixtureText("faults.app"), "plc/app/Faults");
  namespace dl = comm::datalayer;
  const std::string s = "plc/app/Faults/sym/GVL/";
  struct Case {
    const char* name;
    DlResult browse, read, metadata;
    bool readable, writable;
    const char* description;
  };
  const Case cases[] = {
      {"rights4", dl::DL_INVALID_ADDRESS, dl::DL_INVALID_ADDRESS, dl::DL_INVALID_ADDRESS, false, false, ""},
      {"rights12", dl::DL_INVALID_ADDRESS, dl::DL_INVALID_ADDRESS, dl::DL_INVALID_ADDRESS, false, false, ""},
      {"rights9", dl::DL_OK, dl::DL_OK, dl::DL_OK, true, false, ""},
      {"rights10", dl::DL_OK, dl::DL_INVALID_OPERATION_MODE, dl::DL_OK, false, true, ""},
      {"flags3", dl::DL_OK, dl::DL_OK, dl::DL_SUBMODULE_FAILURE, false, false, ""},
      {"bareComment", dl::DL_OK, dl::DL_OK, dl::DL_OK, true, true, ""},
      {"innerComment", dl::DL_OK, dl::DL_OK, dl::DL_OK, true, true, "a:=b"},
  };
  for (const Case& c : cases) {
    const std::string address = s + c.name;
    Variant v;
    EXPECT_EQ(client->browseSync(address, &v, ""), c.browse) << address;
    EXPECT_EQ(read(address, v), c.read) << address;
    Variant m;
    EXPECT_EQ(client->metadataSync(address, &m, ""), c.metadata) << address;
    if (c.metadata != dl::DL_OK) continue;
    const auto* md = dl::GetMetadata(m.getData());
    EXPECT_EQ(md->nodeClass(), dl::NodeClass_Variable) << address;
    EXPECT_EQ(md->operations()->read(), c.readable) << address;
    EXPECT_EQ(md->operations()->write(), c.writable) << address;
    EXPECT_EQ(md->description()->str(), c.description) << address;
  }
  // Array layouts that three ranges cannot hold are refused by the symbol
  // handler: the browse fails (the broker names the refusal) and lists no
  // elements.
  for (const char* name : {"fourDims", "upsideDown"}) {
    Variant names;
    EXPECT_LT(static_cast<int32_t>(client->browseSync(s + name, &names, "")), 0) << name;
    EXPECT_EQ(names.getCount(), 0u) << name;
  }
  EXPECT_TRUE(traced("Submodule failure: getSymbolInformation(): symbol = 'Faults.GVL.upsideDown'"));
  // A size the element count does not divide is still the symbol's
  // bytes: read whole, written back whole.
  Variant shortRanges;
  ASSERT_EQ(read(s + "shortRanges", shortRanges), dl::DL_OK);
  ASSERT_EQ(shortRanges.getType(), dl::VariantType::ARRAY_INT16);
  EXPECT_EQ(shortRanges.getCount(), 4u);
  const int16_t three[] = {1, -2, 3};
  shortRanges.setArray(dl::VariantType::ARRAY_INT16, three, 3);
  EXPECT_EQ(write(s + "shortRanges", shortRanges), dl::DL_OK);
  ASSERT_EQ(read(s + "shortRanges", shortRanges), dl::DL_OK);
  ASSERT_EQ(shortRanges.getCount(), 4u);
  EXPECT_EQ(static_cast<const int16_t*>(shortRanges.getData())[1], -2);
  EXPECT_TRUE(traced("Invalid access right '4' of symbol 'Faults.GVL.rights4'"));
  EXPECT_TRUE(traced("unknown node flags: 0x0003"));
  EXPECT_TRUE(traced("Invalid attribute value '''NORMAL__COMMENT'"));
}

TEST_F(DlTreeTest, PropertiesFromFilesAndTheOriginCleanUp) {
  start();
  const PersistenceHelperItf* pst = system->persistenceHelper()->getCInterface();
  CmpDataLayer::instance().m_persistence.store(pst);
  std::string root;
  ASSERT_EQ(DlResult(pst->PST_getRootPath(pst->handle, &root)), comm::datalayer::DL_OK);
  auto put = [&](const std::string& relative, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path.string();
  };
  const std::string app = put("plc/run/linux-gcc-x64/data/A.app", "x");
  put("plc/run/linux-gcc-x64/data/B.apps", "x");
  put("plc/run/linux-gcc-aarch64/data/C.app", "x");
  utimbuf epoch{0, 0};
  ASSERT_EQ(utime(app.c_str(), &epoch), 0);

  Variant v;
  ASSERT_EQ(read("plc/admin/properties/boot-applications", v), comm::datalayer::DL_OK);
  const auto* boot = flatbuffers::GetRoot<fbs::BootApplications>(v.getData());
  EXPECT_TRUE(boot->found());
  ASSERT_NE(boot->applications(), nullptr);
  ASSERT_EQ(boot->applications()->size(), 1u);
  EXPECT_NE(boot->applications()->Get(0)->name()->str().find("linux-gcc-x64/data/A.app"), std::string::npos);
  EXPECT_EQ(boot->applications()->Get(0)->modificationTime(), 116444736000000000);

  // A missing file gives an empty table, no version node an empty value.
  ASSERT_EQ(read("plc/admin/properties/last-loaded", v), comm::datalayer::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<fbs::SyncInfo>(v.getData())->project(), nullptr);
  ASSERT_EQ(read("plc/admin/properties/installed-snap-name", v), comm::datalayer::DL_OK);
  EXPECT_EQ(v.getType(), VariantType::UNKNOWN);

  // The stored .json files go only when a single application is left.
  const std::string stored = put("plc/run/LastLoaded.Sync.json", "{}");
  const std::string kept = put("plc/run/keep.txt", "x");
  load(fixtureText("line.app"), "plc/app/Line");
  load(fixtureText("dltypes.app"), "plc/app/Typ");
  // An application's own sync file, named after it; no such application fails.
  for (const auto& [node, expected] : {std::pair{"plc/app/Line", comm::datalayer::DL_OK},
                                       std::pair{"plc/app/Nothing", comm::datalayer::DL_SUBMODULE_FAILURE}}) {
    AdminApp admin(nullptr, node, *concentrator);
    admin.appGetInfoOfSyncProperties("", nullptr, [&, node = node, expected = expected](DlResult r, const Variant*) {
      EXPECT_EQ(r, expected) << node;
    });
  }
  EXPECT_TRUE(traced("File to sync not found: plc/src/Line.Sync.json..."));
  PropertiesProvider::instance()->deleteOrigin();
  EXPECT_TRUE(std::filesystem::exists(stored));
  ASSERT_EQ(::AppReset(AppFindApplicationByName("Typ", nullptr), 2, 0), ERR_OK);
  PropertiesProvider::instance()->deleteOrigin();
  EXPECT_FALSE(std::filesystem::exists(stored));
  EXPECT_TRUE(std::filesystem::exists(kept));
  CmpDataLayer::instance().m_persistence.store(nullptr);
}


// A node that answers reads with one value.
class VersionNode : public comm::datalayer::IProviderNode {
 public:
  explicit VersionNode(Variant value) : m_value(std::move(value)) {}
  void onCreate(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, nullptr); }
  void onRead(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_OK, &m_value); }
  void onWrite(const std::string&, const Variant*, const ResponseCallback& cb) override { cb(comm::datalayer::DL_UNSUPPORTED, nullptr); }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(comm::datalayer::DL_FAILED, nullptr); }

 private:
  Variant m_value;
};

// The version is read through the factory's one in-process client, which
// others use as well: it stays after each read, and a later read that
// finds no version node answers the version read before.
TEST_F(DlTreeTest, TheInstalledVersionIsReadThroughTheSharedClientAgain) {
  start();
  CmpDataLayer::instance().m_dataLayerFactory.store(system->factory());
  const std::string address = "system/apps/installed/snap_kelvane-plc/release/version";
  Variant text;
  text.setValue(std::string("1.2.3"));
  VersionNode node(text);
  // The package's node lives in another provider than the PLC's nodes.
  comm::datalayer::IProvider* packages = system->factory()->createProvider("inproc:///tmp/datalayer/backend");
  ASSERT_NE(packages, nullptr);
  ASSERT_EQ(packages->start(), comm::datalayer::DL_OK);
  ASSERT_EQ(packages->registerNode(address, &node), comm::datalayer::DL_OK);
  comm::datalayer::IClient* shared = system->factory()->createClient("intern");
  ASSERT_NE(shared, nullptr);
  Variant seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (client->readSync(address, &seen, "") != comm::datalayer::DL_OK && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int round = 0; round < 2; ++round) {
    Variant v;
    ASSERT_EQ(read("plc/admin/properties/installed-snap-name", v), comm::datalayer::DL_OK) << round;
    ASSERT_EQ(v.getType(), VariantType::STRING) << round;
    EXPECT_STREQ(v.getString(), "1.2.3") << round;
    // The shared client is still the factory's, for its other users.
    EXPECT_EQ(system->factory()->createClient("intern"), shared) << round;
  }
  ASSERT_EQ(packages->unregisterNode(address), comm::datalayer::DL_OK);
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (client->readSync(address, &seen, "") == comm::datalayer::DL_OK && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Variant v;
  ASSERT_EQ(read("plc/admin/properties/installed-snap-name", v), comm::datalayer::DL_OK);
  ASSERT_EQ(v.getType(), VariantType::STRING);
  EXPECT_STREQ(v.getString(), "1.2.3");
  CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
  packages->stop();
  delete packages;
}

TEST_F(DlTreeTest, EventInstanceReadsItsInputsAsTheEventTable) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  uint8_t image[28] = {};
  const int16_t level = 7;
  std::memcpy(image, &level, 2);
  std::memcpy(image + 2, "hot", 4);
  const int32_t hidden = 99;
  std::memcpy(image + 24, &hidden, 4);
  ASSERT_EQ(Sim::writeVariable("Line.GVL.alarm", image, sizeof image), ERR_OK);
  Variant v;
  ASSERT_EQ(read("plc/app/Line/sym/GVL/alarm", v), comm::datalayer::DL_OK);
  Variant schema;
  ASSERT_EQ(provider->getRegisteredType("types/events/plc/Line/EV_ALARM", schema), comm::datalayer::DL_OK);
  comm::datalayer::FlatbufferJson converter;
  std::string text;
  ASSERT_EQ(converter.generateJson(v, schema, text, -1), comm::datalayer::DL_OK);
  EXPECT_NE(text.find("\"level\": 7"), std::string::npos) << text;
  EXPECT_NE(text.find("\"text\": \"hot\""), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
  // Browsed as a leaf; described as a collection that cannot be written.
  Variant b;
  EXPECT_EQ(client->browseSync("plc/app/Line/sym/GVL/alarm", &b, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(b.getCount(), 0u);
  Variant m;
  ASSERT_EQ(client->metadataSync("plc/app/Line/sym/GVL/alarm", &m, ""), comm::datalayer::DL_OK);
  const auto* md = comm::datalayer::GetMetadata(m.getData());
  EXPECT_EQ(md->nodeClass(), comm::datalayer::NodeClass_Collection);
  EXPECT_FALSE(md->operations()->write());
  ASSERT_NE(md->references(), nullptr);
  EXPECT_GE(md->references()->size(), 1u);
}


// The description of a node becomes the data layer's metadata table:
// references sorted by kind with equal kinds in their given order,
// extensions sorted by key, empty texts written, browse left at its default.
TEST_F(DlTreeTest, GeneratedMetadataSortsReferencesStablyAndExtensionsByKey) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  MetadataSet set;
  set.nodeClass = static_cast<uint8_t>(comm::datalayer::NodeClass_Variable);
  set.description = "speed";
  set.displayName = "";
  set.displayFormat = static_cast<uint8_t>(comm::datalayer::DisplayFormat_Hex);
  set.unit = "mm/s";
  AllowedOperations operations;
  operations.read = true;
  operations.remove = true;
  const std::vector<MetadataTypeReference> references = {
      {"writeType", "types/w1"}, {"readType", "types/r1"}, {"writeType", "types/w2"}, {"readType", "types/r2"}};
  const std::vector<MetadataExtension> extensions = {{"zeta", "1"}, {"alpha", "2"}, {"mid", "3"}};
  DlResult result = comm::datalayer::DL_FAILED;
  std::vector<uint8_t> bytes;
  standalone.generatedMetadata(set, operations, references, extensions, [&](DlResult r, const Variant* v) {
    result = r;
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->getType(), VariantType::FLATBUFFERS);
    const auto* data = static_cast<const uint8_t*>(v->getData());
    bytes.assign(data, data + v->getSize());
  });
  ASSERT_EQ(result, comm::datalayer::DL_OK);
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
  const auto* md = comm::datalayer::GetMetadata(bytes.data());
  EXPECT_EQ(md->nodeClass(), comm::datalayer::NodeClass_Variable);
  EXPECT_EQ(md->displayFormat(), comm::datalayer::DisplayFormat_Hex);
  ASSERT_NE(md->displayName(), nullptr) << "an empty text is written";
  EXPECT_EQ(md->displayName()->str(), "");
  ASSERT_NE(md->descriptionUrl(), nullptr);
  EXPECT_EQ(md->description()->str(), "speed");
  EXPECT_EQ(md->unit()->str(), "mm/s");
  EXPECT_EQ(md->descriptions(), nullptr);
  EXPECT_EQ(md->displayNames(), nullptr);
  ASSERT_NE(md->operations(), nullptr);
  EXPECT_TRUE(md->operations()->read());
  EXPECT_FALSE(md->operations()->write());
  EXPECT_FALSE(md->operations()->create());
  EXPECT_TRUE(md->operations()->delete_());
  EXPECT_TRUE(md->operations()->browse()) << "left at the schema's default";
  std::vector<std::pair<std::string, std::string>> refs;
  for (const auto* r : *md->references()) refs.emplace_back(r->type()->str(), r->targetAddress()->str());
  EXPECT_EQ(refs, (std::vector<std::pair<std::string, std::string>>{
                      {"readType", "types/r1"}, {"readType", "types/r2"}, {"writeType", "types/w1"}, {"writeType", "types/w2"}}));
  std::vector<std::string> keys;
  for (const auto* e : *md->extensions()) keys.push_back(e->key()->str());
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "mid", "zeta"}));
}

// An empty description still carries its four texts, empty; a zero node
// class and display format are left out and read as the schema's defaults.
TEST_F(DlTreeTest, GeneratedMetadataOfAnEmptyDescription) {
  startRuntime();
  Concentrator standalone(nullptr, nullptr);
  std::vector<uint8_t> bytes;
  standalone.generatedMetadata(MetadataSet{}, AllowedOperations{}, {}, {}, [&](DlResult r, const Variant* v) {
    ASSERT_EQ(r, comm::datalayer::DL_OK);
    ASSERT_NE(v, nullptr);
    const auto* data = static_cast<const uint8_t*>(v->getData());
    bytes.assign(data, data + v->getSize());
  });
  ASSERT_FALSE(bytes.empty());
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
  const auto* md = comm::datalayer::GetMetadata(bytes.data());
  using M = comm::datalayer::Metadata;
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(bytes.data());
  EXPECT_FALSE(table->CheckField(M::VT_NODECLASS));
  EXPECT_FALSE(table->CheckField(M::VT_DISPLAYFORMAT));
  EXPECT_EQ(md->nodeClass(), comm::datalayer::NodeClass_Node);
  for (const auto* text : {md->description(), md->descriptionUrl(), md->displayName(), md->unit()}) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->str(), "");
  }
  ASSERT_NE(md->operations(), nullptr);
  EXPECT_FALSE(md->operations()->read());
  EXPECT_TRUE(md->operations()->browse());
}

#ifdef PLC_NODES_TEST_MUTEX_INIT
// A system that cannot give the mutex its priority protocol still leaves a
// mutex that locks: the semaphore built on it counts and wakes.
TEST(InheritMutexTest, AMutexWithoutThePriorityProtocolStillLocks) {
  t_refuseInheritingMutex = true;
  auto mutex = std::make_unique<InheritMutex>();
  auto semaphore = std::make_unique<Semaphore>();
  t_refuseInheritingMutex = false;
  EXPECT_NO_THROW({
    std::lock_guard<InheritMutex> lock(*mutex);
  });
  EXPECT_NO_THROW({
    semaphore->post();
    semaphore->wait();
  });
}
#endif


// A child application's node set registers its four nodes below its own
// node address, and its own name is the last part of that address.
TEST_F(DlTreeTest, AChildsNodeSetRegistersItsFourNodes) {
  start();
  load(fixtureText("line.app"), "plc/app/Line");
  load(appJson("Cell", "Line"), "plc/app/Line/app/Cell");
  Variant paths;
  ASSERT_EQ(provider->getRegisteredNodePaths(paths), comm::datalayer::DL_OK);
  std::vector<std::string> below;
  for (const std::string& p : strings(paths))
    if (p.rfind("plc/app/Line/app/Cell/", 0) == 0) below.push_back(p);
  // The administration node registers itself beside "**", which takes only
  // addresses below it.
  EXPECT_EQ(sorted(below), sorted({"plc/app/Line/app/Cell/admin", "plc/app/Line/app/Cell/admin/**",
                                   "plc/app/Line/app/Cell/sym", "plc/app/Line/app/Cell/sym/**",
                                   "plc/app/Line/app/Cell/mem", "plc/app/Line/app/Cell/app",
                                   "plc/app/Line/app/Cell/app/*"}));
  ApplicationNode set(nullptr, "plc/app/Line/app/Cell", *concentrator);
  EXPECT_EQ(set.m_name, "Cell");
  EXPECT_EQ(set.m_status, 0u);

  Variant data;
  data.setValue(int32_t{1});
  record.clear();
  EXPECT_EQ(client->createSync("plc/app/Line/app/Cell/mem", &data, ""), comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(client->removeSync("plc/app/Line/app/Cell/mem", ""), comm::datalayer::DL_UNSUPPORTED);
  Variant metadata;
  EXPECT_EQ(client->metadataSync("plc/app/Line/app/Cell/mem", &metadata, ""), comm::datalayer::DL_FAILED);
  traceService->flush();
  size_t warnings = 0;
  for (const auto& e : record.entries()) {
    if (e.text != "Unsupported operation for address 'plc/app/Line/app/Cell/mem'") continue;
    EXPECT_EQ(e.mainCode, 0x0A0E0FF0u);
    ++warnings;
  }
  EXPECT_EQ(warnings, 2u);
}

// A message of a type the worker does not serve is answered DL_UNSUPPORTED
// and traced as an error naming the value; a request without a handler and
// without a node is answered DL_UNSUPPORTED without a trace.
TEST_F(DlTreeTest, TheWorkerRefusesMessagesItDoesNotServe) {
  start();
  auto ask = [&](uint32_t type, const std::string& address) {
    Semaphore done;
    DlResult got = comm::datalayer::DL_OK;
    const Variant* answered = reinterpret_cast<const Variant*>(1);
    concentrator->setMessage(static_cast<AsyncWorkerMsgType>(type), comm::datalayer::v2_9_11::Address(address), 2,
                             nullptr,
                             [&](DlResult r, const Variant* v) {
                               got = r;
                               answered = v;
                               done.post();
                             },
                             nullptr);
    done.wait();
    EXPECT_EQ(answered, nullptr) << type;
    return got;
  };
  record.clear();
  for (const uint32_t type : {4u, 7u}) {
    EXPECT_EQ(ask(type, "plc/admin/cfg/save"), comm::datalayer::DL_UNSUPPORTED) << type;
    const std::string text = "Unsupported messages type '" + std::to_string(type) + "' of asynchronous worker";
    traceService->flush();
    bool found = false;
    for (const auto& e : record.entries()) found = found || (e.text == text && e.mainCode == 0x0A0F0FF0u);
    EXPECT_TRUE(found) << text;
  }
  record.clear();
  EXPECT_EQ(ask(static_cast<uint32_t>(AsyncWorkerMsgType::Create), "plc/admin/cfg/nothing"),
            comm::datalayer::DL_UNSUPPORTED);
  EXPECT_EQ(traceTexts(), std::vector<std::string>{});
}

// Inner steps of the worker and of the codec are no part of the library's
// interface: another module must not find them by name.
TEST(PlcNodesLibrary, InnerStepsOfTheWorkerAndTheCodecAreNotExported) {
  void* library = dlopen(testing_support::buildPath(PLC_NODES_LIBRARY), RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  // Named operations stay reachable.
  EXPECT_NE(dlsym(library, "_ZN3plc3cmp9datalayer11AsyncWorker10setMessageERKNS1_18AsyncWorkerMessageE"), nullptr);
  EXPECT_NE(dlsym(library, "_ZN4comm9datalayer9genericfb9FbEncoder11initEncoderEv"), nullptr);
  for (const char* name : {
           "_ZN3plc3cmp9datalayer11AsyncWorker8dispatchERNS1_18AsyncWorkerMessageE",
           "_ZNK4comm9datalayer9genericfb9FbEncoder4fitsEm",
           "_ZNK4comm9datalayer9genericfb9FbEncoder5inRunEmPKNS0_17reflection_object6FieldTE",
           "_ZN4comm9datalayer9genericfb9FbEncoder29encodeFieldUnionStartInternalEPKchRKNSt7__cxx1112basic_"
           "stringIcSt11char_traitsIcESaIcEEESC_PPNS0_17reflection_object7ObjectTE",
           "_ZNK4comm9datalayer9genericfb5Trace7currentEv",
           "_ZN4comm9datalayer9genericfb5Trace7publishESt10shared_ptrIKNS2_8AttachedEE",
       })
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
