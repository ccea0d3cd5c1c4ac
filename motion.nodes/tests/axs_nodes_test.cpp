// The axis object node and the whole axis configuration through a real data
// layer on the kernel's system core, with the real node at motion/axs/*/cfg
// in place of the fixture's: the type registration the provider waits for,
// creating, renaming and deleting axes, the whole table, and the changes
// refused while the motion system runs.

#include <filesystem>

#include "axsCfg_generated.h"
#include "comm/datalayer/compliance_checker.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "axs_cycle_axis.h"
#include "nodes_fixture.h"
#include "provider/nodes/cfg/axs/node_axs.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;

// Codes and text taken from a diagnosis answer. The zero and empty defaults also stand for a value
// that held no diagnosis, so an expectation on a code or a text prefix then fails as an ordinary
// test failure.
struct Diag {
  std::uint32_t main = 0;
  std::uint32_t detail = 0;
  std::string text;
};

Diag diagOf(const dl::Variant& value) {
  Diag d;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  // GetRoot does no checking of its own, so the value must be typed as a flatbuffer and pass the
  // verifier before any field is touched. The nullptr means that no file identifier is demanded of
  // the buffer.
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return d;
  const auto* diag = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  d.main = diag->mainDiagnosisCode();
  d.detail = diag->detailedDiagnosisCode();
  // The description is an optional string in the table; a null pointer means it was left out and
  // becomes the empty text.
  d.text = diag->dynamicDescription() != nullptr ? diag->dynamicDescription()->str() : "";
  return d;
}

// Builds the string value for creates and renames. Some tests also send it to a node that expects
// a table, to provoke the refusal of a wrong value type.
dl::Variant text(const char* v) {
  dl::Variant x;
  x.setValue(v);
  return x;
}

// The builder must be finished before this call, since FlatBuffers hands out the buffer pointer
// only for a finished buffer.
dl::Variant table(flatbuffers::FlatBufferBuilder& fbb) {
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// Fixture with one axis, A1, served by a provider of its own next to what the base fixture sets
// up. Tests change values through the data layer client and check them at the kernel's axis
// through axs(), or set them at the axis and read them through the client, so both ends of a node
// are covered.
class AxsNodesTest : public NodesTest {
 protected:
  // The base fixture goes first because the kernel, the bundle and the state used here come from
  // it. The schemas are copied before init is given the bundle, and A1 exists before the provider
  // runs. A failed ASSERT leaves this method early, and GoogleTest then skips the test body but
  // still calls TearDown.
  void SetUp() override {
    NodesTest::SetUp();
    copyModuleSchemas(bundle);
    ASSERT_EQ(kernel->motionSys.createAxis("A1"), 0x100000u);
    axsProvider = std::make_unique<AxsProviderMgr>(&state);
    axsProvider->init(bundle);
    setWaitTiming(*axsProvider, 5000, 10);
    // The result is kept instead of asserted here, so that a registration failure is reported by
    // the one test that checks it.
    running = axsProvider->run();
    // No test body starts before the configuration of A1 has answered a read, so the tests need no
    // waiting of their own for the nodes.
    ASSERT_EQ(readEventually(base).result, dl::DL_OK);
  }
  void TearDown() override {
    // The pointer is still null when SetUp ended at the creation of A1. Otherwise the provider is
    // stopped and destroyed before the base fixture is torn down, because it was built with a
    // pointer to the fixture's state.
    if (axsProvider) axsProvider->stop();
    axsProvider.reset();
    NodesTest::TearDown();
  }
  // The axis must exist: the kernel returns a null pointer for an unknown name, and it is
  // dereferenced here at once. After a rename or a removal of A1 the default argument no longer
  // fits.
  cfg::IAxsCfg& axs(const char* name = "A1") { return *kernel->axis(name)->getAxsCfg(); }
  // A removal yields a result code and no value, so the value of the returned Answer stays as
  // constructed and holds no diagnosis to look at.
  Answer remove(const std::string& address) {
    Answer a;
    a.result = client->removeSync(address, "");
    return a;
  }
  // The request for booting is only accepted here; the state changes later, so it is polled up to
  // 3000 times with a sleep of 1 ms, at least 3 seconds in all before giving up. The final
  // assertion tells a timeout from success. Nothing leads back out of Running, so checks that need
  // a changeable system must come before this call.
  void bringToRunning() {
    ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), 0x100000u);
    for (int i = 0; i < 3000 && std::string(kernel->motionSys.getMotionState()) != "Running"; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_STREQ(kernel->motionSys.getMotionState(), "Running");
  }

  std::unique_ptr<AxsProviderMgr> axsProvider;
  bool running = false;
  const std::string base = "motion/axs/A1/cfg";
};

TEST_F(AxsNodesTest, TheWholeAxisTypeIsRegisteredAtRun) {
  EXPECT_TRUE(running) << "the provider waits for types/motion/axs/cfg";
  EXPECT_EQ(read("types/motion/axs/cfg").result, dl::DL_OK);
  for (const char* type : {"types/motion/axs/cfg/functions", "types/motion/axs/cfg/properties",
                           "types/motion/axs/cfg/dev-err-reaction", "types/motion/axs/cfg/functions/coupling",
                           "types/motion/axs/cfg/functions/belt", "types/motion/axs/cfg/functions/encoder"}) {
    EXPECT_EQ(read(type).result, dl::DL_OK) << type;
  }
}

// The cases run in order against the same kernel. The second X1 is refused because the first one
// created it, so these two rows must stay in this sequence. The other names fail for their form:
// 17 letters, no letters at all, and a leading digit.
TEST_F(AxsNodesTest, CreateChecksTheNameAndTheValueType) {
  struct Case {
    dl::Variant value;
    dl::DlResult result;
    const char* text;
  };
  dl::Variant number;
  number.setValue(std::uint32_t{7});
  const std::vector<Case> cases = {
      {text("X1"), dl::DL_OK, ""},
      {text("X1"), dl::DL_INVALID_CONFIGURATION, nullptr},
      {text("ABCDEFGHIJKLMNOPQ"), dl::DL_INVALID_ADDRESS, "Invalid axis name: ABCDEFGHIJKLMNOPQ"},
      {text(""), dl::DL_INVALID_ADDRESS, "Invalid axis name: "},
      {text("1X"), dl::DL_INVALID_ADDRESS, "Invalid axis name: 1X"},
      {number, dl::DL_TYPE_MISMATCH, "type of data no string"},
  };
  for (const auto& c : cases) {
    const Answer a = create("motion/axs", c.value);
    EXPECT_EQ(a.result, c.result) << static_cast<int>(c.value.getType());
    // A null text means that the diagnosis is not compared, an empty one that success is expected
    // and there is none to compare.
    if (c.text != nullptr && *c.text != '\0') {
      const Diag d = diagOf(a.value);
      // rfind with start position 0 can match only at the beginning, so this is a prefix test: 0
      // means the text starts with the expected words, npos that it does not. Whatever follows the
      // prefix stays open. The other diagnosis checks use the same form.
      EXPECT_EQ(d.text.rfind(c.text, 0), 0u) << d.text;
      EXPECT_EQ(d.main, 0x090F0051u);
    }
  }
  // X1 is still there after its second creation was refused, and the refused names have left no
  // axis behind.
  EXPECT_NE(kernel->axis("X1"), nullptr);
  EXPECT_EQ(kernel->axis("ABCDEFGHIJKLMNOPQ"), nullptr);
  EXPECT_EQ(kernel->axis("1X"), nullptr);
}

// The two refusals differ: the pattern is no valid address for a removal, while a well-formed name
// without an axis is a configuration problem. The successful removal comes last because the
// earlier checks need A1.
TEST_F(AxsNodesTest, RemoveOfThePatternDeletesNothingAndAnAxisGoes) {
  EXPECT_EQ(remove("motion/axs/*").result, dl::DL_INVALID_ADDRESS);
  EXPECT_NE(kernel->axis("A1"), nullptr);
  EXPECT_EQ(remove("motion/axs/NOAXIS").result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_EQ(remove("motion/axs/A1").result, dl::DL_OK);
  EXPECT_EQ(kernel->axis("A1"), nullptr);
}

// Writing a string to the address of an axis renames it. The value of the answer has two forms: a
// diagnosis after a refusal, and the kernel's result as a UINT32 after success, which is why its
// type is asserted before the data is read.
TEST_F(AxsNodesTest, RenameMovesTheAxisToItsNewAddress) {
  const Answer bad = write("motion/axs/A1", text("2nd"));
  EXPECT_EQ(bad.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(diagOf(bad.value).text.rfind("Invalid new axis name: 2nd", 0), 0u) << diagOf(bad.value).text;
  const Answer renamed = write("motion/axs/A1", text("A2"));
  ASSERT_EQ(renamed.result, dl::DL_OK) << diagOf(renamed.value).text;
  ASSERT_EQ(renamed.value.getType(), dl::VariantType::UINT32);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(renamed.value.getData()), 0x00100000u);
  const Answer now = read("motion/axs/A2");
  ASSERT_EQ(now.result, dl::DL_OK);
  EXPECT_STREQ(now.value.getString(), "A2");
  // Error codes of the data layer are negative when seen as a signed 32-bit number. The check asks
  // only for some error at the old address and does not fix which one.
  EXPECT_TRUE(static_cast<int32_t>(read("motion/axs/A1").result) < 0);
}

TEST_F(AxsNodesTest, BrowseListsTheAxesInOrderAndMetadataDependsOnTheAddress) {
  ASSERT_EQ(kernel->motionSys.createAxis("B0"), 0x100000u);
  ASSERT_EQ(kernel->motionSys.createKinematic("K1"), 0x100000u);
  // The node is called directly, without client and data layer in between, so the test sees
  // exactly what its callbacks receive.
  pn::NodeAxs node(axsProvider.get());
  dl::Variant listed;
  // Starting from DL_FAILED makes the test fail when the callback is never called. The callback
  // writes to locals by reference and they are checked right after the call, so the node has to
  // answer before onBrowse returns.
  dl::DlResult result = dl::DL_FAILED;
  node.onBrowse("motion/axs", [&](dl::DlResult r, const dl::Variant* v) {
    result = r;
    if (v != nullptr) listed = *v;
  });
  ASSERT_EQ(result, dl::DL_OK);
  ASSERT_EQ(listed.getType(), dl::VariantType::ARRAY_STRING);
  ASSERT_EQ(listed.getCount(), 2u) << "kinematics are not listed";
  EXPECT_STREQ(listed.getStringTable()[0], "A1");
  EXPECT_STREQ(listed.getStringTable()[1], "B0");

  // Copies the metadata out of the callback and verifies it. The copy is returned as a variant,
  // not as a table pointer, because a pointer from GetRoot reaches into the variant's buffer; the
  // callers therefore keep the variant in a named local for as long as they use the table.
  auto metaOf = [&node](const std::string& address) {
    dl::Variant meta;
    node.onMetadata(address, [&meta](dl::DlResult, const dl::Variant* v) {
      if (v != nullptr) meta = *v;
    });
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
    EXPECT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr)) << address;
    return meta;
  };
  const dl::Variant collectionMeta = metaOf("motion/axs");
  const auto* collection = flatbuffers::GetRoot<dl::Metadata>(collectionMeta.getData());
  EXPECT_EQ(collection->nodeClass(), dl::NodeClass_Collection);
  EXPECT_TRUE(collection->operations()->create());
  EXPECT_FALSE(collection->operations()->read());
  const dl::Variant axisMeta = metaOf("motion/axs/A1");
  const auto* axis = flatbuffers::GetRoot<dl::Metadata>(axisMeta.getData());
  EXPECT_EQ(axis->nodeClass(), dl::NodeClass_Resource);
  EXPECT_TRUE(axis->operations()->read());
  EXPECT_TRUE(axis->operations()->write());
  EXPECT_TRUE(axis->operations()->delete_());
  EXPECT_FALSE(axis->operations()->create());
}

// Three steps build on each other: a plain read has to hold the sections, a read with a request
// picks those that can be written back, and after that write a second plain read must equal the
// first byte for byte.
TEST_F(AxsNodesTest, TheWholeTableReadsEverySectionAndWritesBackUnchanged) {
  const Answer r = read(base);
  ASSERT_EQ(r.result, dl::DL_OK) << diagOf(r.value).text;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(r.value.getData()), r.value.getSize());
  ASSERT_TRUE(fbt::VerifyAxsCfgBuffer(verifier));
  const auto* t = fbt::GetAxsCfg(r.value.getData());
  ASSERT_NE(t->objectType(), nullptr);
  EXPECT_EQ(t->objectType()->str(), "Axis");
  EXPECT_NE(t->axisProfile(), nullptr);
  EXPECT_NE(t->lim(), nullptr);
  ASSERT_NE(t->functions(), nullptr);
  EXPECT_NE(t->functions()->coupling(), nullptr);
  EXPECT_NE(t->functions()->encoder(), nullptr);
  EXPECT_NE(t->functions()->belt(), nullptr);
  EXPECT_NE(t->functions()->filter(), nullptr);
  EXPECT_NE(t->functions()->cyclicStatusData(), nullptr);
  ASSERT_NE(t->properties(), nullptr);
  EXPECT_EQ(t->properties()->axsType()->str(), "LINEAR");
  EXPECT_NE(t->units(), nullptr);
  EXPECT_NE(t->kinProperties(), nullptr);
  ASSERT_NE(t->devErrReaction(), nullptr);
  EXPECT_NE(t->devErrReaction()->eStop(), nullptr);
  EXPECT_NE(t->realtimeInputs(), nullptr);

  // The fixture's axes carry no cycle time, so every cut-off frequency is
  // refused through the nodes: the round trip leaves the filter and the
  // encoder out.
  flatbuffers::FlatBufferBuilder fbb;
  // FlatBuffers does not allow a string or table to be started inside another open table, so all
  // parts are finished before the builder of the table that holds them. A table finished without
  // fields still counts as present in its parent, and presence is what selects a section.
  const auto emptyText = fbb.CreateString("");
  const auto lim = fbt::AxsCfgLimitsBuilder(fbb).Finish();
  const auto coupling = fbt::AxsCfgCouplingBuilder(fbb).Finish();
  const auto belt = fbt::AxsCfgBeltBuilder(fbb).Finish();
  const auto csd = fbt::AxsCfgCyclicStatusDataBuilder(fbb).Finish();
  fbt::AxsCfgFunctionsBuilder fb(fbb);
  fb.add_coupling(coupling);
  fb.add_belt(belt);
  fb.add_cyclicStatusData(csd);
  const auto functions = fb.Finish();
  const auto properties = fbt::AxsCfgPropertiesBuilder(fbb).Finish();
  const auto kin = fbt::AxsCfgKinPropertiesBuilder(fbb).Finish();
  const auto devErr = fbt::AxsCfgDeviceErrorReactionBuilder(fbb).Finish();
  const auto rt = fbt::RTInputsCfgBuilder(fbb).Finish();
  fbt::AxsCfgBuilder req(fbb);
  req.add_objectType(emptyText);
  req.add_axisProfile(emptyText);
  req.add_lim(lim);
  req.add_functions(functions);
  req.add_properties(properties);
  req.add_kinProperties(kin);
  req.add_devErrReaction(devErr);
  req.add_realtimeInputs(rt);
  fbb.Finish(req.Finish());
  dl::Variant selected = table(fbb);
  // The variant works in both directions: it carries the request in and comes back holding the
  // answer, or the diagnosis on failure. That is why the same variable is printed in the message
  // and parsed afterwards.
  ASSERT_EQ(client->readSync(base, &selected, ""), dl::DL_OK) << diagOf(selected).text;
  const auto* s = fbt::GetAxsCfg(selected.getData());
  // Units were not part of the request and are missing from the answer. Inside the functions the
  // choice works the same way: belt was named and is there, filter was not.
  EXPECT_EQ(s->units(), nullptr);
  ASSERT_NE(s->functions(), nullptr);
  EXPECT_EQ(s->functions()->filter(), nullptr);
  EXPECT_NE(s->functions()->belt(), nullptr);

  const double velPos = axs().getLimVelPos();
  const Answer back = write(base, selected);
  EXPECT_EQ(back.result, dl::DL_OK) << diagOf(back.value).text;
  EXPECT_EQ(axs().getLimVelPos(), velPos);
  const Answer again = read(base);
  // The sizes are asserted equal first, because memcmp reads the length of the first answer from
  // both buffers and would run past a shorter second one.
  ASSERT_EQ(again.value.getSize(), r.value.getSize());
  EXPECT_EQ(std::memcmp(again.value.getData(), r.value.getData(), r.value.getSize()), 0);
}

// The request holds only a unit for the position velocity limit. The answer gives that limit in
// the named unit while the axis keeps its own: a stored 0.25 would be answered as 250 in mm/s.
TEST_F(AxsNodesTest, ARequestSelectsSectionsAndUnits) {
  flatbuffers::FlatBufferBuilder fbb;
  const auto unit = fbb.CreateString("mm/s");
  fbt::AxsCfgLimitsBuilder lim(fbb);
  lim.add_velPosUnit(unit);
  const auto limits = lim.Finish();
  fbt::AxsCfgBuilder req(fbb);
  req.add_lim(limits);
  fbb.Finish(req.Finish());
  dl::Variant request = table(fbb);
  dl::Variant answer;
  const dl::DlResult result = client->readSync(base, &request, "");
  // Copied after the read, when the variant no longer holds the request but the answer to it.
  answer = request;
  ASSERT_EQ(result, dl::DL_OK) << diagOf(answer).text;
  const auto* t = fbt::GetAxsCfg(answer.getData());
  EXPECT_EQ(t->objectType(), nullptr);
  EXPECT_EQ(t->functions(), nullptr);
  ASSERT_NE(t->lim(), nullptr);
  EXPECT_EQ(t->lim()->velPosUnit()->str(), "mm/s");
  EXPECT_DOUBLE_EQ(t->lim()->velPos(), axs().getLimVelPos() * 1000.0);

  dl::Variant notATable = text("lim");
  EXPECT_EQ(client->readSync(base, &notATable, ""), dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(diagOf(notATable).text.rfind("Invalid axis configuration request data", 0), 0u) << diagOf(notATable).text;
}

TEST_F(AxsNodesTest, AWrongObjectTypeAppliesNothingAndOneRefusalLeavesTheRestApplied) {
  // The size of the realtime inputs serves as a probe in both parts: the requests ask for this
  // value plus 5, so it shows whether the section was applied.
  const std::uint32_t sizeBefore =
      axs().getFlatItems().getItem<std::uint32_t>(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE);
  {
    flatbuffers::FlatBufferBuilder fbb;
    const auto type = fbb.CreateString("Kinematics");
    // The request also carries a change that would be accepted on its own, as the second part
    // shows. If it took effect despite the wrong object type, the size would have grown by 5.
    const auto rt = fbt::CreateRTInputsCfg(fbb, sizeBefore + 5, 0);
    fbt::AxsCfgBuilder b(fbb);
    b.add_objectType(type);
    b.add_realtimeInputs(rt);
    fbb.Finish(b.Finish());
    const Answer a = write(base, table(fbb));
    EXPECT_EQ(a.result, dl::DL_TYPE_MISMATCH);
    EXPECT_EQ(diagOf(a.value).text.rfind("Invalid object type string Kinematics.", 0), 0u) << diagOf(a.value).text;
    EXPECT_EQ(axs().getFlatItems().getItem<std::uint32_t>(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE),
              sizeBefore);
  }
  {
    flatbuffers::FlatBufferBuilder fbb;
    fbt::AxsCfgLimitsBuilder lb(fbb);
    // One bad value between good ones: NaN is refused for the velocity limit, yet the acceleration
    // in the same table and the realtime inputs after it are taken over. The write as a whole
    // still answers an error, so an error here does not mean that nothing changed.
    lb.add_velPos(std::numeric_limits<double>::quiet_NaN());
    lb.add_acc(7.0);
    const auto lim = lb.Finish();
    const auto rt = fbt::CreateRTInputsCfg(fbb, sizeBefore + 5, 3);
    fbt::AxsCfgBuilder b(fbb);
    b.add_lim(lim);
    b.add_realtimeInputs(rt);
    fbb.Finish(b.Finish());
    const double velPos = axs().getLimVelPos();
    const Answer a = write(base, table(fbb));
    EXPECT_TRUE(static_cast<int32_t>(a.result) < 0);
    EXPECT_EQ(diagOf(a.value).main, 0x090F0051u) << diagOf(a.value).text;
    EXPECT_EQ(axs().getLimVelPos(), velPos) << "the refused value stays";
    EXPECT_EQ(axs().getLimAcc(), 7.0);
    EXPECT_EQ(axs().getFlatItems().getItem<std::uint32_t>(cfg::AxsCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE),
              sizeBefore + 5);
  }
}

// Pairs a write of the present value, which must pass, with a write of a different one, which must
// be refused and leave the axis as it was. The refusal codes depend on the node: compare those for
// the profile, the axis type and the belt.
TEST_F(AxsNodesTest, ChangesARunningSystemDependsOnAreRefusedUnlessTheValueStays) {
  // A configured profile would hold the boot: the empty name is the one kept.
  bringToRunning();
  const Answer other = write(base + "/axisprofile", text("P2"));
  EXPECT_EQ(other.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(diagOf(other.value).text.rfind("Axisprofile cannot be set in running state", 0), 0u) << diagOf(other.value).text;
  EXPECT_EQ(axs().getAxisProfileName(), "");
  EXPECT_EQ(write(base + "/axisprofile", text("")).result, dl::DL_OK);

  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(fbt::CreateAxsCfgCategory(fbb, fbt::CategoryOfAxis_DRIVEAXS));
  EXPECT_EQ(write(base + "/properties/category", table(fbb)).result, dl::DL_OK) << "the present category";
  // A finished builder cannot take a second root without being cleared, so the other category gets
  // its own.
  flatbuffers::FlatBufferBuilder enc;
  enc.Finish(fbt::CreateAxsCfgCategory(enc, fbt::CategoryOfAxis_ENCODERAXS));
  const Answer switched = write(base + "/properties/category", table(enc));
  EXPECT_EQ(switched.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(diagOf(switched.value).text.rfind("Axis category cannot be set in running state", 0), 0u) << diagOf(switched.value).text;

  // Creating, renaming and deleting share one result code while the system runs. The kernel is
  // asked as well, to show that the refusals had no effect.
  EXPECT_EQ(create("motion/axs", text("X9")).result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_EQ(kernel->axis("X9"), nullptr);
  EXPECT_EQ(write("motion/axs/A1", text("A7")).result, dl::DL_INVALID_CONFIGURATION);
  EXPECT_EQ(remove("motion/axs/A1").result, dl::DL_INVALID_CONFIGURATION);
  ASSERT_NE(kernel->axis("A1"), nullptr) << "neither renamed nor deleted";

  // The axis type and the belt: refused by the configuration, the present
  // axis type accepted.
  EXPECT_EQ(write(base + "/properties/type", text("LINEAR")).result, dl::DL_OK);
  {
    flatbuffers::FlatBufferBuilder fbb;
    const auto type = fbb.CreateString("ROTATIONAL");
    fbt::AxsCfgPropertiesBuilder b(fbb);
    b.add_axsType(type);
    fbb.Finish(b.Finish());
    // The type is written through the properties table this time, not at the type node that
    // accepted LINEAR above, so the refusal is checked on the way through the enclosing section.
    const Answer a = write(base + "/properties", table(fbb));
    EXPECT_EQ(a.result, dl::DL_INVALID_VALUE);
    EXPECT_EQ(diagOf(a.value).text.rfind("Axis type can be changed only in configuration mode.", 0), 0u)
        << diagOf(a.value).text;
    EXPECT_EQ(axs().getAxisType(), cfg::AXS_TYPE_LINEAR);
  }
  {
    flatbuffers::FlatBufferBuilder fbb;
    const auto unit = fbb.CreateString("mm");
    fbt::AxsCfgBeltBuilder b(fbb);
    b.add_isBeltAxis(true);
    b.add_nominatorUnit(unit);
    b.add_beltValConversionFactor(1.0);
    fbb.Finish(b.Finish());
    const Answer a = write(base + "/functions/belt", table(fbb));
    EXPECT_EQ(a.result, dl::DL_INVALID_OPERATION_MODE);
    EXPECT_EQ(diagOf(a.value).text.rfind("Writing of axis belt configuration (isBeltAxis)", 0), 0u)
        << diagOf(a.value).text;
    EXPECT_FALSE(axs().getAxsBeltCfg()->getIsBeltAxis());
  }
}

TEST_F(AxsNodesTest, CategoryValuesOutsideTheTableAreRefusedOnce) {
  // A FlatBuffers enum is stored as a plain number and the builder does not check its range, so
  // the cast gets both values into a valid buffer. One lies above the known categories, the other
  // below, which also covers the sign.
  for (std::int8_t value : {std::int8_t{4}, std::int8_t{-1}}) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(fbt::CreateAxsCfgCategory(fbb, static_cast<fbt::CategoryOfAxis>(value)));
    const Answer a = write(base + "/properties/category", table(fbb));
    EXPECT_EQ(a.result, dl::DL_INVALID_CONFIGURATION) << int(value);
    const Diag d = diagOf(a.value);
    EXPECT_EQ(d.text.rfind("The given category is invalid", 0), 0u) << d.text;
    EXPECT_EQ(d.detail, 0x0C570002u);
  }
  const Answer r = read(base + "/properties/category");
  ASSERT_EQ(r.result, dl::DL_OK);
  // The refused values have not reached the axis: the node still answers the category it had
  // before.
  EXPECT_EQ(fbt::GetAxsCfgCategory(r.value.getData())->category(), fbt::CategoryOfAxis_DRIVEAXS);
  const Answer small = write(base + "/properties/category", text("DRIVEAXS"));
  EXPECT_EQ(diagOf(small.value).text.rfind("Invalid data type: String expected", 0), 0u) << diagOf(small.value).text;
}

TEST_F(AxsNodesTest, AFeedConstantThatIsNotFiniteIsRefusedAndKept) {
  const double before = axs().getAxsEncoderCfg()->getFeedConst();
  // The value before is compared after each write. Since NaN equals nothing, not even itself, the
  // comparison would also notice a NaN that had been stored.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    flatbuffers::FlatBufferBuilder fbb;
    fbt::AxsCfgEncoderBuilder b(fbb);
    b.add_feedConst(bad);
    fbb.Finish(b.Finish());
    const Answer a = write(base + "/functions/encoder", table(fbb));
    EXPECT_EQ(a.result, dl::DL_SUBMODULE_FAILURE) << bad;
    EXPECT_EQ(diagOf(a.value).text.rfind("Invalid value", 0), 0u) << diagOf(a.value).text;
    EXPECT_EQ(axs().getAxsEncoderCfg()->getFeedConst(), before) << bad;
  }
  flatbuffers::FlatBufferBuilder fbb;
  const auto unit = fbb.CreateString("mm");
  fbt::AxsCfgEncoderBuilder b(fbb);
  // Sent in millimetres and kept in the axis's own unit: 20.0 mm becomes 20 / 1000 = 0.02. The
  // resolution has no unit and is stored as given.
  b.add_feedConst(20.0);
  b.add_feedConstUnit(unit);
  b.add_resolution(4096);
  fbb.Finish(b.Finish());
  const Answer a = write(base + "/functions/encoder", table(fbb));
  EXPECT_EQ(a.result, dl::DL_OK) << diagOf(a.value).text;
  EXPECT_DOUBLE_EQ(axs().getAxsEncoderCfg()->getFeedConst(), 0.02);
  EXPECT_EQ(axs().getAxsEncoderCfg()->getResolution(), 4096u);
}

// The encoder table shows the filter fields of the axis filter. A read with
// a request table first copies the encoder's own filter settings into the
// axis filter and answers only the value fields the request holds.
TEST_F(AxsNodesTest, AnEncoderReadWithARequestShowsTheEncodersFilterAndOnlyTheAskedFields) {
  auto* encoder = axs().getAxsEncoderCfg();
  auto* filter = axs().getAxsFilterCfg();
  // Encoder and axis filter get different cut-off frequencies, 80 and 60, so that each answer
  // reveals which of the two it was taken from.
  ASSERT_TRUE(encoder->setCutoffFrequency(80.0));
  ASSERT_TRUE(filter->setCutoffFrequency(60.0));
  ASSERT_TRUE(encoder->setResolution(4096));
  const std::string node = base + "/functions/encoder";
  const Answer plain = read(node);
  ASSERT_EQ(plain.result, dl::DL_OK);
  const auto* all = flatbuffers::GetRoot<fbt::AxsCfgEncoder>(plain.value.getData());
  EXPECT_DOUBLE_EQ(all->cutoffFrequency(), 60.0) << "the axis filter's value";
  EXPECT_EQ(all->resolution(), 4096u);
  ASSERT_NE(all->feedConstUnit(), nullptr);
  ASSERT_NE(all->cutoffFrequencyUnit(), nullptr);
  EXPECT_DOUBLE_EQ(filter->getCutoffFrequency(), 60.0) << "a read without request changes nothing";

  // Reads the encoder node with a request whose fields the caller adds. The numbers added are
  // placeholders: a field is asked for by being present, and the answer holds the axis's value.
  auto ask = [&](auto add) {
    flatbuffers::FlatBufferBuilder fbb;
    fbt::AxsCfgEncoderBuilder b(fbb);
    add(b);
    fbb.Finish(b.Finish());
    dl::Variant request = table(fbb);
    Answer a;
    a.result = client->readSync(node, &request, "");
    a.value = request;
    return a;
  };
  const Answer only = ask([](fbt::AxsCfgEncoderBuilder& b) { b.add_resolution(1); });
  ASSERT_EQ(only.result, dl::DL_OK);
  // The generated getters return the schema default for a missing field, so they cannot tell
  // missing from default. CheckField looks into the table itself and shows whether the field was
  // written.
  const auto* t = reinterpret_cast<const flatbuffers::Table*>(
      flatbuffers::GetRoot<fbt::AxsCfgEncoder>(only.value.getData()));
  EXPECT_TRUE(t->CheckField(fbt::AxsCfgEncoder::VT_RESOLUTION));
  for (const auto field : {fbt::AxsCfgEncoder::VT_OUTPUTREVLOADGEAR, fbt::AxsCfgEncoder::VT_INPUTREVLOADGEAR,
                           fbt::AxsCfgEncoder::VT_FEEDCONST, fbt::AxsCfgEncoder::VT_FILTERTYPE,
                           fbt::AxsCfgEncoder::VT_CUTOFFFREQUENCY, fbt::AxsCfgEncoder::VT_FEEDCONSTUNIT,
                           fbt::AxsCfgEncoder::VT_CUTOFFFREQUENCYUNIT}) {
    EXPECT_FALSE(t->CheckField(field)) << field;
  }
  EXPECT_DOUBLE_EQ(filter->getCutoffFrequency(), 80.0) << "the encoder's value copied into the axis filter";

  // The read before has overwritten the axis filter with 80. Setting it back to 60 makes the next
  // answer of 80 proof that a request for the cut-off frequency copies the value again, and does
  // so before it is read.
  ASSERT_TRUE(filter->setCutoffFrequency(60.0));
  const Answer cutoff = ask([](fbt::AxsCfgEncoderBuilder& b) { b.add_cutoffFrequency(1.0); });
  ASSERT_EQ(cutoff.result, dl::DL_OK);
  const auto* c = flatbuffers::GetRoot<fbt::AxsCfgEncoder>(cutoff.value.getData());
  EXPECT_DOUBLE_EQ(c->cutoffFrequency(), 80.0);
  // The unit comes along with the asked frequency although the request did not name it, while the
  // resolution stays out.
  ASSERT_NE(c->cutoffFrequencyUnit(), nullptr);
  EXPECT_EQ(c->cutoffFrequencyUnit()->str(), all->cutoffFrequencyUnit()->str());
  EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(c)->CheckField(fbt::AxsCfgEncoder::VT_RESOLUTION));
}

TEST_F(AxsNodesTest, EstopSettingsSkipMinusOneAndNameTheFirstRefusedClass) {
  auto* err = axs().getErrHandleCfg();
  ASSERT_NE(err, nullptr);
  {
    flatbuffers::FlatBufferBuilder fbb;
    fbt::AxsCfgEstopSettingsBuilder b(fbb);
    b.add_deviceLightErr(1);
    b.add_deviceFatalErr(-1);
    fbb.Finish(b.Finish());
    // The setting is remembered first, because the expectation is that it does not change,
    // whatever it was.
    const cfg::AxsEstopType fatal = err->getEstopType(cfg::DEVICE_FATAL_ERR);
    EXPECT_EQ(write(base + "/dev-err-reaction/e-stop", table(fbb)).result, dl::DL_OK);
    EXPECT_EQ(err->getEstopType(cfg::DEVICE_LIGHT_ERR), 1u);
    EXPECT_EQ(err->getEstopType(cfg::DEVICE_FATAL_ERR), fatal) << "-1 sets nothing";
  }
  {
    flatbuffers::FlatBufferBuilder fbb;
    fbt::AxsCfgEstopSettingsBuilder b(fbb);
    // The refused class does not end the write: 99 is reported for the fieldbus errors, and the 2
    // for the critical errors still arrives at the axis. The answer is an error all the same.
    b.add_deviceFieldbusErr(99);
    b.add_deviceCriticalErr(2);
    fbb.Finish(b.Finish());
    const Answer a = write(base + "/dev-err-reaction/e-stop", table(fbb));
    EXPECT_EQ(a.result, dl::DL_INVALID_CONFIGURATION);
    EXPECT_EQ(diagOf(a.value).text.rfind("Invalid E-Stop type setttings on DevErrType of DEVICE_FIELDBUS_ERR.", 0), 0u)
        << diagOf(a.value).text;
    EXPECT_EQ(err->getEstopType(cfg::DEVICE_CRITICAL_ERR), 2u) << "the later field is applied";
  }
  // The whole reaction table read carries all three sections.
  const Answer r = read(base + "/dev-err-reaction");
  ASSERT_EQ(r.result, dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgDeviceErrorReaction>(r.value.getData());
  ASSERT_NE(t->eStop(), nullptr);
  // This is the 1 written by the first part of the test, now seen through the enclosing table.
  EXPECT_EQ(t->eStop()->deviceLightErr(), 1);
  EXPECT_NE(t->userEstopLim(), nullptr);
  ASSERT_NE(t->devNotFollowing(), nullptr);
  EXPECT_EQ(t->devNotFollowing()->reaction(), 4);
}

// Two of the three flags are written and the third has to keep its value. They are then read one
// level higher, through the coupling table, to show that both nodes work on the same flags of the
// axis.
TEST_F(AxsNodesTest, AGantryWriteAppliesEveryPresentFlag) {
  flatbuffers::FlatBufferBuilder fbb;
  fbt::AxsCfgGantryBuilder b(fbb);
  b.add_member(true);
  b.add_multiBrakeDyn(true);
  fbb.Finish(b.Finish());
  EXPECT_EQ(write(base + "/functions/coupling/gantry", table(fbb)).result, dl::DL_OK);
  EXPECT_TRUE(axs().getGantryMember());
  EXPECT_TRUE(axs().getMultiBrakeDynEnabled());
  EXPECT_FALSE(axs().getIndepMoveAllowed());
  const Answer r = read(base + "/functions/coupling");
  ASSERT_EQ(r.result, dl::DL_OK);
  const auto* c = flatbuffers::GetRoot<fbt::AxsCfgCoupling>(r.value.getData());
  ASSERT_NE(c->gantry(), nullptr);
  EXPECT_TRUE(c->gantry()->member());
  EXPECT_FALSE(c->gantry()->moveAllowed());
}

// A gantry request that names one flag: the gantry node answers that flag
// alone, the coupling node the whole gantry table; a coupling request
// without gantry leaves it out.
TEST_F(AxsNodesTest, GantryRequestsSelectFlagsOnlyAtTheGantryNode) {
  // The axis has the flag set while the request below carries false. An answer of true therefore
  // comes from the axis and not from an echo of the request.
  ASSERT_TRUE(axs().setIndepMoveAllowed(true));
  auto gantryRequest = [](flatbuffers::FlatBufferBuilder& fbb) {
    fbt::AxsCfgGantryBuilder g(fbb);
    g.add_moveAllowed(false);
    return g.Finish();
  };
  auto readWith = [this](const std::string& address, flatbuffers::FlatBufferBuilder& fbb) {
    dl::Variant value = table(fbb);
    Answer a;
    a.result = client->readSync(address, &value, "");
    a.value = value;
    return a;
  };
  using G = fbt::AxsCfgGantry;
  // A flag that is missing and a flag that is false look alike through the getters, so presence is
  // tested in the table itself.
  auto has = [](const G* g, flatbuffers::voffset_t field) {
    return reinterpret_cast<const flatbuffers::Table*>(g)->CheckField(field);
  };
  {
    flatbuffers::FlatBufferBuilder fbb;
    // FlatBuffers normally drops a field that equals its schema default. Without forced defaults
    // the false flag would vanish from the request, and it would then name no flag at all.
    fbb.ForceDefaults(true);
    fbb.Finish(gantryRequest(fbb));
    const Answer a = readWith(base + "/functions/coupling/gantry", fbb);
    ASSERT_EQ(a.result, dl::DL_OK);
    const auto* g = flatbuffers::GetRoot<G>(a.value.getData());
    EXPECT_TRUE(has(g, G::VT_MOVEALLOWED));
    EXPECT_TRUE(g->moveAllowed());
    EXPECT_FALSE(has(g, G::VT_MEMBER));
    EXPECT_FALSE(has(g, G::VT_MULTIBRAKEDYN));
  }
  {
    // Set so that the answer differs from a default: the request names only moveAllowed, and a
    // true member flag shows that the coupling node fills in the whole gantry table.
    ASSERT_TRUE(axs().setGantryMember(true));
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(true);
    const auto g = gantryRequest(fbb);
    fbt::AxsCfgCouplingBuilder c(fbb);
    c.add_gantry(g);
    fbb.Finish(c.Finish());
    const Answer a = readWith(base + "/functions/coupling", fbb);
    ASSERT_EQ(a.result, dl::DL_OK);
    const auto* coupling = flatbuffers::GetRoot<fbt::AxsCfgCoupling>(a.value.getData());
    ASSERT_NE(coupling->gantry(), nullptr);
    EXPECT_TRUE(coupling->gantry()->member());
    EXPECT_TRUE(coupling->gantry()->moveAllowed());
  }
  {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(fbt::AxsCfgCouplingBuilder(fbb).Finish());
    const Answer a = readWith(base + "/functions/coupling", fbb);
    ASSERT_EQ(a.result, dl::DL_OK);
    EXPECT_EQ(flatbuffers::GetRoot<fbt::AxsCfgCoupling>(a.value.getData())->gantry(), nullptr);
  }
}

TEST_F(AxsNodesTest, EveryAxisNodeAnswersItsMetadataAndItsSchemaTypeIsRegistered) {
  int checked = 0;
  int typed = 0;
  for (const std::string& pattern : nodeAddresses(*axsProvider)) {
    if (pattern.rfind("motion/axs/*", 0) != 0 || pattern.size() < 2 ||
        pattern.compare(pattern.size() - 2, 2, "/*") == 0) {
      continue;
    }
    const std::string address = "motion/axs/A1" + pattern.substr(std::string("motion/axs/*").size());
    const Answer meta = metadata(address);
    EXPECT_EQ(meta.result, dl::DL_OK) << address << ": " << diagOf(meta.value).text;
    ++checked;
    // After an error the value holds no metadata to parse. The failure is already recorded, so the
    // walk goes on and reports the other nodes too.
    if (static_cast<int32_t>(meta.result) < 0) continue;
    // The type a section's metadata names for reading is registered.
    const auto* m = flatbuffers::GetRoot<dl::Metadata>(meta.value.getData());
    if (m->references() == nullptr) continue;
    for (const auto* ref : *m->references()) {
      if (ref->type() == nullptr || ref->targetAddress() == nullptr || ref->type()->str() != "readType") continue;
      const std::string type = ref->targetAddress()->str();
      // Types outside the motion branch are not looked up here; they do not count as typed either.
      if (type.rfind("types/motion/", 0) != 0) continue;
      EXPECT_EQ(read(type).result, dl::DL_OK) << address << " reads " << type;
      ++typed;
    }
  }
  // Lower bounds keep the test from passing on an empty or badly filtered node list, and still
  // leave room for further nodes.
  EXPECT_GE(checked, 80);
  EXPECT_GE(typed, 20) << "every section table";
}

TEST_F(AxsNodesTest, BeltFactorTravelsInNominatorPerDenominatorUnit) {
  struct Case {
    const char* nominator;
    const char* denominator;
    double written;
    double stored;
    dl::DlResult result;
  };
  // The rows depend on each other. The second stores 0.5 mm per m, which is 0.5 / 1000 = 0.0005,
  // and the refused rows after it expect exactly this value to have stayed. They fail for a
  // missing nominator unit and for an angle unit on either side.
  const std::vector<Case> cases = {
      {"mm", "mm", 0.5, 0.5, dl::DL_OK},
      {"mm", "m", 0.5, 0.0005, dl::DL_OK},
      {nullptr, "mm", 0.5, 0.0005, dl::DL_INVALID_CONFIGURATION},
      {"deg", "mm", 0.5, 0.0005, dl::DL_INVALID_CONFIGURATION},
      {"mm", "deg", 0.5, 0.0005, dl::DL_INVALID_CONFIGURATION},
  };
  for (const auto& c : cases) {
    flatbuffers::FlatBufferBuilder fbb;
    flatbuffers::Offset<flatbuffers::String> nom;
    // The strings must exist before the belt builder is opened. Without a nominator the offset
    // stays unset and is not added below, so the field is really absent and not an empty string.
    if (c.nominator != nullptr) nom = fbb.CreateString(c.nominator);
    const auto den = fbb.CreateString(c.denominator);
    const auto name = fbb.CreateString("BELT");
    fbt::AxsCfgBeltBuilder b(fbb);
    b.add_isBeltAxis(true);
    b.add_beltValConversionFactor(c.written);
    b.add_coordSysNameBeltDefault(name);
    if (c.nominator != nullptr) b.add_nominatorUnit(nom);
    b.add_denominatorUnit(den);
    fbb.Finish(b.Finish());
    const Answer a = write(base + "/functions/belt", table(fbb));
    EXPECT_EQ(a.result, c.result) << (c.nominator ? c.nominator : "-") << "/" << c.denominator << " "
                                  << diagOf(a.value).text;
    EXPECT_DOUBLE_EQ(axs().getAxsBeltCfg()->getBeltValConversionFactor(), c.stored)
        << (c.nominator ? c.nominator : "-") << "/" << c.denominator;
    EXPECT_TRUE(axs().getAxsBeltCfg()->getIsBeltAxis()) << "the flag is applied before a unit problem";
  }
  // Read in the units a request names, and in the stored ones without.
  flatbuffers::FlatBufferBuilder fbb;
  // The stored 0.0005 comes back as 0.5 when asked for in mm per m. Unlike at the encoder node,
  // the fields are not filtered by the request: factor and name are answered although only units
  // were named.
  const auto nom = fbb.CreateString("mm");
  const auto den = fbb.CreateString("m");
  fbt::AxsCfgBeltBuilder b(fbb);
  b.add_nominatorUnit(nom);
  b.add_denominatorUnit(den);
  fbb.Finish(b.Finish());
  dl::Variant request = table(fbb);
  ASSERT_EQ(client->readSync(base + "/functions/belt", &request, ""), dl::DL_OK);
  const auto* t = flatbuffers::GetRoot<fbt::AxsCfgBelt>(request.getData());
  EXPECT_DOUBLE_EQ(t->beltValConversionFactor(), 0.5);
  EXPECT_EQ(t->coordSysNameBeltDefault()->str(), "BELT");
  const Answer plain = read(base + "/functions/belt");
  const auto* p = flatbuffers::GetRoot<fbt::AxsCfgBelt>(plain.value.getData());
  EXPECT_EQ(p->nominatorUnit()->str(), "mm");
  EXPECT_EQ(p->denominatorUnit()->str(), "mm") << "the axis's position unit";
  EXPECT_DOUBLE_EQ(p->beltValConversionFactor(), 0.0005);
}

TEST_F(AxsNodesTest, FunctionsSelectByRequestAndStopAtTheFirstFailingSection) {
  using Items = cfg::AxsCfgFlatItemsEnum;
  // Set to true so that the answered flag can be told from a field that is merely missing, which
  // would read as false.
  ASSERT_TRUE(axs().getFlatItems().setItem(Items::OPEN_LOOP_ALLOWED, true));
  {
    flatbuffers::FlatBufferBuilder fbb;
    const auto belt = fbt::AxsCfgBeltBuilder(fbb).Finish();
    fbt::AxsCfgFunctionsBuilder b(fbb);
    b.add_belt(belt);
    fbb.Finish(b.Finish());
    dl::Variant request = table(fbb);
    ASSERT_EQ(client->readSync(base + "/functions", &request, ""), dl::DL_OK) << diagOf(request).text;
    const auto* t = flatbuffers::GetRoot<fbt::AxsCfgFunctions>(request.getData());
    EXPECT_NE(t->belt(), nullptr);
    EXPECT_EQ(t->coupling(), nullptr);
    EXPECT_EQ(t->encoder(), nullptr);
    EXPECT_EQ(t->filter(), nullptr);
    EXPECT_TRUE(t->openLoop()) << "the flags whatever the request holds";
  }
  {
    // The encoder fails (resolution 0): the extrapolation after it is not applied.
    flatbuffers::FlatBufferBuilder fbb;
    // Keeps the 0 and any other default value in the buffer, so that the encoder section really
    // carries the resolution that is to be refused.
    fbb.ForceDefaults(true);
    fbt::AxsCfgEncoderBuilder eb(fbb);
    eb.add_resolution(0);
    const auto encoder = eb.Finish();
    fbt::AxsCfgExtrapolationBuilder xb(fbb);
    xb.add_extrapolateActual(true);
    const auto extrapolation = xb.Finish();
    fbt::AxsCfgFunctionsBuilder b(fbb);
    // The order of these calls has no influence on the order in which the sections are applied, as
    // the receiver looks fields up by their slot. That the encoder comes before the other two is
    // decided by the node.
    b.add_encoder(encoder);
    b.add_extrapolation(extrapolation);
    b.add_ignoreAxisProfile(true);
    fbb.Finish(b.Finish());
    const Answer a = write(base + "/functions", table(fbb));
    EXPECT_TRUE(static_cast<int32_t>(a.result) < 0);
    EXPECT_FALSE(axs().getFlatItems().getItem<bool>(Items::EXTRAPOLATE_ACTUAL));
    EXPECT_FALSE(axs().getFlatItems().getItem<bool>(Items::IGNORE_AXIS_PROFILE)) << "later fields stay";
  }
  {
    // Cleared first, so that a set flag at the end can come only from the write in this block.
    axs().getFlatItems().clearDirtyFlag();
    flatbuffers::FlatBufferBuilder fbb;
    fbb.ForceDefaults(true);
    fbt::AxsCfgFunctionsBuilder b(fbb);
    b.add_openLoop(false);
    fbb.Finish(b.Finish());
    EXPECT_EQ(write(base + "/functions", table(fbb)).result, dl::DL_OK);
    EXPECT_FALSE(axs().getFlatItems().getItem<bool>(Items::OPEN_LOOP_ALLOWED));
    EXPECT_TRUE(axs().getFlatItems().getDirtyFlag());
  }
}

// Registers two extensions, one for the coupling table and one for the functions table around it.
// On a read, build creates the part and the add callback puts it into the table; on a write,
// extract receives it. The last part lets the add callback fail.
TEST_F(AxsNodesTest, ExtensionTablesAreAddedAtTheirIndicesAndApplied) {
  auto* ext = kernel->system.getExtCfgMgr();
  ASSERT_NE(ext, nullptr);
  // Atomic because the callbacks are called while requests are being served, and the test body
  // sets and reads the same variables from outside.
  std::atomic<int> extracted{0};
  std::atomic<bool> failAdd{false};
  // Serves both registrations and tells them apart by the pattern: a single table for the
  // coupling, a vector with one element for the functions. Union drops the type of the offset, so
  // the add callback of the same registration has to know the slot it belongs to. The part must be
  // finished before the enclosing table is opened.
  auto build = [](const std::string&, const std::string& pattern, flatbuffers::FlatBufferBuilder& builder,
                  const void*, flatbuffers::Offset<void>& offset, const cfg::IExtCfgBase*,
                  const cfg::ReplyFct&) -> dl::DlResult {
    if (pattern == "motion/axs/*/cfg/functions/coupling") {
      offset = motion::sync::fbtypes::AxsCfgSyncMotionBuilder(builder).Finish().Union();
    } else {
      std::vector<flatbuffers::Offset<motion::sync::fbtypes::CalcPipelineCfg>> pipelines = {
          motion::sync::fbtypes::CalcPipelineCfgBuilder(builder).Finish()};
      offset = builder.CreateVector(pipelines).Union();
    }
    return dl::DL_OK;
  };
  auto addCoupling = [&failAdd](void* tableBuilder, flatbuffers::Offset<void> offset) -> dl::DlResult {
    if (failAdd.load()) return dl::DL_INVALID_CONFIGURATION;
    // The builder arrives as an untyped pointer, so the cast is right only for the pattern this
    // callback is registered with. The offset goes straight into the slot of the field, because
    // the typed add method would need the typed offset that Union gave up.
    static_cast<fbt::AxsCfgCouplingBuilder*>(tableBuilder)->fbb_.AddOffset(fbt::AxsCfgCoupling::VT_SYNCMOTION, offset);
    return dl::DL_OK;
  };
  auto addFunctions = [](void* tableBuilder, flatbuffers::Offset<void> offset) -> dl::DlResult {
    static_cast<fbt::AxsCfgFunctionsBuilder*>(tableBuilder)->fbb_.AddOffset(
        fbt::AxsCfgFunctions::VT_CALCULATIONPIPELINES, offset);
    return dl::DL_OK;
  };
  auto extract = [&extracted](const std::string&, const std::string&, const void* table, cfg::IExtCfgBase*,
                              const cfg::ReplyFct&) -> dl::DlResult {
    // Counts only calls that bring a table, so a call without an extension part does not raise the
    // number checked after the write.
    if (table != nullptr) extracted.fetch_add(1);
    return dl::DL_OK;
  };
  // The extensions keep no configuration object for the axis: the creator returns an empty pointer
  // and the check accepts it.
  auto none = [](IObj*) { return std::unique_ptr<cfg::IExtCfgBase>(); };
  auto valid = [](IObj*, cfg::IExtCfgBase*, dia::IDia*) { return true; };
  ext->registerCfgCreator(ObjectType::Axis, none, valid, "motion/axs/*/cfg/functions/coupling", build, addCoupling,
                          extract);
  ext->registerCfgCreator(ObjectType::Axis, none, valid, "motion/axs/*/cfg/functions", build, addFunctions, extract);

  const Answer r = read(base + "/functions");
  ASSERT_EQ(r.result, dl::DL_OK) << diagOf(r.value).text;
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(r.value.getData()), r.value.getSize());
  ASSERT_TRUE(fbt::VerifyAxsCfgFunctionsBuffer(verifier));
  const auto* t = fbt::GetAxsCfgFunctions(r.value.getData());
  ASSERT_NE(t->calculationPipelines(), nullptr);
  EXPECT_EQ(t->calculationPipelines()->size(), 1u);
  ASSERT_NE(t->coupling(), nullptr);
  EXPECT_NE(t->coupling()->syncMotion(), nullptr);
  EXPECT_NE(t->coupling()->gantry(), nullptr);

  // Written back without the filter sections (the fixture's axes have no
  // cycle time for their cut-off check).
  flatbuffers::FlatBufferBuilder fbb;
  const auto coupling = fbt::AxsCfgCouplingBuilder(fbb).Finish();
  fbt::AxsCfgFunctionsBuilder fb(fbb);
  fb.add_coupling(coupling);
  fbb.Finish(fb.Finish());
  dl::Variant selected = table(fbb);
  ASSERT_EQ(client->readSync(base + "/functions", &selected, ""), dl::DL_OK) << diagOf(selected).text;
  // The pipelines are answered although the request named only the coupling, so the extension part
  // does not depend on the selection. The following write thereby carries both parts back.
  ASSERT_NE(fbt::GetAxsCfgFunctions(selected.getData())->calculationPipelines(), nullptr);
  EXPECT_EQ(fbt::GetAxsCfgFunctions(selected.getData())->encoder(), nullptr);
  const Answer w = write(base + "/functions", selected);
  EXPECT_EQ(w.result, dl::DL_OK) << diagOf(w.value).text;
  EXPECT_EQ(extracted.load(), 2) << "the coupling's and the functions' extension parts";

  // Only the coupling's callback looks at this switch, so its node is read directly. The node does
  // not pass on the callback's own code, DL_INVALID_CONFIGURATION, but answers
  // DL_SUBMODULE_FAILURE with a diagnosis.
  failAdd.store(true);
  const Answer failed = read(base + "/functions/coupling");
  EXPECT_EQ(failed.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(diagOf(failed.value).text.rfind("Can't create AxsCoupling FBS. Result: 0x0", 0), 0u)
      << diagOf(failed.value).text;
}

TEST_F(AxsNodesTest, TheServedAxisTreePassesTheComplianceChecker) {
  dl::initRules();
  dl::ComplianceChecker checker(dlSystem.get());
  std::vector<std::string> errors;
  int findings = 0;
  // Findings are collected during the walk and reported after it. Only those of the Error kind are
  // kept, together with their address, so lesser findings do not fail the test.
  checker.setLogCallback([&](dl::ComplianceChecker::Target target, const std::string& address, const std::string& t) {
    ++findings;
    // The fixture's axes are stand-ins without the kernel's run-time
    // objects: their state values are checked on real axes by the state
    // value tests.
    if (target == dl::ComplianceChecker::Error && address.find("/state/") == std::string::npos) {
      errors.push_back(address + ": " + t);
    }
  });
  checker.check("inproc:///tmp/datalayer/frontend", "motion/axs");
  // A walk that finds nothing would also report no errors; the number of visited paths rules that
  // out.
  EXPECT_GT(checker.getPathCount(), 50u) << "the walk reaches the axis configuration";
  // Each error becomes a failure of its own, so one run shows them all.
  for (const auto& e : errors) ADD_FAILURE() << e;
}

}  // namespace
}  // namespace nodes_test
