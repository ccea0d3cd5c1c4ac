// The host program as a child process with a configuration of toy bundles,
// its own base directory and free ports.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <cstring>
#include <functional>
#include <set>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "fw_test_support.h"
#include "testing/free_port.h"
#include "testing/mapped_memories.h"
#include "testing/build_path.h"

// Runs the host as a real child process and judges it from outside: by its output lines, error
// text, exit status, sockets and shared memories. HostProcess spawns the program and collects both
// streams; a test starts it, mostly reads until the line "ready", acts on it over ipc or TCP and
// then calls finish. The fixtures write the configuration into a temporary folder that is normally
// also the base folder. The index of a line in the collected output stands for its order in time.
// The child gets this process's environment, so changes to it must come before start.
extern char** environ;

namespace platform::host {
namespace {

using testing_support::freeTcpPort;

// Owns one child and the reading ends of its two pipes. Output is taken in only while readUntil or
// finish runs, so lines(), position() and errors() show what was read so far. Use an object for
// one start: a second would overwrite the process id and descriptors.
class HostProcess {
 public:
  // Covers a test that returned early from a failed assertion. finish and killHard set m_pid to -1
  // once the child is reaped, so no signal goes to a number the system may have given to another
  // process.
  ~HostProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_err >= 0) close(m_err);
  }

  bool start(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // With a wrapper the spawned program is the wrapper, and the host's path becomes one of its
    // arguments: prlimit, its options, "--", the host, the host's options. posix_spawn does not
    // search PATH, so the first entry has to be a path.
    std::vector<std::string> all = m_wrapper;
    all.push_back(testing_support::buildPath(HOST_PROGRAM));
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must not change until the spawn is done.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, all.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its writing ends, or the pipes would never report a hang-up after
    // the child has ended.
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
    return spawned == 0;
  }

  // Standard output up to the line `until` (or the end of the output).
  bool readUntil(const std::string& until, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (std::find(m_lines.begin(), m_lines.end(), until) != m_lines.end()) return true;
      pollfd items[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
      // The short wait lets the loop look at its deadline even when the host prints nothing.
      if (poll(items, 2, 100) <= 0) continue;
      bool open = false;
      for (int i = 0; i < 2; ++i) {
        // A hang-up leads to a read as well, because text written before the child ended may still
        // be in the pipe.
        if ((items[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        char chunk[4096];
        const ssize_t got = read(items[i].fd, chunk, sizeof chunk);
        if (got <= 0) continue;
        open = true;
        (i == 0 ? m_outText : m_errText).append(chunk, static_cast<size_t>(got));
      }
      size_t newline;
      // Only finished lines move on: "ab\ncd" adds the line "ab" and leaves "cd" until its newline
      // arrives.
      while ((newline = m_outText.find('\n')) != std::string::npos) {
        m_lines.push_back(m_outText.substr(0, newline));
        m_outText.erase(0, newline + 1);
      }
      // The end is reached only when both streams hung up and this round brought no text;
      // otherwise another round fetches the rest.
      if (!open && (items[0].revents & POLLHUP) != 0 && (items[1].revents & POLLHUP) != 0) break;
    }
    // The last round may have added lines after the search at the top of the loop, so they are
    // searched once more.
    return std::find(m_lines.begin(), m_lines.end(), until) != m_lines.end();
  }

  // Exit status after SIGTERM (or without a signal), -1 when it had to be
  // killed.
  int finish(bool terminate, int timeoutMs = 15000) {
    if (terminate) kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      // Waiting for a line that is not expected keeps the pipes drained for 20 ms at a time. A
      // host that prints a lot on its way down would otherwise block on a full pipe and never
      // exit.
      readUntil("\x01never", 20);
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        // Fetches what the host wrote between the last read and its exit, such as the final
        // "bundle stopped" lines.
        readUntil("\x01never", 200);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  const std::vector<std::string>& lines() const { return m_lines; }
  // A program that runs the host with its arguments (such as prlimit and
  // its options); empty: the host itself.
  void wrapWith(std::vector<std::string> wrapper) { m_wrapper = std::move(wrapper); }
  // The port of a "listening <name> tcp://host:port" line; 0 when none.
  int tcpPort(const std::string& name) const {
    for (const std::string& line : m_lines) {
      if (line.rfind("listening " + name + " tcp://", 0) == 0) return std::atoi(line.c_str() + line.rfind(':') + 1);
    }
    return 0;
  }
  // The path of the "listening <name> ipc://..." line.
  std::string ipcPath(const std::string& name) const {
    const std::string prefix = "listening " + name + " ipc://";
    for (const std::string& line : m_lines) {
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return {};
  }
  pid_t pid() const { return m_pid; }
  // SIGKILL, as a crash or a power loss ends it: no clean-up of its own.
  void killHard() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  const std::string& errors() const { return m_errText; }
  // Index of the first line equal to `line`, counted from 0, or -1 when it has not been read.
  long position(const std::string& line) const {
    const auto found = std::find(m_lines.begin(), m_lines.end(), line);
    return found == m_lines.end() ? -1 : found - m_lines.begin();
  }

 private:
  std::vector<std::string> m_wrapper;
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  // Holds just the unfinished last line of standard output; m_errText keeps all of standard error.
  std::string m_outText;
  std::string m_errText;
  std::vector<std::string> m_lines;
};

class HostProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child inherits this environment, and the clients made in the tests look below SNAP_DATA
    // when it is set, not below the temporary folder.
    unsetenv("SNAP_DATA");
    m_provider = fw::test::layoutBundle(m_dir.path(), "provider", testing_support::buildPath(TOY_PROVIDER_LIB),
                                        "Bundle-SymbolicName: toy.provider\nBundle-Name: Toy Provider\n");
    m_consumer = fw::test::layoutBundle(m_dir.path(), "consumer", testing_support::buildPath(TOY_CONSUMER_LIB),
                                        "Bundle-SymbolicName: toy.consumer\nBundle-Name: Toy Consumer\n");
    m_broken = fw::test::layoutBundle(m_dir.path(), "broken", testing_support::buildPath(TOY_NO_ENTRY_LIB), "Bundle-SymbolicName: broken\n");
  }
  // `bundles` goes unchanged between the brackets of a JSON array, so the names need their quotes.
  // They are found relative to the folder of host.json. Each call overwrites that file and asks
  // for ports anew.
  std::string config(const std::string& bundles) {
    const std::string path = m_dir.path() + "/host.json";
    fw::test::writeFile(path, R"({"properties": {"app.snap.title": "Toy"}, "datalayer": {"baseDir": ")" + m_dir.path() +
                                  R"(", "frontendPort": )" + std::to_string(freeTcpPort()) +
                                  R"(, "backendPort": )" + std::to_string(freeTcpPort()) +
                                  R"(, "tokenCheck": false}, "bundles": [)" + bundles + "]}");
    return path;
  }

  fw::test::TempDir m_dir;
  std::string m_provider;
  std::string m_consumer;
  std::string m_broken;
  // Declared last and so destroyed first: the child is gone before the folder it works in.
  HostProcess m_host;
};

TEST_F(HostProcessTest, StartsTheBundlesReportsThemAndStopsThemInReverseOrder) {
  ASSERT_TRUE(m_host.start({"--config", config(R"("provider", "consumer")")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  EXPECT_GE(m_host.position("bundle started toy.provider " + m_provider), 0);
  EXPECT_GT(m_host.position("bundle started toy.consumer " + m_consumer),
            m_host.position("bundle started toy.provider " + m_provider));
  EXPECT_GE(m_host.position("component toy.consumer/toy.consumer started"), 0);
  EXPECT_GE(m_host.position("listening ipc frontend ipc://" + m_dir.path() + "/.datalayer/frontend/2069"), 0);
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
  const long consumerStop = m_host.position("consumer.stop");
  const long providerStop = m_host.position("provider.stop");
  // A missing line has position -1 and would count as earlier, so the consumer's is checked to be
  // there before the two are compared.
  EXPECT_GE(consumerStop, 0);
  EXPECT_LT(consumerStop, providerStop);
  EXPECT_LT(m_host.position("bundle stopped toy.consumer"), m_host.position("bundle stopped toy.provider"));
}

// Each report line once, whole and not empty; standard error carries none
// of them again (where a journal listens they go there as well).
TEST_F(HostProcessTest, ReportLinesAreWholeAndNotRepeatedOnStandardError) {
  ASSERT_TRUE(m_host.start({"--config", config(R"("provider", "consumer")")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
  // Without any line the loop below would check nothing and pass.
  ASSERT_FALSE(m_host.lines().empty());
  for (const std::string& line : m_host.lines()) {
    EXPECT_FALSE(line.empty());
    if (line.rfind("listening ", 0) == 0 || line.rfind("bundle ", 0) == 0) {
      EXPECT_EQ(m_host.errors().find(line), std::string::npos) << line;
      // Takes the text after the second space. "bundle started toy.provider /x/provider" leaves
      // "toy.provider /x/provider", which is cut at its first space, and standard error must not
      // contain 'toy.provider' in single quotes followed by a space.
      const std::string name = line.substr(line.find(' ', line.find(' ') + 1) + 1);
      EXPECT_EQ(m_host.errors().find("'" + name.substr(0, name.find(' ')) + "' "), std::string::npos) << line;
    }
  }
}

TEST_F(HostProcessTest, AComponentWithoutItsServicesIsReportedAsWaiting) {
  ASSERT_TRUE(m_host.start({"--config", config(R"("consumer")")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  EXPECT_GE(m_host.position("component toy.consumer/toy.consumer waiting for required services (missing toy.greeter "
                            "toy.counter toy::ISystemState)"),
            0);
  EXPECT_EQ(m_host.finish(true), 0);
  // Reported once, on standard output.
  EXPECT_EQ(m_host.errors().find("toy.consumer/toy.consumer waiting"), std::string::npos) << m_host.errors();
}

TEST_F(HostProcessTest, ABundleThatCannotBeLoadedStopsTheOthersAndExitsNonZero) {
  ASSERT_TRUE(m_host.start({"--config", config(R"("provider", "broken", "consumer")")}));
  // No signal is sent: the host has to stop the started provider and exit by itself. The consumer
  // comes after the broken bundle in the list, so it must not even be created.
  EXPECT_EQ(m_host.finish(false), 1);
  EXPECT_NE(m_host.errors().find("bundle " + m_dir.path() + "/broken cannot be started"), std::string::npos)
      << m_host.errors();
  EXPECT_NE(m_host.errors().find("has no entry point"), std::string::npos);
  EXPECT_GE(m_host.position("provider.stop"), 0);
  EXPECT_GE(m_host.position("bundle stopped toy.provider"), 0);
  EXPECT_EQ(m_host.position("consumer.create"), -1);
  EXPECT_EQ(m_host.position("ready"), -1);
}

TEST_F(HostProcessTest, BadConfigurationsExitNonZeroWithTheReasonBeforeAnythingStarts) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"{\"bundles\": [", "host.json: not valid JSON"},
      {R"({"bundles": ["absent"]})", "host.json: bundles[0] " + m_dir.path() + "/absent does not exist"},
      {R"({"bundles": ["provider", "provider"]})", "is the same bundle as bundles[0]"},
      {R"({"bundle": []})", "unknown key \"bundle\""},
      {R"({"bundles": ["../../../../../tmp"]})",
       "host.json: bundles[0] ../../../../../tmp leaves the folder of the configuration"},
  };
  for (const auto& c : cases) {
    fw::test::writeFile(m_dir.path() + "/host.json", c.text);
    HostProcess host;
    // These texts name no base folder, so it comes from the command line and not from the
    // environment of whoever runs the tests.
    ASSERT_TRUE(host.start({"--config", m_dir.path() + "/host.json", "--base-dir", m_dir.path()}));
    // Status 2 stands for a refused configuration; the tests where the start itself fails expect
    // 1.
    EXPECT_EQ(host.finish(false), 2) << c.text;
    EXPECT_NE(host.errors().find(c.expected), std::string::npos) << host.errors();
    EXPECT_TRUE(host.lines().empty()) << c.text;
  }
}

uint32_t modeOf(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself and not at its target. The value for a failure lies outside the
  // 07777 mask, so a missing folder cannot pass for one with the right mode.
  if (lstat(path.c_str(), &st) != 0) return 0xFFFFFFFF;
  return st.st_mode & 07777;
}

// A base folder that somebody else can change is refused before anything
// is made in it, with the folder and the fix named.
TEST_F(HostProcessTest, ABaseFolderOthersCanChangeIsRefusedWithTheFix) {
  // Not const, because the steps in the cases capture it by reference and use the value it has
  // when they run. The expected texts are built at once with this first value, so the cases below
  // another folder name `open` in theirs.
  std::string base = m_dir.path() + "/base";
  const std::string own = m_dir.path() + "/own";
  const std::string open = m_dir.path() + "/open";
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string expected;
    bool needsRoot;
  };
  const std::vector<Case> cases = {
      {"writable by all",
       [&] {
         mkdir(base.c_str(), 0700);
         // The mode given to mkdir is reduced by the umask; chmod sets it exactly.
         chmod(base.c_str(), 0777);
       },
       "base folder " + base + " can be written by others (mode 0777): chmod go-w " + base, false},
      {"writable by the group",
       [&] {
         mkdir(base.c_str(), 0700);
         chmod(base.c_str(), 0770);
       },
       "base folder " + base + " can be written by others (mode 0770)", false},
      {"a link to a folder of its own",
       [&] {
         mkdir(own.c_str(), 0700);
         if (symlink(own.c_str(), base.c_str()) != 0) ADD_FAILURE() << "symlink";
       },
       "base folder " + base + " is a link", false},
      {"another user's",
       [&] {
         mkdir(base.c_str(), 0700);
         if (chown(base.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
       },
       "base folder " + base + " belongs to user 65534, not to user 0 who runs the host", true},
      // Whoever can write into a parent can rename the base away and put
      // a host folder of his own in its place.
      {"below a folder writable by all",
       [&] {
         mkdir(open.c_str(), 0700);
         chmod(open.c_str(), 0777);
         mkdir((open + "/base").c_str(), 0700);
       },
       "base folder lies below " + open + ", which others can write (mode 0777", false},
      {"to be made below a folder writable by the group",
       [&] {
         mkdir(open.c_str(), 0700);
         chmod(open.c_str(), 0770);
       },
       "base folder lies below " + open + ", which others can write (mode 0770", false},
      {"below another user's folder",
       [&] {
         mkdir(open.c_str(), 0700);
         if (chown(open.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         mkdir((open + "/base").c_str(), 0700);
       },
       "base folder lies below " + open + ", which others can write (mode 0700, user 65534)", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    std::error_code ignored;
    // Each case starts from nothing. Removing a link leaves its target alone, so `own` is removed
    // separately.
    std::filesystem::remove_all(m_dir.path() + "/base", ignored);
    std::filesystem::remove_all(own, ignored);
    std::filesystem::remove_all(open, ignored);
    // The description decides the place: a case with "below" in it uses the folder inside `open`.
    // Rewording one can therefore change what it tests.
    base = std::string(c.what).find("below") != std::string::npos ? open + "/base" : m_dir.path() + "/base";
    c.make();
    HostProcess host;
    // The configuration names the temporary folder itself; the option takes precedence, so the
    // refusal concerns `base`.
    ASSERT_TRUE(host.start({"--config", config(""), "--base-dir", base}));
    EXPECT_EQ(host.finish(false), 1) << c.what;
    EXPECT_NE(host.errors().find(c.expected), std::string::npos) << c.what << ": " << host.errors();
    EXPECT_EQ(host.position("ready"), -1) << c.what;
    EXPECT_FALSE(std::filesystem::exists(base + "/.datalayer")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(base + "/common")) << c.what;
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_dir.path() + "/base", ignored);
  std::filesystem::remove_all(open, ignored);
  if (!root) GTEST_SKIP() << "the cases of another user's folders need root to make them; the others passed";
}

// The folders the host makes are closed to others whatever the umask it was
// started with.
TEST_F(HostProcessTest, FoldersTheHostMakesAreClosedToOthersUnderAnyUmask) {
  const std::string base = m_dir.path() + "/new/base";
  // The umask belongs to the whole process and is inherited at the spawn. It is restored right
  // after start, before an assertion can leave the test, which is why the result goes into a
  // variable first.
  const mode_t previous = umask(0);
  const bool started = m_host.start({"--config", config(""), "--base-dir", base});
  umask(previous);
  ASSERT_TRUE(started);
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  for (const std::string& folder : {m_dir.path() + "/new", base, base + "/data", base + "/common", base + "/.datalayer"}) {
    // With a umask of 0 nothing is masked out, so this is the mode the host itself chose: full
    // access for the owner, read and enter for the group, nothing for others.
    EXPECT_EQ(modeOf(folder), 0750u) << folder;
  }
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}

// The refusal of the broker names its cause; the host adds no guess of its
// own that contradicts it.
TEST_F(HostProcessTest, ABrokerRefusalIsReportedWithItsOwnCause) {
  const std::string elsewhere = m_dir.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // A link where the host expects its own folder makes the broker refuse without any other host
  // running.
  ASSERT_EQ(symlink(elsewhere.c_str(), (m_dir.path() + "/.datalayer").c_str()), 0);
  HostProcess refused;
  ASSERT_TRUE(refused.start({"--config", config("")}));
  EXPECT_EQ(refused.finish(false), 1);
  EXPECT_NE(refused.errors().find("data layer folder " + m_dir.path() + "/.datalayer refused"), std::string::npos)
      << refused.errors();
  EXPECT_NE(refused.errors().find("no broker could be started below " + m_dir.path()), std::string::npos)
      << refused.errors();
  EXPECT_EQ(refused.errors().find("another host"), std::string::npos) << refused.errors();
  // Removes only the link, so that the next host can make a real folder in its place.
  ASSERT_EQ(unlink((m_dir.path() + "/.datalayer").c_str()), 0);

  // Where another host does serve the base folder, that is the cause given.
  ASSERT_TRUE(m_host.start({"--config", config("")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  HostProcess second;
  // Both hosts use the same base folder, so this one is refused for the folder being served.
  ASSERT_TRUE(second.start({"--config", config("")}));
  EXPECT_EQ(second.finish(false), 1);
  EXPECT_NE(second.errors().find("no broker could be started below " + m_dir.path() + ": another host serves it"),
            std::string::npos)
      << second.errors();
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}

// On Linux, POSIX shared memories appear as files in /dev/shm, so the existence of a file there
// tells whether a memory is left.
size_t stillThere(const std::set<std::string>& names) {
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& name) {
    return std::filesystem::exists("/dev/shm/" + name);
  }));
}

// A host killed without a chance to clean up leaves its memories in the
// system; the next host on the same base folder removes them, so daily
// crashes do not fill the memory.
TEST_F(HostProcessTest, MemoriesOfKilledHostsAreRemovedByTheNextStart) {
  constexpr int kKills = 20;
  const std::string path = config("");
  // `last` holds the memories of the host killed most recently, `earlier` those of all hosts
  // before the running one. Names are only added to `earlier`, so a memory that came back later
  // would be noticed too.
  std::set<std::string> earlier;
  std::set<std::string> last;
  for (int i = 0; i < kKills; ++i) {
    HostProcess host;
    ASSERT_TRUE(host.start({"--config", path}));
    ASSERT_TRUE(host.readUntil("ready")) << host.errors();
    // What the earlier hosts left is gone once this one was ready.
    earlier.insert(last.begin(), last.end());
    // In the first round the set is empty; the check starts to count with the second host.
    EXPECT_EQ(stillThere(earlier), 0u) << "after kill " << i;
    // The names have to be taken while the host runs, since a killed process no longer maps
    // anything.
    last = testing_support::dataLayerMemoriesMappedBy(host.pid());
    EXPECT_FALSE(last.empty()) << "a host makes at least its retain area";
    host.killHard();
  }
  // Shows that a kill really leaves memories behind. Without this the zero counts would also hold
  // if the hosts had never left any.
  EXPECT_EQ(stillThere(last), last.size()) << "the last host killed left its memories until the next start";
  earlier.insert(last.begin(), last.end());
  ASSERT_TRUE(m_host.start({"--config", path}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  EXPECT_EQ(stillThere(earlier), 0u);
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}


// Plain TCP connections from one address and several, as a peer opens them
// without a handshake: what lies beyond a bound is closed by the host at
// once, the rest stays until the handshake time ends.
int tcpConnect(const char* from, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Whether the host ended the connection within `ms`; what it sent before
// (its greeting) is read and passed over.
bool closedByHost(int fd, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd item{fd, POLLIN, 0};
    // The time left is computed anew each round, so a host that keeps sending cannot stretch the
    // wait. Running out of time means the connection is still open.
    if (left.count() <= 0 || poll(&item, 1, static_cast<int>(left.count())) != 1) return false;
    char chunk[64];
    const ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // 0 is an orderly end, and an error such as a reset counts as closed too. EAGAIN and EINTR say
    // nothing about the connection and lead to another round.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

// The host's ipc frontend takes a connection and greets it.
bool ipcGreets(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof to.sun_path) return false;
  // The structure is zeroed and the path shorter than sun_path, so the copied text stays
  // terminated.
  std::memcpy(to.sun_path, path.c_str(), path.size());
  bool greeted = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    const unsigned char signature[10] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0x7F};
    pollfd item{fd, POLLIN, 0};
    char answer[16];
    // Any answer within five seconds counts; its content is not looked at. MSG_NOSIGNAL turns a
    // connection already closed by the host into an error, where SIGPIPE would end the test
    // program.
    greeted = send(fd, signature, sizeof signature, MSG_NOSIGNAL) == 10 && poll(&item, 1, 5000) == 1 &&
              recv(fd, answer, sizeof answer, 0) > 0;
  }
  close(fd);
  return greeted;
}

// Reads the limits that hold for the running process, not those it was started with. Empty when
// the process is gone.
std::string limitsLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Max open files", 0) == 0) return line;
  }
  return {};
}

class HostTcpBoundsTest : public HostProcessTest {
 protected:
  // `bounds` continues the JSON object after "tokenCheck", so it must be empty or begin with a
  // comma.
  std::string boundedConfig(const std::string& bounds) {
    const std::string path = m_dir.path() + "/bounded.json";
    fw::test::writeFile(path, R"({"datalayer": {"baseDir": ")" + m_dir.path() + R"(", "frontendPort": )" +
                                  std::to_string(freeTcpPort()) + R"(, "backendPort": )" +
                                  std::to_string(freeTcpPort()) + R"(, "tokenCheck": false)" + bounds + "}}");
    return path;
  }
  void TearDown() override {
    // Runs after a failed assertion as well, so each peer socket is put into m_peers as soon as it
    // is open.
    for (int fd : m_peers) close(fd);
  }
  std::vector<int> m_peers;
};

// Connections that never send a message are pending: bounded per address
// and in all apart from the sessions, the oldest closed for a newcomer.
TEST_F(HostTcpBoundsTest, PendingConnectionsBeyondTheBoundsPerAddressAndInAllAreClosedOldestFirst) {
  // The soft limit below the hard one, as a login shell leaves it.
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < 1024) GTEST_SKIP() << "the hard descriptor limit is too small to lower the soft one";
  // prlimit replaces itself with the host, so pid() is the host's and limitsLine shows its limits.
  // The soft limit starts at 512 and the hard one is unchanged, which leaves the host room to
  // raise it.
  m_host.wrapWith({"/usr/bin/prlimit", "--nofile=512:" + std::to_string(own.rlim_max), "--"});
  ASSERT_TRUE(m_host.start({"--config", boundedConfig(R"(, "tcpMaxPendingConnections": 12, "tcpMaxPendingPerAddress": 8,
                                                          "tcpMaxConnections": 12, "tcpMaxConnectionsPerAddress": 8,
                                                          "tcpHandshakeTimeoutMs": 120000)")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  const std::string limits = limitsLine(m_host.pid());
  EXPECT_NE(limits.find(std::to_string(own.rlim_max) + "                " + std::to_string(own.rlim_max)),
            std::string::npos)
      << "the soft limit is raised to the hard one: " << limits;
  const int port = m_host.tcpPort("tcp frontend");
  ASSERT_NE(port, 0);

  // 127.0.0.1 keeps its newest 8, then loses its oldest to 127.0.0.2 (4,
  // through the bound in all) and to 127.0.0.3 (3); 127.0.0.2 keeps its
  // newest 8.
  const struct {
    const char* from;
    int connections;
    // The kept ones add up to the bound in all: 1 + 8 + 3 = 12.
    int kept;
  } peers[] = {{"127.0.0.1", 20, 1}, {"127.0.0.2", 20, 8}, {"127.0.0.3", 3, 3}};
  std::vector<std::vector<int>> byPeer;
  for (const auto& peer : peers) {
    byPeer.emplace_back();
    for (int i = 0; i < peer.connections; ++i) {
      const int fd = tcpConnect(peer.from, port);
      ASSERT_GE(fd, 0) << peer.from;
      byPeer.back().push_back(fd);
      m_peers.push_back(fd);
    }
    // Each connection in turn, so that the order of acceptance is theirs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (size_t p = 0; p < byPeer.size(); ++p) {
    const auto& own = byPeer[p];
    const int closedOnes = peers[p].connections - peers[p].kept;
    for (int i = 0; i < peers[p].connections; ++i) {
      // A connection that should be closed gets a long wait, which ends as soon as it closes. One
      // that should stay uses up its whole wait, so that is short.
      const bool closed = closedByHost(own[static_cast<size_t>(i)], i < closedOnes ? 3000 : 200);
      EXPECT_EQ(closed, i < closedOnes) << peers[p].from << " connection " << i;
    }
  }
  EXPECT_TRUE(ipcGreets(m_host.ipcPath("ipc frontend")));

  // A newcomer still finds room, and the newest stay.
  const int again = tcpConnect("127.0.0.4", port);
  ASSERT_GE(again, 0);
  m_peers.push_back(again);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(closedByHost(again, 500));
  EXPECT_FALSE(closedByHost(byPeer[2].back(), 200));
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}

// A member of the host's group opens ipc connections without end and sends
// nothing, under a table of 1024 descriptors: the host closes the oldest
// pending ones, never runs out of descriptors, and its clients are served.
TEST_F(HostTcpBoundsTest, IdleIpcConnectionsOfAMemberNeitherEndTheHostNorKeepOutItsClients) {
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < 2048) GTEST_SKIP() << "the hard descriptor limit is too small for the attacker";
  rlimit raised = own;
  // The test itself needs 1500 sockets at once, so its own soft limit is raised first.
  raised.rlim_cur = std::max<rlim_t>(own.rlim_cur, 2048);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  // Here the hard limit is 1024 as well, so the host cannot escape the small table by raising the
  // soft one.
  m_host.wrapWith({"/usr/bin/prlimit", "--nofile=1024:1024", "--"});
  ASSERT_TRUE(m_host.start({"--config", boundedConfig("")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  const std::string path = m_host.ipcPath("ipc frontend");
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof to.sun_path);
  std::memcpy(to.sun_path, path.c_str(), path.size());
  int connected = 0;
  // More connections than the host has descriptors, so it can serve the clients below only by
  // closing some of them.
  for (int i = 0; i < 1500; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    m_peers.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) ++connected;
  }
  EXPECT_GT(connected, 950);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ipcGreets(path)) << i;
  // A client of the host's group is served meanwhile.
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  comm::datalayer::DatalayerSystem system(m_dir.path(), options);
  system.start(false);
  {
    // The inner block ends the client before the system whose factory made it is stopped.
    std::unique_ptr<comm::datalayer::IClient> client(system.factory()->createClient("ipc://"));
    comm::datalayer::Variant value;
    EXPECT_EQ(client->readSync("datalayer/nodes", &value, ""), comm::datalayer::DlResult(comm::datalayer::DL_OK));
  }
  system.stop(false);
  EXPECT_EQ(m_host.errors().find("Too many open files"), std::string::npos) << m_host.errors();
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}

TEST_F(HostTcpBoundsTest, AConnectionWithoutHandshakeIsClosedWhenItsTimeEnds) {
  ASSERT_TRUE(m_host.start({"--config", boundedConfig(R"(, "tcpHandshakeTimeoutMs": 300)")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  const int fd = tcpConnect("127.0.0.1", m_host.tcpPort("tcp backend"));
  ASSERT_GE(fd, 0);
  m_peers.push_back(fd);
  // The long wait is only an upper bound; the call returns as soon as the host closes, expected
  // after about 300 ms.
  EXPECT_TRUE(closedByHost(fd, 10000));
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}

// With a small table that TCP peers fill, the host refuses them and keeps
// descriptors for its local clients instead of ending.
TEST_F(HostTcpBoundsTest, AFullDescriptorTableRefusesTcpPeersAndKeepsTheHostAndItsIpcClients) {
  // The connection bounds below are far above what the test opens, so the table of 256 descriptors
  // is the limit that takes effect.
  m_host.wrapWith({"/usr/bin/prlimit", "--nofile=256:256", "--"});
  ASSERT_TRUE(m_host.start({"--config", boundedConfig(R"(, "tcpMaxConnections": 100000,
                                                          "tcpMaxConnectionsPerAddress": 100000)")}));
  ASSERT_TRUE(m_host.readUntil("ready")) << m_host.errors();
  const int port = m_host.tcpPort("tcp frontend");
  int refused = 0;
  for (int i = 0; i < 400; ++i) {
    const int fd = tcpConnect("127.0.0.1", port);
    if (fd < 0) continue;
    m_peers.push_back(fd);
  }
  for (int fd : m_peers) refused += closedByHost(fd, 200) ? 1 : 0;
  // A table of 256 cannot hold more than 256 of 400 connections, so at least 144 have to go, and
  // more because the host needs descriptors for itself.
  EXPECT_GT(refused, 400 - 256);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ipcGreets(m_host.ipcPath("ipc frontend"))) << i;
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
}

// A node a bundle registers late: "ready" waits until it answers a read;
// one that never comes holds "ready" for the wait given, then a warning
// names it.
class LateNode : public comm::datalayer::NodeBase {
 public:
  // Atomic because the test reads the count while the provider is still running.
  std::atomic<int> reads{0};
  void onRead(const std::string&, const comm::datalayer::Variant*, const ResponseCallback& callback) override {
    ++reads;
    comm::datalayer::Variant value;
    // The same text as in "--ready-node toy/late=Running" below; an answer with another value
    // would not satisfy the host.
    value.setValue(std::string("Running"));
    callback(comm::datalayer::DL_OK, &value);
  }
};

TEST_F(HostProcessTest, ReadyWaitsForTheReadyNodesToAnswer) {
  // The host serves datalayer/nodes itself, while toy/late exists only once this test registers
  // it. The long wait keeps the host from giving up before that.
  ASSERT_TRUE(m_host.start({"--config", config(R"("provider", "consumer")"), "--ready-node", "datalayer/nodes",
                            "--ready-node", "toy/late=Running", "--ready-wait-ms", "60000"}));
  ASSERT_TRUE(m_host.readUntil("component toy.consumer/toy.consumer started")) << m_host.errors();
  // The host waits for toy/late (ipc below its base folder is there once
  // it listens, well before the components).
  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  comm::datalayer::DatalayerSystem system(m_dir.path(), options);
  system.start(false);
  std::unique_ptr<comm::datalayer::IProvider> provider(system.factory()->createProvider("ipc://"));
  LateNode node;
  ASSERT_EQ(provider->registerNode("toy/late", &node), comm::datalayer::DlResult(comm::datalayer::DL_OK));
  ASSERT_EQ(provider->start(), comm::datalayer::DlResult(comm::datalayer::DL_OK));
  // position reads nothing new, so this looks at the output collected up to the start of the
  // component: "ready" had not come by then.
  EXPECT_EQ(m_host.position("ready"), -1);
  ASSERT_TRUE(m_host.readUntil("ready", 30000)) << m_host.errors();
  // Read before "ready" came.
  EXPECT_GE(node.reads.load(), 1);
  EXPECT_EQ(m_host.errors().find("does not answer"), std::string::npos) << m_host.errors();
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
  // The provider ends before the system it came from, and while `node`, whose address it was
  // given, still exists.
  provider->stop();
  provider.reset();
  system.stop(false);

  // Two ways to miss: a node that nobody registers, and one that answers with something other than
  // the value asked for. The second text stops before the value, which is not known in advance.
  const struct {
    std::string node;
    std::string warning;
  } late[] = {
      {"toy/never", "toy/never does not answer after 300 ms (DL_INVALID_ADDRESS): ready without it"},
      {"datalayer/curvemq/publickey=Running",
       "datalayer/curvemq/publickey reads \""},
  };
  for (const auto& c : late) {
    HostProcess missing;
    ASSERT_TRUE(missing.start({"--config", config(R"("provider")"), "--ready-node", c.node, "--ready-wait-ms", "300"}));
    // "ready" still comes and the exit status is 0, so a node that fails to answer is a warning
    // and not a failed start.
    ASSERT_TRUE(missing.readUntil("ready")) << missing.errors();
    EXPECT_NE(missing.errors().find(c.warning), std::string::npos) << missing.errors();
    EXPECT_EQ(missing.finish(true), 0) << missing.errors();
  }
}

// A stop while the host waits for its ready nodes stops it as ever.
TEST_F(HostProcessTest, AStopWhileWaitingForTheReadyNodesStopsTheHost) {
  // No wait is given, so the default of 60000 ms holds. finish gives up after 15000 ms, so a host
  // that sat out its wait before stopping would fail the test.
  ASSERT_TRUE(m_host.start({"--config", config(R"("provider")"), "--ready-node", "toy/never"}));
  ASSERT_TRUE(m_host.readUntil("component toy.provider/toy.provider started")) << m_host.errors();
  EXPECT_EQ(m_host.finish(true), 0) << m_host.errors();
  EXPECT_EQ(m_host.position("ready"), -1);
  EXPECT_GE(m_host.position("bundle stopped toy.provider"), 0);
}

}  // namespace
}  // namespace platform::host
