/*
 * Exported C functions on bulk records and their request and response
 * vectors. Compiles as C11 and C++.
 */
#ifndef COMM_DATALAYER_C_DATALAYER_BULK_C_H
#define COMM_DATALAYER_C_DATALAYER_BULK_C_H

#include "comm/datalayer/c/datalayer_types_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request vector of count entries, each with a new unknown variant and no
 * address. Null when count is absurd or memory runs out. */
DLR_EXPORT DLR_VEC_BULK_REQUEST* DLR_createBulkRequest(uint64_t count);
/* Deletes the entries' variants and the vector, sets *request to null. */
DLR_EXPORT void DLR_deleteBulkRequest(DLR_VEC_BULK_REQUEST** request);
/* Frees the entries' addresses and variants and the vector, sets
 * *response to null. */
DLR_EXPORT void DLR_deleteBulkResponse(DLR_VEC_BULK_RESPONSE** response);

/* A record of count request entries and no response; null on failure. */
DLR_EXPORT DLR_BULK DLR_bulkCreate(size_t count);
DLR_EXPORT void DLR_bulkDelete(DLR_BULK bulk);
DLR_EXPORT size_t DLR_bulkGetCount(DLR_BULK bulk);
/* Stores the caller's pointer; the text must outlive the record's use. */
DLR_EXPORT DLR_RESULT DLR_bulkSetRequestAddress(DLR_BULK bulk, size_t index, const char* address);
/* Deep copy of the variant into the entry's request variant. */
DLR_EXPORT DLR_RESULT DLR_bulkSetRequestData(DLR_BULK bulk, size_t index, DLR_VARIANT variant);
DLR_EXPORT const char* DLR_bulkGetResponseAddress(DLR_BULK bulk, size_t index);
DLR_EXPORT DLR_VARIANT DLR_bulkGetResponseData(DLR_BULK bulk, size_t index);
DLR_EXPORT uint64_t DLR_bulkGetResponseTimestamp(DLR_BULK bulk, size_t index);
DLR_EXPORT DLR_RESULT DLR_bulkGetResponseResult(DLR_BULK bulk, size_t index);

/* Bulk calls on a record: run the record's requests through the client and
 * leave the answers in the record, replacing (and freeing) the answers of an
 * earlier call. A null record answers DL_INVALID_HANDLE; token may be null. */
DLR_EXPORT DLR_RESULT DLR_clientBulkReadSync(DLR_CLIENT client, DLR_BULK bulk, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBulkWriteSync(DLR_CLIENT client, DLR_BULK bulk, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBulkCreateSync(DLR_CLIENT client, DLR_BULK bulk, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBulkDeleteSync(DLR_CLIENT client, DLR_BULK bulk, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBulkBrowseSync(DLR_CLIENT client, DLR_BULK bulk, const char* token);
DLR_EXPORT DLR_RESULT DLR_clientBulkMetadataSync(DLR_CLIENT client, DLR_BULK bulk, const char* token);

#ifdef __cplusplus
}

#include <cstdint>

// Response vector for a request vector (library linkage): entry i gets a
// copy of request entry i's address (a null address gives the empty text)
// and a new unknown variant. Null for a null request or when memory runs out.
DLR_VEC_BULK_RESPONSE* DLR_createBulkResponse(const DLR_VEC_BULK_REQUEST* request);

#endif

#endif
