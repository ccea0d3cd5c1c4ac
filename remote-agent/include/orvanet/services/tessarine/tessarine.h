#pragma once

// The data layer's REST service as the agent's core holds it: the node read
// and write of the client's generic service.

#include <memory>
#include <string>

#include "orvanet/services/tessarine/client/client.h"

namespace tessarine {

namespace ts = tessarineclient;

class GenericApi {
 public:
  virtual ~GenericApi() = default;
  virtual ts::ApiResult<ts::OneOfDataMetaDataBrowseData> ReadNode(const ts::Context* ctx, const std::string& nodeName,
                                                                  const ts::ReadNodeOpts* opts) = 0;
  virtual ts::ApiResult<void> UpdateNode(const ts::Context* ctx, const std::string& nodeName,
                                         const ts::UpdateNodeOpts* opts) = 0;
};

// The client's generic service behind that interface; the client lives as
// long as the interface.
inline std::shared_ptr<GenericApi> NewGenericApi(std::shared_ptr<ts::APIClient> client) {
  class Service final : public orvanet::openapi::Over<GenericApi, ts::APIClient> {
   public:
    using Over::Over;
    ts::ApiResult<ts::OneOfDataMetaDataBrowseData> ReadNode(const ts::Context* ctx, const std::string& nodeName,
                                                            const ts::ReadNodeOpts* opts) override {
      return client->GenericApi.ReadNode(ctx, nodeName, opts);
    }
    ts::ApiResult<void> UpdateNode(const ts::Context* ctx, const std::string& nodeName,
                                   const ts::UpdateNodeOpts* opts) override {
      return client->GenericApi.UpdateNode(ctx, nodeName, opts);
    }
  };
  return std::make_shared<Service>(std::move(client));
}

}  // namespace tessarine
