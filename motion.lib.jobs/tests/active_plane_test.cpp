/*
 * Checks how the active plane job object maps plane coordinates to position components, and how it
 * takes its plane from a command record. PlaneFixture wires the object to a geometry through a
 * real data handler, so the mapping tests run with registered inputs. The remaining tests use bare
 * objects for missing geometry and for reading records by data id.
 */
#include "motion/core/job/geometry/job_obj_active_plane.h"

#include <gtest/gtest.h>

#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/job_result.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/job_data_handler.h"
#include "trace_capture.h"

namespace {

using namespace motion::core;
using namespace motion::core::job;

// Members are built in declaration order, so geo exists before geoPtr takes its address.
struct PlaneFixture {
  JobObjGeoLinearPos line;
  GeometryHandler geo;
  JobDataHandler handler;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> geoPtr{&geo};
  JobObjActivePlane plane;
  PlaneFixture(std::uint32_t p, cmd::PosCap cap) {
    geo.setGeoPosItf(&line);
    cmd::KinPoseInfo info;
    info.posCap = cap;
    geo.setKinPoseInfo(info);
    // Must come before registerInputs, which looks the geometry up in the handler.
    EXPECT_EQ(publishJobData(handler, SectionNameList::g_cmdData, "test", geoPtr), 0u);
    EXPECT_EQ(plane.registerInputs(&handler), 0u);
    // The record is local to the constructor, so the plane may not depend on it once the fixture
    // is built.
    OptActivePlaneJD opt(cmd::OptionActivePlaneT{static_cast<cmd::ActivePlane>(p), false});
    EXPECT_EQ(plane.setJobData(&opt), 0u);
  }
};

TEST(ActivePlane, CoordinatesByPlaneAndCapability) {
  struct Case {
    std::uint32_t plane;
    cmd::PosCap cap;
    // Entry i names the position component that plane coordinate i uses; 255 means there is none.
    std::array<std::uint8_t, 3> idx;
    // For YZ the indices {1, 2, 0} pick components 1, 2 and 0 of (1, 2, 3), giving (2, 3, 1). A
    // coordinate with index 255 reads as 0.
    Eigen::Vector3d fromPos;  // of (1, 2, 3)
    // For YZ with POS_XY the indices are {1, 255, 0}: 7 goes to component 1, 8 is dropped, 9 goes
    // to component 0. Component 2 keeps its 3, so the result is (9, 7, 3).
    Eigen::Vector3d toPos;    // (7, 8, 9) written into (1, 2, 3)
    const char* text;
  };
  const Case cases[] = {
      {0, cmd::PosCap::POS_3D, {0, 1, 2}, {1, 2, 3}, {7, 8, 9}, "activePlane(XY)"},
      {1, cmd::PosCap::POS_3D, {1, 2, 0}, {2, 3, 1}, {9, 7, 8}, "activePlane(YZ)"},
      {2, cmd::PosCap::POS_3D, {2, 0, 1}, {3, 1, 2}, {8, 9, 7}, "activePlane(ZX)"},
      {0, cmd::PosCap::POS_XY, {0, 1, 255}, {1, 2, 0}, {7, 8, 3}, "activePlane(XY)"},
      {1, cmd::PosCap::POS_XY, {1, 255, 0}, {2, 0, 1}, {9, 7, 3}, "activePlane(YZ)"},
  };
  for (const auto& c : cases) {
    PlaneFixture f(c.plane, c.cap);
    EXPECT_EQ(f.plane.getPlaneCoordIdx(), c.idx) << c.text;
    EXPECT_EQ(f.plane.getPlaneCoordFromPos3({1, 2, 3}), c.fromPos) << c.text;
    Eigen::Vector3d p(1, 2, 3);
    f.plane.setPosFromPlaneCoord3({7, 8, 9}, p);
    EXPECT_EQ(p, c.toPos) << c.text;
    EXPECT_EQ(f.plane.getJobString(), c.text);
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(f.plane.isPlaneCoordAvailable(static_cast<ActivePlaneCoordIdx>(i)), c.idx[i] != 255) << c.text;
    }
  }
}

TEST(ActivePlane, IndexAboveTwoIsNotAvailableAndTraced) {
  // Built before the fixture, so the capture also covers traces written during setup.
  jobs_test::TraceCapture traces;
  PlaneFixture f(0, cmd::PosCap::POS_3D);
  EXPECT_EQ(f.plane.getPlaneCoordIdx(static_cast<ActivePlaneCoordIdx>(3)), 255u);
  EXPECT_EQ(f.plane.getPlaneCoordFromPos({1, 2, 3}, static_cast<ActivePlaneCoordIdx>(3)), 0.0);
  EXPECT_FALSE(f.plane.isPlaneCoordAvailable(static_cast<ActivePlaneCoordIdx>(5)));
  bool announced = false;
  // Searches all captured lines, because other calls may trace as well.
  for (const auto& l : traces.lines()) {
    announced = announced || l.text == "Invalid active plane index 3 requested! Return 0 as index!";
  }
  EXPECT_TRUE(announced);
}

TEST(ActivePlane, WithoutGeometryAndWithAnUnknownPlane) {
  JobObjActivePlane bare;
  // No inputs were registered here, so no coordinate has a component.
  EXPECT_EQ(bare.getPlaneCoordIdx(), (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(bare.setJobData(nullptr), 0xF0000016u);
  jobs_test::TraceCapture traces;
  // Plane 3 lies just past ZX; setJobData accepts it, and the full mapping falls back to the XY
  // order.
  PlaneFixture f(3, cmd::PosCap::POS_3D);
  EXPECT_EQ(f.plane.getPlaneCoordIdx(), (std::array<std::uint8_t, 3>{0, 1, 2}));
  EXPECT_EQ(f.plane.getJobString(), "activePlane(UNDEF)");
  EXPECT_FALSE(traces.lines().empty());
  // The single-index operations of plane 3 use (0, 1, 2) without a trace.
  const std::size_t before = traces.lines().size();
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto k = static_cast<ActivePlaneCoordIdx>(i);
    EXPECT_EQ(f.plane.getPlaneCoordIdx(k), i);
    EXPECT_TRUE(f.plane.isPlaneCoordAvailable(k));
    // Component i of (1, 2, 3) is 1 + i, so index 2 must read 3.0.
    EXPECT_EQ(f.plane.getPlaneCoordFromPos({1, 2, 3}, k), 1.0 + i);
  }
  EXPECT_EQ(traces.lines().size(), before);
  JobList list;
  // The object has no preparation job, and a null list gets a different code from a valid list
  // without jobs.
  EXPECT_EQ(f.plane.addJobsToJoblist(&list, JOBLIST_PREPARATION), 0xF000000Fu);
  EXPECT_EQ(f.plane.addJobsToJoblist(nullptr, JOBLIST_PREPARATION), 0xF0000008u);
}

// The command library hands in the option's record under the job's data id;
// the job reads it as it is, and so it reads any container of the same pair.
TEST(ActivePlane, CommandRecordIsReadByItsDataId) {
  static_assert(std::is_same_v<cmd::OptActivePlaneDatum, OptActivePlaneJD>, "the kernel writes the job's own type");
  struct Case {
    cmd::ActivePlane plane;
    bool isDefault;
    const char* text;
  };
  const Case cases[] = {{cmd::ActivePlane::XY, true, "activePlane(XY)"},
                        {cmd::ActivePlane::YZ, false, "activePlane(YZ)"},
                        {cmd::ActivePlane::ZX, true, "activePlane(ZX)"}};
  for (const auto& c : cases) {
    JobObjActivePlane plane;
    const cmd::OptActivePlaneDatum datum(cmd::OptionActivePlaneT{c.plane, c.isDefault});
    EXPECT_EQ(plane.setJobData(&datum), 0u) << c.text;
    EXPECT_EQ(plane.getJobString(), c.text);
    // The option's further byte comes along with the plane.
    const auto* own = containerCast<OptActivePlaneJD>(plane.getJobData());
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(own, nullptr) << c.text;
    EXPECT_EQ(own->get().isDefault, c.isDefault) << c.text;
  }
  JobObjActivePlane plane;
  const NamedType<cmd::OptionActivePlaneT, cmd::OptActivePlaneData___t> lookAlike(
      cmd::OptionActivePlaneT{cmd::ActivePlane::YZ, false});
  // Establishes the premise of the next check: the id matches although the container is declared
  // differently.
  ASSERT_EQ(lookAlike.getID(), OptActivePlaneJD::getMyID());
  EXPECT_EQ(plane.setJobData(&lookAlike), 0u);
  EXPECT_EQ(plane.getJobString(), "activePlane(YZ)");
}

}  // namespace
