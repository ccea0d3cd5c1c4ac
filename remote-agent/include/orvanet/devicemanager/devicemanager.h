#pragma once

// The device manager: the table of devices, devices.json and the factories
// that make devices by type.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvanet/categoriesmanager/categoriesmanager.h"
#include "orvanet/certificatestore/certificate_store.h"
#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/deviceportal/client.h"
#include "orvanet/devices/device.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/device.h"
#include "orvanet/repository/repository.h"
#include "orvanet/services/systeminfo/typeplate.h"
#include "orvanet/utils/os_functions.h"
#include "orvanet/utils/s2s_helper.h"

namespace orvanet::devicemanager {

inline constexpr const char* kMainDeviceType = "ordixCORE";

// Makes and starts a device from its record, its portal client, the
// certificate store, its command control, the queue that the control fills
// with accepted commands and the device's type plate service.
using DeviceFactory = std::function<errors::Error(
    const models::Device& record, std::shared_ptr<deviceportal::Client> client,
    certificatestore::CertificateStore* certificateStore, commandmanager::CommandControl* commandControl,
    std::shared_ptr<commandmanager::CommandQueue> commandQueue, std::shared_ptr<systeminfo::TypePlateApi> typePlate,
    std::unique_ptr<devices::Device>& out)>;

// Process-wide factory table.
errors::Error RegisterDeviceFactory(const std::string& type, DeviceFactory factory);

class Devicemanager {
 public:
  virtual ~Devicemanager() = default;
  // The device configuration and certificates made or checked, the devices
  // started, the command manager initialised.
  virtual errors::Error Init() = 0;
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
};

// The parts must outlive the manager; each added device gets a command
// control in the command manager.
std::unique_ptr<Devicemanager> NewDeviceManager(repository::Repository& repository,
                                                certificatestore::CertificateStore* certificateStore,
                                                commandmanager::CommandControlManager* commandManager,
                                                const utils::OsFunctions& osFunctions,
                                                const utils::S2SHelper& s2sHelper,
                                                categoriesmanager::Categoriesmanager* categoriesManager);

}  // namespace orvanet::devicemanager
