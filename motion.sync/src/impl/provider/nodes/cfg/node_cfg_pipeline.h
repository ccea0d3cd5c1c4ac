#pragma once
// Configuration nodes of the calculation pipelines of an axis: all
// pipelines, one pipeline, its steps, one step, a step's type and inputs,
// all parameters of a step and one parameter.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "impl/provider/nodes/cfg/node_cfg_base.h"

namespace flatbuffers {
class FlatBufferBuilder;
template <typename T>
struct Offset;
}  // namespace flatbuffers

namespace motion::sync::fbtypes {
struct AxsCfgCalcPipeline;
struct AxsCfgCalcPipelineAll;
struct AxsCfgCalcStep;
struct AxsCfgCalcStepAll;
struct AxsCfgCalcStepParam;
struct AxsCfgCalcStepParamAll;
}  // namespace motion::sync::fbtypes

namespace motion::sync::provider {

class NodeAxsCfgCalcPipelineParam : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineParam(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineParam() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const std::pair<const std::string, SingleParam>& parameter,
                flatbuffers::Offset<fbtypes::AxsCfgCalcStepParam>& offset, DiagCollector& collector,
                const std::string& objectName);
  bool unpackFlatBuffer(const fbtypes::AxsCfgCalcStepParam* table, const ICalculationStep& step, std::string& name,
                        ParamVariant& value, DiagCollector& collector, const std::string& objectName);
  bool writeParamToStep(const std::string& name, const ParamVariant& value, ICalculationStep& step,
                        DiagCollector& collector, const std::string& objectName);
};

class NodeAxsCfgCalcPipelineParamAll : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineParamAll(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineParamAll() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep& step,
                flatbuffers::Offset<fbtypes::AxsCfgCalcStepParamAll>& offset, DiagCollector& collector,
                const std::string& objectName);
  bool writeParamsByFBS(const fbtypes::AxsCfgCalcStepParamAll* table, ICalculationStep& step,
                        DiagCollector& collector, const std::string& objectName);

 private:
  NodeAxsCfgCalcPipelineParam m_param;
};

class NodeAxsCfgCalcPipelineStep : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineStep(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineStep() override = default;
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, std::uint32_t stepId, const ICalculationStep& step,
                const std::vector<InputData>& inputs, flatbuffers::Offset<fbtypes::AxsCfgCalcStep>& out,
                DiagCollector& diag, const std::string& context);
  bool addStepToPipeline(const fbtypes::AxsCfgCalcStep* table, const std::string& type, std::uint32_t stepId,
                         const std::shared_ptr<ICalculationPipeline>& pipeline, DiagCollector& diag,
                         const std::string& context);

 private:
  NodeAxsCfgCalcPipelineParamAll m_params;
};

class NodeAxsCfgCalcPipelineStepAll : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineStepAll(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineStepAll() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const std::shared_ptr<ICalculationPipeline>& pipeline,
                flatbuffers::Offset<fbtypes::AxsCfgCalcStepAll>& out, DiagCollector& diag,
                const std::string& context);
  bool addStepsToPipeline(const fbtypes::AxsCfgCalcStepAll* table,
                          const std::shared_ptr<ICalculationPipeline>& pipeline, DiagCollector& diag,
                          const std::string& context);

 private:
  NodeAxsCfgCalcPipelineStep m_step;
};

class NodeAxsCfgCalcPipeline : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipeline(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipeline() override = default;
  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const std::string& name,
                const std::shared_ptr<ICalculationPipeline>& pipeline,
                flatbuffers::Offset<fbtypes::AxsCfgCalcPipeline>& offset, DiagCollector& collector,
                const std::string& address);

 private:
  NodeAxsCfgCalcPipelineStepAll m_steps;
};

class NodeAxsCfgCalcPipelineAll : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineAll(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineAll() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  bool createFB(flatbuffers::FlatBufferBuilder& builder, const CalculationPipelineMgr& manager,
                flatbuffers::Offset<fbtypes::AxsCfgCalcPipelineAll>& offset, DiagCollector& collector,
                const std::string& address);

 private:
  NodeAxsCfgCalcPipeline m_pipeline;
};

class NodeAxsCfgCalcPipelineType : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineType(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineType() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

class NodeAxsCfgCalcPipelineInputs : public NodeCfgBase {
 public:
  explicit NodeAxsCfgCalcPipelineInputs(IProviderMgr& mgr);
  ~NodeAxsCfgCalcPipelineInputs() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
};

}  // namespace motion::sync::provider
