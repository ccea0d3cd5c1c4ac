/*
 * Works out how far an axis still travels before it stands still, for a caller that names the axis
 * and lists the stop types it accepts. getBrakingDistance finds what really brakes the axis
 * (itself, a master axis or a kinematics) and passes on to the axis or the kinematics branch. That
 * branch chooses between soft stop and emergency stop from the active command and the accepted
 * types. Soft stops take their limits from the active command's job data, emergency stops from the
 * axis configuration. Distances are computed in SI; MotionSysUnits converts the result to the unit
 * of the axis asked for.
 */
#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "active_frame.h"

#include <cmath>
#include <string>

#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/job/shared_limits.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/safe_zones/intersection_aabox.h"
#include "motion/core/unit_helper.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core {

namespace {

// Serves both as the bound below which a velocity or acceleration counts as zero and as the
// smallest usable deceleration, so changing it moves the standstill detection and the STATE
// results together.
constexpr double ZERO = 1e-6;
constexpr MotionResult OK = 0x100000;
constexpr MotionResult NOT_FOUND = 0xF0100004;
constexpr MotionResult INVALID = 0xF010000C;
// Reported when no usable deceleration exists. getBrakingDistance sets the caller's distance to 0
// for this failure, while other failures of the computation leave it as it was.
constexpr MotionResult STATE = 0xF010000B;
constexpr MotionResult CATEGORY = 0xF0100011;
constexpr MotionResult FAILED = 0xF0100001;
// The enum value is the bit position, the same rule by which convertArrayToBitField sets the bits.
constexpr std::uint32_t BIT_ESTOP = 1u << BRAKING_DISTANCE_ESTOP;
constexpr std::uint32_t BIT_SOFT = 1u << BRAKING_DISTANCE_SOFT_STOP;

using LimitsDatum = NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>;
using FactorsDatum = NamedType<cmd::DynamicLimitsT, cmd::DynamicLimitsFact___t>;
using KinAxsCfgDatum = job::KinAxsCfgJD;

// The jerk-limited distance to standstill, signed in the direction of
// motion (collision avoidance reads the direction from it).
double brake(double v, double a, double dec, double jerk) {
  // A velocity below 1e-6 gives 0 whatever the acceleration is. A jerk of exactly 0 is passed on,
  // a negative one gives 0.
  if (std::fabs(v) < ZERO || dec < ZERO || jerk < 0.0) {
    return 0.0;
  }
  return CollisionAvoidance::getBrakingDistance(v, a, dec, jerk);
}

// The datum as the section reads it: published before it (the prepared
// and executed limits, the axes' configuration) or in it (the factors).
template <typename C>
const C* readDatum(job::IJobDataHandler& handler, const job::IJobSection& section, job::SectionMatchMode mode) {
  // A nonzero return means that the datum could not be read; the callers turn the null pointer
  // into NOT_FOUND.
  const IContainer* found = nullptr;
  if (handler.readWhenAvailable(C::getMyID(), &section, mode, found) != 0) {
    return nullptr;
  }
  return containerCast<C>(found);
}

// Null when the object has no active frame. Callers must expect that, as an object can be asked
// while no command runs on it.
cmd::ICmd* activeCmd(IObj* obj) {
  cmd::ICmdFrame* frame = bundle_if::activeFrameOf(obj);
  return frame != nullptr ? frame->getCommand() : nullptr;
}

// Standstill: no distance, the type reported as the most lenient asked for
// (none asked for, none reported).
bool standstill(double v, double a, std::uint32_t bits, double& distance, BrakingDistanceType& used) {
  // Both values have to be near zero: an axis that is reversing passes through zero velocity with
  // acceleration left and is not at rest.
  if (std::fabs(v) < ZERO && std::fabs(a) < ZERO) {
    distance = 0.0;
    if ((bits & BIT_SOFT) != 0) {
      used = BRAKING_DISTANCE_SOFT_STOP;
    } else if ((bits & BIT_ESTOP) != 0) {
      used = BRAKING_DISTANCE_ESTOP;
    }
    return true;
  }
  return false;
}

}  // namespace

// Keeps unknown enum values away from the shift in convertArrayToBitField, so a new stop type has
// to be admitted here before it can be requested.
bool MotionSysBrakeDist::validateBrakingDistanceType(BrakingDistanceType type) {
  return type == BRAKING_DISTANCE_ESTOP || type == BRAKING_DISTANCE_SOFT_STOP;
}

// Folds the list into a set: order and duplicates are lost, so soft, emergency, soft gives the
// same bits as emergency, soft. The order in which a caller lists the types is therefore no
// preference. On each failure the bits are 0, even if valid types came before the bad one.
MotionResult MotionSysBrakeDist::convertArrayToBitField(const BrakingDistanceType* types, std::uint32_t count,
                                                        std::uint32_t& bits) {
  bits = 0;
  if (types == nullptr) {
    MOV_TRACE_ERR("Invalid array of selected braking distance types");
    return INVALID;
  }
  if (count == 0) {
    MOV_TRACE_ERR("Invalid number of selected braking distance types");
    return INVALID;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!validateBrakingDistanceType(types[i])) {
      MOV_TRACE_ERR("Invalid braking distance type is selected");
      bits = 0;
      return INVALID;
    }
    bits |= 1u << types[i];
  }
  return OK;
}

namespace {
// Null for an object that is no slave. Further masters are not looked at.
const char* firstMasterName(IObj& object) {
  IObjSlave* slave = object.getSlave();
  return slave != nullptr ? slave->getMasterName(0) : nullptr;
}
}  // namespace

// A null or unknown name and an object that is no axis give NOT_FOUND. A null or empty type list
// or an unknown type gives INVALID, before the masters are searched.
MotionResult MotionSysBrakeDist::getBrakingDistance(obj_manager::IObjectManager& objects, const char* axisName,
                                                    const BrakingDistanceType* types, std::uint32_t count,
                                                    double& distance, BrakingDistanceType& used, bool resultInSI) {
  IObj* obj = axisName != nullptr ? objects.findObject(axisName, ObjectType::Axis) : nullptr;
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  if (axis == nullptr) {
    return NOT_FOUND;
  }
  std::uint32_t bits = 0;
  const MotionResult folded = convertArrayToBitField(types, count, bits);
  if (isMotionFailure(folded)) {
    return folded;
  }
  // The object that brakes the axis: its kinematics, its gantry master (or
  // that master's kinematics), or the axis itself.
  IObjAxs* braking = axis;
  // Doubles as the switch for the computation below: as long as it is null, the axis branch is
  // taken.
  IObjKin* kin = nullptr;
  // Sets kin as a side effect and fails if the first master name does not lead to a kinematics.
  auto kinematicsOf = [&](IObj* member) -> bool {
    const char* name = firstMasterName(*member);
    IObj* k = name != nullptr ? objects.findObject(name, ObjectType::Kinematics) : nullptr;
    kin = k != nullptr ? k->toIObjKin() : nullptr;
    if (kin == nullptr) {
      MOV_TRACE_ERR("Can't find kinematics");
      return false;
    }
    return true;
  };
  IObjSlave* slave = obj->getSlave();
  // The kinematics is tested first, so an axis that has a kinematics master as well as another
  // master brakes with the kinematics.
  if (slave != nullptr && slave->hasKinMaster()) {
    if (!kinematicsOf(obj)) {
      return NOT_FOUND;
    }
  } else if (slave != nullptr && slave->hasMaster()) {
    // A gantry or sync master: the slave brakes with the axis it names first.
    const char* master = slave->getMasterName(0);
    IObj* m = master != nullptr ? objects.findObject(master, ObjectType::Axis) : nullptr;
    if (m == nullptr || m->toIObjAxs() == nullptr) {
      MOV_TRACE_ERR("Can't find gantry master axis");
      return NOT_FOUND;
    }
    // From here on the master's velocity, acceleration and limits count, and the distance returned
    // is the master's.
    braking = m->toIObjAxs();
    // The master may itself belong to a kinematics; then kin is set and the master is the axis
    // computed within it. A further axis master of this master is not followed.
    if (m->getSlave() != nullptr && m->getSlave()->hasKinMaster() && !kinematicsOf(m)) {
      return NOT_FOUND;
    }
  }
  // A local result, so that a failing computation does not write to the caller's distance.
  double si = 0.0;
  const MotionResult r = kin != nullptr ? getKinAxsBrakingDistance(kin, braking, bits, si, used)
                                        : getAxsBrakingDistance(braking, bits, si, used);
  if (isMotionFailure(r)) {
    if (r == STATE) {
      distance = 0.0;
    }
    return r;
  }
  if (resultInSI) {
    distance = si;
    return r;
  }
  // The unit comes from the axis the caller named, even if a master was computed.
  return MotionSysUnits::convertFromSIToDefault(axis->getAxsCfg(), UnitValueType::POSITION, si, distance);
}

// Soft stop wins when both types are accepted, except under command types 31 and 35, which know
// the emergency stop alone. The type used is written only on success.
MotionResult MotionSysBrakeDist::getAxsBrakingDistance(IObjAxs* axis, std::uint32_t bits, double& distance,
                                                       BrakingDistanceType& used) {
  data::IAxsData* d = axis->getData();
  if (d == nullptr) {
    return NOT_FOUND;
  }
  // Tested before the command is looked up, so an axis at rest with no active command gets
  // distance 0 instead of an error.
  if (standstill(d->getIpoVel(), d->getIpoAcc(), bits, distance, used)) {
    return OK;
  }
  cmd::ICmd* active = activeCmd(axis->toIObj());
  // Without an active axis command the type is 0, which matches neither special type below.
  const std::uint32_t type =
      active != nullptr && active->toIAxsCmd() != nullptr ? active->toIAxsCmd()->getCmdType() : 0;
  if (type == 31 || type == 35) {
    // A caller that accepts just the soft stop gets CATEGORY here, as there is no soft-stop
    // distance for these commands.
    if ((bits & BIT_ESTOP) == 0) {
      return CATEGORY;
    }
    const MotionResult r = getAxsEStopDistance(*axis, distance);
    if (!isMotionFailure(r)) {
      used = BRAKING_DISTANCE_ESTOP;
    }
    return r;
  }
  // True for soft alone, for both types and for an empty set; the emergency stop further down is
  // reached when it alone was asked for.
  if ((bits & BIT_SOFT) != 0 || (bits & BIT_ESTOP) == 0) {
    job::IJobDataHandler* handler = active != nullptr ? active->getJobDataHandler() : nullptr;
    // A missing command or handler ends in NOT_FOUND, also when the emergency stop was accepted
    // too.
    if (handler == nullptr) {
      MOV_TRACE_ERR("Can't get job data handler of active command");
      return NOT_FOUND;
    }
    const MotionResult r = getAxsSoftStopDistance(*handler, *axis, distance);
    if (!isMotionFailure(r)) {
      used = BRAKING_DISTANCE_SOFT_STOP;
    }
    return r;
  }
  const MotionResult r = getAxsEStopDistance(*axis, distance);
  if (!isMotionFailure(r)) {
    used = BRAKING_DISTANCE_ESTOP;
  }
  return r;
}

// Same order of choice as for a single axis, but the active command is that of the kinematics,
// while standstill is judged by the axis: an axis at rest on a moving path has distance 0.
MotionResult MotionSysBrakeDist::getKinAxsBrakingDistance(IObjKin* kin, IObjAxs* axis, std::uint32_t bits,
                                                          double& distance, BrakingDistanceType& used) {
  data::IAxsData* d = axis->getData();
  if (d == nullptr) {
    return NOT_FOUND;
  }
  if (standstill(d->getIpoVel(), d->getIpoAcc(), bits, distance, used)) {
    return OK;
  }
  cmd::ICmd* active = activeCmd(kin->toIObj());
  const std::uint32_t type =
      active != nullptr && active->toIKinCmd() != nullptr ? static_cast<std::uint32_t>(active->toIKinCmd()->getCmdType()) : 0;
  // Whether a soft stop can be computed at all: it takes a buffered active command of a type other
  // than 14.
  const bool candidate = active != nullptr && active->isBuffered() && type != 14;
  if (candidate && ((bits & BIT_SOFT) != 0 || (bits & BIT_ESTOP) == 0)) {
    job::IJobDataHandler* handler = active->getJobDataHandler();
    if (handler == nullptr) {
      MOV_TRACE_ERR("Can't get job data handler of active command");
      return NOT_FOUND;
    }
    // Types 15 and 16 are computed from the axis' own motion and scaled limits, the others from
    // the path motion.
    const MotionResult r = type == 15 || type == 16
                               ? getKinMoveDirectAsyncAxsBrakingDistance(*handler, *kin, *axis, distance)
                               : getKinLinearMotionAxsBrakingDistance(*handler, *kin, *axis, distance);
    if (!isMotionFailure(r)) {
      used = BRAKING_DISTANCE_SOFT_STOP;
    }
    return r;
  }
  // Without a candidate command the emergency stop is the one remaining way. If soft alone was
  // asked for, the result is CATEGORY; if both were, the emergency distance follows.
  if (!candidate && (bits & BIT_ESTOP) == 0) {
    return CATEGORY;
  }
  const MotionResult r = getAxsEStopDistance(*axis, distance);
  if (!isMotionFailure(r)) {
    used = BRAKING_DISTANCE_ESTOP;
  }
  return r;
}

// Needs no active command, as the limits come from the axis configuration; this makes it usable
// when no job data exist.
MotionResult MotionSysBrakeDist::getAxsEStopDistance(IObjAxs& axis, double& distance) {
  cfg::IAxsCfg* c = axis.getAxsCfg();
  data::IAxsData* d = axis.getData();
  if (c == nullptr || d == nullptr) {
    return NOT_FOUND;
  }
  const double dec = c->getLimDec();
  // Written as a negated comparison so that a NaN deceleration is rejected as well; a plain "less
  // than" would let it through.
  if (!(dec >= ZERO)) {
    distance = 0.0;
    return STATE;
  }
  distance = brake(d->getIpoVel(), d->getIpoAcc(), dec, c->getLimJerkDec());
  return OK;
}

MotionResult MotionSysBrakeDist::getAxsSoftStopDistance(job::IJobDataHandler& handler, IObjAxs& axis,
                                                        double& distance) {
  // The limits prepared for the active command, which can be lower than the configured ones used
  // for an emergency stop.
  const auto* limits = readDatum<LimitsDatum>(handler, job::SectionNameList::g_prepDynamics,
                                               job::SECTION_MATCH_EARLIER);
  if (limits == nullptr) {
    MOV_TRACE_ERR("Failed to get active dynamic limits");
    return NOT_FOUND;
  }
  // The cycle may take over new limits meanwhile when a state node asks.
  const cmd::DynamicLimitsT l = job::loadShared(*limits);
  if (!(l.dec >= ZERO)) {
    distance = 0.0;
    return STATE;
  }
  // The axis data are not checked here; getAxsBrakingDistance has done so before the call.
  distance = brake(axis.getData()->getIpoVel(), axis.getData()->getIpoAcc(), l.dec, l.jerkDec);
  return OK;
}

// Brakes the path and scales the result to the axis. The axis data must be present, which
// getKinAxsBrakingDistance has checked.
MotionResult MotionSysBrakeDist::getKinLinearMotionAxsBrakingDistance(job::IJobDataHandler& handler, IObjKin& kin,
                                                                      IObjAxs& axis, double& distance) {
  data::IKinData* kd = kin.getData();
  if (kd == nullptr) {
    return NOT_FOUND;
  }
  const double vA = axis.getData()->getIpoVel();
  const double vP = kd->getIpoVel();
  const double aP = kd->getIpoAcc();
  // A path at rest gives 0 even if the axis still shows a velocity of its own.
  if (std::fabs(vP) < ZERO && std::fabs(aP) < ZERO) {
    distance = 0.0;
    return OK;
  }
  const auto* limits = readDatum<LimitsDatum>(handler, job::SectionNameList::g_execGeometry,
                                               job::SECTION_MATCH_EARLIER);
  if (limits == nullptr) {
    MOV_TRACE_ERR("Failed to get active dynamic limits");
    return NOT_FOUND;
  }
  // The cycle may take over new limits meanwhile when a state node asks.
  const cmd::DynamicLimitsT l = job::loadShared(*limits);
  if (!(l.dec >= ZERO)) {
    distance = 0.0;
    return STATE;
  }
  if (std::fabs(vP) < ZERO) {
    // The path starts from standstill: no ratio of the axis to the path
    // exists yet; the axis' own velocity and acceleration brake with the
    // path's deceleration instead of dividing by a velocity near zero.
    distance = brake(vA, axis.getData()->getIpoAcc(), l.dec, l.jerkDec);
    return OK;
  }
  // Assumes that the ratio of axis to path velocity holds until standstill. With vA = -0.2, vP =
  // 0.5 and a path distance of 0.1 the axis travels -0.4 * 0.1 = -0.04. With a negative vP the
  // path distance is negative too, so the signs cancel and the result follows the axis' direction.
  distance = vA / vP * brake(vP, aP, l.dec, l.jerkDec);
  return OK;
}

MotionResult MotionSysBrakeDist::getKinMoveDirectAsyncAxsBrakingDistance(job::IJobDataHandler& handler,
                                                                         IObjKin& kin, IObjAxs& axis,
                                                                         double& distance) {
  const auto* factors = readDatum<FactorsDatum>(handler, job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT);
  if (factors == nullptr) {
    MOV_TRACE_ERR("Failed to get dynamic limits factors");
    return NOT_FOUND;
  }
  const cmd::DynamicLimitsT& f = factors->get();
  // Factors below 1e-6 count as not given: deceleration falls back to acceleration, then to
  // velocity, and jerk falls back to the other jerk factor, then to g. With dec 0, acc 0.5, vel
  // 0.8 and no jerk factors, g and h are both 0.5; an axis limit of 4 then brakes with 2.
  const double g = f.dec >= ZERO ? f.dec : (f.acc >= ZERO ? f.acc : f.vel);
  const double h = f.jerkDec >= ZERO ? f.jerkDec : (f.jerkAcc >= ZERO ? f.jerkAcc : g);
  const auto* axes = readDatum<KinAxsCfgDatum>(handler, job::SectionNameList::g_getAbsEndPos,
                                                 job::SECTION_MATCH_EARLIER);
  if (axes == nullptr) {
    MOV_TRACE_ERR("Failed to get the configuration of all kinematics axes");
    return NOT_FOUND;
  }
  IObj* axisObj = axis.toIObj();
  cfg::IKinCfg* kc = kin.getKinCfg();
  const char* name = axisObj != nullptr && axisObj->getDiagnosis() != nullptr
                         ? axisObj->getDiagnosis()->getObjNameRef().c_str()
                         : nullptr;
  const auto meaning = kc != nullptr && name != nullptr ? kc->getKinAxsMeaning(name) : nullptr;
  // The meaning is the axis' index in the configuration list, so it is checked for presence, range
  // and an empty slot before use.
  if (meaning == nullptr || *meaning >= axes->get().cfg.size() || axes->get().cfg[*meaning] == nullptr) {
    MOV_TRACE_ERR("Failed to get the axis meaning in kinematics configuration");
    return NOT_FOUND;
  }
  const cfg::IAxsCfg* ac = axes->get().cfg[*meaning];
  // A missing factor and a missing axis limit both show up here as a product near 0 and give
  // STATE.
  const double dec = g * ac->getLimDec();
  if (!(dec >= ZERO)) {
    distance = 0.0;
    return STATE;
  }
  distance = brake(axis.getData()->getIpoVel(), axis.getData()->getIpoAcc(), dec, h * ac->getLimJerkDec());
  return OK;
}

namespace {
// Separates two kinds of failure: INVALID when there is no unit to convert with, FAILED when the
// helper refuses the conversion.
MotionResult convert(const cfg::IObjUnitCfg* units, UnitObjType objType, UnitValueType type, double value,
                     double& out, bool toSI) {
  if (units == nullptr) {
    return INVALID;
  }
  const Unit unit = units->getUnit(type);
  if (unit == UNIT_NONE) {
    return INVALID;
  }
  const bool ok = toSI ? UnitHelper::convertToSI(objType, type, value, unit, out)
                       : UnitHelper::convertFromSI(objType, type, value, unit, out);
  return ok ? OK : FAILED;
}
}  // namespace

MotionResult MotionSysUnits::convertFromSIToDefault(cfg::IAxsCfg* c, UnitValueType type, double value,
                                                    double& out) {
  if (c == nullptr) {
    return INVALID;
  }
  // Each axis type other than rotational is converted as linear.
  const UnitObjType objType = c->getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
  return convert(c->getUnitCfg(), objType, type, value, out, false);
}

// A kinematics has no axis type to go by, so its values are converted as linear.
MotionResult MotionSysUnits::convertFromSIToDefault(cfg::IKinCfg* c, UnitValueType type, double value,
                                                    double& out) {
  return c == nullptr ? INVALID : convert(c->getUnitCfg(), UNIT_OBJ_LINEAR, type, value, out, false);
}

MotionResult MotionSysUnits::convertFromDefaultToSI(cfg::IAxsCfg* c, UnitValueType type, double value,
                                                    double& out) {
  if (c == nullptr) {
    return INVALID;
  }
  const UnitObjType objType = c->getAxisType() == cfg::AXS_TYPE_ROTATIONAL ? UNIT_OBJ_ROTATIONAL : UNIT_OBJ_LINEAR;
  return convert(c->getUnitCfg(), objType, type, value, out, true);
}

}  // namespace motion::core
