// The shape of the master's node tree through a client: what a browse shows
// at the root and below an instance, and that every node's metadata comes
// from the database and names a type that reads back as its schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cem_results.h"
#include "cem_test_support.h"
#include "comm/datalayer/iclient.h"
#include "metadata_generated.h"
#include "node_builder_instance.h"
#include "node_builder_root.h"
#include "testing/build_path.h"

namespace cem_test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;
using namespace comm::ethercat::master;

// Gives each test a running manager, one instance "m1" on port "lo" and a client over ipc, so the
// tests see the tree through the data layer and not by calling a node directly.
class CemTree : public MasterFixture {
 protected:
  void SetUp() override {
    MasterFixture::SetUp();
    // Set before u32CEM_Init, so that the builders made for the manager and for "m1" are the real
    // ones and register the nodes browsed below.
    node_builder_seam::vSetCreators(
        [](comm::datalayer::IProvider& p, const std::string& b, const std::string& r) -> INodeBuilderRoot* {
          return new NodeBuilderRoot(p, b, r);
        },
        [](IEthercatMaster* m, comm::datalayer::IProvider& p, const std::string& path, const std::string& name,
           const std::string& b) -> INodeBuilderInstance* { return new NodeBuilderInstance(m, p, path, name, b); });
    attachSegment(ecat_segment::makeCia402Segment(2));
    provideServices(true);
    // The metadata test opens its schema files below this same directory, so both sides of that
    // comparison come from one bundle.
    u32CEM_SetBundlePath(testing_support::buildPath(CEM_BUNDLE_ROOT));
    ASSERT_EQ(u32CEM_Init(), CEM_S_OK);
    ASSERT_EQ(u32CEM_Start(), CEM_S_OK);
    ASSERT_EQ(create("m1", "lo"), CEM_S_OK);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_NE(m_client, nullptr);
  }
  void TearDown() override {
    // The client came from m_system's factory, so it is released before the base fixture tears
    // down.
    m_client.reset();
    MasterFixture::TearDown();
  }

  // Child names as a set, so order does not matter to the callers. A failed browse is reported
  // with its address but does not end the test; a value without a string table gives an empty set.
  std::set<std::string> browse(const std::string& address) {
    Variant v;
    std::set<std::string> names;
    EXPECT_EQ(m_client->browseSync(address, &v, ""), DlResult(DL_OK)) << address;
    for (size_t i = 0; i < v.getCount() && v.getStringTable() != nullptr; ++i) names.insert(v.getStringTable()[i]);
    return names;
  }

  std::unique_ptr<comm::datalayer::IClient> m_client;
};

const std::string kRoot = "fieldbuses/ethercat/master";
const std::string kInstance = kRoot + "/instances/m1";

TEST_F(CemTree, BrowseShowsTheRootAndTheInstanceBranches) {
  const auto root = browse(kRoot);
  // Only presence is required at the root, so further children are allowed. The next two browses
  // compare the whole set.
  for (const char* name : {"admin", "capable_interfaces", "instances"}) EXPECT_EQ(root.count(name), 1u) << name;
  EXPECT_EQ(browse(kRoot + "/admin/cfg"), (std::set<std::string>{"load", "save"}));
  EXPECT_EQ(browse(kRoot + "/instances"), (std::set<std::string>{"m1"}));

  // Every registered row is reachable by browsing down from the instance.
  for (std::string row : cem_test::kInstanceRows) {
    // Walks down one segment at a time and looks for each segment among its parent's children. For
    // a row "a/b", cut is 1 and "a" is looked up below the instance; then start is 2, cut is npos
    // and "b" is looked up below "a".
    std::string parent = kInstance;
    size_t start = 0;
    while (start < row.size()) {
      const size_t cut = row.find('/', start);
      std::string segment = row.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      if (segment == "*") segment = "main";
      // The step from a link_layer folder to "main" is left to the exact comparisons after the
      // loop; names below "main" are still looked up here.
      if (parent.find("/link_layer") == std::string::npos || segment != "main") {
        const auto children = browse(parent);
        EXPECT_EQ(children.count(segment), 1u) << parent << " lacks " << segment << " (row " << row << ")";
      }
      parent += "/" + segment;
      // Needed to end the walk: npos + 1 wraps to 0 and would start the same row again without
      // end.
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
  }
  EXPECT_EQ(browse(kInstance + "/admin/link_layer"), (std::set<std::string>{"main"}));
  EXPECT_EQ(browse(kInstance + "/admin/fieldbus_statistic/link_layer"), (std::set<std::string>{"main"}));
}

// The address's own row names the type; its schema file is what the type reads.
TEST_F(CemTree, MetadataNamesTypesThatReadBackAsTheirSchemas) {
  std::vector<std::string> addresses = {kRoot + "/capable_interfaces", kRoot + "/instances"};
  for (std::string row : cem_test::kInstanceRows) {
    // Puts a concrete name in place of each wildcard. The search restarts at the front and ends
    // because "main" contains no star.
    for (size_t p = row.find('*'); p != std::string::npos; p = row.find('*')) row.replace(p, 1, "main");
    addresses.push_back(kInstance + "/" + row);
  }
  size_t typed = 0;
  for (const std::string& address : addresses) {
    Variant meta;
    ASSERT_EQ(m_client->metadataSync(address, &meta, ""), DlResult(DL_OK)) << address;
    ASSERT_EQ(meta.getType(), VariantType::FLATBUFFERS) << address;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(meta.getData()), meta.getSize());
    // Verified before GetMetadata, whose accessors follow offsets without checking bounds.
    ASSERT_TRUE(comm::datalayer::VerifyMetadataBuffer(verifier)) << address;
    const auto* m = comm::datalayer::GetMetadata(meta.getData());
    ASSERT_NE(m->description(), nullptr);
    EXPECT_FALSE(m->description()->str().empty()) << address;
    const auto* refs = m->references();
    // LookupByKey is a binary search and gives null when the key is absent; the reference list
    // itself may be absent too.
    const auto* readType = refs != nullptr ? refs->LookupByKey("readType") : nullptr;
    if (readType == nullptr) continue;  // folders and methods carry none
    ++typed;
    const std::string type = readType->targetAddress()->str();
    // rfind with position 0 matches only at the start, so this is a prefix test, and the substr
    // below can then cut the prefix off.
    ASSERT_EQ(type.rfind("types/ethercat/master/", 0), 0u) << address;
    const std::string name = type.substr(std::string("types/ethercat/master/").size());
    std::ifstream file(std::string(testing_support::buildPath(CEM_BUNDLE_ROOT)) + "/bfbs/" + name + ".bfbs", std::ios::binary);
    ASSERT_TRUE(file.good()) << address << ": no schema " << name;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Variant schema;
    ASSERT_EQ(m_client->readSync(type, &schema, ""), DlResult(DL_OK)) << type;
    // Equal sizes are asserted first, so the memcmp stays inside both buffers.
    ASSERT_EQ(schema.getSize(), bytes.size()) << type;
    EXPECT_EQ(std::memcmp(schema.getData(), bytes.data(), bytes.size()), 0) << type;
  }
  // Without a lower bound the test would pass even if the loop skipped each address for want of a
  // readType.
  EXPECT_GE(typed, 30u);
}

// A browse of the instance list takes the manager's lock in its handler;
// a stop that withdrew the nodes while holding that lock waited for the
// handler for ever.
TEST_F(CemTree, AStopDoesNotWaitForABrowseOfTheInstancesThatWaitsForIt) {
  std::atomic<bool> done{false};
  // Keeps a browse in flight during the stops. Its result is ignored, because the nodes may be
  // withdrawn at that moment.
  std::thread browser([&] {
    while (!done.load()) {
      Variant v;
      (void)m_client->browseSync(kRoot + "/instances", &v, "");
    }
  });
  std::atomic<bool> finished{false};
  // Allows 1200 polls of 50 ms, about 60 seconds. In a hang the main thread is stuck in a manager
  // call and cannot report anything, so this thread ends the process with _Exit, which runs no
  // destructors that could block as well.
  std::thread watchdog([&] {
    for (int i = 0; i < 1200 && !finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!finished.load()) {
      std::fprintf(stderr, "stop and start of the manager hang\n");
      std::_Exit(3);
    }
  });
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(u32CEM_Stop(), CEM_S_OK);
    EXPECT_EQ(u32CEM_Start(), CEM_S_OK);
  }
  // Both flags are set before the joins; otherwise the browser would loop on and the watchdog
  // would wait out its time.
  finished = true;
  done = true;
  browser.join();
  watchdog.join();
}

}  // namespace
}  // namespace cem_test
