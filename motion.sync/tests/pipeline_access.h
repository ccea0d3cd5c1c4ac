/*
 * Hands the tests a CalculationPipeline's kept members through static functions that have no state
 * of their own. The string and the vector come back as references, so they are valid no longer
 * than the pipeline itself. The atomics are read with relaxed order, which promises nothing about
 * the order of two reads while another thread writes.
 */
#pragma once
// The tests' read access to a pipeline's kept state.
#include <string>
#include <vector>

#include "motion/sync/i_calculation_pipeline.h"

namespace motion::sync {

struct PipelineAccess {
  static double lastOutput(const CalculationPipeline& p) { return p.m_lastOutput.load(std::memory_order_relaxed); }
  static double refOffset(const CalculationPipeline& p) { return p.m_refOffset.load(std::memory_order_relaxed); }
  static const std::string& address(const CalculationPipeline& p) { return p.m_address; }
  static const std::vector<std::size_t>& stepOrder(const CalculationPipeline& p) { return p.m_stepOrder; }
  static std::size_t keptValueCount(const CalculationPipeline& p) { return p.m_keptValues.size(); }
  // A kept value, {0, no unit} past the kept ones.
  static Context::Entry keptValue(const CalculationPipeline& p, std::size_t i) {
    if (i >= p.m_keptValues.size()) return Context::Entry{0.0, NO_UNIT};
    // Value and unit are two separate loads, so they form a matching pair only while nobody writes
    // the entry.
    return Context::Entry{p.m_keptValues[i].m_value.load(std::memory_order_relaxed),
                          static_cast<Unit>(p.m_keptValues[i].m_unit.load(std::memory_order_relaxed))};
  }
  static motion::core::ISystem* system(const CalculationPipeline& p) { return p.m_commonIf.m_system; }
  static std::string toStateAddress(const std::string& cfg) { return CalculationPipeline::toStateAddress(cfg); }
};

}  // namespace motion::sync
