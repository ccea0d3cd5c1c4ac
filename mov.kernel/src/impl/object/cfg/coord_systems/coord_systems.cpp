/*
 * Stores named product coordinate systems, tool data, safe zones and affine transformations, and
 * hands them out without making readers hold a lock. Each entry is a shared pointer to a const
 * object: a change builds a new object and swaps the pointer under the mutex, so a reader keeps
 * the consistent state it fetched. SetsAndGroups carries this logic for product and tool sets and
 * adds groups, which are lists of set names. PCS and ToolData add the validators and the access to
 * single parts. Safe zones and affine sets follow the same scheme with one map each and no groups.
 */
#include "motion/core/cfg/coord_systems.h"

#include <algorithm>
#include <mutex>

#include "motion/core/obj_helper.h"

namespace motion::core::cfg {

namespace {

// Builds a pointer to a part that shares ownership of the whole set. The part stays valid as long
// as the caller holds the result, even if the set is replaced or removed meanwhile. The part must
// lie inside the given set.
template <typename Entry, typename Set>
std::shared_ptr<const Entry> alias(const std::shared_ptr<const Set>& set, const Entry* part) {
  if (!set) {
    return {};
  }
  return std::shared_ptr<const Entry>(set, part);
}

// Takes no lock itself, so the caller must hold the mutex of the map while the names are copied.
template <typename Map>
std::vector<std::string> keysOf(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& [name, value] : map) {
    names.push_back(name);
  }
  return names;
}

}  // namespace

// ---- sets and groups

template <typename Set>
typename SetsAndGroups<Set>::SetPtr SetsAndGroups<Set>::findSet(const std::string& name) const {
  // The lock covers only the lookup and the copy of the pointer. The object behind it is const, so
  // it can be read after the lock is gone.
  std::lock_guard<InheritMutex> lock(m_setsMutex);
  const auto it = m_sets.find(name);
  return it != m_sets.end() ? it->second : SetPtr();
}

template <typename Set>
bool SetsAndGroups<Set>::addSet(const std::string& name, const Set& set,
                                bool (*validate)(const std::string&, const Set&, dia::IDia*)) {
  // Methods that need both mutexes take the sets first and the groups second. Keep this order,
  // since the opposite order in one place could deadlock with the others.
  std::lock_guard<InheritMutex> sets(m_setsMutex);
  std::lock_guard<InheritMutex> groups(m_groupsMutex);
  // Sets and groups share one name space, so a name used by a group cannot be given to a set. The
  // validator runs last, only for a name that is free.
  if (m_sets.count(name) != 0 || m_groups.count(name) != 0 || !validate(name, set, m_dia)) {
    return false;
  }
  // The set is copied into a new object, so the caller's own set may change or go away afterwards.
  m_sets.emplace(name, std::make_shared<const Set>(set));
  setDirty();
  return true;
}

template <typename Set>
bool SetsAndGroups<Set>::replaceSet(const std::string& name, const Set& set,
                                    bool (*validate)(const std::string&, const Set&, dia::IDia*)) {
  // The groups mutex is not needed, because the name stays and groups refer to sets by name only.
  std::lock_guard<InheritMutex> lock(m_setsMutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end() || !validate(name, set, m_dia)) {
    return false;
  }
  // Readers that fetched the old object keep it; new lookups get the new one. Editing the old
  // object in place would change data under those readers.
  it->second = std::make_shared<const Set>(set);
  setDirty();
  return true;
}

template <typename Set>
template <typename Change>
bool SetsAndGroups<Set>::changeSet(const std::string& name, Change&& change) {
  // The lock is held from the lookup to the swap, so two changes to one set cannot overwrite each
  // other. The callback runs under this lock and should stay short.
  std::lock_guard<InheritMutex> lock(m_setsMutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return false;
  }
  // The change works on a private copy. If the callback returns false, the copy is dropped and the
  // stored set is exactly as before, even if the callback had already edited something.
  auto copy = std::make_shared<Set>(*it->second);
  if (!change(*copy)) {
    return false;
  }
  it->second = std::move(copy);
  setDirty();
  return true;
}

template <typename Set>
bool SetsAndGroups<Set>::removeSet(const std::string& name) {
  std::lock_guard<InheritMutex> sets(m_setsMutex);
  std::lock_guard<InheritMutex> groups(m_groupsMutex);
  if (m_sets.erase(name) == 0) {
    return false;
  }
  // The groups are edited with both locks still held, so nobody can see the set gone before its
  // groups are updated. A group that loses its last member stays as an empty group.
  for (auto& [group, members] : m_groups) {
    const auto first = std::find(members.begin(), members.end(), name);
    if (first != members.end()) {
      members.erase(first);
    }
  }
  setDirty();
  return true;
}

template <typename Set>
void SetsAndGroups<Set>::removeAll() {
  // Groups are cleared together with the sets, as they would otherwise list names that no longer
  // exist.
  std::lock_guard<InheritMutex> sets(m_setsMutex);
  std::lock_guard<InheritMutex> groups(m_groupsMutex);
  m_sets.clear();
  m_groups.clear();
  setDirty();
}

template <typename Set>
std::vector<std::string> SetsAndGroups<Set>::setNames() const {
  std::lock_guard<InheritMutex> lock(m_setsMutex);
  return keysOf(m_sets);
}

template <typename Set>
bool SetsAndGroups<Set>::addGroup(const std::string& name, const std::vector<std::string>& members) {
  // Both locks are needed although only a group is added, because the name must be free among the
  // sets too. The member names are stored as given.
  std::lock_guard<InheritMutex> sets(m_setsMutex);
  std::lock_guard<InheritMutex> groups(m_groupsMutex);
  if (m_groups.count(name) != 0 || m_sets.count(name) != 0) {
    return false;
  }
  m_groups.emplace(name, members);
  setDirty();
  return true;
}

template <typename Set>
bool SetsAndGroups<Set>::getGroup(const std::string& name, std::vector<std::string>& members) const {
  // The member list is copied under the lock. For an unknown group the caller's vector is left
  // unchanged.
  std::lock_guard<InheritMutex> lock(m_groupsMutex);
  const auto it = m_groups.find(name);
  if (it == m_groups.end()) {
    return false;
  }
  members = it->second;
  return true;
}

template <typename Set>
bool SetsAndGroups<Set>::setGroup(const std::string& name, const std::vector<std::string>& members) {
  // Replaces the whole list rather than adding to it. The group must exist already; new ones go
  // through addGroup.
  std::lock_guard<InheritMutex> lock(m_groupsMutex);
  const auto it = m_groups.find(name);
  if (it == m_groups.end()) {
    return false;
  }
  it->second = members;
  setDirty();
  return true;
}

template <typename Set>
bool SetsAndGroups<Set>::removeGroup(const std::string& name) {
  // Only the group goes away; the sets it lists remain.
  std::lock_guard<InheritMutex> lock(m_groupsMutex);
  if (m_groups.erase(name) == 0) {
    return false;
  }
  setDirty();
  return true;
}

template <typename Set>
void SetsAndGroups<Set>::removeAllGroups() {
  std::lock_guard<InheritMutex> lock(m_groupsMutex);
  m_groups.clear();
}

template <typename Set>
std::vector<std::string> SetsAndGroups<Set>::groupNames() const {
  std::lock_guard<InheritMutex> lock(m_groupsMutex);
  return keysOf(m_groups);
}

// The member functions are defined in this source file, so other sources can link to them only
// through these instantiations, and a new set type needs a line here. changeSet is a template of
// its own and is not covered; its uses below instantiate it.
template class SetsAndGroups<PCSSet>;
template class SetsAndGroups<ToolDataSet>;

// ---- product coordinate systems

namespace {
// These prefixes end in a slash, so a path is prefix, set name and part, for example
// "motion/cfg/coord-systems/pcs/sets/" + "A" + "/offset-xyz".
const std::string PCS_SETS = "motion/cfg/coord-systems/pcs/sets/";
const std::string TOOL_SETS = "motion/cfg/functions/tool-data/sets/";
}  // namespace

// Fails if the name is already in use by a set or a group, or if validation refuses the set.
bool PCS::addPCSSet(const std::string& name, const PCSSet& set) {
  return addSet(name, set, &ObjHelper::validatePCSSet);
}

// Replaces an existing set as a whole and fails for an unknown name, so it never creates one.
bool PCS::setPCSSet(const std::string& name, const PCSSet& set) {
  return replaceSet(name, set, &ObjHelper::validatePCSSet);
}

// Copies the whole set for the caller. The copy is made outside the lock, which works because the
// fetched object no longer changes.
bool PCS::getPCSSet(const std::string& name, PCSSet& set) const {
  const SetPtr found = findSet(name);
  if (!found) {
    return false;
  }
  set = *found;
  return true;
}

// Points to the first of three entries in the stored set. The pointer keeps that state of the set
// alive and does not follow later changes, so fetch it again to see them. Null means an unknown
// name.
std::shared_ptr<const PCSEntry> PCS::getPCSOffsetXyz(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? alias(s, s->offsetXyz) : nullptr;
}
std::shared_ptr<const PCSEntry> PCS::getPCSRotationZyz(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? alias(s, s->rotationZyz) : nullptr;
}
std::shared_ptr<const PCSEntry> PCS::getPCSAddOffset(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? alias(s, s->addOffset) : nullptr;
}

// The caller must supply at least three entries, as the length cannot be checked from a pointer.
// Validation happens inside the change, after the name was found and before anything is copied.
bool PCS::setPCSOffsetXyz(const std::string& name, const PCSEntry* entries) {
  if (entries == nullptr) {
    return false;
  }
  return changeSet(name, [&](PCSSet& s) {
    if (!ObjHelper::validatePCSSetPart(PCS_SETS + name + "/offset-xyz", entries, 3, UNIT_OBJ_LINEAR, m_dia)) {
      return false;
    }
    std::copy(entries, entries + 3, s.offsetXyz);
    return true;
  });
}
bool PCS::setPCSRotationZyz(const std::string& name, const PCSEntry* entries) {
  if (entries == nullptr) {
    return false;
  }
  return changeSet(name, [&](PCSSet& s) {
    if (!ObjHelper::validatePCSSetPart(PCS_SETS + name + "/orientation", entries, 3, UNIT_OBJ_ROTATIONAL, m_dia)) {
      return false;
    }
    std::copy(entries, entries + 3, s.rotationZyz);
    return true;
  });
}
// Unlike the two parts above, this one has ten entries and is validated with UNIT_OBJ_ANY instead
// of a fixed linear or rotational kind.
bool PCS::setPCSAddOffset(const std::string& name, const PCSEntry* entries) {
  if (entries == nullptr) {
    return false;
  }
  return changeSet(name, [&](PCSSet& s) {
    if (!ObjHelper::validatePCSSetPart(PCS_SETS + name + "/offset-aux", entries, 10, UNIT_OBJ_ANY, m_dia)) {
      return false;
    }
    std::copy(entries, entries + 10, s.addOffset);
    return true;
  });
}

// False stands both for a set that is not relative and for an unknown name. Use getPCSSet where
// the difference matters.
bool PCS::getPCSrel(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s && s->relative;
}

// Either value is valid, so the callback always returns true and the call fails only for an
// unknown name.
bool PCS::setPCSrel(const std::string& name, bool relative) {
  return changeSet(name, [relative](PCSSet& s) {
    s.relative = relative;
    return true;
  });
}

// The methods from here to the group names only forward to SetsAndGroups, where locking and name
// rules are kept.
bool PCS::removePCSSet(const std::string& name) { return removeSet(name); }
void PCS::remAllPCSData() { removeAll(); }
std::vector<std::string> PCS::getPCSSetNames() const { return setNames(); }
bool PCS::addPCSGroup(const std::string& name, const std::vector<std::string>& sets) { return addGroup(name, sets); }
bool PCS::getPCSGroup(const std::string& name, std::vector<std::string>& sets) const { return getGroup(name, sets); }
bool PCS::setPCSGroup(const std::string& name, const std::vector<std::string>& sets) { return setGroup(name, sets); }
bool PCS::removePCSGroup(const std::string& name) { return removeGroup(name); }
void PCS::remAllPCSGroups() { removeAllGroups(); }
std::vector<std::string> PCS::getPCSGroupNames() const { return groupNames(); }

// ---- tool data

bool ToolData::removeToolDataSet(const std::string& name) { return removeSet(name); }
void ToolData::removeAllToolData() { removeAll(); }
std::vector<std::string> ToolData::getToolDataSetNames() const { return setNames(); }
bool ToolData::addToolDataGroup(const std::string& name, const std::vector<std::string>& sets) {
  return addGroup(name, sets);
}
bool ToolData::getToolDataGroup(const std::string& name, std::vector<std::string>& sets) const {
  return getGroup(name, sets);
}
bool ToolData::setToolDataGroup(const std::string& name, const std::vector<std::string>& sets) {
  return setGroup(name, sets);
}
bool ToolData::removeToolDataGroup(const std::string& name) { return removeGroup(name); }
void ToolData::removeAllToolDataGroups() { removeAllGroups(); }
std::vector<std::string> ToolData::getToolDataGroupNames() const { return groupNames(); }

// Tool sets follow the same path as product sets, with their own validator. A name needs to be
// unique only within the tool data, since each object has its own maps.
bool ToolData::addToolDataSet(const std::string& name, const ToolDataSet& set) {
  return addSet(name, set, &ObjHelper::validateToolDataSet);
}

bool ToolData::setToolDataSet(const std::string& name, const ToolDataSet& set) {
  return replaceSet(name, set, &ObjHelper::validateToolDataSet);
}

// On an unknown name the caller's set is not written, so the result must be checked before using
// it.
bool ToolData::getToolDataSet(const std::string& name, ToolDataSet& set) const {
  const SetPtr found = findSet(name);
  if (!found) {
    return false;
  }
  set = *found;
  return true;
}

std::shared_ptr<const ToolDataEntry> ToolData::getToolDataOffsetXyz(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? alias(s, s->offsetXyz) : nullptr;
}
std::shared_ptr<const ToolDataEntry> ToolData::getToolDataRotationZyz(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? alias(s, s->rotationZyz) : nullptr;
}
// The radius is kept as an array, of which setToolDataRadius fills element 0, so it can be handed
// out in the same way as the other parts.
std::shared_ptr<const ToolDataEntry> ToolData::getToolDataRadius(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? alias(s, s->radius) : nullptr;
}

// Reads exactly three entries from the pointer. If one is refused, none of them is stored, since
// the copy starts only after the check of the whole part.
bool ToolData::setToolDataOffsetXyz(const std::string& name, const ToolDataEntry* entries) {
  if (entries == nullptr) {
    return false;
  }
  return changeSet(name, [&](ToolDataSet& s) {
    if (!ObjHelper::validateToolDataSetPart(TOOL_SETS + name + "/offset", entries, 3, UNIT_OBJ_LINEAR, m_dia)) {
      return false;
    }
    std::copy(entries, entries + 3, s.offsetXyz);
    return true;
  });
}
bool ToolData::setToolDataRotationZyz(const std::string& name, const ToolDataEntry* entries) {
  if (entries == nullptr) {
    return false;
  }
  return changeSet(name, [&](ToolDataSet& s) {
    if (!ObjHelper::validateToolDataSetPart(TOOL_SETS + name + "/orientation", entries, 3, UNIT_OBJ_ROTATIONAL,
                                            m_dia)) {
      return false;
    }
    std::copy(entries, entries + 3, s.rotationZyz);
    return true;
  });
}
// Takes one entry by reference, so there is no null check; its address is passed to the validator
// as a part of length 1.
bool ToolData::setToolDataRadius(const std::string& name, const ToolDataEntry& entry) {
  return changeSet(name, [&](ToolDataSet& s) {
    if (!ObjHelper::validateToolDataSetPart(TOOL_SETS + name + "/radius", &entry, 1, UNIT_OBJ_LINEAR, m_dia)) {
      return false;
    }
    s.radius[0] = entry;
    return true;
  });
}

// UNDEF is the answer for an unknown name, and a set that holds UNDEF looks the same.
ToolDataEdgeOri ToolData::getToolDataEdgeOri(const std::string& name) const {
  const SetPtr s = findSet(name);
  return s ? s->edgeOri : ToolDataEdgeOri::UNDEF;
}

bool ToolData::setToolDataEdgeOri(const std::string& name, ToolDataEdgeOri edgeOri) {
  return changeSet(name, [edgeOri](ToolDataSet& s) {
    s.edgeOri = edgeOri;
    return true;
  });
}

// ---- safe zones

std::shared_ptr<const SafeZone> SafeZones::find(const std::string& name) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_zones.find(name);
  return it != m_zones.end() ? it->second : nullptr;
}

// Lookup, validation and insert share one lock, so the name cannot be taken by another thread in
// between. An existing zone is not overwritten.
bool SafeZones::addSafeZone(const std::string& name, const SafeZone& zone) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (m_zones.count(name) != 0 || !ObjHelper::validateSafeZone(name, zone, m_dia)) {
    return false;
  }
  m_zones.emplace(name, std::make_shared<const SafeZone>(zone));
  m_dirty.store(true, std::memory_order_release);
  return true;
}

bool SafeZones::getSafeZone(const std::string& name, SafeZone& zone) const {
  const auto found = find(name);
  if (!found) {
    return false;
  }
  zone = *found;
  return true;
}

// The zone must exist. If validation fails, the old zone stays in use and the dirty flag is not
// raised.
bool SafeZones::setSafeZone(const std::string& name, const SafeZone& zone) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_zones.find(name);
  if (it == m_zones.end() || !ObjHelper::validateSafeZone(name, zone, m_dia)) {
    return false;
  }
  it->second = std::make_shared<const SafeZone>(zone);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

bool SafeZones::removeSafeZone(const std::string& name) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (m_zones.erase(name) == 0) {
    return false;
  }
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// Pointers handed out earlier remain usable after this, as each of them holds its zone alive.
void SafeZones::remAllSafeZones() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_zones.clear();
  m_dirty.store(true, std::memory_order_release);
}

std::vector<std::string> SafeZones::getSafeZoneNames() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return keysOf(m_zones);
}

// Returns the box only for a zone with geometry 0, the value setSafeZoneBox sets. Null therefore
// means either an unknown name or a zone of another geometry.
std::shared_ptr<const SafeZoneBoxEntry> SafeZones::getSafeZoneBox(const std::string& name) const {
  const auto zone = find(name);
  if (!zone || zone->geometry != 0) {
    return {};
  }
  return alias(zone, zone->box);
}

// The caller must supply SAFE_ZONE_BOX_ENTRIES entries; the pointer carries no length.
bool SafeZones::setSafeZoneBox(const std::string& name, const SafeZoneBoxEntry* box) {
  if (box == nullptr) {
    return false;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_zones.find(name);
  if (it == m_zones.end()) {
    return false;
  }
  auto copy = std::make_shared<SafeZone>(*it->second);
  std::copy(box, box + SAFE_ZONE_BOX_ENTRIES, copy->box);
  // Writing a box also switches the zone to box geometry. This has to happen before validation, so
  // that the zone is checked in the form in which it will be stored.
  copy->geometry = 0;
  // The copy is checked as a whole, together with the fields the box did not touch. On failure it
  // is dropped and the stored zone is unaffected.
  if (!ObjHelper::validateSafeZone(name, *copy, m_dia)) {
    return false;
  }
  it->second = std::move(copy);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// For an unknown name the result is a value-initialised CmdTargetCOS, not an error.
cmd::kin::CmdTargetCOS SafeZones::getSafeZoneCOS(const std::string& name) const {
  const auto zone = find(name);
  return zone ? zone->cos : cmd::kin::CmdTargetCOS{};
}

// The value 0 is refused before the lookup. Other values are stored without running the zone
// validator.
bool SafeZones::setSafeZoneCOS(const std::string& name, cmd::kin::CmdTargetCOS cos) {
  if (static_cast<std::int32_t>(cos) == 0) {
    return false;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_zones.find(name);
  if (it == m_zones.end()) {
    return false;
  }
  // The stored zone is const and may be in use by readers, so even a single field is changed on a
  // copy that then takes its place.
  auto copy = std::make_shared<SafeZone>(*it->second);
  copy->cos = cos;
  it->second = std::move(copy);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

SafeZoneType SafeZones::getSafeZoneType(const std::string& name) const {
  const auto zone = find(name);
  return zone ? zone->type : SafeZoneType::UNDEF;
}

// UNDEF cannot be set, as getSafeZoneType uses it to report an unknown name.
bool SafeZones::setSafeZoneType(const std::string& name, SafeZoneType type) {
  if (type == SafeZoneType::UNDEF) {
    return false;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_zones.find(name);
  if (it == m_zones.end()) {
    return false;
  }
  auto copy = std::make_shared<SafeZone>(*it->second);
  copy->type = type;
  it->second = std::move(copy);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// ---- affine coordinate systems

std::shared_ptr<const AffCrdTrafoSet> AffCrdTrafoSets::find(const std::string& name) const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  return it != m_sets.end() ? it->second : nullptr;
}

// m_setPath goes to the validator along with the name, so the object's own location in the
// configuration is part of the check.
bool AffCrdTrafoSets::addTrafoSet(const std::string& name, const AffCrdTrafoSet& set) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (m_sets.count(name) != 0 || !ObjHelper::validateAffCrdTrafoSet(name, set, m_dia, m_setPath)) {
    return false;
  }
  m_sets.emplace(name, std::make_shared<const AffCrdTrafoSet>(set));
  m_dirty.store(true, std::memory_order_release);
  return true;
}

bool AffCrdTrafoSets::getTrafoSet(const std::string& name, AffCrdTrafoSet& set) const {
  const auto found = find(name);
  if (!found) {
    return false;
  }
  set = *found;
  return true;
}

// Replaces offset, rotation and additional offset in one step, so a reader never gets a mix of old
// and new parts. Use the part setters to change just one.
bool AffCrdTrafoSets::setTrafoSet(const std::string& name, const AffCrdTrafoSet& set) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end() || !ObjHelper::validateAffCrdTrafoSet(name, set, m_dia, m_setPath)) {
    return false;
  }
  it->second = std::make_shared<const AffCrdTrafoSet>(set);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// There are no groups here, so removing a set needs no further cleanup.
bool AffCrdTrafoSets::removeTrafoSet(const std::string& name) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (m_sets.erase(name) == 0) {
    return false;
  }
  m_dirty.store(true, std::memory_order_release);
  return true;
}

void AffCrdTrafoSets::remAllTrafoData() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_sets.clear();
  m_dirty.store(true, std::memory_order_release);
}

std::vector<std::string> AffCrdTrafoSets::getTrafoSetNames() const {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return keysOf(m_sets);
}

// As with the product sets, the pointer shares ownership of the set it was taken from and is null
// for an unknown name.
std::shared_ptr<const AffCrdTrafoEntry> AffCrdTrafoSets::getTrafoOffsetXyz(const std::string& name) const {
  const auto s = find(name);
  return s ? alias(s, s->offsetXyz) : nullptr;
}
std::shared_ptr<const AffCrdTrafoEntry> AffCrdTrafoSets::getTrafoRotationZyz(const std::string& name) const {
  const auto s = find(name);
  return s ? alias(s, s->rotationZyz) : nullptr;
}
std::shared_ptr<const AffCrdTrafoEntry> AffCrdTrafoSets::getTrafoAddOffset(const std::string& name) const {
  const auto s = find(name);
  return s ? alias(s, s->addOffset) : nullptr;
}

// Shared setter for the three parts. The part number indexes the three tables and must be 0, 1 or
// 2, since it is not checked; the wrappers below pass exactly these. Part 2, for example, means
// "/offset-aux", 10 entries and UNIT_OBJ_ANY.
bool AffCrdTrafoSets::setPart(const std::string& name, int part, const AffCrdTrafoEntry* entries) {
  static const char* const SUFFIX[] = {"/offset-xyz", "/orientation", "/offset-aux"};
  static const std::uint32_t COUNT[] = {3, 3, 10};
  static const UnitObjType KIND[] = {UNIT_OBJ_LINEAR, UNIT_OBJ_ROTATIONAL, UNIT_OBJ_ANY};
  if (entries == nullptr) {
    return false;
  }
  std::lock_guard<InheritMutex> lock(m_mutex);
  const auto it = m_sets.find(name);
  if (it == m_sets.end()) {
    return false;
  }
  // The slash before the name is added here, unlike with the PCS and tool prefixes, which already
  // end in one.
  const std::string path = std::string(m_setPath) + "/" + name + SUFFIX[part];
  if (!ObjHelper::validateAffCrdTrafoSetPart(path, entries, COUNT[part], KIND[part], m_dia)) {
    return false;
  }
  // The copy is made only after the entries were accepted, so a refused call costs no allocation
  // of a set.
  auto copy = std::make_shared<AffCrdTrafoSet>(*it->second);
  // This choice has to match the order of the tables above. Otherwise, ten entries could be
  // written into an array meant for three.
  AffCrdTrafoEntry* target = part == 0 ? copy->offsetXyz : part == 1 ? copy->rotationZyz : copy->addOffset;
  std::copy(entries, entries + COUNT[part], target);
  it->second = std::move(copy);
  m_dirty.store(true, std::memory_order_release);
  return true;
}

// The numbers 0, 1 and 2 in these wrappers are the table positions in setPart and must change
// together with them.
bool AffCrdTrafoSets::setTrafoOffsetXyz(const std::string& name, const AffCrdTrafoEntry* entries) {
  return setPart(name, 0, entries);
}
bool AffCrdTrafoSets::setTrafoRotationZyz(const std::string& name, const AffCrdTrafoEntry* entries) {
  return setPart(name, 1, entries);
}
bool AffCrdTrafoSets::setTrafoAddOffset(const std::string& name, const AffCrdTrafoEntry* entries) {
  return setPart(name, 2, entries);
}

}  // namespace motion::core::cfg
