#include "orvanet/services/certificatemanager/client/client.h"

namespace certificatemanagerclient {

using orvanet::openapi::Call;
using orvanet::openapi::FilePart;
using orvanet::openapi::holds;
using orvanet::openapi::replacePathParam;

namespace {

Call get(const APIClient& client, const std::string& path, std::set<int> errors) {
  Call call;
  call.method = "GET";
  call.url = Tag::configuration(client)->BasePath + path;
  call.accepts = {"application/json"};
  call.errorModels = std::move(errors);
  return call;
}

std::string app(const std::string& path, const std::string& applicationId) {
  return replacePathParam(path, "{applicationId}", applicationId);
}

// The upload form: "category" when set, then the file's bytes as "file".
template <class Upload>
ApiError uploadForm(Upload upload, Call& call) {
  if (!upload.Category.empty()) call.form["category"] = {upload.Category};
  if (upload.File) {
    std::string bytes;
    if (ApiError e = upload.File->readAllAndClose(bytes)) return e;
    call.file = FilePart{"file", upload.File->name, std::move(bytes)};
  }
  return ApiError();
}

}  // namespace

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("https://localhost/certificate-manager/api/v2", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

ApiResult<std::vector<Application>> ApplicationsApiService::GetAllApplications(const Context* ctx) const {
  Call call = get(*client, "/applications", {401, 403, 500});
  return Tag::execute<Problem, std::vector<Application>>(*client, ctx, call);
}

ApiResult<Application> ApplicationsApiService::GetApplication(const Context* ctx,
                                                              const std::string& applicationId) const {
  Call call = get(*client, app("/applications/{applicationId}", applicationId), {401, 403, 404, 500});
  return Tag::execute<Problem, Application>(*client, ctx, call);
}

ApiResult<std::vector<Certificate>> CertificatesApiService::AddCertificateToApplication(
    const Context* ctx, const std::string& applicationId, const AddCertificateToApplicationOpts* opts) const {
  Call call = get(*client, app("/applications/{applicationId}/certificates", applicationId), {400, 401, 403, 500});
  call.method = "POST";
  call.contentTypes = {"multipart/form-data"};
  if (opts != nullptr && opts->InlineObject.has_value()) {
    const auto* upload = holds<certificatemanagerclient::InlineObject>(opts->InlineObject);
    if (upload == nullptr) {
      return {{}, std::nullopt, ApiError(ErrorCode::InvalidArgument, "inlineObject should be InlineObject")};
    }
    if (ApiError e = uploadForm(*upload, call)) return {{}, std::nullopt, e};
  }
  return Tag::execute<Problem, std::vector<Certificate>>(*client, ctx, call);
}

ApiResult<Certificate> CertificatesApiService::GetCertificateOfApplication(const Context* ctx,
                                                                          const std::string& applicationId,
                                                                          const std::string& certificateId) const {
  Call call = get(*client,
                  replacePathParam(app("/applications/{applicationId}/certificates/{certificateId}", applicationId),
                                   "{certificateId}", certificateId),
                  {401, 403, 500});
  return Tag::execute<Problem, Certificate>(*client, ctx, call);
}

ApiResult<std::vector<Certificate>> CertificatesApiService::GetCertificatesOfApplication(
    const Context* ctx, const std::string& applicationId) const {
  Call call = get(*client, app("/applications/{applicationId}/certificates", applicationId), {401, 403, 500});
  return Tag::execute<Problem, std::vector<Certificate>>(*client, ctx, call);
}

ApiResult<void> CertificatesApiService::RemoveCertificateFromApplication(const Context* ctx,
                                                                        const std::string& applicationId,
                                                                        const std::string& certificateId) const {
  Call call = get(*client,
                  replacePathParam(app("/applications/{applicationId}/certificates/{certificateId}", applicationId),
                                   "{certificateId}", certificateId),
                  {400, 401, 403, 404, 500});
  call.method = "DELETE";
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<Key> KeysApiService::AddKeyToApplication(const Context* ctx, const std::string& applicationId,
                                                   const AddKeyToApplicationOpts* opts) const {
  Call call = get(*client, app("/applications/{applicationId}/keys", applicationId), {400, 401, 403, 500});
  call.method = "POST";
  // The service also offers JSON here; the client always sends the form.
  call.contentTypes = {"multipart/form-data"};
  if (opts != nullptr && opts->InlineObject1.has_value()) {
    const auto* upload = holds<certificatemanagerclient::InlineObject1>(opts->InlineObject1);
    if (upload == nullptr) {
      return {{}, std::nullopt, ApiError(ErrorCode::InvalidArgument, "inlineObject1 should be InlineObject1")};
    }
    if (ApiError e = uploadForm(*upload, call)) return {{}, std::nullopt, e};
  }
  return Tag::execute<Problem, Key>(*client, ctx, call);
}

ApiResult<void> KeysApiService::DeleteKeyFromApplication(const Context* ctx, const std::string& applicationId,
                                                         const std::string& keyId) const {
  Call call = get(*client,
                  replacePathParam(app("/applications/{applicationId}/keys/{keyId}", applicationId), "{keyId}", keyId),
                  {400, 401, 403, 404, 500});
  call.method = "DELETE";
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<Key> KeysApiService::GetKeyOfApplication(const Context* ctx, const std::string& applicationId,
                                                   const std::string& keyId) const {
  Call call = get(*client,
                  replacePathParam(app("/applications/{applicationId}/keys/{keyId}", applicationId), "{keyId}", keyId),
                  {401, 403, 500});
  return Tag::execute<Problem, Key>(*client, ctx, call);
}

ApiResult<std::vector<Key>> KeysApiService::GetKeysOfApplication(const Context* ctx,
                                                                 const std::string& applicationId) const {
  Call call = get(*client, app("/applications/{applicationId}/keys", applicationId), {401, 403, 500});
  return Tag::execute<Problem, std::vector<Key>>(*client, ctx, call);
}

ApiResult<Task> TasksApiService::CreateTask(const Context* ctx, const CreateTaskOpts* opts) const {
  Call call = get(*client, "/tasks", {401, 403, 500});
  call.method = "POST";
  call.contentTypes = {"application/json"};
  if (opts != nullptr && opts->Task.has_value()) {
    const auto* task = holds<certificatemanagerclient::Task>(opts->Task);
    if (task == nullptr) return {{}, std::nullopt, ApiError(ErrorCode::InvalidArgument, "task should be Task")};
    call.body = Body::json(*task);
  }
  return Tag::execute<Problem, Task>(*client, ctx, call);
}

}  // namespace certificatemanagerclient
