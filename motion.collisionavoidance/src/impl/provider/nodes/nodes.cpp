#include "motion/collision_avoidance/nodes.h"

#include <algorithm>
#include <cstring>

#include "collisionAvoidance_generated.h"
#include "diagnosis_generated.h"
#include "getCollisionGuardStateParams_generated.h"
#include "metadata_generated.h"
#include "motion/collision_avoidance/debug_trace.h"
#include "motion/collision_avoidance/ext_dep_mgr.h"
#include "motion/collision_avoidance/motion_collision_avoidance_if.h"

namespace motion::collision_avoidance {

namespace dl = comm::datalayer;
using Callback = dl::IProviderNode::ResponseCallback;

namespace {
constexpr std::uint32_t MAIN_TYPE = 0x090F2001;
constexpr std::uint32_t DETAIL_TYPE = 0x0C570101;
constexpr std::uint32_t MAIN_INTERNAL = 0x090F2040;
constexpr std::uint32_t DETAIL_INTERNAL = 0x0C560270;
constexpr std::uint32_t DETAIL_AVOIDANCE = 0x0C570002;
constexpr std::uint32_t DETAIL_UNSUPPORTED = 0x0C57010B;
constexpr std::size_t TEXT_LIMIT = 255;

void typeMismatch(const Callback& callback, const char* text) {
  sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_TYPE, DETAIL_TYPE, text);
}

// The value checked as a FlatBuffers buffer of root T; false: answered.
template <typename T>
const T* verified(const dl::Variant* data, const Callback& callback) {
  if (data == nullptr) {
    typeMismatch(callback, "no data provided, expected flatbuffer");
    return nullptr;
  }
  if (data->getType() != dl::VariantType::FLATBUFFERS) {
    typeMismatch(callback, "type of data not flatbuffer");
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
  flatbuffers::Verifier verifier(bytes, data->getSize(), 64, 1000000, true);
  if (bytes == nullptr || data->getSize() < 12 || !verifier.VerifyBuffer<T>(nullptr)) {
    typeMismatch(callback, "check flatbuffer failed");
    return nullptr;
  }
  return flatbuffers::GetRoot<T>(bytes);
}

// The eleven distances and the previous state; false: answered.
bool readParams(const fbtypes::GetCollisionGuardStateParams* fb, CollisionGuardParams& p, const Callback& callback) {
  p.emergencyStopDist = fb->emergencyStopDist();
  p.stopDist = fb->stopDist();
  p.slowdownDist = fb->slowdownDist();
  p.syncDist = fb->syncDist();
  p.ownPos = fb->ownPos();
  p.ownTargetPos = fb->ownTargetPos();
  p.ownBrakingDist = fb->ownBrakingDist();
  p.otherPos = fb->otherPos();
  p.otherTargetPos = fb->otherTargetPos();
  p.otherBrakingDist = fb->otherBrakingDist();
  p.hysteresis = fb->hysteresis();
  const auto state = static_cast<std::int32_t>(fb->prevState());
  if (state < 0 || state > 6) {
    CA_TRACE_ERR("Invalid FB Collision Guard State %d", state);
    typeMismatch(callback, "incorrect fbState");
    return false;
  }
  p.prevState = static_cast<CollisionGuardState>(state);
  return true;
}

void answerState(const Callback& callback, CollisionGuardState state) {
  dl::Variant value;
  value.setValue(stateAnswerText(state));
  callback(dl::DL_OK, &value);
}
}  // namespace

const char* stateAnswerText(std::uint32_t state) {
  const char* text = collisionGuardStateText(state);
  return *text == '\0' ? "unknown error" : text;
}

void sendDlErrorResponse(const Callback& callback, dl::DlResult result, std::uint32_t mainCode,
                         std::uint32_t detailedCode, const char* text) {
  std::string description(text == nullptr ? "" : text);
  description += " ,DLResult: ";
  description += result.toString();
  if (description.size() > TEXT_LIMIT) description.resize(TEXT_LIMIT);
  flatbuffers::FlatBufferBuilder fbb;
  const auto dyn = fbb.CreateString(description);
  dl::DiagnosisBuilder builder(fbb);
  builder.add_mainDiagnosisCode(mainCode);
  builder.add_detailedDiagnosisCode(detailedCode);
  builder.add_dynamicDescription(dyn);
  fbb.Finish(builder.Finish());
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  callback(result, &value);
}

void NodeBase::onCreate(const std::string&, const dl::Variant*, const Callback& callback) {
  sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onRemove(const std::string&, const Callback& callback) {
  sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onBrowse(const std::string&, const Callback& callback) {
  sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}
void NodeBase::onRead(const std::string&, const dl::Variant*, const Callback& callback) {
  sendDlErrorResponse(callback, dl::DL_UNSUPPORTED, MAIN_TYPE, DETAIL_UNSUPPORTED, "not implemented");
}

bool NodeBase::createTypeString(const std::string& address, std::string& typeAddress) {
  std::string stripped = address;
  for (auto at = stripped.find("/*"); at != std::string::npos; at = stripped.find("/*")) stripped.erase(at, 2);
  typeAddress = "types/" + stripped;
  if (typeAddress.back() == '/') typeAddress.pop_back();
  return true;
}

void NodeBase::onMetadata(const std::string& address, const Callback& callback) {
  if (m_description.empty()) {
    callback(dl::DL_INVALID_HANDLE, nullptr);
    return;
  }
  std::string type;
  createTypeString(address, type);
  dl::MetadataT meta;
  meta.nodeClass = dl::NodeClass_Method;
  meta.operations = std::make_unique<dl::AllowedOperationsT>();
  meta.operations->write = true;
  meta.operations->browse = false;  // a method has no children to list
  meta.description = m_description;
  auto reference = std::make_unique<dl::ReferenceT>();
  reference->type = "writeType";
  reference->targetAddress = type;
  meta.references.push_back(std::move(reference));
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(dl::Metadata::Pack(fbb, &meta));
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  callback(dl::DL_OK, &value);
}

const MotionCollisionAvoidanceIfT* NodeBase::fillPointers(const Callback& callback) const {
  const MotionCollisionAvoidanceIfT* table = ExtDepMgr::getInstance().getIF();
  if (table == nullptr) {
    CA_TRACE_ERR("collision avoidance IF missing");
    sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_INTERNAL, DETAIL_INTERNAL, "Internal error");
  }
  return table;
}

void NodeCollisionGuardState::onWrite(const std::string&, const dl::Variant* data, const Callback& callback) {
  const MotionCollisionAvoidanceIfT* table = fillPointers(callback);
  if (table == nullptr) return;
  const auto* fb = verified<fbtypes::GetCollisionGuardStateParams>(data, callback);
  if (fb == nullptr) return;
  CollisionGuardParams params;
  if (!readParams(fb, params, callback)) return;
  CollisionGuardState state = core::collision_avoidance::MONITORING;
  const auto r = static_cast<std::int32_t>(
      table->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(table->handle, &params, &state));
  if (r < 0) {
    sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_INTERNAL, DETAIL_INTERNAL, "Collision avoidance returned");
    return;
  }
  answerState(callback, state);
}

void NodeCollisionAvoidance::onWrite(const std::string&, const dl::Variant* data, const Callback& callback) {
  const MotionCollisionAvoidanceIfT* table = fillPointers(callback);
  if (table == nullptr) return;
  const auto* fb = verified<fbtypes::CollisionAvoidanceParams>(data, callback);
  if (fb == nullptr) return;
  // Both parts must be there; nothing missing is read.
  if (fb->objectName() == nullptr || fb->guardParams() == nullptr) {
    typeMismatch(callback, "check flatbuffer failed");
    return;
  }
  CollisionGuardParams params;
  if (!readParams(fb->guardParams(), params, callback)) return;
  const std::string name = fb->objectName()->str();
  CollisionGuardState state = core::collision_avoidance::MONITORING;
  const auto r = static_cast<std::int32_t>(table->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(
      table->handle, name.c_str(), fb->react(), &params, &state));
  if (r < 0) {
    sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_TYPE, DETAIL_AVOIDANCE, "Collision avoidance returned");
    return;
  }
  answerState(callback, state);
}

}  // namespace motion::collision_avoidance
