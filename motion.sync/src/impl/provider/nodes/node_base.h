#pragma once
// Base of every data-layer node of the synchronised-motion extension: the
// default answers, the metadata record, and the resolvers that find the
// axis, pipeline, step or profile of a concrete address. A resolver that
// fails has answered the request already; the node then stops.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"
#include "motion/core/i_obj.h"
#include "motion/core/object_type.h"
#include "motion/core/provider_new/i_node_base.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/unit.h"
#include "motion/sync/calc_step_param.h"
#include "motion/sync/calculation_pipeline_mgr.h"
#include "motion/sync/flexprofile_mgr.h"
#include "motion/sync/i_calculation_pipeline.h"
#include "motion/sync/i_flexprofile.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion/sync/types.h"

namespace flatbuffers {
class FlatBufferBuilder;
class String;
}  // namespace flatbuffers

namespace motion::core::cfg {
class IAxsCfg;
}

namespace motion::sync::data {
class IAxsFlexData;
}

namespace motion::sync::provider {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;
using motion::core::provider_new::IProviderMgr;
using motion::core::provider_new::MetaDataInfo;
using motion::core::provider_new::TypeInformation;

namespace diag_codes {
inline constexpr std::uint32_t MAIN_AXS_CFG = 0x090F0051;
inline constexpr std::uint32_t MAIN_NODE = 0x090F2001;
inline constexpr std::uint32_t MAIN_PIPELINE = 0x090F0504;
inline constexpr std::uint32_t MAIN_CALC_STEP = 0x090F0505;
inline constexpr std::uint32_t MAIN_NOT_IMPLEMENTED = 0x090F2040;
inline constexpr std::uint32_t MAIN_INVALID_TABLE = 0x090F0FFC;
inline constexpr std::uint32_t DETAIL_DEFAULT = 0x0C570101;
inline constexpr std::uint32_t DETAIL_PIPELINE_EDIT = 0x0C570100;
inline constexpr std::uint32_t DETAIL_NOT_IMPLEMENTED = 0x0C57010B;
inline constexpr std::uint32_t DETAIL_INTERFACE = 0x0C560270;
}  // namespace diag_codes

// Node classes as the data layer's NodeClass numbers.
inline constexpr std::int8_t NODE_CLASS_VARIABLE = 3;
inline constexpr std::int8_t NODE_CLASS_COLLECTION = 4;
inline constexpr std::int8_t NODE_CLASS_RESOURCE = 5;
inline constexpr std::int8_t NODE_CLASS_PROGRAM = 6;
inline constexpr std::uint32_t OP_READ = 1;
inline constexpr std::uint32_t OP_WRITE = 2;
inline constexpr std::uint32_t OP_CREATE = 4;
inline constexpr std::uint32_t OP_DELETE = 8;

// The kernel's provider helper of the frame; null while none is held.
[[gnu::visibility("hidden")]] const motion::core::provider_new::ProviderHelperT* providerHelper();

// Error answer through the provider helper. Without a helper the answer is
// DL_SUBMODULE_FAILURE after an error trace. Always answers once.
[[gnu::visibility("hidden")]] void sendError(const ResponseCallback& callback, DlResult result, std::uint32_t mainCode, std::uint32_t detailCode,
               const char* format, ...) __attribute__((format(printf, 5, 6)));
// Error answer with collected diagnoses (sendDlErrorResponse2Impl): the
// entries go into a kernel collector of the frame; without one they are
// appended to the text, so that none is lost.
[[gnu::visibility("hidden")]] void sendErrorWithDiag(const ResponseCallback& callback, DlResult result, std::uint32_t mainCode,
                       std::uint32_t detailCode, const IDiagCollector& collector, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// Metadata answers (createMetaData1Impl and 2Impl of the helper).
[[gnu::visibility("hidden")]] void sendMetaData(const std::string& type, const MetaDataInfo& info, const ResponseCallback& callback,
                  const std::string& unit, bool browse);
[[gnu::visibility("hidden")]] void sendMetaData2(const std::string& type, const std::string& createType, const MetaDataInfo& info,
                   const ResponseCallback& callback, const std::string& unit, bool browse,
                   const std::string& createOutType);
// Main diagnosis code of configuration errors by the object of an address.
[[gnu::visibility("hidden")]] std::uint32_t configMainDiag(const std::string& address);
// "types/" and the address with every "/*" removed.
[[gnu::visibility("hidden")]] inline std::string typeAddressOf(const std::string& pattern) {
  std::string out = pattern;
  for (std::size_t p = out.find("/*"); p != std::string::npos; p = out.find("/*")) out.erase(p, 2);
  return "types/" + out;
}
// Answers DL_OK with a copy of the finished buffer of the builder.
[[gnu::visibility("hidden")]] void answerFlatbuffer(const ResponseCallback& callback, flatbuffers::FlatBufferBuilder& builder);
[[gnu::visibility("hidden")]] void answerStrings(const ResponseCallback& callback, const std::vector<std::string>& texts);
// The first collected diagnosis' text, empty when none.
[[gnu::visibility("hidden")]] std::string firstDiagText(const IDiagCollector& collector);
// A request value that is given: an empty value (type 29) is given too;
// only a value that was never set (absent or unknown) is none.
[[gnu::visibility("hidden")]] bool hasValue(const Variant* value);
// Abbreviation of a unit ("" for none or unknown); lookup by abbreviation.
[[gnu::visibility("hidden")]] const char* unitAbbreviation(Unit unit);
[[gnu::visibility("hidden")]] bool unitFromAbbreviation(const char* text, Unit& unit);

// The configuration address of the named pipeline of the axis in any
// address below it (configuration or state); empty without an axis.
[[gnu::visibility("hidden")]] std::string pipelineConfigAddress(const std::string& address, const std::string& pipelineName);
// The text of a pipeline's result code ("UNKNOWN" for codes it has none for).
[[gnu::visibility("hidden")]] const char* pipelineResultText(MotionResult result);

class NodeBase : public motion::core::provider_new::INodeBase {
 public:
  explicit NodeBase(IProviderMgr& providerMgr);
  ~NodeBase() override;
  NodeBase(const NodeBase&) = delete;
  NodeBase& operator=(const NodeBase&) = delete;

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  const std::string& getBfbsPath() const override { return m_metaData.bfbsPath; }
  const std::string& getNodeDescription() const override { return m_metaData.description; }
  const std::string& getDescriptionUrl() const override { return m_metaData.descriptionUrl; }
  TypeInformation getTypeInformation() const override { return {}; }
  // Answers nothing itself.
  virtual DlResult getObject(const std::string& address, motion::core::IObj*& object, std::string* name = nullptr,
                             motion::core::ObjectType* type = nullptr);
  virtual DlResult getSyncAxsConfigByAddress(const std::string& address, ISyncAxsCfg*& syncCfg,
                                             const ResponseCallback& callback);

  static bool getUriPartName(const std::string& address, const std::string& part, std::string& segment);
  static DlResult getObjectByName(const std::string& name, motion::core::IObj*& object,
                                  motion::core::ObjectType* type = nullptr);
  DlResult getAxsObjByAddress(const std::string& address, motion::core::IObjAxs*& axis,
                              const ResponseCallback& callback);
  DlResult getAxsConfig(const std::string& address, motion::core::cfg::IAxsCfg*& axsCfg,
                        const ResponseCallback& callback);
  static DlResult getSyncAxsConfig(motion::core::cfg::IAxsCfg* axsCfg, ISyncAxsCfg*& syncCfg,
                                   const ResponseCallback& callback);
  DlResult getCommonInterfacesByAddress(const std::string& address, CommonInterfaces& interfaces,
                                        const ResponseCallback& callback);
  DlResult getAxisPipelineManagerByAddress(const std::string& address, CalculationPipelineMgr*& manager,
                                           const ResponseCallback& callback);
  DlResult getCalcPipelineByAddress(const std::string& address, std::string& name,
                                    std::shared_ptr<ICalculationPipeline>& pipeline,
                                    const ResponseCallback& callback);
  DlResult getCalcStepStepIDByAddress(const std::string& address, std::uint32_t& stepId, ICalculationStep*& step,
                                      const ResponseCallback& callback);
  DlResult getAllCalcStepParamsByAddress(const std::string& address, AllCalcStepParam& params,
                                         const ResponseCallback& callback);
  DlResult getCfgStepInputByAddress(const std::string& address, std::vector<InputData>& inputs,
                                    const ResponseCallback& callback);
  DlResult getAxisFlexprofileDataByAddress(const std::string& address, data::IAxsFlexData*& flexData,
                                           const ResponseCallback& callback);
  DlResult getCalcStepCalcStepNameByAddress(const std::string& address, std::string& name,
                                            const ICalculationStep*& stepType, const ResponseCallback& callback);
  static DlResult getSystemCalcStepByName(const std::string& name, const ICalculationStep*& stepType,
                                          const ResponseCallback& callback);
  static std::vector<std::int8_t> convertEnumDataID(const std::vector<DataID>& dataIds);
  // "types/datalayer/<name>" after the object of the address was found.
  bool createBasicTypeString(const std::string& address, comm::datalayer::VariantType type, std::string& typeAddress,
                             const ResponseCallback& callback);

  DlResult getAxisFlexprofileManagerByAddress(const std::string& address, std::shared_ptr<IFlexprofileMgr>& manager,
                                              const ResponseCallback& callback);
  DlResult getFlexprofileObjByAddress(const std::string& address, const std::string& objectName,
                                      std::shared_ptr<IFlexprofile>& profileObject, const ResponseCallback& callback);
  DlResult getFlexprofileObjByAddress(const std::string& address, std::shared_ptr<IFlexprofile>& profileObject,
                                      const ResponseCallback& callback);
  DlResult getCamInObjByAddress(const std::string& address, std::shared_ptr<IFlexprofile>& profileObject,
                                const ResponseCallback& callback);
  static bool getSingleFlexprofileNameFromAddress(const std::string& address, const std::string& part,
                                                  std::string& name, const ResponseCallback& callback);
  static bool getSingleFlexprofileNameFromAddress(const std::string& address, std::string& name,
                                                  const ResponseCallback& callback);
  static bool getSingleCamInFlexprofileNameFromAddress(const std::string& address, std::string& name,
                                                       const ResponseCallback& callback);
  static bool findSingleFlexprofileInObject(const IFlexprofile& profileObject, const std::string& name,
                                            DlResult result, const ResponseCallback& callback);

 protected:
  // The object failure answer shared by the axis resolvers.
  [[gnu::visibility("hidden")]] static DlResult answerObjectFailure(DlResult result, const std::string& address, const ResponseCallback& callback,
                                      const char* otherText = "Invalid configuration interface");
  // The external configuration part of the axis of an address under a handle.
  [[gnu::visibility("hidden")]] DlResult getExtCfgPart(const std::string& address, std::uint64_t handle, motion::core::cfg::IExtCfgBase*& part,
                         const ResponseCallback& callback);

  IProviderMgr& m_providerMgr;
  MetaDataInfo m_metaData;
  std::string m_address;

 private:
  friend struct NodeBaseTestAccess;
};

class NodeStateBase : public NodeBase {
 public:
  explicit NodeStateBase(IProviderMgr& providerMgr) : NodeBase(providerMgr) {}
  ~NodeStateBase() override = default;

  // The state-node registry: creates the state nodes and hands each with
  // its address pattern to the manager.
  static void addNodes(IProviderMgr& mgr);
  static void addCalcStepNodes(IProviderMgr& mgr);
  static void addStatePipelineNodes(IProviderMgr& mgr);
  static void addStateFlexprofilesNodes(IProviderMgr& mgr);
  static void addStateCamInNodes(IProviderMgr& mgr);
};

// Values with units: the configuration holds SI values, clients see the
// axis' configured unit, a unit named by the address or by a table.
class NodeBaseUnits : public NodeBase {
 public:
  using NodeBase::NodeBase;
  using UnitValueType = motion::core::UnitValueType;

  struct FBWriteData {
    UnitValueType valueType;
    double siValue;
    const flatbuffers::String* unit;
    double value;
    flatbuffers::Offset<flatbuffers::String> unitText;
  };
  struct FBReadData {
    std::string name;
    UnitValueType valueType;
    double value;
    const flatbuffers::String* unit;
    std::function<bool(double)> setter;
  };

  bool getStandardUnit(const std::string& address, UnitValueType valueType, Unit& unit,
                       motion::core::UnitObjType& objType, const ResponseCallback& callback);
  bool getStandardUnit(const std::string& address, UnitValueType valueType, std::string& unitText);
  bool convertFromSIToDefault(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  bool convertFromDefaultToSI(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  bool convertFromSIToAddress(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  bool convertFromAddressToSI(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  bool prepareFlatbufferWrite(const std::string& address, std::vector<FBWriteData>& writeData,
                              flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback);
  bool readFromFlatbuffer(const std::string& address, std::vector<FBReadData>& readData,
                          const ResponseCallback& callback);

 private:
  // Null when the value passes; else the refusal's reason.
  [[gnu::visibility("hidden")]] static const char* valueCheck(double value);
  [[gnu::visibility("hidden")]] bool addressUnit(const std::string& address, UnitValueType valueType, Unit& unit,
                   motion::core::UnitObjType& objType, const ResponseCallback& callback);
};

}  // namespace motion::sync::provider
