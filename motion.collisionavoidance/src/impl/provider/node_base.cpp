/*
 * Holds what the Data Layer nodes share: default handlers that refuse an operation with
 * DL_UNSUPPORTED, and helpers that answer a callback with a diagnosis or with metadata. A derived
 * node overrides the handlers it supports, calls fillPointers before it uses the interface table,
 * and passes the address from createTypeString on to createMetaData. When fillPointers or
 * convertCollisionGuardState returns false, the callback has already been answered, so the caller
 * must return without calling it again.
 */
#include "motion/collision_avoidance/node_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diagnosis_generated.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"

namespace motion::collision_avoidance {

namespace dl = comm::datalayer;
using Callback = dl::IProviderNode::ResponseCallback;

namespace {
constexpr std::uint32_t MAIN_TYPE = 0x090F2001;
constexpr std::uint32_t DETAIL_TYPE = 0x0C570101;
constexpr std::uint32_t MAIN_INTERNAL = 0x090F2040;
constexpr std::uint32_t DETAIL_INTERNAL = 0x0C560270;
constexpr std::uint32_t DETAIL_UNSUPPORTED = 0x0C57010B;
constexpr std::size_t TEXT_BUFFER = 256;

// The buffer must be TEXT_BUFFER bytes long and hold a terminated string. Text that does not fit
// is cut and the terminator kept: with 250 characters used, 256 - 1 - 250 = 5 more are taken.
void appendBounded(char* buffer, const char* text) {
  const std::size_t used = std::strlen(buffer);
  if (used + 1 >= TEXT_BUFFER) return;
  std::strncat(buffer, text, TEXT_BUFFER - 1 - used);
}
}  // namespace

// Calls the callback once, before returning, and the result is true in every case. The message is
// cut to 255 characters first and the DLResult suffix gets the room that is left, so a long
// message can push it out.
bool ProviderHelper::sendDlErrorResponse(const Callback& callback, dl::DlResult result, std::uint32_t mainCode,
                                         std::uint32_t detailedCode, const char* format, ...) {
  char text[TEXT_BUFFER] = {};
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
  }
  appendBounded(text, " ,DLResult: ");
  appendBounded(text, result.toString());
  flatbuffers::FlatBufferBuilder fbb;
  // FlatBuffers cannot build a string while a table is open, so the text has to be created before
  // the DiagnosisBuilder starts.
  const auto description = fbb.CreateString(text);
  dl::DiagnosisBuilder builder(fbb);
  builder.add_mainDiagnosisCode(mainCode);
  builder.add_detailedDiagnosisCode(detailedCode);
  builder.add_dynamicDescription(description);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  callback(result, &value);
  return true;
}

void ProviderHelper::createMetaData(const std::string& typeAddress, const MetaDataInfo& info,
                                    const Callback& callback) {
  flatbuffers::FlatBufferBuilder fbb;
  // Each bit of operations is one permission. A value of 0x2 allows writing alone and later gives
  // a single "writeType" reference.
  const bool read = (info.operations & 0x1u) != 0;
  const bool write = (info.operations & 0x2u) != 0;
  const bool create = (info.operations & 0x4u) != 0;
  const bool remove = (info.operations & 0x8u) != 0;
  const auto operations = dl::CreateAllowedOperations(fbb, read, write, create, remove, false);
  // An empty description is answered as an error without metadata. The callback has been used
  // then, and the caller has no return value that tells it so.
  if (info.description.empty()) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  const auto description = fbb.CreateString(info.description);
  const auto descriptionUrl = fbb.CreateString(info.descriptionUrl);
  std::vector<flatbuffers::Offset<dl::Reference>> references;
  const auto reference = [&](const char* type) {
    // Both strings are finished before CreateReference opens its table; the order cannot be turned
    // round.
    const auto t = fbb.CreateString(type);
    const auto target = fbb.CreateString(typeAddress);
    references.push_back(dl::CreateReference(fbb, t, target));
  };
  if (read) reference("readType");
  if (write) reference("writeType");
  // An empty type address drops just the create reference; the read and write references are added
  // even then, with an empty target.
  if (create && !typeAddress.empty()) reference("createType");
  // Sorts the references by their key, as a lookup by key in the finished vector needs, so the
  // order in which they were added does not matter.
  const auto referenceVector = fbb.CreateVectorOfSortedTables(&references);
  dl::MetadataBuilder builder(fbb);
  builder.add_nodeClass(info.nodeClass);
  builder.add_operations(operations);
  builder.add_description(description);
  builder.add_descriptionUrl(descriptionUrl);
  builder.add_references(referenceVector);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  // Refers to the builder's buffer: valid only during the callback.
  value.setNotOwned(dl::VariantType::FLATBUFFERS, fbb.GetBufferPointer(), fbb.GetSize());
  callback(dl::DL_OK, &value);
}

bool ProviderHelper::convertCollisionGuardState(fbtypes::CollisionGuardState fbState,
                                                core::collision_avoidance::CollisionGuardState& state,
                                                const Callback& callback) {
  const auto value = static_cast<std::int32_t>(fbState);
  // The two enums are joined by number, so both must keep the same values from 0 to 6. A 7 is
  // answered with DL_TYPE_MISMATCH and leaves state as it was.
  if (value < 0 || value > 6) {
    CA_TRACE_ERR("Invalid FB Collision Guard State %d", value);
    sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_TYPE, DETAIL_TYPE, "incorrect fbState");
    return false;
  }
  state = static_cast<core::collision_avoidance::CollisionGuardState>(value);
  return true;
}

NodeBase::NodeBase(IProviderMgr* providerMgr) : m_providerMgr(providerMgr) {}

void NodeBase::onCreate(const std::string&, const dl::Variant*, const Callback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onRemove(const std::string&, const Callback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onBrowse(const std::string&, const Callback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onRead(const std::string&, const dl::Variant*, const Callback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onWrite(const std::string&, const dl::Variant*, const Callback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onMetadata(const std::string&, const Callback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}

const std::string& NodeBase::getBfbsPath() const { return m_metaDataInfo.bfbsPath; }
const std::string& NodeBase::getDescription() const { return m_metaDataInfo.description; }
const std::string& NodeBase::getDescriptionUrl() const { return m_metaDataInfo.descriptionUrl; }
std::vector<std::string> NodeBase::getTypeInformation() const { return {}; }

bool NodeBase::fillPointers(const Callback& callback) {
  // Taken on every call: a table registered later is picked up.
  m_collisionAvoidanceIf = ExtDepMgr::getInstance().getIF();
  // Without a table there is nothing to forward to, so the request ends here with an answer;
  // m_collisionAvoidanceIf may be used after a true result.
  if (m_collisionAvoidanceIf == nullptr) {
    CA_TRACE_ERR("collision avoidance IF missing");
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_INTERNAL, DETAIL_INTERNAL,
                                        "Internal error");
    return false;
  }
  return true;
}

bool NodeBase::createTypeString(const std::string& address, std::string& typeAddress, const Callback&) {
  std::string stripped = address;
  for (auto at = stripped.find("/*"); at != std::string::npos; at = stripped.find("/*")) stripped.erase(at, 2);
  typeAddress = "types/" + stripped;
  // An empty address leaves "types/", which is shortened to "types".
  if (typeAddress.back() == '/') typeAddress.pop_back();
  return true;
}

}  // namespace motion::collision_avoidance
