// Status categories: learnt from the reports, switched by the user within
// the mandatory rules, kept in categories.json, and served by the REST API.

#include "orvanet/categoriesmanager/categoriesmanager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "agent_fixture.h"
#include "orvanet/api/router.h"
#include "orvanet/dependencymanager/dependencymanager.h"
#include "../../internal/dependencymanager/dependencymanager_seam.h"
#include "orvanet/devicemanager/devicemanager.h"
#include "orvanet/repository/repository.h"

namespace {

using namespace orvanet;
using deviceportalclient::Status;
using deviceportalclient::StatusList;

StatusList statuses(std::initializer_list<const char*> names) {
  StatusList out;
  for (const char* n : names) out.push_back(Status{n, {}});
  return out;
}

std::vector<std::string> namesOf(const StatusList& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.CategoryName);
  return out;
}

class CategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = agent_test::freshDir();
    // An absolute folder: "$SNAP_COMMON" (unset in tests) adds only a slash.
    manager = categoriesmanager::NewCategoriesManager(utils::Os(), dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file() const { return dir + "/categories.json"; }
  std::string dir;
  std::unique_ptr<categoriesmanager::Categoriesmanager> manager;
};

TEST_F(CategoriesTest, FirstReportMandatoryLaterOnesOptional) {
  StatusList sent;
  ASSERT_FALSE(manager->ManageCategories(statuses({"COMMUNICATION", "DEVICE"}), "d1", true, sent));
  EXPECT_EQ(namesOf(sent), (std::vector<std::string>{"COMMUNICATION", "DEVICE"}));
  ASSERT_FALSE(manager->ManageCategories(statuses({"APP#1", "DEVICE", "COMMUNICATION"}), "d1", false, sent));
  EXPECT_EQ(namesOf(sent), (std::vector<std::string>{"DEVICE", "COMMUNICATION"}));
  auto table = manager->GetCategories("d1");
  ASSERT_TRUE(table);
  EXPECT_TRUE((*table)["DEVICE"].Mandatory && (*table)["DEVICE"].Transmit);
  EXPECT_FALSE((*table)["APP#1"].Mandatory || (*table)["APP#1"].Transmit);
  EXPECT_FALSE(manager->GetCategories("other"));

  auto e = manager->ManageCategories(statuses({"X"}), "", true, sent);
  EXPECT_EQ(e.message(), "deviceId is empty");
  EXPECT_EQ(namesOf(sent), (std::vector<std::string>{"X"}));
  EXPECT_FALSE(std::filesystem::exists(file()));  // reports never write
}

// The status loops of several devices and a REST task use the one table at
// once: every device keeps every category it reported.
TEST_F(CategoriesTest, StatusLoopsAndRequestsShareTheTable) {
  constexpr int kDevices = 4, kRounds = 200;
  std::vector<std::thread> loops;
  for (int d = 0; d < kDevices; ++d) {
    loops.emplace_back([this, d] {
      StatusList sent;
      for (int r = 0; r < kRounds; ++r) {
        StatusList one{Status{"C" + std::to_string(r), {}}};
        manager->ManageCategories(one, "d" + std::to_string(d), r % 2 == 0, sent);
      }
    });
  }
  std::thread reader([this] {
    for (int r = 0; r < kRounds; ++r) {
      manager->GetCategories("d0");
      manager->GetCleanUpDuplicateCategories(statuses({"A#1"}), "d1");
    }
  });
  for (auto& t : loops) t.join();
  reader.join();
  for (int d = 0; d < kDevices; ++d) {
    auto table = manager->GetCategories("d" + std::to_string(d));
    ASSERT_TRUE(table) << d;
    EXPECT_EQ(table->size(), static_cast<size_t>(kRounds)) << d;
  }
}

TEST_F(CategoriesTest, SetCategoriesRulesAndTheFile) {
  StatusList sent;
  ASSERT_FALSE(manager->ManageCategories(statuses({"COMMUNICATION"}), "d1", true, sent));
  ASSERT_FALSE(manager->ManageCategories(statuses({"APP#1"}), "d1", false, sent));
  using C = models::Category;
  struct Case {
    const char* device;
    models::Categories given;
    const char* error;
  };
  const Case cases[] = {
      {"nobody", {{"COMMUNICATION", C{true, true}}}, "categories for DeviceId not found"},
      {"d1", {}, "invalid input"},
      {"d1", {{"COMMUNICATION", C{true, true}}}, "invalid input - Invalid number of categories"},
      {"d1", {{"COMMUNICATION", C{true, true}}, {"APP#9", C{}}}, "invalid category found in input"},
      {"d1", {{"COMMUNICATION", C{true, true}}, {"APP#1", C{true, true}}},
       "changing value of 'mandatory' for APP#1 is not allowed"},
      {"d1", {{"COMMUNICATION", C{false, true}}, {"APP#1", C{true, false}}},
       "changing value is not allowed. COMMUNICATION is mandatory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(manager->SetCategories(c.given, c.device).message(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE((*manager->GetCategories("d1"))["APP#1"].Transmit);

  ASSERT_FALSE(manager->SetCategories({{"COMMUNICATION", C{true, true}}, {"APP#1", C{true, false}}}, "d1"));
  EXPECT_EQ(agent_test::readFile(file()),
            "{\n \"d1\": {\n  \"APP#1\": {\n   \"transmit\": true,\n   \"mandatory\": false\n  },\n"
            "  \"COMMUNICATION\": {\n   \"transmit\": true,\n   \"mandatory\": true\n  }\n }\n}");
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  auto reread = categoriesmanager::NewCategoriesManager(utils::Os(), dir);
  std::map<std::string, models::Categories> all;
  ASSERT_FALSE(reread->Init(all));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all["d1"]["APP#1"].Transmit);
  ASSERT_FALSE(reread->ManageCategories(statuses({"APP#1", "COMMUNICATION"}), "d1", false, sent));
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(CategoriesTest, CleanUpListsEachUntransmittedPrefixOnce) {
  StatusList sent;
  ASSERT_FALSE(manager->ManageCategories(statuses({"OTHER#x"}), "d1", true, sent));
  ASSERT_FALSE(manager->ManageCategories(statuses({"APP#1", "APP#2", "ZED#1", "PLAIN"}), "d1", false, sent));
  EXPECT_EQ(manager->GetCleanUpDuplicateCategories(statuses({"APP#1", "APP#2", "OTHER#x", "PLAIN", "ZED#1"}), "d1"),
            (std::vector<std::string>{"APP", "ZED"}));
  EXPECT_EQ(manager->GetCleanUpDuplicateCategories(statuses({"APP#2"}), "d1"), (std::vector<std::string>{"APP"}));
  EXPECT_TRUE(manager->GetCleanUpDuplicateCategories(statuses({"APP#3"}), "d1").empty());
  EXPECT_TRUE(manager->GetCleanUpDuplicateCategories(statuses({"APP#1"}), "unknown").empty());
}

TEST_F(CategoriesTest, UnusableFileLeavesTheTableEmptyAndTheFileAlone) {
  const char* contents[] = {"", "{\"d1\": {\"A\": {\"transmit\": tr", "not json", "[1,2]",
                            R"({"d1": {"A": {"transmit": "yes"}}})", R"({"d1": ["A"]})"};
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    agent_test::writeFile(file(), content);
    std::map<std::string, models::Categories> all{{"stale", {}}};
    EXPECT_TRUE(manager->Init(all));
    EXPECT_TRUE(all.empty());
    EXPECT_FALSE(manager->GetCategories("d1"));
    EXPECT_EQ(agent_test::readFile(file()), content);
  }
  std::filesystem::remove(file());
  std::map<std::string, models::Categories> all;
  EXPECT_TRUE(manager->Init(all));
}

class NoopDevice final : public devices::Device {
 public:
  errors::Error AddCommands(const std::vector<std::string>&, commandmanager::CommandControl*,
                            std::shared_ptr<orvanet::deviceportal::Client>) override {
    return {};
  }
  errors::Error UpdateCommand(models::HistoryEntry&) override { return {}; }
  errors::Error UpdateCommandWithDetail(models::HistoryEntry&, const std::string&) override { return {}; }
  explicit NoopDevice(models::Device r) : record(std::move(r)) {}
  errors::Error ConfirmClaiming() override { return {}; }
  models::Device GetDeviceModel() const override { return record; }
  models::RemoteAccess GetRemoteAccessConnectionState() const override { return {}; }
  errors::Error StartDevice() override { return {}; }
  void StopDevice() override {}
  models::Device UpdateDevice(const models::Device&, bool) override { return record; }
  models::RemoteAccess UpdateRemoteAccessConnectionState(const models::RemoteAccess*) override { return {}; }
  models::Device record;
};

// A main device without an id is logged and removed; the answer is then that
// of the removal.
TEST_F(CategoriesTest, AMainDeviceWithoutIdIsRemoved) {
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
  ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
      devicemanager::kMainDeviceType,
      [](const models::Device& r, std::shared_ptr<deviceportal::Client>, certificatestore::CertificateStore*,
         commandmanager::CommandControl*, std::shared_ptr<commandmanager::CommandQueue>,
         std::shared_ptr<systeminfo::TypePlateApi>, std::unique_ptr<devices::Device>& out) {
        out = std::make_unique<NoopDevice>(r);
        return errors::Error{};
      }));
  auto repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
  auto dm = agent_test::deviceManager(*repo);
  models::Device device;
  device.IsMainDevice = true;
  ASSERT_FALSE(dm->AddDevice(device));
  testing::internal::CaptureStderr();
  models::RemoteAccess answer;
  const models::RemoteAccess none{};
  const errors::Error e = dm->UpdateRemoteAccessConnectionState(&none, answer);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(e) << e.message();
  EXPECT_TRUE(std::regex_search(err, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d no Device! Error: $)",
                                                std::regex::multiline)))
      << err;
  models::Device gone;
  EXPECT_EQ(dm->GetDevice("", gone).message(), "device with id:  does not exist");
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
}

TEST_F(CategoriesTest, RestRoutes) {
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
  ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
      devicemanager::kMainDeviceType, [](const models::Device& r, std::shared_ptr<deviceportal::Client>, certificatestore::CertificateStore*, commandmanager::CommandControl*,
           std::shared_ptr<commandmanager::CommandQueue>, std::shared_ptr<systeminfo::TypePlateApi>,
           std::unique_ptr<devices::Device>& out) {
        out = std::make_unique<NoopDevice>(r);
        return errors::Error{};
      }));
  agent_test::writeFile(dir + "/devices.json.template", R"([{"name":"c","id":"t","url":"https://p/x"}])");
  auto repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
  auto dm = agent_test::deviceManager(*repo);
  models::Device device;
  device.Name = "ctrl";
  device.Id = "d1";
  ASSERT_FALSE(dm->AddDevice(device));
  agent_test::FakeIdm idm;
  agent_test::RecordingDiagnostics diag;
  auto deps = dependencymanager::seam::NewDependencyManager();
  deps->Init(dm.get(), nullptr, nullptr, &idm, manager.get());
  api::Router router(*deps, diag, [](const std::string&) {});
  auto call = [&](const std::string& method, const std::string& path, const std::string& body = "") {
    models::Request r;
    r.method = method;
    r.path = path;
    r.uri = "/remote-agent/api/v1" + path;
    r.headers["authorization"] = "Bearer anna:kelvane-orvanet.rw";
    r.body = body;
    return router.Serve(r);
  };
  StatusList sent;
  ASSERT_FALSE(manager->ManageCategories(statuses({"DEVICE"}), "d1", true, sent));
  ASSERT_FALSE(manager->ManageCategories(statuses({"APP#1"}), "d1", false, sent));

  auto got = call("GET", "/devices/d1/categories");
  ASSERT_EQ(got.status, 200) << got.body;
  EXPECT_EQ(nlohmann::json::parse(got.body)["APP#1"]["transmit"], false);
  auto missing = call("GET", "/devices/nobody/categories");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(nlohmann::json::parse(missing.body)["dynamicDescription"], "deviceId : nobody");

  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* description;  // "" : not checked
  };
  const Case cases[] = {
      {"/devices/d1/categories", "{\"APP#1\": ", 400, ""},
      {"/devices/d1/categories", R"({"APP#1": {"transmit": 1}})", 400, ""},
      {"/devices/nobody/categories", R"({"APP#1": {"transmit": true}})", 404, ""},
      {"/devices/d1/categories", R"({"APP#1": {"transmit": true}})", 400,
       "deviceId: d1, error: invalid input - Invalid number of categories"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = call("PUT", c.path, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (*c.description) {
      EXPECT_EQ(nlohmann::json::parse(r.body)["dynamicDescription"], c.description);
    }
  }
  EXPECT_TRUE(diag.entries().empty());
  auto set = call("PUT", "/devices/d1/categories",
                  R"({"APP#1": {"transmit": true, "mandatory": false}, "DEVICE": {"transmit": true, "mandatory": true},
                      "extra": 1})");
  ASSERT_EQ(set.status, 400) << set.body;  // every member is a category: 1 is not one
  set = call("PUT", "/devices/d1/categories",
             R"({"APP#1": {"transmit": true, "mandatory": false, "note": "x"}, "DEVICE": {"transmit": true, "mandatory": true}})");
  ASSERT_EQ(set.status, 204) << set.body;
  ASSERT_EQ(diag.entries().size(), 1u);
  EXPECT_EQ(diag.entries()[0].mainCode, "0B0A0112");
  EXPECT_EQ(diag.entries()[0].description, "deviceId: d1");
  EXPECT_TRUE((*manager->GetCategories("d1"))["APP#1"].Transmit);
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
}

// A factory that answers success without a device: nothing is entered that
// a later call would use as a device.
TEST_F(CategoriesTest, AFactoryThatMakesNoDeviceAddsNone) {
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
  ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
      devicemanager::kMainDeviceType,
      [](const models::Device&, std::shared_ptr<deviceportal::Client>, certificatestore::CertificateStore*,
         commandmanager::CommandControl*, std::shared_ptr<commandmanager::CommandQueue>,
         std::shared_ptr<systeminfo::TypePlateApi>, std::unique_ptr<devices::Device>&) { return errors::Error{}; }));
  auto repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
  auto dm = agent_test::deviceManager(*repo);
  models::Device device;
  device.Id = "d1";
  EXPECT_EQ(dm->AddDevice(device).message(), "device factory made no device");
  models::Device record;
  EXPECT_EQ(dm->GetDevice("d1", record).message(), "device with id: d1 does not exist");
  EXPECT_FALSE(dm->StoreDevices());
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
}

// REST tasks add, remove, list and read devices at the same time: the table
// stays whole and devices.json ends with the devices that are left.
TEST_F(CategoriesTest, DevicesChangedFromSeveralTasksAtOnceStayWhole) {
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
  ASSERT_FALSE(devicemanager::RegisterDeviceFactory(
      devicemanager::kMainDeviceType,
      [](const models::Device& r, std::shared_ptr<deviceportal::Client>, certificatestore::CertificateStore*,
         commandmanager::CommandControl*, std::shared_ptr<commandmanager::CommandQueue>,
         std::shared_ptr<systeminfo::TypePlateApi>, std::unique_ptr<devices::Device>& out) {
        out = std::make_unique<NoopDevice>(r);
        return errors::Error{};
      }));
  auto repo = repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
  auto dm = agent_test::deviceManager(*repo);
  constexpr int kTasks = 4;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        models::Device device;
        device.Id = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (dm->AddDevice(device)) ++failures;
        for (int k = 0; k < 4; ++k) {
          std::vector<models::Device> all;
          if (dm->GetAllDevices(all)) ++failures;
        }
        models::Device read;
        if (dm->GetDevice(device.Id, read) || read.Id != device.Id) ++failures;
        // Every other device goes again.
        if (i % 2 == 0 && dm->RemoveDevice(device.Id)) ++failures;
      }
    });
  }
  for (auto& task : tasks) task.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<models::Device> left;
  ASSERT_FALSE(dm->GetAllDevices(left));
  EXPECT_EQ(left.size(), static_cast<size_t>(kTasks * kRounds / 2));
  // An added device reaches devices.json with the next store.
  ASSERT_FALSE(dm->StoreDevices());
  std::vector<models::Device> stored;
  ASSERT_FALSE(repo->GetDevices(stored));
  EXPECT_EQ(stored.size(), left.size());
  devicemanager::seam::unregisterDeviceFactory(devicemanager::kMainDeviceType);
}

}  // namespace

namespace {

// A device manager without any device says so on the standard log: standard
// error, the local date and time before the line.
TEST(DeviceManagerLog, NoDevicesIsLoggedWithDateAndTime) {
  const std::string dir = agent_test::freshDir();
  agent_test::writeFile(dir + "/devices.json.template", "[]");
  auto repo = orvanet::repository::NewFileBasedRepo(dir, dir + "/devices.json.template");
  auto dm = agent_test::deviceManager(*repo);
  testing::internal::CaptureStderr();
  orvanet::models::RemoteAccess answer;
  const orvanet::models::RemoteAccess none{};
  const orvanet::errors::Error e = dm->UpdateRemoteAccessConnectionState(&none, answer);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(e);
  EXPECT_NE(err.find("no Devices! Error: "), std::string::npos) << err;
  EXPECT_TRUE(std::regex_search(err, std::regex(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d no Devices! Error: $)",
                                                std::regex::multiline)))
      << err;
  std::filesystem::remove_all(dir);
}

}  // namespace
