#include "realtime_broker.h"

#include "builtin_schemas.h"
#include "provider_sysnodes.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/persistence_helper.h"
#include "sub_util.h"
#include "realtime_config_generated.h"

// Embedded by the schema build like every schema of the folder.
extern "C" const unsigned char realtime_config_bfbs[];
extern "C" const unsigned int realtime_config_bfbs_len;

namespace comm::datalayer {

namespace {
using Lock = std::lock_guard<InheritRecursiveMutex>;
}

RealtimeBroker::RealtimeBroker() : m_node(this) {}

RealtimeBroker::~RealtimeBroker() { stopProvider(); }

DlResult RealtimeBroker::startProvider(IProvider* provider) {
  if (m_provider != nullptr) return DL_ALREADY_EXISTS;
  if (provider == nullptr) return DL_INVALID_HANDLE;
  m_provider = provider;
  m_provider->registerNode(CONFIG_NODE_ADDR, &m_node);
  m_typeNode = std::make_unique<TypeProviderNode>(m_provider);
  m_typeNode->registerType(CONFIG_TYPE_ADDR, getConfigType());
  return DL_OK;
}

DlResult RealtimeBroker::stopProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(CONFIG_NODE_ADDR);
    m_typeNode->unregisterType(CONFIG_TYPE_ADDR);
    m_typeNode.reset();
    m_provider = nullptr;
  }
  return DL_OK;
}

Variant RealtimeBroker::getConfigType() {
  Variant schema;
  schema.setNotOwned(VariantType::FLATBUFFERS, realtime_config_bfbs, realtime_config_bfbs_len);
  return schema;
}

RealtimeBroker::Snapshot RealtimeBroker::getRTConfig() const {
  Lock lock(m_lock);
  return m_config;
}

bool RealtimeBroker::isConfigOk(const RealtimeConfig& table) {
  const auto* raw = reinterpret_cast<const flatbuffers::Table*>(&table);
  if (raw->CheckField(RealtimeConfig::VT_DEFAULTINPUTACESSTYPE)) {
    const auto type = table.defaultInputAcessType();
    if (type != AccessType::TripleBuffer && type != AccessType::NTelBuf) return false;
  }
  if (const NTelBufferConfig* n = table.nTelBufConfig(); n != nullptr) {
    if (subutil::hasField(n, NTelBufferConfig::VT_DEFAULTN) && n->defaultN() < 3) return false;
  }
  return true;
}

DlResult RealtimeBroker::write(const Variant* value) {
  if (value == nullptr) return DL_INVALID_VALUE;
  if (!subutil::verifyVariant<RealtimeConfig>(*value)) return DL_TYPE_MISMATCH;
  const auto* table = flatbuffers::GetRoot<RealtimeConfig>(value->getData());
  if (!isConfigOk(*table)) return DL_INVALID_VALUE;
  Snapshot next;
  next.defaultInputAcessType = static_cast<int8_t>(table->defaultInputAcessType());
  if (const NTelBufferConfig* n = table->nTelBufConfig()) {
    next.hasNTelBufConfig = true;
    next.defaultN = n->defaultN();
  }
  Lock lock(m_lock);
  m_config = next;
  // Under the lock, so that two writes reach the factory in their order.
  if (m_apply) {
    std::unique_ptr<RealtimeConfigT> record(table->UnPack());
    m_apply(record.get());
  }
  return DL_OK;
}

void RealtimeBroker::setApplyHook(std::function<void(RealtimeConfigT const*)> hook) {
  Lock lock(m_lock);
  m_apply = std::move(hook);
}

Variant RealtimeBroker::read() const {
  const Snapshot live = getRTConfig();
  RealtimeConfigT object;
  object.defaultInputAcessType = static_cast<AccessType>(live.defaultInputAcessType);
  if (live.hasNTelBufConfig) {
    object.nTelBufConfig = std::make_unique<NTelBufferConfigT>();
    object.nTelBufConfig->defaultN = live.defaultN;
  }
  flatbuffers::FlatBufferBuilder builder(64);
  builder.Finish(RealtimeConfig::Pack(builder, &object));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

void RealtimeBroker::ConfigNode::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  const Variant value = m_owner->read();
  callback(DL_OK, &value);
}

void RealtimeBroker::ConfigNode::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  callback(m_owner->write(data), nullptr);
}

void RealtimeBroker::loadConfig(const Variant& config, PersistenceHelper* helper) {
  if (helper == nullptr) return;
  Variant value;
  Variant schema = getConfigType();
  if (helper->load2(config, CONFIG_FILE, value, schema).isFailed()) return;
  if (value.getType() != VariantType::FLATBUFFERS) return;
  write(&value);
}

DlResult RealtimeBroker::saveConfig(DatalayerSystem* system) {
  PersistenceHelper* helper = system != nullptr ? system->persistenceHelper() : nullptr;
  if (helper == nullptr) return DL_NOT_INITIALIZED;
  return helper->save(read(), getConfigType(), CONFIG_TYPE_ADDR, CONFIG_FILE);
}

}  // namespace comm::datalayer
