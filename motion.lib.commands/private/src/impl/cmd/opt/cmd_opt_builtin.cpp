/*
 * Registers the built-in kinematics options with the option factory, each with its name, create
 * callback, accepting command groups and permitted duration forms. buildCmdType() builds the same
 * kind of key from an option's number, so both sides depend on identical names. The callbacks
 * create through newOrNull(), so a lack of memory shows as a null option and not as an exception.
 */
#include "motion/core/cmd/opt/cmd_opt_builtin.h"

#include <new>

#include "impl/cmd/new_or_null.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"

namespace motion::core::cmd {

// ---- the table -------------------------------------------------------------------

namespace {
// The create callback of a built-in option class without arguments. An
// option that could not be made is refused by the factory (null option).
template <typename Option>
CreateCmdOptionFn creatorOf() {
  // Fits only options that can be built without arguments; those that need one use the mcs and pcs
  // helpers below.
  return [](GenericCmdOption*& option, std::string&) -> CmdResult {
    option = newOrNull<Option>();
    return STS_OK;
  };
}
}  // namespace

// Single registration results are dropped, so one refusal does not stop the rest and the answer is
// STS_OK in any case.
CmdResult GenericCmdOptionFactory::registerCoreCmdOpt() {
  static const std::string PCS = "KinMotionPCSCommandsGroup";
  static const std::string Coords = "KinMotionCoordsCommandsGroup";
  static const std::string Async = "KinMotionCoordsAsyncCommandsGroup";
  static const std::string Jog = "KinMotionJogCommandsGroup";
  static const std::string MCS = "AllKinMCSCommandsGroup";
  using P = CmdOptPermType;
  // Only Blend and FeedGroup take this list and so may also apply once; the other options can only
  // be switched on or off lastingly.
  const std::vector<P> all = {P::Once, P::PermOn, P::PermOff};
  const std::vector<P> perm = {P::PermOn, P::PermOff};
  // One class serves three options, told apart by the number. It is captured by value because the
  // callback is used after this function has returned.
  auto mcs = [](std::uint32_t type) -> CreateCmdOptionFn {
    return [type](GenericCmdOption*& option, std::string&) -> CmdResult {
      option = newOrNull<CmdOptionMCS>(type);
      return STS_OK;
    };
  };
  // The same pattern with a flag: false makes PCS, true makes PCSTool.
  auto pcs = [](bool tool) -> CreateCmdOptionFn {
    return [tool](GenericCmdOption*& option, std::string&) -> CmdResult {
      option = newOrNull<CmdOptionPCS>(tool);
      return STS_OK;
    };
  };
  auto id = [](const char* name) { return CmdTypeID{ObjectType::Kinematics, name}; };
  (void)registerLocalCmdOption(id("Blend"), creatorOf<CmdOptionBlend>(), {PCS, Coords, Async}, all);
  (void)registerLocalCmdOption(id("MCSBase"), mcs(0), {MCS}, perm);
  (void)registerLocalCmdOption(id("MCSOri"), mcs(1), {MCS}, perm);
  (void)registerLocalCmdOption(id("MCSAdd"), mcs(2), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("PCS"), pcs(false), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("PCSTool"), pcs(true), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("ToolLengths"), creatorOf<CmdOptionToolLengths>(), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("SafeZones"), creatorOf<CmdOptionSafeZones>(), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("ContMotion"), creatorOf<CmdOptionContMotion>(), {PCS, Coords}, perm);
  (void)registerLocalCmdOption(id("KinAxsDynLim"), creatorOf<CmdOptionKinAxsDynLim>(), {PCS, Coords, Async, Jog}, perm);
  (void)registerLocalCmdOption(id("PolyTrans"), creatorOf<CmdOptionPoly>(), {PCS}, perm);
  (void)registerLocalCmdOption(id("FeedGroup"), creatorOf<CmdOptionFeedGroup>(), {PCS}, all);
  (void)registerLocalCmdOption(id("ActivePlane"), creatorOf<CmdOptionActivePlane>(), {PCS}, perm);
  return STS_OK;
}

}  // namespace motion::core::cmd

namespace motion::core::cmd::kin {

// Option number 2, for example, gives the kinematics key "PCS". A number beyond the name table
// gives a key with an empty name.
CmdTypeID buildCmdType(KinCmdOptType type) {
  return CmdTypeID{ObjectType::Kinematics, getKinCmdOptTypeName(static_cast<std::uint32_t>(type))};
}

}  // namespace motion::core::cmd::kin
