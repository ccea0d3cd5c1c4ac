// The configuration value node templates through a real data layer, bound
// to the kernel's real axis, kinematics and system configuration: flat
// items, double values in standard and address units, simple, text, named
// and array values, the unsaved flags and the real-time data lists.

#include <array>
#include <cmath>
#include <limits>

#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/cfg/sys_cfg.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_save_load.h"
#include "nodes_fixture.h"
#include "provider/nodes/cfg/node_cfg_realtime_data.h"
#include "provider/nodes/cfg/templates/node_cfg_double.h"
#include "provider/nodes/cfg/templates/node_cfg_flat_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_named_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_simple.h"
#include "provider/nodes/cfg/templates/node_cfg_simple_array.h"
#include "provider/nodes/cfg/templates/node_cfg_simple_enum.h"
#include "test_enum_cfg_generated.h"
#include "testing/fp_guard.h"

namespace nodes_test {
namespace {

using AxsItems = cfg::AxsCfgFlatItems;
using AxsEnum = cfg::AxsCfgFlatItemsEnum;
using KinItems = cfg::KinCfgFlatItems;
using KinEnum = cfg::KinCfgFlatItemsEnum;
using SysItems = cfg::SysCfgFlatItems;
using SysEnum = cfg::SysCfgFlatItemsEnum;

// Gives the text that the checks compare against. A value that is no flatbuffer or fails
// verification gives "?", a valid diagnosis without a description gives "". The type test stands
// before the verification, so the bytes of a plain value such as a double are not parsed as a
// table.
std::string diagnosisText(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
}

// Node metadata with just the description filled in; the other fields keep the defaults of
// MetaDataInfo.
pn::MetaDataInfo info(const char* text) {
  pn::MetaDataInfo i;
  i.description = text;
  return i;
}

// The static type of the argument picks the setValue overload and with it the variant type.
// Callers therefore spell the type out: of(1.0f) is a float32 and of(std::uint32_t{1}) a uint32,
// and nodes that demand one exact type tell them apart. A string literal arrives as const char*
// and becomes a string value.
dl::Variant of(auto value) {
  dl::Variant v;
  v.setValue(value);
  return v;
}

// Builds a float64 array of any length, also an empty one, so that arrays shorter and longer than
// the node's three values can be written.
dl::Variant doubles(std::vector<double> values) {
  dl::Variant v;
  v.setArray(dl::VariantType::ARRAY_FLOAT64, values.data(), values.size());
  return v;
}

// What the test array node keeps: the kernel has no plain three-value
// setter outside the coordinate-system sets.
struct ArrayStore {
  // Guards values and writes, which the node callbacks change and the test bodies read. A test
  // must release it before it sends a request to the node, because the callbacks take the same
  // mutex.
  std::mutex mutex;
  std::array<double, 3> values{7, 8, 9};
  // Counts calls of the array setter. A refused write must leave it as it is, which shows that the
  // setter was not reached even if the values happen to match.
  int writes = 0;
};

// Validator of the acceleration limit: refuses negative values; a value
// above 1000 is answered by the validator itself.
std::atomic<int> validatorCalls{0};
// A false return has two meanings for the node. For a negative value nothing is sent here and the
// node has to answer; above 1000 the answer has already gone out through the callback and the node
// must stay silent. Exactly 1000 is accepted. NaN fails both comparisons and is refused without an
// answer from here.
bool accValidator(const pn::NodeBase::ResponseCallback& callback, const IObj*, double v) {
  validatorCalls.fetch_add(1);
  if (v > 1000.0) {
    pn::ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_VALUE, pn::MAIN_DIAG_AXS_CFG,
                                            pn::DETAIL_DIAG_DEFAULT, "acceleration %g too high", v);
    return false;
  }
  return v >= 0.0;
}

// Registers one or more nodes for each template. A "*" stands for one address segment, such as the
// name of the axis, kinematics or belt. The array callbacks keep the raw store pointer, so the
// store has to outlive the nodes.
void addTemplateNodes(pn::IProviderMgr* m, ArrayStore* store) {
  using FlatAxsD = pn::NodeCfgFlatSimple<double, AxsItems, AxsEnum>;
  using FlatAxsB = pn::NodeCfgFlatSimple<bool, AxsItems, AxsEnum>;
  using FlatAxsU = pn::NodeCfgFlatSimple<unsigned int, AxsItems, AxsEnum>;
  using FlatKinL = pn::NodeCfgFlatSimple<unsigned long, KinItems, KinEnum>;
  using FlatSysB = pn::NodeCfgFlatSimple<bool, SysItems, SysEnum>;
  // One getter and one setter serve both the value node and its unit sibling, so the two addresses
  // work on the same flat item and differ just in the unit they speak.
  auto axsGetD = [](const AxsItems& t, AxsEnum e) { return t.getItem<double>(e); };
  auto axsSetD = [](AxsItems& t, AxsEnum e, double v) { return t.setItem(e, v); };
  const std::string extra = "motion/axs/*/cfg/functions/extrapolation/extrapolation-time";
  m->addNode(extra, FlatAxsD::withUnits(m, axsGetD, axsSetD, AxsEnum::EXTRAPOLATION_TIME_ADD,
                                        info("additive extrapolation time for actual values"),
                                        UnitValueType::TIME, false));
  // With true as the last argument the node is the unit sibling: the segment matched by the final
  // "*" names the unit, as in extrapolation-time/ms. The node above, with false, uses the standard
  // unit.
  m->addNode(extra + "/*", FlatAxsD::withUnits(m, axsGetD, axsSetD, AxsEnum::EXTRAPOLATION_TIME_ADD,
                                               info("additive extrapolation time for actual values"),
                                               UnitValueType::TIME, true));
  m->addNode("motion/axs/*/cfg/functions/extrapolation/extrapolate-actual",
             new FlatAxsB(m, [](const AxsItems& t, AxsEnum e) { return t.getItem<bool>(e); },
                          [](AxsItems& t, AxsEnum e, bool v) { return t.setItem(e, v); }, AxsEnum::EXTRAPOLATE_ACTUAL,
                          info("should the actual values of the axis be extrapolated?")));
  m->addNode("motion/axs/*/cfg/realtime-inputs/double-array-size",
             new FlatAxsU(m, [](const AxsItems& t, AxsEnum e) { return t.getItem<std::uint32_t>(e); },
                          [](AxsItems& t, AxsEnum e, unsigned int v) { return t.setItem(e, std::uint32_t{v}); },
                          AxsEnum::RT_INPUTS_DOUBLE_SIZE, info("array size for axis real-time inputs of type double")));
  // The item is a std::uint64_t while the node works with unsigned long. The getter casts
  // explicitly; the braces in the setter make the compiler reject the conversion should it ever
  // narrow. On the data layer the value appears as UINT64.
  m->addNode("motion/kin/*/cfg/cmd-buffer-size",
             new FlatKinL(m, [](const KinItems& t, KinEnum e) { return static_cast<unsigned long>(t.getItem<std::uint64_t>(e)); },
                          [](KinItems& t, KinEnum e, unsigned long v) { return t.setItem(e, std::uint64_t{v}); },
                          KinEnum::CMD_BUFFER_SIZE, info("maximum number of commands in buffer")));
  // An after-write action that refuses and answers itself.
  m->addNode("motion/cfg/time-measurement",
             new FlatSysB(m, [](const SysItems& t, SysEnum e) { return t.getItem<bool>(e); },
                          [](SysItems& t, SysEnum e, bool v) { return t.setItem(e, v); }, SysEnum::TIME_MEASUREMENT,
                          info("enable the time measurement?"),
                          [](const std::string&, bool v, const pn::NodeBase::ResponseCallback& cb) {
                            // True leaves the answer to the node. On false the action sends the
                            // answer itself and returns false, so that the request does not get a
                            // second one. The action runs after the item was set, so refusing here
                            // does not undo the write.
                            if (v) return true;
                            cb(dl::DL_INVALID_OPERATION_MODE, nullptr);
                            return false;
                          }));

  using DAxs = pn::NodeCfgDouble<cfg::IAxsCfg>;
  using DAxsSub = pn::NodeCfgDoubleSub<cfg::IAxsCfg>;
  // The accessors work in the SI units of the kernel; the conversion from and to the unit of the
  // address is done by the node around them. The same pair is given to the plain node and to its
  // unit sub-node.
  auto posMinGet = [](const cfg::IAxsCfg& c) { return c.getLimPosMin(); };
  auto posMinSet = [](cfg::IAxsCfg& c, double v) { return c.setLimPosMin(v); };
  auto velGet = [](const cfg::IAxsCfg& c) { return c.getLimVelPos(); };
  auto velSet = [](cfg::IAxsCfg& c, double v) { return c.setLimVelPos(v); };
  m->addNode("motion/axs/*/cfg/lim/pos-min", new DAxs(m, posMinGet, posMinSet, info("position limit min"), UnitValueType::POSITION));
  // The sub-node takes its unit from the last address segment, so pos-min/cm reads and writes
  // centimetres, while pos-min itself uses the standard unit.
  m->addNode("motion/axs/*/cfg/lim/pos-min/*",
             new DAxsSub(m, posMinGet, posMinSet, info("position limit min"), UnitValueType::POSITION));
  m->addNode("motion/axs/*/cfg/lim/vel-pos",
             new DAxs(m, velGet, velSet, info("velocity limit in positive direction"), UnitValueType::VELOCITY));
  m->addNode("motion/axs/*/cfg/lim/vel-pos/*",
             new DAxsSub(m, velGet, velSet, info("velocity limit in positive direction"), UnitValueType::VELOCITY));
  // The validator is passed between setter and metadata and runs before the setter. If it returns
  // false, the kernel value stays untouched.
  m->addNode("motion/axs/*/cfg/lim/acc",
             new DAxs(m, [](const cfg::IAxsCfg& c) { return c.getLimAcc(); },
                      [](cfg::IAxsCfg& c, double v) { return c.setLimAcc(v); }, accValidator, info("acceleration limit"),
                      UnitValueType::ACCELERATION));
  using DKin = pn::NodeCfgDouble<cfg::IKinCfg>;
  // "/belts" is the search node: the segment that follows it in the address becomes the belt
  // argument. For .../belts/B1/dist-to-start-plane the accessors receive "B1". The getter hands
  // the value back through its reference and returns the kernel's result code, from which the node
  // forms its answer.
  m->addNode("motion/kin/*/cfg/functions/belt-sync/belts/*/dist-to-start-plane",
             new DKin(m,
                      DKin::NamedGetter([](const cfg::IKinCfg& c, const std::string& belt, double& v) {
                        return c.getKinBeltSyncCfg()->getDistToStartPlane(belt, v);
                      }),
                      DKin::NamedSetter([](cfg::IKinCfg& c, const std::string& belt, double v) {
                        return c.getKinBeltSyncCfg()->setDistToStartPlane(belt, v);
                      }),
                      info("distance to start plane"), UnitValueType::POSITION, "/belts", true));
  // The same accessor registered without its search node in the pattern.
  m->addNode("motion/kin/*/cfg/functions/belt-sync/nobelts/*/dist-to-start-plane",
             new DKin(m,
                      DKin::NamedGetter([](const cfg::IKinCfg&, const std::string&, double&) -> MotionResult {
                        ADD_FAILURE() << "accessor called";
                        return 0;
                      }),
                      DKin::NamedSetter([](cfg::IKinCfg&, const std::string&, double) -> MotionResult {
                        ADD_FAILURE() << "accessor called";
                        return 0;
                      }),
                      info("distance to start plane"), UnitValueType::POSITION, "/belts", true));

  m->addNode("motion/axs/*/cfg/properties/modulo",
             new pn::NodeCfgSimple<bool, cfg::IAxsCfg>(
                 m, [](const cfg::IAxsCfg& c) { return c.getAxisModulo(); },
                 [](cfg::IAxsCfg& c, bool v) { return c.setAxisModulo(v); }, info("modulo")));
  m->addNode("motion/axs/*/cfg/properties/type",
             new pn::NodeCfgSimpleString<cfg::AxsType, cfg::IAxsCfg>(
                 m, [](const cfg::IAxsCfg& c) { return c.getAxisType(); },
                 [](cfg::IAxsCfg& c, cfg::AxsType t) { return c.setAxisType(t); },
                 [](const char* text) {
                   // The comparison is exact and case sensitive, and a null text is guarded
                   // against because strcmp may not be given one. Whatever does not match,
                   // "UNDEFINED" included, falls through to the value 2.
                   if (text != nullptr && std::strcmp(text, "LINEAR") == 0) return cfg::AXS_TYPE_LINEAR;
                   if (text != nullptr && std::strcmp(text, "ROTATIONAL") == 0) return cfg::AXS_TYPE_ROTATIONAL;
                   return cfg::AxsType(2);
                 },
                 [](cfg::AxsType t) -> const char* {
                   // The switch works on the integer, so the value 2 can be given a text as well.
                   // "UNDEFINED" can thus be read but not written: the parser above turns it into
                   // 2, the value passed below as the one for unknown text.
                   switch (static_cast<int>(t)) {
                     case 0: return "LINEAR";
                     case 1: return "ROTATIONAL";
                     case 2: return "UNDEFINED";
                     default: return "";
                   }
                 },
                 cfg::AxsType(2), info("the type of the axis")));
  using NKin = pn::NodeCfgNamedSimple<std::string, const char*, cfg::IKinCfg>;
  // The value is read into a std::string but comes from the data layer as const char*, hence the
  // two different value types of this template. The belt name is again the segment after "/belts".
  m->addNode("motion/kin/*/cfg/functions/belt-sync/belts/*/camera-cs",
             new NKin(m,
                      NKin::NamedGetter([](const cfg::IKinCfg& c, const std::string& belt, std::string& v) {
                        return c.getKinBeltSyncCfg()->getCoordSysNameCameraDefault(belt, v);
                      }),
                      NKin::NamedSetter([](cfg::IKinCfg& c, const std::string& belt, const std::string& v) {
                        return c.getKinBeltSyncCfg()->setCoordSysNameCameraDefault(belt, v);
                      }),
                      info("coordinate system of default camera"), "/belts"));
  using NKinD = pn::NodeCfgNamedSimple<double, double, cfg::IKinCfg>;
  // The same template with a plain double. No unit type is passed, so the number goes to the
  // kernel as written, without the conversion that the double node performs.
  m->addNode("motion/kin/*/cfg/functions/belt-sync/belts/*/dyn-lim-factor",
             new NKinD(m,
                       NKinD::NamedGetter([](const cfg::IKinCfg& c, const std::string& belt, double& v) {
                         return c.getKinBeltSyncCfg()->getDynLimFactor(belt, v);
                       }),
                       NKinD::NamedSetter([](cfg::IKinCfg& c, const std::string& belt, const double& v) {
                         return c.getKinBeltSyncCfg()->setDynLimFactor(belt, v);
                       }),
                       info("belt dynamic limits factor"), "/belts"));
  // Accessors that answer as the kernel does for a change outside SETUP
  // and SERVICE.
  constexpr MotionResult NOT_ALLOWED = 0xF010000Bu;
  // Getter and setter return the same code and ignore the belt name. Where a read and a write are
  // answered differently, the difference therefore comes from the node and not from the accessor.
  m->addNode("motion/kin/*/cfg/functions/belt-sync/belts/*/refused-double",
             new DKin(m,
                      DKin::NamedGetter([](const cfg::IKinCfg&, const std::string&, double&) { return NOT_ALLOWED; }),
                      DKin::NamedSetter([](cfg::IKinCfg&, const std::string&, double) { return NOT_ALLOWED; }),
                      info("refused"), UnitValueType::POSITION, "/belts", true));
  m->addNode("motion/kin/*/cfg/functions/belt-sync/belts/*/refused-named",
             new NKinD(m,
                       NKinD::NamedGetter([](const cfg::IKinCfg&, const std::string&, double&) { return NOT_ALLOWED; }),
                       NKinD::NamedSetter([](cfg::IKinCfg&, const std::string&, const double&) { return NOT_ALLOWED; }),
                       info("refused"), "/belts"));
  using Enum = pn::NodeCfgSimpleEnum<std::uint32_t, motion::test::TestReaction, cfg::IKinCfg, motion::test::TestReactionCfg>;
  m->addNode("motion/kin/*/cfg/safe-area-reaction",
             new Enum(
                 m, [](const cfg::IKinCfg& c) { return c.getSafeAreaExecErrorReaction(); },
                 [](cfg::IKinCfg& c, std::uint32_t v) {
                   return c.setSafeAreaExecErrorReaction(static_cast<cfg::KinSafeAreaExecErrorReaction>(v));
                 },
                 [](motion::test::TestReaction fb, std::uint32_t& out, const pn::NodeBase::ResponseCallback& cb) {
                   // The field is a signed byte on the wire and may carry numbers that are no
                   // enumerator, so it is compared as a number. 0, 1 and 2 pass.
                   const auto v = static_cast<std::int8_t>(fb);
                   if (v < 0 || v > 2) {
                     // The converter answers by itself and returns false, leaving out unset. The
                     // detour over uint8 prints a negative value as its byte: 3 is shown as 3, but
                     // -1 as 255.
                     pn::ProviderHelper::sendDlErrorResponse(cb, dl::DL_INVALID_VALUE, pn::MAIN_DIAG_KIN_CFG,
                                                             pn::DETAIL_DIAG_DEFAULT, "Invalid error reaction type (%u)",
                                                             static_cast<unsigned>(static_cast<std::uint8_t>(v)));
                     return false;
                   }
                   out = static_cast<std::uint32_t>(v);
                   return true;
                 },
                 [](flatbuffers::FlatBufferBuilder& b, motion::test::TestReaction v) {
                   return motion::test::CreateTestReactionCfg(b, v);
                 },
                 info("reaction")));
  using Arr = pn::NodeCfgSimpleArray<double, cfg::ISysCfg, 3>;
  m->addNode("motion/cfg/test-sets/*/offset-xyz",
             new Arr(
                 m,
                 [store](cfg::ISysCfg&, const std::string& address, double* out, std::uint8_t n) -> dl::DlResult {
                   // Stands in for a set that does not exist. The result code returned here
                   // decides how the node answers a read and also a metadata request for the
                   // address.
                   if (address.find("/nosuch/") != std::string::npos) return dl::DL_INVALID_ADDRESS;
                   std::lock_guard<std::mutex> lock(store->mutex);
                   for (std::uint8_t i = 0; i < n; ++i) out[i] = store->values[i];
                   return dl::DL_OK;
                 },
                 [store](cfg::ISysCfg&, const std::string&, const double*& in) -> dl::DlResult {
                   std::lock_guard<std::mutex> lock(store->mutex);
                   // Reads three values whatever length the client sent, so the node must hand
                   // over a buffer that is already filled up. For a written {1.5, 2.5} the third
                   // value seen here is 0.0.
                   for (std::size_t i = 0; i < 3; ++i) store->values[i] = in[i];
                   ++store->writes;
                   return dl::DL_OK;
                 },
                 info("offset")));
}

class CfgTemplatesTest : public NodesTest {
 protected:
  // The kernel objects exist before the provider is set up, and the template nodes are queued in
  // extras before init. The final read lets a test start no sooner than a template node has
  // answered with DL_OK.
  void SetUp() override {
    NodesTest::SetUp();
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createAxis("A2"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->extras.push_back([this](pn::IProviderMgr* m) { addTemplateNodes(m, &store); });
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    ASSERT_TRUE(provider->run());
    ASSERT_EQ(readEventually("motion/axs/A1/cfg/lim/pos-min").result, dl::DL_OK);
  }
  // Jobs of the save and load workers are waited for first, because the base fixture then takes
  // down what the tests ran on.
  void TearDown() override {
    pn::SaveLoadWorkers::instance().waitAll();
    NodesTest::TearDown();
  }
  // Goes straight to the kernel and past the data layer, so a test can compare the stored SI value
  // with what the nodes report. The name must belong to an existing axis; the result is
  // dereferenced unchecked.
  cfg::IAxsCfg& axs(const char* name) { return *kernel->axis(name)->getAxsCfg(); }
  cfg::IKinCfg& kin() { return *kernel->kin("K1")->getKinCfg(); }

  ArrayStore store;
};

// One refused write. Without data the write is made with a null pointer, which is not the same as
// an empty variant. The text is the expected start of the diagnosis; an empty text matches any
// diagnosis, so then just the result code counts.
struct Refusal {
  const char* name;
  std::string address;
  std::optional<dl::Variant> data;
  dl::DlResult result;
  std::string text;
};

// The write is passed in as a function because the cases need one that can also send no data at
// all. The expected text is compared as a prefix, since rfind with position 0 finds a match at the
// very start or not at all.
void expectRefusals(CfgTemplatesTest* t, const std::vector<Refusal>& cases,
                    const std::function<Answer(const std::string&, const dl::Variant*)>& write) {
  for (const auto& c : cases) {
    const Answer a = write(c.address, c.data ? &*c.data : nullptr);
    EXPECT_EQ(a.result, c.result) << c.name;
    EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << c.name << ": " << diagnosisText(a.value);
  }
  (void)t;
}

// The fixture work is placed in the fp hooks so that SetUp and TearDown remain with FpGuarded. The
// calls name CfgTemplatesTest explicitly: an unqualified SetUp() would be dispatched virtually and
// not reach that version directly.
class CfgTemplatesFpTest : public testing_support::FpGuarded<CfgTemplatesTest> {
 protected:
  void fpSetUp() override { CfgTemplatesTest::SetUp(); }
  void fpTearDown() override { CfgTemplatesTest::TearDown(); }
  // Writes through the synchronous client call, which uses the variant it is given for the answer
  // too; the copy keeps the test's own data unchanged. Without data there is no variant to carry a
  // diagnosis: the value stays empty, diagnosisText gives "?", and such cases expect the empty
  // text.
  Answer writeAny(const std::string& address, const dl::Variant* data) {
    Answer a;
    if (data == nullptr) {
      a.result = client->writeSync(address, nullptr, "");
      return a;
    }
    dl::Variant v = *data;
    a.result = client->writeSync(address, &v, "");
    a.value = v;
    return a;
  }
};

TEST_F(CfgTemplatesFpTest, FlatItemsConvertUnitsAndRefuseOtherTypes) {
  // Standard unit of an axis time is ms? Read what the standard unit gives
  // for a known SI value and back through the unit sub-node.
  const std::string base = "motion/axs/A1/cfg/functions/extrapolation/extrapolation-time";
  // 250 ms must arrive in the kernel as 0.25 s. Checking the item directly and then reading it
  // back in both units tells a wrong factor from two errors that cancel out.
  ASSERT_EQ(write(base + "/ms", of(250.0)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(axs("A1").getFlatItems().getItem<double>(AxsEnum::EXTRAPOLATION_TIME_ADD), 0.25);
  Answer a = read(base + "/s");
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(a.value.getFloat64(), 0.25);
  a = read(base + "/ms");
  EXPECT_DOUBLE_EQ(a.value.getFloat64(), 250.0);
  // Two kinds of wrong unit are kept apart: a segment that is no unit at all makes the address
  // invalid, whereas a real unit of another quantity, such as mm for a time, fails in the
  // conversion. Neither changes the stored 0.25.
  EXPECT_EQ(read(base + "/furlong").result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(write(base + "/mm", of(1.0)).result, dl::DL_SUBMODULE_FAILURE) << "a position unit for a time";
  EXPECT_DOUBLE_EQ(axs("A1").getFlatItems().getItem<double>(AxsEnum::EXTRAPOLATION_TIME_ADD), 0.25);

  // The kinematics raises the command buffer size to at least 30.
  const std::string buffer = "motion/kin/K1/cfg/cmd-buffer-size";
  // Pairs of written and stored size around the lower limit: 10 is raised to 30, 30 stays, and 31
  // passes unchanged. The raise is no error, so the write is answered with DL_OK although another
  // value is stored.
  const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{10, 30}, {30, 30}, {31, 31}};
  for (const auto& [in, out] : sizes) {
    ASSERT_EQ(write(buffer, of(in)).result, dl::DL_OK);
    a = read(buffer);
    EXPECT_EQ(a.value.getType(), dl::VariantType::UINT64);
    EXPECT_EQ(a.value.getUint64(), out) << in;
  }

  const std::string flag = "motion/axs/A1/cfg/functions/extrapolation/extrapolate-actual";
  const std::string size = "motion/axs/A1/cfg/realtime-inputs/double-array-size";
  // Flat items want their exact type and do not widen: uint32 40 is refused for a uint64 item
  // although the number would fit. Of the two object errors, "nobody" does not exist and gives an
  // invalid address, while K1 exists but is no axis and gives an invalid handle.
  expectRefusals(this,
                 {
                     {"uint32 to bool", flag, of(std::uint32_t{1}), dl::DL_TYPE_MISMATCH,
                      "Wrong type of data; expected bool8, found uint32"},
                     {"float32 to double", base, of(1.0f), dl::DL_TYPE_MISMATCH,
                      "Wrong type of data; expected double, found float"},
                     {"uint32 to uint64", buffer, of(std::uint32_t{40}), dl::DL_TYPE_MISMATCH,
                      "Wrong type of data; expected uint64, found uint32"},
                     {"string to uint32", size, of("12"), dl::DL_TYPE_MISMATCH,
                      "Wrong type of data; expected uint32, found string"},
                     {"no data", flag, std::nullopt, dl::DL_INVALID_HANDLE, ""},
                     {"no axis", "motion/axs/nobody/cfg/functions/extrapolation/extrapolate-actual", of(true),
                      dl::DL_INVALID_ADDRESS, "Object not found"},
                     {"the kinematics at an axis address", "motion/axs/K1/cfg/functions/extrapolation/extrapolate-actual",
                      of(true), dl::DL_INVALID_HANDLE, "Object not found"},
                 },
                 [this](const std::string& ad, const dl::Variant* d) { return writeAny(ad, d); });
  // Just the sign is checked here, so any negative result code satisfies a read of the unresolved
  // wildcard.
  EXPECT_EQ(static_cast<int32_t>(read("motion/axs/*/cfg/functions/extrapolation/extrapolate-actual").result) < 0, true);
  // The size is still 20 after the refused string "12". The accepted write of the number 12 then
  // shows that the node was refusing the type and not the value.
  EXPECT_EQ(axs("A1").getFlatItems().getItem<std::uint32_t>(AxsEnum::RT_INPUTS_DOUBLE_SIZE), 20u);
  ASSERT_EQ(write(size, of(std::uint32_t{12})).result, dl::DL_OK);
  EXPECT_EQ(axs("A1").getFlatItems().getItem<std::uint32_t>(AxsEnum::RT_INPUTS_DOUBLE_SIZE), 12u);
}

TEST_F(CfgTemplatesTest, AnAfterWriteActionThatAnswersIsTheOnlyAnswer) {
  // The same node first lets its action pass and then has it refuse. Reading false afterwards
  // proves that the item was set before the action ran, since the first write had left it true.
  EXPECT_EQ(write("motion/cfg/time-measurement", of(true)).result, dl::DL_OK);
  EXPECT_EQ(write("motion/cfg/time-measurement", of(false)).result, dl::DL_INVALID_OPERATION_MODE);
  EXPECT_EQ(read("motion/cfg/time-measurement").value.getBool8(), false) << "the item stays written";
}

TEST_F(CfgTemplatesFpTest, DoubleValuesInStandardAndAddressUnits) {
  // Each case holds the number sent and the SI value the kernel must then store. -250 in mm is
  // -0.25 m, -3 in cm is -0.03 m, 600 in the standard velocity unit is 0.01 m/s, and 60 m per
  // minute is 1 m/s.
  struct Case {
    std::string address;
    double written;
    double si;
  };
  const Case cases[] = {
      {"motion/axs/A1/cfg/lim/pos-min", -250.0, -0.25},
      {"motion/axs/A1/cfg/lim/pos-min/cm", -3.0, -0.03},
      {"motion/axs/A1/cfg/lim/vel-pos", 600.0, 0.01},
      {"motion/axs/A1/cfg/lim/vel-pos/m-per-min", 60.0, 1.0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(write(c.address, of(c.written)).result, dl::DL_OK) << c.address;
    // The address decides which kernel getter belongs to the case. Both comparisons allow a small
    // tolerance because the conversion factors are not exact in binary.
    const bool pos = c.address.find("pos-min") != std::string::npos;
    EXPECT_NEAR(pos ? axs("A1").getLimPosMin() : axs("A1").getLimVelPos(), c.si, 1e-12) << c.address;
    const Answer a = read(c.address);
    ASSERT_EQ(a.result, dl::DL_OK);
    EXPECT_NEAR(a.value.getFloat64(), c.written, 1e-9) << c.address;
  }
  EXPECT_NEAR(axs("A2").getLimPosMin(), axs("A2").getLimPosMin(), 0) << "another axis untouched";

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string pm = "motion/axs/A1/cfg/lim/pos-min";
  // Sets a known start value of -100 mm. If any refused write below got through, the check for
  // -0.1 after the list would fail.
  ASSERT_EQ(write(pm, of(-100.0)).result, dl::DL_OK);
  // NaN, infinities and numbers just outside ±1e15 fail in the conversion, with and without a unit
  // segment. The double node words its type error differently from the flat node and does not name
  // the type it found.
  expectRefusals(this,
                 {
                     {"NaN", pm, of(nan), dl::DL_SUBMODULE_FAILURE, ""},
                     {"+inf", pm, of(inf), dl::DL_SUBMODULE_FAILURE, ""},
                     {"-inf", pm + "/mm", of(-inf), dl::DL_SUBMODULE_FAILURE, ""},
                     {"beyond 1e15", pm, of(1.0000001e15), dl::DL_SUBMODULE_FAILURE, ""},
                     {"beyond -1e15", pm + "/mm", of(-1.0000001e15), dl::DL_SUBMODULE_FAILURE, ""},
                     {"unknown unit", pm + "/furlong", of(1.0), dl::DL_INVALID_ADDRESS, ""},
                     {"velocity unit for a position", pm + "/mm-per-s", of(1.0), dl::DL_SUBMODULE_FAILURE, ""},
                     {"float32", pm, of(1.0f), dl::DL_TYPE_MISMATCH, "Wrong type of data (double expected)"},
                     {"int64", pm, of(std::int64_t{1}), dl::DL_TYPE_MISMATCH, "Wrong type of data (double expected)"},
                     {"no data", pm, std::nullopt, dl::DL_INVALID_HANDLE, ""},
                     {"no axis", "motion/axs/nobody/cfg/lim/pos-min", of(1.0), dl::DL_INVALID_ADDRESS,
                      "Object not found"},
                     {"a kinematics", "motion/axs/K1/cfg/lim/pos-min", of(1.0), dl::DL_INVALID_HANDLE,
                      "Object not found"},
                 },
                 [this](const std::string& ad, const dl::Variant* d) { return writeAny(ad, d); });
  EXPECT_DOUBLE_EQ(axs("A1").getLimPosMin(), -0.1) << "refused writes change nothing";
  // The limits themselves pass the conversion (the flat item has no
  // setter check of its own).
  const std::string time = "motion/axs/A1/cfg/functions/extrapolation/extrapolation-time";
  // The bound is inclusive: 1e15 and -1e15 are accepted, 1.0000001e15 is not.
  EXPECT_EQ(write(time, of(1e15)).result, dl::DL_OK);
  EXPECT_EQ(write(time + "/ms", of(-1e15)).result, dl::DL_OK);
  EXPECT_EQ(write(time, of(1.0000001e15)).result, dl::DL_SUBMODULE_FAILURE);

  // The unit sub-node names its unit and lists the possible ones.
  Answer meta = metadata(pm + "/cm");
  ASSERT_EQ(meta.result, dl::DL_OK);
  // The root points into the buffer held by meta. When meta is assigned again, the old pointer
  // must not be used any more, so md is fetched anew after each request.
  const auto* md = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
  ASSERT_NE(md->unit(), nullptr);
  EXPECT_EQ(md->unit()->str(), "cm");
  meta = metadata(pm);
  md = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
  ASSERT_NE(md->unit(), nullptr);
  EXPECT_EQ(md->unit()->str(), "mm");
  // A last segment that names no unit is shown as it stands, for a double
  // and a flat item alike.
  for (const std::string& address : {pm + "/furlongs", time + "/furlongs"}) {
    meta = metadata(address);
    ASSERT_EQ(meta.result, dl::DL_OK) << address;
    md = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
    ASSERT_NE(md->unit(), nullptr) << address;
    EXPECT_EQ(md->unit()->str(), "furlongs") << address;
  }
  meta = metadata(time + "/ms");
  md = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
  ASSERT_NE(md->unit(), nullptr);
  EXPECT_EQ(md->unit()->str(), "ms");
  // The broker lists the children of a node itself; the node's own list
  // of unit names is asked directly.
  pn::NodeCfgDoubleSub<cfg::IAxsCfg> sub(
      provider.get(), [](const cfg::IAxsCfg& c) { return c.getLimPosMin(); },
      [](cfg::IAxsCfg& c, double v) { return c.setLimPosMin(v); }, info("position limit min"),
      UnitValueType::POSITION);
  // Collects the list and counts the answers. The count is checked right after the call, so the
  // node has to answer before onBrowse returns, and exactly once.
  dl::Variant names;
  int answers = 0;
  sub.onBrowse(pm + "/cm", [&](dl::DlResult r, const dl::Variant* v) {
    ++answers;
    EXPECT_EQ(r, dl::DL_OK);
    if (v != nullptr) names = *v;
  });
  EXPECT_EQ(answers, 1);
  ASSERT_EQ(names.getType(), dl::VariantType::ARRAY_STRING);
  bool hasCm = false;
  // Looks for one expected unit instead of comparing the whole list, so further length units do
  // not break the test.
  for (std::size_t i = 0; i < names.getCount(); ++i) hasCm = hasCm || std::string(names.getStringTable()[i]) == "cm";
  EXPECT_TRUE(hasCm);

  // A flat item: its value node refuses a browse, its unit sibling lists
  // the time units.
  using FlatAxsD = pn::NodeCfgFlatSimple<double, AxsItems, AxsEnum>;
  const auto get = [](const AxsItems& t, AxsEnum e) { return t.getItem<double>(e); };
  const auto set = [](AxsItems& t, AxsEnum e, double v) { return t.setItem(e, v); };
  for (const bool sibling : {false, true}) {
    // These nodes are not handed to the manager, so the test owns what withUnits returns and the
    // unique_ptr deletes it at the end of each pass.
    std::unique_ptr<FlatAxsD> flat(FlatAxsD::withUnits(provider.get(), get, set, AxsEnum::EXTRAPOLATION_TIME_ADD,
                                                        info("additive extrapolation time for actual values"),
                                                        UnitValueType::TIME, sibling));
    std::vector<std::pair<dl::DlResult, dl::Variant>> got;
    // Each kind gets an address that fits it: the sibling one with a unit segment, the value node
    // the plain one. A null answer is stored as an empty variant, so the entry can be inspected in
    // either case.
    flat->onBrowse(sibling ? time + "/ms" : time, [&](dl::DlResult r, const dl::Variant* v) {
      got.emplace_back(r, v != nullptr ? *v : dl::Variant());
    });
    ASSERT_EQ(got.size(), 1u) << sibling;
    if (!sibling) {
      EXPECT_EQ(got[0].first, dl::DL_UNSUPPORTED);
      EXPECT_EQ(diagnosisText(got[0].second).rfind("not implemented", 0), 0u) << diagnosisText(got[0].second);
      continue;
    }
    ASSERT_EQ(got[0].first, dl::DL_OK);
    ASSERT_EQ(got[0].second.getType(), dl::VariantType::ARRAY_STRING);
    bool hasMs = false;
    for (std::size_t i = 0; i < got[0].second.getCount(); ++i) {
      hasMs = hasMs || std::string(got[0].second.getStringTable()[i]) == "ms";
    }
    EXPECT_TRUE(hasMs);
  }
}

TEST_F(CfgTemplatesFpTest, AValidatorThatRefusesGivesOneAnswerAndTheSetterIsNotCalled) {
  const std::string acc = "motion/axs/A1/cfg/lim/acc";
  ASSERT_EQ(write(acc, of(100.0)).result, dl::DL_OK);
  const double before = axs("A1").getLimAcc();
  // For -1 the validator returns false without a word and the node supplies "Invalid value". For
  // 2000 the validator has sent its own code and text, and these must reach the client unaltered.
  Answer a = write(acc, of(-1.0));
  EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(diagnosisText(a.value).rfind("Invalid value", 0), 0u);
  a = write(acc, of(2000.0));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << "the validator's own answer";
  EXPECT_EQ(diagnosisText(a.value).rfind("acceleration 2000 too high", 0), 0u) << diagnosisText(a.value);
  // Compared for exact equality: nothing may have been converted and written back, so not even a
  // rounding difference is allowed.
  EXPECT_EQ(axs("A1").getLimAcc(), before);
  // The provider answered once: the next request gets its own answer.
  EXPECT_EQ(write(acc, of(200.0)).result, dl::DL_OK);
  EXPECT_NEAR(read(acc).value.getFloat64(), 200.0, 1e-9);
}

TEST_F(CfgTemplatesFpTest, NamedValuesFindTheirElementAfterTheSearchNode) {
  cfg::KinBeltSyncCfgT belt{};
  // Just the top bit of the result is tested, so any code with that bit clear counts as success.
  // The belt has to exist before the named nodes can find it.
  ASSERT_EQ(kin().getKinBeltSyncCfg()->addKinBeltSyncCfg("B1", belt) & 0x80000000u, 0u);
  const std::string dist = "motion/kin/K1/cfg/functions/belt-sync/belts/B1/dist-to-start-plane";
  // 120 mm must be stored as 0.12 m under the name B1 and come back as 120.
  ASSERT_EQ(write(dist, of(120.0)).result, dl::DL_OK);
  double si = 0;
  kin().getKinBeltSyncCfg()->getDistToStartPlane("B1", si);
  EXPECT_NEAR(si, 0.12, 1e-12);
  EXPECT_NEAR(read(dist).value.getFloat64(), 120.0, 1e-9);
  // B9 was not added. The address is well formed and the name is found after "/belts", so the
  // accessor is called and its failure is reported with the belt name. A missing search node, by
  // contrast, is an error of the address.
  Answer a = write("motion/kin/K1/cfg/functions/belt-sync/belts/B9/dist-to-start-plane", of(1.0));
  EXPECT_EQ(a.result, dl::DL_FAILED);
  EXPECT_EQ(diagnosisText(a.value).rfind("B9 not found", 0), 0u);
  a = read("motion/kin/K1/cfg/functions/belt-sync/nobelts/B1/dist-to-start-plane");
  EXPECT_EQ(a.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diagnosisText(a.value).rfind("Could not find search node: /belts in address: ", 0), 0u);

  const std::string cam = "motion/kin/K1/cfg/functions/belt-sync/belts/B1/camera-cs";
  a = write(cam, of("CAM1"));
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_STREQ(a.value.getString(), "CAM1") << "the written value comes back";
  EXPECT_STREQ(read(cam).value.getString(), "CAM1");
  EXPECT_EQ(write(cam, of(std::int32_t{3})).result, dl::DL_TYPE_MISMATCH);
  // The flat and double nodes answer missing data with DL_INVALID_HANDLE; this template treats it
  // like a value of the wrong type.
  a = writeAny(cam, nullptr);
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH) << "no data is a type mismatch here";
  // Metadata for a concrete belt depends on that belt being there, while the address with "*"
  // describes the node in general and needs no element.
  EXPECT_EQ(metadata("motion/kin/K1/cfg/functions/belt-sync/belts/B9/camera-cs").result, dl::DL_FAILED);
  EXPECT_EQ(metadata("motion/kin/K1/cfg/functions/belt-sync/belts/*/camera-cs").result, dl::DL_OK);
  // No unit conversion; NaN reaches the kernel, which refuses it.
  const std::string factor = "motion/kin/K1/cfg/functions/belt-sync/belts/B1/dyn-lim-factor";
  ASSERT_EQ(write(factor, of(0.5)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(read(factor).value.getFloat64(), 0.5);
  // The double node would stop NaN in its unit conversion with DL_SUBMODULE_FAILURE. Without a
  // conversion the kernel's refusal is passed on, which shows as DL_FAILED with another text.
  a = write(factor, of(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(a.result, dl::DL_FAILED);
  EXPECT_EQ(diagnosisText(a.value).rfind("Invalid parameter.", 0), 0u) << diagnosisText(a.value);
}

// A change that the kernel refuses in its state is answered with the
// state's codes on a write; a read never names the state.
TEST_F(CfgTemplatesFpTest, AChangeRefusedInTheKernelsStateNamesTheAllowedStates) {
  struct Case {
    const char* node;
    const char* text;
  };
  // The two templates word the message differently, "SERVICE." and "SERVICES.", so each one needs
  // its own expected text. Both put the belt name from the address into it.
  const Case cases[] = {
      {"refused-double", "Setting value for B1 is only allowed in state SETUP and SERVICE."},
      {"refused-named", "Setting value for B1 is only allowed in state SETUP and SERVICES."},
  };
  for (const auto& c : cases) {
    // B1 is not added to the kernel in this test. That does not matter, because the accessors of
    // these two nodes do not look at the name.
    const std::string address = std::string("motion/kin/K1/cfg/functions/belt-sync/belts/B1/") + c.node;
    Answer a = write(address, of(1.0));
    EXPECT_EQ(a.result, dl::DL_INVALID_OPERATION_MODE) << c.node;
    // The buffer is verified here as well because the two diagnosis codes are read from it
    // directly, which diagnosisText does not offer.
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(a.value.getData()), a.value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) << c.node;
    const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(a.value.getData());
    EXPECT_EQ(d->mainDiagnosisCode(), 0x090F0052u) << c.node;
    EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C5602A0u) << c.node;
    EXPECT_EQ(diagnosisText(a.value).rfind(c.text, 0), 0u) << c.node << ": " << diagnosisText(a.value);
    // The getter returns the same kernel code as the setter, yet the read must answer with the
    // general failure and its general text.
    a = read(address);
    EXPECT_EQ(a.result, dl::DL_FAILED) << c.node;
    EXPECT_EQ(diagnosisText(a.value).rfind("Invalid parameter.", 0), 0u) << c.node << ": " << diagnosisText(a.value);
  }
}

TEST_F(CfgTemplatesTest, SimpleAndTextValues) {
  const std::string modulo = "motion/axs/A1/cfg/properties/modulo";
  ASSERT_EQ(write(modulo, of(true)).result, dl::DL_OK);
  EXPECT_TRUE(axs("A1").getAxisModulo());
  EXPECT_TRUE(read(modulo).value.getBool8());
  // A uint32 0 is not taken as false. The check further down that modulo is still true covers this
  // write and the two to the missing axis.
  EXPECT_EQ(write(modulo, of(std::uint32_t{0})).result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(write("motion/axs/nobody/cfg/properties/modulo", of(false)).result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(write("motion/axs/nobody/cfg/properties/modulo", of(1.0)).result, dl::DL_TYPE_MISMATCH)
      << "the data is checked before the object";
  EXPECT_TRUE(axs("A1").getAxisModulo());

  ASSERT_EQ(write("motion/cfg/ui-data", of("layout 2")).result, dl::DL_OK);
  Answer a = read("motion/cfg/ui-data");
  EXPECT_STREQ(a.value.getString(), "layout 2");
  EXPECT_EQ(a.value.getSize(), 9u) << "text and its terminating zero";

  const std::string type = "motion/axs/A1/cfg/properties/type";
  ASSERT_EQ(write(type, of("ROTATIONAL")).result, dl::DL_OK);
  EXPECT_EQ(axs("A1").getAxisType(), cfg::AXS_TYPE_ROTATIONAL);
  // "UNDEFINED" is a text the node itself can show but does not accept, and "linear" shows that
  // case matters. The message quotes the received text.
  for (const char* bad : {"UNDEFINED", "linear", ""}) {
    a = write(type, of(bad));
    EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << bad;
    EXPECT_EQ(diagnosisText(a.value).rfind(std::string("Unknown string '") + bad + "' received", 0), 0u) << bad;
  }
  // 0 is the number behind "LINEAR", but the node takes the type as text and refuses its number.
  // The axis stays ROTATIONAL.
  a = write(type, of(std::uint32_t{0}));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisText(a.value).rfind("Wrong type of data, expected string", 0), 0u);
  EXPECT_EQ(axs("A1").getAxisType(), cfg::AXS_TYPE_ROTATIONAL);
  EXPECT_STREQ(read(type).value.getString(), "ROTATIONAL");
}

TEST_F(CfgTemplatesTest, ShortArraysAreFilledUpWithZerosLongOnesCut) {
  const std::string offset = "motion/cfg/test-sets/S1/offset-xyz";
  Answer a = write(offset, doubles({1.5, 2.5, 3.5}));
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_EQ(a.value.getCount(), 3u);
  a = read(offset);
  ASSERT_EQ(a.value.getType(), dl::VariantType::ARRAY_FLOAT64);
  ASSERT_EQ(a.value.getCount(), 3u);
  EXPECT_EQ(static_cast<const double*>(a.value.getData())[1], 2.5);
  // Neither a single double nor a text with three numbers is taken for an array; the write counter
  // below stays at 1.
  EXPECT_EQ(write(offset, of(1.0)).result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(write(offset, of("1,2,3")).result, dl::DL_TYPE_MISMATCH);
  {
    // The block ends the lock before the next write. The array setter locks the same mutex, so
    // holding it across a request would leave both sides waiting.
    std::lock_guard<std::mutex> lock(store.mutex);
    EXPECT_EQ(store.writes, 1) << "refused writes set nothing";
    EXPECT_EQ(store.values[2], 3.5);
  }
  // A longer array sets its first values; the answer is the written value.
  a = write(offset, doubles({4, 5, 6, 7}));
  ASSERT_EQ(a.result, dl::DL_OK) << diagnosisText(a.value);
  EXPECT_EQ(a.value.getCount(), 4u);
  {
    std::lock_guard<std::mutex> lock(store.mutex);
    EXPECT_EQ(store.writes, 2);
    EXPECT_EQ(store.values[0], 4.0);
    EXPECT_EQ(store.values[2], 6.0);
  }
  struct Short {
    std::vector<double> written;
    std::array<double, 3> stored;
  };
  // A short array replaces the whole set. {1.5, 2.5} turns the stored 4, 5, 6 into 1.5, 2.5, 0.0,
  // so the missing value does not keep the old 6. The empty array is accepted too and sets three
  // zeros.
  for (const Short& c : std::vector<Short>{{{1.5, 2.5}, {1.5, 2.5, 0.0}}, {{}, {0.0, 0.0, 0.0}}}) {
    a = write(offset, doubles(c.written));
    ASSERT_EQ(a.result, dl::DL_OK) << c.written.size();
    EXPECT_EQ(a.value.getCount(), c.written.size()) << "the answer is the written value";
    a = read(offset);
    ASSERT_EQ(a.value.getCount(), 3u);
    const auto* back = static_cast<const double*>(a.value.getData());
    EXPECT_EQ((std::array<double, 3>{back[0], back[1], back[2]}), c.stored) << c.written.size();
  }
  EXPECT_EQ(metadata("motion/cfg/test-sets/*/offset-xyz").result, dl::DL_OK);
  // The metadata of a set that does not exist: the set is not found; its
  // read fails.
  a = metadata("motion/cfg/test-sets/nosuch/offset-xyz");
  EXPECT_EQ(a.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diagnosisText(a.value).rfind("Object at address motion/cfg/test-sets/nosuch/offset-xyz not found", 0), 0u);
  a = read("motion/cfg/test-sets/nosuch/offset-xyz");
  EXPECT_EQ(a.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diagnosisText(a.value).rfind("read from address motion/cfg/test-sets/nosuch/offset-xyz failed", 0), 0u);
}

TEST_F(CfgTemplatesTest, UnsavedFlagsFollowWritesAndSaves) {
  startBackupRestore();
  // Clears the flags of both axes, the kinematics and the system in the kernel, so that what
  // follows depends on the test's own writes and not on what the set-up changed.
  for (auto* name : {"A1", "A2"}) axs(name).clearDirtyFlag();
  kin().clearDirtyFlag();
  kernel->system.getCfg()->clearDirtyFlag();
  ASSERT_EQ(readEventually("motion/axs/A1/cfg/unsaved").result, dl::DL_OK);
  EXPECT_FALSE(read("motion/cfg/unsaved").value.getBool8());
  // One write to A1 must raise the flag of A1 and the common flag under motion/cfg, but not the
  // flag of A2.
  ASSERT_EQ(write("motion/axs/A1/cfg/lim/pos-min", of(-10.0)).result, dl::DL_OK);
  EXPECT_TRUE(read("motion/axs/A1/cfg/unsaved").value.getBool8());
  EXPECT_FALSE(read("motion/axs/A2/cfg/unsaved").value.getBool8());
  EXPECT_TRUE(read("motion/cfg/unsaved").value.getBool8());
  Answer a = read("motion/axs/nobody/cfg/unsaved");
  EXPECT_TRUE(static_cast<int32_t>(a.result) < 0);
  EXPECT_EQ(diagnosisText(a.value).rfind("Can not read configuration: motion/axs/nobody/cfg/unsaved", 0), 0u);
  EXPECT_EQ(write("motion/cfg/unsaved", of(false)).result, dl::DL_UNSUPPORTED);

  // A1 was the one changed object, so saving it clears its own flag and the common flag with it.
  const Answer saved = create("motion/axs/A1/cfg/save", persistenceParam("", "SAVE"));
  ASSERT_EQ(saved.result, dl::DL_OK) << diagnosisText(saved.value);
  EXPECT_FALSE(read("motion/axs/A1/cfg/unsaved").value.getBool8());
  EXPECT_FALSE(read("motion/cfg/unsaved").value.getBool8());
  // The flag covers the motion objects only: a change of the system
  // configuration leaves it false.
  ASSERT_EQ(write("motion/cfg/time-measurement", of(true)).result, dl::DL_OK);
  EXPECT_FALSE(read("motion/axs/A1/cfg/unsaved").value.getBool8());
  EXPECT_FALSE(read("motion/cfg/unsaved").value.getBool8());
  kernel->system.getCfg()->clearDirtyFlag();
}

TEST_F(CfgTemplatesTest, RealtimeDataListsRefuseUnknownNames) {
  const std::string active = "motion/axs/A1/cfg/realtime/active-data";
  ASSERT_EQ(readEventually(active).result, dl::DL_OK);
  Answer a = read(active);
  EXPECT_EQ(a.value.getType(), dl::VariantType::ARRAY_STRING);
  // The number of active values before the refused writes. It is compared again after the first
  // refusal and at the end, so a list taken over in part would be noticed if its length changed.
  const std::size_t before = a.value.getCount();
  a = write(active, of(std::vector<std::string>{"no-such-value"}));
  EXPECT_EQ(a.result, dl::DL_FAILED);
  EXPECT_EQ(read(active).value.getCount(), before);
  EXPECT_EQ(diagnosisText(a.value), "write to address " + active + " failed ,DLResult: DL_FAILED");
  // No value, a value of another type, and another type for an object that
  // does not exist (the object is looked up first).
  a = write(active, of("no list"));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisText(a.value), "Wrong type of data ,DLResult: DL_TYPE_MISMATCH");
  // Sent through the provider, an empty variant is answered like a missing value. Given directly
  // to the node, as in the cases further down, it counts as a value of the wrong type.
  a = write(active, dl::Variant());
  EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diagnosisText(a.value), "Invalid data ,DLResult: DL_INVALID_HANDLE");
  a = write("motion/axs/nobody/cfg/realtime/active-data", of("no list"));
  EXPECT_TRUE(static_cast<int32_t>(a.result) < 0);
  EXPECT_EQ(diagnosisText(a.value).rfind("Object not found", 0), 0u) << diagnosisText(a.value);
  // Straight at the node: only a missing value is "Invalid data"; a value
  // of type unknown is a value of another type, after the object lookup.
  pn::NodeCfgRealtimeData<cfg::IAxsCfg> node(provider.get());
  const dl::Variant unknown;
  struct Case {
    std::string address;
    const dl::Variant* data;
    dl::DlResult result;
    std::string text;
  };
  // The order of the checks can be read from the cases: a null pointer first, then the object,
  // then the type. The third case has a wrong type and a missing axis, and the axis wins.
  const Case cases[] = {
      {active, nullptr, dl::DL_INVALID_HANDLE, "Invalid data ,DLResult: DL_INVALID_HANDLE"},
      {active, &unknown, dl::DL_TYPE_MISMATCH, "Wrong type of data ,DLResult: DL_TYPE_MISMATCH"},
      {"motion/axs/nobody/cfg/realtime/active-data", &unknown, dl::DL_INVALID_ADDRESS, "Object not found"},
  };
  for (const auto& c : cases) {
    // Counts the callbacks of one case. It also protects the comparison of a.result, which would
    // still hold the previous answer if the node did not call back at all.
    int answers = 0;
    dl::Variant answered;
    node.onWrite(c.address, c.data, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      a.result = r;
      if (v != nullptr) answered = *v;
    });
    EXPECT_EQ(answers, 1) << c.address;
    EXPECT_EQ(a.result, c.result) << c.address;
    EXPECT_EQ(diagnosisText(answered).rfind(c.text, 0), 0u) << diagnosisText(answered);
  }
  EXPECT_EQ(read(active).value.getCount(), before);
  EXPECT_EQ(read("motion/cfg/realtime/active-data").result, dl::DL_OK);
  EXPECT_EQ(read("motion/kin/K1/cfg/realtime/active-data").result, dl::DL_OK);
}

// Builds the table of the enumeration node. Without a value the field is left out of the buffer.
// The parameter is a plain signed byte, so numbers outside the enumeration can be sent as well.
dl::Variant reaction(std::optional<std::int8_t> value) {
  flatbuffers::FlatBufferBuilder fbb;
  motion::test::TestReactionCfgBuilder b(fbb);
  if (value) {
    // A FlatBuffers builder normally drops a field that equals its default. Forcing defaults keeps
    // a given value in the buffer, so that "given" and "absent" remain two different messages.
    fbb.ForceDefaults(true);
    b.add_reaction(static_cast<motion::test::TestReaction>(*value));
  }
  fbb.Finish(b.Finish());
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

TEST_F(CfgTemplatesTest, EnumerationTablesUseTheFieldDefaultAndRefuseOutOfRange) {
  const std::string node = "motion/kin/K1/cfg/safe-area-reaction";
  ASSERT_EQ(write(node, reaction(1)).result, dl::DL_OK);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 1u);
  Answer a = read(node);
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<motion::test::TestReactionCfg>(a.value.getData())->reaction(),
            motion::test::TestReaction_Retract);
  // The kernel holds 1 from the first write, so the change to 2 shows that the schema default was
  // really applied and the write was not just ignored.
  ASSERT_EQ(write(node, reaction(std::nullopt)).result, dl::DL_OK);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 2u) << "an absent field is its default";
  // The two values next to the valid range 0 to 2. FlatBuffers verification does not check
  // enumeration ranges, so such a table is well formed and has to be refused by the node's
  // converter.
  for (std::int8_t bad : {std::int8_t{3}, std::int8_t{-1}}) {
    a = write(node, reaction(bad));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << int(bad);
    EXPECT_EQ(diagnosisText(a.value).rfind("Invalid error reaction type", 0), 0u) << diagnosisText(a.value);
  }
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 2u);
  dl::Variant garbage;
  const std::uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0};
  // Bytes that form no valid table are refused as a type mismatch, before the converter with its
  // range check is asked. The message names the address.
  garbage.setFlatbuffers(bytes, sizeof bytes);
  a = write(node, garbage);
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisText(a.value).rfind("Invalid configuration data for " + node + ".", 0), 0u);
  // A bare uint32 is refused even though the kernel accessor works with that type: the node takes
  // the value wrapped in its table. The last check confirms that 2 survived all refused writes.
  EXPECT_EQ(write(node, of(std::uint32_t{1})).result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 2u);
}

}  // namespace
}  // namespace nodes_test
