// The system's table of function pointers for callers outside the library.

#include "comm/datalayer/datalayer_c_itf.h"

#include <cstring>

#include "comm/datalayer/datalayer_system.h"
#include "broker.h"
#include "client.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"
#include "provider.h"
#include "comm/datalayer/iprovider.h"

namespace comm::datalayer {

namespace {

IClient* asClient(void* handle) { return static_cast<IClient*>(handle); }
IProvider* asProvider(void* handle) { return static_cast<IProvider*>(handle); }
DatalayerSystem* asSystem(void* handle) { return static_cast<DatalayerSystem*>(handle); }

}  // namespace

// Names of the slots' functions, for callers that link against the library.
IClient* DLR_cCreateClient(void* system, const std::string& connection) {
  if (system == nullptr) return nullptr;
  Factory* factory = asSystem(system)->factory();
  return factory != nullptr ? factory->createClient2(connection) : nullptr;
}

IProvider* DLR_cCreateProvider(void* system, const std::string& connection) {
  if (system == nullptr) return nullptr;
  Factory* factory = asSystem(system)->factory();
  return factory != nullptr ? factory->createProvider2(connection) : nullptr;
}

DlResult DLR_cDeleteClient(void* client) {
  if (client == nullptr) return DL_INVALID_HANDLE;
  delete asClient(client);
  return DL_OK;
}

DlResult DLR_cDeleteProvider(void* provider) {
  if (provider == nullptr) return DL_INVALID_HANDLE;
  delete asProvider(provider);
  return DL_OK;
}

DlResult DLR_cPersistNvram(void* system) {
  if (system == nullptr) return DL_INVALID_HANDLE;
  return asSystem(system)->persistNvram();
}

DlResult DLR_cFlatc(const Variant& arguments, Variant& result) {
  Flatc flatc(arguments);
  return flatc.compile(result);
}

#define DLR_CLIENT_CALL(call) \
  if (client == nullptr) return DL_INVALID_HANDLE; \
  return asClient(client)->call

#define DLR_PROVIDER_CALL(call) \
  if (provider == nullptr) return DL_INVALID_HANDLE; \
  return asProvider(provider)->call

DatalayerCItf getDatalayerCItf(DatalayerSystem* system) {
  DatalayerCItf itf;
  std::memset(&itf, 0, sizeof itf);
  itf.system = system;
  itf.createClient = &DLR_cCreateClient;
  itf.createProvider = &DLR_cCreateProvider;
  itf.deleteClient = &DLR_cDeleteClient;
  itf.deleteProvider = &DLR_cDeleteProvider;
  itf.pingAsync = [](void* client, const DlrAsyncCallback& cb) -> DlResult { DLR_CLIENT_CALL(pingAsync(cb)); };
  itf.createAsync = [](void* client, const std::string& a, const Variant& d, const DlrAsyncCallback& cb,
                       const std::string& t) -> DlResult { DLR_CLIENT_CALL(createAsync(a, d, cb, t)); };
  itf.removeAsync = [](void* client, const std::string& a, const DlrAsyncCallback& cb,
                       const std::string& t) -> DlResult { DLR_CLIENT_CALL(removeAsync(a, cb, t)); };
  itf.browseAsync = [](void* client, const std::string& a, const DlrAsyncCallback& cb,
                       const std::string& t) -> DlResult { DLR_CLIENT_CALL(browseAsync(a, cb, t)); };
  itf.readAsync = [](void* client, const std::string& a, const Variant& d, const DlrAsyncCallback& cb,
                     const std::string& t) -> DlResult { DLR_CLIENT_CALL(readAsync(a, d, cb, t)); };
  itf.writeAsync = [](void* client, const std::string& a, const Variant& d, const DlrAsyncCallback& cb,
                      const std::string& t) -> DlResult { DLR_CLIENT_CALL(writeAsync(a, d, cb, t)); };
  itf.metadataAsync = [](void* client, const std::string& a, const DlrAsyncCallback& cb,
                         const std::string& t) -> DlResult { DLR_CLIENT_CALL(metadataAsync(a, cb, t)); };
  itf.pingSync = [](void* client) -> DlResult { DLR_CLIENT_CALL(pingSync()); };
  itf.createSync = [](void* client, const std::string& a, Variant* d, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(createSync(a, d, t));
  };
  itf.removeSync = [](void* client, const std::string& a, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(removeSync(a, t));
  };
  itf.browseSync = [](void* client, const std::string& a, Variant* d, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(browseSync(a, d, t));
  };
  itf.readSync = [](void* client, const std::string& a, Variant* d, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(readSync(a, d, t));
  };
  itf.writeSync = [](void* client, const std::string& a, Variant* d, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(writeSync(a, d, t));
  };
  itf.metadataSync = [](void* client, const std::string& a, Variant* d, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(metadataSync(a, d, t));
  };
  itf.setTimeout = [](void* client, TimeoutSetting s, uint32_t v) -> DlResult { DLR_CLIENT_CALL(setTimeout(s, v)); };
  itf.isConnected = [](void* client) -> bool { return client != nullptr && asClient(client)->isConnected(); };
  itf.setAuthToken = [](void* client, const std::string& token) {
    if (client != nullptr) asClient(client)->setAuthToken(token);
  };
  itf.getAuthToken = [](void* client) -> std::string {
    return client != nullptr ? asClient(client)->getAuthToken() : std::string();
  };
  itf.createSubscriptionSync = [](void* client, const Variant& p, const DlrNotifyCallback& n,
                                  const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(createSubscriptionSync(p, n, t));
  };
  itf.subscribeSyncAddress = [](void* client, const std::string& id, const std::string& a) -> DlResult {
    DLR_CLIENT_CALL(subscribeSync(id, a));
  };
  itf.subscribeSyncAddressSet = [](void* client, const std::string& id, const DlrAddressSet& a) -> DlResult {
    DLR_CLIENT_CALL(subscribeSync(id, a));
  };
  itf.unsubscribeSyncAddress = [](void* client, const std::string& id, const std::string& a) -> DlResult {
    DLR_CLIENT_CALL(unsubscribeSync(id, a));
  };
  itf.unsubscribeSyncAddressSet = [](void* client, const std::string& id, const DlrAddressSet& a) -> DlResult {
    DLR_CLIENT_CALL(unsubscribeSync(id, a));
  };
  itf.unsubscribeSync = [](void* client, const std::string& id) -> DlResult { DLR_CLIENT_CALL(unsubscribeSync(id)); };
  itf.createSubscriptionAsync = [](void* client, const Variant& p, const DlrNotifyCallback& n,
                                   const DlrAsyncCallback& cb, const std::string& t) -> DlResult {
    DLR_CLIENT_CALL(createSubscriptionAsync(p, n, cb, t));
  };
  itf.subscribeAsyncAddress = [](void* client, const std::string& id, const std::string& a,
                                 const DlrAsyncCallback& cb) -> DlResult { DLR_CLIENT_CALL(subscribeAsync(id, a, cb)); };
  itf.subscribeAsyncAddressSet = [](void* client, const std::string& id, const DlrAddressSet& a,
                                    const DlrAsyncCallback& cb) -> DlResult {
    DLR_CLIENT_CALL(subscribeAsync(id, a, cb));
  };
  itf.unsubscribeAsyncAddress = [](void* client, const std::string& id, const std::string& a,
                                   const DlrAsyncCallback& cb) -> DlResult {
    DLR_CLIENT_CALL(unsubscribeAsync(id, a, cb));
  };
  itf.unsubscribeAsyncAddressSet = [](void* client, const std::string& id, const DlrAddressSet& a,
                                      const DlrAsyncCallback& cb) -> DlResult {
    DLR_CLIENT_CALL(unsubscribeAsync(id, a, cb));
  };
  itf.unsubscribeAsync = [](void* client, const std::string& id, const DlrAsyncCallback& cb) -> DlResult {
    DLR_CLIENT_CALL(unsubscribeAsync(id, cb));
  };
  itf.readDetailSync = [](void* client, const std::string& a, Variant* d, Variant* detail,
                          const std::string& t) -> DlResult { DLR_CLIENT_CALL(readSync(a, d, detail, t)); };
  itf.readDetailAsync = [](void* client, const std::string& a, const Variant& d, const DlrDetailCallback& cb,
                           const std::string& t) -> DlResult { DLR_CLIENT_CALL(readAsync(a, d, cb, t)); };
  itf.persistNvram = &DLR_cPersistNvram;
  itf.registerTypeVariant = [](void* provider, const char* a, const Variant& v) -> DlResult {
    if (provider == nullptr) return DL_INVALID_HANDLE;
    if (a == nullptr) return DL_INVALID_ADDRESS;
    return asProvider(provider)->registerType(std::string(a), v);
  };
  itf.getRegisteredTypeVariant = [](void* provider, const char* a, Variant& v) -> DlResult {
    if (provider == nullptr) return DL_INVALID_HANDLE;
    if (a == nullptr) return DL_INVALID_ADDRESS;
    return asProvider(provider)->getRegisteredType(std::string(a), v);
  };
#define DLR_BULK_SLOTS(name)                                                                                   \
  itf.name##BulkSync = [](void* client, const DlrBulkRequests& r, DlrBulkResponses* out,                     \
                          const std::string& t) -> DlResult { DLR_CLIENT_CALL(name##BulkSync(r, out, t)); };  \
  itf.name##BulkAsync = [](void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb,                \
                           const std::string& t) -> DlResult { DLR_CLIENT_CALL(name##BulkAsync(r, cb, t)); };
  DLR_BULK_SLOTS(read)
  DLR_BULK_SLOTS(write)
  DLR_BULK_SLOTS(create)
  DLR_BULK_SLOTS(delete)
  DLR_BULK_SLOTS(browse)
  DLR_BULK_SLOTS(metadata)
#undef DLR_BULK_SLOTS
  itf.providerGetRegisteredNodePaths = [](void* provider, Variant& v) -> DlResult {
    DLR_PROVIDER_CALL(getRegisteredNodePaths(v));
  };
  itf.getConnectStatus = [](void* client) -> DlResult { DLR_CLIENT_CALL(getConnectStatus()); };
  itf.flatc = &DLR_cFlatc;
  itf.providerGetRejectedNodePaths = [](void* provider, Variant& v) -> DlResult {
    DLR_PROVIDER_CALL(getRejectedNodePaths(v));
  };
  itf.publishEvent = [](void* provider, const Variant& d, const Variant& i) -> DlResult {
    DLR_PROVIDER_CALL(publishEvent(d, i));
  };
  return itf;
}

}  // namespace comm::datalayer
