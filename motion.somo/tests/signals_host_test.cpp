// The signals bundle in the controller host, a child process with its own
// base directory and ports, next to the platform, axis-profile and kernel
// bundles.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "metadata_generated.h"
#include "testing/free_port.h"
#include "testing/host_broker_client.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;

// Runs the controller host as a child process on a generated configuration and judges the signals
// bundle from outside, by the lines the host prints and by the answers a broker client gets. Each
// test chooses its bundles, starts the host with startHost, which waits for "ready", and then
// searches the printed lines. The client test also connects through the base directory that the
// host was started with. Directory, host and client are members, so no test sees another one's
// state. Each test ends the host itself to check the exit code, and TearDown ends it again for
// tests that stopped early.
class SignalsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removed before the host is started, so that a value from the surrounding session does not
    // reach the test through the environment.
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("movsomo_host_XXXXXX");
    // mkdtemp replaces the six X in place, so it needs the writable buffer of the string; dir is
    // taken from it only after that succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The order matters: the client lets go first, then the host ends, and only then is the
    // directory deleted that holds its configuration and base directory.
    client.close();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool connect() { return client.connect(dir); }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    // The first path gets only a quote, later ones a comma before it: a and b become "a", "b".
    // Paths go in unescaped, so they must not contain quotes or backslashes.
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    // The stream is a temporary that dies at the end of this statement, so the file is flushed and
    // closed before the host is started on it.
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    // False when the host cannot be started or "ready" does not come; the second is not tried
    // after the first has failed.
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      // rfind with position 0 can match only at the beginning, which makes it a starts-with test.
      // An empty part is found in every line, so the default checks the beginning alone.
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Looks for the first line that equals the text as a whole. A missing line gives -1, which is
  // smaller than every real index, so a caller comparing two indexes must also check the lower one
  // against 0.
  long lineIndex(const std::string& text) const {
    const auto& lines = host.lines();
    for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
      if (lines[i] == text) return i;
    }
    return -1;
  }
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  std::string dir;
  HostChild host;
  testing_support::HostBrokerClient client;
};

// Filled during static initialization, so buildPath runs before main. The tests copy the list and
// append their own bundles, which keeps the platform bundles in front.
const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};

TEST_F(SignalsHostTest, TheBundleStartsOnTheKernelsTablesAndStopsBeforeTheKernel) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SIGNALS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // Started means: both halves up, the commands registered with the
  // kernel, and the broker listing the signal nodes.
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.somo/motion.somo started")) << output();
  // The host has to be ended before the search below, because the stop lines belong to its
  // shutdown.
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const long signalsStopped = lineIndex("bundle stopped com.velorkelvane.motion.somo");
  const long kernelStopped = lineIndex("bundle stopped com.velorkelvane.motion.kernel");
  // Needed beside the comparison: a missing signals line gives -1, and -1 < 12 would pass. A
  // missing kernel line needs no check of its own, since 12 < -1 fails.
  EXPECT_GE(signalsStopped, 0) << output();
  EXPECT_LT(signalsStopped, kernelStopped) << "before the kernel whose slots it wrote";
}

// Leaves out the axis-profile bundle together with the kernel. The host must still become ready
// and exit with 0, so a waiting component holds up neither start nor stop.
TEST_F(SignalsHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(SIGNALS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // The blank at the end closes the component name, so a longer name with the same beginning does
  // not match. The waiting text must stand in that same line.
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.somo/motion.somo ", "waiting for required services"))
      << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// "main/detail text" of an answer's diagnosis; empty when the answer is none.
std::string diagnosisOf(const Variant& v) {
  const std::vector<std::string> lines = testing_support::diagnosisLines(v);
  // Only the first entry is compared. The check for empty comes first because front() on an empty
  // vector is undefined.
  return lines.empty() ? std::string() : lines.front();
}

// A client sets, reads, resets and lists the signals through the broker and
// sees each refusal with its codes and text.
TEST_F(SignalsHostTest, AClientDrivesTheSignalNodesThroughTheBroker) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(SIGNALS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  ASSERT_TRUE(hasLine("component com.velorkelvane.motion.somo/motion.somo started")) << output();
  ASSERT_TRUE(connect());
  const std::string base = "motion/state/functions/somo/signals";
  const auto flag = [](bool b) {
    Variant v;
    v.setValue(b);
    return v;
  };
  Variant number;
  // A deliberately wrong type for the row of signal 5: the value 1 must be refused with
  // DL_TYPE_MISMATCH and not be taken as true.
  number.setValue(static_cast<std::int32_t>(1));
  enum Op { READ, WRITE, CREATE, REMOVE };
  // The rows run in order on one host and build on each other: "/7" is set, "/007" reads 1, "/07"
  // resets, "/7" reads 0, so leading zeros do not make another signal. The ids 100 and 4294967295
  // are numbers without a signal and give DL_INVALID_HANDLE. 4294967296 no longer fits 32 bits and
  // gives DL_INVALID_ADDRESS, as "-1", "+1" and "1a" do.
  const struct {
    Op op;
    std::string address;
    Variant data;
    DlResult result;
    std::string diagnosis;  // empty: no diagnosis expected
    int value;              // -1: none; else the bool8 read
  } rows[] = {
      {READ, base + "/07", Variant(), comm::datalayer::DL_OK, "", 0},
      {WRITE, base + "/7", flag(true), comm::datalayer::DL_OK, "", -1},
      {READ, base + "/007", Variant(), comm::datalayer::DL_OK, "", 1},
      {WRITE, base + "/07", flag(false), comm::datalayer::DL_OK, "", -1},
      {READ, base + "/7", Variant(), comm::datalayer::DL_OK, "", 0},
      {READ, base + "/100", Variant(), comm::datalayer::DL_INVALID_HANDLE,
       "090F2040/0C570101 Can not get signalId: " + base + "/100 ,DLResult: DL_INVALID_HANDLE", -1},
      {WRITE, base + "/100", flag(true), comm::datalayer::DL_INVALID_HANDLE,
       "090F2040/0C570101 Can not set signalId: " + base + "/100 ,DLResult: DL_INVALID_HANDLE", -1},
      {WRITE, base + "/100", flag(false), comm::datalayer::DL_INVALID_HANDLE,
       "090F2040/0C570101 Can not reset signalId: " + base + "/100 ,DLResult: DL_INVALID_HANDLE", -1},
      {READ, base + "/4294967295", Variant(), comm::datalayer::DL_INVALID_HANDLE,
       "090F2040/0C570101 Can not get signalId: " + base + "/4294967295 ,DLResult: DL_INVALID_HANDLE", -1},
      {READ, base + "/-1", Variant(), comm::datalayer::DL_INVALID_ADDRESS,
       "090F2040/0C570101 Can not get signalId: " + base + "/-1 ,DLResult: DL_INVALID_ADDRESS", -1},
      {WRITE, base + "/+1", flag(true), comm::datalayer::DL_INVALID_ADDRESS,
       "090F2040/0C570101 Can not get signalId: " + base + "/+1 ,DLResult: DL_INVALID_ADDRESS", -1},
      {CREATE, base + "/3", flag(true), comm::datalayer::DL_UNSUPPORTED,
       "090F2040/0C57010B not implemented ,DLResult: DL_UNSUPPORTED", -1},
      {READ, base + "/1a", Variant(), comm::datalayer::DL_INVALID_ADDRESS,
       "090F2040/0C570101 Can not get signalId: " + base + "/1a ,DLResult: DL_INVALID_ADDRESS", -1},
      {READ, base + "/4294967296", Variant(), comm::datalayer::DL_INVALID_ADDRESS,
       "090F2040/0C570101 Can not get signalId: " + base + "/4294967296 ,DLResult: DL_INVALID_ADDRESS", -1},
      {WRITE, base + "/5", number, comm::datalayer::DL_TYPE_MISMATCH,
       "090F2040/0C570101 no data provided, expected boolean ,DLResult: DL_TYPE_MISMATCH", -1},
      {READ, base, Variant(), comm::datalayer::DL_UNSUPPORTED,
       "090F2040/0C57010B not implemented ,DLResult: DL_UNSUPPORTED", -1},
      {WRITE, base, flag(true), comm::datalayer::DL_UNSUPPORTED,
       "090F2040/0C57010B not implemented ,DLResult: DL_UNSUPPORTED", -1},
      {REMOVE, base, Variant(), comm::datalayer::DL_UNSUPPORTED, "", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address + " op " + std::to_string(row.op));
    // A copy, because the call writes into the variant: the value read or, on a refusal, the
    // diagnosis.
    Variant data = row.data;
    // Starts as a failure, so a row whose operation is not in the switch cannot pass for DL_OK.
    DlResult r = comm::datalayer::DL_FAILED;
    switch (row.op) {
      case READ: r = client->readSync(row.address, &data, ""); break;
      case WRITE: r = client->writeSync(row.address, &data, ""); break;
      case CREATE: r = client->createSync(row.address, &data, ""); break;
      // removeSync takes no variant, so there is nowhere to find a diagnosis; that is why the
      // REMOVE row expects none.
      case REMOVE: r = client->removeSync(row.address, ""); break;
    }
    EXPECT_EQ(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(row.result));
    if (!row.diagnosis.empty()) {
      EXPECT_EQ(diagnosisOf(data), row.diagnosis);
    }
    if (row.value >= 0) {
      // The type is asserted first, so getBool8 is not called on a variant that holds something
      // else.
      ASSERT_EQ(data.getType(), comm::datalayer::VariantType::BOOL8);
      EXPECT_EQ(data.getBool8(), row.value == 1);
    }
  }
  // The folder browses to the hundred ids.
  Variant list;
  // Here a code that is not negative as a signed number is enough, while the rows above compare
  // the exact code.
  ASSERT_TRUE(static_cast<int32_t>(client->browseSync(base, &list, "")) >= 0);
  ASSERT_EQ(list.getCount(), 100u);
  ASSERT_NE(list.getStringTable(), nullptr);
  EXPECT_STREQ(list.getStringTable()[0], "00");
  EXPECT_STREQ(list.getStringTable()[99], "99");
  // The folder answers its own metadata; every signal node, also one
  // whose id does not exist, has the signal's.
  const auto meta = [&](const std::string& address) {
    // Expects instead of asserting, because ASSERT cannot be used in a function that returns a
    // value; a wrong type comes back as null, which the callers assert on. UnPack builds an object
    // of its own, so the result outlives the local variant.
    Variant v;
    EXPECT_TRUE(static_cast<int32_t>(client->metadataSync(address, &v, "")) >= 0) << address;
    std::unique_ptr<comm::datalayer::MetadataT> m;
    if (v.getType() == comm::datalayer::VariantType::FLATBUFFERS) {
      m.reset(flatbuffers::GetRoot<comm::datalayer::Metadata>(v.getData())->UnPack());
    }
    return m;
  };
  const auto folder = meta(base);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->nodeClass, comm::datalayer::NodeClass_Folder);
  EXPECT_EQ(folder->description, "Synchronization of Motion Objects signals");
  EXPECT_TRUE(folder->references.empty());
  {
    // The folder carries an empty list of references and an empty
    // description URL, not absent fields.
    Variant raw;
    ASSERT_TRUE(static_cast<int32_t>(client->metadataSync(base, &raw, "")) >= 0);
    ASSERT_EQ(raw.getType(), comm::datalayer::VariantType::FLATBUFFERS);
    // Read from the buffer itself, because the unpacked object shows an absent vector and an empty
    // one alike. The table points into raw, which must live as long as it is used.
    const auto* table = flatbuffers::GetRoot<comm::datalayer::Metadata>(raw.getData());
    ASSERT_NE(table->references(), nullptr);
    EXPECT_EQ(table->references()->size(), 0u);
    ASSERT_NE(table->descriptionUrl(), nullptr);
    EXPECT_STREQ(table->descriptionUrl()->c_str(), "");
    ASSERT_NE(table->operations(), nullptr);
    EXPECT_FALSE(table->operations()->read() || table->operations()->write() || table->operations()->create() ||
                 table->operations()->delete_());
    EXPECT_TRUE(table->operations()->browse());
  }
  // Id 100 was refused with DL_INVALID_HANDLE when read above, yet its metadata must equal that of
  // id 42.
  for (const std::string& address : {base + "/42", base + "/100"}) {
    const auto signal = meta(address);
    ASSERT_NE(signal, nullptr) << address;
    EXPECT_EQ(signal->nodeClass, comm::datalayer::NodeClass_Variable) << address;
    EXPECT_EQ(signal->description, "Synchronization of Motion Objects signal") << address;
    ASSERT_NE(signal->operations, nullptr);
    EXPECT_TRUE(signal->operations->read && signal->operations->write && signal->operations->browse) << address;
    ASSERT_EQ(signal->references.size(), 2u) << address;
    EXPECT_EQ(signal->references[0]->targetAddress, "types/datalayer/bool8");
  }
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
