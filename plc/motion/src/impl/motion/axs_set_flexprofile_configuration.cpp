// Sets one flex-profile group of the axis from the PLC's record and has the
// sync extension validate it.
#include <algorithm>
#include <vector>

#include "ml_data_call.h"
#include "ml_flex_cfg.h"

namespace {
using plc::cmp::motion::flexcfg::Cfg;
using plc::cmp::motion::flexcfg::CfgEvent;
using plc::cmp::motion::flexcfg::CfgSegment;
constexpr const char* FILE_NAME = "axs_set_flexprofile_configuration";
constexpr size_t MAX_ENTRIES = 64;
constexpr size_t SEGMENTS_AT = 40;
constexpr size_t SEGMENT_SIZE = 176;
constexpr size_t EVENTS_AT = 11304;
constexpr size_t EVENT_SIZE = 24;
constexpr size_t REF_VEL_AT = 12840;
constexpr size_t UNITS_AT = 12848;
constexpr size_t CHECK_UNITS_AT = 12944;
constexpr size_t ERROR_AT = 12952;
constexpr size_t DIAG_AT = 12960;
constexpr const char* PROFILE_TEXT =
    "FlexProfile created by PLC, no CurveSmith/LawCrafter profile specific data available";
constexpr const char* SEGMENT_TEXT =
    "FlexProfile created by PLC, no CurveSmith/LawCrafter segment specific data available";
constexpr const char* EVENT_TEXT = "FlexProfile created by PLC, no CurveSmith/LawCrafter event specific formula available";

// Builds the configuration; false for a text without end.
bool build(const uint8_t* rec, Cfg& cfg) {
  cfg.name = plc::cmp::motion::rdText(rec, 16, 16);
  cfg.masterAxisRefVel = plc::cmp::motion::rd<double>(rec, REF_VEL_AT);
  cfg.curveSmithProfileData = PROFILE_TEXT;
  for (size_t i = 0; i < 6; ++i) {
    cfg.units[i] = plc::cmp::motion::rdText(rec, UNITS_AT + 16 * i, 16);
    if (cfg.units[i] == nullptr) return false;
  }
  cfg.checkUnits = plc::cmp::motion::rdBool(rec, CHECK_UNITS_AT);
  if (cfg.name == nullptr) return false;
  const size_t segments = std::min<size_t>(plc::cmp::motion::rd<uint16_t>(rec, 32), MAX_ENTRIES);
  const size_t events = std::min<size_t>(plc::cmp::motion::rd<uint16_t>(rec, 34), MAX_ENTRIES);
  cfg.segments.resize(segments);
  for (size_t i = 0; i < segments; ++i) {
    const size_t at = SEGMENTS_AT + SEGMENT_SIZE * i;
    CfgSegment& s = cfg.segments[i];
    for (size_t v = 0; v < 14; ++v) s.values[v] = plc::cmp::motion::rd<double>(rec, at + 8 * v);
    s.stepMode = static_cast<uint32_t>(static_cast<int32_t>(plc::cmp::motion::rd<int16_t>(rec, at + 112)));
    s.law = static_cast<uint32_t>(static_cast<int32_t>(plc::cmp::motion::rd<int16_t>(rec, at + 114)));
    s.pointTableName = plc::cmp::motion::rdText(rec, at + 116, 51);
    if (s.pointTableName == nullptr) return false;
    s.master = plc::cmp::motion::rd<uint16_t>(rec, at + 168);
    s.segmentText = SEGMENT_TEXT;
  }
  cfg.events.resize(events);
  for (size_t i = 0; i < events; ++i) {
    const size_t at = EVENTS_AT + EVENT_SIZE * i;
    CfgEvent& e = cfg.events[i];
    e.segment = plc::cmp::motion::rd<uint16_t>(rec, at);
    e.type = static_cast<uint32_t>(static_cast<int32_t>(plc::cmp::motion::rd<int16_t>(rec, at + 2)));
    e.value = plc::cmp::motion::rd<double>(rec, at + 8);
    e.flag = plc::cmp::motion::rd<uint16_t>(rec, at + 16);
    e.further = static_cast<uint64_t>(static_cast<int64_t>(plc::cmp::motion::rd<int16_t>(rec, at + 18)));
    e.eventTag = plc::cmp::motion::rd<uint16_t>(rec, at + 20);
    e.eventText = EVENT_TEXT;
  }
  return true;
}
}  // namespace

extern "C" void ml_axssetflexprofileconfiguration(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  using ConfigFn = uint32_t (*)(void*, const char*, const Cfg*);
  using ValidateFn = uint32_t (*)(void*, const char*, const char*);
  uint8_t* rec = detail::dataRecord(param);
  if (rec == nullptr) {
    detail::setResult(param, false);
    return;
  }
  const detail::DataOut out(param, rec, ERROR_AT, DIAG_AT);
  Frame::DataUse table(Frame::getInstance()->data());
  const auto config = detail::axsDataSlot<ConfigFn>(table, &MotionDataIfAxsT::axsFlexprofileConfig);
  const auto validate = detail::axsDataSlot<ValidateFn>(table, &MotionDataIfAxsT::axsFlexprofileValidate);
  if (config == nullptr || validate == nullptr) {
    out.failNullptr();
    return;
  }
  const char* axis = rdText(rec, 0, 16);
  Cfg cfg;
  if (axis == nullptr || !build(rec, cfg)) {
    // The record's diagnosis is the answer.
    out.fail(DIAG_BAD_RECORD);
    return;
  }
  MotionResult r = config(table->handle, axis, &cfg);
  if (r == KERNEL_OK) r = validate(table->handle, axis, cfg.name);
  if (r == KERNEL_OK) {
    out.ok();
    return;
  }
  PLC_MOV_ERR(FILE_NAME, "  --> failed! error is 0x%08X", static_cast<unsigned>(r));
  out.fail(CmdHelper::getLastDiagCode(axis, ObjectType::Axis));
}
