/*
 * Defines the terms that pipelines, steps and diagnosis share: kinds of values, input numbering,
 * states, the record of a run and the codes it can end with. Step IDs, master inputs and the unset
 * marker share one 32-bit number space, split by the constants below. For a run, InputData links a
 * master input to its slot in the entries of a Context, InputMasterData supplies the master's
 * values, and the outcome comes back as a MotionResult with diagnosis fields in the context.
 * Context has plain fields, so it can be cleared with memset; InputMasterData is shared between
 * threads and cannot.
 */
#pragma once
// Values, run records and result codes of the calculation pipelines.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "motion/core/motion_result.h"
#include "motion/core/unit.h"

namespace motion::core {
class IObj;
class IObjAxs;
class ISystem;
namespace cfg {
class IAxsCfg;
class IObjUnitCfg;
}
namespace data {
class IAxsData;
}
}  // namespace motion::core

namespace motion::sync {

using motion::core::MotionResult;
using motion::core::Unit;
using motion::core::isMotionFailure;
using motion::core::isMotionSuccess;

// The context-filling functions of CalcPipelineHelper supply REF_POS, REF_VEL and REF_ACC; with
// another kind they fail.
enum DataID : std::uint32_t {
  REF_POS = 0,
  REF_VEL = 1,
  REF_ACC = 2,
  REF_JRK = 3,
  ACT_POS = 4,
  ACT_VEL = 5,
};
// "REF_POS" ... "ACT_VEL", "UNKNOWN" for other values.
[[gnu::visibility("hidden")]] const char* dataIdToString(DataID id);

inline constexpr Unit NO_UNIT = motion::core::UNIT_NONE;
inline constexpr std::uint32_t INPUT_NOT_SET = 0xFFFFFFFFu;
// One above MAX_STEP_ID, so an ID is either a step or a master and never both. Master input 3 has
// the ID 0x10003; raising MAX_STEP_ID alone would make the ranges overlap.
inline constexpr std::uint32_t INPUT_MASTER_BASE = 0x10000u;
// The limit is exclusive: valid master numbers are 0 to 9.
inline constexpr std::uint32_t MAX_MASTER_INPUTS = 10;
inline constexpr std::uint32_t MAX_STEP_ID = 0xFFFFu;
// The largest std::size_t cannot be the index of an existing entry, so it can mark "no slot".
inline constexpr std::size_t NO_CONTAINER = std::numeric_limits<std::size_t>::max();
// INPUT_NOT_SET has all bits set and so lies above the master base; without the second test an
// unconnected input would pass for a master.
inline bool isMasterInputID(std::uint32_t id) { return id >= INPUT_MASTER_BASE && id != INPUT_NOT_SET; }

// The values must stay consecutive: switchPipelineCalculationPhase moves on by comparing the phase
// plus one with the event number.
enum PipelineCalculationPhase : std::uint32_t {
  PHASE_0 = 0,
  PHASE_1 = 1,
  PHASE_2 = 2,
  PHASE_3 = 3,
};

enum PipelineState : std::uint32_t {
  PIPELINE_NOT_VALID = 0,
  PIPELINE_LOCKED_FOR_EDIT = 1,
  PIPELINE_VALID = 2,
  PIPELINE_LOCKED_FOR_RUN = 3,
};

// Combines two choices. doDryRun takes 2 and 3 as absolute and the rest as relative, and runs the
// two KEEP_STATE modes with runDelta, the others with runAbs.
enum SyncMode : std::uint32_t {
  SYNC_RELATIVE = 0,
  SYNC_RELATIVE_KEEP_STATE = 1,
  SYNC_ABSOLUTE = 2,
  SYNC_ABSOLUTE_KEEP_STATE = 3,
};

// Record of one run; its creator zero-fills it and presets the cycle time
// and master modulo value. A new field needs its line in resetContext.
struct Context {
  // m_value is given in m_unit, not in SI: set the unit first, then convert the value into it.
  struct Entry {
    double m_value;
    Unit m_unit;
  };
  // Borrowed array. Copying a Context copies this pointer and not the entries, which is why
  // doDryRun puts the caller's pointer back after assigning.
  Entry* m_entries;
  bool m_dryRun;
  bool m_relative;
  double m_slaveValue;
  bool m_newCmd;
  bool m_masterModulo;
  double m_masterModuloValue;
  // Zero means that no diagnosis has been entered yet; doDryRun fills in its own codes just in
  // that case.
  std::uint32_t m_diagMain;
  std::uint32_t m_diagDetail;
  char m_diagText[256];
  std::int32_t m_timeOffsetUs;
  std::uint32_t m_cycleTimeUs;
  PipelineCalculationPhase m_phase;
  std::uint8_t m_statusByte;
  const motion::core::cfg::IObjUnitCfg* m_masterUnits;
  std::uint32_t m_stateFlags;
};
// A zero-filled context with the creators' presets (360, 2000 us).
[[gnu::visibility("hidden")]] inline Context makeContext(Context::Entry* entries) {
  Context ctx;
  std::memset(static_cast<void*>(&ctx), 0, sizeof(ctx));
  // The array is neither copied nor cleared; it must outlive the context.
  ctx.m_entries = entries;
  ctx.m_masterModuloValue = 360.0;
  ctx.m_cycleTimeUs = 2000;
  return ctx;
}
// The same record for a run of the cycle: every field as makeContext sets
// it, the text emptied instead of cleared byte by byte (it is only ever
// read as a terminated text). Sets each field of Context.
inline void resetContext(Context& ctx, Context::Entry* entries) {
  // Values and units already in the array stay as they are; only the pointer is set.
  ctx.m_entries = entries;
  ctx.m_dryRun = false;
  ctx.m_relative = false;
  ctx.m_slaveValue = 0.0;
  ctx.m_newCmd = false;
  ctx.m_masterModulo = false;
  ctx.m_masterModuloValue = 360.0;
  ctx.m_diagMain = 0;
  ctx.m_diagDetail = 0;
  ctx.m_diagText[0] = '\0';
  ctx.m_timeOffsetUs = 0;
  ctx.m_cycleTimeUs = 2000;
  ctx.m_phase = PHASE_0;
  ctx.m_statusByte = 0;
  ctx.m_masterUnits = nullptr;
  ctx.m_stateFlags = 0;
}

struct InputData {
  // For a master input, this ID minus INPUT_MASTER_BASE is the index into the pipeline's master
  // records.
  std::uint32_t m_inputID;
  DataID m_dataID;
  // Index into Context::m_entries, where the value for this input is written.
  std::size_t m_containerIdx;
};

// The cycle writes these while dry runs read them: every field is atomic.
struct InputMasterData {
  std::atomic<bool> m_modulo{false};
  std::atomic<double> m_moduloValue{0.0};
  // Position of the cycle before; fillContextForCmd moves m_pos here before it reads a new one,
  // and delta runs use the difference.
  std::atomic<double> m_prevPos{0.0};
  std::atomic<double> m_pos{0.0};
  std::atomic<double> m_prevVel{0.0};
  std::atomic<double> m_vel{0.0};
  std::atomic<double> m_acc{0.0};
  std::atomic<double> m_cycleTime{0.0};
  // Not owned. While it is null, no unit configuration is found for this master.
  std::atomic<motion::core::IObjAxs*> m_masterAxs{nullptr};

  InputMasterData() = default;
  // Atomics cannot be copied, so the members first take their defaults and the assignment then
  // transfers the values.
  InputMasterData(const InputMasterData& other) { *this = other; }
  InputMasterData& operator=(const InputMasterData& other);
};

class IDiagCollector;
class DiagCollector;

// Borrowed pointers, each of which may be null, so users test them first. An empty record serves
// to detach a step from its interfaces.
struct CommonInterfaces {
  const motion::core::IObj* m_obj = nullptr;
  const motion::core::cfg::IAxsCfg* m_axsCfg = nullptr;
  motion::core::data::IAxsData* m_axsData = nullptr;
  motion::core::ISystem* m_system = nullptr;
  DiagCollector* m_diag = nullptr;
};

namespace result {
// Success is not zero: compare with OK or use isMotionSuccess, and do not test a result as a truth
// value.
inline constexpr MotionResult OK = 0x00720000u;
inline constexpr MotionResult E_PARAM_NAME = 0xF0720001u;
inline constexpr MotionResult E_PARAM_TYPE = 0xF0720002u;
inline constexpr MotionResult E_PARAM_VALUE = 0xF0720003u;
inline constexpr MotionResult E_PARAM_NOT_SET = 0xF0720004u;
inline constexpr MotionResult E_MANDATORY_NOT_SET = 0xF0720005u;
inline constexpr MotionResult E_MUTEX = 0xF0720006u;
inline constexpr MotionResult E_NOT_EDIT = 0xF0720010u;
inline constexpr MotionResult E_NOT_RUN = 0xF0720011u;
inline constexpr MotionResult E_STEP_ID = 0xF0720012u;
inline constexpr MotionResult E_UNCONNECTED = 0xF0720013u;
inline constexpr MotionResult E_TYPE_MISMATCH = 0xF0720014u;
inline constexpr MotionResult E_INPUT_COUNT = 0xF0720015u;
inline constexpr MotionResult E_NO_OUTPUT = 0xF0720016u;
inline constexpr MotionResult E_MULTIPLE_OUTPUTS = 0xF0720017u;
inline constexpr MotionResult E_CIRCULAR = 0xF0720018u;
inline constexpr MotionResult E_MISSING_INPUTS = 0xF0720020u;
inline constexpr MotionResult E_STEP_FAILED = 0xF0720021u;
inline constexpr MotionResult E_UNVALIDATED = 0xF0720022u;
inline constexpr MotionResult E_IN_EDIT = 0xF0720023u;
inline constexpr MotionResult E_DRY_RUN = 0xF0720024u;
// Text of an engine code; "UNKNOWN" for others.
const char* toString(MotionResult code);
}  // namespace result

namespace diag {
// The MAIN codes name the occasion, such as loading or a dry run; the codes after them name the
// particular fault and are stored as the detail.
inline constexpr std::uint32_t MAIN_LOADING = 0x090F0500u;
inline constexpr std::uint32_t MAIN_DEFAULT = 0x090F0501u;
inline constexpr std::uint32_t MAIN_VALIDATION = 0x090F0502u;
inline constexpr std::uint32_t MAIN_DRY_RUN = 0x090F0504u;
inline constexpr std::uint32_t STRUCT_INVALID = 0x0C550501u;
inline constexpr std::uint32_t NAME_MISSING = 0x0C550502u;
inline constexpr std::uint32_t STEP_NOT_ADDED = 0x0C550503u;
inline constexpr std::uint32_t TYPE_MISSING = 0x0C550504u;
inline constexpr std::uint32_t TYPE_UNKNOWN = 0x0C550505u;
inline constexpr std::uint32_t INPUT_COUNT = 0x0C550506u;
inline constexpr std::uint32_t INPUT_TEXT_MAX = 0x0C550508u;
inline constexpr std::uint32_t INPUT_TEXT = 0x0C550509u;
inline constexpr std::uint32_t PARAM_NAME_MISSING = 0x0C55050Au;
inline constexpr std::uint32_t PARAM_UNKNOWN = 0x0C55050Bu;
inline constexpr std::uint32_t PARAM_KIND = 0x0C55050Cu;
inline constexpr std::uint32_t NOT_IN_EDIT = 0x0C55050Du;
// Shares its name with the input marker of the outer namespace: inside diag, or with the diag
// prefix, the name means this diagnosis code.
inline constexpr std::uint32_t INPUT_NOT_SET = 0x0C55050Eu;
inline constexpr std::uint32_t INPUT_NO_SOURCE = 0x0C55050Fu;
inline constexpr std::uint32_t PARAM_VALUE = 0x0C550510u;
inline constexpr std::uint32_t PARAM_MUTEX = 0x0C550511u;
inline constexpr std::uint32_t PARAM_MANDATORY = 0x0C550512u;
inline constexpr std::uint32_t NO_OUTPUT = 0x0C550513u;
inline constexpr std::uint32_t MULTIPLE_OUTPUTS = 0x0C550514u;
inline constexpr std::uint32_t CIRCULAR = 0x0C550515u;
inline constexpr std::uint32_t MISSING_MASTER = 0x0C550516u;
inline constexpr std::uint32_t STEP_FAILED = 0x0C550520u;
inline constexpr std::uint32_t NOT_LOCKED_FOR_RUN = 0x0C550523u;
inline constexpr std::uint32_t RT_INDEX = 0x0C550525u;
inline constexpr std::uint32_t RT_READ = 0x0C550526u;
inline constexpr std::uint32_t RT_VALUE = 0x0C550533u;
}  // namespace diag

}  // namespace motion::sync
