#pragma once
// The PLC system library's one data-layer client: reads the serial number,
// type plate, PLC app version, the PLC nodes bundle's state and the
// scheduler's program configuration, and keeps the latest network
// interfaces through a subscription.

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/inherit_recursive_mutex.h"
#include "comm/datalayer/variant.h"

namespace plc::system {

class DatalayerClient {
 public:
  static constexpr const char* SERIAL_NUMBER_ADDRESS = "system/typeplate/serialNumber";
  static constexpr const char* TYPE_PLATE_ADDRESS = "system/typeplate/typePlateType";
  static constexpr const char* NETWORK_INTERFACES_ADDRESS = "system/resources/network/interfaces";
  static constexpr const char* APP_PLC_VERSION_ADDRESS = "system/apps/installed/snap_kelvane-plc/release/version";
  static constexpr const char* SUBSCRIPTION_ID = "PLC_NETWORKINTERFACES";
  static constexpr const char* SCHEDULER_PROGRAM_CONFIGURATION_ADDRESS = "scheduler/admin/cfg/program-configuration";
  static constexpr const char* PLC_NODES_STATE_ADDRESS =
      "framework/bundles/com_velorkelvane_plc_nodes/components/plc.nodes/state";

  static DatalayerClient* getInstance();
  virtual ~DatalayerClient();
  DatalayerClient(const DatalayerClient&) = delete;
  DatalayerClient& operator=(const DatalayerClient&) = delete;

  // Returns when no read through the old client runs.
  void setDataLayerFactory(comm::datalayer::IDataLayerFactory3* factory);

  void getSerialNumber(std::string& serialNumber);
  void getSystemTypePlateType(std::string& typePlateType);
  void getAppPlcVersion(std::string& version);
  void getCelixStateOfPlcNodes(std::string& state);
  void getSchedulerConfigurationMode(bool& mode);

  comm::datalayer::DlResult createSubscriptionNetworkInterfaces();
  comm::datalayer::DlResult removeSubscriptionNetworkInterfaces();
  comm::datalayer::IClient::NotifyCallback callbackSubscriptionNetworkInterfaces();

  void getNetworkInterfaceNames(std::vector<std::string>& names);
  void getKindOfIpAddress(const std::string& ip, std::string& kind);

 private:
  DatalayerClient() = default;
  struct DatalayerClientGuard;
  static std::atomic<DatalayerClient*> m_instance;

  [[gnu::visibility("hidden")]] void onNotify(comm::datalayer::DlResult result, const std::vector<comm::datalayer::NotifyItem>& items);
  // A cached text: read once while empty; only a string fills it.
  [[gnu::visibility("hidden")]] void readCached(const char* address, std::string& cache, const char* message, std::string& out);
  [[gnu::visibility("hidden")]] comm::datalayer::DlResult createSubscriptionLocked();
  [[gnu::visibility("hidden")]] comm::datalayer::DlResult removeSubscriptionLocked();

  // The factory and the client: reads hold it shared, a change exclusively.
  std::shared_mutex m_clientMutex;
  comm::datalayer::IDataLayerFactory3* m_factory = nullptr;
  comm::datalayer::IClient* m_client = nullptr;
  std::mutex m_textMutex;  // the cached texts
  std::string m_serialNumber;
  std::string m_typePlateType;
  std::string m_appPlcVersion;
  comm::datalayer::InheritRecursiveMutex m_lock;  // the network interfaces value
  comm::datalayer::Variant m_networkInterfaces;
};

}  // namespace plc::system
