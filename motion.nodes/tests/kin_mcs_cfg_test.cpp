// The joint-transformation configuration nodes below
// motion/kin/<kin>/cfg/coord-systems/mcs through a real data layer, on the
// kernel's kinematics configuration, with the Cartesian and SCARA
// transformations of the kinematics library and a small fixture
// transformation with parameters of every kind in the object factory.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>

#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "kinCfgJntTrafoAllParamGrps_generated.h"
#include "kinCfgJntTrafoAllSets_generated.h"
#include "kinCfg_generated.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/kinematics/obj_register.h"
#include "nodes_fixture.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_allsets.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_mcs_registry.h"

namespace motion::core::data {
// What the kinematics hands over to its check, for a check of its own.
struct KinJointTrafoDataTestAccess {
  static void setLookups(KinJointTrafoData& data, const IObjFactory* factory, obj_manager::IObjectManager* objects) {
    data.setLookups(factory, objects);
  }
};
}  // namespace motion::core::data

namespace nodes_test {
// The real whole-kinematics node, made in a unit of its own.
pn::INodeBase* makeKinCfgNode(pn::IProviderMgr* manager);

namespace {

namespace fbt = motion::core::fbtypes;
namespace jt = motion::core::joint_trafo;
using JtBase = pn::NodeCfgKinJntTrafoBase;

// Parameters of every kind: the general group with a unitless double, an
// integer and a text; "geometry" with a length and an angle. The second
// variant adds a value of either kind, which has no configured unit.
class FixtureTrafo : public jt::IJointTrafo {
 public:
  explicit FixtureTrafo(bool either = false) : m_id(either ? "FixtureEither" : "FixtureTrafo"), m_either(either) {
    auto add = [this](const char* name, const char* group, std::uint32_t objType, jt::CfgVarType var) {
      jt::CfgParamDescription d;
      d.name = name;
      d.group = group;
      d.unitObjType = static_cast<UnitObjType>(objType);
      d.unitValueType = objType == 3 ? static_cast<UnitValueType>(9) : UnitValueType::POSITION;
      d.varType = var;
      m_description.parameters.push_back(d);
    };
    add("len", "geometry", 0, jt::CFG_VAR_DOUBLE);
    add("gain", "", 3, jt::CFG_VAR_DOUBLE);
    add("angle", "geometry", 1, jt::CFG_VAR_DOUBLE);
    add("count", "", 3, jt::CFG_VAR_INT64);
    add("label", "", 3, jt::CFG_VAR_STRING);
    if (either) add("either", "geometry", 2, jt::CFG_VAR_DOUBLE);
    for (const char* axis : {"J1", "J2"}) {
      jt::RequiredAxis a;
      a.name = axis;
      m_description.requiredAxes.push_back(a);
    }
  }
  IJointTrafo* createNew() const override { return new FixtureTrafo(m_either); }
  const char* getID() const override { return m_id.c_str(); }
  jt::JntTrafoResult init(const jt::ParamValues&) override { return jt::JNT_TRAFO_OK; }
  jt::JntTrafoResult cmdInit(const double*, const std::vector<jt::CmdInitAddInfo>&, jt::CmdLocalData&) override {
    return jt::JNT_TRAFO_OK;
  }
  jt::JntTrafoResult bwdTrafo(const cmd::KinPose&, cmd::KinPose&, jt::CmdLocalData&,
                              const cmd::AxisInfo*) const override {
    return jt::JNT_TRAFO_OK;
  }
  jt::JntTrafoResult fwdTrafo(const cmd::KinPose&, cmd::KinPose&, jt::CmdLocalData&) const override {
    return jt::JNT_TRAFO_OK;
  }
  const jt::CapabilityMap& getCapabilities() const override { return m_capabilities; }
  jt::JntTrafoType getJointTrafoType() const override { return jt::BASE; }
  const jt::TrafoDescription& getTrafoDescription() const override { return m_trafo; }
  const jt::CfgAllParamDescription& getParameterDescription() const override { return m_description; }
  jt::JntTrafoResult validateCfg(const jt::ParamValues&, IDiagCollector&) const override { return jt::JNT_TRAFO_OK; }
  jt::JntTrafoResult getJointsFwd(const cmd::KinPose&, cmd::PoseT*, std::uint64_t, std::uint64_t) const override {
    return jt::JNT_TRAFO_OK;
  }

 private:
  std::string m_id;
  bool m_either;
  jt::CfgAllParamDescription m_description;
  jt::CapabilityMap m_capabilities;
  jt::TrafoDescription m_trafo;
};

struct Diag {
  std::string text;
  std::uint32_t main = 0;
  std::uint32_t detail = 0;
};

Diag diag(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return {"?"};
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  std::string text = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
  // The answer's own suffix naming the result.
  const auto suffix = text.rfind(" ,DLResult: ");
  if (suffix != std::string::npos) text.resize(suffix);
  return {text, d->mainDiagnosisCode(), d->detailedDiagnosisCode()};
}

dl::Variant fbValue(flatbuffers::FlatBufferBuilder& fbb) {
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}
dl::Variant text(const char* t) {
  dl::Variant v;
  v.setValue(t);
  return v;
}
dl::Variant raw(std::vector<std::uint8_t> bytes) {
  dl::Variant v;
  v.setFlatbuffers(bytes.data(), bytes.size());
  return v;
}

std::vector<std::string> strings(const dl::Variant& v) {
  std::vector<std::string> out;
  const char* const* table = v.getStringTable();
  for (std::size_t i = 0; table != nullptr && i < v.getCount(); ++i) out.emplace_back(table[i]);
  return out;
}

template <typename T>
const T* rootOf(const dl::Variant& v) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
  if (v.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<T>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<T>(v.getData());
}

// One parameter as a written value or a request.
struct P {
  const char* name = nullptr;
  std::optional<double> d = std::nullopt;
  std::optional<std::int64_t> i = std::nullopt;
  const char* s = nullptr;
  const char* unit = nullptr;
};

flatbuffers::Offset<fbt::KinCfgJntTrafoSingleParam> param(flatbuffers::FlatBufferBuilder& fbb, const P& p) {
  const auto name = p.name ? fbb.CreateString(p.name) : 0;
  const auto s = p.s ? fbb.CreateString(p.s) : 0;
  const auto unit = p.unit ? fbb.CreateString(p.unit) : 0;
  fbt::KinCfgJntTrafoSingleParamBuilder b(fbb);
  if (p.name) b.add_name(name);
  if (p.d) b.add_value_double(*p.d);
  if (p.i) b.add_value_integer(*p.i);
  if (p.s) b.add_value_string(s);
  if (p.unit) b.add_unit(unit);
  return b.Finish();
}

dl::Variant paramValue(const P& p) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(param(fbb, p));
  return fbValue(fbb);
}

dl::Variant groupValue(const char* name, const std::vector<P>& params) {
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleParam>> list;
  for (const auto& p : params) list.push_back(param(fbb, p));
  const auto n = name ? fbb.CreateString(name) : 0;
  const auto v = fbb.CreateVector(list);
  fbt::KinCfgJntTrafoParamGroupBuilder b(fbb);
  if (name) b.add_name(n);
  b.add_param(v);
  fbb.Finish(b.Finish());
  return fbValue(fbb);
}

struct Assign {
  const char* name;
  std::optional<std::uint8_t> index;
};
dl::Variant assignValue(const std::vector<Assign>& entries, bool withList = true) {
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleAxisAssignment>> list;
  for (const auto& e : entries) {
    const auto n = e.name ? fbb.CreateString(e.name) : 0;
    fbt::KinCfgJntTrafoSingleAxisAssignmentBuilder b(fbb);
    if (e.name) b.add_axisName(n);
    if (e.index) b.add_acsIndex(*e.index);
    list.push_back(b.Finish());
  }
  const auto v = withList ? fbb.CreateVector(list) : 0;
  fbt::KinCfgJntTrafoAxisAssignmentBuilder b(fbb);
  if (withList) b.add_assignments(v);
  fbb.Finish(b.Finish());
  return fbValue(fbb);
}

struct Offset {
  const char* name;
  double value;
  const char* unit;
};
flatbuffers::Offset<fbt::KinCfgJntTrafoAxisOffsets> offsetsTable(flatbuffers::FlatBufferBuilder& fbb,
                                                                 const std::vector<Offset>& entries) {
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleAxisOffset>> list;
  for (const auto& e : entries) {
    const auto n = e.name ? fbb.CreateString(e.name) : 0;
    const auto u = e.unit ? fbb.CreateString(e.unit) : 0;
    fbt::KinCfgJntTrafoSingleAxisOffsetBuilder b(fbb);
    if (e.name) b.add_axisName(n);
    b.add_zeroOffset(e.value);
    if (e.unit) b.add_unit(u);
    list.push_back(b.Finish());
  }
  return fbt::CreateKinCfgJntTrafoAxisOffsets(fbb, fbb.CreateVector(list));
}
dl::Variant offsetsValue(const std::vector<Offset>& entries) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(offsetsTable(fbb, entries));
  return fbValue(fbb);
}

// A set table with a name, a transformation and an axis assignment.
flatbuffers::Offset<fbt::KinCfgJntTrafoSet> setTable(flatbuffers::FlatBufferBuilder& fbb, const char* name,
                                                     const char* trafo, const std::vector<Assign>& assign = {},
                                                     const char* ui = nullptr) {
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleAxisAssignment>> list;
  for (const auto& e : assign) {
    list.push_back(fbt::CreateKinCfgJntTrafoSingleAxisAssignmentDirect(fbb, e.name, e.index.value_or(0)));
  }
  const auto assignment = fbt::CreateKinCfgJntTrafoAxisAssignment(fbb, fbb.CreateVector(list));
  const auto params = fbt::CreateKinCfgJntTrafoAllParam(fbb, assignment);
  return fbt::CreateKinCfgJntTrafoSetDirect(fbb, name, trafo, params, ui);
}

class KinMcsCfgTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    IObjFactory* factory = kernel->system.getObjFactory();
    ASSERT_EQ(motion::kinematics::ObjRegister::registerAllObj(factory), 0x150000u);
    for (bool either : {false, true}) {
      std::unique_ptr<IAmCreatable> fixture(new FixtureTrafo(either));
      ASSERT_FALSE(isMotionFailure(factory->registerObj(fixture, ObjFactoryType::JOINT_TRANSFORMATION)));
    }
    // The set store gives a new transformation's parameters their kinds.
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(factory);
    for (const char* axis : {"A1", "A2"}) ASSERT_EQ(kernel->motionSys.createAxis(axis), 0x100000u);
    for (const char* kin : {"K1", "K2"}) ASSERT_FALSE(isMotionFailure(kernel->motionSys.createKinematic(kin)));
    providerExtras();
    ASSERT_TRUE(startProvider());
    ASSERT_EQ(readEventually(mcs).result, dl::DL_OK);
  }
  void TearDown() override {
    NodesTest::TearDown();
    motion::jobs::ExtDepMgr::getInstance().setObjFactory(nullptr);
  }
  virtual void providerExtras() {
    extras = [](pn::IProviderMgr* m) { pn::addKinMcsCfgNodes(m); };
  }
  bool startProvider() {
    provider = std::make_unique<TestProviderMgr>(&state);
    provider->extras.push_back(extras);
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    return provider->run();
  }

  cfg::IMcs& store(const char* kin = "K1") { return *kernel->kin(kin)->getKinCfg()->getMcsInterface(); }
  cfg::MCSSet stored(const std::string& name, const char* kin = "K1") {
    cfg::MCSSet set;
    EXPECT_FALSE(isMotionFailure(store(kin).getJntTrafoSet(name, set))) << name;
    return set;
  }
  void newSet(const std::string& name, const char* trafo, const char* kin = "K1") {
    cfg::MCSSet set;
    set.jntTrafo = trafo;
    ASSERT_FALSE(isMotionFailure(store(kin).addJntTrafoSet(name, set)));
  }
  Answer remove(const std::string& address) {
    std::promise<Answer> done;
    auto answered = done.get_future();
    client->removeAsync(address, [&done](dl::DlResult r, const dl::Variant* v) {
      Answer a;
      a.result = r;
      if (v != nullptr) a.value = *v;
      done.set_value(a);
    }, "");
    return answered.get();
  }
  Answer browse(const std::string& address) {
    Answer a;
    a.result = client->browseSync(address, &a.value, "");
    return a;
  }
  Answer readWith(const std::string& address, dl::Variant request) {
    Answer a;
    a.value = request;
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
  void toRunning() {
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), 0x100000u);
    for (int i = 0; i < 3000 && std::string(kernel->motionSys.getMotionState()) != "Running"; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_STREQ(kernel->motionSys.getMotionState(), "Running");
  }

  std::function<void(pn::IProviderMgr*)> extras;
  const std::string mcs = "motion/kin/K1/cfg/coord-systems/mcs";
  const std::string mcs2 = "motion/kin/K2/cfg/coord-systems/mcs";
};

// ---------------------------------------------------------------- addresses

TEST(JntTrafoAddress, SplitsByTheNumberOfElements) {
  const std::string m = "motion/kin/K1/cfg/coord-systems/mcs";
  struct Case {
    std::string address;
    bool strip;
    bool ok;
    const char* set;
    const char* group;
    const char* param;
  };
  const std::vector<Case> cases = {
      {m + "/S", false, true, "S", "", ""},
      {m + "/S/param", false, true, "S", "", ""},
      {m + "/S/param/axis-assignment", false, true, "S", "", ""},
      {m + "/S/x/y", false, true, "S", "", ""},
      {m + "/S/param/groups/geo", false, true, "S", "geo", ""},
      {m + "/S/param/groups/geo/l1", false, true, "S", "geo", "l1"},
      {m + "/S/param/groups/geo/*", false, true, "S", "geo", "*"},
      {m + "/S/param/groups/geo/*", true, true, "S", "geo", ""},
      {m + "/S/*", true, true, "S", "", ""},
      {m + "/*", false, true, "*", "", ""},
      {m + "/*", true, false, "", "", ""},
      {m, false, false, "", "", ""},
      {m + "/", false, false, "", "", ""},
      {m + "x/S", false, false, "", "", ""},
      {m + "/S/x/groups/geo", false, false, "S", "", ""},
      {m + "/S/param/y/geo", false, false, "S", "", ""},
      {m + "/S/param/groups/geo/l1/more", false, false, "", "", ""},
      {"motion/kin/K1/cfg/coord-systems/pcs/S", false, false, "", "", ""},
      {"motion/kin//cfg/coord-systems/mcs/S", false, false, "", "", ""},
      {"motion/axs/A1/cfg/coord-systems/mcs/S", false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    std::string set = "junk";
    std::string group = "junk";
    std::string param = "junk";
    EXPECT_EQ(JtBase::splitAddress(c.address, c.strip, &set, &group, &param), c.ok) << c.address;
    if (c.ok) {
      EXPECT_EQ(set, c.set) << c.address;
      EXPECT_EQ(group, c.group) << c.address;
      EXPECT_EQ(param, c.param) << c.address;
    }
  }
  // Every output is optional.
  EXPECT_TRUE(JtBase::splitAddress(m + "/S/param/groups/geo/l1", false, nullptr, nullptr, nullptr));
}

TEST(JntTrafoAddress, SplitStringKeepsEmptyPiecesButNoTrailingOne) {
  using V = std::vector<std::string>;
  EXPECT_EQ(JtBase::splitString("", '/'), V{});
  EXPECT_EQ(JtBase::splitString("/a", '/'), (V{"", "a"}));
  EXPECT_EQ(JtBase::splitString("a//b", '/'), (V{"a", "", "b"}));
  EXPECT_EQ(JtBase::splitString("a/", '/'), V{"a"});
}

TEST_F(KinMcsCfgTest, TypeAddressesWithWildcardsAndChecksAgainstTheStoredSet) {
  newSet("S1", "FixtureTrafo");
  pn::NodeCfgKinJntTrafoSingleParam node(provider.get());
  struct Case {
    std::string address;
    dl::DlResult result;
    const char* pattern;  // or the answered text
  };
  const std::string any = "motion/kin/*/cfg/coord-systems/mcs/*";
  const std::vector<Case> cases = {
      {any + "/param/groups/*/*", dl::DL_OK, "motion/kin/*/cfg/coord-systems/mcs/*/param/groups/pargroup/parname"},
      {"motion/kin/K1/cfg/coord-systems/mcs/*/param/groups/nothing/none", dl::DL_OK,
       "motion/kin/K1/cfg/coord-systems/mcs/*/param/groups/pargroup/parname"},
      {mcs + "/S1/param/groups/geometry/len", dl::DL_OK,
       "motion/kin/K1/cfg/coord-systems/mcs/*/param/groups/pargroup/parname"},
      {mcs + "/S1/param/groups/general", dl::DL_OK, "motion/kin/K1/cfg/coord-systems/mcs/*/param/groups/pargroup"},
      {mcs + "/S1/param/groups/general/gain", dl::DL_OK,
       "motion/kin/K1/cfg/coord-systems/mcs/*/param/groups/pargroup/parname"},
      {mcs + "/S1/param/groups/geometry/*", dl::DL_OK,
       "motion/kin/K1/cfg/coord-systems/mcs/*/param/groups/pargroup/parname"},
      {mcs + "/S1/param/axis-offsets", dl::DL_OK, "motion/kin/K1/cfg/coord-systems/mcs/*/param/axis-offsets"},
      {mcs + "/S2/param/groups/geometry", dl::DL_INVALID_ADDRESS, "Unknown set: S2"},
      {mcs + "/S1/param/groups/axes_coupling", dl::DL_INVALID_HANDLE, "Unknown parameter group: axes_coupling"},
      {mcs + "/S1/param/groups/geometry/l9", dl::DL_INVALID_HANDLE, "Unknown parameter: l9"},
      {mcs + "/S1/param/groups/gain", dl::DL_INVALID_HANDLE, "Unknown parameter group: gain"},
      {mcs, dl::DL_INVALID_ADDRESS, "Invalid address: motion/kin/K1/cfg/coord-systems/mcs"},
  };
  for (const auto& c : cases) {
    dl::DlResult result = dl::DL_OK;
    std::string answered;
    int answers = 0;
    std::string pattern;
    const bool ok = node.prepareTypeString(
        c.address,
        [&](dl::DlResult r, const dl::Variant* v) {
          ++answers;
          result = r;
          if (v != nullptr) answered = diag(*v).text;
        },
        pattern);
    EXPECT_EQ(ok, c.result == dl::DL_OK) << c.address;
    if (ok) {
      EXPECT_EQ(pattern, c.pattern) << c.address;
      EXPECT_EQ(answers, 0) << c.address;
    } else {
      EXPECT_EQ(answers, 1) << c.address;
      EXPECT_EQ(result, c.result) << c.address;
      EXPECT_EQ(answered, c.pattern) << c.address;
    }
  }
}

TEST_F(KinMcsCfgTest, RegistryEntriesInOrderAndNothingAtTheGeneralGroup) {
  const std::vector<std::string> all = nodeAddresses(*provider);
  const std::string k = "motion/kin/*/cfg/coord-systems/mcs";
  const std::vector<std::string> expected = {k,
                                             k + "/*",
                                             k + "/*/jnt-trafo",
                                             k + "/*/param",
                                             k + "/*/param/axis-assignment",
                                             k + "/*/param/axis-offsets",
                                             k + "/*/param/groups",
                                             k + "/*/param/groups/*",
                                             k + "/*/param/groups/*/*",
                                             k + "/*/ui-data"};
  const auto first = std::find(all.begin(), all.end(), k);
  ASSERT_NE(first, all.end());
  ASSERT_GE(static_cast<std::size_t>(all.end() - first), expected.size());
  EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);
  EXPECT_EQ(std::find(all.begin(), all.end(), k + "/*/param/groups/general"), all.end());
}

std::map<std::string, std::string> references(const dl::Variant& value) {
  std::map<std::string, std::string> out;
  const auto* md = rootOf<dl::Metadata>(value);
  if (md == nullptr || md->references() == nullptr) return out;
  for (const auto* ref : *md->references()) out[ref->type()->str()] = ref->targetAddress()->str();
  return out;
}

TEST_F(KinMcsCfgTest, MetadataTypesOfTheSetsAndBelow) {
  newSet("S1", "FixtureTrafo");
  struct Case {
    std::string address;
    const char* reference;
    const char* type;
  };
  const std::vector<Case> cases = {
      {mcs, "readType", "types/motion/kin/cfg/coord-systems/mcs"},
      {mcs, "createType", "types/datalayer/string"},
      {mcs + "/S1", "readType", "types/motion/kin/cfg/coord-systems/mcs/setname"},
      {mcs + "/S1", "writeType", "types/motion/kin/cfg/coord-systems/mcs/setname"},
      {mcs + "/S1/param/groups/geometry/len", "readType",
       "types/motion/kin/cfg/coord-systems/mcs/param/groups/pargroup/parname"},
      {mcs + "/S1/param/groups/general", "readType", "types/motion/kin/cfg/coord-systems/mcs/param/groups/pargroup"},
      {mcs + "/S1/param/groups", "readType", "types/motion/kin/cfg/coord-systems/mcs/param/groups"},
      {mcs + "/S1/param/axis-assignment", "writeType", "types/motion/kin/cfg/coord-systems/mcs/param/axis-assignment"},
  };
  for (const auto& c : cases) {
    const Answer a = metadata(c.address);
    ASSERT_EQ(a.result, dl::DL_OK) << c.address << ": " << diag(a.value).text;
    EXPECT_EQ(references(a.value)[c.reference], c.type) << c.address << " " << c.reference;
  }
  const Answer unknown = metadata(mcs + "/S1/param/groups/geometry/l9");
  EXPECT_EQ(unknown.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diag(unknown.value).text, "Unknown parameter: l9");
}

// ---------------------------------------------------------------- sets

TEST_F(KinMcsCfgTest, SetCreatedBrowsedReadWrittenAndRemoved) {
  for (const char* name : {"robot_b", "robot_a"}) {
    const Answer c = create(mcs + "/" + name, text(name));
    ASSERT_EQ(c.result, dl::DL_OK) << name << ": " << diag(c.value).text;
  }
  const Answer again = create(mcs + "/robot_a", text("robot_a"));
  EXPECT_EQ(again.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diag(again.value).text, "Set 'robot_a' already exists");

  const Answer names = browse(mcs);
  ASSERT_EQ(names.result, dl::DL_OK);
  EXPECT_EQ(strings(names.value), (std::vector<std::string>{"robot_a", "robot_b"}));

  // A new set has no transformation and no parameters.
  Answer r = read(mcs + "/robot_a");
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  const auto* empty = rootOf<fbt::KinCfgJntTrafoSet>(r.value);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->name()->str(), "robot_a");
  EXPECT_EQ(empty->jnt_trafo()->str(), "");
  ASSERT_NE(empty->param(), nullptr);
  EXPECT_EQ(empty->param()->groups()->size(), 0u);

  // Written whole: transformation, assignment and text.
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(setTable(fbb, "robot_a", "Scara_LinearAxisBase", {{"Rot2", 1}, {"Rot1", 0}}, "{ui}"));
  const Answer w = write(mcs + "/robot_a", fbValue(fbb));
  ASSERT_EQ(w.result, dl::DL_OK) << diag(w.value).text;
  r = read(mcs + "/robot_a");
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  const auto* set = rootOf<fbt::KinCfgJntTrafoSet>(r.value);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->jnt_trafo()->str(), "Scara_LinearAxisBase");
  EXPECT_EQ(set->ui_data()->str(), "{ui}");
  const auto* assignments = set->param()->axisAssignment()->assignments();
  ASSERT_EQ(assignments->size(), 2u);
  EXPECT_EQ(assignments->Get(0)->axisName()->str(), "Rot1");
  EXPECT_EQ(assignments->Get(1)->axisName()->str(), "Rot2");
  EXPECT_EQ(assignments->Get(1)->acsIndex(), 1);
  ASSERT_EQ(set->param()->groups()->size(), 1u);
  EXPECT_EQ(set->param()->groups()->Get(0)->name()->str(), "geometry");
  EXPECT_EQ(set->param()->groups()->Get(0)->param()->size(), 5u);
  EXPECT_EQ(set->param()->axisOffsets(), nullptr) << "no offsets, no table";

  // The two string nodes.
  EXPECT_STREQ(read(mcs + "/robot_a/jnt-trafo").value.getString(), "Scara_LinearAxisBase");
  EXPECT_EQ(write(mcs + "/robot_a/ui-data", text("other")).result, dl::DL_OK);
  EXPECT_EQ(stored("robot_a").uiData, "other");
  EXPECT_NE(write(mcs + "/robot_a/jnt-trafo", text("")).result, dl::DL_OK) << "no transformation has the empty name";
  EXPECT_NE(write(mcs + "/robot_a/jnt-trafo", text("NoSuchTrafo")).result, dl::DL_OK);
  EXPECT_EQ(stored("robot_a").jntTrafo, "Scara_LinearAxisBase");
  EXPECT_EQ(write(mcs + "/robot_a/jnt-trafo", text("Cartesian_XY")).result, dl::DL_OK);
  EXPECT_EQ(stored("robot_a").jntTrafo, "Cartesian_XY");

  const Answer gone = remove(mcs + "/robot_a");
  ASSERT_EQ(gone.result, dl::DL_OK) << diag(gone.value).text;
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"robot_b"});
  const Answer twice = remove(mcs + "/robot_a");
  EXPECT_EQ(twice.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diag(twice.value).text, "Set 'robot_a' does not exist");
}

TEST_F(KinMcsCfgTest, SetNamesBreakingTheRulesAreRefusedAndNothingStored) {
  const std::vector<std::string> bad = {"", std::string(65, 'a'), "_lead", "\x80x", "a/b", "a*"};
  for (const auto& name : bad) {
    const Answer c = create(mcs + "/x", text(name.c_str()));
    EXPECT_EQ(c.result, dl::DL_INVALID_VALUE) << name;
    EXPECT_EQ(diag(c.value).text, "Value does not fit to naming conventions: " + name);
  }
  EXPECT_TRUE(store().getJntTrafoSetNames().empty());
  EXPECT_EQ(create(mcs + "/x", text(std::string(64, 'a').c_str())).result, dl::DL_OK);
  const Answer wrongType = create(mcs + "/x", dl::Variant());
  EXPECT_EQ(wrongType.result, dl::DL_TYPE_MISMATCH);
  const Answer star = remove(mcs + "/*");
  EXPECT_EQ(star.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(diag(star.value).text, "Can not remove set: *");
}

TEST_F(KinMcsCfgTest, SetWriteChecksNameAndTransformation) {
  newSet("S1", "FixtureTrafo");
  struct Case {
    const char* name;
    const char* trafo;
    dl::DlResult result;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"other", "FixtureTrafo", dl::DL_INVALID_VALUE, "Invalid set name: S1"},
      {"S1", "NoSuchTrafo", dl::DL_INVALID_VALUE, "Unknown joint transformation name: NoSuchTrafo"},
  };
  for (const auto& c : cases) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(fbt::CreateKinCfgJntTrafoSetDirect(fbb, c.name, c.trafo, 0, "changed"));
    const Answer w = write(mcs + "/S1", fbValue(fbb));
    EXPECT_EQ(w.result, c.result) << c.text;
    EXPECT_EQ(diag(w.value).text, c.text);
    EXPECT_EQ(stored("S1").jntTrafo, "FixtureTrafo");
    EXPECT_EQ(stored("S1").uiData, "");
  }
  // Without a name the set of the address is written; an empty
  // transformation name clears the parameters without a lookup.
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::CreateKinCfgJntTrafoSetDirect(fbb, nullptr, "", 0, nullptr));
  EXPECT_EQ(write(mcs + "/S1", fbValue(fbb)).result, dl::DL_OK);
  EXPECT_EQ(stored("S1").jntTrafo, "");
  EXPECT_TRUE(stored("S1").paramGroups.empty());
}

// ------------------------------------------------------------- parameters

TEST_F(KinMcsCfgTest, ParametersInRequestedAndConfiguredUnits) {
  newSet("S1", "FixtureTrafo");
  newSet("SE", "FixtureEither");
  newSet("SC", "Scara_LinearAxisBase");
  const Unit linear = kernel->kin("K1")->getKinCfg()->getUnitCfg()->getUnit(UnitValueType::POSITION);
  const std::string linearUri = UnitHelper::unitToURIString(linear);
  double linearFactor = 0.0;
  ASSERT_TRUE(UnitHelper::findFactor(linear, linearFactor));
  struct Case {
    std::string address;
    P write;
    double si;            // stored afterwards
    const char* readUnit;  // request unit of the read back, or null
    double readBack;
    const char* answeredUnit;
  };
  const std::string s1 = mcs + "/S1/param/groups/";
  const std::string sc = mcs + "/SC/param/groups/geometry/";
  const std::vector<Case> cases = {
      {sc + "l1", {.name = "l1", .d = 250.0, .unit = "mm"}, 0.25, "mm", 250.0, "mm"},
      {sc + "l2", {.d = 10.0, .unit = "in"}, 0.254, "mm", 254.0, "mm"},
      {sc + "l3", {.d = 2.0}, 2.0 * linearFactor, nullptr, 2.0, linearUri.c_str()},
      {s1 + "geometry/angle", {.d = 90.0, .unit = "deg"}, 90.0, "deg", 90.0, "deg"},
      {mcs + "/SE/param/groups/geometry/either", {.d = 1.0, .unit = "m"}, 1.0, "mm", 1000.0, "mm"},
      {s1 + "general/gain", {.d = 3.5}, 3.5, nullptr, 3.5, nullptr},
  };
  for (const auto& c : cases) {
    const Answer w = write(c.address, paramValue(c.write));
    ASSERT_EQ(w.result, dl::DL_OK) << c.address << ": " << diag(w.value).text;
    std::string set;
    std::string group;
    std::string name;
    ASSERT_TRUE(JtBase::splitAddress(c.address, false, &set, &group, &name));
    const cfg::MCSSet now = stored(set);
    const auto& value = now.paramGroups.at(group == "general" ? std::string() : group).at(name);
    ASSERT_TRUE(std::holds_alternative<double>(value)) << c.address;
    EXPECT_NEAR(std::get<double>(value), c.si, 1e-12) << c.address;

    const Answer r = c.readUnit ? readWith(c.address, paramValue({.name = name.c_str(), .unit = c.readUnit}))
                                : read(c.address);
    ASSERT_EQ(r.result, dl::DL_OK) << c.address << ": " << diag(r.value).text;
    const auto* back = rootOf<fbt::KinCfgJntTrafoSingleParam>(r.value);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name()->str(), name);
    EXPECT_NEAR(back->value_double(), c.readBack, 1e-9) << c.address;
    if (c.answeredUnit) {
      ASSERT_NE(back->unit(), nullptr) << c.address;
      EXPECT_EQ(back->unit()->str(), c.answeredUnit) << c.address;
    } else {
      EXPECT_EQ(back->unit(), nullptr) << c.address;
    }
  }
  // A request for another parameter's name is not used.
  const Answer other = readWith(sc + "l1", paramValue({.name = "l2", .unit = "m"}));
  ASSERT_EQ(other.result, dl::DL_OK);
  EXPECT_EQ(rootOf<fbt::KinCfgJntTrafoSingleParam>(other.value)->unit()->str(), linearUri);
  // Without a requested unit a value of either kind has no configured one.
  const Answer either = read(mcs + "/SE/param/groups/geometry/either");
  EXPECT_EQ(either.result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diag(either.value).text,
            "Default unit object type linear do not match with expected unit object type linear+rotational (from the "
            "description)");
}

TEST_F(KinMcsCfgTest, GeneralGroupIsGeneralInAddressesAndTheEmptyKeyInTheSet) {
  newSet("S1", "FixtureTrafo");
  const std::string g = mcs + "/S1/param/groups/general";
  ASSERT_EQ(write(g + "/count", paramValue({.i = 7})).result, dl::DL_OK);
  ASSERT_EQ(write(g + "/label", paramValue({.s = "tool"})).result, dl::DL_OK);
  const cfg::MCSSet set = stored("S1");
  EXPECT_EQ(std::get<std::int64_t>(set.paramGroups.at("").at("count")), 7);
  EXPECT_EQ(std::get<std::string>(set.paramGroups.at("").at("label")), "tool");
  EXPECT_EQ(set.paramGroups.count("general"), 0u);

  const Answer group = read(g);
  ASSERT_EQ(group.result, dl::DL_OK) << diag(group.value).text;
  const auto* table = rootOf<fbt::KinCfgJntTrafoParamGroup>(group.value);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->name()->str(), "general");
  ASSERT_EQ(table->param()->size(), 3u);
  EXPECT_EQ(table->param()->Get(0)->name()->str(), "count");
  EXPECT_EQ(table->param()->Get(0)->value_integer(), 7);
  EXPECT_EQ(table->param()->Get(1)->name()->str(), "gain");
  EXPECT_EQ(table->param()->Get(2)->value_string()->str(), "tool");

  // Groups in the order of first appearance, the general group last.
  const Answer all = read(mcs + "/S1/param/groups");
  ASSERT_EQ(all.result, dl::DL_OK) << diag(all.value).text;
  const auto* groups = rootOf<fbt::KinCfgJntTrafoAllParamGrps>(all.value)->groups();
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ(groups->Get(0)->name()->str(), "geometry");
  EXPECT_EQ(groups->Get(1)->name()->str(), "general");
  // Browsing a collection reaches the node of its children.
  const Answer names = browse(mcs + "/S1/param/groups");
  ASSERT_EQ(names.result, dl::DL_OK);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(strings(names.value)), (std::vector<std::string>{"general", "geometry"}));
  const Answer params = browse(g);
  ASSERT_EQ(params.result, dl::DL_OK);
  EXPECT_EQ(sorted(strings(params.value)), (std::vector<std::string>{"count", "gain", "label"}));

  // A group written whole, by the group's name.
  ASSERT_EQ(write(g, groupValue("general", {{.name = "gain", .d = 1.5}, {.name = "count", .i = 2}})).result, dl::DL_OK);
  EXPECT_EQ(std::get<double>(stored("S1").paramGroups.at("").at("gain")), 1.5);
  const Answer wrongName = write(g, groupValue("geometry", {{.name = "gain", .d = 1.0}}));
  EXPECT_EQ(diag(wrongName.value).text, "Invalid group name in flatbuffer, expected: general");
}

TEST_F(KinMcsCfgTest, ParameterRefusalsAnswerOnceAndChangeNothing) {
  newSet("S1", "FixtureTrafo");
  // A set naming a transformation the factory does not know.
  newSet("Gone", "GoneTrafo");
  const cfg::MCSSet before = stored("S1");
  const std::string g = mcs + "/S1/param/groups/";
  struct Case {
    const char* what;
    std::string address;
    bool write;
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unknown group", g + "nogroup/x", true, paramValue({.d = 1.0}), dl::DL_INVALID_ADDRESS,
       "Invalid address: " + g + "nogroup/x"},
      {"unknown parameter", g + "geometry/l9", false, dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Invalid address: " + g + "geometry/l9"},
      {"string to a double", g + "geometry/len", true, paramValue({.s = "12"}), dl::DL_OK, ""},
      {"double to a string", g + "general/label", true, paramValue({.d = 2.0}), dl::DL_INVALID_VALUE,
       "The given value cannot be written because the description type is STRING."},
      {"other name", g + "geometry/len", true, paramValue({.name = "angle", .d = 2.0}), dl::DL_INVALID_VALUE,
       "Invalid parameter name: len"},
      {"unit no uri", g + "geometry/len", true, paramValue({.d = 2.0, .unit = "millimeter"}), dl::DL_INVALID_VALUE,
       "Invalid unit: millimeter"},
      {"velocity for a length", g + "geometry/len", true, paramValue({.d = 2.0, .unit = "mm-per-s"}),
       dl::DL_INVALID_VALUE,
       "Unit mm-per-s does not match the unitObjType=linear and valueType=position+length of the description."},
      {"rotational for a linear", g + "geometry/len", true, paramValue({.d = 2.0, .unit = "deg"}),
       dl::DL_INVALID_VALUE,
       "Unit deg does not match the unitObjType=linear and valueType=position+length of the description."},
      {"unit on a read", g + "geometry/len", false, paramValue({.name = "len", .unit = "xyz"}), dl::DL_INVALID_VALUE,
       "Invalid unit: xyz"},
      {"not a number", g + "geometry/len", true, paramValue({.d = std::nan(""), .unit = "mm"}),
       dl::DL_SUBMODULE_FAILURE, "Invalid value nan for len given (is not a number)"},
      {"infinite", g + "general/gain", true, paramValue({.d = std::numeric_limits<double>::infinity()}),
       dl::DL_SUBMODULE_FAILURE, "Invalid value inf for gain given (is infinite)"},
      {"not registered", mcs + "/Gone/param/groups/geometry/len", false, dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Invalid address: " + mcs + "/Gone/param/groups/geometry/len"},
      {"unknown set", mcs + "/None/param/groups/geometry/len", false, dl::Variant(), dl::DL_INVALID_ADDRESS,
       "Unknown set: None"},
      {"unknown kinematics", "motion/kin/K9/cfg/coord-systems/mcs/S1/param/groups/geometry/len", false, dl::Variant(),
       dl::DL_INVALID_ADDRESS,
       "Can't find kinematics with address motion/kin/K9/cfg/coord-systems/mcs/S1/param/groups/geometry/len"},
      {"not flatbuffers", g + "geometry/len", true, text("1.0"), dl::DL_TYPE_MISMATCH, "Invalid data"},
      {"group not described", g + "axes_coupling", true, groupValue("axes_coupling", {}), dl::DL_INVALID_HANDLE,
       "Unknown parameter group: axes_coupling"},
      {"parameter not in group", g + "geometry", true, groupValue("geometry", {{.name = "gain", .d = 1.0}}),
       dl::DL_INVALID_VALUE, "Parameter 'gain' does not exist in group 'geometry'"},
  };
  // Straight at the node objects, counting the answers.
  pn::NodeCfgKinJntTrafoSingleParam single(provider.get());
  pn::NodeCfgKinJntTrafoParamGrp group(provider.get());
  for (const auto& c : cases) {
    int answers = 0;
    dl::DlResult result = dl::DL_OK;
    std::string answered;
    const auto callback = [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      result = r;
      answered = v != nullptr && r != dl::DL_OK ? diag(*v).text : "";
    };
    std::string set;
    std::string grp;
    std::string name;
    JtBase::splitAddress(c.address, false, &set, &grp, &name);
    pn::NodeCfgKinJntTrafoBase& node = name.empty() ? static_cast<JtBase&>(group) : single;
    if (c.write) {
      node.onWrite(c.address, &c.value, callback);
    } else {
      node.onRead(c.address, c.value.getType() == dl::VariantType::FLATBUFFERS ? &c.value : nullptr, callback);
    }
    EXPECT_EQ(answers, 1) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(answered, c.text) << c.what;
    }
  }
  // The string written to the double left a double of 0 (absent value);
  // nothing else changed, and no entry of another kind appeared.
  cfg::MCSSet after = stored("S1");
  ASSERT_TRUE(std::holds_alternative<double>(after.paramGroups.at("geometry").at("len")));
  EXPECT_EQ(std::get<double>(after.paramGroups.at("geometry").at("len")), 0.0);
  EXPECT_EQ(after.paramGroups, before.paramGroups);
  EXPECT_EQ(after.paramGroups.count("nogroup"), 0u);
}

// A parameter has no range of its own beyond being a number: large finite
// values are the transformation's to judge, in either direction of the
// unit conversion.
TEST_F(KinMcsCfgTest, LargeFiniteParameterValuesAreStored) {
  newSet("S1", "FixtureTrafo");
  const std::string g = mcs + "/S1/param/groups/";
  const struct {
    std::string address;
    double written;
    const char* unit;
    double si;
  } cases[] = {
      {g + "general/gain", 1e16, nullptr, 1e16},
      {g + "general/gain", -3e20, nullptr, -3e20},
      {g + "geometry/len", 2e15, "m", 2e15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const Answer w = write(c.address, paramValue({.d = c.written, .unit = c.unit}));
    ASSERT_EQ(w.result, dl::DL_OK) << diag(w.value).text;
    std::string set;
    std::string grp;
    std::string name;
    JtBase::splitAddress(c.address, false, &set, &grp, &name);
    const std::string key = grp == "general" ? "" : grp;
    EXPECT_DOUBLE_EQ(std::get<double>(stored("S1").paramGroups.at(key).at(name)), c.si);
  }
}

// A read answers the kind of the stored value: a double that a set holds
// under a description of another kind is answered as stored, not as 0.
TEST_F(KinMcsCfgTest, AReadAnswersTheStoredValueByItsOwnKind) {
  newSet("S1", "FixtureTrafo");
  pn::NodeCfgKinJntTrafoSingleParam node(provider.get());
  const struct {
    const char* param;
    jt::ParamValue stored;
    double answeredDouble;
  } cases[] = {
      {"count", jt::ParamValue{2.5}, 2.5},
      {"label", jt::ParamValue{-1.25}, -1.25},
      {"gain", jt::ParamValue{4.0}, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    cfg::MCSSet set = stored("S1");
    set.paramGroups[""][c.param] = c.stored;
    int answers = 0;
    const auto callback = [&](dl::DlResult, const dl::Variant*) { ++answers; };
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<fbt::KinCfgJntTrafoSingleParam> out;
    ASSERT_TRUE(node.createFB(mcs + "/S1/param/groups/general/" + c.param, fbb, "", c.param, set, out, nullptr,
                              callback));
    fbb.Finish(out);
    EXPECT_EQ(answers, 0);
    const auto* t = flatbuffers::GetRoot<fbt::KinCfgJntTrafoSingleParam>(fbb.GetBufferPointer());
    EXPECT_EQ(t->name()->str(), c.param);
    EXPECT_DOUBLE_EQ(t->value_double(), c.answeredDouble);
    EXPECT_EQ(t->value_string(), nullptr);
    EXPECT_EQ(t->unit(), nullptr) << "unitless descriptions carry no unit";
  }
}

TEST_F(KinMcsCfgTest, WithoutTheObjectFactoryEveryNodeAnswersTheMissingInterface) {
  newSet("S1", "FixtureTrafo");
  pn::ExtDepMgr::getInstance()->setObjFactory(nullptr);
  pn::NodeCfgKinJntTrafoAllSets all(provider.get());
  pn::NodeCfgKinJntTrafoSet set(provider.get());
  pn::NodeCfgKinJntTrafoParam params(provider.get());
  pn::NodeCfgKinJntTrafoParamGrp group(provider.get());
  pn::NodeCfgKinJntTrafoSingleParam single(provider.get());
  const std::vector<std::pair<JtBase*, std::string>> nodes = {
      {&all, mcs},
      {&set, mcs + "/S1"},
      {&params, mcs + "/S1/param"},
      {&group, mcs + "/S1/param/groups/general"},
      {&single, mcs + "/S1/param/groups/general/gain"}};
  for (const auto& [node, address] : nodes) {
    int answers = 0;
    Diag d;
    dl::DlResult result = dl::DL_OK;
    node->onRead(address, nullptr, [&](dl::DlResult r, const dl::Variant* v) {
      ++answers;
      result = r;
      if (v != nullptr) d = diag(*v);
    });
    EXPECT_EQ(answers, 1) << address;
    EXPECT_EQ(result, dl::DL_INVALID_HANDLE) << address;
    EXPECT_EQ(d.main, 0x090F2040u) << address;
    EXPECT_EQ(d.detail, 0x0C560270u) << address;
  }
  pn::ExtDepMgr::getInstance()->setObjFactory(kernel->system.getObjFactory());
}

// ------------------------------------------------------- axis assignment

TEST_F(KinMcsCfgTest, AxisAssignmentTable) {
  newSet("S1", "FixtureTrafo");
  newSet("N", "NoTrafo");
  const std::string a = mcs + "/S1/param/axis-assignment";
  struct Case {
    const char* what;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    const char* text;
    std::map<std::string, std::uint32_t> stored;
  };
  const std::vector<Case> cases = {
      {"two", a, assignValue({{"J2", 3}, {"J1", 0}}), dl::DL_OK, "", {{"J1", 0}, {"J2", 3}}},
      {"duplicate keeps the last", a, assignValue({{"J1", 4}, {"J1", 5}}), dl::DL_OK, "", {{"J1", 5}}},
      {"absent index is 0", a, assignValue({{"J2", std::nullopt}}), dl::DL_OK, "", {{"J2", 0}}},
      {"unknown axis", a, assignValue({{"J1", 1}, {"J2", 2}, {"J1", 1}, {"X", 1}}), dl::DL_INVALID_VALUE,
       "Unknown axis name in assignment 3: X", {{"J2", 0}}},
      {"missing name", a, assignValue({{nullptr, 1}}), dl::DL_INVALID_VALUE, "Axis name missing in assignment 0",
       {{"J2", 0}}},
      {"empty list", a, assignValue({}), dl::DL_OK, "", {}},
      {"no list", a, assignValue({{"J1", 1}}, false), dl::DL_OK, "", {}},
      {"unknown transformation", mcs + "/N/param/axis-assignment", assignValue({{"J1", 1}}), dl::DL_INVALID_VALUE,
       "Unknown axis name in assignment 0: J1", {}},
  };
  for (const auto& c : cases) {
    const Answer w = write(c.address, c.value);
    EXPECT_EQ(w.result, c.result) << c.what << ": " << diag(w.value).text;
    if (c.result != dl::DL_OK) {
      EXPECT_EQ(diag(w.value).text, c.text) << c.what;
    }
    std::string set;
    JtBase::splitAddress(c.address, false, &set, nullptr, nullptr);
    EXPECT_EQ(stored(set).axisAssignment, c.stored) << c.what;
  }
  // Index 0 reads back without acsIndex; names ascending.
  ASSERT_EQ(write(a, assignValue({{"J2", 7}, {"J1", 0}})).result, dl::DL_OK);
  const Answer r = read(a);
  ASSERT_EQ(r.result, dl::DL_OK);
  const auto* list = rootOf<fbt::KinCfgJntTrafoAxisAssignment>(r.value)->assignments();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->Get(0)->axisName()->str(), "J1");
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(list->Get(0))
                   ->CheckField(fbt::KinCfgJntTrafoSingleAxisAssignment::VT_ACSINDEX));
  EXPECT_EQ(list->Get(1)->acsIndex(), 7);
  // An empty assignment reads as a present, empty list.
  ASSERT_EQ(write(a, assignValue({})).result, dl::DL_OK);
  const Answer emptyRead = read(a);
  const auto* none = rootOf<fbt::KinCfgJntTrafoAxisAssignment>(emptyRead.value);
  ASSERT_NE(none->assignments(), nullptr);
  EXPECT_EQ(none->assignments()->size(), 0u);
}

TEST_F(KinMcsCfgTest, AnIndexBeyondTheSixteenSlotsIsAnInvalidSet) {
  newSet("SC", "Scara_LinearAxisBase");
  for (const char* arm : {"l1", "l2"}) {
    ASSERT_EQ(write(mcs + "/SC/param/groups/geometry/" + arm, paramValue({.d = 0.3, .unit = "m"})).result, dl::DL_OK);
  }
  ASSERT_EQ(write(mcs + "/SC/param/axis-assignment", assignValue({{"Rot1", 0}, {"Rot2", 200}})).result, dl::DL_OK);
  EXPECT_EQ(stored("SC").axisAssignment.at("Rot2"), 200u) << "stored as written";
  // The kinematics' check of its sets finds the index out of range.
  data::KinJointTrafoData check;
  data::KinJointTrafoDataTestAccess::setLookups(check, kernel->system.getObjFactory(),
                                                kernel->system.getObjectManager());
  check.checkForUnambiguousCfg(*kernel->kin("K1")->getKinCfg(), "K1");
  std::unique_ptr<IDiagCollector> findings(check.getCheckErrorsJointTrafo());
  ASSERT_NE(findings, nullptr);
  bool reported = false;
  for (const auto& d : findings->getAllDiag()) {
    if (d.detailedCode == 0x0C5602B8u && d.text.find("index 200") != std::string::npos) reported = true;
  }
  EXPECT_TRUE(reported);
}

// ------------------------------------------------------------ axis offsets

TEST_F(KinMcsCfgTest, AxisOffsetsInTheAxesUnitsAndTheirRefusals) {
  newSet("S1", "FixtureTrafo");
  const std::string o = mcs + "/S1/param/axis-offsets";
  const Unit a1Unit = kernel->axis("A1")->getAxsCfg()->getUnitCfg()->getUnit(UnitValueType::POSITION);
  double factor = 0.0;
  ASSERT_TRUE(UnitHelper::findFactor(a1Unit, factor));

  ASSERT_EQ(write(o, offsetsValue({{"A1", 2.0, nullptr}, {"A2", 5.0, "mm"}, {"A2", 0.0, "mm"}})).result, dl::DL_OK);
  EXPECT_NEAR(stored("S1").axisOffsets.at("A1"), 2.0 * factor, 1e-12);
  EXPECT_EQ(stored("S1").axisOffsets.at("A2"), 0.0) << "the later entry";

  // Read back in the configured unit, and A1 in a requested one.
  Answer r = read(o);
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  auto* list = rootOf<fbt::KinCfgJntTrafoAxisOffsets>(r.value)->offsets();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_NEAR(list->Get(0)->zeroOffset(), 2.0, 1e-12);
  EXPECT_TRUE(list->Get(0)->axisExists());
  EXPECT_EQ(list->Get(0)->unit()->str(), UnitHelper::unitToString(a1Unit));
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(list->Get(1))
                   ->CheckField(fbt::KinCfgJntTrafoSingleAxisOffset::VT_ZEROOFFSET));
  EXPECT_NE(list->Get(1)->unit(), nullptr);
  r = readWith(o, offsetsValue({{"A1", 0.0, "um"}}));
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  list = rootOf<fbt::KinCfgJntTrafoAxisOffsets>(r.value)->offsets();
  EXPECT_NEAR(list->Get(0)->zeroOffset(), 2.0 * factor * 1e6, 1e-6);
  EXPECT_EQ(list->Get(0)->unit()->str(), "um");
  const Answer badRequest = readWith(o, offsetsValue({{"A1", 0.0, "parsec"}}));
  EXPECT_EQ(badRequest.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(diag(badRequest.value).text, "unsupported unit parsec given");
  EXPECT_EQ(readWith(o, text("x")).result, dl::DL_TYPE_MISMATCH);

  const auto before = stored("S1").axisOffsets;
  struct Case {
    std::vector<Offset> entries;
    dl::DlResult result;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {{{"A1", 1.0, nullptr}, {"A2", nan, "mm"}}, dl::DL_SUBMODULE_FAILURE, "Invalid value nan for zeroOffset given"},
      {{{"A1", inf, nullptr}}, dl::DL_SUBMODULE_FAILURE, "Invalid value inf for zeroOffset given"},
      {{{"A1", -inf, nullptr}}, dl::DL_SUBMODULE_FAILURE, "Invalid value -inf for zeroOffset given"},
      {{{"A1", 1e16, "mm"}}, dl::DL_SUBMODULE_FAILURE, "Invalid value 10000000000000000.000000 for zeroOffset given"},
      {{{"A1", 2e15, "m"}}, dl::DL_SUBMODULE_FAILURE, "Invalid value 2000000000000000.000000 for zeroOffset given"},
      {{{"A1", 1.0, "deg"}}, dl::DL_SUBMODULE_FAILURE, "Invalid unit degree (deg) given"},
      {{{"A1", 1.0, "mm/s"}}, dl::DL_SUBMODULE_FAILURE, "Invalid unit"},
      {{{"A1", 1.0, "nounit"}}, dl::DL_SUBMODULE_FAILURE, "Unsupported unit nounit given"},
      {{{"A1", 1.0, nullptr}, {"K1", 1.0, nullptr}}, dl::DL_INVALID_VALUE, "Axis K1 in axis offset 1 does not exists"},
      {{{nullptr, 1.0, nullptr}}, dl::DL_INVALID_VALUE, "Axis name missing in axis offset 0"},
  };
  for (const auto& c : cases) {
    const Answer w = write(o, offsetsValue(c.entries));
    EXPECT_EQ(w.result, c.result) << c.text;
    EXPECT_EQ(diag(w.value).text.rfind(c.text, 0), 0u) << diag(w.value).text;
    EXPECT_EQ(stored("S1").axisOffsets, before) << c.text;
  }
  ASSERT_EQ(write(o, offsetsValue({})).result, dl::DL_OK);
  EXPECT_TRUE(stored("S1").axisOffsets.empty());
  const Answer emptyRead = read(o);
  const auto* empty = rootOf<fbt::KinCfgJntTrafoAxisOffsets>(emptyRead.value);
  ASSERT_NE(empty->offsets(), nullptr);
  EXPECT_EQ(empty->offsets()->size(), 0u);
}

TEST_F(KinMcsCfgTest, AllParametersApplyAssignmentOffsetsAndGroupsInThatOrder) {
  newSet("S1", "FixtureTrafo");
  const std::string p = mcs + "/S1/param";
  const auto allParam = [](const std::vector<Assign>* assign, const std::vector<Offset>* offsets,
                           const char* groupName, const std::vector<P>& params) {
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<fbt::KinCfgJntTrafoAxisAssignment> a;
    if (assign != nullptr) {
      std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleAxisAssignment>> list;
      for (const auto& e : *assign) {
        list.push_back(fbt::CreateKinCfgJntTrafoSingleAxisAssignmentDirect(fbb, e.name, e.index.value_or(0)));
      }
      a = fbt::CreateKinCfgJntTrafoAxisAssignment(fbb, fbb.CreateVector(list));
    }
    const auto o = offsets != nullptr ? offsetsTable(fbb, *offsets) : 0;
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::KinCfgJntTrafoParamGroup>>> g;
    if (groupName != nullptr) {
      std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSingleParam>> list;
      for (const auto& e : params) list.push_back(param(fbb, e));
      const std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoParamGroup>> groups = {
          fbt::CreateKinCfgJntTrafoParamGroup(fbb, fbb.CreateString(groupName), fbb.CreateVector(list))};
      g = fbb.CreateVector(groups);
    }
    fbb.Finish(fbt::CreateKinCfgJntTrafoAllParam(fbb, a, g, o));
    return fbValue(fbb);
  };
  const std::vector<Assign> goodAssign = {{"J1", 1}};
  const std::vector<Assign> badAssign = {{"Nope", 1}};
  const std::vector<Offset> goodOffsets = {{"A1", 0.5, "m"}};
  const std::vector<Offset> badOffsets = {{"Nope", 0.5, "m"}};
  struct Case {
    const char* what;
    dl::Variant value;
    const char* text;
    bool assigned;
    bool offset;
  };
  const std::vector<Case> cases = {
      {"assignment refused", allParam(&badAssign, &goodOffsets, "general", {{.name = "gain", .d = 2.0}}),
       "Unknown axis name in assignment 0: Nope", false, false},
      {"offsets refused", allParam(&goodAssign, &badOffsets, "general", {{.name = "gain", .d = 2.0}}),
       "Axis Nope in axis offset 0 does not exists", true, false},
      {"groups refused", allParam(&goodAssign, &goodOffsets, "general", {{.name = "nope", .d = 2.0}}),
       "Parameter 'nope' does not exist in group 'general'", true, true},
  };
  pn::NodeCfgKinJntTrafoParam node(provider.get());
  for (const auto& c : cases) {
    cfg::MCSSet reset = stored("S1");
    reset.axisAssignment.clear();
    reset.axisOffsets.clear();
    ASSERT_FALSE(isMotionFailure(store().setJntTrafoSet("S1", reset)));
    int answers = 0;
    std::string text;
    node.onWrite(p, &c.value, [&](dl::DlResult, const dl::Variant* v) {
      ++answers;
      if (v != nullptr) text = diag(*v).text;
    });
    EXPECT_EQ(answers, 1) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(stored("S1").axisAssignment.count("J1"), c.assigned ? 1u : 0u) << c.what;
    EXPECT_EQ(stored("S1").axisOffsets.count("A1"), c.offset ? 1u : 0u) << c.what;
    EXPECT_EQ(std::get<double>(stored("S1").paramGroups.at("").at("gain")), 0.0) << c.what;
  }
  // Only the offsets given: the rest stays.
  ASSERT_EQ(write(p, allParam(nullptr, &goodOffsets, nullptr, {})).result, dl::DL_OK);
  EXPECT_EQ(stored("S1").axisAssignment.count("J1"), 1u);
  EXPECT_DOUBLE_EQ(stored("S1").axisOffsets.at("A1"), 0.5);
}

// --------------------------------------------------------- state, bad data

TEST_F(KinMcsCfgTest, EveryWriteIsRefusedInRunningAndTheSetStays) {
  newSet("S1", "FixtureTrafo");
  ASSERT_EQ(write(mcs + "/S1/param/axis-assignment", assignValue({{"J1", 1}})).result, dl::DL_OK);
  const cfg::MCSSet before = stored("S1");
  toRunning();
  flatbuffers::FlatBufferBuilder setFbb;
  setFbb.Finish(setTable(setFbb, "S1", "FixtureTrafo", {{"J1", 2}}));
  flatbuffers::FlatBufferBuilder allFbb;
  {
    const std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets = {setTable(allFbb, "S9", "FixtureTrafo")};
    allFbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(allFbb, allFbb.CreateVector(sets)));
  }
  // The state refuses the first set before its transformation is looked at.
  flatbuffers::FlatBufferBuilder unknownFbb;
  {
    const std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets = {setTable(unknownFbb, "S9", "NoSuchTrafo")};
    unknownFbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(unknownFbb, unknownFbb.CreateVector(sets)));
  }
  struct Case {
    std::string address;
    dl::Variant value;
    const char* text;
    std::uint32_t main;
  };
  const std::vector<Case> cases = {
      {mcs + "/S1/param/groups/geometry/len", paramValue({.d = 1.0, .unit = "mm"}),
       "Parameter of joint trafo can be changed only in state CONFIG", 0x090F0053},
      {mcs + "/S1/param/groups/general", groupValue("general", {{.name = "gain", .d = 1.0}}),
       "Parameter of joint trafo can be changed only in state CONFIG", 0x090F0053},
      {mcs + "/S1/param/axis-assignment", assignValue({{"J2", 1}}),
       "Axis assignment for trafo can be changed only in state CONFIG", 0x090F0052},
      {mcs + "/S1/param/axis-offsets", offsetsValue({{"A1", 1.0, nullptr}}),
       "Axis offsets for trafo can be changed only in state CONFIG", 0x090F0052},
      {mcs + "/S1", fbValue(setFbb), "Parameter joint trafo name can be changed only in state CONFIG", 0x090F0053},
      {mcs + "/S1/jnt-trafo", text("Cartesian_XY"), nullptr, 0},
      {mcs, fbValue(allFbb), "Parameter can be changed only in state CONFIG", 0x090F0053},
      {mcs, fbValue(unknownFbb), "Parameter can be changed only in state CONFIG", 0x090F0053},
      {mcs + "/S2", text("S2"), nullptr, 0},
  };
  for (const auto& c : cases) {
    const Answer w = c.address.ends_with("/S2") ? create(c.address, c.value) : write(c.address, c.value);
    EXPECT_NE(w.result, dl::DL_OK) << c.address;
    if (c.text) {
      const Diag d = diag(w.value);
      EXPECT_EQ(d.text, c.text) << c.address;
      EXPECT_EQ(d.main, c.main) << c.address;
      EXPECT_EQ(d.detail, 0x0C570100u) << c.address;
    }
    const cfg::MCSSet after = stored("S1");
    EXPECT_EQ(after.jntTrafo, before.jntTrafo) << c.address;
    EXPECT_EQ(after.paramGroups, before.paramGroups) << c.address;
    EXPECT_EQ(after.axisAssignment, before.axisAssignment) << c.address;
    EXPECT_EQ(after.axisOffsets, before.axisOffsets) << c.address;
  }
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"S1"});
  EXPECT_EQ(remove(mcs + "/S1").result, dl::DL_SUBMODULE_FAILURE);
  // The user-interface text is never refused; a write without sets still
  // applies the switches.
  EXPECT_EQ(write(mcs + "/S1/ui-data", text("ui")).result, dl::DL_OK);
  flatbuffers::FlatBufferBuilder sw;
  fbt::KinCfgJntTrafoAllSetsBuilder b(sw);
  b.add_useKinAxesFallback(false);
  sw.Finish(b.Finish());
  EXPECT_EQ(write(mcs, fbValue(sw)).result, dl::DL_OK);
  EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint32_t>(
                cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES),
            0u);
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"S1"}) << "the store keeps its sets in Running";
  // An empty list of sets names none to add: the switches are applied and
  // the store keeps its sets.
  flatbuffers::FlatBufferBuilder none;
  {
    const std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets;
    const auto list = none.CreateVector(sets);
    none.Finish(fbt::CreateKinCfgJntTrafoAllSets(none, list, false));
  }
  EXPECT_EQ(write(mcs, fbValue(none)).result, dl::DL_OK);
  EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint32_t>(
                cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION),
            0u);
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"S1"});
}

TEST_F(KinMcsCfgTest, WrittenValuesThatAreNoValidTableChangeNothing) {
  newSet("S1", "FixtureTrafo");
  const cfg::MCSSet before = stored("S1");
  // 12 bytes and more, but a root offset outside the data, not aligned or
  // zero; a table nested deeper than 64 levels (a set inside a set's
  // parameter table is not possible, so a long chain of vectors of tables
  // is made from raw bytes below).
  std::vector<dl::Variant> bad = {text("x"), raw({1, 2, 3}), raw({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                  raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), raw({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                  dl::Variant()};
  {
    // A group whose parameter table's vtable lies outside the buffer.
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(fbt::CreateKinCfgJntTrafoParamGroupDirect(fbb, "general"));
    std::vector<std::uint8_t> bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
    bytes.resize(bytes.size() - 4);
    bad.push_back(raw(bytes));
  }
  const std::vector<std::string> addresses = {
      mcs, mcs + "/S1", mcs + "/S1/param", mcs + "/S1/param/axis-assignment", mcs + "/S1/param/axis-offsets",
      mcs + "/S1/param/groups", mcs + "/S1/param/groups/general", mcs + "/S1/param/groups/general/gain"};
  for (const auto& address : addresses) {
    for (std::size_t i = 0; i < bad.size(); ++i) {
      const Answer w = write(address, bad[i]);
      EXPECT_NE(w.result, dl::DL_OK) << address << " #" << i;
      if (bad[i].getType() == dl::VariantType::FLATBUFFERS || bad[i].getType() == dl::VariantType::STRING) {
        EXPECT_EQ(w.result, dl::DL_TYPE_MISMATCH) << address << " #" << i;
        EXPECT_EQ(diag(w.value).text, "Invalid data") << address << " #" << i;
      }
    }
    // A read request that does not verify is never used.
    if (!address.ends_with("/axis-offsets") && !address.ends_with("/axis-assignment")) {
      const Answer r = readWith(address, raw({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(r.result, dl::DL_TYPE_MISMATCH) << address;
    }
  }
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"S1"});
  EXPECT_EQ(stored("S1").paramGroups, before.paramGroups);
}

// ---------------------------------------------------------------- all sets

TEST_F(KinMcsCfgTest, AllSetsRoundTripToASecondKinematics) {
  newSet("b", "Scara_LinearAxisBase");
  newSet("a", "FixtureTrafo");
  const std::string groups = mcs + "/a/param/groups/";
  ASSERT_EQ(write(groups + "geometry/len", paramValue({.d = 12.5, .unit = "mm"})).result, dl::DL_OK);
  ASSERT_EQ(write(groups + "geometry/angle", paramValue({.d = 30.0, .unit = "deg"})).result, dl::DL_OK);
  ASSERT_EQ(write(groups + "general/count", paramValue({.i = -3})).result, dl::DL_OK);
  ASSERT_EQ(write(groups + "general/label", paramValue({.s = "x"})).result, dl::DL_OK);
  ASSERT_EQ(write(mcs + "/a/param/axis-assignment", assignValue({{"J1", 2}, {"J2", 0}})).result, dl::DL_OK);
  ASSERT_EQ(write(mcs + "/a/param/axis-offsets", offsetsValue({{"A1", 1.5, nullptr}, {"A2", 0.0, nullptr}})).result,
            dl::DL_OK);
  ASSERT_EQ(write(mcs + "/b/ui-data", text("{\"k\":1}")).result, dl::DL_OK);
  ASSERT_EQ(write(mcs + "/b/param/groups/geometry/l1", paramValue({.d = 300.0, .unit = "mm"})).result, dl::DL_OK);
  kernel->kin("K1")->getKinCfg()->getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION,
                                                         std::uint32_t{0});

  // Read and written over the broker's ipc endpoint.
  std::unique_ptr<dl::IClient> ipc(
      dlSystem->factory()->createClient(ipcFrontend()));
  ASSERT_NE(ipc, nullptr);
  Answer r;
  for (int i = 0; i < 400; ++i) {
    r.result = ipc->readSync(mcs, &r.value, "");
    if (r.result == dl::DL_OK) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  const auto* all = rootOf<fbt::KinCfgJntTrafoAllSets>(r.value);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->sets()->size(), 2u);
  EXPECT_EQ(all->sets()->Get(0)->name()->str(), "a");
  EXPECT_FALSE(all->useAxisTrafoFallback());
  EXPECT_TRUE(all->useKinAxesFallback());

  dl::Variant written = r.value;
  ASSERT_EQ(ipc->writeSync(mcs2, &written, ""), dl::DL_OK) << diag(written).text;
  for (const char* name : {"a", "b"}) {
    const cfg::MCSSet one = stored(name, "K1");
    const cfg::MCSSet two = stored(name, "K2");
    EXPECT_EQ(two.jntTrafo, one.jntTrafo) << name;
    EXPECT_EQ(two.paramGroups, one.paramGroups) << name;
    EXPECT_EQ(two.axisAssignment, one.axisAssignment) << name;
    EXPECT_EQ(two.axisOffsets, one.axisOffsets) << name;
    EXPECT_EQ(two.uiData, one.uiData) << name;
  }
  const auto& items = kernel->kin("K2")->getKinCfg()->getFlatItems();
  EXPECT_EQ(items.getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION), 0u);
  EXPECT_EQ(items.getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES), 1u);
  const Answer back = read(mcs2);
  ASSERT_EQ(back.result, dl::DL_OK);
  ASSERT_EQ(back.value.getSize(), r.value.getSize());
  EXPECT_EQ(std::memcmp(back.value.getData(), r.value.getData(), r.value.getSize()), 0) << "every field equal";
}

TEST_F(KinMcsCfgTest, AllSetsReadOfANewKinematicsAndWithARequest) {
  Answer r = read(mcs2);
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  const auto* none = rootOf<fbt::KinCfgJntTrafoAllSets>(r.value);
  EXPECT_EQ(none->sets(), nullptr);
  const auto* fields = reinterpret_cast<const flatbuffers::Table*>(none);
  EXPECT_TRUE(fields->CheckField(fbt::KinCfgJntTrafoAllSets::VT_USEAXISTRAFOFALLBACK));
  EXPECT_TRUE(fields->CheckField(fbt::KinCfgJntTrafoAllSets::VT_USEKINAXESFALLBACK));
  EXPECT_TRUE(none->useAxisTrafoFallback() && none->useKinAxesFallback());

  // A request names the unit of an offset of set "a" only under its
  // transformation's name.
  newSet("a", "FixtureTrafo");
  ASSERT_EQ(write(mcs + "/a/param/axis-offsets", offsetsValue({{"A1", 0.001, "m"}})).result, dl::DL_OK);
  for (const char* trafo : {"FixtureTrafo", "Cartesian_XY"}) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto offsets = offsetsTable(fbb, {{"A1", 0.0, "um"}});
    const auto params = fbt::CreateKinCfgJntTrafoAllParam(fbb, 0, 0, offsets);
    const std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets = {
        fbt::CreateKinCfgJntTrafoSetDirect(fbb, "a", trafo, params)};
    fbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(fbb, fbb.CreateVector(sets)));
    r = readWith(mcs, fbValue(fbb));
    ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
    const auto* offset = rootOf<fbt::KinCfgJntTrafoAllSets>(r.value)->sets()->Get(0)->param()->axisOffsets()->offsets();
    const bool requested = std::string(trafo) == "FixtureTrafo";
    EXPECT_EQ(offset->Get(0)->unit()->str() == "um", requested) << trafo;
  }
}

TEST_F(KinMcsCfgTest, AllSetsWriteReplacesEverySetOrKeepsThePreviousOnes) {
  newSet("old", "FixtureTrafo");
  ASSERT_EQ(write(mcs + "/old/param/groups/geometry/len", paramValue({.d = 5.0, .unit = "mm"})).result, dl::DL_OK);
  ASSERT_EQ(write(mcs + "/old/param/axis-assignment", assignValue({{"J1", 3}})).result, dl::DL_OK);
  ASSERT_EQ(write(mcs + "/old/ui-data", text("keep")).result, dl::DL_OK);
  const cfg::MCSSet old = stored("old");

  const auto allSets = [](std::function<void(flatbuffers::FlatBufferBuilder&,
                                             std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>>&)>
                              fill) {
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets;
    fill(fbb, sets);
    fbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(fbb, fbb.CreateVector(sets), false));
    return fbValue(fbb);
  };
  struct Case {
    const char* what;
    dl::Variant value;
    dl::DlResult result;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"duplicate name",
       allSets([](auto& fbb, auto& s) {
         s.push_back(setTable(fbb, "x", "FixtureTrafo"));
         s.push_back(setTable(fbb, "x", "FixtureTrafo"));
       }),
       dl::DL_SUBMODULE_FAILURE, "Parameter can be changed only in state CONFIG"},
      {"unnamed set listed twice",
       allSets([](auto& fbb, auto& s) {
         s.push_back(setTable(fbb, nullptr, "FixtureTrafo"));
         s.push_back(setTable(fbb, "", "FixtureTrafo"));
       }),
       dl::DL_SUBMODULE_FAILURE, "Parameter can be changed only in state CONFIG"},
      {"unknown transformation",
       allSets([](auto& fbb, auto& s) {
         s.push_back(setTable(fbb, "x", "FixtureTrafo"));
         s.push_back(setTable(fbb, "y", "NoSuchTrafo"));
       }),
       dl::DL_INVALID_VALUE, "Unknown joint transformation name: NoSuchTrafo"},
      {"earlier set refused before a later unknown transformation",
       allSets([](auto& fbb, auto& s) {
         s.push_back(setTable(fbb, "x", "FixtureTrafo", {{"Rot1", 1}}));
         s.push_back(setTable(fbb, "y", "NoSuchTrafo"));
       }),
       dl::DL_INVALID_VALUE, "Unknown axis name in assignment 0: Rot1"},
      {"content refused by a later set",
       allSets([](auto& fbb, auto& s) {
         s.push_back(setTable(fbb, "x", "FixtureTrafo", {{"J1", 1}}));
         s.push_back(setTable(fbb, "y", "FixtureTrafo", {{"Rot1", 1}}));
       }),
       dl::DL_INVALID_VALUE, "Unknown axis name in assignment 0: Rot1"},
  };
  for (const auto& c : cases) {
    const Answer w = write(mcs, c.value);
    EXPECT_EQ(w.result, c.result) << c.what;
    EXPECT_EQ(diag(w.value).text, c.text) << c.what;
    ASSERT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"old"}) << c.what;
    const cfg::MCSSet now = stored("old");
    EXPECT_EQ(now.paramGroups, old.paramGroups) << c.what;
    EXPECT_EQ(now.axisAssignment, old.axisAssignment) << c.what;
    EXPECT_EQ(now.uiData, "keep") << c.what;
    EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint32_t>(
                  cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION),
              1u)
        << c.what << ": the switches stay with the sets";
  }
  // A valid table leaves exactly its sets.
  const Answer w = write(mcs, allSets([](auto& fbb, auto& s) {
                           s.push_back(setTable(fbb, "x", "FixtureTrafo"));
                           s.push_back(setTable(fbb, "y", "Cartesian_XZ"));
                         }));
  ASSERT_EQ(w.result, dl::DL_OK) << diag(w.value).text;
  EXPECT_EQ(store().getJntTrafoSetNames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint32_t>(
                cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION),
            0u);
  // The table's names are taken as they are: only a single create checks
  // the naming rules.
  const Answer free = write(mcs, allSets([](auto& fbb, auto& s) { s.push_back(setTable(fbb, "_x", "FixtureTrafo")); }));
  ASSERT_EQ(free.result, dl::DL_OK) << diag(free.value).text;
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"_x"});
  const Answer unnamed = write(mcs, allSets([](auto& fbb, auto& s) { s.push_back(setTable(fbb, nullptr, "FixtureTrafo")); }));
  ASSERT_EQ(unnamed.result, dl::DL_OK) << diag(unnamed.value).text;
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{""});
  // A table without sets, as a kinematics without sets reads, leaves none.
  flatbuffers::FlatBufferBuilder sw;
  sw.ForceDefaults(true);
  fbt::KinCfgJntTrafoAllSetsBuilder b(sw);
  b.add_useAxisTrafoFallback(true);
  sw.Finish(b.Finish());
  const Answer none = write(mcs, fbValue(sw));
  ASSERT_EQ(none.result, dl::DL_OK) << diag(none.value).text;
  EXPECT_TRUE(store().getJntTrafoSetNames().empty());
  EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint32_t>(
                cfg::KinCfgFlatItemsEnum::AUTO_TRAFO_SELECTION),
            1u);
}

TEST_F(KinMcsCfgTest, MemberConvertersOfTheWholeKinematicsNode) {
  newSet("a", "FixtureTrafo");
  pn::NodeCfgKinJntTrafoAllSets node(provider.get());
  int answers = 0;
  const auto callback = [&](dl::DlResult, const dl::Variant*) { ++answers; };
  flatbuffers::FlatBufferBuilder fbb;
  fbb.ForceDefaults(true);
  flatbuffers::Offset<fbt::KinCfgJntTrafoAllSets> out;
  ASSERT_EQ(node.buildFB("motion/kin/K1/cfg", fbb, &store("K1"), nullptr, callback, out), dl::DL_OK);
  fbb.Finish(out);
  const auto* table = flatbuffers::GetRoot<fbt::KinCfgJntTrafoAllSets>(fbb.GetBufferPointer());
  EXPECT_EQ(node.extractFB("motion/kin/K2/cfg", table, &store("K2"), callback), dl::DL_OK);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(store("K2").getJntTrafoSetNames(), std::vector<std::string>{"a"});
  EXPECT_EQ(stored("a", "K2").paramGroups, stored("a", "K1").paramGroups);
}

// A refusal from a later set is answered only once the previous sets are
// back: a caller that looks at the store on the answer sees them whole.
TEST_F(KinMcsCfgTest, ARefusedAllSetsWriteIsAnsweredAfterThePreviousSetsAreBack) {
  newSet("old", "FixtureTrafo");
  pn::NodeCfgKinJntTrafoAllSets node(provider.get());
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets{
      setTable(fbb, "x", "FixtureTrafo", {{"J1", 1}}), setTable(fbb, "y", "FixtureTrafo", {{"Rot1", 1}})};
  fbb.Finish(fbt::CreateKinCfgJntTrafoAllSets(fbb, fbb.CreateVector(sets), false));
  const auto* table = flatbuffers::GetRoot<fbt::KinCfgJntTrafoAllSets>(fbb.GetBufferPointer());
  int answers = 0;
  std::vector<std::string> namesOnAnswer;
  dl::DlResult answered = dl::DL_OK;
  const auto callback = [&](dl::DlResult r, const dl::Variant*) {
    ++answers;
    answered = r;
    namesOnAnswer = store().getJntTrafoSetNames();
  };
  EXPECT_EQ(node.extractFB("motion/kin/K1/cfg", table, &store(), callback), dl::DL_INVALID_VALUE);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answered, dl::DL_INVALID_VALUE);
  EXPECT_EQ(namesOnAnswer, std::vector<std::string>{"old"});
  EXPECT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"old"});
}

// ------------------------------------------- the whole kinematics table

// The sets as part of motion/kin/<kin>/cfg, the table backup and restore
// save and load.
class KinWholeCfgMcsTest : public KinMcsCfgTest {
 protected:
  void providerExtras() override {
    extras = [](pn::IProviderMgr* m) {
      pn::addKinMcsCfgNodes(m);
      m->addNode("motion/kin/*/cfg", makeKinCfgNode(m));
    };
  }
  void SetUp() override {
    KinMcsCfgTest::SetUp();
    newSet("a", "FixtureTrafo");
    newSet("b", "Scara_LinearAxisBase");
    const std::string groups = mcs + "/a/param/groups/";
    ASSERT_EQ(write(groups + "geometry/len", paramValue({.d = 12.5, .unit = "mm"})).result, dl::DL_OK);
    ASSERT_EQ(write(groups + "general/count", paramValue({.i = -3})).result, dl::DL_OK);
    ASSERT_EQ(write(mcs + "/a/param/axis-assignment", assignValue({{"J1", 2}, {"J2", 0}})).result, dl::DL_OK);
    ASSERT_EQ(write(mcs + "/a/param/axis-offsets", offsetsValue({{"A1", 1.5, nullptr}})).result, dl::DL_OK);
    ASSERT_EQ(write(mcs + "/b/ui-data", text("{\"k\":1}")).result, dl::DL_OK);
    ASSERT_EQ(write(mcs + "/b/param/groups/geometry/l1", paramValue({.d = 300.0, .unit = "mm"})).result, dl::DL_OK);
    for (const char* name : {"a", "b"}) saved.emplace_back(name, stored(name));
  }
  // The stored sets equal those of SetUp.
  void expectSetsKept(const char* what, const char* kin = "K1") {
    ASSERT_EQ(store(kin).getJntTrafoSetNames(), (std::vector<std::string>{"a", "b"})) << what;
    for (const auto& [name, set] : saved) {
      const cfg::MCSSet now = stored(name, kin);
      EXPECT_EQ(now.jntTrafo, set.jntTrafo) << what << " " << name;
      EXPECT_EQ(now.paramGroups, set.paramGroups) << what << " " << name;
      EXPECT_EQ(now.axisAssignment, set.axisAssignment) << what << " " << name;
      EXPECT_EQ(now.axisOffsets, set.axisOffsets) << what << " " << name;
      EXPECT_EQ(now.uiData, set.uiData) << what << " " << name;
    }
  }
  std::unique_ptr<fbt::KinCfgT> wholeTable(const std::string& address) {
    const Answer r = read(address);
    EXPECT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
    const auto* table = rootOf<fbt::KinCfg>(r.value);
    return table != nullptr ? std::unique_ptr<fbt::KinCfgT>(table->UnPack()) : nullptr;
  }
  static dl::Variant packedKin(const fbt::KinCfgT& table) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(fbt::KinCfg::Pack(fbb, &table));
    return fbValue(fbb);
  }
  void changeSets() {
    ASSERT_EQ(remove(mcs + "/b").result, dl::DL_OK);
    ASSERT_EQ(write(mcs + "/a/param/groups/geometry/len", paramValue({.d = 99.0, .unit = "mm"})).result, dl::DL_OK);
    ASSERT_EQ(write(mcs + "/a/param/axis-assignment", assignValue({{"J1", 1}})).result, dl::DL_OK);
    kernel->kin("K1")->getKinCfg()->getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES,
                                                           std::uint32_t{1});
  }

  std::vector<std::pair<std::string, cfg::MCSSet>> saved;
  const std::string whole = "motion/kin/K1/cfg";
};

TEST_F(KinWholeCfgMcsTest, ReadWholeCarriesTheSetsAndWritingItBackRestoresThem) {
  kernel->kin("K1")->getKinCfg()->getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES,
                                                         std::uint32_t{0});
  const Answer r = read(whole);
  ASSERT_EQ(r.result, dl::DL_OK) << diag(r.value).text;
  const auto* table = rootOf<fbt::KinCfg>(r.value);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->mcs(), nullptr);
  ASSERT_NE(table->mcs()->sets(), nullptr);
  ASSERT_EQ(table->mcs()->sets()->size(), 2u);
  EXPECT_EQ(table->mcs()->sets()->Get(0)->name()->str(), "a");
  EXPECT_EQ(table->mcs()->sets()->Get(1)->jnt_trafo()->str(), "Scara_LinearAxisBase");
  EXPECT_FALSE(table->mcs()->useKinAxesFallback());

  changeSets();
  dl::Variant back = r.value;
  const Answer w = write(whole, back);
  ASSERT_EQ(w.result, dl::DL_OK) << diag(w.value).text;
  expectSetsKept("written back");
  EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint32_t>(
                cfg::KinCfgFlatItemsEnum::AUTO_AXS_ACTUAL_VALUES),
            0u);
  // The same table makes the same sets on another kinematics.
  ASSERT_EQ(write("motion/kin/K2/cfg", r.value).result, dl::DL_OK);
  expectSetsKept("copied", "K2");

  // A request naming only the sets is answered with them alone.
  fbt::KinCfgT request;
  request.mcs = std::make_unique<fbt::KinCfgJntTrafoAllSetsT>();
  const Answer only = readWith(whole, packedKin(request));
  ASSERT_EQ(only.result, dl::DL_OK) << diag(only.value).text;
  const auto* part = rootOf<fbt::KinCfg>(only.value);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->mcs(), nullptr);
  EXPECT_EQ(part->mcs()->sets()->size(), 2u);
  EXPECT_EQ(part->lim(), nullptr);
  EXPECT_EQ(part->kinAxs(), nullptr);
  // And a request without them leaves them out.
  fbt::KinCfgT other;
  other.lim = std::make_unique<fbt::KinCfgLimitsT>();
  const Answer without = readWith(whole, packedKin(other));
  ASSERT_EQ(without.result, dl::DL_OK) << diag(without.value).text;
  EXPECT_EQ(rootOf<fbt::KinCfg>(without.value)->mcs(), nullptr);
}

TEST_F(KinWholeCfgMcsTest, ABadSetInTheWholeTableLeavesTheStoredSets) {
  struct Case {
    const char* what;
    std::function<void(fbt::KinCfgJntTrafoAllSetsT&)> spoil;
    dl::DlResult result;
    const char* text;
  };
  const auto extra = [](const char* name, const char* trafo) {
    auto set = std::make_unique<fbt::KinCfgJntTrafoSetT>();
    set->name = name;
    set->jnt_trafo = trafo;
    return set;
  };
  const std::vector<Case> cases = {
      // Sets are written in table order, so the bad one comes first.
      {"unknown transformation", [&](auto& t) { t.sets.insert(t.sets.begin(), extra("c", "NoSuchTrafo")); },
       dl::DL_INVALID_VALUE, "Unknown joint transformation name: NoSuchTrafo"},
      {"name listed twice", [&](auto& t) { t.sets.insert(t.sets.begin(), extra("a", "FixtureTrafo")); },
       dl::DL_SUBMODULE_FAILURE, "Parameter can be changed only in state CONFIG"},
  };
  const std::unique_ptr<fbt::KinCfgT> good = wholeTable(whole);
  ASSERT_NE(good, nullptr);
  ASSERT_NE(good->mcs, nullptr);
  ASSERT_NE(good->prepLimits, nullptr);
  const auto bufferSize = cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE;
  for (const auto& c : cases) {
    std::unique_ptr<fbt::KinCfgT> table(wholeTable(whole));
    ASSERT_NE(table, nullptr);
    // The stored sets differ from the table's, so a partial replace shows.
    table->mcs->sets.erase(table->mcs->sets.begin() + 1);
    c.spoil(*table->mcs);
    table->prepLimits->maxCmdsInBuffer = 61;
    kernel->kin("K1")->getKinCfg()->getFlatItems().setItem(bufferSize, std::uint64_t{40});
    const Answer w = write(whole, packedKin(*table));
    EXPECT_EQ(w.result, c.result) << c.what;
    EXPECT_EQ(diag(w.value).text, c.text) << c.what;
    expectSetsKept(c.what);
    // The other parts are applied all the same.
    EXPECT_EQ(kernel->kin("K1")->getKinCfg()->getFlatItems().getItem<std::uint64_t>(bufferSize), 61u) << c.what;
  }
}

TEST_F(KinWholeCfgMcsTest, BackupRoundTripKeepsTheSets) {
  startBackupRestore();
  ASSERT_EQ(create("motion/cfg/save-all", dl::Variant()).result, dl::DL_OK);
  ASSERT_TRUE(std::filesystem::exists(root + "/motion/Kinematics/K1.json"));
  changeSets();
  ASSERT_EQ(store().getJntTrafoSetNames(), std::vector<std::string>{"a"});
  const Answer loaded = create("motion/cfg/load-all", dl::Variant());
  ASSERT_EQ(loaded.result, dl::DL_OK) << diag(loaded.value).text;
  expectSetsKept("loaded");
}

}  // namespace
}  // namespace nodes_test
