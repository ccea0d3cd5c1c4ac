/*
 * Turns the numbers of commands, coordinate systems, states and options into fixed texts for
 * display and lookup. No function here answers null: an unknown number gives an empty string or a
 * default text. The tables are indexed by the number itself, so the order of their entries must
 * follow the numbering.
 */
#include "motion/core/cmd/kin/kin_cmd_type.h"

#include "motion/core/cmd/generic_cmd_option_factory.h"

namespace motion::core::cmd::kin {

// The bound comes from the table's size and grows with it. 6 gives "Reset", 28 the closing "undef"
// and 29 an empty string.
const char* getKinCmdTypeName(std::uint32_t type) {
  static constexpr const char* kNames[] = {
      "undef",           "Dummy",           "MoveAbs",           "MoveRel",
      "GroupEna",        "GroupDis",        "Reset",             "Abort",
      "JogAbs",          "JogRel",          "Interrupt",         "Continue",
      "MoveDirectAbs",   "MoveDirectRel",   "KinCmdGenericProxy", "MoveDirectAsyncAbs",
      "MoveDirectAsyncRel", "KinCmdInsertPoly", "KinCmdStandby", "KinCmdContour",
      "KinCmdCircle3D",  "KinCmdCircle2D_CW", "KinCmdCircle2D_CCW", "KinCmdMoveEx",
      "KinCmdMoveDirectEx", "KinCmdMoveDirectAsyncEx", "KinCmdMoveJump", "KinCmdPathSmooth",
      "undef"};
  return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "";
}

// Without a default label, a compiler can warn when a new enumerator has no text.
const char* coordSysToString(CoordSys cos) {
  switch (cos) {
    case CoordSys::UNDEF: return "UNDEF";
    case CoordSys::PCS: return "PCS";
    case CoordSys::TCP: return "TCP";
    case CoordSys::CCS: return "CCS";
    case CoordSys::WCS: return "WCS";
    case CoordSys::MCSF: return "MCSF";
    case CoordSys::MCS: return "MCS";
    case CoordSys::ACS: return "ACS";
    case CoordSys::FCS: return "FCS";
    case CoordSys::TCS: return "TCS";
  }
  return "Unknown coordinate system";
}

// Numbered differently from CoordSys, so the two must not be mixed. The bound 6 is written out and
// has to follow the table; -1 and 7 both give "UNDEF".
const char* cmdTargetCosToString(std::int32_t cos) {
  static constexpr const char* kNames[] = {"UNDEF", "PCS", "WCS", "MCS", "ACS", "CCS", "TCS"};
  return cos >= 0 && cos <= 6 ? kNames[cos] : "UNDEF";
}

const char* kinStateToString(std::int32_t state) {
  static constexpr const char* kNames[] = {"DISABLED", "STANDBY", "MOVING", "STOPPING", "ERRORSTOP", "OUTDATED"};
  return state >= 0 && state <= 5 ? kNames[state] : "";
}

// buildCmdType() makes option keys from these names, so they must match the names registered in
// registerCoreCmdOpt().
const char* getKinCmdOptTypeName(std::uint32_t type) {
  static constexpr const char* kNames[] = {"undef",      "Blend",       "PCS",         "PCSTool",     "MCSBase",
                                           "MCSOri",     "MCSAdd",      "SafeZones",   "ContMotion",  "KinAxsDynLim",
                                           "PolyTrans",  "FeedGroup",   "ActivePlane", "ToolLengths", "undef"};
  return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "";
}

}  // namespace motion::core::cmd::kin
