/*
 * Finds a new map's debug channels unlocked, then swaps them in under the lock; the old list is
 * freed after unlocking.
 */
#include "memory_ntel.h"

#include <mutex>
#include <vector>

#include "rt_debug.h"

namespace comm::datalayer {

void BufferInputNtel::setChannels(const Variant& map) {
  if (m_debug == nullptr) return;
  std::vector<TDebugValue> channels = channelsInside(m_debug->findChannels(map), m_memory.sizeBytes);
  std::lock_guard<std::mutex> lock(m_channelLock);
  m_channels.swap(channels);
}

}  // namespace comm::datalayer
