// JSON form of plain values: {"type": <type name>, "value": <value>}.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "comm/datalayer/flatbufferjson.h"

namespace comm::datalayer {

namespace {

using Json = nlohmann::ordered_json;

// The largest finite float, written as a double. checkValue compares against it before storeValue
// narrows the number, so 3.5e38 is refused for a FLOAT32 while 3.4e38 passes.
constexpr double kFloatMax = 3.4028234663852886e38;

// Copies the raw bytes into a typed vector instead of casting the pointer, so the data needs no
// particular alignment. Null data counts as no elements, and trailing bytes that don't fill an
// element are dropped: 10 bytes read as int32_t give 2 elements. T must not be bool, as
// std::vector<bool> has no data() to copy into.
template <typename T>
std::vector<T> elements(const Variant& v) {
  std::vector<T> out;
  const size_t count = v.getData() ? v.getSize() / sizeof(T) : 0;
  out.resize(count);
  // memcpy must not be given a null pointer even for zero bytes, so an empty value skips it.
  if (count > 0) {
    std::memcpy(out.data(), v.getData(), count * sizeof(T));
  }
  return out;
}

template <typename T>
Json array(const Variant& v) {
  // Starts as an explicit array so that a value without elements is written as [] and not as null.
  Json a = Json::array();
  for (const T& e : elements<T>(v)) {
    a.push_back(e);
  }
  return a;
}

// Writes the value member; false for types without a JSON form.
bool writeValue(const Variant& v, Json& j) {
  switch (v.getType()) {
    case VariantType::BOOL8:
      // Any nonzero word counts as true, which gives a JSON boolean and not a number.
      j["value"] = v.getValueWord() != 0;
      return true;
    case VariantType::INT8:
      j["value"] = v.getInt8();
      return true;
    case VariantType::UINT8:
      j["value"] = v.getUint8();
      return true;
    case VariantType::INT16:
      j["value"] = v.getInt16();
      return true;
    case VariantType::UINT16:
      j["value"] = v.getUint16();
      return true;
    case VariantType::INT32:
      j["value"] = v.getInt32();
      return true;
    case VariantType::UINT32:
      j["value"] = v.getUint32();
      return true;
    case VariantType::INT64:
      j["value"] = v.getInt64();
      return true;
    case VariantType::UINT64:
    // A timestamp is written as its raw 64-bit number. The "type" member is what tells it from a
    // UINT64 when the text is read back.
    case VariantType::TIMESTAMP:
      j["value"] = v.getUint64();
      return true;
    case VariantType::FLOAT32: {
      double d = v.getFloat32();
      // Subnormal magnitudes, below about 1.18e-38, are written as 0.0: 1e-40 becomes 0.0, and so
      // does -1e-40. NaN fails the comparison and passes on unchanged; the JSON library then dumps
      // it as null.
      if (std::fabs(d) < FLT_MIN) {
        d = 0.0;
      }
      j["value"] = d;
      return true;
    }
    case VariantType::FLOAT64: {
      double d = v.getFloat64();
      // The same flush to zero with the limit of double, about 2.2e-308, so a FLOAT64 of 1e-40
      // keeps its value.
      if (std::fabs(d) < DBL_MIN) {
        d = 0.0;
      }
      j["value"] = d;
      return true;
    }
    case VariantType::STRING: {
      const char* text = v.getString();
      // Building a std::string from a null pointer is undefined, so a missing text makes
      // generateJson fail.
      if (text == nullptr) {
        return false;
      }
      j["value"] = std::string(text);
      return true;
    }
    case VariantType::ARRAY_BOOL8: {
      Json a = Json::array();
      // Elements are read as bytes and turned into JSON booleans one by one; array<uint8_t> would
      // write them as the numbers 0 and 1.
      for (uint8_t e : elements<uint8_t>(v)) {
        a.push_back(e != 0);
      }
      j["value"] = a;
      return true;
    }
    case VariantType::ARRAY_INT8:
      j["value"] = array<int8_t>(v);
      return true;
    case VariantType::ARRAY_UINT8:
      j["value"] = array<uint8_t>(v);
      return true;
    case VariantType::ARRAY_INT16:
      j["value"] = array<int16_t>(v);
      return true;
    case VariantType::ARRAY_UINT16:
      j["value"] = array<uint16_t>(v);
      return true;
    case VariantType::ARRAY_INT32:
      j["value"] = array<int32_t>(v);
      return true;
    case VariantType::ARRAY_UINT32:
      j["value"] = array<uint32_t>(v);
      return true;
    case VariantType::ARRAY_INT64:
      j["value"] = array<int64_t>(v);
      return true;
    case VariantType::ARRAY_UINT64:
    case VariantType::ARRAY_TIMESTAMP:
      j["value"] = array<uint64_t>(v);
      return true;
    case VariantType::ARRAY_FLOAT32: {
      Json a = Json::array();
      for (float e : elements<float>(v)) {
        // Widening is exact, so the text shows the float's real value in double digits: 0.1f is
        // written as 0.10000000149011612.
        a.push_back(static_cast<double>(e));
      }
      j["value"] = a;
      return true;
    }
    case VariantType::ARRAY_FLOAT64:
      j["value"] = array<double>(v);
      return true;
    case VariantType::ARRAY_STRING: {
      Json a = Json::array();
      const char* const* table = v.getStringTable();
      // A null table gives [], and a null entry becomes an empty string so that the positions of
      // the later entries don't shift.
      for (size_t i = 0; table != nullptr && i < v.getCount(); ++i) {
        a.push_back(std::string(table[i] ? table[i] : ""));
      }
      j["value"] = a;
      return true;
    }
    // Success without a "value" member: the object then holds the type name alone, which parseJson
    // accepts for this type.
    case VariantType::EMPTY:
      return true;
    default:
      return false;
  }
}

// The error text is optional for callers of parseJson, so a null pointer means that it is not
// wanted.
void setMessage(std::string* error, const std::string& text) {
  if (error != nullptr) {
    *error = text;
  }
}

// Outcome of a validation step. A default-constructed Check is a success, and callers test the
// sign of result, where negative means failure.
struct Check {
  DlResult result = DL_OK;
  std::string message;
};

// The two failure kinds: mismatch is for JSON of the wrong kind, outOfRange for the right kind
// with a number the type can't hold.
Check mismatch(const char* text) { return {DL_TYPE_MISMATCH, text}; }
Check outOfRange(const char* text) { return {DL_INVALID_VALUE, text}; }

// Accepts integers within min and max. The JSON parser stores non-negative integers as unsigned
// and negative ones as signed, and is_number_integer is true for both, so the unsigned test has to
// come first. For INT8, 200 fails in the first branch, -129 in the second, and 1.0 is a mismatch
// since it is stored as a float.
Check checkSigned(const Json& v, int64_t min, int64_t max, const char* range, const char* notA) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // The first half guards the cast: 18446744073709551615 would turn into -1 and slip under max.
    // No test against min is needed, since the callers pass a negative min.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) || static_cast<int64_t>(u) > max) {
      return outOfRange(range);
    }
    return {};
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < min || i > max) {
      return outOfRange(range);
    }
    return {};
  }
  return mismatch(notA);
}

// A negative number is stored as signed by the parser, so -1 ends as a type mismatch and not as
// out of range. A null passes here; storeValue then throws on reading it, which parseJson reports
// as DL_FAILED.
Check checkUnsigned(const Json& v, uint64_t max, const char* range, const char* notA) {
  if (v.is_null()) {
    return {};
  }
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > max) {
      return outOfRange(range);
    }
    return {};
  }
  return mismatch(notA);
}

// Gives the scalar type to check the elements against. It must be called for array types alone:
// the default branch relies on an array code being its scalar's code plus 12, so 13 maps to 1. The
// two named types are mapped by hand.
VariantType elementType(VariantType array) {
  switch (array) {
    case VariantType::ARRAY_STRING:
      return VariantType::STRING;
    case VariantType::ARRAY_TIMESTAMP:
      return VariantType::TIMESTAMP;
    default:
      return static_cast<VariantType>(static_cast<int32_t>(array) - 12);
  }
}

// The array codes form one block from 13 to 24; ARRAY_TIMESTAMP is compared by name as well. A new
// array type outside the block has to be added here and in elementType.
bool isArrayType(VariantType type) {
  const auto code = static_cast<int32_t>(type);
  return (code >= 13 && code <= 24) || type == VariantType::ARRAY_TIMESTAMP;
}

// Decides whether the JSON fits the type before anything is stored, because the casts in
// storeValue don't check ranges. Arrays recurse into their elements, one level deep.
Check checkValue(VariantType type, const Json& v) {
  constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();
  switch (type) {
    case VariantType::BOOL8:
      if (v.is_boolean()) {
        return {};
      }
      // The numbers 0 and 1 also count as booleans. 2 is out of range, while -1 or 1.0 is a
      // mismatch.
      if (v.is_number_unsigned()) {
        return v.get<uint64_t>() > 1 ? outOfRange("value out of range for a BOOL8") : Check{};
      }
      return mismatch("value not aBOOL8");
    case VariantType::INT8:
      return checkSigned(v, -128, 127, "value out of range for a INT8", "value not aINT8");
    case VariantType::INT16:
      return checkSigned(v, -32768, 32767, "value out of range for a INT16", "value not aINT16");
    case VariantType::INT32:
      return checkSigned(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                         "value out of range for a INT32", "value not aINT32");
    case VariantType::INT64:
      return checkSigned(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                         "value out of range for a INT64", "value not aINT64");
    case VariantType::UINT8:
      return checkUnsigned(v, 255, "value out of range for a UINT8", "value not aUINT8");
    case VariantType::UINT16:
      return checkUnsigned(v, 65535, "value out of range for a UINT16", "value not aUINT16");
    case VariantType::UINT32:
      return checkUnsigned(v, 4294967295u, "value out of range for a UINT32", "value not aUINT32");
    case VariantType::UINT64:
      // The limit is the full 64-bit range, so the comparison can't fail and the range text stays
      // empty.
      return checkUnsigned(v, kMax64, "", "value not aUINT64");
    case VariantType::FLOAT32:
      if (v.is_number()) {
        // Integers are accepted as well, since is_number covers them. The test is on the double,
        // before narrowing.
        return std::fabs(v.get<double>()) > kFloatMax ? outOfRange("value out of range for a float32") : Check{};
      }
      return mismatch("value not a float32");
    case VariantType::FLOAT64:
      return v.is_number() ? Check{} : mismatch("value not a flaot64");
    case VariantType::STRING:
      return v.is_string() ? Check{} : mismatch("value not a string");
    case VariantType::TIMESTAMP:
      return checkUnsigned(v, kMax64, "", "value not aTIMESTAMP");
    default:
      break;
  }
  if (isArrayType(type)) {
    if (!v.is_array()) {
      return mismatch("value not an array");
    }
    const VariantType element = elementType(type);
    for (size_t i = 0; i < v.size(); ++i) {
      Check c = checkValue(element, v[i]);
      if (static_cast<int32_t>(c.result) < 0) {
        // Stops at the first bad element and names its position counted from 1: [1, 300] for an
        // ARRAY_UINT8 gives "array value 2 : value out of range for a UINT8".
        c.message = "array value " + std::to_string(i + 1) + " : " + c.message;
        return c;
      }
    }
    return {};
  }
  // Types without a JSON form end here. The empty message makes parseJson leave the caller's error
  // text as it was.
  return {DL_TYPE_MISMATCH, ""};
}

// Reads the elements at 64-bit width through read and narrows them to T. The narrowing loses no
// integer digits because checkValue has already held each element to the range of its type.
template <typename T, typename Read>
DlResult storeArray(Variant& out, VariantType type, const Json& v, Read read) {
  std::vector<T> items;
  items.reserve(v.size());
  for (const auto& e : v) {
    items.push_back(static_cast<T>(read(e)));
  }
  // An empty vector may have a null data pointer, so just the type is set, giving an array value
  // without elements.
  if (items.empty()) {
    return out.setType(type);
  }
  return out.setArray(type, items.data(), items.size());
}

// Throws the JSON library's exceptions for kinds it cannot read.
DlResult storeValue(VariantType type, const Json& v, Variant& out) {
  auto asInt = [](const Json& e) { return e.get<int64_t>(); };
  auto asUint = [](const Json& e) { return e.get<uint64_t>(); };
  auto asDouble = [](const Json& e) { return e.get<double>(); };
  switch (type) {
    case VariantType::BOOL8:
      // checkValue lets through booleans and the numbers 0 and 1, which need different accessors:
      // get<bool> throws on a number.
      return out.setValue(v.is_boolean() ? v.get<bool>() : v.get<uint64_t>() != 0);
    case VariantType::INT8:
      return out.setValue(static_cast<int8_t>(v.get<int64_t>()));
    case VariantType::INT16:
      return out.setValue(static_cast<int16_t>(v.get<int64_t>()));
    case VariantType::INT32:
      return out.setValue(static_cast<int32_t>(v.get<int64_t>()));
    case VariantType::INT64:
      return out.setValue(v.get<int64_t>());
    case VariantType::UINT8:
      return out.setValue(static_cast<uint8_t>(v.get<uint64_t>()));
    case VariantType::UINT16:
      return out.setValue(static_cast<uint16_t>(v.get<uint64_t>()));
    case VariantType::UINT32:
      return out.setValue(static_cast<uint32_t>(v.get<uint64_t>()));
    case VariantType::UINT64:
      return out.setValue(v.get<uint64_t>());
    case VariantType::FLOAT32:
      return out.setValue(static_cast<float>(v.get<double>()));
    case VariantType::FLOAT64:
      return out.setValue(v.get<double>());
    case VariantType::STRING:
      return out.setValue(v.get<std::string>());
    case VariantType::TIMESTAMP:
      // uint64_t passed to setValue already stands for UINT64, so timestamps need their own setter
      // to keep their type.
      return out.setTimestamp(v.get<uint64_t>());
    case VariantType::ARRAY_BOOL8:
      return storeArray<uint8_t>(out, type, v, [](const Json& e) { return e.get<bool>() ? 1 : 0; });
    case VariantType::ARRAY_INT8:
      return storeArray<int8_t>(out, type, v, asInt);
    case VariantType::ARRAY_INT16:
      return storeArray<int16_t>(out, type, v, asInt);
    case VariantType::ARRAY_INT32:
      return storeArray<int32_t>(out, type, v, asInt);
    case VariantType::ARRAY_INT64:
      return storeArray<int64_t>(out, type, v, asInt);
    case VariantType::ARRAY_UINT8:
      return storeArray<uint8_t>(out, type, v, asUint);
    case VariantType::ARRAY_UINT16:
      return storeArray<uint16_t>(out, type, v, asUint);
    case VariantType::ARRAY_UINT32:
      return storeArray<uint32_t>(out, type, v, asUint);
    case VariantType::ARRAY_UINT64:
      return storeArray<uint64_t>(out, type, v, asUint);
    case VariantType::ARRAY_FLOAT32:
      return storeArray<float>(out, type, v, asDouble);
    case VariantType::ARRAY_FLOAT64:
      return storeArray<double>(out, type, v, asDouble);
    case VariantType::ARRAY_STRING: {
      std::vector<std::string> items;
      for (const auto& e : v) {
        items.push_back(e.get<std::string>());
      }
      if (items.empty()) {
        return out.setType(type);
      }
      return out.setValue(items);
    }
    case VariantType::ARRAY_TIMESTAMP: {
      std::vector<uint64_t> items;
      for (const auto& e : v) {
        items.push_back(e.get<uint64_t>());
      }
      if (items.empty()) {
        return out.setType(type);
      }
      return out.setTimestamp(items);
    }
    default:
      return DL_TYPE_MISMATCH;
  }
}

}  // namespace

// Builds the object in insertion order, type before value, and assigns json just on success, so a
// failed call leaves the caller's string as it was.
DlResult FlatbufferJson::generateJson(const Variant& data, std::string& json, int32_t indentStep) {
  try {
    Json j = Json::object();
    j["type"] = Variant::getTypeName(data.getType());
    if (!writeValue(data, j)) {
      return DL_FAILED;
    }
    // A negative step gives one line, 0 gives line breaks without indentation, and 2 indents by
    // two spaces. The replace handler swaps invalid UTF-8 for the replacement character, where the
    // default would throw.
    json = indentStep < 0 ? j.dump(-1, ' ', false, Json::error_handler_t::replace)
                          : j.dump(indentStep, ' ', false, Json::error_handler_t::replace);
    return DL_OK;
  } catch (const std::exception&) {
    return DL_FAILED;
  }
}

// Parses, validates, then stores, in that order. data is assigned as the last step, so a failure
// leaves the caller's value untouched.
DlResult FlatbufferJson::parseJson(const std::string& json, Variant& data, std::string* error) {
  // Reading from c_str() ends at the first zero byte. Syntax errors give a discarded value instead
  // of an exception, which is tested next.
  const Json doc = Json::parse(json.c_str(), nullptr, false, false);
  if (doc.is_discarded() || !doc.is_object()) {
    setMessage(error, "no object found");
    return DL_FAILED;
  }
  try {
    std::string typeName = "unknown";
    // Indexing a const object with an absent key is undefined, hence the test first. A "type" that
    // isn't a string throws and ends in the catch below.
    if (doc.contains("type")) {
      typeName = doc["type"].get<std::string>();
    }
    const VariantType type = Variant::getTypeByName(typeName);
    if (type == VariantType::UNKNOWN) {
      setMessage(error, "invalid type");
      return DL_FAILED;
    }
    // Returns before "value" is looked up, so that member may be absent or hold anything for this
    // type.
    if (type == VariantType::EMPTY) {
      Variant empty;
      empty.setType(VariantType::EMPTY);
      data = std::move(empty);
      return DL_OK;
    }
    // at() throws when the member is absent; the catch turns that into DL_FAILED with the
    // library's text.
    const Json& value = doc.at("value");
    const Check check = checkValue(type, value);
    if (static_cast<int32_t>(check.result) < 0) {
      if (!check.message.empty()) {
        setMessage(error, check.message);
      }
      return check.result;
    }
    Variant out;
    const DlResult stored = storeValue(type, value, out);
    // Failures of the setters are passed on by their code, without an error text.
    if (static_cast<int32_t>(stored) < 0) {
      return stored;
    }
    data = std::move(out);
    return DL_OK;
  } catch (const std::exception& e) {
    setMessage(error, e.what());
    return DL_FAILED;
  }
}

}  // namespace comm::datalayer
