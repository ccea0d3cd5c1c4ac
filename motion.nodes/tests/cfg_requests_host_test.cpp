// The configuration nodes' read requests through a client of a booted
// host's broker: a read without a value answers the node's table, and a
// value that is given, an empty one too, must be a table of the node.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/variant.h"
#include "rtInputsCfg_generated.h"
#include "testing/build_path.h"
#include "testing/free_port.h"
#include "testing/host_broker_client.h"
#include "testing/host_child.h"
#include "testing/temp_folder.h"

namespace {

namespace dl = comm::datalayer;

class CfgRequestsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("cfg_requests_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    client.close();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  static bool eventually(const std::function<bool()>& condition, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }
  bool startHost() {
    std::string list;
    for (const char* bundle : {DLSERVICE_BUNDLE, LOGSVC_BUNDLE, SCHED_BUNDLE, SYSHANDLER_BUNDLE, AXPROF_BUNDLE,
                               KERNEL_BUNDLE}) {
      list += std::string(list.empty() ? "\"" : ", \"") + testing_support::buildPath(bundle) + "\"";
    }
    const std::string config = dir + "/host.json";
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(testing_support::freeTcpPort()),
                                           "--backend-port",  std::to_string(testing_support::freeTcpPort()),
                                           "--no-token-check"};
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready", 30000) &&
           host.readUntil("component com.velorkelvane.motion.kernel/mov.kernel started", 30000) &&
           client.connect(dir);
  }
  std::string opState() {
    dl::Variant v;
    return client->readSync("motion/state/opstate", &v).isSuccess() && v.getType() == dl::VariantType::STRING
               ? std::string(v.getString())
               : std::string("(unread)");
  }
  // Objects are made in Configuration, after the system handler's switch to
  // Running.
  bool settleInConfiguration() {
    if (!eventually([&] { return opState() == "Running"; })) return false;
    dl::Variant request;
    request.setValue(std::string("Configuration"));
    if (client->createSync("motion/cmd/opstate", &request).isFailed()) return false;
    return eventually([&] { return opState() == "Configuration"; });
  }
  bool listed(const std::string& collection, const std::string& name) {
    dl::Variant list;
    if (client->browseSync(collection, &list).isFailed()) return false;
    for (std::size_t i = 0; i < list.getCount(); ++i) {
      if (name == list.getStringTable()[i]) return true;
    }
    return false;
  }
  // Made, again while the kernel refuses it under load; a lost answer shows
  // in the listing.
  bool create(const std::string& collection, const std::string& name) {
    return eventually([&] {
      dl::Variant value;
      value.setValue(name);
      return client->createSync(collection, &value).isSuccess() || listed(collection, name);
    });
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  std::string dir;
  testing_support::HostChild host;
  testing_support::HostBrokerClient client;
};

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
  };
  const Node nodes[] = {
      {"motion/cfg", "Invalid system configuration request data"},
      {"motion/cfg/functions", "Can not read configuration"},
      {"motion/cfg/internal", "Can not read configuration"},
      {"motion/cfg/realtime-inputs", "Invalid configuration request data for real-time inputs of system "},
      {mcs, "Invalid data"},
      {mcs + "/S1", "Invalid data"},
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
    ASSERT_EQ(client->readSync(node.address, &table), dl::DL_OK)
        << (testing_support::diagnosisLines(table).empty() ? "" : testing_support::diagnosisLines(table)[0]);
    EXPECT_EQ(table.getType(), dl::VariantType::FLATBUFFERS);
    // The node's own table as the request is taken.
    dl::Variant again = table;
    EXPECT_EQ(client->readSync(node.address, &again), dl::DL_OK);
    for (const Request& request : refused) {
      SCOPED_TRACE(request.what);
      dl::Variant answer = request.value;
      EXPECT_EQ(client->readSync(node.address, &answer), dl::DL_TYPE_MISMATCH);
      const std::vector<std::string> lines = testing_support::diagnosisLines(answer);
      EXPECT_NE(lines.empty() ? std::string::npos : lines[0].find(node.refusal), std::string::npos)
          << (lines.empty() ? "no diagnosis" : lines[0]);
    }
  }
}

}  // namespace
