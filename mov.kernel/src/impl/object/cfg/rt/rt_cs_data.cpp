#include "motion/core/cfg/rt/rt_cs_data.h"

#include <cstring>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::cfg::rt {

namespace {
// The axes whose records are copied in this cycle. Filled by the axes in the
// cycle and emptied by every copy, keeping its capacity; the boot reserves
// room for the registered axes while the cycle does not run. The flag only
// orders the rare boot-side access against the cycle.
struct EnabledList {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  std::vector<IObjAxs*> axes;
  void lock() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { busy.clear(std::memory_order_release); }
};
EnabledList& enabled() {
  static EnabledList list;
  return list;
}
}  // namespace

RTCSData::~RTCSData() {
  if (m_memoryRTCSD && m_rtDataMgr != nullptr && m_rtDataMgr->getDlFactory() != nullptr) {
    m_rtDataMgr->getDlFactory()->deleteMemorySync(m_memoryRTCSD);
  }
}

bool RTCSData::init(ISystem* system, RTDataMgr* mgr) {
  if (system == nullptr) {
    MOV_TRACE_ERR("sys is nullptr!");
    return false;
  }
  if (mgr == nullptr) {
    MOV_TRACE_ERR("rtDataMgr is nullptr!");
    return false;
  }
  m_rtDataMgr = mgr;
  return true;
}

void RTCSData::setNoMemory() {
  m_hasMemory.store(false, std::memory_order_release);
  auto& list = enabled();
  list.lock();
  list.axes.clear();
  list.unlock();
}

bool RTCSData::setRTCyclicStatusDataVariable(const std::string& axisName, IObjAxs* axis) {
  if (m_rtDataMgr == nullptr) {
    MOV_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  if (axis == nullptr || axis->getData() == nullptr) {
    MOV_TRACE_ERR("Axis %s has no data for its cyclic status record", axisName.c_str());
    return false;
  }
  axis->getData()->setRTCSDataOffset(m_totalBits / 8);
  std::uint32_t bits = 0;
  for (const auto& field : *m_rtDataMgr->getAxisCyclicStatusRTData()) {
    const std::uint32_t size = field.container->getSize();
    m_memMapHelper.addVariable((axisName + field.name).c_str(), m_totalBits + bits, size * 8,
                               field.container->getDlType());
    bits += size * 8;
  }
  m_totalBits += bits;
  auto& list = enabled();
  list.lock();
  list.axes.reserve(m_totalBits / (CYCLIC_STATUS_RECORD_SIZE * 8) + 1);
  list.axes.push_back(axis);
  list.unlock();
  return true;
}

bool RTCSData::createMemoryRTForCyclicStatusData() {
  if (m_rtDataMgr == nullptr) {
    MOV_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  auto* factory = m_rtDataMgr->getDlFactory();
  if (factory == nullptr) {
    MOV_TRACE_ERR("createMemoryRTForCyclicStatusData() faild! Datalayer factory is nullptr");
    return false;
  }
  const std::uint64_t size = m_totalBits / 8;
  const comm::datalayer::DlResult created = factory->createMemorySync(
      m_memoryRTCSD, CYCLIC_STATUS_MEMORY_NAME, m_rtDataMgr->getDlRTProvider(), size, comm::datalayer::MemoryType::Input);
  if (created != comm::datalayer::DlResult(DL_OK) || !m_memoryRTCSD) {
    MOV_TRACE_ERR("CreateMemorySync() failed for debugMemoryRT! Result: %s, memBufferSize: %d", created.toString(),
                  static_cast<int>(size));
    m_memoryRTCSD.reset();
    return false;
  }
  m_revision = memoryMapRevision({CYCLIC_STATUS_MEMORY_NAME});
  const comm::datalayer::Variant map = *m_memMapHelper.createMemoryMap(m_revision);
  const comm::datalayer::DlResult mapped = m_memoryRTCSD->setMemoryMap(map);
  if (mapped.isFailed()) {
    MOV_TRACE_ERR("setMemoryMap() failed! dlResult: %s", mapped.toString());
    clearRTCSDData();
    return false;
  }
  m_dirtyFlag.store(true);
  auto& list = enabled();
  list.lock();
  list.axes.clear();
  list.unlock();
  m_hasMemory.store(true, std::memory_order_release);
  return true;
}

bool RTCSData::clearRTCSDData() {
  if (m_rtDataMgr == nullptr) {
    MOV_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  m_hasMemory.store(false, std::memory_order_release);
  m_memMapHelper.clearMemMapData();
  m_totalBits = 0;
  if (!m_memoryRTCSD) {
    return true;
  }
  auto* factory = m_rtDataMgr->getDlFactory();
  if (factory == nullptr) {
    MOV_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  const comm::datalayer::DlResult r = factory->deleteMemorySync(m_memoryRTCSD);
  if (r.isFailed()) {
    MOV_TRACE_ERR("deleteMemorySync() failed for m_memoryRTCSD! dlResult: %s", r.toString());
    return false;
  }
  m_memoryRTCSD.reset();
  return true;
}

void RTCSData::addAxsObjToRTCSDataCopyVector(IObjAxs* axis) {
  auto& list = enabled();
  list.lock();
  list.axes.push_back(axis);
  list.unlock();
}

bool RTCSData::copyRTCSData() {
  m_calls.fetch_add(1, std::memory_order_relaxed);
  auto& list = enabled();
  list.lock();
  if (list.axes.empty()) {
    list.unlock();
    return true;
  }
  if (!m_hasMemory.load(std::memory_order_acquire) || !m_memoryRTCSD) {
    list.axes.clear();
    list.unlock();
    return false;
  }
  std::uint8_t* buffer = nullptr;
  const comm::datalayer::DlResult begun = m_memoryRTCSD->beginAccess(buffer, m_revision);
  if (begun.isFailed() || buffer == nullptr) {
    const std::uint32_t count = m_beginAccessErrCnt.load();
    if (count < m_beginAccessErrMax) {
      m_beginAccessErrCnt.store(count + 1);
      MOV_TRACE_ERR("Failed to begin access of RT cyclic status data memory. Result: %s Count: %d of max. %d",
                    begun.toString(), static_cast<int>(count + 1), static_cast<int>(m_beginAccessErrMax));
    }
    list.axes.clear();
    list.unlock();
    return false;
  }
  for (IObjAxs* axis : list.axes) {
    const data::IAxsData* data = axis->getData();
    if (data == nullptr) {
      continue;
    }
    const data::CSDataAxisValue value = data->getRTCSDataValue();
    std::memcpy(buffer + data->getRTCSDataOffset(), value.bytes, CYCLIC_STATUS_RECORD_SIZE);
  }
  m_memoryRTCSD->endAccess();
  list.axes.clear();
  list.unlock();
  m_copies.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace motion::core::cfg::rt
