// Reading and writing nodes as JSON text through a client: plain values
// convert without schema, FlatBuffers values by the schema that the node's
// metadata references.

#include <string>

#include "comm/datalayer/c/datalayer_client_c.h"
#include "message_readers.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"
#include "provider_sysnodes.h"

namespace comm::datalayer {

namespace {

// The references are sorted by their key: a binary search, byte-wise.
std::string findReference(const Metadata* table, const std::string& referenceType) {
  // The caller has to make sure that the table has references. A missing key, a reference without
  // target and an empty target all end as an empty string, which the caller takes as not found.
  const Reference* reference = table->references()->LookupByKey(referenceType.c_str());
  if (reference == nullptr || reference->targetAddress() == nullptr) return std::string();
  return reference->targetAddress()->str();
}

}  // namespace

// Finds the type of a node in two requests: the metadata of the address, then a read of the node
// that the wanted reference points to. The result lands in type.
DlResult MetadataHelper::readReferenceSync(IClient* client, const std::string& address,
                                           const std::string& referenceType, Variant* type,
                                           const std::string& token) {
  if (client == nullptr || type == nullptr) return DL_INVALID_VALUE;
  Variant metadata;
  const DlResult read = client->metadataSync(address, &metadata, token);
  if (static_cast<int32_t>(read) < 0) return read;
  // Type and size are checked before the bytes are interpreted, so a plain value or a buffer under
  // 12 bytes ends here.
  if (metadata.getType() != VariantType::FLATBUFFERS || metadata.getSize() < 12) return DL_TYPE_MISMATCH;
  const auto* bytes = static_cast<const uint8_t*>(metadata.getData());
  flatbuffers::Verifier verifier(bytes, metadata.getSize());
  // Must come before GetMetadata, which only reinterprets the bytes; its accessors follow offsets
  // inside the buffer and could read beyond it if they were corrupt.
  if (!VerifyMetadataBuffer(verifier)) return DL_TYPE_MISMATCH;
  const Metadata* table = GetMetadata(bytes);
  if (table->references() == nullptr) return DL_INVALID_ADDRESS;

  std::string target = findReference(table, referenceType);
  if (target.empty()) {
    // The specific reference wins and the general one is the fallback: "readInType" falls back to
    // "readType", "writeOutType" to "writeType". Any other name has no fallback.
    if (referenceType == "readInType" || referenceType == "readOutType") {
      target = findReference(table, "readType");
    } else if (referenceType == "writeInType" || referenceType == "writeOutType") {
      target = findReference(table, "writeType");
    }
  }
  if (target.empty()) return DL_INVALID_ADDRESS;
  // Drops the metadata before the second request. From here bytes and table are dangling; target
  // stays usable because it is a string of its own.
  metadata = Variant();
  // What the caller put into the output goes out as the read argument.
  return client->readSync(target, type, token);
}

// The JSON read and write of a node through a client; owns nothing.
class ClientJson {
 public:
  // Groups the two conversions as static functions, so no object is needed. They have hidden
  // visibility and are reached from outside the library through the two C functions below.
  virtual ~ClientJson() = default;
  [[gnu::visibility("hidden")]] static DLR_RESULT readJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address, DLR_VARIANT json,
                                 int32_t indentStep, const char* token);
  [[gnu::visibility("hidden")]] static DLR_RESULT writeJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address, const char* json,
                                  DLR_VARIANT error, const char* token);
};

}  // namespace comm::datalayer

using comm::datalayer::ClientJson;
using comm::datalayer::MetadataHelper;
using comm::datalayer::DlResult;
using comm::datalayer::IClient;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

extern "C" {

DLR_RESULT DLR_clientReadJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address, DLR_VARIANT json,
                                  int32_t indentStep, const char* token) {
  return ClientJson::readJsonSync(client, converter, address, json, indentStep, token);
}

DLR_RESULT DLR_clientWriteJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address, const char* json,
                                   DLR_VARIANT error, const char* token) {
  return ClientJson::writeJsonSync(client, converter, address, json, error, token);
}

}  // extern "C"

// The json variant is input and output: a string in it is the argument of the read, and the node's
// value replaces it as JSON text. Conversion without schema is tried first, so the metadata is
// only requested when that fails.
DLR_RESULT ClientJson::readJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address,
                                    DLR_VARIANT json, int32_t indentStep, const char* token) {
  if (client == nullptr || converter == nullptr || address == nullptr || json == nullptr) return DL_INVALID_HANDLE;
  auto* dlClient = static_cast<IClient*>(client);
  // Unchecked cast: the converter handle must come from an IFlatbufferJson pointer.
  auto* dlConverter = static_cast<IFlatbufferJson*>(converter);
  auto* jsonValue = static_cast<Variant*>(json);
  const std::string tokenText = token != nullptr ? token : "";
  const std::string addressText = address;
  std::string text;
  // Only a non-null string counts as an argument. With any other type the text stays empty and the
  // read goes out with an empty Variant.
  if (jsonValue->getType() == VariantType::STRING && jsonValue->getString() != nullptr) text = jsonValue->getString();

  Variant data;
  if (!text.empty()) {
    if (static_cast<int32_t>(dlConverter->parseJson(text, data, nullptr)) < 0) {
      // The text did not convert as a plain value, so the schema for the node's read argument is
      // needed. If it cannot be found, that error is returned and json stays unchanged.
      Variant inType;
      const DlResult lookup = MetadataHelper::readReferenceSync(dlClient, addressText, "readInType", &inType, tokenText);
      if (static_cast<int32_t>(lookup) < 0) return static_cast<DLR_RESULT>(static_cast<int32_t>(lookup));
      // Clears whatever the failed first attempt may have left in data.
      data = Variant();
      const DlResult parsed = dlConverter->parseJson(text, inType, &data, nullptr);
      // An argument that fits neither form is not sent as something else.
      if (static_cast<int32_t>(parsed) < 0) return DL_INVALID_VALUE;
    }
  }

  // The same variant carries the argument out and the value back, so the argument is no longer
  // available afterwards.
  const DlResult result = dlClient->readSync(addressText, &data, tokenText);
  if (static_cast<int32_t>(result) < 0) return static_cast<DLR_RESULT>(static_cast<int32_t>(result));

  DlResult outcome = DL_OK;
  if (data.getType() != VariantType::UNKNOWN) {
    std::string generated;
    // Plain values succeed here. A failure leads to the second attempt with the node's output
    // schema, which may differ from the one used for the argument.
    if (static_cast<int32_t>(dlConverter->generateJson(data, generated, indentStep)) >= 0) {
      text = generated;
    } else {
      Variant outType;
      const DlResult lookup = MetadataHelper::readReferenceSync(dlClient, addressText, "readOutType", &outType, tokenText);
      if (static_cast<int32_t>(lookup) < 0) return static_cast<DLR_RESULT>(static_cast<int32_t>(lookup));
      // Removes partial text of the failed attempt before the generator runs again.
      generated.clear();
      outcome = dlConverter->generateJson(data, outType, generated, indentStep);
      text = generated;
    }
  }
  // The caller's variant is written only after a successful conversion, so after an error it still
  // holds its input.
  if (static_cast<int32_t>(outcome) >= 0) jsonValue->setValue(text);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(outcome));
}

// Converts the text first and writes only when that worked, with the same order of attempts as the
// read: without schema, then with the one from "writeInType" or its fallback.
DLR_RESULT ClientJson::writeJsonSync(DLR_CLIENT client, DLR_CONVERTER converter, const char* address,
                                     const char* json, DLR_VARIANT error, const char* token) {
  // The error variant is required even though it is only set on failure. After success it keeps
  // its old content, so callers must judge by the result code.
  if (client == nullptr || converter == nullptr || address == nullptr || json == nullptr || error == nullptr) {
    return DL_INVALID_HANDLE;
  }
  auto* dlClient = static_cast<IClient*>(client);
  auto* dlConverter = static_cast<IFlatbufferJson*>(converter);
  auto* errorValue = static_cast<Variant*>(error);
  const std::string tokenText = token != nullptr ? token : "";
  const std::string addressText = address;
  const std::string text = json;
  std::string errorText;

  Variant data;
  // Empty text is not parsed; the write then goes out with an empty Variant.
  if (!text.empty()) {
    if (static_cast<int32_t>(dlConverter->parseJson(text, data, &errorText)) >= 0) {
      errorText.clear();
    } else {
      Variant type;
      const DlResult lookup = MetadataHelper::readReferenceSync(dlClient, addressText, "writeInType", &type, tokenText);
      if (static_cast<int32_t>(lookup) < 0) {
        // This fixed message replaces the parser's text from the first attempt, while the result
        // code still tells why the lookup failed.
        errorValue->setValue(std::string("can't read type"));
        return static_cast<DLR_RESULT>(static_cast<int32_t>(lookup));
      }
      data = Variant();
      // The message of the attempt without schema must not mix with that of the second one, which
      // is the one reported to the caller.
      errorText.clear();
      const DlResult parsed = dlConverter->parseJson(text, type, &data, &errorText);
      if (static_cast<int32_t>(parsed) < 0) {
        // Text that does not fit the node's schema is not written at all.
        errorValue->setValue(errorText);
        // The parser's own code is not passed on; its details reach the caller as text in the
        // error variant.
        return DL_INVALID_VALUE;
      }
      errorText.clear();
    }
  }

  const DlResult result = dlClient->writeSync(addressText, &data, tokenText);
  if (static_cast<int32_t>(result) < 0) errorValue->setValue(errorText);
  return static_cast<DLR_RESULT>(static_cast<int32_t>(result));
}

