/*
 * Exported C functions of a data-layer client: single requests,
 * subscriptions, bulk requests and JSON read and write. Compiles as C11
 * and C++.
 *
 * Strings are copied for the call. Values given to callbacks are lent for
 * the callback only. Callbacks run on the client's thread; a synchronous
 * call made there answers DL_WOULD_BLOCK. A null token stands for the
 * client's own token. A null client or address answers DL_INVALID_HANDLE.
 */
#ifndef COMM_DATALAYER_C_DATALAYER_CLIENT_C_H
#define COMM_DATALAYER_C_DATALAYER_CLIENT_C_H

#include "comm/datalayer/c/datalayer_bulk_c.h"
#include "comm/datalayer/c/datalayer_system_c.h"
#include "comm/datalayer/c/datalayer_types_c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DLR_TIMEOUT_SETTING {
  DLR_TIMEOUT_SETTING_IDLE = 0,
  DLR_TIMEOUT_SETTING_RESPONSE = 1,
  DLR_TIMEOUT_SETTING_RECONNECT = 2,
  DLR_TIMEOUT_SETTING_SEND_HWM = 3,
  DLR_TIMEOUT_SETTING_RECEIVE_HWM = 4
} DLR_TIMEOUT_SETTING;

/* One notification: the value and its NotifyInfo. */
typedef struct NotifyItem {
  DLR_VARIANT data;
  DLR_VARIANT info;
} NotifyItem;

typedef void (*DLR_CLIENT_RESPONSE)(DLR_RESULT status, DLR_VARIANT data, void* userData);
typedef void (*DLR_CLIENT_NOTIFY_RESPONSE)(DLR_RESULT status, NotifyItem* items, uint32_t count, void* userData);
/* The response vector belongs to the callback: free it with
 * DLR_deleteBulkResponse. */
typedef void (*DLR_CLIENT_BULK_RESPONSE)(DLR_VEC_BULK_RESPONSE* response, void* userData);

DLR_EXPORT void DLR_clientDelete(DLR_CLIENT client);
DLR_EXPORT DLR_RESULT DLR_clientPingSync(DLR_CLIENT client);
DLR_EXPORT DLR_RESULT DLR_clientSetTimeout(DLR_CLIENT client, DLR_TIMEOUT_SETTING timeout, uint32_t value);
DLR_EXPORT bool DLR_clientIsConnected(DLR_CLIENT client);
DLR_EXPORT DLR_RESULT DLR_clientGetConnectStatus(DLR_CLIENT client);
DLR_EXPORT void DLR_clientSetAuthToken(DLR_CLIENT client, const char* token);
/* Valid until the next DLR_clientGetAuthToken on the same client or its
 * deletion. */
DLR_EXPORT const char* DLR_clientGetAuthToken(DLR_CLIENT client);

DLR_EXPORT DLR_RESULT DLR_clientCreateSync(DLR_CLIENT client, const char* address, DLR_VARIANT data, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientRemoveSync(DLR_CLIENT client, const char* address, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBrowseSync(DLR_CLIENT client, const char* address, DLR_VARIANT data, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientReadSync(DLR_CLIENT client, const char* address, DLR_VARIANT data, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientWriteSync(DLR_CLIENT client, const char* address, DLR_VARIANT data, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientMetadataSync(DLR_CLIENT client, const char* address, DLR_VARIANT data,
                                             const char* token);

DLR_EXPORT DLR_RESULT DLR_clientPingASync(DLR_CLIENT client, DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientCreateASync(DLR_CLIENT client, const char* address, const DLR_VARIANT data,
                                            const char* token, DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientRemoveASync(DLR_CLIENT client, const char* address, const char* token,
                                            DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientBrowseASync(DLR_CLIENT client, const char* address, const char* token,
                                            DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientReadASync(DLR_CLIENT client, const char* address, const DLR_VARIANT data,
                                          const char* token, DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientWriteASync(DLR_CLIENT client, const char* address, const DLR_VARIANT data,
                                           const char* token, DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientMetadataASync(DLR_CLIENT client, const char* address, const char* token,
                                              DLR_CLIENT_RESPONSE callback, void* userData);

DLR_EXPORT DLR_RESULT DLR_clientCreateSubscriptionSync(DLR_CLIENT client, const DLR_VARIANT properties,
                                                       DLR_CLIENT_NOTIFY_RESPONSE publishCallback, void* userData,
                                                       const char* token);
DLR_EXPORT DLR_RESULT DLR_clientCreateSubscriptionAsync(DLR_CLIENT client, const DLR_VARIANT properties,
                                                        DLR_CLIENT_NOTIFY_RESPONSE publishCallback,
                                                        DLR_CLIENT_RESPONSE callback, void* userData,
                                                        const char* token);
DLR_EXPORT DLR_RESULT DLR_clientSubscribeSync(DLR_CLIENT client, const char* subscriptionId, const char* address);
DLR_EXPORT DLR_RESULT DLR_clientSubscribeMultiSync(DLR_CLIENT client, const char* subscriptionId,
                                                   const char** address, uint32_t count);
DLR_EXPORT DLR_RESULT DLR_clientUnsubscribeSync(DLR_CLIENT client, const char* subscriptionId, const char* address);
DLR_EXPORT DLR_RESULT DLR_clientUnsubscribeMultiSync(DLR_CLIENT client, const char* subscriptionId,
                                                     const char** address, uint32_t count);
DLR_EXPORT DLR_RESULT DLR_clientUnsubscribeAllSync(DLR_CLIENT client, const char* subscriptionId);
DLR_EXPORT DLR_RESULT DLR_clientSubscribeAsync(DLR_CLIENT client, const char* subscriptionId, const char* address,
                                               DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientSubscribeMultiAsync(DLR_CLIENT client, const char* subscriptionId,
                                                    const char** address, uint32_t count,
                                                    DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientUnsubscribeAsync(DLR_CLIENT client, const char* subscriptionId, const char* address,
                                                 DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientUnsubscribeMultiAsync(DLR_CLIENT client, const char* subscriptionId,
                                                      const char** address, uint32_t count,
                                                      DLR_CLIENT_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientUnsubscribeAllAsync(DLR_CLIENT client, const char* subscriptionId,
                                                    DLR_CLIENT_RESPONSE callback, void* userData);

/* Bulk calls. The synchronous ones store a new vector in *response (also
 * when the client refuses the call); a vector it held before stays the
 * caller's to delete. Every entry of a request needs an address. */
DLR_EXPORT DLR_RESULT DLR_clientReadBulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                             DLR_VEC_BULK_RESPONSE** response, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientWriteBulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                              DLR_VEC_BULK_RESPONSE** response, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientCreateBulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                               DLR_VEC_BULK_RESPONSE** response, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientDeleteBulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                               DLR_VEC_BULK_RESPONSE** response, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBrowseBulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                               DLR_VEC_BULK_RESPONSE** response, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientMetadataBulkSync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                                 DLR_VEC_BULK_RESPONSE** response, const char* token);
/* Asynchronous bulk calls: the callback receives the response vector. A
 * refused call frees it at once and never calls back. */
DLR_EXPORT DLR_RESULT DLR_clientReadBulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                              const char* token, DLR_CLIENT_BULK_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientWriteBulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                               const char* token, DLR_CLIENT_BULK_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientCreateBulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                                const char* token, DLR_CLIENT_BULK_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientDeleteBulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                                const char* token, DLR_CLIENT_BULK_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientBrowseBulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                                const char* token, DLR_CLIENT_BULK_RESPONSE callback, void* userData);
DLR_EXPORT DLR_RESULT DLR_clientMetadataBulkASync(DLR_CLIENT client, const DLR_VEC_BULK_REQUEST* request,
                                                  const char* token, DLR_CLIENT_BULK_RESPONSE callback,
                                                  void* userData);

/* JSON read and write by the node's schema (found through its metadata). */
DLR_EXPORT DLR_RESULT DLR_clientReadJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address,
                                             DLR_VARIANT json, int32_t indentStep, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientWriteJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address,
                                              const char* json, DLR_VARIANT error, const char* token);

#ifdef __cplusplus
}
#endif

#endif
