/*
 * Keeps the retain memory of a PLC runtime as a SharedRetain chunk in the data layer, and restores
 * retained application data after a restart when asked to. Factory and provider must be set before
 * the CH_INIT hook runs startup, which attaches the chunk and may raise m_restoreRequest. CH_INIT3
 * registers the event callbacks, and CH_INIT_COMM consumes the request by resetting the
 * applications and reloading their retain files. Address and size of the attached chunk live in
 * atomics that the SRAM event, save and restore read. A changed size setting is only stored at run
 * time; the next startup compares it with the real chunk and rebuilds that.
 */
#include "plc/system/sys_od_retain_mgr.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "impl/cmp/common/cmp_common.h"
#include "flatbuffers/flatbuffers.h"
#include "plc/runtime/plc_app.h"
#include "plc/runtime/plc_system.h"
#include "plc/system/plc_system_c.h"

namespace plc::system {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

namespace {

// Section that holds both the configured size and the numbered AppToRestore keys.
constexpr const char* SECTION = "sys_od_retain_mgr";
constexpr const char* KEY_SIZE = "PLC.NVRAM.Size";
constexpr RTS_UI32 IO_CONNECTOR_NVRAM = 0x1000;
constexpr RTS_UI32 PARAM_NVRAM_SIZE = 0x80000120u;
constexpr uint32_t DIAG_MAIN = 0x0A0F0040u;

// Reads a setting whole: the runtime allows application names longer than
// any fixed buffer would hold, and a cut name in the boot list loads an
// application that does not exist. ERR_FAILED when the key is missing.
RTS_RESULT readWholeSetting(const char* section, const char* key, std::string& value) {
  // Two calls are needed: the first passes no buffer and only learns the length, the second
  // fetches the text into a buffer of that size.
  RTS_I32 length = 0;
  RTS_RESULT result = SettgGetStringValue(section, key, nullptr, &length, "", 0);
  if (result != ERR_OK) return result;
  // At least one byte is allocated, so an empty setting still gives the second call a real buffer
  // instead of a null pointer that would turn it into another length query.
  std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 1));
  length = static_cast<RTS_I32>(buffer.size());
  result = SettgGetStringValue(section, key, buffer.data(), &length, "", 0);
  if (result == ERR_OK) value.assign(buffer.data(), static_cast<size_t>(length));
  return result;
}

// The data layer's Memory table, read field by field (its generated header
// clashes with the factory's enumerations of the same names).
struct MemoryTable : flatbuffers::Table {
  // Vtable offsets of the fields: the first sits at 4 and each further one 2 higher, so the order
  // here must stay that of the schema.
  enum : flatbuffers::voffset_t { VT_TYPE = 4, VT_ID = 6, VT_SIZE = 8, VT_ACCESS = 10 };
  int8_t type() const { return GetField<int8_t>(VT_TYPE, 0); }
  const flatbuffers::String* id() const { return GetPointer<const flatbuffers::String*>(VT_ID); }
  uint32_t sizeBytes() const { return GetField<uint32_t>(VT_SIZE, 0); }
  int8_t accessType() const { return GetField<int8_t>(VT_ACCESS, 0); }
  // Has to succeed before any getter is trusted with data from the data layer, because the getters
  // follow offsets found in the buffer without checking them. A missing id passes, which is why
  // the reader tests id() for null.
  bool Verify(flatbuffers::Verifier& verifier) const {
    return VerifyTableStart(verifier) && VerifyField<int8_t>(verifier, VT_TYPE, 1) &&
           VerifyOffset(verifier, VT_ID) && verifier.VerifyString(id()) &&
           VerifyField<uint32_t>(verifier, VT_SIZE, 4) && VerifyField<int8_t>(verifier, VT_ACCESS, 1) &&
           verifier.EndTable();
  }
};

void diagnose(uint32_t detailed) {
  cmp::sendDiagnosis(2, DIAG_MAIN, detailed, "plc", TRACE_UNIT, __FILE_NAME__, __func__, __LINE__, "%s", "");
}

void logEntry(RTS_I32 classId, RTS_RESULT errorId, const char* format, auto... args) {
  LogAdd(PLC_STD_LOGGER, SYS_OD_RETAIN_MGR_CMP_ID, classId, errorId, 0, format, args...);
}

}  // namespace

// Owns the one manager. The function-local static builds it on the first getInstance call, so it
// does not depend on the initialisation order of globals, and the language makes that first call
// thread-safe.
struct PlcRetainMemoryManagerGuard {
  // The pointer is swapped out before the delete, so the slot no longer holds the address while
  // the manager is being destroyed.
  ~PlcRetainMemoryManagerGuard() { delete instance.exchange(nullptr); }
  std::atomic<PlcRetainMemoryManager*> instance{new PlcRetainMemoryManager()};

  static PlcRetainMemoryManagerGuard& get() {
    static PlcRetainMemoryManagerGuard guard;
    return guard;
  }
};

PlcRetainMemoryManager* PlcRetainMemoryManager::getInstance() {
  return PlcRetainMemoryManagerGuard::get().instance.load();
}

PlcRetainMemoryManager::~PlcRetainMemoryManager() = default;

void PlcRetainMemoryManager::setDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) {
  m_factory.store(factory);
}

// Passing null withdraws the provider and also lets go of the memory owner that was created
// through it.
void PlcRetainMemoryManager::setDataLayerProvider(comm::datalayer::IProvider* provider) {
  m_provider.store(provider);
  if (provider == nullptr) m_memoryOwner.store(nullptr);
}

// Returns the outcome of the attach. The boot list is processed even when the attach failed, and
// its own result does not reach the caller.
RTS_RESULT PlcRetainMemoryManager::startup() {
  // Cleared first, because both the attach and the boot list below may raise it again; clearing
  // later would lose their request.
  m_restoreRequest.store(false);
  // The client has to exist before the attach: without it getPlcNvramChunkSize returns 0, and a
  // chunk that is already there would be treated as new and wiped.
  if (auto* factory = m_factory.load()) m_client.store(factory->createClient("intern"));
  const RTS_RESULT result = attachRetainMemory();
  if (result != ERR_OK)
    logEntry(LOG_ERROR, result, "No NVRAM memory available for PLC, result = %u", result);
  else
    logEntry(LOG_INFO, 0, "NVRAM memory available for PLC: %u bytes", static_cast<unsigned>(m_attachedSize.load()));
  restoreBootprojectSettings();
  return result;
}

RTS_RESULT PlcRetainMemoryManager::shutdown() {
  detachRetainMemory();
  m_client.store(nullptr);
  return ERR_OK;
}

// Used on the failure paths of the attach to take back memory just created. The exchange empties
// the member first, so a second call finds no owner and does nothing. Without a factory the
// reference is merely dropped.
void PlcRetainMemoryManager::deleteOwner() {
  std::shared_ptr<comm::datalayer::IMemoryOwner> owner = m_memoryOwner.exchange(nullptr);
  if (owner && m_factory.load() != nullptr) m_factory.load()->deleteMemorySync(owner);
}

// Compares the existing chunk with the configured size, rebuilds it on a difference, maps it and
// publishes address and size. Returns 16 when factory or provider is missing or creation fails, 17
// when no address is obtained, and 1 when the access cannot be ended or the size check fails. On
// each failure the published address stays null and the size 0.
RTS_RESULT PlcRetainMemoryManager::attachRetainMemory() {
  m_attachedSize.store(0);
  m_mappedAddress.store(nullptr);
  comm::datalayer::IProvider* provider = m_provider.load();
  comm::datalayer::IDataLayerFactory* factory = m_factory.load();
  // A provider without a factory cannot make the memory either.
  if (provider == nullptr || factory == nullptr) {
    PLC_TRACE_ERROR("data layer provider not available");
    return 16;
  }
  uint32_t configured = 0;
  getPlcNvramSizeFromCfgFile(configured);
  m_retainMemSizeConfigured.store(configured);
  logEntry(LOG_DEBUG, 0, "Configured NVRAM size = %i bytes.", static_cast<int>(configured));
  PLC_TRACE_MESSAGE("Configured NVRAM size = %u bytes.", configured);
  const uint32_t actual = getPlcNvramChunkSize();
  logEntry(LOG_DEBUG, 0, "Actual NVRAM size = %i bytes.", static_cast<int>(actual));
  PLC_TRACE_MESSAGE("Actual NVRAM size = %u bytes.", actual);
  // Decided before a rebuild rereads the setting. With actual 65536 and configured 131072, the old
  // chunk is freed, one of 131072 bytes is created, its contents are initialised and a restore is
  // requested. With both at 65536 the contents are left untouched, which is what preserves
  // retained data over a normal restart.
  const bool isNew = actual == 0 || actual != configured;
  if (actual != 0 && actual != configured) {
    // The result is not needed here: if the removal failed, the creation or the size check further
    // down decides whether the attach succeeds.
    freeRetainMemory();
    getPlcNvramSizeFromCfgFile(configured);
    m_retainMemSizeConfigured.store(configured);
  }
  std::shared_ptr<comm::datalayer::IMemoryOwner> owner;
  DlResult result = factory->createMemorySync(owner, MEMORY_NAME, provider, configured,
                                              comm::datalayer::MemoryType::SharedRetain);
  if (static_cast<int32_t>(result) < 0 || !owner) {
    PLC_TRACE_ERROR("Failed to create memory owner: name = %s, size = %i, result = %s", MEMORY_NAME.c_str(),
                    static_cast<int>(configured), result.toString());
    diagnose(0x0C280141u);
    return 16;
  }
  m_memoryOwner.store(owner);
  uint8_t* address = nullptr;
  result = owner->beginAccess(address, 0);
  if (static_cast<int32_t>(result) < 0 || address == nullptr) {
    PLC_TRACE_ERROR("Failed to get retain memory address, result = %s", result.toString());
    diagnose(0x0C280141u);
    deleteOwner();
    return 17;
  }
  // The access is closed again at once, but the address obtained from it remains in use through
  // m_mappedAddress while m_memoryOwner holds the owner.
  result = owner->endAccess();
  if (static_cast<int32_t>(result) < 0) {
    PLC_TRACE_ERROR("Failed to end access of retain memory, result = %s", result.toString());
    diagnose(0x0C280140u);
    deleteOwner();
    return 1;
  }
  // Asks the data layer again what really exists, since the configured size is about to be
  // published as the length others may read and write.
  const uint32_t chunk = getPlcNvramChunkSize();
  if (chunk != configured) {
    PLC_TRACE_ERROR("Retain chunk size (%i) is not equal to m_retainMemSizeConfigured (%i)", static_cast<int>(chunk),
                    static_cast<int>(configured));
    deleteOwner();
    return 1;
  }
  // Address first, size second, and the reverse when clearing, so m_attachedSize is nonzero only
  // while an address is stored.
  m_mappedAddress.store(address);
  m_attachedSize.store(configured);
  logEntry(LOG_DEBUG, 0, "Retain chunk allocated, size = %i", static_cast<int>(configured));
  PLC_TRACE_MESSAGE("Retain chunk allocated, size = %i", static_cast<int>(configured));
  // Must follow the two stores above, as initRetainMemory takes address and size from the members.
  if (isNew) {
    initRetainMemory();
    logEntry(LOG_DEBUG, 0, "Retain chunk initialized");
    PLC_TRACE_MESSAGE("Retain chunk initialized");
  }
  // Also true for a chunk that did not exist before, where actual is 0: its fresh contents hold no
  // values, so the applications' retain files have to supply them.
  if (actual != configured) {
    PLC_TRACE_MESSAGE("Retain size changed, restore of Retain Data needed");
    m_restoreRequest.store(true);
  }
  return ERR_OK;
}

// Gives up this process's hold on the memory without asking the data layer to remove the node;
// freeRetainMemory does that.
RTS_RESULT PlcRetainMemoryManager::detachRetainMemory() {
  m_memoryOwner.store(nullptr);
  m_attachedSize.store(0);
  m_mappedAddress.store(nullptr);
  return ERR_OK;
}

// Removes the chunk's node from the data layer, which discards its contents. Returns 1 when the
// removal fails or there is no client; address, size and owner are given up in either case.
RTS_RESULT PlcRetainMemoryManager::freeRetainMemory() {
  // Cleared before the removal, so eventRetainGetSRAM stops handing out memory that is about to
  // go.
  m_attachedSize.store(0);
  m_mappedAddress.store(nullptr);
  const std::string address = chunkAddress();
  DlResult result = comm::datalayer::DL_FAILED;
  if (auto* client = m_client.load()) result = client->removeSync(address, "");
  m_memoryOwner.store(nullptr);
  if (static_cast<int32_t>(result) < 0) {
    logEntry(LOG_ERROR, 1, "Failed to free retain chunk '%s', result = %u", address.c_str(),
             static_cast<unsigned>(static_cast<uint32_t>(result)));
    PLC_TRACE_ERROR("Failed to free retain chunk '%s', result = %u", address.c_str(),
                    static_cast<unsigned>(static_cast<uint32_t>(result)));
    return 1;
  }
  logEntry(LOG_DEBUG, 0, "Free retain chunk '%s' done", address.c_str());
  PLC_TRACE_MESSAGE("Free retain chunk '%s' done", address.c_str());
  return ERR_OK;
}

// Zeroes the area and writes the start of its 24-byte header: the magic in bytes 0 to 3 and the
// payload size in bytes 4 to 7. Areas smaller than the header are refused, which also keeps the
// subtraction of 24 from wrapping around.
RTS_RESULT PlcRetainMemoryManager::initRetainMemory() {
  uint8_t* address = m_mappedAddress.load();
  const uint64_t size = m_attachedSize.load();
  if (address == nullptr || size == 0 || size < 24) {
    PLC_TRACE_ERROR("Invalid parameters");
    return 2;
  }
  memset(address, 0, size);
  const uint32_t magic = RETAIN_HEADER_MAGIC;
  const uint32_t payload = static_cast<uint32_t>(size - 24);
  // Written byte by byte, lowest first, so the layout does not depend on the processor. For a size
  // of 65536 the payload is 65512, or 0xFFE8, and bytes 4 to 7 become E8 FF 00 00.
  for (int i = 0; i < 4; ++i) {
    address[i] = static_cast<uint8_t>(magic >> (8 * i));
    address[4 + i] = static_cast<uint8_t>(payload >> (8 * i));
  }
  return ERR_OK;
}

// Returns the size the data layer reports for the chunk. Each failure, from a missing client to a
// wrong memory type, yields 0, which the attach takes to mean that no usable chunk exists.
uint32_t PlcRetainMemoryManager::getPlcNvramChunkSize() {
  comm::datalayer::IClient* client = m_client.load();
  if (client == nullptr) {
    PLC_TRACE_ERROR("No datalayer client available");
    return 0;
  }
  const std::string address = chunkAddress();
  Variant value;
  const DlResult result = client->readSync(address, &value, "");
  if (static_cast<int32_t>(result) < 0) {
    PLC_TRACE_ERROR("Failed to read node '%s' result = %s", address.c_str(), result.toString());
    return 0;
  }
  if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    PLC_TRACE_ERROR("Unexpected data type");
    return 0;
  }
  // An empty value is rejected before the verifier runs. Passing nullptr to VerifyBuffer means
  // that no file identifier is expected.
  const bool valid = value.getSize() > 0 && value.verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
                                              return verifier.VerifyBuffer<MemoryTable>(nullptr);
                                            }) == comm::datalayer::DL_OK;
  if (!valid) {
    PLC_TRACE_ERROR("Unexpected flatbuffer");
    return 0;
  }
  const auto* memory = flatbuffers::GetRoot<MemoryTable>(value.getData());
  // The verifier proves only that the fields lie inside the buffer, not that their values make
  // sense, so the enumeration ranges are checked by hand.
  if (memory->type() < 0 || memory->type() > 6 || memory->accessType() < 0 || memory->accessType() > 3) {
    PLC_TRACE_ERROR("Unexpected flatbuffer");
    return 0;
  }
  if (memory->type() != static_cast<int8_t>(comm::datalayer::MemoryType::SharedRetain)) {
    PLC_TRACE_ERROR("Memory type is not SharedRetain");
    return 0;
  }
  PLC_TRACE_MESSAGE("Succeeded to read node '%s', address = %s, size = %u", address.c_str(),
                    memory->id() != nullptr ? memory->id()->c_str() : "", memory->sizeBytes());
  return memory->sizeBytes();
}

// A missing key counts as success, because the default is handed to the settings call: ERR_FAILED
// becomes ERR_OK and other errors pass through. Negative values are turned into 0, and size is
// written whatever the result.
RTS_RESULT PlcRetainMemoryManager::getPlcNvramSizeFromCfgFile(uint32_t& size) {
  RTS_I32 value = 0;
  RTS_RESULT result = SettgGetIntValue(SECTION, KEY_SIZE, &value, static_cast<RTS_I32>(NVRAM_SIZE_DEFAULT), 0);
  size = value < 0 ? 0 : static_cast<uint32_t>(value);
  return result == ERR_FAILED ? ERR_OK : result;
}

// Validates and stores a new size for the next startup; the attached chunk and m_attachedSize keep
// their present values until then. The order of the checks fixes which error a caller sees: too
// small, then misaligned, then too large.
RTS_RESULT PlcRetainMemoryManager::setPlcNvramSizeToCfgFile(uint32_t size) {
  if (size < MIN_SIZE) {
    PLC_TRACE_ERROR("Minimal value for configured NVRAM size is %u, value entered is %u", MIN_SIZE, size);
    return ERR_OUT_OF_LIMITS_MIN;
  }
  if (size % ALIGNMENT != 0) {
    PLC_TRACE_ERROR("Entered value for configured NVRAM size is not aligned to %u, value entered is %u", ALIGNMENT,
                    size);
    return ERR_SIZE_MISMATCH;
  }
  // The setting is a signed integer. A value such as 0x80000000 would be stored as negative and
  // read back by getPlcNvramSizeFromCfgFile as 0.
  if ((size & 0x80000000u) != 0) return ERR_PARAMETER;
  // An unchanged size causes neither a write nor a reboot warning.
  if (size == m_retainMemSizeConfigured.load()) return ERR_OK;
  logEntry(LOG_WARNING, 0, "Configured NVRAM size changed, new size = %u bytes. Reboot necessary!", size);
  PLC_TRACE_WARNING("Configured NVRAM size changed, new size = %u bytes. Reboot necessary!", size);
  const RTS_RESULT result = SettgSetIntValue(SECTION, KEY_SIZE, static_cast<RTS_I32>(size), 16);
  if (result != ERR_OK) {
    PLC_TRACE_ERROR("Failed to Write value to cfg file, result = %u", result);
    logEntry(LOG_ERROR, result, "Failed to Write value to cfg file, result = %u", result);
    return result;
  }
  // Updated only after a successful write, so a failed one can be tried again with the same size
  // instead of being taken as unchanged.
  m_retainMemSizeConfigured.store(size);
  return ERR_OK;
}

// Looks up the NVRAM connector and its size parameter in an I/O configuration. The error tells how
// far it got: ERR_FAILED means no such connector, ERR_NO_OBJECT a connector without the parameter.
// Count is a local copy, so the search may change it without affecting the caller.
RTS_RESULT PlcRetainMemoryManager::getPlcNvramSizeFromIoConfig(IoConfigConnector* list, int count, uint32_t& size) {
  if (list == nullptr || count <= 0) return ERR_PARAMETER;
  IoConfigConnector* connector = IoMgrConfigGetFirstConnector(list, &count, IO_CONNECTOR_NVRAM);
  if (connector == nullptr) return ERR_FAILED;
  IoConfigParameter* parameter = IoMgrConfigGetParameter(connector, PARAM_NVRAM_SIZE);
  if (parameter == nullptr) return ERR_NO_OBJECT;
  RTS_RESULT result = ERR_OK;
  size = IoMgrConfigGetParameterValueDword(parameter, &result);
  return result;
}

// Answers the runtime's question for retain memory by filling in the event record. Without an
// attached chunk it still returns ERR_OK, with a null address and size 0.
RTS_RESULT PlcRetainMemoryManager::eventRetainGetSRAM(EventParam* param) const {
  if (param == nullptr || param->pParameter == nullptr) {
    PLC_TRACE_ERROR("Invalid event param");
    return 1;
  }
  auto* record = static_cast<EVTPARAM_RetainSRAM*>(param->pParameter);
  record->pPhysicalAddress = nullptr;
  record->pMappedAddress = m_mappedAddress.load();
  record->ulSize = m_mappedAddress.load() != nullptr ? m_attachedSize.load() : 0;
  PLC_TRACE_MESSAGE("EVT_RetainGetSRAM: MappedAddress = %p, PhysicalAddress = %p, RetainSize = %lu",
                    record->pMappedAddress, record->pPhysicalAddress, static_cast<unsigned long>(record->ulSize));
  return ERR_OK;
}

namespace {
// Overlaid on the event's untyped parameter pointer, so order and types of the fields must match
// what the sender of the event passes.
struct PrepareUpdateConfigurationParam {
  IoConfigConnector* pConnectorList;
  RTS_I32 nCount;
};
}  // namespace

// Takes over the size from a newly loaded I/O configuration. A configuration without the connector
// or parameter is not an error and leaves the stored size alone.
RTS_RESULT PlcRetainMemoryManager::eventPrepareUpdateConfiguration(EventParam* param) {
  if (param == nullptr || param->pParameter == nullptr) {
    PLC_TRACE_ERROR("Invalid event param");
    return 1;
  }
  auto* record = static_cast<PrepareUpdateConfigurationParam*>(param->pParameter);
  uint32_t size = 0;
  if (getPlcNvramSizeFromIoConfig(record->pConnectorList, record->nCount, size) == ERR_OK &&
      size != m_retainMemSizeConfigured.load())
    return setPlcNvramSizeToCfgFile(size);
  return ERR_OK;
}

// The image goes to a temporary file that replaces the old one only when
// complete: a failed save keeps the previous image.
RTS_RESULT PlcRetainMemoryManager::saveRetainMemory() {
  uint8_t* address = m_mappedAddress.load();
  const uint64_t size = m_attachedSize.load();
  const std::string temporary = std::string(IMAGE_FILE) + ".tmp";
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE file = SysFileOpen(temporary.c_str(), PLC_FILE_MODE_WRITE, &result);
  if (result != ERR_OK) return result;
  SysFileWrite(file, address, size, &result);
  // Flushed before the rename, so the old image is not replaced while data of the new one may
  // still sit in a buffer.
  if (result == ERR_OK) result = SysFileFlush(file);
  // Closed even after a failed write, so the handle is not leaked; the earlier error takes
  // precedence over the one from closing.
  const RTS_RESULT closed = SysFileClose(file);
  if (result == ERR_OK) result = closed;
  if (result == ERR_OK) result = SysFileRename(temporary.c_str(), IMAGE_FILE);
  if (result != ERR_OK) SysFileDelete(temporary.c_str());
  return result;
}

// Copies the saved image back only if it has exactly the size of the attached area. A failed close
// is reported, although the data has been copied by then.
RTS_RESULT PlcRetainMemoryManager::restoreRetainMemory() {
  uint8_t* address = m_mappedAddress.load();
  const uint64_t size = m_attachedSize.load();
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE file = SysFileOpen(IMAGE_FILE, PLC_FILE_MODE_READ, &result);
  if (result != ERR_OK) return result;
  // Read aside first: a short or foreign image must not half-overwrite the
  // area (its header names the size of the area it came from).
  std::vector<uint8_t> image(size);
  const RTS_SIZE read = SysFileRead(file, image.data(), size, &result);
  const RTS_RESULT closed = SysFileClose(file);
  if (result != ERR_OK) return result;
  RTS_RESULT sizeResult = ERR_OK;
  // The read count alone cannot reveal an image that is too long. With an area of 65536 bytes and
  // a file of 131072, the read returns the full 65536, and only the file size shows the mismatch.
  // If the file size cannot be obtained, the read count decides alone.
  const RTS_SIZE fileSize = SysFileGetSize(IMAGE_FILE, &sizeResult);
  if (read != size || (sizeResult == ERR_OK && fileSize != size)) return ERR_SIZE_MISMATCH;
  // A vector of size 0 may return a null data pointer, which memcpy must not be given even for
  // zero bytes.
  if (size != 0) memcpy(address, image.data(), size);
  return closed;
}

// Stores the names as AppToRestore.1, AppToRestore.2 and so on for the next startup. The numbers
// must start at 1 and have no gaps, because restoreBootprojectSettings stops at the first key it
// cannot read.
RTS_RESULT PlcRetainMemoryManager::registerAppsForReboot(const char* const* names, uint32_t count) {
  if (names == nullptr) return ERR_PARAMETER;
  for (uint32_t i = 1; i <= count; ++i) {
    // A missing name fails like a refused write: later names are not written.
    if (names[i - 1] == nullptr) return ERR_PARAMETER;
    const std::string key = "AppToRestore." + std::to_string(i);
    const RTS_RESULT result =
        SettgSetStringValue(SECTION, key.c_str(), names[i - 1], static_cast<RTS_I32>(strlen(names[i - 1])));
    if (result != ERR_OK) return result;
  }
  return ERR_OK;
}

// Moves the registered names into the runtime's boot list: AppToRestore.1 becomes Application.1 in
// section CmpApp, and so on. Without registered names the boot list stays as it is.
RTS_RESULT PlcRetainMemoryManager::restoreBootprojectSettings() {
  std::vector<std::string> names;
  for (uint32_t n = 1;; ++n) {
    const std::string key = "AppToRestore." + std::to_string(n);
    std::string value;
    if (readWholeSetting(SECTION, key.c_str(), value) != ERR_OK) break;
    names.push_back(std::move(value));
  }
  if (names.empty()) return ERR_OK;
  // The request is meant for one restart, so its keys go before the boot list is written;
  // otherwise the next startup would repeat it. All names were read beforehand, since removing
  // keys while reading would break the numbering. A key that cannot be removed is only traced.
  for (size_t n = 1; n <= names.size(); ++n) {
    const std::string key = "AppToRestore." + std::to_string(n);
    const RTS_RESULT result = SettgRemoveKey(SECTION, key.c_str());
    if (result != ERR_OK) PLC_TRACE_ERROR("Failed to remove setting '%s' (%u)", key.c_str(), result);
  }
  // Raised before the boot list is written, so the retain restore stays requested even if one of
  // the writes fails.
  m_restoreRequest.store(true);
  for (size_t k = 1; k <= names.size(); ++k) {
    const std::string key = "Application." + std::to_string(k);
    const RTS_RESULT result = SettgSetStringValue("CmpApp", key.c_str(), names[k - 1].c_str(),
                                                  static_cast<RTS_I32>(names[k - 1].size()));
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Failed to set setting '%s' (%u)", key.c_str(), result);
      return result;
    }
  }
  return ERR_OK;
}

// Acts on a request from startup or from a marker file. Without a request it returns the error
// from looking for the marker, so a result other than ERR_OK does not by itself mean that a
// restore failed.
RTS_RESULT PlcRetainMemoryManager::checkIfRestoreIsRequested() {
  RTS_RESULT sizeResult = ERR_OK;
  // The size is of no interest; the call serves as a test for whether the marker file exists.
  SysFileGetSize(MARKER_FILE, &sizeResult);
  if (sizeResult == ERR_OK) {
    PLC_TRACE_MESSAGE("Request from Backup & Restore functionality: Restoring retain data on reboot ... ");
    m_restoreRequest.store(true);
    // Deleted before the restore begins, so one marker triggers one restore even if the work below
    // fails. A marker that cannot be deleted will request it again on the next start.
    if (SysFileDelete(MARKER_FILE) != ERR_OK)
      PLC_TRACE_ERROR("Failed to delete marker file '%s'", MARKER_FILE);
    else
      PLC_TRACE_MESSAGE("Successfully deleted marker file '%s'", MARKER_FILE);
  }
  if (!m_restoreRequest.load()) return sizeResult;
  // The reset must come before the restore, because a cold reset initialises retain variables and
  // would overwrite the values just loaded. If it fails the restore is still tried, and
  // restoreRetainDataOfApps turns down applications that are not stopped.
  if (AppResetAllApplications(PLC_RESET_COLD) != ERR_OK)
    PLC_TRACE_ERROR("Failed to perform 'reset cold'");
  else
    PLC_TRACE_MESSAGE("Successfully performed 'reset cold'");
  const RTS_RESULT result = restoreRetainDataOfApps();
  if (result != ERR_OK)
    PLC_TRACE_ERROR("Failed to restore retain data");
  else
    PLC_TRACE_MESSAGE("Successfully restored retain data");
  // Cleared whatever the outcome, so a failed restore is not repeated by a later call.
  m_restoreRequest.store(false);
  return result;
}

// Goes through all applications even after a failure and returns the first error. If A has no
// retain file, B is running and C fails to load, A only causes a warning, B sets
// ERR_OPERATION_DENIED, C is still attempted, and the result is ERR_OPERATION_DENIED.
RTS_RESULT PlcRetainMemoryManager::restoreRetainDataOfApps() {
  RTS_RESULT first = ERR_OK;
  RTS_RESULT result = ERR_OK;
  for (APPLICATION* app = AppGetFirstApp(&result); app != nullptr; app = AppGetNextApp(app, nullptr)) {
    RTS_RESULT appResult = ERR_OK;
    RTS_RESULT stateResult = ERR_OK;
    if (AppGetState(app, &stateResult) == AS_STOP) {
      const std::string file = std::string(app->szName) + ".ret";
      RTS_RESULT sizeResult = ERR_OK;
      SysFileGetSize(file.c_str(), &sizeResult);
      if (sizeResult != ERR_OK) {
        PLC_TRACE_WARNING("No retain file for application [%s] available", app->szName);
      } else {
        appResult = AppRestoreRetainsFromFile2(app, app->szName, 1);
        if (appResult != ERR_OK) PLC_TRACE_ERROR("Error occured restoring retains for application [%s].", app->szName);
      }
    } else {
      PLC_TRACE_ERROR("Restore retains for application [%s] not possible, application must be in STOP!", app->szName);
      appResult = ERR_OPERATION_DENIED;
    }
    if (first == ERR_OK) first = appResult;
  }
  return first;
}

namespace {

cmp::RuntimeServices g_services;
RTS_HANDLE g_eventRetainGetSRAM = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_eventPrepareUpdateConfiguration = cmp::EVENT_HANDLE_NONE;
RTS_HANDLE g_eventResetAllDone = cmp::EVENT_HANDLE_NONE;

// Must pass before a callback hands the event on, since the handlers cast pParameter without being
// able to tell its type. Every version except 0 is accepted, although the trace prints 1 as the
// expected value.
bool accept(EventParam* param, RTS_UI32 provider, RTS_UI16 paramId, const char* event) {
  if (param == nullptr) {
    PLC_TRACE_ERROR("EventParam is nullptr. rtsResult:0x%08X", ERR_INVALID_HANDLE);
    return false;
  }
  if (param->CmpIdProvider != provider || param->usParamId != paramId || param->usVersion == 0) {
    PLC_TRACE_ERROR(
        "Component ID (0x%04X <-> 0x%04X) or EVTPARAMID (0x%04X <-> 0x%04X) or version (0x%04X <-> 0x%04X) for "
        "event '%s' does not fit",
        param->CmpIdProvider, provider, param->usParamId, paramId, param->usVersion, 1u, event);
    return false;
  }
  return true;
}

}  // namespace

void cbfEventRetainGetSRAM(EventParam* param) {
  if (accept(param, PLC_CMPID_RETAIN, 1, "EVT_RetainGetSRAM"))
    PlcRetainMemoryManager::getInstance()->eventRetainGetSRAM(param);
}
void cbfEventPrepareUpdateConfiguration(EventParam* param) {
  if (accept(param, PLC_CMPID_IOMGR, 1, "EVT_PrepareUpdateConfiguration"))
    PlcRetainMemoryManager::getInstance()->eventPrepareUpdateConfiguration(param);
}
void cbfEventResetAllApplicationsDone(EventParam* param) {
  accept(param, PLC_CMPID_APP, 0x1C, "EVT_ResetAllApplications_Done");
}

namespace {

// One row per event. It points to the global handle rather than holding a copy, so registerEvents
// and unregisterEvents work on the same handle; the callback is kept because unregistering needs
// the same function again.
struct EventSlot {
  RTS_HANDLE* handle;
  RTS_UI32 eventId;
  RTS_UI32 provider;
  PF_EVENT_CALLBACK_FUNCTION callback;
  const char* name;
};

EventSlot g_events[] = {
    {&g_eventRetainGetSRAM, EVT_RetainGetSRAM, PLC_CMPID_RETAIN, &cbfEventRetainGetSRAM, "EVT_RetainGetSRAM"},
    {&g_eventPrepareUpdateConfiguration, EVT_PrepareUpdateConfiguration, PLC_CMPID_IOMGR,
     &cbfEventPrepareUpdateConfiguration, "EVT_PrepareUpdateConfiguration"},
    {&g_eventResetAllDone, EVT_ResetAllApplications_Done, PLC_CMPID_APP, &cbfEventResetAllApplicationsDone,
     "EVT_ResetAllApplications_Done"},
};

// Opens every event before the first callback is registered, so no callback can arrive while
// another event still fails to open. On failure the handles opened so far stay in their slots, and
// unregisterEvents closes them at CH_EXIT3.
RTS_RESULT registerEvents() {
  RTS_RESULT result = ERR_OK;
  for (EventSlot& slot : g_events) {
    *slot.handle = EventOpen(slot.eventId, slot.provider, &result);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Calling EventOpen() for event %s failed. rtsResult:0x%08X", slot.name, result);
      PLC_TRACE_ERROR("Register of plc events failed. result:0x%08X", result);
      return result;
    }
  }
  for (EventSlot& slot : g_events) {
    result = EventRegisterCallbackFunction(*slot.handle, slot.callback, 0);
    if (result != ERR_OK) {
      PLC_TRACE_ERROR("Calling EventRegisterCallbackFunction() for event %s failed. rtsResult:0x%08X", slot.name,
                      result);
      PLC_TRACE_ERROR("Register of plc events failed. result:0x%08X", result);
      return result;
    }
  }
  return ERR_OK;
}

// Skips events that were never opened, so it also fits a registration that stopped halfway. The
// handle is closed even if unregistering failed, and resetting it makes a second call do nothing.
void unregisterEvents() {
  for (EventSlot& slot : g_events) {
    if (*slot.handle == cmp::EVENT_HANDLE_NONE) continue;
    const RTS_RESULT result = EventUnregisterCallbackFunction(*slot.handle, slot.callback);
    EventClose(*slot.handle);
    if (result != ERR_OK)
      PLC_TRACE_ERROR("Calling EventUnregisterCallbackFunction() for event %s failed. rtsResult:0x%08X", slot.name,
                      result);
    *slot.handle = cmp::EVENT_HANDLE_NONE;
  }
}

// The names under which the C functions are exported. The row of nulls marks the end, so new
// entries go above it.
const PlcApiEntry INTERFACE_TABLE[] = {
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysOdRetainAppsForRebootRegister), "SysOdRetainAppsForRebootRegister", 0, 0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysOdRetainNvramSizeConfiguredSet), "SysOdRetainNvramSizeConfiguredSet", 0,
     0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysOdRetainNvramSizeConfiguredGet), "SysOdRetainNvramSizeConfiguredGet", 0,
     0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysOdRetainMemoryRestore), "SysOdRetainMemoryRestore", 0, 0},
    {reinterpret_cast<RTS_VOID_FCTPTR>(&SysOdRetainMemorySave), "SysOdRetainMemorySave", 0, 0},
    {nullptr, nullptr, 0, 0},
};

RTS_RESULT exportFunctions() { return cmp::exportTables(g_services, SYS_OD_RETAIN_MGR_CMP_ID, INTERFACE_TABLE); }
RTS_RESULT importFunctions() { return ERR_OK; }
RTS_UI32 cmpGetVersion() { return SYS_OD_RETAIN_MGR_VERSION; }
// Ties the manager to the runtime's phases. Only a failed event registration is reported back;
// failures in startup or in the restore are logged or traced, and the hook still returns ERR_OK,
// so the runtime comes up without retain memory.
RTS_RESULT hookFunction(RTS_UI32 hook, RTS_UINTPTR, RTS_UINTPTR) {
  PlcRetainMemoryManager* manager = PlcRetainMemoryManager::getInstance();
  switch (hook) {
    case CH_INIT:
      manager->startup();
      break;
    case CH_INIT3:
      return registerEvents();
    case CH_INIT_COMM:
      manager->checkIfRestoreIsRequested();
      break;
    case CH_EXIT3:
      unregisterEvents();
      break;
    case CH_EXIT:
      manager->shutdown();
      break;
    default:
      break;
  }
  return ERR_OK;
}

}  // namespace

}  // namespace plc::system

extern "C" {

RTS_RESULT SysOdRetainMemorySave(void) { return plc::system::PlcRetainMemoryManager::getInstance()->saveRetainMemory(); }
RTS_RESULT SysOdRetainMemoryRestore(void) {
  return plc::system::PlcRetainMemoryManager::getInstance()->restoreRetainMemory();
}
// Gives the size from the settings, which can differ from the attached one until the next restart.
// The output is written even when an error is returned.
RTS_RESULT SysOdRetainNvramSizeConfiguredGet(RTS_UI32* size) {
  if (size == nullptr) return ERR_PARAMETER;
  uint32_t value = 0;
  const RTS_RESULT result = plc::system::PlcRetainMemoryManager::getInstance()->getPlcNvramSizeFromCfgFile(value);
  *size = value;
  return result;
}
// Takes effect at the next startup, when the attach finds that the chunk no longer has the
// configured size.
RTS_RESULT SysOdRetainNvramSizeConfiguredSet(RTS_UI32 size) {
  return plc::system::PlcRetainMemoryManager::getInstance()->setPlcNvramSizeToCfgFile(size);
}
RTS_RESULT SysOdRetainAppsForRebootRegister(const char** names, RTS_UI32 count) {
  return plc::system::PlcRetainMemoryManager::getInstance()->registerAppsForReboot(names, count);
}

RTS_RESULT sys_od_retain_mgr__Entry(PlcComponentEntry* entry) {
  using namespace plc::system;
  if (entry == nullptr) return ERR_PARAMETER;
  // Kept first, as exportFunctions later relies on g_services when the runtime calls it.
  g_services.keep(entry);
  entry->cmpId = SYS_OD_RETAIN_MGR_CMP_ID;
  entry->pfExportFunctions = &exportFunctions;
  entry->pfImportFunctions = &importFunctions;
  entry->pfGetVersion = &cmpGetVersion;
  // No instance functions are offered: the component works through the single manager from
  // getInstance.
  entry->pfCreateInstance = nullptr;
  entry->pfDeleteInstance = nullptr;
  entry->pfHookFunction = &hookFunction;
  return ERR_OK;
}
}
