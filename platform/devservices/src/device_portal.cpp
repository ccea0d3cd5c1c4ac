#include "platform/devservices/device_portal.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace platform::devservices {

namespace {

void portalError(httplib::Response& r, int status, const std::string& error, const std::string& message) {
  const nlohmann::json body{{"status", status}, {"error", error}, {"message", message}, {"timestamp", 1700000000000}};
  r.status = status;
  r.set_content(body.dump(), "application/json");
}

}  // namespace

DevicePortal::DevicePortal(TestCa& ca) : StandIn(Security::MutualTls, &ca, "portal") {
  // What apps send through the device's proxy comes here whole.
  GateLimits limits;
  limits.bodyBytes = size_t{128} << 20;
  limits.bufferedBytes = size_t{256} << 20;
  setGateLimits(limits);
  route("POST", "/v1/confirmClaimingAttempt", [this](const Call& call, httplib::Response& r) {
    const auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("softwareList") || !body["softwareList"].is_array()) {
      portalError(r, 400, "Bad Request", "softwareList missing");
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_claimed.push_back(call.clientCommonName);
    r.status = 200;
  });
  route("GET", "/v2/pendingcommand",
        [this](const Call& call, httplib::Response& r) { nextCommand(call.clientCommonName, r); });
  route("GET", "/command/v1/devices/{}/pendingcommand",
        [this](const Call& call, httplib::Response& r) { nextCommand(call.params[0], r); });
  route("POST", "/v2/commands/{}/status", [this](const Call& call, httplib::Response& r) {
    statusUpdate(call.clientCommonName, call.params[0], call, r);
  });
  route("POST", "/command/v1/devices/{}/commands/{}/status",
        [this](const Call& call, httplib::Response& r) { statusUpdate(call.params[0], call.params[1], call, r); });
  route("PATCH", "/bulk/v2/devicestatus",
        [this](const Call& call, httplib::Response& r) { deviceStatus(call.clientCommonName, call, r); });
  route("POST", "/status/bulk/v1/devices/{}/status",
        [this](const Call& call, httplib::Response& r) { deviceStatus(call.params[0], call, r); });
  route("PATCH", "/status/bulk/v1/devices/{}/status",
        [this](const Call& call, httplib::Response& r) { deviceStatus(call.params[0], call, r); });
}

void DevicePortal::pushCommand(const std::string& device, const std::string& commandJson) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pending[device].push_back(commandJson);
}

size_t DevicePortal::pendingCommands(const std::string& device) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_pending.find(device);
  return it == m_pending.end() ? 0 : it->second.size();
}

std::vector<PortalUpdate> DevicePortal::commandUpdates() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_commandUpdates;
}

std::vector<PortalUpdate> DevicePortal::deviceStatusUpdates() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_deviceUpdates;
}

std::vector<std::string> DevicePortal::claimedDevices() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_claimed;
}

void DevicePortal::nextCommand(const std::string& device, httplib::Response& r) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_pending.find(device);
  if (it == m_pending.end() || it->second.empty()) {
    portalError(r, 404, "Not Found", "no pending command");
    return;
  }
  r.status = 200;
  r.set_content(it->second.front(), "application/json");
  it->second.pop_front();
}

void DevicePortal::statusUpdate(const std::string& device, const std::string& command, const Call& call,
                                httplib::Response& r) {
  if (!call.request.body.empty()) {
    const auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("status") || !body["status"].is_string()) {
      portalError(r, 400, "Bad Request", "status missing");
      return;
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_commandUpdates.push_back(PortalUpdate{device, command, call.request.body});
  r.status = 200;
}

void DevicePortal::deviceStatus(const std::string& device, const Call& call, httplib::Response& r) {
  const auto body = nlohmann::json::parse(call.request.body, nullptr, false);
  if (!body.is_array()) {
    portalError(r, 400, "Bad Request", "a list of device states expected");
    return;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_deviceUpdates.push_back(PortalUpdate{device, std::string(), call.request.body});
  r.status = 200;
}

}  // namespace platform::devservices
