/*
 * Lays out a flat table in which a function's position, not its name, is what both sides rely on.
 * Control starts at the system pointer: it goes into the two create slots, and the client or
 * provider they return becomes the first argument of later calls until the matching delete slot
 * takes it. Most client operations come in two forms, one that fills a Variant or response list
 * before returning and one that answers through a callback. Subscriptions add a second key, an id
 * string that the later subscribe and unsubscribe calls name together with the client.
 */
#pragma once

// The table of function pointers through which code outside the library
// reaches a data-layer system. Slot 0 holds the system; the functions take
// the library's own types, only the handles are untyped pointers. A null
// handle answers DL_INVALID_HANDLE (false, nothing, "" or null where the
// slot returns no result code). The table lives inside its system.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/bulk_request.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// Both are used only as pointers here, so a declaration is enough. IClient needs its full header
// because the aliases below name types nested in it.
class DatalayerSystem;
class IProvider;

using DlrAsyncCallback = IClient::ResponseCallback;
using DlrDetailCallback = IClient::ResponseDetailCallback;
using DlrNotifyCallback = IClient::NotifyCallback;
using DlrBulkCallback = IClient::BulkCallback;
using DlrAddressSet = std::set<std::string>;
using DlrBulkRequests = std::vector<BulkRequest>;
using DlrBulkResponses = std::vector<BulkResponse>;

// Member order is the binary contract: inserting, removing or swapping an entry makes code built
// against the old layout call the wrong function. The signatures also carry std::string, std::set
// and std::vector, so both sides must be built with the same layout of those types.
struct DatalayerCItf {
  void* system;                                                                                 // 0
  // The returned pointer converts to void* without a cast when passed to later slots. From there
  // the compiler cannot tell a client from a provider or a system, so the caller has to keep them
  // apart.
  IClient* (*createClient)(void* system, const std::string& connection);                       // 1
  IProvider* (*createProvider)(void* system, const std::string& connection);                   // 2
  // The handle is passed by value, so the caller's own pointer keeps its old value after the
  // delete and must not be used again.
  DlResult (*deleteClient)(void* client);                                                       // 3
  DlResult (*deleteProvider)(void* provider);                                                   // 4
  DlResult (*pingAsync)(void* client, const DlrAsyncCallback& callback);                        // 5
  // The async form takes data as a const reference and can only read it; what comes back arrives
  // through the callback.
  DlResult (*createAsync)(void* client, const std::string& address, const Variant& data,
                          const DlrAsyncCallback& callback, const std::string& token);          // 6
  DlResult (*removeAsync)(void* client, const std::string& address, const DlrAsyncCallback& callback,
                          const std::string& token);                                            // 7
  DlResult (*browseAsync)(void* client, const std::string& address, const DlrAsyncCallback& callback,
                          const std::string& token);                                            // 8
  DlResult (*readAsync)(void* client, const std::string& address, const Variant& data,
                        const DlrAsyncCallback& callback, const std::string& token);            // 9
  DlResult (*writeAsync)(void* client, const std::string& address, const Variant& data,
                         const DlrAsyncCallback& callback, const std::string& token);           // 10
  DlResult (*metadataAsync)(void* client, const std::string& address, const DlrAsyncCallback& callback,
                            const std::string& token);                                          // 11
  DlResult (*pingSync)(void* client);                                                           // 12
  DlResult (*createSync)(void* client, const std::string& address, Variant* data, const std::string& token);  // 13
  DlResult (*removeSync)(void* client, const std::string& address, const std::string& token);   // 14
  DlResult (*browseSync)(void* client, const std::string& address, Variant* data, const std::string& token);  // 15
  // One Variant serves both directions: it carries the argument that slot 9 takes as const data,
  // and it is the only place where the value read can be returned.
  DlResult (*readSync)(void* client, const std::string& address, Variant* data, const std::string& token);    // 16
  DlResult (*writeSync)(void* client, const std::string& address, Variant* data, const std::string& token);   // 17
  DlResult (*metadataSync)(void* client, const std::string& address, Variant* data,
                           const std::string& token);                                           // 18
  DlResult (*setTimeout)(void* client, TimeoutSetting setting, uint32_t value);                 // 19
  bool (*isConnected)(void* client);                                                            // 20
  // Returns nothing, so a caller cannot notice a null handle here.
  void (*setAuthToken)(void* client, const std::string& token);                                 // 21
  std::string (*getAuthToken)(void* client);                                                    // 22
  // No id is passed and only a result code is returned, so properties is the only input that can
  // carry the id that slots 24 to 28 refer to.
  DlResult (*createSubscriptionSync)(void* client, const Variant& properties, const DlrNotifyCallback& notify,
                                     const std::string& token);                                 // 23
  DlResult (*subscribeSyncAddress)(void* client, const std::string& id, const std::string& address);       // 24
  // The single and set forms need different names because function pointer members cannot be
  // overloaded. Being a std::set, the addresses arrive sorted and without duplicates: "b", "a",
  // "b" becomes "a", "b".
  DlResult (*subscribeSyncAddressSet)(void* client, const std::string& id, const DlrAddressSet& addresses); // 25
  DlResult (*unsubscribeSyncAddress)(void* client, const std::string& id, const std::string& address);     // 26
  DlResult (*unsubscribeSyncAddressSet)(void* client, const std::string& id,
                                        const DlrAddressSet& addresses);                        // 27
  DlResult (*unsubscribeSync)(void* client, const std::string& id);                             // 28
  // Takes two callbacks with different roles: notify has the notification type, callback the
  // response type that the other async slots use. The token is given here only; slots 30 to 34
  // have no parameter for one.
  DlResult (*createSubscriptionAsync)(void* client, const Variant& properties, const DlrNotifyCallback& notify,
                                      const DlrAsyncCallback& callback, const std::string& token);  // 29
  DlResult (*subscribeAsyncAddress)(void* client, const std::string& id, const std::string& address,
                                    const DlrAsyncCallback& callback);                          // 30
  DlResult (*subscribeAsyncAddressSet)(void* client, const std::string& id, const DlrAddressSet& addresses,
                                       const DlrAsyncCallback& callback);                       // 31
  DlResult (*unsubscribeAsyncAddress)(void* client, const std::string& id, const std::string& address,
                                      const DlrAsyncCallback& callback);                        // 32
  DlResult (*unsubscribeAsyncAddressSet)(void* client, const std::string& id, const DlrAddressSet& addresses,
                                         const DlrAsyncCallback& callback);                     // 33
  DlResult (*unsubscribeAsync)(void* client, const std::string& id, const DlrAsyncCallback& callback);  // 34
  DlResult (*readDetailSync)(void* client, const std::string& address, Variant* data, Variant* detail,
                             const std::string& token);                                         // 35
  DlResult (*readDetailAsync)(void* client, const std::string& address, const Variant& data,
                              const DlrDetailCallback& callback, const std::string& token);     // 36
  // Takes the system from slot 0, although its neighbours take a client or a provider; a wrong
  // handle would still compile.
  DlResult (*persistNvram)(void* system);                                                       // 37
  DlResult (*registerTypeVariant)(void* provider, const char* address, const Variant& value);   // 38
  // The value is returned through a reference, so unlike the Variant pointers of the sync client
  // slots it cannot be left out.
  DlResult (*getRegisteredTypeVariant)(void* provider, const char* address, Variant& value);    // 39
  // Slots 40 to 51 pair a sync form on the even number with an async form on the odd one. All sync
  // forms share one signature and all async forms another, so the operation is fixed by the slot
  // alone, and mixing up two of them is not caught by the compiler.
  DlResult (*readBulkSync)(void* client, const DlrBulkRequests& requests, DlrBulkResponses* responses,
                           const std::string& token);                                           // 40
  DlResult (*readBulkAsync)(void* client, const DlrBulkRequests& requests, const DlrBulkCallback& callback,
                            const std::string& token);                                          // 41
  DlResult (*writeBulkSync)(void* client, const DlrBulkRequests& requests, DlrBulkResponses* responses,
                            const std::string& token);                                          // 42
  DlResult (*writeBulkAsync)(void* client, const DlrBulkRequests& requests, const DlrBulkCallback& callback,
                             const std::string& token);                                         // 43
  DlResult (*createBulkSync)(void* client, const DlrBulkRequests& requests, DlrBulkResponses* responses,
                             const std::string& token);                                         // 44
  DlResult (*createBulkAsync)(void* client, const DlrBulkRequests& requests, const DlrBulkCallback& callback,
                              const std::string& token);                                        // 45
  DlResult (*deleteBulkSync)(void* client, const DlrBulkRequests& requests, DlrBulkResponses* responses,
                             const std::string& token);                                         // 46
  DlResult (*deleteBulkAsync)(void* client, const DlrBulkRequests& requests, const DlrBulkCallback& callback,
                              const std::string& token);                                        // 47
  DlResult (*browseBulkSync)(void* client, const DlrBulkRequests& requests, DlrBulkResponses* responses,
                             const std::string& token);                                         // 48
  DlResult (*browseBulkAsync)(void* client, const DlrBulkRequests& requests, const DlrBulkCallback& callback,
                              const std::string& token);                                        // 49
  DlResult (*metadataBulkSync)(void* client, const DlrBulkRequests& requests, DlrBulkResponses* responses,
                               const std::string& token);                                       // 50
  DlResult (*metadataBulkAsync)(void* client, const DlrBulkRequests& requests, const DlrBulkCallback& callback,
                                const std::string& token);                                      // 51
  DlResult (*providerGetRegisteredNodePaths)(void* provider, Variant& value);                   // 52
  DlResult (*getConnectStatus)(void* client);                                                   // 53
  // The only function without a handle, so the null handle rule does not apply to it.
  DlResult (*flatc)(const Variant& arguments, Variant& result);                                 // 54
  DlResult (*providerGetRejectedNodePaths)(void* provider, Variant& value);                     // 55
  DlResult (*publishEvent)(void* provider, const Variant& data, const Variant& info);           // 56
  // A new function takes the first of these entries and the array shrinks by one: with slot 57 in
  // use, reserved[99] covers 58 to 156 and the size stays the same.
  void* reserved[100];                                                                          // 57 .. 156
};
// 1 system pointer + 56 functions + 100 reserved entries = 157, which is 1256 bytes with 8-byte
// pointers. This catches a changed count, but not two slots that swapped places.
static_assert(sizeof(DatalayerCItf) == 157 * sizeof(void*), "157 slots");

// The table of a system: the system in slot 0, the functions in 1 to 56,
// null in 57 to 156.
DatalayerCItf getDatalayerCItf(DatalayerSystem* system);

}  // namespace comm::datalayer
