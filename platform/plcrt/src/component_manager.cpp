// Component manager: static and dynamic components, their hooks, classes
// and the registry of functions by name, signature and version.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <shared_mutex>

#include "internal.h"
#include "plcrt/sim.h"

namespace plcrt::detail {

long checkedLength(const char* text, size_t max) {
  if (text == nullptr) return -1;
  size_t n = strnlen(text, max + 1);
  if (n > max) return -1;
  return static_cast<long>(n);
}

bool isInvalidHandle(RTS_HANDLE h) { return h == nullptr || h == RTS_INVALID_HANDLE; }

bool CallGate::enter() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  ++m_inflight;
  ++m_byThread[std::this_thread::get_id()];
  return true;
}

void CallGate::leave() {
  std::lock_guard lock(m_mutex);
  --m_inflight;
  auto it = m_byThread.find(std::this_thread::get_id());
  if (it != m_byThread.end() && --it->second == 0) m_byThread.erase(it);
  m_idle.notify_all();
}

void CallGate::close() {
  std::unique_lock lock(m_mutex);
  m_closed = true;
  auto own = [this] {
    auto it = m_byThread.find(std::this_thread::get_id());
    return it == m_byThread.end() ? 0 : it->second;
  };
  m_idle.wait(lock, [&] { return m_inflight - own() == 0; });
}

bool CallGate::closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

namespace {

struct ApiEntry {
  std::string name;
  RTS_VOID_FCTPTR function;
  int flag;
  RTS_UI32 signature;
  RTS_UI32 version;
  RTS_UI32 cmpId;
  void* dlHandle;  // library the function lives in, null for the runtime's own
};

struct Manager {
  std::mutex mutex;
  // Components in order: static in registration order, then dynamic in load
  // order. Owned here; handles are the addresses.
  std::vector<std::unique_ptr<Component>> components;
  // Unloaded components stay allocated: a hook pass of another thread may
  // still hold one from its copy of the list and finds its gate closed.
  std::vector<std::unique_ptr<Component>> unloaded;
  std::vector<std::pair<std::string, PF_COMPONENT_ENTRY>> staticRegistrations;
  std::string dynamicPath;
  std::map<RTS_UI32, RTS_UI32> classes;  // class id -> component id

  std::shared_mutex apiMutex;
  std::vector<ApiEntry> apis;  // runtime's own first, then in registration order
  size_t runtimeApiCount = 0;

  std::atomic<RTS_UI32> hook{0};
  std::atomic<bool> exiting{false};
};

Manager& mgr() {
  static Manager m;
  return m;
}

Component* findComponent(RTS_HANDLE h) {
  for (auto& c : mgr().components)
    if (c.get() == h) return c.get();
  return nullptr;
}

Component* findComponentById(RTS_UI32 id) {
  for (auto& c : mgr().components)
    if (c->entered && c->entry.cmpId == id) return c.get();
  return nullptr;
}

void* libraryOf(const void* address) {
  // The library whose code holds a function, to tell which component
  // registered it through the shared CMRegisterAPI2.
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  for (auto& c : mgr().components) {
    if (c->dlHandle == nullptr) continue;
    if (addressInLibrary(address, c->libBase)) return c->dlHandle;
  }
  return nullptr;
}

// The component whose entry function runs on this thread: it may register
// its classes from there, before it is listed.
thread_local Component* t_entering = nullptr;

RTS_RESULT callEntry(Component& c) {
  std::memset(&c.entry, 0, sizeof c.entry);
  fillRuntimeServices(c.entry);
  t_entering = &c;
  RTS_RESULT r = c.entryFunction(&c.entry);
  t_entering = nullptr;
  // The component may not replace the runtime's services.
  fillRuntimeServices(c.entry);
  c.entered = (r == ERR_OK);
  return r;
}

uint32_t initHookBit(RTS_UI32 hook);

void callHook(Component& c, RTS_UI32 hook, RTS_UINTPTR p1, RTS_UINTPTR p2) {
  // Hooks go to components whose import and export are done.
  if (!c.entered || !c.initialised || c.entry.pfHookFunction == nullptr) return;
  if (const uint32_t bit = initHookBit(hook); bit != 0 && (c.initHooksDone.fetch_or(bit) & bit) != 0) return;
  if (hook == CH_EXIT_COMM) c.initHooksDone.store(0);
  if (!c.gate.enter()) return;
  c.entry.pfHookFunction(hook, p1, p2);
  c.gate.leave();
  plcrt::Sim::recordHook(c.name, hook);
}

RTS_RESULT importExport(Component& c) {
  RTS_RESULT r = ERR_OK;
  if (c.entry.pfImportFunctions != nullptr) r = c.entry.pfImportFunctions();
  if (r != ERR_OK) {
    logText(0, LOG_ERROR, r, "ImportFunctions of component '" + c.name + "' failed");
    return r;
  }
  if (c.entry.pfExportFunctions != nullptr) r = c.entry.pfExportFunctions();
  if (r != ERR_OK) logText(0, LOG_ERROR, r, "ExportFunctions of component '" + c.name + "' failed");
  return r;
}

bool apiOf(const ApiEntry& a, RTS_UI32 cmpId, void* dlHandle) {
  return (cmpId != 0 && a.cmpId == cmpId) || (dlHandle != nullptr && a.dlHandle == dlHandle);
}

std::vector<RTS_VOID_FCTPTR> functionsOf(RTS_UI32 cmpId, void* dlHandle) {
  auto& m = mgr();
  std::shared_lock lock(m.apiMutex);
  std::vector<RTS_VOID_FCTPTR> out;
  for (size_t i = m.runtimeApiCount; i < m.apis.size(); ++i)
    if (apiOf(m.apis[i], cmpId, dlHandle)) out.push_back(m.apis[i].function);
  return out;
}

void removeApisOf(RTS_UI32 cmpId, void* dlHandle) {
  auto& m = mgr();
  std::unique_lock lock(m.apiMutex);
  auto first = m.apis.begin() + static_cast<long>(m.runtimeApiCount);
  m.apis.erase(std::remove_if(first, m.apis.end(), [&](const ApiEntry& a) { return apiOf(a, cmpId, dlHandle); }),
               m.apis.end());
}

const RTS_UI32 kInitHooks[] = {CH_INIT, CH_INIT2, CH_INIT3, CH_PRE_INIT3, CH_INIT_COMM, CH_INIT_TASKS, CH_INIT_FINISHED};
const RTS_UI32 kExitHooks[] = {CH_EXIT_COMM, CH_EXIT3, CH_EXIT2, CH_EXIT};

uint32_t initHookBit(RTS_UI32 hook) {
  for (size_t i = 0; i < sizeof kInitHooks / sizeof kInitHooks[0]; ++i)
    if (kInitHooks[i] == hook) return 1u << i;
  return 0;
}

}  // namespace

bool addressInLibrary(const void* address, const void* libBase) {
  // By the load address, not by dlopen: no loader lock is taken here.
  Dl_info info{};
  if (address == nullptr || libBase == nullptr || dladdr(address, &info) == 0) return false;
  return info.dli_fbase == libBase;
}

void fillRuntimeServices(PlcComponentEntry& e) {
  e.pfCMRegisterAPI = &::CMRegisterAPI;
  e.pfCMGetAPI = &::CMGetAPI;
  e.pfCMCallHook = &::CMCallHook;
  e.pfCMRegisterClass = &::CMRegisterClass;
  e.pfCMCreateInstance = &::CMCreateInstance;
  e.pfCMRegisterAPI2 = &::CMRegisterAPI2;
  e.pfCMGetAPI2 = &::CMGetAPI2;
}

void activeComponentsInto(std::vector<Component*>& out) {
  out.clear();
  std::lock_guard lock(mgr().mutex);
  for (auto& c : mgr().components)
    if (c->entered) out.push_back(c.get());
}

std::vector<Component*> activeComponents() {
  std::lock_guard lock(mgr().mutex);
  std::vector<Component*> out;
  for (auto& c : mgr().components)
    if (c->entered) out.push_back(c.get());
  return out;
}

void callHookOn(const std::vector<Component*>& components, RTS_UI32 hook, RTS_UINTPTR p1, RTS_UINTPTR p2, bool reverse) {
  if (reverse) {
    for (auto it = components.rbegin(); it != components.rend(); ++it) callHook(**it, hook, p1, p2);
  } else {
    for (Component* c : components) callHook(*c, hook, p1, p2);
  }
}

void setCurrentHook(RTS_UI32 hook) {
  mgr().hook.store(hook);
  mgr().exiting.store(hook == CH_EXIT_COMM || hook == CH_EXIT3 || hook == CH_EXIT2 || hook == CH_EXIT);
}

RTS_UI32 currentHook() { return mgr().hook.load(); }

bool runtimeUp() {
  RTS_UI32 h = mgr().hook.load();
  return h == CH_INIT_TASKS || h == CH_INIT_FINISHED || h == CH_COMM_CYCLE;
}

RTS_RESULT enterStaticComponents() {
  auto& m = mgr();
  std::vector<std::pair<std::string, PF_COMPONENT_ENTRY>> registrations;
  {
    std::lock_guard lock(m.mutex);
    registrations = m.staticRegistrations;
  }
  // Each is entered before it is listed, so no other thread sees a half
  // filled entry record.
  for (auto& [name, fn] : registrations) {
    auto c = std::make_unique<Component>();
    c->name = name;
    c->entryFunction = fn;
    c->isStatic = true;
    RTS_RESULT r = callEntry(*c);
    if (r != ERR_OK) logText(0, LOG_ERROR, r, "Entry of component '" + c->name + "' failed");
    std::lock_guard lock(m.mutex);
    m.components.push_back(std::move(c));
  }
  return ERR_OK;
}

void importExportAll() {
  // Exports first, so that static components can import each other. A
  // dynamic component initialised before the start keeps its registrations.
  auto list = activeComponents();
  list.erase(std::remove_if(list.begin(), list.end(), [](Component* c) { return c->initialised.load(); }), list.end());
  for (Component* c : list) {
    if (c->entry.pfExportFunctions == nullptr) continue;
    RTS_RESULT r = c->entry.pfExportFunctions();
    if (r != ERR_OK) logText(0, LOG_ERROR, r, "ExportFunctions of component '" + c->name + "' failed");
  }
  for (Component* c : list) {
    if (c->entry.pfImportFunctions == nullptr) continue;
    RTS_RESULT r = c->entry.pfImportFunctions();
    if (r != ERR_OK) logText(0, LOG_ERROR, r, "ImportFunctions of component '" + c->name + "' failed");
  }
  for (Component* c : list) c->initialised = true;
}

void exitAllComponents() {
  auto& m = mgr();
  std::vector<std::unique_ptr<Component>> gone;
  {
    std::lock_guard lock(m.mutex);
    gone.swap(m.components);
    m.classes.clear();
  }
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    Component& c = **it;
    c.gate.close();
    if (c.dlHandle != nullptr) {
      dropCallbacksOfLibrary(c.libBase);
      dlclose(c.dlHandle);
    }
  }
  std::unique_lock lock(m.apiMutex);
  m.apis.resize(m.runtimeApiCount);
}

RTS_RESULT findExternal(const std::string& name, RTS_UI32 signature, RTS_UI32 version, RTS_VOID_FCTPTR& out, std::string& why) {
  auto& m = mgr();
  std::shared_lock lock(m.apiMutex);
  bool named = false;
  for (auto& a : m.apis) {
    // Only externals (flag 1) are callable from IEC code.
    if (a.name != name || a.flag != CM_API_FLAG_EXTERNAL) continue;
    named = true;
    if (a.signature == signature && a.version == version) {
      out = a.function;
      return ERR_OK;
    }
  }
  char text[256];
  snprintf(text, sizeof text, "external '%s' with signature 0x%08X and version 0x%08X %s", name.c_str(), signature,
           version, named ? "is registered with another signature or version" : "is not registered");
  why = text;
  return named ? ERR_SIGNATURE_MISMATCH : ERR_APP_UNRESOLVED_REFERENCE;
}

void registerRuntimeApi(const char* name, RTS_VOID_FCTPTR fn) {
  auto& m = mgr();
  std::unique_lock lock(m.apiMutex);
  m.apis.push_back(ApiEntry{name, fn, CM_API_FLAG_INTERFACE, 0, 0, 0, nullptr});
  m.runtimeApiCount = m.apis.size();
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

namespace plcrt {

std::vector<ApiInfo> Sim::apis() {
  auto& m = mgr();
  std::shared_lock lock(m.apiMutex);
  std::vector<ApiInfo> out;
  for (size_t i = m.runtimeApiCount; i < m.apis.size(); ++i) {
    auto& a = m.apis[i];
    out.push_back(ApiInfo{a.name, a.flag, a.signature, a.version, a.cmpId});
  }
  return out;
}

bool Sim::hasRuntimeApi(const std::string& name) {
  auto& m = mgr();
  std::shared_lock lock(m.apiMutex);
  for (size_t i = 0; i < m.runtimeApiCount; ++i)
    if (m.apis[i].name == name) return true;
  return false;
}

std::vector<ComponentInfo> Sim::components() {
  std::lock_guard lock(mgr().mutex);
  std::vector<ComponentInfo> out;
  for (auto& c : mgr().components)
    out.push_back(ComponentInfo{c->name, c->entry.cmpId, c->isStatic, c->entered, c->initialised});
  return out;
}

void Sim::clearStaticComponents() {
  std::lock_guard lock(mgr().mutex);
  mgr().staticRegistrations.clear();
}

std::string Sim::dynamicComponentPath() {
  std::lock_guard lock(mgr().mutex);
  return mgr().dynamicPath;
}

}  // namespace plcrt

namespace {
thread_local std::string t_lastLoadError;
}

namespace plcrt {
std::string Sim::lastLoadError() { return t_lastLoadError; }
}  // namespace plcrt

extern "C" {

RTS_RESULT PlcSetPathOfDynamicComponents(const char* directory) {
  long n = checkedLength(directory, 4095);
  if (n < 0) return ERR_PARAMETER;
  std::lock_guard lock(mgr().mutex);
  mgr().dynamicPath = directory;
  return ERR_OK;
}

RTS_RESULT PlcRegisterStaticComponent(const char* name, PF_COMPONENT_ENTRY entry) {
  if (!validName(name) || entry == nullptr) return ERR_PARAMETER;
  auto& m = mgr();
  std::lock_guard lock(m.mutex);
  for (auto& [n, fn] : m.staticRegistrations)
    if (n == name) return ERR_DUPLICATE;
  m.staticRegistrations.emplace_back(name, entry);
  return ERR_OK;
}

RTS_UI32 CMGetCurrentHook(void) { return currentHook(); }

RTS_HANDLE CMLoadComponent3(const char* name, const char* libraryName, RTS_UI32 mode, RTS_RESULT* pResult) {
  (void)mode;
  t_lastLoadError.clear();
  if (!validName(name) || (libraryName != nullptr && checkedLength(libraryName, 4095) <= 0)) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  auto& m = mgr();
  std::string library = libraryName != nullptr ? libraryName : name;
  std::string path = library;
  {
    std::lock_guard lock(m.mutex);
    for (auto& c : m.components)
      if (c->name == name) {
        setResult(pResult, ERR_DUPLICATE);
        return RTS_INVALID_HANDLE;
      }
    if (library.find('/') == std::string::npos && !m.dynamicPath.empty()) {
      std::string candidate = m.dynamicPath + "/" + library;
      if (access(candidate.c_str(), R_OK) == 0) path = candidate;
    }
  }
  void* h = dlopen(path.c_str(), RTLD_NOW);
  if (h == nullptr) {
    const char* e = dlerror();
    t_lastLoadError = e != nullptr ? e : "dlopen failed";
    logText(0, LOG_ERROR, ERR_NO_OBJECT, "CMLoadComponent3: " + t_lastLoadError);
    setResult(pResult, ERR_NO_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  dlerror();
  void* sym = dlsym(h, "ComponentEntry");
  if (sym == nullptr) {
    const char* e = dlerror();
    t_lastLoadError = e != nullptr ? e : "ComponentEntry not found";
    logText(0, LOG_ERROR, ERR_NO_OBJECT, "CMLoadComponent3: " + t_lastLoadError);
    dlclose(h);
    setResult(pResult, ERR_NO_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  auto c = std::make_unique<Component>();
  c->name = name;
  c->library = path;
  c->dlHandle = h;
  Dl_info info{};
  if (dladdr(sym, &info) != 0) c->libBase = info.dli_fbase;
  c->entryFunction = reinterpret_cast<PF_COMPONENT_ENTRY>(sym);
  RTS_RESULT r = callEntry(*c);
  if (r != ERR_OK) {
    t_lastLoadError = "ComponentEntry of '" + std::string(name) + "' failed";
    dlclose(h);
    setResult(pResult, r);
    return RTS_INVALID_HANDLE;
  }
  Component* raw = c.get();
  {
    std::lock_guard lock(m.mutex);
    m.components.push_back(std::move(c));
  }
  setResult(pResult, ERR_OK);
  return raw;
}

// Finds a component and holds its gate, so that an unload in another
// thread waits until the caller is done with it.
static Component* enterComponent(RTS_HANDLE component) {
  std::lock_guard lock(mgr().mutex);
  Component* c = findComponent(component);
  return c != nullptr && c->gate.enter() ? c : nullptr;
}

RTS_RESULT CMInitComponent(RTS_HANDLE component) {
  Component* c = enterComponent(component);
  if (c == nullptr) return ERR_INVALID_HANDLE;
  if (c->initialised.exchange(true)) {
    c->gate.leave();
    return ERR_OK;
  }
  RTS_RESULT r = importExport(*c);
  if (r != ERR_OK) {
    c->initialised = false;
    c->gate.leave();
    return r;
  }
  if (runtimeUp())
    for (RTS_UI32 hook : kInitHooks) callHookOn({c}, hook, 0, 0, false);
  c->gate.leave();
  return ERR_OK;
}

RTS_RESULT CMExitComponent(RTS_HANDLE component) {
  Component* c = enterComponent(component);
  if (c == nullptr) return ERR_INVALID_HANDLE;
  if (!c->initialised.load()) {
    c->gate.leave();
    return ERR_OK;
  }
  // An application must not call into the component once it is gone.
  stopAppsCalling(functionsOf(c->entry.cmpId, c->dlHandle));
  if (runtimeUp())
    for (RTS_UI32 hook : kExitHooks) callHookOn({c}, hook, 0, 0, false);
  c->initialised = false;
  c->initHooksDone.store(0);
  removeApisOf(c->entry.cmpId, c->dlHandle);
  c->gate.leave();
  return ERR_OK;
}

RTS_RESULT CMUnloadComponent(RTS_HANDLE component) {
  auto& m = mgr();
  std::unique_ptr<Component> owned;
  {
    std::lock_guard lock(m.mutex);
    Component* c = findComponent(component);
    if (c == nullptr) return ERR_INVALID_HANDLE;
    if (c->isStatic) return ERR_OPERATION_DENIED;
  }
  RTS_RESULT r = CMExitComponent(component);
  if (r != ERR_OK) return r;
  {
    std::lock_guard lock(m.mutex);
    auto it = std::find_if(m.components.begin(), m.components.end(), [&](auto& p) { return p.get() == component; });
    if (it == m.components.end()) return ERR_INVALID_HANDLE;
    owned = std::move(*it);
    m.components.erase(it);
    for (auto ci = m.classes.begin(); ci != m.classes.end();)
      ci = ci->second == owned->entry.cmpId ? m.classes.erase(ci) : std::next(ci);
  }
  // No hook starts any more, and a running one finishes first; then no
  // callback of the library can be called again.
  owned->gate.close();
  dropCallbacksOfLibrary(owned->libBase);
  removeApisOf(owned->entry.cmpId, owned->dlHandle);
  dlclose(owned->dlHandle);
  std::lock_guard lock(m.mutex);
  m.unloaded.push_back(std::move(owned));
  return ERR_OK;
}

RTS_HANDLE CMGetComponentByName(const char* name, RTS_RESULT* pResult) {
  if (!validName(name)) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  std::lock_guard lock(mgr().mutex);
  for (auto& c : mgr().components)
    if (c->name == name) {
      setResult(pResult, ERR_OK);
      return c.get();
    }
  setResult(pResult, ERR_NO_OBJECT);
  return RTS_INVALID_HANDLE;
}

RTS_RESULT CMGetCmpName(RTS_UI32 cmpId, char* name, RTS_SIZE size) {
  if (name == nullptr || size == 0) return ERR_PARAMETER;
  std::lock_guard lock(mgr().mutex);
  Component* c = findComponentById(cmpId);
  if (c == nullptr) return ERR_NO_OBJECT;
  if (c->name.size() + 1 > size) {
    std::memcpy(name, c->name.data(), size - 1);
    name[size - 1] = '\0';
    return ERR_BUFFERSIZE;
  }
  std::memcpy(name, c->name.c_str(), c->name.size() + 1);
  return ERR_OK;
}

RTS_RESULT CMCallHook(RTS_UI32 hook, RTS_UINTPTR param1, RTS_UINTPTR param2, int reverse) {
  callHookOn(activeComponents(), hook, param1, param2, reverse != 0);
  return ERR_OK;
}

RTS_RESULT CMRegisterClass(RTS_UI32 cmpId, RTS_UI32 classId) {
  auto& m = mgr();
  std::lock_guard lock(m.mutex);
  Component* c = findComponentById(cmpId);
  if (c == nullptr && t_entering != nullptr && t_entering->entry.cmpId == cmpId) c = t_entering;
  if (c == nullptr) return ERR_NO_OBJECT;
  if (c->entry.pfCreateInstance == nullptr) return ERR_NOT_SUPPORTED;
  if (m.classes.count(classId) != 0) return ERR_DUPLICATE;
  m.classes[classId] = cmpId;
  return ERR_OK;
}

RTS_HANDLE CMCreateInstance(RTS_UI32 classId, RTS_RESULT* pResult) {
  PF_CREATE_INSTANCE create = nullptr;
  Component* c = nullptr;
  {
    auto& m = mgr();
    std::lock_guard lock(m.mutex);
    auto it = m.classes.find(classId);
    if (it != m.classes.end()) c = findComponentById(it->second);
    if (c != nullptr) create = c->entry.pfCreateInstance;
  }
  if (create == nullptr || !c->gate.enter()) {
    setResult(pResult, ERR_NO_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = create(classId, &r);
  c->gate.leave();
  if (h == nullptr) h = RTS_INVALID_HANDLE;
  if (h == RTS_INVALID_HANDLE && r == ERR_OK) r = ERR_FAILED;
  setResult(pResult, r);
  return h;
}

RTS_RESULT CMRegisterAPI(const PlcApiEntry* table, RTS_UINTPTR reserved, int flag, RTS_UI32 cmpId) {
  (void)reserved;
  if (table == nullptr || (flag != CM_API_FLAG_INTERFACE && flag != CM_API_FLAG_EXTERNAL)) return ERR_PARAMETER;
  constexpr size_t kMaxRows = 4096;  // a table without its end row is refused, not walked forever
  std::vector<ApiEntry> rows;
  size_t i = 0;
  {
    std::lock_guard lock(mgr().mutex);  // libraryOf walks the components
    for (; i < kMaxRows && table[i].pfFunction != nullptr; ++i) {
      if (!validName(table[i].pszName)) return ERR_PARAMETER;
      void* lib = libraryOf(reinterpret_cast<const void*>(table[i].pfFunction));
      rows.push_back(ApiEntry{table[i].pszName, table[i].pfFunction, flag, table[i].signature, table[i].version, cmpId, lib});
    }
  }
  if (i == kMaxRows) return ERR_PARAMETER;
  auto& m = mgr();
  std::unique_lock lock(m.apiMutex);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t k = 0; k < r; ++k)
      if (rows[k].name == rows[r].name && rows[k].signature == rows[r].signature && rows[k].version == rows[r].version)
        return ERR_DUPLICATE;
    for (size_t k = m.runtimeApiCount; k < m.apis.size(); ++k) {
      auto& a = m.apis[k];
      if (a.name == rows[r].name && a.signature == rows[r].signature && a.version == rows[r].version) return ERR_DUPLICATE;
    }
  }
  m.apis.insert(m.apis.end(), rows.begin(), rows.end());
  return ERR_OK;
}

RTS_RESULT CMRegisterAPI2(const char* name, RTS_VOID_FCTPTR pfFunction, int flag, RTS_UI32 signature, RTS_UI32 version) {
  if (!validName(name) || pfFunction == nullptr) return ERR_PARAMETER;
  void* lib;
  {
    std::lock_guard lock(mgr().mutex);
    lib = libraryOf(reinterpret_cast<const void*>(pfFunction));
  }
  auto& m = mgr();
  std::unique_lock lock(m.apiMutex);
  for (size_t k = m.runtimeApiCount; k < m.apis.size(); ++k) {
    auto& a = m.apis[k];
    if (a.name == name && a.signature == signature && a.version == version) return ERR_DUPLICATE;
  }
  // The flag of CMRegisterAPI2 marks the function as callable from IEC code.
  m.apis.push_back(ApiEntry{name, pfFunction, flag != 0 ? CM_API_FLAG_EXTERNAL : CM_API_FLAG_INTERFACE, signature,
                            version, 0, lib});
  return ERR_OK;
}

RTS_RESULT CMGetAPI2(const char* name, RTS_VOID_FCTPTR* ppfFunction, int option, RTS_UI32 signature, RTS_UI32 version) {
  if (ppfFunction == nullptr) return ERR_PARAMETER;
  *ppfFunction = nullptr;
  if (!validName(name) || (option != CM_IMPORT_REQUIRED && option != CM_IMPORT_OPTIONAL)) return ERR_PARAMETER;
  auto& m = mgr();
  std::shared_lock lock(m.apiMutex);
  bool named = false, signed_ = false;
  for (auto& a : m.apis) {
    if (a.name != name) continue;
    named = true;
    bool sig = signature == 0 || a.signature == signature;
    signed_ = signed_ || sig;
    if (sig && (version == 0 || a.version == version)) {
      *ppfFunction = a.function;
      return ERR_OK;
    }
  }
  if (!named) return ERR_NO_OBJECT;
  return signed_ ? ERR_VERSION_MISMATCH : ERR_SIGNATURE_MISMATCH;
}

RTS_RESULT CMGetAPI(const char* name, RTS_VOID_FCTPTR* ppfFunction, RTS_UI32 signature) {
  return CMGetAPI2(name, ppfFunction, CM_IMPORT_REQUIRED, signature, 0);
}

}  // extern "C"
