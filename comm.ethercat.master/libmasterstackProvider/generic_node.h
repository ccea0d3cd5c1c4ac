#pragma once
// Base classes and helpers of every node the master serves below
// fieldbuses/ethercat/master.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <functional>
#include <string>

#include "cem_types.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"
#include "ethercat_master/i_ethercat_master.h"
#include "master_common_generated.h"
#include "masterstack/ecm_api.h"

namespace comm::ethercat::master {

using NodeCallback = comm::datalayer::IProviderNode::ResponseCallback;

class GenericNode : public comm::datalayer::ISubscriptionNode {
 public:
  GenericNode() : m_u32TimeoutMs(2500) {}
  ~GenericNode() override {}
  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const NodeCallback& callback) override;
  void onRemove(const std::string& address, const NodeCallback& callback) override;
  void onBrowse(const std::string& address, const NodeCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const NodeCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const NodeCallback& callback) override;
  void onMetadata(const std::string& address, const NodeCallback& callback) override;
  comm::datalayer::DlResult onSubscription(comm::datalayer::ISubscription* subscription,
                                           const std::string& address) override;
  comm::datalayer::DlResult onUnsubscription(comm::datalayer::ISubscription* subscription,
                                             const std::string& address) override;

 protected:
  // Time-out handed to the stack's blocking mailbox, EEPROM and register accesses.
  uint32_t m_u32TimeoutMs;
};

class GenericInstanceNode : public GenericNode {
 public:
  explicit GenericInstanceNode(IEthercatMaster* master) : m_poMaster(master) {}

 protected:
  IEthercatMaster* m_poMaster;
};

// True when they failed; the target is then unchanged.
bool mapFbsAddresstypeToEcm(fbs::Addresstype type, eECM_AddressType* out);
bool mapFbsAddresstypeToCem(fbs::Addresstype type, eCEM_AddressType* out);
bool mapEcmEthercatState(uint16_t state, fbs::EthercatState* out);
bool mapFbsEthercatState(fbs::EthercatState state, eECM_State* out);

void createDiagnosisResponse(comm::datalayer::Variant* out, uint32_t result);
void createDiagnosisResponse(uint32_t result, uint32_t* mainCode, uint32_t* detailedCode);

// Verifies a request value before any field is read: a FlatBuffers value
// whose root verifies as T under the data layer's limits. Null otherwise.
// The nodes' own helpers: not exported.
template <typename T>
__attribute__((visibility("hidden"))) const T* verifiedRoot(const comm::datalayer::Variant* data) {
  if (data == nullptr || data->getType() != comm::datalayer::VariantType::FLATBUFFERS) return nullptr;
  const auto* p = static_cast<const uint8_t*>(data->getData());
  const size_t size = data->getSize();
  if (p == nullptr || size == 0) return nullptr;
  flatbuffers::Verifier v(p, size, 64, 1000000);
  if (!v.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(p);
}

// Whether a field is in the buffer (a default left out counts as absent).
template <typename T>
__attribute__((visibility("hidden"))) bool hasField(const T* table, flatbuffers::voffset_t field) {
  return table != nullptr && reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// Answers DL_OK with an envelope carrying the response in slot 1 only.
template <typename TBuilder, typename TResponse>
void finalizeFb(const NodeCallback& callback, flatbuffers::FlatBufferBuilder& builder,
                flatbuffers::Offset<TResponse> response) {
  const auto start = builder.StartTable();
  if (!response.IsNull()) builder.AddOffset(6, response);  // field 1
  const flatbuffers::Offset<typename TBuilder::Table> envelope(builder.EndTable(start));
  builder.Finish(envelope);
  comm::datalayer::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  callback(DL_OK, &value);
}

}  // namespace comm::ethercat::master
