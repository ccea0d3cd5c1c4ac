#pragma once
// A simulated drive behind the axis profile's C table and its five
// sub-tables, for tests of the kernel and the command library. It powers
// on and off over a number of cycles, follows set-points one cycle late and
// can be told to send invalid telegrams, report device errors, lack
// operation modes or answer out of range.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "comm/axisprofile/axisprofile_c.h"

namespace sim {

class SimDrive {
 public:
  explicit SimDrive(unsigned int address = 1001);
  SimDrive(const SimDrive&) = delete;
  SimDrive& operator=(const SimDrive&) = delete;

  // The table an axis registers; it keeps the drive alive through the
  // shared pointer's deleter only as long as the drive object lives.
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> table() const;
  // A table whose sub-table getters answer null (a profile half set up).
  std::shared_ptr<const comm::axisprofile::IAxisProfileC> tableWithoutSubTables() const;

  // Behaviour knobs.
  int powerCycles = 3;                 // cycles a power change takes
  std::set<std::int32_t> supportedModes{1, 2, 3};
  int invalidTelegrams = 0;            // next n reads are invalid
  bool nanActual = false;              // next reads carry NaN while claiming validity
  bool error = false;                  // checkError answers true
  std::int32_t errorType = 0;          // getErrorType
  std::int32_t errorCode = 0;          // getErrorCode
  std::int32_t readResult = 0;         // result of getActualValuesDevice
  bool validOnFailedRead = false;     // a failed read still hands over a valid record at 7.5
  std::int32_t powerModeOverride = -1; // >= 0: getPowerMode answers this raw value
  std::int32_t safetyMode = 0;
  std::int32_t safetyResult = 0;
  bool followsControl = true;
  bool torqueFreeSupported = false;    // power mode 3 accepted (else refused)
  bool homed = false;
  std::int32_t homedResult = 0;        // checkAxisHomed: 1 pending, negative failure
  std::int32_t clearResult = 0;        // clearDeviceError: 1 pending, negative refused (the error stays)
  int homedQueries = 0;
  bool halted = false;
  int setHaltCalls = 0;
  std::uint32_t statusWord = 0x1234;
  // What the drive reports before the system runs.
  std::int32_t category = 1;        // drive
  std::int32_t positionFormat = 2;  // modulo and non-modulo
  std::int32_t scalingType = 2;     // linear
  std::string moduloRefusal;        // not empty: the modulo value is refused with this text
  double lastModulo = 0.0;          // the modulo value the drive was last given
  std::int32_t velocityScalingType = 2;  // of the velocity, asked in velocity mode
  std::set<std::int32_t> missingActualValues;
  // Brake reaction per device error type 0 to 5 (booting table).
  bool brakeDelaySupported = true;
  bool brakeEnabled[6] = {true, true, true, true, true, true};
  double brakeDelay[6] = {};
  double brakeDec[6] = {};
  double brakeJerk[6] = {};
  std::int32_t brakeReadResult = 0;

  // State the tests read.
  std::int32_t powerMode = 1;
  std::int32_t requestedPower = 1;
  int powerPending = 0;
  bool torqueFree = false;             // powered off torque-free (reports power off)
  std::int32_t opMode = 1;
  comm::axisprofile::CommandValuesDevice lastCmd{};
  comm::axisprofile::CommandValuesDevice pendingCmd{};
  int reads = 0;
  int writes = 0;
  unsigned int address;

  // Tables, public so C callbacks reach them.
  comm::axisprofile::IAxisProfileC profile{};
  comm::axisprofile::IAxisProfileCommandC command{};
  comm::axisprofile::IAxisProfileStatusControlC status{};
  comm::axisprofile::IAxisProfileCyclicDataC cyclic{};
  comm::axisprofile::IAxisProfileDiagMsgC diag{};
  comm::axisprofile::IAxisProfileBootingConfigC booting{};
  comm::axisprofile::IAxisProfileC bareProfile{};
};

}  // namespace sim
