#pragma once
// Pieces shared by the system configuration nodes: the default records the
// nodes start from, unit lookups of the tables, the checks that a whole
// collection passes before a store is emptied, and the answers with the
// system configuration's diagnosis pair.

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/motion_constants.h"
#include "motion/core/unit_helper.h"
#include "provider/nodes/cfg/templates/node_cfg_fb.h"

namespace motion::core::provider_new::sys_cfg {

namespace dl = comm::datalayer;
using DlResult = comm::datalayer::DlResult;
using Variant = comm::datalayer::Variant;
using ResponseCallback = NodeBase::ResponseCallback;

// Answers with the diagnosis pair of the system configuration nodes.
// C variadic, so that the compiler checks every call's format.
[[gnu::visibility("hidden")]] __attribute__((format(printf, 3, 4))) inline DlResult answer(
    const ResponseCallback& callback, DlResult result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProviderHelper::sendDlErrorResponseV(callback, result, MAIN_DIAG_SYS_CFG, DETAIL_DIAG_DEFAULT, format, args);
  va_end(args);
  return result;
}

// Keeps the first answer of an element until the store holds again what it
// held before the refused write: a caller may look at the store as soon as
// it has the answer. An empty callback stays silent.
class HeldAnswer {
 public:
  explicit HeldAnswer(const ResponseCallback& to) : m_to(to) {}
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;

  ResponseCallback callback() {
    if (!m_to) return {};
    return [this](DlResult result, const Variant* value) {
      if (m_held) return;
      m_held = true;
      m_result = result;
      m_hasValue = value != nullptr;
      if (value != nullptr) m_value = *value;
    };
  }
  void forward() {
    if (!m_held || !m_to) return;
    m_held = false;
    m_to(m_result, m_hasValue ? &m_value : nullptr);
  }

 private:
  const ResponseCallback& m_to;
  bool m_held = false;
  DlResult m_result = dl::DL_OK;
  bool m_hasValue = false;
  Variant m_value;
};

// The system configuration once the kernel's interfaces are known; answers
// and gives null when they are not.
// Every create, write and read of a set starts from this record.
template <typename Record>
[[gnu::visibility("hidden")]] Record defaultRecord();

inline cfg::ISysCfg* systemCfg(NodeBase& node, const ResponseCallback& callback) {
  if (!node.fillPointers(callback, true)) return nullptr;
  cfg::ISysCfg* config = nullptr;
  const DlResult result = node.getObjectCfg(node_tree::MOTION_CFG, config);
  if (static_cast<int32_t>(result) < 0 || config == nullptr) {
    ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, MAIN_DIAG_INTERFACE, 0x0C560270u, "%s", "");
    return nullptr;
  }
  return config;
}

// A read that carries a value. A read without one arrives as null; any value
// that is given, an empty one too, must be a table of the node.
inline bool hasRequest(const Variant* request) { return request != nullptr; }

inline std::string lastSegment(const std::string& address) {
  std::string last;
  ProviderHelper::getLastSubNodeOfAddress(address, last);
  return last;
}

// The set name of a per-field address: the element after "/sets/".
inline std::string setNameOf(const std::string& address) {
  std::string name;
  if (!ProviderHelper::extractWildcardContentFromAddress(address, node_tree::SETS, name)) name.clear();
  return name;
}

inline const char* kindWord(UnitObjType kind) {
  switch (kind) {
    case UNIT_OBJ_LINEAR:
      return "linear";
    case UNIT_OBJ_ROTATIONAL:
      return "rotational";
    case UNIT_OBJ_ANY:
      return "linear+rotational";
  }
  return "invalid";
}

// A unit by its abbreviation that fits a position value of the kind.
inline bool fittingUnit(const char* text, UnitObjType kind, Unit& unit) {
  Unit found{};
  if (text == nullptr || !UnitHelper::stringToEnum(text, found)) return false;
  if (!UnitHelper::validateUnit(kind, UnitValueType::POSITION, found)) return false;
  unit = found;
  return true;
}

// A value vector of at most `count` doubles converted into the entries'
// units; entries beyond the vector keep 0. A longer vector is refused.
template <typename Entry>
[[gnu::visibility("hidden")]] bool valuesToSI(const flatbuffers::Vector<double>* values, Entry* entries, std::size_t count, UnitObjType kind) {
  if (values == nullptr) return true;
  if (values->size() > count) return false;
  for (flatbuffers::uoffset_t i = 0; i < values->size(); ++i) {
    double si = 0.0;
    if (!UnitHelper::convertToSI(kind, UnitValueType::POSITION, values->Get(i), entries[i].unit, si)) return false;
    entries[i].value = si;
  }
  return true;
}

// The units of a table: absent gives every entry the default unit; present
// must name exactly `count` fitting units.
template <typename Entry>
[[gnu::visibility("hidden")]] bool unitsOf(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* units, Entry* entries,
             std::size_t count, UnitObjType kind, Unit fallback, bool required) {
  if (units == nullptr) {
    if (required) return false;
    for (std::size_t i = 0; i < count; ++i) entries[i].unit = fallback;
    return true;
  }
  if (units->size() != count) return false;
  for (flatbuffers::uoffset_t i = 0; i < units->size(); ++i) {
    // The whole text names the unit: one with a zero byte inside names none.
    const flatbuffers::String* text = units->Get(i);
    if (std::strlen(text->c_str()) != text->size()) return false;
    Unit unit{};
    if (!fittingUnit(text->c_str(), kind, unit)) return false;
    entries[i].unit = unit;
  }
  return true;
}

// Entries to values in their units and the units' abbreviations; stops at
// the first entry that does not convert.
template <typename Entry>
[[gnu::visibility("hidden")]] bool entriesToVectors(const Entry* entries, std::size_t count, UnitObjType kind, std::vector<double>& values,
                      std::vector<std::string>& units) {
  values.clear();
  units.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const char* text = UnitHelper::unitToString(entries[i].unit);
    double shown = 0.0;
    if (text == nullptr ||
        !UnitHelper::convertFromSI(kind, UnitValueType::POSITION, entries[i].value, entries[i].unit, shown)) {
      return false;
    }
    values.push_back(shown);
    units.emplace_back(text);
  }
  return true;
}

[[gnu::visibility("hidden")]] inline flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> stringVector(
    flatbuffers::FlatBufferBuilder& builder, const std::vector<std::string>& texts) {
  std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;
  offsets.reserve(texts.size());
  for (const auto& text : texts) offsets.push_back(builder.CreateString(text));
  return builder.CreateVector(offsets);
}

// Per-field access of one group of entries of a set, shared by the
// coordinate-system and tool data sets: the entries the kernel gave for
// the set `name` (none: no such set). `word` is the kind's word in the
// traces ("PCS", "CCS", "BeltCS", "tool data").
template <typename Entries>
[[gnu::visibility("hidden")]] DlResult entryValues(const Entries& entries, const std::string& name, UnitObjType kind, const char* word,
                     const char* field, double* out, std::size_t count) {
  if (!entries) return dl::DL_INVALID_ADDRESS;
  for (std::size_t i = 0; i < count; ++i) {
    if (!UnitHelper::convertFromSI(kind, UnitValueType::POSITION, entries.get()[i].value, entries.get()[i].unit,
                                   out[i])) {
      MOV_TRACE_ERR("Invalid unit %u for %s set %s, %s[%u] configured...", static_cast<unsigned>(entries.get()[i].unit),
                    word, name.c_str(), field, static_cast<unsigned>(i));
      return dl::DL_SUBMODULE_FAILURE;
    }
  }
  return dl::DL_OK;
}

template <typename Entry, std::size_t N, typename Entries, typename Setter>
[[gnu::visibility("hidden")]] DlResult setEntryValues(const Entries& entries, const double* values, const std::string& name, UnitObjType kind,
                        const char* word, const char* field, const char* writeError, Setter set) {
  if (!entries) return dl::DL_INVALID_ADDRESS;
  Entry fresh[N];
  for (std::size_t i = 0; i < N; ++i) {
    fresh[i] = entries.get()[i];
    double si = 0.0;
    if (!UnitHelper::convertToSI(kind, UnitValueType::POSITION, values[i], fresh[i].unit, si)) {
      MOV_TRACE_ERR("Invalid unit %u for %s set %s, %s[%u] configured...", static_cast<unsigned>(fresh[i].unit), word,
                    name.c_str(), field, static_cast<unsigned>(i));
      return dl::DL_SUBMODULE_FAILURE;
    }
    fresh[i].value = si;
  }
  if (!set(name, fresh)) {
    MOV_TRACE_ERR("%s", writeError);
    return dl::DL_SUBMODULE_FAILURE;
  }
  return dl::DL_OK;
}

template <typename Entries>
[[gnu::visibility("hidden")]] DlResult entryUnits(const Entries& entries, const std::string& name, const char* word, const char* field,
                    std::vector<std::string>& out, std::size_t count) {
  if (!entries) return dl::DL_INVALID_ADDRESS;
  out.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const char* text = UnitHelper::unitToString(entries.get()[i].unit);
    if (text == nullptr) {
      MOV_TRACE_ERR("Invalid unit %u for %s set %s, %s[%u] configured...", static_cast<unsigned>(entries.get()[i].unit),
                    word, name.c_str(), field, static_cast<unsigned>(i));
      return dl::DL_SUBMODULE_FAILURE;
    }
    out.emplace_back(text);
  }
  return dl::DL_OK;
}

template <typename Entry, std::size_t N, typename Entries, typename Setter>
[[gnu::visibility("hidden")]] DlResult setEntryUnits(const Entries& entries, const std::vector<std::string>& units, const std::string& name,
                       UnitObjType kind, const char* word, const char* field, const char* writeError, Setter set) {
  if (!entries) return dl::DL_INVALID_ADDRESS;
  if (units.size() != N) return dl::DL_INVALID_VALUE;
  Entry fresh[N];
  for (std::size_t i = 0; i < N; ++i) {
    fresh[i] = entries.get()[i];
    Unit unit{};
    if (!UnitHelper::stringToEnum(units[i].c_str(), unit)) {
      MOV_TRACE_ERR("Unsupported unit %u for %s set %s, %s[%u] given...", static_cast<unsigned>(fresh[i].unit), word,
                    name.c_str(), field, static_cast<unsigned>(i));
      return dl::DL_SUBMODULE_FAILURE;
    }
    if (!UnitHelper::validateUnit(kind, UnitValueType::POSITION, unit)) {
      const char* longName = UnitHelper::unitToNameString(unit);
      MOV_TRACE_ERR("Invalid unit %s (%s) for %s set %s, %s[%u] given (required: %s position)",
                    longName != nullptr ? longName : "", units[i].c_str(), word, name.c_str(), field,
                    static_cast<unsigned>(i), kindWord(kind));
      return dl::DL_SUBMODULE_FAILURE;
    }
    fresh[i].unit = unit;  // the stored quantity stays
  }
  if (!set(name, fresh)) {
    MOV_TRACE_ERR("%s", writeError);
    return dl::DL_SUBMODULE_FAILURE;
  }
  return dl::DL_OK;
}

// The set-node metadata: class and operations by whether the address is
// the collection, the named element checked first, and the address turned
// into the member's type address.
struct CollectionMeta {
  const char* collection;  // e.g. "motion/cfg/coord-systems/pcs/sets"
  const char* prefix;      // e.g. "/cfg/coord-systems/pcs/sets/"
  const char* segment;     // "sets" or "groups"
};

[[gnu::visibility("hidden")]] inline std::string elementName(const std::string& address, const CollectionMeta& meta) {
  std::string name = lastSegment(address);
  const std::string twice = std::string(meta.segment) + "/" + meta.segment;
  if (name == meta.segment && address.find(twice) == std::string::npos) name.clear();
  return name;
}

[[gnu::visibility("hidden")]] inline std::string typeSource(const std::string& address, const std::string& name, const CollectionMeta& meta) {
  std::string copy = address;
  const std::string needle = std::string(meta.prefix) + name;
  for (std::size_t at = copy.find(needle); at != std::string::npos; at = copy.find(needle)) {
    const std::size_t from = at + std::string(meta.prefix).size();
    const std::size_t length = std::min(name.size() + 1, copy.size() - from);
    copy.erase(from, length);
  }
  return copy;
}

}  // namespace motion::core::provider_new::sys_cfg
