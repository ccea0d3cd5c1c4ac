#include "ws_channel_kinds.h"
#include "ws_channel_stream.h"

namespace orvanet::tunnel::wsdetail {

std::unique_ptr<WsChannel> makeTlsChannel() { return std::make_unique<Channel<true>>(); }

}  // namespace orvanet::tunnel::wsdetail
