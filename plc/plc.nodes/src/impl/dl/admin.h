#pragma once
// Administration of PLC applications: the shared operations (`Admin`),
// the node of one application (<a>/admin/**) and the node of the whole PLC
// (plc/admin/**).

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "node_base.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"

namespace plc::cmp::datalayer {

namespace fbs {
enum TaskType : uint32_t;
}  // namespace fbs

using AdminHandler = std::function<void(const std::string&, const comm::datalayer::Variant*, const ResponseCallback&)>;

struct AccessElements {
  std::unordered_map<std::string, std::vector<std::string>> m_browse;
  std::unordered_map<std::string, AdminHandler> m_create;
  std::unordered_map<std::string, AdminHandler> m_write;
  std::unordered_map<std::string, AdminHandler> m_read;
};

class Admin {
 public:
  // The node names of the administration subtrees and, precomputed, their
  // paths relative to the administration node in normalised form.
  struct ElementNames {
    // A node and its children; a path is the prefix (the name and "/"
    // unless given) followed by the child and "/".
    struct Group {
      Group(std::string groupName, std::vector<std::string> childNames, const std::string& prefix = {});
      std::string name;
      std::vector<std::string> children;
      std::vector<std::string> paths;
    };
    // Bit i of the runtime's operating-state word is flag i.
    struct StateOperation {
      const std::vector<std::string> flags{"program-loaded",
                                           "download-active",
                                           "online-change-active",
                                           "store-bootproject-active",
                                           "force-variables-active",
                                           "exception",
                                           "initialize-active",
                                           "store-bootproject-only-active",
                                           "exit-active",
                                           "deleted",
                                           "reset-active",
                                           "retain-mismatch",
                                           "bootproject-valid",
                                           "load-bootproject-active",
                                           "flow-control-active",
                                           "run-in-flash",
                                           "reset-outputs",
                                           "core-dump-loaded",
                                           "executen-points-active",
                                           "core-dump-creating",
                                           "singel-cycle-active",
                                           "reset-disabled"};
    };
    struct Properties {
      const std::vector<std::string> names{"author",      "boot-applications", "description",        "profile",
                                           "version",     "modification-time", "name",               "runtime-version",
                                           "compiler",    "num-apps",          "max-apps",           "name-apps",
                                           "last-loaded", "synced-project",    "installed-snap-name"};
    };
    // "taskname" stands for the name of an IEC task.
    struct Taskname {
      Taskname();
      const std::string name = "taskname";
      const std::vector<std::string> fields{"watchdog-time", "cycle-count",          "max-cycle-time", "min-cycle-time",
                                            "avg-cycle-time", "cycle-time",         "watchdog",       "priority",
                                            "watchdog-sensitivity", "interval",     "task-type",      "os-handle"};
      std::vector<std::string> paths;
    };

    ElementNames();

    const std::string admin = "admin";
    const Group cmdAll{"cmd-all", {"start", "stop", "reset-warm", "reset-cold", "reset-origin"}};
    const Group cmd{"cmd", {"start", "stop", "run-single-cycle"}};
    const Group identityManagement{"identity-management", {"userhandles", "database", "info"}};
    const Group cfg{"cfg", {"save", "load"}};
    const Group state{"state", {"runtime", "operation"}};
    const StateOperation stateOperation;
    const std::vector<std::string> stateOperationPaths;
    const Group runtimeSettings{"runtime-settings", {"sys-cpu-multicore", "symbol-settings", "async-timeout-settings"}};
    const std::string statistics = "statistics";
    const std::string vozDatalayer = "voz-datalayer";
    const std::string statisticsVozDatalayer = statistics + "/" + vozDatalayer;
    const Group vozDatalayerRequests{
        vozDatalayer,
        {"open-requests-iec", "open-requests-wt", "open-requests-dl", "restarted-requests"},
        statisticsVozDatalayer + "/"};
    const Group retain{"retain", {"configured-size"}};
    const std::string waitForEvent = "wait-for-event";
    const std::string properties = "properties";
    const Properties propertyNames;
    const std::vector<std::string> propertyPaths;
    const Group runtimeVersion{"runtime-version",
                               {"string-value", "major", "sub", "service-pack", "patch"},
                               properties + "/runtime-version/"};
    const std::string task = "task";
    const Taskname taskname;
    const Group projectInfo{"project-info", {"author", "description", "title", "version", "name"}};
  };

  Admin();
  virtual ~Admin() = default;

  // Commands.
  void appStart(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appStartTree(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appStop(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appStopTree(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appResetWarm(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appResetCold(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appResetOrigin(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);
  void appResetOriginDevice(const std::string& address, const comm::datalayer::Variant* data,
                            const ResponseCallback& cb);
  void appReset(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& cb);

  // State and task readers.
  void appGetStateOfApplication(const std::string& address, const comm::datalayer::Variant* data,
                                const ResponseCallback& cb);
  void appGetOperationStateOfApplication(const std::string& address, const comm::datalayer::Variant* data,
                                         const ResponseCallback& cb);
  void appGetOperationStateOfApplicationSingle(const std::string& address, const comm::datalayer::Variant* data,
                                               const ResponseCallback& cb);
  void appGetTaskInfoOfApplication(const std::string& address, const comm::datalayer::Variant* data,
                                   const ResponseCallback& cb);
  void appGetTaskInfoOfApplicationSingle(const std::string& address, const comm::datalayer::Variant* data,
                                         const ResponseCallback& cb);
  void appGetTasksInfoOfApplication(const std::string& address, const comm::datalayer::Variant* data,
                                    const ResponseCallback& cb);
  void appGetNamesOfTasks(const std::string& address, const comm::datalayer::Variant* data,
                          const ResponseCallback& cb);
  // Bit i of the state for the i-th relative flag path; DL_INVALID_ADDRESS
  // (value untouched) for any other path.
  comm::datalayer::DlResult getValueOfOperationStateFlag(const std::string& path, AppOperationState operationState,
                                                         bool& value) const;
  static void convertTaskTypeToFbs(AppTaskType type, fbs::TaskType& taskType);

  // Information readers.
  void appGetInfoOfApplication(const std::string& address, const comm::datalayer::Variant* data,
                               const ResponseCallback& cb);
  void appGetInfoOfApplicationSingle(const std::string& address, const comm::datalayer::Variant* data,
                                     const ResponseCallback& cb);
  void appGetInfoOfProject(const std::string& address, const comm::datalayer::Variant* data,
                           const ResponseCallback& cb);
  void appGetInfoOfProjectSingle(const std::string& address, const comm::datalayer::Variant* data,
                                 const ResponseCallback& cb);
  void appGetInfoOfSyncProperties(const std::string& address, const comm::datalayer::Variant* data,
                                  const ResponseCallback& cb);
  void appGetNamesOfApplications(const std::string& address, const comm::datalayer::Variant* data,
                                 const ResponseCallback& cb);
  void appGetNumberOfApplications(const std::string& address, const comm::datalayer::Variant* data,
                                  const ResponseCallback& cb);
  void appGetMaxNumApps(const std::string& address, const comm::datalayer::Variant* data,
                        const ResponseCallback& cb);
  void getPlcSystemVersion(const std::string& address, const comm::datalayer::Variant* data,
                           const ResponseCallback& cb);

  static std::string dateAndTime2String(const DateAndTime& time);

 protected:
  // A stop or reset: answers the time-out extension, then the result from
  // a tracked thread of the provider root.
  [[gnu::visibility("hidden")]]
  void runLong(const char* what, std::function<uint32_t(const std::string&)> step, const ResponseCallback& cb);

  ElementNames m_names;
  std::string m_applicationName;
  const uint64_t m_asyncTimeout;
};

class AdminApp : public TreeNode, public Admin {
 public:
  AdminApp(comm::datalayer::IProvider* provider, const std::string& path, Concentrator& concentrator);
  ~AdminApp() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  bool taskNameExists(const std::string& taskName, const std::string& address, const ResponseCallback& callback);
  void appHandleSubTasks(const std::string& address, const ResponseCallback& callback);

  std::string m_address;
  size_t m_addressLength;
  const std::string m_leaf = "/admin";
  AccessElements m_access;
};

namespace root {

class Admin : public TreeNode, public plc::cmp::datalayer::Admin {
 public:
  Admin(comm::datalayer::IProvider* provider, const std::string& path, Concentrator& concentrator);
  ~Admin() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // 0 inserted, 5 the handle is already present.
  uint32_t addIdmUserHandle(const std::string& user, uint64_t handle);

  void idmCreateUserHandle(const std::string& address, const comm::datalayer::Variant* data,
                           const ResponseCallback& callback);
  void idmReadUserHandles(const std::string& address, const comm::datalayer::Variant* data,
                          const ResponseCallback& callback);
  void idmGetUserNamesAndHandles(const std::string& address, const comm::datalayer::Variant* data,
                                 const ResponseCallback& callback);
  void idmTriggerUpdateDatabase(const std::string& address, const comm::datalayer::Variant* data,
                                const ResponseCallback& callback);

  void getNodeConfiguredNvramSize(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void setNodeConfiguredNvramSize(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getStartedRequestsCounter(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getStartedRequestsThreadCounter(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getStartedRequestsDatalayerCounter(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getRestartedRequestsCounter(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getMultiCoreSettings(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void setMultiCoreSettings(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getSymbolSettings(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void setSymbolSettings(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getAsyncTimeoutSettings(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void setAsyncTimeoutSettings(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void appGetInfoOfBootApplicationProperties(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getLastLoadedProperties(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getSyncProperties(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void getInstalledProperties(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void saveConfigurationCmdPrograms(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);
  void loadConfigurationCmdPrograms(const std::string& address, const comm::datalayer::Variant* data, const ResponseCallback& callback);

 private:
  void dispatch(const std::unordered_map<std::string, AdminHandler>& table, const std::string& address,
                const comm::datalayer::Variant* data, const ResponseCallback& callback);

  std::string m_address;
  comm::datalayer::v2_9_11::Address m_parsedAddress;
  uint64_t m_addressLength;

 public:
  // Read by the concentrator after it made the node; 0 from construction.
  uint32_t m_status = 0;

 private:
  InheritMutex m_handleMutex;
  std::unordered_map<uint64_t, std::string> m_userHandles;  // under m_handleMutex
  AccessElements m_access;
};

}  // namespace root
}  // namespace plc::cmp::datalayer
