// Retain hardware probes against fake device trees, the driver's report of
// damaged pages, and the statistics and flush nodes of the retain service.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <atomic>

#include "hwfake/fake_tree.h"
#include "memory_fixture.h"
#include "retain.h"
#include "retain_diagnosis_generated.h"
#include "retain_hw.h"
#include "retain_stats_generated.h"
#include "support/retain_hw_access.h"

namespace comm::datalayer::test {

namespace {

// Reads the file in binary and whole, so zero bytes inside it survive into the string. A file that
// can't be opened gives an empty string, not an error.
std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The environment of a probe: a fake tree, variables of our own, the tools
// and flush calls recorded.
struct Probe {
  hwfake::FakeTree tree;
  std::map<std::string, std::string> variables;
  std::vector<std::vector<std::string>> commands;
  // Request code and the eight bytes its argument points to, in call order.
  std::vector<std::pair<unsigned long, uint64_t>> ioctls;
  int msyncs = 0;

  // The callbacks capture this Probe by pointer, so it must outlive each RetainHW that uses them.
  // The tests declare the Probe before the RetainHW for that reason: generation 4 still runs a
  // command while it is being destroyed.
  RetainHWTestAccess::Environment environment() {
    RetainHWTestAccess::Environment env;
    env.sysRoot = tree.root();
    env.devRoot = tree.root();
    // An unset variable gives null, as the C getenv does. Otherwise the pointer leads into the
    // map's own string and holds only until that entry is changed.
    env.getenv = [this](const char* name) -> const char* {
      const auto it = variables.find(name);
      return it == variables.end() ? nullptr : it->second.c_str();
    };
    env.run = [this](const std::vector<std::string>& argv) {
      // Zero reports success though nothing was executed, so a test has to provide itself whatever
      // the command would have produced.
      commands.push_back(argv);
      return 0;
    };
    env.ioctl = [this](int, unsigned long request, void* argument) {
      uint64_t value = 0;
      // Eight bytes are read whatever the request is, so each request recorded here has to point
      // at a 64-bit argument at least.
      std::memcpy(&value, argument, sizeof value);
      ioctls.emplace_back(request, value);
      return 0;
    };
    env.msync = [this](void*, size_t, int) {
      ++msyncs;
      return 0;
    };
    env.retryPauseMs = 1;
    return env;
  }

  // An iio device of the NVRAM driver with its mirror as a memory file of this process.
  int addIioDevice(int number, const std::string& name, const std::string& label, const std::string& sizeText,
                   uint32_t mirrorSize, const std::string& mirrorText = "") {
    const std::string base = "/sys/bus/iio/devices/iio:device" + std::to_string(number);
    tree.write(base + "/name", name + "\n");
    tree.write(base + "/of_node/label", label);
    tree.write(base + "/nvsize", sizeText);
    // Starts out empty, so any text found in it later was written by a flush.
    tree.write(base + "/nvsyncsize", "");
    // A memory file exists only as a descriptor of this process, so its number written as text is
    // enough for the probe to find and map it.
    const int mirror = memfd_create("nvram-mirror", 0);
    // A new memory file has length zero, and touching a mapping beyond the end of its file raises
    // SIGBUS. The length must therefore cover the size announced in nvsize wherever a test maps
    // the area.
    if (mirror >= 0 && ftruncate(mirror, mirrorSize) != 0) return -1;
    // A given mirrorText replaces the descriptor number, while the real descriptor is still the
    // one returned.
    tree.write(base + "/nvmirrorfd", mirrorText.empty() ? std::to_string(mirror) + "\n" : mirrorText);
    return mirror;
  }
};

}  // namespace

TEST(RetainHW, NothingFoundWithoutAnyDeviceAndNoCommandRun) {
  Probe probe;
  RetainHW hw;
  RetainHWTestAccess::useEnvironment(hw, probe.environment());
  const RetainHW::Found found = hw.findRetainHW();
  EXPECT_EQ(found.address, nullptr);
  EXPECT_TRUE(probe.commands.empty());  // generation 4 needs its snap name
  // With a folder set but a foreign snap name, generation 4 must give up before it mounts, so the
  // command list stays empty.
  probe.variables["SNAP_NAME"] = "another";
  probe.variables["SNAP_COMMON"] = probe.tree.root();
  EXPECT_EQ(hw.findRetainV4().address, nullptr);
  EXPECT_TRUE(probe.commands.empty());
  EXPECT_EQ(hw.nvsync(), 0);  // nothing to flush
}

// Device 0 fails on its name and device 1 on its label, and with no device 2 the search answers
// -1. Once device 2 exists with both texts right, the same call answers 0 and puts 2 into number.
TEST(RetainHW, DeviceSearchEndsAtTheFirstMissingDevice) {
  Probe probe;
  probe.addIioDevice(0, "something-else", "nvram_usr", "0x100", 256);
  probe.addIioDevice(1, "ordix-nvram", "another-label", "0x100", 256);
  RetainHW hw;
  RetainHWTestAccess::useEnvironment(hw, probe.environment());
  int number = 0;
  EXPECT_EQ(hw.findV2DeviceNum(probe.tree.root() + "/sys/bus/iio/devices/iio:device", "name", "ordix-nvram",
                               "nvram_usr", number),
            -1);
  probe.addIioDevice(2, "ordix-nvram", "nvram_usr", "0x100", 256);
  EXPECT_EQ(hw.findV2DeviceNum(probe.tree.root() + "/sys/bus/iio/devices/iio:device", "name", "ordix-nvram",
                               "nvram_usr", number),
            0);
  EXPECT_EQ(number, 2);
}

// The device name picks the generation: the same kind of iio device is reported as HWV3 under this
// name and as HWV2 under the one used in the attribute tests further down.
TEST(RetainHW, GenerationThreeIsMappedAndFlushedWithTheBytesInUse) {
  Probe probe;
  const int mirror = probe.addIioDevice(0, "ordix-nvram", "nvram_usr", "0x20000\n", 0x20000);
  ASSERT_GE(mirror, 0);
  RetainHW hw;
  RetainHWTestAccess::useEnvironment(hw, probe.environment());
  const RetainHW::Found found = hw.findRetainHW();
  ASSERT_NE(found.address, nullptr);
  EXPECT_EQ(found.size, 131072u);
  EXPECT_EQ(found.info.rfind("HWV3 ", 0), 0u) << found.info;
  // The descriptor number in the middle of the text varies from run to run, so only the start and
  // the last 14 characters are compared.
  EXPECT_EQ(found.info.substr(found.info.size() - 14), " 131072 mapped") << found.info;
  // The mapping is the driver's mirror.
  found.address[100] = 0x5A;
  uint8_t byte = 0;
  // Reading through the descriptor sees the byte only if the area is mapped shared. A private
  // mapping would keep the write to itself and give 0 here.
  ASSERT_EQ(pread(mirror, &byte, 1, 100), 1);
  EXPECT_EQ(byte, 0x5A);

  uint32_t used = 4096;
  // The getter is asked at flush time, not now, and it refers to the local variable.
  hw.setSizeGetter([&] { return used; });
  const std::string syncFile = probe.tree.real("/sys/bus/iio/devices/iio:device0/nvsyncsize");
  EXPECT_EQ(hw.syncNvRam(), 0);
  // The explicit length 5 keeps the closing zero byte in the expected text: the driver is given
  // the four digits and the terminator.
  EXPECT_EQ(fileText(syncFile), std::string("4096\0", 5));
  ASSERT_EQ(probe.ioctls.size(), 1u);
  EXPECT_EQ(probe.ioctls[0].first, 0x40086200ul);
  EXPECT_EQ(probe.ioctls[0].second, 6u);
  // An unchanged size is not written again before the flush.
  probe.tree.write("/sys/bus/iio/devices/iio:device0/nvsyncsize", "x");
  EXPECT_EQ(hw.syncNvRam(), 0);
  // The marker is still there, so the size write was skipped, while the second recorded ioctl
  // shows that the flush itself was not.
  EXPECT_EQ(fileText(syncFile), "x");
  EXPECT_EQ(probe.ioctls.size(), 2u);
}

// The retain service's timer and the sync node flush from two threads: the
// size last told to the driver is shared between them.
TEST(RetainHW, FlushesFromTwoThreadsTellTheDriverTheSizeInUse) {
  Probe probe;
  ASSERT_GE(probe.addIioDevice(0, "ordix-nvram", "nvram_usr", "0x1000\n", 0x1000), 0);
  RetainHW hw;
  RetainHWTestAccess::useEnvironment(hw, probe.environment());
  ASSERT_NE(hw.findRetainHW().address, nullptr);
  std::atomic<uint32_t> used{1};
  hw.setSizeGetter([&] { return used.load(); });
  // The recorded ioctls are not shared: the flush itself is left out here.
  RetainHWTestAccess::Environment quiet = probe.environment();
  // Recording would append to one vector from both threads, which is a data race. The environment
  // is exchanged after the probe, so the area already mapped stays in use, and before the threads
  // start.
  quiet.ioctl = [](int, unsigned long, void*) { return 0; };
  RetainHWTestAccess::useEnvironment(hw, quiet);
  auto flush = [&](uint32_t first) {
    for (uint32_t i = 0; i < 2000; ++i) {
      // One thread runs through 100 to 106 and the other through 200 to 206, so the size keeps
      // changing and the shared last size is compared and replaced again and again.
      used.store(first + i % 7);
      hw.syncNvRam();
    }
  };
  std::thread a(flush, 100);
  std::thread b(flush, 200);
  a.join();
  b.join();
  // Neither thread ever uses 4096, so this flush, made after both have ended, has to write the
  // file whatever size was told last.
  used.store(4096);
  hw.syncNvRam();
  EXPECT_EQ(fileText(probe.tree.real("/sys/bus/iio/devices/iio:device0/nvsyncsize")), std::string("4096\0", 5));
}

TEST(RetainHW, GarbageAttributesGiveNoArea) {
  const struct {
    const char* name;
    std::string size;
    // An empty text lets addIioDevice write the real descriptor. The first two rows can thus fail
    // only on the size, and the other three, with a good size of 0x100, only on the mirror.
    std::string mirror;
  } cases[] = {{"size not a number", "lots", ""},
               {"negative size", "-5", ""},
               {"mirror not a number", "0x100", "abc"},
               {"negative mirror", "0x100", "-3"},
               {"mirror not ours", "0x100", "99999\n"}};
  for (const auto& c : cases) {
    Probe probe;
    probe.addIioDevice(0, "iionv-ordix", "nvram_usr", c.size, 256, c.mirror);
    RetainHW hw;
    RetainHWTestAccess::useEnvironment(hw, probe.environment());
    const RetainHW::Found found = hw.findRetainHW();
    EXPECT_EQ(found.address, nullptr) << c.name;
    // A flush after a failed probe is a harmless success that reaches no device.
    EXPECT_EQ(hw.nvsync(), 0) << c.name;
    EXPECT_TRUE(probe.ioctls.empty()) << c.name;
  }
}

// The driver's attributes are read as the number they begin with, in the
// base they are written in.
TEST(RetainHW, AttributesAreTheNumberTheyBeginWith) {
  // The prefix decides the base: 0x100 is hexadecimal and 0400 octal, and both make 256. Leading
  // blanks and a plus sign are accepted, and whatever follows the digits is ignored.
  const struct {
    const char* size;
    const char* mirrorTail;
    uint32_t expected;
  } cases[] = {{"0x100 bytes", "\n", 256}, {"0400\n", " open", 256}, {"+512", "", 512}, {"  1024\n", "x", 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Probe probe;
    // The memory file is larger than each expected size, so the result comes from the text of
    // nvsize and not from the length of the mirror.
    const int mirror = probe.addIioDevice(0, "iionv-ordix", "nvram_usr", c.size, 4096);
    ASSERT_GE(mirror, 0);
    probe.tree.write("/sys/bus/iio/devices/iio:device0/nvmirrorfd", std::to_string(mirror) + c.mirrorTail);
    RetainHW hw;
    RetainHWTestAccess::useEnvironment(hw, probe.environment());
    const RetainHW::Found found = hw.findRetainHW();
    ASSERT_NE(found.address, nullptr);
    EXPECT_EQ(found.size, c.expected);
    // The info text carries the descriptor as it was parsed, which shows that the tail after the
    // number was dropped.
    EXPECT_EQ(found.info.rfind("HWV2 " + std::to_string(mirror) + " ", 0), 0u) << found.info;
    ::close(mirror);
  }
}

// The search passes over uio0 because of its name and takes uio1. The size comes from its first
// map, 0x10000 or 65536, and a plain file of that length under /dev backs the mapping.
TEST(RetainHW, GenerationOneIsAUioDevice) {
  Probe probe;
  probe.tree.write("/sys/class/uio/uio0/name", "ecm-ip-core\n");
  probe.tree.write("/sys/class/uio/uio1/name", "nvram-sw\n");
  probe.tree.write("/sys/class/uio/uio1/maps/map0/size", "0x10000\n");
  std::string memory(0x10000, '\0');
  probe.tree.writeBinary("/dev/uio1", memory.data(), memory.size());
  RetainHW hw;
  RetainHWTestAccess::useEnvironment(hw, probe.environment());
  const RetainHW::Found found = hw.findRetainHW();
  ASSERT_NE(found.address, nullptr);
  EXPECT_EQ(found.size, 65536u);
  EXPECT_EQ(found.info, "HWV1 65536 mapped");
  EXPECT_EQ(hw.nvsync(), 0);  // generation 1 is never flushed
  EXPECT_TRUE(probe.ioctls.empty());
}

TEST(RetainHW, GenerationFourMountsWithoutAShellAndUnmountsAtTheEnd) {
  Probe probe;
  probe.variables["SNAP_NAME"] = "kelvane-tessarine";
  probe.variables["SNAP_COMMON"] = probe.tree.root() + "/common; touch /tmp/x";
  const std::string directory = probe.variables["SNAP_COMMON"] + "/nvram";
  // The mount is only recorded, so the folder and the area file in it must exist before the probe.
  std::filesystem::create_directories(directory);
  {
    std::ofstream file(directory + "/nvram", std::ios::binary);
    file << std::string(8192, '\0');
  }
  {
    // The inner scope ends the life of this object, and its destructor is what issues the unmount
    // checked below.
    RetainHW hw;
    RetainHWTestAccess::useEnvironment(hw, probe.environment());
    const RetainHW::Found found = hw.findRetainHW();
    ASSERT_NE(found.address, nullptr);
    EXPECT_EQ(found.size, 8192u);
    EXPECT_EQ(found.info.rfind("HWV4 ", 0), 0u);
    // The last field of the info text is empty without a driver's report, hence the trailing
    // blank. With one it reads "converted", as checked at the end.
    EXPECT_EQ(found.info.substr(found.info.size() - 6), " 8192 ") << found.info;
    EXPECT_EQ(RetainHWTestAccess::mode(hw), 4);
    ASSERT_EQ(probe.commands.size(), 1u);
    // The folder with its odd text is one argument, never a shell's.
    EXPECT_EQ(probe.commands[0], (std::vector<std::string>{"mount", "-t", "nvram",
                                                           probe.tree.root() + "/dev/ordix-nvram/usr", directory}));
    EXPECT_EQ(hw.nvsync(), 0);
    // This generation flushes through msync on the mapping, not through an ioctl.
    EXPECT_EQ(probe.msyncs, 1);
  }
  ASSERT_EQ(probe.commands.size(), 2u);
  EXPECT_EQ(probe.commands[1], (std::vector<std::string>{"umount", directory}));

  // With the driver's report present, the file is opened in double-buffer mode.
  probe.tree.write("/common; touch /tmp/x/nvram/diagnostics", "a 1 2 b c d\n");
  RetainHW hw;
  RetainHWTestAccess::useEnvironment(hw, probe.environment());
  const RetainHW::Found found = hw.findRetainV4();
  ASSERT_NE(found.address, nullptr);
  EXPECT_EQ(found.info.substr(found.info.size() - 10), " converted") << found.info;
}

// A line counts when its second field is 1, its third is a clean number and enough fields follow.
// Pages are 4096 bytes and the end is exclusive: page 37 gives 37 * 4096 = 151552 up to 155648.
// The line for page 41 has an empty field too, but behind the number, where it does no harm. Page
// 1048576 starts at 2^32, which wraps to 0.
TEST(RetainDiagnostics, DamagedPagesFromTheDriversReport) {
  hwfake::FakeTree tree;
  tree.write("/nvram/diagnostics",
             "x 1 37 a b c\n"
             "x 0 38 a b c\n"
             "x 1 39\n"
             "x  1  40 a b c d\n"  // two blanks make an empty field
             "x 1 41  b c\n"
             "x 1 4x a b c\n"
             "x 1 1048576 a b c\n");
  RetainDiagnostics diagnostics(tree.real("/nvram"));
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {151552, 155648}, {167936, 172032}, {0, 4096}};  // 1048576 pages wrap to 32 bits
  std::vector<std::pair<uint32_t, uint32_t>> found;
  for (const RetainCorrupted& range : diagnostics.getCorrupt()) found.emplace_back(range.begin(), range.end());
  EXPECT_EQ(found, expected);
  // A folder without a report means no damaged pages, not a failure.
  RetainDiagnostics missing(tree.real("/none"));
  EXPECT_TRUE(missing.getCorrupt().empty());
}

class RetainStatsTest : public MemoryExchangeTest {};

TEST_F(RetainStatsTest, StatisticsNodesAndTheFlushNode) {
  Variant value;
  ASSERT_EQ(readWhenRegistered(m_client, "datalayer/retain/stats", &value), DlResult(DL_OK));
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  // GetRoot checks no bounds, so the buffer is verified before any field is read.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<RetainStats>(nullptr));
  // Points into the buffer held by value, so value must not be read into again until the last use
  // of stats. The table below copies the numbers out.
  const RetainStats* stats = flatbuffers::GetRoot<RetainStats>(value.getData());
  EXPECT_EQ(stats->info()->str(), "emulated");
  EXPECT_GT(stats->total(), 0u);
  EXPECT_EQ(stats->free() + stats->used(), stats->total());
  ASSERT_NE(stats->diagnosis(), nullptr);
  ASSERT_NE(stats->diagnosis()->corrupted(), nullptr);
  EXPECT_EQ(stats->diagnosis()->corrupted()->size(), 0u);

  // Each single node has to agree with the table read before, so nothing in this test may change
  // the retain memory in between.
  const struct {
    const char* node;
    uint32_t expected;
  } numbers[] = {{"datalayer/retain/stats/total", stats->total()},
                 {"datalayer/retain/stats/free", stats->free()},
                 {"datalayer/retain/stats/used", stats->used()},
                 {"datalayer/retain/stats/biggest-free", stats->biggestFree()},
                 {"datalayer/retain/stats/last-used", stats->lastUsed()}};
  for (const auto& n : numbers) {
    Variant number;
    ASSERT_EQ(m_client->readSync(n.node, &number, ""), DlResult(DL_OK)) << n.node;
    // The type is checked before the data is read as a 32-bit number.
    EXPECT_EQ(number.getType(), VariantType::UINT32) << n.node;
    EXPECT_EQ(*static_cast<const uint32_t*>(number.getData()), n.expected) << n.node;
  }
  Variant text;
  ASSERT_EQ(m_client->readSync("datalayer/retain/stats/info", &text, ""), DlResult(DL_OK));
  EXPECT_STREQ(static_cast<const char*>(text.getData()), "emulated");
  Variant diagnosis;
  ASSERT_EQ(m_client->readSync("datalayer/retain/stats/diagnosis", &diagnosis, ""), DlResult(DL_OK));
  // The node delivers the diagnosis as a buffer with its own root, not as a part of the statistics
  // table.
  flatbuffers::Verifier diagnosisVerifier(static_cast<const uint8_t*>(diagnosis.getData()), diagnosis.getSize());
  EXPECT_TRUE(diagnosisVerifier.VerifyBuffer<RetainDiagnosis>(nullptr));

  // The flush node flushes the device only: without one it answers DL_OK,
  // saves no emulated area and counts no flush.
  const std::string file = m_dir.path() + "/.datalayer/nvram_emu.bin";
  // Removed first, so that the file could only be there afterwards if the flush had saved it.
  // Removing a file that doesn't exist is no error.
  std::filesystem::remove(file);
  Variant counter;
  ASSERT_EQ(m_client->readSync("datalayer/retain/stats/sync-counter", &counter, ""), DlResult(DL_OK));
  // Copied out because counter is filled again by the second read.
  const uint32_t before = *static_cast<const uint32_t*>(counter.getData());
  Variant none;
  EXPECT_EQ(m_client->writeSync("datalayer/retain/sync", &none, ""), DlResult(DL_OK));
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(m_client->readSync("datalayer/retain/stats/sync-counter", &counter, ""), DlResult(DL_OK));
  EXPECT_EQ(*static_cast<const uint32_t*>(counter.getData()), before);
  // The flush node can only be written and the statistics can only be read; the opposite access is
  // refused as unsupported.
  EXPECT_EQ(m_client->readSync("datalayer/retain/sync", &value, ""), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(m_client->writeSync("datalayer/retain/stats/total", &none, ""), DlResult(DL_UNSUPPORTED));
}

}  // namespace comm::datalayer::test
