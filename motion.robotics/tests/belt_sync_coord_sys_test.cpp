// The belt's coordinate systems: a refused system is reported instead of
// leaving a stale transformation, poses go through and back, and the
// compensation ways become a Cartesian offset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <limits>
#include <string>

#include "common/log/trace/log_parameters.h"
#include "motion/robotics/belt_sync/belt_sync_coord_sys.h"
#include "motion/robotics/debug_trace.h"
#include "testing/fp_guard.h"

namespace {

using motion::robotics::BeltSyncCoordSys;
using motion::robotics::OptionBeltSyncCS;
namespace kc = motion::core::cmd;

// Builds a turn about z and a shift along x. The quaternion is stored as x, y, z, w and needs half
// the angle in radians, hence the 360: 90 degrees gives pi/4, so z and w are both about 0.7071.
OptionBeltSyncCS rotatedZ(double degrees, double tx) {
  OptionBeltSyncCS cs;
  const double half = degrees * M_PI / 360.0;
  cs.rotCapability = static_cast<std::uint8_t>(kc::OriCap::ORI_3D);
  cs.orientation[2] = std::sin(half);
  cs.orientation[3] = std::cos(half);
  cs.translation[0] = tx;
  return cs;
}

class RoboticsBeltCoordSys : public testing_support::FpCleanTest {};

TEST_F(RoboticsBeltCoordSys, ARefusedSystemIsReportedAndTheLastGoodOneStays) {
  BeltSyncCoordSys cs;
  // The top bit of a result marks failure. This accepted system, shifted by 0.5 in x, is the one
  // that has to survive the refusals below.
  ASSERT_FALSE(cs.initPCS(rotatedZ(0.0, 0.5)) & 0x80000000u);
  const struct {
    const char* what;
    OptionBeltSyncCS value;
  } refused[] = {
      {"all zero, as a fresh option holds it", OptionBeltSyncCS{}},
      {"translation not finite", [] {
         OptionBeltSyncCS c = rotatedZ(0.0, 0.0);
         c.translation[1] = std::numeric_limits<double>::infinity();
         return c;
       }()},
  };
  const kc::KinCapabilitiesT caps{kc::PosCap::POS_3D, kc::OriCap::ORI_3D};
  for (const auto& r : refused) {
    EXPECT_TRUE(cs.initPCS(r.value) & 0x80000000u) << r.what;
    EXPECT_TRUE(cs.initCCS(r.value) & 0x80000000u) << r.what;
    kc::KinPose in;
    kc::KinPose out;
    // Transforming a default pose makes the system in use visible: an x of 0.5 can only come from
    // the shift set before the loop.
    ASSERT_EQ(cs.bwdTrafoPCS(in, out, caps), motion::robotics::JOB_OK);
    EXPECT_NEAR(out.pos.x(), 0.5, 1e-12) << r.what << ": the system before stays";
  }
}

TEST_F(RoboticsBeltCoordSys, PosesGoThroughAndBack) {
  BeltSyncCoordSys cs;
  ASSERT_FALSE(cs.initPCS(rotatedZ(90.0, 1.0)) & 0x80000000u);
  const kc::KinCapabilitiesT caps{kc::PosCap::POS_3D, kc::OriCap::ORI_3D};
  kc::KinPose in;
  in.pos = Eigen::Vector3d(0.2, 0.0, 0.1);
  kc::KinPose parent;
  kc::KinPose back;
  ASSERT_EQ(cs.bwdTrafoPCS(in, parent, caps), motion::robotics::JOB_OK);
  // The quarter turn takes (0.2, 0, 0.1) to (0, 0.2, 0.1), and the shift then adds 1 to x.
  EXPECT_NEAR(parent.pos.x(), 1.0, 1e-12);
  EXPECT_NEAR(parent.pos.y(), 0.2, 1e-12) << "the belt's x is the parent's y";
  ASSERT_EQ(cs.fwdTrafoPCS(parent, back, caps), motion::robotics::JOB_OK);
  EXPECT_NEAR((back.pos - in.pos).norm(), 0.0, 1e-12);
}

TEST_F(RoboticsBeltCoordSys, WaysAlongTheBeltWithoutCommands) {
  BeltSyncCoordSys cs;
  EXPECT_EQ(cs.initPosCompFromWayCalc(false, nullptr, nullptr), motion::robotics::JOB_OK);
  // Without commands the direction is the belt's x axis, and the two ways add up: 0.3 + 0.2 = 0.5.
  const auto offset = cs.getPosCompFromWay(0.3, 0.2);
  EXPECT_NEAR(offset[0], 0.5, 1e-15);
  EXPECT_EQ(offset[1], 0.0);
  EXPECT_EQ(offset[2], 0.0);
  EXPECT_EQ(cs.initPosCompFromWayCalc(true, nullptr, nullptr), motion::robotics::JOB_E_INVALID)
      << "no command to take the direction from";
  // Asked again after the refused initialisation, to show that the failure did not disturb the
  // direction set earlier.
  const auto along = cs.getPosCompFromWay(0.0, 1.0);
  EXPECT_EQ(along[0], 1.0) << "the direction stays along the belt";
  EXPECT_EQ(along[1], 0.0);
  EXPECT_EQ(along[2], 0.0);
}

// No command to take the direction from: one error line, from the code
// position its readers know.
TEST_F(RoboticsBeltCoordSys, AMissingCommandIsTracedOnceFromItsKnownPosition) {
  namespace tr = common::log::trace;
  // Counts the trace calls and keeps the position of the last one. Only the va_list overload
  // records, so a message arriving through the variadic one would leave the count at 0 and fail
  // the test.
  struct Sink : tr::ILogRealTime3 {
    tr::CommonResult logRealTime(uint32_t, const tr::LogParameters*, ...) override { return 0; }
    tr::CommonResult logRealTimeVaList(uint32_t, const tr::LogParameters* p, va_list) override {
      // The cast relies on the tracing code passing the extended parameters, which carry file,
      // function and line.
      const auto* e = static_cast<const tr::LogParametersExtended*>(p);
      ++calls;
      where = std::string(e->fileName != nullptr ? e->fileName : "") + ":" +
              (e->functionName != nullptr ? e->functionName : "") + ":" + std::to_string(e->line);
      return 0;
    }
    int calls = 0;
    std::string where;
  } sink;
  // The trace target is shared by the whole process and the sink lives on this stack, so the
  // former target must be back before the test ends. The check in between is an EXPECT, which does
  // not return early and so cannot skip the restore.
  tr::ILogRealTime3* before = motion::robotics::DebugTrace::getTrace();
  motion::robotics::DebugTrace::setTrace(&sink);
  BeltSyncCoordSys cs;
  EXPECT_EQ(cs.initPosCompFromWayCalc(true, nullptr, nullptr), motion::robotics::JOB_E_INVALID);
  motion::robotics::DebugTrace::setTrace(before);
  EXPECT_EQ(sink.calls, 1);
  // The position is compared as fixed text, so the reported one must stay the same even when code
  // around the trace call moves.
  EXPECT_EQ(sink.where, "belt_sync_coord_sys:initPosCompFromWayCalc:118");
}

}  // namespace
