#pragma once

// The type plate service as the agent's core uses it: the one operation of
// the system information client that the devices call.

#include <memory>

#include "orvanet/services/systeminfo/client/client.h"

namespace systeminfo {

class TypePlateApi {
 public:
  virtual ~TypePlateApi() = default;
  virtual ApiResult<TypePlate> GetTypePlate(const Context* ctx) = 0;
};

// The client's type plate service behind that interface; the client lives
// as long as the interface.
inline std::shared_ptr<TypePlateApi> NewTypePlateApi(std::shared_ptr<APIClient> client) {
  class Service final : public orvanet::openapi::Over<TypePlateApi, APIClient> {
   public:
    using Over::Over;
    ApiResult<TypePlate> GetTypePlate(const Context* ctx) override { return client->TypePlateApi.GetTypePlate(ctx); }
  };
  return std::make_shared<Service>(std::move(client));
}

}  // namespace systeminfo
