#include "orvanet/services/systeminfo/client/client.h"

namespace systeminfo {

using orvanet::openapi::Call;

namespace {

Call get(const APIClient& client, const std::string& path, std::set<int> errors) {
  Call call;
  call.method = "GET";
  call.url = Tag::configuration(client)->BasePath + path;
  call.accepts = {"application/json"};
  call.errorModels = std::move(errors);
  return call;
}

}  // namespace

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("https://localhost/systeminfo/api/v1", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

ApiResult<DateAndTime> DeviceDateApiService::GetDeviceDateAndTime(const Context* ctx) const {
  Call call = get(*client, "/devicedate", {401, 500});
  return Tag::execute<Problem, DateAndTime>(*client, ctx, call);
}

ApiResult<std::vector<std::string>> DeviceDateApiService::GetTimezones(const Context* ctx) const {
  Call call = get(*client, "/timezones", {401, 500});
  return Tag::execute<Problem, std::vector<std::string>>(*client, ctx, call);
}

ApiResult<void> DeviceDateApiService::SetDeviceDate(const Context* ctx, const DateAndTime& date) const {
  Call call = get(*client, "/devicedate", {401, 403, 500});
  call.method = "PUT";
  call.contentTypes = {"application/json"};
  call.body = Body::json(date);
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<Sensor> SensorsApiService::GetSensorData(const Context* ctx, const std::string& id) const {
  Call call = get(*client, orvanet::openapi::replacePathParam("/sensors/{id}", "{id}", id), {401, 404, 500});
  return Tag::execute<Problem, Sensor>(*client, ctx, call);
}

ApiResult<std::vector<Sensor>> SensorsApiService::GetSensors(const Context* ctx) const {
  Call call = get(*client, "/sensors", {401, 500});
  return Tag::execute<Problem, std::vector<Sensor>>(*client, ctx, call);
}

ApiResult<SystemInfo> SystemInfoApiService::GetSystemInfo(const Context* ctx) const {
  Call call = get(*client, "/systeminfo", {401, 500});
  return Tag::execute<Problem, SystemInfo>(*client, ctx, call);
}

ApiResult<TypePlate> TypePlateApiService::GetTypePlate(const Context* ctx) const {
  Call call = get(*client, "/typeplate", {401, 500});
  return Tag::execute<Problem, TypePlate>(*client, ctx, call);
}

}  // namespace systeminfo
