/*
 * Answers a read with the joint poses the motion kernel computes for an axis position, which is
 * the interpolated one, the actual one or one given in the request. onRead checks address and
 * request, extractFB selects the input type and converts a given position to SI, and the kernel
 * then delivers a flat pose array with a layout. The layout holds three pairs of chain count and
 * poses per chain, which the buildFB methods walk to nest the poses into the answer. They share
 * the running index m_poseIndex, so two answers must not be built on one node at the same time.
 */
#include "provider/nodes/state/kin/node_state_kin_joint_poses.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_kin.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/unit_helper.h"
#include "provider/nodes/state/kin/node_state_kin_values.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;

namespace {
constexpr std::uint32_t JOINT_POSES_SLOT_NONE = 0x00100001u;  // no active command with an MCS job
constexpr std::uint32_t DETAIL_NO_DIAG = 0x0C570103u;
// Main code for the two answers of sendErrorResponse that have no diagnosis to quote, only the
// return value.
constexpr std::uint32_t MAIN_RETURN = 0x090F2011u;
constexpr std::uint32_t DETAIL_NO_OBJECT = 0x0C560050u;
constexpr std::uint32_t MAIN_ARG = 0x090F2001u;

// The pose array is the kernel's until it is handed back here.
struct PoseArray {
  KernelJointPose* poses = nullptr;
  // Runs on every way out of onRead, and deleting null does nothing. The array must come from
  // new[], and the struct must not be copied, or the same array would be freed twice.
  ~PoseArray() { delete[] poses; }
};

// The top bit marks a failure: 0xF0100006 is one, 0x00100001 is not.
bool isKernelFailure(MotionResult r) { return (r & 0x80000000u) != 0; }
}  // namespace

NodeStateKinJointPoses::NodeStateKinJointPoses(IProviderMgr* mgr) : NodeStateBase(mgr) {
  m_metaDataInfo.description = "joint poses of kinematic chains";
  m_metaDataInfo.bfbsPath = "kinStateJointPoses.bfbs";
  m_metaDataInfo.nodeClass = 1;
  m_metaDataInfo.flags = 1;
}

void NodeStateKinJointPoses::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  if (!createTypeString(address, typeAddress, callback, true)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", false);
}

void NodeStateKinJointPoses::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  if (m_motionSys == nullptr) {  // a table without its handle
    answerInterfaceMissing(callback);
    return;
  }
  std::string name;
  // Poses are computed for one kinematics, so the wildcard name is refused as well.
  if (!ProviderHelper::getKinName(address, name) || name.empty() || name == "*") {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "invalid address: %s", address.c_str());
    return;
  }
  const fbt::KinStateJointPoses* request = nullptr;
  // The length test comes first because the next lines read the root offset from the start of the
  // buffer.
  if (data != nullptr && data->getType() == dl::VariantType::FLATBUFFERS && data->getSize() > 11) {
    const auto* bytes = static_cast<const std::uint8_t*>(data->getData());
    const flatbuffers::uoffset_t root = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(bytes);
    // Bounds the check to 64 nested levels and a million tables, so a malformed buffer cannot keep
    // it busy without end.
    flatbuffers::Verifier verifier(bytes, data->getSize(), 64, 1000000);
    // The root offset has to point inside the buffer: with 40 bytes, an offset of 40 is refused.
    // The null argument means that no file identifier is expected.
    if (root > 0 && root < data->getSize() && verifier.VerifyBuffer<fbt::KinStateJointPoses>(nullptr)) {
      request = flatbuffers::GetRoot<fbt::KinStateJointPoses>(bytes);
    }
  }
  // Reached for a missing request too: even the interpolated position needs a table, if only an
  // empty one.
  if (request == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "Invalid data");
    return;
  }
  std::array<double, 16> pos{};
  cmd::AcsInputType inputType = cmd::AcsInputType::IPO;
  bool unitsGiven = false;
  // Each failure in extractFB has been answered there, so the read ends without a second answer.
  if (static_cast<int32_t>(extractFB(request, callback, pos.data(), inputType, unitsGiven)) < 0) return;

  // Lives until onRead returns, since createFB still reads the poses after the guarded block.
  PoseArray poses;
  std::uint32_t count = 0;
  std::uint32_t layout[6] = {};
  MotionResult result = 0;
  {
    // The kernel walks the kinematics' active frames from this thread.
    const auto guard = commandReadGuard(m_motionSys->getMotionObject(name.c_str()));
    // The kernel allocates the pose array; the node releases it.
    result = m_motionSys->kinJointPoses(name.c_str(), pos.data(), static_cast<std::int32_t>(inputType), poses.poses,
                                        count, layout, unitsGiven);
  }
  if (isKernelFailure(result)) {
    sendErrorResponse(result, callback, name);
    return;
  }
  // Not a failure, yet there are no poses to publish: the reader gets a success code without a
  // value.
  if (result == JOINT_POSES_SLOT_NONE) {
    callback(dl::DL_OK_NO_CONTENT, nullptr);
    return;
  }
  // The layout must stay inside what the kernel handed over.
  std::uint64_t total = 0;
  // A layout of {2, 6, 0, 0, 1, 3} needs 12 + 0 + 3 = 15 poses. Each product is formed in 64 bits,
  // as 65536 * 65536 would wrap to 0 in 32 bits and slip past the test below.
  for (std::uint32_t w = 0; w < 3; ++w) total += std::uint64_t{layout[2 * w]} * layout[2 * w + 1];
  // Fewer poses than delivered are accepted, more are not. A null array passes only when the
  // layout asks for no pose. The buildFB methods index the array without further checks and rely
  // on this one.
  if (total > count || (total > 0 && poses.poses == nullptr)) {
    // Passed like a kernel result, so it takes the same path to the reader as a failed call.
    sendErrorResponse(0xF0100006u, callback, name);
    return;
  }
  Variant out;
  if (static_cast<int32_t>(createFB(address, pos.data(), inputType, poses.poses, layout, out, callback)) < 0) return;
  callback(dl::DL_OK, &out);
}

NodeStateKinJointPoses::DlResult NodeStateKinJointPoses::extractFB(const fbt::KinStateJointPoses* request,
                                                                   const ResponseCallback& callback, double* pos,
                                                                   cmd::AcsInputType& inputType, bool& unitsGiven) {
  unitsGiven = false;
  inputType = cmd::AcsInputType::IPO;
  // Only 1 and 2 select another source; 0 and unknown values mean the interpolated position. For
  // both kernel-side sources pos leaves here unchanged, as zeros, and inPosACS is not looked at.
  if (request->acsInputType() == 1) {
    inputType = cmd::AcsInputType::ACTUAL;
    return dl::DL_OK;
  }
  if (request->acsInputType() != 2) return dl::DL_OK;
  inputType = cmd::AcsInputType::GIVEN;
  const fbt::KinPosValues* given = request->inPosACS();
  // A missing table or vector counts as zero values and gets the same refusal as a wrong length.
  const auto* values = given != nullptr ? given->pos() : nullptr;
  const std::uint32_t found = values != nullptr ? values->size() : 0;
  if (found != 16) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                        "require %u double values in inPosACS, but found %u", 16u, found);
    return dl::DL_TYPE_MISMATCH;
  }
  // A given position names its units: none (the kinematics' own) or 16;
  // the list itself must be there, empty or not.
  const auto* units = given->units();
  if (units == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                        "unitsACS missing in inPosACS");
    return dl::DL_TYPE_MISMATCH;
  }
  const std::uint32_t unitCount = units->size();
  // Units come for all coordinates or for none; six units for sixteen values are refused rather
  // than matched by guess.
  if (unitCount != 0 && unitCount != 16) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                        "require %u values in unitsACS, but found %u", 16u, unitCount);
    return dl::DL_TYPE_MISMATCH;
  }
  for (std::uint32_t i = 0; i < 16; ++i) pos[i] = values->Get(i);
  // unitsGiven stays false here, which tells the kernel that the values are not in SI.
  if (unitCount == 0) return dl::DL_OK;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const char* unit = units->Get(i)->c_str();
    // The unit alone decides the kind of axis: linear is tried first, then rotary. A position of
    // 500 in millimetres becomes 0.5. All sixteen entries must convert, whether the kinematics
    // uses the coordinate or not.
    double si = 0.0;
    // A coordinate of a linear or of a rotary axis.
    if (!UnitHelper::convertToSI(UNIT_OBJ_LINEAR, UnitValueType::POSITION, pos[i], unit, si) &&
        !UnitHelper::convertToSI(UNIT_OBJ_ROTATIONAL, UnitValueType::POSITION, pos[i], unit, si)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                          "invalid unit %s for requested kinematics position %u given, required "
                                          "position unit",
                                          unit, i);
      return dl::DL_TYPE_MISMATCH;
    }
    // Overwritten one by one, so a refusal leaves pos partly converted; onRead discards it in that
    // case.
    pos[i] = si;
  }
  // Set only after the whole position is in SI, because the flag applies to all sixteen values at
  // once.
  unitsGiven = true;
  return dl::DL_OK;
}

NodeStateKinJointPoses::DlResult NodeStateKinJointPoses::createFB(const std::string& address, const double* pos,
                                                                  cmd::AcsInputType inputType,
                                                                  const KernelJointPose* poses,
                                                                  const std::uint32_t* layout, Variant& out,
                                                                  const ResponseCallback& callback) {
  FBB builder(1024);
  builder.ForceDefaults(true);
  // The kernel left the position it used in the kinematics' ACS units: the
  // values stand as they are, beside the units a position in ACS takes.
  std::array<std::string, 16> texts;
  if (!kinPosUnitTexts(address, true, texts, callback)) return dl::DL_INVALID_HANDLE;
  std::vector<flatbuffers::Offset<flatbuffers::String>> unitOffsets;
  // The strings have to be finished before the vector that holds their offsets is started.
  for (const auto& t : texts) unitOffsets.push_back(builder.CreateString(t));
  const auto unitVector = builder.CreateVector(unitOffsets);
  const auto valueVector = builder.CreateVector(pos, 16);
  const auto inPos = fbt::CreateKinPosValues(builder, valueVector, unitVector);
  const auto joints = buildFBOutJointPoses(builder, layout, poses);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> poseUnits;
  // Creates strings in the same builder, so it has to run before the table builder below is
  // opened.
  const DlResult units = buildFBJointPosesUnits(address, builder, poseUnits);
  if (static_cast<int32_t>(units) < 0) {
    // The lookup's result alone, without a value.
    callback(units, nullptr);
    return units;
  }
  fbt::KinStateJointPosesBuilder table(builder);
  table.add_inPosACS(inPos);
  // ForceDefaults would write even a zero, so the interpolated case is left out by not adding the
  // field.
  if (inputType != cmd::AcsInputType::IPO) table.add_acsInputType(static_cast<std::uint8_t>(inputType));
  table.add_jointPoses(joints);
  table.add_poseUnits(poseUnits);
  builder.Finish(table.Finish());
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return dl::DL_OK;
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::PoseParallelChains>>>
NodeStateKinJointPoses::buildFBOutJointPoses(FBB& builder, const std::uint32_t* layout,
                                             const KernelJointPose* poses) {
  // Each answer starts at the first pose; without the reset a second read would begin where the
  // first one ended.
  m_poseIndex = 0;
  std::vector<flatbuffers::Offset<fbt::PoseParallelChains>> works;
  for (std::uint32_t w = 0; w < 3; ++w) {
    // Empty groups are skipped, so an entry's place is not its group number: {2, 6, 0, 0, 1, 3}
    // gives two entries, the second from group 2.
    if (layout[2 * w] == 0) continue;
    works.push_back(buildFBPosesPrallelChain(builder, layout, w, poses));
  }
  return builder.CreateVector(works);
}

// Takes chain count times poses per chain from the flat array, starting at m_poseIndex. With {2,
// 6, 0, 0, 1, 3} the chains of group 0 start at poses 0 and 6, and the one of group 2 starts at
// 12.
flatbuffers::Offset<fbt::PoseParallelChains> NodeStateKinJointPoses::buildFBPosesPrallelChain(
    FBB& builder, const std::uint32_t* layout, std::uint32_t pointOfWork, const KernelJointPose* poses) {
  std::vector<flatbuffers::Offset<fbt::PoseChain>> chains;
  const std::uint32_t perChain = layout[2 * pointOfWork + 1];
  for (std::uint32_t c = 0; c < layout[2 * pointOfWork]; ++c) {
    chains.push_back(buildFBPosesChain(builder, perChain, m_poseIndex, poses));
    m_poseIndex += perChain;
  }
  return fbt::CreatePoseParallelChains(builder, builder.CreateVector(chains));
}

// Reads poses[first] up to poses[first + count - 1]; the total checked in onRead keeps this range
// inside the array. A count of zero gives an empty chain.
flatbuffers::Offset<fbt::PoseChain> NodeStateKinJointPoses::buildFBPosesChain(FBB& builder, std::uint32_t count,
                                                                              std::uint32_t first,
                                                                              const KernelJointPose* poses) {
  std::vector<flatbuffers::Offset<fbt::PoseExtern>> list;
  for (std::uint32_t i = 0; i < count; ++i) {
    const KernelJointPose& p = poses[first + i];
    // The order is part of the answer, since the vector carries no names for its six numbers.
    const double values[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    list.push_back(fbt::CreatePoseExtern(builder, builder.CreateVector(values, 6)));
  }
  return fbt::CreatePoseChain(builder, builder.CreateVector(list));
}

NodeStateKinJointPoses::DlResult NodeStateKinJointPoses::buildFBJointPosesUnits(
    const std::string& address, FBB& builder,
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>& out) {
  IObjKin* kin = nullptr;
  const DlResult found = getKinObject(address, kin);
  cfg::IKinCfg* kc = kin != nullptr ? kin->getKinCfg() : nullptr;
  const cfg::KinUnitCfg* units = kc != nullptr ? kc->getKinUnitCfg() : nullptr;
  // A failed lookup keeps its own code; a kinematics without a configuration or units becomes an
  // invalid handle, so the caller sees a failure in both cases.
  if (static_cast<int32_t>(found) < 0 || units == nullptr) return static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE);
  const KinUnitConfig config = units->getKinCfg();
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (std::size_t i = 0; i < 6; ++i) {
    const char* text = UnitHelper::unitToString(config[i]);
    // An unknown unit becomes an empty text, which keeps the list at six entries and each unit at
    // its index.
    texts.push_back(builder.CreateString(text != nullptr ? text : ""));
  }
  out = builder.CreateVector(texts);
  return dl::DL_OK;
}

// Picks the most telling answer available: the object's own diagnosis, the bare return value if it
// has none, or an invalid address if no object has the name.
void NodeStateKinJointPoses::sendErrorResponse(MotionResult result, const ResponseCallback& callback,
                                               const std::string& kinName) {
  IObj* object = m_motionSys != nullptr ? m_motionSys->getMotionObject(kinName.c_str()) : nullptr;
  if (object == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_RETURN, DETAIL_NO_OBJECT,
                                        "cmd returnValue: 0x%x", result);
    return;
  }
  const dia::IDia* d = object->getDiagnosis();
  // A main code of zero counts as no diagnosis.
  if (d == nullptr || d->getMainDiagCode() == 0) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_CREATION_FAILED, MAIN_RETURN, DETAIL_NO_DIAG,
                                        "cmd returnValue: 0x%x", result);
    return;
  }
  // The description is the text itself, per-cent signs included.
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_CREATION_FAILED, d->getMainDiagCode(),
                                      d->getDetailedDiagCode(), "%s", d->getDescription().c_str());
}

}  // namespace motion::core::provider_new
