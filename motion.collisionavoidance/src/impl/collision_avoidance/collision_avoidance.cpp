#include "motion/collision_avoidance/collision_avoidance.h"

#include <cfenv>
#include <cmath>

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/core/i_obj.h"

namespace motion::collision_avoidance {

namespace {
constexpr double ZERO = 1e-6;
constexpr double MARGIN = 1e-6;
// Above this no sum of the rules can overflow.
constexpr double TAME = 1e300;

// Quiet comparisons: false for NaN without raising a flag.
inline bool gt(double a, double b) { return std::isgreater(a, b); }
inline bool lt(double a, double b) { return std::isless(a, b); }
inline bool ge(double a, double b) { return std::isgreaterequal(a, b); }
inline bool le(double a, double b) { return std::islessequal(a, b); }

double gapOf(const CollisionGuardParams& p) { return std::fabs(p.ownPosition - p.otherPosition); }

bool tame(const CollisionGuardParams& p) {
  const double values[] = {p.eStopDistance,       p.stopDistance,  p.slowdownDistance, p.syncDistance,
                           p.ownPosition,         p.ownTarget,     p.ownBrakingDistance, p.otherPosition,
                           p.otherTarget,         p.otherBrakingDistance, p.hysteresis};
  for (double v : values) {
    if (!std::isfinite(v) || std::fabs(v) > TAME) return false;
  }
  return true;
}

using GetObjectFn = core::IObj* (*)(void*, const char*);

GetObjectFn getObjectFn(const MotionSysIfT* sys) {
  return sys == nullptr ? nullptr : reinterpret_cast<GetObjectFn>(sys->words[SYS_IF_GET_MOTION_OBJECT]);
}

// What the guard needs of an object's slave part: only axes have one; a
// master that is itself a kinematics makes it a kinematics axis.
struct SlaveView {
  bool present = false;
  bool hasMaster = false;
  bool hasKinMaster = false;
  const char* masterName = nullptr;
};

SlaveView slaveOf(core::IObj* obj, GetObjectFn getObject, void* sysHandle) {
  SlaveView v;
  if (obj->toIObjAxs() == nullptr) return v;
  v.present = true;
  v.masterName = obj->getMasterName(0);
  v.hasMaster = v.masterName != nullptr && *v.masterName != '\0';
  if (v.hasMaster) {
    core::IObj* master = getObject(sysHandle, v.masterName);
    v.hasKinMaster = master != nullptr && master->getObjectType() == core::ObjectType::Kinematics;
  }
  return v;
}

MovCmdSourceInfo bundleSource() {
  MovCmdSourceInfo info{};
  info.type = core::dia::CmdSourceType::BUNDLE;
  info.number = 0;
  info.name = nullptr;
  return info;
}
}  // namespace

const char* collisionGuardStateText(std::uint32_t state) {
  static const char* const texts[] = {"monitoring", "targets crossing", "sync advice",   "slowdown advice",
                                      "stop",       "emergency stop",   "unknown"};
  return state < sizeof(texts) / sizeof(texts[0]) ? texts[state] : "";
}

std::uint32_t CollisionAvoidance::getDirection(double value) {
  if (lt(std::fabs(value), ZERO)) return 0;
  return gt(value, 0.0) ? 1 : 2;
}

bool CollisionAvoidance::prevStateIsMoreSevere(std::uint32_t previous, std::uint32_t state) {
  switch (state) {
    case core::collision_avoidance::MONITORING:
    case core::collision_avoidance::TARGETS_CROSSING:
      return true;
    case core::collision_avoidance::SYNC_ADVICE:
    case core::collision_avoidance::SLOWDOWN_ADVICE:
      return previous == core::collision_avoidance::STOP || previous == core::collision_avoidance::EMERGENCY_STOP;
    case core::collision_avoidance::STOP:
      return previous == core::collision_avoidance::EMERGENCY_STOP;
    case core::collision_avoidance::EMERGENCY_STOP:
      return false;
    default:
      return true;
  }
}

CollisionGuardState CollisionAvoidance::applyHysteresis(CollisionGuardState candidate,
                                                        const CollisionGuardParams& p, AxsSituation situation) {
  using namespace core::collision_avoidance;
  const double gap = gapOf(p);
  const double own = std::fabs(p.ownBrakingDistance);
  const double other = std::fabs(p.otherBrakingDistance);
  const double h = std::fabs(p.hysteresis);
  const double d = situation == H2H ? other : -other;
  double threshold = 0.0;
  switch (p.previousState) {
    case EMERGENCY_STOP: {
      double band = std::fabs(p.eStopDistance) + own + h + MARGIN;
      if (situation == H2H) band += other;
      return lt(gap, band) ? EMERGENCY_STOP : candidate;
    }
    case STOP:
      threshold = std::fabs(p.stopDistance);
      break;
    case SLOWDOWN_ADVICE:
      threshold = std::fabs(p.slowdownDistance);
      break;
    case SYNC_ADVICE:
      threshold = std::fabs(p.syncDistance);
      break;
    default:
      return candidate;
  }
  const auto previous = static_cast<CollisionGuardState>(p.previousState);
  if (!prevStateIsMoreSevere(previous, candidate)) return candidate;
  const double band = threshold + own + d + h + MARGIN;
  return lt(gap, band) ? previous : candidate;
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateTargetCrossing(const CollisionGuardParams& p,
                                                                             AxsSituation situation) {
  using namespace core::collision_avoidance;
  const std::uint32_t dir = getDirection(p.ownBrakingDistance);
  const bool crossing = (dir == 1 && lt(p.ownPosition, p.otherPosition) && ge(p.ownTarget, p.otherTarget)) ||
                        (dir == 2 && gt(p.ownPosition, p.otherPosition) && le(p.ownTarget, p.otherTarget));
  return applyHysteresis(crossing ? TARGETS_CROSSING : MONITORING, p, situation);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2H(const CollisionGuardParams& p) {
  using namespace core::collision_avoidance;
  const double a = std::fabs(p.ownBrakingDistance) + std::fabs(p.otherBrakingDistance);
  const double gap = gapOf(p);
  if (gt(std::fabs(p.eStopDistance) + a, gap)) return EMERGENCY_STOP;
  if (gt(std::fabs(p.stopDistance) + a, gap)) return applyHysteresis(STOP, p, H2H);
  if (gt(std::fabs(p.slowdownDistance) + a, gap)) return applyHysteresis(SLOWDOWN_ADVICE, p, H2H);
  return getCollisionGuardStateTargetCrossing(p, H2H);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2T(const CollisionGuardParams& p) {
  using namespace core::collision_avoidance;
  const double o = std::fabs(p.ownBrakingDistance);
  const double t = std::fabs(p.otherBrakingDistance);
  const double gap = gapOf(p);
  if (gt(std::fabs(p.eStopDistance) + o, gap)) return EMERGENCY_STOP;
  if (gt(std::fabs(p.stopDistance) + o - t, gap)) return applyHysteresis(STOP, p, H2T);
  if (gt(std::fabs(p.syncDistance) + o - t, gap)) return applyHysteresis(SYNC_ADVICE, p, H2T);
  return getCollisionGuardStateTargetCrossing(p, H2T);
}

CollisionGuardState CollisionAvoidance::classify(const CollisionGuardParams& p) {
  using namespace core::collision_avoidance;
  const std::uint32_t own = getDirection(p.ownBrakingDistance);
  if (own == 0) return MONITORING;
  if ((lt(p.ownPosition, p.otherPosition) && own == 2) || (ge(p.ownPosition, p.otherPosition) && own == 1)) {
    return MONITORING;  // moving away
  }
  return own == getDirection(p.otherBrakingDistance) ? getCollisionGuardStateH2T(p) : getCollisionGuardStateH2H(p);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardState(const CollisionGuardParams& params) const {
  if (tame(params)) return classify(params);
  // Infinite or huge values: inf - inf and overflowing sums would raise
  // flags in the caller's thread, which is fatal in the motion cycle.
  std::fenv_t env;
  std::feholdexcept(&env);
  const CollisionGuardState state = classify(params);
  std::fesetenv(&env);
  return state;
}

MotionResult CollisionAvoidance::collisionAvoidance(const char* name, std::uint32_t previous, std::uint32_t state) {
  using namespace core::collision_avoidance;
  switch (state) {
    case MONITORING:
    case TARGETS_CROSSING:
    case SYNC_ADVICE:
    case SLOWDOWN_ADVICE:
      return CA_OK;
    case STOP:
      if (previous == STOP || previous == EMERGENCY_STOP || previous > UNKNOWN) return CA_OK;
      return interruptMotionObj(name);
    case EMERGENCY_STOP:
      if (previous == EMERGENCY_STOP || previous > UNKNOWN) return CA_OK;
      return setSevere(name);
    default:
      CA_TRACE_ERR("Collision Avoidance done with invalid state %d", static_cast<int>(state));
      return CA_FAILED;
  }
}

MotionResult CollisionAvoidance::setSevere(const char* name) {
  const MotionSysIfT* sys = m_motionSysIf.load(std::memory_order_acquire);
  const MotionCmdIfT* cmd = m_motionCmdIf.load(std::memory_order_acquire);
  const GetObjectFn getObject = getObjectFn(sys);
  if (getObject == nullptr || cmd == nullptr || cmd->setErrorLevel == nullptr) {
    CA_TRACE_ERR("Interface is NULL");
    return CA_NO_INTERFACE;
  }
  core::IObj* obj = name == nullptr ? nullptr : getObject(sys->words[0], name);
  if (obj == nullptr) {
    CA_TRACE_ERR("Object with name %s is not found", name == nullptr ? "" : name);
    return CA_NOT_FOUND;
  }
  const SlaveView slave = slaveOf(obj, getObject, sys->words[0]);
  if (!slave.present) {
    CA_TRACE_ERR("Object with name %s does not have a slave object", name);
    return CA_NO_INTERFACE;
  }
  const char* target = slave.hasKinMaster ? slave.masterName : name;
  const MovCmdSourceInfo source = bundleSource();
  std::uint64_t id = 0;
  const auto r = static_cast<std::int32_t>(
      cmd->setErrorLevel(cmd->handle, &source, target, static_cast<std::int32_t>(core::ErrLevel::SEVERE), &id));
  if (r < 0) {
    CA_TRACE_ERR("Set error level to SEVERE for axis %s failed with %d", target, r);
    return CA_FAILED;
  }
  return CA_OK;
}

MotionResult CollisionAvoidance::interruptMotionObj(const char* name) {
  const char* current = name;
  // A gantry chain is short; the bound only guards against a cycle of masters.
  for (int pass = 0; pass < 64; ++pass) {
    const MotionSysIfT* sys = m_motionSysIf.load(std::memory_order_acquire);
    const MotionCmdIfT* cmd = m_motionCmdIf.load(std::memory_order_acquire);
    const GetObjectFn getObject = getObjectFn(sys);
    if (getObject == nullptr || cmd == nullptr || cmd->kinInterruptCmd == nullptr ||
        cmd->axsInterruptCmd == nullptr) {
      CA_TRACE_ERR("interface is NULL");
      return CA_NO_INTERFACE;
    }
    core::IObj* obj = current == nullptr ? nullptr : getObject(sys->words[0], current);
    if (obj == nullptr) {
      CA_TRACE_ERR("Object with name %s is not found", current == nullptr ? "" : current);
      return CA_NOT_FOUND;
    }
    const SlaveView slave = slaveOf(obj, getObject, sys->words[0]);
    if (!slave.present) {
      CA_TRACE_ERR("Object with name %s does not have a slave object", current);
      return CA_NO_INTERFACE;
    }
    const MovCmdSourceInfo source = bundleSource();
    std::uint64_t id = 0;
    if (slave.hasKinMaster) {
      const auto r = static_cast<std::int32_t>(cmd->kinInterruptCmd(cmd->handle, &source, slave.masterName, &id));
      if (r < 0) {
        CA_TRACE_ERR("Interrupt command for kinematic %s failed with %d", slave.masterName, r);
        return CA_FAILED;
      }
      return CA_OK;
    }
    if (!slave.hasMaster) {
      const auto r = static_cast<std::int32_t>(cmd->axsInterruptCmd(cmd->handle, &source, current, &id));
      if (r < 0) {
        CA_TRACE_ERR("Interrupt command for axis %s failed with %d", current, r);
        return CA_FAILED;
      }
      return CA_OK;
    }
    current = slave.masterName;
  }
  CA_TRACE_ERR("Object with name %s is not found", current);
  return CA_NOT_FOUND;
}

MotionResult CollisionAvoidance::start() {
  m_motionSysIf.store(ExtDepMgr::getInstance().getMotionSysIF(), std::memory_order_release);
  m_motionCmdIf.store(ExtDepMgr::getInstance().getMotionCmdIF(), std::memory_order_release);
  return CA_OK;
}

}  // namespace motion::collision_avoidance
