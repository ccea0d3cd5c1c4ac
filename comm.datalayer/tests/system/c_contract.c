/*
 * The contract of the exported C interface as a program outside the
 * library uses it: a system with its broker, a provider node made of C
 * callbacks and a client that reads, writes, browses and subscribes.
 * Compiled as C.
 */
#include "c_contract.h"

#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "comm/datalayer/c/datalayer_c.h"

/* Drives the C interface through one complete run, from creating a system to deleting it, and
   returns 1, or 0 with the reason in message. The callbacks serve and record values in atomic
   state that they share with the run function, which polls that state with a limit. The run goes
   from plain requests over an asynchronous read and a subscription to real-time memory, and later
   steps rely on the value 7 written early on. A failed check jumps to one cleanup block that
   releases whatever exists by then. */
#define NODE_ADDRESS "ctest/value"

/* Atomic, because the callbacks need not run on the thread that checks these values. */
typedef struct NodeState {
  atomic_int value;
  atomic_int reads;
} NodeState;

/* done is the signal for the waiting loop; the other two fields count only once it is set. */
typedef struct AsyncState {
  atomic_int done;
  atomic_int status;
  atomic_int value;
} AsyncState;

typedef struct NotifyState {
  atomic_int count;
  atomic_int last;
} NotifyState;

/* The nanosecond part must stay below one second, so the time is split: 1500 ms becomes 1 s and
   500000000 ns. */
static void pauseMs(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* Answers with a variant of its own and deletes it once the callback has returned, so the receiver
   has to take what it needs during the call. */
static void onRead(void* userData, const char* address, const DLR_VARIANT data, DLR_PROVIDER_NODE_CALLBACK callback,
                   DLR_PROVIDER_NODE_CALLBACKDATA callbackData) {
  (void)address;
  (void)data;
  NodeState* state = (NodeState*)userData;
  DLR_VARIANT answer = DLR_variantCreate();
  DLR_variantSetINT32(answer, atomic_load(&state->value));
  atomic_fetch_add(&state->reads, 1);
  callback(callbackData, DL_OK, answer);
  DLR_variantDelete(answer);
}

static void onWrite(void* userData, const char* address, const DLR_VARIANT data, DLR_PROVIDER_NODE_CALLBACK callback,
                    DLR_PROVIDER_NODE_CALLBACKDATA callbackData) {
  (void)address;
  NodeState* state = (NodeState*)userData;
  /* Checked before the store, so a refused write leaves the old value. The asynchronous read later
     on still expects 7 after the attempt with a string. */
  if (DLR_variantGetType(data) != DLR_VARIANT_TYPE_INT32) {
    callback(callbackData, DL_TYPE_MISMATCH, NULL);
    return;
  }
  /* Stored before the answer goes out, so a client that has received DL_OK finds the new value in
     the node. The received variant also serves as the answer, and there is nothing to delete. */
  atomic_store(&state->value, DLR_variantGetINT32(data));
  callback(callbackData, DL_OK, data);
}

/* The run browses the folder "ctest", which the broker answers itself, so these two children do
   not appear in its checks. */
static void onBrowse(void* userData, const char* address, DLR_PROVIDER_NODE_CALLBACK callback,
                     DLR_PROVIDER_NODE_CALLBACKDATA callbackData) {
  (void)userData;
  (void)address;
  const char* children[] = {"min", "max"};
  DLR_VARIANT answer = DLR_variantCreate();
  DLR_variantSetARRAY_OF_STRING(answer, children, 2);
  callback(callbackData, DL_OK, answer);
  DLR_variantDelete(answer);
}

static void onAsyncAnswer(DLR_RESULT status, DLR_VARIANT data, void* userData) {
  AsyncState* state = (AsyncState*)userData;
  atomic_store(&state->status, (int)status);
  /* An answer without data is recorded as -1, which cannot be mistaken for the expected 7. */
  atomic_store(&state->value, data != NULL ? DLR_variantGetINT32(data) : -1);
  /* Set last, so that a loop that sees done also sees the status and the value of the same answer. */
  atomic_store(&state->done, 1);
}

static void onNotify(DLR_RESULT status, NotifyItem* items, uint32_t count, void* userData) {
  NotifyState* state = (NotifyState*)userData;
  /* Leaving on an empty notification also keeps count - 1 from wrapping around, as count is
     unsigned. */
  if (status != DL_OK || count == 0) return;
  /* Of several items the last one is kept: with three items, that is index 2. The counter goes up
     after it, so a waiting loop that sees a count also finds a value. */
  atomic_store(&state->last, DLR_variantGetINT32(items[count - 1].data));
  atomic_fetch_add(&state->count, 1);
}

/* Works only inside a function that has message, size and a label done. The do-while makes it a
   single statement, so it can stand in an if branch followed by else. */
#define CHECK(condition, text)                                            \
  do {                                                                    \
    if (!(condition)) {                                                   \
      snprintf(message, size, "%s (line %d)", text, __LINE__);            \
      goto done;                                                          \
    }                                                                     \
  } while (0)

/* message must have room for at least one character, since the terminator is written at the start.
   On success it stays empty. */
int c_contract_run(const char* basePath, char* message, size_t size) {
  int ok = 0;
  NodeState node;
  AsyncState async;
  NotifyState notify;
  atomic_init(&node.value, 42);
  atomic_init(&node.reads, 0);
  atomic_init(&async.done, 0);
  atomic_init(&async.status, 0);
  atomic_init(&async.value, 0);
  atomic_init(&notify.count, 0);
  atomic_init(&notify.last, 0);
  message[0] = '\0';

  DLR_SYSTEM system = DLR_systemCreate(basePath);
  /* Every handle that the cleanup reads gets a value before the first check, because a check can
     jump there at any point. */
  DLR_PROVIDER provider = NULL;
  DLR_PROVIDER_NODE providerNode = NULL;
  DLR_CLIENT client = NULL;
  DLR_VARIANT value = DLR_variantCreate();
  DLR_VARIANT schema = DLR_variantCreate();
  DLR_VARIANT properties = DLR_variantCreate();
  DLR_VARIANT error = DLR_variantCreate();
  DLR_FACTORY factory = NULL;
  DLR_MEMORYOWNER owner = NULL;
  DLR_MEMORYUSER user = NULL;
  DLR_RESULT result;
  CHECK(system != NULL, "system created");
  CHECK(DLR_systemFactory(system) == NULL, "no factory before the start");
  DLR_systemStart(system, true);
  factory = DLR_systemFactory(system);
  CHECK(factory != NULL, "factory after the start");

  DLR_PROVIDER_NODE_CALLBACKS callbacks;
  /* Callbacks that are not set stay zero. The metadata request further down relies on this, as it
     expects the node to refuse. */
  memset(&callbacks, 0, sizeof callbacks);
  callbacks.userData = &node;
  callbacks.onRead = onRead;
  callbacks.onWrite = onWrite;
  callbacks.onBrowse = onBrowse;
  providerNode = DLR_providerNodeCreate(callbacks);
  provider = DLR_factoryCreateProvider(factory, NULL);
  CHECK(provider != NULL && providerNode != NULL, "provider and node created");
  CHECK(DLR_providerRegisterNode(provider, NODE_ADDRESS, providerNode) == DL_OK, "node registered");
  CHECK(DLR_providerStart(provider) == DL_OK, "provider started");

  client = DLR_factoryCreateClient(factory, NULL);
  CHECK(client != NULL, "client created");
  /* At most 500 rounds of 10 ms, so a connection that does not come up fails after about five
     seconds and does not hang. */
  for (int i = 0; i < 500 && !DLR_clientIsConnected(client); ++i) pauseMs(10);
  CHECK(DLR_clientIsConnected(client), "client connected");

  /* The broker knows the node once the provider's registration is through. */
  result = DL_INVALID_ADDRESS;
  for (int i = 0; i < 500; ++i) {
    result = DLR_clientReadSync(client, NODE_ADDRESS, value, NULL);
    /* Just the unknown address is worth another try; any other error ends the loop at once and is
       reported by the check. */
    if (result != DL_INVALID_ADDRESS) break;
    pauseMs(10);
  }
  CHECK(result == DL_OK, "read answered");
  CHECK(DLR_variantGetType(value) == DLR_VARIANT_TYPE_INT32 && DLR_variantGetINT32(value) == 42, "read value");

  DLR_variantSetINT32(value, 7);
  CHECK(DLR_clientWriteSync(client, NODE_ADDRESS, value, NULL) == DL_OK, "write answered");
  CHECK(atomic_load(&node.value) == 7, "write reached the node");
  /* Overwrites the 7 in the local variant, so that the 7 checked next can only come from the read. */
  DLR_variantSetINT32(value, 0);
  CHECK(DLR_clientReadSync(client, NODE_ADDRESS, value, "") == DL_OK && DLR_variantGetINT32(value) == 7,
        "read after write");

  DLR_variantSetSTRING(value, "wrong type");
  CHECK(DLR_clientWriteSync(client, NODE_ADDRESS, value, NULL) == DL_TYPE_MISMATCH, "node refuses a write");

  /* The broker answers the browse of a folder from the addresses it knows. */
  CHECK(DLR_clientBrowseSync(client, "ctest", value, NULL) == DL_OK, "browse answered");
  CHECK(DLR_variantGetType(value) == DLR_VARIANT_TYPE_ARRAY_OF_STRING && DLR_variantGetCount(value) == 1,
        "browse children");
  CHECK(strcmp(DLR_variantGetArrayOfSTRING(value)[0], "value") == 0, "browse child name");

  CHECK(DLR_clientMetadataSync(client, NODE_ADDRESS, value, NULL) < 0, "node without metadata refuses it");

  /* DL_OK only says that the request was accepted. The answer arrives through the callback, which
     is why the state is polled afterwards. */
  CHECK(DLR_clientReadASync(client, NODE_ADDRESS, value, NULL, onAsyncAnswer, &async) == DL_OK, "async read queued");
  for (int i = 0; i < 500 && !atomic_load(&async.done); ++i) pauseMs(10);
  CHECK(atomic_load(&async.done) && atomic_load(&async.status) == DL_OK && atomic_load(&async.value) == 7,
        "async read answered");

  /* Subscriptions: served when the library carries them, else refused
   * with DL_UNSUPPORTED; their behaviour is tested with the subscriptions. */
  DLR_CONVERTER converter = DLR_systemJsonConverter(system);
  /* The schema tells the converter which flatbuffer to build from the JSON text, so it has to be
     fetched before the parsing. */
  CHECK(DLR_converterGetSchema(converter, DLR_SCHEMA_SUB_PROPERTIES, schema) == DL_OK, "properties schema");
  CHECK(DLR_converterParseJsonComplex(converter, "{\"id\": \"ctest\", \"publishInterval\": 50}", schema, properties,
                                      error) == DL_OK,
        "properties parsed");
  result = DLR_clientCreateSubscriptionSync(client, properties, onNotify, &notify, NULL);
  if (result == DL_OK) {
    CHECK(DLR_clientSubscribeSync(client, "ctest", NODE_ADDRESS) == DL_OK, "subscribed");
    for (int i = 0; i < 500 && atomic_load(&notify.count) == 0; ++i) pauseMs(10);
    /* Nothing is written after the subscribe, so the 7 comes from a notification with the current
       value and not from a change. */
    CHECK(atomic_load(&notify.count) > 0 && atomic_load(&notify.last) == 7, "notification with the value");
    CHECK(DLR_clientUnsubscribeAllSync(client, "ctest") == DL_OK, "unsubscribed");
  } else {
    CHECK(result == DL_UNSUPPORTED, "subscription refused clearly");
    CHECK(DLR_clientSubscribeSync(client, "ctest", NODE_ADDRESS) < 0, "subscribe refused");
  }

  /* A real-time memory: an input owner and a user of it, image by image. */
  CHECK(DLR_converterGetSchema(converter, DLR_SCHEMA_MEMORY_MAP, schema) == DL_OK, "memory map schema");
  CHECK(DLR_converterParseJsonComplex(converter,
                                      "{\"revision\": 5, \"variables\": [{\"name\": \"count\", \"bitoffset\": 0,"
                                      " \"bitsize\": 32, \"type\": \"types/datalayer/uint32\"}]}",
                                      schema, properties, error) == DL_OK,
        "memory map parsed");
  /* The memory has 16 bytes, and the map describes one variable of 32 bits, that is its first 4
     bytes. */
  CHECK(DLR_factoryCreateMemorySync(factory, &owner, "ctest/rt", provider, 16, MemoryType_Input) == DL_OK,
        "input owner created");
  CHECK(DLR_ownerSetMemoryMap(owner, properties) == DL_OK, "memory map set");
  int8_t* area = NULL;
  /* The 5 is the revision from the map set above; each access by owner or user passes the same
     number. */
  CHECK(DLR_ownerBeginAccess(owner, &area, 5) == DL_OK && area != NULL, "owner access begun");
  area[0] = 1;
  CHECK(DLR_ownerEndAccess(owner) == DL_OK, "owner access ended");
  CHECK(DLR_factoryOpenMemory(factory, &user, "ctest/rt") == DL_OK, "user opened");
  /* Starts as an error so that the loop runs at least once. Opening the memory succeeds before its
     map can be relied on, so the map is polled. */
  result = DL_RT_INVALIDMEMORYMAP;
  for (int i = 0; i < 500 && result != DL_OK; ++i) {
    result = DLR_userGetMemoryMap(user, value);
    if (result != DL_OK) pauseMs(10);
  }
  CHECK(result == DL_OK, "user found the memory and its map");
  uint64_t userSize = 0;
  CHECK(DLR_userGetSize(user, &userSize) == DL_OK && userSize == 16, "user size");
  /* Runs with 2, 3, 4 and 5, starting after the 1 already written, so each image differs from the
     one before and an old image would be noticed. The owner ends its access before the user
     begins. */
  for (int8_t cycle = 2; cycle < 6; ++cycle) {
    CHECK(DLR_ownerBeginAccess(owner, &area, 5) == DL_OK, "owner cycle begun");
    area[0] = cycle;
    CHECK(DLR_ownerEndAccess(owner) == DL_OK, "owner cycle ended");
    int8_t* seen = NULL;
    CHECK(DLR_userBeginAccess(user, &seen, 5) == DL_OK && seen != NULL && seen[0] == cycle, "user reads the image");
    CHECK(DLR_userEndAccess(user) == DL_OK, "user access ended");
  }
  CHECK(DLR_factoryCloseMemory(factory, user) == DL_OK, "user closed");
  /* Cleared after the release, so that the cleanup does not close the user a second time; the
     owner is treated the same way. */
  user = NULL;
  CHECK(DLR_factoryDeleteMemorySync(factory, owner) == DL_OK, "owner deleted");
  owner = NULL;

  CHECK(DLR_providerUnregisterNode(provider, NODE_ADDRESS) == DL_OK, "node unregistered");
  /* Reached only when every check before it has passed. */
  ok = 1;

done:
  /* What was made from the factory is released before the system stops, and the memory goes before
     the provider it was created with. */
  if (user != NULL) DLR_factoryCloseMemory(factory, user);
  if (owner != NULL) DLR_factoryDeleteMemorySync(factory, owner);
  DLR_clientDelete(client);
  if (provider != NULL) DLR_providerStop(provider);
  DLR_providerDelete(provider);
  DLR_providerNodeDelete(providerNode);
  DLR_variantDelete(value);
  DLR_variantDelete(schema);
  DLR_variantDelete(properties);
  DLR_variantDelete(error);
  if (system != NULL) {
    /* Everything was deleted: nothing left to report. */
    if (DLR_systemStop(system, false) != DL_OK_NO_CONTENT && ok) {
      snprintf(message, size, "objects left at the stop");
      ok = 0;
    }
    DLR_systemDelete(system);
  }
  return ok;
}
