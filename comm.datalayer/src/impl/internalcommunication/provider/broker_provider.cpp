/*
 * Publishes what the broker tells about itself through an IProvider: two readable node lists, a
 * set of flatbuffer schemas and a metadata database. The constructor does the whole registration
 * in one pass: list nodes first, then schemas produced by a FlatbufferJson converter, then schemas
 * linked in as byte arrays, and the database last. Schemas go through the owned TypeProviderNode,
 * while the list nodes and the database go straight to the provider, which may be null. Afterwards
 * the object just reacts: onRead picks a directory by address, and the other node operations
 * answer DL_UNSUPPORTED.
 */
#include "broker_provider.h"

#include <utility>

#include "builtin_schemas.h"
#include "comm/datalayer/flatbufferjson.h"
#include "server_directory.h"

// NODEBUS_BFBS(int8) declares int8_bfbs and int8_bfbs_len. C linkage keeps both names unmangled,
// so they link against plain C symbols. Token pasting also makes keywords usable as names: double
// turns into the ordinary identifier double_bfbs.
#define NODEBUS_BFBS(name)                          \
  extern "C" const unsigned char name##_bfbs[];     \
  extern "C" const unsigned int name##_bfbs_len;
// A schema needs its declaration before the table below can name it. Names the table uses without
// a line here, such as allowed_operations or watchlist, have to be declared by an included header.
NODEBUS_BFBS(check_operations)
NODEBUS_BFBS(retain_stats)
NODEBUS_BFBS(retain_diagnosis)
NODEBUS_BFBS(program_task)
NODEBUS_BFBS(program_task_all)
NODEBUS_BFBS(sub_stats)
NODEBUS_BFBS(provider_stat)
NODEBUS_BFBS(provider_stats)
NODEBUS_BFBS(rt_data)
NODEBUS_BFBS(bool8)
NODEBUS_BFBS(int8)
NODEBUS_BFBS(uint8)
NODEBUS_BFBS(int16)
NODEBUS_BFBS(uint16)
NODEBUS_BFBS(int32)
NODEBUS_BFBS(uint32)
NODEBUS_BFBS(int64)
NODEBUS_BFBS(uint64)
NODEBUS_BFBS(float32)
NODEBUS_BFBS(float64)
NODEBUS_BFBS(double)
NODEBUS_BFBS(string)
NODEBUS_BFBS(array_of_bool8)
NODEBUS_BFBS(array_of_int8)
NODEBUS_BFBS(array_of_uint8)
NODEBUS_BFBS(array_of_int16)
NODEBUS_BFBS(array_of_uint16)
NODEBUS_BFBS(array_of_int32)
NODEBUS_BFBS(array_of_uint32)
NODEBUS_BFBS(array_of_int64)
NODEBUS_BFBS(array_of_uint64)
NODEBUS_BFBS(array_of_float32)
NODEBUS_BFBS(array_of_float64)
NODEBUS_BFBS(array_of_double)
NODEBUS_BFBS(array_of_string)
NODEBUS_BFBS(raw)
NODEBUS_BFBS(timestamp)
NODEBUS_BFBS(array_of_timestamp)
#undef NODEBUS_BFBS

namespace comm::datalayer {

namespace {

// The constructor, the destructor and onRead share these two constants, so a changed address stays
// consistent between registering, answering and unregistering.
constexpr const char* kNodes = "datalayer/nodes";
constexpr const char* kNodesRt = "datalayer/nodesrt";

// Pairs a schema selector of the converter with the address its schema is published under.
struct ConverterType {
  IFlatbufferJson::Schema schema;
  const char* address;
};

// The order in which the converter's schemas are registered.
constexpr ConverterType kConverterTypes[] = {
    {IFlatbufferJson::SCHEMA_METADATA, "types/datalayer/metadata"},
    {IFlatbufferJson::SCHEMA_REFLECTION, "types/datalayer/reflection"},
    {IFlatbufferJson::SCHEMA_MEMORY, "types/datalayer/memory"},
    {IFlatbufferJson::SCHEMA_MEMORY_MAP, "types/datalayer/memory_map"},
    {IFlatbufferJson::SCHEMA_TOKEN, "types/datalayer/token"},
    {IFlatbufferJson::SCHEMA_PROBLEM, "types/datalayer/problem"},
    {IFlatbufferJson::SCHEMA_DIAGNOSIS, "types/datalayer/diagnosis"},
    {IFlatbufferJson::SCHEMA_SUB_PROPERTIES, "types/datalayer/subscription-properties"},
    {IFlatbufferJson::SCHEMA_SUB_DATA, "types/datalayer/subscription-data"},
    {IFlatbufferJson::SCHEMA_SUB_SETTINGS, "types/datalayer/subscription-settings"},
    {IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM, "types/datalayer/persistence_param"},
    {IFlatbufferJson::SCHEMA_SUBSCRIPTION, "types/datalayer/subscription"},
    {IFlatbufferJson::SCHEMA_DEBUG_CHANNEL, "types/datalayer/debug-channel"},
    {IFlatbufferJson::SCHEMA_SERVER_SETTINGS, "types/datalayer/server-settings"},
    {IFlatbufferJson::SCHEMA_WATCHLISTS, "types/datalayer/watchlists"},
    {IFlatbufferJson::SCHEMA_SCOPES, "types/datalayer/scopes"},
    {IFlatbufferJson::SCHEMA_REMOTE_CONFIG, "types/datalayer/remoteconfigs"},
    {IFlatbufferJson::SCHEMA_REVERSE_CONNECTION, "types/datalayer/reverse-connection"},
    {IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS, "types/datalayer/reverse-connections"},
};

// The size is kept by address because the length is an extern variable: its value is no constant
// expression here, but its address is. The constructor dereferences it when it registers the
// entry.
struct EmbeddedType {
  const char* address;
  const unsigned char* data;
  const unsigned int* size;
};

// EMBEDDED("types/datalayer/int8", int8) becomes {"types/datalayer/int8", int8_bfbs,
// &int8_bfbs_len}.
#define EMBEDDED(address, name) {address, name##_bfbs, &name##_bfbs_len}
// Address and symbol are written separately because they need not match: hyphens stand where
// symbols have underscores, and types/datalayer/remoteconfig is served from configitem.
const EmbeddedType kEmbeddedTypes[] = {
    EMBEDDED("types/datalayer/allowed-operations", allowed_operations),
    EMBEDDED("types/datalayer/check-operations", check_operations),
    EMBEDDED("types/datalayer/retain-stats", retain_stats),
    EMBEDDED("types/datalayer/retain-diagnosis", retain_diagnosis),
    EMBEDDED("types/datalayer/program-task", program_task),
    EMBEDDED("types/datalayer/program-task-all", program_task_all),
    EMBEDDED("types/datalayer/factory-stats", factory_stats),
    EMBEDDED("types/datalayer/remoteconfig", configitem),
    EMBEDDED("types/datalayer/watchlist", watchlist),
    EMBEDDED("types/datalayer/scope", scope),
    EMBEDDED("types/datalayer/subscription-statistics", sub_stats),
    EMBEDDED("types/datalayer/provider-stat", provider_stat),
    EMBEDDED("types/datalayer/provider-stats", provider_stats),
    EMBEDDED("types/datalayer/rt-data", rt_data),
    // The value types.
    EMBEDDED("types/datalayer/bool8", bool8),
    EMBEDDED("types/datalayer/int8", int8),
    EMBEDDED("types/datalayer/uint8", uint8),
    EMBEDDED("types/datalayer/int16", int16),
    EMBEDDED("types/datalayer/uint16", uint16),
    EMBEDDED("types/datalayer/int32", int32),
    EMBEDDED("types/datalayer/uint32", uint32),
    EMBEDDED("types/datalayer/int64", int64),
    EMBEDDED("types/datalayer/uint64", uint64),
    EMBEDDED("types/datalayer/float32", float32),
    EMBEDDED("types/datalayer/float64", float64),
    EMBEDDED("types/datalayer/double", double),
    EMBEDDED("types/datalayer/string", string),
    EMBEDDED("types/datalayer/array-of-bool8", array_of_bool8),
    EMBEDDED("types/datalayer/array-of-int8", array_of_int8),
    EMBEDDED("types/datalayer/array-of-uint8", array_of_uint8),
    EMBEDDED("types/datalayer/array-of-int16", array_of_int16),
    EMBEDDED("types/datalayer/array-of-uint16", array_of_uint16),
    EMBEDDED("types/datalayer/array-of-int32", array_of_int32),
    EMBEDDED("types/datalayer/array-of-uint32", array_of_uint32),
    EMBEDDED("types/datalayer/array-of-int64", array_of_int64),
    EMBEDDED("types/datalayer/array-of-uint64", array_of_uint64),
    EMBEDDED("types/datalayer/array-of-float32", array_of_float32),
    EMBEDDED("types/datalayer/array-of-float64", array_of_float64),
    EMBEDDED("types/datalayer/array-of-double", array_of_double),
    EMBEDDED("types/datalayer/array-of-string", array_of_string),
    EMBEDDED("types/datalayer/raw", raw),
    EMBEDDED("types/datalayer/timestamp", timestamp),
    EMBEDDED("types/datalayer/array-of-timestamp", array_of_timestamp),
};
#undef EMBEDDED

}  // namespace

// A null provider skips the list nodes and the database, yet the schemas are still handed to
// m_types. m_types therefore has to be created before the two schema loops run.
BrokerProvider::BrokerProvider(IProvider* provider, ServerDirectory* directory, ServerDirectory* realtimeDirectory)
    : m_provider(provider), m_directory(directory), m_realtimeDirectory(realtimeDirectory) {
  m_types = std::make_unique<TypeProviderNode>(provider);
  if (m_provider != nullptr) {
    m_provider->registerNode(kNodes, this);
    m_provider->registerNode(kNodesRt, this);
  }
  {
    // The converter is needed just for this loop, so its scope ends before the embedded schemas
    // are registered.
    FlatbufferJson converter;
    for (const auto& type : kConverterTypes) {
      Variant schema;
      // A negative result skips this one schema: its address stays unregistered and the loop goes
      // on with the next.
      if (static_cast<int32_t>(converter.getType(type.schema, &schema)) >= 0) m_types->registerType(type.address, schema);
    }
  }
  for (const auto& type : kEmbeddedTypes) registerIntern(type.address, type.data, *type.size);
  if (m_provider != nullptr) {
    // A "%...%" name with a text sets a placeholder of the databases.
    m_provider->registerType("%operations%", std::string("operations"));
    // The database is lent, not copied into this Variant. The array has static storage, so it
    // outlives the local Variant and anything that still points at it.
    Variant database;
    database.setNotOwned(VariantType::FLATBUFFERS, metadata_mddb, metadata_mddb_len);
    m_provider->registerType("metadata/database", database);
  }
}

// The provider was given a raw pointer to this object, so both nodes are withdrawn while the
// object is still whole; the type node is released after that.
BrokerProvider::~BrokerProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(kNodes);
    m_provider->unregisterNode(kNodesRt);
  }
  m_types.reset();
}

// Nothing is checked here: data must point at size readable bytes for the length of the call.
void BrokerProvider::registerIntern(std::string address, const void* data, size_t size) {
  Variant schema;
  schema.setNotOwned(VariantType::FLATBUFFERS, data, size);
  m_types->registerType(address, schema);
}

// Addresses are compared whole, so "datalayer/nodes/" or a child of it gets DL_INVALID_ADDRESS.
// The callback runs exactly once on either path, before this method returns.
void BrokerProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  ServerDirectory* directory = nullptr;
  if (address == kNodes) {
    directory = m_directory;
  } else if (address == kNodesRt) {
    directory = m_realtimeDirectory;
  } else {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  std::vector<std::string> names;
  // A missing directory is no error: the reader gets DL_OK with an empty list.
  if (directory != nullptr) names = directory->getAllNodeNames();
  Variant list;
  list.setValue(names);
  // The list is a local, so the pointer is valid just during the callback; a receiver that needs
  // it longer has to copy it.
  callback(DL_OK, &list);
}

void BrokerProvider::onCreate(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void BrokerProvider::onRemove(const std::string&, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void BrokerProvider::onBrowse(const std::string&, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void BrokerProvider::onWrite(const std::string&, const Variant*, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void BrokerProvider::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}

}  // namespace comm::datalayer
