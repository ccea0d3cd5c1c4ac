/*
 * Exported C functions of a data-layer provider, of provider nodes made of
 * C callbacks and of the subscriptions handed to them. Compiles as C11 and
 * C++.
 */
#ifndef COMM_DATALAYER_C_DATALAYER_PROVIDER_C_H
#define COMM_DATALAYER_C_DATALAYER_PROVIDER_C_H

#include "comm/datalayer/c/datalayer_client_c.h"
#include "comm/datalayer/c/datalayer_system_c.h"
#include "comm/datalayer/c/datalayer_types_c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* DLR_PROVIDER_NODE;
typedef void* DLR_SUBSCRIPTION;
/* Identifies one pending request; hand it back unchanged with the answer. */
typedef void* DLR_PROVIDER_NODE_CALLBACKDATA;
/* Answers a request once, at once or later from any thread; the value may be
 * null and is copied before the function returns. */
typedef void (*DLR_PROVIDER_NODE_CALLBACK)(DLR_PROVIDER_NODE_CALLBACKDATA callbackData, DLR_RESULT status,
                                           const DLR_VARIANT data);

typedef void (*DLR_PROVIDER_NODE_FUNCTION_DATA)(void* userData, const char* address, const DLR_VARIANT data,
                                                DLR_PROVIDER_NODE_CALLBACK callback,
                                                DLR_PROVIDER_NODE_CALLBACKDATA callbackData);
typedef void (*DLR_PROVIDER_NODE_FUNCTION)(void* userData, const char* address, DLR_PROVIDER_NODE_CALLBACK callback,
                                           DLR_PROVIDER_NODE_CALLBACKDATA callbackData);
typedef DLR_RESULT (*DLR_PROVIDER_SUBSCRIPTION_FUNCTION)(void* userData, DLR_SUBSCRIPTION subscription,
                                                         const char* address);

/* Any request function may be null (answered DL_UNSUPPORTED); the node
 * serves subscriptions only when both subscription functions are set. */
typedef struct DLR_PROVIDER_NODE_CALLBACKS {
  void* userData;
  DLR_PROVIDER_NODE_FUNCTION_DATA onCreate;
  DLR_PROVIDER_NODE_FUNCTION onRemove;
  DLR_PROVIDER_NODE_FUNCTION onBrowse;
  DLR_PROVIDER_NODE_FUNCTION_DATA onRead;
  DLR_PROVIDER_NODE_FUNCTION_DATA onWrite;
  DLR_PROVIDER_NODE_FUNCTION onMetadata;
  DLR_PROVIDER_SUBSCRIPTION_FUNCTION onSubscription;
  DLR_PROVIDER_SUBSCRIPTION_FUNCTION onUnsubscription;
} DLR_PROVIDER_NODE_CALLBACKS;

DLR_EXPORT DLR_PROVIDER_NODE DLR_providerNodeCreate(DLR_PROVIDER_NODE_CALLBACKS callbacks);
/* The node must no longer be registered. */
DLR_EXPORT void DLR_providerNodeDelete(DLR_PROVIDER_NODE node);

DLR_EXPORT void DLR_providerDelete(DLR_PROVIDER provider);
DLR_EXPORT DLR_RESULT DLR_providerRegisterType(DLR_PROVIDER provider, const char* address, const char* pathname);
DLR_EXPORT DLR_RESULT DLR_providerRegisterTypeVariant(DLR_PROVIDER provider, const char* address,
                                                      const DLR_VARIANT data);
DLR_EXPORT DLR_RESULT DLR_providerUnregisterType(DLR_PROVIDER provider, const char* address);
DLR_EXPORT DLR_RESULT DLR_providerRegisterNode(DLR_PROVIDER provider, const char* address, DLR_PROVIDER_NODE node);
DLR_EXPORT DLR_RESULT DLR_providerUnregisterNode(DLR_PROVIDER provider, const char* address);
DLR_EXPORT DLR_RESULT DLR_providerSetTimeoutNode(DLR_PROVIDER provider, DLR_PROVIDER_NODE node, uint32_t timeoutMS);
DLR_EXPORT DLR_RESULT DLR_providerStart(DLR_PROVIDER provider);
DLR_EXPORT DLR_RESULT DLR_providerStop(DLR_PROVIDER provider);
DLR_EXPORT bool DLR_providerIsConnected(DLR_PROVIDER provider);
/* Inside a request function: the request's token as a list of strings
 * (one for a string token), null for any other token. */
DLR_EXPORT const char** DLR_providerGetToken(DLR_PROVIDER provider);
DLR_EXPORT DLR_RESULT DLR_providerGetRegisteredNodePaths(DLR_PROVIDER provider, DLR_VARIANT paths);
DLR_EXPORT DLR_RESULT DLR_providerGetRejectedNodePaths(DLR_PROVIDER provider, DLR_VARIANT paths);
DLR_EXPORT DLR_RESULT DLR_providerPublishEvent(DLR_PROVIDER provider, const DLR_VARIANT data,
                                               const DLR_VARIANT eventInfo);

DLR_EXPORT DLR_VARIANT DLR_SubscriptionGetProps(DLR_SUBSCRIPTION subscription);
DLR_EXPORT void DLR_SubscriptionGetNodes(DLR_SUBSCRIPTION subscription, DLR_VARIANT data);
DLR_EXPORT uint64_t DLR_SubscriptionGetTimestamp(DLR_SUBSCRIPTION subscription);
DLR_EXPORT DLR_RESULT DLR_SubscriptionPublish(DLR_SUBSCRIPTION subscription, DLR_RESULT status,
                                              const NotifyItem* items, uint64_t count);

#ifdef __cplusplus
}
#endif

#endif
