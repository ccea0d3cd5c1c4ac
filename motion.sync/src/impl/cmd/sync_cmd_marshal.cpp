/*
 * Turns the flatbuffer a command arrives in into a parameter record on the heap. A marshalling
 * method picks the table type and the class's trace names and usually forwards to a template for
 * its command family. There the variant is verified, the required names are tested, the fields are
 * copied into a local record and traced, and the record goes into a container for the caller. The
 * table type also decides at compile time whether data layer indices are read. Results come back
 * through two references, the container and the buffered flag, so they count only together with
 * STS_OK.
 */
#include <new>

#include "axsCmdCamInData_generated.h"
#include "axsCmdCamInExData_generated.h"
#include "axsCmdFlexProfileData_generated.h"
#include "axsCmdFlexProfileExData_generated.h"
#include "axsCmdGearInPosData_generated.h"
#include "axsCmdGearInPosExData_generated.h"
#include "axsCmdGearInVelData_generated.h"
#include "axsCmdGearInVelExData_generated.h"
#include "axsCmdSyncGenericData_generated.h"
#include "axsCmdSyncGenericGearInPosData_generated.h"
#include "axsCmdSyncGenericGearInVelData_generated.h"
#include "cmd/sync_cmd_generic.h"
#include "cmd/sync_cmd_helper.h"
#include "cmd/sync_cmd_params.h"
#include "cmd/sync_cmd_profile.h"
#include "comm/datalayer/variant.h"
#include "motion/sync/debug_trace.h"

namespace motion::sync {

using namespace motion::core::cmd;
using motion::core::IContainer;
using MarshalResult = CmdResult;
using DlVariant = comm::datalayer::Variant;
namespace fb = fbtypes;

namespace {

// Bounds for the flatbuffer verifier: a buffer nested deeper or holding more tables fails
// verification, which limits recursion and work on received data.
constexpr unsigned MAX_DEPTH = 64;
constexpr unsigned MAX_TABLES = 1000000;

// Completes the "%sbuffered" in the trace texts: true prints "buffered", false prints
// "non-buffered".
const char* buf(bool b) { return b ? "" : "non-"; }

// Each class traces its marshalling from its own source file.
struct Cls {
  // Both pointers are string literals wherever a Cls is built here, so nothing has to be freed and
  // a temporary Cls is enough for a call.
  const char* name;
  const char* file;
};
// A macro, so that __LINE__ is taken where the trace is written. The function name is fixed text,
// because __func__ would give the name of the template or helper instead of marshalling.
#define MARSHAL_TRACE(type, cls, ...) \
  ::motion::sync::DebugTrace::doTrace((type), (cls).file, "marshalling", __LINE__, __VA_ARGS__)
#define MARSHAL_MSG(cls, ...) MARSHAL_TRACE(::motion::sync::TraceType::TRACE_MESSAGE, cls, __VA_ARGS__)
#define MARSHAL_ERR(cls, ...) MARSHAL_TRACE(::motion::sync::TraceType::TRACE_ERROR, cls, __VA_ARGS__)

// The table verified as root T, or null with the class's error trace.
template <typename T>
const T* verified(const DlVariant* value, const Cls& cls) {
  MARSHAL_MSG(cls, "%s marshalling start function", cls.name);
  // The type is tested before the data is fetched, so bytes of a variant of another type are never
  // read as a flatbuffer.
  if (value == nullptr || value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    MARSHAL_ERR(cls, "%s::marshalling - Supplied variant is not a flatbuffer type", cls.name);
    return nullptr;
  }
  // An empty table value is a flatbuffer that holds no table.
  const auto* bytes = static_cast<const std::uint8_t*>(value->getData());
  flatbuffers::Verifier verifier(bytes, value->getSize(), MAX_DEPTH, MAX_TABLES);
  // The null test comes first and short-circuits, so the verifier never walks a null buffer. The
  // nullptr argument means that no file identifier is compared: what is checked is that the bytes
  // are well formed as a T, not that the sender meant a T.
  if (bytes == nullptr || !verifier.VerifyBuffer<T>(nullptr)) {
    MARSHAL_ERR(cls, "%s::marshalling - Could not verify flatbuffer structure", cls.name);
    return nullptr;
  }
  // GetRoot copies nothing. The table lies inside the variant's bytes and is valid only as long as
  // they are.
  return flatbuffers::GetRoot<T>(bytes);
}

// Reached when a required string is absent from the table. An empty string is present and
// therefore passes the null tests of the callers.
MarshalResult missingMaster(const Cls& cls) {
  MARSHAL_ERR(cls, "%s::marshalling - Master name is not present", cls.name);
  return ERR_INVALID_PARAMS;
}

// The record's own container, on the heap for the caller.
template <typename C, typename Rec>
MarshalResult hand(const Rec& rec, IContainer*& data) {
  // The nothrow form gives null when the allocation fails, which becomes a result code here.
  // `data` is assigned only on success, so after a failure it still holds what the caller put
  // there. On success the caller owns the container.
  C* c = new (std::nothrow) C(rec);
  if (c == nullptr) return ERR_OUT_OF_MEMORY;
  data = c;
  return STS_OK;
}

// The scalars need no presence test: a flatbuffer accessor returns the schema default for a field
// the sender left out.
void readGearInPos(const fb::AxsCmdGearInPosParams* p, cmd::GearInPosParameters& out) {
  out.masterOffset = p->masterOffset();
  out.slaveOffset = p->slaveOffset();
  out.ratioNum = p->ratioNum();
  out.ratioDen = p->ratioDen();
  out.fineAdjust = p->fineAdjust();
}

// Velocity gearing has a slave velocity offset where position gearing has a master and a slave
// position offset, hence a reader of its own.
void readGearInVel(const fb::AxsCmdGearInVelParams* p, cmd::GearInVelParameters& out) {
  out.slaveVelOffset = p->slaveVelOffset();
  out.ratioNum = p->ratioNum();
  out.ratioDen = p->ratioDen();
  out.fineAdjust = p->fineAdjust();
}

// A template because the cam-in and flex profile tables are separate generated types that merely
// share these accessor names.
template <typename Table>
void readCamDl(const Table* d, cmd::CamInDlParameters& o) {
  // The sixteen values are matched to the struct by position alone. The order is master, slave,
  // their filter pairs, fine adjust, then the five angle indices; a reordered struct would need
  // the same change here.
  o = {d->soiMasterOffsIdx(), d->soiMasterOffsVelIdx(), d->soiMasterOffsAccIdx(), d->soiSlaveOffsIdx(),
       d->soiSlaveOffsVelIdx(), d->soiSlaveOffsAccIdx(), d->fofMasterOffsIdx(), d->fofMasterOffsTcIdx(),
       d->fofSlaveOffsIdx(), d->fofSlaveOffsTcIdx(), d->fineAdjustIdx(), d->soiAngleOffsIdx(),
       d->soiAngleOffsVelIdx(), d->soiAngleOffsAccIdx(), d->fofAngleOffsIdx(), d->fofAngleOffsTcIdx()};
}

void readCam(const fb::AxsCmdCamInParams* p, cmd::CamInParameters& o) {
  o.masterOffset = p->masterOffset();
  o.slaveOffset = p->slaveOffset();
  o.ratioNum = p->ratioNum();
  o.ratioDen = p->ratioDen();
  o.fineAdjust = p->fineAdjust();
  o.gainFactor = p->gainFactor();
  o.angleOffset = p->angleOffset();
  o.profileEntry = p->profileEntry();
  o.groupExecutionMode = p->groupExecutionMode();
  // An absent string is a null pointer in flatbuffers, so it is tested before c_str() is called,
  // and null then stands for "no name given".
  o.pointTableName = p->pointTableName() != nullptr ? p->pointTableName()->c_str() : nullptr;
  o.switchPosition = p->switchPosition();
  o.switchProfileOnPos = p->switchProfileOnPos();
  o.switchGearOnPos = p->switchGearOnPos();
  o.switchPositionGainFactor = p->switchPositionGainFactor();
  o.switchGainFactorOnPos = p->switchGainFactorOnPos();
}

void readFlex(const fb::AxsCmdFlexProfileParams* p, cmd::FlexProfileParameters2& o) {
  o.masterOffset = p->masterOffset();
  o.slaveOffset = p->slaveOffset();
  o.ratioNum = p->ratioNum();
  o.ratioDen = p->ratioDen();
  o.fineAdjust = p->fineAdjust();
  o.profileEntry = p->profileEntry();
  // Same rule as for the cam's table name: an absent group becomes null.
  o.profileGroup = p->profileGroup() != nullptr ? p->profileGroup()->c_str() : nullptr;
  o.groupExecutionMode = p->groupExecutionMode();
  o.switchPosition = p->switchPosition();
  o.switchProfileOnPos = p->switchProfileOnPos();
  o.switchGearOnPos = p->switchGearOnPos();
  o.angleOffset = p->angleOffset();
  o.slaveAdjust = p->slaveAdjust();
}

// Serves the generic commands that carry only names and a source. `vel` affects nothing but the
// trace: with false the received values are not traced.
template <typename T>
MarshalResult generic(const DlVariant* value, IContainer*& data, bool& buffered, const Cls& cls, bool vel) {
  const T* t = verified<T>(value, cls);
  if (t == nullptr) return ERR_INVALID_PARAMS;
  // Read before the names are tested, so the caller's flag is already changed when a missing name
  // refuses the command.
  buffered = t->buffered();
  // The generic commands take the pipeline from the message, so both names are required before
  // either is dereferenced below.
  if (t->masterName() == nullptr || t->pipelineName() == nullptr) return missingMaster(cls);
  GenericSyncParamT rec;
  // str() makes a copy, so the record's names do not depend on the flatbuffer's memory.
  rec.masterName = t->masterName()->str();
  rec.pipelineName = t->pipelineName()->str();
  // The cast does not check the range; the number is taken over as received.
  // SyncCmdHelper::checkSyncSource is the check that refuses values outside 0 to 2.
  rec.syncSource = static_cast<cmd::SyncSource>(t->syncSource());
  if (vel) {
    MARSHAL_MSG(cls, "Got SyncPosCmdGeneric (masterName=%s, pipelineName=%s, sync(source=%s), %sbuffered)",
                   rec.masterName.c_str(), rec.pipelineName.c_str(), cmd::toString(rec.syncSource), buf(buffered));
  }
  return hand<GenericSyncParam>(rec, data);
}

template <typename T>
MarshalResult gearInPos(const DlVariant* value, IContainer*& data, bool& buffered, const Cls& cls) {
  const T* t = verified<T>(value, cls);
  if (t == nullptr) return ERR_INVALID_PARAMS;
  buffered = t->buffered();
  if (t->masterName() == nullptr) return missingMaster(cls);
  GearInPosParamT rec;
  rec.masterName = t->masterName()->str();
  // The pipeline is fixed for this command, unlike in the generic ones, so only the master name
  // can be missing.
  rec.pipelineName = "gear_in_pos";
  rec.syncSource = static_cast<cmd::SyncSource>(t->syncSource());
  rec.syncMode = static_cast<cmd::SyncMode>(t->syncMode());
  rec.dynSyncDirection = static_cast<cmd::DynSyncDirection>(t->dynSyncDirection());
  readGearInPos(t->params(), rec.params);
  // Decided at compile time: for the plain table this block is dropped, so its type needs no
  // dlParams accessor. The record's indices then stay as GearInPosParamT initialises them.
  if constexpr (std::is_same_v<T, fb::AxsCmdGearInPosExData>) {
    const auto* d = t->dlParams();
    // Matched by position, in the cam's order without the angle part: three master, three slave,
    // two filter pairs, then fine adjust, eleven in all.
    rec.dlParams = {d->soiMasterOffsIdx(), d->soiMasterOffsVelIdx(), d->soiMasterOffsAccIdx(), d->soiSlaveOffsIdx(),
                    d->soiSlaveOffsVelIdx(), d->soiSlaveOffsAccIdx(), d->fofMasterOffsIdx(), d->fofMasterOffsTcIdx(),
                    d->fofSlaveOffsIdx(), d->fofSlaveOffsTcIdx(), d->fineAdjustIdx()};
  }
  MARSHAL_MSG(cls, "Got %s (masterName=%s, sync(source=%s, mode=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                 "masterOffs=%f, slaveOffs=%f, %sbuffered)",
                 std::is_same_v<T, fb::AxsCmdGearInPosExData> ? "GearInPosCmdEx" : "GearInPosCmd",
                 rec.masterName.c_str(), cmd::toString(rec.syncSource), cmd::toString(rec.syncMode),
                 cmd::toString(rec.dynSyncDirection), rec.params.ratioNum, rec.params.ratioDen, rec.params.fineAdjust,
                 rec.params.masterOffset, rec.params.slaveOffset, buf(buffered));
  // The index trace is a separate message after the values and exists only for the extended
  // command. Its arguments follow the text, with fine adjust in the middle, not the order of the
  // initialiser above.
  if constexpr (std::is_same_v<T, fb::AxsCmdGearInPosExData>) {
    const cmd::GearInPosDlParameters& d = rec.dlParams;
    MARSHAL_MSG(cls, "GearInPosCmdEx DLidxs = (soiMasterOffs = (%d, maxV: %d, maxA : %d), fofMasterOffs = (%d, Tc: %d), "
                   "FineAdj = %d, soiSlaveOffs = (%d, maxV: %d, maxA : %d), fofSlaveOffs = (%d, Tc: %d))",
                   d.soiMasterOffsIdx, d.soiMasterOffsVelIdx, d.soiMasterOffsAccIdx, d.fofMasterOffsIdx,
                   d.fofMasterOffsTcIdx, d.fineAdjustIdx, d.soiSlaveOffsIdx, d.soiSlaveOffsVelIdx,
                   d.soiSlaveOffsAccIdx, d.fofSlaveOffsIdx, d.fofSlaveOffsTcIdx);
  }
  return hand<GearInPosParam>(rec, data);
}

// Same course as gearInPos, but without sync mode and direction, which this command's record is
// not given.
template <typename T>
MarshalResult gearInVel(const DlVariant* value, IContainer*& data, bool& buffered, const Cls& cls) {
  const T* t = verified<T>(value, cls);
  if (t == nullptr) return ERR_INVALID_PARAMS;
  buffered = t->buffered();
  if (t->masterName() == nullptr) return missingMaster(cls);
  GearInVelParamT rec;
  rec.masterName = t->masterName()->str();
  rec.pipelineName = "gear_in_vel";
  rec.syncSource = static_cast<cmd::SyncSource>(t->syncSource());
  readGearInVel(t->params(), rec.params);
  if constexpr (std::is_same_v<T, fb::AxsCmdGearInVelExData>) {
    const auto* d = t->dlParams();
    // The order differs from the position variant: the master's filter pair follows its three
    // offset indices directly, then come the slave velocity offset, the slave pair and fine
    // adjust. These nine are again matched by position only.
    rec.dlParams = {d->soiMasterOffsIdx(), d->soiMasterOffsVelIdx(), d->soiMasterOffsAccIdx(), d->fofMasterOffsIdx(),
                    d->fofMasterOffsTcIdx(), d->slaveVelOffsIdx(), d->foiSlaveOffsIdx(), d->foiSlaveOffsAccIdx(),
                    d->fineAdjustIdx()};
  }
  MARSHAL_MSG(cls, "Got %s (masterName=%s, sync(source=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, slaveVelOffs=%f, "
                 "%sbuffered)",
                 std::is_same_v<T, fb::AxsCmdGearInVelExData> ? "GearInVelCmdEx" : "GearInVelCmd",
                 rec.masterName.c_str(), cmd::toString(rec.syncSource), rec.params.ratioNum, rec.params.ratioDen,
                 rec.params.fineAdjust, rec.params.slaveVelOffset, buf(buffered));
  if constexpr (std::is_same_v<T, fb::AxsCmdGearInVelExData>) {
    const cmd::GearInVelDlParameters& d = rec.dlParams;
    MARSHAL_MSG(cls, "GearInVelCmdEx DLidxs = (soiMasterOffs = (%d, maxV: %d, maxA : %d), fofMasterOffs = (%d, Tc: %d), "
                   "FineAdj = %d, slaveVelOffs = %d, foiSlaveOffs = (%d, maxA: %d))",
                   d.soiMasterOffsIdx, d.soiMasterOffsVelIdx, d.soiMasterOffsAccIdx, d.fofMasterOffsIdx,
                   d.fofMasterOffsTcIdx, d.fineAdjustIdx, d.slaveVelOffsIdx, d.foiSlaveOffsIdx, d.foiSlaveOffsAccIdx);
  }
  return hand<GearInVelParam>(rec, data);
}

template <typename T>
MarshalResult camIn(const DlVariant* value, IContainer*& data, bool& buffered, const Cls& cls) {
  const T* t = verified<T>(value, cls);
  if (t == nullptr) return ERR_INVALID_PARAMS;
  if (t->masterName() == nullptr) return missingMaster(cls);
  CamInParamT rec;
  rec.masterName = t->masterName()->str();
  rec.syncSource = static_cast<cmd::SyncSource>(t->syncSource());
  rec.dynSyncDirection = static_cast<cmd::DynSyncDirection>(t->dynSyncDirection());
  readCam(t->params(), rec.params);
  // Plain cam-in leaves the indices at their initial values; the extended table fills all sixteen.
  if constexpr (std::is_same_v<T, fb::AxsCmdCamInExData>) readCamDl(t->dlParams(), rec.dlParams);
  // Cam-in is handed on as non-buffered without consulting the message. The flag is set only after
  // the master test, so a refused message leaves the caller's flag untouched, unlike in the gear
  // and flex templates.
  buffered = false;
  MARSHAL_MSG(cls, "Got CamInCmd (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                 "masterOffs=%f, slaveOffs=%f, %sbuffered)",
                 rec.masterName.c_str(), cmd::toString(rec.syncSource), cmd::toString(rec.dynSyncDirection),
                 rec.params.ratioNum, rec.params.ratioDen, rec.params.fineAdjust, rec.params.masterOffset,
                 rec.params.slaveOffset, buf(false));
  // Passing the class's file makes the index trace appear under the same source name as the
  // message before it.
  if constexpr (std::is_same_v<T, fb::AxsCmdCamInExData>) traceDlIndices("CamInCmdEx", rec.dlParams, true, cls.file, "marshalling");
  return hand<CamInParam>(rec, data);
}

// Follows camIn, but takes the buffered flag from the message and has a slave adjust value in
// addition.
template <typename T>
MarshalResult flex(const DlVariant* value, IContainer*& data, bool& buffered, const Cls& cls) {
  const T* t = verified<T>(value, cls);
  if (t == nullptr) return ERR_INVALID_PARAMS;
  buffered = t->buffered();
  if (t->masterName() == nullptr) return missingMaster(cls);
  FlexProfileParamT rec;
  rec.masterName = t->masterName()->str();
  rec.syncSource = static_cast<cmd::SyncSource>(t->syncSource());
  rec.dynSyncDirection = static_cast<cmd::DynSyncDirection>(t->dynSyncDirection());
  readFlex(t->params(), rec.params);
  if constexpr (std::is_same_v<T, fb::AxsCmdFlexProfileExData>) readCamDl(t->dlParams(), rec.dlParams);
  // One constant for both uses below: the command name in the trace and the choice whether an
  // index trace is compiled in.
  constexpr bool ex = std::is_same_v<T, fb::AxsCmdFlexProfileExData>;
  MARSHAL_MSG(cls, "Got %s (masterName=%s, sync(source=%s, dir=%s), ratioNum=%d, ratioDen=%d, fineAdj=%f, "
                 "masterOffs=%f, slaveOffs=%f, angleAdj=%f, slaveAdj=%f, %sbuffered)",
                 ex ? "FlexprofileCmdEx" : "FlexprofileCmd", rec.masterName.c_str(), cmd::toString(rec.syncSource), cmd::toString(rec.dynSyncDirection),
                 rec.params.ratioNum, rec.params.ratioDen, rec.params.fineAdjust, rec.params.masterOffset,
                 rec.params.slaveOffset, rec.params.angleOffset, rec.params.slaveAdjust, buf(buffered));
  if constexpr (ex) traceDlIndices("FlexprofileCmdEx", rec.dlParams, true, cls.file, "marshalling");
  return hand<FlexProfileParam>(rec, data);
}

}  // namespace

// An explicit specialisation of a class template's member, which gives this command its own body.
// The language requires it to be declared before a use that would instantiate the general one.
template <>
CmdResult SyncCmdGenericCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // The Cls temporary lives until the full expression ends, which covers the whole call, so the
  // template may hold it by reference.
  return generic<fb::AxsCmdSyncGenericData>(v, d, b, Cls{"SyncCmdGeneric", "impl/cmd/sync_cmd_generic"}, false);
}
template <>
CmdResult SyncCmdGenericVelCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // The velocity table has the same accessors that `generic` uses, so only the table type, the
  // trace names and the trace switch differ.
  return generic<fb::AxsCmdSyncGenericGearInVelData>(v, d, b, Cls{"SyncCmdGenericVel", "impl/cmd/sync_cmd_generic_vel"}, true);
}
template <>
CmdResult SyncCmdGenericPosCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // Written out instead of using `generic`, because this record also carries sync mode and
  // direction. The steps and their order are the same: verify, take the flag, test both names,
  // copy, trace, hand over.
  const Cls cls{"SyncCmdGenericPos", "impl/cmd/sync_cmd_generic_pos"};
  const auto* t = verified<fb::AxsCmdSyncGenericGearInPosData>(v, cls);
  if (t == nullptr) return ERR_INVALID_PARAMS;
  b = t->buffered();
  if (t->masterName() == nullptr || t->pipelineName() == nullptr) return missingMaster(cls);
  GenericGearInPosParamT rec;
  rec.masterName = t->masterName()->str();
  rec.pipelineName = t->pipelineName()->str();
  rec.syncSource = static_cast<cmd::SyncSource>(t->syncSource());
  rec.syncMode = static_cast<cmd::SyncMode>(t->syncMode());
  rec.dynSyncDirection = static_cast<cmd::DynSyncDirection>(t->dynSyncDirection());
  MARSHAL_MSG(cls, "Got SyncPosCmdGeneric (masterName=%s, pipelineName=%s, sync(source=%s, mode=%s, direction=%s), "
                 "%sbuffered)",
                 rec.masterName.c_str(), rec.pipelineName.c_str(), cmd::toString(rec.syncSource),
                 cmd::toString(rec.syncMode), cmd::toString(rec.dynSyncDirection), buf(b));
  return hand<GenericGearInPosParam>(rec, d);
}
CmdResult SyncCmdGearInPosCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  return gearInPos<fb::AxsCmdGearInPosData>(v, d, b, Cls{"SyncCmdGearInPos", "impl/cmd/sync_cmd_gear_in_pos"});
}
CmdResult SyncCmdGearInPosExCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // The extended table type alone turns on the index parts of the template; no flag is passed at
  // run time.
  return gearInPos<fb::AxsCmdGearInPosExData>(v, d, b, Cls{"SyncCmdGearInPosEx", "impl/cmd/sync_cmd_gear_in_pos_ex"});
}
CmdResult SyncCmdGearInVelCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  return gearInVel<fb::AxsCmdGearInVelData>(v, d, b, Cls{"SyncCmdGearInVel", "impl/cmd/sync_cmd_gear_in_vel"});
}
CmdResult SyncCmdGearInVelExCmd::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // The type compared inside gearInVel has to be exactly this one, otherwise the indices would
  // silently be left out.
  return gearInVel<fb::AxsCmdGearInVelExData>(v, d, b, Cls{"SyncCmdGearInVelEx", "impl/cmd/sync_cmd_gear_in_vel_ex"});
}
CmdResult SyncCmdCamIn::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // `b` is an output only: it comes back false on success, whatever it held before.
  return camIn<fb::AxsCmdCamInData>(v, d, b, Cls{"SyncCmdCamIn", "impl/cmd/sync_cmd_cam_in"});
}
CmdResult SyncCmdCamInEx::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  return camIn<fb::AxsCmdCamInExData>(v, d, b, Cls{"SyncCmdCamInEx", "impl/cmd/sync_cmd_cam_in_ex"});
}
CmdResult SyncCmdFlex::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  return flex<fb::AxsCmdFlexProfileData>(v, d, b, Cls{"SyncCmdFlex", "impl/cmd/sync_cmd_flex"});
}
CmdResult SyncCmdFlexEx::marshalling(const DlVariant* v, IContainer*& d, bool& b) {
  // Shares the index reader and the index trace with extended cam-in, so a change to either
  // affects both commands.
  return flex<fb::AxsCmdFlexProfileExData>(v, d, b, Cls{"SyncCmdFlexEx", "impl/cmd/sync_cmd_flex_ex"});
}

}  // namespace motion::sync
