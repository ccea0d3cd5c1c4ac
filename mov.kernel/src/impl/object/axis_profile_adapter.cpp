/*
 * Connects motion objects to a drive through a table of C function pointers, the axis profile, and
 * turns its raw numbers into motion results and enums. A call takes its own pointer to the
 * registered table, fetches one interface from it, checks the function pointer and calls it with
 * the interface's handle. With no profile registered, power, operation and halt mode are simulated
 * from values kept in the adapter. Commands answer done, in work or failed, and the caller repeats
 * them until they are done. AxisProfileAdapterMover answers from atomics instead and uses no
 * table.
 */
#include "motion/core/axis_profile/axis_profile_adapter.h"

#include "motion/core/debug_trace.h"

namespace motion::core {

namespace {
// checkAndSetPowerMode() and getDriveHaltMode() map a profile result of 0 to OK, a positive one to
// IN_WORK and a negative one to FAIL. FAIL also covers a profile that lacks the interface or the
// function.
constexpr MotionResult OK = 0x140000;
constexpr MotionResult IN_WORK = 0x140001;
constexpr MotionResult FAIL = 0xF0140002;
constexpr std::uint32_t kMainDevice = 0x090F2000;
constexpr std::uint32_t kDetailDevice = 0x0C550001;
// Paired with a detail code chosen per case in getDriveSafetyOperationMode(), while the other
// diagnoses here use the kMainDevice and kDetailDevice pair.
constexpr std::uint32_t kMainSafety = 0x090F2041;
}  // namespace

// Both enums share the numbers 1 to 3, so a cast is enough inside that range. A drive value of 0,
// 4 or below zero becomes OPMODE_UNDEFINED rather than an enum value without a name.
MotionAxsOperationMode toMotionOperationMode(comm::axisprofile::AxisProfileOperationMode profileMode) {
  return profileMode >= 1 && profileMode <= 3 ? static_cast<MotionAxsOperationMode>(profileMode) : OPMODE_UNDEFINED;
}

// The reverse direction: a motion mode outside 1 to 3 becomes 0, which checkAndSetOperationMode()
// refuses when no profile is registered.
comm::axisprofile::AxisProfileOperationMode toProfileOperationMode(MotionAxsOperationMode mode) {
  const auto m = static_cast<std::int32_t>(mode);
  return static_cast<comm::axisprofile::AxisProfileOperationMode>(m >= 1 && m <= 3 ? m : 0);
}

// Here 0 is a valid mode, unlike in the operation mode conversion: 0 to 2 are cast and 3 already
// gives DRIVE_SAFETY_MODE_UNDEFINED. The getter relies on that value to detect a bad reading.
data::DriveSafetyOperationMode toDriveSafetyOperationMode(comm::axisprofile::SafetyOperationMode profileMode) {
  return profileMode >= 0 && profileMode <= 2 ? static_cast<data::DriveSafetyOperationMode>(profileMode)
                                              : DRIVE_SAFETY_MODE_UNDEFINED;
}

data::DriveTorqueVelocityLimitStatus toTorqueVelLimitStatus(comm::axisprofile::TorqueVelocityLimitStatus profileStatus) {
  return profileStatus == 1 || profileStatus == 2 ? static_cast<data::DriveTorqueVelocityLimitStatus>(profileStatus)
                                                  : 0u;
}

// The parameter is taken by value and swapped in, so after the swap it holds the previous table. A
// call already running keeps its own pointer and finishes on the table it started with.
void AxisProfileAdapter::registerAxisProfile(std::shared_ptr<const AxisProfileC> profile) {
  {
    const std::lock_guard<std::mutex> lock(m_profileMutex);
    m_profile.swap(profile);
  }
  // The old table is released outside the lock.
}

void AxisProfileAdapter::unregisterAxisProfile() { registerAxisProfile(nullptr); }

// This and the lookups below accept an empty pointer and return null for it, as they do for a
// table without the getter. Callers therefore need one null check for both cases, then a second
// one for the function itself.
const comm::axisprofile::IAxisProfileStatusControlC* AxisProfileAdapter::statusOf(const ProfilePtr& p) {
  return p && p->getStatusControlInterfaceC != nullptr ? p->getStatusControlInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileCommandC* AxisProfileAdapter::commandOf(const ProfilePtr& p) {
  return p && p->getCommandInterfaceC != nullptr ? p->getCommandInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileCyclicDataC* AxisProfileAdapter::cyclicOf(const ProfilePtr& p) {
  return p && p->getCyclicDataInterfaceC != nullptr ? p->getCyclicDataInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileDiagMsgC* AxisProfileAdapter::diagMsgOf(const ProfilePtr& p) {
  return p && p->getDiagMsgInterfaceC != nullptr ? p->getDiagMsgInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileBootingConfigC* AxisProfileAdapter::bootingOf(const ProfilePtr& p) {
  return p && p->getBootingConfigInterfaceC != nullptr ? p->getBootingConfigInterfaceC(p->handle) : nullptr;
}
// 0 stands for no profile or no address getter, so a message that prints address 0 may simply mean
// the address was not available.
unsigned int AxisProfileAdapter::deviceAddressOf(const ProfilePtr& p) {
  return p && p->getDeviceAddress != nullptr ? p->getDeviceAddress(p->handle) : 0u;
}

namespace {
// Yields a plain pointer with no share in ownership. The table must stay registered, or be held
// elsewhere, for as long as the caller uses an interface obtained through the functions below.
const AxisProfileC* profileOf(const IAxisProfileAdapter* adapter) {
  return adapter != nullptr ? adapter->getProfile() : nullptr;
}
}  // namespace

const comm::axisprofile::IAxisProfileStatusControlC* profileStatus(const IAxisProfileAdapter* adapter) {
  const AxisProfileC* p = profileOf(adapter);
  return p != nullptr && p->getStatusControlInterfaceC != nullptr ? p->getStatusControlInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileCommandC* profileCommand(const IAxisProfileAdapter* adapter) {
  const AxisProfileC* p = profileOf(adapter);
  return p != nullptr && p->getCommandInterfaceC != nullptr ? p->getCommandInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileCyclicDataC* profileCyclic(const IAxisProfileAdapter* adapter) {
  const AxisProfileC* p = profileOf(adapter);
  return p != nullptr && p->getCyclicDataInterfaceC != nullptr ? p->getCyclicDataInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileDiagMsgC* profileDiagMsg(const IAxisProfileAdapter* adapter) {
  const AxisProfileC* p = profileOf(adapter);
  return p != nullptr && p->getDiagMsgInterfaceC != nullptr ? p->getDiagMsgInterfaceC(p->handle) : nullptr;
}
const comm::axisprofile::IAxisProfileBootingConfigC* profileBooting(const IAxisProfileAdapter* adapter) {
  const AxisProfileC* p = profileOf(adapter);
  return p != nullptr && p->getBootingConfigInterfaceC != nullptr ? p->getBootingConfigInterfaceC(p->handle)
                                                                  : nullptr;
}
unsigned int profileDeviceAddress(const IAxisProfileAdapter* adapter) {
  const AxisProfileC* p = profileOf(adapter);
  return p != nullptr && p->getDeviceAddress != nullptr ? p->getDeviceAddress(p->handle) : 0u;
}

// Meant to be called repeatedly: the request goes to the profile on each call, and IN_WORK comes
// back until the profile answers 0. Without a profile the mode is stored and takes effect at once,
// for getPowerMode() to return.
MotionResult AxisProfileAdapter::checkAndSetPowerMode(AxisProfilePowerMode mode) {
  const ProfilePtr p = profile();
  if (!p) {
    m_simPowerMode = mode;
    return OK;
  }
  const auto* s = statusOf(p);
  if (s == nullptr || s->setPowerMode == nullptr) {
    return FAIL;
  }
  const std::int32_t r = s->setPowerMode(s->handle, mode);
  if (r < 0) {
    // The diagnosis object is optional; the result is FAIL with or without it.
    if (m_dia != nullptr) {
      m_dia->setNewDiag(kMainDevice, kDetailDevice, __FILE__, __func__, __LINE__,
                        "error result of setPowerMode(): 0x%08X", static_cast<unsigned>(r));
    }
    return FAIL;
  }
  return r > 0 ? IN_WORK : OK;
}

// APR_POWER_NOT_SET means the profile offers no way to read the mode, not that the drive is
// switched off.
AxisProfilePowerMode AxisProfileAdapter::getPowerMode() {
  const ProfilePtr p = profile();
  if (!p) {
    return m_simPowerMode;
  }
  const auto* s = statusOf(p);
  if (s == nullptr || s->getPowerMode == nullptr) {
    return APR_POWER_NOT_SET;
  }
  return static_cast<AxisProfilePowerMode>(s->getPowerMode(s->handle));
}

MotionResult AxisProfileAdapter::clearDeviceError() {
  const ProfilePtr p = profile();
  if (!p) {
    return OK;
  }
  const auto* c = commandOf(p);
  if (c == nullptr || c->clearDeviceError == nullptr) {
    return FAIL;
  }
  // Only a result of exactly 1 counts as in work here, so a result of 2 gives OK, whereas
  // checkAndSetPowerMode() would report IN_WORK for it.
  const std::int32_t r = c->clearDeviceError(c->handle);
  if (r < 0) {
    if (m_dia != nullptr) {
      m_dia->clear();
      m_dia->setDescriptionFmt("clearDeviceError() of device address %d failed. AxisProfileResult error code: 0x%x",
                               static_cast<int>(deviceAddressOf(p)), static_cast<unsigned>(r));
    }
    MOV_TRACE_ERR("clearDeviceError() of device address %d failed, AxisProfileResult error code: 0x%x",
                  static_cast<int>(deviceAddressOf(p)), static_cast<unsigned>(r));
    return FAIL;
  }
  return r == 1 ? IN_WORK : OK;
}

MotionResult AxisProfileAdapter::setAndCheckOperationMode(MotionAxsOperationMode mode) {
  return checkAndSetOperationMode(toProfileOperationMode(mode));
}

MotionResult AxisProfileAdapter::checkAndSetOperationMode(comm::axisprofile::AxisProfileOperationMode m) {
  const ProfilePtr p = profile();
  if (!p) {
    // Without a drive to refuse it, the undefined mode 0 is turned down here, and the last
    // commanded mode stays in place.
    if (m == 0) {
      return FAIL;
    }
    m_opMode = m;
    return OK;
  }
  const auto* s = statusOf(p);
  // The getter is required as well, since the result depends on reading the mode back.
  if (s == nullptr || s->setOperationMode == nullptr || s->getOperationMode == nullptr) {
    return FAIL;
  }
  const std::int32_t r = s->setOperationMode(s->handle, m);
  if (r < 0) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(kMainDevice, kDetailDevice, __FILE__, __func__, __LINE__, "error setOperationMode: %d", r);
    }
    return FAIL;
  }
  // Stored only once the drive has accepted the command, so getLastCmdMotionOperationMode() does
  // not show a refused mode. The drive may still run in the old mode: with 1 active and 2
  // commanded the result is IN_WORK until the drive reads back 2.
  m_opMode = m;
  const auto drive = static_cast<comm::axisprofile::AxisProfileOperationMode>(s->getOperationMode(s->handle));
  return drive == m ? OK : IN_WORK;
}

// Reads the mode the drive reports now. getLastCmdMotionOperationMode() gives the commanded one,
// and the two differ while a change is in progress.
MotionAxsOperationMode AxisProfileAdapter::getMotionOperationMode() {
  const ProfilePtr p = profile();
  if (!p) {
    return toMotionOperationMode(m_opMode);
  }
  const auto* s = statusOf(p);
  return s == nullptr || s->getOperationMode == nullptr ? OPMODE_UNDEFINED
                                                         : toMotionOperationMode(static_cast<comm::axisprofile::AxisProfileOperationMode>(
                                                               s->getOperationMode(s->handle)));
}

bool AxisProfileAdapter::deviceFollowsControlValues() {
  const ProfilePtr p = profile();
  if (!p) {
    return true;
  }
  const auto* s = statusOf(p);
  return s != nullptr && s->isDeviceFollowsControl != nullptr && s->isDeviceFollowsControl(s->handle);
}

// No separate branch for a missing profile is needed, because diagMsgOf() returns null for it. -1
// means that no code could be read.
std::int32_t AxisProfileAdapter::getDeviceErrorCode() {
  const ProfilePtr p = profile();
  const auto* d = diagMsgOf(p);
  return d == nullptr || d->getErrorCode == nullptr ? -1 : d->getErrorCode(d->handle);
}

MotionAxsOperationMode AxisProfileAdapter::getLastCmdMotionOperationMode() { return toMotionOperationMode(m_opMode); }

data::DriveTorqueVelocityLimitStatus AxisProfileAdapter::axisprofileToTorqueVelLimitStatus(
    comm::axisprofile::TorqueVelocityLimitStatus status) {
  return toTorqueVelLimitStatus(status);
}

MotionResult AxisProfileAdapter::getDriveHaltMode(bool& halt) {
  const ProfilePtr p = profile();
  if (!p) {
    halt = m_simHalt;
    return OK;
  }
  const auto* s = statusOf(p);
  if (s == nullptr || s->getDriveHaltMode == nullptr) {
    return FAIL;
  }
  // Read into a local first, so a failed call leaves the caller's variable untouched.
  bool value = false;
  const std::int32_t r = s->getDriveHaltMode(s->handle, &value);
  if (r < 0) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(kMainDevice, kDetailDevice, __FILE__, __func__, __LINE__,
                        "error result of getDriveHaltMode(): 0x%08X", static_cast<unsigned>(r));
    }
    return FAIL;
  }
  halt = value;
  return r > 0 ? IN_WORK : OK;
}

MotionResult AxisProfileAdapter::checkAndSetDriveHaltMode(bool halt) {
  const ProfilePtr p = profile();
  if (!p) {
    m_simHalt = halt;
    return OK;
  }
  bool current = false;
  // Reading first avoids sending a command for a state already reached. A read that fails or is
  // still in work ends the call with that result, before anything is written.
  const MotionResult r = getDriveHaltMode(current);
  if (r != OK) {
    return r;
  }
  if (current == halt) {
    return OK;
  }
  // The profile may have been swapped since the halt mode was read.
  const auto* s = statusOf(p);
  if (s == nullptr || s->setDriveHaltMode == nullptr) {
    return FAIL;
  }
  // An accepted command gives IN_WORK, not OK. OK comes from a later call, once the halt mode read
  // back equals the wanted one.
  return s->setDriveHaltMode(s->handle, halt) < 0 ? FAIL : IN_WORK;
}

MotionResult AxisProfileAdapter::getDriveSafetyOperationMode(data::DriveSafetyOperationMode& mode) {
  const ProfilePtr p = profile();
  if (!p) {
    mode = toDriveSafetyOperationMode(m_simSafetyMode);
    return OK;
  }
  const auto* c = cyclicOf(p);
  if (c == nullptr || c->getSafetyOperationMode == nullptr) {
    return FAIL;
  }
  std::int32_t value = 0;
  const std::int32_t r = c->getSafetyOperationMode(c->handle, &value);
  if (r >= 0) {
    // The output is written before the check, so a raw value of 5 leaves
    // DRIVE_SAFETY_MODE_UNDEFINED in it and returns FAIL.
    mode = toDriveSafetyOperationMode(static_cast<comm::axisprofile::SafetyOperationMode>(value));
    if (mode == DRIVE_SAFETY_MODE_UNDEFINED) {
      if (m_dia != nullptr) {
        m_dia->setNewDiag(kMainSafety, 0x0C550282, __FILE__, __func__, __LINE__,
                          "undefined safety operation mode: 0x%08X", static_cast<unsigned>(value));
      }
      return FAIL;
    }
    return OK;
  }
  // A failed read gives no mode: the output stays as the caller left it.
  if (m_dia != nullptr) {
    // The result is negative here, so it is compared as unsigned with the hexadecimal codes. Two
    // codes have their own detail number; any other one shares the number of the undefined mode
    // and is printed in the text.
    if (static_cast<std::uint32_t>(r) == 0xF000000Fu) {
      m_dia->setNewDiag(kMainSafety, 0x0C550281, __FILE__, __func__, __LINE__, "%s", "");
    } else if (static_cast<std::uint32_t>(r) == 0xF0000019u) {
      m_dia->setNewDiag(kMainSafety, 0x0C550280, __FILE__, __func__, __LINE__, "%s", "");
    } else {
      m_dia->setNewDiag(kMainSafety, 0x0C550282, __FILE__, __func__, __LINE__,
                        "error result of getSafetyOperationMode(): 0x%08X", static_cast<unsigned>(r));
    }
  }
  return FAIL;
}

std::uint16_t AxisProfileAdapter::getStatusWord() {
  const ProfilePtr p = profile();
  const auto* s = statusOf(p);
  return s == nullptr || s->getStatusWord == nullptr ? 0 : static_cast<std::uint16_t>(s->getStatusWord(s->handle));
}

bool AxisProfileAdapter::getDeviceHasWarning() {
  const ProfilePtr p = profile();
  const auto* s = statusOf(p);
  return s != nullptr && s->deviceHasWarning != nullptr && s->deviceHasWarning(s->handle);
}

// Without a profile the answer is the fixed value 3. A profile that lacks the check gives -1.
std::int32_t AxisProfileAdapter::getReadyToOperateMode() {
  const ProfilePtr p = profile();
  if (!p) {
    return 3;
  }
  const auto* s = statusOf(p);
  return s == nullptr || s->checkReadyToOperate == nullptr ? -1
                                                           : static_cast<std::int32_t>(s->checkReadyToOperate(s->handle));
}

// The reason is filled by the profile, if at all. When the profile lacks the function the result
// is false and the text stays as the caller passed it.
bool AxisProfileAdapter::checkAndSetModuloValue(double value, std::string& reason) {
  const ProfilePtr p = profile();
  if (!p) {
    return true;
  }
  const auto* b = bootingOf(p);
  if (b == nullptr || b->checkAndSetModulo == nullptr) {
    return false;
  }
  return b->checkAndSetModulo(b->handle, value, &reason) >= 0;
}

// Without a profile the result is OK and the list is not touched, so the caller should pass in a
// list with defined content.
MotionResult AxisProfileAdapter::getCommandsAtDeterminedState(
    comm::axisprofile::AxisprofileCommandState state, std::vector<comm::axisprofile::AxisProfileCommandType>& list) {
  const ProfilePtr p = profile();
  if (!p) {
    return OK;
  }
  const auto* c = commandOf(p);
  if (c == nullptr || c->getCommandsAtDeterminedState == nullptr) {
    return FAIL;
  }
  return c->getCommandsAtDeterminedState(c->handle, state, &list) < 0 ? FAIL : OK;
}

}  // namespace motion::core

namespace motion::core {

// Values 0 to 2 are cast directly. Anything larger is traced and reported as not set, so it does
// not reach callers as an unnamed enum value.
AxisProfilePowerMode AxisProfileAdapterMover::getPowerMode() {
  const std::uint32_t m = m_power.load();
  if (m <= 2) {
    return static_cast<AxisProfilePowerMode>(m);
  }
  MOV_TRACE_ERR("Don't know how to translate power mode %d to comm::axisprofile::AxisProfilePowerMode",
                static_cast<int>(m));
  return APR_POWER_NOT_SET;
}

MotionResult AxisProfileAdapterMover::checkAndSetPowerMode(AxisProfilePowerMode mode) {
  // The sign is tested before the cast, since a negative mode would turn into a large unsigned
  // number. A mode already reached also ends a pending change, and the track is not asked for in
  // that case.
  if (mode >= 0 && static_cast<std::uint32_t>(mode) == m_power.load()) {
    m_requested.store(static_cast<std::uint32_t>(mode));
    m_inFlux.store(false);
    return 0x140000;
  }
  // Refused before anything is stored, so an earlier request stays pending as it was. Switching
  // off does not depend on the track.
  if (mode == APR_POWER_ON && !m_trackPowered.load()) {
    MOV_TRACE_ERR("Cannot power on the mover while the track is not powered on.");
    return 0xF014000A;
  }
  // Only the request is recorded; m_power is not changed here, and the call succeeds later, when
  // m_power equals the mode. The request is stored before the flag, so a reader that sees m_inFlux
  // set by this call also finds the new request.
  m_requested.store(static_cast<std::uint32_t>(mode));
  m_inFlux.store(true);
  return 0x140001;
}

// A mover knows only the values 0 and 1 here, a narrower range than the 1 to 3 accepted from a
// drive.
MotionAxsOperationMode AxisProfileAdapterMover::getMotionOperationMode() {
  const std::uint32_t m = m_opMode.load();
  if (m <= 1) {
    return static_cast<MotionAxsOperationMode>(m);
  }
  MOV_TRACE_ERR("Don't know how to translate operation mode %d to MotionAxsOperationMode", static_cast<int>(m));
  return OPMODE_UNDEFINED;
}

}  // namespace motion::core
