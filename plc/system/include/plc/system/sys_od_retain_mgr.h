#pragma once
// Keeps the runtime's retain area (its NVRAM) in the data layer's retain
// chunk "plc/admin/retain", saves and restores the whole area as a file and
// carries the applications to restore over a reboot.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/datalayer/idatalayer_factory.h"
#include "plc/runtime/plc_event.h"
#include "plc/runtime/plc_iomgr.h"

namespace plc::system {

inline constexpr RTS_UI32 SYS_OD_RETAIN_MGR_CMP_ID = 0x10012004u;
inline constexpr RTS_UI32 SYS_OD_RETAIN_MGR_VERSION = 0x03050F00u;
inline constexpr uint32_t RETAIN_HEADER_MAGIC = 0xEBECEDEEu;
inline constexpr uint32_t NVRAM_SIZE_DEFAULT = 65536;

class PlcRetainMemoryManager {
 public:
  static PlcRetainMemoryManager* getInstance();
  virtual ~PlcRetainMemoryManager();

  void setDataLayerFactory(comm::datalayer::IDataLayerFactory* factory);
  void setDataLayerProvider(comm::datalayer::IProvider* provider);

  RTS_RESULT startup();
  RTS_RESULT shutdown();
  RTS_RESULT attachRetainMemory();
  RTS_RESULT detachRetainMemory();
  RTS_RESULT freeRetainMemory();
  RTS_RESULT initRetainMemory();
  uint32_t getPlcNvramChunkSize();

  RTS_RESULT getPlcNvramSizeFromCfgFile(uint32_t& size);
  RTS_RESULT setPlcNvramSizeToCfgFile(uint32_t size);
  RTS_RESULT getPlcNvramSizeFromIoConfig(IoConfigConnector* list, int count, uint32_t& size);

  RTS_RESULT eventRetainGetSRAM(EventParam* param) const;
  RTS_RESULT eventPrepareUpdateConfiguration(EventParam* param);

  RTS_RESULT saveRetainMemory();
  RTS_RESULT restoreRetainMemory();
  RTS_RESULT registerAppsForReboot(const char* const* names, uint32_t count);
  RTS_RESULT restoreBootprojectSettings();
  RTS_RESULT checkIfRestoreIsRequested();
  RTS_RESULT restoreRetainDataOfApps();

 private:
  PlcRetainMemoryManager() = default;
  friend struct PlcRetainMemoryManagerGuard;
  [[gnu::visibility("hidden")]] std::string chunkAddress() const { return CHUNK_LIST_BASE + "/" + MEMORY_NAME; }
  [[gnu::visibility("hidden")]] void deleteOwner();

  std::atomic<comm::datalayer::IDataLayerFactory*> m_factory{nullptr};
  std::atomic<comm::datalayer::IClient*> m_client{nullptr};
  std::atomic<comm::datalayer::IProvider*> m_provider{nullptr};
  std::atomic<std::shared_ptr<comm::datalayer::IMemoryOwner>> m_memoryOwner;

 public:
  const std::string CHUNK_LIST_BASE = "datalayer/retain/chunks";
  const std::string MEMORY_NAME = "plc/admin/retain";
  const char* const IMAGE_FILE = "RetainMemory.ret";
  const char* const MARKER_FILE = "plc.restore.marker";
  const uint32_t MIN_SIZE = 1024;
  const uint32_t ALIGNMENT = 8;

 private:
  std::atomic<uint64_t> m_retainMemSizeConfigured{0};
  std::atomic<uint64_t> m_attachedSize{0};
  std::atomic<uint8_t*> m_mappedAddress{nullptr};
  std::atomic<bool> m_restoreRequest{false};
};

// The component's event callbacks: each checks the event's provider,
// parameter id and version before it hands the event to the manager.
void cbfEventRetainGetSRAM(EventParam* param);
void cbfEventPrepareUpdateConfiguration(EventParam* param);
void cbfEventResetAllApplicationsDone(EventParam* param);

}  // namespace plc::system

extern "C" {
RTS_RESULT SysOdRetainMemorySave(void);
RTS_RESULT SysOdRetainMemoryRestore(void);
RTS_RESULT SysOdRetainNvramSizeConfiguredGet(RTS_UI32* size);
RTS_RESULT SysOdRetainNvramSizeConfiguredSet(RTS_UI32 size);
RTS_RESULT SysOdRetainAppsForRebootRegister(const char** names, RTS_UI32 count);
}
