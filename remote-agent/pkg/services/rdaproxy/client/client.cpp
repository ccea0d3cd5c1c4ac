#include "orvanet/services/rdaproxy/client/client.h"

namespace orvanet::models {

bool isFinalState(const CommandState& state) {
  return state == "FAILED" || state == "SUCCESSFUL" || state == "CANCELED" || state == "REJECTED";
}

}  // namespace orvanet::models

namespace rdaproxyclient {

using orvanet::openapi::Call;

const char* const kSocketPathFormat = "$SNAP_COMMON/rda-proxy-service/%s/statusAndCommands.sock";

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
  return std::make_shared<Configuration>("http://localhost/api/v1", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

std::string SocketPath(const std::string& app) {
  std::string path = kSocketPathFormat;
  path.replace(path.find("%s"), 2, app);
  return orvanet::openapi::expandEnvironment(path);
}

std::shared_ptr<orvanet::openapi::StandardHttpClient> NewSocketHttpClient(const std::string& socketPath) {
  orvanet::openapi::HttpClientOptions options;
  options.unixSocket = socketPath;
  return std::make_shared<orvanet::openapi::StandardHttpClient>(options);
}

ApiResult<void> CommandsApiService::CreateCommand(const Context* ctx, const CreateCommandOpts* opts) const {
  Call call = get(*client, "/commands", {400});
  call.method = "POST";
  call.contentTypes = {"application/json"};
  if (opts != nullptr && opts->RequestBody.has_value()) {
    const auto* body = orvanet::openapi::holds<std::map<std::string, std::string>>(opts->RequestBody);
    if (body == nullptr) {
      return {std::nullopt, ApiError(ErrorCode::InvalidArgument, "requestBody should be a map of text to text")};
    }
    call.body = Body::json(*body);  // members in ascending order of their keys
  }
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<Command> CommandsApiService::GetCommand(const Context* ctx, const std::string& commandId) const {
  Call call = get(*client, orvanet::openapi::replacePathParam("/commands/{commandId}", "{commandId}", commandId), {404});
  return Tag::execute<Problem, Command>(*client, ctx, call);
}

ApiResult<std::vector<Command>> CommandsApiService::GetCommands(const Context* ctx) const {
  Call call = get(*client, "/commands", {400, 404});
  return Tag::execute<Problem, std::vector<Command>>(*client, ctx, call);
}

ApiResult<void> EventsApiService::GetEvents(const Context* ctx) const {
  Call call = get(*client, "/events", {404, 501});
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<std::vector<State>> StateApiService::GetStatus(const Context* ctx) const {
  Call call = get(*client, "/status", {404});
  return Tag::execute<Problem, std::vector<State>>(*client, ctx, call);
}

}  // namespace rdaproxyclient
