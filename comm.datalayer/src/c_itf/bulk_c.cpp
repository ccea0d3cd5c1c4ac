// Bulk records and their request and response vectors for C callers.

#include <cstdlib>
#include <cstring>
#include <limits>

#include "comm/datalayer/c/datalayer_bulk_c.h"
#include "comm/datalayer/c/datalayer_client_c.h"
#include "comm/datalayer/c/datalayer_variant_c.h"
#include "comm/datalayer/variant.h"

using comm::datalayer::Variant;

namespace {

// Gives C callers a record that pairs a vector of bulk requests with the vector of its answers,
// and the functions that create, fill, read and free both. A caller creates a record with a fixed
// count, sets address and data by index, runs a client call and reads the answers by the same
// index. The client calls here go through runBulk, which drops the previous answers and lets a
// vector function store new ones in the record. Entries of both vectors hold a variant of their
// own, so a vector must be released by its matching delete function, not by a plain free.
DLR_BULK_RECORD* toRecord(DLR_BULK bulk) { return static_cast<DLR_BULK_RECORD*>(bulk); }

// Upper bound of entries so that count * entry size cannot overflow.
template <typename Entry>
bool countFits(uint64_t count) {
  // Dividing the limit avoids a product that could itself wrap. With a 32-bit size_t and an entry
  // of 16 bytes the bound is 4294967295 / 16 = 268435455; one entry more would need 2^32 bytes and
  // wrap to 0.
  return count <= std::numeric_limits<size_t>::max() / sizeof(Entry);
}

}  // namespace

extern "C" {

// The caller owns the returned vector and releases it with DLR_deleteBulkRequest. Null means that
// the count is too large or that an allocation failed.
DLR_VEC_BULK_REQUEST* DLR_createBulkRequest(uint64_t count) {
  if (!countFits<DLR_BULK_REQUEST>(count)) {
    return nullptr;
  }
  auto* vec = static_cast<DLR_VEC_BULK_REQUEST*>(std::calloc(1, sizeof(DLR_VEC_BULK_REQUEST)));
  if (vec == nullptr) {
    return nullptr;
  }
  // A count of 0 still gives a valid vector; its entry array just stays null from calloc.
  if (count > 0) {
    vec->request = static_cast<DLR_BULK_REQUEST*>(std::calloc(static_cast<size_t>(count), sizeof(DLR_BULK_REQUEST)));
    if (vec->request == nullptr) {
      std::free(vec);
      return nullptr;
    }
  }
  // The count must be set before the loop, because the cleanup inside the loop relies on it to
  // find the variants already created. Entries not reached yet hold null from calloc.
  vec->count = count;
  for (uint64_t i = 0; i < count; ++i) {
    vec->request[i].data = DLR_variantCreate();
    if (vec->request[i].data == nullptr) {
      DLR_deleteBulkRequest(&vec);
      return nullptr;
    }
  }
  return vec;
}

// Takes the address of the caller's pointer so that it can be reset: a second call with the same
// variable returns at the first check.
void DLR_deleteBulkRequest(DLR_VEC_BULK_REQUEST** request) {
  if (request == nullptr || *request == nullptr) {
    return;
  }
  DLR_VEC_BULK_REQUEST* vec = *request;
  if (vec->request != nullptr) {
    for (uint64_t i = 0; i < vec->count; ++i) {
      // Only the variant is released per entry. The address is the caller's string and is not
      // freed here.
      DLR_variantDelete(vec->request[i].data);
    }
  }
  std::free(vec->request);
  std::free(vec);
  *request = nullptr;
}

void DLR_deleteBulkResponse(DLR_VEC_BULK_RESPONSE** response) {
  if (response == nullptr || *response == nullptr) {
    return;
  }
  DLR_VEC_BULK_RESPONSE* vec = *response;
  if (vec->response != nullptr) {
    for (uint64_t i = 0; i < vec->count; ++i) {
      // Unlike a request, a response entry owns its address: DLR_createBulkResponse made it with
      // strdup, so it is returned with free.
      std::free(vec->response[i].address);
      DLR_variantDelete(vec->response[i].data);
    }
  }
  std::free(vec->response);
  std::free(vec);
  *response = nullptr;
}

// The response pointer stays null from calloc until a client call stores a vector, and the
// response getters treat that as no answer.
DLR_BULK DLR_bulkCreate(size_t count) {
  auto* record = static_cast<DLR_BULK_RECORD*>(std::calloc(1, sizeof(DLR_BULK_RECORD)));
  if (record == nullptr) {
    return nullptr;
  }
  record->request = DLR_createBulkRequest(count);
  if (record->request == nullptr) {
    std::free(record);
    return nullptr;
  }
  return record;
}

void DLR_bulkDelete(DLR_BULK bulk) {
  DLR_BULK_RECORD* record = toRecord(bulk);
  if (record == nullptr) {
    return;
  }
  // The response may still be null if no client call was made; the delete functions accept a
  // pointer that holds null.
  DLR_deleteBulkRequest(&record->request);
  DLR_deleteBulkResponse(&record->response);
  std::free(record);
}

size_t DLR_bulkGetCount(DLR_BULK bulk) {
  DLR_BULK_RECORD* record = toRecord(bulk);
  if (record == nullptr || record->request == nullptr) {
    return 0;
  }
  return static_cast<size_t>(record->request->count);
}

DLR_RESULT DLR_bulkSetRequestAddress(DLR_BULK bulk, size_t index, const char* address) {
  DLR_BULK_RECORD* record = toRecord(bulk);
  if (record == nullptr || record->request == nullptr) {
    return DL_INVALID_HANDLE;
  }
  if (index >= record->request->count) {
    return DL_SIZE_MISMATCH;
  }
  // Only the pointer is stored, so the caller's string must stay alive and unchanged until the
  // last client call that uses this record.
  record->request->request[index].address = address;
  return DL_OK;
}

DLR_RESULT DLR_bulkSetRequestData(DLR_BULK bulk, size_t index, DLR_VARIANT variant) {
  DLR_BULK_RECORD* record = toRecord(bulk);
  if (record == nullptr || record->request == nullptr || variant == nullptr) {
    return DL_INVALID_HANDLE;
  }
  if (index >= record->request->count) {
    return DL_SIZE_MISMATCH;
  }
  // The variant made at creation is the target of the copy. The entry keeps its own handle for the
  // later delete, and the caller's handle is not stored.
  return DLR_variantCopy(record->request->request[index].data, variant);
}

// Not exported: internal linkage even inside the C block.
static DLR_BULK_RESPONSE* responseEntry(DLR_BULK bulk, size_t index) {
  // Shared lookup of the four response getters. The index is checked against the response's own
  // count, and a null result covers a null record, a call not yet made and an index out of range
  // alike.
  DLR_BULK_RECORD* record = toRecord(bulk);
  if (record == nullptr || record->response == nullptr || record->response->response == nullptr ||
      index >= record->response->count) {
    return nullptr;
  }
  return &record->response->response[index];
}

// The string belongs to the record: it is gone after the next client call on the same record or
// after DLR_bulkDelete.
const char* DLR_bulkGetResponseAddress(DLR_BULK bulk, size_t index) {
  DLR_BULK_RESPONSE* entry = responseEntry(bulk, index);
  return entry != nullptr ? entry->address : nullptr;
}

// The variant stays owned by the record, so the caller must not delete it.
DLR_VARIANT DLR_bulkGetResponseData(DLR_BULK bulk, size_t index) {
  DLR_BULK_RESPONSE* entry = responseEntry(bulk, index);
  return entry != nullptr ? entry->data : nullptr;
}

// A result of 0 is no proof of a missing entry, since an entry that was never filled also holds 0
// from calloc.
uint64_t DLR_bulkGetResponseTimestamp(DLR_BULK bulk, size_t index) {
  DLR_BULK_RESPONSE* entry = responseEntry(bulk, index);
  return entry != nullptr ? entry->timestamp : 0;
}

DLR_RESULT DLR_bulkGetResponseResult(DLR_BULK bulk, size_t index) {
  DLR_BULK_RESPONSE* entry = responseEntry(bulk, index);
  return entry != nullptr ? entry->result : DL_INVALID_HANDLE;
}

}  // extern "C"

// Builds one entry per request, in the same order, so index i of the answers belongs to index i of
// the request. It reads the C vector only and sends nothing.
DLR_VEC_BULK_RESPONSE* DLR_createBulkResponse(const DLR_VEC_BULK_REQUEST* request) {
  if (request == nullptr || (request->count > 0 && request->request == nullptr) ||
      !countFits<DLR_BULK_RESPONSE>(request->count)) {
    return nullptr;
  }
  auto* vec = static_cast<DLR_VEC_BULK_RESPONSE*>(std::calloc(1, sizeof(DLR_VEC_BULK_RESPONSE)));
  if (vec == nullptr) {
    return nullptr;
  }
  if (request->count > 0) {
    vec->response =
        static_cast<DLR_BULK_RESPONSE*>(std::calloc(static_cast<size_t>(request->count), sizeof(DLR_BULK_RESPONSE)));
    if (vec->response == nullptr) {
      std::free(vec);
      return nullptr;
    }
  }
  vec->count = request->count;
  for (uint64_t i = 0; i < request->count; ++i) {
    // A null address is replaced because strdup must not be given null.
    const char* address = request->request[i].address != nullptr ? request->request[i].address : "";
    vec->response[i].address = strdup(address);
    vec->response[i].data = DLR_variantCreate();
    vec->response[i].result = DL_OK;
    // Checked after both allocations, so one branch handles either failure; the delete function
    // frees the entries built so far through the count set above.
    if (vec->response[i].address == nullptr || vec->response[i].data == nullptr) {
      DLR_deleteBulkResponse(&vec);
      return nullptr;
    }
  }
  return vec;
}

using BulkCall = DLR_RESULT (*)(DLR_CLIENT, const DLR_VEC_BULK_REQUEST*, DLR_VEC_BULK_RESPONSE**, const char*);

namespace {

// The vector function is passed in, so the handle checks and the release of old answers are
// written once. The old answers go before the call, so if it fails early the getters find no
// response instead of a stale one.
DLR_RESULT runBulk(BulkCall call, DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  DLR_BULK_RECORD* record = toRecord(bulk);
  if (record == nullptr || record->request == nullptr) {
    return DL_INVALID_HANDLE;
  }
  // The vector call stores a new response without freeing the one the
  // pointer held; a reused record would leak it.
  DLR_deleteBulkResponse(&record->response);
  return call(client, record->request, &record->response, token);
}

}  // namespace

extern "C" {

// Takes a record, while the similarly named DLR_clientReadBulkSync takes the bare vectors; the
// functions below differ in the same way.
DLR_RESULT DLR_clientBulkReadSync(DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  return runBulk(&DLR_clientReadBulkSync, client, bulk, token);
}
DLR_RESULT DLR_clientBulkWriteSync(DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  return runBulk(&DLR_clientWriteBulkSync, client, bulk, token);
}
DLR_RESULT DLR_clientBulkCreateSync(DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  return runBulk(&DLR_clientCreateBulkSync, client, bulk, token);
}
DLR_RESULT DLR_clientBulkDeleteSync(DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  return runBulk(&DLR_clientDeleteBulkSync, client, bulk, token);
}
DLR_RESULT DLR_clientBulkBrowseSync(DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  return runBulk(&DLR_clientBrowseBulkSync, client, bulk, token);
}
DLR_RESULT DLR_clientBulkMetadataSync(DLR_CLIENT client, DLR_BULK bulk, const char* token) {
  return runBulk(&DLR_clientMetadataBulkSync, client, bulk, token);
}

}  // extern "C"
