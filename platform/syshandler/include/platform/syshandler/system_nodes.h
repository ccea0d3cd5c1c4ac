#pragma once
// The system handler's data-layer nodes: "system/admin/busy", "system/state"
// (writable with a state text) and the device nodes from the configuration.

#include <map>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "platform/syshandler/system_handler.h"

namespace platform::syshandler {

// One address of an interface: "192.168.1.2/24" and its kind ("dynamic",
// "fix", "static").
struct NetworkAddress {
  std::string address;
  std::string kind;
};

struct NetworkInterface {
  std::string name;
  std::vector<NetworkAddress> addresses;
};

struct DeviceInfo {
  std::string serialNumber = "0000000000";
  std::string typePlateType = "virtual";
  // Names only: each becomes an interface without addresses, unless
  // `interfaces` describes the interfaces in full.
  std::vector<std::string> networkInterfaces{"lo"};
  std::string plcReleaseVersion = "1.0.0";
  std::vector<NetworkInterface> interfaces;
};

// "system/resources/network/interfaces" as the network service serves it: a
// FlatBuffers networkmanager::Interfaces value.
comm::datalayer::Variant buildNetworkInterfaces(const std::vector<NetworkInterface>& interfaces);

class SystemNodes : public comm::datalayer::IProviderNode {
 public:
  static constexpr const char* BUSY = "system/admin/busy";
  static constexpr const char* STATE = "system/state";

  SystemNodes(SystemHandler& handler, DeviceInfo device);
  // Registers every node at the provider; unregister before the provider goes.
  comm::datalayer::DlResult registerAt(comm::datalayer::IProvider& provider);
  void unregisterAt(comm::datalayer::IProvider& provider);
  std::vector<std::string> addresses() const;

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
  SystemHandler& m_handler;
  const DeviceInfo m_device;
  std::map<std::string, comm::datalayer::Variant> m_fixed;
};

}  // namespace platform::syshandler
