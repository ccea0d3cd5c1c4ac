// I/O configurations onto data-layer memories, made by hand as the I/O
// manager hands them over: connectors, parameters, descriptors, the owned
// memories' maps and the refusals of malformed parameters.
#include <algorithm>
#include <cstring>
#include <thread>

#include "test_support.h"

namespace plc::cmp::datalayer::test {
namespace {

namespace dl = comm::datalayer;

// Connector types. Below a USER instance the driver opens memories that somebody else makes; below
// an OWNER instance it creates them itself, which is why the map and layout tests use OWNER.
constexpr RTS_UI16 TOP = 0xA5B4, USER = 0xA5BE, OWNER = 0xA5C8, NODE = 0xA5D2;
// INSTANCE belongs on the instance connector, the other ids on the node below it. The NAME and CH
// ids are bases: channel i is found at base + i, so the second input has its name at 0xA0010011
// and its channel at 0xB0010011.
constexpr RTS_UI32 INSTANCE = 0x90000100, MODULE = 0xA0000000, IN_MEM = 0xA0010000, OUT_MEM = 0xA0020000,
                   IN_COUNT = 0xA0010001, OUT_COUNT = 0xA0020001, IN_NAME = 0xA0010010, OUT_NAME = 0xA0020010,
                   IN_CH = 0xB0010010, OUT_CH = 0xB0020010;

// One channel as a node declares it. Its position in the list gives its parameter ids and, in an
// owned memory, its place in the layout.
struct Channel {
  std::string name;
  RTS_UI16 typeClass;
  RTS_UI16 bits;
};

// Parameters of a node with input and output channels (either may be
// empty: then the memory name is left out).
std::vector<Param> nodeParams(const std::string& module, const std::string& inMem, const std::vector<Channel>& in,
                              const std::string& outMem = "", const std::vector<Channel>& out = {}) {
  // The module name is pushed even when it is empty, because a missing one refuses the node. An
  // empty one just leaves the prefix off: "mod" and "x" give the variable "mod/x", "" and "b0"
  // give "b0".
  std::vector<Param> p{Param::str(MODULE, module)};
  auto side = [&](RTS_UI32 mem, RTS_UI32 count, RTS_UI32 name, RTS_UI32 ch, const std::string& memName,
                  const std::vector<Channel>& list) {
    // An empty memory name drops the whole side, its count and channels included. A test that
    // wants an empty name in the parameters has to put it there afterwards.
    if (memName.empty()) return;
    p.push_back(Param::str(mem, memName));
    // The count travels as a signed 16-bit value, which is what lets a case below make it
    // negative.
    p.push_back(Param::count(count, static_cast<int16_t>(list.size())));
    for (size_t i = 0; i < list.size(); ++i) {
      p.push_back(Param::str(name + static_cast<RTS_UI32>(i), list[i].name));
      p.push_back(Param::channel(ch + static_cast<RTS_UI32>(i), list[i].typeClass, list[i].bits));
    }
  };
  side(IN_MEM, IN_COUNT, IN_NAME, IN_CH, inMem, in);
  side(OUT_MEM, OUT_COUNT, OUT_NAME, OUT_CH, outMem, out);
  return p;
}

// The pointer goes into the vector, so adding or erasing parameters makes it stale. It is null
// when the id is absent; the cases below dereference it at once and so may name only ids that the
// list holds.
Param* find(std::vector<Param>& params, RTS_UI32 id) {
  for (auto& p : params)
    if (p.id == id) return &p;
  return nullptr;
}
// Removes the parameters with this id and does nothing if there are none. The count parameter is
// not adjusted, so erasing the second channel's name leaves a count of 2 with a hole at
// channel[1].
void erase(std::vector<Param>& params, RTS_UI32 id) {
  params.erase(std::remove_if(params.begin(), params.end(), [id](const Param& p) { return p.id == id; }), params.end());
}

// One way to damage the parameters of the first instance and its node, and what must be seen
// afterwards. The spoil function may change either list or both.
struct SpoilCase {
  const char* what;
  std::function<void(std::vector<Param>& instance, std::vector<Param>& node)> spoil;
  const char* message;  // empty: nothing logged
  // Compared with the logged error id only if a message is expected and the code is not
  // ERR_FAILED; otherwise the value has no effect.
  RTS_RESULT code;
  std::vector<std::string> descriptors;
};
// Expected when the spoiled node is refused before its first channel is registered: it leaves no
// descriptor behind.
const std::vector<std::string> goodOnly{"other/good"};
// Expected when at least the first channel was registered. The descriptor made for it stays, even
// if a later channel then refuses the node.
const std::vector<std::string> both{"plc/io/ina", "other/good"};

class IoDrvConfigTest : public IoDrvTest {
 protected:
  // ERR_OK does not mean that the nodes were taken: refused nodes are seen in the log and in the
  // descriptors. The driver writes its handle and flags into the connectors of the list, where the
  // tests read them back.
  RTS_RESULT configure(HandConfig& config) {
    return itf()->IoDrvUpdateConfiguration(handle(), config.list(), config.count());
  }
  // Listed in descriptor order, which is the order of registration. The tests compare the whole
  // vector, so a surplus descriptor or a changed order fails them too.
  std::vector<std::string> addresses() {
    std::vector<std::string> out;
    for (size_t i = 0; i < driver().descriptorCount(); ++i) out.push_back(driver().descriptorAddress(i));
    return out;
  }
  // A null list with count 0 takes the configuration back. Without it the next configure() is
  // refused, and without the cleared log a message of the last case could satisfy a check of the
  // next one.
  void reset() {
    EXPECT_EQ(itf()->IoDrvUpdateConfiguration(handle(), nullptr, 0), ERR_OK);
    plcrt::Sim::clearLogRecord();
  }
  // Runs each case on fresh parameters within a list that also holds an unknown connector and an
  // intact second instance, to show that the damage stays with its own node.
  template <size_t N>
  void runSpoiled(const SpoilCase (&cases)[N]) {
    for (const SpoilCase& c : cases) {
      // 0x32 is a flags value that the driver accepts for the instance name; a case below shows
      // 0x12 refused.
      std::vector<Param> instance{Param::str(INSTANCE, "plc/io", 0x32)};
      std::vector<Param> node = nodeParams("m", "ina", {{"a", 2, 8}, {"b", 2, 8}});
      // The damage has to be done before the list below is built from the two vectors.
      c.spoil(instance, node);
      // The second field is the index of the parent within this list, -1 for the top: the node at
      // index 2 hangs below the instance at 1, the node at 5 below the one at 4. The connector at
      // 3 carries a good instance name but a type the driver does not know.
      HandConfig config({{TOP, -1, {}},
                         {OWNER, 0, instance},
                         {NODE, 1, node},
                         {0x1234, 0, {Param::str(INSTANCE, "ignored", 0x32)}},
                         {OWNER, 0, {Param::str(INSTANCE, "other", 0x32)}},
                         {NODE, 4, nodeParams("m", "good", {{"g", 2, 8}})}});
      // A refused node does not fail the call, since the other connectors are still configured.
      EXPECT_EQ(configure(config), ERR_OK) << c.what;
      EXPECT_EQ(addresses(), c.descriptors) << c.what;
      EXPECT_EQ(config.at(3).hIoDrv, nullptr) << c.what << ": unknown device type taken";
      // The last connector carries the driver's handle, so the walk went on past both the spoiled
      // node and the unknown type.
      EXPECT_EQ(config.at(5).hIoDrv, handle()) << c.what;
      if (*c.message != 0) {
        const plcrt::LogRecord e = logEntry(c.message);
        // An empty text stands for no matching log entry, so this check has to accompany those on
        // the entry's other fields.
        EXPECT_EQ(e.text.empty(), false) << c.what << " logged nothing like " << c.message;
        EXPECT_EQ(e.classId, 4) << c.what;
        if (c.code != ERR_FAILED) {
          EXPECT_EQ(e.errorId, c.code) << c.what;
        }
      } else {
        // Looks for the form that refusals such as "getDlInstanceName(): Parameter instance name
        // is missing" have; other log texts are allowed here.
        for (const auto& t : logTexts()) EXPECT_EQ(t.find("(): P"), std::string::npos) << c.what << ": " << t;
      }
      reset();
    }
  }
};

// The expected descriptors show how far the driver came. Faults in the count, the module name or
// the memory name are found before any channel is registered, as is a fault in channel[0]; a fault
// in channel[1] comes after "a" has already made "plc/io/ina".
TEST_F(IoDrvConfigTest, MalformedNodeParametersAreRefusedAndTheOtherConnectorsStillConfigured) {
  const SpoilCase cases[] = {
      {"count of type DINT", [](auto&, auto& n) { find(n, IN_COUNT)->type = 8; },
       "getIoParChannelNumber(): parameter ChannelNumber has wrong format", ERR_PARAMETER, goodOnly},
      {"count without value", [](auto&, auto& n) { find(n, IN_COUNT)->nullValue = true; },
       "getIoParChannelNumber(): parameter ChannelNumber has wrong format", ERR_PARAMETER, goodOnly},
      {"count not by pointer", [](auto&, auto& n) { find(n, IN_COUNT)->flags = 0; },
       "getIoParChannelNumber(): parameter ChannelNumber has wrong format", ERR_PARAMETER, goodOnly},
      {"negative count", [](auto&, auto& n) { find(n, IN_COUNT)->value = -1; },
       "getIoParChannelNumber(): ChannelNumber is invalid", ERR_OUT_OF_LIMITS, goodOnly},
      {"count missing", [](auto&, auto& n) { erase(n, IN_COUNT); },
       "getIoParChannelNumber(): parameter ChannelNumber is missing", ERR_NO_OBJECT, goodOnly},
      {"module name missing", [](auto&, auto& n) { erase(n, MODULE); },
       "getIoConDlNodeChannels(): parameterModuleName == nullptr", ERR_PARAMETER, goodOnly},
      {"module name without value", [](auto&, auto& n) { find(n, MODULE)->nullValue = true; },
       "getIoConDlNodeChannels(): parameterModuleName == nullptr", ERR_PARAMETER, goodOnly},
      {"memory name without value", [](auto&, auto& n) { find(n, IN_MEM)->nullValue = true; },
       "getIoConDlNodeChannels(): parameterMemoryName == nullptr", ERR_PARAMETER, goodOnly},
      {"second channel name missing", [](auto&, auto& n) { erase(n, IN_NAME + 1); },
       "getIoConDlNodeChannels(): Parameter of channel[1] is missing", ERR_PARAMETER, both},
      {"first channel name without value", [](auto&, auto& n) { find(n, IN_NAME)->nullValue = true; },
       "getIoConDlNodeChannels(): Parameter of channel[0] is missing", ERR_PARAMETER, goodOnly},
      {"second channel missing", [](auto&, auto& n) { erase(n, IN_CH + 1); },
       "getIoConDlNodeChannels(): Parameter of channel[1] is missing", ERR_PARAMETER, both},
      {"duplicate channel name", [](auto&, auto& n) { find(n, IN_NAME + 1)->text = "a"; }, "", ERR_PARAMETER, both},
  };
  runSpoiled(cases);
}

// The memory's address is the instance name, "/" and the memory name as
// they stand; the data layer judges it when the scan opens or makes it.
TEST_F(IoDrvConfigTest, MemoryNamesReachTheDataLayerAsTheyStand) {
  struct Case {
    RTS_UI16 instanceType;
    const char* memory;
    const char* address;
  };
  // The same three names go through both instance types, as the address must not depend on whether
  // the driver creates or opens the memory. An empty name still keeps the slash: "plc/io/".
  const Case cases[] = {{OWNER, "in a", "plc/io/in a"}, {OWNER, "", "plc/io/"}, {OWNER, "x//y", "plc/io/x//y"},
                        {USER, "in a", "plc/io/in a"},  {USER, "", "plc/io/"},  {USER, "x//y", "plc/io/x//y"}};
  for (const Case& c : cases) {
    std::vector<Param> node = nodeParams("m", "in", {{"a", 2, 8}});
    // Set after nodeParams() has run, because an empty memory name given to it would leave out the
    // inputs altogether.
    find(node, IN_MEM)->text = c.memory;
    HandConfig config({{TOP, -1, {}}, {c.instanceType, 0, {Param::str(INSTANCE, "plc/io", 0x32)}}, {NODE, 1, node}});
    EXPECT_EQ(configure(config), ERR_OK) << c.address;
    EXPECT_EQ(addresses(), std::vector<std::string>{c.address});
    EXPECT_FALSE(logged("registerIoConChannel()")) << c.address;
    // Handed to the scan: no longer merely registered.
    EXPECT_NE(driver().descriptorState(0), 0) << c.address;
    reset();
  }
}

// A node takes the first part of its address from the instance above it, so without a usable
// instance name the node "m" registers nothing, although its own parameters are good.
TEST_F(IoDrvConfigTest, MalformedInstanceNamesRefuseTheirNodesOnly) {
  // The last case is the control: nodeParams() was given no outputs, so the erase finds nothing
  // and the list stays intact. Both descriptors must appear with no refusal logged.
  const SpoilCase cases[] = {
      {"instance name flags 0x12", [](auto& i, auto&) { find(i, INSTANCE)->flags = 0x12; },
       "getDlInstanceName(): Parameter instance name has wrong flags", ERR_FAILED, goodOnly},
      {"instance name not a string", [](auto& i, auto&) { find(i, INSTANCE)->type = 2; },
       "getDlInstanceName(): Parameter instance name is not of type string", ERR_FAILED, goodOnly},
      {"instance name without value", [](auto& i, auto&) { find(i, INSTANCE)->nullValue = true; },
       "getDlInstanceName(): Value of Parameter instance name is a nullptr", ERR_FAILED, goodOnly},
      {"instance without name", [](auto& i, auto&) { erase(i, INSTANCE); },
       "getDlInstanceName(): Parameter instance name is missing", ERR_FAILED, goodOnly},
      {"no outputs memory", [](auto&, auto& n) { erase(n, OUT_MEM); }, "", ERR_OK, both},
  };
  runSpoiled(cases);
}

// Four lists, one after the other: one without a top connector, one with a connector that another
// driver holds, one with an invalid driver handle and one with a null handle.
TEST_F(IoDrvConfigTest, TheWalkStartsAtTheTopConnectorAndSkipsTakenOnes) {
  // Without a top connector nothing is taken, yet the scan runs.
  HandConfig none(
      {{OWNER, -1, {Param::str(INSTANCE, "plc/io", 0x32)}}, {NODE, 0, nodeParams("m", "in", {{"a", 2, 8}})}});
  // With no TOP in the list the instance and the node are not reached. The scan thread starts all
  // the same and, having no memory to wait for, reports that the IO is ready.
  EXPECT_EQ(configure(none), ERR_OK);
  EXPECT_EQ(driver().descriptorCount(), 0u);
  EXPECT_TRUE(driver().scanThreadRunning());
  EXPECT_TRUE(logged("updateIoConfig(): IO is ready, waiting time = "));
  reset();
  EXPECT_FALSE(driver().scanThreadRunning());

  HandConfig taken({{TOP, -1, {}},
                    {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                    {NODE, 1, nodeParams("m", "a", {{"a", 2, 8}})},
                    {NODE, 1, nodeParams("m", "b", {{"b", 2, 8}})}});
  int otherDriver = 0;
  // The address of a local variable serves as a handle that cannot be this driver's own. A
  // connector with a foreign handle is skipped and keeps that handle, while its sibling "b" is
  // still configured.
  taken.at(2).hIoDrv = &otherDriver;
  EXPECT_EQ(configure(taken), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/b"});
  EXPECT_EQ(taken.at(2).hIoDrv, &otherDriver);
  // Masked and compared with the mask itself, so all four bits must be set, not just one of them.
  EXPECT_EQ(taken.at(0).dwFlags & 0xF0u, 0xF0u);
  reset();

  HandConfig top({{TOP, -1, {}}});
  // The handle is checked before the list is walked: the top connector below must still carry no
  // handle.
  EXPECT_EQ(itf()->IoDrvUpdateConfiguration(RTS_INVALID_HANDLE, top.list(), top.count()), ERR_PARAMETER);
  EXPECT_TRUE(logged("IoDrvUpdateConfiguration(): error on IoDrvGetInfo(), result = 2"));
  EXPECT_EQ(top.at(0).hIoDrv, nullptr);
  // Only the handle with all bits set is invalid: a null one configures.
  HandConfig nullHandle({{TOP, -1, {}},
                         {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                         {NODE, 1, nodeParams("m", "a", {{"a", 2, 8}})}});
  // A null driver handle is no reset; the null list is what asks for one. The connectors then
  // receive the driver's own handle and not the null that was passed in.
  EXPECT_EQ(itf()->IoDrvUpdateConfiguration(nullptr, nullHandle.list(), nullHandle.count()), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/a"});
  EXPECT_NE(nullHandle.at(0).hIoDrv, nullptr);
  reset();
}

// The counterpart of the next test. Below a USER instance the map belongs to another module, so
// two channels named "a" simply refer to the same variable.
TEST_F(IoDrvConfigTest, TwoChannelsOfOneNameAreRefusedOnlyInAMemoryTheDriverOwns) {
  // Two inputs may read the same variable of another module's memory.
  HandConfig user({{TOP, -1, {}},
                   {USER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                   {NODE, 1, nodeParams("m", "in", {{"a", 2, 8}, {"a", 2, 8}})}});
  ASSERT_EQ(configure(user), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/in"});
  EXPECT_FALSE(logged("is registered twice"));
  reset();
}

// In a memory the driver makes, a name stands for one place: two outputs of
// one name would be laid out apart but found by their name at one place, so
// one would overwrite the other and a reader of the map could not tell them
// apart. The node is refused; a memory with two places of one name is never
// made.
TEST_F(IoDrvConfigTest, AnOwnedMemoryNeverHoldsTwoPlacesOfOneName) {
  // The empty input memory leaves only outputs. The second "a" refuses the node after the first
  // one has already registered "plc/io/out", so one descriptor is expected below.
  HandConfig owner({{TOP, -1, {}},
                    {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                    {NODE, 1, nodeParams("m", "", {}, "out", {{"a", 2, 8}, {"a", 2, 8}, {"b", 2, 8}})}});
  ASSERT_EQ(configure(owner), ERR_OK);
  // The node's result is the whole answer.
  EXPECT_FALSE(logged("registerIoConChannel()"));
  ASSERT_EQ(driver().descriptorCount(), 1u);
  EXPECT_EQ(driver().descriptorAddress(0), "plc/io/out");
  for (size_t i = 0; i < driver().descriptorCount(); ++i) {
    ReadMap map;
    auto user = useMemory(driver().descriptorAddress(i), &map);
    // A memory that cannot be used has no map to examine, which agrees with the rule; the check
    // below is for one that was made.
    if (!user) continue;
    std::vector<std::string> names;
    for (const auto& v : map.variables) names.push_back(v.name);
    std::sort(names.begin(), names.end());
    // Sorting puts equal names next to each other, so reaching the end without an adjacent pair
    // proves the names distinct.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << driver().descriptorAddress(i);
    system->factory()->closeMemory(user);
  }
  // The memory was closed above; the fixture's own list of users is emptied too before the driver
  // resets.
  users.clear();
  reset();
}

TEST_F(IoDrvConfigTest, ASecondConfigurationWhileTheScanRunsIsRefusedUntilReset) {
  HandConfig first({{TOP, -1, {}},
                    {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                    {NODE, 1, nodeParams("m", "one", {{"a", 2, 8}})}});
  HandConfig second({{TOP, -1, {}},
                     {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                     {NODE, 1, nodeParams("m", "two", {{"a", 2, 8}})}});
  ASSERT_EQ(configure(first), ERR_OK);
  // The refusal comes before the walk, so the active descriptors stay and the second list carries
  // no handle. That list can therefore be configured unchanged once the first one is reset.
  EXPECT_EQ(configure(second), ERR_FAILED);
  EXPECT_TRUE(logged("IoDrvUpdateConfiguration(): a configuration is active, reset it first"));
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/one"});
  EXPECT_EQ(second.at(2).hIoDrv, nullptr) << "nothing of the refused list is taken";
  reset();
  ASSERT_EQ(configure(second), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/two"});
}

TEST_F(IoDrvConfigTest, ResetWithoutFactoryLeavesThreadAndMemoriesAlone) {
  HandConfig config({{TOP, -1, {}},
                     {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                     {NODE, 1, nodeParams("m", "in", {{"a", 2, 8}})}});
  ASSERT_EQ(configure(config), ERR_OK);
  // The memory must be up before the factory is taken away, or the test would not show that a
  // failed reset leaves a working memory in place.
  ASSERT_TRUE(eventually([&] { return driver().descriptorState(0) == IoDrvDataLayer::DLMEM_READY; }));
  driver().setDataLayerFactory(nullptr);
  // The reset needs the factory to close memories, so it gives up before it stops the thread or
  // drops a descriptor. Calling it again with the factory back does the whole work.
  EXPECT_EQ(driver().resetIoConfig(), ERR_FAILED);
  EXPECT_EQ(logEntry("resetIoConfig(): no access to data layer").errorId, 2);
  EXPECT_TRUE(driver().scanThreadRunning());
  EXPECT_EQ(driver().descriptorCount(), 1u);
  driver().setDataLayerFactory(system->factory());
  EXPECT_EQ(driver().resetIoConfig(), ERR_OK);
  EXPECT_FALSE(driver().scanThreadRunning());
  EXPECT_EQ(driver().descriptorCount(), 0u);
  // The owned memory went with the reset.
  std::shared_ptr<dl::IMemoryUser> user;
  // Opening succeeds even for an address where no memory exists. Only reading the map tells
  // whether an owner is there.
  ASSERT_EQ(system->factory()->openMemory(user, "plc/io/in"), dl::DL_OK);
  dl::Variant map;
  // Expects a timeout, so a passing run spends the full 300 ms here.
  EXPECT_FALSE(eventually([&] { return user->getMemoryMap(map) == dl::DL_OK; }, std::chrono::milliseconds(300)));
  system->factory()->closeMemory(user);
}

// The bundle's stop resets the driver while the runtime may remove the
// application's configuration: both resets end, the scan thread is joined
// once and every memory closed once.
TEST_F(IoDrvConfigTest, ResetsFromTheRuntimeAndTheBundleAtOnceEndCleanly) {
  // Repeated because the two resets meet at a different point from run to run. Whichever comes
  // second finds nothing left to do and must still answer ERR_OK.
  for (int round = 0; round < 20; ++round) {
    HandConfig config({{TOP, -1, {}},
                       {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                       {NODE, 1, nodeParams("m", "in", {{"a", 2, 8}})}});
    ASSERT_EQ(configure(config), ERR_OK) << round;
    // Starts as a failure so that the thread has to write a success itself; it is read only after
    // the join.
    RTS_RESULT fromBundle = ERR_FAILED;
    std::thread bundle([&] { fromBundle = driver().resetIoConfig(); });
    const RTS_RESULT fromRuntime = itf()->IoDrvUpdateConfiguration(handle(), nullptr, 0);
    bundle.join();
    EXPECT_EQ(fromRuntime, ERR_OK) << round;
    EXPECT_EQ(fromBundle, ERR_OK) << round;
    EXPECT_FALSE(driver().scanThreadRunning()) << round;
    EXPECT_EQ(driver().descriptorCount(), 0u) << round;
    EXPECT_FALSE(logged("closeMemory of")) << round;
    // Both resets have already run, so only the log has to be emptied for the next round.
    plcrt::Sim::clearLogRecord();
  }
}

TEST_F(IoDrvConfigTest, OwnedMemoriesLayTheirChannelsOutAndSortTheMapByName) {
  // The channels stand in registration order, which decides the offsets; the expected variables
  // stand in name order, which is how the map lists them.
  struct Case {
    const char* what;
    std::string module;
    std::vector<Channel> channels;
    std::vector<MapVariable> expected;  // sorted by name
    uint64_t size;
  };
  // Single bits follow one another; anything wider starts at the next whole byte. In the first
  // case x takes bit 0, b starts at 8 and w at 16, ending at bit 32. Those 4 bytes give a size of
  // 8: sizes round up to a multiple of 8. In the last case d starts at bit 32, so wide values are
  // aligned to bytes only, and s ends at bit 136, which is 17 bytes and gives 24.
  const Case cases[] = {
      {"bits then a byte and a word start on bytes",
       "mod",
       {{"x", 0, 1}, {"b", 2, 8}, {"w", 3, 16}},
       {{"mod/b", 8, 8, "types/datalayer/uint8"},
        {"mod/w", 16, 16, "types/datalayer/uint16"},
        {"mod/x", 0, 1, "types/datalayer/bool8"}},
       8},
      {"bits pack, a word after them moves to the next byte",
       "",
       {{"b0", 0, 1}, {"b1", 1, 1}, {"b2", 0, 1}, {"w", 11, 16}},
       {{"b0", 0, 1, "types/datalayer/bool8"},
        {"b1", 1, 1, "types/datalayer/bool8"},
        {"b2", 2, 1, "types/datalayer/bool8"},
        {"w", 8, 16, "types/datalayer/uint16"}},
       8},
      {"65 bits take 16 bytes",
       "m",
       {{"l", 5, 64}, {"z", 1, 1}},
       {{"m/l", 0, 64, "types/datalayer/uint64"}, {"m/z", 64, 1, "types/datalayer/bool8"}},
       16},
      {"every type class has its address",
       "t",
       {{"r", 14, 32}, {"d", 15, 64}, {"i", 8, 32}, {"s", 16, 8}},
       {{"t/d", 32, 64, "types/datalayer/float64"},
        {"t/i", 96, 32, "types/datalayer/int32"},
        {"t/r", 0, 32, "types/datalayer/float32"},
        {"t/s", 128, 8, "types/datalayer/string"}},
       24},
  };
  // Starting from 0 also demands that the first map has a revision other than 0; after that each
  // new map must differ from the one before it.
  uint32_t lastRevision = 0;
  for (const Case& c : cases) {
    HandConfig config({{TOP, -1, {}},
                       {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                       {NODE, 1, nodeParams(c.module, "", {}, "out", c.channels)}});
    ASSERT_EQ(configure(config), ERR_OK) << c.what;
    // Read without waiting: an owned memory has been created by the time the configuration call
    // returns.
    ASSERT_EQ(driver().descriptorState(0), IoDrvDataLayer::DLMEM_READY) << c.what;
    ReadMap map;
    auto user = useMemory("plc/io/out", &map);
    ASSERT_TRUE(user) << c.what;
    // Must hold before the loop below, which indexes the map by the positions of the expected
    // list.
    ASSERT_EQ(map.variables.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(map.variables[i].name, c.expected[i].name) << c.what;
      EXPECT_EQ(map.variables[i].bitoffset, c.expected[i].bitoffset) << c.what << " " << c.expected[i].name;
      EXPECT_EQ(map.variables[i].bitsize, c.expected[i].bitsize) << c.what;
      EXPECT_EQ(map.variables[i].type, c.expected[i].type) << c.what;
    }
    uint64_t size = 0;
    EXPECT_EQ(user->getSize(size), dl::DL_OK);
    EXPECT_EQ(size, c.size) << c.what;
    EXPECT_NE(map.revision, lastRevision) << c.what;
    lastRevision = map.revision;
    EXPECT_TRUE(logged(std::to_string(c.channels.size()) + " IO channels matched to datalayer memoryMap")) << c.what;
    // The next case creates a memory at the same address, so this user is closed and the driver
    // reset first.
    system->factory()->closeMemory(user);
    users.clear();
    reset();
  }
}

TEST_F(IoDrvConfigTest, AChannelTypeWithoutAddressFailsTheWholeOwnedMemory) {
  HandConfig config({{TOP, -1, {}},
                     {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                     {NODE, 1, nodeParams("m", "in", {{"a", 2, 8}, {"t", 26, 8}})}});
  // Type class 26 has no data-layer type, so no map can be made and the good channel "a" is lost
  // with it. The configuration call still succeeds: the failure shows in the descriptor's state,
  // in the log and in flag 0x200 on the node.
  ASSERT_EQ(configure(config), ERR_OK);
  EXPECT_EQ(driver().descriptorState(0), IoDrvDataLayer::DLMEM_FAILED);
  EXPECT_TRUE(logged("[1] handleStateOfDlMemUser(): createMemory failed, dlresult = DL_UNSUPPORTED"));
  EXPECT_TRUE(logged("[2] buffer = 'plc/io/in'"));
  EXPECT_TRUE(logged("updateIoConfig(): IO is ready"));
  EXPECT_NE(config.at(2).dwFlags & 0x200u, 0u);
}

TEST_F(IoDrvConfigTest, NodesBelowOneInstanceShareADescriptorInOrderOfRegistration) {
  // Both nodes name the memory "mem" below the same instance, so their channels go into one
  // layout: mod/ch takes bits 0 to 7 and ch2 follows at bit 8. The map lists ch2 first because it
  // sorts by name.
  HandConfig config({{TOP, -1, {}},
                     {OWNER, 0, {Param::str(INSTANCE, "inst", 0x32)}},
                     {NODE, 1, nodeParams("mod", "mem", {{"ch", 2, 8}})},
                     {NODE, 1, nodeParams("", "mem", {{"ch2", 3, 16}})}});
  ASSERT_EQ(configure(config), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"inst/mem"});
  ReadMap map;
  ASSERT_TRUE(useMemory("inst/mem", &map));
  ASSERT_EQ(map.variables.size(), 2u);
  EXPECT_EQ(map.variables[0].name, "ch2");
  EXPECT_EQ(map.variables[0].bitoffset, 8u) << "second in registration order";
  EXPECT_EQ(map.variables[1].name, "mod/ch");
  EXPECT_EQ(map.variables[1].bitoffset, 0u);
}

// The runtime hands the same list again after a reset: the handles left on
// its connectors are this driver's own, and skipping them would register
// nothing (their channel pointers name the channels the reset freed).
TEST_F(IoDrvConfigTest, TheSameListAfterAResetIsConfiguredAgain) {
  HandConfig config({{TOP, -1, {}},
                     {OWNER, 0, {Param::str(INSTANCE, "plc/io", 0x32)}},
                     {NODE, 1, nodeParams("m", "in", {{"a", 2, 8}})}});
  ASSERT_EQ(configure(config), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/in"});
  reset();
  // Shows that the handle is really left over; otherwise the second configuration would prove
  // nothing. Unlike a foreign handle, the driver's own does not make it skip the connector.
  ASSERT_NE(config.at(2).hIoDrv, nullptr) << "the reset leaves the handles on the list";
  ASSERT_EQ(configure(config), ERR_OK);
  EXPECT_EQ(addresses(), std::vector<std::string>{"plc/io/in"});
  reset();
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
