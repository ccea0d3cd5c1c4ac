// Test driver of the PLC runtime stand-in. The runtime is one per process,
// so every operation is static. Tests choose step mode (the caller's thread
// runs the cycles on a virtual clock) or real-time mode (threads).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_component.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_system.h"

namespace plcrt {

enum class Mode {
  RealTime,  // comm cycle thread "CMCommCycleTask" and one thread per IEC task
  Step,      // nothing runs until step() is called
};

struct ApiInfo {
  std::string name;
  int flag;  // 1 external, 0 interface function
  RTS_UI32 signature;
  RTS_UI32 version;
  RTS_UI32 cmpId;
};

struct ComponentInfo {
  std::string name;
  RTS_UI32 cmpId;
  bool isStatic;
  bool entered;
  bool initialised;
};

struct EventRecord {
  RTS_UI32 eventId;
  RTS_UI32 provider;
};

struct HookRecord {
  std::string component;
  RTS_UI32 hook;
};

struct LogRecord {
  RTS_UI32 cmpId;
  RTS_I32 classId;
  RTS_RESULT errorId;
  std::string text;
};

class Sim {
 public:
  // Mode and timing for the next start. Defaults: real-time, base tick
  // 1000 us, comm cycle every 10 ms.
  static void setMode(Mode mode);
  static Mode mode();
  static void setBaseTick(std::chrono::microseconds tick);
  static void setCommCyclePeriod(std::chrono::microseconds period);
  // Root of SysFile* names; default: the configuration file's folder.
  static void setFileRoot(const std::string& directory);

  // PlcStartAsync, then waits until the runtime runs (hook 20) or start-up
  // failed. Answers the start-up's result.
  static RTS_RESULT start(const std::string& configFile, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  static RTS_RESULT stop();
  // Result of the last start-up (ERR_PENDING while it runs).
  static RTS_RESULT startResult();
  // Forgets static registrations and all records, for the next test.
  static void reset();
  static void clearStaticComponents();

  // Step mode: runs n base ticks in the caller's thread (hook 20, then each
  // due task of each running application, by priority).
  static RTS_RESULT step(unsigned ticks = 1);
  static std::uint64_t virtualTimeUs();

  // Parses and validates an application fixture and downloads it (events
  // PrepareDownload, DownloadDone). why gets file, entry and reason.
  static RTS_RESULT download(const std::string& fixtureFile, std::string* why = nullptr);
  static RTS_RESULT downloadText(const std::string& json, const std::string& sourceName, std::string* why = nullptr);
  // Validates only.
  static RTS_RESULT checkFixture(const std::string& fixtureFile, std::string* why = nullptr);

  // Whole image of a symbol, by its path "App.GVL.x".
  static RTS_RESULT readVariable(const std::string& path, void* buffer, std::size_t size);
  static RTS_RESULT writeVariable(const std::string& path, const void* buffer, std::size_t size);
  static RTS_RESULT variableAddress(const std::string& path, void** address, std::size_t* size);

  static void raise(RTS_UI32 eventId, RTS_UI32 provider, RTS_UI16 paramId, RTS_UI16 version, void* parameter);
  static RTS_RESULT postExternalEvent(const std::string& name);
  // SchedRegisterExternalEvent of that name answers `result` and the invalid
  // handle from now on (ERR_OK lifts it); reset() lifts all.
  static void refuseExternalEvent(const std::string& name, RTS_RESULT result);
  static void clearRefusedExternalEvents();
  // Raises EVT_Exception (provider 0x103, parameter id 1, version 2) as the
  // runtime does when a thread faults.
  static void raiseException(RTS_UINTPTR osThreadHandle, RTS_UI32 exceptionCode);
  // Calls an external as a task body would: the record is passed as is.
  static RTS_RESULT callExternal(const std::string& name, RTS_UI32 signature, RTS_UI32 version, void* record);
  // The next exception frame closed on this thread reports a fault.
  static void raiseExceptionInFrame(RTS_UI32 exceptionClass);

  // Cycles a task body has run (counted after the body).
  static std::uint32_t taskCycles(const std::string& application, const std::string& task);

  static std::vector<ApiInfo> apis();
  static bool hasRuntimeApi(const std::string& name);
  static std::vector<ComponentInfo> components();
  static std::string lastLoadError();  // dlerror text of this thread's last CMLoadComponent3
  static std::string dynamicComponentPath();
  static std::vector<EventRecord> eventRecord();
  static void clearEventRecord();
  static std::size_t callbackCount(RTS_UI32 eventId, RTS_UI32 provider);
  static std::vector<HookRecord> hookRecord();
  static void clearHookRecord();
  static std::vector<LogRecord> logRecord();
  static void clearLogRecord();
  static std::string serialNumber();
  // Threads of IEC tasks as the runtime named them, and the priority the
  // EVT_TaskGetPriority handler reported for each.
  struct TaskThread {
    std::string name;
    RTS_UI32 reportedPriority;
    RTS_RESULT reportedResult;
  };
  static std::vector<TaskThread> taskThreads();
  static void clearTaskThreads();

  // Called by the runtime.
  static void recordHook(const std::string& component, RTS_UI32 hook);
};

}  // namespace plcrt
