#pragma once

// The controller device: its status loop towards the device portal, its
// command handlers and the command executer that runs accepted commands one
// at a time, resuming unfinished ones from the command history at start.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/deviceportal/client.h"
#include "orvanet/devices/ordixcore/status.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/devices/device.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/models/device.h"
#include "orvanet/openapi/http_client.h"
#include "orvanet/services/systeminfo/typeplate.h"
#include "orvanet/softwaremanager/softwaremanager.h"

namespace orvanet::devices::ordixcore {

inline constexpr const char* kDeviceType = "ordixCORE";
using commandmanager::CommandQueue;
using commandmanager::kCommandQueueSize;

// The name under which a command type's policy is reported.
std::string PolicyStatus(const std::string& commandType);

// The remote-access tunnel as the device switches it.
class Tunnel {
 public:
  virtual ~Tunnel() = default;
  // Initialises the tunnel for the record's device and switches it off.
  virtual void Prepare(const models::Device& record) = 0;
  virtual void Connect() = 0;
  virtual void ConnectWithAddress(const std::string& address) = 0;
  virtual void Disconnect() = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool active) = 0;
  virtual std::string GetURL() const = 0;
  virtual void SetURL(const std::string& url) = 0;
  virtual bool IsConnected() const = 0;
};

// Commands of the apps behind the remote-access proxy.
class AppCommandProxy {
 public:
  virtual ~AppCommandProxy() = default;
  virtual errors::Error TransmitAndWaitForCommand(const models::Command& command) = 0;
  virtual errors::Error WaitForCommand(const models::Command& command) = 0;
  // Host and port of the portal for app proxies made from now on.
  virtual void SetHostAddress(const std::string& url) { (void)url; }
  // Ends the proxy's threads; waits in progress return.
  virtual void Stop() {}
  // Waits in progress and those begun later return with an error until
  // AllowWaits; the commands stay as they are, to be resumed.
  virtual void CancelWaits() {}
  virtual void AllowWaits() {}
};

// Makes the device's remote-access proxy; `client` gives the device's
// current portal client.
using ProxyFactory = std::function<std::shared_ptr<AppCommandProxy>(
    const models::Device& record, commandmanager::CommandControl* control,
    std::function<std::shared_ptr<deviceportal::Client>()> client)>;

using ClientFactory = std::function<std::shared_ptr<deviceportal::Client>(const models::Device& record)>;

struct Settings {
  std::chrono::milliseconds statusInterval{15000};
  std::chrono::microseconds resumeSettle{200};
  std::string storeUrl = "https://store.ordix.example";
  std::string storeHost = "store.ordix.example";
  std::string snapStoreDomain = "snapstore.example";
  // Results of the status reports; none: the "orvanet.status" journal.
  std::function<void(bool warning, const std::string& text)> statusTrace;
};

struct Parts {
  commandmanager::CommandControl* commandControl = nullptr;  // must outlive the device
  std::shared_ptr<softwaremanager::SoftwareManager> softwareManager;
  std::shared_ptr<Tunnel> tunnel;
  std::shared_ptr<AppCommandProxy> proxy;  // none: made by proxyFactory, or app commands fail
  ProxyFactory proxyFactory;
  ClientFactory clientFactory;              // makes a portal client when the device has none
  std::shared_ptr<deviceportal::Client> client;     // may be none
  // The device's serial number comes from its type plate; none: empty.
  std::shared_ptr<systeminfo::TypePlateApi> typePlate;
  // The device's queue of accepted commands, the one its command control
  // fills (made by the device manager).
  std::shared_ptr<CommandQueue> commandQueue;
  // Loads the device's TLS certificate from the certificate store when the
  // device is made; none: the device has no certificate.
  std::function<errors::Error(std::shared_ptr<const openapi::TlsSettings>& cert)> loadKeyPair;
};

struct SoftwareDetails {
  std::string name;
  std::string version;
  std::string location;
};
SoftwareDetails getSoftwareDetails(const std::string& softwareId, const std::string& source, const Settings& settings);

// Boolean texts the commands accept; false for a text that does not parse.
bool parseBool(const std::string& text, bool& value);

class OrdixDevice : public Device {
 public:
  ~OrdixDevice() override;
  // Read from the type plate when the device was made; empty when that failed.
  virtual std::string SerialNumber() const = 0;
};
inline OrdixDevice::~OrdixDevice() = default;

// Makes and starts the device; fails on an unknown command type or a start
// that fails.
errors::Error OrdixDeviceFactory(const models::Device& record, Parts parts, Settings settings,
                                 std::unique_ptr<OrdixDevice>& out);

// The device manager's factory for "ordixCORE": the portal client, command
// control and queue are the manager's, the other parts from `parts` for
// each record.
devicemanager::DeviceFactory MakeDeviceFactory(std::function<Parts(const models::Device& record)> parts,
                                               Settings settings = {});

}  // namespace orvanet::devices::ordixcore
