#pragma once

// The process-wide table of device factories, by device type.

#include <map>
#include <mutex>
#include <string>

#include "orvanet/devicemanager/devicemanager.h"

namespace orvanet::devicemanager::detail {

std::mutex& factoryMutex();
std::map<std::string, DeviceFactory>& factories();  // under factoryMutex()

}  // namespace orvanet::devicemanager::detail
