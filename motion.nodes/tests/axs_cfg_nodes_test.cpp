// The axis configuration nodes through a real data layer on a real axis:
// the registry's addresses in order, and the single values bound to the
// axis configuration and its parts.

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <filesystem>

#include "diagnosis_generated.h"
#include "motion/core/obj.h"
#include "nodes_fixture.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_filter.h"
#include "provider/nodes/cfg/axs/node_cfg_axs_helpers.h"
#include "axsCfgDevNotFollowing_generated.h"
#include "axsCfgDriveSLS_generated.h"
#include "axsCfgEstopDynamicLimits_generated.h"
#include "axsCfgExtrapolation_generated.h"
#include "axsCfgFilter_generated.h"
#include "axsCfgOperationModeSwitch_generated.h"
#include "axsCfgPosMode_generated.h"
#include "axsCfgKinProperties_generated.h"
#include "axsCfgLimits_generated.h"
#include "rtInputsCfg_generated.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;

// Gives the message text of an answer, or a marker that can be told from a real text. The type and
// the buffer are checked before the root is touched, because the same variant may hold a plain
// value or raw bytes, and reading those as a table would follow arbitrary offsets. "?" means that
// the variant holds no valid diagnosis, "" that the diagnosis has no description. A prefix
// comparison then fails with a readable text instead of crashing.
std::string diagText(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
}

// Builds a table of the two sizes in which an empty optional leaves its field out. This builder
// does not force defaults, so a size equal to the schema's default is left out as well.
dl::Variant rtInputs(std::optional<std::uint32_t> d, std::optional<std::uint32_t> i) {
  flatbuffers::FlatBufferBuilder fbb;
  fbt::RTInputsCfgBuilder b(fbb);
  if (i) b.add_int64_array_size(*i);
  if (d) b.add_double_array_size(*d);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// The overloads fix the type stored in the variant, which the tests later compare with the type
// read back. The argument must have exactly one of the four types: a plain integer such as 4096
// would convert equally well to double, bool or uint32 and be ambiguous, hence std::uint32_t{4096}
// at the call.
dl::Variant of(double v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}
dl::Variant of(bool v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}
dl::Variant of(std::uint32_t v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}
// Needed beside the bool overload: without it a string literal would decay to a pointer, convert
// to bool and be stored as true.
dl::Variant of(const char* v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}

// Marks arbitrary bytes as a flatbuffer. The variant's type then looks right, so a node can refuse
// the data only by verifying the content, which a plain string or number would not exercise.
dl::Variant bytes(std::vector<std::uint8_t> b) {
  dl::Variant v;
  v.setFlatbuffers(b.data(), b.size());
  return v;
}

// The registry's rows; a row with a unit sub-node is followed by it.
std::vector<std::string> expectedAddresses() {
  const std::string c = "motion/axs/*/cfg";
  struct Row {
    std::string address;
    bool sub;
  };
  // The order is part of the expectation, since the test compares by index; sorting or grouping
  // the rows would break it. The asterisks are literal characters of the registered addresses, not
  // patterns to match. The list is flat and need not name each parent: "/realtime/active-data"
  // stands here without a row for "/realtime".
  const std::vector<Row> rows = {
      {"motion/axs/*", false}, {c, false}, {c + "/save", false}, {c + "/load", false}, {c + "/unsaved", false},
      {c + "/lim", false}, {c + "/lim/pos-min", true}, {c + "/lim/pos-max", true}, {c + "/lim/vel-pos", true},
      {c + "/lim/vel-neg", true}, {c + "/lim/acc", true}, {c + "/lim/dec", true}, {c + "/lim/jrk-acc", true},
      {c + "/lim/jrk-dec", true}, {c + "/lim/trq-pos", true}, {c + "/lim/trq-neg", true},
      {c + "/axisprofile", false}, {c + "/functions", false}, {c + "/functions/coupling", false},
      {c + "/functions/coupling/gantry", false}, {c + "/functions/coupling/gantry/member", false},
      {c + "/functions/coupling/gantry/move-allowed", false},
      {c + "/functions/coupling/gantry/multi-brake-dyn", false}, {c + "/functions/pos-mode", false},
      {c + "/functions/pos-mode/target-pos-window-modulo", true}, {c + "/properties", false},
      {c + "/properties/modulo", false}, {c + "/properties/modulo-value", true}, {c + "/properties/type", false},
      {c + "/properties/category", false}, {c + "/realtime/active-data", false}, {c + "/realtime-inputs", false},
      {c + "/realtime-inputs/double-array-size", false}, {c + "/realtime-inputs/int64-array-size", false},
      {c + "/units", false}, {c + "/units/position+length", false}, {c + "/units/velocity", false},
      {c + "/units/acceleration", false}, {c + "/units/jerk", false}, {c + "/units/force", false},
      {c + "/units/torque", false}, {c + "/units/time", false}, {c + "/units/frequency", false},
      {c + "/units/torque_ramp", false}, {c + "/kin-properties", false}, {c + "/kin-properties/acc-reserve", false},
      {c + "/kin-properties/jrk-reserve", false}, {c + "/dev-err-reaction", false},
      {c + "/dev-err-reaction/user-estop-lim", false}, {c + "/dev-err-reaction/user-estop-lim/dec", true},
      {c + "/dev-err-reaction/user-estop-lim/jrk-dec", true}, {c + "/dev-err-reaction/e-stop", false},
      {c + "/dev-err-reaction/dev-not-following", false}, {c + "/functions/extrapolation", false},
      {c + "/functions/extrapolation/extrapolate-actual", false},
      {c + "/functions/extrapolation/extrapolation-time", true}, {c + "/functions/operation-mode-switch", false},
      {c + "/functions/operation-mode-switch/extrapolation-time", true}, {c + "/functions/open-loop", false},
      {c + "/functions/filter", false}, {c + "/functions/filter/filter-type", false},
      {c + "/functions/filter/cutoff-frequency", true}, {c + "/functions/encoder", false},
      {c + "/functions/encoder/output-rev-load-gear", false}, {c + "/functions/encoder/input-rev-load-gear", false},
      {c + "/functions/encoder/resolution", false}, {c + "/functions/encoder/feed-const", true},
      {c + "/functions/encoder/filter-type", false}, {c + "/functions/encoder/cutoff-frequency", true},
      {c + "/functions/cyclic-status-data", false}, {c + "/functions/cyclic-status-data/remanent", false},
      {c + "/functions/cyclic-status-data/windows", false},
      {c + "/functions/cyclic-status-data/windows/standstill", true},
      {c + "/functions/cyclic-status-data/windows/in-vel", true},
      {c + "/functions/cyclic-status-data/windows/in-pos", true},
      {c + "/functions/cyclic-status-data/windows/in-trq", true},
      {c + "/functions/safe-motion/drive-safe-limited-speed", false},
      {c + "/functions/safe-motion/drive-safe-limited-speed/enable", false},
      {c + "/functions/safe-motion/drive-safe-limited-speed/vel-limit", true},
      {c + "/functions/maximum-value-monitoring", false}, {c + "/functions/ignore-axisprofile", false},
      {c + "/functions/belt", false}, {c + "/functions/belt/is-belt-axis", false},
      {c + "/functions/belt/belt-coord-sys-name-default", false},
  };
  std::vector<std::string> out;
  for (const auto& row : rows) {
    out.push_back(row.address);
    if (row.sub) out.push_back(row.address + "/*");
  }
  return out;
}

// Gives each test a fresh axis A1 behind a running provider. Tests change values through the nodes
// under base and look at the effect through axs(), or set a state through axs() and read it back
// through a node, so both sides of the mapping are checked independently.
class AxsCfgNodesTest : public NodesTest {
 protected:
  // The axis is created before the provider starts. The final assertion holds the test back until
  // a node below the axis's configuration has answered with DL_OK, because the test bodies read
  // and write without waiting. A failed assertion here is fatal, so the body does not run on a
  // half-built fixture.
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    ASSERT_TRUE(startProvider());
    ASSERT_EQ(readEventually(base + "/lim/vel-pos").result, dl::DL_OK);
  }
  // Looks the axis up in the kernel on every call instead of keeping a pointer. Nothing is checked
  // for null, so it may be used only after SetUp has created A1.
  cfg::IAxsCfg& axs() { return *kernel->axis("A1")->getAxsCfg(); }

  const std::string base = "motion/axs/A1/cfg";
};

TEST_F(AxsCfgNodesTest, TheAxisEntriesFollowTheSystemEntriesInOrder) {
  // The command registry runs first; the configuration entries follow it.
  std::vector<std::string> all = nodeAddresses(*provider);
  // Drops what comes before the first "motion/cfg" entry, so the offsets below do not depend on
  // how many commands are registered. If no such entry exists, find_if returns end, the list
  // becomes empty and the size assertion below stops the test.
  all.erase(all.begin(), std::find_if(all.begin(), all.end(),
                                      [](const std::string& a) { return a.rfind("motion/cfg", 0) == 0; }));
  const std::vector<std::string> expected = expectedAddresses();
  ASSERT_EQ(expected.size(), 108u);
  // Keeps the indices of the loop within the list. 59 is the number of entries from the first
  // "motion/cfg" address up to the first axis address; it has to be adapted when entries are added
  // to or removed from that block.
  ASSERT_GE(all.size(), 59u + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Compared by position and not as a set, so an inserted or missing entry shows up as a
    // mismatch at its index and usually at the following ones too. The first reported index is the
    // one to look at.
    EXPECT_EQ(all[59 + i], expected[i]) << "entry " << i;
  }
  EXPECT_EQ(all[59 + 108].rfind("motion/kin/", 0), 0u) << "the kinematics entries come next";
}

TEST_F(AxsCfgNodesTest, SingleValuesReachTheAxisConfigurationAndItsParts) {
  // A node, the value written to it and a predicate on the configuration object. The predicate
  // bypasses the data layer, so a node that merely remembered and returned the written value would
  // still fail.
  struct Case {
    const char* node;
    dl::Variant value;
    std::function<bool(cfg::IAxsCfg&)> applied;
  };
  // The rows run in order on one axis and their effects add up: after "/properties/type" the axis
  // is rotational for the rows that follow, and the checks behind the loop rely on that and on the
  // filter type set here. For "vel-pos" and the user E-stop "dec" the predicate asks only for a
  // positive value; their exact number is covered by the read back.
  const std::vector<Case> cases = {
      {"/lim/vel-pos", of(0.5), [](cfg::IAxsCfg& c) { return c.getLimVelPos() > 0.0; }},
      {"/lim/jrk-acc", of(70.0), [](cfg::IAxsCfg& c) { return c.getLimJerkAccCfg() == 70.0; }},
      {"/lim/trq-neg", of(3.0), [](cfg::IAxsCfg& c) { return c.getLimTrqNeg() == 3.0; }},
      {"/functions/coupling/gantry/multi-brake-dyn", of(true),
       [](cfg::IAxsCfg& c) { return c.getMultiBrakeDynEnabled(); }},
      {"/properties/type", of("ROTATIONAL"), [](cfg::IAxsCfg& c) { return c.getAxisType() == cfg::AXS_TYPE_ROTATIONAL; }},
      {"/functions/filter/filter-type", of("LOW_PASS_ORDER_2_BUTTERWORTH"),
       [](cfg::IAxsCfg& c) { return c.getAxsFilterCfg()->getFilterType() == 3; }},
      {"/functions/encoder/resolution", of(std::uint32_t{4096}),
       [](cfg::IAxsCfg& c) { return c.getAxsEncoderCfg()->getResolution() == 4096u; }},
      {"/dev-err-reaction/user-estop-lim/dec", of(12.0),
       [](cfg::IAxsCfg& c) { return c.getErrHandleCfg()->getUserEstopDec() > 0.0; }},
      {"/functions/cyclic-status-data/windows/in-trq", of(0.25),
       [](cfg::IAxsCfg& c) { return c.getWindowInTorqueForCSDCfg() == 0.25; }},
      {"/functions/belt/is-belt-axis", of(true), [](cfg::IAxsCfg& c) { return c.getAxsBeltCfg()->getIsBeltAxis(); }},
      {"/functions/belt/belt-coord-sys-name-default", of("BELT1"),
       [](cfg::IAxsCfg& c) { return c.getAxsBeltCfg()->getCoordSysNameBeltDefault() == "BELT1"; }},
      {"/kin-properties/jrk-reserve", of(0.5),
       [](cfg::IAxsCfg& c) { return c.getFlatItems().getItem<double>(cfg::AxsCfgFlatItemsEnum::RESERVE_JRK_FACTOR) == 0.5; }},
      {"/functions/open-loop", of(true),
       [](cfg::IAxsCfg& c) { return c.getFlatItems().getItem<bool>(cfg::AxsCfgFlatItemsEnum::OPEN_LOOP_ALLOWED); }},
  };
  for (const auto& c : cases) {
    const Answer w = write(base + c.node, c.value);
    EXPECT_EQ(w.result, dl::DL_OK) << c.node << ": " << diagText(w.value);
    EXPECT_TRUE(c.applied(axs())) << c.node;
    const Answer r = read(base + c.node);
    ASSERT_EQ(r.result, dl::DL_OK) << c.node;
    // Type and size are asserted before the bytes are compared. Otherwise memcmp could run past
    // the end of a shorter answer, or accept equal bytes of a different type.
    ASSERT_EQ(r.value.getType(), c.value.getType()) << c.node;
    ASSERT_EQ(r.value.getSize(), c.value.getSize()) << c.node;
    EXPECT_EQ(std::memcmp(r.value.getData(), c.value.getData(), r.value.getSize()), 0) << c.node << ": read back";
  }
  // The encoder's filter nodes show the axis's set-point filter.
  const Answer r = read(base + "/functions/encoder/filter-type");
  ASSERT_EQ(r.result, dl::DL_OK);
  EXPECT_STREQ(r.value.getString(), "LOW_PASS_ORDER_2_BUTTERWORTH");
  EXPECT_STREQ(read(base + "/properties/type").value.getString(), "ROTATIONAL");

  // Texts are compared exactly; a refused one leaves the value.
  EXPECT_NE(write(base + "/functions/filter/filter-type", of("low_pass_order_1")).result, dl::DL_OK);
  EXPECT_NE(write(base + "/properties/type", of("rotational")).result, dl::DL_OK);
  EXPECT_EQ(axs().getAxsFilterCfg()->getFilterType(), 3u);
  EXPECT_EQ(axs().getAxisType(), cfg::AXS_TYPE_ROTATIONAL);
}

// A motion object with a cycle time and nothing else.
class CycleObj : public motion::core::Obj {
 public:
  // Stores the cycle through the setter of the core base class, so getCycleTime() is the base's
  // own implementation. CycleOnly below implements the interface directly; running both through
  // the same check shows that it needs no more than the interface.
  explicit CycleObj(double cycle) : Obj(motion::core::ObjectType::Axis) { setCycleTime(cycle); }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
};

// Any motion object tells its cycle time, not only the kernel's own class.
class CycleOnly : public motion::core::IObj {
 public:
  // Implements the interface with the least it allows: no diagnosis, no axis or kinematics view,
  // error levels not accepted. If the code under test began to use one of these, it would meet a
  // null pointer or a false here.
  explicit CycleOnly(double cycle) : m_cycle(cycle) {}
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Axis; }
  const std::atomic<motion::core::ErrLevel>* getErrLevel() const override { return &m_level; }
  bool setErrLevel(motion::core::ErrLevel, bool) override { return false; }
  motion::core::dia::IDia* getDiagnosis() override { return nullptr; }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
  double getCycleTime() const override { return m_cycle; }

 private:
  double m_cycle;
  // A member because getErrLevel() hands out its address, which must stay valid after the call.
  // The braces give it a defined initial value, which a default-initialized atomic lacks before
  // C++20.
  std::atomic<motion::core::ErrLevel> m_level{};
};

// Checks the accepted range at its edges. With a cycle of 0.001 s the upper bound is 0.5 / 0.001 =
// 500 Hz.
TEST(AxsFilterCheck, CutoffFrequencyWithinHalfTheSamplingRate) {
  CycleObj kernelObject(0.001);
  CycleOnly plainObject(0.001);
  // Both pointers are cast to the interface because the elements of a braced list must deduce to
  // one type; the addresses of two different classes would not compile here.
  for (const motion::core::IObj* object : {static_cast<const motion::core::IObj*>(&kernelObject),
                                           static_cast<const motion::core::IObj*>(&plainObject)}) {
    struct Case {
      double value;
      bool accepted;
    };
    // Both bounds belong to the range: 500.0 and 1e-6 are taken, 500.001 and 9e-7 are not. NaN
    // needs its own row because it compares false with any bound, so a check written as "below
    // minimum or above maximum" would let it through.
    const Case cases[] = {{500.0, true},   {500.001, false}, {1e-6, true}, {9e-7, false},
                          {0.0, false},    {-1.0, false},    {std::numeric_limits<double>::quiet_NaN(), false},
                          {std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : cases) {
      std::string text;
      dl::DlResult result = dl::DL_OK;
      // The check reports a refusal through the callback and by its return value; both are
      // captured. The variant may be null, which is why the lambda tests it before taking the
      // text.
      const bool ok = pn::AxsFilterText::checkFrequencyValue(
          [&](dl::DlResult r, const dl::Variant* v) {
            result = r;
            if (v != nullptr) text = diagText(*v);
          },
          object, c.value);
      EXPECT_EQ(ok, c.accepted) << c.value;
      if (!c.accepted) {
        EXPECT_EQ(result, dl::DL_INVALID_VALUE) << c.value;
        // The text prints its bounds with three decimals, so the lower bound appears as 0.000
        // although 0.0 itself is refused. Only the beginning is compared, as more text may follow.
        EXPECT_EQ(text.rfind("The cutoff frequency should in range of 0.000 and 500.000.", 0), 0u) << text;
      }
    }
  }
  // An object without a cycle of its own has no sampling rate: 0.5 / 0
  // would divide by zero and take any frequency; none is taken.
  for (const double cycle : {0.0, -0.001, std::numeric_limits<double>::quiet_NaN()}) {
    CycleOnly noCycle(cycle);
    std::string text;
    // Floating-point exception flags are sticky: once raised they stay set until cleared. They are
    // cleared directly before the call so that an earlier operation is not blamed on the check.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_FALSE(pn::AxsFilterText::checkFrequencyValue(
        [&](dl::DlResult, const dl::Variant* v) {
          if (v != nullptr) text = diagText(*v);
        },
        &noCycle, 100.0))
        << cycle;
    // A floating-point division by zero does not stop the program by default; it yields infinity
    // and raises a flag. Testing the flags therefore shows whether the division was carried out,
    // even when the frequency was refused afterwards. FE_INVALID covers invalid operations such as
    // 0 / 0, and an ordered comparison with NaN can raise it too.
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << cycle;
    // Without a usable cycle the text names 0.000 as the upper bound, so the range it prints is
    // empty.
    EXPECT_EQ(text.rfind("The cutoff frequency should in range of 0.000 and 0.000.", 0), 0u) << text;
  }
}

TEST_F(AxsCfgNodesTest, CutoffFrequencyNodesRefuseWhatTheCheckRefuses) {
  // The fixture's axis keeps the default cycle of 2 ms: 300 Hz lies above
  // half its sampling rate, and the value stays.
  const double before = axs().getAxsFilterCfg()->getCutoffFrequency();
  // Three ways to the same stored value: the filter's node, the encoder's node, which works on the
  // same filter, and the unit sub-node with "Hz" in place of the registry's asterisk. The bound in
  // the text is 0.5 / 0.002 = 250 Hz. Checking through the filter object after each write shows
  // that no path stores the value before it is checked.
  for (const char* node : {"/functions/filter/cutoff-frequency", "/functions/encoder/cutoff-frequency",
                           "/functions/filter/cutoff-frequency/Hz"}) {
    const Answer a = write(base + node, of(300.0));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << node;
    EXPECT_EQ(diagText(a.value).rfind("The cutoff frequency should in range of 0.000 and 250.000.", 0), 0u)
        << diagText(a.value);
    EXPECT_DOUBLE_EQ(axs().getAxsFilterCfg()->getCutoffFrequency(), before);
    EXPECT_EQ(read(base + node).result, dl::DL_OK) << node;
  }
}

TEST_F(AxsCfgNodesTest, FilterTypeTexts) {
  using T = pn::AxsFilterText;
  EXPECT_EQ(T::strToFilterType("LOW_PASS_ORDER_2_BUTTERWORTH"), 3u);
  // The cast gives the null pointer the type of the literals, since a bare nullptr would prevent
  // the list's type from being deduced. A null text has to give the invalid type like any unknown
  // text and must not be dereferenced.
  for (const char* bad : {"low_pass_order_2_butterworth", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(T::strToFilterType(bad), pn::FILTER_TYPE_INVALID);
  }
  // 7 is the highest type with a text. The next number and the invalid marker give an empty string
  // and not a null pointer, so callers can pass the result on without a test.
  EXPECT_STREQ(T::filterTypeToStr(static_cast<motion::core::filter::LowPassFilterType>(7)),
               "LOW_PASS_ORDER_3_VEL_ACC_FEEDFORWARD");
  EXPECT_STREQ(T::filterTypeToStr(static_cast<motion::core::filter::LowPassFilterType>(8)), "");
  EXPECT_STREQ(T::filterTypeToStr(pn::FILTER_TYPE_INVALID), "");
  // With no object there is no cycle to check against: the function returns false and leaves the
  // callback alone. A caller that relies on the callback to answer a request must handle this case
  // itself.
  EXPECT_EQ(T::checkFrequencyValue([](dl::DlResult, const dl::Variant*) { FAIL() << "no answer without object"; },
                                   nullptr, 1.0),
            false);
  // The text "UNDEFINED" and a null pointer lead to the same value, so the result alone does not
  // tell whether the text was known.
  EXPECT_EQ(cfg::stringToAxsType("UNDEFINED"), pn::AXS_TYPE_UNDEFINED);
  EXPECT_EQ(cfg::stringToAxsType(nullptr), pn::AXS_TYPE_UNDEFINED);
  EXPECT_STREQ(cfg::axsTypeToString(static_cast<cfg::AxsType>(3)), "");
}

// The two sizes are handled independently: a refused one keeps its value while the other one of
// the same write is applied. An absent one is not skipped but stored as 0.
TEST_F(AxsCfgNodesTest, RealtimeInputSizesOfAnAxis) {
  const std::string node = base + "/realtime-inputs";
  auto& items = axs().getFlatItems();
  using E = cfg::AxsCfgFlatItemsEnum;
  // 1000 is the largest size taken. It also sets both items to a value that differs from what the
  // next write sends, so kept and applied values can be told apart.
  ASSERT_EQ(write(node, rtInputs(1000, 1000)).result, dl::DL_OK);
  Answer a = write(node, rtInputs(1001, 5));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagText(a.value).rfind("Array size for type double too great for Axis A1 (received: 1001; limit: 1000).", 0),
            0u)
      << diagText(a.value);
  EXPECT_EQ(items.getItem<std::uint32_t>(E::RT_INPUTS_DOUBLE_SIZE), 1000u);
  // The write as a whole was answered with an error, yet 5 replaced 1000 here. An error answer
  // therefore does not mean that the configuration is unchanged.
  EXPECT_EQ(items.getItem<std::uint32_t>(E::RT_INPUTS_INT64_SIZE), 5u);

  ASSERT_EQ(write(node, rtInputs(std::nullopt, 7)).result, dl::DL_OK);
  EXPECT_EQ(items.getItem<std::uint32_t>(E::RT_INPUTS_DOUBLE_SIZE), 0u) << "an absent size is 0";
  a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::RTInputsCfg>(a.value.getData());
  // The generated accessor returns the default for an absent field, so it cannot tell a missing 0
  // from a written one; CheckField looks the field up in the vtable. The cast is needed because
  // generated table classes hide their base class flatbuffers::Table.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::RTInputsCfg::VT_DOUBLE_ARRAY_SIZE))
      << "a read writes zeros too";
  EXPECT_EQ(t->int64_array_size(), 7u);

  dl::Variant request;
  request.setValue("no table");
  // readSync takes the request and returns the answer in the same variant. After the call the
  // variant holds the diagnosis and no longer the text that was sent, which is why diagText is
  // applied to request.
  a.result = client->readSync(node, &request, "");
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(request).rfind("Invalid configuration request data for real-time inputs of Axis A1.", 0), 0u)
      << diagText(request);
}

// The arguments of limits(), written at the call with designated initializers, which must follow
// the order of declaration. An empty optional or a null unit leaves the field out. An empty unit
// string is something else: it is written and reaches the node as a unit without a name.
struct Limits {
  std::optional<double> posMin{}, posMax{}, velPos{}, velNeg{}, acc{}, dec{}, jrkAcc{}, jrkDec{}, trqPos{}, trqNeg{};
  const char* posMinUnit = nullptr;
  const char* velPosUnit = nullptr;
};
// The unit strings are created before the table builder starts, because a flatbuffer cannot hold a
// string begun inside an open table. Defaults are not forced here, so a limit equal to its schema
// default is left out like an absent one; tests that need a zero to be present must not rely on
// this helper.
dl::Variant limits(const Limits& l) {
  flatbuffers::FlatBufferBuilder fbb;
  const auto posMinUnit = l.posMinUnit != nullptr ? fbb.CreateString(l.posMinUnit) : 0;
  const auto velPosUnit = l.velPosUnit != nullptr ? fbb.CreateString(l.velPosUnit) : 0;
  fbt::AxsCfgLimitsBuilder b(fbb);
  if (l.posMin) b.add_posMin(*l.posMin);
  if (l.posMax) b.add_posMax(*l.posMax);
  if (l.velPos) b.add_velPos(*l.velPos);
  if (l.velNeg) b.add_velNeg(*l.velNeg);
  if (l.acc) b.add_acc(*l.acc);
  if (l.dec) b.add_dec(*l.dec);
  if (l.jrkAcc) b.add_jrkAcc(*l.jrkAcc);
  if (l.jrkDec) b.add_jrkDec(*l.jrkDec);
  if (l.trqPos) b.add_trqPos(*l.trqPos);
  if (l.trqNeg) b.add_trqNeg(*l.trqNeg);
  if (l.posMinUnit != nullptr) b.add_posMinUnit(posMinUnit);
  if (l.velPosUnit != nullptr) b.add_velPosUnit(velPosUnit);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
// Returns a view into the variant's own memory, or null if the data is no valid limits table. The
// pointer is usable only while the variant lives and is not overwritten, so the tests fetch it
// again after each new answer.
const fbt::AxsCfgLimits* limitsOf(const dl::Variant& v) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  if (v.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<fbt::AxsCfgLimits>(nullptr)) {
    return nullptr;
  }
  return flatbuffers::GetRoot<fbt::AxsCfgLimits>(v.getData());
}

TEST_F(AxsCfgNodesTest, LimitsReadEveryFieldAndWriteBackUnchanged) {
  // Two limits are set to 0 so that the table holds values a builder drops unless told otherwise.
  // Without them the field check below could pass although zeros were being left out.
  axs().setLimJerkAcc(0.0);
  axs().setLimTrqNeg(0.0);
  Answer a = read(base + "/lim");
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* t = limitsOf(a.value);
  ASSERT_NE(t, nullptr);
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(t);
  // The vtable entry of field n lies at 4 + 2 * n, so the loop runs from 4 to 42 and covers twenty
  // fields. A field added to the schema needs the 19 raised to be covered.
  for (flatbuffers::voffset_t field = 4; field <= 4 + 2 * 19; field += 2) {
    EXPECT_TRUE(table->CheckField(field)) << "field slot " << field << ": zeros and units are written too";
  }
  for (const auto* unit : {t->posMinUnit(), t->velPosUnit(), t->accUnit(), t->jrkDecUnit(), t->trqNegUnit()}) {
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->str().empty());
  }
  const double velPos = axs().getLimVelPos();
  const double posMax = axs().getLimPosMax();
  dl::Variant back(a.value);
  // The answer of a read must be acceptable as a write, including the zeros set above: a jerk and
  // a torque limit of 0 are valid, while a velocity of 0 is refused in the next test.
  EXPECT_EQ(write(base + "/lim", back).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(axs().getLimVelPos(), velPos);
  EXPECT_DOUBLE_EQ(axs().getLimPosMax(), posMax);

  // Units asked for by the request; its values are ignored.
  dl::Variant request = limits({.posMin = 99.0, .posMinUnit = "m", .velPosUnit = "m/min"});
  a.result = client->readSync(base + "/lim", &request, "");
  ASSERT_EQ(a.result, dl::DL_OK);
  t = limitsOf(request);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->posMinUnit()->str(), "m");
  // The request's 99.0 must not come back. In a read the request contributes only its units; the
  // values are those of the axis.
  EXPECT_DOUBLE_EQ(t->posMin(), axs().getLimPosMin());
  EXPECT_EQ(t->velPosUnit()->str(), "m/min");
  // The configured value is in m/s, so in m/min it is 60 times as large. A small tolerance is
  // allowed because the conversion may round differently from the multiplication here.
  EXPECT_NEAR(t->velPos(), velPos * 60.0, 1e-9);

  // An empty request reaches the node as none; a request of another type
  // is refused.
  dl::Variant text;
  text.setValue("posMin");
  a.result = client->readSync(base + "/lim", &text, "");
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(text).rfind("Invalid axis limit configuration data", 0), 0u) << diagText(text);
  // Read and write answer foreign data with different texts. The string above already has the
  // wrong variant type; these four bytes have the right type and have to be refused by
  // verification.
  a = write(base + "/lim", bytes({1, 2, 3, 4}));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(a.value).rfind("Invalid axis limit data.", 0), 0u) << diagText(a.value);
}

// A write of the limits is not a transaction. Each value is tried by itself, the accepted ones
// stay applied, and the answer describes the first one refused.
TEST_F(AxsCfgNodesTest, LimitsApplyEveryAcceptedValueAndAnswerTheFirstRefusal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // velPos NaN: answered, the other nine applied.
  Answer a = write(base + "/lim", limits({.posMin = -0.5, .posMax = 0.5, .velPos = nan, .velNeg = 0.2, .acc = 3.0,
                                          .dec = 4.0, .jrkAcc = 50.0, .jrkDec = 60.0, .trqPos = 1.0, .trqNeg = 2.0,
                                          .posMinUnit = "m", .velPosUnit = "m/s"}));
  EXPECT_EQ(static_cast<std::uint32_t>(a.result), 0x8001000Eu);
  EXPECT_NE(diagText(a.value).find("velPos"), std::string::npos) << diagText(a.value);
  EXPECT_NE(diagText(a.value).find("is not a number"), std::string::npos) << diagText(a.value);
  EXPECT_DOUBLE_EQ(axs().getLimPosMin(), -0.5);
  EXPECT_GT(axs().getLimVelPos(), 0.0) << "velPos keeps its value";
  // Torque is the last of the ten limits passed, so its new value shows that processing went on
  // after the refused velPos.
  EXPECT_DOUBLE_EQ(axs().getLimTrqNeg(), 2.0);

  // Only the positions: the absent values count as 0; the first refusal is velPos.
  a = write(base + "/lim", limits({.posMin = -0.25, .posMax = 0.25, .posMinUnit = "m"}));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagText(a.value).rfind("Can't set value velPos=0.000000", 0), 0u) << diagText(a.value);
  EXPECT_DOUBLE_EQ(axs().getLimPosMin(), -0.25);
  // Absent limits are written as 0 and not left alone: the torque falls from 1.0 to 0, the
  // acceleration jerk from 50.0 to 0. Velocity 0 is not accepted, which is why the answer names
  // velPos. A client that wants to change one limit through this node has to send the others as
  // well.
  EXPECT_DOUBLE_EQ(axs().getLimTrqPos(), 0.0);
  EXPECT_DOUBLE_EQ(axs().getLimJerkAccCfg(), 0.0);

  // -2000 m is beyond the linear range, -2000 mm is not.
  a = write(base + "/lim", limits({.posMin = -2000.0, .posMinUnit = "m"}));
  EXPECT_EQ(diagText(a.value).rfind("Can't set value posMin=-2000.000000", 0), 0u) << diagText(a.value);
  EXPECT_DOUBLE_EQ(axs().getLimPosMin(), -0.25);
  // The result is not checked because this write is still answered with a refusal for the absent
  // velPos. What counts is the stored value: -2000 mm is -2.0 m, so the range check applies to the
  // converted value and not to the number as sent.
  write(base + "/lim", limits({.posMin = -2000.0, .posMinUnit = "mm"}));
  EXPECT_DOUBLE_EQ(axs().getLimPosMin(), -2.0);

  a = write(base + "/lim", limits({.posMin = -1.0, .posMinUnit = ""}));
  // The two spaces in the expected text are intended: the empty unit name stands between them. An
  // empty unit is refused, whereas an absent one does not lead to this text.
  EXPECT_EQ(diagText(a.value).rfind("Unsupported unit  given", 0), 0u) << diagText(a.value);
  EXPECT_DOUBLE_EQ(axs().getLimPosMin(), -2.0);
}

// Builds the table of the two factors. Here an empty optional is the only way to leave a field
// out, so the tests can tell a written 0 from an absent factor.
dl::Variant reserves(std::optional<double> acc, std::optional<double> jrk) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);  // a zero is written, not left out
  fbt::AxsCfgKinPropertiesBuilder b(fbb);
  if (acc) b.add_accReserve(*acc);
  if (jrk) b.add_jrkReserve(*jrk);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// Why a reserve that is not finite stays out of the configuration, +inf
// too, which the transition could take: a save writes the section as JSON,
// where such a number has no form, and fails.
TEST_F(AxsCfgNodesTest, ASectionWithAReserveThatIsNotFiniteCannotBeSaved) {
  using E = cfg::AxsCfgFlatItemsEnum;
  // The save function takes pointers to the strings, so path and address have to be named objects
  // that outlive the call.
  const std::string path = "reserves";
  const std::string address = base + "/kin-properties";
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // Set directly in the item store, because the nodes refuse such a number. The store itself
    // takes it, so the protection lies in the nodes, and other code that sets this item has to
    // check for itself.
    ASSERT_TRUE(axs().getFlatItems().setItem(E::RESERVE_ACC_FACTOR, bad));
    // The cast looks at the sign: failure codes are negative as a signed 32-bit number. The test
    // thus requires a failure without depending on a particular code.
    EXPECT_TRUE(static_cast<int32_t>(dl::DlResult(pst->PST_saveDataaddress(pst->handle, &address, &path))) < 0) << bad;
  }
  ASSERT_TRUE(axs().getFlatItems().setItem(E::RESERVE_ACC_FACTOR, 0.2));
  // The same save with a finite factor succeeds, which ties the failures above to the number and
  // rules out the address or the path as their cause.
  EXPECT_EQ(dl::DlResult(pst->PST_saveDataaddress(pst->handle, &address, &path)), dl::DL_OK);
}

TEST_F(AxsCfgNodesTest, KinematicsReservesAreStoredAsWrittenUnlessTheCycleCannotTakeThem) {
  const std::string node = base + "/kin-properties";
  using E = cfg::AxsCfgFlatItemsEnum;
  auto acc = [this] { return axs().getFlatItems().getItem<double>(E::RESERVE_ACC_FACTOR); };
  auto jrk = [this] { return axs().getFlatItems().getItem<double>(E::RESERVE_JRK_FACTOR); };
  Answer a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  auto* t = flatbuffers::GetRoot<fbt::AxsCfgKinProperties>(a.value.getData());
  // The defaults 0.2 and 1.0 are the starting point of the table below; its first row expects the
  // untouched jerk reserve still to be 1.0.
  EXPECT_DOUBLE_EQ(t->accReserve(), 0.2);
  EXPECT_DOUBLE_EQ(t->jrkReserve(), 1.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The columns after the refusal are the stored factors following that write. Rows build on one
  // another, so a row can be neither moved nor removed without adapting the expectations behind
  // it.
  struct Case {
    std::optional<double> acc, jrk;
    const char* refusal;  // start of the text, or none
    double accAfter, jrkAfter;
  };
  // No range or plausibility check on finite factors but a negative jerk
  // reserve; one the cycle or a save cannot take is refused and keeps its
  // value, the other factor of the write is applied.
  const Case cases[] = {
      {0.0, std::nullopt, nullptr, 0.0, 1.0},  // zero is stored; absent leaves the other
      {std::nullopt, 0.5, nullptr, 0.0, 0.5},
      {-0.5, 2.0, nullptr, -0.5, 2.0},  // negative acceleration reserve and above 1 as written
      {0.3, -0.5, "Invalid value -0.500000 for jrkReserve given (is negative)", 0.3, 2.0},
      {std::nullopt, -1e-9, "Invalid value -0.000000 for jrkReserve given (is negative)", 0.3, 2.0},
      {nan, 0.25, "Invalid value nan for accReserve given (is not a number)", 0.3, 0.25},
      {0.4, inf, "Invalid value inf for jrkReserve given (is infinite)", 0.4, 0.25},
      {-inf, nan, "Invalid value -inf for accReserve given (is infinite)", 0.4, 0.25},
      {std::nullopt, -inf, "Invalid value -inf for jrkReserve given (is infinite)", 0.4, 0.25},
  };
  // Traced for {0.3, -0.5}: the previous row left -0.5 and 2.0, the write stores 0.3, refuses the
  // negative jerk reserve and leaves 2.0. For {-inf, nan} both are refused and the answer names
  // accReserve, the first. -1e-9 is printed as -0.000000, yet it counts as negative.
  for (const auto& c : cases) {
    a = write(node, reserves(c.acc, c.jrk));
    if (c.refusal == nullptr) {
      EXPECT_EQ(a.result, dl::DL_OK) << diagText(a.value);
    } else {
      EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << c.refusal;
      EXPECT_EQ(diagText(a.value).rfind(c.refusal, 0), 0u) << diagText(a.value);
    }
    // Compared exactly and not with a tolerance: the factors have no unit, so they are stored
    // without any conversion.
    EXPECT_EQ(acc(), c.accAfter) << acc();
    EXPECT_EQ(jrk(), c.jrkAfter) << jrk();
  }
  // The single-value nodes of the two factors refuse them alike.
  for (const char* single : {"/acc-reserve", "/jrk-reserve"}) {
    // The single-value nodes use another text than the section node, but the same result code. The
    // good write that follows shows that a refusal does not block the node.
    for (double bad : {nan, inf, -inf}) {
      a = write(node + single, of(bad));
      EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << single << " " << bad;
      EXPECT_EQ(diagText(a.value).rfind("Invalid value (selector", 0), 0u) << diagText(a.value);
    }
    EXPECT_EQ(write(node + single, of(0.75)).result, dl::DL_OK) << single;
  }
  // The sign matters for the jerk reserve only: -0.5 is refused there and accepted as an
  // acceleration reserve. The next write sets the latter back, so both are expected to be 0.75;
  // the jerk reserve still has it from the loop.
  a = write(node + "/jrk-reserve", of(-0.5));
  EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << diagText(a.value);
  EXPECT_EQ(write(node + "/acc-reserve", of(-0.5)).result, dl::DL_OK);
  EXPECT_EQ(write(node + "/acc-reserve", of(0.75)).result, dl::DL_OK);
  EXPECT_EQ(acc(), 0.75);
  EXPECT_EQ(jrk(), 0.75);
  // Zero present on a full read; a request selects its fields.
  ASSERT_EQ(write(node, reserves(0.0, std::nullopt)).result, dl::DL_OK);
  a = read(node);
  t = flatbuffers::GetRoot<fbt::AxsCfgKinProperties>(a.value.getData());
  // The stored factor is 0.0 at this point, the value a builder would drop by default. It must be
  // present in a full read, so that a client can tell zero from not delivered.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgKinProperties::VT_ACCRESERVE));
  dl::Variant request = reserves(5.0, std::nullopt);
  ASSERT_EQ(client->readSync(node, &request, ""), dl::DL_OK);
  t = flatbuffers::GetRoot<fbt::AxsCfgKinProperties>(request.getData());
  // The 5.0 in the request is a mere selector. Its presence asks for the field, and the answer
  // carries the stored 0.0; the jerk reserve was not asked for and is absent.
  EXPECT_DOUBLE_EQ(t->accReserve(), 0.0);
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgKinProperties::VT_JRKRESERVE));

  dl::Variant text;
  text.setValue("x");
  ASSERT_EQ(client->readSync(node, &text, ""), dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(text).rfind("Invalid axis properties configuration request data for axis A1.", 0), 0u)
      << diagText(text);
  // A double field at an offset that is not a multiple of 8.
  a = write(node, bytes({12, 0, 0, 0, 0, 0, 6, 0, 12, 0, 5, 0, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(a.value).rfind("Invalid axis properties configuration data for axis A1.", 0), 0u)
      << diagText(a.value);
}

// Takes the type as a plain number so that values outside the enumeration, such as 9, can be sent.
// Defaults are forced, because type 0 and frequency 0 must arrive as present fields; the node
// treats them differently from absent ones.
dl::Variant filterTable(std::optional<std::int8_t> type, std::optional<double> cutoff, const char* unit = nullptr) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  const auto u = unit != nullptr ? fbb.CreateString(unit) : 0;
  fbt::AxsCfgFilterBuilder b(fbb);
  if (cutoff) b.add_cutoffFrequency(*cutoff);
  if (unit != nullptr) b.add_cutoffFrequencyUnit(u);
  if (type) b.add_filterType(static_cast<fbt::FilterType>(*type));
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

TEST(AxsFilterCheck, TypeMappings) {
  using F = pn::NodeCfgAxsFilter;
  EXPECT_EQ(F::filterTypeDl2Mot(static_cast<fbt::FilterType>(7)), 7u);
  // One above the highest type, one below zero and the largest value of a signed byte. They must
  // end in the one invalid marker and not be passed on as a number, since the motion side would
  // take it for a filter type.
  for (int bad : {8, -1, 127}) {
    EXPECT_EQ(F::filterTypeDl2Mot(static_cast<fbt::FilterType>(bad)), pn::FILTER_TYPE_INVALID) << bad;
  }
  // In the other direction an unknown type becomes -1, a value that the mapping above turns back
  // into the invalid marker. A round trip therefore never makes a bad type valid.
  EXPECT_EQ(static_cast<int>(F::filterTypeMot2Dl(static_cast<motion::core::filter::LowPassFilterType>(8))), -1);
  EXPECT_EQ(static_cast<int>(F::filterTypeMot2Dl(pn::FILTER_TYPE_INVALID)), -1);
}

TEST_F(AxsCfgNodesTest, FilterSection) {
  const std::string node = base + "/functions/filter";
  auto* filter = axs().getAxsFilterCfg();
  ASSERT_NE(filter, nullptr);
  Answer a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgFilter>(a.value.getData());
  EXPECT_DOUBLE_EQ(t->cutoffFrequency(), filter->getCutoffFrequency());
  ASSERT_NE(t->cutoffFrequencyUnit(), nullptr);
  EXPECT_EQ(t->cutoffFrequencyUnit()->str(), "Hz");
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgFilter::VT_FILTERTYPE));

  // Type 0 is sent as a present field, since the helper forces defaults. It selects the filter
  // type and nothing else, so the frequency must be missing from the answer.
  dl::Variant request = filterTable(0, std::nullopt);
  ASSERT_EQ(client->readSync(node, &request, ""), dl::DL_OK);
  t = flatbuffers::GetRoot<fbt::AxsCfgFilter>(request.getData());
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgFilter::VT_CUTOFFFREQUENCY));
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgFilter::VT_FILTERTYPE));

  // Kept as the reference for the whole table: no row writes an acceptable frequency, so the value
  // must be the same after each of them.
  const double cutoff = filter->getCutoffFrequency();
  // typeAfter is the filter type after the row. It carries over from row to row, so rows that do
  // not set a valid type expect the one stored before.
  struct Case {
    const char* name;
    dl::Variant table;
    std::uint32_t result;
    const char* text;
    std::uint32_t typeAfter;
  };
  // The fixture's axis keeps the default cycle of 2 ms: 300 Hz is out of range.
  const Case cases[] = {
      {"empty table", filterTable(std::nullopt, std::nullopt), 0, "", 0},
      {"type alone", filterTable(3, std::nullopt), 0, "", 3},
      {"type and frequency 0", filterTable(2, 0.0), 0x8001000D, "The cutoff frequency should in range of", 2},
      {"type 9", filterTable(9, std::nullopt), 0x80000001, "Can not write configuration", 2},
      {"type 9 and a frequency", filterTable(9, 300.0), 0x8001000D, "The cutoff frequency should in range of", 2},
      // A unit alone applies the value 0 in that unit, which the configuration refuses.
      {"unit alone", filterTable(std::nullopt, std::nullopt, "Hz"), 0x8001000D,
       "Can't set value Filter cutoff frequency=0.000000 Hz", 2},
      {"unit alone naming no unit", filterTable(std::nullopt, std::nullopt, "rpm-ish"), 0x8001000E,
       "Unsupported unit rpm-ish given", 2},
      // The value is first taken in hertz and checked; its unit is not reached.
      {"unknown unit", filterTable(std::nullopt, 300.0, "rpm-ish"), 0x8001000D, "The cutoff frequency should in range of", 2},
      {"NaN with its unit", filterTable(std::nullopt, std::numeric_limits<double>::quiet_NaN(), "Hz"), 0x8001000D,
       "The cutoff frequency should in range of", 2},
  };
  // The type is applied even when the frequency of the same write is refused: row three stores 2
  // and still answers with an error. If both are bad, as with type 9 and 300 Hz, the answer is
  // that of the frequency. A table without any field is accepted and changes nothing.
  for (const auto& c : cases) {
    a = write(node, c.table);
    EXPECT_EQ(static_cast<std::uint32_t>(a.result), c.result) << c.name << ": " << diagText(a.value);
    if (c.result != 0) {
      EXPECT_EQ(diagText(a.value).rfind(c.text, 0), 0u) << c.name << ": " << diagText(a.value);
    }
    EXPECT_EQ(filter->getFilterType(), c.typeAfter) << c.name;
    EXPECT_DOUBLE_EQ(filter->getCutoffFrequency(), cutoff) << c.name;
  }
  // Half the sampling rate of the 2 ms cycle is the last frequency taken.
  a = write(node, filterTable(std::nullopt, 250.0));
  EXPECT_EQ(a.result, dl::DL_OK) << diagText(a.value);
  EXPECT_DOUBLE_EQ(filter->getCutoffFrequency(), 250.0);
  // A well-formed table, but of another schema. It carries the right variant type, so the refusal
  // has to come from verifying it against the filter's own schema.
  a = write(node, rtInputs(1, 1));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(a.value).rfind("Invalid filter configuration data.", 0), 0u) << diagText(a.value);
}

// Builds the section with any of its parts missing. Defaults are forced so that false and 0.0 are
// sent as present fields; the tests need them to switch the flag off and to ask for the time.
dl::Variant extrapolation(std::optional<bool> actual, std::optional<double> time, const char* unit = nullptr) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  const auto u = unit != nullptr ? fbb.CreateString(unit) : 0;
  fbt::AxsCfgExtrapolationBuilder b(fbb);
  if (time) b.add_extrapolationTime(*time);
  if (unit != nullptr) b.add_extrapolationTimeUnit(u);
  if (actual) b.add_extrapolateActual(*actual);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

TEST_F(AxsCfgNodesTest, ExtrapolationSection) {
  const std::string node = base + "/functions/extrapolation";
  using E = cfg::AxsCfgFlatItemsEnum;
  auto& items = axs().getFlatItems();
  // actualAfter and secondsAfter are the stored state behind each row and carry over to the next.
  // The time is stored in seconds whatever unit was written.
  struct Case {
    const char* name;
    dl::Variant table;
    std::uint32_t result;
    bool actualAfter;
    double secondsAfter;
  };
  const Case cases[] = {
      {"flag", extrapolation(true, std::nullopt), 0, true, 0.0},
      {"time in ms", extrapolation(std::nullopt, 4.0, "ms"), 0, true, 0.004},
      {"negative time", extrapolation(std::nullopt, -2.0, "ms"), 0, true, -0.002},
      {"unit alone is ignored", extrapolation(std::nullopt, std::nullopt, "s"), 0, true, -0.002},
      {"NaN time keeps the flag written with it", extrapolation(false, std::numeric_limits<double>::quiet_NaN()),
       0x8001000E, false, -0.002},
      {"beyond 1e15", extrapolation(std::nullopt, 2e15, "s"), 0x8001000E, false, -0.002},
      {"unknown unit", extrapolation(std::nullopt, 1.0, "fortnight"), 0x8001000E, false, -0.002},
  };
  // 4 ms is stored as 0.004 and -2 ms as -0.002; a negative time is allowed. From then on the time
  // stays at -0.002, as the other rows are refused or carry no value. The row with NaN still
  // switches the flag to false, so flag and time are applied independently.
  for (const auto& c : cases) {
    const Answer a = write(node, c.table);
    EXPECT_EQ(static_cast<std::uint32_t>(a.result), c.result) << c.name << ": " << diagText(a.value);
    EXPECT_EQ(items.getItem<bool>(E::EXTRAPOLATE_ACTUAL), c.actualAfter) << c.name;
    EXPECT_DOUBLE_EQ(items.getItem<double>(E::EXTRAPOLATION_TIME_ADD), c.secondsAfter) << c.name;
  }
  Answer a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgExtrapolation>(a.value.getData());
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgExtrapolation::VT_EXTRAPOLATEACTUAL))
      << "false is written too";
  ASSERT_NE(t->extrapolationTimeUnit(), nullptr);

  dl::Variant request = extrapolation(std::nullopt, 0.0, "ms");
  ASSERT_EQ(client->readSync(node, &request, ""), dl::DL_OK);
  t = flatbuffers::GetRoot<fbt::AxsCfgExtrapolation>(request.getData());
  // The 0.0 in the request selects the time and "ms" its unit. The stored -0.002 s comes back as
  // -2.0, and the flag, which was not asked for, is absent.
  EXPECT_DOUBLE_EQ(t->extrapolationTime(), -2.0);
  EXPECT_EQ(t->extrapolationTimeUnit()->str(), "ms");
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgExtrapolation::VT_EXTRAPOLATEACTUAL));

  a = write(node, bytes({1, 2, 3}));
  EXPECT_EQ(diagText(a.value).rfind("Invalid axis extrapolation configuration data.", 0), 0u) << diagText(a.value);
}

// A table of one value and its unit, of either schema: both keep the value
// in field 0 and the unit in field 1.
template <typename Builder>
dl::Variant valueTable(std::optional<double> v, const char* unit) {
  // Writes the fields by their vtable position, 4 for field 0 and 6 for field 1, because the two
  // builders name their add functions differently. This holds only while both schemas keep the
  // value, a double, first and the unit string second; the compiler would not notice a change of
  // that order.
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  const auto u = unit != nullptr ? fbb.CreateString(unit) : 0;
  // Constructing the builder opens the table, so it must come after the string was created and
  // before the two fields are added directly to fbb.
  Builder b(fbb);
  if (v) fbb.AddElement<double>(4, *v, 0.0);
  if (unit != nullptr) fbb.AddOffset(6, u);
  fbb.Finish(b.Finish());
  dl::Variant out;
  out.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return out;
}

TEST_F(AxsCfgNodesTest, OneValueSectionsOfPositionModeAndOperationModeSwitch) {
  using E = cfg::AxsCfgFlatItemsEnum;
  auto& items = axs().getFlatItems();
  // What differs between the two sections, so that one loop can test both. absentIsZero holds the
  // one difference in behaviour: what a write without a value field does.
  struct Node {
    std::string address;
    E item;
    bool absentIsZero;
    const char* unit;
    double scale;  // SI per unit
    const char* dataText;
    std::function<dl::Variant(std::optional<double>, const char*)> table;
  };
  const Node nodes[] = {
      {base + "/functions/pos-mode", E::TARGET_POS_WINDOW_MODULO, true, "mm", 0.001,
       "Invalid axis position mode configuration data.", &valueTable<fbt::AxsCfgPosModeBuilder>},
      {base + "/functions/operation-mode-switch", E::OP_MODE_SWITCH_EXTRAPOLATION_TIME, false, "ms", 0.001,
       "Invalid axis operation-mode-switch configuration data.", &valueTable<fbt::AxsCfgOperationModeSwitchBuilder>},
  };
  for (const auto& n : nodes) {
    // With a scale of 0.001, 4.0 mm or ms is stored as 0.004 m or s. The negative value after it
    // is stored as well and then serves as the value that the refusals must keep.
    ASSERT_EQ(write(n.address, n.table(4.0, n.unit)).result, dl::DL_OK) << n.address;
    EXPECT_DOUBLE_EQ(items.getItem<double>(n.item), 4.0 * n.scale);
    ASSERT_EQ(write(n.address, n.table(-2.0, n.unit)).result, dl::DL_OK) << "no bound beyond the unit's";
    EXPECT_DOUBLE_EQ(items.getItem<double>(n.item), -2.0 * n.scale);

    // Refusals keep the value.
    for (const auto& [v, unit] : std::vector<std::pair<double, const char*>>{
             {std::numeric_limits<double>::quiet_NaN(), n.unit}, {2e15, n.unit}, {1.0, "nounit"}, {1.0, "Hz"}}) {
      // Four reasons for a refusal, all with the same code: not a number, beyond the bound of
      // 1e15, a unit that does not exist, and "Hz", which is a real unit but of another quantity.
      const Answer a = write(n.address, n.table(v, unit));
      EXPECT_EQ(static_cast<std::uint32_t>(a.result), 0x8001000Eu) << n.address << " " << unit;
      EXPECT_DOUBLE_EQ(items.getItem<double>(n.item), -2.0 * n.scale);
    }
    // A unit alone: the window's write takes 0, the switch's changes nothing.
    ASSERT_EQ(write(n.address, n.table(std::nullopt, n.unit)).result, dl::DL_OK);
    // For the position window an absent value counts as 0 and overwrites the -0.002; for the mode
    // switch the write succeeds and leaves it. The line after it stores 4.0 again, so the reads
    // below start alike for both sections.
    EXPECT_DOUBLE_EQ(items.getItem<double>(n.item), n.absentIsZero ? 0.0 : -2.0 * n.scale) << n.address;
    ASSERT_EQ(write(n.address, n.table(4.0, n.unit)).result, dl::DL_OK);

    // Reads: the value in the requested unit; no value field asks for nothing.
    dl::Variant request = n.table(0.0, n.unit);
    ASSERT_EQ(client->readSync(n.address, &request, ""), dl::DL_OK);
    // Read through the untyped base table, since the type of the answer differs between the two
    // sections. 4 and 6 are again the positions of value and unit.
    auto* t = flatbuffers::GetRoot<flatbuffers::Table>(request.getData());
    EXPECT_DOUBLE_EQ(t->GetField<double>(4, 0.0), 4.0);
    ASSERT_NE(t->GetPointer<const flatbuffers::String*>(6), nullptr);
    EXPECT_EQ(t->GetPointer<const flatbuffers::String*>(6)->str(), n.unit);
    request = n.table(std::nullopt, n.unit);
    ASSERT_EQ(client->readSync(n.address, &request, ""), dl::DL_OK);
    t = flatbuffers::GetRoot<flatbuffers::Table>(request.getData());
    // The value field decides what is delivered: a request holding only a unit gets no value,
    // although the unit was valid.
    EXPECT_FALSE(t->CheckField(4));
    Answer a = read(n.address);
    ASSERT_EQ(a.result, dl::DL_OK);
    EXPECT_TRUE(flatbuffers::GetRoot<flatbuffers::Table>(a.value.getData())->CheckField(6)) << "the configured unit";

    a = write(n.address, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(diagText(a.value).rfind(n.dataText, 0), 0u) << diagText(a.value);
  }
}

// Builds a request or a write for the speed limit and its switch. A null unit or an empty optional
// leaves the field out, so a test can send the switch without a limit or a unit by itself.
dl::Variant slsTable(std::optional<double> vel, const char* unit, std::optional<bool> enable) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);  // a switch written as false is present
  const auto unitText = unit != nullptr ? fbb.CreateString(unit) : flatbuffers::Offset<flatbuffers::String>();
  fbt::AxsCfgDriveSLSBuilder b(fbb);
  if (vel) b.add_velSLS(*vel);
  if (unit != nullptr) b.add_velSLSUnit(unitText);
  if (enable) b.add_enable(*enable);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// The limit is taken in its unit and checked in SI; the switch is applied
// whatever the limit gave; rewriting what is stored leaves the axis saved.
TEST_F(AxsCfgNodesTest, DriveSafeLimitedSpeedLimitAndSwitch) {
  const std::string node = base + "/functions/safe-motion/drive-safe-limited-speed";
  // Reads the section in the given unit. The request names neither limit nor switch, and the
  // answer still contains both: on this node the fields of a request do not select what is
  // delivered. The variant is returned whole because table pointers taken from it refer to its
  // memory; keep it in a variable while they are used.
  auto readIn = [&](const char* unit) {
    dl::Variant request = slsTable(std::nullopt, unit, std::nullopt);
    EXPECT_EQ(client->readSync(node, &request, ""), dl::DL_OK);
    return request;
  };
  // A new axis: 0.001 in SI, switch off; a request's value is ignored.
  dl::Variant got = readIn("m/s");
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgDriveSLS>(got.getData());
  EXPECT_DOUBLE_EQ(t->velSLS(), 0.001);
  ASSERT_NE(t->velSLSUnit(), nullptr);
  EXPECT_EQ(t->velSLSUnit()->str(), "m/s");
  EXPECT_FALSE(t->enable());
  got = readIn("mm/s");
  // The same stored 0.001 m/s, now read as 1.0 mm/s. The table is fetched anew because t still
  // refers to the answer that got held before.
  EXPECT_DOUBLE_EQ(flatbuffers::GetRoot<fbt::AxsCfgDriveSLS>(got.getData())->velSLS(), 1.0);

  // The switch alone: the absent limit counts as 0 and is refused, the
  // switch is set nonetheless.
  Answer a = write(node, slsTable(std::nullopt, nullptr, true));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagText(a.value).rfind("Can't set value velSLS=0.000000", 0), 0u) << diagText(a.value);
  EXPECT_TRUE(axs().getEnabledForAdaptToDriveSLS());
  EXPECT_DOUBLE_EQ(axs().getLimVelForDriveSLS(), 0.001);

  // The lower bound in SI: 1e-9 taken, 5e-10 refused with the stored value kept.
  ASSERT_EQ(write(node, slsTable(1e-9, "m/s", std::nullopt)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(axs().getLimVelForDriveSLS(), 1e-9);
  a = write(node, slsTable(5e-10, "m/s", false));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_DOUBLE_EQ(axs().getLimVelForDriveSLS(), 1e-9);
  EXPECT_FALSE(axs().getEnabledForAdaptToDriveSLS()) << "the switch is applied after a refused limit";

  // Converted from the written unit before the check.
  ASSERT_EQ(write(node, slsTable(60.0, "mm/s", true)).result, dl::DL_OK);
  // 60 mm/s is 0.06 m/s. The number 60 itself never reaches the configuration.
  EXPECT_DOUBLE_EQ(axs().getLimVelForDriveSLS(), 0.06);
  // The preceding write changed the axis, so the flag is cleared first. Only the repeated write
  // can then set it, and it must not: limit and switch equal what is stored, and the conversion of
  // 60 mm/s gives the same double again.
  axs().clearDirtyFlag();
  ASSERT_EQ(write(node, slsTable(60.0, "mm/s", true)).result, dl::DL_OK);
  EXPECT_FALSE(axs().getDirtyFlag()) << "the stored values again";
  got = readIn("mm/s");
  EXPECT_DOUBLE_EQ(flatbuffers::GetRoot<fbt::AxsCfgDriveSLS>(got.getData())->velSLS(), 60.0);
  EXPECT_TRUE(flatbuffers::GetRoot<fbt::AxsCfgDriveSLS>(got.getData())->enable());
}

// Takes the reaction as a plain integer so that numbers outside the valid range can be sent. With
// defaults forced, the default reaction is written too and stays distinct from an absent field.
dl::Variant reaction(std::optional<std::int32_t> r) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  fbt::AxsCfgDevNotFollowingBuilder b(fbb);
  if (r) b.add_reaction(*r);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

TEST_F(AxsCfgNodesTest, DeviceNotFollowingReactionsOneToFour) {
  const std::string node = base + "/dev-err-reaction/dev-not-following";
  auto* err = axs().getErrHandleCfg();
  ASSERT_NE(err, nullptr);
  Answer a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgDevNotFollowing>(a.value.getData());
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::AxsCfgDevNotFollowing::VT_REACTION))
      << "the default 4 is written too";
  EXPECT_EQ(t->reaction(), 4);

  // after is the stored reaction following the write. It carries over: the refusals of 0, 5 and -1
  // are expected to leave the 1 set by the first row.
  struct Case {
    std::optional<std::int32_t> value;
    bool ok;
    std::uint32_t after;
  };
  // Both ends of the range, 1 and 4, are accepted and their neighbours 0 and 5 refused. An absent
  // reaction is no error; the write succeeds and changes nothing.
  const Case cases[] = {{1, true, 1}, {std::nullopt, true, 1}, {0, false, 1}, {5, false, 1},
                        {-1, false, 1}, {4, true, 4},          {2, true, 2}};
  for (const auto& c : cases) {
    a = write(node, reaction(c.value));
    // -99 merely marks the row without a value in the failure output; it is not sent.
    EXPECT_EQ(a.result == dl::DL_OK, c.ok) << (c.value ? *c.value : -99);
    if (!c.ok) {
      EXPECT_EQ(a.result, dl::DL_INVALID_CONFIGURATION);
      EXPECT_EQ(diagText(a.value).rfind("Invalid reaction for case: axis device does not follow command values", 0), 0u);
    }
    EXPECT_EQ(err->getReactionDeviceNotFollowing(), c.after);
  }
  dl::Variant request = reaction(std::nullopt);
  ASSERT_EQ(client->readSync(node, &request, ""), dl::DL_OK);
  // 4 is the vtable position of the table's first field. A request without the field gets a table
  // without it, while a read without any request delivers the reaction.
  EXPECT_FALSE(flatbuffers::GetRoot<flatbuffers::Table>(request.getData())->CheckField(4)) << "nothing asked";
  a = write(node, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagText(a.value).rfind("Invalid write data for reaction if axis device does not follow command values", 0),
            0u);
}

// Data that is no table of the node's type: each node of the device error
// reaction family answers its own text, for a read request and for a write.
TEST_F(AxsCfgNodesTest, DeviceErrorReactionNodesRefuseForeignDataWithTheirOwnTexts) {
  // One row per node with the two texts it must use. Some nodes share the read text, so the write
  // text is what tells "/dev-err-reaction" and "/user-estop-lim" apart.
  const struct {
    const char* node;
    const char* readText;
    const char* writeText;
  } cases[] = {
      {"/dev-err-reaction", "Invalid axis limit configuration data", "Invalid axis device error reaction data."},
      {"/dev-err-reaction/e-stop", "Invalid axis E-Stop type setting request data.",
       "Invalid axis E-Stop type settings data."},
      {"/dev-err-reaction/user-estop-lim", "Invalid axis limit configuration data", "Invalid axis limit data."},
      {"/dev-err-reaction/dev-not-following",
       "Invalid request data for reaction if axis device does not follow command values",
       "Invalid write data for reaction if axis device does not follow command values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    dl::Variant text;
    text.setValue("eStop");
    EXPECT_EQ(client->readSync(base + c.node, &text, ""), dl::DL_TYPE_MISMATCH);
    // The text is compared together with the separator that follows it. This pins the end of the
    // text as well; a longer one that merely begins the same way would not match.
    EXPECT_EQ(diagText(text).rfind(std::string(c.readText) + " ,DLResult: ", 0), 0u) << diagText(text);
    const Answer a = write(base + c.node, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(diagText(a.value).rfind(std::string(c.writeText) + " ,DLResult: ", 0), 0u) << diagText(a.value);
  }
}

// Builds the user E-stop limits. The jerk has no unit argument, so it is sent without one; only
// the unit of the deceleration can be chosen or left out.
dl::Variant estopLimits(std::optional<double> dec, std::optional<double> jrk, const char* decUnit = nullptr) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  const auto u = decUnit != nullptr ? fbb.CreateString(decUnit) : 0;
  fbt::AxsCfgEstopDynamicLimitsBuilder b(fbb);
  if (dec) b.add_dec(*dec);
  if (jrk) b.add_jrkDec(*jrk);
  if (decUnit != nullptr) b.add_decUnit(u);
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

TEST_F(AxsCfgNodesTest, UserEstopLimitsSetEachAcceptedValue) {
  const std::string node = base + "/dev-err-reaction/user-estop-lim";
  auto* err = axs().getErrHandleCfg();
  ASSERT_NE(err, nullptr);
  // Sets both limits to known good values first, so that the refusals below have something to
  // keep.
  ASSERT_EQ(write(node, estopLimits(3.0, 40.0, "m/s^2")).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(err->getUserEstopDec(), 3.0);
  // The jerk alone: dec counts as 0 and is refused, the jerk is still set.
  Answer a = write(node, estopLimits(std::nullopt, 50.0));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagText(a.value).rfind("Can't set value dec=0.000000", 0), 0u) << diagText(a.value);
  // As with the axis limits, an absent deceleration is taken as 0 and refused, so a client
  // changing only the jerk gets an error although the jerk is applied.
  EXPECT_DOUBLE_EQ(err->getUserEstopDec(), 3.0);
  EXPECT_GT(err->getUserEstopJrk(), 0.0);
  a = write(node, estopLimits(std::numeric_limits<double>::infinity(), 60.0, "m/s^2"));
  EXPECT_EQ(static_cast<std::uint32_t>(a.result), 0x8001000Eu);
  // Infinity is answered with a different code than the 0 above, but the effect is the same: the
  // 3.0 stays.
  EXPECT_DOUBLE_EQ(err->getUserEstopDec(), 3.0);

  a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgEstopDynamicLimits>(a.value.getData());
  ASSERT_NE(t->decUnit(), nullptr);
  ASSERT_NE(t->jrkDecUnit(), nullptr);
  dl::Variant request = estopLimits(std::nullopt, std::nullopt, "m/s^2");
  // The request carries only a unit, and the answer still contains the deceleration in that unit.
  // This differs from the position mode section, where a unit without a value field delivers no
  // value.
  ASSERT_EQ(client->readSync(node, &request, ""), dl::DL_OK);
  t = flatbuffers::GetRoot<fbt::AxsCfgEstopDynamicLimits>(request.getData());
  EXPECT_DOUBLE_EQ(t->dec(), 3.0);
  EXPECT_EQ(t->decUnit()->str(), "m/s^2");
  a = write(node, bytes({1, 2}));
  EXPECT_EQ(diagText(a.value).rfind("Invalid axis limit data.", 0), 0u) << diagText(a.value);
}

}  // namespace
}  // namespace nodes_test
