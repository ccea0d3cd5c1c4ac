/*
 * Shared helpers with which the transformations fill their parameter and axis descriptions and
 * read parameter sets. The reading side never stops at an error: readDouble passes failures to
 * record, which keeps the earliest one, so a caller can run many steps and return a single result.
 */
#include "trafo_rules.h"

#include <variant>

#include "motion/core/joint_trafo/parameter_helper.h"

namespace motion::robotics::joint_trafo::trafo_rules {

// Later failures and successes leave first untouched, so the order of the calls decides which
// failure is reported.
void record(jt::JntTrafoResult& first, jt::JntTrafoResult r) {
  if (jt::isFailure(r) && !jt::isFailure(first)) {
    first = r;
  }
}

void readDouble(jt::ParamValues const& params, std::string const& group, char const* name, double& member,
                jt::JntTrafoResult& first) {
  jt::ParamValue v;
  if (jt::parameter_helper::findParameter(params, group, name, v) != jt::JNT_TRAFO_OK) {
    record(first, jt::JNT_TRAFO_PARAM_MISSING);
    return;
  }
  // get_if gives null unless the variant holds exactly a double, so an integer value is refused,
  // not converted.
  double const* d = std::get_if<double>(&v);
  if (d == nullptr) {
    record(first, jt::JNT_TRAFO_WRONG_TYPE);
    return;
  }
  member = *d;
}

jt::CfgParamDescription geometryParameter(std::string const& picture, std::string const& docu, std::string const& group,
                                          char const* name, char const* description, char const* subGroup,
                                          bool rotational, bool mandatory) {
  jt::CfgParamDescription p;
  p.name = name;
  p.description = description;
  // For the name "l1" the link ends in "#id_l1", so the names must match the ids in the drawing.
  p.image = picture + "#id_" + name;
  p.docuLink = docu + "_geometry";
  p.group = group;
  p.unitObjType = rotational ? motion::core::UNIT_OBJ_ROTATIONAL : motion::core::UNIT_OBJ_LINEAR;
  p.unitValueType = motion::core::UnitValueType::POSITION;
  p.varType = jt::CFG_VAR_DOUBLE;
  p.extraFlag = mandatory;
  p.subGroup = subGroup;
  return p;
}

jt::RequiredAxis requiredAxis(std::string const& picture, std::string const& docu, char const* name,
                              char const* description, jt::AxisType axisType) {
  jt::RequiredAxis a;
  a.name = name;
  a.description = description;
  a.image = picture + "#id_" + name;
  a.docuLink = docu + "_joints";
  a.axisType = axisType;
  a.mandatory = true;
  return a;
}

}  // namespace motion::robotics::joint_trafo::trafo_rules
