#include "provider/nodes/state/node_state_active_cmds.h"

#include <algorithm>
#include <vector>

#include "allActCmdJobObjects_generated.h"
#include "allDebugCmdInfo_generated.h"
#include "kinStatePoseInfo_generated.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/named_type.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/obj.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;

namespace {

constexpr std::uint32_t MAX_FRAMES = 10;
constexpr std::uint32_t MAIN_DIAG_CMD_INFO = 0x090F2040;
constexpr std::uint32_t DETAIL_DIAG_INTERFACE_MISSING_STATE = 0x0C560270;

const char* const KIN_TYPES[] = {"undef",
                                 "Dummy",
                                 "MoveAbs",
                                 "MoveRel",
                                 "GroupEna",
                                 "GroupDis",
                                 "Reset",
                                 "Abort",
                                 "JogAbs",
                                 "JogRel",
                                 "Interrupt",
                                 "Continue",
                                 "MoveDirectAbs",
                                 "MoveDirectRel",
                                 "KinCmdGenericProxy",
                                 "MoveDirectAsyncAbs",
                                 "MoveDirectAsyncRel",
                                 "KinCmdInsertPoly",
                                 "KinCmdStandby",
                                 "KinCmdContour",
                                 "KinCmdCircle3D",
                                 "KinCmdCircle2D_CW",
                                 "KinCmdCircle2D_CCW",
                                 "KinCmdMoveEx",
                                 "KinCmdMoveDirectEx",
                                 "KinCmdMoveDirectAsyncEx",
                                 "KinCmdMoveJump",
                                 "KinCmdPathSmooth",
                                 "undef"};

const char* const AXS_TYPES[] = {"undef",       "PosAbs",      "PosAdd",
                                 "PosRel",      "Power",       "Reset",
                                 "AddToKin",    "RemoveFromKin", "AddToGantry",
                                 "RemoveFromGantry", "Abort",  "JogAbs",
                                 "JogRel",      "Interrupt",   "Continue",
                                 "Velocity",    "Probe",       "ProbeAbort",
                                 "Homing",      "Stop",        "Torque",
                                 "undef",       "undef",       "undef",
                                 "undef",       "undef",       "undef",
                                 "undef",       "undef",       "undef",
                                 "Dummy",       "EStop",       "Slave",
                                 "GantrySlave", "SyncSlave",   "AxsCmdGenericProxy",
                                 "StandStill",  "undef"};

using Entries = std::vector<flatbuffers::Offset<fbt::debugCmdInfo>>;

flatbuffers::Offset<fbt::debugCmdInfo> singleCmdData(flatbuffers::FlatBufferBuilder& fbb, const cmd::ICmd* command) {
  const auto type = fbb.CreateString(NodeStateActiveCmdInfo::getCmdTypeName(command));
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const std::string& text : command->getJobObjectStrings()) texts.push_back(fbb.CreateString(text));
  const auto jobs = fbb.CreateVector(texts);
  const auto state = fbb.CreateString(NodeStateActiveCmdInfo::cmdStateName(static_cast<std::uint32_t>(command->getState())));
  cmd::ICmdFrame* frame = command->getFrame();
  const char* level = command->getPreparationLevel();
  const auto prep = fbb.CreateString(level != nullptr ? level : "Unprepared");
  return fbt::CreatedebugCmdInfo(fbb, type, jobs, state, frame != nullptr ? frame->getId() : 0, prep);
}

// The buffer's frames in queue order, oldest first: its execution list,
// then its preparation list. Only frames the buffer lists are followed.
std::vector<cmd::ICmdFrame*> queued(cmd::CmdBuffer* buffer) {
  std::vector<cmd::ICmdFrame*> frames;
  if (buffer == nullptr) return frames;
  for (std::uint32_t i = 0; i < 100000; ++i) {
    cmd::ICmdFrame* at = buffer->getCmdByIdx(i);
    if (at == nullptr) break;
    frames.push_back(at);
  }
  return {frames.rbegin(), frames.rend()};
}

// From `first` towards the newer frames (executing: the queue behind the
// active command) or the older ones (in preparation: the commands before
// it), at most ten frames; a frame without a command counts but adds
// nothing. A first frame the buffer no longer lists is not followed.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::debugCmdInfo>>> walk(
    flatbuffers::FlatBufferBuilder& fbb, cmd::CmdBuffer* buffer, cmd::ICmdFrame* first, bool older) {
  Entries entries;
  const std::vector<cmd::ICmdFrame*> frames = queued(buffer);
  const auto at = std::find(frames.begin(), frames.end(), first);
  if (first != nullptr && at != frames.end()) {
    const auto index = static_cast<std::size_t>(at - frames.begin());
    for (std::uint32_t i = 0; i < MAX_FRAMES; ++i) {
      if (older ? i > index : index + i >= frames.size()) break;
      cmd::ICmdFrame* frame = frames[older ? index - i : index + i];
      if (const cmd::ICmd* command = frame->getCommand()) entries.push_back(singleCmdData(fbb, command));
    }
  }
  return fbb.CreateVector(entries);
}

flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::debugCmdInfo>>> additional(
    flatbuffers::FlatBufferBuilder& fbb, const Obj& obj) {
  Entries entries;
  for (cmd::ICmdFrame* frame : obj.getActiveAdditionalExecCmds()) {
    const cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
    if (command != nullptr) entries.push_back(singleCmdData(fbb, command));
  }
  return fbb.CreateVector(entries);
}

}  // namespace

NodeStateActiveCmdInfo::NodeStateActiveCmdInfo(IProviderMgr* mgr, bool prepCmds)
    : NodeStateFb<const Obj>(mgr), m_prepCmds(prepCmds) {
  setInfo(prepCmds ? "shows a list of the commands in preparation with debug informations"
                   : "shows a list of all active commands with debug informations",
          "allDebugCmdInfo.bfbs");
}

namespace {
const char* kinTypeName(const cmd::kin::IKinCmd& kin) {
  const std::uint32_t type = kin.getCmdType();
  return type < std::size(KIN_TYPES) ? KIN_TYPES[type] : "";
}
const char* axsTypeName(const cmd::axs::IAxsCmd& axs) {
  const std::uint32_t type = axs.getCmdType();
  return type < std::size(AXS_TYPES) ? AXS_TYPES[type] : "";
}
}  // namespace

const char* NodeStateActiveCmdInfo::getCmdTypeName(const cmd::ICmd* command) {
  if (command == nullptr) return "Unknown";
  if (const auto* kin = command->toIKinCmd()) return kinTypeName(*kin);
  if (const auto* axs = command->toIAxsCmd()) return axsTypeName(*axs);
  return "Unknown";
}

const char* NodeStateActiveCmdInfo::cmdStateName(std::uint32_t state) {
  static const char* const names[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  return state < std::size(names) ? names[state] : "";
}

NodeStateBase::DlResult NodeStateActiveCmdInfo::createFB(const std::string&, Variant& out, const Variant* input,
                                                         const Obj* source, const ResponseCallback& callback) {
  bool wantMain = true;
  bool wantAdd = !m_prepCmds;
  if (input != nullptr && input->getType() != dl::VariantType::UNKNOWN) {
    const fbt::allDebugCmdInfo* request = nullptr;
    if (!verifyRequestTable(input, request) || request == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_CMD_INFO, DETAIL_DIAG_DEFAULT,
                                          "Invalid type given (expected flatbuffer for active cmd info)");
      return DlResult(dl::DL_TYPE_MISMATCH);
    }
    wantMain = request->mainCmds() != nullptr;
    wantAdd = wantAdd && request->addCmds() != nullptr;
  }

  flatbuffers::FlatBufferBuilder fbb(1024);
  fbb.ForceDefaults(true);
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::debugCmdInfo>>> main;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::debugCmdInfo>>> add;
  {
    // Finished commands and their frames are freed by the buffer's garbage
    // collection in the preparation thread; it defers while we walk.
    auto* buffer = dynamic_cast<cmd::CmdBuffer*>(source->getCmdBuffer());
    std::shared_lock<std::shared_mutex> guard;
    if (buffer != nullptr) guard = buffer->readGuard();
    if (wantMain) {
      main = m_prepCmds ? walk(fbb, buffer, source->getPrepareCommand(), true)
                        : walk(fbb, buffer, source->getActiveCommand(), false);
    }
    if (wantAdd) add = additional(fbb, *source);
  }
  fbt::allDebugCmdInfoBuilder table(fbb);
  if (wantMain) table.add_mainCmds(main);
  if (wantAdd) table.add_addCmds(add);
  fbb.Finish(table.Finish());
  out.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return DlResult(dl::DL_OK);
}

// act-cmd/functions

NodeStateActiveJobs::NodeStateActiveJobs(IProviderMgr* mgr) : NodeBase(mgr) {
  m_metaDataInfo.description = "shows a list of all active jobs inside the active command";
  m_metaDataInfo.descriptionUrl.clear();
  m_metaDataInfo.bfbsPath = "allActCmdJobObjects.bfbs";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 1;
}

const char* NodeStateActiveJobs::getCmdName(const IObj* object, const cmd::ICmd* command) {
  if (object == nullptr || command == nullptr) return "Unknown";
  if (object->getObjectType() == ObjectType::Axis) {
    const auto* axs = command->toIAxsCmd();
    return axs != nullptr ? axsTypeName(*axs) : "";
  }
  if (object->getObjectType() == ObjectType::Kinematics) {
    const auto* kin = command->toIKinCmd();
    return kin != nullptr ? kinTypeName(*kin) : "";
  }
  return "Unknown";
}

NodeBase::DlResult NodeStateActiveJobs::createFB(Variant& out, const Variant*, const Obj* object,
                                                 const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder fbb(1024);
  fbb.ForceDefaults(true);
  std::vector<flatbuffers::Offset<fbt::actCmdJobObjects>> entries;
  auto entry = [&](const cmd::ICmd* command) {
    const auto name = fbb.CreateString(getCmdName(object, command));
    std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
    for (const std::string& text : command->getJobObjectStrings()) texts.push_back(fbb.CreateString(text));
    entries.push_back(fbt::CreateactCmdJobObjects(fbb, name, fbb.CreateVector(texts)));
  };
  {
    // Commands are freed in the preparation thread; it defers while we read.
    auto* buffer = dynamic_cast<cmd::CmdBuffer*>(object->getCmdBuffer());
    std::shared_lock<std::shared_mutex> guard;
    if (buffer != nullptr) guard = buffer->readGuard();
    cmd::ICmdFrame* active = object->getActiveCommand();
    cmd::ICmd* command = active != nullptr ? active->getCommand() : nullptr;
    if (command == nullptr) {
      MOV_TRACE_ERR("Req-Command: frame=nullptr");
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_NOT_INITIALIZED, MAIN_DIAG_CMD_INFO,
                                          DETAIL_DIAG_INTERFACE_MISSING_STATE, "%s", "");
      return DlResult(dl::DL_NOT_INITIALIZED);
    }
    entry(command);
    for (cmd::ICmdFrame* frame : object->getActiveAdditionalExecCmds()) {
      const cmd::ICmd* additional = frame != nullptr ? frame->getCommand() : nullptr;
      if (additional != nullptr) entry(additional);
    }
  }
  const auto cmds = fbb.CreateVector(entries);
  fbb.Finish(fbt::CreateallActCmdJobObjects(fbb, cmds));
  out.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return DlResult(dl::DL_OK);
}

void NodeStateActiveJobs::onRead(const std::string& address, const Variant* input, const ResponseCallback& callback) {
  if (!fillPointers(callback, true)) return;
  IObj* object = nullptr;
  const DlResult found = getObject(address, object);
  const auto* obj = dynamic_cast<const Obj*>(object);
  if (found.isFailed() || obj == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, found.isFailed() ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        MAIN_DIAG_CMD_INFO, DETAIL_DIAG_DEFAULT,
                                        "Object with address %s does not exist", address.c_str());
    return;
  }
  Variant out;
  const DlResult result = createFB(out, input, obj, callback);
  if (!result.isFailed()) callback(found, &out);
}

void NodeStateActiveJobs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

// pose-info-active

namespace {

constexpr std::uint32_t MAIN_DIAG_KIN_STATE = 0x090F0052;
constexpr std::uint32_t POSE_INFO_FRAMES = 5;
using GeometryJD = NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>;

template <std::size_t N>
const char* codeText(const char* const (&texts)[N], std::uint8_t code, const char* unknown) {
  return code < N && texts[code][0] != '\0' ? texts[code] : unknown;
}

// The geometry the active command or one of the four behind it published;
// null without one. False when a frame looked at has no command or no job
// data (answered).
bool findGeometry(cmd::CmdBuffer* buffer, cmd::ICmdFrame* active, const job::IGeometryRead*& geometry,
                  const NodeBase::ResponseCallback& callback) {
  geometry = nullptr;
  auto noCommand = [&] {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_KIN_STATE, DETAIL_DIAG_DEFAULT,
                                        "No active command found");
    return false;
  };
  if (active == nullptr) return noCommand();
  const std::vector<cmd::ICmdFrame*> frames = queued(buffer);
  auto at = std::find(frames.begin(), frames.end(), active);
  // A frame the buffer no longer lists is looked at alone.
  std::vector<cmd::ICmdFrame*> walk{active};
  if (at != frames.end()) walk.assign(at, frames.end());
  for (std::uint32_t i = 0; i < POSE_INFO_FRAMES && i < walk.size(); ++i) {
    const cmd::ICmd* command = walk[i]->getCommand();
    job::IJobDataHandler* handler = command != nullptr ? command->getJobDataHandler() : nullptr;
    if (handler == nullptr) return noCommand();
    const IContainer* found = nullptr;
    const MotionResult r = handler->readWhenAvailable(GeometryJD::getMyID(), &job::SectionNameList::g_cmdData,
                                                      job::SECTION_MATCH_EXACT, found);
    const auto* datum = isMotionFailure(r) ? nullptr : containerCast<GeometryJD>(found);
    if (datum != nullptr && datum->get() != nullptr) {
      geometry = datum->get();
      return true;
    }
  }
  return true;
}

}  // namespace

NodeStateKinPoseInfo::NodeStateKinPoseInfo(IProviderMgr* mgr) : NodeStateFb<const Obj>(mgr) {
  setInfo("kinematics position information of active command", "kinStatePoseInfo.bfbs");
}

const char* NodeStateKinPoseInfo::axisInfoText(std::uint8_t code) {
  static const char* const texts[] = {"NOT_ASSIGNED", "LIN_AXIS", "ROT_AXIS", "TRAFO_MEMBER", "TRAFO_META_HINT",
                                      "TRAFO_META_TARGET"};
  return codeText(texts, code, "Unknown axis info");
}

const char* NodeStateKinPoseInfo::posCapabilityText(std::uint8_t code) {
  static const char* const texts[] = {"NO_POS", "POS_X", "POS_Y", "POS_XY", "POS_Z", "POS_ZX", "POS_YZ", "POS_3D"};
  return codeText(texts, code, "Unknown position capability");
}

const char* NodeStateKinPoseInfo::oriCapabilityText(std::uint8_t code) {
  static const char* const texts[] = {"NO_ORI",   "ORI_3D",   "ORI_2D",   "ORI_1D_Z", "ORI_1D_Y",
                                      "ORI_1D_X", "ORI_2A",   "ORI_1A_X", "ORI_1A_Y", "ORI_1A_Z"};
  return codeText(texts, code, "Unknown orientation capability");
}

const char* NodeStateKinPoseInfo::coordSystemText(std::uint8_t code) {
  static const char* const texts[] = {"UNDEF", "PCS", "TCP", "CCS", "WCS", "MCSF", "MCS", "ACS", "FCS", "TCS"};
  return codeText(texts, code, "Unknown coordinate system");
}

NodeStateBase::DlResult NodeStateKinPoseInfo::createFB(const std::string& address, Variant& out,
                                                       const Variant* input, const Obj* source,
                                                       const ResponseCallback& callback) {
  // An object of the name that is no kinematics, as the kinematics lookup
  // answers it.
  if (source->getObjectType() != ObjectType::Kinematics) {
    answerNoSource(callback, DlResult(dl::DL_INVALID_HANDLE), address);
    return DlResult(dl::DL_INVALID_HANDLE);
  }
  flatbuffers::FlatBufferBuilder fbb(1024);
  fbb.ForceDefaults(true);
  cmd::KinPoseInfo info;
  bool found = false;
  {
    // Commands and their job data are freed in the preparation thread; it
    // defers while we read.
    auto* buffer = dynamic_cast<cmd::CmdBuffer*>(source->getCmdBuffer());
    std::shared_lock<std::shared_mutex> guard;
    if (buffer != nullptr) guard = buffer->readGuard();
    const job::IGeometryRead* geometry = nullptr;
    if (!findGeometry(buffer, source->getActiveCommand(), geometry, callback)) {
      return DlResult(dl::DL_SUBMODULE_FAILURE);
    }
    if (geometry != nullptr) {
      info = geometry->getKinPoseInfo();
      found = true;
    }
  }
  if (!found) {
    fbt::KinStatePoseInfoBuilder empty(fbb);
    fbb.Finish(empty.Finish());
    out.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return DlResult(dl::DL_OK);
  }
  const fbt::KinStatePoseInfo* mask = nullptr;
  if (!verifyRequestTable(input, mask)) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_KIN_STATE, DETAIL_DIAG_DEFAULT,
                                        "Invalid type given (expected flatbuffer for kinematics position info)");
    return DlResult(dl::DL_TYPE_MISMATCH);
  }
  using T = fbt::KinStatePoseInfo;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> axes;
  flatbuffers::Offset<flatbuffers::String> pos;
  flatbuffers::Offset<flatbuffers::String> ori;
  flatbuffers::Offset<flatbuffers::String> cos;
  if (fieldRequested(mask, T::VT_AXISINFO)) {
    std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
    for (const auto code : info.axisInfo) texts.push_back(fbb.CreateString(axisInfoText(static_cast<std::uint8_t>(code))));
    axes = fbb.CreateVector(texts);
  }
  if (fieldRequested(mask, T::VT_POSCAPABILITY)) pos = fbb.CreateString(posCapabilityText(static_cast<std::uint8_t>(info.posCap)));
  if (fieldRequested(mask, T::VT_ORICAPABILITY)) ori = fbb.CreateString(oriCapabilityText(static_cast<std::uint8_t>(info.oriCap)));
  if (fieldRequested(mask, T::VT_COORDSYSTEM)) cos = fbb.CreateString(coordSystemText(static_cast<std::uint8_t>(info.coordSys)));
  fbt::KinStatePoseInfoBuilder table(fbb);
  if (!axes.IsNull()) table.add_axisInfo(axes);
  if (!pos.IsNull()) table.add_posCapability(pos);
  if (!ori.IsNull()) table.add_oriCapability(ori);
  if (!cos.IsNull()) table.add_coordSystem(cos);
  fbb.Finish(table.Finish());
  out.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return DlResult(dl::DL_OK);
}

}  // namespace motion::core::provider_new
