/*
 * Exported C functions of the data-layer system, its factory, real-time
 * memories and the JSON converter. Compiles as C11 and C++.
 */
#ifndef COMM_DATALAYER_C_DATALAYER_SYSTEM_C_H
#define COMM_DATALAYER_C_DATALAYER_SYSTEM_C_H

#include "comm/datalayer/c/datalayer_types_c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* DLR_SYSTEM;
typedef void* DLR_FACTORY;
typedef void* DLR_CONVERTER;
typedef void* DLR_PROVIDER;
/* Holders of one shared reference to a real-time memory's owner or user. */
typedef void* DLR_MEMORYOWNER;
typedef void* DLR_MEMORYUSER;

typedef enum DLR_MEMORYTYPE {
  MemoryType_Unknown = 0,
  MemoryType_Input = 1,
  MemoryType_Output = 2,
  MemoryType_SharedRetain = 3,
  MemoryType_Shared = 4,
  MemoryType_TriggerInput = 5,
  MemoryType_TriggerOutput = 6
} DLR_MEMORYTYPE;

/* Built-in compiled schemas of the converter. */
typedef enum DLR_SCHEMA {
  DLR_SCHEMA_METADATA = 0,
  DLR_SCHEMA_REFLECTION = 1,
  DLR_SCHEMA_MEMORY = 2,
  DLR_SCHEMA_MEMORY_MAP = 3,
  DLR_SCHEMA_TOKEN = 4,
  DLR_SCHEMA_PROBLEM = 5,
  DLR_SCHEMA_DIAGNOSIS = 6,
  DLR_SCHEMA_DEBUG_CHANNEL = 7,
  DLR_SCHEMA_SUB_PROPERTIES = 8,
  DLR_SCHEMA_SUB_DATA = 9,
  DLR_SCHEMA_SUB_SETTINGS = 10,
  DLR_SCHEMA_SUBSCRIPTION = 11,
  DLR_SCHEMA_PERSISTENCE_PARAM = 12,
  DLR_SCHEMA_SERVER_SETTINGS = 13,
  DLR_SCHEMA_WATCHLISTS = 14,
  DLR_SCHEMA_SCOPES = 15,
  DLR_SCHEMA_REMOTE_CONFIG = 16,
  DLR_SCHEMA_REVERSE_CONNECTION = 17,
  DLR_SCHEMA_REVERSE_CONNECTIONS = 18
} DLR_SCHEMA;

/* System. A null base path lets the system choose the temporary directory. */
DLR_EXPORT DLR_SYSTEM DLR_systemCreate(const char* basePath);
DLR_EXPORT void DLR_systemDelete(DLR_SYSTEM system);
DLR_EXPORT void DLR_systemStart(DLR_SYSTEM system, bool startBroker);
DLR_EXPORT DLR_RESULT DLR_systemStop(DLR_SYSTEM system, bool flag);
/* Null before the start and after the stop. */
DLR_EXPORT DLR_FACTORY DLR_systemFactory(DLR_SYSTEM system);
DLR_EXPORT DLR_CONVERTER DLR_systemJsonConverter(DLR_SYSTEM system);
DLR_EXPORT void DLR_systemSetBfbsPath(DLR_SYSTEM system, const char* path);

/* Factory. A null connection string means the in-process broker. */
DLR_EXPORT DLR_CLIENT DLR_factoryCreateClient(DLR_FACTORY factory, const char* connectionString);
DLR_EXPORT DLR_PROVIDER DLR_factoryCreateProvider(DLR_FACTORY factory, const char* connectionString);
/* The holder is handed out also when the creation fails; free it with
 * DLR_factoryDeleteMemorySync (DLR_factoryCloseMemory for a user). */
DLR_EXPORT DLR_RESULT DLR_factoryCreateMemorySync(DLR_FACTORY factory, DLR_MEMORYOWNER* owner, const char* address,
                                                  DLR_PROVIDER provider, uint64_t sizeBytes, DLR_MEMORYTYPE type);
DLR_EXPORT DLR_RESULT DLR_factoryDeleteMemorySync(DLR_FACTORY factory, DLR_MEMORYOWNER owner);
DLR_EXPORT DLR_RESULT DLR_factoryOpenMemory(DLR_FACTORY factory, DLR_MEMORYUSER* user, const char* address);
DLR_EXPORT DLR_RESULT DLR_factoryCloseMemory(DLR_FACTORY factory, DLR_MEMORYUSER user);

/* Real-time memory access. An empty holder answers DL_RT_NOTOPEN. */
DLR_EXPORT DLR_RESULT DLR_ownerBeginAccess(DLR_MEMORYOWNER owner, int8_t** data, uint32_t revision);
DLR_EXPORT DLR_RESULT DLR_ownerEndAccess(DLR_MEMORYOWNER owner);
DLR_EXPORT DLR_RESULT DLR_ownerGetSize(DLR_MEMORYOWNER owner, uint64_t* size);
DLR_EXPORT DLR_RESULT DLR_ownerGetType(DLR_MEMORYOWNER owner, DLR_MEMORYTYPE* type);
DLR_EXPORT DLR_RESULT DLR_ownerGetMemoryMap(DLR_MEMORYOWNER owner, DLR_VARIANT map);
DLR_EXPORT DLR_RESULT DLR_ownerSetMemoryMap(DLR_MEMORYOWNER owner, const DLR_VARIANT map);
DLR_EXPORT DLR_RESULT DLR_userBeginAccess(DLR_MEMORYUSER user, int8_t** data, uint32_t revision);
DLR_EXPORT DLR_RESULT DLR_userEndAccess(DLR_MEMORYUSER user);
DLR_EXPORT DLR_RESULT DLR_userGetSize(DLR_MEMORYUSER user, uint64_t* size);
DLR_EXPORT DLR_RESULT DLR_userGetType(DLR_MEMORYUSER user, DLR_MEMORYTYPE* type);
DLR_EXPORT DLR_RESULT DLR_userGetMemoryMap(DLR_MEMORYUSER user, DLR_VARIANT map);

/* Converter. Text results are stored as string variants. */
DLR_EXPORT DLR_RESULT DLR_converterGenerateJsonSimple(DLR_CONVERTER converter, const DLR_VARIANT data,
                                                      DLR_VARIANT json, int32_t indentStep);
DLR_EXPORT DLR_RESULT DLR_converterGenerateJsonComplex(DLR_CONVERTER converter, const DLR_VARIANT data,
                                                       const DLR_VARIANT type, DLR_VARIANT json, int32_t indentStep);
DLR_EXPORT DLR_RESULT DLR_converterParseJsonSimple(DLR_CONVERTER converter, const char* json, DLR_VARIANT data,
                                                   DLR_VARIANT error);
DLR_EXPORT DLR_RESULT DLR_converterParseJsonComplex(DLR_CONVERTER converter, const char* json,
                                                    const DLR_VARIANT type, DLR_VARIANT data, DLR_VARIANT error);
DLR_EXPORT DLR_RESULT DLR_converterGetSchema(DLR_CONVERTER converter, DLR_SCHEMA schema, DLR_VARIANT out);

#ifdef __cplusplus
}
#endif

#endif
