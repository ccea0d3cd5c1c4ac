#include "orvanet/services/fileretrieval/client/client.h"

namespace fileretrievalclient {

using orvanet::openapi::Call;

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("http://localhost", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

std::shared_ptr<orvanet::openapi::StandardHttpClient> NewDownloadHttpClient(
    std::shared_ptr<const orvanet::openapi::TlsSettings> tls, size_t maxBodyBytes, std::chrono::milliseconds wait) {
  orvanet::openapi::HttpClientOptions options;
  options.tls = std::move(tls);
  options.maxBodyBytes = maxBodyBytes;
  options.connectTimeout = wait;
  options.readTimeout = wait;
  options.writeTimeout = wait;
  return std::make_shared<orvanet::openapi::StandardHttpClient>(options);
}

ApiResult<std::string> DefaultApiService::GetFileFromFileRetrieval(const Context* ctx,
                                                                   const std::string& artifactId) const {
  Call call;
  call.method = "GET";
  // Appended to the base path as it is: the id travels as its query.
  call.url = orvanet::openapi::replacePathParam(
      Tag::configuration(*client)->BasePath + "?artifactId={artifactId}", "{artifactId}", artifactId);
  call.accepts = {"octet-stream", "application/json"};
  call.errorModels = {404, 500};
  auto decoded = Tag::execute<Error, orvanet::json::Bytes>(*client, ctx, call);
  ApiResult<std::string> result;
  result.response = std::move(decoded.response);
  result.error = std::move(decoded.error);
  // The bytes are the result: a download is not held twice.
  if (!result.error) result.value = std::move(result.response->Body);
  return result;
}

}  // namespace fileretrievalclient
