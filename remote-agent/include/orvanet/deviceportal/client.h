#pragma once

// The device portal as the agent's parts use it: one client per controller
// device, and the portal command paired with its state.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/devices/ordixcore/status.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/commandrecord.h"
#include "orvanet/openapi/http_client.h"

namespace orvanet::deviceportal {

// A fetched portal command with its state (the command history's entry).
using Command = models::HistoryEntry;

// `Id` and `Type` from the portal command, `Timestamp` now.
Command NewCommand(const std::string& deviceID, const models::InternalResponseCommandForDevice& responseCommand,
                   const models::CommandState& status);

class Client {
 public:
  virtual ~Client() = default;
  virtual errors::Error ConfirmClamming() = 0;
  // The device's TLS client certificate.
  virtual std::shared_ptr<const openapi::TlsSettings> GetDeviceX509KeyPair() = 0;
  // The portal's pending command, reported as "TRANSMITTED"; none when there
  // is none or it cannot be fetched (then logged).
  virtual std::optional<models::InternalResponseCommandForDevice> GetPendingCommand() = 0;
  // An error whose text is "404" means the portal does not know the command.
  virtual errors::Error UpdateCmdStatus(const std::string& commandId, const models::CommandState& status,
                                        const std::string& detail) = 0;
  virtual errors::Error UpdatePartialDeviceStatus(const std::vector<devices::ordixcore::Status>& statuses,
                                                  bool send) = 0;
};

}  // namespace orvanet::deviceportal
