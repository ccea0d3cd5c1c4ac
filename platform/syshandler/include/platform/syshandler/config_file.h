#pragma once
// The system handler's configuration file (JSON, named by the framework
// property "platform.systemhandler.config"):
//   { "target": "OPERATING" | "SETUP" | "SERVICE",
//     "iecCores": [1], "taskGroupCores": [0],
//     "device": { "serialNumber": "...", "typePlateType": "...",
//                 "networkInterfaces": ["lo"], "plcReleaseVersion": "..." } }
// Every key is optional; what is missing keeps its default. A file that is
// not of this form is refused whole, with the reason in `error`.

#include <string>

#include "platform/syshandler/system_handler.h"
#include "platform/syshandler/system_nodes.h"

namespace platform::syshandler {

bool parseConfig(const std::string& json, Config& config, DeviceInfo& device, std::string& error);
bool readConfig(const std::string& path, Config& config, DeviceInfo& device, std::string& error);

}  // namespace platform::syshandler
