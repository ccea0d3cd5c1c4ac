#pragma once
// The library's own helpers behind the public limit checks and the search
// for the previous axis position; not offered to other libraries.

#include <cstdint>

#include "motion/core/cmd/cmd_helper_public.h"

namespace motion::core::cmd {
namespace [[gnu::visibility("hidden")]] helper_internal {

// The message that a configured jerk is off while the other limits one.
void sendJerkCfgMessage(const cfg::AxsLimT& lim, dia::IDia* dia, const dia::CmdSourceInfo& source,
                        const cfg::IObjUnitCfg* unitCfg);
// The reachability checks of the commanded limits under the given main code.
bool meaningfulLimits(const DynamicLimitsT& limits, std::uint32_t mainDiag, dia::IDia* dia,
                      const dia::CmdSourceInfo& source, const cfg::IObjUnitCfg* unitCfg);
// The wait of the search for the active command's position, in polls of 1 ms.
CmdResult waitForActivePos(ICmdFrame* active, const data::IAxsData* axisData, ICmdFrame* frame, double& pos,
                           std::uint64_t maxPolls);

}  // namespace helper_internal
}  // namespace motion::core::cmd
