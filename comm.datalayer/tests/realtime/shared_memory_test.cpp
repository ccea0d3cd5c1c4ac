/*
 * Runs real SharedMemory objects and their ledger against the system and checks what is left in
 * /dev/shm, in the process's descriptor table and in temporary folders. An empty name makes the
 * constructor create an object, and the ID it reports is what a second SharedMemory opens by.
 * Rights and ledger reach the constructor through a SharedMemoryCreationScope, so that scope has
 * to be alive on the creating thread while the object is built. The creator's end removes the
 * name, an opener's does not. The ledger tests need the ".datalayer" folder to be made before the
 * ledger is opened.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shared_memory.h"
#include "shared_memory_ledger.h"
#include "support/other_user.h"
#include "testing/temp_folder.h"

using comm::datalayer::SharedMemory;
using comm::datalayer::SharedMemoryCreationScope;
using comm::datalayer::SharedMemoryLedger;
using comm::datalayer::SharedMemoryRights;
using comm::datalayer::test::kOtherGroup;
using comm::datalayer::test::otherUserUnavailable;
using comm::datalayer::test::runAsOtherUser;

namespace {

// The name brings its own leading slash, so "/datalayer.x" is looked up as "/dev/shm/datalayer.x".
// A failing stat of whatever cause counts as absent.
bool existsInDevShm(const std::string& name) {
  struct stat info {};
  return ::stat(("/dev/shm" + name).c_str(), &info) == 0;
}

// Descriptors this process holds open.
size_t openDescriptors() {
  size_t count = 0;
  // The iterator holds a descriptor on the folder it lists, so the count includes that one too.
  // This cancels out as long as two results are compared and neither is used alone.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

class SharedMemoryTest : public ::testing::Test {};

// The last group of a new name: the hardware address of "eth0" as the
// system lists it, or zeros without that interface.
std::string expectedAddressGroup() {
  std::ifstream file("/sys/class/net/eth0/address");
  std::string text;
  if (!(file >> text)) return "000000000000";
  std::string group;
  for (const char c : text) {
    // Six pairs with five colons shrink from 17 characters to 12 lower-case digits, the form a
    // name uses. The cast to unsigned char is needed because tolower is undefined for negative
    // char values.
    if (c != ':') group += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // An address of another length, as some kinds of interface have, counts as no address.
  return group.size() == 12 ? group : "000000000000";
}

}  // namespace

TEST_F(SharedMemoryTest, CreatorNamesFollowThePatternAndDiffer) {
  auto clock100ns = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // One second is 10,000,000 units of 100 ns: 1 s and 500,000,000 ns give 10,000,000 + 5,000,000
    // = 15,000,000.
    return static_cast<uint64_t>(now.tv_sec) * 10000000ULL + static_cast<uint64_t>(now.tv_nsec) / 100;
  };
  const uint64_t before = clock100ns();
  SharedMemory first("", 64);
  SharedMemory second("", 64);
  const uint64_t after = clock100ns();
  // Groups 1 to 3 hold the time value: the clock in 100 ns, raised by one
  // when it is not below the last value handed out.
  auto timeOf = [](const std::string& id) {
    // "/datalayer." takes 11 characters, so offsets count from there. The name stores the time
    // with its lowest part first: 8 low digits at 0, 4 middle digits at 9, and 3 high digits at
    // 15, behind the fixed 0 that opens the third group at 14. Joining them high to low gives one
    // 15-digit hex number.
    const std::string hex = id.substr(11 + 15, 3) + id.substr(11 + 9, 4) + id.substr(11, 8);
    return std::stoull(hex, nullptr, 16);
  };
  EXPECT_GT(timeOf(first.getID()), before);
  // Names made in quick succession can run ahead of the clock by the raise of one, so the upper
  // bound leaves two units of room.
  EXPECT_LE(timeOf(first.getID()), after + 2);
  EXPECT_GT(timeOf(second.getID()), timeOf(first.getID()));
  const std::regex pattern("/datalayer\\.[0-9a-f]{8}-[0-9a-f]{4}-0[0-9a-f]{3}-[0-9a-f]{4}-" + expectedAddressGroup());
  EXPECT_TRUE(std::regex_match(first.getID(), pattern)) << first.getID();
  EXPECT_TRUE(std::regex_match(second.getID(), pattern)) << second.getID();
  EXPECT_NE(first.getID(), second.getID());
  char pid[8];
  // Only the low 16 bits of the process number go into the name: 70000 is 0x11170 and appears as
  // "1170".
  std::snprintf(pid, sizeof(pid), "%04x", static_cast<unsigned>(::getpid()) & 0xFFFFU);
  EXPECT_EQ(first.getID().substr(11 + 19, 4), pid);
}

TEST_F(SharedMemoryTest, ThreadsCreatingAtOnceNeverShareAName) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  // The outer vector gets its full size before a thread starts and each thread appends to its own
  // inner one, so no lock is needed.
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&names, t] {
      // The objects stay alive until their thread has made all of its names, so a name cannot
      // simply be free again when the next one is made.
      std::vector<std::unique_ptr<SharedMemory>> objects;
      for (int i = 0; i < kEach; ++i) {
        objects.push_back(std::make_unique<SharedMemory>("", 64));
        names[t].push_back(objects.back()->getID());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& list : names) {
    for (const auto& name : list) {
      EXPECT_FALSE(name.empty());
      all.insert(name);
    }
  }
  // The set drops duplicates: one name handed out twice would leave 99 instead of 4 * 25 = 100.
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
}

// Without an interface "eth0" the group is all zeros.
TEST_F(SharedMemoryTest, LastGroupIsTheAddressOfEth0) {
  SharedMemory memory("", 64);
  ASSERT_NE(memory.getPtr(), nullptr);
  // Thirteen characters are the last dash and the 12 digits behind it.
  EXPECT_EQ(memory.getID().substr(memory.getID().size() - 13), "-" + expectedAddressGroup());
}

TEST_F(SharedMemoryTest, CreatorZeroFillsAndOpenerSeesItsBytes) {
  auto creator = std::make_unique<SharedMemory>("", 4096);
  ASSERT_NE(creator->getPtr(), nullptr);
  const auto* bytes = static_cast<const uint8_t*>(creator->getPtr());
  // ASSERT ends the test at the first byte that is not zero instead of reporting up to 4096 of
  // them.
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memcpy(creator->getPtr(), "hello", 6);

  // Copied here because the creator is gone when the name is tried again further down.
  const std::string name = creator->getID();
  auto opener = std::make_unique<SharedMemory>(name, 4096);
  ASSERT_NE(opener->getPtr(), nullptr);
  {
    // An opener's end leaves the object.
    SharedMemory other(creator->getID(), 4096);
  }
  EXPECT_TRUE(existsInDevShm(creator->getID()));
  EXPECT_STREQ(static_cast<const char*>(opener->getPtr()), "hello");

  // From here the name is gone while the opener still holds its mapping, which is the state the
  // remaining checks need.
  creator.reset();
  EXPECT_FALSE(existsInDevShm(name));
  // Counted after the creator's end, so the comparison below covers the refused opening alone.
  const size_t held = openDescriptors();
  SharedMemory late(name, 4096);
  EXPECT_EQ(late.getPtr(), nullptr);
  EXPECT_EQ(openDescriptors(), held);
  // The earlier mapping stays usable after the removal.
  std::memcpy(opener->getPtr(), "still", 6);
  EXPECT_STREQ(static_cast<const char*>(opener->getPtr()), "still");
}

// The objects carry the ipc endpoints' rights: the creator's user and
// group, whatever the umask, unless the creating thread's scope says more.
TEST_F(SharedMemoryTest, CreatedObjectHasTheRightsOfItsScopeWhateverTheUmask) {
  // The expected mode is the requested one without execute bits and with read and write for the
  // owner: 0777 becomes 0666, 0000 becomes 0600, 0640 stays. Rows that are not scoped ignore the
  // mode column and expect 0660. A umask of 077 would cut 0660 down to 0600 if it were allowed to
  // act.
  const struct {
    bool scoped;
    uint32_t mode;
    mode_t umask;
    uint32_t expected;
  } cases[] = {
      {false, 0, 0, 0660},     {false, 0, 077, 0660}, {true, 0660, 0, 0660},
      {true, 0600, 0, 0600},   {true, 0640, 0, 0640}, {true, 0777, 077, 0666},
      {true, 0000, 0, 0600},   // the owner always reads and writes
  };
  for (const auto& c : cases) {
    // The umask belongs to the whole process. It is put back before the first assertion, so a
    // failing row cannot leave it changed for later tests.
    const mode_t previous = ::umask(c.umask);
    std::unique_ptr<SharedMemory> memory;
    if (c.scoped) {
      SharedMemoryRights rights;
      rights.mode = c.mode;
      // The scope only has to cover the constructor call; the memory declared outside outlives it
      // and is inspected afterwards.
      const SharedMemoryCreationScope scope(rights);
      memory = std::make_unique<SharedMemory>("", 64);
    } else {
      memory = std::make_unique<SharedMemory>("", 64);
    }
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(("/dev/shm" + memory->getID()).c_str(), &info), 0);
    // The mask removes the file type bits that stat reports in the same field.
    EXPECT_EQ(info.st_mode & 0777, c.expected) << "mode " << std::oct << c.mode << " umask " << c.umask;
    EXPECT_EQ(info.st_gid, ::getegid());
  }
  // The scope ends with its block.
  SharedMemory after("", 64);
  struct stat info {};
  ASSERT_EQ(::stat(("/dev/shm" + after.getID()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0660U);
}

TEST_F(SharedMemoryTest, AnotherUserOutsideTheGroupCannotOpenAnObject) {
  if (const std::string why = otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  SharedMemory memory("", 64);
  ASSERT_NE(memory.getPtr(), nullptr);
  const std::string name = memory.getID();
  // The result tells a refusal for lack of rights (1) from any other error (2), so a missing
  // object cannot pass as a denied one.
  const int opened = runAsOtherUser([&] {
    const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
    return fd >= 0 ? 0 : (errno == EACCES ? 1 : 2);
  });
  EXPECT_EQ(opened, 1);
  // With the group of the other user it may.
  SharedMemoryRights rights;
  // Only the group changes. The object's mode has to grant that group both reading and writing,
  // since the other user opens with O_RDWR.
  rights.group = kOtherGroup;
  const SharedMemoryCreationScope scope(rights);
  SharedMemory shared("", 64);
  struct stat info {};
  ASSERT_EQ(::stat(("/dev/shm" + shared.getID()).c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, kOtherGroup);
  const std::string sharedName = shared.getID();
  EXPECT_EQ(runAsOtherUser([&] {
              const int fd = ::shm_open(sharedName.c_str(), O_RDWR, 0);
              return fd >= 0 ? 0 : 1;
            }), 0);
}

// A ledger whose process lives is never cleaned up; its entries go with
// their objects, the ledger with its last holder.
TEST_F(SharedMemoryTest, LedgerOfALivingProcessIsLeftAloneAndTidiesItself) {
  // mkdtemp writes the final letters over the X's in place, hence a string that can be changed.
  std::string base = testing_support::tempPattern("sm_ledger_XXXXXX");
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  ASSERT_EQ(::mkdir((base + "/.datalayer").c_str(), 0700), 0);
  const std::string folder = SharedMemoryLedger::folderOf(base);
  std::shared_ptr<SharedMemoryLedger> ledger = SharedMemoryLedger::open(folder);
  ASSERT_NE(ledger, nullptr);
  SharedMemoryRights rights;
  rights.ledger = ledger;
  std::unique_ptr<SharedMemory> memory;
  {
    const SharedMemoryCreationScope scope(rights);
    memory = std::make_unique<SharedMemory>("", 64);
  }
  // The rights hold a reference to the ledger as well. Without this reset the ledger would still
  // have a holder at the end and the folder would not be empty.
  rights.ledger.reset();
  const std::string name = memory->getID();
  EXPECT_EQ(SharedMemoryLedger::removeLeftovers(folder), 0U);
  EXPECT_TRUE(existsInDevShm(name));
  // The object goes before the last ledger holder, so its entry can be taken out while the ledger
  // is still there.
  memory.reset();
  ledger.reset();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(base);
}

// A host starting while another system of the same process makes and drops
// memories in the same folder (a client of the host's base path): the
// objects of ledgers that live are never removed.
TEST_F(SharedMemoryTest, LeftoversAreRemovedWhileLedgersOfThisProcessComeAndGo) {
  std::string base = testing_support::tempPattern("sm_ledger_XXXXXX");
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  ASSERT_EQ(::mkdir((base + "/.datalayer").c_str(), 0700), 0);
  const std::string folder = SharedMemoryLedger::folderOf(base);
  std::atomic<bool> done{false};
  std::atomic<int> lost{0};
  std::thread maker([&] {
    for (int round = 0; round < 200; ++round) {
      // Locals are destroyed in reverse order: in each round the memory goes first and the rights
      // with their ledger reference after it.
      SharedMemoryRights rights;
      rights.ledger = SharedMemoryLedger::open(folder);
      std::unique_ptr<SharedMemory> memory;
      {
        const SharedMemoryCreationScope scope(rights);
        memory = std::make_unique<SharedMemory>("", 64);
      }
      // Checked while the memory is alive, so a missing name means that the cleanup running in the
      // other thread took it.
      if (!existsInDevShm(memory->getID())) lost.fetch_add(1);
    }
    done.store(true);
  });
  while (!done.load()) SharedMemoryLedger::removeLeftovers(folder);
  maker.join();
  EXPECT_EQ(lost.load(), 0);
  // A last pass with no maker running, so what it leaves in the folder is final.
  SharedMemoryLedger::removeLeftovers(folder);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(base);
}

// The ledger lies in the base's own data-layer folder; where that is a link
// or missing, nothing is recorded and nothing made.
TEST_F(SharedMemoryTest, LedgerIsOnlyKeptInAFolderOfItsOwn) {
  std::string base = testing_support::tempPattern("sm_ledger_XXXXXX");
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  EXPECT_EQ(SharedMemoryLedger::open(SharedMemoryLedger::folderOf(base)), nullptr);
  ASSERT_EQ(::mkdir((base + "/elsewhere").c_str(), 0700), 0);
  // The link leads to a real folder, so a plain test for existence would accept it.
  ASSERT_EQ(::symlink((base + "/elsewhere").c_str(), (base + "/.datalayer").c_str()), 0);
  EXPECT_EQ(SharedMemoryLedger::open(SharedMemoryLedger::folderOf(base)), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(base + "/elsewhere"));
  // remove_all deletes the link itself and does not follow it.
  std::filesystem::remove_all(base);
}

TEST_F(SharedMemoryTest, CloseIsFinalAndIdempotent) {
  const size_t held = openDescriptors();
  SharedMemory memory("", 128);
  // Taken before the close, which empties the ID.
  const std::string name = memory.getID();
  memory.closeSharedMemory();
  EXPECT_EQ(openDescriptors(), held);
  EXPECT_EQ(memory.getPtr(), nullptr);
  EXPECT_EQ(memory.getSize(), 0U);
  EXPECT_EQ(memory.getID(), "");
  EXPECT_FALSE(existsInDevShm(name));
  memory.closeSharedMemory();
  EXPECT_EQ(memory.getPtr(), nullptr);
}

TEST_F(SharedMemoryTest, OpenerRefusesForeignNamesAndShortObjects) {
  // An object that exists but does not carry a name of ours.
  const std::string foreign = "/rtmem-foreign-" + std::to_string(::getpid());
  const int fd = ::shm_open(foreign.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // With 4096 bytes the object is larger than the 64 asked for below, so its size cannot be the
  // reason for the refusal.
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  ::close(fd);
  struct Case {
    const char* label;
    std::string name;
  };
  // Most rows break one rule of the name's form, such as an 11-digit last group or an "x" in place
  // of a dash. The last row is well formed, so there the refusal has to come from the opening
  // itself.
  const Case cases[] = {
      {"foreign object", foreign},
      {"path outside", "/datalayer./../../etc/passwd-000000000000000000000"},
      {"upper case", "/datalayer.0000000A-0000-0000-0000-000000000000"},
      {"too short", "/datalayer.00000000-0000-0000-0000-00000000000"},
      {"missing dash", "/datalayer.00000000x0000-0000-0000-000000000000"},
      {"empty group layout", "/datalayer.000000000000000000000000000000000000"},
      {"valid but absent", "/datalayer.00000000-0000-0000-0000-000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t held = openDescriptors();
    SharedMemory opener(c.name, 64);
    EXPECT_EQ(opener.getPtr(), nullptr);
    EXPECT_EQ(openDescriptors(), held);
  }
  ::shm_unlink(foreign.c_str());

  SharedMemory creator("", 256);
  // An opener may not ask for more than the creator made: 4096 of 256 bytes is refused, exactly
  // 256 is accepted.
  SharedMemory tooLarge(creator.getID(), 4096);
  EXPECT_EQ(tooLarge.getPtr(), nullptr);
  SharedMemory fitting(creator.getID(), 256);
  EXPECT_NE(fitting.getPtr(), nullptr);
}
