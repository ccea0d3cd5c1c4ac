/*
 * Declares the request handlers through which data layer clients read, write, browse and reset one
 * EtherCAT master. Each class passes its IEthercatMaster pointer to GenericInstanceNode and
 * overrides just the operations it serves; the rest stay with the base class. A request arrives as
 * an address, a value and a callback, and since the handlers return void, the callback is what
 * carries status and result. UserDataStringNode alone adds a data member, so it is the one class
 * here whose write and read meet in state of its own. The free functions translate address
 * segments and sync modes into codes.
 */
#pragma once
// The nodes of one master instance. A node not yet served answers every
// operation with DL_UNSUPPORTED.

#include <atomic>
#include <mutex>
#include <string>

#include "generic_node.h"

namespace comm::ethercat::master {

#define CEM_INSTANCE_NODE(name)                                 \
  class name : public GenericInstanceNode {                     \
   public:                                                      \
    explicit name(IEthercatMaster* master) : GenericInstanceNode(master) {} \
  };


#undef CEM_INSTANCE_NODE

// The longest text a user-data write may leave, so one client cannot make
// the instance hold any amount of memory: a longer one is refused with
// DL_RESOURCE_UNAVAILABLE. A process-wide setting, read at every write.
inline constexpr size_t kDefaultUserDataMaxTextBytes = size_t{1} << 20;
// The bundle's own setting, not exported.
__attribute__((visibility("hidden"))) std::atomic<size_t>& userDataMaxTextBytes();

// A volatile text for clients; it lives as long as the instance's tree.
class UserDataStringNode : public GenericInstanceNode {
 public:
  explicit UserDataStringNode(IEthercatMaster* master) : GenericInstanceNode(master) {}
  // Shares m_sText with onWrite, and the class declares no mutex for it. Calling either handler
  // from a second thread would break the one-request-at-a-time rule that the field depends on.
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  // The limit counts bytes, not characters. With the default of 1 << 20, a text of 1048576 bytes
  // may stay and one of 1048577 is refused; non-ASCII UTF-8 text reaches the limit with fewer
  // characters.
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;

 private:
  // Touched only from the instance provider's thread, one request at a time.
  std::string m_sText;
};

// Overrides the read alone, so a write or a browse of this node gets whatever GenericInstanceNode
// answers. The other classes here with a single override work the same way.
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

// The same names below admin/fieldbus_statistic/link_layer.
class LinkLayerStatisticNode : public GenericInstanceNode {
 public:
  explicit LinkLayerStatisticNode(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onBrowse(const std::string& address, const NodeCallback& callback) override;
};

// Has both directions, unlike MasterStatus below, which can be read but adds no write. Keep the
// two apart when a client needs to request a change.
class MasterState : public GenericInstanceNode {
 public:
  explicit MasterState(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class MasterStatus : public GenericInstanceNode {
 public:
  explicit MasterStatus(IEthercatMaster* master) : GenericInstanceNode(master) {}
  // The data parameter is const and belongs to the request, so the value read cannot be returned
  // through it. It has to go out through the callback.
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// The slave counts: one stack call with the interface number and one word.
#define CEM_COUNT_NODE(name)                                                                             \
  class name : public GenericInstanceNode {                                                              \
   public:                                                                                               \
    explicit name(IEthercatMaster* master) : GenericInstanceNode(master) {}                              \
    void onRead(const std::string& address, const comm::datalayer::Variant* data,                        \
                const NodeCallback& callback) override;                                                  \
  };
// Each use expands to a complete class that declares onRead but does not define it. A further
// count therefore needs two steps: a line here and a definition of its onRead in a source file,
// without which the program does not link. The macro is undefined right after the last use, so it
// cannot leak into files that include this header.
CEM_COUNT_NODE(NumConfiguredSlaves)
CEM_COUNT_NODE(NumConfiguredMailboxSlaves)
CEM_COUNT_NODE(NumConnectedSlaves)
CEM_COUNT_NODE(NumConnectedDcSlaves)
#undef CEM_COUNT_NODE

class FieldbusConfig : public GenericInstanceNode {
 public:
  explicit FieldbusConfig(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class Checksum : public GenericInstanceNode {
 public:
  explicit Checksum(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class MasterInfo : public GenericInstanceNode {
 public:
  explicit MasterInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  // Static, so a state can be converted without a node or a master at hand. The result is an
  // int8_t, which leaves room for codes from -128 to 127; a larger code would need a wider type
  // here and in the answer.
  static int8_t getSystemStateFbsByStateEnum(eCEM_SystemComponentState state);
};

// The link layer named by the eighth segment of a node's address: "main"
// gives the main link layer, "red" the redundant one. False for any other.
[[gnu::visibility("hidden")]] bool linkLayerTypeOfAddress(const std::string& address, eCEM_LinkLayerType* type);

// The constructor takes no link layer, so an object is not told at creation which one it stands
// for. That choice has to come with the address of each read.
class LinkLayerConfigInfo : public GenericInstanceNode {
 public:
  explicit LinkLayerConfigInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class LinkLayerOnlineInfo : public GenericInstanceNode {
 public:
  explicit LinkLayerOnlineInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// Sync mode codes of the distributed-clock answers.
[[gnu::visibility("hidden")]] int32_t dcSyncModeOfName(const char* name);
// Counterpart of dcSyncModeOfName for a mode given as a number. Both return the same int32_t kind
// of code, so a change to the codes has to be made in the two functions together.
[[gnu::visibility("hidden")]] int32_t dcSyncModeOfValue(int32_t value);

class DcMasterConfigInfo : public GenericInstanceNode {
 public:
  explicit DcMasterConfigInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class DcMasterOnlineInfo : public GenericInstanceNode {
 public:
  explicit DcMasterOnlineInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

namespace fbs {
// Declared but not defined, which is enough because this header uses both requests through
// pointers only. It spares every includer the generated FlatBuffers headers; a source file that
// reads the fields must include those itself.
struct FrameStatisticResetRequest;
struct MailboxStatisticResetRequest;
}  // namespace fbs

class LinkLayerStatisticCounters : public GenericInstanceNode {
 public:
  explicit LinkLayerStatisticCounters(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// A reset is a write: the class adds no read, and the counters are read through
// LinkLayerStatisticCounters instead. The frame, mailbox and slave statistics are split in the
// same way.
class LinkLayerStatisticReset : public GenericInstanceNode {
 public:
  explicit LinkLayerStatisticReset(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class FrameStatisticCounters : public GenericInstanceNode {
 public:
  explicit FrameStatisticCounters(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class FrameStatisticReset : public GenericInstanceNode {
 public:
  explicit FrameStatisticReset(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  // Virtual, so a derived class can change how a request maps to flags and keep onWrite as it is.
  // A FlatBuffers table is a view into the message bytes, so the request pointer must not be kept
  // after the written value is gone.
  virtual uint32_t u32ConvertResetRequestToResetFlags(const fbs::FrameStatisticResetRequest* request);
};

class MailboxStatisticCounters : public GenericInstanceNode {
 public:
  explicit MailboxStatisticCounters(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class MailboxStatisticReset : public GenericInstanceNode {
 public:
  explicit MailboxStatisticReset(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  // The flags are 64 bits wide here, against 32 bits for the frame statistic. Holding the result
  // in a uint32_t would silently drop each flag from bit 32 upwards, for example 1 << 32 would
  // become 0.
  virtual uint64_t ConvertResetRequestToResetFlags(const fbs::MailboxStatisticResetRequest* request);
};

class BusLoadStatisticCounters : public GenericInstanceNode {
 public:
  explicit BusLoadStatisticCounters(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// Master sync units; the keyed nodes take the id or name from the read's value.
class MsuConfigInfo : public GenericInstanceNode {
 public:
  explicit MsuConfigInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class MsuOnlineInfo : public GenericInstanceNode {
 public:
  explicit MsuOnlineInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class MsuIdList : public GenericInstanceNode {
 public:
  explicit MsuIdList(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// Here the data of a read is input: it holds the id to look up, and the name goes back through the
// callback. MsuIdList is the companion that lists ids.
class MsuIdToName : public GenericInstanceNode {
 public:
  explicit MsuIdToName(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// The reverse lookup of MsuIdToName, with the name as the key in the read's value. The two form a
// pair, so a change to how keys are passed concerns both.
class MsuNameToId : public GenericInstanceNode {
 public:
  explicit MsuNameToId(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// Slave statistics and how the stack collects them.
class SlaveStatisticCounters : public GenericInstanceNode {
 public:
  explicit SlaveStatisticCounters(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class SlaveStatisticReset : public GenericInstanceNode {
 public:
  explicit SlaveStatisticReset(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

// The mode can be read as well as written, whereas the single shot trigger below takes writes only
// and InhibitTime adds just a read.
class SlaveStatisticModeAuto : public GenericInstanceNode {
 public:
  explicit SlaveStatisticModeAuto(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class InhibitTime : public GenericInstanceNode {
 public:
  explicit InhibitTime(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class SlaveStatisticModeSingleShotTrigger : public GenericInstanceNode {
 public:
  explicit SlaveStatisticModeSingleShotTrigger(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

class TopologyStatus : public GenericInstanceNode {
 public:
  explicit TopologyStatus(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};

}  // namespace comm::ethercat::master
