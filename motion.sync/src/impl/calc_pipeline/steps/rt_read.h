#pragma once
// What the offset steps share, as helpers of their sources: the cycle's read
// of a real-time double input (forced inline, it runs every cycle), the
// taking over of a value parameter or its index form, the report of both in
// a parameter handler, and the common part of their validation.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/calc_step_param.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/i_calculation_step.h"

namespace motion::sync::offset_step {
// Internal to each source that includes them: nothing here is exported.
namespace {

inline bool rtReadFailed(const char* function) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, __LINE__, "Error in calcStep!");
  return false;
}

// Reads the input into the value when an index is set; false (traced) when
// it cannot be read.
[[gnu::always_inline]] inline bool readRT(const CommonInterfaces* commonIf, std::atomic<double>& value,
                                          std::int64_t idx, bool system, const char* function) {
  if (idx < 0) return true;
  double v = 0.0;
  if (!CalcPipelineHelper::getRTInput(v, commonIf, static_cast<std::uint64_t>(idx), system)) {
    return rtReadFailed(function);
  }
  value.store(v, std::memory_order_relaxed);
  return true;
}

// The index parameter when set (value 0, its unit; 1000 and above the
// system's inputs), else no index and the constant when set.
inline void takeRT(const CalcStepParam& param, const char* valueName, const char* idxName, std::atomic<double>& value,
                   std::int64_t& idx, bool& system, Unit* unit) {
  if (const std::int64_t* v = getSetInt(param, idxName)) {
    value.store(0.0, std::memory_order_relaxed);
    system = *v >= 1000;
    idx = system ? *v - 1000 : *v;
    if (unit != nullptr) *unit = findParam(param, idxName)->m_value.m_unit;
    return;
  }
  idx = -1;
  system = false;
  if (unit != nullptr) *unit = NO_UNIT;
  if (const double* v = getSetDouble(param, valueName)) {
    value.store(*v, std::memory_order_relaxed);
    if (unit != nullptr) *unit = findParam(param, valueName)->m_value.m_unit;
  }
}

// The constant with its unit, or the index with the value's unit and, when
// the input reads, the value read as second value.
inline void putRT(CalcStepParam& param, const CommonInterfaces* commonIf, const char* valueName, const char* idxName,
                  double value, std::int64_t idx, bool system, Unit unit) {
  if (idx < 0) {
    param.setParameter(valueName, ParamVariant(value, unit));
    return;
  }
  double v = 0.0;
  std::optional<ParamVariant> second;
  if (CalcPipelineHelper::getRTInput(v, commonIf, static_cast<std::uint64_t>(idx), system)) second = ParamVariant(v);
  param.setParameter(idxName, ParamVariant(idx, unit), second);
}

// Schema, then the operator's range, then the index parameters in order.
inline MotionResult validateOffset(const CalcStepBase& step, const CalcStepParam& param, IDiagCollector* collector,
                                   const std::string& nodeName, const char* operatorName,
                                   std::initializer_list<const char*> idxNames) {
  MotionResult r = param.validate(collector, nodeName);
  if (r != result::OK) return r;
  const std::int64_t* op = getSetInt(param, operatorName);
  if (op != nullptr && static_cast<std::uint64_t>(*op) > 1) {
    if (collector != nullptr) {
      collector->addDiagnosis(diag::MAIN_VALIDATION, diag::PARAM_VALUE, nodeName + "/" + operatorName,
                              "ArithmeticOperator outside the permissible range!");
    }
    return result::E_PARAM_VALUE;
  }
  for (const char* name : idxNames) {
    r = step.validateDlIndex(param, name, collector, nodeName);
    if (r != result::OK) return r;
  }
  return result::OK;
}

inline std::int32_t takeOperator(const CalcStepParam& param, const char* operatorName) {
  const std::int64_t* op = getSetInt(param, operatorName);
  return op != nullptr ? static_cast<std::int32_t>(*op) : 0;
}

inline double applyOperator(std::int32_t op, double x, double o) { return op != 0 ? x - o : o + x; }

}  // namespace
}  // namespace motion::sync::offset_step
