#include "orvanet/services/systeminfo/client/client.h"

#include <gtest/gtest.h>

#include "platform/devservices/system_info.h"
#include "test_support.h"

namespace si = systeminfo;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

struct SystemInfoClient : ::testing::Test {
  orvanet_test::TempDir dir;
  dev::TestCa ca{dir.path()};
  dev::SystemInformation service{ca};
  std::shared_ptr<si::APIClient> client;

  void SetUp() override {
    ASSERT_TRUE(ca.ok());
    ASSERT_TRUE(service.start());
    auto cfg = si::NewConfiguration();
    cfg->BasePath = service.origin() + "/systeminfo/api/v1";
    cfg->HTTPClient = orvanet_test::httpsClient(ca);
    client = si::NewAPIClient(cfg);
  }
  const si::Problem* problem(const si::ApiError& e) { return std::any_cast<si::Problem>(&e.as<si::GenericOpenAPIError>()->Model()); }
};

}  // namespace

TEST_F(SystemInfoClient, TypePlateAndItsErrors) {
  service.setSerialNumber("SN42");
  auto r = client->TypePlateApi.GetTypePlate(nullptr);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.value.SerialNumber, "SN42");
  EXPECT_EQ(service.lastRequest().target, "/systeminfo/api/v1/typeplate");

  service.answerNext({401, R"({"type":"about:blank","title":"no token","status":401})", "application/json", {}});
  r = client->TypePlateApi.GetTypePlate(nullptr);
  ASSERT_NE(problem(r.error), nullptr);
  EXPECT_EQ(problem(r.error)->Status, 401);
  EXPECT_TRUE(r.value.SerialNumber.empty());
  service.answerNext({403, R"({"type":"about:blank","title":"no"})", "application/json", {}});
  r = client->TypePlateApi.GetTypePlate(nullptr);
  EXPECT_EQ(r.error.message(), "403 Forbidden");
  EXPECT_EQ(problem(r.error), nullptr);
}

TEST_F(SystemInfoClient, SetDeviceDateLeavesOutEmptyMembers) {
  si::DateAndTime date;
  date.Date = "2027-01-01";
  date.Time = "00:00:00";
  auto r = client->DeviceDateApi.SetDeviceDate(nullptr, date);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 204);
  EXPECT_EQ(service.lastRequest().body, "{\"Date\":\"2027-01-01\",\"Time\":\"00:00:00\"}\n");
  EXPECT_EQ(service.lastRequest().header("Content-Type"), "application/json");
  auto d = client->DeviceDateApi.GetDeviceDateAndTime(nullptr);
  ASSERT_FALSE(d.error) << d.error.message();
  EXPECT_EQ(d.value.Date, "2027-01-01");
  EXPECT_FALSE(d.value.TimeSynchronization);
  r = client->DeviceDateApi.SetDeviceDate(nullptr, si::DateAndTime{});
  EXPECT_EQ(service.lastRequest().body, "{}\n");
  service.answerNext({403, R"({"type":"t","title":"read only"})", "application/json", {}});
  r = client->DeviceDateApi.SetDeviceDate(nullptr, date);
  ASSERT_NE(problem(r.error), nullptr);
  EXPECT_EQ(problem(r.error)->Title, "read only");

  auto z = client->DeviceDateApi.GetTimezones(nullptr);
  EXPECT_EQ(z.value, (std::vector<std::string>{"UTC", "Europe/Berlin"}));
}

TEST_F(SystemInfoClient, SensorsAndSystemData) {
  auto list = client->SensorsApi.GetSensors(nullptr);
  ASSERT_FALSE(list.error) << list.error.message();
  EXPECT_TRUE(list.value.empty());
  service.setSensors(nlohmann::json::parse(R"([{"Id":"cpu temp","Unit":"C","Value":41.5,"Title":"CPU"}])"));
  auto s = client->SensorsApi.GetSensorData(nullptr, "cpu temp");
  ASSERT_FALSE(s.error) << s.error.message();
  EXPECT_EQ(service.lastRequest().target, "/systeminfo/api/v1/sensors/cpu+temp");
  EXPECT_FLOAT_EQ(s.value.Value, 41.5f);
  s = client->SensorsApi.GetSensorData(nullptr, "a/b");
  EXPECT_EQ(service.lastRequest().target, "/systeminfo/api/v1/sensors/a%2Fb");
  ASSERT_NE(problem(s.error), nullptr);
  auto info = client->SystemInfoApi.GetSystemInfo(nullptr);
  ASSERT_FALSE(info.error);
  EXPECT_EQ(info.value.Hostname, "ctrl");
}
