// Sets a motion signal at once.
#include "ml_signal.h"

extern "C" void ml_setsignal(void* param) {
  PLC_MOV_BLOCK_SCOPE();
  using namespace plc::cmp::motion;
  signal::immediate(param, signal::SYS_EXT_SET_SIGNAL, "set_signal");
}
