#pragma once

// Stand-in of the device's system information service under
// "/systeminfo/api/v1": type plate, date and time, sensors, system data.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

class SystemInformation : public StandIn {
 public:
  explicit SystemInformation(TestCa& ca);
  void setSerialNumber(const std::string& serial);
  // Sensors as a JSON array of {"Id","Unit","Value","Title"}.
  void setSensors(const nlohmann::json& sensors);
  nlohmann::json deviceDate() const;

 private:
  nlohmann::json m_typePlate;
  nlohmann::json m_date;
  nlohmann::json m_sensors = nlohmann::json::array();
};

}  // namespace platform::devservices
