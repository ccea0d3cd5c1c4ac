#pragma once

// Client of the cloud device portal. The portal knows the device by the TLS
// client certificate of the connection; the deprecated operations name the
// device in the path.

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/openapi/http_client.h"
#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace deviceportalclient {

ORVANET_CLIENT_PACKAGE(.name = "deviceportalclient", .portal = true);

using orvanet::json::field;
using orvanet::json::Omit;

struct Software {
  std::string Name;
  std::string Description;
  std::string Version;
  static constexpr const char* jsonName = "Software";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("name", &Software::Name), field("description", &Software::Description),
                           field("version", &Software::Version));
  }
};

struct ClaimingAttemptConfirmation {
  std::vector<Software> SoftwareList;
  static constexpr const char* jsonName = "ClaimingAttemptConfirmation";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("softwareList", &ClaimingAttemptConfirmation::SoftwareList));
  }
};

struct ResponseCommandForDevice {
  std::string Cmd;
  std::string Id;
  std::string ArtifactId;
  std::string SoftwareId;
  std::string Source;
  std::string Target;
  std::string CurrentSoftwareId;
  std::string NewSoftwareId;
  std::string TunnelStateActive;
  std::string IPForWebServer;
  std::string ServiceModeActive;
  std::string Authentication;
  std::map<std::string, std::string> RawData;
  static constexpr const char* jsonName = "ResponseCommandForDevice";
  static constexpr auto jsonFields() {
    using R = ResponseCommandForDevice;
    return std::make_tuple(
        field("cmd", &R::Cmd), field("id", &R::Id), field("artifactId", &R::ArtifactId, Omit::Empty),
        field("softwareId", &R::SoftwareId, Omit::Empty), field("source", &R::Source, Omit::Empty),
        field("target", &R::Target, Omit::Empty), field("currentSoftwareId", &R::CurrentSoftwareId, Omit::Empty),
        field("newSoftwareId", &R::NewSoftwareId, Omit::Empty),
        field("tunnelStateActive", &R::TunnelStateActive, Omit::Empty), field("ipForWebServer", &R::IPForWebServer),
        field("serviceModeActive", &R::ServiceModeActive, Omit::Empty),
        field("authentication", &R::Authentication, Omit::Empty), field("raw", &R::RawData, Omit::Empty));
  }
};

struct InlineObject {
  std::string Status;
  std::string Data;
  static constexpr const char* jsonName = "InlineObject";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("status", &InlineObject::Status), field("detail", &InlineObject::Data, Omit::Empty));
  }
};

struct UpdateCommandStatusOpts {
  std::optional<std::any> InlineObject;  // accepted only holding an InlineObject
};
struct UpdateCommandStatusDeprecatedOpts {
  std::optional<std::any> InlineObject;
};

struct Measurement {
  std::string Name;
  std::string Value;
  std::vector<std::map<std::string, orvanet::json::Value>> List;
  int32_t Ts = 0;
  static constexpr const char* jsonName = "Measurement";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("name", &Measurement::Name), field("value", &Measurement::Value, Omit::Empty),
                           field("list", &Measurement::List, Omit::Empty), field("ts", &Measurement::Ts, Omit::Empty));
  }
};

struct Status {
  std::string CategoryName;
  std::vector<Measurement> Properties;
  static constexpr const char* jsonName = "Status";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("categoryName", &Status::CategoryName), field("properties", &Status::Properties));
  }
};

using StatusList = std::vector<Status>;

struct DeviceStatus {
  std::string Id;
  StatusList Status;
  std::vector<std::string> Cleanup;
  static constexpr const char* jsonName = "DeviceStatus";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("id", &DeviceStatus::Id), field("status", &DeviceStatus::Status),
                           field("cleanup", &DeviceStatus::Cleanup, Omit::Empty));
  }
};

struct ExternalLink {
  std::string Label;
  std::string URL;
  static constexpr const char* jsonName = "ExternalLink";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("label", &ExternalLink::Label, Omit::Empty),
                           field("url", &ExternalLink::URL, Omit::Empty));
  }
};

struct Error {
  int64_t Timestamp = 0;
  std::string Path;
  int32_t Status = 0;
  std::string Error;
  std::string Message;
  static constexpr const char* jsonName = "Error";
  static constexpr auto jsonFields() {
    using R = deviceportalclient::Error;
    return std::make_tuple(field("timestamp", &R::Timestamp, Omit::Empty), field("path", &R::Path, Omit::Empty),
                           field("status", &R::Status, Omit::Empty), field("error", &R::Error, Omit::Empty),
                           field("message", &R::Message, Omit::Empty));
  }
};

class APIClient;

class DefaultApiService {
 public:
  explicit DefaultApiService(APIClient* client) : client(client) {}

  ApiResult<void> ConfirmDeviceClaimingAttempt(const Context* ctx, const ClaimingAttemptConfirmation& body) const;
  ApiResult<ResponseCommandForDevice> GetPendingCommand(const Context* ctx) const;
  ApiResult<ResponseCommandForDevice> GetPendingCommandDeprecated(const Context* ctx, const std::string& deviceId) const;
  ApiResult<void> UpdateCommandStatus(const Context* ctx, const std::string& commandId,
                                      const UpdateCommandStatusOpts* opts) const;
  ApiResult<void> UpdateCommandStatusDeprecated(const Context* ctx, const std::string& deviceId,
                                                const std::string& commandId,
                                                const UpdateCommandStatusDeprecatedOpts* opts) const;
  ApiResult<void> UpdatePartialDeviceStatus(const Context* ctx, const std::vector<DeviceStatus>& body) const;
  ApiResult<void> UpdatePartialDeviceStatusDeprecated(const Context* ctx, const std::string& deviceId,
                                                      const std::vector<DeviceStatus>& body) const;
  ApiResult<void> UpdatePartialDeviceStatusDeprecated_1(const Context* ctx, const std::string& deviceId,
                                                        const std::vector<DeviceStatus>& body) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg) : Core(std::move(cfg)), DefaultApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;

  DefaultApiService DefaultApi;
};

// Plain HTTP on the local host with no path, the package's user agent.
std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);
// The portal's transport: 30-second time-outs, the device's TLS settings
// (certificate, key, CA pool), every request through `proxy` or, without
// one, directly.
std::shared_ptr<orvanet::openapi::StandardHttpClient> NewPortalHttpClient(
    std::shared_ptr<const orvanet::openapi::TlsSettings> tls, std::optional<orvanet::openapi::Url> proxy = std::nullopt);

}  // namespace deviceportalclient
