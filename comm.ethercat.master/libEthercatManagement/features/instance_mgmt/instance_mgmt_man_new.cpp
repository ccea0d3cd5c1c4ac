/*
 * Builds instances from an instance list file and writes the current ones back to such a file.
 * Loading parses the file through InstancesIni, gives each entry a free interface number and puts
 * the new EthercatMaster into the manager's m_instances map. Generating walks that map, collects
 * names, folders and main link layer settings and hands them to InstancesIni. The methods reach
 * the shared map through md() and give up with CEM_E_NOT_AVAILABLE while it returns null.
 */
#include "features/instance_mgmt/instance_mgmt_man_new.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ethercat_master/ethercat_master.h"
#include "features/instance_mgmt/instances_ini.h"
#include "features/trace_mgmt/cem_trace.h"
#include "qorm_utils/StringHelper.h"

namespace comm::ethercat::master {

// Searches upwards from 0 for the lowest number that no instance reports: with 0, 1 and 3 in use
// the candidate is 2. *number is written on success only.
uint32_t InstanceMgmtManNew::u32GetUnusedInterfaceNumber(unsigned* number) {
  if (number == nullptr) return CEM_E_INVALID_ARG;
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  unsigned candidate = 0;
  for (;; ++candidate) {
    bool used = false;
    for (const auto& [name, master] : data->m_instances) {
      uint32_t n = 0;
      // An instance that cannot tell its number blocks no candidate. Each instance blocks at most
      // one number, so the search ends after at most one candidate more than there are instances.
      if (master != nullptr && cemSucceeded(master->u32GetInterfaceNumber(&n)) && n == candidate) used = true;
    }
    if (!used) break;
  }
  if (candidate >= CEM_MAX_INSTANCES) return CEM_E_NOT_AVAILABLE;
  eECM_State state = eECM_State_UNKNOWN;
  // The number must also be unknown to the master stack. Any other answer, an error included, ends
  // the call; no higher candidate is tried.
  if (u32ECM_GetMasterState(candidate, &state) != ECM_E_NO_MASTER) return CEM_E_NOT_AVAILABLE;
  *number = candidate;
  return CEM_S_OK;
}

uint32_t InstanceMgmtManNew::u32GetEthercatMaster(const char* name, EthercatMaster** out, bool ignoreCase) {
  if (name == nullptr || out == nullptr) return CEM_E_INVALID_ARG;
  *out = nullptr;
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  for (const auto& [key, master] : data->m_instances) {
    char own[CEM_TEXT_SIZE];
    // The name is asked from the instance and not taken from the map key, so an instance is found
    // by the name it reports now. Instances that cannot report one are skipped.
    if (master == nullptr || cemFailed(master->u32GetInstanceName(own, sizeof own))) continue;
    if (ignoreCase ? StringHelper::i32StrIcaseCmp(own, name) == 0 : std::strcmp(own, name) == 0) {
      *out = master;
      return CEM_S_OK;
    }
  }
  return CEM_E_FAILED;
}

// Entries take effect one by one: an error return leaves the instances added by earlier passes in
// the map.
uint32_t InstanceMgmtManNew::u32LoadFile(const char* path) {
  if (path == nullptr) return CEM_E_INVALID_ARG;
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  InstancesIni ini;
  if (const uint32_t r = ini.u32ParseFile(path); cemFailed(r)) return r;
  uint32_t count = 0;
  if (const uint32_t r = ini.u32GetNumInstances(&count); cemFailed(r)) return r;
  for (uint32_t i = 0; i < count; ++i) {
    rCEM_INSTANCES_INI_INSTANCE_PARAMS entry{};
    const uint32_t taken = ini.u32GetInstanceParams(i, &entry);
    unsigned number = 0;
    // Nothing reserves the number here. It counts as used once the instance is in the map, so an
    // entry has to be added before the next one asks for its number.
    if (const uint32_t r = u32GetUnusedInterfaceNumber(&number); cemFailed(r)) return r;
    auto* master = new EthercatMaster(data, number);
    rCEM_TASK_DEFAULT_CONFIG task;
    if (const uint32_t r = master->u32GetInitialTaskDefaultConfig(entry.acName, &task); cemFailed(r)) {
      delete master;
      return r;
    }
    master->u32SetInstanceName(entry.acName);
    master->u32RegisterInstanceTrace();
    master->u32SetFolderName(entry.acFolderName);
    rCEM_LINK_LAYER_CONFIG_INFO link{};
    // The three copies take the whole target array, so the arrays in the entry must be at least as
    // large as those in link.
    std::memcpy(link.acPort, entry.acPort, sizeof link.acPort);
    std::memcpy(link.acLinkLayerType, entry.acLinkLayerType, sizeof link.acLinkLayerType);
    std::memcpy(link.acLinkLayerArgs, entry.acLinkLayerArgs, sizeof link.acLinkLayerArgs);
    master->u32SetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &link);
    master->u32SetTaskDefaultConfig(&task);
    if (cemFailed(taken)) {
      delete master;
      return CEM_E_FAILED;
    }
    bool added = false;
    {
      std::lock_guard<InheritMutex> entries(data->m_instancesLock);
      // emplace does not replace an existing key. For a duplicate name second is false, the
      // instance loaded first stays and the new one is deleted below.
      added = data->m_instances.emplace(entry.acName, master).second;
    }
    if (!added) delete master;
  }
  return CEM_S_OK;
}

uint32_t InstanceMgmtManNew::u32GenerateFile(const char* path) {
  ManagerData* data = md();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  std::vector<rCEM_INSTANCES_INI_INSTANCE_PARAMS> entries(data->m_instances.size());
  uint32_t result = CEM_S_OK;
  size_t i = 0;
  // Only setting the entries and writing the file decide the result.
  for (const auto& [key, master] : data->m_instances) {
    auto& e = entries[i++];
    std::memset(&e, 0, sizeof e);
    master->u32GetInstanceName(e.acName, sizeof e.acName);
    master->u32GetFolderName(e.acFolderName, sizeof e.acFolderName);
    rCEM_LINK_LAYER_CONFIG_INFO link{};
    master->u32GetLinkLayerConfigInfo(eCEM_LinkLayerType_MAIN, &link);
    std::memcpy(e.acPort, link.acPort, sizeof e.acPort);
    std::memcpy(e.acLinkLayerType, link.acLinkLayerType, sizeof e.acLinkLayerType);
    std::memcpy(e.acLinkLayerArgs, link.acLinkLayerArgs, sizeof e.acLinkLayerArgs);
  }
  InstancesIni ini;
  rCEM_INSTANCES_INI_INSTANCE_PARAMS none{};
  // u32SetInstanceParams refuses a null array even for a count of 0, and data() of an empty vector
  // may be null. The dummy record lets an empty map still produce a file with an empty list.
  const uint32_t set = ini.u32SetInstanceParams(entries.empty() ? &none : entries.data(),
                                                static_cast<uint32_t>(entries.size()));
  if (cemFailed(set) && cemSucceeded(result)) result = set;
  const uint32_t written = ini.u32GenerateFile(path, true);
  if (cemFailed(written) && cemSucceeded(result)) result = written;
  return result;
}

}  // namespace comm::ethercat::master
