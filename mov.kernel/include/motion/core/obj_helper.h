#pragma once
// Checks that configuration setters run before they take a value. Each
// sends one diagnosis per finding on the given diagnosis object, addressed
// by the node address of the value, and answers false; set checks look at
// every entry so that one validation reports every violation.

#include <cstdint>
#include <string>

#include "motion/core/object_type.h"
#include "motion/core/unit.h"

namespace motion::core {
namespace dia {
class IDia;
}
namespace cfg {
class IObjUnitCfg;
struct PCSEntry;
struct PCSSet;
struct ToolDataEntry;
struct ToolDataSet;
struct AffCrdTrafoEntry;
struct AffCrdTrafoSet;
struct SafeZone;
}  // namespace cfg
class ISystem;

inline constexpr std::uint32_t DIA_MAIN_CFG_AXS = 0x090F0051;
inline constexpr std::uint32_t DIA_MAIN_CFG_OTHER = 0x090F0052;

class ObjHelper {
 public:
  static bool isParamRange(const char* name, double value, double min, double max, dia::IDia* dia,
                           ObjectType objType, UnitValueType valueType, cfg::IObjUnitCfg* unitCfg);
  static bool checkUnit(const char* name, Unit unit, UnitValueType valueType, UnitObjType unitObjType,
                        dia::IDia* dia, ObjectType objType);
  static bool checkKinPosUnit(const char* name, Unit unit, std::uint32_t index, dia::IDia* dia);

  static bool validatePCSSetPart(const std::string& path, const cfg::PCSEntry* entries, std::uint32_t count,
                                 UnitObjType unitObjType, dia::IDia* dia);
  static bool validateToolDataSetPart(const std::string& path, const cfg::ToolDataEntry* entries,
                                      std::uint32_t count, UnitObjType unitObjType, dia::IDia* dia);
  static bool validateAffCrdTrafoSetPart(const std::string& path, const cfg::AffCrdTrafoEntry* entries,
                                         std::uint32_t count, UnitObjType unitObjType, dia::IDia* dia);
  static bool validatePCSSet(const std::string& name, const cfg::PCSSet& set, dia::IDia* dia);
  static bool validateToolDataSet(const std::string& name, const cfg::ToolDataSet& set, dia::IDia* dia);
  static bool validateAffCrdTrafoSet(const std::string& name, const cfg::AffCrdTrafoSet& set, dia::IDia* dia,
                                     const std::string& setPath);
  static bool validateSafeZone(const std::string& name, const cfg::SafeZone& zone, dia::IDia* dia);

  // Puts every motion object the system's object manager lists into a
  // severe error; nothing without a system or an object manager.
  static void setSevereErrorToAllObjects(ISystem* system);
};

}  // namespace motion::core
