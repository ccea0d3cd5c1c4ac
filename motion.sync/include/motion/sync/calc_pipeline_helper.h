/*
 * Turns pipeline descriptions into objects and feeds them with values. On the configuration side,
 * texts and FlatBuffers tables are read level by level, from pipeline to step to single parameter,
 * with problems going to an optional collector under a node address. On the running side,
 * real-time inputs and master values are fetched and put into a Context for a command, a history
 * time or a dry run. The helper is purely static, so state lives in the objects passed in.
 */
#pragma once
// Configuration texts and tables of pipelines, real-time inputs, context
// filling, dry runs and the kernel's C run entry.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/sync/i_calculation_pipeline.h"

namespace flatbuffers {
// Forward declarations are enough because the signatures below use these types only through
// pointers, which spares includers the FlatBuffers headers.
template <typename T>
class Vector;
template <typename T>
struct Offset;
class String;
}  // namespace flatbuffers

namespace motion::core::data {
class IRTInputs;
}

namespace motion::sync {
namespace fbtypes {
struct CalcPipelineCfg;
struct CalcStepCfg;
struct CalcStepCfgSingleParam;
}  // namespace fbtypes

enum SyncSource : std::uint32_t {
  SYNC_SOURCE_0 = 0,
  SYNC_SOURCE_1 = 1,
  SYNC_SOURCE_2 = 2,
};
enum DynSyncDirection : std::uint32_t {
  DYN_SYNC_DIRECTION_0 = 0,
};

// Reads the sync master values of a slave (the kernel's slave interface);
// without one, commands cannot fill master inputs.
class IMasterDataSource {
 public:
  virtual ~IMasterDataSource() = default;
  // Position, velocity and acceleration come back through the references, so the returned result
  // has to be checked before they are used.
  virtual MotionResult readMasterData3(std::uint32_t masterIdx, SyncSource source, double& pos, double& vel,
                                       double& acc) = 0;
};

// A value a real-time read may hand on: finite and within the numerical
// limits. One quiet comparison: NaN and infinity fail it, and a NaN
// raises no flag.
inline bool isUsableRTValue(double v) { return std::islessequal(std::fabs(v), 1e15); }

class CalcPipelineHelper {
 public:
  // Name of a master input: this text and the input's number.
  static constexpr const char* MASTER_STRING = "MASTER_";
  static bool getInputIDByString(const std::string& text, std::uint32_t& id, IDiagCollector* collector,
                                 const std::string& node);
  static std::string getStringByInputID(std::uint32_t id);
  // The step is delivered through the unique_ptr reference, so the caller owns it; the bool tells
  // whether the type text was accepted.
  static bool getCalcStepByString(const std::string& type, std::unique_ptr<ICalculationStep>& step,
                                  IDiagCollector* collector, const std::string& node);
  static bool getAllInputIDByFBS(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* texts,
                                 std::vector<std::uint32_t>& ids, IDiagCollector* collector,
                                 const std::string& stepNode);
  static bool readParameterFromFBS(std::size_t pos, const fbtypes::CalcStepCfgSingleParam* table,
                                   ICalculationStep& step, IDiagCollector* collector, const std::string& stepNode);
  static bool readAllParametersFromFBS(
      const flatbuffers::Vector<flatbuffers::Offset<fbtypes::CalcStepCfgSingleParam>>* params,
      ICalculationStep& step, IDiagCollector* collector, const std::string& stepNode);
  static bool readCalcStepFromFBS(const fbtypes::CalcStepCfg* table, std::unique_ptr<ICalculationStep>& step,
                                  IDiagCollector* collector, const std::string& stepNode,
                                  const CommonInterfaces* commonIf);
  // Outermost of the FlatBuffers readers: it takes a whole pipeline table, and also returns the
  // pipeline's name separately, since the manager files pipelines by name.
  static bool readCalcPipelineFromFBS(const fbtypes::CalcPipelineCfg* table,
                                      std::unique_ptr<ICalculationPipeline>& pipeline, std::string& name,
                                      IDiagCollector* collector, const std::string& baseAddress,
                                      const CommonInterfaces* commonIf);

  // The flag selects which of two arrays is meant. Use the same flag here and in getRTInput,
  // otherwise an index is compared with the size of the wrong array.
  static std::uint64_t getRTInputArraySize(const CommonInterfaces* commonIf, bool systemArray);
  static bool getRTInput(double& value, const CommonInterfaces* commonIf, std::uint64_t idx, bool systemArray);
  static MotionResult getInputFromMaster(motion::core::IObj* master, DataID kind, double& value, Unit unit);
  static double getInputPosition(bool delta, const InputMasterData& data);
  static double getInputVelocity(bool delta, const InputMasterData& data);

  // Fills the context for a command from a slave object and a chosen source; the history variant
  // below needs only a time and reports a plain bool.
  static MotionResult fillContextForCmd(ICalculationPipeline& pipeline, motion::core::IObj* slave, Context& ctx,
                                        double slaveValue, bool delta, SyncSource source);
  static bool fillContextForHistory(ICalculationPipeline& pipeline, double t, Context& ctx);
  // The master values are a bare pointer with a count, so valueCount must not exceed the number of
  // doubles behind masterValues.
  static MotionResult doDryRun(ICalculationPipeline& pipeline, double* result, Context& ctx, SyncMode mode,
                               double slaveValue, motion::core::IObj* master, const double* masterValues,
                               std::size_t valueCount, DynSyncDirection direction);
  // Takes the phase by value and returns the resulting one, so the caller has to store the result
  // for the switch to take effect.
  static PipelineCalculationPhase switchPipelineCalculationPhase(PipelineCalculationPhase phase,
                                                                 std::uint32_t event);
};

}  // namespace motion::sync

extern "C" {
// C linkage rules out overloading, so the name must be unique in the program. Axis, pipeline and
// master are given by name here, where doDryRun takes objects, and the sync mode arrives as a
// plain integer.
motion::core::MotionResult MOV_KERNEL_AxsRunCalculationPipeline(void* handle, const char* axisName,
                                                                const char* pipelineName, std::uint32_t syncMode,
                                                                const char* masterName, const double* masterValues,
                                                                std::uint32_t valueCount, double* result);
}
