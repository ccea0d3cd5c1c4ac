/*
 * Keeps one axis' flex profiles in a map from name to shared object and builds the group data such
 * profiles can be given. The mutex guards the map alone: a profile is created and bound outside
 * the lock and then entered, and a lookup hands out shared ownership, so a profile taken out of
 * the map lives on while someone holds it. The helper functions at the end are stateless and
 * return a fresh group by value.
 */
#include "motion/sync/flexprofile_mgr.h"

namespace motion::sync {

namespace {
// The star stands for the axis; Flexprofile puts the object's name in its place when it registers
// its data providers.
const std::string kStateBase = "motion/axs/*/state/functions/coupling/sync-motion/";
}

// m_dia has to be set before the two calls, because addProfile passes it on to each profile's
// init.
FlexprofileMgr::FlexprofileMgr(motion::core::dia::IDia* dia) : m_dia(dia) {
  addProfile(FLEXPROFILE_BASIC);
  addProfile(FLEXPROFILE_CAM_IN);
}

std::string FlexprofileMgr::createFlexprofileURI(const std::string& name) {
  if (name == FLEXPROFILE_BASIC) return kStateBase + "flexprofile";
  if (name == FLEXPROFILE_CAM_IN) return kStateBase + "cam-in";
  // Any other name becomes the last path element unchanged, so "foo" ends in "sync-motion/foo".
  return kStateBase + name;
}

std::shared_ptr<IFlexprofile> FlexprofileMgr::findProfile(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  return it != m_profiles.end() ? it->second : nullptr;
}

std::uint32_t FlexprofileMgr::addProfile(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_profiles.count(name) != 0) return FLEX_PROFILE_EXISTS;
  }
  // Bound before it is entered, so nobody finds a half-made profile.
  std::shared_ptr<IFlexprofile> profile = std::make_shared<Flexprofile>();
  const std::uint32_t result = profile->init(m_dia, createFlexprofileURI(name));
  if (flex_result::failed(result)) return result;
  // The lock was free during init, so another caller may have entered the same name meanwhile.
  // emplace settles it: the first entry stays and this profile is discarded.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_profiles.emplace(name, std::move(profile)).second) return FLEX_PROFILE_EXISTS;
  return result;
}

std::uint32_t FlexprofileMgr::removeProfile(const std::string& name) {
  std::shared_ptr<IFlexprofile> removed;  // destroyed after the lock is left
  // Must stay below the declaration of removed: locals are destroyed in reverse order, so the
  // mutex is released before the profile's destructor can run.
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return FLEX_PROFILE_UNKNOWN;
  removed = std::move(it->second);
  m_profiles.erase(it);
  return flex_result::OK;
}

// Moves the same object to another key under one lock, so no lookup sees both names missing. The
// new name is checked first, hence renaming a profile to its own name returns FLEX_PROFILE_EXISTS.
std::uint32_t FlexprofileMgr::renameProfile(const std::string& oldName, const std::string& newName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_profiles.count(newName) != 0) return FLEX_PROFILE_EXISTS;
  const auto it = m_profiles.find(oldName);
  if (it == m_profiles.end()) return FLEX_PROFILE_UNKNOWN;
  std::shared_ptr<IFlexprofile> profile = it->second;
  m_profiles.erase(it);
  m_profiles.emplace(newName, std::move(profile));
  return flex_result::OK;
}

void FlexprofileMgr::getProfileNames(std::vector<std::string>& names) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Appends without clearing, in the map's key order.
  for (const auto& entry : m_profiles) names.push_back(entry.first);
}

void FlexprofileMgr::copyAllFlexprofilesFrom(const IFlexprofileMgr& other) {
  // Without this check the swap below would empty the very map that is to be copied.
  if (&other == this) return;
  std::map<std::string, std::shared_ptr<IFlexprofile>> old;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    old.swap(m_profiles);
  }
  // From here on m_mutex must be free, since addProfile and findProfile lock it themselves and
  // std::mutex is not recursive.
  std::vector<std::string> names;
  other.getProfileNames(names);
  for (const std::string& name : names) {
    std::shared_ptr<IFlexprofile> source = other.findProfile(name);
    // The names are a snapshot; a profile removed from the other manager since then is skipped.
    if (!source) continue;
    addProfile(name);
    if (std::shared_ptr<IFlexprofile> target = findProfile(name)) *target = *source;
  }
  m_dirty.store(other.getDirtyFlag(), std::memory_order_relaxed);
}

namespace FlexprofileHelper {

FlexprofileGroupData createPointTableGroupData(const std::string& pointTableName) {
  FlexprofileGroupData data;
  ::FML_SegmentDescriptor segment{};
  segment.dGain = 360.0;
  segment.dRange = 360.0;
  segment.dLambda = 0.5;
  segment.eLawType = 1;
  segment.uMaster = 1;
  data.segments.push_back(segment);
  FlexprofileSegmentAddData add;
  add.pointTableName = pointTableName;
  add.law = FLEX_LAW_POINT_TABLE;
  // Segments and their additional data are parallel lists: entry i of one belongs to entry i of
  // the other, and getActivePointTable looks up the table name by segment index.
  data.segmentAddData.push_back(add);
  return data;
}

FlexprofileGroupData createGroupAll(const std::vector<SegmentDataAll>& segments) {
  FlexprofileGroupData data;
  for (const SegmentDataAll& s : segments) {
    ::FML_SegmentDescriptor d{};
    d.dGain = s.gain;
    d.dRange = s.range;
    d.dVelLeft = s.v0;
    d.dAccLeft = s.a0;
    d.dJrkLeft = s.j0;
    d.dVelRight = s.v1;
    d.dAccRight = s.a1;
    d.dJrkRight = s.j1;
    d.dVelLimit = s.limV;
    d.dAccLimit = s.limA;
    // One acceleration limit serves both speeding up and slowing down, and limJ below does the
    // same for jerk.
    d.dDecLimit = s.limA;
    d.dJrkLimitAcc = s.limJ;
    d.dJrkLimitDec = s.limJ;
    d.dLambda = s.lambda;
    d.eLawType = 0;
    d.uMaster = s.master;
    data.segments.push_back(d);
    FlexprofileSegmentAddData add;
    add.law = s.law;
    data.segmentAddData.push_back(add);
  }
  return data;
}

FlexprofileGroupData createGroup(const std::vector<SegmentData>& segments) {
  FlexprofileGroupData data;
  for (const SegmentData& s : segments) {
    // Chooses between two fixed sets of boundary and limit values; gain, range, velocities, master
    // and law come from the input in both cases.
    const bool setA = s.limitSet != 0;
    ::FML_SegmentDescriptor d{};
    d.dGain = s.gain;
    d.dRange = s.range;
    d.dVelLeft = s.v0;
    d.dVelRight = s.v1;
    d.dAccLeft = setA ? 0.0 : 0.001;
    d.dJrkLeft = setA ? 0.001312414159787932 : 0.0;
    d.dAccRight = setA ? 0.0 : -0.001;
    d.dJrkRight = setA ? 0.0013335817886937229 : 0.0;
    d.dVelLimit = setA ? 0.26666664386325617 : 4.5;
    d.dAccLimit = d.dDecLimit = setA ? -0.0028767507423374185 : 0.001;
    d.dJrkLimitAcc = d.dJrkLimitDec = setA ? 0.0013335817886937229 : -0.0439822972;
    d.dLambda = 0.5;
    d.eLawType = 0;
    d.uMaster = s.master;
    data.segments.push_back(d);
    FlexprofileSegmentAddData add;
    add.law = s.law;
    data.segmentAddData.push_back(add);
  }
  return data;
}

FlexprofileGroupData createGroup(const std::vector<SegmentData>& segments, const std::vector<EventData>& events) {
  // The segments come from the overload without events; an empty event list therefore gives the
  // same result as that overload.
  FlexprofileGroupData data = createGroup(segments);
  for (const EventData& e : events) {
    ::FML_EventDescriptor d{};
    d.uSegment = static_cast<std::uint32_t>(e.segment);
    d.eTrigger = static_cast<std::uint32_t>(e.trigger);
    d.dValue = e.value;
    d.uMaster = e.master;
    data.events.push_back(d);
  }
  return data;
}

}  // namespace FlexprofileHelper

}  // namespace motion::sync
