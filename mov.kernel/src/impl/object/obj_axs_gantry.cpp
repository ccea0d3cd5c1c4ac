/*
 * Decides which commands a gantry axis accepts and checks that the brake reactions set in its
 * drive fit the axis configuration. The command side derives a state from the axis' couplings and
 * looks up the command's type in a bit table for that state. The brake side reads delay and
 * dynamics for three kinds of device error through the profile's booting table and compares them
 * with the axis' stop limits and a required time. A brake check sends its diagnoses itself, while
 * a refused command only has its diagnosis set.
 */
#include "motion/core/gantry/obj_axs_gantry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/obj_axs.h"
#include "motion/core/unit_helper.h"

namespace motion::core::ObjAxsGantry {

namespace {

constexpr std::uint32_t kWarning = 0x090E0002;
constexpr std::uint32_t kReadFailed = 0x090F2000;
// One tolerance for deceleration, jerk and delay alike; a difference up to this size counts as
// equal.
constexpr double kEps = 1e-6;

// Each value is a bit position in ALLOWED_GANTRY_CMDS, so the order matters: a new entry in the
// middle would shift all that follow up to Torque, which is 20. 0 is left free for a command
// without a type.
enum : std::uint32_t {
  PosAbs = 1, PosAdd, PosRel, Power, Reset, AddToKin, RemoveFromKin, AddToGantry, RemoveFromGantry, Abort,
  JogAbs, JogRel, Interrupt, Continue, Velocity, Probe, ProbeAbort, Homing, Stop, Torque,
  Dummy = 30, EStop, Slave, GantrySlave, SyncSlave, AxsCmdGenericProxy, StandStill,
};

constexpr std::uint32_t GANTRY_MAIN_CODE = 0x090F2008;
constexpr std::uint32_t GANTRY_NOT_MEMBER_CODE = 0x0C550150;

// One bit per command type (0 to 36).
constexpr std::uint64_t bits(std::initializer_list<std::uint32_t> types) {
  std::uint64_t m = 0;
  for (std::uint32_t t : types) m |= std::uint64_t{1} << t;
  return m;
}

constexpr std::uint64_t kMasterSet =
    bits({PosAbs, PosAdd, PosRel, Power, Reset, AddToKin, RemoveFromKin, Abort, JogAbs, JogRel, Interrupt, Continue,
          Velocity, Probe, ProbeAbort, Homing, Stop, Torque, Dummy, EStop, Slave, SyncSlave, AxsCmdGenericProxy,
          StandStill});
// These assertions tie the table to the lists here: a change to only one of them stops the build.
// The index is the gantry state. The last row is the master's set without Torque but with
// AddToGantry.
static_assert(ALLOWED_GANTRY_CMDS[0] == kMasterSet);
static_assert(ALLOWED_GANTRY_CMDS[1] == bits({Reset, RemoveFromGantry, Dummy, EStop, GantrySlave}));
static_assert(ALLOWED_GANTRY_CMDS[2] ==
              bits({Power, Reset, AddToKin, RemoveFromKin, AddToGantry, Stop, Dummy, EStop, Slave, SyncSlave}));
static_assert(ALLOWED_GANTRY_CMDS[3] == ((kMasterSet & ~bits({Torque})) | bits({AddToGantry})));

dia::IDia* diagnosisOf(IObjAxs& axis) { return axis.toIObj()->getDiagnosis(); }

std::string nameOf(IObjAxs& axis) { return diagnosisOf(axis)->getObjNameRef(); }

bool isTypeAllowedInState(std::int32_t state, std::uint32_t type) {
  // Keeps the index inside the table and the shift below 64, beyond which it would be undefined.
  // Type 0 passes this line but has no bit in any row, so it is refused.
  if (state < 0 || state > 3 || type > 63) return false;
  return (ALLOWED_GANTRY_CMDS[state] >> type) & 1u;
}

const char* gantryStateName(std::int32_t state) {
  switch (state) {
    case NOT_GANTRY: return "NOT_GANTRY";
    case CONNECTED_MASTER: return "CONNECTED_MASTER";
    case CONNECTED_SLAVE: return "CONNECTED_SLAVE";
    case UNCONNECTED: return "UNCONNECTED";
    case UNCONNECTED_INDEP_MOVE_ALLOWED: return "UNCONNECTED_INDEP_MOVE_ALLOWED";
    default: return "UNKNOWN";
  }
}

std::uint32_t cmdType(cmd::ICmd& command) {
  cmd::axs::IAxsCmd* axsCmd = command.toIAxsCmd();
  // A command without an axis interface becomes type 0. A gantry member therefore refuses it,
  // while cmdAllowed lets it through on any other axis.
  return axsCmd != nullptr ? axsCmd->getCmdType() : 0;
}

// A delay that is no number passes both delay checks, and an infinite one
// the light error's, which has no upper bound. The other types compare no
// delay, and an infinite one is too high for a fieldbus or critical error.
bool delayUnusable(cfg::DeviceErrType type, double delay) {
  switch (type) {
    case cfg::DEVICE_LIGHT_ERR: return !std::isfinite(delay);
    case cfg::DEVICE_FIELDBUS_ERR:
    case cfg::DEVICE_CRITICAL_ERR: return std::isnan(delay);
    default: return false;
  }
}

std::string cfgAddress(IObjAxs& axis, const char* tail) { return "motion/axs/" + nameOf(axis) + "/cfg" + tail; }

std::string profileName(IObjAxs& axis) { return axis.getAxsCfg()->getAxisProfileName(); }

const comm::axisprofile::IAxisProfileBootingConfigC* bootingOf(IObjAxs& axis) {
  IAxisProfileAdapter* adapter = axis.getAxisProfileAdapter();
  if (adapter == nullptr || adapter->isAxisProfileAdapterMover()) return nullptr;
  return profileBooting(adapter);
}

}  // namespace

// The order decides: an axis with slaves counts as master even if it has a master itself. Sync
// slaves raise the same count as gantry slaves. A master that belongs to a kinematics does not
// make the axis a gantry slave. Membership is not checked here; getGantryStateInteger does that.
std::int32_t getGantryState(IObjAxs& axis) {
  if (axis.getData()->getSyncSlavesCnt() > 0) return CONNECTED_MASTER;
  IObjSlave* slave = axis.toIObj() != nullptr ? axis.toIObj()->getSlave() : nullptr;
  if (slave != nullptr && slave->hasMaster() && !slave->hasKinMaster()) return CONNECTED_SLAVE;
  return axis.getAxsCfg()->getGantry().indepMoveAllowed ? UNCONNECTED_INDEP_MOVE_ALLOWED : UNCONNECTED;
}

const char* getGantryStateString(IObjAxs& axis) { return gantryStateName(getGantryStateInteger(axis)); }

std::int32_t getGantryStateInteger(IObjAxs& axis) {
  return axis.getAxsCfg()->getGantryMember() ? getGantryState(axis) : NOT_GANTRY;
}

// An axis outside a gantry refuses just the two gantry coupling commands; a member is judged by
// its state.
bool cmdAllowed(IObjAxs& axis, const dia::CmdSourceInfo& source, cmd::ICmd& command) {
  if (axis.getAxsCfg()->getGantryMember()) return isCmdAllowedForGantry(axis, source, command);
  const std::uint32_t type = cmdType(command);
  if (type != AddToGantry && type != RemoveFromGantry) return true;
  diagnosisOf(axis)->setNewDiag(GANTRY_MAIN_CODE, GANTRY_NOT_MEMBER_CODE, source, __FILE__, __func__, __LINE__,
                                  "cmd: %s", command.getCmdName());
  return false;
}

bool isCmdAllowedForGantry(IObjAxs& axis, const dia::CmdSourceInfo& source, cmd::ICmd& command) {
  const std::int32_t state = getGantryState(axis);
  if (isTypeAllowedInState(state, cmdType(command))) return true;
  // The same range test as for the command table guards this one; a state outside it gets the
  // general code.
  const std::uint32_t detailed = state >= 0 && state <= 3 ? MAPPED_ERROR_CODE[state] : GANTRY_NOT_MEMBER_CODE;
  diagnosisOf(axis)->setNewDiag(GANTRY_MAIN_CODE, detailed, source, __FILE__, __func__, __LINE__, "cmd: %s",
                                  command.getCmdName());
  return false;
}

// Nothing is compared, and the result is true, when the feature is off or no profile is named. A
// mover's adapter or a missing booting table counts as not supported and is reported.
bool checkMultiBrakeDynCfg(IObjAxs& axis) {
  if (!axis.getAxsCfg()->getGantry().multiBrakeDynEnabled || profileName(axis).empty()) return true;
  const auto* booting = bootingOf(axis);
  if (booting != nullptr && booting->checkBrakeDelaySupport != nullptr &&
      booting->checkBrakeDelaySupport(booting->handle)) {
    bool ok = true;
    for (cfg::DeviceErrType type :
         {cfg::DEVICE_LIGHT_ERR, cfg::DEVICE_FIELDBUS_ERR, cfg::DEVICE_CRITICAL_ERR}) {
      // The check stands left of && so that all three error types are examined and reported, even
      // if the first one fails.
      ok = checkEstopDynLimitAndTimeDelay(axis, type) && ok;
    }
    return ok;
  }
  dia::IDia* d = diagnosisOf(axis);
  d->setNewDiag(kWarning, 0x0C560243, cfgAddress(axis, "/functions/coupling/gantry/multi-brake-dyn").c_str(),
                __FILE__, __func__, __LINE__, "not support by axis: %s", nameOf(axis).c_str());
  d->sendDiagnosis(__FILE__, __func__, __LINE__);
  return false;
}

// A failed read ends the check at once, as there is nothing left to compare. Mismatches are
// gathered in result instead, so one call can report a disabled reaction, wrong dynamics and a
// wrong delay together.
bool checkEstopDynLimitAndTimeDelay(IObjAxs& axis, cfg::DeviceErrType type) {
  dia::IDia* d = diagnosisOf(axis);
  const std::string profile = profileName(axis);
  const char* typeName = cfg::deviceErrTypeName(type);
  const std::string multiAddr = cfgAddress(axis, "/functions/coupling/gantry/multi-brake-dyn");
  const auto* booting = bootingOf(axis);

  bool enabled = false;
  double delay = 0.0;
  // The device call returns 0 on success and fills enabled and delay. The test of the delay must
  // come last, because only then does it hold the device's value.
  if (booting == nullptr || booting->getErrorBrakeDelayInfo == nullptr ||
      booting->getErrorBrakeDelayInfo(booting->handle, type, &enabled, &delay) != 0 || delayUnusable(type, delay)) {
    d->setNewDiag(kReadFailed, 0x0C560245, multiAddr.c_str(), __FILE__, __func__, __LINE__,
                  "read failed on device with profile: %s", profile.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  bool result = true;
  if (!enabled) {
    d->setNewDiag(kWarning, 0x0C560244, multiAddr.c_str(), __FILE__, __func__, __LINE__,
                  "reaction to %s is disabled on device with profile: %s", typeName, profile.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    result = false;
  }
  double devDec = 0.0;
  double devJerk = 0.0;
  // A limit that is no number would never differ from the axis' and pass;
  // an infinite one differs and is reported as the mismatch it is.
  if (booting->getErrorBrakeDynLimit == nullptr ||
      booting->getErrorBrakeDynLimit(booting->handle, type, &devDec, &devJerk) != 0 || std::isnan(devDec) ||
      std::isnan(devJerk)) {
    d->setNewDiag(kReadFailed, 0x0C560246, multiAddr.c_str(), __FILE__, __func__, __LINE__,
                  "read failed on device with profile: %s", profile.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  cfg::EStopLimT lim{2.0, 0.0};
  // The defaults are assigned again because the failed call may have written part of the record.
  if (!axis.getAxsCfg()->getErrHandleCfg()->getEstopLim(type, lim)) lim = cfg::EStopLimT{2.0, 0.0};
  // Texts show both values in the axis' user units.
  const ObjUnitConfig units = axis.getAxsCfg()->getUnitCfg()->getCfg();
  const char* accUnit = "";
  const char* jrkUnit = "";
  // Only these copies are converted. The comparisons below use the unconverted values, so the
  // tolerance does not depend on the user's units.
  double axDec = lim.dec, drvDec = devDec, axJrk = lim.jerk, drvJrk = devJerk;
  (void)UnitHelper::convertFromSI(UnitValueType::ACCELERATION, units, accUnit, axDec, drvDec);
  (void)UnitHelper::convertFromSI(UnitValueType::JERK, units, jrkUnit, axJrk, drvJrk);
  // With 2.0 on the axis, 2.0000005 on the device passes and 2.00001 is reported.
  if (std::fabs(lim.dec - devDec) > kEps) {
    d->setNewDiag(kWarning, 0x0C560247, cfgAddress(axis, "/dev-err-reaction/user-estop-lim/dec").c_str(), __FILE__,
                  __func__, __LINE__, "not equal of deceleration to %s, %.2f %s on axis %s but %.2f %s on device with profile %s",
                  typeName, axDec, accUnit, nameOf(axis).c_str(), drvDec, accUnit, profile.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    result = false;
  }
  if (std::fabs(lim.jerk - devJerk) > kEps) {
    d->setNewDiag(kWarning, 0x0C560247, cfgAddress(axis, "/dev-err-reaction/user-estop-lim/jrk-dec").c_str(), __FILE__,
                  __func__, __LINE__, "not equal of jerk to %s, %.2f %s on axis %s but %.2f %s on device with profile %s",
                  typeName, axJrk, jrkUnit, nameOf(axis).c_str(), drvJrk, jrkUnit, profile.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    result = false;
  }
  double required = 0.0;
  // Infinity stands for no upper bound. It remains for the light error, and the last check then
  // skips itself.
  double maxDelay = INFINITY;
  switch (type) {
    case cfg::DEVICE_LIGHT_ERR:
      // For a light error the delay must cover the axis' whole stop, computed with its own limits
      // and not with those of the device.
      required = getMaxEstopTotalTime(axis, lim.dec, lim.jerk);
      break;
    case cfg::DEVICE_FIELDBUS_ERR:
    case cfg::DEVICE_CRITICAL_ERR:
      // The other two errors need a delay of 3 to 10 cycles. At a cycle time of 0.002 s that is
      // 0.006 s to 0.020 s, so 0.004 s is too low and 0.025 s too high.
      required = 3.0 * axis.toIObj()->getCycleTime();
      maxDelay = 10.0 * axis.toIObj()->getCycleTime();
      break;
    default:
      return result;
  }
  const std::string reactAddr = cfgAddress(axis, "/dev-err-reaction");
  // The tolerance favours the setting: a delay equal to the required time, or short of it by
  // rounding, passes.
  if (required - kEps > delay) {
    d->setNewDiag(kWarning, 0x0C560248, reactAddr.c_str(), __FILE__, __func__, __LINE__,
                  "reaction delay time too low to %s on axis %s, device with profile %s set with %.3f %s, should higher than %.3f %s",
                  typeName, nameOf(axis).c_str(), profile.c_str(), delay, "s", required, "s");
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    result = false;
  }
  if (std::isfinite(maxDelay) && maxDelay + kEps < delay) {
    d->setNewDiag(kWarning, 0x0C560249, reactAddr.c_str(), __FILE__, __func__, __LINE__,
                  "reaction delay time too high to %s on axis %s, device with profile %s set with %.3f, should lower than %.3f",
                  typeName, nameOf(axis).c_str(), profile.c_str(), delay, maxDelay);
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
    return false;
  }
  return result;
}

// Simulates the longest stop: from the higher of the two velocity limits, while still accelerating
// at the larger acceleration limit. Gives 0.0 if there is no interpolator or it cannot prepare the
// motion.
double getMaxEstopTotalTime(IObjAxs& axis, double deceleration, double jerk) {
  // The unique pointer owns the interpolator, so it is freed on every return.
  std::unique_ptr<ipo::IIpo> stop(getIpo(ipo::IPO_KIND_STOP));
  if (!stop) return 0.0;
  const cfg::AxsLimT lim = axis.getAxsCfg()->getLim();
  // Both limits are positive magnitudes, so the larger one is the faster direction: 2 forward and
  // 3 backward start the stop at 3.
  stop->setStartVelocity(std::max(lim.velPos, lim.velNeg));
  stop->setStartAcceleration(std::max(lim.acc, lim.dec));
  stop->setCmdMaxDeceleration(deceleration);
  stop->setCmdMaxJerkDec(jerk);
  // Start values and limits must be set before this, since the total time is read from what
  // prepare works out.
  stop->activateRecalculation();
  // A result is an error only if its top four bits are all set: 0xF0140002 is one, 0x00140000 is
  // not.
  if ((stop->prepare() & 0xF0000000u) == 0xF0000000u) return 0.0;
  return stop->getTotalTime();
}

}  // namespace motion::core::ObjAxsGantry
