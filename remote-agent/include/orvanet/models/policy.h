#pragma once

// Command policies: the action a device takes on each command type.

#include <string>
#include <vector>

#include "orvanet/openapi/json.h"

namespace orvanet::models {

using CommandAction = std::string;

inline constexpr const char* kActionAccept = "ACCEPT";
inline constexpr const char* kActionReject = "REJECT";
inline constexpr const char* kActionAskUser = "ASK_USER";

// In table order.
const std::vector<std::string>& ValidCommandActions();
std::string PrettyName(const CommandAction& action);

struct Policy {
  std::string CommandType;
  models::CommandAction CommandAction;

  static constexpr const char* jsonName = "Policy";
  static constexpr auto jsonFields() {
    using json::field;
    return std::make_tuple(field("commandType", &Policy::CommandType), field("commandAction", &Policy::CommandAction));
  }
};

}  // namespace orvanet::models
