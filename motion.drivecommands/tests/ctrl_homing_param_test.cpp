/*
 * Exercises three functions on homing parameters: unpackCtrlHomingValue turns a FlatBuffers value
 * into a HomingParam, ctrlHomingTargetDistance checks the travel against the position limits and
 * signs it, and checkCtrlHomingParam names the first bad field. For the unpacking, a
 * HomingValueFields says which parts the value has, build() serialises it, and the tests compare
 * the record that comes out. Each function has a table of cases run as a parameterized suite; the
 * unpacking has two more tests, for an empty limits table and for refused input. The tests build
 * their own inputs and share only constants, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "axsCmdCtrlBasedHoming_generated.h"
#include "cmd_impl/axs/ctrl_homing_param.h"
#include "testing/fp_guard.h"

namespace {

using motion::core::cmd::HomingBehavior;
using motion::core::cmd::HomingParam;
using motion::core::cmd::HomingRefType;
using motion::core::cmd::SetNewPosMethod;
using namespace motion::drivecmd::cmd::axs;
namespace fbt = motion::drivecmd::fbtypes;

// The defaults describe a value that unpacks without error. An unset optional or a false flag
// leaves that part out of the buffer altogether, which is not the same as writing a zero or an
// empty string.
struct HomingValueFields {
  std::optional<std::string> direction = std::string("+");
  std::optional<std::int8_t> refType;
  std::optional<std::int8_t> refMode;
  std::optional<std::int8_t> behavior;
  bool forward = true;
  bool backward = true;
  // Writes the forward table with no fields in it; it has an effect only while forward is true.
  bool emptyForward = false;
  bool param = true;
};

// The direction is set in any case here, even when empty; a value without one needs
// direction.reset() on the struct itself.
HomingValueFields fields(std::string direction, std::optional<std::int8_t> refType = {},
               std::optional<std::int8_t> refMode = {}, std::optional<std::int8_t> behavior = {}) {
  HomingValueFields s;
  s.direction = std::move(direction);
  s.refType = refType;
  s.refMode = refMode;
  s.behavior = behavior;
  return s;
}

// Children come before parents: FlatBuffers does not allow a string or table to be created while
// another table is being built, so the direction and both limits are finished before the
// HomingParamBuilder starts, and the param before the root.
flatbuffers::DetachedBuffer build(const HomingValueFields& s) {
  flatbuffers::FlatBufferBuilder b;
  flatbuffers::Offset<fbt::HomingParam> param;
  if (s.param) {
    // A null offset stands for "absent" and is skipped below. An empty direction still creates a
    // string of length zero, so the unpacker sees it as present.
    auto dir = s.direction ? b.CreateString(*s.direction) : flatbuffers::Offset<flatbuffers::String>();
    auto fwd = s.forward ? (s.emptyForward ? fbt::HomingLimitsBuilder(b).Finish()
                                           : fbt::CreateHomingLimits(b, 10.0, 20.0, 30.0, 40.0, 50.0))
                         : flatbuffers::Offset<fbt::HomingLimits>();
    auto bwd = s.backward ? fbt::CreateHomingLimits(b, 1.5, 2.5, 3.5, 0.0, 0.0) : flatbuffers::Offset<fbt::HomingLimits>();
    fbt::HomingParamBuilder pb(b);
    pb.add_newRefPos(12.5);
    pb.add_travelDisLim(-80.0);
    if (!dir.IsNull()) pb.add_direction(dir);
    // Tests for presence, not for the value, so a refType of 0 is handed to the builder too.
    if (s.refType) pb.add_refType(*s.refType);
    if (!fwd.IsNull()) pb.add_forwardLimits(fwd);
    if (!bwd.IsNull()) pb.add_backwardLimits(bwd);
    if (s.refMode) pb.add_refMode(*s.refMode);
    if (s.behavior) pb.add_homingBehavior(*s.behavior);
    param = pb.Finish();
  }
  fbt::AxsCmdCtrlBasedHomingBuilder rb(b);
  if (s.param) rb.add_param(param);
  b.Finish(rb.Finish());
  // The returned buffer owns its memory; callers keep it in a local for as long as they use its
  // data pointer.
  return b.Release();
}

// One input and the record expected from it. The direction is the number the text becomes, 0 for
// "+" and 1 for "-"; defaulted is true when the text was neither and 0 was taken instead.
struct UnpackCase {
  const char* name;
  HomingValueFields input;
  std::int32_t direction;
  bool defaulted;
  HomingRefType refType;
  SetNewPosMethod refMode;
  HomingBehavior behavior;
};

class CtrlHomingUnpack : public testing_support::FpCleanTestWithParam<UnpackCase> {};

TEST_P(CtrlHomingUnpack, MapsFieldsAndDefaults) {
  const UnpackCase& c = GetParam();
  const auto buf = build(c.input);
  HomingParam out{};
  // Starts as the opposite of the expected flag, so an unpacker that never writes it fails in both
  // kinds of case.
  bool defaulted = !c.defaulted;
  ASSERT_EQ(unpackCtrlHomingValue(buf.data(), buf.size(), out, defaulted), CTRL_HOMING_OK);
  EXPECT_EQ(out.direction, c.direction);
  EXPECT_EQ(defaulted, c.defaulted);
  EXPECT_EQ(out.refType, c.refType);
  EXPECT_EQ(out.refMode, c.refMode);
  EXPECT_EQ(out.homingBehavior, c.behavior);
  EXPECT_EQ(out.newRefPos, 12.5);
  // The negative travel must come through unchanged: its sign is dealt with later, by
  // ctrlHomingTargetDistance.
  EXPECT_EQ(out.travelDisLim, -80.0);
  EXPECT_EQ(out.backwardLimits.vel, 1.5);
  EXPECT_EQ(out.backwardLimits.dec, 3.5);
  // All five forward values in the buffer are nonzero, so a zero here shows that none of them ends
  // up in jerkAcc2.
  EXPECT_EQ(out.forwardLimits.jerkAcc2, 0.0);
}

// Enum bytes outside the known values do not make the unpacking fail. With fields("+", 7, 3, 5)
// the refType and refMode become their undefined members, which checkCtrlHomingParam refuses
// later, while behavior 5 silently becomes HomeSwitch. Bytes left out give MARKER_POS,
// SetNewPositionToDevice and HomeSwitch.
const UnpackCase kUnpackCases[] = {
    {"plus_defaults", {}, 0, false, HomingRefType::MARKER_POS, SetNewPosMethod::SetNewPositionToDevice,
     HomingBehavior::HomeSwitch},
    {"minus", fields("-"), 1, false, HomingRefType::MARKER_POS, SetNewPosMethod::SetNewPositionToDevice,
     HomingBehavior::HomeSwitch},
    {"empty_direction", fields(""), 0, true, HomingRefType::MARKER_POS,
     SetNewPosMethod::SetNewPositionToDevice, HomingBehavior::HomeSwitch},
    {"word_direction", fields("plus"), 0, true, HomingRefType::MARKER_POS,
     SetNewPosMethod::SetNewPositionToDevice, HomingBehavior::HomeSwitch},
    {"stopped_pos_profile_current", fields("-", 0, 1, 0), 1, false, HomingRefType::STOPPED_POS,
     SetNewPosMethod::SetNewPositionToProfile, HomingBehavior::CurrentPosition},
    {"undefined_bytes", fields("+", 7, 3, 5), 0, false, HomingRefType::TYPE_UNDEF,
     SetNewPosMethod::UndefinedSetNewPositionMethod, HomingBehavior::HomeSwitch},
    {"negative_bytes", fields("+", -1, -1, -1), 0, false, HomingRefType::TYPE_UNDEF,
     SetNewPosMethod::UndefinedSetNewPositionMethod, HomingBehavior::HomeSwitch},
    {"no_action", fields("+", 1, 2, 1), 0, false, HomingRefType::MARKER_POS, SetNewPosMethod::NoAction,
     HomingBehavior::HomeSwitch},
};

// The name column becomes part of the test name, so entries must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CtrlHomingUnpack, testing::ValuesIn(kUnpackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A limits table that is present but empty is accepted and filled with defaults, 1.0 for vel, acc
// and dec and 0.0 for the jerks; a missing table is refused, as the next test shows.
TEST(CtrlHomingUnpackLimits, EmptyTableGivesUnitLimitsAndNoJerk) {
  HomingValueFields s;
  s.emptyForward = true;
  const auto buf = build(s);
  HomingParam out{};
  bool defaulted = true;
  ASSERT_EQ(unpackCtrlHomingValue(buf.data(), buf.size(), out, defaulted), CTRL_HOMING_OK);
  EXPECT_EQ(out.forwardLimits.vel, 1.0);
  EXPECT_EQ(out.forwardLimits.acc, 1.0);
  EXPECT_EQ(out.forwardLimits.dec, 1.0);
  EXPECT_EQ(out.forwardLimits.jerkAcc, 0.0);
  EXPECT_EQ(out.forwardLimits.jerkDec, 0.0);
}

TEST(CtrlHomingUnpackRefusal, MissingPartsAndBrokenBuffersLeaveRecordUntouched) {
  HomingValueFields noParam;
  noParam.param = false;
  HomingValueFields noDir;
  noDir.direction.reset();
  HomingValueFields noFwd;
  noFwd.forward = false;
  HomingValueFields noBwd;
  noBwd.backward = false;
  // A missing direction is an error, unlike the empty one in the table above, which is accepted as
  // plus with defaulted set.
  for (const HomingValueFields& s : {noParam, noDir, noFwd, noBwd}) {
    const auto buf = build(s);
    HomingParam out{};
    // Differs from the 12.5 that build() writes, so a record partly filled before the refusal
    // would show.
    out.newRefPos = 99.0;
    bool defaulted = false;
    EXPECT_EQ(unpackCtrlHomingValue(buf.data(), buf.size(), out, defaulted), CTRL_HOMING_ERR_PARAM);
    EXPECT_EQ(out.newRefPos, 99.0);
  }
  const auto good = build(HomingValueFields{});
  HomingParam out{};
  bool defaulted = false;
  // Shorter than the root offset, cut in the middle, and a null buffer.
  EXPECT_EQ(unpackCtrlHomingValue(good.data(), 3, out, defaulted), CTRL_HOMING_ERR_PARAM);
  EXPECT_EQ(unpackCtrlHomingValue(good.data(), good.size() / 2, out, defaulted), CTRL_HOMING_ERR_PARAM);
  EXPECT_EQ(unpackCtrlHomingValue(nullptr, good.size(), out, defaulted), CTRL_HOMING_ERR_PARAM);
  // Has the full length, but its first four bytes read as a root offset of 0xFFFFFFFF, far past
  // the end, so the contents must be checked and not just the size.
  std::string garbage(good.size(), '\xff');
  EXPECT_EQ(unpackCtrlHomingValue(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size(), out,
                                  defaulted),
            CTRL_HOMING_ERR_PARAM);
}

struct RangeCase {
  const char* name;
  double travel;
  std::int32_t direction;
  double minPos, maxPos;
  bool modulo;
  double moduloValue;
  std::uint32_t result;
  double distance;
};

class CtrlHomingRange : public testing_support::FpCleanTestWithParam<RangeCase> {};

TEST_P(CtrlHomingRange, ChecksTravelAndSignsDistance) {
  const RangeCase& c = GetParam();
  // Distance starts at -1.0 because refused cases expect 0.0: the function has to write it on
  // failure as well.
  double distance = -1.0, range = 0.0;
  EXPECT_EQ(ctrlHomingTargetDistance(c.travel, c.direction, c.minPos, c.maxPos, c.modulo, c.moduloValue, distance,
                                     range),
            c.result);
  EXPECT_EQ(distance, c.distance);
}

const double kInf = std::numeric_limits<double>::infinity();
// Limits of -100 and 500 give a range of 600, so a travel of 600.0 passes and 600.001 fails,
// whatever its sign. Direction 1 negates the travel: 50 becomes -50, and -50 becomes 50. On a
// modulo axis, limits 0 to 360 span the whole turn and lift the check, while 10 to 90 leave a
// range of 80 and refuse 100. Infinite travel is refused even where the range is not checked.
const RangeCase kRangeCases[] = {
    {"linear_full_range", 600.0, 0, -100.0, 500.0, false, 0.0, CTRL_HOMING_OK, 600.0},
    {"linear_beyond", 600.001, 0, -100.0, 500.0, false, 0.0, CTRL_HOMING_ERR_RANGE, 0.0},
    {"negative_beyond_by_magnitude", -600.001, 0, -100.0, 500.0, false, 0.0, CTRL_HOMING_ERR_RANGE, 0.0},
    {"direction_minus", 50.0, 1, -100.0, 500.0, false, 0.0, CTRL_HOMING_OK, -50.0},
    {"negative_travel_turns_round", -50.0, 1, -100.0, 500.0, false, 0.0, CTRL_HOMING_OK, 50.0},
    {"modulo_whole_turn_unlimited", 2e9, 0, 0.0, 360.0, true, 360.0, CTRL_HOMING_OK, 2e9},
    {"modulo_narrow_limits_checked", 100.0, 0, 10.0, 90.0, true, 360.0, CTRL_HOMING_ERR_RANGE, 0.0},
    {"infinite_travel", kInf, 0, 0.0, 360.0, true, 360.0, CTRL_HOMING_ERR_RANGE, 0.0},
    {"nan_travel", std::numeric_limits<double>::quiet_NaN(), 0, -100.0, 500.0, false, 0.0, CTRL_HOMING_ERR_RANGE,
     0.0},
};

INSTANTIATE_TEST_SUITE_P(Table, CtrlHomingRange, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
  const char* name;
  double newRefPos;
  std::int32_t direction;
  HomingRefType refType;
  SetNewPosMethod refMode;
  CtrlHomingCheck expected;
};

class CtrlHomingCheckTable : public testing_support::FpCleanTestWithParam<CheckCase> {};

TEST_P(CtrlHomingCheckTable, RefusesFirstBadField) {
  const CheckCase& c = GetParam();
  // Only the four fields set below vary; the dynamic limits keep their initial values, and the
  // valid cases still return Ok.
  HomingParam p{};
  p.newRefPos = c.newRefPos;
  p.direction = c.direction;
  p.refType = c.refType;
  p.refMode = c.refMode;
  EXPECT_EQ(checkCtrlHomingParam(p, -100.0, 500.0), c.expected);
}

constexpr auto kMarker = HomingRefType::MARKER_POS;
constexpr auto kDevice = SetNewPosMethod::SetNewPositionToDevice;
// The limits carry a small tolerance: 1e-7 beyond 500 passes, 1e-5 beyond is refused. NaN must be
// refused too, although it compares false with both limits. The last case has a bad position,
// direction and refType at once and pins the order, with the position reported first.
const CheckCase kCheckCases[] = {
    {"valid", 0.0, 0, kMarker, kDevice, CtrlHomingCheck::Ok},
    {"max_within_tolerance", 500.0 + 1e-7, 1, HomingRefType::STOPPED_POS, SetNewPosMethod::NoAction,
     CtrlHomingCheck::Ok},
    {"max_beyond_tolerance", 500.0 + 1e-5, 0, kMarker, kDevice, CtrlHomingCheck::RefPosOutOfLimits},
    {"min_beyond_tolerance", -100.0 - 1e-5, 0, kMarker, kDevice, CtrlHomingCheck::RefPosOutOfLimits},
    {"nan_ref_pos", std::numeric_limits<double>::quiet_NaN(), 0, kMarker, kDevice,
     CtrlHomingCheck::RefPosOutOfLimits},
    {"direction_two", 0.0, 2, kMarker, kDevice, CtrlHomingCheck::BadDirection},
    {"direction_negative", 0.0, -1, kMarker, kDevice, CtrlHomingCheck::BadDirection},
    {"ref_type_undef", 0.0, 0, HomingRefType::TYPE_UNDEF, kDevice, CtrlHomingCheck::BadRefType},
    {"ref_mode_undef", 0.0, 0, kMarker, SetNewPosMethod::UndefinedSetNewPositionMethod, CtrlHomingCheck::BadRefMode},
    {"position_checked_before_enums", 1e3, 5, HomingRefType::TYPE_UNDEF, kDevice,
     CtrlHomingCheck::RefPosOutOfLimits},
};

INSTANTIATE_TEST_SUITE_P(Table, CtrlHomingCheckTable, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
