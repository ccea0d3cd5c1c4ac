#pragma once
// Contract between the pipeline engine and its calculation steps.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/obj_factory.h"
#include "motion/sync/calc_step_param.h"
#include "motion/sync/types.h"

namespace motion::core::data_mgr {
class IDataProviderMgr;
}

namespace motion::sync {

using RegisteredProviders = std::vector<std::pair<std::string, unsigned long>>;
using IndexList = std::vector<std::size_t>;

// A fresh step for createNew, or null when memory runs out (the object or
// what its constructor allocates): the factory answers that, nothing is
// thrown through it.
template <typename Step, typename... Args>
Step* newCalcStep(const Args&... args) noexcept {
  try {
    return new Step(args...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

class ICalculationStep : public motion::core::IAmCreatable {
 public:
  ~ICalculationStep() override = default;
  ICalculationStep* createNew() const override = 0;
  const char* getID() const override = 0;
  virtual const std::vector<DataID>& getInputs() const = 0;
  virtual const std::vector<DataID>& getOutputs() const = 0;
  virtual bool calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) = 0;
  virtual bool calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) = 0;
  virtual std::unique_ptr<CalcStepParam> getParameterHandler() const = 0;
  virtual MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) = 0;
  virtual void setCommonInterfaces(const CommonInterfaces& commonIf) = 0;
  virtual const char* getDescription() const = 0;
  virtual const char* getDocuRef() const = 0;
  virtual bool isInternal() const = 0;
  virtual MotionResult validate(const CalcStepParam& param, IDiagCollector* collector,
                                const std::string& nodeName = std::string()) const = 0;
  virtual bool determineOutputUnits(const Unit* inUnits, Unit* outUnits, IDiagCollector* collector) = 0;
  virtual bool configureOutputUnit(std::size_t output, Unit unit) = 0;
  virtual bool getConfiguredOutputUnit(std::size_t output, Unit& unit) const = 0;
  virtual void registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                                     RegisteredProviders& registered) const = 0;
};

class CalcStepBase : public ICalculationStep {
 public:
  CalcStepBase() = default;
  ~CalcStepBase() override = default;
  std::unique_ptr<CalcStepParam> getParameterHandler() const override;
  MotionResult setParameter(const CalcStepParam& param, IDiagCollector* collector) override;
  // Keeps the address: the record must outlive the step's use of it.
  void setCommonInterfaces(const CommonInterfaces& commonIf) override;
  bool determineOutputUnits(const Unit* inUnits, Unit* outUnits, IDiagCollector* collector) override;
  bool configureOutputUnit(std::size_t output, Unit unit) override;
  bool getConfiguredOutputUnit(std::size_t output, Unit& unit) const override;
  void registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                             RegisteredProviders& registered) const override;

  // Checks a real-time index parameter against its array.
  MotionResult validateDlIndex(const CalcStepParam& param, const std::string& name, IDiagCollector* collector,
                               const std::string& nodeName = std::string()) const;

 protected:
  // The cycle time of the interfaces' axis object in seconds; the context's
  // when no object is set.
  [[gnu::visibility("hidden")]] double axisCycleTime(const Context& ctx) const;

  const CommonInterfaces* m_commonIf = nullptr;
  Unit m_outputUnit = NO_UNIT;
};

}  // namespace motion::sync
