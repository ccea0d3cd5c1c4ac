// The tests' window on the driver singleton: its waits and descriptors.
// Defined here alone; the library declares it a friend and exports none of it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "plc/cmp/datalayer/plc_iodrv_nodes.h"

namespace plc::cmp::datalayer {

struct IoDrvDataLayerProbe {
  IoDrvDataLayer& d;
  // Waits that tests shorten; defaults 200 ms readiness, 100 ms scan.
  void setWaitTimeMs(int64_t ms) { d.m_waitTimeMs.store(ms); }
  void setScanPeriodMs(int64_t ms) { d.m_scanPeriodMs.store(ms); }
  size_t descriptorCount() const {
    std::lock_guard lock(d.m_configMutex);
    return d.m_dlMemRtDescs.size();
  }
  // -1 for an index beyond the list.
  int32_t descriptorState(size_t index) const {
    std::lock_guard lock(d.m_configMutex);
    return index < d.m_dlMemRtDescs.size() ? d.m_dlMemRtDescs[index]->state.load() : -1;
  }
  std::string descriptorAddress(size_t index) const {
    std::lock_guard lock(d.m_configMutex);
    return index < d.m_dlMemRtDescs.size() ? d.m_dlMemRtDescs[index]->address : std::string();
  }
  // The scan thread reads a descriptor's semaphore only in state 3: change
  // it in another state, then hand the descriptor over with setState.
  RTS_HANDLE semaphore(size_t index) const {
    std::lock_guard lock(d.m_configMutex);
    return d.m_dlMemRtDescs[index]->semaphore;
  }
  void setSemaphore(size_t index, RTS_HANDLE handle) {
    std::lock_guard lock(d.m_configMutex);
    d.m_dlMemRtDescs[index]->semaphore = handle;
  }
  void setState(size_t index, int32_t state) {
    std::lock_guard lock(d.m_configMutex);
    d.m_dlMemRtDescs[index]->state.store(state);
  }
  uint32_t errorCount() const { return d.m_errorCount.load(); }
  bool scanThreadRunning() const { return d.m_scanThread != nullptr; }
  RTS_RESULT resetIoConfig() { return d.resetIoConfig(); }
  void setDataLayerFactory(comm::datalayer::IDataLayerFactory4* factory) { d.setDataLayerFactory(factory); }
};

}  // namespace plc::cmp::datalayer
