/*
 * Looks up a kinematics by name and hands out its point collection or a helper that tells in which
 * unit each coordinate is configured. PointCollectionManager registers four static callbacks with
 * the kernel's configuration manager and keeps the returned handle, which its lookups later use to
 * find the part again. Registration therefore has to come before getPointCollection can succeed.
 * UnitCfgHelper answers unit queries from one kinematics configuration, for callers outside as
 * well as for the load callback.
 */
#pragma once
// Gives every kinematics its point collection as a part of its
// configuration and keeps the points in motion/Kinematics/<name>/Points/
// points.json below the persistence root, through the kernel's load and
// save phases.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/robotics/point_collection/point_collection.h"

namespace motion::core {
class IObj;
namespace cfg {
class IKinCfg;
}
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::robotics::point_collection {

inline constexpr const char* POINTS_JSON_NAME = "points.json";
// Brings its own slashes on both sides, so the kinematics name goes between KIN_FOLDER_NAME and
// this one without any separator added.
inline constexpr const char* POINTS_FOLDER_NAME = "/Points/";
inline constexpr const char* KIN_FOLDER_NAME = "motion/Kinematics/";

class IPointCollectionManager {
 public:
  enum Result : std::uint32_t { STS_OK = 0, E_POINT_CONFIG_MISSING = 1, E_KIN_NOT_FOUND = 2, E_INTERNAL_ERROR = 3 };
  virtual ~IPointCollectionManager() = default;
  virtual Result getPointCollection(const std::string& kinName, std::shared_ptr<PointCollection>& out) const = 0;
  virtual Result getUnitCfgHelper(const std::string& kinName, std::unique_ptr<IUnitCfgHelper>& out) const = 0;
  virtual void registerExternalConfig(motion::core::cfg::IExtCfgMgr* mgr) = 0;
  virtual void deregisterExternalConfig(motion::core::cfg::IExtCfgMgr* mgr) = 0;
};

class UnitCfgHelper : public IUnitCfgHelper {
 public:
  explicit UnitCfgHelper(motion::core::cfg::IKinCfg* kinCfg) : m_kinCfg(kinCfg) {}
  bool getUnit(const motion::core::cmd::Meaning& meaning, motion::core::Unit& unit) const override;
  bool getPosUnit(motion::core::Unit& unit) const override;
  bool getOriUnit(motion::core::Unit& unit) const override;

 private:
  bool getPosArrayUnit(unsigned index, motion::core::Unit& unit) const;
  bool getAxsUnit(unsigned index, motion::core::Unit& unit) const;

  // Borrowed, not owned: the helper must not be used after the kinematics configuration is gone.
  // Null is allowed and makes every query return false.
  motion::core::cfg::IKinCfg* m_kinCfg;
};

class PointCollectionManager : public IPointCollectionManager {
 public:
  PointCollectionManager() = default;
  ~PointCollectionManager() override = default;

  Result getPointCollection(const std::string& kinName, std::shared_ptr<PointCollection>& out) const override;
  Result getUnitCfgHelper(const std::string& kinName, std::unique_ptr<IUnitCfgHelper>& out) const override;
  void registerExternalConfig(motion::core::cfg::IExtCfgMgr* mgr) override;
  void deregisterExternalConfig(motion::core::cfg::IExtCfgMgr* mgr) override;

  // The four callbacks are static because they are registered as plain function pointers. They
  // have no manager instance and work from their arguments and the Frame singleton alone.
  static std::unique_ptr<motion::core::cfg::IExtCfgBase> createFct(motion::core::IObj* obj);
  static bool validateFct(motion::core::IObj* obj, motion::core::cfg::IExtCfgBase* part, motion::core::dia::IDia* dia);
  static motion::core::cfg::BackupRestoreResult loadFct(motion::core::cfg::IExtCfgBase* part, motion::core::IObj& obj,
                                                        motion::core::dia::IDia& dia,
                                                        const comm::datalayer::Variant& param);
  static motion::core::cfg::BackupRestoreResult saveFct(motion::core::cfg::IExtCfgBase* part, motion::core::IObj& obj,
                                                        motion::core::dia::IDia& dia,
                                                        const comm::datalayer::Variant& param);

 private:
  Result getKinConfigFromKinName(const std::string& kinName, motion::core::cfg::IKinCfg*& out) const;

  // Key under which a kinematics' external configuration holds the point part; assigned by
  // registerExternalConfig and read by getPointCollection.
  std::uint64_t m_handle = 0;
  // Kept apart from the handle, so no handle value has to stand for "not registered".
  bool m_registered = false;
};

namespace result {
// The two codes without E_ leave the top bit clear, the BR_E_ codes set it, so as signed 32-bit
// numbers the failures are negative.
inline constexpr std::uint32_t BR_OK = 0x600000u;
inline constexpr std::uint32_t BR_NOTHING_RESTORED = 0x600001u;
inline constexpr std::uint32_t BR_E_NO_PERSISTENCE = 0xF0600003u;
inline constexpr std::uint32_t BR_E_SAVE = 0xF0600005u;
inline constexpr std::uint32_t BR_E_INVALID_PATH = 0xF060000Du;
inline constexpr std::uint32_t BR_E_CONVERT = 0xF0600010u;
inline constexpr std::uint32_t BR_E_ROOT_PATH = 0xF0600013u;
inline constexpr std::uint32_t BR_E_LOAD = 0xF0600014u;
inline constexpr std::uint32_t BR_E_FOLDER = 0xF0600015u;
}  // namespace result

}  // namespace motion::robotics::point_collection
