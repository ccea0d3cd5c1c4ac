#include "motion/core/unit_helper_obj.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/common/unit_helper_obj";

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

// The written name of a meaning, "Unknown meaning" outside the table.
const char* meaningName(std::uint32_t meaning) {
  return meaning < MEANING_COUNT ? MEANING_NAMES[meaning] : "Unknown meaning";
}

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

// The position factor of every unit of the unit table (0 for a unit without
// one) and the largest magnitude each direction converts (the bound
// unit_conv::scale applies). The unit table is fixed once its library has
// loaded, so this one never goes stale.
struct PosUnitLimits {
  std::uint64_t toSI = 0;
  std::uint64_t fromSI = 0;
  bool valid = false;
};

// One more entry than the unit table: every unit number above it reads the
// last one, which has no factor.
constexpr std::uint32_t POS_UNIT_ENTRIES = UNIT_TABLE_SIZE + 1;

struct PosUnitTable {
  double factors[POS_UNIT_ENTRIES] = {};
  PosUnitLimits limits[POS_UNIT_ENTRIES];
  // The high words of the smallest bound of any unit: a value whose high
  // word (sign cleared) lies below is finite, no marker and in range
  // whatever its unit.
  std::int32_t toSIHigh = 0;
  std::int32_t fromSIHigh = 0;
  PosUnitTable() {
    std::uint64_t toSI = INT64_MAX;
    std::uint64_t fromSI = INT64_MAX;
    bool any = false;
    for (std::uint32_t u = 0; u < UNIT_TABLE_SIZE; ++u) {
      double factor = 0.0;
      if (!unit_conv::factorOf(UNIT_OBJ_ANY, UnitValueType::POSITION, static_cast<Unit>(u), factor)) {
        continue;
      }
      any = true;
      factors[u] = factor;
      limits[u].valid = true;
      limits[u].toSI = magnitudeBits(factor > 1.0 ? DBL_MAX / factor : DBL_MAX);
      limits[u].fromSI = magnitudeBits(factor < 1.0 ? DBL_MAX * factor : DBL_MAX);
      toSI = std::min(toSI, limits[u].toSI);
      fromSI = std::min(fromSI, limits[u].fromSI);
    }
    if (any) {  // else nothing passes the quick test
      toSIHigh = static_cast<std::int32_t>(toSI >> 32);
      fromSIHigh = static_cast<std::int32_t>(fromSI >> 32);
    }
  }
};

// Built while the library loads, after the unit table it reads (a library
// this one depends on). Read before that, it is all zero, and every
// conversion takes the exact path one by one.
const PosUnitTable g_posUnits;

inline std::uint32_t entryOf(Unit unit) {
  const auto u = static_cast<std::uint32_t>(unit);
  return u < UNIT_TABLE_SIZE ? u : UNIT_TABLE_SIZE;
}

#if defined(__SSE2__)
// From this high word on (sign cleared) a value is a quiet NaN. An SSE
// multiplication or division with one quiet NaN operand gives that NaN bit
// for bit and raises no flag, so quiet markers may go through the scaling
// itself; signalling ones, and every marker without SSE, are masked.
constexpr std::int32_t QUIET_NAN_HIGH = 0x7FF80000;
#endif

template <bool ToSI>
inline void scaleAll(double (&values)[KIN_POS_COORDS], const double (&factors)[KIN_POS_COORDS]) {
  // Each is the same IEEE operation as one by one.
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    if constexpr (ToSI) {
      values[i] *= factors[i];
    } else {
      values[i] /= factors[i];
    }
  }
}

#if defined(__SSE2__)
// The common case in one pass, without a branch per coordinate: every value
// lies plainly in range or is a quiet marker that the scaling passes
// unchanged. Otherwise nothing is written. Values are read at their own
// width: mostly they were just written so, and a wider load of narrower
// stores still in flight would wait for them.
template <bool ToSI>
inline bool scaleChecked(const __m128d (&factors)[KIN_POS_COORDS / 2], const double* in, double* out) {
  __m128d values[KIN_POS_COORDS / 2];
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < KIN_POS_COORDS / 2; ++k) {
    values[k] = _mm_loadh_pd(_mm_load_sd(in + 2 * k), in + 2 * k + 1);
  }
  // The high words of four values at a time, compared as integers.
  const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i below = _mm_set1_epi32(ToSI ? g_posUnits.toSIHigh : g_posUnits.fromSIHigh);
  const __m128i quiet = _mm_set1_epi32(QUIET_NAN_HIGH - 1);
  __m128i passes = _mm_set1_epi32(-1);
#pragma GCC unroll 4
  for (std::uint32_t k = 0; k < KIN_POS_COORDS / 2; k += 2) {
    const __m128i high = _mm_and_si128(
        _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(values[k]), _mm_castpd_ps(values[k + 1]), _MM_SHUFFLE(3, 1, 3, 1))),
        magnitude);
    passes = _mm_and_si128(passes, _mm_or_si128(_mm_cmplt_epi32(high, below), _mm_cmpgt_epi32(high, quiet)));
  }
  if (_mm_movemask_epi8(passes) != 0xFFFF) {
    return false;
  }
  // Each lane is the same IEEE operation as one by one.
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < KIN_POS_COORDS / 2; ++k) {
    values[k] = ToSI ? _mm_mul_pd(values[k], factors[k]) : _mm_div_pd(values[k], factors[k]);
  }
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < KIN_POS_COORDS / 2; ++k) _mm_storeu_pd(out + 2 * k, values[k]);
  return true;
}

// The same with the factors of these units, when every unit has one.
template <bool ToSI>
inline bool convertQuick(const Unit* units, const double* in, double* out) {
  __m128d factors[KIN_POS_COORDS / 2];
  __m128d noFactor = _mm_setzero_pd();
  const __m128d zero = _mm_setzero_pd();
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < KIN_POS_COORDS / 2; ++k) {
    const std::uint32_t i = 2 * k;
    factors[k] = _mm_loadh_pd(_mm_load_sd(&g_posUnits.factors[entryOf(units[i])]),
                              &g_posUnits.factors[entryOf(units[i + 1])]);
    noFactor = _mm_or_pd(noFactor, _mm_cmpeq_pd(factors[k], zero));  // factors are never NaN
  }
  return _mm_movemask_pd(noFactor) == 0 && scaleChecked<ToSI>(factors, in, out);
}
#else
// Without SSE every marker takes the masked pass.
template <bool ToSI>
inline bool scaleChecked(const double (&factors)[KIN_POS_COORDS], const double* in, double* out) {
  const std::int32_t bound = ToSI ? g_posUnits.toSIHigh : g_posUnits.fromSIHigh;
  std::int32_t refused = 0;
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, in + i, sizeof bits);
    const auto h = static_cast<std::int32_t>((bits >> 32) & 0x7FFFFFFFu);
    refused |= static_cast<std::int32_t>(h < bound) ^ 1;
  }
  if (refused != 0) {
    return false;
  }
  double values[KIN_POS_COORDS];
  std::memcpy(values, in, sizeof values);
  scaleAll<ToSI>(values, factors);
  std::memcpy(out, values, sizeof values);
  return true;
}

template <bool ToSI>
inline bool convertQuick(const Unit* units, const double* in, double* out) {
  double factors[KIN_POS_COORDS];
  std::int32_t noFactor = 0;
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    factors[i] = g_posUnits.factors[entryOf(units[i])];
    noFactor |= static_cast<std::int32_t>(factors[i] == 0.0);
  }
  return noFactor == 0 && scaleChecked<ToSI>(factors, in, out);
}
#endif

constexpr std::uint64_t INF_BITS = 0x7FF0000000000000ull;

// Values near their bound and signalling markers: every unit has a factor
// and every value that is no marker lies within its full bound. Markers are
// scaled as 0, so that no operation touches them, and put back unchanged.
// Otherwise nothing is written and the caller converts one by one, which
// reports the first failure.
template <bool ToSI>
bool convertMasked(const PosUnitTable& table, const Unit* units, const double* in, double* out) {
  double factors[KIN_POS_COORDS];
  std::uint64_t bits[KIN_POS_COORDS];
  std::memcpy(bits, in, sizeof bits);
  std::uint64_t markers[KIN_POS_COORDS];
  std::uint64_t outside = 0;
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    const std::uint32_t e = entryOf(units[i]);
    const PosUnitLimits& l = table.limits[e];
    factors[i] = table.factors[e];
    const std::uint64_t m = bits[i] & 0x7FFFFFFFFFFFFFFFull;
    markers[i] = 0 - static_cast<std::uint64_t>(m > INF_BITS);
    outside |= static_cast<std::uint64_t>(!l.valid) |
               (~markers[i] & (0 - static_cast<std::uint64_t>(m > (ToSI ? l.toSI : l.fromSI))));
    bits[i] &= ~markers[i];
  }
  if (outside != 0) {
    return false;
  }
  double values[KIN_POS_COORDS];
  std::memcpy(values, bits, sizeof values);
  scaleAll<ToSI>(values, factors);
  std::uint64_t scaled[KIN_POS_COORDS];
  std::memcpy(scaled, values, sizeof scaled);
  std::memcpy(bits, in, sizeof bits);
  for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) {
    scaled[i] = (scaled[i] & ~markers[i]) | (bits[i] & markers[i]);
  }
  std::memcpy(out, scaled, sizeof scaled);
  return true;
}

// What the one pass leaves: values near their bound, signalling markers,
// units without a factor. Converted one by one where the masked pass cannot,
// which reports the first failure. Out of line: the common case keeps a
// small frame.
template <bool ToSI>
__attribute__((noinline)) bool convertSlow(const Unit* units, const double* in, double* out, std::string& error) {
  if (convertMasked<ToSI>(g_posUnits, units, in, out)) {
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
    if (magnitudeBits(in[i]) > INF_BITS) {
      // A marker passes untouched; told by its bits, since testing a
      // signalling one as a number would raise the invalid flag.
      out[i] = in[i];
      continue;
    }
    if (unit_conv::scale(in[i], factor, ToSI, out[i]) != unit_conv::Conv::OK) {
      error = outOfRangeText(i);
      return false;
    }
  }
  return true;
}

template <bool ToSI>
inline bool convertWith(const Unit* units, const double* in, double* out, std::string& error, Unit* usedUnits) {
  if (usedUnits != nullptr) {
    for (std::uint32_t i = 0; i < KIN_POS_COORDS; ++i) usedUnits[i] = units[i];
  }
  return convertQuick<ToSI>(units, in, out) || convertSlow<ToSI>(units, in, out, error);
}

// The axes looked up by name on every call.
template <bool ToSI>
__attribute__((noinline)) bool convertByName(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects,
                                             const double* in, double* out, std::string& error, Unit* usedUnits) {
  Unit units[KIN_POS_COORDS];
  if (!UnitHelperObject::getKinPosUnits(cfg, objects, units, true, error)) {
    return false;
  }
  return convertWith<ToSI>(units, in, out, error, usedUnits);
}

// The units as getKinPosUnits gives them, read on every call.
template <bool ToSI>
bool convertArray(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in, double* out,
                  bool withAxes, const Unit* givenUnits, std::string& error, Unit* usedUnits) {
  if (in == nullptr || out == nullptr) {
    error = "No kinematics position given";
    return false;
  }
  if (givenUnits != nullptr) {
    return convertWith<ToSI>(givenUnits, in, out, error, usedUnits);
  }
  withAxes = withAxes && objects != nullptr;  // without an object manager every axis is passed over
  if (withAxes) {
    return convertByName<ToSI>(cfg, objects, in, out, error, usedUnits);
  }
  const cfg::KinUnitCfg* kinUnits = cfg.getKinUnitCfg();
  if (kinUnits == nullptr) {
    error = "No unit configuration of the kinematics";
    return false;
  }
  // Written in place by the call, not copied after it.
  const KinUnitConfig units = kinUnits->getKinCfg();
  return convertWith<ToSI>(units.data(), in, out, error, usedUnits);
}

}  // namespace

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
    IObj* obj = objects != nullptr ? objects->findObject(name.c_str(), ObjectType::Axis) : nullptr;
    IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
    cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
    const cfg::IObjUnitCfg* axisUnits = axisCfg != nullptr ? axisCfg->getUnitCfg() : nullptr;
    if (axisUnits == nullptr) {
      continue;  // an axis that no object has is passed over
    }
    const Unit unit = axisUnits->getUnit(UnitValueType::POSITION);
    const std::shared_ptr<const cfg::KinAxsMeaning> meaning = cfg.getKinAxsMeaning(name);
    if (!meaning || *meaning >= KIN_POS_COORDS) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s",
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
  return convertArray<false>(cfg, objects, in, out, withAxes, units, error, usedUnits);
}

bool UnitHelperObject::kinPosFromSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                                    double* out, bool withAxes, std::string& error, Unit* usedUnits) {
  return convertArray<false>(cfg, objects, in, out, withAxes, nullptr, error, usedUnits);
}

bool UnitHelperObject::kinPosToSI(const cfg::IKinCfg& cfg, obj_manager::IObjectManager* objects, const double* in,
                                  double* out, bool withAxes, std::string& error, Unit* usedUnits) {
  return convertArray<true>(cfg, objects, in, out, withAxes, nullptr, error, usedUnits);
}

bool UnitHelperObject::getKinPoseUnits(cmd::Meaning kind, const Unit (&posUnits)[3],
                                       const Unit (&coordUnits)[KIN_POS_COORDS], Unit oriUnit, Unit& unit,
                                       std::string& error) {
  // Values outside the table reach here too (a pose entry is a plain number).
  const auto meaning = static_cast<std::uint32_t>(kind);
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
  for (std::uint32_t i = 0; i < pose.count; ++i) {
    cmd::CmdKinPosePair& pair = pose.pairs[i];
    Unit unit = UNIT_NONE;
    if (!getKinPoseUnits(static_cast<cmd::Meaning>(pair.meaning), posUnits, units, oriUnit, unit, error)) {
      return false;
    }
    if (magnitudeBits(pair.value) >= INF_BITS) {  // by its bits: a signalling NaN tested would raise a flag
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
