/*
 * Keeps the named axis profiles, prepares fieldbus masters and real-time memories for them, and
 * moves their data in the cycle. Profiles with the same buffer address share one memory group:
 * initMemory opens the groups, initMapping maps them, and processDataAt and processDataMdt walk
 * them. A gate made of m_cycleAllowed and m_cycleUsers keeps the cycle out while groups or masters
 * are rebuilt. Booting needs initDeviceInfoMgr, then browseFieldbusMasterInstance, then
 * initManager, because the first clears the masters that the second links and the third
 * initialises.
 */
#include "comm/axisprofile/axisprofile_manager.h"

#include <cfenv>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/booting_config.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/mapping_handler.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

// Several of the manager's diagnoses carry no description: an empty format.
#pragma GCC diagnostic ignored "-Wformat-zero-length"

namespace comm::axisprofile {

namespace {
constexpr uint32_t MAIN_ERROR = 0x090F0001;
constexpr uint32_t MAIN_WARNING = 0x090E0201;
constexpr uint32_t MAIN_INFO = 0x090A0201;
// Bounds the wait for the master: 100 attempts have 99 pauses between them, so the browse sleeps
// at most 99 times m_browseRetryMs.
constexpr int BROWSE_ATTEMPTS = 100;
// The manager's diagnoses name their source without the file's extension.
constexpr const char* DIAGNOSIS_SOURCE = "axisprofile_manager";
#define MANAGER_DIAGNOSIS(...) APR_DIAGNOSIS_FROM(DIAGNOSIS_SOURCE, __VA_ARGS__)
// Sent from inside initMemory's helper: the diagnosis names the operation.
#define INIT_MEMORY_DIAGNOSIS(main, detailed, entity, ...)                                                 \
  ((void)(false && (::comm::axisprofile::diagnosis_detail::checkFormat(__VA_ARGS__), true)),                 \
   ::comm::axisprofile::Dia::sendDiagnosis(main, detailed, entity, DIAGNOSIS_SOURCE, "initMemory", __LINE__, \
                                           __VA_ARGS__))

const char* dlName(comm::datalayer::DlResult result) { return result.toString(); }

// A sleep that resumes after signals.
void sleepMs(uint32_t ms) {
  // The nanosecond part must stay below one second, hence the split: 2500 ms becomes 2 s and
  // 500000000 ns.
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // On a signal nanosleep writes the unslept rest back into left, so the next round sleeps only
  // what remains.
  while (nanosleep(&left, &left) != 0) {
  }
}
// The size of a real-time memory in bytes, 0 when it cannot be told: the
// variables of its map must lie within it.
uint32_t memoryBytes(const RtMemInfoBase* record) {
  uint64_t size = 0;
  if (record == nullptr || !record->memory || static_cast<int32_t>(record->memory->getSize(size)) < 0) return 0;
  // Clamped rather than truncated: a size of 2^32 + 16 bytes would otherwise come out as 16.
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}
}  // namespace

// The order matters: the cycle is shut out before anything it walks is released, and the profiles
// are deleted before m_client, because their fieldbus adapters were handed its raw pointer.
AxisProfileManager::~AxisProfileManager() {
  shutOutCycle();
  if (m_factory != nullptr) closeAllMemories();
  for (auto& [name, info] : m_profiles) {
    info.cInterface.reset();
    delete info.profile;
  }
  m_profiles.clear();
  m_profileCount.store(0);
  m_client.reset();
  m_stateMachineStatus = nullptr;
  // The master objects go last, with the device information.
  m_deviceInfo.clear();
}

// Closes the gate and waits until the cycle calls already inside have left. The gate stays closed
// until initMapping opens it again. Must not be called from within a cycle step: the caller would
// wait for its own count to drop and spin forever.
void AxisProfileManager::shutOutCycle() {
  m_cycleAllowed.store(false, std::memory_order_seq_cst);
  while (m_cycleUsers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

// Registers the caller before it looks at the gate. With the opposite order, shutOutCycle could
// close the gate and read zero users between the check and the increment, and memories would be
// released under a running cycle. Sequential consistency on both atomics ensures that at least one
// side sees the other's store.
bool AxisProfileManager::enterCycle() {
  m_cycleUsers.fetch_add(1, std::memory_order_seq_cst);
  if (m_cycleAllowed.load(std::memory_order_seq_cst)) return true;
  // A refused caller takes its registration back, or shutOutCycle would wait for it endlessly.
  // After a successful return the caller itself owes the leaveCycle.
  leaveCycle();
  return false;
}

// Removes one profile along with its map entry and brings m_profileCount back in line with the
// map. The iterator is invalid afterwards. The manager's reference to the C table goes first; the
// table itself is freed once no other holder is left.
void AxisProfileManager::destroyEntry(ProfileMap::iterator it) {
  it->second.cInterface.reset();
  delete it->second.profile;
  m_profiles.erase(it);
  m_profileCount.store(static_cast<uint32_t>(m_profiles.size()));
}

// Has to run before profiles are created, since createAxisProfile passes the client on to their
// adapters. The client is created once: a later call replaces m_factory but keeps the existing
// client. If no client can be created, the background thread is left unregistered.
void AxisProfileManager::setDataLayer(comm::datalayer::IDataLayerFactory* factory, IBackgroundThread* thread) {
  m_factory = factory;
  if (!m_client && factory != nullptr) {
    comm::datalayer::IClient* base = factory->createClient("inproc:///tmp/datalayer/frontend");
    if (base == nullptr) return;
    m_client = std::make_unique<comm::datalayer::ClientInternal>(base);
  }
  if (thread != nullptr && m_client) {
    thread->appCallbackInNormalState(m_client->getBackgroundFun());
    m_client->enableBackgroundFun(true);
  }
}

// Inserts the entry first and lets the factory write the profile straight into it, so each later
// failure must go through destroyEntry to leave the map as it was. Results below 0 count as
// failures; a positive result of init() keeps the profile and is passed to the caller.
AxisProfileResult AxisProfileManager::createAxisProfile(AxisProfileType type, const std::string& name) {
  if (m_profiles.size() >= MAX_AXIS_PROFILES) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580065, "", "Maximum  number of profiles %d reached",
                  static_cast<int>(MAX_AXIS_PROFILES));
    return APR_MAX_PROFILES;
  }
  if (name.empty()) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580061, "", "Profile Name is empty.");
    return APR_INVALID_ARGUMENT;
  }
  // getProfileByName also returns null for an entry that holds no profile, so the key itself is
  // checked as well.
  if (getProfileByName(name.c_str()) != nullptr || m_profiles.count(name) != 0) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580063, "", "Requested name was '%s'", name.c_str());
    return APR_CONFLICT;
  }
  auto it = m_profiles.emplace(name, ProfileInfo{}).first;
  // The count mirrors the size of the map and is updated at each insertion and removal.
  m_profileCount.store(static_cast<uint32_t>(m_profiles.size()));
  ProfileInfo& entry = it->second;
  if (AxisProfileFactory::createProfile(name, type, &entry.profile) < 0) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580062, "", "Invalid/unimplemented type: %d", static_cast<int>(type));
    destroyEntry(it);
    return APR_NOT_SUPPORTED;
  }
  IAxisProfileC* table = entry.profile != nullptr ? entry.profile->createCInterface() : nullptr;
  // The table is released with std::free, so createCInterface has to allocate it with malloc or a
  // relative. The manager's copy is the first reference; deleteAxisProfile and connectAxisProfile
  // read the use count to tell whether somebody is connected.
  if (table != nullptr) entry.cInterface = std::shared_ptr<const IAxisProfileC>(table, [](const IAxisProfileC* t) {
    std::free(const_cast<IAxisProfileC*>(t));
  });
  if (entry.profile == nullptr || !entry.cInterface) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580064, "", "no memory is available for create profile");
    destroyEntry(it);
    return APR_NO_MEMORY;
  }
  // The profile itself reads the status too: it exchanges its scaling
  // strategy, which the cycle converts through, only in Configuration.
  if (auto* profile = dynamic_cast<AxisProfile*>(entry.profile)) {
    // An implementation that is not an AxisProfile gets the status through its cyclic data
    // interface instead, if it has one.
    profile->setStateMachineStatus(m_stateMachineStatus);
  } else if (AxisProfileCyclicData* cyclic = entry.profile->getCyclicDataInterface()) {
    cyclic->setStateMachineStatusIF(m_stateMachineStatus);
  }
  const AxisProfileResult result = entry.profile->init();
  if (result < 0) {
    APR_TRACE_ERR("Could not initialize new axis profile '%s'! Delete profile.", name.c_str());
    destroyEntry(it);
    return result;
  }
  // The adapter receives a plain pointer; the client stays owned by the manager and is null if
  // setDataLayer has not supplied one yet.
  if (IFieldbusAdapter* adapter = entry.profile->getFieldbusAdapter()) adapter->setDatalayer(m_client.get());
  APR_TRACE_MSG("New axis profile '%s' successfully created.", name.c_str());
  return result;
}

AxisProfileResult AxisProfileManager::deleteAxisProfile(const std::string& name) {
  if (name.empty()) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580071, "", "Name is empty.");
    return APR_INVALID_ARGUMENT;
  }
  auto it = m_profiles.find(name);
  if (it == m_profiles.end()) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580072, name.c_str(), "");
    return APR_NOT_FOUND;
  }
  // The manager holds one reference itself. A connected user raises the count to 2, and deletion
  // is then refused until that user drops its pointer.
  if (it->second.cInterface.use_count() > 1) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580073, name.c_str(), "");
    return APR_IN_USE;
  }
  destroyEntry(it);
  APR_TRACE_MSG("Axis profile '%s' successfully deleted.", name.c_str());
  return APR_OK;
}

// Hands out the profile's C table to one user at a time. There is no separate disconnect here: the
// profile becomes free again when the user releases every copy of the shared pointer. On failure,
// out is left untouched.
AxisProfileResult AxisProfileManager::connectAxisProfile(const std::string& name,
                                                         std::shared_ptr<const IAxisProfileC>& out) {
  if (name.empty()) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580081, "", "Name is empty.");
    return APR_INVALID_ARGUMENT;
  }
  if (m_profiles.empty()) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580080, name.c_str(), "Connect failed.");
    return APR_ITEM_MISSING;
  }
  auto it = m_profiles.find(name);
  if (it == m_profiles.end()) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580082, name.c_str(), "");
    return APR_NOT_FOUND;
  }
  // Exactly 1 means that just the manager holds the table.
  if (it->second.cInterface.use_count() != 1) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580083, name.c_str(), "");
    return APR_IN_USE;
  }
  out = it->second.cInterface;
  APR_TRACE_MSG("Axis profile '%s' successfully connected.", name.c_str());
  return APR_OK;
}

// The returned profile stays owned by the manager and must not be deleted by the caller. Null
// stands for an unknown name as well as for a null name.
IAxisProfileInternal* AxisProfileManager::getProfileByName(const char* name) {
  ProfileInfo* info = getProfileInfoByName(name);
  return info != nullptr ? info->profile : nullptr;
}

ProfileInfo* AxisProfileManager::getProfileInfoByName(const char* name) {
  if (name == nullptr) return nullptr;
  auto it = m_profiles.find(name);
  return it != m_profiles.end() ? &it->second : nullptr;
}

void AxisProfileManager::getProfileNames(std::vector<std::string>& names) {
  names.clear();
  for (const auto& entry : m_profiles) names.push_back(entry.first);
}

// Stores the address only. The memory behind it is opened by the next initMemory, so a change
// during operation has no effect on the cycle until then. The name is looked up before the text is
// checked: an empty address for an unknown profile gives APR_NOT_FOUND.
AxisProfileResult AxisProfileManager::setProfileInputBuffer(const char* name, const char* address) {
  if (name == nullptr || address == nullptr) return APR_NULL_POINTER;
  ProfileInfo* info = getProfileInfoByName(name);
  if (info == nullptr) return APR_NOT_FOUND;
  if (*address == '\0') return APR_INVALID_ARGUMENT;
  info->inputBuffer = address;
  return APR_OK;
}

// The text belongs to the profile's entry, so the pointer lasts only until the address is set
// again or the profile is deleted. An address not yet set comes back as an empty string, an
// unknown profile as null.
const char* AxisProfileManager::getProfileInputBuffer(const char* name) {
  ProfileInfo* info = getProfileInfoByName(name);
  return info != nullptr ? info->inputBuffer.c_str() : nullptr;
}

// Besides naming the memory to open, this address must contain the address of the fieldbus master,
// or browseFieldbusMasterInstance rejects the profile.
AxisProfileResult AxisProfileManager::setProfileOutputBuffer(const char* name, const char* address) {
  if (name == nullptr || address == nullptr) return APR_NULL_POINTER;
  ProfileInfo* info = getProfileInfoByName(name);
  if (info == nullptr) return APR_NOT_FOUND;
  if (*address == '\0') return APR_INVALID_ARGUMENT;
  info->outputBuffer = address;
  return APR_OK;
}

const char* AxisProfileManager::getProfileOutputBuffer(const char* name) {
  ProfileInfo* info = getProfileInfoByName(name);
  return info != nullptr ? info->outputBuffer.c_str() : nullptr;
}

// Polls the data layer until the list of master instances can be browsed, then links each profile
// to the first instance. Requires initDeviceInfoMgr beforehand, because new masters are built with
// the factory set there. The abort flag is read at the start and after each pause, so an abort can
// take up to one pause to show.
AxisProfileResult AxisProfileManager::browseFieldbusMasterInstance(const std::atomic<bool>& abort) {
  if (m_profiles.empty()) return APR_OK;
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580700, "", "");
  if (abort.load()) {
    MANAGER_DIAGNOSIS(MAIN_WARNING, 0x0C580500, "", "By Web or System");
    return APR_ABORTED;
  }
  if (!m_client) return APR_NULL_POINTER;
  const char* address = DL_ADDRESS_FIELDBUS_ECAT_MASTER_INSTANCES;
  comm::datalayer::Variant answer;
  bool found = false;
  comm::datalayer::DlResult last = comm::datalayer::DL_OK;
  for (int attempt = 0; attempt < BROWSE_ATTEMPTS; ++attempt) {
    last = m_client->browseSync(address, &answer, "");
    if (last == comm::datalayer::DL_OK) {
      found = true;
      break;
    }
    // An invalid address is taken as a node that may still appear and is tried again. Other
    // negative results end the browse at once.
    if (static_cast<int32_t>(last) < 0 && last != static_cast<uint32_t>(comm::datalayer::DL_INVALID_ADDRESS)) {
      APR_TRACE_ERR("Could not browse %s! DlResult: %s", address, dlName(last));
      return APR_DL_BROWSE;
    }
    if (attempt + 1 == BROWSE_ATTEMPTS) break;  // the last attempt is not waited after
    sleepMs(m_browseRetryMs);
    if (abort.load()) {
      MANAGER_DIAGNOSIS(MAIN_WARNING, 0x0C580500, "", "By Web or System");
      return APR_ABORTED;
    }
  }
  // The table is read from the answer only after a successful browse. A missing or empty list is
  // treated like a master that never appeared.
  const char* const* names = found ? answer.getStringTable() : nullptr;
  if (!found || names == nullptr || answer.getCount() == 0 || names[0] == nullptr) {
    MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580502, "", "URL: %s, DL_Result: %s", address, dlName(last));
    return APR_FIELDBUS_NOT_OP;
  }
  const std::string instance = names[0];
  // The closing slash makes the search below match whole names: an instance "m1" is looked up as
  // "/m1/" and so does not match a buffer address containing "/m10/".
  const std::string masterAddress = std::string(address) + "/" + instance + "/";
  const std::string masterNoSlash = masterAddress.substr(0, masterAddress.size() - 1);
  for (auto& [name, info] : m_profiles) {
    // The first profile whose output address lies elsewhere ends the operation. Profiles handled
    // before it stay linked to the master.
    if (info.outputBuffer.find(masterAddress) == std::string::npos) {
      MANAGER_DIAGNOSIS(MAIN_ERROR, 0x0C580502, "", "%s: configured URL: %s, master URL: %s", name.c_str(),
                    info.outputBuffer.c_str(), masterAddress.c_str());
      return APR_ITEM_MISSING;
    }
    m_deviceInfo.addFieldbusInstance(instance, info.profile);
    if (info.profile != nullptr && info.profile->getFieldbusAdapter() != nullptr)
      info.profile->getFieldbusAdapter()->setFieldbusMasterAddress(masterNoSlash);
    APR_TRACE_MSG("Configure fieldbus instance '%s' for profile '%s'", masterNoSlash.c_str(), name.c_str());
  }
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580701, "", "");
  return APR_OK;
}

// Runs the mapping checks of all profiles with one counter and one set, which carry over from
// inputs to outputs and from profile to profile. Declaring them inside the loop would confine the
// checks to a single profile. Profiles without a mapping handler are skipped, and the first result
// other than APR_OK ends the validation.
AxisProfileResult AxisProfileManager::validateMappingCfg() {
  if (m_profiles.empty()) return APR_OK;
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580707, "", "");
  uint64_t counter = 0;
  std::set<std::string> seen;
  for (auto& [name, info] : m_profiles) {
    AxisProfileMappingHandler* mapping = info.profile != nullptr ? info.profile->getMappingHandler() : nullptr;
    if (mapping == nullptr) continue;
    AxisProfileResult result = mapping->checkInputMappingItems(info.profile, counter, seen);
    if (result != APR_OK) return result;
    result = mapping->checkOutputMappingItems(info.profile, counter, seen);
    if (result != APR_OK) return result;
  }
  return APR_OK;
}

// Opens the memories, maps them and then runs the init methods of each profile. initMemory closes
// the cycle gate and initMapping opens it, so the init methods run with the gate already open.
AxisProfileResult AxisProfileManager::initManager(const std::atomic<bool>& abort, double cycleTime) {
  if (m_factory == nullptr || !m_client || m_client->getBase() == nullptr) {
    APR_TRACE_ERR("Null-Pointer detected! Abort initManager operation...");
    return APR_NULL_POINTER;
  }
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580708, "", "");
  AxisProfileResult result = initMemory();
  if (result != APR_OK) return result;
  result = initMapping(abort);
  if (result != APR_OK) return result;
  // A failing init method does not stop the others. The last failure wins: if the second and the
  // fifth method fail, the result of the fifth is returned. Positive results are not kept.
  AxisProfileResult pending = APR_OK;
  if (!m_profiles.empty()) {
    MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C58070A, "", "");
    for (auto& [name, info] : m_profiles) {
      if (info.profile == nullptr) continue;
      info.profile->setCycleTimeToScaling(cycleTime);
      for (auto& method : info.profile->getInitMethods()) {
        // Checked before each method, so a running one is finished first. An abort replaces a
        // failure noted so far.
        if (abort.load()) {
          MANAGER_DIAGNOSIS(MAIN_WARNING, 0x0C580500, "", "Booting is aborted by UI or datalayer!");
          return APR_ABORTED;
        }
        const AxisProfileResult r = method ? method() : APR_OK;
        if (r < 0) pending = r;
      }
    }
    MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C58070B, "", "");
  }
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580709, "", "");
  return pending;
}

// Rebuilds the memory groups from the addresses in the profiles. On failure nothing stays open,
// not even the input memories opened before a failing output memory, and the gate remains closed.
AxisProfileResult AxisProfileManager::initMemory() {
  // Must come first: it shuts out the cycle and empties both group lists, which are refilled
  // below.
  closeAllMemories();
  resetRtInputData();
  // Adds the profile to the group with its address or starts a new group. Three profiles with the
  // addresses A, B and A give two groups, and A is opened once for two profiles.
  auto join = [](std::vector<MemoryInfo>& groups, const std::string& address, IAxisProfileInternal* profile) {
    for (auto& group : groups) {
      if (group.address == address) {
        group.profiles.push_back(profile);
        return;
      }
    }
    MemoryInfo group;
    group.address = address;
    group.profiles.push_back(profile);
    groups.push_back(std::move(group));
  };
  for (auto& [name, info] : m_profiles) {
    join(m_inputMemories, info.inputBuffer, info.profile);
    join(m_outputMemories, info.outputBuffer, info.profile);
  }
  auto open = [this](std::vector<MemoryInfo>& groups, bool input) -> AxisProfileResult {
    for (auto& group : groups) {
      if (group.address.empty()) {
        // Profiles without an address all land in the same group, so each of them gets its own
        // diagnosis here.
        for (IAxisProfileInternal* profile : group.profiles)
          INIT_MEMORY_DIAGNOSIS(MAIN_ERROR, 0x0C580708, "",
                                input ? "Input buffer for profile %s was empty"
                                      : "Output buffer for profile %s was empty",
                                profile != nullptr ? profile->getProfileName() : "");
        // This destroys the groups being iterated, so the function must return at once and must
        // not touch group again. The diagnosis is sent beforehand for the same reason.
        closeAllMemories();
        return APR_ITEM_MISSING;
      }
      const comm::datalayer::DlResult r = m_factory->openMemory(group.memory, group.address);
      if (static_cast<int32_t>(r) < 0) {
        INIT_MEMORY_DIAGNOSIS(MAIN_ERROR, 0x0C580708, "",
                              input ? "Not able to open AT-memory with address: %s, error: %s"
                                    : "Not able to open MDT-memory with address: %s, error: %s",
                              group.address.c_str(), dlName(r));
        closeAllMemories();
        return APR_DL_ERROR;
      }
    }
    return APR_OK;
  };
  AxisProfileResult result = open(m_inputMemories, true);
  if (result != APR_OK) return result;
  return open(m_outputMemories, false);
}

// Fetches the memory map of each group and lets the profiles in it resolve their variables, inputs
// first, then outputs, then the masters. A failure while mapping a group returns with the gate
// still closed, so the cycle stays out.
AxisProfileResult AxisProfileManager::initMapping(const std::atomic<bool>& abort) {
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580704, "", "");
  APR_TRACE_MSG("Get all AT memory maps from datalayer RT.");
  for (auto& group : m_inputMemories) {
    // The function name is captured in the callback because __func__ inside a lambda would name
    // the lambda's call operator.
    const AxisProfileResult result = DatalayerHelper::getMemoryMap(
        group,
        [&group, function = __func__](RtMemInfoBase* record,
                                      const comm::datalayer::MemoryMap* map) -> AxisProfileResult {
          for (IAxisProfileInternal* profile : group.profiles) {
            AxisProfileMappingHandler* mapping = profile != nullptr ? profile->getMappingHandler() : nullptr;
            // A profile without a mapping handler fails the whole mapping here, whereas
            // validateMappingCfg passes over it.
            const AxisProfileResult r =
                mapping != nullptr ? mapping->initRealTimeMappingInput(map, memoryBytes(record)) : APR_NULL_POINTER;
            if (r != APR_OK) {
              if (traceEnabled(TRACE_MESSAGE)) {
                traceWrite(TRACE_MESSAGE, __FILE__, function, __LINE__,
                                  "Init RT input mapping failed! current profile: %s, Memory map URI: %s.",
                                  profile != nullptr ? profile->getProfileName() : "", group.address.c_str());
              }
              return r;
            }
          }
          return APR_OK;
        },
        abort, m_memoryMapRetryMs);
    if (result != APR_OK) return result;
  }
  APR_TRACE_MSG("Get all MDT memory maps from datalayer RT.");
  for (auto& group : m_outputMemories) {
    const AxisProfileResult result = DatalayerHelper::getMemoryMap(
        group,
        [&group, function = __func__](RtMemInfoBase* record,
                                      const comm::datalayer::MemoryMap* map) -> AxisProfileResult {
          for (IAxisProfileInternal* profile : group.profiles) {
            AxisProfileMappingHandler* mapping = profile != nullptr ? profile->getMappingHandler() : nullptr;
            const AxisProfileResult r =
                mapping != nullptr ? mapping->initRealTimeMappingOutput(map, memoryBytes(record)) : APR_NULL_POINTER;
            if (r != APR_OK) {
              if (traceEnabled(TRACE_MESSAGE)) {
                traceWrite(TRACE_MESSAGE, __FILE__, function, __LINE__,
                                  "Init RT output mapping failed! current profile: %s, Memory map URI: %s.",
                                  profile != nullptr ? profile->getProfileName() : "", group.address.c_str());
              }
              return r;
            }
          }
          return APR_OK;
        },
        abort, m_memoryMapRetryMs);
    if (result != APR_OK) return result;
  }
  for (auto& [name, master] : m_deviceInfo.masters()) {
    const AxisProfileResult result = master->initRtData(abort);
    if (result != APR_OK) {
      // A master memory that did not open is a warning: the profiles' own
      // memories are mapped, so the cycle runs without that master's values.
      if (result == APR_MEMORY_NOT_OPENED) m_cycleAllowed.store(true, std::memory_order_seq_cst);
      return result;
    }
  }
  MANAGER_DIAGNOSIS(MAIN_INFO, 0x0C580705, "", "");
  // Opened last, so that the cycle cannot meet groups or masters that are only partly initialised.
  m_cycleAllowed.store(true, std::memory_order_seq_cst);
  return APR_OK;
}

// Keeps the registration in one place: processInputsAndMasters has many early returns, and each of
// them still passes leaveCycle here. While the gate is closed the step does nothing and reports
// APR_OK, since a pause for rebuilding is not an error.
AxisProfileResult AxisProfileManager::processDataAt() {
  if (!enterCycle()) return APR_OK;
  const AxisProfileResult result = processInputsAndMasters();
  leaveCycle();
  return result;
}

// Hands each input memory to its profiles, then updates the masters and passes their time to the
// linked profiles. The first error ends the step, so later groups and the masters are not
// processed in that cycle.
AxisProfileResult AxisProfileManager::processInputsAndMasters() {
  // Traced under the name of the cycle operation this step belongs to.
  const char* const function = "processDataAt";
  for (auto& group : m_inputMemories) {
    uint8_t* data = nullptr;
    comm::datalayer::DlResult r = group.memory ? group.memory->beginAccess(data, group.revision)
                                               : comm::datalayer::DlResult(comm::datalayer::DL_INVALID_HANDLE);
    if (static_cast<int32_t>(r) < 0) {
      // An access error is traced only while the flag is down, which limits repeated traces from
      // the cycle.
      if (!m_inputAccessErrorReported) {
        APR_TRACE_AS(function, TRACE_ERROR, "Could not begin access of input RT-Memory %s; DlResult: %s", group.address.c_str(), dlName(r));
        m_inputAccessErrorReported = true;
      }
      return APR_DL_ERROR;
    }
    for (IAxisProfileInternal* profile : group.profiles) {
      if (profile->processDataAt(data) != APR_OK) {
        // An access that was begun has to be ended on the error path too. Its result is ignored
        // because the processing error is the one returned.
        group.memory->endAccess();
        APR_TRACE_AS(function, TRACE_ERROR, "Could not process cyclic input data");
        return APR_INPUT_PROCESSING;
      }
    }
    r = group.memory->endAccess();
    // Only 0 ends an access normally.
    if (static_cast<int32_t>(r) != 0) {
      if (!m_inputAccessErrorReported) {
        APR_TRACE_AS(function, TRACE_ERROR, "Could not end access of input RT-Memory %s; DlResult: %s", group.address.c_str(), dlName(r));
        m_inputAccessErrorReported = true;
      }
      return APR_DL_ERROR;
    }
    // All input groups share this flag; a completed access of one of them allows the next error to
    // be traced.
    m_inputAccessErrorReported = false;
  }
  for (auto& [name, master] : m_deviceInfo.masters()) {
    const AxisProfileResult result = master->ProcessRtData();
    if (result != APR_OK) return result;
    const auto* linked = master->getLinkedProfiles();
    if (linked == nullptr) continue;
    for (IAxisProfileInternal* profile : *linked) {
      // Remains 0 for a profile without a booting configuration, which then gets the plain base
      // time. With a base time of 1000.0 and a shift of 0.25 the profile receives 1000.25.
      double shift = 0.0;
      if (AxisProfileBootingConfig* booting = profile->getBootingConfigInterface()) booting->getDCSync0ShiftTime(shift);
      if (AxisProfileCyclicData* cyclic = profile->getCyclicDataInterface())
        cyclic->setActSyncTime(master->getActDcBaseTime() + shift, master->getFieldbusCycleTime());
    }
  }
  return APR_OK;
}

// Same gate handling as processDataAt: a closed gate skips the outputs and returns APR_OK.
AxisProfileResult AxisProfileManager::processDataMdt() {
  if (!enterCycle()) return APR_OK;
  const AxisProfileResult result = processOutputs();
  leaveCycle();
  return result;
}

// Lets the profiles write into their output memories group by group. It has an error flag of its
// own, so an input error does not silence an output error.
AxisProfileResult AxisProfileManager::processOutputs() {
  // Traced under the name of the cycle operation this step belongs to.
  const char* const function = "processDataMdt";
  for (auto& group : m_outputMemories) {
    uint8_t* data = nullptr;
    comm::datalayer::DlResult r = group.memory ? group.memory->beginAccess(data, group.revision)
                                               : comm::datalayer::DlResult(comm::datalayer::DL_INVALID_HANDLE);
    if (static_cast<int32_t>(r) < 0) {
      if (!m_outputAccessErrorReported) {
        APR_TRACE_AS(function, TRACE_ERROR, "Could not begin access of output RT-Memory %s; DlResult: %s", group.address.c_str(),
                      dlName(r));
        m_outputAccessErrorReported = true;
      }
      return APR_DL_ERROR;
    }
    // Profiles in a group write to the same memory within one access. If one fails, those after it
    // and the remaining groups are left out of this cycle.
    for (IAxisProfileInternal* profile : group.profiles) {
      if (profile->processDataMdt(data) != APR_OK) {
        group.memory->endAccess();
        APR_TRACE_AS(function, TRACE_ERROR, "Could not process cyclic output data");
        return APR_OUTPUT_PROCESSING;
      }
    }
    r = group.memory->endAccess();
    // Only 0 ends an access normally.
    if (static_cast<int32_t>(r) != 0) {
      if (!m_outputAccessErrorReported) {
        APR_TRACE_AS(function, TRACE_ERROR, "Could not end access of output RT-Memory %s; DlResult: %s", group.address.c_str(), dlName(r));
        m_outputAccessErrorReported = true;
      }
      return APR_DL_ERROR;
    }
    m_outputAccessErrorReported = false;
  }
  return APR_OK;
}

// Does not register with enterCycle, so shutOutCycle does not wait for these jobs.
AxisProfileResult AxisProfileManager::processAuxJobs() {
  for (auto& [name, info] : m_profiles)
    if (info.profile != nullptr) info.profile->runAllAuxJobs();
  return APR_OK;
}

// Closes the gate before the masters are deleted, because processInputsAndMasters walks them. It
// is left closed; initMapping opens it again. The device information gets a pointer to the profile
// map, not a copy, and so sees profiles added later.
AxisProfileResult AxisProfileManager::initDeviceInfoMgr() {
  shutOutCycle();
  m_deviceInfo.clear();
  m_deviceInfo.setDataLayerFactory(m_factory);
  m_deviceInfo.setDataLayer(m_client.get());
  m_deviceInfo.setProfiles(&m_profiles);
  return APR_OK;
}

// May be called repeatedly, as a second call finds no groups left. The gate is closed even when
// there is no factory, and it stays closed afterwards.
AxisProfileResult AxisProfileManager::closeAllMemories() {
  shutOutCycle();
  if (m_factory == nullptr) return APR_OK;
  for (auto* groups : {&m_inputMemories, &m_outputMemories}) {
    for (auto& group : *groups)
      if (group.memory) m_factory->closeMemory(group.memory);
    groups->clear();
  }
  return APR_OK;
}

void AxisProfileManager::resetRtInputData() {
  for (auto& [name, info] : m_profiles)
    if (info.profile != nullptr) info.profile->resetRtInputData();
}

// The floating-point flags belong to the calling thread, so this has to run on the thread whose
// flags are meant. They are cleared after the profiles' own resets, which also removes anything
// those raised. Without profiles the flags are left alone.
AxisProfileResult AxisProfileManager::resetAllFPUFlag() {
  if (m_profiles.empty()) return APR_OK;
  for (auto& [name, info] : m_profiles)
    if (info.profile != nullptr) info.profile->resetFPUFlag();
  std::feclearexcept(FE_ALL_EXCEPT);
  return APR_OK;
}

}  // namespace comm::axisprofile
