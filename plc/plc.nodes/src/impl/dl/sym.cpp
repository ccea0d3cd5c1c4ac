/*
 * Serves browse, read, write and metadata requests on the symbols of one PLC application. An
 * address below baseAddress is turned into a dotted PLC path with bracketed indices, the symbol is
 * looked up through PlcSymbolHandler, and its description decides how the request goes on. Plain
 * values are converted here between raw PLC bytes and Variants; enums kept as tables, user types,
 * method calls and events are passed to the handler. Handler codes are translated into data layer
 * results. The address length must be checked against baseLength before the conversion, as the
 * request methods do.
 */
#include "sym.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

#include "bounded_text.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/cmp/datalayer/runtime_settings_provider.h"
#include "plc/system/plc_status.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using plc::system::rtsResultToString;

namespace {

constexpr uint64_t EPOCH_1970_TICKS = 116444736000000000ull;
constexpr uint64_t DATE_MAX_TICKS = 159394176000000000ull;         // 2106-02-07 00:00:00
constexpr uint64_t DATEANDTIME_MAX_TICKS = 159394408950000000ull;  // 2106-02-07 06:28:15
constexpr uint64_t LDATE_MAX_TICKS = 300911328000000000ull;        // 2554-07-21 00:00:00
// The largest timestamp whose nanoseconds since 1970 fit 64 bits.
constexpr uint64_t LDATEANDTIME_MAX_TICKS =
    EPOCH_1970_TICKS + std::numeric_limits<uint64_t>::max() / 100;
constexpr uint32_t ERR_NO_OBJECT_CODE = 16;
constexpr uint32_t ERR_NO_ACCESS_RIGHTS_CODE = 25;

PlcSymbolHandler& handler() { return *PlcSymbolHandler::instance(); }

// rfind with start position 0 can match only at the beginning, so the rest of the text is not
// searched.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Types that have no value to read or write here. It is asked about the element type, so an array
// is judged by what it holds. ENUM and USERDEF are absent on purpose of the flow: isTable sends
// them through the handler.
bool isUnsupported(AppSymbolType t) {
  switch (t) {
    case APP_SYMBOL_TYPE_POINTER:
    case APP_SYMBOL_TYPE_REFERENCE:
    case APP_SYMBOL_TYPE_SUBRANGE:
    case APP_SYMBOL_TYPE_PARAMS:
    case APP_SYMBOL_TYPE_NONE:
    case APP_SYMBOL_TYPE_ANY:
    case APP_SYMBOL_TYPE_ANYBIT:
    case APP_SYMBOL_TYPE_ANYDATE:
    case APP_SYMBOL_TYPE_ANYINT:
    case APP_SYMBOL_TYPE_ANYNUM:
    case APP_SYMBOL_TYPE_ANYREAL:
    case APP_SYMBOL_TYPE_LAZY:
    case APP_SYMBOL_TYPE_BITCONST:
    case APP_SYMBOL_TYPE_MAX_TYPE:
    case APP_SYMBOL_TYPE_OTHER:
    case APP_SYMBOL_TYPE_PROGRAM:
    case APP_SYMBOL_TYPE_FUNCTION:
    case APP_SYMBOL_TYPE_FUNCTION_BLOCK:
    case APP_SYMBOL_TYPE_STRUCTURE:
    case APP_SYMBOL_TYPE_APPLICATION:
    case APP_SYMBOL_TYPE_UNSUPPORTED:
      return true;
    default:
      return false;
  }
}

// These values travel through executeRead and executeWrite rather than as raw bytes.
bool isTable(AppSymbolType t) { return t == APP_SYMBOL_TYPE_ENUM || t == APP_SYMBOL_TYPE_USERDEF; }

// How a symbol's value is carried: `element` is the PLC type of one element, or of the value
// itself for a non-array, and `variant` is the data layer type of the whole value.
struct ValueType {
  bool isArray = false;
  AppSymbolType element = APP_SYMBOL_TYPE_NONE;  // T
  VariantType variant = VariantType::UNKNOWN;     // V
};

ValueType valueTypeOf(const AppSymbolInfo& info) {
  ValueType v;
  v.isArray = info.type == APP_SYMBOL_TYPE_ARRAY;
  v.element = v.isArray ? info.elementType : info.type;
  // Unless the setting asks for FLATBUFFERS, an enum is replaced by its base type. It then no
  // longer counts as a table and is read and written as a plain number. This must happen before
  // the mapping below, which works on the replaced type.
  if (v.element == APP_SYMBOL_TYPE_ENUM &&
      RuntimeSettingsProvider::instance().getSymbolSettingsEnumRepresentation() != VariantType::FLATBUFFERS)
    v.element = info.enumBaseType;
  v.variant = v.isArray ? PlcSymbolHandler::mapIecArraySymbolTypeToDlVariantArrayType(v.element)
                        : PlcSymbolHandler::mapIecSymbolTypeToDlVariantBaseType(v.element);
  return v;
}

// Length of the character a UTF-8 lead byte starts; 0 for a byte that
// leads none.
size_t leadLength(unsigned char c) {
  // The tests go from the shortest form to the longest. 0xC3 matches 110xxxxx and gives 2; 0xA9 is
  // a continuation byte 10xxxxxx, matches none and gives 0.
  return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
}

// Characters of a UTF-8 text, walked by their lead bytes; false when a
// byte at a lead position leads no character.
bool countCharacters(const char* text, size_t bytes, uint64_t& count) {
  count = 0;
  for (size_t i = 0; i < bytes; ++count) {
    const size_t length = leadLength(static_cast<unsigned char>(text[i]));
    if (length == 0) return false;
    // Jumps over the continuation bytes without looking at them. "Grüße" has 7 bytes and counts as
    // 5 characters: one step each for G, r and e, and one step of two bytes each for ü and ß.
    i += length;
  }
  return true;
}

// UTF-8 into ISO 8859-1 for a slot of `width` bytes with its zero byte; a
// byte that leads no character is taken as it is.
bool toLatin1(const std::string& text, uint64_t width, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = leadLength(lead);
    if (length == 0) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // A character cut off at the end of the text is refused, which also keeps the loop below
    // inside the text.
    if (i + length > text.size()) return false;
    // Takes the payload bits of the lead byte; each continuation byte then adds six. For "é" (C3
    // A9) this is 3, then 3 * 64 + 0x29 = 0xE9, which fits one byte. "€" gives 0x20AC, which ISO
    // 8859-1 cannot hold, and fails the check against 0xFF.
    uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    if (code > 0xFF) return false;
    out.push_back(static_cast<char>(code));
    i += length;
  }
  // The extra byte is the terminating zero, which is not part of `out`. With width 0 even an empty
  // text fails.
  return out.size() + 1 <= width;
}

// Texts of a STRING or ARRAY_STRING Variant.
std::vector<std::string> textsOf(const Variant& v) {
  std::vector<std::string> out;
  if (v.getType() == VariantType::STRING) {
    const char* const* t = v.getStringAsTable();
    out.emplace_back(t != nullptr ? t[0] : "");
  } else if (v.getType() == VariantType::ARRAY_STRING) {
    const char* const* t = v.getStringTable();
    // A null entry becomes an empty text, so the positions still match the elements of the PLC
    // array.
    for (size_t i = 0; i < v.getCount(); ++i) out.emplace_back(t != nullptr && t[i] != nullptr ? t[i] : "");
  }
  return out;
}

// Bytes of the Variant's value: its buffer, or the inline word's width.
size_t dataSize(const Variant& v) {
  // Small values sit in the Variant itself, where the width follows from the type alone.
  return Variant::isBufferType(v.getType()) ? v.getSize() : Variant::getElementSize(v.getType());
}

// Index text of element k (row-major) of an array with these ranges.
std::string elementIndex(const AppSymbolInfo& info, uint64_t k) {
  const uint32_t d = std::min<uint32_t>(static_cast<uint32_t>(info.dimensionCount), 3);
  std::vector<int64_t> idx(d);
  // Works from the last dimension to the first, so the last index changes fastest. For ranges 0..1
  // and 5..7 and k = 4: the last dimension has 3 elements, 4 % 3 = 1 gives 6, and k becomes 1; the
  // first then gives 1. The text is "1,6".
  for (int i = static_cast<int>(d) - 1; i >= 0; --i) {
    const auto& r = info.ranges[static_cast<size_t>(i)];
    // Widened to 64 bits before subtracting, as the span of two 32-bit bounds can exceed 32 bits.
    // A range must hold at least one element, because `len` divides k.
    const uint64_t len = static_cast<uint64_t>(static_cast<int64_t>(r.upper) - r.lower + 1);
    idx[static_cast<size_t>(i)] = r.lower + static_cast<int64_t>(k % len);
    k /= len;
  }
  std::string s;
  for (size_t i = 0; i < idx.size(); ++i) {
    if (i != 0) s += ",";
    s += std::to_string(idx[i]);
  }
  return s;
}

// Element count of the array ranges, refusing what no browse can answer.
// A count that no list of names could hold is refused, not wrapped.
DlResult arrayCount(const AppSymbolInfo& info, uint64_t& count) {
  if (info.dimensionCount == 0 || info.dimensionCount > 3) return comm::datalayer::DL_INVALID_ADDRESS;
  count = 1;
  for (uint32_t i = 0; i < static_cast<uint32_t>(info.dimensionCount); ++i) {
    const auto& r = info.ranges[i];
    if (r.upper < r.lower) return comm::datalayer::DL_INVALID_ADDRESS;
    const auto length = static_cast<uint64_t>(static_cast<int64_t>(r.upper) - r.lower + 1);
    // Dividing the limit tests the product before it is formed, so the multiplication cannot wrap.
    // It also keeps the count within max_size, which the reserve in createArrayInstancesChecked
    // needs: beyond that, reserve throws length_error, which is not caught there.
    if (count > std::vector<std::string>().max_size() / length) return comm::datalayer::DL_LIMIT_MAX;
    count *= length;
  }
  return comm::datalayer::DL_OK;
}

}  // namespace

// Members are initialised in the order the class declares them, so baseAddress must be declared
// before baseLength, which takes its size. Registration comes last, once the fields that requests
// rely on are set; its result stays in creationStatus for the owner to check.
Sym::Sym(comm::datalayer::IProvider* provider, const std::string& address, Concentrator& concentrator)
    : TreeNode(provider, concentrator),
      appName(lastPathPart(address)),
      baseAddress(address + "/" + m_dlNamespace),
      baseLength(baseAddress.size()) {
  // The status tells the application node; the symbol node traces nothing.
  creationStatus = registerAddresses({baseAddress, baseAddress + "/**"}, false);
}

// Unregisters while the members are still alive, because requests use them until
// unregisterAddresses has returned.
Sym::~Sym() { unregisterAddresses({baseAddress, baseAddress + "/**"}, false); }

// Translates handler codes into data layer results. A code without a case of its own becomes
// DL_SUBMODULE_FAILURE, so callers that want a finer answer must test the code before calling
// this.
DlResult Sym::convertToDatalayerError(uint32_t code) {
  switch (code) {
    case 0:
      return comm::datalayer::DL_OK;
    case ERR_SYMACC_NO_INPUT:
    case ERR_SYMACC_NO_OUTPUT:
      return comm::datalayer::DL_MISSING_ARGUMENT;
    case ERR_SYMACC_INVALID_INPUT:
      return comm::datalayer::DL_TYPE_MISMATCH;
    case ERR_SYMACC_NO_TYPE_DESC:
    case ERR_SYMACC_INVALID_OUTPUT:
      return comm::datalayer::DL_INVALID_HANDLE;
    case ERR_SYMACC_ENCODE_FAILED:
      return comm::datalayer::DL_RESOURCE_UNAVAILABLE;
    case ERR_SYMACC_SIZE_MISMATCH:
      return comm::datalayer::DL_SIZE_MISMATCH;
    default:
      return comm::datalayer::DL_SUBMODULE_FAILURE;
  }
}

// Builds the PLC path in two steps: slashes become dots, then numeric segments become indices.
// With application App, "/GVL/arr/3/4" below the base first gives "App.GVL.arr.3.4" and ends as
// "App.GVL.arr[3][4]". The base address itself gives just "App".
std::string Sym::convertToPlcAddressing(std::string address) const {
  std::string path = appName;
  // The + 1 skips the slash after the base; std::min keeps substr from throwing when nothing
  // follows.
  if (address.size() > baseLength) path += "." + address.substr(std::min(baseLength + 1, address.size()));
  std::replace(path.begin(), path.end(), '/', '.');
  auto digit = [&](size_t i) { return i < path.size() && std::isdigit(static_cast<unsigned char>(path[i])); };
  size_t i = 0;
  while (i < path.size()) {
    if (!digit(i)) {
      ++i;
      continue;
    }
    size_t dot = std::string::npos;
    // A digit starts an index only at the beginning of a segment, directly or after a minus sign.
    // The 1 in "var1" follows a letter and stays part of the name. For "arr.-2" the dot lies two
    // places back and the result is "arr[-2]".
    if (i >= 1 && path[i - 1] == '.') {
      dot = i - 1;
    } else if (i >= 2 && path[i - 1] == '-' && path[i - 2] == '.') {
      dot = i - 2;
    }
    if (dot == std::string::npos) {
      ++i;
      continue;
    }
    path[dot] = '[';
    size_t j = path.find('.', i);
    // Closes the index that was just opened. When the next segment starts with a digit, its dot is
    // replaced by "][" and the loop goes on; otherwise "]" goes in before the dot, as in
    // "arr[3].x". A following negative index takes that second way and is opened by the outer
    // loop, so "arr.1.-2" becomes "arr[1][-2]". A name such as "arr/0,1" needs no split and
    // becomes "arr[0,1]".
    for (;;) {
      if (j == std::string::npos) {
        path += "]";
        i = path.size();
        break;
      }
      if (digit(j + 1)) {
        path.replace(j, 1, "][");
        j = path.find('.', j + 2);
        continue;
      }
      path.insert(j, "]");
      i = j + 1;
      break;
    }
  }
  return path;
}

// Recognises the symbol node itself by its first and last segment, without looking at what lies
// between. The request methods use it to tell an application that has no symbol object from a
// wrong address.
bool Sym::isSymbolRoot(const std::string& address) const {
  const comm::datalayer::v2_9_11::Address parsed(address);
  const auto& s = parsed.m_segments;
  return s.size() >= 2 && s.front() == PLC_ROOT_PATH && s.back() == PLC_SYMBOL_PATH;
}

void Sym::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}

void Sym::onRemove(const std::string& address, const ResponseCallback& callback) { refuse(address, callback); }

// Methods and event nodes are answered first, as nodes without children, even though their type
// may have components. Then arrays go to browseArray and other symbols answer the children the
// handler reports. A failed getIecSymbolDesc is not an error at this point; the lookup by
// getSymbolInformation below decides.
void Sym::onBrowse(const std::string& address, const ResponseCallback& callback) {
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  if (address.size() < baseLength) return invalid();
  std::string path = convertToPlcAddressing(address);
  const uint64_t handle = requestPlcHandle(m_provider);
  IecSymbolDesc desc;
  if (handler().getIecSymbolDesc(path, handle, desc, false) == 0) {
    if (desc.category == IEC_SYMBOL_CATEGORY_METHOD) {
      callback(comm::datalayer::DL_OK, nullptr);
      return;
    }
    std::vector<IecSymbolMetadataTypeReference> references;
    handler().getDlTypeReferences(desc, references);
    for (const auto& r : references) {
      if (startsWith(r.type, "eventType")) {
        callback(comm::datalayer::DL_OK, nullptr);
        return;
      }
    }
  }
  std::vector<int32_t> indices;
  // The indices tell browseArray whether the array itself or one of its elements is addressed.
  if (!splitIndices(path, indices)) return invalid();
  AppSymbolInfo info;
  const uint32_t r = handler().getSymbolInformation(path, handle, info);
  if (r != 0 && r != ERR_NO_OBJECT_CODE) {
    PLC_NODES_TRACE_WARNING("Submodule failure: getSymbolInformation(): symbol = '%s', result = %s", path.c_str(),
                            rtsResultToString(r));
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (r == ERR_NO_OBJECT_CODE) {
    // At the symbol node a missing object means an empty list, so browsing the tree does not fail
    // there. Anywhere else it means a wrong address.
    if (!isSymbolRoot(address)) return invalid();
    const Variant empty = stringArray({});
    callback(comm::datalayer::DL_OK, &empty);
    return;
  }
  if (info.type == APP_SYMBOL_TYPE_ARRAY) {
    browseArray(address, callback, info, static_cast<uint32_t>(indices.size()), indices);
    return;
  }
  const Variant children = stringArray(info.children);
  callback(comm::datalayer::DL_OK, &children);
}

// Three cases by the number of indices. None lists the element names; as many as the array has
// dimensions addresses one element; a number in between, or too many, is an invalid address.
void Sym::browseArray(const std::string& address, const ResponseCallback& callback, const AppSymbolInfo& info,
                      uint32_t indexCount, const std::vector<int32_t>& indices) const {
  auto invalid = [&] {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
  };
  const size_t n = std::min<size_t>(indexCount, indices.size());
  const size_t d = static_cast<size_t>(info.dimensionCount);
  if (n > d) return invalid();
  if (n == d) {
    // The indices come from the address, so they are compared with the declared bounds. For a
    // range 1..5, index 0 or 6 is refused.
    for (size_t i = 0; i < n && i < 3; ++i)
      if (indices[i] < info.ranges[i].lower || indices[i] > info.ranges[i].upper) return invalid();
    // An element with components lists them, and a plain element has no children. An element that
    // is itself an array falls through to the listing of names.
    if (!info.children.empty()) {
      const Variant children = stringArray(info.children);
      callback(comm::datalayer::DL_OK, &children);
      return;
    }
    if (info.elementType != APP_SYMBOL_TYPE_ARRAY) {
      callback(comm::datalayer::DL_OK, nullptr);
      return;
    }
  } else if (n != 0) {
    return invalid();
  }
  Variant names;
  const DlResult r = createArrayInstancesChecked(address, names);
  if (r != comm::datalayer::DL_OK) {
    callback(r, nullptr);
    return;
  }
  callback(comm::datalayer::DL_OK, names.getType() == VariantType::UNKNOWN ? nullptr : &names);
}

void Sym::createArrayInstances(std::string address, Variant& out) const {
  (void)createArrayInstancesChecked(address, out);
}

DlResult Sym::createArrayInstancesChecked(const std::string& address, Variant& out) const {
  const std::string path = convertToPlcAddressing(address);
  AppSymbolInfo info;
  // A symbol that is not found leaves `out` untouched with DL_OK; browseArray sees type UNKNOWN
  // and answers without a value.
  if (handler().getSymbolInformation(path, requestPlcHandle(m_provider), info) != 0) return comm::datalayer::DL_OK;
  uint64_t count = 0;
  if (const DlResult r = arrayCount(info, count); r != comm::datalayer::DL_OK) return r;
  // Memory the names do not get is a refusal of this browse, not the end
  // of the provider's thread.
  try {
    std::vector<std::string> names;
    // Asks for the name table in one piece before the loop, so a count too large for memory tends
    // to fail here instead of after many names have been built.
    names.reserve(count);
    for (uint64_t k = 0; k < count; ++k) names.push_back(elementIndex(info, k));
    out = stringArray(names);
  } catch (const std::bad_alloc&) {
    out = Variant();
    return comm::datalayer::DL_LIMIT_MAX;
  }
  return comm::datalayer::DL_OK;
}

// ---- Read.

DlResult Sym::readValue(uint64_t handle, const std::string& address, const std::string& path, Variant& out) const {
  AppSymbolInfo info;
  const uint32_t r = handler().getSymbolInformation(path, handle, info);
  return readValueOf(info, r, handle, address, path, out);
}

// Takes the symbol information together with the code of its lookup, so a caller that already has
// both need not ask again. The code is judged first, as `info` means nothing when the lookup
// failed.
DlResult Sym::readValueOf(const AppSymbolInfo& info, uint32_t r, uint64_t handle, const std::string& address,
                          const std::string& path, Variant& out) const {
  if (r != 0 && r != ERR_NO_OBJECT_CODE) {
    PLC_NODES_TRACE_WARNING("Submodule failure: getSymbolInformation() symbol = '%s', result = %s", path.c_str(),
                            rtsResultToString(r));
    return comm::datalayer::DL_SUBMODULE_FAILURE;
  }
  if (r == ERR_NO_OBJECT_CODE) {
    if (isSymbolRoot(address)) {
      PLC_NODES_TRACE_ERROR("Operation unspported");
      return comm::datalayer::DL_UNSUPPORTED;
    }
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  // The type is settled before a byte is read: unsupported types end here, tables go to the
  // handler, and the rest is read as raw bytes and converted.
  const ValueType vt = valueTypeOf(info);
  if (isUnsupported(vt.element) || vt.variant == VariantType::UNKNOWN) {
    PLC_NODES_TRACE_ERROR("Node '%s' has unsupported type (%u)", address.c_str(), static_cast<unsigned>(info.type));
    return comm::datalayer::DL_UNSUPPORTED;
  }
  if (isTable(vt.element)) return convertToDatalayerError(handler().executeRead(path, handle, out));
  const uint64_t n = vt.isArray ? static_cast<uint64_t>(info.elementCount) : 1;
  // An array without elements has no element size to split the bytes by.
  if (n == 0) {
    return comm::datalayer::DL_SUBMODULE_FAILURE;
  }
  std::vector<uint8_t> raw(info.size, 0);
  uint64_t size = info.size;
  const uint32_t rr = handler().getOrSetValueOfSymbol(path, handle, raw.data(), size, false);
  if (rr != 0) {
    PLC_NODES_TRACE_WARNING("Submodule failure: getValueOfSymbol(): symbol = '%s', result = %s", path.c_str(),
                            rtsResultToString(rr));
    // Missing access rights get a result of their own, so the client can tell them from an
    // internal failure.
    return rr == ERR_NO_ACCESS_RIGHTS_CODE ? comm::datalayer::DL_INVALID_OPERATION_MODE
                                           : comm::datalayer::DL_SUBMODULE_FAILURE;
  }
  // Width of one element's slot. An array of 4 elements in 44 bytes gives 11, so element i starts
  // at i * 11.
  const uint64_t e = info.size / n;
  switch (vt.element) {
    case APP_SYMBOL_TYPE_STRING:
    case APP_SYMBOL_TYPE_WSTRING: {
      std::vector<std::string> texts;
      for (uint64_t i = 0; i < n; ++i) {
        std::string text;
        // Each text is bounded by its own slot, so one that fills the slot cannot run on into the
        // next element.
        const uint8_t* at = raw.data() + i * e;
        uint32_t c = 0;
        if (vt.element == APP_SYMBOL_TYPE_STRING) {
          c = handler().convertIecStringToUtf8String(boundedIecString(at, e).c_str(), text);
        } else {
          c = handler().convertIecWstringToUtf8String(boundedIecWstring(at, e).data(), text);
        }
        if (c != 0) {
          PLC_NODES_TRACE_WARNING(vt.element == APP_SYMBOL_TYPE_STRING
                                      ? "Submodule failure at converting IEC string to UTF8 string"
                                      : "Submodule failure at converting IEC wstring to utf-8 string");
          return comm::datalayer::DL_SUBMODULE_FAILURE;
        }
        texts.push_back(std::move(text));
      }
      if (vt.isArray) {
        out.setValue(texts);
      } else {
        out.setValue(texts.front());
      }
      return comm::datalayer::DL_OK;
    }
    case APP_SYMBOL_TYPE_DATE:
    case APP_SYMBOL_TYPE_DATEANDTIME:
    case APP_SYMBOL_TYPE_LDATE:
    case APP_SYMBOL_TYPE_LDATEANDTIME: {
      const bool wide = vt.element == APP_SYMBOL_TYPE_LDATE || vt.element == APP_SYMBOL_TYPE_LDATEANDTIME;
      std::vector<uint64_t> stamps;
      for (uint64_t i = 0; i < n; ++i) {
        if (wide) {
          uint64_t ns = 0;
          // memcpy because a slot need not be aligned for a 64-bit read; the minimum keeps the
          // copy inside the slot.
          std::memcpy(&ns, raw.data() + i * e, std::min<uint64_t>(8, e));
          // Nanoseconds since 1970 become 100 ns ticks, and a remainder below 100 ns is lost: 250
          // ns gives 2 ticks above the epoch.
          stamps.push_back(ns / 100 + EPOCH_1970_TICKS);
        } else {
          uint32_t s = 0;
          std::memcpy(&s, raw.data() + i * e, std::min<uint64_t>(4, e));
          // Seconds are widened to 64 bits before scaling. The largest 32-bit count, 4294967295 s,
          // gives 159394408950000000, which is DATEANDTIME_MAX_TICKS.
          stamps.push_back(uint64_t{s} * 10000000ull + EPOCH_1970_TICKS);
        }
      }
      if (!vt.isArray) {
        // A date stands for midnight, so the last one allowed lies below what the stored number
        // could express: the 32-bit seconds run on to 06:28:15 of the same day.
        if ((vt.element == APP_SYMBOL_TYPE_DATE && stamps[0] > DATE_MAX_TICKS) ||
            (vt.element == APP_SYMBOL_TYPE_LDATE && stamps[0] > LDATE_MAX_TICKS))
          return comm::datalayer::DL_LIMIT_MAX;
        out.setTimestamp(stamps[0]);
      } else {
        out.setTimestamp(stamps);
      }
      return comm::datalayer::DL_OK;
    }
    default:
      break;
  }
  if (vt.isArray) {
    const size_t width = Variant::getElementSize(vt.variant);
    if (width == 0) return comm::datalayer::DL_UNSUPPORTED;
    // The count follows from the bytes and the width of the Variant's element: 8 bytes at width 2
    // give 4 elements.
    out.setArray(vt.variant, raw.data(), raw.size() / width);
  } else {
    out.setType(vt.variant);
    // setType comes first because it prepares the place getData points to. The copy is limited by
    // the smaller of the symbol's size and the Variant's width.
    std::memcpy(out.getData(), raw.data(), std::min<size_t>(raw.size(), Variant::getElementSize(vt.variant)));
  }
  return comm::datalayer::DL_OK;
}

// Decides by node kind. The base address and folders are answered like a browse, a method is
// executed with `data` as its input, an event node is assembled by eventRead, and what remains is
// a plain value.
void Sym::onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < baseLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  // Compared in normalised form, so a different spelling of the base address is still recognised.
  if (comm::datalayer::v2_9_11::Address(address).m_normalized == comm::datalayer::v2_9_11::Address(baseAddress).m_normalized) {
    onBrowse(address, callback);
    return;
  }
  const std::string path = convertToPlcAddressing(address);
  const uint64_t handle = requestPlcHandle(m_provider);
  IecSymbolNodeType nodeType = IEC_SYMBOL_NODE_TYPE_VALUE;
  if (const uint32_t r = handler().getIecSymbolNodeType(path, handle, nodeType); r != 0) {
    PLC_NODES_TRACE_WARNING("Submodule failure: getIecSymbolNodeType() symbol = '%s', result = %s", path.c_str(),
                            rtsResultToString(r));
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (nodeType == IEC_SYMBOL_NODE_TYPE_FOLDER) {
    onBrowse(address, callback);
    return;
  }
  IecSymbolDesc desc;
  if (handler().getIecSymbolDesc(path, handle, desc, false) == 0) {
    if (desc.category == IEC_SYMBOL_CATEGORY_METHOD) {
      Variant out;
      const uint32_t r = handler().executeCall(path, handle, data, out);
      if (r != 0) {
        callback(convertToDatalayerError(r), nullptr);
        return;
      }
      // The output of the call is sent as the value of the read.
      callback(comm::datalayer::DL_OK, &out);
      return;
    }
    std::vector<IecSymbolMetadataTypeReference> references;
    handler().getDlTypeReferences(desc, references);
    for (const auto& ref : references) {
      if (startsWith(ref.type, "eventType")) {
        eventRead(handle, address, path, ref, callback);
        return;
      }
    }
  }
  Variant out;
  const DlResult r = readValue(handle, address, path, out);
  callback(r, r == comm::datalayer::DL_OK ? &out : nullptr);
}

// Collects the inputs of an event symbol into one packed buffer and lets the handler encode it
// under the referenced type. The schema is fetched first so that an unregistered type is refused
// before the components are read.
void Sym::eventRead(uint64_t handle, const std::string& address, const std::string& path,
                    const IecSymbolMetadataTypeReference& reference, const ResponseCallback& callback) const {
  Variant schema;
  if (const uint32_t r = handler().getRegisteredDatalayerType(reference.address, schema); r != 0) {
    PLC_NODES_TRACE_ERROR("Failed to get flatbuffer schema of type reference '%s'", reference.type.c_str());
    callback(convertToDatalayerError(r), nullptr);
    return;
  }
  IecSymbolDesc desc;
  if (const uint32_t r = handler().getIecSymbolDesc(path, handle, desc, true); r != 0) {
    PLC_NODES_TRACE_ERROR("Failed to get symbol description for event %s", reference.address.c_str());
    callback(convertToDatalayerError(r), nullptr);
    return;
  }
  // Describes the buffer built below, not the layout in the PLC: kept components are placed one
  // after another without gaps. Two inputs of 4 and 8 bytes get offsets 0 and 4 and a total of 12,
  // whatever lies between them in the PLC. The offsets and packed.size must agree with the buffer,
  // since the handler gets both.
  IecTypeDesc packed = desc.typeDesc;
  packed.components.clear();
  uint64_t total = 0;
  for (const IecStructComponent& c : desc.typeDesc.components) {
    // Outputs, locals and components with nodeFlagBit16 set are left out.
    if (c.category != IEC_SYMBOL_CATEGORY_INPUT || c.nodeFlagBit16) continue;
    IecStructComponent p = c;
    p.offset = total;
    p.category = IEC_SYMBOL_CATEGORY_MEMBER;
    total += c.size;
    packed.components.push_back(p);
  }
  packed.size = total;
  // Zeroed, so the slot of a component that could not be read holds zeros instead of stray bytes.
  std::vector<uint8_t> buffer(total, 0);
  // Each component is read as a value read answers it; its value bytes
  // stay within the component's slot.
  DlResult last = comm::datalayer::DL_OK;
  for (const IecStructComponent& c : packed.components) {
    Variant value;
    last = readValue(handle, address, path + "." + c.name, value);
    if (last != comm::datalayer::DL_OK) continue;
    const VariantType t = value.getType();
    if (t == VariantType::STRING || t == VariantType::ARRAY_STRING || t == VariantType::TIMESTAMP ||
        t == VariantType::ARRAY_TIMESTAMP || t == VariantType::FLATBUFFERS) {
      // Texts, times and tables differ in form from their PLC bytes: the
      // slot takes the PLC's own.
      uint64_t size = c.size;
      (void)handler().getOrSetValueOfSymbol(path + "." + c.name, handle, buffer.data() + c.offset, size, false);
      continue;
    }
    // A value held in the Variant itself has no buffer to point to, so its word is copied to a
    // local first. Copying fewer than 8 bytes from it takes the low ones, which relies on
    // little-endian order.
    const uint64_t word = Variant::isBufferType(value.getType()) ? 0 : value.getValueWord();
    const void* from = Variant::isBufferType(value.getType()) ? value.getData() : static_cast<const void*>(&word);
    std::memcpy(buffer.data() + c.offset, from, static_cast<size_t>(std::min<uint64_t>(dataSize(value), c.size)));
  }
  Variant out;
  const uint32_t r = handler().executeEventRead(reference.address, packed, buffer.data(), total, out);
  if (r != 0) {
    PLC_NODES_TRACE_ERROR("Failed to read event type %s", reference.type.c_str());
    callback(convertToDatalayerError(r), nullptr);
    return;
  }
  callback(last, &out);
}

// ---- Write.

void Sym::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  if (address.size() < baseLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (data == nullptr) {
    PLC_NODES_TRACE_WARNING("Invalid data");
    callback(comm::datalayer::DL_INVALID_HANDLE, nullptr);
    return;
  }
  const std::string path = convertToPlcAddressing(address);
  Variant written;
  const DlResult r = writeValue(requestPlcHandle(m_provider), address, path, *data, written);
  callback(r, r == comm::datalayer::DL_OK && written.getType() != VariantType::UNKNOWN ? &written : nullptr);
}

// Checks type and size first, then converts the elements into `raw`, and stores last. A value that
// fails a check or the conversion thus leaves the PLC unchanged.
DlResult Sym::writeValue(uint64_t handle, const std::string& address, const std::string& path, const Variant& in,
                         Variant& written) const {
  AppSymbolInfo info;
  if (handler().getSymbolInformation(path, handle, info) != 0) {
    if (isSymbolRoot(address)) {
      PLC_NODES_TRACE_ERROR("Operation unspported");
      return comm::datalayer::DL_UNSUPPORTED;
    }
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    return comm::datalayer::DL_INVALID_ADDRESS;
  }
  const ValueType vt = valueTypeOf(info);
  // The types must match exactly; a number of another width is refused, not converted. Comparing
  // here also lets the code below read `in` by the symbol's own type.
  if (in.getType() != vt.variant) {
    PLC_NODES_TRACE_WARNING("Type mismatch on write '%s'", address.c_str());
    return comm::datalayer::DL_TYPE_MISMATCH;
  }
  // A type without a data-layer value type has no bytes to take.
  if (isUnsupported(vt.element) || vt.variant == VariantType::UNKNOWN) {
    PLC_NODES_TRACE_WARNING("Type unsupported on write '%s'", address.c_str());
    return comm::datalayer::DL_UNSUPPORTED;
  }
  if (isTable(vt.element)) {
    const uint32_t r = handler().executeWrite(path, handle, in);
    if (r != 0) return convertToDatalayerError(r);
    written = in;
    return comm::datalayer::DL_OK;
  }
  auto sizeMismatch = [&] {
    PLC_NODES_TRACE_WARNING("Size mismatch on write '%s'", address.c_str());
    return comm::datalayer::DL_SIZE_MISMATCH;
  };
  const uint64_t n = vt.isArray ? static_cast<uint64_t>(info.elementCount) : 1;
  if (n == 0) return sizeMismatch();
  // Slot width as in readValueOf, so both directions place element i at i * e.
  const uint64_t e = info.size / n;
  const bool isString = vt.element == APP_SYMBOL_TYPE_STRING || vt.element == APP_SYMBOL_TYPE_WSTRING;
  const std::vector<std::string> texts = isString ? textsOf(in) : std::vector<std::string>();
  const uint64_t m = dataSize(in);
  // Elements the Variant carries.
  const uint64_t given = isString ? texts.size() : vt.isArray ? in.getCount() : 1;
  if (vt.isArray) {
    // Too many elements are refused, while fewer are allowed and written one by one at the end.
    if (given > n) return sizeMismatch();
    for (const std::string& t : texts) {
      uint64_t chars = 0;
      // A text whose characters cannot be counted is not refused here; the conversion below
      // decides about it.
      if (!countCharacters(t.data(), t.size(), chars)) continue;
      // Counted in characters, not UTF-8 bytes, plus the terminating zero: "abc" needs 4 bytes as
      // STRING and 8 as WSTRING.
      const uint64_t need = vt.element == APP_SYMBOL_TYPE_STRING ? chars + 1 : 2 * (chars + 1);
      if (need > e) return sizeMismatch();
    }
  } else if (isString) {
    uint64_t chars = 0;
    if (countCharacters(texts[0].data(), texts[0].size(), chars)) {
      const uint64_t need = vt.element == APP_SYMBOL_TYPE_STRING ? chars + 1 : 2 * chars + 2;
      if (info.size < need) return sizeMismatch();
    }
  } else if (info.type == APP_SYMBOL_TYPE_DATE || info.type == APP_SYMBOL_TYPE_DATEANDTIME) {
    // A timestamp in a Variant is wider than its PLC form. With 4 bytes in the PLC and 8 in the
    // Variant a plain comparison would refuse each write, so the PLC size is doubled first.
    if (2 * info.size < m) return sizeMismatch();
  } else if (info.type == APP_SYMBOL_TYPE_LDATE || info.type == APP_SYMBOL_TYPE_LDATEANDTIME) {
    if (4 * info.size < m) return sizeMismatch();
  } else if (info.size < m) {
    return sizeMismatch();
  }

  // One slot of e bytes per given element; a whole write stores `size`
  // bytes, so the buffer holds at least that many.
  std::vector<uint8_t> raw(static_cast<size_t>(given == n ? std::max<uint64_t>(given * e, info.size) : given * e), 0);
  switch (vt.element) {
    case APP_SYMBOL_TYPE_STRING:
      for (size_t i = 0; i < texts.size(); ++i) {
        // A single text's slot is its characters and the zero byte; none
        // when a byte of it leads no character.
        uint64_t width = e;
        if (!vt.isArray) {
          uint64_t chars = 0;
          // Width 0 makes toLatin1 fail, so a single text with a byte that leads no character is
          // refused. In an array such a byte is taken over unchanged, as the width there is the
          // whole slot.
          width = countCharacters(texts[i].data(), texts[i].size(), chars) ? chars + 1 : 0;
        }
        std::string iec;
        // The second test holds for single texts, whose width comes from the text and not from the
        // slot. It keeps the copy below within the slot and leaves room for the zero byte, which
        // is already there because `raw` starts zeroed.
        if (!toLatin1(texts[i], width, iec) || iec.size() + 1 > e) {
          PLC_NODES_TRACE_WARNING("Submodule failure at converting UTF8 string to IEC string of symbol '%s'",
                                  path.c_str());
          return comm::datalayer::DL_SUBMODULE_FAILURE;
        }
        std::memcpy(raw.data() + i * e, iec.data(), iec.size());
      }
      break;
    case APP_SYMBOL_TYPE_WSTRING:
      for (size_t i = 0; i < texts.size(); ++i) {
        std::u16string wide;
        if (handler().convertUtf8StringToIecWstring(texts[i].c_str(), wide) != 0) {
          PLC_NODES_TRACE_WARNING("Submodule failure at converting UTF8 string to IEC Wstring of symbol '%s'",
                                  path.c_str());
          return comm::datalayer::DL_SUBMODULE_FAILURE;
        }
        // Leaves room for a 16-bit zero. A slot of 22 bytes holds 11 units, so 10 characters of
        // one unit each fit and 11 are refused.
        if (wide.size() >= e / 2) {
          PLC_NODES_TRACE_WARNING("IEC Wstring doesn't fit in memory of symbol '%s'", path.c_str());
          return comm::datalayer::DL_LIMIT_MAX;
        }
        std::memcpy(raw.data() + i * e, wide.data(), wide.size() * 2);
      }
      break;
    case APP_SYMBOL_TYPE_DATE:
    case APP_SYMBOL_TYPE_DATEANDTIME:
    case APP_SYMBOL_TYPE_LDATE:
    case APP_SYMBOL_TYPE_LDATEANDTIME: {
      const bool wide = vt.element == APP_SYMBOL_TYPE_LDATE || vt.element == APP_SYMBOL_TYPE_LDATEANDTIME;
      // Elements of an LDATE array are bounded only by 64-bit nanoseconds.
      const uint64_t limit = vt.element == APP_SYMBOL_TYPE_DATE                       ? DATE_MAX_TICKS
                             : vt.element == APP_SYMBOL_TYPE_DATEANDTIME              ? DATEANDTIME_MAX_TICKS
                             : vt.element == APP_SYMBOL_TYPE_LDATE && !vt.isArray     ? LDATE_MAX_TICKS
                                                                                      : LDATEANDTIME_MAX_TICKS;
      // A value's array need not lie on an 8-byte boundary.
      const auto* stamps = vt.isArray ? static_cast<const uint8_t*>(in.getData()) : nullptr;
      for (uint64_t i = 0; i < given; ++i) {
        uint64_t t = 0;
        if (vt.isArray) {
          std::memcpy(&t, stamps + i * sizeof t, sizeof t);
        } else {
          t = in.getValueWord();
        }
        // Has to come before the subtractions below: the ticks are unsigned, and a time before
        // 1970 would wrap to a huge value.
        if (t < EPOCH_1970_TICKS) return comm::datalayer::DL_LIMIT_MIN;
        if (t > limit) return comm::datalayer::DL_LIMIT_MAX;
        if (wide) {
          // Cannot overflow, since the limit checked above is at most LDATEANDTIME_MAX_TICKS,
          // which is derived from the largest 64-bit nanosecond count.
          const uint64_t ns = (t - EPOCH_1970_TICKS) * 100;
          std::memcpy(raw.data() + i * e, &ns, std::min<uint64_t>(8, e));
        } else {
          // Fits 32 bits because of the limit, and drops fractions of a second: 15000000 ticks
          // above the epoch are stored as 1 s.
          const auto s = static_cast<uint32_t>((t - EPOCH_1970_TICKS) / 10000000ull);
          std::memcpy(raw.data() + i * e, &s, std::min<uint64_t>(4, e));
        }
      }
      break;
    }
    default: {
      const void* from = Variant::isBufferType(in.getType()) ? in.getData() : static_cast<const void*>(&in);
      uint64_t word = 0;
      if (!Variant::isBufferType(in.getType())) {
        word = in.getValueWord();
        from = &word;
      }
      // Plain values are copied as they are. The smaller of both lengths bounds the copy, so a
      // value narrower than the symbol leaves the remaining bytes zero.
      std::memcpy(raw.data(), from, static_cast<size_t>(std::min<uint64_t>(m, raw.size())));
      break;
    }
  }

  auto store = [&](const std::string& target, uint8_t* bytes, uint64_t size) {
    const uint32_t r = handler().getOrSetValueOfSymbol(target, handle, bytes, size, true);
    if (r != 0) {
      PLC_NODES_TRACE_WARNING("Write value failed: setValueOfSymbol(): symbol = '%s', result = %s", target.c_str(),
                              rtsResultToString(r));
      return comm::datalayer::DL_INVALID_OPERATION_MODE;
    }
    return comm::datalayer::DL_OK;
  };
  // A complete value is stored in one call under the symbol's own path, with the symbol's full
  // size.
  if (given == n) return store(path, raw.data(), info.size);
  // Fewer elements than the array holds: exactly those are written, each
  // through its own element, and nothing beyond the Variant's data.
  for (uint64_t i = 0; i < given; ++i) {
    // Addresses the element by its declared bounds: for a range 1..5 the first given element goes
    // to "[1]". The loop stops at the first failure, and elements stored before it keep their new
    // values. An empty array value stores nothing and answers DL_OK.
    const DlResult r = store(path + "[" + elementIndex(info, i) + "]", raw.data() + i * e, e);
    if (r != comm::datalayer::DL_OK) return r;
  }
  return comm::datalayer::DL_OK;
}

// ---- Metadata.

std::string Sym::getArrayDisplayname(std::string path) const {
  if (!RuntimeSettingsProvider::instance().getArrayDisplayNameSetting()) return std::string();
  const size_t dot = path.rfind('.');
  const std::string last = dot == std::string::npos ? path : path.substr(dot + 1);
  if (!last.empty() && last.back() == ']') return last;
  return std::string();
}

// Appends the length of each dimension, separated by semicolons: ranges 0..9 and 1..5 give "10;5".
// Symbols that are no arrays leave `out` as it was. The bounds are subtracted in 64 bits, as in
// arrayCount.
void Sym::getArrayDimensionsString(std::string& out, IecSymbolDesc desc) {
  const IecTypeDesc& t = desc.typeDesc;
  if (t.type != APP_SYMBOL_TYPE_ARRAY || t.dimensionCount == 0) return;
  for (uint32_t i = 0; i < t.dimensionCount && i < t.ranges.size(); ++i) {
    if (i != 0) out += ";";
    out += std::to_string(static_cast<int64_t>(t.ranges[i].upper) - t.ranges[i].lower + 1);
  }
}

// Gathers class, permitted operations, type references and extensions, and hands them to the
// concentrator, which answers the callback. Failures are answered directly, and the base address
// gets DL_FAILED from here.
void Sym::onMetadata(const std::string& address, const ResponseCallback& callback) {
  if (address.size() < baseLength) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  if (comm::datalayer::v2_9_11::Address(address).m_normalized == comm::datalayer::v2_9_11::Address(baseAddress).m_normalized) {
    callback(comm::datalayer::DL_FAILED, nullptr);
    return;
  }
  const std::string path = convertToPlcAddressing(address);
  const uint64_t handle = requestPlcHandle(m_provider);
  IecSymbolNodeType nodeType = IEC_SYMBOL_NODE_TYPE_VALUE;
  if (const uint32_t r = handler().getIecSymbolNodeType(path, handle, nodeType); r != 0) {
    PLC_NODES_TRACE_WARNING("Submodule failure: getSymbolInformation() symbol = '%s', result = %s", path.c_str(),
                            rtsResultToString(r));
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  MetadataSet set;
  AllowedOperations ops;
  if (nodeType == IEC_SYMBOL_NODE_TYPE_FOLDER) {
    set.nodeClass = 4;
    set.description = "Collection";
    ops.read = true;
    m_concentrator.generatedMetadata(set, ops, {}, {}, callback);
    return;
  }
  IecSymbolDesc desc;
  const uint32_t r = handler().getIecSymbolDesc(path, handle, desc, false);
  if (r != 0 && r != ERR_NO_OBJECT_CODE) {
    PLC_NODES_TRACE_WARNING("Submodule failure: getSymbolInformation() symbol = '%s', result = %s", path.c_str(),
                            rtsResultToString(r));
    callback(comm::datalayer::DL_SUBMODULE_FAILURE, nullptr);
    return;
  }
  if (r == ERR_NO_OBJECT_CODE) {
    PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
    callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const AppSymbolType type = desc.typeDesc.type;
  const uint32_t rights = desc.accessRights;
  // Later assignments override earlier ones: 5 for a symbol without a type, 3 with one, 1 for a
  // method, and 4 once a reference to an event type is found.
  set.nodeClass = 5;
  if (type != APP_SYMBOL_TYPE_NONE) set.nodeClass = 3;
  const bool method = type == APP_SYMBOL_TYPE_USERDEF && desc.category == IEC_SYMBOL_CATEGORY_METHOD;
  if (method) set.nodeClass = 1;
  // For values up to 7 this tests single bits: the lowest permits reading, the next writing.
  // Rights 5 allow a read but no write, and 6 a write but no read.
  ops.read = rights == 1 || rights == 3 || rights == 5 || rights == 7;
  ops.write = rights == 2 || rights == 3 || rights == 6 || rights == 7;
  if (method) {
    ops.write = false;
    // A method is offered for reading because onRead is what executes it, and it is never
    // writable. Here the rights must be exactly 4.
    ops.read = rights == 4;
  }
  std::vector<IecSymbolMetadataTypeReference> references;
  handler().getDlTypeReferences(desc, references);
  std::vector<MetadataTypeReference> refs;
  for (const auto& ref : references) {
    refs.push_back({ref.type, ref.address});
    // An event node can be read but not written, whatever its rights say about writing. The loop
    // goes on, so the remaining references are still listed.
    if (startsWith(ref.type, "eventType")) {
      set.nodeClass = 4;
      ops.write = false;
    }
  }
  set.description = desc.comment;
  set.displayName = getArrayDisplayname(path);
  // These types are mapped to plain numbers, so the unit tells the client how to read them.
  if (type == APP_SYMBOL_TYPE_TIME || type == APP_SYMBOL_TYPE_TIMEOFDAY) set.unit = "ms";
  if (type == APP_SYMBOL_TYPE_LTIME || type == APP_SYMBOL_TYPE_LTIMEOFDAY) set.unit = "ns";
  std::vector<MetadataExtension> extensions;
  if (type == APP_SYMBOL_TYPE_ARRAY) {
    std::string dims;
    getArrayDimensionsString(dims, desc);
    extensions.push_back({"arrayDimensions", dims});
  }
  m_concentrator.generatedMetadata(set, ops, std::move(refs), std::move(extensions), callback);
}

}  // namespace plc::cmp::datalayer
