// Flex-profile and cam-in functions of the kernel's axis data table, the
// axis flex real-time data and the axis' flex-profile configuration part.

#include "motion/sync/sync_sys_c_if.h"

#include <cstring>
#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/frame.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/helper_tables.h"

namespace motion::sync {

namespace data {
// The object argument is not used. The fields are stored one after another, so a concurrent reader
// can meet a mix of old and reset values.
void AxsFlexData::reset(motion::core::IObj*) {
  m_flexConditionControl.store(0, kOrder);
  m_flexConditionStatus.store(0, kOrder);
  m_waitForSwitchPosGain.store(false, kOrder);
  // As a gain factor it returns to 1.0, the value that leaves a product unchanged, and not to 0
  // like the condition words.
  m_camInNormalizedGainFactor.store(1.0, kOrder);
}
}  // namespace data

// A null axis is accepted: the manager is then created with a null diagnosis pointer.
SyncFlexCfg::SyncFlexCfg(motion::core::IObj* axis)
    : m_flexprofileMgr(std::make_shared<FlexprofileMgr>(axis != nullptr ? axis->getDiagnosis() : nullptr)) {
  CamInHelper::initCamIn(m_flexprofileMgr);
}

// Lets a caller assign through the base interface. A source of another type is ignored and leaves
// this part unchanged. Because flex has the concrete type, the inner assignment picks the overload
// below and does not call itself again.
motion::core::cfg::IExtCfgBase& SyncFlexCfg::operator=(const motion::core::cfg::IExtCfgBase& other) {
  if (const auto* flex = dynamic_cast<const SyncFlexCfg*>(&other); flex != nullptr) *this = *flex;
  return *this;
}

// Copies the profiles into the existing manager instead of sharing the pointer. Two axes thus keep
// separate managers, and whoever already holds this one sees the new content.
SyncFlexCfg& SyncFlexCfg::operator=(const SyncFlexCfg& other) {
  if (&other == this) return *this;
  m_flexprofileMgr->copyAllFlexprofilesFrom(*other.getFlexprofileMgr());
  // Repeated after the copy, so that the cam-in profile has its cam segment set whatever the
  // source brought along.
  CamInHelper::initCamIn(m_flexprofileMgr);
  return *this;
}

// Does nothing without a manager or without a cam-in profile in it. The outcome of setting the
// segment is not passed on, and the diagnosis data ends with the local variable.
void CamInHelper::initCamIn(std::shared_ptr<IFlexprofileMgr> mgr) {
  if (!mgr) return;
  if (std::shared_ptr<IFlexprofile> camIn = mgr->findProfile(FLEXPROFILE_CAM_IN)) {
    DiagDataRT diag;
    camIn->setCamSegmentToFlexLib("", diag);
  }
}

namespace {

// Success is a non-zero code, so results must be compared with kOk; a test for zero or for truth
// would misjudge them.
constexpr std::uint32_t kOk = 0x00100000u;
constexpr std::uint32_t kNoExtension = 0xF0100001u;
constexpr std::uint32_t kInvalid = 0xF010000Cu;
constexpr std::uint32_t kNoObject = 0xF010000Du;
constexpr std::uint32_t kNoData = 0xF010000Eu;

// The extension is tested before the name, so a null name yields kNoExtension as long as the
// kernel interface is absent, and kInvalid afterwards. The axis pointer is valid for use only when
// kOk is returned.
std::uint32_t findAxis(const char* name, motion::core::IObjAxs*& axis) {
  motion::core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) return kNoExtension;
  if (name == nullptr) return kInvalid;
  motion::core::obj_manager::IObjectManager* objects = ext->getObjManager();
  motion::core::IObj* obj = objects != nullptr ? objects->findObject(name, motion::core::ObjectType::Axis) : nullptr;
  axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? kOk : kNoObject;
}

// Follows axis, axis data and extension data to the flex part. Errors of the axis search pass
// through unchanged; a gap further down the chain, including an entry of the wrong type, becomes
// kNoData.
std::uint32_t findFlexData(const char* name, data::IAxsFlexData*& flex) {
  motion::core::IObjAxs* axis = nullptr;
  if (const std::uint32_t r = findAxis(name, axis); r != kOk) return r;
  motion::core::data::IAxsData* axisData = axis->getData();
  motion::core::data::IExtData* ext = axisData != nullptr ? axisData->getExtData() : nullptr;
  if (ext == nullptr) return kNoData;
  flex = dynamic_cast<data::IAxsFlexData*>(ext->get(Frame::getInstance().getExtDataHandleFlex()));
  return flex != nullptr ? kOk : kNoData;
}

// Takes the configuration side of the axis, in contrast to findFlexData, which takes the data
// side. A missing configuration, manager or profile is reported as kNoObject, the same code as an
// unknown axis, so a caller cannot tell these cases apart. The shared pointer keeps the profile
// alive while the caller works with it.
std::uint32_t findProfile(const char* name, const char* profileName, std::shared_ptr<IFlexprofile>& profile) {
  motion::core::IObjAxs* axis = nullptr;
  if (const std::uint32_t r = findAxis(name, axis); r != kOk) return r;
  motion::core::cfg::IAxsCfg* cfg = axis->getAxsCfg();
  motion::core::cfg::IExtCfg* ext = cfg != nullptr ? cfg->getExtCfg() : nullptr;
  if (ext == nullptr) return kNoObject;
  auto* flexCfg = dynamic_cast<SyncFlexCfg*>(ext->get(Frame::getInstance().getExtCfgHandleFlex()));
  std::shared_ptr<IFlexprofileMgr> mgr = flexCfg != nullptr ? flexCfg->getFlexprofileMgr() : nullptr;
  profile = mgr ? mgr->findProfile(profileName) : nullptr;
  return profile ? kOk : kNoObject;
}

// A buffer below one byte cannot hold even the terminating zero.
std::uint32_t copyName(const std::string& text, int length, char* buffer) {
  if (buffer == nullptr || length < 1) return kInvalid;
  // One byte is reserved for the zero. With length 5 the room is 4, so "abcdefg" arrives as "abcd"
  // with the zero at index 4. The cut is not reported: the result is kOk as well.
  const std::size_t room = static_cast<std::size_t>(length) - 1;
  const std::size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  // For a shorter text this closes the last byte too: "ab" in 5 bytes gets zeros at index 2 and 4,
  // while index 3 keeps its old content.
  buffer[length - 1] = '\0';
  return kOk;
}

// Building or assigning a std::string from a null pointer is undefined, so optional texts of the C
// interface go through here first.
const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace
}  // namespace motion::sync

using namespace motion::sync;

// The first argument, present throughout this function table, is ignored; the axis is found by its
// name. The control word is passed on whole, replacing the earlier one instead of merging bits
// into it.
extern "C" uint32_t MOV_KERNEL_SetFlexProfileEventConditionControl(void*, const char* axis, uint64_t control) {
  data::IAxsFlexData* flex = nullptr;
  if (const std::uint32_t r = findFlexData(axis, flex); r != kOk) return r;
  flex->setFlexConditionControl(control);
  return kOk;
}

// The axis is resolved before the output pointer is tested, so an unknown axis takes precedence
// over a null pointer in the returned code. The other getters with an output value keep this
// order.
extern "C" uint32_t MOV_KERNEL_GetFlexProfileEventConditionStatus(void*, const char* axis, uint64_t* out) {
  data::IAxsFlexData* flex = nullptr;
  if (const std::uint32_t r = findFlexData(axis, flex); r != kOk) return r;
  if (out == nullptr) return kInvalid;
  *out = flex->getFlexConditionStatus();
  return kOk;
}

extern "C" uint32_t MOV_KERNEL_GetFlexProfileEventConditionControl(void*, const char* axis, uint64_t* out) {
  data::IAxsFlexData* flex = nullptr;
  if (const std::uint32_t r = findFlexData(axis, flex); r != kOk) return r;
  if (out == nullptr) return kInvalid;
  *out = flex->getFlexConditionControl();
  return kOk;
}

// Reports on the basic profile. The result of getActiveGroup is not evaluated: if it leaves the
// name empty, the caller receives an empty string together with kOk.
extern "C" uint32_t MOV_KERNEL_GetFlexProfileActiveProfileName(void*, const char* axis, int length, char* buffer) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_BASIC, profile); r != kOk) return r;
  std::string name;
  profile->getActiveGroup(name);
  return copyName(name, length, buffer);
}

extern "C" uint32_t MOV_KERNEL_GetFlexProfileActiveSegment(void*, const char* axis, uint32_t* out) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_BASIC, profile); r != kOk) return r;
  if (out == nullptr) return kInvalid;
  // Starts at 0 so that a defined value is returned even if the call below leaves it untouched; 0
  // alone is therefore no proof of an active segment.
  std::uint32_t segment = 0;
  profile->getActiveSegment(segment);
  *out = segment;
  return kOk;
}

// Selector 0 asks whether single mode is done, selector 1 whether the profile waits for the switch
// position; the answer is 1 or 0.
extern "C" uint32_t MOV_KERNEL_GetFlexProfileState(void*, const char* axis, int selector, int32_t* out) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_BASIC, profile); r != kOk) return r;
  if (out == nullptr) return kInvalid;
  switch (selector) {
    case 0:
      *out = profile->isDoneInSingleMode() ? 1 : 0;
      return kOk;
    case 1:
      *out = profile->isWaitForSwitchPos() ? 1 : 0;
      return kOk;
    // An unknown selector leaves the output unwritten, so the caller must look at the result
    // before using the value.
    default:
      return kInvalid;
  }
}

// Same pattern as the active profile name, but on the cam-in profile and its point table.
extern "C" uint32_t MOV_KERNEL_GetCamInActivePointTable(void*, const char* axis, int length, char* buffer) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_CAM_IN, profile); r != kOk) return r;
  std::string name;
  profile->getActivePointTable(name);
  return copyName(name, length, buffer);
}

extern "C" uint32_t MOV_KERNEL_GetCamInState(void*, const char* axis, int selector, int32_t* out) {
  // Selector 2 is answered from the real-time flex data and not from the profile. Handling it
  // first lets it work on an axis whose cam-in profile cannot be found; its failure code for
  // missing data is then kNoData, not kNoObject.
  if (selector == 2) {
    data::IAxsFlexData* flex = nullptr;
    if (const std::uint32_t r = findFlexData(axis, flex); r != kOk) return r;
    if (out == nullptr) return kInvalid;
    *out = flex->getWaitForSwitchPosGain() ? 1 : 0;
    return kOk;
  }
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_CAM_IN, profile); r != kOk) return r;
  if (out == nullptr) return kInvalid;
  switch (selector) {
    case 0:
      *out = profile->isDoneInSingleMode() ? 1 : 0;
      return kOk;
    case 1:
      *out = profile->isWaitForSwitchPos() ? 1 : 0;
      return kOk;
    default:
      return kInvalid;
  }
}

// The detailed diagnosis stays in a local variable. The caller learns merely success or kInvalid,
// the same code as for a null argument.
extern "C" uint32_t MOV_KERNEL_GetFlexProfileAccessState(void*, const char* axis, const char* group,
                                                        MovFlexProfileAccess* out) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_BASIC, profile); r != kOk) return r;
  if (out == nullptr || group == nullptr) return kInvalid;
  DiagDataRT diag;
  return flex_result::failed(profile->getAccessState(group, *out, "", diag)) ? kInvalid : kOk;
}

// Translates the C configuration into a local group and hands it over in one call at the end. A
// missing unit helper or a bad unit text returns before that call, so the stored profile is not
// touched by a half-read configuration.
extern "C" uint32_t MOV_KERNEL_AxsFlexprofileConfig(void*, const char* axis, const MovFlexProfileCfg* cfg) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_BASIC, profile); r != kOk) return r;
  if (cfg == nullptr) return kInvalid;
  FlexprofileGroupData group;
  for (const data::FlexProfileCfgSegment& s : cfg->segments) {
    ::FML_SegmentDescriptor d{};
    // The order of this table is the contract with the values array of the segment: index 0 goes
    // to dGain, index 8 to dVelLimit, index 13 to dLambda. Moving an entry silently sends a number
    // to another field.
    double* fields[14] = {&d.dGain,     &d.dRange,    &d.dVelLeft,  &d.dAccLeft,     &d.dJrkLeft,
                          &d.dVelRight, &d.dAccRight, &d.dJrkRight, &d.dVelLimit,    &d.dAccLimit,
                          &d.dDecLimit, &d.dJrkLimitAcc, &d.dJrkLimitDec, &d.dLambda};
    for (int i = 0; i < 14; ++i) *fields[i] = s.values[i];
    d.eStepMode = s.stepMode;
    d.uMaster = s.master;
    group.segments.push_back(d);
    // Segments and their additional data live in two vectors joined by index, so exactly one entry
    // is added to both per pass.
    FlexprofileSegmentAddData add;
    add.law = s.law;
    // A missing text is an empty text, never the one of the record before.
    add.pointTableName = textOrEmpty(s.pointTableName);
    add.segmentText = textOrEmpty(s.segmentText);
    group.segmentAddData.push_back(add);
  }
  for (const data::FlexProfileCfgEvent& e : cfg->events) {
    ::FML_EventDescriptor d{};
    d.uSegment = e.segment;
    // Type 5 has no trigger of its own and is mapped to trigger 4; the master value below keeps it
    // apart from a real type 4.
    d.eTrigger = e.type == 5 ? 4u : e.type;
    d.dValue = e.value;
    // Type 5 gives 0 whatever its flag says, types 3 and 4 give 1, and the remaining types follow
    // the flag. So type 5 becomes trigger 4 with master 0, type 4 becomes trigger 4 with master 1,
    // and type 1 with flag 0 gets master 0.
    d.uMaster = e.type == 5 ? 0u : (e.type == 3 || e.type == 4 || e.flag != 0) ? 1u : 0u;
    // Copies the bytes without a numeric conversion. The size comes from the source field, so the
    // target must be at least as large.
    std::memcpy(&d.eAction, &e.further, sizeof e.further);
    group.events.push_back(d);
    FlexprofileEventAddData add;
    add.eventTag = e.eventTag;
    add.eventText = textOrEmpty(e.eventText);
    group.eventAddData.push_back(add);
  }
  group.masterAxisRefVel = cfg->masterAxisRefVel;
  // A null pointer keeps the group's default instead of being assigned.
  if (cfg->curveSmithProfileData != nullptr) group.curveSmithProfileData = cfg->curveSmithProfileData;
  group.units.checkUnits = cfg->checkUnits;
  const char* name = textOrEmpty(cfg->name);
  // Unit texts are read only on request. Without the check they may be null or unknown, and the
  // group keeps its default units.
  if (cfg->checkUnits) {
    const motion::core::UnitHelperT* helper = unitHelperTable();
    if (helper == nullptr || helper->stringToEnum == nullptr) {
      SYNC_TRACE_ERR("Flexprofile unit helper is nullpointer.");
      return kInvalid;
    }
    // This array and the next are paired by index, so their order must stay identical.
    const char* texts[6] = {cfg->masterPosUnit, cfg->masterVelUnit, cfg->slavePosUnit,
                            cfg->slaveVelUnit,  cfg->slaveAccUnit,  cfg->slaveJerkUnit};
    motion::core::Unit* units[6] = {&group.units.masterPosUnit, &group.units.masterVelUnit,
                                    &group.units.slavePosUnit,  &group.units.slaveVelUnit,
                                    &group.units.slaveAccUnit,  &group.units.slaveJerkUnit};
    // With the check on, the six texts are all mandatory: the first one that is null or not
    // recognised ends the call with kInvalid.
    for (int i = 0; i < 6; ++i) {
      motion::core::Unit unit{};
      if (texts[i] == nullptr || !helper->stringToEnum(texts[i], unit)) {
        SYNC_TRACE_ERR("Profile: %s. Flexprofile unit is no valid unit string", name);
        return kInvalid;
      }
      *units[i] = unit;
    }
  }
  // Lives for this call alone; its entries are not handed to the C caller, who sees just the
  // result code.
  DiagCollector collector;
  return flex_result::failed(profile->setGroup(name, group, "", collector)) ? kInvalid : kOk;
}

// Checks a group already held by the basic profile, addressed by name. The cam-in profile cannot
// be reached through this function.
extern "C" uint32_t MOV_KERNEL_AxsFlexprofileValidate(void*, const char* axis, const char* group) {
  std::shared_ptr<IFlexprofile> profile;
  if (const std::uint32_t r = findProfile(axis, FLEXPROFILE_BASIC, profile); r != kOk) return r;
  if (group == nullptr) return kInvalid;
  DiagCollector collector;
  return flex_result::failed(profile->validate(group, "", collector)) ? kInvalid : kOk;
}
