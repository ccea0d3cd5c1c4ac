// Applications: download, life cycle with its events, resets, retain
// areas and their files, information and segments.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "application.h"
#include "plcrt/sim.h"

namespace plcrt::detail {

void startAppThreads(App& app);
void stopAppThreads(App& app);

namespace {

struct Apps {
  std::mutex mutex;
  std::vector<std::shared_ptr<App>> list;  // download order
  RTS_UI32 nextId = 1;
  std::atomic<std::uint64_t> generation{0};  // counts changes of the list
  // Retain SRAM handed over by the EVT_RetainGetSRAM handler.
  RTS_UI8* sram = nullptr;
  size_t sramSize = 0;
  size_t sramUsed = 0;
};

Apps& apps() {
  static Apps a;
  return a;
}

void freeArea(Area& a) {
  if (a.heap != nullptr) operator delete[](a.heap, std::align_val_t(16));
  a.heap = nullptr;
  a.data = nullptr;
}

void initArea(Area& a) {
  std::memset(a.data, 0, a.cfg.size);
  if (!a.cfg.init.empty()) std::memcpy(a.data, a.cfg.init.data(), a.cfg.init.size());
}

struct AppDeleter {
  void operator()(App* app) const {
    for (auto& a : app->areas) freeArea(a);
    delete app;
  }
};

RTS_RESULT build(const AppConfig& cfg, std::shared_ptr<App>& out, std::string& why) {
  std::shared_ptr<App> app(new App, AppDeleter{});
  app->cfg = cfg;
  snprintf(app->record.szName, sizeof app->record.szName, "%s", cfg.name.c_str());
  app->record.ulOptions = cfg.options;
  // Externals first: nothing is built for a body that cannot be bound.
  for (auto& t : cfg.tasks)
    for (auto& c : t.body) {
      RTS_VOID_FCTPTR fn = nullptr;
      std::string text;
      RTS_RESULT r = findExternal(c.name, c.signature, c.version, fn, text);
      if (r != ERR_OK) {
        why = cfg.file + ": task '" + t.name + "': " + text;
        return r;
      }
    }
  auto& reg = apps();
  for (auto& s : cfg.areas) {
    Area a;
    a.cfg = s;
    if (s.retain && reg.sram != nullptr && reg.sramSize - reg.sramUsed >= s.size) {
      a.data = reg.sram + reg.sramUsed;
      reg.sramUsed += (s.size + 15) & ~static_cast<size_t>(15);
    } else {
      a.heap = static_cast<RTS_UI8*>(operator new[](s.size, std::align_val_t(16)));
      a.data = a.heap;
    }
    initArea(a);
    app->areas.push_back(std::move(a));
  }
  if (RTS_RESULT r = buildSymbols(*app, why); r != ERR_OK) return r;
  app->info.pszName = app->record.szName;
  app->info.pszAuthor = app->cfg.author.c_str();
  app->info.pszVersion = app->cfg.version.c_str();
  app->info.pszDescription = app->cfg.description.c_str();
  app->info.pszProfile = app->cfg.profile.c_str();
  app->info.ulLastChanged = app->cfg.lastChanged;
  app->info.pszCompilerVersion = app->cfg.compiler.c_str();
  for (auto& ts : app->cfg.tasks) {
    auto t = std::make_unique<Task>();
    t->cfg = ts;
    t->app = app.get();
    t->threadName = ts.name.substr(0, 15);
    t->info = PlcIecTaskInfo{t->cfg.name.c_str(), ts.kind,   ts.priority, ts.interval, t->cfg.event.c_str(),
                             ts.watchdog,         ts.watchdogTime, ts.watchdogSensitivity};
    t->sys = PlcSysTaskInfo{t->threadName.c_str(), 0, 1000u + ts.priority};
    t->desc.pInfo = &t->info;
    t->desc.pApp = &app->record;
    t->desc.hSchedTask = &t->sys;
    for (auto& c : ts.body) {
      RTS_VOID_FCTPTR fn = nullptr;
      std::string text;
      findExternal(c.name, c.signature, c.version, fn, text);
      t->body.push_back(Call{fn, app->areas[c.area].data + c.offset});
    }
    app->tasks.push_back(std::move(t));
  }
  // Higher IEC priority (lower number) runs first in a tick.
  std::stable_sort(app->tasks.begin(), app->tasks.end(),
                   [](auto& x, auto& y) { return x->cfg.priority < y->cfg.priority; });
  buildIo(*app);
  out = std::move(app);
  return ERR_OK;
}

RTS_RESULT startApp(const std::shared_ptr<App>& app, bool boot) {
  if (app->state.load() == AS_RUN) return ERR_OK;
  if (boot) {
    EVTPARAM_CmpAppDenyStart p{&app->record, 0};
    raiseEvent(EVT_DenyStartBootproject, PLC_CMPID_APP, 1, 1, &p);
    if (p.bDeny != 0) return ERR_OPERATION_DENIED;
  }
  EVTPARAM_CmpAppDenyStart p{&app->record, 0};
  raiseEvent(EVT_DenyStart, PLC_CMPID_APP, 1, 1, &p);
  if (p.bDeny != 0) return ERR_OPERATION_DENIED;
  app->state.store(AS_RUN);
  EVTPARAM_CmpApp done{&app->record};
  raiseEvent(EVT_StartDone, PLC_CMPID_APP, 1, 1, &done);
  return ERR_OK;
}

RTS_RESULT stopApp(const std::shared_ptr<App>& app) {
  if (app->state.load() != AS_RUN) return ERR_OK;
  EVTPARAM_CmpApp p{&app->record};
  raiseEvent(EVT_PrepareStop, PLC_CMPID_APP, 1, 1, &p);
  app->state.store(AS_STOP);
  { ExecLock wait(*app, true); }  // a body that runs now finishes first
  raiseEvent(EVT_StopDone, PLC_CMPID_APP, 1, 1, &p);
  return ERR_OK;
}

void unlist(const std::shared_ptr<App>& app) {
  unregisterHandles(*app);
  std::lock_guard lock(apps().mutex);
  auto& l = apps().list;
  l.erase(std::remove(l.begin(), l.end(), app), l.end());
  apps().generation.fetch_add(1, std::memory_order_release);
  for (auto& other : l)
    if (other->record.pParent == &app->record) other->record.pParent = nullptr;
}

void removeApp(const std::shared_ptr<App>& app, bool exit) {
  stopApp(app);
  if (exit) {
    EVTPARAM_CmpAppExit p{&app->record, PLC_EXIT_REASON_SHUTDOWN};
    raiseEvent(EVT_PrepareExit, PLC_CMPID_APP, 1, 1, &p);
  } else {
    EVTPARAM_CmpApp p{&app->record};
    raiseEvent(EVT_PrepareDelete, PLC_CMPID_APP, 1, 1, &p);
  }
  stopAppThreads(*app);
  ioUnconfigure(*app);
  unlist(app);
  EVTPARAM_CmpApp p{&app->record};
  raiseEvent(exit ? EVT_ExitDone : EVT_DeleteDone, PLC_CMPID_APP, 1, 1, &p);
}

RTS_RESULT download(const AppConfig& cfg, bool boot, std::string& why) {
  RTS_UI32 hook = currentHook();
  if (hook < CH_INIT_COMM && hook != CH_INIT_TASKS) {
    why = cfg.file + ": runtime not up";
    return ERR_NOTINITIALIZED;
  }
  std::shared_ptr<App> app;
  {
    std::lock_guard lock(apps().mutex);
    for (auto& a : apps().list)
      if (cfg.name == a->record.szName) {
        why = cfg.file + ": name: application '" + cfg.name + "' is loaded already";
        return ERR_APP_EXISTS;
      }
    APPLICATION* parent = nullptr;
    if (!cfg.parent.empty()) {
      for (auto& a : apps().list)
        if (cfg.parent == a->record.szName) parent = &a->record;
      if (parent == nullptr) {
        why = cfg.file + ": parent: application '" + cfg.parent + "' is not loaded";
        return ERR_NO_OBJECT;
      }
    }
    RTS_RESULT r = build(cfg, app, why);
    if (r != ERR_OK) return r;
    app->record.pParent = parent;
    app->record.iId = apps().nextId++;
  }
  EVTPARAM_CmpApp p{&app->record};
  raiseEvent(EVT_PrepareDownload, PLC_CMPID_APP, 1, 1, &p);
  {
    std::lock_guard lock(apps().mutex);
    apps().list.push_back(app);
    apps().generation.fetch_add(1, std::memory_order_release);
  }
  registerHandles(app);
  ioConfigure(*app);
  raiseEvent(EVT_DownloadDone, PLC_CMPID_APP, 1, 1, &p);
  if (!stepMode() && currentHook() == CH_COMM_CYCLE) startAppThreads(*app);
  if (boot) {
    RTS_RESULT r = startApp(app, true);
    if (r != ERR_OK) logText(PLC_CMPID_APP, LOG_INFO, r, "Start of boot project '" + cfg.name + "' denied");
  }
  return ERR_OK;
}

RTS_RESULT loadBootFile(const std::string& name, const std::string& path, bool start) {
  AppConfig cfg;
  std::string why;
  RTS_RESULT r = readFixtureFile(path, cfg, why);
  if (r == ERR_OK && cfg.name != name) {
    why = path + ": name: '" + cfg.name + "' differs from the boot project's name '" + name + "'";
    r = ERR_PARAMETER;
  }
  if (r == ERR_OK) r = download(cfg, start, why);
  if (r != ERR_OK) logText(PLC_CMPID_APP, LOG_ERROR, r, "Boot project: " + why);
  return r;
}

constexpr char kRetainMagic[8] = {'P', 'L', 'C', 'R', 'E', 'T', '1', '\0'};

template <typename T>
void put(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool get(const std::string& s, size_t& pos, T& v) {
  if (s.size() - pos < sizeof v) return false;
  std::memcpy(&v, s.data() + pos, sizeof v);
  pos += sizeof v;
  return true;
}

}  // namespace

std::shared_ptr<App> findApp(const APPLICATION* record) {
  if (record == nullptr || record == RTS_INVALID_HANDLE) return nullptr;
  std::lock_guard lock(apps().mutex);
  for (auto& a : apps().list)
    if (&a->record == record) return a;
  return nullptr;
}

std::shared_ptr<App> findAppByName(const std::string& name) {
  std::lock_guard lock(apps().mutex);
  for (auto& a : apps().list)
    if (name == a->record.szName) return a;
  return nullptr;
}

std::vector<std::shared_ptr<App>> allApps() {
  std::lock_guard lock(apps().mutex);
  return apps().list;
}

void copyAppsIfChanged(std::vector<std::shared_ptr<App>>& out, std::uint64_t& seen) {
  if (apps().generation.load(std::memory_order_acquire) == seen) return;
  std::lock_guard lock(apps().mutex);
  out.assign(apps().list.begin(), apps().list.end());
  seen = apps().generation.load(std::memory_order_relaxed);
}

void bootApplications() {
  raiseEvent(EVT_PrepareLoadBootproject, PLC_CMPID_APP, 1, 1, nullptr);
  for (int k = 1; k <= 64; ++k) {
    std::string name;
    if (!settingString("CmpApp", "Application." + std::to_string(k), name)) break;
    if (name.empty() || name.size() > PLC_MAX_NAME || name.find('/') != std::string::npos) {
      logText(PLC_CMPID_APP, LOG_ERROR, ERR_PARAMETER, "Boot project name '" + name + "' refused");
      continue;
    }
    std::string path = resolvePath((name + ".app").c_str());
    if (path.empty()) continue;
    loadBootFile(name, path, true);
  }
}

void exitApplications() {
  auto list = allApps();
  for (auto it = list.rbegin(); it != list.rend(); ++it) removeApp(*it, true);
  std::lock_guard lock(apps().mutex);
  apps().sram = nullptr;
  apps().sramSize = 0;
  apps().sramUsed = 0;
}

void stopAppsCalling(const std::vector<RTS_VOID_FCTPTR>& functions) {
  if (functions.empty()) return;
  for (const auto& app : allApps()) {
    bool calls = false;
    for (const auto& t : app->tasks)
      for (const Call& c : t->body)
        calls = calls || std::find(functions.begin(), functions.end(), c.function) != functions.end();
    if (calls && app->state.load() == AS_RUN) {
      logText(PLC_CMPID_APP, LOG_WARNING, ERR_OK,
              "application '" + app->cfg.name + "' stopped: a component it calls is removed");
      stopApp(app);
    }
  }
}

void raiseRetainSram() {
  EVTPARAM_RetainSRAM p{};
  raiseEvent(EVT_RetainGetSRAM, PLC_CMPID_RETAIN, 1, 1, &p);
  std::lock_guard lock(apps().mutex);
  if (p.pMappedAddress != nullptr && p.ulSize > 0) {
    apps().sram = static_cast<RTS_UI8*>(p.pMappedAddress);
    apps().sramSize = p.ulSize;
  } else {
    apps().sram = nullptr;
    apps().sramSize = 0;
  }
  apps().sramUsed = 0;
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

namespace plcrt {

RTS_RESULT Sim::checkFixture(const std::string& fixtureFile, std::string* why) {
  AppConfig cfg;
  std::string text;
  RTS_RESULT r = readFixtureFile(fixtureFile, cfg, text);
  if (why != nullptr) *why = text;
  return r;
}

RTS_RESULT Sim::download(const std::string& fixtureFile, std::string* why) {
  AppConfig cfg;
  std::string text;
  RTS_RESULT r = readFixtureFile(fixtureFile, cfg, text);
  if (r == ERR_OK) r = plcrt::detail::download(cfg, false, text);
  if (why != nullptr) *why = text;
  return r;
}

RTS_RESULT Sim::downloadText(const std::string& json, const std::string& sourceName, std::string* why) {
  AppConfig cfg;
  std::string text;
  RTS_RESULT r = parseFixture(json, sourceName, cfg, text);
  if (r == ERR_OK) r = plcrt::detail::download(cfg, false, text);
  if (why != nullptr) *why = text;
  return r;
}

namespace {
RTS_RESULT symbolOf(const std::string& path, std::shared_ptr<App>& app, const SymbolSpec*& sym) {
  auto dot = path.find('.');
  if (dot == std::string::npos) return ERR_PARAMETER;
  app = findAppByName(path.substr(0, dot));
  if (!app) return ERR_NO_OBJECT;
  for (auto& s : app->cfg.symbols)
    if (s.path == path.substr(dot + 1)) {
      sym = &s;
      return ERR_OK;
    }
  return ERR_NO_OBJECT;
}
}  // namespace

RTS_RESULT Sim::readVariable(const std::string& path, void* buffer, std::size_t size) {
  std::shared_ptr<App> app;
  const SymbolSpec* s = nullptr;
  if (buffer == nullptr) return ERR_PARAMETER;
  if (RTS_RESULT r = symbolOf(path, app, s); r != ERR_OK) return r;
  if (size != s->size) return ERR_SIZE_MISMATCH;
  // Exclusive of the bodies, which write under the shared lock.
  ExecLock lock(*app, true);
  std::memcpy(buffer, app->areas[s->area].data + s->offset, size);
  return ERR_OK;
}

RTS_RESULT Sim::writeVariable(const std::string& path, const void* buffer, std::size_t size) {
  std::shared_ptr<App> app;
  const SymbolSpec* s = nullptr;
  if (buffer == nullptr) return ERR_PARAMETER;
  if (RTS_RESULT r = symbolOf(path, app, s); r != ERR_OK) return r;
  if (size != s->size) return ERR_SIZE_MISMATCH;
  ExecLock lock(*app, true);
  std::memcpy(app->areas[s->area].data + s->offset, buffer, size);
  return ERR_OK;
}

RTS_RESULT Sim::variableAddress(const std::string& path, void** address, std::size_t* size) {
  std::shared_ptr<App> app;
  const SymbolSpec* s = nullptr;
  if (address == nullptr || size == nullptr) return ERR_PARAMETER;
  if (RTS_RESULT r = symbolOf(path, app, s); r != ERR_OK) return r;
  *address = app->areas[s->area].data + s->offset;
  *size = s->size;
  return ERR_OK;
}

}  // namespace plcrt

extern "C" {

APPLICATION* AppGetFirstApp(RTS_RESULT* pResult) {
  std::lock_guard lock(apps().mutex);
  if (apps().list.empty()) {
    setResult(pResult, ERR_NO_OBJECT);
    return nullptr;
  }
  setResult(pResult, ERR_OK);
  return &apps().list.front()->record;
}

APPLICATION* AppGetNextApp(APPLICATION* pPrev, RTS_RESULT* pResult) {
  std::lock_guard lock(apps().mutex);
  auto& l = apps().list;
  for (size_t i = 0; i < l.size(); ++i)
    if (&l[i]->record == pPrev) {
      if (i + 1 < l.size()) {
        setResult(pResult, ERR_OK);
        return &l[i + 1]->record;
      }
      setResult(pResult, ERR_END_OF_OBJECT);
      return nullptr;
    }
  setResult(pResult, ERR_INVALID_HANDLE);
  return nullptr;
}

int AppGetNumOfApplications(void) {
  std::lock_guard lock(apps().mutex);
  return static_cast<int>(apps().list.size());
}

APPLICATION* AppGetApplicationByIndex(int index, RTS_RESULT* pResult) {
  std::lock_guard lock(apps().mutex);
  if (index < 0 || static_cast<size_t>(index) >= apps().list.size()) {
    setResult(pResult, ERR_OUT_OF_LIMITS);
    return nullptr;
  }
  setResult(pResult, ERR_OK);
  return &apps().list[static_cast<size_t>(index)]->record;
}

APPLICATION* AppFindApplicationByName(const char* name, RTS_RESULT* pResult) {
  if (!validName(name)) {
    setResult(pResult, ERR_PARAMETER);
    return nullptr;
  }
  auto app = findAppByName(name);
  setResult(pResult, app ? ERR_OK : ERR_NO_OBJECT);
  return app ? &app->record : nullptr;
}

RTS_RESULT AppStartApplication(APPLICATION* pApp) {
  auto app = findApp(pApp);
  if (!app) return ERR_INVALID_HANDLE;
  return startApp(app, false);
}

RTS_RESULT AppStartApplication2(APPLICATION* pApp, RTS_UI32 startReason) {
  (void)startReason;
  return AppStartApplication(pApp);
}

RTS_RESULT AppStartApplications(void) {
  RTS_RESULT first = ERR_OK;
  for (auto& app : allApps()) {
    RTS_RESULT r = startApp(app, false);
    if (first == ERR_OK) first = r;
  }
  return first;
}

RTS_RESULT AppStopApplication(APPLICATION* pApp, RTS_UI32 stopReason, RTS_UI32 flags) {
  (void)stopReason;
  (void)flags;
  auto app = findApp(pApp);
  if (!app) return ERR_INVALID_HANDLE;
  return stopApp(app);
}

RTS_RESULT AppStopApplications(RTS_UI32 stopReason, RTS_UI32 flags) {
  (void)stopReason;
  (void)flags;
  for (auto& app : allApps()) stopApp(app);
  return ERR_OK;
}

int AppGetState(APPLICATION* pApp, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return AS_UNKNOWN;
  }
  setResult(pResult, ERR_OK);
  return app->state.load();
}

RTS_UI32 AppGetOperatingState(APPLICATION* pApp, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return 0;
  }
  setResult(pResult, ERR_OK);
  return app->opState.load();
}

RTS_RESULT AppReset(APPLICATION* pApp, RTS_UI16 mode, RTS_UI32 flags) {
  (void)flags;
  auto app = findApp(pApp);
  if (!app) return ERR_INVALID_HANDLE;
  if (mode > PLC_RESET_ORIGIN_DEVICE) return ERR_PARAMETER;
  EVTPARAM_CmpAppReset p{&app->record, mode};
  raiseEvent(EVT_PrepareReset, PLC_CMPID_APP, 1, 1, &p);
  stopApp(app);
  if (mode >= PLC_RESET_ORIGIN) {
    // Reset to origin removes the application.
    removeApp(app, false);
  } else {
    ExecLock lock(*app, true);
    for (auto& a : app->areas)
      if (mode == PLC_RESET_COLD || !a.cfg.retain) initArea(a);
    app->opState.fetch_and(~(PLC_OPSTATE_EXCEPTION | PLC_OPSTATE_RETAIN_MISMATCH));
  }
  EVTPARAM_CmpApp done{&app->record};
  raiseEvent(EVT_ResetDone, PLC_CMPID_APP, 1, 1, &done);
  return ERR_OK;
}

RTS_RESULT AppResetAllApplications(RTS_UI16 mode) {
  if (mode > PLC_RESET_ORIGIN_DEVICE) return ERR_PARAMETER;
  EVTPARAM_CmpAppResetAll p{mode};
  raiseEvent(EVT_ResetAllApplications_Prepare, PLC_CMPID_APP, 0x1C, 1, &p);
  auto list = allApps();
  RTS_RESULT first = ERR_OK;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    RTS_RESULT r = AppReset(&(*it)->record, mode, 0);
    if (first == ERR_OK) first = r;
  }
  raiseEvent(EVT_ResetAllApplications_Done, PLC_CMPID_APP, 0x1C, 1, &p);
  return first;
}

RTS_RESULT AppDeleteApplications(int deleteFiles) {
  (void)deleteFiles;
  auto list = allApps();
  for (auto it = list.rbegin(); it != list.rend(); ++it) removeApp(*it, false);
  return ERR_OK;
}

RTS_RESULT AppExitApplications(void) {
  auto list = allApps();
  for (auto it = list.rbegin(); it != list.rend(); ++it) removeApp(*it, true);
  return ERR_OK;
}

RTS_RESULT AppLoadBootproject(const char* name, const char* path) {
  if (!validName(name) || std::strchr(name, '/') != nullptr || checkedLength(path, 4095) < 0) return ERR_PARAMETER;
  std::string file = std::string(path) + (path[0] != '\0' ? "/" : "") + name + ".app";
  std::string resolved = resolvePath(file.c_str());
  if (resolved.empty()) return ERR_PARAMETER;
  if (access(resolved.c_str(), R_OK) != 0) return ERR_NO_OBJECT;
  return loadBootFile(name, resolved, true);
}

RTS_RESULT AppRegisterBootproject(const char* name) {
  if (!validName(name)) return ERR_PARAMETER;
  if (!findAppByName(name)) return ERR_APP_NOT_LOADED;
  int k = 1;
  for (; k <= 64; ++k) {
    std::string value;
    if (!settingString("CmpApp", "Application." + std::to_string(k), value)) break;
    if (value == name) return ERR_OK;
  }
  if (k > 64) return ERR_OUT_OF_LIMITS_MAX;
  std::string key = "Application." + std::to_string(k);
  return SettgSetStringValue("CmpApp", key.c_str(), name, static_cast<RTS_I32>(strlen(name)));
}

PlcAppInfo* AppGetApplicationInfo(APPLICATION* pApp, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return nullptr;
  }
  setResult(pResult, ERR_OK);
  return &app->info;
}

RTS_RESULT AppGetProjectInformation(APPLICATION* pApp, PlcProjectInfo* pInfo) {
  auto app = findApp(pApp);
  if (!app) return ERR_INVALID_HANDLE;
  if (pInfo == nullptr) return ERR_PARAMETER;
  std::memset(pInfo, 0, sizeof *pInfo);
  auto copy = [](char* to, const std::string& from) { snprintf(to, PLC_PROJECT_TEXT_SIZE, "%s", from.c_str()); };
  copy(pInfo->szProject, app->cfg.project);
  copy(pInfo->szTitle, app->cfg.title);
  copy(pInfo->szVersion, app->cfg.projectVersion);
  copy(pInfo->szAuthor, app->cfg.projectAuthor);
  copy(pInfo->szDescription, app->cfg.projectDescription);
  return ERR_OK;
}

void* AppGetSegmentAddress(APPLICATION* pApp, RTS_UI16 segment, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return nullptr;
  }
  for (auto& a : app->areas)
    if (a.cfg.segment == segment) {
      setResult(pResult, ERR_OK);
      return a.data;
    }
  setResult(pResult, ERR_NO_OBJECT);
  return nullptr;
}

RTS_SIZE AppGetSegmentSize(APPLICATION* pApp, RTS_UI16 segment, RTS_RESULT* pResult) {
  auto app = findApp(pApp);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return 0;
  }
  for (auto& a : app->areas)
    if (a.cfg.segment == segment) {
      setResult(pResult, ERR_OK);
      return a.cfg.size;
    }
  setResult(pResult, ERR_NO_OBJECT);
  return 0;
}

// File: magic, area count, then per retain area its name length, name,
// size and bytes; a CRC32 over everything before it ends the file.
RTS_RESULT AppStoreRetainsInFile(APPLICATION* pApp, const char* fileName) {
  auto app = findApp(pApp);
  if (!app) return ERR_INVALID_HANDLE;
  if (!validName(fileName)) return ERR_PARAMETER;
  std::string path = resolvePath((std::string(fileName) + ".ret").c_str());
  if (path.empty()) return ERR_PARAMETER;
  std::string data(kRetainMagic, sizeof kRetainMagic);
  RTS_UI32 count = 0;
  for (auto& a : app->areas) count += a.cfg.retain ? 1 : 0;
  put(data, count);
  {
    ExecLock lock(*app, false);
    for (auto& a : app->areas) {
      if (!a.cfg.retain) continue;
      put(data, static_cast<RTS_UI16>(a.cfg.name.size()));
      data += a.cfg.name;
      put(data, static_cast<RTS_UI64>(a.cfg.size));
      data.append(reinterpret_cast<const char*>(a.data), a.cfg.size);
    }
  }
  put(data, CRC32Finish2(CRC32Update2(CRC32Init(), data.data(), data.size())));
  return writeFileAtomically(path, data) ? ERR_OK : ERR_FILE_ERROR;
}

RTS_RESULT AppRestoreRetainsFromFile2(APPLICATION* pApp, const char* fileName, RTS_UI32 flags) {
  (void)flags;
  auto app = findApp(pApp);
  if (!app) return ERR_INVALID_HANDLE;
  if (!validName(fileName)) return ERR_PARAMETER;
  if (app->state.load() == AS_RUN) return ERR_OPERATION_DENIED;
  std::string path = resolvePath((std::string(fileName) + ".ret").c_str());
  if (path.empty()) return ERR_PARAMETER;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ERR_NO_OBJECT;
  std::ostringstream s;
  s << in.rdbuf();
  std::string data = s.str();
  if (data.size() < sizeof kRetainMagic + 8 || std::memcmp(data.data(), kRetainMagic, sizeof kRetainMagic) != 0)
    return ERR_FILE_ERROR;
  RTS_UI32 stored;
  std::memcpy(&stored, data.data() + data.size() - 4, 4);
  if (CRC32Finish2(CRC32Update2(CRC32Init(), data.data(), data.size() - 4)) != stored) return ERR_CRC_FAILED;
  data.resize(data.size() - 4);
  size_t pos = sizeof kRetainMagic;
  RTS_UI32 count = 0;
  if (!get(data, pos, count)) return ERR_FILE_ERROR;
  // Check everything before copying anything.
  std::vector<std::pair<Area*, size_t>> copies;
  for (RTS_UI32 i = 0; i < count; ++i) {
    RTS_UI16 len;
    RTS_UI64 size;
    if (!get(data, pos, len) || data.size() - pos < len) return ERR_FILE_ERROR;
    std::string name = data.substr(pos, len);
    pos += len;
    if (!get(data, pos, size) || data.size() - pos < size) return ERR_FILE_ERROR;
    Area* area = nullptr;
    for (auto& a : app->areas)
      if (a.cfg.retain && a.cfg.name == name) area = &a;
    if (area == nullptr || area->cfg.size != size) return ERR_SIZE_MISMATCH;
    copies.emplace_back(area, pos);
    pos += size;
  }
  if (pos != data.size()) return ERR_FILE_ERROR;
  ExecLock lock(*app, true);
  for (auto& [area, at] : copies) std::memcpy(area->data, data.data() + at, area->cfg.size);
  return ERR_OK;
}

RTS_SIZE RetainSize(void) {
  std::lock_guard lock(apps().mutex);
  return apps().sramSize;
}

RTS_RESULT RetainFreeAll(void) {
  std::lock_guard lock(apps().mutex);
  // Retain areas in the SRAM move to the heap with their contents; the
  // SRAM is then free for a new layout.
  for (auto& app : apps().list) {
    ExecLock exec(*app, true);
    for (auto& a : app->areas) {
      if (a.heap != nullptr || !a.cfg.retain) continue;
      a.heap = static_cast<RTS_UI8*>(operator new[](a.cfg.size, std::align_val_t(16)));
      std::memcpy(a.heap, a.data, a.cfg.size);
      a.data = a.heap;
    }
    for (auto& t : app->tasks)
      for (size_t i = 0; i < t->body.size(); ++i)
        t->body[i].record = app->areas[t->cfg.body[i].area].data + t->cfg.body[i].offset;
    size_t next = 0;
    for (auto& tm : app->cfg.taskMaps)
      for (auto& cm : tm.maps) {
        auto& channels = app->channelMaps[next++];
        for (size_t i = 0; i < cm.channels.size(); ++i)
          channels[i].pbyIecAddress = app->areas[cm.channels[i].area].data + cm.channels[i].offset;
      }
  }
  apps().sramUsed = 0;
  return ERR_OK;
}

}  // extern "C"
