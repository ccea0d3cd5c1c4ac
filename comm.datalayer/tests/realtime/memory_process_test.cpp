// An input owner in this process and its user in a forked child with a
// data-layer system of its own, reaching the owner through this process's
// broker: cycle by cycle, a new revision, deletion and re-creation.
//
// The child is forked before any thread of the test exists, talks through
// two pipes and leaves with _exit; every wait is bounded.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "../system/system_fixture.h"
#include "memory_map_generated.h"
#include "shared_memory.h"
#include "testing/mapped_memories.h"
#include "support/factory_test_access.h"

namespace comm::datalayer::test {
namespace {

// Packs a map with a single 32-bit variable, the same four bytes the test creates the memory with
// and copies the counter into. Only the revision differs between calls, so a user can tell one
// layout from the next by that number alone.
Variant mapWithRevision(uint32_t revision) {
  MemoryMapT map;
  map.revision = revision;
  auto variable = std::make_unique<VariableT>();
  variable->name = "counter";
  variable->bitsize = 32;
  variable->type = "types/datalayer/uint32";
  map.variables.push_back(std::move(variable));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(MemoryMap::Pack(builder, &map));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

using Clock = std::chrono::steady_clock;

// Child side: one byte per reached stage; exit code 0 when all were reached.
int runChild(const std::string& base, const std::string& name, int in, int out) {
  char go = 0;
  // Blocks until the parent has the memory and its first map ready. If the parent ends without
  // sending the byte, the read returns 0 and the child leaves with code 10.
  if (::read(in, &go, 1) != 1) return 10;
  auto system = std::make_unique<DatalayerSystem>(base, fastSystemOptions());
  system->start(false);
  Factory* factory = system->factory();
  FactoryTestAccess::setMemoryUserStep(*factory, 50);
  std::shared_ptr<IMemoryUser> user;
  if (factory->openMemory(user, name) != DL_OK || !user) return 11;
  // One deadline covers the four stages together, unlike the parent's wait, which grants ten
  // seconds per stage.
  const auto deadline = Clock::now() + std::chrono::seconds(8);
  // The counter is copied only after a successful beginAccess, while endAccess follows in either
  // case. The result goes back to the caller, because stage C waits for one particular error.
  const auto readCounter = [&](uint32_t revision, uint32_t& counter) {
    uint8_t* data = nullptr;
    const DlResult result = user->beginAccess(data, revision);
    if (result == DL_OK) std::memcpy(&counter, data, sizeof counter);
    user->endAccess();
    return result;
  };
  const auto mapRevision = [&](uint32_t& revision) {
    Variant map;
    if (user->getMemoryMap(map) != DL_OK) return false;
    revision = flatbuffers::GetRoot<MemoryMap>(map.getData())->revision();
    return true;
  };
  const char stages[] = {'A', 'B', 'C', 'D'};
  for (int stage = 0; stage < 4; ++stage) {
    bool reached = false;
    uint32_t seenRevision = 0;
    uint32_t last = 0;
    int increases = 0;
    while (!reached && Clock::now() < deadline) {
      uint32_t revision = 0;
      uint32_t counter = 0;
      // Any result other than DL_RT_NOTOPEN, success included, just leads to another try a
      // millisecond later.
      if (stage == 2) {
        // Deleted: the accesses report the closed object, then not open.
        reached = readCounter(1, counter) == static_cast<uint32_t>(DL_RT_NOTOPEN);
      } else if (mapRevision(revision) && readCounter(revision, counter) == DL_OK) {
        // Stages A, B and D expect revisions 1, 2 and 3; stage C is handled above and does not get
        // here.
        const uint32_t wanted = stage == 0 ? 1 : stage == 1 ? 2 : 3;
        if (revision == wanted) {
          // The first image of a revision only sets the baseline, since seenRevision starts at 0.
          // Counters 7, 7, 8, 9, 12 give three increases: the repeated 7 adds nothing and the
          // skipped values do no harm.
          if (seenRevision == revision && counter > last) ++increases;
          seenRevision = revision;
          last = counter;
          // Several images that follow each other cycle by cycle.
          reached = increases >= 3;
        }
      }
      if (!reached) ::usleep(1000);
    }
    // The exit code tells which stage was missed, for example 22 for the deletion in stage C.
    if (!reached) return 20 + stage;
    if (::write(out, &stages[stage], 1) != 1) return 30;
  }
  factory->closeMemory(user);
  system.reset();
  return 0;
}

// The two processes move in step: the go byte holds the child back until broker, provider, memory
// and map exist, and the owner changes the memory again only after waiting for the child's report
// on the previous state.
TEST(MemoryProcess, UserInAForkedChildFollowsTheOwner) {
  TempDir dir;
  const std::string name = "rt/" + uniqueName("fork");
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::_exit(runChild(dir.path(), name, toChild[0], fromChild[1]));
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);

  auto system = std::make_unique<DatalayerSystem>(dir.path(), fastSystemOptions());
  system->start(true);
  Factory* factory = system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  std::shared_ptr<IMemoryOwner> owner;
  ASSERT_EQ(factory->createMemorySync(owner, name, provider, 4, MemoryType::Input), DlResult(DL_OK));
  uint32_t revision = 1;
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(revision)), DlResult(DL_OK));
  const char go = 'g';
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);

  // Owner cycles every millisecond until the child reports a stage.
  uint32_t counter = 0;
  // Captures owner and revision by reference, so each call works with what the test has set since
  // the last one. A wrong stage byte ends the wait with false, and so does a closed pipe: when the
  // child exits early, poll reports the hang-up and read returns 0.
  const auto cyclesUntil = [&](char expected) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      // Without an owner the loop goes on polling, as the wait for the deletion needs.
      if (owner) {
        uint8_t* data = nullptr;
        // The counter grows only on a granted access and is not reset with a new revision.
        if (owner->beginAccess(data, revision) == DL_OK) {
          ++counter;
          std::memcpy(data, &counter, sizeof counter);
        }
        owner->endAccess();
      }
      // The timeout of one millisecond is also the pace of the owner's cycle.
      pollfd fd{fromChild[0], POLLIN, 0};
      if (::poll(&fd, 1, 1) == 1) {
        char stage = 0;
        return ::read(fromChild[0], &stage, 1) == 1 && stage == expected;
      }
    }
    return false;
  };
  EXPECT_TRUE(cyclesUntil('A'));
  revision = 2;
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(revision)), DlResult(DL_OK));
  EXPECT_TRUE(cyclesUntil('B'));
  factory->deleteMemorySync(owner);
  EXPECT_TRUE(cyclesUntil('C'));
  // Created again only after the wait for 'C'; earlier, the child could miss the time in which the
  // memory was gone.
  ASSERT_EQ(factory->createMemorySync(owner, name, provider, 4, MemoryType::Input), DlResult(DL_OK));
  revision = 3;
  ASSERT_EQ(owner->setMemoryMap(mapWithRevision(revision)), DlResult(DL_OK));
  EXPECT_TRUE(cyclesUntil('D'));

  int status = 0;
  // WNOHANG makes waitpid return 0 while the child still runs, which keeps this wait bounded. A
  // child that has to be killed did not exit by itself, so WIFEXITED is then false and the test
  // fails.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) ::usleep(1000);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(toChild[1]);
  ::close(fromChild[0]);
  factory->deleteMemorySync(owner);
  provider->stop();
  delete provider;
  system.reset();
}

// The data-layer memories of a living process, in the order of their names.
std::vector<std::string> objectsOfProcess(pid_t pid) {
  const std::set<std::string> names = testing_support::dataLayerMemoriesMappedBy(pid);
  return {names.begin(), names.end()};
}

// Keeps the order of the names given. They carry no leading slash, so the directory is added with
// one.
std::vector<std::string> stillThere(const std::vector<std::string>& names) {
  std::vector<std::string> there;
  for (const std::string& name : names) {
    if (std::filesystem::exists("/dev/shm/" + name)) there.push_back(name);
  }
  return there;
}

// A process killed with its memories open leaves them in the system's
// memory; the next system that starts a broker on the same base removes
// them, and nothing of another living process.
TEST(MemoryProcess, ObjectsOfAKilledProcessGoWithTheNextStartOnItsBase) {
  TempDir dir;
  int fromChild[2];
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fromChild[0]);
    // Never deleted: the process has to die with its memories open, without any destructor
    // running.
    auto* system = new DatalayerSystem(dir.path(), fastSystemOptions());
    system->start(true);
    Factory* factory = system->factory();
    IProvider* provider = factory->createProvider("ipc://");
    std::shared_ptr<IMemoryOwner> owner;
    // A failed step still reports, with 'f', and the child then sleeps until it is killed.
    const bool created = provider->start() == DlResult(DL_OK) &&
                         factory->createMemorySync(owner, "rt/killed", provider, 64, MemoryType::Input) == DL_OK;
    const char ready = created ? 'r' : 'f';
    if (::write(fromChild[1], &ready, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(fromChild[1]);
  char ready = 0;
  pollfd fd{fromChild[0], POLLIN, 0};
  ASSERT_EQ(::poll(&fd, 1, 20000), 1);
  ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
  ::close(fromChild[0]);
  // Must be read before the kill, as the mappings vanish with the process. The check of the ready
  // byte waits until the child is reaped, so that its failure leaves no process behind.
  const std::vector<std::string> mapped = objectsOfProcess(pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(ready, 'r');
  // Proves that the kill really left objects; otherwise their absence later would show nothing.
  const std::vector<std::string> left = stillThere(mapped);
  // The retain emulation's area and the input memory.
  ASSERT_GE(left.size(), 2u);

  // Belongs to this living process and exists before the broker starts, so the cleanup has the
  // chance to remove it wrongly.
  SharedMemory living("", 64);
  auto system = std::make_unique<DatalayerSystem>(dir.path(), fastSystemOptions());
  system->start(true);
  EXPECT_EQ(stillThere(left), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists("/dev/shm" + living.getID()));
  system->stop(false);
  system.reset();
}

// The memories get the rights the system's ipc endpoints have.
TEST(MemoryProcess, MemoriesHaveTheRightsOfTheIpcEndpoints) {
  // Another group can be given only as root.
  const int64_t otherGroup = ::geteuid() == 0 ? 65534 : -1;
  // A group of -1 expects the effective group of the process. Without root the last case therefore
  // repeats the first.
  const struct {
    uint32_t mode;
    int64_t group;
  } cases[] = {{0660u, -1}, {0600u, -1}, {0640u, -1}, {0660u, otherGroup}};
  for (const auto& [mode, group] : cases) {
    TempDir dir;
    DatalayerSystemOptions options = fastSystemOptions();
    options.ipcEndpointMode = mode;
    options.ipcEndpointGroup = group;
    // Cleared only while the system starts, then restored. The input, output and shared memories
    // are created under the usual mask and must still get the exact mode; a mask of 022 alone
    // would turn 0660 into 0640.
    const mode_t previous = ::umask(0);
    auto system = std::make_unique<DatalayerSystem>(dir.path(), options);
    system->start(true);
    ::umask(previous);
    Factory* factory = system->factory();
    IProvider* provider = factory->createProvider("ipc://");
    ASSERT_EQ(provider->start(), DlResult(DL_OK));
    for (const MemoryType type : {MemoryType::Input, MemoryType::Output, MemoryType::Shared}) {
      std::shared_ptr<IMemoryOwner> owner;
      ASSERT_EQ(factory->createMemorySync(owner, "rt/rights", provider, 16, type), DlResult(DL_OK));
      const size_t before = objectsOfProcess(::getpid()).size();
      // Without a mapped memory the loop below would check nothing and pass.
      ASSERT_GT(before, 0u);
      for (const std::string& name : objectsOfProcess(::getpid())) {
        struct stat info {};
        // A name that no longer exists by now is skipped.
        if (::stat(("/dev/shm/" + name).c_str(), &info) != 0) continue;
        EXPECT_EQ(info.st_mode & 0777, mode) << name;
        EXPECT_EQ(info.st_gid, group < 0 ? ::getegid() : static_cast<gid_t>(group)) << name;
      }
      // The next type uses the same name, so this memory has to go first.
      factory->deleteMemorySync(owner);
    }
    provider->stop();
    delete provider;
    system->stop(false);
    system.reset();
  }
}

}  // namespace
}  // namespace comm::datalayer::test
