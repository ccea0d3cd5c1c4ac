// The configuration nodes' read requests through a client of a booted
// host's broker: a read without a value answers the node's table, and a
// value that is given, an empty one too, must be a table of the node;
// only the set and group reads take an empty value as no filter.

#include "cfg_host_fixture.h"

#include "rtInputsCfg_generated.h"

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

}  // namespace
