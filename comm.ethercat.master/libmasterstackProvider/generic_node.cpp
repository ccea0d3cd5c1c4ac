/*
 * Gives data-layer nodes a default answer of DL_UNSUPPORTED, so that a derived node overrides just
 * the operations it serves. The free functions convert between the FlatBuffers enums and the
 * stack's enums, and turn a stack status into the pair of diagnosis codes that nodes attach to a
 * failure answer. The map functions report trouble by returning true, so a caller that tests them
 * must read true as an error.
 */
#include "generic_node.h"

#include "features/diagnosis_mgmt/diagnosis_proxy_inst.h"

namespace comm::ethercat::master {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

void GenericNode::onCreate(const std::string&, const Variant*, const NodeCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void GenericNode::onRemove(const std::string&, const NodeCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }
void GenericNode::onBrowse(const std::string&, const NodeCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }
void GenericNode::onRead(const std::string&, const Variant*, const NodeCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void GenericNode::onWrite(const std::string&, const Variant*, const NodeCallback& callback) {
  callback(DL_UNSUPPORTED, nullptr);
}
void GenericNode::onMetadata(const std::string&, const NodeCallback& callback) { callback(DL_UNSUPPORTED, nullptr); }
DlResult GenericNode::onSubscription(comm::datalayer::ISubscription*, const std::string&) { return DL_UNSUPPORTED; }
DlResult GenericNode::onUnsubscription(comm::datalayer::ISubscription*, const std::string&) { return DL_UNSUPPORTED; }

// A type other than the two listed is passed on by its low byte, so this mapping fails just on a
// null target, whereas the Cem mapping refuses such a type.
bool mapFbsAddresstypeToEcm(fbs::Addresstype type, eECM_AddressType* out) {
  if (out == nullptr) return true;
  switch (type) {
    case fbs::Addresstype_autoinc: *out = static_cast<eECM_AddressType>(0); break;
    case fbs::Addresstype_fixed: *out = static_cast<eECM_AddressType>(1); break;
    default: *out = static_cast<eECM_AddressType>(static_cast<uint8_t>(type)); break;
  }
  return false;
}

bool mapFbsAddresstypeToCem(fbs::Addresstype type, eCEM_AddressType* out) {
  if (out == nullptr) return true;
  switch (type) {
    case fbs::Addresstype_autoinc: *out = eCEM_AddressType_POSITION; return false;
    case fbs::Addresstype_fixed: *out = eCEM_AddressType_STATION; return false;
    default: return true;
  }
}

// No range check: a number the schema has no name for passes through unchanged.
bool mapEcmEthercatState(uint16_t state, fbs::EthercatState* out) {
  if (out == nullptr) return true;
  *out = static_cast<fbs::EthercatState>(state);
  return false;
}

// The step through uint16_t keeps the upper half of the stack's state zero, whatever the enum's
// underlying type.
bool mapFbsEthercatState(fbs::EthercatState state, eECM_State* out) {
  if (out == nullptr) return true;
  *out = static_cast<eECM_State>(static_cast<uint32_t>(static_cast<uint16_t>(state)));
  return false;
}

// The status becomes one 64-bit code first and both results are cut from it. Both pointers must be
// valid.
void createDiagnosisResponse(uint32_t result, uint32_t* mainCode, uint32_t* detailedCode) {
  const uint64_t code = DiagConv::u64EcmRetStatusToDiagCode(result);
  *mainCode = DiagConv::u32GetMainDiagnosis(code);
  *detailedCode = DiagConv::u32GetDetailedDiagnosis(code);
}

void createDiagnosisResponse(Variant* out, uint32_t result) {
  uint32_t mainCode = 0;
  uint32_t detailedCode = 0;
  createDiagnosisResponse(result, &mainCode, &detailedCode);
  flatbuffers::FlatBufferBuilder builder(1024);
  // Codes that are 0 are written too, so a reader testing for presence finds both fields.
  builder.ForceDefaults(true);
  fbs::DiagnosisResponseBuilder table(builder);
  table.add_mainDiagnosisCode(mainCode);
  table.add_detailedDiagnosisCode(detailedCode);
  builder.Finish(table.Finish());
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

}  // namespace comm::ethercat::master
