/*
 * Keeps one record per real-time memory address and lends the mapped memory to a periodic tick
 * that takes no guard. addDev opens a memory, reads and verifies its map, files the record under
 * m_mutex and publishes a fresh device list; other threads look records up under that guard. The
 * tick is the bracket beginRTDevAccess, getRTDevDataPtr, endRTDevAccess, all on one thread, and it
 * walks the published list instead of the map. An epoch counter, odd while a tick is inside, tells
 * publish when the replaced list may be deleted.
 */
#include <thread>

#include "comm/osci/osci_channel_pool.h"
#include "comm/osci/osci_component.h"
#include "memory_map_generated.h"

namespace comm::osci {

using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using Guard = std::lock_guard<std::mutex>;

namespace {

// The device list the tick walks is retired only after the tick has left
// it: an odd epoch means a tick is inside.
void waitForTick(const std::atomic<uint64_t>& epoch) {
  // The caller has already exchanged the list, so a tick that starts later loads the new one. The
  // wait therefore ends on any change of the epoch, not just on an even value: from 7, both 8 and
  // 9 mean that the old tick has left.
  const uint64_t seen = epoch.load();
  if ((seen & 1) == 0) return;
  while (epoch.load() == seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace

OsciRTDeviceMng::OsciRTDeviceMng(IOsciComponent* component) {
  if (component != nullptr) setDataLayer(component->getDataLayer());
  // An empty list from the start, so that a tick before the first addDev walks nothing instead of
  // finding a null list.
  m_tickList.store(new DeviceList());
}

// Does not wait on the epoch, so ticks must have ended before destruction. Filed memories are
// closed here and not when their consumer count reaches zero; without a factory they are not
// closed by this loop.
OsciRTDeviceMng::~OsciRTDeviceMng() {
  comm::datalayer::IDataLayerFactory2* factory = nullptr;
  {
    Guard lock(m_mutex);
    factory = m_dataLayer;
  }
  for (auto& [address, device] : m_rtDevices) {
    if (factory != nullptr && device->memInput) factory->closeMemory(device->memInput);
    // A record may outlive the manager through a shared_ptr handed out by getRTDevEntry, so it is
    // marked closed as well.
    device->memMap = nullptr;
    device->openState.store(false);
  }
  delete m_tickList.exchange(nullptr);
}

void OsciRTDeviceMng::setDataLayer(comm::datalayer::IDataLayerFactory2* factory) {
  Guard lock(m_mutex);
  m_dataLayer = factory;
}

bool OsciRTDeviceMng::isExistedDev(const std::string& address) {
  Guard lock(m_mutex);
  return m_rtDevices.count(address) > 0;
}

std::shared_ptr<OsciRTDeviceEntry> OsciRTDeviceMng::getRTDevEntry(const std::string& address) {
  Guard lock(m_mutex);
  auto it = m_rtDevices.find(address);
  return it == m_rtDevices.end() ? nullptr : it->second;
}

// Must be called without m_mutex held, since the guard is taken here and the mutex is not
// recursive. It must not run on the tick thread inside a tick either: the epoch would stay odd and
// the wait would not end.
void OsciRTDeviceMng::publish() {
  auto* list = new DeviceList();
  const DeviceList* old = nullptr;
  {
    // Built and swapped in under the guard: two publishers never swap in
    // each other's older list.
    Guard lock(m_mutex);
    for (const auto& address : m_order) {
      const auto& device = m_rtDevices.at(address);
      list->devices.push_back(device);
      // The raw pointer is kept alive by the shared_ptr pushed into the same list one step before.
      list->byAddress.emplace(address, device.get());
    }
    old = m_tickList.exchange(list);
  }
  waitForTick(m_tickEpoch);
  delete old;
}

// Opens, waits and reads the map without the guard, because the sleeps would otherwise block every
// lookup. The record becomes visible to others when it is complete.
OsciResult OsciRTDeviceMng::addDev(const std::string& address) {
  comm::datalayer::IDataLayerFactory2* factory = nullptr;
  std::chrono::milliseconds afterOpen, betweenReads;
  {
    Guard lock(m_mutex);
    factory = m_dataLayer;
    afterOpen = m_afterOpen;
    betweenReads = m_betweenReads;
  }
  if (factory == nullptr) return ERR_RTMEM_OPEN_FAILED;
  auto device = std::make_shared<OsciRTDeviceEntry>();
  device->address = address;
  device->memMapData = std::make_shared<Variant>();
  const auto opened = factory->openMemory(device->memInput, address);
  std::this_thread::sleep_for(afterOpen);
  if (static_cast<int32_t>(opened) < 0 || !device->memInput) return ERR_RTMEM_OPEN_FAILED;
  // Up to four reads of the map, with a wait after each of the first three failures. A map that
  // was read but fails verification is not tried again.
  for (int attempt = 1;; ++attempt) {
    Variant map;
    if (static_cast<int32_t>(device->memInput->getMemoryMap(map)) < 0) {
      if (attempt >= 4) {
        factory->closeMemory(device->memInput);
        return ERR_RTMEM_MAP_TIMEOUT;
      }
      std::this_thread::sleep_for(betweenReads);
      continue;
    }
    *device->memMapData = map;
    const bool valid = device->memMapData->getType() == VariantType::FLATBUFFERS &&
                       device->memMapData->verifyFlatbuffers([](flatbuffers::Verifier& verifier) {
                         return verifier.VerifyBuffer<comm::datalayer::MemoryMap>(nullptr);
                       }) == comm::datalayer::DL_OK;
    if (!valid) {
      factory->closeMemory(device->memInput);
      return ERR_RTMEM_MAP_INVALID;
    }
    break;
  }
  // memMap points into the buffer held by memMapData, so whoever uses the pointer needs memMapData
  // alive. GetRoot checks nothing itself, which is why the verification comes first.
  device->memMap = flatbuffers::GetRoot<comm::datalayer::MemoryMap>(device->memMapData->getData());
  device->mapVer = device->memMap->revision();
  // Counts the caller that opened the device; later users add themselves with incDevConsCnt.
  device->consCnt.store(1);
  device->openState.store(true);
  bool added = false;
  {
    Guard lock(m_mutex);
    if (m_rtDevices.count(address) == 0) {
      m_rtDevices.emplace(address, device);
      m_order.push_back(address);
      added = true;
    }
  }
  if (!added) {
    // Opened twice at once: the first record stays, this user goes.
    factory->closeMemory(device->memInput);
  } else {
    publish();
  }
  OSCI_TRACE_MSG("devUri: %s", address.c_str());
  return OSCI_OK;
}

// A filed device stays open and listed until the manager is destroyed, whatever its consumer
// count.
OsciResult OsciRTDeviceMng::delDev(const std::string&) { return OSCI_OK; }

OsciResult OsciRTDeviceMng::getRTDev(const std::string& address, OsciRTDevice& out) {
  auto device = getRTDevEntry(address);
  if (!device) return ERR_RTMEM_NOT_EXIST;
  out.memMapData = device->memMapData;
  out.memMap = device->memMap;
  out.mapVer = device->mapVer;
  out.consCnt = device->consCnt.load();
  out.openState = device->openState.load();
  out.memInput = device->memInput;
  out.dataPtr = device->dataPtr.load();
  return OSCI_OK;
}

bool OsciRTDeviceMng::getDevOpenState(const std::string& address) {
  auto device = getRTDevEntry(address);
  return device ? device->openState.load() : false;
}

uint32_t OsciRTDeviceMng::incDevConsCnt(const std::string& address) {
  auto device = getRTDevEntry(address);
  return device ? device->consCnt.fetch_add(1) + 1 : 0;
}

// The loop stops at zero, so surplus calls cannot wrap the unsigned count. A failed exchange
// reloads count before the next try. The result is the new count, 1 after a call at 2; an unknown
// address also gives 0.
uint32_t OsciRTDeviceMng::decDevConsCnt(const std::string& address) {
  auto device = getRTDevEntry(address);
  if (!device) return 0;
  uint32_t count = device->consCnt.load();
  while (count > 0 && !device->consCnt.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

OsciResult OsciRTDeviceMng::getRTDevMemMap(const std::string& address, const comm::datalayer::MemoryMap*& out) {
  auto device = getRTDevEntry(address);
  if (!device) return ERR_RTMEM_NOT_EXIST;
  out = device->memMap;
  return OSCI_OK;
}

OsciResult OsciRTDeviceMng::getRTDevDataPtr(const std::string& address, uint8_t*& out) {
  // A thread finds its own id here only if it stored it in beginRTDevAccess, so relaxed order is
  // enough. Inside the tick the lookup uses the list and takes no guard; other threads take the
  // guarded path below.
  if (m_tickThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    if (m_inTick == nullptr) return ERR_RTMEM_NOT_EXIST;
    auto it = m_inTick->byAddress.find(address);
    if (it == m_inTick->byAddress.end()) return ERR_RTMEM_NOT_EXIST;
    out = it->second->dataPtr.load(std::memory_order_relaxed);
    return OSCI_OK;
  }
  auto device = getRTDevEntry(address);
  if (!device) return ERR_RTMEM_NOT_EXIST;
  out = device->dataPtr.load();
  return OSCI_OK;
}

OsciResult OsciRTDeviceMng::getRTDevMapVer(const std::string& address, uint32_t& out) {
  auto device = getRTDevEntry(address);
  if (!device) return ERR_RTMEM_NOT_EXIST;
  out = device->mapVer;
  return OSCI_OK;
}

OsciResult OsciRTDeviceMng::getRTDevMemInput(const std::string& address,
                                             std::shared_ptr<comm::datalayer::IMemoryUser>& out) {
  auto device = getRTDevEntry(address);
  if (!device) return ERR_RTMEM_NOT_EXIST;
  out = device->memInput;
  return OSCI_OK;
}

OsciResult OsciRTDeviceMng::getRTDevMemInput(const std::string& address, uint32_t& mapVer,
                                             std::shared_ptr<comm::datalayer::IMemoryUser>& out) {
  auto device = getRTDevEntry(address);
  if (!device) return ERR_RTMEM_NOT_EXIST;
  mapVer = device->mapVer;
  out = device->memInput;
  return OSCI_OK;
}

OsciResult OsciRTDeviceMng::beginRTDevAccess() {
  // The epoch turns odd before the list is loaded. In the reverse order a publisher could see an
  // even epoch and delete the list just picked up.
  m_tickEpoch.fetch_add(1);
  m_inTick = m_tickList.load();
  m_tickThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  if (m_inTick == nullptr) return ERR_OSCI_NULLPTR;
  OsciResult result = OSCI_OK;
  for (const auto& device : m_inTick->devices) {
    if (!device->openState.load(std::memory_order_relaxed)) continue;
    if (!device->memInput) {
      result = ERR_OSCI_NULLPTR;
      break;
    }
    uint8_t* data = nullptr;
    const bool begun = static_cast<int32_t>(device->memInput->beginAccess(data, device->mapVer)) >= 0 && data != nullptr;
    // A failed access stores null, so the pointer of an earlier tick is not used again; the caller
    // still gets OSCI_OK from getRTDevDataPtr and has to test the pointer.
    device->dataPtr.store(begun ? data : nullptr, std::memory_order_relaxed);
  }
  return result;
}

// Has to follow every beginRTDevAccess, even one that returned an error, because the epoch is
// raised there in any case and publishers wait while it is odd.
OsciResult OsciRTDeviceMng::endRTDevAccess() {
  OsciResult result = OSCI_OK;
  if (m_inTick != nullptr) {
    for (const auto& device : m_inTick->devices) {
      if (!device->memInput) {
        result = ERR_OSCI_NULLPTR;
        break;
      }
      device->memInput->endAccess();
    }
  }
  m_tickThread.store(std::thread::id(), std::memory_order_relaxed);
  m_inTick = nullptr;
  // Last step on purpose: once the epoch is even, a waiting publisher may delete the list that
  // m_inTick pointed to.
  m_tickEpoch.fetch_add(1);
  return result;
}

}  // namespace comm::osci
