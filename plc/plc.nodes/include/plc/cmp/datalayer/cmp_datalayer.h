#pragma once
// The central object of the PLC data-layer component: the one door to the
// applications in the PLC runtime (start, stop, reset, load, inspect),
// retain memory, runtime settings and system services. Every operation
// returns the runtime's 32-bit result code, 0 for success.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "diagnosis_generated.h"
#include "plc/runtime/plc_event.h"
#include "plc/system/plc_status.h"
#include "plc/system/plc_system.h"

struct tagAPPLICATION;

namespace comm::datalayer {
class IDataLayerFactory4;
class IProvider;
}  // namespace comm::datalayer
struct PersistenceHelperItf;


namespace plc::cmp::datalayer {

class Concentrator;
class Launcher;
namespace test {
struct BundleRootAccess;
}

// 0 to 5 the runtime's states (2 stopped), 6 the runtime's -1.
using AppState = uint32_t;
inline constexpr AppState APP_STATE_STOP = 2;
inline constexpr AppState APP_STATE_UNKNOWN = 6;
using AppOperationState = uint32_t;
// 0 input, 1 output, 2 memory; anything else selects segment 0.
using AppMemoryArea = uint32_t;
// 0 warm, 1 cold, 2 origin, 3 origin of the device.
using AppReset = uint32_t;
// The runtime's task kinds 0 to 3; 255 for any other.
using AppTaskType = uint32_t;
inline constexpr AppTaskType APP_TASK_TYPE_UNKNOWN = 255;

// Unfilled: 1 January 2000, 00:00:00.
struct DateAndTime {
  uint32_t year = 2000;
  uint32_t month = 1;
  uint32_t day = 1;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint64_t reserved = 0;
  uint32_t dayOfWeek = 0;  // 1 Monday to 7 Sunday
  uint32_t dayOfYear = 0;  // 1 to 366
};
// UTC calendar time of seconds since 1970.
[[gnu::visibility("hidden")]] DateAndTime toDateAndTime(uint32_t secondsSince1970);

struct AppInfo {
  std::string name;
  std::string author;
  std::string version;
  std::string description;
  std::string profile;
  std::string compilerVersion;
  DateAndTime modificationTime;
};

struct AppProjectInfo {
  std::string name;
  std::string title;
  std::string version;
  std::string author;
  std::string description;
};

struct AppTaskInfo {
  std::string name;
  int16_t priority = 0;
  bool watchdog = false;
  uint32_t watchdogTime = 0;
  uint32_t watchdogSensitivity = 0;
  uint32_t cycleTime = 0;
  uint32_t averageCycleTime = 0;
  uint32_t maximumCycleTime = 0;
  uint32_t minimumCycleTime = 0;
  uint32_t cycleCount = 0;
  uint32_t interval = 0;
  AppTaskType taskType = APP_TASK_TYPE_UNKNOWN;
  uint64_t osHandle = 0;
};

// Whether a name can stand as one file name in a directory (no path, no
// "." or ".."): the one check of application names that become files.
[[gnu::visibility("hidden")]] bool isPlainApplicationName(const std::string& name);

// Answer of a PLC system status on the data layer.
comm::datalayer::DlResult convertPlcStatusDlResult(plc::system::PlcStatus status);

class CmpDataLayer {
 public:
  static constexpr uint32_t MAX_APPLICATIONS = 10;

  static CmpDataLayer& instance();

  CmpDataLayer(const CmpDataLayer&) = delete;
  CmpDataLayer& operator=(const CmpDataLayer&) = delete;

  // Application control and inspection.
  uint32_t startApplication(const std::string& name) const;
  uint32_t startApplicationTree(const std::string& name) const;
  uint32_t stopApplication(const std::string& name) const;
  uint32_t stopApplicationTree(const std::string& name) const;
  uint32_t resetApplication(const std::string& name, const AppReset& mode) const;
  uint32_t unloadApplications();
  uint32_t getStateOfApplication(const std::string& name, AppState& state) const;
  uint32_t getOperationStateOfApplication(const std::string& name, AppOperationState& state) const;
  uint32_t getNumberOfTasks(const std::string& name, uint32_t& count) const;
  uint32_t getNumberOfApplications(uint32_t& count) const;
  uint32_t getMaximumNumberOfApplications(uint32_t& count) const;
  uint32_t getNamesOfApplications(std::vector<std::string>& names) const;
  uint32_t getHierarchicNamesOfApplications(std::vector<std::string>& names) const;
  uint32_t getNamesOfChildApplications(const std::string& parent, std::vector<std::string>& names) const;
  uint32_t getNamesOfTasks(const std::string& name, std::vector<std::string>& names) const;
  uint32_t getTaskInformation(const std::string& application, const std::string& task, AppTaskInfo& info) const;
  uint32_t getTasksInformation(const std::string& application, std::vector<AppTaskInfo>& list) const;
  uint32_t getInfoOfApplication(const std::string& name, AppInfo& info) const;
  uint32_t getInfoOfProject(const std::string& name, AppProjectInfo& info) const;
  uint32_t appGetMemorySegmentInfo(const std::string& name, const AppMemoryArea& area, uint8_t** address,
                                   uint64_t& size);

  // Application loading and the asynchronous services.
  uint32_t loadApplications(const std::string& path, const std::vector<std::string>& files);
  uint32_t appLoaderServiceHandler(const std::string& name, const std::string& path) const;
  uint32_t appResetServiceHandler(const std::string& name, uint16_t mode) const;

  // Retain memory, settings and system services.
  uint32_t saveRetainMemory();
  uint32_t restoreRetainMemory();
  uint32_t getConfiguredNvramSize(uint32_t& size);
  uint32_t setConfiguredNvramSize(uint32_t size);
  uint32_t registerAppsForReboot(const std::vector<std::string>& names);
  uint32_t getPlcSettgIntValue(const char* section, const char* key, int32_t& value) const;
  uint32_t setPlcSettgIntValue(const char* section, const char* key, int32_t value) const;
  uint32_t getPlcSettgStringValue(const char* section, const char* key, std::string& value) const;
  uint32_t setPlcSettgStringValue(const char* section, const char* key, const std::string& value) const;
  uint32_t getPlcWorkingDirectory(std::string& directory) const;
  uint32_t getPlcDeviceDirectory(std::string& directory) const;
  void setPlcSystemVersion(const plc::system::Version& version);
  void getPlcSystemVersion(plc::system::Version& version) const;
  uint32_t checkSchedState(comm::datalayer::DiagnosisT& diagnosis);
  uint32_t notifyIdmDbChanged();

  // One runtime event the component registers its callback for.
  struct CmpDataLayerEvent {
    CmpDataLayerEvent(RTS_UI32 id, RTS_UI32 providerId) : eventId(id), provider(providerId) {}
    virtual ~CmpDataLayerEvent() = default;
    std::atomic<RTS_HANDLE> handle{RTS_INVALID_HANDLE};
    RTS_UI32 eventId = 0;
    RTS_UI32 provider = 0;

    static void callbackEvent(EventParam* parameter);
  };

  // Opens and registers the 21 events (hook CH_INIT3); reports nothing.
  void registerEvents();
  // Unregisters and closes every open event (hook CH_EXIT3).
  uint32_t unregisterEvents();

  [[gnu::visibility("hidden")]] std::string bundleRootPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bundleRootPath;
  }

 private:
  CmpDataLayer();
  ~CmpDataLayer();
  friend struct CmpDataLayerGuard;
  friend class Launcher;
  friend struct test::BundleRootAccess;

  // The bundle's hand-over of the metadata path.
  void setBundleRootPath(const std::string& path);

  [[gnu::visibility("hidden")]] uint32_t findApplication(const std::string& name, tagAPPLICATION*& app) const;
  [[gnu::visibility("hidden")]] uint32_t walkTree(const std::string& name, bool start) const;
  [[gnu::visibility("hidden")]] uint32_t readSetting(const char* section, const char* key, std::string& value) const;

  std::function<std::string(const tagAPPLICATION*)> m_getCompletePathOfApplication;

 public:
  // Members the bundle and the node tree set; atomics, since provider,
  // event and PLC task threads read them while the bundle changes them.
  std::atomic<Concentrator*> m_concentrator{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory4*> m_dataLayerFactory{nullptr};
  std::atomic<comm::datalayer::IProvider*> m_provider{nullptr};
  std::atomic<const PersistenceHelperItf*> m_persistence{nullptr};

 private:
  uint32_t m_maxApplications = MAX_APPLICATIONS;
  std::string m_bundleRootPath;
  plc::system::Version m_version;

 public:
  std::atomic<bool> m_resetOrigin{false};

 private:
  std::list<CmpDataLayerEvent> m_events;
  mutable std::mutex m_mutex;  // bundle path, version
  // Two loads never pass the limit check at the same time.
  std::mutex m_loadMutex;

  static std::atomic<CmpDataLayer*> m_instance;
};

}  // namespace plc::cmp::datalayer
