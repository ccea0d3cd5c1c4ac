/*
 * Answers a read that carries sixteen coordinates and two coordinate system names by letting the
 * motion kernel transform the coordinates, and returns input and result in one FlatBuffers table.
 * onRead checks the kernel interface, the address, the request and the kinematics in that order,
 * and the first check that fails ends the read. extractFB turns the request into plain values and
 * createFB turns the values back into a table. The kernel call runs under the command read guard,
 * which is released before the answer is built.
 */
#include "provider/nodes/state/kin/node_state_kin_coord_transform.h"

#include <cstring>
#include <string>

#include "motion/core/i_obj.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/provider_helper.h"
#include "motion/core/system/motion_sys.h"
#include "provider/nodes/state/node_state_values.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;

namespace {
constexpr MotionResult NO_MCS_JOB = 0x00100001u;  // no active command with an MCS job: nothing transformed
// Main diagnosis code for wrong fields inside a readable request; address and table errors use
// MAIN_DIAG_STATE instead.
constexpr std::uint32_t MAIN_ARG = 0x090F2001u;

// The six names, compared exactly.
bool cosOf(const char* name, cmd::kin::CmdTargetCOS& cos) {
  using C = cmd::kin::CmdTargetCOS;
  // Compares with the texts createFB writes back, so a name taken from an answer is accepted again
  // in a request.
  for (C c : {C::PCS, C::WCS, C::MCS, C::ACS, C::CCS, C::TCS}) {
    if (std::strcmp(name, cmdTargetCOStoString(c)) == 0) {
      cos = c;
      return true;
    }
  }
  // Without a match cos keeps the caller's value.
  return false;
}
}  // namespace

NodeStateKinCoordTransform::NodeStateKinCoordTransform(IProviderMgr* mgr) : NodeStateBase(mgr) {
  m_metaDataInfo.description = "coordinate transformation of a kinematics";
  m_metaDataInfo.descriptionUrl = "";
  m_metaDataInfo.bfbsPath = "kinCoordTransform.bfbs";
  m_metaDataInfo.nodeClass = 1;
  m_metaDataInfo.flags = 1;
}

void NodeStateKinCoordTransform::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string typeAddress;
  if (!createTypeString(address, typeAddress, callback, true)) return;
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", false);
}

void NodeStateKinCoordTransform::onRead(const std::string& address, const Variant* data,
                                        const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  if (m_motionSys == nullptr) {  // a table without its handle
    answerInterfaceMissing(callback);
    return;
  }
  std::string name;
  // A transformation belongs to one kinematics, so the wildcard name is refused like a missing
  // one.
  if (!ProviderHelper::getKinName(address, name) || name.empty() || name == "*") {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "invalid address: %s", address.c_str());
    return;
  }
  const fbt::KinCoordTransform* request = nullptr;
  // The coordinates come from the request, so a read without a table is refused; after this test
  // extractFB may dereference request.
  if (data == nullptr || data->getType() == dl::VariantType::UNKNOWN || !verifyRequestTable(data, request) ||
      request == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "Invalid data");
    return;
  }
  std::array<double, 16> in{};
  COS from = COS::PCS;
  COS to = COS::ACS;
  // extractFB has already answered on failure; answering here too would call the callback twice.
  if (static_cast<int32_t>(extractFB(request, callback, in, from, to)) < 0) return;
  // The kinematics is looked up for the read guard of its commands; a name
  // that is none (an axis too) is what the kernel would refuse.
  IObjKin* kin = nullptr;
  const DlResult found = findSource(address, kin);
  if (static_cast<int32_t>(found) < 0 || kin == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "Kinematics %s does not exist", name.c_str());
    return;
  }
  // The kernel transforms in place, so it works on a copy and in stays intact for the answer.
  std::array<double, 16> out = in;
  // Declared outside the block so that the result outlives the guard.
  MotionResult result = 0;
  {
    // The kernel walks the kinematics' active frames from this thread.
    const auto guard = commandReadGuard(kin->toIObj());
    // From and into the kinematics' units of the two systems.
    result = m_motionSys->kinCoordTransform(name.c_str(), out.data(), static_cast<std::int32_t>(from),
                                            static_cast<std::int32_t>(to), false);
  }
  // The top bit marks a failure. NO_MCS_JOB has it clear and gets past this test to the next one.
  if ((result & 0x80000000u) != 0) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "Kinematics %s does not exist", name.c_str());
    return;
  }
  // Success without a value, because out still holds untransformed coordinates that must not pass
  // for a result.
  if (result == NO_MCS_JOB) {
    callback(dl::DL_OK_NO_CONTENT, nullptr);
    return;
  }
  Variant answer;
  createFB(in, from, out, to, answer);
  callback(dl::DL_OK, &answer);
}

NodeStateKinCoordTransform::DlResult NodeStateKinCoordTransform::extractFB(const fbt::KinCoordTransform* request,
                                                                           const ResponseCallback& callback,
                                                                           std::array<double, 16>& in, COS& from,
                                                                           COS& to) {
  const auto* pos = request->inPos();
  const std::uint32_t count = pos != nullptr ? pos->size() : 0u;
  // The exact count also bounds the copy loop below: six values are refused with "found 6", and a
  // longer vector cannot run past the end of in.
  if (count != in.size()) {
    // A table without inPos is refused the same way: nothing to transform.
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                        "require %u double values in inPos, but found %u", 16u, count);
    return dl::DL_TYPE_MISMATCH;
  }
  for (std::uint32_t i = 0; i < count; ++i) in[i] = pos->Get(i);
  // A missing or empty name skips the lookup and keeps the default, so a request without names
  // transforms from PCS to ACS.
  from = COS::PCS;
  if (request->inCoordSys() != nullptr && request->inCoordSys()->size() > 0 &&
      !cosOf(request->inCoordSys()->c_str(), from)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                        "invalid inCoordSys %s, expect 'PCS', 'WCS', 'MCS' or 'ACS'",
                                        request->inCoordSys()->c_str());
    return dl::DL_INVALID_VALUE;
  }
  to = COS::ACS;
  if (request->outCoordSys() != nullptr && request->outCoordSys()->size() > 0 &&
      !cosOf(request->outCoordSys()->c_str(), to)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_ARG, DETAIL_DIAG_DEFAULT,
                                        "invalid outCoordSys %s, expect 'PCS', 'WCS', 'MCS' or 'ACS'",
                                        request->outCoordSys()->c_str());
    return dl::DL_INVALID_VALUE;
  }
  return dl::DL_OK;
}

void NodeStateKinCoordTransform::createFB(const std::array<double, 16>& in, COS from,
                                          const std::array<double, 16>& out, COS to, Variant& answer) {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  // FlatBuffers cannot nest objects under construction: vectors and strings must be complete
  // before the table that refers to them is created.
  const auto inPos = builder.CreateVector(in.data(), in.size());
  // Written from the resolved value, so a defaulted system is named in the answer too.
  const auto inCos = builder.CreateString(cmdTargetCOStoString(from));
  const auto outPos = builder.CreateVector(out.data(), out.size());
  const auto outCos = builder.CreateString(cmdTargetCOStoString(to));
  builder.Finish(fbt::CreateKinCoordTransform(builder, inPos, inCos, outPos, outCos));
  finishInto(builder, answer);
}

}  // namespace motion::core::provider_new
