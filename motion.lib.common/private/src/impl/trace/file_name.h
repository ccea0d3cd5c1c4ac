#pragma once

namespace motion::core::trace_detail {

// Last path component ("/" or "\\"); null stays null. Shared by the trace
// front end and the diagnosis object, not exported.
[[gnu::visibility("hidden")]] const char* reduceFileName(const char* file);

}  // namespace motion::core::trace_detail
