/*
 * Exercises the debug channels that a real-time owner or user of a memory writes to trace files,
 * from the node requests that configure them to the text that ends up in the files. Channels enter
 * through create and write requests or a loaded configuration, findChannels matches their
 * addresses against a memory map, and handleChannels writes the matches for one memory access.
 * RTDebugTest calls the node handler directly on a system that is not started, while
 * DebugSystemTest goes through a client of a running system and checks the stored files. The
 * replaced allocation operators count per thread and serve the check that handleChannels allocates
 * nothing.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "support/factory_test_access.h"
#include "../system/system_fixture.h"
#include "comm/datalayer/persistence_helper.h"
#include "debug_channel_generated.h"
#include "memory_map_generated.h"
#include "persistence_param_generated.h"
#include "memory_ntel.h"
#include "support/ntel_buffer_access.h"
#include "rt_debug.h"

#include "testing/persistence_folder.h"

using namespace comm::datalayer;
using comm::datalayer::test::fastSystemOptions;
using comm::datalayer::test::SystemTest;
using comm::datalayer::test::TempDir;

// The configured list and the node handler of an RTDebug, for the tests.
namespace comm::datalayer {
struct RTDebugTestAccess {
  static NodeDebug* node(RTDebug& debug) { return debug.node(); }
  // Returned by value, so a list taken earlier in a test does not follow later requests.
  static std::vector<TDebugValue> channels(RTDebug& debug) { return debug.getChannels(); }
};
}  // namespace comm::datalayer

// Counts allocations of this thread, to show the real-time path makes none.
namespace {
// Thread-local, so allocations made by other threads of a running system do not disturb a
// measurement. The count only grows; a test compares its value before and after a call.
thread_local uint64_t t_allocations = 0;
// Out of line, so the compiler never pairs a new-expression with free.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}
// Replaces the global operator for the whole test program. A size of 0 becomes 1 because malloc(0)
// may return null, which would be thrown here as a failed allocation.
void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc in the replaced forms of new, so the matching forms of delete must all
// end in free.
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
// The nothrow form reports failure by returning null instead of throwing, but counts in the same
// way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
// The array forms forward to the single-object ones, so an array allocation is counted once, not
// twice.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

// A null name or address leaves that field out of the table, whereas "" stores a string of length
// zero; the refusal cases use both.
Variant channel(const char* name, const char* address, bool trigger = false) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(CreateDebugChannelDirect(builder, name, address, trigger));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// Offset and size are both in bits, the offset from the start of the memory: {"counter", 16, 16}
// covers bytes 2 and 3.
struct Var {
  const char* name;
  uint32_t bitoffset;
  uint32_t bitsize;
};

Variant memoryMap(const std::vector<Var>& vars, bool sorted = true) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<Variable>> offsets;
  for (const auto& v : vars) offsets.push_back(CreateVariableDirect(builder, v.name, v.bitoffset, v.bitsize));
  // A lookup by key in a flatbuffers vector is a binary search and needs the tables sorted by
  // their key. With sorted = false the order given by the caller is kept, which lets a test hand
  // over a map that breaks this rule.
  const auto vector = sorted ? builder.CreateVectorOfSortedTables(&offsets) : builder.CreateVector(offsets);
  builder.Finish(CreateMemoryMap(builder, vector, 1));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// A file that cannot be opened also gives an empty string, so an empty result alone does not prove
// that the file exists.
std::string contentOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Answer {
  // Starts as a failure, so a callback that is never called cannot pass for a success.
  DlResult result = DL_FAILED;
  Variant value;
  bool hasValue = false;
};

NodeBase::ResponseCallback keep(Answer& answer) {
  // Captures the answer by reference, so it must outlive the callback. The tests look at it right
  // after the request, which works only because the node handler answers before it returns. When
  // an answer is reused, a response without a value resets hasValue but leaves the previous value
  // in place.
  return [&answer](DlResult result, const Variant* value) {
    answer.result = result;
    answer.hasValue = value != nullptr;
    if (value != nullptr) answer.value = *value;
  };
}

// A system, not started, whose options name trace files of the test.
std::unique_ptr<DatalayerSystem> systemWithTraceFiles(const std::string& folder, const std::string& on,
                                                      const std::string& marker) {
  DatalayerSystemOptions options = fastSystemOptions();
  testing_support::setPersistenceFolder(folder, folder);
  options.tracingOnPath = on;
  options.traceMarkerPath = marker;
  return std::make_unique<DatalayerSystem>(folder, options);
}

// An RTDebug whose trace files are files of the test.
class RTDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_on = m_dir.path() + "/tracing_on";
    m_marker = m_dir.path() + "/trace_marker";
    // Constructing the stream creates the empty file. It has to exist beforehand, because the
    // trace code does not create missing files, as MissingTraceFilesAreIgnored shows.
    std::ofstream(m_on).flush();
    std::ofstream(m_marker).flush();
    m_system = systemWithTraceFiles(m_dir.path(), m_on, m_marker);
    m_debug = std::make_unique<RTDebug>(m_system.get());
    m_node = RTDebugTestAccess::node(*m_debug);
  }
  // The address is the same for each channel; the channel's name comes from the value. A failed
  // assertion in here ends only this helper, not the test that called it.
  void create(const Variant& value) {
    Answer answer;
    m_node->onCreate("datalayer/debug/x", &value, keep(answer));
    ASSERT_EQ(answer.result, DL_OK);
  }
  std::vector<TDebugValue> list() { return RTDebugTestAccess::channels(*m_debug); }

  // Declared first and therefore destroyed last, after the debug object and the system that work
  // with files in this folder.
  TempDir m_dir;
  std::string m_on;
  std::string m_marker;
  std::unique_ptr<DatalayerSystem> m_system;
  // Holds a plain pointer to the system, so it stands after m_system and is destroyed before it.
  std::unique_ptr<RTDebug> m_debug;
  // Not owned here; it is obtained from m_debug in SetUp.
  NodeDebug* m_node = nullptr;
};

}  // namespace

TEST_F(RTDebugTest, NodeRequestsRefuseBadValuesAndNames) {
  struct Case {
    const char* label;
    Variant value;
  };
  Variant text;
  text.setValue("not a table");
  Variant garbage;
  // The length is passed explicitly, since the zero bytes among the first four would end a C
  // string: 4 bytes and 8 letters make 12.
  garbage.setFlatbuffers("\x04\x00\x00\x00garbage!", 12);
  flatbuffers::FlatBufferBuilder builder;
  // The channel() helper could build this too; here the name field is absent, while the "empty
  // name" case has the field with nothing in it.
  builder.Finish(CreateDebugChannelDirect(builder, nullptr, "a"));
  Variant nameless;
  nameless.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const Case cases[] = {
      {"string", text},           {"garbage", garbage},
      {"no name", nameless},      {"empty name", channel("", "a")},
      {"no address", channel("n", nullptr)},
      {"slash", channel("a/b", "a")},
      {"backslash", channel("a\\b", "a")},
      {"dot", channel(".", "a")},
      {"dot dot", channel("..", "a")},
      {"control", channel("a\nb", "a")},
  };
  // Each refusal must come without a value and, as the check after the loop shows, without leaving
  // a half-made channel in the list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Answer answer;
    m_node->onCreate("datalayer/debug/x", &c.value, keep(answer));
    EXPECT_EQ(answer.result, DL_INVALID_VALUE);
    EXPECT_FALSE(answer.hasValue);
  }
  EXPECT_TRUE(list().empty());

  create(channel("first", "a"));
  create(channel("second", "b"));
  create(channel("first", "c", true));  // same name: replaced in place
  Answer answer;
  m_node->onBrowse("datalayer/debug", keep(answer));
  ASSERT_EQ(answer.result, DL_OK);
  // Three creates but two entries: the replaced channel also keeps its place, so "first" is still
  // listed before "second".
  ASSERT_EQ(answer.value.getCount(), 2U);
  EXPECT_STREQ(answer.value.getStringTable()[0], "first");
  EXPECT_STREQ(answer.value.getStringTable()[1], "second");
  m_node->onRead("datalayer/debug/first", nullptr, keep(answer));
  ASSERT_EQ(answer.result, DL_OK);
  // The address and trigger flag of the third create prove that the replacement took the whole new
  // value, not just the name.
  EXPECT_EQ(GetDebugChannel(answer.value.getData())->address()->str(), "c");
  EXPECT_TRUE(GetDebugChannel(answer.value.getData())->isTrigger());
  m_node->onRead("datalayer/debug/none", nullptr, keep(answer));
  EXPECT_EQ(answer.result, DL_INVALID_ADDRESS);

  const Variant renamed = channel("third", "d");
  m_node->onWrite("datalayer/debug/none", &renamed, keep(answer));
  EXPECT_EQ(answer.result, DL_INVALID_ADDRESS);
  // A refused write still hands a value to the callback, unlike a refused create.
  EXPECT_TRUE(answer.hasValue);
  m_node->onWrite("datalayer/debug/second", &renamed, keep(answer));
  EXPECT_EQ(answer.result, DL_OK);
  // Writing a value with another name renames the channel and keeps its position, index 1.
  EXPECT_EQ(list()[1].name, "third");
  // The rename moved the channel to another address, so the old one no longer answers.
  m_node->onRemove("datalayer/debug/second", keep(answer));
  EXPECT_EQ(answer.result, DL_INVALID_ADDRESS);
  m_node->onRemove("datalayer/debug/first", keep(answer));
  EXPECT_EQ(answer.result, DL_OK);
  ASSERT_EQ(list().size(), 1U);
  EXPECT_EQ(list()[0].name, "third");
  m_node->onMetadata("datalayer/debug/third", keep(answer));
  // The channel exists at this point, so the answer concerns the request itself and not the
  // address.
  EXPECT_EQ(answer.result, DL_UNSUPPORTED);
}

TEST_F(RTDebugTest, FindChannelsKeepsOnlyVariablesInsideTheMemory) {
  // The channels are configured in the order in which the results are expected; the map is written
  // in an order of its own.
  create(channel("bit", "flags/b13"));
  create(channel("word", "counter"));
  create(channel("wide", "big"));
  create(channel("outside", "past"));
  create(channel("missing", "nowhere"));
  const Variant map = memoryMap({{"flags/b13", 13, 1}, {"counter", 16, 16}, {"big", 32, 64}, {"past", 112, 64}});
  // The map names "past" beyond a memory of 16 bytes: a buffer that took it
  // would read past its area's end at every access.
  ASSERT_EQ(m_debug->findChannels(map).size(), 4U);
  // The memory has 16 * 8 = 128 bits. "big" ends at 32 + 64 = 96 and stays; "past" starts at 112
  // and would end at 176, or at 144 if cut to 32 bits, so it goes either way. "missing" was
  // already dropped by findChannels because the map has no variable "nowhere".
  const auto found = channelsInside(m_debug->findChannels(map), 16);
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0].name, "bit");
  EXPECT_EQ(found[0].bitoffset, 13U);
  EXPECT_EQ(found[1].bitsize, 16U);
  EXPECT_EQ(found[2].name, "wide");
  EXPECT_EQ(found[2].bitsize, 32U);  // the low 32 bits of a wider one

  Variant text;
  text.setValue("x");
  // A value of another type and a buffer that is no memory map both give an empty list rather than
  // an error.
  EXPECT_TRUE(m_debug->findChannels(text).empty());
  Variant garbage;
  garbage.setFlatbuffers("\x04\x00\x00\x00garbage!", 12);
  EXPECT_TRUE(m_debug->findChannels(garbage).empty());
  // Out of order: the search may miss, never misbehaves.
  const Variant unsorted = memoryMap({{"z", 0, 8}, {"counter", 16, 16}, {"a", 8, 8}}, false);
  // Only "counter" is both in this map and the address of a channel, so one match is the most
  // there can be.
  EXPECT_LE(m_debug->findChannels(unsorted).size(), 1U);
}

TEST_F(RTDebugTest, HandleChannelsWritesLabelNamesValuesAndTheTrigger) {
  // Bit 13 is bit 5 of byte 1, and 0x20 has just that bit set, so "b13" reads 1. Bytes 2 and 3
  // hold 0x34 and 0x12, low byte first: 0x1234 = 4660.
  uint8_t data[8] = {0x00, 0x20, 0x34, 0x12, 0, 0, 0, 0};
  uint8_t* address = data;
  // Before any channel is activated the files stay closed.
  std::vector<TDebugValue> none;
  m_debug->handleChannels(address, none, "OWNER Input");
  create(channel("bit", "b13"));
  create(channel("word", "w"));
  EXPECT_EQ(contentOf(m_on), "");
  auto found = m_debug->findChannels(memoryMap({{"b13", 13, 1}, {"w", 16, 16}}));
  ASSERT_EQ(found.size(), 2U);

  // Taken directly before the call and compared directly after it, because reading the files back
  // with contentOf allocates as well.
  const uint64_t before = t_allocations;
  m_debug->handleChannels(address, found, "OWNER Input");
  EXPECT_EQ(t_allocations, before);  // nothing allocated on the real-time path
  // Label, name and value follow each other without separators: "OWNER Input", then "bit" and "1",
  // then "word" and "4660".
  EXPECT_EQ(contentOf(m_marker), "OWNER Inputbit1word4660");
  uint8_t* null = nullptr;
  // Without a memory area not even the label is written.
  m_debug->handleChannels(null, found, "USER Input");
  EXPECT_EQ(contentOf(m_marker), "OWNER Inputbit1word4660");

  create(channel("stop", "w", true));  // a trigger switches tracing on
  // The "1" is written when the trigger channel is created, before any memory is handled.
  EXPECT_EQ(contentOf(m_on), "1");
  found = m_debug->findChannels(memoryMap({{"w", 16, 16}}));
  ASSERT_EQ(found.size(), 2U);  // "word" and "stop"
  m_debug->handleChannels(address, found, "USER Output");
  // The file stays open and the new text follows the old. "triggered" comes after the values of
  // the channels, so the trace contains the values that led to the stop.
  EXPECT_EQ(contentOf(m_marker), "OWNER Inputbit1word4660USER Outputword4660stop4660triggered");
  // A plain file keeps both writes: "1" from creating the trigger, then "0" when it fired and
  // switched tracing off.
  EXPECT_EQ(contentOf(m_on), "10");
}

// The N-element buffer's owner traces each publication, its user each read.
TEST_F(RTDebugTest, NElementOwnerAndUserTraceTheirChannels) {
  create(channel("word", "w"));
  MemoryT memory;
  memory.type = MemoryType::Input;
  memory.sizeBytes = 8;
  BufferInputNtel owner(memory, 6, m_debug.get());
  const Variant map = memoryMap({{"w", 0, 16}});
  // Sets the channels from the map directly, without a client or a registered memory.
  NTelBufferTestAccess::setChannels(owner, map);
  uint8_t* data = nullptr;
  ASSERT_EQ(NTelBufferTestAccess::beginWrite(owner, data, 0), DlResult(DL_OK));
  // Low byte first: 0x34 and 0x12 give 0x1234 = 4660.
  data[0] = 0x34;
  data[1] = 0x12;
  NTelBufferTestAccess::endWrite(owner);
  EXPECT_EQ(contentOf(m_marker), "OWNER Inputword4660");
  memory.accessType = AccessType::NTelBuf;
  MemoryUserInputNTelBuf user(memory, m_debug.get());
  Variant handed = map;
  user.getMemoryMap(handed);
  // The owner published once, so the user reads the same 4660. The file then has the owner's text
  // once and the user's text after it, which shows that reading does not trace as the owner again.
  ASSERT_EQ(user.beginAccess(data, 0), DlResult(DL_OK));
  user.endAccess();
  EXPECT_EQ(contentOf(m_marker), "OWNER Inputword4660USER Inputword4660");
}

TEST_F(RTDebugTest, MissingTraceFilesAreIgnored) {
  TempDir other;
  const auto system =
      systemWithTraceFiles(other.path(), m_dir.path() + "/absent/tracing_on", m_dir.path() + "/absent/trace_marker");
  RTDebug debug(system.get());
  Answer answer;
  // A trigger uses both files, one when it is created and one when it is handled, so both failures
  // are covered.
  const Variant value = channel("t", "v", true);
  RTDebugTestAccess::node(debug)->onCreate("datalayer/debug/t", &value, keep(answer));
  EXPECT_EQ(answer.result, DL_OK);
  uint8_t data[4] = {1, 0, 0, 0};
  uint8_t* address = data;
  const auto found = debug.findChannels(memoryMap({{"v", 0, 8}}));
  ASSERT_EQ(found.size(), 1U);
  debug.handleChannels(address, found, "OWNER Input");
  // Neither step may create the folder or the files on its own.
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/absent"));
}

namespace {

// A system of its own with its configurations and trace files in the
// test's folder.
class DebugSystemTest : public SystemTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    std::ofstream(m_dir.path() + "/tracing_on").flush();
    std::ofstream(m_dir.path() + "/trace_marker").flush();
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options());
  }
  // Called again for the restarted system, which thus finds the same folder and the same trace
  // files.
  DatalayerSystemOptions options() {
    DatalayerSystemOptions options = fastSystemOptions();
    testing_support::setPersistenceFolder(m_dir.path(), m_dir.path());
    options.tracingOnPath = m_dir.path() + "/tracing_on";
    options.traceMarkerPath = m_dir.path() + "/trace_marker";
    return options;
  }
  // The file is named after the channel, not after the variable's address, and lies below the root
  // of the active configuration.
  std::string channelFile(const std::string& name) {
    std::string root;
    EXPECT_EQ(m_system->persistenceHelper()->getRootPath(root), DL_OK);
    return root + "/datalayer/debug/" + name + ".json";
  }
};

}  // namespace

TEST_F(DebugSystemTest, ChannelsArePersistedRenamedAndLoadedAgain) {
  m_system->start(true);
  std::unique_ptr<IClient> owned(connectedClient());
  IClient* client = owned.get();
  ASSERT_NE(FactoryTestAccess::rtDebug(*m_system->factory()), nullptr);
  Variant value = channel("speed", "axis/speed");
  DlResult created = DL_FAILED;
  // Right after the start the node may not be registered yet, which shows as DL_INVALID_ADDRESS;
  // any other result ends the wait. Each attempt gets a fresh copy, so nothing a call leaves in
  // its argument reaches the next one.
  ASSERT_TRUE(comm::datalayer::test::eventually([&] {
    Variant attempt = value;
    created = client->createSync("datalayer/debug/speed", &attempt, "");
    return created != DlResult(DL_INVALID_ADDRESS);
  }));
  ASSERT_EQ(created, DL_OK);
  EXPECT_TRUE(std::filesystem::exists(channelFile("speed")));

  value = channel("velocity", "axis/speed", true);
  // A rename must move the file too; a leftover speed.json would bring the old name back at the
  // next start.
  ASSERT_EQ(client->writeSync("datalayer/debug/speed", &value, ""), DL_OK);
  EXPECT_FALSE(std::filesystem::exists(channelFile("speed")));
  EXPECT_TRUE(std::filesystem::exists(channelFile("velocity")));
  EXPECT_EQ(contentOf(m_dir.path() + "/tracing_on"), "1");

  // The name becomes part of a file path, so one that leads out of the folder is refused.
  value = channel("../escape", "x");
  EXPECT_EQ(client->createSync("datalayer/debug/escape", &value, ""), DL_INVALID_VALUE);

  // A restart loads the stored channel.
  owned.reset();
  // The old system is destroyed before the new one is constructed; assigning directly would have
  // both alive on the same folder for a moment.
  m_system.reset();
  m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options());
  m_system->start(true);
  // Fetched from the new factory, since the objects of the first system are gone.
  RTDebug* debug = FactoryTestAccess::rtDebug(*m_system->factory());
  ASSERT_NE(debug, nullptr);
  const auto channels = RTDebugTestAccess::channels(*debug);
  ASSERT_EQ(channels.size(), 1U);
  EXPECT_EQ(channels[0].name, "velocity");
  EXPECT_TRUE(std::filesystem::exists(channelFile("velocity")));

  auto paramOf = [](const std::string& folder) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(CreatePersistenceParam(builder, builder.CreateString(folder)));
    Variant param;
    param.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return param;
  };
  // Another configuration with the same channel stored twice, under two
  // file names: both are loaded, in the order listed.
  const std::string other = m_dir.path() + "/otherconfig";
  std::filesystem::create_directories(other + "/datalayer/debug");
  // The copies are made while velocity.json still exists; loading the empty configuration below
  // removes it.
  std::filesystem::copy_file(channelFile("velocity"), other + "/datalayer/debug/a.json");
  std::filesystem::copy_file(channelFile("velocity"), other + "/datalayer/debug/b.json");

  // A configuration without channels: the old channel and its file go.
  const std::string empty = m_dir.path() + "/emptyconfig";
  std::filesystem::create_directories(empty);
  debug->loadConfig(paramOf(empty));
  EXPECT_TRUE(RTDebugTestAccess::channels(*debug).empty());
  EXPECT_FALSE(std::filesystem::exists(channelFile("velocity")));

  // The load alone keeps the channels and writes nothing into the active
  // configuration; the save that follows a load does.
  debug->loadConfig(paramOf(other));
  const auto loaded = RTDebugTestAccess::channels(*debug);
  // Loading does not merge equal names the way a create does. The names come from the content, not
  // from a.json and b.json.
  ASSERT_EQ(loaded.size(), 2U);
  EXPECT_EQ(loaded[0].name, "velocity");
  EXPECT_EQ(loaded[1].name, "velocity");
  EXPECT_FALSE(std::filesystem::exists(channelFile("velocity")));
  debug->saveConfig();
  EXPECT_TRUE(std::filesystem::exists(channelFile("velocity")));
}

// A channel that cannot be stored makes the save of the configuration an
// error, not a success: a link planted where the channel's file goes stays,
// and so does what it points to.
TEST_F(DebugSystemTest, ASaveOfAChannelToAPlantedLinkIsAnError) {
  m_system->start(true);
  std::unique_ptr<IClient> owned(connectedClient());
  Variant value = channel("speed", "axis/speed");
  DlResult created = DL_FAILED;
  ASSERT_TRUE(comm::datalayer::test::eventually([&] {
    Variant attempt = value;
    created = owned->createSync("datalayer/debug/speed", &attempt, "");
    return created != DlResult(DL_INVALID_ADDRESS);
  }));
  ASSERT_EQ(created, DL_OK);
  RTDebug* debug = FactoryTestAccess::rtDebug(*m_system->factory());
  ASSERT_NE(debug, nullptr);
  // This save succeeds, so the failures below come from the link and not from the channel.
  EXPECT_EQ(debug->saveConfig(), DL_OK);

  TempDir other;
  const std::string stolen = other.path() + "/stolen.json";
  std::ofstream(stolen) << "keep";
  const std::string file = channelFile("speed");
  // symlink() fails when the path already exists, so the stored file has to go first.
  std::filesystem::remove(file);
  ASSERT_EQ(::symlink(stolen.c_str(), file.c_str()), 0);
  // Errors are negative results. The save of the whole system must pass the error on too, not only
  // the debug part.
  EXPECT_LT(static_cast<int32_t>(debug->saveConfig()), 0);
  EXPECT_LT(static_cast<int32_t>(m_system->saveConfig()), 0);
  // Neither the target's content nor the link itself may have been replaced by the failed saves.
  std::ifstream in(stolen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}
