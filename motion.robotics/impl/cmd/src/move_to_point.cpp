/*
 * Turns a stored point into a kernel move command. The path runs from parameter checks through the
 * point collection and unit helper to a list of value and meaning pairs, which goes to the kernel
 * together with the target coordinate system. Each stage returns at once on failure, so the move
 * is issued only after the whole point has been converted. Internal faults are traced, while an
 * unknown point, a refused reference system or an unusable meaning is reported as a diagnosis on
 * the kinematics.
 */
#include "motion/robotics/cmd/move_to_point.h"

#include <vector>

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/robotics/point_collection/point_collection_manager.h"

namespace motion::robotics::cmd {

namespace core = motion::core;
namespace pc = motion::robotics::point_collection;

namespace {
// Result codes returned by internalMoveToPoint itself; failures of the name check and results of
// the move are passed through unchanged.
constexpr core::MotionResult E_INTERNAL = 0xF010000Eu;
constexpr core::MotionResult E_INVALID_PARAM = 0xF010000Cu;
constexpr core::MotionResult E_NOT_FOUND = 0xF0100004u;
constexpr core::MotionResult E_INVALID_VALUE = 0xF0100011u;
constexpr core::MotionResult E_NO_POINT_CONFIG = 0xF0100019u;
// Highest meaning value handed to meaningToString. 55 is still looked up, while 56 is shown as
// "Unknown meaning".
constexpr std::uint32_t LAST_MEANING = 55;

// The reference system's name as a refusal shows it.
const char* referenceSystemName(pc::ReferenceSystem ref) {
  // There is no default branch, so a compiler with enum switch warnings can point out a newly
  // added enumerator. A value outside the enumeration falls through to the empty string.
  switch (ref) {
    case pc::ReferenceSystem::Undefined: return "Undefined";
    case pc::ReferenceSystem::Custom: return "Custom";
    case pc::ReferenceSystem::ACS: return "ACS";
    case pc::ReferenceSystem::MCS: return "MCS";
  }
  return "";
}
}  // namespace

core::MotionResult MoveToPoint::kinMoveToPointLin(void* handle, const core::dia::CmdSourceInfo& source,
                                                  const char* kinName, const char* pointName,
                                                  const core::cmd::DynamicLimitsT& limits, bool buffered,
                                                  unsigned long& cmdId) {
  return internalMoveToPoint(false, handle, source, kinName, pointName, limits, buffered, cmdId);
}

core::MotionResult MoveToPoint::kinMoveToPointDirect(void* handle, const core::dia::CmdSourceInfo& source,
                                                     const char* kinName, const char* pointName,
                                                     const core::cmd::DynamicLimitsT& limits, bool buffered,
                                                     unsigned long& cmdId) {
  return internalMoveToPoint(true, handle, source, kinName, pointName, limits, buffered, cmdId);
}

CmdTargetCOS MoveToPoint::referenceSystem2COS(pc::ReferenceSystem ref) {
  switch (ref) {
    case pc::ReferenceSystem::ACS: return CmdTargetCOS::ACS;
    case pc::ReferenceSystem::MCS: return CmdTargetCOS::MCS;
    // Undefined and Custom end up here, as does any reference system added later, until it gets a
    // case of its own.
    default: return CmdTargetCOS::REFUSED;
  }
}

void MoveToPoint::setDiagnosis(const char* kinName, std::uint32_t detail, const core::dia::CmdSourceInfo& source,
                               const char* file, const char* function, std::uint32_t line, const char* format,
                               const char* argument1, const char* argument2) {
  core::IObj* obj = getKinObject(kinName);
  // A diagnosis needs an object to hang on. If the kinematics cannot be found, nothing is reported
  // and the caller's return code is the only sign.
  if (obj == nullptr) return;
  if (core::dia::IDia* dia = obj->getDiagnosis()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format arrives as a parameter, which the compiler cannot check, hence the suppressed
    // warning. Callers must pass a format that takes at most two strings. The diagnosis is set
    // first, then sent.
    dia->setNewDiag(DIAG_MOVE_TO_POINT, detail, source, file, function, line, format, argument1, argument2);
#pragma GCC diagnostic pop
    dia->sendDiagnosis(file, function, line);
  }
  // The error level is raised even if the object has no diagnosis interface.
  obj->setErrLevel(core::ErrLevel::LIGHT, false);
}

core::IObj* MoveToPoint::getKinObject(const char* kinName) {
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  if (objs == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get object manager from motion extension interface");
    return nullptr;
  }
  // The name is tested here because setDiagnosis passes its argument on unchecked.
  return kinName != nullptr ? objs->findObject(kinName, core::ObjectType::Kinematics) : nullptr;
}

// The order of the checks matters: later steps use kinName and pointName without testing them
// again. The name check comes first, then the point name, then the services and the point itself.
core::MotionResult MoveToPoint::internalMoveToPoint(bool direct, void* handle, const core::dia::CmdSourceInfo& source,
                                                    const char* kinName, const char* pointName,
                                                    const core::cmd::DynamicLimitsT& limits, bool buffered,
                                                    unsigned long& cmdId) {
  Frame& frame = Frame::getInstance();
  const core::IMotionExt* ext = frame.getMotionExtIF();
  if (ext == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get motion extension interface from Frame");
    return E_INTERNAL;
  }
  // Frame stores helpers by their common base type, so the concrete table has to be recovered with
  // a cast. The cast gives null for a missing or different helper, and both function pointers are
  // tested because they are called directly below.
  const auto* checks = dynamic_cast<const core::BundleIFHelperT*>(frame.getBundleIfHelper());
  if (checks == nullptr || checks->checkForValidMotionObjectName == nullptr || checks->checkForNullptrParam == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get BundleIfHelper from Frame");
    return E_INTERNAL;
  }
  core::obj_manager::IObjectManager* objs = ext->getObjManager();
  const core::MotionResult named =
      checks->checkForValidMotionObjectName(source, kinName, objs, core::ObjectType::Kinematics, "kinName", nullptr);
  if (core::isMotionFailure(named)) return named;
  // This check returns a bool, not a result code, so its failure is translated into
  // E_INVALID_PARAM here.
  if (!checks->checkForNullptrParam(source, kinName, core::ObjectType::Kinematics, pointName, "targetPointName", objs)) {
    return E_INVALID_PARAM;
  }
  // Holding a shared pointer keeps the manager alive until this function returns, even if Frame
  // lets go of its own reference meanwhile.
  std::shared_ptr<pc::IPointCollectionManager> mgr = frame.getPointCollectionManager();
  if (!mgr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get PointCollectionManager from Frame");
    return E_INTERNAL;
  }
  std::unique_ptr<pc::IUnitCfgHelper> units;
  // Both the status and the pointer are tested, since units is dereferenced for each coordinate in
  // the loop below.
  if (mgr->getUnitCfgHelper(kinName, units) != pc::IPointCollectionManager::STS_OK || !units) {
    ROBOTICS_TRACE_ERR("Internal Error: Cannot get UnitCfgHelper for kinematic '%s'", kinName);
    return E_INTERNAL;
  }
  std::shared_ptr<pc::PointCollection> collection;
  const pc::IPointCollectionManager::Result got = mgr->getPointCollection(kinName, collection);
  // A missing point configuration gets its own return code, so a caller can tell it from an
  // internal error. The kinematics passed the name check above, so not finding it here is traced
  // as an internal error.
  switch (got) {
    case pc::IPointCollectionManager::STS_OK: break;
    case pc::IPointCollectionManager::E_POINT_CONFIG_MISSING:
      ROBOTICS_TRACE_ERR("Cannot get PointCollection for kinematic '%s' (E_POINT_CONFIG_MISSING)", kinName);
      return E_NO_POINT_CONFIG;
    case pc::IPointCollectionManager::E_KIN_NOT_FOUND:
      ROBOTICS_TRACE_ERR("Internal Error: Kinematic '%s' not found although initial check succeeded", kinName);
      return E_NOT_FOUND;
    default:
      ROBOTICS_TRACE_ERR("Internal Error: getPointCollection for kinematic '%s' returned %d", kinName,
                         static_cast<int>(got));
      return E_INTERNAL;
  }
  if (!collection) {
    ROBOTICS_TRACE_ERR("Internal Error: PointCollection is nullptr for kinematic '%s' although STS_OK was returned",
                       kinName);
    return E_INTERNAL;
  }
  pc::PointData point;
  // The point is filled in by this call and may be used only after STS_OK.
  if (collection->getPointData(pointName, point) != pc::STS_OK) {
    setDiagnosis(kinName, DETAIL_POINT_NOT_FOUND, source, __FILE__, __func__, __LINE__,
                 "Point '%s' not found for kinematic '%s'", pointName, kinName);
    return E_NOT_FOUND;
  }
  // The reference system is settled before any coordinate is converted. A point in MCS gives 3 and
  // one in ACS gives 4, the numbers passed to the kernel below; Custom stops here with a
  // diagnosis.
  const CmdTargetCOS cos = referenceSystem2COS(point.referenceSystem);
  if (cos == CmdTargetCOS::REFUSED) {
    setDiagnosis(kinName, DETAIL_INVALID_REFERENCE, source, __FILE__, __func__, __LINE__,
                 "Invalid reference system %s in point '%s'", referenceSystemName(point.referenceSystem), pointName);
    return E_INVALID_VALUE;
  }
  std::vector<core::cmd::CmdKinPosePair> pairs;
  pairs.reserve(point.position.size());
  // Each entry is converted from its stored unit to the one configured for its meaning. One bad
  // entry abandons the whole move, so the kernel does not receive a partial target.
  for (const auto& [meaning, value] : point.position) {
    core::Unit unit = core::UNIT_NONE;
    if (!units->getUnit(meaning, unit)) {
      const auto m = static_cast<std::uint32_t>(meaning);
      // The range test precedes the conversion to the kernel's enumeration, so an out-of-range
      // number is not looked up. A null name is replaced further down, because it goes into a
      // "%s".
      const char* name = m <= LAST_MEANING ? core::cmd::meaningToString(static_cast<core::cmd::Meaning>(m)) : "Unknown meaning";
      // Follows the same steps as setDiagnosis, written out because this message needs three
      // arguments and that function takes two.
      if (core::IObj* obj = getKinObject(kinName)) {
        if (core::dia::IDia* dia = obj->getDiagnosis()) {
          dia->setNewDiag(DIAG_MOVE_TO_POINT, DETAIL_INVALID_MEANING, source, __FILE__, __func__, __LINE__,
                          "Invalid meaning '%s' in point '%s' for kinematic '%s'",
                          name != nullptr ? name : "Unknown meaning", pointName, kinName);
          dia->sendDiagnosis(__FILE__, __func__, __LINE__);
        }
        obj->setErrLevel(core::ErrLevel::LIGHT, false);
      }
      return E_INVALID_VALUE;
    }
    double converted = 0.0;
    // A value that cannot be expressed in the configured unit is only traced; unlike an unknown
    // meaning, it sets no diagnosis.
    if (!value.toUnit(unit, converted)) {
      ROBOTICS_TRACE_ERR("Unit '%d' is not suitable", static_cast<int>(unit));
      return E_INVALID_VALUE;
    }
    core::cmd::CmdKinPosePair pair{};
    pair.value = converted;
    pair.meaning = static_cast<std::uint32_t>(meaning);
    pairs.push_back(pair);
  }
  const MotionCmdIf2T* table = frame.getMotionCmdIF();
  if (table == nullptr || table->kin == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Internal Error: Cannot get motion command interface from Frame");
    return E_INTERNAL;
  }
  // Both table entries share one function type, so the choice comes down to a pointer and the call
  // below serves both moves.
  MovKinMoveCmdExFn move = direct ? table->kin->kinMoveDirectCmdEx : table->kin->kinMoveCmdEx;
  if (move == nullptr) {
    ROBOTICS_TRACE_ERR("%s", direct ? "Internal Error: kinMoveDirectCmdEx is nullptr in the motion interface"
                                    : "Internal Error: kinMoveCmdEx is nullptr in the motion interface");
    return E_INTERNAL;
  }
  // The kernel writes through a 64-bit pointer, while unsigned long is narrower on some platforms,
  // so a separate variable is needed. Starting from cmdId means a refused move hands the caller's
  // own value back.
  std::uint64_t id = cmdId;  // the kernel leaves it alone when it refuses
  const core::MotionResult r =
      move(handle, &source, kinName, pairs.data(), static_cast<std::uint32_t>(pairs.size()),
           static_cast<std::int32_t>(cos), &limits, buffered ? 1 : 0, &id);
  cmdId = static_cast<unsigned long>(id);
  return r;
}

}  // namespace motion::robotics::cmd
