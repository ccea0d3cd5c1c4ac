/*
 * Gives calculation steps shared default behaviour: a cycle time, an empty parameter handler, a
 * unit for a single output and a range check for real-time input indexes. The interfaces have to
 * be handed over first; axisCycleTime and validateDlIndex read them later through the stored
 * pointer. A configured output unit feeds determineOutputUnits, which otherwise takes the unit
 * from the inputs.
 */
#include "motion/core/i_obj.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/i_calculation_step.h"
#include "motion/sync/unit_helper.h"

namespace motion::sync {

// Keeps only the address, so the CommonInterfaces object must outlive the step; changes made to it
// later are seen here too.
void CalcStepBase::setCommonInterfaces(const CommonInterfaces& commonIf) { m_commonIf = &commonIf; }

double CalcStepBase::axisCycleTime(const Context& ctx) const {
  const motion::core::IObj* obj = m_commonIf != nullptr ? m_commonIf->m_obj : nullptr;
  // Without an axis object the context's microseconds are scaled to seconds, e.g. 2000 gives
  // 0.002.
  return obj != nullptr ? obj->getCycleTime() : ctx.m_cycleTimeUs * 1e-6;
}

std::unique_ptr<CalcStepParam> CalcStepBase::getParameterHandler() const { return std::make_unique<CalcStepParam>(); }

MotionResult CalcStepBase::setParameter(const CalcStepParam&, IDiagCollector*) { return result::OK; }

void CalcStepBase::registerDataProviders(motion::core::data_mgr::IDataProviderMgr*, const std::string&,
                                         RegisteredProviders&) const {}

bool CalcStepBase::configureOutputUnit(std::size_t output, Unit unit) {
  if (output != 0) return false;
  m_outputUnit = unit;
  return true;
}

bool CalcStepBase::getConfiguredOutputUnit(std::size_t output, Unit& unit) const {
  if (output != 0) return false;
  unit = m_outputUnit;
  return true;
}

// Precedence: a unit already in outUnits[0], then the configured unit, then that of the first
// input; with no inputs and no configured unit it fails.
bool CalcStepBase::determineOutputUnits(const Unit* inUnits, Unit* outUnits, IDiagCollector*) {
  if (inUnits == nullptr || outUnits == nullptr || getOutputs().size() != 1) return false;
  if (outUnits[0] != NO_UNIT) return true;
  Unit unit = m_outputUnit;
  const std::size_t inputs = getInputs().size();
  if (unit == NO_UNIT) {
    if (inputs == 0) return false;
    unit = inUnits[0];
    for (std::size_t i = 1; i < inputs; ++i) {
      if (inUnits[i] != inUnits[0]) {
        SYNC_TRACE_WARN(
            "Calculation step has multiple inputs with different units. Unit of step output %zu will be set to "
            "unit of the first input (unit id:%d, %s)",
            i, static_cast<int>(inUnits[0]), UnitHelper::unitText(inUnits[0]));
        break;
      }
    }
  }
  outUnits[0] = unit;
  return true;
}

MotionResult CalcStepBase::validateDlIndex(const CalcStepParam& param, const std::string& name,
                                           IDiagCollector* collector, const std::string& nodeName) const {
  const std::int64_t* v = getSetInt(param, name);
  if (v == nullptr) return result::OK;
  if (*v < 0) {
    if (collector != nullptr) {
      collector->addDiagnosis(diag::MAIN_VALIDATION, diag::PARAM_VALUE, nodeName + "/" + name,
                              "%s may not be negative!", name.c_str());
    }
    return result::E_PARAM_VALUE;
  }
  // Values from 1000 address the system array with that offset removed: 1003 checks element 3
  // there, while 999 checks element 999 of the other array.
  const bool system = *v >= 1000;
  const std::uint64_t element = static_cast<std::uint64_t>(system ? *v - 1000 : *v);
  const std::uint64_t size = CalcPipelineHelper::getRTInputArraySize(m_commonIf, system);
  if (element < size) return result::OK;
  if (collector != nullptr) {
    collector->addDiagnosis(diag::RT_INDEX, "/" + name, "Idx: %u; ArraySize: %u for %s",
                            static_cast<unsigned>(element), static_cast<unsigned>(size), name.c_str());
  }
  return result::E_PARAM_VALUE;
}

}  // namespace motion::sync
