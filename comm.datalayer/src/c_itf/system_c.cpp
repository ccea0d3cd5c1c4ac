// Exported C functions of the system, its factory, real-time memories and
// the JSON converter.

#include <memory>
#include <new>
#include <string>

#include "comm/datalayer/c/datalayer_system_c.h"
#include "comm/datalayer/datalayer_system.h"
#include "broker.h"
#include "client.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"
#include "provider.h"
#include "comm/datalayer/flatbufferjson.h"
#include "inproc_endpoints.h"

using comm::datalayer::DatalayerSystem;
using comm::datalayer::DlResult;
using comm::datalayer::Factory;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::IMemoryOwner;
using comm::datalayer::IMemoryUser;
using comm::datalayer::MemoryType;
using comm::datalayer::Variant;

namespace {

using OwnerHolder = std::shared_ptr<IMemoryOwner>;
using UserHolder = std::shared_ptr<IMemoryUser>;

DatalayerSystem* asSystem(DLR_SYSTEM system) { return static_cast<DatalayerSystem*>(system); }
Factory* asFactory(DLR_FACTORY factory) { return static_cast<Factory*>(factory); }
IFlatbufferJson* asConverter(DLR_CONVERTER converter) { return static_cast<IFlatbufferJson*>(converter); }

// Text with its terminating NUL into a string variant, old content released.
void storeText(DLR_VARIANT target, const std::string& text) {
  if (target != nullptr) static_cast<Variant*>(target)->setValue(text);
}

template <typename Holder>
auto* objectOf(void* holder) {
  return holder != nullptr ? static_cast<Holder*>(holder)->get() : nullptr;
}

}  // namespace

extern "C" {

DLR_SYSTEM DLR_systemCreate(const char* basePath) {
  try {
    return new DatalayerSystem(basePath != nullptr ? basePath : "");
  } catch (const std::exception&) {
    return nullptr;
  }
}

void DLR_systemDelete(DLR_SYSTEM system) { delete asSystem(system); }

void DLR_systemStart(DLR_SYSTEM system, bool startBroker) {
  if (system == nullptr) return;
  try {
    asSystem(system)->start(startBroker);
  } catch (const std::exception&) {
    // A part that failed is released again; the system reports it by the
    // parts that are missing.
  }
}

DLR_RESULT DLR_systemStop(DLR_SYSTEM system, bool flag) {
  if (system == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asSystem(system)->stop(flag)));
}

DLR_FACTORY DLR_systemFactory(DLR_SYSTEM system) {
  if (system == nullptr) return nullptr;
  return asSystem(system)->factory();
}

DLR_CONVERTER DLR_systemJsonConverter(DLR_SYSTEM system) {
  if (system == nullptr) return nullptr;
  return asSystem(system)->jsonConverter();
}

void DLR_systemSetBfbsPath(DLR_SYSTEM, const char*) {}

DLR_CLIENT DLR_factoryCreateClient(DLR_FACTORY factory, const char* connectionString) {
  if (factory == nullptr) return nullptr;
  return asFactory(factory)->createClient2(connectionString != nullptr ? connectionString
                                                                       : comm::datalayer::endpoints::kInprocFrontend);
}

DLR_PROVIDER DLR_factoryCreateProvider(DLR_FACTORY factory, const char* connectionString) {
  if (factory == nullptr) return nullptr;
  return asFactory(factory)->createProvider2(connectionString != nullptr ? connectionString
                                                                         : comm::datalayer::endpoints::kInprocBackend);
}

DLR_RESULT DLR_factoryCreateMemorySync(DLR_FACTORY factory, DLR_MEMORYOWNER* owner, const char* address,
                                       DLR_PROVIDER provider, uint64_t sizeBytes, DLR_MEMORYTYPE type) {
  if (factory == nullptr || owner == nullptr || address == nullptr) return DL_INVALID_HANDLE;
  auto* holder = new (std::nothrow) OwnerHolder();
  if (holder == nullptr) return DL_OUT_OF_MEMORY;
  *owner = holder;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asFactory(factory)
      ->createMemorySync(*holder, address, static_cast<comm::datalayer::IProvider*>(provider), sizeBytes,
                         static_cast<MemoryType>(static_cast<int8_t>(type)))));
}

DLR_RESULT DLR_factoryDeleteMemorySync(DLR_FACTORY factory, DLR_MEMORYOWNER owner) {
  if (factory == nullptr || owner == nullptr) return DL_INVALID_HANDLE;
  auto* holder = static_cast<OwnerHolder*>(owner);
  const DlResult result = asFactory(factory)->deleteMemorySync(*holder);
  delete holder;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_factoryOpenMemory(DLR_FACTORY factory, DLR_MEMORYUSER* user, const char* address) {
  if (factory == nullptr || user == nullptr || address == nullptr) return DL_INVALID_HANDLE;
  auto* holder = new (std::nothrow) UserHolder();
  if (holder == nullptr) return DL_OUT_OF_MEMORY;
  *user = holder;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asFactory(factory)->openMemory(*holder, address)));
}

DLR_RESULT DLR_factoryCloseMemory(DLR_FACTORY factory, DLR_MEMORYUSER user) {
  if (factory == nullptr || user == nullptr) return DL_INVALID_HANDLE;
  auto* holder = static_cast<UserHolder*>(user);
  const DlResult result = asFactory(factory)->closeMemory(*holder);
  delete holder;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

#define DLR_MEMORY_CHECK(object)                  \
  if ((object) == nullptr) return DL_RT_NOTOPEN

DLR_RESULT DLR_ownerBeginAccess(DLR_MEMORYOWNER owner, int8_t** data, uint32_t revision) {
  IMemoryOwner* object = objectOf<OwnerHolder>(owner);
  DLR_MEMORY_CHECK(object);
  if (data == nullptr) return DL_INVALID_HANDLE;
  uint8_t* area = nullptr;
  const DlResult result = object->beginAccess(area, revision);
  *data = reinterpret_cast<int8_t*>(area);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_ownerEndAccess(DLR_MEMORYOWNER owner) {
  IMemoryOwner* object = objectOf<OwnerHolder>(owner);
  DLR_MEMORY_CHECK(object);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->endAccess()));
}

DLR_RESULT DLR_ownerGetSize(DLR_MEMORYOWNER owner, uint64_t* size) {
  IMemoryOwner* object = objectOf<OwnerHolder>(owner);
  DLR_MEMORY_CHECK(object);
  if (size == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->getSize(*size)));
}

DLR_RESULT DLR_ownerGetType(DLR_MEMORYOWNER owner, DLR_MEMORYTYPE* type) {
  IMemoryOwner* object = objectOf<OwnerHolder>(owner);
  DLR_MEMORY_CHECK(object);
  if (type == nullptr) return DL_INVALID_HANDLE;
  MemoryType value = MemoryType::Unknown;
  const DlResult result = object->getType(value);
  *type = static_cast<DLR_MEMORYTYPE>(static_cast<int32_t>(static_cast<int8_t>(value)));
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_ownerGetMemoryMap(DLR_MEMORYOWNER owner, DLR_VARIANT map) {
  IMemoryOwner* object = objectOf<OwnerHolder>(owner);
  DLR_MEMORY_CHECK(object);
  if (map == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->getMemoryMap(*static_cast<Variant*>(map))));
}

DLR_RESULT DLR_ownerSetMemoryMap(DLR_MEMORYOWNER owner, const DLR_VARIANT map) {
  IMemoryOwner* object = objectOf<OwnerHolder>(owner);
  DLR_MEMORY_CHECK(object);
  if (map == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->setMemoryMap(*static_cast<const Variant*>(map))));
}

DLR_RESULT DLR_userBeginAccess(DLR_MEMORYUSER user, int8_t** data, uint32_t revision) {
  IMemoryUser* object = objectOf<UserHolder>(user);
  DLR_MEMORY_CHECK(object);
  if (data == nullptr) return DL_INVALID_HANDLE;
  uint8_t* area = nullptr;
  const DlResult result = object->beginAccess(area, revision);
  *data = reinterpret_cast<int8_t*>(area);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_userEndAccess(DLR_MEMORYUSER user) {
  IMemoryUser* object = objectOf<UserHolder>(user);
  DLR_MEMORY_CHECK(object);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->endAccess()));
}

DLR_RESULT DLR_userGetSize(DLR_MEMORYUSER user, uint64_t* size) {
  IMemoryUser* object = objectOf<UserHolder>(user);
  DLR_MEMORY_CHECK(object);
  if (size == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->getSize(*size)));
}

DLR_RESULT DLR_userGetType(DLR_MEMORYUSER user, DLR_MEMORYTYPE* type) {
  IMemoryUser* object = objectOf<UserHolder>(user);
  DLR_MEMORY_CHECK(object);
  if (type == nullptr) return DL_INVALID_HANDLE;
  MemoryType value = MemoryType::Unknown;
  const DlResult result = object->getType(value);
  *type = static_cast<DLR_MEMORYTYPE>(static_cast<int32_t>(static_cast<int8_t>(value)));
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_userGetMemoryMap(DLR_MEMORYUSER user, DLR_VARIANT map) {
  IMemoryUser* object = objectOf<UserHolder>(user);
  DLR_MEMORY_CHECK(object);
  if (map == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(object->getMemoryMap(*static_cast<Variant*>(map))));
}

#undef DLR_MEMORY_CHECK

DLR_RESULT DLR_converterGenerateJsonSimple(DLR_CONVERTER converter, const DLR_VARIANT data, DLR_VARIANT json,
                                           int32_t indentStep) {
  if (converter == nullptr || data == nullptr) return DL_INVALID_HANDLE;
  std::string text;
  const DlResult result = asConverter(converter)->generateJson(*static_cast<const Variant*>(data), text, indentStep);
  storeText(json, text);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_converterGenerateJsonComplex(DLR_CONVERTER converter, const DLR_VARIANT data,
                                            const DLR_VARIANT type, DLR_VARIANT json, int32_t indentStep) {
  if (converter == nullptr || data == nullptr || type == nullptr) return DL_INVALID_HANDLE;
  std::string text;
  const DlResult result = asConverter(converter)->generateJson(
      *static_cast<const Variant*>(data), *static_cast<const Variant*>(type), text, indentStep);
  storeText(json, text);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_converterParseJsonSimple(DLR_CONVERTER converter, const char* json, DLR_VARIANT data,
                                        DLR_VARIANT error) {
  if (converter == nullptr || json == nullptr || data == nullptr) return DL_INVALID_HANDLE;
  std::string errorText;
  const DlResult result = asConverter(converter)->parseJson(json, *static_cast<Variant*>(data), &errorText);
  storeText(error, errorText);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_converterParseJsonComplex(DLR_CONVERTER converter, const char* json, const DLR_VARIANT type,
                                         DLR_VARIANT data, DLR_VARIANT error) {
  if (converter == nullptr || json == nullptr || type == nullptr) return DL_INVALID_HANDLE;
  // A missing output is the converter's to answer; the error text is
  // written all the same.
  std::string errorText;
  const DlResult result = asConverter(converter)->parseJson(json, *static_cast<const Variant*>(type),
                                                            static_cast<Variant*>(data), &errorText);
  storeText(error, errorText);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

DLR_RESULT DLR_converterGetSchema(DLR_CONVERTER converter, DLR_SCHEMA schema, DLR_VARIANT out) {
  if (converter == nullptr) return DL_INVALID_HANDLE;
  // A null output is the converter's to answer (DL_FAILED).
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asConverter(converter)
      ->getType(static_cast<IFlatbufferJson::Schema>(schema), static_cast<Variant*>(out))));
}

}  // extern "C"
