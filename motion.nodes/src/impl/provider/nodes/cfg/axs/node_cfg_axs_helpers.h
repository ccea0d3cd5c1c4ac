#pragma once
// Text forms of the axis type and the low-pass filter type, and the range
// check of a cut-off frequency against the object's sampling rate.

#include <cmath>
#include <cstring>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/filter/low_pass_filter.h"
#include "motion/core/obj.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "motion/core/provider_new/provider_helper.h"

namespace motion::core::cfg {

// 2 stands for an undefined axis type; the kernel's enumeration knows 0 and 1.
inline const char* axsTypeToString(AxsType type) {
  switch (static_cast<std::uint32_t>(type)) {
    case 0: return "LINEAR";
    case 1: return "ROTATIONAL";
    case 2: return "UNDEFINED";
    default: return "";
  }
}

inline AxsType stringToAxsType(const char* text) {
  if (text == nullptr) return static_cast<AxsType>(2);
  if (std::strcmp(text, "LINEAR") == 0) return AXS_TYPE_LINEAR;
  if (std::strcmp(text, "ROTATIONAL") == 0) return AXS_TYPE_ROTATIONAL;
  return static_cast<AxsType>(2);  // "UNDEFINED" and every other text
}

}  // namespace motion::core::cfg

namespace motion::core::provider_new {

inline constexpr cfg::AxsType AXS_TYPE_UNDEFINED = static_cast<cfg::AxsType>(2);

using cfg::axsTypeToString;
using cfg::stringToAxsType;

// The invalid filter type of the text conversion: no kernel value matches it.
inline constexpr filter::LowPassFilterType FILTER_TYPE_INVALID = static_cast<filter::LowPassFilterType>(-1);

inline constexpr const char* FILTER_TYPE_NAMES[] = {
    "NONE",
    "LOW_PASS_ORDER_1",
    "LOW_PASS_ORDER_2",
    "LOW_PASS_ORDER_2_BUTTERWORTH",
    "LOW_PASS_ORDER_2_VEL_FEEDFORWARD",
    "LOW_PASS_ORDER_3",
    "LOW_PASS_ORDER_3_BUTTERWORTH",
    "LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD",
};

struct AxsFilterText {
  static filter::LowPassFilterType strToFilterType(const char* text) {
    if (text == nullptr) return FILTER_TYPE_INVALID;
    for (std::uint32_t i = 0; i < filter::LOW_PASS_FILTER_TYPE_COUNT; ++i) {
      if (std::strcmp(text, FILTER_TYPE_NAMES[i]) == 0) return static_cast<filter::LowPassFilterType>(i);
    }
    return FILTER_TYPE_INVALID;
  }
  static const char* filterTypeToStr(filter::LowPassFilterType type) {
    const auto value = static_cast<std::uint32_t>(type);
    return value < filter::LOW_PASS_FILTER_TYPE_COUNT ? FILTER_TYPE_NAMES[value] : "";
  }

  static constexpr std::uint32_t DETAIL_CUTOFF_RANGE = 0x0C550293;
  static constexpr double CUTOFF_MIN = 1e-6;

  // Accepts 1e-6 <= value <= 0.5 / cycle time; without an object it fails
  // without answering.
  static bool checkFrequencyValue(const NodeBase::ResponseCallback& callback, const IObj* object, double value) {
    if (object == nullptr) return false;
    const double cycle = object->getCycleTime();
    const double upper = std::isfinite(cycle) && cycle > 0.0 ? 0.5 / cycle : 0.0;
    if (!std::isnan(value) && value >= CUTOFF_MIN && value <= upper) return true;
    ProviderHelper::sendDlErrorResponse(callback, comm::datalayer::DL_INVALID_VALUE, MAIN_DIAG_AXS_CFG,
                                        DETAIL_CUTOFF_RANGE, "The cutoff frequency should in range of %.3f and %.3f.",
                                        CUTOFF_MIN, upper);
    return false;
  }
};

}  // namespace motion::core::provider_new
