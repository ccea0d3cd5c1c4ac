#pragma once
// A calculation pipeline: a network of steps computing a slave's value
// from up to ten masters, once per cycle.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/sync/cfg_helper.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/i_calculation_step.h"
#include "motion/sync/types.h"

namespace motion::sync {

// Unit determination gathers one step's units on the stack, up to this
// many inputs or outputs.
inline constexpr std::size_t MAX_STEP_PORTS = 64;

class ICalculationPipeline {
 public:
  virtual ~ICalculationPipeline() = default;
  virtual void setCommonInterfaces(const motion::core::IObj* obj, const motion::core::cfg::IAxsCfg* axsCfg,
                                   motion::core::data::IAxsData* axsData, motion::core::ISystem* system) = 0;
  virtual const std::vector<InputData>& getMasterInputs() const = 0;
  virtual std::size_t getContextContainerCnt() const = 0;
  virtual MotionResult lockForRun() = 0;
  virtual void releaseAfterRun() = 0;
  virtual PipelineState getState() const = 0;
  virtual ICalculationStep* getCalcStep(std::uint32_t id) const = 0;
  virtual MotionResult getCalcStepConfInputs(std::uint32_t id, std::vector<InputData>& inputs) const = 0;
  virtual MotionResult getCalcStepOutputContainerIdx(std::uint32_t id, std::vector<std::size_t>& idx) const = 0;
  virtual std::map<std::uint32_t, std::string> browse() const = 0;
  virtual bool isBuiltInPipeline() const = 0;
  virtual const std::vector<InputMasterData>& getInputMasterData() const = 0;
  virtual std::vector<InputMasterData>& getInputMasterData() = 0;
  virtual bool determineUnitsForContext(Context::Entry* entries) const = 0;
  virtual MotionResult runAbs(Context& ctx) = 0;
  virtual MotionResult runDelta(Context& ctx, bool reReference) = 0;
  virtual bool readOutput(const Context& ctx, std::size_t stepPos, std::size_t output, double& value) const = 0;
  virtual bool readOutput(const Context& ctx, double& value) const = 0;
  virtual bool lockForEdit() = 0;
  virtual bool releaseAfterEdit(const std::string& address) = 0;
  virtual MotionResult validate(const std::string& address) = 0;
  virtual MotionResult addCalcStep(std::unique_ptr<ICalculationStep> step, std::uint32_t* newId,
                                   const std::vector<std::uint32_t>& inputs) = 0;
  virtual MotionResult addCalcStep(std::unique_ptr<ICalculationStep> step, const std::vector<std::uint32_t>& inputs,
                                   std::uint32_t id) = 0;
  virtual MotionResult removeCalcStep(std::uint32_t id) = 0;
  virtual MotionResult setCalcStepConfInputs(std::uint32_t id, const std::vector<std::uint32_t>& inputs) = 0;
  virtual const DiagCollector& getLastErrors() const = 0;
  virtual DiagCollector& getLastErrors() = 0;
  virtual std::uint32_t getInputMasterCount() const = 0;
  virtual bool getPipelineOutputContainerIdx(std::size_t output, std::size_t& idx) const = 0;
  virtual std::unique_ptr<ICalculationPipeline> clone(motion::core::IObj* target) const = 0;
};

class CalculationPipeline : public ICalculationPipeline {
 public:
  struct CalcStepEntry {
    std::uint32_t m_id = 0;
    std::unique_ptr<ICalculationStep> m_step;
    std::vector<std::uint32_t> m_confInputs;
    std::vector<std::size_t> m_inputIdx;
    std::vector<std::size_t> m_outputIdx;
  };
  // Kept values are read by provider threads while the cycle writes them.
  struct KeptEntry {
    std::atomic<double> m_value{0.0};
    std::atomic<std::uint32_t> m_unit{NO_UNIT};
  };

  explicit CalculationPipeline(bool builtIn);
  // Withdraws providers an owner left registered: they point into this.
  ~CalculationPipeline() override;
  CalculationPipeline(const CalculationPipeline&) = delete;
  CalculationPipeline& operator=(const CalculationPipeline&) = delete;

  void setCommonInterfaces(const motion::core::IObj* obj, const motion::core::cfg::IAxsCfg* axsCfg,
                           motion::core::data::IAxsData* axsData, motion::core::ISystem* system) override;
  const std::vector<InputData>& getMasterInputs() const override { return m_masterInputs; }
  std::size_t getContextContainerCnt() const override { return m_containerCnt; }
  MotionResult lockForRun() override;
  void releaseAfterRun() override;
  PipelineState getState() const override;
  ICalculationStep* getCalcStep(std::uint32_t id) const override;
  MotionResult getCalcStepConfInputs(std::uint32_t id, std::vector<InputData>& inputs) const override;
  MotionResult getCalcStepOutputContainerIdx(std::uint32_t id, std::vector<std::size_t>& idx) const override;
  std::map<std::uint32_t, std::string> browse() const override;
  bool isBuiltInPipeline() const override { return m_builtIn; }
  const std::vector<InputMasterData>& getInputMasterData() const override { return m_inputMasterData; }
  std::vector<InputMasterData>& getInputMasterData() override { return m_inputMasterData; }
  bool determineUnitsForContext(Context::Entry* entries) const override;
  MotionResult runAbs(Context& ctx) override;
  MotionResult runDelta(Context& ctx, bool reReference) override;
  bool readOutput(const Context& ctx, std::size_t stepPos, std::size_t output, double& value) const override;
  bool readOutput(const Context& ctx, double& value) const override;
  bool lockForEdit() override;
  bool releaseAfterEdit(const std::string& address) override;
  MotionResult validate(const std::string& address) override;
  MotionResult addCalcStep(std::unique_ptr<ICalculationStep> step, std::uint32_t* newId,
                           const std::vector<std::uint32_t>& inputs) override;
  MotionResult addCalcStep(std::unique_ptr<ICalculationStep> step, const std::vector<std::uint32_t>& inputs,
                           std::uint32_t id) override;
  MotionResult removeCalcStep(std::uint32_t id) override;
  MotionResult setCalcStepConfInputs(std::uint32_t id, const std::vector<std::uint32_t>& inputs) override;
  const DiagCollector& getLastErrors() const override { return m_lastErrors; }
  DiagCollector& getLastErrors() override { return m_lastErrors; }
  std::uint32_t getInputMasterCount() const override { return m_inputMasterCount; }
  bool getPipelineOutputContainerIdx(std::size_t output, std::size_t& idx) const override;
  std::unique_ptr<ICalculationPipeline> clone(motion::core::IObj* target) const override;

  void addDataProvidersForIntermediateResults(const std::string& address);

 private:
  // Read access for the library's tests; not part of the interface.
  friend struct PipelineAccess;

  // State address of a configuration address ("" when it has no "cfg"
  // segment after the axis name).
  [[gnu::visibility("hidden")]] static std::string toStateAddress(const std::string& cfgAddress) {
    if (cfgAddress.rfind(AXIS_URI_START, 0) != 0) return std::string();
    const std::size_t axisEnd = cfgAddress.find('/', AXIS_URI_START.size());
    if (axisEnd == std::string::npos) return std::string();
    const std::size_t segEnd = cfgAddress.find('/', axisEnd + 1);
    const std::string seg =
        cfgAddress.substr(axisEnd + 1, segEnd == std::string::npos ? std::string::npos : segEnd - axisEnd - 1);
    if (seg != "cfg") return std::string();
    return cfgAddress.substr(0, axisEnd + 1) + "state" + (segEnd == std::string::npos ? "" : cfgAddress.substr(segEnd));
  }

  [[gnu::visibility("hidden")]] bool determineExecutionOrder();
  double adjustIfModuloAndPos(double value, Unit unit) const;
  [[gnu::visibility("hidden")]] const CalcStepEntry* findEntry(std::uint32_t id) const;
  [[gnu::visibility("hidden")]] MotionResult runSteps(Context& ctx, bool delta);
  [[gnu::visibility("hidden")]] void unregisterProviders();

  std::vector<CalcStepEntry> m_steps;
  std::vector<InputData> m_masterInputs;
  std::size_t m_containerCnt = 0;
  std::size_t m_finalOutputIdx = 0;
  std::size_t m_pipelineOutputIdx = 0;
  std::vector<std::size_t> m_stepOrder;
  std::atomic<std::int32_t> m_lockCounter{0};
  std::atomic<bool> m_valid{false};
  DiagCollector m_lastErrors;
  CommonInterfaces m_commonIf;
  bool m_builtIn;
  std::vector<InputMasterData> m_inputMasterData;
  std::atomic<double> m_lastOutput{0.0};
  std::atomic<double> m_refOffset{0.0};
  std::uint32_t m_inputMasterCount = 0;
  std::vector<KeptEntry> m_keptValues;
  std::string m_address;
  RegisteredProviders m_registeredProviders;
};

}  // namespace motion::sync
