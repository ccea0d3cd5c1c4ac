#pragma once
// Converters between the request tables' enumerations of command
// parameters and the kernel's, and the object through which other motion
// libraries get them from the object factory.

#include <cstdint>
#include <optional>

#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/obj_factory.h"

namespace motion::core::fbtypes {
// As the schema compiler declares them (one byte each).
enum Meaning : std::uint8_t;
enum CircleMeaning2d : std::uint8_t;
enum CircleMeaning3d : std::uint8_t;
enum AddAttributes : std::uint8_t;
enum CoordSys : std::uint8_t;
}  // namespace motion::core::fbtypes

namespace motion::core::provider_new {


struct ParameterHelper {
  static cmd::Meaning getMeaning(const fbtypes::Meaning& meaning);
  // No value (and an error trace) for a meaning outside 0 to 54.
  static std::optional<fbtypes::Meaning> getFbtypesMeaning(const cmd::Meaning& meaning);
  static cmd::CircleMeaning get2dCircleMeaning(const fbtypes::CircleMeaning2d& meaning);
  static cmd::CircleMeaning get3dCircleMeaning(const fbtypes::CircleMeaning3d& meaning);
  static cmd::AddAttributes getAttributes(const fbtypes::AddAttributes& attributes);
  static cmd::kin::CmdTargetCOS getCoordSys(const fbtypes::CoordSys& cos);
};

// The entries' order and signatures are an interface between libraries.
class ParameterHelperT : public IAmCreatable {
 public:
  ParameterHelperT();
  ~ParameterHelperT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  cmd::Meaning (*getMeaning)(const fbtypes::Meaning&);
  std::optional<fbtypes::Meaning> (*getFbtypesMeaning)(const cmd::Meaning&);
  cmd::CircleMeaning (*get2dCircleMeaning)(const fbtypes::CircleMeaning2d&);
  cmd::CircleMeaning (*get3dCircleMeaning)(const fbtypes::CircleMeaning3d&);
  cmd::AddAttributes (*getAttributes)(const fbtypes::AddAttributes&);
  cmd::kin::CmdTargetCOS (*getCoordSys)(const fbtypes::CoordSys&);
};

}  // namespace motion::core::provider_new
