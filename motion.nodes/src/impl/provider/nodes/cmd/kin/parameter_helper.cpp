/*
 * Converts enum values between the flatbuffers types of the requests and the kernel's command
 * types. Numbers are range checked before a cast or mapped by a switch, so an unknown number
 * becomes an undefined value, or no value in the reverse direction. ParameterHelperT offers the
 * same functions as a table of pointers behind a creatable object.
 */
#include "motion/core/provider_new/nodes/cmd/parameter_helper.h"

#include <new>

#include "kinCmdParams_generated.h"
#include "motion/core/debug_trace.h"
#include "motion/core/provider_new/provider_helper.h"

namespace motion::core::provider_new {

namespace {
// Limits both directions of the meaning conversion, so the two enums must agree number for number
// from 0 up to here.
constexpr std::uint32_t LAST_MEANING = 54;
}

// 54 is still cast, while 55 becomes UNDEF without a trace.
cmd::Meaning ParameterHelper::getMeaning(const fbtypes::Meaning& meaning) {
  const auto value = static_cast<std::uint8_t>(meaning);
  return value <= LAST_MEANING ? static_cast<cmd::Meaning>(value) : cmd::Meaning::UNDEF;
}

// The test runs on 32 bits before the cast: 256 is refused, though cut to eight bits it would be
// 0. A refusal is traced and gives nullopt, which the caller must test for.
std::optional<fbtypes::Meaning> ParameterHelper::getFbtypesMeaning(const cmd::Meaning& meaning) {
  const auto value = static_cast<std::uint32_t>(meaning);
  if (value <= LAST_MEANING) return static_cast<fbtypes::Meaning>(value);
  MOV_TRACE_ERR("Internal parameter helper encountered unsupported meaning %d", static_cast<int>(value));
  return std::nullopt;
}

// Mapped case by case, so the kernel's constants need not share the request's numbering.
cmd::CircleMeaning ParameterHelper::get2dCircleMeaning(const fbtypes::CircleMeaning2d& meaning) {
  switch (static_cast<std::uint8_t>(meaning)) {
    case 0:
      return job::CIRCLE_RADIUS;
    case 1:
      return job::CIRCLE_CP_X;
    case 2:
      return job::CIRCLE_CP_Y;
    case 3:
      return job::CIRCLE_CP_Z;
    case 4:
      return job::CIRCLE_REV;
    default:
      return job::CIRCLE_UNDEF;
  }
}

// The numbers overlap with the 2D ones: 0 is CIRCLE_IP_X here but CIRCLE_RADIUS there, so the
// caller must pick the function by the kind of circle.
cmd::CircleMeaning ParameterHelper::get3dCircleMeaning(const fbtypes::CircleMeaning3d& meaning) {
  switch (static_cast<std::uint8_t>(meaning)) {
    case 0:
      return job::CIRCLE_IP_X;
    case 1:
      return job::CIRCLE_IP_Y;
    case 2:
      return job::CIRCLE_IP_Z;
    default:
      return job::CIRCLE_UNDEF;
  }
}

// Unlike the meanings, 0 is outside the range: 0 and 6 both give UNDEF, 1 to 5 pass.
cmd::AddAttributes ParameterHelper::getAttributes(const fbtypes::AddAttributes& attributes) {
  const auto value = static_cast<std::uint8_t>(attributes);
  return value >= 1 && value <= 5 ? static_cast<cmd::AddAttributes>(value) : cmd::AddAttributes::UNDEF;
}

// Here 0 is valid: 0 to 6 pass and 7 gives UNDEF.
cmd::kin::CmdTargetCOS ParameterHelper::getCoordSys(const fbtypes::CoordSys& cos) {
  const auto value = static_cast<std::uint8_t>(cos);
  return value <= 6 ? static_cast<cmd::kin::CmdTargetCOS>(value) : cmd::kin::CmdTargetCOS::UNDEF;
}

// A converter added to ParameterHelper is reachable through this table only once it has an entry
// here.
ParameterHelperT::ParameterHelperT()
    : getMeaning(&ParameterHelper::getMeaning),
      getFbtypesMeaning(&ParameterHelper::getFbtypesMeaning),
      get2dCircleMeaning(&ParameterHelper::get2dCircleMeaning),
      get3dCircleMeaning(&ParameterHelper::get3dCircleMeaning),
      getAttributes(&ParameterHelper::getAttributes),
      getCoordSys(&ParameterHelper::getCoordSys) {}

// Gives a fresh table, not a copy of this one, and nullptr when memory runs out, since nothrow new
// doesn't throw.
IAmCreatable* ParameterHelperT::createNew() const { return new (std::nothrow) ParameterHelperT(); }

const char* ParameterHelperT::getID() const { return PARAMETER_HELPER_T_ID; }

}  // namespace motion::core::provider_new
