#pragma once

// A device the agent represents at the device portal.

#include <memory>
#include <string>

#include "orvanet/errors/error.h"
#include "orvanet/models/device.h"

namespace orvanet::devices {

class Device {
 public:
  virtual ~Device() = default;
  virtual errors::Error ConfirmClaiming() = 0;
  virtual models::Device GetDeviceModel() const = 0;
  virtual models::RemoteAccess GetRemoteAccessConnectionState() const = 0;
  virtual errors::Error StartDevice() = 0;
  virtual errors::Error StopDevice() = 0;
  // `urlChanged`: the portal URL differs from the one the device runs with.
  virtual errors::Error UpdateDevice(const models::Device& record, bool urlChanged, models::Device& answer) = 0;
  virtual errors::Error UpdateRemoteAccessConnectionState(const models::RemoteAccess& state,
                                                          models::RemoteAccess& answer) = 0;
};

}  // namespace orvanet::devices
