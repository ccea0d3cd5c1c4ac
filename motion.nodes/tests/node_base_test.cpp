// The node base through a real data layer: a node on motion/axs/*/x that
// finds real axes and kinematics from its address, the default answers,
// the type addresses, and the unit conversions of the node base with units.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/unit_helper.h"
#include "nodes_fixture.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

namespace nodes_test {
namespace {

// Answers the axis's flat item count of its address's axis as a uint32;
// a kinematics or a missing object is refused.
class AxisValueNode : public pn::NodeBaseUnits {
 public:
  using NodeBaseUnits::NodeBaseUnits;
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    // Has to start as null: for a kinematics the lookup succeeds and leaves the pointer unwritten,
    // so null is what marks the wrong kind of object.
    cfg::IAxsCfg* axsCfg = nullptr;
    const DlResult r = getObjectCfg(address, axsCfg);
    // Results are sorted by sign: a value that is negative as an int32 is an error and is passed
    // on to the client unchanged.
    if (static_cast<int32_t>(r) < 0) {
      pn::ProviderHelper::sendDlErrorResponse(callback, r, pn::MAIN_DIAG_NODE, pn::DETAIL_DIAG_DEFAULT,
                                              "no object for %s", address.c_str());
      return;
    }
    // Reached with a successful result, so the address names an existing object that offers no
    // axis configuration.
    if (axsCfg == nullptr) {
      pn::ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_HANDLE, pn::MAIN_DIAG_NODE,
                                              pn::DETAIL_DIAG_DEFAULT, "%s is no axis", address.c_str());
      return;
    }
    Variant value;
    // An axis type of 0 answers 40, which the test can tell from a zero that came from somewhere
    // else.
    value.setValue(static_cast<std::uint32_t>(axsCfg->getAxisType() + 40));
    // The callback receives the address of a local variant, so a receiver that needs the value
    // later has to copy it during the call.
    callback(dl::DL_OK, &value);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    std::string type;
    // On failure the call has already answered through the callback. Going on would answer the
    // same request a second time.
    if (!createBasicTypeString(address, dl::VariantType::UINT32, type, callback, false)) return;
    pn::ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
  }
};

// Overrides nothing.
class BareNode : public pn::NodeBase {
 public:
  using NodeBase::NodeBase;
};

// Returns "?" when the value is no valid diagnosis, which matches none of the expected texts, and
// an empty text when the description is absent. The type is tested before the verifier reads any
// data.
std::string diagnosisText(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return "?";
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
}

class NodeBaseTest : public NodesTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because it provides the kernel in which the objects are created.
    NodesTest::SetUp();
    // A1 and K1 are the names that the addresses in the tests refer to. A fatal failure here keeps
    // the test body from running.
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
  }
};

TEST_F(NodeBaseTest, ANodeOnAPatternResolvesTheAddressedObject) {
  provider = std::make_unique<TestProviderMgr>(&state);
  // The nodes are handed over as a function that receives the manager they need in their
  // constructor. It is added before init().
  provider->extras.push_back([](pn::IProviderMgr* m) {
    m->addNode("motion/axs/*/x", new AxisValueNode(m));
    m->addNode("motion/kin/*/x", new AxisValueNode(m));
  });
  provider->init(bundle);
  setWaitTiming(*provider, 5000, 10);
  ASSERT_TRUE(provider->run());
  struct Case {
    const char* address;
    dl::DlResult result;
    const char* text;
  };
  // The same class serves both patterns. "motion/axs/K1/x" ends as "is no axis" and not as an
  // unknown address, so the object is found by its name even though the path says axs; the unknown
  // name fails in the lookup itself.
  const Case cases[] = {
      {"motion/axs/A1/x", dl::DL_OK, ""},
      {"motion/kin/K1/x", dl::DL_INVALID_HANDLE, "motion/kin/K1/x is no axis ,DLResult: DL_INVALID_HANDLE"},
      {"motion/axs/K1/x", dl::DL_INVALID_HANDLE, "motion/axs/K1/x is no axis ,DLResult: DL_INVALID_HANDLE"},
      {"motion/axs/nobody/x", dl::DL_INVALID_ADDRESS,
       "no object for motion/axs/nobody/x ,DLResult: DL_INVALID_ADDRESS"},
  };
  for (const auto& c : cases) {
    const Answer a = read(c.address);
    EXPECT_EQ(a.result, c.result) << c.address;
    if (c.result == dl::DL_OK) {
      EXPECT_EQ(a.value.getType(), dl::VariantType::UINT32);
      // A new axis is expected to have type 0, hence 0 + 40.
      EXPECT_EQ(a.value.getUint32(), 40u);
    } else {
      EXPECT_EQ(diagnosisText(a.value), c.text) << c.address;
    }
  }
  // The pattern itself names no object: "*" skips the object check.
  const Answer meta = metadata("motion/axs/*/x");
  EXPECT_EQ(meta.result, dl::DL_OK);
  // With a real name in place of the star the object is looked up, so a missing one is refused for
  // metadata too.
  EXPECT_EQ(metadata("motion/axs/nobody/x").result, dl::DL_INVALID_ADDRESS);
  // The dependency manager is a singleton, so the object manager taken out here is put back right
  // after the check. The check is an EXPECT, so a failure does not skip that step.
  pn::ExtDepMgr::getInstance()->setObjectManager(nullptr);
  EXPECT_EQ(read("motion/axs/A1/x").result, dl::DL_INVALID_HANDLE) << "no object manager";
  pn::ExtDepMgr::getInstance()->setObjectManager(kernel->system.getObjectManager());
}

TEST_F(NodeBaseTest, DefaultAnswersAreNotImplemented) {
  provider = std::make_unique<TestProviderMgr>(&state);
  provider->extras.push_back([](pn::IProviderMgr* m) { m->addNode("motion/state/bare", new BareNode(m)); });
  provider->init(bundle);
  setWaitTiming(*provider, 5000, 10);
  ASSERT_TRUE(provider->run());
  dl::Variant value;
  value.setValue(1.0);
  // One request of each kind that carries a diagnosis in its answer. They are sent one after
  // another to the same node, and each has to give the same result and text.
  const Answer answers[] = {read("motion/state/bare"), write("motion/state/bare", value),
                            create("motion/state/bare", value), metadata("motion/state/bare")};
  for (const auto& a : answers) {
    EXPECT_EQ(a.result, dl::DL_UNSUPPORTED);
    EXPECT_EQ(diagnosisText(a.value), "not implemented ,DLResult: DL_UNSUPPORTED");
  }
  // This call returns a bare result code, so there is no text to compare.
  EXPECT_EQ(client->removeSync("motion/state/bare", ""), dl::DL_UNSUPPORTED);
}

// Records what a node sends to its callback, so that node methods can be called directly without a
// provider or a client.
struct Captured {
  // Counted because a method that fails has to answer once, and one that succeeds may have to
  // leave the answer to its caller.
  int calls = 0;
  dl::DlResult result{0};
  dl::Variant value;
  // The returned function holds this object's address, so the object must stay in place and
  // outlive the last call.
  pn::NodeBase::ResponseCallback callback() {
    return [this](dl::DlResult r, const dl::Variant* v) {
      ++calls;
      result = r;
      // Copies the variant because the pointer may refer to a local of the sender. An answer
      // without a value keeps the value of an earlier one.
      if (v != nullptr) value = *v;
    };
  }
  std::string text() const { return diagnosisText(value); }
};

TEST_F(NodeBaseTest, TypeAddresses) {
  // No provider manager is needed, since the type methods are called directly and not through a
  // request.
  BareNode node(nullptr);
  // An object whose name begins the segment after it: removing the name
  // again and again would eat into "cfg".
  ASSERT_EQ(kernel->motionSys.createAxis("c"), 0x100000u);
  struct Case {
    const char* address;
    bool ok;
    const char* type;
  };
  // The object name or the star is cut out and the rest is kept behind "types/". For
  // "motion/axs/c/cfg/lim" taking out "/c" once gives "motion/axs/cfg/lim"; doing it again would
  // give "motion/axsfg/lim". An address without an object, such as "motion/admin/cfg/save", keeps
  // all its segments.
  const Case flat[] = {
      {"motion/axs/A1/cfg/lim", true, "types/motion/axs/cfg/lim"},
      {"motion/axs/*/cfg/lim", true, "types/motion/axs/cfg/lim"},
      {"motion/axs/A1", true, "types/motion/axs"},
      {"motion/cfg/coord-systems/pcs/sets/*/orientation", true, "types/motion/cfg/coord-systems/pcs/sets/orientation"},
      {"motion/admin/cfg/save", true, "types/motion/admin/cfg/save"},
      {"motion/kin/K1/cfg/x", true, "types/motion/kin/cfg/x"},
      {"motion/axs/c/cfg/lim", true, "types/motion/axs/cfg/lim"},
      {"motion/axs/c", true, "types/motion/axs"},
      {"motion/axs/nobody/cfg", false, ""},
      {"other/thing", false, ""},
  };
  for (const auto& c : flat) {
    Captured cap;
    std::string type;
    EXPECT_EQ(node.createTypeString(c.address, type, cap.callback(), false), c.ok) << c.address;
    // A refusal answers exactly once, while a success stays silent because the caller still has to
    // send its own answer.
    EXPECT_EQ(cap.calls, c.ok ? 0 : 1) << c.address;
    if (c.ok) {
      EXPECT_EQ(type, c.type) << c.address;
    }
  }
  // The type text depends on the variant type alone, but the address is checked too: "motion/axs"
  // passes as the folder itself, while "motion/axs/" has an empty object name and fails.
  // FLATBUFFERS and UNKNOWN have no basic type, so they fail with a valid address.
  const std::tuple<const char*, dl::VariantType, bool, const char*> basic[] = {
      {"motion/axs/A1/cfg/lim/pos-min", dl::VariantType::FLOAT64, true, "types/datalayer/float64"},
      {"motion/axs", dl::VariantType::ARRAY_STRING, true, "types/datalayer/array-of-string"},
      {"motion/kin", dl::VariantType::RAW, true, "types/datalayer/raw"},
      {"motion/axs/", dl::VariantType::UINT32, false, ""},
      {"motion/cfg/x", dl::VariantType::FLATBUFFERS, false, ""},
      {"motion/cfg/x", dl::VariantType::UNKNOWN, false, ""},
      {"motion/axs/nobody/y", dl::VariantType::UINT32, false, ""},
  };
  for (const auto& [address, variant, ok, type] : basic) {
    Captured cap;
    std::string out;
    EXPECT_EQ(node.createBasicTypeString(address, variant, out, cap.callback(), false), ok) << address;
    if (ok) {
      EXPECT_EQ(out, type) << address;
    }
  }
  Captured noVariant;
  std::string out;
  // The address is valid here, so the mismatch comes from the variant type.
  node.createBasicTypeString("motion/cfg/x", dl::VariantType::FLATBUFFERS, out, noVariant.callback(), false);
  EXPECT_EQ(noVariant.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(noVariant.text(), "no variant type ,DLResult: DL_TYPE_MISMATCH");
  Captured empty;
  EXPECT_FALSE(node.createNoDataTypeString("", out, empty.callback(), false));
  // The two spaces in the text are the place where the empty address was inserted.
  EXPECT_EQ(empty.text(), "address  not found ,DLResult: DL_INVALID_ADDRESS");
  Captured star;
  // The star stands for any object, so it passes although no object has that name.
  EXPECT_TRUE(node.createNoDataTypeString("motion/kin/*/cmd/x", out, star.callback(), false));
}

TEST_F(NodeBaseTest, InterfacesAndTheOtherKind) {
  BareNode node(nullptr);
  cfg::IAxsCfg* axsCfg = nullptr;
  // Success alone does not mean that the pointer was set. A caller of getObjectCfg has to start
  // with null and test the pointer as well.
  EXPECT_EQ(node.getObjectCfg("motion/kin/K1/cfg", axsCfg), dl::DL_OK);
  EXPECT_EQ(axsCfg, nullptr) << "an axis interface of a kinematics stays unwritten";
  IObjAxs* axs = nullptr;
  // The data lookup differs from the configuration lookup: the wrong kind of object is an error
  // here and not a success with an unwritten pointer.
  EXPECT_EQ(node.getObjectData("motion/kin/K1/cfg", axs), dl::DL_INVALID_HANDLE);
  IObjKin* kin = nullptr;
  EXPECT_EQ(node.getObjectData("motion/kin/K1/cfg", kin), dl::DL_OK);
  EXPECT_NE(kin, nullptr);
  cfg::ISysCfg* sysCfg = nullptr;
  // The system configuration belongs to no single object, so an address without an object name is
  // enough.
  EXPECT_EQ(node.getObjectCfg("motion/state/x", sysCfg), dl::DL_OK);
  EXPECT_NE(sysCfg, nullptr);
  cfg::SysCfgFlatItems* items = nullptr;
  // The flat items are tied to the address: the same request fails below "motion/state" and
  // succeeds below "motion/cfg".
  EXPECT_EQ(node.getObjectCfg("motion/state/x", items), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(node.getObjectCfg("motion/cfg/x", items), dl::DL_OK);
  IObj* obj = nullptr;
  EXPECT_EQ(node.getObjectData("motion/cfg", obj), dl::DL_INVALID_ADDRESS);

  Captured missing;
  auto* deps = pn::ExtDepMgr::getInstance();
  deps->setMotionCmdIF(nullptr);
  // The flag decides whether a missing interface counts. With the same command interface absent,
  // false succeeds and true fails with an answer.
  EXPECT_TRUE(node.fillPointers(missing.callback(), false));
  EXPECT_FALSE(node.fillPointers(missing.callback(), true));
  EXPECT_EQ(missing.result, dl::DL_INVALID_HANDLE);
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(missing.value.getData()), missing.value.getSize());
  // The data must be a valid diagnosis before the two codes are read from it, so this check is
  // fatal.
  ASSERT_TRUE(verifier.VerifyBuffer<dl::Diagnosis>(nullptr));
  EXPECT_EQ(flatbuffers::GetRoot<dl::Diagnosis>(missing.value.getData())->mainDiagnosisCode(), 0x090F2040u);
  EXPECT_EQ(flatbuffers::GetRoot<dl::Diagnosis>(missing.value.getData())->detailedDiagnosisCode(), 0x0C560270u);
}

// The missing-interface trace names each interface by its whole address:
// a 32-bit conversion would cut a 64-bit pointer to its low half.
TEST_F(NodeBaseTest, TheMissingInterfaceTraceShowsWholeAddresses) {
  BareNode node(nullptr);
  auto* deps = pn::ExtDepMgr::getInstance();
  // Taken from the dependency manager so that the expected text can be built from the address of
  // this very run.
  const void* sysIf = deps->getMotionSysIF();
  ASSERT_NE(sysIf, nullptr);
  // With the command interface gone the call fails and writes the trace, and that interface must
  // show up as 0x0.
  deps->setMotionCmdIF(nullptr);
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  motion::core::DebugTrace::setGTrace(&trace);
  Captured missing;
  EXPECT_FALSE(node.fillPointers(missing.callback(), true));
  // The recorder is a local object, so the global trace is switched back as soon as the call is
  // done and before anything is checked.
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  char expected[64];
  // PRIxPTR matches the width of uintptr_t on the platform. The comma at the end makes the number
  // stop there, so a match covers its last digit as well.
  std::snprintf(expected, sizeof expected, "sysIF=0x%" PRIxPTR ",", reinterpret_cast<std::uintptr_t>(sysIf));
  EXPECT_TRUE(trace.contains("Req-Interface missing: cmdIF=0x0, ", movtest::ERR));
  EXPECT_TRUE(trace.contains(expected, movtest::ERR)) << expected;
  for (const auto& line : trace.lines()) {
    // A search from the end limited to position 0 is a prefix test, so lines that merely contain
    // the text further on are passed over.
    if (line.text.rfind("Req-Interface missing", 0) == 0) {
      EXPECT_EQ(line.function, "fillPointers");
    }
  }
}

// Configuration parts behind the axis and kinematics interfaces; objects
// without data or without the kernel's own classes have no data parts.
TEST_F(NodeBaseTest, ConfigurationPartsAndMissingDataParts) {
  BareNode node(nullptr);
  auto* axis = kernel->axis("A1");
  ASSERT_NE(axis, nullptr);
  cfg::IAxsBeltCfg* belt = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/axs/A1/cfg/belt", belt), dl::DL_OK);
  // Compares addresses: the node has to return the part that belongs to this axis, and an equal
  // copy would not do.
  EXPECT_EQ(belt, axis->cfg().getAxsBeltCfg());
  EXPECT_NE(belt, nullptr);
  cfg::IAxsErrHandleCfg* errors = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/axs/A1/cfg/x", errors), dl::DL_OK);
  EXPECT_EQ(errors, axis->cfg().getErrHandleCfg());
  cfg::IAxsFilterCfg* filter = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/axs/A1/cfg/x", filter), dl::DL_OK);
  EXPECT_EQ(filter, axis->cfg().getAxsFilterCfg());
  cfg::IAxsEncoderCfg* encoder = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/axs/A1/cfg/x", encoder), dl::DL_OK);
  EXPECT_EQ(encoder, axis->cfg().getAxsEncoderCfg());
  cfg::IAxsBeltCfg* kinBelt = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/kin/K1/cfg/belt", kinBelt), dl::DL_OK);
  // Parts follow the rule of the whole configuration: an object of the other kind gives success
  // and leaves the pointer as it was.
  EXPECT_EQ(kinBelt, nullptr) << "an axis part of a kinematics stays unwritten";
  EXPECT_EQ(node.getObjectCfg("motion/axs/nobody/cfg/belt", kinBelt), dl::DL_INVALID_ADDRESS);

  cfg::IKinBeltSyncCfg* sync = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/kin/K1/cfg/belt-sync", sync), dl::DL_OK);
  EXPECT_NE(sync, nullptr);
  // The pointer starts with the address of an unrelated object. It is compared but not
  // dereferenced, and serves to show whether the call wrote to it.
  auto* syncErrors = reinterpret_cast<cfg::IKinBeltSyncErrorCfg*>(&node);  // must be reset
  EXPECT_EQ(node.getObjectCfg("motion/kin/K1/cfg/belt-sync", syncErrors), dl::DL_OK);
  EXPECT_NE(syncErrors, nullptr);
  // Both sides go through void pointers because the types are unrelated and could not be compared
  // directly.
  EXPECT_NE(static_cast<void*>(syncErrors), static_cast<void*>(&node));
  // Set to the wrong address once more, since the call above has replaced it. Otherwise the null
  // below would not show that a foreign value is cleared.
  syncErrors = reinterpret_cast<cfg::IKinBeltSyncErrorCfg*>(&node);
  EXPECT_EQ(node.getObjectCfg("motion/axs/A1/cfg/belt-sync", syncErrors), dl::DL_OK);
  EXPECT_EQ(syncErrors, nullptr) << "set to null first, also for an axis";

  // The configuration of any kind of object, through the object.
  cfg::ICfgBase* base = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/axs/A1/cfg/x", base), dl::DL_OK);
  // The cast gives the address of the base part inside the axis configuration, which may differ
  // from the address of the whole object.
  EXPECT_EQ(base, static_cast<cfg::ICfgBase*>(&axis->cfg()));
  // Back to null, so that the kinematics lookup cannot pass with the pointer left from the axis.
  base = nullptr;
  EXPECT_EQ(node.getObjectCfg("motion/kin/K1/cfg/x", base), dl::DL_OK);
  ASSERT_NE(kernel->kin("K1"), nullptr);
  EXPECT_EQ(base, kernel->kin("K1")->getCfg());
  EXPECT_NE(base, nullptr);
  // The name is unknown, so this fails as an address error, unlike the lookups below, where the
  // object exists but its data part is missing.
  EXPECT_EQ(node.getObjectCfg("motion/axs/nobody/cfg/x", base), dl::DL_INVALID_ADDRESS);

  // The fixture's objects carry no data and are not the kernel's own classes.
  data::IProbeValue* probe = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/A1/state/probe1", probe), dl::DL_INVALID_HANDLE);
  data::IKinSafeAreaData* area = nullptr;
  // The data of a safe area is requested through getObjectCfg, yet it follows the data rule: a
  // missing part is an error.
  EXPECT_EQ(node.getObjectCfg("motion/kin/K1/x", area), dl::DL_INVALID_HANDLE);
  IObjMaster* master = nullptr;
  EXPECT_EQ(node.getObjectData("motion/kin/K1/x", master), dl::DL_INVALID_HANDLE);
  const ITiming* timing = nullptr;
  EXPECT_EQ(node.getObjectData("motion/axs/A1/state/exec-time/max", timing), dl::DL_INVALID_HANDLE);
  EXPECT_EQ(timing, nullptr);

  // Without the motion system the lookups that need no object in their address fail too. The
  // object manager is still in place, so these two results do not come from an object lookup.
  pn::ExtDepMgr::getInstance()->setMotionSystem(nullptr);
  EXPECT_EQ(node.getObjectData("motion/state/diag/exec-time/max", timing), dl::DL_INVALID_HANDLE);
  const cfg::IBootMgr* boot = nullptr;
  EXPECT_EQ(node.getObjectData("motion/state/boot", boot), dl::DL_INVALID_HANDLE);
  // Comes after the last check that needs the motion system to be absent.
  inject();
}

class UnitsTest : public testing_support::FpGuarded<NodeBaseTest> {
 protected:
  // The guard template works through these two hooks, so they have to call the fixture's own
  // set-up and tear-down.
  void fpSetUp() override {
    NodeBaseTest::SetUp();
    auto* axis = kernel->axis("A1");
    ASSERT_NE(axis, nullptr);
    // Units other than the SI ones make a conversion visible: 0.25 m has to come out as 250. With
    // metres a conversion that did nothing would pass.
    axis->cfg().getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM);
    axis->cfg().getUnitCfg()->setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S);
  }
  void fpTearDown() override { NodeBaseTest::TearDown(); }
  // Built without a provider manager; the tests call its conversions directly and pass their own
  // callbacks.
  pn::NodeBaseUnits node{nullptr};
};

TEST_F(UnitsTest, StandardAndAddressUnits) {
  struct Case {
    const char* name;
    // Hides which of the four conversions a case uses, so one loop can run them all. The double is
    // changed in place.
    std::function<bool(double&, const pn::NodeBase::ResponseCallback&)> convert;
    double in;
    bool ok;
    // Checked for successful cases; a refused case must leave its input as it was.
    double out;
    dl::DlResult result;
    const char* text;
  };
  const std::string pos = "motion/axs/A1/cfg/lim/pos-min";
  auto toDefault = [&](UnitValueType t, std::string a = "") {
    // The inner function copies its unit type and addresses, because it is called long after the
    // parameters of the outer one are gone.
    return [this, t, a, pos](double& v, const pn::NodeBase::ResponseCallback& cb) {
      return node.convertFromSIToDefault(a.empty() ? pos : a, t, v, cb);
    };
  };
  auto fromDefault = [&](UnitValueType t) {
    return [this, t, pos](double& v, const pn::NodeBase::ResponseCallback& cb) {
      return node.convertFromDefaultToSI(pos, t, v, cb);
    };
  };
  auto fromAddress = [&](UnitValueType t, std::string a) {
    // In this form the last segment of the address names the unit, and the axis's own setting is
    // not used for the number.
    return [this, t, a](double& v, const pn::NodeBase::ResponseCallback& cb) {
      return node.convertFromAddressToSI(a, t, v, cb);
    };
  };
  auto toAddress = [&](UnitValueType t, std::string a) {
    return [this, t, a](double& v, const pn::NodeBase::ResponseCallback& cb) {
      return node.convertFromSIToAddress(a, t, v, cb);
    };
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The limit of 1e15 is inclusive and applies to the number as given: 1.0000001e15 mm would be
  // only 1.0000001e12 m, well inside, and is still refused. A unit in an address has "-per-" in
  // place of the slash, which would start a new segment, so 1 m/s read as "m-per-min" gives 60.
  const Case cases[] = {
      {"SI to mm", toDefault(UnitValueType::POSITION), 0.25, true, 250.0, dl::DL_OK, ""},
      {"mm/s to SI", fromDefault(UnitValueType::VELOCITY), 500.0, true, 0.5, dl::DL_OK, ""},
      {"1e15 passes", fromDefault(UnitValueType::POSITION), 1e15, true, 1e12, dl::DL_OK, ""},
      {"-1e15 passes", fromDefault(UnitValueType::POSITION), -1e15, true, -1e12, dl::DL_OK, ""},
      {"beyond 1e15", fromDefault(UnitValueType::POSITION), 1.0000001e15, false, 0, dl::DL_SUBMODULE_FAILURE,
       "greater than default numerical limit"},
      {"beyond -1e15", fromDefault(UnitValueType::POSITION), -1.0000001e15, false, 0, dl::DL_SUBMODULE_FAILURE,
       "less than default numerical limit"},
      {"NaN", fromDefault(UnitValueType::POSITION), nan, false, 0, dl::DL_SUBMODULE_FAILURE, "is not a number"},
      {"+inf", fromDefault(UnitValueType::POSITION), inf, false, 0, dl::DL_SUBMODULE_FAILURE, "is infinite"},
      {"-inf", fromDefault(UnitValueType::POSITION), -inf, false, 0, dl::DL_SUBMODULE_FAILURE, "is infinite"},
      {"unit in address", fromAddress(UnitValueType::POSITION, pos + "/cm"), 2.0, true, 0.02, dl::DL_OK, ""},
      {"SI to address unit", toAddress(UnitValueType::VELOCITY, pos + "/m-per-min"), 1.0, true, 60.0, dl::DL_OK, ""},
      {"unknown unit", fromAddress(UnitValueType::POSITION, pos + "/furlong"), 1.0, false, 0,
       dl::DL_INVALID_ADDRESS, "unsupported unit furlong in address"},
      {"unit of another kind", fromAddress(UnitValueType::VELOCITY, pos + "/mm"), 1.0, false, 0,
       dl::DL_SUBMODULE_FAILURE, "in address"},
      {"unit of another kind to address", toAddress(UnitValueType::POSITION, pos + "/mm-per-s"), 1.0, false, 0,
       dl::DL_SUBMODULE_FAILURE, ") address"},
      {"missing object", toDefault(UnitValueType::POSITION, "motion/axs/nobody/cfg"), 1.0, false, 0,
       dl::DL_INVALID_ADDRESS, "Invalid address: motion/axs/nobody/cfg"},
      {"NaN in address form", fromAddress(UnitValueType::POSITION, pos + "/mm"), nan, false, 0,
       dl::DL_SUBMODULE_FAILURE, "is not a number"},
  };
  for (const auto& c : cases) {
    Captured cap;
    double value = c.in;
    EXPECT_EQ(c.convert(value, cap.callback()), c.ok) << c.name;
    if (c.ok) {
      // The tolerance is relative: for 0.02 it is 2e-14, for 1e12 it is 1. An expected value of 0
      // would demand an exact match.
      EXPECT_NEAR(value, c.out, std::fabs(c.out) * 1e-12) << c.name;
      EXPECT_EQ(cap.calls, 0) << c.name;
    } else {
      EXPECT_EQ(cap.calls, 1) << c.name;
      EXPECT_EQ(cap.result, c.result) << c.name;
      EXPECT_NE(cap.text().find(c.text), std::string::npos) << c.name << ": " << cap.text();
      // NaN is unequal to itself, so a plain comparison would fail even though the value was left
      // alone.
      if (std::isnan(c.in)) {
        EXPECT_TRUE(std::isnan(value)) << c.name << ": value unchanged";
      } else {
        EXPECT_EQ(value, c.in) << c.name << ": value unchanged";
      }
    }
  }
}

TEST_F(UnitsTest, NoObjectManager) {
  pn::ExtDepMgr::getInstance()->setObjectManager(nullptr);
  Captured cap;
  double value = 1.0;
  EXPECT_FALSE(node.convertFromSIToDefault("motion/axs/A1/cfg/x", UnitValueType::POSITION, value, cap.callback()));
  EXPECT_EQ(cap.result, dl::DL_INVALID_HANDLE);
  // The name still comes from the address. What fails without the manager is the lookup, which
  // therefore reports the object as not found.
  EXPECT_NE(cap.text().find("object A1 not found"), std::string::npos) << cap.text();
  // Put back in the singleton for whatever runs next; the checks above do not leave the test when
  // they fail.
  pn::ExtDepMgr::getInstance()->setObjectManager(kernel->system.getObjectManager());
}

// A kinematics position without object manager: the trace names the
// operation the caller called, whichever form it used.
TEST_F(UnitsTest, KinematicsPositionsWithoutObjectManagerTraceTheirOperation) {
  pn::ExtDepMgr::getInstance()->setObjectManager(nullptr);
  movtest::TraceRecorder trace;
  motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  motion::core::DebugTrace::setGTrace(&trace);
  const pn::NodeBaseUnits::KinPos si{};
  flatbuffers::FlatBufferBuilder fbb;
  Captured prepared;
  flatbuffers::Offset<flatbuffers::Vector<double>> values;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> units;
  // The two calls differ in form: this one returns the two vectors, the later one a finished
  // table. Both get their own Captured so that each can be seen to answer.
  EXPECT_FALSE(node.prepareFlatbufferWriteKinPos("motion/kin/K1/x", si, false, nullptr, fbb, prepared.callback(),
                                                 values, units));
  Captured created;
  flatbuffers::Offset<motion::core::fbtypes::KinPosValues> table;
  EXPECT_FALSE(node.createKinPosFB("motion/kin/K1/x", si, false, nullptr, fbb, created.callback(), table));
  motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
  // Trace and object manager are both back in place before the loop, whose ASSERT can end the test
  // early.
  pn::ExtDepMgr::getInstance()->setObjectManager(kernel->system.getObjectManager());
  for (const Captured* cap : {&prepared, &created}) {
    EXPECT_EQ(cap->calls, 1);
    EXPECT_EQ(cap->result, dl::DL_INVALID_HANDLE);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(cap->value.getData()), cap->value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Diagnosis>(nullptr));
    EXPECT_EQ(flatbuffers::GetRoot<dl::Diagnosis>(cap->value.getData())->mainDiagnosisCode(), 0x090F2040u);
    EXPECT_EQ(flatbuffers::GetRoot<dl::Diagnosis>(cap->value.getData())->detailedDiagnosisCode(), 0x0C560270u);
  }
  std::vector<std::string> functions;
  for (const auto& line : trace.lines()) {
    // Other trace lines may be recorded as well, so the functions are gathered from the lines with
    // exactly this text.
    if (line.text == "Req-Interface missing: objManager=0") functions.push_back(line.function);
  }
  // Two entries, one per call. The call through createKinPosFB is also expected under the name
  // prepareFlatbufferWriteKinPos.
  EXPECT_EQ(functions, (std::vector<std::string>{"prepareFlatbufferWriteKinPos", "prepareFlatbufferWriteKinPos"}));
}

TEST_F(UnitsTest, KinematicsOrientationUsesItsOwnRotationalUnits) {
  auto* kin = kernel->kin("K1");
  ASSERT_NE(kin, nullptr);
  auto* kinCfg = kin->getKinCfg();
  // The kernel's base of rotational values is the degree.
  ASSERT_TRUE(kinCfg->getKinUnitCfg()->getKinOriCfg()->setUnit(UnitValueType::VELOCITY, UNIT_RAD_PER_S));
  std::string oriUnit;
  // The orientation segment in the address selects the orientation's unit settings, so a velocity
  // is rotational here although the object is a kinematics.
  EXPECT_TRUE(node.getStandardUnit("motion/kin/K1/cfg/geometry/orientation/lim/vel", UnitValueType::VELOCITY,
                                   oriUnit, false));
  EXPECT_EQ(oriUnit, "rad/s");
  Captured cap;
  // The input is in degrees per second despite the method's name, so 180 becomes pi rad/s.
  double value = 180.0;
  ASSERT_TRUE(node.convertFromSIToDefault("motion/kin/K1/cfg/geometry/orientation/lim/vel", UnitValueType::VELOCITY,
                                          value, cap.callback()))
      << cap.text();
  EXPECT_NEAR(value, M_PI, 1e-12);
  // Outside the orientation the kinematics's own (linear) units count.
  value = 180.0;
  Captured linear;
  // The same unit is refused without the orientation segment, because the velocity is a linear one
  // there and rad/s does not fit.
  EXPECT_FALSE(node.convertFromSIToAddress("motion/kin/K1/cfg/lim/vel/rad-per-s", UnitValueType::VELOCITY, value,
                                           linear.callback()));
  EXPECT_EQ(linear.result, dl::DL_SUBMODULE_FAILURE);
  std::string text;
  // The order matters: text keeps the result of the last address, and the check after the loop
  // expects that to be the orientation's unit.
  for (const char* address : {"motion/kin/K1/cfg/lim", "motion/kin/K1/cfg/geometry/orientation/lim"}) {
    EXPECT_FALSE(node.getStandardUnit(address, UnitValueType::POSITION, text, false))
        << address << ": a kinematics position has no single unit";
    EXPECT_TRUE(node.getStandardUnit(address, UnitValueType::POSITION, text, true)) << address;
  }
  EXPECT_EQ(text, UnitHelper::unitToString(kinCfg->getKinUnitCfg()->getKinOriCfg()->getUnit(UnitValueType::POSITION)))
      << "the orientation's own position unit when asked for";
  // An axis has one position unit, so the request succeeds without the flag that a kinematics
  // needs.
  EXPECT_TRUE(node.getStandardUnit("motion/axs/A1/cfg/lim", UnitValueType::POSITION, text, false));
  EXPECT_EQ(text, "mm");
}

TEST_F(UnitsTest, TablesWithUnits) {
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<pn::NodeBaseUnits::FBWriteData> none;
  Captured quiet;
  // With nothing to write the call succeeds and leaves the builder untouched, down to its size of
  // 0.
  EXPECT_TRUE(node.prepareFlatbufferWrite("motion/axs/A1/cfg", none, fbb, quiet.callback()));
  EXPECT_EQ(fbb.GetSize(), 0u);

  // Three values, the second refused by its setter: first and third set.
  std::vector<double> set;
  // The null unit means the axis's own one, so the numbers are millimetres. The setters receive SI
  // values: 1 mm arrives as 0.001 and 3 mm as 0.003.
  std::vector<pn::NodeBaseUnits::FBReadData> entries = {
      {"a", UnitValueType::POSITION, 1.0, nullptr, [&](double v) { set.push_back(v); return true; }},
      {"b", UnitValueType::POSITION, 2.0, nullptr, [](double) { return false; }},
      {"c", UnitValueType::POSITION, 3.0, nullptr, [&](double v) { set.push_back(v); return true; }},
  };
  Captured refused;
  // A refused value does not stop the loop. The entries after it are still set, the call as a
  // whole fails, and the answer is sent once.
  EXPECT_FALSE(node.readFromFlatbuffer("motion/axs/A1/cfg", entries, refused.callback()));
  EXPECT_EQ(refused.calls, 1) << "answered once";
  EXPECT_EQ(refused.result, dl::DL_INVALID_VALUE);
  // The text shows the value in the unit of the request, 2 mm, and not the 0.002 that the setter
  // was given.
  EXPECT_NE(refused.text().find("Can't set value b=2.000000 mm"), std::string::npos) << refused.text();
  // Fatal because the next two lines index the vector.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_NEAR(set[0], 0.001, 1e-15);
  EXPECT_NEAR(set[1], 0.003, 1e-15);

  auto* unitCfg = kernel->axis("A1")->cfg().getUnitCfg();
  // The value type is named by the whole last segment, "position+length". The next call shows that
  // "position" alone is not accepted.
  EXPECT_EQ(pn::NodeBaseUnits::setUnitCfgInternal(*unitCfg, "motion/axs/A1/cfg/units/position+length", "cm"),
            dl::DL_OK);
  EXPECT_EQ(unitCfg->getUnit(UnitValueType::POSITION), UNIT_CM);
  EXPECT_EQ(pn::NodeBaseUnits::setUnitCfgInternal(*unitCfg, "motion/axs/A1/cfg/units/position", "cm"),
            dl::DL_INVALID_ADDRESS);
  // Two ways for a unit to be wrong: a name that is not known is an invalid value, while a known
  // unit of another kind is turned down as a submodule failure.
  EXPECT_EQ(pn::NodeBaseUnits::setUnitCfgInternal(*unitCfg, "motion/axs/A1/cfg/units/velocity", "parsec"),
            dl::DL_INVALID_VALUE);
  EXPECT_EQ(pn::NodeBaseUnits::setUnitCfgInternal(*unitCfg, "motion/axs/A1/cfg/units/velocity", "mm"),
            dl::DL_SUBMODULE_FAILURE)
      << "a position unit for velocities";
  std::string text;
  EXPECT_EQ(pn::NodeBaseUnits::getUnitCfgInternal(*unitCfg, "motion/axs/A1/cfg/units/position+length", text),
            dl::DL_OK);
  EXPECT_EQ(text, "cm");
}

// A unit configuration that holds no unit for a value type (193).
class NoUnitCfg : public cfg::IObjUnitCfg {
 public:
  bool getDirtyFlag() const override { return false; }
  void clearDirtyFlag() override {}
  bool init(UnitObjType) override { return true; }
  ObjUnitConfig getCfg() const override { return {}; }
  bool setCfg(const ObjUnitConfig&) override { return false; }
  // The one method with a part in the test: UNIT_NONE stands for a value type without a unit. The
  // others are there because the interface demands them.
  Unit getUnit(UnitValueType) const override { return UNIT_NONE; }
  bool setUnit(UnitValueType, Unit) override { return false; }
};

TEST_F(UnitsTest, AUnitWithoutAbbreviationReadsAsTheEmptyText) {
  NoUnitCfg none;
  // Starts with a text so that the test shows it being overwritten and not just left empty.
  std::string text = "stale";
  EXPECT_EQ(pn::NodeBaseUnits::getUnitCfgInternal(none, "motion/axs/A1/cfg/units/velocity", text), dl::DL_OK);
  EXPECT_EQ(text, "");
}

TEST_F(UnitsTest, KinematicsPositions) {
  pn::NodeBaseUnits::KinPos si{};
  // Coordinate i holds i thousandths of a metre, so in millimetres each value equals its index and
  // a mix-up of places would show.
  for (std::size_t i = 0; i < si.size(); ++i) si[i] = 0.001 * static_cast<double>(i);
  // The returned vector lies in the caller's builder, which has to live as long as the vector is
  // used. The strings are written first because the vector stores their offsets.
  auto requested = [](flatbuffers::FlatBufferBuilder& b, std::vector<std::string> units) {
    std::vector<flatbuffers::Offset<flatbuffers::String>> texts;
    for (const auto& u : units) texts.push_back(b.CreateString(u));
    b.Finish(b.CreateVector(texts));
    return flatbuffers::GetRoot<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>(b.GetBufferPointer());
  };
  struct Case {
    const char* name;
    std::vector<std::string> units;
    bool ok;
    const char* text;
  };
  // Sixteen units, one for each coordinate of a kinematics position.
  std::vector<std::string> mm(16, "mm");
  std::vector<std::string> fifteen(15, "mm");
  std::vector<std::string> speed = mm;
  // This unit is known but measures a speed, while the one at index 7 below is not known at all.
  // The two have different messages, and each names the index.
  speed[3] = "mm/s";
  std::vector<std::string> unknown = mm;
  unknown[7] = "parsec";
  const Case cases[] = {
      {"16 requested", mm, true, ""},
      {"15 requested", fifteen, false,
       "invalid number of requested kinematics position units given (required 16, found 15)"},
      {"no position unit", speed, false, "invalid unit mm/s for requested kinematics position 3 given, required"},
      {"unknown unit", unknown, false, "unsupported unit parsec for requested kinematics position 7 given"},
  };
  for (const auto& c : cases) {
    // One builder holds the requested units as input and a second one takes the result, so that
    // building the table does not move the input.
    flatbuffers::FlatBufferBuilder units;
    const auto* list = requested(units, c.units);
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<motion::core::fbtypes::KinPosValues> table;
    Captured cap;
    EXPECT_EQ(node.createKinPosFB("motion/kin/K1/cmd/x", si, false, list, fbb, cap.callback(), table), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_NE(cap.text().find(c.text), std::string::npos) << c.name << ": " << cap.text();
      continue;
    }
    fbb.Finish(table);
    // The table is read without its generated class, so the fields are addressed by vtable offset.
    // The first two 16-bit entries hold sizes, which puts the first field at 4 and the second at
    // 6.
    const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(fbb.GetBufferPointer());
    const auto* values = root->GetPointer<const flatbuffers::Vector<double>*>(4);
    const auto* names = root->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(6);
    ASSERT_NE(values, nullptr);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(values->size(), 16u);
    ASSERT_EQ(names->size(), 16u);
    // Coordinate 5 is 0.005 m, hence 5 mm.
    EXPECT_NEAR(values->Get(5), 5.0, 1e-12);
    EXPECT_EQ(names->Get(15)->str(), "mm");
  }
  Captured axis;
  flatbuffers::FlatBufferBuilder fbb;
  flatbuffers::Offset<motion::core::fbtypes::KinPosValues> table;
  // The axis exists, but a position with all coordinates needs a kinematics, so the address is
  // refused.
  EXPECT_FALSE(node.createKinPosFB("motion/axs/A1/x", si, false, nullptr, fbb, axis.callback(), table));
  EXPECT_NE(axis.text().find("kinematics with address motion/axs/A1/x does not exists"), std::string::npos);
  Captured configured;
  // Without a list the configured units are used, so a null pointer is valid input and differs
  // from a list of the wrong length.
  EXPECT_TRUE(node.createKinPosFB("motion/kin/K1/x", si, false, nullptr, fbb, configured.callback(), table))
      << configured.text();
}

// Without requested units each coordinate that an axis of the kinematics
// takes is in that axis' position unit; two axes on one coordinate with
// different units are refused when the axes are checked.
TEST_F(UnitsTest, KinematicsPositionsCheckedAgainstTheAxes) {
  ASSERT_EQ(kernel->motionSys.createAxis("A2"), 0x100000u);
  // Centimetres for this axis, so that its unit can be told from the kinematics' own one.
  kernel->axis("A1")->cfg().getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_CM);
  IObjKin* kin = nullptr;
  ASSERT_EQ(node.getObjectData("motion/kin/K1/x", kin), dl::DL_OK);
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("A1", 0, 0));
  pn::NodeBaseUnits::KinPos si{};
  si[0] = 0.5;
  // Returns false with unit and value untouched when the table is refused; the caller's Captured
  // then holds the reason.
  auto firstUnit = [&](bool checkAxes, std::string& unit, double& value, Captured& cap) {
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<motion::core::fbtypes::KinPosValues> table;
    if (!node.createKinPosFB("motion/kin/K1/x", si, checkAxes, nullptr, fbb, cap.callback(), table)) return false;
    fbb.Finish(table);
    const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(fbb.GetBufferPointer());
    value = root->GetPointer<const flatbuffers::Vector<double>*>(4)->Get(0);
    // str() copies the text, which is needed because the builder and its buffer end with this
    // function.
    unit = root->GetPointer<const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>*>(6)->Get(0)->str();
    return true;
  };
  std::string unit;
  double value = 0.0;
  Captured withAxes;
  // With the axes checked, 0.5 m comes out in A1's unit as 50 cm.
  ASSERT_TRUE(firstUnit(true, unit, value, withAxes)) << withAxes.text();
  EXPECT_EQ(unit, "cm");
  EXPECT_NEAR(value, 50.0, 1e-9);
  Captured own;
  ASSERT_TRUE(firstUnit(false, unit, value, own)) << own.text();
  EXPECT_NE(unit, "cm") << "the kinematics' own unit without the axes";

  kernel->axis("A2")->cfg().getUnitCfg()->setUnit(UnitValueType::POSITION, UNIT_MM);
  // A2 is added with the same numbers as A1, so both axes share a coordinate while one uses cm and
  // the other mm.
  ASSERT_TRUE(kin->getKinCfg()->addKinAxs("A2", 0, 0));
  Captured clash;
  // One number cannot be given in two units, so the call fails and does not pick one. The message
  // names the index, both axes and both units.
  EXPECT_FALSE(firstUnit(true, unit, value, clash));
  EXPECT_EQ(clash.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_NE(clash.text().find("Invalid kinematics axes configuration at index 0. Axis A1 position unit 'cm' is not "
                              "equal to axis A2 position unit 'mm'"),
            std::string::npos)
      << clash.text();
}

}  // namespace
}  // namespace nodes_test
