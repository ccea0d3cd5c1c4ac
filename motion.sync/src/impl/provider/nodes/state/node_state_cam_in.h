#pragma once
// State of an axis' CamIn: the whole object as one table and its four
// execution values one by one.

#include <cstdint>
#include <string>

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::provider {

enum CamInExecutionInfoType : std::uint32_t {
  CAM_IN_ACTIVE_POINT_TABLE = 0,
  CAM_IN_WAIT_FOR_SWITCH = 1,
  CAM_IN_WAIT_FOR_SWITCH_GAIN = 2,
  CAM_IN_SINGLE_EXECUTION_DONE = 3,
};

class NodeAxsStateCamInObj : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "axsStateCamInObj.bfbs";

  explicit NodeAxsStateCamInObj(IProviderMgr& providerMgr);
  ~NodeAxsStateCamInObj() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const IFlexprofile& profile,
                const data::IAxsFlexData& flexData, std::uint32_t& offset);
};

class NodeAxsStateCamInExecution : public NodeStateBase {
 public:
  NodeAxsStateCamInExecution(IProviderMgr& providerMgr, const MetaDataInfo& info, CamInExecutionInfoType type);
  ~NodeAxsStateCamInExecution() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  CamInExecutionInfoType m_type;
};

}  // namespace motion::sync::provider
