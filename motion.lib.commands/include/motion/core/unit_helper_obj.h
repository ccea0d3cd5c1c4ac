#pragma once
// The 16 position coordinates of a kinematics between SI and the units a
// user sees. A coordinate that belongs to an axis of the kinematics takes
// that axis' position unit, the others the kinematics' own units. No
// diagnosis: failures answer false with a readable text. Unused
// coordinates may carry NaN markers; they pass through unchanged.
// Nothing is kept: the units are found on every call.

#include <cstdint>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit.h"

namespace motion::core {
namespace cfg {
class IKinCfg;
}
namespace obj_manager {
class IObjectManager;
}
namespace cmd {
enum class Meaning : std::uint32_t;
}

inline constexpr std::uint32_t KIN_POS_COORDS = 16;

class UnitHelperObject {
 public:
  static bool getKinPosUnits(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects,
                             Unit (&units)[KIN_POS_COORDS], bool withAxes, std::string& error);
  // units may be null (then they are looked up); usedUnits may be null.
  static bool kinPosFromSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                           double* out, bool withAxes, const Unit* units, std::string& error, Unit* usedUnits);
  static bool kinPosFromSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                           double* out, bool withAxes, std::string& error, Unit* usedUnits);
  static bool kinPosToSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                         double* out, bool withAxes, std::string& error, Unit* usedUnits);
  static bool kinPoseToSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, cmd::CmdKinPose& pose,
                          std::string& error);
  // The unit of one pose entry by its meaning; unit 1 and false for a
  // meaning without one.
  static bool getKinPoseUnits(cmd::Meaning meaning, const Unit (&posUnits)[3], const Unit (&coordUnits)[KIN_POS_COORDS],
                              Unit oriUnit, Unit& unit, std::string& error);
};

// The helper's operations for libraries that reach this one only through
// the object factory. The order of the pointers is fixed.
class UnitHelperObjectT : public IAmCreatable {
 public:
  UnitHelperObjectT();
  ~UnitHelperObjectT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  bool (*getKinPosUnits)(const cfg::IKinCfg&, obj_manager::IObjectManager*, Unit (&)[KIN_POS_COORDS], bool,
                         std::string&);
  bool (*kinPosToSI)(const cfg::IKinCfg&, obj_manager::IObjectManager*, const double*, double*, bool, std::string&,
                     Unit*);
  bool (*kinPosFromSIWithUnits)(const cfg::IKinCfg&, obj_manager::IObjectManager*, const double*, double*, bool,
                                const Unit*, std::string&, Unit*);
  bool (*kinPosFromSI)(const cfg::IKinCfg&, obj_manager::IObjectManager*, const double*, double*, bool,
                       std::string&, Unit*);
};

}  // namespace motion::core
