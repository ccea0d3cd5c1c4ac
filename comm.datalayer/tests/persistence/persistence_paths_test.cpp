// The path rule, the root below SNAP_COMMON and the confinement of paths.

#include <sys/wait.h>

#include "persistence.h"
#include "persistence_test_util.h"

// The store calls this between a path's check and its first open; the link
// tests below swap a folder for a link there.
static std::function<void(const std::string&)> g_pathChecked;
// Called with each path the store has just checked. While g_pathChecked is empty the call does
// nothing, so a test that plants no swap runs as usual. The path is turned into a std::string for
// the callee, so it must not be null.
extern "C" void nodebusPersistencePathChecked(const char* path) {
  if (g_pathChecked) {
    g_pathChecked(path);
  }
}

namespace persistence_test {
namespace {

// One SNAP_COMMON value with the base folder it must give, closing slash included. The name
// becomes part of the gtest case name, so it has to be unique and made of letters, digits or
// underscores.
struct BaseCase {
  const char* name;
  const char* snapCommon;
  const char* base;
};

class BasePathTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BasePathTest, SnapCommonValueGivesTheBaseFolder) {
  // The environment is the process's: read it in a child of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("SNAP_COMMON", GetParam().snapCommon, 1);
    // Made after setenv, so the result is the same whether the variable is read in the constructor
    // or in getRootPath. The verdict leaves the child as its exit status, because a gtest failure
    // recorded there would be lost to the parent.
    const Persistence store(nullptr);
    std::string root;
    store.getRootPath(root);
    ::_exit(root == std::string(GetParam().base) + "solutions/activeConfiguration/" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED comes first; a child killed
  // by a signal then counts as a failure too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A relative value is not joined to the working directory but gets a leading slash: "var/x/y"
// gives "/var/x/y/". The empty value gives "/", so the root is then
// "/solutions/activeConfiguration/".
INSTANTIATE_TEST_SUITE_P(Cases, BasePathTest,
                         ::testing::Values(BaseCase{"RepeatedSeparators", "/var/x//y/", "/var/x/y/"},
                                           BaseCase{"Relative", "var/x/y", "/var/x/y/"}, BaseCase{"Empty", "", "/"},
                                           BaseCase{"Root", "/", "/"}, BaseCase{"LeadingDouble", "//a", "/a/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PersistenceRootTest, RootComesFromSnapCommonOfTheProcess) {
  // The environment is the process's: read it in a child of its own.
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("SNAP_COMMON", (dir.path() + "//x/").c_str(), 1);
    // Without a folder, SystemFor hands an empty one to setPersistenceFolder, which leaves this
    // system on SNAP_COMMON. The doubled slash in the variable must come out single: "<dir>//x/"
    // becomes "<dir>/x/".
    SystemFor system;
    PersistenceHelper helper{system};
    std::string root;
    helper.getRootPath(root);
    ::_exit(root == dir.path() + "/x/solutions/activeConfiguration/" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An unset variable is not the same as an empty one: empty gives the base "/", unset gives the
// working directory. The directory is joined with a slash as it stands, so "/" yields a root that
// begins with two slashes.
TEST(PersistenceRootTest, WithoutSnapCommonTheRootLiesBelowTheWorkingDirectory) {
  TempDir dir;
  // The working directory's real path and "/", whatever it is: the root
  // folder too.
  const std::pair<std::string, std::string> cases[] = {
      {dir.path(), dir.path() + "/solutions/activeConfiguration/"},
      {"/", "//solutions/activeConfiguration/"}};
  for (const auto& [folder, expected] : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::unsetenv("SNAP_COMMON");
      // Status 2 marks a failed chdir and 1 a wrong root, so the two can be told apart when the
      // child is debugged.
      if (::chdir(folder.c_str()) != 0) {
        ::_exit(2);
      }
      SystemFor system;
      PersistenceHelper helper{system};
      std::string root;
      helper.getRootPath(root);
      ::_exit(root == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder;
  }
}

TEST(PersistenceRootTest, FolderGivenToOneSystemLeavesTheOthersOnSnapCommon) {
  // Test programs give a system a folder of its own by its base path; a
  // system with another base path keeps SNAP_COMMON.
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("SNAP_COMMON", (dir.path() + "/snap").c_str(), 1);
    // The folder is filed under a base path, so this string has to equal the one that system `one`
    // is built with below. It is set before either system exists.
    testing_support::setPersistenceFolder(dir.path() + "/one", dir.path() + "/own");
    DatalayerSystem one(dir.path() + "/one", DatalayerSystemOptions());
    DatalayerSystem other(dir.path() + "/other", DatalayerSystemOptions());
    std::string oneRoot;
    std::string otherRoot;
    PersistenceHelper(&one).getRootPath(oneRoot);
    PersistenceHelper(&other).getRootPath(otherRoot);
    // Kept in a variable because the next step takes the folder of `one` away again, while the
    // exit status has to cover both stages.
    const bool apart = oneRoot == dir.path() + "/own/solutions/activeConfiguration/" &&
                       otherRoot == dir.path() + "/snap/solutions/activeConfiguration/";
    // An empty folder cancels the entry. A new helper on the same system must then land on
    // SNAP_COMMON, which is the root `other` has had all along.
    testing_support::setPersistenceFolder(dir.path() + "/one", "");
    std::string again;
    PersistenceHelper(&one).getRootPath(again);
    ::_exit(apart && again == otherRoot ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A store on a temporary shared-data folder. The member order matters: the system is built from
// the folder and the store from the system, and destruction runs the other way, so the system
// outlives the store that uses it. Both root() and base() end in a slash, and the expected paths
// are built by plain appending.
class PathRuleTest : public ::testing::Test {
 protected:
  PathRuleTest() : system(dir.path()), sut(system) {}
  std::string root() const { return dir.path() + "/solutions/activeConfiguration/"; }
  std::string base() const { return dir.path() + "/"; }
  TempDir dir;
  SystemFor system;
  Persistence sut;
};

TEST_F(PathRuleTest, RuleMakesPathsAbsoluteByTheirFirstCharacters) {
  struct Case {
    std::string in;
    bool rootFlag;
    std::string out;
  };
  // A path that starts with a slash, a backslash or a drive such as "C:" stays as it is. Others
  // get the root folder in front when the flag is true and the base folder when it is false.
  // Nothing is collapsed or confined at this stage: "a/../../b" keeps its dots, and the empty path
  // becomes the root itself.
  const std::vector<Case> cases = {
      {"/tmp/a.json", true, "/tmp/a.json"},  {"\\x\\y", true, "\\x\\y"},
      {"C:/a", true, "C:/a"},                {"motion/a.json", true, root() + "motion/a.json"},
      {"", true, root()},                    {"a/../../b", true, root() + "a/../../b"},
      {"motion/a.json", false, base() + "motion/a.json"},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    // The path is both input and output, so each case works on its own copy.
    EXPECT_EQ(sut.generateAbsPath(path, true, c.rootFlag), DL_OK) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST_F(PathRuleTest, WorkingDirectoryPathsAreResolvedAndTildeIsAName) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // chdir is process-wide: only in a child.
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(10);
    }
    // The folder cfg does not exist, yet the call has to succeed with the path resolved against
    // the working directory. The comparison needs dir.path() to be free of links, since a resolved
    // path holds none.
    std::string path = "./cfg/a.json";
    if (sut.generateAbsPath(path, true, true) != DL_OK || path != dir.path() + "/cfg/a.json") {
      ::_exit(11);
    }
    std::string tilde = "~/a.json";
    // "~" stands for no home folder here. It is taken as an ordinary name, and as nothing of that
    // name exists, resolving it fails.
    if (sut.generateAbsPath(tilde, false, true) != static_cast<uint32_t>(DL_SUBMODULE_FAILURE) || lastError().code != PST_ERR_REALPATH) {
      ::_exit(12);
    }
    // An existing folder resolves to its path without a closing slash, unlike root() and base().
    std::string dot = ".";
    if (sut.generateAbsPath(dot, false, true) != DL_OK || dot != dir.path()) {
      ::_exit(13);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Each step in the child has its own status, 10 to 13, so a failure prints which one broke.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PathRuleTest, BuildAbsolutePathJoinsBaseAndRelativePath) {
  std::string out = "untouched";
  // The first argument picks the start: empty means the root folder, a relative one lies below the
  // base folder and not below the root, and an absolute one is taken as it is. So "cfg" with "a"
  // gives "<base>/cfg/a", without solutions/activeConfiguration.
  ASSERT_EQ(sut.buildAbsoulutePath("", "a/b", out), DL_OK);
  EXPECT_EQ(out, root() + "a/b");
  ASSERT_EQ(sut.buildAbsoulutePath("cfg", "a", out), DL_OK);
  EXPECT_EQ(out, base() + "cfg/a");
  ASSERT_EQ(sut.buildAbsoulutePath("/abs", "a", out), DL_OK);
  EXPECT_EQ(out, "/abs/a");
  out = "untouched";
  // The second argument must be a plain relative path: an empty one, or one starting with a slash,
  // dot, tilde, backslash or drive, is refused. The output is then left alone, which the marker
  // text shows after the loop.
  for (const char* bad : {"/a", ".a", "~a", "\\a", "c:a", ""}) {
    EXPECT_EQ(sut.buildAbsoulutePath("", bad, out), DL_INVALID_VALUE) << bad;
  }
  EXPECT_EQ(out, "untouched");
}

TEST_F(PathRuleTest, FileExtensionsAreAddedOnceAndCutAtTheLastDot) {
  struct Case {
    const char* in;
    const char* withJson;
    const char* withoutExtension;
  };
  // Adding looks for the extension anywhere in these names, so "a.json.bak" is left alone though
  // .json is not at its end. Removing cuts at the last dot only: "a.b.c" becomes "a.b", and
  // ".bfbs", whose only dot comes first, becomes empty.
  for (const Case& c : {Case{"a", "a.json", "a"}, Case{"a.json.bak", "a.json.bak", "a.json"},
                        Case{"a.b.c", "a.b.c.json", "a.b"}, Case{".bfbs", ".bfbs.json", ""}}) {
    std::string path = c.in;
    sut.setFileExtension("json", path);
    EXPECT_EQ(path, c.withJson);
    std::string text = c.in;
    sut.removeFileExtension(text);
    EXPECT_EQ(text, c.withoutExtension);
  }
}

TEST_F(PathRuleTest, PersistenceSidePathsStayInsideTheRoot) {
  std::filesystem::create_directories(root() + "link-target");
  std::filesystem::create_directories(dir.path() + "/outside");
  // One link leads out of the root and the other to a folder inside it. With both refused, it is
  // the link itself that counts and not where it points.
  ASSERT_EQ(::symlink((dir.path() + "/outside").c_str(), (root() + "escape").c_str()), 0);
  ASSERT_EQ(::symlink((root() + "link-target").c_str(), (root() + "inner").c_str()), 0);
  struct Case {
    std::string path;
    bool accepted;
    std::string resolved;
  };
  // The check is made on the resolved path. In "a/../../activeConfiguration/x.json" the first ".."
  // cancels a, the second steps up to solutions, and the next name enters the root again, so the
  // path is accepted as "<root>/x.json". The folder activeConfigurationX starts with the same text
  // as the root but is its neighbour, so comparing bare prefixes would not do.
  const std::vector<Case> cases = {
      {"motion/a.json", true, root() + "motion/a.json"},
      {"a/./b//c.json", true, root() + "a/b/c.json"},
      {"a/../b.json", true, root() + "b.json"},
      {"a/../../b.json", false, ""},
      {"a/../../activeConfiguration/x.json", true, root() + "x.json"},
      {"../activeConfiguration/x.json", false, ""},  // relative to the working directory
      {"a/../../otherConfiguration/x.json", false, ""},
      {"../../../../../../../../etc/passwd", false, ""},
      {root() + "abs.json", true, root() + "abs.json"},
      {dir.path() + "/solutions/activeConfigurationX/a", false, ""},
      {"/etc/passwd", false, ""},
      {"escape/a.json", false, ""},
      {"inner/a.json", false, ""},  // a link below the base is not followed, even to inside
      {"*/?.json", true, root() + "*/?.json"},
      {"C:/a", false, ""},
      {"\\a", false, ""},
      // "." and ".." segments and repeated separators are taken out; ".."
      // above "/" is no path.
      {root() + "a/./b/../c//x.json", true, root() + "a/c/x.json"},
      {"/..", false, ""},
  };
  // The header read resolves the path first: a path taken names the
  // missing file by its resolved form, a refused one is a path error.
  for (const auto& c : cases) {
    std::string bfbs;
    std::string version;
    // Accepted and refused paths return the same result here, as none of the files exists. Only
    // the recorded error tells them apart.
    EXPECT_EQ(sut.getPersistenceHeader(c.path, bfbs, version), DL_INVALID_VALUE) << c.path;
    const PersistenceDetailDiag error = lastError();
    if (c.accepted) {
      EXPECT_EQ(error.code, PST_ERR_SOURCE_MISSING) << c.path;
      EXPECT_EQ(error.detail, "File '" + c.resolved + "' doesn't exist ") << c.path;
    } else {
      EXPECT_EQ(error.code, PST_ERR_REALPATH) << c.path;
    }
  }
}

TEST(PersistenceLinkTest, NoFileGoesThroughALinkAtOrBelowTheBase) {
  TempDir dir;
  const std::string victim = dir.path() + "/victim";
  std::filesystem::create_directories(victim + "/solutions/activeConfiguration");
  std::filesystem::create_directories(dir.path() + "/own/solutions/activeConfiguration/datalayer");
  std::filesystem::create_directories(dir.path() + "/elsewhere");
  // The base itself replaced by a link, and a link planted below a real base.
  ASSERT_EQ(::symlink(victim.c_str(), (dir.path() + "/common").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/elsewhere").c_str(),
                      (dir.path() + "/own/solutions/activeConfiguration/datalayer/linked").c_str()),
            0);
  // This link dangles, since elsewhere/file.json does not exist. A write that followed it would
  // create that file, and the check for an empty folder at the end would show it.
  ASSERT_EQ(::symlink((dir.path() + "/elsewhere/file.json").c_str(),
                      (dir.path() + "/own/solutions/activeConfiguration/datalayer/file.json").c_str()),
            0);
  struct Case {
    std::string base;
    std::string path;
  };
  const std::vector<Case> cases = {
      {dir.path() + "/common", "datalayer/a.json"},
      {dir.path() + "/common", "a.json"},
      {dir.path() + "/own", "datalayer/linked/a.json"},
      {dir.path() + "/own", "datalayer/file.json"},
  };
  FakeClient client;
  for (const Case& c : cases) {
    // Declared before the helper in each round, so that it is destroyed after it.
    SystemFor helperSystem(c.base);
    PersistenceHelper helper(helperSystem);
    helper.setDatalayerClient(&client);
    EXPECT_EQ(helper.saveJson("{}", c.path), DL_INVALID_VALUE) << c.base << " " << c.path;
    EXPECT_EQ(lastError().code, PST_ERR_REALPATH) << c.path;
    EXPECT_NE(lastError().detail.find("link"), std::string::npos) << lastError().detail;
    std::string json;
    // The read only has to fail; which result it gives is left open, unlike for the write above.
    EXPECT_NE(helper.loadJson(c.path, json), DL_OK) << c.path;
  }
  // Not even a datalayer folder may turn up here, so a save that made its folders through the link
  // before refusing would fail the test too.
  EXPECT_TRUE(std::filesystem::is_empty(victim + "/solutions/activeConfiguration"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/elsewhere"));
  // The real base still takes its files.
  SystemFor ownSystem(dir.path() + "/own");
  PersistenceHelper own(ownSystem);
  own.setDatalayerClient(&client);
  EXPECT_EQ(own.saveJson("{}", "datalayer/b.json"), DL_OK);
}

// The checks pass, then a local user swaps a folder on the way for a link
// before the file is opened: nothing may be read, written or removed
// through that link.
TEST(PersistenceLinkTest, AFolderSwappedForALinkAfterTheCheckLeadsNowhere) {
  // One store operation and the folder to be swapped while it runs; an empty `swapped` stands for
  // the base folder itself. Whatever `run` gets back from the store it writes below `outside`,
  // where the scan at the end of each round looks for the victim's data.
  struct Case {
    const char* name;
    const char* swapped;  // below the shared data folder
    std::function<DlResult(PersistenceHelper&, const std::string& outside)> run;
  };
  // The "save typed" case captures this by reference, so it has to live as long as the list of
  // cases.
  const Variant value = makeParam("solutions/x");
  const std::vector<Case> cases = {
      {"saveJson", "solutions/activeConfiguration/datalayer",
       [](PersistenceHelper& h, const std::string&) { return h.saveJson("{}", "datalayer/a.json"); }},
      {"saveJson base", "",
       [](PersistenceHelper& h, const std::string&) { return h.saveJson("{}", "datalayer/a.json"); }},
      {"save typed", "solutions/activeConfiguration/datalayer",
       [&value](PersistenceHelper& h, const std::string&) { return h.save(value, paramType(), "t", "datalayer/a"); }},
      {"saveFile", "solutions/activeConfiguration",
       [](PersistenceHelper& h, const std::string& outside) {
         writeFile(outside + "/source", "new");
         return h.saveFile("datalayer/a.json", outside + "/source");
       }},
      {"loadJson", "solutions/activeConfiguration/datalayer",
       [](PersistenceHelper& h, const std::string& outside) {
         std::string json;
         // The text is written out whatever the result is, so content handed over along with an
         // error is found as well.
         const DlResult r = h.loadJson("datalayer/a.json", json);
         writeFile(outside + "/read", json);
         return r;
       }},
      {"loadFile", "solutions/activeConfiguration/datalayer",
       [](PersistenceHelper& h, const std::string& outside) {
         return h.loadFile(outside + "/read", "datalayer/a.json");
       }},
      {"deleteFile", "solutions",
       [](PersistenceHelper& h, const std::string&) { return h.deleteFile("datalayer/a.json"); }},
      {"saveDirectory", "solutions/activeConfiguration/datalayer",
       [](PersistenceHelper& h, const std::string& outside) {
         writeFile(outside + "/tree/f", "new");
         return h.saveDirectory("datalayer/tree", outside + "/tree");
       }},
      {"loadDirectory", "solutions/activeConfiguration",
       [](PersistenceHelper& h, const std::string& outside) {
         return h.loadDirectory(outside + "/read", "datalayer");
       }},
      {"deleteDirectory", "solutions/activeConfiguration",
       [](PersistenceHelper& h, const std::string&) { return h.deleteDirectory("datalayer"); }},
      {"browseDirectory", "solutions/activeConfiguration",
       [](PersistenceHelper& h, const std::string& outside) {
         std::vector<std::string> names;
         // Each name found becomes a file of that name, so a listing that had reached the victim's
         // folder would leave a file called "secret" in outside/read.
         const DlResult r = h.browseDirectory("datalayer", true, names);
         for (const auto& name : names) {
           writeFile(outside + "/read/" + std::filesystem::path(name).filename().string(), name);
         }
         return r;
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string base = dir.path() + "/own";
    const std::string victim = dir.path() + "/victim";
    const std::string outside = dir.path() + "/outside";
    const std::string inner = "/solutions/activeConfiguration/datalayer";
    // Both trees have the same layout, so the path that led to the store's own a.json leads to the
    // victim's once the swap is done.
    for (const std::string& tree : {base, victim}) {
      std::filesystem::create_directories(tree + inner);
    }
    std::filesystem::create_directories(outside);
    writeFile(base + inner + "/a.json", "{\"own\": 1}");
    writeFile(victim + inner + "/a.json", "{\"victim\": 1}");
    writeFile(victim + inner + "/secret", "victim");
    // The victim's tree mirrors the swapped folder's place, so that the
    // path leads to its file once the link is in.
    const std::string swapped = c.swapped[0] == '\0' ? base : base + "/" + c.swapped;
    const std::string target = c.swapped[0] == '\0' ? victim : victim + "/" + c.swapped;
    bool swappedIn = false;
    // Swaps once, at the first checked path that lies in the datalayer folder; other paths pass
    // untouched. For deleteFile, own/solutions is renamed to own/solutions.moved and a link to
    // victim/solutions takes its place, so the path just checked now names the victim's a.json.
    g_pathChecked = [&](const std::string& path) {
      if (swappedIn || path.find(inner) == std::string::npos) {
        return;
      }
      swappedIn = ::rename(swapped.c_str(), (swapped + ".moved").c_str()) == 0 &&
                  ::symlink(target.c_str(), swapped.c_str()) == 0;
    };
    FakeClient client;
    SystemFor system(base);
    PersistenceHelper helper(system);
    helper.setDatalayerClient(&client);
    EXPECT_NE(c.run(helper, outside), DL_OK) << c.name;
    // The function holds references to locals of this round, so it must be gone before they are.
    g_pathChecked = nullptr;
    // Without this a case could pass because the swap never took place and the operation failed
    // for some other reason.
    EXPECT_TRUE(swappedIn) << c.name;
    EXPECT_NE(lastError().detail.find("link"), std::string::npos) << c.name << ": " << lastError().detail;
    // The listing includes temporary files, so it shows a leftover of a broken-off write as well
    // as a removed file. The next line shows that the content was not replaced.
    EXPECT_EQ(namesOnDisk(victim + inner), (std::vector<std::string>{"a.json", "secret"})) << c.name;
    EXPECT_EQ(readFile(victim + inner + "/a.json"), "{\"victim\": 1}") << c.name;
    // Nothing of the victim's came out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside)) {
      // Folders have no text to read, but their names are still checked below.
      const std::string text = entry.is_regular_file() ? readFile(entry.path().string()) : std::string();
      EXPECT_EQ(text.find("victim"), std::string::npos) << c.name << ": " << entry.path();
      EXPECT_NE(entry.path().filename().string(), "secret") << c.name;
    }
  }
}

TEST(PersistenceLinkTest, AFolderCopiedOutOfTheStoreLeavesItsLinksBehind) {
  TempDir dir;
  const std::string root = dir.path() + "/solutions/activeConfiguration/";
  writeFile(dir.path() + "/victim/secret", "victim");
  writeFile(root + "tree/own", "own");
  std::filesystem::create_directories(root + "tree/sub");
  // One link to a file at the top of the tree and one to a folder a level down, so the copy has to
  // leave out both kinds at both depths.
  ASSERT_EQ(::symlink((dir.path() + "/victim/secret").c_str(), (root + "tree/file-link").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/victim").c_str(), (root + "tree/sub/folder-link").c_str()), 0);
  FakeClient client;
  SystemFor helperSystem(dir.path());
  PersistenceHelper helper(helperSystem);
  helper.setDatalayerClient(&client);
  ASSERT_EQ(helper.loadDirectory(dir.path() + "/out", "tree"), DL_OK) << lastError().detail;
  // The folder sub is still copied although its only entry was a link; it arrives empty.
  EXPECT_EQ(namesOnDisk(dir.path() + "/out"), (std::vector<std::string>{"own", "sub"}));
  EXPECT_TRUE(namesOnDisk(dir.path() + "/out/sub").empty());
  // Deleting the tree removes the links, not what they point to.
  ASSERT_EQ(helper.deleteDirectory("tree"), DL_OK) << lastError().detail;
  EXPECT_FALSE(std::filesystem::exists(root + "tree"));
  EXPECT_EQ(readFile(dir.path() + "/victim/secret"), "victim");
}

TEST(PersistenceLinkTest, FoldersMadeBelowTheBaseAreNotOpenToOthersUnderAnOpenUmask) {
  TempDir dir;
  FakeClient client;
  SystemFor helperSystem(dir.path());
  PersistenceHelper helper(helperSystem);
  helper.setDatalayerClient(&client);
  // With the umask at 0 the folders show the very mode they were made with. Under a umask of 027 a
  // folder asked for with 0777 would come out as 0750 as well and hide the difference. The mask
  // belongs to the whole process, so it is put back before an assertion can leave the test.
  const mode_t previous = ::umask(0);
  const DlResult saved = helper.saveJson("{}", "deep/er/a.json");
  ::umask(previous);
  ASSERT_EQ(saved, DL_OK) << lastError().detail;
  // The save has to make all four levels, and each one is checked, not just the last.
  for (const char* folder : {"/solutions", "/solutions/activeConfiguration", "/solutions/activeConfiguration/deep",
                             "/solutions/activeConfiguration/deep/er"}) {
    EXPECT_EQ(modeOf(dir.path() + folder), 0750u) << folder;
  }
}

TEST_F(PathRuleTest, WorkingDirectoryPathsOutsideTheRootCreateNothing) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(10);
    }
    std::string bfbs;
    std::string version;
    // "./made/a.json" resolves to a place below the base folder but outside
    // solutions/activeConfiguration, so it is refused. The refusal must also come before any
    // folder is made for it.
    const bool refused = sut.getPersistenceHeader("./made/a.json", bfbs, version) == DlResult(DL_INVALID_VALUE) &&
                         lastError().code == PST_ERR_REALPATH;
    ::_exit(refused && !FileSystemHelper::dirExists(dir.path() + "/made") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PathRuleTest, RequestPathsStayInsideTheirConfigurationFolder) {
  PersistenceHelper helper(system);
  struct Case {
    std::string folder;
    std::string relative;
    bool accepted;
    std::string out;
  };
  // Two limits apply: the folder must stay below the base, and the relative path must stay inside
  // that folder. From solutions/other, "a/../../b.json" ends at solutions/b.json, still below the
  // base but outside the folder, so it is refused. An empty folder leaves the field out of the
  // parameter, which selects the root.
  const std::vector<Case> cases = {
      {"", "datalayer/x.json", true, root() + "datalayer/x.json"},
      {"solutions/other", "a/b.json", true, base() + "solutions/other/a/b.json"},
      {base() + "solutions/other", "a.json", true, base() + "solutions/other/a.json"},
      {"solutions/other", "a/../../b.json", false, ""},
      {"solutions/other", "x/../y.json", true, base() + "solutions/other/y.json"},
      {"../../etc", "passwd", false, ""},
      {"/etc", "passwd", false, ""},
      {"", "../escape.json", false, ""},
      {"", ".hidden", false, ""},
      {"solutions/other", "/abs", false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    const DlResult r = helper.getAbsolutePath(makeParam(c.folder), c.relative, out);
    // Read as a signed number, a negative result is a failure and the rest are successes, so this
    // checks the outcome without tying the test to one error code.
    EXPECT_EQ(static_cast<int32_t>(r) >= 0, c.accepted) << c.folder << " | " << c.relative;
    if (c.accepted) {
      EXPECT_EQ(out, c.out);
    } else {
      EXPECT_TRUE(static_cast<int32_t>(r) < 0);
    }
  }
}

// A name no folder can hold is no refusal of the path rule: the write fails
// where the file is made, the read where it is opened, a browse finds no
// folder.
TEST(PersistenceLongPathTest, ANameTooLongFailsWhereTheFileIsMadeOrRead) {
  TempDir dir;
  SystemFor system(dir.path());
  PersistenceHelper helper(system);
  FakeClient client;
  helper.setDatalayerClient(&client);
  // Linux file systems commonly limit a single name to 255 bytes, so 300 letters are too many,
  // while the whole path is still far below the usual path limit.
  const std::string tooLong = "datalayer/" + std::string(300, 'n') + ".json";
  // Write and read give different results but record the same error, PST_ERR_OPEN_FILE.
  // PST_ERR_REALPATH would mean that the path rule had turned the name down.
  EXPECT_EQ(helper.saveJson("{}", tooLong), DL_CREATION_FAILED);
  EXPECT_EQ(lastError().code, PST_ERR_OPEN_FILE) << lastError().detail;
  std::string json;
  EXPECT_EQ(helper.loadJson(tooLong, json), DL_INVALID_VALUE);
  EXPECT_EQ(lastError().code, PST_ERR_OPEN_FILE) << lastError().detail;
  std::vector<std::string> names;
  EXPECT_EQ(helper.browseDirectory("datalayer/" + std::string(300, 'n'), false, names), DL_INVALID_VALUE);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace persistence_test
