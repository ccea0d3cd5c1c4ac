// Limiter of the cyclic set-point call trace: one count for the whole
// component, shared by every axis and task.
#pragma once

namespace plc::cmp::motion {

void resetLogCount();
// True on the first call after a reset and on every fiftieth after it.
bool doLog();

}  // namespace plc::cmp::motion
