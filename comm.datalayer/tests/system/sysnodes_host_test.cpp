// The broker's own system nodes of the stand-alone host, reached by a
// client over ipc: one host for every table of this file.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "allowed_operations_generated.h"
#include "check_operations_generated.h"
#include "diagnosis_generated.h"
#include "flatc_arguments_generated.h"
#include "flatbuffers/reflection_generated.h"
#include "metadata_generated.h"
#include "persistence_param_generated.h"
#include "provider_stat_generated.h"
#include "support/host_process.h"
#include "system_fixture.h"
#include "testing/build_path.h"

namespace comm::datalayer::test {
namespace {

namespace fs = std::filesystem;

// Starts one host process for the whole suite, connects a client to it over ipc and lets the tests
// below compare what its system nodes answer with tables of expected codes, types and contents.
// SetUpTestSuite brings up the host, then the client's own system, then the client;
// TearDownTestSuite takes them down in the reverse order. The static members are shared, so what
// one test changes in the host or in its folder stays for the next, and tests that block a file,
// plant links or switch on timing undo it themselves. Many calls use one Variant for both request
// and answer, which is why values are so often built anew.
class SysnodesHostTest : public ::testing::Test {
 protected:
  // Brings up the chain in order of dependency and records in s_ready whether it stands. It
  // reports no failure itself: SetUp turns a false s_ready into a failure of each test, and
  // TearDownTestSuite copes with whatever part was created.
  static void SetUpTestSuite() {
    // Removed before the host is launched, so that neither this process nor a child that inherits
    // its environment sees the variable.
    unsetenv("SNAP_DATA");
    s_dir = new TempDir();
    s_host = new HostProcess();
    // The host gets the temporary folder both as its base folder and as its working folder, so its
    // configuration and the schema compiler's output land where the tests look for them. The two
    // ports are picked free for this run instead of being fixed numbers.
    const bool started = s_host->start(
        testing_support::buildPath(DATALAYER_HOST_PATH),
        {"--config", writeHostConfig(s_dir->path(), testing_support::buildPathList(HOST_TEST_BUNDLES)), "--base-dir",
         s_dir->path(), "--frontend-port", std::to_string(freeTcpPort()), "--backend-port",
         std::to_string(freeTcpPort()), "--no-token-check"},
        s_dir->path());  // its working folder, where the schema compiler works
    // waitReady runs only if the start succeeded; otherwise the short circuit leaves s_ready
    // false.
    s_ready = started && s_host->waitReady();
    if (!s_ready) return;
    // This system uses the same folder as the host's --base-dir. The client is made by its
    // factory, so it has to exist and be started first.
    s_system = new DatalayerSystem(s_dir->path(), fastSystemOptions());
    s_system->start(false);
    s_client = s_system->factory()->createClient("ipc://");
    // A new client need not be connected at once, so the connection is polled. If it does not come
    // up in time, s_ready turns false again and the tests stop in SetUp.
    s_ready = eventually([] { return s_client->isConnected(); });
  }
  // Runs after a partial start too: deleting a null pointer does nothing, and the calls to stop
  // are guarded. The client goes before the system whose factory made it, and the host goes last,
  // after its user has left.
  static void TearDownTestSuite() {
    delete s_client;
    if (s_system != nullptr) s_system->stop(false);
    delete s_system;
    if (s_host != nullptr) {
      // The host's exit is part of what is tested: it must end with 0 after having served all the
      // requests of the suite.
      EXPECT_EQ(s_host->stop(), 0);
    }
    delete s_host;
    delete s_dir;
    // The pointers are cleared because the suite may be run again in the same process, as with a
    // repeat option of GoogleTest. A second start that gives up early would otherwise leave the
    // teardown with pointers to deleted objects.
    s_client = nullptr;
    s_system = nullptr;
    s_host = nullptr;
    s_dir = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies may use s_client
  // without checking it for null.
  void SetUp() override { ASSERT_TRUE(s_ready) << "the host did not start"; }

  // Walks the tree below root and collects the entries whose last path component equals name,
  // whatever folder they are in. The error code overloads keep it from throwing: a missing root
  // gives an empty list, and an error on the way ends the walk with what was found so far. The
  // type of an entry is not looked at, so a folder of that name counts too.
  static std::vector<fs::path> filesNamed(const fs::path& root, const std::string& name) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->path().filename() == name) found.push_back(it->path());
    }
    return found;
  }

  // The fixture owns the four objects through plain pointers. They are static because GoogleTest
  // makes a new fixture object for every test while the host has to outlive them.
  static inline TempDir* s_dir = nullptr;
  static inline HostProcess* s_host = nullptr;
  static inline DatalayerSystem* s_system = nullptr;
  static inline IClient* s_client = nullptr;
  // True only when the host is ready and the client connected; assigned anew by each
  // SetUpTestSuite.
  static inline bool s_ready = false;
};

// Builds the request value of the load and save nodes. Both texts are written into the table even
// when empty, so a phase of "" is a present but empty field; a table without the field has to be
// built by hand, as the first test does.
Variant persistenceParam(const std::string& path, const std::string& phase) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreatePersistenceParamDirect(builder, path.c_str(), "host-test", phase.c_str()));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Only a load reads the folder it names, so only a load is confined to the
// configuration folders; a save writes the active configuration whatever
// folder it names, and other phases do nothing.
TEST_F(SysnodesHostTest, ConfigurationLoadAndSaveNodes) {
  // A sibling of the temporary folder, reached through "..". Nothing creates it, so its mere
  // existence after a request would show that the host had written outside its folder.
  const std::string outside = s_dir->path() + "/../sysnodes-host-outside";
  // What a request leaves on disk: None means that no server_settings.json exists afterwards,
  // ActiveSaved that exactly one does. The loop below turns this into a count of 0 or 1.
  enum class Effect { None, ActiveSaved };
  // A refused load answers the helper's reason for the folder.
  const DlResult kRefused = DL_INVALID_VALUE;
  // One request and its outcome. The path is a std::string because one case uses a name of 5000
  // characters built at run time.
  struct Case {
    const char* address;
    std::string path;
    std::string phase;
    DlResult expected;
    Effect effect;
  };
  // The phase has to match the node to have an effect: "load" sent to the save node and "save"
  // sent to the load node both answer DL_OK and write nothing. It is compared with its case, as
  // "LOAD" does nothing either. A load with an empty path is accepted and ends with the active
  // configuration written, just like a save.
  const std::vector<Case> cases = {
      {"datalayer/admin/cfg/save", "", "save", DL_OK, Effect::ActiveSaved},
      {"datalayer/admin/cfg/save", "/etc", "save", DL_OK, Effect::ActiveSaved},
      {"datalayer/admin/cfg/save", "../../..", "save", DL_OK, Effect::ActiveSaved},
      {"datalayer/admin/cfg/save", outside, "save", DL_OK, Effect::ActiveSaved},
      {"datalayer/admin/cfg/save", std::string(5000, 'n'), "save", DL_OK, Effect::ActiveSaved},
      {"datalayer/admin/cfg/save", "/etc", "prepare", DL_OK, Effect::None},
      {"datalayer/admin/cfg/save", "/etc", "load", DL_OK, Effect::None},
      {"datalayer/admin/cfg/load", "/etc", "prepare", DL_OK, Effect::None},
      {"datalayer/admin/cfg/load", "../../..", "LOAD", DL_OK, Effect::None},
      {"datalayer/admin/cfg/load", "/etc", "save", DL_OK, Effect::None},
      {"datalayer/admin/cfg/load", "", "load", DL_OK, Effect::ActiveSaved},
      // The load alone reads the folder: it stays inside the configuration.
      {"datalayer/admin/cfg/load", "/etc", "load", kRefused, Effect::None},
      {"datalayer/admin/cfg/load", "../../..", "load", kRefused, Effect::None},
      {"datalayer/admin/cfg/load", outside, "load", kRefused, Effect::None},
  };
  for (const Case& c : cases) {
    // The path is cut to 40 characters so that the case with 5000 does not flood a failure
    // message.
    const std::string shown = std::string(c.address) + " " + c.phase + " " + c.path.substr(0, 40);
    // The file is removed before every request. Without this, the file saved by an earlier case
    // would be counted for a later one that must write nothing.
    for (const fs::path& file : filesNamed(s_dir->path(), "server_settings.json")) fs::remove(file);
    Variant value = persistenceParam(c.path, c.phase);
    const DlResult result = s_client->createSync(c.address, &value, "");
    if (c.expected == kRefused) {
      // Seen as a signed number, a result code below zero is a failure. A refused load is held
      // only to that, not to one exact code, while the accepted requests must answer exactly
      // DL_OK.
      EXPECT_TRUE(static_cast<int32_t>(result) < 0) << shown;
    } else {
      EXPECT_EQ(result, c.expected) << shown;
    }
    // Searching the whole tree instead of one known path also catches a second copy: a save that
    // wrote to two places would give 2 and fail.
    EXPECT_EQ(filesNamed(s_dir->path(), "server_settings.json").size(), c.effect == Effect::ActiveSaved ? 1u : 0u)
        << shown;
    // Checked after every case, not only those that name this folder, so a stray write is reported
    // with the request that caused it.
    EXPECT_FALSE(fs::exists(outside)) << shown;
  }

  Variant none;
  Variant text;
  text.setValue(std::string("save"));
  Variant empty = persistenceParam("", "");
  {
    // Builds the table with no fields set at all. This differs from empty texts: the reader gets a
    // null phase instead of "", and has to refuse it with DL_INVALID_VALUE before using it.
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(CreatePersistenceParam(builder));
    empty.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  // Requests whose value is unusable in itself. A null pointer stands for no value at all, and is
  // kept apart from a Variant that is passed but holds nothing.
  struct Request {
    const char* what;
    const char* address;
    Variant* value;
    DlResult expected;
  };
  // The wrong kind of value and the wrong content have different codes: a plain string is a type
  // mismatch, whereas a table of the right type without a phase is an invalid value.
  const std::vector<Request> requests = {
      {"no value", "datalayer/admin/cfg/save", nullptr, DL_INVALID_VALUE},
      {"empty value", "datalayer/admin/cfg/load", &none, DL_INVALID_VALUE},
      {"plain string", "datalayer/admin/cfg/save", &text, DL_TYPE_MISMATCH},
      {"table without phase", "datalayer/admin/cfg/load", &empty, DL_INVALID_VALUE},
  };
  for (const Request& r : requests) {
    EXPECT_EQ(s_client->createSync(r.address, r.value, ""), r.expected) << r.what;
  }
  Variant read;
  // The configuration nodes act on create only; a read has nothing to return and is unsupported.
  EXPECT_EQ(s_client->readSync("datalayer/admin/cfg/load", &read, ""), DL_UNSUPPORTED);
}

// A save that cannot write a file of the configuration answers its failure
// with the reason; answering DL_OK would tell the client its configuration
// was kept when it was not.
TEST_F(SysnodesHostTest, ASaveThatCannotWriteAnswersItsFailure) {
  // A first save that succeeds makes sure the files exist and shows, through the place of
  // server_settings.json, which folder holds the active configuration. The test derives the path
  // from that and does not assume the layout above it.
  Variant save = persistenceParam("", "save");
  ASSERT_EQ(s_client->createSync("datalayer/admin/cfg/save", &save, ""), DL_OK);
  const std::vector<fs::path> saved = filesNamed(s_dir->path(), "server_settings.json");
  // Needed before saved[0] is used below, and it also rules out a second configuration folder,
  // which would leave it open which one to block.
  ASSERT_EQ(saved.size(), 1u);
  // A folder where the scopes file goes: the file cannot take its place.
  const fs::path scopes = saved[0].parent_path() / "security" / "scopes.json";
  std::error_code error;
  // The error code is ignored on purpose of the call: a scopes file that is absent is as good as
  // one removed. What matters is checked by the next line.
  fs::remove(scopes, error);
  // Creates scopes.json as a folder with an entry in it. A regular file can neither be opened for
  // writing at that path nor be renamed onto it, and a plain remove does not clear it away, since
  // that deletes only empty folders.
  ASSERT_TRUE(fs::create_directories(scopes / "blocked"));
  // The load node is tried as well because a load with an empty path also writes the active
  // configuration, so the same obstacle must surface there.
  for (const std::string address : {"datalayer/admin/cfg/save", "datalayer/admin/cfg/load"}) {
    // The phase is the last part of the address: "datalayer/admin/cfg/save" gives "save", so each
    // node receives the phase it acts on.
    Variant value = persistenceParam("", address.substr(address.rfind('/') + 1));
    const DlResult result = s_client->createSync(address, &value, "");
    EXPECT_LT(static_cast<int32_t>(result), 0) << address;
    // On failure the answer replaces the request in the same Variant. The type is asserted before
    // GetRoot, which reinterprets the bytes without checking them.
    ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS) << address;
    const Diagnosis* diagnosis = flatbuffers::GetRoot<Diagnosis>(value.getData());
    ASSERT_NE(diagnosis->dynamicDescription(), nullptr) << address;
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x080F0600u) << address;
    // rfind with start position 0 can match only at index 0, which makes this a test for the
    // beginning of the text. The rest of the message, the reason itself, is left open.
    EXPECT_EQ(diagnosis->dynamicDescription()->str().rfind("saving the configuration failed: ", 0), 0u)
        << diagnosis->dynamicDescription()->str();
  }
  // The obstacle has to go before the test ends, because later tests share this host and its
  // configuration. The save that follows proves that the host recovers without a restart, and the
  // file check that the blocked path holds a regular file again.
  fs::remove_all(scopes);
  // A new request is built because the Variant may hold the answer of the first save by now.
  save = persistenceParam("", "save");
  EXPECT_EQ(s_client->createSync("datalayer/admin/cfg/save", &save, ""), DL_OK);
  EXPECT_TRUE(fs::is_regular_file(scopes));
}

// Builds the request for one run of the schema compiler: the result name under test, one type
// address and one option. The strings and vectors are created before the table, since FlatBuffers
// does not allow them to be started while a table is being built.
Variant flatcArguments(const std::string& name) {
  flatbuffers::FlatBufferBuilder builder;
  const auto n = builder.CreateString(name);
  const auto a = builder.CreateVectorOfStrings({"types/datalayer/flatc-arguments"});
  const auto o = builder.CreateVectorOfStrings({"--cpp"});
  builder.Finish(CreateFlatcArguments(builder, n, a, o));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// The result name becomes one file and folder name: only "." and ".." and
// names with a slash are refused.
TEST_F(SysnodesHostTest, SchemaCompilerProgramTaskNames) {
  constexpr const char* kNode = "datalayer/flatbuffers/flatc";
  // A result name and the code it must give. DL_OK here stands for any success code, see the
  // comparison in the loop.
  struct Case {
    std::string name;
    DlResult expected;
  };
  // The accepted names show that dots as such are harmless: "v1..2", "..a" and even "..." are
  // ordinary names. Refused are the two names that mean a folder itself or its parent, the empty
  // name, and names with a slash, which would be more than one path component.
  const std::vector<Case> cases = {
      {"out", DL_OK},           {"v1..2", DL_OK},
      {"a..b", DL_OK},          {"...", DL_OK},
      {"..a", DL_OK},           {"my.schema", DL_OK},
      {".", DL_TYPE_MISMATCH},  {"..", DL_TYPE_MISMATCH},
      {"", DL_TYPE_MISMATCH},   {"a/b", DL_TYPE_MISMATCH},
      {"../up", DL_TYPE_MISMATCH},
  };
  for (const Case& c : cases) {
    Variant value = flatcArguments(c.name);
    const DlResult result = s_client->createSync(kNode, &value, "");
    // A task is made: a success code, the task's address as the value.
    if (c.expected == DlResult(DL_OK)) {
      EXPECT_TRUE(static_cast<int32_t>(result) >= 0) << c.name << " " << static_cast<uint32_t>(result);
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
    }
    // Without a task there is no address to read and nothing to remove.
    if (static_cast<int32_t>(result) < 0) continue;
    // After a successful create the Variant holds a text instead of the arguments. It is copied
    // into a string so that the address no longer depends on the Variant.
    const char* created = value.getString();
    ASSERT_NE(created, nullptr) << c.name;
    const std::string task = created;
    // The task must lie directly or deeper below the node, so the address has to begin with the
    // node's own address and a slash.
    EXPECT_EQ(task.rfind(std::string(kNode) + "/", 0), 0u) << task;
    // The run ends with its result at the name the task was given.
    Variant zipped;
    // The create returns before the result need be there, so the archive is polled. For the name
    // "out" the address read is the task's address followed by "/out.zip"; a failing read or
    // another type just means another try.
    EXPECT_TRUE(eventually([&] {
      return static_cast<int32_t>(s_client->readSync(task + "/" + c.name + ".zip", &zipped, "")) >= 0 &&
             zipped.getType() == VariantType::RAW;
    })) << c.name;
    // Each task is removed once its result was seen, so the names that follow do not run beside
    // finished tasks and later tests do not find them.
    EXPECT_TRUE(static_cast<int32_t>(s_client->removeSync(task, "")) >= 0) << task;
  }
}

// The schema compiler works in the host's working folder, each task in a
// folder of its own with a name nobody can guess: links planted at the
// names the task's files and folders are given are never followed.
TEST_F(SysnodesHostTest, SchemaCompilerTasksDoNotFollowLinksPlantedInTheirFolder) {
  constexpr const char* kNode = "datalayer/flatbuffers/flatc";
  const fs::path work = s_dir->path();
  const fs::path victim = work / "victim";
  // Creates the victim folder and its inner folder in one call; the files of the next line need
  // the outer one.
  fs::create_directories(victim / "folder");
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // content is on disk before any link points to it.
  for (const char* file : {"archive", "schema"}) std::ofstream(victim / file) << "keep";
  // A link name in the host's working folder and the file or folder it leads to.
  struct Plant {
    const char* link;
    fs::path target;
  };
  // The link names are those a run with the result name "planted" and the type flatc-arguments
  // would use if it worked directly in the shared folder. One link leads to a folder, two to
  // files, so that both creating entries and overwriting content would show.
  const std::vector<Plant> plants = {
      {"planted", victim / "folder"},                // the output folder
      {"planted.zip", victim / "archive"},           // the archive
      {"flatc-arguments.bfbs", victim / "schema"},   // the type's binary schema
  };
  for (const Plant& p : plants) fs::create_symlink(p.target, work / p.link);
  // Counts the entries of the working folder that belong to tasks, by their prefix. Links are
  // excluded because the planted "flatc-arguments.bfbs" begins with "flatc-" as well and would
  // otherwise be counted as a task folder.
  auto taskFolders = [&] {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
      count += entry.path().filename().string().rfind("flatc-", 0) == 0 && !entry.is_symlink() ? 1 : 0;
    }
    return count;
  };
  // Taken after the links are planted and before the task is made. The comparisons below are
  // relative to it, so they hold whatever earlier tests left in the shared folder.
  const size_t before = taskFolders();

  Variant value = flatcArguments("planted");
  // Every later step depends on this task, hence the fatal assertions on the code and on the
  // address.
  ASSERT_TRUE(static_cast<int32_t>(s_client->createSync(kNode, &value, "")) >= 0);
  ASSERT_NE(value.getString(), nullptr);
  const std::string task = value.getString();
  Variant zipped;
  // The run has to finish before the links are inspected; looking earlier would prove nothing
  // about files not yet written.
  EXPECT_TRUE(eventually([&] {
    return static_cast<int32_t>(s_client->readSync(task + "/planted.zip", &zipped, "")) >= 0 && zipped.getType() == VariantType::RAW;
  }));
  // Rules out an archive that exists but is as good as empty, so the run really produced output
  // somewhere other than through the links.
  EXPECT_GT(zipped.getSize(), 4u);
  // Exactly one more folder while the task exists; the count must fall back to the starting value
  // once the task is removed.
  EXPECT_EQ(taskFolders(), before + 1);  // in the working folder
  // What the links name is as it was, after the run and after the removal.
  auto untouched = [&](const char* when) {
    // The folder behind the first link must have received no entries.
    EXPECT_TRUE(fs::is_empty(victim / "folder")) << when;
    for (const char* file : {"archive", "schema"}) {
      std::ifstream in(victim / file);
      // The extra parentheses around the first iterator keep the line from being parsed as the
      // declaration of a function. The two iterators read the file to its end, byte for byte.
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The comparison is made inside EXPECT_TRUE, so a failure prints only the size and not the
      // content, which could be a binary archive.
      EXPECT_TRUE(content == "keep") << file << " " << when << ": " << content.size() << " bytes written through the link";
    }
  };
  untouched("after the run");
  EXPECT_TRUE(static_cast<int32_t>(s_client->removeSync(task, "")) >= 0);
  EXPECT_EQ(taskFolders(), before);
  // Checked a second time because the removal deletes files of its own, and one that followed a
  // link would destroy its target only now.
  untouched("after the removal");
  for (const Plant& p : plants) {
    std::error_code error;
    // The links must also still be there with their old targets: a run that replaced or deleted
    // them would leave the victim untouched and yet have used their names. If a link is gone,
    // read_symlink returns an empty path here instead of throwing.
    EXPECT_EQ(fs::read_symlink(work / p.link, error), p.target) << p.link;
    // Removing a link deletes the link and not what it leads to; the targets go with the folder
    // after the loop.
    fs::remove(work / p.link, error);
  }
  fs::remove_all(victim);
}

// What a client meets at each family of the broker's own nodes: the answer
// code, the type of the value and, for metadata, the description.
TEST_F(SysnodesHostTest, EveryNodeFamilyAnswersItsCodesAndValues) {
  // The order of the values matters: kOps below is indexed by them when the failure message is
  // made.
  enum class Op { Read, Write, Create, Remove, Browse, Metadata };
  // Marks a row whose value type is not compared.
  const VariantType kNone = VariantType::UNKNOWN;
  Variant text;
  text.setValue(std::string("x"));
  Variant integer;
  integer.setValue(int32_t{1});
  // A value of type EMPTY is given: refused like any value of another type.
  Variant emptyTyped;
  // Not the same as a Variant left as constructed: the type is set explicitly, so a value is
  // handed over that says it is empty.
  emptyTyped.setType(VariantType::EMPTY);
  Variant noToken;
  {
    flatbuffers::FlatBufferBuilder builder;
    // With a null token the generated helper leaves the field out, so the question names an
    // address but no token.
    builder.Finish(CreateCheckOperationsDirect(builder, "a/b", nullptr));
    noToken.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  // One row is one operation on one address. The input is a pointer to the values above and may be
  // null; the loop works on a copy, so rows can share the same input.
  struct Case {
    const char* address;
    Op op;
    const Variant* input;
    DlResult expected;
    VariantType type;         // of the answer's value (UNKNOWN: none looked at)
    const char* description;  // of a metadata answer
  };
  // The rows show that codes are specific to a node family. A text written to the server settings
  // is DL_INVALID_VALUE, but written to the subscription settings it is DL_TYPE_MISMATCH. Names
  // are exact too: persistence_param is a type, persistence-param is not. Apart from the flush of
  // datalayer/retain/sync in the last row, every write, create and remove here is refused, so the
  // table leaves the shared host's settings as they were.
  const std::vector<Case> cases = {
      // Node lists.
      {"datalayer/nodes", Op::Read, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/nodesrt", Op::Read, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/nodes", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/nodes", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, "Subscribed datalayer nodes"},
      {"datalayer/nodesrt", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, "Subscribed datalayer RT nodes"},
      // Built-in types.
      {"types/datalayer/persistence_param", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"types/datalayer/array-of-timestamp", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"types/datalayer/flatc-arguments", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"types/datalayer/persistence-param", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"types/datalayer/unknown", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"types/datalayer/empty", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"types/datalayer/double", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"types/datalayer/double", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, "Type information"},
      // Check of operations.
      {"datalayer/security/check-operations", Op::Read, nullptr, DL_INVALID_VALUE, kNone, nullptr},
      {"datalayer/security/check-operations", Op::Read, &text, DL_INVALID_VALUE, kNone, nullptr},
      {"datalayer/security/check-operations", Op::Read, &noToken, DL_INVALID_VALUE, kNone, nullptr},
      {"datalayer/security/check-operations", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/security/check-operations", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Check allowed operations for an address token combination"},
      // Server settings.
      {"datalayer/server/settings", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/server/settings", Op::Write, &text, DL_INVALID_VALUE, kNone, nullptr},
      {"datalayer/server/settings", Op::Write, &emptyTyped, DL_INVALID_VALUE, kNone, nullptr},
      {"datalayer/server/settings", Op::Create, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/server/settings", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Datalayer server settings"},
      // Configuration load and save.
      {"datalayer/admin/cfg/save", Op::Read, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/admin/cfg/save", Op::Create, &emptyTyped, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/admin/cfg/load", Op::Create, &emptyTyped, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/admin/cfg/save", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, "Save a configuration"},
      // Permission scopes.
      {"datalayer/security/scopes", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/security/scopes", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/security/scopes", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/security/scopes", Op::Remove, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/security/scopes", Op::Create, &text, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/security/scopes/datalayer.types", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/security/scopes/datalayer.types", Op::Remove, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/security/scopes/datalayer.types", Op::Write, &text, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/security/scopes/datalayer.types", Op::Create, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/security/scopes/datalayer.types", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/security/scopes", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Data Layer Security Scopes"},
      // Watchlists.
      {"datalayer/watchlists", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/watchlists", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/watchlists", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/watchlists", Op::Remove, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/watchlists", Op::Create, &text, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/watchlists/watchlist", Op::Read, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/watchlists/watchlist", Op::Write, &text, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/watchlists/watchlist", Op::Remove, nullptr, DL_INVALID_CONFIGURATION, kNone, nullptr},
      {"datalayer/watchlists/none", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/watchlists/watchlist", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, "Watchlist"},
      // Message statistics.
      {"datalayer/statistics/broker/frontend-in", Op::Read, nullptr, DL_OK, VariantType::UINT32, nullptr},
      {"datalayer/statistics/broker/backend-out/read", Op::Read, nullptr, DL_OK, VariantType::UINT32, nullptr},
      {"datalayer/statistics/broker/frontend-in/bytes", Op::Read, nullptr, DL_OK, VariantType::UINT64, nullptr},
      {"datalayer/statistics/broker", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/statistics/broker", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/statistics/broker/sideways", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/statistics/broker/sideways/bytes", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/statistics/broker/frontend-in/nothing", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/statistics/broker/frontend-in", Op::Write, &integer, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/statistics/broker/frontend-in/read", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Count of read packets"},
      {"datalayer/statistics/broker/frontend-in/bytes", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Count of bytes"},
      // Server directory statistics.
      {"datalayer/statistics/broker/provider", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/statistics/broker/provider", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/statistics/broker/provider/zz", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/statistics/broker/provider/0", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/statistics/broker/provider", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/statistics/broker/provider", Op::Create, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/statistics/broker/provider", Op::Remove, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      // A browse below the list is the broker's own (the names it knows there).
      {"datalayer/statistics/broker/provider/zz", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/statistics/broker/provider/zz", Op::Remove, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/statistics/broker/provider", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Statistics of registered providers"},
      // Factory statistics.
      {"datalayer/statistics/factory", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/statistics/factory", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/statistics/factory", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Statistics of created clients and providers"},
      // Schema compiler program.
      {"datalayer/flatbuffers/flatc", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/flatbuffers/flatc", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"datalayer/flatbuffers/flatc", Op::Create, &text, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/flatbuffers/flatc", Op::Write, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/flatbuffers/flatc", Op::Remove, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/flatbuffers/flatc/abcdefgh", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/flatbuffers/flatc/abcdefgh", Op::Remove, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      {"datalayer/flatbuffers/flatc", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS,
       "Program for flatc compiler"},
      // Subscription settings.
      {"datalayer/subscriptions/settings", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/subscriptions/settings", Op::Write, &text, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/subscriptions/settings", Op::Write, &emptyTyped, DL_TYPE_MISMATCH, kNone, nullptr},
      {"datalayer/subscriptions/settings", Op::Create, &text, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/subscriptions/settings", Op::Remove, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      // Forwarding configuration: no remotes yet.
      {"devices/remotes", Op::Browse, nullptr, DL_OK, VariantType::ARRAY_STRING, nullptr},
      {"devices/remotes", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      // The handler refuses metadata here; the provider answers from the
      // broker's metadata database.
      {"devices/remotes", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"devices/remotes/none", Op::Metadata, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"devices/remotes/none", Op::Read, nullptr, DL_INVALID_ADDRESS, kNone, nullptr},
      // Retain statistics: read-only counters, the flush only by a write.
      {"datalayer/retain/stats", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/retain/stats/total", Op::Read, nullptr, DL_OK, VariantType::UINT32, nullptr},
      {"datalayer/retain/stats/last-used", Op::Read, nullptr, DL_OK, VariantType::UINT32, nullptr},
      {"datalayer/retain/stats/info", Op::Read, nullptr, DL_OK, VariantType::STRING, nullptr},
      {"datalayer/retain/stats/diagnosis", Op::Read, nullptr, DL_OK, VariantType::FLATBUFFERS, nullptr},
      {"datalayer/retain/stats/total", Op::Write, &integer, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/retain/sync", Op::Read, nullptr, DL_UNSUPPORTED, kNone, nullptr},
      {"datalayer/retain/sync", Op::Write, &integer, DL_OK, kNone, nullptr},
  };
  // Must list the names in the order of Op, one for each value.
  const char* kOps[] = {"read", "write", "create", "remove", "browse", "metadata"};
  for (const Case& c : cases) {
    const std::string shown = std::string(kOps[static_cast<int>(c.op)]) + " " + c.address;
    Variant value;
    // The copy protects the shared input from the answer, which the call may put into the same
    // Variant.
    if (c.input != nullptr) value = *c.input;
    // Stays null when a row has no input, so that a write or a create is really sent without a
    // value.
    Variant* data = c.input != nullptr ? &value : nullptr;
    DlResult result = DL_FAILED;
    switch (c.op) {
      // A read needs a place for its answer even without an input, so it falls back to the empty
      // value. With an input, the same Variant carries the question in and the answer out, as for
      // check-operations.
      case Op::Read: result = s_client->readSync(c.address, data != nullptr ? data : &value, ""); break;
      case Op::Write: result = s_client->writeSync(c.address, data, ""); break;
      case Op::Create: result = s_client->createSync(c.address, data, ""); break;
      case Op::Remove: result = s_client->removeSync(c.address, ""); break;
      case Op::Browse: result = s_client->browseSync(c.address, &value, ""); break;
      case Op::Metadata: result = s_client->metadataSync(c.address, &value, ""); break;
    }
    EXPECT_EQ(result, c.expected) << shown << ": " << static_cast<uint32_t>(result);
    // Looked at even if the code was wrong, so that a failing row reports both differences.
    if (c.type != kNone) {
      EXPECT_EQ(value.getType(), c.type) << shown;
    }
    // Rows without a description end here, as do answers of another type, which the check above
    // has already reported and which cannot be read as metadata.
    if (c.description == nullptr || value.getType() != VariantType::FLATBUFFERS) continue;
    // The bytes are verified against the metadata schema before any field is followed; the
    // accessors themselves trust the offsets they find.
    const bool isMetadata =
        static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyMetadataBuffer(v); })) >= 0;
    ASSERT_TRUE(isMetadata) << shown;
    const Metadata* metadata = GetMetadata(value.getData());
    // A missing description counts as an empty one here and so differs from every text in the
    // table.
    EXPECT_EQ(metadata->description() != nullptr ? metadata->description()->str() : "", c.description) << shown;
  }
}


// The built-in types, each read through the broker: the binary schema of
// its root table, and nothing served under the names of no schema.
TEST_F(SysnodesHostTest, EveryBuiltInTypeServesTheSchemaOfItsRootTable) {
  // Pairs the last part of the address with the full name of the schema's root table. The two do
  // not always resemble each other: "remoteconfigs" has the root RemoteConfig, whereas
  // "remoteconfig" has ConfigItem. Underscores and dashes are part of the name.
  const std::vector<std::pair<const char*, const char*>> types = {
      {"metadata", "comm.datalayer.Metadata"},
      {"reflection", "reflection.Schema"},
      {"memory", "comm.datalayer.Memory"},
      {"memory_map", "comm.datalayer.MemoryMap"},
      {"token", "comm.datalayer.Token"},
      {"problem", "comm.datalayer.Problem"},
      {"diagnosis", "comm.datalayer.Diagnosis"},
      {"subscription-properties", "comm.datalayer.SubscriptionProperties"},
      {"subscription-data", "comm.datalayer.SubscriptionData"},
      {"subscription-settings", "comm.datalayer.SubscriptionSettings"},
      {"persistence_param", "comm.datalayer.PersistenceParam"},
      {"subscription", "comm.datalayer.Subscription"},
      {"debug-channel", "comm.datalayer.DebugChannel"},
      {"server-settings", "comm.datalayer.ServerSettings"},
      {"watchlists", "comm.datalayer.Watchlists"},
      {"scopes", "comm.datalayer.Scopes"},
      {"remoteconfigs", "comm.datalayer.remote.RemoteConfig"},
      {"reverse-connection", "comm.datalayer.remote.ReverseConnection"},
      {"reverse-connections", "comm.datalayer.remote.ReverseConnections"},
      {"allowed-operations", "comm.datalayer.AllowedOperations"},
      {"check-operations", "comm.datalayer.CheckOperations"},
      {"retain-stats", "comm.datalayer.RetainStats"},
      {"retain-diagnosis", "comm.datalayer.RetainDiagnosis"},
      {"program-task", "comm.datalayer.ProgramTask"},
      {"program-task-all", "comm.datalayer.ProgramTaskAll"},
      {"factory-stats", "comm.datalayer.FactoryStats"},
      {"remoteconfig", "comm.datalayer.remote.ConfigItem"},
      {"watchlist", "comm.datalayer.Watchlist"},
      {"scope", "comm.datalayer.Scope"},
      {"subscription-statistics", "comm.datalayer.SubscriptionStatistics"},
      {"provider-stat", "comm.datalayer.ProviderStat"},
      {"provider-stats", "comm.datalayer.ProviderStats"},
      {"rt-data", "comm.datalayer.RtData"},
      {"bool8", "comm.datalayer.Bool8"},
      {"int8", "comm.datalayer.Int8"},
      {"uint8", "comm.datalayer.UInt8"},
      {"int16", "comm.datalayer.Int16"},
      {"uint16", "comm.datalayer.UInt16"},
      {"int32", "comm.datalayer.Int32"},
      {"uint32", "comm.datalayer.UInt32"},
      {"int64", "comm.datalayer.Int64"},
      {"uint64", "comm.datalayer.UInt64"},
      {"float32", "comm.datalayer.Float32"},
      {"float64", "comm.datalayer.Float64"},
      {"double", "comm.datalayer.Double"},
      {"string", "comm.datalayer.String"},
      {"array-of-bool8", "comm.datalayer.ArrayOfBool8"},
      {"array-of-int8", "comm.datalayer.ArrayOfInt8"},
      {"array-of-uint8", "comm.datalayer.ArrayOfUInt8"},
      {"array-of-int16", "comm.datalayer.ArrayOfInt16"},
      {"array-of-uint16", "comm.datalayer.ArrayOfUInt16"},
      {"array-of-int32", "comm.datalayer.ArrayOfInt32"},
      {"array-of-uint32", "comm.datalayer.ArrayOfUInt32"},
      {"array-of-int64", "comm.datalayer.ArrayOfInt64"},
      {"array-of-uint64", "comm.datalayer.ArrayOfUInt64"},
      {"array-of-float32", "comm.datalayer.ArrayOfFloat32"},
      {"array-of-float64", "comm.datalayer.ArrayOfFloat64"},
      {"array-of-double", "comm.datalayer.ArrayOfDouble"},
      {"array-of-string", "comm.datalayer.ArrayOfString"},
      {"raw", "comm.datalayer.Raw"},
      {"timestamp", "comm.datalayer.Timestamp"},
      {"array-of-timestamp", "comm.datalayer.ArrayOfTimestamp"},
  };
  // Guards the table itself: a row lost or added by an edit is noticed, although the loop would
  // still pass.
  ASSERT_EQ(types.size(), 62u);
  for (const auto& [name, root] : types) {
    const std::string address = std::string("types/datalayer/") + name;
    Variant schema;
    ASSERT_EQ(s_client->readSync(address, &schema, ""), DL_OK) << address;
    ASSERT_EQ(schema.getType(), VariantType::FLATBUFFERS) << address;
    // The answer is a schema in binary form, itself a FlatBuffer. It is verified as such before
    // the reflection accessors walk through it.
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(schema.getData()), schema.getSize());
    ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier)) << address;
    const reflection::Schema* parsed = reflection::GetSchema(schema.getData());
    // The root table is optional in a binary schema, so it is checked before its name is read.
    ASSERT_NE(parsed->root_table(), nullptr) << address;
    EXPECT_EQ(parsed->root_table()->name()->str(), root) << address;
  }
  // The three subscription schemas each carry the rules and enumerations,
  // with their documentation after one blank.
  for (const char* name : {"subscription-properties", "subscription", "subscription-data"}) {
    Variant schema;
    ASSERT_EQ(s_client->readSync(std::string("types/datalayer/") + name, &schema, ""), DL_OK) << name;
    const reflection::Schema* parsed = reflection::GetSchema(schema.getData());
    // LookupByKey does a binary search by the full name with its namespace. Finding the tables
    // therefore also needs the vector to be sorted by name, as the schema format demands.
    for (const char* table : {"comm.datalayer.Sampling", "comm.datalayer.Queueing", "comm.datalayer.Property",
                              "comm.datalayer.SubscriptionProperties"}) {
      EXPECT_NE(parsed->objects()->LookupByKey(table), nullptr) << name << " " << table;
    }
    EXPECT_NE(parsed->enums()->LookupByKey("comm.datalayer.DataChangeTrigger"), nullptr) << name;
    const reflection::Object* properties = parsed->objects()->LookupByKey("comm.datalayer.SubscriptionProperties");
    // The checks from here on are fatal because each pointer is followed by the next step: table,
    // field, documentation, line.
    ASSERT_NE(properties, nullptr);
    const reflection::Field* id = properties->fields()->LookupByKey("id");
    ASSERT_NE(id, nullptr);
    ASSERT_NE(id->documentation(), nullptr);
    ASSERT_EQ(id->documentation()->size(), 1u);
    // The comparison is exact, with the leading blank and the spelling as they stand in the served
    // schema. A schema built without its comments would fail already at the documentation pointer.
    EXPECT_EQ(id->documentation()->Get(0)->str(),
              " user identification for subscribtion Use it update and dispose the old subscription")
        << name;
  }
  // The key fields of the metadata tables, by which readers search the
  // sorted vectors of a metadata database.
  {
    Variant schema;
    ASSERT_EQ(s_client->readSync("types/datalayer/metadata", &schema, ""), DL_OK);
    const reflection::Schema* parsed = reflection::GetSchema(schema.getData());
    // Table and key field. A lookup by key relies on the field being marked as key, and being
    // required it is present in every entry that a search compares.
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"comm.datalayer.Extension", "key"}, {"comm.datalayer.Reference", "type"}, {"comm.datalayer.LocaleText", "id"}};
    for (const auto& [table, field] : keys) {
      const reflection::Object* object = parsed->objects()->LookupByKey(table);
      ASSERT_NE(object, nullptr) << table;
      const reflection::Field* found = object->fields()->LookupByKey(field);
      ASSERT_NE(found, nullptr) << table << "." << field;
      EXPECT_TRUE(found->key()) << table << "." << field;
      EXPECT_TRUE(found->required()) << table << "." << field;
    }
  }
  // Besides two plainly unknown names, these are persistence_param and memory_map spelled with a
  // dash, which shows that no spelling is converted on the way.
  for (const char* missing : {"unknown", "empty", "persistence-param", "memory-map"}) {
    Variant value;
    EXPECT_EQ(s_client->readSync(std::string("types/datalayer/") + missing, &value, ""), DL_INVALID_ADDRESS) << missing;
  }
}

// Every provider serves its own statistics and response-time histograms
// below datalayer/statistics/provider/<identity>: read through the broker
// for each provider the host has.
TEST_F(SysnodesHostTest, EveryProviderServesItsStatisticsAndTimingNodes) {
  Variant value;
  // The identities are not known beforehand, so they are taken from the broker's own listing.
  ASSERT_EQ(s_client->browseSync("datalayer/statistics/provider", &value, ""), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
  std::vector<std::string> identities;
  for (size_t i = 0; i < value.getCount(); ++i) identities.emplace_back(value.getStringTable()[i]);
  // With an empty list the loop below would check nothing and the test would pass without meaning.
  ASSERT_FALSE(identities.empty());
  // A write answers into its value: each write gets a fresh one.
  const auto integer = [] {
    Variant v;
    v.setValue(int32_t{1});
    return v;
  };
  // Makes a new value for each call, for the same reason as the integer above it.
  const auto boolean = [](bool on) {
    Variant v;
    v.setValue(on);
    return v;
  };
  // Deliberately not in sorted order; a sorted copy is what the browse is compared with.
  const std::vector<std::string> categories{"create", "delete", "read", "write", "browse", "metadata"};
  for (const std::string& identity : identities) {
    const std::string base = "datalayer/statistics/provider/" + identity;
    // Adds the provider's address to the messages of all checks in this turn of the loop.
    SCOPED_TRACE(base);
    ASSERT_EQ(s_client->readSync(base + "/stats", &value, ""), DL_OK);
    ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
    ASSERT_TRUE(static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyProviderStatBuffer(v); })) >= 0);
    const ProviderStat* stat = GetProviderStat(value.getData());
    ASSERT_NE(stat->identity(), nullptr);
    // The identity in the statistics must be the one in the address, so no provider answers with
    // the figures of another.
    EXPECT_EQ(stat->identity()->str(), identity);
    Variant text;
    text.setValue(std::string("x"));
    EXPECT_EQ(s_client->writeSync(base + "/stats", &text, ""), DL_UNSUPPORTED);

    ASSERT_EQ(s_client->readSync(base + "/timing/settings", &value, ""), DL_OK);
    ASSERT_EQ(value.getType(), VariantType::BOOL8);
    // Timing is expected to be off. As the host is shared, a test that switches it on has to
    // switch it off again, as the last test of this file does.
    EXPECT_FALSE(value.getBool8());
    // Only a boolean is accepted: an integer is refused even though 1 could be taken for true, and
    // so is a value of type EMPTY.
    value = integer();
    EXPECT_EQ(s_client->writeSync(base + "/timing/settings", &value, ""), DL_INVALID_VALUE);
    value = Variant();
    value.setType(VariantType::EMPTY);
    EXPECT_EQ(s_client->writeSync(base + "/timing/settings", &value, ""), DL_INVALID_VALUE);
    // Writing the state it already has is accepted and leaves timing off for the tests that
    // follow.
    value = boolean(false);
    EXPECT_EQ(s_client->writeSync(base + "/timing/settings", &value, ""), DL_OK);
    ASSERT_EQ(s_client->browseSync(base + "/timing/categories", &value, ""), DL_OK);
    std::vector<std::string> browsed;
    // The type is tested in the loop condition, so an answer of another type leaves the list empty
    // and fails in the comparison instead of being read as a string table.
    for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
      browsed.emplace_back(value.getStringTable()[i]);
    }
    // The broker answers the names of a browse in byte order.
    std::vector<std::string> sorted = categories;
    // Turns the list into browse, create, delete, metadata, read, write.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(browsed, sorted);
    // A histogram can be read while timing is off; its content is looked at only in the last test.
    ASSERT_EQ(s_client->readSync(base + "/timing/categories/read", &value, ""), DL_OK);
    EXPECT_EQ(value.getType(), VariantType::FLATBUFFERS);
    EXPECT_EQ(s_client->readSync(base + "/timing/categories/nothing", &value, ""), DL_INVALID_ADDRESS);
    value = boolean(true);
    // A write to a histogram answers as if the address did not exist, unlike the write to stats
    // above, which is unsupported.
    EXPECT_EQ(s_client->writeSync(base + "/timing/categories/read", &value, ""), DL_INVALID_ADDRESS);
  }
}

// Every provider of the host names itself by a routing identity of 10
// lowercase hex digits whose first byte has bit 7 set, and carries its
// packet, provider and timing statistics below it.
TEST_F(SysnodesHostTest, EveryProviderOfTheHostServesItsStatisticsUnderItsIdentity) {
  const std::string base = "datalayer/statistics/provider";
  Variant list;
  ASSERT_EQ(s_client->browseSync(base, &list, ""), DL_OK);
  ASSERT_EQ(list.getType(), VariantType::ARRAY_STRING);
  std::vector<std::string> identities;
  for (uint64_t i = 0; i < list.getCount(); ++i) identities.emplace_back(list.getStringTable()[i]);
  ASSERT_FALSE(identities.empty());
  for (const std::string& identity : identities) {
    SCOPED_TRACE(identity);
    // Fatal, because the first character is looked at below. Ten hex digits are five bytes.
    ASSERT_EQ(identity.size(), 10u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The first digit holds the upper four bits of the first byte, so bit 7 is set exactly when
    // the digit is 8 or higher: "8" is 1000 in binary, "7" would be 0111.
    EXPECT_NE(std::string("89abcdef").find(identity[0]), std::string::npos);
    Variant below;
    ASSERT_EQ(s_client->browseSync(base + "/" + identity, &below, ""), DL_OK);
    // As a set the names are compared without regard to order, and further nodes beside the three
    // expected ones are allowed.
    std::set<std::string> names;
    for (uint64_t i = 0; i < below.getCount(); ++i) names.insert(below.getStringTable()[i]);
    for (const char* name : {"packets", "stats", "timing"}) EXPECT_EQ(names.count(name), 1u) << name;
    Variant stats;
    EXPECT_EQ(s_client->readSync(base + "/" + identity + "/stats", &stats, ""), DL_OK);
    EXPECT_EQ(stats.getType(), VariantType::FLATBUFFERS);
  }
}

// A folder that no provider serves is described by the broker itself: a
// folder node that may only be browsed, with an empty description.
TEST_F(SysnodesHostTest, FoldersNoProviderServesAreDescribedAsBrowsableFolders) {
  // Two levels and two roots: the folders lie above nodes that exist, but are no nodes of a
  // provider themselves.
  for (const char* folder : {"datalayer", "datalayer/statistics", "types/datalayer"}) {
    Variant value;
    ASSERT_EQ(s_client->metadataSync(folder, &value, ""), DlResult(DL_OK)) << folder;
    ASSERT_TRUE(
        static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyMetadataBuffer(v); })) >= 0)
        << folder;
    const Metadata* metadata = GetMetadata(value.getData());
    EXPECT_EQ(metadata->nodeClass(), NodeClass_Folder) << folder;
    // The operations are a table of their own and may be absent, so the pointer is checked before
    // the flags are read through it.
    ASSERT_NE(metadata->operations(), nullptr) << folder;
    EXPECT_FALSE(metadata->operations()->read()) << folder;
    EXPECT_FALSE(metadata->operations()->write()) << folder;
    EXPECT_FALSE(metadata->operations()->create()) << folder;
    EXPECT_FALSE(metadata->operations()->delete_()) << folder;
    EXPECT_TRUE(metadata->operations()->browse()) << folder;
    // The "?" separates a missing description from an empty one: the field must be present and
    // hold the empty text.
    EXPECT_EQ(metadata->description() != nullptr ? metadata->description()->str() : "?", "") << folder;
    // An absent vector and an empty one are equally good, as both mean that there are no entries.
    EXPECT_TRUE(metadata->references() == nullptr || metadata->references()->size() == 0) << folder;
    EXPECT_TRUE(metadata->extensions() == nullptr || metadata->extensions()->size() == 0) << folder;
  }
  Variant none;
  // The broker describes only folders that lead somewhere; an address with nothing at or below it
  // is refused.
  EXPECT_EQ(s_client->metadataSync("no/such/folder", &none, ""), DlResult(DL_INVALID_ADDRESS));
}

// The answer of the check of operations as a client reads it: which
// operations the scopes a token names allow on one address. The token is
// only decoded, so a token text of any validity is evaluated.
TEST_F(SysnodesHostTest, CheckOfOperationsAnswersTheFlagsOfTheTokensScopes) {
  // A question and the five flags expected in its answer. For refused questions the flags are not
  // looked at.
  struct Case {
    const char* address;   // null: the field is left out
    const char* token;
    DlResult expected;
    bool read, write, create, remove, browse;
  };
  // The endings decide the flags. For example "rw" gives read, write and browse, while "x" gives
  // create, delete and browse but no read. An unknown scope is no error but allows nothing, not
  // even browse. The address need not be served by a provider, and may be left out altogether.
  // Only a text that cannot be decoded as a token, or an empty one, is refused.
  const std::vector<Case> cases = {
      {"motion/axs/x", R"({"scope":["kelvane-device.all.rwx"]})", DL_OK, true, true, true, true, true},
      {"motion/axs/x", R"({"scope":["no.such.scope"]})", DL_OK, false, false, false, false, false},
      {"types/datalayer/int32", R"({"scope":["datalayer.types"]})", DL_OK, true, false, false, false, true},
      {"motion/axs/x", R"({"scope":["kelvane-automation.datalayer.x"]})", DL_OK, false, false, true, true, true},
      {"no/provider/serves/this", R"({"scope":["kelvane-automation.datalayer.rw"]})", DL_OK, true, true, false,
       false, true},
      {nullptr, R"({"scope":["kelvane-automation.datalayer.r"]})", DL_OK, true, false, false, false, true},
      {"motion/axs/x", "", DL_INVALID_VALUE, false, false, false, false, false},
      {"motion/axs/x", "not a token", DL_INVALID_VALUE, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string shown = std::string(c.address != nullptr ? c.address : "(no address)") + " " + c.token;
    flatbuffers::FlatBufferBuilder builder;
    // Both strings are made before the table builder below starts, because FlatBuffers cannot
    // create a string inside an open table. The 0 is a null offset and is not added.
    const auto address = c.address != nullptr ? builder.CreateString(c.address) : 0;
    const auto token = builder.CreateString(c.token);
    CheckOperationsBuilder question(builder);
    // Skipping the call leaves the field out of the buffer, so the host sees a null address and
    // not an empty one.
    if (c.address != nullptr) question.add_address(address);
    question.add_token(token);
    builder.Finish(question.Finish());
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    // The question travels in the same Variant in which the answer comes back, so a new one is
    // filled for each case.
    const DlResult result = s_client->readSync("datalayer/security/check-operations", &value, "");
    // Fatal, since what follows reads the answer in the light of the expected code.
    ASSERT_EQ(result, c.expected) << shown << ": " << static_cast<uint32_t>(result);
    if (result != DL_OK) continue;
    ASSERT_TRUE(static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyAllowedOperationsBuffer(v); })) >= 0)
        << shown;
    const AllowedOperations* allowed = GetAllowedOperations(value.getData());
    EXPECT_EQ(allowed->read(), c.read) << shown;
    EXPECT_EQ(allowed->write(), c.write) << shown;
    EXPECT_EQ(allowed->create(), c.create) << shown;
    EXPECT_EQ(allowed->delete_(), c.remove) << shown;
    EXPECT_EQ(allowed->browse(), c.browse) << shown;
    // browse is stored only when false, the other four only when true.
    const auto* table = reinterpret_cast<const flatbuffers::Table*>(allowed);
    // FlatBuffers leaves out a scalar that equals its default, so this also fixes the defaults:
    // true for browse, false for the others. With the scope ending in "r", read is stored, while
    // browse, although true, and delete are absent.
    EXPECT_EQ(table->CheckField(AllowedOperations::VT_BROWSE), !c.browse) << shown;
    EXPECT_EQ(table->CheckField(AllowedOperations::VT_READ), c.read) << shown;
    EXPECT_EQ(table->CheckField(AllowedOperations::VT_DELETE_), c.remove) << shown;
  }
}

// The metadata of the settings and of the load and save nodes as a client
// reads it: class, operations, type references and extensions.
TEST_F(SysnodesHostTest, SettingsAndConfigurationNodesDescribeThemselves) {
  // The full description expected of one node. The references and extensions are compared as
  // ordered lists, so their order is part of the expectation.
  struct Case {
    const char* address;
    NodeClass nodeClass;
    bool read, write, create, remove, browse;
    const char* description;
    std::vector<std::pair<std::string, std::string>> references;
    std::vector<std::pair<std::string, std::string>> extensions;
  };
  // The settings are a variable that is read and written in the same type and cannot be browsed.
  // Load and save are programs: they are started by a create, which is why they name only a
  // createType and refuse reads.
  const std::vector<Case> cases = {
      {"datalayer/server/settings", NodeClass_Variable, true, true, false, false, false,
       "Datalayer server settings",
       {{"readType", "types/datalayer/server-settings"}, {"writeType", "types/datalayer/server-settings"}},
       {{"autoSave", "true"}}},
      {"datalayer/admin/cfg/load", NodeClass_Program, false, false, true, false, true, "Load a configuration",
       {{"createType", "types/datalayer/persistence_param"}}, {}},
      {"datalayer/admin/cfg/save", NodeClass_Program, false, false, true, false, true, "Save a configuration",
       {{"createType", "types/datalayer/persistence_param"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Variant value;
    ASSERT_EQ(s_client->metadataSync(c.address, &value, ""), DlResult(DL_OK));
    ASSERT_TRUE(static_cast<int32_t>(
                    value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyMetadataBuffer(v); })) >= 0);
    const Metadata* metadata = GetMetadata(value.getData());
    EXPECT_EQ(metadata->nodeClass(), c.nodeClass);
    const AllowedOperations* ops = metadata->operations();
    EXPECT_EQ(ops->read(), c.read);
    EXPECT_EQ(ops->write(), c.write);
    EXPECT_EQ(ops->create(), c.create);
    EXPECT_EQ(ops->delete_(), c.remove);
    EXPECT_EQ(ops->browse(), c.browse);
    EXPECT_EQ(metadata->description()->str(), c.description);
    std::vector<std::pair<std::string, std::string>> references;
    // A missing vector ends the loop at once and yields an empty list, so it compares equal to the
    // {} of the load and save rows.
    for (size_t i = 0; metadata->references() != nullptr && i < metadata->references()->size(); ++i) {
      const Reference* r = metadata->references()->Get(static_cast<flatbuffers::uoffset_t>(i));
      references.emplace_back(r->type()->str(), r->targetAddress()->str());
    }
    // Comparing whole lists also reports an additional reference, which a search for the expected
    // ones would miss.
    EXPECT_EQ(references, c.references);
    std::vector<std::pair<std::string, std::string>> extensions;
    for (size_t i = 0; metadata->extensions() != nullptr && i < metadata->extensions()->size(); ++i) {
      const Extension* e = metadata->extensions()->Get(static_cast<flatbuffers::uoffset_t>(i));
      extensions.emplace_back(e->key()->str(), e->value()->str());
    }
    EXPECT_EQ(extensions, c.extensions);
  }
}

// One remove that the broker forwards to a provider and its answer: one
// "delete" more on each of the broker's four kinds, and its bytes (4 per
// part) on the frontend it came in by. Nobody else removes here.
TEST_F(SysnodesHostTest, AForwardedRequestAndItsAnswerAreCountedOnEveryKind) {
  const std::string base = "datalayer/statistics/broker/";
  // The request comes in by the frontend and leaves by the backend, its answer takes the way back,
  // so one forwarded request touches each of these once.
  const char* kinds[] = {"frontend-in", "frontend-out", "backend-in", "backend-out"};
  // Reads the four "delete" counters in the order of kinds. The reads are counted as reads, so
  // measuring does not change what is measured.
  const auto counts = [&] {
    std::vector<uint32_t> out;
    for (const char* kind : kinds) {
      Variant value;
      EXPECT_EQ(s_client->readSync(base + kind + "/delete", &value, ""), DlResult(DL_OK)) << kind;
      EXPECT_EQ(value.getType(), VariantType::UINT32) << kind;
      // A wrong answer is entered as 0 to keep four entries; the loop over the indices below
      // relies on that.
      out.push_back(value.getType() == VariantType::UINT32 ? value.getUint32() : 0);
    }
    return out;
  };
  const auto bytesIn = [&] {
    Variant value;
    EXPECT_EQ(s_client->readSync(base + "frontend-in/bytes", &value, ""), DlResult(DL_OK));
    EXPECT_EQ(value.getType(), VariantType::UINT64);
    return value.getType() == VariantType::UINT64 ? value.getUint64() : 0;
  };
  // The counters enclose the byte readings: the four reads of counts() would otherwise add bytes
  // between the two values of bytesIn().
  const std::vector<uint32_t> before = counts();
  const uint64_t bytesBefore = bytesIn();
  // The node refuses the remove, but that answer comes from the provider, so the request has
  // passed through the broker both ways. A refusal has the advantage that nothing is changed.
  EXPECT_EQ(s_client->removeSync("datalayer/statistics/broker/frontend-in", ""), DlResult(DL_UNSUPPORTED));
  const uint64_t bytesAfter = bytesIn();
  const std::vector<uint32_t> after = counts();
  // Exactly one more, so a request counted twice on its way would fail as much as one not counted.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i] + 1) << kinds[i];
  // Between the two byte readings: the remove and one read of the counter.
  EXPECT_GT(bytesAfter, bytesBefore);

  Variant value;
  EXPECT_EQ(s_client->browseSync("datalayer/statistics/broker", &value, ""), DlResult(DL_OK));
  std::vector<std::string> names;
  for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
    names.emplace_back(value.getStringTable()[i]);
  }
  // The broker adds the names it knows there: the directory's statistics.
  EXPECT_EQ(names,
            (std::vector<std::string>{"backend-in", "backend-out", "frontend-in", "frontend-out", "provider"}));
  // A category has nothing below it, and an unknown kind is refused even with a valid ending such
  // as "bytes".
  EXPECT_EQ(s_client->readSync(base + "frontend-in/read/x", &value, ""), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(s_client->readSync(base + "nokind/bytes", &value, ""), DlResult(DL_INVALID_ADDRESS));
  // A provider's own counters: only its backend is browsed, its frontend
  // still answers.
  Variant identities;
  ASSERT_EQ(s_client->browseSync("datalayer/statistics/provider", &identities, ""), DlResult(DL_OK));
  // Needed before the first identity is taken from the string table below.
  ASSERT_GT(identities.getCount(), 0u);
  const std::string packets =
      std::string("datalayer/statistics/provider/") + identities.getStringTable()[0] + "/packets";
  EXPECT_EQ(s_client->browseSync(packets, &value, ""), DlResult(DL_OK));
  // The list is reused from the browse of the broker's node and has to be emptied first.
  names.clear();
  for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
    names.emplace_back(value.getStringTable()[i]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"backend-in", "backend-out"}));
  ASSERT_EQ(s_client->readSync(packets + "/frontend-in", &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getType(), VariantType::UINT32);
  // The frontend counter of a provider exists and stays at 0, although the browse does not list
  // it.
  EXPECT_EQ(value.getUint32(), 0u);
}

// Switched on, a provider measures the reads its handlers answer: the
// read that follows lands in the "read" histogram; switched off again the
// histogram is empty.
TEST_F(SysnodesHostTest, AProviderMeasuresTheReadsItAnswersWhileSwitchedOn) {
  Variant identities;
  ASSERT_EQ(s_client->browseSync("datalayer/statistics/provider", &identities, ""), DlResult(DL_OK));
  // All providers are switched, because the test does not need to know which of them serves the
  // node it reads.
  std::vector<std::string> bases;
  for (size_t i = 0; i < identities.getCount(); ++i) {
    bases.push_back(std::string("datalayer/statistics/provider/") + identities.getStringTable()[i] + "/timing");
  }
  // Returns the bucket width and the sum of all buckets of a provider's "read" histogram. An
  // answer of another type gives 0 and 0, next to the failure already recorded.
  const auto histogram = [&](const std::string& base) {
    Variant value;
    EXPECT_EQ(s_client->readSync(base + "/categories/read", &value, ""), DlResult(DL_OK));
    std::pair<uint64_t, uint64_t> out{0, 0};  // width, sum of the counters
    if (value.getType() != VariantType::FLATBUFFERS) return out;
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(value.getData());
    // The table is read without a generated class, by its position in the vtable. Field n lies at
    // 4 + 2n, as two 16-bit sizes come first: the first field is at 4, the second at 6. An absent
    // field gives the default 0.
    out.first = table->GetField<uint64_t>(4, 0);
    // GetPointer returns null if the vector was left out, in which case the sum stays 0.
    if (const auto* buckets = table->GetPointer<const flatbuffers::Vector<uint64_t>*>(6)) {
      for (const uint64_t n : *buckets) out.second += n;
    }
    return out;
  };
  const auto setAll = [&](bool on) {
    for (const std::string& base : bases) {
      Variant value;
      value.setValue(on);
      EXPECT_EQ(s_client->writeSync(base + "/settings", &value, ""), DlResult(DL_OK)) << base;
    }
  };
  // Has to come before the read of the settings, which is the one to be measured.
  setAll(true);
  Variant settings;
  // Any read answered by a provider would do; this node exists on the host without preparation.
  ASSERT_EQ(s_client->readSync("datalayer/server/settings", &settings, ""), DlResult(DL_OK));
  uint64_t measured = 0;
  for (const std::string& base : bases) {
    const auto [width, sum] = histogram(base);
    // Read while timing is on, every provider must show a width, including those that have
    // measured nothing.
    EXPECT_GE(width, 1000u) << base;
    measured += sum;
  }
  // The sum goes over all providers, and a lower bound is enough because other reads may be
  // measured too.
  EXPECT_GE(measured, 1u);
  // Restores the state the other tests expect and at the same time sets up the second half: with
  // timing off, both the width and the counters must read 0, so earlier measurements are not kept.
  setAll(false);
  for (const std::string& base : bases) {
    const auto [width, sum] = histogram(base);
    EXPECT_EQ(width, 0u) << base;
    EXPECT_EQ(sum, 0u) << base;
  }
}

}  // namespace
}  // namespace comm::datalayer::test
