/*
 * Answers diagnostic reads about the commands of an axis or kinematics: which ones are executing
 * or in preparation, which job objects they hold, and the pose information of the active geometry.
 * A read takes the command read guard, walks frames from the active or preparing command along
 * their links, and turns numeric codes into text through fixed tables. Frame, command and geometry
 * pointers are borrowed under that guard, so their content goes into the FlatBuffer builder or a
 * local value before it is released. A createFB that fails has already answered the callback; one
 * that succeeds leaves the answer to its caller.
 */
#include "provider/nodes/state/node_state_active_cmds.h"
#include "provider/nodes/state/node_state_values.h"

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
#include "motion/core/i_obj.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace fbt = fbtypes;

namespace {

// Bounds the main list of a command answer. The additional commands are not walked through links
// and are not subject to this limit.
constexpr std::uint32_t MAX_FRAMES = 10;
constexpr std::uint32_t MAIN_DIAG_CMD_INFO = 0x090F2040;
constexpr std::uint32_t DETAIL_DIAG_INTERFACE_MISSING_STATE = 0x0C560270;

// Indexed directly by the numeric kinematics command type, so the position of a text is its
// meaning: type 2 gives MoveAbs and type 27 gives KinCmdPathSmooth. A new text must go in at the
// index of its type, because inserting one elsewhere shifts the names behind it.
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

// Indexed by the numeric axis command type. The undef entries at 21 to 29 are fillers that keep
// Dummy at 30 and StandStill at 36; removing them would give the later types wrong names.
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

// From `first` along the frames' own links: getNext (the older neighbour)
// or getPrev (the newer one), at most `limit` frames, the first included.
std::vector<cmd::ICmdFrame*> linkedFrames(cmd::ICmdFrame* first, bool newer, std::uint32_t limit) {
  // A null first frame gives an empty vector. The size test runs before a frame is added, so with
  // limit 10 and a chain of 12 the two farthest frames are left out. The pointers are borrowed, so
  // the result must be used up while the read guard is still held.
  std::vector<cmd::ICmdFrame*> out;
  for (cmd::ICmdFrame* at = first; at != nullptr && out.size() < limit; at = newer ? at->getPrev() : at->getNext()) {
    out.push_back(at);
  }
  return out;
}

}  // namespace

NodeStateActiveCmdInfo::NodeStateActiveCmdInfo(IProviderMgr* mgr, bool prepCmds)
    : NodeStateFb<IObj>(mgr), m_prepCmds(prepCmds) {
  // The flag picks the description, the start and direction of the frame walk, and whether
  // additional commands are reported; both variants share one schema.
  setInfo(prepCmds ? "shows a list of the commands in preparation with debug informations"
                   : "shows a list of all active commands with debug informations",
          "allDebugCmdInfo.bfbs");
}

namespace {
const char* kinTypeName(const cmd::kin::IKinCmd& kin) {
  // The unsigned cast lets one upper-bound test cover the range, since a negative code would
  // become a very large index. The last table entry is 28, so 28 gives undef while 29 gives an
  // empty text.
  const auto type = static_cast<std::uint32_t>(kin.getCmdType());
  return type < std::size(KIN_TYPES) ? KIN_TYPES[type] : "";
}
const char* axsTypeName(const cmd::axs::IAxsCmd& axs) {
  const std::uint32_t type = axs.getCmdType();
  // Same bound as for kinematics, with a table ending at 37: type 25 hits a filler and gives
  // undef, type 38 gives an empty text.
  return type < std::size(AXS_TYPES) ? AXS_TYPES[type] : "";
}
}  // namespace

const char* debugCmdStateName(std::uint32_t state) {
  // The order must match the numeric command states, as callers cast the state straight to the
  // index. State 3 gives ACTIVE, and 7 or more gives an empty text instead of reading past the
  // table.
  static const char* const names[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  return state < std::size(names) ? names[state] : "";
}

const char* NodeStateActiveCmdInfo::getCmdTypeName(cmd::ICmd* command) {
  // The command's own interface decides which table applies, with kinematics asked first. Unknown
  // means there is no command or it has neither interface; an empty text means the interface was
  // found but its type code lies outside the table.
  if (command == nullptr) return "Unknown";
  if (const auto* kin = command->toIKinCmd()) return kinTypeName(*kin);
  if (const auto* axs = command->toIAxsCmd()) return axsTypeName(*axs);
  return "Unknown";
}

// Turns one command into a table entry. The command must not be null, which the list builders
// check beforehand. Its texts are copied into the builder, so the finished entry no longer depends
// on the command.
flatbuffers::Offset<fbt::debugCmdInfo> NodeStateActiveCmdInfo::singleCmdData(flatbuffers::FlatBufferBuilder& fbb,
                                                                           cmd::ICmd* command) {
  // Strings and vectors have to be complete before the entry's table is started, because
  // FlatBuffers does not allow nested construction. That is why the offsets are collected first
  // and passed together at the end.
  const auto type = fbb.CreateString(getCmdTypeName(command));
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const std::string& text : command->getJobObjectStrings()) texts.push_back(fbb.CreateString(text));
  const auto jobs = fbb.CreateVector(texts);
  const auto state = fbb.CreateString(debugCmdStateName(static_cast<std::uint32_t>(command->getState())));
  cmd::ICmdFrame* frame = command->getFrame();
  const char* level = command->getPreparationLevel();
  const auto prep = fbb.CreateString(level != nullptr ? level : "Unprepared");
  // A command without a frame is reported with id 0, and one without a preparation level as
  // Unprepared, so neither case drops the command from the list.
  return fbt::CreatedebugCmdInfo(fbb, type, jobs, state, frame != nullptr ? frame->getId() : 0, prep);
}

// The walks below run while the caller holds the buffer's read guard:
// finished commands and their frames are freed by the buffer's garbage
// collection in the preparation thread, which defers meanwhile.
NodeStateActiveCmdInfo::CmdInfoList NodeStateActiveCmdInfo::getMainExecCmdsFB(flatbuffers::FlatBufferBuilder& fbb,
                                                                              IObj* object) {
  // A null object still produces an empty vector, so a client sees a present list with no entries
  // instead of a missing field.
  Entries entries;
  if (object != nullptr) {
    // A frame without a command counts but adds nothing.
    for (cmd::ICmdFrame* frame : linkedFrames(object->getActiveCommand(), false, MAX_FRAMES)) {
      if (cmd::ICmd* command = frame->getCommand()) entries.push_back(singleCmdData(fbb, command));
    }
  }
  return fbb.CreateVector(entries);
}

NodeStateActiveCmdInfo::CmdInfoList NodeStateActiveCmdInfo::getMainPrepCmdsFB(flatbuffers::FlatBufferBuilder& fbb,
                                                                              IObj* object) {
  Entries entries;
  if (object != nullptr) {
    // Starts at the command being prepared and moves to newer frames, the opposite direction to
    // the executing list. As there, a frame without a command uses up one of the ten places.
    for (cmd::ICmdFrame* frame : linkedFrames(object->getPrepareCommand(), true, MAX_FRAMES)) {
      if (cmd::ICmd* command = frame->getCommand()) entries.push_back(singleCmdData(fbb, command));
    }
  }
  return fbb.CreateVector(entries);
}

NodeStateActiveCmdInfo::CmdInfoList NodeStateActiveCmdInfo::getAddCmdsFB(flatbuffers::FlatBufferBuilder& fbb,
                                                                         IObj* object) {
  Entries entries;
  if (object != nullptr) {
    // These frames come as a collection from the object, not through links, so a null frame is
    // possible and is skipped just like a frame without a command.
    for (cmd::ICmdFrame* frame : object->getActiveAdditionalExecCmds()) {
      cmd::ICmd* command = frame != nullptr ? frame->getCommand() : nullptr;
      if (command != nullptr) entries.push_back(singleCmdData(fbb, command));
    }
  }
  return fbb.CreateVector(entries);
}

// Builds the full answer for a read without a request. The vectors are created before the table
// builder is opened, since creating them inside it would break FlatBuffers' nesting rule.
void NodeStateActiveCmdInfo::buildFB(flatbuffers::FlatBufferBuilder& fbb, IObj* object) {
  const CmdInfoList main = m_prepCmds ? getMainPrepCmdsFB(fbb, object) : getMainExecCmdsFB(fbb, object);
  CmdInfoList add;
  if (!m_prepCmds) add = getAddCmdsFB(fbb, object);
  fbt::allDebugCmdInfoBuilder table(fbb);
  table.add_mainCmds(main);
  // For commands in preparation the field is left out entirely, so clients can tell not reported
  // from an empty list of additional commands.
  if (!m_prepCmds) table.add_addCmds(add);
  fbb.Finish(table.Finish());
}

NodeStateBase::DlResult NodeStateActiveCmdInfo::createFB(const std::string&, Variant& out, const Variant* input,
                                                         IObj* source, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder fbb(1024);
  // Makes the builder write scalar fields that equal their default, so a frame id of 0 is present
  // in the buffer.
  fbb.ForceDefaults(true);
  // Held until the function returns, which covers both branches below. The list builders rely on
  // it and take no guard themselves.
  const auto guard = commandReadGuard(source);
  if (input == nullptr || input->getType() == dl::VariantType::UNKNOWN) {
    buildFB(fbb, source);
  } else {
    const fbt::allDebugCmdInfo* request = nullptr;
    // A request is a table of the same schema used as a field mask. Success without a table is
    // also refused, because the mask is dereferenced right after.
    if (!verifyRequestTable(input, request) || request == nullptr) {
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_TYPE_MISMATCH, MAIN_DIAG_CMD_INFO, DETAIL_DIAG_DEFAULT,
                                          "Invalid type given (expected flatbuffer for active cmd info)");
      return DlResult(dl::DL_TYPE_MISMATCH);
    }
    // Presence of a field is what counts, not its content: an empty mainCmds vector in the request
    // still selects the main list. A request with just addCmds on the preparation variant
    // therefore yields a table with no fields.
    const bool wantMain = request->mainCmds() != nullptr;
    const bool wantAdd = !m_prepCmds && request->addCmds() != nullptr;
    CmdInfoList main;
    CmdInfoList add;
    if (wantMain) main = m_prepCmds ? getMainPrepCmdsFB(fbb, source) : getMainExecCmdsFB(fbb, source);
    if (wantAdd) add = getAddCmdsFB(fbb, source);
    fbt::allDebugCmdInfoBuilder table(fbb);
    if (wantMain) table.add_mainCmds(main);
    if (wantAdd) table.add_addCmds(add);
    fbb.Finish(table.Finish());
  }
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

// Here the object's type chooses the table, unlike getCmdTypeName, which goes by the command
// alone. A command lacking the interface that fits its object gives an empty text, while a missing
// command or another object type gives Unknown.
const char* NodeStateActiveJobs::getCmdName(IObj* object, cmd::ICmd* command) {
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

// Copies one command's name and job texts into the builder. Both offsets exist before the table is
// created, and a null name is stored as an empty string.
flatbuffers::Offset<fbt::actCmdJobObjects> NodeStateActiveJobs::buildSingleFB(
    flatbuffers::FlatBufferBuilder& fbb, const char* cmdName, const std::vector<std::string>& jobObjects) {
  const auto name = fbb.CreateString(cmdName != nullptr ? cmdName : "");
  std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
  for (const std::string& text : jobObjects) texts.push_back(fbb.CreateString(text));
  return fbt::CreateactCmdJobObjects(fbb, name, fbb.CreateVector(texts));
}

// Lists the active command first and the additional ones after it. The input is ignored, so there
// is no field selection here.
NodeBase::DlResult NodeStateActiveJobs::createFB(Variant& out, const Variant*, IObj* object,
                                                 const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder fbb(1024);
  fbb.ForceDefaults(true);
  // Declared outside the guarded block because the offsets refer to the builder, not to the
  // commands. They stay usable after the guard is released, so the closing steps do not hold up
  // the garbage collection.
  std::vector<flatbuffers::Offset<fbt::actCmdJobObjects>> entries;
  {
    // Commands are freed in the preparation thread; it defers while we read.
    const auto guard = commandReadGuard(object);
    cmd::ICmdFrame* active = object != nullptr ? object->getActiveCommand() : nullptr;
    cmd::ICmd* command = active != nullptr ? active->getCommand() : nullptr;
    // An active command is required: without one the read fails even if additional commands are
    // running. The command lists above return an empty list in the same situation.
    if (command == nullptr) {
      MOV_TRACE_ERR("Req-Command: frame=nullptr");
      ProviderHelper::sendDlErrorResponse(callback, dl::DL_NOT_INITIALIZED, MAIN_DIAG_CMD_INFO,
                                          DETAIL_DIAG_INTERFACE_MISSING_STATE, "%s", "");
      return DlResult(dl::DL_NOT_INITIALIZED);
    }
    entries.push_back(buildSingleFB(fbb, getCmdName(object, command), command->getJobObjectStrings()));
    for (cmd::ICmdFrame* frame : object->getActiveAdditionalExecCmds()) {
      cmd::ICmd* additional = frame != nullptr ? frame->getCommand() : nullptr;
      if (additional != nullptr) {
        entries.push_back(buildSingleFB(fbb, getCmdName(object, additional), additional->getJobObjectStrings()));
      }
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
  // A lookup can fail with its own code or succeed without an object. The first code is passed on,
  // the second case becomes an invalid address, so the client receives an error in both.
  if (static_cast<int32_t>(found) < 0 || object == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_ADDRESS),
                                        MAIN_DIAG_CMD_INFO, DETAIL_DIAG_DEFAULT,
                                        "Object with address %s does not exist", address.c_str());
    return;
  }
  Variant out;
  const DlResult result = createFB(out, input, object, callback);
  // On failure createFB has already sent the error, and calling back again would answer the same
  // read twice. On success the status sent is the one from the object lookup.
  if (static_cast<int32_t>(result) >= 0) callback(found, &out);
}

void NodeStateActiveJobs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

// pose-info-active

namespace {

constexpr std::uint32_t MAIN_DIAG_KIN_STATE = 0x090F0052;
// Counts the active frame itself, so the search for geometry reaches at most four frames beyond
// it.
constexpr std::uint32_t POSE_INFO_FRAMES = 5;
using GeometryJD = NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>;

template <std::size_t N>
const char* codeText(const char* const (&texts)[N], std::uint8_t code, const char* unknown) {
  // The array size is deduced from the table, so adding a text widens the valid range by itself.
  // An empty text counts as having none: with 8 texts, code 7 returns the last one and code 8 the
  // fallback.
  return code < N && texts[code][0] != '\0' ? texts[code] : unknown;
}

// The texts of the geometry's codes; a code without one gives the column's
// "Unknown ..." text.
const char* poseInfoAxisInfoText(std::uint8_t code) {
  static const char* const texts[] = {"NOT_ASSIGNED", "LIN_AXIS", "ROT_AXIS", "TRAFO_MEMBER", "TRAFO_META_HINT",
                                      "TRAFO_META_TARGET"};
  return codeText(texts, code, "Unknown axis info");
}

const char* poseInfoPosCapabilityText(std::uint8_t code) {
  // The order reads as a bit mask with X as 1, Y as 2 and Z as 4: code 3 is POS_XY, code 5 is
  // POS_ZX and code 7 is POS_3D. Sorting the texts differently would break this.
  static const char* const texts[] = {"NO_POS", "POS_X", "POS_Y", "POS_XY", "POS_Z", "POS_ZX", "POS_YZ", "POS_3D"};
  return codeText(texts, code, "Unknown position capability");
}

const char* poseInfoOriCapabilityText(std::uint8_t code) {
  static const char* const texts[] = {"NO_ORI",   "ORI_3D",   "ORI_2D",   "ORI_1D_Z", "ORI_1D_Y",
                                      "ORI_1D_X", "ORI_2A",   "ORI_1A_X", "ORI_1A_Y", "ORI_1A_Z"};
  return codeText(texts, code, "Unknown orientation capability");
}

const char* poseInfoCoordSystemText(std::uint8_t code) {
  static const char* const texts[] = {"UNDEF", "PCS", "TCP", "CCS", "WCS", "MCSF", "MCS", "ACS", "FCS", "TCS"};
  return codeText(texts, code, "Unknown coordinate system");
}

}  // namespace

NodeStateKinPoseInfo::NodeStateKinPoseInfo(IProviderMgr* mgr) : NodeStateFb<IObjKin>(mgr) {
  setInfo("kinematics position information of active command", "kinStatePoseInfo.bfbs");
}

// Runs while the caller holds the buffer's read guard.
NodeStateBase::DlResult NodeStateKinPoseInfo::getGeoBaseReadPtr(const GeometryJD*& datum, IObjKin* kin,
                                                                const ResponseCallback& callback) {
  datum = nullptr;
  auto noCommand = [&] {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_SUBMODULE_FAILURE, MAIN_DIAG_KIN_STATE, DETAIL_DIAG_DEFAULT,
                                        "No active command found");
    return DlResult(dl::DL_SUBMODULE_FAILURE);
  };
  IObj* object = kin != nullptr ? kin->toIObj() : nullptr;
  cmd::ICmdFrame* active = object != nullptr ? object->getActiveCommand() : nullptr;
  if (active == nullptr) return noCommand();
  // The active frame and the four that follow it (getNext).
  for (cmd::ICmdFrame* frame : linkedFrames(active, false, POSE_INFO_FRAMES)) {
    const cmd::ICmd* command = frame->getCommand();
    job::IJobDataHandler* handler = command != nullptr ? command->getJobDataHandler() : nullptr;
    // A frame without a command or job data ends the search with the error, even if a later frame
    // might have geometry. If the active frame has data but no geometry and the second has no
    // command, the result is a failure, not an empty success.
    if (handler == nullptr) return noCommand();
    const IContainer* found = nullptr;
    const MotionResult r = handler->readWhenAvailable(GeometryJD::getMyID(), &job::SectionNameList::g_cmdData,
                                                      job::SECTION_MATCH_EXACT, found);
    // A failed read or a container of another type counts as no geometry in this frame, and the
    // search moves on to the next one.
    const auto* container = isMotionFailure(r) ? nullptr : containerCast<GeometryJD>(found);
    if (container != nullptr) {
      datum = container;
      return DlResult(dl::DL_OK);
    }
  }
  return DlResult(dl::DL_OK);
}

NodeStateBase::DlResult NodeStateKinPoseInfo::createFB(const std::string&, Variant& out, const Variant* input,
                                                       IObjKin* source, const ResponseCallback& callback) {
  flatbuffers::FlatBufferBuilder fbb(1024);
  fbb.ForceDefaults(true);
  // Takes a copy of the pose information, so that the guard can be released before the request is
  // checked and the texts are built. The datum pointer itself must not be used outside the block.
  cmd::KinPoseInfo info;
  bool found = false;
  {
    // Commands and their job data are freed in the preparation thread; it
    // defers while we read.
    const auto guard = commandReadGuard(source->toIObj());
    const GeometryJD* datum = nullptr;
    const DlResult looked = getGeoBaseReadPtr(datum, source, callback);
    if (static_cast<int32_t>(looked) < 0) return looked;
    // A datum that holds no geometry has nothing to tell: as none found.
    if (datum != nullptr && datum->get() != nullptr) {
      info = datum->get()->getKinPoseInfo();
      found = true;
    }
  }
  // Having no geometry is a normal state, answered with a table without fields and a success code.
  // This happens before the request is looked at, so the input has no influence on this answer.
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
  // These offsets start out null and stay null for fields that were not requested, which is what
  // the checks before adding them to the table rely on.
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> axes;
  flatbuffers::Offset<flatbuffers::String> pos;
  flatbuffers::Offset<flatbuffers::String> ori;
  flatbuffers::Offset<flatbuffers::String> cos;
  if (fieldRequested(mask, T::VT_AXISINFO)) {
    std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
    // One text per axis entry, in the order of the source. Unknown codes still add their fallback
    // text, so positions in the vector keep matching the axes.
    for (const auto code : info.axisInfo) texts.push_back(fbb.CreateString(poseInfoAxisInfoText(static_cast<std::uint8_t>(code))));
    axes = fbb.CreateVector(texts);
  }
  if (fieldRequested(mask, T::VT_POSCAPABILITY)) pos = fbb.CreateString(poseInfoPosCapabilityText(static_cast<std::uint8_t>(info.posCap)));
  if (fieldRequested(mask, T::VT_ORICAPABILITY)) ori = fbb.CreateString(poseInfoOriCapabilityText(static_cast<std::uint8_t>(info.oriCap)));
  if (fieldRequested(mask, T::VT_COORDSYSTEM)) cos = fbb.CreateString(poseInfoCoordSystemText(static_cast<std::uint8_t>(info.coordSys)));
  // Opened after the last string and vector are finished, as creating one while a table is under
  // construction is not allowed. Fields skipped here are absent from the answer, not empty.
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
