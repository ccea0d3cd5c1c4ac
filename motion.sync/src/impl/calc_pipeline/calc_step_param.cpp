/*
 * Stores a calculation step's parameters by name and checks them before a pipeline becomes valid.
 * The setters fill only entries that already exist and insist on the kind of the stored value,
 * which thus also serves as the type declaration. validate then works on the set marks: first
 * number limits, then mutual exclusion, and last the mandatory entries left out.
 */
#include "motion/sync/calc_step_param.h"

#include <cmath>

namespace motion::sync {

const char* paramKindToString(std::uint32_t kind) {
  switch (kind) {
    case ParamVariant::INTEGER: return "integer";
    case ParamVariant::DOUBLE: return "double";
    case ParamVariant::STRING: return "string";
    default: return "UNKNOWN";
  }
}

// Drops only the set marks. The values stay because setParameter compares the kind of a new value
// with the stored one.
void CalcStepParam::clear() {
  for (auto& [name, param] : m_params) {
    param.m_set = false;
  }
}

// With the set {{a, b}, {c}}, b gives 0, c gives 1 and an unlisted name gives -1.
std::int32_t CalcStepParam::getMutexGroupIdx(const MutexSet& set, const std::string& name) const {
  for (std::size_t g = 0; g < set.size(); ++g) {
    for (const auto& member : set[g]) {
      if (member == name) return static_cast<std::int32_t>(g);
    }
  }
  return -1;
}

MotionResult CalcStepParam::setParameter(const std::string& name, const ParamVariant& value,
                                         IDiagCollector* collector, const std::string& nodeName) {
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    if (collector != nullptr) collector->addDiagnosis(diag::PARAM_UNKNOWN, nodeName, "Parameter: '%s'", name.c_str());
    return result::E_PARAM_NAME;
  }
  if (it->second.m_value.kind() != value.kind()) {
    if (collector != nullptr) {
      collector->addDiagnosis(diag::PARAM_KIND, nodeName, "Expected: %s; Found: %s",
                              paramKindToString(it->second.m_value.kind()), paramKindToString(value.kind()));
    }
    return result::E_PARAM_TYPE;
  }
  it->second.m_value = value;
  it->second.m_set = true;
  return result::OK;
}

MotionResult CalcStepParam::setParameter(const std::string& name, const ParamVariant& value,
                                         const std::optional<ParamVariant>& value2) {
  auto it = m_params.find(name);
  if (it == m_params.end()) return result::E_PARAM_NAME;
  if (it->second.m_value.kind() != value.kind()) return result::E_PARAM_TYPE;
  it->second.m_value = value;
  it->second.m_set = true;
  // An empty value2 wipes the second value of an earlier call.
  it->second.m_value2 = value2;
  return result::OK;
}

MotionResult CalcStepParam::validate(IDiagCollector* collector, const std::string& nodeName) const {
  constexpr std::uint32_t MAIN = diag::MAIN_VALIDATION;
  constexpr double LIMIT = 1e15;
  for (const auto& [name, param] : m_params) {
    // Unset entries are skipped, whatever value they still hold. The bounds themselves pass, so
    // 1e15 is accepted.
    const double* v = param.m_set ? param.m_value.getDouble() : nullptr;
    if (v == nullptr) continue;
    const char* text = nullptr;
    // NaN has to be tested first, since isfinite is false for it as well and it would be reported
    // as infinite.
    if (std::isnan(*v)) {
      text = "is not a number";
    } else if (!std::isfinite(*v)) {
      text = "is infinite";
    } else if (*v < -LIMIT) {
      text = "less than default numerical limit";
    } else if (*v > LIMIT) {
      text = "greater than default numerical limit";
    }
    if (text != nullptr) {
      if (collector != nullptr) {
        collector->addDiagnosis(MAIN, diag::PARAM_VALUE, nodeName + "/" + name, "%s %s", name.c_str(), text);
      }
      return result::E_PARAM_VALUE;
    }
  }
  // For the set {{a}, {b, c}} with a set, active becomes 0 and b and c are excused, so they may
  // stay unset even if mandatory. Setting b as well ends in E_MUTEX, while b and c together are
  // fine because they share group 1. If nothing of a set is given, it excuses nobody.
  std::map<std::string, bool> excused;
  for (const MutexSet& set : m_mutexSets) {
    std::int32_t active = -1;
    std::string first;
    for (const auto& [name, param] : m_params) {
      if (!param.m_set) continue;
      const std::int32_t group = getMutexGroupIdx(set, name);
      if (group < 0) continue;
      if (active < 0) {
        active = group;
        first = name;
      } else if (group != active) {
        if (collector != nullptr) {
          collector->addDiagnosis(MAIN, diag::PARAM_MUTEX, nodeName + "/" + name,
                                  "Parameters %s and %s exclude each other!", first.c_str(), name.c_str());
        }
        return result::E_MUTEX;
      }
    }
    if (active >= 0) {
      for (std::size_t g = 0; g < set.size(); ++g) {
        if (static_cast<std::int32_t>(g) == active) continue;
        for (const auto& member : set[g]) excused[member] = true;
      }
    }
  }
  for (const auto& [name, param] : m_params) {
    if (!param.m_set && param.m_mandatory && excused.find(name) == excused.end()) {
      if (collector != nullptr) {
        collector->addDiagnosis(MAIN, diag::PARAM_MANDATORY, nodeName + "/" + name, "Parameter %s not set!",
                                name.c_str());
      }
      return result::E_MANDATORY_NOT_SET;
    }
  }
  return result::OK;
}

}  // namespace motion::sync
