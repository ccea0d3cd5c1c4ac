/*
 * These tests run a Launcher on a small bundle tree in temporary folders and check the returned
 * status, the files left on disk and the journal text. The fixture builds the tree and hands the
 * launcher its two roots, so prepareLogicEnvironment can run without start(). Tests alter the
 * bundle or the permanent root before a call or between two calls, the second call standing for a
 * later start. Journal messages pile up over a test, so it is cleared before a check that a
 * message is absent. The restore test replaces the persistence service with a table of functions
 * over a map.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "launcher.h"
#include "launcher_test_access.h"
#include "test_support.h"
#include "testing/build_path.h"

namespace plc::system {
namespace {

namespace fs = std::filesystem;
using test::JournalCapture;
using test::LauncherTestAccess;
using test::TempDir;

// A file that cannot be opened reads as an empty string, so tests that care about absence ask
// fs::exists instead.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Missing parent folders are created and an existing file is truncated. The stream is a temporary
// that closes at the end of the statement, so the text can be read back on the next line.
void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

class LauncherEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = dir.path() + "/bundle";
    snapData = dir.path() + "/snapdata";
    snapCommon = dir.path() + "/snapcommon";
    fs::create_directories(snapData);
    fs::create_directories(snapCommon);
    // The value holds a placeholder, so a merged copy can be told from a plain one.
    writeFile(bundle + "/plc/plc_sysint.cfg", "[SysFile]\nFilePath=@SNAP_COMMON@/files\n");
    writeFile(bundle + "/plc/sub/a.txt", "alpha");
    writeFile(bundle + "/plc/b.bin", std::string(3000, 'b'));
    // This value normally comes from start(), which these tests do not call. The merge puts it in
    // place of @SNAP_COMMON@.
    LauncherTestAccess::setSnapCommon(launcher, snapCommon);
    // Both roots are given without the "/plc" folder; the launcher appends it, as the expected
    // paths below show.
    launcher.setRootPathRevision(snapData.c_str());
    launcher.setRootPathPermanent(snapCommon.c_str());
    launcher.cpuCoreInterfaceAdded(&cores);
    // The list goes to the process-wide DatalayerClient instance and not to this launcher, so each
    // test sends its own empty list rather than rely on what ran before.
    LauncherTestAccess::setNetworkInterfaces({});
  }
  std::string root() const { return snapCommon + "/plc"; }

  // Empty core sets keep the result independent of the processor cores of the machine that runs
  // the tests.
  struct NoCores : common::systemhandler::ICpuCores {
    common::systemhandler::CpuCoreSet getIecCores() const override { return {}; }
    common::systemhandler::CpuCoreSet getTaskGroupCores() const override { return {}; }
  } cores;
  TempDir dir;
  JournalCapture journal;
  std::string bundle, snapData, snapCommon;
  // Declared last and so destroyed first, while the cores object it was given still exists.
  Launcher launcher;
};

TEST_F(LauncherEnvironmentTest, FirstStartCopiesTheTreeAndMergesSecondStartCopiesNothing) {
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(bundle));
  EXPECT_TRUE(fs::is_directory(snapData + "/plc"));
  EXPECT_TRUE(journal.contains("Directory '" + root() + "' created"));
  EXPECT_EQ("alpha", readFile(root() + "/sub/a.txt"));
  EXPECT_EQ(std::string(3000, 'b'), readFile(root() + "/b.bin"));
  // The merge writes only to the permanent root; the bundle's own file keeps its placeholder.
  EXPECT_EQ("[SysFile]\nFilePath=@SNAP_COMMON@/files\n", readFile(bundle + "/plc/plc_sysint.cfg"));
  // The merged form lowers section and key names but not values: "[SysFile]" becomes "[sysfile]"
  // and "FilePath=" becomes "filepath=". An empty line precedes the section and two follow the
  // entry.
  EXPECT_EQ("\n[sysfile]\nfilepath=" + snapCommon + "/files\n\n\n", readFile(root() + "/plc_sysint.cfg"));
  EXPECT_EQ(root() + "/plc_sysint.cfg", LauncherTestAccess::activePlcCfgFile(launcher));

  // Without this the copy messages of the first start would still be counted below.
  journal.clear();
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(bundle));
  EXPECT_EQ(0u, journal.count("Copy PLC file from"));
  EXPECT_TRUE(journal.contains("Directory '" + root() + "/sub' already exist"));
  EXPECT_TRUE(journal.contains("Parse PLC configuration file..."));
}

// The primary file is the one the bundle ships, wherever in its tree: a
// file of that name elsewhere in the permanent root is left as it is and
// not read.
TEST_F(LauncherEnvironmentTest, ThePrimaryFileIsWhereTheBundleShipsIt) {
  fs::remove(bundle + "/plc/plc_sysint.cfg");
  writeFile(bundle + "/plc/misc/plc_sysint.cfg", "[SysFile]\nFilePath=@SNAP_COMMON@/files\n");
  // The capital letters and the extra key would not both survive a merge, so an unchanged text
  // shows that the file was left alone.
  const std::string elsewhere = "[SysFile]\nFilePath=" + snapCommon + "/files\nMine=1\n";
  writeFile(root() + "/plc_sysint.cfg", elsewhere);
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(bundle));
  EXPECT_EQ(readFile(root() + "/plc_sysint.cfg"), elsewhere);
  EXPECT_EQ("\n[sysfile]\nfilepath=" + snapCommon + "/files\n\n\n", readFile(root() + "/misc/plc_sysint.cfg"));
  EXPECT_EQ(root() + "/misc/plc_sysint.cfg", LauncherTestAccess::activePlcCfgFile(launcher));
}

// A copy takes the source's permission bits as the creation mask leaves them.
TEST_F(LauncherEnvironmentTest, ACopyTakesTheSourceModeUnderTheCreationMask) {
  const std::string source = dir.path() + "/mode-source";
  writeFile(source, "x");
  // The mode is set explicitly because the mode writeFile leaves depends on the mask of the test
  // process.
  ASSERT_EQ(0, ::chmod(source.c_str(), 0664));
  // The expected mode is 0664 with the mask's bits cleared: 022 gives 0644, 002 clears nothing
  // that is set, and 077 gives 0600.
  struct Case {
    mode_t mask;
    mode_t expected;
  } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
  int index = 0;
  for (const Case& c : cases) {
    const std::string destination = dir.path() + "/mode-copy" + std::to_string(index++);
    // The mask belongs to the whole process. It is restored before the first ASSERT, because a
    // failing ASSERT leaves the function and later tests would inherit the changed mask.
    const mode_t previous = ::umask(c.mask);
    const PlcStatus status = launcher.copyFile(destination, source, true);
    ::umask(previous);
    ASSERT_EQ(PLC_S_OK, status);
    struct stat st {};
    ASSERT_EQ(0, ::stat(destination.c_str(), &st));
    EXPECT_EQ(c.expected, st.st_mode & 07777u) << std::oct << c.mask;
    EXPECT_EQ("x", readFile(destination));
  }
}

// The usual mask gives drwxr-xr-x; a permissive one never lets others
// write where the PLC runtime loads from.
TEST_F(LauncherEnvironmentTest, ANewDirectoryFollowsTheCreationMaskButIsNeverWritableByOthers) {
  // The expected mode is 0777 without the mask's bits and without write permission for group and
  // others. Mask 002 alone would leave 0775 and mask 000 would leave 0777, yet both cases expect
  // 0755.
  struct Case {
    mode_t mask;
    mode_t expected;
  } cases[] = {{022, 0755}, {077, 0700}, {027, 0750}, {002, 0755}, {000, 0755}};
  int index = 0;
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/made" + std::to_string(index++);
    const mode_t previous = ::umask(c.mask);
    const PlcStatus status = launcher.createSubdirectory(path);
    ::umask(previous);
    ASSERT_EQ(PLC_S_OK, status);
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(c.expected, st.st_mode & 07777u) << std::oct << c.mask;
  }
}

TEST_F(LauncherEnvironmentTest, HandEditedFilesAreOverwrittenThePrimaryFileNeverAndExtraFilesStay) {
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(bundle));
  writeFile(root() + "/sub/a.txt", "edited");
  // The edit has the original capitals, a resolved path and a key the bundle lacks, so overwriting
  // it or merging it again would change the text.
  writeFile(root() + "/plc_sysint.cfg", "[SysFile]\nFilePath=" + snapCommon + "/files\nMine=1\n");
  writeFile(root() + "/extra.txt", "mine");
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(bundle));
  EXPECT_EQ("alpha", readFile(root() + "/sub/a.txt"));
  EXPECT_EQ("[SysFile]\nFilePath=" + snapCommon + "/files\nMine=1\n", readFile(root() + "/plc_sysint.cfg"));
  EXPECT_EQ("mine", readFile(root() + "/extra.txt"));
}

TEST_F(LauncherEnvironmentTest, AFileWhereTheBundleHasADirectoryLeavesThatSubtreeOut) {
  fs::create_directories(root());
  // "sub" is a directory in the bundle, so the launcher finds a regular file where it needs a
  // folder. The status stays PLC_S_OK and only that subtree is missing.
  writeFile(root() + "/sub", "a file");
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(bundle));
  EXPECT_TRUE(journal.contains("Error while creating directory '" + root() + "/sub', a file with same name may exist"));
  EXPECT_EQ("a file", readFile(root() + "/sub"));
  EXPECT_TRUE(fs::exists(root() + "/b.bin"));
}

TEST_F(LauncherEnvironmentTest, ASymbolicLinkInTheBundleTreeFailsTheCopyList) {
  // The link points to a regular file of the same tree, so it is refused for being a link and not
  // for its target.
  fs::create_symlink(bundle + "/plc/b.bin", bundle + "/plc/sub/link");
  EXPECT_EQ(PLC_E_SYSTEM, launcher.prepareLogicEnvironment(bundle));
  EXPECT_TRUE(journal.contains("Error, can't evaluate type of file 'link'"));
  EXPECT_FALSE(fs::exists(root() + "/plc_sysint.cfg"));
}

TEST_F(LauncherEnvironmentTest, WithoutThePrimaryFileTheOtherFilesAreCopiedAndTheArgumentsRefused) {
  fs::remove(bundle + "/plc/plc_sysint.cfg");
  EXPECT_EQ(PLC_E_INVALID_ARGUMENTS, launcher.prepareLogicEnvironment(bundle));
  // The missing primary file does not hold back the others: they are in place although the call
  // returns an error.
  EXPECT_EQ("alpha", readFile(root() + "/sub/a.txt"));
  EXPECT_TRUE(journal.contains("Error could not find primary PLC configuration file '/plc_sysint.cfg'"));
}

TEST_F(LauncherEnvironmentTest, ARootThatIsAFileRefusesTheStart) {
  // SetUp made snapData a folder. It is rebuilt here with a regular file at the path of the
  // revision root, so that root cannot be created.
  fs::remove_all(snapData);
  writeFile(snapData + "/plc", "");
  EXPECT_EQ(PLC_E_CREATE_INSTANCE, launcher.prepareLogicEnvironment(bundle));
  EXPECT_TRUE(journal.contains("Create subdirectory '" + snapData + "/plc' failed with status"));
}

TEST_F(LauncherEnvironmentTest, CompareFilesEqual) {
  std::string d = dir.path();
  writeFile(d + "/x1", std::string(2048, 'x'));
  writeFile(d + "/x2", std::string(2048, 'x'));
  // Same size as x1 and different only in the last of 2048 bytes, so a comparison that stopped
  // early would call them equal.
  writeFile(d + "/y", std::string(2047, 'x') + "y");
  writeFile(d + "/short", "x");
  writeFile(d + "/e1", "");
  writeFile(d + "/e2", "");
  fs::create_directories(d + "/dir");
  // A missing path and a directory compare equal, since neither is a file with content. Either one
  // against a real file is unequal, even when that file is empty, as in "dir" against "e1".
  struct Case {
    const char* first;
    const char* second;
    bool equal;
  } cases[] = {{"x1", "x2", true},       {"x1", "y", false},       {"x1", "short", false}, {"e1", "e2", true},
               {"missing", "dir", true}, {"missing", "x1", false}, {"x1", "missing", false}, {"dir", "e1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    EXPECT_EQ(c.equal, Launcher::compareFilesEqual(d + "/" + c.first, d + "/" + c.second));
  }
}

TEST_F(LauncherEnvironmentTest, CopyFileKeepsModeReplacesAtomicallyAndKeepsTheOldFileWhenTheSourceIsMissing) {
  std::string d = dir.path() + "/copy";
  fs::create_directories(d);
  writeFile(d + "/src", "new");
  ::chmod((d + "/src").c_str(), 0640);
  writeFile(d + "/dst", "old");
  // Without the overwrite flag an existing destination is kept, and the call still reports
  // success.
  EXPECT_EQ(PLC_S_OK, Launcher::copyFile(d + "/dst", d + "/src", false));
  EXPECT_EQ("old", readFile(d + "/dst"));
  EXPECT_EQ(PLC_S_OK, Launcher::copyFile(d + "/dst", d + "/src", true));
  EXPECT_EQ("new", readFile(d + "/dst"));
  // The replaced file takes the source's 0640 and does not keep the mode of the old destination. A
  // mask of 022 leaves 0640 as it is.
  EXPECT_EQ(fs::perms(0640), fs::status(d + "/dst").permissions() & fs::perms::mask);
  EXPECT_EQ(PLC_E_SYSTEM, Launcher::copyFile(d + "/dst", d + "/absent", true));
  EXPECT_EQ("new", readFile(d + "/dst"));
  // Only src and dst may remain; a leftover temporary file in this folder would make the count 3.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(d)) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(2u, entries);
}

// A persistence table over a map of files.
struct FakePersistence {
  PersistenceHelperItf table{};
  std::string root;
  std::map<std::string, std::string> files;
  DLR_RESULT loadResult = DL_OK;
  DLR_RESULT deleteResult = DL_OK;
  DLR_RESULT rootResult = DL_OK;
  // One "source -> destination" entry for each load request, also for those that report failure.
  std::vector<std::string> loads;

  FakePersistence() {
    // The table's functions capture nothing and find the object through this handle, so a copy of
    // the object would still work on the original's data.
    table.handle = this;
    table.PST_getRootPath = [](PST_HANDLE h, std::string* out) -> DLR_RESULT {
      *out = static_cast<FakePersistence*>(h)->root;
      return static_cast<FakePersistence*>(h)->rootResult;
    };
    using test::requestPath;
    using comm::datalayer::Variant;
    table.PST_fileExists2 = [](PST_HANDLE h, const Variant* r, const std::string* p) {
      return static_cast<FakePersistence*>(h)->files.count(requestPath(r, p)) > 0;
    };
    // A load is only recorded; no file is written.
    table.PST_loadFile2 = [](PST_HANDLE h, const Variant* r, const std::string* dst,
                             const std::string* src) -> DLR_RESULT {
      auto* self = static_cast<FakePersistence*>(h);
      self->loads.push_back(requestPath(r, src) + " -> " + *dst);
      return self->loadResult;
    };
    table.PST_deleteFile2 = [](PST_HANDLE h, const Variant* r, const std::string* p) -> DLR_RESULT {
      auto* self = static_cast<FakePersistence*>(h);
      // A failing delete leaves the marker in the map, as a real failure would leave the file.
      if (self->deleteResult == DL_OK) self->files.erase(requestPath(r, p));
      return self->deleteResult;
    };
  }
};

TEST_F(LauncherEnvironmentTest, RestoreRequestCopiesAndDeletesTheMarkerBesideTheActiveConfiguration) {
  FakePersistence pst;
  launcher.cPersistenceHlpServiceAdded(&pst.table);
  // The launcher looks for the marker one level above this folder, in "solutions".
  pst.root = "/cfg/solutions/activeConfiguration/";
  const std::string marker = "/cfg/solutions/plc.restore.marker";

  // No marker means no request, which is a success and not an error.
  EXPECT_EQ(PLC_S_OK, launcher.checkIfRestoreOfRetainDataIsRequested());
  EXPECT_TRUE(journal.contains("'marker file not found: '" + marker + "'"));
  EXPECT_TRUE(pst.loads.empty());

  pst.files[marker] = "";
  EXPECT_EQ(PLC_S_OK, launcher.checkIfRestoreOfRetainDataIsRequested());
  ASSERT_EQ(1u, pst.loads.size());
  // The target is the active root, the runtime's data folder below it and the marker's own name.
  EXPECT_EQ(marker + " -> /cfg/solutions/activeConfiguration/plc/run/linux-gcc-aarch64/data/plc.restore.marker",
            pst.loads[0]);
  EXPECT_EQ(0u, pst.files.count(marker));

  pst.files[marker] = "";
  pst.deleteResult = DL_FAILED;
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.checkIfRestoreOfRetainDataIsRequested());
  EXPECT_EQ(1u, pst.files.count(marker));  // copied again next start
  pst.loadResult = DL_FAILED;
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.checkIfRestoreOfRetainDataIsRequested());
  EXPECT_TRUE(journal.contains("Failed to copy marker file ("));

  pst.root = "/cfg/other/";
  EXPECT_EQ(PLC_E_INVALID_ADDRESS, launcher.checkIfRestoreOfRetainDataIsRequested());
  EXPECT_TRUE(journal.contains("Solution directory not found in '/cfg/other/'"));

  // The root is valid again, so the failing query alone decides the result.
  pst.root = "/cfg/solutions/activeConfiguration/";
  pst.rootResult = DL_FAILED;
  journal.clear();
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.checkIfRestoreOfRetainDataIsRequested());
  EXPECT_TRUE(journal.contains("Failed to get active configuration path ('DL_FAILED')"));

  // Without the persistence the status is the whole answer.
  launcher.cPersistenceHlpServiceAdded(nullptr);
  journal.clear();
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.checkIfRestoreOfRetainDataIsRequested());
  EXPECT_FALSE(journal.contains("Failed to get active configuration path"));
}

TEST_F(LauncherEnvironmentTest, TheShippedTemplateLeavesNoLabelAndNamesTheDeviceFolders) {
  LauncherTestAccess::setSnapData(launcher, snapData);
  // Stands in for the root that start() gets from the persistence service.
  LauncherTestAccess::setRootPath(launcher, "/active/");
  ASSERT_EQ(PLC_S_OK, launcher.prepareLogicEnvironment(testing_support::buildPath(PLC_SYSINT_BUNDLE_SOURCE_ROOT)));
  std::string text = readFile(root() + "/misc/plc_sysint.cfg");
  // Labels are written between '@' signs, so one left in the text means a label without a value.
  EXPECT_EQ(std::string::npos, text.find('@'));
  EXPECT_NE(std::string::npos, text.find("[cmpapp]"));
  // The closing line break makes the match cover the whole value; a longer path would not match.
  EXPECT_NE(std::string::npos, text.find("filepath=/active/plc/run/linux-gcc-aarch64/data\n"));
  EXPECT_NE(std::string::npos, text.find("revisionpath=" + snapData + "/plc\n"));
  // The working folder and the device folder, whose misc folder holds the file.
  EXPECT_NE(std::string::npos, text.find("plc.path.root=/active/plc/run/linux-gcc-aarch64\n"));
  EXPECT_NE(std::string::npos, text.find("filepath.1=" + root() + "/misc\n"));
  EXPECT_EQ(root() + "/misc/plc_sysint.cfg", LauncherTestAccess::activePlcCfgFile(launcher));
}

}  // namespace
}  // namespace plc::system
