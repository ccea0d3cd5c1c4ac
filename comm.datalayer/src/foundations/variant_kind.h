#pragma once

// Source kinds and scalar helpers shared by the Variant's conversions.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "comm/datalayer/variant.h"

namespace comm::datalayer::detail {

enum class Kind { BOOLEAN, UNSIGNED, SIGNED, FLOATING, OTHER };

struct Scalar {
  Kind kind = Kind::OTHER;
  uint64_t u = 0;  // BOOLEAN, UNSIGNED
  int64_t i = 0;   // SIGNED
  double f = 0.0;  // FLOATING
};

inline Scalar readScalar(VariantType type, uint64_t word) noexcept {
  Scalar s;
  switch (type) {
    case VariantType::BOOL8: s.kind = Kind::BOOLEAN; s.u = word & 0xFFu; break;
    case VariantType::UINT8:
    case VariantType::UINT16:
    case VariantType::UINT32:
    case VariantType::UINT64:
    case VariantType::TIMESTAMP: s.kind = Kind::UNSIGNED; s.u = word; break;
    case VariantType::INT8: s.kind = Kind::SIGNED; s.i = static_cast<int8_t>(word & 0xFFu); break;
    case VariantType::INT16: s.kind = Kind::SIGNED; s.i = static_cast<int16_t>(word & 0xFFFFu); break;
    case VariantType::INT32: s.kind = Kind::SIGNED; s.i = static_cast<int32_t>(word & 0xFFFFFFFFu); break;
    case VariantType::INT64: s.kind = Kind::SIGNED; s.i = static_cast<int64_t>(word); break;
    case VariantType::FLOAT32: {
      float value = 0.0f;
      const auto bits = static_cast<uint32_t>(word);
      std::memcpy(&value, &bits, sizeof value);
      s.kind = Kind::FLOATING;
      s.f = value;
      break;
    }
    case VariantType::FLOAT64: {
      double value = 0.0;
      std::memcpy(&value, &word, sizeof value);
      s.kind = Kind::FLOATING;
      s.f = value;
      break;
    }
    default: break;
  }
  return s;
}

inline bool isScalarTarget(VariantType t) noexcept {
  const auto c = static_cast<int32_t>(t);
  return (c >= 1 && c <= 11) || t == VariantType::TIMESTAMP;
}

// Doubles of at least this magnitude round to infinity in single precision
// (FLT_MAX plus half an ulp, where the tie goes to the even infinity).
inline constexpr double FLOAT_ROUNDS_TO_INF = 0x1.ffffffp127;

// A finite double whose single-precision rounding is finite.
inline bool fitsFloat(double f) noexcept { return std::isfinite(f) && std::fabs(f) < FLOAT_ROUNDS_TO_INF; }

// Rounds to nearest; results below the smallest normal value become 0;
// infinities and NaN stay; values beyond the single range saturate the
// way the hardware rounds them, without an undefined conversion.
inline float toFloat(const Scalar& s) noexcept {
  float r = 0.0f;
  switch (s.kind) {
    case Kind::BOOLEAN:
    case Kind::UNSIGNED: r = static_cast<float>(s.u); break;
    case Kind::SIGNED: r = static_cast<float>(s.i); break;
    case Kind::FLOATING:
      if (!std::isfinite(s.f)) {
        return static_cast<float>(s.f);
      }
      if (std::fabs(s.f) >= FLOAT_ROUNDS_TO_INF) {
        return s.f > 0.0 ? INFINITY : -INFINITY;
      }
      if (std::fabs(s.f) > static_cast<double>(FLT_MAX)) {
        return s.f > 0.0 ? FLT_MAX : -FLT_MAX;
      }
      r = static_cast<float>(s.f);
      break;
    default: return 0.0f;
  }
  if (std::fabs(r) < FLT_MIN) {
    return 0.0f;
  }
  return r;
}

inline double toDouble(const Scalar& s) noexcept {
  double r = 0.0;
  switch (s.kind) {
    case Kind::BOOLEAN:
    case Kind::UNSIGNED: r = static_cast<double>(s.u); break;
    case Kind::SIGNED: r = static_cast<double>(s.i); break;
    case Kind::FLOATING:
      if (!std::isfinite(s.f)) {
        return s.f;
      }
      r = s.f;
      break;
    default: return 0.0;
  }
  if (std::fabs(r) < DBL_MIN) {
    return 0.0;
  }
  return r;
}

}  // namespace comm::datalayer::detail
