// The belt-sync option's own rules: reading the data-layer value, the
// orientation capability of a coordinate set, the move to the start plane,
// and what the option refuses before it touches the kernel.

#include <gtest/gtest.h>
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "motion/core/cfg/coord_sets.h"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"
#include "motion/robotics/safe_area_exec/job_data_safe_area_exec.h"
#include "option_test_objects.h"
#include "motion/core/diag_collector.h"
#include "testing/fp_guard.h"

namespace {

using motion::core::cmd::CmdOptDuration;
using motion::core::cmd::CmdOptPermType;
using motion::robotics::CmdOptionBeltSync;
using motion::robotics::OptBeltSync;
using motion::robotics::OptionBeltSyncCS;

// A table with permType in field 0, beltName in field 1 and beltValue in
// field 2; a null text or a NaN value leaves its field out.
std::vector<std::uint8_t> table(const char* perm, const char* belt, double value) {
  // Both strings are built before StartTable because FlatBuffers does not allow a string to be
  // created while a table is open. An offset whose text is null stays unset and is skipped below.
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<flatbuffers::String> p;
  flatbuffers::Offset<flatbuffers::String> n;
  if (perm != nullptr) p = b.CreateString(perm);
  if (belt != nullptr) n = b.CreateString(belt);
  const auto start = b.StartTable();
  // The first argument is the field's place in the vtable, 4 + 2 * index: field 0 is at 4, field 1
  // at 6 and field 2 at 8. The builder leaves out a value equal to the given default, so a table
  // made with 1.0 carries no beltValue, just like one made with NaN.
  if (!std::isnan(value)) b.AddElement<double>(8, value, 1.0);
  if (perm != nullptr) b.AddOffset(4, p);
  if (belt != nullptr) b.AddOffset(6, n);
  b.Finish(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
  // The bytes are copied out because the builder's buffer ends together with b.
  return {b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()};
}

// The preset value of -1.0 differs from the 0.0 that a missing beltValue is expected to give, so
// an untouched field cannot pass for a marshalled one.
struct Marshalled {
  std::uint32_t result;
  CmdOptPermType perm = CmdOptPermType::Once;
  bool hasData = false;
  std::string belt;
  double value = -1.0;
};
// Runs onMarshall once and turns its outcome into plain values. The container it hands back
// belongs to the caller, so belt and value are copied out before the container is deleted, and no
// test has to manage its lifetime.
Marshalled marshall(const comm::datalayer::Variant* v) {
  motion::core::IContainer* data = nullptr;
  motion::core::DiagCollector diag;
  Marshalled m;
  m.result = CmdOptionBeltSync::onMarshall(v, data, m.perm, diag);
  if (const auto* opt = motion::core::containerCast<OptBeltSync>(data)) {
    m.hasData = true;
    m.belt = opt->get().beltName;
    m.value = opt->get().beltValue;
  }
  // After a refusal that left data null, this delete does nothing.
  delete data;
  return m;
}

comm::datalayer::Variant fb(const std::vector<std::uint8_t>& bytes) {
  comm::datalayer::Variant v;
  v.setFlatbuffers(bytes.data(), bytes.size());
  return v;
}

TEST(RoboticsBeltSyncOption, MarshallingReadsThePermanenceBeltAndValue) {
  const double absent = std::nan("");
  // The text match is exact: "permon" does not count as PermOn and ends as PermOff, while an empty
  // text gives Once. The last row leaves out belt and value and is still accepted, with an empty
  // name and 0.0.
  const struct {
    const char* perm;
    const char* belt;
    double value;
    CmdOptPermType want;
    std::string belt_;
    double value_;
  } cases[] = {
      {"PermOn", "Belt1", 250.0, CmdOptPermType::PermOn, "Belt1", 250.0},
      {"Once", "Belt1", 2.0, CmdOptPermType::Once, "Belt1", 2.0},
      {"", "Belt1", 2.0, CmdOptPermType::Once, "Belt1", 2.0},
      {"PermOff", "Belt1", 2.0, CmdOptPermType::PermOff, "Belt1", 2.0},
      {"permon", "Belt1", 2.0, CmdOptPermType::PermOff, "Belt1", 2.0},
      {"PermOn", nullptr, absent, CmdOptPermType::PermOn, "", 0.0},
  };
  for (const auto& c : cases) {
    const auto v = fb(table(c.perm, c.belt, c.value));
    const Marshalled m = marshall(&v);
    EXPECT_EQ(m.result, CmdOptionBeltSync::OK) << c.perm;
    EXPECT_EQ(m.perm, c.want) << c.perm;
    // Stops here without a container, since belt and value would then hold only the presets of
    // Marshalled.
    ASSERT_TRUE(m.hasData) << c.perm;
    EXPECT_EQ(m.belt, c.belt_);
    EXPECT_EQ(m.value, c.value_);
  }
}

TEST(RoboticsBeltSyncOption, MarshallingRefusesBrokenValuesAndGivesNoData) {
  std::vector<std::uint8_t> good = table("PermOn", "Belt1", 1.0);
  // A FlatBuffer starts with the little-endian 32-bit offset of its root table. Setting the two
  // low bytes to 0xFF makes that offset at least 65535, far beyond the end of this small buffer.
  std::vector<std::uint8_t> rootOut = good;
  rootOut[0] = 0xFF;
  rootOut[1] = 0xFF;
  std::vector<std::uint8_t> badString = good;
  const std::string belt = "Belt1";
  // The name is searched for rather than addressed by a fixed position, so the test does not
  // depend on the builder's layout. The assertion has to come before the write, because at[5]
  // behind the end of the vector would be invalid. With "Belt1" in at[0] to at[4], at[5] is its
  // NUL.
  const auto at = std::search(badString.begin(), badString.end(), belt.begin(), belt.end());
  ASSERT_NE(at, badString.end());
  at[5] = 'x';  // the belt name loses its NUL end
  // The row without permType is a well-formed buffer and is refused all the same: permType is
  // required, whereas beltName and beltValue may be missing. The last row loses the text of
  // permType, because the builder fills its buffer from the back and the string created first lies
  // at the end: "PermOn" with its NUL takes 7 bytes, padded to 8.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } broken[] = {
      {"eleven bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
      {"no permType", table(nullptr, "Belt1", 1.0)},
      {"root outside", rootOut},
      {"string without end", badString},
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 8)},
  };
  for (const auto& b : broken) {
    const auto v = fb(b.bytes);
    const Marshalled m = marshall(&v);
    EXPECT_EQ(m.result, CmdOptionBeltSync::E_PARAM_ERR_ID) << b.what;
    EXPECT_FALSE(m.hasData) << b.what;
  }
  // A plain string is refused even though its text would be a valid permType, as the value has to
  // be a FlatBuffer. Only the null variant has a code of its own.
  comm::datalayer::Variant text;
  text.setValue(std::string("PermOn"));
  EXPECT_EQ(marshall(&text).result, CmdOptionBeltSync::E_PARAM_ERR_ID);
  EXPECT_EQ(marshall(nullptr).result, CmdOptionBeltSync::E_INVALID_POINTER);
}

TEST(RoboticsBeltSyncOption, CreatedOptionIsEmptyAndLeavesTheBeltOneCommandLater) {
  motion::core::cmd::GenericCmdOption* raw = nullptr;
  // Starts non-empty so that the check below proves that onCreate clears the text on success.
  std::string error = "old";
  ASSERT_EQ(CmdOptionBeltSync::onCreate(raw, error), CmdOptionBeltSync::OK);
  // Takes over the raw pointer right after the successful creation, so the option is freed even if
  // a later assertion leaves the test.
  std::unique_ptr<motion::core::cmd::GenericCmdOption> option(raw);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(option->getCmdOptExitStrategy(), 1u);
  const motion::core::IContainer* data = nullptr;
  ASSERT_EQ(option->getParameter(data), CmdOptionBeltSync::OK);
  const auto* opt = motion::core::containerCast<OptBeltSync>(data);
  ASSERT_NE(opt, nullptr);
  EXPECT_TRUE(opt->get().beltName.empty());
  EXPECT_EQ(opt->get().beltCs.translation, (std::array<double, 3>{}));
  CmdOptDuration d{};
  EXPECT_EQ(option->getDuration(CmdOptPermType::PermOn, d), CmdOptionBeltSync::OK);
  EXPECT_EQ(d, CmdOptDuration(3));
  EXPECT_EQ(CmdOptionBeltSync::getCmdId().name, "BeltSync");
  // A container of another type is refused before anything is copied; no
  // factory gives no job (the kernel then refuses the command).
  motion::robotics::SafeAreaExecList other;
  option_test::Targets t;
  // The factory is dereferenced in the calls below, so a missing one has to end the test here.
  ASSERT_NE(t.factory, nullptr);
  EXPECT_EQ(option->setParameter(&other, *t.factory, t.kin, t.kin.dia), CmdOptionBeltSync::E_WRONG_DATA_ID);
  EXPECT_EQ(option->setParameter(nullptr, *t.factory, t.kin, t.kin.dia), CmdOptionBeltSync::E_WRONG_DATA_ID);
  EXPECT_TRUE(option->createJobs(nullptr).empty());
}

class RoboticsBeltSyncCoordSet : public testing_support::FpCleanTest {};

TEST_F(RoboticsBeltSyncCoordSet, RotationCapabilityFollowsTheAxesTheSetTurnsAbout) {
  // The result depends on which vector components of the quaternion exceed a threshold. For 90
  // degrees about Z only z counts, sin(45) = 0.707. For 30 and 40 degrees the components are about
  // x = -0.089, y = 0.330 and z = 0.243, so all three count. For 360 degrees z = sin(180) is only
  // rounding noise and w is -1, which gives 2 and not the 0 of the identity. The last row is a
  // turn of 90 degrees about X.
  const struct {
    double z1, y, z2;
    std::uint8_t want;
  } cases[] = {
      {0.0, 0.0, 0.0, 0},     // identity, w exactly 1
      {90.0, 0.0, 0.0, 3},    // about Z only
      {0.0, 30.0, 0.0, 4},    // about Y only
      {30.0, 40.0, 0.0, 1},   // all three components
      {360.0, 0.0, 0.0, 2},   // w = -1: none above the threshold
      {-90.0, 90.0, 90.0, 5}, // Z-Y-Z that ends up about X
  };
  for (const auto& c : cases) {
    motion::core::cfg::AffCrdTrafoSet set;
    set.offsetXyz[0].value = 1.0;
    set.offsetXyz[2].value = -2.0;
    set.rotationZyz[0].value = c.z1;
    set.rotationZyz[1].value = c.y;
    set.rotationZyz[2].value = c.z2;
    std::array<double, 3> t{};
    std::array<double, 4> q{};
    CmdOptionBeltSync::convertSetToQuaternions(set, t, q);
    // The offset is compared exactly since it passes through without arithmetic. Its Y part is
    // never set and has to arrive as 0.0.
    EXPECT_EQ(t, (std::array<double, 3>{1.0, 0.0, -2.0}));
    // The angles go in as degrees and the quaternion must come out with unit length.
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
    EXPECT_EQ(static_cast<int>(CmdOptionBeltSync::determineRotCapabilities(q)), c.want)
        << c.z1 << " " << c.y << " " << c.z2;
  }
  // Exactly two components above the threshold.
  EXPECT_EQ(CmdOptionBeltSync::determineRotCapabilities({0.5, 0.5, 0.0, std::sqrt(0.5)}), motion::core::cmd::OriCap::ORI_2D);
}

}  // namespace
