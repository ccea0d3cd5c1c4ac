/*
 * Provides the frame that command nodes put around a kernel call. A node first calls init to check
 * the address and fetch the kernel pointers, decodes its value, calls setSource right before the
 * kernel call, and hands the result to finish, which sends the answer. Between setSource and
 * finish the node holds per-request state in m_cmdSource.name and m_diagnosesBefore, so requests
 * on one node object must not overlap in that span.
 */
#include "provider/nodes/cmd/node_cmd_base.h"

#include "dynamicLimits_generated.h"
#include "motion/core/i_obj.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/motion_sys.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

NodeCmdBase::NodeCmdBase(IProviderMgr* providerMgr) : NodeBase(providerMgr) {
  m_cmdSource.type = dia::CmdSourceType::DATALAYER;
  m_cmdSource.number = 0;
  m_cmdSource.name = nullptr;
  m_metaDataInfo.nodeClass = static_cast<std::int8_t>(NODE_CLASS_PROGRAM);
  m_metaDataInfo.flags = ALLOWED_CREATE;
}

NodeCmdBase::~NodeCmdBase() = default;

// The way through void keeps the address as it is, without adjustment or type check, so
// m_motionCmd must hold exactly the address of a MotionCmdBase.
const bundle_if::MotionCmdBase* NodeCmdBase::motionCmd() const {
  // The table's handle was written as the kernel's command object.
  return static_cast<const bundle_if::MotionCmdBase*>(static_cast<const void*>(m_motionCmd));
}

// An empty nameCheck skips the name test. The pointers are fetched only after the name has passed,
// so a bad address is answered first.
bool NodeCmdBase::init(const NameCheck& nameCheck, const std::string& address, const ResponseCallback& callback) {
  std::string name;
  ProviderHelper::getObjectName(address, name);
  if (nameCheck && !nameCheck(address, name)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "%s",
                                        "invalid address");
    return false;
  }
  return fillPointers(callback, true);
}

// Stores the pointer without copying, so address must stay alive and unchanged until finish clears
// it. The count has to be taken before the kernel call; taken later, it would include the new
// diagnosis and finish would see no change.
void NodeCmdBase::setSource(const std::string& address) {
  m_cmdSource.name = address.c_str();
  std::string name;
  ProviderHelper::getObjectName(address, name);
  m_diagnosesBefore = diagnosesOf(name);
}

void NodeCmdBase::finish(MotionResult result, const ResponseCallback& callback, std::uint64_t id,
                         const std::string& name, ObjectType type, const ErrorAnswer& errorAnswer) {
  // The address text belongs to the request.
  m_cmdSource.name = nullptr;
  // The baseline is taken out and cleared before either outcome, so a request that succeeds leaves
  // no old count for the next one.
  const std::optional<std::uint64_t> diagnosesBefore = m_diagnosesBefore;
  m_diagnosesBefore.reset();
  if (!isMotionFailure(result)) {
    Variant answer;
    answer.setValue(static_cast<std::uint64_t>(id));
    callback(DlResult(dl::DL_OK), &answer);
    return;
  }
  std::uint32_t mainCode = MAIN_DIAG_NODE;
  std::uint32_t detailCode = DETAIL_DIAG_CMD_OTHER;
  if (type == ObjectType::Axis) {
    mainCode = MAIN_DIAG_CMD_AXS;
    detailCode = DETAIL_DIAG_CMD_AXS;
  } else if (type == ObjectType::Kinematics) {
    mainCode = MAIN_DIAG_CMD_KIN;
    detailCode = DETAIL_DIAG_CMD_KIN;
  }
  char defaultText[48];
  // The longest text is 19 characters, 8 hex digits and the terminator, 28 bytes, which fits the
  // 48.
  std::snprintf(defaultText, sizeof(defaultText), "cmd returnValue: 0x%x", static_cast<unsigned>(result));
  std::string text = defaultText;

  DlResult dlResult(dl::DL_INVALID_ADDRESS);
  IObj* obj = m_motionSys != nullptr ? m_motionSys->getMotionObject(name.c_str()) : nullptr;
  dia::IDia* diagnosis = nullptr;
  if (obj != nullptr) {
    dlResult = DlResult(dl::DL_CREATION_FAILED);
    // Replaces the detail code chosen by type, so that one is sent only when no object has this
    // name.
    detailCode = DETAIL_DIAG_CMD_OBJ_KNOWN;
    diagnosis = obj->getDiagnosis();
    // A diagnosis left by an earlier request is not this refusal's.
    const bool setByThis = !diagnosesBefore.has_value() ||
                           (diagnosis != nullptr && diagnosis->getDiagCount() != *diagnosesBefore);
    if (diagnosis != nullptr && setByThis && diagnosis->getMainDiagCode() != 0) {
      mainCode = diagnosis->getMainDiagCode();
      detailCode = diagnosis->getDetailedDiagCode();
      text = diagnosis->getDescription();
    }
  }
  // The handler takes over the whole answer, since nothing is sent after it. It must cope with obj
  // and diagnosis being null.
  if (errorAnswer) {
    errorAnswer(callback, dlResult, mainCode, detailCode, text, obj, diagnosis);
    return;
  }
  // The description is the kernel's text, never a format.
  ProviderHelper::sendDlErrorResponse(callback, dlResult, mainCode, detailCode, "%s", text.c_str());
}

std::uint64_t NodeCmdBase::diagnosesOf(const std::string& name) const {
  IObj* obj = m_motionSys != nullptr ? m_motionSys->getMotionObject(name.c_str()) : nullptr;
  dia::IDia* diagnosis = obj != nullptr ? obj->getDiagnosis() : nullptr;
  return diagnosis != nullptr ? diagnosis->getDiagCount() : 0;
}

void NodeCmdBase::sendParamError(const ResponseCallback& callback, const char* text, DlResult result) {
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "%s", text);
}

// The test for no value comes first because it also covers a null data, which the next checks
// dereference. The result points into data and carries no proof of being a valid table yet;
// readTable runs the verifier on it.
const std::uint8_t* NodeCmdBase::checkFlatbuffer(const Variant* data, const ResponseCallback& callback) {
  if (noValue(data)) {
    sendParamError(callback, "no data provided, expected flatbuffer");
    return nullptr;
  }
  if (data->getType() != dl::VariantType::FLATBUFFERS) {
    sendParamError(callback, "type of data not flatbuffer");
    return nullptr;
  }
  // Shorter than a root offset and an empty table cannot be a table.
  if (data->getData() == nullptr || data->getSize() < 12) {
    sendParamError(callback, "check flatbuffer failed");
    return nullptr;
  }
  return static_cast<const std::uint8_t*>(data->getData());
}

// Clearing out first means a reused struct keeps nothing from an earlier request, also when the
// table is null.
void NodeCmdBase::readDynLim(const fbtypes::DynamicLimits* table, cmd::DynamicLimitsT& out) {
  out = cmd::DynamicLimitsT{};
  if (table == nullptr) return;
  out.vel = table->vel();
  out.acc = table->acc();
  out.dec = table->dec();
  out.jerkAcc = table->jrkAcc();
  out.jerkDec = table->jrkDec();
}

// The uint64 type matches the command id that finish sends on success.
void NodeCmdBase::answerMetadata(const std::string& address, const std::string& type,
                                 const ResponseCallback& callback) {
  ProviderHelper::createMetaData3(address, "", type, m_metaDataInfo, callback, "", true, "types/datalayer/uint64");
}

}  // namespace motion::core::provider_new
