/*
 * Builds the small request buffers for slave queries and unpacks the matching answers. The request
 * generators differ only in whether a state field is added; buildAddressed() does the work for all
 * of them. The extractors first verify the whole answer against a shape from fbs_tables.h and
 * return APR_DL_WRONG_TYPE, with the outputs untouched, if it does not fit.
 */
#include "comm/axisprofile/device_fbs_data_helper.h"

#include "comm/datalayer/variant.h"
#include "fieldbuses/fbs_tables.h"

namespace comm::axisprofile {

namespace {

// FlatBuffers are built back to front, and aligning the still empty builder to 8 adds no bytes but
// makes Finish() pad to 8. Without it the alignment would stay at 4 and the request with an
// address would end at 36 bytes instead of 40.
void buildAddressed(comm::datalayer::Variant& value, uint32_t address, bool withState) {
  flatbuffers::FlatBufferBuilder b(1024);
  // Without this, fields equal to their default of 0 would be dropped, such as the state or an
  // address of 0.
  b.ForceDefaults(true);
  // The finished request is a whole number of 8-byte words (40 bytes with an
  // address, 48 with a state as well).
  b.Align(8);
  const auto start = b.StartTable();
  if (withState) b.AddElement<uint16_t>(fbs::vt(2), 0, 0);
  // The field holds 16 bits, so the address must lie within 0 to 65535.
  b.AddElement<uint16_t>(fbs::vt(1), static_cast<uint16_t>(address), 0);
  b.AddElement<uint8_t>(fbs::vt(0), 2, 0);
  // The request table must be closed before rootWithRequest() opens the next one, since tables
  // cannot be nested while being built.
  const auto request = b.EndTable(start);
  fbs::finishInto(b, fbs::rootWithRequest(b, request), value);
}

}  // namespace

AxisProfileResult DeviceFbsDataHelper::generateAddressRequest(uint32_t address, comm::datalayer::Variant& value) {
  buildAddressed(value, address, false);
  return APR_OK;
}

AxisProfileResult DeviceFbsDataHelper::generateReadSlaveStateFlatbuffer(comm::datalayer::Variant* value,
                                                                        const ReadSlaveStateData& slave) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildAddressed(*value, slave.address, true);
  return APR_OK;
}

AxisProfileResult DeviceFbsDataHelper::generateReadSlaveStatusFlatbuffer(comm::datalayer::Variant* value,
                                                                         const ReadSlaveStateData& slave) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildAddressed(*value, slave.address, false);
  return APR_OK;
}

AxisProfileResult DeviceFbsDataHelper::generateReadSlaveDcCfgInfoFlatbuffer(comm::datalayer::Variant* value,
                                                                            uint32_t address) {
  if (value == nullptr) return APR_NULL_POINTER;
  buildAddressed(*value, address, false);
  return APR_OK;
}

AxisProfileResult DeviceFbsDataHelper::extractCfgSlaveNum(const comm::datalayer::Variant& answer, uint32_t& number) {
  const auto* root = fbs::verifiedRoot(&answer, fbs::NUM_SLAVES);
  if (root == nullptr) return APR_DL_WRONG_TYPE;
  // NUM_SLAVES marks field 0 as required, so subTable() cannot return null here. A count left out
  // of the table reads as 0.
  number = fbs::subTable(root, 0)->GetField<uint32_t>(fbs::vt(0), 0);
  return APR_OK;
}

AxisProfileResult DeviceFbsDataHelper::extractSlaveCfgInfo(const comm::datalayer::Variant& answer, std::string& name,
                                                           uint32_t& protocols) {
  const auto* root = fbs::verifiedRoot(&answer, fbs::SLAVE_CFG_INFO);
  if (root == nullptr) return APR_DL_WRONG_TYPE;
  const auto* response = fbs::subTable(root, 1);
  const auto* text = response->GetPointer<const flatbuffers::String*>(fbs::vt(9));
  // The characters up to the first zero byte.
  name = text != nullptr ? std::string(text->c_str()) : std::string();
  protocols = response->GetField<uint32_t>(fbs::vt(10), 0);
  return APR_OK;
}

AxisProfileResult DeviceFbsDataHelper::extractSlaveDcCfgInfo(const comm::datalayer::Variant& answer,
                                                             DcConfigInfo& info) {
  const auto* root = fbs::verifiedRoot(&answer, fbs::DC_CFG_INFO);
  if (root == nullptr) return APR_DL_WRONG_TYPE;
  const auto* response = fbs::subTable(root, 1);
  // Absent fields read as 0, hence as inactive and no delay or shift. Fields 1 and 3 are verified
  // but not passed on.
  info.dcActive = response->GetField<uint8_t>(fbs::vt(0), 0) != 0;
  info.dcTimeForOutputDelay = response->GetField<uint32_t>(fbs::vt(2), 0);
  info.sync0ShiftTime = response->GetField<uint32_t>(fbs::vt(4), 0);
  return APR_OK;
}

}  // namespace comm::axisprofile
