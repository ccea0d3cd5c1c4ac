#pragma once
// Parameter sets of calculation steps: schema copies with typed values and
// mutually exclusive groups, and the common check.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "motion/sync/diag_collector.h"
#include "motion/sync/types.h"

namespace motion::sync {

struct ParamVariant {
  enum Kind : std::uint32_t { INTEGER = 0, DOUBLE = 1, STRING = 2 };
  std::variant<std::int64_t, double, std::string> m_value;
  Unit m_unit = NO_UNIT;

  ParamVariant() : m_value(std::int64_t{0}) {}
  ParamVariant(std::int64_t v, Unit u = NO_UNIT) : m_value(v), m_unit(u) {}
  ParamVariant(int v, Unit u = NO_UNIT) : m_value(std::int64_t{v}), m_unit(u) {}
  ParamVariant(double v, Unit u = NO_UNIT) : m_value(v), m_unit(u) {}
  ParamVariant(std::string v, Unit u = NO_UNIT) : m_value(std::move(v)), m_unit(u) {}
  ParamVariant(const char* v, Unit u = NO_UNIT) : m_value(std::string(v)), m_unit(u) {}
  std::uint32_t kind() const { return static_cast<std::uint32_t>(m_value.index()); }
  const std::int64_t* getInt() const { return std::get_if<std::int64_t>(&m_value); }
  const double* getDouble() const { return std::get_if<double>(&m_value); }
  const std::string* getString() const { return std::get_if<std::string>(&m_value); }
};
// "integer", "double", "string", "UNKNOWN".
[[gnu::visibility("hidden")]] const char* paramKindToString(std::uint32_t kind);

// The schema fixes the kind through the value's alternative; "set" is
// m_set (the schema's value holds the default while unset).
struct SingleParam {
  std::string m_description;
  bool m_mandatory = false;
  ParamVariant m_value;
  bool m_set = false;
  std::optional<ParamVariant> m_value2;
  bool isSet() const { return m_set; }
};

using MutexGroup = std::vector<std::string>;
using MutexSet = std::vector<MutexGroup>;

struct AllCalcStepParam {
  std::map<std::string, SingleParam> m_params;
  std::vector<MutexSet> m_mutexSets;
};

// The set is the schema's two members filled with values: a handler is
// read as its AllCalcStepParam where the mutex sets are needed.
class CalcStepParam : public AllCalcStepParam {
 public:
  CalcStepParam() = default;
  explicit CalcStepParam(const AllCalcStepParam& schema) : AllCalcStepParam(schema) {}
  virtual ~CalcStepParam() = default;

  const std::map<std::string, SingleParam>& getAllParameters() const { return m_params; }
  void clear();
  std::int32_t getMutexGroupIdx(const MutexSet& set, const std::string& name) const;
  MotionResult setParameter(const std::string& name, const ParamVariant& value, IDiagCollector* collector,
                            const std::string& nodeName);
  MotionResult setParameter(const std::string& name, const ParamVariant& value,
                            const std::optional<ParamVariant>& value2 = std::nullopt);
  MotionResult validate(IDiagCollector* collector, const std::string& nodeName = std::string()) const;

 private:
  std::function<void()> m_callback;
};

// Typed reads of a set parameter; null when unknown, unset or another kind.
inline const SingleParam* findParam(const CalcStepParam& param, const std::string& name) {
  const auto& all = param.getAllParameters();
  auto it = all.find(name);
  return it == all.end() ? nullptr : &it->second;
}
inline const std::int64_t* getSetInt(const CalcStepParam& param, const std::string& name) {
  const SingleParam* p = findParam(param, name);
  return (p != nullptr && p->m_set) ? p->m_value.getInt() : nullptr;
}
inline const double* getSetDouble(const CalcStepParam& param, const std::string& name) {
  const SingleParam* p = findParam(param, name);
  return (p != nullptr && p->m_set) ? p->m_value.getDouble() : nullptr;
}

}  // namespace motion::sync
