#include "platform/devservices/system_info.h"

#include <httplib.h>

namespace platform::devservices {

namespace {
const std::string kBase = "/systeminfo/api/v1";
}

SystemInformation::SystemInformation(TestCa& ca) : StandIn(Security::Https, &ca, "systeminfo") {
  m_typePlate = {{"Model", "CTRL-X3"}, {"Name", "controller"}, {"SerialNumber", "SN0000001"},
                 {"MaterialNumber", "R911000000"}, {"TypeCode", "CTRL-X3-00"}};
  m_date = {{"Date", "2026-12-19"}, {"Time", "08:00:00"}, {"Timezone", "UTC"}, {"TimeSynchronization", true},
            {"NtpServer", "pool.ntp.org"}};
  route("GET", kBase + "/typeplate", [this](const Call&, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, m_typePlate.dump());
  });
  route("GET", kBase + "/devicedate", [this](const Call&, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, m_date.dump());
  });
  route("PUT", kBase + "/devicedate", [this](const Call& call, httplib::Response& r) {
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object()) return problem(r, 400, "date and time expected");
    std::lock_guard<std::mutex> guard(m_lock);
    m_date = body;
    r.status = 204;
  });
  route("GET", kBase + "/timezones",
        [](const Call&, httplib::Response& r) { json(r, 200, R"(["UTC","Europe/Berlin"])"); });
  route("GET", kBase + "/systeminfo", [](const Call&, httplib::Response& r) {
    json(r, 200, R"({"Hostname":"ctrl","IpAddress":"192.168.1.1","OperatingSystem":"Linux","Architecture":"x86_64"})");
  });
  route("GET", kBase + "/sensors", [this](const Call&, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, m_sensors.dump());
  });
  route("GET", kBase + "/sensors/{}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& s : m_sensors) {
      if (s.value("Id", "") == call.params[0]) return json(r, 200, s.dump());
    }
    problem(r, 404, "unknown sensor");
  });
}

void SystemInformation::setSerialNumber(const std::string& serial) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_typePlate["SerialNumber"] = serial;
}

void SystemInformation::setSensors(const nlohmann::json& sensors) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sensors = sensors;
}

nlohmann::json SystemInformation::deviceDate() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_date;
}

}  // namespace platform::devservices
