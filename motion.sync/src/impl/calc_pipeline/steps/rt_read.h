#pragma once
// The cycle's read of a step's real-time double input, forced inline in
// the steps that read them every run.

#include <cstdint>

#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/steps/calc_steps.h"

namespace motion::sync {

[[gnu::always_inline]] inline bool CalcStepOffsetBase::readRT(Context&, RTParam& p, const char* function) {
  if (p.m_idx < 0) return true;
  double v = 0.0;
  if (!CalcPipelineHelper::getRTInput(v, m_commonIf, static_cast<std::uint64_t>(p.m_idx), p.m_system)) {
    return rtReadFailed(function);
  }
  p.m_value.store(v, std::memory_order_relaxed);
  return true;
}

}  // namespace motion::sync
