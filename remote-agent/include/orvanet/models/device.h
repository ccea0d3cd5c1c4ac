#pragma once

// Device records of devices.json and the remote-access state.

#include <optional>
#include <string>
#include <vector>

#include "orvanet/openapi/json.h"

namespace orvanet::models {

struct Tunnel {
  bool Active = false;
  std::string URL;

  static constexpr const char* jsonName = "Tunnel";
  static constexpr auto jsonFields() {
    using json::field;
    return std::make_tuple(field("active", &Tunnel::Active), field("url", &Tunnel::URL, json::Omit::Empty));
  }
};

struct Device {
  std::string Name;
  std::string Description;
  std::string Id;
  std::string Ipaddress;
  bool Active = false;
  std::optional<models::Tunnel> Tunnel;
  bool Isclaimed = false;
  std::string Url;
  std::string DeviceType;
  std::string Certificate;
  std::string Privatekey;
  bool IsMainDevice = false;
  std::optional<std::vector<std::string>> SupportedCommands;

  static constexpr const char* jsonName = "Device";
  static constexpr auto jsonFields() {
    using json::field;
    using json::Omit;
    using D = Device;
    return std::make_tuple(field("name", &D::Name), field("description", &D::Description, Omit::Empty),
                           field("id", &D::Id), field("ipaddress", &D::Ipaddress, Omit::Empty),
                           field("active", &D::Active), field("tunnel", &D::Tunnel),
                           field("isclaimed", &D::Isclaimed, Omit::Empty), field("url", &D::Url),
                           field("deviceType", &D::DeviceType, Omit::Empty), field("certificate", &D::Certificate),
                           field("privatekey", &D::Privatekey), field("isMainDevice", &D::IsMainDevice, Omit::Empty),
                           field("supportedCommands", &D::SupportedCommands));
  }
};

// "connected" is written only when true, "enabled" always.
struct RemoteAccess {
  bool Connected = false;
  bool Enabled = false;

  static constexpr const char* jsonName = "RemoteAccess";
  static constexpr auto jsonFields() {
    using json::field;
    return std::make_tuple(field("connected", &RemoteAccess::Connected, json::Omit::Empty),
                           field("enabled", &RemoteAccess::Enabled));
  }
};

// Compact JSON text re-laid with two spaces per level; the escaping of the
// agent's writer is kept byte for byte.
std::string indentJson(const std::string& compact, int width = 2);

template <class T>
bool marshalIndent(const T& value, std::string& out, std::string& error, int width = 2) {
  std::string compact;
  if (!json::marshal(value, compact, error)) return false;
  out = indentJson(compact, width);
  return true;
}

}  // namespace orvanet::models
