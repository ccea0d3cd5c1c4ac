#pragma once
// The mailbox nodes of one instance that the drives are parametrised with:
// CoE SDO upload and download, SoE parameter read and write. Requests to a
// slave become mailbox jobs of the instance and are answered from its job
// thread; the provider thread never waits for the bus.

#include <cstdint>
#include <string>
#include <vector>

#include "generic_node.h"

namespace comm::ethercat::master {

class SDOasync : public GenericInstanceNode {
 public:
  explicit SDOasync(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
  // Response functions of the jobs: an upload's buffer is the one onRead
  // allocated, released here once its bytes are copied into the answer.
  static void onReadResponse(uint32_t result, unsigned long receivedLength, uint8_t* buffer, NodeCallback callback);
  static void onWriteResponse(uint32_t result, NodeCallback callback);
};

class ParameterAsync : public GenericInstanceNode {
 public:
  explicit ParameterAsync(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
  // Response functions of the jobs: a read's buffer is the one onRead
  // allocated, released here once its bytes are copied into the answer.
  static void onReadResponse(uint32_t result, unsigned long receivedLength, uint8_t* buffer,
                             rECM_SOE_ELEMENT_FLAGS elementFlags, NodeCallback callback);
  static void onWriteResponse(uint32_t result, rECM_SOE_ELEMENT_FLAGS elementFlags, NodeCallback callback);
};

// The synchronous forms of the two nodes above: the same requests and
// answers, the stack called in the provider thread. Not registered.
class SDO : public GenericInstanceNode {
 public:
  explicit SDO(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
};

class Parameter : public GenericInstanceNode {
 public:
  explicit Parameter(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
  void transcriptElementFlagsEcmToFbs(rECM_SOE_ELEMENT_FLAGS* ecm, uint8_t flags);
  void transcriptElementFlagsFbsToEcm(uint8_t* flags, const rECM_SOE_ELEMENT_FLAGS* ecm);
};

// The CoE object dictionary through the SDO information services: blocking
// stack calls in the provider thread, bounded by the mailbox time-out.
#define CEM_COE_INFO_NODE(name)                                                                 \
  class name : public GenericInstanceNode {                                                     \
   public:                                                                                      \
    explicit name(IEthercatMaster* master) : GenericInstanceNode(master) {}                     \
    void onRead(const std::string& address, const comm::datalayer::Variant* data,               \
                const NodeCallback& callback) override;                                         \
  };
CEM_COE_INFO_NODE(ObjectDictionaryList)
CEM_COE_INFO_NODE(ObjectDescription)
CEM_COE_INFO_NODE(EntryDescription)
CEM_COE_INFO_NODE(ProfileChannelInfo)
#undef CEM_COE_INFO_NODE

// VoE messages: a write sends one, a read takes what the stack has queued.
class VoeData : public GenericInstanceNode {
 public:
  explicit VoeData(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
  virtual uint32_t getMailboxOutSize(uint32_t number, eECM_AddressType type, uint16_t address, uint32_t* size);
};

// AoE: the NetId of a slave or the master, write-control, read, write and
// read-write by index group and offset; blocking stack calls.
class AoeConfigInfo : public GenericInstanceNode {
 public:
  explicit AoeConfigInfo(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
};
class AoeControl : public GenericInstanceNode {
 public:
  explicit AoeControl(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
};
class AoeData : public GenericInstanceNode {
 public:
  explicit AoeData(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onRead(const std::string& address, const comm::datalayer::Variant* data, const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
};
class ReadWrite : public GenericInstanceNode {
 public:
  explicit ReadWrite(IEthercatMaster* master) : GenericInstanceNode(master) {}
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
};

// Bit-for-bit copies of the SoE element selection.
void transcriptElementFlagsEcmToFbs(rECM_SOE_ELEMENT_FLAGS* ecm, uint8_t flags);
void transcriptElementFlagsFbsToEcm(uint8_t* flags, const rECM_SOE_ELEMENT_FLAGS* ecm);

}  // namespace comm::ethercat::master
