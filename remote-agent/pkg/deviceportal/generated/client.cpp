#include "orvanet/deviceportal/generated/client.h"

#include "client_seam.h"

namespace deviceportalclient {

using orvanet::openapi::Call;
using orvanet::openapi::holds;
using orvanet::openapi::replacePathParam;

namespace {

// Ids longer than 64 code points are refused before anything is sent.
ApiError checkId(const char* name, const std::string& value) {
  size_t count = 0;
  orvanet::openapi::countCodePoints(value, count);
  if (count > 64) return ApiError(ErrorCode::InvalidArgument, std::string(name) + " must have less than 64 elements");
  return ApiError();
}

Call jsonCall(const std::string& method, std::string url, std::set<int> errors) {
  Call call;
  call.method = method;
  call.url = std::move(url);
  call.accepts = {"application/json"};
  call.errorModels = std::move(errors);
  return call;
}

std::string basePath(const APIClient& client) { return Tag::configuration(client)->BasePath; }

// One limit on a whole exchange with the portal: 30 s, unless a test
// program's hook names another.
std::chrono::milliseconds exchangeLimit() {
  long long ms = 30000;
  if (orvanet_deviceportal_exchange_limit_seam != nullptr) orvanet_deviceportal_exchange_limit_seam(&ms);
  return std::chrono::milliseconds(ms);
}

}  // namespace

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("http://localhost", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

std::shared_ptr<orvanet::openapi::StandardHttpClient> NewPortalHttpClient(
    std::shared_ptr<const orvanet::openapi::TlsSettings> tls, std::optional<orvanet::openapi::Url> proxy) {
  orvanet::openapi::HttpClientOptions options;
  const std::chrono::milliseconds limit = exchangeLimit();
  options.exchangeTimeout = limit;
  options.connectTimeout = limit;
  options.readTimeout = limit;
  options.writeTimeout = limit;
  options.tls = std::move(tls);
  options.proxy = std::move(proxy);
  return std::make_shared<orvanet::openapi::StandardHttpClient>(options);
}

ApiResult<void> DefaultApiService::ConfirmDeviceClaimingAttempt(const Context* ctx,
                                                                const ClaimingAttemptConfirmation& body) const {
  Call call = jsonCall("POST", basePath(*client) + "/v1/confirmClaimingAttempt", {403, 500});
  call.contentTypes = {"application/json"};
  call.body = Body::json(body);
  return Tag::execute<Error, void>(*client, ctx, call);
}

ApiResult<ResponseCommandForDevice> DefaultApiService::GetPendingCommand(const Context* ctx) const {
  Call call = jsonCall("GET", basePath(*client) + "/v2/pendingcommand", {500});
  auto result = Tag::execute<Error, ResponseCommandForDevice>(*client, ctx, call);
  if (result.error) return result;
  const std::string& body = result.response->Body;
  // Every top-level member once more, as texts only; a member of another
  // kind fails the whole operation.
  std::map<std::string, std::string> raw;
  const ApiError e = client->decode(raw, body, result.response->Header.get("Content-Type"));
  if (e) {
    result.error = Tag::decodeFailure(*client, body, e.message());
    return result;
  }
  result.value.RawData = std::move(raw);
  return result;
}

ApiResult<ResponseCommandForDevice> DefaultApiService::GetPendingCommandDeprecated(const Context* ctx,
                                                                                   const std::string& deviceId) const {
  if (ApiError e = checkId("deviceId", deviceId)) return {{}, std::nullopt, e};
  Call call = jsonCall("GET",
                       replacePathParam(basePath(*client) + "/command/v1/devices/{deviceId}/pendingcommand",
                                        "{deviceId}", deviceId),
                       {500});
  return Tag::execute<Error, ResponseCommandForDevice>(*client, ctx, call);
}

ApiResult<void> DefaultApiService::UpdateCommandStatus(const Context* ctx, const std::string& commandId,
                                                       const UpdateCommandStatusOpts* opts) const {
  if (ApiError e = checkId("commandId", commandId)) return {std::nullopt, e};
  Call call = jsonCall("POST",
                       replacePathParam(basePath(*client) + "/v2/commands/{commandId}/status", "{commandId}", commandId),
                       {400, 404, 500});
  call.contentTypes = {"application/json"};
  if (opts != nullptr && opts->InlineObject.has_value()) {
    const auto* body = holds<deviceportalclient::InlineObject>(opts->InlineObject);
    if (body == nullptr) return {std::nullopt, ApiError(ErrorCode::InvalidArgument, "inlineObject1 should be InlineObject1")};
    call.body = Body::json(*body);
  }
  return Tag::execute<Error, void>(*client, ctx, call);
}

ApiResult<void> DefaultApiService::UpdateCommandStatusDeprecated(const Context* ctx, const std::string& deviceId,
                                                                 const std::string& commandId,
                                                                 const UpdateCommandStatusDeprecatedOpts* opts) const {
  if (ApiError e = checkId("deviceId", deviceId)) return {std::nullopt, e};
  if (ApiError e = checkId("commandId", commandId)) return {std::nullopt, e};
  std::string url = basePath(*client) + "/command/v1/devices/{deviceId}/commands/{commandId}/status";
  url = replacePathParam(replacePathParam(url, "{deviceId}", deviceId), "{commandId}", commandId);
  Call call = jsonCall("POST", url, {400, 404, 500});
  call.contentTypes = {"application/json"};
  if (opts != nullptr && opts->InlineObject.has_value()) {
    const auto* body = holds<deviceportalclient::InlineObject>(opts->InlineObject);
    if (body == nullptr) return {std::nullopt, ApiError(ErrorCode::InvalidArgument, "inlineObject should be InlineObject")};
    call.body = Body::json(*body);
  }
  return Tag::execute<Error, void>(*client, ctx, call);
}

ApiResult<void> DefaultApiService::UpdatePartialDeviceStatus(const Context* ctx,
                                                             const std::vector<DeviceStatus>& body) const {
  Call call = jsonCall("PATCH", basePath(*client) + "/bulk/v2/devicestatus", {400, 500});
  call.contentTypes = {"application/json"};
  call.body = Body::json(body);
  return Tag::execute<Error, void>(*client, ctx, call);
}

ApiResult<void> DefaultApiService::UpdatePartialDeviceStatusDeprecated(const Context* ctx, const std::string& deviceId,
                                                                       const std::vector<DeviceStatus>& body) const {
  if (ApiError e = checkId("deviceId", deviceId)) return {std::nullopt, e};
  Call call = jsonCall(
      "POST", replacePathParam(basePath(*client) + "/status/bulk/v1/devices/{deviceId}/status", "{deviceId}", deviceId),
      {500});
  call.contentTypes = {"application/json"};
  call.body = Body::json(body);
  return Tag::execute<Error, void>(*client, ctx, call);
}

ApiResult<void> DefaultApiService::UpdatePartialDeviceStatusDeprecated_1(const Context* ctx,
                                                                         const std::string& deviceId,
                                                                         const std::vector<DeviceStatus>& body) const {
  if (ApiError e = checkId("deviceId", deviceId)) return {std::nullopt, e};
  Call call = jsonCall(
      "PATCH", replacePathParam(basePath(*client) + "/status/bulk/v1/devices/{deviceId}/status", "{deviceId}", deviceId),
      {500});
  call.contentTypes = {"application/json"};
  call.body = Body::json(body);
  return Tag::execute<Error, void>(*client, ctx, call);
}

}  // namespace deviceportalclient
