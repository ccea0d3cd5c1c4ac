#pragma once

// The controller device: its status loop towards the device portal, its
// command handlers and the command executer that runs accepted commands one
// at a time, resuming unfinished ones from the command history at start.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/deviceportal/client.h"
#include "orvanet/devices/ordixcore/status.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/devices/device.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/models/device.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/services/systeminfo/typeplate.h"
#include "orvanet/softwaremanager/softwaremanager.h"
#include "orvanet/wstunnel/wstunnel.h"

namespace orvanet::devices::ordixcore {

inline constexpr const char* kDeviceType = "ordixCORE";
using commandmanager::CommandQueue;
using commandmanager::kCommandQueueSize;

// The name under which a command type's policy is reported.
std::string PolicyStatus(const std::string& commandType);

// Commands of the apps behind the remote-access proxy.
class AppCommandProxy {
 public:
  virtual ~AppCommandProxy() = default;
  virtual errors::Error TransmitAndWaitForCommand(const models::Command& command) = 0;
  virtual errors::Error WaitForCommand(const models::Command& command) = 0;
  // Host and port of the portal for app proxies made from now on.
  virtual void SetHostAddress(const std::string& url) { (void)url; }
};

struct SoftwareDetails {
  std::string name;
  std::string version;
  std::string location;
};
// The package store hosts are the agent's settings.
SoftwareDetails getSoftwareDetails(const std::string& softwareId, const std::string& source);

// The software list status on its own.
void refreshSoftware(deviceportal::Client* client, softwaremanager::SoftwareManager* softwareManager);

namespace seam {
struct Access;
}

class ordixDevice : public Device {
 protected:
  // From the type plate when the factory makes the device; empty when it
  // could not be read. Written once, before the device is handed out.
  std::string serialNumber;

 private:
  friend struct seam::Access;
};

// The device manager's factory for "ordixCORE": makes and starts the
// device, which then takes its serial number from the type plate; fails on
// an unknown command type or a start that fails.
errors::Error OrdixDeviceFactory(const models::Device& record, std::shared_ptr<deviceportal::Client> client,
                                 certificatestore::CertificateStore* certificateStore,
                                 commandmanager::CommandControl* commandControl,
                                 std::shared_ptr<CommandQueue> commandQueue,
                                 std::shared_ptr<systeminfo::TypePlateApi> typePlate, std::unique_ptr<Device>& out);

// `commandControl` and `certificateStore` must outlive the device.
errors::Error newOrdixDevice(const models::Device& record, std::shared_ptr<deviceportal::Client> client,
                             std::shared_ptr<CommandQueue> commandQueue,
                             commandmanager::CommandControl* commandControl,
                             certificatestore::CertificateStore* certificateStore,
                             std::shared_ptr<wstunnel::WsTunnel> tunnel, std::unique_ptr<ordixDevice>& out);

}  // namespace orvanet::devices::ordixcore
