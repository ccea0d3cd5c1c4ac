/*
 * Puts a fake drive behind plain C function tables, whose callbacks turn the opaque handle back
 * into a SimDrive and work on its public fields. The constructor fills the tables, so an axis
 * calls through them while a test sets and reads the same fields directly. Time passes only in
 * getActualValuesDevice: each call counts down a pending power change and may move the commanded
 * values one step on, so a caller that never reads never sees a power change finish. The fields
 * are plain and unlocked, so calls and test access must not overlap between threads.
 */
#include "sim_drive.h"


#include <limits>
#include <string>

namespace sim {

namespace {

using namespace comm::axisprofile;

// What the info arguments of the C table point at: an error kind and a text.
struct ErrorInfo {
  // The callbacks cast their void info argument to this struct unchecked, so a caller has to pass
  // exactly this layout or null.
  std::int32_t type = 0;
  std::string text;
};

// Valid only for the handle the constructor stored in the tables; the cast cannot detect any other
// pointer.
SimDrive* self(void* h) { return static_cast<SimDrive*>(h); }

// Profile table.
const IAxisProfileCommandC* getCommand(void* h) { return &self(h)->command; }
const IAxisProfileStatusControlC* getStatus(void* h) { return &self(h)->status; }
const IAxisProfileCyclicDataC* getCyclic(void* h) { return &self(h)->cyclic; }
const IAxisProfileBootingConfigC* getBooting(void* h) { return &self(h)->booting; }
const IAxisProfileDiagMsgC* getDiag(void* h) { return &self(h)->diag; }
const IAxisProfileProbeC* getProbe(void*) { return nullptr; }
// The getters named no... replace the real ones in bareProfile, so the profile table itself is
// present but leads to no sub-table.
const IAxisProfileCommandC* noCommand(void*) { return nullptr; }
const IAxisProfileStatusControlC* noStatus(void*) { return nullptr; }
const IAxisProfileCyclicDataC* noCyclic(void*) { return nullptr; }
const IAxisProfileBootingConfigC* noBooting(void*) { return nullptr; }
const IAxisProfileDiagMsgC* noDiag(void*) { return nullptr; }
unsigned int getAddress(void* h) { return self(h)->address; }
int32_t getCategory(void* h);

// Command table.
AxisProfileResultC clearDeviceError(void* h) {
  SimDrive* d = self(h);
  // A nonzero result leaves before the error fields are touched, and it repeats on every call
  // until the test resets clearResult.
  if (d->clearResult != 0) {
    return d->clearResult;
  }
  d->error = false;
  d->errorType = 0;
  d->errorCode = 0;
  return 0;
}

AxisProfileResultC checkAxisHomed(void* h, bool* homed) {
  SimDrive* d = self(h);
  ++d->homedQueries;
  *homed = d->homed;
  return d->homedResult;
}

// Status table.
uint32_t getStatusWord(void* h) { return self(h)->statusWord; }
int32_t getOperationMode(void* h) { return self(h)->opMode; }
int32_t getPowerMode(void* h) {
  SimDrive* d = self(h);
  // The override changes only this answer. The real powerMode keeps advancing underneath and still
  // decides setPowerMode and checkReadyToOperate.
  return d->powerModeOverride >= 0 ? d->powerModeOverride : d->powerMode;
}
bool checkError(void* h) { return self(h)->error; }
AxisProfileResultC setOperationMode(void* h, int32_t mode) {
  SimDrive* d = self(h);
  // A refused mode leaves opMode as it was. An accepted one applies at once, unlike a power
  // change.
  if (d->supportedModes.count(mode) == 0) {
    return static_cast<int32_t>(0xF0000010u);
  }
  d->opMode = mode;
  return 0;
}
// Meant to be called repeatedly until it returns 0. With powerCycles 3 and the drive at mode 1,
// asking for 2 returns 1 and sets powerPending to 3; the third read switches powerMode to 2, and
// the next call returns 0.
AxisProfileResultC setPowerMode(void* h, int32_t mode) {
  SimDrive* d = self(h);
  if (mode != 1 && mode != 2 && !(mode == 3 && d->torqueFreeSupported)) {
    return static_cast<int32_t>(0xF0000011u);
  }
  // Torque-free is stored as powerMode 1 plus a flag, so both must be compared. A torque-free
  // drive asked for mode 1 therefore starts a new change instead of reporting it as reached.
  if (mode == 3 ? (d->powerMode == 1 && d->torqueFree) : (d->powerMode == mode && !d->torqueFree)) {
    return 0;
  }
  // Repeating the same request must not restart the countdown, or a caller asking every cycle
  // would never get there. A different target does restart it. powerCycles has to be at least 1,
  // since the change is applied when the count drops to 0.
  if (d->requestedPower != mode || d->powerPending == 0) {
    d->requestedPower = mode;
    d->powerPending = d->powerCycles;
  }
  return 1;
}
bool checkOperationModeSupported(void* h, int32_t mode, void* info) {
  if (self(h)->supportedModes.count(mode) != 0) return true;
  if (info != nullptr) {
    auto* i = static_cast<ErrorInfo*>(info);
    i->type = 2;  // not configured
    i->text = "operation mode " + std::to_string(mode) + " not configured";
  }
  return false;
}
bool isDeviceFollowsControl(void* h) { return self(h)->followsControl; }
AxisProfileResultC setDriveHaltMode(void* h, bool halt) {
  SimDrive* d = self(h);
  ++d->setHaltCalls;
  d->halted = halt;
  return 0;
}
AxisProfileResultC getDriveHaltMode(void* h, bool* halt) {
  *halt = self(h)->halted;
  return 0;
}
bool deviceHasWarning(void*) { return false; }
uint32_t checkReadyToOperate(void* h) { return self(h)->powerMode == 2 ? 3u : 1u; }

// Cyclic table: actual values follow the set-points one cycle late; each
// read is one cycle of the drive (power changes advance here).
AxisProfileResultC getActualValuesDevice(void* h, ActualValuesDevice* v) {
  SimDrive* d = self(h);
  ++d->reads;
  // Runs ahead of the failure and validity checks, so power changes also advance on failed and
  // invalid reads.
  if (d->powerPending > 0 && --d->powerPending == 0) {
    // Torque-free is a way of powering off; the drive reports power off.
    d->torqueFree = d->requestedPower == 3;
    d->powerMode = d->torqueFree ? 1 : d->requestedPower;
  }
  // Only negative results count as failure. The record stays untouched unless validOnFailedRead is
  // set, and the commanded values do not move on.
  if (d->readResult < 0) {
    if (d->validOnFailedRead) {
      v->valid = true;
      v->position = 7.5;
      v->velocity = 0.0;
      v->torque = 0.0;
    }
    return d->readResult;
  }
  // An invalid telegram still returns 0, so the caller can tell it only by the valid flag. The
  // set-points wait as well.
  if (d->invalidTelegrams > 0) {
    --d->invalidTelegrams;
    v->valid = false;
    return 0;
  }
  v->valid = true;
  v->position = d->nanActual ? std::numeric_limits<double>::quiet_NaN() : d->lastCmd.position;
  v->velocity = d->lastCmd.velocity;
  v->torque = d->lastCmd.torque;
  v->torqueVelocityLimitStatus = 0;
  // Must follow the copy above, as this creates the one-cycle delay. If position 10 is written
  // before read 1, read 1 still returns the earlier position and read 2 returns 10.
  d->lastCmd = d->pendingCmd;
  return 0;
}
AxisProfileResultC setCommandValuesDevice(void* h, CommandValuesDevice values) {
  SimDrive* d = self(h);
  ++d->writes;
  // Several writes between two reads leave only the last one in effect.
  d->pendingCmd = values;
  return 0;
}
AxisProfileResultC getSafetyOperationMode(void* h, int32_t* mode) {
  SimDrive* d = self(h);
  *mode = d->safetyMode;
  return d->safetyResult;
}

// Diagnosis table.
int32_t getErrorType(void* h) { return self(h)->errorType; }
int32_t getErrorCode(void* h) { return self(h)->errorCode; }

// Booting table.
AxisProfileResultC checkAndSetModulo(void* h, double modulo, void* reason) {
  // Recorded before the checks, so a test also sees values that were refused.
  self(h)->lastModulo = modulo;
  if (modulo <= 0.0) {
    *static_cast<std::string*>(reason) = "modulo must be positive";
    return -1;
  }
  if (!self(h)->moduloRefusal.empty()) {
    *static_cast<std::string*>(reason) = self(h)->moduloRefusal;
    return -1;
  }
  return 0;
}

bool checkBrakeDelaySupport(void* h) { return self(h)->brakeDelaySupported; }
AxisProfileResultC getErrorBrakeDelayInfo(void* h, int32_t type, bool* enabled, double* delay) {
  SimDrive* d = self(h);
  // The type indexes arrays of six entries, so anything outside 0 to 5 returns before the outputs
  // are written. With a valid type they are filled even if brakeReadResult reports a failure.
  if (type < 0 || type > 5) return -1;
  *enabled = d->brakeEnabled[type];
  *delay = d->brakeDelay[type];
  return d->brakeReadResult;
}
AxisProfileResultC getErrorBrakeDynLimit(void* h, int32_t type, double* deceleration, double* jerk) {
  SimDrive* d = self(h);
  if (type < 0 || type > 5) return -1;
  *deceleration = d->brakeDec[type];
  *jerk = d->brakeJerk[type];
  return d->brakeReadResult;
}

int32_t getCategory(void* h) { return self(h)->category; }
// Value type 1 is the velocity; position (0) and torque (2) share one type.
int32_t getScaling(void* h, int32_t valueType) {
  return valueType == 1 ? self(h)->velocityScalingType : self(h)->scalingType;
}
AxisProfileResultC getPositionDataFormat(void* h, int32_t* format) {
  *format = self(h)->positionFormat;
  return 0;
}
bool checkFunctionSupported(void*, int32_t, void*) { return true; }
bool checkActualValueAvailabilityNRT(void* h, int32_t type, void* info) {
  if (self(h)->missingActualValues.count(type) == 0) return true;
  if (info != nullptr) {
    auto* i = static_cast<ErrorInfo*>(info);
    i->type = 1;  // not provided
    i->text = "not mapped";
  }
  return false;
}

}  // namespace

SimDrive::SimDrive(unsigned int addr) : address(addr) {
  // The tables keep this raw address, so a copied drive's tables would still act on the original;
  // copying is deleted for that reason.
  profile.handle = this;
  profile.getCommandInterfaceC = getCommand;
  profile.getStatusControlInterfaceC = getStatus;
  profile.getCyclicDataInterfaceC = getCyclic;
  profile.getDeviceAddress = getAddress;
  profile.getBootingConfigInterfaceC = getBooting;
  profile.getDiagMsgInterfaceC = getDiag;
  profile.getProbeInterfaceC = getProbe;
  profile.getProfileCategory = getCategory;

  // Copied after the assignments above so that the handle, address and category getters work in
  // the bare table too.
  bareProfile = profile;
  bareProfile.getCommandInterfaceC = noCommand;
  bareProfile.getStatusControlInterfaceC = noStatus;
  bareProfile.getCyclicDataInterfaceC = noCyclic;
  bareProfile.getBootingConfigInterfaceC = noBooting;
  bareProfile.getDiagMsgInterfaceC = noDiag;

  command.handle = this;
  command.clearDeviceError = clearDeviceError;
  command.checkAxisHomed = checkAxisHomed;

  status.handle = this;
  status.getStatusWord = getStatusWord;
  status.getOperationMode = getOperationMode;
  status.getPowerMode = sim::getPowerMode;
  status.checkError = checkError;
  status.setOperationMode = setOperationMode;
  status.setPowerMode = sim::setPowerMode;
  status.checkOperationModeSupported = checkOperationModeSupported;
  status.isDeviceFollowsControl = isDeviceFollowsControl;
  status.setDriveHaltMode = sim::setDriveHaltMode;
  status.getDriveHaltMode = sim::getDriveHaltMode;
  status.deviceHasWarning = deviceHasWarning;
  status.checkReadyToOperate = checkReadyToOperate;

  cyclic.handle = this;
  cyclic.getActualValuesDevice = getActualValuesDevice;
  cyclic.setCommandValuesDevice = setCommandValuesDevice;
  cyclic.getSafetyOperationMode = sim::getSafetyOperationMode;

  diag.handle = this;
  diag.getErrorType = sim::getErrorType;
  diag.getErrorCode = sim::getErrorCode;

  booting.handle = this;
  booting.checkAndSetModulo = sim::checkAndSetModulo;
  booting.checkBrakeDelaySupport = sim::checkBrakeDelaySupport;
  booting.getPositionDataFormat = sim::getPositionDataFormat;
  booting.checkFunctionSupported = sim::checkFunctionSupported;
  cyclic.checkActualValueAvailabilityNRT = sim::checkActualValueAvailabilityNRT;
  profile.getDeviceScalingType = sim::getScaling;
  booting.getErrorBrakeDelayInfo = sim::getErrorBrakeDelayInfo;
  booting.getErrorBrakeDynLimit = sim::getErrorBrakeDynLimit;
}

std::shared_ptr<const comm::axisprofile::IAxisProfileC> SimDrive::table() const {
  // Not owning: the test keeps the drive alive longer than every axis.
  return std::shared_ptr<const comm::axisprofile::IAxisProfileC>(&profile, [](const auto*) {});
}

std::shared_ptr<const comm::axisprofile::IAxisProfileC> SimDrive::tableWithoutSubTables() const {
  // The empty deleter is required because bareProfile is a member of the drive and not an
  // allocation of its own.
  return std::shared_ptr<const comm::axisprofile::IAxisProfileC>(&bareProfile, [](const auto*) {});
}

}  // namespace sim
