#pragma once
// The nodes of "axisprofile/profiles/...": the profile list, the whole
// configuration, category, mappings and the single configuration items.

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

#include "comm/axisprofile/mapping_handler.h"
#include "comm/axisprofile/profile_records.h"
#include "profileConfig_generated.h"
#include "provider/node_base.h"

namespace comm::axisprofile::provider {

class NodeProfiles : public NodeProfilesBase {
 public:
  struct profileFbData {
    std::string name;
    AxisProfileType type = APR_TYPE_NONE;
  };
  explicit NodeProfiles(ProviderMgr* owner);
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static AxisProfileResult extractFlatbufferData(const fbtypes::Profile* table, profileFbData& record);
  static flatbuffers::Offset<fbtypes::Profile> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                      const profileFbData& record);
};

class NodeProfilesCategory : public NodeProfilesBase {
 public:
  explicit NodeProfilesCategory(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static flatbuffers::Offset<fbtypes::ProfileCategory> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                              AxisProfileCategory category);
  static AxisProfileResult extractFlatbufferData(const comm::datalayer::Variant* value, AxisProfileCategory& category,
                                                 const ResponseCallback& callback);
  static AxisProfileResult extractFlatbufferData(const fbtypes::ProfileCategory* table, AxisProfileCategory& category);
};

class NodeProfilesConfig : public NodeProfilesBase {
 public:
  struct profileConfig {
    NodeProfiles::profileFbData profile;
    std::string deviceName;
    uint32_t deviceAddress = 0;
    std::string inputBuffer;
    std::string outputBuffer;
    std::vector<InputMappingEntry> inputMapping;
    std::vector<OutputMappingEntry> outputMapping;
    AxisProfileScalingStrategyCfg scaling;
    uint8_t driveNumber = 0;
    AxisProfileCategory category = CATEGORY_DRIVE;
  };
  explicit NodeProfilesConfig(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static AxisProfileResult generateFlatbufferData(comm::datalayer::Variant& value, const profileConfig& record,
                                                  const ResponseCallback& callback);
  static AxisProfileResult extractFlatbufferData(const comm::datalayer::Variant* value, profileConfig& record,
                                                 const ResponseCallback& callback);
};

class NodeProfilesInputMapping : public NodeProfilesBase {
 public:
  explicit NodeProfilesInputMapping(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static AxisProfileResult extractFlatbufferData(const fbtypes::valueMapping* table,
                                                 std::vector<InputMappingEntry>& list);
  static flatbuffers::Offset<fbtypes::valueMapping> generateFlatbufferData(flatbuffers::FlatBufferBuilder& builder,
                                                                           const std::vector<InputMappingEntry>& list);
};

class NodeProfilesOutputMapping : public NodeProfilesBase {
 public:
  explicit NodeProfilesOutputMapping(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  static AxisProfileResult extractFlatbufferData(const fbtypes::valueMapping* table,
                                                 std::vector<OutputMappingEntry>& list);
  static flatbuffers::Offset<fbtypes::valueMapping> generateFlatbufferData(
      flatbuffers::FlatBufferBuilder& builder, const std::vector<OutputMappingEntry>& list);
};

// One value of a mapping, by its id text as the last address segment.
class NodeProfilesMapSingleInput : public NodeProfilesBase {
 public:
  explicit NodeProfilesMapSingleInput(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  std::string m_description;
};

class NodeProfilesMapSingleOutput : public NodeProfilesBase {
 public:
  explicit NodeProfilesMapSingleOutput(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  std::string m_description;
};

// The single configuration items.
struct NodeProfilesItemKind {
  enum Item {
    DEVICE_ADDRESS,
    DEVICE_NAME,
    BASIC_DATA,
    DRIVE_NUMBER,
    SCALING_CFG,
    SCALING_STRATEGY,
    DEVICE_SCALING_TYPE,
    NUMERATOR,
    DENOMINATOR,
    RESOLUTION,
    DEVICE_OFFSET
  };
};

// The handlers of one item; which item a node serves is its type, so the
// node holds no data beyond its metadata.
template <NodeProfilesItemKind::Item I>
class NodeProfilesItem : public NodeProfilesBase, public NodeProfilesItemKind {
 public:
  [[gnu::visibility("hidden")]] explicit NodeProfilesItem(ProviderMgr* owner);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  [[gnu::visibility("hidden")]] static constexpr Item kItem = I;
  [[gnu::visibility("hidden")]] static bool writable() { return kItem != BASIC_DATA && kItem != DEVICE_OFFSET; }
  [[gnu::visibility("hidden")]] static comm::datalayer::VariantType basicType();
  [[gnu::visibility("hidden")]] IAxisProfileInternal* profileForTable(const std::string& address, const ResponseCallback& callback);
  [[gnu::visibility("hidden")]] void writeScalingField(IAxisProfileInternal* profile, const comm::datalayer::Variant* data,
                         const ResponseCallback& callback);
};

// The address of a process-data memory of the profile.
class NodeProfilesSetURI : public NodeProfilesBase {
 public:
  // operation 0: input buffer, 1: output buffer
  NodeProfilesSetURI(ProviderMgr* owner, uint32_t operation);
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

 private:
  uint32_t m_operation;
};

// The named nodes of the single items.
#define AXPROF_ITEM_NODE(Name, Kind)                                                              \
  struct Name : NodeProfilesItem<NodeProfilesItemKind::Kind> {                                   \
    explicit Name(ProviderMgr* owner) : NodeProfilesItem<NodeProfilesItemKind::Kind>(owner) {} \
  };
AXPROF_ITEM_NODE(NodeProfilesDeviceAddress, DEVICE_ADDRESS)
AXPROF_ITEM_NODE(NodeProfilesDeviceName, DEVICE_NAME)
AXPROF_ITEM_NODE(NodeProfilesBasicData, BASIC_DATA)
AXPROF_ITEM_NODE(NodeProfilesDriveNumber, DRIVE_NUMBER)
AXPROF_ITEM_NODE(NodeProfilesScalingNumerator, NUMERATOR)
AXPROF_ITEM_NODE(NodeProfilesScalingDenominator, DENOMINATOR)
AXPROF_ITEM_NODE(NodeProfilesScalingResolution, RESOLUTION)
AXPROF_ITEM_NODE(NodeProfilesDeviceOffset, DEVICE_OFFSET)
#undef AXPROF_ITEM_NODE

// The three table nodes; their readers and writers also serve the profile
// configuration. A value reader answers its own failures.
struct NodeProfilesScalingStrategyCfg : NodeProfilesItem<NodeProfilesItemKind::SCALING_CFG> {
  explicit NodeProfilesScalingStrategyCfg(ProviderMgr* owner) : NodeProfilesItem<NodeProfilesItemKind::SCALING_CFG>(owner) {}
  static AxisProfileResult extractFlatbufferData(const comm::datalayer::Variant* value,
                                                 AxisProfileScalingStrategyCfg& record,
                                                 const ResponseCallback& callback);
  static AxisProfileResult extractFlatbufferData(const fbtypes::profileScalingCfg* table,
                                                 AxisProfileScalingStrategyCfg& record);
  static flatbuffers::Offset<fbtypes::profileScalingCfg> generateFlatbufferData(
      flatbuffers::FlatBufferBuilder& builder, const AxisProfileScalingStrategyCfg& record);
};

struct NodeProfilesScalingStrategy : NodeProfilesItem<NodeProfilesItemKind::SCALING_STRATEGY> {
  explicit NodeProfilesScalingStrategy(ProviderMgr* owner) : NodeProfilesItem<NodeProfilesItemKind::SCALING_STRATEGY>(owner) {}
  static AxisProfileResult extractFlatbufferData(const comm::datalayer::Variant* value,
                                                 AxisProfileScalingStrategy& strategy,
                                                 const ResponseCallback& callback);
  static AxisProfileResult extractFlatbufferData(const fbtypes::profileScalingStrategy* table,
                                                 AxisProfileScalingStrategy& strategy);
  static flatbuffers::Offset<fbtypes::profileScalingStrategy> generateFlatbufferData(
      flatbuffers::FlatBufferBuilder& builder, AxisProfileScalingStrategy strategy);
};

struct NodeProfilesDeviceScalingType : NodeProfilesItem<NodeProfilesItemKind::DEVICE_SCALING_TYPE> {
  explicit NodeProfilesDeviceScalingType(ProviderMgr* owner) : NodeProfilesItem<NodeProfilesItemKind::DEVICE_SCALING_TYPE>(owner) {}
  static AxisProfileResult extractFlatbufferData(const comm::datalayer::Variant* value,
                                                 AxisProfileDeviceScalingType& type,
                                                 const ResponseCallback& callback);
  static AxisProfileResult extractFlatbufferData(const fbtypes::profileDeviceScalingType* table,
                                                 AxisProfileDeviceScalingType& type);
  static flatbuffers::Offset<fbtypes::profileDeviceScalingType> generateFlatbufferData(
      flatbuffers::FlatBufferBuilder& builder, AxisProfileDeviceScalingType type);
};

}  // namespace comm::axisprofile::provider
