// Resets a motion signal at once.
#include "ml_signal.h"

extern "C" void ml_resetsignal(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  signal::immediate(param, signal::SYS_EXT_RESET_SIGNAL, "reset_signal");
}
