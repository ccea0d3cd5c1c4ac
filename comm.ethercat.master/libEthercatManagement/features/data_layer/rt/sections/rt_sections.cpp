/*
 * Gives the sections their sizes and variable lists and does their per-cycle copying. u32MapMemory
 * first clears the section, then asks the stack and the instance data for what it needs; the query
 * methods hand out the stored result. u32Copy relies on the pointers and sizes that mapping
 * stored, so mapping has to come first. The master status and working-counter sections write bytes
 * there, while the slave and debug sections write none.
 */
#include "features/data_layer/rt/sections/rt_sections.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "misc/cem_tools.h"
#include "qorm_utils/StringHelper.h"

namespace comm::ethercat::master {

uint32_t RtSectionBase::u32GetSize(uint64_t* size) {
  if (size == nullptr) return CEM_E_INVALID_ARG;
  *size = m_size;
  return CEM_S_OK;
}
uint32_t RtSectionBase::u32GetOffset(uint64_t* offset) {
  if (offset == nullptr) return CEM_E_INVALID_ARG;
  *offset = m_offset;
  return CEM_S_OK;
}
// Stored unchecked, so alignment and room in the buffer are up to the caller. Mapping and removing
// leave the offset as it is.
uint32_t RtSectionBase::u32SetOffset(uint64_t offset) {
  m_offset = offset;
  return CEM_S_OK;
}

// ---- slaves -----------------------------------------------------------
uint32_t RtSectionSlavesBase::u32RemoveMemory() {
  m_size = 0;
  m_variables.clear();
  m_interfaceNumber = 0;
  return CEM_S_OK;
}

// Works in two passes over the slaves: the first counts variables, the second fills buffers of
// that size. With slaves of 3 and 2 variables, total is 5, and the second slave starts at index 3
// with a capacity of 2. The members are set only at the end, so a failure on the way leaves the
// section empty.
uint32_t RtSectionSlavesBase::u32MapMemory() {
  if (const uint32_t r = u32RemoveMemory(); cemFailed(r)) return r;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  eECM_ProcessDataType direction = eECM_ProcessDataType_INPUT;
  if (const uint32_t r = EcmTools::u32CemProcessDataTypeToEcm(static_cast<eCEM_ProcessDataType>(m_direction), &direction); cemFailed(r)) return r;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  ECM_UINT32 outSize = 0, inSize = 0;
  if (const uint32_t r = u32ECM_GetProcessDataSize(number, &outSize, &inSize); cemFailed(r)) return r;
  ECM_UINT32 slaves = 0;
  if (const uint32_t r = u32ECM_GetNumConfiguredSlaves(number, &slaves); cemFailed(r)) return r;
  uint32_t total = 0;
  for (uint32_t j = 0; j < slaves; ++j) {
    rECM_SLAVE_CONFIG_INFO slave{};
    // Position addresses run downwards in 16 bits: j = 0 gives 0, j = 1 gives 0xFFFF, j = 2 gives
    // 0xFFFE. A slave that cannot be read adds nothing to the total.
    if (cemFailed(u32ECM_GetSlaveConfigInfo(number, eECM_AddressType_POSITION, static_cast<ECM_UINT16>(0u - j), &slave)))
      continue;
    ECM_UINT32 n = 0;
    if (cemSucceeded(u32ECM_GetNumberOfVariables(number, eECM_AddressType_STATION, slave.u16StationAddress, direction, &n)))
      total += n;
  }
  std::vector<rCEM_VARIABLE_INFO> records(total);
  // One element at least: with no variables the stack is still handed a
  // buffer (of capacity 0), never a null pointer.
  std::vector<rECM_VARIABLE_INFO> stack(std::max<uint32_t>(total, 1));
  uint32_t filled = 0;
  for (uint32_t j = 0; j < slaves; ++j) {
    rECM_SLAVE_CONFIG_INFO slave{};
    // Stricter than the counting pass: a failed call ends the mapping instead of leaving the slave
    // out.
    if (cemFailed(u32ECM_GetSlaveConfigInfo(number, eECM_AddressType_POSITION, static_cast<ECM_UINT16>(0u - j), &slave)))
      return CEM_E_FAILED;
    ECM_UINT32 n = 0;
    if (cemFailed(u32ECM_GetVariableInfos(number, eECM_AddressType_STATION, slave.u16StationAddress, direction,
                                          stack.data() + filled, total - filled, &n)))
      return CEM_E_FAILED;
    // A count above the room left would take the loop below past the end of records.
    if (n > total - filled) return CEM_E_FAILED;
    for (uint32_t k = 0; k < n; ++k) {
      if (cemFailed(EcmTools::u32EcmVariableInfoToCem(&stack[filled + k], &records[filled + k]))) return CEM_E_FAILED;
      u32GenerateVariableDescription(&slave, &records[filled + k]);
    }
    filled += n;
  }
  m_variables = std::move(records);
  // Direction 1 is output. The size is the one the stack reports, not a sum over the variables.
  m_size = direction == 1 ? outSize : inSize;
  m_interfaceNumber = number;
  return CEM_S_OK;
}

// Builds a text such as "Drive  RxPDO (0x1600): 0x7000:0x01" for an output variable. If the slave
// has protocol bit 0x10 set, the indexes are written as IDNs instead, the direction reads MDT or
// AT, and the subindex is left out.
uint32_t RtSectionSlavesBase::u32GenerateVariableDescription(const rECM_SLAVE_CONFIG_INFO* slave,
                                                             rCEM_VARIABLE_INFO* info) {
  if (slave == nullptr || info == nullptr) return CEM_E_INVALID_ARG;
  // The extra zeroed byte ends the name even when szName fills its whole array without a
  // terminator.
  char name[sizeof slave->szName + 1] = {};
  std::memcpy(name, slave->szName, sizeof slave->szName);
  const bool output = info->eDirection == 1;
  if ((slave->u32MailboxProtocols & 0x10u) != 0u) {
    char pdo[16] = {}, idn[16] = {};
    StringHelper::u32IdnToA(info->u16PdoIndex, pdo, sizeof pdo);
    StringHelper::u32IdnToA(info->u16Index, idn, sizeof idn);
    char text[300];
    std::snprintf(text, sizeof text, "%s  %s (%s): %s", name, output ? "MDT" : "AT", pdo, idn);
    vCemCopyCut(info->acDescription, sizeof info->acDescription, text);
  } else {
    char text[300];
    std::snprintf(text, sizeof text, "%s  %s (0x%04X): 0x%04X:0x%02X", name, output ? "RxPDO" : "TxPDO",
                  info->u16PdoIndex, info->u16Index, info->u8SubIndex);
    vCemCopyCut(info->acDescription, sizeof info->acDescription, text);
  }
  return CEM_S_OK;
}

uint32_t RtSectionSlavesBase::u32GetNumVariables(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  *count = static_cast<uint32_t>(m_variables.size());
  return CEM_S_OK;
}

uint32_t RtSectionSlavesBase::u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  if (infos == nullptr || count == nullptr) return CEM_E_INVALID_ARG;
  if (capacity < m_variables.size()) return CEM_E_NO_MEMORY;
  std::copy(m_variables.begin(), m_variables.end(), infos);  // no copy from null when empty
  *count = static_cast<uint32_t>(m_variables.size());
  return CEM_S_OK;
}

uint32_t RtSectionSlavesBase::u32Copy(uint8_t*, uint64_t) { return CEM_S_OK; }

// ---- master status --------------------------------------------------------
namespace {
void fillVariable(rCEM_VARIABLE_INFO& v, const char* name, uint16_t type, uint32_t bitOffset, uint32_t bits,
                  const char* description, const char* unit) {
  // Clears the whole entry first, so fields not set below are zero.
  std::memset(&v, 0, sizeof v);
  vCemCopyCut(v.acName, sizeof v.acName, name);
  v.u16DataType = type;
  v.u32BitOffset = bitOffset;
  v.u32BitSize = bits;
  vCemCopyCut(v.acDescription, sizeof v.acDescription, description);
  vCemCopyCut(v.acUnit, sizeof v.acUnit, unit);
}
}  // namespace

uint32_t RtSectionMasterStaticIn::u32RemoveMemory() {
  m_size = 0;
  m_count = 0;
  std::memset(m_variables, 0, sizeof m_variables);
  m_record = nullptr;
  m_interfaceNumber = 0;
  return CEM_S_OK;
}

uint32_t RtSectionMasterStaticIn::u32MapMemory() {
  if (const uint32_t r = u32RemoveMemory(); cemFailed(r)) return r;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  if (const uint32_t r = data->u32GetInterfaceNumber(&m_interfaceNumber); cemFailed(r)) return r;
  if (const uint32_t r = data->u32GetDataLayerRtInputMasterStatic(&m_record); cemFailed(r)) return r;
  // Offsets and sizes are in bits, written by hand, and must match the layout of the record that
  // u32Copy writes: 320 is byte 40, and Task.StartTime takes bits 352 to 415. A change to that
  // struct needs the same change here, and m_count must equal the number of entries filled.
  fillVariable(m_variables[0], "Master/States.Current", 7, 0, 32, "Current EtherCAT master state", "");
  fillVariable(m_variables[1], "Master/States.Requested", 7, 32, 32, "Requested EtherCAT master state", "");
  fillVariable(m_variables[2], "Master/Task.CycleTime", 7, 320, 32, "", "ns");
  fillVariable(m_variables[3], "Master/Task.StartTime", 27, 352, 64, "", "ns");
  fillVariable(m_variables[4], "Master/DistributedClocks.SyncMode", 7, 288, 32, "EtherCAT master synchronization mode",
               "");
  fillVariable(m_variables[5], "Master/DistributedClocks.SendOffset", 7, 544, 32,
               "Send offset used for compensation of send jitter", "ns");
  fillVariable(m_variables[6], "Master/DistributedClocks.OutputShiftTime", 7, 480, 32,
               "Time distance between task start time and DC_BASE", "ns");
  m_count = 7;
  // The whole record counts, not just the listed variables, which leave gaps such as bits 64 to
  // 287.
  m_size = sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC);
  return CEM_S_OK;
}

uint32_t RtSectionMasterStaticIn::u32GetNumVariables(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  *count = m_count;
  return CEM_S_OK;
}

uint32_t RtSectionMasterStaticIn::u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  if (infos == nullptr || count == nullptr || capacity < m_count) return CEM_E_INVALID_ARG;
  std::memcpy(infos, m_variables, m_count * sizeof(rCEM_VARIABLE_INFO));
  *count = m_count;
  return CEM_S_OK;
}

// Merges fresh clock information into the shared record, then writes a snapshot of the whole
// record at m_offset. m_record is null before mapping, so an unmapped section is refused before
// the stack is asked.
uint32_t RtSectionMasterStaticIn::u32Copy(uint8_t* buffer, uint64_t size) {
  constexpr size_t kSize = sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC);
  if (m_record == nullptr || buffer == nullptr || size < m_offset + kSize) return CEM_E_NO_MEMORY;
  rECM_DCM_ONLINE_INFO dcm{};
  // A failed query stores zeros rather than failing the copy, so the other status values still
  // reach the buffer.
  if (cemFailed(u32ECM_GetDcmOnlineInfo(m_interfaceNumber, &dcm))) std::memset(&dcm, 0, sizeof dcm);
  // Stops the build if a struct change moves the clock block off a 4-byte boundary.
  static_assert(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, abyDcmOnlineInfo) % 4 == 0);
  rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC copy;
  m_record->writePartAndRead(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, abyDcmOnlineInfo), &dcm, sizeof dcm,
                             &copy);
  // Zeroed in the local copy only; this line does not touch the record.
  if (copy.u32SyncMode == static_cast<uint32_t>(eCEM_SyncMode_DCM_BUS_SHIFT)) copy.u64BaseCycleStartTimeCalcNs = 0;
  std::memcpy(buffer + m_offset, &copy, kSize);
  // Passes on the state from the same snapshot that went into the buffer, so both agree for this
  // cycle.
  if (InstanceData* data = id(); data != nullptr)
    data->u32SetPrevProcessDataCycleMasterState(static_cast<eCEM_State>(copy.u32MasterStateCurrent));
  return CEM_S_OK;
}

// ---- working-counter states ---------------------------------------------
uint32_t RtSectionMsuWkcValidIn::u32RemoveMemory() {
  m_size = 0;
  m_variables.clear();
  m_diagnosisImage = nullptr;
  m_interfaceNumber = 0;
  return CEM_S_OK;
}

// Looks a unit up by its id in settings fetched anew on each call, and returns CEM_E_FAILED if
// none matches. It allocates, so it suits mapping but not the cyclic copy.
uint32_t RtSectionMsuWkcValidIn::u32GetMsuConfigInfo(uint16_t msuId, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info) {
  if (info == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  MasterIniSettings settings;
  if (const uint32_t r = data->u32GetMasterIniSettings(&settings); cemFailed(r)) return r;
  uint32_t n = 0;
  settings.u32GetNumMasterSyncUnits(&n);
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> units(n);
  uint32_t count = 0;
  if (n > 0)
    if (const uint32_t r = settings.u32GetMsuConfigInfos(units.data(), n, &count); cemFailed(r)) return r;
  for (uint32_t i = 0; i < count; ++i)
    if (units[i].u16Id == msuId) {
      *info = units[i];
      return CEM_S_OK;
    }
  return CEM_E_FAILED;
}

// Lists one single-bit variable per direction a sync unit has: a unit with both gives In, then
// Out, and a unit with neither gives none. As the members are set last, a failure leaves the
// section empty.
uint32_t RtSectionMsuWkcValidIn::u32MapMemory() {
  if (const uint32_t r = u32RemoveMemory(); cemFailed(r)) return r;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  ECM_UINT8* image = nullptr;
  // The pointer is kept but not owned. u32Copy reads through it each cycle, so the section must be
  // removed or mapped again before that memory goes away.
  if (const uint32_t r = u32ECM_GetDiagnosisImagePtr(number, &image); cemFailed(r)) return r;
  ECM_UINT32 imageSize = 0;
  if (const uint32_t r = u32ECM_GetDiagnosisImageSize(number, &imageSize); cemFailed(r)) return r;
  ECM_UINT32 units = 0;
  if (const uint32_t r = u32ECM_GetNumMasterSyncUnits(number, &units); cemFailed(r)) return r;
  std::vector<rECM_MSU_INFO> infos(units);
  ECM_UINT32 count = 0;
  if (units > 0)
    if (const uint32_t r = u32ECM_GetMasterSyncUnitInfos(number, infos.data(), units, &count); cemFailed(r)) return r;
  if (count > units) count = units;
  // Room for an input and an output bit per unit: 3 units allow 6 variables.
  const uint32_t capacity = 2 * units;
  std::vector<rCEM_VARIABLE_INFO> variables;
  const char* form = m_validForm ? "WkcValid" : "WkcState";
  for (uint32_t i = 0; i < count; ++i) {
    rCEM_MASTER_SYNC_UNIT_CONFIG_INFO config{};
    char unitName[128];
    // The settings supply only the name, so a unit they lack is still listed, for example as Msu7.
    // strnlen bounds the read in case acName has no terminator.
    if (cemSucceeded(u32GetMsuConfigInfo(infos[i].u16Id, &config)))
      vCemCopyCut(unitName, sizeof unitName, std::string(config.acName, strnlen(config.acName, 128)).c_str());
    else
      std::snprintf(unitName, sizeof unitName, "Msu%u", infos[i].u16Id);
    for (int io = 0; io < 2; ++io) {
      const bool has = io == 0 ? infos[i].bo32HasInputs != 0 : infos[i].bo32HasOutputs != 0;
      if (!has) continue;
      if (variables.size() >= capacity) return CEM_E_NO_MEMORY;
      rCEM_VARIABLE_INFO v{};
      char name[300];
      std::snprintf(name, sizeof name, "Master/SyncUnits/%s.%s%s", unitName, form, io == 0 ? "In" : "Out");
      vCemCopyCut(v.acName, sizeof v.acName, name);
      std::snprintf(v.acDescription, sizeof v.acDescription, "%s for %s", form, io == 0 ? "inputs" : "outputs");
      v.u16DataType = 1;
      v.u32BitSize = 1;
      // Bit number within the diagnosis image. u32Copy keeps the byte order, so it also counts
      // from the start of the section.
      v.u32BitOffset = io == 0 ? infos[i].u16InWkcStateBit : infos[i].u16OutWkcStateBit;
      variables.push_back(v);
    }
  }
  m_variables = std::move(variables);
  m_size = imageSize;
  m_diagnosisImage = image;
  m_interfaceNumber = number;
  return CEM_S_OK;
}

uint32_t RtSectionMsuWkcValidIn::u32GetNumVariables(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  *count = static_cast<uint32_t>(m_variables.size());
  return CEM_S_OK;
}

uint32_t RtSectionMsuWkcValidIn::u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  if (infos == nullptr || count == nullptr) return CEM_E_INVALID_ARG;
  if (capacity < m_variables.size()) return CEM_E_NO_MEMORY;
  std::copy(m_variables.begin(), m_variables.end(), infos);
  *count = static_cast<uint32_t>(m_variables.size());
  return CEM_S_OK;
}

uint32_t RtSectionMsuWkcValidIn::u32Copy(uint8_t* buffer, uint64_t size) {
  if (buffer == nullptr || size < m_offset + m_size || m_diagnosisImage == nullptr)
    return CEM_E_NO_MEMORY;
  // The valid form inverts whole bytes, so 0x05 becomes 0xFA, and bits that belong to no variable
  // flip too.
  for (uint64_t i = 0; i < m_size; ++i)
    buffer[m_offset + i] = m_validForm ? static_cast<uint8_t>(~m_diagnosisImage[i]) : m_diagnosisImage[i];
  return CEM_S_OK;
}

// ---- debug --------------------------------------------------------------------
uint32_t RtSectionMasterDebugIn::u32RemoveMemory() {
  m_size = 0;
  m_count = 0;
  std::memset(m_variables, 0, sizeof m_variables);
  m_interfaceNumber = 0;
  return CEM_S_OK;
}
// Fetches only the interface number. Size and count stay 0 from the clearing, so the section takes
// no bytes and lists no variables.
uint32_t RtSectionMasterDebugIn::u32MapMemory() {
  if (const uint32_t r = u32RemoveMemory(); cemFailed(r)) return r;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  return data->u32GetInterfaceNumber(&m_interfaceNumber);
}
uint32_t RtSectionMasterDebugIn::u32GetNumVariables(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  *count = m_count;
  return CEM_S_OK;
}
uint32_t RtSectionMasterDebugIn::u32GetVariableInfos(rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  if (infos == nullptr || count == nullptr || capacity < m_count) return CEM_E_INVALID_ARG;
  std::memcpy(infos, m_variables, m_count * sizeof(rCEM_VARIABLE_INFO));
  *count = m_count;
  return CEM_S_OK;
}
// Only a bounds check. Having no bytes of its own, the section accepts a buffer that ends right at
// its offset, such as offset 256 with size 256.
uint32_t RtSectionMasterDebugIn::u32Copy(uint8_t* buffer, uint64_t size) {
  return (buffer != nullptr && size >= m_offset) ? CEM_S_OK : CEM_E_NO_MEMORY;
}

}  // namespace comm::ethercat::master
