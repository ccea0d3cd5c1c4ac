// The transformations that count turns take the modulo helper from the
// robotics frame in init; without it init fails with its own code and an
// error trace, before any parameter failure.

#include "frame_modulo.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "motion/robotics/joint_trafo/joint_trafo_helper.h"
#include "motion/robotics/joint_trafo/mounted_orientation_1d.h"
#include "motion/robotics/joint_trafo/three_axis_flex_stamper.h"
#include "motion/robotics/joint_trafo/two_axis_parallelogram.h"
#include "trace_capture.h"

namespace motion::robotics::joint_trafo {
namespace {

namespace jt = motion::core::joint_trafo;

// gtest owns this object once it is registered below, runs SetUp before the first test and
// TearDown after the last, and deletes it at the end. The frame is handed only the address of
// m_modulo, so the helper must stay alive as long as the frame holds it; TearDown takes the
// address back before the member is destroyed.
class FrameModuloEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Frame::getInstance().setModulo(&m_modulo); }
  void TearDown() override { Frame::getInstance().setModulo(nullptr); }

 private:
  motion::core::modulo::ModuloT m_modulo;
};
::testing::Environment* const g_frameModulo = ::testing::AddGlobalTestEnvironment(new FrameModuloEnvironment);

// Gives every named parameter the same value and numbers the axes from 0 in list order, so
// {"Rot1", "Rot2"} become 0 and 1. Callers then overwrite or erase single entries.
jt::ParamValues geometry(std::initializer_list<const char*> names, double value,
                         std::initializer_list<const char*> axes) {
  jt::ParamValues p;
  for (const char* n : names) p.params["geometry"][n] = value;
  std::uint32_t index = 0;
  for (const char* a : axes) p.axisAssignment[a] = index++;
  return p;
}

struct Case {
  const char* label;
  std::function<std::unique_ptr<jt::IJointTrafo>()> make;
  jt::ParamValues good;
  jt::ParamValues bad;  // a parameter failure init would report with the helper there
  jt::JntTrafoResult badResult;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  jt::ParamValues ori = geometry({"x1", "y1", "z1", "x2", "y2", "z2"}, 0.1, {"Rot1"});
  jt::ParamValues oriBad = ori;
  // The key stays, only its type changes, so init has to report a wrong type and not a missing
  // parameter.
  oriBad.params["geometry"]["y2"] = std::string("ten");
  all.push_back({"mounted 1D orientation", [] { return std::make_unique<MountedOrientation1D>(MountedOrientation1D::Z); },
                 ori, oriBad, jt::JNT_TRAFO_WRONG_TYPE});
  jt::ParamValues para = geometry({"l1", "l2", "l3", "l4", "l5"}, 400, {"Rot1", "Rot2"});
  para.params["geometry"]["l3"] = 100.0;
  para.params["geometry"]["a1"] = 180.0;
  jt::ParamValues paraBad = para;
  paraBad.params["geometry"].erase("a1");
  all.push_back({"two-axis parallelogram", [] { return std::make_unique<TwoAxisParallelogram>(); }, para, paraBad,
                 jt::JNT_TRAFO_PARAM_MISSING});
  jt::ParamValues flex = geometry({"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"}, 100, {"Rot1", "Rot2", "Rot3"});
  // These lengths replace the uniform 100 from geometry(), which served only to create the keys
  // and the axis assignment.
  const double lengths[] = {300, 400, 200, 350, 150, 100, 250, 50};
  const char* names[] = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
  for (int i = 0; i < 8; ++i) flex.params["geometry"][names[i]] = lengths[i];
  jt::ParamValues flexBad = flex;
  flexBad.params["geometry"].erase("l4");
  all.push_back({"three-axis flex stamper", [] { return std::make_unique<ThreeAxisFlexStamper>(); }, flex, flexBad,
                 jt::JNT_TRAFO_PARAM_MISSING});
  return all;
}

TEST(FrameModulo, InitTakesTheFramesHelperAndFailsWithoutIt) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<jt::IJointTrafo> t = c.make();
    // The first two calls set the baseline with the helper present: the good set passes and the
    // bad one gives its own parameter code. The internal error expected below can then come only
    // from the missing helper.
    EXPECT_EQ(t->init(c.good), jt::JNT_TRAFO_OK);
    EXPECT_EQ(t->init(c.bad), c.badResult);
    joint_trafo_test::TraceCapture trace;
    {
      // The inner scope ends before the trace is checked, and its end puts the helper back, which
      // the last init of the loop depends on.
      joint_trafo_test::WithoutFrameModulo without;
      EXPECT_EQ(t->init(c.good), JNT_TRAFO_INTERNAL_ERROR);
      EXPECT_EQ(t->init(c.bad), JNT_TRAFO_INTERNAL_ERROR) << "the missing helper comes before the parameters";
    }
    // Two errors: one from the good set and one from the bad set.
    EXPECT_EQ(trace.errorsFrom("init", "Internal Error: Cannot get ModuloT from Frame!"), 2u)
        << "once per init call";
    if (std::string(c.label) == "mounted 1D orientation") {
      EXPECT_EQ(trace.fileOf("Cannot get ModuloT"), "orientation_one_dimensional_mounted");
    }
    // The same object is used again after three failed calls, so a failure must not stop a later
    // init from succeeding.
    EXPECT_EQ(t->init(c.good), jt::JNT_TRAFO_OK) << "the helper back, init succeeds again";
  }
  EXPECT_EQ(JNT_TRAFO_INTERNAL_ERROR, 0xF0170001u);
}

}  // namespace
}  // namespace motion::robotics::joint_trafo
