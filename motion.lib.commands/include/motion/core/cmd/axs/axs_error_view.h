#pragma once
// What the error-handling commands need of the axis object beyond its
// interface and drive adapter: its own reset, the preparation thread's tick and wake-up,
// clearing the drive's error through the axis profile, and handing an
// ended additional command back. The axis object answers it; an axis
// without it cannot be reset by the library's reset command.

#include <cstdint>

#include "motion/core/motion_result.h"

namespace motion::core::cmd {
class ICmdFrame;
}

namespace motion::core::cmd::axs {

class IAxsErrorView {
 public:
  virtual ~IAxsErrorView() = default;
  // The axis object's reset: 0x140000 done, 0x140001 still working,
  // negative refused (0xF014000E while an F6 diagnosis is pending).
  virtual MotionResult resetAxisObject() = 0;
  // Advances each time the preparation thread has run for the axis.
  virtual std::uint64_t getPreparationTick() const = 0;
  // Wakes the preparation thread (garbage collection of ended commands).
  virtual void wakePreparation() = 0;
  // The axis profile's clear of the device error: 0x140001 still working,
  // other non-negative done, negative refused.
  virtual MotionResult clearDriveError() = 0;
  // Empties the additional slot of the frame and sends the frame to the
  // garbage list (the command's onCmdExit runs).
  virtual MotionResult removeAdditionalCmd(ICmdFrame* frame) = 0;
};

}  // namespace motion::core::cmd::axs
