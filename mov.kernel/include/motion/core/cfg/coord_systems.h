/*
 * Keeps the named coordinate data of the system in maps from name to set, with an abstract
 * interface in front of every store. Data enters through an add or set call, and a partial setter
 * changes one piece of a set that is already stored. Readers receive either a copy or a pointer
 * that stays valid on its own. Product coordinate systems and tool data share one template that
 * also handles groups, while safe zones and the camera and belt transformations hold a single map.
 * A dirty flag per store tells a caller that polls it that something changed, and stays up until
 * that caller clears it.
 */
#pragma once
// Named sets of the system configuration: product coordinate systems and
// tool data (sets and groups), safe zones, camera and belt coordinate
// systems. Each guards its maps with a priority-inheriting mutex. Stored
// sets are immutable and shared: a getter hands out a copy or a shared
// pointer, and a replacement never frees a set a reader still holds.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cfg/coord_sets.h"
#include "motion/core/semaphore.h"

namespace motion::core::dia {
// A forward declaration is enough because this header only passes and stores IDia pointers.
class IDia;
}

namespace motion::core::cfg {

// Access to product coordinate systems without exposing the store behind them. Names are the only
// keys, and the bool results report whether a call succeeded. The partial setters work on one
// field of a set, so two callers that change different fields need not read and rewrite the whole
// set themselves.
class IPcs {
 public:
  virtual ~IPcs() = default;
  virtual bool getDirtyFlag() const = 0;
  // Clearing is a separate call from reading the flag. A change that falls between the two has its
  // mark wiped as well, so a caller that saves the data should clear first and read the sets
  // afterwards; a later change then raises the flag again.
  virtual void clearDirtyFlag() = 0;
  virtual bool addPCSSet(const std::string& name, const PCSSet& set) = 0;
  virtual bool getPCSSet(const std::string& name, PCSSet& set) const = 0;
  virtual bool setPCSSet(const std::string& name, const PCSSet& set) = 0;
  virtual bool removePCSSet(const std::string& name) = 0;
  virtual void remAllPCSData() = 0;
  virtual std::vector<std::string> getPCSSetNames() const = 0;
  // The pointer type names a single entry, but offsetXyz is an array of three, so valid indexes
  // are 0 to 2. The values are those of the set at the time of the call: if the offset is replaced
  // later, this pointer still shows the old numbers and must be fetched again.
  virtual std::shared_ptr<const PCSEntry> getPCSOffsetXyz(const std::string& name) const = 0;
  // No length travels with the raw pointer. The field it fills has three entries, so the caller
  // must supply three, even to change only one of them.
  virtual bool setPCSOffsetXyz(const std::string& name, const PCSEntry* entries) = 0;
  virtual std::shared_ptr<const PCSEntry> getPCSRotationZyz(const std::string& name) const = 0;
  virtual bool setPCSRotationZyz(const std::string& name, const PCSEntry* entries) = 0;
  virtual std::shared_ptr<const PCSEntry> getPCSAddOffset(const std::string& name) const = 0;
  // Unlike the offset and rotation, this part has ten entries, so an array of three is too short
  // here.
  virtual bool setPCSAddOffset(const std::string& name, const PCSEntry* entries) = 0;
  // The return value is the flag itself, which leaves no separate result for an unknown name;
  // getPCSSet has a bool beside its output for that.
  virtual bool getPCSrel(const std::string& name) const = 0;
  virtual bool setPCSrel(const std::string& name, bool relative) = 0;
  // A group is a list of set names, not of set contents, so editing a member set does not require
  // the group to be rewritten.
  virtual bool addPCSGroup(const std::string& name, const std::vector<std::string>& sets) = 0;
  virtual bool getPCSGroup(const std::string& name, std::vector<std::string>& sets) const = 0;
  virtual bool setPCSGroup(const std::string& name, const std::vector<std::string>& sets) = 0;
  virtual bool removePCSGroup(const std::string& name) = 0;
  virtual void remAllPCSGroups() = 0;
  virtual std::vector<std::string> getPCSGroupNames() const = 0;
};

// The same pattern as for product coordinate systems, applied to tools: whole sets, parts of sets
// and groups of set names. Tool sets have a radius and an edge orientation in place of the
// additional offsets and the relative flag.
class IToolData {
 public:
  virtual ~IToolData() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool addToolDataSet(const std::string& name, const ToolDataSet& set) = 0;
  virtual bool getToolDataSet(const std::string& name, ToolDataSet& set) const = 0;
  virtual bool setToolDataSet(const std::string& name, const ToolDataSet& set) = 0;
  virtual bool removeToolDataSet(const std::string& name) = 0;
  virtual void removeAllToolData() = 0;
  virtual std::vector<std::string> getToolDataSetNames() const = 0;
  virtual std::shared_ptr<const ToolDataEntry> getToolDataOffsetXyz(const std::string& name) const = 0;
  virtual bool setToolDataOffsetXyz(const std::string& name, const ToolDataEntry* entries) = 0;
  virtual std::shared_ptr<const ToolDataEntry> getToolDataRotationZyz(const std::string& name) const = 0;
  virtual bool setToolDataRotationZyz(const std::string& name, const ToolDataEntry* entries) = 0;
  virtual std::shared_ptr<const ToolDataEntry> getToolDataRadius(const std::string& name) const = 0;
  // Takes one entry by reference, not an array, because the radius field has exactly one element;
  // the getter still returns a pointer, of which only index 0 is valid.
  virtual bool setToolDataRadius(const std::string& name, const ToolDataEntry& entry) = 0;
  // UNDEF (0) is the only named value, yet the enum has a fixed 32-bit base, so other configured
  // numbers can be held and must not be assumed away in a switch.
  virtual ToolDataEdgeOri getToolDataEdgeOri(const std::string& name) const = 0;
  virtual bool setToolDataEdgeOri(const std::string& name, ToolDataEdgeOri edgeOri) = 0;
  virtual bool addToolDataGroup(const std::string& name, const std::vector<std::string>& sets) = 0;
  virtual bool getToolDataGroup(const std::string& name, std::vector<std::string>& sets) const = 0;
  virtual bool setToolDataGroup(const std::string& name, const std::vector<std::string>& sets) = 0;
  virtual bool removeToolDataGroup(const std::string& name) = 0;
  virtual void removeAllToolDataGroups() = 0;
  virtual std::vector<std::string> getToolDataGroupNames() const = 0;
};

// Zones have no groups. Besides the whole zone, the box, the coordinate system and the type can be
// changed one at a time; geometry has no setter of its own and is changed through setSafeZone.
class ISafeZones {
 public:
  virtual ~ISafeZones() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool addSafeZone(const std::string& name, const SafeZone& zone) = 0;
  virtual bool getSafeZone(const std::string& name, SafeZone& zone) const = 0;
  virtual bool setSafeZone(const std::string& name, const SafeZone& zone) = 0;
  virtual bool removeSafeZone(const std::string& name) = 0;
  virtual void remAllSafeZones() = 0;
  virtual std::vector<std::string> getSafeZoneNames() const = 0;
  virtual std::shared_ptr<const SafeZoneBoxEntry> getSafeZoneBox(const std::string& name) const = 0;
  // The box is always handled as a full array of SAFE_ZONE_BOX_ENTRIES, that is 16 entries,
  // whichever of them are active. A caller that wants to limit three axes still passes 16 and
  // leaves active false in the other 13.
  virtual bool setSafeZoneBox(const std::string& name, const SafeZoneBoxEntry* box) = 0;
  // The enum is only declared, not defined, by the headers used here, so code that needs the
  // enumerator names must include its definition. A default-constructed zone holds 0, which means
  // not set.
  virtual cmd::kin::CmdTargetCOS getSafeZoneCOS(const std::string& name) const = 0;
  virtual bool setSafeZoneCOS(const std::string& name, cmd::kin::CmdTargetCOS cos) = 0;
  virtual SafeZoneType getSafeZoneType(const std::string& name) const = 0;
  virtual bool setSafeZoneType(const std::string& name, SafeZoneType type) = 0;
};

// Common interface for the affine transformations of camera and belt coordinate systems. As the
// sets have the same layout, code written against it works for either kind.
class IAffCrdTrafoSets {
 public:
  virtual ~IAffCrdTrafoSets() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual bool addTrafoSet(const std::string& name, const AffCrdTrafoSet& set) = 0;
  virtual bool getTrafoSet(const std::string& name, AffCrdTrafoSet& set) const = 0;
  virtual bool setTrafoSet(const std::string& name, const AffCrdTrafoSet& set) = 0;
  virtual bool removeTrafoSet(const std::string& name) = 0;
  virtual void remAllTrafoData() = 0;
  virtual std::vector<std::string> getTrafoSetNames() const = 0;
  virtual std::shared_ptr<const AffCrdTrafoEntry> getTrafoOffsetXyz(const std::string& name) const = 0;
  // The caller's array must match the part it replaces: three entries for offset and rotation, ten
  // for the additional offsets. The length is not passed, so a wrong size cannot be detected from
  // the arguments.
  virtual bool setTrafoOffsetXyz(const std::string& name, const AffCrdTrafoEntry* entries) = 0;
  virtual std::shared_ptr<const AffCrdTrafoEntry> getTrafoRotationZyz(const std::string& name) const = 0;
  virtual bool setTrafoRotationZyz(const std::string& name, const AffCrdTrafoEntry* entries) = 0;
  virtual std::shared_ptr<const AffCrdTrafoEntry> getTrafoAddOffset(const std::string& name) const = 0;
  virtual bool setTrafoAddOffset(const std::string& name, const AffCrdTrafoEntry* entries) = 0;
};

// Sets and groups of one kind; the lock order is sets before groups.
template <typename Set>
class SetsAndGroups {
 public:
  // The diagnosis pointer is borrowed, not owned, and must stay valid as long as this object uses
  // it.
  [[gnu::visibility("hidden")]] explicit SetsAndGroups(dia::IDia* dia) : m_dia(dia) {}

 protected:
  using SetPtr = std::shared_ptr<const Set>;

  // Returns shared ownership, so the caller can go on reading the set after the lock is released,
  // even if another thread replaces or removes the name in the meantime.
  [[gnu::visibility("hidden")]] SetPtr findSet(const std::string& name) const;
  // The validator is a plain function pointer and cannot capture state, so the name, the candidate
  // set and the diagnosis object are handed to it as arguments. This is how one template serves
  // sets with different rules.
  [[gnu::visibility("hidden")]] bool addSet(const std::string& name, const Set& set, bool (*validate)(const std::string&, const Set&, dia::IDia*));
  [[gnu::visibility("hidden")]] bool replaceSet(const std::string& name, const Set& set,
                  bool (*validate)(const std::string&, const Set&, dia::IDia*));
  // Stored sets are const, so a partial change edits a copy and then swaps the pointer. The
  // callable must both edit and check that copy, and must return false to have it rejected;
  // otherwise a half-valid set could reach readers.
  template <typename Change>
  [[gnu::visibility("hidden")]] bool changeSet(const std::string& name, Change&& change);  // change(copy) -> bool validated
  [[gnu::visibility("hidden")]] bool removeSet(const std::string& name);
  [[gnu::visibility("hidden")]] void removeAll();
  [[gnu::visibility("hidden")]] std::vector<std::string> setNames() const;
  [[gnu::visibility("hidden")]] bool addGroup(const std::string& name, const std::vector<std::string>& sets);
  [[gnu::visibility("hidden")]] bool getGroup(const std::string& name, std::vector<std::string>& sets) const;
  [[gnu::visibility("hidden")]] bool setGroup(const std::string& name, const std::vector<std::string>& sets);
  [[gnu::visibility("hidden")]] bool removeGroup(const std::string& name);
  [[gnu::visibility("hidden")]] void removeAllGroups();
  [[gnu::visibility("hidden")]] std::vector<std::string> groupNames() const;
  // Call this after the map has been changed. The release store pairs with the acquire load in
  // getDirtyFlag, so a thread that sees true also sees the writes made before it; raising the flag
  // earlier would lose that guarantee.
  [[gnu::visibility("hidden")]] void setDirty() { m_dirty.store(true, std::memory_order_release); }

  // Mutable because the const getters have to lock too.
  mutable InheritMutex m_setsMutex;
  mutable InheritMutex m_groupsMutex;
  // The pointee is const, so a change means storing a new pointer under the name, never writing
  // through the old one. Being a std::map, it iterates in name order, not in the order of
  // insertion.
  std::map<std::string, SetPtr> m_sets;
  // Only names are stored, so the entry itself neither keeps a set alive nor proves that it
  // exists.
  std::map<std::string, std::vector<std::string>> m_groups;
  // One flag covers sets and groups together: it tells that something changed, not which of the
  // two maps.
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
};

// Joins the public interface to the shared template. The base is private, so outside code cannot
// reach the maps or mutexes, nor convert a PCS to its template base.
class PCS : public IPcs, private SetsAndGroups<PCSSet> {
 public:
  explicit PCS(dia::IDia* dia) : SetsAndGroups<PCSSet>(dia) {}
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  bool addPCSSet(const std::string& name, const PCSSet& set) override;
  bool getPCSSet(const std::string& name, PCSSet& set) const override;
  bool setPCSSet(const std::string& name, const PCSSet& set) override;
  bool removePCSSet(const std::string& name) override;
  void remAllPCSData() override;
  std::vector<std::string> getPCSSetNames() const override;
  std::shared_ptr<const PCSEntry> getPCSOffsetXyz(const std::string& name) const override;
  bool setPCSOffsetXyz(const std::string& name, const PCSEntry* entries) override;
  std::shared_ptr<const PCSEntry> getPCSRotationZyz(const std::string& name) const override;
  bool setPCSRotationZyz(const std::string& name, const PCSEntry* entries) override;
  std::shared_ptr<const PCSEntry> getPCSAddOffset(const std::string& name) const override;
  bool setPCSAddOffset(const std::string& name, const PCSEntry* entries) override;
  bool getPCSrel(const std::string& name) const override;
  bool setPCSrel(const std::string& name, bool relative) override;
  bool addPCSGroup(const std::string& name, const std::vector<std::string>& sets) override;
  bool getPCSGroup(const std::string& name, std::vector<std::string>& sets) const override;
  bool setPCSGroup(const std::string& name, const std::vector<std::string>& sets) override;
  bool removePCSGroup(const std::string& name) override;
  void remAllPCSGroups() override;
  std::vector<std::string> getPCSGroupNames() const override;
};

// Built like PCS but on its own instance of the template, so its locks, maps and dirty flag are
// independent: a changed tool does not mark the product coordinate systems as dirty.
class ToolData : public IToolData, private SetsAndGroups<ToolDataSet> {
 public:
  explicit ToolData(dia::IDia* dia) : SetsAndGroups<ToolDataSet>(dia) {}
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  bool addToolDataSet(const std::string& name, const ToolDataSet& set) override;
  bool getToolDataSet(const std::string& name, ToolDataSet& set) const override;
  bool setToolDataSet(const std::string& name, const ToolDataSet& set) override;
  bool removeToolDataSet(const std::string& name) override;
  void removeAllToolData() override;
  std::vector<std::string> getToolDataSetNames() const override;
  std::shared_ptr<const ToolDataEntry> getToolDataOffsetXyz(const std::string& name) const override;
  bool setToolDataOffsetXyz(const std::string& name, const ToolDataEntry* entries) override;
  std::shared_ptr<const ToolDataEntry> getToolDataRotationZyz(const std::string& name) const override;
  bool setToolDataRotationZyz(const std::string& name, const ToolDataEntry* entries) override;
  std::shared_ptr<const ToolDataEntry> getToolDataRadius(const std::string& name) const override;
  bool setToolDataRadius(const std::string& name, const ToolDataEntry& entry) override;
  ToolDataEdgeOri getToolDataEdgeOri(const std::string& name) const override;
  bool setToolDataEdgeOri(const std::string& name, ToolDataEdgeOri edgeOri) override;
  bool addToolDataGroup(const std::string& name, const std::vector<std::string>& sets) override;
  bool getToolDataGroup(const std::string& name, std::vector<std::string>& sets) const override;
  bool setToolDataGroup(const std::string& name, const std::vector<std::string>& sets) override;
  bool removeToolDataGroup(const std::string& name) override;
  void removeAllToolDataGroups() override;
  std::vector<std::string> getToolDataGroupNames() const override;
};

// Does without the template because there are no groups: one map and one mutex suffice, and no
// lock order has to be observed inside this class.
class SafeZones : public ISafeZones {
 public:
  explicit SafeZones(dia::IDia* dia) : m_dia(dia) {}
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  bool addSafeZone(const std::string& name, const SafeZone& zone) override;
  bool getSafeZone(const std::string& name, SafeZone& zone) const override;
  bool setSafeZone(const std::string& name, const SafeZone& zone) override;
  bool removeSafeZone(const std::string& name) override;
  void remAllSafeZones() override;
  std::vector<std::string> getSafeZoneNames() const override;
  std::shared_ptr<const SafeZoneBoxEntry> getSafeZoneBox(const std::string& name) const override;
  bool setSafeZoneBox(const std::string& name, const SafeZoneBoxEntry* box) override;
  cmd::kin::CmdTargetCOS getSafeZoneCOS(const std::string& name) const override;
  bool setSafeZoneCOS(const std::string& name, cmd::kin::CmdTargetCOS cos) override;
  SafeZoneType getSafeZoneType(const std::string& name) const override;
  bool setSafeZoneType(const std::string& name, SafeZoneType type) override;

 private:
  // Hands out an owning pointer for the same reason as findSet: the zone can be read without
  // holding the mutex.
  [[gnu::visibility("hidden")]] std::shared_ptr<const SafeZone> find(const std::string& name) const;
  mutable InheritMutex m_mutex;
  std::map<std::string, std::shared_ptr<const SafeZone>> m_zones;
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
};

// Complete implementation for both transformation kinds; a derived class supplies nothing but the
// path of its sets.
class AffCrdTrafoSets : public IAffCrdTrafoSets {
 public:
  // The path is kept as a bare pointer, without copying the text, so it must outlive the object.
  // The string literals passed by the derived classes do.
  AffCrdTrafoSets(dia::IDia* dia, const char* setPath) : m_dia(dia), m_setPath(setPath) {}
  bool getDirtyFlag() const override { return m_dirty.load(std::memory_order_acquire); }
  void clearDirtyFlag() override { m_dirty.store(false, std::memory_order_release); }
  bool addTrafoSet(const std::string& name, const AffCrdTrafoSet& set) override;
  bool getTrafoSet(const std::string& name, AffCrdTrafoSet& set) const override;
  bool setTrafoSet(const std::string& name, const AffCrdTrafoSet& set) override;
  bool removeTrafoSet(const std::string& name) override;
  void remAllTrafoData() override;
  std::vector<std::string> getTrafoSetNames() const override;
  std::shared_ptr<const AffCrdTrafoEntry> getTrafoOffsetXyz(const std::string& name) const override;
  bool setTrafoOffsetXyz(const std::string& name, const AffCrdTrafoEntry* entries) override;
  std::shared_ptr<const AffCrdTrafoEntry> getTrafoRotationZyz(const std::string& name) const override;
  bool setTrafoRotationZyz(const std::string& name, const AffCrdTrafoEntry* entries) override;
  std::shared_ptr<const AffCrdTrafoEntry> getTrafoAddOffset(const std::string& name) const override;
  bool setTrafoAddOffset(const std::string& name, const AffCrdTrafoEntry* entries) override;

 private:
  // Lets the getters work on a set that can no longer change or disappear under them.
  [[gnu::visibility("hidden")]] std::shared_ptr<const AffCrdTrafoSet> find(const std::string& name) const;
  // part 0 offset, 1 rotation, 2 additional offsets
  [[gnu::visibility("hidden")]] bool setPart(const std::string& name, int part, const AffCrdTrafoEntry* entries);
  mutable InheritMutex m_mutex;
  std::map<std::string, std::shared_ptr<const AffCrdTrafoSet>> m_sets;
  std::atomic<bool> m_dirty{false};
  dia::IDia* m_dia;
  const char* m_setPath;
};

// Has the behaviour of its base unchanged. As an object of its own it has its own map, so a camera
// set and a belt set may bear the same name.
class CCS : public AffCrdTrafoSets {
 public:
  explicit CCS(dia::IDia* dia) : AffCrdTrafoSets(dia, "motion/cfg/coord-systems/ccs/sets") {}
};

// Differs from CCS only in type and path; the distinct type keeps the two stores from being mixed
// up where a concrete class is expected.
class BeltCS : public AffCrdTrafoSets {
 public:
  explicit BeltCS(dia::IDia* dia) : AffCrdTrafoSets(dia, "motion/cfg/coord-systems/belt-cs/sets") {}
};

}  // namespace motion::core::cfg
