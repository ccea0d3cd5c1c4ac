// The retain nodes (statistics, flush, chunks) and the real-time debug
// channels as a client meets them on the booted machine: one table per
// node family on one boot.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

constexpr const char* STATS = "datalayer/retain/stats";
constexpr const char* CHUNKS = "datalayer/retain/chunks";
constexpr const char* DEBUG = "datalayer/debug";

class RetainDebugNodesTest : public MachineSteps {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(boot()); }

  enum Op { READ, WRITE, CREATE, REMOVE };
  struct Row {
    Op op;
    std::string address;
    std::string value;   // written or created
    DlResult result;
    std::string expect;  // fields a successful answer holds (a JSON object's subset)
    std::string typeAt{};
    std::string request{};  // a read's input value
    std::string refusal{};  // text a refusal's diagnosis holds
  };

  Answer run(const Row& row) {
    SCOPED_TRACE(row.address + " " + row.value);
    const Answer a = row.op == READ     ? machine.read(row.address, row.request)
                     : row.op == WRITE  ? machine.write(row.address, row.value)
                     : row.op == CREATE ? machine.create(row.address, row.value, row.typeAt)
                                        : remove(row.address);
    EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (!row.refusal.empty()) {
      EXPECT_NE(a.text.find(row.refusal), std::string::npos) << a.text;
    }
    if (static_cast<int32_t>(a.result) >= 0 && !row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    }
    return a;
  }

  // Metadata as the client receives it; a refusal has no value to read.
  struct Meta {
    std::string address;
    DlResult result;
    int nodeClass = 0;
    bool read = false;
    bool write = false;
    bool browse = false;
    std::string description{};
    std::string reference{};  // "type=target", the one reference the node names
  };

  void checkMetadata(const Meta& m) {
    SCOPED_TRACE(m.address);
    Variant value;
    const DlResult result = machine.client().metadataSync(m.address, &value, "");
    EXPECT_EQ(result, m.result);
    if (static_cast<int32_t>(result) < 0 || static_cast<int32_t>(m.result) < 0) return;
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), m.nodeClass);
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_EQ(meta->operations()->read(), m.read);
    EXPECT_EQ(meta->operations()->write(), m.write);
    EXPECT_FALSE(meta->operations()->create());
    EXPECT_FALSE(meta->operations()->delete_());
    EXPECT_EQ(meta->operations()->browse(), m.browse);
    EXPECT_EQ(meta->description() != nullptr ? meta->description()->str() : std::string("-"), m.description);
    std::string references;
    for (size_t i = 0; meta->references() != nullptr && i < meta->references()->size(); ++i) {
      const auto* r = meta->references()->Get(i);
      references += (references.empty() ? "" : ",") + r->type()->str() + "=" + r->targetAddress()->str();
    }
    EXPECT_EQ(references, m.reference);
    ASSERT_NE(meta->extensions(), nullptr);
    EXPECT_EQ(meta->extensions()->size(), 0u);
  }

  uint32_t number(const std::string& address) {
    const Answer a = machine.read(address);
    EXPECT_TRUE(a.ok()) << address << " " << a.text;
    EXPECT_EQ(a.value.value("type", std::string()), "uint32") << address << " " << a.value.dump();
    return a.value.contains("value") ? a.value["value"].get<uint32_t>() : 0;
  }
};

TEST_F(RetainDebugNodesTest, StatisticsFlushChunksAndDebugChannels) {
  // Statistics: each counter node, the whole table and the flush node.
  const uint32_t total = number(std::string(STATS) + "/total");
  const uint32_t used = number(std::string(STATS) + "/used");
  EXPECT_GT(total, 0u);
  EXPECT_GE(used, 32u);
  EXPECT_EQ(number(std::string(STATS) + "/free"), total - used);
  const uint32_t syncs = number(std::string(STATS) + "/sync-counter");
  const std::string info = machine.text(std::string(STATS) + "/info");
  EXPECT_TRUE(info == "emulated" || info == "forced emulated" || info.rfind("HWV", 0) == 0) << info;
  const Answer table = machine.read(STATS);
  ASSERT_TRUE(table.ok()) << table.text;
  EXPECT_EQ(table.value.value("total", 0u), total) << table.value.dump();
  EXPECT_EQ(table.value.value("info", std::string()), info) << table.value.dump();
  const std::vector<Row> stats = {
      {READ, std::string(STATS) + "/diagnosis", "", dl::DL_OK, R"({"corrupted": []})"},
      {READ, "datalayer/retain/sync", "", dl::DL_UNSUPPORTED, ""},
      {WRITE, "datalayer/retain/sync", "true", dl::DL_OK, ""},
      {WRITE, std::string(STATS) + "/free", "1", dl::DL_UNSUPPORTED, ""},
  };
  for (const Row& row : stats) run(row);
  // The flush node flushes the device only: it is no flush of the service.
  EXPECT_LE(number(std::string(STATS) + "/sync-counter") - syncs, 1u) << "only the service's periodic check counts";

  // Chunks: made by a create with a Memory table, found again, browsed,
  // removed; the name loses one slash at each end.
  const std::string name = "r165/chunk";
  const std::string node = std::string(CHUNKS) + "/" + name;
  // Made at the chunk's own node: the address is not used, and there the
  // answer's type is the chunk's read type.
  const Answer made = run({CREATE, node, R"({"type": "SharedRetain", "id": "/r165/chunk/", "sizeBytes": 20})",
                           dl::DL_OK, R"({"sizeBytes": 24})", "types/datalayer/memory"});
  const std::string id = made.value.is_object() ? made.value.value("id", std::string()) : std::string();
  EXPECT_EQ(id.rfind(name + ":", 0), 0u) << id;
  const std::vector<Row> chunks = {
      {CREATE, node, R"({"type": "SharedRetain", "id": "r165/chunk", "sizeBytes": 8})", dl::DL_OK,
       R"({"id": ")" + id + R"(", "sizeBytes": 24})", "types/datalayer/memory"},
      {CREATE, CHUNKS, R"({"type": "Shared", "id": "r165/other", "sizeBytes": 8})", dl::DL_INVALID_VALUE, "",
       "types/datalayer/memory"},
      {READ, node, "", dl::DL_OK, R"({"type": "SharedRetain", "id": ")" + id + R"(", "sizeBytes": 24})"},
      {READ, std::string(CHUNKS) + "/r165/none", "", dl::DL_INVALID_ADDRESS, ""},
      {WRITE, node, "1", dl::DL_UNSUPPORTED, ""},
      {REMOVE, CHUNKS, "", dl::DL_INVALID_ADDRESS, ""},
      {REMOVE, std::string(CHUNKS) + "/r165/none", "", dl::DL_INVALID_ADDRESS, ""},
  };
  for (const Row& row : chunks) run(row);
  const std::vector<std::string> top = machine.browse(CHUNKS);
  EXPECT_NE(std::find(top.begin(), top.end(), "r165"), top.end());
  EXPECT_EQ(machine.browse(std::string(CHUNKS) + "/r165"), std::vector<std::string>{"chunk"});
  EXPECT_EQ(number(std::string(STATS) + "/used"), used + 64) << "a 10-byte name: header 40, data 24";
  run({REMOVE, node, "", dl::DL_OK, ""});
  run({READ, node, "", dl::DL_INVALID_ADDRESS, ""});
  EXPECT_EQ(number(std::string(STATS) + "/used"), used);

  // Debug channels: created, read, renamed by a write (its file follows),
  // removed; one file per channel in the active configuration.
  const std::string folder = machine.active() + "/datalayer/debug/";
  const std::vector<Row> debug = {
      {CREATE, std::string(DEBUG) + "/r165ch", R"({"name": "r165ch", "address": "v", "isTrigger": false})", dl::DL_OK,
       ""},
      {READ, std::string(DEBUG) + "/r165ch", "", dl::DL_OK, R"({"name": "r165ch", "address": "v"})"},
      {CREATE, std::string(DEBUG) + "/r165ch", R"({"name": "r165ch", "address": "w", "isTrigger": false})",
       dl::DL_OK, ""},
      {READ, std::string(DEBUG) + "/r165ch", "", dl::DL_OK, R"({"name": "r165ch", "address": "w"})"},
      {CREATE, std::string(DEBUG) + "/r165ch", R"({"address": "w"})", dl::DL_INVALID_VALUE, ""},
      {READ, std::string(DEBUG) + "/none", "", dl::DL_INVALID_ADDRESS, ""},
      {WRITE, std::string(DEBUG) + "/none", R"({"name": "x", "address": "w"})", dl::DL_INVALID_ADDRESS, ""},
      // A channel's name becomes a file name in the configuration.
      {CREATE, std::string(DEBUG) + "/r165up", R"({"name": "../r165up", "address": "w"})", dl::DL_INVALID_VALUE, ""},
  };
  for (const Row& row : debug) run(row);
  // The node's handler refuses metadata; the internal provider's metadata
  // database answers for it.
  Variant channelMeta;
  EXPECT_EQ(machine.client().metadataSync(std::string(DEBUG) + "/r165ch", &channelMeta, ""), dl::DL_OK);
  EXPECT_FALSE(std::filesystem::exists(machine.active() + "/datalayer/r165up.json"));
  const std::vector<std::string> names = machine.browse(DEBUG);
  EXPECT_NE(std::find(names.begin(), names.end(), "r165ch"), names.end());
  EXPECT_TRUE(std::filesystem::exists(folder + "r165ch.json"));
  run({WRITE, std::string(DEBUG) + "/r165ch", R"({"name": "r165ch2", "address": "w", "isTrigger": false})", dl::DL_OK,
       ""});
  EXPECT_FALSE(std::filesystem::exists(folder + "r165ch.json"));
  EXPECT_TRUE(std::filesystem::exists(folder + "r165ch2.json"));
  run({READ, std::string(DEBUG) + "/r165ch", "", dl::DL_INVALID_ADDRESS, ""});
  run({REMOVE, std::string(DEBUG) + "/r165ch2", "", dl::DL_OK, ""});
  run({REMOVE, std::string(DEBUG) + "/r165ch2", "", dl::DL_INVALID_ADDRESS, ""});
  EXPECT_FALSE(std::filesystem::exists(folder + "r165ch2.json"));

}

// The nodes of the machine's real-time memories: an input area of the
// EtherCAT master and the PLC's shared retain memory.
TEST_F(RetainDebugNodesTest, MemoryNodesOfTheMachinesMemories) {
  // The master publishes its inputs once the segment runs.
  ASSERT_NO_FATAL_FAILURE(waitForBoot());
  const std::string input = "fieldbuses/ethercat/master/instances/m1/realtime_data/input";
  const Answer rt = machine.read("datalayer/nodesrt");
  ASSERT_TRUE(rt.ok()) << rt.text;
  const Json listed = rt.value["value"];
  EXPECT_NE(std::find(listed.begin(), listed.end(), input), listed.end()) << listed.dump();
  // The host's real-time settings choose the N-element buffer for inputs.
  const Answer info = run({READ, input + "/info", "", dl::DL_OK, R"({"type": "Input", "accessType": "NTelBuf"})"});
  const uint32_t size = info.value.value("sizeBytes", 0u);
  ASSERT_GT(size, 0u) << info.value.dump();
  const Answer map = machine.read(input + "/map");
  ASSERT_TRUE(map.ok()) << map.text;
  const uint32_t revision = map.value.value("revision", 0u);
  const Answer data = run({READ, input + "/data", "", dl::DL_OK, ""});
  EXPECT_EQ(data.value["value"].size(), size) << data.value.dump();
  const std::string areas = R"(, "areas": [{"bitoffset": )";
  const auto request = [&](uint32_t rev, uint32_t offset, uint32_t bits) {
    return R"({"revisionNumber": )" + std::to_string(rev) + areas + std::to_string(offset) + R"(, "bitsize": )" +
           std::to_string(bits) + "}]}";
  };
  const std::vector<std::string> names = machine.browse(input + "/data");
  ASSERT_FALSE(names.empty());
  const std::vector<Row> rows = {
      // An input memory is written only by its owner.
      {WRITE, input + "/data", R"({"type": "arstring", "value": ["x"]})", dl::DL_TYPE_MISMATCH, ""},
      {WRITE, input + "/data", R"({"type": "aruint8", "value": [1, 2]})", dl::DL_UNSUPPORTED, ""},
      {READ, input + "/access/read", "", dl::DL_OK, R"({"revisionNumber": )" + std::to_string(revision) + "}", "",
       request(revision, 0, 8)},
      {READ, input + "/access/read", "", dl::DL_RT_WRONGREVISON, "", "", request(revision + 1, 0, 8)},
      {READ, input + "/access/read", "", dl::DL_INVALID_VALUE, "", "", request(revision, 0, 0),
       "bitsize of 0 is not allowed, area 1"},
      {READ, input + "/access/read", "", dl::DL_INVALID_VALUE, "", "", request(revision, size * 8 - 7, 8),
       "access behind end of memory area, area 1"},
      {READ, input + "/access/read", "", dl::DL_OK, "", "", request(revision, size * 8 - 8, 8)},
      {READ, input + "/data/" + names[0], "", dl::DL_OK, ""},
      {WRITE, input + "/data/" + names[0], "1", dl::DL_UNSUPPORTED, ""},
      {READ, input + "/data/none-of-them", "", dl::DL_INVALID_ADDRESS, ""},
      // The PLC's retain memory: its id is its address, the chunk of that name.
      {READ, "plc/admin/retain/info", "", dl::DL_OK,
       R"({"type": "SharedRetain", "id": "plc/admin/retain", "accessType": "Raw"})"},
      {READ, "datalayer/retain/chunks/plc/admin/retain", "", dl::DL_OK, R"({"type": "SharedRetain"})"},
  };
  for (const Row& row : rows) run(row);
  // The consistent access nodes and a folder that only the broker knows.
  const std::vector<Meta> metas = {
      {input + "/access/read", dl::DL_OK, 1, true, false, false, "Read multiple memory areas in a consistent way",
       "readType=types/datalayer/rt-data"},
      {input + "/access", dl::DL_OK, 7, false, false, true, "Access to multiple memory areas in a consistent way"},
      {"plc/admin/retain/access/write", dl::DL_OK, 1, false, true, false,
       "Write multiple memory areas in a consistent way", "writeType=types/datalayer/rt-data"},
      {"fieldbuses/ethercat/master/instances/m1/realtime_data", dl::DL_OK, 7, false, false, true, ""},
  };
  for (const Meta& m : metas) checkMetadata(m);
  // An input memory has no write node.
  Variant someValue;
  someValue.setValue(int32_t{1});
  EXPECT_EQ(machine.client().writeSync(input + "/access/write", &someValue, ""), dl::DL_INVALID_ADDRESS);
  // One area of 8 bits at the end: one byte, as the whole memory holds it.
  const Answer last = machine.read(input + "/access/read", request(revision, size * 8 - 8, 8));
  ASSERT_TRUE(last.ok()) << last.text;
  ASSERT_EQ(last.value["areas"].size(), 1u) << last.value.dump();
  EXPECT_EQ(last.value["areas"][0]["data"].size(), 1u) << last.value.dump();
  const Answer chunk = machine.read("datalayer/retain/chunks/plc/admin/retain");
  EXPECT_EQ(chunk.value.value("id", std::string()).rfind("plc/admin/retain:", 0), 0u) << chunk.value.dump();
  // The PLC's chunk has exactly the configured NVRAM size.
  EXPECT_EQ(chunk.value.value("sizeBytes", 0u), 65536u) << chunk.value.dump();
}

}  // namespace
}  // namespace machine_test
