/*
 * Offers two method nodes that take a FlatBuffers record on write and answer with the guard state
 * as text. In both, onWrite runs the same path: fillPointers fetches the interface table,
 * unpackData verifies the buffer and copies it into CollisionGuardParams, the table entry does the
 * work, and answerState replies. A step that fails answers the callback itself and returns false
 * or null, so the caller just leaves and the client gets one answer. NodeCollisionAvoidance
 * additionally passes on an object name and the react flag.
 */
#include "motion/collision_avoidance/nodes.h"

#include "collisionAvoidance_generated.h"
#include "getCollisionGuardStateParams_generated.h"
#include "motion/collision_avoidance/debug_trace.h"

namespace motion::collision_avoidance {

namespace dl = comm::datalayer;
using Callback = dl::IProviderNode::ResponseCallback;

namespace {
constexpr std::uint32_t MAIN_TYPE = 0x090F2001;
constexpr std::uint32_t DETAIL_TYPE = 0x0C570101;
constexpr std::uint32_t MAIN_INTERNAL = 0x090F2040;
constexpr std::uint32_t DETAIL_INTERNAL = 0x0C560270;
constexpr std::uint32_t DETAIL_AVOIDANCE = 0x0C570002;
constexpr std::uint32_t OPERATION_WRITE = 0x2;

void typeMismatch(const Callback& callback, const char* text) {
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_TYPE, DETAIL_TYPE, "%s", text);
}

// The value checked as a FlatBuffers buffer of root T; null: answered.
template <typename T>
const T* verified(const dl::Variant* data, const Callback& callback) {
  if (data == nullptr) {
    typeMismatch(callback, "no data provided, expected flatbuffer");
    return nullptr;
  }
  // The type is checked before the data is looked at as bytes, since a variant can hold other
  // kinds of values too.
  if (data->getType() != dl::VariantType::FLATBUFFERS) {
    typeMismatch(callback, "type of data not flatbuffer");
    return nullptr;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
  // Limits nesting to 64 levels and the buffer to 1000000 tables, and has alignment checked, so a
  // malformed record cannot keep the verifier busy without bound.
  flatbuffers::Verifier verifier(bytes, data->getSize(), 64, 1000000, true);
  // The order matters: the null and length tests run before VerifyBuffer reads anything. The null
  // argument means that no file identifier is demanded.
  if (bytes == nullptr || data->getSize() < 12 || !verifier.VerifyBuffer<T>(nullptr)) {
    typeMismatch(callback, "check flatbuffer failed");
    return nullptr;
  }
  // The result points into the variant's memory and may be used as long as the variant lives.
  return flatbuffers::GetRoot<T>(bytes);
}

// The eleven distances and the previous state; false: answered.
bool readParams(const fbtypes::GetCollisionGuardStateParams* fb, CollisionGuardParams& p, const Callback& callback) {
  // The distances are copied before the previous state is converted, so p is partly filled when
  // false comes back and must then be discarded.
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
  CollisionGuardState state = core::collision_avoidance::MONITORING;
  if (!ProviderHelper::convertCollisionGuardState(fb->prevState(), state, callback)) return false;
  p.prevState = state;
  return true;
}

void answerState(const Callback& callback, CollisionGuardState state) {
  const char* text = collisionGuardStateText(state);
  dl::Variant value;
  // The text must not be null, since its first character is read. A state without a text is still
  // answered with DL_OK.
  value.setValue(*text == '\0' ? "unknown error" : text);
  callback(dl::DL_OK, &value);
}

// Marks the node as a method with write as its one operation. The bfbs name must not be empty if
// ProviderMgr::run is to register a type for the node.
void fillInfo(MetaDataInfo& info, const char* description, const char* bfbs) {
  info.description = description;
  info.descriptionUrl.clear();
  info.bfbsPath = bfbs;
  info.nodeClass = dl::NodeClass_Method;
  info.operations = OPERATION_WRITE;
}
}  // namespace

NodeCollisionAvoidance::NodeCollisionAvoidance(IProviderMgr* providerMgr) : NodeBase(providerMgr) {
  fillInfo(m_metaDataInfo, "Collision avoidance", "collisionAvoidance.bfbs");
}

NodeCollisionGuardState::NodeCollisionGuardState(IProviderMgr* providerMgr) : NodeBase(providerMgr) {
  fillInfo(m_metaDataInfo, "Get Collision Guard State", "getCollisionGuardStateParams.bfbs");
}

void NodeCollisionAvoidance::onMetadata(const std::string& address, const Callback& callback) {
  std::string typeAddress;
  // The result is not checked because createTypeString returns true in every case.
  createTypeString(address, typeAddress, callback);
  ProviderHelper::createMetaData(typeAddress, m_metaDataInfo, callback);
}

void NodeCollisionGuardState::onMetadata(const std::string& address, const Callback& callback) {
  std::string typeAddress;
  createTypeString(address, typeAddress, callback);
  ProviderHelper::createMetaData(typeAddress, m_metaDataInfo, callback);
}

bool NodeCollisionGuardState::unpackData(const dl::Variant* data, const Callback& callback,
                                         CollisionGuardParams& params) {
  const auto* fb = verified<fbtypes::GetCollisionGuardStateParams>(data, callback);
  // The short circuit keeps readParams from following a null record; in both failing cases the
  // callback has been answered.
  return fb != nullptr && readParams(fb, params, callback);
}

bool NodeCollisionAvoidance::unpackData(const dl::Variant* data, const Callback& callback, std::string& objectName,
                                        bool& react, CollisionGuardParams& params) {
  const auto* fb = verified<fbtypes::CollisionAvoidanceParams>(data, callback);
  if (fb == nullptr) return false;
  // Both parts must be there; nothing missing is read.
  if (fb->objectName() == nullptr || fb->guardParams() == nullptr) {
    typeMismatch(callback, "check flatbuffer failed");
    return false;
  }
  // str() copies the name out of the buffer, so it no longer depends on the variant. It is already
  // set if readParams fails below; the outputs count only when true is returned.
  objectName = fb->objectName()->str();
  if (!readParams(fb->guardParams(), params, callback)) return false;
  react = fb->react();
  return true;
}

void NodeCollisionGuardState::onWrite(const std::string&, const dl::Variant* data, const Callback& callback) {
  if (!fillPointers(callback)) return;
  CollisionGuardParams params{};
  if (!unpackData(data, callback, params)) return;
  CollisionGuardState state = core::collision_avoidance::MONITORING;
  const auto r = static_cast<std::int32_t>(m_collisionAvoidanceIf->MOTION_COLLISION_AVOIDANCE_GetCollisionGuardState(
      m_collisionAvoidanceIf->handle, &params, &state));
  // Errors have the top bit set and turn negative in the cast; a non-negative result counts as
  // success.
  if (r < 0) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_INTERNAL, DETAIL_INTERNAL,
                                        "Collision avoidance returned");
    return;
  }
  answerState(callback, state);
}

void NodeCollisionAvoidance::onWrite(const std::string&, const dl::Variant* data, const Callback& callback) {
  if (!fillPointers(callback)) return;
  CollisionGuardParams params{};
  std::string name;
  bool react = false;
  if (!unpackData(data, callback, name, react, params)) return;
  CollisionGuardState state = core::collision_avoidance::MONITORING;
  // The name is passed as a borrowed pointer and lives until this method returns. With react false
  // the state is evaluated but no reaction follows.
  const auto r = static_cast<std::int32_t>(m_collisionAvoidanceIf->MOTION_COLLISION_AVOIDANCE_CollisionAvoidance(
      m_collisionAvoidanceIf->handle, name.c_str(), react, &params, &state));
  // The state may already have been graded when the reaction fails, but the client then gets the
  // error and not the state.
  if (r < 0) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_TYPE, DETAIL_AVOIDANCE,
                                        "Collision avoidance returned");
    return;
  }
  answerState(callback, state);
}

}  // namespace motion::collision_avoidance
