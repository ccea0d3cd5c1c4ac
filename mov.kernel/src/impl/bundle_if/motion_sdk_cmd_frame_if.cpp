#include "motion/core/bundle_if/motion_sdk_if.h"

namespace motion::sdk::v1 {

std::uint64_t CmdFrameImpl::getId(core::cmd::ICmdFrame& frame) const { return frame.getId(); }
std::uint64_t CmdFrameImpl::getId(const core::cmd::ICmdFrame& frame) const { return frame.getId(); }
std::uint64_t CmdFrameImpl::getSubId(core::cmd::ICmdFrame& frame) const { return frame.getSubId(); }
std::uint64_t CmdFrameImpl::getSubId(const core::cmd::ICmdFrame& frame) const { return frame.getSubId(); }

}  // namespace motion::sdk::v1
