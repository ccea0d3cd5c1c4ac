// The PLC's symbol and memory-area nodes as a client meets them on the
// booted machine: an application's symbol node, the empty root symbol node
// and the memory-area nodes of the application and of the whole PLC. One
// table per node family on one boot.

#include "machine_steps.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_memory_area_access_generated.h"
#include "metadata_generated.h"

namespace machine_test {
namespace {

namespace dl = comm::datalayer;
namespace fbs = plc::cmp::datalayer::fbs;

class PlcSymbolNodesTest : public MachineSteps {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_TRUE(eventually([&] { return machine.read("plc/app").ok(); }, kEventCapMs)) << machine.output();
    ASSERT_NO_FATAL_FAILURE(loadMachineApp());
  }

  enum Op { BROWSE, READ, WRITE, CREATE, REMOVE, METADATA };
  struct Row {
    Op op;
    std::string address;
    DlResult result;
    std::vector<std::string> names{};  // a browse's answer; empty: not looked at
    std::string value{};               // written or created
    std::string expect{};              // fields a successful read holds (a JSON object's subset)
  };

  void run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.op) + " " + row.address + " " + row.value);
      if (row.op == BROWSE || row.op == METADATA) {
        Variant value;
        const DlResult r = row.op == BROWSE ? machine.client().browseSync(row.address, &value, "")
                                            : machine.client().metadataSync(row.address, &value, "");
        EXPECT_EQ(r, row.result) << r.toString();
        if (!row.names.empty()) {
          std::vector<std::string> names;
          if (value.getType() == VariantType::ARRAY_STRING) {
            const char* const* table = value.getStringTable();
            for (size_t i = 0; table != nullptr && i < value.getCount(); ++i) names.emplace_back(table[i]);
          }
          std::vector<std::string> want = row.names;
          std::sort(want.begin(), want.end());
          EXPECT_EQ(names, want);
        }
        continue;
      }
      const Answer a = row.op == READ     ? machine.read(row.address)
                       : row.op == WRITE  ? machine.write(row.address, row.value)
                       : row.op == CREATE ? machine.create(row.address, row.value)
                                          : remove(row.address);
      EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
      if (static_cast<int32_t>(a.result) >= 0 && !row.expect.empty()) {
        const Json want = Json::parse(row.expect);
        EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
      }
    }
  }

  // A memory-area request: an area, a byte (or bit) offset and size, and
  // the value's member, for a read its type only.
  static Variant memRequest(fbs::Area area, uint64_t offset, uint64_t size, fbs::Value type, int64_t value = 0) {
    flatbuffers::FlatBufferBuilder b;
    flatbuffers::Offset<void> data;
    switch (type) {
      case fbs::Value_Bool_t: data = fbs::CreateBool_t(b, value != 0).Union(); break;
      case fbs::Value_Int32_t: data = fbs::CreateInt32_t(b, static_cast<int32_t>(value)).Union(); break;
      default: break;
    }
    const auto areaTable = fbs::CreateAppMemoryArea(b, area);
    fbs::AppMemoryAreaAccessBuilder request(b);
    request.add_area(areaTable);
    request.add_offset(offset);
    request.add_size(size);
    if (type != fbs::Value_NONE) {
      request.add_data_type(type);
      request.add_data(data);
    }
    b.Finish(request.Finish());
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }

  // Reads through the memory node; the value read, or -1 for a failure.
  int64_t memRead(const std::string& address, fbs::Area area, uint64_t offset, uint64_t size, fbs::Value type,
                  DlResult* result = nullptr) {
    Variant value = memRequest(area, offset, size, type);
    const DlResult r = machine.client().readSync(address, &value, "");
    if (result != nullptr) *result = r;
    if (static_cast<int32_t>(r) < 0 || value.getType() != VariantType::FLATBUFFERS) return -1;
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(value.getData()), value.getSize());
    if (!verifier.VerifyBuffer<fbs::AppMemoryAreaAccess>(nullptr)) return -1;
    const auto* reply = flatbuffers::GetRoot<fbs::AppMemoryAreaAccess>(value.getData());
    if (reply->data_type() != type || reply->offset() != offset || reply->size() != size) return -1;
    if (type == fbs::Value_Int32_t) return reply->data_as_Int32_t()->value();
    if (type == fbs::Value_Bool_t) return reply->data_as_Bool_t()->value() ? 1 : 0;
    return -1;
  }

  DlResult memWrite(const std::string& address, fbs::Area area, uint64_t offset, uint64_t size, fbs::Value type,
                    int64_t v) {
    Variant value = memRequest(area, offset, size, type, v);
    return machine.client().writeSync(address, &value, "");
  }
};

TEST_F(PlcSymbolNodesTest, TheSymbolNodesOfAnApplicationAndTheRootSymbolNode) {
  const std::string sym = "plc/app/Machine/sym";
  run({
      // Browse: the children the runtime lists, none below a variable.
      {BROWSE, sym, dl::DL_OK, {"GVL"}},
      {BROWSE, sym + "/GVL", dl::DL_OK, {"count", "enable", "target"}},
      {BROWSE, sym + "/GVL/count", dl::DL_OK},
      // Values: written and read back in the data layer's types.
      {WRITE, sym + "/GVL/count", dl::DL_OK, {}, R"({"type": "int32", "value": 4711})"},
      {READ, sym + "/GVL/count", dl::DL_OK, {}, "", R"({"type": "int32", "value": 4711})"},
      {WRITE, sym + "/GVL/target", dl::DL_OK, {}, R"({"type": "double", "value": 12.25})"},
      {READ, sym + "/GVL/target", dl::DL_OK, {}, "", R"({"type": "double", "value": 12.25})"},
      {WRITE, sym + "/GVL/enable", dl::DL_OK, {}, R"({"type": "bool8", "value": true})"},
      {READ, sym + "/GVL/enable", dl::DL_OK, {}, "", R"({"type": "bool8", "value": true})"},
      // A Variant of another type than the symbol's is refused; the value stays.
      {WRITE, sym + "/GVL/count", dl::DL_TYPE_MISMATCH, {}, R"({"type": "int16", "value": 1})"},
      {READ, sym + "/GVL/count", dl::DL_OK, {}, "", R"({"value": 4711})"},
      // The application's symbol root reads as its browse.
      {READ, sym, dl::DL_OK, {}, "", R"({"value": ["GVL"]})"},
      // Create and remove: unsupported on a symbol, an invalid address elsewhere.
      {CREATE, sym + "/GVL/count", dl::DL_UNSUPPORTED, {}, R"({"type": "int32", "value": 1})"},
      {REMOVE, sym + "/GVL/count", dl::DL_UNSUPPORTED},
      {REMOVE, sym + "/GVL/nothing", dl::DL_INVALID_ADDRESS},
      // A variable's metadata is the node's own.
      {METADATA, sym + "/GVL/count", dl::DL_OK},
      // The root symbol node: browsed without children, everything else refused.
      {BROWSE, "plc/sym", dl::DL_OK},
      {READ, "plc/sym", dl::DL_UNSUPPORTED},
      {WRITE, "plc/sym", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {CREATE, "plc/sym", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
      {REMOVE, "plc/sym", dl::DL_UNSUPPORTED},
      // The node refuses metadata; the component's metadata database answers.
      {METADATA, "plc/sym", dl::DL_OK},
      // The application node refuses a write the same way.
      {WRITE, "plc/app/Machine", dl::DL_UNSUPPORTED, {}, R"({"type": "bool8", "value": true})"},
  });
}

// What the symbol node tells a client of a variable and of a folder of
// symbols: node class, operations, texts, unit and extensions.
TEST_F(PlcSymbolNodesTest, TheMetadataOfAVariableAndOfAFolder) {
  const std::string sym = "plc/app/Machine/sym";
  struct Case {
    std::string address;
    int nodeClass;
    bool read, write;
    std::string description;
  };
  const Case cases[] = {
      {sym + "/GVL/count", 3, true, true, ""},
      {sym + "/GVL/target", 3, true, true, ""},
      {sym + "/GVL", 4, true, false, "Collection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Variant value;
    ASSERT_EQ(machine.client().metadataSync(c.address, &value, ""), dl::DL_OK);
    flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
    ASSERT_TRUE(verifier.VerifyBuffer<dl::Metadata>(nullptr));
    const auto* meta = flatbuffers::GetRoot<dl::Metadata>(value.getData());
    EXPECT_EQ(static_cast<int>(meta->nodeClass()), c.nodeClass);
    ASSERT_NE(meta->operations(), nullptr);
    EXPECT_EQ(meta->operations()->read(), c.read);
    EXPECT_EQ(meta->operations()->write(), c.write);
    EXPECT_FALSE(meta->operations()->create());
    EXPECT_FALSE(meta->operations()->delete_());
    EXPECT_EQ(meta->description()->str(), c.description);
    EXPECT_EQ(meta->descriptionUrl()->str(), "");
    EXPECT_TRUE(meta->displayName() == nullptr || meta->displayName()->str().empty());
    EXPECT_TRUE(meta->unit() == nullptr || meta->unit()->str().empty());
    EXPECT_TRUE(meta->extensions() == nullptr || meta->extensions()->size() == 0);
  }
  // A symbol the application does not have: the symbol handler finds no
  // node type for it.
  Variant none;
  EXPECT_EQ(machine.client().metadataSync(sym + "/GVL/nothing", &none, ""), dl::DL_SUBMODULE_FAILURE);
}

TEST_F(PlcSymbolNodesTest, TheMemoryAreaNodesOfAnApplicationAndOfThePlc) {
  const std::string mem = "plc/app/Machine/mem";
  run({
      {BROWSE, mem, dl::DL_OK},
      {BROWSE, mem + "/x", dl::DL_INVALID_ADDRESS},
      {READ, mem + "/x", dl::DL_INVALID_ADDRESS},
      {REMOVE, mem, dl::DL_UNSUPPORTED},
      // Refused by the node, answered from the component's metadata database.
      {METADATA, mem, dl::DL_OK},
  });
  // GVL.count lies at byte 8 of the memory area, GVL.enable at byte 12.
  ASSERT_TRUE(machine.write("plc/app/Machine/sym/GVL/count", R"({"type": "int32", "value": 4711})").ok());
  ASSERT_TRUE(machine.write("plc/app/Machine/sym/GVL/enable", R"({"type": "bool8", "value": true})").ok());
  struct Case {
    std::string address;
    fbs::Area area;
    uint64_t offset;
    uint64_t size;
    fbs::Value type;
    DlResult result;
    int64_t value;
  };
  const Case reads[] = {
      {mem, fbs::Area_Memory, 8, 4, fbs::Value_Int32_t, dl::DL_OK, 4711},
      {mem, fbs::Area_Memory, 96, 1, fbs::Value_Bool_t, dl::DL_OK, 1},
      // The PLC's node serves the first application of the runtime's list.
      {"plc/mem", fbs::Area_Memory, 8, 4, fbs::Value_Int32_t, dl::DL_OK, 4711},
      // Up to the end of the area, not one byte more.
      {mem, fbs::Area_Memory, 252, 4, fbs::Value_Int32_t, dl::DL_OK, 0},
      {mem, fbs::Area_Memory, 253, 4, fbs::Value_Int32_t, dl::DL_FAILED, -1},
      // A value member is required, also for a read.
      {mem, fbs::Area_Memory, 8, 4, fbs::Value_NONE, dl::DL_TYPE_MISMATCH, -1},
      // The application has no input area.
      {mem, fbs::Area_Input, 0, 1, fbs::Value_Bool_t, dl::DL_FAILED, -1},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.address + " " + std::to_string(c.offset) + " " + std::to_string(c.size));
    DlResult result;
    EXPECT_EQ(memRead(c.address, c.area, c.offset, c.size, c.type, &result), c.value);
    EXPECT_EQ(result, c.result) << result.toString();
  }
  // No request value at all.
  Variant none;
  EXPECT_EQ(machine.client().readSync(mem, &none, ""), dl::DL_INVALID_HANDLE);
  // A write reaches the symbol; a refused one changes nothing.
  EXPECT_EQ(memWrite(mem, fbs::Area_Memory, 8, 4, fbs::Value_Int32_t, 99), dl::DL_OK);
  EXPECT_EQ(machine.read("plc/app/Machine/sym/GVL/count").value["value"], 99);
  EXPECT_EQ(memWrite(mem, fbs::Area_Memory, 254, 4, fbs::Value_Int32_t, 5), dl::DL_FAILED);
  EXPECT_EQ(memWrite(mem, fbs::Area_Memory, 96, 1, fbs::Value_Bool_t, 0), dl::DL_OK);
  EXPECT_EQ(machine.read("plc/app/Machine/sym/GVL/enable").value["value"], false);
}

}  // namespace
}  // namespace machine_test
