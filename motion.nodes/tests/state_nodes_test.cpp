// The state node framework and the system state nodes through a real data
// layer with broker, on the kernel's system core with real axes: templates,
// units, operation and boot state, capabilities, data items, filters and
// the command source and state of an axis.

#include <cstring>
#include "../../mov.kernel/tests/motion_data_access.h"
#include "../../mov.kernel/tests/motion_sys_access.h"
#include <deque>
#include <limits>
#include <memory>

#include "bootState_generated.h"
#include "bootTimes_generated.h"
#include "capability_generated.h"
#include "cmdSource_generated.h"
#include "compVersionInfos_generated.h"
#include "diagInfo_generated.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "axsStateFilterData_generated.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/opt/cmd_opt_builtin.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_safe_area_data.h"
#include "motion/core/system/bundle_mgr.h"
#include "motion/core/system/cycle_timing.h"
#include "motion/core/testing/timing_feed.h"
#include "motion/core/system/execute.h"
#include "motion/core/provider_new/nodes/state/node_state_double.h"
#include "kinStateJntTrafoData_generated.h"
#include "motion/kinematics/obj_register.h"
#include "nodes_fixture.h"
#include "unitDataAll_generated.h"
#include "provider/nodes/cfg/node_cfg_helper.h"
#include "provider/nodes/state/node_state_capability.h"
#include "motion/core/testing/capability_test_access.h"
#include "provider/nodes/state/node_state_nodes.h"
#include "stateDataItems_generated.h"
#include "state_axis_seam.h"
#include "state_kin_seam.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;

// Gives the description of a diagnosis answer. "?" means the value is no verifiable diagnosis
// table and an empty text means a diagnosis without a description, so a failed comparison shows
// which of the two happened.
std::string diagnosisText(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
}

// Records what a node hands to its response callback. The count lets a test tell no answer, one
// answer and a double answer apart. The callback holds `this`, so the object must stay in place
// until the node has answered; an answer without a value leaves `value` as it was.
struct Captured {
  int calls = 0;
  dl::DlResult result{0};
  dl::Variant value;
  pn::NodeBase::ResponseCallback callback() {
    return [this](dl::DlResult r, const dl::Variant* v) {
      ++calls;
      result = r;
      if (v != nullptr) value = *v;
    };
  }
};

// Returns the main code of a diagnosis answer, or 0 for anything that does not verify as one.
// Comparing with a non-zero code therefore also proves that the answer was a diagnosis.
std::uint32_t mainDiag(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return 0;
  return flatbuffers::GetRoot<dl::Diagnosis>(value.getData())->mainDiagnosisCode();
}

// Verifies the buffer before giving typed access, and returns null for another variant type or a
// damaged table. The pointer leads into the variant's own buffer, so the variant must outlive it;
// tests that read from a temporary answer pass it through keep() first.
template <typename T>
const T* table(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(value.getData());
}

// Tells whether a field was really written. The generated accessor returns the default both for a
// missing field and for one that holds the default, so only the table's field offset shows the
// difference. The cast is needed because generated tables inherit from Table privately.
template <typename T>
bool present(const T* t, flatbuffers::voffset_t vt) {
  return reinterpret_cast<const flatbuffers::Table*>(t)->GetOptionalFieldOffset(vt) != 0;
}

// The marker text keeps a value of another type from passing as an empty string.
std::string text(const dl::Variant& v) {
  return v.getType() == dl::VariantType::STRING ? std::string(static_cast<const char*>(v.getData())) : "<not a text>";
}

// Answers a one-element marker list for a wrong type, so that an empty result can only come from a
// string array without elements.
std::vector<std::string> texts(const dl::Variant& v) {
  std::vector<std::string> out;
  if (v.getType() != dl::VariantType::ARRAY_STRING) return {"<not a list>"};
  const char* const* items = v.getStringTable();
  for (std::size_t i = 0; i < v.getCount(); ++i) out.emplace_back(items[i]);
  return out;
}

// The builder must be finished before the call, because pointer and size describe the finished
// buffer only.
dl::Variant fb(flatbuffers::FlatBufferBuilder& b) {
  dl::Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Builds the registration record. Only the description should reach a reader; node class and flags
// are set to values that the metadata test expects not to see again.
pn::MetaDataInfo record(const char* description) {
  pn::MetaDataInfo i;
  i.description = description;
  i.nodeClass = 6;  // what a registry hands in is not what the node says
  i.flags = 15;
  return i;
}

// The test registrations of the template instances the next registries use.
void addTestNodes(pn::IProviderMgr* m) {
  using data::IAxsData;
  // The star stands for the object name: one registration serves the reads of ax1 and of names
  // that do not exist, which the node itself then has to refuse.
  const std::string base = "motion/axs/*/state/test";
  m->addNode(base + "/ipo-vel-si", new pn::NodeStateSimple<double, IAxsData>(
                                       m, [](const IAxsData& d) { return d.getIpoVel(); }, record("ipo velocity")));
  // This node and the next read the same level and differ only in the text converter. With it the
  // answer is a string such as "NONE". Without it the enumeration has no variant type, so the read
  // delivers an UNKNOWN value and the metadata request fails.
  m->addNode(base + "/err-level",
             new pn::NodeStateSimple<ErrLevel, IObj>(
                 m, pn::NodeStateSimple<ErrLevel, IObj>::Getter([](const IObj& o) { return o.getErrLevel()->load(); }),
                 record("error level"), [](const ErrLevel& l) { return errLevelToString(l); }));
  m->addNode(base + "/err-level-raw",
             new pn::NodeStateSimple<ErrLevel, IObj>(
                 m, pn::NodeStateSimple<ErrLevel, IObj>::Getter([](const IObj& o) { return o.getErrLevel()->load(); }),
                 record("error level without text")));
  // Covers the getter form that takes the object non-const, together with a const value type.
  m->addNode(base + "/has-data", new pn::NodeStateSimple<const bool, IObjAxs>(
                                     m, pn::NodeStateSimple<const bool, IObjAxs>::GetterMutable(
                                            [](IObjAxs& a) { return a.getData() != nullptr; }),
                                     record("mutable getter")));
  // This node and the one below it form a pair. The plain address answers in the unit configured
  // for the axis, the one with a further element takes that element as the unit.
  m->addNode(base + "/vel", new pn::NodeStateDouble<IAxsData>(m, [](const IAxsData& d) { return d.getIpoVel(); },
                                                              record("ipo velocity"), UnitValueType::VELOCITY, {}, {}));
  m->addNode(base + "/vel/*",
             new pn::NodeStateDoubleSub<IAxsData>(m, [](const IAxsData& d) { return d.getIpoVel(); },
                                                  record("ipo velocity"), UnitValueType::VELOCITY, {}, {}));
  // The command source and command state as the axis and kinematics
  // registries will register them.
  m->addNode("motion/axs/*/state/values/act-cmd/src", new pn::NodeStateCmdSource(m));
  // The same node class is registered for axes and kinematics, so it has to take the kind of
  // object from the address.
  m->addNode("motion/axs/*/state/cmd-state/*", new pn::NodeStateCmdState(m));
  m->addNode("motion/kin/*/state/cmd-state/*", new pn::NodeStateCmdState(m));
  m->addNode("motion/axs/*/state/opstate/plcopen", new pn::NodeStatePLCopen(m, ObjectType::Axis));
  // The fixture's stand-in of the components node yields to the real one.
  m->addNode("motion/state/components", new pn::NodeStateCompVersions(m));
}

// Holds the boot in its object preparation until a test releases it.
std::atomic<bool> g_holdBoot{false};
// Runs as the boot's preparation step for an axis and polls the flag every millisecond. The limit
// of 4000 rounds lets the boot go on after some four seconds even if a test ended before it
// cleared the flag.
std::uint32_t heldPrepareForRunning(IObj*) {
  for (int i = 0; i < 4000 && g_holdBoot.load(); ++i) std::this_thread::sleep_for(1ms);
  return 0x140000;
}

// Fixture with two real axes and one kinematics. The provider is not started in SetUp but by
// start(), so that a test can first register capabilities, data items or bundles, or change the
// configuration the boot will use.
class StateNodesTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // The creator is switched before the first axis is created, since it only affects objects made
    // afterwards. The kinematics k1 still comes from the fixture's own creator, which is why tests
    // that need a kernel kinematics create k2.
    useRealAxes(kernel->motionSys);
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createAxis("ax1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createAxis("ax2"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("k1"), 0x100000u);
  }

  // The test nodes are handed over before init and run. The closing read waits until the operation
  // state answers, so that tests do not race the registration. A fatal failure in here returns
  // from this helper only; the calling test goes on.
  void start() {
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->extras.push_back(addTestNodes);
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    ASSERT_TRUE(provider->run());
    ASSERT_TRUE(static_cast<int32_t>(readEventually("motion/state/opstate").result) >= 0);
  }

  IObj* object(const char* name) { return kernel->motionSys.getMotionObject(name); }
  // Nothing in this chain is checked, so the name must belong to an existing axis. The result
  // itself can be null, as for the data-less axis ax3 in the reset test.
  data::IAxsData* axisData(const char* name) { return object(name)->toIObjAxs()->getData(); }

  // Requests the boot only from "Configuration"; if a test has already requested it, this just
  // waits. It polls up to 3000 times a millisecond apart and returns false when "Running" was not
  // reached, leaving the message to the caller.
  bool toRunning() {
    if (std::string(kernel->motionSys.getMotionState()) == "Configuration" &&
        kernel->motionSys.requestMotionState("Booting") != 0x100000u) {
      return false;
    }
    for (int i = 0; i < 3000; ++i) {
      if (std::string(kernel->motionSys.getMotionState()) == "Running") return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // Answers whose tables a test reads after the call: they stay alive
  // until the test ends.
  const dl::Variant& keep(Answer a) {
    // push_back on a deque does not move the elements already stored, so references and table
    // pointers from earlier calls stay valid while more answers are added.
    kept.push_back(std::move(a));
    return kept.back().value;
  }
  std::deque<Answer> kept;

  Answer readWith(const std::string& address, dl::Variant argument) {
    Answer a;
    a.value = std::move(argument);
    // One variant serves both ways: it carries the argument into the read and holds the answer, or
    // the diagnosis, afterwards.
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
};

// ---- templates ----------------------------------------------------------------

TEST_F(StateNodesTest, TemplatesAnswerValueTextAndErrorsForUnknownObjects) {
  start();
  // 0.25 has an exact binary form, so the value can be compared without a tolerance of the test's
  // own.
  axisData("ax1")->setIpoVel(0.25);
  struct Case {
    const char* address;
    dl::VariantType type;
    std::string expected;  // text form of the value, or the error text
  };
  const std::string missing = "motion/axs/nope/state/test/ipo-vel-si";
  const std::string kinUnderAxis = "motion/axs/k1/state/test/ipo-vel-si";
  // The raw error level is the odd one: the read succeeds, yet the value has type UNKNOWN. The
  // loop therefore checks the type for every case and the content only for the types that have
  // one.
  const Case cases[] = {
      {"motion/axs/ax1/state/test/ipo-vel-si", dl::VariantType::FLOAT64, "0.25"},
      {"motion/axs/ax1/state/test/err-level", dl::VariantType::STRING, "NONE"},
      {"motion/axs/ax1/state/test/err-level-raw", dl::VariantType::UNKNOWN, ""},
      {"motion/axs/ax1/state/test/has-data", dl::VariantType::BOOL8, "1"},
  };
  for (const Case& c : cases) {
    const Answer a = read(c.address);
    ASSERT_EQ(a.result, dl::DL_OK) << c.address;
    EXPECT_EQ(a.value.getType(), c.type) << c.address;
    if (c.type == dl::VariantType::FLOAT64) {
      double v = 0;
      a.value.convertToFloat(v);
      EXPECT_DOUBLE_EQ(v, std::stod(c.expected));
    } else if (c.type == dl::VariantType::STRING) {
      EXPECT_EQ(text(a.value), c.expected);
    } else if (c.type == dl::VariantType::BOOL8) {
      EXPECT_TRUE(a.value.getBool8());
    }
  }
  const Answer unknown = read(missing);
  EXPECT_EQ(unknown.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(mainDiag(unknown.value), 0x090F2040u);
  EXPECT_EQ(diagnosisText(unknown.value),
            "Object with address " + missing + " does not exist ,DLResult: DL_INVALID_ADDRESS");
  // A kinematics has no axis data: the lookup fails as for a missing object.
  const Answer other = read(kinUnderAxis);
  // Only the sign is checked, because a negative result is a failure whatever its code. The text
  // is compared up to the result name for the same reason: rfind with position 0 is a test for a
  // prefix.
  EXPECT_TRUE(static_cast<int32_t>(other.result) < 0);
  EXPECT_EQ(mainDiag(other.value), 0x090F2040u);
  EXPECT_EQ(diagnosisText(other.value).rfind("Object with address " + kinUnderAxis + " does not exist ,DLResult: ", 0),
            0u);
}

TEST_F(StateNodesTest, MetadataIsReadOnlyVariableWhateverTheRecordSays) {
  start();
  struct Case {
    const char* address;
    const char* type;  // null: the request fails
  };
  // The second address still contains the star, so metadata of a pattern must work without an
  // object. The last two have no type to expect: one because its value has no variant type, the
  // other because its object does not exist.
  const Case cases[] = {
      {"motion/axs/ax1/state/test/ipo-vel-si", "types/datalayer/float64"},
      {"motion/axs/*/state/test/ipo-vel-si", "types/datalayer/float64"},
      {"motion/axs/ax1/state/test/err-level", "types/datalayer/string"},
      {"motion/state/axs-list", "types/datalayer/array-of-string"},
      {"motion/state/opstate", "types/datalayer/string"},
      {"motion/state/boot-state", "types/motion/state/boot-state"},
      {"motion/axs/ax1/state/test/err-level-raw", nullptr},
      {"motion/axs/nope/state/test/ipo-vel-si", nullptr},
  };
  for (const Case& c : cases) {
    const Answer a = metadata(c.address);
    if (c.type == nullptr) {
      EXPECT_TRUE(static_cast<int32_t>(a.result) < 0) << c.address;
      // A refused request carries a diagnosis instead of a metadata table, so the checks below
      // would not apply.
      continue;
    }
    ASSERT_EQ(a.result, dl::DL_OK) << c.address;
    const auto* md = table<dl::Metadata>(a.value);
    ASSERT_NE(md, nullptr) << c.address;
    EXPECT_EQ(md->nodeClass(), dl::NodeClass_Variable) << c.address;
    EXPECT_TRUE(md->operations()->read()) << c.address;
    EXPECT_FALSE(md->operations()->write()) << c.address;
    EXPECT_FALSE(md->operations()->create()) << c.address;
    ASSERT_NE(md->references(), nullptr) << c.address;
    // The lookup by key is a binary search, so finding the entry also depends on the node having
    // written its references in key order.
    const auto* ref = md->references()->LookupByKey("readType");
    ASSERT_NE(ref, nullptr) << c.address;
    EXPECT_EQ(ref->targetAddress()->str(), c.type) << c.address;
  }
  // The type error appears only for an existing object. For "nope" the text below names the object
  // instead, although the same node would have refused the type as well.
  EXPECT_EQ(diagnosisText(metadata("motion/axs/ax1/state/test/err-level-raw").value),
            "no variant type ,DLResult: DL_TYPE_MISMATCH");
  // The object is looked for before the type is refused.
  EXPECT_EQ(diagnosisText(metadata("motion/axs/nope/state/test/err-level-raw").value),
            "object nope does not exist ,DLResult: DL_INVALID_ADDRESS");
  // Writes are refused as on every state node.
  dl::Variant v;
  v.setValue(1.0);
  EXPECT_EQ(write("motion/axs/ax1/state/test/ipo-vel-si", v).result, dl::DL_UNSUPPORTED);
}

TEST(StateTexts, EveryEnumerationHasItsTextAndAFixedFallback) {
  struct Case {
    const char* got;
    const char* expected;
  };
  // These strings are declared before the table because the table keeps their c_str() pointers.
  // The PLCopen converters fill a string, since their fallback contains the number, as in "Invalid
  // (14)".
  std::string plc14, plc13, kin6;
  pn::NodeStateBase::plcOpenAxsStateToString(static_cast<motion::core::statemachine::PlcOpenStateAxis>(14), plc14);
  pn::NodeStateBase::plcOpenAxsStateToString(static_cast<motion::core::statemachine::PlcOpenStateAxis>(13), plc13);
  pn::NodeStateBase::plcOpenKinStateToString(static_cast<motion::core::statemachine::PlcOpenStateGroup>(6), kin6);
  // Most rows come in pairs: a known value, then one outside the enumeration. The fallbacks differ
  // by function, from "UNDEFINED" and "UNDEF" to "ERROR" and an empty text, and readers of the
  // nodes see these exact words.
  const Case cases[] = {
      {errLevelToString(ErrLevel::CRITICAL), "CRITICAL"},
      {errLevelToString(static_cast<ErrLevel>(7)), "UNDEFINED"},
      {driveSafetyOperationModeToString(data::SOM_SAFE_HOLD), "SOM_SAFE_HOLD"},
      {driveSafetyOperationModeToString(static_cast<data::DriveSafetyOperationMode>(3)), "UNDEFINED SAFETY OPERATION MODE"},
      {dia::cmdSourceToString(dia::CmdSourceType::DATALAYER), "key.datalayer"},
      {dia::cmdSourceToString(static_cast<dia::CmdSourceType>(0xFFFFFFFFu)), "ERROR"},
      {cmd::kin::cmdTargetCOStoString(cmd::kin::CmdTargetCOS::TCS), "TCS"},
      {cmd::kin::cmdTargetCOStoString(static_cast<cmd::kin::CmdTargetCOS>(-1)), "UNDEF"},
      {data::syncMotionStateToString(4), "SYNC_ERROR"},
      {data::syncMotionStateToString(5), "UNKNOWN"},
      {pn::cmdStateToString(6), "OUTDATED"},
      {pn::cmdStateToString(14), ""},
      {pn::motionResultToText(0xF0100004), "requested motion object does not exist"},
      {pn::motionResultToText(0xF010000D), "unknown error"},
      {plc14.c_str(), "Invalid (14)"},
      {plc13.c_str(), "STOPPED"},
      {kin6.c_str(), "Invalid (6)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.expected);
}

TEST(StateHelper, ASafeZoneNameOfSixtyFourBytesIsCutAtSixtyThree) {
  // Zone names may have 64 bytes; the kernel's record and the helper keep 63.
  const std::atomic<ErrLevel> level{ErrLevel::NONE};
  data::KinData kin(level);
  EXPECT_EQ(pn::NodeStateHelper::getLastViolatedSafeZoneName(kin), "") << "never violated";
  EXPECT_EQ(pn::NodeStateHelper::getLastViolatedSafeZoneNameExec(kin), "");
  // The name is one byte longer than what is kept: 64 times q goes in, 63 come out.
  const std::string longName(64, 'q');
  kin.getKinSafeAreaData()->setLastSafeZoneViolationName(longName.c_str());
  kin.getKinSafeAreaData()->setLastSafeZoneViolationExecName("exec-zone");
  EXPECT_EQ(pn::NodeStateHelper::getLastViolatedSafeZoneName(kin), std::string(63, 'q'));
  EXPECT_EQ(pn::NodeStateHelper::getLastViolatedSafeZoneNameExec(kin), "exec-zone");
  // A short name after the long one shows that the record ends at the new length: "zone1" and no
  // rest of the q row behind it.
  kin.getKinSafeAreaData()->setLastSafeZoneViolationName("zone1");
  EXPECT_EQ(pn::NodeStateHelper::getLastViolatedSafeZoneName(kin), "zone1");
}

TEST(StateHelper, BeltSyncTextsTheErrorStateFirst) {
  struct Case {
    std::uint32_t exec, err;
    const char* text;
  };
  // The first two rows share execution state 3. With error state 3 the error text wins, with 0 the
  // execution state is told as "SYNCHRONIZED". States without a text, 9 and error 5, give an empty
  // string and not a placeholder.
  for (const Case& c : {Case{3, 3, "ERR_RETRACT_AND_DESYNC_SIM"}, Case{3, 0, "SYNCHRONIZED"}, Case{9, 0, ""},
                        Case{0, 5, ""}, Case{8, 0, "RESYNC_FROM_DECOUPLING"}}) {
    EXPECT_STREQ(pn::NodeStateHelper::beltSyncCombineStateToString({c.exec, c.err}), c.text) << c.exec << c.err;
  }
}

TEST_F(StateNodesTest, BeltValuesInTheBeltUnitOrALinearUnitOfTheAddress) {
  start();
  // The belt has a length unit of its own, apart from the axis' unit configuration. It is set to
  // mm here, so that the row without a unit in its address has a known result.
  cfg::AxsBeltCfg* belt = object("ax1")->toIObjAxs()->getAxsCfg()->getAxsBeltCfg();
  ASSERT_NE(belt, nullptr);
  ASSERT_TRUE(belt->setLinUnitPartOfBeltConversionFactor(UNIT_MM));
  struct Case {
    std::string address;
    bool fromAddress;
    bool ok;
    double value;
    std::string error;
  };
  const std::string base = "motion/axs/ax1/state/values/belt";
  // Every row starts from 1.5 m: 1500 in the belt's mm and 150 in the cm of the address. "deg" is
  // a known unit of the wrong kind and "furlong" is no unit at all, and the two are refused with
  // different texts.
  const Case cases[] = {
      {base, false, true, 1500.0, ""},
      {base + "/cm", true, true, 150.0, ""},
      {base + "/deg", true, false, 0, "invalid unit deg in address (required linear position unit)"},
      {base + "/furlong", true, false, 0, "unsupported unit furlong in address"},
      {"motion/axs/nope/state/values/belt", false, false, 0,
       "Axis with address motion/axs/nope/state/values/belt does not exist"},
  };
  for (const Case& c : cases) {
    // The value is converted in place, so each row starts again from 1.5 and does not inherit the
    // result of the row before it.
    double value = 1.5;
    int answers = 0;
    std::string error;
    const bool ok = pn::NodeStateHelper::scaleBeltValueToUserUnits(
        c.address, UnitValueType::POSITION, value, c.fromAddress, [&](dl::DlResult r, const dl::Variant* v) {
          ++answers;
          EXPECT_EQ(r, dl::DL_INVALID_ADDRESS);
          if (v != nullptr) error = diagnosisText(*v);
        });
    // The helper answers only when it refuses. On success the callback must stay silent, because
    // the caller still has to send the converted value; on failure it has answered exactly once
    // and the caller must not answer again.
    EXPECT_EQ(ok, c.ok) << c.address;
    if (c.ok) {
      EXPECT_EQ(answers, 0);
      EXPECT_NEAR(value, c.value, 1e-9) << c.address;
    } else {
      EXPECT_EQ(answers, 1);
      EXPECT_EQ(error, c.error + " ,DLResult: DL_INVALID_ADDRESS");
    }
  }
}

// ---- units ---------------------------------------------------------------------

TEST_F(StateNodesTest, VelocityInTheConfiguredAndTheAddressedUnit) {
  start();
  // The configured unit affects only the plain address and its metadata; the rows that name a unit
  // do not depend on it.
  ASSERT_TRUE(object("ax1")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S));
  axisData("ax1")->setIpoVel(0.01);
  const std::string vel = "motion/axs/ax1/state/test/vel";
  struct Case {
    std::string address;
    dl::DlResult result;
    double value;
    const char* error;
  };
  // 0.01 m/s is 10 mm/s. One inch per minute is 0.0254 / 60 = 0.000423333 m/s, so the third row
  // expects about 23.622. A rotational unit on a linear axis fails in the conversion, an unknown
  // one already in the address, hence the two result codes.
  const Case cases[] = {
      {vel, dl::DL_OK, 10.0, ""},
      {vel + "/mm-per-s", dl::DL_OK, 10.0, ""},
      {vel + "/in-per-min", dl::DL_OK, 0.01 / 0.00042333333333333334, ""},
      {vel + "/deg-per-s", dl::DL_SUBMODULE_FAILURE, 0, ""},
      {vel + "/furlong", dl::DL_INVALID_ADDRESS, 0, "unsupported unit furlong in address ,DLResult: DL_INVALID_ADDRESS"},
  };
  for (const Case& c : cases) {
    const Answer a = read(c.address);
    EXPECT_EQ(a.result, c.result) << c.address;
    if (c.result == dl::DL_OK) {
      double v = 0;
      a.value.convertToFloat(v);
      EXPECT_NEAR(v, c.value, 1e-9) << c.address;
    } else if (*c.error != 0) {
      // The row with the submodule failure has an empty error text, which means that only its
      // result code is compared.
      EXPECT_EQ(diagnosisText(a.value), c.error);
    }
  }
  // The configured unit's text in the metadata; one element down the unit
  // the element names, or the element itself.
  Answer mdv = metadata(vel);
  // `md` points into `mdv`, and after the next request into `m`. Two separate answers are held so
  // that neither table disappears while it is read.
  const auto* md = table<dl::Metadata>(mdv.value);
  ASSERT_NE(md, nullptr);
  ASSERT_NE(md->unit(), nullptr);
  // Metadata gives the unit's usual text, "mm/s", while addresses spell it "mm-per-s" because a
  // slash would start a new path element.
  EXPECT_EQ(md->unit()->str(), "mm/s");
  Answer m = metadata(vel + "/in-per-min");
  md = table<dl::Metadata>(m.value);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->unit()->str(), "in/min");
  // The browse of the units on offer, asked of the node itself (the broker
  // lists children of its own).
  pn::NodeStateDoubleSub<data::IAxsData> sub(
      provider.get(), [](const data::IAxsData& d) { return d.getIpoVel(); }, record("v"), UnitValueType::VELOCITY, {}, {});
  std::vector<std::string> units;
  int answers = 0;
  // The last element, "furlong", is no unit, yet the browse succeeds: it takes the axis from the
  // address and does not judge the element it is asked under.
  sub.onBrowse(vel + "/furlong", [&](dl::DlResult r, const dl::Variant* v) {
    ++answers;
    EXPECT_EQ(r, dl::DL_OK);
    if (v != nullptr) units = texts(*v);
  });
  EXPECT_EQ(answers, 1);
  // The units on offer are in address spelling, so that a client can append them directly. Degrees
  // per second is left out because the axis is linear, in line with the refused read above.
  EXPECT_NE(std::find(units.begin(), units.end(), "mm-per-s"), units.end());
  EXPECT_NE(std::find(units.begin(), units.end(), "in-per-min"), units.end());
  EXPECT_EQ(std::find(units.begin(), units.end(), "deg-per-s"), units.end());
}

// The position offset is read from the axis' encoder data: in the
// configured unit, in the unit of the address, and refused for what is no
// axis.
TEST_F(StateNodesTest, PositionOffsetFromTheEncoderDataOfTheAxis) {
  start();
  ASSERT_TRUE(object("ax1")->toIObjAxs()->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM));
  ASSERT_NE(axisData("ax1")->getAxsEncoderData(), nullptr);
  // The offset is stored in metres: 0.25 reads as 250 in the configured mm and as 0.25 under the
  // element "m".
  axisData("ax1")->getAxsEncoderData()->setPosOffset(0.25);
  const struct {
    std::string address;
    dl::DlResult result;
    double value;
    const char* error;
  } cases[] = {
      {"motion/axs/ax1/state/values/pos-offset", dl::DL_OK, 250.0, ""},
      {"motion/axs/ax1/state/values/pos-offset/m", dl::DL_OK, 0.25, ""},
      {"motion/axs/k1/state/values/pos-offset", dl::DL_INVALID_HANDLE, 0,
       "Object with address motion/axs/k1/state/values/pos-offset does not exist ,DLResult: DL_INVALID_HANDLE"},
      {"motion/axs/none/state/values/pos-offset", dl::DL_INVALID_ADDRESS, 0,
       "Object with address motion/axs/none/state/values/pos-offset does not exist ,DLResult: DL_INVALID_ADDRESS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const Answer a = read(c.address);
    // The two refusals share their text and differ in the code: k1 exists but is no axis, so the
    // handle is invalid; "none" does not exist, so the address is.
    ASSERT_EQ(a.result, c.result) << diagnosisText(a.value);
    if (c.result == dl::DL_OK) {
      double v = 0;
      a.value.convertToFloat(v);
      EXPECT_NEAR(v, c.value, 1e-9);
    } else {
      EXPECT_EQ(diagnosisText(a.value), c.error);
    }
  }
}

TEST_F(StateNodesTest, ARotationalAxisAnswersInDegrees) {
  start();
  cfg::IAxsCfg* axs = object("ax2")->toIObjAxs()->getAxsCfg();
  // The axis type, the unit table and the unit are set in this order: init loads the rotational
  // units, and only then is degrees per minute configured as the velocity unit.
  ASSERT_TRUE(axs->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  ASSERT_TRUE(axs->getUnitCfg()->init(UnitObjType::UNIT_OBJ_ROTATIONAL));
  ASSERT_TRUE(axs->getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_DEG_PER_MIN));
  axisData("ax2")->setIpoVel(2.0);  // the kernel's rotational base is the degree
  Answer a = read("motion/axs/ax2/state/test/vel");
  ASSERT_EQ(a.result, dl::DL_OK) << diagnosisText(a.value);
  double v = 0;
  a.value.convertToFloat(v);
  // 2 degrees per second times 60 seconds are 120 degrees per minute.
  EXPECT_NEAR(v, 120.0, 1e-9);
  a = read("motion/axs/ax2/state/test/vel/deg-per-s");
  ASSERT_EQ(a.result, dl::DL_OK);
  a.value.convertToFloat(v);
  EXPECT_NEAR(v, 2.0, 1e-12);
  // The mirror of the linear axis: a linear unit on a rotational axis fails in the conversion in
  // the same way.
  EXPECT_EQ(read("motion/axs/ax2/state/test/vel/mm-per-s").result, dl::DL_SUBMODULE_FAILURE);
}

// ---- operation state, boot, diagnosis --------------------------------------------

TEST_F(StateNodesTest, OperationStateAndPlcOpenFollowTheKernelIntoRunning) {
  start();
  // Before the boot the axis has no current PLCopen state, which the node reports as "OUTDATED".
  // It still does so during the boot below and changes only once the kernel runs.
  EXPECT_EQ(text(read("motion/state/opstate").value), "Configuration");
  EXPECT_EQ(text(read("motion/axs/ax1/state/opstate/plcopen").value), "OUTDATED");
  Answer wrong = read("motion/axs/k1/state/opstate/plcopen");
  EXPECT_EQ(wrong.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diagnosisText(wrong.value),
            "Axis with address motion/axs/k1/state/opstate/plcopen does not exist ,DLResult: DL_INVALID_ADDRESS");
  // The boot waits in its object preparation: "Booting" and its step.
  setAxisBootPreparation(heldPrepareForRunning);
  // Set before the boot is requested, otherwise the axes could pass their preparation before the
  // flag holds them and "Booting" might never be seen.
  g_holdBoot.store(true);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), 0x100000u);
  std::string during;
  // The state changes on the kernel's side after the request, so the test polls for it, up to 2000
  // times.
  for (int i = 0; i < 2000 && during != "Booting"; ++i) {
    during = text(read("motion/state/opstate").value);
    if (during != "Booting") std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(during, "Booting");
  const auto* booting = table<fbt::BootState>(keep(read("motion/state/boot-state")));
  ASSERT_NE(booting, nullptr);
  // While the preparation is held, the step count must lie below the maximum. The finished boot
  // further down has both equal.
  EXPECT_LT(booting->actStep(), booting->maxSteps());
  EXPECT_NE(booting->text()->str(), "Booting finished");
  EXPECT_EQ(text(read("motion/axs/ax1/state/opstate/plcopen").value), "OUTDATED");
  g_holdBoot.store(false);
  // The boot is already under way, so toRunning() requests nothing and only waits for the end.
  ASSERT_TRUE(toRunning()) << kernel->motionSys.getMotionState() << " "
                           << kernel->system.getDiagnosis()->getDescription();
  EXPECT_EQ(text(read("motion/state/opstate").value), "Running");
  // Sets the state directly instead of commanding a stop; 13 is the value whose text StateTexts
  // checks as "STOPPED".
  setPlcOpenState(object("ax1"), 13);
  EXPECT_EQ(text(read("motion/axs/ax1/state/opstate/plcopen").value), "STOPPED");
  EXPECT_TRUE(read("motion/state/init-finished").value.getBool8());

  // The last boot: finished, every step done, times taken.
  const Answer state = read("motion/state/boot-state");
  const auto* bs = table<fbt::BootState>(state.value);
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->text()->str(), "Booting finished");
  EXPECT_GT(bs->maxSteps(), 0u);
  EXPECT_EQ(bs->actStep(), bs->maxSteps());
  const auto* bt = table<fbt::BootTimes>(keep(read("motion/state/boot-times")));
  ASSERT_NE(bt, nullptr);
  EXPECT_GT(bt->elapsedTime(), 0.0);
  ASSERT_NE(bt->startTimeStamp(), nullptr);
  EXPECT_FALSE(bt->startTimeStamp()->str().empty());
  ASSERT_NE(bt->endTimeStamp(), nullptr);
}

TEST_F(StateNodesTest, ARequestTableSelectsTheFieldsAndAnythingElseIsRefused) {
  start();
  // Only field 3 of the boot times is asked for.
  flatbuffers::FlatBufferBuilder b;
  // The string is created before the table builder starts, because FlatBuffers does not allow a
  // string to be built inside an open table.
  const auto empty = b.CreateString("");
  fbt::BootTimesBuilder mask(b);
  mask.add_endTimeStamp(empty);
  b.Finish(mask.Finish());
  Answer a = readWith("motion/state/boot-times", fb(b));
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* bt = table<fbt::BootTimes>(a.value);
  ASSERT_NE(bt, nullptr);
  // The presence of a field in the request selects it. The two fields that were not asked for must
  // be missing from the answer, which an accessor could not show since it would just return a
  // default.
  EXPECT_TRUE(present(bt, fbt::BootTimes::VT_ENDTIMESTAMP));
  EXPECT_FALSE(present(bt, fbt::BootTimes::VT_ELAPSEDTIME));
  EXPECT_FALSE(present(bt, fbt::BootTimes::VT_STARTTIMESTAMP));

  // Without argument every field of the diagnosis table, zeros included.
  a = read("motion/state/diag-info");
  const auto* di = table<fbt::DiagInfo>(a.value);
  ASSERT_NE(di, nullptr);
  // Field offsets in a FlatBuffers table begin at 4 and advance by 2, so 4 to 22 covers ten
  // fields. A field that holds zero must be present too, hence the check by offset.
  for (flatbuffers::voffset_t vt = 4; vt <= 22; vt += 2) EXPECT_TRUE(present(di, vt)) << vt;
  // The node for a single field and the table must agree on the same diagnosis.
  EXPECT_EQ(di->diagDetail(), read("motion/state/diag-info/diag-detail").value.getUint32());

  // Bad arguments: a text, 8 bytes, and a table whose first field points
  // outside the buffer when read as the node's type.
  flatbuffers::FlatBufferBuilder other;
  other.Finish(fbt::CreateCapability(other, 0xFFFFFF00u, 0, 0xFFFFFF00u));
  dl::Variant textArg;
  textArg.setValue("boot");
  const std::uint8_t eight[8] = {8, 0, 0, 0, 0, 0, 0, 0};
  dl::Variant shortArg;
  shortArg.setFlatbuffers(eight, sizeof eight);
  struct Case {
    const char* address;
    const char* what;
  };
  // Four nodes times three arguments. All twelve are refused with the same sentence, in which only
  // the name of the expected table changes.
  for (const Case& c : {Case{"motion/state/boot-state", "boot state"}, Case{"motion/state/boot-times", "boot times"},
                        Case{"motion/state/diag-info", "diagnosis info"},
                        Case{"motion/axs/ax1/state/values/act-cmd/src", "cmd source"}}) {
    for (const dl::Variant& arg : {textArg, shortArg, fb(other)}) {
      a = readWith(c.address, arg);
      EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH) << c.address;
      EXPECT_EQ(diagnosisText(a.value), std::string("Invalid type given (expected flatbuffer for ") + c.what +
                                            ") ,DLResult: DL_TYPE_MISMATCH");
    }
  }
}

TEST_F(StateNodesTest, VersionListsAndTimingWithoutKernelTiming) {
  start();
  pn::ExtDepMgr::getInstance()->setVersionString("4.2.1");
  EXPECT_EQ(text(read("motion/state/version").value), "4.2.1");
  // The string is read at request time, so a change shows in the next read without starting the
  // provider again.
  pn::ExtDepMgr::getInstance()->setVersionString("");
  EXPECT_EQ(text(read("motion/state/version").value), "");
  EXPECT_EQ(texts(read("motion/state/axs-list").value), (std::vector<std::string>{"ax1", "ax2"}));
  EXPECT_EQ(texts(read("motion/state/kin-list").value), (std::vector<std::string>{"k1"}));
  EXPECT_EQ(texts(read("motion/state/safe-areas-list").value), std::vector<std::string>{});
  // For this list and the execution sequence only success and type are checked; their contents are
  // left open here.
  const Answer rt = read("motion/state/realtime/available-data");
  EXPECT_EQ(rt.result, dl::DL_OK);
  EXPECT_EQ(rt.value.getType(), dl::VariantType::ARRAY_STRING);
  const Answer sequence = read("motion/state/execution-sequence");
  EXPECT_EQ(sequence.result, dl::DL_OK);
  EXPECT_EQ(sequence.value.getType(), dl::VariantType::ARRAY_STRING);
}

// The cycle's two halves each have their statistic: exec-time reads value
// generation, determine-state-time the determine-state half.
TEST_F(StateNodesTest, CycleTimingOfBothHalves) {
  start();
  IExecute* exec = kernel->system.getExecute();
  ASSERT_NE(exec, nullptr);
  // The interface does not offer what the test needs, so both statistics are cast to the kernel's
  // class. A failed cast gives null and ends the test at the assertions below.
  auto* values = dynamic_cast<CycleTiming*>(exec->getTiming());
  auto* state = dynamic_cast<CycleTiming*>(exec->getTimingDetermineState());
  ASSERT_NE(values, nullptr);
  ASSERT_NE(state, nullptr);
  // Both statistics are emptied after the start, so that the counts below hold only what this test
  // measures.
  values->clear();
  state->clear();
  // 40, 20 and 30 µs give a maximum of 40, an average of 90 / 3 = 30 and three counted cycles. The
  // single 250 µs for the other half keeps the two from being mistaken for each other.
  for (std::uint64_t us : {40u, 20u, 30u}) ASSERT_TRUE(motion::core::testing::measureUs(*values, us));
  ASSERT_TRUE(motion::core::testing::measureUs(*state, 250));
  struct Row {
    const char* half;
    std::uint64_t max, scale, counted;
    double avg;
  };
  for (const Row& r : {Row{"exec-time", 40, 10, 3, 30.0}, Row{"determine-state-time", 250, 40, 1, 250.0}}) {
    const std::string base = std::string("motion/state/diag/") + r.half;
    const Answer max = read(base + "/max");
    ASSERT_EQ(max.result, dl::DL_OK) << base << " " << diagnosisText(max.value);
    EXPECT_EQ(max.value.getUint64(), r.max) << base;
    EXPECT_DOUBLE_EQ(read(base + "/avg").value.getFloat64(), r.avg) << base;
    EXPECT_EQ(read(base + "/histogram/scale").value.getUint64(), r.scale) << base;
    const Answer hist = read(base + "/histogram/values");
    ASSERT_EQ(hist.value.getType(), dl::VariantType::ARRAY_UINT64) << base;
    // The buckets are added up instead of compared one by one: wherever a measurement falls, the
    // sum must equal the number of measurements.
    std::uint64_t counted = 0;
    const auto* v = static_cast<const std::uint64_t*>(hist.value.getData());
    for (std::size_t i = 0; i < hist.value.getCount(); ++i) counted += v[i];
    EXPECT_EQ(counted, r.counted) << base;
  }
}

// ---- node base lookups on the kernel's own objects ------------------------------

TEST_F(StateNodesTest, TheNodeBaseFindsThePartsOfTheKernelsOwnObjects) {
  useRealKinematics(kernel->motionSys);
  ASSERT_EQ(kernel->motionSys.createKinematic("k2"), 0x100000u);
  // These lookups work without a provider, so the node gets none.
  pn::NodeBase node(nullptr);
  data::IAxsData* ax1 = axisData("ax1");
  ASSERT_NE(ax1, nullptr);

  struct ProbeCase {
    const char* address;
    dl::DlResult result;
    const data::IProbeValue* expected;
  };
  // The address element decides which probe is meant. An axis address without one gives an invalid
  // handle, an unknown axis an invalid address. The kinematics address succeeds without a result,
  // so callers must check the pointer and not just the code.
  const ProbeCase probes[] = {
      {"motion/axs/ax1/state/probe1/values", dl::DL_OK, ax1->getProbeValue(cmd::probe::probe1)},
      {"motion/axs/ax1/state/probe2/values", dl::DL_OK, ax1->getProbeValue(cmd::probe::probe2)},
      {"motion/axs/ax1/state/values", dl::DL_INVALID_HANDLE, nullptr},
      {"motion/axs/nobody/state/probe1", dl::DL_INVALID_ADDRESS, nullptr},
      {"motion/kin/k2/state/probe1", dl::DL_OK, nullptr},  // the other kind: untouched
  };
  for (const auto& c : probes) {
    data::IProbeValue* probe = nullptr;
    EXPECT_EQ(node.getObjectData(c.address, probe), c.result) << c.address;
    EXPECT_EQ(probe, c.expected) << c.address;
  }
  // Without this the two probe rows would prove nothing, since equal pointers would hide a mix-up.
  ASSERT_NE(ax1->getProbeValue(cmd::probe::probe1), ax1->getProbeValue(cmd::probe::probe2));

  data::IAxsEncoderData* encoder = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/ax1/x", encoder), dl::DL_OK);
  EXPECT_EQ(encoder, ax1->getAxsEncoderData());
  statemachine::axs::IStateAxs* stm = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/ax1/x", stm), dl::DL_OK);
  EXPECT_NE(stm, nullptr);
  // Cleared by hand, so that the pointer from the lookup before cannot be taken for an answer. The
  // result is success here although no state machine is delivered.
  stm = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/k2/x", stm), dl::DL_OK) << "a kinematics under an axis address";
  EXPECT_EQ(stm, nullptr);

  // Coupling: a kinematics is a master, an axis a slave, never the reverse.
  IObjMaster* master = nullptr;
  EXPECT_EQ(node.getObjectData("motion/kin/k2/x", master), dl::DL_OK);
  EXPECT_NE(master, nullptr);
  // Fresh null pointers for the lookups that must fail, so that a wrongly written result would
  // show.
  IObjMaster* noMaster = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/ax1/x", noMaster), dl::DL_INVALID_HANDLE);
  EXPECT_EQ(noMaster, nullptr);
  IObjSlave* slave = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/ax1/x", slave), dl::DL_OK);
  EXPECT_NE(slave, nullptr);
  IObjSlave* noSlave = nullptr;
  EXPECT_EQ(node.getObjectData("motion/kin/k2/x", noSlave), dl::DL_INVALID_HANDLE);
  EXPECT_EQ(noSlave, nullptr);

  statemachine::kin::IStateKin* kinStm = nullptr;
  EXPECT_EQ(node.getObjectData("motion/kin/k2/x", kinStm), dl::DL_OK);
  EXPECT_NE(kinStm, nullptr);
  kinStm = nullptr;
  EXPECT_EQ(node.getObjectData("motion/kin/nobody/x", kinStm), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(node.getObjectData("motion/axs/ax1/x", kinStm), dl::DL_OK) << "the other kind: untouched";

  // The kinematics itself is written also when the lookup fails.
  auto* stale = reinterpret_cast<IObjKin*>(&node);
  // A non-null start value that is only compared and never followed. It makes visible that a
  // failed lookup overwrites the caller's pointer with null instead of leaving it.
  IObjKin* kinOut = stale;
  EXPECT_EQ(node.getObjectData("motion/kin/nobody/x", kinOut), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(kinOut, nullptr);
  // Set again, because the lookup before has just cleared it.
  kinOut = stale;
  EXPECT_EQ(node.getObjectData("motion/axs/ax1/x", kinOut), dl::DL_INVALID_HANDLE);
  EXPECT_EQ(kinOut, nullptr);
  EXPECT_EQ(node.getObjectData("motion/kin/k2/x", kinOut), dl::DL_OK);
  EXPECT_EQ(kinOut, object("k2")->toIObjKin());

  data::IKinSafeAreaData* area = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/kin/k2/x", area), dl::DL_OK);
  EXPECT_EQ(area, object("k2")->toIObjKin()->getData()->getKinSafeAreaData());
  data::IKinSafeAreaData* testKinArea = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/kin/k1/x", testKinArea), dl::DL_INVALID_HANDLE) << "a kinematics without data";

  // Timing: the cycle's two halves below motion/state/diag, else the object's own.
  IExecute* exec = kernel->system.getExecute();
  ASSERT_NE(exec, nullptr);
  struct TimingCase {
    const char* address;
    dl::DlResult result;
    const ITiming* expected;
  };
  const TimingCase timings[] = {
      {"motion/state/diag/exec-time/max", dl::DL_OK, exec->getTiming()},
      {"motion/state/diag/determine-state-time/avg", dl::DL_OK, exec->getTimingDetermineState()},
      {"motion/axs/ax1/state/exec-time/max", dl::DL_OK, object("ax1")->getTiming()},
      {"motion/kin/k2/state/exec-time/max", dl::DL_OK, object("k2")->getTiming()},
      {"motion/axs/nobody/state/exec-time/max", dl::DL_INVALID_ADDRESS, nullptr},
  };
  for (const auto& c : timings) {
    // Starts at null in every round; the last row, an unknown axis, must leave it so.
    const ITiming* timing = nullptr;
    EXPECT_EQ(node.getObjectData(c.address, timing), c.result) << c.address;
    EXPECT_EQ(timing, c.expected) << c.address;
  }
  const cfg::IBootMgr* boot = nullptr;
  EXPECT_EQ(node.getObjectData("motion/state/boot", boot), dl::DL_OK);
  // The cast brings the boot manager to the interface type the node delivers, so that two pointers
  // of the same type are compared.
  EXPECT_EQ(boot, static_cast<const cfg::IBootMgr*>(kernel->system.getBootMgr()));
}

// The validation functions run the kernel's check of a kinematics of its
// own and hand its findings on.
TEST_F(StateNodesTest, KinematicsValidationRunsTheKernelsCheck) {
  useRealKinematics(kernel->motionSys);
  ASSERT_EQ(kernel->motionSys.createKinematic("k2"), 0x100000u);
  IObjKin* kin = object("k2")->toIObjKin();
  ASSERT_NE(kin, nullptr);
  // The second argument is the axis' meaning, its index within the kinematics. Both axes get 0,
  // which is the conflict the check has to report.
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("ax1", 0, 1));
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("ax2", 0, 1));
  // Code and text fragment must occur in the same finding; a match spread over two findings does
  // not count.
  auto has = [](const IDiagCollector& findings, std::uint32_t detail, const std::string& text) {
    for (const auto& d : findings.getAllDiag()) {
      if (d.detailedCode == detail && d.text.find(text) != std::string::npos) return true;
    }
    return false;
  };
  const auto axes = pn::NodeCfgHelper::validateKinAxsCfg(*kin);
  ASSERT_NE(axes, nullptr);
  EXPECT_TRUE(has(*axes, 0x0C5602B6, "are both at index 0")) << axes->getAllDiag().size();
  const auto trafos = pn::NodeCfgHelper::validateKinJointTrafoCfg(*kin);
  ASSERT_NE(trafos, nullptr);
  EXPECT_TRUE(has(*trafos, 0x0C5602B3, "You have 0")) << "no joint-transformation set configured";

  // Moving ax2 to index 1 resolves the conflict, and the list of findings becomes empty. An empty
  // list is therefore the answer for a valid configuration, as opposed to a null pointer.
  ASSERT_TRUE(kin->getKinCfg()->setKinAxsMeaning("ax2", 1));
  EXPECT_TRUE(pn::NodeCfgHelper::validateKinAxsCfg(*kin)->getAllDiag().empty()) << "each axis at its own index";

  // Every read runs the check afresh, outside "Configuration" as well.
  ASSERT_TRUE(kin->getKinCfg()->setKinAxsMeaning("ax2", 0));
  ASSERT_TRUE(toRunning());
  EXPECT_TRUE(has(*pn::NodeCfgHelper::validateKinAxsCfg(*kin), 0x0C5602B6, "are both at index 0"))
      << "the check of the present configuration";
  EXPECT_TRUE(has(*pn::NodeCfgHelper::validateKinJointTrafoCfg(*kin), 0x0C5602B3, "You have 0"));
}

// A kinematics without the kernel's joint-transformation data (the check's
// own record) cannot be confirmed: neither check reports it valid, and
// nothing reaches a missing record.
TEST_F(StateNodesTest, KinematicsValidationWithoutTheKernelsRecordStillAnswers) {
  ASSERT_EQ(kernel->motionSys.createKinematic("k3"), 0x100000u);
  IObjKin* kin = object("k3")->toIObjKin();
  ASSERT_NE(kin, nullptr);
  ASSERT_EQ(kin->getData(), nullptr);
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("ax1", 0, 1));
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("ax2", 0, 1));
  // Hides the function of the same name for this test. A null result becomes an empty list, which
  // cannot match the expected message either.
  auto texts = [](const std::unique_ptr<IDiagCollector>& findings) {
    std::vector<std::string> out;
    if (findings != nullptr) {
      for (const auto& d : findings->getAllDiag()) out.push_back(d.text);
    }
    return out;
  };
  EXPECT_EQ(texts(pn::NodeCfgHelper::validateKinAxsCfg(*kin)),
            std::vector<std::string>{"Kinematics k3: the joint transformation check is not available"});
  EXPECT_EQ(texts(pn::NodeCfgHelper::validateKinJointTrafoCfg(*kin)),
            std::vector<std::string>{"Kinematics k3: the joint transformation check is not available"});
}

// The after-write action of the maximum-value monitoring: true starts the
// recorded maximum values afresh, false keeps them; an address without an
// axis of its own is answered "Object not found".
TEST_F(StateNodesTest, ResettingTheMaximumValuesOfAnAxis) {
  auto* data = dynamic_cast<data::AxsData*>(axisData("ax1"));
  ASSERT_NE(data, nullptr);
  // One call plays one cycle: it sets the position and lets the axis fold it into its extremes.
  // Without the update the recorded values would not change.
  auto record = [&](double pos) {
    data->setIpoPos(pos);
    data->updateMaxLimitValues();
  };
  // After 5 and -3 the recorded range is -3 to 5.
  record(5.0);
  record(-3.0);
  const std::string address = "motion/axs/ax1/cfg/functions/maximum-value-monitoring";
  struct Call {
    const char* name;
    std::string address;
    bool value;
    bool result;
    double posMin, posMax;  // after recording 1.0
  };
  // The row that keeps comes first, because the reset destroys the range it needs. Recording 1.0
  // lies inside -3 to 5 and changes nothing; after the reset it is the only value, so minimum and
  // maximum are both 1.0.
  const Call calls[] = {
      {"false keeps", address, false, true, -3.0, 5.0},
      {"true resets", address, true, true, 1.0, 1.0},
  };
  for (const auto& c : calls) {
    Captured cap;
    EXPECT_EQ(pn::NodeCfgHelper::resetAxsMaxValues(c.address, c.value, cap.callback()), c.result) << c.name;
    // A successful action stays silent, since its caller still has to answer the write.
    EXPECT_EQ(cap.calls, 0) << c.name;
    record(1.0);
    EXPECT_DOUBLE_EQ(data->getMaxLimitValues().posMin, c.posMin) << c.name;
    EXPECT_DOUBLE_EQ(data->getMaxLimitValues().posMax, c.posMax) << c.name;
  }
  for (const char* other : {"motion/axs/nobody/cfg/functions/maximum-value-monitoring",
                            "motion/axs/k1/cfg/functions/maximum-value-monitoring", "motion/cfg"}) {
    Captured cap;
    EXPECT_FALSE(pn::NodeCfgHelper::resetAxsMaxValues(other, true, cap.callback())) << other;
    EXPECT_EQ(cap.calls, 1) << other;
    EXPECT_EQ(cap.result, dl::DL_INVALID_ADDRESS) << other;
    EXPECT_EQ(diagnosisText(cap.value), "Object not found ,DLResult: DL_INVALID_ADDRESS") << other;
    Captured quiet;
    // With false there is nothing to reset, so the same addresses succeed without an answer.
    EXPECT_TRUE(pn::NodeCfgHelper::resetAxsMaxValues(other, false, quiet.callback())) << other;
    EXPECT_EQ(quiet.calls, 0) << other;
  }
  // An axis that holds no data has no maximum values to reset: answered as
  // one that is not there, never followed.
  motion::core::testing::setObjCreator(kernel->motionSys, testObjects());
  // Built by the test creator set just before, which makes an axis without data. The axes from
  // SetUp keep theirs.
  ASSERT_EQ(kernel->motionSys.createAxis("ax3"), 0x100000u);
  ASSERT_EQ(axisData("ax3"), nullptr);
  Captured noData;
  EXPECT_FALSE(pn::NodeCfgHelper::resetAxsMaxValues("motion/axs/ax3/cfg/functions/maximum-value-monitoring", true,
                                                    noData.callback()));
  EXPECT_EQ(noData.calls, 1);
  EXPECT_EQ(noData.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diagnosisText(noData.value), "Object not found ,DLResult: DL_INVALID_ADDRESS");
  // Left to the end, because every lookup above needs the object manager. The unknown axis,
  // refused a moment ago, now counts as success.
  pn::ExtDepMgr::getInstance()->setObjectManager(nullptr);
  Captured none;
  EXPECT_TRUE(pn::NodeCfgHelper::resetAxsMaxValues("motion/axs/nobody/x", true, none.callback()));
  EXPECT_EQ(none.calls, 0) << "without the object manager nothing is done";
  inject();
}

// The after-write action of the time measurement clears the cycle's
// execution timing and every object's own timing; the determine-state half
// keeps its statistics; false clears nothing.
TEST_F(StateNodesTest, ResettingAllTimers) {
  IExecute* exec = kernel->system.getExecute();
  ASSERT_NE(exec, nullptr);
  auto* values = dynamic_cast<CycleTiming*>(exec->getTiming());
  auto* state = dynamic_cast<CycleTiming*>(exec->getTimingDetermineState());
  ASSERT_NE(values, nullptr);
  ASSERT_NE(state, nullptr);
  auto* axis = dynamic_cast<CycleTiming*>(object("ax1")->getTiming());
  ASSERT_NE(axis, nullptr);
  // Three different values, one for each statistic, so that a check on the wrong object cannot
  // pass by chance.
  ASSERT_TRUE(motion::core::testing::measureUs(*values, 40));
  ASSERT_TRUE(motion::core::testing::measureUs(*state, 250));
  ASSERT_TRUE(motion::core::testing::measureUs(*axis, 30));
  Captured cap;
  // False runs first, while 40 and 30 are still there to be kept. The same capture serves both
  // calls, so the single count of 0 further down covers both.
  EXPECT_TRUE(pn::NodeCfgHelper::resetAllTimers("motion/cfg/internal/time-measurement", false, cap.callback()));
  EXPECT_EQ(values->getMaxTimeUs(), 40u);
  EXPECT_EQ(axis->getMaxTimeUs(), 30u);
  EXPECT_TRUE(pn::NodeCfgHelper::resetAllTimers("motion/cfg/internal/time-measurement", true, cap.callback()));
  EXPECT_EQ(cap.calls, 0) << "the node answers the write itself";
  EXPECT_EQ(values->getMaxTimeUs(), 0u);
  EXPECT_EQ(state->getMaxTimeUs(), 250u);
  EXPECT_EQ(axis->getMaxTimeUs(), 0u);
}

// ---- values the kernel computes on request ---------------------------------------

// The data object the kernel system asks, answering a fixed braking
// distance and recording how it was asked.
class BrakingDistanceData : public MotionSys {
 public:
  // Writes the distance even when it returns a failure. The 0 that the test expects after a kernel
  // failure can then only come from the helper looking at the result, not from an untouched
  // variable.
  MotionResult getBrakingDistance(const char* name, double& distance, bool si) override {
    askedName = name != nullptr ? name : "";
    askedSi = si;
    distance = 0.25;
    return result;
  }
  // Public and changeable, so that the test can switch from success to failure between two calls.
  MotionResult result = 0x00100000u;
  std::string askedName;
  bool askedSi = false;
};

// A permanent option whose activation text is fixed.
class TextOption : public cmd::ICmdOption {
 public:
  explicit TextOption(std::string text) : m_text(std::move(text)) {}
  cmd::CmdResult setDuration(cmd::CmdOptPermType) override { return 0; }
  cmd::CmdResult setParameter(const cmd::IContainer*, const IObj*, dia::IDia*) override { return 0; }
  cmd::CmdOptDuration getDuration() const override { return cmd::CmdOptDuration::PERMANENT; }
  void createActivationString() override {}
  const std::string& getActivationString() const override { return m_text; }
  const cmd::CmdTypeID& getTypeId() const override { return m_type; }
  bool isRelevant(cmd::CmdUniqueTypeId) const override { return false; }
  cmd::CmdResult addToCommand(cmd::ICmd*, motion::core::job::OptMetaInfo) const override { return 0; }
  cmd::CmdResult getParameter(const cmd::IContainer*&) override { return 0; }
  std::uint32_t getCmdOptExitStrategy() override { return 0; }
  cmd::IContainer* getEternalContainer(IObj*) override { return nullptr; }
  cmd::CmdResult prepareStackableCmdOption(IObj*, const cmd::ICmdOptHandler*, cmd::IContainer*&, cmd::CmdOptPermType&,
                                           const dia::CmdSourceInfo&) const override {
    return 0;
  }

 private:
  std::string m_text;
  cmd::CmdTypeID m_type{ObjectType::Axis, "Text"};
};

TEST_F(StateNodesTest, BrakingDistanceAndCommandOptionTextsComeFromTheKernel) {
  // The helpers are handed the diagnosis object and not the object itself; the name the kernel is
  // asked for, "ax1", comes from there.
  const dia::IDia& ax1 = *object("ax1")->getDiagnosis();
  // Both come through the kernel's system table: its handle is the
  // kernel system, its words 44 and 45 the option texts.
  auto* deps = pn::ExtDepMgr::getInstance();
  // Remembered, because the test removes and replaces the table several times and must put the
  // same one back.
  MotionSysIfT* sysTable = kernel->motionSys.getMotionSysIf();
  deps->setMotionSysIF(nullptr);
  EXPECT_EQ(pn::NodeStateHelper::getAxsBrakingDistance(ax1), 0.0) << "before the kernel hands its table over";
  deps->setMotionSysIF(sysTable);

  // A system object of its own, whose table the nodes take for a while.
  BrakingDistanceData data;
  ASSERT_EQ(data.init(&kernel->system), 0x100000u);
  // Puts the kernel's table back also when an assertion leaves the test early. It is declared
  // after `data` and so destroyed before it, which means the nodes never hold the table of an
  // object that is gone.
  struct Restore {
    decltype(deps) d;
    MotionSysIfT* t;
    ~Restore() { d->setMotionSysIF(t); }
  } restore{deps, sysTable};
  deps->setMotionSysIF(motion::core::test_access::motionSysIf(data));
  EXPECT_EQ(pn::NodeStateHelper::getAxsBrakingDistance(ax1), 0.25);
  EXPECT_EQ(data.askedName, "ax1");
  EXPECT_TRUE(data.askedSi) << "the node converts from SI itself";
  data.result = 0xF0100004u;
  EXPECT_EQ(pn::NodeStateHelper::getAxsBrakingDistance(ax1), 0.0) << "a kernel failure reads 0";
  // Put back here already, ahead of the guard, since the option texts below must come from the
  // kernel and not from `data`.
  deps->setMotionSysIF(sysTable);

  IObj* view = object("ax1");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->getCmdOptHandler(), nullptr);
  std::unique_ptr<cmd::ICmdOption> blend = std::make_unique<TextOption>("Blend=0.5");
  std::unique_ptr<cmd::ICmdOption> feed = std::make_unique<TextOption>("Feed=2");
  // Only the top bit is tested: it marks a failure, and other bits may be set on success.
  ASSERT_EQ(view->getCmdOptHandler()->insertOption("Blend", blend) & 0x80000000u, 0u);
  ASSERT_EQ(view->getCmdOptHandler()->insertOption("Feed", feed) & 0x80000000u, 0u);
  deps->setMotionSysIF(nullptr);
  EXPECT_EQ(pn::NodeStateHelper::getCmdOptPreselected(ax1), "") << "before the kernel hands its table over";
  EXPECT_EQ(pn::NodeStateHelper::getCmdOptActive(ax1), "");
  deps->setMotionSysIF(sysTable);

  // The option texts come from the kernel through its system table, also
  // with no data table handed to the provider.
  deps->setMotionDataIF(nullptr);
  // The texts are joined with a semicolon and without one at the end. Preselected options wait for
  // later commands, so they do not show up as active.
  EXPECT_EQ(pn::NodeStateHelper::getCmdOptPreselected(ax1), "Blend=0.5;Feed=2");
  EXPECT_EQ(pn::NodeStateHelper::getCmdOptPreselected(*object("k1")->getDiagnosis()), "")
      << "an object without command options";
  EXPECT_EQ(pn::NodeStateHelper::getCmdOptActive(ax1), "") << "the active command carries no options";

  // The axis' nodes answer them on the booted kernel (the kinematics'
  // nodes, which serve only the kernel's own kinematics, are read in the
  // command tests).
  start();
  // The same values are now read through the provider, after the boot, which must not have dropped
  // the preselected options.
  ASSERT_TRUE(toRunning());
  struct Case {
    const char* address;
    const char* value;
  };
  for (const Case& c : {Case{"motion/axs/ax1/state/diag/cmd-opt-preselected", "Blend=0.5;Feed=2"},
                        Case{"motion/axs/ax1/state/diag/cmd-opt-active", ""}}) {
    const Answer a = read(c.address);
    ASSERT_EQ(a.result, dl::DL_OK) << c.address;
    EXPECT_EQ(text(a.value), c.value) << c.address;
  }
}

// The extrapolation time of an operation-mode switch as the axis computed
// it when the kernel booted: one cycle without a drive profile plus the
// configured time, in the axis' time unit or the unit the address names.
TEST_F(StateNodesTest, TheOperationModeSwitchExtrapolationTimeIsTheKernels) {
  auto* axis = object("ax1")->toIObjAxs();
  // Set before the boot, because the axis computes the time once while it prepares for running; a
  // later change would not show in the node.
  axis->getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::OP_MODE_SWITCH_EXTRAPOLATION_TIME, 0.003);
  ASSERT_TRUE(axis->getAxsCfg()->getUnitCfg()->setUnit(UnitValueType::TIME, UNIT_MS));
  setAxisBootPreparation(&prepareAxisForRunning);
  start();
  ASSERT_TRUE(toRunning());
  // With a cycle of 0.001 s, for example, this is 0.004 s, which the first read gives as 4 ms and
  // the one under "s" as 0.004. The cycle is asked of the axis, so the test does not depend on its
  // length.
  const double seconds = axisCycleTime(object("ax1")) + 0.003;
  const std::string address = "motion/axs/ax1/state/functions/operation-mode-switch/effective-extrapolate-time";
  const Answer configured = read(address);
  ASSERT_EQ(configured.result, dl::DL_OK) << address;
  EXPECT_NEAR(configured.value.getFloat64(), seconds * 1000.0, 1e-9) << "in ms";
  const Answer named = read(address + "/s");
  ASSERT_EQ(named.result, dl::DL_OK) << address << "/s";
  EXPECT_NEAR(named.value.getFloat64(), seconds, 1e-12);
}

// ---- capabilities ---------------------------------------------------------------

// An axis without velocity mode, as the capability rules ask it.
class NoVelocityAxis : public IAxsCapabilitySource {
 public:
  std::string getName() const override { return "ax1"; }
  std::string getCategory() const override { return "DRIVEAXS"; }
  IObjAxs* getAxs() override { return nullptr; }
  bool extrapolationEnabled() const override { return true; }
  bool velocityModeSelected() const override { return false; }
  bool hasProfileAdapter() const override { return true; }
  bool profileConnected() const override { return true; }
  std::int32_t deviceErrorCode() const override { return 0; }
  std::string modelNodeAddress() const override { return "motion/axs/ax1/cfg/properties/modulo"; }
  // Mode 2 is the only one refused, with a result and a text from which the reason is made. All
  // other modes are granted, so position mode can serve as the counterpart.
  bool opModeSupported(std::uint32_t mode, std::uint32_t& result, std::string& addInfo) override {
    if (mode != 2) return true;
    result = 7;
    addInfo = "drive has no velocity mode";
    return false;
  }
  bool functionSupported(std::uint32_t, std::uint32_t&, std::string&) override { return true; }
  bool getDevicePosFormat(std::int32_t& format, std::uint32_t&) override {
    format = 0;
    return true;
  }
  std::int32_t getScalingType(bool) override { return 2; }
  bool actualDataSupported(std::uint32_t, std::uint32_t&, std::string&) override { return true; }
  void sendDiagnosis(std::uint32_t, std::uint32_t, const std::string&, const std::string&) override {}
};
// Offers nothing but its capability manager. The manager is a public member, so that the test can
// fill and refill it directly, without a kernel around it.
class CapabilityAxis : public IObjAxs {
 public:
  IObj* toIObj() override { return nullptr; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
  const AxsCapabilityMgr* getCapabilityMgr() const override { return &mgr; }
  AxsCapabilityMgr mgr;
};

// The kernel replaces an object's capability table whenever it initialises
// the object; the reason a getter handed out stays whole until the reading
// thread asks again (AddressSanitizer shows a read of the replaced table).
TEST(StateCapability, AReasonOutlivesTheKernelsNextTable) {
  NoVelocityAxis source;
  CapabilityAxis axis;
  ASSERT_TRUE(CapabilityTestAccess::init(axis.mgr, source, false));
  // Neither 0 nor 1, so both possible answers show that the helper has written the value.
  unsigned long value = 99;
  const CapabilityError* reason = pn::NodeStateHelper::getOpModeVelocitySupported(axis, value);
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(value, 0u);
  // A copy of the text, taken while the first table is still in place, to compare with later.
  const std::string text = reason->description;
  EXPECT_FALSE(text.empty());
  // Replaced twice in a row, so that it is not enough for the reason to survive just one new
  // table.
  ASSERT_TRUE(CapabilityTestAccess::init(axis.mgr, source, false));
  ASSERT_TRUE(CapabilityTestAccess::init(axis.mgr, source, false));
  EXPECT_EQ(reason->description, text);
  // A capability that is there has no reason; a manager that is missing
  // counts as there with 1.
  EXPECT_EQ(pn::NodeStateHelper::getOpModePositionSupported(axis, value), nullptr);
  EXPECT_EQ(value, 1u);
  struct NoTable : CapabilityAxis {
    const AxsCapabilityMgr* getCapabilityMgr() const override { return nullptr; }
  } bare;
  // Cleared first, because the answer expected here is the 1 already left by the call before.
  value = 0;
  EXPECT_EQ(pn::NodeStateHelper::getHomingSupported(bare, value), nullptr);
  EXPECT_EQ(value, 1u);
}

// Read through the provider: a reason with two nested reasons, each with a
// nested reason of its own, is written one level deep; a capability without
// a reason carries its value and the two zero codes only.
TEST_F(StateNodesTest, AReasonWithNestedReasonsIsWrittenOneLevelDeep) {
  CapabilityExtMgr* ext = kernel->system.getCapablityExtMgr();
  ASSERT_NE(ext, nullptr);
  SysCapability id{};
  // Registered before the table is evaluated and before the provider starts; both build on the
  // extensions known at that moment.
  ASSERT_TRUE(ext->registerCheckCB(
      ExtCapabilityDLInfo{"test-nested-reasons", "a feature missing for two reasons"},
      ExtCapabilityCheck<ISystem>([](std::uint32_t, ISystem*, std::uint64_t& value, CapabilityError& error) {
        // A value of 0 says that the capability is missing, and the error filled in below says
        // why.
        value = 0;
        error.mainCode = 0x090F2001;
        error.detailedCode = 0x0C570001;
        error.description = "not with this drive";
        error.addInfo = "motion/axs/a/cfg";
        for (std::uint32_t i = 1; i <= 2; ++i) {
          CapabilityError inner;
          inner.mainCode = 0x100 + i;
          inner.detailedCode = 0x200 + i;
          inner.description = "inner " + std::to_string(i);
          // The third level. The node must drop it, which the check for missing `errors` in each
          // inner reason proves.
          inner.nested.push_back(CapabilityError{});  // not written
          error.nested.push_back(inner);
        }
        return true;
      }),
      id));
  ASSERT_NE(kernel->system.getCapablityMgr(), nullptr);
  bool flag = false;
  // Evaluates the table now, which runs the check registered above.
  ASSERT_TRUE(kernel->system.getCapablityMgr()->init(&kernel->system, flag));
  start();
  Answer a = readEventually("motion/state/capabilities/test-nested-reasons");
  ASSERT_EQ(a.result, dl::DL_OK);
  const auto* c = table<fbt::Capability>(a.value);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count(), 0u);
  EXPECT_EQ(c->mainDiag(), 0x090F2001u);
  EXPECT_EQ(c->detailDiag(), 0x0C570001u);
  ASSERT_NE(c->text(), nullptr);
  EXPECT_EQ(c->text()->str(), "not with this drive");
  ASSERT_NE(c->uri(), nullptr);
  EXPECT_EQ(c->uri()->str(), "motion/axs/a/cfg");
  ASSERT_NE(c->errors(), nullptr);
  ASSERT_EQ(c->errors()->size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const auto* inner = c->errors()->Get(i);
    // The count of a nested reason is 0, the default of its type. It must still be written, so
    // presence is checked apart from the value.
    EXPECT_TRUE(present(inner, fbt::Capability::VT_COUNT));
    EXPECT_EQ(inner->count(), 0u);
    // The check numbered its reasons from 1 and this loop counts from 0: index 0 expects 0x101 and
    // 0x201, index 1 expects 0x102 and 0x202. Their order must be kept.
    EXPECT_EQ(inner->mainDiag(), 0x101 + i);
    EXPECT_EQ(inner->detailDiag(), 0x201 + i);
    ASSERT_NE(inner->text(), nullptr);
    EXPECT_EQ(inner->text()->str(), "inner " + std::to_string(i + 1));
    EXPECT_EQ(inner->errors(), nullptr);
  }
  // The kernel stores 16 axes in coordinated motion, without a reason.
  c = table<fbt::Capability>(keep(read("motion/state/capabilities/max-axes-coordinated")));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count(), 16u);
  // Both codes are zero here, yet present, while text, address and nested reasons are left out
  // entirely.
  EXPECT_TRUE(present(c, fbt::Capability::VT_MAINDIAG));
  EXPECT_TRUE(present(c, fbt::Capability::VT_DETAILDIAG));
  EXPECT_EQ(c->text(), nullptr);
  EXPECT_EQ(c->uri(), nullptr);
  EXPECT_EQ(c->errors(), nullptr);
}

TEST_F(StateNodesTest, SystemAndExtensionCapabilitiesWithTheirReasons) {
  CapabilityExtMgr* ext = kernel->system.getCapablityExtMgr();
  ASSERT_NE(ext, nullptr);
  SysCapability sysId{};
  ASSERT_TRUE(ext->registerCheckCB(
      ExtCapabilityDLInfo{"test-sys-feature", "does the system have the test feature?"},
      ExtCapabilityCheck<ISystem>([](std::uint32_t, ISystem*, std::uint64_t& value, CapabilityError& error) {
        value = 0;
        error.mainCode = 0x090F2001;
        error.detailedCode = 0x0C570077;
        error.description = "test feature missing";
        return true;
      }),
      sysId));
  KinCapability kinId{};
  // A kinematics capability is registered with the same call; the object type of the check decides
  // which kind it belongs to.
  ASSERT_TRUE(ext->registerCheckCB(ExtCapabilityDLInfo{"test-kin-feature", "kinematics test feature"},
                                   ExtCapabilityCheck<IObjKin>([](std::uint32_t, IObjKin*, std::uint64_t& value,
                                                                  CapabilityError&) {
                                     value = 1;
                                     return true;
                                   }),
                                   kinId));
  // The system evaluates its table anew, extensions included, with the
  // axis limit the kernel applies at that time.
  ASSERT_NE(kernel->system.getCapablityMgr(), nullptr);
  MotionLimits::get().setMaxNumberOfAxes(64);
  bool flag = false;
  // The result is kept and asserted only after the limit is back at 1000. An assertion in between
  // would leave the test and let the process-wide limit of 64 reach later tests.
  const bool evaluated = kernel->system.getCapablityMgr()->init(&kernel->system, flag);
  MotionLimits::get().setMaxNumberOfAxes(1000);
  ASSERT_TRUE(evaluated);
  start();
  const auto* c = table<fbt::Capability>(keep(read("motion/state/capabilities/max-axes")));
  ASSERT_NE(c, nullptr);
  // Shows 64 although the limit is 1000 again by now: the node reports the value from the
  // evaluation, not the present limit.
  EXPECT_EQ(c->count(), 64u) << (c->text() ? c->text()->str() : "");
  EXPECT_EQ(c->text(), nullptr);
  c = table<fbt::Capability>(keep(read("motion/state/capabilities/max-kinematics")));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count(), 0xFFFFFFFFu) << "kinematics are not limited";
  EXPECT_EQ(c->text(), nullptr);
  Answer a = readEventually("motion/state/capabilities/test-sys-feature");
  ASSERT_EQ(a.result, dl::DL_OK);
  c = table<fbt::Capability>(a.value);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count(), 0u);
  EXPECT_EQ(c->detailDiag(), 0x0C570077u);
  ASSERT_NE(c->text(), nullptr);
  EXPECT_EQ(c->text()->str(), "test feature missing");
  // A kinematics without capability manager counts the capability as
  // present; the node exists for every kinematics.
  a = read("motion/kin/k1/state/capabilities/test-kin-feature");
  ASSERT_EQ(a.result, dl::DL_OK);
  c = table<fbt::Capability>(a.value);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count(), 1u);
  // The registration covers every kinematics name, so the node itself must find out that this one
  // does not exist.
  EXPECT_EQ(read("motion/kin/nope/state/capabilities/test-kin-feature").result, dl::DL_INVALID_ADDRESS);
  const auto* md = table<dl::Metadata>(keep(metadata("motion/kin/k1/state/capabilities/test-kin-feature")));
  ASSERT_NE(md, nullptr);
  // The description given at registration reaches the metadata unchanged.
  EXPECT_EQ(md->description()->str(), "kinematics test feature");
}

// ---- components, data items, filters ------------------------------------------

TEST_F(StateNodesTest, DataItemsAreReadItemByItem) {
  data_mgr::IDataProviderMgr* items = kernel->system.getDataProviderMgr();
  ASSERT_NE(items, nullptr);
  // Two providers, one for each value type: a double with a unit and a counter without. They are
  // registered before the start, and the reads below expect both.
  ASSERT_EQ(items->registerProviderFct("motion/state/test/a-double",
                                       data_mgr::ProviderFctDouble([](double& v) {
                                         v = 0.5;
                                         return MotionResult{0x100000};
                                       }),
                                       UNIT_MM, false),
            0x100000u);
  ASSERT_EQ(items->registerProviderFct("motion/state/test/b-count", data_mgr::ProviderFctUint64([](std::uint64_t& v) {
                                         v = 42;
                                         return MotionResult{0x100000};
                                       })),
            0x100000u);
  start();
  const std::vector<std::string> names = texts(read("motion/state/data-items-list").value);
  EXPECT_NE(std::find(names.begin(), names.end(), "motion/state/test/a-double"), names.end());
  const auto* all = table<fbt::StateDataItems>(keep(read("motion/state/data-items")));
  ASSERT_NE(all, nullptr);
  ASSERT_NE(all->items(), nullptr);
  // The list and the table must cover the same items. Nothing is registered between the two reads,
  // so equal sizes are enough.
  ASSERT_EQ(all->items()->size(), names.size());
  bool sawDouble = false, sawCount = false;
  // The order of the items is not assumed. The two flags make the test fail when an item is
  // missing, which the loop alone would pass over.
  for (const auto* item : *all->items()) {
    if (item->name()->str() == "motion/state/test/a-double") {
      sawDouble = true;
      EXPECT_FALSE(item->isInt());
      EXPECT_EQ(item->result()->str(), "okay");
      ASSERT_NE(item->unit(), nullptr);
      EXPECT_EQ(item->unit()->str(), "mm");
      // Only a finite number is asked of the double, whereas the counter must arrive as exactly 42
      // in the integer field.
      EXPECT_TRUE(std::isfinite(item->value()));
    } else if (item->name()->str() == "motion/state/test/b-count") {
      sawCount = true;
      EXPECT_TRUE(item->isInt());
      EXPECT_EQ(item->valueInt(), 42u);
      EXPECT_EQ(item->unit(), nullptr);
    }
  }
  EXPECT_TRUE(sawDouble);
  EXPECT_TRUE(sawCount);
}

// The kernel's data table handed to the nodes as the kernel does, for the
// nodes that read through it.
struct KernelDataTable {
  template <typename System>
  explicit KernelDataTable(System& system) : ok(data.init(&system) == 0x100000u) {
    pn::ExtDepMgr::getInstance()->setMotionDataIF(motion::core::test_access::motionDataIf(data));
  }
  // Takes the table away before the member it belongs to is destroyed, so that the nodes are not
  // left with a dangling pointer.
  ~KernelDataTable() { pn::ExtDepMgr::getInstance()->setMotionDataIF(nullptr); }
  // Declared before `ok`, because members are initialised in this order and `ok` is computed from
  // a call on it.
  motion::core::MotionSys data;
  bool ok;
};

TEST_F(StateNodesTest, ComponentVersionsOfTheRegisteredBundles) {
  ComponentVersionAdd version;
  version.bundleName = "test.bundle";
  version.application = "test group";
  version.extraInfos = {"one", "two"};
  // Added before the provider starts. The version numbers stay at their defaults on purpose of the
  // presence checks below.
  ASSERT_TRUE(kernel->system.getBundleMgr()->addBundle(version));
  KernelDataTable kernelData(kernel->system);
  ASSERT_TRUE(kernelData.ok);
  start();
  const auto* infos = table<fbt::CompVersionInfos>(keep(read("motion/state/components")));
  ASSERT_NE(infos, nullptr);
  ASSERT_NE(infos->infos(), nullptr);
  // Points into the kept answer, so it stays readable after the loop.
  const fbt::ComponentVersionInfo* found = nullptr;
  std::vector<std::string> names;
  for (const auto* info : *infos->infos()) {
    names.push_back(info->name()->str());
    if (info->name()->str() == "test.bundle") found = info;
  }
  ASSERT_NE(found, nullptr);
  // The kernel's own components after the bundles.
  std::vector<ComponentVersion> own;
  ASSERT_EQ(kernelData.data.getAllMotionComponents(own), 0x100000u);
  ASSERT_FALSE(own.empty());
  // The expected names are fetched from the kernel itself and not written down here, so the test
  // does not depend on which components it reports.
  for (const ComponentVersion& c : own) {
    EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
  }
  // Version 0.0.0 build 0 still carries its numbers.
  EXPECT_TRUE(present(found, fbt::ComponentVersionInfo::VT_MAJOR));
  EXPECT_TRUE(present(found, fbt::ComponentVersionInfo::VT_BUILD));
  EXPECT_EQ(found->componentGroup()->str(), "test group");
  ASSERT_EQ(found->additionalInfos()->size(), 2u);
  dl::Variant textArg;
  textArg.setValue("all");
  EXPECT_EQ(readWith("motion/state/components", textArg).result, dl::DL_TYPE_MISMATCH);
}

TEST_F(StateNodesTest, FilterCatalogue) {
  start();
  const auto* all = table<fbt::AxsStateFilterData>(keep(read("motion/state/filter")));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->filters()->size(), 8u);
  EXPECT_EQ(all->filters()->Get(0)->name()->str(), "All_pass");
  // The type is checked for presence, since the value of the first filter may equal the field's
  // default.
  EXPECT_TRUE(present(all->filters()->Get(0), fbt::AxsStateSingleFilterData::VT_TYPE));
  const Answer one = read("motion/state/filter/Low_pass_2nd_order_Butterworth");
  const auto* f = table<fbt::AxsStateSingleFilterData>(one.value);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type(), fbt::FilterType_LOW_PASS_ORDER_2_BUTTERWORTH);
  ASSERT_EQ(f->categories()->size(), 2u);
  EXPECT_TRUE(present(f->categories()->Get(0), fbt::AxsCategory::VT_CATEGORY));
  EXPECT_EQ(f->categories()->Get(1)->category(), fbt::CategoryOfAxis_ENCODERAXS);
  EXPECT_EQ(f->param()->name()->str(), "cutoff_frequency");
  EXPECT_EQ(f->param()->unit()->str(), "Hz");
  // Names are case-sensitive, so the lower-case spelling finds nothing. The pattern itself is no
  // filter name either and is refused on read, although its metadata is available below.
  for (const char* address : {"motion/state/filter/low_pass_1st_order", "motion/state/filter/*"}) {
    const Answer a = read(address);
    EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE) << address;
  }
  const auto* md = table<dl::Metadata>(keep(metadata("motion/state/filter/*")));
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->references()->LookupByKey("readType")->targetAddress()->str(), "types/motion/state/filter/filter");
  // The same kind of mistake has another code here: metadata says invalid address where read says
  // invalid handle.
  EXPECT_EQ(metadata("motion/state/filter/nothing").result, dl::DL_INVALID_ADDRESS);

  // Browse through the broker: the eight names in table order at the base;
  // one filter's address has no children to list.
  dl::Variant names;
  ASSERT_EQ(client->browseSync("motion/state/filter", &names, ""), dl::DL_OK);
  ASSERT_EQ(names.getType(), dl::VariantType::ARRAY_STRING);
  ASSERT_EQ(names.getCount(), 8u);
  EXPECT_STREQ(names.getStringTable()[0], "All_pass");
  EXPECT_STREQ(names.getStringTable()[7], "Low_pass_3rd_order_vel_acc_feedforward");
}

// The catalogue node's own answers: only the base and its pattern list the
// names; the refusals carry their codes, and a wrong name on read is an
// invalid handle while metadata calls it an invalid address.
TEST_F(StateNodesTest, FilterCatalogueNodeAnswersAndRefusals) {
  pn::NodeStateFilterData node(provider.get(), false);
  struct Case {
    bool browse;
    const char* address;
    dl::DlResult result;
    std::uint32_t main;
    const char* error;
  };
  // Near misses are chosen: "filte" lacks one letter of the base, and "All_Pass" differs from
  // "All_pass" in one capital. The name of a real filter is refused on browse with "not
  // implemented", which is another code than for a wrong path.
  const Case cases[] = {
      {true, "motion/state/filter", dl::DL_OK, 0, nullptr},
      {true, "motion/state/filter/*", dl::DL_OK, 0, nullptr},
      {true, "motion/state/filter/All_pass", dl::DL_UNSUPPORTED, 0x090F2001u, "not implemented ,DLResult: DL_UNSUPPORTED"},
      {true, "motion/state/filte", dl::DL_INVALID_ADDRESS, 0x090F2040u,
       "Invalid path motion/state/filte given. ,DLResult: DL_INVALID_ADDRESS"},
      {false, "motion/state/x", dl::DL_INVALID_ADDRESS, 0x090F2040u,
       "Invalid path motion/state/x given. ,DLResult: DL_INVALID_ADDRESS"},
      {false, "motion/state/filter/All_Pass", dl::DL_INVALID_HANDLE, 0x090F2040u,
       "Invalid filter name All_Pass ,DLResult: DL_INVALID_HANDLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Captured answer;
    if (c.browse) {
      node.onBrowse(c.address, answer.callback());
    } else {
      node.onRead(c.address, nullptr, answer.callback());
    }
    ASSERT_EQ(answer.calls, 1);
    ASSERT_EQ(answer.result, c.result);
    // A null error marks the rows that must list the names; they carry no diagnosis to look at.
    if (c.error == nullptr) {
      ASSERT_EQ(answer.value.getType(), dl::VariantType::ARRAY_STRING);
      EXPECT_EQ(answer.value.getCount(), 8u);
      continue;
    }
    EXPECT_EQ(mainDiag(answer.value), c.main);
    EXPECT_EQ(diagnosisText(answer.value), c.error);
  }
  Captured unknown;
  node.onMetadata("motion/state/filter/All_Pass", unknown.callback());
  ASSERT_EQ(unknown.calls, 1);
  EXPECT_EQ(unknown.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diagnosisText(unknown.value), "Invalid address motion/state/filter/All_Pass ,DLResult: DL_INVALID_ADDRESS");
}

TEST_F(StateNodesTest, UnitsWithTheirFilters) {
  start();
  const auto* all = table<fbt::UnitDataAll>(keep(read("motion/state/units")));
  ASSERT_NE(all, nullptr);
  ASSERT_NE(all->units(), nullptr);
  const auto count = all->units()->size();
  EXPECT_GT(count, 50u);
  bool mmDefault = false;
  std::size_t notDefault = 0;
  for (const auto* u : *all->units()) {
    if (u->abbreviation()->str() == "mm") mmDefault = u->isDefault();
    // Counted so that the presence check below is known to have met units where the flag is false.
    if (!u->isDefault()) ++notDefault;
    // A reader sees the flag on every unit, also where it is false.
    EXPECT_NE(reinterpret_cast<const flatbuffers::Table*>(u)->GetOptionalFieldOffset(fbt::UnitDataSingle::VT_ISDEFAULT),
              0)
        << u->name()->str();
  }
  EXPECT_TRUE(mmDefault);
  EXPECT_GT(notDefault, 0u);
  // Builds a request from pairs of name and value type. An empty entry becomes a null pointer, so
  // the field is missing from the record and sets no condition. Each record also carries the
  // object type "linear".
  auto filterOf = [](std::vector<std::pair<std::string, std::string>> records) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<fbt::UnitDataSingle>> units;
    for (const auto& [name, valueType] : records) {
      units.push_back(fbt::CreateUnitDataSingleDirect(b, name.empty() ? nullptr : name.c_str(), "linear",
                                                      valueType.empty() ? nullptr : valueType.c_str()));
    }
    b.Finish(fbt::CreateUnitDataAll(b, b.CreateVector(units)));
    return fb(b);
  };
  // One record: every text it carries is a condition.
  const auto* velocities = table<fbt::UnitDataAll>(keep(readWith("motion/state/units", filterOf({{"", "velocity"}}))));
  ASSERT_NE(velocities, nullptr);
  // Without this check an empty answer would pass the loop below untested.
  ASSERT_GT(velocities->units()->size(), 0u);
  for (const auto* u : *velocities->units()) {
    EXPECT_EQ(u->valueType()->str(), "velocity");
    EXPECT_NE(u->objType()->str(), "rotational") << u->name()->str();
  }
  // Several records: only their names count.
  const auto* named = table<fbt::UnitDataAll>(
      keep(readWith("motion/state/units", filterOf({{"millimeter per second", "time"}, {"inch per minute", ""}}))));
  // The first record asks for millimetre per second with the value type "time", which contradict
  // each other. It is found all the same, so two records give two units.
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->units()->size(), 2u);
  dl::Variant textArg;
  textArg.setValue("mm");
  const Answer bad = readWith("motion/state/units", textArg);
  EXPECT_EQ(bad.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagnosisText(bad.value), "Invalid data given ,DLResult: DL_TYPE_MISMATCH");
}

TEST_F(StateNodesTest, JointTransformationsOfTheKinematicsLibrary) {
  start();
  // The library's registration (a second one keeps the first prototypes).
  ASSERT_GE(static_cast<std::int32_t>(motion::kinematics::ObjRegister::registerAllObj(kernel->system.getObjFactory())),
            0);
  const auto* all = table<fbt::KinStateJntTrafoData>(keep(read("motion/state/jnt-trafo")));
  ASSERT_NE(all, nullptr);
  std::vector<std::string> names;
  for (const auto* t : *all->jntTrafos()) names.push_back(t->name()->str());
  ASSERT_FALSE(names.empty());
  // "Cartesian_XY" is a prefix of "Cartesian_XYZ" and must stand before it, which the two lookups
  // below check by position.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto xy = std::find(names.begin(), names.end(), "Cartesian_XY");
  ASSERT_NE(xy, names.end());
  EXPECT_LT(xy - names.begin(), std::find(names.begin(), names.end(), "Cartesian_XYZ") - names.begin());
  const auto* one = table<fbt::KinStateJntTrafoDataSingle>(keep(read("motion/state/jnt-trafo/Cartesian_XYZ")));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->trafoType(), 1u);
  ASSERT_NE(one->posCapability(), nullptr);
  EXPECT_EQ(one->posCapability()->str(), "POS_3D");
  ASSERT_NE(one->parameters(), nullptr);
  ASSERT_NE(one->parameters()->requiredAxes(), nullptr);
  ASSERT_GT(one->parameters()->requiredAxes()->size(), 0u);
  const auto* axis = one->parameters()->requiredAxes()->Get(0);
  EXPECT_EQ(axis->axisType(), 1);
  EXPECT_TRUE(axis->mandatory());
  ASSERT_NE(one->parameters()->params(), nullptr);
  // Each parameter must have a real object type for its unit; "invalid" would be the text of one
  // that was not resolved.
  for (const auto* p : *one->parameters()->params()) EXPECT_NE(p->unitObjType()->str(), "invalid");

  const Answer unknown = read("motion/state/jnt-trafo/Cartesian_ABC");
  EXPECT_EQ(unknown.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diagnosisText(unknown.value), "Invalid joint trafo name Cartesian_ABC ,DLResult: DL_INVALID_HANDLE");
  EXPECT_EQ(metadata("motion/state/jnt-trafo/Cartesian_ABC").result, dl::DL_INVALID_ADDRESS);
  const auto* md = table<dl::Metadata>(keep(metadata("motion/state/jnt-trafo/*")));
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->references()->LookupByKey("readType")->targetAddress()->str(),
            "types/motion/state/jnt-trafo/jnt-trafo");

  // Browse through the broker: the factory's names at the base, nothing
  // below one transformation.
  dl::Variant listed;
  ASSERT_EQ(client->browseSync("motion/state/jnt-trafo", &listed, ""), dl::DL_OK);
  ASSERT_EQ(listed.getType(), dl::VariantType::ARRAY_STRING);
  std::vector<std::string> browsed;
  for (std::size_t i = 0; i < listed.getCount(); ++i) browsed.emplace_back(listed.getStringTable()[i]);
  // Compares order as well as content: the browse and the table must list the transformations in
  // the same sequence.
  EXPECT_EQ(browsed, names);

  // Asked of the node: only the base and its pattern list names.
  pn::NodeStateJntTrafoData node(provider.get(), true);
  struct Case {
    const char* address;
    dl::DlResult result;
    const char* error;
  };
  // The node refuses to browse a single transformation and also the base of another catalogue,
  // each with its own code. Only the pattern gives the names, as many as the table has.
  const Case cases[] = {
      {"motion/state/jnt-trafo/*", dl::DL_OK, nullptr},
      {"motion/state/jnt-trafo/Cartesian_XYZ", dl::DL_UNSUPPORTED, "not implemented ,DLResult: DL_UNSUPPORTED"},
      {"motion/state/filter", dl::DL_INVALID_ADDRESS,
       "Invalid path motion/state/filter given. ,DLResult: DL_INVALID_ADDRESS"},
  };
  for (const Case& c : cases) {
    Captured answer;
    node.onBrowse(c.address, answer.callback());
    ASSERT_EQ(answer.calls, 1) << c.address;
    ASSERT_EQ(answer.result, c.result) << c.address;
    if (c.error == nullptr) {
      EXPECT_EQ(answer.value.getCount(), names.size()) << c.address;
    } else {
      EXPECT_EQ(diagnosisText(answer.value), c.error) << c.address;
    }
  }
}

// A browse of one catalogue entry through the broker: the entry is matched
// only through its wildcard registration, so the broker asks the node whether
// it exists and lists what is registered below it, which is nothing.
TEST_F(StateNodesTest, BrowseOfOneCatalogueEntryListsWhatIsRegisteredBelowIt) {
  start();
  // One of the two addresses names a transformation, so the library must be registered before it
  // can be found.
  ASSERT_GE(static_cast<std::int32_t>(motion::kinematics::ObjRegister::registerAllObj(kernel->system.getObjFactory())),
            0);
  for (const char* address : {"motion/state/filter/Low_pass_1st_order", "motion/state/jnt-trafo/Cartesian_XYZ"}) {
    SCOPED_TRACE(address);
    dl::Variant none;
    // Success with an empty list, although the node's own onBrowse refuses such an address as
    // unsupported: the client sees the broker's answer and not the node's.
    ASSERT_EQ(client->browseSync(address, &none, ""), dl::DL_OK);
    ASSERT_EQ(none.getType(), dl::VariantType::ARRAY_STRING);
    EXPECT_EQ(none.getCount(), 0u);
  }
}

// ---- command source and command state ---------------------------------------------

TEST_F(StateNodesTest, CommandSourceAndCommandStateById) {
  start();
  const std::string src = "motion/axs/ax1/state/values/act-cmd/src";
  const auto* s = table<fbt::CmdSource>(keep(read(src)));
  ASSERT_NE(s, nullptr);
  // A new axis executes the kernel's own idle command.
  EXPECT_EQ(s->type()->str(), "mov.kernel");
  ASSERT_NE(s->name(), nullptr);
  // The idle command has no source line, so the field is left out and not sent as 0.
  EXPECT_FALSE(present(s, fbt::CmdSource::VT_LINE));
  flatbuffers::FlatBufferBuilder b;
  const auto empty = b.CreateString("");
  fbt::CmdSourceBuilder mask(b);
  mask.add_name(empty);
  b.Finish(mask.Finish());
  // The request holds only the name, so the type, seen a moment ago in the full answer, must be
  // gone now.
  s = table<fbt::CmdSource>(keep(readWith(src, fb(b))));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(present(s, fbt::CmdSource::VT_NAME));
  EXPECT_FALSE(present(s, fbt::CmdSource::VT_TYPE));

  // The command is added as a buffered one and the kernel is not running, so it stays in the
  // buffer and its state can be read without a race.
  const std::uint64_t id = addBufferedCommand(object("ax1"), "motion/axs/ax1/cmd/test");
  ASSERT_NE(id, 0u);
  const std::string state = "motion/axs/ax1/state/cmd-state/";
  EXPECT_EQ(text(read(state + std::to_string(id)).value), "INBUFFER");
  struct Case {
    std::string address;
    dl::DlResult result;
    std::string error;
  };
  // 18446744073709551616 is 2 to the power of 64, one more than the largest 64-bit id. It must be
  // refused as a bad id and not wrap round to 0.
  const Case cases[] = {
      {state + "abc", dl::DL_INVALID_ADDRESS, "invalid command ID: abc  ("},
      {state + "18446744073709551616", dl::DL_INVALID_ADDRESS, "invalid command ID: 18446744073709551616  ("},
      {"motion/axs/nope/state/cmd-state/1", dl::DL_INVALID_ADDRESS, "Object with address motion/axs/nope/"},
  };
  for (const Case& c : cases) {
    const Answer a = read(c.address);
    EXPECT_EQ(a.result, c.result) << c.address;
    // Compared as a prefix only, since the text goes on after the part that matters here.
    EXPECT_EQ(diagnosisText(a.value).rfind(c.error, 0), 0u) << diagnosisText(a.value);
  }
  // The stand-in kinematics is no kernel object: the kernel asks it through
  // the object interface, and it knows no command but its default state.
  const Answer standIn = read("motion/kin/k1/state/cmd-state/1");
  EXPECT_EQ(standIn.result, dl::DL_OK) << diagnosisText(standIn.value);
  EXPECT_EQ(text(standIn.value), "CREATED");
  pn::NodeStateCmdState node(provider.get());
  int answers = 0;
  node.onBrowse(state + "1", [&](dl::DlResult r, const dl::Variant* v) {
    ++answers;
    EXPECT_EQ(r, dl::DL_OK);
    ASSERT_NE(v, nullptr);
    // An id has nothing below it, so the list is empty, yet the answer is a success.
    EXPECT_EQ(v->getCount(), 0u);
  });
  EXPECT_EQ(answers, 1);
}

// The metadata of one command id tells its type; the folder above the ids
// tells how to use it and is looked up only for a named object.
TEST_F(StateNodesTest, CommandStateMetadataOfAnIdAndOfItsFolder) {
  start();
  // No command with id 7 was added by this test. The metadata describes the type of every id and
  // does not ask the kernel whether the command exists.
  const Answer id = metadata("motion/axs/ax1/state/cmd-state/7");
  ASSERT_EQ(id.result, dl::DL_OK) << diagnosisText(id.value);
  const auto* md = table<dl::Metadata>(id.value);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->nodeClass(), dl::NodeClass_Variable);
  EXPECT_TRUE(md->operations()->read());
  EXPECT_EQ(md->description()->str(), "Current state of the command with the given command ID");
  ASSERT_NE(md->references(), nullptr);
  ASSERT_NE(md->references()->LookupByKey("readType"), nullptr);
  EXPECT_EQ(md->references()->LookupByKey("readType")->targetAddress()->str(), "types/datalayer/string");

  pn::NodeStateCmdState node(provider.get());
  struct Case {
    const char* address;
    dl::DlResult result;
    const char* error;  // null: the folder's metadata
  };
  // With a star there is no object to look for, so the folder answers at once. With a name the
  // object must exist, and "nope" is refused.
  const Case cases[] = {
      {"motion/axs/*/state/cmd-state", dl::DL_OK, nullptr},
      {"motion/axs/ax1/state/cmd-state", dl::DL_OK, nullptr},
      {"motion/kin/*/state/cmd-state", dl::DL_OK, nullptr},
      {"motion/axs/nope/state/cmd-state", dl::DL_INVALID_ADDRESS,
       "address motion/axs/nope/state/cmd-state not found ,DLResult: DL_INVALID_ADDRESS"},
  };
  for (const Case& c : cases) {
    Captured answer;
    node.onMetadata(c.address, answer.callback());
    ASSERT_EQ(answer.calls, 1) << c.address;
    ASSERT_EQ(answer.result, c.result) << c.address;
    if (c.error != nullptr) {
      EXPECT_EQ(diagnosisText(answer.value), c.error);
      // The accessor is used directly because the text comparison just before has already gone
      // through the verifier for this buffer.
      const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(answer.value.getData());
      EXPECT_EQ(d->mainDiagnosisCode(), 0x090F2001u) << c.address;
      EXPECT_EQ(d->detailedDiagnosisCode(), 0x0C570101u) << c.address;
      continue;
    }
    const auto* folder = table<dl::Metadata>(answer.value);
    ASSERT_NE(folder, nullptr) << c.address;
    EXPECT_EQ(folder->nodeClass(), dl::NodeClass_Folder) << c.address;
    EXPECT_FALSE(folder->operations()->read()) << c.address;
    EXPECT_EQ(folder->description()->str(),
              "Request state of the command by adding the command ID to the URI; Browse always empty (performance "
              "reasons)")
        << c.address;
    // No type can take three forms: no references, no "readType" entry, or an entry with an empty
    // target. All three are accepted.
    const bool typed = folder->references() != nullptr && folder->references()->LookupByKey("readType") != nullptr &&
                       !folder->references()->LookupByKey("readType")->targetAddress()->str().empty();
    EXPECT_FALSE(typed) << c.address;
  }
}

// ---- threads --------------------------------------------------------------------

TEST_F(StateNodesTest, ReadsWhileTheKernelCyclesStayConsistent) {
  // The components node reads through this table. As a local it stays until the end of the test,
  // past the last read.
  KernelDataTable kernelData(kernel->system);
  ASSERT_TRUE(kernelData.ok);
  start();
  ASSERT_TRUE(toRunning());
  // A mixture of system and axis nodes, among them a command id that need not exist: even then the
  // read must answer without a failure.
  const char* addresses[] = {"motion/state/opstate",
                             "motion/state/boot-state",
                             "motion/state/boot-times",
                             "motion/state/diag-info",
                             "motion/state/init-finished",
                             "motion/state/axs-list",
                             "motion/state/execution-sequence",
                             "motion/state/capabilities/max-axes",
                             "motion/state/data-items",
                             "motion/state/components",
                             "motion/state/filter",
                             "motion/axs/ax1/state/test/vel",
                             "motion/axs/ax1/state/opstate/plcopen",
                             "motion/axs/ax1/state/values/act-cmd/src",
                             "motion/axs/ax1/state/cmd-state/1"};
  std::atomic<bool> stop{false};
  // Writes the velocity every 100 µs while the vel node reads it, so that reader and writer really
  // overlap.
  std::thread writer([&] {
    while (!stop.load()) {
      axisData("ax1")->setIpoVel(0.001);
      std::this_thread::sleep_for(100us);
    }
  });
  for (int round = 0; round < 10; ++round) {
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that is still joinable,
    // and that ends the whole process. Ten rounds over fifteen addresses give 150 reads.
    for (const char* address : addresses) EXPECT_TRUE(static_cast<int32_t>(read(address).result) >= 0) << address;
  }
  // The flag must be set before the join, otherwise the writer would never leave its loop.
  stop.store(true);
  writer.join();
}

}  // namespace
}  // namespace nodes_test
