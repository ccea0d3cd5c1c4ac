/*
 * Answers which process data items a drive or an encoder may map, which it must map, and how a
 * given item is grouped. The item lists are fixed per category and copied out by pick, whereas the
 * group and the required flag are looked up in tables that AxisProfileFactory fills for a category
 * and a type. The required checks therefore consult the factory tables, not the mandatory lists
 * kept here.
 */
#include "comm/axisprofile/axisprofile_constants.h"
#include "comm/axisprofile/category_adapter.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/profile_factory.h"

namespace comm::axisprofile {

namespace category_drive {
namespace {
// Takes in the IDs from IN_STATUSWORD to IN_SAFETY_STATUS, both included, and so relies on their
// numeric order: an enumerator added between them joins the list by itself, one added after them
// does not.
const std::vector<InputMappingValueID> AVAILABLE_INPUT_MAPPING = [] {
  std::vector<InputMappingValueID> ids;
  for (uint32_t id = IN_STATUSWORD; id <= IN_SAFETY_STATUS; ++id) ids.push_back(static_cast<InputMappingValueID>(id));
  return ids;
}();
// Listed one by one, so a new output has to be added here before it is offered for drives.
const std::vector<OutputMappingValueID> AVAILABLE_OUTPUT_MAPPING = {OUT_CONTROLWORD,           OUT_POSITION,
                                                        OUT_VELOCITY,              OUT_TORQUE_FORCE,
                                                        OUT_TORQUE_HIGH_VEL_LIMIT, OUT_TORQUE_LOW_VEL_LIMIT,
                                                        OUT_OPMODE};
const std::vector<InputMappingValueID> MANDATORY_INPUT_MAPPING = {IN_STATUSWORD};
const std::vector<OutputMappingValueID> MANDATORY_OUTPUT_MAPPING = {OUT_CONTROLWORD};
}  // namespace
}  // namespace category_drive

namespace {
constexpr const char* WRONG_CATEGORY = "Profile category not right,It should be CATEGORY_ENCODER or CATEGORY_DRIVE!";

// Copies the chosen list over out, replacing earlier content. A category other than the two leaves
// out unchanged and returns APR_INVALID_ARGUMENT. Function and line come from the caller, so the
// trace names the public method and not this helper.
template <typename Id>
AxisProfileResult pick(AxisProfileCategory category, const std::vector<Id>& drive, const std::vector<Id>& encoder,
                       std::vector<Id>& out, const char* function, int line) {
  if (category == CATEGORY_DRIVE) {
    out = drive;
    return APR_OK;
  }
  if (category == CATEGORY_ENCODER) {
    out = encoder;
    return APR_OK;
  }
  traceWrite(TRACE_ERROR, "category_mapping_helper", function, line, "%s", WRONG_CATEGORY);
  return APR_INVALID_ARGUMENT;
}

// Builds a fresh table on each call and then searches it, so repeated queries repeat that work. An
// ID that is not in the table comes back as GROUP_BASE and not required, which a caller cannot
// tell from a listed item with those values.
MappingCfgInfo lookup(bool input, AxisProfileCategory category, AxisProfileType type, uint32_t id) {
  if (input) {
    InputMappingTable table;
    AxisProfileFactory::getInputMappingValueIDList(table, category, type);
    const auto it = table.find(static_cast<InputMappingValueID>(id));
    return it != table.end() ? it->second : MappingCfgInfo{GROUP_BASE, false};
  }
  // The same steps as for inputs, repeated because the two tables have different types.
  OutputMappingTable table;
  AxisProfileFactory::getOutputMappingValueIDList(table, category, type);
  const auto it = table.find(static_cast<OutputMappingValueID>(id));
  return it != table.end() ? it->second : MappingCfgInfo{GROUP_BASE, false};
}
}  // namespace

AxisProfileResult CategoryMappingHelper::getAvailableInputMappingItems(AxisProfileCategory category,
                                                                      std::vector<InputMappingValueID>& out) {
  return pick(category, category_drive::AVAILABLE_INPUT_MAPPING, category_encoder::AVAILABLE_INPUT_MAPPING, out,
              __func__, 55);
}
AxisProfileResult CategoryMappingHelper::getAvailableOutputMappingItems(AxisProfileCategory category,
                                                                       std::vector<OutputMappingValueID>& out) {
  return pick(category, category_drive::AVAILABLE_OUTPUT_MAPPING, category_encoder::AVAILABLE_OUTPUT_MAPPING, out,
              __func__, 72);
}
AxisProfileResult CategoryMappingHelper::getMandatoryInputMappingItems(AxisProfileCategory category,
                                                                      std::vector<InputMappingValueID>& out) {
  return pick(category, category_drive::MANDATORY_INPUT_MAPPING, category_encoder::MANDATORY_INPUT_MAPPING, out,
              __func__, 117);
}
AxisProfileResult CategoryMappingHelper::getMandatoryOutputMappingItems(AxisProfileCategory category,
                                                                       std::vector<OutputMappingValueID>& out) {
  return pick(category, category_drive::MANDATORY_OUTPUT_MAPPING, category_encoder::MANDATORY_OUTPUT_MAPPING, out,
              __func__, 134);
}
// False can mean that the item is optional or that it is not listed for this category and type.
bool CategoryMappingHelper::checkInputMappingItemRequired(AxisProfileCategory category, AxisProfileType type,
                                                          InputMappingValueID id) {
  return lookup(true, category, type, id).required;
}
bool CategoryMappingHelper::checkOutputMappingItemRequired(AxisProfileCategory category, AxisProfileType type,
                                                           OutputMappingValueID id) {
  return lookup(false, category, type, id).required;
}
// GROUP_BASE is also the answer for an item that is not listed.
MappingGroup CategoryMappingHelper::getInputMappingGroup(AxisProfileCategory category, AxisProfileType type,
                                                         InputMappingValueID id) {
  return lookup(true, category, type, id).group;
}
MappingGroup CategoryMappingHelper::getOutputMappingGroup(AxisProfileCategory category, AxisProfileType type,
                                                          OutputMappingValueID id) {
  return lookup(false, category, type, id).group;
}

}  // namespace comm::axisprofile
