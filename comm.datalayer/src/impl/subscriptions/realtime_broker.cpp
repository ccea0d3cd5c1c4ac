/*
 * Serves one live settings record through a provider node and loads and saves it through the
 * persistence helper. Node writes and loads take the same path: verify the buffer, test it with
 * isConfigOk, then copy it into the record under realtimeConfigLock. Reads and saves pack the
 * record under that lock into a Variant. startProvider registers the node and its schema, and
 * stopProvider, which the destructor also calls, withdraws both.
 */
#include "realtime_broker.h"

#include "builtin_schemas.h"
#include "provider_sysnodes.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "sub_util.h"

// Embedded by the schema build like every schema of the folder.
extern "C" const unsigned char realtime_config_bfbs[];
extern "C" const unsigned int realtime_config_bfbs_len;

namespace comm::datalayer {

namespace {

constexpr const char* kConfigTypeAddress = "types/datalayer/realtime-config";
constexpr const char* kConfigFile = "datalayer/realtime_settings";
constexpr uint16_t kDefaultN = 6;

using Lock = std::lock_guard<std::mutex>;

// A verified table that isConfigOk accepted; under realtimeConfigLock.
void applyTable(RealtimeConfigT& live, const RealtimeConfig& table) {
  live.defaultInputAcessType = table.defaultInputAcessType();
  if (const NTelBufferConfig* n = table.nTelBufConfig(); n != nullptr) {
    if (!live.nTelBufConfig) live.nTelBufConfig = std::make_unique<NTelBufferConfigT>();
    // A missing defaultN is told apart from a stored one: a sub-table that omits it yields 6, one
    // that holds 4 yields 4.
    live.nTelBufConfig->defaultN = subutil::hasField(n, NTelBufferConfig::VT_DEFAULTN) ? n->defaultN() : kDefaultN;
  } else {
    // The table replaces the whole setting set, so a missing sub-table clears the one held before.
    live.nTelBufConfig.reset();
  }
}

Variant pack(const RealtimeConfigT& live) {
  flatbuffers::FlatBufferBuilder builder(64);
  {
    // Held for the packing alone; after it only the builder's own bytes are read. The mutex is not
    // recursive, so callers must not hold it here.
    Lock lock(detail::realtimeConfigLock());
    builder.Finish(RealtimeConfig::Pack(builder, &live));
  }
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

}  // namespace

std::mutex& detail::realtimeConfigLock() {
  static std::mutex lock;
  return lock;
}

RealtimeBroker::RealtimeBroker() : m_node(&m_config) {}

RealtimeBroker::~RealtimeBroker() { stopProvider(); }

DlResult RealtimeBroker::startProvider(IProvider* provider) {
  // A second start is refused, even with the same provider, until stopProvider has run.
  if (m_provider != nullptr) return DL_ALREADY_EXISTS;
  if (provider == nullptr) return DL_INVALID_HANDLE;
  m_provider = provider;
  m_provider->registerNode(CONFIG_NODE_ADDR, &m_node);
  m_typeNode = std::make_unique<TypeProviderNode>(m_provider);
  m_typeNode->registerType(kConfigTypeAddress, getConfigType());
  return DL_OK;
}

DlResult RealtimeBroker::stopProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(CONFIG_NODE_ADDR);
    m_typeNode->unregisterType(kConfigTypeAddress);
    m_typeNode.reset();
    // Cleared last, because the calls above still need it; a repeated stop then finds null and
    // does nothing.
    m_provider = nullptr;
  }
  return DL_OK;
}

Variant RealtimeBroker::getConfigType() {
  Variant schema;
  // The Variant refers to the embedded schema bytes, which last as long as the program.
  schema.setNotOwned(VariantType::FLATBUFFERS, realtime_config_bfbs, realtime_config_bfbs_len);
  return schema;
}

RealtimeConfigT* RealtimeBroker::getRTConfig() { return &m_config; }

bool RealtimeBroker::isConfigOk(const RealtimeConfig& table) {
  const auto* raw = reinterpret_cast<const flatbuffers::Table*>(&table);
  // An omitted access type passes here, and applyTable then takes the schema's default for it. An
  // omitted defaultN passes too; a stored 2 is refused, a stored 3 accepted.
  if (raw->CheckField(RealtimeConfig::VT_DEFAULTINPUTACESSTYPE)) {
    const auto type = table.defaultInputAcessType();
    if (type != AccessType::TripleBuffer && type != AccessType::NTelBuf) return false;
  }
  if (const NTelBufferConfig* n = table.nTelBufConfig(); n != nullptr) {
    if (subutil::hasField(n, NTelBufferConfig::VT_DEFAULTN) && n->defaultN() < 3) return false;
  }
  return true;
}

void RealtimeBroker::ConfigNode::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  const Variant value = pack(*m_config);
  callback(DL_OK, &value);
}

void RealtimeBroker::ConfigNode::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (data == nullptr) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  if (!subutil::verifyVariant<RealtimeConfig>(*data)) {
    callback(DL_TYPE_MISMATCH, nullptr);
    return;
  }
  const auto* table = flatbuffers::GetRoot<RealtimeConfig>(data->getData());
  if (!isConfigOk(*table)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  {
    Lock lock(detail::realtimeConfigLock());
    applyTable(*m_config, *table);
  }
  // Called after the inner scope has released the lock, so a callback that reads the settings does
  // not block on it.
  callback(DL_OK, nullptr);
}

void RealtimeBroker::loadConfig(const Variant& config, PersistenceHelper* helper) {
  if (helper == nullptr) return;
  Variant value;
  Variant schema = getConfigType();
  // Any failure from here on leaves the live record as it was.
  if (static_cast<int32_t>(helper->load2(config, kConfigFile, value, schema)) < 0) return;
  if (value.getType() != VariantType::FLATBUFFERS || !subutil::verifyVariant<RealtimeConfig>(value)) return;
  const auto* table = flatbuffers::GetRoot<RealtimeConfig>(value.getData());
  if (!isConfigOk(*table)) return;
  Lock lock(detail::realtimeConfigLock());
  applyTable(m_config, *table);
}

DlResult RealtimeBroker::saveConfig(DatalayerSystem* system) {
  PersistenceHelper* helper = system != nullptr ? system->persistenceHelper() : nullptr;
  if (helper == nullptr) return DL_NOT_INITIALIZED;
  return helper->save(pack(m_config), getConfigType(), kConfigTypeAddress, kConfigFile);
}

}  // namespace comm::datalayer
