/*
 * Runs a network of calculation steps that turns master axis values into one output for a slave
 * axis. Edits happen between lockForEdit and releaseAfterEdit, which validates the network:
 * connections get container indexes, the steps get an execution order, and intermediate results
 * get data providers. A run goes through lockForRun, runAbs or runDelta, readOutput and
 * releaseAfterRun, with its values living in the caller's Context. One counter keeps edits and
 * runs apart, while the last output, the reference offset and the kept values carry over from run
 * to run.
 */
#include <algorithm>
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/ext_system.h"
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/modulo/modulo.h"
#include "motion/sync/cfg_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "motion/sync/node_addresses.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/unit_helper.h"
#include "frame/helper_tables.h"

namespace motion::sync {

namespace {
// Weight of the edit lock in m_lockCounter: values from 1000 mean edit, 1 to 999 count runs, and 0
// is idle. A run that tries to enter during an edit raises it to 1001 for a moment, which still
// reads as edit.
constexpr std::int32_t EDIT_LOCK = 1000;
const char* const SINGLE_PIPELINE_CFG = provider::cfg::SINGLE_PIPELINE;

motion::core::data_mgr::IDataProviderMgr* kernelProviderMgr() {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  return ext != nullptr ? ext->getDataProviderMgr() : nullptr;
}

void setDiagText(Context& ctx, const char* format, std::uint32_t id, const char* type) {
  std::snprintf(ctx.m_diagText, sizeof(ctx.m_diagText), format, static_cast<unsigned>(id), type);
}
}  // namespace

CalculationPipeline::CalculationPipeline(bool builtIn) : m_builtIn(builtIn) {
  m_commonIf.m_diag = &m_lastErrors;
  // Room for the largest count validate assigns, so the vector's storage is not reallocated later.
  m_inputMasterData.reserve(MAX_MASTER_INPUTS);
}

// The providers point into m_keptValues, so they have to go before the members are destroyed.
CalculationPipeline::~CalculationPipeline() { unregisterProviders(); }

void CalculationPipeline::setCommonInterfaces(const motion::core::IObj* obj, const motion::core::cfg::IAxsCfg* axsCfg,
                                              motion::core::data::IAxsData* axsData, motion::core::ISystem* system) {
  m_commonIf.m_obj = obj;
  m_commonIf.m_axsCfg = axsCfg;
  m_commonIf.m_axsData = axsData;
  m_commonIf.m_system = system;
  m_commonIf.m_diag = &m_lastErrors;
}

// Counts itself in first and looks afterwards, so lockForEdit, which needs exactly 0, cannot slip
// in between the validity check and the run. Both failing paths take their count back; only after
// OK must the caller call releaseAfterRun.
MotionResult CalculationPipeline::lockForRun() {
  const std::int32_t before = m_lockCounter.fetch_add(1, std::memory_order_acq_rel);
  if (before < EDIT_LOCK) {
    if (m_valid.load(std::memory_order_acquire)) return result::OK;
    m_lockCounter.fetch_sub(1, std::memory_order_acq_rel);
    return result::E_UNVALIDATED;
  }
  m_lockCounter.fetch_sub(1, std::memory_order_acq_rel);
  return result::E_IN_EDIT;
}

void CalculationPipeline::releaseAfterRun() { m_lockCounter.fetch_sub(1, std::memory_order_acq_rel); }

PipelineState CalculationPipeline::getState() const {
  const std::int32_t c = m_lockCounter.load(std::memory_order_acquire);
  if (c >= EDIT_LOCK) return PIPELINE_LOCKED_FOR_EDIT;
  if (c > 0) return PIPELINE_LOCKED_FOR_RUN;
  return m_valid.load(std::memory_order_acquire) ? PIPELINE_VALID : PIPELINE_NOT_VALID;
}

const CalculationPipeline::CalcStepEntry* CalculationPipeline::findEntry(std::uint32_t id) const {
  for (const auto& e : m_steps) {
    if (e.m_id == id) return &e;
  }
  return nullptr;
}

ICalculationStep* CalculationPipeline::getCalcStep(std::uint32_t id) const {
  const CalcStepEntry* e = findEntry(id);
  return e != nullptr ? e->m_step.get() : nullptr;
}

MotionResult CalculationPipeline::getCalcStepConfInputs(std::uint32_t id, std::vector<InputData>& inputs) const {
  inputs.clear();
  const CalcStepEntry* e = findEntry(id);
  if (e == nullptr) return result::E_STEP_ID;
  const auto& kinds = e->m_step->getInputs();
  const std::size_t n = std::min(e->m_confInputs.size(), kinds.size());
  for (std::size_t i = 0; i < n; ++i) {
    inputs.push_back(InputData{e->m_confInputs[i], kinds[i], i < e->m_inputIdx.size() ? e->m_inputIdx[i] : NO_CONTAINER});
  }
  return result::OK;
}

MotionResult CalculationPipeline::getCalcStepOutputContainerIdx(std::uint32_t id, std::vector<std::size_t>& idx) const {
  const CalcStepEntry* e = findEntry(id);
  if (e == nullptr) {
    idx.clear();
    return result::E_STEP_ID;
  }
  idx = e->m_outputIdx;
  return result::OK;
}

std::map<std::uint32_t, std::string> CalculationPipeline::browse() const {
  std::map<std::uint32_t, std::string> out;
  for (const auto& e : m_steps) out[e.m_id] = e.m_step->getID();
  return out;
}

bool CalculationPipeline::getPipelineOutputContainerIdx(std::size_t output, std::size_t& idx) const {
  if (!m_valid.load(std::memory_order_acquire) || output != 0) return false;
  idx = m_pipelineOutputIdx;
  return true;
}

// Resets the units of all containers, seeds the master containers from the axis unit configuration
// and lets the steps pass units on in execution order, so a step's inputs are settled before it is
// asked. entries must hold at least m_containerCnt elements.
bool CalculationPipeline::determineUnitsForContext(Context::Entry* entries) const {
  if (entries == nullptr || !m_valid.load(std::memory_order_acquire) || m_containerCnt == 0) return false;
  for (std::size_t i = 0; i < m_containerCnt; ++i) entries[i].m_unit = NO_UNIT;
  for (const InputData& m : m_masterInputs) {
    if (entries[m.m_containerIdx].m_unit != NO_UNIT) continue;
    const std::uint32_t number = m.m_inputID - INPUT_MASTER_BASE;
    if (number >= m_inputMasterData.size()) continue;
    motion::core::IObjAxs* axs = m_inputMasterData[number].m_masterAxs.load(std::memory_order_relaxed);
    // A master with no axis assigned leaves its container at NO_UNIT and is no error here.
    if (axs == nullptr) continue;
    motion::core::cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
    const motion::core::cfg::IObjUnitCfg* units = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
    if (units == nullptr) continue;
    switch (m.m_dataID) {
      case REF_POS: entries[m.m_containerIdx].m_unit = units->getUnit(motion::core::UnitValueType::POSITION); break;
      case REF_VEL: entries[m.m_containerIdx].m_unit = units->getUnit(motion::core::UnitValueType::VELOCITY); break;
      case REF_ACC: entries[m.m_containerIdx].m_unit = units->getUnit(motion::core::UnitValueType::ACCELERATION); break;
      default: return false;
    }
  }
  if (m_stepOrder.empty()) return false;
  // Sized per step, not by the container count: a step may read one
  // container on several inputs. A step beyond the stack arrays gets its
  // own.
  std::array<Unit, MAX_STEP_PORTS> inStack{};
  std::array<Unit, MAX_STEP_PORTS> outStack{};
  std::vector<Unit> inLarge;
  std::vector<Unit> outLarge;
  for (std::size_t pos : m_stepOrder) {
    const CalcStepEntry& e = m_steps[pos];
    Unit* inUnits = inStack.data();
    Unit* outUnits = outStack.data();
    if (e.m_inputIdx.size() > MAX_STEP_PORTS) {
      inLarge.assign(e.m_inputIdx.size(), NO_UNIT);
      inUnits = inLarge.data();
    }
    if (e.m_outputIdx.size() > MAX_STEP_PORTS) {
      outLarge.assign(e.m_outputIdx.size(), NO_UNIT);
      outUnits = outLarge.data();
    }
    for (std::size_t i = 0; i < e.m_inputIdx.size(); ++i) inUnits[i] = entries[e.m_inputIdx[i]].m_unit;
    for (std::size_t i = 0; i < e.m_outputIdx.size(); ++i) outUnits[i] = entries[e.m_outputIdx[i]].m_unit;
    if (!e.m_step->determineOutputUnits(inUnits, outUnits, nullptr)) return false;
    // Written back at once, because later steps read these containers as their inputs.
    for (std::size_t i = 0; i < e.m_outputIdx.size(); ++i) entries[e.m_outputIdx[i]].m_unit = outUnits[i];
  }
  entries[m_pipelineOutputIdx].m_unit = entries[m_finalOutputIdx].m_unit;
  return true;
}

// Wraps the value only if the pipeline's axis is a modulo axis and the last step in order delivers
// a position. The modulo value is in SI and is converted to the output's unit first. Without the
// modulo table, fmod does the work: with 360, -30 becomes 330 and 725 becomes 5.
double CalculationPipeline::adjustIfModuloAndPos(double value, Unit unit) const {
  const motion::core::cfg::IAxsCfg* cfg = m_commonIf.m_axsCfg;
  if (cfg == nullptr || !cfg->getAxisModulo() || m_stepOrder.empty()) return value;
  const auto& outputs = m_steps[m_stepOrder.back()].m_step->getOutputs();
  if (outputs.empty() || outputs[0] != REF_POS) return value;
  const double modulo = UnitHelper::convertFromSI(cfg->getAxisModuloValue(), unit);
  const motion::core::modulo::ModuloT* mod = moduloTable();
  if (mod != nullptr) return mod->calcModulo(value, modulo);
  // Written as a negation so that NaN leaves here too, along with zero and negative moduli.
  if (!(modulo > 0.0)) return value;
  double r = std::fmod(value, modulo);
  if (r < 0.0) r += modulo;
  // A tiny negative remainder plus the modulo can round up to the modulo itself; the result has to
  // stay below it.
  return r >= modulo ? 0.0 : r;
}

MotionResult CalculationPipeline::runSteps(Context& ctx, bool delta) {
  // Locked for run: 1 to 999 runs in progress (only a valid pipeline gets there).
  const std::int32_t c = m_lockCounter.load(std::memory_order_acquire);
  if (c <= 0 || c >= EDIT_LOCK) {
    ctx.m_diagDetail = diag::NOT_LOCKED_FOR_RUN;
    return result::E_NOT_RUN;
  }
  // All reads of the axis' real-time inputs in one run take one image of
  // the memory: read one by one, a writer publishing in between would hand
  // the steps values of two publications (a factor and an offset written
  // together, taken apart). The steps read as usual; the array gives the
  // opener's image.
  motion::core::data::IRTInputs* const inputs =
      m_commonIf.m_axsData != nullptr ? m_commonIf.m_axsData->getRTInputsDouble() : nullptr;
  const bool opened = inputs != nullptr && inputs->getArraySize() > 0 &&
                      inputs->lockDataLayerRTMemory() == motion::core::data::RT_INPUTS_OK;
  MotionResult r = result::OK;
  for (std::size_t pos : m_stepOrder) {
    const CalcStepEntry& e = m_steps[pos];
    const bool ok = delta ? e.m_step->calculateDelta(ctx, e.m_inputIdx, e.m_outputIdx)
                          : e.m_step->calculateAbs(ctx, e.m_inputIdx, e.m_outputIdx);
    if (!ok) {
      // A step that has set its own detail or text keeps it; the general ones fill only what is
      // still empty.
      if (ctx.m_diagDetail == 0) ctx.m_diagDetail = diag::STEP_FAILED;
      if (ctx.m_diagText[0] == '\0') setDiagText(ctx, "Error in calcStep %u (%s)", e.m_id, e.m_step->getID());
      r = result::E_STEP_FAILED;
      break;
    }
  }
  // The break above leads here as well, so a failing step does not leave the memory locked.
  if (opened) inputs->unlockDataLayerRTMemory();
  return r;
}

// Computes the output from absolute values and sets the state that runDelta continues from.
// Relative mode outputs the slave's own reference and stores the distance: without modulo, raw 100
// and slave 30 give output 30 and m_refOffset 70. Absolute mode outputs the wrapped result with
// offset 0. A dry run writes the context but none of the members.
MotionResult CalculationPipeline::runAbs(Context& ctx) {
  const MotionResult r = runSteps(ctx, false);
  if (r != result::OK) return r;
  const Context::Entry& fin = ctx.m_entries[m_finalOutputIdx];
  const Unit u = fin.m_unit;
  const double raw = fin.m_value;
  const double v = adjustIfModuloAndPos(raw, u);
  const double s = UnitHelper::convertFromSI(ctx.m_slaveValue, u);
  if (!ctx.m_dryRun) {
    m_lastOutput.store(v, std::memory_order_relaxed);
    m_refOffset.store(ctx.m_relative ? raw - s : 0.0, std::memory_order_relaxed);
  }
  ctx.m_entries[m_pipelineOutputIdx].m_value = ctx.m_relative ? adjustIfModuloAndPos(s, u) : v;
  if (!ctx.m_dryRun) {
    KeptEntry* const kept = m_keptValues.data();
    const Context::Entry* const entries = ctx.m_entries;
    const std::size_t count = m_keptValues.size();
    for (std::size_t i = 0; i < count; ++i) {
      kept[i].m_value.store(entries[i].m_value, std::memory_order_relaxed);
      kept[i].m_unit.store(entries[i].m_unit, std::memory_order_relaxed);
    }
  }
  return result::OK;
}

// Continues from the state an earlier run left: the steps deliver increments, and the final one is
// added to m_lastOutput. With m_lastOutput 100, m_refOffset 70 and an increment of 2, the new
// value is 102; an absolute context gets 102, a relative one 32.
MotionResult CalculationPipeline::runDelta(Context& ctx, bool reReference) {
  const MotionResult r = runSteps(ctx, true);
  if (r != result::OK) return r;
  const Context::Entry& fin = ctx.m_entries[m_finalOutputIdx];
  const Unit u = fin.m_unit;
  double v = adjustIfModuloAndPos(m_lastOutput.load(std::memory_order_relaxed) + fin.m_value, u);
  double o = m_refOffset.load(std::memory_order_relaxed);
  if (!ctx.m_dryRun) {
    // Adding and subtracting increments leaves rounding dust near zero; it is cut off before the
    // value is stored for the next run.
    if (std::fabs(v) < 1e-12) v = 0.0;
    m_lastOutput.store(v, std::memory_order_relaxed);
    // Re-referencing brings the relative output to the slave's current position: v 102 and slave
    // 40 store an offset of 62, and 102 - 62 gives 40.
    if (reReference) {
      // The slave reference comes in SI, as for runAbs.
      o = ctx.m_relative ? v - UnitHelper::convertFromSI(ctx.m_slaveValue, u) : 0.0;
      m_refOffset.store(o, std::memory_order_relaxed);
    }
  }
  ctx.m_entries[m_pipelineOutputIdx].m_value = ctx.m_relative ? adjustIfModuloAndPos(v - o, u) : v;
  if (!ctx.m_dryRun) {
    // Locals: the stores below would otherwise make every pass read the
    // members again.
    KeptEntry* const kept = m_keptValues.data();
    const Context::Entry* const entries = ctx.m_entries;
    const std::size_t count = m_keptValues.size();
    const std::size_t output = m_pipelineOutputIdx;
    // The increments are summed up, the pipeline's output is taken as it
    // is: two loops around it instead of a test in each pass.
    const auto addUp = [kept, entries](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        const Context::Entry& c = entries[i];
        kept[i].m_unit.store(c.m_unit, std::memory_order_relaxed);
        kept[i].m_value.store(kept[i].m_value.load(std::memory_order_relaxed) + c.m_value, std::memory_order_relaxed);
      }
    };
    if (output < count) {
      addUp(0, output);
      kept[output].m_unit.store(entries[output].m_unit, std::memory_order_relaxed);
      kept[output].m_value.store(entries[output].m_value, std::memory_order_relaxed);
      addUp(output + 1, count);
    } else {
      addUp(0, count);
    }
  }
  return result::OK;
}

// Both overloads work only in the locked-for-run state, because an edit may renumber the
// containers. stepPos is the position in m_steps, neither the step ID nor the place in execution
// order.
bool CalculationPipeline::readOutput(const Context& ctx, std::size_t stepPos, std::size_t output, double& value) const {
  if (getState() != PIPELINE_LOCKED_FOR_RUN || stepPos >= m_steps.size() ||
      output >= m_steps[stepPos].m_outputIdx.size() || ctx.m_entries == nullptr) {
    return false;
  }
  value = ctx.m_entries[m_steps[stepPos].m_outputIdx[output]].m_value;
  return true;
}

bool CalculationPipeline::readOutput(const Context& ctx, double& value) const {
  if (getState() != PIPELINE_LOCKED_FOR_RUN || ctx.m_entries == nullptr) return false;
  value = ctx.m_entries[m_pipelineOutputIdx].m_value;
  return true;
}

void CalculationPipeline::unregisterProviders() {
  motion::core::data_mgr::IDataProviderMgr* mgr = kernelProviderMgr();
  // m_address is set just before providers are registered, so an empty one means there is nothing
  // to remove.
  if (m_address.empty() || mgr == nullptr) return;
  CfgHelper::unregisterDataProviders(mgr, CfgHelper::getObjectNameFromURI(m_address), m_registeredProviders);
}

// Succeeds only from 0, with no run and no other edit active, and does not wait. The providers are
// removed while the lock is held because validate later replaces the values they point to.
bool CalculationPipeline::lockForEdit() {
  std::int32_t expected = 0;
  if (!m_lockCounter.compare_exchange_strong(expected, EDIT_LOCK, std::memory_order_acq_rel)) return false;
  unregisterProviders();
  return true;
}

// Call only while holding the edit lock. The validity is stored before the counter drops, so a run
// that gets in afterwards sees the new state. The lock is released even if validation fails; the
// returned true says nothing about validity, which getState shows.
bool CalculationPipeline::releaseAfterEdit(const std::string& address) {
  const MotionResult r = validate(address);
  m_valid.store(r == result::OK, std::memory_order_release);
  m_lockCounter.fetch_sub(EDIT_LOCK, std::memory_order_acq_rel);
  return true;
}

// Picks the ID itself: the highest in use plus one, so 1, 2 and 5 lead to 6, and gaps are filled
// only once MAX_STEP_ID is taken. Empty inputs mean all are left at INPUT_NOT_SET, which validate
// rejects until they are connected. newId is written only on success.
MotionResult CalculationPipeline::addCalcStep(std::unique_ptr<ICalculationStep> step, std::uint32_t* newId,
                                              const std::vector<std::uint32_t>& inputs) {
  if (getState() != PIPELINE_LOCKED_FOR_EDIT) return result::E_NOT_EDIT;
  if (step == nullptr) return result::E_STEP_ID;
  const std::size_t n = step->getInputs().size();
  if (!inputs.empty() && inputs.size() != n) return result::E_INPUT_COUNT;
  std::uint32_t id = 1;
  if (!m_steps.empty()) {
    std::uint32_t highest = 1;
    for (const auto& e : m_steps) highest = std::max(highest, e.m_id);
    if (highest >= MAX_STEP_ID) {
      // Step IDs stay below the master IDs; take the lowest free one.
      std::set<std::uint32_t> used;
      for (const auto& e : m_steps) used.insert(e.m_id);
      id = 0;
      for (std::uint32_t c = 1; c <= MAX_STEP_ID; ++c) {
        if (used.count(c) == 0) {
          id = c;
          break;
        }
      }
      if (id == 0) return result::E_STEP_ID;
    } else {
      id = highest + 1;
    }
  }
  // CalcStepBase keeps a pointer to m_commonIf, so a later setCommonInterfaces on the pipeline
  // reaches such steps without another call.
  step->setCommonInterfaces(m_commonIf);
  CalcStepEntry e;
  e.m_id = id;
  e.m_step = std::move(step);
  e.m_confInputs = inputs.empty() ? std::vector<std::uint32_t>(n, INPUT_NOT_SET) : inputs;
  m_steps.push_back(std::move(e));
  if (newId != nullptr) *newId = id;
  return result::OK;
}

// Takes a given ID, as clone needs it to keep the connections between steps intact. An empty input
// list is accepted only for a step without inputs.
MotionResult CalculationPipeline::addCalcStep(std::unique_ptr<ICalculationStep> step,
                                              const std::vector<std::uint32_t>& inputs, std::uint32_t id) {
  if (getState() != PIPELINE_LOCKED_FOR_EDIT) return result::E_NOT_EDIT;
  if (step == nullptr) return result::E_STEP_ID;
  if (inputs.size() != step->getInputs().size()) return result::E_INPUT_COUNT;
  // A duplicate or an ID in the master range could not be told apart.
  if (id > MAX_STEP_ID || findEntry(id) != nullptr) return result::E_STEP_ID;
  step->setCommonInterfaces(m_commonIf);
  CalcStepEntry e;
  e.m_id = id;
  e.m_step = std::move(step);
  e.m_confInputs = inputs;
  m_steps.push_back(std::move(e));
  return result::OK;
}

// Inputs of other steps that name this ID stay as they are; validate then reports them as having
// no source.
MotionResult CalculationPipeline::removeCalcStep(std::uint32_t id) {
  if (getState() != PIPELINE_LOCKED_FOR_EDIT) return result::E_NOT_EDIT;
  auto it = std::find_if(m_steps.begin(), m_steps.end(), [id](const CalcStepEntry& e) { return e.m_id == id; });
  if (it == m_steps.end()) return result::E_STEP_ID;
  m_steps.erase(it);
  return result::OK;
}

MotionResult CalculationPipeline::setCalcStepConfInputs(std::uint32_t id, const std::vector<std::uint32_t>& inputs) {
  auto it = std::find_if(m_steps.begin(), m_steps.end(), [id](const CalcStepEntry& e) { return e.m_id == id; });
  if (it == m_steps.end()) return result::E_STEP_ID;
  if (inputs.size() != it->m_step->getInputs().size()) return result::E_INPUT_COUNT;
  if (getState() != PIPELINE_LOCKED_FOR_EDIT) return result::E_NOT_EDIT;
  it->m_confInputs = inputs;
  return result::OK;
}

// Sorts the steps by swapping neighbours: a step whose source steps are not all in front of it
// moves one place back. If step 1 reads step 2, which reads only a master, {1, 2} becomes {2, 1}
// in the first pass and the second pass finds nothing to swap. Steps that wait for each other keep
// swapping until the passes run out, 10 for three steps, and the result is false.
bool CalculationPipeline::determineExecutionOrder() {
  const std::size_t n = m_steps.size();
  m_stepOrder.resize(n);
  for (std::size_t i = 0; i < n; ++i) m_stepOrder[i] = i;
  if (n <= 1) return true;
  const std::size_t maxPasses = n * n + 1;
  std::vector<std::uint32_t> pending;
  for (std::size_t pass = 0; pass < maxPasses; ++pass) {
    bool swapped = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const CalcStepEntry& e = m_steps[m_stepOrder[i]];
      pending.clear();
      for (std::uint32_t in : e.m_confInputs) {
        if (in <= MAX_STEP_ID || in == INPUT_NOT_SET) pending.push_back(in);
      }
      for (std::size_t j = 0; j < i && !pending.empty(); ++j) {
        auto it = std::find(pending.begin(), pending.end(), m_steps[m_stepOrder[j]].m_id);
        if (it != pending.end()) pending.erase(it);
      }
      if (!pending.empty()) {
        std::swap(m_stepOrder[i], m_stepOrder[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) return true;
  }
  return false;
}

// Rebuilds the numbering from scratch: master containers come first, then step outputs, then the
// pipeline output. One master position read by step 1, whose output feeds step 2, gives container
// 0 for the master, 1 and 2 for the outputs and 3 for the pipeline output. A failure can leave the
// indexes half rebuilt, which is why releaseAfterEdit clears m_valid in that case.
MotionResult CalculationPipeline::validate(const std::string& address) {
  constexpr std::uint32_t MAIN = diag::MAIN_VALIDATION;
  m_lastErrors.clear();
  if (getState() != PIPELINE_LOCKED_FOR_EDIT) {
    m_lastErrors.addDiagnosis(MAIN, diag::NOT_IN_EDIT, address, nullptr);
    return result::E_NOT_EDIT;
  }
  for (const auto& e : m_steps) {
    std::unique_ptr<CalcStepParam> param = e.m_step->getParameterHandler();
    const MotionResult r =
        param->validate(&m_lastErrors, address + "/steps/" + std::to_string(e.m_id) + "/parameter");
    if (r != result::OK) return r;
  }
  // Connection map: (input ID, kind) -> container.
  std::map<std::pair<std::uint32_t, DataID>, std::size_t> connections;
  m_containerCnt = 0;
  m_masterInputs.clear();
  std::set<std::uint32_t> masterIds;
  std::uint32_t highest = 0;
  bool anyMaster = false;
  for (const auto& e : m_steps) {
    const auto& kinds = e.m_step->getInputs();
    for (std::size_t i = 0; i < e.m_confInputs.size() && i < kinds.size(); ++i) {
      const std::uint32_t id = e.m_confInputs[i];
      if (!isMasterInputID(id)) continue;
      const auto key = std::make_pair(id, kinds[i]);
      // The same master and kind share one container, however many inputs read them; position and
      // velocity of one master get two.
      if (connections.find(key) == connections.end()) {
        connections[key] = m_containerCnt;
        m_masterInputs.push_back(InputData{id, kinds[i], m_containerCnt});
        ++m_containerCnt;
      }
      masterIds.insert(id);
      highest = std::max(highest, id - INPUT_MASTER_BASE + 1);
      anyMaster = true;
    }
  }
  (void)anyMaster;
  m_inputMasterCount = static_cast<std::uint32_t>(masterIds.size());
  if (m_steps.empty()) {
    m_inputMasterCount = 0;
    m_inputMasterData.clear();
  }
  // Master numbers must be without gaps. Masters 0, 1 and 3 give highest 4 but count 3; the loop
  // below stops at 2 and the message names master 3, counted from 1.
  if (highest != m_inputMasterCount) {
    std::uint32_t k = 0;
    while (masterIds.count(INPUT_MASTER_BASE + k) != 0) ++k;
    m_lastErrors.addDiagnosis(MAIN, diag::MISSING_MASTER, address, "Missing master: %d", static_cast<int>(k + 1));
    return result::E_MISSING_INPUTS;
  }
  if (highest <= MAX_MASTER_INPUTS) {
    m_inputMasterData.assign(highest, InputMasterData{});
  }
  // Outputs are all entered before any step input is resolved, so a step may read one that stands
  // later in m_steps. What nobody reads remains in unconsumed and must be exactly one entry, the
  // result of the pipeline.
  std::set<std::pair<std::uint32_t, DataID>> unconsumed;
  for (auto& e : m_steps) {
    e.m_outputIdx.clear();
    for (DataID kind : e.m_step->getOutputs()) {
      e.m_outputIdx.push_back(m_containerCnt);
      connections[std::make_pair(e.m_id, kind)] = m_containerCnt;
      unconsumed.insert(std::make_pair(e.m_id, kind));
      ++m_containerCnt;
    }
  }
  MotionResult failure = result::OK;
  for (auto& e : m_steps) {
    e.m_inputIdx.clear();
    const auto& kinds = e.m_step->getInputs();
    for (std::size_t i = 0; i < e.m_confInputs.size() && i < kinds.size(); ++i) {
      const std::uint32_t id = e.m_confInputs[i];
      const auto key = std::make_pair(id, kinds[i]);
      auto it = connections.find(key);
      // Masters beyond the ten inputs have no data to be read from.
      const bool beyond = isMasterInputID(id) && id - INPUT_MASTER_BASE >= MAX_MASTER_INPUTS;
      if (it == connections.end() || beyond) {
        const bool notSet = id == INPUT_NOT_SET;
        m_lastErrors.addDiagnosis(MAIN, notSet ? diag::INPUT_NOT_SET : diag::INPUT_NO_SOURCE,
                                  address + "/steps/" + std::to_string(e.m_id) + "/inputs[" + std::to_string(i) + "]",
                                  "Input type: %s", dataIdToString(kinds[i]));
        failure = notSet ? result::E_UNCONNECTED : result::E_TYPE_MISMATCH;
        // Leaves only this step's inputs, so one validation shows the first bad input of every
        // step; the code returned belongs to the last one.
        break;
      }
      e.m_inputIdx.push_back(it->second);
      unconsumed.erase(key);
    }
  }
  if (failure != result::OK) return failure;
  // Also reached when steps feed only each other, as then no output is left over.
  if (m_steps.empty() || unconsumed.empty()) {
    m_lastErrors.addDiagnosis(MAIN, diag::NO_OUTPUT, address, "no output; expect one");
    return result::E_NO_OUTPUT;
  }
  if (unconsumed.size() > 1) {
    m_lastErrors.addDiagnosis(MAIN, diag::MULTIPLE_OUTPUTS, address, "multiple outputs; expect one");
    return result::E_MULTIPLE_OUTPUTS;
  }
  m_finalOutputIdx = connections[*unconsumed.begin()];
  // A container of its own keeps the modulo and relative adjustment from overwriting the final
  // step's result.
  m_pipelineOutputIdx = m_containerCnt++;
  if (!determineExecutionOrder()) {
    m_lastErrors.addDiagnosis(MAIN, diag::CIRCULAR, address, nullptr);
    return result::E_CIRCULAR;
  }
  addDataProvidersForIntermediateResults(address);
  m_valid.store(true, std::memory_order_release);
  return result::OK;
}

void CalculationPipeline::addDataProvidersForIntermediateResults(const std::string& address) {
  // The kept values are replaced only here, inside the edit lock, when no
  // provider refers to them.
  m_keptValues = std::vector<KeptEntry>(m_containerCnt);
  motion::core::data_mgr::IDataProviderMgr* mgr = kernelProviderMgr();
  if (m_commonIf.m_obj == nullptr || mgr == nullptr || address.empty()) return;
  m_address = address;
  const std::string state = toStateAddress(address);
  if (state.empty()) return;
  for (const auto& e : m_steps) {
    const std::string base = state + "/steps/" + std::to_string(e.m_id);
    auto provide = [this, mgr](const std::string& name, std::size_t idx) {
      // The lambda holds the element's address rather than an index, so the vector must not be
      // resized while it is registered; the atomics let it read during a run.
      KeptEntry* kept = &m_keptValues[idx];
      CfgHelper::registerDataProvider(
          mgr, name,
          std::function<MotionResult(double&, Unit&)>([kept](double& v, Unit& u) {
            v = kept->m_value.load(std::memory_order_relaxed);
            u = static_cast<Unit>(kept->m_unit.load(std::memory_order_relaxed));
            return MotionResult{0x00100000u};
          }),
          m_registeredProviders, false);
    };
    for (std::size_t i = 0; i < e.m_inputIdx.size(); ++i) provide(base + "/inputs[" + std::to_string(i) + "]", e.m_inputIdx[i]);
    for (std::size_t i = 0; i < e.m_outputIdx.size(); ++i) provide(base + "/outputs[" + std::to_string(i) + "]", e.m_outputIdx[i]);
    e.m_step->registerDataProviders(mgr, base, m_registeredProviders);
  }
}

// Builds the copy inside its own edit lock, keeping step IDs and configured inputs so that
// connections still match. Returns null if a step cannot be created or added; a copy that fails
// validation is returned all the same, in the state not valid.
std::unique_ptr<ICalculationPipeline> CalculationPipeline::clone(motion::core::IObj* target) const {
  auto copy = std::make_unique<CalculationPipeline>(false);
  motion::core::IObjAxs* axs = target != nullptr ? target->toIObjAxs() : nullptr;
  copy->setCommonInterfaces(target, axs != nullptr ? axs->getAxsCfg() : nullptr, axs != nullptr ? axs->getData() : nullptr,
                            extSystem());
  copy->lockForEdit();
  std::string axisName;
  if (target != nullptr && target->getDiagnosis() != nullptr) axisName = target->getDiagnosis()->getObjNameRef();
  for (const auto& e : m_steps) {
    std::unique_ptr<ICalculationStep> step(e.m_step->createNew());
    MotionResult r = result::E_STEP_ID;
    if (step != nullptr) {
      // The parameters are taken with the target axis at hand: a step checks
      // them against its real-time inputs and its flex data, and without
      // them would drop a real-time index or a profile and keep defaults.
      step->setCommonInterfaces(copy->m_commonIf);
      // A stand-in for a type this version does not know keeps that type's
      // name, so the copy is stored as it was read.
      if (auto* placeholder = dynamic_cast<CalcStepPlaceholder*>(step.get())) placeholder->setID(e.m_step->getID());
      std::unique_ptr<CalcStepParam> param = e.m_step->getParameterHandler();
      (void)step->setParameter(*param, nullptr);
      r = copy->addCalcStep(std::move(step), e.m_confInputs, e.m_id);
    }
    if (r != result::OK) {
      SYNC_TRACE_ERR("Failed to clone calculation step %s (%s) for axis %s", e.m_step->getID(), e.m_step->getID(),
                     axisName.c_str());
      return nullptr;
    }
  }
  std::string name = "unknown";
  const std::size_t slash = m_address.rfind('/');
  if (!m_address.empty() && slash != std::string::npos) name = m_address.substr(slash + 1);
  std::string address = SINGLE_PIPELINE_CFG;
  // The first * is replaced by the axis name and the next by the pipeline name, taken from the
  // last part of m_address: an address ending in /abc gives abc. replace throws if no * is found.
  address.replace(address.find('*'), 1, axisName);
  address.replace(address.find('*'), 1, name);
  copy->releaseAfterEdit(address);
  return copy;
}

}  // namespace motion::sync
