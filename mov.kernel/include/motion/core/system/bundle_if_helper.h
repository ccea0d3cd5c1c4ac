/*
 * Offers the same argument checks in two forms: static functions for direct calls, and an object
 * made by the factory that carries pointers to them. Callers pass the diagnosis interface or the
 * command source along with the values, so a check can report a violation itself and the caller
 * only has to act on the result. Several checks take their value or limits by non-const reference,
 * so a caller should go on with the variable it passed and not with an earlier copy.
 */
#pragma once
// Argument checks of commands, run before a command object is created. A
// violation writes a diagnosis with the codes the caller passes or the check
// selects; extensions reach the checks through BundleIFHelperT, registered
// in the object factory.

#include <cstdint>
#include <new>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"
#include "motion/core/object_type.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
}
namespace obj_manager {
class IObjectManager;
}

// Doubles near 1e15 are still 0.125 apart, so whole numbers up to this size are represented
// exactly.
inline constexpr double BUNDLE_NUMERIC_LIMIT = 1e15;
inline constexpr double BUNDLE_ZERO_TOLERANCE = 1e-6;
// Far finer than the zero tolerance, and it matters only for small numbers: added to a bound of
// 1e5 it is lost in rounding, because doubles there are about 1.5e-11 apart.
inline constexpr double BUNDLE_RANGE_TOLERANCE = 1e-12;
// The key under which extensions ask the factory for the checks. Compare it by content, since
// another module may hold the text at another address.
inline constexpr const char* BUNDLE_IF_HELPER_ID = "motion::core::BundleIFHelperT";

struct BundleIFHelper {
  static std::uint32_t getMainDiagCode(ObjectType type, bool extension);
  // Takes the value by copy, so unlike checkPositiveDouble and checkPercent it cannot alter the
  // caller's variable. The main and detail codes have the same type, so swapping them still
  // compiles.
  static MotionResult checkDouble(dia::IDia* dia, std::uint32_t main, std::uint32_t detail, double value);
  static MotionResult checkPositiveDouble(double& value, dia::IDia* dia, std::uint32_t main, std::uint32_t detail);
  static MotionResult checkPercent(double& value, dia::IDia* dia, std::uint32_t main, std::uint32_t detail,
                                   const char* name);
  // Returns bool where its neighbours return MotionResult. The two must not be tested alike:
  // STM_OK, for example, is a MotionResult that is not zero.
  static bool isParamRange(double value, double lower, double upper, bool zeroAllowed, dia::IDia* dia,
                           std::uint32_t main, std::uint32_t detail);
  static MotionResult checkDynamicLimitsAxs(cmd::DynamicLimitsT& limits, dia::IDia* dia);
  static MotionResult checkDynamicLimitsKin(cmd::DynamicLimitsT& limits, dia::IDia* dia);
  static MotionResult checkDynamicBreakLimitsAxs(cmd::DynamicBreakLimitsT& limits, dia::IDia* dia);
  static MotionResult checkDynamicLimitsFactorKin(cmd::DynamicLimitsT& limits, dia::IDia* dia);
  static MotionResult checkForValidMotionObjectName(const dia::CmdSourceInfo& source, const char* name,
                                                    obj_manager::IObjectManager* objects, ObjectType type,
                                                    const char* typeText, const char* diagObjectName);
  static bool checkForNullptrParam(const dia::CmdSourceInfo& source, const char* objectName, ObjectType type,
                                   const void* pointer, const char* paramName, obj_manager::IObjectManager* objects);
  static void copyPoseToCmdData(const cmd::CmdKinPosePair* pairs, std::uint64_t count, cmd::CmdKinPose& pose);
  // These send their diagnosis with the command source and set the object's
  // error level to LIGHT.
  static bool checkKinLimAndCOS(std::int32_t targetCos, cmd::DynamicLimitsT* limits, bool factors, IObj* obj,
                                const dia::CmdSourceInfo& source);
  // No length comes with values, so the caller must supply as many as the check reads. The Ex
  // variant takes pairs with an explicit count instead.
  static bool checkKinMoveParameter(IObj* obj, const dia::CmdSourceInfo& source, const double* values,
                                    std::int32_t targetCos, std::uint32_t cmdType, std::uint32_t acceptedType1,
                                    std::uint32_t acceptedType2, cmd::DynamicLimitsT* limits);
  static bool checkKinMoveParameterEx(IObj* obj, const dia::CmdSourceInfo& source, const cmd::CmdKinPosePair* pairs,
                                      std::uint64_t count, std::int32_t targetCos, cmd::DynamicLimitsT* limits,
                                      bool factors);
  static bool checkKinCircleData(IObj* obj, const dia::CmdSourceInfo& source, const cmd::CmdCircleDataPair* pairs,
                                 std::uint64_t count);
  // Returns the text by value, so it stays valid after the pairs are gone.
  static std::string getTraceStringFromPose(const cmd::CmdKinPosePair* pairs, std::uint64_t count);
  static cmd::ICmd* getLastActiveCommandWithJobObject(IObj* obj, const char* jobName);
  static MotionResult registerObj(IObjFactory* factory);
};

// The checks as one creatable object of the object factory (type 5).
class BundleIFHelperT : public IAmCreatable {
 public:
  BundleIFHelperT();
  // Returns null instead of throwing when the allocation fails, so the caller has to test the
  // result.
  IAmCreatable* createNew() const override { return new (std::nothrow) BundleIFHelperT(); }
  const char* getID() const override { return BUNDLE_IF_HELPER_ID; }

  // The order of these pointers is the binary layout that extensions are compiled against;
  // inserting or moving one makes an extension built earlier call the wrong check. Each decltype
  // follows the signature of its static function, and an overload of that name would make it
  // ambiguous. checkKinLimAndCOS and registerObj have no pointer here.
  decltype(&BundleIFHelper::getMainDiagCode) getMainDiagCode;
  decltype(&BundleIFHelper::checkDynamicLimitsAxs) checkDynamicLimitsAxs;
  decltype(&BundleIFHelper::checkDynamicBreakLimitsAxs) checkDynamicBreakLimitsAxs;
  decltype(&BundleIFHelper::checkDynamicLimitsKin) checkDynamicLimitsKin;
  decltype(&BundleIFHelper::isParamRange) isParamRange;
  decltype(&BundleIFHelper::checkDouble) checkDouble;
  decltype(&BundleIFHelper::checkPositiveDouble) checkPositiveDouble;
  decltype(&BundleIFHelper::checkForValidMotionObjectName) checkForValidMotionObjectName;
  decltype(&BundleIFHelper::checkForNullptrParam) checkForNullptrParam;
  decltype(&BundleIFHelper::checkPercent) checkPercent;
  decltype(&BundleIFHelper::checkDynamicLimitsFactorKin) checkDynamicLimitsFactorKin;
  decltype(&BundleIFHelper::copyPoseToCmdData) copyPoseToCmdData;
  decltype(&BundleIFHelper::checkKinMoveParameter) checkKinMoveParameter;
  decltype(&BundleIFHelper::checkKinMoveParameterEx) checkKinMoveParameterEx;
  decltype(&BundleIFHelper::checkKinCircleData) checkKinCircleData;
  decltype(&BundleIFHelper::getTraceStringFromPose) getTraceStringFromPose;
  decltype(&BundleIFHelper::getLastActiveCommandWithJobObject) getLastActiveCommandWithJobObject;
};

}  // namespace motion::core
