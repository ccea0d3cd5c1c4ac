#pragma once

// Stand-in of the cloud device portal: HTTPS with mutual TLS (a connection
// without a client certificate of the test CA is refused), the device known
// by the common name of its certificate. Tests queue pending commands per
// device and read the command-status and device-status updates received.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

struct PortalUpdate {
  std::string device;     // common name of the client certificate, or the path's device id
  std::string commandId;  // empty for device status
  std::string body;
};

class DevicePortal : public StandIn {
 public:
  explicit DevicePortal(TestCa& ca);

  // Queues a pending command (a JSON object) for the device.
  void pushCommand(const std::string& device, const std::string& commandJson);
  size_t pendingCommands(const std::string& device) const;
  std::vector<PortalUpdate> commandUpdates() const;
  std::vector<PortalUpdate> deviceStatusUpdates() const;
  std::vector<std::string> claimedDevices() const;

 private:
  void nextCommand(const std::string& device, httplib::Response& response);
  void statusUpdate(const std::string& device, const std::string& command, const Call& call, httplib::Response& r);
  void deviceStatus(const std::string& device, const Call& call, httplib::Response& r);

  std::map<std::string, std::deque<std::string>> m_pending;
  std::vector<PortalUpdate> m_commandUpdates;
  std::vector<PortalUpdate> m_deviceUpdates;
  std::vector<std::string> m_claimed;
};

}  // namespace platform::devservices
