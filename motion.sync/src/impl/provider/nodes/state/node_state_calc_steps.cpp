#include "impl/provider/nodes/state/node_state_calc_steps.h"
#include "motion/core/bundle_if/motion_ext.h"

#include <cstring>
#include <memory>
#include <string>

#include "motion/core/unit_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/node_addresses.h"
#include "motion/sync/unit_helper.h"
#include "stateCalcSteps_generated.h"

namespace motion::sync::provider {

namespace dc = diag_codes;
namespace fb = motion::sync::fbtypes;

namespace {

constexpr std::size_t BUILDER_SIZE = 1024;
// Unit value type written into a parameter's table when none is known.
constexpr std::int8_t TABLE_NO_UNIT = 7;
// Unit value type the unit leaf answers when none is known.
constexpr std::int8_t LEAF_NO_UNIT = 9;

bool endsWith(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The unit's value type from the motion core's unit helper.
bool unitValueType(Unit unit, std::int8_t& valueType) {
  if (unit == NO_UNIT) return false;
  const motion::core::UnitHelperT* helper = UnitHelper::getCoreUnitHelper();
  if (helper == nullptr || helper->getUnitData == nullptr) return false;
  motion::core::UnitObjType objType{};
  motion::core::UnitValueType type{};
  if (!helper->getUnitData(unit, objType, type)) return false;
  valueType = static_cast<std::int8_t>(type);
  return true;
}

motion::core::IObjFactory* objFactory() {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  return ext != nullptr ? ext->getObjFactory() : nullptr;
}

void answerNoFactory(const ResponseCallback& callback) {
  sendError(callback, DL_INVALID_HANDLE, dc::MAIN_CALC_STEP, dc::DETAIL_INTERFACE, "%s", "Invalid object Factory");
}

void answerNoParameterPart(const std::string& address, const ResponseCallback& callback) {
  sendError(callback, DL_INVALID_ADDRESS, MAIN_CALC_STEP_PARAM, dc::DETAIL_DEFAULT,
            "Could not extract uri part %s from address %s", uri_parts::PARAMETER, address.c_str());
}

void answerInt8s(const ResponseCallback& callback, const std::vector<std::int8_t>& bytes) {
  Variant v;
  v.setArray(comm::datalayer::VariantType::ARRAY_INT8, bytes.data(), bytes.size());
  callback(DL_OK, &v);
}

}  // namespace

// --- one parameter ---------------------------------------------------------

NodeStateCalcStepSingleParam::NodeStateCalcStepSingleParam(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "Parameter of an available calculation step";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeStateCalcStepSingleParam::getTypeInformation() const {
  return {{std::string(state_calc_steps::ALL_CALC_STEP_PARA) + "/param-name", BFBS}};
}

bool NodeStateCalcStepSingleParam::getParameterType(fb::ParameterType& type, std::uint64_t alternative) {
  switch (alternative) {
    case 0:
      type = fb::ParameterType_INTEGER;
      return true;
    case 1:
      type = fb::ParameterType_DOUBLE;
      return true;
    case 2:
      type = fb::ParameterType_STRING;
      return true;
    default:
      SYNC_TRACE_ERR("Unexpected parameter type %s", std::to_string(alternative).c_str());
      return false;
  }
}

bool NodeStateCalcStepSingleParam::createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep* step,
                                            const std::string& parameterName,
                                            flatbuffers::Offset<fb::StateCalcStepSingleParam>& offset,
                                            const ResponseCallback& callback) {
  const std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  const auto& all = handler->getAllParameters();
  const auto it = all.find(parameterName);
  if (it == all.end()) {
    SYNC_TRACE_ERR("Invalid address, parameter not found");
    sendError(callback, DL_INVALID_ADDRESS, MAIN_CALC_STEP_PARAM, dc::DETAIL_DEFAULT, "%s", "Invalid address");
    return false;
  }
  const SingleParam& param = it->second;
  fb::ParameterType type = fb::ParameterType_INTEGER;
  // A value holding none of the three kinds (a variant left empty) has no
  // table; it is answered here so that the request gets its one answer.
  if (!getParameterType(type, static_cast<std::uint64_t>(param.m_value.m_value.index()))) {
    SYNC_TRACE_ERR("Get parameter type failed.");
    sendError(callback, DL_INVALID_VALUE, MAIN_CALC_STEP_PARAM, dc::DETAIL_DEFAULT, "%s",
              "Get parameter type failed.");
    return false;
  }
  const auto name = builder.CreateString(it->first);
  const auto description = builder.CreateString(param.m_description);
  std::int8_t unit = TABLE_NO_UNIT;
  if (!unitValueType(param.m_value.m_unit, unit)) unit = TABLE_NO_UNIT;
  offset = fb::CreateStateCalcStepSingleParam(builder, name, description, param.m_mandatory, type, unit);
  return true;
}

void NodeStateCalcStepSingleParam::onRead(const std::string& address, const Variant*,
                                          const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  std::string name;
  if (!getUriPartName(address, uri_parts::PARAMETER, name)) {
    answerNoParameterPart(address, callback);
    return;
  }
  flatbuffers::FlatBufferBuilder builder(BUILDER_SIZE);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::StateCalcStepSingleParam> offset;
  if (!createFB(builder, step, name, offset, callback)) {
    SYNC_TRACE_ERR("Calc step single param flatbuffer creation failed.");
    return;
  }
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

void NodeStateCalcStepSingleParam::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  const std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  std::vector<std::string> names;
  for (const auto& [name, param] : handler->getAllParameters()) names.push_back(name);
  answerStrings(callback, names);
}

void NodeStateCalcStepSingleParam::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  std::string name;
  if (!getUriPartName(address, uri_parts::PARAMETER, name)) {
    answerNoParameterPart(address, callback);
    return;
  }
  const std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  if (handler->getAllParameters().count(name) == 0) {
    SYNC_TRACE_ERR("Invalid address, parameter not found");
    sendError(callback, DL_INVALID_ADDRESS, MAIN_CALC_STEP_PARAM, dc::DETAIL_DEFAULT, "%s", "Invalid address");
    return;
  }
  sendMetaData(typeAddressOf(std::string(state_calc_steps::ALL_CALC_STEP_PARA) + "/param-name"), m_metaData,
               callback, std::string(), true);
}

// --- all parameters --------------------------------------------------------

NodeStateCalcStepParams::NodeStateCalcStepParams(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr), m_singleParam(providerMgr) {
  m_metaData.description = "All parameters of a calculation step";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  m_metaData.flags = OP_READ;
}

bool NodeStateCalcStepParams::createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep* step,
                                       flatbuffers::Offset<fb::StateCalcStepParams>& offset,
                                       const ResponseCallback& callback) {
  const std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  std::vector<flatbuffers::Offset<fb::StateCalcStepSingleParam>> entries;
  for (const auto& [name, param] : handler->getAllParameters()) {
    flatbuffers::Offset<fb::StateCalcStepSingleParam> entry;
    if (!m_singleParam.createFB(builder, step, name, entry, callback)) {
      SYNC_TRACE_ERR("Calc step param flatbuffer creation failed.");
      return false;
    }
    entries.push_back(entry);
  }
  const auto params = builder.CreateVector(entries);
  offset = fb::CreateStateCalcStepParams(builder, params);
  return true;
}

void NodeStateCalcStepParams::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  flatbuffers::FlatBufferBuilder builder(BUILDER_SIZE);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::StateCalcStepParams> offset;
  if (!createFB(builder, step, offset, callback)) {
    SYNC_TRACE_ERR("Cals step params flatbuffer creation failed.");
    return;
  }
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

void NodeStateCalcStepParams::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  sendMetaData(typeAddressOf(state_calc_steps::ALL_CALC_STEP_PARA), m_metaData, callback, std::string(), true);
}

// --- the four leaves of a parameter ---------------------------------------

const std::vector<std::string> NodeStateCalcStepParamSubNodes::m_singleParamNodes = {"description", "mandatory",
                                                                                     "type", "unit"};

NodeStateCalcStepParamSubNodes::NodeStateCalcStepParamSubNodes(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr) {
  m_metaData.description = "parameters of an available calculation step";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath.clear();
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

std::uint32_t NodeStateCalcStepParamSubNodes::getCalcStepParamSubNodeType(const std::string& address) {
  if (endsWith(address, uri_parts::DESCRIPTION)) return 0;
  if (endsWith(address, uri_parts::MANDATORY)) return 1;
  if (endsWith(address, uri_parts::TYPE)) return 2;
  if (endsWith(address, uri_parts::UNIT)) return 3;
  return 4;
}

bool NodeStateCalcStepParamSubNodes::checkAddressValid(const std::string& address, SingleParam& param,
                                                       const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) return false;
  std::string name;
  if (!getUriPartName(address, uri_parts::PARAMETER, name)) {
    answerNoParameterPart(address, callback);
    return false;
  }
  const std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  const auto& all = handler->getAllParameters();
  const auto it = all.find(name);
  if (it == all.end()) {
    sendError(callback, DL_INVALID_ADDRESS, MAIN_CALC_STEP_PARAM, dc::DETAIL_DEFAULT, "%s", "Unknown parameter");
    return false;
  }
  param = it->second;
  return true;
}

void NodeStateCalcStepParamSubNodes::onRead(const std::string& address, const Variant*,
                                            const ResponseCallback& callback) {
  SingleParam param;
  if (!checkAddressValid(address, param, callback)) return;
  Variant v;
  switch (getCalcStepParamSubNodeType(address)) {
    case 0:
      v.setValue(param.m_description);
      break;
    case 1:
      v.setValue(param.m_mandatory);
      break;
    case 2:
      v.setValue(static_cast<std::uint64_t>(param.m_value.m_value.index()));
      break;
    case 3: {
      std::int8_t unit = LEAF_NO_UNIT;
      if (!unitValueType(param.m_value.m_unit, unit)) unit = LEAF_NO_UNIT;
      v.setValue(unit);
      break;
    }
    default:
      answerNoParameterPart(address, callback);
      return;
  }
  callback(DL_OK, &v);
}

void NodeStateCalcStepParamSubNodes::onMetadata(const std::string& address, const ResponseCallback& callback) {
  SingleParam param;
  if (!checkAddressValid(address, param, callback)) return;
  static const char* const TYPES[] = {"types/datalayer/string", "types/datalayer/bool8", "types/datalayer/int64",
                                      "types/datalayer/int8"};
  const std::uint32_t kind = getCalcStepParamSubNodeType(address);
  if (kind > 3) {
    answerNoParameterPart(address, callback);
    return;
  }
  sendMetaData(TYPES[kind], m_metaData, callback, std::string(), true);
}

void NodeStateCalcStepParamSubNodes::onBrowse(const std::string& address, const ResponseCallback& callback) {
  SingleParam param;
  if (!checkAddressValid(address, param, callback)) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  answerStrings(callback, m_singleParamNodes);
}

// --- mutually exclusive parameters ----------------------------------------

NodeStateCalcStepMutexParam::NodeStateCalcStepMutexParam(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "mutex parameter of a calculation step";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeStateCalcStepMutexParam::getTypeInformation() const {
  return {{state_calc_steps::CALC_STEP_MUTEX_PARA, BFBS}};
}

void NodeStateCalcStepMutexParam::createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep* step,
                                           flatbuffers::Offset<fb::StateCalcStepMutexParam>& root) {
  const std::unique_ptr<CalcStepParam> handler = step->getParameterHandler();
  std::vector<flatbuffers::Offset<fb::MutexGroupPart2>> groups;
  const AllCalcStepParam& all = *handler;
  for (const MutexSet& group : all.m_mutexSets) {
    std::vector<flatbuffers::Offset<fb::MutexGroupPart1>> parts;
    for (const MutexGroup& part : group) {
      std::vector<flatbuffers::Offset<flatbuffers::String>> names;
      for (const std::string& name : part) names.push_back(builder.CreateString(name));
      const auto vector = builder.CreateVector(names);
      parts.push_back(fb::CreateMutexGroupPart1(builder, vector));
    }
    const auto vector = builder.CreateVector(parts);
    groups.push_back(fb::CreateMutexGroupPart2(builder, vector));
  }
  const auto vector = builder.CreateVector(groups);
  root = fb::CreateStateCalcStepMutexParam(builder, vector);
}

void NodeStateCalcStepMutexParam::onRead(const std::string& address, const Variant*,
                                         const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  flatbuffers::FlatBufferBuilder builder(BUILDER_SIZE);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::StateCalcStepMutexParam> root;
  createFB(builder, step, root);
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeStateCalcStepMutexParam::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string stepName;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, stepName, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  sendMetaData(typeAddressOf(state_calc_steps::CALC_STEP_MUTEX_PARA), m_metaData, callback, std::string(), false);
}

// --- one step type ---------------------------------------------------------

NodeStateCalcSingleStep::NodeStateCalcSingleStep(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr), m_params(providerMgr), m_mutexParam(providerMgr) {
  m_metaData.description = "Data of an available calculation step";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeStateCalcSingleStep::getTypeInformation() const {
  return {{std::string(state_calc_steps::ALL_CALC_STEPS) + "/calc-step-name", BFBS}};
}

bool NodeStateCalcSingleStep::createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep*& step,
                                       const std::string& name, flatbuffers::Offset<fb::StateCalcSingleStep>& offset,
                                       const ResponseCallback& callback) {
  const auto nameText = builder.CreateString(name);
  const char* desc = step->getDescription();
  const char* docu = step->getDocuRef();
  const auto description = builder.CreateString(desc != nullptr ? desc : "");
  const auto docuRef = builder.CreateString(docu != nullptr ? docu : "");
  const auto inputs = builder.CreateVector(convertEnumDataID(step->getInputs()));
  const auto outputs = builder.CreateVector(convertEnumDataID(step->getOutputs()));
  flatbuffers::Offset<fb::StateCalcStepParams> params;
  if (!m_params.createFB(builder, step, params, callback)) {
    SYNC_TRACE_ERR("Calc step param flatbuffer creation failed.");
    return false;
  }
  flatbuffers::Offset<fb::StateCalcStepMutexParam> mutex;
  m_mutexParam.createFB(builder, step, mutex);
  offset = fb::CreateStateCalcSingleStep(builder, nameText, description, docuRef, inputs, outputs, params, mutex);
  return true;
}

void NodeStateCalcSingleStep::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, name, step, callback) != DL_OK) return;
  flatbuffers::FlatBufferBuilder builder(BUILDER_SIZE);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::StateCalcSingleStep> offset;
  if (!createFB(builder, step, name, offset, callback)) {
    SYNC_TRACE_ERR("Single calc step flatbuffer creation failed.");
    return;
  }
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

void NodeStateCalcSingleStep::onBrowse(const std::string&, const ResponseCallback& callback) {
  motion::core::IObjFactory* factory = objFactory();
  if (factory == nullptr) {
    answerNoFactory(callback);
    return;
  }
  answerStrings(callback, factory->browseObj(motion::core::ObjFactoryType::CALCULATION_STEP));
}

void NodeStateCalcSingleStep::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, name, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  sendMetaData(typeAddressOf(std::string(state_calc_steps::ALL_CALC_STEPS) + "/calc-step-name"), m_metaData, callback,
               std::string(), true);
}

// --- the catalogue ---------------------------------------------------------

NodeStateCalcSteps::NodeStateCalcSteps(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr), m_singleStep(providerMgr) {
  m_metaData.description = "Data of all available calculation steps";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  m_metaData.flags = OP_READ;
}

bool NodeStateCalcSteps::createFB(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<fb::StateCalcSteps>& offset,
                                  const ResponseCallback& callback) {
  motion::core::IObjFactory* factory = objFactory();
  if (factory == nullptr) {
    answerNoFactory(callback);
    return false;
  }
  std::vector<flatbuffers::Offset<fb::StateCalcSingleStep>> entries;
  for (const std::string& name : factory->browseObj(motion::core::ObjFactoryType::CALCULATION_STEP)) {
    // A step type removed since the listing fails the read (answered).
    const ICalculationStep* step = nullptr;
    if (getSystemCalcStepByName(name, step, callback) != DL_OK) return false;
    flatbuffers::Offset<fb::StateCalcSingleStep> entry;
    if (!m_singleStep.createFB(builder, step, name, entry, callback)) {
      SYNC_TRACE_ERR("Single calc step flatbuffer creation failed.");
      return false;
    }
    entries.push_back(entry);
  }
  const auto steps = builder.CreateVector(entries);
  offset = fb::CreateStateCalcSteps(builder, steps);
  return true;
}

void NodeStateCalcSteps::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(BUILDER_SIZE);
  builder.ForceDefaults(true);
  flatbuffers::Offset<fb::StateCalcSteps> offset;
  if (!createFB(builder, offset, callback)) {
    SYNC_TRACE_ERR("Calc steps flatbuffer creation failed.");
    return;
  }
  builder.Finish(offset);
  answerFlatbuffer(callback, builder);
}

void NodeStateCalcSteps::onMetadata(const std::string&, const ResponseCallback& callback) {
  sendMetaData(typeAddressOf(state_calc_steps::ALL_CALC_STEPS), m_metaData, callback, std::string(), true);
}

// --- description, documentation reference, inputs, outputs ---------------

NodeStateCalcStepSubNodes::NodeStateCalcStepSubNodes(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "collection of nodes in a single available calculation step";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath.clear();
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

std::uint32_t NodeStateCalcStepSubNodes::getCalcStepSubNodeType(const std::string& address) {
  if (endsWith(address, uri_parts::DESCRIPTION)) return 0;
  if (endsWith(address, uri_parts::DOC_REF)) return 1;
  if (endsWith(address, uri_parts::INPUTS)) return 2;
  return 3;
}

void NodeStateCalcStepSubNodes::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::string name;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, name, step, callback) != DL_OK) return;
  const std::uint32_t kind = getCalcStepSubNodeType(address);
  if (kind == 0 || kind == 1) {
    const char* text = kind == 0 ? step->getDescription() : step->getDocuRef();
    Variant v;
    v.setValue(std::string(text != nullptr ? text : ""));
    callback(DL_OK, &v);
    return;
  }
  answerInt8s(callback, convertEnumDataID(kind == 2 ? step->getInputs() : step->getOutputs()));
}

void NodeStateCalcStepSubNodes::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  const ICalculationStep* step = nullptr;
  if (getCalcStepCalcStepNameByAddress(address, name, step, callback) != DL_OK) {
    SYNC_TRACE_ERR("Address or handle invalid!");
    return;
  }
  const std::uint32_t kind = getCalcStepSubNodeType(address);
  sendMetaData(kind < 2 ? "types/datalayer/string" : "types/datalayer/array-of-int8", m_metaData, callback,
               std::string(), false);
}

}  // namespace motion::sync::provider
