#include "common/metadata_helper.h"

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"

namespace motion::script {

namespace {
const comm::datalayer::Reference* findReference(const comm::datalayer::Metadata* metadata, const std::string& type) {
  const auto* references = metadata->references();
  if (references == nullptr) return nullptr;
  return references->LookupByKey(type.c_str());
}
}  // namespace

comm::datalayer::DlResult MetadataHelper::getMetadataAddressSync(comm::datalayer::IClient* client,
                                                                 const std::string& address, const std::string& type,
                                                                 std::string& target, const std::string& token) {
  if (client == nullptr) return comm::datalayer::DL_INVALID_HANDLE;
  comm::datalayer::Variant value;
  const comm::datalayer::DlResult result = client->metadataSync(address, &value, token);
  if (static_cast<int32_t>(result) < 0) return result;
  if (value.getType() != comm::datalayer::VariantType::FLATBUFFERS || value.getSize() < 12 ||
      value.getData() == nullptr) {
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value.getData());
  if (flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes) >= value.getSize()) return comm::datalayer::DL_TYPE_MISMATCH;
  flatbuffers::Verifier verifier(bytes, value.getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr)) return comm::datalayer::DL_TYPE_MISMATCH;
  const auto* metadata = flatbuffers::GetRoot<comm::datalayer::Metadata>(bytes);
  const comm::datalayer::Reference* reference = findReference(metadata, type);
  if (reference == nullptr) {
    if (type == "readInType" || type == "readOutType") reference = findReference(metadata, "readType");
    if (type == "writeInType" || type == "writeOutType") reference = findReference(metadata, "writeType");
  }
  if (reference == nullptr) return comm::datalayer::DL_INVALID_ADDRESS;
  target = reference->targetAddress() != nullptr ? reference->targetAddress()->str() : "";
  return result;
}

}  // namespace motion::script
