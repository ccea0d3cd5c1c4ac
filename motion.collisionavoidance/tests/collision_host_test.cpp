// The collision-avoidance bundle in the controller host, a child process
// with its own base directory and ports, next to the platform, axis-profile
// and kernel bundles.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "collisionAvoidance_generated.h"
#include "getCollisionGuardStateParams_generated.h"
#include "metadata_generated.h"
#include "testing/free_port.h"
#include "testing/host_broker_client.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;

// Each test gets its own temporary directory, child host and broker client. A test calls startHost
// first, and only then may the client connect, because it finds the host through the same
// directory. TearDown also runs when an ASSERT ends a test early, so nothing is left to the test
// bodies to clean up.
class CollisionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A child that inherits this environment then does not see the variable either.
    unsetenv("SNAP_DATA");
    // mkdtemp replaces the six X in place, so it needs a writable string. The member dir is set
    // only after it succeeded.
    std::string pattern = testing_support::tempPattern("movcoll_host_XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The order matters: the client lets go of the host, the host ends, and only then is the
    // directory it works in deleted. Tests that already ended the host call finish a second time
    // here.
    client.close();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    // Writes the comma before every entry but the first, so a and b become "a", "b" and the JSON
    // array has no trailing comma.
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child is started with it.
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    // True only once the child runs and has printed "ready"; readUntil is not reached when the
    // start fails.
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  // Looks for one line that begins with start and contains part. Searching backwards from position
  // 0 can match only at the beginning, and an empty part is found in any line, so with one
  // argument this is a plain prefix test. It does not wait for new output; call readUntil first
  // where timing matters.
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Joins the output lines and the error text for failure messages.
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  std::string dir;
  HostChild host;
  testing_support::HostBrokerClient client;
};

// The tests copy this list and append the bundles they need, so the shared one stays unchanged.
const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};


TEST_F(CollisionHostTest, TheBundleProvidesItsTableAndFillsTheGuardSlotUntilItStops) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(COLLISION_BUNDLE));
  bundles.push_back(testing_support::buildPath(CONSUMER_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // The line comes from the consumer bundle and is matched word for word: 0 is the result of the
  // table call, 100000 is the slot's result 0x100000 printed in hexadecimal.
  EXPECT_TRUE(host.readUntil("guard consumer: table 0 emergency stop, slot filled 100000 emergency stop", 5000))
      << output();
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance started"))
      << output();
  // The host must have ended before its lines are searched, since the "bundle stopped" lines
  // appear during shutdown.
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const auto& lines = host.lines();
  // -1 stands for a line not found. If only the kernel's line is missing, the comparison below
  // fails by itself; if the collision bundle's is missing, -1 would pass it, so that index is
  // checked separately.
  long collisionStopped = -1;
  long kernelStopped = -1;
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i] == "bundle stopped com.velorkelvane.motion.collisionavoidance") collisionStopped = i;
    if (lines[i] == "bundle stopped com.velorkelvane.motion.kernel") kernelStopped = i;
  }
  EXPECT_GE(collisionStopped, 0) << output();
  EXPECT_LT(collisionStopped, kernelStopped) << "before the kernel whose slot it wrote";
}

// The axis-profile bundle is left out as well. The component must report what it waits for, and
// the host must still shut down with exit code 0.
TEST_F(CollisionHostTest, WithoutTheKernelItWaits) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(COLLISION_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance ",
                      "waiting for required services"))
      << output();
  // A separate search, so the service name need not stand on the same line as the waiting text.
  EXPECT_TRUE(hasLine("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance ",
                      "com.velorkelvane.motion.cmd.c"));
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

namespace fbt = motion::collision_avoidance::fbtypes;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// Guard parameters: the guarded object at 0 moving towards the other one
// at `other`, both braking over 1.
flatbuffers::Offset<fbt::GetCollisionGuardStateParams> params(flatbuffers::FlatBufferBuilder& b, double eStop,
                                                             double stop, double other, int prevState = 0) {
  // The arguments are positional and nearly all doubles, so a swapped pair still compiles. Braking
  // distances of 1.0 and -1.0 have opposite signs, which makes the case head-to-head: both
  // distances are added to each threshold.
  return fbt::CreateGetCollisionGuardStateParams(b, eStop, stop, 0.0, 0.0, 0.0, 0.0, 1.0, other, 0.0, -1.0, 0.0,
                                                 static_cast<fbt::CollisionGuardState>(prevState));
}
// The builder must already be finished; FlatBuffers asserts when the buffer of an unfinished one
// is requested.
Variant finished(flatbuffers::FlatBufferBuilder& b) {
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}
Variant guardState(double eStop, double stop, double other, int prevState = 0) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(params(b, eStop, stop, other, prevState));
  return finished(b);
}
// The guard parameters are built before the outer table because FlatBuffers does not allow one
// table to be started inside another. Offset 0 leaves the field out of the buffer, which differs
// from a parameter table full of defaults.
Variant avoidance(const char* name, bool react, bool withParams, double eStop, double stop, double other) {
  flatbuffers::FlatBufferBuilder b;
  const auto p = withParams ? params(b, eStop, stop, other) : 0;
  b.Finish(fbt::CreateCollisionAvoidanceParamsDirect(b, name, react, p));
  return finished(b);
}

// A client writes guard parameters to both nodes through the broker and
// reads what it gets back: the state text or the error with its diagnosis.
TEST_F(CollisionHostTest, AClientSeesTheGuardNodesAnswersAndDiagnoses) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(COLLISION_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // startHost waits only for "ready", so this waits for the component itself before the client
  // asks for its nodes.
  ASSERT_TRUE(host.readUntil("component com.velorkelvane.motion.collisionavoidance/motion.collisionavoidance started",
                             30000))
      << output();
  ASSERT_TRUE(client.connect(dir));
  const std::string guard = "motion/collision-avoidance/collision-guard-state";
  const std::string avoid = "motion/collision-avoidance/collision-avoidance";
  Variant empty;
  {
    // A valid table with no field set, so the node reads the schema's defaults.
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fbt::CreateGetCollisionGuardStateParams(b));
    empty = finished(b);
  }
  Variant eleven;
  // Marked as a flatbuffer but too malformed to pass the node's check, while the text below
  // already has the wrong variant type. The two rows expect different diagnoses.
  const std::uint8_t bytes[11] = {};
  eleven.setFlatbuffers(bytes, sizeof bytes);
  Variant textValue;
  textValue.setValue(std::string("stop"));

  // Thresholds are compared with the gap after adding both braking distances. For guardState(0.5,
  // 0.0, 2.0) that is 0.5 + 1 + 1 = 2.5, more than the gap 2, so emergency stop. For
  // guardState(0.0, 9.0, 10.0) the emergency sum is 2, below 10, but the stop sum 11 exceeds it,
  // so stop.
  const struct {
    const char* what;
    bool read;
    std::string address;
    Variant data;
    DlResult result;
    std::string answer;  // the state text, or the diagnosis line
  } rows[] = {
      {"all defaults", false, guard, empty, comm::datalayer::DL_OK, "monitoring"},
      {"inside the emergency distance", false, guard, guardState(0.5, 0.0, 2.0), comm::datalayer::DL_OK,
       "emergency stop"},
      {"inside the stop distance", false, guard, guardState(0.0, 9.0, 10.0), comm::datalayer::DL_OK, "stop"},
      {"previous state out of range", false, guard, guardState(0.0, 0.0, 10.0, 7), comm::datalayer::DL_TYPE_MISMATCH,
       "090F2001/0C570101 incorrect fbState ,DLResult: DL_TYPE_MISMATCH"},
      {"a text", false, guard, textValue, comm::datalayer::DL_TYPE_MISMATCH,
       "090F2001/0C570101 type of data not flatbuffer ,DLResult: DL_TYPE_MISMATCH"},
      {"eleven bytes", false, guard, eleven, comm::datalayer::DL_TYPE_MISMATCH,
       "090F2001/0C570101 check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH"},
      {"a read", true, guard, Variant(), comm::datalayer::DL_UNSUPPORTED,
       "090F2001/0C57010B not implemented ,DLResult: DL_UNSUPPORTED"},
      {"evaluated without reaction", false, avoid, avoidance("Nobody", false, true, 0.0, 9.0, 10.0),
       comm::datalayer::DL_OK, "stop"},
      {"a reaction on an unknown object", false, avoid, avoidance("Nobody", true, true, 0.0, 9.0, 10.0),
       comm::datalayer::DL_FAILED, "090F2001/0C570002 Collision avoidance returned ,DLResult: DL_FAILED"},
      // Both targets at 0: the guarded object's lies at the other's.
      {"no reaction needed", false, avoid, avoidance("Nobody", true, true, 0.0, 0.0, 10.0), comm::datalayer::DL_OK,
       "targets crossing"},
      {"without guard parameters", false, avoid, avoidance("Nobody", false, false, 0.0, 0.0, 0.0),
       comm::datalayer::DL_TYPE_MISMATCH, "090F2001/0C570101 check flatbuffer failed ,DLResult: DL_TYPE_MISMATCH"},
      {"a read", true, avoid, Variant(), comm::datalayer::DL_UNSUPPORTED,
       "090F2001/0C57010B not implemented ,DLResult: DL_UNSUPPORTED"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address + ": " + row.what);
    // The call replaces the content with the answer or the diagnosis, so it works on a copy of the
    // constant row.
    Variant data = row.data;
    const DlResult r = row.read ? client->readSync(row.address, &data, "") : client->writeSync(row.address, &data, "");
    EXPECT_EQ(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(row.result));
    // Branches on the result received, not the expected one, so an unexpected failure is still
    // compared with the answer text and shows its diagnosis.
    if (static_cast<int32_t>(r) >= 0) {
      ASSERT_EQ(data.getType(), comm::datalayer::VariantType::STRING);
      EXPECT_STREQ(data.getString(), row.answer.c_str());
    } else {
      // Comparing whole vectors also demands that there is exactly one diagnosis line.
      EXPECT_EQ(testing_support::diagnosisLines(data), std::vector<std::string>{row.answer});
    }
  }

  // Both are write-only methods whose one reference names their type.
  for (const std::string& address : {guard, avoid}) {
    SCOPED_TRACE(address);
    Variant meta;
    ASSERT_TRUE(static_cast<int32_t>(client->metadataSync(address, &meta, "")) >= 0);
    // The bytes are verified before GetRoot, which itself checks nothing. The later ASSERTs guard
    // optional fields that are null when absent.
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(meta.getData()), meta.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
    const auto* m = flatbuffers::GetRoot<comm::datalayer::Metadata>(meta.getData());
    EXPECT_EQ(m->nodeClass(), comm::datalayer::NodeClass_Method);
    ASSERT_NE(m->operations(), nullptr);
    EXPECT_TRUE(m->operations()->write());
    EXPECT_FALSE(m->operations()->read() || m->operations()->create() || m->operations()->delete_() ||
                 m->operations()->browse());
    ASSERT_NE(m->description(), nullptr);
    EXPECT_EQ(m->description()->str(), address == guard ? "Get Collision Guard State" : "Collision avoidance");
    ASSERT_NE(m->descriptionUrl(), nullptr) << "present, and empty";
    EXPECT_EQ(m->descriptionUrl()->str(), "");
    ASSERT_NE(m->references(), nullptr);
    ASSERT_EQ(m->references()->size(), 1u);
    EXPECT_EQ(m->references()->Get(0)->type()->str(), "writeType");
    // For the guard node this is "types/motion/collision-avoidance/collision-guard-state".
    EXPECT_EQ(m->references()->Get(0)->targetAddress()->str(), "types/" + address);
  }
  client.close();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
