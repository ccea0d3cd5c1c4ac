#include "ws_channel_kinds.h"
#include "ws_channel_stream.h"

namespace orvanet::tunnel::wsdetail {

std::unique_ptr<WsChannel> makePlainChannel() { return std::make_unique<Channel<false>>(); }

}  // namespace orvanet::tunnel::wsdetail
