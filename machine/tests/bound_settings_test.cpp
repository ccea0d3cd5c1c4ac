// The bounds of the host's resources as settings of its configuration: the
// booted machine started with small values refuses at those values with
// DL_TOO_MANY_OPERATIONS or DL_RESOURCE_UNAVAILABLE, where the defaults
// would have let the client on.

#include "machine_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace machine_test {
namespace {

namespace dl = comm::datalayer;

// Ends in a slash, so a relative path such as "cfg/points" is appended directly. The name in it
// has to match the kinematics that the points test creates.
constexpr const char* KIN = "motion/kin/K1/";

// SetUp runs before each test, so a task, point or text that one test leaves behind takes no room
// in the next. The small bounds are set together, and a test sends the largest amount that fits
// and then one more, which shows where the limit lies as well as that there is one.
class BoundSettingsTest : public MachineSteps {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper returns from that helper alone; the macro makes SetUp stop
    // there as well.
    ASSERT_NO_FATAL_FAILURE(boot([&] {
      // Values are passed as text, numbers too. Changing one means changing the amounts in its
      // test: 16 here belongs to the writes of 16 and 17 characters.
      machine.setProperty("ethercat.userdata.max.bytes", "16");
      machine.setProperty("ethercat.foe.max.tasks", "1");
      machine.setProperty("robotics.points.max", "2");
      machine.setProperty("drivecmd.probe.text.max", "8");
      machine.setProperty("motion.cfg.workers.max", "1");
      // The bounds of 8 bytes are even on purpose of the arithmetic below: they hold exactly 4
      // items of 2 bytes, so a fifth is the first refused.
      machine.setProperty("ethercat.aoe.readwrite.max.bytes", "8");
      machine.setProperty("ethercat.voe.read.max.bytes", "8");
      machine.setProperty("ethercat.slave.read.max.bytes", "8");
      machine.setProperty("ethercat.coe.info.max.bytes", "8");
      // No positive number: ignored, the default stays.
      machine.setProperty("ethercat.foe.max.bytes", "-5");
    }));
    ASSERT_NO_FATAL_FAILURE(waitForBoot());
  }
};

TEST_F(BoundSettingsTest, TheUserDataTextStopsAtTheSetLength) {
  const std::string text = std::string(INSTANCE) + "/admin/user_data/volatile/string";
  // The bound counts the characters of the text, not its JSON form: 16 letters are 18 characters
  // with their quotes and are still accepted.
  ASSERT_TRUE(machine.write(text, Json(std::string(16, 'a')).dump()).ok());
  // Another letter than in the first write, so that the read afterwards would also reveal a
  // refused text that was stored cut to 16.
  const Answer beyond = machine.write(text, Json(std::string(17, 'b')).dump());
  EXPECT_EQ(beyond.result, dl::DL_RESOURCE_UNAVAILABLE) << beyond.text;
  EXPECT_EQ(machine.text(text), std::string(16, 'a')) << "the kept text stays";
}

TEST_F(BoundSettingsTest, FoeTasksStopAtTheSetNumber) {
  const std::string download = std::string(INSTANCE) + "/device_access/foe/download";
  const std::string request =
      R"({"request": {"addressType": "fixed", "address": 1001, "filename": "fw.bin", "data": [1, 2, 3]}})";
  const Answer first = machine.create(download, request);
  ASSERT_EQ(first.result, dl::DL_OK_NO_CONTENT) << first.text;
  // The answer names the new task either as a plain string or as an object with a "value" member;
  // any other object gives an empty address.
  const std::string task = first.value.is_string() ? first.value.get<std::string>() : first.value.value("value", std::string());
  // The drive speaks no FoE: the task fails and is kept until removed.
  ASSERT_TRUE(eventually(
      [&] {
        // A read that fails counts as "not yet" and is tried again until the time runs out.
        const Answer state = machine.read(task);
        return state.ok() && state.value.value("state", std::string()) == "failed";
      },
      kEventCapMs))
      << machine.read(task).value.dump();
  // Declared outside the lambda so that the answer which ended the polling can be checked
  // afterwards.
  Answer second;
  ASSERT_TRUE(eventually(
      [&] {
        second = machine.create(download, request);
        // DL_LIMIT_MAX is passing and is retried. Any other result ends the wait, so the wait
        // proves nothing about the bound; the expectation after it does.
        return second.result != static_cast<uint32_t>(dl::DL_LIMIT_MAX);  // the worker still leaving the first
      },
      kEventCapMs));
  EXPECT_EQ(second.result, dl::DL_TOO_MANY_OPERATIONS) << second.text;
  // Even a failed task occupies the single place, so it has to be removed before another create
  // can succeed.
  ASSERT_EQ(machine.client().removeSync(task, ""), dl::DL_OK);
  Answer again;
  ASSERT_TRUE(eventually(
      [&] {
        // The polling ends at the first success, so the create is not repeated against a place it
        // has just filled itself.
        again = machine.create(download, request);
        return again.result != static_cast<uint32_t>(dl::DL_LIMIT_MAX);
      },
      kEventCapMs));
  EXPECT_EQ(again.result, dl::DL_OK_NO_CONTENT) << "room again once the kept task is gone: " << again.text;
}

// Beyond the set read length (and the bytes written) a read-write gets no
// buffer; at it the request reaches the slave.
TEST_F(BoundSettingsTest, AoeReadWriteStopsAtTheSetReadLength) {
  const std::string node = std::string(INSTANCE) + "/device_access/aoe/data/readwrite";
  // The data to write is empty, which leaves the read length as the one amount that varies.
  const auto request = [](int readLength) {
    return R"({"request": {"addressType": "fixed", "address": 1002, "netId": [1, 2, 3, 4, 1, 1], "port": 851,
               "indexGroup": 1, "indexOffset": 0, "data": [], "readLength": )" +
           std::to_string(readLength) + "}}";
  };
  // At the bound the request reaches the slave, whatever its mailbox answers.
  const Answer at = machine.write(node, request(8));
  EXPECT_NE(at.result, dl::DL_RESOURCE_UNAVAILABLE) << at.text;
  const Answer beyond = machine.write(node, request(9));
  EXPECT_EQ(beyond.result, dl::DL_RESOURCE_UNAVAILABLE) << beyond.text;
}

TEST_F(BoundSettingsTest, VoeReadStopsAtTheSetLength) {
  const std::string node = std::string(INSTANCE) + "/device_access/voe/data";
  const auto request = [](int maxLength) {
    return R"({"request": {"addressType": "fixed", "address": 1002, "maxLength": )" + std::to_string(maxLength) +
           "}}";
  };
  // At the bound the read reaches the stack, whatever it has queued.
  const Answer at = machine.read(node, request(8));
  EXPECT_NE(at.result, dl::DL_RESOURCE_UNAVAILABLE) << at.text;
  const Answer beyond = machine.read(node, request(9));
  EXPECT_EQ(beyond.result, dl::DL_RESOURCE_UNAVAILABLE) << beyond.text;
}

// EEPROM words and register bytes alike count in bytes against the bound.
TEST_F(BoundSettingsTest, EepromAndRegisterReadsStopAtTheSetLength) {
  // The amount's key is a parameter because the nodes name it differently: "count" for EEPROM
  // words, "size" for register bytes.
  const auto request = [](const char* amount, int value) {
    return std::string(R"({"request": {"addressType": "fixed", "address": 1001, "offset": 0, ")") + amount +
           "\": " + std::to_string(value) + "}}";
  };
  const std::string eeprom = std::string(INSTANCE) + "/device_access/slave_eeprom";
  const std::string registers = std::string(INSTANCE) + "/device_access/slave_register";
  // 4 words are 8 bytes and just fit; 5 words are 10 bytes and are refused.
  const Answer words = machine.read(eeprom, request("count", 4));
  EXPECT_EQ(words.result, dl::DL_OK) << words.text;
  const Answer moreWords = machine.read(eeprom, request("count", 5));
  EXPECT_EQ(moreWords.result, dl::DL_RESOURCE_UNAVAILABLE) << moreWords.text;
  const Answer bytes = machine.read(registers, request("size", 8));
  EXPECT_EQ(bytes.result, dl::DL_OK) << bytes.text;
  const Answer moreBytes = machine.read(registers, request("size", 9));
  EXPECT_EQ(moreBytes.result, dl::DL_RESOURCE_UNAVAILABLE) << moreBytes.text;
}

// A list entry counts as 2 bytes against the bound of the CoE information reads.
TEST_F(BoundSettingsTest, CoeInformationReadsStopAtTheSetLength) {
  const std::string da = std::string(INSTANCE) + "/device_access/coe/";
  // The extra members come as ready JSON without a trailing comma, since the comma before the
  // amount is added here.
  const auto request = [](const char* amount, int value, const char* more) {
    return std::string(R"({"request": {"addressType": "fixed", "address": 1001, )") + more + ", \"" + amount +
           "\": " + std::to_string(value) + "}}";
  };
  // The field at holds the largest amount that fits, in the node's own unit: 4 list entries of 2
  // bytes, or 8 bytes of description. The loop sends it and then at + 1.
  struct Case {
    const char* node;
    const char* amount;
    int at;
    const char* more;
  } cases[] = {
      {"object_dictionary_list", "maxCount", 4, R"("listType": 1)"},
      {"object_description", "maxLength", 8, R"("objectIndex": 24676)"},
      {"entry_description", "maxLength", 8, R"("objectIndex": 24676, "subIndex": 0, "valueInfo": 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const Answer at = machine.read(da + c.node, request(c.amount, c.at, c.more));
    EXPECT_NE(at.result, dl::DL_RESOURCE_UNAVAILABLE) << at.text;
    const Answer beyond = machine.read(da + c.node, request(c.amount, c.at + 1, c.more));
    EXPECT_EQ(beyond.result, dl::DL_RESOURCE_UNAVAILABLE) << beyond.text;
  }
}

TEST_F(BoundSettingsTest, ProbeTextsStopAtTheSetLength) {
  const std::string info = "motion/axs/X1/cfg/functions/probe/probe1/signal/source-info";
  ASSERT_TRUE(machine.write(info, Json(std::string(8, 'a')).dump()).ok());
  const Answer beyond = machine.write(info, Json(std::string(9, 'b')).dump());
  EXPECT_EQ(beyond.result, dl::DL_RESOURCE_UNAVAILABLE) << beyond.text;
  EXPECT_EQ(machine.text(info), std::string(8, 'a')) << "the kept text stays";
}

TEST_F(BoundSettingsTest, PointsStopAtTheSetNumber) {
  ASSERT_NO_FATAL_FAILURE(switchTo("Configuration"));
  ASSERT_TRUE(machine.create("motion/kin", R"("K1")").ok());
  const std::string points = std::string(KIN) + "cfg/points";
  // The new object's nodes may appear later than the answer to its create, so the points are added
  // once their node can be read.
  ASSERT_TRUE(eventually([&] { return machine.read(points).ok(); }, kEventCapMs));
  for (const char* name : {"P1", "P2"}) {
    const Answer added = machine.create(points, std::string("\"") + name + "\"");
    ASSERT_TRUE(added.ok()) << name << ": " << added.text;
  }
  const Answer third = machine.create(points, R"("P3")");
  EXPECT_EQ(third.result, dl::DL_TOO_MANY_OPERATIONS) << third.text;
  // The refused create must leave no entry behind: P1 and P2 remain.
  EXPECT_EQ(machine.browse(points).size(), 2u);
}

}  // namespace
// Saves sent at once, each with its own worker: with one worker allowed, the
// ones that come while it runs are refused; the default (8) would take all.
TEST_F(BoundSettingsTest, SavesAndLoadsStopAtTheSetNumberOfWorkers) {
  constexpr int SENT = 6;
  // Atomic because the callbacks may count on another thread while the test polls.
  std::atomic<int> answered{0}, refused{0}, done{0};
  for (int i = 0; i < SENT; ++i) {
    const dl::DlResult sent = machine.client().createAsync(
        "motion/cfg/save-all", dl::Variant(),
        [&](dl::DlResult result, const dl::Variant*) {
          // The outcome is counted before answered, so once answered reaches SENT the other two
          // counters are complete.
          if (result == static_cast<dl::DlResult>(dl::DL_TOO_MANY_OPERATIONS)) ++refused;
          if (result == static_cast<dl::DlResult>(dl::DL_OK)) ++done;
          ++answered;
        },
        "");
    // Checks that the request was sent, not how it ended: a negative value, read as signed, is an
    // error.
    ASSERT_TRUE(static_cast<int32_t>(sent) >= 0);
  }
  ASSERT_TRUE(eventually([&] { return answered.load() == SENT; }, kEventCapMs));
  // How many saves overlap depends on timing, so just one of each outcome is required.
  EXPECT_GE(done.load(), 1);
  EXPECT_GE(refused.load(), 1);
  // The sum rules out a third outcome: 2 done and 4 refused passes, while 2 and 3 would mean a
  // save failed for another reason.
  EXPECT_EQ(done.load() + refused.load(), SENT);
}

}  // namespace machine_test
