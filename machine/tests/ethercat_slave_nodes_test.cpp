// The EtherCAT master's slave-access nodes as a client meets them on the
// booted machine, through the broker: one table per node family, all on one
// host. The bus holds the machine's two CiA 402 drives (1001, 1002), which
// speak CoE only; the other mailbox protocols end in the stack's refusal.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

// A request naming a slave by its fixed address, with more fields.
std::string fixed(std::uint16_t station, const std::string& more = "") {
  return R"({"request": {"addressType": "fixed", "address": )" + std::to_string(station) +
         (more.empty() ? "" : ", " + more) + "}}";
}

class EthercatSlaveNodesTest : public MachineSteps {
 protected:
  static constexpr const char* DA = "device_access/";
  // The AoE target fields every AoE data request carries.
  static constexpr const char* AOE = R"("netId": [1, 2, 3, 4, 1, 1], "port": 851, "indexGroup": 1, "indexOffset": 0)";
  // A refusal that hands the client's value back (the program nodes do).
  static constexpr std::uint32_t ECHO = 1;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  // NONE_*: the request carries no value at all.
  enum Op { READ, WRITE, CREATE, REMOVE, BROWSE, NONE_READ, NONE_WRITE };
  struct Row {
    Op op;
    std::string address;   // below the instance
    std::string value;     // written, or the read's request data
    DlResult result;
    std::uint32_t detail;  // of a diagnosis; 0: the answer carries none; ECHO: the client's value
    std::string expect;    // fields a successful answer holds (a JSON object's subset)
  };

  Answer run(const Row& row) {
    const std::string address = std::string(INSTANCE) + "/" + row.address;
    SCOPED_TRACE(address + " " + row.value);
    Answer a;
    if (row.op == READ) {
      a = machine.read(address, row.value);
    } else if (row.op == WRITE) {
      a = machine.write(address, row.value);
    } else if (row.op == CREATE) {
      a = machine.create(address, row.value);
    } else {
      Variant value;
      dl::IClient& c = machine.client();
      a.result = row.op == REMOVE       ? c.removeSync(address)
                 : row.op == BROWSE     ? c.browseSync(address, &value)
                 : row.op == NONE_WRITE ? c.writeSync(address, &value)
                                        : c.readSync(address, &value);
      if (a.result.isFailed() && value.getType() != VariantType::UNKNOWN) a.text = "{a value}";
    }
    EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (a.result != row.result) return a;
    if (a.result.isFailed()) {
      const size_t brace = a.text.find('{');
      if (row.detail == ECHO) {
        EXPECT_NE(brace, std::string::npos) << a.text;
      } else if (row.detail == 0) {
        EXPECT_EQ(brace, std::string::npos) << a.text;
      } else {
        EXPECT_NE(brace, std::string::npos) << a.text;
        const Json d = brace == std::string::npos ? Json() : Json::parse(a.text.substr(brace), nullptr, false);
        EXPECT_EQ(d.value("mainDiagnosisCode", 0u), ECAT_ERROR_MAIN) << a.text;
        EXPECT_EQ(d.value("detailedDiagnosisCode", 0u), row.detail) << a.text;
      }
    } else if (!row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    }
    if (a.ok() && row.op == READ) {
      EXPECT_FALSE(a.value.contains("request")) << "the request is not echoed";
    }
    return a;
  }
  void runAll(const std::vector<Row>& rows) {
    for (const Row& row : rows) run(row);
  }
};

TEST_F(EthercatSlaveNodesTest, EveryFamilyAnswersThroughTheBroker) {
  const std::string d1 = fixed(1001);

  // What every node shares: operations a class lacks, requests that do not
  // name a slave.
  {
    SCOPED_TRACE("pattern");
    runAll({
        {NONE_READ, std::string(DA) + "aoe/control", "", dl::DL_UNSUPPORTED, 0, ""},
        {NONE_WRITE, std::string(DA) + "slave_status", "", dl::DL_UNSUPPORTED, 0, ""},
        {NONE_WRITE, std::string(DA) + "slave_config_info", "", dl::DL_UNSUPPORTED, 0, ""},
        {REMOVE, std::string(DA) + "slave_config_info", "", dl::DL_UNSUPPORTED, 0, ""},
        // The broker answers a browse of a registered node from its directory.
        {BROWSE, std::string(DA) + "coe/sdo", "", dl::DL_OK, 0, ""},
        {NONE_READ, std::string(DA) + "slave_config_info", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "slave_config_info", R"({"request": {"addressType": "fixed"}})", dl::DL_TYPE_MISMATCH,
         0, ""},
        {READ, std::string(DA) + "slave_status", R"({"response": {"status": 1}})", dl::DL_TYPE_MISMATCH, 0, ""},
        // The stack's result 0xF0ED000B for a slave it does not know.
        {READ, std::string(DA) + "slave_config_info", fixed(1009), dl::DL_SUBMODULE_FAILURE, 0x0C85000B, ""},
    });
  }

  // Slave information: configuration and online records, the names, the
  // process-data variables.
  {
    SCOPED_TRACE("information");
    runAll({
        {READ, std::string(DA) + "slave_config_info", d1, dl::DL_OK, 0,
         R"({"response": {"stationAddress": 1001, "autoIncAddress": 0, "name": "Drive1",
             "identity": {"vendorId": 1638, "productCode": 1026}}})"},
        {READ, std::string(DA) + "slave_config_info", R"({"request": {"addressType": "autoinc", "address": 65535}})",
         dl::DL_OK, 0, R"({"response": {"stationAddress": 1002, "name": "Drive2"}})"},
        {READ, std::string(DA) + "slave_online_info", fixed(1002), dl::DL_OK, 0,
         R"({"response": {"stationAddress": 1002, "state": 8, "requestedState": 8,
             "identity": {"vendorId": 1638, "productCode": 1026}}})"},
        {READ, std::string(DA) + "slave_address_mapping", "", dl::DL_OK, 0,
         R"({"response": {"entries": [{"slave": {"addressType": "fixed", "address": 1001}, "name": "Drive1"},
                                      {"slave": {"addressType": "fixed", "address": 1002}, "name": "Drive2"}]}})"},
        {READ, std::string(DA) + "slave_address_mapping", R"({"request": {"name": "Drive2"}})", dl::DL_OK, 0,
         R"({"response": {"entries": [{"slave": {"addressType": "fixed", "address": 1002}, "name": "Drive2"}]}})"},
        {READ, std::string(DA) + "slave_variables/config_info",
         R"({"request": {"slave": {"addressType": "fixed", "address": 1001}, "direction": "input"}})", dl::DL_OK, 0,
         ""},
    });
  }

  // State and status.
  {
    SCOPED_TRACE("state");
    runAll({
        {READ, std::string(DA) + "slave_state", d1, dl::DL_OK, 0,
         R"({"response": {"currentState": "op", "requestedState": "op"}})"},
        {WRITE, std::string(DA) + "slave_state", fixed(1001, R"("state": "op")"), dl::DL_OK, 0, ""},
        {WRITE, std::string(DA) + "slave_state", d1, dl::DL_TYPE_MISMATCH, 0, ""},
        // Position 0 names the first slave; the address is stored although 0.
        {READ, std::string(DA) + "slave_state", R"({"request": {"addressType": "autoinc", "address": 0}})", dl::DL_OK,
         0, R"({"response": {"currentState": "op"}})"},
        {READ, std::string(DA) + "slave_state", R"({"request": {"addressType": "autoinc"}})", dl::DL_TYPE_MISMATCH, 0,
         ""},
        {READ, std::string(DA) + "slave_status", fixed(1009), dl::DL_SUBMODULE_FAILURE, 0x0C85000B, ""},
    });
    // The stack's word passed on: online (bit 0 clear), no error (bit 2 clear).
    const Answer status = run({READ, std::string(DA) + "slave_status", d1, dl::DL_OK, 0, ""});
    ASSERT_TRUE(status.value.contains("response")) << status.value.dump();
    EXPECT_EQ(status.value["response"].value("status", 0xFFFFFFFFu) & 0x5u, 0u) << status.value.dump();
  }

  // EEPROM words and registers: the AL status register holds OP.
  {
    SCOPED_TRACE("eeprom and register");
    runAll({
        {READ, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 8, "count": 2)"), dl::DL_OK, 0,
         R"({"response": {"data": [1638, 0]}})"},
        {READ, std::string(DA) + "slave_register", fixed(1001, R"("offset": 304, "size": 2)"), dl::DL_OK, 0,
         R"({"response": {"data": [8, 0]}})"},
        {READ, std::string(DA) + "slave_register", fixed(1001, R"("offset": 304)"), dl::DL_OK, 0,
         R"({"response": {"data": [8]}})"},
        {READ, std::string(DA) + "slave_register", fixed(1001, R"("offset": 304, "size": 0)"), dl::DL_SIZE_MISMATCH, 0,
         ""},
        {READ, std::string(DA) + "slave_register", fixed(1001, R"("size": 2)"), dl::DL_TYPE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "slave_register", fixed(1001, R"("offset": 304)"), dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 8)"), dl::DL_SIZE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 8, "count": 0)"), dl::DL_SIZE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 8)"), dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "slave_eeprom", fixed(1009, R"("offset": 8, "count": 2)"), dl::DL_SUBMODULE_FAILURE,
         0x0C85000B, ""},
    });
    // Offset 0 without a count reads the first 64 words.
    const Answer words = run({READ, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 0)"), dl::DL_OK, 0, ""});
    EXPECT_EQ(words.value["response"]["data"].size(), 64u) << words.value.dump();
  }

  // Distributed clocks of drives that do not use them.
  {
    SCOPED_TRACE("distributed clocks");
    runAll({
        {READ, std::string(DA) + "distributed_clock/config_info", d1, dl::DL_OK, 0,
         R"({"response": {"dcActive": false}})"},
        {READ, std::string(DA) + "distributed_clock/online_info", d1, dl::DL_OK, 0, ""},
    });
  }

  // The CoE object dictionary of a drive.
  {
    SCOPED_TRACE("object dictionary");
    runAll({
        {READ, std::string(DA) + "coe/object_dictionary_list", fixed(1001, R"("listType": 1)"), dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "coe/object_description", fixed(1001, R"("objectIndex": 24676)"), dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "coe/entry_description",
         fixed(1001, R"("objectIndex": 24676, "subIndex": 0, "valueInfo": 0)"), dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "coe/profile_channel_info", fixed(1001, R"("channel": 0)"), dl::DL_OK, 0, ""},
    });
  }

  // SDOs, answered later from the mailbox thread.
  {
    SCOPED_TRACE("sdo");
    runAll({
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 4120, "subIndex": 1, "maxLength": 4)"),
         dl::DL_OK, 0, R"({"response": {"data": [102, 6, 0, 0]}})"},
        {WRITE, std::string(DA) + "coe/sdo",
         fixed(1001, R"("objectIndex": 24677, "subIndex": 0, "data": [16, 39, 0, 0])"), dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 24677, "subIndex": 0, "maxLength": 4)"),
         dl::DL_OK, 0, R"({"response": {"data": [16, 39, 0, 0]}})"},
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 12345, "subIndex": 0)"),
         dl::DL_SUBMODULE_FAILURE, 0x0C85000D, ""},
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("subIndex": 0)"), dl::DL_TYPE_MISMATCH, 0, ""},
    });
  }

  // Protocols the drives do not speak.
  {
    SCOPED_TRACE("other mailbox protocols");
    runAll({
        {READ, std::string(DA) + "eoe/config_info", d1, dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        {READ, std::string(DA) + "aoe/config_info", d1, dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        // The master's own NetId, which the settings leave all zero.
        {READ, std::string(DA) + "aoe/config_info", fixed(0), dl::DL_SUBMODULE_FAILURE, 0x0C88FFFF, ""},
        {READ, std::string(DA) + "aoe/data", fixed(1001, std::string(AOE) + R"(, "readLength": 4)"),
         dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        {READ, std::string(DA) + "aoe/data", fixed(1001, R"("port": 851, "indexGroup": 1, "indexOffset": 0)"),
         dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "aoe/data", fixed(1001, std::string(AOE) + R"(, "readLength": 0)"),
         dl::DL_SIZE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "aoe/data", fixed(1001, std::string(AOE) + R"(, "readLength": 1048577)"),
         dl::DL_SIZE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "aoe/data", fixed(1001, std::string(AOE) + R"(, "data": [1, 2])"),
         dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        {WRITE, std::string(DA) + "aoe/data/readwrite",
         fixed(1001, std::string(AOE) + R"(, "data": [], "readLength": 0)"), dl::DL_SIZE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "aoe/control",
         fixed(1001, R"("netId": [1, 2, 3, 4, 1, 1], "port": 851, "aoeState": 5, "deviceState": 0, "data": [])"),
         dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        {WRITE, std::string(DA) + "aoe/control", fixed(1001, R"("netId": [1, 2, 3, 4, 1, 1], "port": 851)"),
         dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "soe/parameter", fixed(1001, R"("driveNo": 0, "idn": 1, "elementFlags": "Value")"),
         dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        {READ, std::string(DA) + "voe/data", d1, dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
    });
  }

  // FoE transfers are tasks of program nodes: the create is answered at
  // once, the transfer to a drive without FoE ends failed with the
  // master's diagnosis, and a finished task can be removed.
  {
    SCOPED_TRACE("foe");
    const std::string download = std::string(DA) + "foe/download";
    runAll({
        {CREATE, download, fixed(1001, R"("data": [1, 2, 3])"), dl::DL_TYPE_MISMATCH, ECHO, ""},
        {CREATE, download, R"({"request": {"addressType": "fixed", "filename": "f", "data": [1]}})",
         dl::DL_TYPE_MISMATCH, ECHO, ""},
        {CREATE, download, fixed(1001, R"("filename": ")" + std::string(65, 'f') + R"(", "data": [1])"),
         dl::DL_INVALID_VALUE, ECHO, ""},
        {CREATE, std::string(DA) + "foe/upload", fixed(1001, R"("filename": "f", "maxLength": 33554433)"),
         dl::DL_INVALID_VALUE, ECHO, ""},
    });
    const Answer created =
        machine.create(std::string(INSTANCE) + "/" + download, fixed(1001, R"("filename": "fw.bin", "data": [1, 2, 3])"));
    ASSERT_EQ(created.result, dl::DL_OK_NO_CONTENT) << created.text;
    const std::string task = created.value.is_string() ? created.value.get<std::string>()
                                                       : created.value.value("value", std::string());
    ASSERT_EQ(task.rfind(std::string(INSTANCE) + "/" + download + "/", 0), 0u) << created.value.dump();
    Answer state;
    ASSERT_TRUE(eventually(
        [&] {
          state = machine.read(task);
          return state.ok() && state.value.value("state", std::string()) == "failed";
        },
        kEventCapMs))
        << state.value.dump() << state.text;
    EXPECT_EQ(state.value.value("progress", 0), 100) << state.value.dump();
    const Answer parameters = machine.read(task + "/parameters");
    ASSERT_TRUE(parameters.ok()) << parameters.text;
    EXPECT_TRUE(jsonContains(parameters.value, Json::parse(R"({"request": {"filename": "fw.bin", "address": 1001}})")))
        << parameters.value.dump();
    EXPECT_FALSE(parameters.value["request"].contains("data")) << "the parameters keep no file bytes";
    const std::string id = task.substr(task.rfind('/') + 1);
    const std::vector<std::string> listed = machine.browse(std::string(INSTANCE) + "/" + download);
    EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id;
    EXPECT_EQ(machine.client().removeSync(task), dl::DL_OK);
    const std::vector<std::string> after = machine.browse(std::string(INSTANCE) + "/" + download);
    EXPECT_EQ(std::find(after.begin(), after.end(), id), after.end()) << id;
    EXPECT_EQ(machine.read(task).result, dl::DL_INVALID_ADDRESS);
  }

  // Slave-to-slave copying, which the machine's configuration does not use.
  {
    SCOPED_TRACE("slave to slave");
    runAll({
        {READ, "admin/slave_to_slave/config_info", "", dl::DL_OK, 0, R"({"response": {"configured": false}})"},
        {READ, "admin/slave_to_slave/online_info", "", dl::DL_OK, 0, R"({"response": {"configured": false}})"},
    });
  }
}

}  // namespace
}  // namespace machine_test
