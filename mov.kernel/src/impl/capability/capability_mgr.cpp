/*
 * Keeps the capability tables that clients read and the registry of extension checks that add
 * entries to them. A table is built in private and then swapped in as a whole; readers copy the
 * shared pointer under a mutex and go on without it, so they see either the old or the new table.
 * The kinematics and system managers subtract their number base to get the table index, and
 * numbers out of range read as the default error. The registry hands out extension numbers whose
 * checks are run when a table is built.
 */
#include "motion/core/capability/capability_mgr.h"

#include <cstdio>
#include <limits>

#include <mutex>

#include "motion/core/debug_trace.h"
#include "motion/core/obj_manager/object_manager.h"

namespace motion::core {

namespace {

// Kinematics are neither counted nor limited: their maximum is the largest
// count a capability node carries.
constexpr std::uint64_t MAX_KINEMATICS_ALLOWED = std::numeric_limits<std::uint32_t>::max();

using Lock = std::lock_guard<InheritMutex>;
// The empty deleter makes this a handle without ownership: dropping the last copy must not delete
// the default error.
const std::shared_ptr<const CapabilityError> kDefaultShared(&defaultCapabilityError(), [](const CapabilityError*) {});

}  // namespace

const CapabilityError& defaultCapabilityError() {
  // As the object outlives static destruction, reads late in the process' shutdown still find it.
  // The function-local static also lets other static objects use it during start-up.
  static const CapabilityError* const kDefault = new CapabilityError();  // never freed
  return *kDefault;
}

// Starting with an empty table means that readIndex can dereference the pointer without a null
// test before the first evaluation.
CapabilityMgr::CapabilityMgr() : m_table(std::make_shared<const CapabilityTable>()) {}

void CapabilityMgr::clearTable() { publish(std::make_shared<CapabilityTable>()); }

void CapabilityMgr::publish(std::shared_ptr<CapabilityTable> table) {
  // Declared before the lock and hence destroyed after it. After the swap it holds the old table,
  // so changing the order would run that table's destructor under the mutex.
  std::shared_ptr<const CapabilityTable> next(std::move(table));
  std::lock_guard<std::mutex> lock(m_tableMutex);
  m_table.swap(next);
  // The old table is freed outside the lock when the last reader lets go.
}

CapabilityRead CapabilityMgr::defaultRead() {
  CapabilityRead r;
  r.error = kDefaultShared;
  return r;
}

CapabilityRead CapabilityMgr::readIndex(std::uint32_t index) const {
  if (index >= CAPABILITY_TABLE_SIZE) {
    return defaultRead();
  }
  std::shared_ptr<const CapabilityTable> t;
  {
    // Held just for the pointer copy; the local reference keeps the table alive if publish
    // replaces it meanwhile.
    std::lock_guard<std::mutex> lock(m_tableMutex);
    t = m_table;
  }
  return t->read(t, index);
}

// Fallbacks for managers that do not override the overload for a capability kind: such a query
// reads as the default error with value 0.
CapabilityRead CapabilityMgr::readTableElement(AxsCapability) const { return defaultRead(); }
CapabilityRead CapabilityMgr::readTableElement(AxsCapability, std::uint64_t& value) const {
  value = 0;
  return defaultRead();
}
CapabilityRead CapabilityMgr::readTableElement(SysCapability) const { return defaultRead(); }
CapabilityRead CapabilityMgr::readTableElement(SysCapability, std::uint64_t& value) const {
  value = 0;
  return defaultRead();
}
CapabilityRead CapabilityMgr::readTableElement(KinCapability) const { return defaultRead(); }
CapabilityRead CapabilityMgr::readTableElement(KinCapability, std::uint64_t& value) const {
  value = 0;
  return defaultRead();
}

// --- extension manager ---

bool CapabilityExtMgr::registerCheckCB(const ExtCapabilityDLInfo& info, ExtCapabilityCheck<IObjAxs> check,
                                       AxsCapability& out) {
  Lock lock(m_mutex);
  // The counter is advanced after the range test, so a refused registration uses up no number and
  // changes nothing.
  const std::uint32_t number = m_lastAxs + 1;
  if (number > CAPABILITY_TABLE_SIZE - 1) {
    MOV_TRACE_ERR("Too many registered capabilities (%d)", static_cast<int>(number));
    return false;
  }
  m_lastAxs = number;
  out = static_cast<AxsCapability>(number);
  m_axs.push_back({info, out, std::move(check)});
  return true;
}

bool CapabilityExtMgr::registerCheckCB(const ExtCapabilityDLInfo& info, ExtCapabilityCheck<IObjKin> check,
                                       KinCapability& out) {
  Lock lock(m_mutex);
  const std::uint32_t number = m_lastKin + 1;
  // The counter includes the number base, which has to come off before the comparison with the
  // table size.
  if (number - KIN_CAPABILITY_BASE > CAPABILITY_TABLE_SIZE - 1) {
    MOV_TRACE_ERR("Too many registered capabilities (%d)", static_cast<int>(number));
    return false;
  }
  m_lastKin = number;
  out = static_cast<KinCapability>(number);
  m_kin.push_back({info, out, std::move(check)});
  return true;
}

bool CapabilityExtMgr::registerCheckCB(const ExtCapabilityDLInfo& info, ExtCapabilityCheck<ISystem> check,
                                       SysCapability& out) {
  Lock lock(m_mutex);
  const std::uint32_t number = m_lastSys + 1;
  if (number - SYS_CAPABILITY_BASE > CAPABILITY_TABLE_SIZE - 1) {
    MOV_TRACE_ERR("Too many registered capabilities (%d)", static_cast<int>(number));
    return false;
  }
  m_lastSys = number;
  out = static_cast<SysCapability>(number);
  m_sys.push_back({info, out, std::move(check)});
  return true;
}

// Changes the first record with the given name and returns false if there is none. As records are
// not removed, numbers already handed out keep their meaning.
bool CapabilityExtMgr::unregisterCheckCB(const std::string& name, ObjectType type) {
  Lock lock(m_mutex);
  // The record stays listed with its number; it is only no longer evaluated.
  auto clear = [&](auto& list) {
    for (auto& c : list) {
      if (c.dl.name == name) {
        c.check = nullptr;
        return true;
      }
    }
    return false;
  };
  if (type == ObjectType::Axis) return clear(m_axs);
  if (type == ObjectType::Kinematics) return clear(m_kin);
  // Each type other than axis and kinematics searches the system list.
  return clear(m_sys);
}

namespace {
// Leaves out the check callback, so that clients get name, info and number but nothing to call.
template <typename List>
std::vector<ExtCapabilityInfo> publicCopy(const List& list) {
  std::vector<ExtCapabilityInfo> out;
  for (const auto& c : list) {
    out.push_back({c.dl.name, c.dl.info, c.capability});
  }
  return out;
}
}  // namespace

std::vector<ExtCapabilityInfo> CapabilityExtMgr::getExtAxsCapabilities() const {
  Lock lock(m_mutex);
  return publicCopy(m_axs);
}
std::vector<ExtCapabilityInfo> CapabilityExtMgr::getExtKinCapabilities() const {
  Lock lock(m_mutex);
  return publicCopy(m_kin);
}
std::vector<ExtCapabilityInfo> CapabilityExtMgr::getExtSysCapabilities() const {
  Lock lock(m_mutex);
  return publicCopy(m_sys);
}
// Returns a copy, so the checks run without holding the registry's mutex. A check unregistered
// after the copy was taken can still run once more.
std::vector<ExtCapabilityInfoInternal<IObjAxs>> CapabilityExtMgr::getExtAxsCapabilitiesInternal() const {
  Lock lock(m_mutex);
  return m_axs;
}
std::vector<ExtCapabilityInfoInternal<IObjKin>> CapabilityExtMgr::getExtKinCapabilitiesInternal() const {
  Lock lock(m_mutex);
  return m_kin;
}
std::vector<ExtCapabilityInfoInternal<ISystem>> CapabilityExtMgr::getExtSysCapabilitiesInternal() const {
  Lock lock(m_mutex);
  return m_sys;
}

CapabilityRead AxsCapabilityMgr::readTableElement(AxsCapability capability) const {
  // Axis capabilities have base 0, so the number is the table index.
  return readIndex(static_cast<std::uint32_t>(capability));
}

CapabilityRead AxsCapabilityMgr::readTableElement(AxsCapability capability, std::uint64_t& value) const {
  CapabilityRead read = readTableElement(capability);
  value = read.value;
  return read;
}

CapabilityRead KinCapabilityMgr::readTableElement(KinCapability capability) const {
  const auto n = static_cast<std::uint32_t>(capability);
  // Stops the unsigned subtraction below from wrapping round for numbers of another kind.
  if (n < KIN_CAPABILITY_BASE) {
    return defaultRead();
  }
  return readIndex(n - KIN_CAPABILITY_BASE);
}

CapabilityRead KinCapabilityMgr::readTableElement(KinCapability capability, std::uint64_t& value) const {
  CapabilityRead read = readTableElement(capability);
  value = read.value;
  return read;
}

// Builds the fixed system entries, lets the extension checks add theirs and publishes the table
// even if a check failed; the return value tells the caller about the failure.
bool SysCapabilityMgr::init(ISystem* system, bool& /*flag*/) {
  auto table = std::make_shared<CapabilityTable>();
  // The axis limit as the object manager applies it: 1000 unless the boot
  // replaced it, so a client never reads a maximum the kernel does not keep.
  table->setPresent(SYS_CAP_MAX_AXES - SYS_CAPABILITY_BASE, MotionLimits::get().getMaxNumberOfAxes());
  table->setPresent(SYS_CAP_MAX_KINEMATICS - SYS_CAPABILITY_BASE, MAX_KINEMATICS_ALLOWED);
  // The value of a system entry is the limit itself, unlike the plain 1 that marks a supported
  // axis capability.
  table->setPresent(SYS_CAP_MAX_AXES_COORDINATED - SYS_CAPABILITY_BASE, 16);
  table->setPresent(SYS_CAP_MAX_AXISPROFILES - SYS_CAPABILITY_BASE, 128);
  bool result = true;
  if (const CapabilityExtMgr* ext = m_ext.load(std::memory_order_acquire)) {
    result = checkExternalCapabilities(*table, ext->getExtSysCapabilitiesInternal(), system, SYS_CAPABILITY_BASE);
  }
  publish(std::move(table));
  return result;
}

CapabilityRead SysCapabilityMgr::readTableElement(SysCapability capability) const {
  const auto n = static_cast<std::uint32_t>(capability);
  if (n < SYS_CAPABILITY_BASE) {
    return defaultRead();
  }
  return readIndex(n - SYS_CAPABILITY_BASE);
}

CapabilityRead SysCapabilityMgr::readTableElement(SysCapability capability, std::uint64_t& value) const {
  CapabilityRead read = readTableElement(capability);
  value = read.value;
  return read;
}

}  // namespace motion::core
