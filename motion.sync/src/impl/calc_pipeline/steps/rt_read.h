#pragma once
// The cycle's read of a step's real-time double input, forced inline in
// the steps that read them every run: a call of its own per read costs as
// much as the read.

#include <cstdint>

#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/i_system.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/steps/calc_steps.h"

namespace motion::sync {

namespace rt {
// Opens the run's bracket over the pipeline's array at its first read in
// range (a read past the array never touches the memory); the array's get
// then reads the open memory instead of opening it for each element.
[[gnu::noinline]] inline void openRunBracket(Context& ctx, std::uint64_t idx) {
  if (idx >= ctx.m_rtInputs->getArraySize()) return;
  ctx.m_rtBracket = ctx.m_rtInputs->lockDataLayerRTMemory() == motion::core::data::RT_INPUTS_OK ? RT_BRACKET_OPEN
                                                                                               : RT_BRACKET_NOT_OURS;
}

// The array of a read that is not of the pipeline's own axis (the system's
// array, another axis' or one outside a pipeline run): looked up each time.
[[gnu::noinline]] inline motion::core::data::IRTInputs* lookUpArray(const CommonInterfaces* commonIf, bool system) {
  // A read needs the axis data and the system, whichever array it reads.
  if (commonIf == nullptr || commonIf->m_axsData == nullptr || commonIf->m_system == nullptr) return nullptr;
  return system ? commonIf->m_system->getRTInputsDouble() : commonIf->m_axsData->getRTInputsDouble();
}

// The helper's read with its checks. A step of the axis the pipeline runs
// for takes the array the pipeline looked up for this run (the same object
// its own lookup would give: nothing replaces it during a run); a fault
// goes to the helper for the trace or diagnosis.
[[gnu::always_inline]] inline bool readDouble(double& value, Context& ctx, const CommonInterfaces* commonIf, std::uint64_t idx,
                       bool system) {
  motion::core::data::IRTInputs* array = nullptr;
  if (commonIf != nullptr && !system && ctx.m_rtOwner != nullptr && commonIf->m_axsData == ctx.m_rtOwner &&
      commonIf->m_system != nullptr) [[likely]] {
    array = ctx.m_rtInputs;
    if (array != nullptr && ctx.m_rtBracket == RT_BRACKET_NONE) [[unlikely]] openRunBracket(ctx, idx);
  } else {
    array = lookUpArray(commonIf, system);
  }
  if (array == nullptr) [[unlikely]] return CalcPipelineHelper::getRTInput(value, commonIf, idx, system);
  double v = 0.0;
  const MotionResult r = array->get(idx, v);
  if (isMotionFailure(r) || !CalcPipelineHelper::isUsableRTValue(v)) [[unlikely]] {
    return CalcPipelineHelper::reportRTInputFault(commonIf, array, idx, r, v);
  }
  value = v;
  return true;
}
}  // namespace rt

[[gnu::always_inline]] inline bool CalcStepOffsetBase::readRT(Context& ctx, RTParam& p, const char* function) {
  if (p.m_idx < 0) return true;
  double v = 0.0;
  if (!rt::readDouble(v, ctx, m_commonIf, static_cast<std::uint64_t>(p.m_idx), p.m_system)) {
    return rtReadFailed(function);
  }
  p.m_value.store(v, std::memory_order_relaxed);
  return true;
}

[[gnu::always_inline]] inline bool CalcStepRTValueBase::refreshValue(Context& ctx, const char* function) {
  if (m_rtIdx < 0) return true;
  double v = 0.0;
  if (!rt::readDouble(v, ctx, m_commonIf, static_cast<std::uint64_t>(m_rtIdx), m_systemInputs)) {
    return rtReadFailed(function);
  }
  m_value.store(v, std::memory_order_relaxed);
  return true;
}

}  // namespace motion::sync
