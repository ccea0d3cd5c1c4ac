/*
 * Translates meanings between the points schema and the motion core through function pointers of
 * the kernel's parameter helper, fetched anew from the frame for each call.
 */
#include "fb_meaning.h"

#include "motion/core/provider_new/nodes/cmd/parameter_helper.h"
#include "motion/robotics/frame.h"

namespace motion::robotics::provider::fb_meaning {

namespace {
// Null when the frame has no helper or one of another type; both translations then return false.
const motion::core::provider_new::ParameterHelperT* parameterHelper() {
  return dynamic_cast<const motion::core::provider_new::ParameterHelperT*>(Frame::getInstance().getParameterHelper());
}
}  // namespace

bool toCmdMeaning(std::int8_t schemaMeaning, motion::core::cmd::Meaning& out) {
  const auto* h = parameterHelper();
  if (h == nullptr || h->getMeaning == nullptr) return false;
  // The step through uint8_t keeps the bit pattern: a schema byte of -56 becomes 200, not a
  // negative enum value.
  const auto value = static_cast<motion::core::fbtypes::Meaning>(static_cast<std::uint8_t>(schemaMeaning));
  out = h->getMeaning(value);
  return true;
}

bool toSchemaMeaning(motion::core::cmd::Meaning meaning, std::optional<std::int8_t>& out) {
  const auto* h = parameterHelper();
  if (h == nullptr || h->getFbtypesMeaning == nullptr) return false;
  const std::optional<motion::core::fbtypes::Meaning> value = h->getFbtypesMeaning(meaning);
  // Cleared first, so that a value left from an earlier call does not pass for a result. On the
  // way back 200 becomes -56 again.
  out.reset();
  if (value) out = static_cast<std::int8_t>(static_cast<std::uint8_t>(*value));
  return true;
}

}  // namespace motion::robotics::provider::fb_meaning
