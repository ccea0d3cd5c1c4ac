#include "server_settings_provider.h"

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "diagnosis_generated.h"

namespace comm::datalayer {

namespace {

bool verified(const Variant* value) {
  return value != nullptr && value->getType() == VariantType::FLATBUFFERS && value->getData() != nullptr &&
         value->verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyServerSettingsBuffer(v); })
             .isSuccess();
}

Variant pack(const ServerSettingsT& settings) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(ServerSettings::Pack(builder, &settings));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

}  // namespace

ServerSettingsT ServerSettingsProvider::initialSettings() {
  ServerSettingsT settings;
  settings.serverEmulatedNvramSize = kInitialEmulatedNvramSize;
  return settings;
}

ServerSettingsProvider::ServerSettingsProvider(DatalayerSystem* system, bool registerNode) : m_system(system) {
  if (registerNode && m_system != nullptr && m_system->factory() != nullptr) {
    m_provider = m_system->factory()->createProvider("intern");
    if (m_provider != nullptr) m_provider->registerNode(kAddress, this);
    m_system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_SERVER_SETTINGS, &m_schema);
  }
  apply(initialSettings());
  loadConfig(Variant());
}

ServerSettingsProvider::~ServerSettingsProvider() {
  if (m_provider != nullptr) m_provider->unregisterNode(kAddress);
}

uint32_t ServerSettingsProvider::getSetting(uint32_t setting) const {
  return setting < kSettingCount ? m_numbers[setting].load(std::memory_order_relaxed) : 0;
}

void ServerSettingsProvider::apply(ServerSettingsT settings) {
  using S = DatalayerSystem;
  m_numbers[S::serverIdlePingTimeout] = settings.serverIdlePingTimeout;
  m_numbers[S::serverWaitResponseTimeout] = settings.serverWaitResponseTimeout;
  m_numbers[S::serverMaxMessageSize] = settings.serverMaxMessageSize;
  m_numbers[S::serverMaxRtSize] = settings.serverMaxRtSize;
  m_numbers[S::serverEmulatedNvramSize] = settings.serverEmulatedNvramSize;
  m_numbers[S::tcpPortFrontend] = settings.tcpPortFrontend;
  m_numbers[S::tcpPortBackend] = settings.tcpPortBackend;
  m_numbers[S::forceEmulatedNvram] = settings.forceEmulatedNvram ? 1 : 0;
  m_numbers[S::serverZmqHighWaterMark] = settings.serverZmqHighWaterMark;
  m_numbers[S::maxBulkRequest] = settings.maxBulkRequest;
  std::lock_guard<std::mutex> lock(m_lock);
  m_settings = std::move(settings);
}

void ServerSettingsProvider::loadConfig(const Variant& param) {
  apply(initialSettings());
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  if (helper == nullptr || !helper->fileExists2(param, std::string(kFile) + ".json")) return;
  Variant data;
  Variant schema;
  if (helper->load2(param, kFile, data, schema).isFailed() || !verified(&data)) return;
  ServerSettingsT loaded;
  GetServerSettings(data.getData())->UnPackTo(&loaded);
  if (loaded.serverEmulatedNvramSize == 0) loaded.serverEmulatedNvramSize = kAbsentEmulatedNvramSize;
  const std::string debugAddress = loaded.debugAddress;
  const std::vector<std::string> features = loaded.experimentalFeatures;
  apply(std::move(loaded));
  m_system->setDebugAddress(debugAddress);
  m_system->enableExperimentalFeatures(features);
}

Variant ServerSettingsProvider::currentValue() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return pack(m_settings);
}

DlResult ServerSettingsProvider::saveConfig() {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  if (helper == nullptr) return DL_OK;
  // Without the node there is no schema: the helper refuses the save.
  return helper->save(currentValue(), m_schema, kType, kFile);
}

void ServerSettingsProvider::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  const Variant value = currentValue();
  callback(DL_OK, &value);
}

void ServerSettingsProvider::onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) {
  if (!verified(data)) {
    callback(DL_INVALID_VALUE, nullptr);
    return;
  }
  ServerSettingsT written;
  GetServerSettings(data->getData())->UnPackTo(&written);
  if (written.serverMaxRtSize < written.serverEmulatedNvramSize) {
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(CreateDiagnosisDirect(builder, 0x080F0600U, 0,
                                         "serverMaxRrSize must be greater or equal serverEmulatedNvramSize",
                                         "datalayer"));
    Variant diagnosis;
    diagnosis.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    callback(DL_INVALID_VALUE, &diagnosis);
    return;
  }
  const std::string debugAddress = written.debugAddress;
  const std::vector<std::string> features = written.experimentalFeatures;
  apply(std::move(written));
  if (m_system != nullptr) {
    m_system->setDebugAddress(debugAddress);
    m_system->enableExperimentalFeatures(features);
  }
  saveConfig();
  callback(DL_OK, data);
}

}  // namespace comm::datalayer
