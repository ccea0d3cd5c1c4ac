#include "features/master_sync_units/master_sync_units_inst.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
uint32_t fileUnits(InstanceData* data, std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO>& out) {
  MasterIniSettings ini;
  uint32_t r = data->u32GetMasterIniSettings(&ini);
  uint32_t n = 0;
  if (cemSucceeded(r)) r = ini.u32GetNumMasterSyncUnits(&n);
  if (cemFailed(r)) return r;
  out.assign(n, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO{});
  uint32_t count = 0;
  if (n != 0) r = ini.u32GetMsuConfigInfos(out.data(), n, &count);
  out.resize(count);
  return r;
}
}  // namespace

uint32_t MasterSyncUnitsInst::u32GetNumMsu(uint32_t* count) {
  if (count == nullptr) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> file;
  if (const uint32_t r = fileUnits(id(), file); cemFailed(r)) return r;
  ECM_UINT32 stack = 0;
  if (const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_GetNumMasterSyncUnits(number, &stack)); cemFailed(r))
    return r;
  *count = std::max<uint32_t>(stack, static_cast<uint32_t>(file.size()));
  return CEM_S_OK;
}

uint32_t MasterSyncUnitsInst::u32GetIdList(uint16_t* ids, uint32_t capacity, uint32_t* count) {
  if (ids == nullptr || count == nullptr) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  // A failing count of either source is returned; a failing read of its
  // records only leaves that source's identifiers out.
  MasterIniSettings ini;
  if (const uint32_t r = id()->u32GetMasterIniSettings(&ini); cemFailed(r)) return r;
  uint32_t fileCount = 0;
  if (const uint32_t r = ini.u32GetNumMasterSyncUnits(&fileCount); cemFailed(r)) return r;
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> file(fileCount);
  uint32_t fileGot = 0;
  const uint32_t fileRead = fileCount != 0 ? ini.u32GetMsuConfigInfos(file.data(), fileCount, &fileGot) : CEM_S_OK;
  file.resize(std::min(fileGot, fileCount));
  ECM_UINT32 stackCount = 0;
  if (const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_GetNumMasterSyncUnits(number, &stackCount)); cemFailed(r))
    return r;
  std::vector<uint16_t> list;
  if (cemSucceeded(fileRead))
    for (const auto& u : file)
      if (std::find(list.begin(), list.end(), u.u16Id) == list.end()) list.push_back(u.u16Id);
  std::vector<rECM_MSU_INFO> stack(stackCount);
  ECM_UINT32 got = 0;
  if (stackCount != 0 &&
      cemSucceeded(EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterSyncUnitInfos(number, stack.data(), stackCount, &got))))
    for (ECM_UINT32 i = 0; i < got && i < stackCount; ++i)
      if (std::find(list.begin(), list.end(), stack[i].u16Id) == list.end()) list.push_back(stack[i].u16Id);
  if (capacity < list.size()) return CEM_E_INVALID_ARG;
  std::sort(list.begin(), list.end());
  std::copy(list.begin(), list.end(), ids);
  *count = static_cast<uint32_t>(list.size());
  return CEM_S_OK;
}

uint32_t MasterSyncUnitsInst::u32MsuIdIsPartofInstancesIni(uint16_t unit, bool* found) {
  if (found == nullptr) return CEM_E_INVALID_ARG;
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> file;
  const uint32_t r = fileUnits(id(), file);
  *found = std::any_of(file.begin(), file.end(), [&](const auto& u) { return u.u16Id == unit; });
  return r;
}

uint32_t MasterSyncUnitsInst::u32GetConfigInfo(uint16_t unit, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info) {
  if (info == nullptr) return CEM_E_INVALID_ARG;
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> file;
  if (const uint32_t r = fileUnits(id(), file); cemFailed(r)) return r;
  auto it = std::find_if(file.begin(), file.end(), [&](const auto& u) { return u.u16Id == unit; });
  if (it == file.end()) return CEM_E_FAILED;
  *info = *it;
  info->u32InputOffset = info->u32OutputOffset = 0;
  info->u32InputSize = info->u32OutputSize = 0;
  info->u16InWkcStateBit = info->u16OutWkcStateBit = 0;
  rCEM_MASTER_SYNC_UNIT_ONLINE_INFO online{};
  const uint32_t r = u32GetOnlineInfo(unit, &online);
  if (cemSucceeded(r)) {
    info->u32InputOffset = online.u32InputOffset;
    info->u32InputSize = online.u32InputSize;
    info->u32OutputOffset = online.u32OutputOffset;
    info->u32OutputSize = online.u32OutputSize;
    info->u16InWkcStateBit = online.u16InWkcStateBit;
    info->u16OutWkcStateBit = online.u16OutWkcStateBit;
  }
  return r;
}

uint32_t MasterSyncUnitsInst::u32GetOnlineInfo(uint16_t unit, rCEM_MASTER_SYNC_UNIT_ONLINE_INFO* info) {
  if (info == nullptr) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  rECM_MSU_INFO entry{};
  const uint32_t stack = EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterSyncUnitInfo(number, unit, &entry));
  if (cemFailed(stack)) {
    bool inFile = false;
    if (cemFailed(u32MsuIdIsPartofInstancesIni(unit, &inFile)) || !inFile) return stack;
    entry = rECM_MSU_INFO{};
    entry.u16Id = unit;
    entry.u32InputOffset = 0xFFFFFFFFu;
    entry.u32OutputOffset = 0xFFFFFFFFu;
    entry.u16InWkcStateBit = 0xFFFF;
    entry.u16OutWkcStateBit = 0xFFFF;
  }
  *info = rCEM_MASTER_SYNC_UNIT_ONLINE_INFO{};
  info->u16Id = entry.u16Id;
  info->u32InputOffset = entry.u32InputOffset;
  info->u32InputSize = entry.bo32HasInputs;
  info->u32OutputOffset = entry.u32OutputOffset;
  info->u32OutputSize = entry.bo32HasOutputs;
  info->u16InWkcStateBit = entry.u16InWkcStateBit;
  info->u16OutWkcStateBit = entry.u16OutWkcStateBit;
  ECM_UINT8* image = nullptr;
  if (const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_GetDiagnosisImagePtr(number, &image)); cemFailed(r))
    return r;
  // The cycle updates the image while it is read.
  auto bitClear = [&](uint16_t bit) {
    return image != nullptr &&
           (std::atomic_ref<ECM_UINT8>(image[bit / 8]).load(std::memory_order_relaxed) & (1u << (bit % 8))) == 0;
  };
  if (info->u32InputSize != 0 && info->u16InWkcStateBit != 0xFFFF) info->boInWkcValid = bitClear(info->u16InWkcStateBit);
  if (info->u32OutputSize != 0 && info->u16OutWkcStateBit != 0xFFFF)
    info->boOutWkcValid = bitClear(info->u16OutWkcStateBit);
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
