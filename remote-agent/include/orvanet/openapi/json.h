#pragma once

// The agent's JSON convention, shared by every client package and the agent
// core:
// - records are written member by member in the order of their field list,
//   maps with their keys in byte order;
// - "<", ">" and "&" inside strings are written as \u003c, \u003e, \u0026,
//   invalid UTF-8 as U+FFFD;
// - readers match member names to fields without regard to letter case (an
//   exact match wins), ignore unknown members, leave fields untouched for a
//   missing member or null, and check numbers against the field's range.
//
// A record declares its fields once:
//   struct Release {
//     std::string Version;
//     std::string Location;
//     static constexpr const char* jsonName = "Release";
//     static constexpr auto jsonFields() {
//       return std::make_tuple(json::field("version", &Release::Version),
//                              json::field("location", &Release::Location));
//     }
//   };

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanet::json {

// Any JSON value: objects as maps from text to values, arrays as lists,
// numbers, texts, booleans, null for no value.
using Value = nlohmann::json;
// What the reader parses into: members in the order of the text, so that the
// first error is the first in the text.
using Parsed = nlohmann::ordered_json;
// Bytes travel in JSON as a standard Base64 text.
using Bytes = std::vector<uint8_t>;

enum class Omit { Never, Empty };

template <class R, class T>
struct Field {
  const char* key;
  T R::*member;
  Omit omit;
};

template <class R, class T>
constexpr Field<R, T> field(const char* key, T R::*member, Omit omit = Omit::Never) {
  return Field<R, T>{key, member, omit};
}

// An RFC 3339 time: seconds since the Unix epoch, nanoseconds and the zone
// offset it was written with. The zero value is 0001-01-01T00:00:00Z.
struct Timestamp {
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z
  int64_t seconds = kZeroSeconds;
  int32_t nanos = 0;
  int32_t offsetMinutes = 0;

  bool isZero() const { return seconds == kZeroSeconds && nanos == 0; }
  bool operator==(const Timestamp&) const = default;
  // RFC 3339 with the fraction only where it is not zero.
  std::string format() const;
  // Whole seconds, the zone as "Z" or a signed offset.
  std::string formatSeconds() const;
  static bool parse(std::string_view text, Timestamp& out);
};

template <class T>
concept IsRecord = requires {
  T::jsonFields();
  T::jsonName;
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T, class C, class A>
struct IsMap<std::map<std::string, T, C, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

std::string base64Encode(std::string_view bytes);
bool base64Decode(std::string_view text, std::string& out);

namespace detail {

void writeString(std::string& out, std::string_view text);
bool writeNumber(std::string& out, double value, bool single, std::string& error);
bool writeValue(std::string& out, const Value& value, std::string& error);
std::string kindOf(const Parsed& value);
bool keyEquals(std::string_view a, std::string_view b, bool foldCase);

// The first error of a decoding is kept; later fields still decode.
struct ReadState {
  std::string error;
  void fail(const Parsed& value, const std::string& where, const char* type) {
    if (error.empty()) {
      error = "json: cannot unmarshal " + kindOf(value) + " into field " + where + " of type " + type;
    }
  }
};

template <class T>
bool isEmpty(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.empty();
  } else if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (IsVector<T>::value || IsMap<T>::value) {
    return value.empty();
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (std::is_same_v<T, Value>) {
    return value.is_null();
  } else {
    return false;  // records and timestamps are always written
  }
}

template <class T>
bool write(std::string& out, const T& value, std::string& error);

template <class R>
bool writeRecord(std::string& out, const R& record, std::string& error) {
  out.push_back('{');
  bool first = true;
  bool ok = true;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if (!ok) return;
          const auto& member = record.*(fd.member);
          if (fd.omit == Omit::Empty && isEmpty(member)) return;
          if (!first) out.push_back(',');
          first = false;
          writeString(out, fd.key);
          out.push_back(':');
          ok = write(out, member, error);
        };
        (one(f), ...);
      },
      R::jsonFields());
  out.push_back('}');
  return ok;
}

template <class T>
bool write(std::string& out, const T& value, std::string& error) {
  if constexpr (std::is_same_v<T, std::string>) {
    writeString(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, float>) {
    return writeNumber(out, value, true, error);
  } else if constexpr (std::is_same_v<T, double>) {
    return writeNumber(out, value, false, error);
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    writeString(out, base64Encode(std::string_view(reinterpret_cast<const char*>(value.data()), value.size())));
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    for (size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out.push_back(',');
      if (!write(out, value[i], error)) return false;
    }
    out.push_back(']');
  } else if constexpr (IsMap<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out.push_back(',');
      first = false;
      writeString(out, key);
      out.push_back(':');
      if (!write(out, item, error)) return false;
    }
    out.push_back('}');
  } else if constexpr (IsOptional<T>::value) {
    if (!value.has_value()) {
      out += "null";
    } else {
      return write(out, *value, error);
    }
  } else if constexpr (std::is_same_v<T, Value>) {
    return writeValue(out, value, error);
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    writeString(out, value.format());
  } else {
    static_assert(IsRecord<T>, "no JSON form for this type");
    return writeRecord(out, value, error);
  }
  return true;
}

template <class T>
void read(const Parsed& v, T& target, const std::string& where, ReadState& state);

template <class R>
void readRecord(const Parsed& v, R& record, ReadState& state) {
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    bool done = false;
    // An exact key wins over one that differs in letter case.
    for (const bool fold : {false, true}) {
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& fd) {
              if (done || !keyEquals(fd.key, key, fold)) return;
              done = true;
              read(it.value(), record.*(fd.member), std::string(R::jsonName) + "." + fd.key, state);
            };
            (one(f), ...);
          },
          R::jsonFields());
      if (done) break;
    }
  }
}

template <class T>
void readInteger(const Parsed& v, T& target, const std::string& where, ReadState& state, const char* type) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      target = static_cast<T>(n);
      return;
    }
  } else if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
        n <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
      target = static_cast<T>(n);
      return;
    }
  }
  state.fail(v, where, type);
}

template <class T>
void read(const Parsed& v, T& target, const std::string& where, ReadState& state) {
  if (v.is_null()) {
    if constexpr (std::is_same_v<T, Value>) target = nullptr;
    return;  // null leaves the field as it is
  }
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) {
      target = v.get_ref<const std::string&>();
    } else {
      state.fail(v, where, "string");
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.is_boolean()) {
      target = v.get<bool>();
    } else {
      state.fail(v, where, "bool");
    }
  } else if constexpr (std::is_same_v<T, int32_t>) {
    readInteger(v, target, where, state, "int32");
  } else if constexpr (std::is_same_v<T, int64_t>) {
    readInteger(v, target, where, state, "int64");
  } else if constexpr (std::is_same_v<T, float>) {
    if (v.is_number() && std::abs(v.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max())) {
      target = static_cast<float>(v.get<double>());
    } else {
      state.fail(v, where, "float32");
    }
  } else if constexpr (std::is_same_v<T, double>) {
    if (v.is_number()) {
      target = v.get<double>();
    } else {
      state.fail(v, where, "float64");
    }
  } else if constexpr (std::is_same_v<T, Bytes>) {
    std::string bytes;
    if (v.is_string() && base64Decode(v.get_ref<const std::string&>(), bytes)) {
      target.assign(bytes.begin(), bytes.end());
    } else {
      state.fail(v, where, "[]uint8");
    }
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) {
      state.fail(v, where, "list");
      return;
    }
    target.clear();
    target.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) read(v[i], target[i], where, state);
  } else if constexpr (IsMap<T>::value) {
    if (!v.is_object()) {
      state.fail(v, where, "map");
      return;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
      typename T::mapped_type item{};
      read(it.value(), item, where, state);
      target[it.key()] = std::move(item);
    }
  } else if constexpr (IsOptional<T>::value) {
    typename T::value_type item{};
    read(v, item, where, state);
    target = std::move(item);
  } else if constexpr (std::is_same_v<T, Value>) {
    target = Value(v);
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    Timestamp ts;
    if (v.is_string() && Timestamp::parse(v.get_ref<const std::string&>(), ts)) {
      target = ts;
    } else if (state.error.empty()) {
      state.error = "json: cannot parse " + v.dump() + " as an RFC 3339 time for field " + where;
    }
  } else {
    static_assert(IsRecord<T>, "no JSON form for this type");
    if (!v.is_object()) {
      state.fail(v, where, T::jsonName);
      return;
    }
    readRecord(v, target, state);
  }
}

template <class T>
std::string typeName() {
  if constexpr (IsRecord<T>) {
    return T::jsonName;
  } else {
    return "value";
  }
}

}  // namespace detail

// Syntax check and parse; the error text is the reader's message. Nesting
// deeper than 256 levels is refused before parsing.
bool parse(std::string_view bytes, Parsed& out, std::string& error);

// JSON text of a value, or false with the writer's message (a NaN or an
// infinite number has no JSON form).
template <class T>
bool marshal(const T& value, std::string& out, std::string& error) {
  out.clear();
  return detail::write(out, value, error);
}

// Fills `target` from JSON text. On a type or range error the fields read
// so far stay filled and the first error is returned.
template <class T>
bool unmarshal(std::string_view bytes, T& target, std::string& error) {
  Parsed v;
  if (!parse(bytes, v, error)) return false;
  detail::ReadState state;
  detail::read(v, target, detail::typeName<T>(), state);
  error = state.error;
  return error.empty();
}

}  // namespace orvanet::json
