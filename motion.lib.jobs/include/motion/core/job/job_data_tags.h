/*
 * Gives each kind of job data an empty tag type of its own and ties that tag to the text of the
 * type it carries. The tag tells apart data that share a base type, such as the many plain
 * doubles, and the base text tells what the container holds. Interfaces and a few records are only
 * declared, then given their written names, so a user of a tag need not include the headers that
 * define them. New job data needs both a tag struct and a matching entry in the tag list. Because
 * ids come from the texts, libraries that exchange data must be built with the same spellings.
 */
#pragma once
// The tags of the job data that the kernel, the command library and the job
// library exchange, each with the written form of its base type, and the
// written names of the interfaces whose pointers travel as job data. The
// data id of every pair follows from these texts alone.

#include <cstdint>
#include <string>

#include "motion/core/job/named_type.h"

namespace motion::core::cfg {
// Declarations are enough for these interfaces because only pointers to them travel. A file that
// calls through such a pointer must include the defining header itself. The namespace must match
// the definition exactly, otherwise a second, unrelated type is declared.
class IAxsCfg;
class IKinCfg;
}  // namespace motion::core::cfg
namespace motion::core {
class IObj;
}  // namespace motion::core
namespace motion::core::cmd {
class ICmd;
class IInsertCmdHelper;
class ISplitCmdHelper;
}  // namespace motion::core::cmd
namespace motion::core::data {
class IAxsData;
class IKinData;
}  // namespace motion::core::data
namespace motion::core::ipo {
class IJobObjIpoKin;
class IZoneManager;
}  // namespace motion::core::ipo
namespace motion::core::job {
class IActivePlane;
class IGeoAddAxes;
class IGeoOri;
class IGeoPos;
class IGeometryRead;
class IGeometryReadWrite;
class IJobObjFeedGroup;
class ISafeZones;
}  // namespace motion::core::job
namespace motion::core::statemachine::axs {
class IStateAxs;
}  // namespace motion::core::statemachine::axs
namespace motion::core::statemachine::kin {
class IStateKin;
}  // namespace motion::core::statemachine::kin

namespace motion::core {
// The tags have no members and hold no value; they exist to be distinct types. IpoAxsPos___t and
// IpoAxsVel___t both stand for a double, yet as template arguments they give two different types,
// so a position cannot be taken for a velocity merely because both are doubles. The empty body
// makes each tag a complete type in every file that includes this header.
struct FactPathDynFromAxsDyn___t {};
struct GeometryInputLength___t {};
struct InterpolatedLength___t {};
struct InterpolatedTime___t {};
struct IpoAxsAcc___t {};
struct IpoAxsJrk___t {};
struct IpoAxsPos___t {};
struct IpoAxsTrq___t {};
struct IpoAxsVel___t {};
struct IpoKinAcc___t {};
struct IpoKinJrk___t {};
struct IpoKinVel___t {};
struct RequestedPathVelStart___t {};
struct TargetIpoDistance___t {};
struct TargetIpoTorque___t {};
struct TargetIpoVelocity___t {};
struct TorqueRampLimit___t {};
struct TorqueVelLimit___t {};
struct TotalTimeMinIpoMoveCmdJD___t {};
struct VelDriveSLSKinJD___t {};
struct AllowInvMeaningJD___t {};
struct NoBlendingToPrevCmd___t {};
struct StopAtCmdEnd___t {};
struct SuppressBlending___t {};
struct CmdMainDiagnosis___t {};
struct TargetAxisOperationMode___t {};
struct OriDir1D___t {};
struct AdditionalLimits___t {};
struct JointTrafoCapabilities___t {};
struct CmdTransitionLimit___t {};
struct FirstKinSingularity___t {};
struct GroupParGeometry___t {};
struct KinAxsCfg___t {};
struct KinCapabilities___t {};
struct BwdTrafoPos___t {};
struct FwdTrafoPos___t {};
struct IpoKinPos___t {};
struct KinPoseEndOrig___t {};
struct KinStartPos___t {};
struct KinematicsPos___t {};
struct KinProgAttributesJD___t {};
struct SafeZoneLines___t {};
struct KinCmdTargetCOS___t {};
struct OriMetaData___t {};
struct ObjAxsCfg___t {};
struct ObjKinCfg___t {};
// From here on, most tags stand for a pointer to an interface rather than for a value. The
// container then carries just the address: it does not extend the life of the object, and copying
// the value copies no object.
struct IObjPtr___t {};
struct ICmdPtr___t {};
struct IInsertCmdHelperPtr___t {};
struct ISplitCmdHelperPtr___t {};
struct ObjAxsData___t {};
struct ObjKinData___t {};
struct IJobObjIpoKinPtr___t {};
struct IZoneMgr___t {};
struct IActivePlanePtr___t {};
struct IGeoAddAxesPtr___t {};
struct IGeoOriPtr___t {};
struct IGeoPosPtr___t {};
struct IGeometryReadWritePtr___t {};
struct IJobObjFeedGroupPtr___t {};
struct ISafeZonesPtr___t {};
struct ObjAxsStm___t {};
struct ObjKinStm___t {};
}  // namespace motion::core
namespace motion::core::cmd {
// The namespace is part of the written tag name. Moving a tag from here to motion::core changes
// its text even though the struct's own name stays the same, so the entry in the tag list has to
// follow.
struct CmdAxisDirection___t {};
struct CmdAxisPosition___t {};
struct CmdCircleDataJD___t {};
struct CmdTargetKinPose___t {};
// This tag and DynamicLimits___t share one base type, DynamicLimitsT, so nothing but the tag keeps
// the two sets of limits apart. A reader has to ask for the right one.
struct DynamicLimitsFact___t {};
struct DynamicLimits___t {};
struct CmdKinPosition___t {};
struct OptActivePlaneData___t {};
struct OptBlending___t {};
struct OptFeedGroup___t {};
struct OptionKinAxsDynLim___t {};
struct OptMCS___t {};
struct OptPCS___t {};
struct OptPolyTrans___t {};
struct OptSafeZones___t {};
struct OptTLC___t {};
}  // namespace motion::core::cmd
namespace motion::core::cmd::axs {
struct AxsCmdAbortData___t {};
struct AxsCmdAddToGantryData___t {};
struct AxsCmdAddToKinData___t {};
struct AxsCmdJogData___t {};
struct AxsCmdPosData___t {};
struct AxsCmdPowerData___t {};
struct AxsCmdProbeData___t {};
struct AxsCmdStopData___t {};
struct AxsCmdSyncSlaveData___t {};
struct AxsCmdTorqueData___t {};
struct AxsCmdVelData___t {};
}  // namespace motion::core::cmd::axs
namespace motion::core::cmd::kin {
struct KinCmdAbortData___t {};
struct KinCmdContourData___t {};
struct KinCmdInterruptData___t {};
struct KinCmdJogData___t {};
struct KinCmdMoveData___t {};
struct KinCmdMoveDirectAsyncData___t {};
struct KinCmdMoveDirectData___t {};
}  // namespace motion::core::cmd::kin
namespace motion::sdk::containers {
// The one tag outside motion::core and without the ___t ending. It stands for a pointer to
// IGeometryRead, and its namespace and spelling count for the id just as they do for the other
// tags.
struct sdk_jobdata {};
}  // namespace motion::sdk::containers

// The written names are given for the bare interfaces, without const or a star, while the tag list
// further down writes the pointer form: IObj here, "motion::core::IObj*" there. The entries stand
// at global scope, so each name is fully qualified. The twenty interfaces come in the same order
// as the twenty pointer tags at the end of that list, which makes a missing one easy to spot.
MOTION_TYPE_NAME(motion::core::cfg::IAxsCfg);
MOTION_TYPE_NAME(motion::core::cfg::IKinCfg);
MOTION_TYPE_NAME(motion::core::IObj);
MOTION_TYPE_NAME(motion::core::cmd::ICmd);
MOTION_TYPE_NAME(motion::core::cmd::IInsertCmdHelper);
MOTION_TYPE_NAME(motion::core::cmd::ISplitCmdHelper);
MOTION_TYPE_NAME(motion::core::data::IAxsData);
MOTION_TYPE_NAME(motion::core::data::IKinData);
MOTION_TYPE_NAME(motion::core::ipo::IJobObjIpoKin);
MOTION_TYPE_NAME(motion::core::ipo::IZoneManager);
MOTION_TYPE_NAME(motion::core::job::IActivePlane);
MOTION_TYPE_NAME(motion::core::job::IGeoAddAxes);
MOTION_TYPE_NAME(motion::core::job::IGeoOri);
MOTION_TYPE_NAME(motion::core::job::IGeoPos);
MOTION_TYPE_NAME(motion::core::job::IGeometryRead);
MOTION_TYPE_NAME(motion::core::job::IGeometryReadWrite);
MOTION_TYPE_NAME(motion::core::job::IJobObjFeedGroup);
MOTION_TYPE_NAME(motion::core::job::ISafeZones);
MOTION_TYPE_NAME(motion::core::statemachine::axs::IStateAxs);
MOTION_TYPE_NAME(motion::core::statemachine::kin::IStateKin);

// Each tag declared above has exactly one entry here. The base type is plain text, so it needs no
// declaration, but the compiler does not compare it with the type really stored: a misspelled text
// still compiles and simply yields another id. Entries are grouped by base type, not by tag name:
// scalars first, then records, then pointers. To find a tag, search for its name rather than its
// place in the alphabet.
MOTION_DATA_TAG(motion::core::FactPathDynFromAxsDyn___t, "double");
MOTION_DATA_TAG(motion::core::GeometryInputLength___t, "double");
MOTION_DATA_TAG(motion::core::InterpolatedLength___t, "double");
MOTION_DATA_TAG(motion::core::InterpolatedTime___t, "double");
MOTION_DATA_TAG(motion::core::IpoAxsAcc___t, "double");
MOTION_DATA_TAG(motion::core::IpoAxsJrk___t, "double");
MOTION_DATA_TAG(motion::core::IpoAxsPos___t, "double");
MOTION_DATA_TAG(motion::core::IpoAxsTrq___t, "double");
MOTION_DATA_TAG(motion::core::IpoAxsVel___t, "double");
MOTION_DATA_TAG(motion::core::IpoKinAcc___t, "double");
MOTION_DATA_TAG(motion::core::IpoKinJrk___t, "double");
MOTION_DATA_TAG(motion::core::IpoKinVel___t, "double");
MOTION_DATA_TAG(motion::core::RequestedPathVelStart___t, "double");
MOTION_DATA_TAG(motion::core::TargetIpoDistance___t, "double");
MOTION_DATA_TAG(motion::core::TargetIpoTorque___t, "double");
MOTION_DATA_TAG(motion::core::TargetIpoVelocity___t, "double");
MOTION_DATA_TAG(motion::core::TorqueRampLimit___t, "double");
MOTION_DATA_TAG(motion::core::TorqueVelLimit___t, "double");
MOTION_DATA_TAG(motion::core::TotalTimeMinIpoMoveCmdJD___t, "double");
MOTION_DATA_TAG(motion::core::VelDriveSLSKinJD___t, "double");
MOTION_DATA_TAG(motion::core::cmd::CmdAxisDirection___t, "double");
MOTION_DATA_TAG(motion::core::AllowInvMeaningJD___t, "bool");
MOTION_DATA_TAG(motion::core::NoBlendingToPrevCmd___t, "bool");
MOTION_DATA_TAG(motion::core::StopAtCmdEnd___t, "bool");
MOTION_DATA_TAG(motion::core::SuppressBlending___t, "bool");
MOTION_DATA_TAG(motion::core::CmdMainDiagnosis___t, "unsigned int");
// This base type lies directly in motion::core, unlike the records that follow, which are in the
// cmd namespace.
MOTION_DATA_TAG(motion::core::TargetAxisOperationMode___t, "motion::core::MotionAxsOperationMode");
MOTION_DATA_TAG(motion::core::OriDir1D___t, "motion::core::cmd::AddAttributes");
MOTION_DATA_TAG(motion::core::AdditionalLimits___t, "motion::core::cmd::AdditionalLimitsT");
MOTION_DATA_TAG(motion::core::JointTrafoCapabilities___t, "motion::core::cmd::CapabilitiesAllT");
MOTION_DATA_TAG(motion::core::cmd::CmdAxisPosition___t, "motion::core::cmd::CmdAxisPositionT");
MOTION_DATA_TAG(motion::core::cmd::CmdCircleDataJD___t, "motion::core::cmd::CmdCircleData");
// CmdKinPose is a different record from the KinPose used by CmdKinPosition___t, although the two
// tag names look alike. Reading one as the other would interpret the memory wrongly.
MOTION_DATA_TAG(motion::core::cmd::CmdTargetKinPose___t, "motion::core::cmd::CmdKinPose");
MOTION_DATA_TAG(motion::core::CmdTransitionLimit___t, "motion::core::cmd::CmdTransitionLimitT");
// Abort data of an axis command is a DynamicBreakLimitsT, not a record named after the command as
// with most of its neighbours in the axs namespace. That is why the entry stands among the limits.
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdAbortData___t, "motion::core::cmd::DynamicBreakLimitsT");
MOTION_DATA_TAG(motion::core::cmd::DynamicLimitsFact___t, "motion::core::cmd::DynamicLimitsT");
MOTION_DATA_TAG(motion::core::cmd::DynamicLimits___t, "motion::core::cmd::DynamicLimitsT");
MOTION_DATA_TAG(motion::core::FirstKinSingularity___t, "motion::core::cmd::FirstKinSingularityT");
MOTION_DATA_TAG(motion::core::GroupParGeometry___t, "motion::core::cmd::GroupParamGeometry");
MOTION_DATA_TAG(motion::core::KinAxsCfg___t, "motion::core::cmd::KinAxsCfgT");
MOTION_DATA_TAG(motion::core::KinCapabilities___t, "motion::core::cmd::KinCapabilitiesT");
// Seven tags share KinPose as their base type. A job that passes on a pose under another meaning,
// say from KinStartPos___t to IpoKinPos___t, therefore has to publish it under the second tag as
// well; the equal base type alone does not make it visible there.
MOTION_DATA_TAG(motion::core::BwdTrafoPos___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::FwdTrafoPos___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::IpoKinPos___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::KinPoseEndOrig___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::KinStartPos___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::KinematicsPos___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::cmd::CmdKinPosition___t, "motion::core::cmd::KinPose");
MOTION_DATA_TAG(motion::core::KinProgAttributesJD___t, "motion::core::cmd::KinProgAttributes");
// Adding to a gantry and adding to a kinematics both carry a MotionObjNameT, so the tag is the
// only thing that says which of the two is meant.
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdAddToGantryData___t, "motion::core::cmd::MotionObjNameT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdAddToKinData___t, "motion::core::cmd::MotionObjNameT");
MOTION_DATA_TAG(motion::core::cmd::OptActivePlaneData___t, "motion::core::cmd::OptionActivePlaneT");
MOTION_DATA_TAG(motion::core::cmd::OptBlending___t, "motion::core::cmd::OptionBlendingT");
MOTION_DATA_TAG(motion::core::cmd::OptFeedGroup___t, "motion::core::cmd::OptionFeedGroupT");
MOTION_DATA_TAG(motion::core::cmd::OptionKinAxsDynLim___t, "motion::core::cmd::OptionKinAxsDynLimT");
MOTION_DATA_TAG(motion::core::cmd::OptMCS___t, "motion::core::cmd::OptionMCST");
MOTION_DATA_TAG(motion::core::cmd::OptPCS___t, "motion::core::cmd::OptionPCST");
MOTION_DATA_TAG(motion::core::cmd::OptPolyTrans___t, "motion::core::cmd::OptionPolyTransT");
MOTION_DATA_TAG(motion::core::cmd::OptSafeZones___t, "motion::core::cmd::OptionSafeZonesT");
MOTION_DATA_TAG(motion::core::cmd::OptTLC___t, "motion::core::cmd::OptionTLCT");
MOTION_DATA_TAG(motion::core::SafeZoneLines___t, "motion::core::cmd::SafeZoneAllLinesT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdJogData___t, "motion::core::cmd::axs::AxsCmdJogDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdPosData___t, "motion::core::cmd::axs::AxsCmdPosDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdPowerData___t, "motion::core::cmd::axs::AxsCmdPowerDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdProbeData___t, "motion::core::cmd::axs::AxsCmdProbeDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdStopData___t, "motion::core::cmd::axs::AxsCmdStopDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdSyncSlaveData___t, "motion::core::cmd::axs::AxsCmdSyncSlaveDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdTorqueData___t, "motion::core::cmd::axs::AxsCmdTorqueDataT");
MOTION_DATA_TAG(motion::core::cmd::axs::AxsCmdVelData___t, "motion::core::cmd::axs::AxsCmdVelDataT");
MOTION_DATA_TAG(motion::core::KinCmdTargetCOS___t, "motion::core::cmd::kin::CmdTargetCOS");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdAbortData___t, "motion::core::cmd::kin::KinCmdAbortDataT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdContourData___t, "motion::core::cmd::kin::KinCmdContourDataT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdInterruptData___t, "motion::core::cmd::kin::KinCmdInterruptDataT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdJogData___t, "motion::core::cmd::kin::KinCmdJogDataT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdMoveData___t, "motion::core::cmd::kin::KinCmdMoveDataT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdMoveDirectAsyncData___t, "motion::core::cmd::kin::KinCmdMoveDirectAsyncDataT");
MOTION_DATA_TAG(motion::core::cmd::kin::KinCmdMoveDirectData___t, "motion::core::cmd::kin::KinCmdMoveDirectDataT");
MOTION_DATA_TAG(motion::core::OriMetaData___t, "motion::core::orientation::OriHints");
// The const belongs to the text: configuration is handed out for reading only, whereas the data
// and state machine pointers below are written without it. Dropping const here gives a different
// text and so a different id, and the publisher and the reader would no longer meet.
MOTION_DATA_TAG(motion::core::ObjAxsCfg___t, "const motion::core::cfg::IAxsCfg*");
MOTION_DATA_TAG(motion::core::ObjKinCfg___t, "const motion::core::cfg::IKinCfg*");
MOTION_DATA_TAG(motion::core::IObjPtr___t, "motion::core::IObj*");
MOTION_DATA_TAG(motion::core::ICmdPtr___t, "motion::core::cmd::ICmd*");
MOTION_DATA_TAG(motion::core::IInsertCmdHelperPtr___t, "motion::core::cmd::IInsertCmdHelper*");
MOTION_DATA_TAG(motion::core::ISplitCmdHelperPtr___t, "motion::core::cmd::ISplitCmdHelper*");
MOTION_DATA_TAG(motion::core::ObjAxsData___t, "motion::core::data::IAxsData*");
MOTION_DATA_TAG(motion::core::ObjKinData___t, "motion::core::data::IKinData*");
MOTION_DATA_TAG(motion::core::IJobObjIpoKinPtr___t, "motion::core::ipo::IJobObjIpoKin*");
MOTION_DATA_TAG(motion::core::IZoneMgr___t, "motion::core::ipo::IZoneManager*");
MOTION_DATA_TAG(motion::core::IActivePlanePtr___t, "motion::core::job::IActivePlane*");
MOTION_DATA_TAG(motion::core::IGeoAddAxesPtr___t, "motion::core::job::IGeoAddAxes*");
MOTION_DATA_TAG(motion::core::IGeoOriPtr___t, "motion::core::job::IGeoOri*");
MOTION_DATA_TAG(motion::core::IGeoPosPtr___t, "motion::core::job::IGeoPos*");
// The read-only geometry interface and the read-write one in the next entry are separate data with
// separate ids. Publishing one does not publish the other, even where a single object implements
// both.
MOTION_DATA_TAG(motion::sdk::containers::sdk_jobdata, "motion::core::job::IGeometryRead*");
MOTION_DATA_TAG(motion::core::IGeometryReadWritePtr___t, "motion::core::job::IGeometryReadWrite*");
MOTION_DATA_TAG(motion::core::IJobObjFeedGroupPtr___t, "motion::core::job::IJobObjFeedGroup*");
MOTION_DATA_TAG(motion::core::ISafeZonesPtr___t, "motion::core::job::ISafeZones*");
MOTION_DATA_TAG(motion::core::ObjAxsStm___t, "motion::core::statemachine::axs::IStateAxs*");
MOTION_DATA_TAG(motion::core::ObjKinStm___t, "motion::core::statemachine::kin::IStateKin*");

// Records of other libraries that exist already; the header that defines a
// further record names it with MOTION_TYPE_NAME next to it.
namespace motion::core::cmd {
// Declared only, so these records cannot be created, copied or measured with sizeof until their
// own headers are included. Pointers and references to them work without that.
struct DynamicLimitsT;
struct DynamicBreakLimitsT;
struct CmdKinPose;
struct KinPose;
struct KinCapabilitiesT;
}  // namespace motion::core::cmd
namespace motion::core::cmd::kin {
// An enum can be declared ahead of its definition because the underlying type is fixed here. The
// definition must repeat std::int32_t; any other underlying type is a compile error in a file that
// sees both.
enum class CmdTargetCOS : std::int32_t;
}  // namespace motion::core::cmd::kin
namespace motion::core::orientation {
struct OriHints;
}  // namespace motion::core::orientation

// Each of these seven types is the base type of at least one tag above, and its written name must
// agree with the text used there, letter for letter. KinPose, for example, serves seven tags, so a
// change to its name has to be made in all seven entries too.
MOTION_TYPE_NAME(motion::core::cmd::DynamicLimitsT);
MOTION_TYPE_NAME(motion::core::cmd::DynamicBreakLimitsT);
MOTION_TYPE_NAME(motion::core::cmd::CmdKinPose);
MOTION_TYPE_NAME(motion::core::cmd::KinPose);
MOTION_TYPE_NAME(motion::core::cmd::KinCapabilitiesT);
MOTION_TYPE_NAME(motion::core::cmd::kin::CmdTargetCOS);
MOTION_TYPE_NAME(motion::core::orientation::OriHints);
