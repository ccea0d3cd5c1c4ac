// The system configuration nodes through a data-layer client over a real
// broker, on the kernel's real system configuration: sets, groups, tool
// data, safe zones, the flat items and the whole configuration at
// motion/cfg, with collection writes that refuse a value as a whole.

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>

#include "diagnosis_generated.h"
#include "nodes_fixture.h"
#include "metadata_generated.h"
#include "motion/core/provider_new/nodes/cfg/node_cfg_base.h"
#include "sysCfg_generated.h"

namespace nodes_test {
namespace {

namespace fbt = motion::core::fbtypes;

// Holds the parts of a diagnosis the tests compare. When the value is no verifiable diagnosis, the
// text is "?" and both codes stay 0, so a failed check prints "?" instead of reading foreign
// bytes.
struct Diag {
  std::string text;
  std::uint32_t mainCode = 0;
  std::uint32_t detailCode = 0;
};
// Turns the value of a refused request into a Diag. The type is tested before VerifyBuffer runs,
// and GetRoot is reached only after both have passed, because flatbuffers accessors do no bounds
// checks of their own.
Diag diagnosis(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<dl::Diagnosis>(nullptr)) return {"?"};
  const auto* d = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  // The description is an optional string, so its accessor can return null. That becomes an empty
  // text, which fails any check for a non-empty prefix.
  return {d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "", d->mainDiagnosisCode(),
          d->detailedDiagnosisCode()};
}
// rfind with position 0 can match at the start only, so the rest of the text is not searched. An
// empty prefix matches every text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Packs an object-API table into a flatbuffers value. Empty strings and vectors that the schema
// does not require are left out of the buffer, so an emptied list arrives as a missing field.
// Where a present but empty list matters, the tests build the buffer by hand, as group() does.
template <typename T>
dl::Variant pack(const T& object) {
  flatbuffers::FlatBufferBuilder fbb;
  // Without this a scalar equal to its schema default is not stored, and the receiver could not
  // tell "set to the default" from "not given". Writing an empty SysCfgInternalT depends on it.
  fbb.ForceDefaults(true);
  fbb.Finish(T::TableType::Pack(fbb, &object));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// The reverse of pack(): copies a verified table into an object that the caller owns. A value of
// another type or a buffer that fails verification gives null, so a caller that cannot rely on the
// answer checks the pointer before reading fields.
template <typename T>
std::unique_ptr<T> unpack(const dl::Variant& value) {
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
  if (value.getType() != dl::VariantType::FLATBUFFERS ||
      !verifier.VerifyBuffer<typename T::TableType>(nullptr)) {
    return nullptr;
  }
  // UnPack returns a raw pointer to a new object, and the unique_ptr takes it over at once.
  return std::unique_ptr<T>(flatbuffers::GetRoot<typename T::TableType>(value.getData())->UnPack());
}

// A plain string value. It is the valid request for creating a safe zone, and the wrong-type value
// for nodes that expect a table.
dl::Variant text(const std::string& s) {
  dl::Variant v;
  v.setValue(s);
  return v;
}
dl::Variant doubles(std::vector<double> values) {
  dl::Variant v;
  v.setArray(dl::VariantType::ARRAY_FLOAT64, values.data(), values.size());
  return v;
}
dl::Variant strings(const std::vector<std::string>& values) {
  dl::Variant v;
  v.setValue(values);
  return v;
}
// Reads the data as doubles without looking at the type, so the value must be known to hold an
// array of FLOAT64. The length comes from the element count, not from the byte size.
std::vector<double> doublesOf(const dl::Variant& v) {
  const auto* d = static_cast<const double*>(v.getData());
  return std::vector<double>(d, d + v.getCount());
}
// A value without a string table gives an empty list, so a listing that failed shows up as a plain
// mismatch against the expected names.
std::vector<std::string> stringsOf(const dl::Variant& v) {
  std::vector<std::string> out;
  const char* const* table = v.getStringTable();
  for (std::size_t i = 0; table != nullptr && i < v.getCount(); ++i) out.emplace_back(table[i]);
  return out;
}

// Whatever is left empty here is missing from the packed table. The tests use this to get the
// default units: "mm" for offsets and "deg" for orientations.
fbt::SysCfgPcsSetT pcsSet(const std::string& name, std::vector<double> offset = {},
                          std::vector<std::string> units = {}) {
  fbt::SysCfgPcsSetT s;
  s.name = name;
  s.offset_xyz = std::move(offset);
  s.offset_xyz_units = std::move(units);
  return s;
}
// A group table that always holds its list, also an empty one.
dl::Variant group(const std::string& name, const std::vector<std::string>& sets, bool withList = true) {
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<flatbuffers::String>> members;
  // The strings have to be finished before the group table is started, since flatbuffers does not
  // allow one object to be built inside another.
  for (const auto& s : sets) members.push_back(fbb.CreateString(s));
  // A null pointer leaves the list out altogether, while a pointer to an empty vector stores a
  // list of length 0. The nodes treat these differently: the first is refused, the second creates
  // an empty group.
  fbb.Finish(fbt::CreateSysCfgPcsGroupDirect(fbb, name.c_str(), withList ? &members : nullptr));
  dl::Variant v;
  v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  return v;
}

// A tool data set needs its units spelled out, unlike a PCS set, so all of them are filled here.
// Tests that want a refusal take this valid set and spoil one part of it.
fbt::SysCfgToolDataSetT toolSet(const std::string& name, std::vector<double> offset = {1, 2, 3},
                                const std::string& unit = "mm") {
  fbt::SysCfgToolDataSetT s;
  s.name = name;
  s.offset = std::move(offset);
  s.offset_units = {unit, unit, unit};
  s.orientation_units = {"deg", "deg", "deg"};
  s.radius_unit = unit;
  return s;
}
std::unique_ptr<fbt::SysCfgSafeAreaBoxT> box(double min, double max, const std::string& unit, bool active = true) {
  auto b = std::make_unique<fbt::SysCfgSafeAreaBoxT>();
  b->pos_min = min;
  b->pos_max = max;
  b->unit = unit;
  b->active = active;
  return b;
}
// Builds a zone whose entry i runs from -10 - i to 20, so entries can be told apart after a round
// trip. Entry 15, for example, starts at -25.
std::unique_ptr<fbt::SysCfgSafeAreaT> zone(const std::string& name, const std::string& cos, std::size_t boxes,
                                           const std::string& unit = "mm") {
  auto z = std::make_unique<fbt::SysCfgSafeAreaT>();
  z->name = name;
  z->coord_system = cos;
  for (std::size_t i = 0; i < boxes; ++i) z->box.push_back(box(-10.0 - double(i), 20.0, unit));
  return z;
}

// Base of the tests in this file. Each test calls start() itself, sends requests through the
// broker with the helpers below or those of NodesTest, and then looks at the kernel's
// configuration through sys() to see what was really stored.
class SysCfgNodesTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // Has to come before start(), which hands the same bundle directory to the provider's init.
    copyModuleSchemas(bundle);
  }
  // Must stay a void function, because ASSERT macros leave the function they stand in with a plain
  // return. A failure here therefore ends start() and is recorded for the running test.
  void start() {
    // The fixture's stand-in at motion/cfg gives way to the real node: the
    // system entries once more, each in its own place.
    provider = std::make_unique<TestProviderMgr>(&state);
    // The registration is only stored here and is run by the provider later, so it has to be in
    // the list before init and run are called.
    provider->extras.push_back([](pn::IProviderMgr* m) { pn::NodeCfgBase::addSysCfgNodes(m); });
    provider->init(bundle);
    setWaitTiming(*provider, 5000, 10);
    ASSERT_TRUE(provider->run());
    // The nodes become reachable through the broker, which need not have happened when run()
    // returns. Waiting for one of them to answer keeps the first request of a test from coming too
    // early.
    ASSERT_EQ(readEventually("motion/cfg/functions").result, dl::DL_OK);
  }
  // Direct access to the kernel's configuration, past broker and nodes. It is used to prepare a
  // state and to check what a request left behind in internal units.
  cfg::ISysCfg& sys() { return *kernel->system.getCfg(); }
  // A read that carries a request value. The same variant goes in as the request and comes back as
  // the answer, so it is filled from the parameter first and the caller's own value stays usable.
  Answer readWith(const std::string& address, dl::Variant request) {
    Answer a;
    a.value = request;
    a.result = client->readSync(address, &a.value, "");
    return a;
  }
  // A removal hands back a result code alone. The value of this Answer stays empty, so tests
  // compare the code and cannot ask for a diagnosis text.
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
  // Checks a refusal in full: result code, start of the text and the two diagnosis codes shared by
  // the refusals tested with it. It uses EXPECT throughout, so a loop over many cases goes on
  // after one fails, and "what" tells which case it was.
  void expectRefused(const Answer& a, dl::DlResult code, const std::string& prefix, const std::string& what) {
    EXPECT_EQ(a.result, code) << what;
    const Diag d = diagnosis(a.value);
    EXPECT_TRUE(startsWith(d.text, prefix)) << what << ": " << d.text;
    EXPECT_EQ(d.mainCode, 0x090F0053u) << what;
    EXPECT_EQ(d.detailCode, 0x0C570101u) << what;
  }
  static constexpr const char* PCS_SETS = "motion/cfg/coord-systems/pcs/sets";
  static constexpr const char* PCS_GROUPS = "motion/cfg/coord-systems/pcs/groups";
  static constexpr const char* TOOL_SETS = "motion/cfg/functions/tool-data/sets";
};

// Follows one set through its life and checks both sides at each stage: answers use the configured
// units, while the kernel holds metres and degrees next to the configured unit.
TEST_F(SysCfgNodesTest, PcsSetCreatedReadWrittenFieldByFieldAndWholeHeldInSiAndRemoved) {
  start();
  // Created by the value's name, whatever set address the request names.
  ASSERT_EQ(create(std::string(PCS_SETS) + "/other", pack(pcsSet("P1", {1, 2, 3}))).result, dl::DL_OK);
  cfg::PCSSet held{};
  ASSERT_TRUE(sys().getPcsInterface()->getPCSSet("P1", held));
  // 3 mm are held as 0.003 m. The unit beside the number remembers how to show it again and does
  // not say what the number is in.
  EXPECT_DOUBLE_EQ(held.offsetXyz[2].value, 0.003);
  EXPECT_EQ(held.offsetXyz[0].unit, UNIT_MM);

  Answer r = read(std::string(PCS_SETS) + "/P1");
  ASSERT_EQ(r.result, dl::DL_OK);
  auto set = unpack<fbt::SysCfgPcsSetT>(r.value);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->offset_xyz, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(set->offset_xyz_units, (std::vector<std::string>{"mm", "mm", "mm"}));
  EXPECT_EQ(set->orientation_units, (std::vector<std::string>{"deg", "deg", "deg"}));
  // The auxiliary offsets have ten entries, and each gets the default unit although the request
  // named none.
  EXPECT_EQ(set->offset_aux_units, std::vector<std::string>(10, "mm"));
  EXPECT_FALSE(set->relative_to_pcs);

  // Field by field: a value in the configured unit, a unit change keeps
  // the quantity.
  const std::string field = std::string(PCS_SETS) + "/P1/";
  EXPECT_EQ(write(field + "offset-xyz", doubles({10, 20, 30})).result, dl::DL_OK);
  // Only the units change here, so the quantities 0.01, 0.02 and 0.03 m stay and the numbers read
  // back are different ones.
  EXPECT_EQ(write(field + "offset-xyz-units", strings({"m", "in", "mm"})).result, dl::DL_OK);
  r = read(field + "offset-xyz");
  ASSERT_EQ(r.result, dl::DL_OK);
  const auto values = doublesOf(r.value);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_DOUBLE_EQ(values[0], 0.01);
  // 20 mm are 0.02 m, which is about 0.787 inch. The quotient is compared with a tolerance because
  // the division need not give the same last bit.
  EXPECT_NEAR(values[1], 0.02 / 0.0254, 1e-12);
  EXPECT_DOUBLE_EQ(values[2], 30.0);
  EXPECT_EQ(stringsOf(read(field + "offset-xyz-units").value), (std::vector<std::string>{"m", "in", "mm"}));
  EXPECT_EQ(write(field + "orientation", doubles({90, 0, 45})).result, dl::DL_OK);
  EXPECT_EQ(write(field + "relative-to-pcs", [] {
              dl::Variant v;
              v.setValue(true);
              return v;
            }()).result,
            dl::DL_OK);
  ASSERT_TRUE(sys().getPcsInterface()->getPCSSet("P1", held));
  EXPECT_DOUBLE_EQ(held.rotationZyz[0].value, 90.0);
  EXPECT_TRUE(held.relative);

  // Whole: in "inch" and "rad", held in metre and degree.
  fbt::SysCfgPcsSetT whole = pcsSet("P1", {1, 0, 0}, {"in", "in", "in"});
  // One value is enough: the list of values may be shorter than three, while the units are given
  // for all three axes.
  whole.orientation = {1.0};
  whole.orientation_units = {"rad", "deg", "deg"};
  // Cuts the trailing slash off ".../P1/", which gives the address of the set itself.
  EXPECT_EQ(write(field.substr(0, field.size() - 1), pack(whole)).result, dl::DL_OK);
  ASSERT_TRUE(sys().getPcsInterface()->getPCSSet("P1", held));
  EXPECT_DOUBLE_EQ(held.offsetXyz[0].value, 0.0254);
  // 1 rad is 57.29577951308232 degrees, the form in which the kernel holds rotations.
  EXPECT_DOUBLE_EQ(held.rotationZyz[0].value, 57.29577951308232);
  // The field write above had set the flag. The whole write leaves it at its default, false, so
  // this shows that a whole write replaces the set and does not merge into it.
  EXPECT_FALSE(held.relative);

  // Per-field writes of the wrong shape leave the set as it is.
  expectRefused(write(field + "offset-xyz", [] {
                  dl::Variant v;
                  v.setValue(std::int32_t{3});
                  return v;
                }()),
                dl::DL_TYPE_MISMATCH, "Invalid data", "int32 for an array");
  expectRefused(write(field + "offset-xyz-units", strings({"mm", "mm"})), dl::DL_INVALID_VALUE,
                "Unexpected number of elements (required 3, found 2)", "two units");
  // The count is right this time but the kind of unit is not: an offset axis takes a linear unit.
  // The code differs from the one for a wrong count.
  EXPECT_EQ(write(field + "offset-xyz-units", strings({"deg", "mm", "mm"})).result, dl::DL_SUBMODULE_FAILURE);
  // The offsets are in inch since the whole write, so 1e12 means 2.54e10 m, far beyond the limit
  // of 1e9 m.
  EXPECT_EQ(write(field + "offset-xyz", doubles({1e12, 0, 0})).result, dl::DL_SUBMODULE_FAILURE);
  ASSERT_TRUE(sys().getPcsInterface()->getPCSSet("P1", held));
  // Still the 1 inch from the whole write: none of the four refused writes has replaced a part of
  // the set.
  EXPECT_DOUBLE_EQ(held.offsetXyz[0].value, 0.0254);
  EXPECT_EQ(held.offsetXyz[0].unit, static_cast<Unit>(13));

  EXPECT_EQ(remove(std::string(PCS_SETS) + "/P1").result, dl::DL_OK);
  EXPECT_FALSE(sys().getPcsInterface()->getPCSSet("P1", held));
  expectRefused(read(std::string(PCS_SETS) + "/P1"), dl::DL_INVALID_ADDRESS, "Pcs set 'P1' not found.", "read");
  // Removing the same set twice is answered with an invalid address and not silently accepted.
  EXPECT_EQ(remove(std::string(PCS_SETS) + "/P1").result, dl::DL_INVALID_ADDRESS);
}

TEST_F(SysCfgNodesTest, SetCreatesRefuseBadNamesValuesAndBuffers) {
  start();
  // Sets and groups share one space of names. This group is there so that creating a set called
  // "G" collides with it.
  ASSERT_TRUE(sys().getPcsInterface()->addPCSGroup("G", {}));
  struct Case {
    const char* what;
    dl::Variant value;
    dl::DlResult code;
    const char* text;
  };
  fbt::SysCfgPcsSetT tooMany = pcsSet("T", {1, 2, 3, 4});
  fbt::SysCfgPcsSetT wrongKind = pcsSet("T", {1, 2, 3}, {"mm", "deg", "mm"});
  // The limit applies to the quantity in metres and not to the number sent. 2e9 m is refused,
  // while the same 2e9 in millimetre is 2e6 m and is accepted at the end of the test.
  fbt::SysCfgPcsSetT beyond = pcsSet("T", {2e9, 0, 0}, {"m", "m", "m"});
  fbt::SysCfgPcsSetT notFinite = pcsSet("T", {std::numeric_limits<double>::infinity()});
  // Long enough not to be refused for its length, so that this case gets as far as the root
  // offset, which is 0.
  const std::vector<std::uint8_t> zeroRoot(16, 0);
  // The code shows which kind of check refused: a bad name is an invalid address, a wrong count or
  // unit an invalid value, a wrong type or buffer a type mismatch. An element that the kernel does
  // not take, be it for its name or its range, is answered as already existing.
  const std::vector<Case> cases = {
      {"65 bytes", pack(pcsSet(std::string(65, 'a'))), dl::DL_INVALID_ADDRESS, "Invalid set name"},
      {"leading -", pack(pcsSet("-a")), dl::DL_INVALID_ADDRESS, "Invalid set name '-a'."},
      {"leading 0x80", pack(pcsSet("\x80x")), dl::DL_INVALID_ADDRESS, "Invalid set name"},
      {"empty", pack(pcsSet("")), dl::DL_INVALID_ADDRESS, "Invalid set name ''."},
      {"a group's name", pack(pcsSet("G")), dl::DL_ALREADY_EXISTS, "Invalid address"},
      {"four offsets", pack(tooMany), dl::DL_INVALID_VALUE, " ,DLResult"},
      {"a rotational offset unit", pack(wrongKind), dl::DL_INVALID_VALUE, " ,DLResult"},
      {"beyond 1e9 m", pack(beyond), dl::DL_ALREADY_EXISTS, "Invalid address"},
      {"infinite", pack(notFinite), dl::DL_ALREADY_EXISTS, "Invalid address"},
      {"a string", text("T"), dl::DL_TYPE_MISMATCH, "Wrong type of data"},
      {"under 12 bytes", [] {
         dl::Variant v;
         // Eight bytes, which is below the smallest size the node takes for a buffer.
         const std::uint8_t b[8] = {4, 0, 0, 0, 0, 0, 0, 0};
         v.setFlatbuffers(b, sizeof b);
         return v;
       }(),
       dl::DL_TYPE_MISMATCH, "Wrong type of data"},
      {"root offset 0", [&] {
         dl::Variant v;
         v.setFlatbuffers(zeroRoot.data(), zeroRoot.size());
         return v;
       }(),
       dl::DL_TYPE_MISMATCH, "Wrong type of data"},
  };
  for (const auto& c : cases) {
    expectRefused(create(PCS_SETS, c.value), c.code, c.text, c.what);
  }
  // None of the refused creates has left a set behind, not even a partly filled one.
  EXPECT_EQ(sys().getPcsInterface()->getPCSSetNames(), std::vector<std::string>{});
  // The same units in millimetre fit.
  EXPECT_EQ(create(PCS_SETS, pack(pcsSet("T", {2e9, 0, 0}, {"mm", "mm", "mm"}))).result, dl::DL_OK);
}

TEST_F(SysCfgNodesTest, GroupsNameSetsAndBrowseListsAscendBytewise) {
  start();
  // The names are created out of order, so that the listing has to sort them. By bytes "B" comes
  // before "a", and "a" before "a1" because it is a prefix of it.
  for (const char* name : {"b", "B", "a1", "a"}) {
    ASSERT_EQ(create(PCS_SETS, pack(pcsSet(name))).result, dl::DL_OK) << name;
  }
  EXPECT_EQ(stringsOf(browse(PCS_SETS).value), (std::vector<std::string>{"B", "a", "a1", "b"}));
  const std::string groups = "motion/cfg/coord-systems/pcs/groups";
  // A group keeps its list as it is sent. Neither the name given twice nor the one without a set
  // is refused.
  ASSERT_EQ(create(groups, group("G1", {"a", "b", "a", "missing"})).result, dl::DL_OK);
  expectRefused(create(groups, group("a", {})), dl::DL_ALREADY_EXISTS, "Group 'a' already exists or is not unique.",
                "a set's name");
  expectRefused(create(groups, group("Gx", {}, false)), dl::DL_INVALID_VALUE, "Pcs group or set name required.",
                "no list");
  // The address names G1, but the group created is Ga: as with sets, the name in the value
  // decides.
  ASSERT_EQ(create(groups + "/G1", group("Ga", {})).result, dl::DL_OK);
  // 65 bytes is one more than the longest name accepted below. "_" and "-" are refused in first
  // place only, as "A-b_9" shows, and the byte A0 cannot start a character in UTF-8.
  for (const std::string& bad : {std::string(), std::string(65, 'g'), std::string("_x"), std::string("-x"),
                                 std::string("\xA0x")}) {
    expectRefused(create(groups, group(bad, {})), dl::DL_INVALID_ADDRESS, "Invalid group name: '", "group " + bad);
  }
  // The last name begins with a two-byte UTF-8 character, so bytes above 7F are not refused as
  // such. Each group is removed again to keep the listing that follows short.
  for (const std::string& good : {std::string(64, 'g'), std::string("A-b_9"), std::string("\xC3\xA4x")}) {
    EXPECT_EQ(create(groups, group(good, {})).result, dl::DL_OK) << good;
    EXPECT_EQ(remove(groups + "/" + good).result, dl::DL_OK) << good;
  }
  EXPECT_EQ(stringsOf(browse(groups).value), (std::vector<std::string>{"G1", "Ga"}));

  // A removed set leaves the group's list once.
  ASSERT_EQ(remove(std::string(PCS_SETS) + "/a").result, dl::DL_OK);
  Answer r = read(groups + "/G1");
  ASSERT_EQ(r.result, dl::DL_OK);
  // The list was b, a, b's neighbour "a" again and "missing". Removing the set takes out the first
  // "a" alone, so the second one is still there.
  EXPECT_EQ(unpack<fbt::SysCfgPcsGroupT>(r.value)->sets, (std::vector<std::string>{"b", "a", "missing"}));
  // The empty group reads back with an empty list.
  r = read(groups + "/Ga");
  ASSERT_EQ(r.result, dl::DL_OK);
  EXPECT_TRUE(unpack<fbt::SysCfgPcsGroupT>(r.value)->sets.empty());
  EXPECT_EQ(remove(groups + "/nope").result, dl::DL_INVALID_ADDRESS);
  expectRefused(read(groups + "/nope"), dl::DL_INVALID_ADDRESS, "Pcs group not found.", "read");
  // The address names a group that exists and the value one that does not. The refusal shows that
  // the value's name is looked up here too.
  expectRefused(write(groups + "/G1", group("nope", {})), dl::DL_INVALID_CONFIGURATION, "Can not write configuration",
                "write of a group that does not exist");
}

// Metadata of the group node: the collection answers Collection with create
// and needs no group; the registered pattern answers Resource also without a
// group; "groups/groups" is the group named groups; a missing group is an
// invalid address. Every one reads the one type address.
TEST_F(SysCfgNodesTest, GroupMetadataClassesOperationsAndTypeAddress) {
  start();
  const std::string groups = PCS_GROUPS;
  // One expected metadata answer. Reading, writing and deleting share a flag because they appear
  // together: an element allows all three and the collection none of them.
  struct Case {
    std::string address;
    dl::DlResult code;
    std::int8_t nodeClass;
    bool create, readWriteDelete;
  };
  // The ASSERT and the return leave only this lambda, so the caller's loop goes on with the next
  // address. SCOPED_TRACE adds the address to each failure reported inside.
  const auto ask = [&](const Case& c) {
    SCOPED_TRACE(c.address);
    const Answer m = metadata(c.address);
    // Printing the diagnosis text here tells why the broker or node refused, which the bare code
    // would not.
    ASSERT_EQ(m.result, c.code) << diagnosis(m.value).text;
    if (c.code != dl::DL_OK) {
      expectRefused(m, c.code, "Invalid address: '" + c.address + "'", c.address);
      return;
    }
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(m.value.getData()), m.value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(m.value.getData());
    EXPECT_EQ(static_cast<std::int8_t>(meta->nodeClass()), c.nodeClass);
    EXPECT_EQ(meta->operations()->create(), c.create);
    EXPECT_EQ(meta->operations()->read(), c.readWriteDelete);
    EXPECT_EQ(meta->operations()->write(), c.readWriteDelete);
    EXPECT_EQ(meta->operations()->delete_(), c.readWriteDelete);
    EXPECT_TRUE(meta->operations()->browse());
    EXPECT_EQ(meta->description()->str(), "Product coordinate system (PCS) group");
    bool typed = false;
    // One matching reference is enough, whatever others the node carries. The target address is an
    // optional string and is tested for null before it is compared.
    for (const auto* ref : *meta->references()) {
      typed = typed || (ref->targetAddress() != nullptr &&
                        ref->targetAddress()->str() == "types/motion/cfg/coord-systems/pcs/groups");
    }
    EXPECT_TRUE(typed);
  };
  // This first round has to run before any group is created. It shows that the collection and the
  // pattern answer without one, while "groups/groups" is not mistaken for the collection.
  for (const Case& c : std::vector<Case>{{groups, dl::DL_OK, 4, true, false},
                                         {groups + "/*", dl::DL_OK, 5, false, true},
                                         {groups + "/X", dl::DL_INVALID_ADDRESS, 0, false, false},
                                         {groups + "/groups", dl::DL_INVALID_ADDRESS, 0, false, false}}) {
    ask(c);
  }
  ASSERT_EQ(create(groups, group("G1", {})).result, dl::DL_OK);
  // With this group the address "groups/groups" exists. Its last two parts are equal, so a node
  // that looked at the last part alone would answer for the collection.
  ASSERT_EQ(create(groups, group("groups", {})).result, dl::DL_OK);
  // The collection is asked again at the end to show that a group of the same name has not changed
  // its answer.
  for (const Case& c : std::vector<Case>{{groups + "/G1", dl::DL_OK, 5, false, true},
                                         {groups + "/groups", dl::DL_OK, 5, false, true},
                                         {groups, dl::DL_OK, 4, true, false}}) {
    ask(c);
  }
}

TEST_F(SysCfgNodesTest, SetMetadataClassesAndTypeAddresses) {
  start();
  // The set is named like its collection on purpose, so that "sets/sets" has to be answered as an
  // element.
  ASSERT_EQ(create(PCS_SETS, pack(pcsSet("sets"))).result, dl::DL_OK);
  struct Case {
    std::string address;
    dl::DlResult code;
    std::int8_t nodeClass;
  };
  const std::vector<Case> cases = {
      {PCS_SETS, dl::DL_OK, 4},
      {std::string(PCS_SETS) + "/*", dl::DL_OK, 5},
      {std::string(PCS_SETS) + "/sets", dl::DL_OK, 5},
      {std::string(PCS_SETS) + "/none", dl::DL_INVALID_ADDRESS, 0},
      {"motion/cfg/coord-systems/pcs", dl::DL_OK, 7},
  };
  for (const auto& c : cases) {
    const Answer m = metadata(c.address);
    ASSERT_EQ(m.result, c.code) << c.address;
    // A refused request carries no metadata, so the checks below would have nothing to verify.
    if (c.code != dl::DL_OK) continue;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(m.value.getData()), m.value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr)) << c.address;
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(m.value.getData());
    EXPECT_EQ(static_cast<std::int8_t>(meta->nodeClass()), c.nodeClass) << c.address;
    bool typed = false;
    for (const auto* ref : *meta->references()) {
      if (ref->targetAddress() != nullptr &&
          ref->targetAddress()->str() == "types/motion/cfg/coord-systems/pcs/sets") {
        typed = true;
      }
    }
    // The folder, the one case with class 7, must not point to the type of the sets, and each of
    // the other answered addresses must.
    EXPECT_EQ(typed, c.nodeClass != 7) << c.address;
  }
  // The folder serves nothing but its metadata.
  EXPECT_EQ(read("motion/cfg/coord-systems/ccs").result, dl::DL_UNSUPPORTED);
}

TEST_F(SysCfgNodesTest, SetNodesWithoutAMotionSystemAnswerTheMissingInterface) {
  // With the kernel's interfaces known but its system gone, there is no
  // configuration to take the sets from: answered, never followed.
  start();
  // Created while the system is still known. The later refusals for P1 can then come only from the
  // missing system and not from a missing set.
  ASSERT_EQ(create(PCS_SETS, pack(pcsSet("P1"))).result, dl::DL_OK);
  // The dependency manager is a single shared instance, so this affects each node at once and has
  // to be undone before the test ends.
  pn::ExtDepMgr::getInstance()->setMotionSystem(nullptr);
  struct Case {
    const char* what;
    Answer answer;
    dl::DlResult code;
    bool diagnosis;  // a removal's answer carries no value; a refused listing is the broker's
  };
  // The requests are sent while this list is being built, that is, while the system is unset. The
  // elements of a braced list are evaluated in order, and the answers are only stored here.
  const std::vector<Case> cases = {
      {"create", create(PCS_SETS, pack(pcsSet("P2"))), dl::DL_INVALID_HANDLE, true},
      {"remove", remove(std::string(PCS_SETS) + "/P1"), dl::DL_INVALID_HANDLE, false},
      {"browse", browse(PCS_SETS), dl::DL_INVALID_ADDRESS, false},
      {"metadata", metadata(std::string(PCS_SETS) + "/P1"), dl::DL_INVALID_HANDLE, true},
      {"group create", create(PCS_GROUPS, group("G1", {"P1"})), dl::DL_INVALID_HANDLE, true},
      {"group remove", remove(std::string(PCS_GROUPS) + "/G1"), dl::DL_INVALID_HANDLE, false},
      {"group metadata", metadata(std::string(PCS_GROUPS) + "/G1"), dl::DL_INVALID_HANDLE, true},
  };
  // The system is put back before the first check, so that neither a failing check nor the
  // following tests and the teardown meet a missing system.
  pn::ExtDepMgr::getInstance()->setMotionSystem(&kernel->system);
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.result, c.code) << c.what;
    if (!c.diagnosis) continue;
    const Diag d = diagnosis(c.answer.value);
    // These codes differ from the ones in expectRefused, so the checks are written out: a missing
    // interface is reported as a failure of its own and not as a refused configuration.
    EXPECT_EQ(d.mainCode, 0x090F2040u) << c.what << ": " << d.text;
    EXPECT_EQ(d.detailCode, 0x0C560270u) << c.what;
  }
  // P1 has survived the removal and P2 was not created, so the requests changed nothing in the
  // configuration.
  EXPECT_EQ(sys().getPcsInterface()->getPCSSetNames(), std::vector<std::string>{"P1"});
  EXPECT_TRUE(sys().getPcsInterface()->getPCSGroupNames().empty());
}

TEST_F(SysCfgNodesTest, ToolDataSetFieldsAndEdgeOrientationByte) {
  start();
  fbt::SysCfgToolDataSetT t = toolSet("T1");
  t.radius = 5;
  // The table holds this field in a signed byte, while the kernel and the field node use 32 bits.
  // The sign is extended on the way in, so -1 becomes 0xFFFFFFFF.
  t.edge_orientation = -1;
  ASSERT_EQ(create(TOOL_SETS, pack(t)).result, dl::DL_OK);
  cfg::ToolDataSet held{};
  ASSERT_TRUE(sys().getToolDataInterface()->getToolDataSet("T1", held));
  EXPECT_DOUBLE_EQ(held.offsetXyz[1].value, 0.002);
  EXPECT_DOUBLE_EQ(held.radius[0].value, 0.005);
  EXPECT_EQ(static_cast<std::uint32_t>(held.edgeOri), 0xFFFFFFFFu);
  const std::string field = std::string(TOOL_SETS) + "/T1/";
  Answer r = read(field + "edge-orientation");
  ASSERT_EQ(r.result, dl::DL_OK);
  // The field node hands out the held 32 bits unsigned: -1 reads as 4294967295.
  EXPECT_EQ(*static_cast<const std::uint32_t*>(r.value.getData()), 4294967295u);
  dl::Variant edge;
  // Chosen because it does not fit into a byte. The field node takes it whole, but the table read
  // below can carry its low byte alone.
  edge.setValue(std::uint32_t{300});
  ASSERT_EQ(write(field + "edge-orientation", edge).result, dl::DL_OK);
  r = read(TOOL_SETS + std::string("/T1"));
  ASSERT_EQ(r.result, dl::DL_OK);
  auto back = unpack<fbt::SysCfgToolDataSetT>(r.value);
  // 300 is 0x12C, and the low byte 0x2C is 44.
  EXPECT_EQ(back->edge_orientation, 44);
  EXPECT_DOUBLE_EQ(back->radius, 5.0);
  EXPECT_EQ(back->radius_unit, "mm");
  EXPECT_EQ(back->offset, (std::vector<double>{1, 2, 3}));

  EXPECT_EQ(write(field + "radius-unit", strings({"m"})).result, dl::DL_OK);
  // The radius was 5 mm, and with the unit changed to metre the same quantity reads 0.005. at()
  // reports an empty answer as an exception, where [] would read past the end.
  EXPECT_DOUBLE_EQ(doublesOf(read(field + "radius").value).at(0), 0.005);
  EXPECT_EQ(write(field + "radius", doubles({10})).result, dl::DL_OK);
  ASSERT_TRUE(sys().getToolDataInterface()->getToolDataSet("T1", held));
  // The 10 is taken in the unit set just before, so it is 10 m and not 10 mm.
  EXPECT_DOUBLE_EQ(held.radius[0].value, 10.0);
  // The offset is still in millimetre, so 2e12 is 2e9 m and beyond the limit.
  EXPECT_EQ(write(field + "offset", doubles({2e12, 0, 0})).result, dl::DL_SUBMODULE_FAILURE);

  // A table without orientation units or with an empty radius unit.
  fbt::SysCfgToolDataSetT bad = toolSet("T2");
  // With the list emptied, pack() leaves the field out. A PCS set would take its default units
  // here, but tool data is refused.
  bad.orientation_units.clear();
  EXPECT_EQ(create(TOOL_SETS, pack(bad)).result, dl::DL_INVALID_VALUE);
  // The same defect is tried on the existing set through a write, which must keep what is stored.
  bad.name = "T1";
  expectRefused(write(TOOL_SETS + std::string("/T1"), pack(bad)), dl::DL_INVALID_VALUE,
                "Can not write configuration", "write without orientation units");
  bad = toolSet("T2");
  // A radius is a length, so an angular unit is refused.
  bad.radius_unit = "deg";
  EXPECT_EQ(create(TOOL_SETS, pack(bad)).result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(create(TOOL_SETS, pack(toolSet("T2", {2e12, 0, 0}))).result, dl::DL_ALREADY_EXISTS);
  // No create of T2 has gone through, and the radius checked next shows that T1 also kept its last
  // good value.
  EXPECT_EQ(sys().getToolDataInterface()->getToolDataSetNames(), std::vector<std::string>{"T1"});
  ASSERT_TRUE(sys().getToolDataInterface()->getToolDataSet("T1", held));
  EXPECT_DOUBLE_EQ(held.radius[0].value, 10.0);
  // A set that does not exist reads edge 0 and refuses a write.
  EXPECT_EQ(read(std::string(TOOL_SETS) + "/none/edge-orientation").result, dl::DL_OK);
  EXPECT_EQ(write(std::string(TOOL_SETS) + "/none/edge-orientation", edge).result, dl::DL_INVALID_ADDRESS);
}

TEST_F(SysCfgNodesTest, SafeZonesCreatedWrittenAndRefused) {
  start();
  const std::string areas = "motion/cfg/safe-areas";
  // A zone is created from its bare name. The node fills in the rest, and the checks below fix
  // these defaults: the MCS system and three active entries from 0 to 1000 mm.
  ASSERT_EQ(create(areas, text("Z1")).result, dl::DL_OK);
  Answer r = read(areas + "/Z1");
  ASSERT_EQ(r.result, dl::DL_OK);
  auto z = unpack<fbt::SysCfgSafeAreaT>(r.value);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->name, "Z1");
  EXPECT_EQ(z->coord_system, "MCS");
  EXPECT_EQ(z->type, 0);
  ASSERT_EQ(z->box.size(), 3u);
  for (const auto& b : z->box) {
    EXPECT_DOUBLE_EQ(b->pos_min, 0.0);
    EXPECT_DOUBLE_EQ(b->pos_max, 1000.0);
    EXPECT_EQ(b->unit, "mm");
    EXPECT_TRUE(b->active);
  }
  // The existing name is reported as an invalid value, whereas sets and groups answer that the
  // element already exists.
  expectRefused(create(areas, text("Z1")), dl::DL_INVALID_VALUE, "Invalid safe zone or work area data", "twice");
  expectRefused(create(areas, text("-Z")), dl::DL_INVALID_VALUE, "Value does not fit to naming conventions: -Z",
                "leading -");
  expectRefused(create(areas + "/Z1", [] {
                  dl::Variant v;
                  v.setValue(std::int32_t{1});
                  return v;
                }()),
                dl::DL_TYPE_MISMATCH, "Wrong type of data", "an integer");

  // An ACS zone takes 16 entries, rotational units among them.
  auto acs = zone("ignored", "ACS", 16, "deg");
  const Answer acsWrite = write(areas + "/Z1", pack(*acs));
  ASSERT_EQ(acsWrite.result, dl::DL_OK) << diagnosis(acsWrite.value).text;
  cfg::SafeZone held{};
  ASSERT_TRUE(sys().getSafeZones()->getSafeZone("Z1", held));
  EXPECT_EQ(static_cast<int>(held.cos), 4);
  // Entry 15 starts at -10 - 15 = -25. Degrees are the unit held for rotations, so the number is
  // not converted.
  EXPECT_DOUBLE_EQ(held.box[15].min, -25.0);
  EXPECT_EQ(unpack<fbt::SysCfgSafeAreaT>(read(areas + "/Z1").value)->box.size(), 16u);

  struct Case {
    const char* what;
    std::unique_ptr<fbt::SysCfgSafeAreaT> value;
    dl::DlResult code;
    const char* text;
  };
  // Filled with push_back, since a Case owns its zone through a unique_ptr and cannot be copied
  // out of an initializer list.
  std::vector<Case> cases;
  // An MCS zone has exactly three entries and an ACS zone sixteen. Too many are refused with the
  // same text as too few.
  cases.push_back({"2 boxes", zone("Z1", "MCS", 2), dl::DL_INVALID_VALUE, "Not enough defined zone boxes. Expected: 3"});
  cases.push_back({"4 boxes", zone("Z1", "MCS", 4), dl::DL_INVALID_VALUE, "Not enough defined zone boxes. Expected: 3"});
  cases.push_back({"ACS 3", zone("Z1", "ACS", 3), dl::DL_INVALID_VALUE, "Not enough defined zone boxes. Expected: 16"});
  // Linear entries are required outside ACS. The check names the first offending entry, here index
  // 0, as all three are in degrees.
  cases.push_back({"deg in PCS", zone("Z1", "PCS", 3, "deg"), dl::DL_INVALID_VALUE,
                   "Invalid unit in the safe zone or work area configuration data. Zone Z1, Idx: 0 , Unit deg"});
  cases.push_back({"lower-case cos", zone("Z1", "mcs", 3), dl::DL_INVALID_VALUE,
                   "Invalid safe zone or work area data"});
  auto inverted = zone("Z1", "WCS", 3);
  // The entry ends at 20, so a start of 30 turns it round.
  inverted->box[1]->pos_min = 30.0;
  cases.push_back({"min above max", std::move(inverted), dl::DL_INVALID_VALUE, "Invalid safe zone or work area data"});
  // With no entry at all the packed table has no list, so this is answered as missing data and not
  // as a wrong count.
  auto noBox = zone("Z1", "WCS", 0);
  cases.push_back({"no box", std::move(noBox), dl::DL_TYPE_MISMATCH,
                   "Missing box data in safe zone or work area configuration data"});
  for (const auto& c : cases) {
    expectRefused(write(areas + "/Z1", pack(*c.value)), c.code, c.text, c.what);
  }
  ASSERT_TRUE(sys().getSafeZones()->getSafeZone("Z1", held));
  // Still the system of the ACS write above, so none of the refused writes has reached the stored
  // zone.
  EXPECT_EQ(static_cast<int>(held.cos), 4);
  // A write changes an existing zone only. Adding one takes a create, or a write of the whole
  // collection.
  expectRefused(write(areas + "/Z9", pack(*zone("Z9", "MCS", 3))), dl::DL_INVALID_VALUE,
                "Invalid safe zone or work area data", "a zone that does not exist");
  EXPECT_EQ(sys().getSafeZones()->getSafeZoneNames(), std::vector<std::string>{"Z1"});

  // An entry without its active field, though it would be false.
  flatbuffers::FlatBufferBuilder fbb;
  // Built by hand to leave fields out, which pack() would not do with its forced defaults. The
  // entries are finished first, because a table cannot be built while its parent is open.
  std::vector<flatbuffers::Offset<fbt::SysCfgSafeAreaBox>> entries;
  for (int i = 0; i < 3; ++i) {
    fbt::SysCfgSafeAreaBoxBuilder b(fbb);
    b.add_pos_min(0.0);
    b.add_pos_max(1.0);
    entries.push_back(b.Finish());
  }
  fbb.Finish(fbt::CreateSysCfgSafeAreaDirect(fbb, "Z1", "MCS", 0, &entries));
  dl::Variant partial;
  partial.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  expectRefused(write(areas + "/Z1", partial), dl::DL_TYPE_MISMATCH, "Invalid safe zone or work area configuration data",
                "an entry without fields");
  EXPECT_EQ(remove(areas + "/Z1").result, dl::DL_OK);
  EXPECT_EQ(remove(areas + "/Z1").result, dl::DL_INVALID_ADDRESS);
}

TEST_F(SysCfgNodesTest, FlatItemsThroughTablesAndPerItemNodes) {
  start();
  Answer r = read("motion/cfg/internal");
  ASSERT_EQ(r.result, dl::DL_OK);
  auto internal = unpack<fbt::SysCfgInternalT>(r.value);
  // These are the values the kernel starts with. One of them, use_ipo_ivaj, differs from the
  // table's own default, which the write of an empty table below makes use of.
  EXPECT_FALSE(internal->save);
  EXPECT_TRUE(internal->use_ipo_ivaj);
  EXPECT_DOUBLE_EQ(internal->drive_reset_timeout, 4.0);
  // Every field is written, also those at their defaults.
  const auto* table = flatbuffers::GetRoot<fbt::SysCfgInternal>(r.value.getData());
  // The ordinary accessor returns the default for a missing field, so it could not show whether
  // the field was written. CheckField looks into the buffer itself, and the cast is needed because
  // generated tables hide their base class.
  EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(fbt::SysCfgInternal::VT_DRIVE_RESET_TIMEOUT));

  // An empty table sets the table defaults.
  ASSERT_EQ(write("motion/cfg/internal", pack(fbt::SysCfgInternalT{})).result, dl::DL_OK);
  // It was true at the start. pack() sends each scalar, so the false of the empty table has been
  // written and not skipped.
  EXPECT_FALSE(sys().getFlatItems()->getItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ));
  fbt::SysCfgFunctionT f;
  f.ignore_axisprofiles = true;
  ASSERT_EQ(write("motion/cfg/functions", pack(f)).result, dl::DL_OK);
  EXPECT_TRUE(sys().getFlatItems()->getItem<bool>(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES));
  // An int32 fits none of the nodes below. It serves here as a bad request and in the loop as a
  // bad value for each item.
  dl::Variant i32;
  i32.setValue(std::int32_t{1});
  expectRefused(readWith("motion/cfg/internal", i32), dl::DL_TYPE_MISMATCH, "Can not read configuration", "int32 request");

  // One item node with a value to write and a look into the kernel that tells whether it has
  // arrived. The type of the value is also the type the node has to answer with.
  struct Item {
    const char* node;
    dl::Variant value;
    std::function<bool()> applied;
  };
  // The type of the argument decides the type of the variant. The sizes below therefore have to be
  // given as std::uint32_t, as a plain 5000 would be sent as an int32 and refused.
  auto of = [](auto v) {
    dl::Variant x;
    x.setValue(v);
    return x;
  };
  auto* items = sys().getFlatItems();
  using E = cfg::SysCfgFlatItemsEnum;
  // The first and third values reverse what the two table writes have left, so a node that ignored
  // its write would be noticed.
  const std::vector<Item> cases = {
      {"motion/cfg/functions/ignore-axisprofiles", of(false), [&] { return !items->getItem<bool>(E::IGNORE_AXIS_PROFILES); }},
      {"motion/cfg/internal/save", of(true), [&] { return items->getItem<bool>(E::SAVE_INTERNAL); }},
      {"motion/cfg/internal/use-ipo-ivaj", of(true), [&] { return items->getItem<bool>(E::USE_IPO_IVAJ); }},
      {"motion/cfg/internal/time-measurement", of(true), [&] { return items->getItem<bool>(E::TIME_MEASUREMENT); }},
      {"motion/cfg/internal/drive-reset-timeout", of(2.5), [&] { return items->getItem<double>(E::DRIVE_RESET_TIMEOUT) == 2.5; }},
      {"motion/cfg/realtime-inputs/double-array-size", of(std::uint32_t{5000}),
       [&] { return items->getItem<std::uint32_t>(E::RT_INPUTS_DOUBLE_SIZE) == 5000; }},
      {"motion/cfg/realtime-inputs/int64-array-size", of(std::uint32_t{7}),
       [&] { return items->getItem<std::uint32_t>(E::RT_INPUTS_INT64_SIZE) == 7; }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(write(c.node, c.value).result, dl::DL_OK) << c.node;
    EXPECT_TRUE(c.applied()) << c.node;
    r = read(c.node);
    ASSERT_EQ(r.result, dl::DL_OK) << c.node;
    EXPECT_EQ(r.value.getType(), c.value.getType()) << c.node;
    // A refused write follows each good one, with a type that differs from that of the item.
    expectRefused(write(c.node, i32), dl::DL_TYPE_MISMATCH, "Wrong type of data; expected", c.node);
  }

  // The table refuses a size above 1000 and keeps the value.
  fbt::RTInputsCfgT rt;
  // One above the limit of 1000 that the table checks. The item node has just taken 5000 for the
  // same size, so the limit belongs to the table write.
  rt.double_array_size = 1001;
  rt.int64_array_size = 5;
  expectRefused(write("motion/cfg/realtime-inputs", pack(rt)), dl::DL_INVALID_VALUE,
                "Array size for type double too great for system  (received: 1001; limit: 1000).", "1001");
  EXPECT_EQ(items->getItem<std::uint32_t>(E::RT_INPUTS_DOUBLE_SIZE), 5000u);
  // The two sizes are handled apart: the refusal of one is answered, yet the other is applied and
  // changes from 7 to 5.
  EXPECT_EQ(items->getItem<std::uint32_t>(E::RT_INPUTS_INT64_SIZE), 5u);
}

// A configuration with every part filled: 100 PCS sets, 10 groups, 50 tool
// data sets with 5 groups, 20 zones, 3 CCS and 2 belt sets.
void fill(cfg::ISysCfg& c) {
  // The elements are added through the kernel's own interfaces, so the nodes under test have no
  // part in the starting state. The tests rely on the exact names, counts and values.
  auto* pcs = c.getPcsInterface();
  for (int i = 0; i < 100; ++i) {
    cfg::PCSSet s{};
    // Set i lies at i millimetres, so P7 is held as 0.007. The restore test reads this number
    // again.
    for (auto& e : s.offsetXyz) e = {0.001 * i, UNIT_M};
    for (auto& e : s.rotationZyz) e = {double(i % 90), UNIT_DEG};
    for (auto& e : s.addOffset) e = {0.5, UNIT_M};
    s.relative = i % 2 == 0;
    ASSERT_TRUE(pcs->addPCSSet("P" + std::to_string(i), s));
  }
  // The members repeat for one group: G1 lists P1 twice, which a group is allowed to do.
  for (int g = 0; g < 10; ++g) ASSERT_TRUE(pcs->addPCSGroup("G" + std::to_string(g), {"P1", "P" + std::to_string(g)}));
  auto* tool = c.getToolDataInterface();
  for (int i = 0; i < 50; ++i) {
    cfg::ToolDataSet s{};
    for (auto& e : s.offsetXyz) e = {0.01 * i, UNIT_M};
    for (auto& e : s.rotationZyz) e = {1.0, UNIT_DEG};
    s.radius[0] = {0.002, UNIT_M};
    s.edgeOri = static_cast<cfg::ToolDataEdgeOri>(i % 8);
    ASSERT_TRUE(tool->addToolDataSet("T" + std::to_string(i), s));
  }
  for (int g = 0; g < 5; ++g) ASSERT_TRUE(tool->addToolDataGroup("TG" + std::to_string(g), {"T0"}));
  for (int i = 0; i < 20; ++i) {
    cfg::SafeZone z{};
    // Even numbers give zones with three entries and odd ones ACS zones with sixteen, so both
    // shapes are there. Z0 and Z10 are of the first kind, Z1 of the second.
    z.cos = static_cast<cmd::kin::CmdTargetCOS>(i % 2 == 0 ? 3 : 4);
    // Gives all entries a valid range first. The next line then overwrites the first three with
    // active ones whose end depends on the zone.
    for (auto& e : z.box) e = {-0.5, 0.5, UNIT_M, false};
    for (int k = 0; k < 3; ++k) z.box[k] = {-1.0, 1.0 + i, UNIT_M, true};
    ASSERT_TRUE(c.getSafeZones()->addSafeZone("Z" + std::to_string(i), z));
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.getCcsInterface()->addTrafoSet("C" + std::to_string(i), cfg::AffCrdTrafoSet{}));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(c.getBeltCsInterface()->addTrafoSet("B" + std::to_string(i), cfg::AffCrdTrafoSet{}));
  c.setUIData("{\"ui\":1}");
}

TEST_F(SysCfgNodesTest, WholeConfigurationReadSelectivelyAndRestoredIntoAnEmptiedOne) {
  start();
  fill(sys());
  Answer r = read("motion/cfg");
  ASSERT_EQ(r.result, dl::DL_OK);
  auto whole = unpack<fbt::SysCfgT>(r.value);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->pcs->sets.size(), 100u);
  // The names come as P0, P1, P10, P11 and so on, so index 2 is P10 and not P2.
  EXPECT_EQ(whole->pcs->sets[2]->name, "P10");  // byte order of the names
  EXPECT_EQ(whole->pcs->groups.size(), 10u);
  EXPECT_EQ(whole->tool_data->sets.size(), 50u);
  EXPECT_EQ(whole->safe_areas->safe_areas.size(), 20u);
  // Index 1 is Z1, an odd number and so an ACS zone with its sixteen entries.
  EXPECT_EQ(whole->safe_areas->safe_areas[1]->box.size(), 16u);
  EXPECT_EQ(whole->ccs->sets.size(), 3u);
  EXPECT_EQ(whole->belt_cs->sets.size(), 2u);
  EXPECT_EQ(whole->internal, nullptr) << "internal only while SAVE_INTERNAL is set";
  EXPECT_EQ(whole->ui_data, "{\"ui\":1}");

  dl::Variant on;
  on.setValue(true);
  // With this switch on, the next read includes the internal part. That answer is also the one
  // written back later, so the restore covers the internal items too.
  ASSERT_EQ(write("motion/cfg/internal/save", on).result, dl::DL_OK);
  r = read("motion/cfg");
  whole = unpack<fbt::SysCfgT>(r.value);
  ASSERT_NE(whole->internal, nullptr);
  EXPECT_TRUE(whole->internal->save);

  // Only the fields present in the request; the UI text always.
  fbt::SysCfgT request;
  // An empty table is enough to ask for a part. Its presence selects the field, and the answer is
  // filled from the configuration.
  request.ccs = std::make_unique<fbt::SysCfgCcsAllT>();
  request.realtime_inputs = std::make_unique<fbt::RTInputsCfgT>();
  Answer selective = readWith("motion/cfg", pack(request));
  ASSERT_EQ(selective.result, dl::DL_OK);
  auto part = unpack<fbt::SysCfgT>(selective.value);
  EXPECT_EQ(part->pcs, nullptr);
  EXPECT_EQ(part->safe_areas, nullptr);
  ASSERT_NE(part->ccs, nullptr);
  EXPECT_EQ(part->ccs->sets.size(), 3u);
  ASSERT_NE(part->realtime_inputs, nullptr);
  EXPECT_EQ(part->realtime_inputs->double_array_size, 10u);
  EXPECT_EQ(part->ui_data, "{\"ui\":1}");
  expectRefused(readWith("motion/cfg", text("x")), dl::DL_TYPE_MISMATCH, "Invalid system configuration request data",
                "a string request");

  // Written back to an emptied configuration, it reads again equal.
  sys().reset();
  // The zones, CCS sets and belt sets are emptied one by one, so that nothing left over could make
  // the comparison after the restore pass by itself.
  sys().getSafeZones()->remAllSafeZones();
  sys().getCcsInterface()->remAllTrafoData();
  sys().getBeltCsInterface()->remAllTrafoData();
  ASSERT_EQ(sys().getPcsInterface()->getPCSSetNames().size(), 0u);
  const Answer w = write("motion/cfg", r.value);
  ASSERT_EQ(w.result, dl::DL_OK) << diagnosis(w.value).text;
  const Answer again = read("motion/cfg");
  ASSERT_EQ(again.result, dl::DL_OK);
  // The comparison covers the whole tables, with the nested lists and their order, and not just
  // the counts.
  EXPECT_TRUE(*unpack<fbt::SysCfgT>(again.value) == *whole);
  cfg::PCSSet held{};
  ASSERT_TRUE(sys().getPcsInterface()->getPCSSet("P7", held));
  EXPECT_DOUBLE_EQ(held.offsetXyz[0].value, 0.007);
}

TEST_F(SysCfgNodesTest, ARestoreWithOneRefusedElementKeepsTheStoredConfiguration) {
  start();
  fill(sys());
  // The answer is kept as a buffer, and each case unpacks its own copy from it, so that the damage
  // of one case does not get into the next.
  const Answer before = read("motion/cfg");
  ASSERT_EQ(before.result, dl::DL_OK);
  auto base = unpack<fbt::SysCfgT>(before.value);

  struct Case {
    const char* what;
    std::function<void(fbt::SysCfgT&)> spoil;
    dl::DlResult code;
    const char* text;
  };
  // The indexes follow the byte order of the names: sets[70] is P72, tool_data sets[3] is T11 and
  // safe_areas[19] is Z9. The "already exists" texts do not always mean a duplicate, since the
  // nodes give them for a number beyond the limit or a NaN as well.
  const std::vector<Case> cases = {
      {"a duplicate set", [](fbt::SysCfgT& c) { c.pcs->sets[60]->name = "P5"; }, dl::DL_ALREADY_EXISTS,
       "Pcs set 'P5' already exists as group."},
      {"a value beyond 1e9", [](fbt::SysCfgT& c) { c.pcs->sets[70]->offset_xyz[0] = 2e12; }, dl::DL_ALREADY_EXISTS,
       "Pcs set 'P72' already exists as group."},
      {"a group named like a set", [](fbt::SysCfgT& c) { c.pcs->groups[9]->name = "P3"; }, dl::DL_ALREADY_EXISTS,
       "Pcs group 'P3' already exists as set."},
      {"an unknown unit", [](fbt::SysCfgT& c) { c.belt_cs->sets[1]->orientation_units = {"deg", "xyz", "deg"}; },
       dl::DL_INVALID_VALUE, "Can not write configuration"},
      {"a duplicate tool data set", [](fbt::SysCfgT& c) { c.tool_data->sets[40]->name = "T1"; }, dl::DL_ALREADY_EXISTS,
       "Tool data set 'T1' already exists as group."},
      {"a NaN radius", [](fbt::SysCfgT& c) { c.tool_data->sets[3]->radius = std::nan(""); }, dl::DL_ALREADY_EXISTS,
       "Tool data set 'T11' already exists as group."},
      {"a zone with min above max", [](fbt::SysCfgT& c) { c.safe_areas->safe_areas[19]->box[0]->pos_min = 1e6; },
       dl::DL_INVALID_VALUE, "Invalid configuration for zone Z9"},
      {"a duplicate zone", [](fbt::SysCfgT& c) { c.safe_areas->safe_areas[4]->name = "Z1"; }, dl::DL_INVALID_VALUE,
       "Invalid configuration for zone Z1"},
      // Elements are taken in order: a refused one is answered before a
      // later one whose unit is unknown.
      {"a refused set before a later unknown unit",
       [](fbt::SysCfgT& c) {
         // B0 comes before B1, so its number beyond the limit is answered and the bad unit in B1
         // is not mentioned.
         c.belt_cs->sets[0]->offset_xyz[0] = 2e12;
         c.belt_cs->sets[1]->orientation_units = {"deg", "xyz", "deg"};
       },
       dl::DL_ALREADY_EXISTS, "BeltCs set 'B0' already exists."},
      {"a refused zone before a later unknown unit",
       [](fbt::SysCfgT& c) {
         // The entries of Z0 end at 1 m, so a start of 1e6 is above the end and the zone is
         // refused.
         c.safe_areas->safe_areas[0]->box[0]->pos_min = 1e6;
         c.safe_areas->safe_areas[1]->box[2]->unit = "deg";
       },
       dl::DL_INVALID_VALUE, "Invalid configuration for zone Z0"},
      // Z10 is an MCS zone: its "deg" is answered only after Z0 was refused.
      {"a refused zone before a later zone with an unsuitable unit",
       [](fbt::SysCfgT& c) {
         c.safe_areas->safe_areas[0]->box[0]->pos_min = 1e6;
         c.safe_areas->safe_areas[2]->box[2]->unit = "deg";
       },
       dl::DL_INVALID_VALUE, "Invalid configuration for zone Z0"},
  };
  for (const auto& c : cases) {
    auto value = unpack<fbt::SysCfgT>(before.value);
    c.spoil(*value);
    expectRefused(write("motion/cfg", pack(*value)), c.code, c.text, c.what);
    const Answer after = read("motion/cfg");
    ASSERT_EQ(after.result, dl::DL_OK) << c.what;
    // Compared after each case, so a partly applied write is reported with the case that caused
    // it. The value differs from the stored configuration only where it was spoiled, so parts that
    // were applied anew look unchanged.
    EXPECT_TRUE(*unpack<fbt::SysCfgT>(after.value) == *base) << c.what << ": the stored configuration changed";
  }
  // A collection node of its own keeps the zones the same way.
  auto zones = unpack<fbt::SysCfgT>(before.value);
  // Z0 has three linear entries. Sent to the zones' own node, the bad unit is answered with the
  // zone, the index 2 and the unit.
  zones->safe_areas->safe_areas[0]->box[2]->unit = "deg";
  expectRefused(write("motion/cfg/safe-areas", pack(*zones->safe_areas)), dl::DL_INVALID_VALUE,
                "Invalid unit in the safe zone or work area configuration data. Zone Z0, Idx: 2 , Unit deg", "zones");
  EXPECT_EQ(sys().getSafeZones()->getSafeZoneNames().size(), 20u);
}

// An element the kernel's validation refuses in a whole write is reported
// by that validation too, at the element's own address.
TEST_F(SysCfgNodesTest, ARefusedElementOfAWholeWriteCarriesTheKernelsDiagnosis) {
  start();
  fill(sys());
  const Answer before = read("motion/cfg");
  ASSERT_EQ(before.result, dl::DL_OK);
  auto value = unpack<fbt::SysCfgT>(before.value);
  // Index 7 is T15 in byte order. The number is in metres and so lies beyond the limit of 1e9.
  value->tool_data->sets[7]->offset[1] = 2e12;
  // The name is taken from the table, so the expected texts follow if the filling changes.
  const std::string name = value->tool_data->sets[7]->name;
  // The kernel keeps its first error, so an older one would hide the error this write is to
  // produce.
  kernel->system.getDiagnosis()->clear();
  expectRefused(write("motion/cfg", pack(*value)), dl::DL_ALREADY_EXISTS,
                "Tool data set '" + name + "' already exists as group.", "tool data beyond 1e9");
  const dia::IDia* d = kernel->system.getDiagnosis();
  EXPECT_EQ(d->getFirstErrorDetailedDiagCode(), 0x0C560231u);
  // The diagnosis has to point at the refused element and its field, here
  // "tool-data/sets/T15/offset", and not just at the address that was written.
  EXPECT_NE(d->getObjUri().find("tool-data/sets/" + name + "/offset"), std::string::npos) << d->getObjUri();
}

TEST_F(SysCfgNodesTest, WholeWritesOfBadValuesChangeNothing) {
  start();
  fill(sys());
  const Answer before = read("motion/cfg");
  // The pcs field holds a table of another type, whose string and string
  // vector stand where the set and group vectors are expected.
  flatbuffers::FlatBufferBuilder fbb;
  const auto group = fbt::CreateSysCfgPcsGroupDirect(fbb, "abcdefgh", nullptr);
  fbt::SysCfgBuilder b(fbb);
  // Taking the raw offset changes the C++ type alone. The buffer still holds a group table, which
  // only a verification that follows nested tables can find out.
  b.add_pcs(flatbuffers::Offset<fbt::SysCfgPcsAll>(group.o));
  fbb.Finish(b.Finish());
  dl::Variant nested;
  nested.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  const std::vector<std::pair<const char*, dl::Variant>> cases = {
      {"a string", text("cfg")},
      {"a nested table of the wrong type", nested},
      {"a tool data set without name", [] {
         flatbuffers::FlatBufferBuilder f;
         // Built by hand: the generated builder insists on the name.
         const auto start = f.StartTable();
         // The value differs from the default given as the last argument, so it is really stored
         // and the table is not empty.
         f.AddElement<double>(fbt::SysCfgToolDataSet::VT_RADIUS, 1.0, 0.0);
         const flatbuffers::Offset<fbt::SysCfgToolDataSet> s(f.EndTable(start));
         // The set is finished and put into its list before the tables around it are started, as
         // flatbuffers builds from the inside out.
         std::vector<flatbuffers::Offset<fbt::SysCfgToolDataSet>> sets{s};
         const auto all = fbt::CreateSysCfgToolDataAllDirect(f, &sets);
         fbt::SysCfgBuilder root(f);
         root.add_tool_data(all);
         f.Finish(root.Finish());
         dl::Variant v;
         v.setFlatbuffers(f.GetBufferPointer(), f.GetSize());
         return v;
       }()},
  };
  for (const auto& [what, value] : cases) {
    // All three are answered as a wrong type, before any part of them is applied.
    expectRefused(write("motion/cfg", value), dl::DL_TYPE_MISMATCH, "Invalid system configuration data", what);
  }
  // The buffers are compared byte for byte. This works because an unchanged configuration is
  // written in the same order and with the same layout each time.
  EXPECT_EQ(std::memcmp(read("motion/cfg").value.getData(), before.value.getData(), before.value.getSize()), 0);
  // A value holding only the UI text changes only that.
  fbt::SysCfgT ui;
  ui.ui_data = "new";
  const Answer w = write("motion/cfg", pack(ui));
  EXPECT_EQ(w.result, dl::DL_OK);
  EXPECT_EQ(sys().getUIData(), "new");
  // A part that is missing from the value is left alone. It does not stand for an empty
  // collection.
  EXPECT_EQ(sys().getPcsInterface()->getPCSSetNames().size(), 100u);
}

TEST_F(SysCfgNodesTest, EveryKindOfSetAndGroupAnswersWithItsOwnTexts) {
  start();
  // What differs between the kinds of set: the address, two texts and one field node with the
  // number of its elements. The steps in the loop are the same for all four.
  struct Kind {
    std::string sets;
    std::string notFound;
    std::string useless;
    std::string perField;  // per-field node of the auxiliary offsets or the radius
    std::size_t count;
  };
  const std::vector<Kind> kinds = {
      {PCS_SETS, "Pcs set 'x' not found.", "Pcs data useless or inconsistent", "offset-aux", 10},
      {"motion/cfg/coord-systems/ccs/sets", "CCS set 'x' not found.", "CCS data useless or inconsistent",
       "offset-aux", 10},
      {"motion/cfg/coord-systems/belt-cs/sets", "Belt CS set 'x' not found.", "BeltCS data useless or inconsistent",
       "offset-aux", 10},
      {TOOL_SETS, "Tool data set 'x' not found.", "Tool data data useless or inconsistent", "radius", 1},
  };
  for (const auto& k : kinds) {
    const bool tool = k.sets == TOOL_SETS;
    // The coordinate-system tables share the field layout of the PCS table
    // up to its flag; a table without units takes the default units.
    const dl::Variant value = tool ? pack(toolSet("S1")) : pack(pcsSet("S1", {1, 2, 3}));
    // The CCS table is sent for the belt sets as well, which works as long as the fields used here
    // have the same places in both. Only name and offset are given, so the units are the defaults.
    if (!tool && k.sets != PCS_SETS) {
      flatbuffers::FlatBufferBuilder fbb;
      const std::vector<double> offset = {1, 2, 3};
      fbb.Finish(fbt::CreateSysCfgCcsSetDirect(fbb, "S1", &offset));
      dl::Variant ccs;
      ccs.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
      ASSERT_EQ(create(k.sets, ccs).result, dl::DL_OK) << k.sets;
    } else {
      ASSERT_EQ(create(k.sets, value).result, dl::DL_OK) << k.sets;
    }
    expectRefused(read(k.sets + "/x"), dl::DL_INVALID_ADDRESS, k.notFound, k.sets);
    expectRefused(write(k.sets + "/S1", text("x")), dl::DL_TYPE_MISMATCH, k.useless, k.sets);
    EXPECT_EQ(stringsOf(browse(k.sets).value), std::vector<std::string>{"S1"}) << k.sets;
    const std::string field = k.sets + "/S1/" + k.perField;
    // The node for the radius unit is named in the singular, "radius-unit", and the one for the
    // offsets "offset-aux-units". Both answer a list of strings, the first with one element.
    const Answer units = read(field + (tool ? "-unit" : "-units"));
    ASSERT_EQ(units.result, dl::DL_OK) << k.sets;
    ASSERT_EQ(stringsOf(units.value).size(), k.count) << k.sets;
    // Auxiliary offsets take linear and rotational units side by side.
    std::vector<std::string> mixed(k.count, "mm");
    // The radius is left out because it has a single entry, for which a rotational unit would be
    // refused.
    if (!tool) mixed[1] = "deg";
    EXPECT_EQ(write(field + (tool ? "-unit" : "-units"), strings(mixed)).result, dl::DL_OK) << k.sets;
    EXPECT_EQ(write(field, doubles(std::vector<double>(k.count, 2.0))).result, dl::DL_OK) << k.sets;
    // The numbers are converted on the way in and back on the way out, so each 2.0 has to return
    // as it was, in millimetres as well as in degrees.
    EXPECT_EQ(doublesOf(read(field).value), std::vector<double>(k.count, 2.0)) << k.sets;
    // A longer array sets its first values.
    std::vector<double> longer(k.count, 3.0);
    // One value more than the node has. The surplus 9.0 is ignored and the write is accepted,
    // whereas a list of units must have the exact count.
    longer.push_back(9.0);
    EXPECT_EQ(write(field, doubles(longer)).result, dl::DL_OK) << k.sets;
    EXPECT_EQ(doublesOf(read(field).value), std::vector<double>(k.count, 3.0)) << k.sets;
    // For a missing set these nodes answer an invalid address. The edge orientation of tool data
    // differs in this and reads as 0.
    EXPECT_EQ(read(k.sets + "/x/" + k.perField).result, dl::DL_INVALID_ADDRESS) << k.sets;
    EXPECT_EQ(remove(k.sets + "/S1").result, dl::DL_OK) << k.sets;
  }
  const std::string toolGroups = "motion/cfg/functions/tool-data/groups";
  // The set S1 has been removed in the loop, which does not matter because members of a group need
  // not exist.
  ASSERT_EQ(create(toolGroups, group("TG", {"S1"})).result, dl::DL_OK);
  expectRefused(read(toolGroups + "/x"), dl::DL_INVALID_ADDRESS, "Tool data group not found.", "tool data group");
  expectRefused(create(toolGroups, group("TG2", {}, false)), dl::DL_INVALID_VALUE,
                "Tool data group or set name required.", "tool data group without list");
  EXPECT_EQ(sys().getToolDataInterface()->getToolDataGroupNames(), std::vector<std::string>{"TG"});
}

TEST_F(SysCfgNodesTest, WholeWriteAppliesEveryFieldAndAnswersTheFirstRefusal) {
  start();
  // Puts one bad size among good parts. A collection is taken or refused as a unit, but the parts
  // of the whole table do not depend on each other: the good ones are applied although the answer
  // is a refusal.
  fbt::SysCfgT value;
  value.realtime_inputs = std::make_unique<fbt::RTInputsCfgT>();
  value.realtime_inputs->double_array_size = 1001;
  value.realtime_inputs->int64_array_size = 5;
  value.tool_data = std::make_unique<fbt::SysCfgToolDataAllT>();
  value.tool_data->sets.push_back(std::make_unique<fbt::SysCfgToolDataSetT>(toolSet("T1")));
  value.functions = std::make_unique<fbt::SysCfgFunctionT>();
  // Set beforehand, so that the false from the default functions table makes a visible change.
  sys().getFlatItems()->setItem(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES, true);
  expectRefused(write("motion/cfg", pack(value)), dl::DL_INVALID_VALUE,
                "Array size for type double too great for system  (received: 1001; limit: 1000).", "1001");
  auto* items = sys().getFlatItems();
  // The refused size keeps its starting value of 10, while the 5 beside it is taken.
  EXPECT_EQ(items->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_DOUBLE_SIZE), 10u);
  EXPECT_EQ(items->getItem<std::uint32_t>(cfg::SysCfgFlatItemsEnum::RT_INPUTS_INT64_SIZE), 5u);
  EXPECT_FALSE(items->getItem<bool>(cfg::SysCfgFlatItemsEnum::IGNORE_AXIS_PROFILES));
  EXPECT_EQ(sys().getToolDataInterface()->getToolDataSetNames(), std::vector<std::string>{"T1"});

  // A request of field 2 alone gives fields 2 and 8, whatever SAVE_INTERNAL
  // says; an empty request gives the UI text alone.
  fbt::SysCfgT request;
  request.internal = std::make_unique<fbt::SysCfgInternalT>();
  // The switch for the internal part is off in this test, so the part can come only from the
  // request naming it.
  auto part = unpack<fbt::SysCfgT>(readWith("motion/cfg", pack(request)).value);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(part->internal, nullptr);
  EXPECT_TRUE(part->internal->use_ipo_ivaj);
  EXPECT_EQ(part->tool_data, nullptr);
  EXPECT_EQ(part->functions, nullptr);
  part = unpack<fbt::SysCfgT>(readWith("motion/cfg", pack(fbt::SysCfgT{})).value);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->ui_data.empty());
  EXPECT_EQ(part->pcs, nullptr);
  EXPECT_EQ(part->realtime_inputs, nullptr);
  const Answer whole = read("motion/cfg");
  // Looks at the buffer and not at the unpacked object, because unpacking makes a missing list and
  // an empty one look the same.
  const auto* root = flatbuffers::GetRoot<fbt::SysCfg>(whole.value.getData());
  EXPECT_NE(root->ui_data(), nullptr) << "the UI text is always written";
  EXPECT_NE(root->pcs()->groups(), nullptr) << "an empty collection keeps its vectors";
  EXPECT_EQ(root->internal(), nullptr);
}

TEST_F(SysCfgNodesTest, ZoneCollectionWritesReplaceEveryZone) {
  start();
  const std::string areas = "motion/cfg/safe-areas";
  // This zone is missing from the value written below and has to disappear with that write.
  ASSERT_EQ(create(areas, text("Old")).result, dl::DL_OK);
  fbt::SysCfgSafeAreaAllT all;
  all.safe_areas.push_back(zone("B", "ACS", 16, "rad"));
  auto bare = std::make_unique<fbt::SysCfgSafeAreaT>();
  // Only the name is set, so neither entries nor a coordinate system are sent. In the write of a
  // single zone missing entries are refused, but the collection write fills in a default.
  bare->name = "a";
  all.safe_areas.push_back(std::move(bare));
  ASSERT_EQ(write(areas, pack(all)).result, dl::DL_OK);
  // "Old" is gone, and "B" stands before "a" by the order of the bytes.
  EXPECT_EQ(stringsOf(browse(areas).value), (std::vector<std::string>{"B", "a"}));
  // A zone without box gets the default one: three inactive entries from 0
  // to 1 metre.
  auto a = unpack<fbt::SysCfgSafeAreaT>(read(areas + "/a").value);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->box.size(), 3u);
  EXPECT_EQ(a->box[2]->unit, "m");
  EXPECT_DOUBLE_EQ(a->box[2]->pos_max, 1.0);
  EXPECT_FALSE(a->box[2]->active);
  cfg::SafeZone held{};
  ASSERT_TRUE(sys().getSafeZones()->getSafeZone("B", held));
  // The zone was sent in radians: -10 rad are about -572.96 degrees. The tolerance covers the
  // rounding of the factor.
  EXPECT_NEAR(held.box[0].min, -10.0 * 57.29577951308232, 1e-9);

  fbt::SysCfgSafeAreaAllT none;
  none.safe_areas.clear();
  flatbuffers::FlatBufferBuilder fbb;
  // This buffer has a list of length 0, while pack(none) has no list at all. The first means "no
  // zones", and the second is refused as incomplete.
  fbb.Finish(fbt::CreateSysCfgSafeAreaAll(fbb, fbb.CreateVector(std::vector<flatbuffers::Offset<fbt::SysCfgSafeArea>>{})));
  dl::Variant empty;
  empty.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  expectRefused(write(areas, pack(none)), dl::DL_TYPE_MISMATCH, "No safe areas in flatbuffer provided.", "no vector");
  // Checked between the two writes, so that it is clear which of them has emptied the collection.
  EXPECT_EQ(sys().getSafeZones()->getSafeZoneNames().size(), 2u);
  // An empty list is a valid value and removes all zones.
  ASSERT_EQ(write(areas, empty).result, dl::DL_OK);
  EXPECT_TRUE(sys().getSafeZones()->getSafeZoneNames().empty());
  expectRefused(write(areas, text("x")), dl::DL_TYPE_MISMATCH, "Invalid safe zone or work zone configuration data",
                "a string");
}

// A whole write takes the names of its collections as they stand: only the
// create of a single element keeps to the naming rules.
TEST_F(SysCfgNodesTest, WholeWritesTakeElementNamesAsTheyStand) {
  start();
  fill(sys());
  const Answer before = read("motion/cfg");
  ASSERT_EQ(before.result, dl::DL_OK);
  // Each case renames one element, names the listing in which it has to turn up and gives the new
  // name.
  struct Case {
    const char* what;
    std::function<void(fbt::SysCfgT&)> rename;
    std::function<std::vector<std::string>()> names;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a pcs set with /", [](fbt::SysCfgT& c) { c.pcs->sets[99]->name = "a/b"; },
       [this] { return sys().getPcsInterface()->getPCSSetNames(); }, "a/b"},
      {"a ccs set without characters", [](fbt::SysCfgT& c) { c.ccs->sets[2]->name = ""; },
       [this] { return sys().getCcsInterface()->getTrafoSetNames(); }, ""},
      {"a belt set with a leading -", [](fbt::SysCfgT& c) { c.belt_cs->sets[0]->name = "-b"; },
       [this] { return sys().getBeltCsInterface()->getTrafoSetNames(); }, "-b"},
      {"a pcs group with /", [](fbt::SysCfgT& c) { c.pcs->groups[0]->name = "g/h"; },
       [this] { return sys().getPcsInterface()->getPCSGroupNames(); }, "g/h"},
      {"a zone with /", [](fbt::SysCfgT& c) { c.safe_areas->safe_areas[0]->name = "z/1"; },
       [this] { return sys().getSafeZones()->getSafeZoneNames(); }, "z/1"},
  };
  for (const auto& c : cases) {
    // Starts again from the first answer, so a name from an earlier case is replaced by the next
    // write and does not add up.
    auto value = unpack<fbt::SysCfgT>(before.value);
    c.rename(*value);
    const Answer w = write("motion/cfg", pack(*value));
    ASSERT_EQ(w.result, dl::DL_OK) << c.what << ": " << diagnosis(w.value).text;
    const std::vector<std::string> names = c.names();
    // Looks for the name as it was sent, be it empty or with a slash in it. Its place in the order
    // does not matter.
    EXPECT_NE(std::find(names.begin(), names.end(), c.expected), names.end()) << c.what;
  }
}

TEST_F(SysCfgNodesTest, ZoneAndFolderMetadata) {
  start();
  // A zone and a tool data set have to exist, since the addresses of single elements are answered
  // only for elements that are there.
  ASSERT_EQ(create("motion/cfg/safe-areas", text("Z1")).result, dl::DL_OK);
  ASSERT_EQ(create(TOOL_SETS, pack(toolSet("T1"))).result, dl::DL_OK);
  struct Case {
    std::string address;
    dl::DlResult code;
    std::int8_t nodeClass;
    std::string readType;    // empty: no such reference
    std::string createType;  // empty: no such reference
  };
  // An element offers a read type and its collection a create type. The zones' collection offers
  // both, since it can also be read as a whole, and its create type is a plain string because a
  // zone is created from its name.
  const std::vector<Case> cases = {
      {"motion/cfg/safe-areas", dl::DL_OK, 3, "types/motion/cfg/safe-areas", "types/datalayer/string"},
      {"motion/cfg/safe-areas/*", dl::DL_OK, 5, "types/motion/cfg/safe-areas/area-name", ""},
      {"motion/cfg/safe-areas/Z1", dl::DL_OK, 5, "types/motion/cfg/safe-areas/area-name", ""},
      {"motion/cfg/safe-areas/Z2", dl::DL_INVALID_ADDRESS, 0, "", ""},
      {"motion/cfg/functions/tool-data", dl::DL_OK, 7, "", ""},
      {std::string(TOOL_SETS), dl::DL_OK, 4, "", "types/motion/cfg/functions/tool-data/sets"},
      {std::string(TOOL_SETS) + "/T1", dl::DL_OK, 5, "types/motion/cfg/functions/tool-data/sets", ""},
      {"motion/cfg/functions/tool-data/groups", dl::DL_OK, 4, "", "types/motion/cfg/functions/tool-data/groups"},
      {"motion/cfg", dl::DL_OK, 3, "types/motion/cfg", ""},
      {"motion/cfg/internal", dl::DL_OK, 3, "types/motion/cfg/internal", ""},
  };
  for (const auto& c : cases) {
    const Answer m = metadata(c.address);
    ASSERT_EQ(m.result, c.code) << c.address;
    if (c.code != dl::DL_OK) continue;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(m.value.getData()), m.value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr)) << c.address;
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(m.value.getData());
    EXPECT_EQ(static_cast<std::int8_t>(meta->nodeClass()), c.nodeClass) << c.address;
    // Collects the references by their type name. References without a type or a target are left
    // out, as both strings are optional.
    std::map<std::string, std::string> refs;
    for (const auto* ref : *meta->references()) {
      if (ref->type() != nullptr && ref->targetAddress() != nullptr) refs[ref->type()->str()] = ref->targetAddress()->str();
    }
    // A missing reference is compared as an empty text, so the table can demand that a reference
    // is absent as well as name its target.
    EXPECT_EQ(refs.count("readType") ? refs["readType"] : "", c.readType) << c.address;
    EXPECT_EQ(refs.count("createType") ? refs["createType"] : "", c.createType) << c.address;
    // Asked of each answered address, the folder included. A missing entry gives an empty text and
    // fails the comparison.
    EXPECT_EQ(refs["hasSave"], "motion/cfg/save") << c.address;
  }
  // The schemas are registered under the type addresses the answers name.
  for (const char* type : {"types/motion/cfg", "types/motion/cfg/safe-areas/area-name", "types/motion/cfg/safe-areas",
                           "types/motion/cfg/coord-systems/pcs/sets", "types/motion/cfg/coord-systems/belt-cs",
                           "types/motion/cfg/functions/tool-data/groups", "types/motion/cfg/internal"}) {
    EXPECT_EQ(read(type).result, dl::DL_OK) << type;
  }
}

}  // namespace
}  // namespace nodes_test
