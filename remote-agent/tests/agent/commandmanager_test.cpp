// The command control: accepted commands reach the queue it was made with,
// and its history map is handed out together with the control's lock.

#include "orvanet/commandmanager/commandmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "agent_fixture.h"
#include "orvanet/repository/repository.h"

namespace {

using orvanet::errors::Error;
using namespace std::chrono_literals;
namespace cm = orvanet::commandmanager;

class Reporter final : public orvanet::deviceportal::Client {
 public:
  Error UpdateCmdStatus(const std::string& id, const orvanet::models::CommandState& state,
                        const std::string&) override {
    std::lock_guard l(m);
    reports.push_back(id + " " + state);
    return {};
  }
  std::optional<orvanet::models::InternalResponseCommandForDevice> GetPendingCommand() override {
    ++fetched;
    if (!repeat) return std::nullopt;
    orvanet::models::InternalResponseCommandForDevice c;
    c.Id = repeatedId;
    c.Cmd = "UPDATE_TUNNEL";
    return c;
  }
  // A portal that offers one command for ever.
  bool repeat = false;
  std::string repeatedId = "same";
  int fetched = 0;
  Error ConfirmClamming() override { return {}; }
  std::shared_ptr<const orvanet::openapi::TlsSettings> GetDeviceX509KeyPair() override { return nullptr; }
  Error UpdatePartialDeviceStatus(const std::vector<orvanet::devices::ordixcore::Status>&, bool) override { return {}; }
  std::mutex m;
  std::vector<std::string> reports;
};

class CommandControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = agent_test::freshDir();
    ASSERT_FALSE(dir.empty());
    repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/template.json");
    manager = cm::NewCommandControlManager(*repo);
    control = manager->AddCommandControl("dev-1", reporterHolder, queue);
    ASSERT_NE(control, nullptr);
    control->AddSupportedCommand("UPDATE_TUNNEL");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static orvanet::models::InternalResponseCommandForDevice pending(const std::string& id) {
    orvanet::models::InternalResponseCommandForDevice c;
    c.Id = id;
    c.Cmd = "UPDATE_TUNNEL";
    return c;
  }

  std::string dir;
  std::unique_ptr<orvanet::repository::Repository> repo;
  std::unique_ptr<cm::CommandControlManager> manager;
  std::shared_ptr<Reporter> reporterHolder = std::make_shared<Reporter>();
  Reporter& reporter = *reporterHolder;
  std::shared_ptr<cm::CommandQueue> queue = std::make_shared<cm::CommandQueue>();
  cm::CommandControl* control = nullptr;
};

TEST_F(CommandControlTest, AcceptedCommandsGoToTheQueueGivenOnceForEachChangeIntoAccepted) {
  EXPECT_EQ(manager->AddCommandControl("", reporterHolder, queue), nullptr);
  ASSERT_FALSE(control->SetCommandPolicy({"UPDATE_TUNNEL", "ACCEPT"}));
  ASSERT_FALSE(control->AddCommand(pending("c1")));
  {
    std::lock_guard l(reporter.m);
    EXPECT_EQ(reporter.reports, (std::vector<std::string>{"c1 ACCEPTED"})) << "the client given to the control";
  }
  // Accepted again: nothing more is queued.
  auto record = agent_test::historyEntry(*control, "c1")->ConvertCommandObject();
  record.State = "ACCEPTED";
  ASSERT_FALSE(control->UpdateCommand(record));
  queue->Close();
  orvanet::models::HistoryEntry taken;
  ASSERT_TRUE(queue->Pop(taken));
  EXPECT_EQ(taken.Id, "c1");
  EXPECT_EQ(taken.CommandStatus, "ACCEPTED");
  EXPECT_FALSE(queue->Pop(taken));
}

TEST_F(CommandControlTest, EntriesAddedToTheHistoryMapAreTheControlsHistory) {
  orvanet::models::HistoryEntry entry;
  entry.Id = "h1";
  entry.DeviceID = "dev-1";
  entry.Type = "UPDATE_TUNNEL";
  entry.CommandStatus = "ACCEPTED";
  entry.ResponseCommand = pending("h1");
  (*control->GetCommandHistoryMap())[entry.Id] = entry;
  const auto history = control->GetCommandHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Id, "h1");
  auto record = entry.ConvertCommandObject();
  record.State = "SUCCESSFUL";
  ASSERT_FALSE(control->UpdateCommand(record));
  EXPECT_EQ(agent_test::historyEntry(*control, "h1")->CommandStatus, "SUCCESSFUL");
}

// The map is changed by the status loop, the executer and REST requests at
// once. Handed out as a plain reference, a caller adding entries would write
// the tree while a state change writes it too (a data race that corrupts the
// map); handed out with the lock, a state change waits until the access ends.
TEST_F(CommandControlTest, StateChangesWaitWhileTheHistoryMapIsAccessed) {
  ASSERT_FALSE(control->AddCommand(pending("c1")));
  auto record = agent_test::historyEntry(*control, "c1")->ConvertCommandObject();
  record.State = "REJECTED";
  std::atomic<bool> changed{false};
  std::thread writer;
  {
    auto map = control->GetCommandHistoryMap();
    writer = std::thread([&] {
      (void)control->UpdateCommand(record);
      changed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(changed.load()) << "the state change ran while the map was being accessed";
    (*map)["c2"] = (*map)["c1"];
    (*map)["c2"].Id = "c2";
  }
  writer.join();
  EXPECT_TRUE(changed.load());
  EXPECT_EQ(agent_test::historyEntry(*control, "c1")->CommandStatus, "REJECTED");
  EXPECT_EQ(control->GetCommandHistory().size(), 2u);
}

TEST(PortalCommand, ConversionTakesTheArtifactAsSoftwareIdAndKeepsTheState) {
  orvanet::models::InternalResponseCommandForDevice pending;
  pending.Id = "c1";
  pending.Cmd = "INSTALL_SOFTWARE";
  pending.ArtifactId = "urn:DIDU:x?=version=1";
  const auto command = orvanet::deviceportal::NewCommand("dev-1", pending, "TRANSMITTED");
  EXPECT_EQ(command.Type, "INSTALL_SOFTWARE");
  EXPECT_EQ(command.GetResponseCommand()->ArtifactId, pending.ArtifactId);
  const auto record = command.ConvertCommandObject();
  EXPECT_EQ(record.Id, "c1");
  EXPECT_EQ(record.DeviceId, "dev-1");
  EXPECT_EQ(record.State, "TRANSMITTED");
  EXPECT_EQ(record.SoftwareId, pending.ArtifactId);
  ASSERT_TRUE(record.Raw);
  EXPECT_EQ(record.Raw->at("softwareId"), pending.ArtifactId);
  EXPECT_NE(record.Timestamp, 0);
}

// The record is the portal command's: its id and type, and the members it
// carries. An entry stored without its portal command keeps its own id and
// type and names nothing else.
TEST(PortalCommand, ConversionTakesIdAndTypeFromThePortalCommand) {
  orvanet::models::InternalResponseCommandForDevice pending;
  pending.Id = "p7";
  pending.Cmd = "UPDATE_SOFTWARE";
  pending.SoftwareId = "sw-1";
  pending.ArtifactId = "art-1";
  pending.Source = "src";
  pending.Target = "dev-1";
  pending.CurrentSoftwareId = "cur";
  pending.NewSoftwareId = "new";
  pending.Authentication = "auth";
  pending.TunnelStateActive = "true";
  pending.ServiceModeActive = "true";
  pending.RawData = {{"id", "p7"}, {"cmd", "UPDATE_SOFTWARE"}};
  orvanet::models::HistoryEntry entry = orvanet::deviceportal::NewCommand("dev-1", pending, "ACCEPTED");
  // As a history file may hold it: the entry's own fields apart from its command's.
  entry.Id = "stored-id";
  entry.Type = "STORED_TYPE";
  const auto record = entry.ConvertCommandObject();
  EXPECT_EQ(record.Id, "p7");
  EXPECT_EQ(record.CommandType, "UPDATE_SOFTWARE");
  EXPECT_EQ(record.SoftwareId, "sw-1");
  EXPECT_EQ(record.ArtifactId, "art-1");
  EXPECT_EQ(record.Source, "src");
  EXPECT_EQ(record.Target, "dev-1");
  EXPECT_EQ(record.CurrentSoftwareId, "cur");
  EXPECT_EQ(record.NewSoftwareId, "new");
  EXPECT_EQ(record.Authentication, "auth");
  EXPECT_FALSE(record.TunnelStateActive);
  EXPECT_FALSE(record.ServiceModeActive);
  ASSERT_TRUE(record.Raw);
  EXPECT_EQ(*record.Raw, pending.RawData) << "a software id of its own: the raw map gets none";

  orvanet::models::HistoryEntry bare;
  bare.Id = "b1";
  bare.DeviceID = "dev-1";
  bare.Type = "UPDATE_TUNNEL";
  bare.CommandStatus = "FAILED";
  const auto plain = bare.ConvertCommandObject();
  EXPECT_EQ(plain.Id, "b1");
  EXPECT_EQ(plain.CommandType, "UPDATE_TUNNEL");
  EXPECT_EQ(plain.State, "FAILED");
  EXPECT_EQ(plain.SoftwareId, "");
  EXPECT_FALSE(plain.Raw);
}

// A record's raw map is written (its "state", its "softwareId") while the
// history that holds the portal command's map is stored and read by other
// tasks. One map shared by both would be written and read at once (a data
// race that corrupts the map); the record writes a copy of its own.
TEST_F(CommandControlTest, WritingARecordsRawMapLeavesTheHistoryAsItWas) {
  auto command = pending("c1");
  command.RawData = {{"id", "c1"}, {"cmd", "UPDATE_TUNNEL"}};
  ASSERT_FALSE(control->AddCommand(command));
  auto record = agent_test::historyEntry(*control, "c1")->ConvertCommandObject();
  ASSERT_TRUE(record.Raw);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) (*record.Raw)["state" + std::to_string(i % 50)] = std::to_string(i);
    done = true;
  });
  size_t reads = 0;
  while (!done.load()) {
    for (const auto& entry : control->GetCommandHistory()) {
      ASSERT_TRUE(entry.ResponseCommand);
      EXPECT_EQ(entry.ResponseCommand->RawData.size(), 2u);
    }
    ++reads;
  }
  writer.join();
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(agent_test::historyEntry(*control, "c1")->ResponseCommand->RawData, command.RawData);
}

// Polling "until the portal has none left" would never end against a portal
// that keeps offering one command (the status loop would hang in one pass):
// a command offered again within the pass ends it. The next pass admits it
// anew, its history entry replaced.
TEST_F(CommandControlTest, PortalOfferingOneCommandForEverEndsThePass) {
  // Also a command without an id, which the portal client hands on as it came.
  for (const char* id : {"same", ""}) {
    cm::CommandControl* fresh = manager->AddCommandControl(std::string("dev-of-") + id, reporterHolder, queue);
    ASSERT_NE(fresh, nullptr);
    fresh->AddSupportedCommand("UPDATE_TUNNEL");
    reporter.repeat = true;
    reporter.repeatedId = id;
    reporter.fetched = 0;
    {
      std::lock_guard l(reporter.m);
      reporter.reports.clear();
    }
    fresh->CheckForNewCommands();
    EXPECT_EQ(reporter.fetched, 2) << "'" << id << "'";
    EXPECT_EQ(fresh->GetCommandHistory().size(), 1u) << "'" << id << "'";
    fresh->CheckForNewCommands();
    EXPECT_EQ(reporter.fetched, 4) << "admitted once in each pass: '" << id << "'";
    EXPECT_EQ(fresh->GetCommandHistory().size(), 1u) << "'" << id << "'";
    std::lock_guard l(reporter.m);
    EXPECT_EQ(reporter.reports, (std::vector<std::string>{std::string(id) + " TRANSMITTED", std::string(id) + " TRANSMITTED"}))
        << "'" << id << "'";
  }
  reporter.repeat = false;
}

// A command the portal offers again in a later pass is admitted again: its
// entry is replaced, and with the policy "ACCEPT" it goes to the queue once
// more, also after it had ended.
TEST_F(CommandControlTest, ACommandOfferedInALaterPassIsAdmittedAnew) {
  ASSERT_FALSE(control->SetCommandPolicy({"UPDATE_TUNNEL", "ACCEPT"}));
  reporter.repeat = true;
  reporter.repeatedId = "c1";
  control->CheckForNewCommands();
  auto record = agent_test::historyEntry(*control, "c1")->ConvertCommandObject();
  record.State = "SUCCESSFUL";
  ASSERT_FALSE(control->UpdateCommand(record));
  control->CheckForNewCommands();
  reporter.repeat = false;
  EXPECT_EQ(agent_test::historyEntry(*control, "c1")->CommandStatus, "ACCEPTED");
  {
    std::lock_guard l(reporter.m);
    EXPECT_EQ(reporter.reports, (std::vector<std::string>{"c1 ACCEPTED", "c1 SUCCESSFUL", "c1 ACCEPTED"}));
  }
  queue->Close();
  orvanet::models::HistoryEntry taken;
  ASSERT_TRUE(queue->Pop(taken));
  EXPECT_EQ(taken.Id, "c1");
  ASSERT_TRUE(queue->Pop(taken));
  EXPECT_EQ(taken.Id, "c1");
  EXPECT_FALSE(queue->Pop(taken));
}

// A command of the REST API comes with its pending command; an entry
// without one is refused (it would be read through a null record), and
// nothing is kept.
TEST_F(CommandControlTest, ANewCommandWithoutItsPendingCommandIsRefused) {
  orvanet::models::HistoryEntry entry;
  entry.Id = "empty";
  entry.DeviceID = "dev-1";
  entry.Type = "UPDATE_TUNNEL";
  EXPECT_EQ(manager->AddNewCommand(entry).message(), "command without content");
  EXPECT_TRUE(control->GetCommandHistory().empty());
  std::lock_guard l(reporter.m);
  EXPECT_TRUE(reporter.reports.empty());
}

}  // namespace

// A list of policies is set whole or not at all; the policies set back
// after a refused entry are stored as any setting is.
TEST_F(CommandControlTest, RefusedPolicyListLeavesAndStoresThePoliciesAsTheyWere) {
  const std::vector<orvanet::models::Policy> list = {{"UPDATE_TUNNEL", "ACCEPT"}, {"UPDATE_TUNNEL", "MAYBE"}};
  Error e = manager->SetCommandPolicies("dev-1", list);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "command action MAYBE not found");
  const auto now = manager->GetCommandPolicies("dev-1");
  ASSERT_TRUE(now);
  ASSERT_EQ(now->size(), 1u);
  EXPECT_EQ((*now)[0].CommandAction, "ASK_USER");
  std::map<std::string, std::vector<orvanet::models::Policy>> stored;
  ASSERT_FALSE(repo->GetCommandPolicies(stored));
  ASSERT_EQ(stored.count("dev-1"), 1u);
  ASSERT_EQ(stored["dev-1"].size(), 1u);
  EXPECT_EQ(stored["dev-1"][0].CommandType, "UPDATE_TUNNEL");
  EXPECT_EQ(stored["dev-1"][0].CommandAction, "ASK_USER");
  EXPECT_EQ(manager->SetCommandPolicies("dev-9", list).message(), "DeviceId not found");
}

// A state change is stored: before the manager's start by the change
// itself (the start may never come, and the change would wait for ever),
// after it by the storage task, which takes one signal per change.
TEST_F(CommandControlTest, StateChangesAreStoredBeforeAndAfterTheStart) {
  const std::string file = dir + "/commandhistory.yaml";
  ASSERT_FALSE(control->AddCommand(pending("before")));
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(agent_test::readFile(file).find("before"), std::string::npos);

  ASSERT_FALSE(manager->Init());
  ASSERT_FALSE(control->AddCommand(pending("after")));
  // Ending the manager ends its storage task once the signal is stored.
  manager.reset();
  const std::string stored = agent_test::readFile(file);
  EXPECT_NE(stored.find("before"), std::string::npos) << stored;
  EXPECT_NE(stored.find("after"), std::string::npos) << stored;
}

// A device that shut down has given its control no portal client: a
// user's decision then is refused like a failed report, and nothing of the
// command changes or reaches the queue.
TEST_F(CommandControlTest, AStateChangeWithoutPortalClientIsRefusedAndChangesNothing) {
  ASSERT_FALSE(control->AddCommand(pending("c1")));
  ASSERT_EQ(agent_test::historyEntry(*control, "c1")->CommandStatus, "TRANSMITTED");
  control->SetClient(nullptr);
  const std::string file = dir + "/commandhistory.yaml";
  const std::string storedBefore = agent_test::readFile(file);

  auto record = agent_test::historyEntry(*control, "c1")->ConvertCommandObject();
  record.State = "ACCEPTED";
  Error e = control->UpdateCommand(record);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), "no device portal client");
  EXPECT_EQ(record.State.value_or(""), "TRANSMITTED");
  record.State = "ACCEPTED";
  EXPECT_EQ(manager->UpdateCommand(record).message(), "no device portal client");
  EXPECT_EQ(agent_test::historyEntry(*control, "c1")->CommandStatus, "TRANSMITTED");
  EXPECT_EQ(agent_test::readFile(file), storedBefore);
  queue->Close();
  orvanet::models::HistoryEntry taken;
  EXPECT_FALSE(queue->Pop(taken));
}

namespace {

// The messages quote their texts with backslash escapes: printable
// characters, "<", ">" and "&" among them, stay as they are.
TEST_F(CommandControlTest, MessagesQuoteTheirTextsWithBackslashEscapes) {
  struct Case {
    std::string text, quoted;
  };
  const std::vector<Case> cases = {
      {"a<b>&c", "\"a<b>&c\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"tab\tline\nend\r", "\"tab\\tline\\nend\\r\""},
      {std::string("nul\0bell\a", 9), "\"nul\\x00bell\\a\""},
      {"del\x7f", "\"del\\x7f\""},
      {"gr\xc3\xbc\xc3\x9f", "\"gr\xc3\xbc\xc3\x9f\""},
      {"bad\xff", "\"bad\\xff\""},
      {"nb\xc2\xa0sp\xe2\x80\xa8", "\"nb\\u00a0sp\\u2028\""},
  };
  for (const auto& c : cases) {
    orvanet::models::HistoryEntry entry;
    entry.Id = c.text;
    entry.DeviceID = "dev-1";
    entry.ResponseCommand = pending(c.text);
    (*control->GetCommandHistoryMap())[entry.Id] = entry;
    Error e = manager->AddNewCommand(entry);
    ASSERT_TRUE(e);
    // The id inside single quotes, that whole text quoted once more.
    const std::string body = c.quoted.substr(1, c.quoted.size() - 2);
    EXPECT_EQ(e.message(), "command cannot be added \"command with id '" + body + "' already exists\"") << c.quoted;
    entry.DeviceID = c.text;
    EXPECT_EQ(manager->AddNewCommand(entry).message(), "no command control found for " + c.quoted) << c.quoted;
  }
  orvanet::models::HistoryEntry entry;
  entry.Id = "x<&>";
  entry.DeviceID = "dev-1";
  entry.ResponseCommand = pending(entry.Id);
  (*control->GetCommandHistoryMap())[entry.Id] = entry;
  EXPECT_EQ(manager->AddNewCommand(entry).message(), "command cannot be added \"command with id 'x<&>' already exists\"");
}

}  // namespace
