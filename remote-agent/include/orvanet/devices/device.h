#pragma once

// A device the agent represents at the device portal.

#include <memory>
#include <string>
#include <vector>

#include "orvanet/commandmanager/commandmanager.h"
#include "orvanet/deviceportal/client.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/models/device.h"

namespace orvanet::devices {

// The handler of one command type: it carries the command out and reports
// its states through the device's command control.
class Command {
 public:
  virtual ~Command() = default;
  // `certificate`: the device's TLS client certificate.
  virtual void Handle(deviceportal::Command& portalCommand,
                      std::shared_ptr<const openapi::TlsSettings> certificate) = 0;
  virtual void WaitForFinish(deviceportal::Command& portalCommand) = 0;
};


class Device {
 public:
  virtual ~Device() = default;
  // A handler per command type, each registered with `commandControl`;
  // an unknown type ends the list with an error.
  virtual errors::Error AddCommands(const std::vector<std::string>& commandTypes,
                                    commandmanager::CommandControl* commandControl,
                                    std::shared_ptr<deviceportal::Client> client) = 0;
  virtual errors::Error ConfirmClaiming() = 0;
  virtual models::Device GetDeviceModel() const = 0;
  virtual models::RemoteAccess GetRemoteAccessConnectionState() const = 0;
  virtual errors::Error StartDevice() = 0;
  virtual void StopDevice() = 0;
  // The device's own report of a command's state: "ACCEPTED" or "REJECTED" only.
  virtual errors::Error UpdateCommand(models::HistoryEntry& command) = 0;
  virtual errors::Error UpdateCommandWithDetail(models::HistoryEntry& command, const std::string& detail) = 0;
  // `urlChanged`: the portal URL differs from the one the device runs with.
  virtual models::Device UpdateDevice(const models::Device& record, bool urlChanged) = 0;
  // Without a state (null): both flags false and nothing changes.
  virtual models::RemoteAccess UpdateRemoteAccessConnectionState(const models::RemoteAccess* state) = 0;
};

}  // namespace orvanet::devices
