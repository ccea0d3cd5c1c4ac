#include "orvanet/services/tessarine/client/client.h"

namespace tessarineclient {

using orvanet::openapi::Call;
using orvanet::openapi::holds;
using orvanet::openapi::parameterToString;
using orvanet::openapi::replacePathParam;

namespace {

const std::set<int> kReadErrors = {401, 403, 500};

Call call(const APIClient& client, const std::string& method, const std::string& path, std::set<int> errors) {
  Call c;
  c.method = method;
  c.url = Tag::configuration(client)->BasePath + path;
  c.accepts = {"application/json"};
  c.errorModels = std::move(errors);
  return c;
}

std::string node(const std::string& nodeName) { return replacePathParam("/nodes/{NodeName}", "{NodeName}", nodeName); }

// Takes the body of an options field that must hold `T` by value.
template <class T>
ApiError takeBody(const std::optional<std::any>& field, const char* message, Call& c) {
  if (!field.has_value()) return ApiError();
  const T* value = holds<T>(field);
  if (value == nullptr) return ApiError(ErrorCode::InvalidArgument, message);
  c.body = Body::json(*value);
  return ApiError();
}

std::string subscriptionPath(const std::string& path, const std::string& clientName,
                             const std::string& subscriptionName) {
  // The client's name first, so that a "{SubscriptionName}" inside it is
  // escaped before the second replacement.
  return replacePathParam(replacePathParam(path, "{ClientName}", clientName), "{SubscriptionName}", subscriptionName);
}

}  // namespace

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("http://localhost/automation/api/v2", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

// ---------------------------------------------------------------- datalayer

ApiResult<BrowseData> DatalayerApiService::GetNodeNames(const Context* ctx) const {
  Call c = call(*client, "GET", "/nodes/datalayer/nodes", kReadErrors);
  return Tag::execute<Problem, BrowseData>(*client, ctx, c);
}

ApiResult<BrowseData> DatalayerApiService::GetRealtimeNodeNames(const Context* ctx) const {
  Call c = call(*client, "GET", "/nodes/datalayer/nodesrt", kReadErrors);
  return Tag::execute<Problem, BrowseData>(*client, ctx, c);
}

ApiResult<DlString> DatalayerApiService::GetPublicKey(const Context* ctx) const {
  Call c = call(*client, "GET", "/nodes/datalayer/curvemq/publickey", kReadErrors);
  return Tag::execute<Problem, DlString>(*client, ctx, c);
}

ApiResult<ServerSettings> DatalayerApiService::GetDatalayerServerSettings(const Context* ctx) const {
  Call c = call(*client, "GET", "/nodes/datalayer/server/settings", kReadErrors);
  return Tag::execute<Problem, ServerSettings>(*client, ctx, c);
}

ApiResult<ServerSettings> DatalayerApiService::PutDatalayerServerSettings(
    const Context* ctx, const PutDatalayerServerSettingsOpts* opts) const {
  Call c = call(*client, "PUT", "/nodes/datalayer/server/settings", kReadErrors);
  c.contentTypes = {"application/json"};
  if (opts != nullptr) {
    if (ApiError e = takeBody<ServerSettings>(opts->ServerSettings, "serverSettings should be ServerSettings", c)) {
      return {{}, std::nullopt, e};
    }
  }
  return Tag::execute<Problem, ServerSettings>(*client, ctx, c);
}

// ---------------------------------------------------------------- generic

ApiResult<void> GenericApiService::CreateNode(const Context* ctx, const std::string& nodeName,
                                              const CreateNodeOpts* opts) const {
  Call c = call(*client, "POST", node(nodeName), {400, 401, 403, 404, 500});
  c.contentTypes = {"application/json"};
  if (opts != nullptr) {
    if (ApiError e = takeBody<Data>(opts->Data, "data should be Data", c)) return {std::nullopt, e};
  }
  return Tag::execute<Problem, void>(*client, ctx, c);
}

ApiResult<OneOfDataMetaDataBrowseData> GenericApiService::ReadNode(const Context* ctx, const std::string& nodeName,
                                                                   const ReadNodeOpts* opts) const {
  Call c = call(*client, "GET", node(nodeName), {400, 401, 403, 404, 500});
  if (opts != nullptr && opts->Type_) c.query["type"].push_back(parameterToString(*opts->Type_, ""));
  return Tag::execute<Problem, OneOfDataMetaDataBrowseData>(*client, ctx, c);
}

ApiResult<void> GenericApiService::UpdateNode(const Context* ctx, const std::string& nodeName,
                                              const UpdateNodeOpts* opts) const {
  Call c = call(*client, "PUT", node(nodeName), {400, 401, 403, 404, 500});
  c.contentTypes = {"application/json"};
  if (opts != nullptr) {
    if (ApiError e = takeBody<Data>(opts->Data, "data should be Data", c)) return {std::nullopt, e};
  }
  return Tag::execute<Problem, void>(*client, ctx, c);
}

ApiResult<void> GenericApiService::DeleteNode(const Context* ctx, const std::string& nodeName) const {
  Call c = call(*client, "DELETE", node(nodeName), {401, 403, 404, 500});
  return Tag::execute<Problem, void>(*client, ctx, c);
}

// ---------------------------------------------------------------- retain

ApiResult<Memory> RetainApiService::CreateRetainChunk(const Context* ctx, const CreateRetainChunkOpts* opts) const {
  Call c = call(*client, "POST", "/nodes/datalayer/retain/chunks", {400, 401, 403, 404, 500});
  c.contentTypes = {"application/json"};
  if (opts != nullptr) {
    if (ApiError e = takeBody<Memory>(opts->Memory, "memory should be Memory", c)) return {{}, std::nullopt, e};
  }
  return Tag::execute<Problem, Memory>(*client, ctx, c);
}

ApiResult<void> RetainApiService::DeleteRetainChunk(const Context* ctx, const std::string& chunkName) const {
  Call c = call(*client, "DELETE",
                replacePathParam("/nodes/datalayer/retain/chunks/{ChunkName}", "{ChunkName}", chunkName),
                {401, 403, 404, 500});
  return Tag::execute<Problem, void>(*client, ctx, c);
}

ApiResult<RetainStats> RetainApiService::GetRetainStats(const Context* ctx) const {
  Call c = call(*client, "GET", "/nodes/datalayer/retain/stats", kReadErrors);
  return Tag::execute<Problem, RetainStats>(*client, ctx, c);
}

#define ORVANET_RETAIN_STAT(Name, Path, Result)                                \
  ApiResult<Result> RetainApiService::Name(const Context* ctx) const {         \
    Call c = call(*client, "GET", "/nodes/datalayer/retain/stats/" Path, kReadErrors); \
    return Tag::execute<Problem, Result>(*client, ctx, c);                           \
  }
ORVANET_RETAIN_STAT(GetRetainStatsTotal, "total", DluInt32)
ORVANET_RETAIN_STAT(GetRetainStatsFree, "free", DluInt32)
ORVANET_RETAIN_STAT(GetRetainStatsUsed, "used", DluInt32)
ORVANET_RETAIN_STAT(GetRetainStatsBiggestFree, "biggest-free", DluInt32)
ORVANET_RETAIN_STAT(GetRetainStatsSyncCounter, "sync-counter", DluInt32)
ORVANET_RETAIN_STAT(GetRetainStatsLastUsed, "last-used", DluInt32)
ORVANET_RETAIN_STAT(GetRetainStatsInfo, "info", DlString)
#undef ORVANET_RETAIN_STAT

// ---------------------------------------------------------------- subscriptions

ApiResult<void> SubscriptionApiService::CreateSubscription(const Context* ctx,
                                                           const CreateSubscriptionOpts* opts) const {
  Call c = call(*client, "POST", "/events", {400, 401, 403, 404, 500});
  c.contentTypes = {"application/json"};
  // A subscription request given as a JSON value is sent as it is.
  if (opts != nullptr) {
    if (const auto* v = holds<AnyValue>(opts->UNKNOWNBASETYPE)) c.body = Body::json(*v);
  }
  return Tag::execute<Problem, void>(*client, ctx, c);
}

ApiResult<void> SubscriptionApiService::ChangeSubscription(const Context* ctx, const std::string& subscriptionName,
                                                           const ChangeSubscriptionOpts* opts) const {
  Call c = call(*client, "PUT", replacePathParam("/events/{SubscriptionName}", "{SubscriptionName}", subscriptionName),
                {400, 401, 403, 404, 500});
  c.contentTypes = {"application/json"};
  if (opts != nullptr) {
    if (const auto* v = holds<AnyValue>(opts->UNKNOWNBASETYPE)) c.body = Body::json(*v);
  }
  return Tag::execute<Problem, void>(*client, ctx, c);
}

ApiResult<void> SubscriptionApiService::DeleteSubscription(const Context* ctx,
                                                           const std::string& subscriptionName) const {
  Call c = call(*client, "DELETE",
                replacePathParam("/events/{SubscriptionName}", "{SubscriptionName}", subscriptionName),
                {400, 401, 403, 404, 409, 500});
  return Tag::execute<Problem, void>(*client, ctx, c);
}

ApiResult<std::vector<SseEvent>> SubscriptionApiService::EventsGet(const Context* ctx, const std::string& nodes,
                                                                   const EventsGetOpts* opts) const {
  Call c = call(*client, "GET", "/events", kReadErrors);
  c.accepts = {"text/event-stream", "application/json"};
  c.query["nodes"].push_back(parameterToString(nodes, ""));
  if (opts != nullptr && opts->PublishIntervalMs) {
    c.query["publishIntervalMs"].push_back(parameterToString(*opts->PublishIntervalMs, ""));
  }
  return Tag::execute<Problem, std::vector<SseEvent>>(*client, ctx, c);
}

ApiResult<std::vector<SseEvent>> SubscriptionApiService::EventsSubscriptionNameGet(
    const Context* ctx, const std::string& subscriptionName) const {
  Call c = call(*client, "GET", replacePathParam("/events/{SubscriptionName}", "{SubscriptionName}", subscriptionName),
                kReadErrors);
  c.accepts = {"text/event-stream", "application/json"};
  return Tag::execute<Problem, std::vector<SseEvent>>(*client, ctx, c);
}

ApiResult<SubscriptionSettings> SubscriptionApiService::GetSubscriptionSettings(const Context* ctx) const {
  Call c = call(*client, "GET", "/nodes/datalayer/subscriptions/settings", kReadErrors);
  return Tag::execute<Problem, SubscriptionSettings>(*client, ctx, c);
}

ApiResult<SubscriptionSettings> SubscriptionApiService::SetSubscriptionSettings(
    const Context* ctx, const SetSubscriptionSettingsOpts* opts) const {
  Call c = call(*client, "PUT", "/nodes/datalayer/subscriptions/settings", kReadErrors);
  c.contentTypes = {"application/json"};
  if (opts != nullptr) {
    if (ApiError e = takeBody<SubscriptionSettings>(opts->SubscriptionSettings,
                                                    "subscriptionSettings should be SubscriptionSettings", c)) {
      return {{}, std::nullopt, e};
    }
  }
  return Tag::execute<Problem, SubscriptionSettings>(*client, ctx, c);
}

ApiResult<SubscriptionData> SubscriptionInformationApiService::GetClientSubscription(
    const Context* ctx, const std::string& clientName, const std::string& subscriptionName) const {
  Call c = call(*client, "GET",
                subscriptionPath("/nodes/datalayer/subscriptions/clients/{ClientName}/subscriptions/{SubscriptionName}",
                                 clientName, subscriptionName),
                {400, 401, 403, 404, 500});
  return Tag::execute<Problem, SubscriptionData>(*client, ctx, c);
}

ApiResult<DlarString> SubscriptionInformationApiService::GetClientSubscriptionNodes(
    const Context* ctx, const std::string& clientName, const std::string& subscriptionName) const {
  Call c = call(*client, "GET",
                subscriptionPath(
                    "/nodes/datalayer/subscriptions/clients/{ClientName}/subscriptions/{SubscriptionName}/nodes",
                    clientName, subscriptionName),
                {400, 401, 403, 404, 500});
  return Tag::execute<Problem, DlarString>(*client, ctx, c);
}

ApiResult<SubscriptionProperties> SubscriptionInformationApiService::GetClientSubscriptionProperties(
    const Context* ctx, const std::string& clientName, const std::string& subscriptionName) const {
  Call c = call(*client, "GET",
                subscriptionPath(
                    "/nodes/datalayer/subscriptions/clients/{ClientName}/subscriptions/{SubscriptionName}/properties",
                    clientName, subscriptionName),
                {400, 401, 403, 404, 500});
  return Tag::execute<Problem, SubscriptionProperties>(*client, ctx, c);
}

ApiResult<Reflection> TypesApiService::ReadTypeNode(const Context* ctx, const std::string& typeName) const {
  Call c = call(*client, "GET", replacePathParam("/types/{TypeName}", "{TypeName}", typeName), {400, 401, 403, 404, 500});
  c.accepts = {"application/json", "application/octet-stream", "plain/text"};
  return Tag::execute<Problem, Reflection>(*client, ctx, c);
}

}  // namespace tessarineclient
