#pragma once

// The status records the controller device reports to the device portal.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanet::devices::ordixcore {

struct Measurement {
  std::string name;
  std::string value;
  std::vector<nlohmann::json> list;  // tables from text to any value
  int32_t ts = 0;
};

struct Status {
  std::string categoryName;
  std::vector<Measurement> properties;
};

// The JSON form the portal takes: empty value, list and zero ts left out.
nlohmann::json ToJson(const Status& status);

}  // namespace orvanet::devices::ordixcore
