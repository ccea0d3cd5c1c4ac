#pragma once

// The file retrieval client as the agent's core holds it: the download
// operation, and the client's base path and configuration, which the core
// sets before each download.

#include <memory>
#include <string>

#include "orvanet/services/fileretrieval/client/client.h"

namespace fileretrieval {

namespace fr = fileretrievalclient;

class FileRetrievalApi {
 public:
  virtual ~FileRetrievalApi() = default;
  virtual fr::ApiResult<std::string> GetFileFromFileRetrieval(const fr::Context* ctx, const std::string& artifactId) = 0;
};

class Client {
 public:
  virtual ~Client() = default;
  virtual void ChangeBasePath(const std::string& path) = 0;
  virtual const std::shared_ptr<fr::Configuration>& GetConfiguration() const = 0;
};

// The client's service and the client itself behind those interfaces; the
// client lives as long as each interface.
inline std::shared_ptr<FileRetrievalApi> NewFileRetrievalApi(std::shared_ptr<fr::APIClient> client) {
  class Service final : public orvanet::openapi::Over<FileRetrievalApi, fr::APIClient> {
   public:
    using Over::Over;
    fr::ApiResult<std::string> GetFileFromFileRetrieval(const fr::Context* ctx, const std::string& artifactId) override {
      return client->DefaultApi.GetFileFromFileRetrieval(ctx, artifactId);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

inline std::shared_ptr<Client> NewClient(std::shared_ptr<fr::APIClient> client) {
  class Holder final : public orvanet::openapi::Over<Client, fr::APIClient> {
   public:
    using Over::Over;
    void ChangeBasePath(const std::string& path) override { client->ChangeBasePath(path); }
    const std::shared_ptr<fr::Configuration>& GetConfiguration() const override { return client->GetConfiguration(); }
  };
  return std::make_shared<Holder>(std::move(client));
}

}  // namespace fileretrieval
