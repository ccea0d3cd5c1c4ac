#pragma once
// Open-ended named parameters of motion objects and their text form.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/unit.h"

namespace motion::core::kv_pair {

// A value together with its unit; trivially copyable.
struct ValueTypeDoubleWithUnit {
  double value = 0.0;
  Unit unit = UNIT_NONE;
};

// Alternative index of a value.
enum ValueTypeEnum : std::uint32_t {
  TYPE_INT64 = 0,
  TYPE_DOUBLE = 1,
  TYPE_BOOL = 2,
  TYPE_STRING = 3,
  TYPE_DOUBLE_WITH_UNIT = 4,
  TYPE_INT64_LIST = 5,
  TYPE_DOUBLE_LIST = 6,
  TYPE_BOOL_LIST = 7,
  TYPE_STRING_LIST = 8,
  TYPE_DOUBLE_WITH_UNIT_LIST = 9,
};

using KvpValueVariant =
    std::variant<std::int64_t, double, bool, std::string, ValueTypeDoubleWithUnit, std::vector<std::int64_t>,
                 std::vector<double>, std::vector<bool>, std::vector<std::string>,
                 std::vector<ValueTypeDoubleWithUnit>>;

// Ordered by key (byte-wise); owned by its user.
using KvpValueMap = std::map<std::string, KvpValueVariant>;

// Renders a value; KV_PAIR_E_VALUELESS (text unchanged) for a value that
// holds no alternative. The text is replaced, not appended to.
MotionResult getValueAsStringInternal(const KvpValueVariant& value, std::string& text);

class KeyValuePairMap {
public:
  static bool isVectorType(ValueTypeEnum type);
  static MotionResult getType(const KvpValueVariant& value, ValueTypeEnum& type);
  static bool hasKey(const KvpValueMap& map, const std::string& key);
  static MotionResult getValueVariant(const KvpValueMap& map, const std::string& key, KvpValueVariant& value);
  static MotionResult getType(const KvpValueMap& map, const std::string& key, ValueTypeEnum& type);
  static MotionResult getValueAsString(const KvpValueMap& map, const std::string& key, std::string& text);
};

}  // namespace motion::core::kv_pair
