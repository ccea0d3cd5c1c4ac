/*
 * Answers the requests on an axis's calculation pipelines, from the whole collection down to one
 * parameter of one step. The node classes nest like the data: collection, pipeline, step list,
 * step, parameter list, parameter; each level builds or applies its flatbuffer table by calling
 * the level below. A write resolves the address, refuses built-in pipelines, takes the edit lock,
 * checks the value, applies it, gives the lock back and then answers. Lower levels return false
 * and put the reason in a DiagCollector, whose text goes into the error answer. The address
 * lookups receive the callback, so a handler returns without a further answer when one fails.
 */
#include "impl/provider/nodes/cfg/node_cfg_pipeline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <flatbuffers/flatbuffers.h>

#include "axsCfgCalcPipelineAll_generated.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/node_addresses.h"

namespace motion::sync::provider {

using namespace comm::datalayer;
namespace dc = diag_codes;
namespace fb = motion::sync::fbtypes;

namespace {

// Collector details of the step and parameter tables.
constexpr std::uint32_t DIAG_INCOMPLETE = 0x0C550501;
constexpr std::uint32_t DIAG_CREATE_STEP = 0x0C550505;
// Shared by several failures, among them a wrong number of inputs, a step ID out of range, a
// refusal by the pipeline and a list entry without ID or type. The text tells them apart, not the
// code.
constexpr std::uint32_t DIAG_STEP_DATA = 0x0C550509;
constexpr std::uint32_t DIAG_NO_PARAM = 0x0C55050B;
// Used in both directions: when a parameter is turned into text and when text is turned back into
// a parameter.
constexpr std::uint32_t DIAG_VARIANT = 0x0C55050C;

// The root table of a written value once the standard verifier accepted
// it; null for anything that is not a well-formed table of that type.
template <typename T>
const T* verifiedRoot(const Variant& value) {
  const auto* data = static_cast<const std::uint8_t*>(value.getData());
  // A buffer too short for the root offset cannot hold a table at all. The null test comes first
  // because the variant may carry no data.
  if (data == nullptr || value.getSize() < sizeof(flatbuffers::uoffset_t)) return nullptr;
  // The last two arguments bound the nesting depth to 64 and the number of tables visited to
  // 1000000, so the verification of a deeply nested or heavily shared buffer ends with a refusal.
  flatbuffers::Verifier verifier(data, value.getSize(), 64, 1000000);
  // The null argument means that no file identifier is demanded. Acceptance proves that offsets
  // and strings lie within the buffer, not that optional fields are present, so callers still have
  // to test the accessors for null.
  if (!verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  // The result points into the variant's memory and copies nothing; it is valid as long as the
  // written value is.
  return flatbuffers::GetRoot<T>(data);
}

// Carries its own main code, so a client can tell a malformed buffer from the other refusals of a
// write, which use MAIN_AXS_CFG.
void answerInvalidTable(const ResponseCallback& callback, const char* what, const std::string& name) {
  sendError(callback, DL_INVALID_VALUE, dc::MAIN_INVALID_TABLE, dc::DETAIL_DEFAULT,
            "Invalid flatbuffer given when writing %s %s", what, name.c_str());
}

// One conversion serves step IDs and input IDs alike, since a step's input source may be another
// step and both come from the same range of numbers.
std::string stepText(std::uint32_t id) { return CalcPipelineHelper::getStringByInputID(id); }

// The edit lock of a pipeline, tried once; given back with a validation
// before the answer on every way out. The validation runs under the
// pipeline's own configuration address whichever node below it was asked:
// the intermediate results are published under the address it gets.
class EditLock {
 public:
  // Constructing the object does not lock anything; take() has to follow, which the handlers do
  // through lockOrRefuse.
  EditLock(std::shared_ptr<ICalculationPipeline> pipeline, const std::string& requestAddress,
           const std::string& pipelineName)
      : m_pipeline(std::move(pipeline)), m_address(pipelineConfigAddress(requestAddress, pipelineName)) {
    // Falls back to the address of the request when no pipeline address can be derived from it, so
    // the validation is not started with an empty address.
    if (m_address.empty()) m_address = requestAddress;
  }
  // Covers a way out that did not call release() itself, such as an exception thrown while a table
  // is being applied.
  ~EditLock() { release(); }
  // A copy would hold the same mark and give it back a second time.
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  bool take() {
    // Does not wait for the pipeline: false means it is in use, and the request is refused instead
    // of being queued.
    m_locked = m_pipeline->lockForEdit();
    return m_locked;
  }
  void release() {
    // Makes release() harmless when nothing is held: after a failed take(), after keep(), or when
    // the destructor follows an explicit call. The flag is cleared before the pipeline is called,
    // so the mark is given back at most once.
    if (m_locked) {
      m_locked = false;
      // What the validation finds is not handed back here. The handlers answer by the outcome of
      // the edit itself.
      m_pipeline->releaseAfterEdit(m_address);
    }
  }
  // The removal of a whole pipeline keeps the mark.
  void keep() { m_locked = false; }

 private:
  // Shared ownership keeps the pipeline alive up to the release, even if the manager drops its
  // entry in the meantime.
  std::shared_ptr<ICalculationPipeline> m_pipeline;
  std::string m_address;
  // True from a successful take() until release() or keep(); it records this object's claim, not
  // the state of the pipeline.
  bool m_locked = false;
};

// True means refused and already answered, so the caller has to return at once. Note the sense is
// opposite to lockOrRefuse, where true means carry on.
bool refuseBuiltIn(const ICalculationPipeline& pipeline, const std::string& name, std::uint32_t detail,
                   const ResponseCallback& callback) {
  if (!pipeline.isBuiltInPipeline()) return false;
  sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, detail, "Can not modify the built-in pipeline %s",
            name.c_str());
  return true;
}

// After false the callback has been used up and the caller must return without answering again.
bool lockOrRefuse(EditLock& lock, const std::string& name, const ResponseCallback& callback) {
  if (lock.take()) return true;
  sendError(callback, DL_INVALID_OPERATION_MODE, dc::MAIN_AXS_CFG, dc::DETAIL_PIPELINE_EDIT,
            "Pipeline is in use and cannot be edited, pipeline name %s", name.c_str());
  return false;
}

std::string formatDouble(double v) {
  // The first call writes nothing and just measures. 1.5 becomes "1.500000", so n is 8 and the
  // string gets 8 characters; the second call is given size() + 1 so that the terminator lands in
  // the string's own closing zero instead of cutting off the last digit.
  const int n = std::snprintf(nullptr, 0, "%f", v);
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::snprintf(s.data(), s.size() + 1, "%f", v);
  return s;
}

// "... (total failed:N)" after the first text when two or more were collected.
std::string composeWithCount(const char* prefix, const DiagCollector& diag) {
  // With the prefix "input data error, ", a first text "a" and three entries the result is "input
  // data error, a... (total failed:3)". A single entry gives "input data error, a" without a
  // count.
  std::string text = prefix + firstDiagText(diag);
  if (diag.getAllDiag().size() >= 2) {
    text += "... (total failed:" + std::to_string(diag.getAllDiag().size()) + ")";
  }
  return text;
}

}  // namespace

// Single parameter -------------------------------------------------------

NodeAxsCfgCalcPipelineParam::NodeAxsCfgCalcPipelineParam(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "Parameter of the calculation step";
  m_metaData.bfbsPath = "axsCfgCalcStepParam.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

TypeInformation NodeAxsCfgCalcPipelineParam::getTypeInformation() const {
  return {{cfg::SINGLE_CALC_STEP_PARAM, "axsCfgCalcStepParam.bfbs"}};
}

bool NodeAxsCfgCalcPipelineParam::createFB(flatbuffers::FlatBufferBuilder& builder,
                                           const std::pair<const std::string, SingleParam>& parameter,
                                           flatbuffers::Offset<fb::AxsCfgCalcStepParam>& offset,
                                           DiagCollector& collector, const std::string& objectName) {
  // The table has no field for the kind of value: integers, doubles and strings all travel as
  // text. Whoever reads it back needs the step's own parameter to know how to parse it, which is
  // what unpackFlatBuffer does.
  const ParamVariant& v = parameter.second.m_value;
  std::string text;
  if (const std::int64_t* i = v.getInt()) {
    text = std::to_string(*i);
  } else if (const double* d = v.getDouble()) {
    text = formatDouble(*d);
  } else if (const std::string* s = v.getString()) {
    text = *s;
  } else {
    // Nothing has been added to the builder for this parameter yet, and offset stays unset; the
    // caller must give up the table it is building.
    collector.addDiagnosis(DIAG_VARIANT, objectName, "Unsupported variant type %u for parameter %s", v.kind(),
                           parameter.first.c_str());
    return false;
  }
  // The strings are written before the table is created, because a flatbuffer builder cannot take
  // a string while a table is open.
  const auto name = builder.CreateString(parameter.first);
  const auto value = builder.CreateString(text);
  const auto unit = builder.CreateString(unitAbbreviation(v.m_unit));
  offset = fb::CreateAxsCfgCalcStepParam(builder, name, value, unit);
  return true;
}

// Turns one written parameter into a name and a typed value without changing the step. The step
// serves as the reference for which names exist and which kind each of them has.
bool NodeAxsCfgCalcPipelineParam::unpackFlatBuffer(const fb::AxsCfgCalcStepParam* table,
                                                   const ICalculationStep& step, std::string& name,
                                                   ParamVariant& value, DiagCollector& collector,
                                                   const std::string& objectName) {
  // A null element counts as success and leaves name and value as they were, so a caller working
  // through a list has to skip it itself.
  if (table == nullptr) return true;
  // A verified table may still lack optional fields, and those read as null.
  if (table->name() == nullptr || table->value() == nullptr) {
    collector.addDiagnosis(DIAG_INCOMPLETE, objectName, "Parameter data incomplete");
    return false;
  }
  name = table->name()->str();
  // The iterator and the kind reference below point into this handler, so it has to live until the
  // end of the function.
  const std::unique_ptr<CalcStepParam> params = step.getParameterHandler();
  const auto it = params->getAllParameters().find(name);
  if (it == params->getAllParameters().end()) {
    collector.addDiagnosis(DIAG_NO_PARAM, objectName, "Can't find parameter:%s", name.c_str());
    return false;
  }
  const std::string text = table->value()->str();
  // The kind of the stored parameter decides how the text is read: "12" becomes the integer 12,
  // the double 12.0 or the string "12". The type of a parameter therefore cannot be changed by a
  // write.
  const ParamVariant& kind = it->second.m_value;
  if (kind.getInt() != nullptr) {
    value.m_value = static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
  } else if (kind.getDouble() != nullptr) {
    value.m_value = std::strtod(text.c_str(), nullptr);
  } else if (kind.getString() != nullptr) {
    value.m_value = text;
  } else {
    collector.addDiagnosis(DIAG_VARIANT, objectName, "Unsupported variant type %u for parameter %s", kind.kind(),
                           name.c_str());
    return false;
  }
  // The unit is optional; absent or empty means NO_UNIT, not the unit the parameter had before.
  if (table->unit() != nullptr && table->unit()->size() > 0) {
    Unit unit = NO_UNIT;
    if (!unitFromAbbreviation(table->unit()->c_str(), unit)) {
      SYNC_TRACE_ERR("Unknown unit '%s' specified for parameter %s", table->unit()->c_str(), name.c_str());
      return false;
    }
    value.m_unit = unit;
    return true;
  }
  value.m_unit = NO_UNIT;
  return true;
}

bool NodeAxsCfgCalcPipelineParam::writeParamToStep(const std::string& name, const ParamVariant& value,
                                                   ICalculationStep& step, DiagCollector& collector,
                                                   const std::string&) {
  // Fetches the step's whole parameter set, replaces one entry and passes the whole set back, so
  // the step receives the other parameters with the values they already had. The step may still
  // refuse the set and gives its reason to the collector.
  std::unique_ptr<CalcStepParam> params = step.getParameterHandler();
  params->setParameter(name, value, std::nullopt);
  return isMotionSuccess(step.setParameter(*params, &collector));
}

void NodeAxsCfgCalcPipelineParam::onBrowse(const std::string& address, const ResponseCallback& callback) {
  AllCalcStepParam params;
  // Resolves the step, not the parameter named in the address, so the list can be fetched before a
  // valid parameter name is known.
  if (getAllCalcStepParamsByAddress(address, params, callback) != DL_OK) return;
  std::vector<std::string> names;
  for (const auto& [n, p] : params.m_params) names.push_back(n);
  answerStrings(callback, names);
}

void NodeAxsCfgCalcPipelineParam::onRead(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  std::string name;
  getUriPartName(address, uri_parts::PARAMETER, name);
  // Keep this handler until the answer is built: the entry handed to createFB is a reference into
  // it.
  const std::unique_ptr<CalcStepParam> params = step->getParameterHandler();
  const auto it = params->getAllParameters().find(name);
  if (it == params->getAllParameters().end()) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Can't find parameter %s",
              name.c_str());
    return;
  }
  // Reading one parameter refuses an argument; the other read handlers here ignore whatever data
  // comes with the request.
  if (hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s",
              "An argument was specified while reading a step parameter, but no arguments were expected");
    return;
  }
  DiagCollector collector;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgCalcStepParam> root;
  if (!createFB(builder, *it, root, collector, std::string())) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Read parameter error in %s, reason:%s",
              address.c_str(), firstDiagText(collector).c_str());
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsCfgCalcPipelineParam::onWrite(const std::string& address, const Variant* data,
                                          const ResponseCallback& callback) {
  std::string pipelineName;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, pipelineName, pipeline, callback) != DL_OK) return;
  // Stands before the lock, so a built-in pipeline is never marked for editing by a request that
  // is bound to be refused.
  if (refuseBuiltIn(*pipeline, pipelineName, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  // Created after the lookups: an unknown step is answered without touching the pipeline's edit
  // mark or starting a validation.
  EditLock lock(pipeline, address, pipelineName);
  if (!lockOrRefuse(lock, pipelineName, callback)) return;
  const std::string idText = stepText(id);
  // Has to come before the type test, which dereferences data.
  if (!hasValue(data)) {
    // The lock is given back before each answer, so a client that reacts to the callback straight
    // away does not find the pipeline still locked by this request.
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "No data given when writing parameter in pipeline %s, step %s", pipelineName.c_str(), idText.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    lock.release();
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected flatbuffer) when writing parameter in pipeline %s, step %s",
              pipelineName.c_str(), idText.c_str());
    return;
  }
  const fb::AxsCfgCalcStepParam* table = verifiedRoot<fb::AxsCfgCalcStepParam>(*data);
  if (table == nullptr) {
    lock.release();
    answerInvalidTable(callback, "parameter in pipeline", pipelineName);
    return;
  }
  DiagCollector collector;
  std::string name;
  // An integer 0 without unit is a mere starting value. The table is known to be non-null here, so
  // a successful unpack replaces both the value and the unit.
  ParamVariant value(std::int64_t{0}, NO_UNIT);
  if (!unpackFlatBuffer(table, *step, name, value, collector, std::string())) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Parse parameter error in %s, reason:%s",
              pipelineName.c_str(), firstDiagText(collector).c_str());
    return;
  }
  // Reached with a complete, typed value, so a parse failure has not altered the step.
  if (!writeParamToStep(name, value, *step, collector, std::string())) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Write parameter error in %s, reason:%s",
              pipelineName.c_str(), firstDiagText(collector).c_str());
    return;
  }
  lock.release();
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipelineParam::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  std::string name;
  getUriPartName(address, uri_parts::PARAMETER, name);
  const std::unique_ptr<CalcStepParam> params = step->getParameterHandler();
  const auto it = params->getAllParameters().find(name);
  if (it == params->getAllParameters().end()) {
    sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Can't find parameter %s",
              name.c_str());
    return;
  }
  // One node object answers for all parameter addresses, so the description in the shared metadata
  // is replaced by that of the requested parameter before it is sent.
  m_metaData.description = it->second.m_description;
  sendMetaData(typeAddressOf(cfg::SINGLE_CALC_STEP_PARAM), m_metaData, callback, std::string(), false);
}

// All parameters ---------------------------------------------------------

NodeAxsCfgCalcPipelineParamAll::NodeAxsCfgCalcPipelineParamAll(IProviderMgr& mgr) : NodeCfgBase(mgr), m_param(mgr) {
  m_metaData.description = "All parameters of the calculation step";
  m_metaData.bfbsPath = "axsCfgCalcStepParamAll.bfbs";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

TypeInformation NodeAxsCfgCalcPipelineParamAll::getTypeInformation() const {
  // onMetadata builds the same string, with the same "/all" ending, for typeAddressOf; the two
  // have to be changed together.
  static const std::string pattern = std::string(cfg::ALL_CALC_STEP_PARAM) + "/all";
  return {{pattern, "axsCfgCalcStepParamAll.bfbs"}};
}

bool NodeAxsCfgCalcPipelineParamAll::createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep& step,
                                              flatbuffers::Offset<fb::AxsCfgCalcStepParamAll>& offset,
                                              DiagCollector& collector, const std::string& objectName) {
  const std::unique_ptr<CalcStepParam> params = step.getParameterHandler();
  std::vector<flatbuffers::Offset<fb::AxsCfgCalcStepParam>> elements;
  for (const auto& entry : params->getAllParameters()) {
    flatbuffers::Offset<fb::AxsCfgCalcStepParam> e;
    // One parameter that cannot be expressed fails the whole list, so a reader does not get a list
    // with silent gaps.
    if (!m_param.createFB(builder, entry, e, collector, objectName)) return false;
    elements.push_back(e);
  }
  // The vector comes last because it stores the offsets of finished element tables.
  const auto vec = builder.CreateVector(elements);
  offset = fb::CreateAxsCfgCalcStepParamAll(builder, vec);
  return true;
}

// Replaces the parameters of a step by those in the table. Used both for a direct write of the
// list and by addStepToPipeline for a step that is not yet in any pipeline.
bool NodeAxsCfgCalcPipelineParamAll::writeParamsByFBS(const fb::AxsCfgCalcStepParamAll* table, ICalculationStep& step,
                                                      DiagCollector& collector, const std::string& objectName) {
  // A missing or empty list is no error and keeps the parameters the step has; for a newly made
  // step these are the ones it was created with.
  if (table == nullptr || table->params() == nullptr || table->params()->size() == 0) return true;
  std::unique_ptr<CalcStepParam> params = step.getParameterHandler();
  // Empties the working set, so that the step is handed just the listed parameters. The type
  // lookup is not affected: unpackFlatBuffer fetches a handler of its own from the step.
  params->clear();
  for (const fb::AxsCfgCalcStepParam* element : *table->params()) {
    ParamVariant value(std::int64_t{0}, NO_UNIT);
    std::string name;
    if (!m_param.unpackFlatBuffer(element, step, name, value, collector, objectName)) return false;
    // A null element names nothing and sets nothing.
    if (element == nullptr) continue;
    params->setParameter(name, value, std::nullopt);
  }
  // The step is touched once, after all elements have been parsed, so a bad element in the middle
  // of the list leaves its parameters as they were.
  return isMotionSuccess(step.setParameter(*params, &collector));
}

void NodeAxsCfgCalcPipelineParamAll::onRead(const std::string& address, const Variant*,
                                            const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  DiagCollector collector;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgCalcStepParamAll> root;
  if (!createFB(builder, *step, root, collector, address)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Read parameters error in %s, reason:%s", address.c_str(), firstDiagText(collector).c_str());
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsCfgCalcPipelineParamAll::onWrite(const std::string& address, const Variant* data,
                                             const ResponseCallback& callback) {
  std::string pipelineName;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, pipelineName, pipeline, callback) != DL_OK) return;
  if (refuseBuiltIn(*pipeline, pipelineName, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  // From here on the sequence is that of the single parameter write: lock, presence, type,
  // structure, apply, release, answer.
  EditLock lock(pipeline, address, pipelineName);
  if (!lockOrRefuse(lock, pipelineName, callback)) return;
  const std::string idText = stepText(id);
  if (!hasValue(data)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "No data given when writing parameter in pipeline %s, step %s", pipelineName.c_str(), idText.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    lock.release();
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected flatbuffer) when writing parameter in pipeline %s, step %s",
              pipelineName.c_str(), idText.c_str());
    return;
  }
  const fb::AxsCfgCalcStepParamAll* table = verifiedRoot<fb::AxsCfgCalcStepParamAll>(*data);
  if (table == nullptr) {
    lock.release();
    answerInvalidTable(callback, "parameters in pipeline", pipelineName);
    return;
  }
  DiagCollector collector;
  // A well-formed table with an empty parameter list passes as well and is answered with DL_OK,
  // without a change to the step.
  if (!writeParamsByFBS(table, *step, collector, address)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Parse parameter error in %s, reason:%s",
              pipelineName.c_str(), firstDiagText(collector).c_str());
    return;
  }
  lock.release();
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipelineParamAll::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  // The step itself is not needed for the answer; the lookup makes sure that metadata is not sent
  // for an address without a step.
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(std::string(cfg::ALL_CALC_STEP_PARAM) + "/all"), m_metaData, callback, std::string(),
               true);
}

// Single step ------------------------------------------------------------

NodeAxsCfgCalcPipelineStep::NodeAxsCfgCalcPipelineStep(IProviderMgr& mgr) : NodeCfgBase(mgr), m_params(mgr) {
  m_metaData.description = "Single step of the calculation pipeline";
  m_metaData.bfbsPath = "axsCfgCalcStep.bfbs";
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ | OP_WRITE | OP_DELETE;
}

TypeInformation NodeAxsCfgCalcPipelineStep::getTypeInformation() const {
  return {{cfg::SINGLE_CALC_STEP, "axsCfgCalcStep.bfbs"}};
}

bool NodeAxsCfgCalcPipelineStep::createFB(flatbuffers::FlatBufferBuilder& builder, std::uint32_t stepId,
                                          const ICalculationStep& step, const std::vector<InputData>& inputs,
                                          flatbuffers::Offset<fb::AxsCfgCalcStep>& out, DiagCollector& diag,
                                          const std::string& context) {
  // The inputs are published as text, in the form that addStepToPipeline parses again with
  // getInputIDByString.
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const InputData& in : inputs) texts.push_back(builder.CreateString(stepText(in.m_inputID)));
  flatbuffers::Offset<fb::AxsCfgCalcStepParamAll> params;
  // Parameters, type and both strings and vectors must be finished before the step builder below
  // opens its table, since the flatbuffer builder does not allow nesting.
  if (!m_params.createFB(builder, step, params, diag, context)) return false;
  const auto type = builder.CreateString(step.getID());
  const auto vec = builder.CreateVector(texts);
  fb::AxsCfgCalcStepBuilder b(builder);
  b.add_parameter(params);
  b.add_inputs(vec);
  b.add_type(type);
  // Zero stands for "no ID given", as in the check in onWrite, so it is left out explicitly;
  // ForceDefaults would otherwise store a zero that was added.
  if (stepId != 0) b.add_id(stepId);
  out = b.Finish();
  return true;
}

// Builds a complete new step from the table and puts it in the place of the one with the same ID,
// if there is one. Inputs, parameters and the ID range are checked on the new step first, so a
// table refused by those checks leaves the existing step in the pipeline. The caller must hold the
// edit lock.
bool NodeAxsCfgCalcPipelineStep::addStepToPipeline(const fb::AxsCfgCalcStep* table, const std::string& type,
                                                   std::uint32_t stepId,
                                                   const std::shared_ptr<ICalculationPipeline>& pipeline,
                                                   DiagCollector& diag, const std::string& context) {
  if (table == nullptr) {
    diag.addDiagnosis(DIAG_INCOMPLETE, context, "invalid step fbs");
    return false;
  }
  std::unique_ptr<ICalculationStep> step;
  if (!CalcPipelineHelper::getCalcStepByString(type, step, &diag, context)) {
    // The cause has to be copied out before clear() discards it. Afterwards the collector holds
    // one entry with context and cause joined, which is the text the handlers put in their answer.
    const std::string text = "create step error, " + firstDiagText(diag);
    diag.clear();
    diag.addDiagnosis(DIAG_CREATE_STEP, context, "%s", text.c_str());
    return false;
  }
  // The step type fixes how many sources are needed; the written list has to match that number.
  const std::size_t inputCount = step->getInputs().size();
  std::vector<std::uint32_t> sources;
  if (table->inputs() != nullptr && table->inputs()->size() > 0) {
    for (const flatbuffers::String* text : *table->inputs()) {
      std::uint32_t id = 0;
      // A text that cannot be parsed adds no source but leaves its reason in the collector. For a
      // step with two inputs and one unreadable text, sources ends up with 1 entry and the
      // comparison with 2 refuses the table.
      if (text != nullptr && CalcPipelineHelper::getInputIDByString(text->str(), id, &diag, context)) {
        sources.push_back(id);
      }
    }
    if (sources.size() != inputCount) {
      const std::string text = composeWithCount("input data error, ", diag);
      diag.clear();
      // The composed text contains parts written by the client, so it is passed as an argument to
      // "%s" and not as the format itself.
      diag.addDiagnosis(DIAG_STEP_DATA, context, "%s", text.c_str());
      return false;
    }
  } else {
    // A table without inputs is accepted: the step is added with its full number of inputs, all
    // marked as not set, and they can be connected later through the inputs node.
    sources.assign(inputCount, INPUT_NOT_SET);
  }
  // Has to happen while the step is still owned here; addCalcStep takes it away.
  if (!m_params.writeParamsByFBS(table->parameter(), *step, diag, context)) {
    const std::string text = composeWithCount("write parameter error, ", diag);
    diag.clear();
    diag.addDiagnosis(DIAG_INCOMPLETE, context, "%s", text.c_str());
    return false;
  }
  // Step IDs above 65535 could not be told from master inputs: refused
  // before the step they would replace is removed.
  if (stepId > MAX_STEP_ID) {
    diag.addDiagnosis(DIAG_STEP_DATA, context, "Max. calcStep ID: %u; found %u", MAX_STEP_ID, stepId);
    return false;
  }
  // Writing to an existing ID means replacing. This also settles duplicates within a list of
  // steps: the later entry with the same ID takes the place of the earlier one.
  if (pipeline->getCalcStep(stepId) != nullptr) pipeline->removeCalcStep(stepId);
  // step is empty after the move, so nothing below may use it.
  const MotionResult r = pipeline->addCalcStep(std::move(step), sources, stepId);
  if (isMotionFailure(r)) {
    diag.addDiagnosis(DIAG_STEP_DATA, context, "%s", pipelineResultText(r));
    return false;
  }
  return true;
}

void NodeAxsCfgCalcPipelineStep::onCreate(const std::string& address, const Variant* data,
                                          const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  if (refuseBuiltIn(*pipeline, name, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  EditLock lock(pipeline, address, name);
  if (!lockOrRefuse(lock, name, callback)) return;
  if (!hasValue(data)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "No data given when creating step in pipeline %s", name.c_str());
    return;
  }
  // The type string is tested for null as well, because a std::string must not be built from a
  // null pointer.
  if (data->getType() != VariantType::STRING || data->getString() == nullptr) {
    lock.release();
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected string) when creating step in pipeline %s", name.c_str());
    return;
  }
  const std::string type = data->getString();
  DiagCollector collector;
  std::unique_ptr<ICalculationStep> step;
  // The step is created before the pipeline is touched, so an unknown type name changes nothing in
  // it.
  if (!CalcPipelineHelper::getCalcStepByString(type, step, &collector, address)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Create step %s error in pipeline %s, reason:%s", type.c_str(), name.c_str(),
              firstDiagText(collector).c_str());
    return;
  }
  std::uint32_t newId = 0;
  // This overload reports the new step's ID through newId instead of taking one. The ID is not
  // part of the answer; a client finds it by browsing the steps.
  const MotionResult r = pipeline->addCalcStep(std::move(step), &newId, {});
  // Released before the result is looked at, since both outcomes need the lock given back; r keeps
  // the result for the answer.
  lock.release();
  if (isMotionFailure(r)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Create step %s error in pipeline %s, reason:%s", type.c_str(), name.c_str(), pipelineResultText(r));
    return;
  }
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipelineStep::onRemove(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  if (refuseBuiltIn(*pipeline, name, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  EditLock lock(pipeline, address, name);
  if (!lockOrRefuse(lock, name, callback)) return;
  // The lookup above supplied the ID and turned away unknown steps. Its step pointer is borrowed
  // from the pipeline and must not be used after this call.
  pipeline->removeCalcStep(id);
  lock.release();
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipelineStep::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  // Resolves the pipeline but not the step, so browsing also works for a pipeline that has no
  // steps and then gives an empty list.
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  std::vector<std::string> ids;
  for (const auto& [id, type] : pipeline->browse()) ids.push_back(std::to_string(id));
  answerStrings(callback, ids);
}

void NodeAxsCfgCalcPipelineStep::onRead(const std::string& address, const Variant*,
                                        const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  std::vector<InputData> inputs;
  // The sources are kept by the pipeline and not by the step object, hence the second lookup.
  if (getCfgStepInputByAddress(address, inputs, callback) != DL_OK) return;
  DiagCollector collector;
  flatbuffers::FlatBufferBuilder builder(1024);
  // Makes the builder store scalar fields even when they equal the schema default, which it would
  // otherwise leave out.
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgCalcStep> root;
  if (!createFB(builder, id, *step, inputs, root, collector, address)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Read step error in %s, reason:%s",
              address.c_str(), firstDiagText(collector).c_str());
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsCfgCalcPipelineStep::onWrite(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  if (refuseBuiltIn(*pipeline, name, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  EditLock lock(pipeline, address, name);
  if (!lockOrRefuse(lock, name, callback)) return;
  const std::string idText = stepText(id);
  if (!hasValue(data)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "No data given when writing step in pipeline %s, step %s", name.c_str(), idText.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    lock.release();
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected flatbuffer) when writing step in pipeline %s, step %s",
              name.c_str(), idText.c_str());
    return;
  }
  const fb::AxsCfgCalcStep* table = verifiedRoot<fb::AxsCfgCalcStep>(*data);
  if (table == nullptr) {
    lock.release();
    answerInvalidTable(callback, "step in pipeline", name);
    return;
  }
  // The ID in the table is optional because the address already names the step. For step 3 an ID
  // of 0 or 3 is accepted and 5 is refused, so a write cannot land on another step.
  if (table->id() != 0 && table->id() != id) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Input step ID is %u, expect %u",
              table->id(), id);
    return;
  }
  // Without a type in the table the step keeps its present one. The text is copied here because
  // the old step, which supplies it, is about to be replaced.
  const std::string type = table->type() != nullptr ? table->type()->str() : std::string(step->getID());
  DiagCollector collector;
  // On success the pipeline holds a new step under this ID, so the pointer fetched above no longer
  // stands for it.
  const bool ok = addStepToPipeline(table, type, id, pipeline, collector, address);
  // The lock is returned on success and failure alike, with the validation seeing the pipeline as
  // the edit left it; the outcome is answered afterwards.
  lock.release();
  if (!ok) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Write step %s to pipeline %s error, reason:%s", type.c_str(), name.c_str(),
              firstDiagText(collector).c_str());
    return;
  }
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipelineStep::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(cfg::SINGLE_CALC_STEP), m_metaData, callback, std::string(), true);
}

// All steps --------------------------------------------------------------

NodeAxsCfgCalcPipelineStepAll::NodeAxsCfgCalcPipelineStepAll(IProviderMgr& mgr) : NodeCfgBase(mgr), m_step(mgr) {
  m_metaData.description = "All steps of a calculation pipeline";
  m_metaData.bfbsPath = "axsCfgCalcStepAll.bfbs";
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  m_metaData.flags = OP_READ | OP_CREATE;
}

TypeInformation NodeAxsCfgCalcPipelineStepAll::getTypeInformation() const {
  static const std::string pattern = std::string(cfg::ALL_CALC_STEPS) + "/all";
  return {{pattern, "axsCfgCalcStepAll.bfbs"}};
}

bool NodeAxsCfgCalcPipelineStepAll::createFB(flatbuffers::FlatBufferBuilder& builder,
                                             const std::shared_ptr<ICalculationPipeline>& pipeline,
                                             flatbuffers::Offset<fb::AxsCfgCalcStepAll>& out, DiagCollector& diag,
                                             const std::string& context) {
  std::vector<flatbuffers::Offset<fb::AxsCfgCalcStep>> steps;
  for (const auto& [id, type] : pipeline->browse()) {
    // The step and its sources are fetched separately. If either is unavailable for an ID that the
    // pipeline has just listed, the read fails as a whole and does not skip the step.
    const ICalculationStep* step = pipeline->getCalcStep(id);
    std::vector<InputData> inputs;
    if (step == nullptr || isMotionFailure(pipeline->getCalcStepConfInputs(id, inputs))) {
      diag.addDiagnosis(DIAG_STEP_DATA, context, "Unexpected when get step %s inputs", stepText(id).c_str());
      return false;
    }
    flatbuffers::Offset<fb::AxsCfgCalcStep> s;
    if (!m_step.createFB(builder, id, *step, inputs, s, diag, context)) return false;
    steps.push_back(s);
  }
  const auto vec = builder.CreateVector(steps);
  out = fb::CreateAxsCfgCalcStepAll(builder, vec);
  return true;
}

// Adds the listed steps to the pipeline one after the other. It removes nothing apart from steps
// whose ID is written again; a caller that wants to replace the whole content clears the pipeline
// first, as the pipeline's onWrite does.
bool NodeAxsCfgCalcPipelineStepAll::addStepsToPipeline(const fb::AxsCfgCalcStepAll* table,
                                                       const std::shared_ptr<ICalculationPipeline>& pipeline,
                                                       DiagCollector& diag, const std::string& context) {
  // A table without its vector counts as an empty list of steps.
  if (table == nullptr || table->steps() == nullptr) return true;
  for (const fb::AxsCfgCalcStep* element : *table->steps()) {
    // An ID is compulsory in a list, unlike in a single step write, where the address supplies it
    // and 0 is accepted.
    if (element == nullptr || element->id() == 0) {
      diag.addDiagnosis(DIAG_STEP_DATA, context, "No input %s is given", "step ID");
      return false;
    }
    // The type is compulsory too: there is no addressed step whose type could be used in its
    // place.
    if (element->type() == nullptr || element->type()->size() == 0) {
      diag.addDiagnosis(DIAG_STEP_DATA, context, "No input %s is given", "type");
      return false;
    }
    const std::string type = element->type()->str();
    // The first refused step ends the loop; steps added before it stay in the pipeline.
    if (!m_step.addStepToPipeline(element, type, element->id(), pipeline, diag, context)) {
      const std::string first = firstDiagText(diag);
      diag.addDiagnosis(DIAG_STEP_DATA, context, "Write step %s error, reason:%s", type.c_str(), first.c_str());
      return false;
    }
  }
  return true;
}

void NodeAxsCfgCalcPipelineStepAll::onRead(const std::string& address, const Variant*,
                                           const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  DiagCollector collector;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgCalcStepAll> root;
  if (!createFB(builder, pipeline, root, collector, address)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Read all steps error in %s, reason:%s", name.c_str(), firstDiagText(collector).c_str());
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsCfgCalcPipelineStepAll::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  // The string type corresponds to what the single step node expects in onCreate, namely the name
  // of the new step's type. The "/all" address has to match the one in getTypeInformation.
  sendMetaData2(typeAddressOf(std::string(cfg::ALL_CALC_STEPS) + "/all"), "types/datalayer/string", m_metaData,
                callback, std::string(), true, std::string());
}

// Single pipeline --------------------------------------------------------

NodeAxsCfgCalcPipeline::NodeAxsCfgCalcPipeline(IProviderMgr& mgr) : NodeCfgBase(mgr), m_steps(mgr) {
  m_metaData.description = "Configuration interface for a single calculation pipeline";
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ | OP_WRITE | OP_DELETE;
}

TypeInformation NodeAxsCfgCalcPipeline::getTypeInformation() const {
  return {{cfg::SINGLE_PIPELINE, "axsCfgCalcPipeline.bfbs"}};
}

bool NodeAxsCfgCalcPipeline::createFB(flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                                      const std::shared_ptr<ICalculationPipeline>& pipeline,
                                      flatbuffers::Offset<fb::AxsCfgCalcPipeline>& offset, DiagCollector& collector,
                                      const std::string& address) {
  flatbuffers::Offset<fb::AxsCfgCalcStepAll> steps;
  // The step list is built before the name and the enclosing table, again because finished parts
  // are needed when a table is opened.
  if (!m_steps.createFB(builder, pipeline, steps, collector, address)) return false;
  const auto n = builder.CreateString(name);
  offset = fb::CreateAxsCfgCalcPipeline(builder, n, steps);
  return true;
}

// Creates an empty pipeline whose name is given as a string. No edit lock is involved, because the
// object is unknown to others until addPipeline has taken it in.
void NodeAxsCfgCalcPipeline::onCreate(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  if (!hasValue(data)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "No data given when creating pipeline in %s", address.c_str());
    return;
  }
  if (data->getType() != VariantType::STRING || data->getString() == nullptr) {
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected strings) when creating pipeline in %s", address.c_str());
    return;
  }
  CalculationPipelineMgr* mgr = nullptr;
  if (getAxisPipelineManagerByAddress(address, mgr, callback) != DL_OK) return;
  const std::string name = data->getString();
  const auto* helper = providerHelper();
  // Without the helper the refusal below answers its own failure.
  const bool nameOk = helper != nullptr && helper->checkName != nullptr && helper->checkName(name);
  if (!nameOk) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Invalid pipeline name %s",
              name.c_str());
    return;
  }
  // Looks for the name first, so that no pipeline is built for one that is already taken.
  std::vector<std::string> names;
  mgr->getPipelineNames(names);
  for (const auto& n : names) {
    if (n == name) {
      sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Pipeline %s already exists",
                name.c_str());
      return;
    }
  }
  CommonInterfaces common;
  if (getCommonInterfacesByAddress(address, common, callback) != DL_OK) return;
  auto pipeline = std::make_shared<CalculationPipeline>(false);
  // The interfaces are set before the pipeline is added to the manager, so nobody can find it
  // there without them.
  pipeline->setCommonInterfaces(common.m_obj, common.m_axsCfg, common.m_axsData, common.m_system);
  // Tested in spite of the search above: the name may have been taken between the two calls, and
  // the manager's own answer decides.
  if (!mgr->addPipeline(name, pipeline)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Pipeline %s already exists",
              name.c_str());
    return;
  }
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipeline::onRemove(const std::string& address, const ResponseCallback& callback) {
  CalculationPipelineMgr* mgr = nullptr;
  if (getAxisPipelineManagerByAddress(address, mgr, callback) != DL_OK) return;
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  // Passes the default detail code, whereas the handlers that edit the contents pass
  // DETAIL_PIPELINE_EDIT.
  if (refuseBuiltIn(*pipeline, name, dc::DETAIL_DEFAULT, callback)) return;
  EditLock lock(pipeline, address, name);
  // Taking the lock doubles as the test that the pipeline is not in use; a pipeline in use stays
  // in the manager.
  if (!lockOrRefuse(lock, name, callback)) return;
  // The removed pipeline keeps its editing mark: no run can take it up.
  lock.keep();
  // Removes the manager's entry. The object itself lives on as long as this handler or anybody
  // else holds a shared pointer to it.
  mgr->removePipeline(name);
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipeline::onBrowse(const std::string& address, const ResponseCallback& callback) {
  CalculationPipelineMgr* mgr = nullptr;
  // Asks the manager and resolves no single pipeline, so an axis without pipelines is answered
  // with an empty list.
  if (getAxisPipelineManagerByAddress(address, mgr, callback) != DL_OK) return;
  std::vector<std::string> names;
  mgr->getPipelineNames(names);
  answerStrings(callback, names);
}

void NodeAxsCfgCalcPipeline::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  DiagCollector collector;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgCalcPipeline> root;
  if (!createFB(builder, name, pipeline, root, collector, address)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Read pipeline %s error, reason:%s",
              name.c_str(), firstDiagText(collector).c_str());
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

// Replaces the whole content of a pipeline by the written steps. The order matters: everything
// that can be judged from the table's outline is checked before the old steps are removed.
void NodeAxsCfgCalcPipeline::onWrite(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  if (refuseBuiltIn(*pipeline, name, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  EditLock lock(pipeline, address, name);
  if (!lockOrRefuse(lock, name, callback)) return;
  if (!hasValue(data)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "No data given when writing pipeline %s",
              name.c_str());
    return;
  }
  if (data->getType() != VariantType::FLATBUFFERS) {
    lock.release();
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected flatbuffer) when writing pipeline %s", name.c_str());
    return;
  }
  const fb::AxsCfgCalcPipeline* table = verifiedRoot<fb::AxsCfgCalcPipeline>(*data);
  if (table == nullptr) {
    lock.release();
    answerInvalidTable(callback, "pipeline", name);
    return;
  }
  // Both fields are needed: the name for the comparison below, and the step table because a
  // missing one would be treated as an empty list by addStepsToPipeline.
  if (table->name() == nullptr || table->steps() == nullptr) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "No pipeline %s is given",
              table->name() == nullptr ? "name" : "steps data");
    return;
  }
  const std::string given = table->name()->c_str();  // up to the first zero byte
  // A write cannot rename a pipeline: the name in the table has to repeat the one in the address.
  if (given != name) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Pipeline name conflict, input:%s, expect:%s", given.c_str(), name.c_str());
    return;
  }
  // Clearing first makes steps vanish that the table does not list. Checks that should protect the
  // old content must stay above this line, since nothing below puts the removed steps back.
  for (const auto& [id, type] : pipeline->browse()) pipeline->removeCalcStep(id);
  DiagCollector collector;
  // A table with an empty step vector is valid and leaves the pipeline without steps.
  const bool ok = m_steps.addStepsToPipeline(table->steps(), pipeline, collector, address);
  // One validation runs for the finished set of steps, not one per added step, so inputs that
  // refer to steps further down the list are not judged too early.
  lock.release();
  if (!ok) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "Write pipeline %s error, reason:%s",
              name.c_str(), firstDiagText(collector).c_str());
    return;
  }
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipeline::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(cfg::SINGLE_PIPELINE), m_metaData, callback, std::string(), true);
}

// All pipelines ----------------------------------------------------------

NodeAxsCfgCalcPipelineAll::NodeAxsCfgCalcPipelineAll(IProviderMgr& mgr) : NodeCfgBase(mgr), m_pipeline(mgr) {
  m_metaData.description = "Configuration interface for all calculation pipeline";
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  m_metaData.flags = OP_READ | OP_CREATE;
}

TypeInformation NodeAxsCfgCalcPipelineAll::getTypeInformation() const {
  static const std::string pattern = std::string(cfg::ALL_PIPELINES) + "/all";
  return {{pattern, "axsCfgCalcPipelineAll.bfbs"}};
}

bool NodeAxsCfgCalcPipelineAll::createFB(flatbuffers::FlatBufferBuilder& builder, const CalculationPipelineMgr& manager,
                                         flatbuffers::Offset<fb::AxsCfgCalcPipelineAll>& offset,
                                         DiagCollector& collector, const std::string& address) {
  std::vector<std::string> names;
  manager.getPipelineNames(names);
  std::vector<flatbuffers::Offset<fb::AxsCfgCalcPipeline>> tables;
  for (const auto& name : names) {
    const std::shared_ptr<ICalculationPipeline> p = manager.findPipeline(name);
    // Names and pipelines are fetched in separate calls, so one may have been removed in between;
    // it is left out and the read goes on. A pipeline that was found is held by p while its table
    // is built.
    if (p == nullptr) continue;
    flatbuffers::Offset<fb::AxsCfgCalcPipeline> t;
    // In contrast to a vanished pipeline, one that cannot be converted fails the whole read.
    if (!m_pipeline.createFB(builder, name, p, t, collector, address)) return false;
    tables.push_back(t);
  }
  const auto vec = builder.CreateVector(tables);
  offset = fb::CreateAxsCfgCalcPipelineAll(builder, vec);
  return true;
}

void NodeAxsCfgCalcPipelineAll::onRead(const std::string& address, const Variant*,
                                       const ResponseCallback& callback) {
  CalculationPipelineMgr* mgr = nullptr;
  if (getAxisPipelineManagerByAddress(address, mgr, callback) != DL_OK) return;
  DiagCollector collector;
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::AxsCfgCalcPipelineAll> root;
  if (!createFB(builder, *mgr, root, collector, address)) {
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Read all pipeline error in %s, reason:%s", address.c_str(), firstDiagText(collector).c_str());
    return;
  }
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsCfgCalcPipelineAll::onMetadata(const std::string& address, const ResponseCallback& callback) {
  CalculationPipelineMgr* mgr = nullptr;
  if (getAxisPipelineManagerByAddress(address, mgr, callback) != DL_OK) return;
  // The string type fits the creation of a pipeline, whose onCreate takes the new name as a
  // string.
  sendMetaData2(typeAddressOf(std::string(cfg::ALL_PIPELINES) + "/all"), "types/datalayer/string", m_metaData,
                callback, std::string(), true, std::string());
}

// Step type --------------------------------------------------------------

NodeAxsCfgCalcPipelineType::NodeAxsCfgCalcPipelineType(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "Type of the calculation step";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  // Read only: the type is changed by writing the whole step, which puts a new step object in
  // place of the old one.
  m_metaData.flags = OP_READ;
}

void NodeAxsCfgCalcPipelineType::onRead(const std::string& address, const Variant*,
                                        const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  Variant v;
  v.setValue(std::string(step->getID()));
  callback(DL_OK, &v);
}

void NodeAxsCfgCalcPipelineType::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  sendMetaData("types/datalayer/string", m_metaData, callback, std::string(), false);
}

// Step inputs ------------------------------------------------------------

NodeAxsCfgCalcPipelineInputs::NodeAxsCfgCalcPipelineInputs(IProviderMgr& mgr) : NodeCfgBase(mgr) {
  m_metaData.description = "All inputs of the calculation step";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ | OP_WRITE;
}

// Gives the sources as an array of strings, in the same text form that the step table uses for its
// inputs.
void NodeAxsCfgCalcPipelineInputs::onRead(const std::string& address, const Variant*,
                                          const ResponseCallback& callback) {
  std::vector<InputData> inputs;
  if (getCfgStepInputByAddress(address, inputs, callback) != DL_OK) return;
  std::vector<std::string> texts;
  for (const InputData& in : inputs) texts.push_back(stepText(in.m_inputID));
  answerStrings(callback, texts);
}

void NodeAxsCfgCalcPipelineInputs::onWrite(const std::string& address, const Variant* data,
                                           const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  if (refuseBuiltIn(*pipeline, name, dc::DETAIL_PIPELINE_EDIT, callback)) return;
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  EditLock lock(pipeline, address, name);
  if (!lockOrRefuse(lock, name, callback)) return;
  const std::string idText = stepText(id);
  if (!hasValue(data)) {
    lock.release();
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "No data given when writing step input in pipeline %s, step %s", name.c_str(), idText.c_str());
    return;
  }
  // This node exchanges a plain string array, so no flatbuffer verification is needed here.
  if (data->getType() != VariantType::ARRAY_STRING) {
    lock.release();
    sendError(callback, DL_TYPE_MISMATCH, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT,
              "Invalid data type given (expected array of strings) when writing step input in pipeline %s, step %s",
              name.c_str(), idText.c_str());
    return;
  }
  std::vector<std::uint32_t> ids;
  DiagCollector collector;
  const char* const* texts = data->getStringTable();
  // A missing string table skips the loop and counts as an empty list, which is accepted only for
  // a step that has no inputs.
  for (std::size_t i = 0; texts != nullptr && i < data->getCount(); ++i) {
    std::uint32_t input = 0;
    // Null and unreadable entries are left out; the count test below then notices the gap, and the
    // collector knows the reason.
    if (texts[i] != nullptr && CalcPipelineHelper::getInputIDByString(texts[i], input, &collector, std::string())) {
      ids.push_back(input);
    }
  }
  // The number must match exactly: for a step with two inputs, a list that yields one valid ID is
  // refused and the old sources stay.
  if (ids.size() != step->getInputs().size()) {
    lock.release();
    std::string text = "Input data error in pipeline " + name + ", step " + idText + ", reason:";
    text += composeWithCount("", collector);
    // The text includes names and entries from the request, so it is printed through "%s"; a
    // percent sign in it must not be read as a format.
    sendError(callback, DL_INVALID_VALUE, dc::MAIN_AXS_CFG, dc::DETAIL_DEFAULT, "%s", text.c_str());
    return;
  }
  // Changes just the sources. The step object and its parameters stay, in contrast to a write of
  // the whole step, which builds a new one.
  pipeline->setCalcStepConfInputs(id, ids);
  lock.release();
  callback(DL_OK, nullptr);
}

void NodeAxsCfgCalcPipelineInputs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::uint32_t id = 0;
  ICalculationStep* step = nullptr;
  // As with the type node, the step lookup serves to reject addresses without a step; the metadata
  // is the same for all of them.
  if (getCalcStepStepIDByAddress(address, id, step, callback) != DL_OK) return;
  sendMetaData("types/datalayer/array-of-string", m_metaData, callback, std::string(), false);
}

}  // namespace motion::sync::provider
