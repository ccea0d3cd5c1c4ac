// Dry run of a calculation pipeline and the single-pipeline state node that
// embeds it.

#include <flatbuffers/flatbuffers.h>

#include <cmath>
#include <vector>

#include "axsStateCalcPipelineInputs_generated.h"
#include "axsStateCalcSinglePipeline_generated.h"
#include "impl/provider/nodes/state/node_state_pipeline.h"
#include "metadata_generated.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/frame.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/sync/node_addresses.h"
#include "pipelineValidation_generated.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::sync::provider {

namespace dc = diag_codes;
namespace dl = comm::datalayer;

namespace {
constexpr std::int8_t NODE_CLASS_METHOD = 1;
constexpr std::uint32_t DETAIL_MULTI_MASTER = 0x0C550535u;
constexpr std::uint32_t DETAIL_NO_OBJECT = 0x0C560000u;
constexpr const char* FLOAT64_TYPE = "types/datalayer/float64";

// Returns the input table inside the Variant's own memory, or null for anything but a well-formed
// buffer. Type, pointer and size are checked first because the verifier needs a real memory range;
// the verifier then checks that the offsets stay inside it, which the accessors rely on. Nothing
// is copied, so the table must not be used after the Variant's data is gone.
const fbtypes::AxsStateCalcPipelineInputs* verifyInputs(const Variant* v) {
  if (v == nullptr || v->getType() != dl::VariantType::FLATBUFFERS || v->getData() == nullptr || v->getSize() == 0) {
    return nullptr;
  }
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v->getData()), v->getSize());
  if (!fbtypes::VerifyAxsStateCalcPipelineInputsBuffer(verifier)) return nullptr;
  return fbtypes::GetAxsStateCalcPipelineInputs(v->getData());
}
}  // namespace

NodeAxsStateCalcPipelineRun::NodeAxsStateCalcPipelineRun(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "run calculation pipeline";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_METHOD;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsStateCalcPipelineRun::getTypeInformation() const {
  return {{axs_state::PIPELINE_RUN_PIPELINE, BFBS}};
}

namespace {
// The argument reader of both pipeline nodes; `mainCode` is the main
// diagnosis of a refused argument, which differs between them.
DlResult readPipelineInputs(const Variant* argument, motion::core::IObj*& master, SyncMode& syncMode,
                            std::vector<InputValueData>& inputs, const ResponseCallback& callback,
                            std::uint32_t mainCode) {
  // A read without argument is valid. The outputs keep what the caller preset: no master,
  // SYNC_ABSOLUTE and no input values.
  if (argument == nullptr) return DL_OK;
  const fbtypes::AxsStateCalcPipelineInputs* table = verifyInputs(argument);
  if (table == nullptr) {
    // The only refusal that uses mainCode; the later ones report MAIN_PIPELINE for both nodes.
    sendError(callback, DL_TYPE_MISMATCH, mainCode, dc::DETAIL_DEFAULT, "%s",
              "Invalid type given (expected input flatbuffer for reading pipeline)");
    return DL_TYPE_MISMATCH;
  }
  // Two or more names are refused and exactly one is looked up. An absent or empty list leaves
  // master as it was.
  if (table->masters() != nullptr && table->masters()->size() > 1) {
    sendError(callback, DL_UNSUPPORTED, dc::MAIN_PIPELINE, DETAIL_MULTI_MASTER, "%s",
              "multi-master input not yet supported");
    return DL_UNSUPPORTED;
  }
  if (table->masters() != nullptr && table->masters()->size() == 1) {
    const flatbuffers::String* n = table->masters()->Get(0);
    // A null entry becomes an empty name and goes through the same lookup as any other.
    const std::string name = n != nullptr ? n->str() : std::string();
    motion::core::IObj* found = nullptr;
    const DlResult r = NodeBase::getObjectByName(name, found);
    // An object counts as not found either by the explicit code or by a successful result with a
    // null pointer. This test comes before the general one, so that a wrong name is reported as
    // such and not as an interface fault. Failure codes are negative once cast to int32:
    // 0x80000001, for example, becomes -2147483647.
    if (r == static_cast<uint32_t>(DL_INVALID_ADDRESS) || (static_cast<int32_t>(r) >= 0 && found == nullptr)) {
      sendError(callback, DL_INVALID_ADDRESS, dc::MAIN_PIPELINE, DETAIL_NO_OBJECT, "axis object not found: %s",
                name.c_str());
      return DL_INVALID_ADDRESS;
    }
    if (static_cast<int32_t>(r) < 0) {
      sendError(callback, r, dc::MAIN_PIPELINE, dc::DETAIL_INTERFACE, "%s", "Invalid objManager");
      return r;
    }
    // Assigned only after a successful lookup, so a refused name leaves the caller's pointer
    // unchanged.
    master = found;
  }
  // The byte goes on unchecked; the dry run refuses values that are not finite.
  if (flatbuffers::IsFieldPresent(table, fbtypes::AxsStateCalcPipelineInputs::VT_SYNCMODE)) {
    // Reached only when the field is in the buffer. Without that test the schema default would
    // replace the mode the caller preset.
    syncMode = static_cast<SyncMode>(static_cast<std::uint8_t>(table->syncMode()));
  }
  if (table->values() != nullptr) {
    // Values are appended in the client's order, so value i of the request is value i of the dry
    // run. Their number is not checked here.
    for (flatbuffers::uoffset_t i = 0; i < table->values()->size(); ++i) inputs.push_back({table->values()->Get(i)});
  }
  return DL_OK;
}
}  // namespace

DlResult NodeAxsStateCalcPipelineRun::readInputFB(const Variant* argument, motion::core::IObj*& master,
                                                  SyncMode& syncMode, std::vector<InputValueData>& inputs,
                                                  const ResponseCallback& callback) {
  return readPipelineInputs(argument, master, syncMode, inputs, callback, dc::MAIN_PIPELINE);
}

// Does the dry run for both pipeline nodes. A negative result means the callback has been used and
// the caller must not answer again. DL_OK does not prove that a run took place, as the skipped
// cases below return it too and leave result untouched.
DlResult NodeAxsStateCalcPipelineRun::createFB(const ResponseCallback& callback, double& result,
                                               std::shared_ptr<ICalculationPipeline> pipeline,
                                               const std::vector<InputValueData>& inputs, motion::core::IObj* master,
                                               motion::core::IObj* slave, SyncMode syncMode) {
  // A run needs a master or at least one input value. With neither, result keeps the caller's 0.0,
  // and a read with no argument on the run node therefore answers 0.0 with DL_OK.
  if (pipeline == nullptr || (master == nullptr && inputs.empty())) return DL_OK;
  // An unvalidated pipeline is skipped rather than refused; the reasons are found in the
  // validation table.
  if (pipeline->getState() == PIPELINE_NOT_VALID) return DL_OK;
  Frame& frame = Frame::getInstance();
  if (frame.getSysIF() == nullptr) {
    sendError(callback, DL_INVALID_HANDLE, dc::MAIN_PIPELINE, dc::DETAIL_INTERFACE, "%s",
              "Invalid motion system interface");
    return DL_INVALID_HANDLE;
  }
  motion::core::IMotionExt* ext = frame.getMotionExtIF();
  // Unlike the system interface above, a missing extension or object manager is no error: the run
  // goes on without a master.
  motion::core::obj_manager::IObjectManager* objects = ext != nullptr ? ext->getObjManager() : nullptr;
  // The master's registered name, looked up again as an axis: a kinematics
  // or an object no longer registered runs without master.
  std::string masterName;
  if (master != nullptr && objects != nullptr) {
    // The name is tested before the assignment because a std::string must not be built from a null
    // pointer.
    if (const char* registered = objects->getObjectName(master); registered != nullptr) masterName = registered;
  }
  // The dry run takes a pointer and a count, so the wrapped values are copied into a plain array
  // of double that lives until the call returns.
  std::vector<double> values;
  values.reserve(inputs.size());
  for (const auto& v : inputs) values.push_back(v.value);
  Context ctx = makeContext(nullptr);
  // Remains 0.0 when there is no slave, when the slave is not an axis, or when the axis has no
  // data.
  double slavePos = 0.0;
  motion::core::IObjAxs* axs = slave != nullptr ? slave->toIObjAxs() : nullptr;
  if (axs != nullptr && axs->getData() != nullptr) slavePos = axs->getData()->getIpoPos();
  motion::core::IObj* masterAxis = nullptr;
  if (objects != nullptr && !masterName.empty()) {
    masterAxis = objects->findObject(masterName.c_str(), motion::core::ObjectType::Axis);
    // Checks the found object once more by type and by conversion, and drops it if either fails. A
    // null master is passed on to the dry run and does not end the request here.
    if (masterAxis != nullptr &&
        (masterAxis->getObjectType() != motion::core::ObjectType::Axis || masterAxis->toIObjAxs() == nullptr)) {
      masterAxis = nullptr;
    }
  }
  // On failure the diagnosis is read from ctx below, so the same context has to be passed to the
  // run and to the error answer.
  const MotionResult r = CalcPipelineHelper::doDryRun(*pipeline, &result, ctx, syncMode, slavePos, masterAxis,
                                                      values.data(), values.size(), DYN_SYNC_DIRECTION_0);
  if (isMotionFailure(r)) {
    // The text goes through "%s" so that a percent sign in it is not taken as a format directive.
    sendError(callback, DL_SUBMODULE_FAILURE, ctx.m_diagMain, ctx.m_diagDetail, "%s", ctx.m_diagText);
    return DL_SUBMODULE_FAILURE;
  }
  return DL_OK;
}

// Answers the callback once on every path: the address lookup, readInputFB and createFB are each
// expected to have answered when they fail, so the handler just returns.
void NodeAxsStateCalcPipelineRun::onRead(const std::string& address, const Variant* data,
                                         const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  // The result of the following lookup is dropped. If the pointer stays null, createFB runs with a
  // slave position of 0.0.
  motion::core::IObj* slave = nullptr;
  (void)getObject(address, slave);
  motion::core::IObj* master = nullptr;
  SyncMode mode = SYNC_ABSOLUTE;
  std::vector<InputValueData> inputs;
  if (static_cast<int32_t>(readInputFB(data, master, mode, inputs, callback)) < 0) return;
  double result = 0.0;
  if (static_cast<int32_t>(createFB(callback, result, pipeline, inputs, master, slave, mode)) < 0) return;
  Variant value;
  value.setValue(result);
  callback(DL_OK, &value);
}

// Builds metadata with two type references, one for the argument of a read and one for its answer,
// whereas the sendMetaData calls of the other nodes pass a single type address.
void NodeAxsStateCalcPipelineRun::createMetaDataMine(const std::string& inputType, const std::string& outputType,
                                                     const MetaDataInfo& info, const ResponseCallback& callback,
                                                     bool browse) {
  flatbuffers::FlatBufferBuilder b;
  // This table is finished before the first string is created, and the metadata table is opened
  // only when all its parts exist. The builder allows neither a second table nor a string while a
  // table is open.
  dl::AllowedOperationsBuilder ops(b);
  // Only flags that are set are written. For the dry-run node flags is OP_READ and browse is
  // false, so read is the one operation added as true.
  if ((info.flags & OP_READ) != 0) ops.add_read(true);
  if ((info.flags & OP_WRITE) != 0) ops.add_write(true);
  if ((info.flags & OP_CREATE) != 0) ops.add_create(true);
  if ((info.flags & OP_DELETE) != 0) ops.add_delete_(true);
  ops.add_browse(browse);
  const auto operations = ops.Finish();
  const auto description = b.CreateString(info.description);
  const auto url = b.CreateString(info.descriptionUrl);
  std::vector<flatbuffers::Offset<dl::Reference>> refs = {
      dl::CreateReferenceDirect(b, "readInType", inputType.c_str()),
      dl::CreateReferenceDirect(b, "readOutType", outputType.c_str())};
  // FlatBuffers finds keyed entries by binary search, which needs them sorted. The call reorders
  // refs itself and then writes the vector.
  const auto references = b.CreateVectorOfSortedTables(&refs);
  dl::MetadataBuilder m(b);
  // Class 0 is not written, so a reader sees the schema default.
  if (info.nodeClass != 0) m.add_nodeClass(static_cast<dl::NodeClass>(info.nodeClass));
  m.add_operations(operations);
  m.add_description(description);
  m.add_descriptionUrl(url);
  m.add_references(references);
  b.Finish(m.Finish());
  answerFlatbuffer(callback, b);
}

void NodeAxsStateCalcPipelineRun::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  createMetaDataMine(typeAddressOf(axs_state::PIPELINE_RUN_PIPELINE), FLOAT64_TYPE, m_metaData, callback, false);
}

// ---- single pipeline ----

NodeAxsStateCalcPipeline::NodeAxsStateCalcPipeline(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr), m_validation(providerMgr), m_run(providerMgr) {
  m_metaData.description = "calculation pipeline of an axis";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_RESOURCE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsStateCalcPipeline::getTypeInformation() const { return {{axs_state::SINGLE_PIPELINE, BFBS}}; }

// Translates the pipeline's own state into the schema's enum. The default branch takes the
// locked-for-run state and every value without a case, so a newly added state would be shown as
// locked for run until it gets its own case.
std::int32_t NodeAxsStateCalcPipeline::convertPipelineState(std::uint32_t state) {
  switch (state) {
    case PIPELINE_NOT_VALID:
      return fbtypes::CalcPipelineState_UNVALIDATED;
    case PIPELINE_LOCKED_FOR_EDIT:
      return fbtypes::CalcPipelineState_LOCKED_FOR_EDIT;
    case PIPELINE_VALID:
      return fbtypes::CalcPipelineState_VALID;
    default:
      return fbtypes::CalcPipelineState_LOCKED_FOR_RUN;
  }
}

DlResult NodeAxsStateCalcPipeline::readInputFB(const Variant* argument, motion::core::IObj*& master,
                                               SyncMode& syncMode, std::vector<InputValueData>& inputs,
                                               const ResponseCallback& callback) {
  // Shares the reader with the dry-run node and differs only in the main code for an argument of
  // the wrong type.
  return readPipelineInputs(argument, master, syncMode, inputs, callback, dc::MAIN_NOT_IMPLEMENTED);
}

// Looks for the master the axis is coupled to, for requests that name none. Each early return
// leaves master as it was and sends no answer, because an axis without a master is a normal case
// here.
void NodeAxsStateCalcPipeline::getMasterBySlave(const std::string& address, motion::core::IObj*& master) {
  motion::core::IObj* slave = nullptr;
  if (static_cast<int32_t>(getObject(address, slave)) < 0 || slave == nullptr) return;
  motion::core::IObjSlave* coupling = slave->getSlave();
  // A kinematics master is passed over, in keeping with the dry run, which accepts only an axis as
  // master.
  if (coupling == nullptr || !coupling->hasMaster() || coupling->hasKinMaster()) return;
  const char* name = coupling->getMasterName(0);
  if (name == nullptr || *name == '\0') return;
  motion::core::IObj* found = nullptr;
  if (static_cast<int32_t>(getObjectByName(name, found)) < 0 || found == nullptr) return;
  master = found;
}

// Returns false only after the callback has been used, so onRead must then return without
// answering. The steps that can fail, reading the argument and the dry run, come before anything
// is written to the builder.
bool NodeAxsStateCalcPipeline::createFB(flatbuffers::FlatBufferBuilder& builder, const std::string& address,
                                        const std::string& pipelineName, std::shared_ptr<ICalculationPipeline> pipeline,
                                        std::uint32_t& root, const Variant* argument,
                                        const ResponseCallback& callback) {
  motion::core::IObj* slave = nullptr;
  (void)getObject(address, slave);
  motion::core::IObj* master = nullptr;
  SyncMode mode = SYNC_ABSOLUTE;
  std::vector<InputValueData> inputs;
  if (static_cast<int32_t>(readInputFB(argument, master, mode, inputs, callback)) < 0) return false;
  // A master named in the request takes precedence over the coupled one. The coupled master is
  // also filled in when the request gives values but no master.
  if (master == nullptr) getMasterBySlave(address, master);
  double result = 0.0;
  // Works on the state the pipeline has before the validation below; if that is
  // PIPELINE_NOT_VALID, the run is skipped and result stays 0.0.
  if (static_cast<int32_t>(m_run.createFB(callback, result, pipeline, inputs, master, slave, mode)) < 0) return false;
  const auto name = builder.CreateString(pipelineName);
  flatbuffers::Offset<fbtypes::PipelineValidation> validation;
  // The validation may lock and release the pipeline and so change its state. The state is
  // therefore read afterwards, so that it fits the diagnoses in the same answer.
  m_validation.createFB(builder, address, pipeline, validation);
  const auto state = static_cast<fbtypes::CalcPipelineState>(convertPipelineState(pipeline->getState()));
  // Only the bare offset number is handed out, since root is a plain integer; onRead wraps it in a
  // typed offset again for Finish. The number has meaning only within this builder.
  root = fbtypes::CreateAxsStateCalcSinglePipeline(builder, name, state,
                                                   validation,
                                                   pipeline->isBuiltInPipeline(), result)
             .o;
  return true;
}

void NodeAxsStateCalcPipeline::onRead(const std::string& address, const Variant* data,
                                      const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  // Keeps values that equal their schema default in the buffer, such as a result of 0.0 if that is
  // the default.
  builder.ForceDefaults(true);
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  std::uint32_t root = 0;
  if (!createFB(builder, address, name, pipeline, root, data, callback)) return;
  builder.Finish(flatbuffers::Offset<fbtypes::AxsStateCalcSinglePipeline>(root));
  answerFlatbuffer(callback, builder);
}

// Needs only the axis' manager, not a pipeline, because it lists the names of all pipelines the
// manager holds.
void NodeAxsStateCalcPipeline::onBrowse(const std::string& address, const ResponseCallback& callback) {
  CalculationPipelineMgr* manager = nullptr;
  if (getAxisPipelineManagerByAddress(address, manager, callback) != DL_OK) return;
  std::vector<std::string> names;
  manager->getPipelineNames(names);
  answerStrings(callback, names);
}

void NodeAxsStateCalcPipeline::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(axs_state::SINGLE_PIPELINE), m_metaData, callback, std::string(), true);
}

}  // namespace motion::sync::provider
