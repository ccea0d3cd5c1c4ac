/*
 * Builds calculation pipelines from flatbuffers, fills the context of a run with master values and
 * carries out dry runs. Loading is nested from pipeline to step to parameter; a fault is handed to
 * the collector and the loops go on, so one load can report several faults. In the cycle,
 * fillContextForCmd refreshes the master records and writes the context entries, while
 * fillContextForHistory extrapolates from the same records without changing them. doDryRun works
 * on a context of its own under the pipeline's run lock and hands it to the caller after the run.
 * The exported C function at the end looks up axis, pipeline and master by name and calls
 * doDryRun.
 */
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/core/bundle_if/motion_ext.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "calc_pipeline_cfg_generated.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_system.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/i_system.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion/sync/unit_helper.h"
#include "frame/helper_tables.h"

namespace motion::sync {

namespace {

// The unit configuration of an entry's master axis, or null.
const motion::core::cfg::IObjUnitCfg* masterUnits(const InputMasterData& m) {
  // Loaded once into a local, so that the null test and the call use the same axis even if another
  // thread changes the pointer in between.
  motion::core::IObjAxs* axs = m.m_masterAxs.load(std::memory_order_relaxed);
  motion::core::cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  return cfg != nullptr ? cfg->getUnitCfg() : nullptr;
}

// Refuses the empty string as well as signs, spaces and decimal points. The cast to unsigned char
// is needed because std::isdigit is undefined for negative char values.
bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Value of a digit string; saturates instead of overflowing.
std::uint64_t digitsValue(const std::string& s) {
  std::uint64_t v = 0;
  for (char c : s) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since the product itself could wrap. With v = 1844674407370955161
    // a next digit 5 still fits and gives exactly UINT64_MAX; for 6 the bound drops to
    // 1844674407370955160 and the function saturates. The string must hold digits only, which
    // callers check with allDigits.
    if (v > (UINT64_MAX - d) / 10) return UINT64_MAX;
    v = v * 10 + d;
  }
  return v;
}

// The diagnosis texts print with %u. Capping shows 4294967296 as 4294967295, where plain
// truncation would show 0.
unsigned clampU32(std::uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(v); }

// Returns null for a value within the limits; exactly -1e15 and 1e15 still belong to them.
const char* rangeText(double v) {
  // Must come first: a NaN is not finite either and would otherwise be reported as infinite.
  if (std::isnan(v)) return "is not a number";
  if (!std::isfinite(v)) return "is infinite";
  if (v < -1e15) return "less than default numerical limit";
  if (v > 1e15) return "greater than default numerical limit";
  return nullptr;
}

// Gives null when the owner of the chosen array is missing, so callers have one pointer to test.
motion::core::data::IRTInputs* rtArray(const CommonInterfaces* c, bool system) {
  if (c == nullptr) return nullptr;
  // Indices from 1000 on address the system's inputs ("motion/cmd-input/double").
  if (system) return c->m_system != nullptr ? c->m_system->getRTInputsDouble() : nullptr;
  return c->m_axsData != nullptr ? c->m_axsData->getRTInputsDouble() : nullptr;
}

// The diagnosis of a read of `array` that failed with `r` or gave the unusable `v`; false.
bool reportRTInputFault(const CommonInterfaces* commonIf, motion::core::data::IRTInputs* array, std::uint64_t idx,
                        MotionResult r, double v) {
  // A failed read is dealt with first, because v then holds no value worth judging.
  if (isMotionFailure(r)) {
    if (commonIf->m_diag != nullptr) {
      commonIf->m_diag->addDiagnosis(r == 0xF0190003u ? diag::RT_INDEX : diag::RT_READ, std::string(),
                                     "Idx: %u; ArraySize: %u; Error: 0x%x", static_cast<unsigned>(idx),
                                     static_cast<unsigned>(array->getArraySize()), r);
    }
    return false;
  }
  // If rangeText finds nothing to name, the read still counts as failed, just without a diagnosis.
  if (const char* text = rangeText(v)) {
    if (commonIf->m_diag != nullptr) commonIf->m_diag->addDiagnosis(diag::RT_VALUE, std::string(), "Invalid input: %s", text);
  }
  return false;
}

}  // namespace

// Accepts three forms, regardless of case: "NOT SET", MASTER_STRING followed by a number, and a
// bare step ID. id is written only on success, so a failing text leaves the caller's preset in
// place.
bool CalcPipelineHelper::getInputIDByString(const std::string& text, std::uint32_t& id, IDiagCollector* collector,
                                            const std::string& node) {
  // Comparison works on an upper-case copy; the messages quote the text as it was given.
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "NOT SET") {
    id = INPUT_NOT_SET;
    return true;
  }
  const std::string master = MASTER_STRING;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // does not scan the rest of the text.
  if (upper.rfind(master, 0) == 0) {
    const std::string rest = upper.substr(master.size());
    // Catches a missing number or another character right after the prefix; a text that starts
    // with a digit but goes on otherwise, such as "3x", falls to the next test.
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) {
      if (collector) collector->addDiagnosis(diag::INPUT_TEXT_MAX, node, "Expected number after '%s'; found '%s'", master.c_str(), text.c_str());
      return false;
    }
    if (!allDigits(rest)) {
      if (collector) collector->addDiagnosis(diag::INPUT_TEXT_MAX, node, "Expected only digits after '%s'; found '%s'", master.c_str(), text.c_str());
      return false;
    }
    const std::uint64_t v = digitsValue(rest);
    // The number 3 gives 0x10000 + 3 = 0x10003; 9 is the last one taken and 10 is refused.
    // Saturation in digitsValue makes sure that an overlong number ends up here as too large.
    if (v < MAX_MASTER_INPUTS) {
      id = INPUT_MASTER_BASE + static_cast<std::uint32_t>(v);
      return true;
    }
    if (collector) collector->addDiagnosis(diag::INPUT_TEXT_MAX, node, "Max. master inputs: %u; found %u", MAX_MASTER_INPUTS, clampU32(v));
    return false;
  }
  if (upper.empty() || !std::isdigit(static_cast<unsigned char>(upper[0]))) {
    if (collector) collector->addDiagnosis(diag::INPUT_TEXT, node, "Expected number as input; found '%s'", text.c_str());
    return false;
  }
  if (!allDigits(upper)) {
    if (collector) collector->addDiagnosis(diag::INPUT_TEXT, node, "Expected only digits; found '%s'", text.c_str());
    return false;
  }
  const std::uint64_t v = digitsValue(upper);
  // 65535 is the last valid step ID. 65536 would equal INPUT_MASTER_BASE and be read as master
  // input 0.
  if (v > MAX_STEP_ID) {
    if (collector) collector->addDiagnosis(diag::INPUT_TEXT_MAX, node, "Max. calcStep ID: %u; found %u", MAX_STEP_ID, clampU32(v));
    return false;
  }
  id = static_cast<std::uint32_t>(v);
  return true;
}

std::string CalcPipelineHelper::getStringByInputID(std::uint32_t id) {
  // Has to be tested before the ranges: the marker lies above the master base and would come out
  // as a master with a huge number.
  if (id == INPUT_NOT_SET) return "NOT SET";
  if (id < INPUT_MASTER_BASE) return std::to_string(id);
  // Inverse of getInputIDByString: 0x10003 becomes MASTER_STRING followed by 3.
  return MASTER_STRING + std::to_string(id - INPUT_MASTER_BASE);
}

// step is non-null on every return: when the type cannot be created, a placeholder takes its
// place, so callers may use the step even after false.
bool CalcPipelineHelper::getCalcStepByString(const std::string& type, std::unique_ptr<ICalculationStep>& step,
                                             IDiagCollector* collector, const std::string& node) {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  motion::core::IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    SYNC_TRACE_ERR("Internal pointer not set!");
    step = std::make_unique<CalcStepPlaceholder>();
    return false;
  }
  motion::core::IAmCreatable* obj = nullptr;
  const MotionResult r = factory->createObj(type.c_str(), motion::core::ObjFactoryType::CALCULATION_STEP, obj);
  // The cast of a null pointer gives null, so a failed creation and an object of the wrong type
  // both reach the handling below.
  auto* created = dynamic_cast<ICalculationStep*>(obj);
  if (isMotionSuccess(r) && created != nullptr) {
    step.reset(created);
    return true;
  }
  // What the factory delivered was not passed to step and still belongs to this function; deleting
  // null does nothing.
  delete obj;
  if (collector) collector->addDiagnosis(diag::TYPE_UNKNOWN, node, "Type '%s'", type.c_str());
  auto placeholder = std::make_unique<CalcStepPlaceholder>();
  // Keeps the unknown type's name as the placeholder's ID, so the loaded pipeline still shows
  // which type was asked for.
  placeholder->setID(type);
  step = std::move(placeholder);
  return false;
}

bool CalcPipelineHelper::getAllInputIDByFBS(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* texts,
                                            std::vector<std::uint32_t>& ids, IDiagCollector* collector,
                                            const std::string& stepNode) {
  ids.clear();
  // A step without an input list is no fault here; the caller gets an empty ids and decides what
  // that means.
  if (texts == nullptr) return true;
  bool ok = true;
  for (flatbuffers::uoffset_t i = 0; i < texts->size(); ++i) {
    std::uint32_t id = INPUT_NOT_SET;
    const flatbuffers::String* s = texts->Get(i);
    // A null element becomes an empty text, which getInputIDByString then refuses with a
    // diagnosis.
    const std::string text = s != nullptr ? s->str() : std::string();
    // The call stands before "&& ok" on purpose: the other way round, short-circuiting would skip
    // the remaining texts after the first fault and leave them unreported.
    ok = getInputIDByString(text, id, collector, stepNode + "/inputs[" + std::to_string(i) + "]") && ok;
    // Pushed even when the text was refused, so that ids[i] keeps belonging to inputs[i].
    ids.push_back(id);
  }
  return ok;
}

bool CalcPipelineHelper::readParameterFromFBS(std::size_t pos, const fbtypes::CalcStepCfgSingleParam* table,
                                              ICalculationStep& step, IDiagCollector* collector,
                                              const std::string& stepNode) {
  if (table == nullptr || table->name() == nullptr) {
    if (collector) collector->addDiagnosis(diag::PARAM_NAME_MISSING, stepNode + "/parameter[" + std::to_string(pos) + "]", "Parameter name missing");
    return false;
  }
  const std::string name = table->name()->str();
  const std::string node = stepNode + "/parameter/" + name;
  std::unique_ptr<CalcStepParam> param = step.getParameterHandler();
  // The step's own parameter list says whether the name exists and which kind of value it takes.
  const SingleParam* p = findParam(*param, name);
  if (p == nullptr) {
    if (collector) collector->addDiagnosis(diag::PARAM_UNKNOWN, node, "Parameter: '%s'", name.c_str());
    return false;
  }
  ParamVariant value;
  // The declared kind chooses the field that is read. The table has a field for each kind, so a
  // number stored as an integer for a DOUBLE parameter is not picked up; valueDouble is read
  // regardless.
  switch (p->m_value.kind()) {
    case ParamVariant::DOUBLE: value = ParamVariant(table->valueDouble()); break;
    case ParamVariant::INTEGER: value = ParamVariant(static_cast<std::int64_t>(table->valueInt())); break;
    case ParamVariant::STRING:
      value = ParamVariant(table->valueString() != nullptr ? table->valueString()->str() : std::string());
      break;
    default:
      SYNC_TRACE_ERR("Unsupported variant type %u for parameter %s", p->m_value.kind(), name.c_str());
      return false;
  }
  // The handler checks the value and gets the collector to report a fault; the step's setParameter
  // is called only if this succeeds.
  if (param->setParameter(name, value, collector, node) != result::OK) return false;
  return isMotionSuccess(step.setParameter(*param, nullptr));
}

bool CalcPipelineHelper::readAllParametersFromFBS(
    const flatbuffers::Vector<flatbuffers::Offset<fbtypes::CalcStepCfgSingleParam>>* params, ICalculationStep& step,
    IDiagCollector* collector, const std::string& stepNode) {
  // No list means that the step keeps the parameters it was created with.
  if (params == nullptr) return true;
  bool ok = true;
  for (flatbuffers::uoffset_t i = 0; i < params->size(); ++i) {
    // Call first, then "&& ok", so that later parameters are still read after a faulty one.
    ok = readParameterFromFBS(i, params->Get(i), step, collector, stepNode) && ok;
  }
  return ok;
}

// Leaves a usable step in every case, a placeholder if need be, which readCalcPipelineFromFBS
// relies on when it asks for the inputs.
bool CalcPipelineHelper::readCalcStepFromFBS(const fbtypes::CalcStepCfg* table, std::unique_ptr<ICalculationStep>& step,
                                             IDiagCollector* collector, const std::string& stepNode,
                                             const CommonInterfaces* commonIf) {
  step.reset();
  if (table == nullptr || table->type() == nullptr) {
    if (collector) {
      if (table == nullptr) collector->addDiagnosis(diag::STRUCT_INVALID, stepNode, "Flatbuffer structure invalid");
      else collector->addDiagnosis(diag::TYPE_MISSING, stepNode, "Calculation step type missing");
    }
    step = std::make_unique<CalcStepPlaceholder>();
    return false;
  }
  if (!getCalcStepByString(table->type()->str(), step, collector, stepNode)) return false;
  CommonInterfaces copy;
  if (commonIf != nullptr) {
    copy = *commonIf;
    // The interfaces are attached before the parameters are read, so they are available to the
    // step while it takes them.
    step->setCommonInterfaces(copy);
  }
  const bool ok = readAllParametersFromFBS(table->parameter(), *step, collector, stepNode);
  if (commonIf != nullptr) {
    // The copy ends here; the pipeline hands its own interfaces over later.
    static const CommonInterfaces none{};
    // The empty record is static and outlives this call, unlike copy: a step that keeps a
    // reference to what it is given is not left with a dead object.
    step->setCommonInterfaces(none);
  }
  return ok;
}

bool CalcPipelineHelper::readCalcPipelineFromFBS(const fbtypes::CalcPipelineCfg* table,
                                                 std::unique_ptr<ICalculationPipeline>& pipeline, std::string& name,
                                                 IDiagCollector* collector, const std::string& baseAddress,
                                                 const CommonInterfaces* commonIf) {
  if (table == nullptr) {
    if (collector) collector->addDiagnosis(diag::STRUCT_INVALID, baseAddress + "/", "Flatbuffer structure nullptr");
    return false;
  }
  if (table->name() == nullptr) {
    if (collector) collector->addDiagnosis(diag::NAME_MISSING, baseAddress + "/", "Name missing");
    return false;
  }
  // The early returns above leave name and pipeline untouched; from here on both are set, even if
  // loading a step fails later.
  name = table->name()->str();
  const std::string address = baseAddress + "/" + name;
  pipeline = std::make_unique<CalculationPipeline>(false);
  if (commonIf != nullptr) {
    pipeline->setCommonInterfaces(commonIf->m_obj, commonIf->m_axsCfg, commonIf->m_axsData, commonIf->m_system);
  }
  // A pipeline without a step list is accepted as it is, without an edit lock.
  if (table->steps() == nullptr) return true;
  // A refused lock makes the result false but does not end the loop, so faults of the steps are
  // still collected.
  bool ok = pipeline->lockForEdit();
  for (flatbuffers::uoffset_t i = 0; i < table->steps()->size(); ++i) {
    const fbtypes::CalcStepCfg* st = table->steps()->Get(i);
    // A null entry has no ID of its own; 0 is used for its address and for adding its placeholder.
    const std::uint32_t stepId = st != nullptr ? st->id() : 0;
    const std::string stepNode = address + "/steps/" + std::to_string(stepId);
    std::unique_ptr<ICalculationStep> step;
    ok = readCalcStepFromFBS(st, step, collector, stepNode, commonIf) && ok;
    // The count comes from the created step and not from the stored data, so it is the number of
    // inputs the step really needs.
    const std::size_t count = step->getInputs().size();
    std::vector<std::uint32_t> ids;
    if (st != nullptr && st->inputs() != nullptr) {
      if (getAllInputIDByFBS(st->inputs(), ids, collector, stepNode)) {
        if (ids.size() != count) {
          if (collector) collector->addDiagnosis(diag::INPUT_COUNT, stepNode, "Required: %u inputs; Found: %u inputs", static_cast<unsigned>(count), static_cast<unsigned>(ids.size()));
          // Wrong counts discard the whole list. If a step needs two inputs and three are stored,
          // the fault is reported, ids is emptied and the step is added with two unset inputs.
          ids.clear();
          ok = false;
        }
      } else {
        ids.clear();
        ok = false;
      }
    }
    // Also reached when no inputs are stored at all: the step gets the right number of inputs,
    // each unconnected. For a step that needs none, ids stays empty.
    if (ids.empty()) ids.assign(count, INPUT_NOT_SET);
    // Ownership of the step goes to the pipeline; step must not be used after this.
    const MotionResult r = pipeline->addCalcStep(std::move(step), ids, stepId);
    if (r != result::OK) {
      if (collector) collector->addDiagnosis(diag::STEP_NOT_ADDED, stepNode, "Error %s", result::toString(r));
      ok = false;
    }
  }
  // The edit ends before getLastErrors is read, so that what ending it enters there is seen too.
  pipeline->releaseAfterEdit(address);
  // Faults found while loading are with the collector already; the pipeline's own errors are
  // looked at only when the loading went well.
  if (!ok) return false;
  const auto& diags = pipeline->getLastErrors().getAllDiag();
  if (diags.empty()) return true;
  // Only the latest diagnosis is passed on. Its text goes through "%s" because a percent sign in
  // it would otherwise be taken as a format.
  if (collector) collector->addDiagnosis(diags.back().m_mainDiag, diags.back().m_detailDiag, diags.back().m_objName, "%s", diags.back().m_text.c_str());
  return false;
}

std::uint64_t CalcPipelineHelper::getRTInputArraySize(const CommonInterfaces* commonIf, bool systemArray) {
  motion::core::data::IRTInputs* array = rtArray(commonIf, systemArray);
  if (array == nullptr) {
    SYNC_TRACE_ERR("Nullptr in getRTInput()!");
    // 0 can therefore mean a missing array as well as an empty one; the trace tells them apart.
    return 0;
  }
  return array->getArraySize();
}

// Writes value only after the read succeeded and the number proved usable, so on false the
// caller's value is unchanged.
bool CalcPipelineHelper::getRTInput(double& value, const CommonInterfaces* commonIf, std::uint64_t idx,
                                    bool systemArray) {
  // A read needs the axis data and the system, whichever array it reads.
  const bool complete = commonIf != nullptr && commonIf->m_axsData != nullptr && commonIf->m_system != nullptr;
  motion::core::data::IRTInputs* array = complete ? rtArray(commonIf, systemArray) : nullptr;
  if (array == nullptr) {
    SYNC_TRACE_ERR("Nullptr in getRTInput()!");
    return false;
  }
  double v = 0.0;
  const MotionResult r = array->get(idx, v);
  if (isMotionFailure(r) || !isUsableRTValue(v)) return reportRTInputFault(commonIf, array, idx, r, v);
  value = v;
  return true;
}

MotionResult CalcPipelineHelper::getInputFromMaster(motion::core::IObj* master, DataID kind, double& value, Unit unit) {
  motion::core::IObjAxs* axs = master != nullptr ? master->toIObjAxs() : nullptr;
  motion::core::data::IAxsData* data = axs != nullptr ? axs->getData() : nullptr;
  // A null master, an object that is not an axis and an axis without data end with the same code.
  if (data == nullptr) return result::E_MISSING_INPUTS;
  double v = 0.0;
  switch (kind) {
    case REF_POS: v = data->getIpoPos(); break;
    case REF_VEL: v = data->getIpoVel(); break;
    case REF_ACC: v = data->getIpoAcc(); break;
    default: return result::E_PARAM_TYPE;
  }
  // The axis data are in SI and are divided by the unit's factor: 2.0 with a factor of 0.001 gives
  // 2000.
  value = unit == NO_UNIT ? v : UnitHelper::convertFromSI(v, unit);
  return result::OK;
}

// Returns the position itself, or with delta the way since the previous cycle. Delta relies on
// fillContextForCmd having moved the old values into the m_prev fields.
double CalcPipelineHelper::getInputPosition(bool delta, const InputMasterData& d) {
  constexpr auto r = std::memory_order_relaxed;
  if (!delta) return d.m_pos.load(r);
  if (!d.m_modulo.load(r)) return d.m_pos.load(r) - d.m_prevPos.load(r);
  const motion::core::modulo::ModuloT* mod = moduloTable();
  if (mod == nullptr) return d.m_pos.load(r) - d.m_prevPos.load(r);
  // On a modulo axis plain subtraction jumps at the wrap: with a modulo value of 360, going from
  // 359 to 1 would give -358 although the axis may have moved by 2. The table function gets the
  // velocities and the cycle time as well to find the real way.
  return mod->getPosDif(d.m_prevPos.load(r), d.m_pos.load(r), d.m_prevVel.load(r), d.m_vel.load(r),
                        d.m_moduloValue.load(r), d.m_cycleTime.load(r));
}

double CalcPipelineHelper::getInputVelocity(bool delta, const InputMasterData& d) {
  constexpr auto r = std::memory_order_relaxed;
  // Velocities do not wrap, so the plain difference is enough even on a modulo axis.
  return delta ? d.m_vel.load(r) - d.m_prevVel.load(r) : d.m_vel.load(r);
}


MotionResult CalcPipelineHelper::fillContextForCmd(ICalculationPipeline& pipeline, motion::core::IObj* slave,
                                                   Context& ctx, double slaveValue, bool delta, SyncSource source) {
  constexpr auto r = std::memory_order_relaxed;
  ctx.m_slaveValue = slaveValue;
  ctx.m_timeOffsetUs = 0;
  auto& masters = pipeline.getInputMasterData();
  if (!masters.empty()) {
    // Checked before the records are touched. A pipeline without master records does not use the
    // source, so there it is not checked.
    if (source > SYNC_SOURCE_2) return result::E_PARAM_VALUE;
    for (auto& m : masters) {
      // Shifting comes before reading. If the read below fails, the current values stay and equal
      // the previous ones, so a delta without modulo is 0 instead of repeating the last step.
      m.m_prevPos.store(m.m_pos.load(r), r);
      m.m_prevVel.store(m.m_vel.load(r), r);
      double pos = 0.0, vel = 0.0, acc = 0.0;
      // Every master entry reads the slave's first sync master, the source
      // being the slave part's value type.
      motion::core::IObjSlave* part = slave != nullptr ? slave->getSlave() : nullptr;
      if (part != nullptr &&
          isMotionSuccess(part->readMasterData3(static_cast<motion::core::IObjMaster::ValueType>(source), &pos, &vel, &acc, 0))) {
        m.m_pos.store(pos, r);
        m.m_vel.store(vel, r);
        m.m_acc.store(acc, r);
      }
    }
  }
  // A loop of its own: several inputs can refer to one master, and shifting the records per input
  // would overwrite the previous values with the current ones.
  for (const InputData& in : pipeline.getMasterInputs()) {
    // The subtraction is unsigned: an ID below the base wraps to a huge number and is refused by
    // the next test.
    const std::uint32_t n = in.m_inputID - INPUT_MASTER_BASE;
    if (n >= masters.size()) return result::E_MISSING_INPUTS;
    const InputMasterData& m = masters[n];
    // There is one field for all masters, so the last input whose master has units decides.
    if (const auto* units = masterUnits(m)) ctx.m_masterUnits = units;
    double v = 0.0;
    switch (in.m_dataID) {
      case REF_POS:
        // Only position inputs pass the modulo value on; a pipeline fed with velocities alone
        // keeps the preset.
        if (m.m_modulo.load(r)) {
          ctx.m_masterModulo = true;
          ctx.m_masterModuloValue = m.m_moduloValue.load(r);
        }
        v = getInputPosition(delta, m);
        break;
      case REF_VEL: v = getInputVelocity(delta, m); break;
      // The record holds no previous acceleration, so this value is the same with and without
      // delta.
      case REF_ACC: v = m.m_acc.load(r); break;
      default: return result::E_PARAM_VALUE;
    }
    Context::Entry& e = ctx.m_entries[in.m_containerIdx];
    // Relies on the entry's unit being set before this function is called; with NO_UNIT the SI
    // value goes in unchanged.
    e.m_value = UnitHelper::convertFromSI(v, e.m_unit);
  }
  return result::OK;
}

bool CalcPipelineHelper::fillContextForHistory(ICalculationPipeline& pipeline, double t, Context& ctx) {
  constexpr auto r = std::memory_order_relaxed;
  ctx.m_dryRun = true;
  ctx.m_slaveValue = 0.0;
  // t is in seconds: 0.5 becomes 500000. The target has 32 bits with sign, so t has to stay within
  // about 2147 seconds either way.
  ctx.m_timeOffsetUs = static_cast<std::int32_t>(t * 1000000.0);
  const auto& masters = pipeline.getInputMasterData();
  for (const InputData& in : pipeline.getMasterInputs()) {
    const std::uint32_t n = in.m_inputID - INPUT_MASTER_BASE;
    if (n >= masters.size()) return false;
    const InputMasterData& m = masters[n];
    if (const auto* units = masterUnits(m)) ctx.m_masterUnits = units;
    const double vel = m.m_vel.load(r);
    const double acc = m.m_acc.load(r);
    double v = 0.0;
    switch (in.m_dataID) {
      case REF_POS:
        if (m.m_modulo.load(r)) {
          ctx.m_masterModulo = true;
          ctx.m_masterModuloValue = m.m_moduloValue.load(r);
        }
        // The way from the present position and not a position, as m_pos is not added. With
        // velocity 10, acceleration 2 and t = 0.5 it is 5 + 0.25 = 5.25, and the velocity below is
        // 11. A negative t looks back.
        v = vel * t + 0.5 * acc * t * t;
        break;
      case REF_VEL: v = vel + acc * t; break;
      case REF_ACC: v = acc; break;
      default: return false;
    }
    Context::Entry& e = ctx.m_entries[in.m_containerIdx];
    e.m_value = UnitHelper::convertFromSI(v, e.m_unit);
  }
  return true;
}

MotionResult CalcPipelineHelper::doDryRun(ICalculationPipeline& pipeline, double* resultValue, Context& ctx,
                                          SyncMode mode, double slaveValue, motion::core::IObj* master,
                                          const double* masterValues, std::size_t valueCount, DynSyncDirection) {
  constexpr auto r = std::memory_order_relaxed;
  // The checks up to the units leave *resultValue as it was; failures after them leave it at 0.0.
  if (resultValue == nullptr) return result::E_PARAM_VALUE;
  // Without an array each input is read from the master, whatever count was passed.
  if (masterValues == nullptr) valueCount = 0;
  const MotionResult lock = pipeline.lockForRun();
  if (lock != result::OK) return lock;
  // Created only after the lock was obtained, so a refused lock is not released, while every
  // return below gives it back.
  CallOnDtor release([&pipeline] { pipeline.releaseAfterRun(); });
  const std::size_t count = pipeline.getContextContainerCnt();
  if (count == 0) {
    SYNC_TRACE_ERR("Cannot execute DryRun: the pipeline does not contain any step input/output values");
    return result::E_DRY_RUN;
  }
  // A private array: a refused dry run does not disturb the values in the caller's entries.
  std::vector<Context::Entry> entries(count, Context::Entry{0.0, NO_UNIT});
  Context local = makeContext(entries.data());
  local.m_dryRun = true;
  local.m_relative = !(mode == SYNC_ABSOLUTE || mode == SYNC_ABSOLUTE_KEEP_STATE);
  local.m_slaveValue = slaveValue;
  local.m_phase = PHASE_3;
  if (master != nullptr) {
    // A cycle time that fits no microsecond count (no number, negative,
    // too large) cannot be converted: the preset stays.
    const double us = master->getCycleTime() * 1000000.0;
    // Both macros are false for NaN. The upper bound is 2 to the power of 32, so the cast below
    // stays within the range of the target.
    if (std::isgreaterequal(us, 0.0) && std::isless(us, 4294967296.0)) local.m_cycleTimeUs = static_cast<std::uint32_t>(us);
  }
  // Must come before the inputs are filled, since convertFromSI needs the unit of each entry.
  if (!pipeline.determineUnitsForContext(entries.data())) {
    SYNC_TRACE_ERR("Cannot execute DryRun: failed to determine units of step inputs/outputs");
    return result::E_DRY_RUN;
  }
  *resultValue = 0.0;
  const bool keepState = mode == SYNC_RELATIVE_KEEP_STATE || mode == SYNC_ABSOLUTE_KEEP_STATE;
  // A value that is no number would come back as a result reported as
  // success: refused where the run would take it, the caller's context
  // untouched. Only the absolute run of a relative mode takes the slave's.
  if (local.m_relative && !keepState && !std::isfinite(slaveValue)) return result::E_PARAM_VALUE;
  const auto& inputs = pipeline.getMasterInputs();
  const auto& masters = pipeline.getInputMasterData();
  MotionResult run = result::OK;
  for (std::size_t i = 0; i < inputs.size() && run == result::OK; ++i) {
    Context::Entry& e = entries[inputs[i].m_containerIdx];
    // The caller's values are matched by order of the master inputs, not by ID, and are taken in
    // the entry's unit without conversion. With three inputs and two values, the third is read
    // from the master.
    if (i < valueCount) {
      if (!std::isfinite(masterValues[i])) return result::E_PARAM_VALUE;
      e.m_value = masterValues[i];
      continue;
    }
    double v = 0.0;
    // A master input without its master fails before the run: the
    // caller's context stays untouched.
    const MotionResult in = getInputFromMaster(master, inputs[i].m_dataID, v, NO_UNIT);
    if (in != result::OK) return in;
    const std::uint32_t n = inputs[i].m_inputID - INPUT_MASTER_BASE;
    // runDelta works with changes, so a position becomes the way since the last one stored in the
    // record: 100 stored and 130 now gives 30. Velocity and acceleration are passed on as read.
    if (keepState && (inputs[i].m_dataID == REF_POS || inputs[i].m_dataID == ACT_POS) && n < masters.size()) {
      const InputMasterData& m = masters[n];
      // master is not null here, as getInputFromMaster would have failed above.
      motion::core::IObjAxs* axs = master->toIObjAxs();
      const motion::core::cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
      const motion::core::modulo::ModuloT* mod = moduloTable();
      if (cfg != nullptr && cfg->getAxisModulo() && mod != nullptr) {
        v = mod->getPosDif(m.m_pos.load(r), v, m.m_vel.load(r), m.m_vel.load(r), m.m_moduloValue.load(r),
                           m.m_cycleTime.load(r));
        local.m_masterModuloValue = m.m_moduloValue.load(r);
      } else {
        v -= m.m_pos.load(r);
      }
    }
    if (n < masters.size()) {
      if (const auto* units = masterUnits(masters[n])) local.m_masterUnits = units;
    }
    e.m_value = UnitHelper::convertFromSI(v, e.m_unit);
  }
  if (run == result::OK) run = keepState ? pipeline.runDelta(local, false) : pipeline.runAbs(local);
  // Saved because assigning local to ctx also copies its entries pointer, which refers to a vector
  // that ends with this function.
  Context::Entry* callerEntries = ctx.m_entries;
  if (run != result::OK) {
    // Each default fills only what the run left empty, so a step's own diagnosis is kept.
    if (local.m_diagMain == 0) local.m_diagMain = diag::MAIN_DRY_RUN;
    if (local.m_diagDetail == 0) local.m_diagDetail = diag::STEP_FAILED;
    if (local.m_diagText[0] == '\0') std::snprintf(local.m_diagText, sizeof(local.m_diagText), "%s", "DryRun Failed");
    if (master != nullptr && master->getDiagnosis() != nullptr) {
      master->getDiagnosis()->setNewDiag(local.m_diagMain, local.m_diagDetail, __FILE__, "doDryRun", __LINE__, "%s",
                                         local.m_diagText);
    }
    // After a failed run the caller still gets the context with its diagnosis, but the entries are
    // not copied.
    ctx = local;
    ctx.m_entries = callerEntries;
    return run;
  }
  double out = 0.0;
  pipeline.readOutput(local, out);
  *resultValue = out;
  ctx = local;
  ctx.m_entries = callerEntries;
  // A caller that passes an array must provide at least getContextContainerCnt entries; null means
  // that only the result is wanted.
  if (callerEntries != nullptr) std::memcpy(callerEntries, entries.data(), count * sizeof(Context::Entry));
  return result::OK;
}

// Event 0 goes back to PHASE_0 from everywhere. Otherwise the phase moves on one at a time: in
// PHASE_1 event 2 leads to PHASE_2, while event 3 changes nothing until PHASE_2 is reached.
PipelineCalculationPhase CalcPipelineHelper::switchPipelineCalculationPhase(PipelineCalculationPhase phase,
                                                                            std::uint32_t event) {
  if (event == 0) return PHASE_0;
  if (event > 3 || phase > PHASE_3) return phase;
  return static_cast<std::uint32_t>(phase) + 1 == event ? static_cast<PipelineCalculationPhase>(event) : phase;
}

}  // namespace motion::sync

// Dry run by names, with an own result code for most lookups that fail, so a caller can tell an
// unknown axis from a missing configuration. The first argument is not used.
extern "C" motion::core::MotionResult MOV_KERNEL_AxsRunCalculationPipeline(
    void*, const char* axisName, const char* pipelineName, std::uint32_t syncMode, const char* masterName,
    const double* masterValues, std::uint32_t valueCount, double* resultValue) {
  using namespace motion::sync;
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) return 0xF0100001u;
  if (axisName == nullptr || pipelineName == nullptr || resultValue == nullptr) return 0xF010000Cu;
  motion::core::obj_manager::IObjectManager* objects = ext->getObjManager();
  motion::core::IObj* axis = objects != nullptr ? objects->findObject(axisName, motion::core::ObjectType(1)) : nullptr;
  if (axis == nullptr) return 0xF010000Du;
  motion::core::IObjAxs* axs = axis->toIObjAxs();
  motion::core::cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* extCfg = cfg != nullptr ? cfg->getExtCfg() : nullptr;
  // The cast gives null if the slot is empty or holds another kind of configuration; both end with
  // the code below.
  auto* syncCfg = extCfg != nullptr ? dynamic_cast<SyncAxsCfg*>(extCfg->get(Frame::getInstance().getExtCfgHandleAxs())) : nullptr;
  if (syncCfg == nullptr) return 0xF010000Eu;
  // The manager's lookup is guarded; the shared pointer keeps the pipeline
  // while it runs, even if it is removed meanwhile.
  std::shared_ptr<ICalculationPipeline> pipeline = syncCfg->getPipelineMgr().findPipeline(pipelineName);
  if (pipeline == nullptr) return 0xF0100004u;
  motion::core::IObj* master = nullptr;
  // The master is optional: without it masterValues has to cover the pipeline's master inputs, or
  // doDryRun refuses. A name that is given but not found is an error.
  if (masterName != nullptr) {
    master = objects->findObject(masterName, motion::core::ObjectType(1));
    if (master == nullptr) return 0xF0100004u;
  }
  // Removes what earlier runs left, so errors found afterwards belong to this one.
  pipeline->getLastErrors().clear();
  // No entries are passed, so doDryRun skips copying them; this function needs just the result
  // value.
  Context ctx = makeContext(nullptr);
  motion::core::data::IAxsData* data = axs->getData();
  // The run starts from the axis' present interpolated position, or from 0.0 if it has no data.
  const double slave = data != nullptr ? data->getIpoPos() : 0.0;
  const MotionResult r = CalcPipelineHelper::doDryRun(*pipeline, resultValue, ctx, static_cast<SyncMode>(syncMode),
                                                      slave, master, masterValues, valueCount, DYN_SYNC_DIRECTION_0);
  // Engine codes are reduced to success or one general failure, so the particular reason does not
  // reach the caller through the return value.
  return r == result::OK ? 0x00100000u : 0xF0100001u;
}
