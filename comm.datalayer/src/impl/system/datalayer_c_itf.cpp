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

// These casts turn an opaque handle back into the type it was made from. A static_cast from void*
// checks nothing, so the handle has to be the very pointer that was handed out as IClient*,
// IProvider* or DatalayerSystem*; a pointer to a derived type turned into void* may hold another
// address. A client handle given to a provider slot would be used as the wrong type without any
// error.
IClient* asClient(void* handle) { return static_cast<IClient*>(handle); }
IProvider* asProvider(void* handle) { return static_cast<IProvider*>(handle); }
DatalayerSystem* asSystem(void* handle) { return static_cast<DatalayerSystem*>(handle); }

// The slots' functions: reached only through the table, not exported.
IClient* DLR_cCreateClient(void* system, const std::string& connection) {
  // A null system and a system without a factory both end in a null handle, not in an error code.
  // Passed on to a client slot, that null comes back as DL_INVALID_HANDLE or a neutral value.
  if (system == nullptr) return nullptr;
  Factory* factory = asSystem(system)->factory();
  return factory != nullptr ? factory->createClient2(connection) : nullptr;
}

// A provider made here is given back through deleteProvider, so that the delete runs inside the
// library and not in the caller's code.
IProvider* DLR_cCreateProvider(void* system, const std::string& connection) {
  if (system == nullptr) return nullptr;
  Factory* factory = asSystem(system)->factory();
  return factory != nullptr ? factory->createProvider2(connection) : nullptr;
}

// Only null is recognised as a bad handle. After DL_OK the pointer is dangling, so a handle goes
// in once, and no other call may still be using it.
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

// Takes the system itself as its handle, unlike the client and provider slots: retained data
// belongs to the whole system and not to one connection.
DlResult DLR_cPersistNvram(void* system) {
  if (system == nullptr) return DL_INVALID_HANDLE;
  return asSystem(system)->persistNvram();
}

// Needs no handle: the compiler object lives on the stack for this one call, and what it produces
// leaves through result.
DlResult DLR_cFlatc(const Variant& arguments, Variant& result) {
  Flatc flatc(arguments);
  return flatc.compile(result);
}

// Expands to two statements, the second without its semicolon, so it has to be the whole body of a
// function whose handle parameter is called client. The call is pasted as text after the arrow;
// its commas do no harm because they stand inside its own parentheses.
#define DLR_CLIENT_CALL(call)                      \
  if (client == nullptr) return DL_INVALID_HANDLE; \
  return asClient(client)->call

// The same pattern for functions whose handle parameter is called provider. It checks the handle
// alone; other pointer arguments need their own test, as in DLR_cRegisterTypeVariant.
#define DLR_PROVIDER_CALL(call)                      \
  if (provider == nullptr) return DL_INVALID_HANDLE; \
  return asProvider(provider)->call

// With a null client the callback is not called at all; the returned DL_INVALID_HANDLE is the only
// answer. A caller that waits for the callback must therefore look at the result first. This holds
// for all the asynchronous client slots below.
DlResult DLR_cPingAsync(void* client, const DlrAsyncCallback& cb) { DLR_CLIENT_CALL(pingAsync(cb)); }
DlResult DLR_cCreateAsync(void* client, const std::string& a, const Variant& d, const DlrAsyncCallback& cb,
                          const std::string& t) {
  // The asynchronous forms take the data as a const reference and deliver their outcome through
  // the callback, which stands before the last string argument.
  DLR_CLIENT_CALL(createAsync(a, d, cb, t));
}
DlResult DLR_cRemoveAsync(void* client, const std::string& a, const DlrAsyncCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(removeAsync(a, cb, t));
}
DlResult DLR_cBrowseAsync(void* client, const std::string& a, const DlrAsyncCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(browseAsync(a, cb, t));
}
DlResult DLR_cReadAsync(void* client, const std::string& a, const Variant& d, const DlrAsyncCallback& cb,
                        const std::string& t) {
  DLR_CLIENT_CALL(readAsync(a, d, cb, t));
}
DlResult DLR_cWriteAsync(void* client, const std::string& a, const Variant& d, const DlrAsyncCallback& cb,
                         const std::string& t) {
  DLR_CLIENT_CALL(writeAsync(a, d, cb, t));
}
DlResult DLR_cMetadataAsync(void* client, const std::string& a, const DlrAsyncCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(metadataAsync(a, cb, t));
}
DlResult DLR_cPingSync(void* client) { DLR_CLIENT_CALL(pingSync()); }
// The synchronous forms take a pointer to the Variant, which is handed on unchecked; only the
// client handle is tested here.
DlResult DLR_cCreateSync(void* client, const std::string& a, Variant* d, const std::string& t) {
  DLR_CLIENT_CALL(createSync(a, d, t));
}
DlResult DLR_cRemoveSync(void* client, const std::string& a, const std::string& t) {
  DLR_CLIENT_CALL(removeSync(a, t));
}
DlResult DLR_cBrowseSync(void* client, const std::string& a, Variant* d, const std::string& t) {
  DLR_CLIENT_CALL(browseSync(a, d, t));
}
DlResult DLR_cReadSync(void* client, const std::string& a, Variant* d, const std::string& t) {
  DLR_CLIENT_CALL(readSync(a, d, t));
}
DlResult DLR_cWriteSync(void* client, const std::string& a, Variant* d, const std::string& t) {
  DLR_CLIENT_CALL(writeSync(a, d, t));
}
DlResult DLR_cMetadataSync(void* client, const std::string& a, Variant* d, const std::string& t) {
  DLR_CLIENT_CALL(metadataSync(a, d, t));
}
DlResult DLR_cSetTimeout(void* client, TimeoutSetting s, uint32_t v) { DLR_CLIENT_CALL(setTimeout(s, v)); }
// The test for null comes first and stops the evaluation, so a missing client counts as not
// connected.
bool DLR_cIsConnected(void* client) { return client != nullptr && asClient(client)->isConnected(); }
void DLR_cSetAuthToken(void* client, const std::string& token) {
  // There is no result to carry an error, so a null client makes this call do nothing.
  if (client != nullptr) asClient(client)->setAuthToken(token);
}
// Hands a std::string back by value through a function pointer, as other slots take it by
// reference. The caller must therefore be built with the same string layout as the library; the
// table is not usable from plain C.
std::string DLR_cGetAuthToken(void* client) {
  return client != nullptr ? asClient(client)->getAuthToken() : std::string();
}
DlResult DLR_cCreateSubscriptionSync(void* client, const Variant& p, const DlrNotifyCallback& n, const std::string& t) {
  DLR_CLIENT_CALL(createSubscriptionSync(p, n, t));
}
// A function pointer cannot stand for an overloaded name, so each overload gets a function and a
// slot of its own. The type of the last argument picks subscribeSync for one address here and for
// a set of addresses in the next function.
DlResult DLR_cSubscribeSyncAddress(void* client, const std::string& id, const std::string& a) {
  DLR_CLIENT_CALL(subscribeSync(id, a));
}
DlResult DLR_cSubscribeSyncAddressSet(void* client, const std::string& id, const DlrAddressSet& a) {
  DLR_CLIENT_CALL(subscribeSync(id, a));
}
DlResult DLR_cUnsubscribeSyncAddress(void* client, const std::string& id, const std::string& a) {
  DLR_CLIENT_CALL(unsubscribeSync(id, a));
}
DlResult DLR_cUnsubscribeSyncAddressSet(void* client, const std::string& id, const DlrAddressSet& a) {
  DLR_CLIENT_CALL(unsubscribeSync(id, a));
}
// The overload without addresses: it names nothing but the subscription id.
DlResult DLR_cUnsubscribeSync(void* client, const std::string& id) { DLR_CLIENT_CALL(unsubscribeSync(id)); }
DlResult DLR_cCreateSubscriptionAsync(void* client, const Variant& p, const DlrNotifyCallback& n,
                                      const DlrAsyncCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(createSubscriptionAsync(p, n, cb, t));
}
// The asynchronous overloads are split in the same way as the synchronous ones: one address, a set
// of addresses and, for unsubscribing, the id alone.
DlResult DLR_cSubscribeAsyncAddress(void* client, const std::string& id, const std::string& a,
                                    const DlrAsyncCallback& cb) {
  DLR_CLIENT_CALL(subscribeAsync(id, a, cb));
}
DlResult DLR_cSubscribeAsyncAddressSet(void* client, const std::string& id, const DlrAddressSet& a,
                                       const DlrAsyncCallback& cb) {
  DLR_CLIENT_CALL(subscribeAsync(id, a, cb));
}
DlResult DLR_cUnsubscribeAsyncAddress(void* client, const std::string& id, const std::string& a,
                                      const DlrAsyncCallback& cb) {
  DLR_CLIENT_CALL(unsubscribeAsync(id, a, cb));
}
DlResult DLR_cUnsubscribeAsyncAddressSet(void* client, const std::string& id, const DlrAddressSet& a,
                                         const DlrAsyncCallback& cb) {
  DLR_CLIENT_CALL(unsubscribeAsync(id, a, cb));
}
DlResult DLR_cUnsubscribeAsync(void* client, const std::string& id, const DlrAsyncCallback& cb) {
  DLR_CLIENT_CALL(unsubscribeAsync(id, cb));
}
// Reaches the readSync overload with a second output; the additional Variant pointer is what tells
// it from DLR_cReadSync.
DlResult DLR_cReadDetailSync(void* client, const std::string& a, Variant* d, Variant* detail, const std::string& t) {
  DLR_CLIENT_CALL(readSync(a, d, detail, t));
}
// Here the callback type alone selects the overload: DlrDetailCallback instead of the
// DlrAsyncCallback in DLR_cReadAsync.
DlResult DLR_cReadDetailAsync(void* client, const std::string& a, const Variant& d, const DlrDetailCallback& cb,
                              const std::string& t) {
  DLR_CLIENT_CALL(readAsync(a, d, cb, t));
}
// Written out instead of using the macro because the address is a const char*: building a
// std::string from null is undefined, so it is refused before the conversion. The handle is tested
// first, so two nulls give DL_INVALID_HANDLE.
DlResult DLR_cRegisterTypeVariant(void* provider, const char* a, const Variant& v) {
  if (provider == nullptr) return DL_INVALID_HANDLE;
  if (a == nullptr) return DL_INVALID_ADDRESS;
  return asProvider(provider)->registerType(std::string(a), v);
}
// The same two checks in the same order; when either fails, v is left as the caller passed it.
DlResult DLR_cGetRegisteredTypeVariant(void* provider, const char* a, Variant& v) {
  if (provider == nullptr) return DL_INVALID_HANDLE;
  if (a == nullptr) return DL_INVALID_ADDRESS;
  return asProvider(provider)->getRegisteredType(std::string(a), v);
}
DlResult DLR_cProviderGetRegisteredNodePaths(void* provider, Variant& v) {
  DLR_PROVIDER_CALL(getRegisteredNodePaths(v));
}
DlResult DLR_cGetConnectStatus(void* client) { DLR_CLIENT_CALL(getConnectStatus()); }
DlResult DLR_cProviderGetRejectedNodePaths(void* provider, Variant& v) { DLR_PROVIDER_CALL(getRejectedNodePaths(v)); }
DlResult DLR_cPublishEvent(void* provider, const Variant& d, const Variant& i) {
  DLR_PROVIDER_CALL(publishEvent(d, i));
}
// The bulk slots come in pairs. The synchronous one fills the responses behind out, a pointer that
// is passed on unchecked; the asynchronous one takes a DlrBulkCallback in its place.
DlResult DLR_cReadBulkSync(void* client, const DlrBulkRequests& r, DlrBulkResponses* out, const std::string& t) {
  DLR_CLIENT_CALL(readBulkSync(r, out, t));
}
DlResult DLR_cReadBulkAsync(void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(readBulkAsync(r, cb, t));
}
DlResult DLR_cWriteBulkSync(void* client, const DlrBulkRequests& r, DlrBulkResponses* out, const std::string& t) {
  DLR_CLIENT_CALL(writeBulkSync(r, out, t));
}
DlResult DLR_cWriteBulkAsync(void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(writeBulkAsync(r, cb, t));
}
DlResult DLR_cCreateBulkSync(void* client, const DlrBulkRequests& r, DlrBulkResponses* out, const std::string& t) {
  DLR_CLIENT_CALL(createBulkSync(r, out, t));
}
DlResult DLR_cCreateBulkAsync(void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(createBulkAsync(r, cb, t));
}
DlResult DLR_cDeleteBulkSync(void* client, const DlrBulkRequests& r, DlrBulkResponses* out, const std::string& t) {
  DLR_CLIENT_CALL(deleteBulkSync(r, out, t));
}
DlResult DLR_cDeleteBulkAsync(void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(deleteBulkAsync(r, cb, t));
}
DlResult DLR_cBrowseBulkSync(void* client, const DlrBulkRequests& r, DlrBulkResponses* out, const std::string& t) {
  DLR_CLIENT_CALL(browseBulkSync(r, out, t));
}
DlResult DLR_cBrowseBulkAsync(void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb, const std::string& t) {
  DLR_CLIENT_CALL(browseBulkAsync(r, cb, t));
}
DlResult DLR_cMetadataBulkSync(void* client, const DlrBulkRequests& r, DlrBulkResponses* out, const std::string& t) {
  DLR_CLIENT_CALL(metadataBulkSync(r, out, t));
}
DlResult DLR_cMetadataBulkAsync(void* client, const DlrBulkRequests& r, const DlrBulkCallback& cb,
                                const std::string& t) {
  DLR_CLIENT_CALL(metadataBulkAsync(r, cb, t));
}

}  // namespace

// Builds the table anew and returns it by value, so callers hold copies of the pointers and share
// no table. The table does not own the system, which has to outlive the use of the slots that take
// it. A null system is accepted here and shows up later, as null handles from the create slots and
// DL_INVALID_HANDLE from persistNvram.
DatalayerCItf getDatalayerCItf(DatalayerSystem* system) {
  DatalayerCItf itf;
  // Any slot not assigned below stays a null pointer instead of holding garbage. Clearing by
  // memset is sound only while the struct holds nothing but plain data and pointers, so no member
  // with a constructor may be added to it.
  std::memset(&itf, 0, sizeof itf);
  // Callers pass this pointer back as the first argument of createClient, createProvider and
  // persistNvram.
  itf.system = system;
  // No assignment uses a cast, so the compiler compares each function with the type of its slot.
  // Two slots of equal type, such as readBulkSync and writeBulkSync, can still be swapped without
  // an error, so the names have to be matched by eye.
  itf.createClient = &DLR_cCreateClient;
  itf.createProvider = &DLR_cCreateProvider;
  itf.deleteClient = &DLR_cDeleteClient;
  itf.deleteProvider = &DLR_cDeleteProvider;
  itf.pingAsync = &DLR_cPingAsync;
  itf.createAsync = &DLR_cCreateAsync;
  itf.removeAsync = &DLR_cRemoveAsync;
  itf.browseAsync = &DLR_cBrowseAsync;
  itf.readAsync = &DLR_cReadAsync;
  itf.writeAsync = &DLR_cWriteAsync;
  itf.metadataAsync = &DLR_cMetadataAsync;
  itf.pingSync = &DLR_cPingSync;
  itf.createSync = &DLR_cCreateSync;
  itf.removeSync = &DLR_cRemoveSync;
  itf.browseSync = &DLR_cBrowseSync;
  itf.readSync = &DLR_cReadSync;
  itf.writeSync = &DLR_cWriteSync;
  itf.metadataSync = &DLR_cMetadataSync;
  itf.setTimeout = &DLR_cSetTimeout;
  itf.isConnected = &DLR_cIsConnected;
  itf.setAuthToken = &DLR_cSetAuthToken;
  itf.getAuthToken = &DLR_cGetAuthToken;
  itf.createSubscriptionSync = &DLR_cCreateSubscriptionSync;
  itf.subscribeSyncAddress = &DLR_cSubscribeSyncAddress;
  itf.subscribeSyncAddressSet = &DLR_cSubscribeSyncAddressSet;
  itf.unsubscribeSyncAddress = &DLR_cUnsubscribeSyncAddress;
  itf.unsubscribeSyncAddressSet = &DLR_cUnsubscribeSyncAddressSet;
  itf.unsubscribeSync = &DLR_cUnsubscribeSync;
  itf.createSubscriptionAsync = &DLR_cCreateSubscriptionAsync;
  itf.subscribeAsyncAddress = &DLR_cSubscribeAsyncAddress;
  itf.subscribeAsyncAddressSet = &DLR_cSubscribeAsyncAddressSet;
  itf.unsubscribeAsyncAddress = &DLR_cUnsubscribeAsyncAddress;
  itf.unsubscribeAsyncAddressSet = &DLR_cUnsubscribeAsyncAddressSet;
  itf.unsubscribeAsync = &DLR_cUnsubscribeAsync;
  // The slot name differs from the client method here: the detail slots lead to overloads of
  // readSync and readAsync.
  itf.readDetailSync = &DLR_cReadDetailSync;
  itf.readDetailAsync = &DLR_cReadDetailAsync;
  itf.persistNvram = &DLR_cPersistNvram;
  itf.registerTypeVariant = &DLR_cRegisterTypeVariant;
  itf.getRegisteredTypeVariant = &DLR_cGetRegisteredTypeVariant;
  itf.readBulkSync = &DLR_cReadBulkSync;
  itf.readBulkAsync = &DLR_cReadBulkAsync;
  itf.writeBulkSync = &DLR_cWriteBulkSync;
  itf.writeBulkAsync = &DLR_cWriteBulkAsync;
  itf.createBulkSync = &DLR_cCreateBulkSync;
  itf.createBulkAsync = &DLR_cCreateBulkAsync;
  itf.deleteBulkSync = &DLR_cDeleteBulkSync;
  itf.deleteBulkAsync = &DLR_cDeleteBulkAsync;
  itf.browseBulkSync = &DLR_cBrowseBulkSync;
  itf.browseBulkAsync = &DLR_cBrowseBulkAsync;
  itf.metadataBulkSync = &DLR_cMetadataBulkSync;
  itf.metadataBulkAsync = &DLR_cMetadataBulkAsync;
  itf.providerGetRegisteredNodePaths = &DLR_cProviderGetRegisteredNodePaths;
  itf.getConnectStatus = &DLR_cGetConnectStatus;
  // The one slot that takes no handle; it works without a system, a client or a provider.
  itf.flatc = &DLR_cFlatc;
  itf.providerGetRejectedNodePaths = &DLR_cProviderGetRejectedNodePaths;
  itf.publishEvent = &DLR_cPublishEvent;
  return itf;
}

}  // namespace comm::datalayer
