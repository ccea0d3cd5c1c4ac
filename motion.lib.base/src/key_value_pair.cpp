/*
 * Looks up entries of a key-value map and reports the type of their variant values or renders them
 * as text. getType and getValueAsString for a map fetch a copy through getValueVariant, pass its
 * failure on unchanged and otherwise continue with the function for a single value. For text,
 * std::visit leads to render, which joins lists and hands single values to the text overload of
 * their type.
 */
#include "motion/core/kv_pair/key_value_pair.h"

#include <cstdio>

namespace motion::core::kv_pair {
namespace {

// "%g" keeps six significant digits, so 1234567.0 becomes "1.23457e+06"; even the longest result
// fits the buffer.
std::string formatDouble(double v) {
  char buffer[30];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string text(std::int64_t v) { return std::to_string(v); }
std::string text(double v) { return formatDouble(v); }
std::string text(bool v) { return v ? "true" : "false"; }
std::string text(const std::string& v) { return quoted(v); }
// Only the number is rendered, without its unit.
std::string text(const ValueTypeDoubleWithUnit& v) { return formatDouble(v.value); }

template <typename V>
std::string joined(const V& list) {
  std::string out;
  bool first = true;
  for (const auto& e : list) {
    if (!first) {
      out += ", ";
    }
    first = false;
    // The cast selects the overload by the exact element type, even where vector<bool> hands out a
    // proxy instead of a bool. The integers 1, 2, 3 give "1, 2, 3", an empty list gives "".
    out += text(static_cast<typename V::value_type>(e));
  }
  return out;
}

template <typename T>
std::string render(const T& v) {
  if constexpr (std::is_same_v<T, std::vector<std::int64_t>> || std::is_same_v<T, std::vector<double>> ||
                std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<std::string>> ||
                std::is_same_v<T, std::vector<ValueTypeDoubleWithUnit>>) {
    return joined(v);
  } else {
    return text(v);
  }
}

}  // namespace

MotionResult getValueAsStringInternal(const KvpValueVariant& value, std::string& out) {
  // std::visit would throw on a variant without a value; out stays unchanged here.
  if (value.valueless_by_exception()) {
    return result::KV_PAIR_E_VALUELESS;
  }
  out = std::visit([](const auto& v) { return render(v); }, value);
  return result::KV_PAIR_OK;
}

bool KeyValuePairMap::isVectorType(ValueTypeEnum type) {
  // Relies on the list types being numbered without a gap between these two.
  return type >= TYPE_INT64_LIST && type <= TYPE_DOUBLE_WITH_UNIT_LIST;
}

MotionResult KeyValuePairMap::getType(const KvpValueVariant& value, ValueTypeEnum& type) {
  // The enumerators must follow the order of the variant's alternatives, because the index is
  // taken as the type.
  type = static_cast<ValueTypeEnum>(value.index());
  return result::KV_PAIR_OK;
}

bool KeyValuePairMap::hasKey(const KvpValueMap& map, const std::string& key) { return map.find(key) != map.end(); }

MotionResult KeyValuePairMap::getValueVariant(const KvpValueMap& map, const std::string& key,
                                              KvpValueVariant& value) {
  const auto it = map.find(key);
  // For an unknown key value keeps its former content.
  if (it == map.end()) {
    return result::KV_PAIR_E_KEY_NOT_FOUND;
  }
  value = it->second;
  return result::KV_PAIR_OK;
}

MotionResult KeyValuePairMap::getType(const KvpValueMap& map, const std::string& key, ValueTypeEnum& type) {
  KvpValueVariant value;
  const MotionResult res = getValueVariant(map, key, value);
  if (isMotionFailure(res)) {
    return res;
  }
  return getType(value, type);
}

MotionResult KeyValuePairMap::getValueAsString(const KvpValueMap& map, const std::string& key, std::string& text) {
  KvpValueVariant value;
  const MotionResult res = getValueVariant(map, key, value);
  if (isMotionFailure(res)) {
    return res;
  }
  return getValueAsStringInternal(value, text);
}

}  // namespace motion::core::kv_pair
