#pragma once
// One probe's configuration record with its parameter groups, and the
// mapping between the kernel's probe index and the probe names.

#include <cstddef>
#include <cstdint>
#include <string>

#include "motion/core/data/axs_data_types.h"

namespace motion::drivecmd::probe {

inline constexpr const char* PROBE_NAME_1 = "probe1";
inline constexpr const char* PROBE_NAME_2 = "probe2";
inline constexpr const char* PROBE_NAME_UNDEFINE = "undefine";

inline constexpr std::uint32_t PROBE_OK = 0x00800000u;
inline constexpr std::uint32_t PROBE_FAILED = 0xF0800001u;

// Two doubles of the online-changeable groups count as equal below this.
inline constexpr double PROBE_EQUAL_EPS = 1e-10;

enum SignalSelect : std::int32_t {
  SIGNAL_UNDEFINE = 0,
  ENCODER_1 = 1,
  ENCODER_2 = 2,
  FINE_TIME = 3,
  IPO_POS = 4,
  ACT_POS = 5,
  MOTION_INTERNAL_DATA = 6,
};

enum ProbeShotType : std::int32_t {
  SHOT_UNDEFINE = 0,
  CONTINUOUS = 1,
  SINGLE_SHOT = 2,
};

enum DiffType : std::int32_t {
  DIFF_UNDEFINE = 0,
  DIFF_DISABLED = 1,
  DIFF_STANDARD_MODE = 2,
  DIFF_NEG_TO_NEG_EDGE = 3,
  DIFF_POS_TO_NEG_EDGE = 4,
  DIFF_NEG_TO_POS_EDGE = 5,
  DIFF_POS_TO_POS_EDGE = 6,
};

enum ProbeInterpType : std::int32_t {
  INTERP_UNDEFINE = 0,
  LINEAR = 1,
};

enum ProbeStatus : std::int32_t {
  STATUS_IDLE = 0,
  STATUS_CONFIG = 1,
  STATUS_ACTIVE = 2,
  STATUS_ERROR = 3,
};

struct ProbeSignal {
  SignalSelect select = ENCODER_1;
  ProbeShotType shotType = SINGLE_SHOT;
  std::string source;
  std::string sourceInfo;
  std::string selectInfo;
};

struct ProbeExpectWindow {
  bool enable = false;
  double start = 0.0;
  double end = 0.0;
};

struct ProbeMarkerFailure {
  bool enable = false;
  std::int32_t maxNum = 0;
};

struct ProbeEdge {
  bool posEdge = false;
  bool negEdge = false;
  DiffType diffType = DIFF_DISABLED;
};

struct ProbeDeadTime {
  double pos = 0.0;
  double neg = 0.0;
};

struct ProbeCfgData {
  ProbeSignal signal;
  ProbeExpectWindow exptWindow;
  ProbeMarkerFailure markerFailure;
  ProbeEdge edge;
  ProbeDeadTime deadTime;
  ProbeInterpType interpType = LINEAR;
  ProbeDeadTime deadTimeEx;
};

// "probe1" for 0, "probe2" for 1, "undefine" for -1, "" for any other index.
[[gnu::visibility("hidden")]] inline const char* probeNameOf(std::int32_t index) {
  switch (index) {
    case 0: return PROBE_NAME_1;
    case 1: return PROBE_NAME_2;
    case -1: return PROBE_NAME_UNDEFINE;
    default: return "";
  }
}
// Names of the enumeration values as the nodes and diagnoses show them;
// "UNDEFINE" for 0, "" for values outside the enumeration.
[[gnu::visibility("hidden")]] const char* signalSelectName(std::int32_t value);
[[gnu::visibility("hidden")]] const char* shotTypeName(std::int32_t value);
[[gnu::visibility("hidden")]] const char* diffTypeName(std::int32_t value);

}  // namespace motion::drivecmd::probe
