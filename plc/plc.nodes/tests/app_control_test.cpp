// Application control, loading, retain memory and settings of the central
// object on the stand-in's life cycle.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc_nodes_imports.h"
#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

using plcrt::Sim;

class AppControlTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    startRuntime();
  }
  // Line with the child Cell and the grandchild Drive, and Other beside.
  void downloadTree() {
    ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
    ASSERT_EQ(download(appJson("Cell", "Line")), ERR_OK);
    ASSERT_EQ(download(appJson("Other", "")), ERR_OK);
    ASSERT_EQ(download(appJson("Drive", "Cell")), ERR_OK);
  }
  AppState state(const std::string& name) {
    AppState s = 99;
    EXPECT_EQ(cmp.getStateOfApplication(name, s), ERR_OK) << name;
    return s;
  }
  CmpDataLayer& cmp = CmpDataLayer::instance();
};

TEST_F(AppControlTest, TreesStartAndStopDescendantsAndLeaveOthers) {
  downloadTree();
  ASSERT_EQ(cmp.stopApplication(""), ERR_OK);
  for (const char* app : {"Line", "Cell", "Drive", "Other"}) EXPECT_EQ(state(app), AS_STOP) << app;
  ASSERT_EQ(cmp.startApplicationTree("Cell"), ERR_OK);
  EXPECT_EQ(state("Cell"), AS_RUN);
  EXPECT_EQ(state("Drive"), AS_RUN);
  EXPECT_EQ(state("Line"), AS_STOP);
  ASSERT_EQ(cmp.startApplicationTree("Line"), ERR_OK);
  EXPECT_EQ(state("Line"), AS_RUN);
  EXPECT_EQ(state("Other"), AS_STOP);
  ASSERT_EQ(cmp.stopApplicationTree("Line"), ERR_OK);
  for (const char* app : {"Line", "Cell", "Drive"}) EXPECT_EQ(state(app), AS_STOP) << app;
  EXPECT_EQ(cmp.startApplicationTree("Missing"), ERR_NO_OBJECT);
  AppState unchanged = 77;
  EXPECT_EQ(cmp.getStateOfApplication("", unchanged), ERR_PARAMETER);
  EXPECT_EQ(unchanged, 77u);
}

TEST_F(AppControlTest, NamesHierarchiesChildrenAndTasks) {
  downloadTree();
  std::vector<std::string> names;
  ASSERT_EQ(cmp.getNamesOfApplications(names), ERR_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Line", "Cell", "Other", "Drive"}));
  ASSERT_EQ(cmp.getHierarchicNamesOfApplications(names), ERR_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Line", "Line.Cell", "Other", "Line.Cell.Drive"}));
  ASSERT_EQ(cmp.getNamesOfChildApplications("", names), ERR_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Line", "Other"}));
  ASSERT_EQ(cmp.getNamesOfChildApplications("Cell", names), ERR_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Drive"}));
  ASSERT_EQ(cmp.getNamesOfChildApplications("Drive", names), ERR_OK);
  EXPECT_TRUE(names.empty());

  ASSERT_EQ(cmp.getNamesOfTasks("Line", names), ERR_OK);
  EXPECT_EQ(names, std::vector<std::string>{"MainTask"});
  AppTaskInfo info;
  ASSERT_EQ(cmp.getTaskInformation("Line", "MainTask", info), ERR_OK);
  EXPECT_EQ(info.name, "MainTask");
  EXPECT_EQ(info.priority, 3);
  EXPECT_EQ(info.interval, 2000u);
  EXPECT_EQ(info.taskType, 0u);
  EXPECT_EQ(cmp.getTaskInformation("Line", "maintask", info), ERR_PARAMETER);
  EXPECT_EQ(cmp.getTaskInformation("Line", "", info), ERR_PARAMETER);
  std::vector<AppTaskInfo> all;
  ASSERT_EQ(cmp.getTasksInformation("Cell", all), ERR_OK);
  EXPECT_EQ(all.size(), 1u);

  AppInfo appInfo;
  ASSERT_EQ(cmp.getInfoOfApplication("Line", appInfo), ERR_OK);
  EXPECT_EQ(appInfo.author, "team");
  EXPECT_EQ(appInfo.compilerVersion, "3.5");
  EXPECT_EQ(appInfo.modificationTime.year, 1970u);
  AppProjectInfo project;
  ASSERT_EQ(cmp.getInfoOfProject("Line", project), ERR_OK);
  EXPECT_EQ(project.name, "LineProject");

  // Segments belong to the root application; an unknown area asks for 0.
  uint8_t* rootAddress = nullptr;
  uint8_t* childAddress = nullptr;
  uint64_t rootSize = 0;
  uint64_t childSize = 0;
  ASSERT_EQ(cmp.appGetMemorySegmentInfo("Line", 2, &rootAddress, rootSize), ERR_OK);
  ASSERT_EQ(cmp.appGetMemorySegmentInfo("Drive", 2, &childAddress, childSize), ERR_OK);
  EXPECT_EQ(rootAddress, childAddress);
  EXPECT_EQ(rootSize, 4096u);
  EXPECT_NE(cmp.appGetMemorySegmentInfo("Line", 5, &rootAddress, rootSize), ERR_OK);
}

// Counts the runtime's lookups by name, then looks up as the runtime does.
std::atomic<int> g_finds{0};
decltype(&::AppFindApplicationByName) g_realFind = nullptr;
APPLICATION* countingFind(const char* name, RTS_RESULT* result) {
  g_finds.fetch_add(1);
  return g_realFind(name, result);
}

// The task queries find their application once, then ask for its tasks.
TEST_F(AppControlTest, EachTaskQueryFindsItsApplicationOnce) {
  downloadTree();
  auto& pointer = imports::pfAppFindApplicationByName;
  g_realFind = pointer.load();
  pointer.store(&countingFind);
  std::vector<std::string> names;
  AppTaskInfo info;
  std::vector<AppTaskInfo> all;
  uint32_t count = 0;
  const std::function<uint32_t()> queries[] = {
      [&] { return cmp.getNumberOfTasks("Line", count); },
      [&] { return cmp.getNamesOfTasks("Line", names); },
      [&] { return cmp.getTaskInformation("Line", "MainTask", info); },
      [&] { return cmp.getTaskInformation("Line", "NoTask", info); },
      [&] { return cmp.getTasksInformation("Line", all); },
  };
  std::vector<int> finds;
  for (const auto& query : queries) {
    g_finds = 0;
    query();
    finds.push_back(g_finds.load());
  }
  pointer.store(g_realFind);
  EXPECT_EQ(finds, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(names, std::vector<std::string>{"MainTask"});
  EXPECT_EQ(all.size(), 1u);
}

// The runtime's state word as the runtime reports it.
std::atomic<int> g_reportedState{0};
int reportedState(APPLICATION*, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return g_reportedState.load();
}

TEST_F(AppControlTest, RuntimeStatesAreGivenAsTheirNumbersAndUnknownOnesRefused) {
  ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
  struct Case {
    int reported;
    uint32_t result;
    AppState state;  // 99: left as it was
  };
  const Case cases[] = {{0, ERR_OK, 0}, {2, ERR_OK, 2},         {5, ERR_OK, 5},
                        {-1, ERR_OK, 6}, {7, ERR_NO_OBJECT, 99}, {-2, ERR_NO_OBJECT, 99}};
  auto& pointer = imports::pfAppGetState;
  const auto real = pointer.load();
  pointer.store(&reportedState);
  for (const Case& c : cases) {
    g_reportedState = c.reported;
    AppState state = 99;
    EXPECT_EQ(cmp.getStateOfApplication("Line", state), c.result) << c.reported;
    EXPECT_EQ(state, c.state) << c.reported;
  }
  pointer.store(real);
}

TEST_F(AppControlTest, ResetsGoThroughTheJobServiceOrDirectly) {
  ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
  int32_t value = 1234;
  ASSERT_EQ(Sim::writeVariable("Line.GVL.count", &value, sizeof value), ERR_OK);
  EXPECT_EQ(cmp.resetApplication("Line", 4), ERR_PARAMETER);
  ASSERT_EQ(cmp.resetApplication("Line", PLC_RESET_WARM), ERR_OK);
  ASSERT_EQ(Sim::readVariable("Line.GVL.count", &value, sizeof value), ERR_OK);
  EXPECT_EQ(value, 0);
  value = 7;
  ASSERT_EQ(Sim::writeVariable("Line.GVL.kept", &value, sizeof value), ERR_OK);
  ASSERT_EQ(cmp.resetApplication("", PLC_RESET_COLD), ERR_OK);  // all applications, through the job
  ASSERT_EQ(cmp.resetApplication("", PLC_RESET_ORIGIN), ERR_OK);  // all, directly
  EXPECT_EQ(cmp.resetApplication("Nowhere", PLC_RESET_WARM), ERR_NO_OBJECT);
}

// The runtime's job service, except that it hands out no job handle.
decltype(&::AsyncAdd3) g_realAsyncAdd = nullptr;
RTS_RESULT asyncAddWithoutHandle(PlcAsyncJob* job) {
  const RTS_RESULT result = g_realAsyncAdd(job);
  if (job != nullptr && job->pJobParam != nullptr) *static_cast<RTS_HANDLE*>(job->pJobParam) = RTS_INVALID_HANDLE;
  return result;
}

TEST_F(AppControlTest, AJobWithoutHandleIsAwaitedForItsOwnResult) {
  // Returning at once would leave the queued job writing into the caller's
  // finished stack frame, and answer 0 for a reset that failed.
  ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
  auto& pointer = imports::pfAsyncAdd3;
  g_realAsyncAdd = pointer.load();
  pointer.store(&asyncAddWithoutHandle);
  const uint32_t missing = cmp.resetApplication("Nowhere", PLC_RESET_WARM);
  int32_t value = 1234;
  ASSERT_EQ(Sim::writeVariable("Line.GVL.count", &value, sizeof value), ERR_OK);
  const uint32_t line = cmp.resetApplication("Line", PLC_RESET_WARM);
  ASSERT_EQ(Sim::readVariable("Line.GVL.count", &value, sizeof value), ERR_OK);
  pointer.store(g_realAsyncAdd);
  EXPECT_EQ(missing, ERR_NO_OBJECT);
  EXPECT_EQ(line, ERR_OK);
  EXPECT_EQ(value, 0);  // the reset had run when the call returned
}

TEST_F(AppControlTest, BootProjectsAreCopiedCheckedAndLoaded) {
  const std::string line = appJson("Line", "");
  writeFile("src/Line.app", line);
  writeFile("src/Line.crc", "crc");
  writeFile("src/b.app", appJson("b", ""));
  writeFile("src/b.crc", "crc");
  writeFile("src/notes.txt", "notes");
  ASSERT_EQ(cmp.loadApplications(base + "/src/", {"b", "Line.app", "Line.crc", "notes.txt"}), ERR_OK);
  std::vector<std::string> names;
  ASSERT_EQ(cmp.getNamesOfApplications(names), ERR_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Line", "b"}));  // byte-wise order
  EXPECT_TRUE(std::filesystem::exists(base + "/b.crc"));
  EXPECT_TRUE(std::filesystem::exists(base + "/notes.txt"));
  EXPECT_EQ(recorder().rightsLoads.load(), 1);
  // Loaded already: copied again, then refused.
  EXPECT_EQ(cmp.loadApplications(base + "/src", {"Line.app"}), ERR_APP_EXISTS);
  // From the boot directory itself nothing is copied.
  writeFile("c.app", appJson("c", ""));
  EXPECT_EQ(cmp.loadApplications(base, {"c.app"}), ERR_OK);
}

TEST_F(AppControlTest, BadNamesLeaveTheBootDirectoryAsItWas) {
  writeFile("src/ok.app", appJson("ok", ""));
  writeFile("src/ok.crc", "crc");
  struct Case {
    std::vector<std::string> files;
    uint32_t expected;
  };
  const Case cases[] = {
      {{"ok.app", "../evil.app"}, ERR_PARAMETER},
      {{"ok.app", "sub/x.txt"}, ERR_PARAMETER},
      {{"ok.app", "..\\x.app"}, ERR_PARAMETER},
      {{"ok.app", ".."}, ERR_PARAMETER},
      {{"ok.app", ".app"}, ERR_PARAMETER},
      {{"ok.app", std::string("a\0b.app", 7)}, ERR_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmp.loadApplications(base + "/src", c.files), c.expected) << c.files.back();
    EXPECT_FALSE(std::filesystem::exists(base + "/ok.app")) << c.files.back();
  }
  EXPECT_EQ(cmp.loadApplications("", {"ok.app"}), ERR_PARAMETER);
  EXPECT_EQ(cmp.loadApplications(base + "/src", {}), ERR_PARAMETER);
}

std::atomic<int> g_copies{0};
RTS_RESULT emptyBootPath(const char*, char* path, RTS_SIZE size) {
  if (path != nullptr && size > 0) path[0] = '\0';
  return ERR_OK;
}
RTS_RESULT countingCopy(const char*, const char*, RTS_SIZE*) {
  g_copies.fetch_add(1);
  return ERR_OK;
}

// An empty boot-project directory would put every file at the file
// system's root ("/a.app"): the load is refused before the first copy.
TEST_F(AppControlTest, AnEmptyBootDirectoryCopiesNothing) {
  writeFile("src/ok.app", appJson("ok", ""));
  writeFile("src/ok.crc", "crc");
  auto& path = imports::pfSysFileGetPath;
  auto& copy = imports::pfSysFileCopy;
  const auto realPath = path.load();
  const auto realCopy = copy.load();
  path.store(&emptyBootPath);
  copy.store(&countingCopy);
  const uint32_t result = cmp.loadApplications(base + "/src", {"ok.app"});
  path.store(realPath);
  copy.store(realCopy);
  EXPECT_EQ(result, ERR_FAILED);
  EXPECT_EQ(g_copies.load(), 0);
  uint32_t count = 99;
  ASSERT_EQ(cmp.getNumberOfApplications(count), ERR_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(AppControlTest, AFailedCopyKeepsTheFilesCopiedBeforeAndLoadsNothing) {
  writeFile("src/ok.app", appJson("ok", ""));
  writeFile("src/ok.crc", "crc");
  EXPECT_EQ(cmp.loadApplications(base + "/src", {"ok.app", "missing.app"}), ERR_NO_OBJECT);
  EXPECT_TRUE(std::filesystem::exists(base + "/ok.app"));
  EXPECT_TRUE(std::filesystem::exists(base + "/ok.crc"));
  uint32_t count = 99;
  ASSERT_EQ(cmp.getNumberOfApplications(count), ERR_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(AppControlTest, AFailedCopyIsTracedWithTheListEntry) {
  attachTrace();
  writeFile("src/lone.app", appJson("lone", ""));
  struct Case {
    std::string entry;
    std::string trace;
  };
  const Case cases[] = {
      {"lone.app", "Could not copy CRC file of 'lone.app' (.crc)"},
      {"lone", "Could not copy CRC file of 'lone' (.crc)"},
      {"gone", "Could not copy application file of 'gone' (.app)"},
      {"gone.txt", "Could not copy support file 'gone.txt'"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(cmp.loadApplications(base + "/src", {c.entry}), ERR_OK) << c.entry;
    EXPECT_TRUE(traced(c.trace)) << c.entry;
  }
}

TEST_F(AppControlTest, TheLimitCountsEveryEntryAndHoldsForConcurrentLoads) {
  for (int i = 0; i < 9; ++i) ASSERT_EQ(download(appJson("App" + std::to_string(i), "")), ERR_OK);
  writeFile("src/a.app", appJson("a", ""));
  writeFile("src/a.crc", "crc");
  writeFile("src/notes.txt", "n");
  EXPECT_EQ(cmp.loadApplications(base + "/src", {"a.app", "a.crc", "notes.txt"}), ERR_OUT_OF_LIMITS_MAX);
  EXPECT_FALSE(std::filesystem::exists(base + "/a.app"));
  // Two loads of one application each: only one may pass the limit.
  writeFile("src/x.app", appJson("x", ""));
  writeFile("src/x.crc", "crc");
  writeFile("src/y.app", appJson("y", ""));
  writeFile("src/y.crc", "crc");
  uint32_t rx = 0;
  uint32_t ry = 0;
  std::thread tx([&] { rx = cmp.loadApplications(base + "/src", {"x.app"}); });
  std::thread ty([&] { ry = cmp.loadApplications(base + "/src", {"y.app"}); });
  tx.join();
  ty.join();
  uint32_t count = 0;
  ASSERT_EQ(cmp.getNumberOfApplications(count), ERR_OK);
  EXPECT_EQ(count, 10u);
  EXPECT_TRUE((rx == ERR_OK) != (ry == ERR_OK)) << rx << " " << ry;
}

TEST_F(AppControlTest, RetainsAreSavedAndRestoredPerApplicationState) {
  ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
  ASSERT_EQ(download(appJson("Cell", "")), ERR_OK);
  ASSERT_EQ(cmp.stopApplication(""), ERR_OK);
  int32_t value = 4711;
  ASSERT_EQ(Sim::writeVariable("Line.GVL.kept", &value, sizeof value), ERR_OK);
  ASSERT_EQ(cmp.saveRetainMemory(), ERR_OK);
  EXPECT_TRUE(std::filesystem::exists(base + "/Line.ret"));
  value = 0;
  ASSERT_EQ(Sim::writeVariable("Line.GVL.kept", &value, sizeof value), ERR_OK);
  std::filesystem::remove(base + "/Cell.ret");
  ASSERT_EQ(cmp.restoreRetainMemory(), ERR_OK);  // Cell has no file: a warning only
  ASSERT_EQ(Sim::readVariable("Line.GVL.kept", &value, sizeof value), ERR_OK);
  EXPECT_EQ(value, 4711);
  ASSERT_EQ(cmp.startApplication("Cell"), ERR_OK);
  EXPECT_EQ(cmp.restoreRetainMemory(), ERR_OPERATION_DENIED);
  EXPECT_EQ(cmp.saveRetainMemory(), ERR_OK);  // saved anyway, with a warning
}

TEST_F(AppControlTest, UnloadRemovesEveryApplication) {
  writeFile("src/Line.app", appJson("Line", ""));
  writeFile("src/Line.crc", "crc");
  ASSERT_EQ(cmp.loadApplications(base + "/src", {"Line"}), ERR_OK);
  ASSERT_TRUE(std::filesystem::exists(base + "/Line.app"));
  ASSERT_EQ(cmp.unloadApplications(), ERR_OK);
  uint32_t count = 99;
  ASSERT_EQ(cmp.getNumberOfApplications(count), ERR_OK);
  EXPECT_EQ(count, 0u);
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(cmp.getNamesOfApplications(names), ERR_OK);
  EXPECT_TRUE(names.empty());
}

TEST_F(AppControlTest, SystemServicesReachTheStaticComponents) {
  uint32_t size = 0;
  ASSERT_EQ(cmp.getConfiguredNvramSize(size), ERR_OK);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(cmp.setConfiguredNvramSize(10), ERR_OUT_OF_LIMITS_MIN);
  EXPECT_EQ(cmp.setConfiguredNvramSize(8192), ERR_OK);
  ASSERT_EQ(cmp.registerAppsForReboot({"Line", "Cell"}), ERR_OK);
  {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    EXPECT_EQ(recorder().rebootNames, (std::vector<std::string>{"Line", "Cell"}));
  }
  ASSERT_EQ(cmp.registerAppsForReboot({}), ERR_OK);
  // More names than the table holds: refused, the retain component not called.
  EXPECT_EQ(cmp.registerAppsForReboot(std::vector<std::string>(33, "x")), ERR_PARAMETER);
  {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    EXPECT_TRUE(recorder().rebootNames.empty());
  }

  comm::datalayer::DiagnosisT diagnosis;
  EXPECT_EQ(cmp.checkSchedState(diagnosis), ERR_OK);
  EXPECT_EQ(diagnosis.mainDiagnosisCode, 0u);
  recorder().schedReady = false;
  EXPECT_EQ(cmp.checkSchedState(diagnosis), ERR_INVALID_STATE);
  EXPECT_EQ(diagnosis.mainDiagnosisCode, 0x0A0F0123u);
  EXPECT_EQ(diagnosis.dynamicDescription, "scheduler not in RUN");
  recorder().schedReady = true;

  recorder().notifyResult = ERR_FAILED;
  EXPECT_EQ(cmp.notifyIdmDbChanged(), ERR_FAILED);
  recorder().notifyResult = ERR_OK;
  EXPECT_EQ(cmp.notifyIdmDbChanged(), ERR_OK);
}

// The bundle hands the version in while the administration nodes read it:
// a reader never sees half of one version and half of another.
TEST_F(AppControlTest, TheVersionIsReadWholeWhileTheBundleSetsIt) {
  auto version = [](uint32_t n) {
    plc::system::Version v;
    v.major = n;
    v.number = n << 24;
    v.text = std::to_string(n) + std::string(40, '.');
    return v;
  };
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint32_t n = 0; n < 20000; ++n) cmp.setPlcSystemVersion(version(n % 200));
    done = true;
  });
  int torn = 0;
  while (!done) {
    plc::system::Version v;
    cmp.getPlcSystemVersion(v);
    if (v.number != v.major << 24 || (!v.text.empty() && v.text != version(v.major).text)) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(AppControlTest, RuntimeSettingsThroughTheRuntime) {
  ASSERT_EQ(cmp.setPlcSettgIntValue("cmp_od_util", "Answer", 42), ERR_OK);
  int32_t answer = 0;
  ASSERT_EQ(cmp.getPlcSettgIntValue("cmp_od_util", "Answer", answer), ERR_OK);
  EXPECT_EQ(answer, 42);
  const std::string longPath = "/opt/" + std::string(600, 'p');
  ASSERT_EQ(cmp.setPlcSettgStringValue("cmp_od_util", "Plc.Path.Root", longPath), ERR_OK);
  std::string directory;
  ASSERT_EQ(cmp.getPlcWorkingDirectory(directory), ERR_OK);
  EXPECT_EQ(directory, longPath);
  ASSERT_EQ(cmp.setPlcSettgStringValue("SysFile", "FilePath.1", "/opt/plc/misc/data"), ERR_OK);
  ASSERT_EQ(cmp.getPlcDeviceDirectory(directory), ERR_OK);
  EXPECT_EQ(directory, "/opt/plc");
  ASSERT_EQ(cmp.setPlcSettgStringValue("SysFile", "FilePath.1", "/opt/other"), ERR_OK);
  directory = "kept";
  ASSERT_EQ(cmp.getPlcDeviceDirectory(directory), ERR_OK);
  EXPECT_EQ(directory, "kept");
  std::string text = "old";
  EXPECT_NE(cmp.getPlcSettgStringValue("nowhere", "none", text), ERR_OK);
  EXPECT_EQ(text, "");
}

// Runtime answers that report success without the record they promise.
APPLICATION* findsNothing(const char*, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return nullptr;
}
APPLICATION* indexesNothing(int, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return nullptr;
}
PlcIecTaskDesc* noTaskAtIndex(APPLICATION*, int, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return nullptr;
}
PlcAppInfo* noApplicationInfo(APPLICATION*, RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return nullptr;
}
RTS_HANDLE noSystemTask(RTS_RESULT* result) {
  if (result != nullptr) *result = ERR_OK;
  return RTS_INVALID_HANDLE;
}
RTS_RESULT unterminatedProjectTexts(APPLICATION*, PlcProjectInfo* info) {
  std::memset(info, 'x', sizeof *info);
  return ERR_OK;
}

// Following such an answer would dereference a null record or read past a
// text; the operation fails instead, and a task whose system task cannot be
// found is not reported as found.
TEST_F(AppControlTest, ARuntimeSuccessWithoutItsRecordIsAFailure) {
  ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
  using namespace ::plc::cmp::datalayer::imports;
  AppState state = 77;
  std::vector<std::string> names;
  AppTaskInfo task;
  task.name = "kept";
  AppInfo info;
  info.name = "kept";
  struct Row {
    const char* what;
    std::function<void()> replace;
    std::function<uint32_t()> call;
  };
  const auto findReal = pfAppFindApplicationByName.load();
  const auto indexReal = pfAppGetApplicationByIndex.load();
  const auto taskReal = pfIecTaskGetByIndex.load();
  const auto infoReal = pfAppGetApplicationInfo.load();
  const auto sysReal = pfSysTaskGetFirst.load();
  auto restore = [&] {
    pfAppFindApplicationByName.store(findReal);
    pfAppGetApplicationByIndex.store(indexReal);
    pfIecTaskGetByIndex.store(taskReal);
    pfAppGetApplicationInfo.store(infoReal);
    pfSysTaskGetFirst.store(sysReal);
  };
  const std::vector<Row> rows = {
      {"find", [&] { pfAppFindApplicationByName.store(&findsNothing); },
       [&] { return cmp.getStateOfApplication("Line", state); }},
      {"tree", [&] { pfAppGetApplicationByIndex.store(&indexesNothing); },
       [&] { return cmp.startApplicationTree("Line"); }},
      {"names", [&] { pfAppGetApplicationByIndex.store(&indexesNothing); },
       [&] { return cmp.getNamesOfApplications(names); }},
      {"task names", [&] { pfIecTaskGetByIndex.store(&noTaskAtIndex); },
       [&] { return cmp.getNamesOfTasks("Line", names); }},
      {"information", [&] { pfAppGetApplicationInfo.store(&noApplicationInfo); },
       [&] { return cmp.getInfoOfApplication("Line", info); }},
      {"system task", [&] { pfSysTaskGetFirst.store(&noSystemTask); },
       [&] { return cmp.getTaskInformation("Line", "MainTask", task); }},
  };
  for (const Row& row : rows) {
    row.replace();
    EXPECT_EQ(row.call(), ERR_NO_OBJECT) << row.what;
    restore();
  }
  EXPECT_EQ(state, 77u);
  EXPECT_EQ(task.name, "kept");
  EXPECT_EQ(info.name, "kept");

  const auto projectReal = pfAppGetProjectInformation.load();
  pfAppGetProjectInformation.store(&unterminatedProjectTexts);
  AppProjectInfo project;
  EXPECT_EQ(cmp.getInfoOfProject("Line", project), ERR_OK);
  pfAppGetProjectInformation.store(projectReal);
  EXPECT_EQ(project.name, std::string(PLC_PROJECT_TEXT_SIZE, 'x'));
  EXPECT_EQ(project.description, std::string(PLC_PROJECT_TEXT_SIZE, 'x'));
}

// A parent chain that comes back to itself is the runtime's fault; the walks
// up the chain end instead of running on.
TEST_F(AppControlTest, AParentChainThatLoopsEndsTheWalks) {
  ASSERT_EQ(download(appJson("Line", "")), ERR_OK);
  APPLICATION* line = AppFindApplicationByName("Line", nullptr);
  ASSERT_NE(line, nullptr);
  line->pParent = line;
  std::vector<std::string> names;
  const uint32_t hierarchic = cmp.getHierarchicNamesOfApplications(names);
  uint8_t* address = nullptr;
  uint64_t size = 0;
  const uint32_t segment = cmp.appGetMemorySegmentInfo("Line", 2, &address, size);
  line->pParent = nullptr;
  EXPECT_EQ(hierarchic, ERR_OK);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("Line.Line", 0), 0u);
  EXPECT_EQ(segment, ERR_OK);
  EXPECT_NE(address, nullptr);
}

// Before the runtime handed over its functions (the component not loaded, or
// its import failed), every runtime function pointer is null: each step of
// application control would jump through one. The object answers
// ERR_NOTINITIALIZED instead, after the argument checks that need no runtime.
TEST_F(NodesTest, WithoutTheRuntimeApplicationControlCallsNothing) {
  using namespace ::plc::cmp::datalayer::imports;
  CmpDataLayer& cmp = CmpDataLayer::instance();
  AppState state = 77;
  AppOperationState operation = 77;
  uint32_t count = 77;
  std::vector<std::string> names{"kept?"};
  AppTaskInfo task;
  task.name = "kept";
  std::vector<AppTaskInfo> tasks(1);
  AppInfo info;
  info.name = "kept";
  AppProjectInfo project;
  project.name = "kept";
  uint8_t* address = nullptr;
  uint64_t size = 77;
  struct Row {
    const char* what;
    const void* firstCall;  // what the first step calls
    std::function<uint32_t()> call;
  };
  auto ptr = [](auto& pointer) { return reinterpret_cast<const void*>(pointer.load()); };
  const std::vector<Row> rows = {
      {"start all", ptr(pfAppStartApplications), [&] { return cmp.startApplication(""); }},
      {"start one", ptr(pfAppFindApplicationByName), [&] { return cmp.startApplication("App"); }},
      {"start a tree", ptr(pfAppFindApplicationByName), [&] { return cmp.startApplicationTree("App"); }},
      {"stop all", ptr(pfAppStopApplications), [&] { return cmp.stopApplication(""); }},
      {"stop all as a tree", ptr(pfAppStopApplications), [&] { return cmp.stopApplicationTree(""); }},
      {"stop a tree", ptr(pfAppFindApplicationByName), [&] { return cmp.stopApplicationTree("App"); }},
      {"warm reset", ptr(pfAsyncAdd3), [&] { return cmp.resetApplication("App", AppReset{0}); }},
      {"origin reset of all", ptr(pfAppResetAllApplications), [&] { return cmp.resetApplication("", AppReset{2}); }},
      {"origin reset of one", ptr(pfAppFindApplicationByName), [&] { return cmp.resetApplication("App", AppReset{3}); }},
      {"unload", ptr(pfAppDeleteApplications), [&] { return cmp.unloadApplications(); }},
      {"state", ptr(pfAppFindApplicationByName), [&] { return cmp.getStateOfApplication("App", state); }},
      {"operation state", ptr(pfAppFindApplicationByName),
       [&] { return cmp.getOperationStateOfApplication("App", operation); }},
      {"number of tasks", ptr(pfAppFindApplicationByName), [&] { return cmp.getNumberOfTasks("App", count); }},
      {"number of applications", ptr(pfAppGetNumOfApplications), [&] { return cmp.getNumberOfApplications(count); }},
      {"names", ptr(pfAppGetNumOfApplications), [&] { return cmp.getNamesOfApplications(names); }},
      {"hierarchic names", ptr(pfAppGetNumOfApplications), [&] { return cmp.getHierarchicNamesOfApplications(names); }},
      {"child names", ptr(pfAppGetNumOfApplications), [&] { return cmp.getNamesOfChildApplications("", names); }},
      {"task names", ptr(pfAppFindApplicationByName), [&] { return cmp.getNamesOfTasks("App", names); }},
      {"task", ptr(pfAppFindApplicationByName), [&] { return cmp.getTaskInformation("App", "Main", task); }},
      {"tasks", ptr(pfAppFindApplicationByName), [&] { return cmp.getTasksInformation("App", tasks); }},
      {"information", ptr(pfAppFindApplicationByName), [&] { return cmp.getInfoOfApplication("App", info); }},
      {"project", ptr(pfAppFindApplicationByName), [&] { return cmp.getInfoOfProject("App", project); }},
      {"segment", ptr(pfAppFindApplicationByName),
       [&] { return cmp.appGetMemorySegmentInfo("App", AppMemoryArea{0}, &address, size); }},
  };
  attachTrace();
  const size_t traced = traceTexts().size();
  for (const Row& row : rows) {
    EXPECT_EQ(row.firstCall, nullptr) << row.what;
    EXPECT_EQ(row.call(), ERR_NOTINITIALIZED) << row.what;
  }
  // Out-values stay as they were; the lists are cleared first, as always.
  EXPECT_EQ(state, 77u);
  EXPECT_EQ(operation, 77u);
  EXPECT_EQ(count, 77u);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(task.name, "kept");
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(info.name, "kept");
  EXPECT_EQ(project.name, "kept");
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(size, 77u);
  // Nothing failed in a runtime, so nothing is traced.
  EXPECT_EQ(traceTexts().size(), traced);
  // The stored maximum needs no runtime.
  EXPECT_EQ(cmp.getMaximumNumberOfApplications(count), ERR_OK);
  EXPECT_EQ(count, 10u);
  // What a step would meet: a call through the null pointer ends the process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        // The child ran its own set-up and ends before its tear-down.
        std::filesystem::remove_all(base);
        RTS_RESULT result = ERR_OK;
        PLC_NODES_CALL(AppFindApplicationByName, "App", &result);
      },
      "");
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
