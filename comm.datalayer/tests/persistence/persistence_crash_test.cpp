// A saving process killed at random points never leaves a broken file:
// every file is one of the versions written, and the value loads. What it
// leaves of its temporary files is never listed and goes with the next
// save into the folder.

#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <random>
#include <set>

#include "persistence_test_util.h"

namespace persistence_test {
namespace {

using FileList = PersistenceHelper::FileList;

constexpr const char* kTypeName = "comm/datalayer/persistence_param.bfbs";
constexpr int kRounds = 25;
constexpr unsigned kSeed = 20261219;
constexpr int kVersions = 5;

// Versions differ in length, so that a torn write shows.
std::string versionText(int version) { return std::string(static_cast<size_t>(40 + version * 300), 'a' + version); }

// The kinds of file below the root and every content each may have.
struct Expected {
  std::set<std::string> stable;   // stable/cfg.json: one type, changing values
  std::set<std::string> mixed;    // mixed/cfg.json: alternating types
  std::set<std::string> bfbs;     // mixed/bfbs/t.bfbs
  std::set<std::string> text;     // text/t.json: plain JSON texts
  std::set<std::string> copy;     // copy/c: file copies
};

Variant alternateType(int version) {
  return version % 2 == 0 ? paramType() : builtinType(IFlatbufferJson::SCHEMA_SCOPES);
}

Variant alternateValue(int version) {
  if (version % 2 == 0) {
    return makeParam(versionText(version));
  }
  // An empty scopes table is a valid value of that type.
  flatbuffers::FlatBufferBuilder builder;
  const auto start = builder.StartTable();
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Every folder saveVersion writes into.
constexpr const char* kFolders[] = {"stable", "mixed", "mixed/bfbs", "text", "copy"};

size_t countTemporaries(const std::string& folder) {
  const auto names = namesOnDisk(folder);
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), looksTemporary));
}

void saveVersion(PersistenceHelper& helper, const std::string& sources, int version) {
  EXPECT_EQ(helper.save(makeParam(versionText(version)), paramType(), kTypeName, "stable/cfg.json"), DL_OK);
  EXPECT_EQ(helper.save(alternateValue(version), alternateType(version), "t", "mixed/cfg.json"), DL_OK);
  EXPECT_EQ(helper.saveJson("{\"v\": \"" + versionText(version) + "\"}", "text/t"), DL_OK);
  EXPECT_EQ(helper.saveFile("copy/c", sources + "/" + std::to_string(version)), DL_OK);
}

TEST(PersistenceCrashTest, KilledSaverLeavesOldOrNewFilesThatLoad) {
  TempDir reference;
  TempDir sources;
  FakeClient client;
  Expected expected;
  {
    // The exact content of every version, written once undisturbed.
    SystemFor system(reference.path());
    PersistenceHelper helper(system);
    helper.setDatalayerClient(&client);
    const std::string root = reference.path() + "/solutions/activeConfiguration/";
    for (int v = 0; v < kVersions; ++v) {
      writeFile(sources.path() + "/" + std::to_string(v), versionText(v) + "copy");
      saveVersion(helper, sources.path(), v);
      expected.stable.insert(readFile(root + "stable/cfg.json"));
      expected.mixed.insert(readFile(root + "mixed/cfg.json"));
      expected.bfbs.insert(readFile(root + "mixed/bfbs/t.bfbs"));
      expected.text.insert(readFile(root + "text/t.json"));
      expected.copy.insert(readFile(root + "copy/c"));
    }
  }
  ASSERT_EQ(expected.stable.size(), static_cast<size_t>(kVersions));
  ASSERT_EQ(expected.bfbs.size(), 2u);

  TempDir dir;
  const std::string root = dir.path() + "/solutions/activeConfiguration/";
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  int killedMidway = 0;
  size_t leftovers = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int delay = delayUs(random);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FakeClient childClient;
      SystemFor system(dir.path());
      PersistenceHelper helper(system);
      helper.setDatalayerClient(&childClient);
      for (int v = 0;; v = (v + 1) % kVersions) {
        saveVersion(helper, sources.path(), v);
      }
    }
    ::usleep(static_cast<useconds_t>(delay));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    killedMidway += WIFSIGNALED(status) ? 1 : 0;

    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " us");
    const auto check = [](const std::string& path, const std::set<std::string>& allowed) {
      if (FileSystemHelper::fileExists(path)) {
        EXPECT_EQ(allowed.count(readFile(path)), 1u) << path << " holds a torn write";
      }
    };
    check(root + "stable/cfg.json", expected.stable);
    check(root + "mixed/cfg.json", expected.mixed);
    check(root + "mixed/bfbs/t.bfbs", expected.bfbs);
    check(root + "text/t.json", expected.text);
    check(root + "copy/c", expected.copy);

    SystemFor system(dir.path());

    PersistenceHelper helper(system);
    helper.setDatalayerClient(&client);
    if (FileSystemHelper::fileExists(root + "stable/cfg.json")) {
      Variant value;
      Variant type;
      ASSERT_EQ(helper.load("stable/cfg.json", value, type), DL_OK) << lastError().detail;
      EXPECT_EQ(paramPath(value).size() % 300, 40u);
    }

    for (const char* folder : kFolders) {
      leftovers += countTemporaries(root + folder);
      FileList listed;
      if (helper.browseDirectory(folder, true, listed) == DL_OK) {
        for (const auto& entry : listed) {
          EXPECT_FALSE(looksTemporary(entry)) << entry << " listed";
        }
      }
    }
    // The next save into each folder removes what the killed saver left.
    // A binary companion is only rewritten when its type changes, so one
    // version of each type is saved (even and odd versions differ in type).
    const int even = 2 * (round % 2);
    saveVersion(helper, sources.path(), even);
    saveVersion(helper, sources.path(), even + 1);
    for (const char* folder : kFolders) {
      EXPECT_EQ(countTemporaries(root + folder), 0u) << folder;
    }
  }
  EXPECT_EQ(killedMidway, kRounds);
  std::cout << "[          ] temporary files left by killed savers: " << leftovers << std::endl;
}

TEST(PersistenceCrashTest, TemporaryFileOfALiveSaverIsNeitherListedNorRemoved) {
  TempDir dir;
  FakeClient client;
  SystemFor system(dir.path());
  PersistenceHelper helper(system);
  helper.setDatalayerClient(&client);
  const std::string root = dir.path() + "/solutions/activeConfiguration/";
  ASSERT_EQ(helper.saveJson("{\"v\": 1}", "text/t"), DL_OK);

  LiveChild saver;
  const std::string inFlight = temporaryName("t.json", saver.pid(), 0);
  writeFile(root + "text/" + inFlight, "{\"v\": ");
  FileList listed;
  ASSERT_EQ(helper.browseDirectory("text", true, listed), DL_OK);
  EXPECT_EQ(listed, FileList{"text/t.json"});
  listed.clear();
  ASSERT_EQ(helper.browseDirectory("text", true, ".*", listed), DL_OK);
  EXPECT_EQ(listed, FileList{"text/t.json"});

  ASSERT_EQ(helper.saveJson("{\"v\": 2}", "text/t"), DL_OK);
  ASSERT_EQ(helper.saveJson("{\"v\": 3}", "text/u"), DL_OK);
  EXPECT_EQ(readFile(root + "text/" + inFlight), "{\"v\": ");
  listed.clear();
  ASSERT_EQ(helper.browseDirectory("text", false, listed), DL_OK);
  EXPECT_EQ(listed, (FileList{"text/t.json", "text/u.json"}));
}

}  // namespace
}  // namespace persistence_test
