// Shared state of the PLC runtime stand-in. Each part keeps its data behind
// its own lock; no lock is held while a component's code runs (hooks, event
// callbacks, externals), since that code calls back into the runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"

namespace plcrt::detail {

// Length of a NUL-terminated argument if it is one of at most max
// characters; -1 for null or longer texts. Never reads past max + 1 bytes.
long checkedLength(const char* text, size_t max = PLC_MAX_NAME);
inline bool validName(const char* text, size_t max = PLC_MAX_NAME) {
  long n = checkedLength(text, max);
  return n > 0;
}
inline void setResult(RTS_RESULT* p, RTS_RESULT r) {
  if (p != nullptr) *p = r;
}
bool isInvalidHandle(RTS_HANDLE h);

// Counts calls into code that may go away (a component's hook, an event
// callback). close() waits until no call runs, except calls of the closing
// thread itself, so that a callback may unregister itself.
class CallGate {
 public:
  bool enter();
  void leave();
  void close();
  bool closed() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_inflight = 0;
  bool m_closed = false;
  std::map<std::thread::id, int> m_byThread;
};

// ---- component manager (component_manager.cpp)
struct Component {
  std::string name;
  std::string library;
  PF_COMPONENT_ENTRY entryFunction = nullptr;
  void* dlHandle = nullptr;
  const void* libBase = nullptr;  // load address of the library
  bool isStatic = false;
  std::atomic<bool> entered{false};      // the entry function succeeded
  std::atomic<bool> initialised{false};  // import and export done
  PlcComponentEntry entry{};             // written before the component is listed
  CallGate gate;
  // The init hooks it has had since its last exit: a component initialised
  // while the start runs gets each of them once, from whichever of the two
  // threads comes first.
  std::atomic<uint32_t> initHooksDone{0};
};

void fillRuntimeServices(PlcComponentEntry& entry);
// Runs one hook on the given components (all when null) in order, or in
// reverse order.
void callHookOn(const std::vector<Component*>& components, RTS_UI32 hook, RTS_UINTPTR p1, RTS_UINTPTR p2, bool reverse);
std::vector<Component*> activeComponents();
void activeComponentsInto(std::vector<Component*>& out);  // reuses out's storage
void setCurrentHook(RTS_UI32 hook);
RTS_UI32 currentHook();
bool runtimeUp();  // past CH_INIT_TASKS and not exiting
// Start-up helpers used by startup.cpp.
RTS_RESULT enterStaticComponents();
void importExportAll();
void exitAllComponents();
void registerRuntimeApis();
void registerRuntimeApi(const char* name, RTS_VOID_FCTPTR fn);
// Looks an external up for a task body; text names all three on failure.
RTS_RESULT findExternal(const std::string& name, RTS_UI32 signature, RTS_UI32 version, RTS_VOID_FCTPTR& out, std::string& why);
bool addressInLibrary(const void* address, const void* libBase);

// ---- events (events.cpp)
void raiseEvent(RTS_UI32 eventId, RTS_UI32 provider, RTS_UI16 paramId, RTS_UI16 version, void* parameter);
void dropCallbacksOfLibrary(const void* libBase);
void resetEvents();

// ---- settings (settings.cpp)
RTS_RESULT loadSettings(const std::string& path, std::string& why);
void clearSettings();
bool settingString(const std::string& section, const std::string& key, std::string& value);

// ---- log (system.cpp)
void logText(RTS_UI32 cmpId, RTS_I32 classId, RTS_RESULT errorId, const std::string& text);
std::string fileRoot();
// Folder of the settings file's device; absolute names may lie below it too.
std::string deviceRoot();
// Resolves a runtime file name inside the file root; empty when refused.
std::string resolvePath(const char* name);
void runAsyncWorker(bool start);
bool writeFileAtomically(const std::string& path, const std::string& data);

// ---- applications and tasks (apps.cpp, tasks.cpp)
void bootApplications();
void exitApplications();
// Stops every running application whose tasks call one of the functions,
// waiting for a body that runs: the functions' component is going away.
void stopAppsCalling(const std::vector<RTS_VOID_FCTPTR>& functions);
void stepTick();
void startTaskThreads();
void stopTaskThreads();
bool stepMode();
void markRuntimeThread(bool on);  // PlcExitAsync is refused on such threads
// Step mode: runs fn so that it never overlaps a step of another thread.
void runSerialisedWithSteps(const std::function<void()>& fn);
std::uint64_t baseTickUs();
void raiseRetainSram();
void raiseTargetEvents();

}  // namespace plcrt::detail
