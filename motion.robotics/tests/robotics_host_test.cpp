// The robotics bundle in the controller host, a child process with its
// own base directory and ports, next to the kernel, axis-profile and
// platform bundles: it starts once every required service is there,
// announces its lifecycle and registers with the kernel; without the kernel
// it waits.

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

#include "flatbuffers/reflection.h"
#include "cmdKinMoveToPointData_generated.h"
#include "kinStateJntTrafoDataSingle_generated.h"
#include "metadata_generated.h"
#include "pointCollection_generated.h"
#include "testing/free_port.h"
#include "testing/host_broker_client.h"
#include "testing/host_child.h"
#include "testing/build_path.h"
#include "testing/temp_folder.h"

namespace {

using testing_support::HostChild;

using testing_support::freeTcpPort;

// Runs the controller host as a child process for each test and checks it from outside, through
// its output lines and through a broker client. SetUp makes a temporary folder that serves as the
// host's base directory, as the place of its configuration and as the client's way to the broker.
// startHost writes that configuration from a list of bundle paths and returns once the host
// reports ready; bootWithRobotics goes on until the robotics component has started and the client
// is connected. The calls through the client need that full boot, while hasLine and output work on
// what the host has printed. Nothing is carried from one test to the next, so each one builds its
// own kinematics and points.
class RoboticsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before a host is started, so that a child inheriting this environment does not pick
    // up a value set on the machine.
    unsetenv("SNAP_DATA");
    std::string pattern = testing_support::tempPattern("robotics_host_XXXXXX");
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards. If it fails, the test body is skipped but TearDown still runs, with dir empty
    // and nothing to remove.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The order matters: the client lets go of the broker before the host ends, and the folder
    // goes last because the host uses it as its base directory.
    client.close();
    host.finish(true);
    std::filesystem::remove_all(dir);
  }
  bool connect() { return client.connect(dir); }
  // Platform, axis profile, kernel and robotics in the host, the robotics
  // component started and a client connected.
  bool bootWithRobotics();
  // Polls about every 20 ms and tries once more after the last sleep; the default of 30000 gives
  // up to 1500 tries and that final one. Only the sleeps are counted, so a slow condition
  // stretches the real time beyond timeoutMs. The condition runs repeatedly and must bear that
  // when it has side effects, as the creates below do.
  static bool eventually(const std::function<bool()>& condition, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }
  // A failed read or an answer of another type gives "(unread)", which equals no state name, so a
  // poll with eventually just goes on. The type is checked before getString is used on the value.
  std::string opState() {
    comm::datalayer::Variant v;
    return static_cast<int32_t>(client->readSync("motion/state/opstate", &v, "")) >= 0 &&
                   v.getType() == comm::datalayer::VariantType::STRING
               ? std::string(v.getString())
               : std::string("(unread)");
  }
  bool startHost(const std::vector<std::string>& bundles) {
    std::string list;
    // The first path opens with a bare quote and later ones with a comma before it, so a and b
    // become "a", "b". Paths are inserted without escaping and therefore must not hold quotes or
    // backslashes.
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string config = dir + "/host.json";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the host is started with it. The empty properties leave the bundles at their
    // defaults, on which the point bound tested below rests.
    std::ofstream(config) << R"({"properties": {}, "bundles": [)" << list << "]}";
    // Both ports are asked for at each start instead of being fixed, so that hosts running side by
    // side need not share one.
    const std::vector<std::string> args = {"--config",        config,
                                           "--base-dir",      dir,
                                           "--frontend-port", std::to_string(freeTcpPort()),
                                           "--backend-port",  std::to_string(freeTcpPort()),
                                           "--no-token-check"};
    // Reading for "ready" is attempted only if the process could be started; false covers both
    // failures, and callers print the host's output to tell them apart.
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  // start must match at the very beginning of a line, while part may stand anywhere in it. The
  // default empty part is found in any string, so then the beginning alone decides.
  bool hasLine(const std::string& start, const std::string& part = "") const {
    for (const std::string& l : host.lines()) {
      if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Text for failure messages: first the collected lines, then the error output, so the order
  // between the two streams is lost.
  std::string output() const {
    std::string all;
    for (const std::string& l : host.lines()) all += l + "\n";
    return all + host.errors();
  }
  std::string dir;
  HostChild host;
  testing_support::HostBrokerClient client;
};

// The tests copy this list and append their own bundles to the copy.
const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};
// The trailing blank belongs to the prefix: the state follows directly, as in ROBOTICS +
// "started". Appending needs a std::string first, since two C strings cannot be added.
constexpr const char* ROBOTICS = "component com.velorkelvane.motion.robotics/motion::robotics::bundle::MotionRoboticsBundle ";

bool RoboticsHostTest::bootWithRobotics() {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(ROBOTICS_BUNDLE));
  // The client connects only after the started line, and the first step that fails ends the chain.
  return startHost(bundles) && host.readUntil(std::string(ROBOTICS) + "started", 30000) && connect();
}

// With every required service there the framework starts the component,
// which registers with the kernel and starts its provider.
TEST_F(RoboticsHostTest, WithItsServicesTheStartReachesTheKernel) {
  // The same bundles as in bootWithRobotics, but without a client: this test judges the output
  // alone, and checking the host start and the component start separately shows which one failed.
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(AXPROF_BUNDLE));
  bundles.push_back(testing_support::buildPath(KERNEL_BUNDLE));
  bundles.push_back(testing_support::buildPath(ROBOTICS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  EXPECT_TRUE(host.readUntil(std::string(ROBOTICS) + "started", 15000)) << output();
  // The trace line may arrive on either stream, so the collected lines are waited on for up to 2
  // seconds and the error output is searched if that brings nothing.
  EXPECT_TRUE(host.readUntil("call of 'motion.robotics: motion::robotics::bundle::MotionRoboticsBundle::start'...", 2000) ||
              host.errors().find("MotionRoboticsBundle::start'...") != std::string::npos)
      << output();
  // These absence checks mean something only because the started line was awaited above; earlier,
  // a missing line could just be a late one.
  EXPECT_FALSE(hasLine(ROBOTICS, "failed")) << output();
  EXPECT_FALSE(hasLine(ROBOTICS, "waiting for required services")) << "all eight dependencies were met";
  EXPECT_TRUE(host.errors().find("call of 'motion.robotics: Activator::init'...") != std::string::npos ||
              hasLine("call of 'motion.robotics: Activator::init'..."))
      << output();
  EXPECT_TRUE(host.errors().find("Initializing motion.robotics 2.22.4-") != std::string::npos ||
              hasLine("Initializing motion.robotics 2.22.4-"))
      << output();
  // The host has to be ended before the next check, because the stop call is traced during
  // shutdown. The exit code 0 shows that the shutdown itself went well.
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  EXPECT_TRUE(host.errors().find("MotionRoboticsBundle::stop'...") != std::string::npos ||
              hasLine("call of 'motion.robotics: motion::robotics::bundle::MotionRoboticsBundle::stop'..."))
      << output();
}

// The axis-profile bundle is left out along with the kernel, so the platform bundles are the only
// others in this host.
TEST_F(RoboticsHostTest, WithoutTheKernelItWaitsForItsTables) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(ROBOTICS_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // There is no further wait here: the waiting line must already have been printed by the time the
  // host reports ready.
  EXPECT_TRUE(hasLine(ROBOTICS, "waiting for required services")) << output();
  // The line has to name the missing service too, so a general waiting message would not be
  // enough.
  EXPECT_TRUE(hasLine(ROBOTICS, "com.velorkelvane.motion.cmd2.c")) << output();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

namespace fbt = motion::robotics::fbtypes;
using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// One position entry in plain form. The meaning is an int rather than the enum, so that a row can
// also carry a number the enum does not define, such as 55.
struct Entry {
  int meaning;
  double value;
  const char* unit;
};

// Builds a serialized point as a client would send it. The default ref of 2 is what the points
// test reads back as ReferenceSystem_ACS; ref is cast unchecked, so an undefined value such as 4
// can be sent on purpose.
Variant pointValue(const char* name, const std::vector<Entry>& entries, int ref = 2) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<fbt::PositionEntry>> e;
  for (const Entry& x : entries) {
    // FlatBuffers does not allow one object to be started inside another, so the entries are
    // finished first and their offsets collected, and the vector and the tables around it follow.
    e.push_back(fbt::CreatePositionEntryDirect(b, static_cast<motion::core::fbtypes::Meaning>(x.meaning), x.value, x.unit));
  }
  b.Finish(fbt::CreatePointDirect(b, name, fbt::CreatePosition(b, b.CreateVector(e)),
                                  static_cast<fbt::ReferenceSystem>(ref)));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// Used for operation states, kinematics names and point names alike. The calls write their answer
// into the Variant they are given, so a fresh one is made for each request.
Variant text(const char* s) {
  Variant v;
  v.setValue(std::string(s));
  return v;
}

using testing_support::diagnosisLines;

// A client works with the points of a kinematics through the broker: every
// answer, error code and diagnosis, with the conversion's diagnoses named by
// the point, as the client receives them.
TEST_F(RoboticsHostTest, APointsClientSeesTheNodesAnswersAndDiagnoses) {
  ASSERT_TRUE(bootWithRobotics()) << output();
  ASSERT_TRUE(eventually([&] { return opState() == "Running"; })) << opState() << "\n" << output();
  Variant configuration = text("Configuration");
  ASSERT_TRUE(static_cast<int32_t>(client->createSync("motion/cmd/opstate", &configuration, "")) >= 0);
  // A successful command does not mean the state has been reached, so the state is polled before
  // the kinematics is created.
  ASSERT_TRUE(eventually([&] { return opState() == "Configuration"; })) << opState();
  // The create is repeated until it succeeds. Should an earlier try have taken effect without a
  // good answer, a further create could fail for good, so a list with exactly one kinematics
  // counts as success too.
  ASSERT_TRUE(eventually([&] {
    Variant name = text("Robot");
    Variant list;
    return static_cast<int32_t>(client->createSync("motion/kin", &name, "")) >= 0 ||
           (static_cast<int32_t>(client->browseSync("motion/kin", &list, "")) >= 0 && list.getCount() == 1u);
  })) << output();
  const std::string base = "motion/kin/Robot/cfg/points";
  Variant none;
  // The points node is awaited separately, so the rows below do not depend on it being there the
  // moment the kinematics is created.
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->readSync(base, &none, "")) >= 0; })) << output();

  // The trace shows an operation by its number, so "op 1" in a failure message is a WRITE.
  enum Op { CREATE, WRITE, READ, BROWSE, REMOVE };
  // The rows run in order and build on each other: the first creates P1, the second meets it as a
  // duplicate, the writes go to it and the browse finds it alone. Moving a row changes what later
  // ones see.
  const struct {
    Op op;
    std::string address;
    Variant data;
    DlResult result;
    std::vector<std::string> diagnosis;  // empty: the answer is no diagnosis
  } rows[] = {
      {CREATE, base, text("P1"), comm::datalayer::DL_OK, {}},
      {CREATE, base, text("P1"), comm::datalayer::DL_ALREADY_EXISTS, {"090E0005/0C560411 point name: 'P1' ,DLResult: DL_ALREADY_EXISTS"}},
      {CREATE, base, text("_bad"), comm::datalayer::DL_INVALID_VALUE, {"090E0005/0C560410 point name: '_bad' ,DLResult: DL_INVALID_VALUE"}},
      {WRITE, base + "/P1", pointValue("P1", {{0, 5.0, "mm"}}), comm::datalayer::DL_OK_NO_CONTENT, {}},
      {WRITE,
       base + "/P1",
       pointValue("P1", {{0, 1.0, "parsec"}, {1, 1.0, "mm"}, {55, 1.0, "m"}}, 4),
       comm::datalayer::DL_INVALID_VALUE,
       {"090F0053/0C570101 error deserializing flatbuffer ,DLResult: DL_INVALID_VALUE", "090E0005/0C560236 unknown unit: parsec @P1",
        "090E0005/0C560270 encountered Meaning undefined @P1",
        "090E0005/0C550410 unknown ReferenceSystem enum value: 4 @P1"}},
      {WRITE, base + "/P1", text("P1"), comm::datalayer::DL_TYPE_MISMATCH,
       {"090F0053/0C570101 error deserializing flatbuffer ,DLResult: DL_TYPE_MISMATCH"}},
      {BROWSE, base, Variant(), comm::datalayer::DL_OK, {}},
      {READ, "motion/kin/Nobody/cfg/points", Variant(), comm::datalayer::DL_INVALID_ADDRESS,
       {"090E0005/0C560050 kinematic Nobody ,DLResult: DL_INVALID_ADDRESS"}},
      {REMOVE, base + "/Nope", Variant(), comm::datalayer::DL_INVALID_ADDRESS, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address + " op " + std::to_string(row.op));
    // The call replaces its argument with the answer, while the row is const, so a copy is sent.
    Variant data = row.data;
    DlResult r = comm::datalayer::DL_FAILED;
    switch (row.op) {
      case CREATE: r = client->createSync(row.address, &data, ""); break;
      case WRITE: r = client->writeSync(row.address, &data, ""); break;
      case READ: r = client->readSync(row.address, &data, ""); break;
      case BROWSE: r = client->browseSync(row.address, &data, ""); break;
      case REMOVE: r = client->removeSync(row.address, ""); break;
    }
    EXPECT_EQ(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(row.result));
    // The refused write shows how diagnoses add up: "parsec", meaning 55 and reference system 4
    // each give a line after the general one, while the entry with meaning 1 in mm gives none. The
    // failing REMOVE has an empty list because removeSync takes no Variant that could bring a
    // diagnosis back.
    if (!row.diagnosis.empty()) {
      EXPECT_EQ(diagnosisLines(data), row.diagnosis);
    }
    // Negative as a signed number means failure, so of the three creates only the first gets here.
    // Its answer is the full address of the new node, not just the name sent.
    if (row.op == CREATE && static_cast<int32_t>(r) >= 0) {
      ASSERT_EQ(data.getType(), comm::datalayer::VariantType::STRING);
      EXPECT_STREQ(data.getString(), "motion/kin/Robot/cfg/points/P1");
    }
    // The count of one also shows that the duplicate and the name "_bad" left nothing behind.
    if (row.op == BROWSE) {
      ASSERT_EQ(data.getCount(), 1u);
      ASSERT_NE(data.getStringTable(), nullptr);
      EXPECT_STREQ(data.getStringTable()[0], "P1");
    }
  }
  Variant p1;
  ASSERT_TRUE(static_cast<int32_t>(client->readSync(base + "/P1", &p1, "")) >= 0);
  // GetPoint only casts the bytes and checks nothing, so the buffer is verified before its fields
  // are followed.
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(p1.getData()), p1.getSize());
  ASSERT_TRUE(fbt::VerifyPointBuffer(verifier));
  const fbt::Point* point = fbt::GetPoint(p1.getData());
  EXPECT_EQ(point->name()->str(), "P1");
  EXPECT_EQ(point->referenceSystem(), fbt::ReferenceSystem_ACS) << "the refused write changed nothing";
  // The refused write carried three entries, one of them without a complaint; finding the single
  // earlier entry shows that a write is not taken over in part.
  ASSERT_EQ(point->position()->entries()->size(), 1u);

  // Move-to-point data without limits: the conversion's own diagnosis.
  flatbuffers::FlatBufferBuilder b;
  // The offset 0 leaves the limits out of the table altogether, which is different from limits
  // that are present with zero values.
  b.Finish(fbt::CreateCmdKinMoveToPointDataDirect(b, "P1", 0, true));
  Variant move;
  move.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  EXPECT_EQ(client->createSync("motion/kin/Robot/cmd/move-to-point-lin", &move, ""), comm::datalayer::DL_INVALID_VALUE);
  const std::vector<std::string> limits = {"090F2001/0C570101 error deserializing flatbuffer ,DLResult: DL_INVALID_VALUE",
                                           "090F2011/0C570101 Access of dynamic limits failed"};
  EXPECT_EQ(diagnosisLines(move), limits);

  // A move to a point the kinematics does not have: refused with the
  // kinematics' own diagnosis.
  flatbuffers::FlatBufferBuilder nb;
  // With limits present the conversion succeeds and the command gets as far as looking up the
  // point. The offset belongs to nb and may only be used with that builder.
  const auto lim = motion::core::fbtypes::CreateDynamicLimits(nb, 1.0, 1.0, 1.0, 0.0, 0.0);
  nb.Finish(fbt::CreateCmdKinMoveToPointDataDirect(nb, "Nope", lim, true));
  for (const char* cmd : {"move-to-point-lin", "move-to-point-direct"}) {
    SCOPED_TRACE(cmd);
    // Both commands send the same finished buffer, but each through its own Variant, because the
    // first answer replaces the content with a diagnosis.
    Variant nope;
    nope.setFlatbuffers(nb.GetBufferPointer(), nb.GetSize());
    EXPECT_EQ(client->createSync(std::string("motion/kin/Robot/cmd/") + cmd, &nope, ""),
              comm::datalayer::DL_CREATION_FAILED);
    EXPECT_EQ(diagnosisLines(nope),
              std::vector<std::string>{"090F2023/0C550411 Point 'Nope' not found for kinematic 'Robot' ,DLResult: "
                                       "DL_CREATION_FAILED"});
  }

  // The metadata of the four node families: class, operations and the
  // type references a client follows.
  const struct {
    std::string address;
    int nodeClass;
    bool read, write, create, remove, browse;
    // Written as type=target in the order in which the node lists its references; the comparison
    // below is sensitive to that order.
    std::vector<std::string> types;
    std::string description;
  } metas[] = {
      {base, 4, true, false, true, false, true,
       {"createType=types/datalayer/string", "readType=types/motion/kin/cfg/points"},
       "This is the point collection of a kinematic."},
      {base + "/P1", 5, true, true, false, true, false,
       {"readType=types/motion/kin/cfg/points/point", "writeType=types/motion/kin/cfg/points/point"},
       "This is a point."},
      {"motion/kin/Robot/cmd/move-to-point-lin", 6, false, false, true, false, true,
       {"createOutType=types/datalayer/uint64", "createType=types/motion/kin/cmd/move-to-point-lin"},
       "This is the kinematic command, that moves linearly to a specified point."},
      {"motion/kin/Robot/cmd/move-to-point-direct", 6, false, false, true, false, true,
       {"createOutType=types/datalayer/uint64", "createType=types/motion/kin/cmd/move-to-point-direct"},
       "This is the kinematic command, that moves to a specified point without care for the path."},
  };
  for (const auto& m : metas) {
    SCOPED_TRACE(m.address);
    Variant v;
    ASSERT_TRUE(static_cast<int32_t>(client->metadataSync(m.address, &v, "")) >= 0);
    flatbuffers::Verifier mv(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    // The nullptr means that no file identifier is expected; the structure of the buffer is still
    // verified.
    ASSERT_TRUE(mv.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
    const auto* md = flatbuffers::GetRoot<comm::datalayer::Metadata>(v.getData());
    EXPECT_EQ(static_cast<int>(md->nodeClass()), m.nodeClass);
    ASSERT_NE(md->description(), nullptr);
    EXPECT_EQ(md->description()->str(), m.description);
    ASSERT_NE(md->operations(), nullptr);
    EXPECT_EQ(md->operations()->read(), m.read);
    EXPECT_EQ(md->operations()->write(), m.write);
    EXPECT_EQ(md->operations()->create(), m.create);
    // The generated accessor has the underscore because delete is a C++ keyword.
    EXPECT_EQ(md->operations()->delete_(), m.remove);
    EXPECT_EQ(md->operations()->browse(), m.browse);
    std::vector<std::string> types;
    // A node without references leaves the list empty, which then fails the comparison, as each
    // row names two.
    if (md->references() != nullptr) {
      for (const comm::datalayer::Reference* ref : *md->references()) {
        const std::string type = ref->type()->str();
        // Keeps names that end in "Type" with something before it: "readType" has 8 characters,
        // and the 4 from position 4 match. The length is tested first because size() - 4 would
        // wrap around for a shorter name. Other references are passed over.
        if (type.size() > 4 && type.compare(type.size() - 4, 4, "Type") == 0) {
          types.push_back(type + "=" + ref->targetAddress()->str());
        }
      }
    }
    EXPECT_EQ(types, m.types);
  }
  // The types those references name, as the robotics provider registered
  // them from the bundle's schemas.
  const struct {
    const char* type;
    const char* root;
    const char* limits;  // the table of the field "limits", where there is one
  } types[] = {
      {"types/motion/kin/cfg/points", "motion.robotics.fbtypes.PointCollection", nullptr},
      {"types/motion/kin/cfg/points/point", "motion.robotics.fbtypes.Point", nullptr},
      {"types/motion/kin/cmd/move-to-point-lin", "motion.robotics.fbtypes.CmdKinMoveToPointData",
       "motion.core.fbtypes.DynamicLimits"},
      {"types/motion/kin/cmd/move-to-point-direct", "motion.robotics.fbtypes.CmdKinMoveToPointData",
       "motion.core.fbtypes.DynamicLimits"},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.type);
    Variant schema;
    ASSERT_EQ(client->readSync(t.type, &schema, ""), comm::datalayer::DL_OK);
    // These nodes deliver a compiled binary schema, not a value of the type, so it is read through
    // the reflection tables.
    flatbuffers::Verifier sv(static_cast<const std::uint8_t*>(schema.getData()), schema.getSize());
    ASSERT_TRUE(reflection::VerifySchemaBuffer(sv));
    const reflection::Schema* s = reflection::GetSchema(schema.getData());
    ASSERT_NE(s->root_table(), nullptr);
    EXPECT_EQ(s->root_table()->name()->str(), t.root);
    if (t.limits != nullptr) {
      // LookupByKey is a binary search by name, which works because a binary schema stores its
      // fields sorted.
      const reflection::Field* limits = s->root_table()->fields()->LookupByKey("limits");
      ASSERT_NE(limits, nullptr);
      // A field that refers to a table holds only an index into the schema's list of objects; the
      // name has to be fetched from there.
      EXPECT_EQ(s->objects()->Get(static_cast<flatbuffers::uoffset_t>(limits->type()->index()))->name()->str(),
                t.limits);
    }
  }
  // P1 is removed only now, because its metadata was still read above.
  EXPECT_TRUE(static_cast<int32_t>(client->removeSync(base + "/P1", "")) >= 0);
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

// A client that adds points without end, as an attack: the collection
// keeps them up to its bound (10,000 by default), refuses the next with
// DL_TOO_MANY_OPERATIONS and the create refusal's diagnosis, loses none of the kept
// ones, and takes one again once one is removed.
TEST_F(RoboticsHostTest, AClientAddingPointsWithoutEndIsRefusedAtTheBound) {
  ASSERT_TRUE(bootWithRobotics()) << output();
  ASSERT_TRUE(eventually([&] { return opState() == "Running"; })) << opState() << "\n" << output();
  Variant configuration = text("Configuration");
  ASSERT_TRUE(static_cast<int32_t>(client->createSync("motion/cmd/opstate", &configuration, "")) >= 0);
  ASSERT_TRUE(eventually([&] { return opState() == "Configuration"; })) << opState();
  // As in the points test, a failed create is accepted if the kinematics is listed after all.
  ASSERT_TRUE(eventually([&] {
    Variant name = text("Robot");
    Variant list;
    return static_cast<int32_t>(client->createSync("motion/kin", &name, "")) >= 0 ||
           (static_cast<int32_t>(client->browseSync("motion/kin", &list, "")) >= 0 && list.getCount() == 1u);
  })) << output();
  const std::string base = "motion/kin/Robot/cfg/points";
  Variant none;
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->readSync(base, &none, "")) >= 0; })) << output();
  // Must match the default of the collection, since startHost passes no properties that would
  // change it.
  constexpr int kBound = 10000;
  // Returns only the result and drops the answer, so the loop that checks the diagnosis makes its
  // own call.
  auto create = [&](const std::string& name) {
    Variant v = text(name.c_str());
    return client->createSync(base, &v, "");
  };
  // Fills P0 to P9999. An assertion stops at the first failure instead of reporting thousands that
  // follow from it.
  for (int i = 0; i < kBound; ++i) ASSERT_EQ(create("P" + std::to_string(i)), comm::datalayer::DL_OK) << i;
  // Asked repeatedly, to show that a refusal neither uses up nor frees a place.
  for (int i = 0; i < 3; ++i) {
    Variant v = text("Beyond");
    ASSERT_EQ(client->createSync(base, &v, ""), comm::datalayer::DL_TOO_MANY_OPERATIONS) << i;
    // The codes and the text are those of a duplicate name; only the DLResult at the end tells a
    // full collection from an existing point.
    EXPECT_EQ(diagnosisLines(v), std::vector<std::string>{"090E0005/0C560411 point name: 'Beyond' ,DLResult: "
                                                          "DL_TOO_MANY_OPERATIONS"});
  }
  Variant list;
  ASSERT_EQ(client->browseSync(base, &list, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(list.getCount(), static_cast<size_t>(kBound)) << "every kept point is there";
  Variant kept;
  // The first and the last accepted point stand for the rest, so neither the oldest was pushed out
  // nor the newest overwritten.
  EXPECT_EQ(client->readSync(base + "/P0", &kept, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(client->readSync(base + "/P" + std::to_string(kBound - 1), &kept, ""), comm::datalayer::DL_OK);
  EXPECT_EQ(client->readSync(base + "/Beyond", &kept, ""), comm::datalayer::DL_INVALID_ADDRESS);
  // Removing one brings 10000 down to 9999, "Beyond" fills it up again and "More" is refused:
  // exactly one place was freed.
  ASSERT_TRUE(static_cast<int32_t>(client->removeSync(base + "/P17", "")) >= 0);
  EXPECT_EQ(create("Beyond"), comm::datalayer::DL_OK);
  EXPECT_EQ(create("More"), comm::datalayer::DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(opState(), "Configuration") << "the host still serves";
}

// The transformations this library registers describe themselves to a
// client through the kernel's joint-transformation state node.
TEST_F(RoboticsHostTest, AClientReadsTheDescriptionsOfTheJointTransformations) {
  // No change to Configuration and no kinematics are needed here, as the test only reads state
  // nodes.
  ASSERT_TRUE(bootWithRobotics()) << output();
  // The links are composed from this prefix: prefix and id for the transformation, then "_" and
  // more for a parameter, and "_joints" for an axis.
  const std::string docu = "tkeyword=Ordix_Core_MANUAL_motion_functions_kinematics_";
  // Expected literally: the node hands out the "$DIDU" part unexpanded.
  const std::string pictures = "$DIDU/assets/joint_transformations/";
  const struct {
    std::string id;
    std::string name;
    std::string image;
    std::size_t params;
    std::size_t mandatory;  // parameters every configuration must hold
    // Compared by position, so the order of the axes counts as well as their names.
    std::vector<std::string> axes;
    // One value for all axes of a row: 2 where they are named Rot, 1 for the Lin axes of the slide
    // robot.
    int axisType;
    std::string firstAxisText;
  } rows[] = {
      {"SixAxisRobot_SphericalWrist", "Six-axis robot with articulated arm and spherical wrist",
       "six_axis_robot_spherical_wrist/ArticulatedArm 6-Axes.png", 24, 12,
       {"Rot1", "Rot2", "Rot3", "Rot4", "Rot5", "Rot6"}, 2, "First rotational axis counted from the base of the robot"},
      {"Delta_ThreeAxisRotational", "Three-axis delta robot with revolute joints", "delta/3d_revolute_delta.png", 4, 4,
       {"Rot1", "Rot2", "Rot3"}, 2, "The first rotation axis"},
      {"Delta_TwoAxisRotational", "Two-axis delta robot with revolute joints", "delta/2d_revolute_delta.png", 4, 4,
       {"Rot1", "Rot2"}, 2, "The first rotation axis"},
      {"Delta_TwoAxisSlide", "Two-axis delta robot with both axes moving on the same guide", "delta/2d_slide_delta.png",
       3, 1, {"Lin1", "Lin2"}, 1, "The first linear axis"},
      {"Parallelogram_TwoAxis", "Two-axis parallelogram", "parallelogram/2d_parallelogram_overview.png", 6, 5,
       {"Rot1", "Rot2"}, 2, "The first rotation axis."},
      {"FlexStamper_ThreeAxis", "Three-axis flex stamper", "flex_stamper/three_axis_flex_stamper_overview.png", 8, 8,
       {"Rot1", "Rot2", "Rot3"}, 2, "The first rotation axis."},
      {"Orientation_MountedZXRotation", "Mounted ZX Orientation", "ori_2d_trafo/ori_2d_zx.png", 9, 0, {"Rot1", "Rot2"},
       2, "The first rotation axis"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    Variant v;
    // The node may appear some time after the component has started. v lives outside the lambda,
    // so the answer of the successful read is still there for the checks.
    ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(client->readSync("motion/state/jnt-trafo/" + row.id, &v, "")) >= 0; }))
        << output();
    ASSERT_EQ(v.getType(), comm::datalayer::VariantType::FLATBUFFERS);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(v.getData()), v.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<motion::core::fbtypes::KinStateJntTrafoDataSingle>(nullptr));
    const auto* t = flatbuffers::GetRoot<motion::core::fbtypes::KinStateJntTrafoDataSingle>(v.getData());
    ASSERT_NE(t->displayName(), nullptr);
    EXPECT_EQ(t->displayName()->str(), row.name);
    ASSERT_NE(t->imagePath(), nullptr);
    EXPECT_EQ(t->imagePath()->str(), pictures + row.image);
    ASSERT_NE(t->docuLink(), nullptr);
    EXPECT_EQ(t->docuLink()->str(), docu + row.id);
    ASSERT_NE(t->version(), nullptr);
    EXPECT_EQ(t->version()->str(), "1.0.0");
    ASSERT_NE(t->parameters(), nullptr);
    const auto* params = t->parameters()->params();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->size(), row.params);
    std::size_t mandatory = 0;
    for (const auto* p : *params) {
      // Delta_TwoAxisSlide, for example, has 3 parameters of which 1 is counted here, and
      // Orientation_MountedZXRotation has 9 with none.
      mandatory += p->mandatory() ? 1u : 0u;
      ASSERT_NE(p->docuLink(), nullptr);
      // rfind with position 0 tests the beginning only; what follows the underscore differs by
      // parameter and is not checked.
      EXPECT_EQ(p->docuLink()->str().rfind(docu + row.id + "_", 0), 0u) << p->name()->str();
    }
    EXPECT_EQ(mandatory, row.mandatory);
    const auto* axes = t->parameters()->requiredAxes();
    ASSERT_NE(axes, nullptr);
    // A fatal check, because the loop indexes the axes by the row's list and Get must stay in
    // range. It also covers the Get(0) after the loop, as each row names at least two axes.
    ASSERT_EQ(axes->size(), row.axes.size());
    for (std::size_t i = 0; i < row.axes.size(); ++i) {
      EXPECT_EQ(axes->Get(i)->name()->str(), row.axes[i]);
      EXPECT_EQ(axes->Get(i)->axisType(), row.axisType);
      EXPECT_TRUE(axes->Get(i)->mandatory());
      EXPECT_EQ(axes->Get(i)->docuLink()->str(), docu + row.id + "_joints");
    }
    EXPECT_EQ(axes->Get(0)->description()->str(), row.firstAxisText);
  }
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
