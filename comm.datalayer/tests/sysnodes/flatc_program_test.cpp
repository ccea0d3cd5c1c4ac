// The schema compiler program against a real data-layer system, and its
// option filter and zip writer on their own.

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../system/system_fixture.h"
#include "flatc_arguments_generated.h"
#include "program_task_generated.h"
#include "util_flatc_provider.h"

#include "testing/persistence_folder.h"

using namespace comm::datalayer;
using comm::datalayer::test::eventually;
using comm::datalayer::test::fastSystemOptions;
using comm::datalayer::test::TempDir;
namespace fs = std::filesystem;

namespace comm::datalayer {
// Names in an inline namespace are found as members of comm::datalayer, so the alias below needs
// no version in it.
inline namespace v2_6_4 {

// The program with the seam of the tests: its thread starter.
class UtilFlatcProviderTestAccess : public UtilFlatcProvider {
 public:
  using UtilFlatcProvider::UtilFlatcProvider;
  using UtilFlatcProvider::setThreadStarter;
};

}  // namespace v2_6_4
}  // namespace comm::datalayer

namespace {

using SteppedFlatc = UtilFlatcProviderTestAccess;

// Outside a snap the tasks work below the working folder: the tests make
// it their own temporary folder while they run.
class WorkingIn {
 public:
  // The old folder is taken in the initialiser list, before the change. SNAP_NAME is copied into
  // m_snap because the pointer from getenv may not be used after unsetenv. Both settings belong to
  // the whole process, so two of these objects have to be nested, not overlapped.
  explicit WorkingIn(const std::string& folder) : m_before(fs::current_path()) {
    const char* snap = std::getenv("SNAP_NAME");
    m_hadSnap = snap != nullptr;
    if (m_hadSnap) m_snap = snap;
    unsetenv("SNAP_NAME");
    fs::current_path(folder);
  }
  // The error_code form keeps a failed change of folder from throwing out of a destructor.
  // Declared after the TempDir, this object goes first, so the process has left the folder by the
  // time the TempDir goes.
  ~WorkingIn() {
    std::error_code error;
    fs::current_path(m_before, error);
    if (m_hadSnap) setenv("SNAP_NAME", m_snap.c_str(), 1);
  }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  fs::path m_before;
  bool m_hadSnap = false;
  std::string m_snap;
};

// Creates go to this address; a task is then reached at this address, a slash and its id, and its
// archive one level below that.
constexpr const char* kNode = "datalayer/flatbuffers/flatc";
// The type the compiling tests ask for. Its last segment gives the name of the generated header,
// flatc-arguments_generated.h.
constexpr const char* kType = "types/datalayer/flatc-arguments";

// Strings and vectors are finished before the table is begun, as FlatBuffers does not allow one
// object to be built inside another.
Variant arguments(const std::string& name, const std::vector<std::string>& addresses,
                  const std::vector<std::string>& options) {
  flatbuffers::FlatBufferBuilder full;
  const auto n = full.CreateString(name);
  const auto a = full.CreateVectorOfStrings(addresses);
  const auto o = full.CreateVectorOfStrings(options);
  full.Finish(CreateFlatcArguments(full, n, a, o));
  Variant value;
  value.setFlatbuffers(full.GetBufferPointer(), full.GetSize());
  return value;
}

// Entry name -> content of an archive held in memory.
std::map<std::string, std::string> unzip(const Variant& raw) {
  std::map<std::string, std::string> out;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with the variant: libzip reads them in place and does not free them, so
  // raw has to outlive the archive.
  zip_source_t* source = zip_source_buffer_create(raw.getData(), raw.getSize(), 0, &error);
  if (source == nullptr) return out;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // The source passes to the archive only when the open succeeds. After a failure it is still
    // ours to free; after a success zip_close takes care of it.
    zip_source_free(source);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    // Entries that cannot be read are skipped, so a test sees them as missing names and not as
    // empty content.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) continue;
    zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    out[stat.name] = content;
  }
  zip_close(archive);
  return out;
}

// The program's own create: DL_OK and a task (which fails at once without
// a client), or the refusal.
DlResult createTask(UtilFlatcProvider& program, const std::string& name, const std::vector<std::string>& options) {
  Variant args = arguments(name, {"types/x"}, options);
  Task* task = nullptr;
  const DlResult result = program.onCreate("abcdefgh", &args, &task);
  // Nothing is deleted after a refusal, where the pointer is still null; after a success this ends
  // the task before the next case runs.
  delete task;
  return result;
}

// Whether a plain word passes depends on what stands before it. "Foo" is accepted as the value of
// --root-type, while "schema.fbs" after --cpp, which takes no value, would be one more input file
// and is refused. Options that name paths are refused with or without their value; -o is the
// exception, as its value is not used.
TEST(FlatcOptionFilter, PathsAndPlainArgumentsAreRefused) {
  TempDir dir;
  WorkingIn working(dir.path());
  UtilFlatcProvider program(nullptr, nullptr);
  const struct {
    std::vector<std::string> options;
    bool accepted;
  } cases[] = {
      {{}, true},
      {{"--cpp", "--gen-object-api"}, true},
      {{"-o", "/etc"}, true},  // replaced by the task's folder
      {{"--root-type", "Foo", "--filename-suffix", "_gen"}, true},
      {{"--include-prefix", "inc"}, true},
      {{"-I", "/etc"}, false},
      {{"--cpp", "-I"}, false},
      {{"--conform", "/etc/passwd"}, false},
      {{"--conform-includes", "/etc"}, false},
      {{"--bfbs-filenames", "/etc"}, false},
      {{"--annotate", "/etc/x.fbs"}, false},
      {{"/etc/passwd"}, false},  // an extra input file
      {{"--cpp", "schema.fbs"}, false},
      {{""}, false},
  };
  // The joined text only labels a failure; the program gets the options as separate strings.
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& o : c.options) joined += o + " ";
    const DlResult result = createTask(program, "out", c.options);
    EXPECT_EQ(result, c.accepted ? DlResult(DL_OK) : DlResult(DL_TYPE_MISMATCH)) << joined;
  }
}

// Dots are refused only as the complete names "." and "..", so "..." and "a..b" pass. The name
// with a zero byte is built with its length, 3, because a conversion from the literal alone would
// stop after "a".
TEST(FlatcOptionFilter, NamesArePlainComponents) {
  TempDir dir;
  WorkingIn working(dir.path());
  UtilFlatcProvider program(nullptr, nullptr);
  for (const std::string& name :
       std::vector<std::string>{"out", "my.schema", "a-b_c", "a..b", "v1..2", "...", "..a", "a..",
                                std::string("a\0b", 3)}) {
    EXPECT_EQ(createTask(program, name, {}), DlResult(DL_OK)) << name;
  }
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "/abs", "../up"}) {
    EXPECT_EQ(createTask(program, name, {}), DlResult(DL_TYPE_MISMATCH)) << name;
  }
}

// Without a folder of its own and outside a snap the program works in the
// working folder.
TEST(FlatcWorkRoot, TheWorkingFolderOutsideASnap) {
  const char* saved = std::getenv("SNAP_NAME");
  // Copied before unsetenv, after which the text behind the pointer may be gone; the pointer
  // itself is later only compared with null.
  const std::string kept = saved != nullptr ? saved : "";
  unsetenv("SNAP_NAME");
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    UtilFlatcProvider program(nullptr, nullptr);
    Variant args = arguments("out", {"types/x"}, {});
    Task* task = nullptr;
    ASSERT_EQ(program.onCreate("abcdefgh", &args, &task), DlResult(DL_OK));
    // The folder exists as soon as onCreate has returned, without waiting for the run, and the
    // check after the delete shows that it goes with the task.
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) folders += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, 1u);
    delete task;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // The process leaves the temporary folder while it still exists; the TempDir is destroyed after
  // this line.
  fs::current_path(before);
  if (saved != nullptr) setenv("SNAP_NAME", kept.c_str(), 1);
}

TEST(FlatcZip, HoldsEveryRegularFileAndLinkedFiles) {
  TempDir dir;
  const fs::path root = fs::path(dir.path()) / "out";
  fs::create_directories(root / "sub");
  // These streams are temporaries: they are closed at the end of their statement, so the content
  // is on disk before the folder is zipped.
  std::ofstream(root / "a.h") << "alpha";
  std::ofstream(root / "sub" / "b.h") << "beta";
  const fs::path secret = fs::path(dir.path()) / "secret.txt";
  std::ofstream(secret) << "outside";
  fs::create_directories(fs::path(dir.path()) / "elsewhere");
  std::ofstream(fs::path(dir.path()) / "elsewhere" / "c.h") << "gamma";
  fs::create_symlink(secret, root / "link.txt");
  fs::create_directory_symlink(fs::path(dir.path()) / "elsewhere", root / "linkdir");

  const std::string zipFile = (fs::path(dir.path()) / "out.zip").string();
  ASSERT_TRUE(UtilFlatcProviderTask::zipFolder(root.string(), zipFile));
  std::ifstream in(zipFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Variant raw;
  raw.setArray(VariantType::RAW, bytes.data(), bytes.size());
  const auto entries = unzip(raw);
  // A linked file counts as the file it names; a linked folder is not walked.
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"a.h", "alpha"}, {"link.txt", "outside"}, {"sub/b.h", "beta"}}));

  // The folder "no" does not exist, so the archive cannot be written and the call reports that
  // with false.
  EXPECT_FALSE(UtilFlatcProviderTask::zipFolder(root.string(), (fs::path(dir.path()) / "no" / "x.zip").string()));
}

// Starts a full system with one client per test. create and finish cover the life of a task as a
// client sees it, and workFolders looks at what tasks leave on disk. A test that needs other
// bounds drops the client and the system and calls boot again with its own change to the options.
class FlatcProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { boot(); }
  void boot(const std::function<void(DatalayerSystemOptions&)>& tweak = {}) {
    DatalayerSystemOptions options = fastSystemOptions();
    if (tweak) tweak(options);
    testing_support::setPersistenceFolder(m_dir.path(), m_dir.path());
    // Set after the tweak, so a test's change to the options cannot switch it back on.
    options.publishScopes = false;
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    m_system->start(true);
    m_client.reset(m_system->factory()->createClient("ipc://"));
    ASSERT_TRUE(eventually([&] { return m_client->isConnected(); }));
    Variant value;
    // Waits for the node to be registered: any answer other than DL_INVALID_ADDRESS, even another
    // error, shows that something now serves the address.
    ASSERT_TRUE(eventually([&] { return m_client->readSync(kNode, &value, "") != DlResult(DL_INVALID_ADDRESS); }));
  }
  void TearDown() override {
    // The client came from the system's factory and is released first. Tests that have already
    // reset both pass through here without effect.
    m_client.reset();
    m_system.reset();
  }
  // The task id, or "" with the create's result in result.
  std::string create(const Variant& args, DlResult* result = nullptr) {
    // createSync takes the arguments and brings the answer in the same variant, so it works on a
    // copy and args stays usable.
    Variant value = args;
    const DlResult r = m_client->createSync(kNode, &value, "");
    if (result != nullptr) *result = r;
    const char* text = value.getString();
    const std::string prefix = std::string(kNode) + "/";
    // Failure codes are negative when read as signed numbers. An answer
    // "datalayer/flatbuffers/flatc/abcdefgh" gives the id "abcdefgh"; one without the node's
    // address in front counts as no task.
    if (static_cast<int32_t>(r) < 0 || text == nullptr || std::string(text).rfind(prefix, 0) != 0) return "";
    return std::string(text).substr(prefix.size());
  }
  // Waits for the end of the run; the final table.
  ProgramTaskT finish(const std::string& id) {
    ProgramTaskT task;
    // The outcome of the wait is not reported. If it runs out, the last table read is returned, or
    // a default one if none was, so callers have to check the state.
    eventually([&] {
      Variant value;
      if (static_cast<int32_t>(m_client->readSync(std::string(kNode) + "/" + id, &value, "")) < 0) return false;
      // The bytes are verified before GetProgramTask reads them; an answer that does not verify is
      // polled again.
      if (static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyProgramTaskBuffer(v); })) < 0) {
        return false;
      }
      // Unpacking makes an object of its own, which stays valid when value goes at the end of this
      // poll.
      GetProgramTask(value.getData())->UnPackTo(&task);
      return task.state == ProgramTaskState_done || task.state == ProgramTaskState_failed;
    });
    return task;
  }
  std::vector<fs::path> workFolders() {
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_dir.path(), error)) {
      // The persistence folder is the same directory, so the name prefix picks out the folders of
      // tasks. If the directory cannot be opened, the list is empty.
      if (entry.path().filename().string().rfind("flatc-", 0) == 0) out.push_back(entry.path());
    }
    return out;
  }

  // The order of these members matters. m_working needs the path of m_dir, and destruction runs
  // backwards: client and system go first, then the old working folder comes back, and the
  // temporary folder goes last.
  TempDir m_dir;
  WorkingIn m_working{m_dir.path()};
  std::unique_ptr<DatalayerSystem> m_system;
  std::unique_ptr<IClient> m_client;
};

TEST_F(FlatcProgramTest, CompilesARegisteredSchemaToAZipOfCpp) {
  // The -o is there to be ignored: the output has to appear in the archive, and the check below
  // finds nothing under the folder named here.
  const std::string id = create(arguments("out", {kType}, {"--cpp", "-o", "/tmp/elsewhere"}));
  ASSERT_EQ(id.size(), 8u);
  const ProgramTaskT task = finish(id);
  ASSERT_EQ(task.state, ProgramTaskState_done);
  EXPECT_EQ(task.progress, 100u);

  Variant zipped;
  ASSERT_EQ(m_client->readSync(std::string(kNode) + "/" + id + "/out.zip", &zipped, ""), DL_OK);
  ASSERT_EQ(zipped.getType(), VariantType::RAW);
  const auto entries = unzip(zipped);
  ASSERT_EQ(entries.count("flatc-arguments_generated.h"), 1u) << entries.size();
  EXPECT_NE(entries.at("flatc-arguments_generated.h").find("struct FlatcArguments"), std::string::npos);
  EXPECT_FALSE(fs::exists("/tmp/elsewhere/flatc-arguments_generated.h"));

  // The private folder holds the output only and goes with the task.
  const auto folders = workFolders();
  ASSERT_EQ(folders.size(), 1u);
  // Masked to the permission bits, the folder has to be open to its owner and to nobody else,
  // exactly 0700.
  EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  // The binary schema handed to the compiler is gone once the run has ended.
  EXPECT_FALSE(fs::exists(folders[0] / "flatc-arguments.bfbs"));
  EXPECT_TRUE(static_cast<int32_t>(m_client->removeSync(std::string(kNode) + "/" + id, "")) >= 0);
  // No wait is needed: the folder has to be gone by the time the remove is answered.
  EXPECT_FALSE(fs::exists(folders[0]));
}

// The second run adds --gen-object-api, which generates the extra type FlatcArgumentsT. With a
// shared folder one result would replace the other, and both archives would show the type or both
// would lack it.
TEST_F(FlatcProgramTest, TasksOfTheSameNameKeepTheirOwnResults) {
  const std::string first = create(arguments("same", {kType}, {"--cpp"}));
  const std::string second = create(arguments("same", {kType}, {"--cpp", "--gen-object-api"}));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ASSERT_EQ(finish(first).state, ProgramTaskState_done);
  ASSERT_EQ(finish(second).state, ProgramTaskState_done);
  EXPECT_EQ(workFolders().size(), 2u);
  Variant a, b;
  ASSERT_EQ(m_client->readSync(std::string(kNode) + "/" + first + "/same.zip", &a, ""), DL_OK);
  ASSERT_EQ(m_client->readSync(std::string(kNode) + "/" + second + "/same.zip", &b, ""), DL_OK);
  const std::string plain = unzip(a)["flatc-arguments_generated.h"];
  const std::string objectApi = unzip(b)["flatc-arguments_generated.h"];
  EXPECT_EQ(plain.find("FlatcArgumentsT"), std::string::npos);
  EXPECT_NE(objectApi.find("FlatcArgumentsT"), std::string::npos);
}

TEST_F(FlatcProgramTest, FailedRunsAreReported) {
  const struct {
    const char* what;
    std::vector<std::string> addresses;
    std::vector<std::string> options;
    const char* errorText;  // null: no diagnosis
  } cases[] = {
      {"unknown type", {"types/no/such-type"}, {"--cpp"}, nullptr},
      {"compiler error", {kType}, {"--cpp", "--no-such-option"}, "unknown commandline argument: --no-such-option"},
      {"second type unknown", {kType, "types/no/such-type"}, {"--cpp"}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string id = create(arguments("bad", c.addresses, c.options));
    ASSERT_FALSE(id.empty()) << c.what;
    const ProgramTaskT task = finish(id);
    EXPECT_EQ(task.state, ProgramTaskState_failed) << c.what;
    // A failed run also ends at 100, so progress tells that a task is over and the state tells
    // how.
    EXPECT_EQ(task.progress, 100u) << c.what;
    // A type that cannot be read fails the task without a diagnosis; only an error from the
    // compiler itself brings a result with text.
    if (c.errorText == nullptr) {
      EXPECT_EQ(task.result, nullptr) << c.what;
    } else {
      ASSERT_NE(task.result, nullptr) << c.what;
      EXPECT_EQ(task.result->mainDiagnosisCode, 0x080F0600u);
      EXPECT_NE(task.result->dynamicDescription.find(c.errorText), std::string::npos)
          << task.result->dynamicDescription;
    }
    Variant result;
    const DlResult r = m_client->readSync(std::string(kNode) + "/" + id + "/bad.zip", &result, "");
    // The archive of a failed run reads with DL_OK but not as RAW, so a client has to look at the
    // type and not at the result code alone.
    EXPECT_TRUE(r == DlResult(DL_OK) && result.getType() != VariantType::RAW) << c.what << " " << static_cast<uint32_t>(r);
  }
}

TEST_F(FlatcProgramTest, BadArgumentsAreRefusedAtCreate) {
  Variant notFlatbuffers;
  notFlatbuffers.setValue(int32_t(3));
  Variant garbage;
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Marked as FlatBuffers but without a valid table inside, this gets past a check of the type and
  // has to be caught by verification.
  garbage.setFlatbuffers(bytes, sizeof(bytes));
  const struct {
    const char* what;
    Variant value;
  } cases[] = {
      {"no flatbuffers", notFlatbuffers},
      {"unverified", garbage},
      {"name with /", arguments("../x", {kType}, {"--cpp"})},
      {"name ..", arguments("..", {kType}, {"--cpp"})},
      {"empty name", arguments("", {kType}, {"--cpp"})},
      {"include folder", arguments("out", {kType}, {"--cpp", "-I", "/etc"})},
      {"conform schema", arguments("out", {kType}, {"--conform", "/etc/x.fbs"})},
      {"extra input file", arguments("out", {kType}, {"--cpp", "/etc/passwd"})},
  };
  for (const auto& c : cases) {
    // Starts as DL_OK so that the refusal seen below can only come from the create.
    DlResult r = DL_OK;
    EXPECT_EQ(create(c.value, &r), "") << c.what;
    EXPECT_EQ(r, DL_TYPE_MISMATCH) << c.what;
  }
  // Refusals happen before a work folder is made, or at least leave none behind.
  EXPECT_TRUE(workFolders().empty());
}

// The system goes while tasks are still running: the program waits for its
// workers before the client they use is gone.
TEST_F(FlatcProgramTest, StopWithRunningTasksWaitsForThem) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(create(arguments("out" + std::to_string(i), {kType, kType}, {"--cpp"})));
  for (const auto& id : ids) EXPECT_FALSE(id.empty());
  m_client.reset();
  // The reset returns only after the workers have ended, so the folders can be checked at once
  // without polling.
  m_system.reset();
  EXPECT_TRUE(workFolders().empty());
}


// A peer creates tasks as fast as it can: beyond the bounds on unfinished
// and on kept tasks the create is refused, and once removed there is room
// again.
TEST_F(FlatcProgramTest, CreatesBeyondTheTaskBoundsAreRefusedWithTooManyOperations) {
  // The system from SetUp has the default bounds, so it is taken down before another one starts on
  // the same folder.
  m_client.reset();
  m_system.reset();
  boot([](DatalayerSystemOptions& options) {
    options.flatcMaxRunning = 2;
    options.flatcMaxTasks = 3;
  });
  std::vector<std::string> ids;
  DlResult refused = DL_OK;
  // Two long runs hold the unfinished bound while they last.
  for (int i = 0; i < 2; ++i) ids.push_back(create(arguments("a" + std::to_string(i), {kType, kType}, {"--cpp"})));
  for (const auto& id : ids) ASSERT_FALSE(id.empty());
  // Both runs end before the next create, which would otherwise be a third unfinished task against
  // a bound of 2. Finished tasks still count as kept: 2 here, 3 after the next one, and that is
  // the bound.
  for (const auto& id : ids) finish(id);
  ids.push_back(create(arguments("b", {kType}, {"--cpp"})));
  ASSERT_FALSE(ids.back().empty());
  finish(ids.back());
  // Three kept: the fourth is refused, even though none runs.
  EXPECT_EQ(create(arguments("c", {kType}, {"--cpp"}), &refused), "");
  EXPECT_EQ(refused, DL_TOO_MANY_OPERATIONS);
  // Three folders for three kept tasks: the refused create left none.
  EXPECT_EQ(workFolders().size(), 3u);
  // Removing one brings the kept tasks from 3 to 2, so the last create fits again.
  ASSERT_TRUE(static_cast<int32_t>(m_client->removeSync(std::string(kNode) + "/" + ids[0], "")) >= 0);
  EXPECT_FALSE(create(arguments("c", {kType}, {"--cpp"})).empty());
}

TEST_F(FlatcProgramTest, UnfinishedTasksAreBoundedAtTheirOwnCount) {
  m_client.reset();
  m_system.reset();
  boot([](DatalayerSystemOptions& options) { options.flatcMaxRunning = 1; });
  // The compile lock held: the first task cannot finish until it is let go.
  std::unique_lock<InheritRecursiveMutex> hold(UtilFlatcProviderTask::m_fileMtx);
  // The task is accepted and counts as unfinished while its worker waits for the lock held here.
  // Should an assertion leave the test early, the lock is released with the test body, before
  // TearDown waits for that worker.
  const std::string first = create(arguments("a", {kType}, {"--cpp"}));
  ASSERT_FALSE(first.empty());
  DlResult refused = DL_OK;
  EXPECT_EQ(create(arguments("b", {kType}, {"--cpp"}), &refused), "");
  EXPECT_EQ(refused, DL_TOO_MANY_OPERATIONS);
  hold.unlock();
  EXPECT_EQ(finish(first).state, ProgramTaskState_done);
  // The same create that was refused now passes, because the finished task no longer counts
  // against the bound of 1.
  EXPECT_FALSE(create(arguments("b", {kType}, {"--cpp"})).empty());
}

// The process is out of threads: the create is answered with an error and
// leaves no folder; the program serves on.
TEST(FlatcThreads, ARefusedWorkerThreadIsAnErrorNotAnAbort) {
  TempDir dir;
  WorkingIn working(dir.path());
  SteppedFlatc program(nullptr, nullptr);
  // Throws what the std::thread constructor throws when no thread can be had. The return type is
  // spelled out because a body that only throws would be deduced as void, which does not fit the
  // starter.
  program.setThreadStarter([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  });
  Variant args = arguments("out", {kType}, {"--cpp"});
  DlResult result = DL_OK;
  program.onCreate(kNode, &args, [&](DlResult r, const Variant*) { result = r; });
  EXPECT_EQ(result, DL_RESOURCE_UNAVAILABLE);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // An empty starter brings back real threads, so the second create on the same program shows that
  // the failed one left no count or lock behind.
  program.setThreadStarter({});
  program.onCreate(kNode, &args, [&](DlResult r, const Variant*) { result = r; });
  EXPECT_EQ(result, DL_OK_NO_CONTENT);
}

}  // namespace
