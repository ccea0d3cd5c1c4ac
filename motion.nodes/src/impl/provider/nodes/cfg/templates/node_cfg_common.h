#pragma once
// Shared pieces of the configuration value nodes: the type names of the
// error texts, reading a written text safely, and a callback that tells
// whether a helper has already answered the request.

#include <cstring>
#include <memory>
#include <string>

#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"

namespace motion::core::provider_new {

inline constexpr std::uint32_t DETAIL_DIAG_WRITE_FAILED = 0x0C57010E;
inline constexpr std::uint32_t DETAIL_DIAG_RUNNING = 0x0C560203;
inline constexpr std::uint32_t DETAIL_DIAG_OBJ_NOT_FOUND = 0x0C560201;
inline constexpr std::uint32_t DETAIL_DIAG_SEARCH_NODE = 0x0C560291;
inline constexpr std::uint32_t DETAIL_DIAG_ELEMENT_NOT_FOUND = 0x0C5602A2;
inline constexpr std::uint32_t DETAIL_DIAG_STATE = 0x0C5602A0;

// Names of the value types as the configuration nodes' texts give them.
inline const char* cfgTypeName(comm::datalayer::VariantType type) {
  static const char* const names[] = {
      "unknown", "bool8",   "int8",     "uint8",       "int16",   "uint16",     "int32",  "uint32",
      "int64",   "uint64",  "float",    "double",      "string",  "arbool8",    "arint8", "aruint8",
      "arint16", "aruint16", "arint32", "aruint32",    "arint64", "aruint64",   "arfloat", "ardouble",
      "arstring", "raw",    "flatbuffers", "timestamp", "artimestamp", "empty"};
  const auto index = static_cast<int>(type);
  return index >= 0 && index < static_cast<int>(sizeof names / sizeof names[0]) ? names[index] : "";
}

// The text of a string value, never read beyond its buffer: a text without
// terminating zero ends at the buffer's end.
[[gnu::visibility("hidden")]] inline std::string variantText(const comm::datalayer::Variant& data) {
  const auto* bytes = static_cast<const char*>(data.getData());
  if (bytes == nullptr || data.getSize() == 0) return {};
  const void* end = std::memchr(bytes, 0, data.getSize());
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes)
                                            : data.getSize();
  return std::string(bytes, length);
}

// Wraps a callback and records whether it was called, so that a node sends
// no second answer after a helper that answered and still reported failure.
class [[gnu::visibility("hidden")]] AnswerTracker {
 public:
  explicit AnswerTracker(const NodeBase::ResponseCallback& callback)
      : m_answered(std::make_shared<bool>(false)),
        m_callback([answered = m_answered, &callback](comm::datalayer::DlResult r,
                                                        const comm::datalayer::Variant* v) {
          if (*answered) return;
          *answered = true;
          callback(r, v);
        }) {}
  const NodeBase::ResponseCallback& callback() const { return m_callback; }
  bool answered() const { return *m_answered; }

 private:
  std::shared_ptr<bool> m_answered;
  NodeBase::ResponseCallback m_callback;
};

// The node's record: the three texts of the given one, class Variable and
// the given operations.
[[gnu::visibility("hidden")]] inline MetaDataInfo variableInfo(const MetaDataInfo& info, std::uint32_t flags = 3) {
  MetaDataInfo out;
  out.description = info.description;
  out.descriptionUrl = info.descriptionUrl;
  out.bfbsPath = info.bfbsPath;
  out.nodeClass = 3;
  out.flags = flags;
  return out;
}

}  // namespace motion::core::provider_new

#include "motion/core/unit_helper.h"

namespace motion::core::provider_new {

// The value kind of nodes without a unit.
inline constexpr UnitValueType NO_UNIT_VALUE_TYPE = static_cast<UnitValueType>(9);

// The unit text of a node's metadata: for a unit sub-node the abbreviation
// of the unit the last address segment names (the segment itself when it
// names none), else the object's standard unit of the value kind, else none.
[[gnu::visibility("hidden")]] inline std::string cfgUnitText(NodeBaseUnits& node, const std::string& address, UnitValueType valueType,
                               bool unitFromAddress, bool kinPosUnit) {
  std::string text;
  if (unitFromAddress) {
    std::string segment;
    ProviderHelper::getLastSubNodeOfAddress(address, segment);
    // A segment that names no unit is shown as it stands.
    text = segment;
    Unit unit{};
    if (UnitHelper::uriStringToEnum(segment.c_str(), unit)) {
      const char* abbreviation = UnitHelper::unitToString(unit);
      if (abbreviation != nullptr) text = abbreviation;
    }
    return text;
  }
  if (valueType != NO_UNIT_VALUE_TYPE) {
    node.getStandardUnit(address, valueType, text, kinPosUnit);
  }
  return text;
}

// Browsing a unit sub-node lists the unit names possible in its last
// segment: those of the addressed object's kind for the value kind.
[[gnu::visibility("hidden")]] inline void browseUnitNames(NodeBaseUnits& node, const std::string& address, UnitValueType valueType,
                            const NodeBase::ResponseCallback& callback) {
  Unit unit{};
  UnitObjType objType{};
  if (!node.getStandardUnit(address, valueType, unit, objType, callback)) return;
  const std::vector<std::string> names = UnitHelper::getAvailableUnitsURI(objType, valueType);
  comm::datalayer::Variant value;
  value.setValue(names);
  callback(comm::datalayer::DL_OK, &value);
}

}  // namespace motion::core::provider_new
