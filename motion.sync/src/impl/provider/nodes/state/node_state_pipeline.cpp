/*
 * Answers requests for a calculation pipeline's state, built-in flag and validation, and metadata
 * alone for the collection of an axis' pipelines. Each handler resolves the address first and
 * stops unless it gets DL_OK, leaving the error answer to the resolving helper. State and flag go
 * out as plain values, the validation as a FlatBuffers table. Reading the validation is not
 * passive: it may lock and release the pipeline before the diagnoses are copied out.
 */
#include "impl/provider/nodes/state/node_state_pipeline.h"

#include <flatbuffers/flatbuffers.h>

#include "motion/sync/diag_collector.h"
#include "motion/sync/node_addresses.h"
#include "pipelineValidation_generated.h"

namespace motion::sync::provider {

NodeAxsStateCalcPipelineState::NodeAxsStateCalcPipelineState(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr) {
  m_metaData.description = "calculation pipeline state";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

void NodeAxsStateCalcPipelineState::onRead(const std::string& address, const Variant*,
                                           const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  Variant value;
  // The cast matches the int32 type that onMetadata names. This is the pipeline's own state
  // number, not the schema value that NodeAxsStateCalcPipeline gets from convertPipelineState.
  value.setValue(static_cast<std::int32_t>(pipeline->getState()));
  callback(DL_OK, &value);
}

void NodeAxsStateCalcPipelineState::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  sendMetaData("types/datalayer/int32", m_metaData, callback, std::string(), false);
}

NodeAxsStateCalcPipelineBuiltIn::NodeAxsStateCalcPipelineBuiltIn(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr) {
  m_metaData.description = "checks if the calculation pipeline is built-in";
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

void NodeAxsStateCalcPipelineBuiltIn::onRead(const std::string& address, const Variant*,
                                             const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  Variant value;
  // The return type of isBuiltInPipeline decides the type of the value, and onMetadata announces
  // bool8, so a change to one needs a change to the other.
  value.setValue(pipeline->isBuiltInPipeline());
  callback(DL_OK, &value);
}

NodeAxsStateCalcAllPipelines::NodeAxsStateCalcAllPipelines(IProviderMgr& providerMgr) : NodeStateBase(providerMgr) {
  m_metaData.description = "List of all calculation pipelines of an axis";
  m_metaData.descriptionUrl.clear();
  m_metaData.bfbsPath.clear();
  m_metaData.nodeClass = NODE_CLASS_COLLECTION;
  // No operation flag is set, in line with a class that overrides neither onRead nor onWrite.
  m_metaData.flags = 0;
}

void NodeAxsStateCalcAllPipelines::onMetadata(const std::string& address, const ResponseCallback& callback) {
  // The manager is not used further; looking it up only decides whether the address gets metadata
  // or an error.
  CalculationPipelineMgr* manager = nullptr;
  if (getAxisPipelineManagerByAddress(address, manager, callback) != DL_OK) return;
  sendMetaData("types/datalayer/array-of-string", m_metaData, callback, std::string(), true);
}

void NodeAxsStateCalcPipelineBuiltIn::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  sendMetaData("types/datalayer/bool8", m_metaData, callback, std::string(), false);
}

NodeAxsStateCalcPipelineValidation::NodeAxsStateCalcPipelineValidation(IProviderMgr& providerMgr)
    : NodeStateBase(providerMgr) {
  m_metaData.description = "pipeline validation";
  m_metaData.bfbsPath = BFBS;
  m_metaData.nodeClass = NODE_CLASS_VARIABLE;
  m_metaData.flags = OP_READ;
}

TypeInformation NodeAxsStateCalcPipelineValidation::getTypeInformation() const {
  return {{axs_state::PIPELINE_VALIDATION, BFBS}};
}

// Adds the table to the caller's builder without finishing it, so NodeAxsStateCalcPipeline can
// embed it in its own. The pipeline is used without a null check and must be resolved beforehand.
void NodeAxsStateCalcPipelineValidation::createFB(flatbuffers::FlatBufferBuilder& builder, const std::string& address,
                                                  std::shared_ptr<ICalculationPipeline> pipeline,
                                                  flatbuffers::Offset<fbtypes::PipelineValidation>& root) {
  // The edit lock is taken only to be released again, since the release does the validation. A
  // pipeline that is locked for run, or whose edit lock is refused, is left alone and the
  // diagnoses it already holds are reported. A successful lock must reach the release below, or
  // the pipeline would stay locked.
  if (pipeline->getState() != PIPELINE_LOCKED_FOR_RUN && pipeline->lockForEdit()) {
    // The state address has no "cfg": a validation under it would leave the
    // pipeline's intermediate-result providers withdrawn.
    std::string name;
    getUriPartName(address, uri_parts::PIPELINE, name);
    std::string cfgAddress = pipelineConfigAddress(address, name);
    // With no configuration address to be had, the state address is passed instead, so the lock is
    // given back in either case.
    pipeline->releaseAfterEdit(cfgAddress.empty() ? address : cfgAddress);
  }
  // Stays empty for a pipeline without diagnoses, which gives an empty vector rather than an
  // absent one.
  std::vector<flatbuffers::Offset<fbtypes::SinglePipelineValidation>> entries;
  for (const auto& diag : pipeline->getLastErrors().getAllDiag()) {
    const auto entity = builder.CreateString(diag.m_objName);
    const auto text = builder.CreateString(diag.m_text);
    entries.push_back(
        fbtypes::CreateSinglePipelineValidation(builder, diag.m_mainDiag, diag.m_detailDiag, entity, text));
  }
  const auto vector = builder.CreateVector(entries);
  root = fbtypes::CreatePipelineValidation(builder, vector);
}

void NodeAxsStateCalcPipelineValidation::onRead(const std::string& address, const Variant*,
                                                const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  flatbuffers::FlatBufferBuilder builder(1024);
  // Stores scalars even when they equal the schema default, so a diagnosis code with the default
  // value is still present in the buffer.
  builder.ForceDefaults(true);
  flatbuffers::Offset<fbtypes::PipelineValidation> root;
  createFB(builder, address, pipeline, root);
  builder.Finish(root);
  answerFlatbuffer(callback, builder);
}

void NodeAxsStateCalcPipelineValidation::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  std::shared_ptr<ICalculationPipeline> pipeline;
  if (getCalcPipelineByAddress(address, name, pipeline, callback) != DL_OK) return;
  sendMetaData(typeAddressOf(axs_state::PIPELINE_VALIDATION), m_metaData, callback, std::string(), true);
}

}  // namespace motion::sync::provider
