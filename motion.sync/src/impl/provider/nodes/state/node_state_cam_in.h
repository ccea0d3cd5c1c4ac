#pragma once
// State of an axis' CamIn: the whole object as one table and its four
// execution values one by one.

#include <cstdint>
#include <memory>
#include <string>

#include <flatbuffers/flatbuffers.h>

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::fbtypes {
struct AxsStateCamInObj;
}  // namespace motion::sync::fbtypes

namespace motion::sync::provider {

// Scoped: its names meet those of the flex-profile execution values.
enum class CamInExecutionInfoType : std::uint32_t {
  ACTIVE_POINT_TABLE = 0,
  WAIT_FOR_SWITCH = 1,
  WAIT_FOR_SWITCH_GAIN = 2,
  SINGLE_EXECUTION_DONE = 3,
};

class NodeAxsStateCamInObj : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "axsStateCamInObj.bfbs";

  explicit NodeAxsStateCamInObj(IProviderMgr& providerMgr);
  ~NodeAxsStateCamInObj() override = default;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                const std::shared_ptr<IFlexprofile>& profile, const data::IAxsFlexData& flexData,
                flatbuffers::Offset<fbtypes::AxsStateCamInObj>& offset);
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
