#pragma once
// State of a calculation pipeline: its lock state and the diagnoses of its
// last validation, refreshed by the read when the pipeline is idle.

#include <memory>
#include <string>

#include "impl/provider/nodes/node_base.h"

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
                std::shared_ptr<ICalculationPipeline> pipeline, std::uint32_t& root);
  // The configuration address of the pipeline named by a state address.
  static std::string configAddressOf(const std::string& address, const std::string& pipelineName);
};

}  // namespace motion::sync::provider
