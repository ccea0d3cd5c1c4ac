/*
 * Looks up kinematics parameters and axis assignments in ParamValues, checks type and range, and
 * reports problems as diagnoses with an address. Typed lookups build on findParameter; the ranged
 * ones then pass through checkRange and clamp the value. A caller can hand the same result
 * variable to several lookups, so it gathers failures while checking goes on; success never resets
 * it. checkForUnknownParameters and checkAxisAssignment also look the other way, for entries that
 * the transformation does not expect.
 */
#include "motion/core/joint_trafo/parameter_helper.h"

#include <algorithm>
#include <cmath>

namespace motion::core::joint_trafo::parameter_helper {

namespace {

constexpr char const* AXIS_ASSIGNMENT_ADDRESS = "/axis-assignment";

bool isParameterError(JntTrafoResult r) {
  return r == JNT_TRAFO_OUT_OF_RANGE || r == JNT_TRAFO_UNKNOWN_PARAM || r == JNT_TRAFO_WRONG_TYPE;
}

template <typename T>
constexpr char const* typeWord();
template <>
constexpr char const* typeWord<double>() {
  return "double";
}
template <>
constexpr char const* typeWord<std::int64_t>() {
  return "integer";
}

}  // namespace

std::string parameterAddress(std::string const& group, std::string const& name) {
  return "/groups/" + group + "/" + name;
}

// Ranks failures: out of range, unknown and wrong type stay once set, anything else is
// overwritten. Missing followed by wrong type ends as wrong type, and a further missing parameter
// does not change that.
void keepResult(JntTrafoResult& result, JntTrafoResult failure) {
  if (!isParameterError(result)) {
    result = failure;
  }
}

// value is written only on success, and no diagnosis is made, so callers can treat absence as
// normal.
JntTrafoResult findParameter(ParamValues const& params, std::string const& group, std::string const& name,
                             ParamValue& value) {
  auto const g = params.params.find(group);
  if (g == params.params.end()) {
    return JNT_TRAFO_PARAM_MISSING;
  }
  auto const p = g->second.find(name);
  if (p == g->second.end()) {
    return JNT_TRAFO_PARAM_MISSING;
  }
  value = p->second;
  return JNT_TRAFO_OK;
}

JntTrafoResult findAxisIndex(ParamValues const& params, std::string const& axisName, std::uint32_t& index) {
  auto const a = params.axisAssignment.find(axisName);
  if (a == params.axisAssignment.end()) {
    return JNT_TRAFO_AXIS_NOT_ASSIGNED;
  }
  index = a->second;
  return JNT_TRAFO_OK;
}

// The index must be below KIN_POSE_ADD_AXES, the number of additional axes in a pose. The local
// copy keeps the caller's index unchanged on either failure.
JntTrafoResult resolveAxisIndex(ParamValues const& params, std::string const& axisName, std::uint32_t& index) {
  std::uint32_t found = 0;
  JntTrafoResult const r = findAxisIndex(params, axisName, found);
  if (r != JNT_TRAFO_OK) {
    return r;
  }
  if (found >= cmd::KIN_POSE_ADD_AXES) {
    return JNT_TRAFO_OUT_OF_RANGE;
  }
  index = found;
  return JNT_TRAFO_OK;
}

char const* getParameterTypeAsString(ParamValue const& value) {
  // The case numbers follow the order of alternatives in the ParamValue variant; reordering or
  // extending that type means changing this switch.
  switch (value.index()) {
    case 0:
      return "double";
    case 1:
      return "integer";
    case 2:
      return "string";
    default:
      return "unknown";
  }
}

// get_if matches the exact alternative without conversion: an integer 5 stored for a double
// parameter is reported as wrong type. On failure value stays as it was, a diagnosis is added and
// result is updated through keepResult.
template <typename T>
JntTrafoResult findParameterWithDiag(ParamValues const& params, std::string const& group, std::string const& name,
                                     T& value, JntTrafoResult& result, IDiagCollector& diag) {
  ParamValue found;
  if (findParameter(params, group, name, found) != JNT_TRAFO_OK) {
    diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_PARAM, parameterAddress(group, name), "Parameter '%s' not set!",
                      name.c_str());
    keepResult(result, JNT_TRAFO_PARAM_MISSING);
    return JNT_TRAFO_PARAM_MISSING;
  }
  T const* typed = std::get_if<T>(&found);
  if (typed == nullptr) {
    diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_PARAM, parameterAddress(group, name),
                      "Expected parameter '%s' as type %s but found %s!", name.c_str(), typeWord<T>(),
                      getParameterTypeAsString(found));
    keepResult(result, JNT_TRAFO_WRONG_TYPE);
    return JNT_TRAFO_WRONG_TYPE;
  }
  value = *typed;
  return JNT_TRAFO_OK;
}

// Absence is silent and yields defaultValue. A parameter that is present goes through the full
// lookup, so a wrong type is still an error, and value does not receive the default then.
template <typename T>
JntTrafoResult findOptionalParameterWithDiag(ParamValues const& params, std::string const& group,
                                             std::string const& name, T& value, T const& defaultValue,
                                             JntTrafoResult& result, IDiagCollector& diag) {
  ParamValue found;
  if (findParameter(params, group, name, found) != JNT_TRAFO_OK) {
    value = defaultValue;
    return JNT_TRAFO_OK;
  }
  return findParameterWithDiag<T>(params, group, name, value, result, diag);
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here; a further type also needs a typeWord specialisation.
template JntTrafoResult findParameterWithDiag<double>(ParamValues const&, std::string const&, std::string const&,
                                                      double&, JntTrafoResult&, IDiagCollector&);
template JntTrafoResult findParameterWithDiag<std::int64_t>(ParamValues const&, std::string const&,
                                                            std::string const&, std::int64_t&, JntTrafoResult&,
                                                            IDiagCollector&);
template JntTrafoResult findOptionalParameterWithDiag<double>(ParamValues const&, std::string const&,
                                                              std::string const&, double&, double const&,
                                                              JntTrafoResult&, IDiagCollector&);
template JntTrafoResult findOptionalParameterWithDiag<std::int64_t>(ParamValues const&, std::string const&,
                                                                    std::string const&, std::int64_t&,
                                                                    std::int64_t const&, JntTrafoResult&,
                                                                    IDiagCollector&);

// Both limits have a slack of 1e-6: for [0; 10], -0.0000005 passes and 10.000002 fails. A failure
// overwrites result directly, whatever it held; success leaves it alone.
bool checkRange(std::string const& group, std::string const& name, double value, JntTrafoResult& result,
                IDiagCollector& diag, double minimum, double maximum) {
  // NaN would pass both comparisons below; it is no valid value of any range.
  if (std::isnan(value) || minimum - 1e-6 > value) {
    diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_BELOW_RANGE, parameterAddress(group, name),
                      "Parameter '%s' expected to be in range [%f; %f]! Value=%e", name.c_str(), minimum, maximum,
                      value);
    result = JNT_TRAFO_OUT_OF_RANGE;
    return false;
  }
  if (maximum + 1e-6 < value) {
    diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_ABOVE_RANGE, parameterAddress(group, name),
                      "Parameter '%s' expected to be in range [%f; %f]! Value=%e", name.c_str(), minimum, maximum,
                      value);
    result = JNT_TRAFO_OUT_OF_RANGE;
    return false;
  }
  return true;
}

// Returns 1 for a usable value, 0 when out of range, otherwise the lookup's result code as int. An
// out-of-range number remains in value, so check the return before using it.
int findAndCheckRangedParameter(ParamValues const& params, std::string const& group, std::string const& name,
                                double& value, JntTrafoResult& result, IDiagCollector& diag, double minimum,
                                double maximum) {
  JntTrafoResult const r = findParameterWithDiag<double>(params, group, name, value, result, diag);
  if (r != JNT_TRAFO_OK) {
    return static_cast<int>(r);
  }
  if (!checkRange(group, name, value, result, diag, minimum, maximum)) {
    return 0;
  }
  // Removes the slack checkRange allows, so 10.0000005 becomes 10 for a maximum of 10. std::clamp
  // requires minimum <= maximum.
  value = std::clamp(value, minimum, maximum);
  return 1;
}

// The default is taken without a range check. There is no return value, so a wrong type or range
// shows only in result and the diagnoses; a wrong type leaves value unchanged, a wrong range
// leaves the configured number in it.
void findAndCheckOptionalRangedParameter(ParamValues const& params, std::string const& group,
                                         std::string const& name, double& value, double defaultValue,
                                         JntTrafoResult& result, IDiagCollector& diag, double minimum,
                                         double maximum) {
  ParamValue found;
  if (findParameter(params, group, name, found) != JNT_TRAFO_OK) {
    value = defaultValue;
    return;
  }
  double const* typed = std::get_if<double>(&found);
  if (typed == nullptr) {
    diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_PARAM, parameterAddress(group, name),
                      "Expected parameter '%s' as type %s but found %s!", name.c_str(), "double",
                      getParameterTypeAsString(found));
    result = JNT_TRAFO_WRONG_TYPE;
    return;
  }
  value = *typed;
  if (checkRange(group, name, value, result, diag, minimum, maximum)) {
    value = std::clamp(value, minimum, maximum);
  }
}

// The minimum 2e-6 lies above the slack of checkRange, so zero is refused, and a value such as
// 1.5e-6 passes and is raised to 2e-6. With zeroAllowed, -0.0000005 passes and becomes 0.
int findAndCheckPositiveParameter(ParamValues const& params, std::string const& group, std::string const& name,
                                  double& value, JntTrafoResult& result, IDiagCollector& diag, bool zeroAllowed) {
  return findAndCheckRangedParameter(params, group, name, value, result, diag, zeroAllowed ? 0.0 : 2e-6, 1e9);
}

// A parameter is known only if group and name match the same description. The loop goes on after a
// hit, so one call reports all unknown parameters.
JntTrafoResult checkForUnknownParameters(ParamValues const& params,
                                         std::vector<CfgParamDescription> const& descriptions,
                                         IDiagCollector& diag) {
  JntTrafoResult result = JNT_TRAFO_OK;
  for (auto const& [group, entries] : params.params) {
    for (auto const& entry : entries) {
      std::string const& name = entry.first;
      bool const known = std::any_of(descriptions.begin(), descriptions.end(), [&](CfgParamDescription const& d) {
        return d.group == group && d.name == name;
      });
      if (!known) {
        diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_PARAM, parameterAddress(group, name),
                          "Parameter '%s' is part of configuration but unknown to the joint trafo!", name.c_str());
        result = JNT_TRAFO_UNKNOWN_PARAM;
      }
    }
  }
  return result;
}

// Works on a copy of the assignment and strikes out each axis it finds, so what remains are
// unknown names. An absent optional axis is no error. Each problem is diagnosed, but the last one
// found sets the result.
JntTrafoResult checkAxisAssignment(ParamValues const& params, std::vector<RequiredAxis> const& axes,
                                   IDiagCollector& diag) {
  std::map<std::string, std::uint32_t> unmatched = params.axisAssignment;
  std::map<std::uint32_t, std::string> byIndex;
  JntTrafoResult result = JNT_TRAFO_OK;
  for (auto const& axis : axes) {
    auto const it = unmatched.find(axis.name);
    if (it != unmatched.end()) {
      std::uint32_t const index = it->second;
      // byIndex keeps the first axis per index: if A and then B map to 2, B is reported as
      // clashing with A.
      auto const holder = byIndex.find(index);
      if (holder != byIndex.end()) {
        diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_AXIS_ASSIGNMENT, AXIS_ASSIGNMENT_ADDRESS,
                          "Axis '%s' and axis '%s' are assigned both to index %u!", axis.name.c_str(),
                          holder->second.c_str(), index);
        result = JNT_TRAFO_AXIS_DOUBLE_ASSIGNED;
      } else {
        byIndex.emplace(index, axis.name);
      }
      // Erased after a clash too, so the loop below does not report the same axis as unknown.
      unmatched.erase(it);
    } else if (axis.mandatory) {
      diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_AXIS_ASSIGNMENT, AXIS_ASSIGNMENT_ADDRESS,
                        "Axis '%s' is not assigned but required!", axis.name.c_str());
      result = JNT_TRAFO_AXIS_NOT_ASSIGNED;
    }
  }
  for (auto const& [name, index] : unmatched) {
    diag.addDiagnosis(DIAG_MAIN_CFG, DIAG_AXIS_ASSIGNMENT, AXIS_ASSIGNMENT_ADDRESS,
                      "Axis '%s' (assigned to index %u) is unknown to the joint transformation!", name.c_str(),
                      index);
    result = JNT_TRAFO_AXIS_NOT_ASSIGNED;
  }
  return result;
}

}  // namespace motion::core::joint_trafo::parameter_helper
