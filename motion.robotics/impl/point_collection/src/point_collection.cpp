/*
 * Converts coordinates to and from base units and keeps the named points behind a lock.
 * Conversions and name checks go through helper tables fetched from the Frame, and fail when a
 * table or the needed entry is missing. Each change to the collection follows one path: take the
 * lock, check, alter the map, then call the change notification while still locked.
 * PointCollectionConfig supplies that notification, which raises its dirty flag. Reads return
 * copies, so nothing handed out refers into the map.
 */
#include "motion/robotics/point_collection/point_collection.h"

#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit_helper.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"

namespace motion::robotics::point_collection {

namespace core = motion::core;

namespace {
// Gives null when the Frame has no unit helper or one of another type; callers test both the table
// and the entries they call.
const core::UnitHelperT* unitHelper() {
  return dynamic_cast<const core::UnitHelperT*>(Frame::getInstance().getUnitHelper());
}
}  // namespace

std::optional<LengthOrAngle> LengthOrAngle::create(double value, core::Unit unit) {
  const core::UnitHelperT* h = unitHelper();
  if (h == nullptr || h->getUnitData == nullptr || h->convertToSI1 == nullptr) return std::nullopt;
  core::UnitObjType objType = core::UNIT_OBJ_ANY;
  core::UnitValueType valueType = core::UnitValueType::FORCE;
  // Both start values are only placeholders that this call overwrites with what the unit really
  // is.
  if (!h->getUnitData(unit, objType, valueType)) return std::nullopt;
  if (valueType != core::UnitValueType::POSITION) return std::nullopt;
  if (objType != core::UNIT_OBJ_LINEAR && objType != core::UNIT_OBJ_ROTATIONAL) return std::nullopt;
  double si = 0.0;
  if (!h->convertToSI1(objType, core::UnitValueType::POSITION, value, unit, si)) return std::nullopt;
  // The object type is stored with the value so that toUnit converts back as the same kind. For
  // example, 250 mm is kept as 0.25 and linear, and toUnit with mm gives 250 again.
  return LengthOrAngle(si, objType);
}

bool LengthOrAngle::toUnit(core::Unit unit, double& out) const {
  const core::UnitHelperT* h = unitHelper();
  if (h == nullptr || h->convertFromSI1 == nullptr) return false;
  double v = 0.0;
  // Converts into a local first, so the caller's out keeps its old value when the conversion
  // fails.
  if (!h->convertFromSI1(m_type, core::UnitValueType::POSITION, m_value, unit, v)) return false;
  out = v;
  return true;
}

PointCollection::PointCollection(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}

bool PointCollection::isValidPointName(const std::string& name) {
  const auto* helper = dynamic_cast<const core::provider_new::ProviderHelperT*>(Frame::getInstance().getProviderHelper());
  if (helper == nullptr || helper->checkName == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Frame did not return a Provider Helper!");
    return false;
  }
  return helper->checkName(name);
}

std::atomic<std::size_t>& PointCollection::maxPoints() {
  // Created on the first call, which C++ makes thread-safe, so it is ready whatever the start-up
  // order of other statics.
  static std::atomic<std::size_t> points{DEFAULT_MAX_POINTS};
  return points;
}

PointCollectionResult PointCollection::addPoint(std::string name, PointData data) {
  // Checked before locking, so the provider helper never runs while the lock is held.
  if (!isValidPointName(name)) return E_INVALID_POINT_NAME;
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  if (m_points.count(name) != 0) return E_POINT_ALREADY_EXISTS;
  // Tested after the duplicate check, so a known name reports E_POINT_ALREADY_EXISTS even when the
  // collection is full. With a limit of 3, the third point is accepted and the fourth refused.
  // Lowering the limit later removes nothing.
  if (m_points.size() >= maxPoints().load()) return E_POINT_LIMIT_REACHED;
  m_points.emplace(std::move(name), std::move(data));
  // Runs under the lock, so the callback should stay short: every reader waits for it too.
  if (m_onChange) m_onChange();
  return STS_OK;
}

PointCollectionResult PointCollection::renamePoint(const std::string& name, const std::string& newName) {
  if (!isValidPointName(newName)) return E_INVALID_POINT_NAME;
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  auto it = m_points.find(name);
  if (it == m_points.end()) return E_POINT_NOT_FOUND;
  // Renaming to the same name succeeds without a notification, but only for a point that exists,
  // hence the order after the lookup.
  if (newName == name) return STS_OK;
  if (m_points.count(newName) != 0) return E_POINT_ALREADY_EXISTS;
  // A map key can only be changed outside the map. Taking the node out and putting it back moves
  // the point without copying its data, and the count stays the same, so no limit check is needed.
  auto node = m_points.extract(it);
  node.key() = newName;
  m_points.insert(std::move(node));
  if (m_onChange) m_onChange();
  return STS_OK;
}

PointCollectionResult PointCollection::deletePoint(const std::string& name) {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  if (m_points.erase(name) == 0) return E_POINT_NOT_FOUND;
  if (m_onChange) m_onChange();
  return STS_OK;
}

void PointCollection::deleteAllPoints() {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  m_points.clear();
  // Notifies even if the collection was already empty.
  if (m_onChange) m_onChange();
}

PointCollectionResult PointCollection::updatePointData(const std::string& name, PointData data) {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  auto it = m_points.find(name);
  if (it == m_points.end()) return E_POINT_NOT_FOUND;
  // Replaces the whole record: coordinates missing from the new data are gone afterwards, not
  // merged with the old ones.
  it->second = std::move(data);
  if (m_onChange) m_onChange();
  return STS_OK;
}

PointCollectionResult PointCollection::getPointData(const std::string& name, PointData& data) const {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  auto it = m_points.find(name);
  if (it == m_points.end()) return E_POINT_NOT_FOUND;
  data = it->second;
  return STS_OK;
}

bool PointCollection::hasPoint(const std::string& name) const {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  // The answer may be outdated once the lock is released; code that wants to add should rely on
  // addPoint's result instead.
  return m_points.count(name) != 0;
}

std::vector<std::pair<std::string, PointData>> PointCollection::getAllPoints() const {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  // Copies in the hash map's order, which is unspecified; callers that need an order must sort.
  return {m_points.begin(), m_points.end()};
}

std::vector<std::string> PointCollection::getAllPointNames() const {
  std::lock_guard<motion::core::InheritMutex> lock(m_mutex);
  std::vector<std::string> names;
  names.reserve(m_points.size());
  for (const auto& [n, d] : m_points) names.push_back(n);
  return names;
}

// Relies on m_dirtyFlag being declared before m_pointCollection, as members are initialised in
// that order; swapped, the lambda would capture an empty pointer. It captures the flag and not
// this, so a collection still held elsewhere can notify after the part is destroyed.
PointCollectionConfig::PointCollectionConfig()
    : m_dirtyFlag(std::make_shared<std::atomic<bool>>(false)),
      m_pointCollection(std::make_shared<PointCollection>([flag = m_dirtyFlag] { flag->store(true); })) {}

core::cfg::IExtCfgBase& PointCollectionConfig::operator=(const core::cfg::IExtCfgBase& other) {
  const auto* source = dynamic_cast<const PointCollectionConfig*>(&other);
  if (source == nullptr) return *this;
  // Iterates over a copy taken under the source's lock, so the locks of the two collections are
  // never held together.
  for (auto& [name, data] : source->m_pointCollection->getAllPoints()) {
    const PointCollectionResult r = m_pointCollection->addPoint(name, data);
    if (r != STS_OK) {
      ROBOTICS_TRACE_ERR("Failed to add point %s to the point collection; result 0x%x", name.c_str(),
                         static_cast<unsigned>(r));
    }
  }
  // Has to come last, because each successful addPoint raises the flag. With a source flag of
  // false and two points copied, both additions set it to true and this store puts it back.
  m_dirtyFlag->store(source->getDirtyFlag());
  return *this;
}

}  // namespace motion::robotics::point_collection
