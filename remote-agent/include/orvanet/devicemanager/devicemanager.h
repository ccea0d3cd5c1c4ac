#pragma once

// The device manager: the table of devices, devices.json and the factories
// that make devices by type.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/devices/device.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/device.h"
#include "orvanet/repository/repository.h"

namespace orvanet::devicemanager {

inline constexpr const char* kMainDeviceType = "ordixCORE";

// Makes and starts a device from its record; `commandQueue` is the queue
// that the device's command control fills with accepted commands.
using DeviceFactory = std::function<errors::Error(const models::Device& record,
                                                  std::shared_ptr<commandmanager::CommandQueue> commandQueue,
                                                  std::unique_ptr<devices::Device>& out)>;

// Process-wide factory table.
errors::Error RegisterDeviceFactory(const std::string& type, DeviceFactory factory);
// Test support: forgets one registration.
void UnregisterDeviceFactory(const std::string& type);

class Devicemanager {
 public:
  virtual ~Devicemanager() = default;
  virtual errors::Error AddDevice(const models::Device& record) = 0;
  virtual errors::Error StoreDevices() = 0;
  virtual errors::Error RemoveDevice(const std::string& id) = 0;
  virtual errors::Error GetAllDevices(std::vector<models::Device>& records) = 0;
  virtual errors::Error GetDevice(const std::string& id, models::Device& record) = 0;
  virtual errors::Error UpdateDevice(const models::Device& record, models::Device& answer) = 0;
  virtual errors::Error ConfirmClaiming(const std::string& id) = 0;
  virtual errors::Error GetTemplateUrl(std::string& url) = 0;
  virtual models::RemoteAccess GetRemoteAccessConnectionState() = 0;
  // No state (null): both flags false and "input parameter not given".
  virtual errors::Error UpdateRemoteAccessConnectionState(const models::RemoteAccess* state,
                                                          models::RemoteAccess& answer) = 0;
  errors::Error UpdateRemoteAccessConnectionState(const models::RemoteAccess& state, models::RemoteAccess& answer) {
    return UpdateRemoteAccessConnectionState(&state, answer);
  }
  // Run for each device by GetAllDevices (the device's certificates in the
  // certificate manager); a failure is reported through `diagnosis` (main
  // code, detailed code, text) and ends the listing. None: no check.
  virtual void SetCertificateCheck(std::function<errors::Error()> check,
                                   std::function<void(const std::string&, const std::string&, const std::string&)>
                                       diagnosis) {
    (void)check;
    (void)diagnosis;
  }
};

// The repository and the command manager must outlive the manager; each
// added device gets a command control there.
std::unique_ptr<Devicemanager> NewDeviceManager(repository::Repository& repository,
                                                commandmanager::CommandControlManager* commandManager = nullptr);

}  // namespace orvanet::devicemanager
