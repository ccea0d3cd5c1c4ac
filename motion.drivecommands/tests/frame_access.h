#pragma once
// The tests' way to hand the frame a provider manager of their own.
#include <utility>

#include "motion/drivecmd/frame.h"

namespace motion::drivecmd {

struct FrameAccess {
  // Returns the maker that was in place.
  static Frame::ProviderMgrMaker swapProviderMgrMaker(Frame& frame, Frame::ProviderMgrMaker maker) {
    std::swap(frame.m_providerMgrMaker, maker);
    return maker;
  }
};

}  // namespace motion::drivecmd
