/*
 * Keeps the server settings in two forms: a full record under a mutex, and an array of atomics
 * that getSetting reads without taking that lock. Loading and writing both unpack a verified
 * FlatBuffer, run the same bounds check and then pass the record to apply, which fills both forms.
 * A load that finds no usable file, or one out of bounds, falls back to the initial settings,
 * while a refused write leaves the settings in force as they were. An accepted write also hands
 * the debug address and the feature list to the system, and is saved before the caller gets its
 * answer.
 */
#include "server_settings_provider.h"

#include <cstring>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/persistence_helper.h"
#include "diagnosis_generated.h"
#include "text_check.h"
#include "trace.h"

#define SETTINGS_TRACE_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::CORETRACE, __VA_ARGS__)

namespace comm::datalayer {

namespace {

// The schema default of the emulated NVRAM size, for a file or a write omitting it.
constexpr uint32_t kAbsentEmulatedNvramSize = 122880;

// What the host needs to serve its own clients and providers: a message
// size for its schemas and tokens, time-outs that leave a busy provider
// time to answer, bounded socket queues, real-time areas for motion, and
// limits the broker can keep in memory.
struct Bound {
  const char* name;
  // Pointer to member, so one loop can check settings of the same type by table. A further uint32
  // limit needs just a new row in kBounds.
  uint32_t ServerSettingsT::*field;
  uint32_t least;
  uint32_t most;
};
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr uint32_t kDay = 86400000;
constexpr uint32_t kGiB = 1u << 30;
constexpr Bound kBounds[] = {
    {"serverIdlePingTimeout", &ServerSettingsT::serverIdlePingTimeout, 100, kDay},
    {"serverWaitResponseTimeout", &ServerSettingsT::serverWaitResponseTimeout, 1000, kDay},
    {"serverMaxMessageSize", &ServerSettingsT::serverMaxMessageSize, 1u << 20, kGiB},
    {"serverMaxRtSize", &ServerSettingsT::serverMaxRtSize, 1u << 16, kGiB},
    {"serverZmqHighWaterMark", &ServerSettingsT::serverZmqHighWaterMark, 100, 1000000},
};
constexpr size_t kMaxDebugAddress = 1024;
constexpr size_t kMaxFeatures = 32;
constexpr size_t kMaxFeatureName = 64;

// Why the record cannot be taken; empty when it can.
std::string outOfBounds(const ServerSettingsT& settings) {
  // The first violated row decides the message. With serverWaitResponseTimeout at 500 and the
  // other rows in range, the text reads "serverWaitResponseTimeout must be between 1000 and
  // 86400000". Both ends of a range are allowed.
  for (const Bound& bound : kBounds) {
    const uint32_t value = settings.*bound.field;
    if (value < bound.least || value > bound.most) {
      return std::string(bound.name) + " must be between " + std::to_string(bound.least) + " and " +
             std::to_string(bound.most);
    }
  }
  // A size of 0 is taken as the schema default when the file is loaded.
  const uint32_t nvram = settings.serverEmulatedNvramSize != 0 ? settings.serverEmulatedNvramSize
                                                               : kAbsentEmulatedNvramSize;
  // Compares against the size that will really apply. A record with serverMaxRtSize 100000 and an
  // NVRAM size of 0 passes its row in kBounds (at least 65536) but is refused here, because 0
  // counts as 122880.
  if (settings.serverMaxRtSize < nvram) return "serverMaxRrSize must be greater or equal serverEmulatedNvramSize";
  // Port 0 is exempt, so both ports may be 0 together; two equal ports other than 0 are refused.
  if (settings.tcpPortFrontend != 0 && settings.tcpPortFrontend == settings.tcpPortBackend) {
    return "tcpPortFrontend and tcpPortBackend must differ";
  }
  if (settings.debugAddress.size() > kMaxDebugAddress || !isNameText(settings.debugAddress)) {
    return "debugAddress must be an address of at most " + std::to_string(kMaxDebugAddress) + " bytes";
  }
  if (settings.experimentalFeatures.size() > kMaxFeatures) {
    return "experimentalFeatures must name at most " + std::to_string(kMaxFeatures) + " features";
  }
  for (const std::string& name : settings.experimentalFeatures) {
    if (name.size() > kMaxFeatureName || !isNameText(name)) {
      return "experimentalFeatures must be names of at most " + std::to_string(kMaxFeatureName) + " bytes";
    }
  }
  return {};
}

// Wraps the text in a Diagnosis table, so that a client whose write is refused gets the reason
// along with the error code.
Variant refusal(const std::string& text) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.Finish(CreateDiagnosisDirect(builder, 0x080F0600U, 0, text.c_str(), "datalayer"));
  Variant diagnosis;
  diagnosis.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return diagnosis;
}

// Must succeed before GetServerSettings is used on the data: that accessor only casts the pointer
// and follows the offsets it finds. The null and type tests come first because the verifier needs
// a buffer to look at.
bool verified(const Variant* value) {
  return value != nullptr && value->getType() == VariantType::FLATBUFFERS && value->getData() != nullptr &&
         static_cast<int32_t>(value->verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyServerSettingsBuffer(v); })) >= 0;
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

// The schema is fetched only when the node is wanted and a factory exists; otherwise m_schema
// stays empty, which matters to saveConfig. The initial settings are applied before the load, so
// the numbers are filled in before the persistence helper is called.
ServerSettingsProvider::ServerSettingsProvider(DatalayerSystem* system, bool registerNode) : m_system(system) {
  if (registerNode && m_system != nullptr && m_system->factory() != nullptr) {
    m_provider = m_system->factory()->createProvider("intern");
    if (m_provider != nullptr) m_provider->registerNode(kServerSettingsAddress, this);
    m_system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_SERVER_SETTINGS, &m_schema);
  }
  apply(initialSettings());
  load(Variant());
}

// The provider was given a raw pointer to this object, so the node has to be taken back before the
// members go away.
ServerSettingsProvider::~ServerSettingsProvider() {
  if (m_provider != nullptr) m_provider->unregisterNode(kServerSettingsAddress);
}

uint32_t ServerSettingsProvider::getSetting(DatalayerSystem::ServerSetting setting) const {
  // The cast to unsigned turns a negative number into a large one, so the single comparison covers
  // both ends. Relaxed order is enough for one number on its own; two calls around a concurrent
  // apply may return one old and one new value.
  const uint32_t index = static_cast<uint32_t>(setting);
  return index < kSettingCount ? m_numbers[index].load(std::memory_order_relaxed) : 0;
}

// Takes the record by value and moves it into m_settings last, after the numbers have been read
// from it. The lock covers the record only, so for a moment getSetting can already show new
// numbers while currentValue still packs the old record.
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

bool ServerSettingsProvider::readConfig(const Variant& param, ServerSettingsT& settings, std::string& why,
                                        bool& fromFile) const {
  // Filled with the defaults up front, so each early return, the refusal included, leaves a
  // complete record. A missing, unreadable or unverifiable file returns true with fromFile false;
  // false is kept for a file that verifies but breaks a bound.
  settings = initialSettings();
  fromFile = false;
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  if (helper == nullptr || !helper->fileExists2(param, std::string(kFile) + ".json")) return true;
  Variant data;
  Variant schema;
  if (static_cast<int32_t>(helper->load2(param, kFile, data, schema)) < 0 || !verified(&data)) return true;
  ServerSettingsT loaded;
  GetServerSettings(data.getData())->UnPackTo(&loaded);
  // Replaced before the check and before the record is handed on, so a loaded file puts 122880 in
  // force and not 0.
  if (loaded.serverEmulatedNvramSize == 0) loaded.serverEmulatedNvramSize = kAbsentEmulatedNvramSize;
  why = outOfBounds(loaded);
  if (!why.empty()) return false;
  settings = std::move(loaded);
  fromFile = true;
  return true;
}

// The result of readConfig can be ignored: for a refused file it has left the defaults in loaded,
// and those are what a load would apply.
bool ServerSettingsProvider::loadChanges(const Variant& param) const {
  ServerSettingsT loaded;
  std::string why;
  bool fromFile = false;
  readConfig(param, loaded, why, fromFile);
  const Variant now = currentValue();
  const Variant then = pack(loaded);
  // Both records go through the same pack, so equal settings give equal bytes. Sizes are compared
  // first, which keeps memcmp inside both buffers.
  return now.getSize() != then.getSize() || std::memcmp(now.getData(), then.getData(), now.getSize()) != 0;
}

void ServerSettingsProvider::loadConfig(const Variant& param) { load(param); }

bool ServerSettingsProvider::load(const Variant& param) {
  ServerSettingsT loaded;
  std::string why;
  bool fromFile = false;
  const bool taken = readConfig(param, loaded, why, fromFile);
  if (!taken) {
    apply(initialSettings());
    SETTINGS_TRACE_ERROR("ServerSettingsProvider: '%s.json' is not taken, the defaults are in force: %s", kFile,
                         why.c_str());
    return false;
  }
  if (!fromFile) {
    apply(std::move(loaded));
    return true;
  }
  // Copied because apply takes over the record by move. m_system needs no null test here: fromFile
  // is true only if a persistence helper was found, and that needs a system.
  const std::string debugAddress = loaded.debugAddress;
  const std::vector<std::string> features = loaded.experimentalFeatures;
  apply(std::move(loaded));
  m_system->setDebugAddress(debugAddress);
  m_system->enableExperimentalFeatures(features);
  return true;
}

// Packs under the lock and returns a value, so callers work on a snapshot and run callbacks or
// file access with the lock released.
Variant ServerSettingsProvider::currentValue() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return pack(m_settings);
}

DlResult ServerSettingsProvider::saveConfig() {
  PersistenceHelper* helper = m_system != nullptr ? m_system->persistenceHelper() : nullptr;
  // Having no persistence helper counts as success: there is nowhere to save to.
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
  std::string why;
  // Checked ahead of the bounds so that this message wins. With serverMaxRtSize 50000 and an NVRAM
  // size of 60000 the client reads about the relation of the two, not about the lower bound of
  // 65536. An NVRAM size of 0 passes here and is judged as 122880 in outOfBounds.
  if (written.serverMaxRtSize < written.serverEmulatedNvramSize) {
    why = "serverMaxRrSize must be greater or equal serverEmulatedNvramSize";
  } else {
    // Nothing is taken or saved that would keep the host from serving its
    // own clients, now or after a restart.
    why = outOfBounds(written);
  }
  if (!why.empty()) {
    const Variant diagnosis = refusal(why);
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
