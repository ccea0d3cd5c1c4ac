// The configuration nodes' read requests through a client of a booted
// host's broker: a read without a value answers the node's table, and a
// value that is given, an empty one too, must be a table of the node;
// only the set and group reads take an empty value as no filter.

#include <functional>

#include "cfg_host_fixture.h"

#include "rtInputsCfg_generated.h"
#include "sysCfg_generated.h"

namespace {

namespace dl = comm::datalayer;

class CfgRequestsHostTest : public cfg_host_test::CfgHostTest {};

dl::Variant ofType(dl::VariantType type) {
  dl::Variant v;
  v.setType(type);
  return v;
}

TEST_F(CfgRequestsHostTest, AReadWithoutAValueAnswersTheTableAndAGivenValueMustBeATable) {
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  ASSERT_TRUE(create("motion/axs", "A1")) << output();
  ASSERT_TRUE(create("motion/kin", "K1")) << output();
  const std::string mcs = "motion/kin/K1/cfg/coord-systems/mcs";
  ASSERT_TRUE(create(mcs + "/S1", "S1") && listed(mcs, "S1")) << output();

  struct Node {
    std::string address;
    const char* refusal;  // the text of a refused request
    bool emptyIsNoFilter = false;
  };
  const Node nodes[] = {
      {"motion/cfg", "Invalid system configuration request data"},
      {"motion/cfg/functions", "Can not read configuration"},
      {"motion/cfg/internal", "Can not read configuration"},
      {"motion/cfg/realtime-inputs", "Invalid configuration request data for real-time inputs of system "},
      {mcs, "Invalid data"},
      {mcs + "/S1", "Invalid data", true},
      {mcs + "/S1/param", "Invalid data"},
      {mcs + "/S1/param/groups", "Invalid data"},
      {mcs + "/S1/param/axis-offsets", "Invalid kinematics joint trafo axis offset request"},
      // Families that refused an empty value before.
      {"motion/kin/K1/cfg/realtime-inputs",
       "Invalid configuration request data for real-time inputs of Kinematics K1."},
      {"motion/axs/A1/cfg/functions/filter", "Invalid filter configuration request data."},
  };
  dl::Variant noBytes;
  noBytes.setFlatbuffers(nullptr, 0);
  dl::Variant number;
  number.setValue(std::int32_t{7});
  struct Request {
    const char* what;
    dl::Variant value;
  };
  const Request refused[] = {
      {"empty", ofType(dl::VariantType::EMPTY)},
      {"int32", number},
      {"flatbuffers without bytes", noBytes},
  };
  for (const Node& node : nodes) {
    SCOPED_TRACE(node.address);
    // A read without a value reaches the node as none.
    dl::Variant table;
    ASSERT_EQ(client->readSync(node.address, &table, ""), dl::DL_OK)
        << (testing_support::diagnosisLines(table).empty() ? "" : testing_support::diagnosisLines(table)[0]);
    EXPECT_EQ(table.getType(), dl::VariantType::FLATBUFFERS);
    // The node's own table as the request is taken.
    dl::Variant again = table;
    EXPECT_EQ(client->readSync(node.address, &again, ""), dl::DL_OK);
    if (node.emptyIsNoFilter) {
      dl::Variant unfiltered = ofType(dl::VariantType::EMPTY);
      ASSERT_EQ(client->readSync(node.address, &unfiltered, ""), dl::DL_OK);
      ASSERT_EQ(unfiltered.getType(), dl::VariantType::FLATBUFFERS);
      EXPECT_EQ(unfiltered.getSize(), table.getSize());
    }
    for (const Request& request : refused) {
      if (node.emptyIsNoFilter && request.value.getType() == dl::VariantType::EMPTY) continue;
      SCOPED_TRACE(request.what);
      dl::Variant answer = request.value;
      EXPECT_EQ(client->readSync(node.address, &answer, ""), dl::DL_TYPE_MISMATCH);
      const std::vector<std::string> lines = testing_support::diagnosisLines(answer);
      EXPECT_NE(lines.empty() ? std::string::npos : lines[0].find(node.refusal), std::string::npos)
          << (lines.empty() ? "no diagnosis" : lines[0]);
    }
  }
  // A group read takes an empty value as no filter too: the set without a
  // transformation holds no group, so the group lookup answers; another
  // type stops at the filter.
  const std::string group = mcs + "/S1/param/groups/general";
  dl::Variant empty = ofType(dl::VariantType::EMPTY);
  EXPECT_EQ(client->readSync(group, &empty, ""), dl::DL_INVALID_ADDRESS);
  dl::Variant other = number;
  EXPECT_EQ(client->readSync(group, &other, ""), dl::DL_TYPE_MISMATCH);
}

// The whole system configuration: a request chooses the sub-tables by
// their presence alone, the UI text always comes along, and a write of the
// UI text alone changes only it.
TEST_F(CfgRequestsHostTest, TheSystemConfigurationAnswersTheRequestedSubTablesAndTheUiText) {
  namespace fbt = motion::core::fbtypes;
  ASSERT_TRUE(startHost()) << output();
  ASSERT_TRUE(settleInConfiguration()) << opState() << "\n" << output();
  const auto table = [](const dl::Variant& v) -> const fbt::SysCfg* {
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    if (v.getType() != dl::VariantType::FLATBUFFERS || !verifier.VerifyBuffer<fbt::SysCfg>(nullptr)) return nullptr;
    return flatbuffers::GetRoot<fbt::SysCfg>(v.getData());
  };
  const auto request = [](const std::function<void(fbt::SysCfgBuilder&)>& fill,
                          const std::function<flatbuffers::Offset<fbt::SysCfgInternal>(flatbuffers::FlatBufferBuilder&)>&
                              internal = {}) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto in = internal ? internal(fbb) : flatbuffers::Offset<fbt::SysCfgInternal>();
    fbt::SysCfgBuilder b(fbb);
    if (!in.IsNull()) b.add_internal(in);
    if (fill) fill(b);
    fbb.Finish(b.Finish());
    dl::Variant v;
    v.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
    return v;
  };
  const auto read = [&](dl::Variant v) {
    const dl::DlResult r = client->readSync("motion/cfg", &v, "");
    EXPECT_EQ(r, dl::DL_OK);
    return v;
  };

  // Without a request, and internal settings not saved: no field 2.
  dl::Variant whole = read(dl::Variant());
  const fbt::SysCfg* all = table(whole);
  ASSERT_NE(all, nullptr);
  EXPECT_NE(all->pcs(), nullptr);
  EXPECT_NE(all->functions(), nullptr);
  EXPECT_EQ(all->internal(), nullptr);
  EXPECT_NE(all->safe_areas(), nullptr);
  EXPECT_NE(all->realtime_inputs(), nullptr);
  EXPECT_NE(all->tool_data(), nullptr);
  EXPECT_NE(all->belt_cs(), nullptr);
  EXPECT_NE(all->ccs(), nullptr);
  ASSERT_NE(all->ui_data(), nullptr);

  // A request of field 2 alone: fields 2 and 8, whatever the save flag says.
  dl::Variant onlyInternal = read(request({}, [](flatbuffers::FlatBufferBuilder& fbb) {
    return fbt::SysCfgInternalBuilder(fbb).Finish();
  }));
  const fbt::SysCfg* internal = table(onlyInternal);
  ASSERT_NE(internal, nullptr);
  EXPECT_NE(internal->internal(), nullptr);
  EXPECT_EQ(internal->pcs(), nullptr);
  EXPECT_EQ(internal->functions(), nullptr);
  EXPECT_EQ(internal->realtime_inputs(), nullptr);
  EXPECT_NE(internal->ui_data(), nullptr);

  // An empty request: the UI text alone.
  dl::Variant onlyText = read(request({}));
  const fbt::SysCfg* text = table(onlyText);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->pcs(), nullptr);
  EXPECT_EQ(text->safe_areas(), nullptr);
  EXPECT_EQ(text->ccs(), nullptr);
  ASSERT_NE(text->ui_data(), nullptr);

  // A write of the UI text alone: answered without a value, the rest kept.
  flatbuffers::FlatBufferBuilder fbb;
  const auto ui = fbb.CreateString("line 1");
  fbt::SysCfgBuilder b(fbb);
  b.add_ui_data(ui);
  fbb.Finish(b.Finish());
  dl::Variant written;
  written.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  ASSERT_EQ(client->writeSync("motion/cfg", &written, ""), dl::DL_OK);
  dl::Variant after = read(dl::Variant());
  const fbt::SysCfg* changed = table(after);
  ASSERT_TRUE(changed != nullptr && changed->ui_data() != nullptr);
  EXPECT_EQ(changed->ui_data()->str(), "line 1");
  EXPECT_NE(changed->functions(), nullptr);
  dl::Variant ui2;
  ASSERT_EQ(client->readSync("motion/cfg/ui-data", &ui2, ""), dl::DL_OK);
  EXPECT_STREQ(ui2.getString(), "line 1");

  // A value that is no system configuration: nothing applied.
  dl::Variant garbage;
  garbage.setValue(std::string("line 2"));
  ASSERT_EQ(client->writeSync("motion/cfg", &garbage, ""), dl::DL_TYPE_MISMATCH);
  const std::vector<std::string> lines = testing_support::diagnosisLines(garbage);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("Invalid system configuration data"), std::string::npos) << lines[0];
}

}  // namespace
