#pragma once
// The trace service's configuration file (JSON, named by the framework
// property "platform.trace.config"): the enabling state per unit,
//   { "units": { "<unit name>": { "message": false, "warning": true, "error": true } } }
// A level left out is off. A file not of this form is refused whole, with
// the reason in `error`.

#include <map>
#include <string>

#include "common/log/trace/enabling_state.h"

namespace platform::logsvc {

using TraceEnablings = std::map<std::string, common::log::trace::EnablingState>;

bool parseTraceConfig(const std::string& json, TraceEnablings& units, std::string& error);
bool readTraceConfig(const std::string& path, TraceEnablings& units, std::string& error);

}  // namespace platform::logsvc
