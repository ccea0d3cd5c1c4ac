#pragma once
// State of a calculation pipeline: its lock state and the diagnoses of its
// last validation, refreshed by the read when the pipeline is idle.

#include <memory>
#include <string>
#include <vector>

#include "impl/provider/nodes/node_base.h"

namespace flatbuffers {
template <typename T>
struct Offset;
}  // namespace flatbuffers

namespace motion::sync::fbtypes {
struct PipelineValidation;
}  // namespace motion::sync::fbtypes

namespace motion::sync {
// One master input value a client hands to a dry run.
struct InputValueData {
  double value = 0.0;
};
}  // namespace motion::sync

namespace motion::sync::provider {

class NodeAxsStateCalcPipelineState : public NodeStateBase {
 public:
  explicit NodeAxsStateCalcPipelineState(IProviderMgr& providerMgr);
  ~NodeAxsStateCalcPipelineState() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

// Collection of an axis' pipelines; answers metadata only.
class NodeAxsStateCalcAllPipelines : public NodeStateBase {
 public:
  explicit NodeAxsStateCalcAllPipelines(IProviderMgr& providerMgr);
  ~NodeAxsStateCalcAllPipelines() override = default;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsStateCalcPipelineBuiltIn : public NodeStateBase {
 public:
  explicit NodeAxsStateCalcPipelineBuiltIn(IProviderMgr& providerMgr);
  ~NodeAxsStateCalcPipelineBuiltIn() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsStateCalcPipelineValidation : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "pipelineValidation.bfbs";

  explicit NodeAxsStateCalcPipelineValidation(IProviderMgr& providerMgr);
  ~NodeAxsStateCalcPipelineValidation() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  // Validates again when the pipeline is idle (under its configuration
  // address, so its intermediate results stay published) and writes the
  // PipelineValidation table of the last validation.
  void createFB(flatbuffers::FlatBufferBuilder& builder, const std::string& address,
                std::shared_ptr<ICalculationPipeline> pipeline,
                flatbuffers::Offset<fbtypes::PipelineValidation>& root);
};

// Dry run of a pipeline on master values a client gives; answers a float64.
class NodeAxsStateCalcPipelineRun : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "axsStateCalcPipelineInputs.bfbs";

  explicit NodeAxsStateCalcPipelineRun(IProviderMgr& providerMgr);
  ~NodeAxsStateCalcPipelineRun() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // Not negative on success; otherwise the request has been answered.
  DlResult readInputFB(const Variant* argument, motion::core::IObj*& master, SyncMode& syncMode,
                       std::vector<InputValueData>& inputs, const ResponseCallback& callback);
  // DL_OK when it ran or had nothing to run; negative after answering.
  DlResult createFB(const ResponseCallback& callback, double& result, std::shared_ptr<ICalculationPipeline> pipeline,
                    const std::vector<InputValueData>& inputs, motion::core::IObj* master, motion::core::IObj* slave,
                    SyncMode syncMode);
  void createMetaDataMine(const std::string& inputType, const std::string& outputType, const MetaDataInfo& info,
                          const ResponseCallback& callback, bool browse);
};

// One pipeline of an axis: name, state, validation, built-in flag and the
// dry-run output of the given or current master values.
class NodeAxsStateCalcPipeline : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "axsStateCalcSinglePipeline.bfbs";

  explicit NodeAxsStateCalcPipeline(IProviderMgr& providerMgr);
  ~NodeAxsStateCalcPipeline() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const std::string& address, const std::string& pipelineName,
                std::shared_ptr<ICalculationPipeline> pipeline, std::uint32_t& root, const Variant* argument,
                const ResponseCallback& callback);
  DlResult readInputFB(const Variant* argument, motion::core::IObj*& master, SyncMode& syncMode,
                       std::vector<InputValueData>& inputs, const ResponseCallback& callback);
  void getMasterBySlave(const std::string& address, motion::core::IObj*& master);
  static std::int32_t convertPipelineState(std::uint32_t state);

 private:
  NodeAxsStateCalcPipelineValidation m_validation;
  NodeAxsStateCalcPipelineRun m_run;
};

}  // namespace motion::sync::provider
