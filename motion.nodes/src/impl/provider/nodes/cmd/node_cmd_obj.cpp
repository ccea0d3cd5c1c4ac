/*
 * Turns create requests on data layer nodes into calls on the motion kernel and answers them
 * through the request's callback. The object commands take the object's name from the address,
 * check the payload where they have one, record the address as command source and pass the
 * kernel's result to finish. The two system commands name no object and build their answers here.
 * A state change is answered from a worker, the others within onCreate. When a helper that was
 * given the callback returns false, the request ends with no further answer here. onMetadata
 * reports the type of payload that onCreate expects.
 */
#include "provider/nodes/cmd/node_cmd_obj.h"

#include <cmath>
#include <cstring>

#include "cmdOptNoParam_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/motion_constants.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "motion/core/system/motion_sys.h"
#include "sysCmdReset_generated.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;
namespace nt = node_tree;

namespace {

// The one result of the reset-all function that is answered with DL_INVALID_HANDLE instead of
// DL_FAILED.
constexpr MotionResult RESET_ALL_NO_HANDLE = 0xF010000E;
// Detail code sent when the kernel does not accept a requested motion state.
constexpr std::uint32_t DETAIL_DIAG_STATE_REFUSED = 0x0C570100;

// Takes over only the two description fields and the bfbs path. Node class and flags are set here
// whatever the source holds, so a node built this way is a program node that allows create; other
// fields of the source are not carried over.
void copyMeta(MetaDataInfo& to, const MetaDataInfo& from) {
  to.description = from.description;
  to.descriptionUrl = from.descriptionUrl;
  to.bfbsPath = from.bfbsPath;
  to.nodeClass = static_cast<std::int8_t>(NODE_CLASS_PROGRAM);
  to.flags = ALLOWED_CREATE;
}

// Starts from Undefined, so an address for which getObjectType sets nothing yields Undefined. The
// result of the lookup is not checked here.
ObjectType objectTypeOf(const std::string& address) {
  ObjectType type = ObjectType::Undefined;
  ProviderHelper::getObjectType(address, type);
  return type;
}

}  // namespace

// reset, interrupt, continue

NodeCmdNoPara::NodeCmdNoPara(IProviderMgr* providerMgr, Operation operation, const MetaDataInfo& info)
    : NodeCmdBase(providerMgr), m_operation(std::move(operation)) {
  // The operation is called without a test for emptiness; an empty std::function would throw in
  // onCreate, so the creator of the node must pass a callable one.
  copyMeta(m_metaDataInfo, info);
}

// The payload parameter is unnamed because these commands ignore any data sent. init comes first,
// since motionCmd() is dereferenced below without a check of its own.
void NodeCmdNoPara::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!init(&ProviderHelper::getObjectName, address, callback)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  const ObjectType type = objectTypeOf(address);
  // Must precede the kernel call, which is handed m_cmdSource; otherwise the command would not
  // carry this request's address.
  setSource(address);
  std::uint64_t id = 0;
  const MotionResult result = m_operation(*motionCmd(), m_cmdSource, name.c_str(), id);
  finish(result, callback, id, name, type, {});
}

void NodeCmdNoPara::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createNoDataTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// opt-cont-motion

NodeCmdOptNoParam::NodeCmdOptNoParam(IProviderMgr* providerMgr, Operation operation, const std::string& description)
    : NodeCmdBase(providerMgr), m_operation(std::move(operation)) {
  m_metaDataInfo.description = description;
  m_metaDataInfo.bfbsPath = "cmdOptNoParam.bfbs";
}

// A table without permType selects PermOn, which differs from a permType that is present but
// empty: that selects Once. On false, perm is left untouched and the caller must not go on.
bool NodeCmdOptNoParam::unpackData(const Variant* data, const ResponseCallback& callback,
                                   cmd::CmdOptPermType& perm) {
  const auto* table = readTable<fbt::CmdOptNoParam>(data, callback);
  if (table == nullptr) return false;
  if (table->permType() == nullptr) {
    perm = cmd::CmdOptPermType::PermOn;
    return true;
  }
  // The comparison is exact and case-sensitive. For example, "Once" gives Once, "PermOn" gives
  // PermOn, and "PermOff" falls through to the last branch.
  const std::string text = table->permType()->str();
  perm = text.empty() || text == "Once" ? cmd::CmdOptPermType::Once
         : text == "PermOn"             ? cmd::CmdOptPermType::PermOn
                                        : cmd::CmdOptPermType::PermOff;
  return true;
}

void NodeCmdOptNoParam::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (!init(&ProviderHelper::getObjectName, address, callback)) return;
  // Only a starting value: unpackData sets perm on each path that returns true.
  cmd::CmdOptPermType perm = cmd::CmdOptPermType::PermOn;
  if (!unpackData(data, callback, perm)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  setSource(address);
  const MotionResult result = m_operation(*motionCmd(), m_cmdSource, perm, name.c_str());
  // This kind of operation has no output for a command id, so finish gets 0.
  finish(result, callback, 0, name, objectTypeOf(address), {});
}

void NodeCmdOptNoParam::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// override, acc-override

NodeCmdOverride::NodeCmdOverride(IProviderMgr* providerMgr, const MetaDataInfo& info, bool acceleration)
    : NodeCmdBase(providerMgr), m_acceleration(acceleration) {
  copyMeta(m_metaDataInfo, info);
}

// The payload is checked before init, so a request without data or with another type is rejected
// before the motion interface is needed. Only FLOAT64 is accepted; an integer variant is not
// converted.
void NodeCmdOverride::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (noValue(data)) {
    sendParamError(callback, "no data provided, expected double value");
    return;
  }
  if (data->getType() != dl::VariantType::FLOAT64) {
    sendParamError(callback, "type of data not double");
    return;
  }
  if (!init(&ProviderHelper::getObjectName, address, callback)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  double factor = data->getFloat64();
  // Values too small for a normal double, such as 1e-310, become exactly 0.0 before the kernel
  // sees them. Ordinary values, zero, infinities and NaN pass unchanged, as no range is checked at
  // this point.
  if (std::fpclassify(factor) == FP_SUBNORMAL) factor = 0.0;
  setSource(address);
  std::uint64_t id = 0;
  const MotionResult result = m_acceleration ? motionCmd()->setAccOverride(m_cmdSource, name.c_str(), factor, id)
                                             : motionCmd()->setOverride(m_cmdSource, name.c_str(), factor, id);
  finish(result, callback, id, name, objectTypeOf(address), {});
}

void NodeCmdOverride::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::FLOAT64, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// force-override-100-percent, force-acc-override-100-percent

NodeCmdForceOverride100::NodeCmdForceOverride100(IProviderMgr* providerMgr, const MetaDataInfo& info,
                                                 bool acceleration)
    : NodeCmdBase(providerMgr), m_acceleration(acceleration) {
  copyMeta(m_metaDataInfo, info);
}

// Follows the same order as NodeCmdOverride, with a BOOL8 payload. The value decides whether
// forcing is switched on or off, so false is a valid command and not an empty request.
void NodeCmdForceOverride100::onCreate(const std::string& address, const Variant* data,
                                       const ResponseCallback& callback) {
  if (noValue(data)) {
    sendParamError(callback, "no data provided, expected bool value");
    return;
  }
  if (data->getType() != dl::VariantType::BOOL8) {
    sendParamError(callback, "type of data not bool");
    return;
  }
  if (!init(&ProviderHelper::getObjectName, address, callback)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  const bool force = data->getValueWord() != 0;
  setSource(address);
  std::uint64_t id = 0;
  const MotionResult result =
      m_acceleration ? motionCmd()->forceAccOverrideTo100Percent(m_cmdSource, name.c_str(), force, id)
                     : motionCmd()->forceOverrideTo100Percent(m_cmdSource, name.c_str(), force, id);
  finish(result, callback, id, name, objectTypeOf(address), {});
}

void NodeCmdForceOverride100::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::BOOL8, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// err-level

NodeCmdSetErrorLevel::NodeCmdSetErrorLevel(IProviderMgr* providerMgr, const MetaDataInfo& info)
    : NodeCmdBase(providerMgr) {
  copyMeta(m_metaDataInfo, info);
}

void NodeCmdSetErrorLevel::onCreate(const std::string& address, const Variant* data,
                                    const ResponseCallback& callback) {
  if (noValue(data)) {
    sendParamError(callback, "no data provided, expected string");
    return;
  }
  // The type is tested before the pointer is fetched, and the null test keeps strcmp below from
  // reading a null string.
  if (data->getType() != dl::VariantType::STRING || data->getString() == nullptr) {
    sendParamError(callback, "type of data not string");
    return;
  }
  const char* text = data->getString();
  // The position in this table is the number cast to ErrLevel, so the order must agree with that
  // enum, and the loop bound with the table's length. "SEVERE" is found at index 2 and sent as
  // ErrLevel 2.
  static constexpr const char* LEVELS[] = {"NONE", "LIGHT", "SEVERE", "CRITICAL"};
  std::int32_t level = -1;
  for (std::int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(text, LEVELS[i]) == 0) level = i;
  }
  // The level is still -1 when nothing matched. Since strcmp is exact, "severe" and the empty
  // string both end here.
  if (level < 0) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "Invalid string %s for error level", text);
    return;
  }
  if (!init(&ProviderHelper::getObjectName, address, callback)) return;
  std::string name;
  ProviderHelper::getObjectName(address, name);
  setSource(address);
  std::uint64_t id = 0;
  const MotionResult result =
      motionCmd()->setErrorLevel(m_cmdSource, name.c_str(), static_cast<ErrLevel>(level), id);
  finish(result, callback, id, name, objectTypeOf(address), {});
}

void NodeCmdSetErrorLevel::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createBasicTypeString(address, dl::VariantType::STRING, type, callback, false)) return;
  answerMetadata(address, type, callback);
}

// motion/cmd/reset-all

NodeCmdMotionResetAll::NodeCmdMotionResetAll(IProviderMgr* providerMgr) : NodeBase(providerMgr) {
  m_metaDataInfo.description = "reset all motion objects";
  m_metaDataInfo.bfbsPath = "sysCmdReset.bfbs";
  m_metaDataInfo.nodeClass = static_cast<std::int8_t>(NODE_CLASS_PROGRAM);
  m_metaDataInfo.flags = ALLOWED_CREATE;
}

bool NodeCmdMotionResetAll::unpackData(const Variant* data, const ResponseCallback& callback, ResetAllType& type) {
  const auto* table = NodeCmdBase::readTable<fbt::SysCmdReset>(data, callback);
  if (table == nullptr) return false;
  // Both enums are compared as plain numbers, so only the value 0 of AllWithError passes. A new
  // reset type needs an entry in ResetAllType and a branch here before it can be requested.
  if (static_cast<std::uint8_t>(table->type()) != static_cast<std::uint8_t>(ResetAllType::AllWithError)) {
    NodeCmdBase::sendParamError(callback, "unsupported reset type");
    return false;
  }
  type = ResetAllType::AllWithError;
  return true;
}

void NodeCmdMotionResetAll::onCreate(const std::string& address, const Variant* data,
                                     const ResponseCallback& callback) {
  ResetAllType type = ResetAllType::AllWithError;
  if (!unpackData(data, callback, type)) return;
  dia::CmdSourceInfo source;
  source.type = dia::CmdSourceType::DATALAYER;
  source.number = 0;
  // The source only borrows the characters of address. That holds for the call below, which runs
  // before onCreate returns; the source must not be kept beyond it without copying the name.
  source.name = address.c_str();
  const ResetAllObjWithErrorFct resetAll = ExtDepMgr::getInstance()->getResetAllObjWithErrorFct();
  if (resetAll) {
    const MotionResult result = resetAll(source);
    // Tested ahead of the general failure check so that this result keeps its own answer. Each
    // failure branch returns, which keeps the DL_OK at the end from being a second answer.
    if (result == RESET_ALL_NO_HANDLE) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE,
                                          DETAIL_DIAG_INTERFACE_MISSING, "%s", "");
      return;
    }
    if (isMotionFailure(result)) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_NODE, DETAIL_DIAG_CMD_OTHER, "%s",
                                          "resetAllObjWithError() failed");
      return;
    }
  }
  callback(DlResult(dl::DL_OK), nullptr);
}

void NodeCmdMotionResetAll::onMetadata(const std::string& address, const ResponseCallback& callback) {
  const std::string own = nt::MOTION_CMD_RESET_ALL;
  if (address != own && address != own + "/*") {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_INTERFACE,
                                        DETAIL_DIAG_INTERFACE_MISSING, "Invalid address %s", address.c_str());
    return;
  }
  std::string type;
  if (!createTypeString(own, type, callback, false)) return;
  ProviderHelper::createMetaData3(address, "", type, m_metaDataInfo, callback, "", true, "");
}

// motion/cmd/opstate

NodeCmdMotionStateMachine::NodeCmdMotionStateMachine(IProviderMgr* providerMgr) : NodeBase(providerMgr) {
  m_metaDataInfo.description = "request motion system state change";
  m_metaDataInfo.nodeClass = static_cast<std::int8_t>(NODE_CLASS_PROGRAM);
  m_metaDataInfo.flags = ALLOWED_CREATE;
}

void NodeCmdMotionStateMachine::onCreate(const std::string&, const Variant* data, const ResponseCallback& callback) {
  // Fetches the pointers of this node, among them m_motionSys, which is handed to the worker
  // further down.
  if (!fillPointers(callback, true)) return;
  if (noValue(data)) {
    NodeCmdBase::sendParamError(callback, "no data provided, expected string");
    return;
  }
  if (data->getType() != dl::VariantType::STRING || data->getString() == nullptr) {
    NodeCmdBase::sendParamError(callback, "type of data not string");
    return;
  }
  // A copy is needed because the worker may run after onCreate has returned, when the caller's
  // variant need not exist any more.
  const std::string state = data->getString();
  if (state.empty()) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT, "%s",
                                        "received an empty string");
    return;
  }
  // The way out of "Error" loads the configuration by writing the nodes of
  // this provider: the request runs beside the provider's thread, which must
  // stay free to serve those writes, and answers when the kernel has.
  IMotionSys* motionSys = m_motionSys;
  // The job captures its values by copy and not this node, which is why requestState is static.
  // The kernel system behind the pointer must outlive the job. If start returns false, the request
  // is answered here; otherwise requestState answers it, so the callback is used once.
  if (!SaveLoadWorkers::instance().start("motion.opstate", [motionSys, state, callback] {
        requestState(motionSys, state, callback);
      })) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TOO_MANY_OPERATIONS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "%s", "too many requests waiting");
  }
}

// Runs on the worker and may block there while the kernel changes state. Only the exact result
// 0x00100000 counts as accepted; any other value is answered with DL_FAILED.
void NodeCmdMotionStateMachine::requestState(IMotionSys* motionSys, const std::string& state,
                                             const ResponseCallback& callback) {
  const MotionResult result = motionSys->requestMotionState(state.c_str());
  if (result == 0x00100000) {
    callback(DlResult(dl::DL_OK), nullptr);
    return;
  }
  // Read after the refused request, so the message shows the state at that moment. A null pointer
  // is replaced by an empty text, because %s must not be given null.
  const char* current = motionSys->getMotionState();
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_FAILED, MAIN_DIAG_NODE, DETAIL_DIAG_STATE_REFUSED,
                                      "requestmotionState %s failed, current state: %s , result: 0x%x", state.c_str(),
                                      current != nullptr ? current : "", static_cast<unsigned>(result));
}

// Besides its own address, this node accepts any address that ends in '*'. The test for empty has
// to come first, since back() on an empty string is undefined.
void NodeCmdMotionStateMachine::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (address != nt::MOTION_CMD_OPSTATE && (address.empty() || address.back() != '*')) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                        "invalid address: %s", address.c_str());
    return;
  }
  ProviderHelper::createMetaData3(address, "", "types/datalayer/string", m_metaDataInfo, callback, "", true, "");
}

}  // namespace motion::core::provider_new
