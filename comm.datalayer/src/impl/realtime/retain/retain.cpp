/*
 * Picks the memory the retain service works on, a device area or an emulated one, and keeps it
 * flushed. With a provider the constructor does the whole setup: it finds the area, lays the chunk
 * manager over it, then starts the chunk nodes, the statistics and a cyclic timer that flushes
 * through persistNvram. Without a provider the constructor leaves early and getRetainMemory maps
 * an area on demand. Both methods share one mutex, while the flush counter and flag are atomics.
 */
#include "retain.h"

#include <chrono>
#include <thread>

#include "client.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/filesystem_helper.h"
#include "retain_chunk_provider.h"
#include "retain_stats_provider.h"
#include "retain_memory_emu.h"
#include "retain_memory_manager.h"
#include "timeout.h"
#include "trace.h"

#define RETAIN_SVC_ERROR(...) COMMON_TRACE_ERROR(::comm::datalayer::trace::PROVIDERTRACE, __VA_ARGS__)

namespace comm::datalayer {

Retain::Options Retain::optionsOf(const DatalayerSystem* system) {
  Options options;
  if (system != nullptr) {
    options.emulatedSize = system->getSetting(DatalayerSystem::serverEmulatedNvramSize);
    options.forceEmulated = system->getSetting(DatalayerSystem::forceEmulatedNvram) != 0;
    options.maxBytesPerOwner = systemOptionsOf(*system).retainMaxBytesPerOwner;
  }
  return options;
}

Retain::Retain(IProvider* provider, DatalayerSystem* system, const std::string& basePath, Client* client)
    : m_provider(provider),
      m_system(system),
      m_factory(system != nullptr ? system->factory() : nullptr),
      m_client(client),
      m_basePath(basePath),
      m_options(optionsOf(system)) {
  // The work file lives in the base folder; for an absolute one in the data
  // layer's own folder below it, never in a folder others share (/tmp).
  const bool absolute = !basePath.empty() && basePath.front() == '/';
  const std::string directory = absolute ? basePath + "/.datalayer" : basePath;
  if (m_provider == nullptr) return;
  if (absolute) FileSystemHelper::createDir(directory);
  RetainHW::Found found;
  if (m_options.forceEmulated) {
    found = emulateNvram();
    found.info = "forced emulated";
  }
  // True both when no emulation was forced and when the forced one failed, so a device still gets
  // its chance before a last try at emulation.
  if (found.address == nullptr) {
    found = m_hw.findRetainHW();
    if (found.address == nullptr) {
      found = emulateNvram();
    } else {
      // A forced emulation that could not be made is not the area.
      m_emulation.reset();
    }
  }
  m_memory = found.address;
  m_size = found.size;
  m_info = found.info;
  if (m_memory == nullptr) {
    RETAIN_SVC_ERROR("retain: no retain area, the service runs without retain memory");
    return;
  }
  m_manager = std::make_unique<RetainMemoryManager>(m_memory, m_size, directory);
  // Runs before the chunk nodes exist, so no chunk offset is handed out here that the
  // defragmentation could still change.
  m_manager->defrag();
  m_retainMemory = std::make_unique<RetainMemory>(m_memory, m_size);
  RetainChunkLimits limits;
  limits.maxBytesPerOwner = m_options.maxBytesPerOwner;
  // A device area counts as intact without a check; m_emulation is asked just when the emulation
  // is in use.
  m_chunkProvider = std::make_unique<RetainChunkProvider>(
      m_provider, m_manager.get(), [this] { return !m_emulation || m_emulation->isIntact(); }, directory, limits);
  m_statsProvider =
      std::make_unique<RetainStatsProvider>(m_provider, m_manager.get(), m_info, &m_syncCounter, &m_hw);
  m_hw.setSizeGetter(getUsedNvRam());
  m_syncTimeout = std::make_unique<TimeoutCyclic>(checkSyncNvram());
  m_syncTimeout->setTimeout(m_options.flushPeriodMs);
  m_syncTimeout->setActive(true);
  if (m_client != nullptr) m_client->addTimeoutHandler(m_syncTimeout.get());
}

Retain::~Retain() {
  // The client was given a raw pointer to the timeout, so it is taken out there before the object
  // goes.
  if (m_syncTimeout && m_client != nullptr) m_client->removeTimeoutHandler(m_syncTimeout.get());
  if (m_emuUser && m_factory != nullptr) m_factory->closeMemory(m_emuUser);
  m_syncTimeout.reset();
  m_statsProvider.reset();
  m_chunkProvider.reset();
  m_manager.reset();
  m_retainMemory.reset();
  m_emulation.reset();
  // Then hw goes (a device is unmounted) and the emulated area's user is
  // released, as the members are destroyed.
}

RetainHW::Found Retain::emulateNvram() {
  m_emulation = std::make_unique<RetainMemoryEmu>(m_system, kEmuAddress, m_options.emulatedSize, m_basePath);
  RetainHW::Found found;
  found.address = m_emulation->getNVRam();
  found.size = found.address != nullptr ? m_options.emulatedSize : 0;
  found.info = "emulated";
  return found;
}

RetainMemory* Retain::getRetainMemory() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_retainMemory) return m_retainMemory.get();
  // With a provider the constructor has already searched; an empty m_retainMemory then means no
  // area, and asking again does not repeat the search.
  if (m_provider != nullptr) return nullptr;
  if (const RetainHW::Found found = m_hw.findRetainHW(); found.address != nullptr) {
    m_memory = found.address;
    m_size = found.size;
    m_retainMemory = std::make_unique<RetainMemory>(m_memory, m_size);
    return m_retainMemory.get();
  }
  if (m_factory == nullptr) return nullptr;
  // The user is kept between calls: when the access below fails, the next call tries again on the
  // same user and waits once more, with m_lock held.
  if (!m_emuUser) m_factory->openMemory(m_emuUser, kEmuAddress);
  std::this_thread::sleep_for(std::chrono::milliseconds(m_options.emuOpenWaitMs));
  uint8_t* data = nullptr;
  uint64_t size = 0;
  // The access is kept open: the mapping stays for the service's life.
  if (m_emuUser->beginAccess(data, 0) != DL_OK || data == nullptr || m_emuUser->getSize(size) != DL_OK ||
      size > UINT32_MAX) {
    return nullptr;
  }
  m_memory = data;
  m_size = static_cast<uint32_t>(size);
  m_retainMemory = std::make_unique<RetainMemory>(m_memory, m_size);
  return m_retainMemory.get();
}

DlResult Retain::persistNvram() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hw.syncNvRam();
    if (m_emulation) m_emulation->syncNvRam();
  }
  m_syncCounter.fetch_add(1);
  m_syncedRecently.store(true);
  return DL_OK;
}

std::function<void()> Retain::checkSyncNvram() {
  return [this] {
    // A flush asked for since the last tick replaces this one. With a period of 10000 ms, a
    // persistNvram call at 12 s makes the tick at 20 s return, and the tick at 30 s flushes again.
    if (m_syncedRecently.exchange(false)) return;
    persistNvram();
    // persistNvram has just set the flag itself; left set, it would make the next tick skip, and
    // an idle service would flush every second period instead of each one.
    m_syncedRecently.store(false);
  };
}

std::function<uint32_t()> Retain::getUsedNvRam() {
  return [this] { return m_manager ? m_manager->getBiggestOffset() : 0u; };
}

}  // namespace comm::datalayer
