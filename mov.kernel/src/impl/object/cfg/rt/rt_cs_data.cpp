/*
 * Publishes cyclic status records of axes through a shared data layer memory. After init(), each
 * axis is registered with setRTCyclicStatusDataVariable(), which lays its record behind the
 * previous one, and createMemoryRTForCyclicStatusData() then creates the memory and its map from
 * that layout. In operation, axes are queued with addAxsObjToRTCSDataCopyVector() and
 * copyRTCSData() writes and empties the queue. The queue is static and therefore shared by all
 * instances.
 */
#include "motion/core/cfg/rt/rt_cs_data.h"

#include <cstring>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace motion::core::cfg {

// Failures carry the source file as the system names it.
#define RT_CS_TRACE_ERR(...)                                                                           \
  do {                                                                                             \
    if (::motion::core::traceEnabled(::motion::core::TraceType::TRACE_ERROR)) {                    \
      ::motion::core::DebugTrace::doTrace(::motion::core::TraceType::TRACE_ERROR, "impl/object/cfg/rt/rt_cs_data", __func__, \
                                          __LINE__, __VA_ARGS__);                                   \
    }                                                                                              \
  } while (0)


std::vector<IObjAxs*> RTCSData::s_enabledRTCSDataObj;

// The pointer is released even if clearRTCSDData() could not delete the memory.
RTCSData::~RTCSData() {
  clearRTCSDData();
  m_memoryRTCSD.reset();
}

// The system is only checked for null and not kept; the manager is what the other methods depend
// on.
bool RTCSData::init(ISystem* system, RTDataMgr* mgr) {
  if (system == nullptr) {
    RT_CS_TRACE_ERR("sys is nullptr!");
    return false;
  }
  if (mgr == nullptr) {
    RT_CS_TRACE_ERR("rtDataMgr is nullptr!");
    return false;
  }
  m_rtDataMgr = mgr;
  return true;
}

bool RTCSData::setRTCyclicStatusDataVariable(const std::string& axisName, IObjAxs* axis) {
  if (m_rtDataMgr == nullptr) {
    RT_CS_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  if (axis == nullptr || axis->getData() == nullptr) {
    return false;
  }
  // Byte offset at which copyRTCSData() later places this axis's record. The division is exact
  // because sizes are added in whole bytes.
  axis->getData()->setRTCSDataOffset(m_totalBits / 8);
  std::uint32_t bits = 0;
  // Fields lie back to back. With fields of 8 and 4 bytes, the first axis gets bit offsets 0 and
  // 64, and the second starts at bit 96, which is byte 12. The field sizes must add up to
  // CYCLIC_STATUS_RECORD_SIZE, since that many bytes are copied per axis.
  for (const auto& field : *m_rtDataMgr->getAxisCyclicStatusRTData()) {
    const std::uint32_t size = field.container->getSize();
    m_memMapHelper.addVariable((axisName + field.name).c_str(), m_totalBits + bits, size * 8,
                               field.container->getDlType());
    bits += size * 8;
  }
  m_totalBits += bits;
  // Makes room for the axes registered so far plus one. clear() keeps the capacity, so queueing up
  // to that many axes later needs no allocation.
  s_enabledRTCSDataObj.reserve(m_totalBits / (CYCLIC_STATUS_RECORD_SIZE * 8) + 1);
  s_enabledRTCSDataObj.push_back(axis);
  return true;
}

bool RTCSData::createMemoryRTForCyclicStatusData() {
  if (m_rtDataMgr == nullptr) {
    RT_CS_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  auto* factory = m_rtDataMgr->getDlFactory();
  if (factory == nullptr) {
    RT_CS_TRACE_ERR("createMemoryRTForCyclicStatusData() faild! Datalayer factory is nullptr");
    return false;
  }
  const std::uint64_t size = m_totalBits / 8;
  const comm::datalayer::DlResult created = factory->createMemorySync(
      m_memoryRTCSD, CYCLIC_STATUS_MEMORY_NAME, m_rtDataMgr->getDlRTProvider(), size, comm::datalayer::MemoryType::Input);
  if (created != comm::datalayer::DlResult(DL_OK) || !m_memoryRTCSD) {
    RT_CS_TRACE_ERR("CreateMemorySync() failed for debugMemoryRT! Result: %s, memBufferSize: %d", created.toString(),
                  static_cast<int>(size));
    m_memoryRTCSD.reset();
    return false;
  }
  // The same revision goes into the map and into beginAccess() in copyRTCSData().
  m_revision = memoryMapRevision({CYCLIC_STATUS_MEMORY_NAME});
  const comm::datalayer::Variant map = *m_memMapHelper.createMemoryMap(m_revision);
  const comm::datalayer::DlResult mapped = m_memoryRTCSD->setMemoryMap(map);
  if (static_cast<int32_t>(mapped) < 0) {
    RT_CS_TRACE_ERR("setMemoryMap() failed! dlResult: %s", mapped.toString());
    clearRTCSDData();
    return false;
  }
  m_dirtyFlag.store(true);
  // Registration also filled the queue to size it; the cyclic copying starts with an empty one.
  s_enabledRTCSDataObj.clear();
  return true;
}

// Resets the layout first, so it is gone even if deleting the memory fails. In that case
// m_memoryRTCSD is kept and the deletion can be tried again.
bool RTCSData::clearRTCSDData() {
  if (m_rtDataMgr == nullptr) {
    RT_CS_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  m_memMapHelper.clearMemMapData();
  m_totalBits = 0;
  if (!m_memoryRTCSD) {
    return true;
  }
  auto* factory = m_rtDataMgr->getDlFactory();
  if (factory == nullptr) {
    RT_CS_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  const comm::datalayer::DlResult r = factory->deleteMemorySync(m_memoryRTCSD);
  if (static_cast<int32_t>(r) < 0) {
    RT_CS_TRACE_ERR("deleteMemorySync() failed for m_memoryRTCSD! dlResult: %s", r.toString());
    return false;
  }
  m_memoryRTCSD.reset();
  return true;
}

// The pointer is not owned: the axis must be non-null and stay alive until the next
// copyRTCSData().
void RTCSData::addAxsObjToRTCSDataCopyVector(IObjAxs* axis) { s_enabledRTCSDataObj.push_back(axis); }

// Each way out leaves the queue empty, so an axis must be queued again for every copy and records
// from a failed cycle are not written later.
bool RTCSData::copyRTCSData() {
  if (s_enabledRTCSDataObj.empty()) {
    return true;
  }
  if (!m_memoryRTCSD) {
    s_enabledRTCSDataObj.clear();
    return false;
  }
  std::uint8_t* buffer = nullptr;
  const comm::datalayer::DlResult begun = m_memoryRTCSD->beginAccess(buffer, m_revision);
  if (static_cast<int32_t>(begun) < 0 || buffer == nullptr) {
    // Limits the trace output when access fails cycle after cycle. The counter is not reset here
    // on success, so the limit covers all failures together.
    if (m_beginAccessErrCnt < m_beginAccessErrMax) {
      ++m_beginAccessErrCnt;
      RT_CS_TRACE_ERR("Failed to begin access of RT cyclic status data memory. Result: %s Count: %d of max. %d",
                    begun.toString(), static_cast<int>(m_beginAccessErrCnt), static_cast<int>(m_beginAccessErrMax));
    }
    s_enabledRTCSDataObj.clear();
    return false;
  }
  for (IObjAxs* axis : s_enabledRTCSDataObj) {
    const data::IAxsData* data = axis->getData();
    if (data == nullptr) {
      continue;
    }
    const data::CSDataAxisValue value = data->getRTCSDataValue();
    std::memcpy(buffer + data->getRTCSDataOffset(), value.bytes, CYCLIC_STATUS_RECORD_SIZE);
  }
  // Ends the access begun above. The loop skips an axis without data instead of returning, so this
  // call is still reached.
  m_memoryRTCSD->endAccess();
  s_enabledRTCSDataObj.clear();
  return true;
}

}  // namespace motion::core::cfg
