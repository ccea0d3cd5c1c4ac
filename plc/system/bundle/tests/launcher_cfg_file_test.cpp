#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher.h"
#include "launcher_test_access.h"
#include "test_support.h"

namespace plc::system {
namespace {

using test::JournalCapture;
using test::LauncherTestAccess;
using test::TempDir;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FixedCores : public common::systemhandler::ICpuCores {
 public:
  common::systemhandler::CpuCoreSet iec, group;
  common::systemhandler::CpuCoreSet getIecCores() const override { return iec; }
  common::systemhandler::CpuCoreSet getTaskGroupCores() const override { return group; }
};

class LauncherCfgFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LauncherTestAccess::setSnapData(launcher, "/snap/data");
    LauncherTestAccess::setSnapCommon(launcher, "/snap/common");
    LauncherTestAccess::setRootPath(launcher, "/root/path/");
    launcher.cpuCoreInterfaceAdded(&cores);
    LauncherTestAccess::setNetworkInterfaces({});
  }
  TempDir dir;
  JournalCapture journal;
  FixedCores cores;
  Launcher launcher;
};

struct PatchCase {
  const char* templateValue;
  const char* expected;
};

TEST_F(LauncherCfgFileTest, EachLabelIsReplacedOnceInTheTablesOrder) {
  const PatchCase cases[] = {
      {"@SNAP_COMMON@/plc", "/snap/common/plc"},
      {"@SNAP_DATA@/a:@SNAP_DATA@/b", "/snap/data/a:@SNAP_DATA@/b"},
      {"@APP_DATA_PLC_RT@|@SNAP_COMMON@|@SNAP_DATA@", "/root/path/plc/run/linux-gcc-aarch64|/snap/common|/snap/data"},
      {"@SNAP_DATA@@SNAP_DATA@@SNAP_COMMON@", "/snap/data@SNAP_DATA@/snap/common"},
      {"@UNKNOWN@", "@UNKNOWN@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateValue);
    std::string tmpl = dir.write("template.cfg", std::string("[Paths]\nValue=") + c.templateValue + "\n");
    std::string app = dir.write("app.cfg", "[paths]\nvalue=user\n");
    ASSERT_EQ(PLC_S_OK, launcher.mergeCfgFileWithTemplate(app, tmpl));
    EXPECT_EQ(app, LauncherTestAccess::activePlcCfgFile(launcher));
    bool hasLabel = std::string(c.templateValue).find("@SNAP") != std::string::npos ||
                    std::string(c.templateValue).find("@APP") != std::string::npos;
    // An unpatched entry keeps the user's value.
    EXPECT_EQ(hasLabel ? std::string("\n[paths]\nvalue=") + c.expected + "\n\n\n" : "[paths]\nvalue=user\n",
              readFile(app));
  }
}

// The persistence service gives the root with its separator; nothing is
// inserted after it.
TEST_F(LauncherCfgFileTest, TheRuntimeDataPathFollowsTheRootDirectly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/root/path/", "/root/path/plc/run/linux-gcc-aarch64"},
      {"/root/path", "/root/pathplc/run/linux-gcc-aarch64"},
  };
  for (const auto& [root, expected] : cases) {
    LauncherTestAccess::setRootPath(launcher, root);
    EXPECT_EQ(expected, LauncherTestAccess::runtimeDataPath(launcher)) << root;
  }
}

TEST_F(LauncherCfgFileTest, MergeAddsMissingSectionsKeepsUserEntriesAndWritesTheListedForm) {
  std::string tmpl = dir.write("template.cfg",
                               "[SysFile]\nFilePath=@SNAP_COMMON@/files\nPlain=template\n"
                               "[CmpNew]\nA=\"quoted value\"\nB=\n");
  std::string app = dir.write("app.cfg",
                              "; a comment\n[SysFile]\n  FilePath = old   \nPlain=mine\nUserKey=Kept Case\n");
  ASSERT_EQ(PLC_S_OK, launcher.mergeCfgFileWithTemplate(app, tmpl));
  EXPECT_EQ(
      "\n[sysfile]\nfilepath=/snap/common/files\nplain=mine\nuserkey=Kept Case\n\n"
      "\n[cmpnew]\na=quoted value\nb=\n\n\n",
      readFile(app));
  EXPECT_TRUE(journal.contains("Key 'sysfile:filepath': patch 'old' to '/snap/common/files'"));
  EXPECT_TRUE(journal.contains("App cfg file: write new section 'cmpnew'"));
}

TEST_F(LauncherCfgFileTest, NothingChangedLeavesTheFileByteForByteAndStillSetsTheActiveFile) {
  std::string tmpl = dir.write("template.cfg", "[SysFile]\nFilePath=@SNAP_COMMON@/files\nPlain=template\n");
  const std::string original = "; keep me\n[SysFile]\nFilePath = /snap/common/files\nPlain = MINE\n";
  std::string app = dir.write("app.cfg", original);
  cores.iec.cores = {1};
  ASSERT_EQ(PLC_S_OK, launcher.updateCfgFile(app, tmpl));
  EXPECT_EQ(original, readFile(app));
  EXPECT_EQ(app, LauncherTestAccess::activePlcCfgFile(launcher));
  EXPECT_TRUE(journal.contains("No network interfaces available"));
}

TEST_F(LauncherCfgFileTest, CoreSetsAreWrittenOnlyWhenTheIecEntryExistsAndDiffers) {
  cores.iec.cores = {3, 1, 2};
  cores.group.cores = {3, 2};
  std::string app = dir.write("app.cfg",
                              "[SysCpuMultiCore]\nIecCoreSet={0}\nTaskGroup.1.CoreSet={7}\n"
                              "TaskGroup.5.CoreSet={1}\nBindProcess.CoreID=2\n");
  ASSERT_EQ(PLC_S_OK, launcher.writeMultiCoreSettingsToCfgFile(app));
  ASSERT_EQ(PLC_S_OK, launcher.writeCheckMultiCoreCfgFile(app));
  EXPECT_EQ("\n[syscpumulticore]\nieccoreset={1,2,3}\ntaskgroup.1.coreset={2}\ntaskgroup.5.coreset={2}\n\n\n",
            readFile(app));

  const std::string withoutIec = "[SysCpuMultiCore]\nTaskGroup.1.CoreSet={7}\n";
  std::string other = dir.write("other.cfg", withoutIec);
  ASSERT_EQ(PLC_S_OK, launcher.writeCheckMultiCoreCfgFile(other));
  EXPECT_EQ(withoutIec, readFile(other));

  cores.iec.cores = {};
  cores.group.cores = {};
  std::string empty = dir.write("empty.cfg", "[SysCpuMultiCore]\nIecCoreSet={1}\nTaskGroup.2.CoreSet={7}\n");
  ASSERT_EQ(PLC_S_OK, launcher.writeCheckMultiCoreCfgFile(empty));
  EXPECT_EQ("\n[syscpumulticore]\nieccoreset={}\ntaskgroup.2.coreset={0}\n\n\n", readFile(empty));
}

TEST_F(LauncherCfgFileTest, WithoutTheCoreServiceTheCoreSetsAreNotGuessed) {
  launcher.cpuCoreInterfaceAdded(nullptr);
  const std::string text = "[SysCpuMultiCore]\nIecCoreSet={1}\n";
  std::string app = dir.write("app.cfg", text);
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.writeCheckMultiCoreCfgFile(app));
  EXPECT_EQ(text, readFile(app));
}

TEST_F(LauncherCfgFileTest, InterfacesReplaceTheListedAdapters) {
  LauncherTestAccess::setNetworkInterfaces({"eth0", "eth1"});
  std::string app = dir.write("app.cfg",
                              "[SysSocket]\nAdapter.0.Name=a\nAdapter.0.EnableSetIpAndMask=0\n"
                              "Adapter.1.Name=b\nAdapter.2.Name=c\nAdapter.2.EnableSetIpAndMask=1\n");
  ASSERT_EQ(PLC_S_OK, launcher.writeSysSockSettingsToCfgFile(app));
  std::string text = readFile(app);
  EXPECT_NE(std::string::npos, text.find("adapter.0.name=eth0\n"));
  EXPECT_NE(std::string::npos, text.find("adapter.1.name=eth1\n"));
  EXPECT_NE(std::string::npos, text.find("adapter.0.enablesetipandmask=1\n"));
  EXPECT_NE(std::string::npos, text.find("adapter.1.enablesetipandmask=1\n"));
  EXPECT_EQ(std::string::npos, text.find("adapter.2"));
  EXPECT_TRUE(journal.contains("Available network interfaces: eth0, eth1, "));

  // The same list again writes nothing.
  const std::string same = readFile(app) + "; a comment that a rewrite would drop\n";
  std::ofstream(app) << same;
  ASSERT_EQ(PLC_S_OK, launcher.writeSysSockSettingsToCfgFile(app));
  EXPECT_EQ(same, readFile(app));

  // A file without the section receives it.
  std::string bare = dir.write("bare.cfg", "[Other]\nx=1\n");
  ASSERT_EQ(PLC_S_OK, launcher.writeSysSockSettingsToCfgFile(bare));
  EXPECT_NE(std::string::npos, readFile(bare).find("[syssocket]\nadapter.0.name=eth0\n"));
}

TEST_F(LauncherCfgFileTest, MalformedFilesAnswerSubsystemErrorTraceTheParseErrorAndWriteNothing) {
  const std::string bad = "[SysFile]\nthis line has no equals sign\n";
  std::string good = dir.write("good.cfg", "[SysFile]\nFilePath=@SNAP_COMMON@\n");
  std::string broken = dir.write("broken.cfg", bad);
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.mergeCfgFileWithTemplate(broken, good));
  EXPECT_EQ(bad, readFile(broken));
  EXPECT_TRUE(journal.contains("Error on parsing of primary application PLC configuration file"));
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.mergeCfgFileWithTemplate(good, broken));
  EXPECT_TRUE(journal.contains("Error on parsing of primary template PLC configuration file"));
  EXPECT_EQ(PLC_E_SUBSYSTEM, launcher.updateCfgFile(good, dir.path() + "/missing.cfg"));
  for (auto step : {&Launcher::writeMultiCoreSettingsToCfgFile, &Launcher::writeCheckMultiCoreCfgFile,
                    &Launcher::writeSysSockSettingsToCfgFile})
    EXPECT_EQ(PLC_E_SUBSYSTEM, (launcher.*step)(broken));
  EXPECT_EQ(bad, readFile(broken));
  EXPECT_TRUE(journal.contains("Parse error in PLC configuration '/plc_sysint.cfg': 'iniparser: syntax error"));
}

TEST_F(LauncherCfgFileTest, ALongParseMessageIsTracedWhole) {
  std::string longText(300, 'x');
  EXPECT_EQ(0, Launcher::traceParseError("%s", longText.c_str()));
  // The journal splits long records; the text must arrive in full.
  size_t xs = 0;
  for (const auto& m : journal.messages()) xs += static_cast<size_t>(std::count(m.begin(), m.end(), 'x'));
  EXPECT_EQ(longText.size(), xs);
  EXPECT_TRUE(journal.contains("Parse error in PLC configuration '/plc_sysint.cfg': 'xxx"));
}

TEST_F(LauncherCfgFileTest, ADirectoryWhereTheFileBelongsCannotBeOpenedAndLeavesNoTemporary) {
  std::string tmpl = dir.write("template.cfg", "[New]\nKey=1\n");
  std::string app = dir.path() + "/app.cfg";
  ASSERT_EQ(0, ::mkdir(app.c_str(), 0755));  // read as empty, cannot be opened for writing
  EXPECT_EQ(PLC_E_SYSTEM, launcher.mergeCfgFileWithTemplate(app, tmpl));
  EXPECT_TRUE(LauncherTestAccess::activePlcCfgFile(launcher).empty());
  EXPECT_TRUE(journal.contains("Can't open application configuration file '" + app + "'"));
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(2u, entries);
}

TEST_F(LauncherCfgFileTest, AFileThatCannotBeWrittenIsKeptAndClearsTheActiveFile) {
  std::string tmpl = dir.write("template.cfg", "[New]\nKey=1\n");
  std::string app = dir.write("app.cfg", "[Old]\nx=1\n");
  ASSERT_EQ(0, ::chmod(app.c_str(), 0444));
  if (::access(app.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore the mode";
  EXPECT_EQ(PLC_E_SYSTEM, launcher.mergeCfgFileWithTemplate(app, tmpl));
  EXPECT_TRUE(LauncherTestAccess::activePlcCfgFile(launcher).empty());
  EXPECT_TRUE(journal.contains("Can't open application configuration file '" + app + "'"));
  EXPECT_EQ("[Old]\nx=1\n", readFile(app));
}

// A folder the process may not write still lets it write the file there.
TEST_F(LauncherCfgFileTest, AWritableFileInAFolderWithoutWriteAccessIsRewrittenInPlace) {
  std::string tmpl = dir.write("template.cfg", "[New]\nKey=1\n");
  std::string sub = dir.path() + "/ro";
  ASSERT_EQ(0, ::mkdir(sub.c_str(), 0755));
  std::string app = sub + "/app.cfg";
  std::ofstream(app) << "[Old]\nx=1\n";
  ::chmod(sub.c_str(), 0555);
  if (::access(sub.c_str(), W_OK) == 0) {
    ::chmod(sub.c_str(), 0755);
    GTEST_SKIP() << "running with rights that ignore the mode";
  }
  EXPECT_EQ(PLC_S_OK, launcher.mergeCfgFileWithTemplate(app, tmpl));
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(app, LauncherTestAccess::activePlcCfgFile(launcher));
  EXPECT_EQ("\n[old]\nx=1\n\n\n[new]\nkey=1\n\n\n", readFile(app));
}

// A write that fails part of the way (here at the file size limit) keeps
// the previous file whole; rewritten in place it would be cut short.
TEST_F(LauncherCfgFileTest, AWriteThatFailsPartOfTheWayKeepsThePreviousFile) {
  std::string entries = "[New]\n";
  for (int i = 0; i < 20; ++i) entries += "Key" + std::to_string(i) + "=" + std::string(100, 'v') + "\n";
  std::string tmpl = dir.write("template.cfg", entries);
  std::string app = dir.write("app.cfg", "[Old]\nx=1\n");
  struct rlimit previous {};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &previous));
  struct rlimit small = previous;
  small.rlim_cur = 64;
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  const PlcStatus status = launcher.mergeCfgFileWithTemplate(app, tmpl);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(PLC_E_SUBSYSTEM, status);
  EXPECT_TRUE(journal.contains("Error while closing application configuration file '" + app + "'"));
  EXPECT_EQ("[Old]\nx=1\n", readFile(app));
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.exists() ? 1 : 0;
  EXPECT_EQ(2u, files);
}

}  // namespace
}  // namespace plc::system
