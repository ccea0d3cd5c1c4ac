// The EtherCAT master's slave-access nodes as a client meets them on the
// booted machine, through the broker: one table per node family, all on one
// host. The first drive (1001) speaks CoE only, so the other mailbox
// protocols end in the stack's refusal there; the second (1002) speaks them
// all but SoE, which the third, a Sercos drive (1003), speaks.

#include "machine_steps.h"

#include "ecat_segment/segment.h"

#include <gtest/gtest.h>

#include "metadata_generated.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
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
  // An answer with a value that the client cannot render, for a node
  // without a read type.
  static constexpr const char* SOME_VALUE = "(a value)";

  // The machine's bus with more to reach: the second drive also speaks
  // EoE, AoE, VoE and FoE and runs distributed clocks, and a Sercos drive
  // no axis uses joins as the third slave; the master's bus configuration
  // is made from that segment.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(boot([&] {
      ASSERT_TRUE(machine.useSegment([](Json& segment) {
        Json& second = segment["slaves"][1];
        for (const char* protocol : {"eoe", "aoe", "voe", "foe", "dc"}) second[protocol] = true;
        segment["slaves"].push_back(
            {{"name", "Drive3"}, {"vendorId", 1638}, {"productCode", 1027}, {"station", 1003}, {"model", "sercos"}});
      }));
      ecat_segment::SegmentDescription bus;
      std::string error;
      ASSERT_TRUE(ecat_segment::loadDescription(machine.dir() + "/segment.json", bus, error)) << error;
      std::ofstream(machine.active() + "/comm.ethercat.master/config/m1/ethercat.xml") << ecat_segment::generateEni(bus);
    }));
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }

  // NONE_*: the request carries no value at all.
  // EMPTY_*: the request carries a value of type EMPTY.
  enum Op { READ, WRITE, CREATE, REMOVE, BROWSE, NONE_READ, NONE_WRITE, EMPTY_READ, EMPTY_WRITE };
  struct Row {
    Op op;
    std::string address;   // below the instance
    std::string value;     // written, or the read's request data
    DlResult result;
    std::uint32_t detail;  // of a diagnosis; 0: the answer carries none; ECHO: the client's value
    std::string expect;    // fields a successful answer holds (a JSON object's subset); a write with
                           // none answers no value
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
      if (row.op == EMPTY_READ || row.op == EMPTY_WRITE) value.setType(VariantType::EMPTY);
      dl::IClient& c = machine.client();
      a.result = row.op == REMOVE                                 ? c.removeSync(address, "")
                 : row.op == BROWSE                               ? c.browseSync(address, &value, "")
                 : row.op == NONE_WRITE || row.op == EMPTY_WRITE ? c.writeSync(address, &value, "")
                                                                  : c.readSync(address, &value, "");
      if (static_cast<int32_t>(a.result) < 0 && value.getType() != VariantType::UNKNOWN) a.text = "{a value}";
    }
    EXPECT_EQ(a.result, row.result) << a.text << " " << a.value.dump();
    if (a.result != row.result) return a;
    if (static_cast<int32_t>(a.result) < 0) {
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
    } else if (row.expect == SOME_VALUE) {
      EXPECT_FALSE(a.value.is_null()) << "no value";
    } else if (!row.expect.empty()) {
      const Json want = Json::parse(row.expect);
      EXPECT_TRUE(jsonContains(a.value, want)) << a.value.dump() << " lacks " << want.dump();
    } else if (row.op == WRITE) {
      EXPECT_TRUE(a.value.is_null()) << a.value.dump();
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
        {EMPTY_READ, std::string(DA) + "slave_config_info", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {EMPTY_READ, std::string(DA) + "slave_address_mapping", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {EMPTY_READ, std::string(DA) + "coe/sdo", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {EMPTY_WRITE, std::string(DA) + "slave_state", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {EMPTY_READ, std::string(DA) + "eoe/config_info", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {EMPTY_READ, std::string(DA) + "coe/object_dictionary_list", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {NONE_READ, std::string(DA) + "slave_address_mapping", "", dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "slave_config_info", R"({"request": {"addressType": "fixed"}})", dl::DL_TYPE_MISMATCH,
         0, ""},
        {READ, std::string(DA) + "slave_status", R"({"response": {"status": 1}})", dl::DL_TYPE_MISMATCH, 0, ""},
        // Address type 0 reaches the stack as its own 0, by position; 3 as 3,
        // which the stack refuses.
        {READ, std::string(DA) + "slave_config_info", R"({"request": {"addressType": 0, "address": 0}})", dl::DL_OK, 0,
         R"({"response": {"stationAddress": 1001}})"},
        {READ, std::string(DA) + "slave_config_info", R"({"request": {"addressType": 3, "address": 1001}})",
         dl::DL_SUBMODULE_FAILURE, 0x0C850002, ""},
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
                                      {"slave": {"addressType": "fixed", "address": 1002}, "name": "Drive2"},
                                      {"slave": {"addressType": "fixed", "address": 1003}, "name": "Drive3"}]}})"},
        {READ, std::string(DA) + "slave_address_mapping", R"({"request": {"name": "Drive2"}})", dl::DL_OK, 0,
         R"({"response": {"entries": [{"slave": {"addressType": "fixed", "address": 1002}, "name": "Drive2"}]}})"},
        {READ, std::string(DA) + "slave_config_info", fixed(1002), dl::DL_OK, 0,
         R"({"response": {"autoIncAddress": 65535, "dcActive": true, "dcCycleTime0": 2000000,
             "mailboxIn": {"size": 128}, "mailboxOut": {"size": 128}}})"},
        // The inputs of a Sercos drive, with their IDNs, behind the 51 bytes of
        // each CiA 402 drive.
        {READ, std::string(DA) + "slave_variables/config_info",
         R"({"request": {"slave": {"addressType": "fixed", "address": 1003}, "direction": "input"}})", dl::DL_OK, 0,
         R"({"response": {"entries": [
             {"dataType": 6, "protocolInfo": {"soe": {"idn": 135, "telegramIdn": 0}},
              "variable": {"bitoffset": 816, "bitsize": 16, "name": "Drive3.Drive status word", "type": "types/plc/uint"}},
             {"dataType": 4, "protocolInfo": {"soe": {"idn": 51, "telegramIdn": 0}},
              "variable": {"bitoffset": 832, "bitsize": 32, "name": "Drive3.Position feedback value 1",
                           "type": "types/plc/dint"}}]}})"},
        {READ, std::string(DA) + "slave_variables/config_info", R"({"request": {"direction": "input"}})",
         dl::DL_TYPE_MISMATCH, 0, ""},
        // Fixed-shape records: the vectors without a source are zeros.
        {READ, std::string(DA) + "slave_config_info", d1, dl::DL_OK, 0, R"({"response": {"reservedZero": [0, 0, 0]}})"},
        {READ, std::string(DA) + "slave_online_info", d1, dl::DL_OK, 0,
         R"({"response": {"reservedZero": [0, 0, 0, 0]}})"},
        // Translations: by position, by a name that only differs in case,
        // with both kinds of key, without a request.
        {READ, std::string(DA) + "slave_address_mapping",
         R"({"request": {"slave": {"addressType": "autoinc", "address": 65535}}})", dl::DL_OK, 0,
         R"({"response": {"entries": [{"slave": {"addressType": "fixed", "address": 1002}, "name": "Drive2"}]}})"},
        {READ, std::string(DA) + "slave_address_mapping", R"({"request": {"name": "drive2"}})",
         dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        {READ, std::string(DA) + "slave_address_mapping",
         R"({"request": {"name": "Drive2", "slave": {"addressType": "fixed", "address": 1002}}})",
         dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "slave_address_mapping", R"({"request": {"slave": {"addressType": "fixed"}}})",
         dl::DL_TYPE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "slave_address_mapping", R"({"response": {"entries": []}})", dl::DL_TYPE_MISMATCH, 0,
         ""},
        {READ, std::string(DA) + "slave_address_mapping", R"({"request": {}})", dl::DL_OK, 0,
         R"({"response": {"entries": [{"slave": {"addressType": "fixed", "address": 1001}, "name": "Drive1"},
                                      {"slave": {"addressType": "fixed", "address": 1002}, "name": "Drive2"},
                                      {"slave": {"addressType": "fixed", "address": 1003}, "name": "Drive3"}]}})"},
        // A write of the variables is a read.
        {WRITE, std::string(DA) + "slave_variables/config_info",
         R"({"request": {"slave": {"addressType": "fixed", "address": 1003}, "direction": "output"}})", dl::DL_OK, 0,
         R"({"response": {"entries": [
             {"dataType": 6, "protocolInfo": {"soe": {"idn": 134, "telegramIdn": 0}},
              "variable": {"bitoffset": 336, "bitsize": 16, "name": "Drive3.Master control word", "type": "types/plc/uint"}},
             {"dataType": 4, "protocolInfo": {"soe": {"idn": 47, "telegramIdn": 0}},
              "variable": {"bitoffset": 352, "bitsize": 32, "name": "Drive3.Position command value",
                           "type": "types/plc/dint"}}]}})"},
        {READ, std::string(DA) + "slave_variables/config_info",
         R"({"request": {"slave": {"addressType": 0, "address": 0}, "direction": "input"}})", dl::DL_INVALID_VALUE,
         0x0C880007, ""},
        // After the request check every failure is an invalid value, with its diagnosis.
        {READ, std::string(DA) + "slave_variables/config_info",
         R"({"request": {"slave": {"addressType": "fixed", "address": 1001}, "direction": "Input"}})",
         dl::DL_INVALID_VALUE, 0x0C880007, ""},
        {WRITE, std::string(DA) + "slave_variables/config_info",
         R"({"request": {"slave": {"addressType": "fixed", "address": 1009}, "direction": "output"}})",
         dl::DL_INVALID_VALUE, 0x0C85000B, ""},
    });
  }

  // The inputs of a CoE drive, the status word first, with its object.
  const Answer inputs = run({READ, std::string(DA) + "slave_variables/config_info",
                             R"({"request": {"slave": {"addressType": "fixed", "address": 1001}, "direction": "input"}})",
                             dl::DL_OK, 0, ""});
  ASSERT_FALSE(inputs.value["response"]["entries"].empty()) << inputs.value.dump();
  EXPECT_TRUE(jsonContains(inputs.value["response"]["entries"][0],
                           Json::parse(R"({"dataType": 6, "protocolInfo": {"coe": {"index": 24641, "subIndex": 0}},
                                          "variable": {"bitoffset": 0, "bitsize": 16, "name": "Drive1.Statusword"}})")))
      << inputs.value.dump();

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
        // The same words written back.
        {WRITE, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 8, "data": [1638, 0])"), dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 8, "count": 2)"), dl::DL_OK, 0,
         R"({"response": {"data": [1638, 0]}})"},
        {READ, std::string(DA) + "slave_eeprom", fixed(1009, R"("offset": 8, "count": 2)"), dl::DL_SUBMODULE_FAILURE,
         0x0C85000B, ""},
    });
    // Offset 0 without a count reads the first 64 words.
    const Answer words = run({READ, std::string(DA) + "slave_eeprom", fixed(1001, R"("offset": 0)"), dl::DL_OK, 0, ""});
    EXPECT_EQ(words.value["response"]["data"].size(), 64u) << words.value.dump();
  }

  // Distributed clocks: the first drive does not use them, the second
  // runs SYNC0 in the bus cycle.
  {
    SCOPED_TRACE("distributed clocks");
    runAll({
        {READ, std::string(DA) + "distributed_clock/config_info", d1, dl::DL_OK, 0,
         R"({"response": {"dcActive": false}})"},
        {READ, std::string(DA) + "distributed_clock/config_info", fixed(1002), dl::DL_OK, 0,
         R"({"response": {"dcActive": true, "dcFlag": true, "dcTime0": 2000000, "dcTime1": 0, "sync0ShiftTime": 0}})"},
        {READ, std::string(DA) + "distributed_clock/online_info", fixed(1002), dl::DL_OK, 0,
         R"({"response": {"dcTime0": 2000000, "onlineFlag0": true}})"},
        {READ, std::string(DA) + "distributed_clock/online_info", fixed(1009), dl::DL_SUBMODULE_FAILURE, 0x0C85000B,
         ""},
        {WRITE, std::string(DA) + "distributed_clock/config_info", d1, dl::DL_UNSUPPORTED, 0, ""},
        {WRITE, std::string(DA) + "distributed_clock/online_info", d1, dl::DL_UNSUPPORTED, 0, ""},
        {READ, std::string(DA) + "distributed_clock/online_info", R"({"request": {"addressType": "fixed"}})",
         dl::DL_TYPE_MISMATCH, 0, ""},
    });
  }

  // The CoE object dictionary of a drive.
  {
    SCOPED_TRACE("object dictionary");
    runAll({
        // 0x6064 "Position actual value": its object and entry descriptions
        // as the drive sends them, index first, the name last.
        {READ, std::string(DA) + "coe/object_description", fixed(1001, R"("objectIndex": 24676)"), dl::DL_OK, 0,
         R"({"response": {"data": [100, 96, 4, 0, 0, 7, 80, 111, 115, 105, 116, 105, 111, 110, 32, 97, 99, 116, 117, 97,
             108, 32, 118, 97, 108, 117, 101]}})"},
        {READ, std::string(DA) + "coe/entry_description",
         fixed(1001, R"("objectIndex": 24676, "subIndex": 0, "valueInfo": 0)"), dl::DL_OK, 0,
         R"({"response": {"data": [100, 96, 0, 0, 4, 0, 32, 0, 7, 0, 80, 111, 115, 105, 116, 105, 111, 110, 32, 97, 99,
             116, 117, 97, 108, 32, 118, 97, 108, 117, 101]}})"},
        {READ, std::string(DA) + "coe/profile_channel_info", fixed(1001, R"("channel": 0)"), dl::DL_OK, 0,
         R"({"response": {"profileNumber": 402, "additionalInfo": 2, "displayName": "CiA 402 drive"}})"},
        {READ, std::string(DA) + "coe/object_description", fixed(1001, R"("maxLength": 64)"), dl::DL_TYPE_MISMATCH, 0,
         ""},
        {READ, std::string(DA) + "coe/object_dictionary_list", fixed(1003, R"("listType": 1)"), dl::DL_SUBMODULE_FAILURE,
         0x0C85000C, ""},
        {READ, std::string(DA) + "coe/object_dictionary_list", fixed(1001, R"("listType": 6)"), dl::DL_TYPE_MISMATCH, 0,
         ""},
        {READ, std::string(DA) + "coe/object_dictionary_list", fixed(1001, R"("listType": 1, "maxCount": 0)"),
         dl::DL_SIZE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "coe/object_dictionary_list", fixed(1001, R"("listType": 1, "maxCount": 2)"),
         dl::DL_OK, 0, ""},
        {READ, std::string(DA) + "coe/object_description", fixed(1001, R"("objectIndex": 24676, "maxLength": 0)"),
         dl::DL_SIZE_MISMATCH, 0, ""},
        // A buffer shorter than the description: the stack's refusal.
        {READ, std::string(DA) + "coe/object_description", fixed(1001, R"("objectIndex": 24676, "maxLength": 4)"),
         dl::DL_SUBMODULE_FAILURE, 0x0C850011, ""},
        {READ, std::string(DA) + "coe/entry_description", fixed(1001, R"("objectIndex": 24676, "subIndex": 0)"),
         dl::DL_TYPE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "coe/profile_channel_info", fixed(1001, R"("channel": 0)"), dl::DL_UNSUPPORTED, 0,
         ""},
    });
    const Answer list =
        run({READ, std::string(DA) + "coe/object_dictionary_list", fixed(1001, R"("listType": 1)"), dl::DL_OK, 0, ""});
    const Json& indices = list.value["response"]["indices"];
    ASSERT_TRUE(indices.is_array()) << list.value.dump();
    for (const int index : {0x1000, 0x1018, 0x6041, 0x6064}) {
      EXPECT_NE(std::find(indices.begin(), indices.end(), index), indices.end()) << index << " " << indices.dump();
    }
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
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 4120, "subIndex": 1, "maxLength": 1048577)"),
         dl::DL_SIZE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 4120, "subIndex": 1, "maxLength": 0)"),
         dl::DL_SIZE_MISMATCH, 0, ""},
        {READ, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 4120, "subIndex": 1, "maxLength": 1048576)"),
         dl::DL_OK, 0, R"({"response": {"data": [102, 6, 0, 0]}})"},
        {WRITE, std::string(DA) + "coe/sdo", fixed(1001, R"("objectIndex": 24677, "subIndex": 0)"), dl::DL_TYPE_MISMATCH,
         0, ""},
        // Position 0 goes through a job like any slave.
        {READ, std::string(DA) + "coe/sdo",
         R"({"request": {"addressType": "autoinc", "address": 0, "objectIndex": 4120, "subIndex": 1, "maxLength": 4}})",
         dl::DL_OK, 0, R"({"response": {"data": [102, 6, 0, 0]}})"},
    });
  }

  // EoE, AoE, SoE and VoE: the first drive speaks none of them, so the
  // stack refuses; the second answers EoE, AoE and VoE, the third SoE.
  {
    SCOPED_TRACE("eoe, aoe, soe and voe");
    runAll({
        {READ, std::string(DA) + "eoe/config_info", d1, dl::DL_SUBMODULE_FAILURE, 0x0C85000C, ""},
        // The master's own endpoint, which this machine does not configure.
        {READ, std::string(DA) + "eoe/config_info", fixed(0), dl::DL_SUBMODULE_FAILURE, 0x0C88FFFF, ""},
        {READ, std::string(DA) + "eoe/config_info", R"({"request": {"addressType": "fixed"}})", dl::DL_TYPE_MISMATCH, 0,
         ""},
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
        // The parameters the bus configuration gives the second drive.
        {READ, std::string(DA) + "eoe/config_info", fixed(1002), dl::DL_OK, 0,
         R"({"response": {"macAddress": [2, 0, 0, 0, 3, 234], "ipAddress": [169, 254, 3, 234],
             "subnetMask": [255, 255, 0, 0], "defaultGateway": [169, 254, 0, 1], "dnsServer": [169, 254, 0, 1],
             "dnsName": "Drive2"}})"},
        {READ, std::string(DA) + "aoe/config_info", fixed(1002), dl::DL_OK, 0,
         R"({"response": {"netId": [5, 0, 3, 234, 1, 1]}})"},
        // The device's own refusal of the port comes back in the answer.
        {READ, std::string(DA) + "aoe/data", fixed(1002, std::string(AOE) + R"(, "readLength": 4)"), dl::DL_OK, 0,
         R"({"response": {"data": [], "errorCode": 0, "cmdResult": 1794}})"},
        {READ, std::string(DA) + "soe/parameter", fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Value")"),
         dl::DL_OK, 0, R"({"response": {"elementFlags": "Value", "data": [160, 134, 1, 0]}})"},
        // A name: its current and largest length, then the text "Monitoring window".
        {READ, std::string(DA) + "soe/parameter", fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Name")"),
         dl::DL_OK, 0,
         R"({"response": {"elementFlags": "Name", "data": [17, 0, 64, 0, 77, 111, 110, 105, 116, 111, 114, 105, 110,
             103, 32, 119, 105, 110, 100, 111, 119]}})"},
        {READ, std::string(DA) + "soe/parameter", fixed(1003, R"("driveNo": 0, "elementFlags": "Value")"),
         dl::DL_TYPE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "soe/parameter",
         fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Value", "data": [64, 13, 3, 0])"), dl::DL_OK, 0,
         R"({"response": {"elementFlags": "Value"}})"},
        {READ, std::string(DA) + "soe/parameter", fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Value")"),
         dl::DL_OK, 0, R"({"response": {"elementFlags": "Value", "data": [64, 13, 3, 0]}})"},
        {WRITE, std::string(DA) + "aoe/control",
         fixed(1002, R"("netId": [1, 2, 3, 4, 1, 1], "port": 851, "aoeState": 5, "deviceState": 0, "data": [])"),
         dl::DL_OK, 0, SOME_VALUE},
        {WRITE, std::string(DA) + "aoe/data/readwrite",
         fixed(1002, std::string(AOE) + R"(, "data": [1], "readLength": 4)"), dl::DL_OK, 0, SOME_VALUE},
        // An AoE write answers the device's codes, without data.
        {WRITE, std::string(DA) + "aoe/data", fixed(1002, std::string(AOE) + R"(, "data": [1, 2])"), dl::DL_OK, 0,
         R"({"response": {"errorCode": 0, "cmdResult": 1794}})"},
        // A VoE message shorter than its six header bytes is the slave's mailbox error.
        {WRITE, std::string(DA) + "voe/data", fixed(1002, R"("data": [1, 2, 3])"), dl::DL_SUBMODULE_FAILURE, 0x0C850004,
         ""},
        {WRITE, std::string(DA) + "voe/data", d1, dl::DL_TYPE_MISMATCH, 0, ""},
        {WRITE, std::string(DA) + "voe/data", fixed(1002, R"("data": [102, 6, 0, 0, 1, 0, 42])"), dl::DL_OK, 0, ""},
        // The receive size of a SoE read: 66560 at most, a stored 0 refused.
        {READ, std::string(DA) + "soe/parameter",
         fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Value", "maxLength": 66561)"), dl::DL_SIZE_MISMATCH,
         0, ""},
        {READ, std::string(DA) + "soe/parameter",
         fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Value", "maxLength": 0)"), dl::DL_SIZE_MISMATCH, 0,
         ""},
        {WRITE, std::string(DA) + "soe/parameter", fixed(1003, R"("driveNo": 0, "idn": 159, "elementFlags": "Value")"),
         dl::DL_TYPE_MISMATCH, 0, ""},
        {NONE_READ, std::string(DA) + "soe/parameter", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {NONE_READ, std::string(DA) + "voe/data", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {NONE_READ, std::string(DA) + "aoe/data", "", dl::DL_TYPE_MISMATCH, 0, ""},
        {NONE_WRITE, std::string(DA) + "aoe/control", "", dl::DL_TYPE_MISMATCH, 0, ""},
        // The read-write node is written only.
        {NONE_READ, std::string(DA) + "aoe/data/readwrite", "", dl::DL_UNSUPPORTED, 0, ""},
        // Nothing to write and four bytes to read: the buffer is the read length.
        {WRITE, std::string(DA) + "aoe/data/readwrite",
         fixed(1002, std::string(AOE) + R"(, "data": [], "readLength": 4)"), dl::DL_OK, 0, SOME_VALUE},
        // A read-write knows no 1 MiB bound of the data read: the request
        // reaches the slave, whose mailbox refuses it; the buffer a read
        // length asks for has the bundle's bound for a full resource.
        {WRITE, std::string(DA) + "aoe/data/readwrite",
         fixed(1002, std::string(AOE) + R"(, "data": [], "readLength": 1048577)"), dl::DL_SUBMODULE_FAILURE,
         0x0C850004, ""},
        {WRITE, std::string(DA) + "aoe/data/readwrite",
         fixed(1002, std::string(AOE) + R"(, "data": [], "readLength": 1073741824)"), dl::DL_RESOURCE_UNAVAILABLE, 0,
         ""},
    });
  }

  // FoE transfers are tasks of program nodes: the create is answered at
  // once, the task ends failed or done, and a finished task can be removed.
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
    // A task created on `node`, followed until it is failed or done.
    const auto transfer = [&](const std::string& node, const std::string& request, std::string& task) {
      // A create just after the last task ended may meet the worker still
      // leaving it: that is refused with DL_LIMIT_MAX, and made again.
      Answer created;
      EXPECT_TRUE(eventually(
          [&] {
            created = machine.create(std::string(INSTANCE) + "/" + node, request);
            return created.result != static_cast<uint32_t>(dl::DL_LIMIT_MAX);
          },
          kEventCapMs));
      EXPECT_EQ(created.result, dl::DL_OK_NO_CONTENT) << created.text;
      task = created.value.is_string() ? created.value.get<std::string>() : created.value.value("value", std::string());
      EXPECT_EQ(task.rfind(std::string(INSTANCE) + "/" + node + "/", 0), 0u) << created.value.dump();
      Answer state;
      EXPECT_TRUE(eventually(
          [&] {
            state = machine.read(task);
            const std::string now = state.ok() ? state.value.value("state", std::string()) : std::string();
            return now == "failed" || now == "done";
          },
          kEventCapMs))
          << state.value.dump() << state.text;
      EXPECT_EQ(state.value.value("progress", 0), 100) << state.value.dump();
      return state.value.value("state", std::string());
    };
    const auto removed = [&](const std::string& node, const std::string& task) {
      const std::string id = task.substr(task.rfind('/') + 1);
      const std::vector<std::string> listed = machine.browse(std::string(INSTANCE) + "/" + node);
      EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id;
      EXPECT_EQ(machine.client().removeSync(task, ""), dl::DL_OK);
      const std::vector<std::string> after = machine.browse(std::string(INSTANCE) + "/" + node);
      EXPECT_EQ(std::find(after.begin(), after.end(), id), after.end()) << id;
      EXPECT_EQ(machine.read(task).result, dl::DL_INVALID_ADDRESS);
    };

    // Both are program nodes, each with its own create type.
    for (const std::string& node : {download, std::string(DA) + "foe/upload"}) {
      const std::string at = std::string(INSTANCE) + "/" + node;
      Variant value;
      ASSERT_TRUE(static_cast<int32_t>(machine.client().metadataSync(at, &value, "")) >= 0) << at;
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
      ASSERT_TRUE(verifier.VerifyBuffer<comm::datalayer::Metadata>(nullptr));
      const auto* meta = flatbuffers::GetRoot<comm::datalayer::Metadata>(value.getData());
      ASSERT_NE(meta->operations(), nullptr);
      EXPECT_TRUE(meta->operations()->create() && meta->operations()->read() && meta->operations()->browse()) << at;
      const auto* created = meta->references() != nullptr ? meta->references()->LookupByKey("createType") : nullptr;
      ASSERT_NE(created, nullptr) << at;
      EXPECT_EQ(created->targetAddress()->str(), "types/program/" + at);
      ASSERT_NE(meta->description(), nullptr);
      EXPECT_EQ(meta->description()->str(), node == download ? "This node download files to EtherCAT slaves."
                                                              : "This node upload files from EtherCAT slaves.");
    }
    // A drive without FoE: the task fails; its parameters keep no bytes.
    std::string task;
    EXPECT_EQ(transfer(download, fixed(1001, R"("filename": "fw.bin", "data": [1, 2, 3])"), task), "failed");
    const Answer parameters = machine.read(task + "/parameters");
    ASSERT_TRUE(parameters.ok()) << parameters.text;
    EXPECT_TRUE(jsonContains(parameters.value, Json::parse(R"({"request": {"filename": "fw.bin", "address": 1001}})")))
        << parameters.value.dump();
    EXPECT_FALSE(parameters.value["request"].contains("data")) << "the parameters keep no file bytes";
    removed(download, task);

    // The second drive keeps the file: an upload brings its bytes back.
    EXPECT_EQ(transfer(download, fixed(1002, R"("filename": "fw.bin", "data": [1, 2, 3, 4, 5])"), task), "done");
    removed(download, task);
    const std::string upload = std::string(DA) + "foe/upload";
    EXPECT_EQ(transfer(upload, fixed(1002, R"("filename": "fw.bin")"), task), "done");
    const Answer uploaded = machine.read(task + "/parameters");
    EXPECT_TRUE(jsonContains(uploaded.value, Json::parse(R"({"request": {"filename": "fw.bin", "address": 1002,
                                                                        "maxLength": 33554432, "timeout": 1000000},
                                                            "response": {"data": [1, 2, 3, 4, 5]}})")))
        << uploaded.value.dump() << uploaded.text;
    removed(upload, task);
  }

  // The second drive answers every VoE message with its bytes; a read takes
  // what the master has received, without waiting.
  {
    SCOPED_TRACE("voe read");
    Answer echoed;
    EXPECT_TRUE(eventually(
        [&] {
          echoed = machine.read(std::string(INSTANCE) + "/" + DA + "voe/data", fixed(1002));
          return echoed.ok();
        },
        kEventCapMs))
        << echoed.text;
    EXPECT_TRUE(jsonContains(echoed.value, Json::parse(R"({"response": {"data": [102, 6, 0, 0, 1, 0, 42]}})")))
        << echoed.value.dump();
  }

  // Slave-to-slave copying, which the machine's configuration does not use.
  {
    SCOPED_TRACE("slave to slave");
    runAll({
        {READ, "admin/slave_to_slave/config_info", "", dl::DL_OK, 0, R"({"response": {"configured": false}})"},
        {READ, "admin/slave_to_slave/online_info", "", dl::DL_OK, 0,
         R"({"response": {"configured": false, "copyMode": 2}})"},
        // Any request value is ignored.
        {READ, "admin/slave_to_slave/config_info", R"({"response": {"configured": true}})", dl::DL_OK, 0,
         R"({"response": {"configured": false}})"},
    });
  }
}

}  // namespace
}  // namespace machine_test
