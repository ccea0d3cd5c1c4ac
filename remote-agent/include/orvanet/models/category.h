#pragma once

// A status category of a device: whether its statuses go to the portal and
// whether the user may change that.

#include <map>
#include <string>

#include "orvanet/openapi/json.h"

namespace orvanet::models {

struct Category {
  bool Transmit = false;
  bool Mandatory = false;

  static constexpr const char* jsonName = "Category";
  static constexpr auto jsonFields() {
    using json::field;
    return std::make_tuple(field("transmit", &Category::Transmit), field("mandatory", &Category::Mandatory));
  }
};

using Categories = std::map<std::string, Category>;

}  // namespace orvanet::models
