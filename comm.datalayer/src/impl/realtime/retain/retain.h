#pragma once

// The retain service of one data-layer system. With a provider it owns the
// area (emulated here when no device is given), its chunk manager and the
// chunk nodes, and flushes the area periodically; without one it maps the
// emulated area of the broker's process on the first request.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/memory_itf.h"
#include "retain_hw.h"
#include "retain_memory.h"

namespace comm::datalayer {

class Client;
class DatalayerSystem;
class IDataLayerFactory;
class RetainChunkProvider;
class RetainStatsProvider;
class RetainMemoryEmu;
class RetainMemoryManager;
class TimeoutCyclic;

class Retain {
 public:

  // The system gives the settings (emulated size, forced emulation, the
  // bytes one token may hold) and the factory of the emulated area.
  Retain(IProvider* provider, DatalayerSystem* system, const std::string& basePath, Client* client);
  virtual ~Retain();
  Retain(const Retain&) = delete;
  Retain& operator=(const Retain&) = delete;

  RetainMemory* getRetainMemory();
  DlResult persistNvram();
  std::function<void()> checkSyncNvram();
  std::function<uint32_t()> getUsedNvRam();
  // Makes the emulated area: its address (null when it could not be made),
  // size and the text "emulated".
  RetainHW::Found emulateNvram();

 private:
  static constexpr const char* kEmuAddress = "datalayer/retain/emu";
  friend struct RetainTestAccess;
  struct Options {
    uint32_t flushPeriodMs = 10000;
    uint32_t emuOpenWaitMs = 100;
    uint32_t emulatedSize = 1966080;
    bool forceEmulated = false;
    // Bytes of chunks one token may hold.
    uint32_t maxBytesPerOwner = 65536;
  };
  [[gnu::visibility("hidden")]] static Options optionsOf(const DatalayerSystem* system);

  IProvider* m_provider;
  DatalayerSystem* m_system;
  // The system's factory as it was at construction: asked again while the
  // system stops, the system would make a new one.
  IDataLayerFactory* m_factory;
  Client* m_client;
  std::string m_basePath;
  Options m_options;
  std::mutex m_lock;  // the area's creation, the flushes
  std::unique_ptr<RetainMemory> m_retainMemory;
  uint8_t* m_memory = nullptr;
  uint32_t m_size = 0;
  std::string m_info;
  std::unique_ptr<RetainMemoryManager> m_manager;
  std::unique_ptr<RetainChunkProvider> m_chunkProvider;
  std::unique_ptr<RetainStatsProvider> m_statsProvider;
  std::unique_ptr<RetainMemoryEmu> m_emulation;
  std::unique_ptr<TimeoutCyclic> m_syncTimeout;
  std::atomic<bool> m_syncedRecently{false};
  std::atomic<uint32_t> m_syncCounter{0};
  // Destroyed in reverse order: hw before the user of the emulated area.
  std::shared_ptr<IMemoryUser> m_emuUser;
  RetainHW m_hw;
};

}  // namespace comm::datalayer
