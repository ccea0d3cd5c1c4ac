// The host's command line: the default base folder and who may reach the
// ipc endpoints.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "host_options.h"

namespace platform::host {
namespace {

// Sets or clears environment variables for the life of the object.
class Env {
 public:
  // The old value is copied before anything is changed, because the pointer from getenv may no
  // longer hold after setenv. An absent value removes the variable, while an empty one sets it to
  // the empty text; the cases below need both.
  Env(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back what the constructor found, so a variable that was unset before is unset again and
  // not left empty.
  ~Env() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(HostOptionsTest, DefaultBaseFolderIsAPrivateOneNeverTheSharedTemporaryFolder) {
  using V = std::optional<std::string>;
  struct Case {
    V snap, runtime, state, home;
    std::string expected;
  };
  // Each row drops the best source left by the one before. The first two places are taken as they
  // are; the other two get a part appended, so "/st" becomes "/st/datalayer" and "/home/h" becomes
  // "/home/h/.local/state/datalayer".
  const std::vector<Case> cases = {
      {"/snap/data", "/run/user/0", "/st", "/home/h", "/snap/data"},
      {V(), "/run/user/0", "/st", "/home/h", "/run/user/0"},
      {"", "", "/st", "/home/h", "/st/datalayer"},
      {V(), V(), V(), "/home/h", "/home/h/.local/state/datalayer"},
  };
  for (const Case& c : cases) {
    // These objects live to the end of the round, so every check below sees the same environment,
    // and it is restored before the next row.
    Env snap("SNAP_DATA", c.snap), runtime("XDG_RUNTIME_DIR", c.runtime), state("XDG_STATE_HOME", c.state),
        home("HOME", c.home);
    EXPECT_EQ(defaultBaseDir(), c.expected);
    // A client made with that folder looks for the host's endpoints there,
    // unless SNAP_DATA is set (also empty): then below SNAP_DATA.
    comm::datalayer::DatalayerSystem placed(c.expected);
    comm::datalayer::Factory factory(&placed, nullptr,
                                     placed.getBrokerBindNode(comm::datalayer::BindNode::BASE_PATH));
    EXPECT_EQ(factory.findRemote("ipc://", true),
              "ipc://" + (c.snap ? *c.snap : c.expected) + "/.datalayer/frontend/2069");
    HostOptions options;
    std::string error;
    const char* argv[] = {"datalayer_host"};
    ASSERT_TRUE(parseHostOptions(1, argv, options, error)) << error;
    EXPECT_EQ(options.baseDir, c.expected);
    EXPECT_FALSE(options.baseDirGiven);
  }
  // With none of the four variables set, the folder depends on the system the test runs on, so
  // only its beginning and a part of it are checked.
  Env snap("SNAP_DATA", V()), runtime("XDG_RUNTIME_DIR", V()), state("XDG_STATE_HOME", V()), home("HOME", V());
  const std::string fallback = defaultBaseDir();
  // rfind with position 0 can match only at the start: "/tmp/x" is caught, "/a/tmp" is not.
  EXPECT_EQ(fallback.rfind("/tmp", 0), std::string::npos) << fallback;
  EXPECT_NE(fallback.find("/.local/state/datalayer"), std::string::npos) << fallback;
}

TEST(HostOptionsTest, EndpointModeGroupAndTrustedServiceUsers) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    uint32_t mode;
    int64_t group;
    std::vector<uint32_t> users;
  };
  // The mode text is octal with or without a leading zero: "640" gives 0640. "0778" fails because
  // 8 is no octal digit, and "1777" because it goes beyond 0777. Without options the mode is 0660
  // and the group -1. Groups and users may be names or numbers; "root" is expected to resolve to
  // 0.
  const std::vector<Case> cases = {
      {{}, true, 0660, -1, {}},
      {{"--ipc-mode", "0777"}, true, 0777, -1, {}},
      {{"--ipc-mode", "640", "--ipc-group", "0"}, true, 0640, 0, {}},
      {{"--ipc-group", "root"}, true, 0660, 0, {}},
      {{"--token-service-user", "root", "--token-service-user", "4242"}, true, 0660, -1, {0, 4242}},
      {{"--ipc-mode", "0778"}, false, 0, 0, {}},
      {{"--ipc-mode", "1777"}, false, 0, 0, {}},
      {{"--ipc-mode", "-1"}, false, 0, 0, {}},
      {{"--ipc-mode"}, false, 0, 0, {}},
      {{"--ipc-group", "no-such-group-here"}, false, 0, 0, {}},
      {{"--token-service-user", "no-such-user-here"}, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"datalayer_host"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    HostOptions options;
    std::string error;
    const std::string what = c.args.empty() ? "(none)" : std::string(c.args[0]) + " ...";
    ASSERT_EQ(parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok) << what;
    // A refused row is done once a reason was given; its mode, group and users are only fillers
    // and are not compared.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << what;
      continue;
    }
    EXPECT_EQ(options.ipcMode, c.mode) << what;
    EXPECT_EQ(options.ipcGroup, c.group) << what;
    EXPECT_EQ(options.tokenServiceUsers, c.users) << what;
  }
}

// Bundles find their data folders in the environment; an empty value
// counts as unset, a set one is never replaced.
TEST(HostOptionsTest, SnapFoldersDefaultBelowTheBaseFolder) {
  using V = std::optional<std::string>;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    V data, common;
    Pairs expected;
  };
  // The expected pairs hold just the variables still to be set, so with "/d" given SNAP_DATA is
  // absent from the list. The comparison is one of vectors, so SNAP_DATA has to come before
  // SNAP_COMMON.
  const std::vector<Case> cases = {
      {V(), V(), {{"SNAP_DATA", "/b/data"}, {"SNAP_COMMON", "/b/common"}}},
      {"", "", {{"SNAP_DATA", "/b/data"}, {"SNAP_COMMON", "/b/common"}}},
      {"/d", V(), {{"SNAP_COMMON", "/b/common"}}},
      {V(), "/c", {{"SNAP_DATA", "/b/data"}}},
      {"/d", "/c", {}},
  };
  for (const Case& c : cases) {
    Env data("SNAP_DATA", c.data), common("SNAP_COMMON", c.common);
    EXPECT_EQ(snapEnvironmentDefaults("/b"), c.expected) << c.data.value_or("(unset)") << " " << c.common.value_or("(unset)");
  }
}

// Every option the parser takes is in the synopsis and has a line of its own.
TEST(HostOptionsTest, HelpListsEveryOption) {
  // Each entry starts with the option and adds a valid value where it takes one. The list is kept
  // by hand: a new option is checked against the help only once it is added here.
  const std::vector<std::vector<const char*>> accepted = {
      {"--help"}, {"--config", "f.json"}, {"--base-dir", "/b"}, {"--ipc-mode", "0660"}, {"--ipc-group", "0"},
      {"--token-service-user", "0"}, {"--frontend-port", "1"}, {"--backend-port", "2"}, {"--no-token-check"},
      {"--ready-node", "a/b"}, {"--ready-wait-ms", "10"}};
  const std::string usage = hostUsage();
  // The synopsis ends where the first option line of its own begins, so a match in it cannot come
  // from the detailed list.
  const std::string synopsis = usage.substr(0, usage.find("\n  --"));
  for (const auto& args : accepted) {
    std::vector<const char*> argv = {"datalayer_host"};
    argv.insert(argv.end(), args.begin(), args.end());
    HostOptions options;
    std::string error;
    ASSERT_TRUE(parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
    const std::string option = args.front();
    EXPECT_NE(synopsis.find("[" + option), std::string::npos) << option;
    EXPECT_NE(usage.find("\n  " + option), std::string::npos) << option;
  }
}

// The help names every place the base folder is taken from, in order.
TEST(HostOptionsTest, HelpNamesTheBaseFolderRule) {
  const std::string usage = hostUsage();
  size_t at = 0;
  for (const char* place : {"$SNAP_DATA", "$XDG_RUNTIME_DIR", "$XDG_STATE_HOME/datalayer", "~/.local/state/datalayer"}) {
    // The search goes on from the previous find, so a place named too early in the text is not
    // found.
    const size_t found = usage.find(place, at);
    ASSERT_NE(found, std::string::npos) << place;
    at = found;
  }
}

TEST(HostOptionsTest, ReadyNodesInOrderAndTheirWait) {
  using Node = HostOptions::ReadyNode;
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::vector<Node> nodes;
    uint32_t waitMs;
  };
  // The text is split at the first "=": "a=b=c" is node "a" with value "b=c". "a=" stores an empty
  // value, whereas no "=" at all stores none. 4294967296 is 2 to the power of 32, one more than
  // uint32_t holds, and has to be refused, not wrapped to 0.
  const std::vector<Case> cases = {
      {{}, true, {}, 60000},
      {{"--ready-node", "motion/state/opstate"}, true, {{"motion/state/opstate", std::nullopt}}, 60000},
      {{"--ready-node", "motion/state/opstate=Running"}, true, {{"motion/state/opstate", "Running"}}, 60000},
      {{"--ready-node", "a=b=c"}, true, {{"a", "b=c"}}, 60000},
      {{"--ready-node", "a="}, true, {{"a", ""}}, 60000},
      {{"--ready-node", "b/c", "--ready-wait-ms", "250", "--ready-node", "a"},
       true,
       {{"b/c", std::nullopt}, {"a", std::nullopt}},
       250},
      {{"--ready-wait-ms", "0"}, true, {}, 0},
      {{"--ready-node", ""}, false, {}, 0},
      {{"--ready-node", "=Running"}, false, {}, 0},
      {{"--ready-node"}, false, {}, 0},
      {{"--ready-wait-ms", "-5"}, false, {}, 0},
      {{"--ready-wait-ms", "1s"}, false, {}, 0},
      {{"--ready-wait-ms", "4294967296"}, false, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"datalayer_host"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    HostOptions options;
    std::string error;
    const std::string what = c.args.empty() ? "(none)" : std::string(c.args[0]) + " " + (c.args.size() > 1 ? c.args[1] : "");
    ASSERT_EQ(parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok) << what;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << what;
      continue;
    }
    EXPECT_EQ(options.readyNodes, c.nodes) << what;
    EXPECT_EQ(options.readyWaitMs, c.waitMs) << what;
  }
}

}  // namespace
}  // namespace platform::host
