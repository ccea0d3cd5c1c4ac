#include "plc/cmp/motion/frame.h"

namespace plc::cmp::motion {

Frame* Frame::getInstance() {
  static Frame frame;
  return &frame;
}

}  // namespace plc::cmp::motion
