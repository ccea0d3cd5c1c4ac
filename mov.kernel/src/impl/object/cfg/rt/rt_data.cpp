/*
 * Publishes a chosen set of live values of one axis, one kinematics or the whole system through a
 * data layer memory. init binds the owner and stores the manager; setRTData turns requested names
 * into containers, lays them out end to end and creates the memory; copy then writes the current
 * values into it on each call. m_nrtMutex serialises the configuring calls, while
 * m_criticalSection keeps copy away from containers and memory that are being swapped. The manager
 * supplies catalogue, factory and provider, and has to outlive the objects that use it.
 */
#include "motion/core/cfg/rt/rt_data.h"

#include <chrono>
#include <thread>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/memory_itf.h"
#include "motion/core/cfg/rt/rt_data_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"

namespace motion::core::cfg {

// Failures carry the source file as the system names it.
#define RT_DATA_TRACE_ERR(...)                                                                           \
  do {                                                                                             \
    if (::motion::core::traceEnabled(::motion::core::TraceType::TRACE_ERROR)) {                    \
      ::motion::core::DebugTrace::doTrace(::motion::core::TraceType::TRACE_ERROR, "impl/object/cfg/rt/rt_data", __func__, \
                                          __LINE__, __VA_ARGS__);                                   \
    }                                                                                              \
  } while (0)


namespace {
// Only negative codes count as failure, so a positive, informative result passes as success.
bool failed(comm::datalayer::DlResult r) { return static_cast<int32_t>(r) < 0; }

// For an axis named X the result is motion/axs/X/realtime-data/input. Every type other than Axis
// gets the kinematics path, so callers check the type first.
std::string objectAddress(ObjectType type, const std::string& name) {
  std::string base = type == ObjectType::Axis ? "motion/axs/*" : "motion/kin/*";
  base += "/realtime-data";
  base += "/input";
  base.replace(base.find('*'), 1, name);
  return base;
}

// The owner's identity and address, by kind of owner.
template <typename Owner>
struct OwnerKind;

// The primary template is only declared, so an RTData for an owner without a specialisation does
// not compile.
template <>
struct OwnerKind<IObj> {
  static bool bind(IObj* obj, std::string& name, ObjectType& type, std::string& address) {
    if (obj == nullptr) {
      RT_DATA_TRACE_ERR("obj is nullptr!");
      return false;
    }
    // An object without a diagnosis is accepted and gets an empty name.
    name = obj->getDiagnosis() != nullptr ? obj->getDiagnosis()->getObjNameRef() : std::string();
    type = obj->getObjectType();
    if (type != ObjectType::Axis && type != ObjectType::Kinematics) {
      RT_DATA_TRACE_ERR("Undefined object type!");
      return false;
    }
    address = objectAddress(type, name);
    return true;
  }
};

template <>
struct OwnerKind<ISystem> {
  static bool bind(ISystem* sys, std::string& name, ObjectType& type, std::string& address) {
    if (sys == nullptr) {
      RT_DATA_TRACE_ERR("sys is nullptr!");
      return false;
    }
    name = "motion";
    // Undefined stands for the system from here on: addressOf and the manager's catalogue lookup
    // choose the system branch by it.
    type = ObjectType::Undefined;
    address = std::string("motion") + "/realtime-data" + "/input";
    return true;
  }
};
}  // namespace

// Calls clearLocked instead of clearRTData because the mutex is already held here and std::mutex
// must not be locked twice by one thread.
template <typename Owner>
RTData<Owner>::~RTData() {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  clearLocked();
  m_memoryRT.reset();
}

template <typename Owner>
bool RTData<Owner>::init(Owner* owner, RTDataMgr* mgr) {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  if (owner != nullptr) {
    m_obj = owner;
  }
  if (!OwnerKind<Owner>::bind(owner, m_objName, m_objType, m_memoryAddress)) {
    return false;
  }
  if (mgr == nullptr) {
    RT_DATA_TRACE_ERR("rtDataMgr is nullptr!");
    return false;
  }
  // Stored last, after the owner has been accepted; setRTData and getAllowedRTData test this
  // pointer before they use the manager.
  m_rtDataMgr = mgr;
  return true;
}

// Turns an owner-relative name into a full address: state/err-level of axis X becomes
// motion/axs/X/state/err-level. It reads m_objName without locking, so the caller holds m_nrtMutex
// against renameObject.
template <typename Owner>
std::string RTData<Owner>::addressOf(const std::string& name) const {
  switch (m_objType) {
    case ObjectType::Axis:
      return "motion/axs/" + m_objName + "/" + name;
    case ObjectType::Kinematics:
      return "motion/kin/" + m_objName + "/" + name;
    default:
      return "motion/" + name;
  }
}

// Entries hold raw owning pointers and copying an entry copies only the pointer, so exactly one
// vector may be passed here for a given set of containers.
template <typename Owner>
void RTData<Owner>::deleteTempContainer(std::vector<ActiveRTDataEntry>& entries) {
  for (auto& entry : entries) {
    delete entry.container;
    entry.container = nullptr;
  }
  entries.clear();
}

// Prepares the complete new selection before touching the running one, so an unknown name or a
// rejected owner leaves the old selection in service. Once clearLocked has succeeded the old
// selection is gone, and a later failure leaves none active until another call succeeds.
template <typename Owner>
bool RTData<Owner>::setRTData(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  if (m_rtDataMgr == nullptr) {
    RT_DATA_TRACE_ERR("m_rtDataMgr is nullptr!");
    return false;
  }
  const char* missing = m_rtDataMgr->getDlFactory() == nullptr    ? "m_dlFactory"
                        : m_rtDataMgr->getDlRTProvider() == nullptr ? "m_dlProvider"
                        : m_rtDataMgr->getDataProviderMgr() == nullptr ? "m_dataProviderMgr"
                                                                        : nullptr;
  if (missing != nullptr) {
    RT_DATA_TRACE_ERR("%s is nullptr!", missing);
    return false;
  }
  data_mgr::IDataProviderMgr* providers = m_rtDataMgr->getDataProviderMgr();
  const auto& catalogue = m_rtDataMgr->getAllowedRTData(m_objType);
  std::vector<ActiveRTDataEntry> entries;
  entries.reserve(names.size());
  for (const auto& name : names) {
    ActiveRTDataEntry entry;
    for (const auto& known : catalogue) {
      if (known.name == name) {
        entry.name = known.name;
        // The prototype is shared by all owners of this type, while setDataObj binds a container
        // to one owner, hence the clone.
        entry.container = known.prototype->clone();
        break;
      }
    }
    if (entry.container == nullptr) {
      const void* handle = nullptr;
      // The name is tried as a full address first and then relative to the owner. The second
      // lookup runs only if the first fails, so a handle already found is not overwritten.
      if (isMotionFailure(providers->getReadHandle(name, handle)) &&
          isMotionFailure(providers->getReadHandle(addressOf(name), handle))) {
        RT_DATA_TRACE_ERR("Invalid or unsupported RT data! Requested address: %s", name.c_str());
        deleteTempContainer(entries);
        return false;
      }
      const std::uint32_t kind = providers->getType(handle) == data_mgr::DATA_TYPE_UINT64 ? 1 : 0;
      entry.name = name;
      entry.container = new RTExternalDataContainer<data_mgr::IDataProviderMgr, Owner>(providers, handle, kind);
    }
    // Stored before setDataObj is tried, so that the cleanup on failure also frees this container.
    entries.push_back(entry);
    if (!entries.back().container->setDataObj(m_obj)) {
      RT_DATA_TRACE_ERR("Failed to set data obj!");
      deleteTempContainer(entries);
      return false;
    }
    entries.back().container->setUnitConvFctr(m_rtDataMgr->getObjMgr(), m_objType);
  }

  std::uint64_t total = 0;
  for (const auto& entry : entries) {
    total += entry.container->getSize();
  }
  MemoryMapHelper mapHelper;
  std::uint32_t bitOffset = 0;
  std::vector<std::string> selected;
  selected.reserve(entries.size());
  // The map counts in bits, the entries in bytes. Containers of 8, 4 and 8 bytes start at bits 0,
  // 64 and 96, which gives offsets 0, 8 and 12 without padding.
  for (auto& entry : entries) {
    const std::uint32_t bits = entry.container->getSize() * 8;
    mapHelper.addVariable(entry.name.c_str(), bitOffset, bits, entry.container->getDlType());
    entry.offset = bitOffset / 8;
    bitOffset += bits;
    selected.push_back(entry.name);
  }
  auto done = [&mapHelper](bool result) {
    mapHelper.clearMemMapData();
    return result;
  };

  // From here copy must not run, since the containers and the memory it reads are about to be
  // deleted.
  if (!m_criticalSection.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(
          static_cast<std::uint32_t>(m_disableTimeout.load()))) {
    RT_DATA_TRACE_ERR("Could not disable critical section! Timeout occurred!");
    deleteTempContainer(entries);
    return done(false);
  }
  if (!clearLocked()) {
    RT_DATA_TRACE_ERR("Could not clear RT data!");
    deleteTempContainer(entries);
    return done(false);
  }
  const comm::datalayer::DlResult created = m_rtDataMgr->getDlFactory()->createMemorySync(
      m_memoryRT, m_memoryAddress, m_rtDataMgr->getDlRTProvider(), total, comm::datalayer::MemoryType::Input);
  // Stricter than failed(): any result other than DL_OK is refused here, even a positive one.
  if (created != comm::datalayer::DlResult(DL_OK) || !m_memoryRT) {
    RT_DATA_TRACE_ERR("CreateMemorySync() failed for debugMemoryRT! Result: %s, memBufferSize: %d", created.toString(),
                  static_cast<int>(total));
    m_memoryRT.reset();
    deleteTempContainer(entries);
    return done(false);
  }
  // The revision is computed from the selected names and goes both into the map and into each
  // beginAccess in copy, so the two have to stay the same value.
  m_revision = memoryMapRevision(selected);
  const comm::datalayer::Variant* map = mapHelper.createMemoryMap(m_revision);
  const comm::datalayer::DlResult mapped = m_memoryRT->setMemoryMap(*map);
  if (failed(mapped)) {
    RT_DATA_TRACE_ERR("setMemoryMap() failed! dlResult: %s", mapped.toString());
    deleteTempContainer(entries);
    return done(false);
  }
  m_activeRTData = std::move(entries);
  m_dirtyFlag.store(true);
  // Enabled last: copy may enter only when memory, map, revision and entries all belong to the new
  // selection.
  m_criticalSection.enableCriticalSection();
  return done(true);
}

template <typename Owner>
bool RTData<Owner>::clearRTData() {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  return clearLocked();
}

// The caller holds m_nrtMutex. On success the critical section stays disabled, and copy does
// nothing until setRTData enables it again.
template <typename Owner>
bool RTData<Owner>::clearLocked() {
  if (!m_criticalSection.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(
          static_cast<std::uint32_t>(m_disableTimeout.load()))) {
    RT_DATA_TRACE_ERR("Could not disable critical section! Timeout occurred!");
    return false;
  }
  deleteTempContainer(m_activeRTData);
  if (m_memoryRT) {
    if (m_rtDataMgr == nullptr || m_rtDataMgr->getDlFactory() == nullptr) {
      RT_DATA_TRACE_ERR("m_rtDataMgr is nullptr!");
      return false;
    }
    // If the deletion fails, m_memoryRT is kept, so the next call tries again.
    const comm::datalayer::DlResult r = m_rtDataMgr->getDlFactory()->deleteMemorySync(m_memoryRT);
    if (failed(r)) {
      RT_DATA_TRACE_ERR("deleteMemorySync() failed for m_memoryRT! dlResult: %s", r.toString());
      return false;
    }
    m_memoryRT.reset();
  }
  // Gives the next selection a fresh allowance of access failure traces.
  m_accessFailCount.store(0);
  return true;
}

// Takes no mutex and does not wait for configuring calls. True also means there was nothing to do:
// the section is disabled or nothing is selected. Every path that has entered the section must
// leave it, or a later disable request would time out.
template <typename Owner>
bool RTData<Owner>::copy() {
  if (!m_criticalSection.enterCriticalSection()) {
    return true;
  }
  // Inside the section the selection and the memory stay as they are.
  if (m_activeRTData.empty() || !m_memoryRT) {
    m_criticalSection.exitCriticalSection();
    return true;
  }
  std::uint8_t* data = nullptr;
  const comm::datalayer::DlResult begun = m_memoryRT->beginAccess(data, m_revision);
  const bool ok = !failed(begun) && data != nullptr;
  if (ok) {
    for (const auto& entry : m_activeRTData) {
      entry.container->copyData(data + entry.offset);
    }
  } else {
    // The count only limits the traces, so relaxed order is enough. With a maximum of 3, failures
    // one to three are traced and later ones stay silent until clearLocked resets the count.
    const std::uint32_t count = m_accessFailCount.load(std::memory_order_relaxed);
    if (count < m_accessFailMax) {
      m_accessFailCount.store(count + 1, std::memory_order_relaxed);
      RT_DATA_TRACE_ERR("Failed to begin access of RT memory of object %s. Result: %s Count: %d of max. %d",
                    m_objName.c_str(), begun.toString(), static_cast<int>(count + 1),
                    static_cast<int>(m_accessFailMax));
    }
  }
  m_memoryRT->endAccess();
  m_criticalSection.exitCriticalSection();
  return ok;
}

template <typename Owner>
std::vector<std::string> RTData<Owner>::getAllowedRTData() {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  std::vector<std::string> names;
  if (m_rtDataMgr == nullptr) {
    return names;
  }
  for (const auto& entry : m_rtDataMgr->getAllowedRTData(m_objType)) {
    names.push_back(entry.name);
  }
  std::string pattern;
  switch (m_objType) {
    case ObjectType::Axis:
      pattern = "motion/axs/" + m_objName + "/.*";
      break;
    case ObjectType::Kinematics:
      pattern = "motion/kin/" + m_objName + "/.*";
      break;
    default:
      // Limited to the state branch, because motion/.* would also match the addresses of all axes
      // and kinematics.
      pattern = std::string("motion") + "/state" + "/.*";
      break;
  }
  if (auto* providers = m_rtDataMgr->getDataProviderMgr()) {
    for (auto address : providers->browse(pattern)) {
      // Cuts to the form used in requests: motion/axs/X/state/foo becomes state/foo. An address
      // without /state is listed in full, which setRTData accepts too.
      const auto pos = address.find("/state");
      if (pos != std::string::npos) {
        address = address.substr(pos + 1);
      }
      names.push_back(address);
    }
  }
  return names;
}

template <typename Owner>
std::vector<std::string> RTData<Owner>::getActiveRTData() {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  std::vector<std::string> names;
  for (const auto& entry : m_activeRTData) {
    names.push_back(entry.name);
  }
  return names;
}

// Changes only the stored name and address. Memory that already exists stays at its old address
// until the next setRTData. The system has a fixed name, so the call has no effect there.
template <typename Owner>
bool RTData<Owner>::renameObject(const char* newName) {
  std::lock_guard<std::mutex> lock(m_nrtMutex);
  if (m_objType == ObjectType::Axis || m_objType == ObjectType::Kinematics) {
    m_objName = newName != nullptr ? newName : "";
    m_memoryAddress = objectAddress(m_objType, m_objName);
  }
  return true;
}

// The member templates are defined in this source file, so each owner type needs its explicit
// instantiation here to link elsewhere.
template class RTData<IObj>;
template class RTData<ISystem>;

}  // namespace motion::core::cfg
