/*
 * Reads timing values of a fieldbus master from shared realtime memory and converts them to scaled
 * doubles. The constructor prepares one entry per wanted variable, and initRtData opens the memory
 * and uses lookup to fill in each entry's bit position from the memory map. After that,
 * ProcessRtData is meant to run repeatedly: it copies the raw bits under an access lock and
 * rescales them. Until the memory is open, ProcessRtData returns success without updating the
 * scaled values.
 */
#include "comm/axisprofile/fieldbus_master.h"

#include <algorithm>
#include <cstring>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/debug_trace.h"
#include "memory_map_generated.h"

namespace comm::axisprofile {

// The strings are compared with strcmp against the names in the memory map, so they must match
// exactly, including case. Entries keep raw pointers to them, which stay valid because this map is
// static and const.
const std::map<MasterRtDataID, std::string> FieldbusMaster::MASTER_RT_DATA = {
    {MASTER_RT_START_TIME, "Master/Task.StartTime"},
    {MASTER_RT_CYCLE_TIME, "Master/Task.CycleTime"},
    {MASTER_RT_OUTPUT_SHIFT_TIME, "Master/DistributedClocks.OutputShiftTime"},
    {MASTER_RT_SEND_OFFSET, "Master/DistributedClocks.SendOffset"},
};

// Names for trace output only; they differ from the lookup keys above and must not be used for
// searching.
const char* masterRtDataIdToString(uint32_t id) {
  switch (id) {
    case MASTER_RT_START_TIME: return "Task.startTime";
    case MASTER_RT_CYCLE_TIME: return "Task.cycleTime";
    case MASTER_RT_OUTPUT_SHIFT_TIME: return "OutputShiftTime";
    case MASTER_RT_SEND_OFFSET: return "SendOffset";
    default: return "UnknownType";
  }
}

// A null name becomes an empty string. Entries start with bit size 0, which makes copying them a
// no-op until lookup has found their variable.
FieldbusMaster::FieldbusMaster(const char* name, comm::datalayer::IDataLayerFactory* factory)
    : m_name(name != nullptr ? name : ""), m_factory(factory) {
  m_rtData.address =
      std::string(DL_ADDRESS_FIELDBUS_ECAT_MASTER_INSTANCES) + "/" + m_name + DL_SUB_ADDRESS_RTDATA_INPUT_MASTER;
  for (const auto& [id, key] : MASTER_RT_DATA) m_rtData.entries.push_back(MasterRtDataMap{id, key.c_str(), 0, 0});
}

// Closes the memory through the factory that opened it. The factory itself is not deleted here.
FieldbusMaster::~FieldbusMaster() {
  if (m_factory != nullptr && m_rtData.memory) m_factory->closeMemory(m_rtData.memory);
}

// Opens the memory and loads its map, which can block in retries until abort is set. If loading
// the map fails, the memory stays open and the destructor closes it.
AxisProfileResult FieldbusMaster::initRtData(const std::atomic<bool>& abort) {
  if (m_factory == nullptr) {
    APR_TRACE_ERR("Datalayer factory is empty on %s.", m_name.c_str());
    return APR_DL_ERROR;
  }
  // With no linked profile the memory is never opened, and this counts as success.
  if (m_linkedProfiles.empty()) return APR_OK;
  const comm::datalayer::DlResult rc = m_factory->openMemory(m_rtData.memory, m_rtData.address);
  if (static_cast<int32_t>(rc) < 0) {
    APR_DIAGNOSIS(0x090E0201, 0x0C580704, nullptr, "Not able to open memory with datalayer RT address: %s, error: %s",
                  m_rtData.address.c_str(), rc.toString());
    // Clearing the handle makes ProcessRtData and the destructor treat the memory as not open.
    m_rtData.memory.reset();
    return APR_MEMORY_NOT_OPENED;
  }
  APR_TRACE_MSG("Get RT memory map of fieldbus master %s.", m_name.c_str());
  return DatalayerHelper::getMemoryMap(
      m_rtData, [this](RtMemInfoBase* record, const comm::datalayer::MemoryMap* map) { return lookup(record, map); },
      abort, m_retryMs);
}

// Resolves each entry to a bit offset and size in the map. A variable that is absent is skipped
// without an error and keeps its entry as it was. One that fails the range check is reported, but
// the remaining entries are still resolved and the error is returned at the end.
AxisProfileResult FieldbusMaster::lookup(RtMemInfoBase* record, const comm::datalayer::MemoryMap* map) {
  uint64_t memoryBytes = 0;
  const bool sizeKnown = record->memory && static_cast<int32_t>(record->memory->getSize(memoryBytes)) >= 0;
  const auto* variables = map->variables();
  AxisProfileResult result = APR_OK;
  for (MasterRtDataMap& entry : m_rtData.entries) {
    if (variables == nullptr) break;
    // Sorted by name: halve the range each step.
    size_t low = 0;
    size_t high = variables->size();
    const comm::datalayer::Variable* found = nullptr;
    while (low < high) {
      const size_t middle = (low + high) / 2;
      const auto* variable = variables->Get(static_cast<flatbuffers::uoffset_t>(middle));
      // The search depends on the map being sorted in strcmp order. A variable without a name
      // ranks below the key, so the search moves on to the right.
      const int order = variable->name() != nullptr ? std::strcmp(variable->name()->c_str(), entry.key) : -1;
      if (order > 0) {
        high = middle;
      } else if (order < 0) {
        low = middle + 1;
      } else {
        found = variable;
        break;
      }
    }
    if (found == nullptr) continue;
    // The map comes from another module: a variable must lie inside the memory.
    const uint64_t end = static_cast<uint64_t>(found->bitoffset()) + found->bitsize();
    // With 8 bytes of memory the limit is 64 bits: offset 56 with size 8 ends at 64 and fits,
    // offset 57 ends at 65 and is refused. The sum is 64-bit so that large offsets cannot wrap
    // around. If the size could not be read, every variable found is refused.
    if (!sizeKnown || end > memoryBytes * 8) {
      APR_DIAGNOSIS(0x090F0001, 0x0C580200, nullptr, "Validation of memory-map failed for memory: %s, error: %s",
                    record->address.c_str(), entry.key);
      // A zero size disables the entry, so its raw value stays 0 in each cycle instead of being
      // read from outside the memory.
      entry.bitOffset = 0;
      entry.bitSize = 0;
      result = APR_RT_MEMMAP;
      continue;
    }
    entry.bitOffset = found->bitoffset();
    entry.bitSize = found->bitsize();
    APR_TRACE_MSG("%s; RtDataInfo: ID=%s, Key=%s, BitOffset=%u, BitSize=%u", m_name.c_str(),
                  masterRtDataIdToString(entry.id), entry.key, entry.bitOffset, entry.bitSize);
  }
  return result;
}

// Copies one variable into the raw member chosen by its id; unknown ids are ignored.
void FieldbusMaster::copyValueFromRtMemroy(const uint8_t* data, const MasterRtDataMap& entry) {
  uint8_t* destination = nullptr;
  uint32_t width = 32;
  switch (entry.id) {
    case MASTER_RT_START_TIME:
      destination = reinterpret_cast<uint8_t*>(&m_rawStartTime);
      width = 64;
      break;
    case MASTER_RT_CYCLE_TIME: destination = reinterpret_cast<uint8_t*>(&m_rawCycleTime); break;
    case MASTER_RT_OUTPUT_SHIFT_TIME: destination = reinterpret_cast<uint8_t*>(&m_rawOutputShiftTime); break;
    case MASTER_RT_SEND_OFFSET: destination = reinterpret_cast<uint8_t*>(&m_rawSendOffset); break;
    default: return;
  }
  // The cap keeps a map that declares a larger variable from overwriting the members next to the
  // destination. A smaller one sets only that many bits, and the rest are 0 because ProcessRtData
  // cleared them.
  DatalayerHelper::copyBits(destination, 0, data, entry.bitOffset, std::min(entry.bitSize, width));
}

// Multiplies by 1e-9, so a raw 2000000 becomes 0.002. The base time is a sum of two scaled values
// and must be computed last.
void FieldbusMaster::covertRtDataRawToScaled() {
  m_startTime = static_cast<double>(m_rawStartTime) * 1e-9;
  m_cycleTime = static_cast<double>(m_rawCycleTime) * 1e-9;
  m_outputShiftTime = static_cast<double>(m_rawOutputShiftTime) * 1e-9;
  m_sendOffset = static_cast<double>(m_rawSendOffset) * 1e-9;
  m_dcBaseTime = m_startTime + m_outputShiftTime;
}

// Runs one cycle: clear the raw values, begin access, copy, end access, rescale. When begin or end
// fails, the scaled values keep the result of the last good cycle.
AxisProfileResult FieldbusMaster::ProcessRtData() {
  m_rawStartTime = 0;
  m_rawCycleTime = 0;
  m_rawOutputShiftTime = 0;
  m_rawSendOffset = 0;
  if (!m_rtData.memory) return APR_OK;
  uint8_t* data = nullptr;
  // The revision is the one stored when the memory map was read, tying this access to the layout
  // that the bit offsets came from.
  comm::datalayer::DlResult rc = m_rtData.memory->beginAccess(data, m_rtData.revision);
  if (static_cast<int32_t>(rc) < 0) {
    // Only the first of a series of failures is traced, to avoid a message in each cycle. A
    // successful cycle clears the flag and arms the message again.
    if (!m_accessErrorReported) {
      APR_TRACE_ERR("Could not begin access of RT-Memory %s on %s; DlResult: %s", m_rtData.address.c_str(),
                    m_name.c_str(), rc.toString());
      m_accessErrorReported = true;
    }
    return APR_DL_ERROR;
  }
  if (data != nullptr) {
    for (const MasterRtDataMap& entry : m_rtData.entries) copyValueFromRtMemroy(data, entry);
  }
  // Once begin has succeeded, access has to be ended even if data was null and nothing was copied.
  rc = m_rtData.memory->endAccess();
  if (!(rc == comm::datalayer::DlResult(DL_OK))) {
    if (!m_accessErrorReported) {
      APR_TRACE_ERR("Could not end access of RT-Memory %s on %s; DlResult: %s", m_rtData.address.c_str(),
                    m_name.c_str(), rc.toString());
      m_accessErrorReported = true;
    }
    return APR_DL_ERROR;
  }
  m_accessErrorReported = false;
  covertRtDataRawToScaled();
  return APR_OK;
}

}  // namespace comm::axisprofile
