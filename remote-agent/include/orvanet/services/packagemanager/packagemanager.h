#pragma once

// The package manager as the agent's core holds it: the operations of the
// client's packages, tasks and manifests services that the core calls.

#include <memory>
#include <string>
#include <vector>

#include "orvanet/services/packagemanager/client/client.h"

namespace packagemanager {

namespace pm = packagemanagerclient;

class PackagesApi {
 public:
  virtual ~PackagesApi() = default;
  virtual pm::ApiResult<pm::InstalledPackage> GetPackageById(const pm::Context* ctx, const std::string& packageId,
                                                             const pm::GetPackageByIdOpts* opts) = 0;
  virtual pm::ApiResult<pm::Snap> GetPackageDetailsById(const pm::Context* ctx, const std::string& packageId) = 0;
  virtual pm::ApiResult<std::vector<pm::InstalledPackage>> GetPackages(const pm::Context* ctx) = 0;
  virtual pm::ApiResult<void> InstallPackageFromUpload(const pm::Context* ctx,
                                                       pm::InstallPackageFromUploadOpts* opts) = 0;
};

class TasksApi {
 public:
  virtual ~TasksApi() = default;
  virtual pm::ApiResult<pm::OneOfTasks> CreateTask(const pm::Context* ctx, const pm::CreateTaskOpts* opts) = 0;
  virtual pm::ApiResult<pm::OneOfTasks> GetTask(const pm::Context* ctx, const std::string& taskId) = 0;
};

class ManifestsApi {
 public:
  virtual ~ManifestsApi() = default;
  virtual pm::ApiResult<std::vector<pm::PackageManifest>> GetManifests(const pm::Context* ctx) = 0;
};

// The client's services behind those interfaces; the client lives as long
// as each interface.
inline std::shared_ptr<PackagesApi> NewPackagesApi(std::shared_ptr<pm::APIClient> client) {
  class Service final : public orvanet::openapi::Over<PackagesApi, pm::APIClient> {
   public:
    using Over::Over;
    pm::ApiResult<pm::InstalledPackage> GetPackageById(const pm::Context* ctx, const std::string& packageId,
                                                       const pm::GetPackageByIdOpts* opts) override {
      return client->PackagesApi.GetPackageById(ctx, packageId, opts);
    }
    pm::ApiResult<pm::Snap> GetPackageDetailsById(const pm::Context* ctx, const std::string& packageId) override {
      return client->PackagesApi.GetPackageDetailsById(ctx, packageId);
    }
    pm::ApiResult<std::vector<pm::InstalledPackage>> GetPackages(const pm::Context* ctx) override {
      return client->PackagesApi.GetPackages(ctx);
    }
    pm::ApiResult<void> InstallPackageFromUpload(const pm::Context* ctx,
                                                 pm::InstallPackageFromUploadOpts* opts) override {
      return client->PackagesApi.InstallPackageFromUpload(ctx, opts);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<TasksApi> NewTasksApi(std::shared_ptr<pm::APIClient> client) {
  class Service final : public orvanet::openapi::Over<TasksApi, pm::APIClient> {
   public:
    using Over::Over;
    pm::ApiResult<pm::OneOfTasks> CreateTask(const pm::Context* ctx, const pm::CreateTaskOpts* opts) override {
      return client->TasksApi.CreateTask(ctx, opts);
    }
    pm::ApiResult<pm::OneOfTasks> GetTask(const pm::Context* ctx, const std::string& taskId) override {
      return client->TasksApi.GetTask(ctx, taskId);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<ManifestsApi> NewManifestsApi(std::shared_ptr<pm::APIClient> client) {
  class Service final : public orvanet::openapi::Over<ManifestsApi, pm::APIClient> {
   public:
    using Over::Over;
    pm::ApiResult<std::vector<pm::PackageManifest>> GetManifests(const pm::Context* ctx) override {
      return client->ManifestsApi.GetManifests(ctx);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

}  // namespace packagemanager
