/*
 * Finds the address of the type that a data layer node names in its metadata, such as the type
 * used for writing it. The metadata is fetched synchronously, verified as a flatbuffer and only
 * then searched for the wanted reference.
 */
#include "common/metadata_helper.h"

#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"

namespace comm::datalayer {

namespace {
const Reference* findReference(const Metadata* metadata, const std::string& type) {
  const auto* references = metadata->references();
  if (references == nullptr) return nullptr;
  // LookupByKey is a binary search, so it relies on the references being sorted by their key.
  return references->LookupByKey(type.c_str());
}
}  // namespace

// Writes target only on success; a reference without an address is also a success and gives an
// empty string.
DlResult MetadataHelper::getMetadataAddressSync(IClient* client,
                                                                 const std::string& address, const std::string& type,
                                                                 std::string& target, const std::string& token) {
  if (client == nullptr) return DL_INVALID_HANDLE;
  Variant value;
  const DlResult result = client->metadataSync(address, &value, token);
  if (static_cast<int32_t>(result) < 0) return result;
  if (value.getType() != VariantType::FLATBUFFERS || value.getSize() < 12 ||
      value.getData() == nullptr) {
    return DL_TYPE_MISMATCH;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(value.getData());
  // The root offset comes first in the buffer and must point inside it. The size test above
  // guarantees that its bytes can be read.
  if (flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes) >= value.getSize()) return DL_TYPE_MISMATCH;
  flatbuffers::Verifier verifier(bytes, value.getSize());
  if (!verifier.VerifyBuffer<Metadata>(nullptr)) return DL_TYPE_MISMATCH;
  const auto* metadata = flatbuffers::GetRoot<Metadata>(bytes);
  const Reference* reference = findReference(metadata, type);
  if (reference == nullptr) {
    // The separate in and out types fall back to the common one: "readInType" is looked up again
    // as "readType" if the node does not list it.
    if (type == "readInType" || type == "readOutType") reference = findReference(metadata, "readType");
    if (type == "writeInType" || type == "writeOutType") reference = findReference(metadata, "writeType");
  }
  if (reference == nullptr) return DL_INVALID_ADDRESS;
  target = reference->targetAddress() != nullptr ? reference->targetAddress()->str() : "";
  return result;
}

}  // namespace comm::datalayer
