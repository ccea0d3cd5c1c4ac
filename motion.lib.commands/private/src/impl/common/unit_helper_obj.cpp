#include "motion/core/unit_helper_obj.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "impl/common/unit_conv.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"

namespace motion::core {

namespace {

constexpr std::uint32_t MEANING_COUNT = 56;
constexpr const char* MEANING_NAMES[MEANING_COUNT] = {
    "X",          "Y",          "Z",          "AX1",        "AX2",        "AX3",        "AX4",
    "AX5",        "AX6",        "AX7",        "AX8",        "AX9",        "AX10",       "AX11",
    "AX12",       "AX13",       "AX14",       "AX15",       "AX16",       "EUL1_ZYZ_I", "EUL2_ZYZ_I",
    "EUL3_ZYZ_I", "EUL1_XYZ_E", "EUL2_XYZ_E", "EUL3_XYZ_E", "EUL1_ZYX_E", "EUL2_ZYX_E", "EUL3_ZYX_E",
    "OX",         "OY",         "OZ",         "QX",         "QY",         "QZ",         "QW",
    "AAX",        "AAY",        "AAZ",        "AAA",        "JT_HINT1",   "JT_HINT2",   "JT_HINT3",
    "JT_HINT4",   "JT_HINT5",   "JT_HINT6",   "JT_HINT7",   "JT_HINT8",   "JT_HINT9",   "JT_HINT10",
    "JT_HINT11",  "JT_HINT12",  "JT_HINT13",  "JT_HINT14",  "JT_HINT15",  "JT_HINT16",  "UNDEF"};

const char* unitName(Unit unit) {
  const char* text = UnitHelper::unitToString(unit);
  return text != nullptr ? text : "UNSUPPORTED";
}

std::string invalidUnitText(Unit unit, std::uint32_t index) {
  char text[160];
  std::snprintf(text, sizeof text, "Invalid unit '%s' in kinematics position unit configuration (index %u)",
                unitName(unit), index);
  return text;
}

std::string outOfRangeText(std::uint32_t index) {
  char text[96];
  std::snprintf(text, sizeof text, "Value out of range in kinematics position (index %u)", index);
  return text;
}

// Bits of |v|: for doubles that are not NaN their order is that of the
// values, and NaN lies above infinity; compared without a floating-point flag.
inline std::uint64_t magnitudeBits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits & 0x7FFFFFFFFFFFFFFFull;
}

// The factors of one set of 16 units and the magnitude bits of the largest
// value each direction converts (the bound unit_conv::scale applies).
struct UnitFactors {
  Unit units[KIN_POS_COORDS]{};
  double factors[KIN_POS_COORDS]{};
  std::uint64_t fromSILimits[KIN_POS_COORDS]{};
  std::uint64_t toSILimits[KIN_POS_COORDS]{};
  // The high words of those bounds: a value whose high word lies below is
  // finite, no marker and in range.
  std::int32_t fromSIHigh[KIN_POS_COORDS]{};
  std::int32_t toSIHigh[KIN_POS_COORDS]{};
  bool set = false;
};

constexpr std::uint32_t FACTOR_SLOTS = 2;

// Which axis' unit configuration stands at which coordinate of one
// kinematics, as its names found them at one epoch.
struct KinAxesAt {
  const cfg::IKinCfg* cfg = nullptr;
  obj_manager::IObjectManager* objects = nullptr;
  std::uint64_t epoch = 0;
  // False: an axis configuration the lookup by name must check every time
  // (shared coordinates, invalid meanings).
  bool usable = false;
  std::uint32_t count = 0;
  std::uint32_t index[KIN_POS_COORDS]{};
  const cfg::IObjUnitCfg* units[KIN_POS_COORDS]{};
};

constexpr std::uint32_t KIN_SLOTS = 4;

// One block per thread, initialised as a constant: a conversion finds it
// with one look-up of the thread's storage and no initialisation check.
struct ThreadCache {
  UnitFactors factors[FACTOR_SLOTS]{};
  std::uint32_t factorsNext = 0;
  KinAxesAt kinAxes[KIN_SLOTS]{};
  std::uint32_t kinAxesNext = 0;
};
constinit thread_local ThreadCache t_cache{};

// The factors of these units, from this thread's last ones where they
// match; null when a unit has no position factor (the caller then converts
// one by one and names it).
const UnitFactors* factorsOf(ThreadCache& cache, const Unit (&units)[KIN_POS_COORDS]) {
  for (const UnitFactors& f : cache.factors) {
    std::uint32_t differ = 0;
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) differ |= f.units[i] ^ units[i];
    if (f.set && differ == 0) {
      return &f;
    }
  }
  UnitFactors& f = cache.factors[cache.factorsNext];
  cache.factorsNext = (cache.factorsNext + 1) % FACTOR_SLOTS;
  f.set = false;
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    double factor = 0.0;
    if (!unit_conv::factorOf(UNIT_OBJ_ANY, UnitValueType::POSITION, units[i], factor)) {
      return nullptr;
    }
    f.factors[i] = factor;
    f.toSILimits[i] = magnitudeBits(factor > 1.0 ? DBL_MAX / factor : DBL_MAX);
    f.fromSILimits[i] = magnitudeBits(factor < 1.0 ? DBL_MAX * factor : DBL_MAX);
    f.toSIHigh[i] = static_cast<std::int32_t>(f.toSILimits[i] >> 32);
    f.fromSIHigh[i] = static_cast<std::int32_t>(f.fromSILimits[i] >> 32);
  }
  std::memcpy(f.units, units, sizeof units);
  f.set = true;
  return &f;
}

constexpr std::uint64_t INF_BITS = 0x7FF0000000000000ull;

// From this high word on (sign cleared) a value is a quiet NaN. On x86-64 a
// multiplication or division with one quiet NaN operand gives that NaN bit
// for bit and raises no flag, so quiet markers may go through the scaling
// itself; signalling ones, and every marker elsewhere, are masked.
constexpr std::int32_t QUIET_NAN_HIGH = 0x7FF80000;
#if defined(__x86_64__)
constexpr std::int32_t QUIET_NAN_PASSES = 1;
#else
constexpr std::int32_t QUIET_NAN_PASSES = 0;
#endif

// The common case in one pass: every value in range or a NaN marker. Then
// each value is scaled by the same operation as one by one and markers pass
// unchanged (no operation touches them); otherwise nothing is written and
// the caller converts one by one, which reports the first failure as before.
bool convertInRange(const UnitFactors& f, const double* in, double* out, bool toSI) {
  std::uint64_t bits[KIN_POS_COORDS];
  std::memcpy(bits, in, sizeof bits);
  // First on the high words alone, which fit the narrow compares: mostly
  // every value is plainly in range (its high word below its bound's) or a
  // quiet marker that the scaling passes. Signalling markers are masked;
  // values near their bound take the full compare.
  // A high word above 0x7FF00000 is a NaN whatever the low word: a marker,
  // also told apart on the high word alone (unused coordinates carry them).
  {
    const std::int32_t* high = toSI ? f.toSIHigh : f.fromSIHigh;
    std::int32_t unsure = 0;
    std::int32_t notPassing = 0;
    std::int32_t marker[KIN_POS_COORDS];
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
      const auto h = static_cast<std::int32_t>((bits[i] >> 32) & 0x7FFFFFFFu);
      marker[i] = static_cast<std::int32_t>(h > 0x7FF00000);
      unsure |= static_cast<std::int32_t>(h >= high[i]) & ~marker[i];
      notPassing |= static_cast<std::int32_t>(h >= high[i]) &
                    ~(QUIET_NAN_PASSES & static_cast<std::int32_t>(h >= QUIET_NAN_HIGH));
    }
    if (notPassing == 0) {
      double values[KIN_POS_COORDS];
      std::memcpy(values, in, sizeof values);
      // Each is the same IEEE operation as one by one.
      if (toSI) {
        for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) values[i] *= f.factors[i];
      } else {
        for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) values[i] /= f.factors[i];
      }
      std::memcpy(out, values, sizeof values);
      return true;
    }
    if (unsure == 0) {
      // Markers are scaled as 0, so that no operation touches them, and put
      // back unchanged.
      std::uint64_t masks[KIN_POS_COORDS];
      for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
        masks[i] = 0 - static_cast<std::uint64_t>(marker[i]);
        bits[i] &= ~masks[i];
      }
      double values[KIN_POS_COORDS];
      std::memcpy(values, bits, sizeof values);
      if (toSI) {
        for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) values[i] *= f.factors[i];
      } else {
        for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) values[i] /= f.factors[i];
      }
      std::uint64_t scaled[KIN_POS_COORDS];
      std::memcpy(scaled, values, sizeof scaled);
      std::memcpy(bits, in, sizeof bits);
      for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
        scaled[i] = (scaled[i] & ~masks[i]) | (bits[i] & masks[i]);
      }
      std::memcpy(out, scaled, sizeof scaled);
      return true;
    }
  }
  const std::uint64_t* limits = toSI ? f.toSILimits : f.fromSILimits;
  // On the bits: a marker's mask is all ones; it is scaled as 0, so that no
  // operation touches it, and put back unchanged.
  std::uint64_t markers[KIN_POS_COORDS];
  std::uint64_t outside = 0;
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    const std::uint64_t m = bits[i] & 0x7FFFFFFFFFFFFFFFull;
    markers[i] = 0 - static_cast<std::uint64_t>(m > INF_BITS);
    outside |= ~markers[i] & (0 - static_cast<std::uint64_t>(m > limits[i]));
    bits[i] &= ~markers[i];
  }
  if (outside != 0) {
    return false;
  }
  double values[KIN_POS_COORDS];
  std::memcpy(values, bits, sizeof values);
  // Each is the same IEEE operation as one by one.
  if (toSI) {
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) values[i] *= f.factors[i];
  } else {
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) values[i] /= f.factors[i];
  }
  std::uint64_t scaled[KIN_POS_COORDS];
  std::memcpy(scaled, values, sizeof scaled);
  std::memcpy(bits, in, sizeof bits);
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    scaled[i] = (scaled[i] & ~markers[i]) | (bits[i] & markers[i]);
  }
  std::memcpy(out, scaled, sizeof scaled);
  return true;
}

std::atomic<std::uint64_t> g_axesEpoch{1};

const KinAxesAt& kinAxesOf(ThreadCache& cache, const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects,
                           std::uint64_t epoch) {
  for (const KinAxesAt& k : cache.kinAxes) {
    if (k.cfg == &cfg && k.objects == objects && k.epoch == epoch) {
      return k;
    }
  }
  KinAxesAt& k = cache.kinAxes[cache.kinAxesNext];
  cache.kinAxesNext = (cache.kinAxesNext + 1) % KIN_SLOTS;
  k.cfg = &cfg;
  k.objects = objects;
  k.epoch = epoch;
  k.usable = false;
  k.count = 0;
  bool taken[KIN_POS_COORDS] = {};
  for (const std::string& name : cfg.getKinAxsNames()) {
    IObj* obj = objects->findObject(name, ObjectType::Axis);
    IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
    cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
    const cfg::IObjUnitCfg* axisUnits = axisCfg != nullptr ? axisCfg->getUnitCfg() : nullptr;
    if (axisUnits == nullptr) {
      continue;
    }
    const std::shared_ptr<const cfg::KinAxsMeaning> meaning = cfg.getKinAxsMeaning(name);
    if (!meaning || *meaning >= KIN_POS_COORDS || taken[*meaning]) {
      return k;
    }
    taken[*meaning] = true;
    k.index[k.count] = *meaning;
    k.units[k.count] = axisUnits;
    ++k.count;
  }
  k.usable = true;
  return k;
}

// The units as getKinPosUnits gives them; the axes found by name are kept
// per kinematics while the object manager announces its changes.
bool resolveUnits(ThreadCache& cache, const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects,
                  Unit (&units)[KIN_POS_COORDS], bool withAxes, std::string& error) {
  if (withAxes && objects == nullptr) {
    withAxes = false;  // every axis is passed over
  }
  if (!withAxes || !objects->announcesChanges()) {
    return UnitHelperObject::getKinPosUnits(cfg, objects, units, withAxes, error);
  }
  const KinAxesAt& k = kinAxesOf(cache, cfg, objects, g_axesEpoch.load(std::memory_order_acquire));
  if (!k.usable) {
    return UnitHelperObject::getKinPosUnits(cfg, objects, units, true, error);
  }
  if (!UnitHelperObject::getKinPosUnits(cfg, objects, units, false, error)) {
    return false;
  }
  for (std::uint32_t i = 0; i < k.count; ++i) {
    units[k.index[i]] = k.units[i]->getUnit(UnitValueType::POSITION);
  }
  return true;
}

bool convertArray(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in, double* out,
                  bool withAxes, const Unit* givenUnits, std::string& error, Unit* usedUnits, bool toSI) {
  if (in == nullptr || out == nullptr) {
    error = "No kinematics position given";
    return false;
  }
  ThreadCache& cache = t_cache;
  Unit units[KIN_POS_COORDS];
  if (givenUnits != nullptr) {
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) units[i] = givenUnits[i];
  } else if (!resolveUnits(cache, cfg, objects, units, withAxes, error)) {
    return false;
  }
  if (usedUnits != nullptr) {
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) usedUnits[i] = units[i];
  }
  const UnitFactors* factors = factorsOf(cache, units);
  if (factors != nullptr && convertInRange(*factors, in, out, toSI)) {
    return true;
  }
  // Neighbouring coordinates mostly share their unit: its factor is looked
  // up once.
  Unit lastUnit = UNIT_NONE;
  double factor = 0.0;
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    if (units[i] != lastUnit || i == 0) {
      if (!unit_conv::factorOf(UNIT_OBJ_ANY, UnitValueType::POSITION, units[i], factor)) {
        error = invalidUnitText(units[i], i);
        return false;
      }
      lastUnit = units[i];
    }
    if (unit_conv::scale(in[i], factor, toSI, out[i]) != unit_conv::Conv::OK) {
      error = outOfRangeText(i);
      return false;
    }
  }
  return true;
}

}  // namespace

void UnitHelperObject::configurationChanged() { g_axesEpoch.fetch_add(1, std::memory_order_acq_rel); }

const char* UnitHelperObject::meaningName(std::uint32_t meaning) {
  return meaning < MEANING_COUNT ? MEANING_NAMES[meaning] : "Unknown meaning";
}

bool UnitHelperObject::getKinPosUnits(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects,
                                      Unit (&units)[KIN_POS_COORDS], bool withAxes, std::string& error) {
  const cfg::KinUnitCfg* kinUnits = cfg.getKinUnitCfg();
  if (kinUnits == nullptr) {
    error = "No unit configuration of the kinematics";
    return false;
  }
  const KinUnitConfig configured = kinUnits->getKinCfg();
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) units[i] = configured[i];
  if (!withAxes) {
    return true;
  }
  // The axis that first took each index, to name both when units differ.
  std::string owner[KIN_POS_COORDS];
  for (const std::string& name : cfg.getKinAxsNames()) {
    IObj* obj = objects != nullptr ? objects->findObject(name, ObjectType::Axis) : nullptr;
    IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
    cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
    const cfg::IObjUnitCfg* axisUnits = axisCfg != nullptr ? axisCfg->getUnitCfg() : nullptr;
    if (axisUnits == nullptr) {
      continue;  // an axis that no object has is passed over
    }
    const Unit unit = axisUnits->getUnit(UnitValueType::POSITION);
    const std::shared_ptr<const cfg::KinAxsMeaning> meaning = cfg.getKinAxsMeaning(name);
    if (!meaning || *meaning >= KIN_POS_COORDS) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                          "Invalid meaning in configuration of kinematics");
      error = "Invalid meaning in configuration of kinematics";
      return false;
    }
    const std::uint32_t index = *meaning;
    if (owner[index].empty() || units[index] == unit) {
      if (owner[index].empty()) owner[index] = name;
      units[index] = unit;
      continue;
    }
    error = "Invalid kinematics axes configuration at index " + std::to_string(index) + ". Axis " + owner[index] +
            " position unit '" + unitName(units[index]) + "' is not equal to axis " + name + " position unit '" +
            unitName(unit) + "'";
    return false;
  }
  return true;
}

bool UnitHelperObject::kinPosFromSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                                    double* out, bool withAxes, const Unit* units, std::string& error,
                                    Unit* usedUnits) {
  return convertArray(cfg, objects, in, out, withAxes, units, error, usedUnits, false);
}

bool UnitHelperObject::kinPosFromSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                                    double* out, bool withAxes, std::string& error, Unit* usedUnits) {
  return convertArray(cfg, objects, in, out, withAxes, nullptr, error, usedUnits, false);
}

bool UnitHelperObject::kinPosToSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                                  double* out, bool withAxes, std::string& error, Unit* usedUnits) {
  return convertArray(cfg, objects, in, out, withAxes, nullptr, error, usedUnits, true);
}

bool UnitHelperObject::getKinPoseUnits(std::uint32_t meaning, const Unit (&posUnits)[3],
                                       const Unit (&coordUnits)[KIN_POS_COORDS], Unit oriUnit, Unit& unit,
                                       std::string& error) {
  if (meaning <= 2) {  // X, Y, Z
    unit = posUnits[meaning];
    return true;
  }
  if (meaning >= 3 && meaning <= 18) {  // AX1..AX16
    unit = coordUnits[meaning - 3];
    return true;
  }
  if ((meaning >= 19 && meaning <= 27) || meaning == 38) {  // Euler angles, AAA
    unit = oriUnit;
    return true;
  }
  if (meaning >= 39 && meaning <= 54) {  // JT_HINT1..JT_HINT16
    unit = coordUnits[meaning - 39];
    return true;
  }
  unit = static_cast<Unit>(1);
  error = std::string("Invalid meaning '") + meaningName(meaning) + "' in target position meaning configured!";
  return false;
}

bool UnitHelperObject::kinPoseToSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects,
                                   cmd::CmdKinPose& pose, std::string& error) {
  if (pose.count > cmd::CMD_KIN_POSE_MAX_PAIRS) {
    error = "Too many entries in target position (" + std::to_string(pose.count) + ", at most " +
            std::to_string(cmd::CMD_KIN_POSE_MAX_PAIRS) + ")";
    return false;
  }
  Unit units[KIN_POS_COORDS];
  if (!getKinPosUnits(cfg, objects, units, true, error)) {
    return false;
  }
  const cfg::KinUnitCfg* kinUnits = cfg.getKinUnitCfg();
  // X, Y and Z are Cartesian: the kinematics' own units, not those of the
  // axes at coordinates 0 to 2 (a robot's joints there may be rotary).
  Unit posUnits[3] = {units[0], units[1], units[2]};
  if (kinUnits != nullptr) {
    const auto configured = kinUnits->getKinCfg();
    for (int i = 0; i < 3; ++i) posUnits[i] = configured[i];
  }
  const cfg::IObjUnitCfg* oriCfg = kinUnits != nullptr ? kinUnits->getKinOriCfg() : nullptr;
  const Unit oriUnit = oriCfg != nullptr ? oriCfg->getUnit(UnitValueType::POSITION) : UNIT_NONE;
  // Converted on a copy: a pose that fails keeps its values.
  cmd::CmdKinPose converted = pose;
  for (std::uint32_t i = 0; i < converted.count; ++i) {
    cmd::CmdKinPosePair& pair = converted.pairs[i];
    Unit unit = UNIT_NONE;
    if (!getKinPoseUnits(pair.meaning, posUnits, units, oriUnit, unit, error)) {
      return false;
    }
    if (!std::isfinite(pair.value)) {
      error = "Invalid value of '" + std::string(meaningName(pair.meaning)) + "' in target position (index " +
              std::to_string(i) + ")";
      return false;
    }
    double si = 0.0;
    const unit_conv::Conv r = unit_conv::toSI(UNIT_OBJ_ANY, UnitValueType::POSITION, pair.value, unit, si);
    if (r == unit_conv::Conv::WRONG_UNIT) {
      error = invalidUnitText(unit, i);
      return false;
    }
    if (r == unit_conv::Conv::OUT_OF_RANGE) {
      error = outOfRangeText(i);
      return false;
    }
    pair.value = si;
  }
  pose = converted;
  return true;
}

UnitHelperObjectT::UnitHelperObjectT()
    : getKinPosUnits(&UnitHelperObject::getKinPosUnits),
      kinPosToSI(&UnitHelperObject::kinPosToSI),
      kinPosFromSIWithUnits(static_cast<bool (*)(const cfg::IKinCfg&, obj_manager::IObjectManager*, const double*,
                                                 double*, bool, const Unit*, std::string&, Unit*)>(
          &UnitHelperObject::kinPosFromSI)),
      kinPosFromSI(static_cast<bool (*)(const cfg::IKinCfg&, obj_manager::IObjectManager*, const double*, double*,
                                        bool, std::string&, Unit*)>(&UnitHelperObject::kinPosFromSI)) {}

IAmCreatable* UnitHelperObjectT::createNew() const { return new (std::nothrow) UnitHelperObjectT(); }

const char* UnitHelperObjectT::getID() const { return "motion::core::UnitHelperObjectT"; }

}  // namespace motion::core
