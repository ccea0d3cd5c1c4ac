/*
 * Keeps named cam tables in a fixed array of slots that configuration code edits while other
 * threads read them by index. m_mutex serializes lookups and edits by name; the indexed calls
 * avoid it and go through the atomic m_live pointer. Each slot's m_state arbitrates between both
 * sides: 0 is idle, a positive value counts users and -1 marks an edit. A table can therefore be
 * changed or removed only while nobody has it counted as in use.
 */
#include "motion/sync/cam_table_mgr.h"

#include "motion/sync/debug_trace.h"

namespace motion::sync {

using flexprofile::kCamTableMissing;

// The copy's traces carry the manager's source and the copy's name.
#define COPY_TRACE_ERR(...) \
  DebugTrace::doTrace(TraceType::TRACE_ERROR, "impl/cfg/cam_table_mgr", "copyAllCamTablesFrom", __LINE__, __VA_ARGS__)

CamTableMgr::~CamTableMgr() {
  for (CamTableObj& slot : m_camTables) {
    slot.m_live.store(nullptr, std::memory_order_release);
    slot.m_table.reset();
  }
}

// The caller must hold m_mutex. index is left untouched when the name is not found.
bool CamTableMgr::findLocked(const std::string& name, unsigned int& index) const {
  for (unsigned i = 0; i < CAM_TABLE_SLOTS; ++i) {
    const std::shared_ptr<CamTable>& table = m_camTables[i].m_table;
    if (table && table->getName() == name) {
      index = i;
      return true;
    }
  }
  return false;
}

// The acquire load pairs with the release store in fillSlotLocked, so a reader that sees the
// pointer also sees the finished table. The raw pointer keeps nothing alive; a usage count does,
// because it blocks the edit lock needed for removal.
CamTable* CamTableMgr::live(unsigned index) const {
  if (index >= CAM_TABLE_SLOTS) return nullptr;
  return m_camTables[index].m_live.load(std::memory_order_acquire);
}

void CamTableMgr::fillSlotLocked(unsigned index, const std::string& name) {
  // An empty slot's state is already 0 (a count taken by a racing reader
  // is given back at once), so it is not stored over here.
  CamTableObj& slot = m_camTables[index];
  slot.m_table = std::make_shared<CamTable>(name);
  // Published only once the table is complete.
  slot.m_live.store(slot.m_table.get(), std::memory_order_release);
  m_available.fetch_add(1, std::memory_order_relaxed);
}

// The caller holds m_mutex and the edit lock. The pointer goes first so that no new reader finds
// the table, and the state returns to 0 last, which ends the edit lock; releaseAfterEdit could not
// do it, as it refuses an empty slot.
void CamTableMgr::dropSlotLocked(unsigned index) {
  CamTableObj& slot = m_camTables[index];
  slot.m_live.store(nullptr, std::memory_order_release);
  slot.m_table.reset();
  m_available.fetch_sub(1, std::memory_order_relaxed);
  slot.m_state.store(0, std::memory_order_release);
}

std::vector<std::string> CamTableMgr::getCamTableNames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (const CamTableObj& slot : m_camTables) {
    if (slot.m_table) names.push_back(slot.m_table->getName());
  }
  return names;
}

// Needs no edit lock: edits also take m_mutex, so the copy is consistent even while the table is
// in use.
std::uint32_t CamTableMgr::getCamTable(const std::string& name, CamTableUserData& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  unsigned index = 0;
  if (!findLocked(name, index)) return CAM_TABLE_FAILED;
  return m_camTables[index].m_table->getCamTableUserData(out);
}

std::uint32_t CamTableMgr::setCamTable(const std::string& name, const CamTableUserData& in) {
  std::lock_guard<std::mutex> lock(m_mutex);
  unsigned index = 0;
  // The order matters, since index is only valid after a successful search. A table in use fails
  // here and stays unchanged.
  if (!findLocked(name, index) || !lockForEdit(index)) return CAM_TABLE_FAILED;
  const std::uint32_t result = m_camTables[index].m_table->setCamTableUserData(in);
  releaseAfterEdit(index);
  return result;
}

// Reserving can move the points to a new address, so this needs the edit lock just as a change of
// content does.
std::uint32_t CamTableMgr::setCamTableSize(const std::string& name, const unsigned int& size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  unsigned index = 0;
  if (!findLocked(name, index) || !lockForEdit(index)) return CAM_TABLE_FAILED;
  const std::uint32_t result = m_camTables[index].m_table->setCamTableSize(size);
  releaseAfterEdit(index);
  return result;
}

std::uint32_t CamTableMgr::removeCamTable(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  unsigned index = 0;
  if (!findLocked(name, index) || !lockForEdit(index)) return CAM_TABLE_FAILED;
  dropSlotLocked(index);
  return CAM_TABLE_OK;
}

// Takes the lowest free slot and refuses a name that already exists. The new table has no points
// until setCamTable fills it.
std::uint32_t CamTableMgr::addCamTable(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_available.load(std::memory_order_relaxed) >= CAM_TABLE_SLOTS) return CAM_TABLE_FAILED;
  unsigned index = 0;
  if (findLocked(name, index)) return CAM_TABLE_FAILED;
  for (unsigned i = 0; i < CAM_TABLE_SLOTS; ++i) {
    if (!m_camTables[i].m_table) {
      fillSlotLocked(i, name);
      return CAM_TABLE_OK;
    }
  }
  return CAM_TABLE_FAILED;
}

void CamTableMgr::clearCamTables() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (unsigned i = 0; i < CAM_TABLE_SLOTS; ++i) {
    if (!m_camTables[i].m_table) continue;
    // The library keeps addresses into a table it uses: such a table stays.
    if (!lockForEdit(i)) continue;
    dropSlotLocked(i);
  }
}

// Counts the occupied slots, not the free ones: it rises in fillSlotLocked and falls in
// dropSlotLocked.
std::uint32_t CamTableMgr::camTablesAvailable() { return m_available.load(std::memory_order_relaxed); }

// Must not be called with m_mutex held, because getCamIndexByName locks it and the mutex is not
// recursive.
bool CamTableMgr::getIdForName(const std::string& name, unsigned int& id) const {
  unsigned index = 0;
  if (!getCamIndexByName(name, index)) return false;
  id = convertIndexToId(index);
  return true;
}

// Only a snapshot, and false for an unknown name as well; a user may be counted right after it, so
// the edit methods still take their own lock.
bool CamTableMgr::camTableEditable(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  unsigned index = 0;
  return findLocked(name, index) && m_camTables[index].m_state.load(std::memory_order_acquire) == 0;
}

bool CamTableMgr::getDirtyFlag() const { return m_dirty.load(std::memory_order_relaxed); }
void CamTableMgr::clearDirtyFlag() { m_dirty.store(false, std::memory_order_relaxed); }
void CamTableMgr::setDirtyFlag() { m_dirty.store(true, std::memory_order_relaxed); }

void CamTableMgr::copyAllCamTablesFrom(const ICamTableMgr& source) {
  // Copying from itself would clear the tables before they are read.
  if (&source == this) return;
  clearCamTables();
  for (const std::string& name : source.getCamTableNames()) {
    CamTableUserData data;
    const std::uint32_t read = source.getCamTable(name, data);
    unsigned id = 0;
    // A negative signed result means failure; the id is only looked up after a successful read.
    const bool found = static_cast<std::int32_t>(read) >= 0 && source.getIdForName(name, id);
    if (!found || id == 0) {
      COPY_TRACE_ERR("Failed to get cam table data for table %s; res 0x%x; id=%u", name.c_str(), read,
                     found ? id : 0u);
      continue;
    }
    if (id > CAM_TABLE_SLOTS) continue;
    {
      // The slot is taken under the mutex, and only when it is free: a
      // table kept because it is in use is not replaced.
      std::lock_guard<std::mutex> lock(m_mutex);
      unsigned existing = 0;
      // The id is kept across the copy: id 3 goes to slot 2, so references by number still fit.
      // The lock ends with this block because setCamTable takes the same mutex.
      if (m_camTables[id - 1].m_table || findLocked(name, existing)) continue;
      fillSlotLocked(id - 1, name);
    }
    if (static_cast<std::int32_t>(setCamTable(name, data)) < 0) {
      COPY_TRACE_ERR("Failed to set cam table data for table %s", name.c_str());
    }
  }
}

std::uint32_t CamTableMgr::ulGetActTableLength(unsigned index, unsigned short* points) {
  CamTable* table = live(index);
  return table != nullptr ? table->getActTableLength(points) : kCamTableMissing;
}

// The length is in bytes, four per point, so 100 points give 400.
std::uint32_t CamTableMgr::ulGetLength(unsigned index, unsigned short* bytes) {
  CamTable* table = live(index);
  return table != nullptr ? table->getLength(bytes) : kCamTableMissing;
}

// Hands out the table's own storage, not a copy. Callers should hold a usage count for as long as
// they use the address.
std::uint32_t CamTableMgr::ulGetData(unsigned index, int** raw) {
  CamTable* table = live(index);
  return table != nullptr ? table->getData(raw) : kCamTableMissing;
}

std::uint32_t CamTableMgr::ulGetCoefficient(unsigned index, flexprofile::rFML_CAM_KOEFFI** record) {
  CamTable* table = live(index);
  return table != nullptr ? table->getCoefficient(record) : kCamTableMissing;
}

// A compare-and-swap loop rather than a plain add, because adding 1 to -1 would silently lift an
// edit lock. A failed exchange reloads value, so the loop ends as soon as an edit begins.
bool CamTableMgr::bIncrementUsageCounter(unsigned index) {
  if (live(index) == nullptr) return false;
  std::atomic<std::int32_t>& state = m_camTables[index].m_state;
  std::int32_t value = state.load(std::memory_order_acquire);
  while (value >= 0) {
    if (state.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      // Removed between the look and the count: give the count back.
      if (live(index) == nullptr) {
        state.fetch_sub(1, std::memory_order_acq_rel);
        return false;
      }
      return true;
    }
  }
  return false;
}

// Stops at 0, so a surplus call returns false instead of driving the state to -1, which would look
// like an edit.
bool CamTableMgr::bDecrementUsageCounter(unsigned index) {
  if (live(index) == nullptr) return false;
  std::atomic<std::int32_t>& state = m_camTables[index].m_state;
  std::int32_t value = state.load(std::memory_order_acquire);
  while (value > 0) {
    if (state.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
  }
  return false;
}

bool CamTableMgr::getCamIndexByName(const std::string& name, unsigned int& index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return findLocked(name, index);
}

// Succeeds only from 0 to -1: a single user is enough to refuse the edit, and so is another edit.
bool CamTableMgr::lockForEdit(unsigned int index) {
  if (live(index) == nullptr) return false;
  std::int32_t expected = 0;
  return m_camTables[index].m_state.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
}

// Changes only -1 back to 0, so a call without a matching lock cannot wipe out usage counts.
bool CamTableMgr::releaseAfterEdit(unsigned int index) {
  if (live(index) == nullptr) return false;
  std::int32_t expected = -1;
  return m_camTables[index].m_state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

}  // namespace motion::sync
