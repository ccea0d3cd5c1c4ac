// The command nodes through a real data layer with broker on the kernel's
// system core: what each node hands to the kernel's command object (a
// recording one), the refusals of a request and the answers built from the
// kernel's result and the object's diagnosis.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "axsCmdAbortData_generated.h"
#include "axsCmdAddToGantryData_generated.h"
#include "axsCmdAddToKinData_generated.h"
#include "axsCmdJogData_generated.h"
#include "axsCmdPosData_generated.h"
#include "axsCmdProbeData_generated.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"
#include "axsCmdStopData_generated.h"
#include "axsCmdTrqData_generated.h"
#include "axsCmdVelData_generated.h"
#include "cmdOptNoParam_generated.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/named_type.h"
#include "nodes_fixture.h"
#include "provider/nodes/cmd/node_cmd_generic.h"
#include "sysCmdReset_generated.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;
namespace bi = motion::core::bundle_if;
using motion::core::cmd::CmdOptPermType;
using motion::core::cmd::DynamicBreakLimitsT;
using motion::core::cmd::DynamicLimitsT;

// What one kernel call received.
struct Call {
  std::string op;
  std::string name;
  std::uint32_t sourceType = 0;
  std::uint32_t sourceNumber = 99;
  std::string sourceName;
  std::uint32_t type = 0;
  double value = 0.0;
  double value2 = 0.0;
  std::uint32_t dir = 0;
  bool flag = false;
  bool buffered = false;
  DynamicLimitsT lim{};
  DynamicBreakLimitsT brake{};
  std::int32_t level = -1;
  CmdOptPermType perm = CmdOptPermType::Once;
  std::string target;
  std::uint32_t index = 99;
  motion::core::cmd::ProbeDataT probe{};
};

// The kernel's command object with the operations of these nodes replaced
// by a recorder; the rest stay the kernel's.
class RecordingCmd : public bi::MotionCmdKinOpt {
 public:
  MotionResult axsPowerCmd(const bi::CmdSourceInfo& info, const char* name, bool on,
                           std::uint64_t& id) const override {
    Call c = start("power", info, name);
    c.flag = on;
    return done(c, id);
  }
  MotionResult axsPosCmdEx(const bi::CmdSourceInfo& info, const char* name, bi::AxsCmdType type, double target,
                           const DynamicLimitsT& lim, bi::CmdPosAbsDir dir, bool buffered,
                           std::uint64_t& id) const override {
    Call c = start("pos", info, name);
    c.type = static_cast<std::uint32_t>(type), c.value = target, c.lim = lim, c.dir = static_cast<std::uint32_t>(dir),
    c.buffered = buffered;
    return done(c, id);
  }
  MotionResult axsVelCmd(const bi::CmdSourceInfo& info, const char* name, double vel, const DynamicLimitsT& lim,
                         bool driveVelMode, bool buffered, std::uint64_t& id) const override {
    Call c = start("velocity", info, name);
    c.value = vel, c.lim = lim, c.flag = driveVelMode, c.buffered = buffered;
    return done(c, id);
  }
  MotionResult axsJogCmd(const bi::CmdSourceInfo& info, const char* name, bi::AxsCmdType type,
                         bi::CmdJogDir dir, double incr, const DynamicLimitsT& lim,
                         std::uint64_t& id) const override {
    Call c = start("jog", info, name);
    c.type = static_cast<std::uint32_t>(type), c.dir = static_cast<std::uint32_t>(dir), c.value = incr, c.lim = lim;
    return done(c, id);
  }
  MotionResult axsTorqueCmd(const bi::CmdSourceInfo& info, const char* name, double trq, double ramp,
                            const DynamicLimitsT& lim, std::uint64_t& id) const override {
    Call c = start("torque", info, name);
    c.value = trq, c.value2 = ramp, c.lim = lim;
    return done(c, id);
  }
  MotionResult axsStopCmd(const bi::CmdSourceInfo& info, const char* name, bool doStop,
                          const DynamicBreakLimitsT& lim, std::uint64_t& id) const override {
    Call c = start("stop", info, name);
    c.flag = doStop, c.brake = lim;
    return done(c, id);
  }
  MotionResult axsAbortCmd(const bi::CmdSourceInfo& info, const char* name, const DynamicBreakLimitsT& lim,
                           std::uint64_t& id) const override {
    Call c = start("abort", info, name);
    c.brake = lim;
    return done(c, id);
  }
  MotionResult axsResetCmd(const bi::CmdSourceInfo& info, const char* name, std::uint64_t& id) const override {
    return done(start("axsReset", info, name), id);
  }
  MotionResult axsInterruptCmd(const bi::CmdSourceInfo& info, const char* name, std::uint64_t& id) const override {
    return done(start("axsInterrupt", info, name), id);
  }
  MotionResult kinResetCmd(const bi::CmdSourceInfo& info, const char* name, std::uint64_t& id) const override {
    return done(start("kinReset", info, name), id);
  }
  MotionResult setOverride(const bi::CmdSourceInfo& info, const char* name, double factor,
                           std::uint64_t& id) const override {
    Call c = start("override", info, name);
    c.value = factor;
    return done(c, id, 0);
  }
  MotionResult setAccOverride(const bi::CmdSourceInfo& info, const char* name, double factor,
                              std::uint64_t& id) const override {
    Call c = start("accOverride", info, name);
    c.value = factor;
    return done(c, id, 0);
  }
  MotionResult forceAccOverrideTo100Percent(const bi::CmdSourceInfo& info, const char* name, bool force,
                                            std::uint64_t& id) const override {
    Call c = start("forceAcc", info, name);
    c.flag = force;
    return done(c, id, 0);
  }
  MotionResult setErrorLevel(const bi::CmdSourceInfo& info, const char* name, motion::core::ErrLevel level,
                             std::uint64_t& id) const override {
    Call c = start("errLevel", info, name);
    c.level = static_cast<std::int32_t>(level);
    return done(c, id, 0);
  }
  MotionResult kinContMotion(const bi::CmdSourceInfo& info, bi::CmdOptPermType perm,
                             const char* name) const override {
    Call c = start("contMotion", info, name);
    c.perm = perm;
    std::uint64_t unused = 0;
    return done(c, unused);
  }

  MotionResult axsAddToKinCmd(const bi::CmdSourceInfo& info, const char* name, const char* kin, bool buffered,
                              std::uint64_t& id) const override {
    Call c = start("addToKin", info, name);
    c.target = kin != nullptr ? kin : "(null)";
    c.buffered = buffered;
    return done(c, id);
  }
  MotionResult axsRemoveFromKinCmd(const bi::CmdSourceInfo& info, const char* name,
                                   std::uint64_t& id) const override {
    return done(start("remFromKin", info, name), id);
  }
  MotionResult axsAddToGantryCmd(const bi::CmdSourceInfo& info, const char* name, const char* master,
                                 bool buffered, std::uint64_t& id) const override {
    Call c = start("addToGantry", info, name);
    c.target = master != nullptr ? master : "(null)";
    c.buffered = buffered;
    return done(c, id);
  }
  MotionResult axsProbeCmd(const bi::CmdSourceInfo& info, const char* name, const char* source,
                           motion::core::cmd::probe::ProbeIndex index, const motion::core::cmd::ProbeDataT& data,
                           std::uint64_t& id) const override {
    Call c = start("probe", info, name);
    c.target = source != nullptr ? source : "(null)";
    c.index = static_cast<std::uint32_t>(index);
    c.probe = data;
    return done(c, id);
  }
  MotionResult axsProbeAbortCmd(const bi::CmdSourceInfo& info, const char* name, const char* source,
                                motion::core::cmd::probe::ProbeIndex index, std::uint64_t& id) const override {
    Call c = start("probeAbort", info, name);
    c.target = source != nullptr ? source : "(null)";
    c.index = static_cast<std::uint32_t>(index);
    return done(c, id);
  }
  MotionResult axsRemoveFromGantryCmd(const bi::CmdSourceInfo& info, const char* name,
                                      std::uint64_t& id) const override {
    return done(start("remFromGantry", info, name), id);
  }
  MotionResult genericCmd(const bi::CmdSourceInfo& info, const char* name, const bi::CmdTypeID& type,
                          const IContainer* data, bool buffered, std::uint64_t& id) const override {
    Call c = start("generic", info, name);
    c.sourceName += "|" + type.name + (data != nullptr ? "|data" : "");
    c.buffered = buffered;
    if (whileGeneric) whileGeneric();
    return done(c, id);
  }
  MotionResult genericCmdOption(const bi::CmdSourceInfo& info, const char* name, const bi::CmdTypeID& type,
                                CmdOptPermType perm, const IContainer* data) const override {
    Call c = start("genericOption", info, name);
    c.sourceName += "|" + type.name + (data != nullptr ? "|data" : "");
    c.perm = perm;
    std::uint64_t unused = 0;
    return done(c, unused);
  }

  void answer(MotionResult result, std::uint64_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
    m_id = id;
  }
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // What the kernel does to the object while it handles a generic command.
  std::function<void()> whileGeneric;
  // What the kernel does to the object while it handles any command.
  std::function<void()> whileCall;

 private:
  static Call start(const char* op, const bi::CmdSourceInfo& info, const char* name) {
    Call c;
    c.op = op;
    c.name = name != nullptr ? name : "";
    c.sourceType = static_cast<std::uint32_t>(info.type);
    c.sourceNumber = info.number;
    c.sourceName = info.name != nullptr ? info.name : "";
    return c;
  }
  MotionResult done(const Call& c, std::uint64_t& id, std::uint64_t forcedId = ~0ull) const {
    if (whileCall) whileCall();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(c);
    if (!isMotionFailure(m_result)) id = forcedId != ~0ull ? forcedId : m_id;
    return m_result;
  }
  mutable std::mutex m_mutex;
  mutable std::vector<Call> m_calls;
  MotionResult m_result = 0x100000;
  std::uint64_t m_id = 42;
};

const dl::Diagnosis* diagnosis(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return nullptr;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (!verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
}
std::string text(const dl::Variant& value) {
  const auto* d = diagnosis(value);
  return d != nullptr && d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "?";
}

dl::Variant fb(flatbuffers::FlatBufferBuilder& fbb) {
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
flatbuffers::Offset<fbt::DynamicLimits> lim(flatbuffers::FlatBufferBuilder& fbb, double vel = 10.0) {
  return fbt::CreateDynamicLimits(fbb, vel, 20.0, 30.0, 40.0, 50.0);
}
dl::Variant posData(double pos, bool withLim = true, bool buffered = true, std::uint8_t dir = 0) {
  flatbuffers::FlatBufferBuilder fbb;
  const auto l = withLim ? lim(fbb) : 0;
  fbb.Finish(fbt::CreateAxsCmdPosData(fbb, pos, buffered, l, dir));
  return fb(fbb);
}
dl::Variant jogData(const char* dir, bool withLim = true, double incr = 0.0) {
  flatbuffers::FlatBufferBuilder fbb;
  const auto d = dir != nullptr ? fbb.CreateString(dir) : 0;
  const auto l = withLim ? lim(fbb) : 0;
  fbb.Finish(fbt::CreateAxsCmdJogData(fbb, d, incr, l));
  return fb(fbb);
}
template <typename Build>
dl::Variant table(Build&& build) {
  flatbuffers::FlatBufferBuilder fbb;
  build(fbb);
  return fb(fbb);
}
dl::Variant boolean(bool b) {
  dl::Variant v;
  v.setValue(b);
  return v;
}
dl::Variant number(double d) {
  dl::Variant v;
  v.setValue(d);
  return v;
}
dl::Variant str(const char* s) {
  dl::Variant v;
  v.setValue(s);
  return v;
}

template <typename Pred>
bool waitFor(Pred&& pred) {
  for (int i = 0; i < 600; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class CmdNodesTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    cmdTable[0] = static_cast<bi::MotionCmdBase*>(&recorder);
    inject();
    ASSERT_EQ(kernel->motionSys.createAxis("X1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    ASSERT_TRUE(startProvider());
  }
  Answer createNone(const std::string& address) {
    Answer a;
    a.result = client->createSync(address, &a.value, "");
    return a;
  }
  // A successful create's command id, or a failure.
  void expectId(const Answer& a, std::uint64_t id) {
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << text(a.value);
    ASSERT_EQ(a.value.getType(), dl::VariantType::UINT64);
    EXPECT_EQ(a.value.getUint64(), id);
  }
  Call last() {
    auto calls = recorder.calls();
    return calls.empty() ? Call{} : calls.back();
  }

  RecordingCmd recorder;
};

// Every request names its own address as the source, however many distinct
// addresses came before it; nothing is kept of them in the node.
TEST_F(CmdNodesTest, EachRequestsAddressIsTheSourceNameHoweverManyCameBefore) {
  std::string address;
  for (int i = 0; i < 4200; ++i) {
    address = "motion/axs/A" + std::to_string(i) + "/cmd/power";
    const Answer a = create(address, boolean(true));
    ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << address;
  }
  EXPECT_EQ(last().sourceName, address);
  EXPECT_EQ(last().name, "A4199");
}

TEST_F(CmdNodesTest, AxisNodesHandTheDecodedRequestToTheKernelWithTheDataLayerAsSource) {
  expectId(create("motion/axs/X1/cmd/power", boolean(true)), 42);
  Call c = last();
  EXPECT_EQ(c.op, "power");
  EXPECT_TRUE(c.flag);
  EXPECT_EQ(c.name, "X1");
  EXPECT_EQ(c.sourceType, 3u);
  EXPECT_EQ(c.sourceNumber, 0u);
  EXPECT_EQ(c.sourceName, "motion/axs/X1/cmd/power");

  expectId(create("motion/axs/X1/cmd/pos-abs", posData(100.0, true, false, 2)), 42);
  c = last();
  EXPECT_EQ(c.op, "pos");
  EXPECT_EQ(c.type, 1u);
  EXPECT_EQ(c.value, 100.0);
  EXPECT_FALSE(c.buffered);
  EXPECT_EQ(c.dir, 2u);
  // A signed byte goes on unchanged, -1 as the kernel's 32-bit 0xFFFFFFFF.
  expectId(create("motion/axs/X1/cmd/pos-abs", posData(100.0, true, false, 0xFF)), 42);
  EXPECT_EQ(last().dir, 0xFFFFFFFFu);
  expectId(create("motion/axs/X1/cmd/pos-abs", posData(100.0, true, false, 2)), 42);
  c = last();
  EXPECT_EQ(c.lim.vel, 10.0);
  EXPECT_EQ(c.lim.acc, 20.0);
  EXPECT_EQ(c.lim.dec, 30.0);
  EXPECT_EQ(c.lim.jerkAcc, 40.0);
  EXPECT_EQ(c.lim.jerkDec, 50.0);
  EXPECT_EQ(c.lim.jerkAcc2, 0.0);
  EXPECT_EQ(c.lim.jerkDec2, 0.0);
  EXPECT_EQ(c.sourceName, "motion/axs/X1/cmd/pos-abs");

  // Only dynLim: the defaults of the table, and the node's command type.
  auto onlyLim = table([](auto& fbb) {
    const auto l = fbt::CreateDynamicLimits(fbb);
    fbb.Finish(fbt::CreateAxsCmdPosData(fbb, 0.0, true, l));
  });
  for (const auto& [address, type] : {std::pair{"pos-rel", 3u}, std::pair{"pos-add", 2u}}) {
    expectId(create(std::string("motion/axs/X1/cmd/") + address, onlyLim), 42);
    c = last();
    EXPECT_EQ(c.type, type) << address;
    EXPECT_EQ(c.value, 0.0);
    EXPECT_TRUE(c.buffered);
    EXPECT_EQ(c.dir, 0u);
    EXPECT_EQ(c.lim.vel, 1.0);
    EXPECT_EQ(c.lim.acc, 1.0);
    EXPECT_EQ(c.lim.dec, 1.0);
    EXPECT_EQ(c.lim.jerkAcc, 0.0);
  }

  expectId(create("motion/axs/X1/cmd/velocity", table([](auto& fbb) {
                    const auto l = fbt::CreateDynamicLimits(fbb, 5.0);
                    fbt::AxsCmdVelDataBuilder b(fbb);
                    b.add_dynLim(l);
                    fbb.Finish(b.Finish());
                  })),
           42);
  c = last();
  EXPECT_EQ(c.op, "velocity");
  EXPECT_EQ(c.value, 1.0);
  EXPECT_FALSE(c.flag);
  EXPECT_TRUE(c.buffered);
  EXPECT_EQ(c.lim.vel, 5.0);
  EXPECT_EQ(c.lim.acc, 1.0);

  expectId(create("motion/axs/X1/cmd/torque", table([](auto& fbb) {
                    const auto l = fbt::CreateDynamicLimits(fbb);
                    fbt::AxsCmdTrqDataBuilder b(fbb);
                    b.add_dynLim(l);
                    fbb.Finish(b.Finish());
                  })),
           42);
  c = last();
  EXPECT_EQ(c.op, "torque");
  EXPECT_EQ(c.value, 1.0);
  EXPECT_EQ(c.value2, 0.0);

  auto empty = [](auto builder) {
    return table([&](auto& fbb) {
      decltype(builder(fbb)) b = builder(fbb);
      fbb.Finish(b.Finish());
    });
  };
  expectId(create("motion/axs/X1/cmd/stop",
                  empty([](flatbuffers::FlatBufferBuilder& fbb) { return fbt::AxsCmdStopDataBuilder(fbb); })),
           42);
  c = last();
  EXPECT_EQ(c.op, "stop");
  EXPECT_TRUE(c.flag);
  EXPECT_EQ(c.brake.dec, 1.0);
  EXPECT_EQ(c.brake.jerkDec, 0.0);
  EXPECT_EQ(c.brake.jerkDec2, 0.0);

  expectId(create("motion/axs/X1/cmd/abort", table([](auto& fbb) {
                    fbb.Finish(fbt::CreateAxsCmdAbortData(fbb, 7.0, 8.0));
                  })),
           42);
  c = last();
  EXPECT_EQ(c.op, "abort");
  EXPECT_EQ(c.brake.dec, 7.0);
  EXPECT_EQ(c.brake.jerkDec, 8.0);
  EXPECT_EQ(c.brake.jerkDec2, 0.0);
}

TEST_F(CmdNodesTest, JogDirectionTextsMapToTheKernelsDirections) {
  const struct {
    const char* dir;
    std::uint32_t expected;
  } cases[] = {{"+", 0}, {"-", 1}, {"+-", 2}, {"", 2}, {"x", 2}};
  for (const auto& k : cases) {
    expectId(create("motion/axs/X1/cmd/jog-cont", jogData(k.dir)), 42);
    const Call c = last();
    EXPECT_EQ(c.op, "jog");
    EXPECT_EQ(c.type, 11u);
    EXPECT_EQ(c.dir, k.expected) << "'" << k.dir << "'";
  }
  expectId(create("motion/axs/X1/cmd/jog-incr", jogData("-", true, 2.5)), 42);
  EXPECT_EQ(last().type, 12u);
  EXPECT_EQ(last().value, 2.5);
}

TEST_F(CmdNodesTest, BadRequestValuesAreRefusedWithoutAKernelCall) {
  dl::Variant tiny;
  const std::uint8_t eleven[11] = {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  tiny.setFlatbuffers(eleven, sizeof(eleven));
  // A root offset far outside the buffer.
  dl::Variant badRoot;
  const std::uint8_t far[16] = {0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  badRoot.setFlatbuffers(far, sizeof(far));
  dl::Variant int32;
  int32.setValue(std::int32_t{1});
  const struct {
    const char* address;
    dl::Variant value;
    bool none;
    const char* text;
  } cases[] = {
      {"motion/axs/X1/cmd/pos-abs", {}, true, "no data provided, expected flatbuffer"},
      {"motion/axs/X1/cmd/pos-abs", number(1.0), false, "type of data not flatbuffer"},
      {"motion/axs/X1/cmd/pos-abs", tiny, false, "check flatbuffer failed"},
      {"motion/axs/X1/cmd/pos-abs", badRoot, false, "check flatbuffer failed"},
      {"motion/axs/X1/cmd/pos-abs", posData(1.0, false), false, "dynLim not provided"},
      {"motion/axs/X1/cmd/velocity", table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdVelData(fbb)); }), false,
       "dynLim not provided"},
      {"motion/axs/X1/cmd/torque", table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdTrqData(fbb)); }), false,
       "dynLim not provided"},
      {"motion/axs/X1/cmd/jog-cont", jogData(nullptr), false, "dir not provided"},
      {"motion/axs/X1/cmd/jog-incr", jogData(nullptr, false), false, "dir not provided"},
      {"motion/axs/X1/cmd/jog-cont", jogData("+", false), false, "dynLim not provided"},
      {"motion/axs/X1/cmd/stop", tiny, false, "check flatbuffer failed"},
      {"motion/axs/X1/cmd/abort", str("x"), false, "type of data not flatbuffer"},
      {"motion/axs/X1/cmd/power", {}, true, "no data provided, expected bool"},
      {"motion/axs/X1/cmd/power", int32, false, "type of data not bool"},
  };
  for (const auto& k : cases) {
    const Answer a = k.none ? createNone(k.address) : create(k.address, k.value);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH)) << k.address << " " << k.text;
    const auto* d = diagnosis(a.value);
    ASSERT_NE(d, nullptr) << k.address;
    EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2001u);
    EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570101u);
    EXPECT_EQ(text(a.value), std::string(k.text) + " ,DLResult: DL_TYPE_MISMATCH") << k.address;
  }
  EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(CmdNodesTest, NestedTablesAreVerifiedToo) {
  // A dynLim offset that points past the end of the buffer.
  flatbuffers::FlatBufferBuilder fbb;
  const auto l = lim(fbb);
  fbb.Finish(fbt::CreateAxsCmdPosData(fbb, 1.0, true, l));
  std::vector<std::uint8_t> bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
  const auto* root = flatbuffers::GetRoot<fbt::AxsCmdPosData>(bytes.data());
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(root);
  const auto at = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(table) - bytes.data()) +
                  table->GetOptionalFieldOffset(fbt::AxsCmdPosData::VT_DYNLIM);
  const std::uint32_t huge = 0x7FFFFF00;
  std::memcpy(bytes.data() + at, &huge, 4);
  dl::Variant v;
  v.setFlatbuffers(bytes.data(), bytes.size());
  const Answer a = create("motion/axs/X1/cmd/pos-abs", v);
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(text(a.value), "check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH");
  EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(CmdNodesTest, KernelRefusalsAnswerTheObjectsDiagnosisOrTheDefaults) {
  recorder.answer(0xF010000B, 0);
  // An axis the motion system does not know: the axis defaults.
  Answer a = create("motion/axs/Nope/cmd/pos-abs", posData(1.0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  const dl::Diagnosis* d = diagnosis(a.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2002u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C560000u);
  EXPECT_EQ(text(a.value), "cmd returnValue: 0xf010000b ,DLResult: DL_INVALID_ADDRESS");

  // The same on a kinematics.
  a = createNone("motion/kin/Nope/cmd/reset");
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  ASSERT_NE(d = diagnosis(a.value), nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2011u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C560050u);

  // A known axis without a diagnosis.
  a = create("motion/axs/X1/cmd/power", boolean(true));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED));
  ASSERT_NE(d = diagnosis(a.value), nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2002u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570103u);
  EXPECT_EQ(text(a.value), "cmd returnValue: 0xf010000b ,DLResult: DL_CREATION_FAILED");

  // A known axis whose refusal set a diagnosis: its codes and its text, a
  // per-cent sign included.
  auto* dia = kernel->axis("X1")->getDiagnosis();
  recorder.whileCall = [&] {
    dia->setDiagCode(0x090F1234, 0x0C001234, __FILE__, __func__, __LINE__);
    dia->setDescription("axis at 100% %s %n");
  };
  a = create("motion/axs/X1/cmd/pos-abs", posData(1.0));
  recorder.whileCall = nullptr;
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_CREATION_FAILED));
  ASSERT_NE(d = diagnosis(a.value), nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F1234u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C001234u);
  EXPECT_EQ(text(a.value), "axis at 100% %s %n ,DLResult: DL_CREATION_FAILED");

  // The next refusal that sets none answers the defaults, not the earlier
  // text, on every node family.
  for (const std::pair<std::string, Answer>& next :
       {std::pair<std::string, Answer>{"pos-abs", create("motion/axs/X1/cmd/pos-abs", posData(1.0))},
        {"power", create("motion/axs/X1/cmd/power", boolean(true))},
        {"reset", createNone("motion/axs/X1/cmd/reset")}}) {
    SCOPED_TRACE(next.first);
    EXPECT_EQ(next.second.result, dl::DlResult(dl::DL_CREATION_FAILED));
    ASSERT_NE(d = diagnosis(next.second.value), nullptr);
    EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2002u);
    EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570103u);
    EXPECT_EQ(text(next.second.value), "cmd returnValue: 0xf010000b ,DLResult: DL_CREATION_FAILED");
  }
}

TEST_F(CmdNodesTest, AddressAndInterfaceFailuresComeBeforeTheValue) {
  // An empty axis name fails the name check; the value is not looked at.
  Answer a = create("motion/axs//cmd/pos-abs", number(1.0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  EXPECT_EQ(text(a.value), "invalid address ,DLResult: DL_INVALID_ADDRESS");

  pn::ExtDepMgr::getInstance()->setMotionCmdIF(nullptr);
  a = create("motion/axs/X1/cmd/pos-abs", posData(1.0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_HANDLE));
  const auto* d = diagnosis(a.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C560270u);
  a = create("motion/cmd/opstate", str("Running"));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_HANDLE));
  EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(CmdNodesTest, CouplingNodesPassTheNamesAsTheyStand) {
  expectId(create("motion/axs/X1/cmd/add-to-kin", table([](auto& fbb) {
                    const auto k = fbb.CreateString("K1");
                    fbt::AxsCmdAddToKinDataBuilder b(fbb);
                    b.add_kinName(k);
                    fbb.Finish(b.Finish());
                  })),
           42);
  EXPECT_EQ(last().op, "addToKin");
  EXPECT_EQ(last().target, "K1");
  EXPECT_FALSE(last().buffered);
  // No name: the kernel refuses it, not the node.
  expectId(create("motion/axs/X1/cmd/add-to-kin",
                  table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdAddToKinData(fbb, 0, true)); })),
           42);
  EXPECT_EQ(last().target, "(null)");
  EXPECT_TRUE(last().buffered);
  expectId(create("motion/axs/X1/cmd/add-to-gantry", table([](auto& fbb) {
                    const auto m = fbb.CreateString("X2");
                    fbb.Finish(fbt::CreateAxsCmdAddToGantryData(fbb, m, true));
                  })),
           42);
  EXPECT_EQ(last().op, "addToGantry");
  EXPECT_EQ(last().target, "X2");
  EXPECT_TRUE(last().buffered);
  // The remove nodes take any value, or none.
  expectId(createNone("motion/axs/X1/cmd/rem-frm-kin"), 42);
  EXPECT_EQ(last().op, "remFromKin");
  expectId(create("motion/axs/X1/cmd/rem-frm-gantry", number(1.0)), 42);
  EXPECT_EQ(last().op, "remFromGantry");

  // A name whose text runs past the buffer's end fails the verifier.
  flatbuffers::FlatBufferBuilder fbb;
  const auto k = fbb.CreateString("K1");
  fbb.Finish(fbt::CreateAxsCmdAddToKinData(fbb, k, true));
  std::vector<std::uint8_t> bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
  const auto* name = flatbuffers::GetRoot<fbt::AxsCmdAddToKinData>(bytes.data())->kinName();
  const auto at = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(name) - bytes.data());
  const std::uint32_t longer = 1000;
  std::memcpy(bytes.data() + at, &longer, 4);
  dl::Variant v;
  v.setFlatbuffers(bytes.data(), bytes.size());
  const std::size_t calls = recorder.calls().size();
  const Answer a = create("motion/axs/X1/cmd/add-to-kin", v);
  EXPECT_EQ(text(a.value), "check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH");
  EXPECT_EQ(recorder.calls().size(), calls);
}

TEST_F(CmdNodesTest, ProbeNodesHandTheDecodedRecordToTheKernel) {
  // Every configuration field present: the texts map, the values copy.
  expectId(create("motion/axs/X1/cmd/probe", table([](auto& fbb) {
                    const auto base = fbt::CreateAxsCmdProbeBaseDataDirect(fbb, "X2", "probe2");
                    const auto cfg = fbt::CreateProbeCfgDataDirect(fbb, "finetime", "continuous", "posNeg",
                                                                   "posToPos", true, -1.5, 2.5, true, 4, true,
                                                                   0.002, 0.003, true, true);
                    fbb.Finish(fbt::CreateAxsCmdProbeData(fbb, base, cfg));
                  })),
           42);
  EXPECT_EQ(last().op, "probe");
  EXPECT_EQ(last().name, "X1");
  EXPECT_EQ(last().target, "X2");
  EXPECT_EQ(last().index, 1u);
  const motion::core::cmd::ProbeDataT p = last().probe;
  EXPECT_EQ(p.measuringSignal, 2);
  EXPECT_EQ(p.measuringType, 0);
  EXPECT_EQ(p.evaluateEdge, 3);
  EXPECT_EQ(p.edgeDiffMode, 5);
  EXPECT_TRUE(p.expectWindowActive);
  EXPECT_EQ(p.expectWindowStart, -1.5);
  EXPECT_EQ(p.expectWindowEnd, 2.5);
  EXPECT_TRUE(p.markerFailureActive);
  EXPECT_EQ(p.markerFailureMaxCount, 4u);
  EXPECT_TRUE(p.deadTimeActive);
  EXPECT_EQ(p.deadTimePositive, 0.002);
  EXPECT_EQ(p.deadTimeNegative, 0.003);
  EXPECT_TRUE(p.levelMonitoring);
  EXPECT_TRUE(p.baseConfigFlag);

  // Absent fields keep the initial record (zeroed, single shot); texts are
  // exact, anything else is -1 for the kernel to refuse.
  struct Case {
    const char* what;
    const char* index;
    const char* signal;
    const char* edge;
    std::uint32_t wantIndex;
    std::int32_t wantSignal;
    std::int32_t wantEdge;
  };
  const Case cases[] = {
      {"nothing given", nullptr, nullptr, nullptr, 0xFFFFFFFFu, 0, 0},
      {"probe1, encoder2, negEdge", "probe1", "encoder2", "negEdge", 0u, 1, 2},
      {"case matters", "Probe1", "Encoder1", "posedge", 0xFFFFFFFFu, -1, -1},
  };
  for (const Case& c : cases) {
    expectId(create("motion/axs/X1/cmd/probe", table([&](auto& fbb) {
                      const auto base = fbt::CreateAxsCmdProbeBaseDataDirect(fbb, nullptr, c.index);
                      const auto sig = c.signal != nullptr ? fbb.CreateString(c.signal) : 0;
                      const auto edge = c.edge != nullptr ? fbb.CreateString(c.edge) : 0;
                      fbt::ProbeCfgDataBuilder cb(fbb);
                      if (c.signal != nullptr) cb.add_signalSelect(sig);
                      if (c.edge != nullptr) cb.add_evalEdge(edge);
                      const auto cfg = cb.Finish();
                      fbb.Finish(fbt::CreateAxsCmdProbeData(fbb, base, cfg));
                    })),
             42);
    EXPECT_EQ(last().target, "(null)") << c.what;
    EXPECT_EQ(last().index, c.wantIndex) << c.what;
    EXPECT_EQ(last().probe.measuringSignal, c.wantSignal) << c.what;
    EXPECT_EQ(last().probe.evaluateEdge, c.wantEdge) << c.what;
    EXPECT_EQ(last().probe.measuringType, 1) << c.what;
    EXPECT_FALSE(last().probe.expectWindowActive) << c.what;
    EXPECT_EQ(last().probe.deadTimePositive, 0.0) << c.what;
  }
  // No tables at all: no source, index -1, the initial record.
  expectId(create("motion/axs/X1/cmd/probe",
                  table([](auto& fbb) { fbb.Finish(fbt::CreateAxsCmdProbeData(fbb)); })),
           42);
  EXPECT_EQ(last().index, 0xFFFFFFFFu);
  EXPECT_EQ(last().probe.measuringType, 1);

  expectId(create("motion/axs/X1/cmd/probe-abort", table([](auto& fbb) {
                    fbb.Finish(fbt::CreateAxsCmdProbeBaseDataDirect(fbb, "T", "probe2"));
                  })),
           42);
  EXPECT_EQ(last().op, "probeAbort");
  EXPECT_EQ(last().target, "T");
  EXPECT_EQ(last().index, 1u);

  // Not a flatbuffer: refused before the kernel.
  const std::size_t calls = recorder.calls().size();
  for (const char* node : {"motion/axs/X1/cmd/probe", "motion/axs/X1/cmd/probe-abort"}) {
    const Answer a = create(node, number(1.0));
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH)) << node;
  }
  EXPECT_EQ(recorder.calls().size(), calls);
}

TEST_F(CmdNodesTest, ObjectCommands) {
  // reset with any value or none; the operation the registry bound.
  expectId(createNone("motion/axs/X1/cmd/reset"), 42);
  EXPECT_EQ(last().op, "axsReset");
  expectId(create("motion/kin/K1/cmd/reset", number(3.0)), 42);
  EXPECT_EQ(last().op, "kinReset");
  EXPECT_EQ(last().name, "K1");
  expectId(createNone("motion/axs/X1/cmd/interrupt"), 42);
  EXPECT_EQ(last().op, "axsInterrupt");

  expectId(create("motion/axs/X1/cmd/override", number(0.5)), 0);
  EXPECT_EQ(last().op, "override");
  EXPECT_EQ(last().value, 0.5);
  expectId(create("motion/kin/K1/cmd/acc-override", number(std::numeric_limits<double>::denorm_min())), 0);
  EXPECT_EQ(last().op, "accOverride");
  EXPECT_EQ(last().value, 0.0) << "a subnormal factor counts as 0";
  expectId(create("motion/axs/X1/cmd/force-acc-override-100-percent", boolean(true)), 0);
  EXPECT_EQ(last().op, "forceAcc");
  EXPECT_TRUE(last().flag);

  const struct {
    const char* level;
    std::int32_t expected;
  } levels[] = {{"NONE", 0}, {"LIGHT", 1}, {"SEVERE", 2}, {"CRITICAL", 3}};
  for (const auto& k : levels) {
    expectId(create("motion/axs/X1/cmd/err-level", str(k.level)), 0);
    EXPECT_EQ(last().level, k.expected);
  }

  // The continuous-motion option's permanence.
  const struct {
    const char* perm;
    CmdOptPermType expected;
  } perms[] = {{nullptr, CmdOptPermType::PermOn},
               {"", CmdOptPermType::Once},
               {"Once", CmdOptPermType::Once},
               {"PermOn", CmdOptPermType::PermOn},
               {"permon", CmdOptPermType::PermOff}};
  for (const auto& k : perms) {
    auto value = table([&](auto& fbb) {
      const auto p = k.perm != nullptr ? fbb.CreateString(k.perm) : 0;
      fbb.Finish(fbt::CreateCmdOptNoParam(fbb, p));
    });
    expectId(create("motion/kin/K1/cmd/opt-cont-motion", value), 0);
    EXPECT_EQ(last().op, "contMotion");
    EXPECT_EQ(last().perm, k.expected) << (k.perm ? k.perm : "(absent)");
  }
  const std::size_t calls = recorder.calls().size();

  dl::Variant f32;
  f32.setValue(0.5f);
  const struct {
    const char* address;
    dl::Variant value;
    bool none;
    const char* text;
  } refusals[] = {
      {"motion/axs/X1/cmd/override", {}, true, "no data provided, expected double value"},
      {"motion/axs/X1/cmd/override", f32, false, "type of data not double"},
      {"motion/axs/X1/cmd/force-override-100-percent", {}, true, "no data provided, expected bool value"},
      {"motion/axs/X1/cmd/force-override-100-percent", number(1.0), false, "type of data not bool"},
      {"motion/axs/Nope/cmd/err-level", {}, true, "no data provided, expected string"},
      {"motion/axs/X1/cmd/err-level", number(1.0), false, "type of data not string"},
      {"motion/axs/X1/cmd/err-level", str("light"), false, "Invalid string light for error level"},
      {"motion/kin/K1/cmd/opt-cont-motion", {}, true, "no data provided, expected flatbuffer"},
  };
  for (const auto& k : refusals) {
    const Answer a = k.none ? createNone(k.address) : create(k.address, k.value);
    EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH)) << k.address;
    EXPECT_EQ(text(a.value), std::string(k.text) + " ,DLResult: DL_TYPE_MISMATCH") << k.address;
  }
  EXPECT_EQ(recorder.calls().size(), calls);
}

TEST_F(CmdNodesTest, SystemStateRequests) {
  Answer a = create("motion/cmd/opstate", str(""));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_VALUE));
  EXPECT_EQ(text(a.value), "received an empty string ,DLResult: DL_INVALID_VALUE");
  a = create("motion/cmd/opstate", number(1.0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  EXPECT_EQ(text(a.value), "type of data not string ,DLResult: DL_TYPE_MISMATCH");
  a = createNone("motion/cmd/opstate");
  EXPECT_EQ(text(a.value), "no data provided, expected string ,DLResult: DL_TYPE_MISMATCH");
  a = create("motion/cmd/opstate", str("Flying"));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_FAILED));
  const auto* d = diagnosis(a.value);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570100u);
  EXPECT_EQ(text(a.value).rfind("requestmotionState Flying failed, current state: Configuration , result: 0x", 0), 0u)
      << text(a.value);
  EXPECT_STREQ(kernel->motionSys.getMotionState(), "Configuration");

  // The kernel reaches "Running" through its boot.
  a = create("motion/cmd/opstate", str("Booting"));
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK)) << text(a.value);
  EXPECT_EQ(a.value.getType(), dl::VariantType::UNKNOWN);
  EXPECT_TRUE(waitFor([&] { return std::string(kernel->motionSys.getMotionState()) == "Running"; }));
  ASSERT_EQ(create("motion/cmd/opstate", str("Configuration")).result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(waitFor([&] { return std::string(kernel->motionSys.getMotionState()) == "Configuration"; }));
}

// The kernel's work for a state change may itself ask this provider, as the
// reset on leaving "Error" writes its configuration nodes: the provider must
// still answer while the state request waits for the kernel.
TEST_F(CmdNodesTest, AStateRequestLeavesTheProviderFreeWhileTheKernelWorks) {
  std::unique_ptr<dl::IClient> inside(dlSystem->factory()->createClient("inproc:///tmp/datalayer/frontend"));
  ASSERT_NE(inside, nullptr);
  std::atomic<std::uint32_t> readResult{static_cast<uint32_t>(dl::DlResult(dl::DL_FAILED))};
  dl::IClient* reader = inside.get();
  ASSERT_TRUE(kernel->system.getStateMachine()->addCallback(
      motion::core::state::STATE_CONFIGURATION,
      motion::core::state::StateGuard([reader, &readResult](const auto&, const auto&) {
        dl::Variant value;
        const dl::DlResult r = reader->readSync("motion/state/opstate", &value, "");
        readResult.store(static_cast<uint32_t>(r));
        return static_cast<int32_t>(r) >= 0;
      })));
  ASSERT_STREQ(kernel->motionSys.getMotionState(), "Configuration");
  const Answer a = create("motion/cmd/opstate", str("Error"));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK)) << text(a.value);
  EXPECT_EQ(dl::DlResult(readResult.load()), dl::DlResult(dl::DL_OK));
  EXPECT_STREQ(kernel->motionSys.getMotionState(), "Error");
}

TEST_F(CmdNodesTest, ResetAllCallsTheKernelsFunctionAndMapsItsResult) {
  auto reset = [](std::uint8_t type) {
    return table([&](auto& fbb) { fbb.Finish(fbt::CreateSysCmdReset(fbb, static_cast<fbt::ResetAllType>(type))); });
  };
  // No function set: nothing to reset, success.
  Answer a = create("motion/cmd/reset-all", reset(0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_OK));

  std::mutex mutex;
  std::vector<std::string> sources;
  MotionResult result = 0x100000;
  pn::ExtDepMgr::getInstance()->setResetAllObjWithErrorFct([&](const motion::core::dia::CmdSourceInfo& info) {
    std::lock_guard<std::mutex> lock(mutex);
    sources.push_back(std::to_string(static_cast<int>(info.type)) + ":" + info.name);
    return result;
  });
  EXPECT_EQ(create("motion/cmd/reset-all", reset(0)).result, dl::DlResult(dl::DL_OK));
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], "3:motion/cmd/reset-all");
    result = 0xF010000E;
  }
  a = create("motion/cmd/reset-all", reset(0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_HANDLE));
  {
    std::lock_guard<std::mutex> lock(mutex);
    result = 0xF0100001;
  }
  a = create("motion/cmd/reset-all", reset(0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_FAILED));
  EXPECT_EQ(text(a.value), "resetAllObjWithError() failed ,DLResult: DL_FAILED");
  a = create("motion/cmd/reset-all", reset(1));
  EXPECT_EQ(text(a.value), "unsupported reset type ,DLResult: DL_TYPE_MISMATCH");
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(sources.size(), 3u) << "an unsupported type calls nothing";
  }
  pn::ExtDepMgr::getInstance()->setResetAllObjWithErrorFct({});
}

TEST_F(CmdNodesTest, MetadataNamesTheRequestAndAnswerTypes) {
  auto refs = [&](const std::string& address) {
    std::map<std::string, std::string> out;
    const Answer a = metadata(address);
    if (a.result != dl::DlResult(dl::DL_OK) || a.value.getType() != dl::VariantType::FLATBUFFERS) return out;
    const auto* m = flatbuffers::GetRoot<dl::Metadata>(a.value.getData());
    EXPECT_EQ(m->nodeClass(), dl::NodeClass_Program);
    EXPECT_TRUE(m->operations()->create());
    EXPECT_FALSE(m->operations()->read());
    out["description"] = m->description() != nullptr ? m->description()->str() : "";
    if (m->references() != nullptr) {
      for (const auto* r : *m->references()) out[r->type()->str()] = r->targetAddress()->str();
    }
    return out;
  };
  auto pos = refs("motion/axs/X1/cmd/pos-rel");
  EXPECT_EQ(pos["createType"], "types/motion/axs/cmd/pos-rel");
  EXPECT_EQ(pos["createOutType"], "types/datalayer/uint64");
  EXPECT_EQ(pos["description"], "cmd axis position: PosRel");
  auto power = refs("motion/axs/X1/cmd/power");
  EXPECT_EQ(power["createType"], "types/datalayer/bool8");
  EXPECT_EQ(refs("motion/axs/X1/cmd/err-level")["createType"], "types/datalayer/string");
  EXPECT_EQ(refs("motion/kin/K1/cmd/override")["createType"], "types/datalayer/float64");
  auto reset = refs("motion/axs/X1/cmd/reset");
  EXPECT_EQ(reset.count("createType"), 0u);
  EXPECT_EQ(reset["createOutType"], "types/datalayer/uint64");
  EXPECT_EQ(reset["description"], "reset axis");
  EXPECT_EQ(refs("motion/cmd/opstate")["createType"], "types/datalayer/string");
  EXPECT_EQ(refs("motion/cmd/reset-all")["createType"], "types/motion/cmd/reset-all");
  // The schema behind a command's type address is registered.
  dl::Variant type;
  EXPECT_TRUE(registeredType(*provider, "types/motion/axs/cmd/pos-abs", type));
  EXPECT_TRUE(registeredType(*provider, "types/motion/axs/cmd/jog-cont", type));
  // The probe nodes name their request and no answer type.
  for (const char* node : {"probe", "probe-abort"}) {
    auto probe = refs(std::string("motion/axs/X1/cmd/") + node);
    EXPECT_EQ(probe["createType"], std::string("types/motion/axs/cmd/") + node);
    EXPECT_EQ(probe.count("createOutType"), 0u) << node;
    EXPECT_TRUE(registeredType(*provider, std::string("types/motion/axs/cmd/") + node, type)) << node;
  }
  EXPECT_EQ(refs("motion/axs/X1/cmd/probe")["description"], "cmd axis probe");
  // An axis that does not exist has no metadata.
  EXPECT_NE(metadata("motion/axs/Nope/cmd/pos-abs").result, dl::DlResult(dl::DL_OK));
}

// The kernel hands registrations of its generic factories to this provider.
class ProviderEnv : public Env {
 public:
  ProviderEnv(MotionSys* sys, pn::IProviderMgr* mgr) : Env(sys), m_mgr(mgr) {}
  pn::IProviderMgr* getProviderMgr() override { return m_mgr; }

 private:
  pn::IProviderMgr* m_mgr;
};

struct Blob final : IContainer {
  std::uint64_t getID() const override { return 77; }
};

class GenericCmdNodesTest : public CmdNodesTest {
 protected:
  void SetUp() override {
    CmdNodesTest::SetUp();
    env = std::make_unique<ProviderEnv>(&kernel->motionSys, provider.get());
    kernel->system.setMovKernelCmp(env.get());
    motion::commands::ExtDepMgr::getInstance().setObjectManager(kernel->system.getObjectManager());
    schema = bundle + "/bfbs/axsCmdPosData.bfbs";
  }
  void TearDown() override {
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    kernel->system.setMovKernelCmp(&kernel->env);
    CmdNodesTest::TearDown();
  }
  motion::core::cmd::IGenericCmdFactory* commands() { return kernel->system.getGenericCmdFactory(); }
  motion::core::cmd::IGenericCmdOptionFactory* options() { return kernel->system.getGenericCmdOptionFactory(); }
  bool registerHoming(std::atomic<int>* calls = nullptr, std::atomic<bool>* live = nullptr,
                      std::atomic<int>* violations = nullptr) {
    const motion::core::cmd::CmdTypeID id{ObjectType::Axis, "MyHoming"};
    auto creator = [](motion::core::IObjFactory&, bool, motion::core::cmd::CmdGeneric<ObjectType::Axis>*&,
                      std::string& error) -> motion::core::cmd::CmdResult {
      error = "not in this test";
      return 0xF0110001;
    };
    auto marshal = [calls, live, violations](const dl::Variant* value, IContainer*& out,
                                             bool& buffered) -> motion::core::cmd::CmdResult {
      if (calls != nullptr) ++*calls;
      if (live != nullptr && !live->load()) ++*violations;
      if (value == nullptr || value->getType() != dl::VariantType::STRING) return 0xF0110002;
      out = new Blob;
      buffered = std::string(value->getString()) != "now";
      return 0x110000;
    };
    constexpr auto both = motion::core::cmd::IGenericCmdFactory::CmdRegBufferedAndNonBuffered;
    return !isMotionFailure(commands()->registerCmd(id, creator, marshal, both, {}, schema,
                                                    "my homing", "https://homing"));
  }

  std::unique_ptr<ProviderEnv> env;
  std::string schema;
};

TEST_F(GenericCmdNodesTest, ARegisteredCommandAndOptionBecomeNodesOfTheirObjects) {
  ASSERT_TRUE(registerHoming());
  const motion::core::cmd::CmdTypeID optId{ObjectType::Kinematics, "MyOpt"};
  auto creator = [](motion::core::cmd::GenericCmdOption*&, std::string&) -> motion::core::cmd::CmdResult {
    return 0xF0110001;
  };
  auto marshalOpt = [](const dl::Variant* value, IContainer*& out, CmdOptPermType& perm,
                       motion::core::IDiagCollector& diag) -> motion::core::cmd::CmdResult {
    if (value == nullptr || value->getType() != dl::VariantType::BOOL8) {
      diag.addDiagnosis(0x090F3333, 0x0C003333, "", "%s", "opt needs a bool, 100% %s");
      return 0xF0110002;
    }
    out = new Blob;
    perm = CmdOptPermType::PermOn;
    return 0x110000;
  };
  ASSERT_FALSE(isMotionFailure(
      options()->registerCmdOption(optId, creator, marshalOpt, {}, schema, "my option", "")));

  // Browse of the node: the registered names first, then the built-in
  // ones. (Through the broker a browse of the folder lists the tree's
  // children instead.)
  pn::NodeCmdGeneric axes(provider.get(), ObjectType::Axis);
  axes.registerCmdOrCmdOption("MyHoming", false);
  axes.registerCmdOrCmdOption("B", true);
  auto browse = [](pn::NodeCmdGeneric& node, const std::string& address, dl::DlResult& result) {
    std::vector<std::string> names;
    int answers = 0;
    node.onBrowse(address, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      result = r;
      if (v != nullptr && v->getType() == dl::VariantType::ARRAY_STRING) {
        for (std::size_t i = 0; i < v->getCount(); ++i) names.push_back(v->getStringTable()[i]);
      }
    });
    EXPECT_EQ(answers, 1);
    return names;
  };
  dl::DlResult result;
  const std::vector<std::string> expected = {"my-homing", "opt-b", "pos-abs", "pos-rel", "pos-add", "power",
                                             "add-to-kin", "rem-frm-kin", "abort", "reset", "jog-cont", "jog-incr",
                                             "add-to-gantry", "rem-frm-gantry", "override", "err-level",
                                             "interrupt", "continue"};
  EXPECT_EQ(browse(axes, "motion/axs/X1/cmd", result), expected);
  EXPECT_EQ(result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(browse(axes, "motion/axs/Nope/cmd", result).empty());
  EXPECT_EQ(result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  pn::NodeCmdGeneric kins(provider.get(), ObjectType::Kinematics);
  EXPECT_EQ(kins.registerCmdOrCmdOption("MyOpt", true), "motion/kin/*/cmd/opt-my-opt");
  EXPECT_EQ(browse(kins, "motion/kin/K1/cmd", result).size(), 13u);
  EXPECT_EQ(axes.unregisterCmdOrCmdOption("Never", false), "motion/axs/*/cmd/never");

  // Its schema under its type address, metadata from the registration.
  dl::Variant type;
  EXPECT_TRUE(registeredType(*provider, "types/motion/axs/cmd/my-homing", type));
  Answer a = metadata("motion/axs/X1/cmd/my-homing");
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK));
  const auto* m = flatbuffers::GetRoot<dl::Metadata>(a.value.getData());
  EXPECT_EQ(m->description()->str(), "my homing");
  EXPECT_EQ(m->descriptionUrl()->str(), "https://homing");
  a = metadata("motion/axs/X1/cmd");
  ASSERT_EQ(a.result, dl::DlResult(dl::DL_OK));
  EXPECT_EQ(flatbuffers::GetRoot<dl::Metadata>(a.value.getData())->nodeClass(), dl::NodeClass_Folder);

  // A create marshals the value and issues the generic command.
  expectId(create("motion/axs/X1/cmd/my-homing", str("now")), 42);
  Call c = last();
  EXPECT_EQ(c.op, "generic");
  EXPECT_EQ(c.name, "X1");
  EXPECT_EQ(c.sourceName, "motion/axs/X1/cmd/my-homing|MyHoming|data");
  EXPECT_FALSE(c.buffered);
  a = create("motion/axs/X1/cmd/my-homing", number(1.0));
  EXPECT_EQ(text(a.value), "marshalling failed for command MyHoming ,DLResult: DL_TYPE_MISMATCH");
  a = create("motion/axs/Nope/cmd/my-homing", str("x"));
  EXPECT_EQ(text(a.value), "address motion/axs/Nope/cmd/my-homing not found ,DLResult: DL_INVALID_ADDRESS");

  // The option answers 0, or the diagnosis its marshalling collected.
  expectId(create("motion/kin/K1/cmd/opt-my-opt", boolean(true)), 0);
  EXPECT_EQ(last().op, "genericOption");
  EXPECT_EQ(last().perm, CmdOptPermType::PermOn);
  a = create("motion/kin/K1/cmd/opt-my-opt", number(1.0));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_TYPE_MISMATCH));
  ASSERT_NE(diagnosis(a.value), nullptr);
  EXPECT_EQ(diagnosis(a.value)->mainDiagnosisCode(), 0x090F3333u);
  EXPECT_EQ(text(a.value), "opt needs a bool, 100% %s ,DLResult: DL_TYPE_MISMATCH");

  // A name nobody registered reaches the generic node and is unknown.
  a = create("motion/axs/X1/cmd/no-such-cmd", str("x"));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  EXPECT_EQ(text(a.value), "invalid address: motion/axs/X1/cmd/no-such-cmd ,DLResult: DL_INVALID_ADDRESS");

  // After unregistration the address is unknown again.
  ASSERT_FALSE(isMotionFailure(commands()->unregisterCmd({ObjectType::Axis, "MyHoming"})));
  const std::size_t calls = recorder.calls().size();
  a = create("motion/axs/X1/cmd/my-homing", str("now"));
  EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS));
  EXPECT_EQ(recorder.calls().size(), calls);
  EXPECT_FALSE(registeredType(*provider, "types/motion/axs/cmd/my-homing", type));
}

// A generic command refused without a diagnosis of its own answers the
// defaults, not the text an earlier refusal left; one that set a diagnosis
// answers it, even one equal in every field to the earlier one (the same
// refusal from the same place), so no comparison of the record's contents
// could tell the two apart.
TEST_F(GenericCmdNodesTest, ARefusalAnswersOnlyADiagnosisItsOwnRequestSet) {
  ASSERT_TRUE(registerHoming());
  pn::NodeCmdGeneric axes(provider.get(), ObjectType::Axis);
  axes.registerCmdOrCmdOption("MyHoming", false);
  recorder.answer(0xF010000B, 0);
  auto* dia = kernel->axis("X1")->getDiagnosis();
  const auto refuse = [dia] {
    dia->setNewDiag(0x090F2002, 0x0C570100, __FILE__, __func__, __LINE__, "%s", "an earlier refusal");
  };
  refuse();
  struct Case {
    bool sets;
    dl::DlResult result;
    std::uint32_t main, detail;
    std::string text;
  };
  for (const Case& c : {Case{false, dl::DL_CREATION_FAILED, 0x090F2002u, 0x0C570103u,
                             "cmd returnValue: 0xf010000b ,DLResult: DL_CREATION_FAILED"},
                        Case{true, dl::DL_CREATION_FAILED, 0x090F2002u, 0x0C570100u,
                             "an earlier refusal ,DLResult: DL_CREATION_FAILED"},
                        Case{false, dl::DL_CREATION_FAILED, 0x090F2002u, 0x0C570103u,
                             "cmd returnValue: 0xf010000b ,DLResult: DL_CREATION_FAILED"}}) {
    SCOPED_TRACE(c.sets);
    recorder.whileGeneric = [&] {
      if (c.sets) refuse();
    };
    const Answer a = create("motion/axs/X1/cmd/my-homing", str("now"));
    EXPECT_EQ(a.result, c.result);
    const dl::Diagnosis* d = diagnosis(a.value);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mainDiagnosisCode(), c.main);
    EXPECT_EQ(d->detailedDiagnosisCode(), c.detail);
    EXPECT_EQ(text(a.value), c.text);
  }
  recorder.whileGeneric = nullptr;
}

// Through the broker: a browse of an object's command folder reaches the
// generic node; the broker lists its names, registered and built-in ones,
// and the command nodes registered below the folder in name order, each
// once.
TEST_F(GenericCmdNodesTest, BrowseOfACommandFolderThroughTheBrokerListsEveryCommandInNameOrder) {
  ASSERT_TRUE(registerHoming());
  auto names = [this](const std::string& address, dl::DlResult& result) {
    dl::Variant value;
    result = client->browseSync(address, &value, "");
    std::vector<std::string> out;
    if (value.getType() == dl::VariantType::ARRAY_STRING) {
      for (std::size_t i = 0; i < value.getCount(); ++i) out.push_back(value.getStringTable()[i]);
    }
    return out;
  };
  const auto inNameOrderWith = [](const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted != all) return false;
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
      return std::binary_search(all.begin(), all.end(), name);
    });
  };
  dl::DlResult result;
  const std::vector<std::string> axes = {"my-homing", "pos-abs", "pos-rel", "pos-add", "power", "add-to-kin",
                                         "rem-frm-kin", "abort", "reset", "jog-cont", "jog-incr", "add-to-gantry",
                                         "rem-frm-gantry", "override", "err-level", "interrupt", "continue", "stop"};
  const std::vector<std::string> axisNames = names("motion/axs/X1/cmd", result);
  EXPECT_TRUE(inNameOrderWith(axisNames, axes)) << ::testing::PrintToString(axisNames);
  EXPECT_EQ(result, dl::DlResult(dl::DL_OK));
  const std::vector<std::string> kins = {"move-abs", "move-rel", "group-ena", "group-dis", "abort",     "jog-cont",
                                         "jog-incr", "reset",    "override",  "err-level", "interrupt", "continue"};
  const std::vector<std::string> kinNames = names("motion/kin/K1/cmd", result);
  EXPECT_TRUE(inNameOrderWith(kinNames, kins)) << ::testing::PrintToString(kinNames);
  EXPECT_EQ(result, dl::DlResult(dl::DL_OK));
  EXPECT_TRUE(names("motion/axs/Nope/cmd", result).empty());
  EXPECT_EQ(result, dl::DlResult(dl::DL_INVALID_ADDRESS));
}

TEST_F(GenericCmdNodesTest, RegistrationsFromAnotherThreadWhileRequestsRun) {
  std::atomic<int> calls{0};
  std::atomic<int> violations{0};
  // The factory's registration already makes the node, so it is live from
  // the start; requests may reach it before the other thread first runs.
  std::atomic<bool> live{true};
  std::atomic<bool> stop{false};
  const motion::core::cmd::CmdTypeID id{ObjectType::Axis, "MyHoming"};
  ASSERT_TRUE(registerHoming(&calls, &live, &violations));
  std::thread extension([&] {
    for (int i = 0; i < 60 && !stop.load(); ++i) {
      live = true;
      provider->registerCmd(schema, id);
      std::this_thread::sleep_for(1ms);
      provider->unregisterCmd(id);
      // Once unregistered, the node never calls the marshalling again.
      live = false;
      std::this_thread::sleep_for(1ms);
    }
  });
  int ok = 0;
  int unknown = 0;
  for (int i = 0; i < 150; ++i) {
    const Answer a = create("motion/axs/X1/cmd/my-homing", str("x"));
    if (a.result == dl::DlResult(dl::DL_OK)) {
      ++ok;
    } else {
      EXPECT_EQ(a.result, dl::DlResult(dl::DL_INVALID_ADDRESS)) << text(a.value);
      ++unknown;
    }
  }
  stop = true;
  extension.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(ok + unknown, 150);
  EXPECT_EQ(calls.load(), ok);
}

}  // namespace
}  // namespace nodes_test
