// The kinematics nodes through a real data layer on a kinematics of the
// kernel: the registry's entries in order, the kinematics node, the axes,
// the sections and the whole configuration with its composition.

#include <algorithm>
#include <filesystem>
#include <limits>

#include <flatbuffers/reflection.h>

#include "motion/core/cmd/cmd_types.h"
#include "diagnosis_generated.h"
#include "kinCfg_generated.h"
#include "kinCfgBeltSyncErrorType_generated.h"
#include "safeAreasExecErrReaction_generated.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cfg/i_mcs.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "nodes_fixture.h"
#include "metadata_generated.h"

namespace nodes_test {
// The real whole-kinematics node; made in a unit of its own, whose
// node-tree constants would clash with the kernel's headers here.
pn::INodeBase* makeKinCfgNode(pn::IProviderMgr* manager);
bool convertBeltNumber(bool reaction, int number, std::uint32_t& out, const pn::NodeBase::ResponseCallback& callback);
dl::DlResult beltWriteResult(MotionResult result, const std::string& belt, const pn::NodeBase::ResponseCallback& callback);

namespace {

namespace fbt = motion::core::fbtypes;

struct Diag {
  std::string text;
  std::uint32_t main = 0;
  std::uint32_t detail = 0;
};

Diag diagOf(const dl::Variant& value) {
  Diag d;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) {
    d.text = "?";
    return d;
  }
  const auto* t = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  d.text = t->dynamicDescription() != nullptr ? t->dynamicDescription()->str() : "";
  d.main = t->mainDiagnosisCode();
  d.detail = t->detailedDiagnosisCode();
  return d;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

dl::Variant str(const char* v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}
dl::Variant num(double v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}

template <typename T>
dl::Variant packed(const T& object) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(T::TableType::Pack(fbb, &object));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

template <typename Table>
std::unique_ptr<typename Table::NativeTableType> unpacked(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return std::unique_ptr<typename Table::NativeTableType>(flatbuffers::GetRoot<Table>(value.getData())->UnPack());
}

// The registry's rows below motion/kin; a row with a unit sub-node is
// followed by it.
std::vector<std::string> expectedKinAddresses() {
  const std::string c = "motion/kin/*/cfg";
  const std::string ori = c + "/geometry/orientation";
  const std::string mcs = c + "/coord-systems/mcs";
  const std::string bs = c + "/functions/belt-sync";
  const std::string er = bs + "/error-reaction";
  struct Row {
    std::string address;
    bool sub;
  };
  std::vector<Row> rows = {
      {"motion/kin/*", false}, {c, false}, {c + "/save", false}, {c + "/load", false}, {c + "/unsaved", false},
      {c + "/lim", false}, {c + "/lim/vel", true}, {c + "/lim/acc", true}, {c + "/lim/dec", true},
      {c + "/lim/jrk-acc", true}, {c + "/lim/jrk-dec", true}, {c + "/kin-axs/*", false},
      {c + "/kin-axs/*/meaning", false}, {c + "/kin-axs/*/dir", false}, {c + "/kin-axs/*/acs-index", false},
      {c + "/realtime/active-data", false}, {c + "/realtime-inputs", false},
      {c + "/realtime-inputs/double-array-size", false}, {c + "/realtime-inputs/int64-array-size", false},
      {c + "/dynamics", false}, {c + "/dynamics/default-feedgroup", false}, {c + "/geometry", false}, {ori, false},
      {ori + "/rot-to-lin-conversion", false}, {ori + "/lim", false}, {ori + "/lim/vel", true},
      {ori + "/lim/acc", true}, {ori + "/lim/dec", true}, {ori + "/lim/jrk-acc", true}, {ori + "/lim/jrk-dec", true},
      {ori + "/units", false}, {ori + "/units/position+length", false}, {ori + "/units/velocity", false},
      {ori + "/units/acceleration", false}, {ori + "/units/jerk", false},
      {c + "/geometry/singularity/epsilon", true}, {c + "/units", false}, {c + "/units/pos", false},
      {c + "/units/position+length", false}, {c + "/units/velocity", false}, {c + "/units/acceleration", false},
      {c + "/units/jerk", false}, {c + "/units/force", false}, {c + "/units/torque", false},
      {c + "/units/time", false}, {c + "/units/frequency", false}, {c + "/units/torque_ramp", false},
      {c + "/prep-limits", false}, {c + "/prep-limits/max-cmds-in-buffer", false}, {mcs, false},
      {mcs + "/*", false}, {mcs + "/*/jnt-trafo", false}, {mcs + "/*/param", false},
      {mcs + "/*/param/axis-assignment", false}, {mcs + "/*/param/axis-offsets", false},
      {mcs + "/*/param/groups", false}, {mcs + "/*/param/groups/*", false}, {mcs + "/*/param/groups/*/*", false},
      {mcs + "/*/ui-data", false}, {c + "/coord-systems/settings/use-axis-trafo-fallback", false},
      {c + "/coord-systems/settings/use-kin-axes-fallback", false}, {c + "/functions", false},
      {c + "/functions/safe-motion/drive-safe-limited-speed", false},
      {c + "/functions/safe-motion/drive-safe-limited-speed/vel-limit", true},
      {c + "/functions/safe-areas/execution-error-reaction", false},
      {c + "/functions/safe-areas/execution-add-check-size", true},
      {c + "/functions/safe-areas/execution-check-enabled/*", false}, {bs, false}, {bs + "/belts/*", false},
      {bs + "/belts/*/dist-to-start-plane", true}, {bs + "/belts/*/dist-to-end-plane", true},
      {bs + "/belts/*/sync-length", true}, {bs + "/belts/*/dyn-lim-factor", false},
      {bs + "/belts/*/camera-coord-sys-name-default", false}, {er, false}, {er + "/type", false},
      {er + "/retract-motion-direction", false}, {er + "/retract-motion-plane-value", true},
      {er + "/retract-motion-limits", false}, {er + "/retract-motion-limits/vel", true},
      {er + "/retract-motion-limits/acc", true}, {er + "/retract-motion-limits/dec", true},
      {er + "/retract-motion-limits/jrk-acc", true}, {er + "/retract-motion-limits/jrk-dec", true},
  };
  std::vector<std::string> out;
  for (const auto& row : rows) {
    out.push_back(row.address);
    if (row.sub) out.push_back(row.address + "/*");
  }
  return out;
}

class KinCfgNodesTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
    provider = std::make_unique<TestProviderMgr>(&state);
    // The fixture's whole-kinematics node gives way to the real one again.
    provider->extras.push_back([](pn::IProviderMgr* m) { m->addNode("motion/kin/*/cfg", makeKinCfgNode(m)); });
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    ASSERT_TRUE(provider->run());
    ASSERT_EQ(readEventually(base + "/lim").result, dl::DL_OK);
  }
  cfg::IKinCfg& kin(const char* name = "K1") { return *kernel->kin(name)->getKinCfg(); }

  Answer readWith(const std::string& address, dl::Variant request) {
    Answer a;
    a.result = client->readSync(address, &request, "");
    a.value = request;
    return a;
  }
  Answer remove(const std::string& address) {
    Answer a;
    a.result = client->removeSync(address, "");
    return a;
  }
  Answer browse(const std::string& address) {
    Answer a;
    a.result = client->browseSync(address, &a.value, "");
    return a;
  }
  static std::vector<std::string> strings(const dl::Variant& v) {
    std::vector<std::string> out;
    const char* const* texts = v.getStringTable();
    for (std::size_t i = 0; texts != nullptr && i < v.getCount(); ++i) out.emplace_back(texts[i]);
    return out;
  }

  const std::string base = "motion/kin/K1/cfg";
};

TEST_F(KinCfgNodesTest, TheKinematicsEntriesFollowTheAxisEntriesInOrder) {
  // The command registry runs first; the configuration entries follow it.
  std::vector<std::string> all = nodeAddresses(*provider);
  all.erase(all.begin(), std::find_if(all.begin(), all.end(),
                                      [](const std::string& a) { return a.rfind("motion/cfg", 0) == 0; }));
  const std::vector<std::string> expected = expectedKinAddresses();
  ASSERT_EQ(expected.size(), 106u);
  const std::size_t first = 59 + 108;
  ASSERT_GE(all.size(), first + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(all[first + i], expected[i]) << "entry " << i;
  }
  EXPECT_EQ(all[first + 106], "motion/kin/*/cfg/validation/kin-axs-cfg-unambiguous");
}

TEST_F(KinCfgNodesTest, TheWholeConfigurationTypeIsTheKinematicsTable) {
  Answer type;
  ASSERT_TRUE(registeredType(*provider, "types/motion/kin/cfg", type.value));
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(type.value.getData()), type.value.getSize());
  ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier));
  const auto* schema = reflection::GetSchema(type.value.getData());
  ASSERT_NE(schema->root_table(), nullptr);
  EXPECT_EQ(schema->root_table()->name()->str(), "motion.core.fbtypes.KinCfg");
  // Every section with a schema has its type, named after its address.
  const std::string t = "types/motion/kin/cfg";
  for (const std::string section :
       {"/lim", "/kin-axs", "/realtime-inputs", "/dynamics", "/dynamics/default-feedgroup", "/geometry",
        "/geometry/orientation", "/geometry/orientation/rot-to-lin-conversion", "/geometry/orientation/lim",
        "/geometry/orientation/units", "/units", "/prep-limits", "/functions",
        "/functions/safe-motion/drive-safe-limited-speed", "/functions/safe-areas/execution-error-reaction",
        "/functions/belt-sync", "/functions/belt-sync/belts/belt-name", "/functions/belt-sync/error-reaction",
        "/functions/belt-sync/error-reaction/type", "/functions/belt-sync/error-reaction/retract-motion-direction",
        "/functions/belt-sync/error-reaction/retract-motion-limits"}) {
    EXPECT_TRUE(registeredType(*provider, t + section, type.value)) << section;
  }
  // A section's metadata names that type.
  const Answer meta = metadata(base + "/geometry/orientation/lim");
  ASSERT_EQ(meta.result, dl::DL_OK);
  const auto* m = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
  EXPECT_EQ(static_cast<int>(m->nodeClass()), 3);
  EXPECT_TRUE(m->operations()->read());
  EXPECT_TRUE(m->operations()->write());
  EXPECT_EQ(m->description()->str(), "kinematic orientation limits");
  // A flat item that is a length names the kinematics' length unit.
  const Answer epsilon = metadata(base + "/geometry/singularity/epsilon");
  ASSERT_EQ(epsilon.result, dl::DL_OK);
  const auto* e = flatbuffers::GetRoot<dl::Metadata>(epsilon.value.getData());
  ASSERT_NE(e->unit(), nullptr);
  EXPECT_EQ(e->unit()->str(), "mm");
}

// The joint-transformation nodes take the registry's rows 61 to 70; none
// of them answers "not implemented" any more.
TEST_F(KinCfgNodesTest, JointTransformationRowsAreServedByTheirNodes) {
  for (const std::string node : {"/coord-systems/mcs", "/coord-systems/mcs/S1", "/coord-systems/mcs/S1/param",
                                 "/coord-systems/mcs/S1/param/groups/general/a", "/coord-systems/mcs/S1/ui-data"}) {
    const Answer a = read(base + node);
    EXPECT_FALSE(a.result == static_cast<uint32_t>(dl::DL_UNSUPPORTED) && diagOf(a.value).main == 0x090F2001u &&
                 diagOf(a.value).detail == 0x0C57010Bu)
        << node;
  }
}

TEST_F(KinCfgNodesTest, KinematicsCreateRenameRemoveBrowse) {
  EXPECT_EQ(create("motion/kin", str("b")).result, dl::DL_OK);
  EXPECT_EQ(create("motion/kin", str("a")).result, dl::DL_OK);
  Answer b = browse("motion/kin");
  ASSERT_EQ(b.result, dl::DL_OK);
  EXPECT_EQ(strings(b.value), (std::vector<std::string>{"K1", "a", "b"}));

  const Answer read1 = read("motion/kin/a");
  ASSERT_EQ(read1.result, dl::DL_OK);
  EXPECT_STREQ(read1.value.getString(), "a");

  const Answer renamed = write("motion/kin/a", str("c"));
  ASSERT_EQ(renamed.result, dl::DL_OK);
  ASSERT_EQ(renamed.value.getType(), dl::VariantType::UINT32);
  EXPECT_EQ(renamed.value.getUint32(), 0x00100000u);
  EXPECT_NE(kernel->kin("c"), nullptr);
  EXPECT_EQ(kernel->kin("a"), nullptr);

  EXPECT_EQ(remove("motion/kin/c").result, dl::DL_OK);
  EXPECT_EQ(kernel->kin("c"), nullptr);
  b = browse("motion/kin");
  EXPECT_EQ(strings(b.value), (std::vector<std::string>{"K1", "b"}));
}

TEST_F(KinCfgNodesTest, KinematicsRequestsRefused) {
  struct Case {
    const char* what;
    std::function<Answer()> run;
    dl::DlResult result;
    std::string text;  // prefix
  };
  dl::Variant integer;
  integer.setValue(std::int32_t{5});
  const std::vector<Case> cases = {
      {"create integer", [&] { return create("motion/kin", integer); }, dl::DL_TYPE_MISMATCH, "Wrong type of data"},
      {"create 17 characters", [&] { return create("motion/kin", str("abcdefghijklmnopq")); }, dl::DL_INVALID_ADDRESS,
       "Invalid address: motion/kin"},
      {"create leading digit", [&] { return create("motion/kin", str("1abc")); }, dl::DL_INVALID_ADDRESS,
       "Invalid address: motion/kin"},
      {"remove asterisk", [&] { return remove("motion/kin/*"); }, dl::DL_INVALID_ADDRESS, ""},
      {"rename unknown", [&] { return write("motion/kin/nope", str("x")); }, dl::DL_INVALID_ADDRESS, "Address invalid"},
      {"rename no string", [&] { return write("motion/kin/K1", num(1.0)); }, dl::DL_TYPE_MISMATCH,
       "type of data no string"},
      {"rename bad name", [&] { return write("motion/kin/K1", str("a b")); }, dl::DL_INVALID_VALUE,
       "Invalid new kinematics name: a b"},
  };
  for (const auto& c : cases) {
    const Answer a = c.run();
    EXPECT_EQ(a.result, c.result) << c.what;
    // A remove answers its result only.
    if (c.text.empty()) continue;
    EXPECT_TRUE(startsWith(diagOf(a.value).text, c.text)) << c.what << ": " << diagOf(a.value).text;
    EXPECT_EQ(diagOf(a.value).main, 0x090F0052u) << c.what;
  }
  EXPECT_EQ(strings(browse("motion/kin").value), (std::vector<std::string>{"K1"}));
  // An existing name: the kernel's own diagnosis, not the fallback text.
  const Answer twice = create("motion/kin", str("K1"));
  EXPECT_EQ(twice.result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_FALSE(startsWith(diagOf(twice.value).text, "Can not create kinematic"));
}

// A section write without a value is refused by the frame, before the
// kinematics is looked up.
TEST_F(KinCfgNodesTest, ASectionWriteWithoutValueIsInvalidData) {
  for (const char* address : {"motion/kin/K1/cfg/lim", "motion/kin/nobody/cfg/lim"}) {
    const Answer a = write(address, dl::Variant());
    EXPECT_EQ(a.result, dl::DL_INVALID_HANDLE) << address;
    EXPECT_EQ(diagOf(a.value).text, "Invalid data ,DLResult: DL_INVALID_HANDLE") << address;
    EXPECT_EQ(diagOf(a.value).main, 0x090F0053u) << address;
  }
}

TEST_F(KinCfgNodesTest, KinematicsMetadataOfFolderAndObject) {
  const Answer object = metadata("motion/kin/K1");
  ASSERT_EQ(object.result, dl::DL_OK);
  const auto* meta = flatbuffers::GetRoot<dl::Metadata>(object.value.getData());
  EXPECT_EQ(static_cast<int>(meta->nodeClass()), 5);
  EXPECT_TRUE(meta->operations()->read());
  EXPECT_TRUE(meta->operations()->write());
  EXPECT_TRUE(meta->operations()->delete_());
  EXPECT_FALSE(meta->operations()->create());
  const Answer axes = metadata("motion/kin/K1/cfg/kin-axs");
  ASSERT_EQ(axes.result, dl::DL_OK);
  const auto* folder = flatbuffers::GetRoot<dl::Metadata>(axes.value.getData());
  EXPECT_EQ(static_cast<int>(folder->nodeClass()), 4);
  EXPECT_TRUE(folder->operations()->create());
  EXPECT_FALSE(folder->operations()->read());
  // An axis of the kinematics is a resource of the folder's type.
  ASSERT_EQ(create("motion/kin/K1/cfg/kin-axs", str("A1")).result, dl::DL_OK);
  const Answer axis = metadata("motion/kin/K1/cfg/kin-axs/A1");
  ASSERT_EQ(axis.result, dl::DL_OK);
  const auto* one = flatbuffers::GetRoot<dl::Metadata>(axis.value.getData());
  EXPECT_EQ(static_cast<int>(one->nodeClass()), 5);
  EXPECT_TRUE(one->operations()->read());
  EXPECT_TRUE(one->operations()->write());
  EXPECT_TRUE(one->operations()->delete_());
  EXPECT_FALSE(one->operations()->create());
  EXPECT_EQ(one->description()->str(), "kinematic axis configuration");
  auto typeOf = [](const dl::Metadata* m, const char* kind) {
    if (m->references() == nullptr) return std::string();
    for (const auto* r : *m->references()) {
      if (r->type()->str() == kind) return r->targetAddress()->str();
    }
    return std::string();
  };
  EXPECT_EQ(typeOf(folder, "createType"), "types/motion/kin/cfg/kin-axs");
  EXPECT_EQ(typeOf(one, "readType"), "types/motion/kin/cfg/kin-axs");
  EXPECT_EQ(typeOf(one, "writeType"), "types/motion/kin/cfg/kin-axs");
}

TEST_F(KinCfgNodesTest, AxesCreatedByTextOrTableReadAndChanged) {
  const std::string axes = base + "/kin-axs";
  ASSERT_EQ(create(axes, str("A1")).result, dl::DL_OK);
  auto a1 = unpacked<fbt::KinCfgAxs>(read(axes + "/A1").value);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->name, "A1");
  EXPECT_EQ(a1->meaning, "MAIN_AXIS_X");
  EXPECT_EQ(a1->dir, "+");
  EXPECT_EQ(a1->acsIndex, 0);

  // The ACS index wins over the meaning text; 255 counts as absent.
  fbt::KinCfgAxsT t;
  t.name = "A2";
  t.meaning = "FREE_AXIS_9";
  t.acsIndex = 2;
  t.dir = "-";
  ASSERT_EQ(create(axes, packed(t)).result, dl::DL_OK);
  cfg::KinAxsMeaning meaning = 0;
  cfg::KinAxsDir dir = 0;
  ASSERT_TRUE(kin().getKinAxsProperties("A2", meaning, dir));
  EXPECT_EQ(meaning, 2u);
  EXPECT_EQ(dir, static_cast<cfg::KinAxsDir>(-1));
  t.name = "A3";
  t.acsIndex = 255;
  t.meaning = "FREE_AXIS_16";
  ASSERT_EQ(create(axes, packed(t)).result, dl::DL_OK);
  EXPECT_STREQ(read(axes + "/A3/meaning").value.getString(), "FREE_AXIS_16");
  EXPECT_EQ(read(axes + "/A3/acs-index").value.getUint8(), 15);

  // Only the direction: the meaning stays.
  fbt::KinCfgAxsT d;
  d.dir = "+";
  ASSERT_EQ(write(axes + "/A2", packed(d)).result, dl::DL_OK);
  ASSERT_TRUE(kin().getKinAxsProperties("A2", meaning, dir));
  EXPECT_EQ(meaning, 2u);
  EXPECT_EQ(dir, 1u);
  // The sub-nodes.
  ASSERT_EQ(write(axes + "/A2/meaning", str("FREE_AXIS_7")).result, dl::DL_OK);
  EXPECT_EQ(read(axes + "/A2/acs-index").value.getUint8(), 6);

  // A request with only a name answers name and ACS index.
  fbt::KinCfgAxsT only;
  only.name = "x";
  auto r = unpacked<fbt::KinCfgAxs>(readWith(axes + "/A1", packed(only)).value);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "A1");
  EXPECT_TRUE(r->meaning.empty());
  EXPECT_TRUE(r->dir.empty());

  EXPECT_EQ(strings(browse(axes).value), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(remove(axes + "/A3").result, dl::DL_OK);
  EXPECT_EQ(strings(browse(axes).value), (std::vector<std::string>{"A1", "A2"}));
}

TEST_F(KinCfgNodesTest, AxisRequestsRefused) {
  const std::string axes = base + "/kin-axs";
  ASSERT_EQ(create(axes, str("A1")).result, dl::DL_OK);
  // Built by hand: the object API leaves empty texts out.
  auto table = [](const char* name, const char* meaning, const char* dir, std::uint8_t acs) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(fbt::CreateKinCfgAxsDirect(fbb, name, meaning, dir, acs));
    dl::Variant v;
    v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return v;
  };
  struct Case {
    const char* what;
    std::function<Answer()> run;
    dl::DlResult result;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ACS index 16", [&] { return create(axes, table("B", "", "+", 16)); }, dl::DL_INVALID_CONFIGURATION,
       "ACS index may not be greater or equal to 16."},
      {"ACS index 254", [&] { return create(axes, table("B", "", "+", 254)); }, dl::DL_INVALID_CONFIGURATION,
       "ACS index may not be greater or equal to 16."},
      {"lower-case meaning", [&] { return create(axes, table("B", "main_axis_x", "+", 255)); }, dl::DL_INVALID_VALUE,
       "Invalid axis meaning"},
      {"undefined meaning", [&] { return create(axes, table("B", "MEANING_NOT_DEFINED", "+", 255)); },
       dl::DL_INVALID_VALUE, "Invalid axis meaning"},
      {"two plus signs", [&] { return create(axes, table("B", "", "++", 255)); }, dl::DL_INVALID_VALUE,
       "Invalid axis direction"},
      {"empty direction", [&] { return create(axes, table("B", "", "", 255)); }, dl::DL_INVALID_VALUE,
       "Invalid axis direction"},
      {"bad axis name", [&] { return create(axes, str("1B")); }, dl::DL_INVALID_ADDRESS, "Invalid address: "},
      {"existing axis", [&] { return create(axes, str("A1")); }, dl::DL_INVALID_VALUE, "Axis name A1 invalid"},
      {"name differs", [&] { return write(axes + "/A1", table("A2", "", "-", 255)); }, dl::DL_INVALID_VALUE,
       "Kinematic axis name from address and from flatbuffer are different"},
      {"wrong type", [&] { return write(axes + "/A1", num(1.0)); }, dl::DL_TYPE_MISMATCH,
       "Invalid data type: Flatbuffer expected"},
      {"short table", [&] {
         dl::Variant v;
         const std::uint8_t b[8] = {4, 0, 0, 0, 0, 0, 0, 0};
         v.setFlatbuffers(b, sizeof b);
         return write(axes + "/A1", v);
       },
       dl::DL_TYPE_MISMATCH, "Invalid data type: Flatbuffer type KinCfgAxs expected"},
      {"remove unknown", [&] { return remove(axes + "/A9"); }, dl::DL_INVALID_VALUE, ""},
      {"read unknown", [&] { return read(axes + "/A9"); }, dl::DL_INVALID_ADDRESS, "Invalid address: "},
  };
  for (const auto& c : cases) {
    const Answer a = c.run();
    EXPECT_EQ(a.result, c.result) << c.what;
    if (c.text.empty()) continue;
    EXPECT_TRUE(startsWith(diagOf(a.value).text, c.text)) << c.what << ": " << diagOf(a.value).text;
  }
  EXPECT_EQ(kin().getKinAxsNames(), (std::vector<std::string>{"A1"}));
  cfg::KinAxsMeaning meaning = 9;
  cfg::KinAxsDir dir = 9;
  ASSERT_TRUE(kin().getKinAxsProperties("A1", meaning, dir));
  EXPECT_EQ(meaning, 0u);
  EXPECT_EQ(dir, 1u);
}

TEST_F(KinCfgNodesTest, PathLimitsInRequestedUnitsAndEachValueByItself) {
  fbt::KinCfgLimitsT lim;
  lim.vel = 100;
  lim.velUnit = "mm/s";
  lim.acc = 3;
  lim.dec = 4;
  lim.jrkAcc = 0;
  lim.jrkDec = 5;
  ASSERT_EQ(write(base + "/lim", packed(lim)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(kin().getPathLimVel(), 0.1);
  EXPECT_DOUBLE_EQ(kin().getPathLimJerkAccCfg(), 0.0);
  // The configured jerks are answered, not the effective ones.
  auto r = unpacked<fbt::KinCfgLimits>(read(base + "/lim").value);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r->jrkAcc, 0.0);
  EXPECT_DOUBLE_EQ(r->jrkDec, 5.0);
  EXPECT_FALSE(r->velUnit.empty());
  fbt::KinCfgLimitsT req;
  req.velUnit = "mm/s";
  r = unpacked<fbt::KinCfgLimits>(readWith(base + "/lim", packed(req)).value);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r->vel, 100.0);
  EXPECT_EQ(r->velUnit, "mm/s");

  // Without vel: 0 is refused, the others apply.
  fbt::KinCfgLimitsT noVel;
  noVel.acc = 7;
  noVel.dec = 8;
  const Answer a = write(base + "/lim", packed(noVel));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagOf(a.value).text, "Can't set value vel=0")) << diagOf(a.value).text;
  EXPECT_DOUBLE_EQ(kin().getPathLimVel(), 0.1);
  EXPECT_DOUBLE_EQ(kin().getPathLimAcc(), 7.0);
  EXPECT_DOUBLE_EQ(kin().getPathLimDec(), 8.0);

  // Bad tables name the usage.
  EXPECT_EQ(diagOf(write(base + "/lim", str("x")).value).text.rfind("Invalid kinematics path limits data.", 0), 0u);
  EXPECT_EQ(diagOf(write(base + "/functions/belt-sync/error-reaction/retract-motion-limits", str("x")).value)
                .text.rfind("Invalid kinematics belt synchronization retract motion limits data.", 0),
            0u);
  // The retract limits are a separate set.
  lim.velUnit = "m/s";
  lim.vel = 0.5;
  ASSERT_EQ(write(base + "/functions/belt-sync/error-reaction/retract-motion-limits", packed(lim)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(kin().getPathLimVel(), 0.1);
  EXPECT_DOUBLE_EQ(kin().getKinBeltSyncCfg()->getErrorCfg()->getRetractMotionLimVel(), 0.5);
}

TEST_F(KinCfgNodesTest, SectionsReadAndWritten) {
  // Preparation limits: a value below 30 is raised, not refused.
  fbt::KinCfgPrepLimitsT prep;
  prep.maxCmdsInBuffer = 10;
  ASSERT_EQ(write(base + "/prep-limits", packed(prep)).result, dl::DL_OK);
  EXPECT_EQ(unpacked<fbt::KinCfgPrepLimits>(read(base + "/prep-limits").value)->maxCmdsInBuffer, 30u);
  prep.maxCmdsInBuffer = 250;
  ASSERT_EQ(write(base + "/prep-limits", packed(prep)).result, dl::DL_OK);
  EXPECT_EQ(read(base + "/prep-limits/max-cmds-in-buffer").value.getUint64(), 250u);

  // Feed group: 0 to 3, others refused with the value kept.
  fbt::KinCfgDynamicsT dyn;
  dyn.defaultFeedgroup = std::make_unique<fbt::FeedGroupSettingsT>();
  dyn.defaultFeedgroup->feedGroup = fbt::FeedGroup_FG_XYZ_O_A;
  ASSERT_EQ(write(base + "/dynamics", packed(dyn)).result, dl::DL_OK);
  EXPECT_EQ(kin().getFeedGroup(), 3u);
  dyn.defaultFeedgroup->feedGroup = static_cast<fbt::FeedGroup>(4);
  EXPECT_EQ(write(base + "/dynamics", packed(dyn)).result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(kin().getFeedGroup(), 3u);
  auto rd = unpacked<fbt::KinCfgDynamics>(read(base + "/dynamics").value);
  ASSERT_NE(rd, nullptr);
  ASSERT_NE(rd->defaultFeedgroup, nullptr);
  EXPECT_EQ(rd->defaultFeedgroup->feedGroup, fbt::FeedGroup_FG_XYZ_O_A);
  // The feed group node answers whatever request data comes with a read;
  // the dynamics node refuses data that is no dynamics table.
  for (const dl::Variant& request : {str("any"), num(1.0)}) {
    const Answer group = readWith(base + "/dynamics/default-feedgroup", request);
    ASSERT_EQ(group.result, dl::DL_OK) << diagOf(group.value).text;
    auto g = unpacked<fbt::FeedGroupSettings>(group.value);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->feedGroup, fbt::FeedGroup_FG_XYZ_O_A);
    const Answer dynamics = readWith(base + "/dynamics", request);
    EXPECT_EQ(dynamics.result, dl::DL_TYPE_MISMATCH);
    EXPECT_TRUE(startsWith(diagOf(dynamics.value).text, "Invalid configuration request data for dynamics node of kinematics K1."))
        << diagOf(dynamics.value).text;
  }

  // Drive safe limited speed in a given unit.
  fbt::KinCfgDriveSLST sls;
  sls.velSLS = 250;
  sls.velSLSUnit = "mm/s";
  ASSERT_EQ(write(base + "/functions/safe-motion/drive-safe-limited-speed", packed(sls)).result, dl::DL_OK);
  EXPECT_DOUBLE_EQ(kin().getPathLimVelForDriveSLS(), 0.25);
  const Answer bad = readWith(base + "/functions/safe-motion/drive-safe-limited-speed", str("x"));
  EXPECT_EQ(bad.result, dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagOf(bad.value).text,
                         "Invalid configuration request data for safe limited speed of Kinematics K1."))
      << diagOf(bad.value).text;

  // Real-time inputs: a size above 1000 is refused, the other applied.
  fbt::RTInputsCfgT rt;
  rt.double_array_size = 1001;
  rt.int64_array_size = 10;
  const Answer rtA = write(base + "/realtime-inputs", packed(rt));
  EXPECT_EQ(rtA.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(kin().getFlatItems().getItem<std::uint32_t>(cfg::KinCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE), 10u);

  // Rotation to linear conversion in millimetres and degrees.
  fbt::KinCfgRotToLinConversionT conv;
  conv.factor = 10;
  conv.unitLin = "mm";
  conv.unitRot = "deg";
  ASSERT_EQ(write(base + "/geometry/orientation/rot-to-lin-conversion", packed(conv)).result, dl::DL_OK);
  // The kernel keeps metres per radian: 10 mm/deg are 0.5729578 m/rad.
  EXPECT_NEAR(kin().getRot2LinConversionFactor(), 57.29577951308232 / 1000.0 * 10.0, 1e-12);
  fbt::KinCfgRotToLinConversionT convReq;
  convReq.unitLin = "mm";
  convReq.unitRot = "deg";
  auto rc = unpacked<fbt::KinCfgRotToLinConversion>(
      readWith(base + "/geometry/orientation/rot-to-lin-conversion", packed(convReq)).value);
  ASSERT_NE(rc, nullptr);
  EXPECT_NEAR(rc->factor, 10.0, 1e-9);
  conv.unitLin = "deg";
  const Answer notLinear = write(base + "/geometry/orientation/rot-to-lin-conversion", packed(conv));
  EXPECT_EQ(notLinear.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagOf(notLinear.value).text.rfind("Linear unit deg is not a unit for Linear positions", 0), 0u)
      << diagOf(notLinear.value).text;

  // Safe-area error reaction: an absent field means severe.
  const std::string sa = base + "/functions/safe-areas/execution-error-reaction";
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 0u);
  fbt::SafeAreasExecErrReactionSettingsT severe;
  ASSERT_EQ(write(sa, packed(severe)).result, dl::DL_OK);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 1u);
  auto rs = unpacked<fbt::SafeAreasExecErrReactionSettings>(read(sa).value);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->errReaction, fbt::KinSafeAreaExecErrorReaction_ERR_SEVERE);
  severe.errReaction = static_cast<fbt::KinSafeAreaExecErrorReaction>(2);
  EXPECT_EQ(write(sa, packed(severe)).result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), 1u);
  // The kernel's reaction names carry the table's numbers in 32 bits.
  static_assert(sizeof(cfg::KinSafeAreaExecErrorReaction) == 4);
  static_assert(cfg::ERR_LIGHT == 0 && cfg::ERR_SEVERE == 1);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), cfg::ERR_SEVERE);

  // Units of the 16 coordinates.
  const Answer pos = read(base + "/units/pos");
  ASSERT_EQ(pos.result, dl::DL_OK);
  ASSERT_EQ(pos.value.getCount(), 16u);
  dl::Variant back = pos.value;
  EXPECT_EQ(write(base + "/units/pos", back).result, dl::DL_OK);
  std::vector<std::string> three = {"mm", "mm", "mm"};
  dl::Variant shortList;
  shortList.setValue(three);
  const Answer few = write(base + "/units/pos", shortList);
  EXPECT_EQ(few.result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagOf(few.value).text, "require: 16 units, found: 3 units"));
}

// The execution error reaction: light is the kernel's start and is written
// out, severe is the table's default and is left out; only 0 and 1 are
// taken and answered, as a stored number outside them is on a read.
TEST_F(KinCfgNodesTest, SafeAreaErrorReactionTakesAndAnswersLightAndSevereOnly) {
  const std::string sa = base + "/functions/safe-areas/execution-error-reaction";
  const auto hasReaction = [](const dl::Variant& value) {
    const auto* t = flatbuffers::GetRoot<fbt::SafeAreasExecErrReactionSettings>(value.getData());
    return reinterpret_cast<const flatbuffers::Table*>(t)->CheckField(fbt::SafeAreasExecErrReactionSettings::VT_ERRREACTION);
  };
  Answer a = read(sa);
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_TRUE(hasReaction(a.value)) << "light differs from the default and is written";
  EXPECT_EQ(unpacked<fbt::SafeAreasExecErrReactionSettings>(a.value)->errReaction,
            fbt::KinSafeAreaExecErrorReaction_ERR_LIGHT);
  EXPECT_EQ(readWith(sa, str("any input")).result, dl::DL_OK) << "the read's input is not looked at";

  fbt::SafeAreasExecErrReactionSettingsT severe;
  severe.errReaction = fbt::KinSafeAreaExecErrorReaction_ERR_SEVERE;
  ASSERT_EQ(write(sa, packed(severe)).result, dl::DL_OK);
  EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), cfg::ERR_SEVERE);
  a = read(sa);
  ASSERT_EQ(a.result, dl::DL_OK);
  EXPECT_FALSE(hasReaction(a.value)) << "severe is the default: a table without fields";

  fbt::SafeAreasExecErrReactionSettingsT light;
  light.errReaction = fbt::KinSafeAreaExecErrorReaction_ERR_LIGHT;
  ASSERT_EQ(write(sa, packed(light)).result, dl::DL_OK);
  for (const int bad : {2, -1}) {
    fbt::SafeAreasExecErrReactionSettingsT refused;
    refused.errReaction = static_cast<fbt::KinSafeAreaExecErrorReaction>(bad);
    a = write(sa, packed(refused));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << bad;
    EXPECT_EQ(diagOf(a.value).text.rfind("Invalid kinematics configuration request data", 0), 0u)
        << diagOf(a.value).text;
    EXPECT_EQ(diagOf(a.value).main, 0x090F0052u);
    EXPECT_EQ(diagOf(a.value).detail, 0x0C570101u);
    EXPECT_EQ(kin().getSafeAreaExecErrorReaction(), cfg::ERR_LIGHT) << bad;
  }
  a = write(sa, str("ERR_SEVERE"));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagOf(a.value).text.rfind(
                "Invalid kinematics configuration safe areas execution error reaction write data", 0),
            0u)
      << diagOf(a.value).text;
  EXPECT_EQ(diagOf(a.value).main, 0x090F0052u);

  // The kernel stores any number; a read of one outside the two is refused.
  ASSERT_TRUE(kin().setSafeAreaExecErrorReaction(static_cast<cfg::KinSafeAreaExecErrorReaction>(2)));
  a = read(sa);
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagOf(a.value).text.rfind("Invalid kinematics configuration request data", 0), 0u)
      << diagOf(a.value).text;
  ASSERT_TRUE(kin().setSafeAreaExecErrorReaction(cfg::ERR_LIGHT));
}

// Position units are stored index by index: the first one the kernel
// refuses is answered with the kinematics' diagnosis and ends the write,
// the ones before it stay stored, the ones after it are not looked at.
TEST_F(KinCfgNodesTest, PositionUnitsStopAtTheFirstOneTheKernelRefuses) {
  const std::string address = base + "/units/pos";
  const std::vector<std::string> before = strings(read(address).value);
  ASSERT_EQ(before.size(), 16u);
  auto withUnits = [](std::vector<std::string> names) {
    dl::Variant v;
    v.setValue(names);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, std::string>> changes;
    unsigned refused;  // the index the write stops at
    dl::DlResult result;
    std::uint32_t detail;
    std::string text;
  };
  const Case cases[] = {
      {"a rotational unit at a linear index", {{0, "deg"}, {1, "m"}}, 0, dl::DL_SUBMODULE_FAILURE, 0x0C560254u, ""},
      {"a linear unit at a rotational index", {{0, "m"}, {1, "m"}, {2, "m"}, {3, "mm"}, {4, "rad"}}, 3,
       dl::DL_SUBMODULE_FAILURE, 0x0C560255u, ""},
      {"a name that names no unit", {{5, "xyz"}, {6, "m"}}, 5, dl::DL_INVALID_VALUE, 0x0C570101u,
       "unsupported unit xyz (index 5)"},
  };
  std::vector<std::string> expected = before;
  for (const Case& c : cases) {
    std::vector<std::string> names = expected;
    for (const auto& [index, unit] : c.changes) names[index] = unit;
    kernel->kin("K1")->getDiagnosis()->clear();
    const Answer a = write(address, withUnits(names));
    EXPECT_EQ(a.result, c.result) << c.what;
    const Diag d = diagOf(a.value);
    EXPECT_EQ(d.detail, c.detail) << c.what << ": " << d.text;
    EXPECT_EQ(d.main, 0x090F0052u) << c.what;
    if (!c.text.empty()) {
      EXPECT_TRUE(startsWith(d.text, c.text)) << c.what << ": " << d.text;
    } else {
      const dia::IDia* recorded = kernel->kin("K1")->getDiagnosis();
      EXPECT_EQ(d.detail, recorded->getDetailedDiagCode()) << c.what;
      EXPECT_TRUE(startsWith(d.text, recorded->getDescription())) << c.what << ": " << d.text;
    }
    // What precedes the refused index is stored, nothing from it on.
    for (const auto& [index, unit] : c.changes) {
      if (index < c.refused) expected[index] = unit;
    }
    EXPECT_EQ(strings(read(address).value), expected) << c.what;
  }
}

// Refusals of the geometry parts and of the belt list, as a client
// receives them; none of them changes the configuration.
TEST_F(KinCfgNodesTest, GeometryAndBeltListRefusalsAnswerTheirTexts) {
  const std::string ori = base + "/geometry/orientation";
  const std::string rotToLin = ori + "/rot-to-lin-conversion";
  auto conversion = [](const char* lin, const char* rot) {
    fbt::KinCfgRotToLinConversionT t;
    t.factor = 10.0;
    if (lin != nullptr) t.unitLin = lin;
    if (rot != nullptr) t.unitRot = rot;
    return packed(t);
  };
  fbt::KinCfgBeltSyncAllT belts;
  belts.belts.push_back(std::make_unique<fbt::KinCfgBeltSyncT>());
  belts.belts.back()->name = "-x";
  belts.belts.back()->data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
  const double factor = kin().getRot2LinConversionFactor();
  enum Op { READ, WRITE };
  const struct {
    const char* what;
    Op op;
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    const char* text;
  } cases[] = {
      {"conversion request no table", READ, rotToLin, str("x"), dl::DL_TYPE_MISMATCH,
       "Invalid flatbuffer for rotation to linear conversion factor request."},
      {"conversion data no table", WRITE, rotToLin, str("x"), dl::DL_TYPE_MISMATCH,
       "Invalid flatbuffer for rotation to linear conversion factor."},
      {"rotational unit unknown", WRITE, rotToLin, conversion("mm", "xyz"), dl::DL_INVALID_VALUE,
       "Rotational unit xyz unknown"},
      {"linear unit not linear", WRITE, rotToLin, conversion("deg", "deg"), dl::DL_INVALID_VALUE,
       "Linear unit deg is not a unit for Linear positions"},
      {"orientation request no table", READ, ori, num(1.0), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics orientation configuration request data"},
      {"geometry request no table", READ, base + "/geometry", num(1.0), dl::DL_TYPE_MISMATCH,
       "Invalid kinematics configuration geometry request data"},
      {"new belt against the naming rule", WRITE, base + "/functions/belt-sync", packed(belts),
       dl::DL_INVALID_CONFIGURATION, "Value does not fit to naming conventions : -x"},
  };
  for (const auto& c : cases) {
    const Answer a = c.op == READ ? readWith(c.address, c.value) : write(c.address, c.value);
    EXPECT_EQ(a.result, c.result) << c.what;
    EXPECT_TRUE(startsWith(diagOf(a.value).text, c.text)) << c.what << ": " << diagOf(a.value).text;
    EXPECT_EQ(diagOf(a.value).main, 0x090F0052u) << c.what;
  }
  EXPECT_EQ(kin().getRot2LinConversionFactor(), factor);
  EXPECT_TRUE(kin().getKinBeltSyncCfg()->getBeltNames().empty());
}

// A conversion table without a factor asks for 0, below the kernel's range:
// the answer carries the diagnosis the kernel recorded for its refusal, and
// the stored factor stays.
TEST_F(KinCfgNodesTest, AConversionFactorTheKernelRefusesIsAnsweredWithItsDiagnosis) {
  const std::string rotToLin = base + "/geometry/orientation/rot-to-lin-conversion";
  const double before = kin().getRot2LinConversionFactor();
  fbt::KinCfgRotToLinConversionT noFactor;
  noFactor.unitLin = "mm";
  noFactor.unitRot = "deg";
  kernel->kin("K1")->getDiagnosis()->clear();
  const Answer a = write(rotToLin, packed(noFactor));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  const Diag d = diagOf(a.value);
  const dia::IDia* recorded = kernel->kin("K1")->getDiagnosis();
  ASSERT_NE(recorded->getMainDiagCode(), 0u) << "the kernel records its refusal";
  EXPECT_EQ(d.main, recorded->getMainDiagCode());
  EXPECT_EQ(d.detail, recorded->getDetailedDiagCode());
  EXPECT_TRUE(startsWith(d.text, recorded->getDescription())) << d.text;
  EXPECT_EQ(kin().getRot2LinConversionFactor(), before);
}

TEST_F(KinCfgNodesTest, OrientationLimitsUseTheOrientationUnits) {
  fbt::KinCfgLimitsT lim;
  lim.vel = 90;
  lim.velUnit = "deg/s";
  lim.acc = 180;
  lim.accUnit = "deg/s^2";
  lim.dec = 180;
  lim.decUnit = "deg/s^2";
  const Answer w = write(base + "/geometry/orientation/lim", packed(lim));
  ASSERT_EQ(w.result, dl::DL_OK) << diagOf(w.value).text;
  EXPECT_NEAR(kin().getOriLimVel(), 90.0, 1e-12) << "the kernel's rotational base is the degree";
  auto r = unpacked<fbt::KinCfgLimits>(read(base + "/geometry/orientation/lim").value);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->velUnit, "deg/s");
  EXPECT_NEAR(r->vel, 90.0, 1e-9);
  // A linear unit does not fit the orientation.
  lim.velUnit = "mm/s";
  EXPECT_NE(write(base + "/geometry/orientation/lim", packed(lim)).result, dl::DL_OK);
  EXPECT_NEAR(kin().getOriLimVel(), 90.0, 1e-12);
}

TEST_F(KinCfgNodesTest, BeltsCreatedRenamedRemoved) {
  const std::string belts = base + "/functions/belt-sync/belts";
  ASSERT_EQ(create(belts, str("B1")).result, dl::DL_OK);
  ASSERT_EQ(create(belts, str("B2")).result, dl::DL_OK);
  EXPECT_EQ(strings(browse(belts).value), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_DOUBLE_EQ(read(belts + "/B1/dyn-lim-factor").value.getFloat64(), 0.1);

  fbt::KinCfgBeltSyncT belt;
  belt.name = "B1";
  belt.data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
  belt.data->distToStartPlane = 100;
  belt.data->distToStartPlaneUnit = "mm";
  belt.data->distToEndPlane = 0.5;
  belt.data->syncLength = 0.2;
  belt.data->dynLimFactor = 0.7;
  belt.data->coordSysNameCameraDefault = "CAM";
  ASSERT_EQ(write(belts + "/B1", packed(belt)).result, dl::DL_OK);
  double v = 0;
  kin().getKinBeltSyncCfg()->getDistToStartPlane("B1", v);
  EXPECT_DOUBLE_EQ(v, 0.1);
  EXPECT_STREQ(read(belts + "/B1/camera-coord-sys-name-default").value.getString(), "CAM");

  // A rename onto another existing belt changes nothing.
  belt.name = "B2";
  belt.data->dynLimFactor = 0.9;
  const Answer onto = write(belts + "/B1", packed(belt));
  EXPECT_EQ(onto.result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_EQ(diagOf(onto.value).text.rfind("Belt synchronization configuration for belt B2 already exists.", 0), 0u)
      << diagOf(onto.value).text;
  EXPECT_EQ(diagOf(onto.value).detail, 0x0C5602A1u);
  kin().getKinBeltSyncCfg()->getDynLimFactor("B1", v);
  EXPECT_DOUBLE_EQ(v, 0.7);

  // A rename to a free name answers the belt names.
  belt.name = "B3";
  const Answer renamed = write(belts + "/B1", packed(belt));
  ASSERT_EQ(renamed.result, dl::DL_OK);
  EXPECT_EQ(strings(renamed.value), (std::vector<std::string>{"B2", "B3"}));

  // Missing parts.
  fbt::KinCfgBeltSyncT noData;
  noData.name = "B2";
  EXPECT_EQ(write(belts + "/B2", packed(noData)).result, dl::DL_INVALID_CONFIGURATION);
  fbt::KinCfgBeltSyncT noName;
  noName.data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
  EXPECT_EQ(diagOf(write(belts + "/B2", packed(noName)).value).text.rfind("Name is not given", 0), 0u);
  // Without camera name the kernel refuses the empty name.
  fbt::KinCfgBeltSyncT noCam;
  noCam.name = "B2";
  noCam.data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
  noCam.data->distToStartPlane = 0.3;
  const Answer cam = write(belts + "/B2", packed(noCam));
  EXPECT_EQ(cam.result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_EQ(diagOf(cam.value).text.rfind("Invalid value for belt synchronization configuration.", 0), 0u)
      << diagOf(cam.value).text;

  EXPECT_EQ(remove(belts + "/B2").result, dl::DL_OK);
  EXPECT_EQ(strings(browse(belts).value), (std::vector<std::string>{"B3"}));
  EXPECT_EQ(static_cast<int32_t>(read(belts + "/B2").result) < 0, true);
}

// The kernel's results of a belt write: a success answers nothing, two
// codes have their own answer, every other failure the invalid value.
TEST(BeltSyncResults, KernelResultsMapToTheirAnswers) {
  struct Case {
    MotionResult kernel;
    dl::DlResult result;
    std::uint32_t detail;
    const char* text;
  };
  const Case cases[] = {
      {0x00100000u, dl::DL_OK, 0, nullptr},
      {cfg::BELT_SYNC_NOT_FOUND, dl::DL_INVALID_CONFIGURATION, 0x0C5602A1u,
       "Belt synchronization configuration: B1 not found."},
      {cfg::BELT_SYNC_NOT_ALLOWED, dl::DL_INVALID_OPERATION_MODE, 0x0C5602A0u,
       "Writing of belt synchronization configuration is only allowed in state SETUP and SERVICE."},
      // The code of an existing name has no row of its own here.
      {cfg::BELT_SYNC_EXISTS, dl::DL_INVALID_CONFIGURATION, 0x0C570101u,
       "Invalid value for belt synchronization configuration."},
      {0xF0100001u, dl::DL_INVALID_CONFIGURATION, 0x0C570101u, "Invalid value for belt synchronization configuration."},
  };
  for (const Case& c : cases) {
    int answers = 0;
    dl::Variant answer;
    const dl::DlResult got = beltWriteResult(
        c.kernel, "B1", [&](dl::DlResult, const dl::Variant* v) {
          ++answers;
          if (v != nullptr) answer = *v;
        });
    EXPECT_EQ(got, c.result) << std::hex << c.kernel;
    if (c.text == nullptr) {
      EXPECT_EQ(answers, 0);
      continue;
    }
    ASSERT_EQ(answers, 1);
    const Diag d = diagOf(answer);
    EXPECT_EQ(d.main, 0x090F0052u);
    EXPECT_EQ(d.detail, c.detail) << c.text;
    EXPECT_TRUE(startsWith(d.text, c.text)) << d.text;
  }
}

TEST_F(KinCfgNodesTest, AllBeltsWriteCreatesChangesAndRemoves) {
  auto* belts = kin().getKinBeltSyncCfg();
  cfg::KinBeltSyncCfgT record;
  record.coordSysNameCameraDefault = "CAM";
  record.dynLimFactor = 0.5;
  ASSERT_EQ(belts->addKinBeltSyncCfg("OLD", record), cfg::BELT_SYNC_OK);
  auto entry = [](const char* name, double start, const char* camera) {
    auto b = std::make_unique<fbt::KinCfgBeltSyncT>();
    b->name = name;
    b->data = std::make_unique<fbt::KinCfgBeltSyncDataT>();
    b->data->distToStartPlane = start;
    b->data->distToStartPlaneUnit = "m";
    b->data->dynLimFactor = 0.4;
    if (camera != nullptr) b->data->coordSysNameCameraDefault = camera;
    return b;
  };
  fbt::KinCfgBeltSyncAllT all;
  all.belts.push_back(entry("N1", 0.1, "C"));
  all.belts.push_back(entry("N1", 0.2, "C"));
  all.belts.push_back(entry("N2", 0.3, nullptr));
  all.belts.push_back(entry("N3", 0.4, "C"));
  const Answer a = write(base + "/functions/belt-sync", packed(all));
  // The belt without camera name is refused; the others are applied.
  EXPECT_EQ(a.result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_EQ(belts->getBeltNames(), (std::vector<std::string>{"N1", "N2", "N3"}));
  double v = 0;
  belts->getDistToStartPlane("N1", v);
  EXPECT_DOUBLE_EQ(v, 0.2) << "the later entry of a name stands";
  belts->getDistToStartPlane("N3", v);
  EXPECT_DOUBLE_EQ(v, 0.4);

  auto read1 = unpacked<fbt::KinCfgBeltSyncAll>(read(base + "/functions/belt-sync").value);
  ASSERT_NE(read1, nullptr);
  ASSERT_EQ(read1->belts.size(), 3u);
  EXPECT_EQ(read1->belts[0]->name, "N1");
  ASSERT_NE(read1->errorReaction, nullptr);
  EXPECT_EQ(read1->errorReaction->type, fbt::KinBeltErrorReactionType_RETRACT);
}

TEST_F(KinCfgNodesTest, ErrorReactionEnumerationsInRange) {
  const std::string er = base + "/functions/belt-sync/error-reaction";
  fbt::KinCfgBeltSyncErrorT e;
  e.type = fbt::KinBeltErrorReactionType_DESYNC;
  e.retractMotionDirection = fbt::KinBeltRetractDirectionType_NEGATIVE_Y;
  e.retractMotionPlaneValue = 0.25;
  e.retractMotionPlaneValueUnit = "m";
  e.retractMotionLimits = std::make_unique<fbt::KinCfgLimitsT>();
  e.retractMotionLimits->vel = 1;
  e.retractMotionLimits->acc = 2;
  e.retractMotionLimits->dec = 3;
  ASSERT_EQ(write(er, packed(e)).result, dl::DL_OK);
  auto* err = kin().getKinBeltSyncCfg()->getErrorCfg();
  EXPECT_EQ(err->getErrorReaction(), 0u);
  EXPECT_EQ(err->getRetractMotionDirection(), 3u);
  EXPECT_DOUBLE_EQ(err->getRetractPlaneValue(), 0.25);
  for (int bad : {6, -1}) {
    e.retractMotionDirection = static_cast<fbt::KinBeltRetractDirectionType>(bad);
    e.retractMotionPlaneValue = 0.5;
    const Answer a = write(er, packed(e));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE) << bad;
    EXPECT_EQ(diagOf(a.value).text.rfind("Invalid retract direction type", 0), 0u) << diagOf(a.value).text;
    EXPECT_EQ(err->getRetractMotionDirection(), 3u);
    EXPECT_DOUBLE_EQ(err->getRetractPlaneValue(), 0.5) << "the plane value before it stays applied";
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::CreateKinCfgBeltSyncErrorType(fbb, static_cast<fbt::KinBeltErrorReactionType>(3)));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  EXPECT_EQ(write(er + "/type", v).result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(err->getErrorReaction(), 0u);
}

TEST_F(KinCfgNodesTest, ErrorReactionConvertersHandTheNumberOnAndAnswerOnlyOutOfRange) {
  struct Case {
    int number;
    bool reaction;  // else a retract direction
    bool accepted;
    std::uint32_t out;
    const char* text;
  };
  const Case cases[] = {
      {2, true, true, 2u, ""},
      {3, true, false, 3u, "Invalid error reaction type (3)"},
      {-1, true, false, 4294967295u, "Invalid error reaction type (4294967295)"},
      {5, false, true, 5u, ""},
      {6, false, false, 6u, "Invalid retract direction type (6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    int answers = 0;
    std::string text;
    const pn::NodeBase::ResponseCallback callback = [&](dl::DlResult, const dl::Variant* value) {
      ++answers;
      if (value != nullptr) text = diagOf(*value).text;
    };
    std::uint32_t out = 77;
    const bool ok = convertBeltNumber(c.reaction, c.number, out, callback);
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(answers, c.accepted ? 0 : 1);
    if (!c.accepted) {
      EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    }
  }
}

TEST_F(KinCfgNodesTest, WholeConfigurationReadAndWrittenBack) {
  ASSERT_EQ(create(base + "/kin-axs", str("A1")).result, dl::DL_OK);
  ASSERT_EQ(create(base + "/functions/belt-sync/belts", str("B1")).result, dl::DL_OK);
  ASSERT_EQ(write(base + "/functions/belt-sync/belts/B1/camera-coord-sys-name-default", str("CAM")).result,
            dl::DL_OK);
  const Answer first = read(base);
  ASSERT_EQ(first.result, dl::DL_OK) << diagOf(first.value).text;
  auto whole = unpacked<fbt::KinCfg>(first.value);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->objType, "Kinematics");
  ASSERT_NE(whole->lim, nullptr);
  ASSERT_EQ(whole->kinAxs.size(), 1u);
  ASSERT_NE(whole->units, nullptr);
  ASSERT_NE(whole->prepLimits, nullptr);
  ASSERT_NE(whole->rtInputs, nullptr);
  ASSERT_NE(whole->dynamics, nullptr);
  ASSERT_NE(whole->geometry, nullptr);
  ASSERT_NE(whole->geometry->orientation, nullptr);
  ASSERT_NE(whole->geometry->singularity, nullptr);
  ASSERT_NE(whole->functions, nullptr);
  ASSERT_NE(whole->functions->beltSync, nullptr);
  EXPECT_EQ(whole->functions->beltSync->belts.size(), 1u);

  // Change everything through the table, write it back, read it again.
  whole->lim->vel = 0.7;
  whole->prepLimits->maxCmdsInBuffer = 77;
  whole->geometry->singularity->epsilon = whole->geometry->singularity->epsilon * 2;
  whole->functions->beltSync->belts[0]->data->dynLimFactor = 0.3;
  whole->kinAxs[0]->dir = "-";
  const Answer w = write(base, packed(*whole));
  ASSERT_EQ(w.result, dl::DL_OK) << diagOf(w.value).text;
  auto again = unpacked<fbt::KinCfg>(read(base).value);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(*again == *whole);
  EXPECT_NEAR(kin().getPathLimVel(), 0.7 / 60000.0, 1e-15) << "in the configured mm/min";
  EXPECT_EQ(kin().getFlatItems().getItem<std::uint64_t>(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE), 77u);
}

// The whole table lists the axes by name, byte by byte; the axes it
// carries replace those of the kinematics in table order: an entry without
// a name ends the list there, a repeated name keeps its first entry.
TEST_F(KinCfgNodesTest, TheWholeTablesAxesReplaceTheKinematicsAxes) {
  const std::string axes = base + "/kin-axs";
  for (const char* name : {"b", "B", "a"}) ASSERT_EQ(create(axes, str(name)).result, dl::DL_OK);
  auto whole = unpacked<fbt::KinCfg>(read(base).value);
  ASSERT_NE(whole, nullptr);
  std::vector<std::string> listed;
  for (const auto& a : whole->kinAxs) listed.push_back(a->name);
  EXPECT_EQ(listed, (std::vector<std::string>{"B", "a", "b"}));

  auto axis = [](const char* name, const char* dir) {
    auto a = std::make_unique<fbt::KinCfgAxsT>();
    a->name = name;
    a->dir = dir;
    return a;
  };
  fbt::KinCfgT missing;
  missing.kinAxs.push_back(axis("A1", "+"));
  missing.kinAxs.push_back(axis("", "+"));
  missing.kinAxs.push_back(axis("A2", "+"));
  const Answer refused = write(base, packed(missing));
  EXPECT_EQ(refused.result, dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagOf(refused.value).text, "Axis name missing.")) << diagOf(refused.value).text;
  EXPECT_EQ(kin().getKinAxsNames(), (std::vector<std::string>{"A1"}));

  fbt::KinCfgT twice;
  twice.kinAxs.push_back(axis("A1", "+"));
  twice.kinAxs.push_back(axis("A1", "-"));
  ASSERT_EQ(write(base, packed(twice)).result, dl::DL_OK);
  cfg::KinAxsMeaning meaning = 9;
  cfg::KinAxsDir dir = 9;
  ASSERT_EQ(kin().getKinAxsNames(), (std::vector<std::string>{"A1"}));
  ASSERT_TRUE(kin().getKinAxsProperties("A1", meaning, dir));
  EXPECT_EQ(dir, 1u) << "the first entry of a name stays";
}

TEST_F(KinCfgNodesTest, WholeConfigurationRequestSelectsParts) {
  fbt::KinCfgT req;
  req.lim = std::make_unique<fbt::KinCfgLimitsT>();
  req.lim->velUnit = "mm/s";
  auto r = unpacked<fbt::KinCfg>(readWith(base, packed(req)).value);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->lim, nullptr);
  EXPECT_EQ(r->lim->velUnit, "mm/s");
  EXPECT_NEAR(r->lim->vel, kin().getPathLimVel() * 1000.0, 1e-9);
  EXPECT_TRUE(r->objType.empty());
  EXPECT_EQ(r->units, nullptr);
  EXPECT_EQ(r->functions, nullptr);
  const Answer bad = readWith(base, str("x"));
  EXPECT_EQ(bad.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagOf(bad.value).text.rfind("Invalid kinematics configuration request data", 0), 0u);
}

TEST_F(KinCfgNodesTest, WholeConfigurationWriteRefusalsAndPartialApply) {
  fbt::KinCfgT t;
  t.objType = "Axis";
  t.lim = std::make_unique<fbt::KinCfgLimitsT>();
  t.lim->vel = 0.9;
  t.lim->acc = 1;
  t.lim->dec = 1;
  Answer a = write(base, packed(t));
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagOf(a.value).text.rfind("Invalid kinematics configuration object type", 0), 0u);
  EXPECT_DOUBLE_EQ(kin().getPathLimVel(), 0.1);

  // Refused limits, valid dynamics: the limits' error, the dynamics stored.
  t.objType.clear();
  t.lim->vel = 0.0;
  t.dynamics = std::make_unique<fbt::KinCfgDynamicsT>();
  t.dynamics->defaultFeedgroup = std::make_unique<fbt::FeedGroupSettingsT>();
  t.dynamics->defaultFeedgroup->feedGroup = fbt::FeedGroup_FG_XYZ_A;
  a = write(base, packed(t));
  EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagOf(a.value).text.rfind("Can't set value vel=0", 0), 0u) << diagOf(a.value).text;
  EXPECT_EQ(kin().getFeedGroup(), 2u);

  // Units first: the limits are taken in the units the same table sets.
  fbt::KinCfgT u;
  u.units = std::make_unique<fbt::UnitCfgKinT>();
  auto single = std::make_unique<fbt::UnitCfgObjSingleT>();
  single->valueType = "velocity";
  single->unit = "mm/s";
  u.units->objUnits.push_back(std::move(single));
  u.lim = std::make_unique<fbt::KinCfgLimitsT>();
  u.lim->vel = 300;
  u.lim->acc = 1;
  u.lim->dec = 1;
  a = write(base, packed(u));
  ASSERT_EQ(a.result, dl::DL_OK) << diagOf(a.value).text;
  EXPECT_DOUBLE_EQ(kin().getPathLimVel(), 0.3);

  // Not a table, or one cut short.
  EXPECT_EQ(diagOf(write(base, num(1.0)).value).text.rfind("Invalid kinematics configuration data", 0), 0u);
  dl::Variant whole = packed(u);
  dl::Variant cut;
  cut.setFlatbuffers(whole.getData(), whole.getSize() / 2);
  EXPECT_EQ(write(base, cut).result, dl::DL_TYPE_MISMATCH);
}

TEST_F(KinCfgNodesTest, ASetsSlotThatIsNoSetsTableRefusesTheWholeTable) {
  // Bytes where the sets table belongs: the table does not verify, so no
  // part of it is applied.
  kin().getFlatItems().setItem(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE, std::uint64_t{40});
  flatbuffers::FlatBufferBuilder fbb;
  const auto mcs = fbb.CreateVector(std::vector<std::uint8_t>{1, 2, 3});
  const auto prep = fbt::CreateKinCfgPrepLimits(fbb, 60);
  const flatbuffers::uoffset_t start = fbb.StartTable();
  fbb.AddOffset(fbt::KinCfg::VT_MCS, mcs);
  fbb.AddOffset(fbt::KinCfg::VT_PREPLIMITS, prep);
  fbb.Finish(flatbuffers::Offset<fbt::KinCfg>(fbb.EndTable(start)));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const Answer a = write(base, v);
  EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
  EXPECT_TRUE(startsWith(diagOf(a.value).text, "Invalid kinematics configuration data")) << diagOf(a.value).text;
  EXPECT_EQ(kin().getFlatItems().getItem<std::uint64_t>(cfg::KinCfgFlatItemsEnum::CMD_BUFFER_SIZE), 40u);
}

// An extension adding a vector of doubles at slot 2 of the functions.
TEST_F(KinCfgNodesTest, FunctionsCarryTheExtensionFields) {
  cfg::IExtCfgMgr* ext = kernel->system.getExtCfgMgr();
  ASSERT_NE(ext, nullptr);
  constexpr flatbuffers::voffset_t SLOT2 = 8;
  // Filled on the provider's thread.
  std::mutex mutex;
  std::vector<double> taken;
  std::atomic<int> built{0};
  const std::uint64_t handle = ext->registerCfgCreator(
      ObjectType::Kinematics, [](IObj*) { return std::unique_ptr<cfg::IExtCfgBase>(); }, {},
      "motion/kin/*/cfg/functions",
      [&built](const std::string&, const std::string&, flatbuffers::FlatBufferBuilder& b, const void*,
               flatbuffers::Offset<void>& offset, const cfg::IExtCfgBase*, const cfg::ReplyFct&) {
        ++built;
        offset = b.CreateVector(std::vector<double>{4.5, 6.0}).Union();
        return dl::DlResult(dl::DL_OK);
      },
      [](void* tableBuilder, flatbuffers::Offset<void> offset) {
        auto* open = static_cast<std::pair<flatbuffers::FlatBufferBuilder*, flatbuffers::uoffset_t>*>(tableBuilder);
        open->first->AddOffset(SLOT2, offset);
        return dl::DlResult(dl::DL_OK);
      },
      [&taken, &mutex](const std::string&, const std::string&, const void* table, cfg::IExtCfgBase*,
                       const cfg::ReplyFct&) {
        const auto* t = static_cast<const flatbuffers::Table*>(table);
        const auto* v = t->GetPointer<const flatbuffers::Vector<double>*>(SLOT2);
        std::lock_guard<std::mutex> lock(mutex);
        if (v != nullptr) taken.assign(v->begin(), v->end());
        return dl::DlResult(dl::DL_OK);
      });
  const Answer r = read(base + "/functions");
  ASSERT_EQ(r.result, dl::DL_OK);
  EXPECT_EQ(built.load(), 1);
  const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(r.value.getData());
  const auto* values = root->GetPointer<const flatbuffers::Vector<double>*>(SLOT2);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(std::vector<double>(values->begin(), values->end()), (std::vector<double>{4.5, 6.0}));
  // Written back, the extension gets the table it added to.
  dl::Variant back = r.value;
  ASSERT_EQ(write(base + "/functions", back).result, dl::DL_OK);
  ext->unregisterCfgCreator(ObjectType::Kinematics, handle);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(taken, (std::vector<double>{4.5, 6.0}));
}

TEST_F(KinCfgNodesTest, ChangesRefusedWhileRunning) {
  const std::string belts = base + "/functions/belt-sync/belts";
  ASSERT_EQ(create(belts, str("B1")).result, dl::DL_OK);
  ASSERT_EQ(write(belts + "/B1/camera-coord-sys-name-default", str("CAM")).result, dl::DL_OK);
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), 0x100000u);
  for (int i = 0; i < 3000 && std::string(kernel->motionSys.getMotionState()) != "Running"; ++i) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_STREQ(kernel->motionSys.getMotionState(), "Running");

  struct Case {
    const char* what;
    std::function<Answer()> run;
    dl::DlResult result;
  };
  const std::vector<Case> cases = {
      {"create kinematics", [&] { return create("motion/kin", str("K2")); }, dl::DL_INVALID_CONFIGURATION},
      {"rename kinematics", [&] { return write("motion/kin/K1", str("K3")); }, dl::DL_INVALID_CONFIGURATION},
      {"remove kinematics", [&] { return remove("motion/kin/K1"); }, dl::DL_INVALID_CONFIGURATION},
      {"create belt", [&] { return create(belts, str("B2")); }, dl::DL_INVALID_OPERATION_MODE},
      {"remove belt", [&] { return remove(belts + "/B1"); }, dl::DL_INVALID_OPERATION_MODE},
      {"change camera", [&] { return write(belts + "/B1/camera-coord-sys-name-default", str("CAM2")); },
       dl::DL_INVALID_OPERATION_MODE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run().result, c.result) << c.what;
  }
  // A refused create says what was refused.
  const Answer a = create(belts, str("B2"));
  EXPECT_EQ(diagOf(a.value).text.rfind(
                "Creating a belt synchronization configuration is only allowed in state SETUP or SERVICE.", 0),
            0u)
      << diagOf(a.value).text;
  EXPECT_EQ(diagOf(a.value).detail, 0x0C5602A0u);
  EXPECT_EQ(strings(browse("motion/kin").value), (std::vector<std::string>{"K1"}));
  EXPECT_EQ(kin().getKinBeltSyncCfg()->getBeltNames(), (std::vector<std::string>{"B1"}));
  std::string camera;
  kin().getKinBeltSyncCfg()->getCoordSysNameCameraDefault("B1", camera);
  EXPECT_EQ(camera, "CAM");
}

TEST_F(KinCfgNodesTest, BackupSavesAndLoadsEveryPartOfTheKinematics) {
  startBackupRestore();
  ASSERT_EQ(create(base + "/kin-axs", str("A1")).result, dl::DL_OK);
  ASSERT_EQ(create(base + "/functions/belt-sync/belts", str("B1")).result, dl::DL_OK);
  ASSERT_EQ(write(base + "/functions/belt-sync/belts/B1/camera-coord-sys-name-default", str("CAM")).result,
            dl::DL_OK);
  ASSERT_EQ(write(base + "/lim/vel/m-per-s", num(0.4)).result, dl::DL_OK);
  ASSERT_EQ(write(base + "/geometry/singularity/epsilon/m", num(0.02)).result, dl::DL_OK);
  const Answer before = read(base);
  ASSERT_EQ(before.result, dl::DL_OK);
  ASSERT_EQ(create("motion/cfg/save-all", dl::Variant()).result, dl::DL_OK);
  ASSERT_TRUE(std::filesystem::exists(root + "/motion/Kinematics/K1.json"));

  // Change every part, then load.
  ASSERT_EQ(remove(base + "/kin-axs/A1").result, dl::DL_OK);
  ASSERT_EQ(remove(base + "/functions/belt-sync/belts/B1").result, dl::DL_OK);
  ASSERT_EQ(write(base + "/lim/vel/m-per-s", num(0.9)).result, dl::DL_OK);
  ASSERT_EQ(write(base + "/geometry/singularity/epsilon/m", num(0.5)).result, dl::DL_OK);
  const Answer loaded = create("motion/cfg/load-all", dl::Variant());
  ASSERT_EQ(loaded.result, dl::DL_OK) << diagOf(loaded.value).text;

  const Answer after = read(base);
  ASSERT_EQ(after.result, dl::DL_OK);
  auto a = unpacked<fbt::KinCfg>(before.value);
  auto b = unpacked<fbt::KinCfg>(after.value);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The file holds numbers with twelve decimals: the conversion factor in
  // mm/deg comes back to that precision.
  for (const auto* whole : {a.get(), b.get()}) {
    ASSERT_TRUE(whole->geometry && whole->geometry->orientation && whole->geometry->orientation->rotToLinConversion);
  }
  auto& factorBefore = a->geometry->orientation->rotToLinConversion->factor;
  auto& factorAfter = b->geometry->orientation->rotToLinConversion->factor;
  EXPECT_NEAR(factorAfter, factorBefore, 1e-12);
  factorAfter = factorBefore;
  EXPECT_TRUE(*a == *b);
  EXPECT_DOUBLE_EQ(kin().getPathLimVel(), 0.4);
  EXPECT_DOUBLE_EQ(kin().getFlatItems().getItem<double>(cfg::KinCfgFlatItemsEnum::SINGULARITY_EPSILON), 0.02);
  EXPECT_EQ(kin().getKinAxsNames(), (std::vector<std::string>{"A1"}));
}

// A kinematics with the kernel's run-time data, for the safe-area nodes.
class DataKin : public IObj, public IObjKin {
 public:
  DataKin(const std::string& name, state::IStateMachine* stm) : m_cfg(&m_dia, stm), m_data(m_err) {
    m_dia.init(name, ObjectType::Kinematics);
  }
  ObjectType getObjectType() const override { return ObjectType::Kinematics; }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return this; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  IObj* toIObj() override { return this; }
  data::IKinData* getData() override { return &m_data; }
  cfg::IKinCfg* getKinCfg() override { return &m_cfg; }
  cfg::ICfgBase* getCfg() override { return &m_cfg; }
  bool kinStopped() override { return true; }
  // The boot finds the test objects consistent and ready at once.
  bool checkConsistency() override { return false; }
  MotionResult reset() override { return 0x140000; }
  MotionResult prepareForRunning() override { return 0x140000; }

 private:
  dia::Dia m_dia;
  cfg::KinCfg m_cfg;
  std::atomic<ErrLevel> m_err{ErrLevel::UNDEFINED};
  data::KinData m_data;
};

TEST_F(KinCfgNodesTest, SafeAreaSwitchesAndCheckSizeInTheRunTimeData) {
  // Without run-time data the nodes say so.
  const std::string sa = base + "/functions/safe-areas";
  const Answer none = read(sa + "/execution-check-enabled/Z1");
  EXPECT_EQ(static_cast<int32_t>(none.result) < 0, true);
  EXPECT_TRUE(startsWith(diagOf(none.value).text, "Address " + sa + "/execution-check-enabled/Z1 may be invalid"))
      << diagOf(none.value).text;
  const Answer noSize = read(sa + "/execution-add-check-size");
  EXPECT_EQ(static_cast<int32_t>(noSize.result) < 0, true);
  EXPECT_TRUE(startsWith(diagOf(noSize.value).text, "Object not found")) << diagOf(noSize.value).text;

  useKinematics(kernel->motionSys,
                [](ISystem* sys, const char* name) -> IObj* { return new DataKin(name, sys->getStateMachine()); });
  ASSERT_EQ(create("motion/kin", str("D1")).result, dl::DL_OK);
  const std::string d = "motion/kin/D1/cfg/functions/safe-areas";
  ASSERT_EQ(write(d + "/execution-add-check-size/m", num(0.05)).result, dl::DL_OK);
  EXPECT_NEAR(read(d + "/execution-add-check-size/mm").value.getFloat64(), 50.0, 1e-9);
  // The check size is a double value node of the run-time data.
  const Answer taken = write(d + "/execution-add-check-size", num(20.0));
  EXPECT_EQ(taken.result, dl::DL_OK);
  EXPECT_EQ(taken.value.getType(), dl::VariantType::UNKNOWN) << "a write answers no data";
  EXPECT_NEAR(read(d + "/execution-add-check-size/m").value.getFloat64(), 0.02, 1e-12);
  dl::Variant single;
  single.setValue(1.5f);
  dl::Variant notANumber;
  notANumber.setValue(std::numeric_limits<double>::quiet_NaN());
  struct Refusal {
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {d + "/execution-add-check-size", single, dl::DL_TYPE_MISMATCH, "Wrong type of data (double expected)"},
           {d + "/execution-add-check-size/mm", str("1"), dl::DL_TYPE_MISMATCH, "Wrong type of data (double expected)"},
           {d + "/execution-add-check-size", notANumber, dl::DL_SUBMODULE_FAILURE, "invalid value nan given (is not a number)"},
       }) {
    const Answer refused = write(r.address, r.value);
    EXPECT_EQ(refused.result, r.result) << r.address;
    EXPECT_TRUE(startsWith(diagOf(refused.value).text, r.text)) << diagOf(refused.value).text;
  }
  EXPECT_NEAR(read(d + "/execution-add-check-size/m").value.getFloat64(), 0.02, 1e-12) << "nothing refused was taken";
  const Answer sizeMeta = metadata(d + "/execution-add-check-size");
  ASSERT_EQ(sizeMeta.result, dl::DL_OK);
  const auto* sm = flatbuffers::GetRoot<dl::Metadata>(sizeMeta.value.getData());
  ASSERT_NE(sm->unit(), nullptr);
  EXPECT_EQ(sm->unit()->str(), "mm") << "the kinematics' length unit";

  auto* zones = kernel->system.getCfg()->getSafeZones();
  cfg::SafeZone zone;
  zone.cos = motion::core::cmd::kin::CmdTargetCOS::WCS;
  ASSERT_TRUE(zones->addSafeZone("Z1", zone));
  EXPECT_EQ(strings(browse(d + "/execution-check-enabled").value), (std::vector<std::string>{"Z1"}));
  const Answer first = read(d + "/execution-check-enabled/Z1");
  ASSERT_EQ(first.result, dl::DL_OK);
  EXPECT_TRUE(first.value.getBool8()) << "a name not known yet is checked";
  dl::Variant off;
  off.setValue(false);
  const Answer w = write(d + "/execution-check-enabled/Z1", off);
  ASSERT_EQ(w.result, dl::DL_OK);
  EXPECT_TRUE(w.value.getBool8()) << "the answer is true, not the value written";
  EXPECT_FALSE(read(d + "/execution-check-enabled/Z1").value.getBool8());
  const Answer unknown = write(d + "/execution-check-enabled/Z9", off);
  EXPECT_EQ(unknown.result, dl::DL_INVALID_VALUE);
  EXPECT_TRUE(startsWith(diagOf(unknown.value).text, "safe area Z9 not found")) << diagOf(unknown.value).text;
  EXPECT_EQ(write(d + "/execution-check-enabled/Z1", num(1.0)).result, dl::DL_TYPE_MISMATCH);
}

}  // namespace
}  // namespace nodes_test
