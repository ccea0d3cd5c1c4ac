// The expectation window of one probe of an axis. The slot belongs to the drive-command
// extension: empty until the extension fills it.
#include "ml_functions.h"
#include "ml_pattern.h"
#include "ml_probe_settings.h"

extern "C" void ml_axssetprobeexpwindow(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  detail::probeSetting(param, &MotionDataIfAxsT::setProbeExptWindow, true);
}
