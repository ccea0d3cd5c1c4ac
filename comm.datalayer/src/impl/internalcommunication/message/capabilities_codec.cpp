#include "capabilities_codec.h"

namespace comm::datalayer {

flatbuffers::Offset<Capabilities> writeCapabilities(flatbuffers::FlatBufferBuilder& builder,
                                                    const CapabilitiesRecord& record) {
  return CreateCapabilities(builder, record.bulkMax, record.multiRegister, record.maximumMessageSize);
}

Variant encodeCapabilities(const CapabilitiesRecord& record) {
  flatbuffers::FlatBufferBuilder builder(64);
  builder.Finish(writeCapabilities(builder, record));
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

DlResult decodeCapabilities(const Variant& value, CapabilitiesRecord& out) {
  if (value.getType() != VariantType::FLATBUFFERS) return DL_TYPE_MISMATCH;
  const auto* data = static_cast<const uint8_t*>(value.getData());
  if (data == nullptr || value.getSize() == 0) return DL_INVALID_VALUE;
  // The verifier also refuses a table that lies misaligned.
  flatbuffers::Verifier verifier(data, value.getSize());
  if (!VerifyCapabilitiesBuffer(verifier)) return DL_INVALID_VALUE;
  const Capabilities* table = GetCapabilities(data);
  out.bulkMax = table->bulkMax();
  out.multiRegister = table->multiRegister();
  out.maximumMessageSize = table->maximumMessageSize();
  return DL_OK;
}

}  // namespace comm::datalayer
