#include "provider/nodes/state/node_state_nodes.h"

#include <cstring>

#include "bootState_generated.h"
#include "bootTimes_generated.h"
#include "capability_generated.h"
#include "cmdSource_generated.h"
#include "diagInfo_generated.h"
#include "motion/core/data_mgr/i_data_provider_mgr.h"
#include "motion/core/i_system.h"
#include "motion/core/unit_helper.h"
#include "stateDataItems_generated.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/dia.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/obj.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;

inline constexpr std::uint32_t DETAIL_DIAG_NO_STATE = 0x0C570100;

namespace {

// Answers built afresh: initial size 1024, defaults written.
flatbuffers::FlatBufferBuilder answerBuilder() {
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(true);
  return builder;
}

template <typename T>
bool takeMask(const dl::Variant* input, const T*& mask, const NodeBase::ResponseCallback& callback,
              const char* what) {
  if (NodeStateBase::verifyRequestTable(input, mask)) return true;
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                      "Invalid type given (expected flatbuffer for %s)", what);
  return false;
}

}  // namespace

// ---- diagnosis, boot state and times ----------------------------------------

NodeStateDiagInfo::NodeStateDiagInfo(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("overview of diagnosis info", "diagInfo.bfbs");
}

NodeStateBase::DlResult NodeStateDiagInfo::createFB(const std::string&, Variant& out, const Variant* input,
                                                    const dia::IDia* source, const ResponseCallback& callback) {
  const fbt::DiagInfo* mask = nullptr;
  if (!takeMask(input, mask, callback, "diagnosis info")) return dl::DL_TYPE_MISMATCH;
  // The current diagnosis in one call, so that its fields belong together.
  std::uint32_t mainCode = 0;
  std::uint32_t detail = 0;
  std::string objName;
  std::string objUri;
  dia::CmdSourceInfoInternal record{};
  std::string description;
  source->getDiagInfo(mainCode, detail, objName, objUri, record, description);
  std::string cmdSrc;
  dia::Dia::sourceToString(cmdSrc, record);
  detail = source->getDetailedDiagCodeWithMask();
  const std::uint32_t firstMain = source->getFirstErrorMainDiagCode();
  const std::uint32_t firstDetail = source->getFirstErrorDetailedDiagCodeWithMask();
  const std::string firstCmdSrc = source->getFirstErrorCmdSrcString();
  const std::string firstDescription = source->getFirstErrorDescription();
  auto builder = answerBuilder();
  using T = fbt::DiagInfo;
  auto text = [&](flatbuffers::voffset_t vt, const std::string& value) {
    return NodeStateBase::fieldRequested(mask, vt) ? builder.CreateString(value) : flatbuffers::Offset<flatbuffers::String>();
  };
  const auto name = text(T::VT_OBJNAME, objName);
  const auto uri = text(T::VT_OBJURI, objUri);
  const auto src = text(T::VT_CMDSRC, cmdSrc);
  const auto descr = text(T::VT_DIAGDESCR, description);
  const auto firstSrc = text(T::VT_FIRSTCMDSRC, firstCmdSrc);
  const auto firstDescr = text(T::VT_FIRSTDIAGDESCR, firstDescription);
  fbt::DiagInfoBuilder table(builder);
  if (fieldRequested(mask, T::VT_DIAGMAIN)) table.add_diagMain(mainCode);
  if (fieldRequested(mask, T::VT_DIAGDETAIL)) table.add_diagDetail(detail);
  if (!name.IsNull()) table.add_objName(name);
  if (!uri.IsNull()) table.add_objUri(uri);
  if (!src.IsNull()) table.add_cmdSrc(src);
  if (!descr.IsNull()) table.add_diagDescr(descr);
  if (fieldRequested(mask, T::VT_FIRSTDIAGMAIN)) table.add_firstDiagMain(firstMain);
  if (fieldRequested(mask, T::VT_FIRSTDIAGDETAIL)) table.add_firstDiagDetail(firstDetail);
  if (!firstSrc.IsNull()) table.add_firstCmdSrc(firstSrc);
  if (!firstDescr.IsNull()) table.add_firstDiagDescr(firstDescr);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

NodeStateBootState::NodeStateBootState(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("current booting state", "bootState.bfbs");
}

NodeStateBase::DlResult NodeStateBootState::createFB(const std::string&, Variant& out, const Variant* input,
                                                     const cfg::IBootMgr* source, const ResponseCallback& callback) {
  const fbt::BootState* mask = nullptr;
  if (!takeMask(input, mask, callback, "boot state")) return dl::DL_TYPE_MISMATCH;
  std::uint32_t step = 0;
  std::uint32_t count = 0;
  std::string text;
  source->getBootingState(step, count, text);
  auto builder = answerBuilder();
  using T = fbt::BootState;
  const auto textOffset = fieldRequested(mask, T::VT_TEXT) ? builder.CreateString(text)
                                                            : flatbuffers::Offset<flatbuffers::String>();
  fbt::BootStateBuilder table(builder);
  if (!textOffset.IsNull()) table.add_text(textOffset);
  if (fieldRequested(mask, T::VT_ACTSTEP)) table.add_actStep(step);
  if (fieldRequested(mask, T::VT_MAXSTEPS)) table.add_maxSteps(count);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

NodeStateBootTimes::NodeStateBootTimes(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("times of the last booting", "bootTimes.bfbs");
}

NodeStateBase::DlResult NodeStateBootTimes::createFB(const std::string&, Variant& out, const Variant* input,
                                                     const cfg::IBootMgr* source, const ResponseCallback& callback) {
  const fbt::BootTimes* mask = nullptr;
  if (!takeMask(input, mask, callback, "boot times")) return dl::DL_TYPE_MISMATCH;
  double elapsed = 0.0;
  double ownThread = 0.0;
  std::string start;
  std::string end;
  source->getBootingTimes(elapsed, ownThread, start, end);
  auto builder = answerBuilder();
  using T = fbt::BootTimes;
  const auto startOffset = fieldRequested(mask, T::VT_STARTTIMESTAMP) ? builder.CreateString(start)
                                                                       : flatbuffers::Offset<flatbuffers::String>();
  const auto endOffset = fieldRequested(mask, T::VT_ENDTIMESTAMP) ? builder.CreateString(end)
                                                                   : flatbuffers::Offset<flatbuffers::String>();
  fbt::BootTimesBuilder table(builder);
  if (fieldRequested(mask, T::VT_ELAPSEDTIME)) table.add_elapsedTime(elapsed);
  if (fieldRequested(mask, T::VT_ELAPSEDTIMEOWNTHREAD)) table.add_elapsedTimeOwnThread(ownThread);
  if (!startOffset.IsNull()) table.add_startTimeStamp(startOffset);
  if (!endOffset.IsNull()) table.add_endTimeStamp(endOffset);
  builder.Finish(table.Finish());
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- operation state and PLCopen state ----------------------------------------

NodeStateMotionStateMachine::NodeStateMotionStateMachine(IProviderMgr* mgr) : NodeBase(mgr) {
  m_metaDataInfo.description = "operation state of motion system";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

void NodeStateMotionStateMachine::onRead(const std::string&, const Variant*, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  const char* state = m_motionSys != nullptr ? m_motionSys->getMotionState() : nullptr;
  if (state == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_OPERATION_MODE, MAIN_DIAG_STATE,
                                        DETAIL_DIAG_NO_STATE, "no motion state");
    return;
  }
  Variant out;
  out.setValue(state);
  callback(dl::DL_OK, &out);
}

void NodeStateMotionStateMachine::onMetadata(const std::string& address, const ResponseCallback& callback) {
  ProviderHelper::createMetaData3(address, "types/datalayer/string", m_metaDataInfo, callback, "", true);
}

// ---- data items -----------------------------------------------------------------

const char* motionResultToText(std::uint32_t result) {
  struct Entry {
    std::uint32_t code;
    const char* text;
  };
  static const Entry texts[] = {{0x00100000, "okay"},
                                {0x00100001, "okay, but nothing done"},
                                {0xF0100001, "not okay"},
                                {0xF0100002, "error in execution"},
                                {0xF0100003, "error in preparation"},
                                {0xF0100004, "requested motion object does not exist"},
                                {0xF0100006, "out of memory"},
                                {0xF0100007, "division by zero"},
                                {0xF0100008, "invalid number"},
                                {0xF0100009, "overflow"},
                                {0xF010000A, "unknown FPU error"},
                                {0xF010000B, "action not possible in actual motion state"},
                                {0xF010000C, "invalid parameter for function call"},
                                {0xF0100011, "not supported by the requested motion object"},
                                {0xF0100013, "maximal commands exceeded"},
                                {0xF0100014, "function not possible with active command"},
                                {0xF0100015, "no active transformation available"},
                                {0xF0100016, "this transformation function is not implemented"},
                                {0xF0100017, "given position is unreachable"},
                                {0xF0100018, "memory size parameter is not correct"},
                                {0xF0100019, "incorrect kinematic configuration"}};
  for (const Entry& e : texts) {
    if (e.code == result) return e.text;
  }
  return "unknown error";
}

NodeStateDataProviders::NodeStateDataProviders(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("list of all available data items including their current values", "stateDataItems.bfbs");
}

NodeStateBase::DlResult NodeStateDataProviders::createFB(const std::string&, Variant& out, const Variant*,
                                                         const ISystem* source, const ResponseCallback& callback) {
  data_mgr::IDataProviderMgr* registry = const_cast<ISystem*>(source)->getDataProviderMgr();
  if (registry == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_STATE, 0x0C560270, "%s", "");
    return dl::DL_INVALID_HANDLE;
  }
  flatbuffers::FlatBufferBuilder builder(1024);
  std::vector<flatbuffers::Offset<fbt::DataItem>> items;
  for (const std::string& name : registry->browse(".*")) {
    const void* handle = nullptr;
    double value = 0.0;
    std::uint64_t valueInt = 0;
    Unit unit = UNIT_NONE;
    bool isInt = false;
    std::string resultText;
    flatbuffers::Offset<flatbuffers::String> unitText;
    const MotionResult found = registry->getReadHandle(name, handle);
    if (found != 0x00100000) {
      resultText = std::string("getReadHandle: ") + motionResultToText(found);
    } else if (registry->getType(handle) == data_mgr::DATA_TYPE_UINT64) {
      isInt = true;
      resultText = motionResultToText(registry->readNRT(handle, valueInt));
    } else {
      const MotionResult read = registry->readNRT(handle, value, &unit);
      resultText = motionResultToText(read);
      const char* abbreviation = static_cast<std::int32_t>(read) < 0 || unit == UNIT_NONE ? nullptr
                                                                                        : UnitHelper::unitToString(unit);
      if (abbreviation != nullptr && *abbreviation != 0) unitText = builder.CreateString(abbreviation);
    }
    const auto nameOffset = builder.CreateString(name);
    const auto resultOffset = builder.CreateString(resultText);
    fbt::DataItemBuilder item(builder);
    item.add_name(nameOffset);
    item.add_value(value);
    item.add_valueInt(valueInt);
    if (!unitText.IsNull()) item.add_unit(unitText);
    item.add_isInt(isInt);
    item.add_result(resultOffset);
    items.push_back(item.Finish());
  }
  const auto vector = builder.CreateVector(items);
  builder.Finish(fbt::CreateStateDataItems(builder, vector));
  finishInto(builder, out);
  return dl::DL_OK;
}

// ---- command source and command state ------------------------------------------

NodeStateCmdSource::NodeStateCmdSource(IProviderMgr* mgr) : NodeStateFb(mgr) {
  setInfo("current command source", "cmdSource.bfbs");
}

namespace {
// Every field of the table, the line left out when 0.
flatbuffers::Offset<fbt::CmdSource> cmdSourceTable(flatbuffers::FlatBufferBuilder& builder, const IObj& source) {
  const auto type = builder.CreateString(dia::cmdSourceToString(source.getExecCmdSrcType()));
  const auto name = builder.CreateString(source.getExecCmdSrcName());
  const std::uint64_t line = source.getExecCmdSrcLine();
  fbt::CmdSourceBuilder table(builder);
  if (line != 0) table.add_line(line);
  table.add_name(name);
  table.add_type(type);
  return table.Finish();
}
}  // namespace

flatbuffers::Offset<fbt::CmdSource> NodeStateCmdSource::buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                                IObj* source) {
  return cmdSourceTable(builder, *source);
}

void NodeStateCmdSource::buildFB(flatbuffers::FlatBufferBuilder& builder, const IObj& source) {
  builder.Finish(cmdSourceTable(builder, source));
}

NodeStateBase::DlResult NodeStateCmdSource::createFB(const std::string&, Variant& out, const Variant* input,
                                                     IObj* source, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder builder(1024);
  const fbt::CmdSource* mask = nullptr;
  if (input != nullptr && input->getType() != dl::VariantType::UNKNOWN) {
    if (!verifyRequestTable(input, mask) || mask == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                          "Invalid type given (expected flatbuffer for cmd source)");
      return dl::DL_TYPE_MISMATCH;
    }
  }
  if (mask == nullptr) {
    buildFB(builder, *source);
  } else {
    using T = fbt::CmdSource;
    const auto type = fieldRequested(mask, T::VT_TYPE)
                          ? builder.CreateString(dia::cmdSourceToString(source->getExecCmdSrcType()))
                          : flatbuffers::Offset<flatbuffers::String>();
    const auto name = fieldRequested(mask, T::VT_NAME) ? builder.CreateString(source->getExecCmdSrcName())
                                                        : flatbuffers::Offset<flatbuffers::String>();
    const std::uint64_t line = fieldRequested(mask, T::VT_LINE) ? source->getExecCmdSrcLine() : 0;
    fbt::CmdSourceBuilder table(builder);
    if (line != 0) table.add_line(line);
    if (!name.IsNull()) table.add_name(name);
    if (!type.IsNull()) table.add_type(type);
    builder.Finish(table.Finish());
  }
  finishInto(builder, out);
  return dl::DL_OK;
}

const char* cmdStateToString(std::uint32_t state) {
  static const char* const texts[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  return state < sizeof texts / sizeof texts[0] ? texts[state] : "";
}

NodeStateCmdState::NodeStateCmdState(IProviderMgr* mgr) : NodeBase(mgr) {
  m_metaDataInfo.description = "Current state of the command with the given command ID";
  m_metaDataInfo.nodeClass = 7;
  m_metaDataInfo.flags = 1;
}

void NodeStateCmdState::onBrowse(const std::string&, const ResponseCallback& callback) {
  Variant out;
  out.setValue(std::vector<std::string>{});
  callback(dl::DL_OK, &out);
}

void NodeStateCmdState::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  IObj* object = nullptr;
  std::string name;
  DlResult found = getObject(address, object, &name);
  if (static_cast<int32_t>(found) < 0 || object == nullptr) {
    if (static_cast<int32_t>(found) >= 0) found = dl::DL_INVALID_ADDRESS;
    ProviderHelper::sendDlErrorResponse(callback, found, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "Object with address %s does not exist", address.c_str());
    return;
  }
  const std::size_t slash = address.rfind('/');
  const std::string segment = slash == std::string::npos ? address : address.substr(slash + 1);
  std::uint64_t id = 0;
  std::string error;
  if (!ProviderHelper::stringToUInt64(segment, id, error)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_ADDRESS, MAIN_DIAG_STATE, DETAIL_DIAG_DEFAULT,
                                        "invalid command ID: %s  (%s)", segment.c_str(), error.c_str());
    return;
  }
  // The kernel answers the state whatever the state of the motion system.
  auto state = static_cast<cmd::CmdState>(0);
  if (m_motionSys == nullptr || isMotionFailure(m_motionSys->getCmdState(name.c_str(), id, state, false))) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, MAIN_DIAG_STATE, DETAIL_DIAG_NO_STATE,
                                        "no valid state");
    return;
  }
  Variant out;
  out.setValue(cmdStateToString(static_cast<std::uint32_t>(state)));
  callback(dl::DL_OK, &out);
}

void NodeStateCmdState::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string name;
  ProviderHelper::getObjectName(address, name);
  auto base = [&](const char* pattern) {
    std::string text = pattern;
    const std::size_t star = text.find('*');
    if (star != std::string::npos) text.replace(star, 1, name);
    return text;
  };
  const bool folder = address == base("motion/axs/*/state/cmd-state") || address == base("motion/kin/*/state/cmd-state");
  std::string typeAddress;
  if (!folder) {
    m_metaDataInfo.description = "Current state of the command with the given command ID";
    m_metaDataInfo.descriptionUrl.clear();
    m_metaDataInfo.nodeClass = 3;
    m_metaDataInfo.flags = 1;
    if (!createBasicTypeString(address, dl::VariantType::STRING, typeAddress, callback, false)) return;
  } else {
    if (name != "*") {
      IObj* object = nullptr;
      DlResult found = getObject(address, object);
      if (static_cast<int32_t>(found) < 0 || object == nullptr) {
        if (static_cast<int32_t>(found) >= 0) found = dl::DL_INVALID_ADDRESS;
        ProviderHelper::sendDlErrorResponse(callback, found, MAIN_DIAG_NODE, DETAIL_DIAG_DEFAULT,
                                            "address %s not found", address.c_str());
        return;
      }
    }
    m_metaDataInfo.description =
        "Request state of the command by adding the command ID to the URI; Browse always empty (performance reasons)";
    m_metaDataInfo.descriptionUrl.clear();
    m_metaDataInfo.nodeClass = 7;
    m_metaDataInfo.flags = 0;
  }
  ProviderHelper::createMetaData3(address, typeAddress, m_metaDataInfo, callback, "", true);
}

}  // namespace motion::core::provider_new
