#pragma once

// The factory interfaces of a data-layer system, as modules receive them.
// One chain of single inheritance; each successor only adds operations, so
// a holder of an older interface keeps working with a newer factory.
//
// The caller owns every client and provider it creates and deletes it when
// done; "intern" names the factory's shared internal client and provider,
// which callers never delete.

#include <functional>
#include <memory>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

class IDataLayerFactory {
 public:
  using MemoryOwnerCallback = std::function<void(DlResult result, std::shared_ptr<IMemoryOwner> owner)>;
  using MemoryCallback = std::function<void(DlResult result)>;

  virtual ~IDataLayerFactory() = default;
  virtual IClient* createClient(const std::string& connection) = 0;
  virtual IProvider* createProvider(const std::string& connection) = 0;
  // The callback runs exactly once, on the caller's thread, before return.
  virtual DlResult createMemoryAsync(const std::string& address, IProvider* provider, uint64_t sizeBytes,
                                     MemoryType type, Variant& data, const MemoryOwnerCallback& callback) = 0;
  virtual DlResult createMemorySync(std::shared_ptr<IMemoryOwner>& owner, const std::string& address,
                                    IProvider* provider, uint64_t sizeBytes, MemoryType type, Variant& data) = 0;
  virtual DlResult createMemoryAsync(const std::string& address, IProvider* provider, uint64_t sizeBytes,
                                     MemoryType type, const MemoryOwnerCallback& callback) = 0;
  virtual DlResult createMemorySync(std::shared_ptr<IMemoryOwner>& owner, const std::string& address,
                                    IProvider* provider, uint64_t sizeBytes, MemoryType type) = 0;
  virtual DlResult deleteMemoryAsync(std::shared_ptr<IMemoryOwner>& owner, const MemoryCallback& callback) = 0;
  virtual DlResult deleteMemorySync(std::shared_ptr<IMemoryOwner>& owner) = 0;
  virtual DlResult openMemory(std::shared_ptr<IMemoryUser>& user, const std::string& address) = 0;
  virtual DlResult closeMemory(std::shared_ptr<IMemoryUser>& user) = 0;
};

class IDataLayerFactory2 : public IDataLayerFactory {
 public:
  virtual IClient* createClient2(const std::string& connection) = 0;
  virtual IProvider* createProvider2(const std::string& connection) = 0;
};

class IDataLayerFactory3 : public IDataLayerFactory2 {
 public:
  virtual IClient* createClient3(const std::string& connection) = 0;
  virtual IProvider* createProvider3(const std::string& connection) = 0;
};

// The current interface; it adds no operation of its own.
class IDataLayerFactory4 : public IDataLayerFactory3 {};

}  // namespace comm::datalayer
