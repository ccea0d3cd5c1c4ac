#pragma once

// The certificate manager as the agent's core holds it: the one operation
// of each of the client's certificates, keys and tasks services that the
// core calls.

#include <memory>
#include <string>
#include <vector>

#include "orvanet/services/certificatemanager/client/client.h"

namespace certificatemanager {

namespace cm = certificatemanagerclient;

class CertificatesApi {
 public:
  virtual ~CertificatesApi() = default;
  virtual cm::ApiResult<std::vector<cm::Certificate>> GetCertificatesOfApplication(
      const cm::Context* ctx, const std::string& applicationId) = 0;
};

class KeysApi {
 public:
  virtual ~KeysApi() = default;
  virtual cm::ApiResult<std::vector<cm::Key>> GetKeysOfApplication(const cm::Context* ctx,
                                                                   const std::string& applicationId) = 0;
};

class TasksApi {
 public:
  virtual ~TasksApi() = default;
  virtual cm::ApiResult<cm::Task> CreateTask(const cm::Context* ctx, const cm::CreateTaskOpts* opts) = 0;
};

// The client's services behind those interfaces; the client lives as long
// as each interface.
inline std::shared_ptr<CertificatesApi> NewCertificatesApi(std::shared_ptr<cm::APIClient> client) {
  class Service final : public orvanet::openapi::Over<CertificatesApi, cm::APIClient> {
   public:
    using Over::Over;
    cm::ApiResult<std::vector<cm::Certificate>> GetCertificatesOfApplication(
        const cm::Context* ctx, const std::string& applicationId) override {
      return client->CertificatesApi.GetCertificatesOfApplication(ctx, applicationId);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<KeysApi> NewKeysApi(std::shared_ptr<cm::APIClient> client) {
  class Service final : public orvanet::openapi::Over<KeysApi, cm::APIClient> {
   public:
    using Over::Over;
    cm::ApiResult<std::vector<cm::Key>> GetKeysOfApplication(const cm::Context* ctx,
                                                             const std::string& applicationId) override {
      return client->KeysApi.GetKeysOfApplication(ctx, applicationId);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<TasksApi> NewTasksApi(std::shared_ptr<cm::APIClient> client) {
  class Service final : public orvanet::openapi::Over<TasksApi, cm::APIClient> {
   public:
    using Over::Over;
    cm::ApiResult<cm::Task> CreateTask(const cm::Context* ctx, const cm::CreateTaskOpts* opts) override {
      return client->TasksApi.CreateTask(ctx, opts);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

}  // namespace certificatemanager
