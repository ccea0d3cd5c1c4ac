/*
 * Pins down which configuration texts are accepted, what values they leave in HostConfig and what
 * the errors say. The parse tests pass text, an origin name and a folder directly, and the paths
 * they use need not exist. The last two tests work in a temporary folder, because
 * checkBundleFolders and readHostConfig look at the disk. Error checks search for a fragment of
 * the message, so the words around it may change without breaking them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fw_test_support.h"
#include "host_config.h"

namespace platform::host {
namespace {

TEST(HostConfigParse, FullConfigurationIsTaken) {
  HostConfig config;
  std::string error;
  ASSERT_TRUE(parseHostConfig(R"({
      "properties": {"app.snap.title": "Controller", "answer": 42, "flag": true},
      "datalayer": {"baseDir": "/var/x", "frontendPort": 12069, "backendPort": 0, "tokenCheck": false},
      "bundles": ["relative/a", "/absolute/b"]})",
                              "cfg.json", "/etc/host", config, error))
      << error;
  // Properties are kept as text whatever their JSON type: the number 42 becomes "42" and true
  // becomes "true".
  EXPECT_EQ(config.properties.at("app.snap.title"), "Controller");
  EXPECT_EQ(config.properties.at("answer"), "42");
  EXPECT_EQ(config.properties.at("flag"), "true");
  EXPECT_EQ(config.baseDir, "/var/x");
  EXPECT_EQ(config.frontendPort, 12069u);
  // Port 0 has to arrive as a set value, since an unset optional would not compare equal to 0. The
  // same holds for tokenCheck and false below.
  EXPECT_EQ(config.backendPort, 0u);
  EXPECT_EQ(config.tokenCheck, false);
  // The relative entry gets the configuration's folder in front, the absolute one is unchanged,
  // and the order of the list is kept.
  EXPECT_EQ(config.bundles, (std::vector<std::string>{"/etc/host/relative/a", "/absolute/b"}));
}

// The bounds of what peers make the host keep are settings of the file;
// a bound of 0 would refuse everything and is no setting.
TEST(HostConfigParse, WatchlistAndRetainBoundsAreTakenAndZeroIsRefused) {
  HostConfig config;
  std::string error;
  // Each bound has a different number, so a value stored in the wrong field would show.
  ASSERT_TRUE(parseHostConfig(R"({"datalayer": {"watchlistMaxCount": 3, "watchlistMaxItems": 40,
                                                "watchlistMaxItemBytes": 5000, "retainMaxBytesPerOwner": 1024,
                                                "forwardMaxCount": 2, "reverseConnectionMaxCount": 1}})",
                              "cfg.json", "/etc", config, error))
      << error;
  EXPECT_EQ(config.watchlistMaxCount, 3u);
  EXPECT_EQ(config.watchlistMaxItems, 40u);
  EXPECT_EQ(config.watchlistMaxItemBytes, 5000u);
  EXPECT_EQ(config.retainMaxBytesPerOwner, 1024u);
  EXPECT_EQ(config.forwardMaxCount, 2u);
  EXPECT_EQ(config.reverseConnectionMaxCount, 1u);
  HostConfig unset;
  ASSERT_TRUE(parseHostConfig("{}", "cfg.json", "/etc", unset, error)) << error;
  // A bound that is not given stays unset rather than becoming 0, which leaves the choice to the
  // data layer.
  EXPECT_FALSE(unset.watchlistMaxCount.has_value());
  // Each key is tried alone, as in {"datalayer": {"forwardMaxCount": 0}}, so a refusal can only
  // come from that key. The message itself is not compared.
  for (const char* key : {"watchlistMaxCount", "watchlistMaxItems", "watchlistMaxItemBytes", "retainMaxBytesPerOwner",
                          "forwardMaxCount", "reverseConnectionMaxCount"}) {
    HostConfig refused;
    EXPECT_FALSE(parseHostConfig(std::string(R"({"datalayer": {")") + key + R"(": 0}})", "cfg.json", "/etc", refused,
                                 error))
        << key;
  }
}

// The embedded text goes through the same parser as a file, so a build whose default configuration
// is malformed or has an unknown key fails here.
TEST(HostConfigParse, EmptyObjectAndTheEmbeddedDefaultAreValid) {
  HostConfig config;
  std::string error;
  EXPECT_TRUE(parseHostConfig("{}", "cfg.json", "", config, error)) << error;
  EXPECT_TRUE(parseHostConfig(embeddedDefaultConfig(), "embedded", "", config, error)) << error;
}

TEST(HostConfigParse, BadConfigurationsNameTheFileAndTheEntry) {
  // Entries that begin with "cfg.json:" also check that the origin leads the message. List
  // positions count from 0: in ["a", 3] the bad entry is bundles[1].
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{\"bundles\": [", "cfg.json: not valid JSON"},
      {"[]", "cfg.json: the configuration must be a JSON object"},
      {R"({"bundle": []})", "cfg.json: unknown key \"bundle\""},
      {R"({"datalayer": {"port": 1}})", "cfg.json: datalayer: unknown key \"port\""},
      {R"({"datalayer": {"frontendPort": 70000}})", "\"frontendPort\" must be a port number"},
      {R"({"datalayer": {"backendPort": -1}})", "\"backendPort\" must be a port number"},
      {R"({"datalayer": {"tokenCheck": "no"}})", "\"tokenCheck\" must be true or false"},
      {R"({"datalayer": {"baseDir": ""}})", "\"baseDir\" must be a non-empty text"},
      {R"({"datalayer": []})", "datalayer must be an object"},
      {R"({"properties": {"a": [1]}})", "property \"a\" must be a text"},
      {R"({"properties": []})", "\"properties\" must be an object"},
      {R"({"bundles": "a"})", "\"bundles\" must be a list"},
      {R"({"bundles": ["a", 3]})", "cfg.json: bundles[1] must be a non-empty folder name"},
      {R"({"bundles": [""]})", "bundles[0] must be a non-empty folder name"},
  };
  // A fresh config and error for each case keep one case from passing on what another left behind.
  for (const auto& c : cases) {
    HostConfig config;
    std::string error;
    EXPECT_FALSE(parseHostConfig(c.text, "cfg.json", "/etc", config, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
  }
}

// A relative bundle folder is taken below the configuration's folder and
// must stay there; a folder elsewhere is named by its absolute path.
TEST(HostConfigParse, RelativeBundleFoldersThatClimbOutAreRefused) {
  // What counts is whether the path climbs above its start at some step, not where it ends.
  // "a/../../b" goes down one, up two and is refused; "a/../b" only returns to the start and is
  // accepted. "..a" is an ordinary name, and the rule does not apply to absolute paths.
  const struct {
    const char* entry;
    bool accepted;
  } cases[] = {
      {"../../../../../tmp", false}, {"..", false},       {"a/../../b", false}, {"./../b", false},
      {"a/../b", true},              {"a/./b/..", true},  {"..a/b", true},      {"/tmp/../opt", true},
  };
  for (const auto& c : cases) {
    HostConfig config;
    std::string error;
    const std::string text = std::string(R"({"bundles": [")") + c.entry + R"("]})";
    EXPECT_EQ(parseHostConfig(text, "cfg.json", "/etc/host", config, error), c.accepted) << c.entry;
    if (!c.accepted) {
      // The message repeats the entry as it was written, not the resolved path.
      EXPECT_NE(error.find(std::string("cfg.json: bundles[0] ") + c.entry + " leaves the folder of the configuration"),
                std::string::npos)
          << error;
    }
  }
}

TEST(HostConfigFolders, MissingFilesDuplicatesAndFilesAreRefused) {
  fw::test::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/a");
  // The alias has a different path but leads to the same folder, so comparing names alone would
  // miss the duplicate.
  std::filesystem::create_symlink(dir.path() + "/a", dir.path() + "/alias");
  fw::test::writeFile(dir.path() + "/file", "x");
  const struct {
    std::vector<std::string> bundles;
    const char* expected;
  } cases[] = {
      {{dir.path() + "/absent"}, "cfg.json: bundles[0] " },
      {{dir.path() + "/a", dir.path() + "/file"}, "bundles[1] "},
      {{dir.path() + "/a", dir.path() + "/alias"}, "is the same bundle as bundles[0]"},
  };
  for (const auto& c : cases) {
    HostConfig config;
    // The list is filled in directly, without the parser, so only the folder check can refuse it.
    config.bundles = c.bundles;
    std::string error;
    EXPECT_FALSE(checkBundleFolders(config, "cfg.json", error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  // Counter-check: folder a passes on its own, so the refusals above come from the entries beside
  // it.
  HostConfig fine;
  fine.bundles = {dir.path() + "/a"};
  std::string error;
  EXPECT_TRUE(checkBundleFolders(fine, "cfg.json", error)) << error;
}

// Folder b is never created, yet reading succeeds: whether bundle folders exist is left to
// checkBundleFolders.
TEST(HostConfigRead, RelativeFoldersAreTakenFromTheFilesFolder) {
  fw::test::TempDir dir;
  fw::test::writeFile(dir.path() + "/host.json", R"({"bundles": ["b"]})");
  HostConfig config;
  std::string error;
  ASSERT_TRUE(readHostConfig(dir.path() + "/host.json", config, error)) << error;
  EXPECT_EQ(config.bundles, std::vector<std::string>{dir.path() + "/b"});
  EXPECT_FALSE(readHostConfig(dir.path() + "/absent.json", config, error));
  EXPECT_NE(error.find("absent.json: cannot be opened"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::host
