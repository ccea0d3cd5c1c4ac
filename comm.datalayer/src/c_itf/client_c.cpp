// Exported C functions of a client: single requests, subscriptions and
// bulk requests over the C vectors.

#include <cstdlib>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/c/datalayer_client_c.h"
#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"

using comm::datalayer::BulkRequest;
using comm::datalayer::BulkResponse;
using comm::datalayer::DlResult;
using comm::datalayer::IClient;
using comm::datalayer::TimeoutSetting;
using comm::datalayer::Variant;

namespace comm::datalayer {

// Translates between the C interface of a client and the C++ IClient behind the handle. Each
// exported function checks its handles, turns C strings, variants and callbacks into their C++
// counterparts, calls the client and returns the result by its numeric value. Bulk calls take a
// longer path: the C request vector becomes a list of BulkRequest, and the answers are copied into
// a C response vector with the same count and order. For asynchronous bulk calls the ownership of
// that response vector moves to the C callback, or it is freed if there is none. Negative results
// count as failure throughout.
IClient::ResponseCallback createCallback(DLR_CLIENT_RESPONSE callback, void* userData) {
  return [callback, userData](DlResult result, const Variant* value) {
    if (callback != nullptr) callback(static_cast<DLR_RESULT>(static_cast<int32_t>(result)), const_cast<Variant*>(value), userData);
  };
}

// Wraps a C notify callback for the client. The item array is rebuilt for each notification,
// because the C record holds two handles where the C++ item holds the values themselves.
IClient::NotifyCallback createNotify(DLR_CLIENT_NOTIFY_RESPONSE callback, void* userData) {
  return [callback, userData](DlResult result, const std::vector<comm::datalayer::NotifyItem>& items) {
    if (callback == nullptr) return;
    // The leading :: selects the global C struct; without it the name would mean the C++ item of
    // this namespace.
    std::vector<::NotifyItem> records(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      // The handles point into the client's items and the record array is local, so both are valid
      // only during the callback. A receiver must copy what it wants to keep. The const_cast is
      // needed because the C handle type has no const form.
      records[i].data = const_cast<Variant*>(&items[i].data);
      records[i].info = const_cast<Variant*>(&items[i].info);
    }
    // An empty vector may return a non-null data pointer, so null is passed explicitly. Three
    // items arrive as an array with count 3, no items as null with count 0.
    callback(static_cast<DLR_RESULT>(static_cast<int32_t>(result)), records.empty() ? nullptr : records.data(), static_cast<uint32_t>(records.size()),
             userData);
  };
}

}  // namespace comm::datalayer

using comm::datalayer::createCallback;
using comm::datalayer::createNotify;

namespace {

// The handle carries no type, so nothing is checked here: it must have been made from an IClient
// pointer, not from a pointer to a derived class with another address.
IClient* asClient(DLR_CLIENT client) { return static_cast<IClient*>(client); }
// Building a std::string from null is undefined, so a missing token becomes an empty string.
std::string tokenOf(const char* token) { return token != nullptr ? std::string(token) : std::string(); }

// Collects the addresses for the multi calls. The set drops duplicates and sorts: "b", "a", "b"
// with count 3 gives "a" and "b". A null array is accepted only with count 0, which gives an empty
// set.
bool addressSet(const char** addresses, uint32_t count, std::set<std::string>& out) {
  if (count > 0 && addresses == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The set may already hold earlier entries at this point, so callers must not use it after a
    // false result.
    if (addresses[i] == nullptr) return false;
    out.insert(addresses[i]);
  }
  return true;
}

using SyncCall = std::function<DlResult(const std::vector<BulkRequest>&, std::vector<BulkResponse>*,
                                        const std::string&)>;
using AsyncCall = std::function<DlResult(const std::vector<BulkRequest>&, const IClient::BulkCallback&,
                                         const std::string&)>;

// DL_INVALID_ADDRESS for an entry without address, DL_OUT_OF_MEMORY when
// the list cannot be built.
DlResult buildRequests(const DLR_VEC_BULK_REQUEST* request, std::vector<BulkRequest>& out) {
  // Checked before the loop, which would otherwise index a null array. A count of 0 passes and
  // gives an empty list.
  if (request->count > 0 && request->request == nullptr) return DL_INVALID_HANDLE;
  try {
    // Sized up front so that out[i] lines up with request entry i; the answers are matched by the
    // same position later.
    out.resize(static_cast<size_t>(request->count));
    for (uint64_t i = 0; i < request->count; ++i) {
      const DLR_BULK_REQUEST& entry = request->request[i];
      // One entry without an address rejects the whole list. The list is then partly filled, and
      // both callers return without using it.
      if (entry.address == nullptr) return DL_INVALID_ADDRESS;
      out[i].address = entry.address;
      // An entry without data keeps the default Variant that resize created.
      if (entry.data != nullptr) out[i].data = *static_cast<const Variant*>(entry.data);
    }
  } catch (const std::bad_alloc&) {
    return DL_OUT_OF_MEMORY;
  }
  return DL_OK;
}

// Copies answers into a vector created earlier from the same request. Matching is by position, and
// the loop stops at the shorter side: with 3 entries and 2 answers, entry 2 keeps the state it was
// created with.
void fillResponse(DLR_VEC_BULK_RESPONSE* response, const std::vector<BulkResponse>& answers) {
  for (uint64_t i = 0; i < response->count && i < answers.size(); ++i) {
    DLR_BULK_RESPONSE& entry = response->response[i];
    // The copy goes into the variant that the entry already owns, so the vector stays independent
    // of the answers, which end with the call or callback.
    if (DLR_variantCopy(entry.data, const_cast<Variant*>(&answers[i].data)) != DL_OK) {
      // A failed copy is reported in this entry only and replaces the result the client gave for
      // it; the remaining entries are still filled.
      entry.result = DL_OUT_OF_MEMORY;
      entry.timestamp = answers[i].timestamp;
      continue;
    }
    entry.timestamp = answers[i].timestamp;
    entry.result = static_cast<DLR_RESULT>(static_cast<int32_t>(answers[i].result));
  }
}

}  // namespace

namespace comm::datalayer {

// Builds the function that delivers the answers of an asynchronous bulk call. It holds the
// response vector as a plain pointer and gives it away when it runs, so it must run at most once.
IClient::BulkCallback createBulkCallback(DLR_CLIENT_BULK_RESPONSE callback, DLR_VEC_BULK_RESPONSE* response,
                                         void* userData) {
  return [callback, response, userData](const std::vector<BulkResponse>& answers) {
    fillResponse(response, answers);
    if (callback != nullptr) {
      // The vector now belongs to the C callback, which has to release it with
      // DLR_deleteBulkResponse.
      callback(response, userData);
    } else {
      // The captured pointer is const inside the lambda, while the delete function resets the
      // pointer it is given, so a local copy is needed.
      DLR_VEC_BULK_RESPONSE* owned = response;
      DLR_deleteBulkResponse(&owned);
    }
  };
}

// Common body of the synchronous bulk functions: convert the requests, run the call, then build
// and fill the C response. The concrete client method comes in as call.
DLR_RESULT DLR_clientBulkSync(const DLR_VEC_BULK_REQUEST* request, DLR_VEC_BULK_RESPONSE** response,
                              const char* token, const SyncCall& call) {
  // On this return and on a failed conversion below, *response is left as it was, so a caller
  // should set it to null beforehand.
  if (request == nullptr || response == nullptr) return DL_INVALID_HANDLE;
  std::vector<BulkRequest> requests;
  if (const DlResult built = buildRequests(request, requests); static_cast<int32_t>(built) < 0) return static_cast<DLR_RESULT>(static_cast<int32_t>(built));
  std::vector<BulkResponse> answers;
  // The result is kept, not returned at once: the response vector is built even when the call
  // fails, so the caller has to release it in that case too.
  const DlResult result = call(requests, &answers, tokenOf(token));
  // A vector the pointer held before is the caller's: it may still use it.
  *response = DLR_createBulkResponse(request);
  // The call has already run here, so a write or delete may have taken effect although this error
  // is returned.
  if (*response == nullptr) return DL_OUT_OF_MEMORY;
  fillResponse(*response, answers);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

// Common body of the asynchronous bulk functions. The return value says only whether the call was
// accepted; the answers come through the callback.
DLR_RESULT DLR_clientBulkASync(const DLR_VEC_BULK_REQUEST* request, const char* token, const AsyncCall& call,
                               DLR_CLIENT_BULK_RESPONSE callback, void* userData) {
  if (request == nullptr) return DL_INVALID_HANDLE;
  std::vector<BulkRequest> requests;
  if (const DlResult built = buildRequests(request, requests); static_cast<int32_t>(built) < 0) return static_cast<DLR_RESULT>(static_cast<int32_t>(built));
  // Must exist before the call, because the callback captures it and may run before the call
  // returns.
  DLR_VEC_BULK_RESPONSE* vector = DLR_createBulkResponse(request);
  if (vector == nullptr) return DL_OUT_OF_MEMORY;
  // Once the call is accepted, the vector belongs to the callback and may already be freed, so it
  // must not be touched after a non-negative result.
  const DlResult result = call(requests, createBulkCallback(callback, vector, userData), tokenOf(token));
  if (static_cast<int32_t>(result) < 0) {
    // A refused call never answers: the vector would reach nobody.
    DLR_VEC_BULK_RESPONSE* owned = vector;
    // Resets only the local copy. The callback object still holds the old pointer and must not run
    // after this.
    DLR_deleteBulkResponse(&owned);
  }
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

}  // namespace comm::datalayer

using comm::datalayer::DLR_clientBulkASync;
using comm::datalayer::DLR_clientBulkSync;

// Returns from the function that uses it, so it fits only functions with a DLR_RESULT. The
// expansion is a bare if without a semicolon and should stand as a statement of its own, not
// before an else.
#define DLR_CHECK_CLIENT(client) \
  if ((client) == nullptr) return DL_INVALID_HANDLE
// A missing text reports the same code as a missing client, so callers cannot tell the two apart
// by the result.
#define DLR_CHECK_TEXT(text) \
  if ((text) == nullptr) return DL_INVALID_HANDLE

extern "C" {

// Ends the life of the client: the handle is invalid afterwards. Deleting null does nothing.
void DLR_clientDelete(DLR_CLIENT client) { delete asClient(client); }

DLR_RESULT DLR_clientPingSync(DLR_CLIENT client) {
  DLR_CHECK_CLIENT(client);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->pingSync()));
}

DLR_RESULT DLR_clientSetTimeout(DLR_CLIENT client, DLR_TIMEOUT_SETTING timeout, uint32_t value) {
  DLR_CHECK_CLIENT(client);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->setTimeout(static_cast<TimeoutSetting>(timeout), value)));
}

// The null check comes first and short-circuits, so a null handle counts as not connected.
bool DLR_clientIsConnected(DLR_CLIENT client) { return client != nullptr && asClient(client)->isConnected(); }

DLR_RESULT DLR_clientGetConnectStatus(DLR_CLIENT client) {
  DLR_CHECK_CLIENT(client);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->getConnectStatus()));
}

void DLR_clientSetAuthToken(DLR_CLIENT client, const char* token) {
  // A null token returns early and leaves the client's token as it is.
  if (client == nullptr || token == nullptr) return;
  asClient(client)->setAuthToken(token);
}

const char* DLR_clientGetAuthToken(DLR_CLIENT client) {
  // The literal is static storage, so the caller must not free the returned text.
  if (client == nullptr) return "";
  return asClient(client)->getAuthToken2();
}

// Generates the synchronous calls that share one signature. The client gets a pointer to the
// caller's own variant, not to a copy, so a method that returns data can write its result straight
// into the handle passed as data.
#define DLR_SYNC_WITH_DATA(name, op)                                                                   \
  DLR_RESULT name(DLR_CLIENT client, const char* address, DLR_VARIANT data, const char* token) {       \
    DLR_CHECK_CLIENT(client);                                                                          \
    DLR_CHECK_TEXT(address);                                                                           \
    return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->op(std::string(address), static_cast<Variant*>(data), tokenOf(token)))); \
  }
// Expands to an exported function of the first name that calls the method of the second name on
// the client.
DLR_SYNC_WITH_DATA(DLR_clientCreateSync, createSync)
DLR_SYNC_WITH_DATA(DLR_clientBrowseSync, browseSync)
DLR_SYNC_WITH_DATA(DLR_clientReadSync, readSync)
DLR_SYNC_WITH_DATA(DLR_clientWriteSync, writeSync)
DLR_SYNC_WITH_DATA(DLR_clientMetadataSync, metadataSync)
#undef DLR_SYNC_WITH_DATA

DLR_RESULT DLR_clientRemoveSync(DLR_CLIENT client, const char* address, const char* token) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(address);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->removeSync(std::string(address), tokenOf(token))));
}

DLR_RESULT DLR_clientPingASync(DLR_CLIENT client, DLR_CLIENT_RESPONSE callback, void* userData) {
  DLR_CHECK_CLIENT(client);
  // Null is accepted as callback: the wrapper from createCallback then ignores the answer.
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->pingAsync(createCallback(callback, userData))));
}

// Like the synchronous macro, but data is input only. A null handle stands for an empty Variant,
// which lives on the stack like the reference to it, so the value is guaranteed only until the
// function returns.
#define DLR_ASYNC_WITH_DATA(name, op)                                                                    \
  DLR_RESULT name(DLR_CLIENT client, const char* address, const DLR_VARIANT data, const char* token,     \
                  DLR_CLIENT_RESPONSE callback, void* userData) {                                        \
    DLR_CHECK_CLIENT(client);                                                                            \
    DLR_CHECK_TEXT(address);                                                                             \
    const Variant empty;                                                                                 \
    const Variant& value = data != nullptr ? *static_cast<const Variant*>(data) : empty;                 \
    return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->op(std::string(address), value, createCallback(callback, userData), tokenOf(token)))); \
  }
DLR_ASYNC_WITH_DATA(DLR_clientCreateASync, createAsync)
DLR_ASYNC_WITH_DATA(DLR_clientReadASync, readAsync)
DLR_ASYNC_WITH_DATA(DLR_clientWriteASync, writeAsync)
#undef DLR_ASYNC_WITH_DATA

#define DLR_ASYNC_NO_DATA(name, op)                                                                         \
  DLR_RESULT name(DLR_CLIENT client, const char* address, const char* token, DLR_CLIENT_RESPONSE callback,  \
                  void* userData) {                                                                         \
    DLR_CHECK_CLIENT(client);                                                                               \
    DLR_CHECK_TEXT(address);                                                                                \
    return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->op(std::string(address), createCallback(callback, userData), tokenOf(token)))); \
  }
DLR_ASYNC_NO_DATA(DLR_clientRemoveASync, removeAsync)
DLR_ASYNC_NO_DATA(DLR_clientBrowseASync, browseAsync)
DLR_ASYNC_NO_DATA(DLR_clientMetadataASync, metadataAsync)
#undef DLR_ASYNC_NO_DATA

DLR_RESULT DLR_clientCreateSubscriptionSync(DLR_CLIENT client, const DLR_VARIANT properties,
                                            DLR_CLIENT_NOTIFY_RESPONSE publishCallback, void* userData,
                                            const char* token) {
  DLR_CHECK_CLIENT(client);
  // The properties are dereferenced below, so unlike the data of the asynchronous calls they have
  // no empty default.
  if (properties == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)
      ->createSubscriptionSync(*static_cast<const Variant*>(properties), createNotify(publishCallback, userData),
                               tokenOf(token))));
}

// Takes two callbacks: one for the notifications, one for the answer to the creation itself. Both
// receive the same userData, so it must suit both and stay valid as long as either can still run.
DLR_RESULT DLR_clientCreateSubscriptionAsync(DLR_CLIENT client, const DLR_VARIANT properties,
                                             DLR_CLIENT_NOTIFY_RESPONSE publishCallback,
                                             DLR_CLIENT_RESPONSE callback, void* userData, const char* token) {
  DLR_CHECK_CLIENT(client);
  if (properties == nullptr) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)
      ->createSubscriptionAsync(*static_cast<const Variant*>(properties), createNotify(publishCallback, userData),
                                createCallback(callback, userData), tokenOf(token))));
}

DLR_RESULT DLR_clientSubscribeSync(DLR_CLIENT client, const char* subscriptionId, const char* address) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  DLR_CHECK_TEXT(address);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->subscribeSync(std::string(subscriptionId), std::string(address))));
}

DLR_RESULT DLR_clientSubscribeMultiSync(DLR_CLIENT client, const char* subscriptionId, const char** address,
                                        uint32_t count) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  std::set<std::string> addresses;
  // With count 0 the check passes and the client is called with an empty set. That differs from
  // DLR_clientUnsubscribeAllSync, which uses the overload without addresses.
  if (!addressSet(address, count, addresses)) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->subscribeSync(std::string(subscriptionId), addresses)));
}

DLR_RESULT DLR_clientUnsubscribeSync(DLR_CLIENT client, const char* subscriptionId, const char* address) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  DLR_CHECK_TEXT(address);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->unsubscribeSync(std::string(subscriptionId), std::string(address))));
}

DLR_RESULT DLR_clientUnsubscribeMultiSync(DLR_CLIENT client, const char* subscriptionId, const char** address,
                                          uint32_t count) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  std::set<std::string> addresses;
  if (!addressSet(address, count, addresses)) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->unsubscribeSync(std::string(subscriptionId), addresses)));
}

DLR_RESULT DLR_clientUnsubscribeAllSync(DLR_CLIENT client, const char* subscriptionId) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  // The overload with only the subscription id carries the meaning of all addresses.
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->unsubscribeSync(std::string(subscriptionId))));
}

DLR_RESULT DLR_clientSubscribeAsync(DLR_CLIENT client, const char* subscriptionId, const char* address,
                                    DLR_CLIENT_RESPONSE callback, void* userData) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  DLR_CHECK_TEXT(address);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)
      ->subscribeAsync(std::string(subscriptionId), std::string(address), createCallback(callback, userData))));
}

DLR_RESULT DLR_clientSubscribeMultiAsync(DLR_CLIENT client, const char* subscriptionId, const char** address,
                                         uint32_t count, DLR_CLIENT_RESPONSE callback, void* userData) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  std::set<std::string> addresses;
  if (!addressSet(address, count, addresses)) return DL_INVALID_HANDLE;
  // The address set is local and ends with this function; the answer arrives through the callback
  // wrapper, which does not refer to it.
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)
      ->subscribeAsync(std::string(subscriptionId), addresses, createCallback(callback, userData))));
}

DLR_RESULT DLR_clientUnsubscribeAsync(DLR_CLIENT client, const char* subscriptionId, const char* address,
                                      DLR_CLIENT_RESPONSE callback, void* userData) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  DLR_CHECK_TEXT(address);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)
      ->unsubscribeAsync(std::string(subscriptionId), std::string(address), createCallback(callback, userData))));
}

DLR_RESULT DLR_clientUnsubscribeMultiAsync(DLR_CLIENT client, const char* subscriptionId, const char** address,
                                           uint32_t count, DLR_CLIENT_RESPONSE callback, void* userData) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  std::set<std::string> addresses;
  if (!addressSet(address, count, addresses)) return DL_INVALID_HANDLE;
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)
      ->unsubscribeAsync(std::string(subscriptionId), addresses, createCallback(callback, userData))));
}

DLR_RESULT DLR_clientUnsubscribeAllAsync(DLR_CLIENT client, const char* subscriptionId,
                                         DLR_CLIENT_RESPONSE callback, void* userData) {
  DLR_CHECK_CLIENT(client);
  DLR_CHECK_TEXT(subscriptionId);
  // The callback in second place selects the overload without addresses.
  return static_cast<DLR_RESULT>(static_cast<int32_t>(asClient(client)->unsubscribeAsync(std::string(subscriptionId), createCallback(callback, userData))));
}

// Generates the synchronous and asynchronous bulk function for one operation. The lambdas only
// name the client method; conversion, ownership and errors are handled in DLR_clientBulkSync and
// DLR_clientBulkASync. Capturing the raw client pointer suffices, because both helpers run the
// lambda before they return.
#define DLR_BULK_FUNCTIONS(Name, op)                                                                             \
  DLR_RESULT DLR_client##Name##BulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,                 \
                                        DLR_VEC_BULK_RESPONSE** response, const char* token) {                  \
    DLR_CHECK_CLIENT(client);                                                                                    \
    return DLR_clientBulkSync(request, response, token,                                                          \
                              [client](const std::vector<BulkRequest>& r, std::vector<BulkResponse>* a,         \
                                       const std::string& t) { return asClient(client)->op##BulkSync(r, a, t); }); \
  }                                                                                                              \
  DLR_RESULT DLR_client##Name##BulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request, const char* token, \
                                         DLR_CLIENT_BULK_RESPONSE callback, void* userData) {                   \
    DLR_CHECK_CLIENT(client);                                                                                    \
    return DLR_clientBulkASync(                                                                                  \
        request, token,                                                                                          \
        [client](const std::vector<BulkRequest>& r, const IClient::BulkCallback& cb, const std::string& t) {    \
          return asClient(client)->op##BulkAsync(r, cb, t);                                                      \
        },                                                                                                       \
        callback, userData);                                                                                     \
  }
// Read and read give DLR_clientReadBulkSync, which calls readBulkSync, and
// DLR_clientReadBulkASync, which calls readBulkAsync. Pasting also lets delete be used as an
// argument: it only appears joined, as deleteBulkSync. The synchronous functions are the ones
// runBulk receives for bulk records.
DLR_BULK_FUNCTIONS(Read, read)
DLR_BULK_FUNCTIONS(Write, write)
DLR_BULK_FUNCTIONS(Create, create)
DLR_BULK_FUNCTIONS(Delete, delete)
DLR_BULK_FUNCTIONS(Browse, browse)
DLR_BULK_FUNCTIONS(Metadata, metadata)
#undef DLR_BULK_FUNCTIONS

}  // extern "C"
