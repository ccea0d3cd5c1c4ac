#include "motion/core/data_mgr/data_provider_mgr.h"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <regex>

#include "motion/core/debug_trace.h"
#include "motion/core/unit_helper.h"

namespace motion::core::data_mgr {

namespace {

void sleepOneMs() {
  timespec request{0, 1000000};
  timespec remaining{0, 0};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
    request = remaining;
  }
}

// Callers' patterns are compiled here; a malformed one must not throw
// across the interface. The library's compiler and matcher recurse per
// character and state, so a long pattern from a client would overflow the
// stack: one beyond the bound is refused like a malformed one.
constexpr std::size_t MAX_PATTERN_LENGTH = 255;

bool compile(const std::string& pattern, std::regex& re) {
  if (pattern.size() > MAX_PATTERN_LENGTH) {
    return false;
  }
  try {
    re = std::regex(pattern, std::regex::ECMAScript);
    return true;
  } catch (const std::regex_error&) {
    return false;
  }
}

bool contains(const std::string& name, const std::regex& re) {
  try {
    return std::regex_search(name, re);
  } catch (const std::regex_error&) {
    return false;  // complexity or stack limits of the matcher
  }
}

DataProviderMgr::Entry* entryOf(const void* handle) {
  return const_cast<DataProviderMgr::Entry*>(static_cast<const DataProviderMgr::Entry*>(handle));
}

}  // namespace

MotionResult DataProviderMgr::disableProviderFct(Entry& entry) {
  entry.guard.disable();
  const std::uint32_t polls = m_timeout.load(std::memory_order_relaxed);
  for (std::uint32_t i = 0; i < polls; ++i) {
    if (entry.guard.idle()) {
      return DPM_OK;
    }
    sleepOneMs();
  }
  return entry.guard.idle() ? DPM_OK : DPM_STILL_ACTIVE;
}

template <typename Fct>
MotionResult DataProviderMgr::registerProviderFctInternal(const std::string& name, const Fct& fct, Unit unit,
                                                          bool convert) {
  if (!fct) {
    return DPM_INVALID;  // a reader would call nothing
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_entries.find(name);
  if (it != m_entries.end() && disableProviderFct(it->second) != DPM_OK) {
    MOV_TRACE_ERR("Could not re-use provider function (%s)!", name.c_str());
    MOV_TRACE_ERR("..read function is still active after 1 second!");
    return DPM_STILL_ACTIVE;
  }
  Entry& entry = m_entries[name];  // a new entry starts disabled
  entry.fct = fct;
  entry.unit.store(unit, std::memory_order_relaxed);
  entry.noConversion.store(!convert, std::memory_order_relaxed);
  entry.token.fetch_add(1, std::memory_order_relaxed);
  entry.guard.enable();
  return DPM_OK;
}

MotionResult DataProviderMgr::registerProviderFct(const std::string& name, const ProviderFctDoubleUnit& fct,
                                                  bool convert) {
  return registerProviderFctInternal(name, fct, UNIT_NONE, convert);
}

MotionResult DataProviderMgr::registerProviderFct(const std::string& name, const ProviderFctDouble& fct, Unit unit,
                                                  bool convert) {
  return registerProviderFctInternal(name, fct, unit, convert);
}

MotionResult DataProviderMgr::registerProviderFct(const std::string& name, const ProviderFctUint64& fct) {
  return registerProviderFctInternal(name, fct, UNIT_NONE, true);
}

MotionResult DataProviderMgr::unregisterProviderFct(const std::string& name) {
  return unregisterProviderFctWithToken(name, ~std::uint64_t{0});
}

MotionResult DataProviderMgr::unregisterProviderFctWithToken(const std::string& name, std::uint64_t token) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_entries.find(name);
  if (it == m_entries.end()) {
    return DPM_OK;
  }
  if (token != ~std::uint64_t{0} && token != it->second.token.load(std::memory_order_relaxed)) {
    return DPM_OK;
  }
  if (disableProviderFct(it->second) != DPM_OK) {
    MOV_TRACE_ERR("Could not unregister provider function (%s)!", name.c_str());
    MOV_TRACE_ERR("..read function is still active after 1 second!");
    return DPM_STILL_ACTIVE;
  }
  return DPM_OK;
}

MotionResult DataProviderMgr::unregisterProviderFctRegEx(const std::string& pattern) {
  std::regex re;
  if (!compile(pattern, re)) {
    return DPM_INVALID;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [name, entry] : m_entries) {
    if (!contains(name, re)) {
      continue;
    }
    if (disableProviderFct(entry) != DPM_OK) {
      MOV_TRACE_ERR("Could not unregister provider function (%s)!", name.c_str());
      MOV_TRACE_ERR("..read function is still active after 1 second!");
      return DPM_STILL_ACTIVE;
    }
  }
  return DPM_OK;
}

MotionResult DataProviderMgr::getReadHandle(const std::string& name, const void*& handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_entries.find(name);
  if (it == m_entries.end()) {
    return DPM_INVALID;
  }
  if (!it->second.guard.enabled()) {
    return DPM_DISABLED;
  }
  handle = &it->second;
  return DPM_OK;
}

MotionResult DataProviderMgr::read(const void* handle, double& value, Unit* unit) {
  Entry* entry = entryOf(handle);
  Unit local = entry->unit.load(std::memory_order_relaxed);
  if (!entry->guard.enter()) {
    value = entry->lastValue.load(std::memory_order_relaxed);
    if (unit != nullptr) {
      *unit = local;
    }
    return DPM_LAST_VALUE;
  }
  MotionResult result = DPM_WRONG_KIND;
  if (const auto* f = std::get_if<ProviderFctDouble>(&entry->fct)) {
    result = (*f)(value);
  } else if (const auto* fu = std::get_if<ProviderFctDoubleUnit>(&entry->fct)) {
    result = (*fu)(value, local);
  } else {
    entry->guard.leave();
    return DPM_WRONG_KIND;
  }
  entry->guard.leave();
  if (result == DPM_OK) {
    entry->lastValue.store(value, std::memory_order_relaxed);
    entry->unit.store(local, std::memory_order_relaxed);
  }
  if (!entry->noConversion.load(std::memory_order_relaxed) && local != UNIT_NONE) {
    UnitHelper::convertFromSI(local, value);
  }
  if (unit != nullptr) {
    *unit = local;
  }
  return result;
}

MotionResult DataProviderMgr::read(const void* handle, std::uint64_t& value) {
  Entry* entry = entryOf(handle);
  if (!entry->guard.enter()) {
    value = entry->lastIntValue.load(std::memory_order_relaxed);
    return DPM_LAST_VALUE;
  }
  const auto* f = std::get_if<ProviderFctUint64>(&entry->fct);
  if (f == nullptr) {
    entry->guard.leave();
    return DPM_WRONG_KIND;
  }
  const MotionResult result = (*f)(value);
  entry->guard.leave();
  if (result == DPM_OK) {
    entry->lastIntValue.store(value, std::memory_order_relaxed);
  }
  return result;
}

MotionResult DataProviderMgr::readNRT(const void* handle, double& value, Unit* unit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return read(handle, value, unit);
}

MotionResult DataProviderMgr::readNRT(const void* handle, std::uint64_t& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return read(handle, value);
}

DataType DataProviderMgr::getType(const void* handle) {
  return std::holds_alternative<ProviderFctUint64>(entryOf(handle)->fct) ? DATA_TYPE_UINT64 : DATA_TYPE_DOUBLE;
}

std::uint64_t DataProviderMgr::getProviderFctToken(const void* handle) {
  return entryOf(handle)->token.load(std::memory_order_relaxed);
}

std::vector<std::string> DataProviderMgr::browse(const std::string& pattern) {
  std::vector<std::string> names;
  std::regex re;
  if (!compile(pattern, re)) {
    return names;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [name, entry] : m_entries) {
    if (entry.guard.enabled() && contains(name, re)) {
      names.push_back(name);
    }
  }
  return names;
}

MotionResult DataProviderMgr::renameMotionObject(const std::string& oldName, const std::string& newName) {
  const std::string axs = "motion/axs/";
  const std::string kin = "motion/kin/";
  const std::string axsPrefix = axs + oldName + "/";
  const std::string kinPrefix = kin + oldName + "/";
  std::lock_guard<std::mutex> lock(m_mutex);
  // Collect first: the walk inserts the new names into the same map.
  std::vector<std::pair<std::string, std::string>> moves;
  for (const auto& [name, entry] : m_entries) {
    if (name.rfind(axsPrefix, 0) == 0) {
      moves.emplace_back(name, axs + newName + "/" + name.substr(axsPrefix.size()));
    } else if (name.rfind(kinPrefix, 0) == 0) {
      moves.emplace_back(name, kin + newName + "/" + name.substr(kinPrefix.size()));
    }
  }
  for (const auto& [from, to] : moves) {
    const auto existing = m_entries.find(to);
    if (existing != m_entries.end() && existing->second.guard.enabled()) {
      MOV_TRACE_ERR("Provider function exists (%s)!", to.c_str());
      return DPM_NAME_TAKEN;
    }
    // A reader may still be inside the function of a disabled target whose
    // withdrawal timed out: it is not replaced under that call, and the old
    // entry is left as it is.
    if (existing != m_entries.end() && disableProviderFct(existing->second) != DPM_OK) {
      return DPM_STILL_ACTIVE;
    }
    Entry& old = m_entries.at(from);
    const bool wasEnabled = old.guard.enabled();
    if (disableProviderFct(old) != DPM_OK) {
      MOV_TRACE_ERR("Could not unregister provider function (%s)!", from.c_str());
      MOV_TRACE_ERR("..read function is still active after 1 second!");
      return DPM_STILL_ACTIVE;
    }
    Entry& target = m_entries[to];
    target.fct = old.fct;
    target.unit.store(old.unit.load(std::memory_order_relaxed), std::memory_order_relaxed);
    target.noConversion.store(old.noConversion.load(std::memory_order_relaxed), std::memory_order_relaxed);
    target.lastValue.store(old.lastValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
    target.token.store(old.token.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (wasEnabled) {
      target.guard.enable();
    }
  }
  return DPM_OK;
}

}  // namespace motion::core::data_mgr
