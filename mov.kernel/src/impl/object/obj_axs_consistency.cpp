// Checks of an axis before the system runs: limits, gantry brake
// dynamics, the profile's category and what the drive can do.

#include <cmath>
#include <string>

#include "motion/core/debug_trace.h"
#include "motion/core/gantry/obj_axs_gantry.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_helper.h"
#include "motion/core/unit_helper.h"

namespace motion::core {

namespace {

// Main code of the configuration diagnoses in checkConsistency and moduloConsistency. It also
// stands in when a capability read brings an error whose own main code is 0.
constexpr std::uint32_t kMainCfg = 0x090F0051;

// The answer records the profile's C table fills through its void* info
// arguments: an error kind and a text. The profile's own types come with
// text tables of its library, which the kernel does not link.
struct ProfileErrorInfo {
  // The profile writes this record through an untyped pointer, so the order and types of the
  // fields are part of the call's contract. The defaults are what the caller sees if the profile
  // leaves the record untouched.
  std::int32_t type = 0;
  std::string text;
};
struct ProfileFunctionInfo {
  std::int16_t code = 0;
  std::string text;
};

// The switch has no default; a number outside the enumeration falls through to the last return and
// reads as UNDEFINED.
const char* categoryName(cfg::AxsCategory c) {
  switch (c) {
    case cfg::AxsCategory::UNDEFINED: return "UNDEFINED";
    case cfg::AxsCategory::DRIVEAXS: return "DRIVEAXS";
    case cfg::AxsCategory::ENCODERAXS: return "ENCODERAXS";
    case cfg::AxsCategory::C2C: return "C2C";
    case cfg::AxsCategory::MOVERAXS: return "MOVERAXS";
  }
  return "UNDEFINED";
}

// Serves only the text of the category mismatch. 0, the value kept when no category could be read,
// gives UNKNOWN.
const char* profileCategoryName(std::int32_t c) {
  switch (c) {
    case 1: return "CATEGORY_DRIVE";
    case 2: return "CATEGORY_ENCODER";
    default: return "UNKNOWN";
  }
}

// What the capability manager asks of an axis, answered from the axis and
// the tables of its drive.
class AxsCapabilitySource final : public IAxsCapabilitySource {
 public:
  explicit AxsCapabilitySource(ObjAxs& axis) : m_axis(axis) {}
  std::string getName() const override { return m_axis.getDiagnosis()->getObjName(); }
  std::string getCategory() const override { return categoryName(m_axis.getAxsCategory()); }
  IObjAxs* getAxs() override { return &m_axis; }
  bool extrapolationEnabled() const override {
    return m_axis.getAxsCfg()->getFlatItems().getItem<bool>(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATE_ACTUAL);
  }
  // The configuration's open-loop item; the axis data takes its copy only
  // after the evaluation.
  bool velocityModeSelected() const override {
    return m_axis.getAxsCfg()->getFlatItems().getItem<bool>(cfg::AxsCfgFlatItemsEnum::OPEN_LOOP_ALLOWED);
  }
  bool hasProfileAdapter() const override { return ordinary() != nullptr; }
  bool profileConnected() const override {
    const AxisProfileAdapter* a = ordinary();
    return a != nullptr && a->getProfile() != nullptr;
  }
  // Gives -1 when there is no ordinary adapter, no message table or no function in it, so a caller
  // needs no check of its own before asking.
  std::int32_t deviceErrorCode() const override {
    const AxisProfileAdapter* a = ordinary();
    if (a == nullptr || profileDiagMsg(a) == nullptr || profileDiagMsg(a)->getErrorCode == nullptr) return -1;
    return profileDiagMsg(a)->getErrorCode(profileDiagMsg(a)->handle);
  }
  std::string modelNodeAddress() const override {
    return "motion/axs/" + m_axis.getDiagnosis()->getObjName() + "/cfg/properties/modulo";
  }
  std::uint32_t deviceAddress() const override {
    const AxisProfileAdapter* a = ordinary();
    return a != nullptr ? profileDeviceAddress(a) : 0u;
  }
  std::string profileName() const override { return m_axis.getAxsCfg()->getAxisProfileName(); }
  // Without a status table the answer is false with result 1 and a fixed text. Otherwise the
  // profile decides, and its signed error kind is passed on as unsigned, so a kind of -1 arrives
  // as 0xFFFFFFFF.
  bool opModeSupported(std::uint32_t mode, std::uint32_t& result, std::string& addInfo) override {
    const AxisProfileAdapter* a = ordinary();
    const auto* status = a != nullptr ? profileStatus(a) : nullptr;
    if (status == nullptr || status->checkOperationModeSupported == nullptr) {
      result = 1;
      addInfo = "no axis profile";
      return false;
    }
    ProfileErrorInfo info;
    const bool ok = status->checkOperationModeSupported(status->handle, static_cast<std::int32_t>(mode), &info);
    result = static_cast<std::uint32_t>(info.type);
    addInfo = info.text;
    return ok;
  }
  bool functionSupported(std::uint32_t function, std::uint32_t& result, std::string& addInfo) override {
    const AxisProfileAdapter* a = ordinary();
    const auto* booting = a != nullptr ? profileBooting(a) : nullptr;
    if (booting == nullptr || booting->checkFunctionSupported == nullptr) {
      result = 1;
      addInfo = "no axis profile";
      return false;
    }
    ProfileFunctionInfo info;
    const bool ok = booting->checkFunctionSupported(booting->handle, static_cast<std::int32_t>(function), &info);
    // The cast through 16 bits stops sign extension: a code with the bits 0x8001 is negative in
    // the record, and a direct cast would give 0xFFFF8001 instead of 0x8001.
    result = static_cast<std::uint32_t>(static_cast<std::uint16_t>(info.code));
    addInfo = info.text;
    return ok;
  }
  bool getDevicePosFormat(std::int32_t& format, std::uint32_t& result) override {
    const AxisProfileAdapter* a = ordinary();
    const auto* booting = a != nullptr ? profileBooting(a) : nullptr;
    if (booting == nullptr || booting->getPositionDataFormat == nullptr) {
      result = 1;
      return false;
    }
    // This function returns an error number and not a flag: 0 is success. On the early exit above,
    // format keeps whatever the caller put in it.
    const std::int32_t r = booting->getPositionDataFormat(booting->handle, &format);
    result = static_cast<std::uint32_t>(r);
    return r == 0;
  }
  std::int32_t getScalingType(bool velocity) override {
    const AxisProfileAdapter* a = ordinary();
    const auto* p = a != nullptr ? a->getProfile() : nullptr;
    if (p == nullptr || p->getDeviceScalingType == nullptr) return -1;
    return p->getDeviceScalingType(p->handle, velocity ? 1 : 0);
  }
  bool actualDataSupported(std::uint32_t kind, std::uint32_t& result, std::string& addInfo) override {
    const AxisProfileAdapter* a = ordinary();
    const auto* cyclic = a != nullptr ? profileCyclic(a) : nullptr;
    if (cyclic == nullptr || cyclic->checkActualValueAvailabilityNRT == nullptr) {
      result = 1;
      addInfo = "no axis profile";
      return false;
    }
    ProfileErrorInfo info;
    const bool ok = cyclic->checkActualValueAvailabilityNRT(cyclic->handle, static_cast<std::int32_t>(kind), &info);
    result = static_cast<std::uint32_t>(info.type);
    addInfo = info.text;
    return ok;
  }
  void sendDiagnosis(std::uint32_t mainCode, std::uint32_t detailedCode, const std::string& uri,
                     const std::string& text) override {
    dia::IDia* d = m_axis.getDiagnosis();
    // The text goes in as an argument of "%s" and not as the format, because it can hold percent
    // signs that came from the profile.
    d->setNewDiag(mainCode, detailedCode, uri.c_str(), __FILE__, __func__, __LINE__, "%s", text.c_str());
    d->sendDiagnosis(__FILE__, __func__, __LINE__);
  }

 private:
  // The one gate to the profile tables. The static cast is valid only after the mover check, as a
  // mover's adapter is another type; such an axis gets the same answers as one with no adapter.
  const AxisProfileAdapter* ordinary() const {
    IAxisProfileAdapter* a = m_axis.getAxisProfileAdapter();
    if (a == nullptr || a->isAxisProfileAdapterMover()) return nullptr;
    return static_cast<const AxisProfileAdapter*>(a);
  }
  ObjAxs& m_axis;
};

}  // namespace

// A null axis or one that is not an ObjAxs gives false before anything is evaluated. The source
// lives on the stack, so evaluate must not keep a reference to it after it returns.
bool AxsCapabilityMgr::init(IObjAxs* axis, bool ignoreAxisProfile) {
  auto* own = dynamic_cast<ObjAxs*>(axis);
  if (own == nullptr) return false;
  AxsCapabilitySource source(*own);
  return evaluate(source, ignoreAxisProfile);
}

// Only a drive axis with category 1 and an encoder axis with category 2 match. Axes of the other
// categories fail whatever the profile says, and so does a profile category of 0.
bool ObjAxs::isProfileAndAxsConsist(comm::axisprofile::AxisProfileCategory profileCategory) const {
  if (profileCategory == 1) return m_category == cfg::AxsCategory::DRIVEAXS;
  if (profileCategory == 2) return m_category == cfg::AxsCategory::ENCODERAXS;
  return false;
}

// An axis without modulo passes at once. Otherwise the adapter must accept the modulo value; a
// missing adapter counts as a refusal and is reported with an empty reason.
bool ObjAxs::moduloConsistency() {
  const cfg::AxsPropertiesT props = m_cfg.getProperties();
  if (!props.modulo) return true;
  std::string reason;
  if (m_adapter != nullptr && m_adapter->checkAndSetModuloValue(props.moduloValue, reason)) return true;
  const std::string addr = "motion/axs/" + m_name + "/cfg/properties/modulo-value";
  m_dia.setNewDiag(kMainCfg, 0x0C56024D, addr.c_str(), __FILE__, __func__, __LINE__, "%s", reason.c_str());
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return false;
}

// The system's setting to ignore all axis profiles while booting.
bool ObjAxs::ignoreAxisProfiles() const {
  const cfg::SysCfgFlatItems* items = m_sysCfg;
  return items != nullptr && items->getItem<bool>(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES);
}

// The result reads the other way round from the name: true means the axis was rejected, false that
// it passed. Limits come first, then the external configuration, the profile's category and the
// drive's capabilities, and a failed stage ends the check, since the later ones build on it. Some
// findings are only reported and leave the result as it is.
bool ObjAxs::checkConsistency() {
  const std::string base = "motion/axs/" + m_name + "/cfg";
  const cfg::AxsLimT lim = m_cfg.getLim();
  const cfg::AxsPropertiesT props = m_cfg.getProperties();
  cfg::IObjUnitCfg* units = m_cfg.getUnitCfg();
  const bool rotational = props.type == 1;
  // Every type other than 1 gets the bound of 1e3, including a type that is neither linear nor
  // rotational.
  const double posBound = rotational ? 3.6e5 : 1e3;
  const auto range = [&](const char* key, double v, double lo, double hi, UnitValueType kind) {
    return isParamRange((base + key).c_str(), v, lo, hi, kind, units);
  };
  bool consistent = true;
  // The call stands left of && in each of these lines so that it runs even after an earlier
  // failure. With the operands swapped, the first bad limit would hide the reports of the others.
  consistent = range("/lim/pos-min", lim.posMin, -posBound, posBound, UnitValueType::POSITION) && consistent;
  consistent = range("/lim/pos-max", lim.posMax, -posBound, posBound, UnitValueType::POSITION) && consistent;
  consistent = range("/lim/vel-neg", lim.velNeg, 1e-6, 1e9, UnitValueType::VELOCITY) && consistent;
  consistent = range("/lim/vel-pos", lim.velPos, 1e-6, 1e9, UnitValueType::VELOCITY) && consistent;
  consistent = range("/lim/acc", lim.acc, 1e-6, 1e9, UnitValueType::ACCELERATION) && consistent;
  consistent = range("/lim/dec", lim.dec, 1e-6, 1e9, UnitValueType::ACCELERATION) && consistent;
  // Jerk may be 0, unlike velocity and acceleration, which must be at least 1e-6. Whether the two
  // jerks fit together is checked further down.
  consistent = range("/lim/jrk-acc", lim.jerkAccCfg, 0.0, 1e9, UnitValueType::JERK) && consistent;
  consistent = range("/lim/jrk-dec", lim.jerkDecCfg, 0.0, 1e9, UnitValueType::JERK) && consistent;
  if (props.modulo) {
    consistent = range("/properties/modulo-value", props.moduloValue, 1e-5, 1e9, UnitValueType::POSITION) && consistent;
  }
  const ObjUnitConfig userUnits = units->getCfg();
  // The negated comparison also catches a limit that is not a number, for which a plain "less or
  // equal" would be false. Equal limits fail too: 5 and 5 differ by 0, which is not above 1e-12.
  if (!(lim.posMax - lim.posMin > 1e-12)) {
    const char* posUnit = "";
    // Copies are converted to user units for the text. The unit starts as an empty string, so the
    // format always has something to print although the conversion's result is ignored.
    double mx = lim.posMax, mn = lim.posMin;
    (void)UnitHelper::convertFromSI(UnitValueType::POSITION, userUnits, posUnit, mx, mn);
    m_dia.setNewDiag(kMainCfg, 0x0C560240, (base + "/lim/pos-min").c_str(), __FILE__, __func__, __LINE__,
                     "upper limit: %f %s, lower limit: %f %s", mx, posUnit, mn, posUnit);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    consistent = false;
  }
  // Either both jerks are zero or neither is, and below 1e-6 counts as zero. With 0 for
  // acceleration and 500 for deceleration the report points at jrk-acc, the one that is zero. It
  // is only a report: consistent stays as it was.
  const bool accZero = lim.jerkAccCfg < 1e-6;
  const bool decZero = lim.jerkDecCfg < 1e-6;
  if (accZero != decZero) {
    const char* jrkUnit = "";
    double ja = lim.jerkAccCfg, jd = lim.jerkDecCfg;
    (void)UnitHelper::convertFromSI(UnitValueType::JERK, userUnits, jrkUnit, ja, jd);
    m_dia.setNewDiag(0x090A0012, 0x0C56024A, (base + (accZero ? "/lim/jrk-acc" : "/lim/jrk-dec")).c_str(), __FILE__,
                     __func__, __LINE__, "jerk acc: %f %s, jerk dec: %f %s", ja, jrkUnit, jd, jrkUnit);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  // The gantry check sends its own detailed diagnoses first; this one sums them up at the axis. It
  // does not reject the axis either.
  if (m_cfg.getGantryMember() && !ObjAxsGantry::checkMultiBrakeDynCfg(*this)) {
    m_dia.setNewDiag(0x090E0002, 0x0C560242, (base + "/dev-err-reaction").c_str(), __FILE__, __func__, __LINE__,
                     "reaction settings is inconsistent.");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  m_slave.clearFallback();
  // Validated even if a limit has already failed, so that one run reports the problems of both. An
  // axis without an external configuration passes.
  if (cfg::IExtCfg* ext = m_cfg.getExtCfg(); ext != nullptr && !ext->validate(this, &m_dia)) {
    consistent = false;
  }
  if (!consistent) return true;

  // Stays false when the system or the axis ignores profiles or no profile is named. The
  // capability manager is then told to ignore the profile as well.
  bool compared = false;
  const bool ignoreProfile = m_cfg.getFlatItems().getItem<bool>(cfg::AxsCfgFlatItemsEnum::IGNORE_AXIS_PROFILE);
  if (!ignoreAxisProfiles() && !m_cfg.getAxisProfileName().empty() &&
      !ignoreProfile) {
    compared = true;
    // Remains 0 when the adapter, the profile or its function is missing. As 0 matches no axis, a
    // named profile that is not connected is rejected here.
    std::int32_t profileCategory = 0;
    const auto* profile = m_profileAdapter != nullptr ? m_profileAdapter->getProfile() : nullptr;
    if (profile != nullptr && profile->getProfileCategory != nullptr) {
      profileCategory = profile->getProfileCategory(profile->handle);
    }
    if (!isProfileAndAxsConsist(static_cast<comm::axisprofile::AxisProfileCategory>(profileCategory))) {
      m_dia.setNewDiag(kMainCfg, 0x0C550248, (base + "/axisprofile").c_str(), __FILE__, __func__, __LINE__,
                       "The axis profile category: %s, and the axis category: %s lack consistency.",
                       profileCategoryName(profileCategory), categoryName(m_category));
      m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      return true;
    }
  }
  if (!m_capabilities.init(this, !compared)) return true;

  const bool openLoop = m_cfg.getFlatItems().getItem<bool>(cfg::AxsCfgFlatItemsEnum::OPEN_LOOP_ALLOWED);
  // Taken over only once the evaluation has succeeded, and for every category of axis, since the
  // drive-only part starts after the next line.
  m_data.setOpenLoopDrive(openLoop);
  if (m_category != cfg::AxsCategory::DRIVEAXS) return false;

  const AxsCapability mode = openLoop ? AXS_CAP_OPMODE_VELOCITY : AXS_CAP_OPMODE_POSITION;
  MOV_TRACE_MSG("Check for required operation mode: %s (open-loop is set to %s)",
                openLoop ? "AxsCapability::VELOCITY_MODE" : "AxsCapability::POSITION_MODE",
                openLoop ? "true" : "false");
  bool missing = false;
  // Needs a read that is not present, because it uses the read's error record. The format must
  // hold one "%s" when extra is null and two when it is not. Setting missing without returning
  // lets the reads that follow be reported in the same run.
  const auto report = [&](const CapabilityRead& read, const char* format, const char* extra) {
    missing = true;
    const std::uint32_t main = read.error->mainCode != 0 ? read.error->mainCode : kMainCfg;
    if (extra != nullptr) {
      m_dia.setNewDiag(main, read.error->detailedCode, (base + "/axisprofile").c_str(), __FILE__, __func__, __LINE__,
                       format, read.error->description.c_str(), extra);
    } else {
      m_dia.setNewDiag(main, read.error->detailedCode, (base + "/axisprofile").c_str(), __FILE__, __func__, __LINE__,
                       format, read.error->description.c_str());
    }
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  };
  const CapabilityRead modeRead = m_capabilities.readTableElement(mode);
  if (!modeRead.present()) report(modeRead, "%s", nullptr);
  const bool linear = props.type == 0;
  // Any type but 0 asks for the rotational capability. A type of 2, say, asks for it too, but the
  // text then names the axis UNDEFINED.
  const CapabilityRead kindRead = m_capabilities.readTableElement(linear ? AXS_CAP_LINEAR : AXS_CAP_ROTATIONAL);
  if (!kindRead.present()) {
    report(kindRead, "%s; Axis is %s", linear ? "LINEAR" : (props.type == 1 ? "ROTATIONAL" : "UNDEFINED"));
  }
  // Modulo matters only under position control, so an open-loop axis skips both the capability and
  // the value. A refused modulo value rejects the axis directly, as it has already sent its
  // diagnosis.
  if (!openLoop) {
    const CapabilityRead modRead = m_capabilities.readTableElement(props.modulo ? AXS_CAP_MODULO : AXS_CAP_NON_MODULO);
    if (!modRead.present()) report(modRead, "%s", nullptr);
    if (!moduloConsistency()) return true;
  }
  return missing;
}

}  // namespace motion::core
