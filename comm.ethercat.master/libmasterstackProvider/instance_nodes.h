#pragma once
// The nodes of one master instance. A node not yet served answers every
// operation with DL_UNSUPPORTED.

#include <mutex>
#include <string>

#include "generic_node.h"

namespace comm::ethercat::master {

#define CEM_INSTANCE_NODE(name)                                 \
  class name : public GenericInstanceNode {                     \
   public:                                                      \
    explicit name(IEthercatMaster* master) : GenericInstanceNode(master) {} \
  };

CEM_INSTANCE_NODE(FieldbusConfig)
CEM_INSTANCE_NODE(Checksum)
CEM_INSTANCE_NODE(MasterInfo)
CEM_INSTANCE_NODE(SlaveStatisticCounters)
CEM_INSTANCE_NODE(SlaveStatisticModeAuto)
CEM_INSTANCE_NODE(SlaveStatisticReset)
CEM_INSTANCE_NODE(SlaveStatisticModeSingleShotTrigger)
CEM_INSTANCE_NODE(InhibitTime)
CEM_INSTANCE_NODE(FrameStatisticCounters)
CEM_INSTANCE_NODE(FrameStatisticReset)
CEM_INSTANCE_NODE(MailboxStatisticCounters)
CEM_INSTANCE_NODE(MailboxStatisticReset)
CEM_INSTANCE_NODE(LinkLayerStatisticCounters)
CEM_INSTANCE_NODE(LinkLayerStatisticReset)
CEM_INSTANCE_NODE(MsuConfigInfo)
CEM_INSTANCE_NODE(MsuOnlineInfo)
CEM_INSTANCE_NODE(MsuIdList)
CEM_INSTANCE_NODE(MsuIdToName)
CEM_INSTANCE_NODE(MsuNameToId)
CEM_INSTANCE_NODE(DcMasterConfigInfo)
CEM_INSTANCE_NODE(DcMasterOnlineInfo)
CEM_INSTANCE_NODE(LinkLayerConfigInfo)
CEM_INSTANCE_NODE(LinkLayerOnlineInfo)

#undef CEM_INSTANCE_NODE

// A volatile text for clients; it lives as long as the instance's tree.
class UserDataStringNode : public GenericInstanceNode {
 public:
  // One client must not make the instance hold any amount of memory.
  static constexpr size_t kMaxTextBytes = size_t{1} << 20;
  explicit UserDataStringNode(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;

 private:
  std::mutex m_mutex;
  std::string m_sText;
};

class TaskDefaultInfo : public GenericInstanceNode {
 public:
  explicit TaskDefaultInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// Browse of the link-layer names: "main", and "red" where the instance has one.
class LinkLayerNode : public GenericInstanceNode {
 public:
  explicit LinkLayerNode(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onBrowse(const std::string& address, const NodeCallback& callback) override;
};

class LinkLayerStatisticNode : public LinkLayerNode {
 public:
  explicit LinkLayerStatisticNode(IEthercatMaster* master) : LinkLayerNode(master) {}
};

class MasterState : public GenericInstanceNode {
 public:
  explicit MasterState(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class MasterStatus : public GenericInstanceNode {
 public:
  explicit MasterStatus(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// The slave counts: one stack call with the interface number and one word.
class SlaveCountNode : public GenericInstanceNode {
 public:
  explicit SlaveCountNode(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;

 protected:
  virtual uint32_t u32Count(uint32_t number, uint32_t* count) = 0;
  virtual void vBuild(flatbuffers::FlatBufferBuilder& builder, uint32_t count) = 0;
};

#define CEM_COUNT_NODE(name)                                                    \
  class name : public SlaveCountNode {                                          \
   public:                                                                      \
    explicit name(IEthercatMaster* master) : SlaveCountNode(master) {}          \
                                                                                \
   protected:                                                                   \
    uint32_t u32Count(uint32_t number, uint32_t* count) override;               \
    void vBuild(flatbuffers::FlatBufferBuilder& builder, uint32_t count) override; \
  };
CEM_COUNT_NODE(NumConfiguredSlaves)
CEM_COUNT_NODE(NumConfiguredMailboxSlaves)
CEM_COUNT_NODE(NumConnectedSlaves)
CEM_COUNT_NODE(NumConnectedDcSlaves)
#undef CEM_COUNT_NODE

class TopologyStatus : public GenericInstanceNode {
 public:
  explicit TopologyStatus(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

}  // namespace comm::ethercat::master
