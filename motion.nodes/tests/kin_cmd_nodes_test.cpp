// The kinematics command and option nodes through a real data layer with
// broker on the kernel's system core: what each node hands to the kernel's
// command object (a recording one), the refusals of a request, and the
// converters of the command parameters.

#include <cstring>
#include <mutex>
#include <optional>

#include "diagnosis_generated.h"
#include "axsCmdProbeBaseData_generated.h"
#include "axsCmdProbeData_generated.h"
#include "kinCmd2dCircleData_generated.h"
#include "kinCmd3dCircleData_generated.h"
#include "kinCmdAbortData_generated.h"
#include "kinCmdContourData_generated.h"
#include "kinCmdJogData_generated.h"
#include "kinCmdMoveData_generated.h"
#include "kinCmdMoveDirectAsyncData_generated.h"
#include "kinCmdMoveDirectAsyncExData_generated.h"
#include "kinCmdMoveDirectData_generated.h"
#include "kinCmdMoveDirectExData_generated.h"
#include "kinCmdMoveExData_generated.h"
#include "kinCmdOptActivePlaneData_generated.h"
#include "kinCmdOptAxsDynLimData_generated.h"
#include "kinCmdOptBlendData_generated.h"
#include "kinCmdOptFeedGroupData_generated.h"
#include "kinCmdOptMCSData_generated.h"
#include "kinCmdOptPCSData_generated.h"
#include "kinCmdOptPolyTransData_generated.h"
#include "kinCmdOptSafeAreaData_generated.h"
#include "kinCmdOptToolLengthData_generated.h"
#include "kinCmdPathSmoothData_generated.h"
#include "metadata_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/provider_new/nodes/cmd/parameter_helper.h"
#include "nodes_fixture.h"
#include "provider/nodes/cmd/node_cmd_axs_coupling.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
namespace bi = motion::core::bundle_if;
using motion::core::cmd::CmdKinPosePair;
using motion::core::cmd::CmdOptPermType;
using motion::core::cmd::DynamicLimitsT;
using motion::core::cmd::kin::CmdTargetCOS;
using motion::core::cmd::kin::KinCmdType;
using motion::core::job::CircleDataPair;

struct KinCall {
  std::string op;
  std::string name;
  std::string source;
  std::uint32_t type = 0;
  std::int32_t cos = -1;
  std::vector<double> values;
  std::vector<CmdKinPosePair> pairs;
  std::vector<CircleDataPair> circle;
  DynamicLimitsT lim{};
  bool flag = false;
  bool buffered = false;
  double d1 = 0.0, d2 = 0.0, d3 = 0.0;
  std::uint32_t number = 0;
  CmdOptPermType perm = CmdOptPermType::Once;
  std::string text;
};

class KinRecordingCmd : public bi::MotionCmdKinOpt {
 public:
  MotionResult kinMoveCmd(const bi::CmdSourceInfo& info, const char* name, KinCmdType type, const double* t,
                          CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                          bool buffered) const override {
    KinCall c = start("move", info, name);
    c.type = static_cast<std::uint32_t>(type), c.values.assign(t, t + 16);
    c.cos = static_cast<std::int32_t>(cos), c.lim = lim, c.buffered = buffered;
    return done(c, id);
  }
  MotionResult kinMoveDirectCmd(const bi::CmdSourceInfo& info, const char* name, KinCmdType type, const double* t,
                                CmdTargetCOS cos, std::uint64_t& id, bool buffered) const override {
    KinCall c = start("moveDirect", info, name);
    c.type = static_cast<std::uint32_t>(type), c.values.assign(t, t + 16);
    c.cos = static_cast<std::int32_t>(cos), c.buffered = buffered;
    return done(c, id);
  }
  MotionResult kinMoveDirectAsyncCmd(const bi::CmdSourceInfo& info, const char* name, KinCmdType type,
                                     const double* t, CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                                     bool buffered) const override {
    KinCall c = start("moveAsync", info, name);
    c.type = static_cast<std::uint32_t>(type), c.values.assign(t, t + 16);
    c.cos = static_cast<std::int32_t>(cos), c.lim = lim, c.buffered = buffered;
    return done(c, id);
  }
  MotionResult kinMoveCmdEx(const bi::CmdSourceInfo& info, const char* name, const CmdKinPosePair* p, std::uint32_t n,
                            CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                            bool buffered) const override {
    return ex("moveEx", info, name, p, n, static_cast<std::int32_t>(cos), lim, id, buffered);
  }
  MotionResult kinMoveDirectCmdEx(const bi::CmdSourceInfo& info, const char* name, const CmdKinPosePair* p,
                                  std::uint32_t n, CmdTargetCOS cos, const DynamicLimitsT& lim, std::uint64_t& id,
                                  bool buffered) const override {
    return ex("moveDirectEx", info, name, p, n, static_cast<std::int32_t>(cos), lim, id, buffered);
  }
  MotionResult kinMoveDirectAsyncCmdEx(const bi::CmdSourceInfo& info, const char* name, const CmdKinPosePair* p,
                                       std::uint32_t n, CmdTargetCOS cos, const DynamicLimitsT& lim,
                                       std::uint64_t& id, bool buffered) const override {
    return ex("moveAsyncEx", info, name, p, n, static_cast<std::int32_t>(cos), lim, id, buffered);
  }
  MotionResult kinMove3DCircleCmd(const bi::CmdSourceInfo& info, const char* name, const CmdKinPosePair* p,
                                  std::uint32_t n, const bi::CmdCircleDataPair* circle, std::uint32_t m,
                                  CmdTargetCOS cos, const DynamicLimitsT& lim, bool allowInvalidMeanings,
                                  std::uint64_t& id) const override {
    KinCall c = start("circle3d", info, name);
    c.pairs.assign(p, p + n), c.circle.assign(circle, circle + m), c.cos = static_cast<std::int32_t>(cos), c.lim = lim;
    c.flag = allowInvalidMeanings;
    return done(c, id);
  }
  MotionResult kinMove2DCircleCmd(const bi::CmdSourceInfo& info, const char* name, KinCmdType type,
                                  const CmdKinPosePair* p, std::uint32_t n, const bi::CmdCircleDataPair* circle,
                                  std::uint32_t m, const DynamicLimitsT& lim, std::uint64_t& id) const override {
    KinCall c = start("circle2d", info, name);
    c.type = static_cast<std::uint32_t>(type), c.pairs.assign(p, p + n);
    c.circle.assign(circle, circle + m), c.lim = lim;
    return done(c, id);
  }
  MotionResult kinContourCmd(const bi::CmdSourceInfo& info, const char* name, bool isStart, std::uint32_t prep,
                             std::uint64_t& id) const override {
    KinCall c = start("contour", info, name);
    c.flag = isStart, c.number = prep;
    return done(c, id);
  }
  MotionResult kinPathSmoothCmd(const bi::CmdSourceInfo& info, const char* name, bool on, double tolerance,
                                std::uint32_t value, motion::core::cmd::kin::RoundingType rounding,
                                std::uint64_t& id) const override {
    KinCall c = start("pathSmooth", info, name);
    c.flag = on, c.d1 = tolerance, c.number = value, c.type = static_cast<std::uint32_t>(rounding);
    return done(c, id);
  }
  MotionResult kinJogCmd(const bi::CmdSourceInfo& info, const char* name, KinCmdType type, const double* dirs,
                         CmdTargetCOS cos, double incr, const DynamicLimitsT& lim, std::uint64_t& id) const override {
    KinCall c = start("jog", info, name);
    c.type = static_cast<std::uint32_t>(type), c.values.assign(dirs, dirs + 16);
    c.cos = static_cast<std::int32_t>(cos), c.d1 = incr, c.lim = lim;
    return done(c, id);
  }
  MotionResult kinAbortCmdEx(const bi::CmdSourceInfo& info, const char* name,
                                 motion::core::ipo::IVAJBrakeLimit brake,
                             std::uint64_t& id) const override {
    KinCall c = start("abort", info, name);
    c.number = brake;
    return done(c, id);
  }
  MotionResult kinInterruptCmdEx(const bi::CmdSourceInfo& info, const char* name,
                                 motion::core::ipo::IVAJBrakeLimit brake,
                                 std::uint64_t& id) const override {
    KinCall c = start("interrupt", info, name);
    c.number = brake;
    return done(c, id);
  }
  MotionResult kinGroupCmd(const bi::CmdSourceInfo& info, const char* name, KinCmdType type,
                           std::uint64_t& id) const override {
    KinCall c = start("group", info, name);
    c.type = static_cast<std::uint32_t>(type);
    return done(c, id);
  }
  MotionResult kinBlend(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                        double d2) const override {
    KinCall c = start("blend", info, name);
    c.perm = perm, c.d1 = d1, c.d2 = d2;
    return opt(c);
  }
  MotionResult kinPCS(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                      const char* set) const override {
    return named("pcs", info, perm, name, set);
  }
  MotionResult kinPCSTool(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                          const char* set) const override {
    return named("pcsTool", info, perm, name, set);
  }
  MotionResult kinMCS(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                      const char* set) const override {
    return named("mcs", info, perm, name, set);
  }
  MotionResult kinSafeArea(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                           const char* zone) const override {
    return named("safeArea", info, perm, name, zone);
  }
  MotionResult kinToolLengths(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                              const char* set) const override {
    return named("toolLength", info, perm, name, set);
  }
  MotionResult kinAxsDynLim(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name, const char* axis,
                            const DynamicLimitsT& lim) const override {
    KinCall c = start("axsDynLim", info, name);
    c.perm = perm, c.text = axis, c.lim = lim;
    return opt(c);
  }
  MotionResult kinPolyTrans(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name, double d1,
                            double d2, double d3, motion::core::cmd::PolyTransMode mode) const override {
    KinCall c = start("polyTrans", info, name);
    c.perm = perm, c.d1 = d1, c.d2 = d2, c.d3 = d3, c.number = static_cast<std::uint32_t>(mode);
    return opt(c);
  }
  MotionResult kinFeedGroup(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                            motion::core::cfg::FeedGroup group) const override {
    KinCall c = start("feedGroup", info, name);
    c.perm = perm, c.number = static_cast<std::uint32_t>(group);
    return opt(c);
  }
  MotionResult kinActivePlane(const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                              motion::core::cmd::ActivePlane plane) const override {
    KinCall c = start("activePlane", info, name);
    c.perm = perm, c.number = static_cast<std::uint32_t>(plane);
    return opt(c);
  }

  void answer(MotionResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
  }
  std::vector<KinCall> calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // What the kernel does to the object while it handles a command.
  std::function<void()> whileCall;

 private:
  static KinCall start(const char* op, const bi::CmdSourceInfo& info, const char* name) {
    KinCall c;
    c.op = op;
    c.name = name != nullptr ? name : "";
    c.source = info.name != nullptr ? info.name : "";
    return c;
  }
  MotionResult ex(const char* op, const bi::CmdSourceInfo& info, const char* name, const CmdKinPosePair* p,
                  std::uint64_t n, std::int32_t cos, const DynamicLimitsT& lim, std::uint64_t& id,
                  bool buffered) const {
    KinCall c = start(op, info, name);
    c.pairs.assign(p, p + n), c.cos = cos, c.lim = lim, c.buffered = buffered;
    return done(c, id);
  }
  MotionResult named(const char* op, const bi::CmdSourceInfo& info, CmdOptPermType perm, const char* name,
                     const char* text) const {
    KinCall c = start(op, info, name);
    c.perm = perm, c.text = text != nullptr ? text : "(null)";
    return opt(c);
  }
  MotionResult opt(const KinCall& c) const {
    std::uint64_t unused = 0;
    return done(c, unused);
  }
  MotionResult done(const KinCall& c, std::uint64_t& id) const {
    if (whileCall) whileCall();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(c);
    if (!isMotionFailure(m_result)) id = 77;
    return m_result;
  }
  mutable std::mutex m_mutex;
  mutable std::vector<KinCall> m_calls;
  MotionResult m_result = 0x100000;
};

std::string text(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return "?";
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}

template <typename Build>
dl::Variant table(Build&& build) {
  flatbuffers::FlatBufferBuilder fbb;
  build(fbb);
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

std::vector<double> sixteen(double first = 1.0) {
  std::vector<double> v(16);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = first + static_cast<double>(i);
  return v;
}

flatbuffers::Offset<fbt::DynamicLimits> limits(flatbuffers::FlatBufferBuilder& fbb) {
  return fbt::CreateDynamicLimits(fbb, 10.0, 20.0, 30.0, 40.0, 50.0);
}

template <typename Create>
dl::Variant plainMove(Create&& create, std::optional<std::vector<double>> pos, const char* cos, bool withLim) {
  return table([&](flatbuffers::FlatBufferBuilder& fbb) {
    const auto p = pos ? fbb.CreateVector(*pos) : 0;
    const auto c = cos != nullptr ? fbb.CreateString(cos) : 0;
    const auto l = withLim ? limits(fbb) : 0;
    fbb.Finish(create(fbb, p, c, l));
  });
}
dl::Variant moveData(std::optional<std::vector<double>> pos, const char* cos = nullptr, bool withLim = true) {
  return plainMove([](auto& fbb, auto p, auto c, auto l) { return fbt::CreateKinCmdMoveData(fbb, p, c, l, false); },
                   pos, cos, withLim);
}
dl::Variant directData(std::optional<std::vector<double>> pos, const char* cos = nullptr) {
  return plainMove([](auto& fbb, auto p, auto c, auto) { return fbt::CreateKinCmdMoveDirectData(fbb, p, c); }, pos,
                   cos, false);
}
dl::Variant asyncData(std::optional<std::vector<double>> pos, const char* cos = nullptr, bool withLim = true) {
  return plainMove(
      [](auto& fbb, auto p, auto c, auto l) { return fbt::CreateKinCmdMoveDirectAsyncData(fbb, p, c, l); }, pos, cos,
      withLim);
}
dl::Variant jogData(std::optional<std::vector<double>> dir, const char* cos = nullptr, bool withLim = true) {
  return plainMove([](auto& fbb, auto p, auto c, auto l) { return fbt::CreateKinCmdJogData(fbb, p, c, 2.5, l); },
                   dir, cos, withLim);
}

struct Pair {
  double value;
  std::uint8_t meaning;
  std::uint8_t attributes;
};
template <typename Fbb>
auto pairs(Fbb& fbb, const std::vector<Pair>& list) {
  std::vector<flatbuffers::Offset<fbt::KinPosePair>> out;
  for (const auto& p : list) {
    const auto m = fbt::CreateKinPoseMeaning(fbb, static_cast<fbt::Meaning>(p.meaning),
                                             static_cast<fbt::AddAttributes>(p.attributes));
    out.push_back(fbt::CreateKinPosePair(fbb, p.value, m));
  }
  return fbb.CreateVector(out);
}

// An empty table of `Builder`.
template <typename Builder>
dl::Variant emptyTable() {
  return table([](flatbuffers::FlatBufferBuilder& fbb) {
    Builder b(fbb);
    fbb.Finish(b.Finish());
  });
}



// Each test runs with an in-process and with an ipc client.
class KinCmdNodesTest : public NodesTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    cmdTable[0] = static_cast<bi::MotionCmdBase*>(&recorder);
    inject();
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    ASSERT_TRUE(startProvider());
    if (GetParam() == "ipc") {
      ASSERT_TRUE(useIpcClient());
    }
  }
  void expectId(const Answer& a, std::uint64_t id = 77) {
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << text(a.value);
    ASSERT_EQ(a.value.getType(), dl::VariantType::UINT64);
    EXPECT_EQ(a.value.getUint64(), id);
  }
  KinCall last() {
    auto calls = recorder.calls();
    return calls.empty() ? KinCall{} : calls.back();
  }
  std::size_t count() { return recorder.calls().size(); }

  KinRecordingCmd recorder;
};

TEST_P(KinCmdNodesTest, PlainMovesHandSixteenValuesTheirTypeAndTheNamedCoordinateSystem) {
  const struct {
    const char* last;
    dl::Variant value;
    const char* op;
    std::uint32_t type;
    std::int32_t cos;
    bool buffered;
    double vel;
    double acc;
  } cases[] = {
      {"move-abs", moveData(sixteen(), "ACS"), "move", 2, 4, false, 10.0, 20.0},
      {"move-rel", moveData(sixteen(), "pcs"), "move", 3, 0, false, 10.0, 20.0},
      {"move-direct-abs", directData(sixteen(), ""), "moveDirect", 12, 1, true, 0.0, 0.0},
      {"move-direct-rel", directData(sixteen(), "TCS"), "moveDirect", 13, 6, true, 0.0, 0.0},
      {"move-direct-async-abs", asyncData(sixteen(), "MCS"), "moveAsync", 15, 3, true, 10.0, 20.0},
      // Without limits the asynchronous move runs at velocity 1, the rest 0.
      {"move-direct-async-rel", asyncData(sixteen(), nullptr, false), "moveAsync", 16, 1, true, 1.0, 0.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.last);
    expectId(create(std::string("motion/kin/K1/cmd/") + k.last, k.value));
    const KinCall c = last();
    EXPECT_EQ(c.op, k.op);
    EXPECT_EQ(c.name, "K1");
    EXPECT_EQ(c.source, std::string("motion/kin/K1/cmd/") + k.last);
    EXPECT_EQ(c.type, k.type);
    EXPECT_EQ(c.cos, k.cos);
    EXPECT_EQ(c.values, sixteen());
    EXPECT_EQ(c.buffered, k.buffered);
    EXPECT_EQ(c.lim.vel, k.vel);
    EXPECT_EQ(c.lim.acc, k.acc);
    EXPECT_EQ(c.lim.jerkAcc2, 0.0);
    EXPECT_EQ(c.lim.jerkDec2, 0.0);
  }
  // A limits table without fields reads as its defaults.
  expectId(create("motion/kin/K1/cmd/move-abs", table([](auto& fbb) {
                    const auto p = fbb.CreateVector(sixteen());
                    const auto l = fbt::CreateDynamicLimits(fbb);
                    fbb.Finish(fbt::CreateKinCmdMoveData(fbb, p, 0, l));
                  })));
  const KinCall c = last();
  EXPECT_EQ(c.cos, 1) << "PCS when absent";
  EXPECT_TRUE(c.buffered);
  EXPECT_EQ(std::vector<double>({c.lim.vel, c.lim.acc, c.lim.dec, c.lim.jerkAcc, c.lim.jerkDec}),
            std::vector<double>({1.0, 1.0, 1.0, 0.0, 0.0}));
}

TEST_P(KinCmdNodesTest, BadRequestsAreRefusedWithTheirTextAndNoKernelCall) {
  std::vector<double> fifteen(15, 0.0);
  std::vector<double> seventeen(17, 0.0);
  dl::Variant none;
  dl::Variant number;
  number.setValue(1.0);
  const std::uint8_t shortBuffer[11] = {12, 0, 0, 0};
  dl::Variant tooShort;
  tooShort.setFlatbuffers(shortBuffer, sizeof(shortBuffer));
  // A jog direction vector whose length runs past the end of the buffer.
  dl::Variant overlong = jogData(sixteen());
  {
    auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(overlong.getData()));
    std::vector<std::uint8_t> copy(bytes, bytes + overlong.getSize());
    const auto* t = flatbuffers::GetRoot<fbt::KinCmdJogData>(copy.data());
    const auto at = reinterpret_cast<const std::uint8_t*>(t->jogDir()) - copy.data();
    const std::uint32_t huge = 100000;
    std::memcpy(copy.data() + at, &huge, sizeof(huge));
    overlong.setFlatbuffers(copy.data(), copy.size());
  }
  // A contour table whose root offset points outside the buffer.
  dl::Variant badContour = emptyTable<fbt::KinCmdContourDataBuilder>();
  {
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(badContour.getData()),
                                   static_cast<const std::uint8_t*>(badContour.getData()) + badContour.getSize());
    const std::uint32_t outside = static_cast<std::uint32_t>(copy.size()) + 64;
    std::memcpy(copy.data(), &outside, sizeof(outside));
    badContour.setFlatbuffers(copy.data(), copy.size());
  }
  const auto noMeaning = table([](auto& fbb) {
    std::vector<flatbuffers::Offset<fbt::KinPosePair>> list{fbt::CreateKinPosePair(fbb, 1.0, 0)};
    const auto p = fbb.CreateVector(list);
    const auto l = limits(fbb);
    fbb.Finish(fbt::CreateKinCmdMoveExData(fbb, p, fbt::CoordSys_UNDEF, l));
  });
  // The pairs are read before the limits are asked for.
  const auto noMeaningNoLimits = table([](auto& fbb) {
    std::vector<flatbuffers::Offset<fbt::KinPosePair>> list{fbt::CreateKinPosePair(fbb, 1.0, 0)};
    const auto p = fbb.CreateVector(list);
    fbb.Finish(fbt::CreateKinCmdMoveExData(fbb, p));
  });
  const struct {
    const char* last;
    dl::Variant value;
    ::DLR_RESULT result;
    const char* text;
  } cases[] = {
      {"move-abs", none, dl::DL_TYPE_MISMATCH, "no data provided, expected flatbuffer"},
      {"move-abs", number, dl::DL_TYPE_MISMATCH, "type of data not flatbuffer"},
      {"move-abs", tooShort, dl::DL_TYPE_MISMATCH, "check flatbuffer failed"},
      {"move-abs", moveData(std::nullopt), dl::DL_TYPE_MISMATCH, "kinPos not provided"},
      {"move-abs", moveData(fifteen), dl::DL_TYPE_MISMATCH, "require 16 double values in kinPos, but found 15"},
      {"move-direct-abs", directData(seventeen), dl::DL_TYPE_MISMATCH,
       "require 16 double values in kinPos, but found 17"},
      {"move-rel", moveData(sixteen(), nullptr, false), dl::DL_TYPE_MISMATCH, "dynLim not provided"},
      {"move-ex", emptyTable<fbt::KinCmdMoveExDataBuilder>(), dl::DL_TYPE_MISMATCH, "dynLim not provided"},
      {"move-ex", noMeaning, dl::DL_TYPE_MISMATCH, "meaning of kinPos not provided"},
      {"move-ex", noMeaningNoLimits, dl::DL_TYPE_MISMATCH, "meaning of kinPos not provided"},
      {"move-3D-circle", emptyTable<fbt::KinCmd3dCircleDataBuilder>(), dl::DL_TYPE_MISMATCH,
       "cmdCircleData not provided"},
      {"circle2d-cw", table([](auto& fbb) {
         const auto c = fbb.CreateVector(std::vector<flatbuffers::Offset<fbt::KinCircleDataPair2d>>{});
         fbb.Finish(fbt::CreateKinCmd2dCircleData(fbb, 0, c));
       }),
       dl::DL_TYPE_MISMATCH, "dynLim not provided"},
      {"jog-cont", jogData(std::nullopt), dl::DL_TYPE_MISMATCH, "jogDirection not provided"},
      {"jog-cont", jogData(fifteen), dl::DL_TYPE_MISMATCH, "require 16 double values in jogDir, but found 15"},
      {"jog-incr", jogData(sixteen(), nullptr, false), dl::DL_TYPE_MISMATCH, "dynLim not provided"},
      {"jog-incr", overlong, dl::DL_TYPE_MISMATCH, "check flatbuffer failed"},
      {"contour", none, dl::DL_TYPE_MISMATCH, "no data provided, expected flatbuffer"},
      {"contour", badContour, dl::DL_TYPE_MISMATCH, "check flatbuffer failed"},
      {"path-smooth", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdPathSmoothData(fbb, true, 0.1, 2, 1)); }),
       dl::DL_TYPE_MISMATCH, "unknown rounding type"},
      {"abort", number, dl::DL_TYPE_MISMATCH, "type of data not flatbuffer"},
      {"interrupt", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdAbortData(fbb, 3)); }), dl::DL_INVALID_VALUE,
       "invalid brake limit"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.last) + ": " + k.text);
    const std::size_t before = count();
    const Answer a = create(std::string("motion/kin/K1/cmd/") + k.last, k.value);
    EXPECT_EQ(a.result, dl::DlResult(k.result));
    EXPECT_EQ(text(a.value), std::string(k.text) + " ,DLResult: " + dl::DlResult(k.result).toString());
    EXPECT_EQ(count(), before) << "no kernel call";
  }
}

TEST_P(KinCmdNodesTest, ExtendedMovesConvertMeaningsAndCoordinateSystems) {
  auto exMove = [](std::uint8_t cos, const std::vector<Pair>& list) {
    return table([&](auto& fbb) {
      const auto p = pairs(fbb, list);
      const auto l = limits(fbb);
      fbb.Finish(fbt::CreateKinCmdMoveExData(fbb, p, static_cast<fbt::CoordSys>(cos), l, false));
    });
  };
  const struct {
    std::uint8_t cos;
    std::int32_t expected;
  } systems[] = {{0, 1}, {4, 4}, {6, 6}, {7, 0}, {200, 0}};
  for (const auto& s : systems) {
    expectId(create("motion/kin/K1/cmd/move-ex", exMove(s.cos, {{5.0, 0, 0}})));
    EXPECT_EQ(last().cos, s.expected) << int(s.cos);
  }
  expectId(create("motion/kin/K1/cmd/move-ex", exMove(0, {{1.0, 0, 0}, {2.0, 54, 5}, {3.0, 55, 6}, {4.0, 200, 1}})));
  const KinCall c = last();
  EXPECT_EQ(c.op, "moveEx");
  EXPECT_FALSE(c.buffered);
  EXPECT_EQ(c.lim.dec, 30.0);
  ASSERT_EQ(c.pairs.size(), 4u);
  const std::uint32_t meanings[] = {0, 54, 55, 55};
  // The attribute travels with its pair; one beyond NEG_ROT_DIR is UNDEF.
  const std::uint32_t attributes[] = {0, 5, 0, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.pairs[i].value, 1.0 + static_cast<double>(i));
    EXPECT_EQ(c.pairs[i].meaning, meanings[i]) << i;
    EXPECT_EQ(c.pairs[i].attribute, attributes[i]) << i;
  }

  // An empty table: no pairs, PCS, buffered; limits by node.
  const struct {
    const char* last;
    dl::Variant value;
    const char* op;
    double vel;
  } empties[] = {{"move-direct-ex", emptyTable<fbt::KinCmdMoveDirectExDataBuilder>(), "moveDirectEx", 0.0},
                 {"move-direct-async-ex", emptyTable<fbt::KinCmdMoveDirectAsyncExDataBuilder>(), "moveAsyncEx", 1.0}};
  for (const auto& e : empties) {
    expectId(create(std::string("motion/kin/K1/cmd/") + e.last, e.value));
    const KinCall k = last();
    EXPECT_EQ(k.op, e.op);
    EXPECT_TRUE(k.pairs.empty());
    EXPECT_EQ(k.cos, 1);
    EXPECT_TRUE(k.buffered);
    EXPECT_EQ(k.lim.vel, e.vel);
    EXPECT_EQ(k.lim.acc, 0.0);
    EXPECT_EQ(k.lim.jerkDec, 0.0);
  }
}

TEST_P(KinCmdNodesTest, CirclesConvertTheirDataByKind) {
  expectId(create("motion/kin/K1/cmd/move-3D-circle", table([](auto& fbb) {
                    const auto p = pairs(fbb, {{10.0, 0, 0}, {20.0, 1, 2}});
                    std::vector<flatbuffers::Offset<fbt::KinCircleDataPair3d>> circle;
                    for (std::uint8_t m : {0, 1, 2, 3}) {
                      const auto meaning = fbt::CreateKinCircleDataMeaning3d(
                          fbb, static_cast<fbt::CircleMeaning3d>(m), fbt::AddAttributes_INCR_VALUE);
                      circle.push_back(fbt::CreateKinCircleDataPair3d(fbb, m * 1.5, meaning));
                    }
                    const auto c = fbb.CreateVector(circle);
                    const auto l = limits(fbb);
                    fbb.Finish(fbt::CreateKinCmd3dCircleData(fbb, p, c, fbt::CoordSys_WCS, l));
                  })));
  KinCall c = last();
  EXPECT_EQ(c.op, "circle3d");
  EXPECT_EQ(c.cos, 2);
  EXPECT_FALSE(c.flag) << "a data-layer circle allows no invalid meanings";
  ASSERT_EQ(c.pairs.size(), 2u);
  EXPECT_EQ(c.pairs[1].meaning, 1u);
  ASSERT_EQ(c.circle.size(), 4u);
  const std::uint16_t meanings3d[] = {4, 5, 6, 8};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.circle[i].meaning, meanings3d[i]) << i;
    EXPECT_EQ(c.circle[i].attribute, 1u);
    EXPECT_EQ(c.circle[i].value, static_cast<double>(i) * 1.5);
  }

  for (const auto& [last2d, type] : {std::pair{"circle2d-cw", 21u}, std::pair{"circle2d-ccw", 22u}}) {
    expectId(create(std::string("motion/kin/K1/cmd/") + last2d, table([](auto& fbb) {
                      std::vector<flatbuffers::Offset<fbt::KinCircleDataPair2d>> circle;
                      for (std::uint8_t m : {0, 1, 2, 3, 4, 5}) {
                        const auto meaning = fbt::CreateKinCircleDataMeaning2d(
                            fbb, static_cast<fbt::CircleMeaning2d>(m), static_cast<fbt::AddAttributes>(m));
                        circle.push_back(fbt::CreateKinCircleDataPair2d(fbb, 1.0, meaning));
                      }
                      const auto cd = fbb.CreateVector(circle);
                      const auto l = fbt::CreateDynamicLimits(fbb);
                      fbb.Finish(fbt::CreateKinCmd2dCircleData(fbb, 0, cd, fbt::CoordSys_UNDEF, l));
                    })));
    c = last();
    EXPECT_EQ(c.op, "circle2d");
    EXPECT_EQ(c.type, type);
    EXPECT_TRUE(c.pairs.empty());
    ASSERT_EQ(c.circle.size(), 6u);
    const std::uint16_t meanings2d[] = {0, 1, 2, 3, 7, 8};
    const std::uint16_t attributes[] = {0, 1, 2, 3, 4, 5};
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(c.circle[i].meaning, meanings2d[i]) << i;
      EXPECT_EQ(c.circle[i].attribute, attributes[i]) << i;
    }
    EXPECT_EQ(c.lim.vel, 1.0);
  }
}

TEST_P(KinCmdNodesTest, PathJogAbortAndGroupNodes) {
  expectId(create("motion/kin/K1/cmd/contour",
                  table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdContourData(fbb, false, 7)); })));
  EXPECT_EQ(last().op, "contour");
  EXPECT_FALSE(last().flag);
  EXPECT_EQ(last().number, 7u);
  expectId(create("motion/kin/K1/cmd/contour", emptyTable<fbt::KinCmdContourDataBuilder>()));
  EXPECT_TRUE(last().flag);
  EXPECT_EQ(last().number, 0u);

  // The path-smoothing answer carries 0, not the kernel's id.
  expectId(create("motion/kin/K1/cmd/path-smooth",
                  table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdPathSmoothData(fbb, true, 0.25, 3, 0)); })),
           0);
  EXPECT_EQ(last().op, "pathSmooth");
  EXPECT_EQ(last().d1, 0.25);
  EXPECT_EQ(last().number, 3u);
  EXPECT_EQ(last().type, 0u);

  expectId(create("motion/kin/K1/cmd/jog-incr", jogData(sixteen(-8.0), "WCS")));
  KinCall c = last();
  EXPECT_EQ(c.op, "jog");
  EXPECT_EQ(c.type, 9u);
  EXPECT_EQ(c.cos, 2);
  EXPECT_EQ(c.d1, 2.5);
  EXPECT_EQ(c.values, sixteen(-8.0));
  EXPECT_EQ(c.lim.jerkDec, 50.0);
  expectId(create("motion/kin/K1/cmd/jog-cont", jogData(sixteen())));
  EXPECT_EQ(last().type, 8u);
  EXPECT_EQ(last().cos, 1);

  dl::Variant none;
  const struct {
    const char* last;
    dl::Variant value;
    const char* op;
    std::uint32_t brake;
  } brakes[] = {
      {"abort", none, "abort", 1},
      {"abort", emptyTable<fbt::KinCmdAbortDataBuilder>(), "abort", 1},
      {"abort", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdAbortData(fbb, 1)); }), "abort", 2},
      {"interrupt", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdAbortData(fbb, 2)); }), "interrupt", 3},
      {"interrupt", none, "interrupt", 1},
  };
  for (const auto& b : brakes) {
    expectId(create(std::string("motion/kin/K1/cmd/") + b.last, b.value));
    EXPECT_EQ(last().op, b.op);
    EXPECT_EQ(last().number, b.brake) << b.last;
  }

  // A value sent to a group node is ignored.
  dl::Variant ignored;
  ignored.setValue(3.0);
  expectId(create("motion/kin/K1/cmd/group-ena", ignored));
  EXPECT_EQ(last().op, "group");
  EXPECT_EQ(last().type, 4u);
  expectId(create("motion/kin/K1/cmd/group-dis", none));
  EXPECT_EQ(last().type, 5u);
}

TEST_P(KinCmdNodesTest, OptionsDecodeThePermanenceAndTheirValues) {
  auto blend = [](const char* perm) {
    return table([&](auto& fbb) {
      const auto p = perm != nullptr ? fbb.CreateString(perm) : 0;
      fbb.Finish(fbt::CreateKinCmdOptBlendData(fbb, p, 2.0, 3.0));
    });
  };
  auto pcs = [](const char* perm) {
    return table([&](auto& fbb) {
      const auto p = perm != nullptr ? fbb.CreateString(perm) : 0;
      const auto s = fbb.CreateString("Set1");
      fbb.Finish(fbt::CreateKinCmdOptPCSData(fbb, p, s));
    });
  };
  const struct {
    const char* perm;
    CmdOptPermType blendPerm;
    CmdOptPermType otherPerm;
  } perms[] = {{nullptr, CmdOptPermType::Once, CmdOptPermType::PermOn},
               {"", CmdOptPermType::Once, CmdOptPermType::Once},
               {"Once", CmdOptPermType::Once, CmdOptPermType::Once},
               {"PermOn", CmdOptPermType::PermOn, CmdOptPermType::PermOn},
               {"PermOff", CmdOptPermType::PermOff, CmdOptPermType::PermOff},
               {"permon", CmdOptPermType::PermOff, CmdOptPermType::PermOff}};
  for (const auto& p : perms) {
    SCOPED_TRACE(p.perm != nullptr ? p.perm : "(absent)");
    expectId(create("motion/kin/K1/cmd/opt-blend", blend(p.perm)), 0);
    EXPECT_EQ(last().op, "blend");
    EXPECT_EQ(last().perm, p.blendPerm);
    EXPECT_EQ(last().d1, 2.0);
    EXPECT_EQ(last().d2, 3.0);
    expectId(create("motion/kin/K1/cmd/opt-pcs", pcs(p.perm)), 0);
    EXPECT_EQ(last().op, "pcs");
    EXPECT_EQ(last().perm, p.otherPerm);
    EXPECT_EQ(last().text, "Set1");
  }
  expectId(create("motion/kin/K1/cmd/opt-pcs-tool", pcs("PermOn")), 0);
  EXPECT_EQ(last().op, "pcsTool");

  auto named = [](auto create) {
    return table([&](auto& fbb) {
      const auto n = fbb.CreateString("Name1");
      fbb.Finish(create(fbb, n));
    });
  };
  const struct {
    const char* last;
    dl::Variant value;
    const char* op;
  } names[] = {
      {"opt-mcs", named([](auto& fbb, auto n) { return fbt::CreateKinCmdOptMCSData(fbb, 0, n); }), "mcs"},
      {"opt-tool-length", named([](auto& fbb, auto n) { return fbt::CreateKinCmdOptToolLengthData(fbb, 0, n); }),
       "toolLength"},
      {"opt-safe-area", named([](auto& fbb, auto n) { return fbt::CreateKinCmdOptSafeAreaData(fbb, 0, n); }),
       "safeArea"},
  };
  for (const auto& n : names) {
    expectId(create(std::string("motion/kin/K1/cmd/") + n.last, n.value), 0);
    EXPECT_EQ(last().op, n.op);
    EXPECT_EQ(last().text, "Name1");
    EXPECT_EQ(last().perm, CmdOptPermType::PermOn);
  }

  // Limits switch the axis limit lowering on, none switch it off.
  expectId(create("motion/kin/K1/cmd/opt-axs-dyn-lim", table([](auto& fbb) {
                    const auto a = fbb.CreateString("X1");
                    const auto l = limits(fbb);
                    fbb.Finish(fbt::CreateKinCmdOptAxsDynLimData(fbb, a, l));
                  })),
           0);
  EXPECT_EQ(last().perm, CmdOptPermType::PermOn);
  EXPECT_EQ(last().text, "X1");
  EXPECT_EQ(last().lim.jerkDec, 50.0);
  expectId(create("motion/kin/K1/cmd/opt-axs-dyn-lim", table([](auto& fbb) {
                    const auto a = fbb.CreateString("X1");
                    fbb.Finish(fbt::CreateKinCmdOptAxsDynLimData(fbb, a));
                  })),
           0);
  EXPECT_EQ(last().perm, CmdOptPermType::PermOff);
  EXPECT_EQ(last().lim.vel, 0.0);

  expectId(create("motion/kin/K1/cmd/opt-poly-trans", emptyTable<fbt::KinCmdOptPolyTransDataBuilder>()), 0);
  EXPECT_EQ(last().op, "polyTrans");
  EXPECT_EQ(std::vector<double>({last().d1, last().d2, last().d3}), std::vector<double>({1.0, 1.0, 0.0}));
  EXPECT_EQ(last().number, 0u);
  expectId(create("motion/kin/K1/cmd/opt-feed-group",
                  table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdOptFeedGroupData(fbb, 0, 3)); })),
           0);
  EXPECT_EQ(last().number, 3u);
  expectId(create("motion/kin/K1/cmd/opt-active-plane",
                  table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdOptActivePlaneData(fbb, 0, 2)); })),
           0);
  EXPECT_EQ(last().number, 2u);
}

TEST_P(KinCmdNodesTest, OptionRefusals) {
  const std::uint8_t shortBuffer[8] = {};
  dl::Variant tooShort;
  tooShort.setFlatbuffers(shortBuffer, sizeof(shortBuffer));
  const struct {
    const char* last;
    dl::Variant value;
    const char* text;
    dl::DlResult result;
  } cases[] = {
      {"opt-active-plane", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdOptActivePlaneData(fbb, 0, 3)); }),
       "invalid active plane", dl::DL_INVALID_VALUE},
      {"opt-active-plane", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdOptActivePlaneData(fbb, 0, -1)); }),
       "invalid active plane", dl::DL_INVALID_VALUE},
      {"opt-active-plane", tooShort, "invalid flatbuffer received", dl::DL_TYPE_MISMATCH},
      {"opt-feed-group", table([](auto& fbb) { fbb.Finish(fbt::CreateKinCmdOptFeedGroupData(fbb, 0, 4)); }),
       "invalid feedGroup", dl::DL_INVALID_VALUE},
      {"opt-feed-group", tooShort, "invalid flatbuffer received", dl::DL_TYPE_MISMATCH},
      {"opt-blend", tooShort, "check flatbuffer failed", dl::DL_TYPE_MISMATCH},
      {"opt-axs-dyn-lim", emptyTable<fbt::KinCmdOptAxsDynLimDataBuilder>(), "No axis name in flatbuffer", dl::DL_INVALID_HANDLE},
      {"opt-mcs", emptyTable<fbt::KinCmdOptMCSDataBuilder>(), "No set name in flatbuffer", dl::DL_INVALID_HANDLE},
      {"opt-pcs", emptyTable<fbt::KinCmdOptPCSDataBuilder>(), "type of flatbuffer is false", dl::DL_INVALID_HANDLE},
      {"opt-pcs-tool", emptyTable<fbt::KinCmdOptPCSDataBuilder>(), "type of flatbuffer is false", dl::DL_INVALID_HANDLE},
      {"opt-tool-length", emptyTable<fbt::KinCmdOptToolLengthDataBuilder>(), "type of flatbuffer is false", dl::DL_INVALID_HANDLE},
      {"opt-safe-area", emptyTable<fbt::KinCmdOptSafeAreaDataBuilder>(), "No safe zone name in flatbuffer", dl::DL_INVALID_HANDLE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.last) + ": " + k.text);
    const std::size_t before = count();
    const Answer a = create(std::string("motion/kin/K1/cmd/") + k.last, k.value);
    EXPECT_EQ(a.result, k.result);
    EXPECT_EQ(text(a.value), std::string(k.text) + " ,DLResult: " + dl::DlResult(k.result).toString());
    EXPECT_EQ(count(), before);
  }
}

TEST_P(KinCmdNodesTest, KernelRefusalsAndAddressesAnswerTheKinematicsCodes) {
  recorder.answer(0xF0100006);
  // The kinematics exists: creation failed with the object known.
  Answer a = create("motion/kin/K1/cmd/group-ena", dl::Variant());
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED));
  // An option of an unknown kinematics: invalid address with the default text.
  a = create("motion/kin/Nobody/cmd/opt-blend", emptyTable<fbt::KinCmdOptBlendDataBuilder>());
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  EXPECT_EQ(text(a.value), "cmd returnValue: 0xf0100006 ,DLResult: DL_INVALID_ADDRESS");
  ASSERT_EQ(a.value.getType(), dl::VariantType::FLATBUFFERS);
  const auto* unknown = flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData());
  EXPECT_EQ(unknown->mainDiagnosisCode(), 0x090F2011u) << "the kinematics codes";
  EXPECT_EQ(unknown->detailedDiagnosisCode(), 0x0C560050u);
  // Without an invalid-set diagnosis the MCS option answers as every node.
  a = create("motion/kin/K1/cmd/opt-mcs", table([](auto& fbb) {
               const auto s = fbb.CreateString("NoSuchSet");
               fbb.Finish(fbt::CreateKinCmdOptMCSData(fbb, 0, s));
             }));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED));
  ASSERT_EQ(a.value.getType(), dl::VariantType::FLATBUFFERS);
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData());
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570103u);
}

// The kernel's refusal of an invalid MCS set carries the findings of the
// set's last validation; other refusals, and a set never validated, answer
// without them.
TEST_P(KinCmdNodesTest, AnInvalidMcsSetIsAnsweredWithTheFindingsOfItsValidation) {
  motion::core::cfg::IMcs* mcs = kernel->kin("K1")->getKinCfg()->getMcsInterface();
  ASSERT_NE(mcs, nullptr);
  auto& jobs = motion::jobs::ExtDepMgr::getInstance();
  auto* before = jobs.getObjFactory();
  jobs.setObjFactory(kernel->system.getObjFactory());
  motion::core::cfg::MCSSet bad;
  bad.jntTrafo = "no-such-transformation";
  mcs->addJntTrafoSet("bad", bad);
  mcs->setJntTrafoSet("bad", bad);
  jobs.setObjFactory(before);
  const auto findings = mcs->getDiagnosesFromLastValidation("bad");
  ASSERT_TRUE(findings && !findings->getAllDiag().empty());

  auto* dia = kernel->kin("K1")->getDiagnosis();
  recorder.answer(0xF0100006);
  const auto ask = [&](const char* set, std::uint32_t detail) {
    recorder.whileCall = [dia, detail] {
      dia->setDiagCode(0x090F2033, detail, __FILE__, __func__, __LINE__);
      dia->setDescription("MCS set refused 100%");
    };
    return create("motion/kin/K1/cmd/opt-mcs", table([&](auto& fbb) {
                    const auto s = fbb.CreateString(set);
                    fbb.Finish(fbt::CreateKinCmdOptMCSData(fbb, 0, s));
                  }));
  };
  const struct {
    const char* set;
    std::uint32_t detail;
    std::size_t causes;
  } cases[] = {
      {"bad", 0x0C550316, findings->getAllDiag().size()},
      {"bad", 0x0C550310, 0},        // another refusal
      {"nobody", 0x0C550316, 0},  // never validated
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.set) + " " + std::to_string(k.detail));
    const Answer a = ask(k.set, k.detail);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED));
    EXPECT_EQ(text(a.value), "MCS set refused 100% ,DLResult: DL_CREATION_FAILED");
    ASSERT_EQ(a.value.getType(), dl::VariantType::FLATBUFFERS);
    const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData());
    EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2033u);
    EXPECT_EQ(d->detailedDiagnosisCode(), k.detail);
    const std::size_t causes = d->cause() != nullptr ? d->cause()->size() : 0;
    ASSERT_EQ(causes, k.causes);
    for (std::size_t i = 0; i < causes; ++i) {
      const auto& want = findings->getAllDiag()[i];
      const auto* got = d->cause()->Get(static_cast<flatbuffers::uoffset_t>(i));
      EXPECT_EQ(got->mainDiagnosisCode(), want.mainCode);
      EXPECT_EQ(got->dynamicDescription()->str(), want.text);
      EXPECT_EQ(got->entity()->str(), want.uri);
    }
  }
  EXPECT_EQ(last().op, "mcs");
  EXPECT_EQ(last().text, "nobody");
}

// The limits table is verified before the axis name is asked for.
TEST_P(KinCmdNodesTest, ABrokenLimitsTableIsRefusedBeforeAMissingAxisName) {
  dl::Variant broken = table([](auto& fbb) {
    const auto l = limits(fbb);
    fbb.Finish(fbt::CreateKinCmdOptAxsDynLimData(fbb, 0, l));
  });
  // Cut the buffer so that the limits table runs past its end.
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(broken.getData()),
                                  static_cast<const std::uint8_t*>(broken.getData()) + broken.getSize());
  const auto* root = flatbuffers::GetRoot<fbt::KinCmdOptAxsDynLimData>(bytes.data());
  const auto limitsAt = reinterpret_cast<const std::uint8_t*>(root->dynLim()) - bytes.data();
  const auto rootAt = reinterpret_cast<const std::uint8_t*>(root) - bytes.data();
  ASSERT_GT(limitsAt, rootAt) << "the limits lie behind the root table";
  bytes.resize(static_cast<std::size_t>(limitsAt) + 8);
  dl::Variant cut;
  cut.setFlatbuffers(bytes.data(), bytes.size());
  const std::size_t before = count();
  const Answer a = create("motion/kin/K1/cmd/opt-axs-dyn-lim", cut);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(text(a.value), "check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH");
  EXPECT_EQ(count(), before);
  // A whole table with limits and no name: the name is missing.
  const Answer unnamed = create("motion/kin/K1/cmd/opt-axs-dyn-lim", broken);
  EXPECT_EQ(text(unnamed.value), "No axis name in flatbuffer ,DLResult: DL_INVALID_HANDLE");
}

TEST_P(KinCmdNodesTest, MetadataOfTheKinematicsNodes) {
  const struct {
    const char* last;
    const char* description;
    bool typed;
  } cases[] = {
      {"move-abs", "cmd kinematic move: MoveAbs", true},
      {"move-direct-rel", "cmd kinematic move direct: MoveDirectRel", true},
      {"move-direct-async-abs", "cmd kinematic move direct async: MoveDirectAsyncAbs", true},
      {"move-ex", "kinematic extended move command", true},
      {"move-3D-circle", "cmd kinematiccircle: KinCmdCircle3D", true},
      {"circle2d-ccw", "cmd kinematiccircle: KinCmdCircle2D_CCW", true},
      {"contour", "kinematics command contour", true},
      {"path-smooth", "kinematic path smooth command", true},
      {"jog-cont", "cmd kinematics jogging", true},
      {"abort", "abort kinematics", true},
      {"interrupt", "interrupt kinematics", true},
      {"group-ena", "enable kinematics group", false},
      {"opt-pcs-tool", "cmd option kinematic PCS", true},
      {"opt-poly-trans",
       "kinematics cmd option for inserting polynomial commands between successively move commands", true},
      {"opt-active-plane", "cmd option kinematic activePlane", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.last);
    const std::string address = std::string("motion/kin/K1/cmd/") + k.last;
    const Answer a = metadata(address);
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK));
    const auto* m = flatbuffers::GetRoot<dl::Metadata>(a.value.getData());
    EXPECT_EQ(m->nodeClass(), dl::NodeClass_Program);
    EXPECT_TRUE(m->operations()->create());
    EXPECT_EQ(m->description()->str(), k.description);
    std::map<std::string, std::string> refs;
    if (m->references() != nullptr) {
      for (const auto* r : *m->references()) refs[r->type()->str()] = r->targetAddress()->str();
    }
    EXPECT_EQ(refs["createOutType"], "types/datalayer/uint64");
    if (k.typed) {
      const std::string type = std::string("types/motion/kin/cmd/") + k.last;
      EXPECT_EQ(refs["createType"], type);
      dl::Variant schema;
      EXPECT_TRUE(registeredType(*provider, type, schema)) << "the schema under its type address";
    } else {
      EXPECT_EQ(refs.count("createType"), 0u);
    }
  }
}

// Without the kernel's command table the move nodes refuse their metadata,
// the other command nodes still answer theirs.
TEST_P(KinCmdNodesTest, MoveMetadataNeedsTheKernelsCommandTable) {
  motion::core::provider_new::ExtDepMgr::getInstance()->setMotionCmdIF(nullptr);
  const struct {
    const char* last;
    bool refused;
  } cases[] = {
      {"move-abs", true},          {"move-rel", true},        {"move-direct-abs", true},
      {"move-direct-async-rel", true}, {"move-ex", true},     {"move-direct-ex", true},
      {"move-direct-async-ex", true},  {"contour", false},    {"jog-incr", false},
      {"opt-blend", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.last);
    const Answer a = metadata(std::string("motion/kin/K1/cmd/") + k.last);
    if (!k.refused) {
      EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK));
      continue;
    }
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_INVALID_HANDLE));
    const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData());
    EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2040u);
    EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C560270u);
  }
}

// A probe request that does not parse is refused with no kernel call.
TEST_P(KinCmdNodesTest, ProbeRequestsThatDoNotParseAreRefusedWithoutAKernelCall) {
  ASSERT_EQ(kernel->motionSys.createAxis("X1"), 0x100000u);
  const std::uint8_t eleven[11] = {};
  dl::Variant shortBuffer;
  shortBuffer.setFlatbuffers(eleven, sizeof(eleven));
  const struct {
    const char* last;
    dl::Variant value;
    ::DLR_RESULT result;
    const char* text;
  } cases[] = {
      {"probe", dl::Variant(), dl::DL_TYPE_MISMATCH, "no data provided, expected flatbuffer"},
      {"probe", shortBuffer, dl::DL_TYPE_MISMATCH, "check flatbuffer failed"},
      {"probe-abort", shortBuffer, dl::DL_TYPE_MISMATCH, "check flatbuffer failed"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.last);
    const std::size_t before = count();
    const Answer a = create(std::string("motion/axs/X1/cmd/") + k.last, k.value);
    EXPECT_EQ(a.result, dl::DlResult(k.result));
    EXPECT_EQ(text(a.value), std::string(k.text) + " ,DLResult: " + dl::DlResult(k.result).toString());
    EXPECT_EQ(count(), before);
  }
  // Metadata in the short form: no create-out type.
  const Answer m = metadata("motion/axs/X1/cmd/probe");
  ASSERT_EQ(m.result, dl::DlResult(dl::DL_OK));
  const auto* meta = flatbuffers::GetRoot<dl::Metadata>(m.value.getData());
  EXPECT_EQ(meta->description()->str(), "cmd axis probe");
  if (meta->references() != nullptr) {
    for (const auto* r : *meta->references()) EXPECT_NE(r->type()->str(), "createOutType");
  }
}

TEST(ProbeRecordTest, PresentFieldsOverwriteTheirFieldOnly) {
  flatbuffers::FlatBufferBuilder fbb;
  fbt::ProbeCfgDataBuilder b(fbb);
  b.add_deadTimeEnable(true);
  b.add_deadTimePos(0.5);
  fbb.Finish(b.Finish());
  // The node's initial record: all zero but the single shot.
  motion::core::cmd::ProbeDataT record;
  record.evaluateEdge = motion::core::cmd::probe::disabled;
  pn::NodeCmdAxsProbe::checkAndSetCfgData(flatbuffers::GetRoot<fbt::ProbeCfgData>(fbb.GetBufferPointer()), record);
  EXPECT_TRUE(record.deadTimeActive);
  EXPECT_EQ(record.deadTimePositive, 0.5);
  EXPECT_EQ(record.measuringType, 1) << "single shot stays";
  EXPECT_EQ(record.measuringSignal, 0);
  EXPECT_EQ(record.deadTimeNegative, 0.0);

  const struct {
    const char* signal;
    const char* shot;
    const char* edge;
    const char* diff;
    std::int32_t s, t, e, d;
  } texts[] = {{"finetime", "continuous", "posNeg", "posToPos", 2, 0, 3, 5},
               {"encoder2", "SingleShot", "negEdge", "standard", 1, -1, 2, 1},
               {"Encoder1", "singleShot", "x", "", -1, 1, -1, -1}};
  for (const auto& k : texts) {
    flatbuffers::FlatBufferBuilder f;
    const auto cfg = fbt::CreateProbeCfgData(f, f.CreateString(k.signal), f.CreateString(k.shot),
                                             f.CreateString(k.edge), f.CreateString(k.diff));
    f.Finish(cfg);
    motion::core::cmd::ProbeDataT r;
    r.evaluateEdge = motion::core::cmd::probe::disabled;
    pn::NodeCmdAxsProbe::checkAndSetCfgData(flatbuffers::GetRoot<fbt::ProbeCfgData>(f.GetBufferPointer()), r);
    EXPECT_EQ(std::vector<std::int32_t>({r.measuringSignal, r.measuringType, r.evaluateEdge, r.edgeDiffMode}),
              std::vector<std::int32_t>({k.s, k.t, k.e, k.d}))
        << k.signal;
  }
}

// The converters, without a data layer.
TEST(ParameterHelperTest, ConvertersFollowTheirTables) {
  using PH = pn::ParameterHelper;
  namespace job = motion::core::job;
  for (const auto& [in, out] : {std::pair{0, 0u}, {54, 54u}, {55, 55u}, {200, 55u}}) {
    EXPECT_EQ(static_cast<std::uint32_t>(PH::getMeaning(static_cast<fbt::Meaning>(in))), out) << in;
  }
  EXPECT_EQ(PH::getFbtypesMeaning(motion::core::cmd::Meaning::JT_HINT16), std::optional(fbt::Meaning_JT_HINT16));
  EXPECT_FALSE(PH::getFbtypesMeaning(motion::core::cmd::Meaning::UNDEF).has_value());
  EXPECT_EQ(PH::get2dCircleMeaning(static_cast<fbt::CircleMeaning2d>(4)), job::CIRCLE_REV);
  EXPECT_EQ(PH::get2dCircleMeaning(static_cast<fbt::CircleMeaning2d>(5)), job::CIRCLE_UNDEF);
  EXPECT_EQ(PH::get3dCircleMeaning(static_cast<fbt::CircleMeaning3d>(2)), job::CIRCLE_IP_Z);
  EXPECT_EQ(PH::get3dCircleMeaning(static_cast<fbt::CircleMeaning3d>(3)), job::CIRCLE_UNDEF);
  for (const auto& [in, out] : {std::pair{0, 0}, {1, 1}, {5, 5}, {6, 0}}) {
    EXPECT_EQ(static_cast<int>(PH::getAttributes(static_cast<fbt::AddAttributes>(in))), out) << in;
  }
  for (const auto& [in, out] : {std::pair{0, 0}, {6, 6}, {7, 0}}) {
    EXPECT_EQ(static_cast<int>(PH::getCoordSys(static_cast<fbt::CoordSys>(in))), out) << in;
  }

  const pn::ParameterHelperT prototype;
  EXPECT_STREQ(prototype.getID(), "motion::core::provider_new::ParameterHelperT");
  std::unique_ptr<motion::core::IAmCreatable> a(prototype.createNew());
  std::unique_ptr<motion::core::IAmCreatable> b(prototype.createNew());
  auto* first = dynamic_cast<pn::ParameterHelperT*>(a.get());
  auto* second = dynamic_cast<pn::ParameterHelperT*>(b.get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getMeaning, second->getMeaning);
  EXPECT_EQ(first->getCoordSys, &PH::getCoordSys);
  EXPECT_EQ(first->getMeaning(fbt::Meaning_AX1), motion::core::cmd::Meaning::AX1);
}

INSTANTIATE_TEST_SUITE_P(Connections, KinCmdNodesTest, ::testing::Values("inproc", "ipc"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace nodes_test
