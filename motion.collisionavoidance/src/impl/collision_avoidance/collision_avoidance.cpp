/*
 * Grades a collision situation through the kernel's rules and turns a resulting state into a
 * reaction on a motion object. The grading methods forward to Rules; the one deviation is how a
 * previous emergency stop ranks. collisionAvoidance then picks the reaction: STOP leads to
 * interruptMotionObj, EMERGENCY_STOP to setSevere, and the milder states to no command. Both
 * reactions look the object up by name and work on the two interface tables that start copies from
 * ExtDepMgr, so a table that is still null gives CA_NO_INTERFACE.
 */
#include "motion/collision_avoidance/collision_avoidance.h"

#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/core/i_obj.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::collision_avoidance {

namespace {

using GetObjectFn = core::IObj* (*)(void*, const char*);

GetObjectFn getObjectFn(const MotionSysIfT* sys) {
  // The table is an array of untyped words, so the entry gets its signature here. A null table
  // gives a null function, which lets callers cover both a missing table and an empty entry with
  // one test.
  return sys == nullptr ? nullptr : reinterpret_cast<GetObjectFn>(sys->words[SYS_IF_GET_MOTION_OBJECT]);
}

// What the guard needs of an object's slave part, as the part answers it.
struct SlaveView {
  bool present = false;
  bool hasMaster = false;
  bool hasKinMaster = false;
  const char* masterName = nullptr;
};

SlaveView slaveOf(core::IObj* obj) {
  // The defaults describe an object without a slave part. Callers must test present before they
  // use masterName, which is null in that case.
  SlaveView v;
  core::IObjSlave* slave = obj->getSlave();
  if (slave == nullptr) return v;
  v.present = true;
  v.hasKinMaster = slave->hasKinMaster();
  v.hasMaster = slave->hasMaster();
  const char* master = slave->getMasterName(0);
  // A missing name becomes the empty string, so masterName can go to the commands and the %s
  // traces whenever present is true.
  v.masterName = master != nullptr ? master : "";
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

// The grading is the kernel's: one set of rules for every entry point.
using Rules = core::collision_avoidance::CollisionAvoidance;

std::uint32_t CollisionAvoidance::getDirection(double value) { return Rules::getDirection(value); }

// Unlike the kernel's ranking, a previous emergency stop is not more severe
// than a new one.
bool CollisionAvoidance::prevStateIsMoreSevere(CollisionGuardState previous, CollisionGuardState state) {
  if (state == core::collision_avoidance::EMERGENCY_STOP) return false;
  return Rules::prevStateIsMoreSevere(previous, state);
}

CollisionGuardState CollisionAvoidance::applyHysteresis(CollisionGuardState candidate,
                                                        const CollisionGuardParams& p, AxsSituation situation) {
  // The two AxsSituation enums are separate types joined by their numbers; their enumerators must
  // keep equal values or the kernel grades a different situation.
  return Rules::applyHysteresis(candidate, p, static_cast<core::collision_avoidance::AxsSituation>(situation));
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateTargetCrossing(const CollisionGuardParams& p,
                                                                             AxsSituation situation) {
  return Rules::getCollisionGuardStateTargetsCrossing(p,
                                                      static_cast<core::collision_avoidance::AxsSituation>(situation));
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2H(const CollisionGuardParams& p) {
  return Rules::getCollisionGuardStateH2H(p);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardStateH2T(const CollisionGuardParams& p) {
  return Rules::getCollisionGuardStateH2T(p);
}

CollisionGuardState CollisionAvoidance::getCollisionGuardState(const CollisionGuardParams& params) const {
  return Rules::getCollisionGuardState(params);
}

MotionResult CollisionAvoidance::collisionAvoidance(const char* name, CollisionGuardState previous,
                                                    CollisionGuardState state) {
  using namespace core::collision_avoidance;
  switch (state) {
    case MONITORING:
    case TARGETS_CROSSING:
    case SYNC_ADVICE:
    case SLOWDOWN_ADVICE:
      return CA_OK;
    case STOP:
      // Reacts on the change into STOP: a repeated STOP, or one after an emergency stop, sends no
      // second interrupt. A previous value beyond UNKNOWN also suppresses the command, while
      // UNKNOWN itself lets it through.
      if (previous == STOP || previous == EMERGENCY_STOP || previous > UNKNOWN) return CA_OK;
      return interruptMotionObj(name);
    case EMERGENCY_STOP:
      // STOP is missing from this test on purpose of escalation: going from STOP to EMERGENCY_STOP
      // still raises the error, and a repeated EMERGENCY_STOP does not.
      if (previous == EMERGENCY_STOP || previous > UNKNOWN) return CA_OK;
      return setSevere(name);
    default:
      CA_TRACE_ERR("Collision Avoidance done with invalid state %d", static_cast<int>(state));
      return CA_FAILED;
  }
}

MotionResult CollisionAvoidance::setSevere(const char* name) {
  // Each pointer is loaded once into a local, so the checks and the later call use the same table
  // even if start stores another one in between.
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
  const SlaveView slave = slaveOf(obj);
  if (!slave.present) {
    CA_TRACE_ERR("Object with name %s does not have a slave object", name);
    return CA_NO_INTERFACE;
  }
  // A kinematic master takes the error in place of the axis, but an ordinary master does not. An
  // axis "X" in kinematic "K" raises it on "K"; with just an axis master it stays on "X".
  const char* target = slave.hasKinMaster ? slave.masterName : name;
  const MovCmdSourceInfo source = bundleSource();
  std::uint64_t id = 0;
  const auto r = static_cast<std::int32_t>(
      cmd->setErrorLevel(cmd->handle, &source, target, static_cast<std::int32_t>(core::ErrLevel::SEVERE), &id));
  // The sign decides: a code with the top bit set, such as 0xF0000001, turns negative in the cast,
  // while 0x100000 stays positive and counts as success.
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
    // The tables are loaded anew in each pass, so a walk along the masters goes on with what start
    // stored last.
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
    const SlaveView slave = slaveOf(obj);
    if (!slave.present) {
      CA_TRACE_ERR("Object with name %s does not have a slave object", current);
      return CA_NO_INTERFACE;
    }
    const MovCmdSourceInfo source = bundleSource();
    std::uint64_t id = 0;
    // This test comes before the one for an ordinary master: an object that has a kinematic master
    // ends the walk here, and the kinematic is interrupted as a whole.
    if (slave.hasKinMaster) {
      const auto r = static_cast<std::int32_t>(cmd->kinInterruptCmd(cmd->handle, &source, slave.masterName, &id));
      if (r < 0) {
        CA_TRACE_ERR("Interrupt command for kinematic %s failed with %d", slave.masterName, r);
        return CA_FAILED;
      }
      return CA_OK;
    }
    // The top of the chain gets the interrupt. If "Y2" follows "Y1" and "Y1" has no master, the
    // first pass moves on to "Y1" and the second interrupts it.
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
  // Reached when 64 passes have found neither a kinematic master nor an object without a master;
  // no command has been sent by then.
  return CA_NOT_FOUND;
}

MotionResult CollisionAvoidance::start() {
  // The release stores pair with the acquire loads in the reactions, so a thread that sees a new
  // pointer also sees the table contents written before it.
  m_motionSysIf.store(ExtDepMgr::getInstance().getMotionSysIF(), std::memory_order_release);
  m_motionCmdIf.store(ExtDepMgr::getInstance().getMotionCmdIF(), std::memory_order_release);
  return CA_OK;
}

}  // namespace motion::collision_avoidance
