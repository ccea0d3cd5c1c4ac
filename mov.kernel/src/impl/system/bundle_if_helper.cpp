/*
 * Validates the parameters of motion commands before they are used and turns each finding into a
 * diagnosis with a main code, a detail code and a text. The numeric and limit checks only fill the
 * diagnosis they are given and return a result, so their caller has to send it. The checks on
 * object names, null parameters and kinematic commands build on this and send the diagnosis
 * themselves. Several checks also write back through their arguments, so the caller goes on with
 * cleaned values. A helper object registered at the object factory offers most of these functions
 * through its members.
 */
#include "motion/core/system/bundle_if_helper.h"

#include "../bundle_if/active_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <memory>

#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/job_env.h"
#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core {

namespace {
constexpr MotionResult OK = 0x100000;
constexpr MotionResult INVALID = 0xF010000C;
constexpr MotionResult UNKNOWN = 0xF0100004;
constexpr MotionResult NO_MANAGER = 0xF0100001;
constexpr std::uint32_t DIA_WRONG = 0x0C570101;

// Positions 4 and 5 in the attribute are the format string and its first argument, which lets the
// compiler check each call. Keep them in step with the parameter list.
void describe(dia::IDia* dia, std::uint32_t main, std::uint32_t detail, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void describe(dia::IDia* dia, std::uint32_t main, std::uint32_t detail, const char* format, ...) {
  // Without a diagnosis the text is dropped, but the calling check still returns its result, so a
  // check can be run silently.
  if (dia == nullptr) {
    return;
  }
  char text[dia::DIA_DESCRIPTION_SIZE];
  va_list args;
  va_start(args, format);
  // A text longer than the buffer is cut off and still terminated, so a long object or value text
  // cannot overrun it.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  dia->setDiagCode(main, detail, __FILE__, __func__, __LINE__);
  dia->setDescription(text);
}

// The flag only matters for ObjectType::Undefined: messages that name the wanted kind of object
// say "motion object", messages that compare two types say "Undefined". Values without a case give
// an empty string, never nullptr, so the result can go straight to %s.
const char* typeName(ObjectType type, bool zeroIsUndefined) {
  switch (type) {
    case ObjectType::Axis:
      return "Axis";
    case ObjectType::Kinematics:
      return "Kinematics";
    case ObjectType::Undefined:
      return zeroIsUndefined ? "Undefined" : "motion object";
  }
  return "";
}

// Runs each limit through checkPositiveDouble and stops at the first failure; fields before it may
// already have been corrected in l. Zero is accepted for each field.
MotionResult checkDynamicLimits(cmd::DynamicLimitsT& l, dia::IDia* dia, std::uint32_t main) {
  struct Field {
    double* value;
    std::uint32_t detail;
  };
  // The table holds pointers because checkPositiveDouble may set a tiny negative value to 0.0 in
  // the caller's structure. The second jerk values share the detail code of the first ones.
  const Field fields[] = {{&l.acc, 0x0C560101},     {&l.dec, 0x0C560102},     {&l.jerkAcc, 0x0C560103},
                          {&l.jerkAcc2, 0x0C560103}, {&l.jerkDec, 0x0C560104}, {&l.jerkDec2, 0x0C560104},
                          {&l.vel, 0x0C560100}};
  for (const auto& f : fields) {
    const MotionResult r = BundleIFHelper::checkPositiveDouble(*f.value, dia, main, f.detail);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  // Jerk must be given for both acceleration and deceleration or for neither. With jerkAcc = 500
  // and jerkDec = 0 the flags are true and false, and the limits are refused; 0 and 0 pass. This
  // has to follow the loop, since a NaN would compare false here and count as "not given".
  const bool accJerk = std::fabs(l.jerkAcc) > BUNDLE_ZERO_TOLERANCE;
  const bool decJerk = std::fabs(l.jerkDec) > BUNDLE_ZERO_TOLERANCE;
  if (accJerk != decJerk) {
    describe(dia, 0x090F2001, 0x0C570009, "jerk acc: %f; jerk dec: %f", l.jerkAcc, l.jerkDec);
    return INVALID;
  }
  return OK;
}
}  // namespace

std::uint32_t BundleIFHelper::getMainDiagCode(ObjectType type, bool extension) {
  // The extension code takes precedence, so the object type is not looked at when the flag is set.
  if (extension) {
    return 0x090F2030;
  }
  switch (type) {
    case ObjectType::Axis:
      return 0x090F2002;
    case ObjectType::Kinematics:
      return 0x090F2011;
    default:
      return 0x090F2001;
  }
}

// Accepts finite values from -BUNDLE_NUMERIC_LIMIT to +BUNDLE_NUMERIC_LIMIT, both ends included.
// The diagnosis is left untouched on success, so an earlier entry in it stays.
MotionResult BundleIFHelper::checkDouble(dia::IDia* dia, std::uint32_t main, std::uint32_t detail, double value) {
  const char* error = nullptr;
  // Infinity is tested first because it would otherwise be reported as a mere limit violation. NaN
  // needs its own test, as it compares false with both limits and would pass.
  if (std::isinf(value)) {
    error = "is infinite";
  } else if (std::isnan(value)) {
    error = "is not a number";
  } else if (value < -BUNDLE_NUMERIC_LIMIT) {
    error = "less than default numerical limit";
  } else if (value > BUNDLE_NUMERIC_LIMIT) {
    error = "greater than default numerical limit";
  }
  if (error == nullptr) {
    return OK;
  }
  describe(dia, main, detail, "error: %s ", error);
  return INVALID;
}

// Accepts zero as well as positive values. A value below zero but within the tolerance counts as
// rounding noise and is replaced by 0.0, so later code sees no negative number. On failure the
// value is left as it was.
MotionResult BundleIFHelper::checkPositiveDouble(double& value, dia::IDia* dia, std::uint32_t main,
                                                 std::uint32_t detail) {
  const MotionResult r = checkDouble(dia, main, detail, value);
  if (isMotionFailure(r)) {
    return r;
  }
  if (value < -BUNDLE_ZERO_TOLERANCE) {
    describe(dia, main, detail, "error: value less than 0 ");
    return INVALID;
  }
  if (value < 0.0) {
    value = 0.0;
  }
  return OK;
}

// The value is a fraction, so 1.0 means 100 percent and an input of 50 is refused. The name only
// serves the message and may be nullptr.
MotionResult BundleIFHelper::checkPercent(double& value, dia::IDia* dia, std::uint32_t main, std::uint32_t detail,
                                          const char* name) {
  const MotionResult r = checkDouble(dia, main, detail, value);
  if (isMotionFailure(r)) {
    return r;
  }
  const char* label = name != nullptr ? name : "";
  if (value < -BUNDLE_ZERO_TOLERANCE) {
    describe(dia, main, detail, "error: %s=%f less than 0.0", label, value);
    return INVALID;
  }
  if (value > 1.0 + BUNDLE_ZERO_TOLERANCE) {
    describe(dia, main, detail, "error: %s=%f greater than 1.0", label, value);
    return INVALID;
  }
  // Only overshoot within the tolerance is left at this point; for example, 1.0 plus half the
  // tolerance becomes exactly 1.0.
  value = std::fmin(std::fmax(value, 0.0), 1.0);
  return OK;
}

// Tests lower <= value <= upper with a tolerance at both ends and reports the bound that was
// missed. With zeroAllowed, a value of about 0 passes even if it lies outside the range, such as 0
// for limits 5 to 10. The value is not changed.
bool BundleIFHelper::isParamRange(double value, double lower, double upper, bool zeroAllowed, dia::IDia* dia,
                                  std::uint32_t main, std::uint32_t detail) {
  // An ordered comparison with NaN raises the invalid-operation flag: NaN
  // fails the bound it is compared with first, without comparing.
  if (!std::isnan(value) && zeroAllowed && std::fabs(value) <= BUNDLE_RANGE_TOLERANCE) {
    return true;
  }
  if (std::isnan(value) || std::isnan(lower) || !(value >= lower - BUNDLE_RANGE_TOLERANCE)) {
    describe(dia, main, detail, "commanded: %G; %s limit: %G", value, "lower", lower);
    return false;
  }
  if (std::isnan(upper) || !(value <= upper + BUNDLE_RANGE_TOLERANCE)) {
    describe(dia, main, detail, "commanded: %G; %s limit: %G", value, "upper", upper);
    return false;
  }
  return true;
}

MotionResult BundleIFHelper::checkDynamicLimitsAxs(cmd::DynamicLimitsT& limits, dia::IDia* dia) {
  return checkDynamicLimits(limits, dia, 0x090F2006);
}

MotionResult BundleIFHelper::checkDynamicLimitsKin(cmd::DynamicLimitsT& limits, dia::IDia* dia) {
  return checkDynamicLimits(limits, dia, 0x090F2012);
}

// Each check runs only if the one before it passed, so the diagnosis describes the first bad
// field. Unlike the full limits, there is no comparison between acceleration and deceleration jerk
// here.
MotionResult BundleIFHelper::checkDynamicBreakLimitsAxs(cmd::DynamicBreakLimitsT& limits, dia::IDia* dia) {
  MotionResult r = checkPositiveDouble(limits.dec, dia, 0x090F2006, 0x0C560102);
  if (!isMotionFailure(r)) {
    r = checkPositiveDouble(limits.jerkDec, dia, 0x090F2006, 0x0C560104);
  }
  if (!isMotionFailure(r)) {
    r = checkPositiveDouble(limits.jerkDec2, dia, 0x090F2006, 0x0C560104);
  }
  return r;
}

// Here the limits are factors from 0 to 1 rather than absolute values. They are clamped in place,
// and vel gets special treatment because it must not end up as zero.
MotionResult BundleIFHelper::checkDynamicLimitsFactorKin(cmd::DynamicLimitsT& l, dia::IDia* dia) {
  constexpr std::uint32_t main = 0x090F2012;
  MotionResult r = checkPercent(l.vel, dia, main, 0x0C560100, "vel");
  if (isMotionFailure(r)) {
    return r;
  }
  // A velocity factor of zero stands for full speed: 0.0 becomes 1.0 and then passes the range
  // check below. This must come before that check, which would refuse zero. The other factors stay
  // 0 when given as 0.
  if (l.vel < BUNDLE_ZERO_TOLERANCE) {
    l.vel = 1.0;
  }
  // checkPercent has already limited vel to 1.0, so in practice only the lower bound of 0.001 can
  // refuse it.
  if (!isParamRange(l.vel, 0.001, 1.0, false, dia, main, 0x0C560100)) {
    return INVALID;
  }
  struct Field {
    double* value;
    const char* name;
    std::uint32_t detail;
  };
  const Field fields[] = {{&l.acc, "acc", 0x0C560101},         {&l.dec, "dec", 0x0C560102},
                          {&l.jerkAcc, "jerkAcc", 0x0C560103},  {&l.jerkAcc2, "jerkAcc2", 0x0C560103},
                          {&l.jerkDec, "jerkDec", 0x0C560104},  {&l.jerkDec2, "jerkDec2", 0x0C560104}};
  for (const auto& f : fields) {
    r = checkPercent(*f.value, dia, main, f.detail, f.name);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  return OK;
}

// Checks that name refers to a known object of the wanted type, and sends a diagnosis on each
// failure. ObjectType::Undefined accepts an object of whatever type. The tests run from the
// cheapest to the lookup, and each one relies on those before it: name[0] needs a non-null name,
// and the lookup needs a manager.
MotionResult BundleIFHelper::checkForValidMotionObjectName(const dia::CmdSourceInfo& source, const char* name,
                                                           obj_manager::IObjectManager* objects, ObjectType type,
                                                           const char* typeText, const char* diagObjectName) {
  // diagObjectName names the object whose diagnosis receives the report, which can differ from the
  // object being checked. If it is missing, unknown or has no diagnosis, the local one is used, so
  // a failure is still sent.
  IObj* diagHolder = (objects != nullptr && diagObjectName != nullptr)
                         ? objects->findObject(diagObjectName, ObjectType::Undefined)
                         : nullptr;
  dia::Dia temporary;
  dia::IDia* d = diagHolder != nullptr && diagHolder->getDiagnosis() != nullptr ? diagHolder->getDiagnosis()
                                                                                : &temporary;
  if (d == &temporary) {
    temporary.init(name != nullptr ? name : "", type);
  }
  // Every type other than Axis, Undefined included, is reported with the second pair of codes.
  const std::uint32_t main = type == ObjectType::Axis ? 0x090F2002 : 0x090F2011;
  const std::uint32_t detail = type == ObjectType::Axis ? 0x0C560000 : 0x0C560050;
  const char* text = typeText != nullptr ? typeText : typeName(type, false);
  // Fills and sends the diagnosis, then hands back the given result, so each failure below is a
  // single return statement. Sending happens before the local diagnosis goes out of scope.
  auto send = [&](std::uint32_t det, MotionResult result, const char* format, auto... args) {
    d->setNewDiag(main, det, source, __FILE__, __func__, __LINE__, format, args...);
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return result;
  };
  if (name == nullptr) {
    return send(DIA_WRONG, INVALID, "given %s name is nullptr", text);
  }
  if (name[0] == '\0') {
    return send(detail, INVALID, "given %s name is an empty string", text);
  }
  if (objects == nullptr) {
    return send(detail, NO_MANAGER, "%s", "m_system->getObjectManager()=nullptr");
  }
  // The lookup does not ask for the wanted type, so an object of the wrong type can be reported as
  // such below instead of as an unknown name.
  IObj* object = objects->findObject(name, ObjectType::Undefined);
  if (object == nullptr) {
    return send(detail, UNKNOWN, "given %s name is '%s'", text, name);
  }
  if (type != ObjectType::Undefined && object->getObjectType() != type) {
    return send(detail, UNKNOWN, "motion object '%s' is of type %s; expected type %s", name,
                typeName(object->getObjectType(), true), typeName(type, true));
  }
  return OK;
}

// Returns true only for a non-null pointer, and then touches nothing else. For a null pointer the
// result is false in each case; the remaining code just decides which diagnosis carries the
// report.
bool BundleIFHelper::checkForNullptrParam(const dia::CmdSourceInfo& source, const char* objectName, ObjectType type,
                                          const void* pointer, const char* paramName,
                                          obj_manager::IObjectManager* objects) {
  if (pointer != nullptr) {
    return true;
  }
  const std::uint32_t main = type == ObjectType::Axis ? 0x090F2002 : 0x090F2011;
  const std::uint32_t detail = type == ObjectType::Axis ? 0x0C560000 : 0x0C560050;
  const char* name = objectName != nullptr ? objectName : "";
  dia::Dia temporary;
  temporary.init(name, type);
  if (objects == nullptr) {
    temporary.setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "%s",
                         "m_system->getObjectManager()=nullptr");
    temporary.sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  // Without an object that has a diagnosis, the report goes out through the local one and says
  // that the object was not found. No error level is set then, as there is no object to set it on.
  IObj* object = objects->findObject(name, ObjectType::Undefined);
  if (object == nullptr || object->getDiagnosis() == nullptr) {
    temporary.setNewDiag(main, detail, source, __FILE__, __func__, __LINE__, "object '%s' not found", name);
    temporary.sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  object->getDiagnosis()->setNewDiag(main, DIA_WRONG, source, __FILE__, __func__, __LINE__, "%s is nullptr",
                                     paramName != nullptr ? paramName : "");
  object->getDiagnosis()->sendDiagnosis(__FILE__, __func__, __LINE__);
  object->setErrLevel(ErrLevel::LIGHT, false);
  return false;
}

void BundleIFHelper::copyPoseToCmdData(const cmd::CmdKinPosePair* pairs, std::uint64_t count,
                                       cmd::CmdKinPose& pose) {
  // Pairs beyond the capacity of the pose are dropped without a report, whereas
  // checkKinMoveParameterEx refuses such a count. Entries from n upwards keep their old contents,
  // so readers must go by pose.count.
  const std::uint64_t n = std::min<std::uint64_t>(count, cmd::CMD_KIN_POSE_MAX_PAIRS);
  for (std::uint64_t i = 0; i < n && pairs != nullptr; ++i) {
    pose.pairs[i] = pairs[i];
  }
  pose.count = n;
}

namespace {
// Last step of a refused command: adds the command source to the diagnosis, sends it and sets the
// error level. The failing check must have filled the diagnosis before, and obj and its diagnosis
// must not be null. It returns false so that callers can return it directly.
bool refuseOn(IObj* obj, const dia::CmdSourceInfo& source) {
  dia::IDia* d = obj->getDiagnosis();
  d->setCmdSourceInfo(source.type, source.name, source.number);
  d->sendDiagnosis(__FILE__, __func__, __LINE__);
  obj->setErrLevel(ErrLevel::LIGHT, false);
  return false;
}

// Every value with checkDouble; the first failure is sent.
template <typename Pair>
bool pairValuesValid(IObj* obj, const dia::CmdSourceInfo& source, const Pair* pairs, std::uint64_t count,
                     std::uint32_t main, std::uint32_t detail) {
  // With a count of 0 the pairs are not read, which is why the callers accept nullptr for an empty
  // list.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (isMotionFailure(BundleIFHelper::checkDouble(obj->getDiagnosis(), main, detail, pairs[i].value))) {
      return refuseOn(obj, source);
    }
  }
  return true;
}
}  // namespace

// Limits are optional; nullptr skips their check. They are checked before the coordinate system
// and may be corrected in place even if the command is then refused for its targetCos.
bool BundleIFHelper::checkKinLimAndCOS(std::int32_t targetCos, cmd::DynamicLimitsT* limits, bool factors, IObj* obj,
                                       const dia::CmdSourceInfo& source) {
  if (obj == nullptr || obj->getDiagnosis() == nullptr) {
    return false;
  }
  dia::IDia* d = obj->getDiagnosis();
  if (limits != nullptr) {
    const MotionResult r = factors ? checkDynamicLimitsFactorKin(*limits, d) : checkDynamicLimitsKin(*limits, d);
    if (isMotionFailure(r)) {
      return refuseOn(obj, source);
    }
  }
  // Valid coordinate systems are 1 to 6, so both 0 and 7 are refused.
  if (targetCos < 1 || targetCos > 6) {
    describe(d, 0x090F2019, 0x0C550211, "target coord system %s", "UNDEF");
    return refuseOn(obj, source);
  }
  return true;
}

// A missing object, diagnosis or value array gives false without a report; the later failures are
// sent through refuseOn.
bool BundleIFHelper::checkKinMoveParameter(IObj* obj, const dia::CmdSourceInfo& source, const double* values,
                                           std::int32_t targetCos, std::uint32_t cmdType, std::uint32_t acceptedType1,
                                           std::uint32_t acceptedType2, cmd::DynamicLimitsT* limits) {
  if (obj == nullptr || obj->getDiagnosis() == nullptr || values == nullptr) {
    return false;
  }
  // The array has no count of its own, so the caller must provide at least 16 readable doubles,
  // including entries it does not use.
  for (int i = 0; i < 16; ++i) {
    if (isMotionFailure(checkDouble(obj->getDiagnosis(), 0x090F2012, 0x0C560105, values[i]))) {
      return refuseOn(obj, source);
    }
  }
  // Two command types are accepted; a caller that allows just one can pass it twice.
  if (cmdType != acceptedType1 && cmdType != acceptedType2) {
    describe(obj->getDiagnosis(), 0x090F2011, DIA_WRONG, "command type %s", bundle_if::kinCmdTypeText(cmdType));
    return refuseOn(obj, source);
  }
  // The limits are absolute values on this path, so the factor check is switched off.
  return checkKinLimAndCOS(targetCos, limits, false, obj, source);
}

bool BundleIFHelper::checkKinMoveParameterEx(IObj* obj, const dia::CmdSourceInfo& source,
                                             const cmd::CmdKinPosePair* pairs, std::uint64_t count,
                                             std::int32_t targetCos, cmd::DynamicLimitsT* limits, bool factors) {
  // Too many pairs, or a count without pairs, is refused before the array is read, and no
  // diagnosis is sent for it.
  if (obj == nullptr || obj->getDiagnosis() == nullptr || count > cmd::CMD_KIN_POSE_MAX_PAIRS ||
      (count > 0 && pairs == nullptr)) {
    return false;
  }
  // The limits are checked, and possibly corrected, only after all pair values have passed, so at
  // most one failure is sent.
  return pairValuesValid(obj, source, pairs, count, 0x090F2012, 0x0C560105) &&
         checkKinLimAndCOS(targetCos, limits, factors, obj, source);
}

// Follows the same scheme as the pose pairs, with its own maximum count and diagnosis codes. Only
// the numeric values are checked, not how the pairs fit together as a circle.
bool BundleIFHelper::checkKinCircleData(IObj* obj, const dia::CmdSourceInfo& source, const cmd::CmdCircleDataPair* pairs,
                                        std::uint64_t count) {
  if (obj == nullptr || obj->getDiagnosis() == nullptr || count > job::kCircleMaxPairs ||
      (count > 0 && pairs == nullptr)) {
    return false;
  }
  return pairValuesValid(obj, source, pairs, count, 0x090F201F, 0x0C5604B4);
}

namespace {
const char* attributeText(std::uint16_t attribute) {
  // The attribute number is the index, so the order of the names matters: 2 gives "ABS_VALUE", and
  // 6 or more gives the fallback text.
  static const char* const NAMES[] = {"UNDEF", "INCR_VALUE", "ABS_VALUE", "SHORT_WAY", "POS_ROT_DIR", "NEG_ROT_DIR"};
  return attribute < std::size(NAMES) ? NAMES[attribute] : "Unknown additional attribute";
}
}  // namespace

// Builds entries of the form meaning=value:attribute, joined by commas; a value of 1.5 with
// attribute 2 ends in "=1.500000:ABS_VALUE". At most six pairs are written, and nullptr gives an
// empty string.
std::string BundleIFHelper::getTraceStringFromPose(const cmd::CmdKinPosePair* pairs, std::uint64_t count) {
  std::string text;
  const std::uint64_t n = pairs != nullptr ? std::min<std::uint64_t>(count, 6) : 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    char value[64];
    // %f writes huge numbers with all their digits, so the size argument matters here: such a text
    // is cut to fit the buffer.
    std::snprintf(value, sizeof(value), "%f", pairs[i].value);
    if (i > 0) text += ",";
    text += cmd::meaningToString(static_cast<cmd::Meaning>(pairs[i].meaning));
    text += "=";
    text += value;
    text += ":";
    text += attributeText(pairs[i].attribute);
  }
  return text;
}

cmd::ICmd* BundleIFHelper::getLastActiveCommandWithJobObject(IObj* obj, const char* jobName) {
  if (obj == nullptr || jobName == nullptr) {
    return nullptr;
  }
  cmd::ICmdFrame* frame = bundle_if::activeFrameOf(obj);
  // Starts at the active frame and follows getNext(), so the first match along the chain wins. The
  // walk ends after 12 frames even if the chain goes on; a match further along yields nullptr.
  // Frames without a command are skipped.
  for (int i = 0; i < 12 && frame != nullptr; ++i, frame = frame->getNext()) {
    cmd::ICmd* c = frame->getCommand();
    if (c != nullptr && c->getJobObject(jobName) != nullptr) {
      return c;
    }
  }
  return nullptr;
}

MotionResult BundleIFHelper::registerObj(IObjFactory* factory) {
  if (factory == nullptr) {
    return 0xF0150002;
  }
  // The nothrow form turns a failed allocation into a null pointer, so it is reported by return
  // code like a missing factory instead of by an exception.
  std::unique_ptr<IAmCreatable> helper(new (std::nothrow) BundleIFHelperT());
  if (!helper) {
    return 0xF0150002;
  }
  const MotionResult r = factory->registerObj(helper, ObjFactoryType::HELPER);
  // The result 0xF0150003 is tolerated and ends in the success code below; other failures are
  // traced and passed on. If the factory does not take over the helper, the unique_ptr frees it on
  // return.
  if (isMotionFailure(r) && r != 0xF0150003) {
    MOV_TRACE_ERR("Could not register object %s (%s) at object factory!", "IAmCreatable", BUNDLE_IF_HELPER_ID);
    return r;
  }
  return 0x150000;
}

// Binds the members to the BundleIFHelper functions, so that a holder of this object can call them
// through it. checkKinLimAndCOS and registerObj are not offered this way. A changed signature in
// BundleIFHelper must be matched by the member bound to it.
BundleIFHelperT::BundleIFHelperT()
    : getMainDiagCode(&BundleIFHelper::getMainDiagCode),
      checkDynamicLimitsAxs(&BundleIFHelper::checkDynamicLimitsAxs),
      checkDynamicBreakLimitsAxs(&BundleIFHelper::checkDynamicBreakLimitsAxs),
      checkDynamicLimitsKin(&BundleIFHelper::checkDynamicLimitsKin),
      isParamRange(&BundleIFHelper::isParamRange),
      checkDouble(&BundleIFHelper::checkDouble),
      checkPositiveDouble(&BundleIFHelper::checkPositiveDouble),
      checkForValidMotionObjectName(&BundleIFHelper::checkForValidMotionObjectName),
      checkForNullptrParam(&BundleIFHelper::checkForNullptrParam),
      checkPercent(&BundleIFHelper::checkPercent),
      checkDynamicLimitsFactorKin(&BundleIFHelper::checkDynamicLimitsFactorKin),
      copyPoseToCmdData(&BundleIFHelper::copyPoseToCmdData),
      checkKinMoveParameter(&BundleIFHelper::checkKinMoveParameter),
      checkKinMoveParameterEx(&BundleIFHelper::checkKinMoveParameterEx),
      checkKinCircleData(&BundleIFHelper::checkKinCircleData),
      getTraceStringFromPose(&BundleIFHelper::getTraceStringFromPose),
      getLastActiveCommandWithJobObject(&BundleIFHelper::getLastActiveCommandWithJobObject) {}

}  // namespace motion::core
