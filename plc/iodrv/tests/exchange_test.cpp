// The cyclic exchange: applications on the runtime stand-in whose tasks map
// channels onto memories the driver creates or opens, the scan that finds,
// matches and remaps them, and tasks copying at the same time.
#include <atomic>
#include <cstring>
#include <thread>

#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

namespace dl = comm::datalayer;
using plcrt::Sim;

// The JSON texts below spell out the same types and ids as literals, so a change here has to be
// made there as well.
constexpr RTS_UI16 TOP = 0xA5B4, USER = 0xA5BE, OWNER = 0xA5C8, NODE = 0xA5D2;
// For the hand-made configurations; channel i has its parameters at the NAME and CH bases plus i.
constexpr RTS_UI32 INSTANCE = 0x90000100, MODULE = 0xA0000000, IN_MEM = 0xA0010000, OUT_MEM = 0xA0020000,
                   IN_COUNT = 0xA0010001, OUT_COUNT = 0xA0020001, IN_NAME = 0xA0010010, OUT_NAME = 0xA0020010,
                   IN_CH = 0xB0010010, OUT_CH = 0xB0020010;

// An application whose task "IoTask" maps the channels of one node; the
// I/O section is given as JSON text.
std::string app(const std::string& io) {
  // The io text must be a complete JSON object, as only the outer brace is added after it.
  // IO.image starts at offset 0 of the area, so the "offset" in a channel map is also the index
  // into image(). The task has an empty body, which leaves the I/O exchange as what changes the
  // image when the task runs.
  return R"({"name": "IoApp",
  "areas": [{"name": "memory", "segment": 16, "size": 64}],
  "symbols": [{"path": "IO.image", "type": "ARR64", "offset": 0}],
  "types": [{"name": "ARR64", "class": "array", "element": "BYTE", "ranges": [[0, 63]]}],
  "tasks": [{"name": "IoTask", "kind": "cyclic", "interval": 1000, "body": []}],
  "io": )" +
         io + "}";
}

// Offers two ways in: download() lets the runtime configure the driver from an application, while
// configureInAndOut() calls the driver's interface directly with a hand-made list.
class IoDrvExchangeTest : public IoDrvTest {
 protected:
  // Loads and starts the application; its I/O configuration reaches the driver along the way. The
  // cyclic copies then happen when the test calls Sim::step().
  void download(const std::string& io) {
    std::string why;
    ASSERT_EQ(Sim::downloadText(app(io), "io.app", &why), ERR_OK) << why;
    RTS_RESULT r = ERR_OK;
    ASSERT_EQ(AppStartApplication(AppFindApplicationByName("IoApp", &r)), ERR_OK);
  }
  // Points at the live variable, so writes through it are what the task's outputs carry and reads
  // show what its inputs brought.
  uint8_t* image() {
    void* at = nullptr;
    size_t size = 0;
    EXPECT_EQ(Sim::variableAddress("IoApp.IO.image", &at, &size), ERR_OK);
    return static_cast<uint8_t*>(at);
  }
  // Null when there is no list or the index lies past its end. Otherwise it points into the I/O
  // manager's own list, the one the driver marks.
  IoConfigConnector* connector(int index) {
    IoConfigConnector* list = nullptr;
    int count = 0;
    if (IoMgrConfigGetConnectorList(&list, &count) != ERR_OK || index >= count) return nullptr;
    return &list[index];
  }
  // The scan thread changes the flags atomically.
  RTS_UI32 flags(int index) {
    IoConfigConnector* c = connector(index);
    // A missing connector reads as 0, which looks just like a node without flag 0x200. A test that
    // waits for the flag to clear should first make sure that the connector exists.
    return c == nullptr ? 0 : __atomic_load_n(&c->dwFlags, __ATOMIC_RELAXED);
  }
  // Index 0 is the first memory registered; where a node has inputs and outputs, the input memory
  // comes first. Memories opened by the driver get ready in the scan thread, hence the polling.
  bool ready(size_t index) {
    return eventually([&] { return driver().descriptorState(index) == IoDrvDataLayer::DLMEM_READY; });
  }
  // Hands the configuration to the driver and waits until both memories are ready.
  void configureInAndOut(HandConfig& config) {
    ASSERT_EQ(itf()->IoDrvUpdateConfiguration(handle(), config.list(), config.count()), ERR_OK);
    ASSERT_TRUE(ready(0));
    ASSERT_TRUE(ready(1));
  }
};

TEST_F(IoDrvExchangeTest, OwnedMemoriesCarryTheTaskOutputsAndBringItsInputs) {
  // The node at index 2 has one input and three outputs. In the image the input goes to byte 0, b0
  // and b1 share byte 4 as bits 0 and 1, and w takes bytes 6 and 7; in the memory the two bits lie
  // in byte 0 and w in bytes 1 and 2.
  download(R"({"connectors": [
    {"type": "0xA5B4", "parent": -1},
    {"type": "0xA5C8", "parent": 0, "parameters": [{"id": "0x90000100", "type": 16, "flags": "0x32", "string": "plc/io"}]},
    {"type": "0xA5D2", "parent": 1, "parameters": [
      {"id": "0xA0000000", "type": 16, "string": "mod"},
      {"id": "0xA0010000", "type": 16, "string": "in"},
      {"id": "0xA0010001", "type": 7, "bits": 16, "flags": 2, "value": 1},
      {"id": "0xA0010010", "type": 16, "string": "x"},
      {"id": "0xB0010010", "type": 2, "bits": 8},
      {"id": "0xA0020000", "type": 16, "string": "out"},
      {"id": "0xA0020001", "type": 7, "bits": 16, "flags": 2, "value": 3},
      {"id": "0xA0020010", "type": 16, "string": "b0"},
      {"id": "0xA0020011", "type": 16, "string": "b1"},
      {"id": "0xA0020012", "type": 16, "string": "w"},
      {"id": "0xB0020010", "type": 0, "bits": 1},
      {"id": "0xB0020011", "type": 0, "bits": 1},
      {"id": "0xB0020012", "type": 3, "bits": 16}]}],
    "taskMaps": [
      {"task": "IoTask", "type": "input", "connectorMaps": [{"connector": 2, "channels": [
        {"parameter": "0xB0010010", "offset": 0, "bits": 8}]}]},
      {"task": "IoTask", "type": "output", "connectorMaps": [{"connector": 2, "channels": [
        {"parameter": "0xB0020010", "offset": 4, "bit": 0, "bits": 1},
        {"parameter": "0xB0020011", "offset": 4, "bit": 1, "bits": 1},
        {"parameter": "0xB0020012", "offset": 6, "bits": 16}]}]}]})");
  ASSERT_TRUE(ready(0));
  ASSERT_TRUE(ready(1));
  // Without the connector flags() would answer 0 and the next check would pass for the wrong
  // reason.
  ASSERT_NE(connector(2), nullptr);
  // Flag 0x200 stands on the node as long as some of its channels are unmatched. The scan thread
  // clears it, so it is polled.
  EXPECT_TRUE(eventually([&] { return (flags(2) & 0x200u) == 0; })) << "all channels matched";

  ReadMap inMap, outMap;
  auto in = useMemory("plc/io/in", &inMap);
  auto out = useMemory("plc/io/out", &outMap);
  ASSERT_TRUE(in && out);
  ASSERT_EQ(outMap.variables.size(), 3u);
  EXPECT_EQ(outMap.variables[2].name, "mod/w");
  EXPECT_EQ(outMap.variables[2].bitoffset, 8u) << "a word after two bits starts on a byte";

  uint8_t* img = image();
  // b0 is bit 0 and b1 bit 1 of this byte, so 0x02 must arrive as 0 and 1. A copy that mixed up
  // the two bits would give 0x01.
  img[4] = 0x02;  // b0 clear, b1 set
  img[6] = 0xEF;
  img[7] = 0xBE;
  // Written before the steps so that the task finds the value when it reads its inputs. The access
  // names the map's revision, as an outdated one is refused.
  ASSERT_TRUE(access(*in, inMap.revision, [](uint8_t* d) { d[0] = 0x5A; }));
  ASSERT_EQ(Sim::step(1), ERR_OK);
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(img[0], 0x5A);
  uint8_t seen[3] = {};
  ASSERT_TRUE(access(*out, outMap.revision, [&](uint8_t* d) { std::memcpy(seen, d, 3); }));
  // Only the two low bits belong to variables; the rest of the byte is left out of the comparison.
  EXPECT_EQ(seen[0] & 0x3, 0x2);
  EXPECT_EQ(seen[1], 0xEF);
  EXPECT_EQ(seen[2], 0xBE);
}

TEST_F(IoDrvExchangeTest, ChannelsOfAnotherSizeOrNotInTheMapStayUnmatchedAndFlagTheNode) {
  // The map is made to disagree with the node below: m/c has 8 bits where the channel has 16,
  // nothing is called m/missing, and m/far starts at bit 480, byte 60 of an 8-byte memory.
  ownMemory("ext/mem", 8, dl::MemoryType::Input,
            makeMap(7, {{"m/a", 0, 8}, {"m/w", 16, 16}, {"m/c", 32, 8}, {"m/far", 480, 8}}));
  auto& owner = *owners.back();
  // The word at bit 16 takes bytes 2 and 3, low byte first, so image bytes 2 and 3 must become
  // 0x33 and 0x22.
  ASSERT_TRUE(access(owner, 7, [](uint8_t* d) {
    d[0] = 0x11;
    d[2] = 0x33;
    d[3] = 0x22;
    d[4] = 0x44;
  }));
  download(R"({"connectors": [
    {"type": "0xA5B4", "parent": -1},
    {"type": "0xA5BE", "parent": 0, "parameters": [{"id": "0x90000100", "type": 16, "flags": "0x32", "string": "ext"}]},
    {"type": "0xA5D2", "parent": 1, "parameters": [
      {"id": "0xA0000000", "type": 16, "string": "m"},
      {"id": "0xA0010000", "type": 16, "string": "mem"},
      {"id": "0xA0010001", "type": 7, "bits": 16, "flags": 2, "value": 5},
      {"id": "0xA0010010", "type": 16, "string": "a"},
      {"id": "0xA0010011", "type": 16, "string": "w"},
      {"id": "0xA0010012", "type": 16, "string": "c"},
      {"id": "0xA0010013", "type": 16, "string": "missing"},
      {"id": "0xA0010014", "type": 16, "string": "far"},
      {"id": "0xB0010010", "type": 2, "bits": 8},
      {"id": "0xB0010011", "type": 3, "bits": 16},
      {"id": "0xB0010012", "type": 3, "bits": 16},
      {"id": "0xB0010013", "type": 2, "bits": 8},
      {"id": "0xB0010014", "type": 2, "bits": 8}]}],
    "taskMaps": [
      {"task": "IoTask", "type": "input", "connectorMaps": [{"connector": 2, "channels": [
        {"parameter": "0xB0010010", "offset": 0, "bits": 8},
        {"parameter": "0xB0010011", "offset": 2, "bits": 16},
        {"parameter": "0xB0010012", "offset": 4, "bits": 16},
        {"parameter": "0xB0010013", "offset": 6, "bits": 8},
        {"parameter": "0xB0010014", "offset": 7, "bits": 8}]}]}]})");
  uint8_t* img = image();
  // Marks in the image places of the three channels that must not be copied. A stray copy, even
  // one of zeros, would overwrite them.
  img[4] = 0x77;
  img[5] = 0x77;
  img[6] = 0x99;
  img[7] = 0x98;
  // Unmatched channels do not keep the memory from getting ready, and the matched ones are
  // exchanged as usual.
  ASSERT_TRUE(ready(0));
  ASSERT_EQ(Sim::step(1), ERR_OK);
  EXPECT_EQ(img[0], 0x11);
  EXPECT_EQ(img[2], 0x33);
  EXPECT_EQ(img[3], 0x22);
  EXPECT_EQ(img[4], 0x77) << "different size: not copied";
  EXPECT_EQ(img[5], 0x77);
  EXPECT_EQ(img[6], 0x99) << "not in the map: not copied";
  EXPECT_EQ(img[7], 0x98) << "beyond the memory: not copied";
  // Of the five channels a and w match, c differs in size and "missing" is not found. The fifth,
  // "far", is in none of the three counts and has no message of its own; the node's flag shows it.
  EXPECT_TRUE(logged("2 IO channels matched to datalayer memoryMap"));
  EXPECT_TRUE(logged("1 IO channels with different size to datalayer memoryMap"));
  EXPECT_TRUE(logged("1 IO channels not found in datalayer memoryMap"));
  EXPECT_FALSE(logged("beyond"));
  EXPECT_NE(flags(2) & 0x200u, 0u);
}

TEST_F(IoDrvExchangeTest, AMemoryThatAppearsLaterIsFoundByTheScan) {
  // Nobody owns "late/mem" yet. Starting the application succeeds all the same, and the memory is
  // left to the scan.
  download(R"({"connectors": [
    {"type": "0xA5B4", "parent": -1},
    {"type": "0xA5BE", "parent": 0, "parameters": [{"id": "0x90000100", "type": 16, "flags": "0x32", "string": "late"}]},
    {"type": "0xA5D2", "parent": 1, "parameters": [
      {"id": "0xA0000000", "type": 16, "string": ""},
      {"id": "0xA0010000", "type": 16, "string": "mem"},
      {"id": "0xA0010001", "type": 7, "bits": 16, "flags": 2, "value": 1},
      {"id": "0xA0010010", "type": 16, "string": "v"},
      {"id": "0xB0010010", "type": 4, "bits": 32}]}],
    "taskMaps": [
      {"task": "IoTask", "type": "input", "connectorMaps": [{"connector": 2, "channels": [
        {"parameter": "0xB0010010", "offset": 8, "bits": 32}]}]}]})");
  EXPECT_TRUE(logged("updateIoConfig(): IO is not ready, waiting time = "));
  EXPECT_TRUE(logged("[1] handleStateOfDlMemUser(): getMemoryMap() failed, dlresult = "));
  // Opening works without an owner; it is the map that cannot be read. That is why the descriptor
  // is open but not ready.
  EXPECT_TRUE(logged("[1] handleStateOfDlMemUser(): openMemory succeeded"));
  EXPECT_NE(driver().descriptorState(0), IoDrvDataLayer::DLMEM_READY);
  // The step itself succeeds although the exchange fails: the task keeps running, and the error
  // shows only in the log.
  EXPECT_EQ(Sim::step(1), ERR_OK);
  EXPECT_TRUE(logged("Error on IO update of instance 0: DlMemRtState is not ready"));
  EXPECT_NE(flags(2) & 0x200u, 0u);

  // The owner appears without a new configuration or a restart of the application, so what follows
  // is the work of the scan thread alone.
  ownMemory("late/mem", 8, dl::MemoryType::Input, makeMap(3, {{"v", 0, 32, "types/datalayer/uint32"}}));
  ASSERT_TRUE(access(*owners.back(), 3, [](uint8_t* d) {
    const uint32_t v = 0xCAFEF00D;
    std::memcpy(d, &v, 4);
  }));
  ASSERT_TRUE(ready(0));
  EXPECT_TRUE(eventually([&] { return (flags(2) & 0x200u) == 0; }));
  ASSERT_EQ(Sim::step(1), ERR_OK);
  uint32_t got = 0;
  // The channel map puts the value at image offset 8. The bytes are copied out because the image
  // is only a byte pointer.
  std::memcpy(&got, image() + 8, 4);
  EXPECT_EQ(got, 0xCAFEF00Du);
}

TEST_F(IoDrvExchangeTest, ANewMapRevisionOfTheOwnerIsRemappedAndCopyingResumes) {
  ownMemory("ext/mem", 16, dl::MemoryType::Input, makeMap(1, {{"m/a", 0, 16, "types/datalayer/uint16"}}));
  auto owner = owners.back();
  ASSERT_TRUE(access(*owner, 1, [](uint8_t* d) {
    d[0] = 0x01;
    d[1] = 0x02;
  }));
  download(R"({"connectors": [
    {"type": "0xA5B4", "parent": -1},
    {"type": "0xA5BE", "parent": 0, "parameters": [{"id": "0x90000100", "type": 16, "flags": "0x32", "string": "ext"}]},
    {"type": "0xA5D2", "parent": 1, "parameters": [
      {"id": "0xA0000000", "type": 16, "string": "m"},
      {"id": "0xA0010000", "type": 16, "string": "mem"},
      {"id": "0xA0010001", "type": 7, "bits": 16, "flags": 2, "value": 1},
      {"id": "0xA0010010", "type": 16, "string": "a"},
      {"id": "0xB0010010", "type": 3, "bits": 16}]}],
    "taskMaps": [
      {"task": "IoTask", "type": "input", "connectorMaps": [{"connector": 2, "channels": [
        {"parameter": "0xB0010010", "offset": 0, "bits": 16}]}]}]})");
  ASSERT_TRUE(ready(0));
  ASSERT_EQ(Sim::step(1), ERR_OK);
  uint8_t* img = image();
  EXPECT_EQ(img[0], 0x01);
  EXPECT_EQ(img[1], 0x02);

  // The owner moves the variable and writes under the new revision.
  ASSERT_EQ(owner->setMemoryMap(makeMap(2, {{"m/a", 64, 16, "types/datalayer/uint16"}})), dl::DL_OK);
  ASSERT_TRUE(access(*owner, 2, [](uint8_t* d) {
    // A trap at the old place: a copy that used the old entry under the new revision would bring
    // 0xEE into the image.
    d[0] = 0xEE;
    d[8] = 0x0A;
    d[9] = 0x0B;
  }));
  // The task is stepped inside the polling because the first accesses still carry revision 1 and
  // fail. One of the failures makes the scan fetch the new map, after which a step brings bytes 8
  // and 9.
  const bool resumed = eventually([&] {
    Sim::step(1);
    return img[0] == 0x0A && img[1] == 0x0B;
  });
  EXPECT_TRUE(resumed) << "image " << int(img[0]) << " " << int(img[1]);
  EXPECT_TRUE(logged("Error on IO update of instance 0: beginAccess(): dlResult = DL_RT_WRONGREVISON"));
  EXPECT_EQ(img[0] == 0xEE, false) << "the old place is never copied under the new revision";
}

// A refresh that cannot take the memory's semaphore reads no map and
// refreshes nothing: the memory stays not ready, so that no task copies by
// entries that the new map may have moved.
TEST_F(IoDrvExchangeTest, ARefreshWithoutTheSemaphoreLeavesTheMemoryNotReady) {
  ownMemory("ext/mem", 16, dl::MemoryType::Input, makeMap(1, {{"m/a", 0, 16, "types/datalayer/uint16"}}));
  ASSERT_TRUE(access(*owners.back(), 1, [](uint8_t* d) { d[0] = 0x01; }));
  download(R"({"connectors": [
    {"type": "0xA5B4", "parent": -1},
    {"type": "0xA5BE", "parent": 0, "parameters": [{"id": "0x90000100", "type": 16, "flags": "0x32", "string": "ext"}]},
    {"type": "0xA5D2", "parent": 1, "parameters": [
      {"id": "0xA0000000", "type": 16, "string": "m"},
      {"id": "0xA0010000", "type": 16, "string": "mem"},
      {"id": "0xA0010001", "type": 7, "bits": 16, "flags": 2, "value": 1},
      {"id": "0xA0010010", "type": 16, "string": "a"},
      {"id": "0xB0010010", "type": 3, "bits": 16}]}],
    "taskMaps": [
      {"task": "IoTask", "type": "input", "connectorMaps": [{"connector": 2, "channels": [
        {"parameter": "0xB0010010", "offset": 0, "bits": 16}]}]}]})");
  ASSERT_TRUE(ready(0));
  // Kept because the driver loses sight of it with the next line.
  const RTS_HANDLE semaphore = driver().semaphore(0);
  driver().setSemaphore(0, RTS_INVALID_HANDLE);
  // The first mapping has already logged its success, so the log is emptied to make the later
  // check for "MemoryMap is present and valid" speak of the refresh alone.
  Sim::clearLogRecord();
  // Sends the memory back to the state from which the scan reads the map again. The semaphore has
  // to be exchanged before this, or the scan could finish a normal refresh first.
  driver().setState(0, IoDrvDataLayer::DLMEM_OPENED);
  EXPECT_TRUE(eventually([&] { return logged("updateIoCopyLists(): SysSemEnter() failed"); }));
  EXPECT_EQ(driver().descriptorState(0), IoDrvDataLayer::DLMEM_OPENED);
  EXPECT_FALSE(logged("MemoryMap is present and valid"));
  // The driver's reset deletes no semaphore it cannot name.
  EXPECT_EQ(SysSemDelete(semaphore), ERR_OK);
}

// Hand-made configuration for the direct-call tests below.
HandConfig userConfig(const std::string& instance, RTS_UI16 type, const std::string& memory,
                      const std::vector<std::tuple<std::string, RTS_UI16, RTS_UI16>>& inputs,
                      const std::string& outMemory = "",
                      const std::vector<std::tuple<std::string, RTS_UI16, RTS_UI16>>& outputs = {}) {
  // The module is always "m", so a channel "w" looks for the variable "m/w" and the maps in the
  // tests must carry that prefix.
  std::vector<Param> node{Param::str(MODULE, "m")};
  // As with the outputs below, an empty memory name leaves the side out, and its descriptor with
  // it.
  if (!memory.empty()) {
    node.push_back(Param::str(IN_MEM, memory));
    node.push_back(Param::count(IN_COUNT, static_cast<int16_t>(inputs.size())));
    // A tuple holds the name, the type class and the number of bits, in this order.
    for (size_t i = 0; i < inputs.size(); ++i) {
      node.push_back(Param::str(IN_NAME + static_cast<RTS_UI32>(i), std::get<0>(inputs[i])));
      node.push_back(Param::channel(IN_CH + static_cast<RTS_UI32>(i), std::get<1>(inputs[i]), std::get<2>(inputs[i])));
    }
  }
  if (!outMemory.empty()) {
    node.push_back(Param::str(OUT_MEM, outMemory));
    node.push_back(Param::count(OUT_COUNT, static_cast<int16_t>(outputs.size())));
    for (size_t i = 0; i < outputs.size(); ++i) {
      node.push_back(Param::str(OUT_NAME + static_cast<RTS_UI32>(i), std::get<0>(outputs[i])));
      node.push_back(
          Param::channel(OUT_CH + static_cast<RTS_UI32>(i), std::get<1>(outputs[i]), std::get<2>(outputs[i])));
    }
  }
  // The node is at index 2 of the list, the number with which the channel maps below begin.
  return HandConfig({{TOP, -1, {}}, {type, 0, {Param::str(INSTANCE, instance, 0x32)}}, {NODE, 1, node}});
}

TEST_F(IoDrvExchangeTest, BitsAndBytesAreCopiedWhereTheMapAndTheChannelMapsSay) {
  ownMemory("ext/in", 8, dl::MemoryType::Input,
            makeMap(5, {{"m/bit", 13, 1}, {"m/w", 32, 16}, {"m/t", 0, 12}, {"m/p", 48, 16}}));
  // m/ob at bit 21 is bit 5 of byte 2, and m/o at bit 32 starts byte 4.
  ownMemory("ext/out", 8, dl::MemoryType::Output, makeMap(6, {{"m/o", 32, 16}, {"m/ob", 21, 1}}));
  auto in = owners[0];
  auto out = owners[1];
  ASSERT_TRUE(access(*in, 5, [](uint8_t* d) {
    // Byte 1 is 0x2D, binary 0010 1101: its bit 5, memory bit 13, is set, which is what "bit"
    // reads. The first byte, 0xAB, is the one that the 12-bit channel brings over.
    const uint8_t bytes[8] = {0xAB, 0x2D, 0, 0, 0x34, 0x12, 0x66, 0x77};
    std::memcpy(d, bytes, 8);
  }));
  HandConfig config = userConfig("ext", USER, "in", {{"bit", 0, 1}, {"w", 3, 16}, {"t", 3, 12}, {"p", 3, 16}}, "out",
                                 {{"o", 3, 16}, {"ob", 0, 1}});
  ASSERT_NO_FATAL_FAILURE(configureInAndOut(config));

  uint8_t plc[16];
  std::memset(plc, 0, sizeof plc);
  // Bit 2 is clear while the upper four are set, so 0xF4 after the read shows both that the bit
  // arrived and that its neighbours were kept.
  plc[0] = 0xF0;
  plc[4] = 0x00;
  // Stands right behind the 12-bit channel's target; it would change if that channel copied two
  // bytes.
  plc[5] = 0x55;
  plc[10] = 0xCD;
  plc[11] = 0xAB;
  plc[12] = 0x04;  // bit 2 for "ob"
  HandMapping mapping;
  // The fields of an entry are the connector's index, the parameter, the address in the PLC, the
  // bit there, the bit offset within the channel and the number of bits. The first argument of
  // addTask() is the direction, 1 for inputs and 2 for outputs.
  mapping.addTask(1, config,
                  {{2, IN_CH, &plc[0], 2, 0, 1},        // memory bit 13 (byte 1 bit 5) to PLC bit 2
                   {2, IN_CH + 1, &plc[2], 0, 0, 16},   // bytes 4 and 5
                   {2, IN_CH + 2, &plc[4], 0, 0, 12},   // 12 bits: one byte
                   {2, IN_CH + 3, &plc[6], 0, 8, 8}});  // second byte of the channel: memory byte 7
  // The first output entry writes bit 0 of memory byte 4, which the word after it covers:
  // entries are copied in their order, so the word's byte is what the memory holds.
  mapping.addTask(2, config,
                  {{2, OUT_CH, &plc[13], 0, 0, 1}, {2, OUT_CH, &plc[10], 0, 0, 16}, {2, OUT_CH + 1, &plc[12], 2, 0, 1}});
  ASSERT_EQ(itf()->IoDrvUpdateMapping(handle(), mapping.list(), mapping.count()), ERR_OK);
  ASSERT_EQ(itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), mapping.connectorMapCount(0)), ERR_OK);
  EXPECT_EQ(plc[0], 0xF4) << "bit set, the other PLC bits kept";
  EXPECT_EQ(plc[2], 0x34);
  EXPECT_EQ(plc[3], 0x12);
  EXPECT_EQ(plc[4], 0xAB);
  EXPECT_EQ(plc[5], 0x55) << "a 12-bit channel copies one byte";
  EXPECT_EQ(plc[6], 0x77);
  // 0xDF has bit 5 clear, the opposite of before. Together with 0xFF in the PLC byte this tests
  // clearing: 0xFF without bit 2 is 0xFB.
  ASSERT_TRUE(access(*in, 5, [](uint8_t* d) { d[1] = 0xDF; }));
  plc[0] = 0xFF;
  ASSERT_EQ(itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), mapping.connectorMapCount(0)), ERR_OK);
  EXPECT_EQ(plc[0], 0xFB) << "bit cleared, the other PLC bits kept";

  // Index 1 is the second task added, the one with the outputs.
  ASSERT_EQ(itf()->IoDrvWriteOutputs(handle(), mapping.connectorMaps(1), mapping.connectorMapCount(1)), ERR_OK);
  uint8_t seen[8] = {};
  ASSERT_TRUE(access(*out, 6, [&](uint8_t* d) { std::memcpy(seen, d, 8); }));
  EXPECT_EQ(seen[4], 0xCD) << "the word, copied after the bit entry before it";
  EXPECT_EQ(seen[5], 0xAB);
  EXPECT_EQ(seen[2] & 0x20, 0x20) << "bit 21 is bit 5 of byte 2";

  // The reset zeroes the PLC outputs and writes them once more.
  ASSERT_EQ(driver().resetIoConfig(), ERR_OK);
  EXPECT_EQ(plc[10], 0);
  EXPECT_EQ(plc[11], 0);
  EXPECT_EQ(plc[12], 0);
  EXPECT_EQ(plc[2], 0x34) << "inputs stay";
  // The test owns this memory, so it can still be read after the driver has let go of it.
  ASSERT_TRUE(access(*out, 6, [&](uint8_t* d) { std::memcpy(seen, d, 8); }));
  EXPECT_EQ(seen[4], 0);
  EXPECT_EQ(seen[5], 0);
  EXPECT_EQ(seen[2] & 0x20, 0);
}

// The I/O manager may hand the same list over again after a reset: the
// connectors still carry the driver's handle from the first time.
TEST_F(IoDrvExchangeTest, TheSameListAfterAResetIsTakenAgainAndCopies) {
  ownMemory("ext/in", 8, dl::MemoryType::Input, makeMap(5, {{"m/w", 32, 16}}));
  auto in = owners[0];
  HandConfig config = userConfig("ext", USER, "in", {{"w", 3, 16}}, "", {});
  uint8_t plc[4] = {};
  HandMapping mapping;
  mapping.addTask(1, config, {{2, IN_CH, &plc[0], 0, 0, 16}});
  // The round number is also the value written, so in the second round a value left over from the
  // first cannot pass for a fresh copy.
  for (uint8_t round = 1; round <= 2; ++round) {
    ASSERT_TRUE(access(*in, 5, [&](uint8_t* d) { d[4] = round; d[5] = 0x12; })) << int{round};
    ASSERT_EQ(itf()->IoDrvUpdateConfiguration(handle(), config.list(), config.count()), ERR_OK) << int{round};
    ASSERT_TRUE(ready(0)) << int{round};
    // The mapping is handed over again after each configuration: the reset took away the copy
    // lists built from it together with the channels they refer to.
    ASSERT_EQ(itf()->IoDrvUpdateMapping(handle(), mapping.list(), mapping.count()), ERR_OK) << int{round};
    ASSERT_EQ(itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), mapping.connectorMapCount(0)), ERR_OK);
    EXPECT_EQ(plc[0], round);
    EXPECT_EQ(plc[1], 0x12);
    // Ends the configuration so that the next round's is not refused as a second one.
    ASSERT_EQ(itf()->IoDrvUpdateConfiguration(handle(), nullptr, 0), ERR_OK);
  }
}

TEST_F(IoDrvExchangeTest, AVariableBeyondTheMemoryStaysUnmatchedAndIsNeverCopied) {
  // A map that places a variable past the memory's size would make the
  // copy read or write outside the memory; its channel stays unmatched and
  // is never copied, the others still are.
  ownMemory("ext/in", 4, dl::MemoryType::Input, makeMap(5, {{"m/w", 16, 16}, {"m/far", 48, 16}, {"m/bit", 40, 1}}));
  // m/ofar starts at bit 64, byte 8 of a 4-byte memory. In the input map m/far covers bytes 6 and
  // 7 and m/bit lies in byte 5, likewise past the end.
  ownMemory("ext/out", 4, dl::MemoryType::Output, makeMap(6, {{"m/o", 0, 16}, {"m/ofar", 64, 16}}));
  auto in = owners[0];
  auto out = owners[1];
  ASSERT_TRUE(access(*in, 5, [](uint8_t* d) {
    const uint8_t bytes[4] = {0x01, 0x02, 0x34, 0x12};
    std::memcpy(d, bytes, 4);
  }));
  HandConfig config =
      userConfig("ext", USER, "in", {{"w", 3, 16}, {"far", 3, 16}, {"bit", 0, 1}}, "out", {{"o", 3, 16}, {"ofar", 3, 16}});
  // Both memories get ready although three of the five channels can never match.
  ASSERT_NO_FATAL_FAILURE(configureInAndOut(config));

  uint8_t plc[16];
  // A mark that none of the sources holds, so any byte a refused channel wrote would stand out.
  std::memset(plc, 0xEE, sizeof plc);
  const uint8_t outputs[4] = {0xCD, 0xAB, 0x11, 0x22};  // "o", then "ofar"
  std::memcpy(&plc[10], outputs, sizeof outputs);
  HandMapping mapping;
  mapping.addTask(1, config,
                  {{2, IN_CH, &plc[0], 0, 0, 16}, {2, IN_CH + 1, &plc[2], 0, 0, 16}, {2, IN_CH + 2, &plc[4], 3, 0, 1}});
  mapping.addTask(2, config, {{2, OUT_CH, &plc[10], 0, 0, 16}, {2, OUT_CH + 1, &plc[12], 0, 0, 16}});
  // Entries for unmatched channels are accepted here; they are passed over when the task copies.
  ASSERT_EQ(itf()->IoDrvUpdateMapping(handle(), mapping.list(), mapping.count()), ERR_OK);
  ASSERT_EQ(itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), mapping.connectorMapCount(0)), ERR_OK);
  // Only the variables inside their memories match; the others are no
  // matching message of their own.
  EXPECT_TRUE(logged("1 IO channels matched to datalayer memoryMap"));
  // The count is made per memory: one of three inputs matches and one of two outputs. A 2 would
  // mean that a variable past the end had been taken.
  EXPECT_FALSE(logged("2 IO channels matched to datalayer memoryMap"));
  EXPECT_FALSE(logged("beyond"));
  EXPECT_EQ(plc[0], 0x34) << "the variable inside the memory is copied";
  EXPECT_EQ(plc[1], 0x12);
  EXPECT_EQ(plc[2], 0xEE) << "bytes 6 and 7 lie past the 4-byte memory";
  EXPECT_EQ(plc[3], 0xEE);
  EXPECT_EQ(plc[4], 0xEE) << "bit 40 lies past the memory";
  // Leaving out "ofar" is no error for the task. "o" fills bytes 0 and 1, and bytes 2 and 3 must
  // still be zero.
  ASSERT_EQ(itf()->IoDrvWriteOutputs(handle(), mapping.connectorMaps(1), mapping.connectorMapCount(1)), ERR_OK);
  uint8_t seen[4] = {};
  ASSERT_TRUE(access(*out, 6, [&](uint8_t* d) { std::memcpy(seen, d, 4); }));
  EXPECT_EQ(seen[0], 0xCD);
  EXPECT_EQ(seen[1], 0xAB);
  EXPECT_EQ(seen[2], 0);
  EXPECT_EQ(seen[3], 0);
}

// A channel map may take a part of its parameter at a bit offset of its own:
// an offset from the application that carries the copy past the memory's end
// leaves that part uncopied, in both directions, and the rest still copies.
TEST_F(IoDrvExchangeTest, AChannelMapOffsetPastTheMemoryIsNotCopied) {
  // The variable itself fits: bits 16 to 31 are the last two bytes of the memory. So the channel
  // matches, and only the offset in the channel map can lead outside.
  ownMemory("ext/in", 4, dl::MemoryType::Input, makeMap(5, {{"m/w", 16, 16}}));
  ownMemory("ext/out", 4, dl::MemoryType::Output, makeMap(6, {{"m/o", 16, 16}}));
  auto in = owners[0];
  auto out = owners[1];
  ASSERT_TRUE(access(*in, 5, [](uint8_t* d) {
    const uint8_t bytes[4] = {0x01, 0x02, 0x34, 0x12};
    std::memcpy(d, bytes, 4);
  }));
  HandConfig config = userConfig("ext", USER, "in", {{"w", 3, 16}}, "out", {{"o", 3, 16}});
  ASSERT_NO_FATAL_FAILURE(configureInAndOut(config));

  uint8_t plc[8];
  std::memset(plc, 0xEE, sizeof plc);
  plc[4] = 0x55;
  plc[5] = 0x66;
  plc[6] = 0x77;
  plc[7] = 0x88;
  HandMapping mapping;
  // Bits 16..31 of the memory, then bits 32..47: past its four bytes.
  mapping.addTask(1, config, {{2, IN_CH, &plc[0], 0, 0, 16}, {2, IN_CH, &plc[2], 0, 16, 16}});
  // The second entry starts at 16 + 16 = bit 32, just behind the last byte. Matching the channel
  // does not catch this, as the offset comes with the mapping; the sum has to be checked against
  // the size of the memory.
  mapping.addTask(2, config, {{2, OUT_CH, &plc[4], 0, 0, 16}, {2, OUT_CH, &plc[6], 0, 16, 16}});
  ASSERT_EQ(itf()->IoDrvUpdateMapping(handle(), mapping.list(), mapping.count()), ERR_OK);
  ASSERT_EQ(itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), mapping.connectorMapCount(0)), ERR_OK);
  EXPECT_EQ(plc[0], 0x34);
  EXPECT_EQ(plc[1], 0x12);
  EXPECT_EQ(plc[2], 0xEE) << "nothing read past the memory";
  EXPECT_EQ(plc[3], 0xEE);
  // The call succeeds although one of its two entries is left out.
  ASSERT_EQ(itf()->IoDrvWriteOutputs(handle(), mapping.connectorMaps(1), mapping.connectorMapCount(1)), ERR_OK);
  uint8_t seen[4] = {};
  ASSERT_TRUE(access(*out, 6, [&](uint8_t* d) { std::memcpy(seen, d, 4); }));
  EXPECT_EQ(seen[2], 0x55);
  EXPECT_EQ(seen[3], 0x66);
  EXPECT_EQ(seen[0], 0) << "the part past the memory writes nothing";
  EXPECT_EQ(seen[1], 0);
}

TEST_F(IoDrvExchangeTest, CyclicErrorsAnswerTheirCodesAndTheLogIsCapped) {
  // No memory exists at "nobody/mem", so the descriptor never gets ready and each well-formed read
  // below fails in the same way.
  HandConfig config = userConfig("nobody", USER, "mem", {{"a", 2, 8}});
  ASSERT_EQ(itf()->IoDrvUpdateConfiguration(handle(), config.list(), config.count()), ERR_OK);
  uint8_t plc[4] = {};
  HandMapping mapping;
  mapping.addTask(1, config, {{2, IN_CH, &plc[0], 0, 0, 8}});
  ASSERT_EQ(itf()->IoDrvUpdateMapping(handle(), mapping.list(), mapping.count()), ERR_OK);
  // The count further down includes only errors from here on.
  Sim::clearLogRecord();

  // A null map with a count of 1 and, below, a good map with a count of 0 are both refused, each
  // with its own direction named in the message.
  EXPECT_EQ(itf()->IoDrvReadInputs(handle(), nullptr, 1), ERR_PARAMETER);
  EXPECT_TRUE(logged("Error on IO update of instance 0: readInputs(): invalid parameters"));
  EXPECT_EQ(itf()->IoDrvWriteOutputs(handle(), mapping.connectorMaps(0), 0), ERR_PARAMETER);
  EXPECT_TRUE(logged("Error on IO update of instance 0: writeOutputs(): invalid parameters"));
  // The first of the two connector maps has no channels, so no copy list was ever built for it.
  // That fails the whole call, although the second map is known.
  IoConfigConnectorMap empty[2] = {{&config.at(2), 0, 0, 0, nullptr}, mapping.connectorMaps(0)[0]};
  EXPECT_EQ(itf()->IoDrvReadInputs(handle(), empty, 2), ERR_FAILED);
  EXPECT_TRUE(logged("readInputs(): IO copy list for data layer not found"));
  EXPECT_EQ(itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), 1), ERR_NOTINITIALIZED)
      << "the memory's owner never comes";
  // With the four failing calls above, this makes 34 failures, yet the log and the driver's
  // counter both stop at 11. A task that fails in every cycle therefore cannot flood the log.
  for (int i = 0; i < 30; ++i) itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(0), 1);
  EXPECT_EQ(loggedCount("Error on IO update of instance 0"), 11u);
  EXPECT_EQ(driver().errorCount(), 11u) << "errors past the cap are not counted";

  IoConfigTaskMap bad[2] = {mapping.list()[0], mapping.list()[0]};
  // Only 1 and 2 are directions. The second entry is still good, but one invalid entry is enough
  // to fail the update.
  bad[0].wType = 3;
  EXPECT_EQ(itf()->IoDrvUpdateMapping(handle(), bad, 2), ERR_FAILED);
  EXPECT_TRUE(logged("updateMapping(): taskMap has invalid type = 3"));
}

TEST_F(IoDrvExchangeTest, SeveralTasksCopyAtOnceWhileTheOwnerChangesRevisions) {
  ownMemory("ext/in", 8, dl::MemoryType::Input, makeMap(1, {{"m/a", 0, 32, "types/datalayer/uint32"}}));
  // o0 takes bytes 0 to 3 and o1 bytes 8 to 11, so tasks writing different outputs touch different
  // bytes.
  ownMemory("ext/out", 16, dl::MemoryType::Output,
            makeMap(1, {{"m/o0", 0, 32, "types/datalayer/uint32"}, {"m/o1", 64, 32, "types/datalayer/uint32"}}));
  auto in = owners[0];
  ASSERT_TRUE(access(*in, 1, [](uint8_t* d) {
    const uint32_t v = 0x01020304;
    std::memcpy(d, &v, 4);
  }));
  HandConfig config = userConfig("ext", USER, "in", {{"a", 4, 32}}, "out", {{"o0", 4, 32}, {"o1", 4, 32}});
  ASSERT_NO_FATAL_FAILURE(configureInAndOut(config));
  constexpr int kTasks = 4;
  // For task t the first value receives the input and the second is the source of the output. No
  // two tasks share an image, so what they contend for is the driver and the memories.
  uint32_t images[kTasks][2] = {};
  HandMapping mapping;
  for (int t = 0; t < kTasks; ++t) {
    // Two task maps are added per task, so connectorMaps(2 * t) holds its input and
    // connectorMaps(2 * t + 1) its output.
    mapping.addTask(1, config, {{2, IN_CH, reinterpret_cast<RTS_UI8*>(&images[t][0]), 0, 0, 32}});
    mapping.addTask(2, config,
                    {{2, OUT_CH + static_cast<RTS_UI32>(t % 2), reinterpret_cast<RTS_UI8*>(&images[t][1]), 0, 0, 32}});
    // Tasks 0 and 2 write o0, tasks 1 and 3 write o1. Those that share an output write the same
    // value, so the result does not depend on who comes last.
    images[t][1] = 0xA0000000u + static_cast<uint32_t>(t % 2);
  }
  ASSERT_EQ(itf()->IoDrvUpdateMapping(handle(), mapping.list(), mapping.count()), ERR_OK);
  // Holds the threads back until all of them exist, so that their copies really overlap.
  std::atomic<bool> go{false};
  std::atomic<int> copies{0};
  std::vector<std::thread> tasks;
  for (int t = 0; t < kTasks; ++t)
    tasks.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 400; ++i) {
        // Reads may fail while a new revision is being mapped, so failures are tolerated and only
        // successes counted.
        if (itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(2 * t), 1) == ERR_OK) ++copies;
        itf()->IoDrvWriteOutputs(handle(), mapping.connectorMaps(2 * t + 1), 1);
      }
    });
  go.store(true);
  // Revisions 2 to 5 keep the variable in place; the number alone forces a new mapping. The pause
  // leaves the tasks time to copy between two changes.
  for (uint32_t revision = 2; revision < 6; ++revision) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    ASSERT_EQ(in->setMemoryMap(makeMap(revision, {{"m/a", 0, 32, "types/datalayer/uint32"}})), dl::DL_OK);
    access(*in, revision, [](uint8_t* d) {
      const uint32_t v = 0x01020304;
      std::memcpy(d, &v, 4);
    });
  }
  for (auto& t : tasks) t.join();
  EXPECT_GT(copies.load(), 0);
  // The last revision may still be waiting for the scan when the tasks have ended.
  ASSERT_TRUE(ready(0));
  for (int t = 0; t < kTasks; ++t) {
    // Cleared so that a value read earlier cannot satisfy the check. Every task must get a fresh
    // copy through its own list after the last revision.
    images[t][0] = 0;
    ASSERT_TRUE(eventually([&] {
      return itf()->IoDrvReadInputs(handle(), mapping.connectorMaps(2 * t), 1) == ERR_OK && images[t][0] == 0x01020304u;
    })) << "task "
        << t;
  }
  uint32_t seen[4] = {};
  ASSERT_TRUE(access(*owners[1], 1, [&](uint8_t* d) { std::memcpy(seen, d, 16); }));
  EXPECT_EQ(seen[0], 0xA0000000u);
  // The array counts in 4-byte steps, so byte 8, where o1 lies, is index 2.
  EXPECT_EQ(seen[2], 0xA0000001u);
  // The reset joins the scan thread.
  EXPECT_EQ(driver().resetIoConfig(), ERR_OK);
  EXPECT_FALSE(driver().scanThreadRunning());
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
