#pragma once
// The system-wide catalogue of calculation-step types below
// "motion/state/calculation-steps": every step type the object factory
// knows, with its texts, input and output kinds, parameters and mutually
// exclusive parameter groups. The nodes keep nothing: each request asks the
// factory and a fresh parameter handler of the step type anew.

#include <cstdint>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "impl/provider/nodes/node_base.h"
#include "motion/sync/i_calculation_step.h"

namespace motion::sync::fbtypes {
enum ParameterType : std::int8_t;
struct StateCalcStepSingleParam;
struct StateCalcStepParams;
struct StateCalcStepMutexParam;
struct StateCalcSingleStep;
struct StateCalcSteps;
}  // namespace motion::sync::fbtypes

namespace motion::sync::provider {

// Diagnosis of the parameter nodes' refusals.
inline constexpr std::uint32_t MAIN_CALC_STEP_PARAM = 0x090F0506;

class NodeStateCalcStepSingleParam : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "stateCalcStepSingleParam.bfbs";

  explicit NodeStateCalcStepSingleParam(IProviderMgr& providerMgr);
  ~NodeStateCalcStepSingleParam() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // False once the request has been answered with an error.
  bool createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep* step,
                const std::string& parameterName, flatbuffers::Offset<fbtypes::StateCalcStepSingleParam>& offset,
                const ResponseCallback& callback);
  bool getParameterType(fbtypes::ParameterType& type, std::uint64_t alternative);
};

class NodeStateCalcStepParams : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "stateCalcStepParams.bfbs";

  explicit NodeStateCalcStepParams(IProviderMgr& providerMgr);
  ~NodeStateCalcStepParams() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // False once the request has been answered with an error; offset untouched.
  bool createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep* step,
                flatbuffers::Offset<fbtypes::StateCalcStepParams>& offset, const ResponseCallback& callback);

 private:
  NodeStateCalcStepSingleParam m_singleParam;
};

class NodeStateCalcStepParamSubNodes : public NodeStateBase {
 public:
  explicit NodeStateCalcStepParamSubNodes(IProviderMgr& providerMgr);
  ~NodeStateCalcStepParamSubNodes() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // False once the request has been answered with an error.
  bool checkAddressValid(const std::string& address, SingleParam& param, const ResponseCallback& callback);
  // 0 description, 1 mandatory, 2 type, 3 unit, 4 anything else.
  static std::uint32_t getCalcStepParamSubNodeType(const std::string& address);

  static const std::vector<std::string> m_singleParamNodes;
};

class NodeStateCalcStepMutexParam : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "stateCalcStepMutexParam.bfbs";

  explicit NodeStateCalcStepMutexParam(IProviderMgr& providerMgr);
  ~NodeStateCalcStepMutexParam() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  void createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep* step,
                flatbuffers::Offset<fbtypes::StateCalcStepMutexParam>& root);
};

class NodeStateCalcSingleStep : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "stateCalcSingleStep.bfbs";

  explicit NodeStateCalcSingleStep(IProviderMgr& providerMgr);
  ~NodeStateCalcSingleStep() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;

  // False once the request has been answered with an error.
  bool createFB(flatbuffers::FlatBufferBuilder& builder, const ICalculationStep*& step, const std::string& name,
                flatbuffers::Offset<fbtypes::StateCalcSingleStep>& offset, const ResponseCallback& callback);

 private:
  NodeStateCalcStepParams m_params;
  NodeStateCalcStepMutexParam m_mutexParam;
};

class NodeStateCalcSteps : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "stateCalcSteps.bfbs";

  explicit NodeStateCalcSteps(IProviderMgr& providerMgr);
  ~NodeStateCalcSteps() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // False once the request has been answered with an error.
  bool createFB(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<fbtypes::StateCalcSteps>& offset,
                const ResponseCallback& callback);

 private:
  NodeStateCalcSingleStep m_singleStep;
};

class NodeStateCalcStepSubNodes : public NodeStateBase {
 public:
  explicit NodeStateCalcStepSubNodes(IProviderMgr& providerMgr);
  ~NodeStateCalcStepSubNodes() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // 0 description, 1 documentation reference, 2 inputs, 3 outputs.
  static std::uint32_t getCalcStepSubNodeType(const std::string& address);
};

}  // namespace motion::sync::provider
