#pragma once
// Named points of one kinematics: coordinates keyed by meaning, held in base
// units (metre, degree), a reference system and two free texts. The
// collection guards its map with one priority-inheriting mutex (the motion
// cycle's command preparation reads it); its configuration part carries the
// dirty flag every change sets.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/semaphore.h"
#include "motion/core/unit.h"

namespace motion::robotics::point_collection {

class LengthOrAngle {
 public:
  LengthOrAngle(double value, motion::core::UnitObjType type) : m_value(value), m_type(type) {}
  virtual ~LengthOrAngle() = default;
  LengthOrAngle(const LengthOrAngle&) = default;
  LengthOrAngle& operator=(const LengthOrAngle&) = default;

  // A value given in `unit` as base units; empty for a unit that is no
  // length or angle position unit.
  static std::optional<LengthOrAngle> create(double value, motion::core::Unit unit);
  bool toUnit(motion::core::Unit unit, double& out) const;
  motion::core::UnitObjType getType() const { return m_type; }

 private:
  double m_value;
  motion::core::UnitObjType m_type;
};

enum class ReferenceSystem : std::uint32_t { Undefined = 0, Custom = 1, ACS = 2, MCS = 3 };

struct PointData {
  std::map<motion::core::cmd::Meaning, LengthOrAngle> position;
  ReferenceSystem referenceSystem = ReferenceSystem::Undefined;
  std::string userText1;
  std::string userText2;
};

enum PointCollectionResult : std::uint32_t {
  STS_OK = 0,
  E_POINT_NOT_FOUND = 1,
  E_INVALID_POINT_NAME = 2,
  E_POINT_ALREADY_EXISTS = 3,
  E_POINT_LIMIT_REACHED = 4,  // the collection holds as many points as it may
};

inline constexpr std::size_t DEFAULT_MAX_POINTS = 10000;

class PointCollection {
 public:
  explicit PointCollection(std::function<void()> onChange);
  PointCollection(const PointCollection&) = delete;
  PointCollection& operator=(const PointCollection&) = delete;

  // The frame's provider helper decides; without one no name is valid.
  static bool isValidPointName(const std::string& name);

  PointCollectionResult addPoint(std::string name, PointData data);
  PointCollectionResult renamePoint(const std::string& name, const std::string& newName);
  PointCollectionResult deletePoint(const std::string& name);
  void deleteAllPoints();
  PointCollectionResult updatePointData(const std::string& name, PointData data);
  PointCollectionResult getPointData(const std::string& name, PointData& data) const;
  bool hasPoint(const std::string& name) const;
  std::vector<std::pair<std::string, PointData>> getAllPoints() const;
  std::vector<std::string> getAllPointNames() const;

  // Points one collection may hold, so clients cannot make the host keep
  // any number: an addition beyond is refused with E_POINT_LIMIT_REACHED.
  // A process-wide setting, read at every addition.
  static std::atomic<std::size_t>& maxPoints();

 private:
  std::unordered_map<std::string, PointData> m_points;
  std::function<void()> m_onChange;
  mutable motion::core::InheritMutex m_mutex;
};

class IUnitCfgHelper {
 public:
  virtual ~IUnitCfgHelper() = default;
  virtual bool getUnit(const motion::core::cmd::Meaning& meaning, motion::core::Unit& unit) const = 0;
  virtual bool getPosUnit(motion::core::Unit& unit) const = 0;
  virtual bool getOriUnit(motion::core::Unit& unit) const = 0;
};

class PointCollectionConfig : public motion::core::cfg::IExtCfgBase {
 public:
  PointCollectionConfig();
  ~PointCollectionConfig() override = default;
  bool getDirtyFlag() const override { return m_dirtyFlag->load(); }
  void clearDirtyFlag() override { m_dirtyFlag->store(false); }
  motion::core::cfg::IExtCfgBase& operator=(const motion::core::cfg::IExtCfgBase& other) override;
  void setDirtyFlag() { m_dirtyFlag->store(true); }
  std::shared_ptr<PointCollection> getPointCollection() const { return m_pointCollection; }

 private:
  // Written under the collection's lock, read and cleared by the kernel.
  // Shared with the collection's notification, which may outlive the part.
  std::shared_ptr<std::atomic<bool>> m_dirtyFlag;
  std::shared_ptr<PointCollection> m_pointCollection;
};

}  // namespace motion::robotics::point_collection
