#include "orvanet/services/packagemanager/client/client.h"

namespace packagemanagerclient {

using orvanet::openapi::Call;
using orvanet::openapi::FilePart;
using orvanet::openapi::holds;
using orvanet::openapi::parameterToString;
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

std::string pkg(const std::string& path, const std::string& packageId) {
  return replacePathParam(path, "{packageId}", packageId);
}

}  // namespace

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("http://localhost/package-manager/api/v1", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

ApiResult<std::vector<PackageManifest>> ManifestsApiService::GetManifests(const Context* ctx) const {
  Call call = get(*client, "/manifests", {401, 500});
  return Tag::execute<Problem, std::vector<PackageManifest>>(*client, ctx, call);
}

ApiResult<InstalledPackage> PackagesApiService::GetPackageById(const Context* ctx, const std::string& packageId,
                                                               const GetPackageByIdOpts* opts) const {
  Call call = get(*client, pkg("/packages/{packageId}", packageId), {401, 403, 404, 500});
  if (opts != nullptr && opts->Query) call.query["query"].push_back(parameterToString(*opts->Query, ""));
  return Tag::execute<Problem, InstalledPackage>(*client, ctx, call);
}

ApiResult<Snap> PackagesApiService::GetPackageDetailsById(const Context* ctx, const std::string& packageId) const {
  Call call = get(*client, pkg("/packages/{packageId}/details", packageId), {401, 403, 404, 500});
  return Tag::execute<Problem, Snap>(*client, ctx, call);
}

ApiResult<std::string> PackagesApiService::GetPackageIcon(const Context* ctx, const std::string& packageId) const {
  Call call = get(*client, pkg("/packages/{packageId}/icon", packageId), {401, 403, 404, 500});
  call.accepts = {"image/png", "image/svg+xml", "application/json"};
  return Tag::execute<Problem, std::string>(*client, ctx, call);
}

ApiResult<PackageManifest> PackagesApiService::GetPackageManifestById(const Context* ctx,
                                                                      const std::string& packageId) const {
  Call call = get(*client, pkg("/packages/{packageId}/manifest", packageId), {401, 404, 500});
  return Tag::execute<Problem, PackageManifest>(*client, ctx, call);
}

ApiResult<std::vector<InstalledPackage>> PackagesApiService::GetPackages(const Context* ctx) const {
  Call call = get(*client, "/packages", {401, 403, 500});
  return Tag::execute<Problem, std::vector<InstalledPackage>>(*client, ctx, call);
}

ApiResult<void> PackagesApiService::InstallPackageFromUpload(const Context* ctx,
                                                             InstallPackageFromUploadOpts* opts) const {
  Call call = get(*client, "/packages", {400, 401, 403, 404, 500});
  call.method = "POST";
  call.contentTypes = {"multipart/form-data"};
  if (opts != nullptr && opts->File.has_value()) {
    auto* file = std::any_cast<OpenFile>(&*opts->File);
    if (file == nullptr) return {std::nullopt, ApiError(ErrorCode::InvalidArgument, "file should be an open file")};
    // The file passes to the operation, which closes it in every case.
    std::string bytes;
    if (ApiError e = file->readAllAndClose(bytes)) return {std::nullopt, e};
    call.file = FilePart{"file", file->name, std::move(bytes)};
  }
  if (opts != nullptr && opts->Update) call.form["update"].push_back(parameterToString(*opts->Update, ""));
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<Settings> SettingsApiService::GetSettings(const Context* ctx) const {
  Call call = get(*client, "/settings", {401, 403, 500});
  return Tag::execute<Problem, Settings>(*client, ctx, call);
}

ApiResult<void> SettingsApiService::UpdateSettings(const Context* ctx, const UpdateSettingsOpts* opts) const {
  Call call = get(*client, "/settings", {401, 403, 500});
  call.method = "PUT";
  call.contentTypes = {"application/json"};
  if (opts != nullptr && opts->Settings.has_value()) {
    const auto* settings = holds<packagemanagerclient::Settings>(opts->Settings);
    if (settings == nullptr) return {std::nullopt, ApiError(ErrorCode::InvalidArgument, "settings should be Settings")};
    call.body = Body::json(*settings);
  }
  return Tag::execute<Problem, void>(*client, ctx, call);
}

ApiResult<std::vector<AvailablePackage>> StoreApiService::FindStorePackages(const Context* ctx,
                                                                            const std::string& query) const {
  Call call = get(*client, "/brelmark/packages", {400, 403, 500});
  call.query["query"].push_back(parameterToString(query, ""));
  return Tag::execute<Problem, std::vector<AvailablePackage>>(*client, ctx, call);
}

ApiResult<AvailablePackage> StoreApiService::GetStorePackageById(const Context* ctx,
                                                                 const std::string& packageId) const {
  Call call = get(*client, pkg("/brelmark/packages/{packageId}", packageId), {400, 403, 500});
  return Tag::execute<Problem, AvailablePackage>(*client, ctx, call);
}

ApiResult<StoreState> StoreApiService::GetStoreState(const Context* ctx) const {
  Call call = get(*client, "/brelmark/state", {401, 403, 500});
  return Tag::execute<Problem, StoreState>(*client, ctx, call);
}

ApiResult<OneOfTasks> TasksApiService::CreateTask(const Context* ctx, const CreateTaskOpts* opts) const {
  Call call = get(*client, "/tasks", {401, 403, 500});
  call.method = "POST";
  call.contentTypes = {"application/json"};
  if (opts != nullptr && opts->OneOfTasks.has_value()) {
    const auto* task = holds<packagemanagerclient::OneOfTasks>(opts->OneOfTasks);
    if (task == nullptr) {
      return {{}, std::nullopt, ApiError(ErrorCode::InvalidArgument, "oneOfTasks should be OneOfTasks")};
    }
    call.body = Body::json(*task);
  }
  return Tag::execute<Problem, OneOfTasks>(*client, ctx, call);
}

ApiResult<OneOfTasks> TasksApiService::GetTask(const Context* ctx, const std::string& taskId) const {
  Call call = get(*client, replacePathParam("/tasks/{taskId}", "{taskId}", taskId), {401, 403, 404, 500});
  return Tag::execute<Problem, OneOfTasks>(*client, ctx, call);
}

ApiResult<std::vector<OneOfTasks>> TasksApiService::GetTasks(const Context* ctx) const {
  Call call = get(*client, "/tasks", {401, 403, 500});
  return Tag::execute<Problem, std::vector<OneOfTasks>>(*client, ctx, call);
}

}  // namespace packagemanagerclient
